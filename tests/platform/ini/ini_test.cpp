/*
 * Checks reading and editing of INI files by comparing the bytes on disk, not just the values read
 * back. Each test writes a file into its own temporary folder, works on it through ini::IniFile
 * and then looks at the value, at lastError() and often at the whole file. The common rule is that
 * an edit touches its own line and leaves comments, blank lines, encoding and line ends as they
 * were. Nothing may be held back in an object: two objects on one path, or another program, must
 * see each other's changes at once.
 */
#include "platform/ini/ini.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace orbi;

namespace {

// "Orbiplan.INI" as the Windows program leaves it: Windows-1252, CR LF, comments.
const QByteArray kWindowsIni =
    "; Orbiplan Einstellungen\r\n"
    "[System]\r\n"
    "Logging=1\r\n"
    "ACADVERSION=15\r\n"
    "; Profil f\xfcr AutoCAD\r\n"
    "Profil = Stadtplanung S\xfc" "d \r\n"
    "\r\n"
    "[ACAD]\r\n"
    "Prototyp=\"C:\\ACAD\\proto.dwt\"\r\n"
    "Breite=12abc\r\n"
    "Leer=\r\n"
    "\r\n"
    "[Verzeichnisse]\r\n"
    "SICAD=C:\\SICAD\\conv.exe /x\r\n";

class IniTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char* name = "Orbiplan.INI") const { return m_dir.path() + "/" + name; }
    QTemporaryDir m_dir;
};

// Section and key names are found without regard to case, blanks around "=" and at the end of a
// value are dropped, and a pair of enclosing quotes is removed. sections() and keys() return the
// spelling and order of the file.
TEST_F(IniTest, WindowsFileRoundTrip)
{
    ASSERT_TRUE(test::writeHostFile(path(), kWindowsIni));
    ini::IniFile ini(path());
    EXPECT_EQ(ini.readString("system", "PROFIL"), QStringLiteral("Stadtplanung Süd"));
    EXPECT_EQ(ini.readInt("SYSTEM", "logging"), 1);
    EXPECT_EQ(ini.readString("Acad", "Prototyp"), QStringLiteral("C:\\ACAD\\proto.dwt"));
    EXPECT_EQ(ini.readString("Verzeichnisse", "SICAD"), QStringLiteral("C:\\SICAD\\conv.exe /x"));
    EXPECT_EQ(ini.sections(), (QStringList{"System", "ACAD", "Verzeichnisse"}));
    EXPECT_EQ(ini.keys("system"), (QStringList{"Logging", "ACADVERSION", "Profil"}));
    EXPECT_TRUE(ini.lastError().isEmpty());

    ASSERT_TRUE(ini.writeInt("System", "acadversion", 16));
    // A new key goes behind the last entry of its section, before the blank line that separates it
    // from [ACAD]. A new section is put at the end of the file with a blank line in front.
    ASSERT_TRUE(ini.writeString("System", "LoadMap", "1"));
    ASSERT_TRUE(ini.writeString("Fonts", "EditFont", "Courier Neue,10,Größe"));
    // The expected bytes are made from the original by the three edits alone. The blank at the end
    // of the Profil line therefore has to survive, although readString does not return it.
    QByteArray expected = kWindowsIni;
    expected.replace("ACADVERSION=15", "ACADVERSION=16");
    expected.replace("S\xfc" "d \r\n", "S\xfc" "d \r\nLoadMap=1\r\n");
    expected += "\r\n[Fonts]\r\nEditFont=Courier Neue,10,Gr\xf6\xdf" "e\r\n";
    EXPECT_EQ(test::readHostFile(path()), expected);
    EXPECT_EQ(ini.readString("FONTS", "editfont"), QStringLiteral("Courier Neue,10,Größe"));
}

TEST_F(IniTest, MissingReadsAsDefault)
{
    ini::IniFile none(path("fehlt.ini"));
    EXPECT_EQ(none.readString("System", "Logging"), QString());
    EXPECT_EQ(none.readInt("System", "Logging"), 0);
    EXPECT_EQ(none.readInt("System", "Logging", 7), 7);
    // A missing file is a normal state and no error, and reading must not create it.
    EXPECT_TRUE(none.lastError().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("fehlt.ini")));

    ASSERT_TRUE(test::writeHostFile(path(), kWindowsIni));
    ini::IniFile ini(path());
    EXPECT_EQ(ini.readString("System", "Fehlt", "vorgabe"), QStringLiteral("vorgabe"));
    EXPECT_EQ(ini.readString("Fehlt", "Logging"), QString());
    // GetPrivateProfileInt: the leading integer; an empty value gives the default.
    EXPECT_EQ(ini.readInt("ACAD", "Breite"), 12);
    EXPECT_EQ(ini.readInt("ACAD", "Leer", 5), 5);
    // The value starts with a letter, so there is no leading number and the result is 0. The
    // default of 5 applies to missing or empty values, not to text.
    EXPECT_EQ(ini.readInt("ACAD", "Prototyp", 5), 0);
    ASSERT_TRUE(ini.writeInt("ACAD", "Minus", -42));
    EXPECT_EQ(ini.readInt("acad", "minus"), -42);
}

TEST_F(IniTest, KeepsEncodingLineEndsAndFinalLine)
{
    // UTF-8 with a byte-order mark, LF, no line end at the very end.
    const QByteArray utf8 = "\xEF\xBB\xBF[A]\nName=Müller\n;Kommentar\n[B]\nx=1";
    ASSERT_TRUE(test::writeHostFile(path("u.ini"), utf8));
    ini::IniFile u(path("u.ini"));
    EXPECT_EQ(u.readString("a", "name"), QStringLiteral("Müller"));
    ASSERT_TRUE(u.writeString("B", "y", "Größe"));
    // The old last line gets a line end because a key now follows it, but the new last line ends
    // without one, as the file did before. The mark at the start and the bare LF stay.
    EXPECT_EQ(test::readHostFile(path("u.ini")), QByteArray("\xEF\xBB\xBF[A]\nName=M\xC3\xBCller\n;Kommentar\n[B]\nx=1\ny=Gr\xC3\xB6\xC3\x9F" "e"));

    // A new file: Windows-1252 and CR LF.
    ini::IniFile n(path("neu.ini"));
    ASSERT_TRUE(n.writeString("System", "Logging", "1"));
    ASSERT_TRUE(n.writeString("System", "Name", "Größe"));
    EXPECT_EQ(test::readHostFile(path("neu.ini")), QByteArray("[System]\r\nLogging=1\r\nName=Gr\xf6\xdf" "e\r\n"));
    // A character Windows-1252 lacks is not turned into '?': the file goes over to UTF-8.
    ASSERT_TRUE(n.writeString("System", "Name", "Ωmega"));
    // The file goes over to UTF-8 without a byte-order mark, so the read below has to recognise
    // the encoding from the bytes alone.
    EXPECT_EQ(test::readHostFile(path("neu.ini")), QByteArray("[System]\r\nLogging=1\r\nName=\xCE\xA9mega\r\n"));
    EXPECT_EQ(n.readString("System", "Name"), QStringLiteral("Ωmega"));

    // UTF-16 with byte-order mark, as Windows also reads it.
    QByteArray u16("\xFF\xFE", 2);
    // Builds little-endian UTF-16 by hand: for these ASCII characters the high byte is zero and
    // follows the character.
    for (char c : QByteArray("[S]\r\nk=v\r\n")) {
        u16.append(c);
        u16.append('\0');
    }
    ASSERT_TRUE(test::writeHostFile(path("w.ini"), u16));
    ini::IniFile w(path("w.ini"));
    EXPECT_EQ(w.readString("s", "K"), QStringLiteral("v"));
    ASSERT_TRUE(w.writeString("S", "k", "w"));
    // One character replaces another, so the size must stay at 22 bytes: 2 for the mark and 2 for
    // each of the 10 characters. In an 8-bit encoding the file would shrink.
    EXPECT_EQ(test::readHostFile(path("w.ini")).size(), u16.size());
    EXPECT_TRUE(w.lastError().isEmpty());
}

TEST_F(IniTest, DeletionsAndSharedView)
{
    ASSERT_TRUE(test::writeHostFile(path(), kWindowsIni));
    ini::IniFile a(path());
    ini::IniFile b(path());
    ASSERT_TRUE(a.writeString("ACAD", "Profil", "Nord"));
    EXPECT_EQ(b.readString("acad", "profil"), QStringLiteral("Nord"));
    ASSERT_TRUE(b.deleteKey("System", "Profil"));
    EXPECT_EQ(a.readString("System", "Profil"), QString());
    // Deleting a key that is not there counts as success, since the wanted state already holds.
    EXPECT_TRUE(a.deleteKey("System", "Fehlt"));
    ASSERT_TRUE(a.deleteSection("acad"));
    EXPECT_EQ(b.sections(), (QStringList{"System", "Verzeichnisse"}));
    // The comment above the deleted Profil key stays, because it is a line of its own. The section
    // [ACAD] goes with all its keys, including the one just added, and with the blank line behind
    // it.
    EXPECT_EQ(test::readHostFile(path()),
              QByteArray("; Orbiplan Einstellungen\r\n[System]\r\nLogging=1\r\nACADVERSION=15\r\n; Profil f\xfcr AutoCAD\r\n\r\n"
                         "[Verzeichnisse]\r\nSICAD=C:\\SICAD\\conv.exe /x\r\n"));

    // Another program rewrites the file: the next read sees it.
    ASSERT_TRUE(test::writeHostFile(path(), "[System]\r\nLogging=0\r\n"));
    // The default of 9 differs from the stored 0, so the test can tell a value that was read from
    // one that was not found.
    EXPECT_EQ(a.readInt("System", "Logging", 9), 0);

    // A line break would break the file: refused, nothing written.
    EXPECT_FALSE(a.writeString("System", "Text", "a\r\nb"));
    EXPECT_FALSE(a.lastError().isEmpty());
    // A key with "=" in it could not be found again: the line "a=b=x" would be read as key a with
    // the value "b=x".
    EXPECT_FALSE(a.writeString("System", "a=b", "x"));
    EXPECT_EQ(test::readHostFile(path()), QByteArray("[System]\r\nLogging=0\r\n"));
}

TEST_F(IniTest, BrokenFileGivesAnErrorAndLosesNothing)
{
    // The length is passed explicitly because the data contains zero bytes, and without it the
    // array would end at the first one.
    QByteArray binary("MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff\0\0", 16);
    binary += QByteArray(200, '\0');
    ASSERT_TRUE(test::writeHostFile(path(), binary));
    ini::IniFile ini(path());
    EXPECT_EQ(ini.readString("System", "Logging"), QString());
    EXPECT_EQ(ini.readInt("System", "Logging"), 0);
    EXPECT_FALSE(ini.lastError().isEmpty());
    EXPECT_TRUE(ini.lastError().contains(path()));
    EXPECT_TRUE(ini.deleteKey("System", "Logging")); // nothing to delete: the file stays as it is
    EXPECT_EQ(test::readHostFile(path()), binary);
    EXPECT_FALSE(QFileInfo::exists(path() + ".broken"));

    // The first real write moves the old bytes to a file with the ending ".broken" and starts a
    // new INI file. Reading and the deletion without effect must not trigger this. A successful
    // write also clears the earlier error.
    ASSERT_TRUE(ini.writeString("System", "Logging", "1"));
    EXPECT_EQ(test::readHostFile(path() + ".broken"), binary);
    EXPECT_EQ(test::readHostFile(path()), QByteArray("[System]\r\nLogging=1\r\n"));
    EXPECT_EQ(ini.readInt("System", "Logging"), 1);
    EXPECT_TRUE(ini.lastError().isEmpty());
}

// The parent folder does not exist and is not created by the write, so the call returns false and
// leaves a message in lastError().
TEST_F(IniTest, UnwritablePlaceReportsFailure)
{
    ini::IniFile ini(m_dir.path() + "/fehlt/Orbiplan.INI");
    EXPECT_FALSE(ini.writeString("System", "Logging", "1"));
    EXPECT_FALSE(ini.lastError().isEmpty());
}

} // namespace
