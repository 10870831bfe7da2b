#pragma once
// Lays a report out on pages and draws them: a page header and footer on every page, title and
// heading on the first, the column captions at the top of each page, then the detail rows, each
// group's sum line after its last row and the total line at the end. The layout is the same on
// every device (positions in points, line heights from the font size), so the preview, the
// printer and the PDF file break the pages alike.
#include "platform/report/layout.h"
#include "platform/report/reportdata.h"

#include <QPageLayout>
#include <QString>

#include <functional>

class QIODevice;
class QPagedPaintDevice;

namespace orbi::report {

// What the page header and footer may show besides the page numbers.
struct PageMeta {
    QString title;
    QString table; // file name of the table
    QString date;
    QString time;
};

// Called before each page is painted with its number (from 1) and the page count; returning
// false stops printing after the pages painted so far.
using Progress = std::function<bool(int page, int pages)>;

struct RenderResult {
    bool ok = false;
    int pages = 0; // pages of the whole report
    int painted = 0;
    QString error;
};

// Through QPainter (printer, preview): every page, or pages fromPage to toPage (from 1; 0 = no
// limit).
RenderResult renderReport(const Layout& layout, const ReportData& data, const PageMeta& meta, QPagedPaintDevice& device,
                          int fromPage = 0, int toPage = 0, const Progress& progress = {});

// As a PDF file written to `out`, on pages of the given layout.
RenderResult renderPdf(const Layout& layout, const ReportData& data, const PageMeta& meta, QIODevice& out,
                       const QPageLayout& page);

// The text of a page header or footer with its placeholders filled in.
QString fillPlaceholders(const QString& text, const PageMeta& meta, int page, int pages);

} // namespace orbi::report
