#pragma once
// The keys of an index build, sorted once in bounded memory.
//
// Keys come in as the records are read. They are sorted in runs that fill a fixed budget of
// memory (radix sorts: by 8-byte words for keys of up to 8 bytes, byte by byte for keys of up to
// 40, by 24-byte steps for longer ones); with more processors up to two threads sort runs while
// the next one fills. A run that does not fit next to the others goes to a temporary file beside
// the index, which is removed as soon as it is made, so a crash leaves nothing behind. Reading
// merges the runs:
// every entry comes out once, in (key, record number) order. When runs of keys longer than 8
// bytes were written out and a second processor is there, the merge runs in a thread of its own
// and hands the entries over in blocks, so that the reader (the page writer of a build) and the
// merge work side by side.
#include <QString>

#include <cstdint>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orbi::xbase {

class KeySorter {
public:
    // The memory one build may take for its keys (the whole build stays within a few MB more).
    static constexpr std::size_t kDefaultBudget = std::size_t{8} << 20;

    KeySorter();
    ~KeySorter();
    KeySorter(KeySorter&& other) noexcept;
    KeySorter& operator=(KeySorter&& other) noexcept;
    KeySorter(const KeySorter&) = delete;
    KeySorter& operator=(const KeySorter&) = delete;

    // unique: of equal keys only the first comes out. Spills go beside spillNear (a file path).
    void start(int keyLen, bool unique, const QString& spillNear, std::size_t budget = kDefaultBudget);
    int keyLen() const { return m_kl; }
    void add(const std::uint8_t* key, std::uint32_t recno);
    // No more keys: the last run is sorted and reading may begin.
    void finish();

    // The number of entries that come out (unique: distinct keys), known after finish().
    std::uint64_t size() const { return m_size; }
    // Steps to the next entry; false at the end.
    bool next();
    const std::uint8_t* key() const { return m_out.ptr; } // valid until the next call of next()
    std::uint32_t recno() const { return m_out.rec; }

private:
    struct Source;
    struct Feed;
    struct Worker;
    enum class Mode { Small, Words, Long };
    struct Buffers;
    void runIsFull();
    void grow(std::size_t cap);
    void waitForWorker(Worker& w);
    void waitForWorkers();
    void sortRun(Buffers& b, std::size_t n, bool ascending) const;
    void sortSmall(Buffers& b, std::size_t n, bool ascending) const;
    void sortWords(Buffers& b, std::size_t n) const;
    void sortLong(Buffers& b, std::size_t n, bool ascending) const;
    const std::uint8_t* runEntry(const Buffers& b, std::size_t i, std::uint8_t* out, std::uint32_t& rec) const;
    void spillRun(const Buffers& b, std::size_t n);
    bool openSpill();
    void startReading();
    bool merged(); // next entry of the merge (unique: equal keys once)
    bool pull(); // next entry of the merge, equal keys included
    void startFeed();
    void stopFeed();
    bool fed();
    bool step(Source& s);
    bool less(int a, int b) const;
    bool beats(int a, int b) const;

    int m_kl = 0;
    int m_words = 1; // 8-byte words of a key
    bool m_unique = false;
    Mode m_mode = Mode::Small;
    QString m_spillNear;
    std::size_t m_budget = kDefaultBudget;
    std::size_t m_cap = 0; // entries the buffer takes now
    std::size_t m_runCap = 0; // entries per run
    std::size_t m_n = 0; // entries in the run being filled
    std::uint64_t m_added = 0;
    bool m_runAscending = true; // the run's records came in ascending order (a stable sort by key is enough)
    std::uint32_t m_lastRec = 0;
    bool m_parallel = false; // runs are sorted in threads of their own
    std::uint64_t m_size = 0;
    bool m_finished = false;

    // the run in memory, and those the workers are sorting
    std::unique_ptr<Buffers> m_buf;
    // a run being sorted and written out by a thread of its own, and its buffer
    struct Worker {
        std::unique_ptr<Buffers> buf;
        std::thread thread;
        std::exception_ptr error;
    };
    std::vector<Worker> m_workers;
    std::size_t m_nextWorker = 0; // the one that took the oldest run
    std::mutex m_spillMutex; // runs are written out one after the other

    // runs written out
    int m_spillFd = -1;
    std::uint64_t m_spillEnd = 0;
    bool m_noSpill = false; // no place for a spill file: runs grow in memory instead
    struct RunInfo {
        std::uint64_t offset;
        std::uint64_t bytes;
    };
    std::vector<RunInfo> m_runs;

    // reading
    std::vector<std::unique_ptr<Source>> m_sources;
    std::vector<int> m_tree; // the merge's tree of losers
    bool m_feedWanted = false; // the merge may run in a thread of its own once reading begins
    std::unique_ptr<Feed> m_feed;

    static constexpr std::size_t kKeyRoom = 256 + 16; // the longest key and slack for word reads
    // The merge's place, written for every entry by whoever merges (the merging thread while
    // it runs), and the entry handed to the reader: each on cache lines of its own, so that the
    // two threads do not take the lines from each other with every entry.
    struct alignas(64) Place {
        std::uint8_t curKey[kKeyRoom] = {};
        std::uint8_t lastKey[kKeyRoom] = {};
        bool haveLast = false;
        std::uint32_t curRec = 0;
        const std::uint8_t* curPtr = nullptr;
        bool deferred = false; // the current entry's source has not stepped on yet
    };
    Place m_place;
    struct alignas(64) Out {
        const std::uint8_t* ptr = nullptr;
        std::uint32_t rec = 0;
    };
    Out m_out;
};

} // namespace orbi::xbase
