// The decimal count of a number field as a table from elsewhere declares it: readers get at most
// what the field can hold (15, and fewer than its length), the file keeps its byte, and check and
// `xbase-tool check` name a count the field cannot hold.
#include "xbase_test_util.h"

#include "platform/xbase/dbf.h"
#include "platform/xbase/error.h"

#include "test_support.h"

#include <algorithm>
#include <cstring>

using namespace orbi::xbase;

namespace {

struct DecimalsCase {
    const char* name;
    char type;
    int len;
    int byte; // written into the descriptor after the table was made
    int read; // the decimals a reader gets
    bool fault;
};

class DecimalsTest : public ::testing::TestWithParam<DecimalsCase> {};

TEST_P(DecimalsTest, ReadersGetWhatTheFieldCanHoldAndCheckNamesTheRest)
{
    const DecimalsCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/T.DBF");
    Table::create(path, {{QStringLiteral("NAME"), 'C', 10, 0}, {QStringLiteral("X"), c.type, c.len, 0}}, Driver::DBFCDX);
    {
        auto t = Table::open(path, xbt::opts(false));
        for (int v : {37, -5}) {
            t->append();
            t->fieldPut(0, QStringLiteral("R%1").arg(v));
            t->fieldPut(1, v);
        }
        t->commit();
    }
    QByteArray bytes = orbi::test::readHostFile(path);
    bytes[32 + 32 + 17] = char(c.byte);
    ASSERT_TRUE(orbi::test::writeHostFile(path, bytes));

    {
        auto t = Table::open(path, xbt::opts(true));
        EXPECT_EQ(t->structure().at(1).dec, c.read);
        EXPECT_EQ(t->field(1).dec, c.read);
        // The values read as stored.
        t->goTop();
        EXPECT_EQ(t->fieldGet(1).toDouble(), 37.0);
        t->skip(1);
        EXPECT_EQ(t->fieldGet(1).toDouble(), -5.0);
        const QString fault = t->check();
        if (c.fault) {
            EXPECT_EQ(fault, QStringLiteral("field 2 (X): %1 decimals do not fit a number field of length %2 (at most %3; it is read with %3)")
                                 .arg(c.byte)
                                 .arg(c.len)
                                 .arg(c.read));
        } else {
            EXPECT_EQ(fault, QString());
        }
    }
    // The tool fails on it and says why; neither it nor the engine changed the file.
    const auto [rc, out] = xbt::tool({QStringLiteral("check"), path});
    EXPECT_EQ(rc, c.fault ? 1 : 0) << out.toStdString();
    if (c.fault) {
        EXPECT_TRUE(out.contains(QStringLiteral("%1 decimals do not fit").arg(c.byte))) << out.toStdString();
    }
    EXPECT_EQ(orbi::test::readHostFile(path), bytes);
}

const DecimalsCase kDecimals[] = {
    {"N10_0", 'N', 10, 0, 0, false},
    {"N10_8", 'N', 10, 8, 8, false},
    {"N10_9", 'N', 10, 9, 9, false}, // fewer than the length: readable (other engines write it)
    {"N10_10", 'N', 10, 10, 9, true},
    {"N10_15", 'N', 10, 15, 9, true},
    {"N10_16", 'N', 10, 16, 9, true},
    {"N10_38", 'N', 10, 38, 9, true},
    {"N10_64", 'N', 10, 64, 9, true},
    {"N10_127", 'N', 10, 127, 9, true},
    {"N10_200", 'N', 10, 200, 9, true},
    {"N10_255", 'N', 10, 255, 9, true},
    {"N20_15", 'N', 20, 15, 15, false},
    {"N20_16", 'N', 20, 16, 15, true},
    {"N20_200", 'N', 20, 200, 15, true},
    {"N2_1", 'N', 2, 1, 1, false},
    {"N2_2", 'N', 2, 2, 1, true},
    {"F12_200", 'F', 12, 200, 11, true},
};

INSTANTIATE_TEST_SUITE_P(Bytes, DecimalsTest, ::testing::ValuesIn(kDecimals),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes of a header alone (what a fuzzer drives): any decimal byte of a number field gives a
// bounded count, a fault, and never a throw.
TEST(DecimalsBytes, EveryByteOfANumberFieldIsBounded)
{
    for (const char type : {'N', 'F'}) {
        for (int len : {1, 2, 10, 20, 40, 255}) {
            for (int byte = 0; byte < 256; ++byte) {
                std::uint8_t h[32 + 32 + 1] = {};
                h[0] = 0x03;
                putLE16(h + 8, sizeof h);
                putLE16(h + 10, static_cast<std::uint16_t>(1 + len));
                std::memcpy(h + 32, "X", 1);
                h[32 + 11] = static_cast<std::uint8_t>(type);
                h[32 + 16] = static_cast<std::uint8_t>(len);
                h[32 + 17] = static_cast<std::uint8_t>(byte);
                h[64] = 0x0D;
                const DbfHeader parsed = parseDbfHeader(h, sizeof h, QStringLiteral("x"));
                const int most = std::min(15, len - 1);
                EXPECT_EQ(parsed.fields.at(0).dec, std::min(byte, most)) << type << len << " " << byte;
                EXPECT_EQ(parsed.descriptorFault.isEmpty(), byte <= most) << type << len << " " << byte;
            }
        }
    }
}

// Texts of more decimals than their field declares, as other software writes them ("0.4" in a
// field of no decimals): the engine reads the values as stored and its check finds no damage;
// `xbase-tool check` notes the field, how many records and the first, and still ends with 0.
TEST(DecimalsTexts, CheckNotesAFieldWhoseTextsHoldMoreDecimalsThanItDeclares)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/T.DBF");
    Table::create(path, {{QStringLiteral("NAME"), 'C', 4, 0}, {QStringLiteral("X"), 'N', 10, 0}, {QStringLiteral("Y"), 'N', 10, 2}},
                  Driver::DBFCDX);
    {
        auto t = Table::open(path, xbt::opts(false));
        for (int i = 0; i < 4; ++i) {
            t->append();
            t->fieldPut(1, i);
            t->fieldPut(2, 1.5);
        }
        t->commit();
    }
    const auto [soundRc, sound] = xbt::tool({QStringLiteral("check"), path});
    EXPECT_EQ(soundRc, 0) << sound.toStdString();
    EXPECT_FALSE(sound.contains(QStringLiteral("more decimals"))) << sound.toStdString();

    // X of records 2 and 4 as another writer left them; Y's trailing zeros are no more decimals.
    QByteArray bytes = orbi::test::readHostFile(path);
    const int header = quint8(bytes[8]) | quint8(bytes[9]) << 8, record = quint8(bytes[10]) | quint8(bytes[11]) << 8;
    ASSERT_EQ(record, 1 + 4 + 10 + 10);
    bytes.replace(header + record + 5, 10, "       0.4");
    bytes.replace(header + 3 * record + 5, 10, "     12.50");
    bytes.replace(header + 5 + 10, 10, "    1.5000");
    ASSERT_TRUE(orbi::test::writeHostFile(path, bytes));
    {
        auto t = Table::open(path, xbt::opts(true));
        EXPECT_EQ(t->check(), QString());
        t->goTo(2);
        EXPECT_EQ(t->fieldGet(1).toDouble(), 0.4);
    }
    const auto [rc, out] = xbt::tool({QStringLiteral("check"), path});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("OK: 4 records"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("; field 2 (X) holds more decimals than its 0: 2 records, the first record 2 (\"0.4\")")))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("(Y)"))) << out.toStdString();
    EXPECT_EQ(orbi::test::readHostFile(path), bytes);
}

// A number field holds digits, a sign and a point; an exponent ("1e3" of a parser of doubles) is
// no number there, as little as "0x10" is: check and `xbase-tool check` name the record and the
// text and fail, and the file stays as it is.
TEST(DecimalsTexts, CheckNamesATextWithAnExponentAsNoNumber)
{
    const struct {
        const char* stored; // of the field X (N 10,3) of record 2
        bool number;
    } cases[] = {
        {"       1e3", false},  {"      1e-3", false}, {"    1.5E+2", false}, {"      0x10", false},
        {"     12.5e", false},  {"     1.500", true},  {"    -0.001", true},  {"          ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.path() + QStringLiteral("/T.DBF");
        Table::create(path, {{QStringLiteral("NAME"), 'C', 4, 0}, {QStringLiteral("X"), 'N', 10, 3}}, Driver::DBFCDX);
        {
            auto t = Table::open(path, xbt::opts(false));
            for (int i = 0; i < 3; ++i) {
                t->append();
                t->fieldPut(1, i);
            }
            t->commit();
        }
        QByteArray bytes = orbi::test::readHostFile(path);
        const int header = quint8(bytes[8]) | quint8(bytes[9]) << 8, record = quint8(bytes[10]) | quint8(bytes[11]) << 8;
        bytes.replace(header + record + 5, 10, c.stored);
        ASSERT_TRUE(orbi::test::writeHostFile(path, bytes));
        const QString fault = QStringLiteral("record 2: field X (N) holds \"%1\", which is no number").arg(QString::fromLatin1(c.stored).trimmed());
        {
            auto t = Table::open(path, xbt::opts(true));
            EXPECT_EQ(t->check(), c.number ? QString() : fault);
        }
        const auto [rc, out] = xbt::tool({QStringLiteral("check"), path});
        EXPECT_EQ(rc, c.number ? 0 : 1) << out.toStdString();
        EXPECT_EQ(out.contains(fault), !c.number) << out.toStdString();
        EXPECT_EQ(orbi::test::readHostFile(path), bytes);
    }
}

} // namespace
