#include "balances/balanceamount.h"

#include "maker/myserver.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orbi::balances {

namespace {

constexpr int kMaxScale = kMaxAmountScale;

constexpr AmountUnits kPowers[kMaxAmountDigits + 1] = {
    AmountUnits(1),
    AmountUnits(10),
    AmountUnits(100),
    AmountUnits(1000),
    AmountUnits(10000),
    AmountUnits(100000),
    AmountUnits(1000000),
    AmountUnits(10000000),
    AmountUnits(100000000),
    AmountUnits(1000000000),
    AmountUnits(10000000000LL),
    AmountUnits(100000000000LL),
    AmountUnits(1000000000000LL),
    AmountUnits(10000000000000LL),
    AmountUnits(100000000000000LL),
    AmountUnits(1000000000000000LL),
    AmountUnits(10000000000000000LL),
    AmountUnits(100000000000000000LL),
    AmountUnits(1000000000000000000LL),
    AmountUnits(1000000000000000000LL) * 10,
    AmountUnits(1000000000000000000LL) * 100,
    AmountUnits(1000000000000000000LL) * 1000,
    AmountUnits(1000000000000000000LL) * 10000,
    AmountUnits(1000000000000000000LL) * 100000,
    AmountUnits(1000000000000000000LL) * 1000000,
    AmountUnits(1000000000000000000LL) * 10000000,
    AmountUnits(1000000000000000000LL) * 100000000,
    AmountUnits(1000000000000000000LL) * 1000000000,
    AmountUnits(1000000000000000000LL) * 10000000000LL,
    AmountUnits(1000000000000000000LL) * 100000000000LL,
    AmountUnits(1000000000000000000LL) * 1000000000000LL,
    AmountUnits(1000000000000000000LL) * 10000000000000LL,
    AmountUnits(1000000000000000000LL) * 100000000000000LL,
    AmountUnits(1000000000000000000LL) * 1000000000000000LL,
    AmountUnits(1000000000000000000LL) * 10000000000000000LL,
    AmountUnits(1000000000000000000LL) * 100000000000000000LL,
    AmountUnits(1000000000000000000LL) * 1000000000000000000LL,
    AmountUnits(1000000000000000000LL) * 1000000000000000000LL * 10,
    AmountUnits(1000000000000000000LL) * 1000000000000000000LL * 100,
};
// The largest magnitude of units: 38 nines.
constexpr AmountUnits kMaxUnits = kPowers[kMaxAmountDigits] - 1;
// What an amount of any scale holds at most: a scale beyond it leaves no digit of a value of 1.
constexpr int kWidestScale = kMaxAmountDigits;

bool inRange(AmountUnits units) { return units >= -kMaxUnits && units <= kMaxUnits; }

Amount beyondRange(int scale) { return Amount{0, std::clamp(scale, 0, kWidestScale), true}; }

// units * 10^n, or false when that leaves the range (the units are in range).
bool scaleUp(AmountUnits units, int n, AmountUnits& out)
{
    if (units == 0) {
        out = 0;
        return true;
    }
    if (n < 0 || n > kMaxAmountDigits)
        return false;
    AmountUnits product = 0;
    if (__builtin_mul_overflow(units, kPowers[n], &product) || !inRange(product))
        return false;
    out = product;
    return true;
}

// units / 10^n rounded half away from zero (the units are in range, n >= 0).
AmountUnits scaleDown(AmountUnits units, int n)
{
    if (n <= 0)
        return units;
    if (n > kMaxAmountDigits)
        return 0; // less than half of one unit of the new scale
    const AmountUnits d = kPowers[n];
    const AmountUnits magnitude = units < 0 ? -units : units;
    AmountUnits q = magnitude / d;
    if (magnitude % d >= d - magnitude % d)
        ++q;
    return units < 0 ? -q : q;
}

// Brings units from one scale to another, rounding half away from zero when decimals go; false
// when they leave the range.
bool rescale(AmountUnits units, int from, int to, AmountUnits& out)
{
    if (to >= from)
        return scaleUp(units, to - from, out);
    out = scaleDown(units, from - to);
    return true;
}

// The amount with units in range at a scale of 0 to 38: one built by hand may have any.
Amount normalised(const Amount& a)
{
    if (a.outOfRange || !inRange(a.units))
        return beyondRange(a.scale);
    if (a.scale >= 0 && a.scale <= kWidestScale)
        return a;
    const int to = std::clamp(a.scale, 0, kWidestScale);
    AmountUnits units = 0;
    if (!rescale(a.units, a.scale, to, units))
        return beyondRange(to);
    return Amount{units, to};
}

} // namespace

int MEASUREDECIMALS(int fieldDecimals) { return std::clamp(fieldDecimals, 0, xbase::kMaxDecimals); }

Amount& Amount::operator+=(const Amount& other)
{
    const Amount a = normalised(*this);
    const Amount b = normalised(other);
    // A sum keeps the finer scale of the two, at most that of an amount read: a start of more
    // decimals than that (a damaged field's 200) would leave room for no value at all.
    const int to = std::min(std::max(a.scale, b.scale), kMaxScale);
    AmountUnits x = 0, y = 0, sum = 0;
    if (a.outOfRange || b.outOfRange || !rescale(a.units, a.scale, to, x) || !rescale(b.units, b.scale, to, y)
        || __builtin_add_overflow(x, y, &sum) || !inRange(sum))
        *this = beyondRange(to);
    else
        *this = Amount{sum, to};
    return *this;
}

double Amount::toDouble() const
{
    const Amount a = normalised(*this);
    if (a.outOfRange)
        return std::numeric_limits<double>::quiet_NaN();
    // Both operands exact in a double: the quotient is the nearest double to the decimal value.
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr AmountUnits kExactUnits = AmountUnits(1) << 53;
    if (a.units > -kExactUnits && a.units < kExactUnits && a.scale <= 22)
        return double(static_cast<long long>(a.units)) / kExact[a.scale];
    // Otherwise through the decimal text, which a division of two doubles does not always give.
    const QByteArray text = AMOUNTTEXT(a).toLatin1();
    double value = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), value);
    return value;
}

Amount AMOUNTFROMTEXT(QByteArrayView text, int scale)
{
    scale = std::clamp(scale, 0, kMaxScale);
    Amount out;
    out.scale = scale;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // The digits before and after the point, and the power of ten of an exponent form (the form
    // the shortest text of a double may take; a table never holds it).
    const qsizetype intFrom = i;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        ++i;
    const qsizetype intDigits = i - intFrom;
    qsizetype fracFrom = i;
    qsizetype fracDigits = 0;
    if (i < n && text[i] == '.') {
        fracFrom = ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        fracDigits = i - fracFrom;
    }
    if (intDigits + fracDigits == 0)
        return out;
    long long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        const char* from = text.data() + i + 1;
        const char* end = text.data() + n;
        if (from < end && *from == '+')
            ++from;
        int e = 0;
        const auto res = std::from_chars(from, end, e);
        if (res.ec == std::errc::result_out_of_range)
            e = res.ptr > from && *from == '-' ? -1000000 : 1000000;
        else if (res.ec != std::errc())
            return out;
        exponent = std::clamp(e, -1000000, 1000000);
    }
    // The digits as one sequence without its leading zeros; `point` of them stand before the
    // decimal point (fewer than none, or more than there are, with an exponent).
    const qsizetype total = intDigits + fracDigits;
    const auto digit = [&](qsizetype k) -> int {
        if (k < 0 || k >= total)
            return 0;
        return text[k < intDigits ? intFrom + k : fracFrom + k - intDigits] - '0';
    };
    qsizetype first = 0;
    while (first < total && digit(first) == 0)
        ++first;
    if (first == total)
        return out; // zero
    const long long point = static_cast<long long>(intDigits - first) + exponent;
    // The whole units are the first point + scale digits; the next one rounds.
    const long long whole = point + scale;
    if (whole > kMaxAmountDigits)
        return beyondRange(scale);
    AmountUnits units = 0;
    for (long long k = 0; k < whole; ++k)
        units = units * 10 + digit(first + k);
    if (whole >= 0 && digit(first + whole) >= 5)
        ++units;
    if (!inRange(units))
        return beyondRange(scale);
    out.units = negative ? -units : units;
    return out;
}

Amount AMOUNTOF(double value, int scale)
{
    if (!std::isfinite(value))
        return beyondRange(std::clamp(scale, 0, kMaxScale));
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    if (res.ec != std::errc())
        return beyondRange(std::clamp(scale, 0, kMaxScale));
    return AMOUNTFROMTEXT(QByteArrayView(buf, res.ptr - buf), scale);
}

Amount FIELDAMOUNT(maker::MYSERVER& table, int fieldPosition, int decimals)
{
    if (xbase::Table* t = table.table(); t && fieldPosition > 0 && fieldPosition <= t->fieldCount())
        return AMOUNTFROMTEXT(t->fieldRaw(fieldPosition - 1), decimals);
    return AMOUNTOF(table.FIELDGET(fieldPosition).toDouble(), decimals);
}

namespace {

// The form of a stored number: blanks (or the NULs other writers leave) around an optional sign
// and digits with at most one point; an xBase number field holds no exponent, so "1e3" is no
// number (whatever a parser of doubles makes of it). Tells the decimals the value has
// (trailing zeros do not count) and the digits of its whole part (leading zeros do not count).
struct StoredForm {
    QByteArrayView trimmed; // without the blanks around it
    bool blank = true;
    bool number = false;
    long long decimals = 0;
    long long wholeDigits = 0;
};

StoredForm storedForm(QByteArrayView text)
{
    StoredForm form;
    const auto blank = [](char c) { return c == ' ' || c == '\0'; };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && blank(text[i]))
        ++i;
    qsizetype end = n;
    while (end > i && blank(text[end - 1]))
        --end;
    if (i == end)
        return form; // blank: 0, as an empty field reads
    form.blank = false;
    form.trimmed = text.sliced(i, end - i);
    if (text[i] == '-' || text[i] == '+')
        ++i;
    const qsizetype intFrom = i;
    while (i < end && text[i] >= '0' && text[i] <= '9')
        ++i;
    const qsizetype intTo = i;
    qsizetype fracFrom = i, fracTo = i;
    if (i < end && text[i] == '.') {
        fracFrom = ++i;
        while (i < end && text[i] >= '0' && text[i] <= '9')
            ++i;
        fracTo = i;
    }
    if (intTo - intFrom + fracTo - fracFrom == 0)
        return form; // no digit: "-", ".", letters
    if (i != end)
        return form; // something after the number: "12abc", "1,5", "1.2.3", an exponent ("1e3")
    form.number = true;
    qsizetype lastFrac = fracTo;
    while (lastFrac > fracFrom && text[lastFrac - 1] == '0')
        --lastFrac;
    qsizetype firstInt = intFrom;
    while (firstInt < intTo && text[firstInt] == '0')
        ++firstInt;
    form.decimals = lastFrac - fracFrom;
    form.wholeDigits = intTo - firstInt;
    return form;
}

} // namespace

Amount STOREDAMOUNT(QByteArrayView text, int fieldDecimals)
{
    const int least = std::clamp(fieldDecimals, 0, kMaxScale);
    const StoredForm form = storedForm(text);
    if (form.blank)
        return Amount{0, least};
    if (!form.number) {
        Amount none = beyondRange(least);
        none.noNumber = true;
        return none;
    }
    // Decimals beyond what 38 digits hold beside the whole part are rounded away, down to the
    // field's own; a value whose whole part leaves not even those is out of range.
    const long long room = kMaxAmountDigits - form.wholeDigits;
    const long long scale = std::max<long long>(least, std::min<long long>({form.decimals, kMaxScale, room}));
    return AMOUNTFROMTEXT(form.trimmed, int(scale));
}

Amount FIELDMEASURE(maker::MYSERVER& table, int fieldPosition)
{
    xbase::Table* t = table.table();
    if (!t || fieldPosition < 1 || fieldPosition > t->fieldCount())
        return Amount{};
    return STOREDAMOUNT(t->fieldRaw(fieldPosition - 1), MEASUREDECIMALS(t->field(fieldPosition - 1).dec));
}

QString AMOUNTTEXT(const Amount& amount, int decimals) { return AMOUNTTEXT(ROUNDAMOUNT(amount, decimals)); }

QString AMOUNTTEXT(const Amount& value)
{
    const Amount amount = normalised(value);
    if (amount.outOfRange)
        return QString::fromLatin1(kOutOfRangeText);
    const bool negative = amount.units < 0;
    AmountUnits magnitude = negative ? -amount.units : amount.units;
    // At most 38 digits of units, or the zeros of a scale of up to 38 and the one before the point.
    char digits[kMaxAmountDigits + 2];
    int n = 0;
    // Most amounts fit 64 bits, whose division is many times cheaper than a 128-bit one.
    while (magnitude > AmountUnits(UINT64_MAX)) {
        digits[n++] = char('0' + int(magnitude % 10));
        magnitude /= 10;
    }
    auto small = static_cast<std::uint64_t>(magnitude);
    do {
        digits[n++] = char('0' + int(small % 10));
        small /= 10;
    } while (small > 0);
    while (n <= amount.scale)
        digits[n++] = '0';
    QString out(n + 2, Qt::Uninitialized);
    QChar* p = out.data();
    if (negative)
        *p++ = QLatin1Char('-');
    for (int i = n - 1; i >= 0; --i) {
        *p++ = QLatin1Char(digits[i]);
        if (i == amount.scale && i > 0)
            *p++ = QLatin1Char('.');
    }
    out.truncate(p - out.constData());
    return out;
}

Amount ROUNDAMOUNT(const Amount& value, int decimals)
{
    decimals = std::clamp(decimals, 0, kMaxScale);
    const Amount amount = normalised(value);
    AmountUnits units = 0;
    if (amount.outOfRange || !rescale(amount.units, amount.scale, decimals, units))
        return beyondRange(decimals);
    return Amount{units, decimals};
}

QString QUOTIENTTEXT(const Amount& value, int divisor, int decimals)
{
    decimals = std::clamp(decimals, 0, kMaxScale);
    const Amount amount = normalised(value);
    if (amount.outOfRange)
        return QString::fromLatin1(kOutOfRangeText);
    if (divisor == 0)
        return AMOUNTTEXT(ROUNDAMOUNT(amount, decimals));
    // units / 10^scale / divisor at `decimals`, in steps whose products stay in the range:
    // whole part and remainder, then the rounding from the remainder.
    const AmountUnits d = divisor < 0 ? -AmountUnits(divisor) : AmountUnits(divisor);
    const AmountUnits magnitude = amount.units < 0 ? -amount.units : amount.units;
    AmountUnits q = 0;
    bool up = false;
    if (amount.scale >= decimals) {
        // magnitude / 10^k / d, k = the decimals that go.
        const AmountUnits p = kPowers[amount.scale - decimals];
        const AmountUnits q1 = magnitude / p;
        const AmountUnits r1 = magnitude % p;
        q = q1 / d;
        const AmountUnits r2 = q1 % d;
        // Half or more of d: 2 * r2 + r1 / 10^k >= d, of which only the whole part counts.
        up = 2 * r2 + (r1 >= p - r1 ? 1 : 0) >= d;
    } else {
        // magnitude * 10^m / d, a digit at a time.
        q = magnitude / d;
        AmountUnits r = magnitude % d;
        for (int k = amount.scale; k < decimals; ++k) {
            if (!scaleUp(q, 1, q))
                return QString::fromLatin1(kOutOfRangeText);
            r *= 10;
            q += r / d;
            r %= d;
        }
        up = r >= d - r;
    }
    if (up)
        ++q;
    if (!inRange(q))
        return QString::fromLatin1(kOutOfRangeText);
    const bool negative = (amount.units < 0) != (divisor < 0);
    return AMOUNTTEXT(Amount{negative ? -q : q, decimals});
}

QString BALANCENUMBER(double value, int decimals)
{
    return AMOUNTTEXT(AMOUNTOF(value, std::max(decimals, 0)));
}

} // namespace orbi::balances
