// The servers of the balance-schema tables: finding, creating and repairing their tables in the
// work directory, and the keys the schema page and the editor rely on.
#include "maker/dbflbil.h"

#include "maker/globals_store.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orbi::maker {
namespace {

// A file that cannot be opened reads as empty, the same as an empty file, so a before/after
// comparison means something only where the file is known to exist.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only if every byte was accepted. Truncate drops the former content, so a shorter text
// leaves no tail of the old file behind.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// googletest builds a new fixture object for each test, so every test starts with an empty work
// directory of its own. The drive mapping, the global and the deleted switch live outside the
// object and have to be undone by hand in TearDown.
class SchemaTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("PLANUNG/DBK")));
        vfs::setDrive(QLatin1Char('C'), dir.path());
        // The trailing backslash is part of the value: the servers' FULLPATH is expected to be
        // this text followed directly by the file name.
        SetGlobal(QStringLiteral("CDBKPATH"), QStringLiteral("C:\\PLANUNG\\DBK\\"));
        // With this on, moves and seeks pass over records marked deleted. RECCOUNT still counts
        // them until a pack.
        MYSERVER::SETDELETED(true);
    }
    // The lambda writes to errors, which is declared further down and so is built later and
    // destroyed earlier than this member. It may therefore run only between the fixture's
    // construction and destruction.
    Service<MYSERVER::ErrorHandler>::Scoped m_handler =
        MYSERVER::errorHandler().scoped([this](const xbase::Error& e, const QString&) { errors << e.message(); });
    void TearDown() override
    {
        MYSERVER::SETDELETED(false);
        RemoveGlobal(QStringLiteral("CDBKPATH"));
        vfs::resetToDefaults();
    }
    // Gives the real path behind the virtual folder. With an empty name it yields the folder
    // itself with a closing slash, which the directory listings and the demo tests use.
    QString host(const QString& name) const { return dir.path() + QStringLiteral("/PLANUNG/DBK/") + name; }

    // Appends one node the way the editor writes it.
    static void addNode(DBFLBILDEF& t, int schema, int art, const QString& name, int ebene, const QString& code,
                        const QString& parent)
    {
        // An ASSERT in a helper leaves only the helper. The calling test records the failure and
        // goes on, so later mismatches there can stem from a node that was never appended.
        ASSERT_TRUE(t.APPEND());
        t.FIELDPUT(QStringLiteral("BIL_NR"), schema);
        t.FIELDPUT(QStringLiteral("ART"), art);
        t.FIELDPUT(QStringLiteral("NAME"), name);
        t.FIELDPUT(QStringLiteral("EBENE"), ebene);
        t.FIELDPUT(QStringLiteral("CODE_NR"), code);
        // The parent has to be passed in upper case: the NAME order is built on UPPER(NAME), while
        // the PARENTNAME order takes the field as it stands, so only an upper-case value matches
        // its parent's key.
        t.FIELDPUT(QStringLiteral("PARENTNAME"), parent);
        ASSERT_TRUE(t.SAVERECORD());
    }
    // Names of the nodes a seek in an order reaches while the key keeps the prefix.
    static QStringList namesFrom(DBFLBILDEF& t, const QString& order, const QString& key)
    {
        // Seeks the first key with the prefix, then skips until a key no longer starts with it.
        // The server is left in the given order, behind the last match, so a caller must set order
        // and position again before relying on them.
        QStringList names;
        t.SETORDER(order);
        if (!t.SEEK(key))
            return names;
        // The end is tested first, since behind the last record there is no key to compare. Schema
        // keys have a fixed width, so the prefix "  1" does not also take in " 10".
        while (!t.EOF_() && QString::fromLatin1(t.table()->currentKey(t.INDEXORD())).startsWith(key)) {
            names << t.FIELDGETTRIM(QStringLiteral("NAME")).toString();
            t.SKIP(1);
        }
        return names;
    }

    QTemporaryDir dir;
    QStringList errors;
};

// The constructors alone do the work here: opening a server whose files are absent has to leave a
// complete table with its index. The first server is closed at the end of its block, while the
// second is still open when the directory is listed.
TEST_F(SchemaTablesTest, MissingTablesAreCreatedWithTheirOrdersAndOpenedSharedAndWritable)
{
    {
        DBFLBIL schemas;
        ASSERT_TRUE(schemas.USED());
        EXPECT_TRUE(schemas.SHARED());
        EXPECT_FALSE(schemas.READONLY());
        EXPECT_EQ(schemas.FULLPATH(), QStringLiteral("C:\\PLANUNG\\DBK\\FLBIL.DBF"));
        EXPECT_EQ(schemas.DBSTRUCT(), FLBILSTRUCTURE());
        EXPECT_EQ(schemas.ORDERNAME(), QStringLiteral("FLBILN"));
        EXPECT_EQ(schemas.table()->orderInfo(1).keyExpr, QStringLiteral("UPPER(NAME)"));
        EXPECT_TRUE(schemas.SETORDER(QStringLiteral("FlBiln"))); // the tag as the schema page spells it
    }
    DBFLBILDEF nodes;
    ASSERT_TRUE(nodes.USED());
    EXPECT_TRUE(nodes.SHARED());
    EXPECT_EQ(nodes.DBSTRUCT(), FLBILDEFSTRUCTURE());
    QStringList orders;
    // Orders are numbered from 1 to ORDERCOUNT inclusive.
    for (int i = 1; i <= nodes.ORDERCOUNT(); ++i)
        orders << nodes.ORDERNAME(i) + QLatin1Char('=') + nodes.table()->orderInfo(i).keyExpr;
    // Every key opens with the schema number in three places, so one schema's nodes lie together
    // in each order. A node of schema 10 on level 2 has the EBENE key " 102". CODE adds the
    // parent, which tells apart equal codes under different parents.
    EXPECT_EQ(orders, (QStringList{"EBENE=STR(BIL_NR,3)+STR(EBENE,1)", "NAME=STR(BIL_NR,3)+UPPER(NAME)",
                                   "CODE=STR(BIL_NR,3)+CODE_NR+PARENTNAME", "PARENTNAME=STR(BIL_NR,3)+PARENTNAME"}));
    EXPECT_TRUE(QFile::exists(host(QStringLiteral("FLBIL.CDX"))));
    EXPECT_TRUE(QFile::exists(host(QStringLiteral("FLBILDEF.CDX"))));
    // nothing of the building is left beside the tables (the intent log of a table open shared
    // lives as long as its users)
    QStringList left = QDir(host(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.removeIf([](const QString& n) { return n.endsWith(QLatin1String(".intents")); });
    // The four are the DBF and the CDX of each of the two tables.
    EXPECT_EQ(left.size(), 4) << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// The first block creates and fills the table and closes it at its end, so the bytes taken
// afterwards are the finished file. Opening, moving and seeking must not change one of them.
TEST_F(SchemaTablesTest, PresentTablesAreKeptAndTheSchemaListStartsAtTheFirstName)
{
    {
        DBFLBIL schemas;
        for (const auto& [name, nr] : {std::pair{"Wohnen", 2}, {"bestand", 1}, {"Planung", 3}}) {
            ASSERT_TRUE(schemas.APPEND());
            schemas.FIELDPUT(QStringLiteral("NAME"), QString::fromLatin1(name));
            schemas.FIELDPUT(QStringLiteral("BIL_NR"), nr);
            ASSERT_TRUE(schemas.SAVERECORD());
        }
    }
    const QByteArray before = readAll(host(QStringLiteral("FLBIL.DBF")));
    DBFLBIL schemas;
    ASSERT_TRUE(schemas.USED());
    EXPECT_EQ(schemas.RECCOUNT(), 3);
    // The order compares upper-case names, BESTAND, PLANUNG, WOHNEN, so the second record appended
    // comes first. By plain character codes the lower-case "bestand" would come last.
    EXPECT_EQ(schemas.FIELDGETTRIM(QStringLiteral("NAME")).toString(), QStringLiteral("bestand"));
    // Moves off the first name, so that the next check shows that SETORDER goes back to the top
    // even when the order was active already.
    schemas.SKIP(1);
    ASSERT_TRUE(schemas.SETORDER(QStringLiteral("FlBilN")));
    EXPECT_EQ(schemas.FIELDGETTRIM(QStringLiteral("NAME")).toString(), QStringLiteral("bestand"));
    // a seek with an upper-case beginning lands on the first name that begins so
    EXPECT_TRUE(schemas.SEEK(QStringLiteral("WOHN")));
    EXPECT_EQ(schemas.FIELDGET(QStringLiteral("BIL_NR")).toInt(), 2);
    schemas.CLOSE();
    EXPECT_EQ(readAll(host(QStringLiteral("FLBIL.DBF"))), before);
}

// The cases run one after another on the same two records, and each starts from the index the
// previous round repaired. All servers and tables are closed before the next damage is done,
// because each lives in its own block or lambda.
TEST_F(SchemaTablesTest, MissingWrongOrUnreadableOrdersAreBuiltAgainFromTheRecords)
{
    {
        DBFLBILDEF nodes;
        addNode(nodes, 1, 0, QStringLiteral("Gesamt"), 1, QString(), QStringLiteral("ROOT"));
        addNode(nodes, 1, 1, QStringLiteral("01103 Allgemeine Wohngebiete"), 2, QStringLiteral("01103"),
                QStringLiteral("GESAMT"));
    }
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const QString cdx = host(QStringLiteral("FLBILDEF.CDX"));
    const Case cases[] = {
        {"index file lost", [&] { QFile::remove(cdx); }},
        {"one order lost",
         [&] {
             auto t = xbase::Table::open(host(QStringLiteral("FLBILDEF.DBF")), {false, false, xbase::Driver::DBFCDX, true});
             t->deleteOrder(QStringLiteral("CODE"));
         }},
        {"order with another key",
         [&] {
             auto t = xbase::Table::open(host(QStringLiteral("FLBILDEF.DBF")), {false, false, xbase::Driver::DBFCDX, true});
             // This key lacks the schema number, so the tag is present under the right name but "
             // 1GESAMT" could not be found in it. Checking tag names alone would miss this case.
             t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("NAME"));
         }},
        {"index file unreadable", [&] { ASSERT_TRUE(writeAll(cdx, QByteArray(1536, '\x7f'))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        // Messages from an earlier case would otherwise show up in this case's failure text.
        errors.clear();
        DBFLBILDEF nodes;
        ASSERT_TRUE(nodes.USED()) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(nodes.ORDERCOUNT(), 4);
        EXPECT_EQ(nodes.table()->check(), QString());
        EXPECT_EQ(nodes.RECCOUNT(), 2);
        nodes.SETORDER(QStringLiteral("CODE"));
        // The key is "  1", then the code filled up to ten places, "01103" and five blanks, then
        // the parent. Dropping a blank would shift the parent and the seek would fail.
        EXPECT_TRUE(nodes.SEEK(QStringLiteral("  101103     GESAMT")));
        EXPECT_EQ(nodes.FIELDGETTRIM(QStringLiteral("ART")).toInt(), 1);
        nodes.SETORDER(QStringLiteral("NAME"));
        EXPECT_TRUE(nodes.SEEK(QStringLiteral("  1GESAMT")));
    }
}

// An unreadable DBF is treated differently from an unreadable index: orders can be built from the
// records, but records cannot be built from anything. So the server stays unopened, the bytes stay
// as they are and no index appears beside them.
TEST_F(SchemaTablesTest, ABrokenTableIsReportedAndKept)
{
    ASSERT_TRUE(writeAll(host(QStringLiteral("FLBILDEF.DBF")), "no table at all"));
    {
        // The block ends before the file is compared, so anything the destructor might write would
        // be noticed too.
        DBFLBILDEF nodes;
        EXPECT_FALSE(nodes.USED());
    }
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_EQ(readAll(host(QStringLiteral("FLBILDEF.DBF"))), QByteArray("no table at all"));
    EXPECT_FALSE(QFile::exists(host(QStringLiteral("FLBILDEF.CDX"))));
    // the other table is not affected
    DBFLBIL schemas;
    EXPECT_TRUE(schemas.USED());
}

// The result has to match STR(BIL_NR,3) character for character. Numbers outside 1 to 999 give an
// empty string instead of a key, as 1000 would not fit the three places.
TEST_F(SchemaTablesTest, SchemaNumbersAreThreeRightAlignedPlaces)
{
    EXPECT_EQ(SCHEMANUMBERKEY(7), QStringLiteral("  7"));
    EXPECT_EQ(SCHEMANUMBERKEY(10), QStringLiteral(" 10"));
    EXPECT_EQ(SCHEMANUMBERKEY(999), QStringLiteral("999"));
    EXPECT_EQ(SCHEMANUMBERKEY(0), QString());
    EXPECT_EQ(SCHEMANUMBERKEY(1000), QString());
    EXPECT_EQ(SCHEMANUMBERKEY(-3), QString());
}

// The data is chosen to collide: schema numbers 1 and 10, the same area in both schemas, and "Bau"
// as the beginning of "Bauland".
TEST_F(SchemaTablesTest, KeysKeepSchemasAndSiblingsApart)
{
    DBFLBILDEF nodes;
    ASSERT_TRUE(nodes.USED());
    // schema 10 first, so that record order alone would mislead
    addNode(nodes, 10, 0, QStringLiteral("Summe zehn"), 1, QString(), QStringLiteral("ROOT"));
    addNode(nodes, 10, 1, QStringLiteral("01301 Gewerbegebiete"), 2, QStringLiteral("01301"), QStringLiteral("SUMME ZEHN"));
    addNode(nodes, 1, 0, QStringLiteral("Gesamt"), 1, QString(), QStringLiteral("ROOT"));
    addNode(nodes, 1, 0, QStringLiteral("Bau"), 2, QString(), QStringLiteral("GESAMT"));
    addNode(nodes, 1, 0, QStringLiteral("Bauland"), 2, QString(), QStringLiteral("GESAMT"));
    // The areas carry the same level as their groups, so all five have the EBENE key "  12" and
    // follow in record order. A parent therefore has to be appended before its children for the
    // tree to read correctly.
    addNode(nodes, 1, 1, QStringLiteral("01103 Allgemeine Wohngebiete"), 2, QStringLiteral("01103"), QStringLiteral("BAU"));
    addNode(nodes, 1, 1, QStringLiteral("01301 Gewerbegebiete"), 2, QStringLiteral("01301"), QStringLiteral("BAULAND"));
    addNode(nodes, 1, 1, QStringLiteral("09100 Parkanlage"), 2, QStringLiteral("09100"), QStringLiteral("BAU"));

    // the tree of schema 1: the root first, every node after its parent
    EXPECT_EQ(namesFrom(nodes, QStringLiteral("EBENE"), SCHEMANUMBERKEY(1)),
              (QStringList{"Gesamt", "Bau", "Bauland", "01103 Allgemeine Wohngebiete", "01301 Gewerbegebiete",
                           "09100 Parkanlage"}));
    EXPECT_EQ(namesFrom(nodes, QStringLiteral("EBENE"), SCHEMANUMBERKEY(10)),
              (QStringList{"Summe zehn", "01301 Gewerbegebiete"}));
    // a schema without nodes finds nothing in any order
    for (const char* order : {"EBENE", "NAME", "CODE", "PARENTNAME"}) {
        nodes.SETORDER(QString::fromLatin1(order));
        EXPECT_FALSE(nodes.SEEK(SCHEMANUMBERKEY(2))) << order;
    }
    // the children of "Bau" are not those of "Bauland"
    nodes.SETORDER(QStringLiteral("PARENTNAME"));
    QStringList children;
    ASSERT_TRUE(nodes.SEEK(SCHEMANUMBERKEY(1) + QStringLiteral("BAU")));
    // The seek only finds the start. Comparing the whole trimmed parent ends the loop at
    // "BAULAND", which a prefix test for "BAU" would let through, and the number ends it at the
    // next schema.
    while (!nodes.EOF_() && nodes.FIELDGET(QStringLiteral("BIL_NR")).toInt() == 1
           && nodes.FIELDGETTRIM(QStringLiteral("PARENTNAME")).toString() == QStringLiteral("BAU")) {
        children << nodes.FIELDGETTRIM(QStringLiteral("NAME")).toString();
        nodes.SKIP(1);
    }
    EXPECT_EQ(children, (QStringList{"01103 Allgemeine Wohngebiete", "09100 Parkanlage"}));
    // an area by code: the schema page's number and code, the editor's code in 10 places and parent
    nodes.SETORDER(QStringLiteral("CODE"));
    // A key may stop after the code: "  101301" finds the area under whatever parent it has.
    ASSERT_TRUE(nodes.SEEK(SCHEMANUMBERKEY(1) + QStringLiteral("01301")));
    EXPECT_EQ(nodes.FIELDGETTRIM(QStringLiteral("PARENTNAME")).toString(), QStringLiteral("BAULAND"));
    EXPECT_TRUE(nodes.SEEK(SCHEMANUMBERKEY(10) + QStringLiteral("01301     SUMME ZEHN")));
    // The closing blank matters. In schema 1 this code lies under BAULAND, and a seek ending in
    // "BAU" would match the beginning of that parent.
    EXPECT_FALSE(nodes.SEEK(SCHEMANUMBERKEY(1) + QStringLiteral("01301     BAU ")));
    // a node by name, without regard to case
    nodes.SETORDER(QStringLiteral("NAME"));
    EXPECT_TRUE(nodes.SEEK(SCHEMANUMBERKEY(1) + QStringLiteral("BAULAND")));
    EXPECT_FALSE(nodes.SEEK(SCHEMANUMBERKEY(1) + QStringLiteral("SUMME")));
}

// Covers the editor's removal step by step, then a pack that succeeds and one that another user
// prevents.
TEST_F(SchemaTablesTest, DeletedNodesAreBlankedAndPackingKeepsParentsBeforeChildren)
{
    DBFLBILDEF nodes;
    ASSERT_TRUE(nodes.USED());
    addNode(nodes, 1, 0, QStringLiteral("Gesamt"), 1, QString(), QStringLiteral("ROOT"));
    addNode(nodes, 1, 0, QStringLiteral("Bau"), 2, QString(), QStringLiteral("GESAMT"));
    addNode(nodes, 1, 1, QStringLiteral("01103 Allgemeine Wohngebiete"), 2, QStringLiteral("01103"), QStringLiteral("BAU"));
    addNode(nodes, 1, 0, QStringLiteral("Grün"), 2, QString(), QStringLiteral("GESAMT"));
    addNode(nodes, 1, 1, QStringLiteral("09100 Parkanlage"), 2, QStringLiteral("09100"), QStringLiteral("GRÜN"));

    // the editor removes the group "Bau" with its area: blank, then mark deleted
    for (const QString& name : {QStringLiteral("BAU"), QStringLiteral("01103 ALLGEMEINE WOHNGEBIETE")}) {
        nodes.SETORDER(QStringLiteral("NAME"));
        ASSERT_TRUE(nodes.SEEK(SCHEMANUMBERKEY(1) + name));
        // The table is open shared, so the record is locked before it is changed.
        ASSERT_TRUE(nodes.RLOCK());
        ASSERT_TRUE(nodes.BLANKRECORD());
        // Blanking changes the key in the active order, yet the server must still stand on the
        // same record, or the following delete would hit another one.
        EXPECT_EQ(nodes.FIELDGETTRIM(QStringLiteral("NAME")).toString(), QString());
        ASSERT_TRUE(nodes.DELETERECORD());
    }
    nodes.SETORDER(QStringLiteral("NAME"));
    EXPECT_FALSE(nodes.SEEK(SCHEMANUMBERKEY(1) + QStringLiteral("BAU")));
    // The pack runs under a file lock, which is released afterwards. The server must come out of
    // it shared again and in the order it had before.
    ASSERT_TRUE(nodes.FLOCK());
    ASSERT_TRUE(nodes.PACK()) << errors.join(QLatin1Char('\n')).toStdString();
    nodes.UNLOCK();
    EXPECT_TRUE(nodes.SHARED());
    EXPECT_EQ(nodes.ORDERNAME(), QStringLiteral("NAME"));
    // Five records were appended and two marked deleted. The remaining three keep their record
    // order, on which parents before children depends.
    EXPECT_EQ(nodes.RECCOUNT(), 3);
    EXPECT_EQ(namesFrom(nodes, QStringLiteral("EBENE"), SCHEMANUMBERKEY(1)),
              (QStringList{"Gesamt", "Grün", "09100 Parkanlage"}));

    // somebody else holds the table: no pack, the table stays as it is and open
    nodes.SETORDER(QStringLiteral("NAME"));
    ASSERT_TRUE(nodes.SEEK(SCHEMANUMBERKEY(1) + QStringLiteral("09100")));
    ASSERT_TRUE(nodes.DELETE());
    DBFLBILDEF other;
    ASSERT_TRUE(other.USED());
    EXPECT_FALSE(nodes.PACK());
    EXPECT_TRUE(nodes.USED());
    // The area marked deleted just before is still counted, which shows that the refused pack
    // removed nothing.
    EXPECT_EQ(nodes.RECCOUNT(), 3);
}

} // namespace
} // namespace orbi::maker

namespace orbi::maker {
namespace {

// The first part checks the files written into an empty directory, the second a repeated call, the
// third a counter that gives no usable number.
TEST_F(SchemaTablesTest, TheDemoSchemaIsWrittenOnceAndReadsAsATree)
{
    QStringList written;
    QString error;
    int drawn = 0;
    // The counter yields 7 on its first call, 1 + 6, and that has to turn up as the schema's
    // number. The folder is passed as a real path, not as a virtual one.
    ASSERT_TRUE(WRITEDEMOSCHEMA(host(QString()), [&drawn] { return qint64(++drawn + 6); }, &written, &error))
        << error.toStdString();
    EXPECT_EQ(written, (QStringList{"FLBILDEF.CDX", "FLBILDEF.DBF", "FLBIL.CDX", "FLBIL.DBF"}));
    EXPECT_EQ(drawn, 1);
    {
        DBFLBIL schemas;
        ASSERT_TRUE(schemas.USED());
        EXPECT_EQ(schemas.FIELDGETTRIM(QStringLiteral("NAME")).toString(), QStringLiteral("Flächennutzung"));
        EXPECT_EQ(schemas.FIELDGET(QStringLiteral("BIL_NR")).toInt(), 7);
        DBFLBILDEF nodes;
        ASSERT_TRUE(nodes.USED());
        EXPECT_EQ(nodes.table()->check(), QString());
        const QStringList tree = namesFrom(nodes, QStringLiteral("EBENE"), SCHEMANUMBERKEY(7));
        ASSERT_EQ(tree.size(), 8);
        EXPECT_EQ(tree.first(), QStringLiteral("Plangebiet gesamt"));
        // every node's parent comes before it
        QStringList seen{QStringLiteral("ROOT")};
        nodes.SETORDER(QStringLiteral("EBENE"));
        // Runs to the end of the table without checking the schema number, which works because the
        // demo schema is the only one in it.
        for (nodes.SEEK(SCHEMANUMBERKEY(7)); !nodes.EOF_(); nodes.SKIP(1)) {
            EXPECT_TRUE(seen.contains(nodes.FIELDGETTRIM(QStringLiteral("PARENTNAME")).toString()));
            // Kept in upper case because PARENTNAME holds the parent's name that way.
            seen << nodes.FIELDGETTRIM(QStringLiteral("NAME")).toString().toUpper();
            // Nodes with ART 1 carry their code at the start of the name, followed by a blank, as
            // in "01103 Allgemeine Wohngebiete".
            if (nodes.FIELDGET(QStringLiteral("ART")).toInt() == 1) {
                EXPECT_TRUE(nodes.FIELDGETTRIM(QStringLiteral("NAME")).toString().startsWith(
                    nodes.FIELDGETTRIM(QStringLiteral("CODE_NR")).toString() + QLatin1Char(' ')));
            }
        }
        nodes.SETORDER(QStringLiteral("CODE"));
        EXPECT_TRUE(nodes.SEEK(SCHEMANUMBERKEY(7) + QStringLiteral("01103")));
    }
    // a second run, or a user's own tables, leave everything as it is
    const QByteArray before = readAll(host(QStringLiteral("FLBILDEF.DBF")));
    written.clear();
    // Finding the tables present counts as success, and the counter is not touched, so no schema
    // number is used up.
    EXPECT_TRUE(WRITEDEMOSCHEMA(host(QString()), [&drawn] { return qint64(++drawn); }, &written));
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(readAll(host(QStringLiteral("FLBILDEF.DBF"))), before);
    // no number from the counter: nothing is written
    QTemporaryDir other;
    // Zero lies outside the range SCHEMANUMBERKEY accepts. The call fails before anything reaches
    // the directory, and the list of written files may be left out.
    EXPECT_FALSE(WRITEDEMOSCHEMA(other.path(), [] { return qint64(0); }, nullptr, &error));
    EXPECT_TRUE(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
} // namespace orbi::maker
