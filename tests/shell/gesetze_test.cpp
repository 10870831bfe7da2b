// The law texts and help files: which file opens, the missing-file boxes, and the refusal of any
// name that is not one of the four law texts.
#include "shell_fixture.h"

#include "shell/gesetze.h"

#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/uicore/desktop.h"

using namespace orbi;
using namespace orbi::shell;

namespace {

// Checks the law-text and help commands by their visible effects: the files handed to the desktop,
// the message boxes and the returned result codes. A test puts files into the PLANUNG folders with
// touch, or leaves them out, then runs a command. The names it opened are read back through
// openedFiles(), while a TestResponder holds the boxes expected next. The record of opened files
// grows with each opening, so a test that compares several runs has to clear it in between.
class LawTextTest : public test::ShellTest {};

TEST_F(LawTextTest, TheCompiledHelpFileWinsOverTheWinHelpFile)
{
    touch("PLANUNG/SYS/BAUGB.CHM");
    touch("PLANUNG/SYS/BAUGB.HLP");
    GESETZEBAUGB();
    EXPECT_EQ(openedFiles(), QStringList{"BAUGB.CHM"});
}

TEST_F(LawTextTest, OnlyAWinHelpFileIsOpenedAsItIs)
{
    // The mixed-case spelling matters: the name expected below is the one on disk, so a command
    // recording BAUNVO.HLP would fail.
    touch("PLANUNG/SYS/BauNVO.HLP");
    GESETZEBAUNVO();
    EXPECT_EQ(openedFiles(), QStringList{"BauNVO.HLP"});
}

TEST_F(LawTextTest, AMissingLawTextIsReportedWithTheLawDirectory)
{
    struct Row {
        void (*command)(QWidget*);
        const char* title;
        const char* text;
    };
    const Row rows[] = {
        {GESETZEBAUGB, "BauGB", "Ich habe die Datei für das BauGB nicht gefunden!"},
        {GESETZEBAUNVO, "BauNVO", "Ich habe die Datei für die Baunutzungsverordnung nicht gefunden!"},
        {GESETZEBNATSCHG, "BNatSchG", "Ich habe die Datei für das Bundesnaturschutz-Gesetz nicht gefunden!"},
        {GESETZEBAUGBMASSNAHMENG, "BauGBMas", "Ich habe die Datei für das BauGB-Massnahmen Gesetz nicht gefunden!"},
    };
    ui::TestResponder ui;
    for (const Row& r : rows) {
        ui.expectMessage(QString::fromUtf8(r.title), QStringLiteral("C:\\PLANUNG\\SYS\\\r\n") + QString::fromUtf8(r.text));
        // The parent must be passed here, because a default argument is lost when calling through
        // a function pointer.
        r.command(nullptr);
    }
    EXPECT_TRUE(opened.isEmpty());
    // The mask keeps only the icon bits, so the button choice doesn't matter: 0x41 & 0xF0 is still
    // 0x40.
    for (const ui::Interaction& i : ui.journal())
        EXPECT_EQ(i.boxType & 0xF0, 0x40u) << "an information box";
}

TEST_F(LawTextTest, ShowGesetzeCompletesANameWithoutExtension)
{
    // name -> files present -> file opened ("" = nothing) and the result
    struct Row {
        const char* name;
        QStringList present;
        const char* opened;
        int result;
    };
    // An extension in the name is kept even when the CHM file exists; without one, CHM is tried
    // before HLP. Trailing blanks and lower case are accepted.
    const Row rows[] = {
        {"BNATSCHG", {"BNATSCHG.CHM", "BNATSCHG.HLP"}, "BNATSCHG.CHM", shellresult::kOpened},
        {"BNATSCHG", {"BNATSCHG.HLP"}, "BNATSCHG.HLP", shellresult::kOpened},
        {"BNATSCHG", {}, "", shellresult::kFileNotFound},
        {"BAUGB.HLP", {"BAUGB.CHM", "BAUGB.HLP"}, "BAUGB.HLP", shellresult::kOpened},
        {"baugbmas  ", {"BAUGBMAS.CHM"}, "BAUGBMAS.CHM", shellresult::kOpened},
    };
    for (const Row& r : rows) {
        // Empties the folder for each row. Otherwise the CHM file of the first row would still be
        // there in the second, which expects the HLP file.
        QDir sys(host("PLANUNG/SYS"));
        for (const QString& f : sys.entryList(QDir::Files))
            sys.remove(f);
        for (const QString& f : r.present)
            ASSERT_TRUE(test::writeHostFile(host("PLANUNG/SYS/") + f, "x"));
        opened.clear();
        EXPECT_EQ(SHOWGESETZE(QString::fromUtf8(r.name)), r.result) << r.name;
        // An empty string must become an empty list, not a list holding one empty name.
        EXPECT_EQ(openedFiles(), *r.opened ? QStringList{QString::fromUtf8(r.opened)} : QStringList()) << r.name;
    }
}

TEST_F(LawTextTest, NamesThatAreNoLawTextAreRefusedWithoutOpeningAnything)
{
    // These files exist so that a refusal of "..\DBK\BAUGB.CHM" or AUTOEXEC.BAT cannot be mistaken
    // for a missing file.
    touch("PLANUNG/SYS/BAUGB.CHM");
    touch("PLANUNG/DBK/BAUGB.CHM");
    touch("PLANUNG/SYS/AUTOEXEC.BAT");
    for (const char* name : {"..\\x", "/etc/passwd", "..\\DBK\\BAUGB.CHM", "..", "SYS\\BAUGB.CHM", "C:\\PLANUNG\\SYS\\BAUGB.CHM",
                             "../SYS/BAUGB", "BAUGB.CHM/..", "C:BAUGB", "AUTOEXEC.BAT", "BAUGB.EXE", "", "   "}) {
        // Follows the ShellExecute convention, where only results above 32 mean success.
        EXPECT_LE(SHOWGESETZE(QString::fromUtf8(name)), 32) << name;
    }
    EXPECT_EQ(SHOWGESETZE(QStringLiteral("/etc/passwd")), shellresult::kAccessDenied);
    EXPECT_TRUE(opened.isEmpty()) << openedFiles().join(',').toStdString();
}

TEST_F(LawTextTest, ADesktopWithoutAViewerGivesAnErrorResultAndABoxNamingTheFileAndTheViewersPackage)
{
    touch("PLANUNG/SYS/BAUGB.CHM");
    touch("PLANUNG/SYS/BAUNVO.HLP");
    desktopAnswer = false;
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Gesetzestexte"), ui::cannotOpenFileText(QStringLiteral("C:\\PLANUNG\\SYS\\BAUGB.CHM")));
    ui.expectMessage(QStringLiteral("Gesetzestexte"), ui::cannotOpenFileText(QStringLiteral("C:\\PLANUNG\\SYS\\BAUNVO.HLP")));
    EXPECT_EQ(SHOWGESETZE(QStringLiteral("BAUGB")), shellresult::kNoAssociation);
    EXPECT_EQ(SHOWGESETZE(QStringLiteral("BAUNVO")), shellresult::kNoAssociation);
    const auto boxes = ui.journal(ui::InteractionKind::MessageBox);
    // Must stop the test on a mismatch, since both boxes are indexed below.
    ASSERT_EQ(boxes.size(), 2);
    // A fresh Debian opens no CHM file: the box says which package does; other files get no such line.
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Debian-Paket \"kchmviewer\":\nsudo apt install kchmviewer"))) << boxes[0].text.toStdString();
    EXPECT_FALSE(boxes[1].text.contains(QStringLiteral("kchmviewer"))) << boxes[1].text.toStdString();
}

TEST_F(LawTextTest, TheDdeHelpOpensFromTheHelpDirectoryOrIsReportedMissing)
{
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("DDE-Hilfe"), QStringLiteral("C:\\PLANUNG\\HLP\\DDE.HLP nicht gefunden!"));
    OPNTDDEHLP();
    EXPECT_TRUE(opened.isEmpty());
    touch("PLANUNG/HLP/DDE.HLP");
    OPNTDDEHLP();
    EXPECT_EQ(openedFiles(), QStringList{"DDE.HLP"});
}

TEST_F(LawTextTest, TheHelpDisplayReportsItsErrorsInABox)
{
    MYHELP help(QStringLiteral("aaa"));
    // Runs before any box is scripted: SHOW only records the error, and HELPERROR reports it later
    // as 1.
    EXPECT_FALSE(help.SHOW());
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Fehler"), QStringLiteral("The help operation could not open the help database."));
    EXPECT_EQ(help.HELPERROR(), 1);
    help.setLastError(0);
    EXPECT_EQ(help.HELPERROR(), 0); // no box
    help.setLastError(7);
    EXPECT_EQ(help.HELPERROR(), 7); // no box either
    // The same object is reused, so neither the failed SHOW nor the stored 7 may block a later
    // success.
    touch("PLANUNG/HLP/aaa.HLP");
    EXPECT_TRUE(help.SHOW());
    EXPECT_EQ(openedFiles(), QStringList{"aaa.HLP"});
}

} // namespace
