#include "platform/excel/workbook.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace orbi::excel {

QVariant CellValue::toVariant() const
{
    switch (kind) {
    case Kind::Number: return number;
    case Kind::Text: return text;
    case Kind::Logical: return number != 0;
    case Kind::Empty: break;
    }
    return {};
}

void Sheet::set(int row, int column, CellValue value)
{
    const std::size_t r = static_cast<std::size_t>(row - 1);
    if (r >= m_rows.size()) {
        if (value.kind == CellValue::Kind::Empty)
            return;
        m_rows.resize(r + 1);
    }
    std::vector<Cell>& cells = m_rows[r];
    // Rows are filled left to right: the new cell mostly belongs at the end.
    auto it = (cells.empty() || cells.back().column < column)
                  ? cells.end()
                  : std::lower_bound(cells.begin(), cells.end(), column,
                                     [](const Cell& c, int col) { return c.column < col; });
    if (it != cells.end() && it->column == column) {
        if (value.kind == CellValue::Kind::Empty)
            cells.erase(it);
        else
            it->value = std::move(value);
        return;
    }
    if (value.kind != CellValue::Kind::Empty)
        cells.insert(it, Cell{column, std::move(value)});
}

const CellValue* Sheet::get(int row, int column) const
{
    const std::size_t r = static_cast<std::size_t>(row - 1);
    if (r >= m_rows.size())
        return nullptr;
    const std::vector<Cell>& cells = m_rows[r];
    auto it = std::lower_bound(cells.begin(), cells.end(), column, [](const Cell& c, int col) { return c.column < col; });
    return it != cells.end() && it->column == column ? &it->value : nullptr;
}

void Sheet::autoFit(int column)
{
    double width = 0;
    for (const std::vector<Cell>& cells : m_rows) {
        auto it = std::lower_bound(cells.begin(), cells.end(), column, [](const Cell& c, int col) { return c.column < col; });
        if (it == cells.end() || it->column != column)
            continue;
        const CellValue& v = it->value;
        switch (v.kind) {
        case CellValue::Kind::Text: width = std::max(width, fittedWidth(v.text)); break;
        case CellValue::Kind::Number: width = std::max(width, fittedWidth(generalText(v.number))); break;
        case CellValue::Kind::Logical: width = std::max(width, fittedWidth(v.number != 0 ? QStringLiteral("WAHR") : QStringLiteral("FALSCH"))); break;
        case CellValue::Kind::Empty: break;
        }
    }
    if (width > 0)
        m_widths[column] = std::min(width, kMaxColumnWidth);
    else
        m_widths.erase(column);
}

std::shared_ptr<Workbook> Workbook::create()
{
    auto book = std::make_shared<Workbook>();
    for (int i = 1; i <= 3; ++i)
        book->sheets.push_back(std::make_shared<Sheet>(QStringLiteral("Tabelle%1").arg(i)));
    book->sheetsMade = 3;
    book->active = book->sheets.front();
    return book;
}

int Workbook::indexOf(const Sheet* sheet) const
{
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i].get() == sheet)
            return static_cast<int>(i);
    return -1;
}

std::shared_ptr<Sheet> Workbook::addSheet()
{
    QString name;
    do
        name = QStringLiteral("Tabelle%1").arg(++sheetsMade);
    while (!sheetNameProblem(*this, name, nullptr).isEmpty());
    auto sheet = std::make_shared<Sheet>(name);
    const int at = active ? std::max(0, indexOf(active.get())) : 0;
    sheets.insert(sheets.begin() + at, sheet);
    active = sheet;
    return sheet;
}

QString sheetNameProblem(const Workbook& book, const QString& name, const Sheet* renamed)
{
    if (name.isEmpty())
        return QStringLiteral("Ein Blattname darf nicht leer sein.");
    if (name.size() > 31)
        return QStringLiteral("Der Blattname \"%1\" ist länger als 31 Zeichen.").arg(name);
    for (QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            return QStringLiteral("Der Blattname \"%1\" enthält das Zeichen \"%2\", das Excel nicht zulässt.").arg(name, c);
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("Ein Blattname darf nicht mit einem Apostroph beginnen oder enden.");
    for (const auto& s : book.sheets)
        if (s.get() != renamed && s->name().compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Ein Blatt mit dem Namen \"%1\" gibt es in dieser Arbeitsmappe schon.").arg(name);
    return {};
}

double fittedWidth(const QString& shown)
{
    // Widths of a proportional font in units of its digit width, by the shape of a character.
    double w = 0;
    for (QChar c : shown) {
        const char16_t u = c.unicode();
        if (c.isDigit())
            w += 1.0;
        else if (QStringLiteral("iljI.,:;'!|").contains(c))
            w += 0.45;
        else if (QStringLiteral("ftr ()-").contains(c))
            w += 0.6;
        else if (QStringLiteral("mwMW@%").contains(c))
            w += 1.5;
        else if (c.isUpper())
            w += 1.2;
        else if (u == u'\t')
            w += 4;
        else
            w += 0.95;
    }
    // Excel adds a few pixels of margin on each side.
    return std::round((w + 1.0) * 100) / 100;
}

QString generalText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    for (int precision = 10; precision > 1; --precision) {
        const QString s = QString::number(value, 'g', precision).toUpper();
        if (s.size() <= 11)
            return s;
    }
    return QString::number(value, 'E', 0);
}

QString saveXlsx(const Workbook& book, const QString& hostPath)
{
    const QByteArray path = QFile::encodeName(hostPath);
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        return QStringLiteral("Die Arbeitsmappe kann nicht angelegt werden.");
    // A text that came with an apostrophe gets the number format "Text" ("@"): edited by a
    // person it stays text, which is what the apostrophe asked for.
    lxw_format* quoted = workbook_add_format(wb);
    format_set_num_format_index(quoted, 49); // built-in "@"

    QString problem;
    auto check = [&problem](lxw_error e, const QString& where) {
        if (e != LXW_NO_ERROR && problem.isEmpty())
            problem = QStringLiteral("%1: %2").arg(where, QString::fromUtf8(lxw_strerror(e)));
    };
    for (const auto& sheet : book.sheets) {
        const QByteArray name = sheet->name().toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb, name.constData());
        if (!ws) {
            problem = QStringLiteral("Das Blatt \"%1\" kann nicht angelegt werden.").arg(sheet->name());
            break;
        }
        for (const auto& [column, width] : sheet->widths())
            check(worksheet_set_column(ws, static_cast<lxw_col_t>(column - 1), static_cast<lxw_col_t>(column - 1), width, nullptr),
                  sheet->name());
        const auto& rows = sheet->rows();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto row = static_cast<lxw_row_t>(r);
            for (const Sheet::Cell& cell : rows[r]) {
                const auto col = static_cast<lxw_col_t>(cell.column - 1);
                const CellValue& v = cell.value;
                switch (v.kind) {
                case CellValue::Kind::Number:
                    check(worksheet_write_number(ws, row, col, v.number, nullptr), sheet->name());
                    break;
                case CellValue::Kind::Logical:
                    check(worksheet_write_boolean(ws, row, col, v.number != 0, nullptr), sheet->name());
                    break;
                case CellValue::Kind::Text: {
                    const QByteArray utf8 = v.text.toUtf8();
                    check(worksheet_write_string(ws, row, col, utf8.constData(), v.quotePrefix ? quoted : nullptr),
                          sheet->name());
                    break;
                }
                case CellValue::Kind::Empty:
                    break;
                }
            }
        }
        if (sheet == book.active)
            worksheet_activate(ws);
    }
    const lxw_error closed = workbook_close(wb);
    if (problem.isEmpty() && closed != LXW_NO_ERROR)
        problem = QString::fromUtf8(lxw_strerror(closed));
    return problem;
}

} // namespace orbi::excel
