// The simulated AutoCAD as a program of its own on the session bus: the program's default AutoCAD.
#include "autocad_fixture.h"

#include "autocad/acadsimsetup.h"
#include "platform/ui/testing/ScriptedResponder.h"

#include <QFileInfo>

using namespace orbi;
using namespace std::chrono_literals;
using namespace orbi::autocad;
using registry::Hive;

namespace {

class BusTest : public test::AutocadTest {
protected:
    void TearDown() override
    {
        // never leave a simulator process behind
        if (OACAD)
            automation::attempt([] { OACAD->invoke(QStringLiteral("Quit")); });
        test::AutocadTest::TearDown();
    }
};

} // namespace

TEST_F(BusTest, ACADSTARTStartsTheSimulatorProgramAndTalksToItOverTheBus)
{
    const QString bin = QStringLiteral(ORBI_BINARY_DIR "/bin");
    if (!automation::sessionBusAvailable())
        GTEST_SKIP() << "no session bus";
    if (!QFileInfo(bin + QStringLiteral("/acadsim")).isExecutable())
        GTEST_SKIP() << "acadsim is not built";
    ASSERT_EQ(registerSimulatedAutoCAD(bin), SimulatedAcad::Program);
    // a quitting simulator answers the call that told it to, then ends
    bridgeSettings().restartWait15 = 1500ms;

    ui::TestResponder ui;
    const QString dirs = QStringLiteral("C:\\PLANUNG\\SYS;C:\\PLANUNG\\PRG;C:\\PLANUNG\\GFK;C:\\PLANUNG\\USR;C:\\PLANUNG\\MNU;");
    ui.expectMessageContaining(QStringLiteral("AutoCAD Support-Pfad"), QStringLiteral("C:\\PLANUNG\\MNU;"));
    ACADSTART();

    ASSERT_TRUE(OACAD);
    EXPECT_EQ(CACADVERSION, QStringLiteral("15.0"));
    // the simulator works on this program's registry: the prepared profile is there
    const QString profiles = acadsim::profilesKeyPath(QStringLiteral("R15.0"), QStringLiteral("ACAD-1001:407"));
    EXPECT_EQ(registry::readString(Hive::CurrentUser, profiles, QString()), kProductTitle);
    EXPECT_TRUE(ACADGETPROPERTY(QStringLiteral("SUPPORTPATH")).toString().startsWith(dirs));
    EXPECT_EQ(GETMAPVERSION(), QStringLiteral("4.0"));

    // drawings on the shared drive
    writeHost("PLANUNG/USR/PROTO.DWT", "AC1015 proto");
    QDir().mkpath(host("PROJEKTE/NORD"));
    EXPECT_TRUE(ACADOPEN(QStringLiteral("C:\\PROJEKTE\\NORD\\NEU.DWG"), QStringLiteral("C:\\PLANUNG\\USR\\PROTO.DWT")));
    EXPECT_EQ(readHost("PROJEKTE/NORD/NEU.DWG"), QByteArray("AC1015 proto"));
    EXPECT_FALSE(ACADOPEN(QStringLiteral("C:\\PROJEKTE\\NORD\\NEU.DWG"), QString()));
    EXPECT_EQ(ACADGETPROPERTY(QStringLiteral("VISIBLE")), QVariant(true));
}
