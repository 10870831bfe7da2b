// balances-bench: the balance window of a drawing with many area rows, as the planner uses it.
//
//   balances-bench [--rows N] [--dir DIR] [--keep] [--strict]
//
// Builds a private installation in a temporary folder (or below DIR) as drive C:, with the
// delivered report layouts in its work directory, a balance schema that holds the drawing's
// codes, and the area table of a drawing with N rows (default 100,000) as the drawing side
// writes it (codes not in record order). Then, offscreen:
//   open   the balance window is built (schema tree, area list), shown and painted  (target 1 s)
//   excel  its Excel button: every page into one workbook, saved as .xlsx            (target 3 s)
//   pdf    the area page's report ("flbil.rpt" over the page's table) as a PDF file  (target 5 s)
// One line per figure with its target and verdict; the outputs are checked (tabs and rows of the
// window, the workbook saved, the PDF's pages). A failed check ends with exit code 1; --strict
// also fails (exit 3) when a figure misses its target.
#include "balances/flServer.h"
#include "balances/flbilpages.h"
#include "balances/flbilschemapage.h"
#include "balances/wdtaflbil.h"

#include "core/funApp.h"
#include "core_ui/mytabcontrol.h"
#include "maker/dbflbil.h"
#include "maker/myserver.h"
#include "platform/excel/excel.h"
#include "platform/registry/registry.h"
#include "platform/report/report.h"
#include "platform/ui/listview.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace orbi;

namespace {

constexpr int kCodes = 300;
const QString kDir = QStringLiteral("C:\\PROJEKTE\\BENCH\\SACHDAT\\");

bool g_failed = false;
bool g_missed = false;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "balances-bench: check failed: %s\n", what);
        g_failed = true;
    }
}

void verdict(const char* scenario, int rows, qint64 ms, const QString& parts, qint64 target)
{
    const bool ok = ms <= target;
    if (!ok)
        g_missed = true;
    std::printf("%-6s rows=%-7d %6lld ms  (%s)  target %lld ms  %s\n", scenario, rows, static_cast<long long>(ms),
                qPrintable(parts), static_cast<long long>(target), ok ? "ok" : "MISSED");
    std::fflush(stdout);
}

int code(int i) { return 1000 + (i * 7919) % kCodes; }

// The area table as the drawing side leaves it: made by the creator, filled, opened once by its
// table class (which builds the orders).
bool makeAreaTable(int rows)
{
    if (!balances::CREATEOBJEKTDB(QStringLiteral("BENCH"), QStringLiteral("2"), QStringLiteral("FL"), kDir))
        return false;
    const std::optional<QString> host = vfs::toHost(kDir + QStringLiteral("FL_BENCH.DBF"));
    if (!host)
        return false;
    xbase::OpenOptions o;
    o.shared = false;
    auto t = xbase::Table::open(*host, o);
    for (int i = 0; i < rows; ++i) {
        const int c = code(i);
        t->append();
        t->fieldPut(u"CODE_NR", QStringLiteral("0%1").arg(c));
        t->fieldPut(u"BEZEICHN", QStringLiteral("Fläche der Nutzung %1 im Plangebiet").arg(c));
        t->fieldPut(u"FLAECHE", double((i * 104729) % 9999999) / 100.0);
        t->fieldPut(u"WERT1", i % 7);
        t->fieldPut(u"WERT2", i % 11);
        t->fieldPut(u"WERT3", -1);
        t->fieldPut(u"OBJ_ID", QString::number(0x1A2B00 + i, 16).toUpper());
        t->fieldPut(u"LFD_NUM", i % 9999 + 1);
    }
    t->commit();
    t->close();
    balances::FLSERVER server(kDir + QStringLiteral("FL_BENCH"));
    return server.USED();
}

// A schema of three groups under a total, each code of the drawing an area of one group.
bool makeSchema()
{
    maker::DBFLBIL schemas;
    if (!schemas.USED() || !schemas.APPEND())
        return false;
    schemas.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Flächennutzung"));
    schemas.FIELDPUT(QStringLiteral("BIL_NR"), 1);
    if (!schemas.SAVERECORD())
        return false;
    maker::DBFLBILDEF nodes;
    if (!nodes.USED())
        return false;
    bool written = true;
    const auto add = [&nodes, &written](int art, const QString& name, const QString& code, const QString& parent) {
        written = written && nodes.APPEND();
        nodes.FIELDPUT(QStringLiteral("BIL_NR"), 1);
        nodes.FIELDPUT(QStringLiteral("ART"), art);
        nodes.FIELDPUT(QStringLiteral("NAME"), name);
        nodes.FIELDPUT(QStringLiteral("EBENE"), parent == QLatin1String("ROOT") ? 1 : 2);
        nodes.FIELDPUT(QStringLiteral("CODE_NR"), code);
        nodes.FIELDPUT(QStringLiteral("PARENTNAME"), parent);
        written = written && nodes.SAVERECORD();
    };
    add(0, QStringLiteral("Plangebiet"), QString(), QStringLiteral("ROOT"));
    const QStringList groups = {QStringLiteral("Bauflächen"), QStringLiteral("Verkehr"), QStringLiteral("Grün")};
    for (const QString& g : groups)
        add(0, g, QString(), QStringLiteral("PLANGEBIET"));
    for (int c = 1000; c < 1000 + kCodes; ++c) {
        const QString key = QStringLiteral("0%1").arg(c);
        add(1, key + QStringLiteral(" Nutzung ") + QString::number(c), key, groups.at(c % 3).toUpper());
    }
    return written;
}

int pdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    const qsizetype tree = bytes.indexOf("/Type /Pages");
    const qsizetype count = tree < 0 ? -1 : bytes.indexOf("/Count ", tree);
    return count < 0 ? 0 : bytes.mid(count + 7, 12).split(' ').value(0).toInt();
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int rows = 100000;
    QString dir;
    bool keep = false;
    bool strict = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows") && i + 1 < argc)
            rows = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else if (!std::strcmp(argv[i], "--strict"))
            strict = true;
        else {
            std::fprintf(stderr, "usage: balances-bench [--rows N] [--dir DIR] [--keep] [--strict]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);
    ui::installDialogs();

    // A private installation: drive C:, registry hives, the program's folder with the layouts.
    QTemporaryDir temp(dir.isEmpty() ? QDir::tempPath() + QStringLiteral("/balances-bench-XXXXXX")
                                     : dir + QStringLiteral("/balances-bench-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "balances-bench: no temporary folder\n");
        return 1;
    }
    temp.setAutoRemove(!keep);
    QDir root(temp.path());
    root.mkpath(QStringLiteral("PLANUNG/DBK"));
    root.mkpath(QStringLiteral("PROJEKTE/BENCH/SACHDAT"));
    root.mkpath(QStringLiteral("Dokumente"));
    vfs::resetToDefaults();
    vfs::setDrive('C', temp.path());
    registry::setHiveFile(registry::Hive::CurrentUser, temp.path() + QStringLiteral("/HKCU.reg"));
    registry::setHiveFile(registry::Hive::LocalMachine, temp.path() + QStringLiteral("/HKLM.reg"));
    registry::setHiveFile(registry::Hive::ClassesRoot, temp.path() + QStringLiteral("/HKCR.reg"));
    core::SETPROGRAMFILE(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14"));
    vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\DBK\\"));
    xbase::Table::setHideDeleted(true);
    for (const char* name : {"flbil.rpt", "Linbil.rpt", "Mengbil.rpt", "FlBilSch.rpt"})
        QFile::copy(QStringLiteral(ORBI_SOURCE_DIR "/resources/reports/") + QLatin1String(name),
                    temp.path() + QStringLiteral("/PLANUNG/DBK/") + QLatin1String(name));
    // The program's Excel, found by the window's probe; workbooks into the folder, opened by nobody.
    QFile program(temp.path() + QStringLiteral("/PLANUNG/DBK/OPNT14"));
    program.open(QIODevice::WriteOnly);
    program.close();
    excel::registerExcelStandIn();
    excel::registerExcelClass(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14 /automation"));
    excel::setOutputFolder(temp.path() + QStringLiteral("/Dokumente"));
    QString saved;
    excel::setOpener([&saved](const QString& path) {
        saved = path;
        return true;
    });
    excel::setErrorSink([](const QString& message) {
        std::fprintf(stderr, "balances-bench: Excel: %s\n", qPrintable(message));
        g_failed = true;
    });
    report::setLogSink([](const QString& line) {
        std::fprintf(stderr, "balances-bench: report: %s\n", qPrintable(line));
        g_failed = true;
    });

    QElapsedTimer clock;
    clock.start();
    if (!makeSchema() || !makeAreaTable(rows)) {
        std::fprintf(stderr, "balances-bench: the tables could not be made\n");
        return 1;
    }
    std::printf("tables rows=%-7d %6lld ms  (made, not measured against a target)\n", rows,
                static_cast<long long>(clock.elapsed()));

    // open: the window with its schema tree and area list, shown and painted once.
    clock.restart();
    balances::WDTAFLBIL* window =
        balances::OPENBALANCEWINDOW(nullptr, kDir + QStringLiteral("FL_BENCH.DBF"), false);
    const qint64 built = clock.elapsed();
    QApplication::processEvents();
    const qint64 opened = clock.elapsed();
    check(window != nullptr, "the window opened");
    if (!window)
        return 1;
    auto* schema = qobject_cast<balances::WDTAFLBILSCHEMA*>(window->pages().value(0));
    auto* areaPage = qobject_cast<balances::WDTAFLBILTABLE*>(window->pages().value(1));
    check(schema && areaPage, "the schema tree and area pages");
    if (!schema || !areaPage)
        return 1;
    check(areaPage->LVBILANZ()->rowCount() == rows, "the area list has every row");
    check(schema->elements().size() == std::size_t(rows) + 4, "the tree has every row under its groups");
    verdict("open", rows, opened,
            QStringLiteral("built %1 ms, shown %2 ms; %3 list lines, %4 tree items")
                .arg(built)
                .arg(opened - built)
                .arg(areaPage->LVBILANZ()->rowCount())
                .arg(schema->elements().size()),
            1000);

    // excel: the window's button, every page into one workbook, saved when the run ends.
    clock.restart();
    window->PBEXCEL();
    const qint64 excelMs = clock.elapsed();
    check(!saved.isEmpty() && QFileInfo(saved).size() > 0, "the workbook was saved");
    verdict("excel", rows, excelMs, QStringLiteral("%1 KB workbook").arg(QFileInfo(saved).size() / 1024), 3000);

    // pdf: the area page's report over its table, as its print writes it.
    const QString pdf = temp.path() + QStringLiteral("/flbil.pdf");
    clock.restart();
    const QString table = areaPage->table()->FULLPATH();
    report::Report r(areaPage, QStringLiteral("flbil.rpt"), table,
                     {{QStringLiteral("fl_bi"), table, QString(), QString(), QString(), QString()}});
    const qint64 read = clock.elapsed();
    check(r.IsValid(), "the area layout is valid over the page's table");
    const bool written = r.renderPdf(pdf);
    const qint64 pdfMs = clock.elapsed();
    const int pages = written ? pdfPages(pdf) : 0;
    check(pages > 0, "the PDF has pages");
    verdict("pdf", rows, pdfMs,
            QStringLiteral("read %1 ms, render %2 ms, %3 pages, %4 KB").arg(read).arg(pdfMs - read).arg(pages).arg(QFileInfo(pdf).size() / 1024),
            5000);

    delete window;
    excel::setOpener(nullptr);
    excel::setErrorSink(nullptr);
    report::setLogSink(nullptr);
    if (g_failed)
        return 1;
    return strict && g_missed ? 3 : 0;
}
