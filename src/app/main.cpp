// The program opnt14: sets up the platform (drive map, registry places, the program file and
// the current directory in their virtual form), then hands over to the entry procedure of the
// application object, which runs the start-up, the program and its end. The program's work
// directory is the folder holding the program file (in an installation its "DBK" folder).
#include "autocad/acadsimsetup.h"
#include "core/dbzaehler.h"
#include "core/errorsystem.h"
#include "core/funApp.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"
#include "shell/activexsystem.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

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

int main(int argc, char** argv)
{
    using namespace orbi;
    if (!haveDisplay()) {
        explainNoDisplay();
        return 1;
    }
    Application app(argc, argv);
    quitOnSignals(app);
    QApplication::setOrganizationName(QStringLiteral("Maltrix"));
    QApplication::setApplicationName(QStringLiteral("TessaronZelvi"));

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

    // The application object ends the program, not the last window that closes (the welcome
    // window goes before the main window shows).
    QApplication::setQuitOnLastWindowClosed(false);
    // The counter table of the start-up globals and the AutoCAD this program talks to.
    core::INSTALLDBZAEHLER();
    autocad::registerSimulatedAutoCAD();

    return shell::ENTRY(QCoreApplication::arguments());
}
