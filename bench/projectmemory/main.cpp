// projectmemory-bench: what a large project import costs in memory, in the program that imports
// and in a second program beside it on the same installation, and how quickly both still answer
// afterwards.
//
//   projectmemory-bench [--projects N[,N...]] [--existing E] [--dir DIR] [--strict]
//
// For each N (default 10,000 and 100,000) a private installation in a temporary folder (or DIR)
// as drive C: gets a project table of E projects (default 0) and an export file of N projects
// whose directories exist (every one shows in the explorer). Two programs then open on it, each
// with its main window and its project explorer, as two planners' would: the first imports the
// file through the explorer's "Projekte importieren..." (the file dialog answered from a script),
// the second only stands beside it. Afterwards each makes a project with the wizard (its pages
// with "Weiter", then "Fertig", then the explorer's refresh at its next tick), clicks a project
// and the root of its tree, and saves the new project's description on its information page.
//
// Prints, per program, the resident memory above its own before the import: at the peak and
// afterwards, also per project imported (target: 1 KB per project above a fixed 50 MB for what
// every program opens once, as a table's mapped first records; 100,000 projects: 148 MB), and
// the time each step took on the processor, with the time on the clock in brackets (target:
// under a second on the processor; on a machine that other work keeps busy, the clock says
// little). Every project must be in the table once afterwards, the wizard's projects with the
// description saved, and no box may come up that the script did not expect; else the run ends
// with exit code 1. --strict also fails (exit 3) when a target is missed.
#include "../common/installation.h"
#include "procstatus.h"

#include "app/program.h"
#include "core/funApp.h"
#include "core/dbzaehler.h"
#include "core/fun_ChkDB.h"
#include "core/pm_DB_VO.h"
#include "projects/pm.h"
#include "projects/pm_tab.h"
#include "projects/projektexplorer.h"
#include "projects/projektneu.h"
#include "shell/myshell.h"
#include "platform/ui/scriptedresponder.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

using namespace orbi;

namespace {

using test::resetPeak;
using test::statusKb;

constexpr double kFixedTargetMb = 50.0;
constexpr double kTargetKbPerProject = 1.0;
constexpr double kTargetSeconds = 1.0;
const QString kExportFile = QStringLiteral("C:\\EXPORT\\Gross.PED");
// The folders the imported projects name: they exist, so every project shows in the explorer.
const char* const kImportFolders[][2] = {{"Z_PFAD", "CAD"},      {"R_PFAD", "RASTER"},   {"S_PFAD", "SACHDAT"},
                                         {"T_PFAD", "TEXTE"},    {"K_PFAD", "TABELLEN"}, {"M_PFAD", "MULTIMEDIA"}};

QString existingName(int i) { return QStringLiteral("Bestand %1 Mühlenweg").arg(i, 6, 10, QLatin1Char('0')); }
QString importedName(int i) { return QStringLiteral("Bebauungsplan %1 Am Mühlbach").arg(i, 6, 10, QLatin1Char('0')); }
QString folderOf(const char* sub) { return QStringLiteral("C:\\PROJEKTE\\IMPORT\\%1\\").arg(QLatin1String(sub)); }

QString projectTable() { return vfs::toHost(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.DBF")).value_or(QString()); }

// ---- the installation (the first process) -------------------------------------------------------

// The project records of both files as the wizard and an export write them.
void putProject(xbase::Table& t, qint64 number, const QString& name, int i)
{
    t.append();
    t.fieldPut(u"P_NR", number);
    t.fieldPut(u"P_NAME", name);
    for (const auto& f : kImportFolders)
        t.fieldPut(QString::fromLatin1(f[0]), folderOf(f[1]));
    t.fieldPut(u"INFO", QStringLiteral("Übernommen aus dem Planungsamt, Vorgang %1").arg(i));
    t.fieldPut(u"ERZEUGER", QStringLiteral("PC-ANDERS"));
    t.fieldPut(u"BEARBEITER", QStringLiteral("Planungsamt"));
    t.fieldPut(u"FIRSTWRITE", QDate(2023, 1, 1).addDays(i % 365));
    t.fieldPut(u"LASTWRITE", QDate(2024, 1, 1).addDays(i % 365));
    t.fieldPut(u"FIRSTTIME", QStringLiteral("08:00:00"));
    t.fieldPut(u"LASTTIME", QStringLiteral("12:00:00"));
}

bool prepare(int existing, int projects)
{
    try {
        for (const auto& f : kImportFolders)
            if (!vfs::makePath(folderOf(f[1])))
                return false;
        xbase::OpenOptions o;
        o.shared = false;
        auto t = xbase::Table::open(projectTable(), o);
        for (int i = 0; i < existing; ++i)
            putProject(*t, 1000 + i, existingName(i), i);
        t->close();
        const QString host = vfs::toHost(kExportFile).value_or(QString());
        xbase::Table::create(host, core::PROJEKTESTRUCTURE(), xbase::Driver::DBFCDX);
        auto e = xbase::Table::open(host, o);
        for (int i = 0; i < projects; ++i)
            putProject(*e, 5000 + i, importedName(i), i);
        e->close();
        return true;
    } catch (const xbase::Error& e) {
        std::fprintf(stderr, "projectmemory-bench: %s\n", qPrintable(e.message()));
        return false;
    }
}

// Every name once, and nothing foreign: the number of names missing, doubled or foreign, and of
// the wizard's projects (made) without their saved description.
int wrongNames(int existing, int projects, const QStringList& made)
{
    QSet<QString> expected(made.begin(), made.end());
    for (int i = 0; i < existing; ++i)
        expected.insert(existingName(i));
    for (int i = 0; i < projects; ++i)
        expected.insert(importedName(i));
    int wrong = 0;
    QSet<QString> seen;
    xbase::OpenOptions o;
    o.readOnly = true;
    auto t = xbase::Table::open(projectTable(), o);
    t->setOrder(0);
    for (t->goTop(); !t->eof(); t->skip(1)) {
        const QString name = t->fieldGet(u"P_NAME").toString().trimmed();
        if (!expected.contains(name) || seen.contains(name))
            ++wrong;
        // A project the wizard made has the description its information page saved.
        else if (made.contains(name) && t->fieldGet(u"INFO").toString() != QLatin1String("Neu beschrieben"))
            ++wrong;
        seen.insert(name);
    }
    return wrong + int(expected.size() - seen.size());
}

// ---- one program (a process of its own) ---------------------------------------------------------

// The time of a step: on the clock, and on the processor (this thread's), as "wall:cpu".
// A machine that other work keeps busy stretches the first; the second is what the step itself
// costs.
QByteArray secondsOf(const std::function<void()>& step)
{
    const auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    QElapsedTimer clock;
    const double cpuBefore = cpu();
    clock.start();
    step();
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    return QByteArray::number(wall, 'f', 3) + ':' + QByteArray::number(cpu() - cpuBefore, 'f', 3);
}

// A program on the installation, with its main window and explorer; it answers the lines of the
// first process on its standard input ("import", "work", "quit") with a line of figures.
int runProgram(const QString& root, const QString& role)
{
    bench::enterInstallation(root);
    app::INSTALLPROGRAMSERVICES();
    core::INITGLOBALS();
    ui::ScriptedResponder script;
    QStringList unexpected;
    script.setFailureHook([&](const QString& message) { unexpected << message; });
    script.install();

    auto main = std::make_unique<shell::MYSHELLWINDOW>();
    main->resize(1200, 800);
    main->show();
    main->DATEIPROJEKTEXPLORER();
    QApplication::processEvents();
    auto* explorer = main->findChild<shell::PROJEKTEXPLORER*>();
    if (!explorer) {
        std::fprintf(stderr, "projectmemory-bench: %s: no explorer\n", qPrintable(role));
        return 1;
    }
    const qint64 start = statusKb("VmRSS:");
    resetPeak();
    std::printf("ready %lld\n", static_cast<long long>(start));
    std::fflush(stdout);

    for (std::string line; std::getline(std::cin, line);) {
        if (line == "import") {
            script.expectOpenFile(QStringLiteral("Projektinformationen importieren"), kExportFile);
            const QByteArray s = secondsOf([&] { explorer->IMPORTPROJECTS(); });
            QApplication::processEvents();
            std::printf("imported %s %lld %lld\n", s.constData(), static_cast<long long>(statusKb("VmHWM:") - start),
                        static_cast<long long>(statusKb("VmRSS:") - start));
        } else if (line == "work") {
            // A new project with the wizard: its pages as proposed, then "Fertig"; the explorer
            // takes it in at its next tick.
            const QString name = QStringLiteral("Neu ") + role;
            main->DATEIPROJEKTNEU();
            auto* wizard = main->findChild<shell::WDTAPROJEKTNEU*>();
            QByteArray weiter = "-1:-1", fertig = "-1:-1", refresh = "-1:-1", save = "-1:-1";
            if (wizard) {
                // each page looks through the table for the directory on it: the slowest counts
                wizard->setSLE_NEU(name);
                double slowest = -1;
                for (int page = 1; page < 8; ++page) {
                    const QByteArray step = secondsOf([&] { wizard->PB_WEITER(); });
                    if (step.split(':').value(1).toDouble() > slowest) {
                        slowest = step.split(':').value(1).toDouble();
                        weiter = step;
                    }
                }
                wizard->setMLE_INFO(QStringLiteral("Vom Assistenten"));
                fertig = secondsOf([&] { wizard->PB_FERTIG(); });
                refresh = secondsOf([&] { explorer->TIMERTICK(); });
            }
            // A click on a project, then on the root (the list of every project).
            QTreeWidget* tree = explorer->tree();
            QTreeWidgetItem* root = tree->topLevelItem(0);
            QTreeWidgetItem* project = root && root->childCount() ? root->child(root->childCount() / 2) : nullptr;
            const QByteArray click = secondsOf([&] {
                tree->setCurrentItem(project);
                explorer->TREEVIEWMOUSEBUTTONDOWN(project);
            });
            const QByteArray rootClick = secondsOf([&] {
                tree->setCurrentItem(root);
                explorer->TREEVIEWMOUSEBUTTONDOWN(root);
            });
            // Its description saved on its information page.
            for (const auto& p : main->openProjectList()) {
                auto* window = qobject_cast<shell::WDTAPM*>(p.window.data());
                if (!window || window->windowTitle() != name || !window->infoPage())
                    continue;
                shell::TAB_INFO* page = window->infoPage();
                script.setControl(page, QStringLiteral("INFO"), QStringLiteral("Neu beschrieben"));
                save = secondsOf([&] { page->PB_CHANGEINFO(); });
            }
            QApplication::processEvents();
            std::printf("worked %s %s %s %s %s %s %lld %lld\n", click.constData(), rootClick.constData(), weiter.constData(),
                        fertig.constData(), refresh.constData(), save.constData(),
                        static_cast<long long>(statusKb("VmHWM:") - start),
                        static_cast<long long>(statusKb("VmRSS:") - start));
        } else {
            break;
        }
        std::fflush(stdout);
    }
    for (const QString& m : unexpected)
        std::fprintf(stderr, "projectmemory-bench: %s: %s\n", qPrintable(role), qPrintable(m));
    main->closeChildWindows();
    main.reset();
    core::DESTROYGLOBALS();
    return unexpected.isEmpty() ? 0 : 1;
}

// ---- the first process --------------------------------------------------------------------------

class Program {
public:
    Program(const QString& root, const QString& role)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--program"), role, root});
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(120000))
                m_process.kill();
        }
    }
    // The answer to a line (none: the program's first): the words after `answer` of the first
    // line that starts with it ("imported 1.2 ..."); other lines of the program are passed over.
    QStringList ask(const char* line, const char* answer)
    {
        if (line) {
            m_process.write(line);
            m_process.write("\n");
        }
        for (;;) {
            while (!m_process.canReadLine())
                if (!m_process.waitForReadyRead(3600 * 1000))
                    return {};
            const QStringList words = QString::fromLatin1(m_process.readLine()).trimmed().split(QLatin1Char(' '));
            if (words.first() == QLatin1String(answer))
                return words.mid(1);
        }
    }
    bool end()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(600000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

// The memory line of one program; kB above its start at the peak and afterwards.
bool memoryLine(int projects, const char* who, const char* when, qint64 peakKb, qint64 afterKb)
{
    const double limitKb = kFixedTargetMb * 1024.0 + kTargetKbPerProject * projects;
    const bool met = double(peakKb) <= limitKb && double(afterKb) <= limitKb;
    std::printf("projectmemory-bench: %d projects, %-26s %-34s peak %+8.1f MB (%5.2f KB per project), "
                "afterwards %+8.1f MB (%5.2f KB per project), target <= %.0f MB: %s\n",
                projects, who, when, double(peakKb) / 1024.0, double(peakKb) / projects, double(afterKb) / 1024.0,
                double(afterKb) / projects, limitKb / 1024.0, met ? "met" : "MISSED");
    return met;
}

bool stepsLine(int projects, const char* who, const QStringList& w)
{
    static const char* const steps[] = {"tree click", "root click", "\"Weiter\" (the slowest)", "\"Fertig\"",
                                        "the explorer's refresh", "save"};
    QString text;
    bool done = true;
    bool met = true;
    for (int i = 0; i < int(std::size(steps)); ++i) {
        const QStringList t = w.value(i).split(QLatin1Char(':'));
        const double wall = t.value(0).toDouble(), cpu = t.value(1).toDouble();
        done = done && t.size() == 2 && wall >= 0;
        met = met && cpu < kTargetSeconds;
        text += QStringLiteral("%1%2 %3 s (%4 s)").arg(i ? QStringLiteral(", ") : QString(), QLatin1String(steps[i]))
                    .arg(cpu, 0, 'f', 3)
                    .arg(wall, 0, 'f', 3);
    }
    std::printf("projectmemory-bench: %d projects, %-26s %s (target < %.0f s each): %s\n", projects, who, qPrintable(text),
                kTargetSeconds, !done ? "NOT DONE" : met ? "met" : "MISSED");
    return done && met;
}

// One size: returns 0 (targets met), 1 (wrong) or 3 (a target missed).
int runSize(int existing, int projects, const QString& dir)
{
    const auto temp = bench::makeInstallation("projectmemory-bench", dir, {QStringLiteral("EXPORT")});
    if (!temp)
        return 1;
    core::INSTALLDBZAEHLER();
    core::INITGLOBALS();
    const bool ready = core::CHKPROJEKTDB() && prepare(existing, projects);
    core::DESTROYGLOBALS();
    if (!ready) {
        std::fprintf(stderr, "projectmemory-bench: the tables could not be made\n");
        return 1;
    }

    Program importing(temp->path(), QStringLiteral("Import"));
    Program beside(temp->path(), QStringLiteral("Nebenan"));
    if (importing.ask(nullptr, "ready").isEmpty() || beside.ask(nullptr, "ready").isEmpty()) {
        std::fprintf(stderr, "projectmemory-bench: a program did not start\n");
        return 1;
    }
    const QStringList imported = importing.ask("import", "imported");
    const QStringList besideAfter = beside.ask("work", "worked");
    const QStringList importingAfter = importing.ask("work", "worked");
    const bool ended = importing.end() && beside.end();

    const QStringList importTime = imported.value(0).split(QLatin1Char(':'));
    std::printf("projectmemory-bench: %d projects into %d, the import command (with the tree): %.2f s (%.2f s)\n",
                projects, existing, importTime.value(1).toDouble(), importTime.value(0).toDouble());
    bool met = memoryLine(projects, "the importing program:", "the import,", imported.value(1).toLongLong(),
                          imported.value(2).toLongLong());
    met = memoryLine(projects, "the importing program:", "with a click, \"Fertig\" and a save,",
                     importingAfter.value(6).toLongLong(), importingAfter.value(7).toLongLong())
        && met;
    met = memoryLine(projects, "the program beside it:", "the import, a click, \"Fertig\", a save,",
                     besideAfter.value(6).toLongLong(), besideAfter.value(7).toLongLong())
        && met;
    met = stepsLine(projects, "the importing program:", importingAfter) && met;
    met = stepsLine(projects, "the program beside it:", besideAfter) && met;
    const int wrong = wrongNames(existing, projects, {QStringLiteral("Neu Import"), QStringLiteral("Neu Nebenan")});
    if (!ended || wrong || imported.size() < 3 || besideAfter.size() < 8 || importingAfter.size() < 8) {
        std::fprintf(stderr, "projectmemory-bench: %d names missing, doubled or foreign, or descriptions not saved%s\n", wrong,
                     ended ? "" : "; a program did not end well");
        return 1;
    }
    return met ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && !std::strcmp(argv[1], "--program"))
        return runProgram(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[2]));

    QList<int> sizes = {10000, 100000};
    int existing = 0;
    bool strict = false;
    QString dir;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--projects") && i + 1 < argc) {
            sizes.clear();
            for (const QString& n : QString::fromLatin1(argv[++i]).split(QLatin1Char(',')))
                sizes << std::max(1, n.toInt());
        } else if (!std::strcmp(argv[i], "--existing") && i + 1 < argc) {
            existing = std::max(0, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) {
            dir = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--strict")) {
            strict = true;
        } else {
            std::fprintf(stderr, "usage: projectmemory-bench [--projects N[,N...]] [--existing E] [--dir DIR] [--strict]\n");
            return 2;
        }
    }
    int result = 0;
    for (int n : sizes) {
        const int r = runSize(existing, n, dir);
        if (r == 1)
            return 1;
        result = std::max(result, r);
    }
    return strict ? result : 0;
}
