#include "platform/xbase/fileio.h"

#include "platform/xbase/error.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbi::xbase {

WriteHook g_writeHook = nullptr;

namespace {
constexpr std::size_t kMaxPending = 256 * 1024;

QByteArray hostBytes(const QString& path) { return QFile::encodeName(path); }
} // namespace

File::~File() { close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_writable = other.m_writable;
        m_writeBehind = other.m_writeBehind;
        m_end = other.m_end;
        m_path = std::move(other.m_path);
        m_pending = std::move(other.m_pending);
        m_pendingOff = other.m_pendingOff;
        other.m_fd = -1;
        other.m_pending.clear();
    }
    return *this;
}

void File::fail(int genCode, const char* what, int err) const
{
    throw Error(genCode, QString::fromLatin1(what), m_path, err);
}

void File::open(const QString& path, Mode mode)
{
    close();
    m_path = path;
    const int flags = (mode == Mode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    int fd;
    do {
        fd = ::open(hostBytes(path).constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail(EG_OPEN, "Open error", errno);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail(EG_OPEN, "Open error", EISDIR);
    }
    m_fd = fd;
    m_end = -1;
    m_writable = mode == Mode::ReadWrite;
}

void File::create(const QString& path)
{
    close();
    m_path = path;
    int fd;
    do {
        fd = ::open(hostBytes(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail(EG_CREATE, "Create error", errno);
    m_fd = fd;
    m_end = -1;
    m_writable = true;
}

void File::close() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_end = -1;
    m_pending.clear();
}

bool File::shareLock(bool exclusive)
{
    for (;;) {
        if (::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return false;
        fail(EG_OPEN, "Share mode error", errno);
    }
}

std::size_t File::readAt(std::uint64_t off, void* buf, std::size_t n)
{
    if (!m_pending.empty() && off < m_pendingOff + m_pending.size() && off + n > m_pendingOff)
        flushPending();
    std::size_t done = 0;
    auto* p = static_cast<std::uint8_t*>(buf);
    while (done < n) {
        const ssize_t r = ::pread(m_fd, p + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            fail(EG_READ, "Read error", errno);
        }
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

void File::readExact(std::uint64_t off, void* buf, std::size_t n, const char* what)
{
    if (readAt(off, buf, n) != n)
        throwCorrupt(m_path, QStringLiteral("%1 lies past the end of the file").arg(QLatin1String(what)));
}

[[gnu::always_inline]] inline void File::writeThrough(std::uint64_t off, const std::uint8_t* p, std::size_t n, std::size_t& done)
{
    done = 0;
    beforeWrite(m_path);
    while (done < n) {
        const ssize_t w = ::pwrite(m_fd, p + done, n - done, static_cast<off_t>(off + done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            m_end = -1;
            fail(EG_WRITE, "Write error", errno);
        }
        done += static_cast<std::size_t>(w);
    }
    if (m_end >= 0 && off + n > static_cast<std::uint64_t>(m_end))
        m_end = static_cast<std::int64_t>(off + n);
}

void File::writeAt(std::uint64_t off, const void* buf, std::size_t n)
{
    if (!m_writable)
        fail(EG_READONLY, "Write to a read-only file", EBADF);
    if (n == 0)
        return;
    const auto* p = static_cast<const std::uint8_t*>(buf);
    if (m_writeBehind) {
        if (!m_pending.empty()) {
            const std::uint64_t end = m_pendingOff + m_pending.size();
            if (off >= m_pendingOff && off + n <= end) { // rewrite inside the run
                std::memcpy(m_pending.data() + (off - m_pendingOff), p, n);
                return;
            }
            if (off >= m_pendingOff && off <= end && off + n - m_pendingOff <= kMaxPending) {
                const std::size_t inside = static_cast<std::size_t>(end - off);
                std::memcpy(m_pending.data() + (off - m_pendingOff), p, inside);
                m_pending.insert(m_pending.end(), p + inside, p + n);
                return;
            }
            flushPending();
        }
        if (n < kMaxPending) {
            m_pendingOff = off;
            m_pending.assign(p, p + n);
            return;
        }
    }
    std::size_t done = 0;
    writeThrough(off, p, n, done);
}

// The run is written from where it is kept and let go only once the system took all of it: one
// refused (a file made immutable, a full disk) is the error of this flush and is written by the
// next one, as the values of a change that failed are by an explicit commit.
void File::flushPending()
{
    if (m_pending.empty())
        return;
    if (m_kept.on && !m_kept.flushed) {
        m_kept.endBefore = endNow();
        m_kept.under.resize(m_pendingOff < m_kept.endBefore ? std::min<std::size_t>(m_pending.size(), m_kept.endBefore - m_pendingOff) : 0);
        const ssize_t got = m_kept.under.empty() ? 0 : ::pread(m_fd, m_kept.under.data(), m_kept.under.size(), static_cast<off_t>(m_pendingOff));
        m_kept.under.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    writeRun(m_pendingOff, m_pending.data(), m_pending.size());
    if (m_kept.on && !m_kept.flushed) {
        m_kept.flushed = true;
        m_kept.off = m_pendingOff;
        m_kept.data.assign(m_pending.begin(), m_pending.end());
    }
    m_pending.clear(); // keeps the capacity for the next run
}

void File::takeBackRun()
{
    if (!m_kept.flushed)
        return;
    m_kept.flushed = false;
    if (!m_pending.empty())
        return; // a run begun since: the call wrote on after the flush, nothing to go back to
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    if (end >= 0 && static_cast<std::uint64_t>(end) > m_kept.endBefore) {
        beforeWrite(m_path);
        m_end = -1;
        if (::ftruncate(m_fd, static_cast<off_t>(m_kept.endBefore)) != 0)
            fail(EG_WRITE, "Write error (truncate)", errno);
    }
    if (!m_kept.under.empty()) {
        std::size_t done = 0;
        writeThrough(m_kept.off, m_kept.under.data(), m_kept.under.size(), done);
    }
    m_pending.swap(m_kept.data); // pending again
    m_pendingOff = m_kept.off;
}

void File::writeWhole(std::uint64_t off, const void* buf, std::size_t n)
{
    if (!m_writable)
        fail(EG_READONLY, "Write to a read-only file", EBADF);
    flushPending();
    if (n > 0)
        writeRun(off, static_cast<const std::uint8_t*>(buf), n);
}

std::uint64_t File::endNow()
{
    if (m_end >= 0)
        return static_cast<std::uint64_t>(m_end);
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    if (end < 0)
        fail(EG_READ, "Read error (seek)", errno);
    if (m_writeBehind)
        m_end = end;
    return static_cast<std::uint64_t>(end);
}

// A full disk may take the first part of a write that grows the file: that part goes again (the
// file cut back to where it ended, the bytes the write began on before the end, an end mark,
// written back), so that the refused write has changed nothing. The file's end is asked for once
// per write, which for the runs of appends is once for many records; a handle alone with the file
// knows it (m_end).
void File::writeRun(std::uint64_t off, const std::uint8_t* p, std::size_t n)
{
    const off_t endBefore = m_end >= 0 ? static_cast<off_t>(m_end) : ::lseek(m_fd, 0, SEEK_END);
    if (m_writeBehind && endBefore >= 0)
        m_end = endBefore;
    std::vector<std::uint8_t> under; // the bytes before the end that the write goes over
    if (endBefore >= 0 && off < static_cast<std::uint64_t>(endBefore) && off + n > static_cast<std::uint64_t>(endBefore)) {
        under.resize(static_cast<std::size_t>(static_cast<std::uint64_t>(endBefore) - off));
        const ssize_t got = ::pread(m_fd, under.data(), under.size(), static_cast<off_t>(off));
        under.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    writeRunOver(off, p, n, endBefore, under.data(), under.size());
}

void File::writeWhole(std::uint64_t off, const void* buf, std::size_t n, std::uint64_t endBefore, const std::uint8_t* under, std::size_t underLen)
{
    if (!m_writable)
        fail(EG_READONLY, "Write to a read-only file", EBADF);
    flushPending();
    if (n > 0)
        writeRunOver(off, static_cast<const std::uint8_t*>(buf), n, static_cast<std::int64_t>(endBefore), under, underLen);
}

void File::writeRunOver(std::uint64_t off, const std::uint8_t* p, std::size_t n, std::int64_t endBefore, const std::uint8_t* underData,
                        std::size_t underLen)
{
    const std::span<const std::uint8_t> under(underData, underLen);
    std::size_t done = 0;
    try {
        writeThrough(off, p, n, done);
    } catch (const Error&) {
        if (done > 0 && endBefore >= 0) {
            const auto end = static_cast<std::uint64_t>(endBefore);
            bool back = off + n > end; // else a write inside the file, whose old bytes are gone
            // (asked again: an end this handle knew is not trusted to cut the file to)
            if (back && off + done > end && ::lseek(m_fd, 0, SEEK_END) > endBefore)
                back = ::ftruncate(m_fd, endBefore) == 0;
            const std::size_t over = std::min(done, under.size());
            if (back && over > 0)
                back = ::pwrite(m_fd, under.data(), over, static_cast<off_t>(off)) == static_cast<ssize_t>(over);
            if (!back)
                logLine(QStringLiteral("%1: a write that failed part way could not be taken back (%2 of %3 bytes at %4 are in the file)")
                            .arg(m_path)
                            .arg(done)
                            .arg(n)
                            .arg(off));
        }
        throw;
    }
}

void File::flush() { flushPending(); }

void File::writeNow(std::uint64_t off, const void* buf, std::size_t n)
{
    if (!m_writable)
        fail(EG_READONLY, "Write to a read-only file", EBADF);
    if (!m_pending.empty())
        flushPending();
    std::size_t done = 0;
    if (n > 0)
        writeThrough(off, static_cast<const std::uint8_t*>(buf), n, done);
}

void File::sync()
{
    flushPending();
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        fail(EG_WRITE, "Write error (fsync)", errno);
}

void File::truncate(std::uint64_t size)
{
    flushPending();
    beforeWrite(m_path);
    m_end = -1;
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
        fail(EG_WRITE, "Write error (truncate)", errno);
    if (m_writeBehind)
        m_end = static_cast<std::int64_t>(size);
}

void File::extend(std::uint64_t size)
{
    flushPending();
    m_end = -1;
    const off_t was = ::lseek(m_fd, 0, SEEK_END);
    if (was < 0)
        fail(EG_READ, "Read error (seek)", errno);
    if (static_cast<std::uint64_t>(was) >= size) {
        if (m_writeBehind)
            m_end = was;
        return;
    }
    beforeWrite(m_path);
    int rc;
    do {
        rc = ::fallocate(m_fd, 0, was, static_cast<off_t>(size - static_cast<std::uint64_t>(was)));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        if (m_writeBehind)
            m_end = static_cast<std::int64_t>(size);
        return;
    }
    const int err = errno;
    if (err == EOPNOTSUPP || err == ENOSYS) {
        if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
            fail(EG_WRITE, "Write error (truncate)", errno);
        if (m_writeBehind)
            m_end = static_cast<std::int64_t>(size);
        return;
    }
    // a file system may have grown the file by what it had room for
    if (::lseek(m_fd, 0, SEEK_END) > was && ::ftruncate(m_fd, was) != 0)
        logLine(QStringLiteral("%1: the room taken for a growth that failed could not be given back").arg(m_path));
    fail(EG_WRITE, "Write error", err);
}

// The end of the file through lseek rather than fstat: a stat reads the file's times, and once
// they have been read the next write must give the file a finer, new time stamp (an inode update
// in the journal), which made the write after each size check of a shared append a third dearer.
// Reads and writes use explicit offsets, so the file position it moves is never used.
std::uint64_t File::size()
{
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    if (end < 0)
        fail(EG_READ, "Read error (seek)", errno);
    if (m_writeBehind)
        m_end = end;
    std::uint64_t s = static_cast<std::uint64_t>(end);
    if (!m_pending.empty())
        s = std::max<std::uint64_t>(s, m_pendingOff + m_pending.size());
    return s;
}

namespace {
struct flock byteRange(short type, std::uint64_t off, std::uint64_t len)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    return fl;
}
} // namespace

namespace {
// -1: not decided yet (the environment is read on the first wait)
std::atomic<long long> g_lockWaitMs{-1};
} // namespace

void setLockWaitLimit(std::chrono::milliseconds limit) { g_lockWaitMs.store(std::max<long long>(0, limit.count())); }

std::chrono::milliseconds lockWaitLimit()
{
    long long ms = g_lockWaitMs.load(std::memory_order_relaxed);
    if (ms < 0) {
        bool ok = false;
        const long long fromEnv = qEnvironmentVariable("ORBI_XBASE_LOCK_WAIT_MS").toLongLong(&ok);
        ms = ok && fromEnv >= 0 ? fromEnv : kDefaultLockWait.count();
        long long unset = -1;
        if (!g_lockWaitMs.compare_exchange_strong(unset, ms))
            ms = unset; // set meanwhile
    }
    return std::chrono::milliseconds(ms);
}

namespace {

// One try for the lock, asked again when a signal interrupted it: 0, or the reason it failed.
int tryLock(int fd, struct flock& fl)
{
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

} // namespace

namespace detail {
constinit thread_local OperationWaits t_operationWaits;
} // namespace detail

void LockWaitCarry::keep() noexcept
{
    const detail::OperationWaits& w = detail::t_operationWaits;
    m_thread = &w;
    m_begun = w.begun;
    m_started = w.started;
    m_deadline = w.deadline;
    m_since = w.since;
}

bool LockWaitCarry::resume() noexcept
{
    detail::OperationWaits& w = detail::t_operationWaits;
    // the scope of this call is the only one made since
    const bool goesOn = m_thread == &w && w.depth == 1 && w.begun == m_begun + 1;
    if (goesOn && m_started && !w.started) {
        w.started = true;
        w.deadline = m_deadline;
        w.since = m_since;
    }
    m_thread = nullptr;
    return goesOn;
}

namespace {
// How long the last wait of this thread that ran out lasted (what its error says).
thread_local std::chrono::milliseconds t_lastWait{0};

// The bound of this thread's operation begins (its first wait, or a caller that asks for its
// deadline).
void startBound(detail::OperationWaits& w)
{
    w.since = std::chrono::steady_clock::now();
    w.deadline = w.since + lockWaitLimit();
    w.started = true;
}

// A wait that began at `begun` ran out: the time its operation waited, since the operation's
// bound began (the waits for its earlier locks count as well). A lock tried once waited nothing.
void noteWaitRanOut(std::chrono::steady_clock::time_point begun)
{
    const detail::OperationWaits& w = detail::t_operationWaits;
    const auto now = std::chrono::steady_clock::now();
    if (!w.noWait && w.depth > 0 && w.started && w.since < begun)
        begun = w.since;
    t_lastWait = std::chrono::duration_cast<std::chrono::milliseconds>(now - begun);
}
} // namespace

QDeadlineTimer lockWaitDeadline()
{
    detail::OperationWaits& w = detail::t_operationWaits;
    if (w.noWait)
        return QDeadlineTimer(0);
    if (w.depth == 0)
        return QDeadlineTimer(lockWaitLimit());
    if (!w.started)
        startBound(w);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(w.deadline - std::chrono::steady_clock::now());
    return QDeadlineTimer(std::max(left, std::chrono::milliseconds(0)));
}

int waitForLock(int fd, struct flock& fl)
{
    const struct flock wanted = fl;
    int failed = tryLock(fd, fl);
    if (failed != EAGAIN && failed != EACCES)
        return failed;
    // Held by another handle. The holder's release wakes nobody here: the lock is asked for
    // again after a sleep that doubles up to 50 ms, which a hold of an index change (a few
    // milliseconds) at most doubles, until the limit is reached.
    const auto begun = std::chrono::steady_clock::now();
    const auto expired = [&] {
        noteWaitRanOut(begun);
        return ETIMEDOUT;
    };
    if (detail::t_operationWaits.noWait)
        return expired();
    std::chrono::steady_clock::time_point deadline;
    if (detail::t_operationWaits.depth > 0) {
        if (!detail::t_operationWaits.started)
            startBound(detail::t_operationWaits);
        deadline = detail::t_operationWaits.deadline;
    } else {
        deadline = std::chrono::steady_clock::now() + lockWaitLimit();
    }
    std::chrono::microseconds pause{100};
    LockWaitReport report(fd);
    for (;;) {
        report.poll();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return expired();
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(50000));
        fl = wanted;
        failed = tryLock(fd, fl);
        if (failed != EAGAIN && failed != EACCES)
            return failed;
    }
}

namespace {
std::mutex g_observerMutex;
LockWaitObserver g_observer;

LockWaitObserver lockWaitObserver()
{
    const std::lock_guard lock(g_observerMutex);
    return g_observer;
}
} // namespace

void setLockWaitObserver(LockWaitObserver observer)
{
    const std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
}

LockWaitReport::LockWaitReport(int fd) : m_fd(fd), m_start(std::chrono::steady_clock::now()) {}

LockWaitReport::LockWaitReport(QString path) : m_path(std::move(path)), m_start(std::chrono::steady_clock::now()) {}

LockWaitReport::~LockWaitReport()
{
    if (m_telling)
        tell(true);
}

void LockWaitReport::poll()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_start < kLockWaitNotice || (m_telling && now - m_told < kLockWaitRepeat))
        return;
    m_telling = true;
    m_told = now;
    tell(false);
}

void LockWaitReport::tell(bool ended) noexcept
{
    try {
        const LockWaitObserver observer = lockWaitObserver();
        if (!observer)
            return;
        if (m_path.isEmpty() && m_fd >= 0)
            m_path = pathOfDescriptor(m_fd);
        observer(m_path,
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start),
                 ended);
    } catch (...) {
        // the wait goes on (or ends) as it would without anyone told
    }
}

namespace {
thread_local WaitedRecord t_waitedRecord;
} // namespace

const WaitedRecord& waitedRecord() { return t_waitedRecord; }

bool retryLock(const std::function<bool()>& tryLock, const QDeadlineTimer& deadline, const QString& path,
               const std::function<void()>& between, const WaitedRecord& record)
{
    if (tryLock())
        return true;
    const auto begun = std::chrono::steady_clock::now();
    // set before the report, so that its last word (when it ends) still knows the record
    struct Waiting {
        WaitedRecord saved;
        explicit Waiting(const WaitedRecord& r)
            : saved(std::exchange(t_waitedRecord, r))
        {
        }
        ~Waiting() { t_waitedRecord = std::move(saved); }
    } waiting(record);
    LockWaitReport report(path);
    for (auto pause = std::chrono::milliseconds(1); !tryLock(); pause = std::min(pause * 2, std::chrono::milliseconds(20))) {
        if (deadline.hasExpired()) {
            noteWaitRanOut(begun);
            return false;
        }
        report.poll();
        if (between)
            between();
        std::this_thread::sleep_for(pause);
    }
    return true;
}

std::chrono::milliseconds lastLockWait() { return t_lastWait; }

void throwLockWaitExpired(const QString& path)
{
    throw Error(EG_LOCK,
                QStringLiteral("Lock error: another workstation holds the lock of the file (waited %1 s)")
                    .arg(static_cast<double>(t_lastWait.count()) / 1000.0, 0, 'f', 1),
                path, EWOULDBLOCK);
}

QString pathOfDescriptor(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? QFile::decodeName(QByteArray(target, static_cast<qsizetype>(n))) : QString();
}

bool File::lockRange(std::uint64_t off, std::uint64_t len, bool exclusive, bool wait)
{
    struct flock fl = byteRange((exclusive && m_writable) ? F_WRLCK : F_RDLCK, off, len);
    if (wait) {
        const int err = waitForLock(m_fd, fl);
        if (err == ETIMEDOUT)
            throwLockWaitExpired(m_path);
        if (err != 0)
            fail(EG_LOCK, "Lock error", err);
        return true;
    }
    for (;;) {
        if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return false;
        fail(EG_LOCK, "Lock error", errno);
    }
}

void File::unlockRange(std::uint64_t off, std::uint64_t len)
{
    struct flock fl = byteRange(F_UNLCK, off, len);
    while (::fcntl(m_fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
}

bool File::lockedElsewhere(std::uint64_t off, std::uint64_t len)
{
    struct flock fl = byteRange(F_WRLCK, off, len);
    if (::fcntl(m_fd, F_OFD_GETLK, &fl) != 0)
        return true; // unknown: taken as held, so that nothing is done behind a holder's back
    return fl.l_type != F_UNLCK;
}

QString tempPathBeside(const QString& target)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("%1.tmp-%2-%3").arg(target).arg(::getpid()).arg(counter.fetch_add(1));
}

namespace {
bool sameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "<pid>-<n>" ending a name; 0 when the name does not end so.
long pidAndNumber(std::string_view s)
{
    long pid = 0;
    std::size_t i = 0, digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 10; ++i, ++digits)
        pid = pid * 10 + (s[i] - '0');
    if (digits == 0 || i >= s.size() || s[i] != '-' || i + 1 == s.size())
        return 0;
    for (++i; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return 0;
    return pid;
}

// The process of "<name>.CDX.tmp-<pid>-<n>" or "<name>.NTX.tmp-<pid>-<n>"; 0 for other names.
long buildProcess(std::string_view name)
{
    const std::size_t at = name.rfind(".tmp-");
    if (at == std::string_view::npos || at < 5)
        return 0;
    const std::string_view ext = name.substr(at - 4, 4);
    if (!sameLetters(ext, ".cdx") && !sameLetters(ext, ".ntx"))
        return 0;
    return pidAndNumber(name.substr(at + 5));
}

constexpr std::string_view kPrivatePrefix = "orbi-xbase-";

// The process of a private copy "orbi-xbase-<pid>-<n>.cdx" (or .ntx), or of its build
// "orbi-xbase-<pid>-<n>.cdx.tmp-<pid>-<m>"; 0 for other names.
long privateCopyProcess(std::string_view name)
{
    if (name.substr(0, kPrivatePrefix.size()) != kPrivatePrefix)
        return 0;
    if (const long pid = buildProcess(name))
        return pid;
    if (name.size() < kPrivatePrefix.size() + 4)
        return 0;
    const std::string_view ext = name.substr(name.size() - 4);
    if (ext != ".cdx" && ext != ".ntx")
        return 0;
    return pidAndNumber(name.substr(kPrivatePrefix.size(), name.size() - kPrivatePrefix.size() - 4));
}

// Calls found(fd of the folder, name) for every file of the folder that a stopped process left:
// its name gives a process (owner), that process is gone here, and nobody holds the file's lock
// (a process of another machine that works in a shared folder holds it while it writes the
// file); the file is locked by us during the call. prefix: only names that begin with it (in
// either spelling). Read with the system's directory calls: a table is opened often, and this
// runs at every opening.
template <typename Found>
void forEachStopped(const QString& folder, long (*owner)(std::string_view), std::string_view prefix, Found&& found)
{
    const QByteArray dirPath = hostBytes(folder);
    DIR* dir = ::opendir(dirPath.constData());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (!prefix.empty() && (name.size() < prefix.size() || !sameLetters(name.substr(0, prefix.size()), prefix)))
            continue;
        const long pid = owner(name);
        // a process that runs here (or that we may not ask about) may still be writing it
        if (pid <= 0 || pid > 0x7FFFFFFF || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            found(::dirfd(dir), e->d_name);
        ::close(fd);
    }
    ::closedir(dir);
}

QByteArray buildPrefix(const QString& index)
{
    return index.isEmpty() ? QByteArray() : hostBytes(QFileInfo(index).fileName() + QStringLiteral(".tmp-"));
}
} // namespace

QStringList leftoverIndexBuilds(const QString& folder, const QString& index)
{
    QStringList names;
    const QByteArray prefix = buildPrefix(index);
    forEachStopped(folder, buildProcess, std::string_view(prefix.constData(), static_cast<std::size_t>(prefix.size())),
                   [&](int, const char* name) { names << QFile::decodeName(name); });
    names.sort();
    return names;
}

void removeLeftoverIndexBuilds(const QString& folder, const QString& index)
{
    const QByteArray prefix = buildPrefix(index);
    forEachStopped(folder, buildProcess, std::string_view(prefix.constData(), static_cast<std::size_t>(prefix.size())),
                   [&](int dirFd, const char* name) {
                       if (::unlinkat(dirFd, name, 0) == 0)
                           logLine(QStringLiteral("%1/%2: removed, left by an index build that was stopped").arg(folder, QFile::decodeName(name)));
                   });
}

QString privateCopyPath(bool cdx)
{
    static std::atomic<int> counter{0};
    const QString folder = QDir::tempPath();
    if (folder.isEmpty()) // TMPDIR names no folder: nothing goes into the current one instead
        throw Error(EG_CREATE, QStringLiteral("Create error: the temporary folder (TMPDIR) does not exist"), qEnvironmentVariable("TMPDIR"), ENOENT);
    return QDir(folder)
        .filePath(QStringLiteral("%1%2-%3%4").arg(QLatin1String(kPrivatePrefix.data(), static_cast<qsizetype>(kPrivatePrefix.size()))).arg(::getpid()).arg(counter++).arg(cdx ? ".cdx" : ".ntx"));
}

void removeLeftoverPrivateCopies()
{
    const QString folder = QDir::tempPath();
    if (folder.isEmpty())
        return;
    forEachStopped(folder, privateCopyProcess, kPrivatePrefix, [&](int dirFd, const char* name) {
        if (::unlinkat(dirFd, name, 0) == 0)
            logLine(QStringLiteral("%1/%2: removed, a private copy of an index left by a reader that was stopped").arg(folder, QFile::decodeName(name)));
    });
}

void fsyncDirectoryOf(const QString& path)
{
    const QByteArray dir = hostBytes(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void atomicReplace(const QString& target, const QString& tempPath) { atomicReplace(target, tempPath, true); }

void atomicReplace(const QString& target, const QString& tempPath, bool syncFolder)
{
    try {
        moveIntoPlace(target, tempPath, false);
    } catch (const Error&) {
        ::unlink(hostBytes(tempPath).constData());
        throw;
    }
    if (syncFolder)
        fsyncDirectoryOf(target);
}

void moveIntoPlace(const QString& target, const QString& source, bool syncFolder)
{
    if (::rename(hostBytes(source).constData(), hostBytes(target).constData()) != 0)
        throw Error(EG_WRITE, QStringLiteral("Cannot put the rewritten file in place"), target, errno);
    if (syncFolder)
        fsyncDirectoryOf(target);
}

Replacement::~Replacement()
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        Item& it = m_items[i];
        // in place: the old file, kept under the staged name or a second one, goes
        if (i < m_stayed && it.way == Way::Swapped)
            ::unlink(hostBytes(it.staged).constData());
        if (!it.aside.isEmpty())
            ::unlink(hostBytes(it.aside).constData());
        release(it);
    }
}

void Replacement::release(Item& it) noexcept
{
    it.aside.clear();
    if (it.held >= 0)
        ::close(it.held);
    it.held = -1;
}

void Replacement::add(const QString& target, const QString& staged, bool index)
{
    Item it;
    it.target = target;
    it.staged = staged;
    it.index = index;
    m_items.push_back(std::move(it));
}

void Replacement::placeOne(Item& it)
{
    const QByteArray target = hostBytes(it.target);
    const QByteArray staged = hostBytes(it.staged);
    beforeWrite(it.target);
    if (it.index) {
        it.held = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
        if (it.held >= 0)
            (void)::flock(it.held, LOCK_SH | LOCK_NB);
    }
    if (!s_withoutSwap.load(std::memory_order_relaxed)) {
        if (::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
            it.way = Way::Swapped;
            return;
        }
        // ENOENT: nothing stands at the target to swap with
        const int err = errno;
        if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP && err != ENOENT)
            throw Error(EG_WRITE, QStringLiteral("Cannot put the rewritten file in place"), it.target, err);
    }
    // no swap here: the old file keeps a second name, where the file system gives one
    Way way = Way::Linked;
    const QString aside = tempPathBeside(it.target);
    if (::link(target.constData(), hostBytes(aside).constData()) == 0) {
        it.aside = aside;
    } else {
        const int err = errno;
        if (err == ENOENT)
            way = Way::Created; // nothing stood there: the way back takes the new file away again
        else if (err == EPERM || err == EOPNOTSUPP || err == EMLINK)
            way = Way::None; // no links here: no way back
        else
            throw Error(EG_WRITE, QStringLiteral("Cannot keep the file aside"), it.target, err);
    }
    if (::rename(staged.constData(), target.constData()) != 0) {
        const int err = errno;
        if (!it.aside.isEmpty())
            ::unlink(hostBytes(it.aside).constData());
        it.aside.clear();
        throw Error(EG_WRITE, QStringLiteral("Cannot put the rewritten file in place"), it.target, err);
    }
    it.way = way;
}

void Replacement::place(bool syncFolder)
{
    m_stayed = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        try {
            placeOne(m_items[i]);
        } catch (...) {
            release(m_items[i]);
            m_stayed = goBack(i);
            if (syncFolder)
                syncFolders(i);
            throw;
        }
    }
    m_stayed = m_items.size();
    if (syncFolder)
        syncFolders(m_items.size());
}

void Replacement::syncFolders(std::size_t n) const noexcept
{
    QStringList folders;
    for (std::size_t i = 0; i < n; ++i) {
        const QString folder = QFileInfo(m_items[i].target).absolutePath();
        if (!folders.contains(folder)) {
            folders << folder;
            fsyncDirectoryOf(m_items[i].target);
        }
    }
}

std::size_t Replacement::goBack(std::size_t placed) noexcept
{
    std::size_t stay = placed;
    for (; stay > 0; --stay) {
        Item& it = m_items[stay - 1];
        const QByteArray target = hostBytes(it.target);
        const QByteArray staged = hostBytes(it.staged);
        int err = 0;
        switch (it.way) {
        case Way::Swapped:
            if (::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0)
                err = errno;
            break;
        case Way::Linked:
            if (::rename(hostBytes(it.aside).constData(), target.constData()) != 0)
                err = errno;
            break;
        case Way::Created:
            if (::rename(target.constData(), staged.constData()) != 0)
                err = errno;
            break;
        case Way::None:
            err = EPERM; // the file system kept no second name
            break;
        }
        if (err != 0) {
            logLine(QStringLiteral("%1: the new file stays in place, the old one could not be put back (%2)")
                        .arg(it.target, QString::fromLocal8Bit(std::strerror(err))));
            break;
        }
        it.way = Way::None;
        release(it);
    }
    return stay;
}

void holdAlone(File& file, const QString& path)
{
    file.open(path, File::Mode::ReadWrite);
    if (!file.shareLock(true)) {
        file.close();
        throw Error(EG_OPEN, QStringLiteral("Open error: the table is in use elsewhere"), path, EWOULDBLOCK);
    }
}

void replaceDurably(const QString& target, const QByteArray& bytes)
{
    const QString temp = tempPathBeside(target);
    {
        File f;
        f.create(temp);
        f.writeAt(0, bytes.constData(), std::size_t(bytes.size()));
        f.flush();
        f.sync();
    }
    atomicReplace(target, temp);
}

namespace {
std::atomic<bool> g_hardCommit{false};
}

void setHardCommit(bool on) { g_hardCommit.store(on); }
bool hardCommit() { return g_hardCommit.load(); }

} // namespace orbi::xbase
