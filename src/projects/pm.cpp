#include "projects/pm.h"

#include "shell/activexsystem.h"
#include "shell/myshell.h"
#include "projects/projectnames.h"
#include "projects/projektexplorer.h"
#include "projects/projektladen.h"
#include "projects/projektloeschen.h"
#include "projects/projektneu.h"
#include "projects/projekttransfer.h"
#include "projects/wdlgacadstart.h"

#include "autocad/fundde_ole.h"
#include "core/errorsystem.h"
#include "core/fun_Allgemein.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core_ui/mytabcontrol.h"
#include "core/pm_DB_VO.h"
#include "core_ui/resourceclasses.h"
#include "core/serversource.h"
#include "maker/myserver.h"
#include "maker_ui/wdlgauswahl.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/latebinding.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QStatusBar>

namespace orbi::shell {

using namespace orbi::ui;

namespace {

// The six list pages in tab order.
struct ListPageDef {
    const char* tab;
    const char* caption;
    int tabImage;
    const char* className;
    const char* field;
    const char* mask;
    int itemImage;
    const char* pageName; // file pages only
    const char* tip;
};

constexpr ListPageDef kListPages[] = {
    {"ZEICHNUNGEN", "&Zeichnungen", 1, "TAB_ZEICHN", "Z_PFAD", "*.DWG", 1, nullptr,
     "Liste der zum Projekt existierenden AutoCAD Map-Zeichnungen"},
    {"RASTER", "&Rasterdaten", 6, "PM_TAB", "R_PFAD", "*.TIF", 6, "Rasterdaten",
     "Liste der zum Projekt existierenden Rasterdateien"},
    {"SACHDATEN", "Sachdaten", 4, "PM_TAB", "S_PFAD", "*.DBF", 4, "Sachdaten",
     "Liste der zum Projekt existierenden Sachdaten"},
    {"TEXTE", "&Texte", 2, "PM_TAB", "T_PFAD", "*.DOC", 2, "Texte", "Liste der zum Projekt existierenden Dokumente"},
    {"TABELLEN", "Tabellen", 3, "PM_TAB", "K_PFAD", "*.XLS", 3, "Tabellen",
     "Liste der zum Projekt existierenden Tabellen"},
    {"MULTIMEDIA", "Multimedia", 5, "PM_TAB", "M_PFAD", "*.AVI", 5, "Multimedia",
     "Liste der zum Projekt existierenden Multimediadateien"},
};

const QString kPName = QStringLiteral("P_NAME");

maker::MYSERVER* tableOf(core::DataServer* server)
{
    auto* source = dynamic_cast<core::ServerSource*>(server);
    return source ? source->server() : nullptr;
}

} // namespace

// ---- ALLDRIVES ----------------------------------------------------------------------------------

QStringList ALLDRIVES()
{
    const QChar current = vfs::currentDrive();
    QStringList drives;
    for (char c = 'C'; c <= 'Z'; ++c)
        if (vfs::setCurrentDrive(QLatin1Char(c)))
            drives << QString(QLatin1Char(c)) + QLatin1Char(':');
    vfs::setCurrentDrive(current);
    return drives;
}

// ---- WDTAPM -------------------------------------------------------------------------------------

QList<QIcon> WDTAPM::pageImages()
{
    return {core::ICOACADMAP(),     core::ICOPM_TEXTE(),      core::ICOPM_TABELLEN(),
            core::ICOPM_SACHDATEN(), core::ICOPM_MULTIMEDIA(), core::ICOPM_RASTER()};
}

WDTAPM::WDTAPM(QWidget* owner, const QString& project, const QString& page, const QString& file)
    : WDTAPM_VO(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("WDTAPM"));
    core::LOGGING(QStringLiteral("Öffnen von ") + project);
    m_dwgStart = false;
    setWindowIcon(core::ICOPROJEKTOPEN());

    // The whole name, never a project whose name merely begins with it; the bound controls of
    // the information page follow the record.
    maker::MYSERVER* server = projectServer();
    m_found = server && server->USED() && core::FINDPROJECT(*server, project) > 0;
    if (core::DataServer* source = SERVER())
        source->notify(FieldSource::RecordChange);

    core::MYTABCONTROL* tabs = TAB_PROJEKTE();
    tabs->SETIMAGELIST(pageImages());
    tabs->SETTIPTEXT(QStringLiteral("TAB_INFO"), QStringLiteral("Projektinformationen"));
    buildListPages();

    // A page name that names no tab leaves the information page in front and opens nothing.
    if (!page.isEmpty() && tabs->SELECTTAB(page) && !file.isEmpty()) {
        if (QWidget* selected = tabs->currentWidget()) {
            ui::setProperty(selected, u"STARTDATEI", file);
            if (hasMethod(selected, u"PB_BEARBEITEN"))
                invokeMethod(selected, u"PB_BEARBEITEN");
        }
    }

    setWindowTitle(m_found ? trimmedField(kPName) : QString());
    statusText(project + QStringLiteral(": DDE-Informationen erstellt!"));
    // A window whose project is not in the table claims nothing: the project active so far stays
    // active, and no window is registered under an empty name.
    if (!m_found)
        return;
    ANNOUNCE();
    if (MYSHELLWINDOW* sh = shell())
        sh->REGISTERPROJECT(this);
    core::LOGGING(project + QStringLiteral(" erfolgreich geöffnet"));
}

WDTAPM::~WDTAPM() { DESTROY(); }

MYSHELLWINDOW* WDTAPM::shell() const { return qobject_cast<MYSHELLWINDOW*>(m_owner.data()); }

maker::MYSERVER* WDTAPM::projectServer() const { return projectTable(); }

QObject* WDTAPM::serverObject() const { return projectTable(); }

QString WDTAPM::trimmedField(const QString& field) const
{
    maker::MYSERVER* server = projectServer();
    if (!server || !server->USED())
        return {};
    return server->FIELDGET(field).toString().trimmed();
}

QString WDTAPM::TESTSTRING() const { return QStringLiteral("Ich bin das Projekt ") + windowTitle(); }

void WDTAPM::statusText(const QString& text) const
{
    if (QStatusBar* bar = OSTATUSBAR())
        bar->showMessage(text);
    else if (MYSHELLWINDOW* sh = shell())
        sh->statusBar()->showMessage(text);
}

void WDTAPM::buildListPages()
{
    core::MYTABCONTROL* tabs = TAB_PROJEKTE();
    const QList<QIcon> images = pageImages();
    for (const ListPageDef& def : kListPages) {
        const QString className = QString::fromLatin1(def.className);
        QObject* created = createWindowClass(className, this, {0, core::gcLanguageLib});
        QWidget* page = qobject_cast<QWidget*>(created);
        if (!page) {
            delete created;
            page = new PMPAGEPLACEHOLDER(this, className);
        }
        ui::setProperty(page, u"PFAD", trimmedField(QString::fromLatin1(def.field)));
        ui::setProperty(page, u"TYP", QString::fromLatin1(def.mask));
        ui::setProperty(page, u"IMAGELIST", QVariant::fromValue(images));
        ui::setProperty(page, u"ICONINDEX", def.itemImage);
        if (hasMethod(page, u"CREATELISTVIEWCOLUMNS"))
            invokeMethod(page, u"CREATELISTVIEWCOLUMNS");
        if (hasMethod(page, u"CREATELISTVIEWITEMS"))
            invokeMethod(page, u"CREATELISTVIEWITEMS");
        if (def.pageName)
            ui::setProperty(page, u"NAME", QString::fromLatin1(def.pageName));
        const QString tab = QString::fromLatin1(def.tab);
        tabs->APPENDTAB(tab, QString::fromUtf8(def.caption), page, def.tabImage);
        tabs->SETTIPTEXT(tab, QString::fromUtf8(def.tip));
    }
}

QWidget* WDTAPM::page(const QString& tabName) const
{
    const QStringList names = TAB_PROJEKTE()->ANAMESYM();
    const QList<QWidget*> pages = TAB_PROJEKTE()->ATABS();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(tabName, Qt::CaseInsensitive) == 0)
            return pages.value(i);
    return nullptr;
}

QStringList WDTAPM::tabNames() const { return TAB_PROJEKTE()->ANAMESYM(); }

void WDTAPM::ANNOUNCE()
{
    MYSHELLWINDOW* sh = shell();
    if (!m_found || m_destroyed || !sh)
        return;
    // The caption is the project's name as saved (an unsaved edit of the name is no name yet).
    sh->ANNOUNCEPROJECT(this, windowTitle().trimmed());
    statusText(QStringLiteral("Ich setze die Werte für: ") + sh->ACTIVEDOCUMENTNAME());
}

bool WDTAPM::QUERYCLOSE()
{
    m_dwgStart = false;
    // What the planner typed (the description, the name, a chosen directory) is not dropped
    // without a word: "Ja" saves it, "Nein" drops it, "Abbrechen" keeps the window open.
    maker::MYSERVER* server = projectServer();
    if (!m_found || !server || !server->USED() || !server->CHANGED())
        return true;
    const int answer = messageBox(this, QStringLiteral("Projektinformationen"),
                                  QStringLiteral("Soll ich die geänderten Daten des Projektes >") + windowTitle().trimmed()
                                      + QStringLiteral("< speichern?"),
                                  mb::YESNOCANCEL | mb::ICONQUESTION);
    if (answer == id::CANCEL)
        return false;
    if (answer == id::YES) {
        TAB_INFO* info = infoPage();
        // A refused name or a record held by another user keeps the window open with the edits.
        // A project deleted elsewhere has no record left to take them: once the planner has
        // heard so, the window goes, and so does a program that is ending.
        return info && info->saveRecord() != TAB_INFO::Saved::Refused;
    }
    server->REFRESH();
    return true;
}

bool WDTAPM::event(QEvent* event)
{
    // A project window of its own on the desktop announces itself when it becomes active; in
    // the MDI area its frame's activation does (showEvent).
    if (event->type() == QEvent::WindowActivate && isWindow())
        ANNOUNCE();
    return WDTAPM_VO::event(event);
}

void WDTAPM::showEvent(QShowEvent* event)
{
    WDTAPM_VO::showEvent(event);
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (frame && frame != m_frame && frame->mdiArea()) {
        m_frame = frame;
        connect(frame->mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
            if (active && active == m_frame)
                ANNOUNCE();
        });
    }
}

void WDTAPM::closeEvent(QCloseEvent* event)
{
    if (!QUERYCLOSE()) {
        event->ignore();
        return;
    }
    CLOSE();
    WDTAPM_VO::closeEvent(event);
}

void WDTAPM::CLOSE()
{
    MYSHELLWINDOW* sh = shell();
    int remaining = 0;
    maker::MYSERVER* server = projectServer();
    if (sh && server && server->USED() && server->FIELDPOS(kPName) > 0) {
        // The name under which the main window keeps this window (also after a rename).
        QString name;
        bool listed = false;
        for (const MYSHELLWINDOW::OpenProject& p : sh->openProjectList())
            if (p.window == this) {
                name = p.name;
                listed = true;
                break;
            }
        if (!listed)
            name = trimmedField(kPName);
        remaining = sh->REMOVEPROJEKT(name);
    }
    if (remaining == 0) {
        core::recoverySection([] {
            if (autocad::CHKOLEOPEN())
                autocad::ACADSETPROPERTY(QStringLiteral("VISIBLE"), false);
        });
        if (sh)
            sh->setAcadItemEnabled(false);
    }
    core::LOGGING(windowTitle() + QStringLiteral(" geschlossen!"));
}

void WDTAPM::DESTROY()
{
    if (m_destroyed)
        return;
    if (MYSHELLWINDOW* sh = shell()) {
        // A window that went without being closed leaves no entry behind.
        for (const MYSHELLWINDOW::OpenProject& p : sh->openProjectList())
            if (p.window == this) {
                sh->REMOVEPROJEKT(p.name);
                break;
            }
        sh->PROJECTWINDOWDESTROYED(this);
    }
    m_destroyed = true;
    releaseBalanceRequests();
    // Edits nobody saved are dropped: the table's own close would write them past the page's
    // checks.
    if (maker::MYSERVER* server = projectServer(); server && server->USED() && server->CHANGED())
        server->REFRESH();
}

// ---- PMPAGEPLACEHOLDER --------------------------------------------------------------------------

PMPAGEPLACEHOLDER::PMPAGEPLACEHOLDER(QWidget* owner, const QString& className)
    : MYDATAWINDOW(owner, nullptr, nullptr), m_className(className)
{
    setObjectName(className);
}

// ---- TAB_INFO: commands -------------------------------------------------------------------------

void TAB_INFO::setSaveButton(const QString& name, bool on)
{
    if (QWidget* b = control(name))
        b->setEnabled(on);
}

void TAB_INFO::POSTINIT()
{
    setSaveButton(QStringLiteral("PB_CHANGEINFO"), false);
    setSaveButton(QStringLiteral("PB_CHANGE"), false);
}

void TAB_INFO::EDITCHANGE(const QString& field)
{
    if (!SERVER())
        return;
    if (field.compare(QLatin1String("INFO"), Qt::CaseInsensitive) == 0)
        setSaveButton(QStringLiteral("PB_CHANGEINFO"), true);
    else
        setSaveButton(QStringLiteral("PB_CHANGE"), true);
}

bool TAB_INFO::followStoredName(const QString& shownName)
{
    maker::MYSERVER* table = tableOf(SERVER());
    auto* window = qobject_cast<WDTAPM_VO*>(OWNER());
    if (!table || !table->USED() || table->EOF_() || !window)
        return false;
    const QString stored = table->FIELDGET(kPName).toString().trimmed();
    if (stored.isEmpty() || stored == shownName)
        return false;
    window->setWindowTitle(stored);
    if (auto* sh = qobject_cast<MYSHELLWINDOW*>(window->OWNER()))
        sh->RENAMEPROJEKT(window, shownName, stored);
    return true;
}

TAB_INFO::Saved TAB_INFO::saveRecord()
{
    maker::MYSERVER* table = tableOf(SERVER());
    if (!table || !table->USED())
        return Saved::Refused;
    auto* window = qobject_cast<WDTAPM_VO*>(OWNER());
    // The name the window shows, under which the main window keeps it.
    const QString shownName = window ? window->windowTitle().trimmed() : QString();
    const QString newName = table->FIELDGET(kPName).toString().trimmed();
    // A rename is what the planner typed into the name field: a name other than the one the
    // record held when this window read it. A rename another workstation made meanwhile is none
    // of the planner's, whatever the window's title still says.
    const bool renamed = newName != table->TURBOGET(kPName).toString().trimmed();
    // A project deleted meanwhile (the record is marked so on disk) takes nothing any more. The
    // planner hears why; the edits have nowhere to go, so the page drops them and shows the record
    // as it lies on disk: no field shows a path or text the table never got, and no later close
    // asks to save them again.
    const auto refuseDeleted = [&] {
        const QString project = shownName.isEmpty() ? newName : shownName;
        core::REFUSEDBOX(this, QStringLiteral("Projektinformationen"),
                         QStringLiteral("Das Projekt >") + project
                             + QStringLiteral("< wurde inzwischen an einem anderen Arbeitsplatz gelöscht!\r\n")
                             + QStringLiteral("Ich habe die Änderungen nicht gespeichert."),
                         QStringLiteral("Projekt ") + project + QStringLiteral(" an einem anderen Arbeitsplatz gelöscht"),
                         table->FULLPATH());
        table->REFRESH();
        setSaveButton(QStringLiteral("PB_CHANGEINFO"), false);
        setSaveButton(QStringLiteral("PB_CHANGE"), false);
        return Saved::ProjectGone;
    };
    if (core::PROJECTDELETED(*table))
        return refuseDeleted();
    const QString title = QStringLiteral("Projekt umbenennen");
    const QString pageTitle = QStringLiteral("Projektinformationen");
    // A new name is settled under the project table's file lock, which the save below keeps until
    // the record is written: no wizard, import or rename elsewhere takes the name in between. No
    // box is shown while the lock is held.
    xbase::Table* raw = table->table();
    // (UNLOCK is never refused; a failure of it is a write error the handler hears.)
    const auto release = [&] {
        if (raw && raw->fileLocked())
            table->UNLOCK();
    };
    const auto unlock = qScopeGuard(release);
    // Another workstation's lock, met here or in the table work that reports to the error handler,
    // or a write the system refused: the box says which, names the file and that nothing was
    // saved, and the log keeps it; the edits stay for the next save.
    const QString notSaved = QStringLiteral("Ich habe die Änderungen nicht gespeichert.");
    core::LockedOutcome locked(this, pageTitle, notSaved);
    const auto refuse = [&](const auto& why) {
        release();
        core::REFUSEDBOX(this, pageTitle, notSaved, why);
        return Saved::Refused;
    };
    if (renamed) {
        if (newName.isEmpty()) {
            warningBox(this, title, QStringLiteral("Der Projektname darf nicht leer sein!"));
            return Saved::Refused;
        }
        if (!raw)
            return refuse(*table);
        if (!LOCKPROJECTTABLE(*raw))
            return refuse(PROJECTTABLELOCKED(*raw));
        // Another project of that name for the table or for the windows, as the import takes it
        // (another spelling of this project's own name is no other project).
        std::uint32_t found = 0;
        bool looked = false;
        try {
            core::recoverySection([&] {
                maker::MYSERVER others(core::DBKPATH() + QStringLiteral("PROJEKTE"), true, true);
                if (others.USED() && others.table())
                    found = FINDSAMEPROJECT(*others.table(), newName, std::uint32_t(table->RECNO()));
                looked = true;
            });
        } catch (const xbase::Error& e) {
            return refuse(e);
        }
        if (!looked) // the handler's box said why
            return Saved::Refused;
        if (found > 0) {
            release();
            warningBox(this, title,
                       QStringLiteral("Das Projekt >") + newName
                           + QStringLiteral("< existiert bereits! Bitte geben Sie einen anderen Projektnamen ein!"));
            return Saved::Refused;
        }
    }
    // Under the record's lock, read anew: a name the planner did not change stays as the record
    // holds it now, also when the field was written with the name shown before.
    const auto keepStoredName = [&] {
        if (renamed)
            return;
        const QVariant stored = table->TURBOGET(kPName);
        if (table->FIELDGET(kPName) != stored) {
            table->SUSPENDNOTIFICATION();
            table->FIELDPUT(kPName, stored);
            table->RESETNOTIFICATION();
        }
    };
    core::ProjectSaved saved = core::ProjectSaved::Locked;
    if (!core::recoverySection([&] { saved = core::SAVEPROJECTRECORD(*table, keepStoredName); }))
        return Saved::Refused; // the handler's box said why
    switch (saved) {
    case core::ProjectSaved::Saved:
        break;
    case core::ProjectSaved::Deleted:
        return refuseDeleted();
    case core::ProjectSaved::Locked:
        return refuse(*table);
    }
    release();
    // The window shows the record as it is stored now: the name in the title and the field
    // alike, and a rename made at another workstation meanwhile is said.
    const bool renamedElsewhere = followStoredName(shownName) && !renamed;
    binder().refresh();
    if (renamedElsewhere)
        warningBox(this, pageTitle,
                   QStringLiteral("Das Projekt >") + shownName
                       + QStringLiteral("< wurde inzwischen an einem anderen Arbeitsplatz in >")
                       + table->FIELDGET(kPName).toString().trimmed()
                       + QStringLiteral("< umbenannt.\r\nIch habe die Änderungen gespeichert."));
    return Saved::Yes;
}

void TAB_INFO::PB_CHANGEINFO()
{
    if (saveRecordChecked())
        setSaveButton(QStringLiteral("PB_CHANGEINFO"), false);
}

void TAB_INFO::PB_CHANGE()
{
    const QString title = QStringLiteral("Projektänderungen");
    const int answer = messageBox(
        this, title,
        QStringLiteral("Eine Änderung der Projektverzeichnisse führt möglicherweise dazu, daß Ihre bisher erzeugten "
                       "Daten nicht mehr gefunden werden!\r\nWollen Sie die Änderungen trotzdem speichern?"),
        mb::YESNO | mb::ICONQUESTION);
    if (answer == id::YES) {
        const Saved saved = saveRecord();
        // Refused (another workstation's lock, a name taken): the edits stay, and with them the
        // button that saves them once the planner tries again.
        if (saved == Saved::Refused)
            return;
        if (saved == Saved::Yes) {
            const int close = messageBox(
                this, title,
                QStringLiteral("Die Änderungen in der Projektverzeichnis-Struktur werden erst beim nächsten Öffnen "
                               "des Projektes wirksam!\r\nSoll ich das Projekt jetzt schliessen?"),
                mb::YESNO | mb::ICONQUESTION);
            setSaveButton(QStringLiteral("PB_CHANGE"), false);
            // This page's own project closes, whichever project is active at the moment.
            if (close == id::YES)
                if (auto* window = qobject_cast<core::DATAWINDOW*>(OWNER()))
                    window->ENDWINDOW();
            return;
        }
    } else if (maker::MYSERVER* table = tableOf(SERVER())) {
        const QString shownName = OWNER() ? OWNER()->windowTitle().trimmed() : QString();
        table->REFRESH();
        followStoredName(shownName);
    }
    setSaveButton(QStringLiteral("PB_CHANGE"), false);
}

void TAB_INFO::rewriteDirectories(const std::function<QString(const QString& value)>& rule)
{
    maker::MYSERVER* table = tableOf(SERVER());
    if (!table || !table->USED())
        return;
    const bool pendingBefore = table->CHANGED();
    QList<QPair<QString, QVariant>> before;
    for (const char* field : {"Z_PFAD", "R_PFAD", "S_PFAD", "T_PFAD", "M_PFAD", "K_PFAD"}) {
        const QString name = QString::fromLatin1(field);
        const QVariant value = table->FIELDGET(name);
        before.append({name, value});
        table->FIELDPUT(name, rule(value.toString().trimmed()));
    }
    // The command saves at once, so a save the table refused (a record locked elsewhere, a name
    // typed before that is refused) undoes it: the fields show the paths the record holds, and
    // the command can simply be given again. Edits typed before it stay pending.
    if (saveRecord() == Saved::Refused) {
        if (pendingBefore) {
            for (const auto& [name, value] : std::as_const(before))
                table->FIELDPUT(name, value);
        } else {
            table->REFRESH();
        }
    }
    binder().refresh();
}

void TAB_INFO::PBCHANGEDRIVE()
{
    const QStringList drives = ALLDRIVES();
    if (drives.isEmpty())
        return;
    maker::WDLGAUSWAHL choice(this, QStringLiteral("Neues Laufwerk wählen"), drives);
    if (choice.SHOW() != 1)
        return;
    const QString drive = choice.AUSWAHL();
    if (drive.isEmpty())
        return;
    rewriteDirectories([&drive](const QString& value) { return drive + value.mid(2); });
}

void TAB_INFO::PBCHANGEDIR()
{
    QString folder = core::GETPFAD(QStringLiteral("Bitte Verzeichnis wählen"));
    if (folder.isEmpty())
        return;
    // A chosen drive root keeps one backslash before the rest of the path.
    while (folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    rewriteDirectories([&folder](const QString& value) {
        const qsizetype cut = value.indexOf(QLatin1Char('\\'), 4);
        return cut >= 0 ? folder + value.mid(cut) : value;
    });
}

void TAB_INFO::chooseDirectory(const QString& field)
{
    const QString folder = core::GETPFAD(QStringLiteral("Bitte Verzeichnis wählen"));
    if (folder.isEmpty())
        return;
    maker::MYSERVER* table = tableOf(SERVER());
    // The edit shows the folder as chosen; the field gets it with its trailing backslash.
    if (auto* edit = control<QLineEdit>(field))
        edit->setText(folder);
    if (table && table->USED()) {
        table->SUSPENDNOTIFICATION();
        table->FIELDPUT(field, folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('\\'));
        table->RESETNOTIFICATION();
    }
}

void TAB_INFO::PBSUCHEZ_PFAD() { chooseDirectory(QStringLiteral("Z_PFAD")); }
void TAB_INFO::PBSUCHER_PFAD() { chooseDirectory(QStringLiteral("R_PFAD")); }
void TAB_INFO::PBSUCHES_PFAD() { chooseDirectory(QStringLiteral("S_PFAD")); }
void TAB_INFO::PBSUCHET_PFAD() { chooseDirectory(QStringLiteral("T_PFAD")); }
void TAB_INFO::PBSUCHEK_PFAD() { chooseDirectory(QStringLiteral("K_PFAD")); }
void TAB_INFO::PBSUCHEM_PFAD() { chooseDirectory(QStringLiteral("M_PFAD")); }

void TAB_INFO::paintEvent(QPaintEvent* event)
{
    MYDATAWINDOW::paintEvent(event);
    // The picture "DIRSEL.BMP" of the work directory, when there is one, stands on the six
    // directory buttons instead of their "...".
    if (property("dirselChecked").toBool())
        return;
    setProperty("dirselChecked", true);
    const QString file = core::DBKPATH() + QStringLiteral("DIRSEL.BMP");
    const std::optional<QString> host = vfs::isFile(file) ? vfs::toHost(file) : std::nullopt;
    if (!host)
        return;
    const QPixmap picture(*host);
    if (picture.isNull())
        return;
    for (const char* name :
         {"PBSUCHEZ_PFAD", "PBSUCHER_PFAD", "PBSUCHES_PFAD", "PBSUCHET_PFAD", "PBSUCHEK_PFAD", "PBSUCHEM_PFAD"})
        if (auto* b = qobject_cast<QAbstractButton*>(control(QString::fromLatin1(name)))) {
            b->setText(QString());
            b->setIcon(QIcon(picture.scaled(b->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
            b->setIconSize(b->size());
        }
}

// ---- the class registry -------------------------------------------------------------------------

void REGISTERPROJECTCLASSES()
{
    ClassRegistry& r = ClassRegistry::instance();
    r.registerClass(QStringLiteral("WDTAPM"), [](QWidget* owner, const QVariantList& args) -> QObject* {
        return new WDTAPM(owner, args.value(0).toString(), args.value(1).toString(), args.value(2).toString());
    });
    r.registerWindowClass<PROJEKTEXPLORER>(QStringLiteral("PROJEKTEXPLORER"));
    r.registerWindowClass<WDLGPROJEKTLADEN>(QStringLiteral("WDLGPROJEKTLADEN"));
    r.registerWindowClass<WDLGPROJEKTLOESCHEN>(QStringLiteral("WDLGPROJEKTLOESCHEN"));
    r.registerWindowClass<WDTAPROJEKTNEU>(QStringLiteral("WDTAPROJEKTNEU"));
    r.registerWindowClass<WDLGACADSTART>(QStringLiteral("WDLGACADSTART"));
    // The explorer's export and import commands.
    INSTALLPROJECTTRANSFER();
}

} // namespace orbi::shell
