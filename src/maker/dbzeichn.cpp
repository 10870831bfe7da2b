/*
 * Keeps the drawing notes in one table under one order, and finds records by keys built in code to
 * match that order's expression. Opening creates a missing table and rebuilds a lost order. The
 * seek and scope functions compare against CURRENTKEY, so they rely on the order set at opening
 * staying active.
 */
#include "maker/dbzeichn.h"

#include "maker/globals_store.h"
#include "maker/tablebeside.h"
#include "platform/text/cp1252.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QFile>


namespace orbi::maker {

namespace {

// The detour through Windows-1252 keeps one character per character. QString::toUpper() would turn
// "ß" into "SS" and shift the rest of the key.
QString upperCp1252(const QString& s)
{
    QByteArray bytes = text::toCp1252(s);
    text::upperCp1252InPlace(bytes.data(), std::size_t(bytes.size()));
    return text::fromCp1252(bytes);
}

} // namespace

xbase::Structure DBZEICHNSTRUCTURE()
{
    return {
        {QStringLiteral("P_NR"), 'N', 8, 0},
        {QStringLiteral("Z_NAME"), 'C', DBZEICHN::kNameWidth, 0},
        {QStringLiteral("D_BEARB"), 'D', 8, 0},
        {QStringLiteral("T_BEARB"), 'C', DBZEICHN::kTimeWidth, 0},
        {QStringLiteral("ZINFO"), 'M', 10, 0},
    };
}

DBZEICHN::DBZEICHN(QObject* parent) : MYSERVER(parent)
{
    m_path = vfs::absolute(WorkDirectoryFile(kDrawingNotesTable));
    openOrCreate();
}

bool DBZEICHN::openOrCreate()
{
    if (!vfs::isFile(m_path)) {
        const std::optional<QString> host = vfs::toHost(m_path);
        if (!host || !CREATETABLEBESIDE(*host, DBZEICHNSTRUCTURE(), {{kDrawingNotesOrder, kDrawingNotesKey}}))
            return false;
    }
    if (!INIT(m_path, true, false))
        return false;
    // The index files of the work folder go with a reorganisation: a lost order is no error, it
    // is built again (asking for it first would report it as missing).
    bool hasOrder = false;
    for (int i = 1; i <= ORDERCOUNT() && !hasOrder; ++i)
        hasOrder = ORDERNAME(i).compare(kDrawingNotesOrder, Qt::CaseInsensitive) == 0;
    if (hasOrder && SETORDER(kDrawingNotesOrder) && INDEXORD() > 0)
        return true;
    // An index without the order (or lost): built once, then used.
    if (!CREATEORDER(kDrawingNotesOrder, QString(), kDrawingNotesKey) || INDEXORD() == 0) {
        CLOSE();
        return false;
    }
    return true;
}

// Project 42 and "plan.dwg" give six blanks, "42", "PLAN.DWG" and 56 blanks: 72 characters.
// RECORDKEY adds eight more.
QString DBZEICHN::DRAWINGKEY(qint64 projectNumber, const QString& name)
{
    const QString number = QString::number(projectNumber).rightJustified(8, QLatin1Char(' '), true);
    return number + upperCp1252(name.left(kNameWidth)).leftJustified(kNameWidth, QLatin1Char(' '));
}

QString DBZEICHN::RECORDKEY(qint64 projectNumber, const QString& name, const QDate& date)
{
    return DRAWINGKEY(projectNumber, name)
        + (date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString(8, QLatin1Char(' ')));
}

QString DBZEICHN::CURRENTKEY() const
{
    if (!USED() || EOF_())
        return {};
    // Rebuilt through RECORDKEY, so that padding and case agree with any key a caller made the
    // same way.
    return RECORDKEY(FIELDGET(QStringLiteral("P_NR")).toLongLong(), FIELDGET(QStringLiteral("Z_NAME")).toString(),
                     FIELDGET(QStringLiteral("D_BEARB")).toDate());
}

bool DBZEICHN::SEEKEXACT(const QString& key)
{
    if (!USED())
        return false;
    if (SEEK(key) && CURRENTKEY() == key)
        return true;
    // Skipping past the last record puts the server at the end of the table, so a miss never
    // leaves it on some other record.
    GOBOTTOM();
    SKIP(1);
    return false;
}

bool DBZEICHN::INSCOPE() const
{
    if (!USED() || EOF_())
        return false;
    // With no scope set the prefix is empty and every record matches.
    return CURRENTKEY().startsWith(m_scope);
}

bool DBZEICHN::SCOPETOP()
{
    if (!USED())
        return false;
    // The seek may stop on a later key when none begins with the prefix, so INSCOPE decides
    // afterwards.
    if (m_scope.isEmpty())
        GOTOP();
    else
        SEEK(m_scope, true);
    if (INSCOPE())
        return true;
    GOBOTTOM();
    SKIP(1);
    return false;
}

bool DBZEICHN::SCOPESKIP()
{
    if (!USED() || EOF_())
        return false;
    SKIP(1);
    // The order keeps equal prefixes together, so the first record outside ends the scope.
    if (INSCOPE())
        return true;
    if (!EOF_()) {
        GOBOTTOM();
        SKIP(1);
    }
    return false;
}

} // namespace orbi::maker
