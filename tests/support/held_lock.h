#pragma once
// A lock another workstation keeps: a process of its own takes the write lock of one byte of a
// file, as a workstation that stopped in the middle of a change of the file holds it, and keeps
// it until it is released (or the object goes). And the file as it lies on disk, to tell that
// nobody replaced or wrote it meanwhile.
#include "test_support.h"

#include "platform/xbase/fileio.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbi::test {

// Counts the waits for a lock held elsewhere that lasted long enough to be told (the engine tells
// a wait once it lasted xbase::kLockWaitNotice): one bound of waits is one such wait, whatever
// the load adds around it.
class WaitsTold {
public:
    WaitsTold()
    {
        xbase::setLockWaitObserver([this](const QString&, std::chrono::milliseconds, bool ended) {
            if (ended)
                ++m_waits;
        });
    }
    ~WaitsTold() { xbase::setLockWaitObserver({}); }
    WaitsTold(const WaitsTold&) = delete;
    WaitsTold& operator=(const WaitsTold&) = delete;

    int count() const { return m_waits.load(); }
    void reset() { m_waits = 0; }

private:
    std::atomic<int> m_waits{0};
};

// A file's identity and its bytes.
struct FileOnDisk {
    ino_t inode = 0;
    QByteArray bytes;
    bool operator==(const FileOnDisk&) const = default;
};
inline FileOnDisk fileOnDisk(const QString& host)
{
    struct stat st = {};
    ::stat(QFile::encodeName(host).constData(), &st);
    return {st.st_ino, readHostFile(host)};
}

class HeldLock {
public:
    HeldLock(const QString& file, std::uint64_t offset)
    {
        const QByteArray path = QFile::encodeName(file);
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0)
            return;
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only what a separate program would have: none of the test's files (a description of
            // one kept here would keep that file's locks after the test let them go).
            for (int fd = 3; fd < 65536; ++fd)
                if (fd != ready[1] && fd != release[0])
                    ::close(fd);
            const int fd = ::open(path.constData(), O_RDWR);
            struct flock fl = {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = static_cast<off_t>(offset);
            fl.l_len = 1;
            const bool held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
            (void)!::write(ready[1], held ? "h" : "x", 1);
            char c;
            while (::read(release[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char answer = 0;
        m_held = m_pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'h';
        ::close(ready[0]);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return m_held; }
    // The other workstation goes on: its lock is free once this returns.
    void release()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_pid > 0) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
        m_held = false;
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_held = false;
};

} // namespace orbi::test
