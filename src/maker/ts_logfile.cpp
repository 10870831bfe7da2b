/*
 * Appends stamped, escaped lines to a host file found through a virtual path. The constructor
 * opens the file at once, but a failure shows only in isOpen() and lastError(); WRITEDATETIME then
 * tries the open again on each call until CLOSE has run. Before a write it compares the file's
 * size with the limit and may call rollOver, which swaps the file under the same m_file. The clock
 * and the size limit are static slots shared by every log object.
 */
#include "maker/ts_logfile.h"

#include "platform/text/cp1252.h"
#include "platform/vfs/vfs.h"

#include <QFileInfo>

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

Service<qint64>& TS_LOGFILE::sizeLimit()
{
    static Service<qint64> slot(8 * 1024 * 1024);
    return slot;
}

// The limit counts UTF-16 units before escaping, so the result can be longer than kMaxLineText:
// 2000 escape characters become 8000 characters of "\x1B", plus the note on the original length.
QString TS_LOGFILE::lineText(const QString& text)
{
    const bool cut = text.size() > kMaxLineText;
    const QStringView kept = QStringView(text).left(kMaxLineText);
    QString out;
    out.reserve(kept.size() + 32);
    for (QChar c : kept) {
        const ushort u = c.unicode();
        if (u == '\t' || (u >= 0x20 && u != 0x7F))
            out += c;
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else
            out += QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    if (cut)
        out += QStringLiteral(" ... (%1 Zeichen)").arg(text.size());
    return out;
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
    line += lineText(text);
    line += QStringLiteral("\r\n");
    const QByteArray bytes = text::toCp1252(line);
    // An empty file takes its line whatever the limit, so a line larger than the limit never rolls
    // over an empty file. A line that ends exactly at the limit still fits.
    if (m_file.size() > 0 && m_file.size() + bytes.size() > sizeLimit().get())
        rollOver();
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

void TS_LOGFILE::rollOver()
{
    // The full file goes aside under "<name>.1", the older ones one number on; what was in the
    // last one is lost. A failed move keeps writing into the old file.
    const QString host = m_file.fileName();
    auto aside = [&](int n) { return host + QLatin1Char('.') + QString::number(n); };
    m_file.close();
    const bool dropped = QFile::exists(aside(kGenerations));
    QFile::remove(aside(kGenerations));
    // From the highest number down, ".4" to ".5" first and ".1" to ".2" last: QFile::rename
    // refuses an existing target, so each name must be vacated before the next file moves there.
    for (int n = kGenerations - 1; n >= 1; --n)
        if (QFile::exists(aside(n)))
            QFile::rename(aside(n), aside(n + 1));
    const bool moved = QFile::rename(host, aside(1));
    m_file.setFileName(host);
    // Truncating is right only once the old lines lie under ".1"; when that move failed they are
    // still in this file, and Append keeps them.
    if (!m_file.open(QIODevice::WriteOnly | (moved ? QIODevice::Truncate : QIODevice::Append))) {
        m_error = QStringLiteral("%1: %2").arg(host, m_file.errorString());
        return;
    }
    if (dropped) {
        const QString line = stamp(now())
            + QStringLiteral(" Protokoll: Die ältesten Zeilen sind verworfen; es werden %1 ältere Dateien aufbewahrt (%2.1 bis %2.%1).\r\n")
                  .arg(kGenerations)
                  .arg(QFileInfo(host).fileName());
        m_file.write(text::toCp1252(line));
    }
}

void TS_LOGFILE::CLOSE()
{
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
    // Set even when no file was open, so that a later WRITEDATETIME fails instead of opening the
    // log again.
    m_closed = true;
}

} // namespace orbi::maker
