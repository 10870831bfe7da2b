// acadsim: the simulated AutoCAD as a program of its own. It serves AutoCAD's application object
// on the session bus under the bus names of its ProgIDs ("AutoCAD.Application",
// "AutoCAD.Application._15"), in release-14 mode also the DDE service "autocad.r14.dde", and the
// drawing side's catalogue server "OPFSServ.Application", and shows a window with its drawings
// and the journal of everything it is told.
//
// It reads and writes the same emulated registry as the program: the hive files named by
// ORBI_HKCU / ORBI_HKLM / ORBI_HKCR, by --installation (the "DBK" folder of the installation) or
// by --hkcu / --hklm / --hkcr. Drive letters come from the settings and ORBI_DRIVES, or --drive.
#include "app/identity.h"
#include "platform/acadsim/acadsim.h"
#include "platform/acadsim/install.h"
#include "platform/acadsim/simwindow.h"
#include "platform/automation/dbusdispatch.h"
#include "platform/automation/dde.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QTextStream>
#include <QTimer>

#include <cerrno>
#include <csignal>

#include <cstdio>
#include <cstring>

using namespace orbi;

namespace {

// Only reports, with one flushed line on stderr; it does not end the program. The caller decides
// whether to return an exit code or carry on, as it does when an optional server cannot be set up.
void fail(const QString& text)
{
    QTextStream(stderr) << "acadsim: " << text << Qt::endl;
}

} // namespace

// Startup runs in a fixed order: options, registry files and drives, the optional installation
// keys, the session bus, the simulator with its exported objects, and last the bus names that make
// it findable. Exit code 2 means a bad drive mapping, a registry that cannot be written or no
// session bus; 3 means the application object or its names could not be served. Otherwise the
// result of the event loop is returned.
int main(int argc, char** argv)
{
    bool headless = false;
    // The arguments are searched by hand because QApplication loads its platform plugin in its
    // constructor, long before the parser below sees them. Without this, --no-window would still
    // need a display.
    for (int i = 1; i < argc; ++i)
        headless = headless || std::strcmp(argv[i], "--no-window") == 0;
    // A platform already chosen in the environment wins over the headless default.
    if (headless && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // The program's names: the simulator shares the user's registry files and drive map with it.
    identity().install(app::programIdentity());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("acadsim"));
    QApplication::setOrganizationName(identity()->organisation);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated AutoCAD Map for Orbiplan Tessaron Zelvi"));
    parser.addHelpOption();
    const QCommandLineOption release(QStringLiteral("release"), QStringLiteral("AutoCAD release: 15 or 14."),
                                     QStringLiteral("release"), QStringLiteral("15"));
    const QCommandLineOption acadver(QStringLiteral("acadver"), QStringLiteral("Value of ACADVER (\"15.06s (LMS Tech)\")."),
                                     QStringLiteral("text"));
    const QCommandLineOption sdi(QStringLiteral("sdi"), QStringLiteral("Single-document mode (SDI = 1)."));
    const QCommandLineOption visible(QStringLiteral("visible"), QStringLiteral("Start visible."));
    const QCommandLineOption mapVersion(QStringLiteral("map-version"), QStringLiteral("What (map_version) answers."),
                                        QStringLiteral("text"));
    // There is no default here: without the option the list handed to the simulator is empty, and
    // the names served later are read back from the simulator's own options.
    const QCommandLineOption progId(QStringLiteral("progid"), QStringLiteral("A ProgID to serve (repeatable)."),
                                    QStringLiteral("progid"));
    const QCommandLineOption ddeService(QStringLiteral("dde-service"),
                                        QStringLiteral("DDE service of release 14 (default autocad.r14.dde)."),
                                        QStringLiteral("service"), QString::fromLatin1(acadsim::kDdeService));
    // The default is the option's value when it is absent, so switching this server off takes an
    // explicit empty value, as in --dockable-progid= with nothing after the sign. The catalogue
    // option works the same way.
    const QCommandLineOption dockable(QStringLiteral("dockable-progid"),
                                      QStringLiteral("ProgID of the dockable-window collection (default "
                                                     "AutoCAD.AcadDockableContainers; empty: none)."),
                                      QStringLiteral("progid"), QString::fromLatin1(acadsim::kDockableProgId));
    const QCommandLineOption catalogue(QStringLiteral("catalogue-progid"),
                                       QStringLiteral("ProgID of the catalogue server (default "
                                                      "OPFSServ.Application; empty: none)."),
                                       QStringLiteral("progid"), QString::fromLatin1(acadsim::kCatalogueServerProgId));
    const QCommandLineOption busy(QStringLiteral("busy"), QStringLiteral("Reject every call for this many seconds."),
                                  QStringLiteral("seconds"));
    const QCommandLineOption gone(QStringLiteral("gone"), QStringLiteral("Start as a dead server (not reachable)."));
    const QCommandLineOption refuse(QStringLiteral("refuse-write"),
                                    QStringLiteral("Refuse writes of this property, \"*\" for all (repeatable)."),
                                    QStringLiteral("member"));
    const QCommandLineOption install(QStringLiteral("install"),
                                     QStringLiteral("Write the installation's registry keys where missing."));
    const QCommandLineOption installation(QStringLiteral("installation"),
                                          QStringLiteral("The installation's DBK folder (its registry files)."),
                                          QStringLiteral("folder"));
    const QCommandLineOption hkcu(QStringLiteral("hkcu"), QStringLiteral("HKEY_CURRENT_USER file."), QStringLiteral("file"));
    const QCommandLineOption hklm(QStringLiteral("hklm"), QStringLiteral("HKEY_LOCAL_MACHINE file."), QStringLiteral("file"));
    const QCommandLineOption hkcr(QStringLiteral("hkcr"), QStringLiteral("HKEY_CLASSES_ROOT file."), QStringLiteral("file"));
    const QCommandLineOption drive(QStringLiteral("drive"), QStringLiteral("A drive letter: X=/host/folder (repeatable)."),
                                   QStringLiteral("mapping"));
    const QCommandLineOption noWindow(QStringLiteral("no-window"), QStringLiteral("Run without a window."));
    const QCommandLineOption endWith(QStringLiteral("end-with"),
                                     QStringLiteral("End when the process of this id ends (the program that started it)."),
                                     QStringLiteral("pid"));
    const QCommandLineOption followVisible(QStringLiteral("follow-visible"),
                                           QStringLiteral("Hide the window while AutoCAD is invisible."));
    // A new option has to be added to this list as well, since the parser treats an unlisted one
    // as unknown.
    parser.addOptions({release, acadver, sdi, visible, mapVersion, progId, ddeService, dockable, catalogue, busy, gone, refuse, install, installation,
                       hkcu, hklm, hkcr, drive, noWindow, followVisible, endWith});
    // process() ends the program itself for --help and for an unknown option, so in those cases
    // nothing below has touched the registry or the bus.
    parser.process(app);

    // The registry files have to be settled before the install step further down, or its keys
    // would be written to other files than the ones asked for.
    if (parser.isSet(installation))
        registry::setInstallationDir(parser.value(installation));
    if (parser.isSet(hkcu))
        registry::setHiveFile(registry::Hive::CurrentUser, parser.value(hkcu));
    if (parser.isSet(hklm))
        registry::setHiveFile(registry::Hive::LocalMachine, parser.value(hklm));
    if (parser.isSet(hkcr))
        registry::setHiveFile(registry::Hive::ClassesRoot, parser.value(hkcr));
    vfs::loadDriveMapFromSettings();
    // Drives from the command line are applied after the stored map has been loaded, in the order
    // they were given.
    for (const QString& d : parser.values(drive)) {
        // Exactly one character must stand before the first equals sign. For "D=/srv/plans" eq is
        // 1, so the letter is "D" and the folder is what follows from index 2, "/srv/plans".
        // "D:=/srv" gives 2 and "D" alone gives -1, and both are refused. Further equals signs in
        // the folder do no harm.
        const int eq = d.indexOf(QChar('='));
        if (eq != 1) {
            fail(QStringLiteral("--drive expects X=/host/folder, not %1").arg(d));
            return 2;
        }
        vfs::setDrive(d.at(0), d.mid(2));
    }

    acadsim::Options options;
    // Anything other than the exact text "14" selects release 15, so "13" or a typing error also
    // runs as 15 without a message.
    options.release = parser.value(release) == QLatin1String("14") ? 14 : 15;
    options.acadver = parser.value(acadver);
    options.sdi = parser.isSet(sdi);
    options.visible = parser.isSet(visible);
    // Set only when given, so that the default of the options structure survives; acadver above is
    // copied even when it is empty.
    if (parser.isSet(mapVersion))
        options.mapVersion = parser.value(mapVersion);
    options.progIds = parser.values(progId);

    if (parser.isSet(install)) {
        acadsim::InstallOptions io = acadsim::defaultInstallation();
        // The default installation is adapted so that the keys written describe the same release
        // the simulator is about to run as.
        if (options.release == 14) {
            io.release14 = {acadsim::defaultProduct14()};
            io.currentRelease = QStringLiteral("R14.0");
        }
        if (!acadsim::install(io)) {
            fail(QStringLiteral("cannot write the registry: %1").arg(registry::lastError()));
            return 2;
        }
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fail(QStringLiteral("no session bus"));
        return 2;
    }

    std::shared_ptr<acadsim::AcadSim> sim = acadsim::AcadSim::create(options);
    automation::DispatchServer server(bus);
    // The object is exported before any name is registered, so a client that finds the name also
    // finds the object behind it. Failure here is fatal, because nothing useful could be served.
    if (!server.exportObject(QString::fromLatin1(automation::kRootPath), sim->application())) {
        fail(server.lastError());
        return 3;
    }
    // Built for either release, but its service name is registered in release 14 only.
    automation::DdeBusServer dde(sim->ddeServer(), bus);
    // the dockable windows are a server of their own: a connection of their own gives them their
    // own root object
    const QString dockableProgId = parser.value(dockable);
    // connectToBus hands back the existing connection when a name is reused, so this name and the
    // catalogue's must differ. Each of the three servers exports at the same root path, and object
    // paths are separate only between connections.
    const QString dockConnection = QStringLiteral("acadsim-dockable");
    QDBusConnection dockBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, dockConnection);
    automation::DispatchServer dockServer(dockBus);
    // A failure is reported and startup goes on, unlike for the application object.
    if (!dockableProgId.isEmpty() &&
        !dockServer.exportObject(QString::fromLatin1(automation::kRootPath), sim->dockableContainers()))
        fail(dockServer.lastError());
    // the catalogue server too
    const QString catalogueProgId = parser.value(catalogue);
    QDBusConnection catalogueBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("acadsim-catalogue"));
    automation::DispatchServer catalogueServer(catalogueBus);
    if (!catalogueProgId.isEmpty() &&
        !catalogueServer.exportObject(QString::fromLatin1(automation::kRootPath), sim->catalogueServer()))
        fail(catalogueServer.lastError());

    // Set by the callback below when a ProgID or the DDE service cannot be had, and read once
    // after registration at startup. It is never cleared, and a failure during a later
    // registration is only reported.
    bool ownFailed = false;
    // Takes the bus names when the simulator becomes reachable and gives them up when it does not.
    // The exported objects stay in place, so becoming reachable again needs nothing but the names.
    // It captures main's locals by reference, which therefore have to live as long as the signal
    // can arrive.
    auto own = [&](bool reachable) {
        if (reachable) {
            // One refused name does not stop the loop; the remaining ones are still tried and each
            // failure gets its own message.
            for (const QString& id : sim->options().progIds) {
                if (!server.registerProgId(id)) {
                    fail(server.lastError());
                    ownFailed = true;
                }
            }
            if (sim->release() == 14 && !dde.registerService(parser.value(ddeService))) {
                fail(dde.lastError());
                ownFailed = true;
            }
            if (!dockableProgId.isEmpty() && !dockServer.registerProgId(dockableProgId))
                fail(dockServer.lastError()); // AutoCAD still runs without its dockable windows
            if (!catalogueProgId.isEmpty() && !catalogueServer.registerProgId(catalogueProgId))
                fail(catalogueServer.lastError()); // nor without the catalogue server
        } else {
            server.unregisterServices();
            dde.unregisterService();
            dockServer.unregisterServices();
            catalogueServer.unregisterServices();
        }
    };
    // Must be connected before registerRunning() below: names are taken solely through this
    // signal, and an earlier one would be lost.
    QObject::connect(sim.get(), &acadsim::AcadSim::registrationChanged, &app, own);
    // a quitting AutoCAD answers the call that told it to, then ends
    QObject::connect(sim.get(), &acadsim::AcadSim::quitRequested, &app,
                     [] { QTimer::singleShot(200, qApp, &QCoreApplication::quit); });

    for (const QString& member : parser.values(refuse))
        sim->refuseWrite(member);
    // Fractions are allowed: "2.5" becomes 2500 ms. Text that is not a number converts to 0.
    if (parser.isSet(busy))
        sim->setBusyFor(std::chrono::milliseconds(qint64(parser.value(busy).toDouble() * 1000)));
    // Applied before the simulator registers itself, so that it starts out unreachable.
    if (parser.isSet(gone))
        sim->setGone(true);
    sim->registerRunning();
    // The slot runs directly in this thread, so names refused during registerRunning() are already
    // known here. A simulator started as gone is let through, since it is not meant to own names.
    if (ownFailed && !sim->isGone()) {
        fail(QStringLiteral("another AutoCAD owns the bus names"));
        return 3;
    }
    // Lists the names of the main server; the DDE, dockable and catalogue names are not part of
    // this line.
    QTextStream(stdout) << "acadsim: release " << sim->release() << ", serving "
                        << server.services().join(QStringLiteral(", ")) << Qt::endl;

    std::unique_ptr<acadsim::AcadSimWindow> window;
    // With --follow-visible the window is created but not shown here, since its visibility is to
    // follow the simulated application's.
    if (!parser.isSet(noWindow)) {
        window = std::make_unique<acadsim::AcadSimWindow>(sim);
        window->setFollowVisible(parser.isSet(followVisible));
        if (!parser.isSet(followVisible))
            window->show();
    }
    // Clients reach the simulator only through its session bus: when the bus ends (the session of
    // the program that started it ended), nobody can talk to it again, so it ends as well.
    QTimer busWatch;
    // The connection is polled, so the end of the bus is noticed at the next tick and not at once.
    QObject::connect(&busWatch, &QTimer::timeout, &app, [&bus] {
        if (!bus.isConnected()) {
            QTextStream(stderr) << "acadsim: the session bus ended; ending as well" << Qt::endl;
            QCoreApplication::quit();
        }
    });
    // Started for a program, the simulator ends with it however it ends (closed, killed, crashed):
    // without its program nobody uses it, and a next start must not find a stale one.
    const qint64 owner = parser.value(endWith).toLongLong();
    // A missing or unreadable id converts to 0 and sets up no watch. Zero and negative values must
    // not reach kill(), where they stand for process groups and not for one process.
    if (owner > 0) {
        QObject::connect(&busWatch, &QTimer::timeout, &app, [owner] {
            // Signal 0 delivers nothing and only tests whether the process exists. Just ESRCH
            // counts as ended: EPERM also makes kill() fail, but means the process is alive under
            // another user.
            if (::kill(pid_t(owner), 0) != 0 && errno == ESRCH) {
                QTextStream(stderr) << "acadsim: its program ended; ending as well" << Qt::endl;
                QCoreApplication::quit();
            }
        });
    }
    // One timer drives both checks, so the simulator outlives its bus or its program by about a
    // second at most while the event loop is free.
    busWatch.start(1000);
    const int rc = app.exec();
    // The window is destroyed while the simulator it shows and the QApplication still exist; a
    // widget must not outlive the application object.
    window.reset();
    return rc;
}
