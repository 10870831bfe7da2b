// Readers after the last writer died: a shared handle, read-only or not, that meets the change a
// stopped writer left half made finishes it (or has it finished) before it reads on, so that what
// it reads is what the repaired table gives. A writer stopped at every step of an append, a key
// change and a memo change, with a reader that had read the table before; the same with a reader
// that may not write the files (it reads a repaired copy); xbase-tool's check and reads; then
// writers killed at random points while a reader goes on alone.
#include "stopped_writer.h"

#include <QElapsedTimer>

#include <atomic>
#include <random>
#include <signal.h>
#include <sys/mman.h>

using namespace orbi::xbase;
using namespace xbt;

namespace {

// Everything a reader can see of the table: the record count, every order walked forwards with
// the records' values, backwards, and the key of every record sought in every order.
QStringList snapshot(Table& t)
{
    QStringList out;
    const std::uint32_t count = t.recCount();
    out << QStringLiteral("records %1").arg(count);
    for (int o = 1; o <= t.orderCount(); ++o) {
        t.setOrder(o);
        for (t.goTop(); !t.eof(); t.skip(1))
            out << QStringLiteral("order %1: %2 %3 %4 %5")
                       .arg(o)
                       .arg(t.recNo())
                       .arg(t.fieldGet(0).toString().trimmed())
                       .arg(t.fieldGet(1).toInt())
                       .arg(t.fieldGet(2).toString().size());
        for (t.goBottom(); !t.eof() && !t.bof(); t.skip(-1))
            out << QStringLiteral("order %1 backwards: %2").arg(o).arg(t.recNo());
        for (std::uint32_t r = 1; r <= count; ++r) {
            t.goTo(r);
            const QByteArray key = t.currentKey(o);
            const bool found = t.seek(key, false, false, true);
            out << QStringLiteral("order %1 seek of record %2: %3").arg(o).arg(r).arg(found ? t.recNo() : 0);
        }
    }
    t.setOrder(1);
    return out;
}

QStringList differences(const QStringList& got, const QStringList& want)
{
    QStringList d;
    for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i) {
        const QString g = i < got.size() ? got[i] : QStringLiteral("(nothing)");
        const QString w = i < want.size() ? want[i] : QStringLiteral("(nothing)");
        if (g != w)
            d << QStringLiteral("read \"%1\", the repaired table has \"%2\"").arg(g, w);
    }
    return d;
}

// The table as a writable handle leaves it once it has finished everything left behind.
QStringList repaired(const IntentTable& table)
{
    auto w = table.open();
    const QString fault = w->check();
    EXPECT_EQ(fault, QString()) << "the table is not consistent even after the repair";
    return snapshot(*w);
}

enum class Reader { ReadOnly, Writable };

struct ReaderCase {
    Driver driver;
    Op op;
    const char* point;
    Reader reader;
};

class StoppedWriterReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(StoppedWriterReaderTest, ReadsWhatTheRepairedTableHolds)
{
    const ReaderCase c = GetParam();
    QTemporaryDir dir;
    IntentTable table(dir.path(), c.driver);
    LogLines log;
    // the reader has read everything before: its cached pages are those before the change
    auto reader = table.open(true, c.reader == Reader::ReadOnly);
    const QStringList before = snapshot(*reader);
    ASSERT_EQ(stopWriterAt(table, c.point, c.op, 7, 5), kStopped) << "the writer never came to " << c.point;

    const QStringList got = snapshot(*reader);
    const QStringList want = repaired(table);
    const QStringList wrong = differences(got, want);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " wrong results, the first: " << wrong.mid(0, 5).join(QLatin1Char('\n')).toStdString()
                                 << "\nlog:\n"
                                 << log.join(QLatin1Char('\n')).toStdString();
    // the stopped change is finished (from its intent on), not undone
    const bool valuesKnown = std::strncmp(c.point, "append:", 7) != 0;
    EXPECT_EQ(got.join(QLatin1Char('\n')).contains(QLatin1String(" Neu 5 ")), valuesKnown);
    if (std::strcmp(c.point, "append:intent") != 0) { // else nothing of the change reached the table
        EXPECT_NE(got, before);
    }
}

std::vector<ReaderCase> readerCases()
{
    std::vector<ReaderCase> r;
    for (Reader reader : {Reader::ReadOnly, Reader::Writable})
        for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
            for (Op op : {Op::Append, Op::KeyChange, Op::MemoChange}) {
                if (op == Op::Append)
                    for (const char* p : {"append:intent", "append:blank", "append:reserved"})
                        r.push_back({d, op, p, reader});
                for (const char* p : {"flush:intent", "flush:record", "index:page", "index:pages", "flush:bag", "flush:indexes"})
                    r.push_back({d, op, p, reader});
            }
    return r;
}

INSTANTIATE_TEST_SUITE_P(Points, StoppedWriterReaderTest, ::testing::ValuesIn(readerCases()), [](const auto& info) {
    return std::string(info.param.reader == Reader::ReadOnly ? "ReadOnly" : "Writable") + stopName(info.param.driver, info.param.op, info.param.point);
});

// ---- a reader that may not write the files ---------------------------------------------------------

enum class Opened { SharedBefore, ExclusiveAfter };

struct NoRightsCase {
    Driver driver;
    Op op;
    const char* point;
    Opened opened;
};

class NoRightsReaderTest : public ::testing::TestWithParam<NoRightsCase> {};

// It reads a private repaired copy, check still tells what the files hold, and once a writer has
// finished the change the handle reads the files again.
TEST_P(NoRightsReaderTest, ReadsARepairedCopyUntilAWriterRepairs)
{
    const NoRightsCase c = GetParam();
    QTemporaryDir dir;
    IntentTable table(dir.path(), c.driver);
    LogLines log;
    std::unique_ptr<Table> reader;
    if (c.opened == Opened::SharedBefore) {
        reader = table.open(true, true);
        snapshot(*reader);
    }
    ASSERT_EQ(stopWriterAt(table, c.point, c.op, 7, 5), kStopped) << "the writer never came to " << c.point;
    g_faultHook = refuseRepairAside;
    struct Restore {
        ~Restore() { g_faultHook = nullptr; }
    } restore;
    if (c.opened == Opened::ExclusiveAfter)
        reader = table.open(false, true);

    const QStringList got = snapshot(*reader);
    EXPECT_FALSE(reader->check().isEmpty()) << "check took the copy for the files";
    EXPECT_EQ(log.filter(QStringLiteral("reads a repaired copy")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    if (c.opened == Opened::ExclusiveAfter)
        reader.reset(); // the writer cannot open the table beside it
    const QStringList want = repaired(table);
    const QStringList wrong = differences(got, want);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " wrong results, the first: " << wrong.mid(0, 5).join(QLatin1Char('\n')).toStdString()
                                 << "\nlog:\n"
                                 << log.join(QLatin1Char('\n')).toStdString();
    if (reader) {
        EXPECT_EQ(snapshot(*reader), want) << "after the repair by the writer";
        EXPECT_EQ(reader->check(), QString());
    }
}

std::vector<NoRightsCase> noRightsCases()
{
    std::vector<NoRightsCase> r;
    for (Opened opened : {Opened::SharedBefore, Opened::ExclusiveAfter})
        for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
            for (Op op : {Op::Append, Op::KeyChange, Op::MemoChange})
                for (const char* p : {"append:blank", "append:reserved", "flush:intent", "flush:record", "index:page", "flush:bag"})
                    if (op == Op::Append || std::strncmp(p, "append", 6) != 0)
                        r.push_back({d, op, p, opened});
    return r;
}

INSTANTIATE_TEST_SUITE_P(Points, NoRightsReaderTest, ::testing::ValuesIn(noRightsCases()), [](const auto& info) {
    return std::string(info.param.opened == Opened::SharedBefore ? "SharedBefore" : "ExclusiveAfter")
        + stopName(info.param.driver, info.param.op, info.param.point);
});

// Nor can it make the copy: the temporary folder cannot be written (full, or not permitted). Each
// try reads the whole table, so it is made once for what the files hold (and the index files the
// handle has open): the reader goes on with the files as they are (and says so once) instead of
// trying again at every step of a walk.
int g_copies = 0;
void refuseAsideCountCopies(const char* point)
{
    refuseRepairAside(point);
    if (std::strcmp(point, "repair:copy") == 0)
        ++g_copies;
}

TEST(ReaderTest, AReaderThatCanMakeNoCopyTriesOnceAndReadsOn)
{
    // the record's change alone, or an index a change left half written besides; a temporary
    // folder that is a file (root may write any folder), or that does not exist
    const struct {
        Driver driver;
        const char* point;
        bool missingFolder;
    } cases[] = {
        {Driver::DBFCDX, "flush:record", false},
        {Driver::DBFNTX, "index:page", false},
        {Driver::DBFCDX, "index:page", true},
        {Driver::DBFNTX, "flush:record", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(stopName(c.driver, Op::KeyChange, c.point) + (c.missingFolder ? " missing folder" : " folder is a file"));
        QTemporaryDir dir;
        constexpr int kRecords = 3000;
        const IntentTable table(dir.path(), c.driver, kRecords);
        ASSERT_EQ(stopWriterAt(table, c.point, Op::KeyChange, 7, 5), kStopped);
        const TempFolder temp(c.missingFolder ? dir.filePath(QStringLiteral("gone")) : table.path());
        g_copies = 0;
        g_faultHook = refuseAsideCountCopies;
        struct Restore {
            ~Restore() { g_faultHook = nullptr; }
        } restore;
        LogLines log;
        QElapsedTimer timer;
        timer.start();
        auto reader = table.open(true, true);
        for (int o = 1; o <= 2; ++o) {
            reader->setOrder(o);
            const std::size_t n = xbt::walk(*reader).size();
            EXPECT_GE(n, kRecords - 1u) << "order " << o;
            EXPECT_LE(n, kRecords + 1u) << "order " << o;
        }
        EXPECT_LT(timer.elapsed(), 15000);
        // once for the index files the handle has open (NTX: once more when it has opened the second)
        EXPECT_GE(g_copies, 1);
        EXPECT_LE(g_copies, c.driver == Driver::DBFCDX ? 1 : 2);
        EXPECT_EQ(log.filter(QStringLiteral("reads the files as they are")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    }
}

// xbase-tool: its check looks at the files as they are and reports the unfinished change (again
// and again: it repairs nothing), while a read (here the walk of an order) has it finished first
// and answers as the repaired table does.
TEST(ReaderTest, TheToolChecksTheFilesAsTheyAreAndReadsTheRepairedTable)
{
    QTemporaryDir dir;
    IntentTable table(dir.path(), Driver::DBFNTX);
    // the first index file has the record's new key, the second one not yet
    ASSERT_EQ(stopWriterAt(table, "flush:bag", Op::KeyChange, 9, 8), kStopped);
    const QString path = dir.path() + QStringLiteral("/STOP.DBF");
    for (int twice = 0; twice < 2; ++twice) {
        const auto [rc, out] = xbt::tool({QStringLiteral("check"), path});
        EXPECT_EQ(rc, 1) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("record 9: a change by a writer that stopped is not finished"))) << out.toStdString();
    }
    const auto [rc, out] = xbt::tool({QStringLiteral("order"), path, dir.path() + QStringLiteral("/NR.NTX")});
    EXPECT_EQ(rc, 0) << out.toStdString();
    QStringList want;
    {
        auto w = table.open();
        w->setOrder(2);
        for (std::uint32_t r : xbt::walk(*w))
            want << QString::number(r);
    }
    QStringList got = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // the finished change is in the log
    EXPECT_EQ(got.removeIf([](const QString& l) { return l.startsWith(QLatin1String("orbi.xbase:")); }), 1);
    EXPECT_EQ(got, want);
    const auto [rc2, out2] = xbt::tool({QStringLiteral("check"), path});
    EXPECT_EQ(rc2, 0) << out2.toStdString();
}

// ---- every writer killed, the reader going on alone --------------------------------------------

struct AloneCase {
    Driver driver;
    int writers;
};

class ReaderAloneTest : public ::testing::TestWithParam<AloneCase> {};

// A writer that changes, appends and rewrites memos at random until it is killed.
[[noreturn]] void writeUntilKilled(const IntentTable& table, int w)
{
    setLogSink([](const QString&) {});
    try {
        auto t = table.open();
        std::mt19937 rng(static_cast<unsigned>(w * 7919 + ::getpid()));
        for (int seq = w * 100000;; ++seq) {
            const unsigned dice = rng() % 4;
            const Op op = dice == 0 ? Op::Append : dice == 1 ? Op::MemoChange : Op::KeyChange;
            change(*t, op, static_cast<std::uint32_t>(rng() % t->recCount()) + 1, seq);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer %d: %s\n", w, e.what());
    }
    ::_exit(2);
}

void writeAll(int fd, const QByteArray& b)
{
    for (qsizetype at = 0; at < b.size();) {
        const ssize_t n = ::write(fd, b.constData() + at, static_cast<std::size_t>(b.size() - at));
        if (n <= 0)
            ::_exit(4);
        at += n;
    }
}

// The reader: passes over the whole table, again and again; those begun after every writer died
// go to fd, runs of equal passes once with their number.
[[noreturn]] void readOn(const IntentTable& table, const std::atomic<int>* writersDead, int aloneMs, int fd)
{
    setLogSink([](const QString&) {});
    QStringList last;
    int repeats = 0;
    auto send = [&] {
        if (repeats > 0)
            writeAll(fd, QStringLiteral("%1\n%2\n%3\n").arg(repeats).arg(last.size()).arg(last.join(QLatin1Char('\n'))).toUtf8());
    };
    try {
        auto t = table.open(true, true);
        QElapsedTimer alone;
        for (;;) {
            const bool after = writersDead->load() != 0;
            if (after && !alone.isValid())
                alone.start();
            QStringList pass;
            try {
                pass = snapshot(*t);
            } catch (const Error& e) {
                pass = QStringList{QStringLiteral("error: %1").arg(e.message())};
            }
            if (after) {
                if (pass == last) {
                    ++repeats;
                } else {
                    send();
                    last = pass;
                    repeats = 1;
                }
                if (alone.elapsed() >= aloneMs)
                    break;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reader: %s\n", e.what());
        ::_exit(3);
    }
    send();
    ::_exit(0);
}

TEST_P(ReaderAloneTest, EveryPassAfterTheLastWriterDiedIsRight)
{
    const AloneCase c = GetParam();
    const int rounds = qEnvironmentVariableIsEmpty("XBASE_READER_ROUNDS") ? 4 : qEnvironmentVariableIntValue("XBASE_READER_ROUNDS");
    constexpr int kAloneMs = 250;
    std::mt19937 rng(c.driver == Driver::DBFCDX ? 17 + c.writers : 23 + c.writers);
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* writersDead = new (shared) std::atomic<int>(0);
    long passes = 0, wrong = 0;
    int roundsWrong = 0;
    const LogLines log; // what the repairs report
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir dir;
        IntentTable table(dir.path(), c.driver);
        writersDead->store(0);
        std::vector<pid_t> writers;
        for (int w = 0; w < c.writers; ++w) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0)
                writeUntilKilled(table, w + 1);
            writers.push_back(pid);
        }
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t reader = ::fork();
        ASSERT_GE(reader, 0);
        if (reader == 0) {
            ::close(fds[0]);
            readOn(table, writersDead, kAloneMs, fds[1]);
        }
        ::close(fds[1]);
        ::usleep(std::uniform_int_distribution<unsigned>(20000, 120000)(rng));
        for (pid_t w : writers) // all at once
            ::kill(w, SIGKILL);
        for (pid_t w : writers) {
            int status = 0;
            ASSERT_EQ(::waitpid(w, &status, 0), w);
            EXPECT_TRUE(WIFSIGNALED(status)) << "a writer ended before it was killed";
        }
        writersDead->store(1);
        QByteArray got;
        char buf[65536];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            got.append(buf, n);
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(reader, &status, 0), reader);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader failed";

        const QStringList want = repaired(table);
        QStringList lines = QString::fromUtf8(got).split(QLatin1Char('\n'));
        long roundWrong = 0;
        QStringList first;
        for (qsizetype at = 0; at + 1 < lines.size();) {
            const long repeats = lines[at].toLong();
            const qsizetype n = lines[at + 1].toLong();
            const QStringList d = differences(lines.mid(at + 2, n), want);
            passes += repeats;
            roundWrong += repeats * d.size();
            if (first.isEmpty())
                first = d.mid(0, 3);
            at += 2 + n;
        }
        wrong += roundWrong;
        roundsWrong += roundWrong > 0 ? 1 : 0;
        EXPECT_EQ(roundWrong, 0) << "round " << round << ": " << first.join(QLatin1Char('\n')).toStdString();
    }
    ::munmap(shared, sizeof(std::atomic<int>));
    EXPECT_GT(passes, 0);
    if (!qEnvironmentVariableIsEmpty("XBASE_SHOW"))
        std::printf("%s, %d writer(s): %d runs, %ld passes after the writers died, %ld wrong results in %d runs\n",
                    c.driver == Driver::DBFCDX ? "CDX" : "NTX", c.writers, rounds, passes, wrong, roundsWrong);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ReaderAloneTest,
                         ::testing::Values(AloneCase{Driver::DBFCDX, 1}, AloneCase{Driver::DBFCDX, 2}, AloneCase{Driver::DBFNTX, 1},
                                           AloneCase{Driver::DBFNTX, 2}),
                         [](const auto& info) {
                             return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") + std::to_string(info.param.writers) + "Writers";
                         });

} // namespace
