// The data dictionary: its delivered content, the reader, table creation, orders and the
// structure migration with its safety (backups, crash at any step, failures, tables in use).
#include "store_fixture.h"

#include "core/dbzeichnung_vo.h"
#include "core/pm_DB_VO.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/xbase/error.h"

#include <QDate>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

using namespace orbi;
using core::DICTIONARYTABLE;
using core::INDEXROW;
using core::STRUCTURE;
using xbase::FieldDef;

namespace {

// A customer table of the tests' own: the dictionary knows seven fields, five with defaults.
DICTIONARYTABLE kundenEntry()
{
    DICTIONARYTABLE t;
    t.nr = 7;
    t.name = QStringLiteral("KUNDEN");
    // Only NAME and INFO exist in the table makeKunden writes, so a migration has to add the other
    // five. Each default is text, whatever the field type: "01.02.2003" is day, month, year and
    // ends up as QDate(2003, 2, 1), and "T" becomes true.
    t.fields = {
        {FieldDef{QStringLiteral("NAME"), 'C', 20, 0}, QString()},
        {FieldDef{QStringLiteral("INFO"), 'M', 10, 0}, QString()},
        {FieldDef{QStringLiteral("NUMMER"), 'N', 6, 0}, QStringLiteral("0")},
        {FieldDef{QStringLiteral("SEIT"), 'D', 8, 0}, QStringLiteral("01.02.2003")},
        {FieldDef{QStringLiteral("AKTIV"), 'L', 1, 0}, QStringLiteral("T")},
        {FieldDef{QStringLiteral("BEMERK"), 'C', 30, 0}, QStringLiteral("neu")},
        {FieldDef{QStringLiteral("NOTIZ"), 'M', 10, 0}, QStringLiteral("Zeile 1\r\nZeile 2")},
    };
    // The position counts: NUMMER is the second row and has to come back as order 2. Its key needs
    // a field the old table lacks, so it can be built only after the migration.
    t.indexes = {{QStringLiteral("KUNDEN"), QStringLiteral("NAME"), QStringLiteral("UPPER(NAME)")},
                 {QStringLiteral("KUNDEN"), QStringLiteral("NUMMER"), QStringLiteral("STR(NUMMER,6,0)")}};
    return t;
}

// A table without memo that gains one.
DICTIONARYTABLE orteEntry()
{
    DICTIONARYTABLE t;
    t.nr = 8;
    t.name = QStringLiteral("ORTE");
    // The ORTE table built in the tests has ORT and LAND, two fields against three here, so PLZ
    // and NOTIZ get added and LAND stays as a field unknown to the dictionary.
    t.fields = {
        {FieldDef{QStringLiteral("ORT"), 'C', 20, 0}, QString()},
        {FieldDef{QStringLiteral("PLZ"), 'C', 5, 0}, QString()},
        {FieldDef{QStringLiteral("NOTIZ"), 'M', 10, 0}, QStringLiteral("ohne Angabe")},
    };
    return t;
}

QList<DICTIONARYTABLE> testContent()
{
    // The two test tables are added to the delivered content instead of replacing it, so lookups
    // run in a dictionary that holds other tables as well.
    QList<DICTIONARYTABLE> c = core::DICTIONARYCONTENT();
    c << kundenEntry() << orteEntry();
    return c;
}

struct Kunde {
    QString name;
    QString info;
    QString extra;
    bool deleted;
};

// Row i is record i + 1. The rows cover what a copy could damage: umlauts, ß and €, a memo with a
// line break, an empty memo, one of 300 characters, an empty EXTRA, and deleted records at 2 and
// 4.
const QList<Kunde> kKunden = {
    {QStringLiteral("Müller"), QStringLiteral("Erste Notiz\r\nmit zwei Zeilen"), QStringLiteral("x1"), false},
    {QStringLiteral("Schmidt"), QString(), QStringLiteral("x2"), true},
    {QStringLiteral("Weiß"), QString(300, QLatin1Char('w')), QString(), false},
    {QStringLiteral("Ärztehaus"), QStringLiteral("gelöscht, aber da"), QStringLiteral("x4"), true},
    {QStringLiteral("Öztürk"), QStringLiteral("€ und ß"), QStringLiteral("x5"), false},
};

// The migration tests share one course: makeKunden writes the old table, CHKSTRUCFROMDIC works on
// it, and expectKundenIntact compares the result with kKunden, the common source of both. The file
// name is a parameter so that other spellings of it can be tried.
class DictionaryTest : public test::StoreTest {
protected:
    // The old customer table: NAME, INFO and a field the dictionary does not know; with an index.
    void makeKunden(const QString& fileName = QStringLiteral("KUNDEN.DBF"), bool withRecords = true)
    {
        const QString path = dbk(fileName);
        // Three fields against the dictionary's seven: the counts have to differ, because with
        // equal counts CHKSTRUCFROMDIC leaves the table alone.
        xbase::Table::create(path,
                             {FieldDef{QStringLiteral("NAME"), 'C', 20, 0}, FieldDef{QStringLiteral("INFO"), 'M', 10, 0},
                              FieldDef{QStringLiteral("EXTRA"), 'C', 5, 0}},
                             xbase::Driver::DBFCDX);
        auto t = open(path, false);
        if (withRecords) {
            for (const Kunde& k : kKunden) {
                t->append();
                t->fieldPut(u"NAME", k.name);
                t->fieldPut(u"INFO", k.info);
                t->fieldPut(u"EXTRA", k.extra);
                if (k.deleted)
                    t->deleteRecord();
            }
        }
        // This gives the old table a KUNDEN.CDX, so that the tests can see the migration remove
        // it.
        t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)"));
        // The table must be closed before a test goes on: one that is still open counts as in use
        // and is not migrated.
        t->close();
    }

    // Every old value, memo and deleted flag is there, whatever the layout.
    void expectKundenIntact(const QString& fileName = QStringLiteral("KUNDEN.DBF"))
    {
        // Records 2 and 4 are deleted and have to be compared too. The setting belongs to all
        // tables, not to this one, so it is switched on again at the end.
        xbase::Table::setHideDeleted(false);
        auto t = open(dbk(fileName));
        // Stops here if the count is wrong, so that the loop does not go to records that do not
        // exist.
        ASSERT_EQ(t->recCount(), static_cast<std::uint32_t>(kKunden.size()));
        for (int i = 0; i < kKunden.size(); ++i) {
            t->goTo(static_cast<std::uint32_t>(i + 1));
            // A character field comes back filled with blanks to its width and is trimmed before
            // comparing. The memo below has a length of its own and is compared exactly, line
            // breaks included.
            EXPECT_EQ(t->fieldGet(u"NAME").toString().trimmed(), kKunden[i].name);
            EXPECT_EQ(t->fieldGet(u"INFO").toString(), kKunden[i].info);
            EXPECT_EQ(t->fieldGet(u"EXTRA").toString().trimmed(), kKunden[i].extra);
            EXPECT_EQ(t->deleted(), kKunden[i].deleted);
        }
        // check() answers with a text; an empty one means it found nothing to report.
        EXPECT_EQ(t->check(), QString());
        xbase::Table::setHideDeleted(true);
    }

    QStringList fieldNames(const QString& fileName)
    {
        QStringList names;
        for (const FieldDef& f : xbase::Table::readStructure(dbk(fileName)))
            names << f.name;
        return names;
    }
};

} // namespace

TEST_F(DictionaryTest, DeliveredContentDescribesTheTablesOfTheSystem)
{
    writeDictionary();
    core::DBSTRUCTURE d;
    ASSERT_TRUE(d.isOpen());

    struct Expect {
        QString table;
        STRUCTURE layout;
        QList<INDEXROW> orders;
    };
    const Expect tables[] = {
        {QStringLiteral("PROJEKTE"), core::PROJEKTESTRUCTURE(),
         {{"PROJEKTE", "PROJEKTE", "UPPER(P_NAME)"}, {"PROJEKTE", "PROJ_NR", "STR(P_NR,8,0)"}}},
        {QStringLiteral("AUTOINC"), core::AUTOINCSTRUCTURE(), {{"AUTOINC", "AUTOINC", "UPPER(SEARCHKEY)"}}},
        {QStringLiteral("ACADDWG"), core::ACADDWGSTRUCTURE(), {{"ACADDWG", "ACADDWG", "UPPER(PROJEKT)+UPPER(NAME)"}}},
    };
    for (const Expect& e : tables) {
        // Names are matched in upper case; the fields come in the order of their names.
        const STRUCTURE got = d.GETSTRUCTURE(e.table.toLower());
        STRUCTURE sorted = e.layout;
        // The layout functions keep an order of their own while the dictionary answers by field
        // name, so a sorted copy is compared. The same order decides where a migration puts new
        // fields: AKTIV, BEMERK, NOTIZ, NUMMER, SEIT.
        std::sort(sorted.begin(), sorted.end(), [](const FieldDef& a, const FieldDef& b) { return a.name < b.name; });
        EXPECT_EQ(got, sorted) << e.table.toStdString();
        EXPECT_EQ(d.GETINDEX(e.table), e.orders) << e.table.toStdString();
    }
    // A fixed number, because the comparison above takes its expected layout from the program
    // itself and would not notice a field missing on both sides.
    EXPECT_EQ(d.GETSTRUCTURE(QStringLiteral("PROJEKTE")).size(), 29);

    // A name is found as a whole, never by its beginning.
    EXPECT_TRUE(d.GETSTRUCTURE(QStringLiteral("PROJ")).isEmpty());
    // "AUTO" begins "AUTOINC": an index search that accepts a partial key would stop at that table
    // and return its fields.
    EXPECT_TRUE(d.GETSTRUCTURE(QStringLiteral("AUTO")).isEmpty());
    EXPECT_TRUE(d.GETINDEX(QStringLiteral("NICHTDA")).isEmpty());
    // An unknown table and an unknown field both give an empty text instead of an error. Qt treats
    // a null and an empty string as equal here, so callers cannot rely on telling them apart.
    EXPECT_EQ(d.GETDEFAULTVALUE(QStringLiteral("NICHTDA"), QStringLiteral("P_NR")), QString());
    EXPECT_EQ(d.GETDEFAULTVALUE(QStringLiteral("PROJEKTE"), QStringLiteral("NICHTDA")), QString());
}

TEST_F(DictionaryTest, DefaultsAreFoundByWholeFieldNameWithTrailingBlanksRemoved)
{
    writeDictionary(testContent());
    core::DBSTRUCTURE d;
    EXPECT_EQ(d.GETDEFAULTVALUE(QStringLiteral("kunden"), QStringLiteral(" bemerk ")), QStringLiteral("neu"));
    EXPECT_EQ(d.GETDEFAULTVALUE(QStringLiteral("KUNDEN"), QStringLiteral("NUMMER")), QStringLiteral("0"));
    EXPECT_EQ(d.GETDEFAULTVALUE(QStringLiteral("KUNDEN"), QStringLiteral("NUM")), QString());
    // NAME is in the dictionary but has no default. The answer is the same as for the unknown
    // "NUM" above, so an empty default does not show whether a field exists.
    EXPECT_EQ(d.GETDEFAULTVALUE(QStringLiteral("KUNDEN"), QStringLiteral("NAME")), QString());
}

TEST_F(DictionaryTest, MissingDictionaryWarnsAndAnswersEmpty)
{
    ui::TestResponder ui;
    // The message has to be announced before the dictionary object is built. The queries
    // afterwards answer empty.
    ui.expectMessage(QStringLiteral("Dateninkonsistenz"),
                     QStringLiteral("Ich konnte die Datenbanken nicht initialisieren!\r\nBitte installieren Sie das Programm neu!"));
    core::DBSTRUCTURE d;
    EXPECT_FALSE(d.isOpen());
    EXPECT_TRUE(d.GETSTRUCTURE(QStringLiteral("PROJEKTE")).isEmpty());
    EXPECT_TRUE(d.GETINDEX(QStringLiteral("PROJEKTE")).isEmpty());
    EXPECT_EQ(d.GETDEFAULTVALUE(QStringLiteral("PROJEKTE"), QStringLiteral("P_NR")), QString());
}

TEST_F(DictionaryTest, MissingIndexFilesOfTheDictionaryAreBuilt)
{
    writeDictionary();
    // The dictionary tables themselves stay; only their index files go. The assertion also proves
    // that they were there before.
    for (const char* cdx : {"DATABASE.CDX", "STRUCTURE.CDX", "INDEX.CDX"})
        ASSERT_TRUE(QFile::remove(dbk(cdx)));
    {
        // The inner block closes the dictionary before its files are looked at and one of its
        // tables is opened again.
        core::DBSTRUCTURE d;
        // No sorting is needed for this layout: COUNTER and SEARCHKEY already stand in the order
        // of their names.
        EXPECT_EQ(d.GETSTRUCTURE(QStringLiteral("AUTOINC")), core::AUTOINCSTRUCTURE());
        EXPECT_EQ(d.GETINDEX(QStringLiteral("PROJEKTE")).size(), 2);
    }
    for (const char* cdx : {"DATABASE.CDX", "STRUCTURE.CDX", "INDEX.CDX"})
        EXPECT_TRUE(QFileInfo::exists(dbk(cdx))) << cdx;
    auto t = open(dbk("DATABASE.DBF"));
    EXPECT_EQ(t->orderNumber(QStringLiteral("NR")), 1);
    EXPECT_EQ(t->orderNumber(QStringLiteral("NAME")), 2);
}

TEST_F(DictionaryTest, NewFieldsIgnoreCaseAndBlanksOfNames)
{
    const STRUCTURE dic = {FieldDef{QStringLiteral("P_NR"), 'N', 8, 0}, FieldDef{QStringLiteral("P_NAME"), 'C', 200, 0},
                           FieldDef{QStringLiteral("NEU"), 'D', 8, 0}, FieldDef{QStringLiteral("INFO"), 'M', 10, 0}};
    const STRUCTURE table = {FieldDef{QStringLiteral(" p_name "), 'C', 60, 0}, FieldDef{QStringLiteral("P_Nr"), 'N', 8, 0},
                             FieldDef{QStringLiteral("ALT"), 'C', 5, 0}};
    // P_NAME is not new although it is 200 wide in one list and 60 in the other: names alone
    // decide, so a changed width adds nothing. ALT, known only to the table, is ignored, and the
    // result keeps the order of the first list.
    const STRUCTURE expected = {FieldDef{QStringLiteral("NEU"), 'D', 8, 0}, FieldDef{QStringLiteral("INFO"), 'M', 10, 0}};
    EXPECT_EQ(core::GETNEWFIELDS(dic, table), expected);
    EXPECT_TRUE(core::GETNEWFIELDS(table, table).isEmpty());
}

TEST_F(DictionaryTest, CreateFromDictionaryUsesTheNameWithoutItsNewEnding)
{
    writeDictionary(testContent());
    for (const QString& name : {QStringLiteral("KUNDEN_New"), QStringLiteral("KUNDEN_NEW.DBF"), QStringLiteral("kunden_new")}) {
        EXPECT_TRUE(core::CREATEFROMDIC(name)) << name.toStdString();
        const STRUCTURE s = xbase::Table::readStructure(dbk("KUNDEN_New.DBF"));
        // The dictionary has no table called KUNDEN_New. Seven fields show that the ending was cut
        // off before the lookup, while the file keeps it.
        EXPECT_EQ(s.size(), 7);
        EXPECT_TRUE(QFileInfo::exists(dbk("KUNDEN_New.FPT")) || QFileInfo::exists(dbk("KUNDEN_NEW.FPT")));
    }
    EXPECT_FALSE(core::CREATEFROMDIC(QStringLiteral("UNBEKANNT")));
    EXPECT_FALSE(QFileInfo::exists(dbk("UNBEKANNT.DBF")));

    // The drawing-notes table with its driver and order.
    ASSERT_TRUE(core::CREATEFROMDIC(QStringLiteral("ACADDWG"), QStringLiteral("DBFNTX")));
    // The driver decides the companion files: DBFNTX keeps memos in a .DBT and orders in .NTX
    // files, where DBFCDX uses .FPT and .CDX.
    EXPECT_TRUE(QFileInfo::exists(dbk("ACADDWG.DBT")));
    auto t = open(dbk("ACADDWG.DBF"), false, xbase::Driver::DBFNTX);
    EXPECT_TRUE(core::CHKINDEXFROMDIC(*t, QStringLiteral("ACADDWG")));
    EXPECT_TRUE(QFileInfo::exists(dbk("ACADDWG.NTX")));
    EXPECT_EQ(t->orderInfo(1).keyExpr, QStringLiteral("UPPER(PROJEKT)+UPPER(NAME)"));
    EXPECT_FALSE(core::CHKINDEXFROMDIC(*t, QStringLiteral("UNBEKANNT")));
}

TEST_F(DictionaryTest, EqualFieldCountLeavesTheTableAsItIs)
{
    writeDictionary(testContent());
    // Seven fields, though not the dictionary's seven: only the count is compared.
    STRUCTURE s;
    for (int i = 1; i <= 7; ++i)
        s << FieldDef{QStringLiteral("F%1").arg(i), 'C', 4, 0};
    xbase::Table::create(dbk("KUNDEN.DBF"), s, xbase::Driver::DBFCDX);
    const QByteArray before = test::readHostFile(dbk("KUNDEN.DBF"));
    // Starts with the opposite of the expected value, so that the check below proves the call
    // really set it.
    bool added = true;
    // The result is true both when nothing was to be done and when fields were added; the last
    // argument tells the two apart. False stands for an unknown table or a failed migration.
    EXPECT_TRUE(core::CHKSTRUCFROMDIC(QStringLiteral("KUNDEN"), QStringLiteral("DBFCDX"), QString(), &added));
    EXPECT_FALSE(added);
    EXPECT_EQ(test::readHostFile(dbk("KUNDEN.DBF")), before);
    EXPECT_FALSE(QFileInfo::exists(dbk("KUNDEN.BAK")));
}

TEST_F(DictionaryTest, MigrationAddsFieldsAndKeepsRecordsMemosDeletedFlagsAndUnknownFields)
{
    writeDictionary(testContent());
    makeKunden();
    // Taken before the migration, to be compared byte by byte with KUNDEN.BAK and KUNDEN.BA1
    // afterwards.
    const QByteArray oldDbf = test::readHostFile(dbk("KUNDEN.DBF"));
    const QByteArray oldFpt = test::readHostFile(dbk("KUNDEN.FPT"));
    ui::TestResponder ui; // no message on success

    bool added = false;
    ASSERT_TRUE(core::CHKSTRUCFROMDIC(QStringLiteral("KUNDEN.DBF"), QStringLiteral("DBFCDX"), QString(), &added));
    EXPECT_TRUE(added);

    // The table's own fields keep their place, EXTRA included; the new ones follow in the
    // dictionary's order.
    EXPECT_EQ(fieldNames(QStringLiteral("KUNDEN.DBF")),
              QStringList({"NAME", "INFO", "EXTRA", "AKTIV", "BEMERK", "NOTIZ", "NUMMER", "SEIT"}));
    expectKundenIntact();
    // expectKundenIntact has switched the hiding of deleted records on again. It must be off here,
    // since deleted records get the defaults too.
    xbase::Table::setHideDeleted(false);
    auto t = open(dbk("KUNDEN.DBF"));
    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        EXPECT_EQ(t->fieldGet(u"NUMMER").toDouble(), 0.0);
        // A blank number field also reads as 0.0. The stored text of five blanks and a zero shows
        // that the default was really written, right-aligned in the width of 6.
        EXPECT_EQ(t->fieldString(t->fieldIndex(u"NUMMER")), QStringLiteral("     0"));
        EXPECT_EQ(t->fieldGet(u"SEIT").toDate(), QDate(2003, 2, 1));
        EXPECT_EQ(t->fieldGet(u"AKTIV").toBool(), true);
        EXPECT_EQ(t->fieldGet(u"BEMERK").toString().trimmed(), QStringLiteral("neu"));
        EXPECT_EQ(t->fieldGet(u"NOTIZ").toString(), QStringLiteral("Zeile 1\r\nZeile 2"));
    }
    t.reset();
    xbase::Table::setHideDeleted(true);

    // The old pair is kept; the files built beside are in place; the old orders are gone.
    EXPECT_EQ(test::readHostFile(dbk("KUNDEN.BAK")), oldDbf);
    EXPECT_EQ(test::readHostFile(dbk("KUNDEN.BA1")), oldFpt);
    EXPECT_FALSE(QFileInfo::exists(dbk("KUNDEN.CDX")));
    EXPECT_FALSE(QFileInfo::exists(dbk("KUNDEN_New.DBF")));
    EXPECT_FALSE(QFileInfo::exists(dbk("KUNDEN_New.FPT")));
    ASSERT_FALSE(m_status.isEmpty());
    // Five new fields times five records, the deleted ones counted. The field numbers are padded
    // to three places and the record numbers to six, so the blanks belong to the expected text.
    EXPECT_EQ(m_status.last(), QStringLiteral("Ich aktualisiere Feld   5 von   5, Satz      5 von      5"));
    EXPECT_TRUE(m_status.contains(QStringLiteral("Ich aktualisiere Feld   1 von   5, Satz      1 von      5")));

    // The orders come back from the dictionary.
    auto x = open(dbk("KUNDEN.DBF"), false);
    ASSERT_TRUE(core::CHKINDEXFROMDIC(*x, QStringLiteral("KUNDEN")));
    EXPECT_EQ(x->orderNumber(QStringLiteral("NUMMER")), 2);
    EXPECT_EQ(x->check(), QString());
    x.reset();

    // A second check finds every dictionary field: nothing more happens.
    const QByteArray migrated = test::readHostFile(dbk("KUNDEN.DBF"));
    // The table now has eight fields against the dictionary's seven, so the count alone no longer
    // settles it: the names do, and none of them is missing.
    EXPECT_TRUE(core::CHKSTRUCFROMDIC(QStringLiteral("KUNDEN"), QStringLiteral("DBFCDX"), QString(), &added));
    EXPECT_FALSE(added);
    EXPECT_EQ(test::readHostFile(dbk("KUNDEN.DBF")), migrated);
}

TEST_F(DictionaryTest, TableAndDictionaryNamesMeetWithoutRegardToCase)
{
    writeDictionary(testContent());
    makeKunden(QStringLiteral("Kunden.dbf"));
    // Lower-case ending, mixed-case name, dictionary name in another spelling.
    EXPECT_TRUE(core::CHKSTRUCFROMDIC(QStringLiteral("kunden.dbf"), QStringLiteral("dbfcdx"), QStringLiteral("Kunden")));
    // Three old fields and five new ones, EXTRA being the one the dictionary does not know.
    EXPECT_EQ(fieldNames(QStringLiteral("Kunden.dbf")).size(), 8);
    expectKundenIntact(QStringLiteral("Kunden.dbf"));
}

TEST_F(DictionaryTest, EmptyTableAndTableWithoutMemoAreMigrated)
{
    writeDictionary(testContent());
    makeKunden(QStringLiteral("KUNDEN.DBF"), false);
    EXPECT_TRUE(core::CHKSTRUCFROMDIC(QStringLiteral("KUNDEN")));
    auto t = open(dbk("KUNDEN.DBF"));
    EXPECT_EQ(t->recCount(), 0u);
    EXPECT_EQ(t->fieldCount(), 8);
    t.reset();

    // A table without memo field that gains one: a memo file appears beside it.
    xbase::Table::create(dbk("ORTE.DBF"), {FieldDef{"ORT", 'C', 20, 0}, FieldDef{"LAND", 'C', 2, 0}}, xbase::Driver::DBFCDX);
    {
        auto o = open(dbk("ORTE.DBF"), false);
        o->append();
        // LAND is left blank on purpose: the dictionary has neither the field nor a default for
        // it, so it has to be blank after the migration as well.
        o->fieldPut(u"ORT", QStringLiteral("Köln"));
    }
    EXPECT_TRUE(core::CHKSTRUCFROMDIC(QStringLiteral("ORTE")));
    auto o = open(dbk("ORTE.DBF"));
    EXPECT_EQ(o->fieldGet(u"ORT").toString().trimmed(), QStringLiteral("Köln"));
    EXPECT_EQ(o->fieldGet(u"NOTIZ").toString(), QStringLiteral("ohne Angabe"));
    EXPECT_EQ(o->fieldGet(u"LAND").toString().trimmed(), QString());
    EXPECT_TRUE(QFileInfo::exists(dbk("ORTE.FPT")));
    // The old table had no memo file, so there is none to keep as a backup.
    EXPECT_FALSE(QFileInfo::exists(dbk("ORTE.BA1")));
}

TEST_F(DictionaryTest, TablesTheDictionaryDoesNotKnowOrThatHaveEveryFieldStay)
{
    writeDictionary(testContent());
    xbase::Table::create(dbk("FREMD.DBF"), {FieldDef{"A", 'C', 3, 0}}, xbase::Driver::DBFCDX);
    ui::TestResponder ui; // no message
    // False without a message: an unknown table is no failure. A migration that fails also returns
    // false, but shows a message box.
    EXPECT_FALSE(core::CHKSTRUCFROMDIC(QStringLiteral("FREMD")));
    // More fields than the dictionary, every dictionary field among them.
    STRUCTURE s;
    for (const auto& f : kundenEntry().fields)
        s << f.field;
    s << FieldDef{"ZUSATZ", 'C', 9, 0};
    xbase::Table::create(dbk("KUNDEN.DBF"), s, xbase::Driver::DBFCDX);
    const QByteArray before = test::readHostFile(dbk("KUNDEN.DBF"));
    EXPECT_TRUE(core::CHKSTRUCFROMDIC(QStringLiteral("KUNDEN")));
    EXPECT_EQ(test::readHostFile(dbk("KUNDEN.DBF")), before);
}

TEST_F(DictionaryTest, FailureAtAnyStepKeepsTheOldPairAndSaysSo)
{
    writeDictionary(testContent());
    for (const char* failAt : {"copied", "record", "defaults", "backup", "index", "memo"}) {
        SCOPED_TRACE(failAt);
        // Each pass starts without the files of the one before, so a backup left by an earlier
        // step cannot hide a loss in this one.
        for (const char* f : {"KUNDEN.DBF", "KUNDEN.FPT", "KUNDEN.CDX", "KUNDEN.BAK", "KUNDEN.BA1"})
            QFile::remove(dbk(f));
        makeKunden();
        const QString step = QString::fromLatin1(failAt);
        {
            // The hook is called with the name of each step and throws at the chosen one. ENOSPC
            // is what brings the words about the full disk into the message. The hook is in force
            // only until the block ends, so the checks after it run without it.
            auto failing = core::migrationHook().scoped([step](const QString& s) {
                if (s == step)
                    throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Write error"), QStringLiteral("KUNDEN"), ENOSPC);
            });
            ui::TestResponder ui;
            // why, in the planner's words
            ui.expectMessage(QStringLiteral("Datenprüfung"),
                             QStringLiteral("Ich konnte die Datei KUNDEN nicht aktualisieren!\r\nDie Datei kann nicht geschrieben "
                                            "werden (der Datenträger ist voll).\r\nDatei: KUNDEN"));
            bool added = true;
            EXPECT_FALSE(core::CHKSTRUCFROMDIC(QStringLiteral("KUNDEN"), QStringLiteral("DBFCDX"), QString(), &added));
            EXPECT_FALSE(added);
        }
        // Still three fields: the table under the real name is the old one, not a half-filled new
        // one.
        EXPECT_EQ(fieldNames(QStringLiteral("KUNDEN.DBF")).size(), 3);
        expectKundenIntact();
    }
}

TEST_F(DictionaryTest, TableInUseIsNotReplacedUnderItsUser)
{
    writeDictionary(testContent());
    makeKunden();
    auto user = open(dbk("KUNDEN.DBF")); // another window holds it shared
    {
        ui::TestResponder ui;
        ui.expectMessageContaining(QStringLiteral("Datenprüfung"),
                                   QStringLiteral("Ich konnte die Datei KUNDEN nicht aktualisieren!\r\nDie Tabelle wird an einem "
                                                  "anderen Arbeitsplatz benutzt."));
        EXPECT_FALSE(core::CHKSTRUCFROMDIC(QStringLiteral("KUNDEN")));
    }
    // The other user's table is let go before the file is examined, after the refusal has been
    // seen.
    user.reset();
    EXPECT_EQ(fieldNames(QStringLiteral("KUNDEN.DBF")).size(), 3);
    expectKundenIntact();
}

// Runs the migration of KUNDEN in a process of its own that is killed at the step named in
// ORBI_STORE_CHILD_STEP.
TEST(StoreChild, DISABLED_MigrationKilledAtStep)
{
    if (!test::enterChildInstallation())
        GTEST_SKIP() << "runs only as a child of the kill test";
    const QString step = QString::fromLocal8Bit(qgetenv("ORBI_STORE_CHILD_STEP"));
    // SIGKILL cannot be caught, so no destructor or error handling runs and the files stay just as
    // they were at that step. The hook need not be taken back, since the process ends here either
    // way.
    core::migrationHook().install([step](const QString& s) {
        if (s == step)
            ::raise(SIGKILL);
    });
    core::CHKSTRUCFROMDIC(QStringLiteral("KUNDEN"));
    ::_exit(3); // the step was never reached
}

TEST_F(DictionaryTest, ProcessKilledAtAnyStepLeavesATableThatOpensWithAllItsData)
{
    writeDictionary(testContent());
    for (const char* killAt : {"copied", "record", "defaults", "backup", "index", "memo", "table"}) {
        SCOPED_TRACE(killAt);
        // The half-built KUNDEN_New files are on this list too, because a killed process cannot
        // clear them away itself.
        for (const char* f : {"KUNDEN.DBF", "KUNDEN.FPT", "KUNDEN.CDX", "KUNDEN.BAK", "KUNDEN.BA1", "KUNDEN_New.DBF",
                              "KUNDEN_New.FPT"})
            QFile::remove(dbk(f));
        makeKunden();
        const int status = runChildTest("StoreChild.DISABLED_MigrationKilledAtStep",
                                        {std::string("ORBI_STORE_CHILD_STEP=") + killAt});
        // A child that never reaches its step ends with exit code 3 instead of a signal and stops
        // the test here, so a misspelt step name cannot pass unnoticed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        // Checked before anything is repaired. The helper reads only the three old fields, so it
        // fits whether the kill left the old layout or the new one in place.
        expectKundenIntact();
        // The next check finishes the work.
        EXPECT_TRUE(core::CHKSTRUCFROMDIC(QStringLiteral("KUNDEN")));
        // Eight fields whatever the step: an unfinished migration is carried out again, and over a
        // finished one the check adds nothing twice.
        EXPECT_EQ(fieldNames(QStringLiteral("KUNDEN.DBF")).size(), 8);
        expectKundenIntact();
    }
}
