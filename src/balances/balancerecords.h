#pragma once
// The rows of a balance table as one block of their stored bytes, read in one sweep: a drawing
// with a hundred thousand areas costs one allocation instead of a text per cell, and a text is
// made only when a view or an output asks for it.
#include "balances/balanceamount.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace orbi::maker {
class MYSERVER;
}

namespace orbi::balances {

// The text without its trailing blanks (fields are stored blank-padded).
QString RTRIM(QString text);

class BalanceRecords {
public:
    // The fields of a balance row that the window shows and sums, in this order (see readBalance).
    enum BalanceField { Code, Name, Measure, Id, Number, Value1, Value2, Value3 };

    // read() of the balance fields from the table's current record on.
    bool readBalance(maker::MYSERVER& table);
    // Reads the named fields of every record from the table's current one to its end, in the
    // controlling order (the cursor is left at the end, as a SKIP loop leaves it). A field the
    // table lacks reads as blank. False when the table is closed or the engine failed.
    bool read(maker::MYSERVER& table, const QStringList& fields);

    int size() const { return m_rows; }
    // The record number of the row in its table (what a message names it by).
    std::uint32_t record(int row) const;
    // The field's decimals in the table (0 for a missing field), within what a reader works with
    // (MEASUREDECIMALS).
    int decimals(int field) const;
    // The text FIELDGET gives: a character field blank-padded as stored.
    QString text(int row, int field) const;
    // The same without the trailing blanks.
    QString trimmedText(int row, int field) const;
    // A numeric field at `scale` decimals from its stored digits (see FIELDAMOUNT); 0 when blank.
    Amount amount(int row, int field, int scale) const;
    // A numeric field as it stands in the table (STOREDAMOUNT): what a balance shows rounded to
    // the field's decimals and sums as it is.
    Amount storedAmount(int row, int field) const;
    // The stored text of a field without the blanks around it (what a message quotes of a
    // value that is no number).
    QString storedText(int row, int field) const;
    double number(int row, int field) const;
    // The field holds the same stored bytes in both rows.
    bool sameStored(int row, int other, int field) const;

private:
    struct Slot {
        char type = 0;   // 0: the table has no such field
        int length = 0;  // the field's width (character and numeric fields)
        int decimals = 0;
        int stored = -1; // among the row's stored fields; -1: kept as a value in m_values
        int value = -1;  // index among the row's values
    };
    // The stored bytes without their trailing blanks.
    QByteArrayView raw(int row, const Slot& s) const;

    std::vector<Slot> m_slots;
    // Each row: the lengths of its stored fields (16 bits each), then their bytes without
    // trailing blanks (a designation is 220 characters wide and mostly blank).
    std::vector<char> m_bytes;
    std::vector<std::size_t> m_rowStart;
    std::vector<std::uint32_t> m_records;
    int m_storedCount = 0;
    std::vector<QVariant> m_values; // rows of m_valueCount values: every other kind of field
    int m_valueCount = 0;
    int m_rows = 0;
};

} // namespace orbi::balances
