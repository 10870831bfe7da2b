#include "balances/balanceamount.h"

#include "maker/myserver.h"
#include "platform/xbase/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace orbi::balances {

namespace {

constexpr int kMaxScale = 18;

AmountUnits power10(int n)
{
    AmountUnits p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Brings units from one scale to another, rounding half away from zero when decimals go.
AmountUnits rescale(AmountUnits units, int from, int to)
{
    if (to >= from)
        return units * power10(to - from);
    const AmountUnits d = power10(from - to);
    const AmountUnits magnitude = units < 0 ? -units : units;
    const AmountUnits q = (magnitude + d / 2) / d;
    return units < 0 ? -q : q;
}

} // namespace

Amount& Amount::operator+=(const Amount& other)
{
    if (other.scale == scale) {
        units += other.units;
    } else if (other.scale < scale) {
        units += rescale(other.units, other.scale, scale);
    } else {
        units = rescale(units, scale, other.scale) + other.units;
        scale = other.scale;
    }
    return *this;
}

double Amount::toDouble() const
{
    // Both operands exact in a double: the quotient is the nearest double to the decimal value.
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr AmountUnits kExactUnits = AmountUnits(1) << 53;
    if (units > -kExactUnits && units < kExactUnits && scale >= 0 && scale <= 22)
        return double(static_cast<long long>(units)) / kExact[scale];
    // Otherwise through the decimal text, which a division of two doubles does not always give.
    const QByteArray text = AMOUNTTEXT(*this).toLatin1();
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
    // The digits as one whole number and the power of ten it is to be taken with.
    AmountUnits mantissa = 0;
    int exponent = 0;
    bool digits = false;
    bool point = false;
    const AmountUnits limit = power10(34);
    for (; i < n; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (mantissa < limit) {
                mantissa = mantissa * 10 + (c - '0');
                if (point)
                    --exponent;
            } else if (!point) {
                ++exponent; // a digit too many for the number: its place still counts
            }
        } else if (c == '.' && !point) {
            point = true;
        } else if ((c == 'e' || c == 'E') && digits) {
            // The exponent form the shortest text of a double may take (a table never holds it).
            int e = 0;
            const char* from = text.data() + i + 1;
            if (from < text.data() + n && *from == '+')
                ++from;
            if (std::from_chars(from, text.data() + n, e).ec != std::errc() || e > 1000 || e < -1000)
                return out;
            exponent += e;
            break;
        } else {
            break;
        }
    }
    if (!digits)
        return out;
    const int shift = exponent + scale;
    AmountUnits units = 0;
    if (shift >= 0)
        units = shift > 36 || mantissa > power10(36 - shift) ? 0 : mantissa * power10(shift);
    else
        units = -shift > 36 ? 0 : rescale(mantissa, -shift, 0);
    out.units = negative ? -units : units;
    return out;
}

Amount AMOUNTOF(double value, int scale)
{
    if (!std::isfinite(value))
        return Amount{0, std::clamp(scale, 0, kMaxScale)};
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    if (res.ec != std::errc())
        return Amount{0, std::clamp(scale, 0, kMaxScale)};
    return AMOUNTFROMTEXT(QByteArrayView(buf, res.ptr - buf), scale);
}

Amount FIELDAMOUNT(maker::MYSERVER& table, int fieldPosition, int decimals)
{
    if (xbase::Table* t = table.table(); t && fieldPosition > 0 && fieldPosition <= t->fieldCount())
        return AMOUNTFROMTEXT(t->fieldRaw(fieldPosition - 1), decimals);
    return AMOUNTOF(table.FIELDGET(fieldPosition).toDouble(), decimals);
}

QString AMOUNTTEXT(const Amount& amount)
{
    const bool negative = amount.units < 0;
    AmountUnits magnitude = negative ? -amount.units : amount.units;
    char digits[64];
    int n = 0;
    // Most amounts fit 64 bits, whose division is many times cheaper than a 128-bit one.
    while (magnitude > AmountUnits(UINT64_MAX) && n < 60) {
        digits[n++] = char('0' + int(magnitude % 10));
        magnitude /= 10;
    }
    auto small = static_cast<std::uint64_t>(magnitude);
    do {
        digits[n++] = char('0' + int(small % 10));
        small /= 10;
    } while (small > 0 && n < 60);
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

Amount ROUNDAMOUNT(const Amount& amount, int decimals)
{
    decimals = std::clamp(decimals, 0, kMaxScale);
    return Amount{rescale(amount.units, amount.scale, decimals), decimals};
}

QString QUOTIENTTEXT(const Amount& amount, int divisor, int decimals)
{
    decimals = std::clamp(decimals, 0, kMaxScale);
    if (divisor == 0)
        return AMOUNTTEXT(ROUNDAMOUNT(amount, decimals));
    // units / 10^scale / divisor at `decimals`: units * 10^decimals / (divisor * 10^scale).
    const AmountUnits numerator = amount.units * power10(decimals);
    const AmountUnits denominator = AmountUnits(divisor < 0 ? -divisor : divisor) * power10(amount.scale);
    const bool negative = (numerator < 0) != (divisor < 0);
    const AmountUnits magnitude = numerator < 0 ? -numerator : numerator;
    const AmountUnits q = (magnitude + denominator / 2) / denominator;
    return AMOUNTTEXT(Amount{negative ? -q : q, decimals});
}

QString BALANCENUMBER(double value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return AMOUNTTEXT(AMOUNTOF(value, std::max(decimals, 0)));
}

} // namespace orbi::balances
