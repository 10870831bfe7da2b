#pragma once
// Where a report's pages are drawn: text and rules at positions in points (1/72 inch) from the
// top left corner of the printable area. The printer and the preview draw through QPainter;
// the PDF file is written directly (see pdfcanvas.h), since Qt's PDF engine spends most of a
// long report's time on positioning every glyph on its own.
#include <QString>
#include <QStringView>

namespace orbi::report {

// The four fonts of a report: body text, bold body (captions, sums), the small page header and
// footer, and the title.
enum class FontRole { Body, Bold, Small, Title };

// Sizes in points derived from the layout's body size.
struct FontSizes {
    double body = 9;
    double of(FontRole role) const
    {
        switch (role) {
        case FontRole::Small: return body * 0.85;
        case FontRole::Title: return body * 1.6;
        case FontRole::Body:
        case FontRole::Bold: break;
        }
        return body;
    }
};

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual double textWidth(FontRole role, QStringView text) = 0;
    virtual void drawText(FontRole role, double x, double baseline, QStringView text) = 0;
    // A horizontal rule from x1 to x2 at y.
    virtual void drawRule(double x1, double x2, double y, double thickness) = 0;
    // Ends the current page and starts the next; false when the device refuses.
    virtual bool nextPage() = 0;

    // The text cut to the width with an ellipsis ("…") when it is wider.
    QString elide(FontRole role, QStringView text, double width);
};

} // namespace orbi::report
