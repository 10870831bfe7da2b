#include "shell/activexsystem.h"

#include "shell/myshell.h"
#include "shell/standardmenus.h"
#include "shell/wdtawelcome.h"

#include "autocad/acadenhanced.h"
#include "autocad/fundde_ole.h"
#include "core/Reorganisation.h"
#include "core/dbStructure.h"
#include "core/errorsystem.h"
#include "core/fun_Allgemein.h"
#include "core/fun_ChkDB.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "core/services.h"
#include "core_ui/resourceclasses.h"
#include "maker/globals_store.h"
#include "maker/registry_functions.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/objecttable.h"
#include "platform/ui/latebinding.h"
#include "platform/ui/uiservice.h"
#include "platform/uicore/command.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QStatusBar>

#include <array>
#include <optional>

namespace orbi::shell {

namespace {

const QString kCU = QStringLiteral("CU");
const QString kTitle = QStringLiteral("Orbiplan Tessaron Zelvi Manager");

TSRZELVI* g_instance = nullptr;
QPointer<QStatusBar> g_statusBar;

// The current drive and directory as the log line shows them ("C:\PLANUNG\DBK\").
QString currentDirectoryText() { return QString(vfs::currentDrive()) + QLatin1Char(':') + vfs::currentDirectory(); }

} // namespace

// ---- hooks --------------------------------------------------------------------------------------

Service<std::function<void()>>& updateCheck()
{
    static Service<std::function<void()>> slot;
    return slot;
}

bool RUNUPDATECHECK()
{
    const std::function<void()>& check = updateCheck().get();
    if (!check)
        return false;
    check();
    return true;
}

Service<AutomationServerHooks>& automationServerHooks()
{
    static Service<AutomationServerHooks> slot;
    return slot;
}

QString TOOLKITLANGUAGE(const QString& languageLibrary)
{
    const QString lib = languageLibrary.trimmed().toUpper();
    if (lib.startsWith(QLatin1String("OP_ENGLISH")))
        return QStringLiteral("en");
    if (lib.startsWith(QLatin1String("OP_FRANCAIS")))
        return QStringLiteral("fr");
    if (lib.startsWith(QLatin1String("OP_ITALIANO")))
        return QStringLiteral("it");
    return QStringLiteral("de");
}

void SHOWSTATUSTEXT(const QString& text)
{
    if (QStatusBar* bar = g_statusBar.data())
        bar->showMessage(text);
}

void SHOWLOCKWAITTEXT(const QString& fileName, std::chrono::milliseconds waited, bool ended)
{
    QStatusBar* bar = g_statusBar.data();
    if (auto* shell = bar ? qobject_cast<MYSHELLWINDOW*>(bar->window()) : nullptr)
        shell->showLockWait(fileName, waited, ended);
    else
        SHOWSTATUSTEXT(ended ? QString() : core::LOCKWAITTEXT(fileName, waited));
}

void INSTALLSHELLSERVICES()
{
    core::services().update([](core::Services& s) {
        s.statusText = SHOWSTATUSTEXT;
        s.lockWaitText = SHOWLOCKWAITTEXT;
    });
}

QStatusBar* OSTATUSBAR() { return g_statusBar.data(); }

QString DEVELOPERSETTING()
{
    const QString environment = qEnvironmentVariable(kDeveloperEnvironmentVariable).trimmed();
    if (!environment.isEmpty())
        return environment;
    for (const QString& hive : {kCU, QStringLiteral("LM")}) {
        const QString value = maker::RegistryReadString(hive, core::kRegistryKey, kDeveloperSwitchValueName).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

bool DEVELOPERMODE() { return DEVELOPERSETTING() == kDeveloperCode; }

QRect WINDOWGEOMETRYFROMREGISTRY()
{
    const QString key = core::kRegistryKey + QStringLiteral("\\Fenster");
    // The values are 32-bit numbers as the registry holds them: a negative one comes back as
    // its two's complement.
    const auto read = [&key](const char* name) {
        return qint64(qint32(quint32(maker::RegistryReadInt(kCU, key, QString::fromLatin1(name)))));
    };
    const qint64 width = read("Breite");
    const qint64 height = read("Hoehe");
    const qint64 left = read("X");
    const qint64 top = read("Y");
    // A geometry beyond any screen is as unusable as one too small; it is kept within reach.
    constexpr qint64 kLimit = 100000;
    return QRect(int(qBound<qint64>(0, left, kLimit)), int(qBound<qint64>(0, top, kLimit)),
                 int(qBound<qint64>(640, width, kLimit)), int(qBound<qint64>(480, height, kLimit)));
}

// ---- the application object ---------------------------------------------------------------------

TSRZELVI* TSRZELVI::instance() { return g_instance; }

TSRZELVI* APPLICATIONOBJECT() { return TSRZELVI::instance(); }

TSRZELVI::TSRZELVI(const QStringList& arguments, QObject* parent) : QObject(parent), m_arguments(arguments)
{
    setObjectName(QStringLiteral("TSRZELVI"));
    // 1. The one application object, for everybody who asks for it
    g_instance = this;
    // 2. and 3. The automation registration, then what the command line asks for
    REGISTERCOMPONENT();
    PROCESSCOMMANDLINE();
    // 4. and 5.: the component serves this object to automation clients; it keeps the program
    // alive for an interactive user itself.
    if (automationServerHooks().get().createComponent && !m_registrationExit) {
        m_component = automationServerHooks().get().createComponent(*this);
        if (m_component && !m_component->parent())
            m_component->setParent(this);
    }
    // 6. No balance window is open yet.
    m_balanceWindowOpen = false;
}

TSRZELVI::~TSRZELVI()
{
    shutdownComponent();
    delete m_mainWindow.data();
    delete m_welcome.data();
    if (g_instance == this)
        g_instance = nullptr;
}

void TSRZELVI::REGISTERCOMPONENT()
{
    if (automationServerHooks().get().registerComponent)
        automationServerHooks().get().registerComponent(*this);
}

void TSRZELVI::UNREGISTERCOMPONENT()
{
    if (automationServerHooks().get().unregisterComponent)
        automationServerHooks().get().unregisterComponent(*this);
}

void TSRZELVI::PROCESSCOMMANDLINE()
{
    if (automationServerHooks().get().processCommandLine)
        automationServerHooks().get().processCommandLine(*this);
}

void TSRZELVI::shutdownComponent()
{
    if (m_componentShutDown)
        return;
    m_componentShutDown = true;
    if (automationServerHooks().get().shutdownComponent)
        automationServerHooks().get().shutdownComponent(*this);
}

// ---- properties ---------------------------------------------------------------------------------

QObject* TSRZELVI::APPLICATIONWINDOW() const { return m_mainWindow.data(); }

MYSHELLWINDOW* TSRZELVI::mainWindow() const { return m_mainWindow.data(); }

WDTAWELCOME* TSRZELVI::welcomeWindow() const { return m_welcome.data(); }

QVariant TSRZELVI::DEFAULTFILEPATH()
{
    if (m_defaultFilePath.isEmpty())
        m_defaultFilePath = FULLNAMEDIRECTORY();
    return m_defaultFilePath;
}

QVariant TSRZELVI::setDEFAULTFILEPATH(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        QString path = value.toString();
        while (path.endsWith(QLatin1Char(' ')))
            path.chop(1);
        if (!path.endsWith(QLatin1Char('\\')))
            path += QLatin1Char('\\');
        m_defaultFilePath = path;
    }
    return m_defaultFilePath;
}

QString TSRZELVI::FULLNAME()
{
    if (m_fullName.isEmpty())
        m_fullName = core::PROGRAMFILE();
    return m_fullName;
}

QString TSRZELVI::FULLNAMEDIRECTORY()
{
    const QString full = FULLNAME();
    return full.left(full.lastIndexOf(QLatin1Char('\\')) + 1);
}

QVariant TSRZELVI::INTERACTIVE() const
{
    if (m_component && orbi::ui::hasProperty(m_component, u"INTERACTIVE"))
        return orbi::ui::getProperty(m_component, u"INTERACTIVE").toBool();
    return m_interactive;
}

QVariant TSRZELVI::setINTERACTIVE(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool) {
        if (m_component && orbi::ui::hasProperty(m_component, u"INTERACTIVE"))
            orbi::ui::setProperty(m_component, u"INTERACTIVE", value);
        else
            m_interactive = value.toBool();
    }
    return INTERACTIVE();
}

QVariant TSRZELVI::setVISIBLE(const QVariant& value)
{
    if (value.typeId() != QMetaType::Bool)
        return m_visible;
    if (value.toBool()) {
        if (m_mainWindow) {
            m_mainWindow->show();
            setINTERACTIVE(true);
            m_visible = true;
        } else {
            m_visible = false;
        }
    } else {
        if (m_mainWindow)
            m_mainWindow->hide();
        setINTERACTIVE(false);
        m_visible = false;
    }
    return m_visible;
}

QString TSRZELVI::WORKINGDIRECTORY()
{
    if (m_workingDirectory.isEmpty())
        m_workingDirectory = currentDirectoryText();
    return m_workingDirectory;
}

QObject* TSRZELVI::setLFLBILOPEN(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        m_balanceWindowOpen = value.toBool();
    return this;
}

// ---- START --------------------------------------------------------------------------------------

void TSRZELVI::step(const QString& name)
{
    if (m_journal)
        m_journal(name);
}

void TSRZELVI::setAction(const QString& text)
{
    if (m_welcome)
        m_welcome->setTXTACTION(text);
}

void TSRZELVI::addMenuItems()
{
    EMPTYSHELLMENU* menu = m_mainWindow->shellMenu();
    if (!menu)
        return;
    // 1. The developer item.
    if (DEVELOPERMODE()) {
        const int before = menu->idOfEvent(QStringLiteral("EXTRASOBJEKTVERWALTUNG"));
        menu->insertItem(before ? before : EMPTYSHELLMENU::IDM_PROFILBEARBEITEN, EMPTYSHELLMENU::IDM_FESTSETZUNGEN,
                         QStringLiteral("Festsetzungen überarbeiten"), QStringLiteral("EXTRASFESTSETZUNGEN"));
    }
    // 2. and 3. The recent projects, built once per run.
    const int ausis = menu->idOfEvent(QStringLiteral("AUSIS"));
    const QString key = core::kRegistryKey + QStringLiteral("\\Projekte");
    bool added = false;
    for (int i = 1; i <= 5; ++i) {
        const QString project = maker::RegistryReadString(kCU, key, QString::number(i));
        if (project.isEmpty())
            continue;
        if (menu->insertItem(ausis, i + 1, QStringLiteral("&%1 %2").arg(i).arg(project),
                             QStringLiteral("OPENPROJECT%1").arg(i),
                             QStringLiteral("Projekt ") + project + QStringLiteral(" öffnen")))
            added = true;
    }
    if (added)
        menu->insertSeparator(ausis);
    // 4. Opening a project switches it on.
    m_mainWindow->setAcadItemEnabled(false);
}

QObject* TSRZELVI::START()
{
    // What the start meets (another workstation's lock of a table it checks) is told as the
    // start's; each of its steps runs on its own and the start goes on after one that failed.
    std::optional<ui::CommandScope> command(std::in_place, QStringLiteral("Programmstart"), true);
    // 1. Table and locale defaults: tables open shared with deleted records hidden; numbers
    // with "." whatever the desktop's region says (dates are written "dd.mm.yyyy" throughout).
    step(QStringLiteral("TABLEDEFAULTS"));
    xbase::Table::setHideDeleted(true);
    QLocale::setDefault(QLocale::c());

    // 2. and 3. The language library.
    step(QStringLiteral("LANGUAGE"));
    core::CHOOSELANGUAGE();
    core::LOADLANGUAGELIB();
    // The toolkit's own texts (the standard buttons of every box, the file and print dialogs)
    // follow the same setting.
    ui::installToolkitLanguage(TOOLKITLANGUAGE(core::gcLanguageLib));

    // 4. The main window.
    step(QStringLiteral("MAINWINDOW"));
    m_mainWindow = new MYSHELLWINDOW(this);
    m_mainWindow->setWindowTitle(kTitle);

    // 5. Its status bar for everybody.
    step(QStringLiteral("OSTATUSBAR"));
    QStatusBar* bar = m_mainWindow->statusBar();
    g_statusBar = bar;
    maker::SetGlobalObject("OSTATUSBAR", bar);

    // 6. The work directory and its DGM sibling for the maker's libraries
    step(QStringLiteral("PATHS"));
    const QString work = core::WORKDIRECTORY();
    maker::SetGlobal(QStringLiteral("CDGMPATH"), core::SIBLINGPATH(work, QStringLiteral("DGM"), false));
    maker::SetGlobal(QStringLiteral("CDBKPATH"), work);

    // 7. The handler in force now stays behind the program's own.
    step(QStringLiteral("BSTDERROR"));
    const core::ErrorHandler handlerAtStart = core::errorHandler();
    core::SAVESTANDARDERRORHANDLER();

    // 8. The welcome window.
    step(QStringLiteral("WELCOME"));
    m_welcome = new WDTAWELCOME(this, core::kProductTitle, core::GETVER());
    setAction(core::GETRESSTRING(QStringLiteral("Loading..."), 61001));
    m_welcome->SHOW(3);
    m_welcome->update();
    m_welcome->repaint();
    setAction(QStringLiteral("Ich prüfe Datenkonsistenz..."));

    // 9. Start-up checks; what goes wrong there is reported by each check itself.
    step(QStringLiteral("INITGLOBALS"));
    core::recoverySection([this] { core::INITGLOBALS(this); });
    step(QStringLiteral("INITREGISTRY"));
    core::recoverySection([this] { core::INITREGISTRY(this); });
    step(QStringLiteral("CHKREORG"));
    core::recoverySection([] { core::CHKREORG(); });
    for (const auto& [name, check] : core::STARTUPCHECKLIST()) {
        if (!check)
            continue;
        step(name);
        core::recoverySection([&check] { check(); });
    }

    // 10. AutoCAD.
    step(QStringLiteral("ACADSTART"));
    setAction(QStringLiteral("Ich lade ") + autocad::GETACADVERSION());
    {
        // A restart of AutoCAD is named in the start window while the start-up waits for it.
        const auto notice = autocad::acadStartNotice().scoped([this](const QString& text) { setAction(text); });
        core::recoverySection([] { autocad::ACADSTART(); });
    }

    // 11. The start in the log, with the directories it ran in
    step(QStringLiteral("LOGGING"));
    core::LOGGING(QStringLiteral("Start..."));
    core::LOGGING(QStringLiteral("Arbeitsverzeichnis: ") + work + QStringLiteral(" Aktuelles Verzeichnis: ")
                  + currentDirectoryText());

    // 12. From here on automation errors go to the program's own handler.
    step(QStringLiteral("OLEERROR"));
    core::INSTALLOLEERROR();

    // 13. The main window's place and size as the last run left them
    step(QStringLiteral("GEOMETRY"));
    setAction(QStringLiteral("Ich prüfe Umgebung..."));
    const QRect geometry = WINDOWGEOMETRYFROMREGISTRY();

    // 14. Icon, status bar with the CAD and program versions, and the geometry
    step(QStringLiteral("STATUSBAR"));
    m_mainWindow->setWindowIcon(core::AAAAPPICO());
    bar->show();
    m_mainWindow->setPermanentStatusText(
        core::GETRESSTRING(QStringLiteral("Orbiplan Tessaron Zelvi Manager"), 61002));
    m_mainWindow->addStatusItem(QStringLiteral("MAPVERSION"), 380,
                                QStringLiteral("CAD: ") + autocad::GETACADVERSION());
    m_mainWindow->addStatusItem(QStringLiteral("OPVERSION"), 125, core::GETVERSION());
    m_mainWindow->setGeometry(geometry);
    m_mainWindow->setWindowTitle(kTitle);

    // 15. The menu items that depend on this run (developer item, recent projects)
    step(QStringLiteral("MENU"));
    addMenuItems();

    // 16. The project table. Without it nothing that follows can work: the start ends here.
    step(QStringLiteral("CHKPROJEKTDB"));
    m_mainWindow->setAKTIVESPROJEKT(QString());
    bool projectTable = false;
    bool held = false;
    {
        // Another workstation that keeps a lock of the table is said in the start's own words;
        // the table stays as it is and the program starts.
        const core::LockedOutcome words(nullptr, kTitle,
                                        QStringLiteral("Ich konnte die Projekttabelle beim Programmstart nicht prüfen."));
        core::recoverySection([&projectTable] { projectTable = core::CHKPROJEKTDB(); });
        held = words.told();
    }
    if (!projectTable) {
        orbi::ui::beep(orbi::ui::BeepKind::Warning);
        step(QStringLiteral("QUIT"));
        QUIT();
    } else {
        // 17. The welcome window gives way to the main window and the project explorer.
        step(QStringLiteral("SHOWMAINWINDOW"));
        if (m_welcome)
            m_welcome->DESTROY();
        m_mainWindow->showMaximized();
        step(QStringLiteral("DATEIPROJEKTEXPLORER"));
        {
            // The lock the start has just said is neither waited for nor said once more: the
            // explorer shows the projects once its tick can read the table.
            const core::LockSaidAlready said(held);
            m_mainWindow->DATEIPROJEKTEXPLORER();
        }

        // 18. The edition check.
        const QString edition =
            maker::RegistryReadString(QStringLiteral("LM"), core::kRegistryKey, QStringLiteral("Version"));
        if (edition.toUpper() == QLatin1String("DRAVEL") && updateCheck().get()) {
            step(QStringLiteral("CHKFORUPDATE"));
            core::recoverySection([] { RUNUPDATECHECK(); });
        }

        // 19. The message loop, until QUIT.
        step(QStringLiteral("MESSAGELOOP"));
        command.reset();
        if (!m_quitRequested) {
            QEventLoop loop;
            m_loop = &loop;
            loop.exec();
            m_loop = nullptr;
        }
    }

    // 20. Windows and globals go; the handler in force at the start is back.
    step(QStringLiteral("RELEASE"));
    release();
    core::setErrorHandler(handlerAtStart);
    return this;
}

void TSRZELVI::release()
{
    delete m_welcome.data();
    if (m_mainWindow) {
        // When the loop ended without the main window's own close (an automation client's QUIT,
        // a start that ended early), the globals are still there: the windows that read them go
        // first, then the globals.
        if (core::OINI()) {
            m_mainWindow->closeChildWindows();
            core::DESTROYGLOBALS();
        }
        m_mainWindow->hide();
        delete m_mainWindow.data();
    }
    g_statusBar = nullptr;
    maker::AxitGlobal(0);
}

QObject* TSRZELVI::QUIT()
{
    // 1. The maker's catalogue server, when one runs; none is no error.
    automation::attempt([] {
        if (const automation::DispatchPtr server = automation::getActiveObject(QStringLiteral("OPFSServ.Application")))
            server->invoke(QStringLiteral("Quit"));
    });
    // 2. Automation clients are let go.
    shutdownComponent();
    // 3. The message loop ends (or is never entered when the start is not that far yet).
    m_quitRequested = true;
    if (m_loop)
        m_loop->exit(0);
    return this;
}

// ---- the entry procedure ------------------------------------------------------------------------

int ENTRY(const QStringList& arguments)
{
    TSRZELVI application(arguments);
    if (!application.REGISTRATIONEXIT())
        application.START();
    application.shutdownComponent();
    return 0;
}

} // namespace orbi::shell
