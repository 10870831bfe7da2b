#include "platform/xbase/keysort.h"

#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/index.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace orbi::xbase {

namespace {

// Up to 8 bytes, big-endian, zero-padded: integer order is byte order.
inline std::uint64_t loadWord(const std::uint8_t* p, std::ptrdiff_t len)
{
    if (len >= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return __builtin_bswap64(v);
    }
    std::uint64_t v = 0;
    for (std::ptrdiff_t i = 0; i < 8; ++i)
        v = (v << 8) | (i < len ? p[i] : 0);
    return v;
}

inline void storeWord(std::uint64_t w, std::uint8_t* out)
{
    w = __builtin_bswap64(w);
    std::memcpy(out, &w, 8);
}

// Bytes two keys share from the start.
inline std::size_t sharedBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::size_t i = 0;
    while (i + 8 <= n) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return i + static_cast<std::size_t>(__builtin_ctzll(x ^ y) / 8);
        i += 8;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSpillChunk = 256 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kMaxWords = 5; // keys of up to 40 bytes are sorted as words

// A key of up to kMaxWords words with its record: the item the sort moves.
template <int W>
struct WordItem {
    std::uint64_t w[W];
    std::uint32_t rec;
};

template <int W>
bool itemLess(const WordItem<W>& a, const WordItem<W>& b)
{
    for (int i = 0; i < W; ++i)
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i];
    return a.rec < b.rec;
}

// Keys longer than that: 24 of their bytes from the current depth on, and where the key is.
struct LongItem {
    std::uint64_t w[3];
    std::uint32_t idx;
    std::uint32_t pad;
};
constexpr std::size_t kLongItemBytes = 24;

} // namespace

// The run in memory. Keys of up to 8 bytes: words and records, twice (the radix sort moves them
// from one copy to the other). Up to 40 bytes: items holding the key as words and the record.
// Longer: keys, records and sort items.
struct KeySorter::Buffers {
    void* mem = nullptr;
    std::size_t bytes = 0;
    std::uint64_t* w = nullptr;
    std::uint64_t* w2 = nullptr;
    std::uint32_t* r = nullptr;
    std::uint32_t* r2 = nullptr;
    void* items = nullptr;
    std::uint8_t* keys = nullptr;

    static std::size_t perEntry(Mode mode, int kl, int words)
    {
        switch (mode) {
        case Mode::Small:
            return 24;
        case Mode::Words:
            return static_cast<std::size_t>(words) * 8 + 8;
        default:
            return static_cast<std::size_t>(kl) + 4 + sizeof(LongItem);
        }
    }

    Buffers(std::size_t cap, Mode mode, int kl, int words)
    {
        bytes = cap * perEntry(mode, kl, words) + 64;
        // big buffers come as huge pages: faulting in 4 KB pages one by one costs more than the
        // sort itself on some virtual machines
        mem = bytes >= kHugePage ? bigAlloc(bytes) : ::operator new(bytes);
        auto* p = static_cast<std::uint8_t*>(mem);
        switch (mode) {
        case Mode::Small:
            w = reinterpret_cast<std::uint64_t*>(p);
            w2 = w + cap;
            r = reinterpret_cast<std::uint32_t*>(w2 + cap);
            r2 = r + cap;
            break;
        case Mode::Words:
            items = p;
            break;
        default:
            items = p;
            r = reinterpret_cast<std::uint32_t*>(p + cap * sizeof(LongItem));
            keys = reinterpret_cast<std::uint8_t*>(r + cap);
            break;
        }
    }
    ~Buffers()
    {
        if (bytes >= kHugePage)
            bigFree(mem, bytes);
        else
            ::operator delete(mem);
    }
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;
};

// One sorted run being read: the one in memory or one in the spill file. `word` holds the first
// 8 bytes of the current key (compared first), keyPtr the whole key.
struct alignas(64) KeySorter::Source {
    bool memory = true;
    int run = 0;
    std::size_t pos = 0;
    std::size_t count = 0;
    std::uint64_t off = 0;
    std::uint64_t end = 0;
    std::vector<std::uint8_t> buf;
    std::size_t bufPos = 0;
    std::size_t bufLen = 0;
    std::uint8_t key[kKeyRoom] = {};
    const std::uint8_t* keyPtr = nullptr;
    std::uint64_t word = 0;
    std::uint32_t rec = 0;
    bool done = false; // no entries left
};

// Merged entries on their way from the merging thread to the reader: a ring of blocks, each
// filled by the merge and then read whole. The reader keeps the block it reads from until it
// asks for the entry after its last, so that key() stays valid as promised.
struct KeySorter::Feed {
    static constexpr int kBlocks = 3;
    static constexpr std::size_t kEntries = 4096;
    struct Block {
        std::vector<std::uint8_t> keys;
        std::vector<std::uint32_t> recs;
        std::size_t count = 0;
        bool last = false; // the merge ends with this block
    };
    Block blocks[kBlocks];
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t produced = 0; // blocks filled
    std::uint64_t released = 0; // blocks the reader is done with
    bool stop = false; // the reader is gone: the merge ends
    std::exception_ptr error;
    std::thread thread;
    // the reader's place
    Block* current = nullptr;
    std::size_t pos = 0;
};

// How many threads may sort runs beside the scan: none when this process may use only one
// processor, two when it may use three or more (the scan fills a run of long keys faster than one
// thread sorts and writes it out).
static int sortThreads()
{
    static const int threads = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) != 0)
            return 0;
        const int n = CPU_COUNT(&set);
        return n >= 3 ? 2 : n == 2 ? 1 : 0;
    }();
    return threads;
}

KeySorter::KeySorter() = default;

KeySorter::~KeySorter()
{
    stopFeed();
    for (Worker& w : m_workers)
        if (w.thread.joinable())
            w.thread.join();
    if (m_spillFd >= 0)
        ::close(m_spillFd);
}

KeySorter::KeySorter(KeySorter&& other) noexcept { *this = std::move(other); }

KeySorter& KeySorter::operator=(KeySorter&& other) noexcept
{
    if (this == &other)
        return *this;
    // a sorter is moved only before it starts or after it finished: no run is being sorted, and
    // no merge is running for a reader
    stopFeed();
    other.stopFeed();
    for (Worker& w : m_workers)
        if (w.thread.joinable())
            w.thread.join();
    for (Worker& w : other.m_workers)
        if (w.thread.joinable())
            w.thread.join();
    if (m_spillFd >= 0)
        ::close(m_spillFd);
    m_kl = other.m_kl;
    m_words = other.m_words;
    m_unique = other.m_unique;
    m_mode = other.m_mode;
    m_spillNear = std::move(other.m_spillNear);
    m_budget = other.m_budget;
    m_cap = other.m_cap;
    m_runCap = other.m_runCap;
    m_n = other.m_n;
    m_added = other.m_added;
    m_runAscending = other.m_runAscending;
    m_parallel = other.m_parallel;
    m_workers = std::move(other.m_workers);
    m_nextWorker = other.m_nextWorker;
    m_lastRec = other.m_lastRec;
    m_size = other.m_size;
    m_finished = other.m_finished;
    m_buf = std::move(other.m_buf);
    m_spillFd = other.m_spillFd;
    other.m_spillFd = -1;
    m_spillEnd = other.m_spillEnd;
    m_noSpill = other.m_noSpill;
    m_runs = std::move(other.m_runs);
    m_sources = std::move(other.m_sources);
    m_tree = std::move(other.m_tree);
    m_place = other.m_place;
    // (pointers into the other's place are not carried over: a sorter is moved only before it
    // is read)
    m_place.curPtr = m_place.curKey;
    m_out = Out{};
    m_feedWanted = other.m_feedWanted;
    return *this;
}

void KeySorter::start(int keyLen, bool unique, const QString& spillNear, std::size_t budget)
{
    *this = KeySorter();
    m_kl = std::max(1, keyLen);
    m_unique = unique;
    m_words = (m_kl + 7) / 8;
    m_mode = m_kl <= 8 ? Mode::Small : m_words <= kMaxWords ? Mode::Words : Mode::Long;
    m_spillNear = spillNear;
    m_budget = budget;
    // with more processors, the run being filled and those being sorted share the budget; keys
    // of up to 8 bytes sort so fast that one thread keeps up with the scan, and smaller runs
    // would only make more of them to merge
    const int threads = m_mode == Mode::Small ? std::min(1, sortThreads()) : sortThreads();
    m_parallel = threads > 0;
    m_workers.resize(static_cast<std::size_t>(threads));
    const std::size_t share = budget / static_cast<std::size_t>(threads + 1);
    // a run's buffer of megabytes comes in huge pages, whole ones: what would begin another
    // one stays unused
    const std::size_t usable = share >= kHugePage ? share / kHugePage * kHugePage - 64 : share;
    m_runCap = std::max<std::size_t>(1024, usable / Buffers::perEntry(m_mode, m_kl, m_words));
    m_cap = 0;
    if (static_cast<std::size_t>(m_words) * 8 + 8 > kKeyRoom)
        throw Error(EG_LIMIT, QStringLiteral("Key of %1 bytes is too long for an index").arg(keyLen), spillNear);
}

template <int W>
static void putItem(void* items, std::size_t at, const std::uint8_t* key, int kl, std::uint32_t recno)
{
    auto& it = static_cast<WordItem<W>*>(items)[at];
    for (int j = 0; j < W; ++j)
        it.w[j] = loadWord(key + 8 * j, kl - 8 * j);
    it.rec = recno;
}

void KeySorter::waitForWorker(Worker& w)
{
    if (!w.thread.joinable())
        return;
    w.thread.join();
    if (w.error) {
        std::exception_ptr e = std::move(w.error);
        w.error = nullptr;
        std::rethrow_exception(e);
    }
}

void KeySorter::waitForWorkers()
{
    std::exception_ptr first;
    for (Worker& w : m_workers) {
        try {
            waitForWorker(w);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// A full run is sorted and written out; with more processors that happens in a thread of its
// own while the next run fills another buffer.
void KeySorter::runIsFull()
{
    if (m_parallel && !m_noSpill && openSpill()) {
        Worker& w = m_workers[m_nextWorker];
        m_nextWorker = (m_nextWorker + 1) % m_workers.size();
        waitForWorker(w);
        if (!w.buf)
            w.buf = std::make_unique<Buffers>(m_runCap, m_mode, m_kl, m_words);
        std::swap(m_buf, w.buf);
        Buffers* full = w.buf.get();
        const std::size_t n = m_n;
        const bool ascending = m_runAscending;
        w.thread = std::thread([this, &w, full, n, ascending] {
            try {
                sortRun(*full, n, ascending);
                const std::lock_guard lock(m_spillMutex);
                spillRun(*full, n);
            } catch (...) {
                w.error = std::current_exception();
            }
        });
        m_n = 0;
        m_runAscending = true;
        return;
    }
    sortRun(*m_buf, m_n, m_runAscending);
    if (!m_noSpill)
        spillRun(*m_buf, m_n);
    if (m_noSpill) {
        grow(m_cap * 2); // nowhere to spill: the run grows instead (sorted again at the end)
        m_runCap = m_cap;
        return;
    }
    m_n = 0;
    m_runAscending = true;
}

// The run's buffer takes more entries (the entries in it are kept).
void KeySorter::grow(std::size_t cap)
{
    auto bigger = std::make_unique<Buffers>(cap, m_mode, m_kl, m_words);
    if (m_buf) {
        const std::size_t per = Buffers::perEntry(m_mode, m_kl, m_words);
        if (m_mode == Mode::Small) {
            std::memcpy(bigger->w, m_buf->w, m_n * 8);
            std::memcpy(bigger->r, m_buf->r, m_n * 4);
        } else if (m_mode == Mode::Words) {
            std::memcpy(bigger->items, m_buf->items, m_n * per);
        } else {
            std::memcpy(bigger->keys, m_buf->keys, m_n * static_cast<std::size_t>(m_kl));
            std::memcpy(bigger->r, m_buf->r, m_n * 4);
        }
    }
    m_buf = std::move(bigger);
    m_cap = cap;
}

void KeySorter::add(const std::uint8_t* key, std::uint32_t recno)
{
    if (m_n == m_cap) {
        // the buffer starts small (most tables are) and grows to a run's size before it spills
        if (m_cap < m_runCap)
            grow(std::min(m_runCap, std::max<std::size_t>(m_cap * 4, 1024)));
        else
            runIsFull();
    }
    switch (m_mode) {
    case Mode::Small:
        m_buf->w[m_n] = loadWord(key, m_kl);
        m_buf->r[m_n] = recno;
        break;
    case Mode::Words:
        switch (m_words) {
        case 2:
            putItem<2>(m_buf->items, m_n, key, m_kl, recno);
            break;
        case 3:
            putItem<3>(m_buf->items, m_n, key, m_kl, recno);
            break;
        case 4:
            putItem<4>(m_buf->items, m_n, key, m_kl, recno);
            break;
        default:
            putItem<5>(m_buf->items, m_n, key, m_kl, recno);
            break;
        }
        break;
    default:
        std::memcpy(m_buf->keys + m_n * static_cast<std::size_t>(m_kl), key, static_cast<std::size_t>(m_kl));
        m_buf->r[m_n] = recno;
        break;
    }
    if (m_n > 0 && recno < m_lastRec)
        m_runAscending = false;
    m_lastRec = recno;
    ++m_n;
    ++m_added;
}

void KeySorter::sortRun(Buffers& b, std::size_t n, bool ascending) const
{
    if (n < 2) {
        if (m_mode == Mode::Long && n == 1)
            static_cast<LongItem*>(b.items)[0] = {{0, 0, 0}, 0, 0};
        return;
    }
    switch (m_mode) {
    case Mode::Small:
        sortSmall(b, n, ascending);
        break;
    case Mode::Words:
        sortWords(b, n);
        break;
    default:
        sortLong(b, n, ascending);
        break;
    }
}

// Keys of up to 8 bytes: a stable least-significant-digit radix sort of (word, record), one
// pass per byte that is not the same in every entry.
void KeySorter::sortSmall(Buffers& buf, std::size_t n, bool ascending) const
{
    std::uint64_t* w = buf.w;
    std::uint32_t* r = buf.r;
    bool sorted = true;
    for (std::size_t i = 1; i < n && sorted; ++i)
        sorted = w[i - 1] < w[i] || (w[i - 1] == w[i] && r[i - 1] < r[i]);
    if (sorted)
        return;
    // digits 0-3: the record number's bytes (only when records came out of order: a stable sort
    // keeps the order they came in), 4-11: the key's
    static thread_local std::vector<std::uint32_t> hist;
    hist.assign(12 * 256, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t v = w[i];
        const std::uint32_t rv = r[i];
        for (int b = 0; b < 4; ++b)
            ++hist[static_cast<std::size_t>(b) * 256 + ((rv >> (8 * b)) & 0xFF)];
        for (int b = 0; b < 8; ++b)
            ++hist[static_cast<std::size_t>(b + 4) * 256 + ((v >> (8 * b)) & 0xFF)];
    }
    std::uint64_t* w2 = buf.w2;
    std::uint32_t* r2 = buf.r2;
    for (int b = ascending ? 4 : 0; b < 12; ++b) {
        std::uint32_t* h = hist.data() + static_cast<std::size_t>(b) * 256;
        const bool recDigit = b < 4;
        const int shift = recDigit ? 8 * b : 8 * (b - 4);
        const std::uint32_t first = recDigit ? (r[0] >> shift) & 0xFF : static_cast<std::uint32_t>((w[0] >> shift) & 0xFF);
        if (h[first] == n)
            continue; // every entry has the same byte here
        std::uint32_t sum = 0;
        for (int d = 0; d < 256; ++d) {
            const std::uint32_t c = h[d];
            h[d] = sum;
            sum += c;
        }
        if (recDigit) {
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t at = h[(r[i] >> shift) & 0xFF]++;
                w2[at] = w[i];
                r2[at] = r[i];
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t at = h[(w[i] >> shift) & 0xFF]++;
                w2[at] = w[i];
                r2[at] = r[i];
            }
        }
        std::swap(w, w2);
        std::swap(r, r2);
    }
    if (w != buf.w) {
        std::memcpy(buf.w, w, n * 8);
        std::memcpy(buf.r, r, n * 4);
    }
}

// Sorts items whose keys agree in their first `depth` bytes: by byte `depth` in place (the items
// move from bucket to bucket until every one stands in its own), then every bucket by the next
// byte. A comparison sort spends most of its time on the long prefixes text keys share (names
// that begin with the same word); a byte is looked at once per item here. Few items are sorted
// by insertion, equal keys by record.
template <int W>
static void radixSortItems(WordItem<W>* a, std::size_t n, int depth)
{
    constexpr std::size_t kInsertion = 32;
    if (n < kInsertion) {
        for (std::size_t i = 1; i < n; ++i) {
            const WordItem<W> x = a[i];
            std::size_t j = i;
            for (; j > 0 && itemLess<W>(x, a[j - 1]); --j)
                a[j] = a[j - 1];
            a[j] = x;
        }
        return;
    }
    // bytes all keys share are skipped a word at a time (text keys often begin alike)
    int word = depth / 8;
    std::uint64_t differ = 0;
    for (std::uint64_t mask = ~std::uint64_t{0} >> (8 * (depth % 8)); word < W; ++word, mask = ~std::uint64_t{0}) {
        const std::uint64_t first = a[0].w[word];
        for (std::size_t i = 1; i < n; ++i)
            differ |= a[i].w[word] ^ first;
        differ &= mask;
        if (differ)
            break;
    }
    if (!differ) { // equal keys
        std::sort(a, a + n, [](const WordItem<W>& x, const WordItem<W>& y) { return x.rec < y.rec; });
        return;
    }
    depth = 8 * word + __builtin_clzll(differ) / 8;
    const int shift = 56 - 8 * (depth % 8);
    auto digit = [word, shift](const WordItem<W>& it) { return static_cast<unsigned>(it.w[word] >> shift) & 0xFFu; };
    std::uint32_t count[256] = {};
    for (std::size_t i = 0; i < n; ++i)
        ++count[digit(a[i])];
    std::uint32_t head[256], tail[256];
    std::uint32_t sum = 0;
    for (int d = 0; d < 256; ++d) {
        head[d] = sum;
        sum += count[d];
        tail[d] = sum;
    }
    for (unsigned d = 0; d < 256; ++d) {
        while (head[d] < tail[d]) {
            WordItem<W> x = a[head[d]];
            for (unsigned b = digit(x); b != d; b = digit(x))
                std::swap(x, a[head[b]++]);
            a[head[d]++] = x;
        }
    }
    std::size_t at = 0;
    for (int d = 0; d < 256; ++d) {
        if (count[d] > 1)
            radixSortItems<W>(a + at, count[d], depth + 1);
        at += count[d];
    }
}

template <int W>
static void sortItems(void* items, std::size_t n)
{
    auto* it = static_cast<WordItem<W>*>(items);
    bool sorted = true;
    for (std::size_t i = 1; i < n && sorted; ++i)
        sorted = itemLess<W>(it[i - 1], it[i]);
    if (!sorted)
        radixSortItems<W>(it, n, 0);
}

// Keys of 9 to 40 bytes: the items are the keys, sorted as words, then by record.
void KeySorter::sortWords(Buffers& buf, std::size_t n) const
{
    switch (m_words) {
    case 2:
        sortItems<2>(buf.items, n);
        break;
    case 3:
        sortItems<3>(buf.items, n);
        break;
    case 4:
        sortItems<4>(buf.items, n);
        break;
    default:
        sortItems<5>(buf.items, n);
        break;
    }
}

// Longer keys: sorted by 24 bytes from the prefix all keys share on, then every run of keys
// equal in those by the next 24 bytes, and so on; equal keys by record.
void KeySorter::sortLong(Buffers& buf, std::size_t n, bool ascending) const
{
    const auto kl = static_cast<std::size_t>(m_kl);
    const std::uint8_t* keys = buf.keys;
    auto* items = static_cast<LongItem*>(buf.items);
    std::size_t lcp = kl;
    for (std::size_t i = 1; i < n && lcp > 0; ++i)
        lcp = std::min(lcp, sharedBytes(keys, keys + i * kl, lcp));
    auto load = [&](LongItem& it, std::size_t off) {
        const std::uint8_t* k = keys + static_cast<std::size_t>(it.idx) * kl;
        for (int j = 0; j < 3; ++j) {
            const std::size_t at = off + static_cast<std::size_t>(j) * 8;
            it.w[j] = at < kl ? loadWord(k + at, static_cast<std::ptrdiff_t>(kl - at)) : 0;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        items[i].idx = static_cast<std::uint32_t>(i);
        load(items[i], lcp);
    }
    const std::uint32_t* recs = buf.r;
    
    auto byWords = [recs, ascending](const LongItem& a, const LongItem& b) {
        if (a.w[0] != b.w[0])
            return a.w[0] < b.w[0];
        if (a.w[1] != b.w[1])
            return a.w[1] < b.w[1];
        if (a.w[2] != b.w[2])
            return a.w[2] < b.w[2];
        return ascending ? a.idx < b.idx : recs[a.idx] < recs[b.idx];
    };
    auto sameWords = [](const LongItem& a, const LongItem& b) { return a.w[0] == b.w[0] && a.w[1] == b.w[1] && a.w[2] == b.w[2]; };
    struct Range {
        std::size_t a, b, off;
    };
    std::vector<Range> todo{{0, n, lcp}};
    while (!todo.empty()) {
        const Range rg = todo.back();
        todo.pop_back();
        if (rg.off != lcp)
            for (std::size_t i = rg.a; i < rg.b; ++i)
                load(items[i], rg.off);
        bool sorted = true;
        for (std::size_t i = rg.a + 1; i < rg.b && sorted; ++i)
            sorted = !byWords(items[i], items[i - 1]);
        if (!sorted)
            std::sort(items + rg.a, items + rg.b, byWords);
        if (rg.off + kLongItemBytes >= kl)
            continue;
        for (std::size_t s = rg.a; s < rg.b;) {
            std::size_t e = s + 1;
            while (e < rg.b && sameWords(items[e], items[s]))
                ++e;
            if (e - s > 1)
                todo.push_back({s, e, rg.off + kLongItemBytes});
            s = e;
        }
    }
}

// The key and record of entry i of the sorted run in memory (key into out, when it is not
// stored as bytes).
const std::uint8_t* KeySorter::runEntry(const Buffers& buf, std::size_t i, std::uint8_t* out, std::uint32_t& rec) const
{
    switch (m_mode) {
    case Mode::Small:
        storeWord(buf.w[i], out);
        rec = buf.r[i];
        return out;
    case Mode::Words: {
        const auto* w = reinterpret_cast<const std::uint64_t*>(static_cast<const std::uint8_t*>(buf.items)
                                                                + i * Buffers::perEntry(m_mode, m_kl, m_words));
        for (int j = 0; j < m_words; ++j)
            storeWord(w[j], out + 8 * j);
        std::memcpy(&rec, w + m_words, 4);
        return out;
    }
    default: {
        const std::uint32_t idx = static_cast<const LongItem*>(buf.items)[i].idx;
        rec = buf.r[idx];
        return buf.keys + static_cast<std::size_t>(idx) * static_cast<std::size_t>(m_kl);
    }
    }
}

bool KeySorter::openSpill()
{
    if (m_spillFd >= 0)
        return true;
    for (const QString& near : {m_spillNear, QDir::tempPath() + QStringLiteral("/xbase-sort")}) {
        if (near.isEmpty())
            continue;
        const QByteArray name = QFile::encodeName(tempPathBeside(near));
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        ::unlink(name.constData()); // nothing of it outlives the build
        m_spillFd = fd;
        return true;
    }
    return false;
}

// A run goes out as entries of: the number of bytes the key shares with the one before, the
// rest of the key, the record.
void KeySorter::spillRun(const Buffers& buf, std::size_t n)
{
    if (!openSpill()) {
        m_noSpill = true;
        return;
    }
    const auto kl = static_cast<std::size_t>(m_kl);
    std::vector<std::uint8_t> out(kSpillChunk + kl + 16);
    std::size_t len = 0;
    const std::uint64_t start = m_spillEnd;
    auto flush = [&]() {
        std::size_t done = 0;
        while (done < len) {
            const ssize_t w = ::pwrite(m_spillFd, out.data() + done, len - done, static_cast<off_t>(m_spillEnd + done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                throw Error(EG_WRITE, QStringLiteral("Write error (sort file of an index build)"), m_spillNear, errno);
            }
            done += static_cast<std::size_t>(w);
        }
        m_spillEnd += len;
        len = 0;
    };
    if (m_mode == Mode::Small) { // words and records as they are
        for (std::size_t i = 0; i < n; ++i) {
            std::memcpy(out.data() + len, &buf.w[i], 8);
            std::memcpy(out.data() + len + 8, &buf.r[i], 4);
            len += 12;
            if (len >= kSpillChunk)
                flush();
        }
        flush();
        m_runs.push_back({start, m_spillEnd - start});
        return;
    }
    std::vector<std::uint8_t> a(kKeyRoom), b(kKeyRoom);
    std::uint8_t* prevBuf = a.data();
    std::uint8_t* curBuf = b.data();
    const std::uint8_t* prev = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t rec;
        const std::uint8_t* k = runEntry(buf, i, curBuf, rec);
        const std::size_t shared = prev ? sharedBytes(prev, k, kl) : 0;
        const auto s16 = static_cast<std::uint16_t>(shared);
        std::uint8_t* e = out.data() + len;
        std::memcpy(e, &s16, 2);
        std::memcpy(e + 2, k + shared, kl - shared);
        std::memcpy(e + 2 + (kl - shared), &rec, 4);
        len += 2 + (kl - shared) + 4;
        prev = k;
        if (k == curBuf)
            std::swap(prevBuf, curBuf);
        if (len >= kSpillChunk)
            flush();
    }
    flush();
    m_runs.push_back({start, m_spillEnd - start});
}

void KeySorter::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    waitForWorkers();
    for (Worker& w : m_workers)
        w.buf.reset();
    if (m_buf)
        sortRun(*m_buf, m_n, m_runAscending);
    startReading();
    if (!m_unique) {
        m_size = m_added;
    } else {
        // distinct keys: counted by one pass over the merge, which then starts again
        std::uint64_t count = 0;
        while (merged())
            ++count;
        startReading();
        m_size = count;
    }
    // a merge of runs from the spill file is worth a thread of its own; one run in memory is
    // not, and neither is a merge of keys of up to 8 bytes (a comparison of two words costs less
    // than handing the entry over)
    m_feedWanted = m_parallel && !m_runs.empty() && m_mode != Mode::Small;
}

void KeySorter::startReading()
{
    stopFeed();
    m_sources.clear();
    m_tree.clear();
    m_place.haveLast = false;
    m_place.deferred = false;
    m_place.curPtr = m_place.curKey;
    int run = 0;
    for (const RunInfo& ri : m_runs) {
        auto s = std::make_unique<Source>();
        s->memory = false;
        s->run = run++;
        s->off = ri.offset;
        s->end = ri.offset + ri.bytes;
        s->buf.resize(kReadChunk + static_cast<std::size_t>(m_kl) + 16);
        s->keyPtr = s->key;
        m_sources.push_back(std::move(s));
    }
    if (m_n > 0) {
        auto s = std::make_unique<Source>();
        s->memory = true;
        s->run = run;
        s->count = m_n;
        s->pos = static_cast<std::size_t>(-1);
        m_sources.push_back(std::move(s));
    }
    for (auto& src : m_sources)
        src->done = !step(*src);
    // the tree of losers: node 0 holds the smallest entry's source, every other node the source
    // that lost the match played there; leaves (sources) are k + i
    const std::size_t k = m_sources.size();
    m_tree.assign(std::max<std::size_t>(k, 1), -1);
    if (k == 0)
        return;
    std::vector<int> winner(2 * k);
    for (std::size_t i = 0; i < k; ++i)
        winner[k + i] = static_cast<int>(i);
    for (std::size_t node = k - 1; node >= 1; --node) {
        const int a = winner[2 * node], b = winner[2 * node + 1];
        const bool aWins = beats(a, b);
        winner[node] = aWins ? a : b;
        m_tree[node] = aWins ? b : a;
    }
    m_tree[0] = winner[1];
}

// Whether source a's entry comes before source b's (a source that ran out comes after all).
bool KeySorter::beats(int a, int b) const
{
    if (m_sources[static_cast<std::size_t>(a)]->done)
        return false;
    if (m_sources[static_cast<std::size_t>(b)]->done)
        return true;
    return less(a, b);
}

// Moves a source to its next entry; false when it has none left.
bool KeySorter::step(Source& s)
{
    const auto kl = static_cast<std::size_t>(m_kl);
    const bool small = m_mode == Mode::Small;
    if (s.memory) {
        if (++s.pos >= s.count)
            return false;
        if (small) {
            s.word = m_buf->w[s.pos];
            s.rec = m_buf->r[s.pos];
            return true;
        }
        s.keyPtr = runEntry(*m_buf, s.pos, s.key, s.rec);
        s.word = loadWord(s.keyPtr, m_kl);
        return true;
    }
    const std::size_t need = small ? 12 : 2 + kl + 4;
    if (s.bufLen - s.bufPos < need && s.off < s.end) {
        const std::size_t keep = s.bufLen - s.bufPos;
        std::memmove(s.buf.data(), s.buf.data() + s.bufPos, keep);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, s.end - s.off));
        std::size_t got = 0;
        while (got < want) {
            const ssize_t r = ::pread(m_spillFd, s.buf.data() + keep + got, want - got, static_cast<off_t>(s.off + got));
            if (r <= 0) {
                if (r < 0 && errno == EINTR)
                    continue;
                throw Error(EG_READ, QStringLiteral("Read error (sort file of an index build)"), m_spillNear, r < 0 ? errno : EIO);
            }
            got += static_cast<std::size_t>(r);
        }
        s.off += got;
        s.bufLen = keep + got;
        s.bufPos = 0;
    }
    if (s.bufPos >= s.bufLen)
        return false;
    const std::uint8_t* e = s.buf.data() + s.bufPos;
    if (small) {
        std::memcpy(&s.word, e, 8);
        std::memcpy(&s.rec, e + 8, 4);
        s.bufPos += 12;
        return true;
    }
    std::uint16_t shared;
    std::memcpy(&shared, e, 2);
    const std::size_t rest = kl - std::min<std::size_t>(shared, kl);
    std::memcpy(s.key + (kl - rest), e + 2, rest);
    std::memcpy(&s.rec, e + 2 + rest, 4);
    s.bufPos += 2 + rest + 4;
    s.word = loadWord(s.keyPtr, m_kl);
    return true;
}

bool KeySorter::less(int a, int b) const
{
    const Source& x = *m_sources[static_cast<std::size_t>(a)];
    const Source& y = *m_sources[static_cast<std::size_t>(b)];
    if (x.word != y.word)
        return x.word < y.word;
    // the rest a word at a time (a key is always followed by at least 7 readable bytes: the
    // slack of the buffers keys are read from); bytes past the key do not count
    const auto kl = static_cast<std::size_t>(m_kl);
    for (std::size_t i = 8; i < kl; i += 8) {
        std::uint64_t p, q;
        std::memcpy(&p, x.keyPtr + i, 8);
        std::memcpy(&q, y.keyPtr + i, 8);
        if (p == q)
            continue;
        p = __builtin_bswap64(p);
        q = __builtin_bswap64(q);
        if (i + 8 > kl) {
            const unsigned past = static_cast<unsigned>(8 * (i + 8 - kl));
            p >>= past;
            q >>= past;
            if (p == q)
                break;
        }
        return p < q;
    }
    return x.rec != y.rec ? x.rec < y.rec : x.run < y.run;
}

// The smallest entry of all sources becomes current. Its source steps on only at the next call,
// so that the key can be handed out where it lies.
bool KeySorter::pull()
{
    if (m_sources.empty())
        return false;
    if (m_place.deferred) {
        // the source of the last entry steps on and plays its way up again: one match per level
        m_place.deferred = false;
        int cand = m_tree[0];
        Source& won = *m_sources[static_cast<std::size_t>(cand)];
        won.done = !step(won);
        const std::size_t k = m_sources.size();
        for (std::size_t node = (k + static_cast<std::size_t>(cand)) / 2; node >= 1; node /= 2)
            if (beats(m_tree[node], cand))
                std::swap(m_tree[node], cand);
        m_tree[0] = cand;
    }
    const Source& s = *m_sources[static_cast<std::size_t>(m_tree[0])];
    if (s.done)
        return false;
    if (m_mode == Mode::Small) {
        storeWord(s.word, m_place.curKey);
        m_place.curPtr = m_place.curKey;
    } else {
        m_place.curPtr = s.keyPtr;
    }
    m_place.curRec = s.rec;
    m_place.deferred = true;
    return true;
}

bool KeySorter::next()
{
    if (m_feedWanted) {
        m_feedWanted = false;
        startFeed();
    }
    if (m_feed)
        return fed();
    if (!merged())
        return false;
    m_out.ptr = m_place.curPtr;
    m_out.rec = m_place.curRec;
    return true;
}

bool KeySorter::merged()
{
    const auto kl = static_cast<std::size_t>(m_kl);
    for (;;) {
        if (!pull())
            return false;
        if (m_unique && m_place.haveLast && std::memcmp(m_place.lastKey, m_place.curPtr, kl) == 0)
            continue;
        if (m_unique) {
            std::memcpy(m_place.lastKey, m_place.curPtr, kl);
            m_place.haveLast = true;
        }
        return true;
    }
}

void KeySorter::startFeed()
{
    m_feed = std::make_unique<Feed>();
    Feed& f = *m_feed;
    const auto kl = static_cast<std::size_t>(m_kl);
    for (Feed::Block& b : f.blocks) {
        b.keys.resize(Feed::kEntries * kl);
        b.recs.resize(Feed::kEntries);
    }
    f.thread = std::thread([this, &f, kl] {
        try {
            for (std::uint64_t n = 0;; ++n) {
                {
                    std::unique_lock lock(f.mutex);
                    f.changed.wait(lock, [&] { return f.stop || f.produced - f.released < Feed::kBlocks; });
                    if (f.stop)
                        return;
                }
                Feed::Block& b = f.blocks[n % Feed::kBlocks];
                b.count = 0;
                bool more = true;
                while (b.count < Feed::kEntries && (more = merged())) {
                    std::memcpy(b.keys.data() + b.count * kl, m_place.curPtr, kl);
                    b.recs[b.count] = m_place.curRec;
                    ++b.count;
                }
                b.last = !more;
                {
                    std::lock_guard lock(f.mutex);
                    ++f.produced;
                }
                f.changed.notify_all();
                if (!more)
                    return;
            }
        } catch (...) {
            std::lock_guard lock(f.mutex);
            f.error = std::current_exception();
            f.changed.notify_all();
        }
    });
}

// The reader's next entry from the merging thread.
bool KeySorter::fed()
{
    Feed& f = *m_feed;
    if (f.current && f.pos + 1 < f.current->count) {
        ++f.pos;
    } else {
        if (f.current && f.current->last)
            return false;
        std::unique_lock lock(f.mutex);
        if (f.current) {
            f.current = nullptr;
            ++f.released;
            f.changed.notify_all();
        }
        f.changed.wait(lock, [&] { return f.error || f.produced > f.released; });
        if (f.produced == f.released) {
            std::exception_ptr e = f.error;
            lock.unlock();
            stopFeed();
            std::rethrow_exception(e);
        }
        f.current = &f.blocks[f.released % Feed::kBlocks];
        f.pos = 0;
        if (f.current->count == 0)
            return false; // (then it is the last)
    }
    m_out.ptr = f.current->keys.data() + f.pos * static_cast<std::size_t>(m_kl);
    m_out.rec = f.current->recs[f.pos];
    return true;
}

void KeySorter::stopFeed()
{
    if (!m_feed)
        return;
    {
        std::lock_guard lock(m_feed->mutex);
        m_feed->stop = true;
    }
    m_feed->changed.notify_all();
    if (m_feed->thread.joinable())
        m_feed->thread.join();
    m_feed.reset();
}

} // namespace orbi::xbase
