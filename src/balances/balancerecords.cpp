/*
 * Copies the chosen fields of a table's rows into memory in one sweep, then answers per-cell
 * questions from that copy without touching the table again. A read first gives each requested
 * field a slot that says whether its bytes go into the shared block or its value into a separate
 * grid, and the sweep fills both in row order. The accessors check row and field, look up the slot
 * and decode on demand, so they return fallbacks until a read has succeeded in opening its table.
 * Another read replaces everything held before.
 */
#include "balances/balancerecords.h"

#include "maker/myserver.h"
#include "platform/text/cp1252.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/table.h"

#include <cstdint>
#include <cstring>

namespace orbi::balances {

// Removes blanks only, so a tab or other white space at the end stays.
QString RTRIM(QString text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    text.truncate(n);
    return text;
}

bool BalanceRecords::read(maker::MYSERVER& table, const QStringList& fields)
{
    // Everything is emptied before the table is checked, so a closed table leaves no rows of an
    // earlier read behind.
    m_slots.clear();
    m_bytes.clear();
    m_rowStart.clear();
    m_records.clear();
    m_values.clear();
    m_storedCount = 0;
    m_valueCount = 0;
    m_rows = 0;
    xbase::Table* engine = table.table();
    if (!engine)
        return false;
    // Runs parallel to m_slots: the engine's position of each requested field, negative when the
    // table lacks it. Such a slot keeps -1 for both stored and value, which the accessors take as
    // blank. A name given twice gets two slots and is kept twice.
    std::vector<int> index;
    for (const QString& name : fields) {
        Slot s;
        const int i = engine->fieldIndex(name);
        index.push_back(i);
        if (i >= 0) {
            const xbase::FieldInfo& f = engine->field(i);
            s.type = f.type;
            s.decimals = MEASUREDECIMALS(f.dec);
            // Character and numeric fields are kept as stored; the rare other kind as its value.
            if (f.type == 'C' || f.type == 'N' || f.type == 'F') {
                s.length = f.len;
                s.stored = m_storedCount++;
            } else {
                s.value = m_valueCount++;
            }
        }
        m_slots.push_back(s);
    }
    // Roughly what the sweep will see (deleted or filtered rows are fewer, rows another
    // workstation appends meanwhile more).
    const std::size_t expected = engine->recCount();
    m_rowStart.reserve(expected + 1);
    m_records.reserve(expected);
    m_bytes.reserve(expected * std::size_t(16 + 2 * m_storedCount));
    const std::size_t lengths = std::size_t(m_storedCount) * sizeof(std::uint16_t);
    // If 64 rows took 6400 bytes and 100000 records are expected, the block is reserved at 100 *
    // 100000 * 5 / 4 = 12500000 bytes, a quarter more than the average suggests.
    const bool ok = table.SCAN([&](xbase::Table& t) {
        // The first rows tell how much a row takes: the block is then made room for once.
        if (m_rows == 64 && expected > 64)
            m_bytes.reserve(m_bytes.size() / 64 * expected * 5 / 4);
        // An offset rather than a pointer, because the inserts below may move the block.
        const std::size_t at = m_bytes.size();
        m_rowStart.push_back(at);
        m_records.push_back(t.recNo());
        m_bytes.resize(at + lengths);
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            const Slot& s = m_slots[k];
            if (s.stored >= 0) {
                QByteArrayView stored = t.fieldRaw(index[k]);
                // Leading blanks stay, so a right-aligned number keeps them.
                while (!stored.isEmpty() && stored.back() == ' ')
                    stored.chop(1);
                const auto n = std::uint16_t(stored.size());
                std::memcpy(m_bytes.data() + at + std::size_t(s.stored) * sizeof n, &n, sizeof n);
                m_bytes.insert(m_bytes.end(), stored.begin(), stored.end());
            } else if (s.value >= 0) {
                // Values are appended in slot order, which makes the grid addressable: with two
                // such fields, the second one of row 3 is at 3 * 2 + 1 = 7.
                m_values.push_back(t.fieldGet(index[k]));
            }
        }
        ++m_rows;
    });
    m_rowStart.push_back(m_bytes.size());
    return ok;
}

bool BalanceRecords::readBalance(maker::MYSERVER& table)
{
    // The order must match BalanceField, whose enumerators serve as field indexes: Measure is 2
    // and so reads FLAECHE.
    static const QStringList fields{QStringLiteral("CODE_NR"), QStringLiteral("BEZEICHN"), QStringLiteral("FLAECHE"),
                                    QStringLiteral("OBJ_ID"),  QStringLiteral("LFD_NUM"),  QStringLiteral("WERT1"),
                                    QStringLiteral("WERT2"),   QStringLiteral("WERT3")};
    return read(table, fields);
}

int BalanceRecords::decimals(int field) const
{
    return field >= 0 && field < int(m_slots.size()) ? m_slots[std::size_t(field)].decimals : 0;
}

// Gives 0 for a row out of range, which is no record number since xBase counts from 1.
std::uint32_t BalanceRecords::record(int row) const
{
    return row >= 0 && row < m_rows ? m_records[std::size_t(row)] : 0;
}

// Finds a field by adding up the lengths of those before it. With two stored fields of 3 and 5
// bytes, the lengths take 4 bytes, so the second field starts at 4 + 3 = 7. The row must be in
// range; a slot with stored at -1 gives an empty view. The view points into m_bytes and ends with
// the next read.
QByteArrayView BalanceRecords::raw(int row, const Slot& s) const
{
    const char* at = m_bytes.data() + m_rowStart[std::size_t(row)];
    std::size_t offset = std::size_t(m_storedCount) * sizeof(std::uint16_t);
    std::uint16_t n = 0;
    for (int k = 0; k <= s.stored; ++k) {
        // Copied bytewise because a row may start at an odd offset, where a 16-bit value cannot be
        // read directly.
        std::memcpy(&n, at + std::size_t(k) * sizeof n, sizeof n);
        if (k < s.stored)
            offset += n;
    }
    return QByteArrayView(at + offset, n);
}

QString BalanceRecords::text(int row, int field) const
{
    if (row < 0 || row >= m_rows || field < 0 || field >= int(m_slots.size()))
        return {};
    const Slot& s = m_slots[std::size_t(field)];
    if (s.value >= 0)
        return m_values[std::size_t(row) * std::size_t(m_valueCount) + std::size_t(s.value)].toString();
    if (s.stored < 0)
        return {};
    if (s.type == 'C') {
        // Blank-padded to the field's width, as the table holds it.
        QString padded = text::fromCp1252(raw(row, s));
        if (padded.size() < s.length)
            padded.resize(s.length, QLatin1Char(' '));
        return padded;
    }
    // A numeric field passes through a double here, so "12.50" comes out as "12.5"; storedText
    // keeps the digits as written.
    return QVariant(number(row, field)).toString();
}

QString BalanceRecords::trimmedText(int row, int field) const
{
    if (row < 0 || row >= m_rows || field < 0 || field >= int(m_slots.size()))
        return {};
    const Slot& s = m_slots[std::size_t(field)];
    // The bytes were trimmed when read, so padding them only to cut them again is avoided.
    if (s.stored >= 0 && s.type == 'C')
        return text::fromCp1252(raw(row, s));
    return RTRIM(text(row, field));
}

Amount BalanceRecords::amount(int row, int field, int scale) const
{
    if (row < 0 || row >= m_rows || field < 0 || field >= int(m_slots.size()))
        return Amount{0, scale};
    const Slot& s = m_slots[std::size_t(field)];
    if (s.stored >= 0)
        return AMOUNTFROMTEXT(raw(row, s), scale);
    if (s.value >= 0)
        return AMOUNTOF(m_values[std::size_t(row) * std::size_t(m_valueCount) + std::size_t(s.value)].toDouble(), scale);
    return AMOUNTFROMTEXT({}, scale);
}

// Unlike amount(), keeps decimals beyond the field's own: "12.345" in a field of two decimals
// gives 12345 units at scale 3, where amount() at scale 2 gives 1235.
Amount BalanceRecords::storedAmount(int row, int field) const
{
    if (row < 0 || row >= m_rows || field < 0 || field >= int(m_slots.size()))
        return Amount{};
    const Slot& s = m_slots[std::size_t(field)];
    if (s.stored >= 0)
        return STOREDAMOUNT(raw(row, s), s.decimals);
    if (s.value >= 0)
        return AMOUNTOF(m_values[std::size_t(row) * std::size_t(m_valueCount) + std::size_t(s.value)].toDouble(), s.decimals);
    return Amount{};
}

QString BalanceRecords::storedText(int row, int field) const
{
    if (row < 0 || row >= m_rows || field < 0 || field >= int(m_slots.size()))
        return {};
    const Slot& s = m_slots[std::size_t(field)];
    // Not parsed as a number, so text such as "***" survives for display.
    if (s.stored >= 0)
        return text::fromCp1252(raw(row, s)).trimmed();
    return trimmedText(row, field).trimmed();
}

bool BalanceRecords::sameStored(int row, int other, int field) const
{
    if (row < 0 || row >= m_rows || other < 0 || other >= m_rows || field < 0 || field >= int(m_slots.size()))
        return false;
    const Slot& s = m_slots[std::size_t(field)];
    if (s.value >= 0)
        return m_values[std::size_t(row) * std::size_t(m_valueCount) + std::size_t(s.value)]
               == m_values[std::size_t(other) * std::size_t(m_valueCount) + std::size_t(s.value)];
    // Compares bytes, not numbers: "1.5" and "1.50" differ, and so do different leading blanks. A
    // field the table lacks compares equal, as both views are empty.
    return raw(row, s) == raw(other, s);
}

double BalanceRecords::number(int row, int field) const
{
    if (row < 0 || row >= m_rows || field < 0 || field >= int(m_slots.size()))
        return 0;
    const Slot& s = m_slots[std::size_t(field)];
    if (s.value >= 0)
        return m_values[std::size_t(row) * std::size_t(m_valueCount) + std::size_t(s.value)].toDouble();
    if (s.stored < 0)
        return 0;
    if (s.type == 'C')
        return text::fromCp1252(raw(row, s)).toDouble();
    const QByteArrayView stored = raw(row, s);
    // The length is passed along because the bytes have no terminator; the next field's follow
    // directly.
    return xbase::parseNumber(stored.data(), int(stored.size()));
}

} // namespace orbi::balances
