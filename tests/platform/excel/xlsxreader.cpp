/*
 * Unpacks a workbook with libzip and walks its XML parts with QXmlStreamReader into plain
 * structures that tests can query. The shared strings, the relationship targets and the cell
 * formats are read first, because the sheet list and the cells refer to them by id or index. Most
 * problems do not stop the reading: the message is kept and the rest is filled in as far as it
 * goes, so a caller should look at the error before the contents. The lookups answer a missing
 * cell with a value that makes a comparison fail instead of crashing the test.
 */
#include "xlsxreader.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>
#include <limits>

namespace orbi::test {

namespace {

// Reads one entry of the archive whole. The error is written only on failure and otherwise left
// alone, so one variable can serve several calls; of several failures the last is kept.
QByteArray entry(zip_t* z, const char* name, QString* error)
{
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) != 0) {
        *error = QStringLiteral("no entry %1").arg(QLatin1String(name));
        return {};
    }
    zip_file_t* f = zip_fopen(z, name, 0);
    if (!f) {
        *error = QStringLiteral("cannot open entry %1").arg(QLatin1String(name));
        return {};
    }
    // The size from zip_stat is the unpacked one, so a single read can fetch everything.
    QByteArray data(static_cast<qsizetype>(st.size), '\0');
    const zip_int64_t n = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    // A failed read returns -1 and is caught here too. The buffer still goes back at its full
    // length, with zeros where nothing was read.
    if (n != static_cast<zip_int64_t>(st.size))
        *error = QStringLiteral("short entry %1").arg(QLatin1String(name));
    return data;
}

} // namespace

QStringList XlsxBook::sheetNames() const
{
    QStringList names;
    for (const XlsxSheet& s : sheets)
        names << s.name;
    return names;
}

// The pointer leads into the book's own map, so it holds only while the book lives and is not
// changed.
const XlsxCell* XlsxBook::cell(int sheet, const QString& ref) const
{
    if (sheet < 0 || sheet >= sheets.size())
        return nullptr;
    auto it = sheets.at(sheet).cells.constFind(ref);
    return it == sheets.at(sheet).cells.constEnd() ? nullptr : &it.value();
}

QString XlsxBook::text(int sheet, const QString& ref) const
{
    const XlsxCell* c = cell(sheet, ref);
    if (!c)
        return QStringLiteral("<no cell %1>").arg(ref);
    // The marker names type, place and content, so a failed comparison shows what was there: a
    // number in C8 gives <n cell C8: 12345.67>.
    if (c->type != QLatin1String("s"))
        return QStringLiteral("<%1 cell %2: %3>").arg(c->type, ref, c->value);
    return c->value;
}

double XlsxBook::number(int sheet, const QString& ref) const
{
    const XlsxCell* c = cell(sheet, ref);
    // NaN is equal to nothing, so even a test that expects 0 fails when the cell is missing or
    // holds a text.
    if (!c || c->type != QLatin1String("n"))
        return std::numeric_limits<double>::quiet_NaN();
    return c->value.toDouble();
}

bool XlsxBook::hasTextFormat(int sheet, const QString& ref) const
{
    const XlsxCell* c = cell(sheet, ref);
    // The style is an index into the formats read from the styles part; one beyond the list counts
    // as no text format.
    return c && c->style < numberFormats.size() && numberFormats.at(c->style) == 49; // built-in "@"
}

XlsxBook readXlsx(const QString& path)
{
    XlsxBook book;
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z) {
        book.error = QStringLiteral("not a zip archive (%1)").arg(code);
        return book;
    }
    QString error;
    const QByteArray workbook = entry(z, "xl/workbook.xml", &error);
    const QByteArray rels = entry(z, "xl/_rels/workbook.xml.rels", &error);
    const QByteArray styles = entry(z, "xl/styles.xml", &error);
    QString ignored;
    const QByteArray strings = entry(z, "xl/sharedStrings.xml", &ignored); // absent without texts

    QStringList shared;
    // Each si element is one string, and its position is the index the cells use. Its text may be
    // split into several t elements, which are joined: "ab" and "c" give "abc".
    for (QXmlStreamReader x(strings); !x.atEnd();) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si"))
            shared << QString();
        else if (x.isStartElement() && x.name() == QLatin1String("t") && !shared.isEmpty())
            shared.last() += x.readElementText();
    }
    QHash<QString, QString> targets;
    for (QXmlStreamReader x(rels); !x.atEnd();) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("Relationship"))
            targets.insert(x.attributes().value(QLatin1String("Id")).toString(),
                           x.attributes().value(QLatin1String("Target")).toString());
    }
    // The styles part has xf elements in other lists too, such as cellStyleXfs. Counting those
    // would shift every index, so only the ones inside cellXfs are taken.
    bool inXfs = false;
    for (QXmlStreamReader x(styles); !x.atEnd();) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("cellXfs"))
            inXfs = true;
        else if (x.isEndElement() && x.name() == QLatin1String("cellXfs"))
            inXfs = false;
        else if (inXfs && x.isStartElement() && x.name() == QLatin1String("xf"))
            book.numberFormats << x.attributes().value(QLatin1String("numFmtId")).toInt();
    }
    QList<QPair<QString, QString>> sheetFiles;
    for (QXmlStreamReader x(workbook); !x.atEnd();) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("workbookView"))
            book.activeTab = x.attributes().value(QLatin1String("activeTab")).toInt();
        if (x.name() == QLatin1String("sheet")) {
            QString rid;
            // The relationship id carries a namespace prefix, so it is found by its local name;
            // sheetId has another local name and is not mistaken for it.
            for (const QXmlStreamAttribute& a : x.attributes())
                if (a.name() == QLatin1String("id"))
                    rid = a.value().toString();
            // Targets are taken as relative to the xl folder: worksheets/sheet1.xml becomes
            // xl/worksheets/sheet1.xml.
            sheetFiles.append({x.attributes().value(QLatin1String("name")).toString(), QStringLiteral("xl/") + targets.value(rid)});
        }
    }
    // Follows the list in the workbook part, so a sheet's index is its tab position whatever its
    // file is called.
    for (const auto& [name, file] : sheetFiles) {
        XlsxSheet sheet;
        sheet.name = name;
        const QByteArray xml = entry(z, file.toUtf8().constData(), &error);
        QXmlStreamReader x(xml);
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            if (x.name() == QLatin1String("col")) {
                const int min = x.attributes().value(QLatin1String("min")).toInt();
                const int max = x.attributes().value(QLatin1String("max")).toInt();
                // One col element can cover a range: min 2 and max 5 give four entries with the
                // same width.
                for (int c = min; c <= max; ++c)
                    sheet.widths.insert(c, x.attributes().value(QLatin1String("width")).toDouble());
            } else if (x.name() == QLatin1String("c")) {
                XlsxCell cell;
                const QString ref = x.attributes().value(QLatin1String("r")).toString();
                cell.type = x.attributes().value(QLatin1String("t")).toString();
                // The format lets a number cell leave its type out.
                if (cell.type.isEmpty())
                    cell.type = QStringLiteral("n");
                cell.style = x.attributes().value(QLatin1String("s")).toInt();
                // Runs to the cell's own end tag. Reading an element's text stops at the end of
                // that element, so the loop cannot slip into the next cell; atEnd ends it if the
                // XML breaks off.
                while (!(x.isEndElement() && x.name() == QLatin1String("c")) && !x.atEnd()) {
                    x.readNext();
                    if (x.isStartElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t")))
                        cell.value = x.readElementText();
                }
                // The value is so far an index into the shared strings; one out of range gives an
                // empty text.
                if (cell.type == QLatin1String("s"))
                    cell.value = shared.value(cell.value.toInt());
                else if (cell.type == QLatin1String("inlineStr") || cell.type == QLatin1String("str"))
                    cell.type = QStringLiteral("s");
                sheet.cells.insert(ref, cell);
            }
        }
        // The sheet is kept even when its XML is broken, so the sheets after it keep their index.
        if (x.hasError())
            error = QStringLiteral("%1: %2").arg(file, x.errorString());
        book.sheets.append(sheet);
    }
    zip_close(z);
    book.error = error;
    return book;
}

} // namespace orbi::test
