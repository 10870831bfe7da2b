// The real program opnt14 as the automation server on a session bus, called with `gdbus call` as
// any outside client calls it: the application object's members, the main window, the hand-over
// of a second start, the start by the bus, the registration switches and the end by QUIT.
#include "shell_automation_fixture.h"

#include <QWidget>

using namespace orbi;
using test::GdbusResult;

namespace {

class AutomationBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::dbusDaemonAvailable())
            GTEST_SKIP() << "no dbus-daemon or gdbus: no bus to serve on";
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(ORBI_BINARY_DIR "/tests/opnt14-scripted"))) << "opnt14-scripted is not built";
        ASSERT_TRUE(m_installation.create());
        if (!m_bus.start(m_installation.environment()))
            GTEST_SKIP() << "cannot start a session bus";
    }

    void TearDown() override
    {
        // a program the bus started for a client ends with the test, not after it
        if (m_bus.owned()) {
            m_bus.invoke(QStringLiteral("QUIT"));
            test::waitFor([&] { return !m_bus.owned(); }, 15000);
        }
        m_bus.stop();
    }

    // Starts the program and waits until it answers (its message loop runs).
    void startProgram(test::ProgramProcess& program, const QStringList& arguments = {})
    {
        ASSERT_TRUE(program.start(m_installation, m_bus.address(), arguments));
        ASSERT_TRUE(test::waitFor([&] { return m_bus.owned() || !program.running(); })) << "the program never served";
        ASSERT_TRUE(program.running()) << "the program ended";
        const GdbusResult name = m_bus.get(QStringLiteral("NAME"));
        ASSERT_TRUE(name.ok()) << name.err.toStdString();
    }

    void quit(test::ProgramProcess& program)
    {
        const GdbusResult r = m_bus.invoke(QStringLiteral("QUIT"));
        EXPECT_TRUE(r.ok()) << r.err.toStdString();
        EXPECT_EQ(r.value(), QStringLiteral("objectpath '/Application'"));
        EXPECT_EQ(program.waitForEnd(), 0);
        EXPECT_FALSE(m_bus.owned());
    }

    test::ProgramInstallation m_installation;
    test::PrivateBus m_bus;
};

} // namespace

TEST_F(AutomationBusTest, AnOutsideClientUsesTheRunningProgram)
{
    // the message box of the request is answered from the script
    ASSERT_TRUE(test::writeHostFile(m_installation.scriptFile(), "Orbiplan Tessaron Zelvi\t1\n"));
    test::ProgramProcess program;
    startProgram(program);
    test::PrivateBus& bus = m_bus;

    // GetSystemInfo for every key
    const QList<QPair<QString, QString>> keys{
        {"LAUFWERK", "C:"},
        {"DBK-PFAD", "C:\\PLANUNG\\DBK\\"},
        {" sys-pfad ", "C:\\PLANUNG\\SYS\\"},
        {"GFK-PFAD", "C:\\PLANUNG\\GFK\\"},
        {"USR-PFAD", "C:\\PLANUNG\\USR\\"},
        {"PRG-PFAD", "C:\\PLANUNG\\PRG\\"},
        {"DGM-PFAD", "C:\\PLANUNG\\DGM\\"},
        {"AKTIVES-PROJEKT", ""},
        {"NICHTS", ""},
    };
    for (const auto& [key, expected] : keys) {
        const GdbusResult r = bus.invoke(QStringLiteral("GetSystemInfo"), {key});
        ASSERT_TRUE(r.ok()) << r.err.toStdString();
        EXPECT_EQ(r.value(), expected) << key.toStdString();
    }
    // member names without regard to case
    EXPECT_EQ(bus.invoke(QStringLiteral("getsysteminfo"), {QStringLiteral("laufwerk")}).value(), QStringLiteral("C:"));

    // DEFAULTFILEPATH: written, read back in its stored form; a number changes nothing
    EXPECT_EQ(bus.get(QStringLiteral("DEFAULTFILEPATH")).value(), QStringLiteral("C:\\PLANUNG\\DBK\\"));
    EXPECT_TRUE(bus.set(QStringLiteral("DefaultFilePath"), test::gv(QStringLiteral("D:\\PLAN\\NORD  "))).ok());
    EXPECT_EQ(bus.get(QStringLiteral("DEFAULTFILEPATH")).value(), QStringLiteral("D:\\PLAN\\NORD\\"));
    EXPECT_TRUE(bus.set(QStringLiteral("DEFAULTFILEPATH"), QStringLiteral("42")).ok());
    EXPECT_EQ(bus.get(QStringLiteral("DEFAULTFILEPATH")).value(), QStringLiteral("D:\\PLAN\\NORD\\"));

    // the main window exists: VISIBLE takes, and the client's program is interactive
    EXPECT_EQ(bus.get(QStringLiteral("INTERACTIVE")).value(), QStringLiteral("true"));
    EXPECT_TRUE(bus.set(QStringLiteral("VISIBLE"), QStringLiteral("false")).ok());
    EXPECT_EQ(bus.get(QStringLiteral("VISIBLE")).value(), QStringLiteral("false"));
    EXPECT_EQ(bus.get(QStringLiteral("INTERACTIVE")).value(), QStringLiteral("false"));
    EXPECT_TRUE(bus.set(QStringLiteral("VISIBLE"), QStringLiteral("true")).ok());
    EXPECT_EQ(bus.get(QStringLiteral("VISIBLE")).value(), QStringLiteral("true"));
    EXPECT_EQ(bus.get(QStringLiteral("INTERACTIVE")).value(), QStringLiteral("true"));
    EXPECT_EQ(bus.get(QStringLiteral("APPLICATIONWINDOW")).value(), QStringLiteral("objectpath '/Application/Window'"));
    EXPECT_EQ(bus.get(QStringLiteral("AKTIVESPROJEKT"), QStringLiteral("/Application/Window")).value(), QString());
    EXPECT_EQ(bus.get(QStringLiteral("ACTIVEDOCUMENT"), QStringLiteral("/Application/Window")).value(), QString());
    EXPECT_EQ(bus.get(QStringLiteral("FULLNAME")).value(), QStringLiteral("C:\\PLANUNG\\DBK\\opnt14"));

    // the clipboard text (read back in the log: another process' offscreen clipboard is its own)
    GdbusResult r = bus.invoke(QStringLiteral("Copy"), {QStringLiteral("A|B")});
    EXPECT_EQ(r.value(), QStringLiteral("1"));

    // the demo code tables
    EXPECT_EQ(bus.invoke(QStringLiteral("OpenArcInfoDB")).value(), QStringLiteral("1"));
    EXPECT_EQ(bus.invoke(QStringLiteral("OpenArcInfoDB")).value(), QStringLiteral("0"));
    EXPECT_EQ(bus.invoke(QStringLiteral("CodeArcInfoToTsr"), {QStringLiteral("mi")}).value(), QStringLiteral("02200"));
    EXPECT_EQ(bus.invoke(QStringLiteral("CloseArcInfoDB")).value(), QStringLiteral("1"));
    EXPECT_EQ(bus.invoke(QStringLiteral("CodeStadtbauToTsr"), {QStringLiteral("9.1")}).value(), QStringLiteral("09100"));
    EXPECT_EQ(bus.invoke(QStringLiteral("OpenStadtbauDB")).value(), QStringLiteral("0"));
    EXPECT_EQ(bus.invoke(QStringLiteral("CodeWSLCToTsr"), {QStringLiteral("WA-01")}).value(), QStringLiteral("01300"));
    EXPECT_EQ(bus.invoke(QStringLiteral("GetWSLCDescription"), {QStringLiteral("MI-01")}).value(), QStringLiteral("Mischgebiet"));
    EXPECT_EQ(bus.invoke(QStringLiteral("GetWSLCSpecify"), {QStringLiteral("GR-01")}).value(), QStringLiteral("Parkanlage"));
    EXPECT_EQ(bus.invoke(QStringLiteral("GetWSLCField"), {QStringLiteral("DESCRIPT"), QStringLiteral("gr-01")}).value(),
              QStringLiteral("Öffentliche Grünfläche"));
    EXPECT_EQ(bus.invoke(QStringLiteral("GetWSLCField"), {QStringLiteral("FARBE"), QStringLiteral("GR-01")}).value(), QString());

    // a message box, answered by the script
    r = bus.invoke(QStringLiteral("ShowMessage"), {QStringLiteral("warning"), QStringLiteral("Zeile 1|Zeile 2")});
    EXPECT_TRUE(r.ok()) << r.err.toStdString();
    EXPECT_TRUE(m_installation.journal().contains(QStringLiteral("message box|Orbiplan Tessaron Zelvi|Zeile 1\\nZeile 2|1")))
        << m_installation.journal().join(QLatin1Char('\n')).toStdString();

    // unknown members, internals and wrong argument types are errors that name the member; the
    // program keeps running
    r = bus.invoke(QStringLiteral("Bogus"));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.err.contains(QStringLiteral("Bogus"))) << r.err.toStdString();
    for (const char* internal : {"START", "REGISTERCOMPONENT", "PROCESSCOMMANDLINE", "COMCOMPONENT"}) {
        r = bus.invoke(QString::fromLatin1(internal));
        EXPECT_FALSE(r.ok()) << internal;
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(internal))) << r.err.toStdString();
    }
    r = bus.call(QStringLiteral("/Application"), QStringLiteral("Invoke"), {QStringLiteral("GetSystemInfo"), QStringLiteral("[<42>]")});
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.err.contains(QStringLiteral("GetSystemInfo"))) << r.err.toStdString();
    r = bus.call(QStringLiteral("/Application"), QStringLiteral("Invoke"),
                 {QStringLiteral("GetWSLCField"), test::gvArgs({QStringLiteral("DESCRIPT")})});
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.err.contains(QStringLiteral("GetWSLCField"))) << r.err.toStdString();
    r = bus.set(QStringLiteral("NAME"), test::gv(QStringLiteral("x")));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(bus.get(QStringLiteral("NAME")).value(), QStringLiteral("TessaronZelvi-ActiveXServer"));

    // QUIT ends the program
    quit(program);
    const QStringList log = m_installation.logLines();
    for (const char* line : {"ActiveX-Anfrage: GetSystemInfo SYS-PFAD", "ActiveX-Anfrage: Copy (Clipboard)A|B",
                             "ActiveX-Anfrage: OpenArcInfoDB()", "ActiveX-Anfrage: CloseArcInfoDB()",
                             "ActiveX-Anfrage: CodeArcInfoToTsr mi", "ActiveX-Anfrage: OpenStadtbauDB",
                             "ActiveX-Anfrage: GetWSLCField FARBE GR-01",
                             "ActiveX-Anfrage: ShowMessage warning Zeile 1|Zeile 2"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(log.contains(QStringLiteral("Ende...")));
}

TEST_F(AutomationBusTest, ASecondStartHandsOverToTheRunningProgram)
{
    test::ProgramProcess first;
    startProgram(first);
    ASSERT_TRUE(m_bus.set(QStringLiteral("VISIBLE"), QStringLiteral("false")).ok());

    // the second start shows the first one and ends without starting up
    test::ProgramProcess second;
    ASSERT_TRUE(second.start(m_installation, m_bus.address()));
    EXPECT_EQ(second.waitForEnd(), 0);
    EXPECT_EQ(m_bus.get(QStringLiteral("VISIBLE")).value(), QStringLiteral("true"));
    EXPECT_TRUE(first.running());
    EXPECT_EQ(m_installation.logLines().count(QStringLiteral("Start...")), 1);
    quit(first);
}

TEST_F(AutomationBusTest, TheBusStartsTheRegisteredProgramForAClient)
{
    // an installer's silent registration: no window, no box, the keys and the activation file
    test::ProgramProcess registration;
    ASSERT_TRUE(registration.start(m_installation, m_bus.address(), {QStringLiteral("/RegServer")}));
    EXPECT_EQ(registration.waitForEnd(), 0);
    EXPECT_TRUE(m_installation.journal().isEmpty());
    EXPECT_FALSE(m_bus.owned());
    EXPECT_TRUE(QFileInfo::exists(automation::activationFilePath(shell::kProgId)));
    EXPECT_TRUE(m_installation.logLines().isEmpty()); // START never ran

    // a client's call starts it; nobody sat down in front of it
    const GdbusResult r = m_bus.get(QStringLiteral("INTERACTIVE"));
    ASSERT_TRUE(r.ok()) << r.err.toStdString();
    EXPECT_EQ(r.value(), QStringLiteral("false"));
    // it ran the whole start-up
    EXPECT_EQ(m_bus.get(QStringLiteral("APPLICATIONWINDOW")).value(), QStringLiteral("objectpath '/Application/Window'"));
    EXPECT_TRUE(m_installation.logLines().contains(QStringLiteral("Start...")));
    EXPECT_TRUE(m_bus.invoke(QStringLiteral("QUIT")).ok());
    EXPECT_TRUE(test::waitFor([&] { return !m_bus.owned(); }));

    // unregistered, the bus has nothing to start
    test::ProgramProcess removal;
    ASSERT_TRUE(removal.start(m_installation, m_bus.address(), {QStringLiteral("-unregserver")}));
    EXPECT_EQ(removal.waitForEnd(), 0);
    EXPECT_FALSE(QFileInfo::exists(automation::activationFilePath(shell::kProgId)));
}

TEST_F(AutomationBusTest, TheRegisterSwitchConfirmsInABoxAndEnds)
{
    test::ProgramProcess program;
    ASSERT_TRUE(program.start(m_installation, m_bus.address(), {QStringLiteral("/REGISTER")}));
    EXPECT_EQ(program.waitForEnd(), 0);
    EXPECT_EQ(m_installation.journal(),
              QStringList{"message box|Command Line Switch Processing|Server successfully registered!|1"});
    registry::setHiveFile(registry::Hive::ClassesRoot, m_installation.hkcr());
    EXPECT_EQ(registry::readString(registry::Hive::ClassesRoot,
                                   QStringLiteral("CLSID\\{6FDF7710-2A20-11D3-944A-0000C01B80C4}\\LocalServer32"), QString()),
              QStringLiteral("C:\\PLANUNG\\DBK\\opnt14 /Automation"));
    EXPECT_TRUE(registry::keyExists(registry::Hive::ClassesRoot, QStringLiteral("APPID\\OPNT14\\APPID")));
    registry::setHiveFile(registry::Hive::ClassesRoot, QString());
}

TEST_F(AutomationBusTest, AProgramPathHoldingASwitchStartsNormally)
{
    test::ProgramInstallation odd;
    ASSERT_TRUE(odd.create(QStringLiteral("-REGISTER/PLANUNG")));
    m_installation = std::move(odd);
    test::ProgramProcess program;
    startProgram(program);
    EXPECT_EQ(m_bus.get(QStringLiteral("FULLNAME")).value(), QStringLiteral("C:\\-REGISTER\\PLANUNG\\DBK\\opnt14"));
    EXPECT_TRUE(m_installation.journal().isEmpty());
    quit(program);
}

// The simulated AutoCAD that the program started ends with the program, however the program ends:
// here by SIGTERM, as a desktop's logout or a killed terminal ends it.
TEST_F(AutomationBusTest, TheSimulatedAutoCADEndsWithTheProgramEndedBySigterm)
{
    ASSERT_TRUE(m_installation.withSimulatedAutoCAD());
    test::ProgramProcess program;
    startProgram(program);
    ASSERT_TRUE(test::waitFor([&] { return m_bus.owned(QStringLiteral("AutoCAD.Application")); }, 30000))
        << "the program started no simulated AutoCAD";
    program.process().terminate(); // SIGTERM
    EXPECT_GE(program.waitForEnd(30000), 0);
    EXPECT_TRUE(test::waitFor([&] { return !m_bus.owned(QStringLiteral("AutoCAD.Application")); }, 15000))
        << "the simulated AutoCAD outlived its program";
}
