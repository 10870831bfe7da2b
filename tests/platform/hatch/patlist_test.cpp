// The pattern files of a support path and the patterns of one file, in list-box order.
#include "hatch_test_support.h"

#include "platform/hatch/patlist.h"
#include "platform/vfs/vfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace orbi::hatch {
namespace {

using test::LogCapture;

// Gives each test two empty temporary folders mapped as drives C and D, so paths in DOS form can
// be used without touching real folders. The map is global, hence the reset before and after each
// test.
class PatternListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a drive
        // without a folder behind it.
        ASSERT_TRUE(m_c.isValid());
        ASSERT_TRUE(m_d.isValid());
        vfs::resetToDefaults();
        vfs::setDrive(QLatin1Char('C'), m_c.path());
        vfs::setDrive(QLatin1Char('D'), m_d.path());
    }
    // Runs before the fixture's members are destroyed, so the map lets go of the folders before
    // they are deleted.
    void TearDown() override { vfs::resetToDefaults(); }

    // Returns void because ASSERT_TRUE needs that. A failure leaves only this helper; the calling
    // test goes on and fails at its own checks.
    static void write(const QTemporaryDir& drive, const char* relative, const QByteArray& bytes)
    {
        ASSERT_TRUE(orbi::test::writeHostFile(drive.path() + QLatin1Char('/') + QLatin1String(relative), bytes));
    }

    QTemporaryDir m_c;
    QTemporaryDir m_d;
};

// The ending is matched in any case, notizen.txt is left out, and the folder ordner.pat is neither
// listed nor searched. Sorting ignores case, which puts "beta.pat" between "acad.PAT" and
// "Plan.pat".
TEST_F(PatternListing, ListsThePatFilesOfEverySupportFolderSortedByName)
{
    write(m_c, "acad/support/Plan.pat", "*AUS_C, erste\r\n");
    write(m_c, "acad/support/acad.PAT", "*A, x\r\n");
    write(m_c, "acad/support/Zeta.Pat", "*Z, x\r\n");
    write(m_c, "acad/support/notizen.txt", "*N, x\r\n");
    write(m_c, "acad/support/ordner.pat/x.pat", "*O, x\r\n");
    write(m_d, "Eigene/PLAN.PAT", "*AUS_D, zweite\r\n");
    write(m_d, "Eigene/beta.pat", "*B, x\r\n");
    write(m_c, "relativ/rel.pat", "*R, x\r\n");
    write(m_c, "ohne/laufwerk/ohne.pat", "*O, x\r\n");

    // Folders without a drive are searched on the current drive; missing folders, unmapped drives
    // and a trailing ";" add nothing.
    const QString supportPath = QStringLiteral(
        "C:\\Acad\\Support;D:\\Eigene\\;\\Relativ;Ohne\\Laufwerk;Q:\\Fehlt;C:\\GIBTESNICHT;");
    const QList<PatternFileEntry> files = listPatternFiles(supportPath);

    QStringList shown;
    for (const PatternFileEntry& e : files)
        shown.append(e.fileName + QLatin1Char('|') + e.directory);
    // File names appear as they are on disk, but folders as they are written in the support path,
    // completed by drive and backslash: the folder acad/support is shown as "C:\Acad\Support\".
    EXPECT_EQ(shown, (QStringList{
                         "acad.PAT|C:\\Acad\\Support\\",
                         "beta.pat|D:\\Eigene\\",
                         "ohne.pat|C:\\Ohne\\Laufwerk\\",
                         // the same name in two folders: two entries, in the order of the path
                         "Plan.pat|C:\\Acad\\Support\\",
                         "PLAN.PAT|D:\\Eigene\\",
                         "rel.pat|C:\\Relativ\\",
                         "Zeta.Pat|C:\\Acad\\Support\\",
                     }));
    // Each of the two reads its own folder's file.
    ASSERT_EQ(files.size(), 7);
    // value(0) gives a default entry if the list is empty, so a file that was not read fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(listPatterns(files[3].path()).value(0).name, QStringLiteral("AUS_C"));
    EXPECT_EQ(listPatterns(files[4].path()).value(0).name, QStringLiteral("AUS_D"));

    EXPECT_TRUE(listPatternFiles(QString()).isEmpty());
    EXPECT_TRUE(listPatternFiles(QStringLiteral("Q:\\Fehlt")).isEmpty());
}

TEST_F(PatternListing, SearchesABoundedNumberOfFolders)
{
    write(m_c, "acad/plan.pat", "*P, x\r\n");
    LogCapture log;
    // The same folder is named again and again. Repeats are not merged, so each searched folder
    // adds one entry and the number of entries equals the number of folders searched.
    const QString supportPath = QStringLiteral("C:\\ACAD;").repeated(kMaxSupportFolders + 100);
    EXPECT_EQ(listPatternFiles(supportPath).size(), kMaxSupportFolders);
    ASSERT_EQ(log.lines.size(), 1);
    // The message gives the full number of folders in the path, kMaxSupportFolders + 100. The
    // empty piece behind the last ";" is not counted.
    EXPECT_TRUE(log.lines[0].contains(QString::number(kMaxSupportFolders + 100)));
}

TEST_F(PatternListing, CompletesFoldersWithTheCurrentDriveAndABackslash)
{
    ASSERT_TRUE(vfs::makePath(QStringLiteral("D:\\ARBEIT")));
    const QList<QPair<QString, QString>> onC = {
        {"C:\\A", "C:\\A\\"}, {"C:\\A\\", "C:\\A\\"}, {"\\A", "C:\\A\\"}, {"A\\B", "C:\\A\\B\\"}, {"", "C:\\"},
    };
    for (const auto& [given, completed] : onC)
        EXPECT_EQ(completeDirectory(given), completed) << given.toStdString();
    // This also makes D the current drive. Only the drive is taken from the current directory: "A"
    // becomes "D:\A\" and not "D:\ARBEIT\A\".
    ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("D:\\ARBEIT")));
    EXPECT_EQ(completeDirectory(QStringLiteral("\\A")), QStringLiteral("D:\\A\\"));
    EXPECT_EQ(completeDirectory(QStringLiteral("A")), QStringLiteral("D:\\A\\"));
}

TEST_F(PatternListing, ListsOneEntryPerHeaderSortedByItsText)
{
    write(m_c, "muster.pat",
          "; Kopf\r\n"
          "*ZIEGEL, Mauerwerk\r\n"
          "0, 0,0, 0,6\r\n"
          "*beton,   Beton  \r\n"
          "*ANSI31,\r\n"
          "*OHNEKOMMA\r\n"
          " *EINGERUECKT, x\r\n"
          "*ZIEGEL, Mauerwerk\r\n"
          "*Zaun,   \r\n");
    LogCapture log;
    const QList<PatternListEntry> entries = listPatterns(QStringLiteral("C:\\MUSTER.PAT"));
    QStringList shown;
    for (const PatternListEntry& e : entries)
        shown.append(e.text + QLatin1Char('|') + e.name);
    EXPECT_EQ(shown, (QStringList{"ANSI31|ANSI31", "beton (Beton)|beton", "Zaun|Zaun", "ZIEGEL (Mauerwerk)|ZIEGEL",
                                  "ZIEGEL (Mauerwerk)|ZIEGEL"}));
    // Only the header without a comma is reported. The indented one is passed over silently here,
    // unlike in parsePatText, which logs it.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("OHNEKOMMA")));

    EXPECT_TRUE(listPatterns(QStringLiteral("C:\\FEHLT.PAT")).isEmpty());
    // The missing file gives an empty list and adds one log line to the one from above.
    EXPECT_EQ(log.lines.size(), 2);
}

} // namespace
} // namespace orbi::hatch
