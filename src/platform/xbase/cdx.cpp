#include "platform/xbase/cdx.h"

#include "platform/text/cp1252.h"
#include "platform/xbase/error.h"
#include "platform/xbase/keysort.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <unordered_set>

namespace orbi::xbase {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr int kPage = 512;
constexpr int kLeafSpace = 488; // bytes after the 24-byte leaf header
constexpr int kHeaderSize = 1024;

int bitsFor(std::uint32_t n) { return n == 0 ? 0 : 32 - __builtin_clz(n); }

struct LeafLayout {
    int dupBits;
    int trailBits;
    int recBits;
    int bpe;
};

LeafLayout layoutFor(int keyLen, std::uint32_t maxRecno)
{
    LeafLayout l;
    l.dupBits = l.trailBits = bitsFor(static_cast<std::uint32_t>(keyLen));
    const int rb = std::max(1, bitsFor(maxRecno));
    l.bpe = std::max(3, (rb + 2 * l.dupBits + 7) / 8);
    l.recBits = std::min(32, l.bpe * 8 - 2 * l.dupBits);
    return l;
}

int trailCount(const std::uint8_t* k, int keyLen, std::uint8_t fill)
{
    int t = 0;
    const std::uint64_t fill8 = 0x0101010101010101ull * fill;
    while (t + 8 <= keyLen) {
        std::uint64_t w;
        std::memcpy(&w, k + keyLen - t - 8, 8);
        if (w != fill8)
            break;
        t += 8;
    }
    while (t < keyLen && k[keyLen - 1 - t] == fill)
        ++t;
    return t;
}

int commonPrefix(const std::uint8_t* a, const std::uint8_t* b, int n)
{
    int i = 0;
    while (i + 8 <= n) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return i + __builtin_ctzll(x ^ y) / 8; // little-endian: the lowest differing byte
        i += 8;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Encoded size of a leaf holding the given entries.
int leafSize(const Page& p, std::uint8_t fill)
{
    if (p.count == 0)
        return 0;
    std::uint32_t maxRec = 0;
    int stored = 0;
    for (int i = 0; i < p.count; ++i) {
        maxRec = std::max(maxRec, p.recnos[static_cast<std::size_t>(i)]);
        const int t = trailCount(p.key(i), p.keyLen, fill);
        int d = i ? commonPrefix(p.key(i), p.key(i - 1), p.keyLen) : 0;
        d = std::min(d, p.keyLen - t);
        stored += p.keyLen - d - t;
    }
    return p.count * layoutFor(p.keyLen, maxRec).bpe + stored;
}

bool leafFits(const Page& p, std::uint8_t fill)
{
    const int size = leafSize(p, fill);
    p.encSize = size;
    return size <= kLeafSpace;
}

// After one entry went in: fits for sure when the bound says so, else measured exactly.
bool leafFitsAfterInsert(Page& p, std::uint32_t recno, std::uint8_t fill)
{
    if (p.encSize >= 0 && p.bpe > 0) {
        const int need = layoutFor(p.keyLen, recno).bpe;
        const int bpe = std::max(p.bpe, need);
        const int bound = p.encSize + (p.count - 1) * (bpe - p.bpe) + bpe + 2 * p.keyLen;
        if (bound <= kLeafSpace) {
            p.encSize = bound;
            p.bpe = bpe;
            return true;
        }
    }
    return leafFits(p, fill);
}

// Writes a leaf page; keys(i) and recno(i) give the entries, dup/trail their compression.
template <typename KeyAt, typename RecAt>
void packLeaf(std::uint8_t* raw, std::uint16_t attr, int count, std::uint32_t left, std::uint32_t right, int kl, const LeafLayout& l,
              KeyAt keyAt, RecAt recAt, const std::uint8_t* dups, const std::uint8_t* trails)
{
    putLE16(raw, attr);
    putLE16(raw + 2, static_cast<std::uint16_t>(count));
    putLE32(raw + 4, left);
    putLE32(raw + 8, right);
    const std::uint32_t recMask = l.recBits >= 32 ? 0xFFFFFFFFu : ((1u << l.recBits) - 1);
    putLE32(raw + 14, recMask);
    raw[18] = static_cast<std::uint8_t>((1u << l.dupBits) - 1);
    raw[19] = static_cast<std::uint8_t>((1u << l.trailBits) - 1);
    raw[20] = static_cast<std::uint8_t>(l.recBits);
    raw[21] = static_cast<std::uint8_t>(l.dupBits);
    raw[22] = static_cast<std::uint8_t>(l.trailBits);
    raw[23] = static_cast<std::uint8_t>(l.bpe);
    int end = kPage;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* k = keyAt(i);
        const int d = dups[i];
        const int t = trails[i];
        const int stored = kl - d - t;
        end -= stored;
        std::memcpy(raw + end, k + d, static_cast<std::size_t>(stored));
        std::uint64_t v = static_cast<std::uint64_t>(recAt(i)) | (static_cast<std::uint64_t>(d) << l.recBits)
            | (static_cast<std::uint64_t>(t) << (l.recBits + l.dupBits));
        std::uint8_t* e = raw + 24 + i * l.bpe;
        for (int b = 0; b < l.bpe; ++b) {
            e[b] = static_cast<std::uint8_t>(v);
            v >>= 8;
        }
    }
    putLE16(raw + 12, static_cast<std::uint16_t>(end - 24 - count * l.bpe));
}

void encodeLeaf(const Page& p, std::uint8_t* raw, std::uint8_t fill)
{
    std::uint32_t maxRec = 0;
    for (int i = 0; i < p.count; ++i)
        maxRec = std::max(maxRec, p.recnos[static_cast<std::size_t>(i)]);
    const LeafLayout l = layoutFor(p.keyLen, maxRec);
    putLE16(raw, p.attr);
    putLE16(raw + 2, static_cast<std::uint16_t>(p.count));
    putLE32(raw + 4, p.left);
    putLE32(raw + 8, p.right);
    const std::uint32_t recMask = l.recBits >= 32 ? 0xFFFFFFFFu : ((1u << l.recBits) - 1);
    putLE32(raw + 14, recMask);
    raw[18] = static_cast<std::uint8_t>((1u << l.dupBits) - 1);
    raw[19] = static_cast<std::uint8_t>((1u << l.trailBits) - 1);
    raw[20] = static_cast<std::uint8_t>(l.recBits);
    raw[21] = static_cast<std::uint8_t>(l.dupBits);
    raw[22] = static_cast<std::uint8_t>(l.trailBits);
    raw[23] = static_cast<std::uint8_t>(l.bpe);
    int end = kPage;
    const int kl = p.keyLen;
    int from = 0;
    // Entries before the first change encode as they did last time (same layout): their entry
    // bytes and key bytes are taken over from the last encoding.
    if (p.encValid > 0 && p.enc.size() == static_cast<std::size_t>(kPage) && std::memcmp(p.enc.data() + 14, raw + 14, 10) == 0) {
        from = std::min(p.encValid, p.count);
        const std::uint8_t* old = p.enc.data();
        const std::uint64_t dupMask = (1u << l.dupBits) - 1;
        const std::uint64_t trailMask = (1u << l.trailBits) - 1;
        int stored = 0;
        for (int i = 0; i < from; ++i) {
            const std::uint8_t* e = old + 24 + i * l.bpe;
            std::uint64_t v = 0;
            for (int b = l.bpe - 1; b >= 0; --b)
                v = (v << 8) | e[b];
            const int d = static_cast<int>((v >> l.recBits) & dupMask);
            const int t = static_cast<int>((v >> (l.recBits + l.dupBits)) & trailMask);
            stored += kl - d - t;
        }
        end = kPage - stored;
        std::memcpy(raw + 24, old + 24, static_cast<std::size_t>(from * l.bpe));
        std::memcpy(raw + end, old + end, static_cast<std::size_t>(stored));
    }
    p.bpe = l.bpe;
    for (int i = from; i < p.count; ++i) {
        const std::uint8_t* k = p.key(i);
        const int t = trailCount(k, kl, fill);
        int d = i ? commonPrefix(k, p.key(i - 1), kl) : 0;
        d = std::min(d, kl - t);
        const int stored = kl - d - t;
        end -= stored;
        std::memcpy(raw + end, k + d, static_cast<std::size_t>(stored));
        std::uint64_t v = static_cast<std::uint64_t>(p.recnos[static_cast<std::size_t>(i)])
            | (static_cast<std::uint64_t>(d) << l.recBits) | (static_cast<std::uint64_t>(t) << (l.recBits + l.dupBits));
        std::uint8_t* e = raw + 24 + i * l.bpe;
        for (int b = 0; b < l.bpe; ++b) {
            e[b] = static_cast<std::uint8_t>(v);
            v >>= 8;
        }
    }
    putLE16(raw + 12, static_cast<std::uint16_t>(end - 24 - p.count * l.bpe));
    p.encSize = kPage - end + p.count * l.bpe;
#ifndef NDEBUG
    if (from > 0) { // debug builds: what was taken over must be what a fresh encoding gives
        std::vector<std::uint8_t> fresh(kPage, 0);
        std::memcpy(fresh.data(), raw, 24);
        const Page copy = [&] {
            Page c = p;
            c.encValid = 0;
            return c;
        }();
        encodeLeaf(copy, fresh.data(), fill);
        assert(std::memcmp(fresh.data() + 24, raw + 24, kPage - 24) == 0 && "incremental CDX leaf encoding differs");
    }
#endif
    p.enc.assign(raw, raw + kPage);
    p.encValid = p.count;
}

void encodeInterior(const Page& p, std::uint8_t* raw)
{
    putLE16(raw, p.attr);
    putLE16(raw + 2, static_cast<std::uint16_t>(p.count));
    putLE32(raw + 4, p.left);
    putLE32(raw + 8, p.right);
    const int kl = p.keyLen;
    for (int i = 0; i < p.count; ++i) {
        std::uint8_t* e = raw + 12 + i * (kl + 8);
        std::memcpy(e, p.key(i), static_cast<std::size_t>(kl));
        putBE32(e + kl, p.recnos[static_cast<std::size_t>(i)]);
        putBE32(e + kl + 4, p.childs[static_cast<std::size_t>(i)]);
    }
}

void interiorInsert(Page& p, int at, const std::uint8_t* k, std::uint32_t r, std::uint32_t child)
{
    p.insertEntry(at, k, r);
    p.childs.insert(p.childs.begin() + at, child);
}

void interiorErase(Page& p, int at)
{
    p.eraseEntry(at);
    p.childs.erase(p.childs.begin() + at);
}

void interiorSet(Page& p, int at, const Page& child)
{
    std::memcpy(p.key(at), child.key(child.count - 1), static_cast<std::size_t>(p.keyLen));
    p.recnos[static_cast<std::size_t>(at)] = child.recnos[static_cast<std::size_t>(child.count - 1)];
}

// Writes a tag (or directory) header.
void buildHeader(std::uint8_t* h, std::uint32_t root, int keyLen, std::uint8_t options, bool descending,
                 const QByteArray& key, const QByteArray& cond)
{
    std::memset(h, 0, kHeaderSize);
    putLE32(h, root);
    putLE32(h + 4, 0);
    putBE32(h + 8, 0);
    putLE16(h + 12, static_cast<std::uint16_t>(keyLen));
    h[14] = options;
    h[15] = 0x01;
    putLE16(h + 16, kHeaderSize);
    putLE16(h + 18, kPage);
    putLE16(h + 502, descending ? 1 : 0);
    const int keyPool = static_cast<int>(key.size()) + 1;
    const int forPool = static_cast<int>(cond.size()) + 1;
    putLE16(h + 504, static_cast<std::uint16_t>(keyPool)); // FOR expression follows the key expression
    putLE16(h + 506, static_cast<std::uint16_t>(forPool));
    putLE16(h + 508, 0);
    putLE16(h + 510, static_cast<std::uint16_t>(keyPool));
    std::memcpy(h + 512, key.constData(), static_cast<std::size_t>(key.size()));
    std::memcpy(h + 512 + keyPool, cond.constData(), static_cast<std::size_t>(cond.size()));
}

// Builds the tree of the sorted entries at the end of f and returns the root's offset. Pages are
// written once each, in the order they fill, one after the other: leaves are packed as full as
// their compression allows, and every page that fills hands its last entry to the level above,
// which holds one page in the making per level.
std::uint32_t buildTree(File& f, std::uint64_t& end, KeySorter& src, std::uint8_t fill)
{
    const int kl = src.keyLen();
    const auto klz = static_cast<std::size_t>(kl);
    auto alloc = [&]() {
        const std::uint64_t off = (end + kPage - 1) / kPage * kPage;
        end = off + kPage;
        return static_cast<std::uint32_t>(off);
    };
    std::vector<std::uint8_t> raw(kPage);

    struct Level {
        std::uint32_t off = 0; // the page being filled
        std::uint32_t left = kNone;
        int count = 0;
        std::vector<std::uint8_t> entries; // key, record (big-endian), child (big-endian)
    };
    std::vector<Level> levels;
    levels.reserve(kMaxDepth);
    const int perInterior = 500 / (kl + 8);
    const std::size_t entrySize = klz + 8;
    std::vector<std::uint8_t> up(entrySize); // the entry a page that filled hands up
    auto writeInterior = [&](const Level& lv, std::uint32_t right, std::uint16_t attr) {
        std::fill(raw.begin(), raw.end(), 0);
        putLE16(raw.data(), attr);
        putLE16(raw.data() + 2, static_cast<std::uint16_t>(lv.count));
        putLE32(raw.data() + 4, lv.left);
        putLE32(raw.data() + 8, right);
        std::memcpy(raw.data() + 12, lv.entries.data(), static_cast<std::size_t>(lv.count) * entrySize);
        f.writeAt(lv.off, raw.data(), raw.size());
    };
    // Adds (key, record, child) to level li; a full page there is written first and goes up.
    auto push = [&](std::size_t li, const std::uint8_t* key, std::uint32_t rec, std::uint32_t child) {
        std::uint8_t e[kMaxKeyLen + 8];
        std::memcpy(e, key, klz);
        putBE32(e + kl, rec);
        putBE32(e + kl + 4, child);
        for (;;) {
            if (li == levels.size()) {
                if (levels.size() >= static_cast<std::size_t>(kMaxDepth) - 1)
                    throw Error(EG_LIMIT, QStringLiteral("Index tree too deep"), f.path());
                levels.emplace_back();
                levels.back().off = alloc();
                levels.back().entries.reserve(static_cast<std::size_t>(perInterior) * entrySize);
            }
            Level& lv = levels[li];
            if (lv.count < perInterior) {
                lv.entries.insert(lv.entries.end(), e, e + entrySize);
                ++lv.count;
                return;
            }
            const std::uint32_t next = alloc();
            writeInterior(lv, next, 0);
            std::memcpy(up.data(), lv.entries.data() + static_cast<std::size_t>(lv.count - 1) * entrySize, klz + 4);
            putBE32(up.data() + kl + 4, lv.off);
            lv.left = lv.off;
            lv.off = next;
            lv.count = 1;
            lv.entries.assign(e, e + entrySize);
            // the page that filled goes into the level above (the loop, not recursion)
            std::memcpy(e, up.data(), entrySize);
            ++li;
        }
    };

    // leaves
    std::vector<std::uint8_t> keys(static_cast<std::size_t>(kLeafSpace) * klz + 8);
    std::vector<std::uint32_t> recs(kLeafSpace);
    std::uint8_t dups[kLeafSpace];
    std::uint8_t trails[kLeafSpace];
    const int kbits = bitsFor(static_cast<std::uint32_t>(kl));
    std::uint32_t leafOff = alloc();
    std::uint32_t leafLeft = kNone;
    int count = 0, stored = 0, bpe = 3;
    std::uint32_t maxRec = 0;
    auto writeLeaf = [&](std::uint16_t attr, std::uint32_t right) {
        std::fill(raw.begin(), raw.end(), 0);
        packLeaf(raw.data(), attr, count, leafLeft, right, kl, layoutFor(kl, maxRec),
                 [&](int j) { return keys.data() + static_cast<std::size_t>(j) * klz; },
                 [&](int j) { return recs[static_cast<std::size_t>(j)]; }, dups, trails);
        f.writeAt(leafOff, raw.data(), raw.size());
    };
    bool more = src.next();
    for (;;) {
        while (more) {
            const std::uint8_t* k = src.key();
            const std::uint32_t r = src.recno();
            const int t = trailCount(k, kl, fill);
            int d = count ? commonPrefix(k, keys.data() + static_cast<std::size_t>(count - 1) * klz, kl) : 0;
            d = std::min(d, kl - t);
            const std::uint32_t mr = std::max(maxRec, r);
            const int nbpe = mr == maxRec ? bpe : std::max(3, (std::max(1, bitsFor(mr)) + 2 * kbits + 7) / 8);
            if (count > 0 && (count + 1) * nbpe + stored + (kl - d - t) > kLeafSpace)
                break;
            std::memcpy(keys.data() + static_cast<std::size_t>(count) * klz, k, klz);
            recs[static_cast<std::size_t>(count)] = r;
            dups[count] = static_cast<std::uint8_t>(d);
            trails[count] = static_cast<std::uint8_t>(t);
            maxRec = mr;
            bpe = nbpe;
            stored += kl - d - t;
            ++count;
            more = src.next();
        }
        if (!more)
            break;
        // the leaf is full: the next one starts, and this one goes up
        const std::uint32_t next = alloc();
        writeLeaf(2, next);
        push(0, keys.data() + static_cast<std::size_t>(count - 1) * klz, recs[static_cast<std::size_t>(count - 1)], leafOff);
        leafLeft = leafOff;
        leafOff = next;
        count = stored = 0;
        bpe = 3;
        maxRec = 0;
    }
    if (leafLeft == kNone) { // one leaf: it is the root
        writeLeaf(3, kNone);
        return leafOff;
    }
    writeLeaf(2, kNone);
    push(0, keys.data() + static_cast<std::size_t>(count - 1) * klz, recs[static_cast<std::size_t>(count - 1)], leafOff);
    // the last page of every level, from the bottom: a level of one page is the root
    for (std::size_t li = 0;; ++li) {
        Level& lv = levels[li];
        if (lv.left == kNone) {
            writeInterior(lv, kNone, 1);
            return lv.off;
        }
        writeInterior(lv, kNone, 0);
        std::memcpy(up.data(), lv.entries.data() + static_cast<std::size_t>(lv.count - 1) * entrySize, klz + 4);
        const std::uint32_t off = lv.off;
        push(li + 1, up.data(), getBE32(up.data() + kl), off);
    }
}

} // namespace

// ---- file ------------------------------------------------------------------------------------------

CdxFile::Header CdxFile::parseHeader(const std::uint8_t* h, std::size_t size, const QString& fileName)
{
    if (size < static_cast<std::size_t>(kHeaderSize))
        throwCorrupt(fileName, QStringLiteral("index header is truncated"));
    Header r;
    r.root = getLE32(h);
    r.freeList = getLE32(h + 4);
    r.counter = getBE32(h + 8);
    r.keyLen = getLE16(h + 12);
    r.options = h[14];
    if (r.keyLen == 0)
        throwCorrupt(fileName, QStringLiteral("index key length 0"));
    if (r.keyLen > 240)
        throwCorrupt(fileName, QStringLiteral("index key length %1 is too long").arg(r.keyLen));
    if (r.root % kPage != 0 || r.root < kPage)
        throwCorrupt(fileName, QStringLiteral("index root page 0x%1 is out of range").arg(r.root, 0, 16));
    r.descending = getLE16(h + 502) != 0;
    int forOff = getLE16(h + 504);
    const int forLen = getLE16(h + 506);
    const int keyOff = getLE16(h + 508);
    const int keyLen = getLE16(h + 510);
    auto pool = [&](int off, int len) -> QString {
        if (len <= 0)
            return {};
        if (off < 0 || off + len > 512)
            throwCorrupt(fileName, QStringLiteral("index expression lies outside its header"));
        const char* s = reinterpret_cast<const char*>(h + 512 + off);
        const int n = static_cast<int>(strnlen(s, static_cast<std::size_t>(len)));
        return text::fromCp1252(QByteArrayView(s, n)).trimmed();
    };
    r.keyText = pool(keyOff, keyLen);
    if (forOff == 0 && forLen > 1 && keyLen > 0)
        forOff = keyOff + keyLen; // FoxPro keeps the FOR expression right after the key expression
    r.forText = pool(forOff, forLen);
    return r;
}

void CdxFile::decodePage(const std::uint8_t* raw, Page& p, int keyLen, std::uint8_t fill, const QString& fileName)
{
    p.keyLen = keyLen;
    p.attr = getLE16(raw);
    const int count = getLE16(raw + 2);
    p.left = getLE32(raw + 4);
    p.right = getLE32(raw + 8);
    p.leaf = (p.attr & 2) != 0;
    if (p.attr > 3)
        throwCorrupt(fileName, QStringLiteral("index page 0x%1 has the unknown type %2").arg(p.offset, 0, 16).arg(p.attr));
    if (!p.leaf) {
        if (count > 500 / (keyLen + 8))
            throwCorrupt(fileName, QStringLiteral("index page 0x%1 holds too many keys").arg(p.offset, 0, 16));
        p.resize(count);
        p.childs.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* e = raw + 12 + i * (keyLen + 8);
            std::memcpy(p.key(i), e, static_cast<std::size_t>(keyLen));
            p.recnos[static_cast<std::size_t>(i)] = getBE32(e + keyLen);
            p.childs[static_cast<std::size_t>(i)] = getBE32(e + keyLen + 4);
        }
        return;
    }
    p.childs.clear();
    const std::uint32_t recMask = getLE32(raw + 14);
    const std::uint8_t dupMask = raw[18];
    const std::uint8_t trailMask = raw[19];
    const int recBits = raw[20];
    const int dupBits = raw[21];
    const int trailBits = raw[22];
    const int bpe = raw[23];
    auto bad = [&](const char* what) {
        throwCorrupt(fileName, QStringLiteral("index page 0x%1: %2").arg(p.offset, 0, 16).arg(QLatin1String(what)));
    };
    // The three fields fill the entry, and each mask is its field's width in ones: a width
    // damaged on its own (the other fields and the masks as before) decodes into wrong keys, in
    // the tag directory wrong order names, without any other sign. Only a record field already
    // 32 bits wide leaves bits of the entry unused.
    if (count > 0) {
        const int bits = recBits + dupBits + trailBits;
        if (bpe < 1 || bpe > 8 || recBits > 32 || dupBits > 8 || trailBits > 8 || bits > bpe * 8 || (bits < bpe * 8 && recBits < 32))
            bad("wrong leaf layout");
        const std::uint32_t wantRec = recBits >= 32 ? 0xFFFFFFFFu : (1u << recBits) - 1;
        if (recMask != wantRec || dupMask != (1u << dupBits) - 1 || trailMask != (1u << trailBits) - 1)
            bad("wrong leaf layout (its masks do not fit its bit widths)");
    }
    if (count * bpe > kLeafSpace)
        bad("too many keys");
    const int freeBytes = getLE16(raw + 12);
    p.encSize = freeBytes <= kLeafSpace ? kLeafSpace - freeBytes : -1;
    p.bpe = bpe;
    p.resize(count);
    int end = kPage;
    const int limit = 24 + count * bpe;
    const std::uint64_t fill8 = 0x0101010101010101ull * fill;
    // Keys are rebuilt in whole 8-byte words: the page's key buffer has slack at its end, and
    // each word written past a key is overwritten by the next key.
    auto copyWords = [](std::uint8_t* d, const std::uint8_t* src, int n) {
        for (int j = 0; j < n; j += 8) {
            std::uint64_t w;
            std::memcpy(&w, src + j, 8);
            std::memcpy(d + j, &w, 8);
        }
    };
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* e = raw + 24 + i * bpe;
        std::uint64_t v = 0;
        for (int b = bpe - 1; b >= 0; --b)
            v = (v << 8) | e[b];
        const std::uint32_t rec = static_cast<std::uint32_t>(v) & recMask;
        const int dup = static_cast<int>((v >> recBits) & dupMask);
        const int trail = static_cast<int>((v >> (recBits + dupBits)) & trailMask);
        if (dup + trail > keyLen || (i == 0 && dup > 0))
            bad("wrong key compression");
        const int stored = keyLen - dup - trail;
        end -= stored;
        if (end < limit)
            bad("keys overlap the entries");
        std::uint8_t* k = p.key(i);
        if (dup)
            copyWords(k, p.key(i - 1), dup);
        if (end + stored + 8 <= kPage)
            copyWords(k + dup, raw + end, stored);
        else
            std::memcpy(k + dup, raw + end, static_cast<std::size_t>(stored));
        for (int j = dup + stored; j < keyLen; j += 8)
            std::memcpy(k + j, &fill8, 8);
        p.recnos[static_cast<std::size_t>(i)] = rec;
    }
}

CdxFile::CdxFile(const QString& path, bool readOnly, bool shared)
    : IndexFile(path, readOnly, shared, kPage, kLockOffset)
{
    m_markOffset = kMarkOffset;
    m_allocRecOffset = 480; // 12 unused bytes of the directory header
    m_busyOffset = 492; // 4 unused bytes of the directory header
    m_dir = std::make_unique<CdxTag>(this);
    if (shared)
        lockOpened();
    try {
        readDirectory(m_tags);
        m_counter = readCounter();
    } catch (...) {
        if (shared)
            m_file.unlockRange(m_lockOffset, 1);
        throw;
    }
    if (shared)
        m_file.unlockRange(m_lockOffset, 1);
}

void CdxFile::readDirectory(std::vector<std::unique_ptr<Tag>>& out)
{
    std::uint8_t h[kHeaderSize];
    auto readHeaderAt = [&](std::uint64_t off, const char* what) {
        if (m_hdrMap && inFile(off, kHeaderSize)) {
            std::memcpy(h, m_hdrMap + off, kHeaderSize);
            mappedReadDone(m_hdrMap + off, kHeaderSize, h, what);
        } else
            m_file.readExact(off, h, kHeaderSize, what);
    };
    readHeaderAt(0, "index header");
    const Header dh = parseHeader(h, kHeaderSize, m_path);
    if (dh.keyLen != 10)
        throwCorrupt(m_path, QStringLiteral("tag directory has key length %1").arg(dh.keyLen));
    m_dir->keyLen = 10;
    m_dir->fill = ' ';
    m_dir->root = dh.root;
    m_dir->headerOffset = 0;
    std::vector<std::uint8_t> names;
    std::vector<std::uint32_t> offsets;
    {
        Cursor c;
        int guard = 0;
        for (bool ok = m_dir->first(c); ok; ok = m_dir->next(c)) {
            names.insert(names.end(), c.key, c.key + 10);
            offsets.push_back(c.recno);
            if (++guard > 100000)
                throwCorrupt(m_path, QStringLiteral("tag directory loops"));
        }
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::uint32_t off = offsets[i];
        if (off % kPage != 0 || off < kPage || !inFile(off, kHeaderSize))
            throwCorrupt(m_path, QStringLiteral("tag header 0x%1 is out of range").arg(off, 0, 16));
        readHeaderAt(off, "tag header");
        const Header th = parseHeader(h, kHeaderSize, m_path);
        auto t = std::make_unique<CdxTag>(this);
        QByteArray raw(reinterpret_cast<const char*>(names.data() + i * 10), 10);
        t->name = text::fromCp1252(raw).trimmed().toUpper();
        t->keyText = th.keyText;
        t->forText = th.forText;
        t->unique = (th.options & 0x01) != 0;
        t->descending = th.descending;
        t->keyLen = th.keyLen;
        t->headerOffset = off;
        t->root = th.root;
        if (t->keyText.isEmpty())
            throwCorrupt(m_path, QStringLiteral("tag %1 has no key expression").arg(t->name));
        out.push_back(std::move(t));
    }
    // The classic drivers number the tags in the order of their headers, which is creation order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->headerOffset < b->headerOffset; });
}

void CdxFile::reload()
{
    m_allocEnd = 0;
    if (!followMarked())
        return;
    std::vector<std::unique_ptr<Tag>> fresh;
    readDirectory(fresh);
    for (auto& t : m_tags) {
        auto* ct = static_cast<CdxTag*>(t.get());
        auto it = std::find_if(fresh.begin(), fresh.end(), [&](const auto& f) { return f && f->name == t->name; });
        if (it == fresh.end()) {
            ct->gone = true;
            ct->root = 0;
            continue;
        }
        Tag& f = **it;
        const bool redefined = f.keyText != t->keyText || f.forText != t->forText || f.keyLen != t->keyLen;
        ct->gone = false;
        ct->headerOffset = f.headerOffset;
        ct->root = f.root;
        ct->keyText = f.keyText;
        ct->forText = f.forText;
        ct->keyLen = f.keyLen;
        ct->unique = f.unique;
        ct->descending = f.descending;
        it->reset();
        if (redefined)
            announceTag(*t);
    }
    // tags another handle added come after the known ones, in the order of the file
    for (auto& f : fresh) {
        if (!f)
            continue;
        m_tags.push_back(std::move(f));
        announceTag(*m_tags.back());
    }
}

void CdxFile::forgetTags()
{
    for (auto& t : m_tags) {
        auto* ct = static_cast<CdxTag*>(t.get());
        ct->gone = true;
        ct->root = 0;
    }
}

void CdxFile::decode(const std::uint8_t* raw, Page& p, Tag& tag) { decodePage(raw, p, tag.keyLen, tag.fill, m_path); }

void CdxFile::encode(const Page& p, std::uint8_t* raw)
{
    if (p.leaf)
        encodeLeaf(p, raw, p.fill);
    else
        encodeInterior(p, raw);
}

std::uint32_t CdxFile::readCounter()
{
    if (m_hdrMap) {
        std::uint8_t b[4];
        std::memcpy(b, m_hdrMap + 8, 4);
        mappedReadDone(m_hdrMap + 8, 4, b, "index header");
        return getBE32(b);
    }
    std::uint8_t b[4];
    m_file.readExact(8, b, 4, "index header");
    return getBE32(b);
}

void CdxFile::writeCounter(std::uint32_t value)
{
    m_keptCounterWritten = true;
    if (m_hdrMap && !m_readOnly) {
        beforeWrite(m_path);
        putBE32(m_hdrMap + 8, value);
        mappedWriteDone(m_hdrMap + 8, 4, "index header");
        return;
    }
    std::uint8_t b[4];
    putBE32(b, value);
    m_file.writeAt(8, b, 4);
}

void CdxFile::announceReplacement()
{
    if (!m_readOnly)
        announceReplacementOf(m_file);
}

void CdxFile::announceReplacementOf(File& f)
{
    // a file too short to hold the mark is read by no handle: nobody is there to tell
    if (f.size() < kMarkOffset + 1)
        return;
    std::uint8_t b[4];
    f.readExact(8, b, 4, "index header");
    setReplacedMark(f, kMarkOffset);
    putBE32(b, getBE32(b) + 1);
    f.writeAt(8, b, 4);
    f.flush();
}

void CdxFile::writeRoot(CdxTag& tag, std::uint32_t root)
{
    markBusy();
    std::uint8_t b[4];
    putLE32(b, root);
    requireInFile(tag.headerOffset, 4, "index tag header");
    keepRange(tag.headerOffset, 4);
    m_file.writeAt(tag.headerOffset, b, 4);
    m_changed = true;
}

void CdxFile::appendTag(TagDef& def)
{
    writeDirty();
    std::uint64_t end = (m_file.size() + kPage - 1) / kPage * kPage;
    const std::uint64_t headerOff = end;
    end += kHeaderSize;
    m_file.setWriteBehind(true);
    try {
        const std::uint8_t fill = def.keyType == 'C' ? ' ' : 0;
        const std::uint32_t root = buildTree(m_file, end, def.entries, fill);
        std::vector<std::uint8_t> h(kHeaderSize);
        std::uint8_t options = 0x60;
        if (def.unique)
            options |= 0x01;
        if (!def.forText.trimmed().isEmpty())
            options |= 0x08;
        buildHeader(h.data(), root, def.keyLen, options, def.descending, text::toCp1252(def.keyText.trimmed()),
                    text::toCp1252(def.forText.trimmed()));
        m_file.writeAt(headerOff, h.data(), h.size());
        KeySorter dir;
        dir.start(10, false, QString());
        auto addName = [&](const QString& name, std::uint64_t off) {
            const QByteArray n = text::toCp1252(name.trimmed().toUpper()).left(10).leftJustified(10, ' ');
            dir.add(reinterpret_cast<const std::uint8_t*>(n.constData()), static_cast<std::uint32_t>(off));
        };
        for (auto& t : m_tags)
            if (!static_cast<CdxTag*>(t.get())->gone)
                addName(t->name, t->headerOffset);
        addName(def.name, headerOff);
        dir.finish();
        const std::uint32_t dirRoot = buildTree(m_file, end, dir, ' ');
        m_file.flush();
        m_file.setWriteBehind(false);
        // The new directory must be in the file before the switch to it: for a crash of the
        // process the order of the writes is enough; a power cut needs a sync between them.
        if (hardCommit())
            m_file.sync();
        std::uint8_t b[4];
        putLE32(b, dirRoot);
        m_file.writeAt(0, b, 4);
        if (hardCommit())
            m_file.sync();
    } catch (...) {
        m_file.setWriteBehind(false);
        throw;
    }
    m_changed = true;
    m_allocEnd = 0;
    m_knownSize = m_file.size();
    dropCache();
    reload();
}

void CdxFile::write(File& f, std::vector<TagDef>& defs)
{
    std::vector<std::uint8_t> h(kHeaderSize);
    std::uint64_t end = kHeaderSize;
    KeySorter dir;
    dir.start(10, false, QString());
    for (TagDef& d : defs) {
        const std::uint64_t headerOff = (end + kPage - 1) / kPage * kPage;
        end = headerOff + kHeaderSize;
        const std::uint8_t fill = d.keyType == 'C' ? ' ' : 0;
        const std::uint32_t root = buildTree(f, end, d.entries, fill);
        std::uint8_t options = 0x60;
        if (d.unique)
            options |= 0x01;
        if (!d.forText.trimmed().isEmpty())
            options |= 0x08;
        buildHeader(h.data(), root, d.keyLen, options, d.descending, text::toCp1252(d.keyText.trimmed()),
                    text::toCp1252(d.forText.trimmed()));
        f.writeAt(headerOff, h.data(), h.size());
        QByteArray name = text::toCp1252(d.name.trimmed().toUpper()).left(10);
        name = name.leftJustified(10, ' ');
        dir.add(reinterpret_cast<const std::uint8_t*>(name.constData()), static_cast<std::uint32_t>(headerOff));
    }
    dir.finish();
    const std::uint32_t dirRoot = buildTree(f, end, dir, ' ');
    buildHeader(h.data(), dirRoot, 10, 0xE0, false, QByteArray(), QByteArray());
    // the directory's empty expressions: key pool of one NUL, FOR pool of one NUL
    f.writeAt(0, h.data(), h.size());
    f.flush();
}

// ---- tag -----------------------------------------------------------------------------------------

CdxTag::CdxTag(CdxFile* file)
    : m_file(file)
{
    bag = file;
}

Page* CdxTag::child(Page* p, int i, int depth)
{
    if (depth + 1 >= kMaxDepth)
        throwTooDeep();
    const std::uint32_t off = p->childs[static_cast<std::size_t>(i)];
    if (off == p->offset)
        throwCorrupt(bag->path(), QStringLiteral("index page 0x%1 points to itself").arg(off, 0, 16));
    return bag->page(off, *this);
}

// Goes down from page off to its first (leftmost) or last leaf entry; false when that leaf is empty.
bool CdxTag::descend(Cursor& c, std::uint32_t off, bool leftmost)
{
    for (;;) {
        if (c.depth >= kMaxDepth)
            throwTooDeep();
        Page* p = bag->page(off, *this);
        if (p->leaf) {
            c.path[c.depth++] = {off, 0};
            if (p->count == 0)
                return false;
            setEntry(c, *p, leftmost ? 0 : p->count - 1);
            return true;
        }
        if (p->count == 0) {
            c.path[c.depth++] = {off, 0};
            return false;
        }
        const int i = leftmost ? 0 : p->count - 1;
        c.path[c.depth++] = {off, i};
        off = p->childs[static_cast<std::size_t>(i)];
    }
}

bool CdxTag::first(Cursor& c)
{
    c.reset();
    if (gone || root == 0)
        return false;
    if (descend(c, root, true))
        return true;
    return next(c);
}

bool CdxTag::last(Cursor& c)
{
    c.reset();
    if (gone || root == 0)
        return false;
    if (descend(c, root, false))
        return true;
    return prev(c);
}

bool CdxTag::next(Cursor& c)
{
    if (c.depth == 0)
        return false;
    int guard = 0;
    for (;;) {
        Page* p = bag->page(c.path[c.depth - 1].page, *this);
        const int i = c.path[c.depth - 1].idx + 1;
        if (p->leaf && i < p->count) {
            setEntry(c, *p, i);
            return true;
        }
        // climb to the first ancestor with a further child
        --c.depth;
        bool descended = false;
        while (c.depth > 0) {
            Page* a = bag->page(c.path[c.depth - 1].page, *this);
            const int j = c.path[c.depth - 1].idx + 1;
            if (j < a->count) {
                c.path[c.depth - 1].idx = j;
                if (descend(c, a->childs[static_cast<std::size_t>(j)], true))
                    return true;
                descended = true;
                break;
            }
            --c.depth;
        }
        if (!descended) {
            c.reset();
            return false;
        }
        // an empty leaf: step on from it
        c.path[c.depth - 1].idx = -1;
        if (++guard > 1000000)
            throwCorrupt(bag->path(), QStringLiteral("index tree of %1 loops").arg(name));
    }
}

bool CdxTag::prev(Cursor& c)
{
    if (c.depth == 0)
        return false;
    int guard = 0;
    for (;;) {
        Page* p = bag->page(c.path[c.depth - 1].page, *this);
        const int i = c.path[c.depth - 1].idx - 1;
        if (p->leaf && i >= 0 && i < p->count) {
            setEntry(c, *p, i);
            return true;
        }
        --c.depth;
        bool descended = false;
        while (c.depth > 0) {
            const int j = c.path[c.depth - 1].idx - 1;
            if (j >= 0) {
                Page* a = bag->page(c.path[c.depth - 1].page, *this);
                c.path[c.depth - 1].idx = j;
                if (descend(c, a->childs[static_cast<std::size_t>(j)], false))
                    return true;
                descended = true;
                break;
            }
            --c.depth;
        }
        if (!descended) {
            c.reset();
            return false;
        }
        c.path[c.depth - 1].idx = 0; // an empty leaf: step back from it
        if (++guard > 1000000)
            throwCorrupt(bag->path(), QStringLiteral("index tree of %1 loops").arg(name));
    }
}

bool CdxTag::seek(Cursor& c, const SeekTarget& t)
{
    c.reset();
    if (gone || root == 0)
        return false;
    std::uint32_t off = root;
    for (;;) {
        if (c.depth >= kMaxDepth)
            throwTooDeep();
        Page* p = bag->page(off, *this);
        int i = lowerBound(*p, t);
        if (p->leaf) {
            c.path[c.depth++] = {off, i};
            if (i < p->count) {
                setEntry(c, *p, i);
                return true;
            }
            c.path[c.depth - 1].idx = p->count - 1;
            return next(c);
        }
        if (p->count == 0) {
            c.reset();
            return false;
        }
        if (i == p->count) {
            // beyond the last key: nothing is at or after the target
            c.reset();
            return false;
        }
        c.path[c.depth++] = {off, i};
        off = p->childs[static_cast<std::size_t>(i)];
    }
}

void CdxTag::setRoot(std::uint32_t off)
{
    root = off;
    m_file->writeRoot(*this, off);
}

// Puts the new page q between p and its right neighbour in the sibling chain.
void CdxTag::linkAfter(Page* p, Page* q)
{
    q->left = p->offset;
    q->right = p->right;
    if (p->right != kNone) {
        Page* r = bag->page(p->right, *this);
        r->left = q->offset;
        bag->markDirty(r);
    }
    p->right = q->offset;
    bag->markDirty(p);
    bag->markDirty(q);
}

// A key added right after the newest entry of its leaf (the one of the highest record number:
// records are appended) continues a series of ascending keys: appended at the end of the order,
// or names in a second numbering series that grow in its middle, right before the first key of
// the series after them. The page is cut right after the new key, so that the series' keys stay
// behind in a full page: at the end of the order the new key starts a page of its own; in the
// middle the keys after it go to the new page, where the series goes on at the front, and no
// more than half a page of them, so that the series has room there. Halved instead, a series in
// the middle of an order of long keys (two to a leaf) would leave a leaf of one key behind each
// of its keys, and split a leaf with each key. The page alone tells (not what this handle saw
// added), so that every handle grows the same tree from the same file.
Page* CdxTag::splitLeaf(Page* p, int insertedAt, bool series)
{
    const int n = p->count;
    int s = n / 2;
    if (insertedAt == n - 1 && (series || p->right == kNone))
        s = n - 1;
    else if (series)
        s = std::max(insertedAt + 1, n / 2);
    Page* q = bag->newPage(*this, true);
    q->resize(n - s);
    std::memcpy(q->keys.data(), p->key(s), static_cast<std::size_t>(n - s) * static_cast<std::size_t>(keyLen));
    std::copy(p->recnos.begin() + s, p->recnos.end(), q->recnos.begin());
    p->resize(s);
    // a sequential split may still leave the left page too full after compression changes
    while (!leafFits(*p, fill) && p->count > 1) {
        q->insertEntry(0, p->key(p->count - 1), p->recnos.back());
        p->resize(p->count - 1);
    }
    while (!leafFits(*q, fill) && q->count > 1) {
        p->insertEntry(p->count, q->key(0), q->recnos.front());
        q->eraseEntry(0);
    }
    q->attr = 2;
    p->attr = 2;
    linkAfter(p, q);
    return q;
}

Page* CdxTag::splitInterior(Page* p, int keep)
{
    const int n = p->count;
    const int s = keep;
    Page* q = bag->newPage(*this, false);
    for (int i = s; i < n; ++i)
        interiorInsert(*q, q->count, p->key(i), p->recnos[static_cast<std::size_t>(i)], p->childs[static_cast<std::size_t>(i)]);
    p->resize(s);
    p->childs.resize(static_cast<std::size_t>(s));
    p->attr = 0;
    q->attr = 0;
    linkAfter(p, q);
    return q;
}

// Interior pages of keys longer than 158 bytes hold two entries, one per child, and a split of
// three leaves one half with a single child. Left where it lies, such a page adds a level without
// adding width: appended keys made every split do so and grew the tree by a level every few
// leaves. Two rules keep the depth logarithmic (below 1.45 log2 of the leaves, as in a Fibonacci
// tree): a page that runs over first hands an entry to its neighbour under the same parent when
// that one has room, and a split never leaves a single child that itself has a single child, nor
// two such children side by side. A page that runs over then always holds two pages of two and
// one of one, and both rules can be kept.

// The entries a page of three keeps in a split (the rest go to the new page on its right).
int CdxTag::interiorCut(Page* p, int added)
{
    const int n = p->count;
    // keys that arrive in ascending order go on at the end: the page that stays behind is full
    const int byArrival = added == n - 1 ? n - 1 : n / 2;
    if (n != 3)
        return n / 2;
    bool single[3];
    for (int k = 0; k < 3; ++k) {
        const Page* c = child(p, k, 0);
        if (c->leaf)
            return byArrival; // below are leaves, each with room of its own
        single[k] = c->count < 2;
    }
    const int faultsKeep1 = (single[0] ? 1 : 0) + (single[1] && single[2] ? 1 : 0);
    const int faultsKeep2 = (single[0] && single[1] ? 1 : 0) + (single[2] ? 1 : 0);
    if (faultsKeep1 != faultsKeep2)
        return faultsKeep1 < faultsKeep2 ? 1 : 2;
    return byArrival;
}

// Entry i of p has a child with one entry too many (added at `added`): it gives its first or
// last entry to its neighbour under p when that has room, else it splits and p takes the new
// page (and may then run over in turn).
CdxTag::InsertResult CdxTag::settleOverfull(Page* p, int i, int added)
{
    InsertResult r;
    Page* c = child(p, i, 0);
    const int j = i > 0 ? i - 1 : i + 1;
    if (j < p->count) {
        Page* s = child(p, j, 0);
        if (!s->leaf && s->count < maxInterior()) { // (a damaged tree may mix levels)
            if (j < i) {
                interiorInsert(*s, s->count, c->key(0), c->recnos.front(), c->childs.front());
                interiorErase(*c, 0);
            } else {
                interiorInsert(*s, 0, c->key(c->count - 1), c->recnos.back(), c->childs.back());
                interiorErase(*c, c->count - 1);
            }
            bag->markDirty(s);
            bag->markDirty(c);
            interiorSet(*p, i, *c);
            interiorSet(*p, j, *s);
            bag->markDirty(p);
            r.maxChanged = std::max(i, j) == p->count - 1;
            return r;
        }
    }
    Page* q = splitInterior(c, interiorCut(c, added));
    interiorSet(*p, i, *c);
    interiorInsert(*p, i + 1, q->key(q->count - 1), q->recnos.back(), q->offset);
    bag->markDirty(p);
    if (p->count > maxInterior()) {
        r.overfull = true;
        r.added = i + 1;
        return r;
    }
    r.maxChanged = i + 1 == p->count - 1;
    return r;
}

CdxTag::InsertResult CdxTag::insertRec(std::uint32_t off, const std::uint8_t* key, std::uint32_t recno, int depth)
{
    if (depth >= kMaxDepth)
        throwTooDeep();
    Page* p = bag->page(off, *this);
    SeekTarget t{key, keyLen, recno, SeekTarget::GeEntry};
    int i = lowerBound(*p, t);
    InsertResult r;
    if (p->leaf) {
        if (i < p->count && p->recnos[static_cast<std::size_t>(i)] == recno
            && std::memcmp(p->key(i), key, static_cast<std::size_t>(keyLen)) == 0)
            return r; // already there (another handle rebuilt the tag meanwhile)
        const bool series = i > 0 && p->recnos[static_cast<std::size_t>(i - 1)] < recno
            && *std::max_element(p->recnos.begin(), p->recnos.end()) == p->recnos[static_cast<std::size_t>(i - 1)];
        p->insertEntry(i, key, recno);
        bag->markDirty(p);
        if (!leafFitsAfterInsert(*p, recno, fill)) {
            r.right = splitLeaf(p, i, series);
            return r;
        }
        r.maxChanged = i == p->count - 1;
        return r;
    }
    if (p->count == 0)
        throwCorrupt(bag->path(), QStringLiteral("index page 0x%1 is an empty branch").arg(off, 0, 16));
    if (i == p->count)
        i = p->count - 1;
    const std::uint32_t childOff = p->childs[static_cast<std::size_t>(i)];
    if (childOff == off)
        throwCorrupt(bag->path(), QStringLiteral("index page 0x%1 points to itself").arg(off, 0, 16));
    const InsertResult sub = insertRec(childOff, key, recno, depth + 1);
    if (sub.overfull)
        return settleOverfull(bag->page(off, *this), i, sub.added);
    if (sub.right) {
        Page* left = bag->page(childOff, *this);
        interiorSet(*p, i, *left);
        interiorInsert(*p, i + 1, sub.right->key(sub.right->count - 1), sub.right->recnos.back(), sub.right->offset);
        bag->markDirty(p);
        if (p->count > maxInterior()) {
            if (maxInterior() > 2) { // halves of two entries or more
                r.right = splitInterior(p, p->count / 2);
                return r;
            }
            r.overfull = true;
            r.added = i + 1;
            return r;
        }
        r.maxChanged = i + 1 == p->count - 1;
        return r;
    }
    if (sub.maxChanged) {
        interiorSet(*p, i, *bag->page(childOff, *this));
        bag->markDirty(p);
        r.maxChanged = i == p->count - 1;
    }
    return r;
}

void CdxTag::insert(const std::uint8_t* key, std::uint32_t recno)
{
    if (gone || root == 0)
        return;
    const InsertResult r = insertRec(root, key, recno, 0);
    Page* right = r.right;
    if (r.overfull) {
        Page* p = bag->page(root, *this);
        right = splitInterior(p, interiorCut(p, r.added));
    }
    if (!right)
        return;
    Page* oldRoot = bag->page(root, *this);
    oldRoot->attr &= static_cast<std::uint16_t>(~1u);
    bag->markDirty(oldRoot);
    Page* nr = bag->newPage(*this, false);
    interiorInsert(*nr, 0, oldRoot->key(oldRoot->count - 1), oldRoot->recnos.back(), oldRoot->offset);
    interiorInsert(*nr, 1, right->key(right->count - 1), right->recnos.back(), right->offset);
    nr->attr = 1;
    setRoot(nr->offset);
}

CdxTag::RemoveResult CdxTag::removeRec(std::uint32_t off, const std::uint8_t* key, std::uint32_t recno, int depth, const Cursor* along)
{
    if (depth >= kMaxDepth || (along && depth >= along->depth))
        throwTooDeep();
    Page* p = bag->page(off, *this);
    SeekTarget t{key, keyLen, recno, SeekTarget::GeEntry};
    const int i = along ? along->path[depth].idx : lowerBound(*p, t);
    RemoveResult r;
    if (p->leaf) {
        if (i >= p->count || p->recnos[static_cast<std::size_t>(i)] != recno
            || std::memcmp(p->key(i), key, static_cast<std::size_t>(keyLen)) != 0)
            return r;
        p->eraseEntry(i);
        if (p->encSize >= 0) // the next key may lose its shared beginning
            p->encSize += keyLen;
        bag->markDirty(p);
        r.found = true;
        r.maxChanged = i == p->count && p->count > 0;
        r.empty = p->count == 0;
        return r;
    }
    if (i >= p->count)
        return r;
    const std::uint32_t childOff = p->childs[static_cast<std::size_t>(i)];
    if (childOff == off)
        throwCorrupt(bag->path(), QStringLiteral("index page 0x%1 points to itself").arg(off, 0, 16));
    const RemoveResult sub = removeRec(childOff, key, recno, depth + 1, along);
    if (!sub.found)
        return r;
    r.found = true;
    if (sub.empty) {
        Page* c = bag->page(childOff, *this);
        if (c->left != kNone) {
            Page* l = bag->page(c->left, *this);
            l->right = c->right;
            bag->markDirty(l);
        }
        if (c->right != kNone) {
            Page* rr = bag->page(c->right, *this);
            rr->left = c->left;
            bag->markDirty(rr);
        }
        interiorErase(*p, i);
        bag->markDirty(p);
        r.empty = p->count == 0;
        r.maxChanged = i == p->count && p->count > 0;
        return r;
    }
    if (sub.maxChanged) {
        interiorSet(*p, i, *bag->page(childOff, *this));
        bag->markDirty(p);
        r.maxChanged = i == p->count - 1;
    }
    return r;
}

bool CdxTag::remove(const std::uint8_t* key, std::uint32_t recno)
{
    if (gone || root == 0)
        return false;
    RemoveResult r = removeRec(root, key, recno, 0, nullptr);
    if (!r.found) {
        // equal keys out of record order: find the entry by walking their run
        Cursor c;
        if (locate(c, key, recno) && c.path[0].page == root)
            r = removeRec(root, key, recno, 0, &c);
    }
    if (r.empty) {
        Page* p = bag->page(root, *this);
        p->leaf = true;
        p->attr = 3;
        p->childs.clear();
        p->resize(0);
        p->left = p->right = kNone;
        bag->markDirty(p);
    }
    return r.found;
}

QString CdxTag::verifyRec(std::uint32_t off, int depth, int& leafDepth, std::uint64_t& n, std::unordered_set<std::uint32_t>& seen,
                          std::vector<std::uint8_t>* maxKey, std::uint32_t* maxRec)
{
    if (depth >= kMaxDepth)
        return QStringLiteral("tag %1: tree too deep (page loop)").arg(name);
    if (!seen.insert(off).second)
        return QStringLiteral("tag %1: page 0x%2 is used twice").arg(name).arg(off, 0, 16);
    Page* p = bag->page(off, *this);
    if (p->leaf) {
        if (leafDepth < 0)
            leafDepth = depth;
        else if (leafDepth != depth)
            return QStringLiteral("tag %1: leaves at different depths").arg(name);
        // the order of the entries is the table's check to judge (it knows their records)
        n += static_cast<std::uint64_t>(p->count);
        if (p->count && maxKey) {
            maxKey->assign(p->key(p->count - 1), p->key(p->count - 1) + keyLen);
            *maxRec = p->recnos.back();
        }
        bag->trimCache(); // a walk over every page keeps only what the cache holds
        return {};
    }
    if (p->count == 0 && depth > 0)
        return QStringLiteral("tag %1: empty branch page 0x%2").arg(name).arg(off, 0, 16);
    for (int i = 0; i < p->count; ++i) {
        std::vector<std::uint8_t> mk;
        std::uint32_t mr = 0;
        const std::uint32_t before = static_cast<std::uint32_t>(n);
        const QString e = verifyRec(p->childs[static_cast<std::size_t>(i)], depth + 1, leafDepth, n,
                                    seen, &mk, &mr);
        if (!e.isEmpty())
            return e;
        p = bag->page(off, *this); // the walk below may have trimmed the cache
        if (static_cast<std::uint32_t>(n) == before)
            return QStringLiteral("tag %1: empty page below 0x%2").arg(name).arg(off, 0, 16);
        if (std::memcmp(mk.data(), p->key(i), static_cast<std::size_t>(keyLen)) != 0 || mr != p->recnos[static_cast<std::size_t>(i)])
            return QStringLiteral("tag %1: branch key of page 0x%2 does not match its child").arg(name).arg(off, 0, 16);
        if (i == p->count - 1 && maxKey) {
            *maxKey = mk;
            *maxRec = mr;
        }
    }
    return {};
}

QString CdxTag::verifyTree(std::uint64_t* entries)
{
    if (gone || root == 0)
        return QStringLiteral("tag %1 is missing").arg(name);
    IndexFile::Guard g(bag, false);
    int leafDepth = -1;
    std::uint64_t n = 0;
    std::unordered_set<std::uint32_t> seen;
    try {
        const QString e = verifyRec(root, 0, leafDepth, n, seen, nullptr, nullptr);
        if (entries)
            *entries = n;
        if (e.isEmpty() && leafDepth + 1 > depthLimit(n))
            return QStringLiteral("tag %1: tree is %2 levels deep for %3 entries").arg(name).arg(leafDepth + 1).arg(n);
        return e;
    } catch (const Error& e) {
        return e.message();
    }
}

} // namespace orbi::xbase
