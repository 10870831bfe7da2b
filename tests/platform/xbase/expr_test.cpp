// The expression compiler of keys, FOR conditions and filters.
#include "platform/text/cp1252.h"
#include "platform/xbase/error.h"
#include "platform/xbase/expr.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orbi::xbase;

namespace {

// Each test gets one record built in memory, without a table file. The helpers compile an
// expression against the field layout and evaluate it on that record as record number 7, which is
// the number RECNO() must give back.
class ExprTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fields = layoutFields({{QStringLiteral("NAME"), 'C', 20, 0},
                               {QStringLiteral("NR"), 'N', 8, 0},
                               {QStringLiteral("BETRAG"), 'N', 10, 2},
                               {QStringLiteral("DATUM"), 'D', 8, 0},
                               {QStringLiteral("AKTIV"), 'L', 1, 0},
                               {QStringLiteral("INFO"), 'M', 10, 0}});
        // Starts at 1 for the deletion flag in front of the fields, the byte the DELETED() check
        // sets. With these fields the record is 1 + 20 + 8 + 10 + 8 + 1 + 10 = 58 bytes long.
        int len = 1;
        for (const auto& f : fields)
            len += f.len;
        // Blanks everywhere: the flag byte then means "not deleted", and INFO, which gets no value
        // below, stays blank.
        rec.assign(static_cast<std::size_t>(len), ' ');
        put(0, "Müller & Söhne");
        // Numbers are stored as text, right-justified to the full field width, here 8 characters.
        put(1, "      42");
        put(2, "  -1234.50");
        put(3, "20030415");
        put(4, "T");
    }
    // Writes a value as the table would hold it: in code page 1252, where an umlaut is one byte,
    // and padded with blanks. "Müller & Söhne" takes 14 bytes this way and 16 in UTF-8, so lengths
    // and positions in the expressions count characters.
    void put(int i, const char* utf8)
    {
        const QByteArray b = orbi::text::toCp1252(QString::fromUtf8(utf8));
        const FieldInfo& f = fields[static_cast<std::size_t>(i)];
        std::memset(rec.data() + f.offset, ' ', static_cast<std::size_t>(f.len));
        // The shorter of value and field length is copied, so a value that is too long is cut and
        // cannot run into the next field.
        std::memcpy(rec.data() + f.offset, b.constData(), static_cast<std::size_t>(std::min<int>(static_cast<int>(b.size()), f.len)));
    }
    QString text(const char* expr)
    {
        Expression e = Expression::compile(QString::fromUtf8(expr), fields);
        const Value& v = e.eval(rec.data(), 7);
        EXPECT_EQ(v.type, VType::C) << expr;
        return orbi::text::fromCp1252(QByteArrayView(v.s, v.len));
    }
    // Dates pass as well, since their value is a day number held in the same member as a number.
    double number(const char* expr)
    {
        Expression e = Expression::compile(QString::fromUtf8(expr), fields);
        const Value& v = e.eval(rec.data(), 7);
        EXPECT_TRUE(v.type == VType::N || v.type == VType::D) << expr;
        return v.n;
    }
    bool logical(const char* expr)
    {
        Expression e = Expression::compile(QString::fromUtf8(expr), fields);
        // The type is known from compiling alone, so it is checked before the record is read.
        EXPECT_EQ(e.type(), VType::L) << expr;
        return e.evalLogical(rec.data(), 7);
    }

    std::vector<FieldInfo> fields;
    std::vector<std::uint8_t> rec;
};

TEST_F(ExprTest, TextFunctions)
{
    // The expected texts include the padding: SUBS(NAME, 10) runs to the end of the 20-character
    // field, 11 characters with 6 blanks. NAME - 'x' moves the trailing blanks behind the x and
    // keeps the full 21 characters.
    const struct {
        const char* expr;
        const char* want;
    } cases[] = {
        {"UPPER(NAME)", "MÜLLER & SÖHNE      "},
        {"upper(name)", "MÜLLER & SÖHNE      "},
        {"LOWER(NAME)", "müller & söhne      "},
        {"TRIM(NAME) + '|'", "Müller & Söhne|"},
        {"RTRIM(NAME)", "Müller & Söhne"},
        {"ALLTRIM('  a b  ')", "a b"},
        {"LTRIM('  a ')", "a "},
        {"SUBSTR(NAME, 8, 1)", "&"},
        {"SUBS(NAME, 10)", "Söhne      "},
        {"LEFT(NAME, 3)", "Mül"},
        {"RIGHT(TRIM(NAME), 5)", "Söhne"},
        {"STR(NR, 8, 0)", "      42"},
        {"STR(NR)", "      42"},
        {"STR(BETRAG, 10, 1)", "   -1234.5"},
        {"STR(NR, 1)", "*"},
        {"STRZERO(NR, 5)", "00042"},
        {"DTOS(DATUM)", "20030415"},
        {"DTOC(DATUM)", "15.04.2003"},
        {"STR(NR,8,0) + DTOS(DATUM)", "      4220030415"},
        {"NAME - 'x'", "Müller & Söhnex      "},
        {"PADR('ab', 4)", "ab  "},
        {"PADL('ab', 4, '*')", "**ab"},
        {"IIF(AKTIV, 'ja', 'no')", "ja"},
        {"IF(NR > 50, 'gross', 'klein')", "klein"},
        {"SPACE(2) + 'x'", "  x"},
        {"REPLICATE('ab', 3)", "ababab"},
        {"CHR(65)", "A"},
        {"IIF(FIELD->NR + 0 > 0 .AND. .T., 'y', 'n')", "y"},
        // plain ASCII goes eight bytes at a time: the letters at both ends and their neighbours
        {"UPPER('`az{@AZ[ mitte zZ ende Ärger')", "`AZ{@AZ[ MITTE ZZ ENDE ÄRGER"},
        {"LOWER('`az{@AZ[ MITTE zZ ENDE ÄRGER')", "`az{@az[ mitte zz ende ärger"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.expr), QString::fromUtf8(c.want)) << c.expr;
    }
}

TEST_F(ExprTest, NumbersDatesAndLogic)
{
    EXPECT_EQ(number("NR * 2 + 1"), 85);
    EXPECT_EQ(number("BETRAG"), -1234.5);
    EXPECT_EQ(number("VAL('12.5') + 1"), 13.5);
    EXPECT_EQ(number("LEN(TRIM(NAME))"), 14);
    EXPECT_EQ(number("AT('&', NAME)"), 8);
    EXPECT_EQ(number("YEAR(DATUM) * 10000 + MONTH(DATUM) * 100 + DAY(DATUM)"), 20030415);
    EXPECT_EQ(number("DATUM"), 2452745); // the Julian day number of 15.04.2003
    EXPECT_EQ(number("DATUM + 1 - DATUM"), 1);
    EXPECT_EQ(number("STOD('00010101')"), 1721426);
    EXPECT_EQ(number("RECNO()"), 7);
    EXPECT_EQ(number("-NR"), -42);
    EXPECT_EQ(number("2 ** 3 + 7 % 4"), 11);
    // -1234.5 lies halfway and is rounded away from zero.
    EXPECT_EQ(number("ROUND(BETRAG, 0)"), -1235);
    EXPECT_EQ(number("NR / 0"), 0); // no crash on division by zero
    EXPECT_TRUE(logical("AKTIV"));
    EXPECT_TRUE(logical("NR = 42 .AND. .NOT. DELETED()"));
    EXPECT_TRUE(logical("NAME = 'Müller'")); // = compares as far as the right side goes
    // == also compares the rest of the field: NAME is padded to 20 characters and goes on after
    // 'Müller', so it differs.
    EXPECT_FALSE(logical("NAME == 'Müller'"));
    EXPECT_TRUE(logical("TRIM(NAME) == 'Müller & Söhne'"));
    EXPECT_TRUE(logical("'Söhne' $ NAME"));
    EXPECT_TRUE(logical("NR >= 42 .AND. NR <= 42 .AND. NR # 41 .AND. NR != 43 .AND. NR <> 44"));
    // AKTIV is true, so the left side is false and the date comparison alone decides.
    EXPECT_TRUE(logical("!AKTIV .OR. DATUM > CTOD('01.01.2003')"));
    EXPECT_TRUE(logical("EMPTY(SPACE(3)) .AND. !EMPTY(NR)"));
    // Stays behind the .NOT. DELETED() check above, which needs the flag blank.
    rec[0] = '*';
    EXPECT_TRUE(logical("DELETED()"));
}

TEST_F(ExprTest, ErrorsNameWhatIsWrong)
{
    const struct {
        const char* expr;
        int code;
        const char* mention;
    } cases[] = {
        {"UPPER(NAMEX)", EG_NOVAR, "NAMEX"},
        {"FOO(NAME)", EG_NOFUNC, "FOO"},
        {"UPPER(NAME", EG_SYNTAX, "\")\" expected"},
        {"NAME +", EG_SYNTAX, "unexpected end"},
        {"NAME + NR", EG_DATATYPE, "+"},
        {"'abc", EG_SYNTAX, "unterminated"},
        {"UPPER(NR)", EG_DATATYPE, "UPPER"},
        {"UPPER(INFO)", EG_DATATYPE, "INFO"},
        {"SUBSTR(NAME)", EG_ARG, "SUBSTR"},
        {"PADR(NAME, NR)", EG_ARG, "PADR"},
        {"", EG_SYNTAX, "empty"},
        {"NR ; 1", EG_SYNTAX, ";"},
    };
    for (const auto& c : cases) {
        try {
            // No record is passed: each of these errors has to come from compiling, before any
            // evaluation.
            Expression::compile(QString::fromUtf8(c.expr), fields);
            ADD_FAILURE() << "no error for " << c.expr;
        } catch (const Error& e) {
            EXPECT_EQ(e.genCode(), c.code) << c.expr << ": " << e.what();
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.mention))) << c.expr << ": " << e.what();
        }
    }
}

TEST_F(ExprTest, WidthsAreKnownBeforeEvaluation)
{
    EXPECT_EQ(Expression::compile(QStringLiteral("UPPER(NAME)"), fields).width(), 20);
    // 8 characters from STR plus 8 from DTOS.
    EXPECT_EQ(Expression::compile(QStringLiteral("STR(NR,8,0)+DTOS(DATUM)"), fields).width(), 16);
    EXPECT_EQ(Expression::compile(QStringLiteral("LEFT(NAME,5)"), fields).width(), 5);
    EXPECT_EQ(Expression::compile(QStringLiteral("NR"), fields).width(), 8);
    EXPECT_EQ(Expression::compile(QStringLiteral("BETRAG"), fields).decimals(), 2);
}

TEST(KeyEncoding, NumbersSortAsBytes)
{
    // Must stay in ascending order, because each key is compared only with the one before it.
    const double values[] = {-1e9, -12.5, -1, -0.0, 0, 0.25, 1, 12.5, 1e9};
    std::uint8_t prev[8];
    for (std::size_t i = 0; i < std::size(values); ++i) {
        std::uint8_t k[8];
        encodeDoubleKey(values[i], k);
        EXPECT_EQ(decodeDoubleKey(k), values[i] == 0 ? 0 : values[i]);
        if (i > 0) {
            // Less or equal, not strictly less: -0.0 and 0 are neighbours in the list and may
            // share a key.
            EXPECT_LE(std::memcmp(prev, k, 8), 0) << values[i];
        }
        std::memcpy(prev, k, 8);
    }
    std::uint8_t zero[8];
    encodeDoubleKey(0, zero);
    EXPECT_EQ(zero[0], 0x80); // a blank date is stored as 0.0
    char out[12];
    // The text is exactly 12 characters and fills the buffer, so no room is left for a terminating
    // zero and the length is passed explicitly below.
    EXPECT_TRUE(formatNumber(-9999999.999, 12, 3, out));
    EXPECT_EQ(QByteArray(out, 12), QByteArray("-9999999.999"));
    // Six digits do not fit into five places: the call reports failure and still fills the whole
    // width with asterisks.
    EXPECT_FALSE(formatNumber(123456, 5, 0, out));
    EXPECT_EQ(QByteArray(out, 5), QByteArray("*****"));
    EXPECT_EQ(parseNumber("  -12.50", 8), -12.5);
    // A blank field reads as 0, not as an error.
    EXPECT_EQ(parseNumber("        ", 8), 0);
}

} // namespace
