/*
 * Compiles the text of an xBase expression into a tree of typed nodes and evaluates that tree
 * against raw record bytes. Compiler checks types and works out the greatest width of each text,
 * then compile notes which record bytes the tree reads. ev walks the tree and leaves the results
 * in the nodes, so one Expression must not be evaluated by two threads at once, and a result lasts
 * until the next evaluation. The date and number routines work on text of given length without a
 * closing zero.
 */
#include "platform/xbase/expr.h"

#include "platform/text/cp1252.h"
#include "platform/xbase/error.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orbi::xbase {

// ---- dates and numbers ----------------------------------------------------------------------

long julianFromYmd(int y, int m, int d)
{
    // 0 serves as the empty date throughout, so an impossible date such as 31 February becomes
    // empty instead of rolling over into March.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
        return 0;
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > mdays[m - 1] + (m == 2 && leap ? 1 : 0))
        return 0;
    // Proleptic Gregorian calendar, as the xBase engines count (0001-01-01 = 1721426).
    const long a = (14 - m) / 12;
    // The year is counted from March, so that the leap day falls at its end; January and February
    // are months 10 and 11 of the year before. For 2000-01-01 a is 1, yy 6799 and mm 10, which
    // gives 1 + 306 + 2481635 + 1699 - 67 + 16 - 32045 = 2451545.
    const long yy = y + 4800 - a;
    const long mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// Takes the day number apart: b counts centuries (146097 days in 400 years), dd the years within
// one (1461 days in four), mm the months from March. 2451545 gives b 67, dd 99, e 306 and mm 10,
// hence day 1, month 1 and year 6700 + 99 - 4800 + 1 = 2000. The range is not checked; the callers
// here sort out day numbers of 0 or less first.
void ymdFromJulian(long jd, int* y, int* m, int* d)
{
    const long a = jd + 32044;
    const long b = (4 * a + 3) / 146097;
    const long c = a - 146097 * b / 4;
    const long dd = (4 * c + 3) / 1461;
    const long e = c - 1461 * dd / 4;
    const long mm = (5 * e + 2) / 153;
    *d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
    *m = static_cast<int>(mm + 3 - 12 * (mm / 10));
    *y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

// Reads eight digits YYYYMMDD and ignores what follows them. A blank or short text yields 0, the
// empty date, and so does 20230229, which julianFromYmd refuses.
long julianFromDtos(const char* s, int len)
{
    if (len < 8)
        return 0;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return 0;
        v[i] = s[i] - '0';
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    const int m = v[4] * 10 + v[5];
    const int d = v[6] * 10 + v[7];
    return julianFromYmd(y, m, d);
}

// Writes exactly eight characters and no closing zero, so out may be a slice of a larger buffer.
// An empty date becomes eight blanks, which julianFromDtos reads back as 0.
void dtosFromJulian(long jd, char* out)
{
    if (jd <= 0) {
        std::memset(out, ' ', 8);
        return;
    }
    int y, m, d;
    ymdFromJulian(jd, &y, &m, &d);
    if (y < 0 || y > 9999) {
        std::memset(out, ' ', 8);
        return;
    }
    out[0] = static_cast<char>('0' + y / 1000);
    out[1] = static_cast<char>('0' + y / 100 % 10);
    out[2] = static_cast<char>('0' + y / 10 % 10);
    out[3] = static_cast<char>('0' + y % 10);
    out[4] = static_cast<char>('0' + m / 10);
    out[5] = static_cast<char>('0' + m % 10);
    out[6] = static_cast<char>('0' + d / 10);
    out[7] = static_cast<char>('0' + d % 10);
}

// Gathers the digits in an integer and divides once at the end, because adding up tenths and
// hundredths would collect rounding errors. "-12.50" gives mant 1250 and fracDigits 2, hence
// -12.5. Reading ends at the first character that does not fit, so trailing blanks do no harm and
// a field full of asterisks counts as 0.
double parseNumber(const char* s, int len)
{
    int i = 0;
    while (i < len && (s[i] == ' ' || s[i] == 0))
        ++i;
    bool neg = false;
    if (i < len && (s[i] == '-' || s[i] == '+')) {
        neg = s[i] == '-';
        ++i;
    }
    std::int64_t mant = 0;
    int digits = 0;
    int fracDigits = 0;
    bool frac = false;
    double big = 0;
    bool useBig = false;
    for (; i < len; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            // Seventeen digits fit the 64-bit integer; from the eighteenth on the value continues
            // in a double, which loses precision but does not wrap around.
            if (!useBig && digits < 17) {
                mant = mant * 10 + (c - '0');
            } else {
                if (!useBig) {
                    big = static_cast<double>(mant);
                    useBig = true;
                }
                big = big * 10 + (c - '0');
            }
            ++digits;
            if (frac)
                ++fracDigits;
        } else if ((c == '.' || c == ',') && !frac) {
            // A comma counts as a decimal point too. A second separator ends the number, so
            // "1.234,5" reads as 1.234.
            frac = true;
        } else {
            break;
        }
    }
    static const double p10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
    double v = useBig ? big : static_cast<double>(mant);
    if (fracDigits > 0)
        v = fracDigits <= 20 ? v / p10[fracDigits] : v / std::pow(10.0, fracDigits);
    return neg ? -v : v;
}

// Writes value right-aligned into exactly len characters and returns false when it does not fit.
// The text is built in tmp first, because its length decides: 12345 with len 4 and dec 0 fills out
// with "****". NaN and infinity get n = -1 and end the same way.
bool formatNumber(double value, int len, int dec, char* out, bool zeroPad)
{
    if (len <= 0)
        return true;
    char tmp[400];
    int n;
    if (!std::isfinite(value)) {
        n = -1;
    } else if (dec == 0 && std::fabs(value) < 9.0e15) {
        // integral fast path (keys such as STR(P_NR,8,0) are built by the million)
        std::int64_t iv = static_cast<std::int64_t>(std::llround(value));
        const bool neg = iv < 0;
        std::uint64_t u = neg ? static_cast<std::uint64_t>(-iv) : static_cast<std::uint64_t>(iv);
        char rev[24];
        int r = 0;
        do {
            rev[r++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        n = 0;
        if (neg)
            tmp[n++] = '-';
        while (r)
            tmp[n++] = rev[--r];
    } else {
        n = std::snprintf(tmp, sizeof tmp, "%.*f", dec < 0 ? 0 : (dec > 15 ? 15 : dec), value);
        if (n > 0 && std::strcmp(tmp, "-0") == 0)
            n = std::snprintf(tmp, sizeof tmp, "0");
        // "-0.00" is written without the sign
        if (n > 1 && tmp[0] == '-') {
            bool zero = true;
            for (int i = 1; i < n; ++i)
                if (tmp[i] != '0' && tmp[i] != '.')
                    zero = false;
            if (zero) {
                std::memmove(tmp, tmp + 1, static_cast<std::size_t>(n));
                --n;
            }
        }
    }
    if (n < 0 || n > len) {
        std::memset(out, '*', static_cast<std::size_t>(len));
        return false;
    }
    const int pad = len - n;
    // The sign goes ahead of the zeros: -5 with len 5 has pad 3 and becomes "-0005", not "000-5".
    if (zeroPad) {
        int start = 0;
        if (tmp[0] == '-') {
            out[0] = '-';
            start = 1;
        }
        std::memset(out + start, '0', static_cast<std::size_t>(pad));
        std::memcpy(out + start + pad, tmp + start, static_cast<std::size_t>(n - start));
    } else {
        std::memset(out, ' ', static_cast<std::size_t>(pad));
        std::memcpy(out + pad, tmp, static_cast<std::size_t>(n));
    }
    return true;
}

// Makes keys that memcmp sorts in numeric order. Setting the sign bit lifts positive numbers above
// negative ones; inverting the negative ones reverses their order, as a larger magnitude must sort
// lower. With the highest byte first, 1.0 starts BF F0, -1.0 starts 40 0F and -2.0 starts 3F FF.
// decodeDoubleKey must stay the exact reverse.
void encodeDoubleKey(double v, std::uint8_t* out)
{
    // Equal numbers need equal keys: left alone, -0 would become 7F followed by FF bytes and sort
    // before the 80 00... of +0.
    if (v == 0)
        v = 0; // -0 is stored as +0
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    if (bits & 0x8000000000000000ull)
        bits = ~bits;
    else
        bits |= 0x8000000000000000ull;
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<std::uint8_t>(bits);
        bits >>= 8;
    }
}

// A set top bit marks a number that was not negative; without it the bits were inverted and are
// inverted back.
double decodeDoubleKey(const std::uint8_t* in)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | in[i];
    if (bits & 0x8000000000000000ull)
        bits &= ~0x8000000000000000ull;
    else
        bits = ~bits;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// ---- the tree -----------------------------------------------------------------------------------

namespace {

// What a node does. A new operator needs its case in ev, and a function also a row in the table
// and a case in Compiler::function, which sets the result width. One that reads record bytes
// itself needs a case in collectReads as well.
enum class Op : std::uint8_t {
    Const,
    Field,
    // logical
    And,
    Or,
    Not,
    // comparison
    Eq,
    ExactEq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Contains,
    // arithmetic and text joins
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Pow,
    Neg,
    Concat,
    ConcatTrim,
    // functions
    Upper,
    Lower,
    RTrim,
    LTrim,
    AllTrim,
    Substr,
    Left,
    Right,
    PadR,
    PadL,
    PadC,
    Space,
    Replicate,
    Str,
    StrZero,
    Val,
    Len,
    At,
    Dtos,
    Dtoc,
    Stod,
    Ctod,
    Year,
    Month,
    Day,
    Date,
    Iif,
    Empty,
    Deleted,
    Recno,
    Abs,
    Int,
    Round,
    Min,
    Max,
    Chr,
    Asc,
};

} // namespace

// One step of the compiled tree, owning its operands. Compilation fixes op, type, width, dec and
// the field data. Evaluation writes buf and v, which are mutable because it runs on a const tree;
// v.s may point into buf, into an operand's text or straight into the record.
struct Expression::Node {
    Op op = Op::Const;
    VType type = VType::L;
    // For texts the most bytes a result can have. Parents size their buffers by it and copy
    // without a further check, so a longer result would overrun them. For numbers it is the length
    // STR uses when given none.
    int width = 0;
    int dec = 0;
    std::vector<std::unique_ptr<Node>> args;
    // field
    int fOffset = 0;
    int fLen = 0;
    char fType = 'C';
    // constant integer arguments resolved at compile time (-1 when not constant)
    int constA = -1;
    int constB = -1;
    mutable std::vector<char> buf; // result bytes of text nodes
    mutable Value v;
};

using Node = Expression::Node;

namespace {

// ---- evaluation -------------------------------------------------------------------------------

struct Ctx {
    const std::uint8_t* rec;
    std::uint32_t recno;
};

const Value& ev(const Node& n, const Ctx& c);

// Numbers become lengths, positions and day numbers: NaN and values beyond any of them are
// brought into range first, as converting them would be undefined.
long toLong(double v)
{
    constexpr double kLimit = 1e15;
    if (!(v == v))
        return 0;
    if (v > kLimit)
        return static_cast<long>(kLimit);
    if (v < -kLimit)
        return static_cast<long>(-kLimit);
    return static_cast<long>(v);
}

// Both cases of the 256 Windows-1252 codes, so that mapping a byte costs one lookup.
struct CaseTables {
    std::uint8_t upper[256];
    std::uint8_t lower[256];
    CaseTables()
    {
        for (int i = 0; i < 256; ++i) {
            upper[i] = text::upperCp1252(static_cast<std::uint8_t>(i));
            lower[i] = text::lowerCp1252(static_cast<std::uint8_t>(i));
        }
    }
};

const CaseTables& caseTables()
{
    static const CaseTables t;
    return t;
}

// Compares plain bytes, and the two sides are not treated alike: a shorter left side is less,
// whereas a longer left side that begins with the right one is equal. "AB" against "ABC" gives -1,
// "ABC" against "AB" gives 0, so swapping the arguments changes the result.
int compareText(const Value& a, const Value& b)
{
    const int m = a.len < b.len ? a.len : b.len;
    const int r = m ? std::memcmp(a.s, b.s, static_cast<std::size_t>(m)) : 0;
    if (r != 0)
        return r < 0 ? -1 : 1;
    if (a.len < b.len)
        return -1;
    return 0; // right side is a prefix of the left one: equal (SET EXACT OFF)
}

// Goes by the type of a alone, as parseRel has already refused operands of different types. False
// sorts before true, and dates compare by their day number in n.
int compareValues(const Value& a, const Value& b)
{
    switch (a.type) {
    case VType::C:
        return compareText(a, b);
    case VType::L:
        return a.b == b.b ? 0 : (a.b ? 1 : -1);
    default:
        return a.n < b.n ? -1 : (a.n > b.n ? 1 : 0);
    }
}

// Drops zero bytes as well as blanks, whereas skipLeft passes over blanks only.
inline int trimRightLen(const char* s, int len)
{
    while (len > 0 && (s[len - 1] == ' ' || s[len - 1] == 0))
        --len;
    return len;
}

inline int skipLeft(const char* s, int len)
{
    int i = 0;
    while (i < len && s[i] == ' ')
        ++i;
    return i;
}

// Stores the pointer, not the text, so s must outlive the result: it has to lie in a node's buffer
// or the record, not in a local array.
const Value& setText(const Node& n, const char* s, int len)
{
    n.v.type = VType::C;
    n.v.s = s;
    n.v.len = len;
    return n.v;
}

const Value& setNum(const Node& n, double d)
{
    n.v.type = n.type; // numbers and dates share n
    n.v.n = d;
    return n.v;
}

const Value& setBool(const Node& n, bool b)
{
    n.v.type = VType::L;
    n.v.b = b;
    return n.v;
}

// Reads day, month and year in that order with '.', '/' or '-' between them, skipping blanks. k is
// the part being read. A missing number, another character or a wrong count of parts yields 0, and
// so does the blank pattern that DTOC writes for an empty date.
long ctodGerman(const char* s, int len)
{
    // DD.MM.YYYY or DD.MM.YY
    int parts[3] = {0, 0, 0};
    int k = 0;
    int digits = 0;
    int yearDigits = 0;
    for (int i = 0; i < len && k < 3; ++i) {
        const char ch = s[i];
        if (ch >= '0' && ch <= '9') {
            // Checked before the next digit is added, so a part stays below 1000000 and cannot
            // overflow however long the text is.
            if (parts[k] > 99999) // no day, month or year has that many digits
                return 0;
            parts[k] = parts[k] * 10 + (ch - '0');
            ++digits;
            if (k == 2)
                ++yearDigits;
        } else if (ch == '.' || ch == '/' || ch == '-') {
            if (digits == 0)
                return 0;
            ++k;
            digits = 0;
        } else if (ch != ' ') {
            return 0;
        }
    }
    if (k != 2 || digits == 0)
        return 0;
    int y = parts[2];
    // Short years mean 1950 to 2049: 49 becomes 2049 and 50 becomes 1950. The number of digits
    // decides, not the value, so 0024 stays the year 24.
    if (yearDigits <= 2)
        y += y < 50 ? 2000 : 1900;
    return julianFromYmd(y, parts[1], parts[0]);
}

// Evaluates the operands that n needs and returns a reference to a result held in the tree. Types
// are not checked again, since Compiler has done so, and buf is trusted to have room because of
// the operands' widths. One operand's result stays good while the next is evaluated, as each node
// has its own.
const Value& ev(const Node& n, const Ctx& c)
{
    switch (n.op) {
    case Op::Const:
        return n.v;
    case Op::Field: {
        const char* p = reinterpret_cast<const char*>(c.rec + n.fOffset);
        // N and F hold digits as text, while I, B, Y, T and @ are binary. Those are copied with
        // memcpy, as a field may start at an odd address, and are read in the machine's own byte
        // order, so this relies on a little-endian machine.
        switch (n.fType) {
        case 'N':
        case 'F':
            return setNum(n, parseNumber(p, n.fLen));
        case 'D':
            return setNum(n, static_cast<double>(julianFromDtos(p, n.fLen)));
        case 'L':
            return setBool(n, *p == 'T' || *p == 't' || *p == 'Y' || *p == 'y');
        case 'I': {
            std::int32_t i;
            std::memcpy(&i, p, 4);
            return setNum(n, static_cast<double>(i));
        }
        case 'B': {
            double d;
            std::memcpy(&d, p, 8);
            return setNum(n, d);
        }
        case 'Y': {
            std::int64_t i;
            std::memcpy(&i, p, 8);
            return setNum(n, static_cast<double>(i) / 10000.0);
        }
        case 'T':
        case '@': {
            std::int32_t i;
            std::memcpy(&i, p, 4);
            // The first four bytes are the day number; the time of day behind them is left out,
            // and a negative number becomes the empty date.
            return setNum(n, static_cast<double>(i > 0 ? i : 0));
        }
        default:
            return setText(n, p, n.fLen);
        }
    }
    case Op::And: {
        // When the left side decides, the right side is not evaluated and its nodes keep an older
        // result.
        if (!ev(*n.args[0], c).b)
            return setBool(n, false);
        return setBool(n, ev(*n.args[1], c).b);
    }
    case Op::Or: {
        if (ev(*n.args[0], c).b)
            return setBool(n, true);
        return setBool(n, ev(*n.args[1], c).b);
    }
    case Op::Not:
        return setBool(n, !ev(*n.args[0], c).b);
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: {
        const Value& a = ev(*n.args[0], c);
        const Value& b = ev(*n.args[1], c);
        int r;
        // Texts are equal when the left one begins with the right one: "ABC" = "AB" holds, "AB" =
        // "ABC" does not, and an empty right side equals any text. r tells just equal from unequal
        // here, not which side is greater.
        if (a.type == VType::C && (n.op == Op::Eq || n.op == Op::Ne)) {
            r = (b.len == 0 || (a.len >= b.len && std::memcmp(a.s, b.s, static_cast<std::size_t>(b.len)) == 0)) ? 0 : 1;
        } else {
            r = compareValues(a, b);
        }
        switch (n.op) {
        case Op::Eq:
            return setBool(n, r == 0);
        case Op::Ne:
            return setBool(n, r != 0);
        case Op::Lt:
            return setBool(n, r < 0);
        case Op::Le:
            return setBool(n, r <= 0);
        case Op::Gt:
            return setBool(n, r > 0);
        default:
            return setBool(n, r >= 0);
        }
    }
    case Op::ExactEq: {
        const Value& a = ev(*n.args[0], c);
        const Value& b = ev(*n.args[1], c);
        if (a.type == VType::C)
            return setBool(n, a.len == b.len && std::memcmp(a.s, b.s, static_cast<std::size_t>(a.len)) == 0);
        return setBool(n, compareValues(a, b) == 0);
    }
    case Op::Contains: {
        const Value& a = ev(*n.args[0], c);
        const Value& b = ev(*n.args[1], c);
        // a is sought in b, as in "BC" $ "ABCD". An empty a is found nowhere, although = lets an
        // empty right side match.
        if (a.len == 0)
            return setBool(n, false);
        if (a.len > b.len)
            return setBool(n, false);
        for (int i = 0; i + a.len <= b.len; ++i)
            if (std::memcmp(b.s + i, a.s, static_cast<std::size_t>(a.len)) == 0)
                return setBool(n, true);
        return setBool(n, false);
    }
    case Op::Add:
        return setNum(n, ev(*n.args[0], c).n + ev(*n.args[1], c).n);
    case Op::Sub:
        return setNum(n, ev(*n.args[0], c).n - ev(*n.args[1], c).n);
    case Op::Mul:
        return setNum(n, ev(*n.args[0], c).n * ev(*n.args[1], c).n);
    case Op::Div: {
        const double a = ev(*n.args[0], c).n;
        const double b = ev(*n.args[1], c).n;
        // Division by zero gives 0 instead of infinity, so a record with an empty divisor still
        // yields a number that STR can print.
        return setNum(n, b == 0 ? 0 : a / b);
    }
    case Op::Mod: {
        const double a = ev(*n.args[0], c).n;
        const double b = ev(*n.args[1], c).n;
        return setNum(n, b == 0 ? 0 : std::fmod(a, b));
    }
    case Op::Pow:
        return setNum(n, std::pow(ev(*n.args[0], c).n, ev(*n.args[1], c).n));
    case Op::Neg:
        return setNum(n, -ev(*n.args[0], c).n);
    case Op::Concat:
    case Op::ConcatTrim: {
        const Value& a = ev(*n.args[0], c);
        char* out = n.buf.data();
        int al = a.len;
        // The - operator moves the left text's trailing blanks to the end, so the total length
        // stays the same: "AB  " - "CD" has al 2 and yields "ABCD  ", six characters. Both forms
        // fit the buffer, which parseAdd sized as the sum of the two widths.
        if (n.op == Op::ConcatTrim)
            al = trimRightLen(a.s, a.len);
        std::memcpy(out, a.s, static_cast<std::size_t>(al));
        const Value& b = ev(*n.args[1], c);
        std::memcpy(out + al, b.s, static_cast<std::size_t>(b.len));
        int len = al + b.len;
        if (n.op == Op::ConcatTrim) {
            std::memset(out + len, ' ', static_cast<std::size_t>(a.len - al));
            len += a.len - al;
        }
        return setText(n, out, len);
    }
    case Op::Upper:
    case Op::Lower: {
        const Value& a = ev(*n.args[0], c);
        char* out = n.buf.data();
        Expression::mapCase(reinterpret_cast<const std::uint8_t*>(a.s), a.len, reinterpret_cast<std::uint8_t*>(out), n.op == Op::Upper);
        return setText(n, out, a.len);
    }
    case Op::RTrim: {
        const Value& a = ev(*n.args[0], c);
        return setText(n, a.s, trimRightLen(a.s, a.len));
    }
    case Op::LTrim: {
        const Value& a = ev(*n.args[0], c);
        const int k = skipLeft(a.s, a.len);
        return setText(n, a.s + k, a.len - k);
    }
    case Op::AllTrim: {
        const Value& a = ev(*n.args[0], c);
        const int k = skipLeft(a.s, a.len);
        return setText(n, a.s + k, trimRightLen(a.s + k, a.len - k));
    }
    case Op::Substr: {
        const Value& a = ev(*n.args[0], c);
        // Positions start at 1. A negative start counts back from the end: with eight characters,
        // -3 becomes 8 - 3 + 1 = 6 and yields the last three. Start 0, or one reaching back past
        // the beginning, becomes 1.
        long start = toLong(ev(*n.args[1], c).n);
        long count = n.args.size() > 2 ? toLong(ev(*n.args[2], c).n) : a.len;
        if (start < 0)
            start = a.len + start + 1; // negative counts from the end
        if (start < 1)
            start = 1;
        if (start > a.len || count <= 0)
            return setText(n, a.s, 0);
        const long avail = a.len - start + 1;
        if (count > avail)
            count = avail;
        return setText(n, a.s + start - 1, static_cast<int>(count));
    }
    case Op::Left: {
        const Value& a = ev(*n.args[0], c);
        long k = toLong(ev(*n.args[1], c).n);
        if (k < 0)
            k = 0;
        if (k > a.len)
            k = a.len;
        return setText(n, a.s, static_cast<int>(k));
    }
    case Op::Right: {
        const Value& a = ev(*n.args[0], c);
        long k = toLong(ev(*n.args[1], c).n);
        if (k < 0)
            k = 0;
        if (k > a.len)
            k = a.len;
        return setText(n, a.s + a.len - k, static_cast<int>(k));
    }
    case Op::PadR:
    case Op::PadL:
    case Op::PadC: {
        const Value& a = ev(*n.args[0], c);
        char fill = ' ';
        if (n.args.size() > 2) {
            const Value& f = ev(*n.args[2], c);
            if (f.len > 0)
                fill = f.s[0];
        }
        const int w = n.width;
        char* out = n.buf.data();
        const char* src = a.s;
        int len = a.len;
        char num[64];
        if (a.type == VType::N) {
            // A number is written into 20 places and stripped of its leading blanks, so
            // PADL(7,3,"0") starts from "7" and gives "007".
            formatNumber(a.n, 20, n.args[0]->dec, num);
            const int k = skipLeft(num, 20);
            src = num + k;
            len = 20 - k;
        } else if (a.type == VType::D) {
            dtosFromJulian(toLong(a.n), num);
            src = num;
            len = 8;
        }
        if (len > w)
            len = w;
        const int pad = w - len;
        // With an odd number of fill characters PADC puts the extra one on the right: "AB" padded
        // to 5 has pad 3 and lead 1.
        int lead = n.op == Op::PadL ? pad : (n.op == Op::PadC ? pad / 2 : 0);
        std::memset(out, fill, static_cast<std::size_t>(w));
        std::memcpy(out + lead, src, static_cast<std::size_t>(len));
        return setText(n, out, w);
    }
    case Op::Space:
        // allocText filled the buffer with blanks and evaluation does not write to it, so it is
        // handed out as it is.
        return setText(n, n.buf.data(), n.width);
    case Op::Replicate: {
        const Value& a = ev(*n.args[0], c);
        char* out = n.buf.data();
        int len = 0;
        // The operand may be shorter than its greatest width, as after RTRIM, so the length is
        // added up; the second condition keeps the copies inside buf.
        for (int i = 0; i < n.constA && len + a.len <= n.width; ++i) {
            std::memcpy(out + len, a.s, static_cast<std::size_t>(a.len));
            len += a.len;
        }
        return setText(n, out, len);
    }
    case Op::Str:
    case Op::StrZero: {
        const double d = ev(*n.args[0], c).n;
        // A number too large for the width leaves asterisks in buf. The false that formatNumber
        // returns is dropped, so the text keeps its full width.
        formatNumber(d, n.width, n.dec, n.buf.data(), n.op == Op::StrZero);
        return setText(n, n.buf.data(), n.width);
    }
    case Op::Val: {
        const Value& a = ev(*n.args[0], c);
        return setNum(n, parseNumber(a.s, a.len));
    }
    case Op::Len:
        return setNum(n, ev(*n.args[0], c).len);
    case Op::At: {
        const Value& a = ev(*n.args[0], c);
        const Value& b = ev(*n.args[1], c);
        if (a.len == 0 || a.len > b.len)
            return setNum(n, 0);
        for (int i = 0; i + a.len <= b.len; ++i)
            if (std::memcmp(b.s + i, a.s, static_cast<std::size_t>(a.len)) == 0)
                return setNum(n, i + 1);
        return setNum(n, 0);
    }
    case Op::Dtos: {
        dtosFromJulian(toLong(ev(*n.args[0], c).n), n.buf.data());
        return setText(n, n.buf.data(), 8);
    }
    case Op::Dtoc: {
        const long jd = toLong(ev(*n.args[0], c).n);
        char* out = n.buf.data();
        if (jd <= 0) {
            // An empty date keeps its dots and its ten characters, so texts joined from it stay
            // aligned.
            std::memcpy(out, "  .  .    ", 10);
        } else {
            char s[8];
            dtosFromJulian(jd, s);
            const char f[10] = {s[6], s[7], '.', s[4], s[5], '.', s[0], s[1], s[2], s[3]};
            std::memcpy(out, f, 10);
        }
        return setText(n, out, 10);
    }
    case Op::Stod: {
        const Value& a = ev(*n.args[0], c);
        return setNum(n, static_cast<double>(julianFromDtos(a.s, a.len)));
    }
    case Op::Ctod: {
        const Value& a = ev(*n.args[0], c);
        return setNum(n, static_cast<double>(ctodGerman(a.s, a.len)));
    }
    case Op::Year:
    case Op::Month:
    case Op::Day: {
        const long jd = toLong(ev(*n.args[0], c).n);
        if (jd <= 0)
            return setNum(n, 0);
        int y, m, d;
        ymdFromJulian(jd, &y, &m, &d);
        return setNum(n, n.op == Op::Year ? y : (n.op == Op::Month ? m : d));
    }
    case Op::Date: {
        // Changes from day to day while the record stays the same, which is why collectReads gives
        // up on it.
        const QDate t = QDate::currentDate();
        return setNum(n, static_cast<double>(julianFromYmd(t.year(), t.month(), t.day())));
    }
    case Op::Iif: {
        // Just the chosen branch is evaluated. Copying its Value does not copy a text, which stays
        // in the branch's own buffer until the next evaluation.
        const Value& r = ev(*n.args[ev(*n.args[0], c).b ? 1 : 2], c);
        n.v = r;
        return n.v;
    }
    case Op::Empty: {
        const Value& a = ev(*n.args[0], c);
        switch (a.type) {
        case VType::C:
            for (int i = 0; i < a.len; ++i)
                if (a.s[i] != ' ' && a.s[i] != '\t' && a.s[i] != '\r' && a.s[i] != '\n' && a.s[i] != 0)
                    return setBool(n, false);
            return setBool(n, true);
        case VType::L:
            return setBool(n, !a.b);
        default:
            return setBool(n, a.n == 0);
        }
    }
    case Op::Deleted:
        return setBool(n, c.rec[0] == '*');
    case Op::Recno:
        return setNum(n, c.recno);
    case Op::Abs:
        return setNum(n, std::fabs(ev(*n.args[0], c).n));
    case Op::Int:
        return setNum(n, std::trunc(ev(*n.args[0], c).n));
    case Op::Round: {
        const double a = ev(*n.args[0], c).n;
        // The clamp keeps the power within what a double can hold. A negative count rounds before
        // the point: ROUND(1234,-2) has p 0.01, rounds 12.34 to 12 and gives 1200.
        const int d = static_cast<int>(std::clamp(toLong(ev(*n.args[1], c).n), -308L, 308L));
        const double p = std::pow(10.0, d);
        return setNum(n, std::round(a * p) / p);
    }
    case Op::Min:
    case Op::Max: {
        const double a = ev(*n.args[0], c).n;
        const double b = ev(*n.args[1], c).n;
        return setNum(n, n.op == Op::Min ? (a < b ? a : b) : (a > b ? a : b));
    }
    case Op::Chr: {
        n.buf[0] = static_cast<char>(toLong(ev(*n.args[0], c).n) & 0xFF);
        return setText(n, n.buf.data(), 1);
    }
    case Op::Asc: {
        const Value& a = ev(*n.args[0], c);
        return setNum(n, a.len ? static_cast<std::uint8_t>(a.s[0]) : 0);
    }
    }
    return n.v;
}

// ---- compiler ------------------------------------------------------------------------------

constexpr int kMaxWidth = 65535;

enum class Tok { End, Ident, Number, String, LParen, RParen, Comma, Arrow, Op, True, False, And, Or, Not };

// One piece of the source. numWidth and numDec keep how a literal was written, as STR without a
// length falls back on them: 12.50 has width 5 and 2 decimals, so it prints as "12.50".
struct Token {
    Tok kind = Tok::End;
    QByteArray text; // identifiers upper case; string contents; operator spelling
    double number = 0;
    int numDec = 0;
    int numWidth = 0;
    int pos = 0;
};

// Recursive-descent parser with one token of lookahead: m_tok is the token not yet used, and next
// replaces it. Binding grows from parseOr through parseAnd, parseNot, parseRel, parseAdd,
// parseMul, parsePow and parseUnary to parsePrimary, which starts again at parseOr inside
// brackets. A subtree comes back with its type and width set, so the level above can check it at
// once. An object serves for one run, as m_pos is not reset.
class Compiler {
public:
    Compiler(const QString& text, const std::vector<FieldInfo>& fields)
        : m_text(text)
        , m_src(text::toCp1252(text))
        , m_fields(fields)
    {
        next();
    }

    std::unique_ptr<Node> run()
    {
        if (m_tok.kind == Tok::End)
            syntax(QStringLiteral("empty expression"));
        // the parser and the evaluation recurse along the tree, so its size is bounded
        if (m_src.size() > kMaxSource)
            throw Error(EG_LIMIT, QStringLiteral("Expression \"%1...\" is too long").arg(m_text.left(40)));
        auto n = parseOr();
        // The grammar stops at the first token it cannot use, so anything left over, as in "A B",
        // is caught here instead of being ignored.
        if (m_tok.kind != Tok::End)
            syntax(QStringLiteral("unexpected \"%1\"").arg(QString::fromLatin1(m_tok.text)));
        return n;
    }

private:
    static constexpr qsizetype kMaxSource = 8192;
    // A pair of brackets passes through parseNot and parseUnary and so uses two levels: 99 pairs
    // around a plain value reach 2 * 99 + 2 = 200, and one more is refused.
    static constexpr int kMaxNesting = 200;

    // One level of brackets, signs or .NOT.: each costs stack while parsing and evaluating.
    struct Nest {
        Compiler& c;
        explicit Nest(Compiler& compiler)
            : c(compiler)
        {
            if (++c.m_depth > kMaxNesting) {
                // A constructor that throws gets no destructor call, so the count is taken back by
                // hand.
                --c.m_depth;
                c.syntax(QStringLiteral("nested too deeply"));
            }
        }
        ~Nest() { --c.m_depth; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
    };

    [[noreturn]] void syntax(const QString& why)
    {
        throw Error(EG_SYNTAX, QStringLiteral("Syntax error in expression \"%1\" at position %2: %3")
                                   .arg(m_text)
                                   .arg(m_tok.pos + 1)
                                   .arg(why));
    }
    [[noreturn]] void typeError(const char* what)
    {
        throw Error(EG_DATATYPE, QStringLiteral("Type mismatch in expression \"%1\": %2").arg(m_text, QLatin1String(what)));
    }

    // Puts the next token into m_tok and moves m_pos behind it; at the end of the source the kind
    // stays End however often it is called. The token's position is set before scanning, so that
    // syntax can name it.
    void next()
    {
        const QByteArray& s = m_src;
        int& i = m_pos;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
            ++i;
        m_tok = Token();
        m_tok.pos = i;
        if (i >= s.size())
            return;
        const char ch = s[i];
        auto isIdentStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
        auto isIdent = [&](char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); };
        if (isIdentStart(ch)) {
            int j = i;
            while (j < s.size() && isIdent(s[j]))
                ++j;
            m_tok.kind = Tok::Ident;
            m_tok.text = s.mid(i, j - i).toUpper();
            i = j;
            return;
        }
        if ((ch >= '0' && ch <= '9') || (ch == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
            int j = i;
            int dec = 0;
            bool point = false;
            // A point belongs to the number only when a digit follows, so the 5 in "X=5.AND.Y=6"
            // ends before .AND. instead of swallowing its dot.
            while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || (s[j] == '.' && !point && j + 1 < s.size() && s[j + 1] >= '0' && s[j + 1] <= '9'))) {
                if (s[j] == '.')
                    point = true;
                else if (point)
                    ++dec;
                ++j;
            }
            m_tok.kind = Tok::Number;
            m_tok.text = s.mid(i, j - i);
            m_tok.number = parseNumber(m_tok.text.constData(), static_cast<int>(m_tok.text.size()));
            m_tok.numDec = dec;
            m_tok.numWidth = static_cast<int>(m_tok.text.size());
            i = j;
            return;
        }
        if (ch == '"' || ch == '\'' || ch == '[') {
            // There is no escape for the closing character; a text containing one kind of quote
            // has to be written with the other or in square brackets.
            const char close = ch == '[' ? ']' : ch;
            const int end = s.indexOf(close, i + 1);
            if (end < 0)
                syntax(QStringLiteral("unterminated string"));
            m_tok.kind = Tok::String;
            m_tok.text = s.mid(i + 1, end - i - 1);
            i = end + 1;
            return;
        }
        if (ch == '.') {
            const int end = s.indexOf('.', i + 1);
            if (end > i) {
                // Matched without regard to case, with .Y. and .N. as other spellings of .T. and
                // .F.; an unknown word leaves k at End and becomes an error below.
                const QByteArray w = s.mid(i + 1, end - i - 1).toUpper();
                Tok k = Tok::End;
                if (w == "AND")
                    k = Tok::And;
                else if (w == "OR")
                    k = Tok::Or;
                else if (w == "NOT")
                    k = Tok::Not;
                else if (w == "T" || w == "Y")
                    k = Tok::True;
                else if (w == "F" || w == "N")
                    k = Tok::False;
                if (k != Tok::End) {
                    m_tok.kind = k;
                    m_tok.text = s.mid(i, end - i + 1);
                    i = end + 1;
                    return;
                }
            }
            syntax(QStringLiteral("unexpected \".\""));
        }
        // Tried before the single characters: otherwise "<=" would come out as "<" and "=", and
        // "->" as a minus.
        static const char* ops2[] = {"==", "!=", "<>", "<=", ">=", "**", "->"};
        for (const char* o : ops2) {
            if (i + 1 < s.size() && s[i] == o[0] && s[i + 1] == o[1]) {
                m_tok.kind = std::strcmp(o, "->") == 0 ? Tok::Arrow : Tok::Op;
                m_tok.text = QByteArray(o);
                i += 2;
                return;
            }
        }
        switch (ch) {
        case '(':
            m_tok.kind = Tok::LParen;
            break;
        case ')':
            m_tok.kind = Tok::RParen;
            break;
        case ',':
            m_tok.kind = Tok::Comma;
            break;
        case '!':
            m_tok.kind = Tok::Not;
            break;
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '^':
        case '=':
        case '<':
        case '>':
        case '#':
        case '$':
            m_tok.kind = Tok::Op;
            break;
        default:
            syntax(QStringLiteral("unexpected character \"%1\"").arg(QChar(QLatin1Char(ch))));
        }
        m_tok.text = QByteArray(1, ch);
        ++i;
    }

    bool isOp(const char* o) const { return m_tok.kind == Tok::Op && m_tok.text == o; }

    static std::unique_ptr<Node> make(Op op, VType t)
    {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->type = t;
        n->v.type = t;
        return n;
    }

    // For nodes that build their own text: sets the greatest width and the buffer together.
    // Functions that point into an operand, such as LEFT, set just the width.
    void allocText(Node& n, int width)
    {
        if (width > kMaxWidth || width < 0)
            throw Error(EG_LIMIT, QStringLiteral("Expression \"%1\" produces too long a text").arg(m_text));
        n.width = width;
        // At least one byte, so that an empty text has a buffer too. The blanks matter to SPACE,
        // which hands them out unchanged.
        n.buf.assign(static_cast<std::size_t>(width > 0 ? width : 1), ' ');
    }

    std::unique_ptr<Node> binary(Op op, VType t, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
    {
        auto n = make(op, t);
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    // Operators of one level join from the left: A .OR. B .OR. C becomes (A .OR. B) .OR. C, the
    // tree so far being wrapped as the left operand of the next node.
    std::unique_ptr<Node> parseOr()
    {
        auto a = parseAnd();
        while (m_tok.kind == Tok::Or) {
            next();
            auto b = parseAnd();
            if (a->type != VType::L || b->type != VType::L)
                typeError(".OR. needs logical values");
            a = binary(Op::Or, VType::L, std::move(a), std::move(b));
        }
        return a;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto a = parseNot();
        while (m_tok.kind == Tok::And) {
            next();
            auto b = parseNot();
            if (a->type != VType::L || b->type != VType::L)
                typeError(".AND. needs logical values");
            a = binary(Op::And, VType::L, std::move(a), std::move(b));
        }
        return a;
    }

    // Stands above the comparisons, so .NOT. A = B negates the whole comparison and not A alone.
    // Calling itself lets .NOT. be repeated.
    std::unique_ptr<Node> parseNot()
    {
        const Nest nest(*this);
        if (m_tok.kind == Tok::Not) {
            next();
            auto a = parseNot();
            if (a->type != VType::L)
                typeError(".NOT. needs a logical value");
            auto n = make(Op::Not, VType::L);
            n->args.push_back(std::move(a));
            return n;
        }
        return parseRel();
    }

    std::unique_ptr<Node> parseRel()
    {
        auto a = parseAdd();
        for (;;) {
            if (m_tok.kind != Tok::Op)
                return a;
            const QByteArray o = m_tok.text;
            Op op;
            if (o == "=")
                op = Op::Eq;
            else if (o == "==")
                op = Op::ExactEq;
            else if (o == "!=" || o == "<>" || o == "#")
                op = Op::Ne;
            else if (o == "<")
                op = Op::Lt;
            else if (o == "<=")
                op = Op::Le;
            else if (o == ">")
                op = Op::Gt;
            else if (o == ">=")
                op = Op::Ge;
            else if (o == "$")
                op = Op::Contains;
            else
                return a;
            next();
            auto b = parseAdd();
            // Refusing mixed types here is what lets compareValues look at one side only. A date
            // compares with a date, so a date written as text has to go through STOD or CTOD.
            if (op == Op::Contains) {
                if (a->type != VType::C || b->type != VType::C)
                    typeError("$ needs texts");
            } else if (a->type != b->type) {
                typeError("comparison of different types");
            }
            // In a chain the next comparison has a logical value on its left: A = B = .T. works,
            // while A < B < C with numbers is a type error.
            a = binary(op, VType::L, std::move(a), std::move(b));
        }
    }

    // The meaning of + and - depends on the types: texts are joined, numbers are added or
    // subtracted, a date moves by a number of days, and one date minus another gives the days
    // between. Other combinations, such as a date plus a date or a number minus a date, are
    // refused.
    std::unique_ptr<Node> parseAdd()
    {
        auto a = parseMul();
        for (;;) {
            const bool plus = isOp("+");
            const bool minus = isOp("-");
            if (!plus && !minus)
                return a;
            next();
            auto b = parseMul();
            if (a->type == VType::C && b->type == VType::C) {
                const int w = a->width + b->width;
                a = binary(plus ? Op::Concat : Op::ConcatTrim, VType::C, std::move(a), std::move(b));
                allocText(*a, w);
            } else if (a->type == VType::N && b->type == VType::N) {
                const int d = std::max(a->dec, b->dec);
                a = binary(plus ? Op::Add : Op::Sub, VType::N, std::move(a), std::move(b));
                a->dec = d;
                // Ten places for the whole part plus the point and the decimals: two decimals give
                // 13.
                a->width = 10 + (d ? d + 1 : 0);
            } else if (a->type == VType::D && b->type == VType::N) {
                a = binary(plus ? Op::Add : Op::Sub, VType::D, std::move(a), std::move(b));
                a->width = 8;
            } else if (plus && a->type == VType::N && b->type == VType::D) {
                a = binary(Op::Add, VType::D, std::move(a), std::move(b));
                a->width = 8;
            } else if (minus && a->type == VType::D && b->type == VType::D) {
                a = binary(Op::Sub, VType::N, std::move(a), std::move(b));
                a->width = 10;
            } else {
                typeError(plus ? "+ of incompatible values" : "- of incompatible values");
            }
        }
    }

    std::unique_ptr<Node> parseMul()
    {
        auto a = parsePow();
        for (;;) {
            Op op;
            if (isOp("*"))
                op = Op::Mul;
            else if (isOp("/"))
                op = Op::Div;
            else if (isOp("%"))
                op = Op::Mod;
            else
                return a;
            next();
            auto b = parsePow();
            if (a->type != VType::N || b->type != VType::N)
                typeError("arithmetic needs numbers");
            const int d = std::max(a->dec, b->dec);
            a = binary(op, VType::N, std::move(a), std::move(b));
            // A quotient gets at least two decimals, so STR(1/4) prints 0.25 right-aligned in 13
            // places.
            a->dec = op == Op::Div ? std::max(d, 2) : d;
            a->width = 10 + (a->dec ? a->dec + 1 : 0);
        }
    }

    // Signs bind tighter than the power, so -2 ** 2 is 4, and powers join from the left: 2 ** 3 **
    // 2 is 8 ** 2 = 64.
    std::unique_ptr<Node> parsePow()
    {
        auto a = parseUnary();
        while (isOp("**") || isOp("^")) {
            next();
            auto b = parseUnary();
            if (a->type != VType::N || b->type != VType::N)
                typeError("arithmetic needs numbers");
            a = binary(Op::Pow, VType::N, std::move(a), std::move(b));
            a->width = 10;
            a->dec = 2;
        }
        return a;
    }

    std::unique_ptr<Node> parseUnary()
    {
        const Nest nest(*this);
        if (isOp("-") || isOp("+")) {
            const bool neg = isOp("-");
            next();
            auto a = parseUnary();
            if (a->type != VType::N)
                typeError("sign before a value that is no number");
            if (!neg)
                return a;
            const int w = a->width, d = a->dec;
            auto n = make(Op::Neg, VType::N);
            n->args.push_back(std::move(a));
            n->width = w;
            n->dec = d;
            return n;
        }
        return parsePrimary();
    }

    std::unique_ptr<Node> parsePrimary()
    {
        switch (m_tok.kind) {
        case Tok::Number: {
            auto n = make(Op::Const, VType::N);
            n->v.n = m_tok.number;
            n->width = std::max(m_tok.numWidth, 1);
            n->dec = m_tok.numDec;
            next();
            return n;
        }
        case Tok::String: {
            auto n = make(Op::Const, VType::C);
            allocText(*n, static_cast<int>(m_tok.text.size()));
            std::memcpy(n->buf.data(), m_tok.text.constData(), static_cast<std::size_t>(m_tok.text.size()));
            // Points into the node's own buffer. The node stays where it is on the heap while
            // unique_ptr hands it on, so the address holds when the tree changes hands.
            n->v.s = n->buf.data();
            n->v.len = static_cast<int>(m_tok.text.size());
            next();
            return n;
        }
        case Tok::True:
        case Tok::False: {
            auto n = make(Op::Const, VType::L);
            n->v.b = m_tok.kind == Tok::True;
            next();
            return n;
        }
        case Tok::LParen: {
            next();
            auto n = parseOr();
            if (m_tok.kind != Tok::RParen)
                syntax(QStringLiteral("\")\" expected"));
            next();
            return n;
        }
        case Tok::Ident: {
            QByteArray name = m_tok.text;
            next();
            if (m_tok.kind == Tok::Arrow) { // ALIAS->FIELD: the alias is this table
                next();
                if (m_tok.kind != Tok::Ident)
                    syntax(QStringLiteral("field name expected after \"->\""));
                name = m_tok.text;
                next();
                return field(name);
            }
            if (m_tok.kind == Tok::LParen)
                return function(name);
            return field(name);
        }
        case Tok::End:
            syntax(QStringLiteral("unexpected end"));
        default:
            syntax(QStringLiteral("unexpected \"%1\"").arg(QString::fromLatin1(m_tok.text)));
        }
    }

    // Binds a name to its place in the record while compiling, so evaluation needs no lookup. The
    // offsets are copied into the node, which ties the expression to records of this layout.
    // Hidden fields are passed over and end up as unknown names.
    std::unique_ptr<Node> field(const QByteArray& name)
    {
        for (const FieldInfo& f : m_fields) {
            if (f.hidden || name != QByteArray(f.name))
                continue;
            // The record holds just a reference to a memo's text, not the text itself, so there is
            // nothing here to evaluate.
            if (f.isMemo())
                throw Error(EG_DATATYPE, QStringLiteral("Memo field %1 cannot be used in the expression \"%2\"")
                                             .arg(QString::fromLatin1(name), m_text));
            VType t;
            switch (f.type) {
            case 'N':
            case 'F':
            case 'I':
            case 'B':
            case 'Y':
                t = VType::N;
                break;
            case 'D':
            case 'T':
            case '@':
                t = VType::D;
                break;
            case 'L':
                t = VType::L;
                break;
            default:
                t = VType::C;
                break;
            }
            auto n = make(Op::Field, t);
            n->fOffset = f.offset;
            n->fLen = f.len;
            n->fType = f.type;
            n->width = t == VType::D ? 8 : f.len;
            n->dec = f.dec;
            if (f.type == 'I')
                n->width = 10;
            return n;
        }
        throw Error(EG_NOVAR, QStringLiteral("Unknown field %1 in expression \"%2\"").arg(QString::fromLatin1(name), m_text));
    }

    // Gives the value of a number literal, with or without a sign, or -1 when there is none to
    // use. Fractions are cut off, so 7.9 becomes 7, and anything above 65535 becomes 65536, enough
    // for allocText to refuse it. A sum such as 3+5 is not folded and counts as not constant.
    static int constInt(const Node& n)
    {
        double v;
        if (n.op == Op::Const && n.type == VType::N)
            v = n.v.n;
        else if (n.op == Op::Neg && n.args[0]->op == Op::Const)
            v = -n.args[0]->v.n;
        else
            return -1;
        // the cast needs a value in range; lengths past any text are refused by allocText
        if (!(v > -1))
            return -1;
        return v > kMaxWidth ? kMaxWidth + 1 : static_cast<int>(v);
    }

    // Parses the arguments, finds the function, checks count and types, and works out the result
    // width. Arguments come first, so a mistake inside them is reported before an unknown name.
    // They move into the node at the very end, because the cases still read their types and
    // widths.
    std::unique_ptr<Node> function(const QByteArray& rawName)
    {
        next(); // '('
        std::vector<std::unique_ptr<Node>> args;
        if (m_tok.kind != Tok::RParen) {
            for (;;) {
                args.push_back(parseOr());
                if (m_tok.kind == Tok::Comma) {
                    next();
                    continue;
                }
                break;
            }
        }
        if (m_tok.kind != Tok::RParen)
            syntax(QStringLiteral("\")\" expected"));
        next();
        QByteArray name = rawName;
        // Clipper accepts abbreviations of four letters or more
        struct Fn {
            const char* name;
            Op op;
            int minArgs;
            int maxArgs;
        };
        static const Fn fns[] = {
            {"UPPER", Op::Upper, 1, 1},       {"LOWER", Op::Lower, 1, 1},       {"TRIM", Op::RTrim, 1, 1},
            {"RTRIM", Op::RTrim, 1, 1},       {"LTRIM", Op::LTrim, 1, 1},       {"ALLTRIM", Op::AllTrim, 1, 1},
            {"SUBSTR", Op::Substr, 2, 3},     {"LEFT", Op::Left, 2, 2},         {"RIGHT", Op::Right, 2, 2},
            {"PADR", Op::PadR, 2, 3},         {"PADL", Op::PadL, 2, 3},         {"PADC", Op::PadC, 2, 3},
            {"SPACE", Op::Space, 1, 1},       {"REPLICATE", Op::Replicate, 2, 2}, {"STR", Op::Str, 1, 3},
            {"STRZERO", Op::StrZero, 1, 3},   {"VAL", Op::Val, 1, 1},           {"LEN", Op::Len, 1, 1},
            {"AT", Op::At, 2, 2},             {"DTOS", Op::Dtos, 1, 1},         {"DTOC", Op::Dtoc, 1, 1},
            {"STOD", Op::Stod, 1, 1},         {"CTOD", Op::Ctod, 1, 1},         {"YEAR", Op::Year, 1, 1},
            {"MONTH", Op::Month, 1, 1},       {"DAY", Op::Day, 1, 1},           {"DATE", Op::Date, 0, 0},
            {"IIF", Op::Iif, 3, 3},           {"IF", Op::Iif, 3, 3},            {"EMPTY", Op::Empty, 1, 1},
            {"DELETED", Op::Deleted, 0, 0},   {"RECNO", Op::Recno, 0, 0},       {"ABS", Op::Abs, 1, 1},
            {"INT", Op::Int, 1, 1},           {"ROUND", Op::Round, 2, 2},       {"MIN", Op::Min, 2, 2},
            {"MAX", Op::Max, 2, 2},           {"CHR", Op::Chr, 1, 1},           {"ASC", Op::Asc, 1, 1},
        };
        const Fn* fn = nullptr;
        for (const Fn& f : fns)
            if (name == f.name)
                fn = &f;
        // Tried after the exact names: REPL finds REPLICATE, while SUB is too short and stays
        // unknown. The loop has no break, so the last matching row would win; a new name must not
        // share its first four letters with another.
        if (!fn && name.size() >= 4)
            for (const Fn& f : fns)
                if (std::strlen(f.name) > static_cast<std::size_t>(name.size()) && std::strncmp(f.name, name.constData(), static_cast<std::size_t>(name.size())) == 0)
                    fn = &f;
        if (!fn)
            throw Error(EG_NOFUNC, QStringLiteral("Unknown function %1 in expression \"%2\"").arg(QString::fromLatin1(rawName), m_text));
        const int argc = static_cast<int>(args.size());
        if (argc < fn->minArgs || argc > fn->maxArgs)
            throw Error(EG_ARG, QStringLiteral("Wrong number of arguments to %1 in expression \"%2\"").arg(QLatin1String(fn->name), m_text));
        auto need = [&](int i, VType t) {
            if (args[static_cast<std::size_t>(i)]->type != t)
                typeError((QByteArray(fn->name) + ": wrong argument type").constData());
        };
        // Such lengths must be known now because the buffers are allocated while compiling; one
        // taken from a field would vary from record to record.
        auto constArg = [&](int i) {
            const int v = constInt(*args[static_cast<std::size_t>(i)]);
            if (v < 0)
                throw Error(EG_ARG, QStringLiteral("%1 needs a constant length in expression \"%2\"").arg(QLatin1String(fn->name), m_text));
            return v;
        };
        std::unique_ptr<Node> n;
        switch (fn->op) {
        case Op::Upper:
        case Op::Lower: {
            need(0, VType::C);
            n = make(fn->op, VType::C);
            allocText(*n, args[0]->width);
            break;
        }
        case Op::RTrim:
        case Op::LTrim:
        case Op::AllTrim:
            need(0, VType::C);
            n = make(fn->op, VType::C);
            n->width = args[0]->width;
            break;
        case Op::Substr: {
            need(0, VType::C);
            need(1, VType::N);
            if (argc > 2)
                need(2, VType::N);
            n = make(fn->op, VType::C);
            int w = args[0]->width;
            if (argc > 2 && constInt(*args[2]) >= 0)
                w = std::min(w, constInt(*args[2]));
            n->width = w;
            break;
        }
        case Op::Left:
        case Op::Right: {
            need(0, VType::C);
            need(1, VType::N);
            n = make(fn->op, VType::C);
            const int k = constInt(*args[1]);
            n->width = k >= 0 ? std::min(k, args[0]->width) : args[0]->width;
            break;
        }
        case Op::PadR:
        case Op::PadL:
        case Op::PadC: {
            need(1, VType::N);
            if (args[0]->type == VType::L)
                typeError("cannot pad a logical value");
            if (argc > 2)
                need(2, VType::C);
            n = make(fn->op, VType::C);
            allocText(*n, constArg(1));
            break;
        }
        case Op::Space: {
            need(0, VType::N);
            n = make(fn->op, VType::C);
            allocText(*n, constArg(0));
            break;
        }
        case Op::Replicate: {
            need(0, VType::C);
            need(1, VType::N);
            n = make(fn->op, VType::C);
            // The count is at most 65536. The product is formed in 64 bits and capped, so a large
            // one ends in allocText's limit error and not in an overflow.
            n->constA = constArg(1);
            allocText(*n, static_cast<int>(std::min<long long>(static_cast<long long>(args[0]->width) * n->constA, kMaxWidth + 1)));
            break;
        }
        case Op::Str:
        case Op::StrZero: {
            need(0, VType::N);
            // Without a length STR follows its operand: a number field of length 8 with 2 decimals
            // prints just so. A length alone drops the decimals, so STR(X,8) shows none.
            int w = args[0]->width > 0 ? args[0]->width : 10;
            int d = args[0]->dec;
            if (argc > 1) {
                need(1, VType::N);
                w = constArg(1);
                d = 0;
            }
            if (argc > 2) {
                need(2, VType::N);
                d = constArg(2);
            }
            if (w < 1)
                w = 1;
            n = make(fn->op, VType::C);
            allocText(*n, w);
            n->dec = d;
            break;
        }
        case Op::Val:
            need(0, VType::C);
            n = make(fn->op, VType::N);
            n->width = 10;
            n->dec = 2;
            break;
        case Op::Len:
            need(0, VType::C);
            n = make(fn->op, VType::N);
            n->width = 10;
            break;
        case Op::At:
            need(0, VType::C);
            need(1, VType::C);
            n = make(fn->op, VType::N);
            n->width = 10;
            break;
        case Op::Dtos:
            need(0, VType::D);
            n = make(fn->op, VType::C);
            allocText(*n, 8);
            break;
        case Op::Dtoc:
            need(0, VType::D);
            n = make(fn->op, VType::C);
            allocText(*n, 10);
            break;
        case Op::Stod:
        case Op::Ctod:
            need(0, VType::C);
            n = make(fn->op, VType::D);
            n->width = 8;
            break;
        case Op::Year:
        case Op::Month:
        case Op::Day:
            need(0, VType::D);
            n = make(fn->op, VType::N);
            n->width = fn->op == Op::Year ? 4 : 2;
            break;
        case Op::Date:
            n = make(fn->op, VType::D);
            n->width = 8;
            break;
        case Op::Iif: {
            need(0, VType::L);
            if (args[1]->type != args[2]->type)
                typeError("IIF needs two values of one type");
            n = make(fn->op, args[1]->type);
            // The wider branch decides, so a parent's buffer has room for either.
            n->width = std::max(args[1]->width, args[2]->width);
            n->dec = std::max(args[1]->dec, args[2]->dec);
            break;
        }
        case Op::Empty:
            n = make(fn->op, VType::L);
            break;
        case Op::Deleted:
            n = make(fn->op, VType::L);
            break;
        case Op::Recno:
            n = make(fn->op, VType::N);
            n->width = 10;
            break;
        case Op::Abs:
        case Op::Int:
            need(0, VType::N);
            n = make(fn->op, VType::N);
            n->width = args[0]->width;
            n->dec = fn->op == Op::Int ? 0 : args[0]->dec;
            break;
        case Op::Round:
            need(0, VType::N);
            need(1, VType::N);
            n = make(fn->op, VType::N);
            n->width = args[0]->width;
            n->dec = std::max(0, constInt(*args[1]));
            break;
        case Op::Min:
        case Op::Max:
            if (args[0]->type != args[1]->type || (args[0]->type != VType::N && args[0]->type != VType::D))
                typeError("MIN/MAX need two numbers or two dates");
            n = make(fn->op, args[0]->type);
            n->width = std::max(args[0]->width, args[1]->width);
            n->dec = std::max(args[0]->dec, args[1]->dec);
            break;
        case Op::Chr:
            need(0, VType::N);
            n = make(fn->op, VType::C);
            allocText(*n, 1);
            break;
        case Op::Asc:
            need(0, VType::C);
            n = make(fn->op, VType::N);
            n->width = 3;
            break;
        default:
            break;
        }
        n->args = std::move(args);
        return n;
    }

    QString m_text;
    QByteArray m_src;
    // Held by reference, so the list must live until run returns.
    const std::vector<FieldInfo>& m_fields;
    int m_pos = 0;
    int m_depth = 0;
    Token m_tok;
};

} // namespace

// Defaulted here, where Node is complete: an owner such as unique_ptr can be destroyed only where
// the type it deletes is known.
Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

namespace {
// Collects the record bytes a tree reads; false when its result depends on anything else.
bool collectReads(const Node& n, std::vector<std::pair<int, int>>& out)
{
    // Goes through the whole tree, both branches of IIF included, since either may be read for
    // some record.
    switch (n.op) {
    case Op::Field:
        out.emplace_back(n.fOffset, n.fLen);
        break;
    case Op::Deleted:
        out.emplace_back(0, 1);
        break;
    case Op::Date: // today
        return false;
    default:
        break;
    }
    for (const auto& a : n.args)
        if (!collectReads(*a, out))
            return false;
    return true;
}
} // namespace

// Trims the text, parses it and notes the record bytes the tree reads. Errors leave as exceptions,
// so no half-built Expression is handed out. fields is needed during the call alone, as the nodes
// keep copies of offsets and lengths.
Expression Expression::compile(const QString& text, const std::vector<FieldInfo>& fields)
{
    Expression e;
    e.m_text = text.trimmed();
    Compiler c(e.m_text, fields);
    e.m_root = c.run();
    std::vector<std::pair<int, int>> reads;
    if (e.m_root && collectReads(*e.m_root, reads)) {
        // Once sorted by offset, a range can touch only the last one kept. (0,1) and (1,5) become
        // (0,6); with max, a range lying inside the last one leaves its end where it was.
        std::sort(reads.begin(), reads.end());
        for (const auto& r : reads) { // overlapping and adjacent ranges as one
            if (!e.m_reads.empty() && r.first <= e.m_reads.back().first + e.m_reads.back().second)
                e.m_reads.back().second = std::max(e.m_reads.back().second, r.first + r.second - e.m_reads.back().first);
            else
                e.m_reads.push_back(r);
        }
        e.m_recordOnly = true;
    }
    return e;
}

// True when the two records agree in the bytes noted by compile. An expression with DATE() has no
// such notes and gives false, so the caller has to reckon with a changed result. One made of
// constants has no ranges and gives true.
bool Expression::sameOn(const std::uint8_t* a, const std::uint8_t* b) const
{
    if (!m_recordOnly)
        return false;
    for (const auto& [off, len] : m_reads)
        if (std::memcmp(a + off, b + off, static_cast<std::size_t>(len)) != 0)
            return false;
    return true;
}

VType Expression::type() const { return m_root ? m_root->type : VType::L; }
// Blocks of eight ASCII bytes are mapped by arithmetic, the others and the remainder through
// caseTables; both ways must agree on the letters A-Z and a-z.
void Expression::mapCase(const std::uint8_t* in, int len, std::uint8_t* out, bool up)
{
    const std::uint8_t* map = up ? caseTables().upper : caseTables().lower;
    // Eight bytes at a time while they are ASCII (the only letters there are a-z, A-Z): a key of
    // every record of a table goes through here when an order is built.
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const std::uint64_t from = up ? 'a' : 'A';
    int i = 0;
    for (; i + 8 <= len; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        // A byte of 0x80 or more would carry into its neighbour in the additions below, and its
        // case depends on the code page, so such a block goes through the table.
        if (w & highs) {
            // built in a register and stored whole: a key read in words right after is then
            // not held up by eight byte-sized stores
            std::uint64_t o = 0;
            // Runs from the last byte down, so that in[i] ends in the lowest byte, which a
            // little-endian machine stores first.
            for (int j = 7; j >= 0; --j)
                o = (o << 8) | map[in[i + j]];
            std::memcpy(out + i, &o, 8);
            continue;
        }
        // For upper case 0x1F is added to each byte: 'a' (0x61) just reaches 0x80, while 0x60
        // stays at 0x7F. The second sum adds 0x05, so 'z' (0x7A) stays at 0x7F and 0x7B reaches
        // 0x80. ASCII bytes stay below 0x100 in both, so nothing carries over.
        const std::uint64_t atLeast = (w + (0x80 - from) * ones) & highs; // byte >= first letter
        const std::uint64_t beyond = (w + (0x80 - from - 26) * ones) & highs; // byte > last letter
        const std::uint64_t letters = atLeast & ~beyond;
        w = up ? w - (letters >> 2) : w + (letters >> 2); // 0x80 >> 2 is the case bit 0x20
        std::memcpy(out + i, &w, 8);
    }
    for (; i < len; ++i)
        out[i] = map[in[i]];
}

// Recognises a character field as it stands or inside one UPPER or LOWER and describes it in out,
// so its text can be had from the record without walking the tree. On false, out is untouched.
// UPPER(LOWER(X)) is refused, as a field must lie right beneath the one case layer that is peeled
// off.
bool Expression::fieldText(FieldText& out) const
{
    const Node* n = m_root.get();
    FieldText::Case mc = FieldText::Keep;
    if (n && (n->op == Op::Upper || n->op == Op::Lower) && n->args.size() == 1) {
        mc = n->op == Op::Upper ? FieldText::Upper : FieldText::Lower;
        n = n->args[0].get();
    }
    if (!n || n->op != Op::Field || n->fType != 'C' || n->type != VType::C || n->width != n->fLen || m_root->width != n->fLen)
        return false;
    out.offset = n->fOffset;
    out.len = n->fLen;
    out.mapCase = mc;
    return true;
}

int Expression::width() const { return m_root ? m_root->width : 0; }
int Expression::decimals() const { return m_root ? m_root->dec : 0; }

// Needs a compiled expression, as the tree is entered without a check, and a record of the layout
// given to compile. The result lies in the tree and the next eval overwrites it; its text may lie
// in record, so copy what has to last longer than either.
const Value& Expression::eval(const std::uint8_t* record, std::uint32_t recno) const
{
    Ctx c{record, recno};
    return ev(*m_root, c);
}

bool Expression::evalLogical(const std::uint8_t* record, std::uint32_t recno) const
{
    const Value& v = eval(record, recno);
    return v.type == VType::L && v.b;
}

} // namespace orbi::xbase
