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

struct Amount {
    AmountUnits units = 0; // in 10^-scale
    int scale = 0;         // decimals, 0 to 18

    Amount& operator+=(const Amount& other);
    // The value as the nearest double (what Excel receives: a number, unrounded).
    double toDouble() const;
    bool operator==(const Amount& other) const = default;
};

// A decimal text as a table stores it ("  12345.67", "-3", "1.5") at `scale` decimals; digits
// beyond the scale are rounded half away from zero. A text that is no number (blank, "***" of an
// overflowing field) is 0.
Amount AMOUNTFROMTEXT(QByteArrayView text, int scale);
// A double by its shortest decimal form (the form that reads back as the same double: what the
// value "is" to a person), at `scale` decimals.
Amount AMOUNTOF(double value, int scale);
// A numeric field of the current record of an open table, at the field's decimals (read from
// the record's stored text, so nothing is lost on the way through binary floating point).
Amount FIELDAMOUNT(maker::MYSERVER& table, int fieldPosition, int decimals);

// Plain decimal notation with "." and no thousands separator, at the amount's scale; a value
// that is zero at that scale carries no sign.
QString AMOUNTTEXT(const Amount& amount);
// The amount rounded (half away from zero) to `decimals`.
Amount ROUNDAMOUNT(const Amount& amount, int decimals);
// amount / divisor rounded half away from zero to `decimals` places, as text.
QString QUOTIENTTEXT(const Amount& amount, int divisor, int decimals = 2);

// Numbers as the balance texts write them: plain decimal notation, "." as separator, no
// thousands separator, `decimals` places, rounded half away from zero in decimal.
QString BALANCENUMBER(double value, int decimals);

} // namespace orbi::balances
