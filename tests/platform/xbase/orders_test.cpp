// Tables and orders written by the engine: every order walks as the same rules sort the
// records, after appends, key changes, deletes, recalls and packs, in both index formats and in
// both sharing modes; `check` agrees.
#include "xbase_test_util.h"

#include "platform/text/cp1252.h"
#include "platform/xbase/error.h"
#include "platform/xbase/intent.h"

#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <random>

using namespace orbi::xbase;

namespace {

// The expected state of one record. Element i of the fixture's model stands for record i + 1, so
// tests may append to the list or compact it, but must not reorder it on its own.
struct Model {
    QString name;
    int nr = 0;
    bool deleted = false;
    // per order: when the record's key went in (0: by a build, which sorts equal keys by record)
    long since[6] = {};
};

// One row of the table that drives both sides of the test: createOrders hands these texts to the
// engine, while keyOf and inOrder work out the same keys and conditions by hand for the expected
// result.
struct OrderDef {
    const char* tag;
    const char* key;
    const char* cond;
    bool unique;
    bool descending;
};

// The position in this array is also the slot in Model::since, so a seventh entry needs a longer
// array there. A new key text needs its own branch in keyOf, which treats what it doesn't
// recognise as the COMBI key, and a new condition needs one in inOrder.
const OrderDef kOrders[] = {
    {"NAME", "UPPER(NAME)", "", false, false},
    {"NR", "STR(NR,8,0)", "", false, false},
    {"NRNUM", "NR", "", false, false},
    {"NAMEDESC", "UPPER(NAME)", "", false, true},
    {"BIG", "UPPER(NAME)", "NR > 500", false, false},
    {"COMBI", "LEFT(NAME,3)+STR(NR,8,0)", "", false, false},
};

// Converts before raising the case, so that an umlaut is one byte and padding to the field width
// counts bytes just as the table does.
QByteArray upper(const QString& s)
{
    QByteArray b = orbi::text::toCp1252(s);
    orbi::text::upperCp1252InPlace(b.data(), static_cast<std::size_t>(b.size()));
    return b;
}

// Builds the key as bytes whose plain byte order is the order wanted, because expectedOrder
// compares nothing else. Text is padded to the full field width of 30, and numbers are right
// justified, so 42 sorts before 100: a blank is lower than a digit.
QByteArray keyOf(const OrderDef& o, const Model& m)
{
    const QString k = QLatin1String(o.key);
    auto str8 = [](int n) { return QByteArray::number(n).rightJustified(8, ' '); };
    if (k == QLatin1String("UPPER(NAME)"))
        return upper(m.name).leftJustified(30, ' ');
    if (k == QLatin1String("STR(NR,8,0)"))
        return str8(m.nr);
    // The numeric key is compared as eight bytes too, so the expected order for NRNUM relies on
    // encodeDoubleKey giving bytes that sort as the numbers do.
    if (k == QLatin1String("NR")) {
        QByteArray b(8, 0);
        encodeDoubleKey(m.nr, reinterpret_cast<std::uint8_t*>(b.data()));
        return b;
    }
    // LEFT(NAME,3) keeps the case, unlike the other name keys. Padding comes before the cut, so
    // that a name of one blank still gives three bytes and the number starts at the same place in
    // every key.
    return orbi::text::toCp1252(m.name).leftJustified(30, ' ').left(3) + str8(m.nr);
}

// Knows the single condition text in kOrders; with any other text, the empty one included, a
// record belongs to the order. For NR > 500 a record with 500 stays out and one with 501 goes in.
bool inOrder(const OrderDef& o, const Model& m) { return QLatin1String(o.cond) != QLatin1String("NR > 500") || m.nr > 500; }

// The order the rules give: keys ascending, equal keys by record number (NTX: keys changed one by
// one go after the keys equal to them); descending reversed.
std::vector<std::uint32_t> expectedOrder(const OrderDef& o, const std::vector<Model>& recs, bool hideDeleted, bool ntx)
{
    // The slot comes from the address of o, so o must be a reference to an element of kOrders. A
    // copy of an entry would give a meaningless index.
    const auto slot = static_cast<std::size_t>(&o - kOrders);
    std::vector<std::pair<std::pair<QByteArray, long>, std::uint32_t>> e;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        if (!inOrder(o, recs[i]))
            continue;
        // Sorts by key, then by time of entry, then by record number. If records 3 and 8 share a
        // key with since 12 and 5, NTX expects 8 before 3. For CDX the middle part is 0 for both,
        // and 3 comes before 8.
        e.push_back({{keyOf(o, recs[i]), ntx ? recs[i].since[slot] : 0}, static_cast<std::uint32_t>(i + 1)});
    }
    std::sort(e.begin(), e.end());
    if (o.unique) {
        decltype(e) u;
        for (auto& x : e)
            if (u.empty() || u.back().first.first != x.first.first)
                u.push_back(x);
        e = u;
    }
    std::vector<std::uint32_t> r;
    for (auto& x : e)
        if (!(hideDeleted && recs[x.second - 1].deleted))
            r.push_back(x.second);
    // The reversal comes last and turns the whole list round, ties included: equal keys of records
    // 3 and 8 that ascend as 3, 8 are expected as 8, 3 in a descending order.
    if (o.descending)
        std::reverse(r.begin(), r.end());
    return r;
}

// Joins two of 16 parts and adds a number about half the time. So few parts make equal keys
// common, which is what puts the tie rules to the test; umlauts, empty parts and leading blanks
// cover the edges of the sort.
QString randomName(std::mt19937& rng)
{
    static const char* parts[] = {"Bebauungsplan", "Änderung", "Öko", "Übersicht", "anger", "Zentrum", "straße", "Nord",
                                  "süd",           "a",        "",    "  Lücke",    "Ärger", "zz",      "Mühle",  "B"};
    std::uniform_int_distribution<int> p(0, 15), n(0, 99);
    QString s = QString::fromUtf8(parts[p(rng)]) + QLatin1Char(' ') + QString::fromUtf8(parts[p(rng)]);
    if (n(rng) < 50)
        s += QLatin1Char(' ') + QString::number(n(rng));
    // The longest result, the first part twice with a two-digit number, is 13 + 1 + 13 + 1 + 2 =
    // 30 characters and just fits the field. A longer part would be cut here, so that the model
    // keeps the same text as the table.
    return s.left(30);
}

struct Param {
    Driver driver;
    bool shared;
};

// Keeps a table and its model in step. Changes go to both, through append or by hand followed by
// changed, and verify then compares the engine's walks with the order computed from the model.
class OrdersTest : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/TEST.DBF");
        Table::create(path,
                      {{QStringLiteral("NAME"), 'C', 30, 0},
                       {QStringLiteral("NR"), 'N', 8, 0},
                       {QStringLiteral("DATUM"), 'D', 8, 0},
                       {QStringLiteral("INFO"), 'M', 10, 0}},
                      GetParam().driver);
    }

    // For NTX each order lies in a file of its own named after its tag, which has to be added by
    // hand after opening. Before createOrders has run there are no such files, hence the check.
    // For CDX nothing is added here, and verify still expects all the orders after a reopen.
    std::unique_ptr<Table> openTable()
    {
        auto t = Table::open(path, xbt::opts(GetParam().shared, GetParam().driver));
        if (GetParam().driver == Driver::DBFNTX)
            for (const auto& o : kOrders)
                if (QFileInfo::exists(dir.path() + QLatin1Char('/') + QLatin1String(o.tag) + QStringLiteral(".NTX")))
                    t->addIndex(dir.path() + QLatin1Char('/') + QLatin1String(o.tag) + QStringLiteral(".NTX"));
        return t;
    }

    void createOrders(Table& t)
    {
        for (const auto& o : kOrders)
            t.createOrder(QLatin1String(o.tag), QString(), QLatin1String(o.key), QLatin1String(o.cond), o.unique, o.descending);
    }

    // Walks every order with deleted records shown and hidden, forwards and backwards. The order
    // is chosen by tag, so the numbering does not matter.
    void verify(Table& t, const char* when)
    {
        SCOPED_TRACE(when);
        // A failed ASSERT leaves this helper but not the calling test, which runs on with its next
        // step.
        ASSERT_EQ(t.orderCount(), static_cast<int>(std::size(kOrders)));
        for (const auto& o : kOrders) {
            SCOPED_TRACE(o.tag);
            t.setOrder(QLatin1String(o.tag));
            for (bool hide : {false, true}) {
                xbt::HideDeleted hd(hide);
                const auto want = expectedOrder(o, model, hide, GetParam().driver == Driver::DBFNTX);
                EXPECT_EQ(xbt::walk(t), want);
                // Walking back from the bottom must meet the same records as walking down. Turning
                // the result round lets one expected list serve both directions, and shows a fault
                // in backward steps apart from one in forward steps.
                auto back = xbt::walkBack(t);
                std::reverse(back.begin(), back.end());
                EXPECT_EQ(back, want);
            }
        }
        EXPECT_EQ(t.check(), QString());
    }

    // Writes the record and adds it to the model at the matching place. The table must not hold
    // records the model lacks, or every later record number would be off.
    void append(Table& t, const Model& m)
    {
        t.append();
        t.fieldPut(QStringLiteral("NAME"), m.name);
        t.fieldPut(QStringLiteral("NR"), m.nr);
        if (m.deleted)
            t.deleteRecord();
        model.push_back(m);
        // Without open orders the marks stay 0, since a later build sorts equal keys by record.
        // With orders open each slot takes a fresh tick: the first append after the build gets 1
        // to 6, which puts it after all built entries with the same key.
        if (t.orderCount() > 0)
            for (long& s : model.back().since)
                s = ++clock;
    }

    // A record about to change: the orders whose key changes take it in anew.
    void changed(Model& m, const Model& before)
    {
        // Call it once m holds the new values, with before as the old copy. When NR goes from 400
        // to 600, the slots of NR, NRNUM, COMBI and BIG get new ticks, while NAME and NAMEDESC
        // keep their place among equal keys. Changing the deleted flag alters neither key nor
        // condition, so it moves nothing.
        for (std::size_t i = 0; i < std::size(kOrders); ++i)
            if (inOrder(kOrders[i], m) != inOrder(kOrders[i], before) || keyOf(kOrders[i], m) != keyOf(kOrders[i], before))
                m.since[i] = ++clock;
    }

    // After a build every order holds its keys in record order again.
    void built()
    {
        // The clock itself runs on, so a key changed after the build still gets a mark above 0 and
        // sorts behind the built ones.
        for (Model& m : model)
            std::fill(std::begin(m.since), std::end(m.since), 0);
    }

    QTemporaryDir dir;
    QString path;
    std::vector<Model> model;
    // Counts key entries, not time. It only grows, so a larger mark in Model::since means the key
    // went in later.
    long clock = 0;
};

TEST_P(OrdersTest, AppendsUpdatesDeletesAndPackKeepEveryOrder)
{
    // A fixed seed gives the same names, numbers and picks on every run, so a failure can be
    // repeated. Adding or removing a draw changes all the data after it.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> nr(0, 1000);
    {
        // The handle lives in this block and is closed at its end. The exclusive variants need
        // that, since the table is opened again below.
        auto t = openTable();
        // orders built on a table that already holds records, the rest inserted one by one
        for (int i = 0; i < 300; ++i)
            append(*t, {randomName(rng), nr(rng), i % 7 == 0});
        t->commit();
        // The first 300 records reach the orders through a build and the next 1200 through single
        // inserts, so both ways of filling a tree are compared with the model.
        createOrders(*t);
        verify(*t, "after the bulk build");
        for (int i = 0; i < 1200; ++i)
            append(*t, {randomName(rng), nr(rng), i % 11 == 0});
        t->unlock();
        verify(*t, "after appends");
        // key changes, deletes and recalls
        std::uniform_int_distribution<int> pick(1, static_cast<int>(model.size()));
        for (int i = 0; i < 600; ++i) {
            const auto r = static_cast<std::uint32_t>(pick(rng));
            t->goTo(r);
            ASSERT_TRUE(t->lockRecord());
            // The reference stays valid because nothing is added to the model inside this loop.
            // The old values are copied before the switch changes them through it.
            Model& m = model[r - 1];
            const Model before = m;
            switch (i % 4) {
            case 0:
                m.name = randomName(rng);
                t->fieldPut(QStringLiteral("NAME"), m.name);
                break;
            case 1:
                m.nr = nr(rng);
                t->fieldPut(QStringLiteral("NR"), m.nr);
                break;
            case 2:
                // A flip rather than a set: a record picked twice is deleted once and recalled
                // once, so both calls are exercised. The record stays in all its orders and is
                // merely left out of walks that hide deleted records.
                m.deleted = !m.deleted;
                if (m.deleted)
                    t->deleteRecord();
                else
                    t->recall();
                break;
            default:
                m.name = randomName(rng);
                m.nr = nr(rng);
                t->fieldPut(QStringLiteral("NAME"), m.name);
                t->fieldPut(QStringLiteral("NR"), m.nr);
                break;
            }
            // Has to follow the switch, because it compares the finished new values with the copy
            // taken before.
            changed(m, before);
            t->unlock();
        }
        verify(*t, "after updates");
    }
    {
        auto t = openTable();
        verify(*t, "after reopening");
        if (!GetParam().shared) {
            t->pack();
            // Packing drops deleted records and numbers the rest anew without reordering them.
            // Filtering the model in sequence does the same: if record 1 is deleted, the old
            // record 2 becomes element 0 and so record 1.
            std::vector<Model> kept;
            for (auto& m : model)
                if (!m.deleted)
                    kept.push_back(m);
            model = kept;
            // The expected order after a pack has equal keys by record again, so the old marks
            // must go. Left in place, they would still sort NTX ties by the time of their last
            // change.
            built();
            EXPECT_EQ(t->recCount(), model.size());
            verify(*t, "after pack");
        }
    }
}

// Grows a tree by single inserts, then moves a third of its keys to one end, so that pages both
// split and lose entries. The expected list is a plain sort of key and record number.
TEST_P(OrdersTest, LongKeysGiveDeepTrees)
{
    // 200-byte keys leave room for two entries per branch page: deep trees in both formats
    const QString big = dir.path() + QStringLiteral("/BIG.DBF");
    Table::create(big, {{QStringLiteral("P_NAME"), 'C', 200, 0}, {QStringLiteral("P_NR"), 'N', 8, 0}}, GetParam().driver);
    auto t = Table::open(big, xbt::opts(GetParam().shared, GetParam().driver));
    // Created while the table is empty, so each of the 400 keys below is inserted on its own
    // instead of coming from a build.
    t->createOrder(QStringLiteral("PROJEKTE"), QString(), QStringLiteral("UPPER(P_NAME)"));
    std::mt19937 rng(99);
    std::vector<std::pair<QByteArray, std::uint32_t>> want;
    for (std::uint32_t i = 1; i <= 400; ++i) {
        const QString name = randomName(rng) + QString::number(i % 37);
        t->append();
        t->fieldPut(0, name);
        want.emplace_back(upper(name).leftJustified(200, ' '), i);
    }
    t->unlock();
    // delete the keys of every third record by renaming them to the front
    for (std::uint32_t i = 3; i <= 400; i += 3) {
        // Records 3, 6, up to 399 all end with the same blank key, 133 of them. They are changed
        // in rising record order, so ties by record number and ties by time of change agree, and
        // one expected list serves both formats.
        t->goTo(i);
        ASSERT_TRUE(t->lockRecord());
        t->fieldPut(0, QStringLiteral("  "));
        want[i - 1].first = QByteArray(200, ' ');
    }
    t->unlock();
    std::sort(want.begin(), want.end());
    std::vector<std::uint32_t> order;
    for (auto& w : want)
        order.push_back(w.second);
    t->setOrder(1);
    EXPECT_EQ(xbt::walk(*t), order);
    EXPECT_EQ(t->check(), QString());
    // The search text is shorter than the key and matches as a prefix. It has to be in capitals
    // because the order holds UPPER(P_NAME), while the field keeps its mixed case; hence the upper
    // call in the next check.
    ASSERT_TRUE(t->seek(QStringLiteral("ZENTRUM")));
    EXPECT_TRUE(upper(t->fieldGet(0).toString()).startsWith("ZENTRUM"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, OrdersTest,
                         ::testing::Values(Param{Driver::DBFCDX, false}, Param{Driver::DBFCDX, true}, Param{Driver::DBFNTX, false},
                                           Param{Driver::DBFNTX, true}),
                         [](const auto& info) {
                             return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") + (info.param.shared ? "Shared" : "Exclusive");
                         });

class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/PROJ.DBF");
        Table::create(path,
                      {{QStringLiteral("P_NAME"), 'C', 20, 0},
                       {QStringLiteral("P_NR"), 'N', 8, 0},
                       {QStringLiteral("FLAECHE"), 'N', 12, 3},
                       {QStringLiteral("DATUM"), 'D', 8, 0},
                       {QStringLiteral("AKTIV"), 'L', 1, 0},
                       {QStringLiteral("INFO"), 'M', 10, 0}},
                      Driver::DBFCDX);
    }
    // Every value follows from the record number, and the tests below rely on it: record 6 has
    // P_NR 1006, FLAECHE 9.0, the date 21 April 2003, AKTIV true and a memo. Memos go to multiples
    // of 3 and deletions to multiples of 4, so record 12 has both.
    std::unique_ptr<Table> fill(bool shared, int n)
    {
        auto t = Table::open(path, xbt::opts(shared));
        for (int i = 1; i <= n; ++i) {
            t->append();
            t->fieldPut(QStringLiteral("P_NAME"), QStringLiteral("Projekt %1").arg(i));
            t->fieldPut(QStringLiteral("P_NR"), 1000 + i);
            t->fieldPut(QStringLiteral("FLAECHE"), i * 1.5);
            t->fieldPut(QStringLiteral("DATUM"), QDate(2003, 4, 15).addDays(i));
            t->fieldPut(QStringLiteral("AKTIV"), i % 2 == 0);
            if (i % 3 == 0)
                t->fieldPut(QStringLiteral("INFO"), QStringLiteral("Notiz Nummer %1 mit Umlauten äöü").arg(i));
            if (i % 4 == 0)
                t->deleteRecord();
        }
        t->unlock();
        return t;
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(TableTest, ValuesRoundTripWithTheirTypes)
{
    auto t = fill(true, 10);
    t->goTo(6);
    EXPECT_EQ(t->fieldGet(QStringLiteral("P_NAME")).toString(), QStringLiteral("Projekt 6").leftJustified(20));
    // The lower-case name must find the field P_NR as well.
    EXPECT_EQ(t->fieldGet(QStringLiteral("p_nr")).toDouble(), 1006);
    EXPECT_EQ(t->fieldGet(QStringLiteral("FLAECHE")).toDouble(), 9.0);
    // Raw values are the stored characters: 9.000 takes five places with its three decimals, and
    // seven blanks fill the width of 12.
    EXPECT_EQ(t->fieldRaw(2).toByteArray(), QByteArray("       9.000"));
    EXPECT_EQ(t->fieldGet(QStringLiteral("DATUM")).toDate(), QDate(2003, 4, 21));
    EXPECT_EQ(t->fieldGet(QStringLiteral("AKTIV")).toBool(), true);
    EXPECT_EQ(t->fieldGet(QStringLiteral("INFO")).toString(), QStringLiteral("Notiz Nummer 6 mit Umlauten äöü"));
    // Read a second time on purpose: reading a memo must not change what the next read returns.
    EXPECT_EQ(t->fieldGet(QStringLiteral("INFO")).toString(), QStringLiteral("Notiz Nummer 6 mit Umlauten äöü"));
    // memo rewritten shorter (in place) and longer (moved), then emptied
    ASSERT_TRUE(t->lockRecord());
    t->fieldPut(QStringLiteral("INFO"), QStringLiteral("kurz"));
    t->unlock();
    t->goTo(6);
    EXPECT_EQ(t->fieldGet(QStringLiteral("INFO")).toString(), QStringLiteral("kurz"));
    ASSERT_TRUE(t->lockRecord());
    t->fieldPut(QStringLiteral("INFO"), QString(5000, QLatin1Char('x')));
    t->unlock();
    // Another record's memo is read after record 6 grew to 5000 characters, to show that the
    // longer text did not overwrite its neighbour.
    t->goTo(3);
    EXPECT_EQ(t->fieldGet(QStringLiteral("INFO")).toString(), QStringLiteral("Notiz Nummer 3 mit Umlauten äöü"));
    t->goTo(6);
    EXPECT_EQ(t->fieldGet(QStringLiteral("INFO")).toString().size(), 5000);
    ASSERT_TRUE(t->lockRecord());
    t->fieldPut(QStringLiteral("INFO"), QString());
    t->fieldPut(QStringLiteral("DATUM"), QDate());
    t->unlock();
    // An emptied memo leaves ten blanks in the table, not a number pointing to an empty block.
    // Field numbers start at 0, so 5 is INFO, the sixth field.
    EXPECT_EQ(t->fieldRaw(5).toByteArray(), QByteArray(10, ' '));
    EXPECT_FALSE(t->fieldGet(QStringLiteral("DATUM")).toDate().isValid());
    EXPECT_EQ(t->check(), QString());
}

TEST_F(TableTest, BadValuesGiveClearErrors)
{
    auto t = fill(true, 2);
    t->goTo(1);
    // Gives the error code of a refused write, or 0 if the value was taken. Other exception types
    // pass through and fail the test.
    auto code = [&](const char* field, const QVariant& v) {
        try {
            t->fieldPut(QString::fromLatin1(field), v);
        } catch (const Error& e) {
            return e.genCode();
        }
        return 0;
    };
    // The same wrong value is tried twice. Without a lock the missing lock is reported, and once
    // the record is locked the type error shows, so the lock is checked first.
    EXPECT_EQ(code("P_NAME", 1), EG_UNLOCKED); // shared and not locked
    ASSERT_TRUE(t->lockRecord());
    EXPECT_EQ(code("P_NAME", 1), EG_DATATYPE);
    // Nine digits do not fit a field of eight. A number that is too wide is refused, whereas text
    // that is too long is cut, as the last of these checks shows.
    EXPECT_EQ(code("P_NR", 123456789), EG_DATAWIDTH);
    EXPECT_EQ(code("DATUM", QStringLiteral("gestern")), EG_DATATYPE);
    EXPECT_EQ(code("NOFIELD", 1), EG_NOVAR);
    EXPECT_EQ(code("P_NAME", QStringLiteral("zu lang für das Feld, viel zu lang")), 0); // cut to the width
    t->unlock();
    auto ro = Table::open(path, xbt::opts(true, Driver::DBFCDX, true));
    ro->goTo(1);
    EXPECT_THROW(ro->fieldPut(0, QStringLiteral("x")), Error);
    // The refused structures are, in turn, a name starting with a digit, a width of 0, an unknown
    // type and two names that differ only in case. The last call has a good structure but a folder
    // that does not exist.
    EXPECT_THROW(Table::create(dir.path() + QStringLiteral("/X.DBF"), {{QStringLiteral("1BAD"), 'C', 5, 0}}, Driver::DBFCDX), Error);
    EXPECT_THROW(Table::create(dir.path() + QStringLiteral("/X.DBF"), {{QStringLiteral("A"), 'C', 0, 0}}, Driver::DBFCDX), Error);
    EXPECT_THROW(Table::create(dir.path() + QStringLiteral("/X.DBF"), {{QStringLiteral("A"), 'X', 5, 0}}, Driver::DBFCDX), Error);
    EXPECT_THROW(Table::create(dir.path() + QStringLiteral("/X.DBF"), {{QStringLiteral("A"), 'C', 5, 0}, {QStringLiteral("a"), 'N', 5, 0}}, Driver::DBFCDX), Error);
    EXPECT_THROW(Table::create(dir.path() + QStringLiteral("/nofolder/X.DBF"), {{QStringLiteral("A"), 'C', 5, 0}}, Driver::DBFCDX), Error);
    try {
        Table::open(dir.path() + QStringLiteral("/MISSING.DBF"));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.genCode(), EG_OPEN);
        EXPECT_TRUE(e.fileName().endsWith(QLatin1String("MISSING.DBF")));
    }
}

TEST_F(TableTest, PositionsAtTheEnds)
{
    xbt::HideDeleted hd(true);
    auto t = fill(false, 8); // records 4 and 8 deleted
    t->goTop();
    EXPECT_EQ(t->recNo(), 1u);
    EXPECT_FALSE(t->bof());
    t->skip(-1);
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->recNo(), 1u);
    t->goBottom();
    // Record 8 is deleted and hidden, so the last visible record is 7. Stepping past it goes to 9,
    // one more than the record count, where fields read as blanks.
    EXPECT_EQ(t->recNo(), 7u);
    t->skip(1);
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->recNo(), 9u);
    EXPECT_EQ(t->fieldGet(0).toString(), QString(20, QLatin1Char(' ')));
    t->skip(-1);
    EXPECT_EQ(t->recNo(), 7u);
    t->goTo(4); // goTo shows hidden records too
    EXPECT_EQ(t->recNo(), 4u);
    EXPECT_TRUE(t->deleted());
    t->skip(1);
    EXPECT_EQ(t->recNo(), 5u);
    t->goTo(0);
    EXPECT_TRUE(t->eof());
    t->goTo(99);
    EXPECT_TRUE(t->eof());
    // Records 6 and 8 meet the filter, but 8 is deleted, and the filter works on top of the
    // hiding, so 6 alone remains.
    t->setFilter(QStringLiteral("P_NR > 1005 .AND. AKTIV"));
    EXPECT_EQ(xbt::walk(*t), (std::vector<std::uint32_t>{6}));
    t->setFilter(QStringLiteral("P_NR > 2000"));
    t->goTop();
    EXPECT_TRUE(t->eof());
    EXPECT_TRUE(t->bof());
    EXPECT_THROW(t->setFilter(QStringLiteral("P_NR +")), Error);
    t->clearFilter();
    t->createOrder(QStringLiteral("NR"), QString(), QStringLiteral("P_NR"));
    ASSERT_TRUE(t->seek(1006));
    EXPECT_EQ(t->recNo(), 6u);
    EXPECT_FALSE(t->seek(1004)); // deleted and hidden
    EXPECT_TRUE(t->eof());
    // A soft seek that finds no visible match stops at the next visible key: 1004 is hidden, so it
    // lands on 1005 in record 5. The plain seek above ends at eof instead.
    EXPECT_FALSE(t->seek(1004, true));
    EXPECT_EQ(t->recNo(), 5u);
    t->createOrder(QStringLiteral("DAT"), QString(), QStringLiteral("DATUM"), QString(), false, true);
    // 18 April is 15 April plus 3 days, hence record 3. The seek value is given as a normal date
    // even though the order is descending.
    ASSERT_TRUE(t->seek(QDate(2003, 4, 18)));
    EXPECT_EQ(t->recNo(), 3u);
    EXPECT_EQ(xbt::walk(*t), (std::vector<std::uint32_t>{7, 6, 5, 3, 2, 1}));
}

TEST_F(TableTest, ProductionIndexOpensWithTheTableAndOrder1Controls)
{
    {
        auto t = fill(false, 5);
        // Bit 0 of the header flags tells whether the table has a production index. It is clear
        // before the first order, set once one exists, and clear again below after the last tag is
        // deleted.
        EXPECT_EQ(t->header().flags & 1, 0);
        t->createOrder(QStringLiteral("NAME"), QStringLiteral("PROJ"), QStringLiteral("UPPER(P_NAME)"));
        t->createOrder(QStringLiteral("NR"), QString(), QStringLiteral("STR(P_NR,8,0)"), QStringLiteral("P_NR > 1002"));
        EXPECT_EQ(t->header().flags & 1, 1);
        // rebuilding a tag keeps its place in the numbering
        t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(P_NAME)+'x'"));
        EXPECT_EQ(t->orderNumber(QStringLiteral("name")), 1);
        EXPECT_EQ(t->order(), 1);
    }
    {
        auto t = Table::open(path, xbt::opts(true));
        ASSERT_EQ(t->orderCount(), 2);
        EXPECT_EQ(t->order(), 1);
        EXPECT_EQ(t->orderInfo(1).keyExpr, QStringLiteral("UPPER(P_NAME)+'x'"));
        EXPECT_EQ(t->orderInfo(2).forExpr, QStringLiteral("P_NR > 1002"));
        xbt::HideDeleted hd(false);
        t->setOrder(2);
        // Record 4 is deleted and appears because hiding is switched off here. Records 1 and 2
        // fail the condition P_NR > 1002.
        EXPECT_EQ(xbt::walk(*t), (std::vector<std::uint32_t>{3, 4, 5}));
        EXPECT_EQ(t->check(), QString());
    }
    {
        auto t = Table::open(path, xbt::opts(false));
        t->deleteOrder(QStringLiteral("NAME"));
        EXPECT_EQ(t->orderCount(), 1);
        t->deleteOrder(QStringLiteral("NR"));
        EXPECT_EQ(t->orderCount(), 0);
        EXPECT_EQ(t->header().flags & 1, 0);
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/PROJ.CDX")));
    }
    // a production index that went missing is no error
    {
        auto t = Table::open(path, xbt::opts(false));
        t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(P_NAME)"));
    }
    // The block above has closed its handle, so the file can go. The table's header was last
    // written with an index present, and opening must cope with the file being absent.
    ASSERT_TRUE(QFile::remove(dir.path() + QStringLiteral("/PROJ.CDX")));
    auto t = Table::open(path, xbt::opts(true));
    EXPECT_EQ(t->orderCount(), 0);
    EXPECT_EQ(t->recCount(), 5u);
}

TEST_F(TableTest, CopyToAndAppendFromCarryDeletedFlags)
{
    xbt::HideDeleted hd(false);
    auto t = fill(false, 12); // deleted: 4, 8, 12
    const QString all = dir.path() + QStringLiteral("/ALL.DBF");
    t->copyTo(all);
    const QString live = dir.path() + QStringLiteral("/LIVE.DBF");
    // A count of 0 sets no limit: 12 records less the 3 deleted ones give the 9 expected below.
    t->copyTo(live, {0, DeletedRecords::Exclude});
    t->goTo(3);
    const QString next = dir.path() + QStringLiteral("/NEXT.DBF");
    // With a count the copy starts at the current record, which is why goTo(3) comes first.
    // Records 3 to 6 are taken, so the copy's record 2 is the deleted 1004.
    t->copyTo(next, {4, DeletedRecords::Include});
    auto a = Table::open(all, xbt::opts(false));
    EXPECT_EQ(a->recCount(), 12u);
    a->goTo(8);
    EXPECT_TRUE(a->deleted());
    a->goTo(9);
    EXPECT_EQ(a->fieldGet(QStringLiteral("INFO")).toString(), QStringLiteral("Notiz Nummer 9 mit Umlauten äöü"));
    EXPECT_EQ(a->check(), QString());
    // Closes the exclusive handle on this copy, because appendFrom below opens the same file by
    // its path.
    a.reset();
    EXPECT_EQ(Table::open(live, xbt::opts(false))->recCount(), 9u);
    auto n = Table::open(next, xbt::opts(false));
    ASSERT_EQ(n->recCount(), 4u);
    n->goTo(1);
    EXPECT_EQ(n->fieldGet(QStringLiteral("P_NR")).toDouble(), 1003);
    n->goTo(2);
    EXPECT_TRUE(n->deleted());

    // append from a table of another layout: fields by name, types converted, deleted kept
    const QString other = dir.path() + QStringLiteral("/OTHER.DBF");
    Table::create(other,
                  {{QStringLiteral("P_NR"), 'C', 10, 0}, {QStringLiteral("P_NAME"), 'C', 40, 0}, {QStringLiteral("INFO"), 'M', 10, 0},
                   {QStringLiteral("EXTRA"), 'C', 5, 0}},
                  Driver::DBFNTX);
    auto o = Table::open(other, xbt::opts(false, Driver::DBFNTX));
    EXPECT_EQ(o->appendFrom(all, Driver::DBFCDX), 12u);
    o->goTo(4);
    EXPECT_TRUE(o->deleted());
    // The number arrives as text without its leading blanks, left justified in the wider character
    // field.
    EXPECT_EQ(o->fieldGet(QStringLiteral("P_NR")).toString(), QStringLiteral("1004").leftJustified(10));
    o->goTo(6);
    EXPECT_EQ(o->fieldGet(QStringLiteral("INFO")).toString(), QStringLiteral("Notiz Nummer 6 mit Umlauten äöü"));
    {
        xbt::HideDeleted hide(true);
        // The path form of appendFrom follows the switch for hidden records at the time of the
        // call: 12 came over before and 9 now, which makes 21.
        EXPECT_EQ(o->appendFrom(all, Driver::DBFCDX), 9u);
    }
    EXPECT_EQ(o->recCount(), 21u);
    EXPECT_EQ(o->check(), QString());
}

TEST_F(TableTest, AppendFromAnOpenHandleAndReplaceFieldsFromAnotherTable)
{
    xbt::HideDeleted hd(true);
    auto t = fill(false, 8); // deleted: 4, 8; memo texts: 3, 6
    // The source held exclusively by its own handle: the records come through that handle.
    const QString other = dir.path() + QStringLiteral("/OTHER.DBF");
    Table::create(other,
                  {{QStringLiteral("P_NR"), 'C', 10, 0}, {QStringLiteral("INFO"), 'M', 10, 0}, {QStringLiteral("P_NAME"), 'C', 5, 0},
                   {QStringLiteral("EXTRA"), 'C', 5, 0}},
                  Driver::DBFCDX);
    auto o = Table::open(other, xbt::opts(false));
    // The handle form takes its own argument for deleted records. All 8 come over although hiding
    // is on, then 6 without records 4 and 8, for 14 in total.
    EXPECT_EQ(o->appendFrom(*t, DeletedRecords::Include), 8u) << "the switch does not hide them here";
    EXPECT_EQ(o->appendFrom(*t, DeletedRecords::Exclude), 6u);
    ASSERT_EQ(o->recCount(), 14u);
    o->goTo(4);
    EXPECT_TRUE(o->deleted());
    o->goTo(6);
    EXPECT_EQ(o->fieldGet(QStringLiteral("INFO")).toString(), QStringLiteral("Notiz Nummer 6 mit Umlauten äöü"));
    EXPECT_EQ(o->fieldGet(QStringLiteral("P_NAME")).toString(), QStringLiteral("Proje")) << "cut to the narrower field";

    // REPLACE ... WITH from the other work area: listed fields only, converted where needed.
    o->createOrder(QStringLiteral("NR"), QString(), QStringLiteral("P_NR"));
    o->goTo(1);
    t->goTo(6);
    const int nr = o->fieldIndex(QStringLiteral("P_NR"));
    const int info = o->fieldIndex(QStringLiteral("INFO"));
    // Each pair names the target field first and the source field second. Both tables must already
    // stand on the right records, here 1 in the target and 6 in the source.
    o->replaceFrom(*t, {{nr, t->fieldIndex(QStringLiteral("P_NR"))}, {info, t->fieldIndex(QStringLiteral("INFO"))}});
    o->commit();
    o->goTo(1);
    EXPECT_EQ(o->fieldGet(nr).toString().trimmed(), QStringLiteral("1006"));
    EXPECT_EQ(o->fieldGet(info).toString(), QStringLiteral("Notiz Nummer 6 mit Umlauten äöü"));
    EXPECT_EQ(o->fieldGet(QStringLiteral("P_NAME")).toString(), QStringLiteral("Proje"));
    // the order follows the changed key
    EXPECT_TRUE(o->seek(QStringLiteral("1006")));
    // Records 6 and 13 also hold 1006 from the two appends. The seek must stop at the first of the
    // equal keys, which is the record just changed.
    EXPECT_EQ(o->recNo(), 1u);
    // an empty memo of the source empties the field
    t->goTo(1);
    o->replaceFrom(*t, {{info, t->fieldIndex(QStringLiteral("INFO"))}});
    o->commit();
    o->goTo(1);
    EXPECT_EQ(o->fieldGet(info).toString(), QString());
    EXPECT_EQ(o->check(), QString());
    // Puts the source past its last record, where there is nothing to copy from, so replaceFrom
    // must throw.
    t->goTo(t->recCount() + 1);
    EXPECT_THROW(o->replaceFrom(*t, {{nr, 0}}), orbi::xbase::Error);
}

TEST_F(TableTest, BlankRecallZapAndStructure)
{
    auto t = fill(false, 6);
    t->goTo(4);
    EXPECT_TRUE(t->deleted());
    t->recall();
    t->blankRecord();
    t->commit();
    t->goTo(4);
    EXPECT_FALSE(t->deleted());
    // Blanking fills a number with blanks, not with a zero, and leaves the recalled record
    // undeleted.
    EXPECT_EQ(t->fieldRaw(1).toByteArray(), QByteArray(8, ' '));
    const Structure s = t->structure();
    ASSERT_EQ(s.size(), 6);
    EXPECT_EQ(s[2], (FieldDef{QStringLiteral("FLAECHE"), 'N', 12, 3}));
    const QString copy = dir.path() + QStringLiteral("/FROMSTRUCT.DBF");
    Table::create(copy, s, Driver::DBFNTX);
    EXPECT_EQ(Table::readStructure(copy), s);
    t->createOrder(QStringLiteral("NR"), QString(), QStringLiteral("P_NR"));
    t->zap();
    EXPECT_EQ(t->recCount(), 0u);
    t->goTop();
    EXPECT_TRUE(t->eof() && t->bof());
    EXPECT_EQ(t->check(), QString());
    // An emptied table must be usable at once: the new record goes through the order and the memo
    // file that zap has just cleared.
    t->append();
    t->fieldPut(QStringLiteral("P_NR"), 5);
    t->fieldPut(QStringLiteral("INFO"), QStringLiteral("neu"));
    t->commit();
    EXPECT_TRUE(t->seek(5));
    EXPECT_EQ(t->fieldGet(QStringLiteral("INFO")).toString(), QStringLiteral("neu"));
    EXPECT_THROW(Table::open(path, xbt::opts(true))->pack(), Error); // needs exclusive use
}

TEST_F(TableTest, ToolReportsStructureDumpOrderCheckAndReindex)
{
    {
        auto t = fill(false, 5);
        t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(P_NAME)"), QString(), false, true);
    }
    // Runs the tool as a process of its own and returns its standard output. The exit code is
    // stored when a pointer is given. Exclusive handles in the test have to be closed first, as
    // the block above does.
    auto run = [&](const QStringList& args, int* rc = nullptr) {
        QProcess p;
        p.start(QStringLiteral(ORBI_BINARY_DIR "/bin/xbase-tool"), args);
        p.waitForFinished(60000);
        if (rc)
            *rc = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    int rc = -1;
    EXPECT_EQ(run({QStringLiteral("structure"), path}), QStringLiteral("P_NAME\tC\t20\t0\nP_NR\tN\t8\t0\nFLAECHE\tN\t12\t3\nDATUM\tD\t8\t0\nAKTIV\tL\t1\t0\nINFO\tM\t10\t0\n"));
    const QStringList dump = run({QStringLiteral("dump"), path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(dump.size(), 5);
    // The dump has one JSON object per line in record order, so line index 2 is record 3. Deleted
    // records are included and marked, which the check on index 3 relies on.
    const QJsonObject r3 = QJsonDocument::fromJson(dump[2].toUtf8()).object();
    EXPECT_EQ(r3[QStringLiteral("recno")].toInt(), 3);
    EXPECT_EQ(r3[QStringLiteral("values")].toObject()[QStringLiteral("INFO")].toString(), QStringLiteral("Notiz Nummer 3 mit Umlauten äöü"));
    EXPECT_EQ(QJsonDocument::fromJson(dump[3].toUtf8()).object()[QStringLiteral("deleted")].toBool(), true);
    // The order was created descending, so the highest name comes first. Record 4 is listed even
    // though it is deleted.
    EXPECT_EQ(run({QStringLiteral("order"), path, QStringLiteral("NAME")}), QStringLiteral("5\n4\n3\n2\n1\n"));
    run({QStringLiteral("check"), path}, &rc);
    EXPECT_EQ(rc, 0);
    // a record changed behind the index's back
    {
        File f;
        f.open(path, File::Mode::ReadWrite);
        const std::uint8_t x = 'A';
        // Byte 0 of a record is its deletion mark, so headerLen + 1 is the first letter of P_NAME
        // in record 1. Projekt 1 becomes Arojekt 1 while the index still holds the old key, which
        // check has to notice and reindex has to repair.
        f.writeAt(Table::open(path, xbt::opts(true, Driver::DBFCDX, true))->header().headerLen + 1, &x, 1);
        f.flush();
    }
    const QString fault = run({QStringLiteral("check"), path}, &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(fault.contains(QLatin1String("record 1"))) << fault.toStdString();
    run({QStringLiteral("reindex"), path}, &rc);
    EXPECT_EQ(rc, 0);
    run({QStringLiteral("check"), path}, &rc);
    EXPECT_EQ(rc, 0);
}

} // namespace

namespace {

TEST_F(TableTest, UniqueOrderKeepsOneEntryPerKey)
{
    xbt::HideDeleted hd(false);
    auto t = fill(true, 12); // P_NR 1001..1012
    t->createOrder(QStringLiteral("REST"), QString(), QStringLiteral("STR(P_NR % 3, 1)"), QString(), true);
    // 1002, 1003 and 1001 leave the remainders 0, 1 and 2, so records 2, 3 and 1 hold the three
    // keys. Later records with the same remainders get no entry.
    EXPECT_EQ(xbt::walk(*t), (std::vector<std::uint32_t>{2, 3, 1}));
    t->goTo(2);
    ASSERT_TRUE(t->lockRecord());
    // 2000 leaves remainder 2, a key record 1 already holds, so record 2 drops out of the order
    // altogether. Key "0" must not vanish with it: the next record that has it takes over.
    t->fieldPut(QStringLiteral("P_NR"), 2000); // leaves key "0" to record 5 (1005)
    t->unlock();
    EXPECT_EQ(xbt::walk(*t), (std::vector<std::uint32_t>{5, 3, 1}));
    t->append();
    t->fieldPut(QStringLiteral("P_NR"), 4); // key "1" is taken
    t->unlock();
    EXPECT_EQ(xbt::walk(*t), (std::vector<std::uint32_t>{5, 3, 1}));
    EXPECT_EQ(t->check(), QString());
}

// ---- seeks with a full page cache ----------------------------------------------------------------

// Once the cache is full, a seek searches the leaf it reads from the file where it lies instead
// of decoding it into the cache: every answer (exact, soft, last of equal keys, the step after,
// beyond the end) is the one a cache with room gives, shared and exclusive.
std::atomic<int> g_peeks{0};
// Installed as the engine's hook, which passes the name of the point reached. The hook is a plain
// function and can't carry state, hence the global counter, and other points are ignored.
void countPeeks(const char* point)
{
    if (std::strcmp(point, "index:peek") == 0)
        ++g_peeks;
}

TEST(FullCacheTest, SeeksAnswerAsWithRoomInTheCache)
{
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/FULL.DBF");
        Table::create(path, {{QStringLiteral("NAME"), 'C', 24, 0}}, d);
        {
            auto t = Table::open(path, xbt::opts(false, d));
            std::mt19937 rng(77);
            std::vector<int> keys(3000);
            std::iota(keys.begin(), keys.end(), 0);
            std::shuffle(keys.begin(), keys.end(), rng);
            for (int k : keys) {
                t->append();
                // One record in 100 gets the same text, 30 in all, to test first and last of equal
                // keys. The rest get even numbers, so k = 7 gives k000014, and every odd number
                // searched for is missing.
                t->fieldPut(0, k % 100 == 0 ? QStringLiteral("gleich") : QStringLiteral("k%1").arg(2 * k, 6, 10, QLatin1Char('0')));
            }
            t->commit();
            t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)"));
        }
        // Opens the table anew on each call, so neither run starts with pages the other has
        // loaded. The answers are kept as text, with 0 standing for eof, and two runs can be
        // compared as whole lists.
        auto answers = [&](bool shared) {
            auto t = Table::open(path, xbt::opts(shared, d));
            if (d == Driver::DBFNTX)
                t->addIndex(dir.path() + QStringLiteral("/NAME.NTX"));
            t->setOrder(1);
            QStringList out;
            // Steps of 7 alternate between odd and even numbers. 13 is missing, so the soft seek
            // lands on 14 and the step after on 16. 1000 is missing too, since k = 500 got the
            // shared text. The first key sorts before all numbered ones, and the last, 5998, is
            // the highest, so the step after it runs off the end.
            for (int k = -1; k <= 6001; k += 7) {
                const QString key = QStringLiteral("K%1").arg(k, 6, 10, QLatin1Char('0'));
                const bool exact = t->seek(key);
                out << QStringLiteral("%1 %2 %3").arg(key).arg(exact).arg(t->eof() ? 0 : t->recNo());
                t->seek(key, true);
                out << QStringLiteral("soft %1").arg(t->eof() ? 0 : t->recNo());
                if (!t->eof()) {
                    t->skip(1);
                    out << QStringLiteral("then %1").arg(t->eof() ? 0 : t->recNo());
                }
            }
            out << QStringLiteral("first equal %1").arg(t->seek(QStringLiteral("GLEICH")) ? t->recNo() : 0);
            out << QStringLiteral("last equal %1").arg(t->seek(QStringLiteral("GLEICH"), false, true) ? t->recNo() : 0);
            return out;
        };
        for (bool shared : {false, true}) {
            // Taken before the budget is lowered, so this list is the reference for the run with a
            // full cache.
            const QStringList withRoom = answers(shared);
            g_peeks = 0;
            g_faultHook = countPeeks;
            IndexFile::s_budgetOverride = 16 * 1024; // a dozen pages
            const QStringList full = answers(shared);
            // Budget and hook are global to the process, so both are put back before the next
            // round and before other tests run.
            IndexFile::s_budgetOverride = 0;
            g_faultHook = nullptr;
            EXPECT_EQ(full, withRoom) << driverName(d).toStdString() << (shared ? " shared" : " exclusive");
            if (d == Driver::DBFNTX) { // the way a full cache takes
                EXPECT_GT(g_peeks.load(), 100);
            }
        }
    }
}

} // namespace
