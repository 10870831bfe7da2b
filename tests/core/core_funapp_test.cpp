// Start-up globals, registry defaults, log, version file and configuration functions.
#include "core_fixture.h"

#include "core/funApp.h"
#include "maker/globals_store.h"
#include "maker/inifilespec.h"
#include "platform/registry/registry.h"
#include "platform/ui/testing/ScriptedResponder.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace orbi;
using orbi::test::CoreTest;
using orbi::test::readHostFile;
using orbi::test::writeHostFile;

namespace {

// Checks the start-up and shut-down of the program's globals and the small system functions around
// them, on the private drive C: that CoreTest builds. Most fixture tests set the scene first
// (program path, INI file, registry, files on disk), then call INITGLOBALS, read the core globals
// and the maker store, and finish with DESTROYGLOBALS. The order matters, because the folders are
// derived from the program path that SETPROGRAMFILE has stored by then. Tests declared with plain
// TEST need no installation and work on path strings, the host name, a scratch folder or the
// clock.
TEST(CoreSiblingPath, ReplacesOnlyTheLastFolderNamedDbk)
{
    struct Case {
        const char* path;
        const char* sys;
    };
    const Case cases[] = {
        {"D:\\DBKDATA\\DBK\\", "D:\\DBKDATA\\SYS\\"}, // an earlier "DBK" is the user's, it stays
        {"C:\\PLANUNG\\DBK\\", "C:\\PLANUNG\\SYS\\"},
        {"C:\\DBK\\", "C:\\SYS\\"},
        {"C:\\A\\DBK", "C:\\A\\SYS"},
        {"C:\\PLANUNG\\DBK2\\", "C:\\PLANUNG\\DBK2\\"}, // not an installation: unchanged
        {"C:\\DBK\\PROGRAMM\\", "C:\\DBK\\PROGRAMM\\"},
        {"c:\\planung\\dbk\\", "c:\\planung\\dbk\\"}, // own letter case: "dbk" is no "DBK"
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::SIBLINGPATH(QString::fromUtf8(c.path), QStringLiteral("SYS")), QString::fromUtf8(c.sys))
            << c.path;
    // With false as third argument the letter case of the folder is disregarded. The new name goes
    // in exactly as passed, while the rest of the path keeps its own spelling, hence the mixed
    // c:\planung\SYS\.
    EXPECT_EQ(core::SIBLINGPATH(QStringLiteral("c:\\planung\\dbk\\"), QStringLiteral("SYS"), false),
              QStringLiteral("c:\\planung\\SYS\\"));
}

TEST_F(CoreTest, InitGlobalsDerivesTheInstallationFoldersFromAnUpperCasedWorkDirectory)
{
    // A program path written in lower case still gives the siblings: they come from the
    // upper-cased path.
    core::SETPROGRAMFILE(QStringLiteral("c:\\planung\\dbk\\opnt14"));
    core::INITGLOBALS();
    // All the folders end in a backslash, so callers append a file name directly, as the OCX test
    // below does with gcDBKPath.
    EXPECT_EQ(core::gcDBKPath, QStringLiteral("C:\\PLANUNG\\DBK\\"));
    EXPECT_EQ(core::gcSYSPath, QStringLiteral("C:\\PLANUNG\\SYS\\"));
    // PRG, GFK and MNU are not created by the fixture, so this also shows that the paths are
    // derived as text and that a sibling need not exist on disk.
    EXPECT_EQ(core::gcPRGPath, QStringLiteral("C:\\PLANUNG\\PRG\\"));
    EXPECT_EQ(core::gcGFKPath, QStringLiteral("C:\\PLANUNG\\GFK\\"));
    EXPECT_EQ(core::gcMNUPath, QStringLiteral("C:\\PLANUNG\\MNU\\"));
    EXPECT_EQ(maker::GetGlobal("CDBKPATH").toString(), QStringLiteral("C:\\PLANUNG\\DBK\\"));
    EXPECT_EQ(maker::GetGlobal("CGFKPATH").toString(), QStringLiteral("C:\\PLANUNG\\GFK\\"));
    EXPECT_EQ(maker::GetGlobal("CDGMPATH").toString(), QStringLiteral("C:\\PLANUNG\\DGM\\"));
    // Compares pointers: the store must publish the very INI object that OINI returns, not a
    // second one reading the same file.
    EXPECT_EQ(maker::GetGlobalObject<maker::INIFILESPEC>("OINI"), core::OINI());
    EXPECT_EQ(maker::GetGlobal("GLEDITSELECTALL").toBool(), true);
    // Drive and directory are kept apart: the drive carries the backslash, and the directory
    // starts with one but has no drive letter. The directory is compared in upper case, so its
    // spelling is left open here.
    EXPECT_EQ(core::gcStartDrive, QStringLiteral("C:\\"));
    EXPECT_EQ(core::gcStartDirectory.toUpper(), QStringLiteral("\\PLANUNG\\DBK\\"));
    EXPECT_TRUE(core::gcWindowsPath.endsWith(QLatin1Char('\\')));
    EXPECT_EQ(core::gcSystemPath, core::gcWindowsPath + QStringLiteral("SYSTEM32\\"));
    EXPECT_EQ(core::ghAcadWindow, 0u);

    // The D:\DBKDATA\DBK\ installation of the mended rule.
    core::DESTROYGLOBALS();
    QDir(m_installation.root()).mkpath(QStringLiteral("d/DBKDATA/DBK"));
    vfs::setDrive('D', host("d"));
    core::SETPROGRAMFILE(QStringLiteral("D:\\DBKDATA\\DBK\\OPNT14"));
    core::INITGLOBALS();
    EXPECT_EQ(core::gcSYSPath, QStringLiteral("D:\\DBKDATA\\SYS\\"));
    EXPECT_EQ(maker::GetGlobal("CDGMPATH").toString(), QStringLiteral("D:\\DBKDATA\\DGM\\"));
}

TEST_F(CoreTest, LoggingOnWritesStampedLinesWithComputerNameAndShutDownLines)
{
    // The INI file lies in the work directory DBK, while the current directory is moved to its
    // parent below. The two places differ on purpose: the switch is read from one and the log is
    // written to the other.
    writeIni("[System]\r\nLogging=1\r\n");
    // The log lies in the current directory at start-up, not necessarily the work directory.
    ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\")));
    core::INITGLOBALS();
    ASSERT_TRUE(core::glLogging);
    // The log file is named after the computer and the same name stands in each line checked
    // below, so the expected text is built from this value and the test runs on any host.
    const QString name = core::COMPUTERNAME();
    core::LOGGING(QStringLiteral("Öffnen von NORD"));
    core::DESTROYGLOBALS();

    // Read only after DESTROYGLOBALS, which adds the two closing lines and gives up the log file.
    const QByteArray bytes = readHostFile(host("PLANUNG/") + name + QStringLiteral(".LOG"));
    const QList<QByteArray> lines = bytes.split('\n');
    // Six directory lines (0 to 5), the line logged by the test (6), the end line (7) and the row
    // of asterisks (8) make nine. Splitting at the line feed leaves the carriage return at the end
    // of each piece, which is why the expected texts end in \r.
    ASSERT_GE(lines.size(), 9);
    // Date and time come from the clock the fixture sets, 14 December 2026 at 8:30:05. Without
    // that fixed clock the lines could not be compared literally.
    const QByteArray prefix = "14.12.2026 08:30:05 " + name.toLatin1() + "\t";
    EXPECT_EQ(lines[0], prefix + "Setze Verzeichnisvariable gcDBKPath: C:\\PLANUNG\\DBK\\\r");
    EXPECT_EQ(lines[5], prefix + "Setze Verzeichnisvariable gcDGMPath: C:\\PLANUNG\\DGM\\\r");
    // The log is written with one byte per character, so the capital O umlaut is the single byte
    // D6 and not the two bytes of UTF-8. The literal is cut in two because a hex escape takes in
    // all hex digits that follow, and the letters "ff" would become part of it.
    EXPECT_EQ(lines[6], prefix + "\xD6" "ffnen von NORD\r");
    EXPECT_EQ(lines[7], prefix + "Ende...\r");
    EXPECT_EQ(lines[8], prefix + QByteArray(50, '*') + "\r");
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(core::LOGFILE(), nullptr);
    // After the release nothing is written any more.
    core::LOGGING(QStringLiteral("zu spät"));
    EXPECT_EQ(readHostFile(host("PLANUNG/") + name + QStringLiteral(".LOG")), bytes);
}

TEST_F(CoreTest, LoggingOffWritesNoFileAtAll)
{
    const QString logName = core::COMPUTERNAME() + QStringLiteral(".LOG");
    // Logging is on for the value 1; here 0, 2, a missing entry and a missing file must each leave
    // it off. The empty byte array stands for the missing file.
    for (const QByteArray& ini : {QByteArray("[System]\r\nLogging=0\r\n"), QByteArray("[System]\r\nLogging=2\r\n"),
                                  QByteArray("[System]\r\n"), QByteArray()}) {
        // The INI file of the previous round is still there, so it has to be removed and not just
        // left unwritten.
        if (ini.isEmpty())
            QFile::remove(host("PLANUNG/DBK/Orbiplan.INI"));
        else
            writeIni(ini);
        core::INITGLOBALS();
        EXPECT_FALSE(core::glLogging) << ini.constData();
        core::LOGGING(QStringLiteral("Start..."));
        core::DESTROYGLOBALS();
        // The current directory is still DBK here, the place where a log would appear. The check
        // comes after DESTROYGLOBALS so that the closing lines are covered too.
        EXPECT_FALSE(QFileInfo::exists(host("PLANUNG/DBK/") + logName)) << ini.constData();
    }
}

TEST_F(CoreTest, InitRegistryWritesWorkDirAndStandardProfile)
{
    core::INITREGISTRY(QStringLiteral("C:\\PLANUNG\\DBK\\"));
    const QString key = QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi");
    EXPECT_EQ(registry::readString(registry::Hive::CurrentUser, key, "WorkDir"), QStringLiteral("C:\\PLANUNG\\DBK\\"));
    EXPECT_EQ(registry::readString(registry::Hive::CurrentUser, key, "StandardProfile"),
              QStringLiteral("Orbiplan_Tessaron_Zelvi"));

    // The second overload takes an object and reads the folder from its DEFAULTFILEPATH property.
    // It overwrites the value the first call left under the same key.
    QObject app;
    app.setProperty("DEFAULTFILEPATH", QStringLiteral("C:\\ANDERS\\"));
    core::INITREGISTRY(&app);
    EXPECT_EQ(registry::readString(registry::Hive::CurrentUser, key, "WorkDir"), QStringLiteral("C:\\ANDERS\\"));
}

TEST_F(CoreTest, CounterTableGoesThroughItsHook)
{
    QString opened;
    int closed = 0;
    QObject counter;
    // The hook is a pair: the first function opens the table and returns its object, the second
    // receives that object for closing. Both capture locals by reference; the guard is declared
    // after those locals and therefore destroyed before them.
    auto hook = core::counterTableHook().scoped({[&](const QString& file) {
                                                     opened = file;
                                                     return &counter;
                                                 },
                                                 [&](QObject* c) {
                                                     EXPECT_EQ(c, &counter);
                                                     ++closed;
                                                 }});
    core::INITGLOBALS();
    EXPECT_EQ(opened, QStringLiteral("C:\\PLANUNG\\DBK\\AUTOINC.DBF"));
    // The opened object is reachable in two ways, through DBZAEHLER and through the store, and
    // both must give the same pointer.
    EXPECT_EQ(core::DBZAEHLER(), &counter);
    EXPECT_EQ(maker::GetGlobalObject<QObject>("DBZAEHLER"), &counter);
    core::DESTROYGLOBALS();
    // Exactly one close for one open; afterwards the accessor returns null, so no pointer to the
    // closed table remains there.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(core::DBZAEHLER(), nullptr);

    // Without a hook nothing is opened and nothing published.
    auto none = core::counterTableHook().scoped({});
    core::INITGLOBALS();
    EXPECT_EQ(core::DBZAEHLER(), nullptr);
    EXPECT_FALSE(maker::HasGlobal("DBZAEHLER"));
}

TEST_F(CoreTest, DestroyGlobalsReleasesEverything)
{
    core::INITGLOBALS();
    // A global that INITGLOBALS does not know. It must disappear as well, which shows that the
    // release empties the whole store and does not work through a list of its own names.
    maker::SetGlobal("FREMD", 1);
    core::DESTROYGLOBALS();
    EXPECT_TRUE(core::gcDBKPath.isEmpty());
    EXPECT_EQ(core::OINI(), nullptr);
    EXPECT_TRUE(core::gcLanguage.isEmpty());
    EXPECT_EQ(core::ghLanguageLib, 0u);
    EXPECT_TRUE(maker::GlobalNames().isEmpty());
    // The other directory globals keep their values.
    EXPECT_EQ(core::gcSYSPath, QStringLiteral("C:\\PLANUNG\\SYS\\"));
}

TEST_F(CoreTest, VersionTextCountsTheFirstFiftyBytesOnly)
{
    // 13 characters of text plus 37 blanks fill bytes 0 to 49, and the 30 X begin at byte 50. If
    // one byte too many were read, an X would appear at the end of the trimmed text.
    QByteArray eighty = "  DEMO 141226" + QByteArray(37, ' ') + QByteArray(30, 'X');
    ASSERT_EQ(eighty.size(), 80);
    ASSERT_TRUE(writeHostFile(host("PLANUNG/SYS/VERSION.DAT"), eighty));
    core::INITGLOBALS();
    EXPECT_EQ(core::GETVER(), QStringLiteral("DEMO 141226"));
    EXPECT_EQ(core::GETVERSION(), QStringLiteral("DEMO 141226"));

    // Shorter file: all of it, trimmed; missing file: empty.
    ASSERT_TRUE(writeHostFile(host("PLANUNG/SYS/VERSION.DAT"), "DRAVEL 010203\r\n"));
    // No new INITGLOBALS in between: the changed text shows that the file is read on each call and
    // not kept from start-up.
    EXPECT_EQ(core::GETVERSION(), QStringLiteral("DRAVEL 010203"));
    QFile::remove(host("PLANUNG/SYS/VERSION.DAT"));
    EXPECT_EQ(core::GETVER(), QString());
}

TEST_F(CoreTest, GetVerOnALowerCaseWorkDirectoryReadsTheWorkDirectoryItself)
{
    // Two files with different texts reveal which folder each function reads. GETVER finds no DBK
    // in the lower-case path and so stays in the work directory, while GETVERSION goes by the
    // upper-cased folder and reaches SYS.
    ASSERT_TRUE(writeHostFile(host("PLANUNG/DBK/VERSION.DAT"), "IM DBK 010101"));
    ASSERT_TRUE(writeHostFile(host("PLANUNG/SYS/VERSION.DAT"), "IM SYS 020202"));
    core::SETPROGRAMFILE(QStringLiteral("c:\\planung\\dbk\\opnt14"));
    core::INITGLOBALS();
    EXPECT_EQ(core::GETVER(), QStringLiteral("IM DBK 010101"));
    EXPECT_EQ(core::GETVERSION(), QStringLiteral("IM SYS 020202"));
    EXPECT_EQ(core::GETEXEPATH(), QStringLiteral("C:\\PLANUNG\\DBK\\"));
}

TEST_F(CoreTest, FileTypesAreTheDotKeysOfTheClassesKeyInRegistryOrder)
{
    const QString classes = QStringLiteral("Software\\Classes");
    for (const char* key : {".dwg", "AutoCAD.Drawing", ".DOC", ".txt", "txtfile"})
        registry::createKey(registry::Hive::LocalMachine, classes + QLatin1Char('\\') + QLatin1String(key));
    // Of the five keys the three that begin with a dot remain, each with an asterisk in front.
    // They keep their letter case and the order in which they were created; a sorted list would
    // fail.
    EXPECT_EQ(core::GETFILETYPES(), (QStringList{"*.dwg", "*.DOC", "*.txt"}));
}

TEST_F(CoreTest, RegisterOcxWarnsAboutAMissingFileAndRunsNothing)
{
    core::INITGLOBALS();
    const QString file = core::gcDBKPath + QStringLiteral("dwgthumbnail.ocx");
    {
        // The inner block ends this responder before the next one starts, so the later check for
        // an empty journal does not see this box.
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("ActiveX-Control"),
                         file + QStringLiteral(" ist nicht vorhanden!\r\nBitte installieren Sie Orbiplan neu!"));
        EXPECT_FALSE(core::REGISTEROCX(file));
        ASSERT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
        // The icon sits in the bits F0 of the box type and the buttons in the bits 0F, so the mask
        // compares the icon alone.
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox)[0].boxType & 0xF0u, ui::mb::ICONWARNING);
    }
    // With the file present: success while the preview component is there, failure under the
    // fault switch (the callers' second try then fails as well), never a box.
    ASSERT_TRUE(writeHostFile(host("PLANUNG/DBK/dwgthumbnail.ocx"), "x"));
    ui::TestResponder ui;
    EXPECT_TRUE(core::REGISTEROCX(file));
    auto fault = core::previewComponentFault().scoped(true);
    // The fault switch acts on the availability query and on the registration alike, although the
    // file is still there.
    EXPECT_FALSE(core::PREVIEWCOMPONENTAVAILABLE());
    EXPECT_FALSE(core::REGISTEROCX(file));
    EXPECT_TRUE(ui.journal(ui::InteractionKind::MessageBox).isEmpty());
}

TEST(CoreComputerName, HostNameUpperCaseAtMostFifteen)
{
    const QString name = core::COMPUTERNAME();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_LE(name.size(), 15);
    EXPECT_EQ(name, name.toUpper());
    // No dot means that a domain part of the host name must not get into the computer name.
    EXPECT_FALSE(name.contains(QLatin1Char('.')));
}

TEST(CoreComputerName, TheWorkstationIsTheComputerAndItsDriveCWithinTwentyCharacters)
{
    const QTemporaryDir homes;
    ASSERT_TRUE(QDir(homes.path()).mkpath(QStringLiteral("anna")) && QDir(homes.path()).mkpath(QStringLiteral("bert")));
    const QString anna = homes.path() + QStringLiteral("/anna");
    ASSERT_TRUE(QFile::link(anna, homes.path() + QStringLiteral("/anna-link")));
    // 15 characters of computer name, a backslash and 4 characters derived from the home folder
    // give exactly the 20 allowed.
    const QString workstation = core::WORKSTATIONOF(QStringLiteral("PLANUNGSAMT-NRD"), anna);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^PLANUNGSAMT-NRD\\\\[0-9A-Z]{4}$")).match(workstation).hasMatch())
        << workstation.toStdString();
    // The same folder however it is written is the same workstation; another account's home, or
    // another computer, is another one.
    for (const QString& same : {anna + QLatin1Char('/'), homes.path() + QStringLiteral("/bert/../anna"),
                                homes.path() + QStringLiteral("/anna-link")})
        EXPECT_EQ(core::WORKSTATIONOF(QStringLiteral("PLANUNGSAMT-NRD"), same), workstation) << same.toStdString();
    EXPECT_NE(core::WORKSTATIONOF(QStringLiteral("PLANUNGSAMT-NRD"), homes.path() + QStringLiteral("/bert")), workstation);
    EXPECT_NE(core::WORKSTATIONOF(QStringLiteral("PLANUNGSAMT-SUED"), anna), workstation);

    // This process: its computer and its drive C:, and never the bare computer name (the log
    // file's name).
    const QString here = core::WORKSTATION();
    EXPECT_EQ(here, core::WORKSTATIONOF(core::COMPUTERNAME(), vfs::drives().value(QLatin1Char('C'))));
    EXPECT_LE(here.size(), 20);
    EXPECT_NE(here, core::COMPUTERNAME());
}

TEST(CoreWaitSeconds, WaitsOnAMonotonicClock)
{
    QElapsedTimer timer;
    timer.start();
    core::WAITSECONDS(0);
    // A wait of zero must return at once; the half second is slack for a busy machine. The lower
    // bound for one second has no slack, since returning early is the error to be caught.
    EXPECT_LT(timer.elapsed(), 500);
    core::WAITSECONDS(1);
    EXPECT_GE(timer.elapsed(), 1000);
}

} // namespace

