// Profile export and import, the buttons "E&xportieren..." and "&Importieren..." of the profile
// manager: a profile travels to another installation as a ".OED" file, either a table with its
// memo file beside it (the ".FPT" of the same name) or, in the edition "Dravel", a ZIP archive of
// the profile's table and memo file.
//
// An import reads the whole export file before the profile list is touched: an archive is taken
// apart only when it holds exactly a table and its memo file under bare names, into a private
// temporary folder that goes afterwards; a table must carry the catalogue's fields with their
// types and sizes, each once, as the update at start expects a profile's (an older release's table
// may lack the fields added since). A refused file, and one whose copy fails, is said in a box
// with its reason and leaves no record and no file behind.
#include "catalogue_pages/wdtaobjprof.h"

#include "catalogue/catalogueRecord.h"
#include "core/dbStructure.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "core_ui/wdlganimation.h"
#include "maker/catalogueservers.h"
#include "maker/registry_functions.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/memo.h"
#include "platform/xbase/table.h"
#include "platform/zip/ziparchive.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace orbi::catalogue_pages {

using namespace orbi::ui;

namespace {

const QString kExportTitle = QStringLiteral("Objektprofil exportieren");
// The caption of the save dialog, the progress dialog and the space question, as they stand.
const QString kExportCaption = QStringLiteral("Objekprofil exportieren");
const QString kImportTitle = QStringLiteral("Objektdaten importieren");
const QString kCrLf = QStringLiteral("\r\n");
// A profile is one table and its memo file: what an archive may put into the temporary folder
// stays far below a project import's 256 MiB.
constexpr qint64 kMaxProfileArchiveBytes = qint64(64) << 20;

bool isDravel()
{
    return maker::RegistryReadString(QStringLiteral("LM"), maker::kProductKey, QStringLiteral("version"))
               .compare(QLatin1String("Dravel"), Qt::CaseInsensitive)
        == 0;
}

// The current drive and directory, made current again when a command ends, whatever a file
// dialog changed.
class CurrentFolder {
public:
    CurrentFolder() : m_folder(QString(vfs::currentDrive()) + QLatin1Char(':') + vfs::currentDirectory()) {}
    ~CurrentFolder() { vfs::setCurrentDirectory(m_folder); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    const QString& folder() const { return m_folder; }

private:
    QString m_folder;
};

// The progress dialog of a command, ended when the command leaves.
class Progress {
public:
    Progress(QWidget* owner, const QString& caption, const QString& info, bool eventsFirst)
        : m_dialog(std::make_unique<core::WDLGANIMATION>(owner, caption))
    {
        if (!eventsFirst)
            m_dialog->setINFO(info);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (eventsFirst)
            m_dialog->setINFO(info);
        m_dialog->SHOW();
    }
    ~Progress() { m_dialog->ENDDIALOG(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    std::unique_ptr<core::WDLGANIMATION> m_dialog;
};

QString virtualPath(const QString& chosen)
{
    if (chosen.isEmpty())
        return {};
    if (vfs::isAbsolute(chosen))
        return vfs::absolute(chosen);
    return vfs::toVirtual(chosen).value_or(QString());
}

QString hostPath(const QString& virtualFile) { return vfs::toHost(virtualFile).value_or(QString()); }

// The path with its extension (the text after the last dot of the file name) replaced.
QString withExtension(const QString& path, const QString& extension)
{
    const QString name = vfs::fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? path : path.left(path.size() - name.size() + dot);
    return base + QLatin1Char('.') + extension;
}

bool sameFile(const QString& virtualA, const QString& virtualB)
{
    const QString a = QFileInfo(hostPath(virtualA)).canonicalFilePath();
    return !a.isEmpty() && a == QFileInfo(hostPath(virtualB)).canonicalFilePath();
}

// A write the system refused is said as every write error: logged with its report
// ("Schreibfehler"), and in a box naming the file the planner chose, then the reason in the
// planner's words and the file it concerns (a file written beside its place is named at its
// place, never in a temporary folder).
void exportFailed(QWidget* owner, const QString& file, const xbase::Error& why)
{
    core::REFUSEDBOX(owner, kExportTitle, QStringLiteral("Ich konnte die Datei ") + file + QStringLiteral(" nicht schreiben!"),
                     why);
}

// ---- import: the table an export file yields ----------------------------------------------------

struct ImportSource {
    QString table;                           // host path of the table to copy
    std::unique_ptr<QTemporaryDir> unpacked; // the archive's entries, while they are read
    QString refusal;                         // why the file yields no table
};

QString typeName(char type)
{
    switch (type) {
    case 'C':
        return QStringLiteral("Zeichen");
    case 'N':
    case 'F':
        return QStringLiteral("Numerisch");
    case 'D':
        return QStringLiteral("Datum");
    case 'L':
        return QStringLiteral("Logisch");
    case 'M':
        return QStringLiteral("Memo");
    default:
        return QString(QLatin1Char(type));
    }
}

// Why a table's fields are not those of a profile (a table of an older release, which the update
// at start brings to the standard's structure, is one); empty when they are. A foreign table
// lacks nearly every field: the first few of each kind are named.
QString layoutRefusal(const xbase::Structure& structure)
{
    constexpr qsizetype kNamed = 5;
    const catalogue::LAYOUTCHECK check = catalogue::CHECKCATALOGUELAYOUT(structure);
    QStringList reasons;
    if (!check.missing.isEmpty()) {
        QString text = QStringLiteral("es fehlen die Felder ") + check.missing.mid(0, kNamed).join(QStringLiteral(", "));
        if (check.missing.size() > kNamed)
            text += QStringLiteral(" und %1 weitere").arg(check.missing.size() - kNamed);
        reasons << text;
    }
    if (!check.wrongTypes.isEmpty()) {
        QStringList fields;
        for (const catalogue::LAYOUTMISMATCH& m : check.wrongTypes.mid(0, kNamed))
            fields << m.name + QStringLiteral(" (") + typeName(m.have) + QStringLiteral(" statt ") + typeName(m.want)
                    + QLatin1Char(')');
        QString text = QStringLiteral("falsche Feldtypen bei ") + fields.join(QStringLiteral(", "));
        if (check.wrongTypes.size() > kNamed)
            text += QStringLiteral(" und %1 weiteren").arg(check.wrongTypes.size() - kNamed);
        reasons << text;
    }
    if (!check.wrongSizes.isEmpty()) {
        QStringList fields;
        for (const catalogue::LAYOUTSIZE& m : check.wrongSizes.mid(0, kNamed))
            fields << m.want.name + QStringLiteral(" (") + catalogue::FIELDSIZETEXT(m.have) + QStringLiteral(" statt ")
                    + catalogue::FIELDSIZETEXT(m.want) + QLatin1Char(')');
        QString text = QStringLiteral("falsche Feldgrößen bei ") + fields.join(QStringLiteral(", "));
        if (check.wrongSizes.size() > kNamed)
            text += QStringLiteral(" und %1 weiteren").arg(check.wrongSizes.size() - kNamed);
        reasons << text;
    }
    if (!check.duplicates.isEmpty()) {
        QString text = QStringLiteral("mehrfach vorhandene Felder ")
            + check.duplicates.mid(0, kNamed).join(QStringLiteral(", "));
        if (check.duplicates.size() > kNamed)
            text += QStringLiteral(" und %1 weitere").arg(check.duplicates.size() - kNamed);
        reasons << text;
    }
    if (reasons.isEmpty())
        return {};
    return QStringLiteral("Sie ist kein Objektprofil: ") + reasons.join(QStringLiteral("; ")) + QLatin1Char('.');
}

// The table of an archive-form export: exactly a table and its memo file, each under a bare
// name, no link; taken apart into a private folder.
void readArchive(const QString& fileHost, ImportSource& source)
{
    QString error;
    const std::optional<QList<zip::Entry>> entries = zip::entries(fileHost, &error);
    if (!entries) {
        core::LOGGING(kImportTitle + QStringLiteral(": ") + error);
        source.refusal = QStringLiteral("Die Datei ist beschädigt.");
        return;
    }
    QString table;
    QString memo;
    for (const zip::Entry& e : *entries) {
        if (!zip::isBareName(e.name) || e.link) {
            source.refusal = QStringLiteral("Sie enthält den unzulässigen Eintrag \"") + e.name + QStringLiteral("\".");
            return;
        }
        if (e.name.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive) && table.isEmpty())
            table = e.name;
        else if (e.name.endsWith(QLatin1String(".FPT"), Qt::CaseInsensitive) && memo.isEmpty())
            memo = e.name;
    }
    if (entries->size() != 2 || table.isEmpty() || memo.isEmpty()
        || QFileInfo(table).completeBaseName().compare(QFileInfo(memo).completeBaseName(), Qt::CaseInsensitive) != 0) {
        source.refusal = QStringLiteral("Sie enthält nicht genau eine Profiltabelle (.DBF) mit ihrer Memodatei (.FPT).");
        return;
    }
    source.unpacked = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orbi-profil-XXXXXX"));
    if (!source.unpacked->isValid()) {
        source.refusal = QStringLiteral("Ich kann keinen temporären Ordner anlegen.");
        return;
    }
    const zip::ExtractResult x = zip::extractBareEntries(fileHost, source.unpacked->path(), kMaxProfileArchiveBytes);
    if (!x.ok()) {
        core::LOGGING(kImportTitle + QStringLiteral(": ") + x.error);
        source.refusal = x.status == zip::ExtractStatus::TooLarge ? QStringLiteral("Sie ist größer, als ein Objektprofil sein kann.")
            : x.offendingName.isEmpty()
            ? QStringLiteral("Die Datei ist beschädigt.")
            : QStringLiteral("Sie enthält den unzulässigen Eintrag \"") + x.offendingName + QStringLiteral("\".");
        return;
    }
    source.table = QDir(source.unpacked->path()).filePath(table);
}

ImportSource readExportFile(const QString& file)
{
    ImportSource source;
    const QString fileHost = hostPath(file);
    // a. The table form: the memo file lies beside the export file.
    const QString memo = file.contains(QLatin1String(".OED"), Qt::CaseInsensitive)
        ? file.toUpper().replace(QStringLiteral(".OED"), QStringLiteral(".FPT"))
        : withExtension(file, QStringLiteral("FPT"));
    const bool memoBeside = memo.compare(file, Qt::CaseInsensitive) != 0 && vfs::isFile(memo);
    if (!memoBeside && zip::looksLikeArchive(fileHost)) {
        // b. The archive form.
        readArchive(fileHost, source);
    } else {
        source.table = fileHost;
    }
    if (!source.refusal.isEmpty())
        return source;
    try {
        const xbase::Structure structure = xbase::Table::readStructure(source.table);
        source.refusal = layoutRefusal(structure);
        if (!source.refusal.isEmpty())
            return source;
        bool hasMemo = false;
        for (const xbase::FieldDef& d : structure)
            hasMemo = hasMemo || d.type == 'M';
        if (!source.unpacked && hasMemo) {
            const QFileInfo table(fileHost);
            const QString memoHost = memoBeside ? hostPath(memo) : QString();
            // The table finds its memo file under its own spelling only. A memo file spelt otherwise
            // (written on Windows), or none at all, is met in a private copy of the table; without
            // a memo file its memo texts are empty there. Nothing is written beside the export file.
            if (memoHost != table.path() + QLatin1Char('/') + table.completeBaseName() + QStringLiteral(".FPT")) {
                source.unpacked = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orbi-profil-XXXXXX"));
                const QDir dir(source.unpacked->path());
                const QString copy = dir.filePath(QStringLiteral("IMPORT.DBF"));
                const QString copyMemo = dir.filePath(QStringLiteral("IMPORT.FPT"));
                if (!source.unpacked->isValid() || !QFile::copy(fileHost, copy)) {
                    source.refusal = QStringLiteral("Ich kann keine temporäre Kopie anlegen.");
                    return source;
                }
                source.table = copy;
                if (!memoHost.isEmpty()) {
                    if (!QFile::copy(memoHost, copyMemo)) {
                        source.refusal = QStringLiteral("Ich kann keine temporäre Kopie anlegen.");
                        return source;
                    }
                } else {
                    xbase::MemoFile::create(copyMemo, xbase::MemoKind::Fpt);
                    xbase::OpenOptions exclusive;
                    exclusive.shared = false;
                    exclusive.openProductionIndex = false;
                    std::unique_ptr<xbase::Table> t = xbase::Table::open(copy, exclusive);
                    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
                        t->goTo(r);
                        for (int i = 0; i < t->fieldCount(); ++i)
                            if (t->field(i).isMemo())
                                t->fieldPut(i, QString());
                    }
                    t->commit();
                    t->close();
                }
            }
        }
        // It must open with its memo file before anything is written.
        xbase::OpenOptions o;
        o.shared = true;
        o.readOnly = true;
        o.openProductionIndex = false;
        xbase::Table::open(source.table, o)->close();
    } catch (const xbase::Error& e) {
        core::LOGGING(kImportTitle + QStringLiteral(": ") + file + QStringLiteral(": ") + e.message());
        source.refusal = QStringLiteral("Sie ist keine lesbare Objektprofil-Exportdatei.");
    }
    return source;
}

} // namespace

void WDTAOBJEKTPROFIL::PBEXPORT()
{
    if (!m_profiles || !positionForCommand(kExportTitle))
        return;
    const CurrentFolder folder;
    const QString name = positionedName().trimmed();
    const QString file = m_profiles->FIELDGETTRIM(QStringLiteral("DATEI")).toString().trimmed();
    const bool dravel = isDravel();

    // 1.
    FileDialogRequest request;
    request.title = kExportCaption;
    request.fileName = name + QStringLiteral(".OED");
    request.directory = hostPath(folder.folder());
    if (dravel)
        request.filters = {{QStringLiteral("*.OED"), QStringLiteral("Objektprofil-Export-Datei (Format Dravel)")},
                           {QStringLiteral("*.OED"), QStringLiteral("Objektprofil-Export-Datei (Format Zelvi)")}};
    else
        request.filters = {{QStringLiteral("*.OED"), QStringLiteral("Objektprofil-Export-Datei")}};
    request.filterIndex = 1;
    // Step 4 asks, about the name with its extension.
    request.confirmOverwrite = false;

    // 2.
    const QString table = file.isEmpty() ? QString() : maker::WORKTABLEPATH(file);
    const QString memo = table.isEmpty() ? QString() : withExtension(table, QStringLiteral("FPT"));
    const bool tableThere = !table.isEmpty() && vfs::isFile(table);
    const qint64 size = tableThere ? QFileInfo(hostPath(table)).size() : 0;

    QString target;
    bool archive = false;
    for (;;) {
        // 3.
        const FileDialogResult chosen = saveFileDialog(this, request);
        target = virtualPath(chosen.path);
        if (!chosen.accepted || target.isEmpty() || !tableThere)
            return;
        if (!vfs::fileNameOf(target).contains(QLatin1Char('.')))
            target += QStringLiteral(".OED");
        request.filterIndex = chosen.filterIndex;
        request.fileName = vfs::fileNameOf(target);
        request.directory = hostPath(vfs::directoryOf(target));
        archive = dravel && chosen.filterIndex == 1;
        // Never onto the profile's own files, nor (table form) a memo file another table reads.
        const QString targetMemo = withExtension(target, QStringLiteral("FPT"));
        const QString memoOwner = withExtension(target, QStringLiteral("DBF"));
        const bool own = sameFile(target, table) || sameFile(target, memo)
            || (!archive && (sameFile(targetMemo, table) || sameFile(targetMemo, memo)));
        const bool foreignMemo = !archive && vfs::isFile(memoOwner) && !sameFile(memoOwner, target);
        if (own || foreignMemo) {
            errorBox(this, kExportTitle,
                     (own ? QStringLiteral("Ich kann das Objektprofil nicht in seine eigene Tabelle exportieren!")
                          : QStringLiteral("Die Datei ") + targetMemo + QStringLiteral(" gehört zur Tabelle ") + memoOwner
                              + QStringLiteral(" und darf nicht überschrieben werden!"))
                         + kCrLf + QStringLiteral("Bitte wählen Sie einen anderen Namen oder Ordner."));
            continue;
        }
        // 4.
        if (vfs::exists(target)) {
            const int answer = messageBox(this, kExportTitle,
                                          QStringLiteral("Dieser Ordner enthält bereits eine Datei namens ") + target
                                              + QStringLiteral(".") + kCrLf
                                              + QStringLiteral("Soll die vorhandene Datei ersetzt werden?"),
                                          mb::YESNOCANCEL | mb::ICONWARNING | mb::DEFBUTTON2);
            if (answer == id::NO)
                continue;
            if (answer != id::YES)
                return;
        }
        // 5.
        const std::optional<qint64> free = vfs::freeSpace(vfs::driveOf(target));
        if (free && *free < size) {
            const int answer = messageBox(this, kExportCaption,
                                          QStringLiteral("Auf dem gewählten Datenträger steht nicht genügend "
                                                         "Speicherplatz zur Verfügung.")
                                              + kCrLf + QStringLiteral("Wollen Sie einen anderen Datenträger wählen?"),
                                          mb::YESNO | mb::ICONWARNING);
            if (answer == id::YES)
                continue;
            return;
        }
        break;
    }

    // 6.
    const Progress progress(this, kExportCaption, QStringLiteral("Objektprofil ") + name, false);
    const QString targetHost = hostPath(target);
    if (targetHost.isEmpty()) {
        exportFailed(this, target, xbase::Error(xbase::EG_CREATE, QStringLiteral("Open error: the drive is not mapped"), target));
        return;
    }
    // 7. The archive form; libzip writes beside and renames, so a failure leaves no part behind.
    if (archive) {
        zip::ArchiveFailure failed;
        if (!zip::createArchive(targetHost, {hostPath(table), hostPath(memo)}, &failed)) {
            const bool read = failed.step == zip::ArchiveFailure::Read;
            exportFailed(this, target,
                         xbase::Error(read ? xbase::EG_READ : xbase::EG_WRITE, failed.text,
                                      failed.file.isEmpty() ? (read ? hostPath(table) : targetHost) : failed.file,
                                      failed.osCode));
            return;
        }
        messageBox(this, kExportTitle,
                   QStringLiteral("Ich habe das Objektprofil in die Datei ") + target + QStringLiteral(" exportiert."),
                   mb::OK | mb::ICONWARNING);
        return;
    }
    // 8. The table form: the copy is built beside and renamed into place, memo file first.
    try {
        xbase::OpenOptions o;
        o.shared = true;
        o.readOnly = true;
        std::unique_ptr<xbase::Table> source = xbase::Table::open(hostPath(table), o);
        xbase::CopyOptions copy;
        copy.deleted = xbase::DeletedRecords::Exclude;
        source->copyTo(targetHost, copy);
        source->close();
    } catch (const xbase::Error& e) {
        exportFailed(this, target, e);
        return;
    }
    messageBox(this, kExportTitle,
               QStringLiteral("Die Datei ") + target + QStringLiteral(" wurde erstellt.") + kCrLf
                   + QStringLiteral("Bitte beachten Sie, dass Sie bei der Weitergabe Ihres ") + kCrLf
                   + QStringLiteral("Objektprofils folgende Dateien berücksichtigen müssen:") + kCrLf + kCrLf + target
                   + QStringLiteral(" und ") + kCrLf + withExtension(target, QStringLiteral("FPT")),
               mb::OK | mb::ICONWARNING);
}

void WDTAOBJEKTPROFIL::PBIMPORT()
{
    if (!m_profiles || !m_profiles->USED())
        return;
    // 1. and 2.
    const CurrentFolder folder;
    FileDialogRequest request;
    request.title = kImportTitle;
    request.fileName = QStringLiteral("*.OED");
    request.directory = hostPath(folder.folder());
    request.filters = {{QStringLiteral("*.OED"), QStringLiteral("Objektdaten-Export-Datei")}};
    request.filterIndex = 1;
    request.showReadOnly = false;

    // 3.
    const FileDialogResult chosen = openFileDialog(this, request);
    const QString file = virtualPath(chosen.path);
    if (!chosen.accepted || file.isEmpty() || !vfs::isFile(file))
        return;
    // 4.
    const qint64 size = QFileInfo(hostPath(file)).size();
    const std::optional<qint64> free = vfs::freeSpace(vfs::driveOf(maker::WORKTABLEPATH(maker::kStandardTableName)));
    if (free && *free < size) {
        messageBox(this, kImportTitle,
                   QStringLiteral("Auf dem gewählten Datenträger steht nicht genügend Speicherplatz zur Verfügung."),
                   mb::OK | mb::ICONWARNING);
        return;
    }

    // 5.
    QString name = vfs::fileNameOf(file);
    name.remove(QStringLiteral(".OED"), Qt::CaseSensitive);
    const QString description = name + QStringLiteral(" (importiert am ")
        + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(")");
    const Progress progress(this, kImportTitle, QStringLiteral("Objektprofil ") + name, true);

    // 7. The export file is read before the profile list is touched.
    const auto refused = [&](const QString& reason, const std::optional<xbase::Error>& why = std::nullopt) {
        // An error of the table engine is logged as the error handler logs it (a fault goes
        // into the report for support as well); a file refused for its content is a line.
        if (why)
            core::REPORTERROR(core::tableErrorObject(*why, QStringLiteral("DBFCDX"), kImportTitle));
        else
            core::LOGGING(kImportTitle + QStringLiteral(": ") + file + QStringLiteral(" abgewiesen: ") + reason);
        warningBox(this, kImportTitle,
                   QStringLiteral("Ich kann die Datei ") + file + QStringLiteral(" nicht importieren!") + kCrLf + reason
                       + kCrLf + QStringLiteral("Es wurde nichts importiert."));
    };
    const ImportSource source = readExportFile(file);
    if (!source.refusal.isEmpty()) {
        refused(source.refusal);
        return;
    }

    // 6. The name and number of the new profile; an error the handler ends the counter's work
    // with has been said, in the words of the import. The table is made before its record is
    // entered: a process ended in between leaves a table no record names, which the next start
    // takes away, never a record without its table.
    std::optional<NewProfile> profile;
    if (!core::TABLEACTION(this, kImportTitle,
                           QStringLiteral("Ich kann die Datei ") + file + QStringLiteral(" nicht importieren!"),
                           [&] { profile = reserveProfile(name); }))
        return;
    xbase::File held;
    const std::optional<xbase::Error> why = profile ? copyIntoProfile(source.table, profile->file, held) : std::nullopt;

    // 8. A record that cannot be entered takes its table with it (said by enterProfile).
    bool entered = false;
    if (profile && !why) {
        entered = enterProfile(*profile, description, kImportTitle);
        core::SETSTATUSBARTEXT(profile->file + (entered ? QStringLiteral(" wurde erzeugt!") : QStringLiteral(" nicht erzeugt!")));
        held.close();
    } else {
        core::SETSTATUSBARTEXT((profile ? profile->file : name) + QStringLiteral(" nicht erzeugt!"));
        // The status line names the profile table; the box says why the user has none.
        if (!profile)
            refused(QStringLiteral("Es ist keine Profilnummer mehr frei."));
        else
            refused(core::REFUSEDTEXT(QStringLiteral("Ich kann aus ihr die Profiltabelle ") + profile->file
                                          + QStringLiteral(" nicht anlegen."),
                                      *why),
                    why);
    }
    // The new profile marked, else the one marked before.
    if (!entered)
        m_profiles->LOCATEPROFILE(LSTPROFILE());
    // 9.
    REFRESHVIEW();
}

} // namespace orbi::catalogue_pages
