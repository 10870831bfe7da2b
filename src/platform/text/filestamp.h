#pragma once
// What tells the text-file layers (INI, registry) that another object or process changed a file
// since it was read: device, inode, size and modification time. A rename-into-place changes the
// inode even when size and time happen to match.
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orbi::text {

struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

inline FileStamp fileStampOf(const QString& path)
{
    FileStamp s;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return s;
}

// Holds an exclusive flock on a path (a lock file or a folder) for its lifetime; serialises the
// read-modify-write of the text-file layers between processes. Without the path nothing is held:
// the layers then work as a single process would.
class ExclusiveFlock {
public:
    ExclusiveFlock(const QString& path, int openFlags)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), openFlags | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~ExclusiveFlock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    ExclusiveFlock(const ExclusiveFlock&) = delete;
    ExclusiveFlock& operator=(const ExclusiveFlock&) = delete;

private:
    int m_fd = -1;
};

} // namespace orbi::text
