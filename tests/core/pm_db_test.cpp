// The project table class, its field descriptions and orders, the look-up of a project by name,
// and the drawing-notes layout class.
#include "store_fixture.h"

#include "core/dbzeichnung_vo.h"
#include "core/pm_DB_VO.h"

using namespace orbi;
using core::PM_DB;
using core::PM_DB_VO;

namespace {

// Base for the tests that need a filled project table: SetUp runs before each test and lays out
// the table, its memo file and its compound index together, as the orders checked below come from
// that index.
class ProjectTableTest : public test::StoreTest {
protected:
    void SetUp() override
    {
        test::StoreTest::SetUp();
        copyFixture("projekte_cdx", {QStringLiteral("PROJEKTE.DBF"), QStringLiteral("PROJEKTE.FPT"),
                                     QStringLiteral("PROJEKTE.CDX")});
    }
};

} // namespace

TEST(ProjectLayout, TwentyNineFieldsWithTheirDescriptions)
{
    // The description list is compared with this structure index by index, so a field added,
    // removed or moved in one has to change in the other at the same position.
    const core::STRUCTURE s = core::PROJEKTESTRUCTURE();
    ASSERT_EQ(s.size(), 29);
    EXPECT_EQ(s.first(), (xbase::FieldDef{QStringLiteral("P_NR"), 'N', 8, 0}));
    EXPECT_EQ(s[2], (xbase::FieldDef{QStringLiteral("INFO"), 'M', 10, 0}));
    EXPECT_EQ(s[17], (xbase::FieldDef{QStringLiteral("FIRSTWRITE"), 'D', 8, 0}));
    EXPECT_EQ(s.last(), (xbase::FieldDef{QStringLiteral("ART"), 'C', 10, 0}));

    const QList<core::FIELDDESCENTRY> d = PM_DB_VO::FIELDDESC();
    ASSERT_EQ(d.size(), 29);
    for (int i = 0; i < 29; ++i) {
        EXPECT_EQ(d[i].name, s[i].name);
        EXPECT_EQ(d[i].symbol, s[i].name);
        // The structure holds the type as a plain character, hence the conversion before the
        // comparison.
        EXPECT_EQ(d[i].spec->type(), QLatin1Char(s[i].type));
        EXPECT_EQ(d[i].spec->length(), s[i].len);
        EXPECT_EQ(d[i].spec->decimals(), 0);
        // The prefix is lower case while the field name keeps its capitals, for example
        // "pm_db_vo_P_NR".
        EXPECT_EQ(d[i].spec->hyperLabel().helpContext, QStringLiteral("pm_db_vo_") + s[i].name);
        EXPECT_TRUE(d[i].spec->hyperLabel().description.isEmpty());
    }
    core::PM_DB_VO_P_NAME name;
    // Captions follow from the field name: underscores become blanks and each word keeps only its
    // first capital, so AKT_ZEICH gives "Akt Zeich".
    EXPECT_EQ(name.hyperLabel().caption, QStringLiteral("P Name"));
    EXPECT_EQ(core::PM_DB_VO_AKT_ZEICH().hyperLabel().caption, QStringLiteral("Akt Zeich"));
    EXPECT_EQ(core::PM_DB_VO_INFO_1().hyperLabel().caption, QStringLiteral("Info 1"));
    // Asked for in lower case on purpose: the look-up by field name ignores case.
    const ui::FieldInfo info = PM_DB_VO::fieldInfo(QStringLiteral("z_pfad"));
    EXPECT_EQ(info.caption, QStringLiteral("Z Pfad"));
    EXPECT_EQ(info.width, 200);

    const QList<core::INDEXDESC> idx = PM_DB_VO::INDEXLIST();
    ASSERT_EQ(idx.size(), 1);
    EXPECT_EQ(idx[0].name, QStringLiteral("PROJEKTE"));
    ASSERT_EQ(idx[0].orders.size(), 2);
    EXPECT_EQ(idx[0].orders[0].key, QStringLiteral("UPPER(P_NAME)"));
    EXPECT_EQ(idx[0].orders[1].name, QStringLiteral("PROJ_NR"));
    // Duplicates are allowed in the number order, so two projects may carry the same number.
    EXPECT_TRUE(idx[0].orders[1].duplicates && idx[0].orders[1].ascending);
}

TEST_F(ProjectTableTest, ProjectWindowsTableIsSharedAndWritableWhateverTheCallerAsks)
{
    // The arguments ask for exclusive and read-only use; the checks below show that the class
    // overrides both.
    PM_DB db(QString(), false, true);
    ASSERT_TRUE(db.USED());
    EXPECT_TRUE(db.SHARED());
    EXPECT_FALSE(db.READONLY());
    // Opened while db still holds the table, which works only because the first window is shared.
    PM_DB other; // a second window on the same table
    EXPECT_TRUE(other.USED());
    // Order 1 controls at once; the table stands on its first record in that order.
    EXPECT_EQ(db.INDEXORD(), 1);
    EXPECT_EQ(db.ORDERNAME(1), QStringLiteral("PROJEKTE"));
    // Record 15 rather than 1 shows that the opening position comes from the name order and not
    // from the physical order.
    EXPECT_EQ(db.RECNO(), 15); // the empty name sorts first
    EXPECT_EQ(db.HYPERLABELNAME(), QStringLiteral("PM_DB_VO"));
    EXPECT_EQ(db.HYPERLABELCAPTION(), QStringLiteral("pm_db_vo"));

    // The accessors read and write through the server; the project number's key.
    db.GOTO(1);
    EXPECT_EQ(db.P_NR().toDouble(), 1000.0);
    EXPECT_EQ(db.P_NAME().toString().trimmed(), QStringLiteral("Bebauungsplan Nr. 12 Südstadt"));
    // The numeric key is text of the field's width of 8, right-aligned: 1000 becomes four blanks
    // and four digits, which lets numbers of different length sort by value.
    EXPECT_EQ(db.table()->currentKey(2), QByteArray("    1000"));
    EXPECT_TRUE(db.setART(QStringLiteral("BPLAN")));
    EXPECT_TRUE(db.SAVERECORD());
    EXPECT_EQ(db.ART().toString().trimmed(), QStringLiteral("BPLAN"));
    // The same field is also reachable by name through Qt's property system and must show the
    // saved value.
    EXPECT_EQ(db.property("ART").toString().trimmed(), QStringLiteral("BPLAN"));
}

TEST_F(ProjectTableTest, NamesInAnyCaseGiveTheSameKey)
{
    // This is a static setting of the table class, not of one table, and it is made before the
    // table is opened.
    xbase::Table::setHideDeleted(false);
    PM_DB db;
    QMap<QString, QByteArray> keys;
    for (int r = 1; r <= db.RECCOUNT(); ++r) {
        db.GOTO(r);
        const QString n = db.P_NAME().toString().trimmed();
        // The map is keyed by the exact spelling, so records that repeat a spelling share one
        // entry and only distinct spellings are counted.
        if (n.compare(QLatin1String("Rathausplatz"), Qt::CaseInsensitive) == 0)
            keys.insert(n, db.table()->currentKey(1));
    }
    ASSERT_EQ(keys.size(), 3); // "RATHAUSPLATZ", "Rathausplatz", "rathausplatz"
    for (const QByteArray& k : keys) {
        EXPECT_EQ(k, keys.first());
        // The key covers the full field width: the 12 letters of the name are followed by 188
        // blanks.
        EXPECT_EQ(k.size(), 200);
        EXPECT_TRUE(k.startsWith("RATHAUSPLATZ "));
    }
}

TEST_F(ProjectTableTest, ProjectsAreFoundByTheirWholeName)
{
    struct Case {
        QString name;
        bool exists;
    };
    const Case cases[] = {
        {QStringLiteral("Wohngebiet Am Hang"), true},   // not "Wohngebiet Am Hang II"
        {QStringLiteral("  wohngebiet am hang  "), true}, // trimmed, any case
        {QStringLiteral("Wohngebiet"), false},          // a beginning is no name
        {QStringLiteral("Bahnhofstraße 1"), true},      // not "Bahnhofstraße 10"
        {QStringLiteral("BAHNHOFSTRAßE 10"), true},     // ß stays ß in upper case
        {QStringLiteral("äußere ringstraße"), true},
        {QStringLiteral("Einrückung mit Leerzeichen"), true}, // stored with leading blanks
        {QString(), false},
        {QStringLiteral("Gibt es nicht"), false},
    };
    PM_DB db;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The first live record, in the name order, whose whole trimmed upper-case name matches.
        const QByteArray wanted = core::PROJECTNAMEKEY(c.name.trimmed());
        int expected = 0;
        // Walking down lets the lowest matching record win, since each later match overwrites the
        // earlier one: with matches at 9 and 4, the result is 4. An empty name never enters the
        // loop and stays at 0, although a record with an empty name exists.
        for (int r = db.RECCOUNT(); r >= 1 && !wanted.isEmpty(); --r) {
            db.GOTO(r);
            // The stored name is trimmed after the conversion, so leading blanks in the table
            // don't prevent a match.
            if (!db.DELETED() && core::PROJECTNAMEKEY(db.P_NAME().toString()).trimmed() == wanted)
                expected = r;
        }
        EXPECT_EQ(expected != 0, c.exists);
        // For a non-empty name the scan above has left the table on record 1, so the position
        // checked below is the work of the search itself.
        EXPECT_EQ(core::FINDPROJECT(db, c.name), expected);
        // A miss leaves the table at its end, and callers can't count on the former record still
        // being current.
        EXPECT_EQ(db.EOF_(), expected == 0);
        if (expected) {
            EXPECT_EQ(db.RECNO(), expected);
        }
        EXPECT_EQ(db.INDEXORD(), 1); // the order stays
        // The same search on a plain table, with no order selected here, has to give the same
        // record as through the server.
        auto t = open(dbk("PROJEKTE.DBF"));
        EXPECT_EQ(static_cast<int>(core::FINDPROJECT(*t, c.name)), expected);
    }
}

TEST_F(ProjectTableTest, DeletedProjectsAreNotFound)
{
    xbase::Table::setHideDeleted(false); // the deleted records are even visible
    PM_DB db;
    int missing = 0;
    // These record numbers belong to the fixture data; the assertion on DELETED stops the test if
    // that data changes.
    for (int r : {7, 13, 22, 35, 50}) { // deleted in the fixture
        db.GOTO(r);
        ASSERT_TRUE(db.DELETED());
        // Searching for the deleted record's own name gives either 0 or another, live record that
        // shares the name.
        const int found = db.FINDPROJECT(db.P_NAME().toString());
        EXPECT_NE(found, r);
        if (found == 0) {
            ++missing;
        } else {
            EXPECT_FALSE(db.DELETED()); // a live project of the same name
        }
    }
    // At least one of the names must have no live namesake, otherwise the not-found path would go
    // untested.
    EXPECT_GT(missing, 0);
}

TEST_F(ProjectTableTest, EmptyTableOpensAtItsEnd)
{
    // The filled files have to go first, so that the check below creates an empty table in their
    // place.
    for (const char* f : {"PROJEKTE.DBF", "PROJEKTE.FPT", "PROJEKTE.CDX"})
        QFile::remove(dbk(f));
    ASSERT_TRUE(core::CHKPROJEKTDB());
    PM_DB db;
    ASSERT_TRUE(db.USED());
    EXPECT_TRUE(db.EOF_());
    EXPECT_EQ(db.INDEXORD(), 1);
    EXPECT_EQ(db.FINDPROJECT(QStringLiteral("NORD")), 0);
}

TEST_F(ProjectTableTest, AnotherFileTakesTheIndexOfItsOwnFolderOnly)
{
    QDir(host(".")).mkpath(QStringLiteral("ARCHIV"));
    for (const char* f : {"PROJEKTE.DBF", "PROJEKTE.FPT", "PROJEKTE.CDX"})
        ASSERT_TRUE(QFile::copy(dbk(f), host(QStringLiteral("ARCHIV/") + QLatin1String(f))));
    // The same folder as the host's ARCHIV, written as the program's own kind of path.
    PM_DB_VO archive(QStringLiteral("C:\\ARCHIV\\PROJEKTE.DBF"));
    ASSERT_TRUE(archive.USED());
    EXPECT_EQ(archive.CDBFPATH(), QStringLiteral("C:\\ARCHIV\\"));
    EXPECT_EQ(archive.ORDERCOUNT(), 2);
    EXPECT_EQ(archive.INDEXORD(), 1);

    // A copy under another name does not take the project table's index file of its folder:
    // its writes would end up in the orders of another table.
    ASSERT_TRUE(QFile::copy(dbk("PROJEKTE.DBF"), host("ARCHIV/ALT.DBF")));
    ASSERT_TRUE(QFile::copy(dbk("PROJEKTE.FPT"), host("ARCHIV/ALT.FPT")));
    const QByteArray cdxBefore = test::readHostFile(host("ARCHIV/PROJEKTE.CDX"));
    // Given without an extension; the name checked below shows that .DBF is added.
    PM_DB_VO alt(QStringLiteral("C:\\ARCHIV\\ALT"));
    ASSERT_TRUE(alt.USED());
    EXPECT_EQ(alt.ORDERCOUNT(), 0);
    EXPECT_EQ(alt.CNAME(), QStringLiteral("ALT.DBF"));
    alt.GOTO(1);
    // P_NAME is the key field of the first project order, so this write would change PROJEKTE.CDX
    // if that index were attached.
    alt.setP_NAME(QStringLiteral("Umbenannt"));
    EXPECT_TRUE(alt.SAVERECORD());
    EXPECT_EQ(test::readHostFile(host("ARCHIV/PROJEKTE.CDX")), cdxBefore);
}

TEST_F(ProjectTableTest, DrawingNotesLayoutOpensExclusiveInRecordOrder)
{
    // The bare file name NOTIZEN.DBF used further down is resolved against this directory.
    ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\DBK\\")));
    xbase::Table::create(dbk("ACADDWG.DBF"), core::ACADDWGSTRUCTURE(), xbase::Driver::DBFNTX);
    {
        // The block ends the life of this handle before the notes are opened exclusively, which
        // fails while the table is in use elsewhere.
        auto t = open(dbk("ACADDWG.DBF"), false, xbase::Driver::DBFNTX);
        // The first two rows differ only in case and so share one index key; the third sorts
        // before them although it is entered last.
        for (const auto& [p, n] : {std::pair{"p1", "Plan b"}, std::pair{"P1", "PLAN B"}, std::pair{"A", "x"}}) {
            t->append();
            t->fieldPut(u"PROJEKT", QString::fromLatin1(p));
            t->fieldPut(u"NAME", QString::fromLatin1(n));
        }
        t->createOrder(QStringLiteral("ACADDWG"), QStringLiteral("ACADDWG"), QStringLiteral("UPPER(PROJEKT)+UPPER(NAME)"));
    }
    EXPECT_EQ(core::ACADDWGSTRUCTURE().size(), 7);
    EXPECT_EQ(core::DBZEICHNUNG_VO_ZINFO().hyperLabel().helpContext, QStringLiteral("DBZEICHNUNG_VO_ZINFO"));
    EXPECT_EQ(core::DBZEICHNUNG_VO_NAME().length(), 150);

    core::DBZEICHNUNG_VO notes;
    ASSERT_TRUE(notes.USED());
    EXPECT_FALSE(notes.SHARED());
    EXPECT_EQ(notes.DRIVER(), QStringLiteral("DBFNTX"));
    EXPECT_EQ(notes.INDEXORD(), 0); // natural record order
    // In the index order record 3 with project "A" would come first, so standing on record 1
    // confirms that no order controls.
    EXPECT_EQ(notes.RECNO(), 1);
    EXPECT_EQ(notes.ORDERCOUNT(), 1);
    // Both fields enter the key at full width: 150 for NAME leaves 8 for PROJEKT.
    EXPECT_EQ(notes.table()->currentKey(1).size(), 158);
    const QByteArray first = notes.table()->currentKey(1);
    notes.GOTO(2);
    EXPECT_EQ(notes.table()->currentKey(1), first); // the same pair in another case
    EXPECT_EQ(notes.PROJEKT().toString().trimmed(), QStringLiteral("P1"));
    // Exclusive: nobody else gets the table.
    core::DBZEICHNUNG_VO second(QString(), true);
    EXPECT_FALSE(second.USED());
    notes.CLOSE();

    // Another file, shared: it opens so and does not take the notes' index file.
    ASSERT_TRUE(QFile::copy(dbk("ACADDWG.DBF"), dbk("NOTIZEN.DBF")));
    // The memo file has to accompany the copied table under the same new name.
    ASSERT_TRUE(QFile::copy(dbk("ACADDWG.DBT"), dbk("NOTIZEN.DBT")));
    core::DBZEICHNUNG_VO other(QStringLiteral("NOTIZEN.DBF"), true);
    ASSERT_TRUE(other.USED());
    // Unlike the project table class, this one honours the caller's wish for shared use.
    EXPECT_TRUE(other.SHARED());
    EXPECT_EQ(other.ORDERCOUNT(), 0);
}
