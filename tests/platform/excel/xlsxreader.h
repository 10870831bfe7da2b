#pragma once
// Reads back what a test needs of an .xlsx file: the sheets in their order with their names,
// the active sheet, each cell's type and value (shared strings resolved), its number format and
// the column widths. Straight from the package's XML, so nothing of the writer is trusted.
#include <QMap>
#include <QString>
#include <QStringList>

namespace orbi::test {

struct XlsxCell {
    QString type; // "n" number, "s" text, "b" logical
    QString value; // the number as written, the text, "1"/"0"
    int style = 0;
};

struct XlsxSheet {
    QString name;
    QMap<QString, XlsxCell> cells; // "B7" -> cell
    QMap<int, double> widths; // column from 1 -> width
};

struct XlsxBook {
    QString error; // empty when the file was read
    QList<XlsxSheet> sheets;
    int activeTab = 0;
    QList<int> numberFormats; // per cell style index

    QStringList sheetNames() const;
    const XlsxCell* cell(int sheet, const QString& ref) const;
    // The cell's value when it is a text, else a marker that never equals a test's text.
    QString text(int sheet, const QString& ref) const;
    // The cell's number when it is a number, else NaN.
    double number(int sheet, const QString& ref) const;
    bool hasTextFormat(int sheet, const QString& ref) const;
};

XlsxBook readXlsx(const QString& path);

} // namespace orbi::test
