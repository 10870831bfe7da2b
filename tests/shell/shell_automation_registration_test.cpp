// The automation server's registration under HKEY_CLASSES_ROOT with its activation file, and the
// registration switches of the command line.
#include "shell_automation_fixture.h"

#include "platform/ui/testing/ScriptedResponder.h"

using namespace orbi;
using orbi::shell::TSRZELVI;
using registry::Hive;

namespace {

// Argument 0 of the starts in these tests. Its last element names the program's own keys, such as
// "APPID\OPNT14", and host() turns the same path into the file that the activation file's Exec
// line starts.
const QString kProgram = QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14");
const QString kClsid = QStringLiteral("CLSID\\{6FDF7710-2A20-11D3-944A-0000C01B80C4}");
const QString kAppId = QStringLiteral("APPID\\{6FDF7710-2A20-11D3-944A-0000C01B80C4}");

// Each test constructs the application and judges it by what is left behind: keys, activation file
// and boxes. boxes() flattens the journal to one list, so a single comparison checks the number,
// order, title and text of the boxes, and a surplus box fails just as a missing one does.
class RegistrationTest : public test::AutomationAppTest {
protected:
    // The message boxes shown, as "title|text".
    static QStringList boxes(const ui::ScriptedResponder& ui)
    {
        QStringList out;
        for (const ui::Interaction& i : ui.journal(ui::InteractionKind::MessageBox))
            out << i.title + QLatin1Char('|') + i.text;
        return out;
    }
    static QString defaultValue(const QString& key) { return registry::readString(Hive::ClassesRoot, key, QString()); }
    static QString successBox(const char* what) { return QStringLiteral("Command Line Switch Processing|Server successfully ") + QLatin1String(what); }
    static QString errorBox() { return QStringLiteral("|ActiveX Server Registration Error Encountered"); }
};

} // namespace

TEST_F(RegistrationTest, EveryStartWritesTheThirteenKeysAndTheActivationFile)
{
    ui::TestResponder ui;
    TSRZELVI app({kProgram});
    EXPECT_FALSE(app.REGISTRATIONEXIT());
    EXPECT_TRUE(boxes(ui).isEmpty());

    EXPECT_EQ(registeredKeys(kProgram), shell::REGISTRATIONKEYS(kProgram));
    // Twelve of the thirteen keys with their default values. The thirteenth, "APPID\OPNT14", has
    // no value to compare and is checked on its own below.
    const QList<QPair<QString, QString>> values{
        {"TessaronZelvi.Application.15", "TessaronZelvi-ActiveXServer"},
        {"TessaronZelvi.Application.15\\CLSID", "{6FDF7710-2A20-11D3-944A-0000C01B80C4}"},
        {"TessaronZelvi.Application", "TessaronZelvi-ActiveXServer"},
        {"TessaronZelvi.Application\\CLSID", "{6FDF7710-2A20-11D3-944A-0000C01B80C4}"},
        {"TessaronZelvi.Application\\CurVer", "TessaronZelvi.Application.15"},
        {kClsid, "TessaronZelvi-ActiveXServer"},
        {kClsid + "\\LocalServer", "C:\\PLANUNG\\DBK\\OPNT14 /Automation"},
        {kClsid + "\\LocalServer32", "C:\\PLANUNG\\DBK\\OPNT14 /Automation"},
        {kClsid + "\\ProgID", "TessaronZelvi.Application.15"},
        {kClsid + "\\VersionIndependentProgID", "TessaronZelvi.Application"},
        {kAppId, "TessaronZelvi-ActiveXServer"},
        {"APPID\\OPNT14\\APPID", "{6FDF7710-2A20-11D3-944A-0000C01B80C4}"},
    };
    for (const auto& [key, value] : values)
        EXPECT_EQ(defaultValue(key), value) << key.toStdString();
    // the program's own APPID key holds no value
    EXPECT_TRUE(registry::keyExists(Hive::ClassesRoot, QStringLiteral("APPID\\OPNT14")));
    EXPECT_TRUE(registry::valueNames(Hive::ClassesRoot, QStringLiteral("APPID\\OPNT14")).isEmpty());

    // the bus starts the program itself, with the switch COM would give it
    const QString service = QString::fromUtf8(test::readHostFile(automation::activationFilePath(shell::kProgId)));
    EXPECT_TRUE(service.contains(QStringLiteral("Name=TessaronZelvi.Application\n")));
    // The path here is the host's, not the "C:\" form stored under LocalServer, because the bus
    // daemon executes the file itself. Path and switch are quoted separately, so a blank in the
    // path cannot split it into two arguments.
    EXPECT_TRUE(service.contains(QStringLiteral("Exec='") + host("PLANUNG/DBK/OPNT14") + QStringLiteral("' '/Automation'")))
        << service.toStdString();
    // a user started it
    EXPECT_EQ(app.INTERACTIVE(), QVariant(true));
}

TEST_F(RegistrationTest, TheSwitchesProduceTheirKeysBoxesAndEnd)
{
    struct Case {
        QStringList switches;
        bool registered; // the keys are there afterwards
        // In the order shown; an empty list means that the run must stay silent.
        QStringList boxes;
    };
    // The single switches show that "/" and "-" are equal and that case does not matter. REGISTER
    // and UNREGISTER confirm in a box, REGSERVER and UNREGSERVER do the same work silently. In the
    // pairs REGISTER is handled first: with "/UNREGISTER /REGISTER" the keys are gone at the end
    // and only the unregistered box appears.
    const QList<Case> cases{
        {{"/REGSERVER"}, true, {}},
        {{"/regserver"}, true, {}},
        {{"-RegServer"}, true, {}},
        {{"-register"}, true, {successBox("registered!")}},
        {{"-UNREGISTER"}, false, {successBox("unregistered!")}},
        {{"/unregserver"}, false, {}},
        // both: the last switch's text decides, and "ABORT" shows nothing
        {{"/REGISTER", "/UNREGSERVER"}, false, {}},
        // the order of the switches is fixed, not the order of the arguments
        {{"/UNREGISTER", "/REGISTER"}, false, {successBox("unregistered!")}},
        {{"/REGISTER", "/REGSERVER"}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches.join(QLatin1Char(' ')).toStdString());
        // something of another server that removal leaves alone
        registry::writeString(Hive::ClassesRoot, QStringLiteral("CLSID\\{11111111-2222-3333-4444-555555555555}"),
                              QString(), QStringLiteral("Fremd"));
        ui::ScriptedResponder ui;
        ui.install();
        {
            // The application is destroyed at the end of this block while the responder is still
            // installed, so a box shown during its destruction would be recorded too.
            TSRZELVI app(QStringList{kProgram} + c.switches);
            EXPECT_TRUE(app.REGISTRATIONEXIT());
            EXPECT_FALSE(app.COMCOMPONENT()); // a registration run serves nobody
        }
        ui.uninstall();
        EXPECT_EQ(boxes(ui), c.boxes);
        EXPECT_EQ(registeredKeys(kProgram), c.registered ? shell::REGISTRATIONKEYS(kProgram) : QStringList());
        EXPECT_EQ(QFileInfo::exists(automation::activationFilePath(shell::kProgId)), c.registered);
        EXPECT_EQ(defaultValue(QStringLiteral("CLSID\\{11111111-2222-3333-4444-555555555555}")), QStringLiteral("Fremd"));
        // Written as an implication: only the cases that unregister require the CLSID key itself
        // to be gone, not just its subkeys.
        EXPECT_TRUE(c.registered || !registry::keyExists(Hive::ClassesRoot, kClsid));
    }
    // a switch runs START never
    EXPECT_EQ(shell::ENTRY({kProgram, QStringLiteral("/RegServer")}), 0);
    EXPECT_FALSE(core::OINI());
}

TEST_F(RegistrationTest, OnlyArgumentsAreSwitchesNotTheProgramsPath)
{
    // One path has a switch as a folder name, the other as its last element. Both stand in
    // argument 0, which is not searched for switches.
    for (const QString& program : {QStringLiteral("C:\\-REGISTER\\DBK\\OPNT14"), QStringLiteral("C:\\X\\/UNREGSERVER")}) {
        ui::TestResponder ui; // no box at all
        TSRZELVI app({program});
        EXPECT_FALSE(app.REGISTRATIONEXIT());
    }
    // an argument that merely contains a switch is none either
    ui::TestResponder ui;
    // The first argument ends in a name that begins with a switch, the second is a switch with two
    // more letters. Neither a substring nor a prefix comparison would pass here; the whole
    // argument has to match.
    TSRZELVI app({kProgram, QStringLiteral("C:\\DATEN\\-REGISTER.TXT"), QStringLiteral("/REGISTERED")});
    EXPECT_FALSE(app.REGISTRATIONEXIT());
    EXPECT_EQ(registeredKeys(kProgram), shell::REGISTRATIONKEYS(kProgram));
}

TEST_F(RegistrationTest, ADbgProgramNeverRegistersButStillUnregisters)
{
    // Both spellings are run because the extension is recognised without regard to case.
    for (const QString& name : {QStringLiteral("OPNT14.DBG"), QStringLiteral("opnt14.dbg")}) {
        SCOPED_TRACE(name.toStdString());
        const QString program = QStringLiteral("C:\\PLANUNG\\DBK\\") + name;
        // The global program file and argument 0 are kept the same, so the program has one name
        // wherever it is looked up.
        core::SETPROGRAMFILE(program);
        {
            ui::TestResponder ui;
            TSRZELVI app({program});
            EXPECT_FALSE(app.REGISTRATIONEXIT());
        }
        EXPECT_TRUE(registeredKeys(program).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(automation::activationFilePath(shell::kProgId)));
        // "/REGISTER" writes nothing either, which is no failure
        {
            ui::TestResponder ui;
            ui.expectMessage(QStringLiteral("Command Line Switch Processing"), QStringLiteral("Server successfully registered!"));
            TSRZELVI app({program, QStringLiteral("/REGISTER")});
        }
        EXPECT_TRUE(registeredKeys(program).isEmpty());
    }
    // keys of an earlier registration go with "/UNREGISTER"
    const QString program = QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14.DBG");
    core::SETPROGRAMFILE(program);
    // A start under this name writes no keys, so they are created by hand. The assertion matters:
    // without keys to remove, the check for an empty list at the end would prove nothing.
    for (const QString& key : shell::REGISTRATIONKEYS(program))
        ASSERT_TRUE(registry::createKey(Hive::ClassesRoot, key));
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Command Line Switch Processing"), QStringLiteral("Server successfully unregistered!"));
    TSRZELVI app({program, QStringLiteral("/UNREGISTER")});
    EXPECT_TRUE(registeredKeys(program).isEmpty());
    // The parent key is shared with other servers, so removal takes the program's own subkeys and
    // leaves "APPID" standing.
    EXPECT_TRUE(registry::keyExists(Hive::ClassesRoot, QStringLiteral("APPID")));
}

TEST_F(RegistrationTest, AFailedRegistrationIsReportedAndNeverConfirmed)
{
    // a hive that cannot be written: its folder is a file
    ASSERT_TRUE(test::writeHostFile(host("blocked"), "x"));
    // A path below a regular file cannot be created by any user, whereas a folder without write
    // permission would not stop a test run as root.
    registry::setHiveFile(Hive::ClassesRoot, host("blocked/HKCR.reg"));
    {
        ui::ScriptedResponder ui;
        ui.install();
        TSRZELVI app({kProgram});
        ui.uninstall();
        // reported once; the program starts anyway
        EXPECT_EQ(boxes(ui), QStringList{errorBox()});
        EXPECT_FALSE(app.REGISTRATIONEXIT());
    }
    {
        ui::ScriptedResponder ui;
        ui.install();
        TSRZELVI app({kProgram, QStringLiteral("/REGISTER")});
        ui.uninstall();
        // at the start and for the switch, and no word of success
        EXPECT_EQ(boxes(ui), (QStringList{errorBox(), errorBox()}));
        EXPECT_TRUE(app.REGISTRATIONEXIT());
    }
    // an activation file that cannot be written fails the registration too
    registry::setHiveFile(Hive::ClassesRoot, host("HKCR.reg"));
    // The hive points to a writable place again, so the activation file is the only part that can
    // fail. Its folder has to be removed before a file can take the same name.
    const QString services = QFileInfo(automation::activationFilePath(shell::kProgId)).absolutePath();
    QDir(services).removeRecursively();
    ASSERT_TRUE(test::writeHostFile(services, "kein Ordner"));
    {
        ui::ScriptedResponder ui;
        ui.install();
        TSRZELVI app({kProgram, QStringLiteral("-REGISTER")});
        ui.uninstall();
        EXPECT_EQ(boxes(ui), (QStringList{errorBox(), errorBox()}));
    }
    // Removed again so that nothing run later finds a file where the services folder belongs.
    QFile::remove(services);
}

TEST_F(RegistrationTest, AStartByTheBusIsNoUsersStart)
{
    // This is the switch that the LocalServer keys and the Exec line pass. It is no registration
    // switch: the program goes on and serves its clients, and only INTERACTIVE differs from a
    // start by hand.
    for (const QString& sw : {QStringLiteral("/Automation"), QStringLiteral("-AUTOMATION"), QStringLiteral("/automation")}) {
        ui::TestResponder ui;
        TSRZELVI app({kProgram, sw});
        EXPECT_FALSE(app.REGISTRATIONEXIT());
        ASSERT_TRUE(app.COMCOMPONENT());
        EXPECT_EQ(app.INTERACTIVE(), QVariant(false)) << sw.toStdString();
        // a client may make it interactive
        EXPECT_EQ(app.setINTERACTIVE(true), QVariant(true));
    }
}
