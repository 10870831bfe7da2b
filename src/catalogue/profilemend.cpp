#include "catalogue/profilemend.h"

#include "core/dbStructure.h"
#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "maker/catalogueservers.h"
#include "maker/myserver.h"
#include "maker/tablebeside.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

#include <optional>

namespace orbi::catalogue {

namespace {

const QString kNR = QStringLiteral("NR");
const QString kPNAME = QStringLiteral("PNAME");
const QString kDATEI = QStringLiteral("DATEI");

void log(const QString& text) { core::ERRORLOG(QStringLiteral("Profilliste: ") + text); }

QString shown(const QString& host) { return core::SHOWNFILENAME(host); }

// The files of the profile tables in a host folder, by their table name in upper case.
QMap<QString, QStringList> profileTableFiles(const QString& hostFolder)
{
    QMap<QString, QStringList> files;
    const QDir dir(hostFolder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QFileInfo fi(name);
        const QString ext = fi.suffix().toUpper();
        if (!maker::ISPROFILETABLENAME(fi.completeBaseName())
            || (ext != QLatin1String("DBF") && ext != QLatin1String("FPT") && ext != QLatin1String("CDX")
                && ext != QLatin1String("NTX")))
            continue;
        files[fi.completeBaseName().toUpper()] << dir.filePath(name);
    }
    return files;
}

bool isTableFile(const QString& host) { return QFileInfo(host).suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0; }

// The blank records the list holds and the tables its live records name (upper case); nullopt
// when the list could not be read whole.
struct ListContent {
    QList<int> blanks;
    QSet<QString> named;
};

std::optional<ListContent> readList(maker::MYSERVER& list)
{
    ListContent content;
    const int count = list.RECCOUNT();
    for (int r = 1; r <= count; ++r) {
        if (!list.GOTO(r) || list.STATUS())
            return std::nullopt;
        if (list.DELETED())
            continue;
        const QString file = list.FIELDGETTRIM(kDATEI).toString().trimmed();
        if (file.isEmpty())
            content.blanks << r;
        else
            content.named.insert(file.toUpper());
    }
    return content;
}

// A blank record goes under its lock, once it has been read again under it: a workstation that
// appended it and is writing its values holds it.
void removeBlank(maker::MYSERVER& list, int recno, PROFILEMEND& mend)
{
    const QString which = QStringLiteral("leerer Eintrag (Satz %1)").arg(recno);
    if (!list.RLOCK(recno)) {
        mend.leftAlone << which;
        log(which + QStringLiteral(" bleibt: er wird an einem anderen Arbeitsplatz bearbeitet (gesperrt)"));
        return;
    }
    const auto unlock = qScopeGuard([&] { list.UNLOCK(); });
    list.REFRESH();
    if (!list.GOTO(recno) || list.DELETED() || !list.FIELDGETTRIM(kDATEI).toString().trimmed().isEmpty())
        return; // entered or deleted meanwhile
    const QString values = QStringLiteral("NR %1, Name \"%2\"")
                               .arg(list.FIELDGET(kNR).toLongLong())
                               .arg(list.FIELDGETTRIM(kPNAME).toString());
    if (!list.DELETE()) {
        const std::optional<xbase::Error>& why = list.STATUS();
        mend.leftAlone << which;
        log(which + QStringLiteral(" ohne Profiltabelle konnte nicht entfernt werden")
            + (why ? QStringLiteral(": ") + core::REFUSEDTEXT(QString(), *why) : QString()));
        return;
    }
    mend.removed << which;
    log(which + QStringLiteral(" ohne Profiltabelle entfernt (") + values + QLatin1Char(')'));
}

// The files of a table no live record names; the table file is held alone while they go.
void removeUnnamed(const QString& table, const QStringList& files, bool buildsRunning, PROFILEMEND& mend)
{
    QString dbf;
    for (const QString& f : files)
        if (isTableFile(f))
            dbf = f;
    if (dbf.isEmpty() && buildsRunning) {
        // Memo and index files are put in place before their table: a build beside them may be
        // about to put the table there.
        mend.leftAlone << table;
        log(QStringLiteral("Dateien der Profiltabelle %1 ohne Eintrag bleiben: im Arbeitsverzeichnis wird gerade eine Tabelle angelegt")
                .arg(table));
        return;
    }
    xbase::File held;
    if (!dbf.isEmpty()) {
        try {
            xbase::holdAlone(held, dbf);
        } catch (const xbase::Error& e) {
            mend.leftAlone << table;
            log(QStringLiteral("Profiltabelle %1 ohne Eintrag bleibt: %2").arg(shown(dbf), core::REFUSEDTEXT(QString(), e)));
            return;
        }
    }
    // The table file first: without it the rest is no table any more.
    QStringList ordered = files;
    std::stable_partition(ordered.begin(), ordered.end(), isTableFile);
    QStringList gone;
    for (const QString& f : ordered) {
        QFile file(f);
        if (file.remove())
            gone << shown(f);
        else
            log(QStringLiteral("%1 konnte nicht entfernt werden (%2)").arg(shown(f), file.errorString()));
    }
    if (!gone.isEmpty()) {
        mend.removed << gone;
        log(QStringLiteral("Profiltabelle %1 ohne Eintrag in der Profilliste entfernt: %2").arg(table, gone.join(QStringLiteral(", "))));
    }
}

} // namespace

PROFILEMEND MENDPROFILES()
{
    PROFILEMEND mend;
    const QString listPath = vfs::absolute(maker::WORKTABLEPATH(maker::kProfileListTable));
    const std::optional<QString> work = vfs::toHost(vfs::directoryOf(listPath));
    if (!work)
        return mend;

    // Copies that were stopped while they built their table beside its place.
    for (const QString& folder : maker::REMOVEENDEDBUILDS(*work)) {
        mend.removed << shown(folder);
        log(QStringLiteral("Arbeitsordner einer abgebrochenen Kopie entfernt: ") + shown(folder));
    }
    // Backups the profile update was writing when it was ended.
    const auto backup = [](const QString& name) {
        const QFileInfo fi(name);
        const QString ext = fi.suffix().toUpper();
        return (ext == QLatin1String("BAK") || ext == QLatin1String("BA1")) && maker::ISPROFILETABLENAME(fi.completeBaseName());
    };
    for (const QString& file : core::REMOVEENDEDCOPIES(*work, backup)) {
        mend.removed << shown(file);
        log(QStringLiteral("angefangene Sicherungskopie der Profilaktualisierung entfernt: ") + QFileInfo(file).fileName());
    }

    if (!vfs::isFile(listPath))
        return mend; // a fresh installation: the list is made with its first opening
    // Tried once: a lock another workstation holds is left alone, without a box and without a
    // wait at every start; an error is logged and ends the mend (the start goes on).
    std::optional<ListContent> content;
    maker::MYSERVER list;
    const bool ran = core::recoverySection(
        [&] {
            const core::LockSaidAlready once(true);
            if (!list.INIT(listPath, true, false))
                return;
            content = readList(list);
            if (!content)
                return;
            for (const int recno : content->blanks)
                removeBlank(list, recno, mend);
        },
        [&](const core::ErrorObject& error) { core::REPORTERROR(error); });
    list.CLOSE();
    if (!ran || !content) {
        log(QStringLiteral("%1 ist nicht ganz lesbar; die Profiltabellen bleiben, wie sie sind").arg(listPath));
        return mend;
    }
    mend.listRead = true;

    const bool buildsRunning = maker::BUILDSINPROGRESS(*work);
    const QMap<QString, QStringList> tables = profileTableFiles(*work);
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        if (!content->named.contains(it.key()))
            removeUnnamed(it.key(), it.value(), buildsRunning, mend);
    return mend;
}

} // namespace orbi::catalogue
