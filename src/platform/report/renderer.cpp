/*
 * Lays a report out into pages and paints them, either through QPainter onto a paged device or
 * straight into a PDF file. ReportPainter turns rows, group sums and the total into a list of
 * lines and cuts that list into page ranges in its constructor, so the page count is known before
 * anything is drawn. Line heights come from the font size alone and not from measured text, so
 * page breaks depend on the data, the layout and the printable area, not on the canvas. Painting
 * then goes through the Canvas interface in points, with y growing downwards from the top of the
 * printable area.
 */
#include "platform/report/renderer.h"

#include "platform/report/canvas.h"
#include "platform/report/pdfcanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>

#include <array>
#include <optional>
#include <vector>

namespace orbi::report {

// Finds the longest prefix that still fits together with the ellipsis, by binary search over the
// length. This relies on a longer prefix never being narrower. Text that fits comes back
// unchanged; if not even one character fits beside the dots, the result is empty, not a lone
// ellipsis.
QString Canvas::elide(FontRole role, QStringView text, double width)
{
    if (textWidth(role, text) <= width)
        return text.toString();
    const QString dots(QChar(0x2026));
    qsizetype lo = 0;
    qsizetype hi = text.size();
    while (lo < hi) {
        // Rounds up so that the search ends: with lo = 3 and hi = 4 this gives 4, whereas rounding
        // down would give 3 and lo = mid would repeat forever.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (textWidth(role, text.left(mid)) + textWidth(role, dots) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo > 0 ? text.left(lo).toString() + dots : QString();
}

namespace {

// ---- QPainter ------------------------------------------------------------------------------------

class QtCanvas : public Canvas {
public:
    // Prepares the four fonts and a width table for the ASCII range up front, since widths are
    // asked for cell by cell. Metrics are taken for the device, so they come in its units and are
    // divided by the scale to give points. At 300 dpi the scale is about 4.17, and 72 points
    // become 300 device units.
    QtCanvas(QPainter& painter, QPagedPaintDevice& device, FontSizes sizes)
        : m_painter(painter), m_device(device), m_scale(device.logicalDpiX() / 72.0)
    {
        for (int r = 0; r < 4; ++r) {
            const auto role = static_cast<FontRole>(r);
            QFont f(QStringLiteral("Helvetica"));
            f.setStyleHint(QFont::SansSerif);
            f.setPointSizeF(sizes.of(role));
            f.setBold(role == FontRole::Bold || role == FontRole::Title);
            // No ligatures: a reader of a printed PDF must find "Verkehrsfläche" when asked for
            // it; and no kerning, so that widths add up and columns of figures line up.
            f.setStyleStrategy(QFont::PreferNoShaping);
            // The summed table in textWidth also depends on this: with kerning, a string's width
            // would differ from the sum of its characters.
            f.setKerning(false);
            m_fonts[std::size_t(r)] = f;
            m_metrics[std::size_t(r)].emplace(f, &device);
            for (int c = 0; c < 128; ++c)
                m_ascii[std::size_t(r)][std::size_t(c)] = m_metrics[std::size_t(r)]->horizontalAdvance(QChar(c)) / m_scale;
        }
    }

    double textWidth(FontRole role, QStringView text) override
    {
        const auto r = std::size_t(role);
        double w = 0;
        for (QChar ch : text) {
            // One character beyond ASCII sends the whole string to the font metrics; the sum
            // gathered so far is dropped, not added to.
            if (ch.unicode() >= 128)
                return m_metrics[r]->horizontalAdvance(text.toString()) / m_scale;
            w += m_ascii[r][ch.unicode()];
        }
        return w;
    }

    void drawText(FontRole role, double x, double baseline, QStringView text) override
    {
        // Font and pen are set only when they change. Both caches start out as "not set" (-1 and
        // true), so the first text sets them whatever the painter held before.
        if (m_current != int(role)) {
            m_painter.setFont(m_fonts[std::size_t(role)]);
            m_current = int(role);
        }
        if (m_penIsRule) {
            m_painter.setPen(Qt::black);
            m_penIsRule = false;
        }
        // The text lives in the report's data while it is drawn: no copy for the painter.
        m_painter.drawText(QPointF(x * m_scale, baseline * m_scale),
                           QString::fromRawData(reinterpret_cast<const QChar*>(text.utf16()), text.size()));
    }

    void drawRule(double x1, double x2, double y, double thickness) override
    {
        m_painter.setPen(QPen(Qt::black, thickness * m_scale));
        // Tells the next drawText to restore the plain black pen, as this one carries the rule's
        // thickness.
        m_penIsRule = true;
        m_painter.drawLine(QPointF(x1 * m_scale, y * m_scale), QPointF(x2 * m_scale, y * m_scale));
    }

    bool nextPage() override { return m_device.newPage(); }

private:
    QPainter& m_painter;
    QPagedPaintDevice& m_device;
    double m_scale;
    std::array<QFont, 4> m_fonts;
    // Optional because QFontMetricsF has no default constructor; the constructor fills all four.
    std::array<std::optional<QFontMetricsF>, 4> m_metrics;
    std::array<std::array<double, 128>, 4> m_ascii{};
    int m_current = -1;
    bool m_penIsRule = true;
};

// ---- the layout of the pages ------------------------------------------------------------------

enum class LineKind : std::uint8_t { Detail, Group, Total };

// One entry of the printed body, in print order. For the total line the index is 0 and is not
// read.
struct Line {
    LineKind kind;
    int index; // row or group
};

// Holds references to layout, data and meta, so these must outlive it. The constructor does all
// measuring and paging; paintPage changes no member and can be called for any page in any order.
class ReportPainter {
public:
    ReportPainter(const Layout& layout, const ReportData& data, const PageMeta& meta, QSizeF area)
        : m_layout(layout), m_data(data), m_meta(meta), m_width(area.width()), m_height(area.height())
    {
        const double s = layout.fontSize;
        m_size = s;
        m_small = FontSizes{s}.of(FontRole::Small);
        m_titleSize = FontSizes{s}.of(FontRole::Title);
        m_lh = s * 1.45;
        m_smallLh = m_small * 1.45;
        m_pad = s * 0.25;
        // A twentieth of the font size, but at least 0.3 points so that rules stay visible: size
        // 10 gives 0.5, size 5 gives 0.3 instead of 0.25.
        m_rule = std::max(0.3, s / 20);

        double total = 0;
        for (const ColumnDef& c : layout.columns)
            total += c.width;
        double x = 0;
        for (const ColumnDef& c : layout.columns) {
            // Column widths are shares of the printable width, not points: widths 1 and 3 on 400
            // points give columns of 100 and 300, starting at 0 and 100. Their total must be above
            // zero.
            const double w = m_width * c.width / total;
            m_colX.push_back(x);
            m_colW.push_back(w);
            x += w;
        }
        for (int c = 0; c < data.columnCount && m_firstSum < 0; ++c)
            if (data.columns[std::size_t(c)].sum)
                m_firstSum = c;
        // The order matters: paginate cuts the list that buildLines makes.
        buildLines();
        paginate();
    }

    int pageCount() const { return static_cast<int>(m_pages.size()); }

    // Takes a page index from 0, while placeholders show it from 1. The vertical steps down to the
    // first body line must add up to bodyTop, and those of each line kind to heightOf; a change on
    // one side alone makes lines run into the footer or leaves gaps.
    void paintPage(Canvas& canvas, int page)
    {
        const int pages = pageCount();
        // The left header is cut at 60 % of the width to leave room for the right one, which is
        // drawn in full.
        if (!m_layout.header.isEmpty())
            canvas.drawText(FontRole::Small, 0, m_small, canvas.elide(FontRole::Small, fillPlaceholders(m_layout.header, m_meta, page + 1, pages), m_width * 0.6));
        if (!m_layout.headerRight.isEmpty()) {
            const QString t = fillPlaceholders(m_layout.headerRight, m_meta, page + 1, pages);
            canvas.drawText(FontRole::Small, m_width - canvas.textWidth(FontRole::Small, t), m_small, t);
        }
        double y = m_smallLh;
        canvas.drawRule(0, m_width, y, m_rule);
        y += m_smallLh * 0.6;

        if (page == 0) {
            canvas.drawText(FontRole::Title, 0, y + m_titleSize, canvas.elide(FontRole::Title, m_layout.title, m_width));
            y += m_titleSize * 1.5;
            if (!m_layout.heading.isEmpty()) {
                canvas.drawText(FontRole::Body, 0, y + m_size, canvas.elide(FontRole::Body, m_layout.heading, m_width));
                y += m_lh;
            }
            y += m_lh * 0.5;
        }

        // Column captions are repeated on each page, while title and heading appear on the first
        // alone.
        for (int c = 0; c < m_data.columnCount; ++c)
            drawCell(canvas, FontRole::Bold, c, y, m_layout.columns.at(c).caption, true);
        y += m_lh;
        canvas.drawRule(0, m_width, y - m_lh * 0.15, m_rule);
        y += m_lh * 0.25;

        const auto [first, end] = m_pages[std::size_t(page)];
        for (int i = first; i < end; ++i) {
            const Line& line = m_lines[std::size_t(i)];
            switch (line.kind) {
            case LineKind::Detail:
                for (int c = 0; c < m_data.columnCount; ++c)
                    drawCell(canvas, FontRole::Body, c, y, m_data.cell(line.index, c), false);
                y += m_lh;
                break;
            case LineKind::Group: {
                const GroupLine& g = m_data.groups[std::size_t(line.index)];
                drawSumLine(canvas, y, g.caption, g.sums, false);
                y += m_lh * 1.6;
                break;
            }
            case LineKind::Total:
                y += m_lh * 0.4;
                drawSumLine(canvas, y, m_layout.totalCaption.value_or(QString()), m_data.totals, true);
                y += m_lh;
                break;
            }
        }

        if (!m_layout.footer.isEmpty()) {
            const QString t = fillPlaceholders(m_layout.footer, m_meta, page + 1, pages);
            canvas.drawText(FontRole::Small, (m_width - canvas.textWidth(FontRole::Small, t)) / 2, m_height - m_small * 0.3, t);
        }
    }

private:
    // Puts a group's sum line right after its last row. endRow is exclusive: a group with endRow 3
    // follows row index 2. Groups must be sorted with distinct endRow values, because one that is
    // never matched holds back all groups after it.
    void buildLines()
    {
        m_lines.reserve(std::size_t(m_data.rowCount) + m_data.groups.size() + 1);
        std::size_t g = 0;
        for (int r = 0; r < m_data.rowCount; ++r) {
            m_lines.push_back({LineKind::Detail, r});
            if (g < m_data.groups.size() && m_data.groups[g].endRow == r + 1) {
                m_lines.push_back({LineKind::Group, static_cast<int>(g)});
                ++g;
            }
        }
        if (m_layout.totalCaption)
            m_lines.push_back({LineKind::Total, 0});
    }

    // Must match what paintPage adds to y for the kind: 1.6 line heights for a group include the
    // space after it, 1.4 for the total include the 0.4 before it.
    double heightOf(const Line& l) const
    {
        switch (l.kind) {
        case LineKind::Detail: return m_lh;
        case LineKind::Group: return m_lh * 1.6;
        case LineKind::Total: return m_lh * 1.4;
        }
        return m_lh;
    }

    // Mirrors the steps of paintPage above the body: 1.6 small lines for the header and its rule,
    // on the first page title, optional heading and half a line, then 1.25 lines for the captions
    // and their rule.
    double bodyTop(int page) const
    {
        double y = m_smallLh * 1.6;
        if (page == 0) {
            y += m_titleSize * 1.5;
            if (!m_layout.heading.isEmpty())
                y += m_lh;
            y += m_lh * 0.5;
        }
        return y + m_lh * 1.25;
    }

    double bodyBottom() const { return m_height - (m_layout.footer.isEmpty() ? 0 : m_smallLh * 1.6); }

    // Fills pages from the top and starts a new one when the next line would pass the bottom. With
    // the body from 100 to 130 and lines of 14.5, two lines end at 129; the third would end at
    // 143.5, so the first page becomes {0, 2}.
    void paginate()
    {
        const double bottom = bodyBottom();
        int page = 0;
        int first = 0;
        double y = bodyTop(0);
        for (int i = 0; i < static_cast<int>(m_lines.size()); ++i) {
            const double h = heightOf(m_lines[std::size_t(i)]);
            // A line always goes on a page, even on a page too small for it.
            if (y + h > bottom && i > first) {
                m_pages.push_back({first, i});
                first = i;
                y = bodyTop(++page);
            }
            y += h;
        }
        // Runs even without lines, so an empty report still has one page with header and captions.
        // Callers rely on a page count of at least 1.
        m_pages.push_back({first, static_cast<int>(m_lines.size())});
    }

    // Draws one value inside its column, less the padding on both sides. With indentTabs, leading
    // tabs become an indent and are not drawn; captions are exempt.
    void drawCell(Canvas& canvas, FontRole role, int c, double y, QStringView value, bool caption)
    {
        if (value.isEmpty())
            return;
        const ColumnDef& def = m_layout.columns.at(c);
        double x = m_colX[std::size_t(c)] + m_pad;
        double avail = m_colW[std::size_t(c)] - 2 * m_pad;
        QStringView text = value;
        if (!caption && def.indentTabs) {
            qsizetype tabs = 0;
            while (tabs < value.size() && value.at(tabs) == QLatin1Char('\t'))
                ++tabs;
            if (tabs > 0) {
                // Two font sizes per tab, or half the cell in a narrow column. At size 10 and 100
                // points available, two tabs shift the text by 40 and leave 60.
                const double step = std::min(m_size * 2, avail / 2);
                x += step * double(tabs);
                avail -= step * double(tabs);
                text = value.mid(tabs);
            }
        }
        if (text.isEmpty() || avail <= 0)
            return;
        double w = canvas.textWidth(role, text);
        // Declared out here because text is a view and points into this string until the draw
        // call.
        QString elided;
        if (w > avail) {
            elided = canvas.elide(role, text, avail);
            text = elided;
            // Measured again, as right and centred alignment need the width of the shortened text.
            w = canvas.textWidth(role, text);
        }
        Alignment a = def.align;
        // Without an explicit alignment, numeric columns go right so that figures line up, others
        // left.
        if (a == Alignment::Default)
            a = m_data.columns[std::size_t(c)].numeric ? Alignment::Right : Alignment::Left;
        if (a == Alignment::Right)
            x += avail - w;
        else if (a == Alignment::Center)
            x += (avail - w) / 2;
        canvas.drawText(role, x, y + m_size * 1.05, text);
    }

    // Draws a group or total line: a rule above it (two for the total), the caption in the columns
    // before the sums, then the sums in bold. sums is indexed by column, not by position among the
    // summed ones.
    void drawSumLine(Canvas& canvas, double y, const QString& caption, const std::vector<double>& sums, bool total)
    {
        // The caption spans the columns before the first summed one (all of them without one).
        const int span = m_firstSum < 0 ? m_data.columnCount : std::max(1, m_firstSum);
        const double ruleFrom = m_firstSum <= 0 ? 0 : m_colX[std::size_t(m_firstSum)];
        canvas.drawRule(ruleFrom, m_width, y, m_rule);
        if (total)
            canvas.drawRule(ruleFrom, m_width, y + m_rule * 3, m_rule);
        const double base = y + m_size * 1.15;
        // The caption may run up to the start of the column after its span: with that column at
        // 200 and a padding of 2.5 it gets 195 points.
        const double capW = (span < m_data.columnCount ? m_colX[std::size_t(span)] : m_width) - 2 * m_pad;
        if (!caption.isEmpty())
            canvas.drawText(FontRole::Bold, m_pad, base, canvas.elide(FontRole::Bold, caption, capW));
        for (int c = span; c < m_data.columnCount; ++c) {
            if (!m_data.columns[std::size_t(c)].sum)
                continue;
            const double avail = m_colW[std::size_t(c)] - 2 * m_pad;
            const QString t = canvas.elide(FontRole::Bold, formatDecimal(sums[std::size_t(c)], m_data.columns[std::size_t(c)].decimals), avail);
            const double w = canvas.textWidth(FontRole::Bold, t);
            const Alignment a = m_layout.columns.at(c).align;
            double x = m_colX[std::size_t(c)] + m_pad;
            if (a == Alignment::Center)
                x += (avail - w) / 2;
            else if (a != Alignment::Left)
                x += avail - w;
            canvas.drawText(FontRole::Bold, x, base, t);
        }
    }

    const Layout& m_layout;
    const ReportData& m_data;
    const PageMeta& m_meta;
    double m_width = 0, m_height = 0;
    double m_size = 0, m_small = 0, m_titleSize = 0, m_lh = 0, m_smallLh = 0, m_pad = 0, m_rule = 0;
    std::vector<double> m_colX, m_colW;
    // Index of the first summed column; -1 when no column is summed.
    int m_firstSum = -1;
    std::vector<Line> m_lines;
    // Ranges into m_lines, the end exclusive. They follow one another without gaps, so each line
    // is on exactly one page.
    std::vector<std::pair<int, int>> m_pages;
};

} // namespace

// Replaces names in braces, ignoring case and surrounding spaces: "Seite { Page }/{pages}" on page
// 2 of 5 gives "Seite 2/5". Unknown names stay as written, braces included. Matches are searched
// in the original text, so a title that itself contains "{page}" is inserted literally.
QString fillPlaceholders(const QString& text, const PageMeta& meta, int page, int pages)
{
    static const QRegularExpression braces(QStringLiteral("\\{([^{}]*)\\}"));
    QString out;
    qsizetype pos = 0;
    for (auto it = braces.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the plain text between the previous placeholder and this one; the rest after the
        // last is added behind the loop.
        out += QStringView(text).mid(pos, m.capturedStart() - pos);
        const QString name = m.captured(1).trimmed().toLower();
        if (name == QLatin1String("title"))
            out += meta.title;
        else if (name == QLatin1String("page"))
            out += QString::number(page);
        else if (name == QLatin1String("pages"))
            out += QString::number(pages);
        else if (name == QLatin1String("date"))
            out += meta.date;
        else if (name == QLatin1String("time"))
            out += meta.time;
        else if (name == QLatin1String("table"))
            out += meta.table;
        else
            out += m.captured(0);
        pos = m.capturedEnd();
    }
    out += QStringView(text).mid(pos);
    return out;
}

// Paints a range of pages, counted from 1; 0 or less leaves that end open. Numbers beyond the
// report are clamped, so 8 to 9 of a 5-page report paints page 5. A start after the end paints
// nothing. Placeholders still show the full page count.
RenderResult renderReport(const Layout& layout, const ReportData& data, const PageMeta& meta, QPagedPaintDevice& device,
                          int fromPage, int toPage, const Progress& progress)
{
    RenderResult result;
    ReportPainter pages(layout, data, meta, device.pageLayout().paintRect(QPageLayout::Point).size());
    result.pages = pages.pageCount();
    const int first = fromPage > 0 ? std::min(fromPage, result.pages) : 1;
    const int last = toPage > 0 ? std::min(toPage, result.pages) : result.pages;
    QPainter p;
    if (!p.begin(&device)) {
        result.error = QStringLiteral("Das Ausgabegerät kann nicht beschrieben werden.");
        return result;
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    QtCanvas canvas(p, device, FontSizes{layout.fontSize});
    for (int page = first; page <= last; ++page) {
        // Asked before the page is begun, so a cancelled print doesn't start another blank sheet.
        // Pages painted so far stay counted in the result.
        if (progress && !progress(page, result.pages)) {
            result.error = QStringLiteral("Der Druck wurde abgebrochen.");
            p.end();
            return result;
        }
        // The device already stands on a fresh page after begin, so a new one is requested from
        // the second painted page on, compared with first and not with 1.
        if (page > first && !canvas.nextPage()) {
            result.error = QStringLiteral("Das Ausgabegerät nimmt keine weitere Seite an.");
            p.end();
            return result;
        }
        pages.paintPage(canvas, page - 1);
        ++result.painted;
    }
    // Ended explicitly because the result tells whether the output could be completed; the
    // destructor would drop it.
    result.ok = p.end();
    if (!result.ok)
        result.error = QStringLiteral("Die Ausgabe konnte nicht abgeschlossen werden.");
    return result;
}

// Writes all pages as a PDF into out through PdfCanvas, without a QPainter. The calls must keep
// their order: properties, begin, pages with nextPage between them, finish.
RenderResult renderPdf(const Layout& layout, const ReportData& data, const PageMeta& meta, QIODevice& out,
                       const QPageLayout& page)
{
    RenderResult result;
    ReportPainter pages(layout, data, meta, page.paintRect(QPageLayout::Point).size());
    result.pages = pages.pageCount();
    PdfCanvas canvas(out, page, FontSizes{layout.fontSize});
    canvas.setTitle(meta.title);
    canvas.setCreator(QStringLiteral("Orbiplan Tessaron Zelvi Manager"));
    bool ok = canvas.begin();
    for (int p = 0; ok && p < result.pages; ++p) {
        if (p > 0)
            ok = canvas.nextPage();
        if (ok) {
            // Drawing returns no status, so ok can change only through begin and nextPage; the
            // final finish gives the last verdict.
            pages.paintPage(canvas, p);
            ++result.painted;
        }
    }
    // After a failure finish is skipped, and the error text comes from the canvas.
    result.ok = ok && canvas.finish();
    if (!result.ok)
        result.error = canvas.error();
    return result;
}

} // namespace orbi::report
