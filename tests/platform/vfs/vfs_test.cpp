/*
 * Exercises the vfs functions, which translate drive-letter paths into host paths and back and
 * carry out file operations on them. The fixture maps C: to a fresh temporary directory; its tests
 * build files through host paths, call vfs with virtual paths and check the outcome on either
 * side. The drive map, current drive and current directories belong to the process rather than to
 * an object, so they are reset around each fixture test, and steps within a test build on earlier
 * ones. Wildcard matching and file name parts are tested without the fixture, as they work on
 * strings alone. Several expectations need a host file system that distinguishes case.
 */
#include "platform/vfs/vfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

using namespace orbi;

namespace {

// GoogleTest constructs a new fixture object for each test, so no files carry over from one test
// to the next. The vfs state does outlive the object, which is why both SetUp and TearDown touch
// it.
class VfsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path();
        // The reset has to come before the mapping, because it puts C: back on the home directory.
        // In the other order the tests would write below the temporary directory while vfs looked
        // in the user's home.
        vfs::resetToDefaults();
        vfs::setDrive(QLatin1Char('C'), m_root);
    }
    void TearDown() override { vfs::resetToDefaults(); }

    // Builds the expected host path by plain joining, with no cleaning or case lookup, so rel must
    // carry the exact spelling on disk.
    QString host(const QString& rel) const { return m_root + QLatin1Char('/') + rel; }
    // Parent folders need not exist beforehand: callers pass paths such as
    // "Ordner/Unter/Ärger.txt" straight away. The assertion inside leaves only this helper; a test
    // continues after a failed touch, though it is already marked as failed.
    void touch(const QString& rel, const QByteArray& bytes = "x")
    {
        ASSERT_TRUE(test::writeHostFile(host(rel), bytes)) << rel.toStdString();
    }

    // Deletes the directory and its contents when the fixture object is destroyed, which happens
    // after TearDown has taken C: off it.
    QTemporaryDir m_dir;
    QString m_root;
};

TEST_F(VfsTest, DefaultMapAndSettings)
{
    // SetUp has already moved C: to the temporary directory, so a second reset is needed to see
    // the default map.
    vfs::resetToDefaults();
    auto map = vfs::drives();
    EXPECT_EQ(map.value(QLatin1Char('C')), QDir::cleanPath(QDir::homePath()));
    EXPECT_EQ(map.value(QLatin1Char('Z')), QStringLiteral("/"));
    EXPECT_EQ(vfs::currentDrive(), QLatin1Char('C'));
    EXPECT_EQ(vfs::currentDirectory(), QStringLiteral("\\"));

    // Letters are case-insensitive, roots lose a trailing slash.
    vfs::setDrive(QLatin1Char('d'), m_root + QStringLiteral("/"));
    EXPECT_EQ(vfs::drives().value(QLatin1Char('D')), m_root);

    // Settings add letters; the environment wins over them.
    QDir().mkpath(host("s"));
    QDir().mkpath(host("e1"));
    QDir().mkpath(host("e2"));
    {
        // The inner scope ends the writing object before the map is loaded. E and F both point to
        // "s" here, so finding e1 and e2 afterwards shows that the environment replaced them.
        QSettings settings(QStringLiteral("Maltrix"), QStringLiteral("TessaronZelvi"));
        settings.setValue(QStringLiteral("Drives/E"), host("s"));
        settings.setValue(QStringLiteral("Drives/F"), host("s"));
    }
    // Entries are separated by semicolons. The third one, " G:=", also checks that a leading blank
    // and a colon after the letter are accepted.
    qputenv("ORBI_DRIVES", (QStringLiteral("E=") + host("e1") + ";F=" + host("e2") + "; G:=" + host("e1")).toLocal8Bit());
    vfs::loadDriveMapFromSettings();
    // The variable belongs to the process and would otherwise still be set for tests that run
    // later.
    qunsetenv("ORBI_DRIVES");
    map = vfs::drives();
    EXPECT_EQ(map.value(QLatin1Char('E')), host("e1"));
    EXPECT_EQ(map.value(QLatin1Char('F')), host("e2"));
    EXPECT_EQ(map.value(QLatin1Char('G')), host("e1"));
    // These settings are stored persistently for the user, so the group is removed again to keep E
    // and F out of later runs.
    QSettings(QStringLiteral("Maltrix"), QStringLiteral("TessaronZelvi")).remove(QStringLiteral("Drives"));

    vfs::removeDrive(QLatin1Char('e'));
    EXPECT_FALSE(vfs::drives().contains(QLatin1Char('E')));
    // A letter without a mapping gives an empty optional, not a guessed path, and cannot become
    // the current drive.
    EXPECT_FALSE(vfs::toHost(QStringLiteral("E:\\X")).has_value());
    EXPECT_FALSE(vfs::setCurrentDrive(QLatin1Char('E')));
}

TEST_F(VfsTest, ResolvesWithoutRegardToCase)
{
    touch("Plan.DWG");
    touch("Ordner/Unter/Ärger.txt");
    EXPECT_EQ(vfs::toHost(QStringLiteral("C:\\PLAN.dwg")), host("Plan.DWG"));
    // Each component is matched separately: "ordner" finds "Ordner", "UNTER" finds "Unter",
    // "ärger.TXT" finds "Ärger.txt". Matching must fold umlauts as well as ASCII letters, and
    // forward slashes count as separators.
    EXPECT_EQ(vfs::toHost(QStringLiteral("c:/ordner/UNTER/ärger.TXT")), host("Ordner/Unter/Ärger.txt"));
    EXPECT_TRUE(vfs::isFile(QStringLiteral("C:\\ORDNER\\UNTER\\ÄRGER.TXT")));
    EXPECT_TRUE(vfs::isDirectory(QStringLiteral("C:\\ORDNER\\unter\\")));
    // A missing tail keeps the spelling it was given; the existing head is resolved.
    EXPECT_EQ(vfs::toHost(QStringLiteral("C:\\ORDNER\\Neu\\Datei.TXT")), host("Ordner/Neu/Datei.TXT"));
    EXPECT_EQ(vfs::toHost(QStringLiteral("C:\\")), m_root);
}

TEST_F(VfsTest, ADirectoryIsFoundAsSpelledAndInEveryOtherSpelling)
{
    // A directory there under the spelling given is found with one look; every other spelling
    // (another case, a path to be completed) is resolved as before.
    touch("Ordner/Ärger/Datei.txt");
    QDir().mkpath(host("Ordner/leer"));
    // The first argument is the target, the second the link. "Verweis" leads to a real folder and
    // "Verwaist" to a missing one, so the table can check that links are followed and that a
    // dangling one is no directory.
    ASSERT_TRUE(QFile::link(host("Ordner/leer"), host("Ordner/Verweis")));
    ASSERT_TRUE(QFile::link(host("Ordner/weg"), host("Ordner/Verwaist")));
    vfs::setDrive(QLatin1Char('D'), host("Ordner"));
    // The cases "Ärger", "\\Ordner\\leer" and "" depend on this: they are completed from the
    // current drive C: and its directory \Ordner.
    ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\Ordner")));
    // Two rows are easily upset by a change in resolving. "Datei.txt\\" stays false because a
    // trailing separator does not turn a file into a folder. "fehlt\\..\\leer" is true because
    // ".." cancels the name before it even though that folder does not exist; handing the raw path
    // to a POSIX host would fail at "fehlt".
    const struct {
        const char* path;
        bool directory;
    } cases[] = {
        {"C:\\", true},
        {"C:\\Ordner", true},
        {"C:\\Ordner\\Ärger\\", true},
        {"C:\\ORDNER\\ärger", true},
        {"c:/ordner/ÄRGER/", true},
        {"C:\\Ordner\\.\\leer\\..\\Ärger", true},
        {"C:\\Ordner\\\\Ärger", true},
        {"Ärger", true},  // the current directory
        {"\\Ordner\\leer", true}, // the current drive
        {"D:\\Ärger", true},
        {"C:\\Ordner\\Verweis", true},
        {"C:\\Ordner\\Verwaist", false},
        {"C:\\Ordner\\Ärger\\Datei.txt", false},
        {"C:\\Ordner\\Ärger\\DATEI.TXT", false},
        {"C:\\Ordner\\Ärger\\Datei.txt\\", false},
        {"C:\\Ordner\\fehlt", false},
        {"C:\\Ordner\\fehlt\\..\\leer", true},
        {"Q:\\Ordner", false},
        {"", true}, // the current directory itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The table holds UTF-8 bytes, so umlauts need fromUtf8 to arrive as single characters.
        EXPECT_EQ(vfs::isDirectory(QString::fromUtf8(c.path)), c.directory);
    }
}

TEST_F(VfsTest, ExactSpellingWinsOverOtherCase)
{
    touch("plan.dwg", "lower");
    touch("PLAN.DWG", "upper");
    EXPECT_EQ(vfs::toHost(QStringLiteral("C:\\plan.dwg")), host("plan.dwg"));
    EXPECT_EQ(vfs::toHost(QStringLiteral("C:\\PLAN.DWG")), host("PLAN.DWG"));
    // Neither spelling given: always the same one (the first in name order).
    EXPECT_EQ(vfs::toHost(QStringLiteral("C:\\Plan.Dwg")), host("PLAN.DWG"));
    EXPECT_EQ(vfs::toHost(QStringLiteral("C:\\pLAN.DWG")), host("PLAN.DWG"));
}

TEST_F(VfsTest, PathAlgebra)
{
    QDir().mkpath(host("PLAN/DATEN"));
    // C: and D: share one root here, yet each keeps its own current directory: after the change to
    // D:\PLAN, C: is still at its root.
    vfs::setDrive(QLatin1Char('D'), m_root);
    ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("D:\\PLAN")));
    EXPECT_EQ(vfs::currentDrive(), QLatin1Char('D'));
    EXPECT_EQ(vfs::currentDirectory(), QStringLiteral("\\PLAN\\"));
    EXPECT_EQ(vfs::currentDirectory(QLatin1Char('C')), QStringLiteral("\\"));

    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"DATEN", "D:\\PLAN\\DATEN"},
        {"DATEN\\", "D:\\PLAN\\DATEN\\"},
        {"\\X\\Y.TXT", "D:\\X\\Y.TXT"},
        {"E:\\X\\", "E:\\X\\"},
        {"c:\\a\\.\\b\\..\\c", "C:\\a\\c"},
        {"C:\\..\\..\\A", "C:\\A"},
        {"..\\..\\..\\..", "D:\\"},
        {"C:\\A\\..\\", "C:\\"},
        {"C:/A//B/", "C:\\A\\B\\"},
        {"C:X", "C:\\X"}, // drive-relative: the current directory of C: is its root
        {"D:X", "D:\\PLAN\\X"},
        {"", "D:\\PLAN\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vfs::absolute(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    EXPECT_TRUE(vfs::isAbsolute(QStringLiteral("C:\\")));
    // A letter alone is not enough: "C:A" still depends on the current directory of C:, and "\A"
    // on the current drive.
    EXPECT_FALSE(vfs::isAbsolute(QStringLiteral("C:A")));
    EXPECT_FALSE(vfs::isAbsolute(QStringLiteral("\\A")));
    EXPECT_EQ(vfs::driveOf(QStringLiteral("e:\\x")), QLatin1Char('E'));
    EXPECT_TRUE(vfs::driveOf(QStringLiteral("\\x")).isNull());
    EXPECT_EQ(vfs::directoryOf(QStringLiteral("C:\\A\\B.TXT")), QStringLiteral("C:\\A\\"));
    EXPECT_EQ(vfs::directoryOf(QStringLiteral("C:\\A\\")), QStringLiteral("C:\\A\\"));
    EXPECT_EQ(vfs::fileNameOf(QStringLiteral("C:\\A\\B.TXT")), QStringLiteral("B.TXT"));
    EXPECT_EQ(vfs::fileNameOf(QStringLiteral("C:B.TXT")), QStringLiteral("B.TXT"));

    // A relative change, a folder that does not exist (nothing changes), the drive's root.
    EXPECT_TRUE(vfs::setCurrentDirectory(QStringLiteral("daten")));
    // The folder on disk is "DATEN", but the current directory keeps the spelling that was passed
    // in.
    EXPECT_EQ(vfs::currentDirectory(), QStringLiteral("\\PLAN\\daten\\"));
    EXPECT_FALSE(vfs::setCurrentDirectory(QStringLiteral("D:\\FEHLT")));
    EXPECT_FALSE(vfs::lastError().isEmpty());
    EXPECT_EQ(vfs::currentDirectory(), QStringLiteral("\\PLAN\\daten\\"));
    EXPECT_TRUE(vfs::setCurrentDirectory(QStringLiteral("\\")));
    EXPECT_EQ(vfs::currentDirectory(), QStringLiteral("\\"));
    EXPECT_TRUE(vfs::setCurrentDrive(QLatin1Char('c')));
    EXPECT_EQ(vfs::currentDrive(), QLatin1Char('C'));
}

TEST_F(VfsTest, ToVirtualTakesTheLongestRoot)
{
    QDir().mkpath(host("sub/deep"));
    QDir().mkpath(host("subx"));
    vfs::setDrive(QLatin1Char('D'), host("sub"));
    // Both C: and D: contain this path. D:'s root is the longer one, so the result is
    // D:\deep\F.TXT and not C:\sub\deep\F.TXT.
    EXPECT_EQ(vfs::toVirtual(host("sub/deep/F.TXT")), QStringLiteral("D:\\deep\\F.TXT"));
    EXPECT_EQ(vfs::toVirtual(host("sub")), QStringLiteral("D:\\"));
    EXPECT_EQ(vfs::toVirtual(host("sub/deep/")), QStringLiteral("D:\\deep\\"));
    EXPECT_EQ(vfs::toVirtual(host("sub/deep")), QStringLiteral("D:\\deep"));
    // "subx" only begins with the same letters as D:'s root.
    EXPECT_EQ(vfs::toVirtual(host("subx/a")), QStringLiteral("C:\\subx\\a"));
    EXPECT_EQ(vfs::toVirtual(host("sub/../subx")), QStringLiteral("C:\\subx"));
    EXPECT_EQ(vfs::toVirtual(QStringLiteral("/etc/hosts")), QStringLiteral("Z:\\etc\\hosts"));
    // Z: is mapped to "/" and so covers every absolute host path. Once it is gone, a path outside
    // the remaining roots has no virtual form.
    vfs::removeDrive(QLatin1Char('Z'));
    EXPECT_FALSE(vfs::toVirtual(QStringLiteral("/etc/hosts")).has_value());
    EXPECT_FALSE(vfs::toVirtual(QStringLiteral("relative/path")).has_value());
    // Round trip through the boundary.
    EXPECT_EQ(vfs::toHost(*vfs::toVirtual(host("sub/deep"))), host("sub/deep"));
}

TEST(VfsWildcard, MatchesAsWindows)
{
    const struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"PLAN.DWG", "*.dwg", true},
        {"plan.dwg", "*.DWG", true},
        {"a.b.dwg", "*.DWG", true},
        {"x.dwg.bak", "*.DWG", false},
        {"dwg", "*.DWG", false},
        {"a.txt", "?.txt", true},
        {"ab.txt", "?.txt", false},
        {"noext", "*.*", true},
        {"noext", "*", true},
        {"noext", "n*.*", true},
        {"noext", "*.", true},
        {"a.b", "*.", false},
        {"AB", "AB??", true},
        {"ABC", "AB??", true},
        {"ABCDE", "AB??", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"Ärger.txt", "ä*.TXT", true},
        {"Übersicht", "üBERSICHT", true},
        {"a*b", "a*b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vfs::matchesWildcard(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.match)
            << c.name << " ~ " << c.pattern;
}

TEST(VfsFileNamePart, RefusesWhatWouldLeaveItsFolder)
{
    // Each forbidden character becomes one underscore, so the six in a*?<>|"b give six. Trailing
    // dots and blanks are dropped instead, turning "Ende. " into "Ende", and a name with nothing
    // left, such as ".." or "", becomes "_". Dots inside a name are harmless once the separators
    // are gone, as in "Test_.._x".
    const struct {
        const char* name;
        bool part;
        const char* made;
    } cases[] = {
        {"Bebauungsplan Nord", true, "Bebauungsplan Nord"},
        {"Straße 12 (alt)", true, "Straße 12 (alt)"},
        {"Test/../x", false, "Test_.._x"},
        {"a\\b", false, "a_b"},
        {"..", false, "_"},
        {".", false, "_"},
        {"C:x", false, "C_x"},
        {"Zeile\nzwei", false, "Zeile_zwei"},
        {"Tab\t", false, "Tab_"},
        {"a*?<>|\"b", false, "a______b"},
        {"Ende. ", false, "Ende"},
        {"", false, "_"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(vfs::isFileNamePart(name), c.part) << c.name;
        EXPECT_EQ(vfs::toFileNamePart(name), QString::fromUtf8(c.made)) << c.name;
        // Whatever the conversion produces must pass the check itself, and a name that already
        // passes comes back unchanged.
        EXPECT_TRUE(vfs::isFileNamePart(vfs::toFileNamePart(name))) << c.name;
    }
}

TEST_F(VfsTest, ListingHasNoCountLimit)
{
    for (int i = 0; i < 300; ++i)
        touch(QStringLiteral("PLAN/F%1.DWG").arg(i, 3, 10, QLatin1Char('0')));
    touch("PLAN/klein.dwg");
    touch("PLAN/a.txt", "12345");
    touch("PLAN/b.TXT");
    touch("PLAN/ab.txt");
    touch("PLAN/ohne");
    touch("PLAN/.versteckt");
    touch("PLAN/x.dwg.bak");
    QDir().mkpath(host("PLAN/ORDNER.DWG"));

    // The 300 numbered files plus klein.dwg. "x.dwg.bak" does not end in the pattern, and the
    // folder ORDNER.DWG is left out unless directories are asked for, which makes 302 below.
    EXPECT_EQ(vfs::list(QStringLiteral("C:\\plan\\*.DWG")).size(), 301);
    const auto txt = vfs::list(QStringLiteral("C:\\PLAN\\?.txt"));
    // A fatal check, because the lines below index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(txt.size(), 2);
    EXPECT_EQ(txt[0].name, QStringLiteral("a.txt"));
    EXPECT_EQ(txt[0].size, 5);
    EXPECT_EQ(txt[0].attributes, QStringLiteral("A"));
    EXPECT_EQ(txt[0].date, QDate::currentDate());
    EXPECT_EQ(txt[1].name, QStringLiteral("b.TXT"));
    // The 301 drawings plus a.txt, b.TXT, ab.txt, ohne, .versteckt and x.dwg.bak. The hidden file
    // is listed like the others and differs only by the H in its attributes.
    EXPECT_EQ(vfs::list(QStringLiteral("C:\\PLAN\\*.*")).size(), 307);
    EXPECT_EQ(vfs::list(QStringLiteral("C:\\PLAN\\*")).size(), 307);
    EXPECT_EQ(vfs::list(QStringLiteral("C:\\PLAN\\*.DWG"), true).size(), 302);
    const auto hidden = vfs::list(QStringLiteral("C:\\PLAN\\.v*"));
    ASSERT_EQ(hidden.size(), 1);
    EXPECT_EQ(hidden[0].attributes, QStringLiteral("AH"));

    // Order: names without regard to case; a relative mask lists the current directory.
    ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\PLAN")));
    const auto all = vfs::list(QStringLiteral("*"));
    ASSERT_EQ(all.size(), 307);
    for (qsizetype i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].name.compare(all[i].name, Qt::CaseInsensitive), 0);
    EXPECT_TRUE(vfs::list(QStringLiteral("C:\\FEHLT\\*.*")).isEmpty());
}

TEST_F(VfsTest, CopyAndRenameNeverReplaceUnlessAsked)
{
    touch("A.TXT", "alt");
    touch("B.TXT", "neu");
    // "a.txt" must be resolved to the existing A.TXT before the check for a present target.
    // Otherwise the copy would succeed and leave two files that differ only in case.
    EXPECT_FALSE(vfs::copyFile(QStringLiteral("C:\\b.txt"), QStringLiteral("C:\\a.txt")));
    EXPECT_FALSE(vfs::lastError().isEmpty());
    EXPECT_EQ(test::readHostFile(host("A.TXT")), "alt");
    EXPECT_TRUE(vfs::copyFile(QStringLiteral("C:\\b.txt"), QStringLiteral("C:\\a.txt"), true));
    EXPECT_EQ(test::readHostFile(host("A.TXT")), "neu");
    EXPECT_TRUE(vfs::copyFile(QStringLiteral("C:\\B.TXT"), QStringLiteral("C:\\Kopie.TXT")));
    EXPECT_EQ(test::readHostFile(host("Kopie.TXT")), "neu");
    EXPECT_FALSE(vfs::copyFile(QStringLiteral("C:\\FEHLT.TXT"), QStringLiteral("C:\\X.TXT")));
    EXPECT_FALSE(QFileInfo::exists(host("X.TXT")));
    // Copying a file onto itself is refused even with replacing allowed, and the content has to
    // survive; clearing the target first would destroy the source.
    EXPECT_FALSE(vfs::copyFile(QStringLiteral("C:\\B.TXT"), QStringLiteral("C:\\B.TXT"), true));
    EXPECT_EQ(test::readHostFile(host("B.TXT")), "neu");

    EXPECT_FALSE(vfs::rename(QStringLiteral("C:\\KOPIE.TXT"), QStringLiteral("C:\\b.txt")));
    EXPECT_EQ(test::readHostFile(host("B.TXT")), "neu");
    EXPECT_TRUE(vfs::rename(QStringLiteral("C:\\KOPIE.TXT"), QStringLiteral("C:\\Neu.TXT")));
    EXPECT_TRUE(QFileInfo::exists(host("Neu.TXT")));
    EXPECT_FALSE(QFileInfo::exists(host("Kopie.TXT")));
    // Another spelling of the same name only changes the case.
    EXPECT_TRUE(vfs::rename(QStringLiteral("C:\\neu.txt"), QStringLiteral("C:\\NEU.TXT")));
    EXPECT_TRUE(QFileInfo::exists(host("NEU.TXT")));
    EXPECT_FALSE(QFileInfo::exists(host("Neu.TXT")));

    EXPECT_TRUE(vfs::remove(QStringLiteral("C:\\neu.txt")));
    EXPECT_FALSE(vfs::exists(QStringLiteral("C:\\NEU.TXT")));
    EXPECT_FALSE(vfs::remove(QStringLiteral("C:\\neu.txt")));
}

TEST_F(VfsTest, Directories)
{
    // Creates one level only: A is missing, so B cannot be made. makePath below creates the
    // missing levels.
    EXPECT_FALSE(vfs::makeDirectory(QStringLiteral("C:\\A\\B")));
    EXPECT_TRUE(vfs::makeDirectory(QStringLiteral("C:\\Projekte")));
    EXPECT_FALSE(vfs::makeDirectory(QStringLiteral("C:\\PROJEKTE")));
    // The existing head is resolved to "Projekte", so the new folders go there and no second
    // "PROJEKTE" appears beside it.
    EXPECT_TRUE(vfs::makePath(QStringLiteral("C:\\PROJEKTE\\Nord\\Zeichnungen\\")));
    EXPECT_TRUE(QFileInfo(host("Projekte/Nord/Zeichnungen")).isDir());
    // Unlike makeDirectory, an already existing path counts as success.
    EXPECT_TRUE(vfs::makePath(QStringLiteral("C:\\projekte\\nord")));
    // NORD still contains Zeichnungen, and a folder that is not empty is kept. The order of these
    // two removals matters, since the second one empties it.
    EXPECT_FALSE(vfs::removeDirectory(QStringLiteral("C:\\PROJEKTE\\NORD")));
    EXPECT_TRUE(vfs::removeDirectory(QStringLiteral("C:\\PROJEKTE\\NORD\\ZEICHNUNGEN")));
    EXPECT_FALSE(vfs::remove(QStringLiteral("C:\\PROJEKTE")));
    EXPECT_TRUE(QFileInfo(host("Projekte")).isDir());

    const auto free = vfs::freeSpace(QLatin1Char('c'));
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0);
    EXPECT_FALSE(vfs::freeSpace(QLatin1Char('Q')).has_value());
}

} // namespace
