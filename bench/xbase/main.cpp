// xbase-bench: speed and memory of the table engine in the scenarios the program lives on.
//
//   xbase-bench [--records N] [--long-keys K] [--dir DIR] [--driver DBFCDX|DBFNTX] [--only TEXT] [--keep] [--strict] [--cpu]
//               [--memory]
//
// N (default 1,000,000) is the size of the exclusive table; the shared scenarios work on a table
// of N/10 records and make N/10 operations each. Every scenario prints one line: driver,
// scenario, records, milliseconds, records per second, the outside engine's figure ("bar"),
// the target (twice that), the processor microseconds per record (all threads) and their ratio to
// the bar's (1/bar: it works on one thread), the peak memory so far and the verdict. The counts of every walk and seek are verified, and the indexes
// written by the shared scenarios are checked at the end; a wrong count or a failed check
// ends the run with exit code 1. --strict also fails (exit 3) when a figure misses its target
// or takes more processor time per record than the bar's.
//
// The big-key lines change the name of 20 records of the exclusive table (N records, three
// orders), opened shared, one change after the other: "big-key-change" writes each change, and
// "big-key-put-back" has the system refuse the write into the name's index file that follows the
// change's first page there (an I/O error), so that the change is taken back from the index it had
// begun to write. A put back is to cost about what its change costs, whatever the size of the
// table.
//
// The long-key lines add K records (default 20,000) one by one to a table whose only order is
// on a name that fills the whole key (200 bytes CDX, 256 NTX), the names arriving ascending, in
// random order and as two ascending series interleaved (an import of names in two numbering
// series): two series in turn are to take no longer than one, and far less than random order.
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/intent.h"
#include "platform/xbase/table.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ORBI_CALLGRIND_ZERO() CALLGRIND_ZERO_STATS
#define ORBI_CALLGRIND_DUMP(label) CALLGRIND_DUMP_STATS_AT(label)
#else
#define ORBI_CALLGRIND_ZERO() ((void)0)
#define ORBI_CALLGRIND_DUMP(label) ((void)0)
#endif

using namespace orbi::xbase;

namespace {

// ---- memory ----------------------------------------------------------------------------------

struct Memory {
    long rss = 0; // KB resident
    long anon = 0; // KB of it that belongs to the process alone (heap, stacks)
    long file = 0; // KB of mapped files (page cache shared with the system)
    long peak = 0; // KB high-water mark since the last reset
};

Memory memory()
{
    Memory m;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            long v = 0;
            if (std::sscanf(line, "VmRSS: %ld", &v) == 1)
                m.rss = v;
            else if (std::sscanf(line, "RssAnon: %ld", &v) == 1)
                m.anon = v;
            else if (std::sscanf(line, "RssFile: %ld", &v) == 1)
                m.file = v;
            else if (std::sscanf(line, "VmHWM: %ld", &v) == 1)
                m.peak = v;
        }
        std::fclose(f);
    }
    return m;
}

long g_peakKb = 0; // the process's high-water mark over all resets

// Starts a new high-water mark (Linux: writing 5 to clear_refs resets VmHWM).
void resetPeak()
{
    g_peakKb = std::max(g_peakKb, memory().peak);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// A snapshot that starts a new high-water mark.
Memory startMeasure()
{
    resetPeak();
    return memory();
}

long peakRssKb() { return std::max(g_peakKb, memory().peak); }

// Processor time of the process (user and system), in milliseconds.
double cpuMs()
{
    struct rusage ru;
    ::getrusage(RUSAGE_SELF, &ru);
    auto ms = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0; };
    return ms(ru.ru_utime) + ms(ru.ru_stime);
}

// ---- options and results -------------------------------------------------------------------------

struct Options {
    std::uint32_t records = 1000000;
    std::uint32_t longKeys = 20000;
    QString dir;
    std::vector<Driver> drivers{Driver::DBFCDX, Driver::DBFNTX};
    QString only;
    bool keep = false;
    bool strict = false;
    bool cpu = false;
    bool memory = false;
};

// The outside engine's figures (records per second, per driver), measured side by side on a
// quiet machine with the same scenarios, the same data and the same P_NR permutation; every line
// is to be twice as fast. Its process does the work on one thread, so its processor time per
// record is the inverse of its rate: ours is to be no more than that.
struct Bar {
    const char* scenario;
    double cdx;
    double ntx;
};
constexpr double kFactor = 2;
const Bar kBars[] = {
    {"append-exclusive", 332000, 337000},
    {"index-upper-pname", 2050000, 2320000},
    {"index-str-pnr", 3030000, 3280000},
    {"index-pnr", 4200000, 4760000},
    {"seek-exclusive", 130000, 158000},
    {"skip-order-exclusive", 7190000, 4930000},
    {"skip-natural-fields", 428000, 417000},
    {"shared-seek", 96000, 110000},
    {"shared-skip-order", 193000, 199000},
    {"shared-replace", 105000, 104000},
    {"shared-key-replace", 26000, 39000},
    {"shared-append-3-orders", 15000, 19000},
    {"shared-memo-write", 43000, 47000},
};

const Bar* barOf(const char* scenario)
{
    for (const Bar& b : kBars)
        if (std::strcmp(b.scenario, scenario) == 0)
            return &b;
    return nullptr;
}

int g_failures = 0; // wrong counts, failed checks
int g_slow = 0; // figures below their target, or more processor time per record than the bar's

[[noreturn]] void usage(int code)
{
    std::fprintf(code ? stderr : stdout,
                 "usage: xbase-bench [--records N] [--long-keys K] [--dir DIR] [--driver DBFCDX|DBFNTX] [--only TEXT] [--keep] [--strict]\n"
                 "                   [--cpu] [--memory]\n"
                 "  --records N   records of the exclusive table (default 1000000); shared scenarios use N/10\n"
                 "  --long-keys K records of the long-key scenarios (default 20000)\n"
                 "  --dir DIR     folder for the temporary tables (default: the system's temporary folder)\n"
                 "  --driver D    run one driver only (may be given twice)\n"
                 "  --only TEXT   run only the scenarios whose name contains TEXT (setup steps still run;\n"
                 "                the exclusive and the shared table are skipped when none of their scenarios is wanted)\n"
                 "  --keep        leave the tables in place\n"
                 "  --strict      exit 3 when a figure misses its target or takes more processor time than the bar\n"
                 "  --cpu         add the processor and wall time of each scenario in milliseconds\n"
                 "  --memory      add the resident memory after each scenario (the process's own and mapped files)\n");
    std::exit(code);
}

Options parseOptions(int argc, char** argv)
{
    Options o;
    bool driverGiven = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        auto value = [&]() -> QString {
            if (i + 1 >= argc)
                usage(2);
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (a == QLatin1String("--records")) {
            bool ok = false;
            const qulonglong n = value().toULongLong(&ok);
            if (!ok || n < 10 || n > 50000000)
                usage(2);
            o.records = static_cast<std::uint32_t>(n);
        } else if (a == QLatin1String("--long-keys")) {
            bool ok = false;
            const qulonglong n = value().toULongLong(&ok);
            if (!ok || n < 10 || n > 50000000)
                usage(2);
            o.longKeys = static_cast<std::uint32_t>(n);
        } else if (a == QLatin1String("--dir")) {
            o.dir = value();
        } else if (a == QLatin1String("--driver")) {
            if (!driverGiven)
                o.drivers.clear();
            driverGiven = true;
            try {
                o.drivers.push_back(driverFromName(value()));
            } catch (const Error&) {
                usage(2);
            }
        } else if (a == QLatin1String("--only")) {
            o.only = value();
        } else if (a == QLatin1String("--keep")) {
            o.keep = true;
        } else if (a == QLatin1String("--strict")) {
            o.strict = true;
        } else if (a == QLatin1String("--cpu")) {
            o.cpu = true;
        } else if (a == QLatin1String("--memory")) {
            o.memory = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage(0);
        } else {
            usage(2);
        }
    }
    return o;
}

// ---- test data ----------------------------------------------------------------------------------

// A bijection of 1..n that looks random: record i holds project number nr(i), every number once.
class Numbering {
public:
    explicit Numbering(std::uint32_t n)
        : m_n(n)
    {
        m_a = 2654435761u % n;
        if (m_a < 2)
            m_a = 2;
        while (std::gcd<std::uint64_t, std::uint64_t>(m_a, n) != 1)
            ++m_a;
    }
    std::uint32_t nr(std::uint64_t i) const { return static_cast<std::uint32_t>(((i - 1) * m_a + 12345u) % m_n) + 1; }

private:
    std::uint64_t m_n;
    std::uint64_t m_a = 1;
};

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

const char* const kWords[] = {"Bebauungsplan", "Änderung",  "Mühlenweg", "Ortsmitte", "Gewerbegebiet", "Straße",   "Öschle",
                              "Nord",          "Süd",       "Überplanung", "am Bach", "Wohnen",        "Zentrum",  "Erweiterung",
                              "Äußere Au",     "Kirchgasse", "Sportplatz", "Hölzle",  "Ried",          "Unterdorf", "Ziegelhütte",
                              "Bahnhof",       "Lindenstr.", "Gartenweg",  "Schule",  "Kita",          "Feld",      "Grün",
                              "Mischgebiet",   "Sondergebiet", "Ost",      "West"};
constexpr std::uint64_t kWordCount = sizeof kWords / sizeof kWords[0];

// The words converted once: the figures are the engine's, not the text conversions of the harness.
const QString& word(std::uint64_t i)
{
    static const std::vector<QString> words = [] {
        std::vector<QString> w;
        for (const char* s : kWords)
            w.push_back(QString::fromUtf8(s));
        return w;
    }();
    return words[i % kWordCount];
}

QString nameFor(std::uint32_t nr, std::uint64_t salt = 0)
{
    const std::uint64_t h = mix(nr ^ (salt << 40));
    return word(h) + QLatin1Char(' ') + word(h >> 8) + QLatin1Char(' ') + QString::number(nr);
}

QDate dateFor(std::uint32_t nr) { return QDate(1990, 1, 1).addDays(static_cast<qint64>(mix(nr) % 12000)); }

QString textFor(std::uint32_t nr, std::uint64_t salt = 0)
{
    return QLatin1String("Bemerkung ") + QString::number(nr) + QLatin1String(" zur Planung, Stand ") + QString::number(salt);
}

QString memoFor(std::uint32_t nr, std::uint64_t salt)
{
    const int words = 10 + static_cast<int>(mix(nr + salt) % 40); // 100 to 500 bytes
    QString s;
    s.reserve(words * 11);
    for (int i = 0; i < words; ++i) {
        s += word(mix(nr + static_cast<std::uint64_t>(i)));
        s += QLatin1Char(' ');
    }
    return s;
}

QString strKey(std::uint32_t nr) { return QString::number(nr).rightJustified(8, QLatin1Char(' ')); }

const Structure kStructure{{QStringLiteral("P_NAME"), 'C', 40, 0},
                           {QStringLiteral("P_NR"), 'N', 8, 0},
                           {QStringLiteral("DATUM"), 'D', 8, 0},
                           {QStringLiteral("TEXT"), 'C', 60, 0},
                           {QStringLiteral("NOTIZ"), 'M', 10, 0}};
enum Field { F_NAME = 0, F_NR = 1, F_DATUM = 2, F_TEXT = 3, F_NOTIZ = 4 };

struct OrderSpec {
    const char* tag;
    const char* expr;
    const char* scenario;
};
const OrderSpec kOrders[] = {{"PNAME", "UPPER(P_NAME)", "index-upper-pname"},
                             {"PNRS", "STR(P_NR,8,0)", "index-str-pnr"},
                             {"PNR", "P_NR", "index-pnr"}};

// ---- the runner -------------------------------------------------------------------------------------

class Bench {
public:
    explicit Bench(const Options& o)
        : m_o(o)
    {
    }

    bool wanted(const char* scenario) const { return m_o.only.isEmpty() || QLatin1String(scenario).contains(m_o.only); }

    // Runs body (which returns the number of records it handled) and prints the line. Under
    // callgrind each body's instructions are a dump of their own, named after driver and scenario
    // (valgrind --tool=callgrind; outside valgrind the requests cost nothing).
    void run(Driver d, const char* scenario, std::uint64_t expected, const std::function<std::uint64_t()>& body)
    {
        resetPeak();
        const double c0 = cpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        ORBI_CALLGRIND_ZERO();
        const std::uint64_t n = body();
        ORBI_CALLGRIND_DUMP(qPrintable(driverName(d) + QLatin1Char(' ') + QLatin1String(scenario)));
        const auto t1 = std::chrono::steady_clock::now();
        const double cpu = cpuMs() - c0;
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const double rate = ms > 0 ? static_cast<double>(n) * 1000.0 / ms : 0;
        const Bar* bar = barOf(scenario);
        const double reference = bar ? (d == Driver::DBFCDX ? bar->cdx : bar->ntx) : 0;
        const double target = reference * kFactor;
        // processor time per record (every thread of the process), and against the bar's: its
        // one thread spends 1/rate seconds on a record
        const double cpuPerRecord = n > 0 ? cpu * 1000.0 / static_cast<double>(n) : 0; // microseconds
        const double cpuRatio = bar && n > 0 ? cpuPerRecord * reference / 1e6 : 0;
        const char* verdict = "ok";
        if (n != expected) {
            verdict = "WRONG-COUNT";
            ++g_failures;
        } else if (bar && rate < target) {
            verdict = "below-target";
            ++g_slow;
        } else if (bar && cpuRatio > 1) {
            verdict = "more-cpu-than-bar";
            ++g_slow;
        }
        const long peakMb = (memory().peak + 1023) / 1024;
        std::printf("%-7s %-24s %9" PRIu64 " %10.1f %11.0f %10.0f %9.0f %11.3f %7.2f %7ld  %s", qPrintable(driverName(d)), scenario, n, ms,
                    rate, reference, target, cpuPerRecord, cpuRatio, peakMb, verdict);
        if (n != expected)
            std::printf(" (expected %" PRIu64 ")", expected);
        if (m_o.cpu)
            std::printf(" cpu %.1f ms of %.1f ms", cpu, ms);
        if (m_o.memory) {
            const Memory mem = memory();
            std::printf(" rss %ld KB (anonymous %ld, mapped files %ld)", mem.rss, mem.anon, mem.file);
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    // Resident memory before and after a step: the process's own memory (anonymous) and the
    // pages of mapped files, which belong to the system's page cache.
    void memoryLine(Driver d, const char* what, const Memory& before)
    {
        const Memory after = memory();
        std::printf("#  %-7s %-34s RSS %7ld -> %7ld KB: anonymous %+ld KB, mapped files %+ld KB; peak %ld KB\n",
                    qPrintable(driverName(d)), what, before.rss, after.rss, after.anon - before.anon, after.file - before.file,
                    after.peak);
        std::fflush(stdout);
    }

    void failure(const QString& what)
    {
        std::printf("FAILED: %s\n", qPrintable(what));
        std::fflush(stdout);
        ++g_failures;
    }

    void runDriver(Driver d, const QString& folder);

private:
    void fill(Table& t, const Numbering& numbering, std::uint32_t n);
    void exclusiveScenarios(Driver d, const QString& path);
    void longKeyScenarios(Driver d, const QString& folder);
    void sharedScenarios(Driver d, const QString& path);
    void putBackScenarios(Driver d, const QString& path);
    std::unique_ptr<Table> openTable(Driver d, const QString& path, bool shared);
    int orderOf(Table& t, const char* tag);

    const Options& m_o;
};

void Bench::fill(Table& t, const Numbering& numbering, std::uint32_t n)
{
    for (std::uint32_t i = 1; i <= n; ++i) {
        const std::uint32_t nr = numbering.nr(i);
        t.append();
        t.fieldPut(F_NAME, nameFor(nr));
        t.fieldPut(F_NR, nr);
        t.fieldPut(F_DATUM, dateFor(nr));
        t.fieldPut(F_TEXT, textFor(nr));
    }
    t.commit();
}

std::unique_ptr<Table> Bench::openTable(Driver d, const QString& path, bool shared)
{
    OpenOptions o;
    o.driver = d;
    o.shared = shared;
    auto t = Table::open(path, o);
    if (d == Driver::DBFNTX) {
        const QString dir = QFileInfo(path).absolutePath();
        for (const OrderSpec& s : kOrders) {
            const QString ntx = dir + QLatin1Char('/') + QLatin1String(s.tag) + QStringLiteral(".NTX");
            if (QFileInfo::exists(ntx))
                t->addIndex(ntx);
        }
    }
    return t;
}

int Bench::orderOf(Table& t, const char* tag)
{
    int n = t.orderNumber(QLatin1String(tag));
    if (n == 0) { // NTX orders may carry no name: find them by their file
        for (int i = 1; i <= t.orderCount(); ++i)
            if (QFileInfo(t.orderInfo(i).bagPath).completeBaseName().compare(QLatin1String(tag), Qt::CaseInsensitive) == 0)
                n = i;
    }
    if (n == 0)
        throw Error(EG_NOORDER, QStringLiteral("order %1 is missing").arg(QLatin1String(tag)), t.path());
    return n;
}

void Bench::exclusiveScenarios(Driver d, const QString& path)
{
    const std::uint32_t n = m_o.records;
    const Numbering numbering(n);
    Table::create(path, kStructure, d);

    // Appending without an index (the table is created empty, so setup and scenario coincide).
    run(d, "append-exclusive", n, [&]() -> std::uint64_t {
        auto t = openTable(d, path, false);
        fill(*t, numbering, n);
        t->close();
        return n;
    });

    // Index builds, one after the other on the same table.
    {
        auto t = openTable(d, path, false);
        for (const OrderSpec& s : kOrders) {
            run(d, s.scenario, n, [&]() -> std::uint64_t {
                t->createOrder(QLatin1String(s.tag), QString(), QLatin1String(s.expr));
                t->commit();
                return n;
            });
        }
        t->close();
    }

    // Opening costs the header and the pages touched, not the table.
    const Memory beforeOpen = startMeasure();
    auto t = openTable(d, path, false);
    memoryLine(d, "open (exclusive, 3 orders)", beforeOpen);
    if (t->recCount() != n)
        failure(QStringLiteral("%1: %2 records after the appends, expected %3").arg(driverName(d)).arg(t->recCount()).arg(n));

    if (wanted("seek-exclusive")) {
        t->setOrder(orderOf(*t, "PNRS"));
        std::mt19937 rng(4711);
        std::uniform_int_distribution<std::uint32_t> pick(1, n);
        run(d, "seek-exclusive", n, [&]() -> std::uint64_t {
            std::uint64_t found = 0;
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t nr = pick(rng);
                if (t->seek(strKey(nr)))
                    ++found;
                if (i % 4099 == 0 && t->fieldGet(F_NR).toUInt() != nr)
                    failure(QStringLiteral("seek of %1 landed on record %2").arg(nr).arg(t->recNo()));
            }
            return found;
        });
    }

    if (wanted("skip-order-exclusive")) {
        t->setOrder(orderOf(*t, "PNAME"));
        const Memory before = startMeasure();
        run(d, "skip-order-exclusive", n, [&]() -> std::uint64_t {
            std::uint64_t count = 0;
            for (t->goTop(); !t->eof(); t->skip(1))
                ++count;
            return count;
        });
        memoryLine(d, "skip in index order", before);
    }

    if (wanted("skip-natural-fields")) {
        t->setOrder(0);
        const Memory before = startMeasure();
        run(d, "skip-natural-fields", n, [&]() -> std::uint64_t {
            std::uint64_t count = 0;
            double sum = 0;
            for (t->goTop(); !t->eof(); t->skip(1)) {
                const QString name = t->fieldGet(F_NAME).toString();
                sum += t->fieldGet(F_NR).toDouble();
                const QDate date = t->fieldGet(F_DATUM).toDate();
                const QString text = t->fieldGet(F_TEXT).toString();
                const QString memo = t->fieldGet(F_NOTIZ).toString();
                if (name.isEmpty() || !date.isValid() || text.isEmpty() || !memo.isEmpty())
                    failure(QStringLiteral("record %1 reads wrong").arg(t->recNo()));
                ++count;
            }
            const double expected = static_cast<double>(n) * (static_cast<double>(n) + 1) / 2;
            if (sum != expected)
                failure(QStringLiteral("the project numbers add up to %1, expected %2").arg(sum, 0, 'f', 0).arg(expected, 0, 'f', 0));
            return count;
        });
        memoryLine(d, "skip in natural order with fields", before);
    }
    t->close();
    putBackScenarios(d, path);
}

// The system refuses the first write into one file after a page of it was written (an I/O error,
// that one write's), through the engine's write hook: the change's next page or its counter.
class RefusedWrite {
public:
    explicit RefusedWrite(const QString& file)
    {
        s_file = file;
        s_pageWritten = false;
        s_came = false;
        g_writeHook = &hook;
        g_faultHook = &pageWritten;
    }
    ~RefusedWrite()
    {
        g_writeHook = nullptr;
        g_faultHook = nullptr;
        s_file.clear();
    }
    RefusedWrite(const RefusedWrite&) = delete;
    RefusedWrite& operator=(const RefusedWrite&) = delete;
    static bool came() { return s_came; }

private:
    static void pageWritten(const char* point)
    {
        if (std::strcmp(point, "index:page") == 0)
            s_pageWritten = true;
    }
    static void hook(const QString& path)
    {
        if (!s_pageWritten || s_came || path != s_file)
            return;
        s_came = true;
        throw Error(EG_WRITE, QStringLiteral("Write error"), path, EIO);
    }
    static inline QString s_file;
    static inline bool s_pageWritten = false;
    static inline bool s_came = false;
};

void Bench::putBackScenarios(Driver d, const QString& path)
{
    if (!wanted("big-key-change") && !wanted("big-key-put-back"))
        return;
    constexpr std::uint32_t kChanges = 20;
    const std::uint32_t n = m_o.records;
    const Numbering numbering(n);
    auto t = openTable(d, path, true);
    const int pname = orderOf(*t, "PNAME");
    const QString bag = t->orderInfo(pname).bagPath;
    t->setOrder(pname);
    std::mt19937 rng(4713);
    std::uniform_int_distribution<std::uint32_t> pick(1, n);
    std::map<std::uint32_t, QString> renamed; // the names the lines wrote
    std::uint64_t round = 100;
    auto keyChanges = [&](const char* scenario, bool refuse) {
        if (!wanted(scenario))
            return;
        ++round;
        std::vector<std::uint32_t> changed;
        // the engine's words on each put back, read here instead of filling the output
        QStringList said;
        setLogSink([&](const QString& line) { said << line; });
        struct Unset {
            ~Unset() { setLogSink({}); }
        } unset;
        run(d, scenario, kChanges, [&]() -> std::uint64_t {
            for (std::uint32_t i = 0; i < kChanges; ++i) {
                const std::uint32_t r = pick(rng);
                t->goTo(r);
                if (!t->lockRecord())
                    continue;
                t->fieldPut(F_NAME, nameFor(r, round));
                if (refuse) {
                    RefusedWrite refused(bag);
                    try {
                        t->commit();
                    } catch (const Error& e) {
                        if (RefusedWrite::came() && e.genCode() == EG_WRITE)
                            changed.push_back(r);
                    }
                } else {
                    t->commit();
                    changed.push_back(r);
                    renamed[r] = nameFor(r, round);
                }
                t->unlock(); // a change that failed is dropped
            }
            return changed.size();
        });
        // each record under the name it has now (a refused change's name: the one it had), in the
        // order under its key
        for (const std::uint32_t r : changed) {
            t->setOrder(0);
            t->goTo(r);
            const auto it = renamed.find(r);
            const QString want = it != renamed.end() ? it->second : nameFor(numbering.nr(r));
            const QByteArray key = t->currentKey(pname);
            bool found = t->fieldGet(F_NAME).toString().trimmed() == want;
            t->setOrder(pname);
            found = found && t->seek(QString::fromLatin1(key), false, false, true);
            while (found && t->recNo() != r) {
                t->skip(1);
                found = !t->eof() && t->currentKey(pname) == key;
            }
            if (!found)
                failure(QStringLiteral("%1 %2: record %3 is not found under %4").arg(driverName(d), QLatin1String(scenario)).arg(r).arg(want));
        }
        // every refused change taken back from the index it had begun, none by a rebuild
        const auto takenBack = said.filter(QStringLiteral("was taken back from the index")).size();
        if (takenBack != static_cast<qsizetype>(refuse ? changed.size() : 0) || !said.filter(QStringLiteral("rebuilt")).isEmpty())
            failure(QStringLiteral("%1 %2: %3 changes taken back, the engine said: %4")
                        .arg(driverName(d), QLatin1String(scenario))
                        .arg(takenBack)
                        .arg(said.mid(0, 3).join(QStringLiteral(" / "))));
    };
    keyChanges("big-key-change", false);
    keyChanges("big-key-put-back", true);
    t->close();
}

void Bench::sharedScenarios(Driver d, const QString& path)
{
    const std::uint32_t m = std::max<std::uint32_t>(1, m_o.records / 10);
    const Numbering numbering(m);
    Table::create(path, kStructure, d);
    {
        auto t = openTable(d, path, false);
        fill(*t, numbering, m);
        for (const OrderSpec& s : kOrders)
            t->createOrder(QLatin1String(s.tag), QString(), QLatin1String(s.expr));
        t->close();
    }

    const Memory beforeOpen = startMeasure();
    auto t = openTable(d, path, true);
    memoryLine(d, "open (shared, 3 orders)", beforeOpen);
    const int pname = orderOf(*t, "PNAME");
    const int pnrs = orderOf(*t, "PNRS");
    std::mt19937 rng(815);
    std::uniform_int_distribution<std::uint32_t> pick(1, m);

    if (wanted("shared-seek")) {
        t->setOrder(pnrs);
        run(d, "shared-seek", m, [&]() -> std::uint64_t {
            std::uint64_t found = 0;
            for (std::uint32_t i = 0; i < m; ++i) {
                const std::uint32_t nr = pick(rng);
                if (t->seek(strKey(nr)))
                    ++found;
                if (i % 997 == 0 && t->fieldGet(F_NR).toUInt() != nr)
                    failure(QStringLiteral("shared seek of %1 landed on record %2").arg(nr).arg(t->recNo()));
            }
            return found;
        });
    }

    if (wanted("shared-skip-order")) {
        t->setOrder(pname);
        run(d, "shared-skip-order", m, [&]() -> std::uint64_t {
            std::uint64_t count = 0;
            for (t->goTop(); !t->eof(); t->skip(1))
                ++count;
            return count;
        });
    }

    t->setOrder(pname);
    std::uint64_t round = 1;
    auto lockedChange = [&](const char* scenario, const std::function<void(std::uint32_t)>& change) {
        if (!wanted(scenario))
            return;
        ++round;
        run(d, scenario, m, [&]() -> std::uint64_t {
            std::uint64_t done = 0;
            for (std::uint32_t i = 0; i < m; ++i) {
                const std::uint32_t r = pick(rng);
                t->goTo(r);
                if (!t->lockRecord())
                    continue;
                change(r);
                t->commit();
                t->unlock();
                ++done;
            }
            return done;
        });
    };
    lockedChange("shared-replace", [&](std::uint32_t r) { t->fieldPut(F_TEXT, textFor(r, round)); });
    lockedChange("shared-key-replace", [&](std::uint32_t r) { t->fieldPut(F_NAME, nameFor(r, round)); });

    std::uint32_t appended = 0;
    if (wanted("shared-append-3-orders")) {
        run(d, "shared-append-3-orders", m, [&]() -> std::uint64_t {
            for (std::uint32_t i = 1; i <= m; ++i) {
                const std::uint32_t nr = m + i;
                t->append();
                t->fieldPut(F_NAME, nameFor(nr));
                t->fieldPut(F_NR, nr);
                t->fieldPut(F_DATUM, dateFor(nr));
                t->fieldPut(F_TEXT, textFor(nr));
                t->commit();
                t->unlock();
                ++appended;
            }
            return appended;
        });
    }

    lockedChange("shared-memo-write", [&](std::uint32_t r) { t->fieldPut(F_NOTIZ, memoFor(r, round)); });
    t->close();

    // What the shared scenarios wrote must hold together: record count, every order, every memo.
    const Memory beforeCheck = startMeasure();
    auto x = openTable(d, path, false);
    if (x->recCount() != m + appended)
        failure(QStringLiteral("%1: %2 records in the shared table, expected %3").arg(driverName(d)).arg(x->recCount()).arg(m + appended));
    const QString fault = x->check();
    if (!fault.isEmpty())
        failure(QStringLiteral("%1: check of the shared table: %2").arg(driverName(d), fault));
    x->close();
    memoryLine(d, "check of the shared table", beforeCheck);
}

// Names that fill the whole key, no blank tail: a CDX leaf or interior page holds only two of
// them, so the tree is deep and every split shows.
void Bench::longKeyScenarios(Driver d, const QString& folder)
{
    static const struct {
        const char* scenario;
        int arrival; // 0 ascending, 1 random, 2 two series interleaved
    } kArrivals[] = {{"long-keys-ascending", 0}, {"long-keys-random", 1}, {"long-keys-interleaved", 2}};
    const std::uint32_t n = m_o.longKeys;
    const int keyLen = d == Driver::DBFCDX ? 200 : 256;
    const int fieldLen = std::min(keyLen, 254);
    const QString filler = QStringLiteral("BEBAUUNGSPLAN NORDSTADT ").repeated(12);
    for (const auto& a : kArrivals) {
        if (!wanted(a.scenario))
            continue;
        const QString dir = folder + QLatin1Char('/') + QLatin1String(a.scenario);
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/NAMES.DBF");
        Table::create(path, {{QStringLiteral("NAME"), 'C', fieldLen, 0}}, d);
        QString expr = QStringLiteral("NAME");
        if (keyLen > fieldLen)
            expr += QStringLiteral("+\"%1\"").arg(QString(keyLen - fieldLen, QLatin1Char('X')));
        {
            auto t = openTable(d, path, false);
            t->createOrder(QStringLiteral("NAME"), QString(), expr);
            t->close();
        }
        std::vector<QString> names(n);
        std::vector<std::uint32_t> nrs(n);
        std::iota(nrs.begin(), nrs.end(), 1u);
        if (a.arrival == 1)
            std::shuffle(nrs.begin(), nrs.end(), std::mt19937(4712));
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t nr = nrs[i];
            const QString head = a.arrival == 2 ? QLatin1Char(i % 2 ? 'B' : 'A') + QString::number(i / 2 + 1).rightJustified(8, QLatin1Char('0'))
                                                : QLatin1Char('A') + QString::number(nr).rightJustified(8, QLatin1Char('0'));
            names[i] = (head + filler).left(fieldLen);
        }
        auto t = openTable(d, path, false);
        if (d == Driver::DBFNTX)
            t->addIndex(dir + QStringLiteral("/NAME.NTX"));
        run(d, a.scenario, n, [&]() -> std::uint64_t {
            for (std::uint32_t i = 0; i < n; ++i) { // committed one by one, as an import does
                t->append();
                t->fieldPut(0, names[i]);
                t->commit();
            }
            return n;
        });
        const QString fault = t->check();
        if (!fault.isEmpty())
            failure(QStringLiteral("%1: check after %2: %3").arg(driverName(d), QLatin1String(a.scenario), fault));
        t->close();
    }
}

void Bench::runDriver(Driver d, const QString& folder)
{
    QDir().mkpath(folder);
    // separate folders: NTX orders are files named after their tags
    QDir().mkpath(folder + QStringLiteral("/shared"));
    // the exclusive table is set up only when one of its scenarios is wanted
    static const char* const exclusive[] = {"append-exclusive",    "index-upper-pname",    "index-str-pnr",      "index-pnr",
                                            "seek-exclusive",      "skip-order-exclusive", "skip-natural-fields", "big-key-change",
                                            "big-key-put-back"};
    if (std::any_of(std::begin(exclusive), std::end(exclusive), [&](const char* s) { return wanted(s); }))
        exclusiveScenarios(d, folder + QStringLiteral("/BENCH.DBF"));
    static const char* const shared[] = {"shared-seek",         "shared-skip-order",      "shared-replace",
                                         "shared-key-replace", "shared-append-3-orders", "shared-memo-write"};
    if (std::any_of(std::begin(shared), std::end(shared), [&](const char* s) { return wanted(s); }))
        sharedScenarios(d, folder + QStringLiteral("/shared/SHARED.DBF"));
    longKeyScenarios(d, folder + QStringLiteral("/long"));
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parseOptions(argc, argv);
    const QString parent = o.dir.isEmpty() ? QDir::tempPath() : o.dir;
    const QString work = QDir(parent).absoluteFilePath(QStringLiteral("xbase-bench-%1").arg(::getpid()));
    if (!QDir().mkpath(work)) {
        std::fprintf(stderr, "xbase-bench: cannot create %s\n", qPrintable(work));
        return 2;
    }

#if defined(__SANITIZE_ADDRESS__)
    const char* build = "sanitizer build, figures not meaningful";
#elif defined(NDEBUG)
    const char* build = "release build";
#else
    const char* build = "debug build, figures not meaningful";
#endif
    std::printf("# xbase-bench: %u records exclusive, %u shared, folder %s (%s)\n", o.records, std::max<std::uint32_t>(1, o.records / 10),
                qPrintable(work), build);
    std::printf("%-7s %-24s %9s %10s %11s %10s %9s %11s %7s %7s  %s\n", "driver", "scenario", "records", "ms", "records/s", "bar", "target",
                "cpu-us/rec", "cpu/bar", "peak-MB", "verdict");

    Bench bench(o);
    int rc = 0;
    for (Driver d : o.drivers) {
        try {
            bench.runDriver(d, work + QLatin1Char('/') + driverName(d).toLower());
        } catch (const Error& e) {
            std::printf("FAILED: %s: %s\n", qPrintable(driverName(d)), qPrintable(e.message()));
            rc = 1;
        }
    }
    std::printf("# peak RSS %ld KB\n", peakRssKb());
    if (!o.keep)
        QDir(work).removeRecursively();
    if (g_failures)
        rc = 1;
    else if (rc == 0 && o.strict && g_slow)
        rc = 3;
    return rc;
}
