#pragma once
// A table file the system refuses to write, for real: made immutable (FS_IMMUTABLE_FL) while the
// program has it open, at the exact step of a change where the table engine has come to a point
// `past` times. Every write after that fails as the system fails it, the put back of the change
// included, until the file is made writable again. Setting the flag needs the capability
// (root): without it `possible()` is false and the test skips.
#include "platform/xbase/intent.h"

#include <QFile>
#include <QString>

#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orbi::test {

// Sets or clears the immutable flag of a host file; false when the system refuses that.
inline bool setImmutable(const QString& host, bool on)
{
    const int fd = ::open(QFile::encodeName(host).constData(), O_RDONLY | O_CLOEXEC);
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

class ImmutableFrom {
public:
    // The file becomes immutable once the engine has passed `point` `past` times (0: at once).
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

    // Whether this machine lets a test make a file immutable (a file beside it is tried).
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

} // namespace orbi::test
