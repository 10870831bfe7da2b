#include "platform/xbase/index.h"

#include "platform/xbase/dbf.h"
#include "platform/xbase/error.h"
#include "platform/xbase/intent.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <malloc.h>
#include <numeric>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbi::xbase {

namespace {
constexpr std::size_t kSparePages = 64; // decoded pages kept for reuse, per file
constexpr std::size_t kSmallCache = 256u * 1024; // a cache smaller than this is not worth trimming the heap for
// pages written through the mapping, per index file; the kernel maps a written page's neighbours
// with it, so these 16 pages already stood for up to 0.5 MB of resident memory
constexpr std::size_t kTouchedBudget = 64u * 1024;
// writes a full set of mapped pages turns away before it is handed back (see writeMapped)
constexpr std::size_t kTouchedMisses = 64;
constexpr std::uint64_t kGrowStep = 64 * 1024; // index files grow by this much at a time
constexpr std::uint64_t kMaxIndexEnd = 0xFFFFFE00ull; // page offsets are 32-bit
constexpr std::uint32_t kAllocRecMagic = 0x4F524249u;
constexpr std::uint32_t kBusyMagic = 0x59535542u; // "BUSY"

std::uint32_t allocRecCheck(std::uint32_t allocEnd, std::uint32_t growEnd, std::uint32_t counter)
{
    return (allocEnd ^ kAllocRecMagic) * 0x9E3779B1u ^ growEnd * 0x85EBCA77u ^ counter;
}
} // namespace

namespace {
constexpr std::size_t kHuge = std::size_t{2} << 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
} // namespace

void* bigAlloc(std::size_t bytes)
{
    if (kSanitized)
        return ::operator new(bytes);
    const std::size_t len = (bytes + kHuge - 1) / kHuge * kHuge;
    // over-allocate to place the buffer on a huge-page boundary
    void* raw = ::mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
    if (aligned > start)
        ::munmap(raw, aligned - start);
    const std::uintptr_t tail = start + len + kHuge - (aligned + len);
    if (tail)
        ::munmap(reinterpret_cast<void*>(aligned + len), tail);
    ::madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void bigFree(void* p, std::size_t bytes)
{
    if (kSanitized) {
        ::operator delete(p);
        return;
    }
    ::munmap(p, (bytes + kHuge - 1) / kHuge * kHuge);
}

void Page::insertEntry(int at, const std::uint8_t* k, std::uint32_t r)
{
    const std::size_t kl = static_cast<std::size_t>(keyLen);
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(at) * kl), k, k + kl);
    recnos.insert(recnos.begin() + at, r);
    ++count;
    encValid = std::min(encValid, at);
}

void Page::eraseEntry(int at)
{
    const std::size_t kl = static_cast<std::size_t>(keyLen);
    auto kb = keys.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(at) * kl);
    keys.erase(kb, kb + static_cast<std::ptrdiff_t>(kl));
    recnos.erase(recnos.begin() + at);
    --count;
    encValid = std::min(encValid, at);
}

int lowerBound(const Page& p, const SeekTarget& t)
{
    int lo = 0, hi = p.count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (atOrAfter(p.key(mid), p.recnos[static_cast<std::size_t>(mid)], p.keyLen, t))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

int depthLimit(std::uint64_t entries)
{
    const int bits = 64 - __builtin_clzll(entries + 1);
    return 4 + (3 * bits + 1) / 2;
}

int Tag::levels()
{
    if (root == 0)
        return 0;
    // Deeper than any walk goes is counted too (a tree an earlier build grew, to be rebuilt);
    // a way down that never ends in a leaf is a loop.
    std::uint32_t off = root;
    for (int n = 1; n <= 4 * kMaxDepth; ++n) {
        const Page* p = bag->page(off, *this);
        if (p->leaf || p->childs.empty())
            return n;
        off = p->childs.front();
    }
    throwTooDeep();
}

void Tag::collect(KeySorter& out)
{
    Cursor c;
    IndexFile::Guard g(bag, false);
    std::size_t steps = 0;
    for (bool ok = first(c); ok; ok = next(c)) {
        out.add(c.key, c.recno);
        if (++steps % 256 == 0)
            bag->trimCache();
    }
}

bool Tag::locate(Cursor& c, const std::uint8_t* key, std::uint32_t recno)
{
    const auto kl = static_cast<std::size_t>(keyLen);
    if (seek(c, SeekTarget{key, keyLen, recno, SeekTarget::GeEntry}) && c.recno == recno && std::memcmp(c.key, key, kl) == 0)
        return true;
    for (bool ok = seek(c, SeekTarget{key, keyLen, 0, SeekTarget::GePrefix}); ok && std::memcmp(c.key, key, kl) == 0; ok = next(c))
        if (c.recno == recno)
            return true;
    c.reset();
    return false;
}

// ---- IndexFile ----------------------------------------------------------------------------------

IndexFile::IndexFile(const QString& path, bool readOnly, bool shared, int pageSize, std::uint64_t lockOffset)
    : m_path(path)
    , m_readOnly(readOnly)
    , m_shared(shared)
    , m_pageSize(pageSize)
    , m_lockOffset(lockOffset)
{
    m_generation = nextGeneration();
    m_lru.lruPrev = m_lru.lruNext = &m_lru;
    m_raw.resize(static_cast<std::size_t>(pageSize) + 16); // slack for word-wise decoding
    m_file.open(path, readOnly ? File::Mode::ReadOnly : File::Mode::ReadWrite);
    m_file.setWriteBehind(false);
    mapFile();
}

namespace {
constexpr std::size_t kMapReserve = std::size_t{1} << 32; // index offsets are 32-bit
}

void IndexFile::mapFile()
{
    unmapFile();
    m_knownSize = m_file.size();
    m_hdrMap = m_mapping.map(m_file.fd(), kMapReserve, PROT_READ | (m_readOnly ? 0 : PROT_WRITE), 0, m_path);
}

void IndexFile::unmapFile()
{
    m_mapping.unmap();
    m_hdrMap = nullptr;
}

// Whether a page is written through the mapping (a copy, once the page is mapped) or with a
// system call. Mapping a page costs a fault, many times a write call on some virtual machines,
// and keeps the page in the process's resident memory: only pages written in change after change
// (the root, the right edge of orders that grow at the end) are mapped, up to kTouchedBudget per
// file; when that is reached they are all handed back (their contents stay in the page cache)
// and the pages in use are mapped again. Pages written in every change can be more than the
// budget holds (two series of keys interleaved each rewrite their own path through the tree):
// handed back at once, the set would be faulted in again every few changes, each time a system
// call and a fault per page dearer than the writes it saves. So a full set is handed back only
// after a good number of writes it could not take went by the system call: a set that still
// serves the writes of each change stays, one that no longer does goes within a few changes.
bool IndexFile::writeMapped(const Page& p)
{
    const std::uint64_t pg = static_cast<std::uint64_t>(p.offset) >> 12;
    const std::size_t word = static_cast<std::size_t>(pg >> 6);
    const std::uint64_t bit = std::uint64_t{1} << (pg & 63);
    if (word < m_touchedBits.size() && (m_touchedBits[word] & bit))
        return true;
    if (p.lastWrite == 0 || m_writeSeq - p.lastWrite > 4)
        return false; // not written in the last few changes
    if (m_touchedCount >= kTouchedBudget / 4096) {
        if (++m_touchedMisses < kTouchedMisses)
            return false;
        m_touchedMisses = 0;
        std::fill(m_touchedBits.begin(), m_touchedBits.end(), 0);
        m_touchedCount = 0;
        if (m_hdrMap && m_knownSize > 4096) // the header page stays: it is read all the time
            ::madvise(m_hdrMap + 4096, static_cast<std::size_t>(m_knownSize - 4096), MADV_DONTNEED);
    }
    if (word >= m_touchedBits.size())
        m_touchedBits.resize(std::max<std::size_t>(word + 1, m_touchedBits.size() * 2), 0);
    m_touchedBits[word] |= bit;
    ++m_touchedCount;
    ++m_pagesMappedIn;
    return true;
}

bool IndexFile::inFile(std::uint64_t off, std::uint64_t len)
{
    if (off + len <= m_knownSize)
        return true;
    m_knownSize = m_file.size();
    return off + len <= m_knownSize;
}

IndexFile::~IndexFile()
{
    leaveCache();
    unmapFile();
    const bool big = m_cacheBytes > kSmallCache;
    for (auto& kv : m_map)
        delete kv.second;
    for (Page* p : m_spare)
        delete p;
    // thousands of small pages leave the heap holey: its free pages go back to the system
    if (big)
        ::malloc_trim(0);
}

IndexFile::Guard::Guard(IndexFile* file, bool write, bool optimistic)
    : m_f(file)
    , m_write(write)
    , m_exceptions(std::uncaught_exceptions())
{
    if (m_write)
        m_f->beginWrite();
    else
        m_f->beginRead(optimistic);
}

IndexFile::Guard::~Guard() noexcept(false)
{
    if (std::uncaught_exceptions() > m_exceptions) {
        if (m_write)
            m_f->abortWrite();
        else
            try {
                m_f->endRead();
            } catch (...) {
            }
        return;
    }
    if (m_write)
        m_f->endWrite();
    else
        m_f->endRead();
}

void IndexFile::lruUnlink(Page* p)
{
    p->lruPrev->lruNext = p->lruNext;
    p->lruNext->lruPrev = p->lruPrev;
}

void IndexFile::lruFront(Page* p)
{
    p->lruNext = m_lru.lruNext;
    p->lruPrev = &m_lru;
    m_lru.lruNext->lruPrev = p;
    m_lru.lruNext = p;
}

void IndexFile::evict(Page* p)
{
    if (p->dirty) {
        writePage(p);
        m_dirty.erase(std::remove(m_dirty.begin(), m_dirty.end(), p), m_dirty.end());
    }
    lruUnlink(p);
    m_map.erase(p->offset);
    if (m_front[frontSlot(p->offset)] == p)
        m_front[frontSlot(p->offset)] = nullptr;
    m_cacheBytes -= std::min(m_cacheBytes, p->bytes());
    m_trimmedAt = std::min(m_trimmedAt, m_cacheBytes); // pages taken from now on count again
    if (m_last == p)
        m_last = nullptr;
    // a few pages are kept for reuse; pages evicted for another file's sake (the table's files
    // share one budget) must not pile up here either
    if (m_spare.size() < kSparePages)
        m_spare.push_back(p);
    else
        delete p;
}

void IndexFile::joinCache(const std::shared_ptr<CacheShare>& share)
{
    leaveCache();
    m_share = share;
    if (m_share)
        m_share->files.push_back(this);
}

void IndexFile::leaveCache()
{
    if (!m_share)
        return;
    auto& f = m_share->files;
    f.erase(std::remove(f.begin(), f.end(), this), f.end());
    m_share.reset();
}

Page* IndexFile::coldest() { return m_lru.lruPrev != &m_lru ? m_lru.lruPrev : nullptr; }

void IndexFile::trimCache()
{
    if (m_ownerAway)
        return; // the budget counts every file of the table; the owner trims when all are back
    // Walks trim at every step: nothing to do while this file took no page since it last trimmed
    // (another file that grew trims at its own next step).
    if (m_cacheBytes <= m_trimmedAt)
        return;
    // Second chance: a hit only marks its page as used (moving it in the list on every hit costs
    // more than the hit); a used page reaching the cold end goes back to the front once.
    const std::size_t budget = cacheBudget();
    struct Mark {
        IndexFile* f;
        ~Mark() { f->m_trimmedAt = f->m_cacheBytes; }
    } mark{this};
    while (cacheBytes() > budget) {
        // the coldest page of the table's index files; another file's dirty pages and the pages
        // of a file in a read or write section (its walk may hold them) are left to that file
        IndexFile* from = nullptr;
        Page* cold = nullptr;
        if (m_share) {
            for (IndexFile* f : m_share->files) {
                Page* c = f->coldest();
                if (!c || (f != this && (f->m_writeDepth > 0 || f->m_readDepth > 0 || c->dirty)))
                    continue;
                if (!cold || c->lastUse < cold->lastUse) {
                    from = f;
                    cold = c;
                }
            }
        } else {
            from = this;
            cold = coldest();
        }
        if (!cold)
            break;
        if (cold->used) {
            cold->used = false;
            from->lruUnlink(cold);
            from->lruFront(cold);
            continue;
        }
        from->evict(cold);
    }
}

void IndexFile::dropCache()
{
    m_windowLen = 0;
    m_lastMiss = 0;
    for (auto& kv : m_map)
        delete kv.second;
    m_map.clear();
    std::fill(std::begin(m_front), std::end(m_front), nullptr);
    m_dirty.clear();
    m_lru.lruPrev = m_lru.lruNext = &m_lru;
    m_cacheBytes = 0;
    m_trimmedAt = 0;
    m_last = nullptr;
}

const std::uint8_t* IndexFile::peekUncached(std::uint32_t offset)
{
    // a cache with room takes the page: it may be used again, and nothing is pushed out for it
    if (m_writeDepth > 0 || cached(offset) || cacheBytes() + 2 * static_cast<std::size_t>(m_pageSize) < cacheBudget())
        return nullptr;
    return readMissing(offset);
}

std::size_t IndexFile::cacheBudget() const { return m_share ? m_share->budget : kCacheBudget; }

std::size_t IndexFile::cacheBytes() const
{
    if (!m_share)
        return m_cacheBytes;
    std::size_t sum = 0;
    for (const IndexFile* f : m_share->files)
        sum += f->m_cacheBytes;
    return sum;
}

const std::uint8_t* IndexFile::readMissing(std::uint32_t offset)
{
    if (m_unlockedRead) {
        faultPoint("index:unlocked-miss");
        lockUnlockedRead();
    }
    if (offset % 512 != 0 || offset < 512 || !inFile(offset, static_cast<std::uint64_t>(m_pageSize)))
        throwCorrupt(m_path, QStringLiteral("index page offset 0x%1 is out of range").arg(offset, 0, 16));
    return readRawPage(offset);
}

Page* IndexFile::page(std::uint32_t offset, Tag& tag)
{
    if (m_last && m_last->offset == offset && m_last->keyLen == tag.keyLen)
        return m_last;
    if (Page* hit = cached(offset)) {
        if (hit->keyLen != tag.keyLen)
            throwCorrupt(m_path, QStringLiteral("index page 0x%1 belongs to two orders").arg(offset, 0, 16));
        hit->used = true;
        if (m_share)
            hit->lastUse = m_share->nextTick();
        m_last = hit;
        return hit;
    }
    const std::uint8_t* raw = readMissing(offset);
    Page* p;
    if (!m_spare.empty()) {
        p = m_spare.back();
        m_spare.pop_back();
    } else {
        p = new Page;
    }
    p->offset = offset;
    p->dirty = false;
    p->lastWrite = 0;
    p->keyLen = tag.keyLen;
    p->fill = tag.fill;
    p->encValid = 0;
    try {
        decode(raw, *p, tag);
    } catch (...) {
        m_spare.push_back(p);
        throw;
    }
    p->used = false;
    p->lastUse = m_share ? m_share->nextTick() : 0;
    m_map.emplace(offset, p);
    remember(p);
    lruFront(p);
    m_cacheBytes += p->bytes();
    m_last = p;
    return p;
}

// Raw bytes of a page, read with pread, not through the mapping: a walk over a big index must
// not make the process hold its pages.
const std::uint8_t* IndexFile::readRawPage(std::uint32_t offset)
{
    const std::size_t ps = static_cast<std::size_t>(m_pageSize);
    if (m_windowLen && offset >= m_windowOff && offset + ps <= m_windowOff + m_windowLen) {
        m_lastMiss = offset;
        return m_window.data() + (offset - m_windowOff);
    }
    const bool sequential = m_lastMiss && offset == m_lastMiss + ps;
    m_lastMiss = offset;
    if (!sequential) {
        m_file.readExact(offset, m_raw.data(), ps, "index page");
        return m_raw.data();
    }
    constexpr std::size_t kWindow = 64 * 1024;
    m_window.resize(kWindow + 16);
    const std::size_t got = m_file.readAt(offset, m_window.data(), kWindow);
    if (got < ps)
        throwCorrupt(m_path, QStringLiteral("index page lies past the end of the file"));
    m_windowOff = offset;
    m_windowLen = got / ps * ps;
    return m_window.data();
}

bool IndexFile::readAllocRecord(std::uint64_t& allocEnd, std::uint64_t& growEnd)
{
    if (!m_hdrMap || m_allocRecOffset == 0 || !inFile(m_allocRecOffset, 12))
        return false;
    std::uint8_t r[12];
    std::memcpy(r, m_hdrMap + m_allocRecOffset, sizeof r);
    mappedReadDone(m_hdrMap + m_allocRecOffset, sizeof r, r, "index header");
    const std::uint32_t a = getLE32(r);
    const std::uint32_t t = getLE32(r + 4);
    const std::uint32_t check = getLE32(r + 8);
    if (a == 0 || t < a || a % 512 != 0 || t > kMaxIndexEnd || check != allocRecCheck(a, t, readCounter()))
        return false;
    allocEnd = a;
    growEnd = t;
    return true;
}

void IndexFile::writeAllocRecord(std::uint64_t allocEnd, std::uint64_t growEnd)
{
    if (!m_hdrMap || m_allocRecOffset == 0 || m_readOnly || !inFile(m_allocRecOffset, 12))
        return;
    const auto a = static_cast<std::uint32_t>(allocEnd);
    const auto t = static_cast<std::uint32_t>(growEnd);
    std::uint8_t r[12];
    putLE32(r, a);
    putLE32(r + 4, t);
    putLE32(r + 8, allocRecCheck(a, t, readCounter()));
    if (m_keeping && !m_keptAllocSaved) {
        std::memcpy(m_keptAlloc, m_hdrMap + m_allocRecOffset, sizeof m_keptAlloc);
        mappedReadDone(m_hdrMap + m_allocRecOffset, sizeof m_keptAlloc, m_keptAlloc, "index header");
        m_keptAllocSaved = true;
    }
    beforeWrite(m_path);
    std::memcpy(m_hdrMap + m_allocRecOffset, r, sizeof r);
    mappedWriteDone(m_hdrMap + m_allocRecOffset, sizeof r, "index header");
}

void IndexFile::learnAllocEnd()
{
    std::uint64_t a = 0, t = 0;
    if (readAllocRecord(a, t)) {
        m_allocEnd = a;
        m_growEnd = t;
        return;
    }
    const std::uint64_t size = m_file.size();
    m_allocEnd = (size + 511) / 512 * 512;
    m_growEnd = size;
}

void IndexFile::allocRecordBeforeWrite()
{
    // the pages about to be written lie below the recorded end before anything refers to them
    if (m_allocRecDirty && m_allocEnd != 0)
        writeAllocRecord(m_allocEnd, m_growEnd);
    m_allocRecDirty = false;
}

void IndexFile::allocRecordAfterCounter(bool hadRecord, std::uint64_t allocEnd, std::uint64_t growEnd)
{
    if (hadRecord)
        writeAllocRecord(allocEnd, growEnd);
}

Page* IndexFile::newPage(Tag& tag, bool leaf)
{
    if (m_allocEnd == 0) // shared handles learn the end once per write section
        learnAllocEnd();
    const std::uint64_t ps = static_cast<std::uint64_t>(m_pageSize);
    std::uint64_t off = (m_allocEnd + 511) / 512 * 512;
    if (off + ps > m_growEnd) {
        const std::uint64_t size = m_file.size();
        if (size > m_growEnd) // appended to by a program that does not know the record
            off = std::max(off, (size + 511) / 512 * 512);
        if (off + ps > kMaxIndexEnd)
            throw Error(EG_LIMIT, QStringLiteral("Index file is full"), m_path);
        std::uint64_t grown = std::min((off + ps + kGrowStep - 1) / kGrowStep * kGrowStep, kMaxIndexEnd);
        grown = std::max(grown, off + ps);
        if (grown > size) {
            // The pages exist, with their room on the disk, before any of them is written: a
            // full disk refuses the growth before the change has written a page, and no write
            // of a page ever makes the file longer (one past its end was cut away by another
            // process, see requireInFile).
            if (m_keeping && m_keptEnd == kEndUnknown)
                m_keptEnd = size;
            m_file.extend(grown);
            m_knownSize = grown;
        }
        m_growEnd = std::max(grown, size);
    }
    if (off + ps > kMaxIndexEnd)
        throw Error(EG_LIMIT, QStringLiteral("Index file is full"), m_path);
    m_allocEnd = off + ps;
    m_allocRecDirty = true;
    Page* p;
    if (!m_spare.empty()) {
        p = m_spare.back();
        m_spare.pop_back();
    } else {
        p = new Page;
    }
    p->offset = static_cast<std::uint32_t>(off);
    p->lastWrite = 0;
    p->leaf = leaf;
    p->attr = leaf ? 2 : 0;
    p->keyLen = tag.keyLen;
    p->fill = tag.fill;
    p->left = p->right = 0xFFFFFFFFu;
    p->resize(0);
    p->childs.clear();
    if (const int cap = tag.pageCapacity(leaf); cap > 0) {
        p->keys.reserve(static_cast<std::size_t>(cap) * static_cast<std::size_t>(tag.keyLen) + Page::kSlack);
        p->recnos.reserve(static_cast<std::size_t>(cap));
        p->childs.reserve(static_cast<std::size_t>(cap) + 1);
    }
    p->encSize = 0;
    p->bpe = 3;
    p->encValid = 0;
    p->dirty = false;
    markDirty(p);
    p->used = false;
    m_map.emplace(p->offset, p);
    remember(p);
    lruFront(p);
    m_cacheBytes += p->bytes();
    return p;
}

void IndexFile::markDirty(Page* p)
{
    if (!p->dirty) {
        p->dirty = true;
        m_dirty.push_back(p);
    }
}

void IndexFile::writeDirty()
{
    if (++m_writeSeq == 0)
        m_writeSeq = 1;
    if (!m_dirty.empty())
        learnEndFor(m_dirty);
    for (Page* p : m_dirty)
        if (p->dirty) {
            writePage(p);
            faultPoint("index:page");
        }
    m_dirty.clear();
}

std::uint64_t IndexFile::nextGeneration()
{
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

void IndexFile::markBusy()
{
    if (m_busyMine || m_readOnly || m_busyOffset == 0)
        return;
    std::uint8_t b[4];
    putLE32(b, kBusyMagic);
    requireInFile(m_busyOffset, 4, "index header");
    if (m_hdrMap) {
        beforeWrite(m_path);
        std::memcpy(m_hdrMap + m_busyOffset, b, 4);
        mappedWriteDone(m_hdrMap + m_busyOffset, 4, "index header");
    } else
        m_file.writeAt(m_busyOffset, b, 4);
    m_busyMine = true;
}

void IndexFile::clearBusy()
{
    if (!m_busyMine)
        return;
    const std::uint8_t zero[4] = {};
    requireInFile(m_busyOffset, 4, "index header");
    if (m_hdrMap) {
        beforeWrite(m_path);
        std::memcpy(m_hdrMap + m_busyOffset, zero, 4);
        mappedWriteDone(m_hdrMap + m_busyOffset, 4, "index header");
    } else
        m_file.writeAt(m_busyOffset, zero, 4);
    m_busyMine = false;
}

bool IndexFile::busyLeftOver()
{
    if (m_busyOffset == 0 || m_busyMine)
        return false;
    std::uint8_t b[4];
    if (m_hdrMap && inFile(m_busyOffset, 4)) {
        std::memcpy(b, m_hdrMap + m_busyOffset, 4);
        mappedReadDone(m_hdrMap + m_busyOffset, 4, b, "index header");
    } else if (m_file.readAt(m_busyOffset, b, 4) != 4)
        return false;
    return getLE32(b) == kBusyMagic;
}

bool IndexFile::interrupted() { return m_unrepaired || m_needsRepair || busyLeftOver(); }

bool IndexFile::treeTooDeep()
{
    const int limit = depthLimit(entryBound());
    try {
        for (auto& t : m_tags)
            if (t->levels() > limit)
                return true;
    } catch (const CorruptionError&) {
        // a damaged tree is reported where it is used
    }
    return false;
}

void IndexFile::callRepair()
{
    const bool interrupted = m_needsRepair || busyLeftOver();
    m_repairReason = m_needsRepair ? "a change made through this handle failed halfway and could not be taken back from this index"
        : interrupted              ? kStoppedWriter
                                   : "its tree had grown far deeper than its entries need";
    m_tooDeep = false;
    if (interrupted) {
        repair(*this);
        return;
    }
    // A tree that is only deep still serves: a rebuild that fails (a full disk) is said in the
    // log and tried again by the next handle, instead of failing the use at hand.
    try {
        repair(*this);
    } catch (const Error& e) {
        logLine(QStringLiteral("%1: its tree is far deeper than its entries need and could not be rebuilt: %2").arg(m_path, e.message()));
    }
}

// Runs when this handle has just taken the file's lock (or, exclusive, before its first use).
void IndexFile::repairIfInterrupted(bool writeLocked)
{
    if (m_removed)
        return; // what a writer left in a removed file is nobody's any more
    if (!m_depthChecked) {
        if (!m_readOnly && repair && entryBound) {
            if (m_ownerAway)
                throw LeftToOwner{}; // the bound comes from the table
            m_tooDeep = treeTooDeep();
        }
        m_depthChecked = true;
    }
    if (!m_needsRepair && !m_tooDeep && !busyLeftOver()) {
        m_unrepaired = false; // repaired meanwhile by another handle
        return;
    }
    if (m_readOnly || !repair) {
        if (repairAside && !m_ownerAway) {
            bool done;
            if (m_shared && !writeLocked) {
                m_file.unlockRange(m_lockOffset, 1);
                done = repairAside(*this);
                m_file.lockRange(m_lockOffset, 1, false, true);
                followChanges(); // rebuilt and renamed into place: followed to the new file
            } else {
                done = repairAside(*this); // exclusive: nobody can repair it in place
            }
            if (done && !busyLeftOver())
                return;
        }
        m_unrepaired = true;
        return;
    }
    if (m_ownerAway)
        throw LeftToOwner{}; // the repair rebuilds from the table
    if (m_shared && !writeLocked) {
        // the repair needs the write lock; another handle may finish it meanwhile
        m_file.unlockRange(m_lockOffset, 1);
        m_file.lockRange(m_lockOffset, 1, true, true);
        if (followChanges() && m_tooDeep) // rebuilt meanwhile by another handle?
            m_tooDeep = treeTooDeep();
        struct Downgrade {
            IndexFile* f;
            ~Downgrade() { f->m_file.lockRange(f->m_lockOffset, 1, false, true); }
        } downgrade{this};
        if (m_needsRepair || m_tooDeep || busyLeftOver())
            callRepair();
        return;
    }
    if (!m_shared && !m_needsRepair) {
        // The mark is another handle's: its writer may be one of another table that uses this
        // file too, and is gone only once the file's lock can be had. A tree that is only deep
        // still serves: its rebuild waits for nobody.
        const bool busy = busyLeftOver();
        bool alone;
        if (busy) {
            alone = lockAlone();
        } else {
            const LockWaitScope noWait(LockWaitScope::NoWait);
            alone = lockAlone();
        }
        if (!alone) {
            if (!busy) {
                m_tooDeep = false; // a tree that is only deep still serves; the next handle rebuilds it
                return;
            }
            m_busyChecked = false; // looked at again on the next use
            throw Error(EG_LOCK, QStringLiteral("Index file is being changed by a writer of another table"), m_path);
        }
        struct Unlock {
            IndexFile* f;
            ~Unlock() { f->unlockAlone(); }
        } unlock{this};
        if (!busyLeftOver() && !m_tooDeep) {
            m_unrepaired = false; // its writer finished the change meanwhile
            return;
        }
        callRepair();
        return;
    }
    callRepair();
}

// An exclusive handle is alone with its table, not always with its index files: one kept in a
// sibling folder is also the index of every copy of the table's folder, whose shared writers
// hold the file's lock while they change it. The wait is the operation's, so that a writer that
// holds it for long (stopped in a debugger) gives the lock error as every other wait does.
bool IndexFile::lockAlone()
{
    if (m_aloneDepth > 0) {
        ++m_aloneDepth;
        return true;
    }
    struct flock fl = {};
    fl.l_type = m_file.writable() ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(m_lockOffset);
    fl.l_len = 1;
    if (waitForLock(m_file.fd(), fl) == ETIMEDOUT)
        return false;
    m_aloneDepth = 1; // held, or a file system without locks: no shared writer can use the file there
    return true;
}

void IndexFile::unlockAlone()
{
    if (m_aloneDepth > 0 && --m_aloneDepth == 0)
        m_file.unlockRange(m_lockOffset, 1);
}

void IndexFile::lockForRebuild()
{
    if (m_rebuildDepth > 0) {
        ++m_rebuildDepth;
        return;
    }
    if (m_readOnly)
        throw Error(EG_READONLY, QStringLiteral("Index file is read-only"), m_path);
    if (m_shared)
        lockForChange();
    else if (!lockAlone())
        throwLockWaitExpired(m_path);
    m_rebuildDepth = 1;
    try {
        // what is replaced is the file in place, also where it was replaced without a word
        // (by another engine): the handle follows to it, with its lock
        if (fileReplacedOnDisk())
            adoptRebuilt();
    } catch (...) {
        releaseRebuildLock();
        throw;
    }
}

void IndexFile::releaseRebuildLock() noexcept
{
    if (m_rebuildDepth == 0 || --m_rebuildDepth > 0)
        return;
    if (m_shared)
        releaseChangeLock();
    else
        unlockAlone();
}

void IndexFile::keepSpares(std::size_t n)
{
    const Page* model = m_lru.lruNext != &m_lru ? m_lru.lruNext : nullptr;
    while (m_spare.size() < n) {
        auto p = std::make_unique<Page>();
        if (model) {
            p->keys.reserve(model->keys.capacity());
            p->recnos.reserve(model->recnos.capacity());
            p->childs.reserve(model->childs.capacity());
        }
        m_spare.push_back(p.release());
    }
}

void IndexFile::announceTag(Tag& t)
{
    if (m_ownerAway) {
        if (std::find(m_redefined.begin(), m_redefined.end(), &t) == m_redefined.end())
            m_redefined.push_back(&t);
    } else if (tagDefined) {
        tagDefined(t);
    }
}

void IndexFile::defineWaitingTags()
{
    std::vector<Tag*> waiting;
    waiting.swap(m_redefined);
    for (Tag* w : waiting)
        for (auto& t : m_tags)
            if (t.get() == w && tagDefined)
                tagDefined(*t);
}

void IndexFile::adoptRebuilt()
{
    if (m_keeping)
        m_keptLost = true; // the bytes kept are another file's
    dropCache();
    reopen();
    m_allocEnd = 0;
    m_busyMine = false;
    m_needsRepair = false;
    m_ownFailed = false;
    m_unrepaired = false;
    m_tooDeep = false;
    m_changed = false;
    reload();
    m_counter = readCounter();
    ++m_version;
}

void IndexFile::writePage(Page* p)
{
    markBusy();
    if (m_allocRecDirty)
        allocRecordBeforeWrite();
    if (m_windowLen && p->offset + static_cast<std::uint64_t>(m_pageSize) > m_windowOff && p->offset < m_windowOff + m_windowLen)
        m_windowLen = 0;
    const std::size_t before = p->bytes(); // encoding may keep a copy of the page
    requireInFile(p->offset, static_cast<std::size_t>(m_pageSize), "index page");
    m_keptPages = true; // a write refused may have put a part of the page in the file
    const bool mapped = m_hdrMap && writeMapped(*p);
    p->lastWrite = m_writeSeq;
    ++m_pagesWritten;
    if (mapped) {
        // encoded aside and copied in one go: the page is never half old, half new for long
        std::fill(m_raw.begin(), m_raw.end(), 0);
        encode(*p, m_raw.data());
        beforeWrite(m_path);
        std::memcpy(m_hdrMap + p->offset, m_raw.data(), static_cast<std::size_t>(m_pageSize));
        mappedWriteDone(m_hdrMap + p->offset, static_cast<std::size_t>(m_pageSize), "index page");
    } else {
        std::fill(m_raw.begin(), m_raw.end(), 0);
        encode(*p, m_raw.data());
        m_file.writeAt(p->offset, m_raw.data(), static_cast<std::size_t>(m_pageSize));
    }
    m_cacheBytes += p->bytes() - std::min(before, p->bytes());
    p->dirty = false;
    m_changed = true;
}

void IndexFile::beginRead(bool optimistic)
{
    // a change's lock is a write lock: the file is read under it as it stands
    if (m_readDepth > 0 || m_writeDepth > 0 || m_changeLocked) {
        ++m_readDepth;
        return;
    }
    // The counter is read through the mapping, which throws for a file cut under us: the section
    // counts as open only once it is, so that a failed start leaves the handle as it was (a
    // count left behind would make every later write end by taking the read lock again, and
    // keep it while the handle is idle).
    if (optimistic && m_shared && m_hdrMap && !m_needsRepair && !m_removed && readCounter() == m_counter) {
        ++m_readDepth;
        m_unlockedRead = true; // no system call: the cache is as current as the file
        return;
    }
    ++m_readDepth;
    if (!m_shared) {
        if (!m_busyChecked || m_needsRepair || !m_depthChecked) {
            m_busyChecked = true;
            try {
                repairIfInterrupted(true);
            } catch (...) {
                --m_readDepth;
                throw;
            }
        }
        return;
    }
    try {
        m_file.lockRange(m_lockOffset, 1, false, true);
        followChanges();
        repairIfInterrupted(false);
    } catch (...) {
        --m_readDepth;
        m_file.unlockRange(m_lockOffset, 1);
        throw;
    }
}

void IndexFile::endRead()
{
    if (--m_readDepth > 0 || m_writeDepth > 0 || m_changeLocked || !m_shared)
        return;
    if (m_unlockedRead) {
        m_unlockedRead = false;
        return;
    }
    m_file.unlockRange(m_lockOffset, 1);
}

void IndexFile::lockUnlockedRead()
{
    m_file.lockRange(m_lockOffset, 1, false, true);
    m_unlockedRead = false;
    // A writer that stopped in the middle of a change never raised the counter, but the pages it
    // wrote before it stopped are in the file and need not fit the ones cached here (a leaf split
    // whose parent was not written hides the keys moved out of it). The step is done again under
    // a read section that repairs the file first.
    if (readCounter() != m_counter || busyLeftOver())
        throw Stale{}; // the pages used so far may be older than the one wanted now
}

void IndexFile::beginWrite()
{
    if (m_readOnly)
        throw Error(EG_READONLY, QStringLiteral("Index file is read-only"), m_path);
    if (m_writeDepth++ > 0)
        return;
    // A change inside a read section that runs without the lock: the write lock is taken now,
    // and the section holds the read lock after the change, as one that began with it does.
    m_unlockedRead = false;
    if (!m_shared) {
        if ((!m_busyChecked || m_needsRepair || !m_depthChecked) && !m_ownFailed) {
            m_busyChecked = true;
            try {
                repairIfInterrupted(true);
            } catch (...) {
                --m_writeDepth;
                throw;
            }
        }
        return;
    }
    try {
        // upgrading a held read lock is fine: OFD locks convert in place
        if (!m_changeLocked)
            m_file.lockRange(m_lockOffset, 1, true, true);
        if (m_ownFailed) [[unlikely]]
            return; // the mend of this handle's own change, on its tree as the cache holds it (see keepBefore)
        followChanges();
        repairIfInterrupted(true);
        m_allocEnd = 0;
        m_changed = false;
    } catch (...) {
        --m_writeDepth;
        leaveWriteLock();
        throw;
    }
}

void IndexFile::leaveWriteLock() noexcept
{
    if (!m_shared || m_changeLocked)
        return;
    try {
        if (m_readDepth > 0)
            m_file.lockRange(m_lockOffset, 1, false, true); // our own lock turned back: never waits
        else
            m_file.unlockRange(m_lockOffset, 1);
    } catch (...) {
    }
}

void IndexFile::lockForChange()
{
    if (!m_shared || m_readOnly || m_changeLocked)
        return;
    m_file.lockRange(m_lockOffset, 1, true, true);
    m_changeLocked = true;
    // a read section that ran without the lock holds the read lock after the change, as one that
    // began with it does
    m_unlockedRead = false;
    try {
        // Rebuilt and renamed into place by another handle since this one last looked: the file
        // in place is followed now, with its lock, so that the change itself waits for nothing.
        followChanges();
    } catch (...) {
        releaseChangeLock();
        throw;
    }
}

bool IndexFile::followChanges()
{
    if (m_removed) [[unlikely]] {
        // nobody writes the removed file again: only a new file under its name is news
        if (placeOnDisk() != OnDisk::Replaced)
            return false;
    } else if (readCounter() == m_counter) {
        return false;
    }
    dropCache();
    try {
        reload();
    } catch (...) {
        // Not followed (the file in place could not be locked or read): the handle keeps the
        // counter it had and tries again at its next look. Taking the file it has for current
        // would write its next change into one that is no longer in place.
        ++m_version;
        throw;
    }
    m_counter = readCounter();
    ++m_version;
    return true;
}

void IndexFile::releaseChangeLock() noexcept
{
    if (!m_changeLocked)
        return;
    m_changeLocked = false;
    if (m_writeDepth == 0)
        leaveWriteLock();
}

std::pair<std::uint64_t, std::uint64_t> IndexFile::identity()
{
    if (m_identityOf != m_generation) {
        struct stat st;
        if (::fstat(m_file.fd(), &st) == 0)
            m_identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        m_identityOf = m_generation;
    }
    return m_identity;
}

void IndexFile::endWrite()
{
    if (--m_writeDepth > 0)
        return;
    bool ok = false;
    try {
        writeDirty();
        faultPoint("index:pages");
        if (m_shared && m_changed) {
            std::uint64_t a = m_allocEnd, t = m_growEnd;
            const bool had = a != 0 || readAllocRecord(a, t);
            ++m_counter;
            writeCounter(m_counter);
            allocRecordAfterCounter(had, a, t);
            m_changed = false;
        }
        if (m_shared)
            clearBusy();
        m_file.flush();
        m_ownFailed = false; // the file holds the tree the cache holds
        trimCache(); // writers touch pages without any walk that would trim the cache
        ok = true;
    } catch (...) {
        if (m_keeping && m_keptPages && !m_keptLost && (!m_shared || m_changeLocked)) {
            // A kept change: its tree stays here, whole, for the mend of its entries (see
            // keepBefore); the pages the file did not take are still dirty.
            m_ownFailed = true;
            throw;
        }
        // as in abortWrite: pages of the change may be in the file, others not, and what the
        // change made goes from the cache (an exclusive handle's as well: a byte for byte take back
        // leaves the file as it was, not the pages cached)
        m_ownFailed = false;
        if (m_busyMine)
            m_needsRepair = true;
        dropCache();
        ++m_version;
        if (m_shared)
            leaveWriteLock();
        throw;
    }
    (void)ok;
    leaveWriteLock();
}

void IndexFile::abortWrite() noexcept
{
    if (--m_writeDepth > 0)
        return;
    m_ownFailed = false;
    if (m_busyMine)
        m_needsRepair = true; // pages of the change are in the file, others are not
    dropCache();
    m_allocRecDirty = false;
    ++m_version;
    try {
        reload();
    } catch (...) {
    }
    leaveWriteLock();
}

// The file's end for the pages of a change (see requireInFile), asked only where it is not known:
// a page that lies before the page of the file the end was last seen in is in the file as long as
// that page is (a cut before it takes it away, and a look at it through the mapping faults; a cut
// inside it leaves the pages before whole). The header's page is one of them unless the file ends
// in it.
void IndexFile::learnEndFor(const std::vector<Page*>& pages)
{
    static const std::uint64_t osPage = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    if (m_hdrMap && m_knownSize > osPage) {
        const std::uint64_t last = (m_knownSize - 1) / osPage * osPage;
        std::uint64_t end = 0;
        for (const Page* p : pages)
            end = std::max<std::uint64_t>(end, p->offset);
        if (end + static_cast<std::uint64_t>(m_pageSize) <= last) {
            std::uint8_t b = m_hdrMap[last];
            try {
                mappedReadDone(m_hdrMap + last, 1, &b, "index page");
                return;
            } catch (const Error&) {
                // shorter than it was seen: asked
            }
        }
    }
    m_knownSize = m_file.size();
}

void IndexFile::requireInFileNow(std::uint64_t off, std::size_t n, const char* what)
{
    if (!inFile(off, n))
        throwCorrupt(m_path, QStringLiteral("%1 at offset 0x%2 lies past the end of the file (it was cut while it was open)")
                                 .arg(QLatin1String(what))
                                 .arg(off, 0, 16));
}

void IndexFile::giveUpOwnFailed() noexcept
{
    m_ownFailed = false;
    if (m_busyMine)
        m_needsRepair = true; // pages of the change are in the file, others are not
    dropCache();
    m_allocEnd = 0;
    m_allocRecDirty = false;
    ++m_version;
    try {
        reload();
    } catch (...) {
    }
}

void IndexFile::forgetKept() noexcept
{
    m_keptEnd = kEndUnknown;
    m_keptCount = 0;
    m_keptUsed = 0;
}

void IndexFile::saveRange(std::uint64_t off, std::size_t n)
{
    for (int i = 0; i < m_keptCount; ++i)
        if (m_keptRanges[i].off == off && m_keptRanges[i].len >= n)
            return; // kept as it stood before the change's first write there
    if (m_keptCount == kKeptRanges || m_keptUsed + n > kKeptBytes) {
        m_keptLost = true; // more than a change writes: its entries are mended instead
        return;
    }
    std::uint8_t* at = m_keptBytes + m_keptUsed;
    std::size_t got = n;
    if (m_hdrMap && inFile(off, n)) {
        std::memcpy(at, m_hdrMap + off, n);
        mappedReadDone(m_hdrMap + off, n, at, "index header");
    } else {
        got = m_file.readAt(off, at, n);
    }
    m_keptRanges[m_keptCount++] = {off, static_cast<std::uint32_t>(got), m_keptUsed};
    m_keptUsed += static_cast<std::uint32_t>(got);
}

bool IndexFile::takeBack()
{
    if (!m_keeping)
        return true;
    m_keeping = false;
    struct Forget {
        IndexFile* f;
        ~Forget() { f->dropKept(); } // a tree left by a refused write stays for the mend
    } forget{this};
    if (m_keptLost || m_keptPages)
        return false;
    const bool headerWritten = m_keptCount != 0 || m_keptAllocSaved || m_keptCounterWritten || m_busyMine != m_keptBusyMine;
    if (!headerWritten && m_keptEnd == kEndUnknown)
        return true; // the change wrote nothing here (what it did in the cache went with abortWrite)
    try {
        // last first: a range written twice gets what it held before the first write
        for (int i = m_keptCount - 1; i >= 0; --i)
            if (inFile(m_keptRanges[i].off, m_keptRanges[i].len)) // else cut away by another process since
                m_file.writeAt(m_keptRanges[i].off, m_keptBytes + m_keptRanges[i].at, m_keptRanges[i].len);
        if (m_keptAllocSaved && inFile(m_allocRecOffset, sizeof m_keptAlloc)) {
            beforeWrite(m_path);
            std::memcpy(m_hdrMap + m_allocRecOffset, m_keptAlloc, sizeof m_keptAlloc);
            mappedWriteDone(m_hdrMap + m_allocRecOffset, sizeof m_keptAlloc, "index header");
        }
        if (m_keptCounterWritten)
            writeCounter(m_keptCounter);
        if (m_busyMine && !m_keptBusyMine)
            clearBusy();
        else if (!m_busyMine && m_keptBusyMine)
            markBusy();
        if (m_keptEnd != kEndUnknown && m_file.size() > m_keptEnd)
            m_file.truncate(m_keptEnd);
    } catch (...) {
        if (m_busyMine)
            m_needsRepair = true; // the header is neither old nor new
        dropCache();
        m_allocEnd = 0;
        m_allocRecDirty = false;
        ++m_version;
        try {
            reload();
        } catch (...) {
        }
        throw;
    }
    // the file as it was before the change: what this handle learned of it since goes
    m_changed = m_keptChanged;
    m_needsRepair = false;
    m_allocEnd = 0;
    m_allocRecDirty = false;
    m_knownSize = m_file.size();
    m_counter = m_keptCounter;
    if (m_keptCount != 0) {
        dropCache(); // a root went back
        reload();
    }
    ++m_version;
    return true;
}

void IndexFile::flush()
{
    if (m_readOnly)
        return;
    writeDirty();
    if (m_changed && !m_shared) {
        std::uint64_t a = m_allocEnd, t = m_growEnd;
        const bool had = a != 0 || readAllocRecord(a, t);
        ++m_counter;
        writeCounter(m_counter);
        allocRecordAfterCounter(had, a, t);
        m_changed = false;
    }
    if (!m_shared && m_writeDepth == 0 && !m_needsRepair)
        clearBusy();
    m_file.flush();
}

namespace {
constexpr std::uint8_t kReplacedMark = 0xA5;
}

bool IndexFile::replacedMarkSet()
{
    // A damaged file too short to hold the mark is never read past its end (that would be a
    // bus error, not an error message).
    if (m_hdrMap && inFile(m_markOffset, 1)) {
        std::uint8_t mark = m_hdrMap[m_markOffset];
        mappedReadDone(m_hdrMap + m_markOffset, 1, &mark, "index header");
        return mark == kReplacedMark;
    }
    return fileReplacedOnDisk();
}

void IndexFile::setReplacedMark(File& f, std::uint64_t markOffset)
{
    const std::uint8_t b = kReplacedMark;
    f.writeAt(markOffset, &b, 1);
    f.flush();
}

IndexFile::OnDisk IndexFile::placeOnDisk()
{
    struct stat a, b;
    if (::fstat(m_file.fd(), &a) != 0)
        return OnDisk::InPlace;
    if (::stat(QFile::encodeName(m_path).constData(), &b) != 0)
        return errno == ENOENT || errno == ENOTDIR ? OnDisk::Removed : OnDisk::InPlace;
    return a.st_ino != b.st_ino || a.st_dev != b.st_dev ? OnDisk::Replaced : OnDisk::InPlace;
}

bool IndexFile::followMarked()
{
    if (!m_removed && !replacedMarkSet())
        return true;
    // A file gone without the mark is not taken for removed: the folder may have been renamed
    // under the handle, whose file then still serves.
    switch (placeOnDisk()) {
    case OnDisk::Replaced:
        try {
            reopen();
        } catch (const Error&) {
            // removed again while it was being opened
            if (placeOnDisk() != OnDisk::Removed)
                throw;
            break;
        }
        return true;
    case OnDisk::Removed:
        break;
    case OnDisk::InPlace:
        m_removed = false; // the replacement did not come about
        return true;
    }
    m_removed = true;
    dropCache();
    forgetTags();
    return false;
}

void IndexFile::markReplacement()
{
    std::vector<std::uint8_t> head(static_cast<std::size_t>(m_markOffset) + 1);
    head.resize(m_file.readAt(0, head.data(), head.size()));
    m_headBeforeReplacement = std::move(head);
    announceReplacement();
    if (m_busyOffset != 0 && m_headBeforeReplacement.size() >= m_busyOffset + 4) {
        std::uint8_t b[4];
        putLE32(b, kBusyMagic);
        m_file.writeAt(m_busyOffset, b, 4);
        m_file.flush();
    }
}

bool IndexFile::unmarkReplacement() noexcept
{
    std::vector<std::uint8_t> head;
    head.swap(m_headBeforeReplacement);
    if (head.empty())
        return true;
    try {
        // where every write of the marks was refused there is nothing to take back
        std::vector<std::uint8_t> now(head.size());
        if (m_file.readAt(0, now.data(), now.size()) == now.size() && now == head)
            return true;
        m_file.writeAt(0, head.data(), head.size());
        m_file.flush();
        return true;
    } catch (const Error& e) {
        m_needsRepair = true;
        logLine(QStringLiteral("%1: its replacement did not come about, and its marks could not be taken back (%2); it is rebuilt from the "
                               "table at its next use")
                    .arg(m_path, e.message()));
    } catch (...) {
        m_needsRepair = true;
    }
    return false;
}

void IndexFile::removeFromPlace()
{
    // the header as it was, for the word to be taken back (nobody else writes it under the lock)
    std::vector<std::uint8_t> head(static_cast<std::size_t>(m_markOffset) + 1);
    head.resize(m_file.readAt(0, head.data(), head.size()));
    announceReplacement();
    faultPoint("index:removing");
    if (::unlink(QFile::encodeName(m_path).constData()) != 0) {
        const int err = errno;
        try {
            m_file.writeAt(0, head.data(), head.size());
            m_file.flush();
        } catch (const Error& e) {
            logLine(QStringLiteral("%1: could not be removed, and the word of its removal could not be taken back: %2").arg(m_path, e.message()));
        }
        throw Error(EG_WRITE, QStringLiteral("Cannot remove the index file"), m_path, err);
    }
    if (hardCommit())
        fsyncDirectoryOf(m_path);
}

void IndexFile::reopen()
{
    // an exclusive handle's lock for a rebuild goes over to the new file as well
    const bool locked = (m_shared && (m_readDepth > 0 || m_writeDepth > 0 || m_changeLocked)) || m_aloneDepth > 0;
    openFileInPlace(locked, m_writeDepth > 0 || m_changeLocked || m_aloneDepth > 0);
}

// A file opened by name is only known to be the one in place once its lock is held: while this
// handle waited for the lock, another may have rebuilt it and renamed the new file over it. That
// handle marks the old file under its write lock before the rename, so a marked file that is no
// longer at the path is followed on to the file there. Adopting the marked one would make this
// handle take its counter as current and go on reading and writing a file nobody else sees (and
// find a left-over busy mark there and rebuild the index once more over everyone's changes).
void IndexFile::openFileInPlace(bool locked, bool exclusive)
{
    do {
        File f;
        f.open(m_path, m_readOnly ? File::Mode::ReadOnly : File::Mode::ReadWrite);
        f.setWriteBehind(false);
        faultPoint("index:open");
        if (locked) {
            f.lockRange(m_lockOffset, 1, exclusive, true);
            m_file.unlockRange(m_lockOffset, 1);
        }
        m_file = std::move(f);
        if (m_keeping)
            m_keptLost = true;
        mapFile();
        m_removed = false;
        m_generation = nextGeneration();
    } while (markedAway());
}

// A file found marked once its lock is held was removed meanwhile when nothing stands at its
// path: it is as gone as one that could not be opened, and is not taken for the one in place.
bool IndexFile::markedAway()
{
    if (!replacedMarkSet())
        return false;
    switch (placeOnDisk()) {
    case OnDisk::Replaced:
        return true;
    case OnDisk::Removed:
        throw Error(EG_OPEN, QStringLiteral("Open error: the index file was removed"), m_path, ENOENT);
    case OnDisk::InPlace:
        break;
    }
    return false;
}

void IndexFile::lockOpened()
{
    faultPoint("index:open");
    m_file.lockRange(m_lockOffset, 1, false, true);
    if (markedAway())
        openFileInPlace(true, false);
}

void IndexFile::replaceFile(File&& f)
{
    if (m_keeping)
        m_keptLost = true; // the bytes kept are another file's
    dropCache();
    m_file = std::move(f);
    m_file.setWriteBehind(false);
    mapFile();
    m_generation = nextGeneration();
    m_allocEnd = 0;
    reload();
    m_counter = readCounter();
    ++m_version;
}

void Tag::throwTooDeep() const
{
    throwCorrupt(bag->path(), QStringLiteral("index tree of %1 is too deep (page loop)").arg(name));
}

} // namespace orbi::xbase
