/*
 * Reads, builds, searches and changes a Clipper-style index: a B-tree of fixed-size pages behind a
 * header page that names the root. Entries (key and record number) lie in branch pages as well as
 * in leaves, so a walk in key order alternates between the two. NtxFile turns the header and pages
 * into memory and back; NtxTag works on the pages it gets from its bag and marks the changed ones
 * dirty. A Cursor keeps the path from the root to its entry, and stepping and the repair after a
 * removal climb that path. Building a whole index goes through NtxFile::write and Builder, which
 * take entries already sorted.
 */
#include "platform/xbase/ntx.h"

#include "platform/text/cp1252.h"
#include "platform/xbase/error.h"
#include "platform/xbase/intent.h"
#include "platform/xbase/keysort.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace orbi::xbase {

namespace {

constexpr int kPage = NtxFile::kPage;

// Lays a page out as a count word, maxItems + 1 offsets and then the items at a fixed stride. With
// keyLen 10 and maxItems 50 the items start at 2 + 51 * 2 = 104 and item 3 lies at 104 + 3 * 18 =
// 158. Bytes behind the last item are left as they were in raw.
void encodePage(const Page& p, std::uint8_t* raw, int maxItems)
{
    const int itemSize = p.keyLen + 8;
    const int base = 2 + (maxItems + 1) * 2;
    putLE16(raw, static_cast<std::uint16_t>(p.count));
    // All slots get an offset, the unused ones too, so the table is the same whatever the count.
    for (int i = 0; i <= maxItems; ++i)
        putLE16(raw + 2 + i * 2, static_cast<std::uint16_t>(base + i * itemSize));
    // One step past the last key: a page with count keys has count + 1 children, and the last item
    // carries only its child. A page without a child list is written as a leaf, with zeros.
    for (int i = 0; i <= p.count; ++i) {
        std::uint8_t* e = raw + base + i * itemSize;
        putLE32(e, p.childs.empty() ? 0 : p.childs[static_cast<std::size_t>(i)]);
        if (i < p.count) {
            putLE32(e + 4, p.recnos[static_cast<std::size_t>(i)]);
            std::memcpy(e + 8, p.key(i), static_cast<std::size_t>(p.keyLen));
        }
    }
}

// Moves key and record number only; callers have to move the child pointers themselves. Both pages
// must have the same key length.
void copyEntry(Page& dst, int at, const Page& src, int from)
{
    std::memcpy(dst.key(at), src.key(from), static_cast<std::size_t>(dst.keyLen));
    dst.recnos[static_cast<std::size_t>(at)] = src.recnos[static_cast<std::size_t>(from)];
}

// Keys in a full tree of height h: (maxItems + 1)^h - 1, so 51 * 51 - 1 = 2600 for 50 items and
// two levels. Stopping at 2^40 keeps the product from overflowing.
std::uint64_t capacity(int maxItems, int h)
{
    std::uint64_t c = 1;
    for (int i = 0; i < h; ++i) {
        c *= static_cast<std::uint64_t>(maxItems + 1);
        if (c > (1ull << 40))
            return 1ull << 40;
    }
    return c - 1;
}

// Fewest keys a tree of height h can hold when no page is empty: one key per page and two children
// per branch, so 7 for three levels.
std::uint64_t minKeys(int h)
{
    if (h >= 40)
        return 1ull << 40;
    return (1ull << h) - 1;
}

// Builds a balanced tree from the sorted entries: the shape follows from their number, and the
// entries are taken in order as the tree is written depth first (children before their page).
struct Builder {
    // Pages are appended at end, which starts behind the header page; raw is reused for one page
    // after another.
    File& f;
    KeySorter& src;
    int maxItems;
    std::uint64_t end;
    std::vector<std::uint8_t> raw = std::vector<std::uint8_t>(kPage);

    // Consumes the next sorted entry. The number of calls must match the count given to build(),
    // and a source that ends early is reported as corruption.
    void take(Page& page, int at)
    {
        if (!src.next())
            throwCorrupt(f.path(), QStringLiteral("index build ran out of keys"));
        std::memcpy(page.key(at), src.key(), static_cast<std::size_t>(src.keyLen()));
        page.recnos[static_cast<std::size_t>(at)] = src.recno();
    }

    // Writes a subtree of exactly n keys and height h and returns the offset of its top page. Each
    // call consumes its n keys from src in order, so the recursion has to ask for them in tree
    // order.
    std::uint32_t build(std::uint64_t n, int h)
    {
        Page page;
        page.keyLen = src.keyLen();
        if (h == 1) {
            page.resize(static_cast<int>(n));
            for (std::uint64_t i = 0; i < n; ++i)
                take(page, static_cast<int>(i));
            // A leaf carries n + 1 zero children; decodePage tells leaves from branches by these
            // zeros.
            page.childs.assign(n + 1, 0);
            return store(page);
        }
        // The fewest children that can hold n keys: k subtrees take k * cap keys and k - 1 more
        // sit between them, so k is (n + 1) / (cap + 1) rounded up. With 50 items, n = 200 and h =
        // 2, cap is 50 and k = 251 / 51 = 4.
        const std::uint64_t cap = capacity(maxItems, h - 1);
        std::uint64_t k = std::max<std::uint64_t>(2, (n + 1 + cap) / (cap + 1));
        // The quotient is the size of the smallest subtree. If that could not fill h - 1 levels
        // without an empty page, two larger subtrees are used instead.
        if ((n - (k - 1)) / k < minKeys(h - 1))
            k = 2;
        page.resize(static_cast<int>(k - 1));
        page.childs.clear();
        const std::uint64_t total = n - (k - 1);
        for (std::uint64_t j = 0; j < k; ++j) {
            // Differences of rounded-down shares add up to total and differ by one at most: 197
            // keys over 4 children give 49, 49, 49 and 50.
            const std::uint64_t size = total * (j + 1) / k - total * j / k;
            // Child j must be built before separator j is taken, since its keys come first in the
            // sorted source. It also makes the child's offset known before its parent is written.
            page.childs.push_back(build(size, h - 1));
            if (j + 1 < k)
                take(page, static_cast<int>(j));
        }
        return store(page);
    }

    std::uint32_t store(const Page& page)
    {
        // Clears what the previous page left behind, as encodePage does not touch the unused tail.
        std::fill(raw.begin(), raw.end(), 0);
        encodePage(page, raw.data(), maxItems);
        const std::uint64_t off = end;
        f.writeAt(off, raw.data(), raw.size());
        end += kPage;
        return static_cast<std::uint32_t>(off);
    }
};

} // namespace

// Each item costs keyLen + 8 bytes plus a 2-byte offset, and one slot is given up for the last
// child. Odd results above 2 are lowered to even so that a full page halves exactly: key length 10
// gives 1022 / 20 - 1 = 50, length 20 gives 33 and so 32.
int NtxFile::maxItemsFor(int keyLen)
{
    int m = 1022 / (keyLen + 10) - 1;
    if (m > 2 && (m % 2))
        --m;
    return std::max(m, 2);
}

// Checks the sizes that later page arithmetic relies on before returning them, and throws a
// corruption error for a header that fails.
NtxFile::Header NtxFile::parseHeader(const std::uint8_t* h, std::size_t size, const QString& fileName)
{
    if (size < static_cast<std::size_t>(kPage))
        throwCorrupt(fileName, QStringLiteral("index header is truncated"));
    Header r;
    r.flags = getLE16(h);
    r.version = getLE16(h + 2);
    r.root = getLE32(h + 4);
    r.itemSize = getLE16(h + 12);
    r.keyLen = getLE16(h + 14);
    r.keyDec = getLE16(h + 16);
    r.maxItems = getLE16(h + 18);
    r.half = getLE16(h + 20);
    if (r.keyLen == 0)
        throwCorrupt(fileName, QStringLiteral("index key length 0"));
    if (r.keyLen > kMaxKeyLen)
        throwCorrupt(fileName, QStringLiteral("index key length %1 is too long").arg(r.keyLen));
    if (r.itemSize != r.keyLen + 8)
        throwCorrupt(fileName, QStringLiteral("index item size %1 does not match key length %2").arg(r.itemSize).arg(r.keyLen));
    // The count word and maxItems + 1 slots of offset and item must fit in the page; for key
    // length 10 and 50 items that is 2 + 51 * 20 = 1022 bytes.
    if (r.maxItems < 2 || 2 + (r.maxItems + 1) * (2 + r.itemSize) > kPage)
        throwCorrupt(fileName, QStringLiteral("index page capacity %1 is impossible").arg(r.maxItems));
    // A bad minimum fill is replaced, not refused. The upper bound of maxItems / 2 matters to
    // fixUnderflow: two pages at or below half, plus a separator, must fit into one.
    if (r.half < 1 || r.half > r.maxItems / 2)
        r.half = std::max(1, r.maxItems / 2);
    if (r.root < static_cast<std::uint32_t>(kPage) || r.root % 512 != 0)
        throwCorrupt(fileName, QStringLiteral("index root page 0x%1 is out of range").arg(r.root, 0, 16));
    // strnlen bounds the text by its field, so a condition that fills all 256 bytes without a zero
    // is still read within them.
    auto str = [&](int off, int len) {
        const char* s = reinterpret_cast<const char*>(h + off);
        return text::fromCp1252(QByteArrayView(s, static_cast<qsizetype>(strnlen(s, static_cast<std::size_t>(len))))).trimmed();
    };
    // the expression ends with a zero byte (one is always written): 256 bytes without one are
    // damage, not the key of some other table
    if (!std::memchr(h + 22, 0, 256))
        throwCorrupt(fileName, QStringLiteral("index key expression has no end (no zero byte in its 256 bytes)"));
    r.keyText = str(22, 256);
    r.unique = h[278] != 0;
    r.descending = h[280] != 0;
    r.forText = str(282, 256);
    if (r.keyText.isEmpty())
        throwCorrupt(fileName, QStringLiteral("index has no key expression"));
    return r;
}

// Copies the items in the order of the offset table, wherever they lie in the page, and checks
// each offset before reading through it. p.offset has to be set beforehand, as the error texts
// name it.
void NtxFile::decodePage(const std::uint8_t* raw, Page& p, int keyLen, int maxItems, const QString& fileName)
{
    p.keyLen = keyLen;
    const int count = getLE16(raw);
    auto bad = [&](const char* what) {
        throwCorrupt(fileName, QStringLiteral("index page 0x%1: %2").arg(p.offset, 0, 16).arg(QLatin1String(what)));
    };
    if (count > maxItems)
        bad("holds too many keys");
    p.resize(count);
    p.childs.resize(static_cast<std::size_t>(count) + 1);
    int zero = 0;
    for (int i = 0; i <= count; ++i) {
        const int off = getLE16(raw + 2 + i * 2);
        // The item behind the last key needs only its 4-byte child pointer to be inside the page.
        const int need = i < count ? keyLen + 8 : 4;
        if (off < 2 || off + need > kPage)
            bad("item offset out of range");
        const std::uint8_t* e = raw + off;
        const std::uint32_t child = getLE32(e);
        p.childs[static_cast<std::size_t>(i)] = child;
        if (child == 0)
            ++zero;
        if (i < count) {
            p.recnos[static_cast<std::size_t>(i)] = getLE32(e + 4);
            std::memcpy(p.key(i), e + 8, static_cast<std::size_t>(keyLen));
        }
    }
    // Either all count + 1 children are zero (a leaf) or none is (a branch). An empty page with a
    // zero child passes as a leaf, which is how an index without entries looks.
    if (zero != 0 && zero != count + 1)
        bad("mixes leaf and branch items");
    p.leaf = zero != 0;
    p.attr = 0;
}

NtxFile::NtxFile(const QString& path, bool readOnly, bool shared)
    : IndexFile(path, readOnly, shared, kPage, kLockOffset)
{
    m_markOffset = kMarkOffset;
    m_allocRecOffset = 1004; // 12 unused bytes of the header page
    m_busyOffset = 1016; // 4 unused bytes of the header page
    // The header is read under the lock. The unlock is repeated in the catch block because
    // ~NtxFile does not run when the constructor throws.
    if (shared)
        lockOpened();
    try {
        readHeader(true);
    } catch (...) {
        if (shared)
            m_file.unlockRange(m_lockOffset, 1);
        throw;
    }
    if (shared)
        m_file.unlockRange(m_lockOffset, 1);
}

// The first call creates the file's single tag; later calls update that same object in place, so
// pointers to it stay valid.
void NtxFile::readHeader(bool first)
{
    std::uint8_t h[kPage];
    // The header is parsed from a local copy, whether it comes from the mapping or through a file
    // read.
    if (m_hdrMap && inFile(0, kPage)) {
        std::memcpy(h, m_hdrMap, kPage);
        mappedReadDone(m_hdrMap, kPage, h, "index header");
    } else
        m_file.readExact(0, h, kPage, "index header");
    const Header hd = parseHeader(h, kPage, m_path);
    if (first) {
        auto t = std::make_unique<NtxTag>(this);
        t->name = QFileInfo(m_path).completeBaseName().toUpper();
        t->keyText = hd.keyText;
        t->forText = hd.forText;
        t->unique = hd.unique;
        t->descending = hd.descending;
        t->keyLen = hd.keyLen;
        t->maxItems = hd.maxItems;
        t->half = hd.half;
        t->root = hd.root;
        m_tags.push_back(std::move(t));
    } else {
        NtxTag* t = tag();
        // Has to be worked out before the fields are overwritten. Only a new key expression,
        // condition or key length counts as a redefinition; a moved root or changed flags do not.
        const bool redefined = hd.keyText != t->keyText || hd.forText != t->forText || hd.keyLen != t->keyLen;
        t->keyText = hd.keyText;
        t->forText = hd.forText;
        t->unique = hd.unique;
        t->descending = hd.descending;
        t->keyLen = hd.keyLen;
        t->maxItems = hd.maxItems;
        t->root = hd.root;
        t->half = hd.half;
        if (redefined)
            announceTag(*t);
    }
    // The header's version word doubles as the change counter that readCounter and writeCounter
    // use.
    m_counter = hd.version;
}

// Reads the header again only when followMarked() returns true; m_allocEnd is reset in either
// case.
void NtxFile::reload()
{
    m_allocEnd = 0;
    if (followMarked())
        readHeader(false);
}

// A zero root makes the order behave as empty: end, seek and remove return false and insert does
// nothing.
void NtxFile::forgetTags() { tag()->root = 0; }

void NtxFile::decode(const std::uint8_t* raw, Page& p, Tag& tag)
{
    // The cast holds because readHeader creates nothing but NtxTag objects for this file.
    decodePage(raw, p, tag.keyLen, static_cast<NtxTag&>(tag).maxItems, m_path);
}

void NtxFile::encode(const Page& p, std::uint8_t* raw) { encodePage(p, raw, tag()->maxItems); }

std::uint32_t NtxFile::readCounter()
{
    if (m_hdrMap) {
        std::uint8_t b[2];
        std::memcpy(b, m_hdrMap + 2, 2);
        mappedReadDone(m_hdrMap + 2, 2, b, "index header");
        return getLE16(b);
    }
    std::uint8_t b[2];
    m_file.readExact(2, b, 2, "index header");
    return getLE16(b);
}

// The counter has 16 bits in the file and wraps: 65536 is stored as 0. Compare it for equality,
// not for size.
void NtxFile::writeCounter(std::uint32_t value)
{
    m_keptCounterWritten = true;
    if (m_hdrMap && !m_readOnly) {
        beforeWrite(m_path);
        putLE16(m_hdrMap + 2, static_cast<std::uint16_t>(value));
        mappedWriteDone(m_hdrMap + 2, 2, "index header");
        return;
    }
    std::uint8_t b[2];
    putLE16(b, static_cast<std::uint16_t>(value));
    m_file.writeAt(2, b, 2);
}

void NtxFile::announceReplacement()
{
    if (!m_readOnly)
        announceReplacementOf(m_file);
}

// The mark is set before the counter moves, so a handle that notices the new counter value finds
// the mark already there. The increment wraps from 65535 to 0.
void NtxFile::announceReplacementOf(File& f)
{
    // a file too short to hold the mark is read by no handle: nobody is there to tell
    if (f.size() < kMarkOffset + 1)
        return;
    std::uint8_t b[2];
    f.readExact(2, b, 2, "index header");
    setReplacedMark(f, kMarkOffset);
    putLE16(b, static_cast<std::uint16_t>(getLE16(b) + 1));
    f.writeAt(2, b, 2);
    f.flush();
}

// Overwrites only the 4-byte root field, leaving the rest of the header alone. markBusy and
// keepRange come before the write because they concern the state before the change.
void NtxFile::writeRoot(std::uint32_t root)
{
    markBusy();
    std::uint8_t b[4];
    putLE32(b, root);
    requireInFile(4, 4, "index header");
    keepRange(4, 4);
    m_file.writeAt(4, b, 4);
    m_changed = true;
}

// Writes the tree first and the header last, since the root's offset is known only when build()
// returns. The entries in def must be sorted, and they are used up.
void NtxFile::write(File& f, TagDef& def, int keyDecimals)
{
    const int maxItems = maxItemsFor(def.keyLen);
    Builder b{f, def.entries, maxItems, kPage};
    // Picks the lowest height that holds all entries: with 50 items per page, 50 entries need one
    // level and 51 need two. No entries still give height 1, so an empty leaf is written and the
    // root offset is valid.
    int h = 1;
    while (capacity(maxItems, h) < def.entries.size())
        ++h;
    const std::uint32_t root = b.build(def.entries.size(), h);
    std::vector<std::uint8_t> hd(kPage, 0);
    std::uint16_t flags = 0x0006;
    if (!def.forText.trimmed().isEmpty())
        flags |= 0x0001;
    putLE16(hd.data(), flags);
    putLE16(hd.data() + 2, 1);
    putLE32(hd.data() + 4, root);
    putLE32(hd.data() + 8, 0);
    putLE16(hd.data() + 12, static_cast<std::uint16_t>(def.keyLen + 8));
    putLE16(hd.data() + 14, static_cast<std::uint16_t>(def.keyLen));
    putLE16(hd.data() + 16, static_cast<std::uint16_t>(keyDecimals));
    putLE16(hd.data() + 18, static_cast<std::uint16_t>(maxItems));
    putLE16(hd.data() + 20, static_cast<std::uint16_t>(maxItems / 2));
    // Cut to 255 bytes so that the 256-byte field, zeroed above, keeps the end byte that
    // parseHeader insists on.
    const QByteArray key = text::toCp1252(def.keyText.trimmed()).left(255);
    std::memcpy(hd.data() + 22, key.constData(), static_cast<std::size_t>(key.size()));
    hd[278] = def.unique ? 1 : 0;
    hd[280] = def.descending ? 1 : 0;
    const QByteArray cond = text::toCp1252(def.forText.trimmed()).left(255);
    std::memcpy(hd.data() + 282, cond.constData(), static_cast<std::size_t>(cond.size()));
    f.writeAt(0, hd.data(), hd.size());
    f.flush();
}

// ---- tag ---------------------------------------------------------------------------------------------

NtxTag::NtxTag(NtxFile* file)
    : m_file(file)
{
    // The base class reaches the file through bag; m_file keeps the derived type, which setRoot
    // needs for writeRoot.
    bag = file;
}

// Goes from page off down to the first or last entry of its subtree, adding each page to the
// cursor's path. In a branch idx is the child taken, in a leaf the entry. Returns false only for
// an empty root leaf; an empty leaf further down is corruption.
bool NtxTag::descend(Cursor& c, std::uint32_t off, bool leftmost)
{
    for (;;) {
        // Also ends the walk when damaged child pointers form a loop.
        if (c.depth >= kMaxDepth)
            throwTooDeep();
        Page* p = bag->page(off, *this);
        if (p->leaf) {
            c.path[c.depth++] = {off, 0};
            if (p->count == 0) {
                if (c.depth > 1)
                    throwCorrupt(bag->path(), QStringLiteral("index page 0x%1 is empty").arg(off, 0, 16));
                return false;
            }
            setEntry(c, *p, leftmost ? 0 : p->count - 1);
            return true;
        }
        const int i = leftmost ? 0 : p->count;
        c.path[c.depth++] = {off, i};
        off = p->childs[static_cast<std::size_t>(i)];
    }
}

// The first or last entry of the whole order.
bool NtxTag::end(Cursor& c, bool leftmost)
{
    c.reset();
    if (root == 0)
        return false;
    if (!descend(c, root, leftmost)) {
        c.reset();
        return false;
    }
    return true;
}

bool NtxTag::first(Cursor& c) { return end(c, true); }

bool NtxTag::last(Cursor& c) { return end(c, false); }

// From the end of a leaf: the next entry is the key of the nearest ancestor we came down left of.
bool NtxTag::climbNext(Cursor& c)
{
    // Drops the finished leaf. Key i of a branch stands between children i and i + 1, so coming up
    // from child i makes key i the next entry; coming up from the last child means climbing
    // further. Out of child 1 of a branch with 3 keys, key 1 follows.
    --c.depth;
    while (c.depth > 0) {
        Page* a = bag->page(c.path[c.depth - 1].page, *this);
        const int i = c.path[c.depth - 1].idx;
        if (i < a->count) {
            setEntry(c, *a, i);
            return true;
        }
        --c.depth;
    }
    c.reset();
    return false;
}

bool NtxTag::next(Cursor& c)
{
    if (c.depth == 0)
        return false;
    Page* p = bag->page(c.path[c.depth - 1].page, *this);
    const int i = c.path[c.depth - 1].idx;
    if (!p->leaf) {
        // After branch key i comes the first entry of child i + 1. The path has to name that
        // child, or a later climb would return to key i again.
        c.path[c.depth - 1].idx = i + 1;
        if (descend(c, p->childs[static_cast<std::size_t>(i + 1)], true))
            return true;
        c.reset();
        return false;
    }
    if (i + 1 < p->count) {
        setEntry(c, *p, i + 1);
        return true;
    }
    return climbNext(c);
}

bool NtxTag::prev(Cursor& c)
{
    if (c.depth == 0)
        return false;
    Page* p = bag->page(c.path[c.depth - 1].page, *this);
    const int i = c.path[c.depth - 1].idx;
    // Before branch key i comes the last entry of child i, and idx already names that child, so
    // the path needs no change here.
    if (!p->leaf) {
        if (descend(c, p->childs[static_cast<std::size_t>(i)], false))
            return true;
        c.reset();
        return false;
    }
    if (i > 0) {
        setEntry(c, *p, i - 1);
        return true;
    }
    --c.depth;
    while (c.depth > 0) {
        const int j = c.path[c.depth - 1].idx;
        // Coming up from child j, the entry before it is key j - 1; out of child 0 nothing
        // precedes at this level.
        if (j > 0) {
            Page* a = bag->page(c.path[c.depth - 1].page, *this);
            setEntry(c, *a, j - 1);
            return true;
        }
        --c.depth;
    }
    c.reset();
    return false;
}

// A leaf that a seek reads from the file is searched as it lies there: random seeks land on a
// different leaf each time, and decoding it into the cache would only push out a page that is
// used again (the pages above). Its entries are checked as they are read.
bool NtxTag::seekRawLeaf(Cursor& c, std::uint32_t off, const std::uint8_t* raw, const SeekTarget& t, bool& isLeaf)
{
    // The raw bytes have not been through decodePage, so the count and each offset used are
    // checked here.
    const int count = getLE16(raw);
    auto item = [&](int i) {
        const int at = getLE16(raw + 2 + i * 2);
        if (at < 2 || at + keyLen + 8 > kPage)
            throwCorrupt(bag->path(), QStringLiteral("index page 0x%1: item offset out of range").arg(off, 0, 16));
        return raw + at;
    };
    if (count > maxItems)
        throwCorrupt(bag->path(), QStringLiteral("index page 0x%1: holds too many keys").arg(off, 0, 16));
    isLeaf = getLE32(item(0)) == 0;
    // For a branch the cursor is still untouched, and seek goes on with the decoded page.
    if (!isLeaf)
        return false;
    faultPoint("index:peek");
    // Finds the first entry at or after the target; lo ends at count when the leaf has none.
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const std::uint8_t* e = item(mid);
        if (atOrAfter(e + 8, getLE32(e + 4), keyLen, t))
            hi = mid;
        else
            lo = mid + 1;
    }
    // Pushed even when lo is past the end, because climbNext starts by dropping the top of the
    // path.
    c.path[c.depth++] = {off, lo};
    if (lo == count)
        return climbNext(c);
    // There is no decoded Page to hand to setEntry, so the key, record number and version are
    // filled in directly.
    const std::uint8_t* e = item(lo);
    std::memcpy(c.key, e + 8, static_cast<std::size_t>(keyLen));
    c.recno = getLE32(e + 4);
    c.version = bag->version();
    return true;
}

// Finds the first entry at or after the target. In a branch it goes into child i even if key i
// matches, as equal keys may lie further left. If the leaf then has nothing, climbNext returns to
// that branch key: with 10 and 20 in the leaf and 30 above it, a seek for 25 ends on 30.
bool NtxTag::seek(Cursor& c, const SeekTarget& t)
{
    c.reset();
    if (root == 0)
        return false;
    std::uint32_t off = root;
    for (;;) {
        if (c.depth >= kMaxDepth)
            throwTooDeep();
        if (const std::uint8_t* raw = bag->peekUncached(off)) {
            bool isLeaf = false;
            const bool found = seekRawLeaf(c, off, raw, t, isLeaf);
            if (isLeaf)
                return found;
        }
        Page* p = bag->page(off, *this);
        const int i = lowerBound(*p, t);
        c.path[c.depth++] = {off, i};
        if (p->leaf) {
            if (i < p->count) {
                setEntry(c, *p, i);
                return true;
            }
            return climbNext(c);
        }
        off = p->childs[static_cast<std::size_t>(i)];
    }
}

void NtxTag::setRoot(std::uint32_t off)
{
    root = off;
    m_file->writeRoot(off);
}

// Splits a page that holds one key too many and hands the middle key to the caller as separator.
// 51 keys become 25 on the left, one going up and 25 on the right, with 26 children on each side.
// The left half keeps its offset, so only the right page needs a new link.
NtxTag::Split NtxTag::splitPage(Page* p)
{
    Split s;
    const int n = p->count;
    const int m = n / 2;
    Page* q = bag->newPage(*this, p->leaf);
    q->resize(n - m - 1);
    for (int i = m + 1; i < n; ++i)
        copyEntry(*q, i - m - 1, *p, i);
    q->childs.assign(p->childs.begin() + m + 1, p->childs.end());
    s.split = true;
    // The middle entry has to be copied out before the page is shortened below.
    s.key.assign(p->key(m), p->key(m) + keyLen);
    s.recno = p->recnos[static_cast<std::size_t>(m)];
    s.right = q->offset;
    p->resize(m);
    p->childs.resize(static_cast<std::size_t>(m) + 1);
    bag->markDirty(p);
    bag->markDirty(q);
    return s;
}

// Inserts below page off and reports a split of that page, which the caller must link in. A page
// may exceed maxItems by one entry until it is split here.
NtxTag::Split NtxTag::insertRec(std::uint32_t off, const std::uint8_t* key, std::uint32_t recno, int depth)
{
    if (depth >= kMaxDepth)
        throwTooDeep();
    Page* p = bag->page(off, *this);
    // A key equal to others goes after them: the Clipper drivers keep equal keys in the order
    // they were added, and a file they share with us must stay the way they would leave it.
    const SeekTarget t{key, keyLen, 0, SeekTarget::GtPrefix};
    const int i = lowerBound(*p, t);
    if (p->leaf) {
        if (i > 0 && p->recnos[static_cast<std::size_t>(i - 1)] == recno
            && std::memcmp(p->key(i - 1), key, static_cast<std::size_t>(keyLen)) == 0)
            return {}; // already there (another handle rebuilt the order meanwhile)
        p->insertEntry(i, key, recno);
        // Keeps the child list of a leaf one longer than its keys.
        p->childs.insert(p->childs.begin() + i, 0);
        bag->markDirty(p);
        if (p->count > maxItems)
            return splitPage(p);
        return {};
    }
    const std::uint32_t childOff = p->childs[static_cast<std::size_t>(i)];
    // Catches the shortest loop directly; longer ones run into the depth check.
    if (childOff == off)
        throwCorrupt(bag->path(), QStringLiteral("index page 0x%1 points to itself").arg(off, 0, 16));
    Split sub = insertRec(childOff, key, recno, depth + 1);
    if (!sub.split)
        return {};
    // The old child stays at i as the left half, so the separator goes to i and the new right page
    // to i + 1.
    p->insertEntry(i, sub.key.data(), sub.recno);
    p->childs.insert(p->childs.begin() + i + 1, sub.right);
    bag->markDirty(p);
    if (p->count > maxItems)
        return splitPage(p);
    return {};
}

void NtxTag::insert(const std::uint8_t* key, std::uint32_t recno)
{
    if (root == 0)
        return;
    Split s = insertRec(root, key, recno, 0);
    if (!s.split)
        return;
    // The root itself was split. A new root with one key over both halves adds a level above all
    // leaves alike, so they stay at equal depth.
    Page* nr = bag->newPage(*this, false);
    nr->insertEntry(0, s.key.data(), s.recno);
    nr->childs = {root, s.right};
    setRoot(nr->offset);
}

// Restores the minimum fill from the changed page upwards: first borrow from a sibling, else
// merge, which takes a key from the parent and may leave that too small in turn. The root has no
// minimum, so level 0 ends the loop.
void NtxTag::fixUnderflow(Cursor& c, int level)
{
    // level: index into c.path of the page that lost an entry
    while (level > 0) {
        Page* node = bag->page(c.path[level].page, *this);
        if (node->count >= half)
            return;
        Page* parent = bag->page(c.path[level - 1].page, *this);
        const int ci = c.path[level - 1].idx;
        if (ci > 0) {
            Page* l = bag->page(parent->childs[static_cast<std::size_t>(ci - 1)], *this);
            if (l->count > half) { // borrow through the parent from the left
                // Entries rotate through the parent to keep the order: the separator comes down to
                // the front of node and the left sibling's last key takes its place. That
                // sibling's last child moves along, since its keys lie between the two.
                node->insertEntry(0, parent->key(ci - 1), parent->recnos[static_cast<std::size_t>(ci - 1)]);
                node->childs.insert(node->childs.begin(), l->childs.back());
                copyEntry(*parent, ci - 1, *l, l->count - 1);
                l->childs.pop_back();
                l->resize(l->count - 1);
                bag->markDirty(node);
                bag->markDirty(parent);
                bag->markDirty(l);
                return;
            }
        }
        if (ci < parent->count) {
            Page* r = bag->page(parent->childs[static_cast<std::size_t>(ci + 1)], *this);
            if (r->count > half) { // borrow from the right
                // The same rotation mirrored: the separator goes to the end of node, and the right
                // sibling's first key moves up.
                node->insertEntry(node->count, parent->key(ci), parent->recnos[static_cast<std::size_t>(ci)]);
                node->childs.push_back(r->childs.front());
                copyEntry(*parent, ci, *r, 0);
                r->eraseEntry(0);
                r->childs.erase(r->childs.begin());
                bag->markDirty(node);
                bag->markDirty(parent);
                bag->markDirty(r);
                return;
            }
        }
        // merge with a sibling and the separator between them
        Page* a;
        Page* b;
        int sep;
        if (ci > 0) {
            a = bag->page(parent->childs[static_cast<std::size_t>(ci - 1)], *this);
            b = node;
            sep = ci - 1;
        } else {
            if (ci >= parent->count) // a parent without a second child: nothing to merge with
                return;
            a = node;
            b = bag->page(parent->childs[static_cast<std::size_t>(ci + 1)], *this);
            sep = ci;
        }
        // The result fits: node is below half and the sibling, having nothing to lend, is at most
        // half. With half 25 and 50 items that is at most 24 + 1 + 25 = 50.
        a->insertEntry(a->count, parent->key(sep), parent->recnos[static_cast<std::size_t>(sep)]);
        for (int i = 0; i < b->count; ++i)
            a->insertEntry(a->count, b->key(i), b->recnos[static_cast<std::size_t>(i)]);
        a->childs.insert(a->childs.end(), b->childs.begin(), b->childs.end());
        // The right page is emptied and unlinked from the parent; its one zero child keeps it
        // well-formed as an empty page.
        b->resize(0);
        b->childs.assign(1, 0);
        parent->eraseEntry(sep);
        parent->childs.erase(parent->childs.begin() + sep + 1);
        bag->markDirty(a);
        bag->markDirty(b);
        bag->markDirty(parent);
        // A root left without keys has a single child, which becomes the new root, and the tree
        // loses a level.
        if (level - 1 == 0) {
            if (parent->count == 0 && !parent->leaf)
                setRoot(parent->childs.front());
            return;
        }
        --level;
    }
}

// Removes the entry with this key and record number; returns false, with nothing changed, when
// locate does not find it.
bool NtxTag::remove(const std::uint8_t* key, std::uint32_t recno)
{
    if (root == 0)
        return false;
    Cursor c;
    if (!locate(c, key, recno))
        return false;
    int level = c.depth - 1;
    Page* p = bag->page(c.path[level].page, *this);
    const int i = c.path[level].idx;
    if (!p->leaf) {
        // replace by the greatest entry of the left subtree and remove that one from its leaf
        std::uint32_t off = p->childs[static_cast<std::size_t>(i)];
        // Extends the cursor's path down to the leaf, as fixUnderflow needs every page on the way
        // up from the one that shrinks.
        for (;;) {
            if (c.depth >= kMaxDepth)
                throwTooDeep();
            Page* q = bag->page(off, *this);
            if (q->leaf) {
                c.path[c.depth++] = {off, q->count - 1};
                break;
            }
            c.path[c.depth++] = {off, q->count};
            off = q->childs.back();
        }
        Page* leaf = bag->page(c.path[c.depth - 1].page, *this);
        if (leaf->count == 0)
            throwCorrupt(bag->path(), QStringLiteral("index page 0x%1 is empty").arg(leaf->offset, 0, 16));
        // A branch key separates two children and cannot just be dropped. Its predecessor keeps
        // the order intact, and the loss moves to a leaf, where an entry can go without a child
        // subtree.
        copyEntry(*p, i, *leaf, leaf->count - 1);
        bag->markDirty(p);
        leaf->resize(leaf->count - 1);
        leaf->childs.pop_back();
        bag->markDirty(leaf);
        fixUnderflow(c, c.depth - 1);
        return true;
    }
    p->eraseEntry(i);
    p->childs.erase(p->childs.begin() + i);
    bag->markDirty(p);
    fixUnderflow(c, level);
    return true;
}

// Walks the subtree and returns the first fault as text, or an empty string. It checks that no
// page is reached twice, that all leaves lie at one depth and that only a root leaf is empty, and
// counts the entries in n.
QString NtxTag::verifyRec(std::uint32_t off, int depth, int& leafDepth, std::uint64_t& n, std::unordered_set<std::uint32_t>& seen)
{
    if (depth >= kMaxDepth)
        return QStringLiteral("order %1: tree too deep (page loop)").arg(name);
    if (!seen.insert(off).second)
        return QStringLiteral("order %1: page 0x%2 is used twice").arg(name).arg(off, 0, 16);
    Page* p = bag->page(off, *this);
    // the order of the entries is the table's check to judge (it knows their records)
    auto visit = [&](int) -> QString {
        ++n;
        return {};
    };
    if (p->leaf) {
        // The first leaf reached sets the depth that the others must match; -1 means none was seen
        // yet.
        if (leafDepth < 0)
            leafDepth = depth;
        else if (leafDepth != depth)
            return QStringLiteral("order %1: leaves at different depths").arg(name);
        if (p->count == 0 && depth > 0)
            return QStringLiteral("order %1: empty page 0x%2").arg(name).arg(off, 0, 16);
        for (int i = 0; i < p->count; ++i) {
            const QString e = visit(i);
            if (!e.isEmpty())
                return e;
        }
        bag->trimCache(); // a walk over every page keeps only what the cache holds
        return {};
    }
    if (p->count == 0)
        return QStringLiteral("order %1: empty branch page 0x%2").arg(name).arg(off, 0, 16);
    for (int i = 0; i <= p->count; ++i) {
        const QString e = verifyRec(p->childs[static_cast<std::size_t>(i)], depth + 1, leafDepth, n, seen);
        if (!e.isEmpty())
            return e;
        if (i < p->count) {
            const QString e2 = visit(i);
            if (!e2.isEmpty())
                return e2;
        }
        // The walk below may have trimmed the cache, so the page is fetched again before the next
        // round uses it.
        p = bag->page(off, *this);
    }
    return {};
}

// Turns errors thrown while reading pages into the returned text. entries is set once the walk
// returns, even with a fault, and then holds the count up to that point; after a thrown error it
// stays untouched.
QString NtxTag::verifyTree(std::uint64_t* entries)
{
    IndexFile::Guard g(bag, false);
    int leafDepth = -1;
    std::uint64_t n = 0;
    std::unordered_set<std::uint32_t> seen;
    try {
        const QString e = verifyRec(root, 0, leafDepth, n, seen);
        if (entries)
            *entries = n;
        // leafDepth counts from 0, hence the + 1 for the number of levels.
        if (e.isEmpty() && leafDepth + 1 > depthLimit(n))
            return QStringLiteral("order %1: tree is %2 levels deep for %3 entries").arg(name).arg(leafDepth + 1).arg(n);
        return e;
    } catch (const Error& e) {
        return e.message();
    }
}

} // namespace orbi::xbase
