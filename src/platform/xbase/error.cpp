/*
 * Composes the one-line text that an Error carries as its what(), and hands notice lines to a
 * replaceable sink or, without one, to the Qt log.
 */
#include "platform/xbase/error.h"

#include <QLoggingCategory>

#include <cstring>
#include <mutex>

namespace orbi::xbase {

static std::string composeWhat(const QString& description, const QString& fileName, int osCode)
{
    QString s = description;
    if (!fileName.isEmpty())
        s += QStringLiteral(" (%1)").arg(fileName);
    if (osCode != 0)
        s += QStringLiteral(": %1").arg(QString::fromLocal8Bit(std::strerror(osCode)));
    return s.toStdString();
}

// The base class is built first, so composeWhat still sees the strings that the members then move
// from.
Error::Error(int genCode, QString description, QString fileName, int osCode)
    : std::runtime_error(composeWhat(description, fileName, osCode))
    , m_genCode(genCode)
    , m_osCode(osCode)
    , m_description(std::move(description))
    , m_fileName(std::move(fileName))
{
}

QString Error::message() const { return QString::fromStdString(what()); }

namespace {
Q_LOGGING_CATEGORY(lcXbase, "orbi.xbase")
std::mutex g_sinkMutex;
std::function<void(const QString&)> g_sink;
} // namespace

void setLogSink(std::function<void(const QString&)> sink)
{
    const std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void logLine(const QString& line)
{
    // The lock is held while the sink runs, so a sink must not call logLine or setLogSink: the
    // mutex is not recursive.
    const std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (g_sink)
        g_sink(line);
    else
        qCWarning(lcXbase).noquote() << line;
}

void throwCorrupt(const QString& fileName, const QString& what)
{
    throw CorruptionError(QStringLiteral("Corruption detected: %1").arg(what), fileName);
}

} // namespace orbi::xbase
