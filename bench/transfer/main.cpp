// transfer-bench: how long the project import takes for a large export, and whether the windows
// keep repainting meanwhile.
//
//   transfer-bench [--existing E] [--projects N] [--scattered] [--blank-in-front | --runs R | --runs each]
//                  [--dir DIR] [--strict]
//
// Builds a private installation in a temporary folder (or DIR) as drive C: with a project table
// of E projects (default 1,000), writes an export file of N projects (default 10,000) whose names
// are all new and ascend (--scattered: come in a scattered order; --blank-in-front: the table's
// names are stored with a blank in front, as outside data leaves them; --runs: behind R different
// runs of blanks and tabs, or each behind its own), and runs the explorer's
// "Projekte importieren..." on it offscreen, the file dialog answered from a script. Prints the
// time of the whole command (with the tree the explorer builds afterwards), of the tree alone,
// the longest time the windows went without repainting, and how far the progress box's
// animation moved, with the target of 5 s for the command. Every project must be in the table
// afterwards under its name, each once; else the run ends with exit code 1. --strict also fails
// (exit 3) when the command misses its target. Then one look-up as the wizard and a rename make
// it (a name that is not there, and the last project behind its run), and what the import's
// index of the names with blanks in front keeps per stored name.
#include "../common/installation.h"
#include "projects/projectnames.h"
#include "projects/projektexplorer.h"
#include "projects/projekttransfer.h"

#include "core/dbzaehler.h"
#include "core/fun_ChkDB.h"
#include "core/funApp.h"
#include "core/pm_DB_VO.h"
#include "core_ui/animation.h"
#include "platform/registry/registry.h"
#include "platform/ui/scriptedresponder.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace orbi;

namespace {

constexpr double kTargetSeconds = 5.0;

QString existingName(int i) { return QStringLiteral("Bestand %1 Mühlenweg").arg(i, 5, 10, QLatin1Char('0')); }
// Runs of blanks and tabs in front of the stored names: 0 none, n of them, -1 each name its own.
int g_runs = 0;
// The run of number n: the bits of n below its top bit, a blank for 0 and a tab for 1, so that no
// two numbers give the same run and none is empty.
QString run(int n)
{
    QString r;
    for (unsigned v = unsigned(n) + 2; v > 1; v >>= 1)
        r.prepend(v & 1 ? QLatin1Char('\t') : QLatin1Char(' '));
    return r;
}
QString storedName(int i) { return (g_runs == 0 ? QString() : run(g_runs < 0 ? i : i % g_runs)) + existingName(i); }
QString importedName(int i) { return QStringLiteral("Bebauungsplan %1 Am Mühlbach").arg(i, 5, 10, QLatin1Char('0')); }

// The installation's projects, written as the wizard writes them.
bool fillTable(int projects)
{
    try {
        xbase::OpenOptions o;
        o.shared = true;
        auto t = xbase::Table::open(vfs::toHost(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.DBF")).value_or(QString()), o);
        for (int i = 0; i < projects; ++i) {
            t->append();
            t->fieldPut(u"P_NR", 1000 + i);
            t->fieldPut(u"P_NAME", storedName(i));
            t->fieldPut(u"Z_PFAD", QStringLiteral("C:\\PROJEKTE\\B%1\\CAD\\").arg(i));
            t->commit();
            t->unlock();
        }
        t->close();
        return true;
    } catch (const xbase::Error& e) {
        std::fprintf(stderr, "transfer-bench: %s\n", qPrintable(e.message()));
        return false;
    }
}

// The export file of another installation: the project table's fields, names that ascend.
bool writeExport(const QString& host, int projects, bool scattered)
{
    // A step that visits every number once (it shares no divisor with the count).
    const int step = projects % 7919 ? 7919 : 7907;
    try {
        xbase::Table::create(host, core::PROJEKTESTRUCTURE(), xbase::Driver::DBFCDX);
        xbase::OpenOptions o;
        o.shared = false;
        auto t = xbase::Table::open(host, o);
        for (int i = 0; i < projects; ++i) {
            t->append();
            t->fieldPut(u"P_NR", 5000 + i);
            t->fieldPut(u"P_NAME", importedName(scattered ? int((qint64(i) * step) % projects) : i));
            t->fieldPut(u"Z_PFAD", QStringLiteral("D:\\ANDERS\\P%1\\CAD\\").arg(i));
            t->fieldPut(u"INFO", QStringLiteral("Übernommen aus dem Planungsamt, Vorgang %1").arg(i));
            t->fieldPut(u"ERZEUGER", QStringLiteral("PC-ANDERS"));
            t->commit();
        }
        t->close();
        return true;
    } catch (const xbase::Error& e) {
        std::fprintf(stderr, "transfer-bench: %s\n", qPrintable(e.message()));
        return false;
    }
}

// Every name once, and nothing else: the number of names missing, doubled or foreign.
int wrongNames(int existing, int projects)
{
    QSet<QString> expected;
    for (int i = 0; i < existing; ++i)
        expected.insert(existingName(i));
    for (int i = 0; i < projects; ++i)
        expected.insert(importedName(i));
    int wrong = 0;
    QSet<QString> seen;
    xbase::OpenOptions o;
    o.shared = true;
    o.readOnly = true;
    auto t = xbase::Table::open(vfs::toHost(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.DBF")).value_or(QString()), o);
    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        const QString name = t->fieldGet(u"P_NAME").toString().trimmed();
        if (t->deleted() || !expected.contains(name) || seen.contains(name))
            ++wrong;
        seen.insert(name);
    }
    return wrong + int(expected.size() - seen.size());
}

// Watches the windows while the command runs: the longest stretch without a turn of the event
// loop, and the frames the progress box's animation showed.
class Watch : public QObject {
public:
    Watch()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        m_clock.start();
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }
    double longestPauseMs() const { return m_longest; }
    int frames() const { return m_frames; }

private:
    void tick()
    {
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto* a = w->findChild<core::AnimationWidget*>(); a && a->isVisible() && a->currentFrame() != m_frame) {
                m_frame = a->currentFrame();
                ++m_frames;
            }
        }
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
    int m_frame = -1;
    int m_frames = 0;
};

// One look-up as the wizard and a rename make it, beside the names the table holds now: a name
// that is not there, and the last of the installation's projects, behind its run of blanks. Then
// the index the import keeps of the names with blanks in front, made by one such look-up.
void singleLookups(int existing)
{
    try {
        xbase::OpenOptions o;
        o.shared = true;
        auto t = xbase::Table::open(vfs::toHost(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.DBF")).value_or(QString()), o);
        const auto once = [&](const char* what, const QString& name, shell::ProjectNameIndex* index) {
            const std::uint64_t steps = shell::PROJECTORDERSTEPS();
            QElapsedTimer clock;
            clock.start();
            const std::uint32_t found = shell::FINDSAMEPROJECT(*t, name, 0, index);
            std::printf("transfer-bench: one look-up %s: %.2f ms, %llu moves through the order, %s\n", what,
                        double(clock.nsecsElapsed()) / 1e6,
                        static_cast<unsigned long long>(shell::PROJECTORDERSTEPS() - steps), found ? "found" : "none");
        };
        const QString missing = QStringLiteral("Kein Projekt dieses Namens");
        once("(the wizard's) of a new name", missing, nullptr);
        if (existing > 0)
            once("(the wizard's) of the last stored name", existingName(existing - 1), nullptr);
        shell::ProjectNameIndex index;
        once("that makes the import's index", missing, &index);
        std::printf("transfer-bench: the import's index: %zu names with blanks in front, %zu bytes (%.1f per stored name)\n",
                    index.size(), index.bytes(), existing ? double(index.bytes()) / existing : 0.0);
    } catch (const xbase::Error& e) {
        std::fprintf(stderr, "transfer-bench: %s\n", qPrintable(e.message()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int existing = 1000;
    int projects = 10000;
    bool strict = false;
    bool scattered = false;
    QString dir;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--existing") && i + 1 < argc)
            existing = std::max(0, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--projects") && i + 1 < argc)
            projects = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--strict"))
            strict = true;
        else if (!std::strcmp(argv[i], "--scattered"))
            scattered = true;
        else if (!std::strcmp(argv[i], "--blank-in-front"))
            g_runs = 1;
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            g_runs = !std::strcmp(argv[++i], "each") ? -1 : std::max(1, std::atoi(argv[i]));
        else {
            std::fprintf(stderr, "usage: transfer-bench [--existing E] [--projects N] [--scattered] "
                                 "[--blank-in-front | --runs R | --runs each] [--dir DIR] [--strict]\n");
            return 2;
        }
    }

    const auto temp = bench::makeInstallation("transfer-bench", dir, {QStringLiteral("EXPORT")});
    if (!temp)
        return 1;
    core::INSTALLDBZAEHLER();
    core::INITGLOBALS();
    shell::INSTALLPROJECTTRANSFER();
    if (!core::CHKPROJEKTDB() || !fillTable(existing) || !writeExport(temp->path() + QStringLiteral("/EXPORT/Gross.PED"), projects, scattered)) {
        std::fprintf(stderr, "transfer-bench: the tables could not be made\n");
        return 1;
    }

    auto* explorer = new shell::PROJEKTEXPLORER(nullptr);
    explorer->show();
    QApplication::processEvents();

    ui::ScriptedResponder script;
    QStringList unexpected;
    script.setFailureHook([&](const QString& message) { unexpected << message; });
    script.expectOpenFile(QStringLiteral("Projektinformationen importieren"), QStringLiteral("C:\\EXPORT\\Gross.PED"));
    script.install();

    Watch watch;
    QElapsedTimer clock;
    const std::uint64_t namesReadBefore = shell::PROJECTNAMESREAD();
    const std::uint64_t stepsBefore = shell::PROJECTORDERSTEPS();
    watch.start();
    clock.start();
    explorer->IMPORTPROJECTS();
    const double commandS = double(clock.nsecsElapsed()) / 1e9;
    watch.stop();
    clock.restart();
    explorer->BUILDTREEVIEWITEMS();
    const double treeS = double(clock.nsecsElapsed()) / 1e9;
    script.uninstall();
    delete explorer;
    core::DESTROYGLOBALS();

    const std::uint64_t steps = shell::PROJECTORDERSTEPS() - stepsBefore;

    const int wrong = wrongNames(existing, projects);
    const QByteArray stored = g_runs == 0 ? QByteArray()
        : g_runs == 1 ? QByteArrayLiteral(" (stored with a blank in front)")
        : g_runs < 0  ? QByteArrayLiteral(" (each stored behind its own run of blanks and tabs)")
                      : QStringLiteral(" (stored behind %1 different runs of blanks and tabs)").arg(g_runs).toUtf8();
    std::printf("transfer-bench: %d projects (%s names) into %d%s, import command (with the tree): %.2f s (target < %.0f s): %s\n",
                projects, scattered ? "scattered" : "ascending", existing, stored.constData(), commandS, kTargetSeconds,
                commandS < kTargetSeconds ? "met" : "MISSED");
    std::printf("transfer-bench: project names read by the look-ups: %llu (%.2f per imported project); moves through "
                "the order: %llu (%.2f per imported project)\n",
                static_cast<unsigned long long>(shell::PROJECTNAMESREAD() - namesReadBefore),
                double(shell::PROJECTNAMESREAD() - namesReadBefore) / projects, static_cast<unsigned long long>(steps),
                double(steps) / projects);
    singleLookups(existing);
    std::printf("transfer-bench: tree of %d projects alone: %.2f s\n", projects + existing, treeS);
    std::printf("transfer-bench: longest time without repainting: %.0f ms; progress box: %d frames shown\n",
                watch.longestPauseMs(), watch.frames());
    if (!unexpected.isEmpty() || wrong) {
        for (const QString& m : unexpected)
            std::fprintf(stderr, "transfer-bench: %s\n", qPrintable(m));
        std::fprintf(stderr, "transfer-bench: %d names missing, doubled or foreign\n", wrong);
        return 1;
    }
    return strict && commandS >= kTargetSeconds ? 3 : 0;
}
