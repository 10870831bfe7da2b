#pragma once
// The workbooks of the Excel stand-in in memory, and how one becomes an .xlsx file.
//
// Cells hold a number, a text or a logical as they were set; nothing is rounded or converted.
// A text set with a leading apostrophe is kept without it and saved with the number format
// "Text", so that the cell stays text when a person edits it.
#include <QString>
#include <QVariant>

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
    void set(int row, int column, CellValue value);
    const CellValue* get(int row, int column) const;

    // Fits a column to its widest content as it is now; an empty column gets the default width.
    void autoFit(int column);
    // Column widths set by AutoFit, in Excel's units (characters of the default font).
    const std::map<int, double>& widths() const { return m_widths; }

    struct Cell {
        int column;
        CellValue value;
    };
    // Rows from 1; each row's cells in column order.
    const std::vector<std::vector<Cell>>& rows() const { return m_rows; }

private:
    QString m_name;
    std::vector<std::vector<Cell>> m_rows; // index: row - 1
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
double fittedWidth(const QString& shown);
// A number as a "General" cell shows it (at most 11 characters).
QString generalText(double value);

// Writes the workbook as an .xlsx file (host path, replaced). Empty on success, else the reason.
QString saveXlsx(const Workbook& book, const QString& hostPath);

} // namespace orbi::excel
