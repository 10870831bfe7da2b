// hatch-bench: how long the hatch preview takes to draw each pattern.
//
//   hatch-bench [--file PAT] [--runs R] [--size WxH] [--scale S] [--angle A] [--png DIR] [--strict]
//
// Reads the pattern file (default: the demo installation's), then renders every pattern R times
// (default 200) into a new image of the preview's size (default 300x200), metric, as the hatch
// page shows it. Prints one line per pattern: name, families, lines, segments, dots, best and
// median milliseconds, the 5 ms target and the verdict. --png writes each picture into DIR for a
// look. A file that cannot be read or holds no pattern, or a rendering that ran out of its step
// budget, ends the run with exit code 1; --strict also fails (exit 3) when a median misses its
// target.
#include "platform/hatch/hatchrender.h"
#include "platform/hatch/patfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace orbi::hatch;

namespace {

constexpr double kTargetMs = 5.0;

void usage()
{
    std::fprintf(stderr, "usage: hatch-bench [--file PAT] [--runs R] [--size WxH] [--scale S] [--angle A] "
                         "[--png DIR] [--strict]\n");
}

} // namespace

int main(int argc, char** argv)
{
    QString file = QStringLiteral(ORBI_SOURCE_DIR "/resources/acad/support/ORBIPLAN.PAT");
    int runs = 200;
    QSize size(300, 200);
    RenderOptions options; // metric: one pixel per unit
    QString pngDir;
    bool strict = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--file") && hasValue) {
            file = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--runs") && hasValue) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--size") && hasValue) {
            const QStringList wh = QString::fromLatin1(argv[++i]).split(QLatin1Char('x'));
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
            if (size.isEmpty()) {
                usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--scale") && hasValue) {
            options.scale = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--angle") && hasValue) {
            options.angle = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--png") && hasValue) {
            pngDir = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--strict")) {
            strict = true;
        } else {
            usage();
            return 2;
        }
    }
    // Images need no window system, but their PNG writer wants the application's plug-ins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const PatFile pat = readPatFile(file);
    if (!pat.readable || pat.patterns.isEmpty()) {
        std::fprintf(stderr, "hatch-bench: no patterns in %s\n", qPrintable(file));
        return 1;
    }
    if (!pngDir.isEmpty())
        QDir().mkpath(pngDir);

    std::printf("hatch-bench: %s, %dx%d pixels, scale %g, angle %g, %d runs\n", qPrintable(file), size.width(),
                size.height(), options.scale, options.angle, runs);
    std::printf("%-16s %8s %6s %8s %6s %9s %9s %9s  %s\n", "pattern", "families", "lines", "segments", "dots",
                "best ms", "median ms", "target ms", "verdict");
    bool missed = false;
    bool capped = false;
    for (const Pattern& p : pat.patterns) {
        std::vector<double> ms;
        ms.reserve(runs);
        RenderStats st;
        QImage img;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            img = renderPatternImage(&p, size, options, &st);
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        const bool ok = median < kTargetMs;
        missed = missed || !ok;
        capped = capped || st.capped;
        std::printf("%-16s %8d %6d %8d %6d %9.3f %9.3f %9.1f  %s%s\n", qPrintable(p.name), st.families, st.lines,
                    st.segments, st.dots, ms.front(), median, kTargetMs, ok ? "ok" : "MISSED",
                    st.capped ? " (step budget ran out)" : "");
        if (!pngDir.isEmpty())
            img.save(pngDir + QLatin1Char('/') + p.name + QStringLiteral(".png"));
    }
    if (capped)
        return 1;
    return strict && missed ? 3 : 0;
}
