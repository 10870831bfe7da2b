// blockchooser-bench: how long the block chooser takes to show its first page and to page on.
//
//   blockchooser-bench [--drawings N] [--folders F] [--runs R] [--dir DIR] [--strict] [--large]
//
// Writes N drawings of the simulated AutoCAD (default 1,000, each with its preview) into F
// support folders (default 4) of a temporary drive C: (or DIR), then R times (default 5) opens
// the chooser over the folders offscreen and times
//   - the first page: building the dialog (listing, sorting, the list) until its nine previews
//     are painted, target 300 ms;
//   - a page step: the scroll bar one page on, until the nine previews are painted again,
//     target 50 ms (every step through the whole list is timed).
// Prints best and median of each with its target. A chooser that lists a wrong number of
// drawings, or shows a wrong one on a page, ends the run with exit code 1; --strict also fails
// (exit 3) when a median misses its target.
//
// --large adds a page of nine drawings whose pictures are as large as the reader unpacks (4096 x
// 1360 PNG, 64 MB each when held whole), and one of nine with an 8192 x 4096 PNG (passed over from its
// header): the time until each page is painted and the peak resident memory above the program's
// own before, target 1 s and 100 MB.
#include "largepicture.h"

#include "app/identity.h"
#include "catalogue_pages/wdlgdwgchoice.h"
#include "platform/acadsim/dwgfile.h"
#include "platform/preview/drawingpreview.h"
#include "platform/vfs/vfs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace orbi;

namespace {

constexpr double kFirstPageMs = 300.0;
constexpr double kPageStepMs = 50.0;

void usage()
{
    std::fprintf(stderr,
                 "usage: blockchooser-bench [--drawings N] [--folders F] [--runs R] [--dir DIR] [--strict] [--large]\n");
}


// Paints what is pending, as the screen would show it.
void paint(QWidget* w)
{
    QApplication::processEvents();
    w->repaint();
}

// A page of nine drawings that each hold `drawing`: painted within 1 s and 100 MB above before.
bool largePage(const QString& root, const char* folder, const QByteArray& drawing, bool shown)
{
    using namespace preview::testing;
    QDir(root).mkpath(QLatin1String(folder));
    for (int i = 1; i <= catalogue_pages::kDwgGridSize; ++i) {
        QFile out(root + QStringLiteral("/%1/P%2.DWG").arg(QLatin1String(folder)).arg(i));
        if (!out.open(QIODevice::WriteOnly) || out.write(drawing) != drawing.size())
            return false;
    }
    resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    catalogue_pages::WDLGDWGCHOICE chooser(nullptr, {QStringLiteral("C:\\") + QLatin1String(folder)});
    chooser.show();
    paint(&chooser);
    const double ms = t.nsecsElapsed() / 1e6;
    const double mb = double(statusKb("VmHWM:") - before) / 1024.0;
    bool right = true;
    for (int n = 1; n <= catalogue_pages::kDwgGridSize; ++n)
        right = right && (chooser.thumbnail(n)->result().status == preview::PreviewResult::Status::Image) == shown;
    std::printf("%-12s nine drawings of %lld kB, %s: %8.1f ms, peak %6.1f MB above before  %s\n", folder,
                static_cast<long long>(drawing.size() / 1024), shown ? "pictures shown" : "pictures passed over", ms, mb,
                !right ? "WRONG" : ms < 1000 && mb < 100 ? "ok" : "MISSED");
    return right;
}

struct Figures {
    std::vector<double> ms;
    double best() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double median()
    {
        if (ms.empty())
            return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv)
{
    int drawings = 1000;
    int folders = 4;
    int runs = 5;
    QString dirArg;
    bool strict = false;
    bool large = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--drawings") && hasValue)
            drawings = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--folders") && hasValue)
            folders = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--runs") && hasValue)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dir") && hasValue)
            dirArg = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--strict"))
            strict = true;
        else if (!std::strcmp(argv[i], "--large"))
            large = true;
        else {
            usage();
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    identity().install(app::programIdentity());
    QApplication app(argc, argv);

    std::unique_ptr<QTemporaryDir> tmp;
    QString root = dirArg;
    if (root.isEmpty()) {
        tmp = std::make_unique<QTemporaryDir>();
        if (!tmp->isValid()) {
            std::fprintf(stderr, "blockchooser-bench: no temporary folder\n");
            return 1;
        }
        root = tmp->path();
    }
    vfs::setDrive(QLatin1Char('C'), root);
    vfs::setCurrentDirectory(QStringLiteral("C:\\"));

    // The drawings, spread over the folders; names that sort across the folders.
    QStringList supportPath;
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("SUPPORT%1").arg(f);
        QDir(root).mkpath(folder);
        supportPath << QStringLiteral("C:\\") + folder;
    }
    for (int i = 0; i < drawings; ++i) {
        acadsim::PreviewSketch sketch;
        sketch.circles.append({48, 32, 4 + i % 26, 1 + i % 7});
        sketch.lines.append({i % 96, 0, 95 - i % 96, 63, 3});
        const QString file = root + QStringLiteral("/SUPPORT%1/BLOCK%2.DWG").arg(i % folders).arg(i, 5, 10, QLatin1Char('0'));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(acadsim::makeDrawing(file, sketch)) <= 0) {
            std::fprintf(stderr, "blockchooser-bench: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }

    std::printf("blockchooser-bench: %d drawings in %d support folders, %d runs\n", drawings, folders, runs);
    Figures first, step;
    bool wrong = false;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        catalogue_pages::WDLGDWGCHOICE chooser(nullptr, supportPath);
        chooser.show();
        paint(&chooser);
        first.ms.push_back(t.nsecsElapsed() / 1e6);
        if (chooser.entries().size() != drawings
            || chooser.thumbnail(1)->result().status != preview::PreviewResult::Status::Image) {
            std::fprintf(stderr, "blockchooser-bench: %lld drawings listed, first preview %s\n",
                         static_cast<long long>(chooser.entries().size()),
                         chooser.thumbnail(1)->result().status == preview::PreviewResult::Status::Image ? "shown"
                                                                                                        : "missing");
            wrong = true;
            break;
        }
        // Through the whole list a page at a time.
        while (chooser.pageStart() + catalogue_pages::kDwgGridSize <= drawings) {
            const int expected = chooser.pageStart() + catalogue_pages::kDwgGridSize;
            QElapsedTimer s;
            s.start();
            chooser.scrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            paint(&chooser);
            step.ms.push_back(s.nsecsElapsed() / 1e6);
            const QString shown = chooser.thumbnail(1)->DwgFileName();
            if (chooser.pageStart() != expected || !shown.endsWith(chooser.entries().at(expected - 1).fileName)) {
                std::fprintf(stderr, "blockchooser-bench: page at %d shows %s\n", chooser.pageStart(), qPrintable(shown));
                wrong = true;
                break;
            }
        }
        chooser.hide();
        if (wrong)
            break;
    }
    if (wrong)
        return 1;
    const double firstMedian = first.median();
    const double stepMedian = step.median();
    std::printf("%-12s %9s %9s %9s  %s\n", "figure", "best ms", "median ms", "target ms", "verdict");
    std::printf("%-12s %9.2f %9.2f %9.1f  %s\n", "first page", first.best(), firstMedian, kFirstPageMs,
                firstMedian < kFirstPageMs ? "ok" : "MISSED");
    std::printf("%-12s %9.2f %9.2f %9.1f  %s (%zu steps)\n", "page step", step.best(), stepMedian, kPageStepMs,
                stepMedian < kPageStepMs ? "ok" : "MISSED", step.ms.size());
    const bool missed = firstMedian >= kFirstPageMs || stepMedian >= kPageStepMs;
    if (large) {
        using namespace preview::testing;
        if (!largePage(root, "LARGE", dwgWithPicture(largePng(4096, 1360), 6), true)
            || !largePage(root, "HUGE", dwgWithPicture(largePng(8192, 4096), 6), false))
            return 1;
    }
    return strict && missed ? 3 : 0;
}
