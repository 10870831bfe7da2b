// Index builds copy the keys of a character field (or UPPER/LOWER of one) straight from the
// records instead of evaluating the expression. The keys they write must be exactly the ones the
// general evaluator gives, which is what every later change of a record takes out and puts in:
// an order built one way and maintained the other way would keep stale keys.
#include "xbase_test_util.h"

#include "platform/xbase/error.h"

#include <algorithm>

using namespace orbi::xbase;

namespace {

struct Case {
    Driver driver;
    const char* key;
};

class FieldKeyTest : public ::testing::TestWithParam<Case> {};

// Texts of the table's code page (Windows-1252): umlauts and sharp s, letters whose case
// mapping leaves the ASCII range or has none (ÿ, µ, ß), the bytes around the ASCII letters,
// blanks, empty fields, a field filled to its last byte.
const char* const kNames[] = {"Äußere Au",    "müller",      "MÜLLER",     "ÿ",        "µ-Wert",    "é è ê",
                              "",             "   ",         "Straße",     "@[`{ ~",   "ABCDEFGHIJKL", "abcdefghijkl",
                              "Überplanung!", " führend",    "Öschle 12",  "zz",       "ÀÉÎÕÜÝÞàéîõüýþ", "Mühlenweg",
                              "mühlenweg",    "Ortsmitte",   "ÄÖÜäöü",     "x"};
constexpr int kCount = sizeof kNames / sizeof kNames[0];

TEST_P(FieldKeyTest, BuiltKeysAreTheEvaluatorsKeys)
{
    const Case c = GetParam();
    xbt::HideDeleted hd(false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KEYS.DBF"));
    Table::create(path, {{QStringLiteral("NR"), 'N', 4, 0}, {QStringLiteral("NAME"), 'C', 12, 0}, {QStringLiteral("REST"), 'C', 3, 0}}, c.driver);
    auto t = Table::open(path, xbt::opts(false, c.driver));
    // twice over, so that equal keys stand apart in the table
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kCount; ++i) {
            t->append();
            t->fieldPut(0, round * kCount + i);
            t->fieldPut(1, QString::fromUtf8(kNames[i]));
            t->fieldPut(2, QStringLiteral("zzz"));
            if (i % 5 == 0)
                t->deleteRecord();
        }
    t->commit();
    t->createOrder(QStringLiteral("K"), QString(), QLatin1String(c.key));
    const int order = t->orderNumber(QStringLiteral("K"));
    ASSERT_GT(order, 0);

    // the walk is the general evaluator's order: by its key bytes, equal keys by record
    std::vector<std::pair<QByteArray, std::uint32_t>> want;
    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        want.emplace_back(t->currentKey(order), r);
    }
    std::sort(want.begin(), want.end());
    std::vector<std::uint32_t> wantOrder;
    for (const auto& [k, r] : want)
        wantOrder.push_back(r);
    t->setOrder(order);
    EXPECT_EQ(xbt::walk(*t), wantOrder);
    EXPECT_EQ(t->check(), QString());

    // every record changes its name: the general evaluator's old key must be found and replaced
    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        t->fieldPut(1, QString::fromUtf8(kNames[(r * 7) % kCount]));
    }
    t->commit();
    EXPECT_EQ(t->check(), QString());
    EXPECT_EQ(xbt::walk(*t).size(), static_cast<std::size_t>(2 * kCount));
}

INSTANTIATE_TEST_SUITE_P(Keys, FieldKeyTest,
                         ::testing::Values(Case{Driver::DBFCDX, "NAME"}, Case{Driver::DBFCDX, "UPPER(NAME)"}, Case{Driver::DBFCDX, "lower(name)"},
                                           Case{Driver::DBFNTX, "NAME"}, Case{Driver::DBFNTX, "UPPER(NAME)"}, Case{Driver::DBFNTX, "LOWER(NAME)"},
                                           // not a plain field: the general evaluator builds these
                                           Case{Driver::DBFCDX, "UPPER(NAME)+REST"}, Case{Driver::DBFNTX, "LEFT(NAME,5)"}),
                         [](const auto& info) {
                             std::string n = std::string(info.param.driver == Driver::DBFCDX ? "Cdx" : "Ntx") + info.param.key;
                             n.erase(std::remove_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }), n.end());
                             return n + std::to_string(info.index);
                         });

// A change only looks at the orders whose key or condition reads a changed field (or the
// deleted flag); the others must still be right afterwards.
TEST(FieldKeyChanges, OrdersFollowTheFieldsTheyRead)
{
    xbt::HideDeleted hd(false);
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        SCOPED_TRACE(d == Driver::DBFCDX ? "CDX" : "NTX");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("CHG.DBF"));
        Table::create(path, {{QStringLiteral("NR"), 'N', 4, 0}, {QStringLiteral("NAME"), 'C', 12, 0}, {QStringLiteral("REST"), 'C', 3, 0}}, d);
        auto t = Table::open(path, xbt::opts(true, d));
        for (int i = 1; i <= 20; ++i) {
            t->append();
            t->fieldPut(0, i);
            t->fieldPut(1, QStringLiteral("N%1").arg(100 - i));
            t->fieldPut(2, QStringLiteral("r"));
            t->unlock();
        }
        struct O {
            const char* tag;
            const char* key;
            const char* cond;
        };
        const O orders[] = {{"LIVE", "NAME", ".NOT. DELETED()"}, {"BIG", "UPPER(NAME)", "NR > 10"}, {"BYNR", "STR(NR,4)", ""}, {"REST", "REST+NAME", ""}};
        for (const O& o : orders)
            t->createOrder(QLatin1String(o.tag), d == Driver::DBFCDX ? QString() : QLatin1String(o.tag), QLatin1String(o.key), QLatin1String(o.cond));
        auto count = [&](const char* tag) {
            t->setOrder(QLatin1String(tag));
            return xbt::walk(*t).size();
        };
        ASSERT_EQ(count("LIVE"), 20u);
        ASSERT_EQ(count("BIG"), 10u);
        // only the deleted flag changes
        ASSERT_TRUE(t->lockRecord(3));
        t->goTo(3);
        t->deleteRecord();
        t->unlock();
        EXPECT_EQ(count("LIVE"), 19u);
        // only the condition's field changes (the key stays)
        ASSERT_TRUE(t->lockRecord(4));
        t->goTo(4);
        t->fieldPut(0, 40);
        t->unlock();
        EXPECT_EQ(count("BIG"), 11u);
        // a field only one order reads
        for (std::uint32_t r = 5; r <= 8; ++r) {
            ASSERT_TRUE(t->lockRecord(r));
            t->goTo(r);
            t->fieldPut(2, QStringLiteral("a"));
            t->unlock();
        }
        t->setOrder(QStringLiteral("REST"));
        t->goTop();
        EXPECT_EQ(t->recNo(), 8u); // "a" + the smallest name of records 5 to 8
        EXPECT_EQ(t->check(), QString());
    }
}

} // namespace

// A memo field wider or narrower than the usual ten characters (other engines write such tables)
// keeps its block number right-aligned in the whole field, or refuses one that does not fit.
TEST(MemoPointer, WideAndNarrowFieldsHoldTheBlockNumberOrRefuseIt)
{
    for (const int width : {30, 10, 2}) {
        SCOPED_TRACE(width);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/M.DBF");
        Table::create(path, {{QStringLiteral("TEXT"), 'M', 10, 0}}, Driver::DBFNTX);
        {
            // the table another engine wrote: the memo field's width in its descriptor
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            bytes[10] = char(width + 1); // the record length, little endian
            bytes[11] = 0;
            bytes[32 + 16] = char(width);
            ASSERT_TRUE(f.seek(0));
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        OpenOptions o;
        o.shared = false;
        o.driver = Driver::DBFNTX;
        auto t = Table::open(path, o);
        t->append();
        const QString text(600, QLatin1Char('x'));
        if (width == 2) {
            // long texts until a block number has three digits: that one is refused
            bool refused = false;
            for (int i = 0; i < 5 && !refused; ++i) {
                try {
                    t->fieldPut(0, QString(40000, QLatin1Char('y')) + QString::number(i));
                    t->blankRecord();
                } catch (const Error& e) {
                    refused = e.genCode() == EG_DATAWIDTH;
                }
            }
            EXPECT_TRUE(refused);
            continue;
        }
        t->fieldPut(0, text);
        t->commit();
        const QByteArray raw = t->fieldRaw(0).toByteArray();
        EXPECT_EQ(raw.size(), width);
        EXPECT_EQ(raw.trimmed(), QByteArray("1"));
        EXPECT_EQ(t->fieldGet(0).toString(), text);
    }
}
