// The program opnt14: sets up the platform (drive map, registry places, the program file and
// the current directory in their virtual form), installs what each subsystem provides to the
// others, then hands over to the entry procedure of the application object, which runs the
// start-up, the program and its end. The program's work directory is the folder holding the
// program file (in an installation its "DBK" folder).
#include "app/program.h"

#include "app/identity.h"

#include "autocad/acadsimsetup.h"
#include "balances/balanceservices.h"
#include "balances/chkflbilindex.h"
#include "catalogue/chkdbfestsetz.h"
#include "catalogue/standardTable.h"
#include "catalogue_pages/wdlgobjverwsecurity.h"
#include "catalogue_pages/wdtafestsetz.h"
#include "catalogue_pages/wdtaobjprof.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "core/dbzaehler.h"
#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core_ui/funAppUi.h"
#include "core_ui/lockwait.h"
#include "maker/myserver.h"
#include "platform/excel/excel.h"
#include "platform/hatch/patfile.h"
#include "platform/registry/registry.h"
#include "platform/report/report.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "projects/pm.h"
#include "projects/pm_bilanz.h"
#include "projects/pm_tab.h"
#include "projects/previewerrors.h"
#include "projects/projekttransfer.h"
#include "projects/tab_zeichn.h"
#include "shell/activexregistration.h"
#include "shell/activexsystem.h"
#include "shell/chkforupdate.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace orbi::app {

namespace {

const char* env(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// A window system to show the program on: a set platform plugin (offscreen included) or an X11 /
// Wayland display.
bool haveDisplay()
{
    if (env("DISPLAY") || env("WAYLAND_DISPLAY"))
        return true;
    // A platform that needs no display server (offscreen, vnc, eglfs, ...).
    const char* platform = env("QT_QPA_PLATFORM");
    return platform && std::strncmp(platform, "xcb", 3) != 0 && std::strncmp(platform, "wayland", 7) != 0;
}

void explainNoDisplay()
{
    std::fputs(
        "opnt14: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "Start the program from a desktop session, or give it a display, e.g.:\n"
        "    xvfb-run -a scripts/run                     (a virtual X display)\n"
        "    QT_QPA_PLATFORM=offscreen scripts/run       (no window at all)\n"
        "    ssh -X <this machine>, then scripts/run     (the window on your own screen)\n",
        stderr);
}

// An ended operation (an error the program's handler broke out of) must never unwind into the
// toolkit's event loop: each event is its own outermost recovery section.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        bool handled = false;
        orbi::core::recoverySection([&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

// SIGTERM and SIGINT (a timeout, Ctrl+C) end the program as an automation client's QUIT does:
// no question is asked, the windows close, the globals are released and the log gets its closing
// lines.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[0], &c, 1);
}

void quitOnSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        char c = 0;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[1], &c, 1);
        if (orbi::shell::TSRZELVI* application = orbi::shell::APPLICATIONOBJECT())
            application->QUIT();
        else
            QApplication::quit();
        ENDMODALWINDOWSFROMNOWON();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

QObject* ENDMODALWINDOWSFROMNOWON()
{
    auto* closer = new QTimer(qApp);
    QObject::connect(closer, &QTimer::timeout, closer, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer->start(100);
    return closer;
}

void INSTALLPROGRAMSERVICES()
{
    // The counter table of the start-up globals, the core's windows (the migration's progress
    // window, the edit-field globals) and the shell's status bar.
    core::INSTALLDBZAEHLER();
    core::INSTALLCOREWINDOWSERVICES();
    shell::INSTALLSHELLSERVICES();
    // A table error reaches the handler in force (the standard handler until the start installs
    // OLEERROR), which decides whether the user sees it and whether the operation ends.
    maker::MYSERVER::errorHandler().install(&core::RAISETABLEERROR);
    // The AutoCAD this program talks to.
    autocad::registerSimulatedAutoCAD();
    // The catalogue's table servers make a missing standard table from the delivered list.
    catalogue::INSTALLSTANDARDTABLEWRITER();
    // The start-up checks of the zoning-designation table and of the profile update.
    catalogue::REGISTERCATALOGUECHECKS();
    // What the hatch patterns' reader refuses (an unreadable file, a header without a comma, a
    // damaged line) goes into the program's log.
    // What the table engine tells although nothing failed (an index built anew, a change a
    // stopped workstation left half done and that was completed) goes into the program's log.
    xbase::setLogSink([](const QString& line) { core::LOGGING(QStringLiteral("Tabellen: ") + line); });
    // While the table engine waits for a lock another workstation holds, the planner sees so (the
    // status line, the wait cursor) and the windows repaint.
    xbase::setLockWaitObserver(core::SHOWLOCKWAIT);
    hatch::setLogSink([](const QString& line) { core::LOGGING(QStringLiteral("Schraffurmuster: ") + line); });
    // The catalogue window, opened by the menu command "&Aktuelles Profil bearbeiten".
    catalogue_pages::REGISTERCATALOGUEWINDOW();
    // The profile manager, opened by the menu command "&Objektprofile verwalten".
    catalogue_pages::REGISTERPROFILEMANAGER();
    // The password prompt of that command and the dialog behind "&Sicherheit".
    catalogue_pages::REGISTEROBJECTMANAGEMENTACCESS();
    // The zoning-designation window of the developer item "Festsetzungen überarbeiten".
    catalogue_pages::REGISTERDESIGNATIONWINDOW();
    // The project manager's windows, opened by their class names.
    shell::REGISTERPROJECTCLASSES();
    // The project window's drawings page and file pages, and the preview control's errors to the
    // error handler.
    shell::REGISTERDRAWINGSPAGE();
    shell::REGISTERFILEPAGES();
    shell::INSTALLPREVIEWERRORSINK();
    // The service-pack check of the edition check and of the main window's TEST.
    shell::INSTALLUPDATECHECK();
    // The start-up check of the balance-schema tables, and the balance tables the project
    // window's requests of the drawing side create and fill.
    balances::REGISTERBALANCECHECKS();
    balances::INSTALLBALANCESERVICES();
    // The balances' outputs: Excel (the stand-in under its ProgID, and the classes-root keys by
    // which the balance window finds it) and the report writer, whose reasons for not printing
    // go to the program's log.
    excel::registerExcelStandIn();
    excel::registerExcelClass();
    report::setLogSink([](const QString& line) { core::LOGGING(QStringLiteral("Berichtsgenerator: ") + line); });
    // The Topobase link of the project window's requests and of the catalogue window.
    shell::INSTALLTOPOBASELINK();
}

int RUNPROGRAM(int argc, char** argv, const std::function<void()>& beforeEntry)
{
    if (!haveDisplay()) {
        explainNoDisplay();
        return 1;
    }
    identity().install(programIdentity());
    Application app(argc, argv);
    quitOnSignals(app);
    QApplication::setOrganizationName(identity()->organisation);
    QApplication::setApplicationName(identity()->application);
    // Boxes and dialogs ask the person at the screen.
    ui::installDialogs();

    // Platform: drives, the registry beside the installation, the program file and the current
    // directory in their virtual form.
    vfs::loadDriveMapFromSettings();
    registry::setInstallationDir(QCoreApplication::applicationDirPath());
    const QString program = QCoreApplication::applicationFilePath();
    const auto virtualProgram = vfs::toVirtual(program);
    if (!virtualProgram) {
        std::fprintf(stderr, "opnt14: no drive covers %s; map one in the settings (group Drives)\n",
                     qPrintable(program));
        return 1;
    }
    core::SETPROGRAMFILE(*virtualProgram);
    if (const auto cwd = vfs::toVirtual(withSlash(QDir::currentPath())))
        vfs::setCurrentDirectory(*cwd);
    // Started by the bus for a client, the program works in its own folder, as in an installation
    // whose users start it there.
    if (shell::STARTEDBYAUTOMATION(QCoreApplication::arguments()))
        vfs::setCurrentDirectory(core::WORKDIRECTORY());

    // The application object ends the program, not the last window that closes (the welcome
    // window goes before the main window shows).
    QApplication::setQuitOnLastWindowClosed(false);
    // What each subsystem provides to the others, and the windows found by their class names.
    INSTALLPROGRAMSERVICES();

    // A test of the whole program answers the boxes instead of a person.
    if (beforeEntry)
        beforeEntry();
    // The automation server of the application object with its registration and command line.
    shell::INSTALLACTIVEXSERVER();

    return shell::ENTRY(QCoreApplication::arguments());
}

} // namespace orbi::app
