// The catalogue and profile table servers on a temporary work directory.
#include "maker/catalogueservers.h"

#include "maker/globals_store.h"
#include "maker/inifilespec.h"
#include "maker/registry_functions.h"
#include "maker/registry_functions.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbi::maker;
namespace xbase = orbi::xbase;

namespace {

// A small stand-in for the delivered standard table: three codes with their valuations.
bool writeSmallStandard(const QString& host, QString*)
{
    xbase::Table::create(host,
                         {{QStringLiteral("CODE_NR"), 'C', 20, 0},
                          {QStringLiteral("TYPUS"), 'C', 60, 0},
                          {QStringLiteral("FLAECHE"), 'N', 1, 0},
                          {QStringLiteral("WERT1"), 'N', 3, 0},
                          {QStringLiteral("LEGSATZUNG"), 'M', 10, 0}},
                         xbase::Driver::DBFCDX);
    xbase::OpenOptions o;
    o.shared = false;
    auto t = xbase::Table::open(host, o);
    // 01103 is also the beginning of 011030, so a search that matches prefixes can be told from an
    // exact one; the valuations 5 and 9 show which record was found. Two rows have FLAECHE 1,
    // which the filter test counts.
    const struct {
        const char* code;
        const char* typus;
        int flaeche;
        int wert;
    } rows[] = {{"01103", "Allgemeine Wohngebiete", 1, 5}, {"011030", "Langer Schlüssel", 1, 9}, {"05101", "Straße", 2, 2}};
    for (const auto& r : rows) {
        t->append();
        t->fieldPut(QStringLiteral("CODE_NR"), QString::fromUtf8(r.code));
        t->fieldPut(QStringLiteral("TYPUS"), QString::fromUtf8(r.typus));
        t->fieldPut(QStringLiteral("FLAECHE"), r.flaeche);
        t->fieldPut(QStringLiteral("WERT1"), r.wert);
        // The line break inside the memo text is there on purpose: the profile test reads it back
        // from a copied table and expects it unchanged.
        t->fieldPut(QStringLiteral("LEGSATZUNG"), QStringLiteral("Satzung\r\nzweite Zeile"));
    }
    t->commit();
    // Gives the table the order that DBFESTSETZ is expected to have active after opening.
    t->createOrder(kCatalogueOrder, QString(), kCatalogueOrderKey);
    t->close();
    return true;
}

// Each test gets its own temporary folder as drive C, so paths such as C:\DBK\OPNT.DBF end up in
// it, while host() gives the real path of the same file for checks from outside. The writer of the
// standard table and the error handler are replaced, so tables are built from the three rows above
// and reported errors are collected in a list.
class CatalogueServersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("DBK")));
        // Must come before any server is opened, because the servers work with C: paths and reach
        // the temporary folder through this mapping.
        orbi::vfs::setDrive(QLatin1Char('C'), dir.path());
        SetGlobal(QStringLiteral("CDBKPATH"), QStringLiteral("C:\\DBK\\"));
        m_overrides.set(standardTableWriter(), writeSmallStandard);
        m_overrides.set(MYSERVER::errorHandler(), [this](const xbase::Error& e, const QString& op) {
            errors << QStringLiteral("%1 %2").arg(op, e.fileName());
        });
    }
    void TearDown() override
    {
        // The error handler holds a pointer to the fixture and writes to errors, which is
        // destroyed before m_overrides because members go in reverse order of declaration.
        // Clearing here keeps the handler from outliving that list.
        m_overrides.clear();
        AxitGlobal(0);
        orbi::vfs::resetToDefaults();
    }
    QString host(const QString& name) const { return dir.path() + QStringLiteral("/DBK/") + name; }
    bool exists(const QString& name) const { return QFileInfo::exists(host(name)); }

    orbi::Overrides m_overrides;
    QTemporaryDir dir;
    QStringList errors;
};

TEST_F(CatalogueServersTest, DesignationTableIsMadeWhenMissingAndFoundAfterwards)
{
    {
        // The block closes this server at its end, so the second one below has to open the table
        // from disk.
        DBFESTSETZ table;
        ASSERT_TRUE(table.USED());
        EXPECT_EQ(table.tablePath(), QStringLiteral("C:\\DBK\\OPNT.DBF"));
        EXPECT_EQ(table.ORDERNAME(), kCatalogueOrder);
        // Blanks around the code are ignored by the search.
        EXPECT_TRUE(table.SEEKCODE(QStringLiteral(" 05101 ")));
        EXPECT_EQ(table.FIELDGETTRIM(QStringLiteral("TYPUS")).toString(), QStringLiteral("Straße"));
        // a code that merely begins a longer one is no match
        EXPECT_TRUE(table.SEEKCODE(QStringLiteral("01103")));
        // 5 belongs to 01103 itself; 9 would mean that the longer code 011030 had been hit.
        EXPECT_EQ(table.FIELDGET(QStringLiteral("WERT1")).toInt(), 5);
        // Two codes begin with 0110, yet neither is a match, and a failed search leaves the table
        // at its end.
        EXPECT_FALSE(table.SEEKCODE(QStringLiteral("0110")));
        EXPECT_TRUE(table.EOF_());
        // The failed search left no current record, so the table is positioned again before the
        // field is changed.
        table.SEEKCODE(QStringLiteral("05101"));
        table.FIELDPUT(QStringLiteral("TYPUS"), QStringLiteral("Straßenverkehrsfläche"));
        ASSERT_TRUE(table.SAVERECORD());
    }
    EXPECT_TRUE(exists(QStringLiteral("OPNT.DBF")) && exists(QStringLiteral("OPNT.FPT")) && exists(QStringLiteral("OPNT.CDX")));
    // nothing of the building is left beside it
    EXPECT_EQ(QDir(host(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    DBFESTSETZ again; // the table there is used, not made anew
    ASSERT_TRUE(again.SEEKCODE(QStringLiteral("05101")));
    // A table made anew would say Straße again, so the changed text proves that the saved one was
    // kept.
    EXPECT_EQ(again.FIELDGETTRIM(QStringLiteral("TYPUS")).toString(), QStringLiteral("Straßenverkehrsfläche"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CatalogueServersTest, MissingOrderIsRebuiltAndBrokenTableIsReportedAndKept)
{
    // Makes the table without keeping a server open, so the index file can be removed next.
    ASSERT_TRUE(ENSURESTANDARDTABLE());
    ASSERT_TRUE(QFile::remove(host(QStringLiteral("OPNT.CDX"))));
    {
        DBFESTSETZ table;
        ASSERT_TRUE(table.USED());
        EXPECT_EQ(table.ORDERNAME(), kCatalogueOrder);
        EXPECT_TRUE(table.SEEKCODE(QStringLiteral("01103")));
    }
    EXPECT_TRUE(exists(QStringLiteral("OPNT.CDX")));
    std::unique_ptr<xbase::Table> check = xbase::Table::open(host(QStringLiteral("OPNT.DBF")));
    EXPECT_EQ(check->check(), QString());
    // Closes the table before its file is overwritten.
    check.reset();

    const QByteArray broken("this is no table at all");
    // The file still exists, so this is not the case of a missing table, although the writer could
    // build a new one.
    ASSERT_TRUE(orbi::test::writeHostFile(host(QStringLiteral("OPNT.DBF")), broken));
    DBFESTSETZ table;
    EXPECT_FALSE(table.USED());
    // Searching on a server that failed to open gives false, so callers may ask without checking
    // USED first.
    EXPECT_FALSE(table.SEEKCODE(QStringLiteral("01103")));
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().contains(QStringLiteral("OPNT"), Qt::CaseInsensitive));
    // The damaged file must keep its bytes: replacing it with a fresh standard table would destroy
    // what might still be recovered.
    EXPECT_EQ(orbi::test::readHostFile(host(QStringLiteral("OPNT.DBF"))), broken);
}

TEST_F(CatalogueServersTest, WithoutWriterAMissingStandardTableIsReported)
{
    // An empty function takes the place of the fixture's writer, leaving nothing that could build
    // the table.
    standardTableWriter().install({});
    DBFESTSETZ table;
    EXPECT_FALSE(table.USED());
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_FALSE(exists(QStringLiteral("OPNT.DBF")));
}

TEST_F(CatalogueServersTest, DesignationServerOnACatalogueFile)
{
    ASSERT_TRUE(ENSURESTANDARDTABLE());
    // Just the table and its memo file are copied; the memo file has to go along because
    // LEGSATZUNG is a memo field.
    ASSERT_TRUE(QFile::copy(host(QStringLiteral("OPNT.DBF")), host(QStringLiteral("OPNT0003.DBF"))));
    ASSERT_TRUE(QFile::copy(host(QStringLiteral("OPNT.FPT")), host(QStringLiteral("OPNT0003.FPT"))));
    // no index yet: the order is built on opening
    DBFESTSETZ table(QStringLiteral("C:\\DBK\\OPNT0003.DBF"), true);
    ASSERT_TRUE(table.USED());
    EXPECT_EQ(table.FILENAME(), QStringLiteral("OPNT0003"));
    ASSERT_TRUE(table.SETFILTER(QStringLiteral("FLAECHE=1")));
    int areas = 0;
    // GOTOP comes after the filter is set, so the walk starts on a matching record. Of the three
    // rows 01103 and 011030 have FLAECHE 1 and 05101 has 2, which makes 2.
    for (table.GOTOP(); !table.EOF_(); table.SKIP())
        ++areas;
    EXPECT_EQ(areas, 2);
    // a missing catalogue is not made on this road
    DBFESTSETZ missing(QStringLiteral("C:\\DBK\\OPNT0009.DBF"), true);
    EXPECT_FALSE(missing.USED());
    EXPECT_FALSE(exists(QStringLiteral("OPNT0009.DBF")));
}

TEST_F(CatalogueServersTest, ProfileListIsMadeWithStandardAndItsTable)
{
    {
        // Opening the list sets off a chain: the list itself is made, then the standard table,
        // then the table of the Standard profile as a copy of it. The file checks after the block
        // look for all three.
        DBOBJPROF list;
        ASSERT_TRUE(list.USED());
        EXPECT_EQ(list.RECNO(), 1);
        EXPECT_EQ(list.FIELDGETTRIM(QStringLiteral("PNAME")).toString(), kStandardProfile);
        // no counter object: number 0, which the counter never hands out
        EXPECT_EQ(list.FIELDGET(QStringLiteral("NR")).toInt(), 0);
        // The file name is OPNT followed by the number in four digits, so number 0 gives OPNT0000.
        EXPECT_EQ(list.FIELDGETTRIM(QStringLiteral("DATEI")).toString(), QStringLiteral("OPNT0000"));
        EXPECT_FALSE(list.LOCATEPROFILE(QStringLiteral("standard"))); // names keep their case
    }
    EXPECT_TRUE(exists(QStringLiteral("OBJPROF.DBF")));
    EXPECT_TRUE(exists(QStringLiteral("OPNT.DBF")));
    ASSERT_TRUE(exists(QStringLiteral("OPNT0000.DBF")));
    EXPECT_TRUE(exists(QStringLiteral("OPNT0000.FPT")));
    EXPECT_TRUE(exists(QStringLiteral("OPNT0000.CDX")));
    std::unique_ptr<xbase::Table> copy = xbase::Table::open(host(QStringLiteral("OPNT0000.DBF")));
    // The three rows of writeSmallStandard, all carried over into the copy.
    EXPECT_EQ(copy->recCount(), 3u);
    EXPECT_EQ(copy->check(), QString());
    copy->goTop();
    EXPECT_EQ(copy->fieldGet(QStringLiteral("LEGSATZUNG")).toString(), QStringLiteral("Satzung\r\nzweite Zeile"));
}

TEST_F(CatalogueServersTest, ProfileListGetsStandardBackAndMissingTablesAreCopied)
{
    // Prepares a list that holds just the profile Nord with number 7, without Standard and without
    // the table OPNT0007. The function fills the path it is given and closes the table before
    // returning, so the records are written when BUILDTABLEBESIDE goes on.
    ASSERT_TRUE(BUILDTABLEBESIDE(host(kProfileListTable), [](const QString& temp) {
        xbase::Table::create(temp, DBOBJPROF::STRUCTURE(), xbase::Driver::DBFCDX);
        auto t = xbase::Table::open(temp, {false, false, xbase::Driver::DBFCDX, true});
        t->append();
        t->fieldPut(QStringLiteral("NR"), 7);
        t->fieldPut(QStringLiteral("PNAME"), QStringLiteral("Nord"));
        t->fieldPut(QStringLiteral("DATEI"), PROFILETABLENAME(7));
        t->close();
    }));
    DBOBJPROF list;
    ASSERT_TRUE(list.USED());
    EXPECT_EQ(list.RECNO(), 1);
    // Nord from above and the Standard entry added on opening.
    EXPECT_EQ(list.RECCOUNT(), 2);
    // Trailing blanks do not matter, whereas upper and lower case do.
    EXPECT_TRUE(list.LOCATEPROFILE(QStringLiteral("Standard   ")));
    // The test wrote only the list entry for number 7, so this table was made on opening the list.
    EXPECT_TRUE(exists(QStringLiteral("OPNT0007.DBF")));
    EXPECT_TRUE(exists(QStringLiteral("OPNT0000.DBF")));
}

TEST_F(CatalogueServersTest, CurrentProfileFollowsTheStoredName)
{
    {
        // Adds Nord as number 12 beside Standard; the block closes the list before
        // GetCurrentProfile has to look the name up in it.
        DBOBJPROF list;
        ASSERT_TRUE(list.APPEND());
        list.FIELDPUT(QStringLiteral("NR"), 12);
        list.FIELDPUT(QStringLiteral("PNAME"), QStringLiteral("Nord"));
        list.FIELDPUT(QStringLiteral("DATEI"), PROFILETABLENAME(12));
        ASSERT_TRUE(list.SAVERECORD());
    }
    INIFILESPEC ini(QStringLiteral("C:\\DBK\\Orbiplan.INI"));
    // nothing stored: Standard
    EXPECT_EQ(GetCurrentProfile(true), QStringLiteral("C:\\DBK\\OPNT0000.DBF"));
    // With true the answer is the full path with extension, with false the bare table name.
    EXPECT_EQ(GetCurrentProfile(false), QStringLiteral("OPNT0000"));

    struct Case {
        const char* acadVersion;
        const char* iniName;
        const char* registryName;
        const char* expected;
    } cases[] = {
        {"", "", "Nord", "OPNT0012"}, // the registry decides
        {"15.0", "Nord", "", "OPNT0000"}, // only exactly "15" sends it to the INI file
        {"15", "Nord", "", "OPNT0012"},
        {"15", "", "Nord", "OPNT0000"},
        {"", "", "nord", "OPNT0000"}, // names keep their case
        {"", "", "Süd", "OPNT0000"}, // not in the list: Standard
    };
    // Each case writes all three values, so nothing is left over from the one before. The source
    // that is not asked is no fallback: with version 15, an empty INI name and Nord in the
    // registry, the answer is OPNT0000, not OPNT0012. With 15.0 the registry is asked, and its
    // empty name gives Standard although the INI file says Nord.
    for (const Case& c : cases) {
        ini.WRITESTRING(QStringLiteral("System"), QStringLiteral("ACADVersion"), QString::fromUtf8(c.acadVersion));
        ini.WRITESTRING(QStringLiteral("System"), QStringLiteral("Profil"), QString::fromUtf8(c.iniName));
        RegistryWrite(QStringLiteral("CU"), kProductKey, QStringLiteral("CurrentProfile"), QString::fromUtf8(c.registryName));
        EXPECT_EQ(GetCurrentProfile(false), QString::fromUtf8(c.expected))
            << c.acadVersion << " / " << c.iniName << " / " << c.registryName;
    }

    // the catalogue server opens the current profile's table, making it when missing
    RegistryWrite(QStringLiteral("CU"), kProductKey, QStringLiteral("CurrentProfile"), QStringLiteral("Nord"));
    // Any version other than 15 leaves the choice to the registry, where Nord was just stored, so
    // the catalogue must be OPNT0012.
    ini.WRITESTRING(QStringLiteral("System"), QStringLiteral("ACADVersion"), QString());
    DBOBJVERW catalogue;
    ASSERT_TRUE(catalogue.USED());
    EXPECT_EQ(catalogue.FILENAME(), QStringLiteral("OPNT0012"));
    EXPECT_EQ(catalogue.ORDERNAME(), kCatalogueOrder);
    EXPECT_TRUE(catalogue.SEEKCODE(QStringLiteral("05101")));
    EXPECT_TRUE(exists(QStringLiteral("OPNT0012.CDX")));
}

} // namespace

namespace {

TEST_F(CatalogueServersTest, BrokenProfileListIsReportedAndKept)
{
    // The hex escape ends at the g, which is no hex digit. If the text after it began with a
    // letter from a to f, that letter would become part of the escape.
    const QByteArray broken("\x03garbage that is far too short");
    ASSERT_TRUE(orbi::test::writeHostFile(host(kProfileListTable), broken));
    DBOBJPROF list;
    EXPECT_FALSE(list.USED());
    // A list that could not be opened finds no profile, not even Standard.
    EXPECT_FALSE(list.LOCATEPROFILE(kStandardProfile));
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_EQ(GetCurrentProfile(true), QString());
    DBOBJVERW catalogue; // no current profile: closed, nothing made
    EXPECT_FALSE(catalogue.USED());
    // Unlike a missing list, a damaged one is not made again, as that would lose the profiles the
    // user had entered.
    EXPECT_EQ(orbi::test::readHostFile(host(kProfileListTable)), broken);
    EXPECT_FALSE(exists(QStringLiteral("OPNT0000.DBF")));
}

} // namespace

namespace {

// The counter object of the start-up as the servers reach it: by name, through the meta-object.
class FakeCounter : public QObject {
    Q_OBJECT
public:
    // Q_INVOKABLE is what lets the servers call this by name; without it the meta-object would not
    // know the method. As the class is declared in a .cpp file, the .moc include at the end is
    // needed too.
    Q_INVOKABLE qint64 NEWID(const QString& key)
    {
        keys << key;
        // The key is added before counting, so the first call gives 42 and the second 43.
        return 41 + keys.size();
    }
    QStringList keys;
};

TEST_F(CatalogueServersTest, NewProfileListDrawsItsNumberFromTheCounter)
{
    // Declared before both lists and so destroyed after them, which keeps the counter alive as
    // long as a list might call it.
    FakeCounter counter;
    SetGlobalObject(QStringLiteral("DBZAEHLER"), static_cast<QObject*>(&counter));
    DBOBJPROF list;
    ASSERT_TRUE(list.USED());
    // The counter is asked exactly once, with the name of the list table as key.
    EXPECT_EQ(counter.keys, QStringList{QStringLiteral("OBJPROF")});
    EXPECT_EQ(list.FIELDGET(QStringLiteral("NR")).toInt(), 42);
    EXPECT_EQ(list.FIELDGETTRIM(QStringLiteral("DATEI")).toString(), QStringLiteral("OPNT0042"));
    EXPECT_TRUE(exists(QStringLiteral("OPNT0042.DBF")));
    // a deleted Standard does not count: it is made again
    ASSERT_TRUE(list.DELETERECORD());
    // Closes the list so that the next server opens it afresh and has to look for Standard again.
    list.CLOSE();
    DBOBJPROF again;
    EXPECT_TRUE(again.LOCATEPROFILE(kStandardProfile));
    // The new entry draws a second number, 41 + 2 = 43, and does not take back the 42 of the
    // deleted one.
    EXPECT_EQ(again.FIELDGETTRIM(QStringLiteral("DATEI")).toString(), QStringLiteral("OPNT0043"));
}

} // namespace

#include "catalogueservers_test.moc"
