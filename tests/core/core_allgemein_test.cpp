// Shared small functions: paths, umlauts, menu look-up, list difference, file lists, choosers.
#include "core_fixture.h"

#include "core/fun_Allgemein.h"
#include "core/funApp.h"
#include "platform/ui/testing/ScriptedResponder.h"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

using namespace orbi;
using orbi::test::CoreTest;
using orbi::test::writeHostFile;

namespace {

// Maps two more drives onto one host folder, so that changes of drive and directory can be
// followed without touching real drives.
class CorePathTest : public CoreTest {
protected:
    void SetUp() override
    {
        // The base class comes first, because the folder below is made inside the installation it
        // sets up.
        CoreTest::SetUp();
        // The folders must exist on the host, since CHANGEPATH returns false for a missing one.
        QDir(m_installation.root()).mkpath(QStringLiteral("d/PLAN/DATEN"));
        vfs::setDrive('D', host("d"));
        vfs::setDrive('E', host("d"));
    }
};

TEST_F(CorePathTest, MakeFullPathNameCompletesWithTheCurrentDrive)
{
    ASSERT_TRUE(vfs::setCurrentDrive('D'));
    // The completion works on the text alone: E:\X is accepted although no such folder was made. A
    // name without a drive gets "D:\", one starting with a backslash gets only "D:", and the
    // result ends in exactly one backslash, so "" and "\" both give "D:\".
    const QList<QPair<QString, QString>> cases = {
        {"PLAN\\DATEN", "D:\\PLAN\\DATEN\\"},
        {"\\PLAN", "D:\\PLAN\\"},
        {"E:\\X\\", "E:\\X\\"},
        {"E:\\X", "E:\\X\\"},
        {"", "D:\\"},
        {"\\", "D:\\"},
        {"E:X", "D:\\E:X\\"}, // no ":\" in places 2 and 3: taken as a folder name
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(core::MAKEFULLPATHNAME(in), out) << in.toStdString();
}

TEST_F(CorePathTest, ChangePathIgnoresBlanksAndRestoreWorkPathReturns)
{
    core::INITGLOBALS(); // records C:\PLANUNG\DBK\ as the start-up place
    EXPECT_TRUE(core::CHANGEPATH(QStringLiteral("   D:\\PLAN\\DATEN  ")));
    EXPECT_EQ(vfs::currentDrive(), QChar('D'));
    // Compared in upper case, because the spelling of the folder names is not what is tested here.
    EXPECT_EQ(vfs::currentDirectory().toUpper(), QStringLiteral("\\PLAN\\DATEN\\"));

    // Without a drive: relative to the current directory of the current drive.
    EXPECT_TRUE(core::CHANGEPATH(QStringLiteral("..")));
    EXPECT_EQ(vfs::currentDirectory().toUpper(), QStringLiteral("\\PLAN\\"));
    // A failed change on the current drive leaves the directory where it was.
    EXPECT_FALSE(core::CHANGEPATH(QStringLiteral("FEHLT")));
    EXPECT_EQ(vfs::currentDirectory().toUpper(), QStringLiteral("\\PLAN\\"));

    // A missing folder on another drive: the drive may already have changed, the result is false.
    EXPECT_FALSE(core::CHANGEPATH(QStringLiteral("C:\\GIBTESNICHT\\")));

    // Brings back both drive and directory, whatever the failed change above has left behind.
    EXPECT_TRUE(core::RESTOREWORKPATH());
    EXPECT_EQ(vfs::currentDrive(), QChar('C'));
    EXPECT_EQ(vfs::currentDirectory().toUpper(), QStringLiteral("\\PLANUNG\\DBK\\"));
}

TEST(CoreAllgemein, StrNoUmlautFoldsUmlautsAndSharpS)
{
    // A capital umlaut gives a capital followed by a small letter, so "Ü" becomes "Ue". Other
    // accented letters, such as the "é" below, pass unchanged.
    EXPECT_EQ(core::STRNOUMLAUT(QStringLiteral("Größe Übersicht")), QStringLiteral("Groesse Uebersicht"));
    EXPECT_EQ(core::STRNOUMLAUT(QStringLiteral("äöüÄÖÜß")), QStringLiteral("aeoeueAeOeUess"));
    EXPECT_EQ(core::STRNOUMLAUT(QStringLiteral("Café Nord-1")), QStringLiteral("Café Nord-1"));
    EXPECT_EQ(core::STRNOUMLAUT(QString()), QString());
}

TEST(CoreAllgemein, AdiffKeepsTheUnmatchedElementsOfAInOrder)
{
    // Builds a row in the form of a table structure: name, type, length and decimals.
    const auto row = [](const char* name, const char* type, int len) {
        return QVariant(QVariantList{QString::fromUtf8(name), QString::fromUtf8(type), len, 0});
    };
    const QVariantList a = {row("P_NR", "N", 8), row("P_NAME", "C", 40), row("INFO", "M", 10)};
    // Rows match by their first item (the field name), whatever their other items say.
    const QVariantList b = {row("P_NAME", "C", 80), row("NEU", "C", 1)};
    // P_NAME is 40 long in one list and 80 in the other and still counts as matched, so the
    // difference does not report a changed length.
    EXPECT_EQ(core::ADIFF(a, b), (QVariantList{row("P_NR", "N", 8), row("INFO", "M", 10)}));
    EXPECT_EQ(core::ADIFF(a, a), QVariantList());
    EXPECT_EQ(core::ADIFF({}, b), QVariantList());
    EXPECT_EQ(core::ADIFF(a, {}), a);
    // Plain elements match equal elements; a list never matches a plain element.
    EXPECT_EQ(core::ADIFF({1, QStringLiteral("x"), 3}, {3, QStringLiteral("x")}), QVariantList{1});
    EXPECT_EQ(core::ADIFF({row("A", "C", 1)}, {QStringLiteral("A")}), QVariantList{row("A", "C", 1)});
}

TEST(CoreAllgemein, ValidFileNameTestsOnlyTheLastCharacter)
{
    // "Größe" passes because it ends in "e", "Maß" fails because of its final "ß", and the dot
    // inside "ä.b9" does no harm. An empty name has no last character and is refused.
    const QList<QPair<QString, bool>> cases = {
        {"Plan 1", true}, {"Plan.", false}, {"a", true},   {"_", true},  {"x-", true},
        {"Größe", true},  {"Maß", false},   {"", false},   {"A B ", false}, {"ä.b9", true},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(core::VALIDFILENAME(text), valid) << text.toStdString();
}

TEST(CoreAllgemein, NotNullAssignsOnlyAGivenValue)
{
    QVariant v = 5;
    // An invalid QVariant means that no value was given, so the 5 stays. An empty string is a
    // given value and replaces it.
    core::NOTNULL(v, QVariant());
    EXPECT_EQ(v, QVariant(5));
    core::NOTNULL(v, QStringLiteral(""));
    EXPECT_EQ(v, QVariant(QStringLiteral("")));
}

TEST_F(CoreTest, FileListGivesPlaceholdersAndHasNoCountLimit)
{
    // The trailing blanks belong to the test: the folder must be found in spite of them.
    const QString dir = QStringLiteral("C:\\PLANUNG\\DGM\\  ");
    auto rows = core::LB_DATEIENFILL(dir, QStringLiteral("*.dwg"));
    ASSERT_EQ(rows.size(), 1);
    // An empty result still gives one row. For drawings it is a full placeholder with size 0 and a
    // zero date and time, for other patterns a row named "[keine]".
    EXPECT_EQ(rows[0].toList(), (QVariantList{QStringLiteral("[NAMENLOS]"), QStringLiteral(" "), qint64(0),
                                              QStringLiteral("00.00.00"), QStringLiteral("00:00:00")}));
    rows = core::LB_DATEIENFILL(dir, QStringLiteral("*.txt"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, QStringLiteral("[keine]"));

    // The numbers are padded to three digits so that name order equals number order: z002 comes
    // before z010, and the last row is z299.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(writeHostFile(host("PLANUNG/DGM/") + QStringLiteral("z%1.dwg").arg(i, 3, 10, QLatin1Char('0')), "12345"));
    ASSERT_TRUE(writeHostFile(host("PLANUNG/DGM/notiz.txt"), "x"));
    rows = core::LB_DATEIENFILL(dir, QStringLiteral("*.dwg"));
    ASSERT_EQ(rows.size(), 300);
    EXPECT_EQ(rows[0].name, QStringLiteral("z000.dwg"));
    EXPECT_EQ(rows[299].name, QStringLiteral("z299.dwg"));
    // The five bytes written to each file above.
    EXPECT_EQ(rows[0].size, 5);
    EXPECT_EQ(rows[0].date.size(), 8);
    EXPECT_EQ(rows[0].time.size(), 8);
}

TEST_F(CoreTest, FolderAndDrawingChoosersGiveVirtualPathsOrEmpty)
{
    ui::TestResponder ui;
    ui.expectFolder(QStringLiteral("Projektordner wählen"), host("PLANUNG/DGM"));
    // The dialog answers with a host path, and the function turns it into a path on the virtual
    // drive, without a backslash at the end.
    EXPECT_EQ(core::GETPFAD(QStringLiteral("Projektordner wählen")).toUpper(), QStringLiteral("C:\\PLANUNG\\DGM"));
    // No value stands for a cancelled dialog, which gives an empty string.
    ui.expectFolder(QStringLiteral("Projektordner wählen"), std::nullopt);
    EXPECT_EQ(core::GETPFAD(QStringLiteral("Projektordner wählen")), QString());

    ui.expectOpenFile(QString(), host("PLANUNG/DGM/nord.dwg"));
    EXPECT_EQ(core::SUCHEDWG(nullptr).toUpper(), QStringLiteral("C:\\PLANUNG\\DGM\\NORD.DWG"));
    ui.expectOpenFile(QString(), std::nullopt);
    EXPECT_EQ(core::SUCHEDWG(nullptr), QString());
    const auto dialogs = ui.journal(ui::InteractionKind::OpenFile);
    ASSERT_EQ(dialogs.size(), 2);
    // The journal holds the cancelled dialog as well; the text of an entry is the file filter.
    EXPECT_EQ(dialogs[0].text, QStringLiteral("*.DWG"));
}

TEST(CoreAllgemein, BeepsGoThroughTheUiService)
{
    ui::TestResponder ui;
    core::INFOBEEP();
    core::WARNINGBEEP();
    core::ERRORBEEP();
    // The journal keeps the order of the calls, so each function can be matched to its kind of
    // beep.
    const auto beeps = ui.journal(ui::InteractionKind::Beep);
    ASSERT_EQ(beeps.size(), 3);
    EXPECT_EQ(beeps[0].beep, ui::BeepKind::Info);
    EXPECT_EQ(beeps[1].beep, ui::BeepKind::Warning);
    EXPECT_EQ(beeps[2].beep, ui::BeepKind::Error);
}

TEST(CoreAllgemein, MemCheckShowsTheCheckPointsOfAFailingCheck)
{
    // The codes the check reports on its first and second run; 0: consistent.
    const struct {
        int first;
        int second;
        QStringList titles;
    } cases[] = {
        {0, 0, {}},
        {5, 0, {QStringLiteral("MemCheckPoint #1")}},
        {0, 9, {QStringLiteral("MemCheckPoint #2")}},
        {5, 9, {QStringLiteral("MemCheckPoint #1"), QStringLiteral("MemCheckPoint #2")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titles.join(QLatin1Char(',')).toStdString());
        int runs = 0;
        // The lambda counts its own calls to tell the first run from the second. The check stays
        // installed until the end of the round, so none is left for the call after the loop.
        const auto check = core::memoryCheck().scoped([&] { return ++runs == 1 ? c.first : c.second; });
        ui::TestResponder ui;
        // The body starts with the code of the run that failed: for 5 and 9, box #1 shows 5 and
        // box #2 shows 9.
        for (const QString& title : c.titles)
            ui.expectMessage(title, QString::number(title.endsWith(QLatin1Char('1')) ? c.first : c.second)
                                        + QStringLiteral("\r\n Proc: CHKFLBILINDEX\r\n Line: 24"));
        core::MEMCHECK("CHKFLBILINDEX", 24);
        // The second run takes place even if the first has already failed.
        EXPECT_EQ(runs, 2);
        const auto boxes = ui.journal(ui::InteractionKind::MessageBox);
        EXPECT_EQ(boxes.size(), c.titles.size());
        for (const auto& box : boxes)
            EXPECT_EQ(box.boxType, unsigned(ui::mb::OK)); // an OK button only, no icon
    }
    // Without a check there is nothing to verify and nothing to show.
    ui::TestResponder ui;
    core::MEMCHECK("CHKFLBILINDEX", 24);
    EXPECT_TRUE(ui.journal(ui::InteractionKind::MessageBox).isEmpty());
}

} // namespace
