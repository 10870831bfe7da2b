#include "projects/projekttransfer.h"

#include "projects/projectnames.h"
#include "projects/projektexplorer.h"
#include "projects/transfertables.h"
#include "shell/myshell.h"

#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "core/pm_DB_VO.h"
#include "core_ui/wdlganimation.h"
#include "maker/myserver.h"
#include "maker/registry_functions.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <optional>

namespace orbi::shell {

using namespace orbi::ui;

namespace {

const QString kExportTitle = QStringLiteral("Projektinformationen exportieren");
const QString kImportTitle = QStringLiteral("Projektinformationen importieren");
const QString kCrLf = QStringLiteral("\r\n");
const QString kCannotImport = QStringLiteral("Ich kann die Daten nicht importieren!");
const QString kCannotExport = QStringLiteral("Ich kann die Projektinformationen nicht exportieren!");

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
// none, believing the export ran. A write the system refused is said as every write error:
// logged with its report ("Schreibfehler"), and in a box naming the file the planner chose, the
// reason in the planner's words and the file it concerns (at its place, never in the folder it
// was written in beside it).
void exportFailed(PROJEKTEXPLORER& explorer, const QString& file, const ExportResult& result)
{
    const QString outcome = QStringLiteral("Ich kann die Datei ") + file + QStringLiteral(" nicht erstellen!");
    if (result.failure) {
        core::REFUSEDBOX(&explorer, kExportTitle, outcome, *result.failure);
        return;
    }
    core::ERRORLOG(kExportTitle + QStringLiteral(": ") + result.error);
    messageBox(&explorer, kExportTitle, outcome + kCrLf + result.error, mb::OK | mb::ICONSTOP);
}

// The project table refused what the export needed (another workstation's lock): said with the
// file, and nothing written.
void exportRefused(PROJEKTEXPLORER& explorer, const ExportResult& result)
{
    if (result.refusal)
        core::REFUSEDBOX(&explorer, kExportTitle, kCannotExport, *result.refusal);
    else
        core::REFUSEDBOX(&explorer, kExportTitle, kCannotExport, *explorer.server());
}

// The export's questions as the explorer asks them.
class ExportDialogs : public ExportQuestions {
public:
    ExportDialogs(PROJEKTEXPLORER& explorer, bool dravel) : m_explorer(explorer)
    {
        m_request.title = kExportTitle;
        // The export asks its own question, about the name with its extension.
        m_request.confirmOverwrite = false;
        if (dravel)
            m_request.filters = {{QStringLiteral("*.PED"), QStringLiteral("Projekt-Export-Datei (Format Dravel)")},
                                 {QStringLiteral("*.PED"), QStringLiteral("Projekt-Export-Datei (Format Zelvi)")}};
        else
            m_request.filters = {{QStringLiteral("*.PED"), QStringLiteral("Projekt-Export-Datei")}};
    }

    std::optional<Choice> chooseFile(const QString& fileName, const QString& folder, int filter) override
    {
        m_request.fileName = fileName;
        m_request.directory = hostPath(folder);
        m_request.filterIndex = filter;
        const FileDialogResult chosen = saveFileDialog(&m_explorer, m_request);
        if (!chosen.accepted)
            return std::nullopt;
        return Choice{chosen.path, chosen.filterIndex};
    }
    Existing replaceFile(const QString& file) override
    {
        const int answer = messageBox(&m_explorer, kExportTitle,
                                      QStringLiteral("Dieser Ordner enthält bereits eine Datei namens ") + file
                                          + QStringLiteral(".") + kCrLf
                                          + QStringLiteral("Soll die vorhandene Datei ersetzt werden?"),
                                      mb::YESNOCANCEL | mb::ICONWARNING | mb::DEFBUTTON2);
        return answer == id::YES ? Existing::Replace : answer == id::NO ? Existing::ChooseAgain : Existing::End;
    }
    bool otherMedium() override
    {
        return messageBox(&m_explorer, kExportTitle,
                          QStringLiteral("Auf dem gewählten Datenträger steht nicht genügend Speicherplatz zur Verfügung.")
                              + kCrLf + QStringLiteral("Wollen Sie einen anderen Datenträger wählen?"),
                          mb::YESNO | mb::ICONWARNING)
            == id::YES;
    }

private:
    PROJEKTEXPLORER& m_explorer;
    FileDialogRequest m_request;
};

void runExport(PROJEKTEXPLORER& explorer, ExportKind kind)
{
    CommandFrame frame(explorer);
    if (!explorer.TABLEFORCOMMAND(kExportTitle, kCannotExport))
        return;
    maker::MYSERVER* projects = explorer.server();
    const bool dravel = kind == ExportKind::All && isDravel();

    // 1. and 2. The dialog's filters (two forms in edition Dravel) and the space the export needs
    ExportDialogs dialogs(explorer, dravel);
    const std::optional<qint64> needed = EXPORTSPACENEEDED(projects);
    // 3. to 6. The file, asked for until it may be written
    const std::optional<ExportTarget> target = CHOOSEEXPORTFILE(dialogs, frame.folder(), needed);
    if (!target)
        return;

    // 7. The progress while the file is written
    Progress progress(&explorer, kExportTitle, kExportTitle, false);

    // 8. The file in the form chosen, and what the planner must know of it
    const QString& file = target->file;
    if (dravel && target->filter == 1) {
        ExportResult written;
        if (!core::TABLEACTION(&explorer, kExportTitle, kCannotExport,
                               [&] { written = WRITEPROJECTEXPORT(*projects, file, ExportForm::Archive); }))
            return; // the handler's box said why
        if (written.status == ExportResult::Failed)
            exportFailed(explorer, file, written);
        else if (written.status == ExportResult::Refused)
            exportRefused(explorer, written);
        else if (written.status == ExportResult::Written)
            warningBox(&explorer, kExportTitle,
                       QStringLiteral("Ich habe die Projektinformationen in die Datei ") + file
                           + QStringLiteral(" exportiert."));
        return;
    }
    const std::optional<QString> only =
        kind == ExportKind::Current ? std::optional<QString>(explorer.selectedProject()) : std::nullopt;
    ExportResult written;
    if (!core::TABLEACTION(&explorer, kExportTitle, kCannotExport,
                           [&] { written = WRITEPROJECTEXPORT(*projects, file, ExportForm::Table, only); }))
        return; // the handler's box said why
    if (written.status == ExportResult::Failed) {
        exportFailed(explorer, file, written);
        return;
    }
    if (written.status == ExportResult::Refused) {
        exportRefused(explorer, written);
        return;
    }
    if (written.status == ExportResult::ProjectGone) {
        // deleted or renamed at another workstation since it was marked: the explorer shows
        // what the table holds now
        core::PROJECTGONEBOX(&explorer, kExportTitle, kCannotExport, only.value_or(QString()), *projects);
        explorer.BUILDTREEVIEWITEMS();
        return;
    }
    if (written.status != ExportResult::Written)
        return;
    warningBox(&explorer, kExportTitle,
               QStringLiteral("Ich habe die Datei ") + file + QStringLiteral(" erstellt.") + kCrLf
                   + QStringLiteral("Bitte beachten Sie, dass Sie bei der Weitergabe Ihrer ") + kCrLf
                   + QStringLiteral("Projektinformationen folgende Dateien berücksichtigen müssen:") + kCrLf + kCrLf
                   + file + QStringLiteral(" und ") + kCrLf + written.memo);
}

// ---- import -------------------------------------------------------------------------------------

void damagedMessage(QWidget* owner, const QString& file)
{
    warningBox(owner, kImportTitle,
               kCannotImport + kCrLf + QStringLiteral("Die Datei ") + file
                   + QStringLiteral(" ist beschädigt oder keine Projekt-Export-Datei.") + kCrLf
                   + QStringLiteral("Es wurde nichts importiert."));
}

// An import that stopped part way keeps the projects it added before: the box says how many.
QString addedBefore(const ImportProblem& problem)
{
    if (problem.added <= 0)
        return QString();
    return kCrLf
           + (problem.added == 1 ? QStringLiteral("Das Projekt davor habe ich importiert.")
                                 : QStringLiteral("Die %1 Projekte davor habe ich importiert.").arg(problem.added));
}

// The import's questions and notices as the explorer shows them; the progress dialog stands from
// the opened source until the import ends, or until a box says why it ended.
class ImportDialogs : public ImportQuestions {
public:
    explicit ImportDialogs(PROJEKTEXPLORER& explorer) : m_explorer(explorer), m_locked(&explorer, kImportTitle, kCannotImport)
    {
    }

    bool addAgain(const QString& name, const QString& foundDrawings, const QString& newDrawings) override
    {
        return messageBox(&m_explorer, kImportTitle,
                          QStringLiteral("Das Projekt ") + name
                              + QStringLiteral(" ist bereits in Ihrer Projektliste enthalten. ") + kCrLf
                              + QStringLiteral("(Zeichnungsverzeichnis: ") + foundDrawings + QStringLiteral(")") + kCrLf
                              + QStringLiteral("Soll ich die neuen Einstellungen zusätzlich importieren?") + kCrLf
                              + QStringLiteral("(Zeichnungsverzeichnis: ") + newDrawings + QStringLiteral(") "),
                          mb::YESNO | mb::ICONQUESTION)
            == id::YES;
    }
    void refused(const ImportProblem& problem) override
    {
        m_progress.reset();
        switch (problem.kind) {
        case ImportProblem::Damaged:
            damagedMessage(&m_explorer, problem.file);
            break;
        case ImportProblem::UnsafeEntry:
            warningBox(&m_explorer, kImportTitle,
                       kCannotImport + kCrLf + QStringLiteral("Die Datei ") + problem.file
                           + QStringLiteral(" enthält den unzulässigen Eintrag \"") + problem.entry
                           + QStringLiteral("\".") + kCrLf
                           + QStringLiteral("Es werden nur Einträge ohne Verzeichnisangaben gelesen. "
                                            "Es wurde nichts importiert."));
            break;
        case ImportProblem::NoProjectTable:
            warningBox(&m_explorer, kImportTitle,
                       kCannotImport + kCrLf + QStringLiteral("Die Datei ") + problem.file
                           + QStringLiteral(" enthält keine Projekttabelle."));
            break;
        case ImportProblem::MemoMissing:
            warningBox(&m_explorer, kImportTitle,
                       kCannotImport + kCrLf + QStringLiteral("Die Datei ") + problem.file + kCrLf
                           + QStringLiteral("ist nicht vorhanden. Bitte beachten Sie, dass beim Export der Daten ")
                           + QStringLiteral("auch diese Datei mitgeliefert wird!"));
            break;
        case ImportProblem::NoNumber:
            // the counter's table met another workstation's lock: its box has said so
            if (!m_locked.told())
                warningBox(&m_explorer, kImportTitle,
                           kCannotImport + kCrLf + QStringLiteral("Es konnte keine neue Projektnummer vergeben werden.")
                               + addedBefore(problem));
            break;
        case ImportProblem::Locked:
        case ImportProblem::NotSaved: {
            // Another workstation's lock or a write the system refused: the box says which and
            // names the file, and the log has the refusal's line or the fault's report.
            QString outcome = kCannotImport;
            if (problem.kind == ImportProblem::NotSaved && !problem.entry.isEmpty())
                outcome += kCrLf + QStringLiteral("Das Projekt ") + problem.entry + QStringLiteral(" konnte nicht gespeichert werden.");
            outcome += addedBefore(problem);
            m_lockEnded = problem.error && core::ISLOCKERROR(*problem.error);
            if (problem.error) {
                core::REFUSEDBOX(&m_explorer, kImportTitle, outcome, *problem.error);
            } else {
                core::ERRORLOG(kImportTitle + QStringLiteral(": ") + problem.detail);
                warningBox(&m_explorer, kImportTitle, outcome + kCrLf + problem.detail);
            }
            break;
        }
        }
    }
    // The progress box stands from the moment the source is open: a large one takes a while to
    // read.
    void reading() override
    {
        m_progress = std::make_unique<Progress>(&m_explorer, kImportTitle, QStringLiteral("Projektinformationen "), true);
    }
    void writing() override
    {
        if (!m_progress)
            reading();
    }
    // The progress box moves and the windows repaint while a long import runs; input waits.
    void busy() override { breathe(); }
    void nextRecord() override { breathe(); }
    void waiting() override { breathe(); }
    void finished(const ImportReport& report) override
    {
        if (report.leftOut() == 0)
            return;
        m_progress.reset();
        const auto records = [](int n) {
            return QString::number(n) + (n == 1 ? QStringLiteral(" Datensatz") : QStringLiteral(" Datensätze"));
        };
        QString text = QStringLiteral("Ich habe ") + QString::number(report.added)
            + (report.added == 1 ? QStringLiteral(" Projekt") : QStringLiteral(" Projekte"))
            + QStringLiteral(" importiert.") + kCrLf + records(report.leftOut()) + QStringLiteral(" der Datei ")
            + report.file + QStringLiteral(" habe ich nicht importiert:") + kCrLf;
        if (report.emptyNames > 0)
            text += QStringLiteral("- ") + records(report.emptyNames) + QStringLiteral(" ohne Projektnamen") + kCrLf;
        if (report.controlNames > 0)
            text += QStringLiteral("- ") + records(report.controlNames)
                + QStringLiteral(" mit Steuerzeichen (z.B. Zeilenumbrüchen) im Projektnamen") + kCrLf;
        if (report.longNames > 0)
            text += QStringLiteral("- ") + records(report.longNames)
                + QStringLiteral(" mit einem Projektnamen über %1 Zeichen").arg(kProjectNameLength) + kCrLf;
        text += QStringLiteral("Bitte beachten Sie, dass ein Projektname nicht leer sein darf, in einer Zeile stehen "
                               "muss und höchstens %1 Zeichen lang sein darf.")
                    .arg(kProjectNameLength);
        warningBox(&m_explorer, kImportTitle, text);
    }

    // Whether another workstation's lock ended the import (its box has said so).
    bool endedByLock() const { return m_lockEnded || m_locked.told(); }

private:
    void breathe()
    {
        if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < 25)
            return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_sinceEvents.start();
    }

    PROJEKTEXPLORER& m_explorer;
    // The import's words in the box of a lock that its table work reports to the error handler
    // (the counter's table).
    core::LockedOutcome m_locked;
    bool m_lockEnded = false;
    std::unique_ptr<Progress> m_progress;
    QElapsedTimer m_sinceEvents;
};

enum class ImportEnd {
    Done,        // ran, cancelled, or ended for a reason of the file
    TableUnread, // the explorer's table could not be had: its box said why
    Held,        // another workstation's lock ended it, said in its box
};

// The import up to the rebuild of the tree; `added` the projects it wrote.
ImportEnd runImport(PROJEKTEXPLORER& explorer, const QString& startFolder, int& added)
{
    // 1. and 2. The file, an export file or a table of another installation
    FileDialogRequest request;
    request.title = kImportTitle;
    request.fileName = QStringLiteral("*.PED");
    request.directory = hostPath(startFolder);
    request.filters = {{QStringLiteral("*.PED"), QStringLiteral("Projekt-Export-Datei")},
                       {QStringLiteral("*.DBF"), QStringLiteral("dBase-Datei")}};
    request.filterIndex = 1;
    request.showReadOnly = false;
    const FileDialogResult chosen = openFileDialog(&explorer, request);
    const QString file = TRANSFERPATH(chosen.path);
    if (!chosen.accepted || file.isEmpty())
        return ImportEnd::Done;
    // The explorer's table, which a hold may have closed, before anything of the file is read.
    if (!explorer.TABLEFORCOMMAND(kImportTitle, kCannotImport))
        return ImportEnd::TableUnread;
    maker::MYSERVER* projects = explorer.server();

    // 3. to 9. The projects of the file into the table
    ImportDialogs dialogs(explorer);
    added = IMPORTPROJECTFILE(*projects, file, dialogs);
    return dialogs.endedByLock() ? ImportEnd::Held : ImportEnd::Done;
}

} // namespace

void EXPORTALLPROJECTS(PROJEKTEXPLORER& explorer) { runExport(explorer, ExportKind::All); }

void EXPORTCURRENTPROJECT(PROJEKTEXPLORER& explorer) { runExport(explorer, ExportKind::Current); }

void IMPORTPROJECTS(PROJEKTEXPLORER& explorer)
{
    ImportEnd end = ImportEnd::Done;
    int added = 0;
    {
        CommandFrame frame(explorer);
        end = runImport(explorer, frame.folder(), added);
    }
    // 10. The explorer shows what came in. A table another workstation holds would be waited for
    // once more: the explorer knows the hold as after its own read (its next command tries the
    // table once and says the hold at once), and what came in before the lock its timer reads
    // once the table can be read again.
    if (end == ImportEnd::Done) {
        explorer.BUILDTREEVIEWITEMS();
        return;
    }
    if (end == ImportEnd::Held)
        explorer.HOLDSAID();
    if (auto* main = qobject_cast<MYSHELLWINDOW*>(explorer.OWNER()); main && added > 0)
        main->setPROJEKTCHANGED(true);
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
