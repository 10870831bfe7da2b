#pragma once
// The numbers of the balances in decimal: a measure is a whole number of the smallest unit its
// field holds (a hundredth of a square metre in a field of two decimals), so sums of any number
// of rows are exact, and every number written as text - a measure, a sum, a quotient such as
// hectares or kilometres - is rounded half away from zero in decimal: 1005 m are "1.01" km, not
// the "1.00" that binary floating point gives.
#include <QByteArrayView>
#include <QString>

namespace orbi::maker {
class MYSERVER;
}

namespace orbi::balances {

// Wide enough for the sum of any number of the widest numeric fields the tables hold.
__extension__ typedef __int128 AmountUnits;

// The most decimals an amount is read or rounded at.
constexpr int kMaxAmountScale = 18;
// The widest amount: 38 digits (of units, whatever the scale). A number or a sum beyond it is out
// of range, never wrapped round.
constexpr int kMaxAmountDigits = 38;

struct Amount {
    AmountUnits units = 0; // in 10^-scale
    // Decimals: 0 to 18 as read and summed; an amount made with any other is taken at 0 to 38
    // (rounded where decimals go), a sum with one at 18.
    int scale = 0;
    // The value lies beyond the range of the sums (a stored number of more digits than an amount
    // holds, or a sum that grew past them): it has no units, its text is "***", its double is
    // NaN, and every sum it enters is out of range too.
    bool outOfRange = false;
    // The stored text is no number at all (letters, "nan", the stars of a value its field could
    // not take): out of range as such, so that it is shown and summed as "***", never as 0.
    bool noNumber = false;

    Amount& operator+=(const Amount& other);
    // The value as the nearest double (what Excel receives: a number, unrounded); NaN when out
    // of range.
    double toDouble() const;
    bool operator==(const Amount& other) const = default;
};

// What a number out of range is written as (as a numeric field that cannot hold its value).
inline constexpr char kOutOfRangeText[] = "***";

// The decimals a reader of a table's number field works with: the field's own, within what an
// amount of the balances is read at (a damaged field descriptor may say 200).
int MEASUREDECIMALS(int fieldDecimals);

// A decimal text as a table stores it ("  12345.67", "-3", "1.5") at `scale` decimals; digits
// beyond the scale are rounded half away from zero. A text that is no number (blank, "***" of an
// overflowing field) is 0; a number of more digits than an amount holds is out of range.
Amount AMOUNTFROMTEXT(QByteArrayView text, int scale);
// A double by its shortest decimal form (the form that reads back as the same double: what the
// value "is" to a person), at `scale` decimals; NaN, an infinity and a value too large for an
// amount are out of range.
Amount AMOUNTOF(double value, int scale);
// A numeric field of the current record of an open table, at the field's decimals (read from
// the record's stored text, so nothing is lost on the way through binary floating point).
Amount FIELDAMOUNT(maker::MYSERVER& table, int fieldPosition, int decimals);

// A measure as it stands in its table, whatever the field declares (other software writes "0.4"
// into a field of no decimals): at the decimals its text has, at least the field's, at most 18
// and no more than the 38 digits of an amount hold beside its whole part. Sums of such values
// are the sums of what the table holds; only the text shown rounds, to the field's decimals
// (AMOUNTTEXT with decimals). A blank text is 0; a text that is no number ("nan", letters, a
// decimal comma, an exponent, the stars of an overflowing field) is noNumber.
Amount STOREDAMOUNT(QByteArrayView text, int fieldDecimals);
// STOREDAMOUNT of a field of the current record of an open table.
Amount FIELDMEASURE(maker::MYSERVER& table, int fieldPosition);

// Plain decimal notation with "." and no thousands separator, at the amount's scale; a value
// that is zero at that scale carries no sign; "***" when out of range.
QString AMOUNTTEXT(const Amount& amount);
// The same rounded (half away from zero) to `decimals`: a measure or a sum as the balances show it.
QString AMOUNTTEXT(const Amount& amount, int decimals);
// The amount rounded (half away from zero) to `decimals`.
Amount ROUNDAMOUNT(const Amount& amount, int decimals);
// amount / divisor rounded half away from zero to `decimals` places, as text ("***" when the
// amount is out of range).
QString QUOTIENTTEXT(const Amount& amount, int divisor, int decimals = 2);

// Numbers as the balance texts write them: plain decimal notation, "." as separator, no
// thousands separator, `decimals` places, rounded half away from zero in decimal; "***" for a
// value out of range (NaN included).
QString BALANCENUMBER(double value, int decimals);

} // namespace orbi::balances
