// The data reorganisation: the menu command and the start-up check with "REORG.TXT".
#include "store_fixture.h"

#include "held_lock.h"

#include "core/Reorganisation.h"
#include "core/pm_DB_VO.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/xbase/cdx.h"

using namespace orbi;

namespace {

// Exercises both halves of the reorganisation against real files. EXTRASREORGANISATION asks the
// user, erases index files at once and leaves a list of masks in REORG.TXT; CHKREORG reads that
// list at the next start, erases what the masks match inside the installation and then removes the
// list, or shortens it to what is held elsewhere. Each file-based test lays out small files in the
// private host tree that stands for drive C:, runs one or both functions and checks which files
// are left. The log and the status texts collected by the base fixture show what was reported on
// the way.
class ReorgTest : public test::StoreTest {
protected:
    // The content is one byte, "x", which the held-index test compares later to see that the file
    // was not touched. A failed ASSERT leaves only this helper, so the calling test runs on.
    void touch(const char* rel) { ASSERT_TRUE(test::writeHostFile(host(rel), "x")); }
    bool exists(const char* rel) const { return QFileInfo::exists(host(rel)); }
    // Raw bytes of the log named after the computer. Tests that read it first switch logging on in
    // the ini file and run INITGLOBALS.
    QByteArray log() const { return test::readHostFile(dbk(core::COMPUTERNAME() + QStringLiteral(".LOG"))); }
};

const QString kQuestion = QStringLiteral(
    "Das Programm muß nach der Reorganisation neu gestartet werden!\r\nWollen Sie die Reorganisation jetzt durchführen?");

} // namespace

// The root is the work directory without its last component, and only if that component is exactly
// DBK. "D:\DBKDATA\DBK\" becomes "D:\DBKDATA\", while "D:\DBK\PROG\" stays whole because its DBK
// is not the last folder.
TEST(ReorgRoot, OnlyTheWorkDirectorysOwnDbkFolderIsTakenOut)
{
    const struct {
        const char* work;
        const char* root;
    } cases[] = {
        {"D:\\PROG\\DBK\\", "D:\\PROG\\"},
        {"C:\\DBK\\", "C:\\"},
        // A "DBK" higher up belongs to the user's folders and stays.
        {"C:\\DBK\\A\\DBK\\", "C:\\DBK\\A\\"},
        {"D:\\DBKDATA\\DBK\\", "D:\\DBKDATA\\"},
        // Only the exact spelling counts: a lower-case folder leaves the root where it is.
        {"D:\\prog\\dbk\\", "D:\\prog\\dbk\\"},
        {"D:\\PROG\\DBK2\\", "D:\\PROG\\DBK2\\"},
        {"D:\\DBK\\PROG\\", "D:\\DBK\\PROG\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::REORGROOT(QString::fromLatin1(c.work)), QString::fromLatin1(c.root)) << c.work;
}

TEST_F(ReorgTest, AnInstallationInsideAFolderNamedDbkErasesOnlyInItsOwnTree)
{
    // The program in C:\DBK\PLANUNG\DBK\; beside the installation, C:\PLANUNG\DBK\ is another one.
    core::SETPROGRAMFILE(QStringLiteral("C:\\DBK\\PLANUNG\\DBK\\OPNT14"));
    for (const char* f : {"DBK/PLANUNG/DBK/OWN.CDX", "PLANUNG/DBK/FOREIGN.CDX"})
        touch(f);
    ASSERT_TRUE(test::writeHostFile(host("DBK/PLANUNG/DBK/REORG.TXT"), "DBK\\*.CDX\r\n"));
    core::CHKREORG();
    EXPECT_FALSE(exists("DBK/PLANUNG/DBK/OWN.CDX"));
    EXPECT_FALSE(exists("DBK/PLANUNG/DBK/REORG.TXT"));
    EXPECT_TRUE(exists("PLANUNG/DBK/FOREIGN.CDX"));
}

TEST_F(ReorgTest, StartUpCheckErasesWhatTheMasksMatchAndIgnoresMasksOutsideTheInstallation)
{
    writeIni("[System]\r\nLogging=1\r\n");
    core::INITGLOBALS();
    for (const char* f : {"PLANUNG/DBK/A.CDX", "PLANUNG/DBK/b.ntx", "PLANUNG/DBK/KEEP.DBF", "PLANUNG/DBK/KEEP.TXT",
                          "PLANUNG/X.BAK", "PLANUNG/Y.bak", "PLANUNG/SYS/S.CDX", "PLANUNG/SYS/T.CDX", "ROOT.TXT"})
        touch(f);
    // Masks are relative to C:\PLANUNG\, so *.BAK means the files beside the DBK folder. Leading
    // blanks are skipped before a mask and before a semicolon, letter case is ignored (*.NTX takes
    // b.ntx), and the last line counts without a line end. DBK\..\SYS\T.CDX is refused although it
    // would resolve to a file inside the installation.
    ASSERT_TRUE(test::writeHostFile(dbk("REORG.TXT"), "; Kommentar\r\n"
                                                      "\r\n"
                                                      "   DBK\\*.CDX\r\n"
                                                      "  ;DBK\\*.TXT\r\n"
                                                      "DBK\\*.NTX\r\n"
                                                      "*.BAK\r\n"
                                                      "C:\\PLANUNG\\DBK\\*.DBF\r\n"
                                                      "\\PLANUNG\\DBK\\*.DBF\r\n"
                                                      "..\\*.TXT\r\n"
                                                      "DBK\\..\\SYS\\T.CDX\r\n"
                                                      "SYS\\S.CDX"));
    core::CHKREORG();
    // REORG.TXT is among the erased files: refused masks do not keep the list alive for another
    // start.
    for (const char* gone : {"PLANUNG/DBK/A.CDX", "PLANUNG/DBK/b.ntx", "PLANUNG/X.BAK", "PLANUNG/Y.bak",
                             "PLANUNG/SYS/S.CDX", "PLANUNG/DBK/REORG.TXT"})
        EXPECT_FALSE(exists(gone)) << gone;
    // Comments, absolute masks and masks that climb out erase nothing.
    for (const char* kept : {"PLANUNG/DBK/KEEP.DBF", "PLANUNG/DBK/KEEP.TXT", "PLANUNG/SYS/T.CDX", "ROOT.TXT"})
        EXPECT_TRUE(exists(kept)) << kept;
    const QByteArray l = log();
    // The log holds single-byte text, so the sharp s is the byte DF. The literal is split after it
    // because the following "e" would otherwise be read as a further hex digit.
    for (const char* mask : {"C:\\PLANUNG\\DBK\\*.DBF", "\\PLANUNG\\DBK\\*.DBF", "..\\*.TXT", "DBK\\..\\SYS\\T.CDX"})
        EXPECT_TRUE(l.contains(QByteArray("REORG.TXT: Maske au\xDF" "erhalb der Installation ignoriert: ") + mask)) << mask;
}

TEST_F(ReorgTest, WithoutTheListNothingHappens)
{
    touch("PLANUNG/DBK/A.CDX");
    core::CHKREORG();
    EXPECT_TRUE(exists("PLANUNG/DBK/A.CDX"));
}

// The masks written by WRITEREORGTXT also match AUTOINC.CDX, but the program has that table open
// itself and would lose the orders it is working with.
TEST_F(ReorgTest, IndexFilesOfOpenTablesSurvive)
{
    startGlobals(); // the counter table is open, as at the start-up check
    touch("PLANUNG/DBK/OTHER.CDX");
    ASSERT_TRUE(core::WRITEREORGTXT());
    core::CHKREORG();
    EXPECT_TRUE(exists("PLANUNG/DBK/AUTOINC.CDX"));
    EXPECT_FALSE(exists("PLANUNG/DBK/OTHER.CDX"));
    // An index skipped because this program uses it is not carried over to the next start, unlike
    // one locked by another workstation.
    EXPECT_FALSE(exists("PLANUNG/DBK/REORG.TXT"));
    EXPECT_EQ(core::NEWID(QStringLiteral("P_NR")), 1001); // its orders still work
}

// An index file another workstation holds at the start stays as it is and stays on the list: the
// next start erases it once the lock is free, and then the list goes.
TEST_F(ReorgTest, AnIndexHeldElsewhereAtTheStartStaysOnTheListForTheNextStart)
{
    writeIni("[System]\r\nLogging=1\r\n");
    core::INITGLOBALS();
    touch("PLANUNG/DBK/HELD.CDX");
    touch("PLANUNG/DBK/FREE.CDX");
    ASSERT_TRUE(core::WRITEREORGTXT());
    {
        // The lock lies at the offset the index files themselves use for locking, so the check
        // meets it as it would meet a real user of the index. The block ends the lock before the
        // second CHKREORG.
        const test::HeldLock holder(dbk("HELD.CDX"), xbase::CdxFile::kLockOffset);
        ASSERT_TRUE(holder.held());
        core::CHKREORG();
        EXPECT_TRUE(exists("PLANUNG/DBK/HELD.CDX"));
        EXPECT_EQ(test::readHostFile(dbk("HELD.CDX")), QByteArray("x"));
        EXPECT_FALSE(exists("PLANUNG/DBK/FREE.CDX"));
        // The list is rewritten with the exact name of what was left: DBK\*.CDX shrinks to
        // DBK\HELD.CDX, and the finished *.NTX mask drops out.
        EXPECT_EQ(test::readHostFile(dbk("REORG.TXT")), QByteArray("DBK\\HELD.CDX\r\n"));
    }
    core::CHKREORG();
    EXPECT_FALSE(exists("PLANUNG/DBK/HELD.CDX"));
    EXPECT_FALSE(exists("PLANUNG/DBK/REORG.TXT"));
    EXPECT_TRUE(log().contains("REORG.TXT: beim n\xE4" "chsten Start erneut: DBK\\HELD.CDX"));
}

TEST_F(ReorgTest, MenuCommandDoesNothingWhenTheAnswerIsNo)
{
    touch("PLANUNG/DBK/A.CDX");
    int ended = 0;
    {
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Datenreorganisation"), kQuestion, ui::id::NO);
        core::EXTRASREORGANISATION(nullptr, [&] { ++ended; });
        // An ASSERT, because the next check takes the first entry of this list. The box type 308
        // is the sum of the Windows flags 4, 48 and 256.
        ASSERT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
        // Yes and No, No the default, exclamation icon.
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).first().boxType, 308u);
    }
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(exists("PLANUNG/DBK/A.CDX"));
    EXPECT_FALSE(exists("PLANUNG/DBK/REORG.TXT"));
}

TEST_F(ReorgTest, MenuCommandErasesIndexFilesRebuildsTheProjectOrdersAndEndsTheProgram)
{
    copyFixture("projekte_cdx", {QStringLiteral("PROJEKTE.DBF"), QStringLiteral("PROJEKTE.FPT"), QStringLiteral("PROJEKTE.CDX")});
    // Kept to tell a rebuilt index from one that merely survived, since both would exist under the
    // same name afterwards.
    const QByteArray oldIndex = test::readHostFile(dbk("PROJEKTE.CDX"));
    touch("PLANUNG/DBK/OLD.NTX");
    touch("PLANUNG/DBK/X.CDX");
    int ended = 0;
    {
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Datenreorganisation"), kQuestion, ui::id::YES);
        ui.expectMessage(QStringLiteral("Datenreorganisation"),
                         QStringLiteral("Reorganisation abgeschlossen, das Programm wird beendet!"));
        core::EXTRASREORGANISATION(nullptr, [&] { ++ended; });
        EXPECT_EQ(ui.journal(ui::InteractionKind::Beep).size(), 1);
    }
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(exists("PLANUNG/DBK/OLD.NTX"));
    EXPECT_FALSE(exists("PLANUNG/DBK/X.CDX"));
    // The project table's orders were built anew.
    ASSERT_TRUE(exists("PLANUNG/DBK/PROJEKTE.CDX"));
    EXPECT_NE(test::readHostFile(dbk("PROJEKTE.CDX")), oldIndex);
    // Opened only after the command has run; an open project table would have kept its index from
    // being erased.
    core::PM_DB db;
    EXPECT_EQ(db.ORDERCOUNT(), 2);
    EXPECT_GT(db.FINDPROJECT(QStringLiteral("Uferweg")), 0);
    EXPECT_EQ(db.table()->check(), QString());
    // The list for the next start, and what the status bar showed.
    EXPECT_EQ(test::readHostFile(dbk("REORG.TXT")), QByteArray("DBK\\*.NTX\r\nDBK\\*.CDX\r\n"));
    // The status texts come from the hook set in StoreTest. PROJEKTE.CDX is reported as erased
    // too, which confirms that the present file is a new one.
    EXPECT_TRUE(m_status.contains(QStringLiteral("Lösche Indexdatei OLD.NTX")));
    EXPECT_TRUE(m_status.contains(QStringLiteral("Lösche Indexdatei PROJEKTE.CDX")));
    // An empty text last means the status line is cleared and no file name stays on it.
    EXPECT_EQ(m_status.last(), QString());
}

TEST_F(ReorgTest, ProjectIndexHeldOpenStaysAndIsLeftForTheNextStart)
{
    copyFixture("projekte_cdx", {QStringLiteral("PROJEKTE.DBF"), QStringLiteral("PROJEKTE.FPT"), QStringLiteral("PROJEKTE.CDX")});
    const QByteArray index = test::readHostFile(dbk("PROJEKTE.CDX"));
    // Must be open before the command runs. Its index then has to stay byte for byte the same and
    // still find projects, while REORG.TXT keeps the work for the next start.
    core::PM_DB explorer; // the project explorer holds the table
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Datenreorganisation"), kQuestion, ui::id::YES);
    ui.expectMessage(QStringLiteral("Datenreorganisation"), QString());
    core::EXTRASREORGANISATION(nullptr, {});
    EXPECT_EQ(test::readHostFile(dbk("PROJEKTE.CDX")), index);
    EXPECT_GT(explorer.FINDPROJECT(QStringLiteral("Uferweg")), 0);
    EXPECT_TRUE(exists("PLANUNG/DBK/REORG.TXT"));
}
