#pragma once
// Index files: the machinery CDX and NTX share (decoded page cache, cursors, shared-mode change
// detection through the header counter) and the order ("tag") interface the table works with.
//
// Entries are ordered by (key bytes, record number). Descending orders are stored ascending and
// walked backwards by the table. A cursor is a path of (page, slot) from the root; it never holds
// a page pointer across operations, so the cache may drop pages between calls.
#include "platform/xbase/expr.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/keysort.h"
#include "platform/xbase/mapped.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orbi::xbase {

constexpr int kMaxKeyLen = 256;
constexpr int kMaxDepth = 64;

// The most levels a tree of that many entries may have: about 1.5 log2 of them, more than the
// trees this engine grows reach (1.45 log2 of their leaves with interior pages of two entries,
// log2 with more) and than any balanced tree another engine writes. A deeper tree was grown
// lopsided (by an earlier build) and is rebuilt.
int depthLimit(std::uint64_t entries);

// A decoded index page.
struct Page {
    std::uint32_t offset = 0;
    bool leaf = true;
    std::uint16_t attr = 0; // CDX: 0 interior, 1 root, 2 leaf, 3 root leaf
    int count = 0;
    int keyLen = 0;
    std::uint8_t fill = ' '; // trailing fill byte of the owning tag's keys
    std::uint32_t left = 0xFFFFFFFFu; // CDX siblings
    std::uint32_t right = 0xFFFFFFFFu;
    std::vector<std::uint8_t> keys; // count * keyLen
    std::vector<std::uint32_t> recnos; // count
    std::vector<std::uint32_t> childs; // CDX interior: count; NTX: count + 1 (0 = none)
    bool dirty = false;
    bool used = false; // used since it last came to the cold end of the cache
    std::uint64_t lastUse = 0; // tick of the table's caches when it was last looked up
    std::uint32_t lastWrite = 0; // the file's write pass it was last written in (0: none)
    // CDX leaves: an upper bound of the encoded size (-1 unknown) and the bytes per entry, so that
    // most inserts know the page still fits without encoding it
    mutable int encSize = -1;
    mutable int bpe = 0;
    // CDX leaves: the page as last encoded and how many leading entries are unchanged since, so
    // that writing it again only encodes from the first changed entry on
    mutable std::vector<std::uint8_t> enc;
    mutable int encValid = 0;
    // LRU links
    Page* lruPrev = nullptr;
    Page* lruNext = nullptr;

    const std::uint8_t* key(int i) const { return keys.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(keyLen); }
    std::uint8_t* key(int i) { return keys.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(keyLen); }
    // The key bytes carry 8 bytes of slack at the end: decoding writes whole words.
    static constexpr std::size_t kSlack = 8;
    void resize(int n)
    {
        count = n;
        encValid = std::min(encValid, n);
        keys.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(keyLen) + kSlack);
        recnos.resize(static_cast<std::size_t>(n));
    }
    void insertEntry(int at, const std::uint8_t* k, std::uint32_t r);
    void eraseEntry(int at);
    std::size_t bytes() const
    {
        return keys.capacity() + recnos.capacity() * 4 + childs.capacity() * 4 + enc.capacity() + sizeof(Page);
    }
};

// What a seek looks for.
struct SeekTarget {
    enum Mode : std::uint8_t {
        GePrefix, // first entry whose key begins with, or sorts after, key[0..len)
        GtPrefix, // first entry whose key[0..len) sorts after key
        GeEntry, // first entry >= (key, recno) on the full key
    };
    const std::uint8_t* key = nullptr;
    int len = 0;
    std::uint32_t recno = 0;
    Mode mode = GePrefix;
};

inline bool atOrAfter(const std::uint8_t* k, std::uint32_t r, int keyLen, const SeekTarget& t)
{
    switch (t.mode) {
    case SeekTarget::GePrefix:
        return std::memcmp(k, t.key, static_cast<std::size_t>(t.len)) >= 0;
    case SeekTarget::GtPrefix:
        return std::memcmp(k, t.key, static_cast<std::size_t>(t.len)) > 0;
    default: {
        const int c = std::memcmp(k, t.key, static_cast<std::size_t>(keyLen));
        return c > 0 || (c == 0 && r >= t.recno);
    }
    }
}

// First slot of a page whose entry is at or after the target (count when none).
int lowerBound(const Page& p, const SeekTarget& t);

struct Cursor {
    struct Level {
        std::uint32_t page;
        int idx;
    };
    Level path[kMaxDepth];
    int depth = 0; // 0: not on an entry
    std::uint64_t version = 0; // bag version the path was taken at
    std::uint32_t recno = 0; // entry the cursor stands on
    std::uint8_t key[kMaxKeyLen];
    bool valid() const { return depth > 0; }
    void reset() { depth = 0; }
};

class IndexFile;

// One order.
class Tag {
public:
    virtual ~Tag() = default;

    IndexFile* bag = nullptr;
    QString name; // upper case
    QString keyText;
    QString forText;
    bool unique = false;
    bool descending = false;
    int keyLen = 0;
    char keyType = 'C'; // C N D L, from the compiled key expression
    std::uint8_t fill = ' '; // trailing fill byte of stored keys
    std::uint32_t headerOffset = 0;
    std::uint32_t root = 0;
    Expression key;
    Expression cond;

    // Walk in physical (ascending) order. Each returns false when there is no such entry (the
    // cursor is then reset).
    virtual bool first(Cursor& c) = 0;
    virtual bool last(Cursor& c) = 0;
    virtual bool next(Cursor& c) = 0;
    virtual bool prev(Cursor& c) = 0;
    virtual bool seek(Cursor& c, const SeekTarget& t) = 0;
    // Puts the cursor on the entry (key, recno). Equal keys need not stand in record order
    // (other engines keep them in the order they were added), so when the entry is not where
    // record order would put it, the whole run of equal keys is searched. False when absent.
    bool locate(Cursor& c, const std::uint8_t* key, std::uint32_t recno);
    // Tree changes; the bag must be open for writing (IndexFile::beginWrite).
    virtual void insert(const std::uint8_t* key, std::uint32_t recno) = 0;
    virtual bool remove(const std::uint8_t* key, std::uint32_t recno) = 0;
    // Every entry in order into a sorter (used by rewrites of a bag); throws on damage.
    void collect(KeySorter& out);
    // Structural check of the tree (order of entries, depth); returns the first fault or "".
    virtual QString verifyTree(std::uint64_t* entries) = 0;
    // Levels from the root down to the leaves (along the first child; 0: no tree).
    int levels();
    // Entries a new page of this order may come to hold (0: unknown); new pages get room for
    // them at once instead of growing entry by entry.
    virtual int pageCapacity(bool leaf) const
    {
        (void)leaf;
        return 0;
    }

protected:
    // Puts the cursor on entry idx of page p, the last page of its path.
    void setEntry(Cursor& c, const Page& p, int idx) const;
    // A walk deeper than any real tree can only come from pages that point back up.
    [[noreturn]] void throwTooDeep() const;
};

// Buffers of many megabytes (the keys of an index build) come straight from the system, asking
// for huge pages: filling them then costs a few hundred page faults instead of tens of thousands.
void* bigAlloc(std::size_t bytes);
void bigFree(void* p, std::size_t bytes);
constexpr std::size_t kBigAlloc = std::size_t{4} << 20;

// A vector allocator that leaves new elements uninitialised: key buffers of millions of
// entries are filled right after they grow.
template <typename T>
struct UninitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <typename U>
    UninitAllocator(const UninitAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n * sizeof(T) >= kBigAlloc)
            return static_cast<T*>(bigAlloc(n * sizeof(T)));
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, std::size_t n)
    {
        if (n * sizeof(T) >= kBigAlloc)
            bigFree(p, n * sizeof(T));
        else
            std::allocator<T>::deallocate(p, n);
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The definition of a tag for building a bag.
struct TagDef {
    QString name;
    QString keyText;
    QString forText;
    bool unique = false;
    bool descending = false;
    int keyLen = 0;
    char keyType = 'C';
    KeySorter entries; // sorted, read once by the builder
};

// A file of orders (a CDX bag of tags, or one NTX).
class IndexFile {
public:
    IndexFile(const QString& path, bool readOnly, bool shared, int pageSize, std::uint64_t lockOffset);
    virtual ~IndexFile();

    const QString& path() const { return m_path; }
    bool isCdx() const { return m_pageSize == 512; }
    std::vector<std::unique_ptr<Tag>>& tags() { return m_tags; }
    // Increases whenever the tree may have changed (our writes, another process's writes).
    std::uint64_t version() const { return m_version; }

    // Shared access discipline: every read runs between beginRead/endRead, every change between
    // beginWrite/endWrite. In shared mode these take the index lock at its classic offset and
    // reload the cache when the header counter shows a change by another process. Exclusive
    // handles skip the locks. Calls nest.
    // optimistic: when nothing changed in the file since this handle last held its lock (the
    // header counter says so), the section runs without the lock on the pages cached here; a page
    // that has to come from the file takes the lock then, and if the file changed meanwhile the
    // page access throws Stale: the caller does its step again (see Table::readOrder).
    void beginRead(bool optimistic = false);
    void endRead();
    struct Stale {};
    int readDepth() const { return m_readDepth; }
    void beginWrite();
    void endWrite();
    // A change of a record takes the locks of every file it writes before its first byte (see
    // Table::flushRecord): the write lock of this file, waited for within the operation's bound
    // (the lock error naming the file when it runs out), and kept until releaseChangeLock().
    // Write sections meanwhile take and let go of nothing, on whichever thread they run (the
    // lock belongs to the open file, which the handle's workers share). Followed to the file in
    // place when another handle rebuilt it meanwhile. Exclusive handles take no lock.
    void lockForChange();
    void releaseChangeLock() noexcept;
    bool changeLocked() const { return m_changeLocked; }
    // Which file this is (device, inode): the order in which a change takes the locks of several
    // index files, the same in every process, so that two writers never wait for each other.
    std::pair<std::uint64_t, std::uint64_t> identity();
    // Hands dirty pages and the counter to the operating system (exclusive mode commits).
    void flush();
    void sync() { flush(); m_file.sync(); }
    // Pages written to the file by this handle so far (a tree change costs a few per level at
    // most, whatever the order the keys arrive in).
    std::uint64_t pagesWritten() const { return m_pagesWritten; }
    // Memory pages of the file brought into this handle's mapping by a write (each a fault).
    std::uint64_t pagesMappedIn() const { return m_pagesMappedIn; }

    // Page access for the tag implementations.
    Page* page(std::uint32_t offset, Tag& tag);
    // A read that lands on a page it need not keep (a seek's leaf): the raw bytes of a page that
    // is not cached, read without decoding it into the cache, once the cache is full (null when
    // it is cached, the cache has room, or in a write section: use page()). Valid until the next
    // page is read.
    const std::uint8_t* peekUncached(std::uint32_t offset);
    Page* newPage(Tag& tag, bool leaf);
    void markDirty(Page* p);
    void trimCache();
    // Decoded pages kept (bytes). The index files of a table share one budget: the coldest page
    // of them all goes first, so the order in use may take most of it.
    static constexpr std::size_t kCacheBudget = 4u << 20;
    static constexpr std::size_t kSharedCacheBudget = 3u << 20;
    // The budget of the tables opened from now on (0: the above); tests make it small, so that
    // a table of a few thousand records runs with a full cache.
    static inline std::atomic<std::size_t> s_budgetOverride{0};
    static std::size_t budgetFor(bool shared)
    {
        const std::size_t o = s_budgetOverride.load(std::memory_order_relaxed);
        return o ? o : shared ? kSharedCacheBudget : kCacheBudget;
    }
    struct CacheShare {
        std::size_t budget = kCacheBudget;
        // relaxed loads and stores: files changed side by side may lose a tick, which only
        // makes the coldest page a little less exact
        std::atomic<std::uint64_t> tick{0};
        std::uint64_t nextTick()
        {
            const std::uint64_t t = tick.load(std::memory_order_relaxed) + 1;
            tick.store(t, std::memory_order_relaxed);
            return t;
        }
        std::vector<IndexFile*> files;
    };
    void joinCache(const std::shared_ptr<CacheShare>& share);
    void dropCache();
    File& file() { return m_file; }
    bool shared() const { return m_shared; }
    bool readOnly() const { return m_readOnly; }
    void bumpVersion() { ++m_version; }
    // Takes over a new file that was built beside and renamed into place.
    void replaceFile(File&& f);
    // Called when a reload finds a tag that another handle added or redefined; the owner
    // compiles its expressions before the tag is used.
    std::function<void(Tag&)> tagDefined;

    // While a thread other than the owner's changes this file (the index files of a shared
    // table are updated side by side), nothing calls back into the table: a tag found redefined
    // on reload waits for the owner's defineWaitingTags(), a repair the file needs throws
    // LeftToOwner before it starts, and the shared cache is trimmed by the owner afterwards.
    struct LeftToOwner {};
    void setOwnerAway(bool away) { m_ownerAway = away; }
    // Spare pages sized like the file's own, allocated by the owner before it goes away: the
    // pages a worker reads or splits off then come from the owner's heap instead of growing
    // the worker's own (a thread's heap keeps what it once held).
    void keepSpares(std::size_t n);
    bool redefinedWaiting() const { return !m_redefined.empty(); }
    // Hands the waiting tags to tagDefined (those still in the file).
    void defineWaitingTags();
    // A read or write section is open: the file is in use by a walk of the owner.
    bool inSection() const { return m_readDepth > 0 || m_writeDepth > 0; }

    // A writer that stops (a killed process, a failed write whose change could not be taken
    // back) between the first and the last page of a change leaves a tree that is neither old
    // nor new. Every change marks the file before its first page and clears the mark after its
    // last; the next handle that gets the file's lock and finds the mark set by nobody it knows
    // calls repair, which rebuilds the file from the table and puts it in place (adoptRebuilt).
    // A handle whose own write failed mends its change instead (see keepBefore).
    std::function<void(IndexFile&)> repair;
    // A read-only handle has the repair done by a writable handle of its own (false: the files
    // cannot be written here). This handle's lock on the file is let go meanwhile.
    std::function<bool(IndexFile&)> repairAside;
    // The mark of a change that nobody here is making (a writer's in progress, or one left).
    bool busyMarkSet() { return busyLeftOver(); }
    // The header's change counter as the file holds it now.
    std::uint32_t headerCounter() { return readCounter(); }
    // The most entries an order of this file can hold (the table's record count). With it, a
    // writable handle looks at the depth of the trees before it first uses them: one far deeper
    // than its entries need (grown by an earlier build) is repaired, i.e. rebuilt.
    std::function<std::uint64_t()> entryBound;
    // What the repair being called for mends (for the log).
    const char* repairReason() const { return m_repairReason; }
    // A private copy (an unlinked file, see Table::buildPrivateView) is known by the path of the
    // file it stands for.
    void standFor(const QString& path) { m_path = path; }
    void adoptRebuilt();
    // A mark that could not be repaired here (a read-only handle): for check to report.
    bool interrupted();
    // Changes whenever the file is replaced by a rebuilt one (by any process, noticed here).
    std::uint64_t generation() const { return m_generation; }
    // Exclusive handles, which otherwise take no lock on their index files: the file's lock for
    // a rebuild, waited for within the operation's bound (false: a writer of another table still
    // holds it). Calls nest.
    bool lockAlone();
    void unlockAlone();
    // Replacing the file with one built beside it (or changing its orders) is a change as any
    // other: it holds the file's write lock from before it reads what it builds from until the
    // new file is in place, waited for within the operation's bound (the lock error naming the
    // file) and followed to the file in place; exclusive handles take it too (lockAlone). Calls
    // nest.
    void lockForRebuild();
    void releaseRebuildLock() noexcept;
    // Under that lock, before the new file is renamed over this one: marks this file replaced
    // and raises its counter, so that every handle that has it open follows to the new file at
    // its next use.
    virtual void announceReplacement() = 0;
    // A replacement of the file together with others (a reindex, a pack, a zap: see Replacement),
    // under the same lock: before the first new file is put in place, the replacement is
    // announced as above and the file marked as one a writer is changing, so that where the
    // process stops before the new file is in place, the next user rebuilds this one from the
    // table then in place (the new one, maybe). The header as it was is kept for
    // unmarkReplacement().
    void markReplacement();
    // The new file did not come about: the header as it was, byte for byte, and every handle's
    // cache holds again. Where the system refuses that, the marks stay: the next use of the file
    // rebuilds it, this handle's as well, and the log says so (false).
    bool unmarkReplacement() noexcept;
    // Removing the file is replacing it by none: under the same lock, told the same way before it
    // goes, so that a handle that has it open finds it marked and gone from its place at its next
    // use, instead of writing on into a file nobody else sees. Where it cannot be removed, the
    // word is taken back (the header as it was) and the error thrown: nothing changed.
    void removeFromPlace();
    // The file this handle has was removed from its place (another handle said so) and no file
    // stands under its name: its orders are gone, none is written, and every use looks whether a
    // file was made under the name since, which is then followed to as a new file.
    bool removed() const { return m_removed; }

    // Leaves a write section after a failure: unwritten changes are dropped, the lock released.
    void abortWrite() noexcept;

    // The writes of one change of a record, for a later write of the change that fails (another
    // file refuses its part): from keepBefore() until forgetBefore() what the change's writes of
    // the header (the mark of a change in progress, the counter, a root, the record of allocated
    // pages) and the file's growth did can be undone: takeBack() writes the header back as it was
    // and cuts away what the change grew, so that the file holds byte for byte what it held. A
    // change that wrote pages of the tree already is not taken back so (their old bytes are not
    // kept: that would cost every change a copy of each page it writes): takeBack() says false,
    // and the caller mends the record's entries instead. So does a file replaced meanwhile (a
    // repair rebuilt it). A write back the system refuses is thrown; the file is then marked as a
    // change of this handle left half made. Exclusive handles, and shared ones under the change's
    // lock, which keeps every other handle from the file meanwhile.
    // Where the writing of such a change's pages is refused, its tree stays in this handle's cache
    // as the change made it (whole; the pages the file did not take still to be written), and the
    // next write section, the mend's, works on it: it costs what the change cost, whatever the
    // size of the file, and needs no rebuild, as its own mark is no stopped writer's. A mend that
    // is refused as well, or none before forgetBefore(), leaves the file to be rebuilt.
    void keepBefore()
    {
        m_keeping = true;
        m_keptLost = false;
        m_keptPages = false;
        m_keptCounterWritten = false;
        m_keptAllocSaved = false;
        m_keptBusyMine = m_busyMine;
        m_keptChanged = m_changed;
        m_keptCounter = m_counter;
    }
    bool takeBack();
    void forgetBefore() noexcept
    {
        dropKept();
        if (m_ownFailed) [[unlikely]]
            giveUpOwnFailed();
    }

    // Scoped read or write section. When the scope is left by an exception, a write section is
    // aborted instead of being written.
    class Guard {
    public:
        Guard(IndexFile* file, bool write, bool optimistic = false);
        ~Guard() noexcept(false);
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        IndexFile* m_f;
        bool m_write;
        int m_exceptions;
    };

protected:
    virtual void decode(const std::uint8_t* raw, Page& p, Tag& tag) = 0;
    virtual void encode(const Page& p, std::uint8_t* raw) = 0;
    virtual std::uint32_t readCounter() = 0;
    virtual void writeCounter(std::uint32_t value) = 0;
    // After another process changed the file: re-read roots (and, for a replaced file, reopen).
    virtual void reload() = 0;
    void writePage(Page* p);
    void writeDirty();
    // Before a write of n bytes of the header at off (a root, the record of allocated pages):
    // kept for takeBack() while a change is kept.
    void keepRange(std::uint64_t off, std::size_t n)
    {
        if (m_keeping)
            saveRange(off, n);
    }
    // The file ends before a write of n bytes at off that the file held (a page or the header):
    // another process cut it. A write there would fill the cut part with zeros and make the file
    // long again, so it is refused with the corruption error.
    void requireInFile(std::uint64_t off, std::size_t n, const char* what)
    {
        if (off + n > m_knownSize) [[unlikely]]
            requireInFileNow(off, n, what);
    }
    void requireInFileNow(std::uint64_t off, std::size_t n, const char* what);
    void learnEndFor(const std::vector<Page*>& pages);

    // Index files are mapped (shared): pages and the header counter are read and written in the
    // page cache other processes use, without a system call. Pages are only touched inside the
    // file's current size; a new page extends the file first.
    void mapFile();
    void unmapFile();
    bool inFile(std::uint64_t off, std::uint64_t len);
    std::uint8_t* m_hdrMap = nullptr; // the mapping (starts with the header)
    Mapping m_mapping;
    std::uint64_t m_knownSize = 0;
    // Pages touched through the mapping count towards the process's resident memory; after
    // every so many they are handed back (their contents stay in the page cache).
    bool writeMapped(const Page& p);
    std::uint32_t m_writeSeq = 1; // write passes (writeDirty) so far
    std::uint64_t m_pagesWritten = 0;
    std::uint64_t m_pagesMappedIn = 0;
    // what keepBefore() keeps: the header ranges written (their old bytes in one buffer, where
    // each range's lie in it), the counter, the mark, and the file's end before it grew
    struct KeptRange {
        std::uint64_t off;
        std::uint32_t len;
        std::uint32_t at;
    };
    static constexpr int kKeptRanges = 8; // a change writes few header ranges
    static constexpr std::size_t kKeptBytes = 128;
    static constexpr std::uint64_t kEndUnknown = ~std::uint64_t{0};
    bool m_keeping = false;
    bool m_keptLost = false; // the file was replaced while kept
    bool m_keptPages = false; // a page of the tree was written
    bool m_keptCounterWritten = false;
    bool m_keptBusyMine = false;
    bool m_keptChanged = false;
    std::uint32_t m_keptCounter = 0;
    bool m_keptAllocSaved = false; // m_keptAlloc holds the record of allocated pages as it was
    std::uint8_t m_keptAlloc[12] = {};
    std::uint64_t m_keptEnd = kEndUnknown; // before the change grew the file
    KeptRange m_keptRanges[kKeptRanges];
    int m_keptCount = 0;
    std::uint32_t m_keptUsed = 0; // of m_keptBytes
    std::uint8_t m_keptBytes[kKeptBytes];
    void saveRange(std::uint64_t off, std::size_t n);
    void forgetKept() noexcept;
    void dropKept() noexcept
    {
        m_keeping = false;
        if (m_keptCount != 0 || m_keptEnd != kEndUnknown)
            forgetKept();
    }
    // The pages of a kept change whose writing was refused are in the cache, the tree whole as the
    // change made it, for the mend (see keepBefore); the change's lock keeps the file as it is.
    bool m_ownFailed = false;
    // No mend came: what the cache holds goes, and the file is rebuilt at its next use.
    void giveUpOwnFailed() noexcept;
    std::vector<std::uint64_t> m_touchedBits; // 4 KB pages written since the last release, one bit each
    std::size_t m_touchedCount = 0;
    std::size_t m_touchedMisses = 0; // writes turned away by the full set since it was last handed back
    // Where the file this handle has stands: still at its path, replaced by another file there, or
    // gone from it (none there).
    enum class OnDisk { InPlace, Replaced, Removed };
    OnDisk placeOnDisk();
    bool fileReplacedOnDisk() { return placeOnDisk() == OnDisk::Replaced; }
    // In reload(), under the file's lock: a file marked replaced is left for the one in place; one
    // marked and gone from its place leaves the handle without the file (false: the caller reads
    // nothing of it, and its orders are forgotten).
    bool followMarked();
    // The file just opened and locked is marked and another stands at its path: true (it is left
    // for that one). Marked and none there: the open error.
    bool markedAway();
    bool m_removed = false;
    // A removed file's orders: none of their pages is read or written again.
    virtual void forgetTags() = 0;
    // A file that was replaced by a rebuilt one, or removed, carries a mark in its header (written
    // under the write lock before the rename or the removal), so readers notice it without a
    // system call.
    bool replacedMarkSet();
    // The mark, written into a file opened by name as well (one that cannot be read as an index).
    static void setReplacedMark(File& f, std::uint64_t markOffset);
    std::uint64_t m_markOffset = 0;
    std::vector<std::uint8_t> m_headBeforeReplacement; // see markReplacement()
    void reopen();
    void openFileInPlace(bool locked, bool exclusive);
    // Shared handles, when the file is opened: takes its read lock, on the file in place.
    void lockOpened();
    // the mark of a change in progress (4 header bytes the classic drivers leave zero)
    std::uint64_t m_busyOffset = 0;
    bool m_busyMine = false; // set by this handle and not cleared yet
    bool m_busyChecked = false; // exclusive handles look for a left-over mark once
    bool m_needsRepair = false; // a change of this handle stopped half written (and was not taken back)
    bool m_unrepaired = false;
    bool m_depthChecked = false; // the trees' depth was looked at (once a handle)
    bool m_tooDeep = false; // a tree is far deeper than its entries need: a repair is due
    static constexpr const char* kStoppedWriter = "a writer stopped in the middle of changing this index";
    const char* m_repairReason = kStoppedWriter;
    bool treeTooDeep();
    void callRepair();
    void markBusy();
    void clearBusy();
    bool busyLeftOver();
    void repairIfInterrupted(bool writeLocked);
    // the tag definition callback, or its deferral while the owner is away
    void announceTag(Tag& t);
    bool m_ownerAway = false;
    std::vector<Tag*> m_redefined;
    std::uint64_t m_generation = 0;
    static std::uint64_t nextGeneration();

    File m_file;
    QString m_path;
    bool m_readOnly;
    bool m_shared;
    int m_pageSize;
    std::uint64_t m_lockOffset;
    std::vector<std::unique_ptr<Tag>> m_tags;
    std::uint64_t m_version = 1;
    std::uint32_t m_counter = 0;
    // Page allocation. Index files grow in steps of kGrowStep: pages between the allocation end
    // and the grown end are zero and belong to nobody. Every handle of this engine learns both
    // ends from a small record in unused header bytes (m_allocRecOffset), signed with the header
    // counter: a writer that does not know the record bumps the counter and so invalidates it,
    // and the ends are then taken from the file size again. Beyond the grown end nothing is
    // allocated without looking at the file size first, so pages another program appended are
    // never reused.
    std::uint64_t m_allocEnd = 0; // 0: not known in this write section
    std::uint64_t m_growEnd = 0;
    std::uint64_t m_allocRecOffset = 0; // 0: no record
    bool m_allocRecDirty = false;
    void learnAllocEnd();
    bool readAllocRecord(std::uint64_t& allocEnd, std::uint64_t& growEnd);
    void writeAllocRecord(std::uint64_t allocEnd, std::uint64_t growEnd);
    // Before the counter changes: the record of the pages allocated so far (signed with the
    // current counter). After it changed: the same record signed with the new one.
    void allocRecordBeforeWrite();
    void allocRecordAfterCounter(bool hadRecord, std::uint64_t allocEnd, std::uint64_t growEnd);
    int m_readDepth = 0;
    int m_writeDepth = 0;
    bool m_changeLocked = false;
    int m_rebuildDepth = 0; // lockForRebuild's calls not released yet
    int m_aloneDepth = 0; // lockAlone's
    std::pair<std::uint64_t, std::uint64_t> m_identity;
    std::uint64_t m_identityOf = 0; // the generation m_identity was taken for
    // what a write section does with the lock when it ends or fails: keeps a change's lock, else
    // goes back to the read lock of an enclosing read section, or lets it go
    void leaveWriteLock() noexcept;
    // Under the file's lock: what other handles changed since this one last held it is read in
    // (a file rebuilt and renamed into place is followed to). True when anything was.
    bool followChanges();
    bool m_unlockedRead = false; // the read section runs without the lock (optimistic)
    void lockUnlockedRead();
    bool m_changed = false; // pages written in this write section (or exclusive session)

    // cache
    std::unordered_map<std::uint32_t, Page*> m_map;
    Page m_lru; // sentinel
    std::size_t m_cacheBytes = 0;
    std::size_t m_trimmedAt = 0; // m_cacheBytes after the last trimCache()
    std::shared_ptr<CacheShare> m_share;
    void leaveCache();
    Page* coldest(); // the page at the cold end of the cache, null when empty
    std::vector<Page*> m_spare;
    std::vector<Page*> m_dirty;
    Page* m_last = nullptr;
    // Direct-mapped front of m_map: most look-ups end here without hashing.
    static constexpr std::size_t kFrontSlots = 1024;
    Page* m_front[kFrontSlots] = {};
    static std::size_t frontSlot(std::uint32_t offset) { return (offset >> 9) & (kFrontSlots - 1); }
    void remember(Page* p) { m_front[frontSlot(p->offset)] = p; }
    std::vector<std::uint8_t> m_raw;
    // Read-ahead of raw pages for walks: when misses run through consecutive pages (as the
    // leaves of a bulk-built tree lie), the next pages come in with one read.
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_windowOff = 0;
    std::size_t m_windowLen = 0;
    std::uint64_t m_lastMiss = 0;
    const std::uint8_t* readRawPage(std::uint32_t offset);
    // inline: every step of a walk asks
    Page* cached(std::uint32_t offset)
    {
        if (m_last && m_last->offset == offset)
            return m_last;
        Page* hit = m_front[frontSlot(offset)];
        if (!hit || hit->offset != offset) {
            auto it = m_map.find(offset);
            hit = it != m_map.end() ? it->second : nullptr;
            if (hit)
                remember(hit);
        }
        return hit;
    }
    std::size_t cacheBudget() const;
    std::size_t cacheBytes() const; // of every file sharing the budget
    const std::uint8_t* readMissing(std::uint32_t offset);

private:
    void lruUnlink(Page* p);
    void lruFront(Page* p);
    void evict(Page* p);
};

// Inline: it runs for every step of a walk through an order.
inline void Tag::setEntry(Cursor& c, const Page& p, int idx) const
{
    c.path[c.depth - 1].idx = idx;
    std::memcpy(c.key, p.key(idx), static_cast<std::size_t>(keyLen));
    c.recno = p.recnos[static_cast<std::size_t>(idx)];
    c.version = bag->version();
}

} // namespace orbi::xbase
