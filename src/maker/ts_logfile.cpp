#include "maker/ts_logfile.h"

#include "platform/text/cp1252.h"
#include "platform/vfs/vfs.h"

namespace orbi::maker {

namespace {
QDateTime now()
{
    const auto& clock = TS_LOGFILE::clock().get();
    return clock ? clock() : QDateTime::currentDateTime();
}
} // namespace

Service<std::function<QDateTime()>>& TS_LOGFILE::clock()
{
    static Service<std::function<QDateTime()>> slot;
    return slot;
}

QString TS_LOGFILE::stamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

TS_LOGFILE::TS_LOGFILE(const QString& fileName, bool append)
    : m_virtualName(vfs::absolute(fileName.trimmed()))
    , m_append(append)
{
    open();
}

TS_LOGFILE::~TS_LOGFILE()
{
    CLOSE();
}

bool TS_LOGFILE::open()
{
    const auto host = vfs::toHost(m_virtualName);
    if (!host) {
        m_error = QStringLiteral("Laufwerk nicht verfügbar: %1").arg(m_virtualName);
        return false;
    }
    m_file.setFileName(*host);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    mode |= m_append ? QIODevice::Append : QIODevice::Truncate;
    if (!m_file.open(mode)) {
        m_error = QStringLiteral("%1: %2").arg(*host, m_file.errorString());
        return false;
    }
    m_error.clear();
    return true;
}

bool TS_LOGFILE::WRITEDATETIME(const QString& text)
{
    if (!m_file.isOpen()) {
        // A folder that appeared later, or a full disk that has room again: try once more, but
        // never reopen a log that was closed on purpose.
        if (m_closed || !open())
            return false;
    }
    QString line = stamp(now());
    line += QLatin1Char(' ');
    line += text;
    line += QStringLiteral("\r\n");
    const QByteArray bytes = text::toCp1252(line);
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

void TS_LOGFILE::CLOSE()
{
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
    m_closed = true;
}

} // namespace orbi::maker
