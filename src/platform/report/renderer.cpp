#include "platform/report/renderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <vector>

namespace orbi::report {

namespace {

enum class LineKind : std::uint8_t { Detail, Group, Total };

struct Line {
    LineKind kind;
    int index; // row or group
};

// Text widths of one font. Reports are mostly ASCII (codes, numbers, ids): their widths come
// from a table of character advances instead of shaping each cell twice (measure, then draw).
class Measure {
public:
    Measure(const QFont& font, QPaintDevice* device) : m_fm(font, device)
    {
        for (int c = 0; c < 128; ++c)
            m_ascii[std::size_t(c)] = m_fm.horizontalAdvance(QChar(c));
    }
    const QFontMetricsF& metrics() const { return m_fm; }
    double width(const QString& text) const
    {
        double w = 0;
        for (QChar ch : text) {
            if (ch.unicode() >= 128)
                return m_fm.horizontalAdvance(text);
            w += m_ascii[ch.unicode()];
        }
        return w;
    }

private:
    QFontMetricsF m_fm;
    std::array<double, 128> m_ascii{};
};

class Painter {
public:
    Painter(const Layout& layout, const ReportData& data, const PageMeta& meta, QPagedPaintDevice& device)
        : m_layout(layout), m_data(data), m_meta(meta), m_device(device),
          m_body(fontOf(layout, 1.0, false)), m_bold(fontOf(layout, 1.0, true)), m_small(fontOf(layout, 0.85, false)),
          m_title(fontOf(layout, 1.6, true)), m_mBody(m_body, &device), m_mBold(m_bold, &device),
          m_mSmall(m_small, &device), m_mTitle(m_title, &device)
    {
        const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
        m_width = paint.width();
        m_height = paint.height();
        m_lh = m_mBody.metrics().height() * 1.25;
        m_smallLh = m_mSmall.metrics().height() * 1.25;
        m_pad = m_mBody.metrics().averageCharWidth() * 0.4;

        double total = 0;
        for (const ColumnDef& c : layout.columns)
            total += c.width;
        double x = 0;
        for (const ColumnDef& c : layout.columns) {
            const double w = m_width * c.width / total;
            m_colX.push_back(x);
            m_colW.push_back(w);
            x += w;
        }
        m_firstSum = -1;
        for (int c = 0; c < data.columnCount; ++c)
            if (data.columns[std::size_t(c)].sum) {
                m_firstSum = c;
                break;
            }
        buildLines();
        paginate();
    }

    int pageCount() const { return static_cast<int>(m_pages.size()); }

    void paintPage(QPainter& p, int page)
    {
        const int pages = pageCount();
        double y = 0;
        // header
        p.setFont(m_small);
        p.setPen(Qt::black);
        const double smallBase = m_mSmall.metrics().ascent();
        if (!m_layout.header.isEmpty())
            p.drawText(QPointF(0, smallBase), fillPlaceholders(m_layout.header, m_meta, page + 1, pages));
        if (!m_layout.headerRight.isEmpty()) {
            const QString t = fillPlaceholders(m_layout.headerRight, m_meta, page + 1, pages);
            p.drawText(QPointF(m_width - m_mSmall.width(t), smallBase), t);
        }
        y = m_smallLh;
        p.setPen(thinPen());
        p.drawLine(QPointF(0, y), QPointF(m_width, y));
        y += m_smallLh * 0.6;

        if (page == 0) {
            p.setPen(Qt::black);
            p.setFont(m_title);
            p.drawText(QPointF(0, y + m_mTitle.metrics().ascent()), elide(m_mTitle, m_layout.title, m_width));
            y += m_mTitle.metrics().height() * 1.3;
            if (!m_layout.heading.isEmpty()) {
                p.setFont(m_body);
                p.drawText(QPointF(0, y + m_mBody.metrics().ascent()), elide(m_mBody, m_layout.heading, m_width));
                y += m_lh;
            }
            y += m_lh * 0.5;
        }

        // column captions
        p.setPen(Qt::black);
        p.setFont(m_bold);
        for (int c = 0; c < m_data.columnCount; ++c)
            drawCell(p, m_mBold, c, y, m_layout.columns.at(c).caption, true);
        y += m_lh;
        p.setPen(thinPen());
        p.drawLine(QPointF(0, y), QPointF(m_width, y));
        y += m_lh * 0.25;

        const auto [first, end] = m_pages[std::size_t(page)];
        for (int i = first; i < end; ++i) {
            const Line& line = m_lines[std::size_t(i)];
            switch (line.kind) {
            case LineKind::Detail:
                p.setPen(Qt::black);
                p.setFont(m_body);
                for (int c = 0; c < m_data.columnCount; ++c)
                    drawCell(p, m_mBody, c, y, m_data.cell(line.index, c), false);
                y += m_lh;
                break;
            case LineKind::Group: {
                const GroupLine& g = m_data.groups[std::size_t(line.index)];
                drawSumLine(p, y, g.caption, g.sums, false);
                y += m_lh * 1.6;
                break;
            }
            case LineKind::Total:
                y += m_lh * 0.4;
                drawSumLine(p, y, m_layout.totalCaption.value_or(QString()), m_data.totals, true);
                y += m_lh;
                break;
            }
        }

        // footer
        if (!m_layout.footer.isEmpty()) {
            p.setPen(Qt::black);
            p.setFont(m_small);
            const QString t = fillPlaceholders(m_layout.footer, m_meta, page + 1, pages);
            p.drawText(QPointF((m_width - m_mSmall.width(t)) / 2, m_height - m_mSmall.metrics().descent()), t);
        }
    }

private:
    static QFont fontOf(const Layout& layout, double scale, bool bold)
    {
        QFont f(layout.font.isEmpty() ? QStringLiteral("DejaVu Sans") : layout.font);
        f.setPointSizeF(layout.fontSize * scale);
        f.setBold(bold);
        // No ligatures: a PDF reader must find "Verkehrsfläche" when asked for it (an "fl"
        // ligature is one glyph); and no kerning, so that columns of figures line up.
        f.setStyleStrategy(QFont::PreferNoShaping);
        f.setKerning(false);
        return f;
    }

    QPen thinPen() const { return QPen(Qt::black, std::max(1.0, m_lh / 40)); }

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

    double heightOf(const Line& l) const
    {
        switch (l.kind) {
        case LineKind::Detail: return m_lh;
        case LineKind::Group: return m_lh * 1.6;
        case LineKind::Total: return m_lh * 1.4;
        }
        return m_lh;
    }

    double bodyTop(int page) const
    {
        double y = m_smallLh * 1.6;
        if (page == 0) {
            y += m_mTitle.metrics().height() * 1.3;
            if (!m_layout.heading.isEmpty())
                y += m_lh;
            y += m_lh * 0.5;
        }
        return y + m_lh * 1.25;
    }

    double bodyBottom() const { return m_height - (m_layout.footer.isEmpty() ? 0 : m_smallLh * 1.6); }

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
        m_pages.push_back({first, static_cast<int>(m_lines.size())});
    }

    QString elide(const Measure& m, const QString& text, double width) const
    {
        if (m.width(text) <= width)
            return text;
        return m.metrics().elidedText(text, Qt::ElideRight, width);
    }

    void drawCell(QPainter& p, const Measure& m, int c, double y, const QString& value, bool caption)
    {
        const ColumnDef& def = m_layout.columns.at(c);
        double x = m_colX[std::size_t(c)] + m_pad;
        double avail = m_colW[std::size_t(c)] - 2 * m_pad;
        QStringView text(value);
        if (!caption && def.indentTabs) {
            qsizetype tabs = 0;
            while (tabs < text.size() && text.at(tabs) == QLatin1Char('\t'))
                ++tabs;
            const double step = std::min(m.metrics().averageCharWidth() * 4, avail / 2);
            x += step * double(tabs);
            avail -= step * double(tabs);
            text = text.mid(tabs);
        }
        if (text.isEmpty() || avail <= 0)
            return;
        const QString shown = elide(m, text.toString(), avail);
        const double w = m.width(shown);
        Alignment a = def.align;
        if (a == Alignment::Default)
            a = m_data.columns[std::size_t(c)].numeric ? Alignment::Right : Alignment::Left;
        if (a == Alignment::Right)
            x += avail - w;
        else if (a == Alignment::Center)
            x += (avail - w) / 2;
        p.drawText(QPointF(x, y + m.metrics().ascent()), shown);
    }

    void drawSumLine(QPainter& p, double y, const QString& caption, const std::vector<double>& sums, bool total)
    {
        // The caption spans the columns before the first summed one (all of them without one).
        const int span = m_firstSum < 0 ? m_data.columnCount : std::max(1, m_firstSum);
        const double ruleFrom = m_firstSum <= 0 ? 0 : m_colX[std::size_t(m_firstSum)];
        p.setPen(thinPen());
        p.drawLine(QPointF(ruleFrom, y), QPointF(m_width, y));
        if (total)
            p.drawLine(QPointF(ruleFrom, y + m_lh / 12), QPointF(m_width, y + m_lh / 12));
        p.setPen(Qt::black);
        p.setFont(m_bold);
        const double base = y + m_lh * 0.1 + m_mBold.metrics().ascent();
        const double capW = (span < m_data.columnCount ? m_colX[std::size_t(span)] : m_width) - 2 * m_pad;
        if (!caption.isEmpty())
            p.drawText(QPointF(m_pad, base), elide(m_mBold, caption, capW));
        for (int c = span; c < m_data.columnCount; ++c) {
            if (!m_data.columns[std::size_t(c)].sum)
                continue;
            const QString t = elide(m_mBold, formatDecimal(sums[std::size_t(c)], m_data.columns[std::size_t(c)].decimals),
                                    m_colW[std::size_t(c)] - 2 * m_pad);
            const ColumnDef& def = m_layout.columns.at(c);
            const double avail = m_colW[std::size_t(c)] - 2 * m_pad;
            const double w = m_mBold.width(t);
            double x = m_colX[std::size_t(c)] + m_pad;
            if (def.align == Alignment::Center)
                x += (avail - w) / 2;
            else if (def.align != Alignment::Left)
                x += avail - w;
            p.drawText(QPointF(x, base), t);
        }
    }

    const Layout& m_layout;
    const ReportData& m_data;
    const PageMeta& m_meta;
    QPagedPaintDevice& m_device;
    QFont m_body, m_bold, m_small, m_title;
    Measure m_mBody, m_mBold, m_mSmall, m_mTitle;
    double m_width = 0, m_height = 0, m_lh = 0, m_smallLh = 0, m_pad = 0;
    std::vector<double> m_colX, m_colW;
    int m_firstSum = -1;
    std::vector<Line> m_lines;
    std::vector<std::pair<int, int>> m_pages;
};

} // namespace

QString fillPlaceholders(const QString& text, const PageMeta& meta, int page, int pages)
{
    static const QRegularExpression braces(QStringLiteral("\\{([^{}]*)\\}"));
    QString out;
    qsizetype pos = 0;
    for (auto it = braces.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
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

RenderResult renderReport(const Layout& layout, const ReportData& data, const PageMeta& meta, QPagedPaintDevice& device,
                          int fromPage, int toPage, const Progress& progress)
{
    RenderResult result;
    Painter painter(layout, data, meta, device);
    result.pages = painter.pageCount();
    const int first = fromPage > 0 ? std::min(fromPage, result.pages) : 1;
    const int last = toPage > 0 ? std::min(toPage, result.pages) : result.pages;
    QPainter p;
    if (!p.begin(&device)) {
        result.error = QStringLiteral("Das Ausgabegerät kann nicht beschrieben werden.");
        return result;
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int page = first; page <= last; ++page) {
        if (progress && !progress(page, result.pages)) {
            result.error = QStringLiteral("Der Druck wurde abgebrochen.");
            p.end();
            return result;
        }
        if (page > first && !device.newPage()) {
            result.error = QStringLiteral("Das Ausgabegerät nimmt keine weitere Seite an.");
            p.end();
            return result;
        }
        painter.paintPage(p, page - 1);
        ++result.painted;
    }
    result.ok = p.end();
    if (!result.ok)
        result.error = QStringLiteral("Die Ausgabe konnte nicht abgeschlossen werden.");
    return result;
}

} // namespace orbi::report
