#pragma once
// What a report prints, read once from its table: the detail rows in print order with their
// cells as text, the groups with their sum lines, and the totals. Reading happens when the
// report is opened, so that the table is released before anything is shown and every later
// page count or repaint works on the same data.
#include "platform/report/layout.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace orbi::report {

struct ColumnInfo {
    bool numeric = false;
    int decimals = 0;
    bool sum = false;
};

struct GroupLine {
    int endRow = 0; // one past the group's last row
    QString caption;
    std::vector<double> sums; // per column; used where the column sums
};

struct ReportData {
    int columnCount = 0;
    int rowCount = 0;
    std::vector<ColumnInfo> columns;
    // The cells' texts back to back in record order: a long report keeps one block of text
    // rather than a string per cell.
    std::vector<char16_t> text;
    std::vector<std::uint32_t> cellStart; // rowCount x columnCount + 1 offsets into text
    std::vector<int> order; // print order -> record
    std::vector<GroupLine> groups; // in print order; empty without [Group]
    std::vector<double> totals; // per column

    // The cell of a row in print order.
    QStringView cell(int row, int column) const
    {
        const std::size_t i = static_cast<std::size_t>(order[static_cast<std::size_t>(row)]) * static_cast<std::size_t>(columnCount) +
                              static_cast<std::size_t>(column);
        return QStringView(text.data() + cellStart[i], static_cast<qsizetype>(cellStart[i + 1] - cellStart[i]));
    }
};

// Opens the table (host path) read-only and shared, binds the layout's expressions to its
// fields and reads every visible record. Throws ReadError with a readable reason.
struct ReadError {
    QString text;
};
ReportData readReportData(const Layout& layout, const QString& hostTable);

// Plain decimal notation with '.', no thousands separator, rounded half away from zero at the
// given decimals as the value's shortest decimal form reads (1.005 -> "1.01").
QString formatDecimal(double value, int decimals);

} // namespace orbi::report
