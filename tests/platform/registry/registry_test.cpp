/*
 * Exercises a registry interface that keeps its hives in .reg text files, checking both the values
 * it returns and the bytes it leaves on disk. The fixture points three hives at files in a
 * temporary folder, so a test can plant a file, call the interface and read the file back. Hive
 * paths, installation folder and last error are state of the whole process, which is why the tests
 * undo what they set. The two-process test starts this same executable again, filtered to a helper
 * test, and hands it the hive path through the environment.
 */
#include "platform/registry/registry.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace orbi;
using registry::Hive;

namespace {

// Has no backslash at either end, as the tests append sub-keys with "\\Name". The export below
// spells the same path out literally, so the two must change together.
const QString kKey = QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi");

// Puts the low byte of each UTF-16 unit first, whatever the byte order of the host: 'ü' (U+00FC)
// becomes FC 00. Characters outside the basic plane pass through as their two surrogates.
QByteArray utf16WithBom(const QString& text)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// An export as Windows' registry editor writes it: UTF-16LE with byte-order mark, CR LF, hex data
// wrapped at 80 columns.
QString windowsExport()
{
    // Holds one value of each stored form. The first wrap of "Pfad" falls inside a character: 4c
    // ends one line and its 00 begins the next, so lines must be joined before bytes are paired.
    // "Liste" is Nord, 00 00, Süd, 00 00 and a final 00 00 that closes the list. The tests compare
    // bytes against this text, so spacing, hex case and blank lines all count.
    return QStringLiteral(
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi]\r\n"
        "@=\"Standardwert\"\r\n"
        "\"WorkDir\"=\"C:\\\\Planung\\\\DBK\\\\\"\r\n"
        "\"Zähler\"=dword:0000002a\r\n"
        "\"Pfad\"=hex(2):25,00,55,00,53,00,45,00,52,00,50,00,52,00,4f,00,46,00,49,00,4c,\\\r\n"
        "  00,45,00,25,00,5c,00,50,00,6c,00,61,00,6e,00,75,00,6e,00,67,00,5c,00,44,00,\\\r\n"
        "  61,00,74,00,65,00,6e,00,00,00\r\n"
        "\"Liste\"=hex(7):4e,00,6f,00,72,00,64,00,00,00,53,00,fc,00,64,00,00,00,00,00\r\n"
        "\"Bin\"=hex:01,02,ff\r\n"
        "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi\\Extras]\r\n"
        "\"Language\"=\"OP_DEUTSCH.DLL\"\r\n"
        "\"Allgemein-Größe_Merken\"=\"1\"\r\n"
        "\"Zitat\"=\"Er sagte \\\"Grüß Gott\\\"\"\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi\\Fenster]\r\n"
        "\"X\"=dword:00000000\r\n"
        "\r\n");
}

// Keeps the tests away from the hive files of the user and the installation. GoogleTest builds a
// new fixture object for each test, so each starts with an empty folder.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so nothing is written when there is no
        // temporary folder.
        ASSERT_TRUE(m_dir.isValid());
        for (Hive h : {Hive::CurrentUser, Hive::LocalMachine, Hive::ClassesRoot})
            registry::setHiveFile(h, file(h));
    }
    // Runs before m_dir is destroyed, so no hive still points into a folder that is gone. The
    // empty path takes the override back; RegistryLocations needs that, as it checks the default
    // paths in the same process.
    void TearDown() override
    {
        for (Hive h : {Hive::CurrentUser, Hive::LocalMachine, Hive::ClassesRoot})
            registry::setHiveFile(h, QString());
    }
    // Only composes the path and creates nothing, so a test can check that a hive file does not
    // exist yet.
    QString file(Hive h) const
    {
        return m_dir.path() + (h == Hive::CurrentUser ? "/HKCU.reg" : h == Hive::LocalMachine ? "/HKLM.reg" : "/HKCR.reg");
    }

    QTemporaryDir m_dir;
};

TEST_F(RegistryTest, ReadsAndWritesBackAWindowsExport)
{
    const QByteArray original = utf16WithBom(windowsExport());
    ASSERT_TRUE(test::writeHostFile(file(Hive::CurrentUser), original));

    // An empty value name addresses the default value of the key, written "@=" in the file.
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey, QString()), QStringLiteral("Standardwert"));
    // Key and value names are found regardless of case. The data loses its escapes: each doubled
    // backslash in the file comes back as one.
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey.toLower(), QStringLiteral("workdir")),
              QStringLiteral("C:\\Planung\\DBK\\"));
    EXPECT_EQ(registry::readInt(Hive::CurrentUser, kKey, QStringLiteral("ZÄHLER")), 42);
    // A dword read as a string gives its decimal text: 0000002a is 42.
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey, QStringLiteral("Zähler")), QStringLiteral("42"));
    const auto pfad = registry::readValue(Hive::CurrentUser, kKey, QStringLiteral("Pfad"));
    ASSERT_TRUE(pfad.has_value());
    EXPECT_EQ(pfad->type, registry::Value::Type::ExpandString);
    EXPECT_EQ(pfad->data.toString(), QStringLiteral("%USERPROFILE%\\Planung\\Daten"));
    const auto liste = registry::readValue(Hive::CurrentUser, kKey, QStringLiteral("Liste"));
    ASSERT_TRUE(liste.has_value());
    EXPECT_EQ(liste->type, registry::Value::Type::MultiString);
    EXPECT_EQ(liste->data.toStringList(), (QStringList{QStringLiteral("Nord"), QStringLiteral("Süd")}));
    const auto bin = registry::readValue(Hive::CurrentUser, kKey, QStringLiteral("Bin"));
    ASSERT_TRUE(bin.has_value());
    EXPECT_EQ(bin->type, registry::Value::Type::Binary);
    // This constructor stops at the first zero byte, which works as the three bytes contain none.
    // Test data with a 00 inside would need an explicit length.
    EXPECT_EQ(bin->data.toByteArray(), QByteArray("\x01\x02\xff"));
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey + "\\Extras", QStringLiteral("Zitat")),
              QStringLiteral("Er sagte \"Grüß Gott\""));
    // Ignoring case does not make ß equal to ss, so this name is not found, while the next one,
    // with Ö for ö, is. QString() also compares equal to an empty string, so this check alone does
    // not tell a missing value from an empty one.
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey + "\\EXTRAS", QStringLiteral("allgemein-grösse_merken")), QString());
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey + "\\EXTRAS", QStringLiteral("ALLGEMEIN-GRÖßE_MERKEN")),
              QStringLiteral("1"));
    // A leading backslash in the key path is accepted, and the sub-keys come in file order.
    EXPECT_EQ(registry::subKeys(Hive::CurrentUser, "\\" + kKey), (QStringList{QStringLiteral("Extras"), QStringLiteral("Fenster")}));
    // The default value counts as a name here: @, WorkDir, Zähler, Pfad, Liste, Bin and Q make
    // seven.
    EXPECT_EQ(registry::valueNames(Hive::CurrentUser, kKey).size(), 7);
    EXPECT_TRUE(registry::lastError().isEmpty()) << registry::lastError().toStdString();

    // A write keeps everything else exactly as Windows wrote it, the hex(b) value included, and
    // the value keeps the spelling of its name.
    ASSERT_TRUE(registry::writeString(Hive::CurrentUser, kKey + "\\extras", QStringLiteral("LANGUAGE"), QStringLiteral("OP_ENGLISH.DLL")));
    ASSERT_TRUE(registry::writeDword(Hive::CurrentUser, kKey + "\\Fenster", QStringLiteral("Breite"), 640));
    // The expected file is the export with just two edits. "Language" keeps its spelling although
    // LANGUAGE was written, and the new value goes after the last one of its section, before the
    // blank line; 640 is 0x280, padded to eight digits.
    QString expected = windowsExport();
    expected.replace(QStringLiteral("OP_DEUTSCH.DLL"), QStringLiteral("OP_ENGLISH.DLL"));
    expected.replace(QStringLiteral("\"X\"=dword:00000000\r\n"), QStringLiteral("\"X\"=dword:00000000\r\n\"Breite\"=dword:00000280\r\n"));
    EXPECT_EQ(test::readHostFile(file(Hive::CurrentUser)), utf16WithBom(expected));
}

TEST_F(RegistryTest, KeysValuesAndDefaults)
{
    // With no hive file at all, reads give an empty string or 0, and the check on the file below
    // shows that reading does not create it.
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey, QStringLiteral("Fehlt")), QString());
    EXPECT_EQ(registry::readInt(Hive::CurrentUser, kKey, QStringLiteral("Fehlt")), 0);
    EXPECT_FALSE(registry::keyExists(Hive::CurrentUser, kKey));
    EXPECT_FALSE(QFileInfo::exists(file(Hive::CurrentUser)));

    // Sub-keys keep the order of their creation, not the alphabet.
    for (const char* sub : {"Projekte", "Fenster", "Extras", "Projektmanager\\Ansicht"})
        ASSERT_TRUE(registry::createKey(Hive::CurrentUser, kKey + "\\" + sub));
    // "Projektmanager\\Ansicht" created its parent on the way; only direct children are listed, so
    // Ansicht does not appear.
    EXPECT_EQ(registry::subKeys(Hive::CurrentUser, kKey),
              (QStringList{QStringLiteral("Projekte"), QStringLiteral("Fenster"), QStringLiteral("Extras"), QStringLiteral("Projektmanager")}));
    EXPECT_TRUE(registry::keyExists(Hive::CurrentUser, kKey.toUpper() + "\\PROJEKTMANAGER\\ansicht"));

    ASSERT_TRUE(registry::writeString(Hive::CurrentUser, kKey + "\\Projekte", QString(), QStringLiteral("Vorgabe")));
    ASSERT_TRUE(registry::writeString(Hive::CurrentUser, kKey + "\\Projekte", QStringLiteral("1"), QStringLiteral("NORD")));
    ASSERT_TRUE(registry::writeString(Hive::CurrentUser, kKey + "\\Projekte", QStringLiteral("2"), QStringLiteral("12 Stück")));
    ASSERT_TRUE(registry::writeString(Hive::CurrentUser, kKey + "\\Projekte", QStringLiteral("Zeilen"), QStringLiteral("a\r\nb")));
    ASSERT_TRUE(registry::writeValue(Hive::CurrentUser, kKey, QStringLiteral("Liste"),
                                     {registry::Value::Type::MultiString, QStringList{QStringLiteral("A"), QStringLiteral("B")}}));
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey + "\\projekte", QString()), QStringLiteral("Vorgabe"));
    // Text read as a number yields its leading digits, so "12 Stück" gives 12, and "NORD", which
    // has none, gives 0.
    EXPECT_EQ(registry::readInt(Hive::CurrentUser, kKey + "\\Projekte", QStringLiteral("2")), 12);
    EXPECT_EQ(registry::readInt(Hive::CurrentUser, kKey + "\\Projekte", QStringLiteral("1")), 0);
    EXPECT_EQ(registry::readValue(Hive::CurrentUser, kKey, QStringLiteral("liste"))->data.toStringList(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // What was written is what a fresh reader of the file sees.
    const QByteArray bytes = test::readHostFile(file(Hive::CurrentUser));
    ASSERT_TRUE(bytes.startsWith(utf16WithBom(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"))));
    const QString copy = m_dir.path() + "/copy.reg";
    ASSERT_TRUE(test::writeHostFile(copy, bytes));
    // A copy under another path makes the values come from the bytes on disk rather than from
    // anything held for the first path. The hive is set back afterwards because the deletions
    // below belong to the original file.
    registry::setHiveFile(Hive::CurrentUser, copy);
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey + "\\Projekte", QStringLiteral("Zeilen")), QStringLiteral("a\r\nb"));
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey + "\\Projekte", QStringLiteral("2")), QStringLiteral("12 Stück"));
    registry::setHiveFile(Hive::CurrentUser, file(Hive::CurrentUser));

    EXPECT_TRUE(registry::deleteValue(Hive::CurrentUser, kKey + "\\Projekte", QStringLiteral("ZEILEN")));
    // The value went with the call above, so deleting it again must fail and leave an error text.
    EXPECT_FALSE(registry::deleteValue(Hive::CurrentUser, kKey + "\\Projekte", QStringLiteral("Zeilen")));
    EXPECT_FALSE(registry::lastError().isEmpty());
    // Deleting a key takes its sub-keys along; of the four created, Projekte, Fenster and Extras
    // remain.
    EXPECT_TRUE(registry::deleteKey(Hive::CurrentUser, kKey + "\\PROJEKTMANAGER"));
    EXPECT_FALSE(registry::keyExists(Hive::CurrentUser, kKey + "\\Projektmanager\\Ansicht"));
    EXPECT_FALSE(registry::deleteKey(Hive::CurrentUser, kKey + "\\Projektmanager"));
    EXPECT_EQ(registry::subKeys(Hive::CurrentUser, kKey).size(), 3);

    // HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes.
    ASSERT_TRUE(registry::writeString(Hive::ClassesRoot, QStringLiteral(".dwg"), QString(), QStringLiteral("AutoCAD.Drawing")));
    ASSERT_TRUE(registry::writeString(Hive::LocalMachine, QStringLiteral("\\Software\\Classes\\.txt"), QString(), QStringLiteral("txtfile")));
    // One entry was written through each hive name, and both show up in either view. The data lies
    // in the file of ClassesRoot, so no HKLM.reg comes into being, yet "Classes" is still listed
    // under Software.
    EXPECT_EQ(registry::subKeys(Hive::LocalMachine, QStringLiteral("SOFTWARE\\CLASSES")),
              (QStringList{QStringLiteral(".dwg"), QStringLiteral(".txt")}));
    EXPECT_EQ(registry::readString(Hive::ClassesRoot, QStringLiteral(".TXT"), QString()), QStringLiteral("txtfile"));
    EXPECT_TRUE(registry::subKeys(Hive::LocalMachine, QStringLiteral("Software")).contains(QStringLiteral("Classes")));
    EXPECT_FALSE(QFileInfo::exists(file(Hive::LocalMachine)));
}

TEST_F(RegistryTest, ImportFileDeletionsAndOtherEncodings)
{
    // UTF-8 text with LF line ends, deletions of a key and of a value.
    ASSERT_TRUE(test::writeHostFile(file(Hive::LocalMachine),
                                    "Windows Registry Editor Version 5.00\n\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"Version\"=\"DRAVEL\"\n\"Weg\"=\"x\"\n\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\Alt]\n\"v\"=\"1\"\n\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"Weg\"=-\n\"Größe\"=\"groß\"\n\n"
                                    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\Alt]\n"));
    // Sections and entries take effect in file order, and a key may appear twice: "Weg" is set in
    // the first section and removed by "=-" in the second, while "Version" from the first
    // survives.
    EXPECT_EQ(registry::readString(Hive::LocalMachine, QStringLiteral("Software\\A"), QStringLiteral("version")), QStringLiteral("DRAVEL"));
    EXPECT_EQ(registry::readString(Hive::LocalMachine, QStringLiteral("Software\\A"), QStringLiteral("Größe")), QStringLiteral("groß"));
    EXPECT_FALSE(registry::readValue(Hive::LocalMachine, QStringLiteral("Software\\A"), QStringLiteral("Weg")).has_value());
    EXPECT_FALSE(registry::keyExists(Hive::LocalMachine, QStringLiteral("Software\\A\\Alt")));
    EXPECT_TRUE(registry::lastError().isEmpty());

    // Windows-1252 text (REGEDIT4).
    ASSERT_TRUE(test::writeHostFile(file(Hive::LocalMachine),
                                    "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n\"Gr\xf6\xdf" "e\"=\"gro\xdf\"\r\n"));
    // Bytes F6 and DF are ö and ß in Windows-1252. The literal above is split after \xdf because
    // the following e would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(registry::readString(Hive::LocalMachine, QStringLiteral("Software\\A"), QStringLiteral("GRÖßE")), QStringLiteral("groß"));
    EXPECT_FALSE(registry::keyExists(Hive::LocalMachine, QStringLiteral("Software\\A\\Alt")));
}

TEST_F(RegistryTest, ReadsAgainWhenTheFileChangedOnDisk)
{
    ASSERT_TRUE(registry::writeString(Hive::CurrentUser, kKey, QStringLiteral("WorkDir"), QStringLiteral("C:\\A\\")));
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey, QStringLiteral("WorkDir")), QStringLiteral("C:\\A\\"));
    // Another process rewrites the file in place, same size.
    ASSERT_TRUE(test::writeHostFile(file(Hive::CurrentUser), utf16WithBom(QStringLiteral(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi]\r\n"
        "\"WorkDir\"=\"C:\\\\B\\\\\"\r\n\r\n"))));
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey, QStringLiteral("WorkDir")), QStringLiteral("C:\\B\\"));
}

TEST_F(RegistryTest, BrokenFileGivesAnErrorAndLosesNothing)
{
    const QByteArray broken = utf16WithBom(QStringLiteral(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\X]\r\n"
        "\"Gut\"=\"ja\"\r\n"
        "\"Kaputt\"=dword:xyz\r\n"
        "\"Offen=\"ohne Ende\r\n"));
    ASSERT_TRUE(test::writeHostFile(file(Hive::CurrentUser), broken));
    EXPECT_EQ(registry::readString(Hive::CurrentUser, QStringLiteral("Software\\X"), QStringLiteral("Gut")), QStringLiteral("ja"));
    EXPECT_TRUE(registry::lastError().contains(QStringLiteral("Zeile 5"))) << registry::lastError().toStdString();
    EXPECT_EQ(registry::readInt(Hive::CurrentUser, QStringLiteral("Software\\X"), QStringLiteral("Kaputt")), 0);
    EXPECT_EQ(test::readHostFile(file(Hive::CurrentUser)), broken); // reading changes nothing

    // The first write to a damaged file saves its old bytes beside it as ".broken", then stores
    // what could be read together with the new value. After that the error is cleared.
    ASSERT_TRUE(registry::writeString(Hive::CurrentUser, QStringLiteral("Software\\X"), QStringLiteral("Neu"), QStringLiteral("1")));
    EXPECT_EQ(test::readHostFile(file(Hive::CurrentUser) + ".broken"), broken);
    EXPECT_EQ(registry::readString(Hive::CurrentUser, QStringLiteral("Software\\X"), QStringLiteral("Gut")), QStringLiteral("ja"));
    EXPECT_EQ(registry::readString(Hive::CurrentUser, QStringLiteral("Software\\X"), QStringLiteral("Neu")), QStringLiteral("1"));
    EXPECT_TRUE(registry::lastError().isEmpty());

    // Binary garbage: no crash, an error, and an earlier ".broken" copy is not overwritten.
    QByteArray garbage;
    // A fixed sequence, so a failure can be repeated: 7919 is 239 modulo 256, an odd step, so each
    // byte value occurs 16 times in the 4096 bytes.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) & 0xFF));
    ASSERT_TRUE(test::writeHostFile(file(Hive::CurrentUser), garbage));
    EXPECT_EQ(registry::readString(Hive::CurrentUser, QStringLiteral("Software\\X"), QStringLiteral("Gut")), QString());
    EXPECT_FALSE(registry::lastError().isEmpty());
    EXPECT_TRUE(registry::subKeys(Hive::CurrentUser, QStringLiteral("Software")).size() <= 1);
    ASSERT_TRUE(registry::writeDword(Hive::CurrentUser, QStringLiteral("Software\\X"), QStringLiteral("Neu"), 2));
    EXPECT_EQ(test::readHostFile(file(Hive::CurrentUser) + ".broken"), broken);
    EXPECT_EQ(test::readHostFile(file(Hive::CurrentUser) + ".broken.2"), garbage);
    EXPECT_EQ(registry::readInt(Hive::CurrentUser, QStringLiteral("Software\\X"), QStringLiteral("Neu")), 2);
}

TEST_F(RegistryTest, UnwritableFolderReportsFailure)
{
    // Folders cannot be created under /proc, not even by root, so the write fails whichever user
    // runs the tests.
    registry::setHiveFile(Hive::CurrentUser, QStringLiteral("/proc/nicht/HKCU.reg"));
    EXPECT_FALSE(registry::writeString(Hive::CurrentUser, kKey, QStringLiteral("A"), QStringLiteral("B")));
    EXPECT_FALSE(registry::lastError().isEmpty());
    // The failed write must not leave its value readable in memory.
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kKey, QStringLiteral("A")), QString());
}

// Does without the fixture, whose overrides would hide the default paths checked here.
TEST(RegistryLocations, DefaultsEnvironmentAndOverrides)
{
    EXPECT_EQ(registry::hiveFromName(QStringLiteral("cu")), Hive::CurrentUser);
    EXPECT_EQ(registry::hiveFromName(QStringLiteral("HKEY_LOCAL_MACHINE")), Hive::LocalMachine);
    EXPECT_EQ(registry::hiveFromName(QStringLiteral("HKCR")), Hive::ClassesRoot);
    EXPECT_FALSE(registry::hiveFromName(QStringLiteral("HKU")).has_value());

    EXPECT_EQ(registry::hiveFile(Hive::CurrentUser),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Maltrix/TessaronZelvi/HKCU.reg");
    registry::setInstallationDir(QStringLiteral("/opt/orbi/DBK"));
    // The hive files lie beside the installation folder, not in it: /opt/orbi/DBK gives /opt/orbi.
    // The checks that follow establish the order of precedence: a path set by call beats the
    // environment variable, which beats the installation folder.
    EXPECT_EQ(registry::hiveFile(Hive::LocalMachine), QStringLiteral("/opt/orbi/HKLM.reg"));
    EXPECT_EQ(registry::hiveFile(Hive::ClassesRoot), QStringLiteral("/opt/orbi/HKCR.reg"));
    qputenv("ORBI_HKLM", "/tmp/env-hklm.reg");
    EXPECT_EQ(registry::hiveFile(Hive::LocalMachine), QStringLiteral("/tmp/env-hklm.reg"));
    registry::setHiveFile(Hive::LocalMachine, QStringLiteral("/tmp/set.reg"));
    EXPECT_EQ(registry::hiveFile(Hive::LocalMachine), QStringLiteral("/tmp/set.reg"));
    // The checks above are EXPECT, which carries on after a failure, so this clean-up is reached;
    // an ASSERT would return early and leave the settings to later tests.
    registry::setHiveFile(Hive::LocalMachine, QString());
    qunsetenv("ORBI_HKLM");
    registry::setInstallationDir(QString());
}

// Two processes writing to one hive at the same time: every write of both survives.
TEST_F(RegistryTest, WritesOfTwoProcessesAllSurvive)
{
    QProcess child;
    QProcessEnvironment env = test::childTestEnvironment();
    env.insert(QStringLiteral("ORBI_REGISTRY_CHILD_FILE"), file(Hive::CurrentUser));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RegistryChildProcess.Writes")});
    ASSERT_TRUE(child.waitForStarted());
    // Start writing together with the child, not before it is up.
    QByteArray out;
    // The word may arrive in pieces, so output is collected until it is complete. The loop also
    // ends when the child exits or stays silent for 60 seconds, and the ASSERT then shows what it
    // printed.
    while (!out.contains("bereit") && child.waitForReadyRead(60000))
        out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("bereit")) << out.toStdString();
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(registry::writeDword(Hive::CurrentUser, QStringLiteral("Software\\P"), QStringLiteral("Eltern%1").arg(i), i));
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    const QStringList names = registry::valueNames(Hive::CurrentUser, QStringLiteral("Software\\P"));
    // The names differ by prefix, Eltern0 to Eltern99 here and Kind0 to Kind99 in the child, so a
    // smaller count means that one process overwrote a write of the other.
    EXPECT_EQ(names.size(), 200);
    EXPECT_EQ(registry::readInt(Hive::CurrentUser, QStringLiteral("Software\\P"), QStringLiteral("Kind99")), 99);
}

TEST(RegistryChildProcess, Writes)
{
    // The variable is set only by the parent test. In an ordinary run of the whole suite this test
    // skips itself.
    const QString path = qEnvironmentVariable("ORBI_REGISTRY_CHILD_FILE");
    if (path.isEmpty())
        GTEST_SKIP() << "helper of WritesOfTwoProcessesAllSurvive";
    registry::setHiveFile(Hive::CurrentUser, path);
    std::printf("bereit\n");
    // Output to a pipe is buffered in blocks, so without the flush the parent would not see the
    // word until later and the two would not write at the same time.
    std::fflush(stdout);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(registry::writeDword(Hive::CurrentUser, QStringLiteral("Software\\P"), QStringLiteral("Kind%1").arg(i), i));
}

} // namespace
