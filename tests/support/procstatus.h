#pragma once
// The process's own memory figures as the kernel keeps them, for tests and benchmarks that bound
// what a step costs: a figure of /proc/self/status in kB ("VmRSS:", "VmHWM:"), and the reset of
// the peak (VmHWM) before the step.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

namespace orbi::test {

inline qint64 statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

inline bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace orbi::test
