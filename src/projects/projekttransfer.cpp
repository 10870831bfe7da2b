#include "projects/projekttransfer.h"

#include "projects/projektexplorer.h"

#include "core/dbStructure.h"
#include "core/dbzaehler.h"
#include "core/funApp.h"
#include "core/pm_DB_VO.h"
#include "core_ui/wdlganimation.h"
#include "maker/mydir.h"
#include "maker/myserver.h"
#include "maker/registry_functions.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"
#include "platform/zip/ziparchive.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

namespace orbi::shell {

using namespace orbi::ui;

namespace {

const QString kExportTitle = QStringLiteral("Projektinformationen exportieren");
const QString kImportTitle = QStringLiteral("Projektinformationen importieren");
const QString kExportName = QStringLiteral("OP_PROJEKTE.PED");
const QString kCrLf = QStringLiteral("\r\n");
const QString kCannotImport = QStringLiteral("Ich kann die Daten nicht importieren!");

bool isDravel()
{
    return maker::RegistryReadString(QStringLiteral("LM"), core::kRegistryKey, QStringLiteral("Version")).toUpper()
        == QLatin1String("DRAVEL");
}

// The current drive and directory, made current again when a command ends, whatever a file
// dialog did in between. The explorer's timer rests meanwhile: a rebuild that reopened the
// project table in the middle of a command would pull the table from under it.
class CommandFrame {
public:
    explicit CommandFrame(PROJEKTEXPLORER& explorer)
        : m_explorer(explorer), m_folder(QString(vfs::currentDrive()) + QLatin1Char(':') + vfs::currentDirectory())
    {
        m_timerWasActive = explorer.timer() && explorer.timer()->isActive();
        if (m_timerWasActive)
            explorer.timer()->stop();
    }
    ~CommandFrame()
    {
        vfs::setCurrentDirectory(m_folder);
        if (m_timerWasActive)
            m_explorer.timer()->start();
    }
    CommandFrame(const CommandFrame&) = delete;
    CommandFrame& operator=(const CommandFrame&) = delete;

    const QString& folder() const { return m_folder; }

private:
    PROJEKTEXPLORER& m_explorer;
    QString m_folder;
    bool m_timerWasActive = false;
};

// A path from a file dialog (host or virtual form) in its virtual form; empty when no drive
// covers it.
QString virtualPath(const QString& chosen)
{
    if (chosen.isEmpty())
        return {};
    if (vfs::isAbsolute(chosen))
        return vfs::absolute(chosen);
    return vfs::toVirtual(chosen).value_or(QString());
}

QString hostPath(const QString& virtualFile) { return vfs::toHost(virtualFile).value_or(QString()); }

// The progress dialog of a command: shown at once, ended when the command leaves.
class Progress {
public:
    Progress(QWidget* owner, const QString& caption, const QString& text, bool eventsFirst)
        : m_dialog(std::make_unique<core::WDLGANIMATION>(owner, caption))
    {
        if (eventsFirst) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            m_dialog->setINFO(text);
        } else {
            m_dialog->setINFO(text);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        m_dialog->SHOW();
    }
    ~Progress() { m_dialog->ENDDIALOG(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    std::unique_ptr<core::WDLGANIMATION> m_dialog;
};

enum class ExportKind { All, Current };

// Both exports; see the header.
// A failed export is said, not only logged: the planner would otherwise hand on an old file or
// none, believing the export ran.
void exportFailed(PROJEKTEXPLORER& explorer, const QString& file, const QString& error)
{
    core::LOGGING(kExportTitle + QStringLiteral(": ") + error);
    messageBox(&explorer, kExportTitle,
               QStringLiteral("Ich kann die Datei ") + file + QStringLiteral(" nicht erstellen!") + kCrLf + error,
               mb::OK | mb::ICONSTOP);
}

void runExport(PROJEKTEXPLORER& explorer, ExportKind kind)
{
    CommandFrame frame(explorer);
    maker::MYSERVER* projects = explorer.server();
    const bool dravel = kind == ExportKind::All && isDravel();

    // 1.
    FileDialogRequest request;
    request.title = kExportTitle;
    request.fileName = kExportName;
    request.directory = hostPath(frame.folder());
    if (dravel)
        request.filters = {{QStringLiteral("*.PED"), QStringLiteral("Projekt-Export-Datei (Format Dravel)")},
                           {QStringLiteral("*.PED"), QStringLiteral("Projekt-Export-Datei (Format Zelvi)")}};
    else
        request.filters = {{QStringLiteral("*.PED"), QStringLiteral("Projekt-Export-Datei")}};
    request.filterIndex = 1;

    // 2. The space the export needs: the project table's own files (the table in use, wherever
    // the current folder happens to be).
    const QString table = projects && projects->USED() ? projects->FULLPATH() : QString();
    const QList<maker::MYDIRROW> rows = table.isEmpty() ? QList<maker::MYDIRROW>() : maker::MyDir(table);
    qint64 needed = 0;
    for (const maker::MYDIRROW& r : rows)
        needed += r.size;
    if (!rows.isEmpty()) {
        const QString memo = IMPORTBASENAME(table) + QStringLiteral(".FPT");
        for (const maker::MYDIRROW& r : maker::MyDir(memo))
            needed += r.size;
    }

    QString file;
    int filter = 0;
    for (;;) {
        // 3.
        const FileDialogResult chosen = saveFileDialog(&explorer, request);
        file = virtualPath(chosen.path);
        if (!chosen.accepted || file.isEmpty() || rows.isEmpty())
            return;
        filter = chosen.filterIndex;
        request.filterIndex = filter;
        // 4.
        if (!file.endsWith(QLatin1String(".PED")))
            file += QStringLiteral(".PED");
        request.fileName = vfs::fileNameOf(file);
        request.directory = hostPath(vfs::directoryOf(file));
        // 5.
        if (vfs::exists(file)) {
            const int answer = messageBox(&explorer, kExportTitle,
                                          QStringLiteral("Dieser Ordner enthält bereits eine Datei namens ") + file
                                              + QStringLiteral(".") + kCrLf
                                              + QStringLiteral("Soll die vorhandene Datei ersetzt werden?"),
                                          mb::YESNOCANCEL | mb::ICONWARNING | mb::DEFBUTTON2);
            if (answer == id::NO)
                continue;
            if (answer != id::YES)
                return;
        }
        // 6. No other medium wanted: nothing is written to one that is too small.
        const std::optional<qint64> free = vfs::freeSpace(file.at(0));
        if (free && *free < needed) {
            const int answer = messageBox(&explorer, kExportTitle,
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

    // 7.
    Progress progress(&explorer, kExportTitle, kExportTitle, false);

    // 8.
    const QString target = hostPath(file);
    if (target.isEmpty())
        return;
    if (dravel && filter == 1) {
        const QString name = projects->FILENAME();
        const QStringList files = {hostPath(core::DBKPATH() + name + QStringLiteral(".DBF")),
                                   hostPath(core::DBKPATH() + name + QStringLiteral(".FPT"))};
        // What the table still buffers belongs into the files first.
        if (projects->CHANGED())
            projects->SAVERECORD();
        QString error;
        if (!zip::createArchive(target, files, &error)) {
            exportFailed(explorer, file, error);
            return;
        }
        warningBox(&explorer, kExportTitle,
                   QStringLiteral("Ich habe die Projektinformationen in die Datei ") + file
                       + QStringLiteral(" exportiert."));
        return;
    }

    if (kind == ExportKind::Current) {
        // The marked project, found again by its name: the table may have moved since it was
        // marked, and an export must never hold another project (or none).
        if (explorer.selectedProject().trimmed().isEmpty() || core::FINDPROJECT(*projects, explorer.selectedProject()) == 0)
            return;
    }
    if (projects->CHANGED())
        projects->SAVERECORD();
    try {
        xbase::CopyOptions o;
        o.next = kind == ExportKind::Current ? 1 : 0;
        projects->table()->copyTo(target, o);
    } catch (const xbase::Error& e) {
        exportFailed(explorer, file, e.message());
        return;
    }
    // The memo file's name: the extension changed, nothing else of the path.
    const QString memo = file.left(file.size() - 3) + QStringLiteral("FPT");
    warningBox(&explorer, kExportTitle,
               QStringLiteral("Ich habe die Datei ") + file + QStringLiteral(" erstellt.") + kCrLf
                   + QStringLiteral("Bitte beachten Sie, dass Sie bei der Weitergabe Ihrer ") + kCrLf
                   + QStringLiteral("Projektinformationen folgende Dateien berücksichtigen müssen:") + kCrLf + kCrLf
                   + file + QStringLiteral(" und ") + kCrLf + memo);
}

// ---- import -------------------------------------------------------------------------------------

// One source record: the values in the source's field order.
using SourceRecord = QVector<QVariant>;

struct Source {
    QStringList fields; // upper case, source order
    QList<QChar> types;
    int nameField = -1;
    QList<SourceRecord> records; // records not marked deleted, in record order
};

// Reads the whole source before anything is written; nullopt when the table cannot be read.
std::optional<Source> readSource(const QString& host, xbase::Driver driver, bool olderLayout, QString* error)
{
    try {
        xbase::OpenOptions o;
        o.shared = true;
        o.readOnly = true; // an import reads; the other installation's file stays as it is
        o.driver = driver;
        o.openProductionIndex = false;
        std::unique_ptr<xbase::Table> t = xbase::Table::open(host, o);
        Source s;
        for (int i = 0; i < t->fieldCount(); ++i) {
            s.fields << t->fieldName(i).toUpper();
            s.types << QChar::fromLatin1(t->field(i).type);
        }
        const int name = s.fields.indexOf(QStringLiteral("NAME"));
        const int pName = s.fields.indexOf(QStringLiteral("P_NAME"));
        s.nameField = olderLayout ? (name >= 0 ? name : pName) : (pName >= 0 ? pName : name);
        if (s.nameField < 0) {
            if (error)
                *error = QStringLiteral("no field P_NAME or NAME");
            return std::nullopt;
        }
        const std::uint32_t count = t->recCount();
        for (std::uint32_t r = 1; r <= count; ++r) {
            t->goTo(r);
            if (t->deleted())
                continue;
            SourceRecord rec(t->fieldCount());
            for (int i = 0; i < t->fieldCount(); ++i)
                rec[i] = t->fieldGet(i);
            s.records << rec;
        }
        t->close();
        return s;
    } catch (const xbase::Error& e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
}

// Whether a value of a source field may go into the project table's field of that name.
bool compatible(QChar source, QChar target)
{
    const auto text = [](QChar t) { return t == QLatin1Char('C') || t == QLatin1Char('M'); };
    const auto number = [](QChar t) { return t == QLatin1Char('N') || t == QLatin1Char('F'); };
    return source == target || (text(source) && text(target)) || (number(source) && number(target));
}

void damagedMessage(QWidget* owner, const QString& file)
{
    warningBox(owner, kImportTitle,
               kCannotImport + kCrLf + QStringLiteral("Die Datei ") + file
                   + QStringLiteral(" ist beschädigt oder keine Projekt-Export-Datei.") + kCrLf
                   + QStringLiteral("Es wurde nichts importiert."));
}

// The import up to the rebuild of the tree.
void runImport(PROJEKTEXPLORER& explorer, const QString& startFolder)
{
    maker::MYSERVER* projects = explorer.server();

    // 1. and 2.
    FileDialogRequest request;
    request.title = kImportTitle;
    request.fileName = QStringLiteral("*.PED");
    request.directory = hostPath(startFolder);
    request.filters = {{QStringLiteral("*.PED"), QStringLiteral("Projekt-Export-Datei")},
                       {QStringLiteral("*.DBF"), QStringLiteral("dBase-Datei")}};
    request.filterIndex = 1;
    request.showReadOnly = false;
    const FileDialogResult chosen = openFileDialog(&explorer, request);
    QString file = virtualPath(chosen.path);
    if (!chosen.accepted || file.isEmpty() || !projects || !projects->USED())
        return;

    // 3.
    if (file.size() < 4 || file.at(file.size() - 4) != QLatin1Char('.'))
        file += QStringLiteral(".PED");

    // 4. An archive-form export is taken apart first, into a folder of its own.
    QString tableHost;
    QString memoBase; // host path without extension
    std::unique_ptr<QTemporaryDir> unpacked;
    const QString fileHost = hostPath(file);
    if (!fileHost.isEmpty() && QFileInfo(fileHost).isFile() && zip::looksLikeArchive(fileHost)) {
        unpacked = std::make_unique<QTemporaryDir>();
        if (!unpacked->isValid()) {
            damagedMessage(&explorer, file);
            return;
        }
        const zip::ExtractResult x = zip::extractBareEntries(fileHost, unpacked->path());
        if (!x.ok()) {
            core::LOGGING(kImportTitle + QStringLiteral(": ") + x.error);
            if (x.status == zip::ExtractStatus::UnsafeName || x.status == zip::ExtractStatus::DuplicateName)
                warningBox(&explorer, kImportTitle,
                           kCannotImport + kCrLf + QStringLiteral("Die Datei ") + file
                               + QStringLiteral(" enthält den unzulässigen Eintrag \"") + x.offendingName
                               + QStringLiteral("\".") + kCrLf
                               + QStringLiteral("Es werden nur Einträge ohne Verzeichnisangaben gelesen. "
                                                "Es wurde nichts importiert."));
            else
                damagedMessage(&explorer, file);
            return;
        }
        QStringList tables;
        for (const QString& f : x.files)
            if (QFileInfo(f).suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0)
                tables << f;
        if (tables.size() != 1) {
            warningBox(&explorer, kImportTitle,
                       kCannotImport + kCrLf + QStringLiteral("Die Datei ") + file
                           + QStringLiteral(" enthält keine Projekttabelle."));
            return;
        }
        tableHost = tables.first();
        memoBase = tableHost.left(tableHost.size() - QFileInfo(tableHost).suffix().size() - 1);
    }

    const QString base = IMPORTBASENAME(file);
    bool older = false;
    if (unpacked) {
        older = QFileInfo::exists(memoBase + QStringLiteral(".DBT")) || QFileInfo::exists(memoBase + QStringLiteral(".dbt"));
        const bool current =
            QFileInfo::exists(memoBase + QStringLiteral(".FPT")) || QFileInfo::exists(memoBase + QStringLiteral(".fpt"));
        if (!older && !current) {
            warningBox(&explorer, kImportTitle,
                       kCannotImport + kCrLf + QStringLiteral("Die Datei ") + file
                           + QStringLiteral(" enthält keine Projekttabelle."));
            return;
        }
    } else {
        if (vfs::isFile(base + QStringLiteral(".DBT"))) {
            older = true;
        } else if (!vfs::isFile(base + QStringLiteral(".FPT"))) {
            warningBox(&explorer, kImportTitle,
                       kCannotImport + kCrLf + QStringLiteral("Die Datei ") + base + QStringLiteral(".FPT") + kCrLf
                           + QStringLiteral("ist nicht vorhanden. Bitte beachten Sie, dass beim Export der Daten ")
                           + QStringLiteral("auch diese Datei mitgeliefert wird!"));
            return;
        }
        tableHost = fileHost;
    }

    // 5. The whole source is read before the project table is touched.
    QString error;
    const std::optional<Source> source = tableHost.isEmpty()
        ? std::nullopt
        : readSource(tableHost, older ? xbase::Driver::DBFNTX : xbase::Driver::DBFCDX, older, &error);
    if (!source) {
        core::LOGGING(kImportTitle + QStringLiteral(": ") + file + QStringLiteral(": ") + error);
        damagedMessage(&explorer, file);
        return;
    }
    Progress progress(&explorer, kImportTitle, QStringLiteral("Projektinformationen "), true);

    // 6.
    projects->SETORDER(core::kProjectOrderName);
    const QString nameField = source->fields.at(source->nameField);

    // 7.
    for (const SourceRecord& rec : source->records) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // 7.1
        const QString name = rec.at(source->nameField).toString().trimmed();
        QString suffix;
        // 7.2
        if (core::FINDPROJECT(*projects, name) > 0) {
            const QString foundDrawings = projects->FIELDGET(QStringLiteral("Z_PFAD")).toString().trimmed();
            const int z = source->fields.indexOf(QStringLiteral("Z_PFAD"));
            const QString newDrawings = z >= 0 ? rec.at(z).toString().trimmed() : QString();
            const int answer = messageBox(
                &explorer, kImportTitle,
                QStringLiteral("Das Projekt ") + name + QStringLiteral(" ist bereits in Ihrer Projektliste enthalten. ")
                    + kCrLf + QStringLiteral("(Zeichnungsverzeichnis: ") + foundDrawings + QStringLiteral(")") + kCrLf
                    + QStringLiteral("Soll ich die neuen Einstellungen zusätzlich importieren?") + kCrLf
                    + QStringLiteral("(Zeichnungsverzeichnis: ") + newDrawings + QStringLiteral(") "),
                mb::YESNO | mb::ICONQUESTION);
            if (answer != id::YES)
                continue;
            suffix = QStringLiteral(" (") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))
                + QStringLiteral(")");
        }
        // 7.3 A number first: a project without one is never written.
        const qint64 number = core::NEWID(QStringLiteral("P_NR"));
        if (number <= 0) {
            warningBox(&explorer, kImportTitle,
                       kCannotImport + kCrLf
                           + QStringLiteral("Es konnte keine neue Projektnummer vergeben werden."));
            break;
        }
        if (!projects->APPEND())
            break;
        projects->FIELDPUT(QStringLiteral("P_NR"), number);
        for (int i = 0; i < source->fields.size(); ++i) {
            const QString& f = source->fields.at(i);
            if (i == source->nameField) {
                projects->FIELDPUT(QStringLiteral("P_NAME"), name + suffix);
                continue;
            }
            if (f == QLatin1String("P_NR") || f == QLatin1String("P_NAME") || f == nameField)
                continue;
            const int pos = projects->FIELDPOS(f);
            if (pos == 0)
                continue;
            const QChar targetType = QChar::fromLatin1(projects->table()->field(pos - 1).type);
            if (compatible(source->types.at(i), targetType))
                projects->FIELDPUT(pos, rec.at(i));
        }
        projects->SAVERECORD();
    }

    // 8. and 9.
    projects->SETORDER(core::kProjectNumberOrderName);
}

} // namespace

QString IMPORTBASENAME(const QString& file)
{
    const int cut = file.lastIndexOf(QLatin1Char('\\'));
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > cut ? file.left(dot) : file;
}

void EXPORTALLPROJECTS(PROJEKTEXPLORER& explorer) { runExport(explorer, ExportKind::All); }

void EXPORTCURRENTPROJECT(PROJEKTEXPLORER& explorer) { runExport(explorer, ExportKind::Current); }

void IMPORTPROJECTS(PROJEKTEXPLORER& explorer)
{
    {
        CommandFrame frame(explorer);
        runImport(explorer, frame.folder());
    }
    // 10.
    explorer.BUILDTREEVIEWITEMS();
}

void INSTALLPROJECTTRANSFER()
{
    PROJEKTEXPLORER::projectTransfer().install([](PROJEKTEXPLORER& explorer, const QString& command) {
        if (command == QLatin1String("EXPORTALLPROJECTS"))
            EXPORTALLPROJECTS(explorer);
        else if (command == QLatin1String("EXPORTCURRENTPROJECT"))
            EXPORTCURRENTPROJECT(explorer);
        else if (command == QLatin1String("IMPORTPROJECTS"))
            IMPORTPROJECTS(explorer);
    });
}

} // namespace orbi::shell
