#pragma once
// Real refusals of the system for the tests: a file or folder made immutable (chattr +i: no write
// into the file, also through a mapping made before, no name added to or taken from the folder,
// whoever asks) and a limit on the size of the files the process writes (the kernel's answer to a
// full disk on an append or a new file).
//
// Setting the immutable flag needs CAP_LINUX_IMMUTABLE and a file system that has the flag; CI
// need not run as root. Where it cannot be set, held()/possible() say so and the test skips. The
// flag goes with the object also when a test fails half way, so that the temporary folder can be
// removed.
#include "platform/xbase/intent.h"

#include <QFile>
#include <QString>

#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace orbi::test {

// Sets or clears the immutable flag of a host file or folder; false when the system refuses that.
inline bool setImmutable(const QString& host, bool on)
{
    const int fd = ::open(QFile::encodeName(host).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A file or folder immutable while the object lives (or until release()).
class ImmutableFile {
public:
    explicit ImmutableFile(QString host) : m_host(std::move(host)) { m_held = setImmutable(m_host, true); }
    ~ImmutableFile() { release(); }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool held() const { return m_held; }
    // The file can be written again (chattr -i).
    void release()
    {
        if (m_held)
            setImmutable(m_host, false);
        m_held = false;
    }

private:
    QString m_host;
    bool m_held = false;
};

// A table file the system refuses to write, made immutable while the program has it open at the
// exact step of a change where the table engine has come to a point `past` times (0: at once).
// Every write after that fails as the system fails it, the put back of the change included, until
// the file is made writable again.
class ImmutableFrom {
public:
    ImmutableFrom(QString host, const char* point, int past) : m_host(std::move(host)), m_point(point), m_past(past)
    {
        if (past == 0) {
            fire();
            return;
        }
        s_self = this;
        xbase::g_faultHook = &hook;
    }
    ~ImmutableFrom() { writable(); }
    ImmutableFrom(const ImmutableFrom&) = delete;
    ImmutableFrom& operator=(const ImmutableFrom&) = delete;

    // Whether this machine lets a test make a file immutable (a file in hostDir is tried).
    static bool possible(const QString& hostDir)
    {
        const QString probe = hostDir + QStringLiteral("/.immutable-probe");
        QFile f(probe);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.close();
        const bool ok = setImmutable(probe, true);
        setImmutable(probe, false);
        QFile::remove(probe);
        return ok;
    }

    // Whether the file was made immutable (the change came to the step).
    bool came() const { return m_came; }
    // The file can be written again; no further step makes it immutable.
    void writable()
    {
        if (s_self == this) {
            s_self = nullptr;
            xbase::g_faultHook = nullptr;
        }
        if (m_came)
            setImmutable(m_host, false);
    }

private:
    static void hook(const char* point)
    {
        ImmutableFrom* self = s_self;
        if (!self || self->m_came || std::strcmp(point, self->m_point) != 0 || --self->m_past > 0)
            return;
        self->fire();
    }
    void fire()
    {
        m_came = setImmutable(m_host, true);
        if (s_self == this) {
            s_self = nullptr;
            xbase::g_faultHook = nullptr;
        }
    }

    QString m_host;
    const char* m_point = nullptr;
    int m_past = 0;
    bool m_came = false;
    static inline ImmutableFrom* s_self = nullptr;
};

// For its lifetime no file of the process grows past `bytes`: the write that would is refused
// with EFBIG, as a full disk refuses it. The signal such a write raises is left as the process has
// it: the table engine ignores it in every program that uses it (a test that ignored it here
// would hide a program that dies of it).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        struct rlimit limited = m_before;
        limited.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_before); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool set() const { return m_set; }

private:
    struct rlimit m_before {};
    bool m_set = false;
};

} // namespace orbi::test
