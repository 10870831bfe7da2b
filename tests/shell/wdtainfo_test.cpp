// The about box and the memory information.
#include "shell_fixture.h"

#include "shell/installtexts.h"
#include "shell/wdtainfo.h"

#include "autocad/fundde_ole.h"
#include "platform/acadsim/acadsim.h"
#include "platform/acadsim/install.h"
#include "platform/ui/testing/ScriptedResponder.h"

#include <QDialog>
#include <QLabel>
#include <QRegularExpression>

using namespace orbi;
using namespace orbi::shell;

namespace {

class InfoTest : public test::ShellTest {};

// A label that is not found gives a marker text instead of a null access, so the comparison fails
// with a readable message.
QString label(const QWidget* w, const char* name)
{
    auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<missing>");
}

// SHOWINFO() returns only after the box is closed, so the handler that reads the labels and
// presses the button is registered first. It copies the texts into a list while the dialog exists;
// they are compared afterwards.
TEST_F(InfoTest, TheAboutBoxShowsVersionDetailsAndNoticeAndEndsWithOk)
{
    touch("PLANUNG/SYS/VERSION.DAT", "Zelvi 230801");
    touch("PLANUNG/PRG/TESSARON.VLX");
    // The file's modification date is what the detail line shows as "CAD: 23.08.2001".
    setModified("PLANUNG/PRG/TESSARON.VLX", QDateTime(QDate(2001, 8, 23), QTime(12, 0)));
    // A fixed clock keeps the year in the notice independent of the day on which the test runs.
    noticeClock().install([] { return QDate(2029, 6, 1); });
    registry::writeString(registry::Hive::LocalMachine, QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi"),
                          QStringLiteral("Homepage"), QStringLiteral("www.planwerk.example"));
    QWidget main;
    ui::TestResponder ui;
    QStringList seen;
    ui.expectDialog(QStringLiteral("Über Orbiplan Tessaron Zelvi"), [&](QDialog* d) {
        // This order sets the indexes used below: 0 version, 1 details, 2 notice, 3 internet line.
        seen << label(d, "FT_VERSION") << label(d, "FTDETAIL") << label(d, "FT_COPYRIGHT") << label(d, "FTINTERNET");
        EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("ANIMATION"))->isVisible());
        ui.clickButton(d, QStringLiteral("PBOK"));
    });
    EXPECT_EQ(SHOWINFO(&main), 1);
    // Fatal on purpose: had the handler not run, the at() calls below would read past the end of
    // the list.
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen.at(3), QStringLiteral("Internet: www.planwerk.example"));
    EXPECT_EQ(seen.at(0), QStringLiteral("Version: Zelvi 230801"));
    EXPECT_EQ(seen.at(1), QStringLiteral("DB: 15.18.05 CAD: 23.08.2001"));
    EXPECT_TRUE(seen.at(2).endsWith(QStringLiteral("2029")));
}

TEST_F(InfoTest, WithoutTheApplicationFileTheDetailsCarryTheBlankDate)
{
    // The blank date keeps the ten places of dd.MM.yyyy: two blanks, a dot, two blanks, a dot,
    // four blanks.
    EXPECT_EQ(WDTAINFO::detailText(), QStringLiteral("DB: 15.18.05 CAD:   .  .    "));
    // also while an AutoCAD is attached: the line names the drawing side's file, not AutoCAD
    ASSERT_TRUE(acadsim::install());
    auto sim = acadsim::AcadSim::create();
    autocad::OACAD = sim->application();
    // The text is taken while OACAD is set, and the connection is reset before the check so that
    // the attachment does not outlast this test.
    const QString attached = WDTAINFO::detailText();
    autocad::resetConnectionState();
    EXPECT_EQ(attached, QStringLiteral("DB: 15.18.05 CAD:   .  .    "));
}

// The number has three parts: a fixed 15, the date of the file in PRG and the date of the file in
// DBK. A date is written as ddMMyyyy without dots, so 15 January 2002 gives 15012002. A part whose
// search does not end in a single file reads 000, without affecting the other part.
TEST_F(InfoTest, TheBuildNumberCarriesTheDatesOfExactlyOneFileEach)
{
    EXPECT_EQ(INTERNALBUILD(), QStringLiteral("15.000.000"));
    touch("PLANUNG/PRG/OPNT14.ARX");
    setModified("PLANUNG/PRG/OPNT14.ARX", QDateTime(QDate(2002, 1, 15), QTime(9, 0)));
    EXPECT_EQ(INTERNALBUILD(), QStringLiteral("15.15012002.000"));
    // The program file of the work directory is the program's own, "opnt14" (OPNT14.EXE on Windows).
    touch("PLANUNG/DBK/OPNT14.EXE");
    EXPECT_EQ(INTERNALBUILD(), QStringLiteral("15.15012002.000"));
    touch("PLANUNG/DBK/opnt14");
    setModified("PLANUNG/DBK/opnt14", QDateTime(QDate(2001, 8, 3), QTime(9, 0)));
    EXPECT_EQ(INTERNALBUILD(), QStringLiteral("15.15012002.03082001"));
    // Two files that the case-blind listing both matches are no single file.
    touch("PLANUNG/PRG/opnt14.arx");
    EXPECT_EQ(INTERNALBUILD(), QStringLiteral("15.000.03082001"));
}

TEST_F(InfoTest, TheMemoryBoxNamesBuildAndTheThreeFigures)
{
    QWidget main;
    ui::TestResponder ui;
    ui.expectMessageContaining(QStringLiteral("Speicherinformationen"),
                               QStringLiteral("Orbiplan Tessaron Zelvi (interner Build: 15.000.000)\r\n"));
    SHOWMEMORY(&main);
    ASSERT_EQ(ui.journal().size(), 1);
    // Splitting at the line feed leaves a carriage return at the end of a line, which the pattern
    // below therefore allows.
    const QStringList lines = ui.journal().first().text.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Freier dynamischer Speicher: ")));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("Größter zusammenhängender Speicherblock: ")));
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("Benutzter dynamischer Speicher: ")));
    // each figure in bytes, with its unit, and a large one also in a larger unit
    static const QRegularExpression figure(QStringLiteral(": \\d+ Bytes( \\(\\d+(,\\d)? (KB|MB|GB)\\))?\r?$"));
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(figure.match(lines.at(i)).hasMatch()) << lines.at(i).toStdString();
    // The mask keeps bits 4 to 7 of the box type, so its other bits do not matter here.
    EXPECT_EQ(ui.journal().first().boxType & 0xF0, 0x40u);
}

// The larger unit starts at 1024 and has one decimal after a comma: 7457 / 1024 is 7.28, shown as
// 7,3 KB, and 52428800 / 1048576 is exactly 50, shown as 50,0 MB. 1023 stays in plain bytes.
TEST_F(InfoTest, AMemoryFigureKeepsItsBytesAndGainsItsUnit)
{
    EXPECT_EQ(MEMORYFIGURE(0), QStringLiteral("0 Bytes"));
    EXPECT_EQ(MEMORYFIGURE(1023), QStringLiteral("1023 Bytes"));
    EXPECT_EQ(MEMORYFIGURE(7457), QStringLiteral("7457 Bytes (7,3 KB)"));
    EXPECT_EQ(MEMORYFIGURE(52428800), QStringLiteral("52428800 Bytes (50,0 MB)"));
}

} // namespace
