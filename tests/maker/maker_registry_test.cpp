/*
 * Exercises the registry calls against hive files in a temporary directory, so neither test
 * depends on settings of the machine. One test goes through the free functions, which take the
 * hive as a short text; the other uses one object per hive. Both write first and then read back
 * through differently spelled paths. The hive files are shared by whatever uses the registry layer
 * in this process, so the fixture sets them before each test and changes them again afterwards.
 */
#include "maker/registry_functions.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace orbi::maker;
namespace reg = orbi::registry;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi");

class MakerRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        reg::setHiveFile(reg::Hive::CurrentUser, m_dir.path() + "/HKCU.reg");
        reg::setHiveFile(reg::Hive::LocalMachine, m_dir.path() + "/HKLM.reg");
        reg::setHiveFile(reg::Hive::ClassesRoot, m_dir.path() + "/HKCR.reg");
    }
    void TearDown() override
    {
        // TearDown runs before m_dir is destroyed, so the hives are pointed elsewhere while their
        // directory still exists.
        for (auto h : {reg::Hive::CurrentUser, reg::Hive::LocalMachine, reg::Hive::ClassesRoot})
            reg::setHiveFile(h, QString());
    }
    QTemporaryDir m_dir;
};

TEST_F(MakerRegistryTest, ReadAndWriteFunctions)
{
    // A missing key is no failure for a reader: text comes back empty and a number as 0.
    EXPECT_EQ(RegistryReadString("CU", kKey + "\\Extras", "Language"), QString());
    EXPECT_EQ(RegistryReadInt("CU", kKey + "\\Extras", "Language"), 0);

    ASSERT_TRUE(RegistryWrite("CU", kKey, "WorkDir", QStringLiteral("C:\\PLANUNG\\DBK\\")));
    ASSERT_TRUE(RegistryWrite("CU", kKey, "StandardProfile", "Orbiplan_Tessaron_Zelvi"));
    ASSERT_TRUE(RegistryWrite("CU", kKey + "\\Fenster", "Breite", 640));
    ASSERT_TRUE(RegistryWrite("LM", kKey, "Version", QStringLiteral("Dravel")));
    // Larger than a signed 32-bit number can hold (2147483647). Read with a sign it would come
    // back as -294967296, so the check below proves the unsigned reading.
    ASSERT_TRUE(RegistryWrite("LM", kKey, "Gross", 4000000000u));

    // Hive, key and value name are each spelled in another case than when written.
    EXPECT_EQ(RegistryReadString("cu", kKey.toUpper(), "workdir"), QStringLiteral("C:\\PLANUNG\\DBK\\"));
    EXPECT_EQ(RegistryReadString("CU", kKey, "StandardProfile"), QStringLiteral("Orbiplan_Tessaron_Zelvi"));
    EXPECT_EQ(RegistryReadInt("CU", kKey + "\\FENSTER", "BREITE"), 640);
    // A value written as a number can be read as text too, in decimal digits.
    EXPECT_EQ(RegistryReadString("CU", kKey + "\\Fenster", "Breite"), QStringLiteral("640"));
    EXPECT_EQ(RegistryReadString("LM", kKey, "Version").toUpper(), QStringLiteral("DRAVEL"));
    EXPECT_EQ(RegistryReadInt("LM", kKey, "Gross"), 4000000000LL);
    EXPECT_EQ(reg::readValue(reg::Hive::CurrentUser, kKey + "\\Fenster", "Breite")->type, reg::Value::Type::Dword);
    // The hives are apart.
    EXPECT_EQ(RegistryReadString("LM", kKey, "WorkDir"), QString());

    // An unknown hive reads as missing and refuses writes with a reason.
    EXPECT_FALSE(RegistryWrite("XY", kKey, "A", "B"));
    EXPECT_TRUE(RegistryLastError().contains("XY"));
    EXPECT_EQ(RegistryReadString("XY", kKey, "WorkDir"), QString());
}

TEST_F(MakerRegistryTest, KeyObjects)
{
    CLASS_HKCU cu;
    CLASS_HKLM lm;
    CLASS_HKCR cr;
    ASSERT_TRUE(cu.SETSTRING(kKey + "\\Projekte", "1", "NORD"));
    ASSERT_TRUE(cu.SETSTRING(kKey + "\\Projekte", "2", "SÜD"));
    ASSERT_TRUE(cu.SETSTRING(kKey + "\\Projektmanager\\Ansicht", "Modus", "2"));
    ASSERT_TRUE(cu.SETSTRING(kKey + "\\Extras", QString(), "Vorgabe"));
    EXPECT_EQ(cu.QUERYSTRING(kKey + "\\projekte", "2"), QStringLiteral("SÜD"));
    EXPECT_EQ(cu.QUERYSTRING(kKey + "\\Extras", QString()), QStringLiteral("Vorgabe"));
    // Subkeys come in the order they were first written; sorted by name, Extras would lead.
    // Projektmanager is listed although only its child Ansicht was given a value.
    EXPECT_EQ(cu.GETSUBKEYS(kKey), (QStringList{"Projekte", "Projektmanager", "Extras"}));
    EXPECT_EQ(cu.GETVALUENAMES(kKey + "\\Projekte"), (QStringList{"1", "2"}));

    // Deleting a key takes its subkeys along, so Ansicht is gone as well, and deleting the same
    // key again fails with an error text.
    EXPECT_TRUE(cu.DELETEKEY(kKey + "\\PROJEKTMANAGER"));
    EXPECT_FALSE(cu.KEYEXISTS(kKey + "\\Projektmanager\\Ansicht"));
    EXPECT_FALSE(cu.DELETEKEY(kKey + "\\Projektmanager"));
    EXPECT_FALSE(cu.LASTERROR().isEmpty());

    // The classes hive, also seen as HKLM\Software\Classes.
    ASSERT_TRUE(cr.SETSTRING("TessaronZelvi.Application\\CLSID", QString(), "{6FDF7710-2A20-11D3-944A-0000C01B80C4}"));
    ASSERT_TRUE(cr.SETSTRING(".dwg", QString(), "AutoCAD.Drawing"));
    EXPECT_EQ(lm.QUERYSTRING("Software\\Classes\\TessaronZelvi.Application\\CLSID", QString()),
              QStringLiteral("{6FDF7710-2A20-11D3-944A-0000C01B80C4}"));
    // A backslash in front of the path makes no difference.
    EXPECT_EQ(lm.GETSUBKEYS("\\Software\\Classes"), (QStringList{"TessaronZelvi.Application", ".dwg"}));
    EXPECT_FALSE(cr.KEYEXISTS("Excel.Application.8\\CLSID"));
}

} // namespace
