/*
 * Turns a table into the rows, cell texts, group lines and totals a report prints. The layout's
 * expressions are compiled first, so a faulty one stops the report before a record is read. One
 * pass in record order then formats the cells into a single text block and collects sort keys,
 * group keys and the numbers to be summed, all indexed by record. Sorting moves only the index
 * list data.order, and a last walk through that list forms the groups and sums. Table and
 * expression errors leave as ReadError; lack of memory passes through to the caller.
 */
#include "platform/report/reportdata.h"

#include "platform/xbase/error.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/table.h"

#include <QDate>

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>
#include <memory>
#include <numeric>

namespace orbi::report {

namespace {

// "{expr}" parts of a group caption, compiled once.
struct TemplatePart {
    // Used only when expr is null; a part is either fixed text or an expression.
    QString literal;
    std::unique_ptr<xbase::Expression> expr;
};

// `decimals` matters only for doubles. An invalid date gives empty text, and other values lose
// trailing blanks but keep leading ones, so padded character fields do not widen a column.
QString valueText(const QVariant& v, int decimals)
{
    switch (v.typeId()) {
    case QMetaType::Double:
        return formatDecimal(v.toDouble(), decimals);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    default: {
        QString s = v.toString();
        qsizetype end = s.size();
        while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
            --end;
        s.truncate(end);
        return s;
    }
    }
}

// Adds the place in the layout to the message, so the user can tell which of several expressions
// failed.
xbase::Expression compileOrThrow(const QString& text, const std::vector<xbase::FieldInfo>& fields, const QString& where)
{
    try {
        return xbase::Expression::compile(text, fields);
    } catch (const xbase::Error& e) {
        throw ReadError{QStringLiteral("%1: Ausdruck \"%2\": %3").arg(where, text, e.description())};
    }
}

// "Betrieb {NAME} ({NR})" yields five parts: "Betrieb ", NAME, " (", NR and ")". A closing brace
// with no opening one before it stays plain text.
std::vector<TemplatePart> compileTemplate(const QString& text, const std::vector<xbase::FieldInfo>& fields)
{
    std::vector<TemplatePart> parts;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), pos);
        if (open < 0) {
            parts.push_back({text.mid(pos), nullptr});
            break;
        }
        const qsizetype close = text.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            throw ReadError{QStringLiteral("[Group] Caption: nicht geschlossene Klammer in \"%1\"").arg(text)};
        if (open > pos)
            parts.push_back({text.mid(pos, open - pos), nullptr});
        const QString expr = text.mid(open + 1, close - open - 1).trimmed();
        parts.push_back({QString(), std::make_unique<xbase::Expression>(compileOrThrow(expr, fields, QStringLiteral("[Group] Caption")))});
        pos = close + 1;
    }
    return parts;
}

// Sort keys of one kind, chosen by the sort expression's type.
struct SortKeys {
    // Tells which of the two vectors is filled; the other stays empty.
    bool numeric = false;
    std::vector<QString> text;
    std::vector<double> number;
};

} // namespace

// Rounds on the decimal text, half away from zero. 1.005 with two decimals splits into "1" and
// "005"; the third decimal, 5, rounds "100" up to "101", giving "1.01".
QString formatDecimal(double value, int decimals)
{
    // Infinity and NaN have no digits to work on.
    if (!std::isfinite(value))
        return QStringLiteral("***");
    decimals = std::clamp(decimals, 0, 15);
    // The shortest form that reads back as the value is what a person would call its decimal
    // value; rounding that text avoids the binary artefacts of value * 10^d (1.005 -> 1.00).
    char buf[400];
    // Fixed notation avoids an exponent, which the digit handling below could not split. A whole
    // number comes without a point.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::to_string(value);
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.erase(0, 1);
    }
    const std::size_t dot = s.find('.');
    std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    bool roundUp = false;
    if (frac.size() > static_cast<std::size_t>(decimals)) {
        // The first dropped digit alone decides, as the text is already the exact decimal form
        // being rounded.
        roundUp = frac[static_cast<std::size_t>(decimals)] >= '5';
        frac.resize(static_cast<std::size_t>(decimals));
    }
    // Pads short fractions: 1.2 with two decimals becomes "1" and "20".
    frac.resize(static_cast<std::size_t>(decimals), '0');
    std::string digits = whole + frac;
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        // Carries through nines from the right: 9.995 gives "999", which turns into "000", and the
        // 1 put in front makes "1000", so "10.00".
        for (; i >= 0; --i) {
            if (digits[static_cast<std::size_t>(i)] == '9') {
                digits[static_cast<std::size_t>(i)] = '0';
            } else {
                ++digits[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    const std::size_t wholeLen = digits.size() - static_cast<std::size_t>(decimals);
    std::string out = digits.substr(0, wholeLen);
    if (decimals > 0)
        out += '.' + digits.substr(wholeLen);
    // A value rounded to nothing loses its sign: -0.004 with two decimals prints "0.00".
    if (negative && out.find_first_not_of("0.") != std::string::npos)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

ReportData readReportData(const Layout& layout, const QString& hostTable)
{
    std::unique_ptr<xbase::Table> table;
    try {
        xbase::OpenOptions options;
        options.shared = true;
        options.readOnly = true;
        // Reading needs no order, and a damaged index must not keep the data from printing.
        options.openProductionIndex = false;
        table = xbase::Table::open(hostTable, options);
    } catch (const xbase::Error& e) {
        throw ReadError{QStringLiteral("Tabelle kann nicht geöffnet werden: %1").arg(e.message())};
    }
    const std::vector<xbase::FieldInfo>& fields = table->header().fields;

    ReportData data;
    data.columnCount = static_cast<int>(layout.columns.size());
    std::vector<xbase::Expression> columnExprs;
    for (int c = 0; c < data.columnCount; ++c) {
        const ColumnDef& def = layout.columns.at(c);
        const QString where = QStringLiteral("Spalte %1 (\"%2\")").arg(c + 1).arg(def.caption);
        columnExprs.push_back(compileOrThrow(def.value, fields, where));
        ColumnInfo info;
        info.numeric = columnExprs.back().type() == xbase::VType::N;
        // A negative count in the layout means that a numeric column takes its decimals from the
        // expression.
        info.decimals = def.decimals >= 0 ? def.decimals : (info.numeric ? columnExprs.back().decimals() : 0);
        info.sum = def.sum;
        if (def.sum && !info.numeric)
            throw ReadError{QStringLiteral("%1: nur Zahlen können summiert werden").arg(where)};
        data.columns.push_back(info);
    }
    std::optional<xbase::Expression> sortExpr;
    if (!layout.sort.isEmpty())
        sortExpr = compileOrThrow(layout.sort, fields, QStringLiteral("[Report] Sort"));
    std::optional<xbase::Expression> groupExpr;
    std::vector<TemplatePart> caption;
    if (layout.group) {
        groupExpr = compileOrThrow(layout.group->by, fields, QStringLiteral("[Group] By"));
        caption = compileTemplate(layout.group->caption, fields);
    }

    // Read in record order; cells are formatted at once into the text block, the values of
    // summed columns kept as numbers.
    const std::size_t ncol = static_cast<std::size_t>(data.columnCount);
    // Maps the dense positions in `numbers` to columns. With columns 1 and 3 summed it holds {1,
    // 3}, and record r keeps its values at numbers[2 * r] and numbers[2 * r + 1].
    std::vector<std::size_t> summed;
    for (std::size_t c = 0; c < ncol; ++c)
        if (data.columns[c].sum)
            summed.push_back(c);
    std::vector<double> numbers; // per record and summed column
    SortKeys sortKeys;
    // Anything but character type is sorted as a number; dates go in by their Julian day.
    sortKeys.numeric = sortExpr && sortExpr->type() != xbase::VType::C;
    std::vector<QString> groupKeys;
    std::vector<QString> captions;
    int rows = 0;
    try {
        // Room for every record at its widest; memory that is reserved but never written costs
        // nothing, while growing the blocks again and again would copy them each time.
        const std::size_t expected = table->recCount();
        // Counts at least 24 characters per cell: widths 10 and 40 give 64, so 10000 records
        // reserve 640000 characters. The cap of 2^27 limits only the reservation, not the text
        // itself.
        std::size_t widest = 0;
        for (const xbase::Expression& e : columnExprs)
            widest += static_cast<std::size_t>(std::max(e.width(), 24));
        data.text.reserve(std::min<std::size_t>(expected * widest, std::size_t(1) << 27));
        data.cellStart.reserve(expected * ncol + 1);
        numbers.reserve(expected * summed.size());
        // The leading 0 lets cell i run from cellStart[i] to cellStart[i + 1]; cells "ab" and "c"
        // give 0, 2, 3. Column c of record r is cell r * ncol + c.
        data.cellStart.push_back(0);
        for (table->goTop(); !table->eof(); table->skip(1)) {
            for (std::size_t c = 0; c < ncol; ++c) {
                const QVariant v = table->evaluate(columnExprs[c]);
                const QString t = valueText(v, data.columns[c].decimals);
                data.text.insert(data.text.end(), t.utf16(), t.utf16() + t.size());
                // Must come before the cast below, as a larger offset would not fit into 32 bits.
                if (data.text.size() > std::numeric_limits<std::uint32_t>::max())
                    throw ReadError{QStringLiteral("die Tabelle ist zu groß für einen Bericht")};
                data.cellStart.push_back(static_cast<std::uint32_t>(data.text.size()));
                // The evaluated value is kept, not its rounded text, in the same column order as
                // `summed`.
                if (data.columns[c].sum)
                    numbers.push_back(v.toDouble());
            }
            if (sortExpr) {
                const QVariant k = table->evaluate(*sortExpr);
                if (sortKeys.numeric)
                    sortKeys.number.push_back(k.typeId() == QMetaType::QDate ? double(k.toDate().toJulianDay()) : k.toDouble());
                else
                    sortKeys.text.push_back(k.toString());
            }
            if (groupExpr) {
                // Fifteen decimals keep numeric keys such as 1.25 and 1.26 apart, whatever
                // precision the caption shows.
                QString key = valueText(table->evaluate(*groupExpr), 15);
                // The caption only changes where the key does; most records share their
                // predecessor's, and an equal key keeps its text without evaluating again.
                if (!groupKeys.empty() && groupKeys.back() == key) {
                    // Copies of a QString share their characters, so repeating key and caption for
                    // each record costs little.
                    captions.push_back(captions.back());
                    groupKeys.push_back(groupKeys.back());
                } else {
                    QString text;
                    for (const TemplatePart& part : caption) {
                        if (part.expr)
                            text += valueText(table->evaluate(*part.expr), part.expr->decimals()).trimmed();
                        else
                            text += part.literal;
                    }
                    captions.push_back(text);
                    groupKeys.push_back(std::move(key));
                }
            }
            ++rows;
        }
    } catch (const xbase::Error& e) {
        throw ReadError{QStringLiteral("Tabelle kann nicht gelesen werden: %1").arg(e.message())};
    }
    // Everything needed is in memory by now, so the file is released before sorting and summing.
    table->close();

    data.rowCount = rows;
    data.order.resize(static_cast<std::size_t>(rows));
    // Starts as record order and stays so without a sort expression.
    std::iota(data.order.begin(), data.order.end(), 0);
    // The stable sort keeps records with equal keys in record order: keys 3, 1, 3, 1 give the
    // order 1, 3, 0, 2. Text compares by character code, so "Z" comes before "a".
    if (sortExpr) {
        if (sortKeys.numeric)
            std::stable_sort(data.order.begin(), data.order.end(),
                             [&](int a, int b) { return sortKeys.number[std::size_t(a)] < sortKeys.number[std::size_t(b)]; });
        else
            std::stable_sort(data.order.begin(), data.order.end(),
                             [&](int a, int b) { return sortKeys.text[std::size_t(a)] < sortKeys.text[std::size_t(b)]; });
    }

    // Sums run in long double: a hundred thousand values of two decimals stay exact to the cent.
    std::vector<long double> total(ncol, 0.0L);
    std::vector<long double> groupSum(ncol, 0.0L);
    for (int r = 0; r < rows; ++r) {
        // r is the printed row and src the record behind it; `numbers`, `groupKeys` and `captions`
        // are indexed by record.
        const std::size_t src = static_cast<std::size_t>(data.order[std::size_t(r)]);
        for (std::size_t s = 0; s < summed.size(); ++s) {
            const double v = numbers[src * summed.size() + s];
            total[summed[s]] += v;
            groupSum[summed[s]] += v;
        }
        if (groupExpr) {
            // A group ends where the next printed row has another key, so equal keys form one
            // group only when the sort puts them side by side: A, A, B, A makes three groups. The
            // test for the last row comes first because there is no row after it.
            const bool last = r + 1 == rows || groupKeys[std::size_t(data.order[std::size_t(r + 1)])] != groupKeys[src];
            if (last) {
                GroupLine g;
                // One past the group's last row, and so also the first row of the next group.
                g.endRow = r + 1;
                // The caption belongs to the group's first row.
                const int first = data.groups.empty() ? 0 : data.groups.back().endRow;
                g.caption = captions[std::size_t(data.order[std::size_t(first)])];
                // One entry per column, 0 where a column is not summed, so sums can be looked up
                // by column number.
                g.sums.assign(groupSum.begin(), groupSum.end());
                data.groups.push_back(std::move(g));
                std::fill(groupSum.begin(), groupSum.end(), 0.0L);
            }
        }
    }
    // An empty table arrives here with no rows, no groups and totals of 0.
    data.totals.assign(total.begin(), total.end());
    return data;
}

} // namespace orbi::report
