/*
 * Runs the INI class against real files in a temporary directory that stands for drive C. Each
 * test opens an INIFILESPEC by its virtual path, reads and writes through it, and checks the
 * outcome on the host side, in part byte for byte. Reads that find nothing return a default, while
 * an unreachable or unreadable file also leaves a text in LASTERROR. The drive table is shared by
 * the whole process, so the fixture resets it before and after every test.
 */
#include "maker/inifilespec.h"
#include "platform/vfs/vfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace orbi::maker;
namespace vfs = orbi::vfs;

namespace {

class MakerIniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Clears mappings left from elsewhere first. One test relies on drive Q having none.
        vfs::resetToDefaults();
        vfs::setDrive(QLatin1Char('C'), m_dir.path());
    }
    void TearDown() override { vfs::resetToDefaults(); }
    QTemporaryDir m_dir;
};

TEST_F(MakerIniTest, OpensAVirtualPathWithoutRegardToCase)
{
    ASSERT_TRUE(orbi::test::writeHostFile(m_dir.path() + "/Planung/dbk/orbiplan.ini",
                                          "[System]\r\nLogging=1\r\nACADVERSION=15\r\n[Verzeichnisse]\r\nSICAD=C:\\S\\conv.exe\r\n"));
    INIFILESPEC ini(QStringLiteral("C:\\PLANUNG\\DBK\\Orbiplan.INI"));
    // FILESPEC keeps the caller's spelling, while HOSTPATH shows the one found on disk.
    EXPECT_EQ(ini.FILESPEC(), QStringLiteral("C:\\PLANUNG\\DBK\\Orbiplan.INI"));
    EXPECT_EQ(ini.HOSTPATH(), m_dir.path() + "/Planung/dbk/orbiplan.ini");
    EXPECT_TRUE(ini.FILEEXISTS());
    EXPECT_EQ(ini.GETINT("SYSTEM", "logging"), 1);
    EXPECT_TRUE(ini.GETLOGIC("System", "Logging"));
    EXPECT_EQ(ini.GETSTRING("Verzeichnisse", "SICAD"), QStringLiteral("C:\\S\\conv.exe"));
    EXPECT_EQ(ini.GETSTRING("Fonts", "EditFont"), QString());
    EXPECT_EQ(ini.GETINT("Fonts", "Size"), 0);
    EXPECT_EQ(ini.GETINT("Fonts", "Size", 10), 10);

    ASSERT_TRUE(ini.WRITESTRING("Fonts", "EditFont", "Courier,10"));
    // An existing entry is changed in place, whereas the new section above goes to the end after
    // an empty line.
    ASSERT_TRUE(ini.WRITEINT("System", "Logging", 0));
    // The file found under its own spelling is the one written, no second file appears.
    EXPECT_EQ(orbi::test::readHostFile(m_dir.path() + "/Planung/dbk/orbiplan.ini"),
              QByteArray("[System]\r\nLogging=0\r\nACADVERSION=15\r\n[Verzeichnisse]\r\nSICAD=C:\\S\\conv.exe\r\n\r\n[Fonts]\r\nEditFont=Courier,10\r\n"));
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + "/Planung/dbk/Orbiplan.INI"));
    EXPECT_EQ(ini.GETSECTIONS(), (QStringList{"System", "Verzeichnisse", "Fonts"}));
    // Returns the entry names without their values.
    EXPECT_EQ(ini.GETSECTION("system"), (QStringList{"Logging", "ACADVERSION"}));
    ASSERT_TRUE(ini.DELETEENTRY("System", "ACADVERSION"));
    ASSERT_TRUE(ini.DELETESECTION("Fonts"));
    EXPECT_EQ(ini.GETSECTIONS(), (QStringList{"System", "Verzeichnisse"}));

    // The late-binding layer reaches the methods by name.
    QString value;
    // Qt looks the method up by name and argument types at run time, so a renamed or retyped
    // method would fail here and not at compile time.
    ASSERT_TRUE(QMetaObject::invokeMethod(&ini, "GETSTRING", Q_RETURN_ARG(QString, value), Q_ARG(QString, "Verzeichnisse"),
                                          Q_ARG(QString, "sicad"), Q_ARG(QString, QString())));
    EXPECT_EQ(value, QStringLiteral("C:\\S\\conv.exe"));
}

TEST_F(MakerIniTest, RelativeNameAndUnmappedDrive)
{
    ASSERT_TRUE(vfs::makePath(QStringLiteral("C:\\DBK")));
    ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\DBK")));
    INIFILESPEC ini(QStringLiteral("Orbiplan.INI"));
    // The name is completed from the current directory on construction. The file itself appears
    // only with the first write.
    EXPECT_EQ(ini.FILESPEC(), QStringLiteral("C:\\DBK\\Orbiplan.INI"));
    EXPECT_FALSE(ini.FILEEXISTS());
    ASSERT_TRUE(ini.WRITESTRING("System", "Logging", "1"));
    EXPECT_TRUE(QFileInfo::exists(m_dir.path() + "/DBK/Orbiplan.INI"));

    INIFILESPEC elsewhere(QStringLiteral("Q:\\X.INI"));
    EXPECT_EQ(elsewhere.GETSTRING("A", "B"), QString());
    EXPECT_FALSE(elsewhere.LASTERROR().isEmpty());
    EXPECT_FALSE(elsewhere.WRITESTRING("A", "B", "C"));
}

TEST_F(MakerIniTest, BrokenFileIsKept)
{
    // The length is given because the text contains zero bytes. The literal is split after \x7F,
    // as the E would otherwise be read as a further hex digit.
    const QByteArray binary("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16);
    ASSERT_TRUE(orbi::test::writeHostFile(m_dir.path() + "/Orbiplan.INI", binary));
    INIFILESPEC ini(QStringLiteral("C:\\ORBIPLAN.INI"));
    EXPECT_EQ(ini.GETINT("System", "Logging"), 0);
    EXPECT_FALSE(ini.LASTERROR().isEmpty());
    // The first write puts the unreadable content aside under ".broken" and starts a new file,
    // which also clears the error.
    ASSERT_TRUE(ini.WRITEINT("System", "Logging", 1));
    EXPECT_EQ(orbi::test::readHostFile(m_dir.path() + "/Orbiplan.INI.broken"), binary);
    EXPECT_EQ(ini.GETINT("System", "Logging"), 1);
    EXPECT_TRUE(ini.LASTERROR().isEmpty());
}

} // namespace
