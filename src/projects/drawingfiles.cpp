#include "projects/drawingfiles.h"

#include "core/fun_Allgemein.h"
#include "core/funApp.h"
#include "maker/dbzeichn.h"
#include "maker/mydir.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"

#include <QScopeGuard>

namespace orbi::shell {

// ---- names --------------------------------------------------------------------------------------

QString DRAWINGBALANCETABLE(const QString& dataDirectory, const QString& drawing)
{
    return dataDirectory + QStringLiteral("FL_") + drawing.toUpper().replace(QStringLiteral(".DWG"), QStringLiteral(".DBF"));
}

QString NEWDRAWINGNAME(const QString& typed)
{
    QString name = typed.trimmed();
    if (name.right(4).toUpper() != QLatin1String(".DWG"))
        name += QStringLiteral(".DWG");
    return name;
}

bool VALIDNEWDRAWINGNAME(const QString& name, const QString& drawingsDirectory)
{
    return name.size() > 4 && vfs::isFileNamePart(name) && !drawingsDirectory.isEmpty();
}

QString DRAWINGDIRECTORY(const QString& drawingsDirectory)
{
    if (drawingsDirectory.isEmpty())
        return {};
    if (core::CHANGEPATH(drawingsDirectory))
        return QString(vfs::currentDrive()) + QLatin1Char(':') + vfs::currentDirectory();
    return drawingsDirectory.endsWith(QLatin1Char('\\')) ? drawingsDirectory : drawingsDirectory + QLatin1Char('\\');
}

// ---- the notes of the drawings --------------------------------------------------------------------

int SYNCDRAWINGNOTES(maker::DBZEICHN& notes, qint64 projectNumber, const QString& drawingsDirectory,
                     maker::MYSERVER* projectTable)
{
    const QList<maker::MYDIRROW> rows =
        drawingsDirectory.isEmpty() ? QList<maker::MYDIRROW>() : maker::MyDir(drawingsDirectory + QStringLiteral("*.DWG"));
    if (rows.isEmpty() || projectNumber <= 0 || !notes.USED())
        return 0;
    // The windows on these tables would otherwise redraw for every record added.
    if (projectTable)
        projectTable->SUSPENDNOTIFICATION();
    notes.SUSPENDNOTIFICATION();
    const QString scope = notes.SCOPE();
    notes.SETSCOPE(QString());
    int added = 0;
    // False when a record could not be added: the table refused it (another workstation's lock),
    // and the records still missing come at the next synchronisation instead of each waiting for
    // the same lock now.
    auto ensure = [&](const QString& name, const QDate& date, const QString& time) {
        if (notes.SEEKEXACT(maker::DBZEICHN::RECORDKEY(projectNumber, name, date)))
            return true;
        if (!notes.APPEND())
            return false;
        notes.FIELDPUT(QStringLiteral("P_NR"), projectNumber);
        notes.FIELDPUT(QStringLiteral("Z_NAME"), name.left(maker::DBZEICHN::kNameWidth));
        notes.FIELDPUT(QStringLiteral("D_BEARB"), date);
        notes.FIELDPUT(QStringLiteral("T_BEARB"), time);
        if (notes.SAVERECORD()) {
            ++added;
            return true;
        }
        // The blank record the append made goes again, so that no note without a drawing stays
        // behind; what the table said goes to the log.
        const std::optional<xbase::Error> why = notes.STATUS();
        notes.REFRESH();
        if (!notes.DELETE() && notes.STATUS())
            core::LOGGING(QStringLiteral("Zeichnungsinformation: ") + notes.STATUS()->message());
        if (why)
            core::LOGGING(QStringLiteral("Zeichnungsinformation: ") + why->message());
        return false;
    };
    const auto restore = qScopeGuard([&] {
        notes.SETSCOPE(scope);
        notes.RESETNOTIFICATION();
        if (projectTable)
            projectTable->RESETNOTIFICATION();
    });
    for (const maker::MYDIRROW& r : rows)
        if (!ensure(r.name, r.date, r.time) || !ensure(r.name, QDate(), r.time))
            break;
    return added;
}

DrawingNoteDates DRAWINGNOTEDATES(maker::DBZEICHN& notes)
{
    DrawingNoteDates result;
    if (!notes.USED())
        return result;
    for (bool more = notes.SCOPETOP(); more; more = notes.SCOPESKIP()) {
        const QDate date = notes.FIELDGET(QStringLiteral("D_BEARB")).toDate();
        const int recno = notes.RECNO();
        if (!date.isValid()) {
            result.overview = recno;
            continue;
        }
        result.dates.append({date, recno, !notes.FIELDGET(QStringLiteral("ZINFO")).toString().trimmed().isEmpty()});
    }
    return result;
}

std::optional<QString> DRAWINGNOTE(maker::DBZEICHN& notes, int recno)
{
    if (recno > 0 && notes.USED() && notes.GOTO(recno) && !notes.EOF_())
        return notes.FIELDGET(QStringLiteral("ZINFO")).toString();
    return std::nullopt;
}

NoteSaved SAVEDRAWINGNOTE(maker::DBZEICHN& notes, int recno, const QString& drawingKey, const QString& text)
{
    // A record another workstation deleted (marked or blanked) takes no note any more.
    if (recno <= 0 || drawingKey.isEmpty() || !notes.USED() || !notes.GOTO(recno) || notes.EOF_() || notes.DELETED()
        || !notes.CURRENTKEY().startsWith(drawingKey))
        return NoteSaved::Gone;
    notes.FIELDPUT(QStringLiteral("ZINFO"), text);
    if (notes.SAVERECORD())
        return NoteSaved::Saved;
    // Deleted elsewhere between the look and the save: the save's lock found it so.
    const bool gone = notes.REFUSED() && notes.STATUS() && notes.STATUS()->genCode() == maker::EG_RECORDGONE;
    // The buffer goes; STATUS keeps why the save was refused (a read that succeeds leaves it).
    notes.REFRESH();
    return gone ? NoteSaved::Gone : NoteSaved::Locked;
}

} // namespace orbi::shell
