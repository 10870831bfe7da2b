// report-bench: the balance outputs over a large area table - the Excel workbook written cell by
// cell as the area page writes it, and the area report as PDF.
//
//   report-bench [--rows N] [--dir DIR] [--only excel|pdf] [--keep] [--strict]
//
// N (default 100,000) area rows in a table of the balance layout, codes not in record order.
// Each scenario prints one line: scenario, rows, milliseconds (with its parts), the target and
// the verdict. The written files are checked (the workbook has its rows, the PDF its pages); a
// failed check ends the run with exit code 1, --strict also fails (exit 3) when a figure misses
// its target.
#include "platform/automation/dispatch.h"
#include "platform/automation/objecttable.h"
#include "platform/excel/excel.h"
#include "platform/report/report.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/resource.h>

using orbi::automation::DispatchPtr;
using orbi::automation::toDispatch;

namespace {

struct Options {
    int rows = 100000;
    QString dir;
    QString only;
    bool keep = false;
    bool strict = false;
};

// Minor page faults so far: on virtual machines a fault of fresh memory costs microseconds, so
// the count explains much of a figure that varies between machines.
long pageFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

bool g_failed = false;
bool g_missed = false;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "report-bench: check failed: %s\n", what);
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

// An area table as the drawing side leaves it; the codes come in an order the report has to sort.
void makeAreaTable(const QString& path, int rows)
{
    using namespace orbi::xbase;
    Table::create(path,
                  {{QStringLiteral("CODE_NR"), 'C', 20, 0},
                   {QStringLiteral("BEZEICHN"), 'C', 220, 0},
                   {QStringLiteral("Flaeche"), 'N', 12, 2},
                   {QStringLiteral("WERT1"), 'N', 3, 0},
                   {QStringLiteral("WERT2"), 'N', 3, 0},
                   {QStringLiteral("WERT3"), 'N', 3, 0},
                   {QStringLiteral("OBJ_ID"), 'C', 10, 0},
                   {QStringLiteral("LFD_NUM"), 'N', 4, 0},
                   {QStringLiteral("LFD_NUM2"), 'N', 4, 0}},
                  Driver::DBFCDX);
    OpenOptions o;
    o.shared = false;
    auto t = Table::open(path, o);
    for (int i = 0; i < rows; ++i) {
        const int code = 10000 + (i * 7919) % 300;
        t->append();
        t->fieldPut(u"CODE_NR", QString::number(code));
        t->fieldPut(u"BEZEICHN", QStringLiteral("Fläche der Nutzung %1 im Plangebiet").arg(code));
        t->fieldPut(u"FLAECHE", double((i * 104729) % 9999999) / 100.0);
        t->fieldPut(u"WERT1", i % 7);
        t->fieldPut(u"WERT2", i % 11);
        t->fieldPut(u"WERT3", -1);
        t->fieldPut(u"OBJ_ID", QString::number(0x1A2B00 + i, 16).toUpper());
        t->fieldPut(u"LFD_NUM", i % 9999 + 1);
    }
    // The order the drawing side's table server builds; the area page reads in it.
    t->createOrder(QStringLiteral("CODE_NR"), QString(), QStringLiteral("UPPER(CODE_NR)"));
    t->commit();
    t->close();
}

// One sheet row of the area page's detail part, as the page hands it to Excel, and the runs of
// equal codes for the cumulated part.
struct SheetValues {
    std::vector<QVariantList> rows;
    struct Run {
        QString code, designation;
        double sum;
    };
    std::vector<Run> runs;
};

// The page's walk of its table (shared, in code order): the values of every detail row.
SheetValues readAreaTable(const QString& table)
{
    using namespace orbi::xbase;
    SheetValues v;
    OpenOptions oo;
    oo.shared = true;
    auto t = Table::open(table, oo);
    t->setOrder(QStringLiteral("CODE_NR"));
    const int code = t->fieldIndex(u"CODE_NR"), bez = t->fieldIndex(u"BEZEICHN"), fl = t->fieldIndex(u"FLAECHE"),
              id = t->fieldIndex(u"OBJ_ID"), lfd = t->fieldIndex(u"LFD_NUM"), w1 = t->fieldIndex(u"WERT1"),
              w2 = t->fieldIndex(u"WERT2"), w3 = t->fieldIndex(u"WERT3");
    v.rows.reserve(t->recCount());
    for (t->goTop(); !t->eof(); t->skip(1)) {
        const QString c = t->fieldString(code).trimmed();
        const QString b = t->fieldString(bez).trimmed();
        const double m = t->fieldGet(fl).toDouble();
        v.rows.push_back({c, b, m, m / 10000, QStringLiteral("'") + t->fieldString(id), t->fieldGet(lfd).toDouble(),
                          t->fieldGet(w1).toDouble(), t->fieldGet(w2).toDouble(), t->fieldGet(w3).toDouble()});
        if (v.runs.empty() || v.runs.back().code != c)
            v.runs.push_back({c, b, 0});
        v.runs.back().sum += m;
    }
    t->close();
    return v;
}

// The area page's Excel output: title, headings, one sheet row per table row with nine cells,
// the cumulated part with one row per run of equal codes, columns 2 to 5 auto-fitted, then the
// workbook saved when the run lets go of Excel. The table walk comes first and is shown on its
// own line: it is the table engine's share of the page's time, not the workbook's.
void excelScenario(const Options& o, const QString& table)
{
    QString saved;
    orbi::excel::setOutputFolder(o.dir);
    orbi::excel::setOpener([&saved](const QString& path) {
        saved = path;
        return true;
    });
    orbi::excel::setErrorSink([](const QString& message) {
        std::fprintf(stderr, "report-bench: Excel: %s\n", qPrintable(message));
        g_failed = true;
    });
    orbi::excel::registerExcelStandIn();

    QElapsedTimer timer;
    timer.start();
    const SheetValues values = readAreaTable(table);
    std::printf("read   rows=%-7d %6lld ms  (the area page's walk of its table in code order, shared, its values held for the sheet)\n",
                static_cast<int>(values.rows.size()), static_cast<long long>(timer.elapsed()));
    check(static_cast<int>(values.rows.size()) == o.rows, "the walk read every row");

    const long faults = pageFaults();
    timer.restart();
    qint64 written = 0;
    int sheetRows = 0;
    {
        DispatchPtr app = orbi::automation::createObject(QStringLiteral("Excel.Application"));
        app->set(QStringLiteral("Visible"), true);
        DispatchPtr books = app->object(QStringLiteral("Workbooks"));
        if (books->get(QStringLiteral("Count")).toInt() == 0)
            books->call(QStringLiteral("Add"));
        DispatchPtr sheet = toDispatch(app->object(QStringLiteral("Worksheets"))->call(QStringLiteral("Item"), 1));
        sheet->set(QStringLiteral("Name"), QStringLiteral("Flächenbilanz"));
        DispatchPtr cells = sheet->object(QStringLiteral("Cells"));
        auto put = [&cells](int row, int column, const QVariant& value) {
            DispatchPtr cell = toDispatch(cells->call(QStringLiteral("Item"), row, column));
            cell->set(QStringLiteral("Value"), value);
        };
        int row = 1;
        put(row, 1, QStringLiteral("Flächenbilanz für C:\\PROJEKT\\SACHDATEN\\BENCH"));
        row += 3;
        put(row, 1, QStringLiteral("Einzelnachweis der Flächen (aufgelistet nach Schlüsselnummer)"));
        row += 2;
        const QStringList heading{"Schlüssel", "Bezeichnung", "Größe m²", "Größe ha", "ID", "NUMMER", "WERT1", "WERT2", "WERT3"};
        for (int c = 0; c < heading.size(); ++c)
            put(row, c + 1, heading.at(c));
        ++row;
        for (const QVariantList& r : values.rows) {
            for (int c = 0; c < r.size(); ++c)
                put(row, c + 1, r.at(c));
            ++row;
        }
        row += 3;
        put(row, 1, QStringLiteral("Kumulierter Nachweis der Flächen (aufgelistet nach Schlüsselnummer)"));
        row += 2;
        for (int c = 0; c < 4; ++c)
            put(row, c + 1, heading.at(c));
        ++row;
        for (const SheetValues::Run& r : values.runs) {
            put(row, 1, r.code);
            put(row, 2, r.designation);
            put(row, 3, r.sum);
            put(row, 4, r.sum / 10000);
            ++row;
        }
        DispatchPtr columns = app->object(QStringLiteral("Columns"));
        for (int c = 2; c <= 5; ++c)
            toDispatch(columns->call(QStringLiteral("Item"), c))->call(QStringLiteral("AutoFit"));
        sheetRows = row - 1;
        written = timer.elapsed();
        // leaving the block drops the last reference: the workbook is saved and handed over
    }
    const qint64 total = timer.elapsed();
    check(!saved.isEmpty() && QFileInfo(saved).size() > 0, "the workbook was saved");
    verdict("excel", o.rows, total,
            QStringLiteral("cells %1 ms, save %2 ms, %3 sheet rows, %4 KB, %5 page faults")
                .arg(written)
                .arg(total - written)
                .arg(sheetRows)
                .arg(QFileInfo(saved).size() / 1024)
                .arg(pageFaults() - faults),
            3000);
    if (!o.keep && !saved.isEmpty())
        QFile::remove(saved);
}

// The page count a PDF file's page tree states ("/Type /Pages ... /Count n").
int pdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    const qsizetype tree = bytes.indexOf("/Type /Pages");
    const qsizetype count = tree < 0 ? -1 : bytes.indexOf("/Count ", tree);
    if (count < 0)
        return 0;
    return bytes.mid(count + 7, 12).split(' ').value(0).toInt();
}

void pdfScenario(const Options& o, const QString& table)
{
    int logged = 0;
    orbi::report::setLogSink([&logged](const QString& line) {
        std::fprintf(stderr, "report-bench: report: %s\n", qPrintable(line));
        ++logged;
    });
    const QString pdf = QDir(o.dir).filePath(QStringLiteral("flbil-bench.pdf"));
    const long faults = pageFaults();
    QElapsedTimer timer;
    timer.start();
    orbi::report::Report report(nullptr, QStringLiteral(ORBI_SOURCE_DIR "/resources/reports/flbil.rpt"), table);
    const qint64 opened = timer.elapsed();
    check(report.IsValid(), "the area layout is valid over the bench table");
    check(report.data().rowCount == o.rows, "the report read every row");
    const bool written = report.renderPdf(pdf);
    const qint64 total = timer.elapsed();
    const int pages = written ? pdfPages(pdf) : 0;
    check(pages > 0, "the PDF has pages");
    check(written && QFileInfo(pdf).size() > 0, "the PDF was written");
    check(logged == 0, "the report logged nothing");
    verdict("pdf", o.rows, total,
            QStringLiteral("read %1 ms, render %2 ms, %3 pages, %4 KB, %5 page faults")
                .arg(opened)
                .arg(total - opened)
                .arg(pages)
                .arg(QFileInfo(pdf).size() / 1024)
                .arg(pageFaults() - faults),
            5000);
    if (!o.keep)
        QFile::remove(pdf);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows") && i + 1 < argc)
            o.rows = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            o.dir = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            o.only = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--keep"))
            o.keep = true;
        else if (!std::strcmp(argv[i], "--strict"))
            o.strict = true;
        else {
            std::fprintf(stderr, "usage: report-bench [--rows N] [--dir DIR] [--only excel|pdf] [--keep] [--strict]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);
    std::optional<QTemporaryDir> temp;
    if (o.dir.isEmpty()) {
        temp.emplace(QDir::tempPath() + QStringLiteral("/report-bench-XXXXXX"));
        temp->setAutoRemove(!o.keep);
        o.dir = temp->path();
    } else {
        QDir().mkpath(o.dir);
    }
    const QString table = QDir(o.dir).filePath(QStringLiteral("FL_BENCH.DBF"));
    try {
        QElapsedTimer t;
        t.start();
        makeAreaTable(table, o.rows);
        std::printf("table  rows=%-7d %6lld ms  (made, not measured against a target)\n", o.rows,
                    static_cast<long long>(t.elapsed()));
        if (o.only.isEmpty() || o.only == QLatin1String("excel"))
            excelScenario(o, table);
        if (o.only.isEmpty() || o.only == QLatin1String("pdf"))
            pdfScenario(o, table);
    } catch (const orbi::xbase::Error& e) {
        std::fprintf(stderr, "report-bench: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const orbi::automation::Error& e) {
        std::fprintf(stderr, "report-bench: %s\n", qPrintable(e.toString()));
        return 1;
    }
    if (!o.keep) {
        QFile::remove(table);
        QFile::remove(QDir(o.dir).filePath(QStringLiteral("FL_BENCH.CDX")));
    }
    if (g_failed)
        return 1;
    return o.strict && g_missed ? 3 : 0;
}
