#pragma once
// A file made immutable (chattr +i) while the object lives: the system refuses every write into
// it, also through a mapping made before, and gives it back once the flag goes. held() is false
// where the process may not set the flag (it needs CAP_LINUX_IMMUTABLE) or the file system has
// none: a test then skips. The flag goes with the object also when a test fails half way, so that
// the temporary folder can be removed.
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orbi::test {

class ImmutableFile {
public:
    explicit ImmutableFile(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (m_fd < 0 || ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0)
            return;
        flags |= FS_IMMUTABLE_FL;
        m_held = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~ImmutableFile()
    {
        release();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool held() const { return m_held; }
    // The file can be written again (chattr -i).
    void release()
    {
        if (!m_held)
            return;
        int flags = 0;
        if (::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        m_held = false;
    }

private:
    int m_fd = -1;
    bool m_held = false;
};

} // namespace orbi::test
