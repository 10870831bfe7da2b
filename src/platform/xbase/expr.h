#pragma once
// The expression compiler of keys, FOR conditions and filters.
//
// An expression is compiled once against a record layout into a small tree whose nodes own
// fixed result buffers (their widths are known at compile time), so evaluating it on a record
// allocates nothing. Field values are read straight from the record bytes.
//
// Supported: field names (also ALIAS->NAME, FIELD->NAME), string literals ("", '', []),
// numbers, .T./.F., + - * / % ** ^, = == != <> # < <= > >= $, .AND. .OR. .NOT. !, and the
// functions UPPER LOWER TRIM RTRIM LTRIM ALLTRIM SUBSTR LEFT RIGHT PADR PADL PADC SPACE
// REPLICATE STR STRZERO VAL LEN AT DTOS DTOC STOD CTOD YEAR MONTH DAY DATE IIF IF EMPTY
// DELETED RECNO ABS INT ROUND MIN MAX CHR ASC.
#include "platform/xbase/dbf.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orbi::xbase {

enum class VType : std::uint8_t { C, N, D, L };

// A value during evaluation. Text points into the record or into a node's buffer and lives
// until the next evaluation.
struct Value {
    VType type = VType::L;
    bool b = false;
    int len = 0; // text length
    const char* s = nullptr; // text bytes (Windows-1252)
    double n = 0; // number; for dates the Julian day number (0 = blank date)
};

class Expression {
public:
    Expression();
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    // Compiles text against the fields of a table. Throws Error: EG_SYNTAX for malformed text,
    // EG_NOVAR naming an unknown field, EG_NOFUNC naming an unknown function, EG_DATATYPE for
    // mismatched types.
    static Expression compile(const QString& text, const std::vector<FieldInfo>& fields);

    bool isNull() const { return !m_root; }
    const QString& text() const { return m_text; }
    VType type() const;
    // Largest text length the expression can produce (texts); the field width for numbers
    // taken straight from a field, else 10 + decimals.
    int width() const;
    int decimals() const;

    // A character field, or UPPER() or LOWER() of one: where its bytes lie in the record, so that
    // the keys of an index build can be copied from the records without evaluating (mapCase gives
    // the bytes the functions give). False for every other expression.
    struct FieldText {
        int offset = 0;
        int len = 0;
        enum Case : std::uint8_t { Keep, Upper, Lower } mapCase = Keep;
    };
    bool fieldText(FieldText& out) const;
    // UPPER() (upper) or LOWER() of len bytes of Windows-1252 text.
    static void mapCase(const std::uint8_t* in, int len, std::uint8_t* out, bool upper);

    // Whether the expression certainly gives the same result on two versions of a record: it
    // reads nothing but fields (and the deleted flag) and their bytes are equal. A change of a
    // field no order looks at then costs no key evaluation.
    bool sameOn(const std::uint8_t* a, const std::uint8_t* b) const;

    // Evaluates on a record (byte 0 = deleted flag) with its record number.
    const Value& eval(const std::uint8_t* record, std::uint32_t recno) const;
    bool evalLogical(const std::uint8_t* record, std::uint32_t recno) const;

    struct Node;

private:
    QString m_text;
    std::unique_ptr<Node> m_root;
    // the record bytes the expression reads (offset, length), when it reads nothing else
    std::vector<std::pair<int, int>> m_reads;
    bool m_recordOnly = false;
};

// ---- helpers shared with the table ----------------------------------------------------------
// Julian day number of a date (0 for an invalid one) and back.
long julianFromYmd(int y, int m, int d);
void ymdFromJulian(long jd, int* y, int* m, int* d);
// "YYYYMMDD" (8 bytes) -> Julian day, 0 when blank or invalid.
long julianFromDtos(const char* s, int len);
// Julian day -> "YYYYMMDD", 8 blanks for 0.
void dtosFromJulian(long jd, char* out8);
// Parses the ASCII number of an N field ("  -12.50"); blanks and junk read as 0.
double parseNumber(const char* s, int len);
// Str(value, len, dec) right-aligned into out (len bytes); false (and '*' filled) when the
// number does not fit.
bool formatNumber(double value, int len, int dec, char* out, bool zeroPad = false);

// Encodes a number as an 8-byte key that sorts in numeric order byte by byte (FoxPro's form:
// IEEE double, big-endian, sign bit flipped for non-negative values, all bits inverted for
// negative ones).
void encodeDoubleKey(double v, std::uint8_t* out8);
double decodeDoubleKey(const std::uint8_t* in8);

} // namespace orbi::xbase
