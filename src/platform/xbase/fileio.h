#pragma once
// Host file access for the engine: positional reads and writes that never move a shared offset,
// a write-behind buffer for runs of appends, whole-file share modes and byte-range locks.
//
// Share modes are emulated with flock() on the whole file (shared for a shared open, exclusive
// for an exclusive one); record, append, file and index locks are Linux open-file-description
// locks (F_OFD_SETLK), so two handles in one process exclude each other just as two processes do.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

struct flock;

namespace orbi::xbase {

class File {
public:
    enum class Mode { ReadOnly, ReadWrite };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens an existing file; throws Error(EG_OPEN) naming the file.
    void open(const QString& path, Mode mode);
    // Creates (truncates) a file for writing; throws Error(EG_CREATE).
    void create(const QString& path);
    void close() noexcept; // drops unwritten buffered data; call flush() first
    bool isOpen() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }
    int fd() const { return m_fd; }
    bool writable() const { return m_writable; }

    // Whole-file share mode. False when another handle holds a conflicting mode.
    bool shareLock(bool exclusive);

    // Reads exactly n bytes at off; returns the bytes read (short only at the end of the file).
    std::size_t readAt(std::uint64_t off, void* buf, std::size_t n);
    // Reads exactly n bytes or throws a corruption error naming what was being read.
    void readExact(std::uint64_t off, void* buf, std::size_t n, const char* what);
    // Writes n bytes at off. Writes that continue the pending run are collected and handed to the
    // operating system by flush() (or when the run grows large).
    void writeAt(std::uint64_t off, const void* buf, std::size_t n);
    // Hands buffered writes to the operating system (write(2) only, no fsync). A run the system
    // refuses stays pending, whole, for the next flush; of one it took in part, the part is taken
    // back as far as the file allows (what it wrote past the file's end, and the bytes it wrote
    // over at the end).
    void flush();
    // Hands the pending run and then these n bytes to the operating system at once, whatever the
    // write-behind (the write of a change whose later part depends on it).
    void writeNow(std::uint64_t off, const void* buf, std::size_t n);
    // Writes n bytes at off at once (after the pending run), all of them or none: of a write the
    // system took only in part, the part is taken back as far as the file allows (what it wrote
    // past the file's end, and the bytes it wrote over before the end).
    void writeWhole(std::uint64_t off, const void* buf, std::size_t n);
    // The same for a caller that knows from a look of its own call where the file ends
    // (endBefore) and the bytes from off up to there (under), so that the write asks nothing
    // before it.
    void writeWhole(std::uint64_t off, const void* buf, std::size_t n, std::uint64_t endBefore, const std::uint8_t* under, std::size_t underLen);
    // Forgets the pending run unwritten (the part of a change that failed and is taken back).
    void discardPending() { m_pending.clear(); }
    // While on, the run a flush hands to the system is kept with the bytes it wrote over, so that
    // the call it is part of (a commit) can take it back when a later write of the call fails:
    // takeBackRun() writes those bytes back, cuts what the run grew and has it pending again.
    // Off forgets it.
    void keepRun(bool on)
    {
        m_kept.on = on;
        m_kept.flushed = false;
    }
    void takeBackRun();
    void sync(); // fsync
    void truncate(std::uint64_t size);
    std::uint64_t size(); // current size including unflushed buffered data

    // Byte-range lock of [off, off+len). Exclusive locks need a writable handle; on a read-only
    // handle an exclusive request is made as a read lock. Returns false when another handle
    // holds a conflicting lock (never waits), unless wait is true: then it waits up to
    // lockWaitLimit() and ends with the lock error naming the file (throwLockWaitExpired).
    bool lockRange(std::uint64_t off, std::uint64_t len, bool exclusive, bool wait = false);
    void unlockRange(std::uint64_t off, std::uint64_t len);
    // Whether another handle (of any process, this one included) holds a lock on a byte of
    // [off, off+len); works on read-only handles too.
    bool lockedElsewhere(std::uint64_t off, std::uint64_t len);

    // Enables or disables write-behind collection of contiguous writes.
    void setWriteBehind(bool on)
    {
        m_writeBehind = on;
        m_end = -1;
    }

    // Grows the file to size with its blocks allocated (fallocate), so that writes into the new
    // part never meet a full disk; where the file system cannot allocate ahead, as truncate().
    // A file the disk has no room for stays as long as it was.
    void extend(std::uint64_t size);

private:
    [[noreturn]] void fail(int genCode, const char* what, int err) const;
    void flushPending();
    std::uint64_t endNow(); // the file's end: known (m_end) or asked
    // write(2) of all n bytes at off; the error of the first call that fails, with done set to
    // the bytes written before it
    void writeThrough(std::uint64_t off, const std::uint8_t* p, std::size_t n, std::size_t& done);
    // writeThrough, with a part written taken back where the write fails (see writeWhole)
    void writeRun(std::uint64_t off, const std::uint8_t* p, std::size_t n);
    void writeRunOver(std::uint64_t off, const std::uint8_t* p, std::size_t n, std::int64_t endBefore, const std::uint8_t* under, std::size_t underLen);

    int m_fd = -1;
    bool m_writable = false;
    bool m_writeBehind = true;
    // With write-behind on, the handle is alone with the file (an exclusive table, its memo file,
    // an index file it builds): the file's end as this handle last saw it and grew it since, -1
    // where it is not known. A write that grows the file and may have to be taken back part way
    // (writeRun) knows from it where the file ended without asking. Nothing else trusts it: a
    // look at the size for a cut by another process (size()) asks the file.
    std::int64_t m_end = -1;
    QString m_path;
    std::vector<std::uint8_t> m_pending;
    std::uint64_t m_pendingOff = 0;
    struct KeptRun {
        bool on = false;
        bool flushed = false;
        std::uint64_t off = 0;
        std::uint64_t endBefore = 0;
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> under; // what the file held where the run went, up to its end
    };
    KeptRun m_kept;
};

// The longest a wait for a lock lasts. A holder that keeps a lock longer is stopped (a debugger,
// a process halted by its user, a handle that failed and kept its lock): the wait ends with
// EG_LOCK naming the file, which the program shows as a lock held by another workstation. The
// longest honest hold is a rebuild of a large index under its lock: a table of 1,000,000 records
// with three orders is reindexed in 3 s (CDX) and 5 s (NTX) on a machine of 8 cores under a
// load of 40; 30 s leaves room for a slower disk or a network drive.
// ORBI_XBASE_LOCK_WAIT_MS in the environment sets it for a process (a test of two programs
// makes it short); setLockWaitLimit sets it for this process from then on.
constexpr std::chrono::milliseconds kDefaultLockWait{30000};
void setLockWaitLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds lockWaitLimit();

// Tests: called right before each write of a table, memo or index file reaches the system, by a
// write call or through a mapping (path: the file written). What it throws is that write's
// failure; it may also make the system refuse the write (the file made immutable, the disk
// filled). Unset (the normal case) it costs a test of one pointer.
using WriteHook = void (*)(const QString& path);
extern WriteHook g_writeHook;
inline void beforeWrite(const QString& path)
{
    if (g_writeHook) [[unlikely]]
        g_writeHook(path);
}

// Takes the lock fl describes on fd (F_OFD_SETLK), waiting while another handle holds a
// conflicting one, up to lockWaitLimit() (inside a LockWaitScope: up to the scope's deadline).
// 0 when it is held, ETIMEDOUT when the wait ran out, else the system's error. An uncontended
// lock costs the one system call it always cost; a contended one is asked for again after
// sleeps that grow to 50 ms.
int waitForLock(int fd, struct flock& fl);

namespace detail {
// The operation this thread runs: its deadline is set by its first wait. Here, not in the
// engine's source, so that a scope costs a few instructions where it is made: a walk through a
// table makes several per record.
struct OperationWaits {
    int depth = 0;
    bool noWait = false;
    bool started = false;
    // scopes made on this thread so far: whether another operation ran between two calls
    std::uint64_t begun = 0;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point since; // when the bound began (with deadline)
};
extern constinit thread_local OperationWaits t_operationWaits;
} // namespace detail

// One bound for all the waits of one operation of the engine (an append, a commit, a seek, an
// open): its waits end together at lockWaitLimit() after the first of them began, and one that
// begins after that makes one try. A change that has to lock several files, or an error path
// after a wait ran out, so never waits a second bound. Scopes nest: the outermost one's deadline
// holds. The NoWait kind is for error paths and repairs that must not wait at all: every lock
// is tried once. Scopes belong to the thread they were made on.
class LockWaitScope {
public:
    enum NoWaitTag { NoWait };
    LockWaitScope() noexcept : m_noWait(false)
    {
        ++detail::t_operationWaits.depth;
        ++detail::t_operationWaits.begun;
    }
    explicit LockWaitScope(NoWaitTag) noexcept : m_noWait(true), m_savedNoWait(detail::t_operationWaits.noWait)
    {
        ++detail::t_operationWaits.depth;
        ++detail::t_operationWaits.begun;
        detail::t_operationWaits.noWait = true;
    }
    ~LockWaitScope()
    {
        detail::OperationWaits& w = detail::t_operationWaits;
        if (m_noWait)
            w.noWait = m_savedNoWait;
        if (--w.depth == 0)
            w.started = false;
    }
    LockWaitScope(const LockWaitScope&) = delete;
    LockWaitScope& operator=(const LockWaitScope&) = delete;

private:
    bool m_noWait;
    bool m_savedNoWait = false;
};
// One operation made of several calls (a table's open and the index files added to it, each
// with its own scope): the bound of its waits as one call left it, taken up by the next. keep()
// inside the outermost scope of a call; resume() first thing inside the outermost scope of the
// next: when no other operation began on the thread in between, its waits end at the deadline
// the earlier ones set (true: the operation goes on), else the call has a bound of its own.
class LockWaitCarry {
public:
    void keep() noexcept;
    bool resume() noexcept;

private:
    const detail::OperationWaits* m_thread = nullptr; // null: nothing kept
    std::uint64_t m_begun = 0;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_since;
};
// The error of a wait that ran out, naming the file and how long this thread's last wait that
// ran out really lasted: the whole wait of its operation, since the operation's bound began (a
// wait for the third of several locks says the time the first two took as well); no time at all
// for a lock tried once.
[[noreturn]] void throwLockWaitExpired(const QString& path);
std::chrono::milliseconds lastLockWait();

// Who is told while a wait for a lock held elsewhere lasts (the program shows the planner that it
// waits for another workstation): on the waiting thread, once the wait has lasted
// kLockWaitNotice, then every kLockWaitRepeat or so while it lasts, and once more when it ends
// (ended true), whether the lock was had or not. path: the file whose lock is waited for. It is
// called between two tries for the lock, in the middle of an operation of the engine: it must
// not use a table itself, and what it throws is dropped. Empty: nobody is told.
using LockWaitObserver = std::function<void(const QString& path, std::chrono::milliseconds waited, bool ended)>;
inline constexpr std::chrono::milliseconds kLockWaitNotice{1000};
inline constexpr std::chrono::milliseconds kLockWaitRepeat{200};
void setLockWaitObserver(LockWaitObserver observer);

// One wait for a lock as the observer hears of it: made when the first try found the lock held,
// poll() between the tries, the end told when it goes. The engine's waits have one each; a caller
// that waits for a lock by trying again itself (a file lock of a whole table) makes its own.
class LockWaitReport {
public:
    explicit LockWaitReport(int fd); // the file's path is looked up only when it is told
    explicit LockWaitReport(QString path);
    ~LockWaitReport();
    LockWaitReport(const LockWaitReport&) = delete;
    LockWaitReport& operator=(const LockWaitReport&) = delete;
    void poll();

private:
    void tell(bool ended) noexcept;

    int m_fd = -1;
    QString m_path;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_told{};
    bool m_telling = false;
};
// Tries a lock that is taken without waiting (a table's file lock, a record lock: tryLock) again
// until it is had or `deadline` passes, pausing a little longer each time and telling the
// observer as the engine's own waits do (path: the file). `between` runs at each pause (the
// caller's own word of the wait). True when the lock was had.
// record: the lock is one record's (its number, and what it is where the caller can tell it):
// while the wait lasts, waitedRecord() on this thread says so, so that whoever is told of the
// wait can say that a record of the file is held, not the file.
struct WaitedRecord {
    std::uint32_t recno = 0; // 0: not a record's lock
    QString name; // "der Zähler für die Objektprofile"; empty: the record by its number
};
bool retryLock(const std::function<bool()>& tryLock, const QDeadlineTimer& deadline, const QString& path,
               const std::function<void()>& between = {}, const WaitedRecord& record = {});
// The record the lock waited for on this thread is (recno 0 outside a wait for a record's lock).
const WaitedRecord& waitedRecord();
// The deadline of such a wait as the engine's own waits have it: none at all inside a NoWait
// scope, the operation's one bound inside a LockWaitScope (begun by this wait when it is the
// first), else lockWaitLimit() from now.
QDeadlineTimer lockWaitDeadline();
// The path of an open descriptor (for errors about a descriptor opened by name elsewhere).
QString pathOfDescriptor(int fd);

// Renames a file written beside `target` (and fsynced by the caller) over the target, then
// fsyncs the folder: a crash leaves either the old or the new file. syncFolder false: the rename
// reaches the disk whenever the system writes it (for files that can always be made again).
void atomicReplace(const QString& target, const QString& tempPath);
void atomicReplace(const QString& target, const QString& tempPath, bool syncFolder);
// The same rename for a file that is no temporary copy (one staged for a later start): where the
// system refuses it, the file stays where it was, for the next try.
void moveIntoPlace(const QString& target, const QString& source, bool syncFolder = true);
// Several files built beside those they replace (and synced by their builders), put in place
// together: a table with its memo and index files, or the index files of a table. Each new file
// swaps names with the old one (the old file goes on under the staged name), so that where the
// system refuses one of them, those swapped before it swap back, the last first, and the call that
// fails has changed nothing (its builders remove the staged files as they would have anyway). Once
// all are in place the old files go. A file system that cannot swap two names (a network drive)
// keeps the old file under a second name (a link) instead; one without links gives that file no way
// back, nor has a file whose way back the system refuses: the way back ends there, and the files
// from the first up to it stay new (stayed()). Each swap is a write of the file it replaces for the
// write hook.
class Replacement {
public:
    Replacement() = default;
    ~Replacement(); // the old files go, where all are in place
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    // index: the old file, under the name of an index build (see removeLeftoverIndexBuilds), is
    // locked for as long as it may go back, so that no opener removes it as a stopped build's
    // leftover meanwhile (one that a process which was stopped left is removed so).
    void add(const QString& target, const QString& staged, bool index = false);
    // Puts the files in place in the order they were added. A refusal is thrown after the way
    // back. syncFolder: the renames reach the disk before it returns (see atomicReplace).
    void place(bool syncFolder);
    // After place() threw: how many of the files, from the first, are the new ones (0: every file
    // is the old one again).
    std::size_t stayed() const { return m_stayed; }
    std::size_t size() const { return m_items.size(); }
    // Tests: as on a file system that cannot swap two names.
    static inline std::atomic<bool> s_withoutSwap{false};

private:
    enum class Way { None, Swapped, Linked, Created };
    struct Item {
        QString target;
        QString staged;
        bool index = false;
        Way way = Way::None; // how it was put in place, and so the way back
        QString aside; // Linked: the old file's second name
        int held = -1; // the old file, locked (index)
    };
    void placeOne(Item& it);
    std::size_t goBack(std::size_t placed) noexcept;
    static void release(Item& it) noexcept;
    void syncFolders(std::size_t n) const noexcept;
    std::vector<Item> m_items;
    std::size_t m_stayed = 0;
};
// Opens a table file for writing and holds it alone, as an exclusive opener (Table::open) does,
// for as long as `file` is open: another opener's share lock refuses it with the open error an
// exclusive open meets there (EWOULDBLOCK).
void holdAlone(File& file, const QString& path);
// Writes bytes under a temporary name beside the target, syncs them and renames them over the
// target (atomicReplace): a crash leaves either the old file or the whole new one.
void replaceDurably(const QString& target, const QByteArray& bytes);

// The classic drivers' "hard commit": when on, every commit and every index build waits until
// its data is on the disk (fsync). Off (the default), commit hands every change to the operating
// system, which survives a crash of the program; whole-table rewrites (pack, copies, new tables)
// are synced either way.
void setHardCommit(bool on);
bool hardCommit();
// A unique temporary name beside a file ("NAME.DBF" -> "NAME.DBF.tmp-<pid>-<n>").
QString tempPathBeside(const QString& target);
// Index files are built beside their place under such a name, locked (flock) from their
// creation until they are renamed into place. Removes those in the folder that a build which was
// stopped left behind: their process is gone here and nobody holds their lock. index: only the
// builds of that index file (one kept outside its table's folder).
void removeLeftoverIndexBuilds(const QString& folder, const QString& index = {});
// The names of those files, removing nothing (for a check that changes nothing).
QStringList leftoverIndexBuilds(const QString& folder, const QString& index = {});
// A new name in the temporary folder for a read-only handle's private copy of an index file
// ("orbi-xbase-<pid>-<n>.cdx"); removeLeftoverPrivateCopies removes those (and their builds) that
// a reader which was stopped left there, by the same rules.
QString privateCopyPath(bool cdx);
void removeLeftoverPrivateCopies();
void fsyncDirectoryOf(const QString& path);

} // namespace orbi::xbase
