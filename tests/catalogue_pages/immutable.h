#pragma once
// Real refusals of the system for the catalogue pages' tests: a file or folder made immutable
// (no write into the file, no name added to or taken from the folder, whoever asks) and a limit
// on the size of the files the process writes (the kernel's answer to a full disk on an append or
// a new file). Making a file immutable takes a capability the tests may lack (CI need not run as
// root) or a file system without the attribute: held() then says so and the test skips that case.
#include <QFile>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace catpages_test {

class Immutable {
public:
    explicit Immutable(QString path) : m_path(std::move(path)) { m_held = set(true); }
    ~Immutable() { release(); }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;

    bool held() const { return m_held; }
    void release()
    {
        if (m_held)
            set(false);
        m_held = false;
    }

private:
    bool set(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QString m_path;
    bool m_held = false;
};

// For its lifetime no file of the process grows past `bytes`: the write that would is refused
// with EFBIG (its signal ignored), as a full disk refuses it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        struct rlimit limited = m_before;
        limited.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool set() const { return m_set; }

private:
    struct rlimit m_before {};
    void (*m_signal)(int) = SIG_DFL;
    bool m_set = false;
};

} // namespace catpages_test
