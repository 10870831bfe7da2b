/*
 * Writes a PDF 1.4 file straight to a device, object by object, using the two standard Helvetica
 * fonts that need no embedding. Drawing calls only append PDF operators to m_content; the end of a
 * page compresses that buffer and writes it together with its page object. The position of each
 * object is noted on the way, because the table at the end of the file lists them. begin() must
 * come first, nextPage() stands between pages, and finish() writes the last page and the closing
 * tables. After the first failed write nothing more is written and m_error keeps the reason.
 */
#include "platform/report/pdfcanvas.h"

#include "platform/text/cp1252.h"

#include <QDateTime>
#include <QIODevice>
#include <QRectF>

#include <charconv>

namespace orbi::report {

namespace {

// Advance widths (1/1000 em) of the standard PDF fonts Helvetica and Helvetica-Bold for the
// codes 32 to 255 of WinAnsiEncoding (Windows-1252), from Adobe's font metrics; 0 where the
// code page has no character.
constexpr int kHelvetica[224] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 0,
    556, 0, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, 0, 611, 0,
    0, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, 0, 500, 667,
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 578, 537, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 584, 611, 556, 556, 556, 556, 500, 556, 500
};
// The zeros must stand at the same places as in kHelvetica, since codeOf() looks only there to
// decide whether a character can be shown.
constexpr int kHelveticaBold[224] = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584, 0,
    556, 0, 278, 556, 500, 1000, 556, 556, 333, 1000, 667, 333, 1000, 0, 611, 0,
    0, 278, 278, 500, 500, 350, 556, 1000, 333, 1000, 556, 333, 944, 0, 500, 667,
    278, 333, 556, 556, 556, 556, 280, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 611, 556, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 556, 556, 556, 556, 556, 278, 278, 278, 278,
    611, 611, 611, 611, 611, 611, 611, 584, 611, 611, 611, 611, 611, 556, 611, 556
};

// Must choose bold for the same roles as drawText() does with /F2, or text would be measured with
// another font than it is drawn in.
const int* widthsOf(FontRole role) { return role == FontRole::Bold || role == FontRole::Title ? kHelveticaBold : kHelvetica; }

// The Windows-1252 byte a character is printed as; '?' for what the fonts cannot show.
unsigned char codeOf(char16_t u)
{
    // These codes are the same in Windows-1252 and need no lookup; 0x7F has no glyph and is left
    // out.
    if (u >= 0x20 && u < 0x7F)
        return static_cast<unsigned char>(u);
    const int c = text::unicodeToCp1252(u);
    // The lower bound is tested before the table is indexed, so c - 32 cannot be negative. Every
    // result is a code with a width, which lets textWidth() index without a check.
    if (c < 0x20 || c == 0x7F || kHelvetica[c - 32] == 0)
        return '?';
    return static_cast<unsigned char>(c);
}

// A coordinate or size: at most two decimals, no trailing zeros (PDF readers want no exponent).
void appendNumber(QByteArray& out, double v)
{
    char buf[48];
    // to_chars ignores the locale, so the decimal sign is always a point, as PDF requires.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    char* end = r.ptr;
    // Stops at the decimal point, so zeros of the whole part survive: "12.50" becomes "12.5", and
    // "100.00" becomes "100." and then, one step below, "100".
    while (end > buf && end[-1] == '0')
        --end;
    if (end > buf && end[-1] == '.')
        --end;
    // A tiny negative value such as -0.001 prints as "-0.00" and is cut to "-0"; it is written as
    // plain 0.
    if (end == buf || (end - buf == 2 && buf[0] == '-' && buf[1] == '0'))
        out.append('0');
    else
        out.append(buf, end - buf);
}

// A text string for the document information: UTF-16 big-endian with its byte-order mark.
QByteArray infoString(const QString& s)
{
    // The hexadecimal form needs no escapes. Each UTF-16 unit takes exactly four digits: "Ä"
    // (U+00C4) gives "c4", padded and raised to "00C4".
    QByteArray out("<FEFF");
    for (QChar c : s)
        out.append(QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper());
    out.append('>');
    return out;
}

} // namespace

// Takes the page geometry in points: the full sheet for the page size, and the corner of the
// printable area as the offset added to drawing positions. The device is held by reference and
// must outlive the canvas.
PdfCanvas::PdfCanvas(QIODevice& out, const QPageLayout& page, FontSizes sizes) : m_out(out), m_sizes(sizes)
{
    const QRectF full = page.fullRect(QPageLayout::Point);
    const QRectF paint = page.paintRect(QPageLayout::Point);
    m_pageWidth = full.width();
    m_pageHeight = full.height();
    m_left = paint.left();
    m_top = paint.top();
    m_content.reserve(64 * 1024);
}

// Reserves a number without writing anything, so objects can refer to one that follows later.
// Numbers start at 1, and object n has its offset at index n - 1, -1 until it is written.
int PdfCanvas::newObject()
{
    m_offsets.push_back(-1);
    return static_cast<int>(m_offsets.size());
}

bool PdfCanvas::write(const QByteArray& bytes)
{
    // Later calls must not replace the first error or add bytes behind a gap.
    if (!m_error.isEmpty())
        return false;
    const qint64 n = m_out.write(bytes);
    // A short write counts as a failure too, as every later offset would be wrong. m_written
    // counts from the first byte written here, so the device has to stand at the beginning of the
    // file.
    if (n != bytes.size()) {
        m_error = QStringLiteral("Die PDF-Datei kann nicht geschrieben werden: %1").arg(m_out.errorString());
        return false;
    }
    m_written += n;
    return true;
}

bool PdfCanvas::writeObject(int number, const QByteArray& body)
{
    // Noted before writing: the offset has to point at the "n 0 obj" line itself.
    m_offsets[static_cast<std::size_t>(number - 1)] = m_written;
    return write(QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n");
}

bool PdfCanvas::begin()
{
    // The second line is a comment with four bytes above 127, the customary sign to other programs
    // that the file is binary.
    if (!write(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n")))
        return false;
    // The order of these calls fixes the numbers: finish() writes objects 1 and 3 by literal
    // number and the trailer names them. Objects 1 to 3 are only reserved here, as the page list
    // and the title are written at the end.
    newObject(); // 1: catalogue
    m_pagesObject = newObject();
    newObject(); // 3: document information
    m_fontRegular = newObject();
    m_fontBold = newObject();
    return writeObject(m_fontRegular, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
           && writeObject(m_fontBold, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
}

// Adds the widths in thousandths of the font size, without kerning. "Ab" in a 9 point body is 667
// + 556 = 1223 units, or 11.007 points. Characters pass through codeOf() as in drawText(), so a
// replaced one is measured as the "?" that gets printed.
double PdfCanvas::textWidth(FontRole role, QStringView text)
{
    const int* w = widthsOf(role);
    long units = 0;
    for (QChar c : text)
        units += w[codeOf(c.unicode()) - 32];
    return double(units) * m_sizes.of(role) / 1000.0;
}

// Closes an open text block. Lines may not be drawn inside BT ... ET, and a page must not end
// inside one; without an open block this does nothing.
void PdfCanvas::endText()
{
    if (m_inText) {
        m_content.append("ET\n");
        m_inText = false;
    }
}

void PdfCanvas::drawText(FontRole role, double x, double baseline, QStringView text)
{
    if (text.isEmpty())
        return;
    if (!m_inText) {
        m_content.append("BT\n");
        m_inText = true;
        // Forces a font selection in each new block. A new page begins without any font, and its
        // first text always opens a block.
        m_currentFont = -1;
    }
    // Compares roles, not fonts: Body and Small share /F1 but differ in size.
    if (m_currentFont != static_cast<int>(role)) {
        m_content.append(role == FontRole::Bold || role == FontRole::Title ? "/F2 " : "/F1 ");
        appendNumber(m_content, m_sizes.of(role));
        m_content.append(" Tf\n");
        m_currentFont = static_cast<int>(role);
    }
    // Sets the whole text matrix, so each text is placed absolutely and does not depend on the one
    // before.
    m_content.append("1 0 0 1 ");
    appendNumber(m_content, m_left + x);
    m_content.append(' ');
    // PDF measures upwards from the bottom edge, the canvas downwards from the printable top. With
    // a page height of 842, a top margin of 36 and a baseline of 100 the result is 706.
    appendNumber(m_content, m_pageHeight - m_top - baseline);
    m_content.append(" Tm (");
    for (QChar c : text) {
        const unsigned char b = codeOf(c.unicode());
        // Parentheses delimit the string and the backslash escapes, so "a(b)" is written as
        // "a\(b\)". Other bytes, also those above 127, go in as they are and are read through
        // WinAnsiEncoding.
        if (b == '(' || b == ')' || b == '\\')
            m_content.append('\\');
        m_content.append(static_cast<char>(b));
    }
    m_content.append(") Tj\n");
}

void PdfCanvas::drawRule(double x1, double x2, double y, double thickness)
{
    endText();
    appendNumber(m_content, thickness);
    m_content.append(" w ");
    const double py = m_pageHeight - m_top - y;
    appendNumber(m_content, m_left + x1);
    m_content.append(' ');
    appendNumber(m_content, py);
    m_content.append(" m ");
    appendNumber(m_content, m_left + x2);
    m_content.append(' ');
    appendNumber(m_content, py);
    m_content.append(" l S\n");
}

// Writes the collected content as one page, even when nothing was drawn.
bool PdfCanvas::flushPage()
{
    endText();
    // qCompress puts the length in front of the zlib stream; FlateDecode wants the stream alone.
    const QByteArray packed = qCompress(m_content, 6).mid(4);
    m_content.clear();
    const int contents = newObject();
    const int page = newObject();
    // The order in this list becomes the page order of the document.
    m_pages.push_back(page);
    // The length covers the compressed bytes alone, not the line break in front of "endstream".
    QByteArray body = "<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>\nstream\n";
    body += packed;
    body += "\nendstream";
    QByteArray pageBody = "<< /Type /Page /Parent " + QByteArray::number(m_pagesObject) + " 0 R /MediaBox [0 0 ";
    appendNumber(pageBody, m_pageWidth);
    pageBody += ' ';
    appendNumber(pageBody, m_pageHeight);
    pageBody += "] /Resources << /Font << /F1 " + QByteArray::number(m_fontRegular) + " 0 R /F2 " +
                QByteArray::number(m_fontBold) + " 0 R >> >> /Contents " + QByteArray::number(contents) + " 0 R >>";
    return writeObject(contents, body) && writeObject(page, pageBody);
}

// Leaves the page after it open, and finish() writes that one too, so a call after the last page
// adds a blank page.
bool PdfCanvas::nextPage() { return flushPage(); }

bool PdfCanvas::finish()
{
    if (!flushPage())
        return false;
    QByteArray kids;
    for (int p : m_pages)
        kids += QByteArray::number(p) + " 0 R ";
    const QByteArray created = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    // The file order of these objects does not matter, since readers find them through the offset
    // table.
    if (!writeObject(m_pagesObject, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(m_pages.size())) + " >>")
        || !writeObject(1, "<< /Type /Catalog /Pages " + QByteArray::number(m_pagesObject) + " 0 R >>")
        || !writeObject(3, "<< /Title " + infoString(m_title) + " /Creator " + infoString(m_creator) + " /Producer " +
                               infoString(m_creator) + " /CreationDate (D:" + created + ") >>"))
        return false;
    // Taken after the last object and before the table, because startxref must give the position
    // of the word "xref".
    const qint64 xref = m_written;
    // One more than the objects: entry 0 is the fixed head of the list of free entries.
    QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(m_offsets.size() + 1)) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, hence the ten digits and the blank before the line
    // feed; offset 15 gives "0000000015 00000 n ". Each reserved number must have been written by
    // now, or its -1 would land in the table.
    for (qint64 offset : m_offsets)
        table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    table += "trailer\n<< /Size " + QByteArray::number(qsizetype(m_offsets.size() + 1)) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    return write(table);
}

} // namespace orbi::report
