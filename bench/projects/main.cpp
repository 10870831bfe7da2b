// projects-bench: how long the project explorer takes to build its tree.
//
//   projects-bench [--projects N] [--runs R] [--dir DIR] [--strict]
//
// Builds a private installation in a temporary folder (or DIR) as drive C:, creates the project
// table with N projects (default 2,000), each with its six directories on disk, opens the
// explorer offscreen and times its tree build R times (default 5). Prints one line per figure:
// the opening of the explorer (tree, list of all projects, column sizes) and the tree build
// (best and median of the runs), with the target of 300 ms for the tree. The tree's items are
// counted after every build (the root and one per project: a project's directory items come
// when it is opened); a wrong count ends the run with exit code 1. --strict also fails
// (exit 3) when the median tree build misses its target.
#include "../common/installation.h"
#include "projects/projektexplorer.h"

#include "core/fun_ChkDB.h"
#include "core/funApp.h"
#include "maker/myserver.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace orbi;

namespace {

constexpr double kTargetMs = 300.0;

bool fillTable(int projects)
{
    maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false);
    if (!t.USED())
        return false;
    const QString computer = core::COMPUTERNAME();
    for (int i = 0; i < projects; ++i) {
        const QString name = QStringLiteral("Bebauungsplan %1 Süd").arg(i, 5, 10, QLatin1Char('0'));
        const QString base = QStringLiteral("C:\\PROJEKTE\\P%1\\").arg(i);
        if (!t.APPEND())
            return false;
        t.FIELDPUT(QStringLiteral("P_NAME"), name);
        t.FIELDPUT(QStringLiteral("P_NR"), 1001 + i);
        const char* dirs[][2] = {{"Z_PFAD", "CAD"},      {"R_PFAD", "CAD"},      {"S_PFAD", "SACHDAT"},
                                 {"T_PFAD", "TEXTE"},    {"K_PFAD", "TABELLEN"}, {"M_PFAD", "MULTIMEDIA"}};
        for (const auto& d : dirs) {
            const QString dir = base + QString::fromLatin1(d[1]) + QLatin1Char('\\');
            t.FIELDPUT(QString::fromLatin1(d[0]), dir);
            if (!vfs::isDirectory(dir) && !vfs::makePath(dir))
                return false;
        }
        t.FIELDPUT(QStringLiteral("ERZEUGER"), computer);
        t.FIELDPUT(QStringLiteral("LASTWRITE"), QDate(2024, 1, 1).addDays(i % 365));
        t.FIELDPUT(QStringLiteral("LASTTIME"), QStringLiteral("12:00:00"));
        if (!t.SAVERECORD())
            return false;
    }
    t.CLOSE();
    return true;
}

int treeItems(const QTreeWidget* tree)
{
    int n = 0;
    std::vector<const QTreeWidgetItem*> stack;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        stack.push_back(tree->topLevelItem(i));
    while (!stack.empty()) {
        const QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        ++n;
        for (int i = 0; i < item->childCount(); ++i)
            stack.push_back(item->child(i));
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int projects = 2000;
    int runs = 5;
    bool strict = false;
    QString dir;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--projects") && i + 1 < argc)
            projects = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--strict"))
            strict = true;
        else {
            std::fprintf(stderr, "usage: projects-bench [--projects N] [--runs R] [--dir DIR] [--strict]\n");
            return 2;
        }
    }

    const auto temp = bench::makeInstallation("projects-bench", dir);
    if (!temp)
        return 1;
    if (!core::CHKPROJEKTDB() || !fillTable(projects)) {
        std::fprintf(stderr, "projects-bench: the project table could not be made\n");
        return 1;
    }

    const int expected = 1 + projects;
    QElapsedTimer clock;
    clock.start();
    auto* explorer = new shell::PROJEKTEXPLORER(nullptr);
    explorer->show();
    QApplication::processEvents();
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    int bad = treeItems(explorer->tree()) != expected;

    std::vector<double> builds;
    for (int r = 0; r < runs; ++r) {
        clock.restart();
        explorer->BUILDTREEVIEWITEMS();
        QApplication::processEvents();
        builds.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (treeItems(explorer->tree()) != expected)
            ++bad;
    }
    std::sort(builds.begin(), builds.end());
    const double best = builds.front();
    const double median = builds[builds.size() / 2];
    std::printf("projects-bench: %d projects, explorer opening (tree, list, sizes): %.1f ms\n", projects, openMs);
    std::printf("projects-bench: %d projects, tree build: best %.1f ms, median %.1f ms of %d runs (target < %.0f ms): %s\n",
                projects, best, median, runs, kTargetMs, median < kTargetMs ? "met" : "MISSED");
    delete explorer;
    if (bad) {
        std::fprintf(stderr, "projects-bench: the tree did not hold %d items\n", expected);
        return 1;
    }
    return strict && median >= kTargetMs ? 3 : 0;
}
