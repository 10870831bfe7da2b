/*
 * Keeps worksheets in memory as lists of cell records and writes them out as an .xlsx file through
 * libxlsxwriter. A setter appends its record through place(), which also notices when the list
 * loses its row and column order; cells(), get() and autoFit() call normalise() first, so the cost
 * of sorting falls on the first read after such a change. Texts lie as UTF-8 in blocks owned by
 * the sheet and the records point into them, so a record must not outlive its sheet. saveXlsx()
 * hands the sorted records to the library in a single pass.
 */
#include "platform/excel/workbook.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orbi::excel {

QVariant CellValue::toVariant() const
{
    // A logical shares the number field as 0 or 1 and becomes a bool here; an empty cell falls out
    // of the switch and gives an invalid QVariant.
    switch (kind) {
    case Kind::Number: return number;
    case Kind::Text: return text;
    case Kind::Logical: return number != 0;
    case Kind::Empty: break;
    }
    return {};
}

// Appends a record and never looks for an older one at the same place. After (2,3), a record for
// (2,4) or (3,1) keeps the order, while (2,3) again or (1,9) ends it until normalise() runs. The
// result is nullptr only when empty is true, so the setters that pass false use it unchecked.
Sheet::Cell* Sheet::place(int row, int column, bool empty)
{
    if (m_ordered && !m_cells.empty()) {
        const Cell& last = m_cells.back();
        if (row < last.row || (row == last.row && column <= last.column))
            m_ordered = false;
    }
    // Once the order is broken, or when the last cell itself is cleared, an older value may exist
    // at this place. The clearing is then kept as an Empty record, which overrides that value in
    // normalise().
    if (m_ordered && empty)
        return nullptr; // nothing at or after this place yet
    Cell& cell = m_cells.emplace_back();
    cell.row = row;
    cell.column = static_cast<std::uint16_t>(column);
    cell.kind = CellValue::Kind::Empty;
    cell.quotePrefix = false;
    cell.number = 0;
    return &cell;
}

void Sheet::setNumber(int row, int column, double value)
{
    Cell* c = place(row, column, false);
    c->kind = CellValue::Kind::Number;
    c->number = value;
}

void Sheet::setLogical(int row, int column, bool value)
{
    Cell* c = place(row, column, false);
    c->kind = CellValue::Kind::Logical;
    c->number = value ? 1 : 0;
}

// The view need not outlive the call, since keepText() copies its characters into the sheet.
void Sheet::setText(int row, int column, QStringView text, bool quotePrefix)
{
    if (text.isEmpty())
        return clear(row, column);
    Cell* c = place(row, column, false);
    c->kind = CellValue::Kind::Text;
    c->quotePrefix = quotePrefix;
    c->text = keepText(text);
}

void Sheet::clear(int row, int column) { place(row, column, true); }

// Packs the text behind the previous one and returns its start. That pointer stays valid while the
// sheet lives: growing m_textBlocks moves the owning pointers, not the arrays. The text of an
// overwritten or cleared cell keeps its space.
const char* Sheet::keepText(QStringView text)
{
    constexpr std::size_t kBlock = 1 << 20;
    // At most three bytes of UTF-8 per UTF-16 unit, and the terminating NUL.
    const std::size_t need = static_cast<std::size_t>(text.size()) * 3 + 1;
    // The test uses the worst case: 10 characters ask for 31 bytes even if 11 are then used. When
    // they don't fit, the rest of the old block is given up, and a text needing more than 1 MiB
    // gets a block of its own size.
    if (need > m_textFree) {
        const std::size_t size = std::max(kBlock, need);
        m_textBlocks.push_back(std::make_unique<char[]>(size));
        m_textNext = m_textBlocks.back().get();
        m_textFree = size;
    }
    char* const start = m_textNext;
    char* out = start;
    for (QChar c : text) {
        // Plain ASCII is copied unit by unit without a temporary. The first other character
        // converts the whole text and overwrites from start, so the bytes copied so far don't
        // matter.
        if (c.unicode() >= 0x80) {
            const QByteArray utf8 = text.toUtf8();
            std::memcpy(start, utf8.constData(), static_cast<std::size_t>(utf8.size()));
            out = start + utf8.size();
            break;
        }
        *out++ = static_cast<char>(c.unicode());
    }
    *out++ = '\0';
    m_textNext = out;
    // Only the bytes really written are taken off, not the worst case, so the next text follows
    // directly after the NUL.
    m_textFree -= static_cast<std::size_t>(out - start);
    return start;
}

// The record holds number and text in one union, so kind must be tested before either is read.
CellValue Sheet::valueOf(const Cell& cell) const
{
    CellValue v;
    v.kind = cell.kind;
    v.quotePrefix = cell.quotePrefix;
    if (cell.kind == CellValue::Kind::Text)
        v.text = QString::fromUtf8(cell.text);
    else
        v.number = cell.number;
    return v;
}

// Restores the invariant behind m_ordered: strictly ascending places, one record each, none of
// them Empty. Records may move or vanish, so references and iterators into the list don't survive
// it.
void Sheet::normalise()
{
    if (m_ordered)
        return;
    // The last value set for a cell wins; emptied cells go.
    std::stable_sort(m_cells.begin(), m_cells.end(), [](const Cell& a, const Cell& b) {
        // Only the place is compared. Records of one cell therefore count as equal, and the stable
        // sort leaves them in the order they were set, which the next loop relies on.
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::deque<Cell> kept;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        // A record followed by another for the same cell is stale. With 1, then 5, then a clearing
        // at (2,3), the first two are overwritten and the third is Empty, so nothing remains.
        const bool overwritten = i + 1 < m_cells.size() && m_cells[i + 1].row == m_cells[i].row &&
                                 m_cells[i + 1].column == m_cells[i].column;
        if (!overwritten && m_cells[i].kind != CellValue::Kind::Empty)
            kept.push_back(m_cells[i]);
    }
    m_cells = std::move(kept);
    m_ordered = true;
}

// Gives out the live list, not a copy: a later setter adds to it, and the next read may rebuild
// it.
const std::deque<Sheet::Cell>& Sheet::cells()
{
    normalise();
    return m_cells;
}

CellValue Sheet::get(int row, int column)
{
    normalise();
    // The binary search needs the order that normalise() has just restored, and must compare by
    // row and then column exactly as the sort does.
    auto it = std::lower_bound(m_cells.begin(), m_cells.end(), std::pair(row, column), [](const Cell& c, std::pair<int, int> key) {
        return c.row != key.first ? c.row < key.first : c.column < key.second;
    });
    if (it != m_cells.end() && it->row == row && it->column == column)
        return valueOf(*it);
    return {};
}

// Measures the values present at the call and stores the result, so later changes to the column
// don't alter its width until this is called again.
void Sheet::autoFit(int column)
{
    normalise();
    double width = 0;
    for (const Cell& cell : m_cells) {
        if (cell.column != column)
            continue;
        switch (cell.kind) {
        case CellValue::Kind::Text: width = std::max(width, fittedWidthUtf8(cell.text)); break;
        case CellValue::Kind::Number: width = std::max(width, fittedWidth(generalText(cell.number))); break;
        case CellValue::Kind::Logical:
            width = std::max(width, fittedWidth(cell.number != 0 ? QStringLiteral("WAHR") : QStringLiteral("FALSCH")));
            break;
        case CellValue::Kind::Empty: break;
        }
    }
    // A measured value gives at least the margin of 1, so 0 means that the column has no values.
    // Its entry is then removed, which leaves the default width in force.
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
    // Continues the numbering, so the first sheet added is tried as "Tabelle4".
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

// The counter only rises, and a number whose name is already taken in the book is skipped.
std::shared_ptr<Sheet> Workbook::addSheet()
{
    QString name;
    do
        name = QStringLiteral("Tabelle%1").arg(++sheetsMade);
    while (!sheetNameProblem(*this, name, nullptr).isEmpty());
    auto sheet = std::make_shared<Sheet>(name);
    // Inserting at the active sheet's index pushes that sheet one place to the right. Without an
    // active sheet, or with one that is not in the book, the new sheet goes to the front.
    const int at = active ? std::max(0, indexOf(active.get())) : 0;
    sheets.insert(sheets.begin() + at, sheet);
    active = sheet;
    return sheet;
}

// The rules are tested in turn and the first one broken is reported. With nullptr for renamed, the
// name is compared with every sheet; passing the sheet itself lets it keep its name or change only
// the case.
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

namespace {

// Widths of a proportional font in units of its digit width, by the shape of a character.
double charWidth(char16_t u)
{
    if (u >= u'0' && u <= u'9')
        return 1.0;
    switch (u) {
    case u'i': case u'l': case u'j': case u'I': case u'.': case u',': case u':': case u';':
    case u'\'': case u'!': case u'|':
        return 0.45;
    case u'f': case u't': case u'r': case u' ': case u'(': case u')': case u'-':
        return 0.6;
    case u'm': case u'w': case u'M': case u'W': case u'@': case u'%':
        return 1.5;
    case u'\t':
        return 4;
    default:
        break;
    }
    return QChar(u).isUpper() ? 1.2 : 0.95;
}

struct AsciiWidths {
    double w[128];
    AsciiWidths()
    {
        for (int c = 0; c < 128; ++c)
            w[c] = charWidth(char16_t(c));
    }
};
// The table is built on first use and shared from then on, which saves the switch for each ASCII
// character when long columns are measured.
const AsciiWidths& asciiWidths()
{
    static const AsciiWidths t;
    return t;
}

// Excel adds a few pixels of margin on each side.
double finishWidth(double w) { return std::round((w + 1.0) * 100) / 100; }

} // namespace

// Sums the character widths and adds the margin: "12.5" gives 1 + 1 + 0.45 + 1 = 3.45, and so
// 4.45.
double fittedWidth(QStringView shown)
{
    const AsciiWidths& t = asciiWidths();
    double w = 0;
    for (QChar c : shown)
        w += c.unicode() < 128 ? t.w[c.unicode()] : charWidth(c.unicode());
    return finishWidth(w);
}

double fittedWidthUtf8(const char* shown)
{
    const AsciiWidths& t = asciiWidths();
    double w = 0;
    // The first pass only looks for a byte outside ASCII. One such byte sends the whole text
    // through fittedWidth(), because a multi-byte character must be measured once and not per
    // byte.
    for (const char* p = shown; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 128)
            continue;
        return fittedWidth(QString::fromUtf8(shown));
    }
    for (const char* p = shown; *p; ++p)
        w += t.w[static_cast<unsigned char>(*p)];
    return finishWidth(w);
}

QString generalText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    // Lowers the precision until the text fits: a third has 12 characters at precision 10
    // ("0.3333333333") and 11 at precision 9, which is returned. Sign, point and exponent count
    // towards the limit.
    for (int precision = 10; precision > 1; --precision) {
        const QString s = QString::number(value, 'g', precision).toUpper();
        if (s.size() <= 11)
            return s;
    }
    return QString::number(value, 'E', 0);
}

// The book is const, but cells() may still sort its sheets, so they must not be used elsewhere
// during the save.
QString saveXlsx(const Workbook& book, const QString& hostPath)
{
    const QByteArray path = QFile::encodeName(hostPath);
    lxw_workbook_options options{};
    // The rows are handed over in order, so each can be written out at once: a large balance
    // then needs neither a cell record per value nor a table of all its texts in memory.
    options.constant_memory = LXW_TRUE;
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
    // Keeps the first error only, prefixed with the sheet's name. Writing goes on after it, and
    // the caller gets that reason at the end.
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
        for (const Sheet::Cell& cell : sheet->cells()) {
            // The library counts rows and columns from 0, the sheet from 1: cell (1,1) is written
            // at (0,0).
            const auto row = static_cast<lxw_row_t>(cell.row - 1);
            const auto col = static_cast<lxw_col_t>(cell.column - 1);
            switch (cell.kind) {
            case CellValue::Kind::Number:
                check(worksheet_write_number(ws, row, col, cell.number, nullptr), sheet->name());
                break;
            case CellValue::Kind::Logical:
                check(worksheet_write_boolean(ws, row, col, cell.number != 0, nullptr), sheet->name());
                break;
            case CellValue::Kind::Text: {
                check(worksheet_write_string(ws, row, col, cell.text, cell.quotePrefix ? quoted : nullptr), sheet->name());
                break;
            }
            case CellValue::Kind::Empty:
                break;
            }
        }
        if (sheet == book.active)
            worksheet_activate(ws);
    }
    // Reached after a failed sheet too, because closing is also what frees the workbook and its
    // formats. An earlier problem takes precedence over an error from closing.
    const lxw_error closed = workbook_close(wb);
    if (problem.isEmpty() && closed != LXW_NO_ERROR)
        problem = QString::fromUtf8(lxw_strerror(closed));
    return problem;
}

} // namespace orbi::excel
