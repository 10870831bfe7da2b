#pragma once
// The report writer: a report is opened for an owner window from a layout file (see layout.h for
// the format), reads its table at once and can then be previewed, printed or written to PDF.
//
//   report::Report r(page, "flbil.rpt", table, {{"fl_bi", table, "", "", "", ""}});
//   if (r.IsValid())
//       r.PrintPreview("Flächenbilanz", "Flächenbilanz.prn", "Drucken", "Drucke Flächenbilanz...");
//
// Paths are the system's virtual paths (platform/vfs): a bare layout name is looked for in the
// current directory (the work directory), a relative table name of a layout in the layout's own
// folder. A path that begins with "/" is a host path (tools and tests).
//
// A caller may name a built-in layout (a Qt resource) to stand in for a layout file that is missing
// or not in this format (unreadable, damaged, or another report writer's ".rpt"): the report is
// then made from the built-in one, and one line saying why goes to the log sink. A layout file in
// this format always wins, so an installation can adapt its layouts.
//
// A layout that is missing or damaged without a built-in one, a redirection to an alias the
// layout does not have, a table that is missing or cannot be read: the report is not valid,
// nothing is shown, and one line saying why goes to the log sink. Nothing is ever written to the
// table.
#include "platform/report/layout.h"
#include "platform/report/reportdata.h"
#include "platform/report/renderer.h"

#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QPrinter;

namespace orbi::report {

// Where the report writer's log lines go; nullptr restores the default (qWarning).
using LogSink = std::function<void(const QString& line)>;
void setLogSink(LogSink sink);

class Report {
public:
    // redirections: items of the form {alias, table file, ...}; items after the second are
    // accepted and must be empty (a redirection of index, order or filter is not supported and
    // makes the report invalid rather than print the wrong records). A non-empty `table` points
    // the layout's own alias at that file; a redirection naming the alias wins over it.
    // builtInLayout: the resource path (":/...") of the layout that stands in for the file; a
    // relative table name of it is taken from the layout file's folder.
    Report(QWidget* owner, const QString& layoutFile, const QString& table = {},
           const QList<QStringList>& redirections = {}, const QString& builtInLayout = {});
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    bool IsValid() const { return m_valid; }
    // Why the report is not valid (also written to the log sink); empty when it is.
    const QString& errorText() const { return m_error; }

    // The modal print preview (shown through the UI service) with the caption as its title,
    // the print file name as the document's name (its default PDF file name when the user prints
    // to a file), the print button's text, and the progress text shown while printing. Printing
    // from the preview asks for the printer through the UI service, prints with a progress
    // window and closes the preview. Returns the preview's result; 0 without showing anything
    // when the report is not valid.
    int PrintPreview(const QString& caption, const QString& printFile, const QString& printButtonText,
                     const QString& progressText);

    // Prints every page (or the printer's page range) without asking. A non-empty progress text
    // shows a progress window (owned by the owner window) that can stop the print.
    bool Print(QPrinter* printer, const QString& progressText = {});
    // Writes the whole report as a PDF file (host path), A4 in the layout's orientation. The
    // file is written beside and renamed into place: a failure leaves no half file.
    bool renderPdf(const QString& hostPath);
    // A4 in the layout's orientation with the report's margins.
    QPageLayout pageLayout() const;

    // Drops the data; the report is no longer valid.
    void Close();

    // For callers and tests that look inside.
    const Layout& layout() const { return *m_layout; }
    const ReportData& data() const { return m_data; }
    const PageMeta& pageMeta() const { return m_meta; }
    QString tableHostPath() const { return m_tableHost; }

private:
    void invalidate(const QString& reason);
    void open(const QString& layoutFile, const QString& table, const QList<QStringList>& redirections,
              const QString& builtInLayout);
    // The layout of the file, else (saying why in the log) the built-in one; an error text when
    // there is neither.
    std::optional<QString> readLayout(const QString& layoutFile, const QString& builtInLayout);
    // The file's layout text; an error text in `why` when there is none.
    std::optional<QString> layoutText(const QString& layoutFile, QString* why) const;
    void preparePrinter(QPrinter& printer, const QString& printFile) const;

    QPointer<QWidget> m_owner;
    QString m_layoutFile;
    std::optional<Layout> m_layout;
    ReportData m_data;
    PageMeta m_meta;
    QString m_tableHost;
    bool m_valid = false;
    QString m_error;
};

} // namespace orbi::report
