/*
 * Opens a report from its layout and table and hands it to the renderer for preview, print or PDF.
 * The constructor does the opening: the layout is read first, its alias is settled on one table
 * file, and the rows are then read into memory, so later output works from that copy. Problems met
 * on the way go through invalidate, which drops the data and logs the reason; preview, print and
 * PDF test m_valid before they touch the layout. The helpers at the top keep virtual and host
 * paths apart, and log lines leave through one replaceable sink.
 */
#include "platform/report/report.h"

#include "platform/report/printfile.h"
#include "platform/text/cp1252.h"
#include "platform/ui/dialogbase.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QAction>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QToolBar>

#include <memory>
#include <new>

namespace orbi::report {

namespace {

// A layout is a page of text; anything far larger is no layout.
constexpr qint64 kMaxLayoutSize = 1024 * 1024;

// A function-local static exists from the first call on, whether a sink is set first or a line is
// logged first.
LogSink& logSink()
{
    static LogSink sink;
    return sink;
}

void writeLog(const QString& line)
{
    // An empty std::function tests false, which is how setting nullptr brings qWarning back. The
    // "%s" keeps percent signs in a path from being read as format codes.
    if (logSink())
        logSink()(line);
    else
        qWarning("%s", qPrintable(line));
}

bool isHostPath(const QString& path) { return path.startsWith(QLatin1Char('/')); }

std::optional<QString> toHost(const QString& path)
{
    if (isHostPath(path))
        return path;
    return vfs::toHost(path);
}

// The virtual form of a path, for joining relative names the way the system writes them.
std::optional<QString> toVirtual(const QString& path)
{
    // A host path may have no virtual form; open then joins the table name on the host side
    // instead.
    if (isHostPath(path))
        return vfs::toVirtual(path);
    return vfs::absolute(path);
}

bool isRelative(const QString& path)
{
    // A leading backslash counts as rooted even without a drive, so such a table name is not
    // joined to the layout's folder.
    return !isHostPath(path) && !vfs::isAbsolute(path) && !path.startsWith(QLatin1Char('\\'));
}

QString withDbfExtension(const QString& hostPath)
{
    // "/d/FLBIL" becomes "/d/FLBIL.DBF", while "/d/FLBIL.DAT" keeps its own extension.
    return QFileInfo(hostPath).suffix().isEmpty() ? hostPath + QStringLiteral(".DBF") : hostPath;
}

QString fileNameOf(const QString& path)
{
    // lastIndexOf gives -1 for a missing separator, so a bare name comes back whole; for
    // "C:\DATEN\FL.DBF" the cut is at 8 and "FL.DBF" remains.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

// The preview dialog's own actions, found by their place: the toolbar ends with page set-up and
// print (their texts are translated, their order is not).
struct PreviewActions {
    QAction* pageSetup = nullptr;
    QAction* print = nullptr;
};

PreviewActions previewActions(QPrintPreviewDialog& dialog)
{
    PreviewActions found;
    auto* toolbar = dialog.findChild<QToolBar*>();
    if (!toolbar)
        return found;
    QList<QAction*> actions;
    for (QAction* a : toolbar->actions())
        if (!a->isSeparator())
            actions.append(a);
    // With fewer than two actions both pointers stay null, and PrintPreview then leaves the
    // dialog's own buttons as they are.
    if (actions.size() >= 2) {
        found.print = actions.at(actions.size() - 1);
        found.pageSetup = actions.at(actions.size() - 2);
    }
    return found;
}

} // namespace

void setLogSink(LogSink sink) { logSink() = std::move(sink); }

Report::Report(QWidget* owner, const QString& layoutFile, const QString& table, const QList<QStringList>& redirections,
               const QString& builtInLayout)
    : m_owner(owner), m_layoutFile(layoutFile)
{
    open(layoutFile, table, redirections, builtInLayout);
}

Report::~Report() = default;

// Returns void so that open can leave with "return invalidate(...)". The layout, if one was read,
// stays in place; only the data is dropped.
void Report::invalidate(const QString& reason)
{
    m_valid = false;
    m_error = reason;
    m_data = ReportData();
    writeLog(QStringLiteral("Bericht \"%1\" ist ungültig: %2").arg(m_layoutFile, reason));
}

std::optional<QString> Report::layoutText(const QString& layoutFile, QString* why) const
{
    const std::optional<QString> layoutHost = toHost(layoutFile);
    if (!layoutHost || !QFileInfo(*layoutHost).isFile()) {
        *why = QStringLiteral("das Layout wurde nicht gefunden");
        return std::nullopt;
    }
    QFile file(*layoutHost);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("das Layout kann nicht gelesen werden (%1)").arg(file.errorString());
        return std::nullopt;
    }
    // Tested before readAll, so an oversized file is not loaded into memory; exactly 1048576 bytes
    // still pass.
    if (file.size() > kMaxLayoutSize) {
        *why = QStringLiteral("die Datei ist zu groß für ein Layout");
        return std::nullopt;
    }
    return text::decodeTextFile(file.readAll()).text;
}

// The result is an error text, so an empty optional means success and m_layout is set. The reason
// the file failed is kept in `why` and ends up in the log line or in the error, whichever applies.
std::optional<QString> Report::readLayout(const QString& layoutFile, const QString& builtInLayout)
{
    QString why;
    if (const std::optional<QString> text = layoutText(layoutFile, &why)) {
        ParseResult parsed = parseLayout(*text);
        if (parsed.layout) {
            m_layout = std::move(*parsed.layout);
            return std::nullopt;
        }
        why = parsed.error;
    }
    if (builtInLayout.isEmpty())
        return why;
    // The built-in layout is opened by its path directly, not through toHost, because a resource
    // path is neither a virtual nor a host path.
    QFile file(builtInLayout);
    ParseResult builtIn;
    if (file.open(QIODevice::ReadOnly))
        builtIn = parseLayout(text::decodeTextFile(file.readAll()).text);
    if (!builtIn.layout)
        return QStringLiteral("%1, und das eingebaute Layout fehlt").arg(why);
    m_layout = std::move(*builtIn.layout);
    writeLog(QStringLiteral("Bericht \"%1\": %2; das eingebaute Layout wird verwendet").arg(layoutFile, why));
    return std::nullopt;
}

void Report::open(const QString& layoutFile, const QString& table, const QList<QStringList>& redirections,
                  const QString& builtInLayout)
{
    if (layoutFile.trimmed().isEmpty())
        return invalidate(QStringLiteral("kein Layout angegeben"));
    if (const std::optional<QString> error = readLayout(layoutFile, builtInLayout))
        return invalidate(*error);
    Layout& layout = *m_layout;

    // Which file the alias reads: the layout's own, the caller's table, then the redirections.
    QString tablePath = layout.table;
    // Only the layout's own table name can be relative to the layout's folder. A name from the
    // caller or from a redirection clears the flag and goes to toHost as given.
    bool relative = isRelative(tablePath);
    if (!table.trimmed().isEmpty()) {
        tablePath = table.trimmed();
        relative = false;
    }
    // A later redirection replaces an earlier one: with `table` "A.DBF" and {"fl_bi", "B.DBF"} the
    // report reads B.DBF. An item without a target still has its alias checked but leaves the
    // table unchanged.
    for (const QStringList& items : redirections) {
        if (items.isEmpty())
            continue;
        const QString alias = items.value(0).trimmed();
        const QString target = items.value(1).trimmed();
        if (alias.compare(layout.alias, Qt::CaseInsensitive) != 0)
            return invalidate(QStringLiteral("das Layout kennt den Alias \"%1\" nicht (sein Alias ist \"%2\")").arg(alias, layout.alias));
        for (int i = 2; i < items.size(); ++i)
            if (!items.at(i).trimmed().isEmpty())
                return invalidate(QStringLiteral("die Umleitung des Alias \"%1\" hat einen nicht unterstützten Eintrag \"%2\"")
                                      .arg(alias, items.at(i)));
        if (!target.isEmpty()) {
            tablePath = target;
            relative = false;
        }
    }
    if (tablePath.isEmpty())
        return invalidate(QStringLiteral("für den Alias \"%1\" ist keine Tabelle angegeben").arg(layout.alias));
    // The virtual join adds no separator of its own and relies on directoryOf to supply it. The
    // host join adds "/" and turns backslashes round: "SUB\FL" beside "/tmp/a.rpt" becomes
    // "/tmp/SUB/FL".
    if (relative) {
        // The layout file's folder, also for a built-in layout standing in for a missing file.
        if (const std::optional<QString> v = toVirtual(layoutFile))
            tablePath = vfs::directoryOf(*v) + tablePath;
        else if (const std::optional<QString> h = toHost(layoutFile))
            tablePath = QFileInfo(*h).absolutePath() + QLatin1Char('/') + QString(tablePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    // The extension is added after the mapping to a host path, and the messages quote tablePath,
    // the form the user knows.
    const std::optional<QString> tableHost = toHost(tablePath);
    if (!tableHost || !QFileInfo(withDbfExtension(*tableHost)).isFile())
        return invalidate(QStringLiteral("die Tabelle \"%1\" des Alias \"%2\" wurde nicht gefunden").arg(tablePath, layout.alias));
    m_tableHost = withDbfExtension(*tableHost);

    // m_data is assigned only when the whole table was read; a failure or lack of memory part way
    // ends in an invalid report, not a shortened one.
    try {
        m_data = readReportData(layout, m_tableHost);
    } catch (const ReadError& e) {
        return invalidate(QStringLiteral("%1 (Tabelle \"%2\")").arg(e.text, tablePath));
    } catch (const std::bad_alloc&) {
        return invalidate(QStringLiteral("die Tabelle \"%1\" ist zu groß für einen Bericht").arg(tablePath));
    }
    // Taken once at opening, so the preview and a print made from it later carry the same date and
    // time.
    const QDateTime now = QDateTime::currentDateTime();
    m_meta.title = layout.title;
    m_meta.table = fileNameOf(tablePath);
    m_meta.date = now.toString(QStringLiteral("dd.MM.yyyy"));
    m_meta.time = now.toString(QStringLiteral("HH:mm"));
    // The only place that sets m_valid to true, reached after layout, table and data are all
    // there.
    m_valid = true;
    m_error.clear();
}

// Needs m_layout, so callers test m_valid first.
void Report::preparePrinter(QPrinter& printer, const QString& printFile) const
{
    printer.setPageLayout(pageLayout());
    printer.setCreator(QStringLiteral("Orbiplan Tessaron Zelvi Manager"));
    // The document's name is what the print dialog offers as the file name of a print to file.
    const QString doc = QFileInfo(printFile).completeBaseName();
    // "Flächenbilanz.prn" gives the name "Flächenbilanz"; an empty print file name falls back to
    // the layout's title.
    printer.setDocName(doc.isEmpty() ? m_layout->title : doc);
}

int Report::PrintPreview(const QString& caption, const QString& printFile, const QString& printButtonText,
                         const QString& progressText)
{
    if (!m_valid) {
        writeLog(QStringLiteral("Bericht \"%1\": keine Vorschau, das Layout ist nicht gültig").arg(m_layoutFile));
        return 0;
    }
    // Declared before the dialog, which keeps a pointer to it, so the dialog is destroyed first.
    // The lambdas below capture locals by reference, which holds because execModal returns only
    // once the dialog is closed.
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, printFile);
    QPrintPreviewDialog dialog(&printer, m_owner);
    dialog.setWindowTitle(caption);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this](QPrinter* device) {
        // The preview draws every page at once; a long balance takes a while.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const RenderResult r = renderReport(*m_layout, m_data, m_meta, *device);
        QGuiApplication::restoreOverrideCursor();
        if (!r.ok)
            writeLog(QStringLiteral("Bericht \"%1\": Vorschau fehlgeschlagen: %2").arg(m_layoutFile, r.error));
    });

    // The dialog's own print and page set-up run their dialogs with exec(); ours go through the
    // UI service like every modal dialog of the program.
    const PreviewActions actions = previewActions(dialog);
    if (actions.print) {
        actions.print->setText(printButtonText);
        actions.print->setIconText(printButtonText);
        actions.print->setToolTip(printButtonText);
        // Drops the dialog's own handler; otherwise its print dialog would open as well as ours.
        QObject::disconnect(actions.print, &QAction::triggered, nullptr, nullptr);
        QObject::connect(actions.print, &QAction::triggered, &dialog, [&]() {
            QPrintDialog printDialog(&printer, &dialog);
            printDialog.setWindowTitle(printButtonText);
            useDriveFormForPrintFile(printDialog);
            if (ui::execModal(&printDialog) != QDialog::Accepted)
                return;
            // The preview closes only after a successful print; otherwise it stays open for
            // another try.
            if (Print(&printer, progressText))
                dialog.accept();
        });
    }
    if (actions.pageSetup) {
        QObject::disconnect(actions.pageSetup, &QAction::triggered, nullptr, nullptr);
        QObject::connect(actions.pageSetup, &QAction::triggered, &dialog, [&]() {
            QPageSetupDialog setup(&printer, &dialog);
            if (ui::execModal(&setup) != QDialog::Accepted)
                return;
            if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) {
                if (printer.pageLayout().orientation() == QPageLayout::Landscape)
                    preview->setLandscapeOrientation();
                else
                    preview->setPortraitOrientation();
                // Paints the pages again, so that changed paper or margins show too, not only a
                // changed orientation.
                preview->updatePreview();
            }
        });
    }
    // Where the user looks and large enough to read: most of the screen, the page as wide as the
    // preview, centred over the window the report belongs to.
    if (QScreen* screen = m_owner ? m_owner->screen() : QGuiApplication::primaryScreen()) {
        // The available area leaves out task bars and the like: 1920 x 1040 gives a dialog of 1440
        // x 936.
        const QRect free = screen->availableGeometry();
        dialog.resize(free.width() * 3 / 4, free.height() * 9 / 10);
    }
    // Triggering the action also keeps the toolbar button in step with the zoom; setting the zoom
    // directly is the fallback.
    if (QAction* fitWidth = dialog.findChild<QAction*>(QStringLiteral("fitWidthAction")))
        fitWidth->trigger();
    else if (auto* preview = dialog.findChild<QPrintPreviewWidget*>())
        preview->setZoomMode(QPrintPreviewWidget::FitToWidth);
    ui::centerOverOwner(&dialog);
    return ui::execModal(&dialog);
}

bool Report::Print(QPrinter* printer, const QString& progressText)
{
    if (!m_valid || !printer)
        return false;
    std::unique_ptr<QProgressDialog> progress;
    if (!progressText.isEmpty()) {
        // The maximum of 1 is a placeholder until the first progress call brings the page count.
        progress = std::make_unique<QProgressDialog>(progressText, QStringLiteral("Abbrechen"), 0, 1, m_owner);
        progress->setWindowTitle(m_meta.title);
        // A modal progress dialog processes events inside setValue; that is how a click on the
        // cancel button gets through while the pages are painted.
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(500);
        // A dialog that resets itself would lose the cancelled state, which is read again after
        // rendering.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
    }
    // 0 and 0 mean no limit; they are replaced only when the user chose a page range.
    int from = 0;
    int to = 0;
    if (printer->printRange() == QPrinter::PageRange) {
        from = printer->fromPage();
        to = printer->toPage();
    }
    const RenderResult r = renderReport(*m_layout, m_data, m_meta, *printer, from, to, [&](int page, int pages) {
        if (!progress)
            return true;
        progress->setMaximum(pages);
        // Counts the pages already finished: before page 3 of 5 it shows 2 of 5. It has to run
        // before wasCanceled, since it lets the click through.
        progress->setValue(page - 1);
        return !progress->wasCanceled();
    });
    if (!r.ok) {
        // Only a print the user stopped is aborted at the printer; other failures are just logged.
        if (progress && progress->wasCanceled())
            printer->abort();
        writeLog(QStringLiteral("Bericht \"%1\": Druck nicht ausgeführt: %2").arg(m_layoutFile, r.error));
    }
    return r.ok;
}

bool Report::renderPdf(const QString& hostPath)
{
    if (!m_valid)
        return false;
    QSaveFile out(hostPath);
    if (!out.open(QIODevice::WriteOnly)) {
        writeLog(QStringLiteral("Bericht \"%1\": PDF-Datei %2 kann nicht angelegt werden: %3")
                     .arg(m_layoutFile, hostPath, out.errorString()));
        return false;
    }
    // The qualifier is needed because the plain name would find this member function, not the
    // renderer's.
    const RenderResult r = report::renderPdf(*m_layout, m_data, m_meta, out, pageLayout());
    // commit runs only after successful rendering. Without it QSaveFile discards the temporary
    // file and an existing target stays as it was.
    if (!r.ok || !out.commit()) {
        writeLog(QStringLiteral("Bericht \"%1\": PDF-Datei %2 nicht geschrieben: %3")
                     .arg(m_layoutFile, hostPath, r.ok ? out.errorString() : r.error));
        return false;
    }
    return true;
}

// Margins run left, top, right, bottom: portrait A4 of 210 x 297 mm leaves 180 x 273 mm. Without a
// layout the page is portrait.
QPageLayout Report::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), m_layout ? m_layout->orientation : QPageLayout::Portrait,
                       QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
}

// Unlike invalidate it logs nothing and leaves the error text alone. The layout stays, so layout()
// can still be used.
void Report::Close()
{
    m_valid = false;
    m_data = ReportData();
}

} // namespace orbi::report
