#pragma once
// The workbooks of the Excel stand-in in memory, and how one becomes an .xlsx file.
//
// Cells hold a number, a text or a logical as they were set; nothing is rounded or converted.
// A text set with a leading apostrophe is kept without it and saved with the number format
// "Text", so that the cell stays text when a person edits it.
#include <QString>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace orbi::excel {

// Excel's own limits of a worksheet and a cell.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxTextLength = 32767;
inline constexpr double kMaxColumnWidth = 255;

struct CellValue {
    enum class Kind : std::uint8_t { Empty, Number, Text, Logical };
    Kind kind = Kind::Empty;
    bool quotePrefix = false; // the text came with a leading apostrophe
    double number = 0; // Number; Logical as 0/1
    QString text;

    QVariant toVariant() const;
};

class Sheet {
public:
    explicit Sheet(QString name) : m_name(std::move(name)) {}

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // row and column from 1, within Excel's limits (the caller checks them).
    void setNumber(int row, int column, double value);
    void setLogical(int row, int column, bool value);
    // An empty text empties the cell.
    void setText(int row, int column, QStringView text, bool quotePrefix);
    void clear(int row, int column);
    // The cell's value; an Empty value for a cell that holds none.
    CellValue get(int row, int column);

    // Fits a column to its widest content as it is now; an empty column gets the default width.
    void autoFit(int column);
    // Column widths set by AutoFit, in Excel's units (characters of the default font).
    const std::map<int, double>& widths() const { return m_widths; }

    // A cell as kept: a text is a place in the sheet's text list.
    struct Cell {
        std::int32_t row;
        std::uint16_t column;
        CellValue::Kind kind;
        bool quotePrefix;
        union {
            double number;
            const char* text; // UTF-8, NUL-terminated, in the sheet's text blocks
        };
    };
    // Every cell that holds a value, in row and column order.
    const std::deque<Cell>& cells();
    CellValue valueOf(const Cell& cell) const;

private:
    void normalise();
    Cell* place(int row, int column, bool empty);
    const char* keepText(QStringView text);

    QString m_name;
    // The cells as they were set. Balances are written row by row, left to right: then the list
    // stays in order by itself and a value costs no more than its place at the end. Anything
    // else (a cell set twice, out of order, emptied) is sorted out before the cells are read.
    // Small records in blocks, texts packed as UTF-8 (the form the file takes) into large
    // blocks: a hundred thousand rows of nine values are kept without moving what is there
    // and without a heap block per text.
    std::deque<Cell> m_cells;
    std::vector<std::unique_ptr<char[]>> m_textBlocks;
    char* m_textNext = nullptr; // the free end of the last block
    std::size_t m_textFree = 0;
    bool m_ordered = true;
    std::map<int, double> m_widths;
};

struct Workbook {
    std::vector<std::shared_ptr<Sheet>> sheets; // by position
    std::shared_ptr<Sheet> active;
    int sheetsMade = 0; // for the names of new sheets ("Tabelle4")

    // A new workbook as Excel opens one: three sheets, the first active.
    static std::shared_ptr<Workbook> create();
    int indexOf(const Sheet* sheet) const; // 0-based, -1 when not in the book
    // Adds a sheet before the active one and activates it, as Excel's Worksheets.Add does.
    std::shared_ptr<Sheet> addSheet();
};

// The text a sheet name breaks Excel's rules with, or an empty text when it is a valid name for
// this book (excluding the sheet being renamed).
QString sheetNameProblem(const Workbook& book, const QString& name, const Sheet* renamed);

// The width AutoFit gives a text, in Excel's character units.
double fittedWidth(QStringView shown);
double fittedWidthUtf8(const char* shown);
// A number as a "General" cell shows it (at most 11 characters).
QString generalText(double value);

// Writes the workbook as an .xlsx file (host path, replaced). Empty on success, else the reason.
QString saveXlsx(const Workbook& book, const QString& hostPath);

} // namespace orbi::excel
