#include "projects/drawingfiles.h"

#include "core/fun_Allgemein.h"
#include "maker/dbzeichn.h"
#include "maker/mydir.h"
#include "platform/vfs/vfs.h"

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
    auto ensure = [&](const QString& name, const QDate& date, const QString& time) {
        if (notes.SEEKEXACT(maker::DBZEICHN::RECORDKEY(projectNumber, name, date)))
            return;
        if (!notes.APPEND())
            return;
        notes.FIELDPUT(QStringLiteral("P_NR"), projectNumber);
        notes.FIELDPUT(QStringLiteral("Z_NAME"), name.left(maker::DBZEICHN::kNameWidth));
        notes.FIELDPUT(QStringLiteral("D_BEARB"), date);
        notes.FIELDPUT(QStringLiteral("T_BEARB"), time);
        if (notes.SAVERECORD())
            ++added;
    };
    for (const maker::MYDIRROW& r : rows) {
        ensure(r.name, r.date, r.time);
        ensure(r.name, QDate(), r.time);
    }
    notes.SETSCOPE(scope);
    notes.RESETNOTIFICATION();
    if (projectTable)
        projectTable->RESETNOTIFICATION();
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
    if (recno <= 0 || drawingKey.isEmpty() || !notes.USED() || !notes.GOTO(recno) || notes.EOF_()
        || !notes.CURRENTKEY().startsWith(drawingKey))
        return NoteSaved::Gone;
    notes.FIELDPUT(QStringLiteral("ZINFO"), text);
    if (!notes.SAVERECORD()) {
        notes.REFRESH();
        return NoteSaved::Locked;
    }
    return NoteSaved::Saved;
}

} // namespace orbi::shell
