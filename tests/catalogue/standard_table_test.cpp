// The delivered standard table generated from the plan-symbol list, and the catalogue of a fresh
// installation.
#include "catalogue/chkdbfestsetz.h"
#include "catalogue/standardTable.h"

#include "maker/catalogueservers.h"
#include "maker/globals_store.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"
#include "core/services.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbi::catalogue;
namespace xbase = orbi::xbase;

namespace {

// Checks the shape of the built-in list as a whole. The other tests look rows up by code, so a
// duplicate or misfiled code would undermine them too.
TEST(PlanSymbols, DeliveredListIsComplete)
{
    QString error;
    const QList<PLANSYMBOL> rows = DELIVEREDPLANSYMBOLS(&error);
    // ASSERT rather than EXPECT, because first() on an empty list is invalid; the parser's message
    // is printed if the count is off.
    ASSERT_EQ(rows.size(), 194) << error.toStdString();
    EXPECT_EQ(rows.first().code, QStringLiteral("01000"));
    EXPECT_EQ(rows.first().level, 1);
    // the codes are the catalogue's keys: unique, five digits, led by their section
    QSet<QString> codes;
    for (const PLANSYMBOL& s : rows) {
        EXPECT_FALSE(codes.contains(s.code)) << s.code.toStdString();
        codes.insert(s.code);
        EXPECT_EQ(s.code.size(), 5);
        // The first two digits must equal the section number, so 01000 gives "01", which is 1, and
        // belongs to section 1.
        EXPECT_EQ(s.code.left(2).toInt(), s.section) << s.code.toStdString();
    }
}

TEST(PlanSymbols, BadListsAreRefused)
{
    QString error;
    // The header lacks required columns, and the message has to name one of them. A refused list
    // comes back empty instead of partly filled.
    EXPECT_TRUE(READPLANSYMBOLS("number\tdesignation\n1\tx\n", &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("section")));
    const QByteArray header = "number\tsection\tlevel\tdesignation\tabbreviation\ttopology\tcolour_hint\tcode_nr\tsource\n";
    EXPECT_TRUE(READPLANSYMBOLS(header + "1\t1\t1\tArt\t\t\t\t\tANL\n", &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("Zeile 2")));
    // One good row that ends in CRLF and is followed by a blank line: the result must still be a
    // single row, with the umlauts decoded as UTF-8.
    const QList<PLANSYMBOL> ok = READPLANSYMBOLS(header + "1.1\t1\t2\tWohnbauflächen\tW\tFläche\tRot mittel\t01100\tANL\r\n\n");
    ASSERT_EQ(ok.size(), 1);
    EXPECT_EQ(ok.first().designation, QStringLiteral("Wohnbauflächen"));
    EXPECT_EQ(ok.first().colourHint, QStringLiteral("Rot mittel"));
}

TEST(PlanSymbols, TopologyAndColour)
{
    const struct {
        const char* topology;
        int level;
        int expected;
    } cases[] = {{"Fläche", 2, 1}, {"Linie", 3, 2}, {"Punkt", 3, 3}, {"Text", 2, 3}, {"", 1, 0}, {"", 2, 1}, {"Fläche", 1, 1}};
    for (const auto& c : cases) {
        PLANSYMBOL s;
        s.topology = QString::fromUtf8(c.topology);
        s.level = c.level;
        EXPECT_EQ(TOPOLOGYOFSYMBOL(s), c.expected) << c.topology << " " << c.level;
    }
    EXPECT_EQ(COLOURFORHINT(QStringLiteral("Rot")), 1);
    EXPECT_EQ(COLOURFORHINT(QStringLiteral("Blau")), 5);
    EXPECT_EQ(COLOURFORHINT(QString()), 7);
    // An unknown hint falls back to 7, the same value as no hint at all. That is why the loop
    // below can use 7 to detect a hint without a colour of its own.
    EXPECT_EQ(COLOURFORHINT(QStringLiteral("Lila")), 7);
    // every hint of the delivered list has its own colour
    QString error;
    for (const PLANSYMBOL& s : DELIVEREDPLANSYMBOLS(&error))
        if (!s.colourHint.isEmpty()) {
            EXPECT_NE(COLOURFORHINT(s.colourHint), 7) << s.colourHint.toStdString();
        }
}

// Gives each test its own temporary directory mounted as drive C, so virtual paths such as C:\DBK
// and real paths under dir reach the same files. Tests change process-wide state (drive mapping,
// globals, the installed writer), which must not leak into the next one.
class StandardTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        orbi::vfs::setDrive(QLatin1Char('C'), dir.path());
    }
    void TearDown() override
    {
        orbi::maker::AxitGlobal(0);
        orbi::vfs::resetToDefaults();
    }
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed before the directory is removed; both go only after
    // TearDown has run.
    orbi::Service<orbi::maker::STANDARDTABLEWRITER>::Scoped m_writer = orbi::maker::standardTableWriter().preserved();
};

// Writes the table directly to a path, without globals or an installed writer, then reads it back
// through the table layer to check single records and the totals.
TEST_F(StandardTableTest, GeneratedFromThePlanSymbolList)
{
    const QString path = dir.path() + QStringLiteral("/OPNT.DBF");
    QString error;
    ASSERT_TRUE(WRITESTANDARDTABLE(path, &error)) << error.toStdString();
    auto t = xbase::Table::open(path, {true, true, xbase::Driver::DBFCDX, true});
    EXPECT_EQ(t->recCount(), 194u);
    EXPECT_EQ(t->check(), QString());
    // The seeks below rely on this order; with another key they would not find records by code.
    ASSERT_EQ(t->orderInfo(t->order()).keyExpr.toUpper(), QStringLiteral("UPPER(CODE_NR)"));

    const struct {
        const char* code;
        const char* typus;
        int flaeche;
        const char* mode;
        const char* colour;
    } cases[] = {
        {"01103", "Allgemeine Wohngebiete", 1, "HA_FL", " 11"},
        {"01000", "Art der baulichen Nutzung", 0, "MARKI", "  7"}, // a heading without topology
        {"05100", "", 1, "HA_FL", "  7"}, // a group entry without topology: an area
        {"15010", "", 0, "", ""},
        {"02100", "Geschoßflächenzahl", 3, "PUNKT", "  7"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(t->seek(QString::fromLatin1(c.code))) << c.code;
        EXPECT_EQ(t->fieldGet(QStringLiteral("CODE_NR")).toString().trimmed(), QString::fromLatin1(c.code));
        // An empty typus or mode in the case list means "not checked", not "expected empty". For
        // 15010 only the code, L_G_NAM and HPSCALE are compared.
        if (*c.typus) {
            EXPECT_EQ(t->fieldGet(QStringLiteral("TYPUS")).toString().trimmed(), QString::fromUtf8(c.typus));
        }
        if (*c.mode) {
            EXPECT_EQ(t->fieldGet(QStringLiteral("FLAECHE")).toInt(), c.flaeche) << c.code;
            EXPECT_EQ(t->fieldGet(QStringLiteral("MODE")).toString().trimmed(), QString::fromLatin1(c.mode)) << c.code;
            // Compared without trimming, because the number is right-aligned to three characters:
            // 11 is stored as " 11" and 7 as "  7".
            EXPECT_EQ(t->fieldGet(QStringLiteral("L_F_FAR")).toString(), QString::fromLatin1(c.colour)) << c.code;
        }
        EXPECT_EQ(t->fieldGet(QStringLiteral("L_G_NAM")).toString().trimmed(), QStringLiteral("bg-") + QString::fromLatin1(c.code));
        EXPECT_EQ(t->fieldGet(QStringLiteral("HPSCALE")).toString().trimmed(), QStringLiteral("1.0"));
    }
    // a linear object
    int lines = 0, areas = 0, points = 0;
    for (t->goTop(); !t->eof(); t->skip()) {
        switch (t->fieldGet(QStringLiteral("FLAECHE")).toInt()) {
        case 1: ++areas; break;
        case 2:
            ++lines;
            // MODE alone does not identify a line, since the heading 01000 also has MARKI but
            // FLAECHE 0.
            EXPECT_EQ(t->fieldGet(QStringLiteral("MODE")).toString().trimmed(), QStringLiteral("MARKI"));
            break;
        case 3: ++points; break;
        }
    }
    EXPECT_EQ(lines, 19);
    EXPECT_EQ(points, 61 + 42);
    // The totals account for every record: 19 lines, 103 points and 59 areas make 181, and the 13
    // headings with FLAECHE 0, which the switch does not count, bring it to 194.
    EXPECT_EQ(areas, 52 + 20 - 13); // 13 section headings stay without topology
}

TEST_F(StandardTableTest, DemoCatalogueIsMadeOnceAndKeptAfterwards)
{
    const QString dbk = dir.path() + QStringLiteral("/DBK");
    ASSERT_TRUE(QDir().mkpath(dbk));
    QStringList written;
    QString error;
    ASSERT_TRUE(WRITEDEMOCATALOGUE(dbk, &written, &error)) << error.toStdString();
    // The comparison includes the order in which the files are reported.
    EXPECT_EQ(written,
              (QStringList{QStringLiteral("OPNT.DBF"), QStringLiteral("OBJPROF.DBF"), QStringLiteral("OPNT0000.DBF")}));
    EXPECT_TRUE(QFileInfo::exists(dbk + QStringLiteral("/OPNT0000.DBF")));
    EXPECT_FALSE(orbi::maker::HASSTANDARDTABLEWRITER()); // left as it was
    EXPECT_FALSE(orbi::maker::HasGlobal(QStringLiteral("CDBKPATH")));

    // the user's change survives the next preparation
    {
        // The inner scope and close() finish the edit before the catalogue is prepared again and
        // the file reopened.
        auto t = xbase::Table::open(dbk + QStringLiteral("/OPNT0000.DBF"), {false, false, xbase::Driver::DBFCDX, true});
        ASSERT_TRUE(t->seek(QStringLiteral("01103")));
        t->fieldPut(QStringLiteral("TYPUS"), QStringLiteral("geändert"));
        t->close();
    }
    // Emptied so that the check after the second call shows only what that call wrote.
    written.clear();
    ASSERT_TRUE(WRITEDEMOCATALOGUE(dbk, &written, &error)) << error.toStdString();
    EXPECT_TRUE(written.isEmpty());
    auto t = xbase::Table::open(dbk + QStringLiteral("/OPNT0000.DBF"), {true, true, xbase::Driver::DBFCDX, true});
    ASSERT_TRUE(t->seek(QStringLiteral("01103")));
    EXPECT_EQ(t->fieldGet(QStringLiteral("TYPUS")).toString().trimmed(), QStringLiteral("geändert"));

    // the catalogue server of the current profile opens it
    orbi::maker::SetGlobal(QStringLiteral("CDBKPATH"), orbi::vfs::toVirtual(dbk).value());
    orbi::maker::DBOBJVERW catalogue;
    ASSERT_TRUE(catalogue.USED());
    EXPECT_EQ(catalogue.FILENAME(), QStringLiteral("OPNT0000"));
    EXPECT_TRUE(catalogue.SEEKCODE(QStringLiteral("01103")));
}

// Starts with an empty DBK directory. Path and writer must both be in place before the DBFESTSETZ
// object is constructed, as its construction is what brings the table into being.
TEST_F(StandardTableTest, InstalledWriterLetsTheServersMakeTheStandardTable)
{
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/DBK")));
    orbi::maker::SetGlobal(QStringLiteral("CDBKPATH"), QStringLiteral("C:\\DBK"));
    INSTALLSTANDARDTABLEWRITER();
    orbi::maker::DBFESTSETZ designations;
    ASSERT_TRUE(designations.USED());
    EXPECT_EQ(designations.RECCOUNT(), 194);
    ASSERT_TRUE(designations.SEEKCODE(QStringLiteral("09000")));
    // A code ending in 000 is not necessarily without topology: 09000 is an area, whereas 01000
    // has FLAECHE 0.
    EXPECT_EQ(designations.FIELDGET(QStringLiteral("FLAECHE")).toInt(), 1);
}

TEST_F(StandardTableTest, TheStartUpCheckLeavesAStandardTableWithItsOrderBehind)
{
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/DBK")));
    orbi::maker::SetGlobal(QStringLiteral("CDBKPATH"), QStringLiteral("C:\\DBK"));
    INSTALLSTANDARDTABLEWRITER();
    // Taken before the registration below and held to the end of the test, so that the registered
    // check does not outlast it.
    auto checks = orbi::core::startupChecks().preserved();
    REGISTERCATALOGUECHECKS();
    // Shows only that the check is registered; the test then calls the function directly instead
    // of running it through the service.
    EXPECT_TRUE(orbi::core::startupChecks()->CHKDBFESTSETZ);
    CHKDBFESTSETZ();
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/DBK/OPNT.DBF")));
    // a lost index comes back at the next start
    ASSERT_TRUE(QFile::remove(dir.path() + QStringLiteral("/DBK/OPNT.CDX")));
    CHKDBFESTSETZ();
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/DBK/OPNT.CDX")));
}

} // namespace
