// The simulator as its own program on the session bus, and its window.
#include "platform/acadsim/simwindow.h"
#include "platform/automation/dbusdispatch.h"
#include "platform/automation/dde.h"
#include "platform/automation/dispatchobject.h"
#include "simfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

using namespace orbi;
using acadsim::AcadSim;
using automation::DispatchPtr;
using automation::getPath;
using automation::setPath;
namespace hresult = automation::hresult;
using registry::Hive;

namespace {

// Something of ours handed to the simulator as a server.
class AcadSimProgramServer : public automation::DispatchObject {
public:
    AcadSimProgramServer()
    {
        // One readable property is enough, since the test only passes this object on as an
        // argument.
        addProperty(QStringLiteral("Name"), [] { return QVariant(QStringLiteral("Orbiplan")); });
    }
};

// Runs the simulator as a separate process. The command line gives it registry files and a C:
// drive in the test's own folders, so both sides can check what the other wrote.
class AcadSimProgram : public test::SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        // Skipping returns from SetUp at once and leaves progId_ empty; googletest then leaves out
        // the test body but still calls TearDown.
        if (!automation::sessionBusAvailable())
            GTEST_SKIP() << "no session bus";
        // Counts the tests of this process, while the process id keeps parallel runs apart: the
        // third test in process 4711 gets OrbiAcadsimTest4711x3.Application.
        static int n = 0;
        // a ProgID of this test alone: other tests may share the bus
        progId_ = QStringLiteral("OrbiAcadsimTest%1x%2.Application").arg(QCoreApplication::applicationPid()).arg(++n);
    }
    void TearDown() override
    {
        // The timeout is a setting of the whole process and one test lowers it, so it is put back
        // after each test.
        automation::setStartTimeout(30000);
        SimFixture::TearDown();
    }
    // The options in extra come last, so a test can add its own, such as --release 14, after the
    // common ones.
    QStringList arguments(const QStringList& extra = {}) const
    {
        return QStringList{QStringLiteral("--no-window"),
                           QStringLiteral("--hkcu"), tmp_.filePath(QStringLiteral("HKCU.reg")),
                           QStringLiteral("--hklm"), tmp_.filePath(QStringLiteral("HKLM.reg")),
                           QStringLiteral("--hkcr"), tmp_.filePath(QStringLiteral("HKCR.reg")),
                           QStringLiteral("--drive"), QStringLiteral("C=") + drive(),
                           QStringLiteral("--progid"), progId_,
                           QStringLiteral("--dockable-progid"), dockableProgId(),
                           QStringLiteral("--catalogue-progid"), catalogueProgId()} +
               extra;
    }
    // Derived from progId_, so that this second server is as unique on the bus as the first.
    QString dockableProgId() const { return QStringLiteral("Docks.") + progId_; }
    QString catalogueProgId() const { return QStringLiteral("Katalog.") + progId_; }
    static QString program() { return QStringLiteral(ORBI_BINARY_DIR "/bin/acadsim"); }
    // Waits, letting events through, until the ProgID's bus name has gone.
    bool awaitGone(const QString& progId)
    {
        QElapsedTimer t;
        t.start();
        // Looks about every 50 ms and gives up after 10 seconds. A nested event loop is used
        // instead of a sleep so that pending bus messages are still handled.
        while (t.elapsed() < 10000) {
            if (automation::findBusName(automation::busNameForProgId(progId)).isEmpty())
                return true;
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return false;
    }
    QString progId_;
};

} // namespace

TEST_F(AcadSimProgram, CreateObjectStartsTheProgramWhichServesAutoCadOnTheBus)
{
    // The launcher must be registered first: createObject uses it to find which program to start
    // for this ProgID.
    acadsim::registerProgramLauncher(program(), arguments(), {progId_});
    DispatchPtr app = automation::createObject(progId_);
    // The cast succeeds only for a proxy to another process, which rules out an object created in
    // this one.
    ASSERT_TRUE(std::dynamic_pointer_cast<automation::RemoteDispatch>(app));
    EXPECT_EQ(app->get(QStringLiteral("Caption")).toString(), QStringLiteral("AutoCAD Map 2000 - [Zeichnung1.dwg]"));
    // Looked up in upper case, as ProgIDs match without regard to case.
    EXPECT_EQ(automation::getActiveObject(progId_.toUpper())->get(QStringLiteral("Name")).toString(), QStringLiteral("AutoCAD"));

    // drawings land on the drive the program shares with us
    QDir().mkpath(host(QStringLiteral("PLAN")));
    DispatchPtr doc = app->object(QStringLiteral("ActiveDocument"));
    doc->call(QStringLiteral("SaveAs"), QStringLiteral("C:\\PLAN\\erster.dwg"));
    // AC1015 is the version mark at the start of a drawing in the AutoCAD 2000 format. The file is
    // read directly from the host folder behind C:.
    EXPECT_TRUE(readHost(QStringLiteral("PLAN/erster.dwg")).startsWith("AC1015"));
    DispatchPtr docs = app->object(QStringLiteral("Documents"));
    DispatchPtr added = automation::toDispatch(docs->call(QStringLiteral("Add")));
    ASSERT_TRUE(added);
    EXPECT_EQ(docs->get(QStringLiteral("Count")).toInt(), 2);
    EXPECT_EQ(added->get(QStringLiteral("Name")).toString(), QStringLiteral("Zeichnung2.dwg"));

    // the USERS1 round trip through the command line
    added->call(QStringLiteral("SendCommand"), QStringLiteral("(setvar \"users1\" (map_version)) "));
    EXPECT_EQ(added->call(QStringLiteral("GetVariable"), QStringLiteral("USERS1")).toString(), QStringLiteral("4.0"));

    // it writes the registry files this process reads
    setPath(app, QStringLiteral("Preferences.Files.SupportPath"), QStringLiteral("D:\\PLAN\\SYS;"));
    // Builds the key of the active profile's General section. The value set over the bus is then
    // read from the hive file in this process.
    const QString key = acadsim::profilesKeyPath(QStringLiteral("R15.0"), QStringLiteral("ACAD-1001:407")) +
                        QStringLiteral("\\<<Unnamed Profile>>\\General");
    EXPECT_EQ(registry::readString(Hive::CurrentUser, key, QStringLiteral("ACAD")), QStringLiteral("D:\\PLAN\\SYS;"));

    // its dockable windows are a server of their own, reached with a server of ours handed over
    DispatchPtr containers = automation::getActiveObject(dockableProgId());
    DispatchPtr tree = automation::toDispatch(containers->call(QStringLiteral("Add"), QStringLiteral("OP_Tree.OCX.1")));
    tree->set(QStringLiteral("Caption"), QStringLiteral("Orbiplan"));
    // Here the call goes the other way: an object living in this process is handed to the
    // simulator as a server.
    tree->call(QStringLiteral("NewServer"), std::make_shared<AcadSimProgramServer>());
    // Item counts from 0, so this is the window just added.
    EXPECT_EQ(automation::toDispatch(containers->call(QStringLiteral("Item"), 0))->get(QStringLiteral("Caption")).toString(),
              QStringLiteral("Orbiplan"));

    // so is the catalogue server, which notes what it is told
    DispatchPtr catalogue = automation::getActiveObject(catalogueProgId());
    catalogue->invoke(QStringLiteral("REFRESHOBJLIST"));
    catalogue->call(QStringLiteral("NOTIFY"), 10);
    // NOTIFY needs an argument; the parameter error has to come back across the bus with its code
    // intact.
    EXPECT_EQ(errorOf([&] { catalogue->invoke(QStringLiteral("NOTIFY")); }).code(), hresult::BadParamCount);

    // The source and the member name must survive the way between the processes as well, not just
    // the code.
    const automation::Error e = errorOf([&] { docs->call(QStringLiteral("Open"), QStringLiteral("C:\\PLAN\\FEHLT.DWG")); });
    EXPECT_EQ(e.source(), QStringLiteral("AutoCAD"));
    EXPECT_EQ(e.member(), QStringLiteral("Open"));

    app->invoke(QStringLiteral("Quit"));
    // The process ends some time after it has answered Quit, so the checks below have to wait
    // until its bus name is gone.
    EXPECT_TRUE(awaitGone(progId_));
    // A proxy held from before reports an unavailable server, while a new lookup finds nothing
    // running; callers can tell the two apart by the code.
    EXPECT_EQ(errorOf([&] { app->get(QStringLiteral("Caption")); }).code(), hresult::ServerUnavailable);
    EXPECT_EQ(errorOf([&] { automation::getActiveObject(progId_); }).code(), hresult::OperationUnavailable);
}

TEST_F(AcadSimProgram, Release14ServesItsDdeServiceAndGoesAwayWhenGone)
{
    // The service name carries the process id for the same reason as the ProgID: another test run
    // may be using the bus.
    const QString service = QStringLiteral("orbitest%1.r14.dde").arg(QCoreApplication::applicationPid());
    acadsim::registerProgramLauncher(
        program(), arguments({QStringLiteral("--release"), QStringLiteral("14"), QStringLiteral("--dde-service"), service}),
        {progId_});
    DispatchPtr app = automation::createObject(progId_);
    DispatchPtr doc = app->object(QStringLiteral("ActiveDocument"));
    EXPECT_EQ(doc->call(QStringLiteral("GetVariable"), QStringLiteral("ACADVER")).toString(), QStringLiteral("14.01"));
    {
        automation::DdeClient client(service);
        ASSERT_TRUE(client.requestTopic(QStringLiteral("SYSTEM")));
        // The umlaut checks that text outside ASCII arrives unchanged through DDE.
        ASSERT_TRUE(client.execute(QStringLiteral("(setvar \"users1\" \"über DDE\") ")));
        // SYSTEM is the topic served; any other, like this one, is refused.
        EXPECT_FALSE(client.requestTopic(QStringLiteral("DRAWING")));
    }
    EXPECT_EQ(doc->call(QStringLiteral("GetVariable"), QStringLiteral("USERS1")).toString(), QStringLiteral("über DDE"));
    app->invoke(QStringLiteral("Quit"));
    EXPECT_TRUE(awaitGone(progId_));
    // A new client, because the question is whether the service can still be found once the
    // program has ended.
    automation::DdeClient after(service);
    EXPECT_FALSE(after.requestTopic(QStringLiteral("SYSTEM")));
}

TEST_F(AcadSimProgram, AServerThatEndsAtOnceFailsBeforeTheTimeout)
{
    // Lowered so that the elapsed time can be compared with it: a failure in under 3000 ms cannot
    // come from the timeout running out.
    automation::setStartTimeout(3000);
    // a wrong argument ends the program at once; CreateObject notices instead of waiting
    acadsim::registerProgramLauncher(program(), arguments({QStringLiteral("--drive"), QStringLiteral("nonsense")}), {progId_});
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(errorOf([&] { automation::createObject(progId_); }).code(), hresult::ServerExecFailure);
    EXPECT_LT(t.elapsed(), 3000);
}

// These tests keep simulator and window in this process, so unlike those above they need no
// session bus.
class AcadSimWindowTest : public test::SimFixture {};

TEST_F(AcadSimWindowTest, ShowsCaptionDrawingsAndTheLiveJournal)
{
    auto sim = AcadSim::create();
    // The window is attached before any call is made, so its lists have to follow the changes as
    // they happen.
    acadsim::AcadSimWindow window(sim);
    window.show();
    EXPECT_EQ(window.windowTitle(), sim->caption());
    EXPECT_EQ(window.documentList()->count(), 1);
    DispatchPtr app = sim->application();
    app->object(QStringLiteral("ActiveDocument"))->call(QStringLiteral("SendCommand"), QStringLiteral("op "));
    app->object(QStringLiteral("Documents"))->call(QStringLiteral("Add"));
    // No event loop runs between the call and this check, so the window must update within the
    // call itself.
    EXPECT_EQ(window.documentList()->count(), 2);
    EXPECT_TRUE(window.documentList()->item(1)->font().bold()); // the new drawing is active
    EXPECT_EQ(window.windowTitle(), QStringLiteral("AutoCAD Map 2000 - [Zeichnung2.dwg]"));
    sim->catalogueServer()->invoke(QStringLiteral("REFRESHOBJLIST"));
    // Taken once after all the calls; the checks below read this copy.
    const QString journal = window.journalView()->toPlainText();
    EXPECT_TRUE(journal.contains(QStringLiteral("«op »")));
    EXPECT_TRUE(journal.contains(QStringLiteral("OPFSServ.Application.REFRESHOBJLIST()")));
    EXPECT_TRUE(journal.contains(QStringLiteral("Katalogserver: Objektliste neu aufbauen")));
    EXPECT_TRUE(journal.contains(QStringLiteral("Documents.Add()")));
    EXPECT_FALSE(journal.contains(QStringLiteral("Application.ActiveDocument"))); // reads hidden by default

    // what the program does to show AutoCAD: maximise, bring to front
    app->set(QStringLiteral("WindowState"), 3);
    app->invoke(QStringLiteral("BringToFront"));
    // Setting WindowState to 3 through automation has to maximise the real window.
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(sim->bringToFrontCount(), 1);
}

namespace {

// The simulator lives as long as the session bus its clients reach it on: when the bus ends, so
// does the simulator (it outlived a finished program before).
TEST(AcadSimProgramBus, TheSimulatorEndsWhenItsSessionBusEnds)
{
    // The test needs a bus of its own that it can end without disturbing others, and so needs the
    // daemon's program.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    // Declared before both processes and therefore destroyed after them, so the registry files
    // outlast the simulator using them.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QProcess daemon;
    // With --nofork the daemon stays the direct child that terminate() reaches later.
    // --print-address=1 writes the bus address to standard output, where the loop below reads it.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    QByteArray address;
    // The timer is still invalid on the first pass and is started inside the condition. The loop
    // ends at the line break, which marks a complete address, or after 10 seconds.
    for (QElapsedTimer t; !address.contains('\n') && (t.isValid() || (t.start(), true)) && t.elapsed() < 10000;) {
        daemon.waitForReadyRead(200);
        address += daemon.readAllStandardOutput();
    }
    ASSERT_TRUE(address.contains('\n'));

    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child process only; this process keeps its own bus. The line break that ended
    // the address is cut off.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address).trimmed());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(ORBI_BINARY_DIR "/bin/acadsim"),
              {QStringLiteral("--no-window"), QStringLiteral("--hkcu"), tmp.filePath(QStringLiteral("HKCU.reg")),
               QStringLiteral("--hklm"), tmp.filePath(QStringLiteral("HKLM.reg")), QStringLiteral("--hkcr"),
               tmp.filePath(QStringLiteral("HKCR.reg")), QStringLiteral("--progid"),
               QStringLiteral("OrbiAcadsimBusEnd%1.Application").arg(QCoreApplication::applicationPid()),
               QStringLiteral("--dockable-progid"), QString()});
    ASSERT_TRUE(sim.waitForStarted(10000));
    QByteArray out;
    // The 20 seconds apply to each wait for output, not to the loop as a whole. It also ends if
    // the simulator exits without printing the word.
    while (!out.contains("serving") && sim.waitForReadyRead(20000))
        out += sim.readAllStandardOutput();
    // The bus may only be ended once the simulator is serving on it; any earlier, the test would
    // show a failed start instead of a lost bus.
    ASSERT_TRUE(out.contains("serving")) << out.toStdString() << sim.readAllStandardError().toStdString();

    daemon.terminate();
    ASSERT_TRUE(daemon.waitForFinished(5000));
    EXPECT_TRUE(sim.waitForFinished(10000)) << "the simulator outlived its bus";
    // After a failed check the simulator is still running and is killed here, so that it does not
    // outlive the test.
    if (sim.state() != QProcess::NotRunning) {
        sim.kill();
        sim.waitForFinished(5000);
    }
}

} // namespace
