// The creator of the balance tables (CREATEOBJEKTDB, of the module FunDDE_OLE on the balances side).
#include "balances/flServer.h"

#include "core/dbStructure.h"
#include "core/errorsystem.h"
#include "core/oleerror.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <algorithm>
#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace orbi::balances {

namespace {

// The widest numeric field the table format holds.
constexpr int kMaxNumericWidth = 20;

bool validDecimals(int decimals)
{
    const int width = 10 + decimals;
    return decimals >= 0 && width <= kMaxNumericWidth && (decimals == 0 || decimals <= width - 2);
}

// A name or kind that is no single part of a file name (a folder separator, a drive, "..", a
// control character) would put the table outside the directory or make no file at all.
bool leavesDirectory(const QString& part)
{
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
        return true;
    return std::any_of(part.begin(), part.end(), vfs::refusedInFileName);
}

// Builds the empty table beside the target and renames it into place: until the rename the old
// table is untouched, after it the new one is complete. The old table is taken alone first, as an
// exclusive opener does, and kept until the new one is in place, so that nobody opens it in
// between: another handle's share lock (a balance window, another program) refuses that. Nothing
// when the new table is in place, else why not: the engine's error, or its refusal of the share
// lock in its own words.
std::optional<xbase::Error> replaceTable(const QString& hostTable, int decimals)
{
    const QString temp = xbase::tempPathBeside(hostTable);
    try {
        xbase::Table::create(temp, BALANCESTRUCTURE(decimals), xbase::Driver::DBFCDX);
        xbase::File old;
        if (QFileInfo::exists(hostTable))
            xbase::holdAlone(old, hostTable);
        xbase::atomicReplace(hostTable, temp);
    } catch (const xbase::Error& e) {
        QFile::remove(temp);
        // The planner knows the table, not the file it is built in beside it.
        if (e.fileName() == temp)
            return xbase::Error(e.genCode(), e.description(), hostTable, e.osCode());
        return e;
    }
    return std::nullopt;
}

} // namespace

xbase::Structure BALANCESTRUCTURE(int decimals)
{
    return {
        {QStringLiteral("CODE_NR"), 'C', 20, 0},
        {QStringLiteral("BEZEICHN"), 'C', 220, 0},
        {QStringLiteral("Flaeche"), 'N', 10 + decimals, decimals},
        {QStringLiteral("WERT1"), 'N', 3, 0},
        {QStringLiteral("WERT2"), 'N', 3, 0},
        {QStringLiteral("WERT3"), 'N', 3, 0},
        {QStringLiteral("OBJ_ID"), 'C', 10, 0},
        {QStringLiteral("LFD_NUM"), 'N', 4, 0},
        {QStringLiteral("LFD_NUM2"), 'N', 4, 0},
    };
}

QString BALANCEBASENAME(const QString& name, const QString& kind, const QString& directory)
{
    return directory + kind.trimmed().toUpper() + QLatin1Char('_') + name.trimmed();
}

int DECIMALSFROMTEXT(const QString& decimals)
{
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([+-]?)(\\d+)"));
    const QRegularExpressionMatch m = leadingNumber.match(decimals);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const int value = m.captured(2).left(9).toInt(&ok);
    if (!ok)
        return 0;
    return m.captured(1) == QLatin1String("-") ? -value : value;
}

QString CREATEFAILEDTEXT(const QString& baseName)
{
    return QStringLiteral("Ich kann die Sachdatenbank nicht erzeugen.\r\nBitte überprüfen Sie, ob Sie gerade die "
                          "Flächenbilanz\r\nzur aktuellen Zeichnung geöffnet haben,\r\ndie Datei ")
        + baseName
        + QStringLiteral(" mit einem\r\nanderen Datenbankprogramm bearbeiten oder\r\nkeine Schreibrechte auf der "
                         "Festplatte besitzen\r\nund exportieren Sie dann die Daten erneut.\r\nDie Daten sind "
                         "inkonsistent!");
}

bool CREATEOBJEKTDB(const QString& name, const QString& decimals, const QString& kind, const QString& directory)
{
    const QString baseName = BALANCEBASENAME(name, kind, directory);
    core::SETSTATUSBARTEXT(QStringLiteral("Ich erzeuge die Datenbank ") + baseName);
    const int places = DECIMALSFROMTEXT(decimals);
    bool created = false;
    if (validDecimals(places) && !leavesDirectory(name.trimmed()) && !leavesDirectory(kind.trimmed())) {
        if (const std::optional<QString> host = vfs::toHost(baseName + QStringLiteral(".DBF"))) {
            const std::optional<xbase::Error> why = replaceTable(*host, places);
            created = !why;
            // The box's words are the system's own and name no cause; the log keeps it: a table
            // another workstation has open is a refusal line, any other failure a report with the
            // engine's error.
            if (why)
                core::REPORTERROR(core::tableErrorObject(*why, QStringLiteral("DBFCDX"), QStringLiteral("CREATEOBJEKTDB")));
        }
    }
    if (!created)
        ui::warningBox(nullptr, kCreateFailedTitle, CREATEFAILEDTEXT(baseName));
    return created;
}

} // namespace orbi::balances
