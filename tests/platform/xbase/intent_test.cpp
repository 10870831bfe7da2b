// Shared writers that stop in the middle of a change: a writer stopped at every step of an
// append, a key change and a memo change leaves its intent, and the next process that locks the
// record (or opens or closes the table) finishes the change in every order, with a log line. A
// reader that reads an order from its cache meets a split such a writer left half written and
// still finds every committed key. Then four writers on one table, one of them killed at a random point, many times over: the
// engine's check finds nothing, without any reindex.
#include "stopped_writer.h"

#include "test_support.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <sys/file.h>
#include <sys/mman.h>
#include <signal.h>

using namespace orbi::xbase;
using namespace xbt;

namespace {

struct StopCase {
    Driver driver;
    Op op;
    const char* point;
};

class StopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopTest, TheNextWriterFinishesTheChange)
{
    const StopCase c = GetParam();
    QTemporaryDir dir;
    IntentTable table(dir.path(), c.driver);
    LogLines log;
    // the survivor has the table open before the writer stops, so that it is its lock (not
    // its opening) that finds the intent
    auto survivor = table.open();
    ASSERT_EQ(stopWriterAt(table, c.point, c.op, 7, 5), kStopped) << "the writer never came to " << c.point;

    if (c.op == Op::Append) {
        change(*survivor, c.op, 0, 6); // its own record goes after the one the writer reserved
        survivor->close();
    } else {
        survivor->goTo(7);
        ASSERT_TRUE(survivor->lockRecord()); // finishes the change
        // what the stopped writer began is done: the record and its keys are the new ones
        EXPECT_EQ(survivor->fieldGet(0).toString().trimmed(), QStringLiteral("Neu 5"));
        if (c.op == Op::MemoChange) {
            EXPECT_EQ(survivor->fieldGet(2).toString(), QStringLiteral("Memo 5 ").repeated(6));
        }
        survivor->unlock();
    }
    auto check = table.open(true, true, false); // what the survivor left, not repaired by the check
    EXPECT_EQ(check->check(), QString());
    check->setOrder(1);
    if (c.op != Op::Append || std::strncmp(c.point, "flush", 5) == 0 || std::strncmp(c.point, "index", 5) == 0) {
        // from the intent on, the change is finished with the values it was to write
        EXPECT_TRUE(check->seek(QStringLiteral("NEU 5")));
        EXPECT_EQ(check->fieldGet(0).toString().trimmed(), QStringLiteral("Neu 5"));
    }
    if (c.op == Op::Append && std::strcmp(c.point, "append:intent") != 0) {
        EXPECT_EQ(check->recCount(), 42u); // the reserved record stays (filled, or deleted)
    }
    if (c.op == Op::Append && std::strncmp(c.point, "append:", 7) == 0 && std::strcmp(c.point, "append:intent") != 0) {
        // a reservation its writer never filled goes as an append that failed: deleted, in no order
        check->setOrder(0);
        check->goTo(41);
        EXPECT_TRUE(check->deleted());
        for (int o = 1; o <= check->orderCount(); ++o) {
            check->setOrder(o);
            const std::vector<std::uint32_t> all = walk(*check);
            EXPECT_EQ(std::find(all.begin(), all.end(), 41u), all.end()) << "in order " << o;
        }
        check->setOrder(1);
    }
    const QString all = log.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QLatin1String("record 41")) || all.contains(QLatin1String("record 7")) || all.contains(QLatin1String("rebuilt")))
        << all.toStdString();
    if (!qEnvironmentVariableIsEmpty("XBASE_SHOW"))
        std::printf("%s\n", qPrintable(all));
}

std::vector<StopCase> stopCases()
{
    std::vector<StopCase> r;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        for (Op op : {Op::Append, Op::KeyChange, Op::MemoChange}) {
            if (op == Op::Append)
                for (const char* p : {"append:intent", "append:blank", "append:reserved"})
                    r.push_back({d, op, p});
            for (const char* p : {"flush:intent", "flush:record", "index:page", "index:pages", "flush:bag", "flush:indexes"})
                r.push_back({d, op, p});
        }
    }
    return r;
}

INSTANTIATE_TEST_SUITE_P(Points, StopTest, ::testing::ValuesIn(stopCases()), [](const auto& info) {
    return stopName(info.param.driver, info.param.op, info.param.point);
});

// Opening a table finishes what a writer left when nobody has met it since (also exclusively).
TEST(IntentTest, OpeningFinishesAndTheLogGoesWithTheLastUser)
{
    for (const bool exclusive : {false, true}) {
        QTemporaryDir dir;
        IntentTable table(dir.path(), Driver::DBFNTX);
        // the first index file has the new key, the second not
        ASSERT_EQ(stopWriterAt(table, "flush:bag", Op::KeyChange, 9, 8), kStopped);
        const QString logPath = IntentLog::pathFor(dir.path() + QStringLiteral("/STOP.DBF"));
        EXPECT_TRUE(QFileInfo::exists(logPath));
        {
            auto t = table.open(!exclusive);
            t->goTo(9);
            EXPECT_EQ(t->fieldGet(0).toString().trimmed(), QStringLiteral("Neu 8"));
            EXPECT_EQ(t->check(), QString());
        }
        EXPECT_FALSE(QFileInfo::exists(logPath)) << "the intent log stays after its last user";
    }
}

// A handle that looks at another's intent while that writer ends it and begins its next one in
// the same buffer never pairs the intent it saw with the next one's record number (a record
// past the count, whose lock it would take), and it does not wait for the slot of a writer
// that has gone on.
IntentLog* g_goesOn = nullptr;
void writerGoesOn(const char* point)
{
    if (std::strcmp(point, "intent:pending") != 0 || !g_goesOn)
        return;
    IntentLog* w = g_goesOn;
    g_goesOn = nullptr; // once
    w->end();
    w->begin(9, IntentLog::Appended, 1, nullptr, nullptr, 0, QByteArray());
}

TEST(IntentTest, AnIntentSeenWhileItsWriterGoesOnIsLeftToTheNextLook)
{
    QTemporaryDir dir;
    const QString table = dir.path() + QStringLiteral("/GOES.DBF");
    auto writer = IntentLog::open(table, true, false);
    auto other = IntentLog::open(table, true, false);
    ASSERT_TRUE(writer && other);
    writer->begin(5, 0, 1, nullptr, nullptr, 0, QByteArray());
    writer->end();
    writer->begin(5, 0, 1, nullptr, nullptr, 0, QByteArray()); // the buffer the next one reuses

    const std::vector<IntentLog::Pending> seen = other->pendingOthers();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].recno, 5u);

    g_goesOn = writer.get();
    g_faultHook = writerGoesOn;
    const std::vector<IntentLog::Pending> torn = other->pendingOthers();
    g_faultHook = nullptr;
    ASSERT_EQ(g_goesOn, nullptr) << "the writer never went on";
    EXPECT_TRUE(torn.empty()) << "an intent was taken with the record number " << torn.front().recno << " of the writer's next one";

    IntentLog::Body body;
    EXPECT_FALSE(other->takeOver(seen[0], body)); // gone on: not waited for
    const std::vector<IntentLog::Pending> next = other->pendingOthers();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].recno, 9u);
    writer->end();
}

// A change whose intent outgrows the handle's slot (an append's, whose record gets more index
// files before its values are written) claims a larger slot first: the intent pending in the old
// one stays current, and its writer's, until the new one replaces it, and the writer never takes
// it for a stopped writer's.
TEST(IntentTest, AnIntentThatOutgrewItsSlotStaysCurrentUntilTheNextIsWritten)
{
    QTemporaryDir dir;
    const QString table = dir.path() + QStringLiteral("/GROWS.DBF");
    auto writer = IntentLog::open(table, true, false);
    auto other = IntentLog::open(table, true, false);
    ASSERT_TRUE(writer && other);
    writer->begin(5, IntentLog::Appended, 1, nullptr, nullptr, 100, QByteArray());
    const std::vector<IntentLog::Pending> small = other->pendingOthers();
    ASSERT_EQ(small.size(), 1u);

    writer->prepare(3000, 0);
    EXPECT_TRUE(writer->active());
    EXPECT_TRUE(writer->pendingOthers().empty()) << "the writer sees its own intent as another's";
    const std::vector<IntentLog::Pending> kept = other->pendingOthers();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].slot, small[0].slot);
    EXPECT_EQ(kept[0].state, small[0].state);
    EXPECT_TRUE(other->ownerAlive(kept[0]));

    const QByteArray before(3000, 'a'), after(3000, 'b');
    writer->begin(5, 0, 1, reinterpret_cast<const std::uint8_t*>(before.constData()), reinterpret_cast<const std::uint8_t*>(after.constData()),
                  3000, QByteArray());
    const std::vector<IntentLog::Pending> grown = other->pendingOthers();
    ASSERT_EQ(grown.size(), 1u);
    EXPECT_NE(grown[0].slot, small[0].slot);
    EXPECT_FALSE(other->stillPending(small[0]));
    IntentLog::Body body;
    ASSERT_TRUE(other->peek(grown[0], body));
    EXPECT_EQ(body.after, after);
    writer->end();
    EXPECT_FALSE(writer->active());
    EXPECT_TRUE(other->pendingOthers().empty());
}

// An intent of another copy of the table (a table put back from a backup with its index) is not
// applied. (The table file alone given a new inode is no copy: its index file is the very one the
// writer changed, see CopiedIdentityTest.)
TEST(IntentTest, AnIntentOfAnotherCopyIsDropped)
{
    QTemporaryDir dir;
    IntentTable table(dir.path(), Driver::DBFCDX);
    ASSERT_EQ(stopWriterAt(table, "flush:intent", Op::KeyChange, 3, 9), kStopped);
    // the table comes back from elsewhere: same names, other files
    for (const char* name : {"/STOP.DBF", "/STOP.CDX", "/STOP.FPT"}) {
        const QString path = dir.path() + QLatin1String(name);
        QFile::copy(path, path + QStringLiteral(".copy"));
        QFile::remove(path);
        QFile::rename(path + QStringLiteral(".copy"), path);
    }
    LogLines log;
    auto t = table.open();
    t->goTo(3);
    EXPECT_NE(t->fieldGet(0).toString().trimmed(), QStringLiteral("Neu 9"));
    EXPECT_EQ(t->check(), QString());
    EXPECT_TRUE(log.join(QLatin1Char(' ')).contains(QLatin1String("another copy"))) << log.join(QLatin1Char('\n')).toStdString();
}

// ---- a writer stopped between its new record and the header ----------------------------------------

// Who meets what the stopped writer left first.
enum class First { ReadOnlyReader, SharedWriter, Exclusive, ExclusiveWithoutIntent };

const char* firstName(First f)
{
    switch (f) {
    case First::ReadOnlyReader:
        return "ReadOnlyReader";
    case First::SharedWriter:
        return "SharedWriter";
    case First::Exclusive:
        return "Exclusive";
    case First::ExclusiveWithoutIntent:
        return "ExclusiveWithoutIntent";
    }
    return "";
}

// Opens the table as `first` and reads it: whatever it finishes on the way is finished.
void meetFirst(const IntentTable& table, First first)
{
    const bool exclusive = first == First::Exclusive || first == First::ExclusiveWithoutIntent;
    auto t = table.open(!exclusive, first == First::ReadOnlyReader);
    t->setOrder(1);
    xbt::walk(*t);
}

// The record count the header states, and the records the file has room for.
std::pair<quint32, quint32> countAndRoom(const QString& path)
{
    const QByteArray b = orbi::test::readHostFile(path);
    auto le = [&](int at, int n) {
        quint32 v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | static_cast<uchar>(b[at + i]);
        return v;
    };
    return {le(4, 4), (static_cast<quint32>(b.size()) - le(8, 2)) / le(10, 2)};
}

struct CountCase {
    Driver driver;
    First first;
};

class RecordCountTest : public ::testing::TestWithParam<CountCase> {};

// A shared append writes the blank record and then the header's count. A writer stopped between the
// two leaves one record more in the file than the header counts (with its intent, or without one
// when it could keep no intent log). Whoever meets it first settles the count: afterwards the
// header, the file and every order agree, for shared and exclusive openers alike. The intent tells
// that nobody filled the record: it is deleted and in no order, as an append that failed leaves
// it; without one it is a blank record in every order.
TEST_P(RecordCountTest, EveryOpenerCountsTheSameRecords)
{
    const CountCase c = GetParam();
    QTemporaryDir dir;
    IntentTable table(dir.path(), c.driver);
    ASSERT_EQ(stopWriterAt(table, "append:blank", Op::Append, 0, 5), kStopped);
    ASSERT_EQ(countAndRoom(table.path()), std::make_pair(40u, 41u)) << "the writer stopped elsewhere";
    if (c.first == First::ExclusiveWithoutIntent) {
        ASSERT_TRUE(QFile::remove(IntentLog::pathFor(table.path())));
    }
    LogLines log;
    meetFirst(table, c.first);
    EXPECT_EQ(countAndRoom(table.path()), std::make_pair(41u, 41u)) << log.join(QLatin1Char('\n')).toStdString();
    for (const bool shared : {true, false}) {
        auto t = table.open(shared, true, false); // the files as they are
        EXPECT_EQ(t->recCount(), 41u) << (shared ? "shared" : "exclusive");
        EXPECT_EQ(t->check(), QString()) << (shared ? "shared" : "exclusive");
        t->setOrder(2);
        EXPECT_EQ(xbt::walk(*t).size(), c.first == First::ExclusiveWithoutIntent ? 41u : 40u) << (shared ? "shared" : "exclusive");
        t->goTo(41);
        EXPECT_EQ(t->deleted(), c.first != First::ExclusiveWithoutIntent) << (shared ? "shared" : "exclusive");
    }
}

std::vector<CountCase> countCases()
{
    std::vector<CountCase> r;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (First f : {First::ReadOnlyReader, First::SharedWriter, First::Exclusive, First::ExclusiveWithoutIntent})
            r.push_back({d, f});
    return r;
}

INSTANTIATE_TEST_SUITE_P(Drivers, RecordCountTest, ::testing::ValuesIn(countCases()), [](const auto& info) {
    return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") + firstName(info.param.first);
});

// A file that grew while the data written into it never reached the disk (a power cut) ends in
// zeros where the header counts no record. That tail is no record: every opener counts the
// records before it, no order takes it in, check names it beside an OK, and the next append
// writes over it.
class TailTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(TailTest, ATailOfZerosIsNoRecord)
{
    const CountCase c = GetParam();
    QTemporaryDir dir;
    IntentTable table(dir.path(), c.driver, 20);
    QByteArray bytes = orbi::test::readHostFile(table.path());
    const int recordLen = static_cast<uchar>(bytes[10]) | (static_cast<uchar>(bytes[11]) << 8);
    ASSERT_EQ(bytes.back(), '\x1A');
    bytes.insert(bytes.size() - 1, QByteArray(recordLen, '\0'));
    ASSERT_TRUE(orbi::test::writeHostFile(table.path(), bytes));
    ASSERT_EQ(countAndRoom(table.path()), std::make_pair(20u, 21u));
    LogLines log;
    meetFirst(table, c.first);
    EXPECT_EQ(countAndRoom(table.path()), std::make_pair(20u, 21u)) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(orbi::test::readHostFile(table.path()), bytes) << "the tail was changed";
    for (const bool shared : {true, false}) {
        auto t = table.open(shared, true, false);
        EXPECT_EQ(t->recCount(), 20u) << (shared ? "shared" : "exclusive");
        EXPECT_EQ(t->check(), QString()) << (shared ? "shared" : "exclusive");
        for (int o = 1; o <= 2; ++o) {
            t->setOrder(o);
            EXPECT_EQ(xbt::walk(*t).size(), 20u) << (shared ? "shared" : "exclusive") << " order " << o;
        }
    }
    QStringList args{QStringLiteral("check"), table.path()};
    if (c.driver == Driver::DBFNTX)
        args << dir.filePath(QStringLiteral("NAME.NTX")) << dir.filePath(QStringLiteral("NR.NTX"));
    const auto [rc, out] = xbt::tool(args);
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("OK: 20 records")) && out.contains(QStringLiteral("%1 bytes after record 20 hold no whole record").arg(recordLen + 1)))
        << out.toStdString();

    { // the next record takes the tail's place
        auto t = table.open(c.first != First::Exclusive);
        change(*t, Op::Append, 0, 1);
        t->close();
    }
    EXPECT_EQ(countAndRoom(table.path()), std::make_pair(21u, 21u));
    const auto [rc2, out2] = xbt::tool(args);
    EXPECT_EQ(rc2, 0) << out2.toStdString();
    EXPECT_TRUE(out2.contains(QLatin1String("OK: 21 records")) && !out2.contains(QLatin1String("whole record"))) << out2.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drivers, TailTest,
                         ::testing::Values(CountCase{Driver::DBFCDX, First::ReadOnlyReader}, CountCase{Driver::DBFCDX, First::SharedWriter},
                                           CountCase{Driver::DBFCDX, First::Exclusive}, CountCase{Driver::DBFNTX, First::ReadOnlyReader},
                                           CountCase{Driver::DBFNTX, First::SharedWriter}, CountCase{Driver::DBFNTX, First::Exclusive}),
                         [](const auto& info) { return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") + firstName(info.param.first); });

// ---- a table folder copied while a writer was in the middle of a change ------------------------------

// Every file of a folder, the hidden intent log too, into another folder: new files, as `cp -a`
// makes them for a backup or a restored snapshot.
void copyFolder(const QString& from, const QString& to)
{
    const QDir src(from);
    for (const QString& n : src.entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(src.filePath(n), to + QLatin1Char('/') + n)) << n.toStdString();
}

struct CopiedCase {
    Driver driver;
    Op op;
    const char* point;
    First first;
};

class CopiedFolderTest : public ::testing::TestWithParam<CopiedCase> {};

// The copy carries the writer's intent for a table file it is not: the change is not finished from
// it (the record stays as the copy holds it), but no order is left wrong for the record either. A
// reservation nobody filled is no change of values: the copy drops it as the table would.
TEST_P(CopiedFolderTest, TheFirstOpenLeavesEveryOrderWhole)
{
    const CopiedCase c = GetParam();
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("original"));
    const QString copy = dir.filePath(QStringLiteral("copy"));
    ASSERT_TRUE(QDir().mkpath(original) && QDir().mkpath(copy));
    const IntentTable table(original, c.driver);
    const std::uint32_t recno = c.op == Op::Append ? 41 : 7;
    ASSERT_EQ(stopWriterAt(table, c.point, c.op, recno, 5), kStopped);
    copyFolder(original, copy);
    const IntentTable copied = IntentTable::existing(copy, c.driver);
    LogLines log;
    if (c.first == First::ReadOnlyReader) {
        // it reads the change repaired and writes into no file for another copy's writer; the
        // copy's first writer makes it
        const auto files = [&] {
            QStringList all;
            const QDir d(copy);
            for (const QString& n : d.entryList(QDir::Files | QDir::Hidden))
                all << n + QLatin1Char(' ') + QString::fromLatin1(orbi::test::readHostFile(d.filePath(n)).toHex());
            return all;
        };
        const QStringList before = files();
        meetFirst(copied, c.first);
        EXPECT_EQ(files(), before) << log.join(QLatin1Char('\n')).toStdString();
        meetFirst(copied, First::SharedWriter);
    } else {
        meetFirst(copied, c.first);
    }
    EXPECT_TRUE(log.join(QLatin1Char(' ')).contains(QLatin1String("another copy"))) << log.join(QLatin1Char('\n')).toStdString();

    auto t = copied.open(true, true, false); // the files as they are
    EXPECT_EQ(t->check(), QString()) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(t->recCount(), c.op == Op::Append ? 41u : 40u);
    if (c.op == Op::Append && std::strcmp(c.point, "flush:record") != 0) {
        // a reservation nobody filled in the copy holds nothing of either table (the values of the
        // change are not written over the copy's record): it goes as an append that failed goes
        // in the table itself, deleted and in no order
        EXPECT_TRUE(failedReservation(*t, recno)) << log.join(QLatin1Char('\n')).toStdString();
        for (int o = 1; o <= 2; ++o) {
            t->setOrder(o);
            const std::vector<std::uint32_t> all = walk(*t);
            EXPECT_EQ(std::find(all.begin(), all.end(), recno), all.end()) << "in order " << o;
        }
        return;
    }
    // the record is found by the keys it holds, in every order
    for (int o = 1; o <= 2; ++o) {
        t->setOrder(o);
        t->goTo(recno);
        const QByteArray key = t->currentKey(o);
        EXPECT_TRUE(t->seek(key, false, false, true)) << "order " << o;
        std::vector<std::uint32_t> equal;
        for (; !t->eof() && t->currentKey(o) == key; t->skip(1))
            equal.push_back(t->recNo());
        EXPECT_NE(std::find(equal.begin(), equal.end(), recno), equal.end()) << "order " << o;
    }
}

std::vector<CopiedCase> copiedCases()
{
    std::vector<CopiedCase> r;
    const std::pair<Op, const char*> stops[] = {
        {Op::KeyChange, "flush:record"}, // the record is new, the orders hold its old keys
        {Op::KeyChange, "flush:bag"}, // NTX: one index file has the new key, the other the old
        {Op::Append, "append:blank"}, // a blank record the header does not count, without keys
        {Op::Append, "flush:intent"}, // the appended record's values are in the intent only
        {Op::Append, "flush:record"}, // the appended record is written, its keys are not
    };
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (const auto& [op, point] : stops)
            for (First f : {First::ReadOnlyReader, First::SharedWriter, First::Exclusive})
                if (d == Driver::DBFNTX || std::strcmp(point, "flush:bag") != 0) // CDX: its one file is whole then
                    r.push_back({d, op, point, f});
    return r;
}

INSTANTIATE_TEST_SUITE_P(Points, CopiedFolderTest, ::testing::ValuesIn(copiedCases()), [](const auto& info) {
    return stopName(info.param.driver, info.param.op, info.param.point) + "_" + firstName(info.param.first);
});

// ---- an index build stopped before it was renamed into place -------------------------------------

// An index is built beside its place under "<index>.tmp-<pid>-<n>" and renamed over it at the end;
// a build that is stopped before leaves that file. The next opening of the table removes it once
// its process is gone, and only then: not while its process runs, not while another holds it
// (a build on another machine), and nothing that is not an index build.
TEST(LeftoverTest, AStoppedIndexBuildIsRemovedOnTheNextOpen)
{
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        QTemporaryDir dir;
        IntentTable table(dir.path(), d);
        const int rc = forkWriter([&] {
            auto t = table.open(false);
            g_stopAt = "index:built";
            g_stopAfter = 1;
            g_faultHook = stopHere;
            t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)"));
        });
        ASSERT_EQ(rc, kStopped);
        const QStringList stopped = QDir(dir.path()).entryList(QStringList() << QStringLiteral("*.tmp-*"), QDir::Files);
        ASSERT_EQ(stopped.size(), 1) << "the stopped build left nothing";

        // a build still running here, one of another machine (its lock held), a table's copy
        const pid_t running = ::fork();
        ASSERT_GE(running, 0);
        if (running == 0) {
            ::pause();
            ::_exit(0);
        }
        const QString index = d == Driver::DBFCDX ? QStringLiteral("STOP.CDX") : QStringLiteral("NAME.NTX");
        const QString dead = stopped.front().section(QLatin1Char('-'), 1, 1); // the stopped writer's pid
        // numbered past the stopped build's own, whose number is wherever the process's count of
        // temporary files stood, so that no name made here is that very file
        const int past = stopped.front().section(QLatin1Char('-'), 2, 2).toInt() + 1000;
        const QStringList kept{index + QStringLiteral(".tmp-%1-%2").arg(running).arg(past),
                               index + QStringLiteral(".tmp-%1-%2").arg(dead).arg(past + 1),
                               QStringLiteral("STOP.DBF.tmp-%1-%2").arg(dead).arg(past + 2)};
        for (const QString& n : kept)
            ASSERT_TRUE(orbi::test::writeHostFile(dir.filePath(n), QByteArray("x")));
        QFile held(dir.filePath(kept[1]));
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

        // check changes nothing: it names the stopped build and leaves it
        const auto [checked, out] = xbt::tool({QStringLiteral("check"), table.path()});
        EXPECT_EQ(checked, 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("left by stopped index builds (the next use of the table removes them): ") + stopped.front()))
            << out.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(stopped.front()))) << "check removed a file";

        LogLines log;
        table.open(true, true);
        QStringList left = QDir(dir.path()).entryList(QStringList() << QStringLiteral("*.tmp-*"), QDir::Files);
        left.sort();
        QStringList want = kept;
        want.sort();
        EXPECT_EQ(left, want);
        EXPECT_EQ(log.filter(QStringLiteral("left by an index build that was stopped")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
        ::kill(running, SIGKILL);
        ::waitpid(running, nullptr, 0);
    }
}

// A process that runs here, for as long as the object lives.
struct Running {
    pid_t pid = ::fork();
    Running()
    {
        if (pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~Running()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

// An NTX kept in a folder of its own ("xbase-tool reindex SHARED.DBF ../idx/SNAME.NTX"): a rebuild
// stopped at its rename leaves its build beside that index, where the opening of the table does not
// look. Check names it and leaves it; the opening of that index removes it, and nothing of a
// process that runs or of another index there.
TEST(LeftoverTest, AStoppedBuildOfAnIndexElsewhereGoesWhenTheIndexIsOpened)
{
    QTemporaryDir dir;
    const QString tables = dir.filePath(QStringLiteral("tables")), idx = dir.filePath(QStringLiteral("idx"));
    ASSERT_TRUE(QDir().mkpath(tables) && QDir().mkpath(idx));
    const IntentTable table(tables, Driver::DBFNTX);
    const QString sname = idx + QStringLiteral("/SNAME.NTX");
    table.open(false)->createOrder(QStringLiteral("SNAME"), QStringLiteral("../idx/SNAME.NTX"), QStringLiteral("UPPER(NAME)"));
    ASSERT_TRUE(QFileInfo::exists(sname));
    const int rc = forkWriter([&] {
        auto t = Table::open(table.path(), xbt::opts(false, Driver::DBFNTX));
        t->addIndex(sname);
        g_stopAt = "index:built";
        g_stopAfter = 1;
        g_faultHook = stopHere;
        t->reindex();
    });
    ASSERT_EQ(rc, kStopped);
    const QStringList stopped = QDir(idx).entryList(QStringList() << QStringLiteral("SNAME.NTX.tmp-*"), QDir::Files);
    ASSERT_EQ(stopped.size(), 1) << "the stopped build left nothing";
    const Running running;
    const QString dead = stopped.front().section(QLatin1Char('-'), 1, 1);
    const QStringList kept{QStringLiteral("SNAME.NTX.tmp-%1-7").arg(running.pid), QStringLiteral("OTHER.NTX.tmp-%1-8").arg(dead)};
    for (const QString& n : kept)
        ASSERT_TRUE(orbi::test::writeHostFile(idx + QLatin1Char('/') + n, QByteArray("x")));

    const auto [crc, out] = xbt::tool({QStringLiteral("check"), table.path(), sname});
    EXPECT_EQ(crc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("left by stopped index builds (the next opening of the index ../idx/SNAME.NTX removes them): ../idx/")
                             + stopped.front()))
        << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(idx + QLatin1Char('/') + stopped.front())) << "check removed a file";

    LogLines log;
    table.open(true, true)->addIndex(sname);
    QStringList left = QDir(idx).entryList(QStringList() << QStringLiteral("*.tmp-*"), QDir::Files);
    left.sort();
    QStringList want = kept;
    want.sort();
    EXPECT_EQ(left, want);
    EXPECT_EQ(log.filter(QStringLiteral("left by an index build that was stopped")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
}

void refuseRepairAsideAndStop(const char* point)
{
    refuseRepairAside(point);
    stopHere(point);
}

// A reader that may not write the files makes a private copy of the index in the temporary folder;
// one stopped while it makes it (building it, or once built and before it is let go) leaves it
// there. The next reader that makes a copy removes them, and nothing of a process that runs.
TEST(LeftoverTest, AReaderStoppedWhileItCopiesAnIndexLeavesItForTheNextReader)
{
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        QTemporaryDir dir;
        const QString temp = dir.filePath(QStringLiteral("temp"));
        ASSERT_TRUE(QDir().mkpath(temp));
        const TempFolder folder(temp);
        const IntentTable table(dir.path(), d);
        ASSERT_EQ(stopWriterAt(table, "flush:record", Op::KeyChange, 7, 5), kStopped);
        const QString ext = d == Driver::DBFCDX ? QStringLiteral(".cdx") : QStringLiteral(".ntx");
        for (const char* point : {"index:built", "repair:copied"}) {
            const int rc = forkWriter([&] {
                g_stopAt = point;
                g_stopAfter = 1;
                g_faultHook = refuseRepairAsideAndStop;
                auto t = table.open(true, true);
                xbt::walk(*t);
            });
            ASSERT_EQ(rc, kStopped) << point;
            // what it left, and nothing of the reader stopped before it
            const QStringList left = QDir(temp).entryList(QDir::Files);
            ASSERT_EQ(left.size(), 1) << point << ": " << left.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(left.front().endsWith(ext), std::strcmp(point, "repair:copied") == 0) << left.front().toStdString();
        }
        const Running running;
        const QString live = QStringLiteral("orbi-xbase-%1-0%2").arg(running.pid).arg(ext);
        ASSERT_TRUE(orbi::test::writeHostFile(temp + QLatin1Char('/') + live, QByteArray("x")));

        g_faultHook = refuseRepairAside;
        struct Restore {
            ~Restore() { g_faultHook = nullptr; }
        } restore;
        LogLines log;
        auto reader = table.open(true, true);
        xbt::walk(*reader);
        EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList{live});
        EXPECT_EQ(log.filter(QStringLiteral("left by a reader that was stopped")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    }
}

// ---- an index file replaced while a handle waits for its lock -------------------------------------

// A handle opens an index file by name and only then waits for its lock; meanwhile another handle
// may rebuild the file and rename the new one over it. Two ways to get there: opening the table
// while a survivor rebuilds the index a stopped writer left half changed, and following one such
// replacement while the file followed to is replaced in turn (by an order rebuilt in shared mode).
// In both the waiting handle must end up on the file in place: its changes and everybody else's
// are in the orders, and the index is rebuilt once.
enum class Replaced { WhileOpening, WhileFollowing };

struct ReplacedCase {
    Driver driver;
    Replaced when;
};

class ReplacedTest : public ::testing::TestWithParam<ReplacedCase> {};

// what happens at the next "index:open" after it is armed: a file opened, its lock not yet taken
std::function<void()> g_atOpen;
void runAtOpen(const char* point)
{
    if (g_atOpen && std::strcmp(point, "index:open") == 0)
        std::exchange(g_atOpen, {})();
}

TEST_P(ReplacedTest, TheWaitingHandleFollowsToTheFileInPlace)
{
    const ReplacedCase c = GetParam();
    QTemporaryDir dir;
    IntentTable table(dir.path(), c.driver);
    LogLines log;
    g_faultHook = runAtOpen;
    struct Restore {
        ~Restore()
        {
            g_faultHook = nullptr;
            g_atOpen = {};
        }
    } restore;
    auto a = table.open();
    std::unique_ptr<Table> b;
    if (c.when == Replaced::WhileOpening) {
        // a writer stops with the first index file half changed (and its intent left)
        ASSERT_EQ(stopWriterAt(table, "index:page", Op::KeyChange, 7, 5), kStopped);
        // b opens the table; between opening that index file and locking it, a writes and so
        // rebuilds it
        g_atOpen = [&] { change(*a, Op::KeyChange, 3, 6); };
        b = table.open();
        EXPECT_FALSE(g_atOpen) << "the table was opened without opening an index file";
    } else {
        b = table.open();
        auto other = table.open();
        // a rebuilds the order and the other handle follows; b follows at its next change, and
        // between opening the new file and locking it, the other handle rebuilds the order once more
        a->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)"));
        change(*other, Op::KeyChange, 5, 7);
        g_atOpen = [&] { other->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)")); };
        change(*b, Op::KeyChange, 3, 6);
        EXPECT_FALSE(g_atOpen) << "b did not follow the rebuilt order";
    }
    // both go on changing records: every change must reach the orders everyone sees
    for (int seq = 10; seq < 16; ++seq)
        change(seq % 2 ? *a : *b, Op::KeyChange, static_cast<std::uint32_t>(seq + 10), seq);
    a->close();
    b->close();

    auto t = table.open(true, true);
    EXPECT_EQ(t->check(), QString());
    for (int o = 1; o <= 2; ++o) {
        t->setOrder(o);
        std::vector<std::uint32_t> seen = xbt::walk(*t);
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen.size(), 40u) << "order " << o;
        EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end()) << "a record twice in order " << o;
    }
    t->setOrder(1);
    for (int seq : {6, 10, 11, 12, 13, 14, 15})
        EXPECT_TRUE(t->seek(QStringLiteral("NEU %1").arg(seq), false, false, true)) << "the change " << seq;
    if (c.when == Replaced::WhileOpening) {
        EXPECT_EQ(log.filter(QStringLiteral("was rebuilt from the table")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ReplacedTest,
                         ::testing::Values(ReplacedCase{Driver::DBFCDX, Replaced::WhileOpening}, ReplacedCase{Driver::DBFCDX, Replaced::WhileFollowing},
                                           ReplacedCase{Driver::DBFNTX, Replaced::WhileOpening}, ReplacedCase{Driver::DBFNTX, Replaced::WhileFollowing}),
                         [](const auto& info) {
                             return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") +
                                 (info.param.when == Replaced::WhileOpening ? "WhileOpening" : "WhileFollowing");
                         });

// ---- a reader of cached pages and a split a stopped writer left half written ----------------------

// A shared reader reads an order without the lock while the index's counter is the one it last saw.
// A writer that stops in the middle of a change never raises the counter, but some of its pages
// are in the file: a leaf split into two whose parent still knows only the left one hides the keys
// moved to the right one from a reader that takes the leaf from the file and the parent from its
// cache. The reader must see the change is unfinished and read again under the lock (which
// rebuilds the index).

// A table whose one order holds "K00002", "K00004", ... in record order: a key between two of them
// goes into the middle of the order, where one of the next few splits a leaf.
class SplitTable {
public:
    static constexpr int kRecords = 1000;

    SplitTable(const QString& dir, Driver d)
        : m_dir(dir)
        , m_driver(d)
    {
        Table::create(path(), {{QStringLiteral("NAME"), 'C', 10, 0}}, d);
        auto t = Table::open(path(), xbt::opts(false, d));
        for (int i = 1; i <= kRecords; ++i) {
            t->append();
            t->fieldPut(0, key(2 * i));
        }
        t->commit();
        t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("NAME"));
    }

    static QString key(int n) { return QStringLiteral("K%1").arg(n, 5, 10, QLatin1Char('0')); }

    std::unique_ptr<Table> open() const
    {
        auto t = Table::open(path(), xbt::opts(true, m_driver));
        if (m_driver == Driver::DBFNTX)
            t->addIndex(m_dir + QStringLiteral("/NAME.NTX"));
        t->setOrder(1);
        return t;
    }

private:
    QString path() const { return m_dir + QStringLiteral("/SPLIT.DBF"); }
    QString m_dir;
    Driver m_driver;
};

// Stops the writer at the n-th page it writes within one change of an index file. A key put between
// two others changes only its leaf when the leaf has room; only a split writes more (both halves,
// the page above and, in CDX, the right neighbour's link).
int g_stopAtPage = 0;
int g_pagesOfChange = 0;
void stopInsideSplit(const char* point)
{
    if (std::strcmp(point, "index:pages") == 0)
        g_pagesOfChange = 0; // the change is written whole
    else if (std::strcmp(point, "index:page") == 0 && ++g_pagesOfChange == g_stopAtPage)
        ::_exit(kStopped);
}

enum class ReadBy { Seek, Walk };

struct HalfSplitCase {
    Driver driver;
    int stopAtPage;
    ReadBy read;
};

class HalfSplitTest : public ::testing::TestWithParam<HalfSplitCase> {};

TEST_P(HalfSplitTest, TheReaderFindsEveryCommittedKey)
{
    const HalfSplitCase c = GetParam();
    QTemporaryDir dir;
    SplitTable table(dir.path(), c.driver);
    LogLines log;
    std::map<QString, std::uint32_t> committed; // key -> record
    for (std::uint32_t r = 1; r <= SplitTable::kRecords; ++r)
        committed[SplitTable::key(2 * static_cast<int>(r))] = r;

    auto reader = table.open();
    // One writer after the other adds a key in the middle of the order until one stops inside a
    // split. Before each, the reader reads the first entries: it takes the lock once (the index
    // changed) and caches the root and the first leaf, so that the counter it knows is the one the
    // stopped writer leaves.
    auto appended = static_cast<std::uint32_t>(SplitTable::kRecords);
    QString stoppedKey;
    for (int n = SplitTable::kRecords + 1; stoppedKey.isEmpty(); n += 2) {
        ASSERT_LT(n, SplitTable::kRecords + 200) << "no key split a leaf";
        reader->goTop();
        ASSERT_EQ(reader->recNo(), 1u);
        const QString k = SplitTable::key(n);
        const int rc = forkWriter([&] {
            auto t = table.open();
            g_stopAtPage = c.stopAtPage;
            g_pagesOfChange = 0;
            g_faultHook = stopInsideSplit;
            t->append();
            t->fieldPut(0, k);
            t->unlock();
        });
        ASSERT_TRUE(rc == 0 || rc == kStopped) << "writer exit code " << rc;
        if (rc == kStopped)
            stoppedKey = k;
        else
            committed[k] = ++appended;
    }
    SCOPED_TRACE(QStringLiteral("the writer of %1 stopped at page %2 of its change").arg(stoppedKey).arg(c.stopAtPage).toStdString());

    if (c.read == ReadBy::Seek) {
        QStringList wrong; // keys not found, or found on another record
        for (const auto& [k, r] : committed)
            if (!reader->seek(k) || reader->recNo() != r)
                wrong << k;
        EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " keys not found: " << wrong.mid(0, 10).join(QLatin1Char(' ')).toStdString();
    } else {
        // every committed record once, in order; the stopped writer's record (in the table, its
        // keys not) may be among them once
        std::vector<std::pair<QString, std::uint32_t>> seen;
        int stoppedSeen = 0;
        for (reader->goTop(); !reader->eof(); reader->skip(1)) {
            const QString k = reader->fieldGet(0).toString().trimmed();
            if (k == stoppedKey)
                ++stoppedSeen;
            else
                seen.emplace_back(k, reader->recNo());
        }
        const std::vector<std::pair<QString, std::uint32_t>> expected(committed.begin(), committed.end());
        EXPECT_EQ(seen.size(), expected.size());
        EXPECT_TRUE(seen == expected) << "the walk left out or repeated committed records";
        EXPECT_LE(stoppedSeen, 1);
    }
    EXPECT_EQ(log.filter(QStringLiteral("was rebuilt from the table")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(reader->check(), QString());
}

std::vector<HalfSplitCase> halfSplitCases()
{
    std::vector<HalfSplitCase> r;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (int page : {2, 3})
            for (ReadBy read : {ReadBy::Seek, ReadBy::Walk})
                r.push_back({d, page, read});
    return r;
}

INSTANTIATE_TEST_SUITE_P(Drivers, HalfSplitTest, ::testing::ValuesIn(halfSplitCases()), [](const auto& info) {
    return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") + "Page" + std::to_string(info.param.stopAtPage) +
        (info.param.read == ReadBy::Seek ? "Seek" : "Walk");
});

// ---- four writers, one killed ------------------------------------------------------------------

struct KillCase {
    Driver driver;
    Op op;
};

class KillTest : public ::testing::TestWithParam<KillCase> {};

// Each writer makes at least `ops` changes, and goes on until it is told to stop (so that the
// survivors are still at work when one of them is killed); it reports every change it has
// committed through a pipe.
[[noreturn]] void writer(const IntentTable& table, Op op, int w, int ops, int fd, const std::atomic<int>* stop)
{
    int rc = 0;
    setLogSink({});
    try {
        auto t = table.open();
        std::mt19937 rng(static_cast<unsigned>(w * 7919 + ::getpid()));
        for (int i = 0; i < ops || stop->load() == 0; ++i) {
            const int seq = w * 100000 + i;
            const std::uint32_t n = t->recCount();
            change(*t, op, static_cast<std::uint32_t>(rng() % n) + 1, seq);
            if (::write(fd, &seq, sizeof seq) != sizeof seq)
                rc = 4;
        }
        t->close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer %d: %s\n", w, e.what());
        rc = 2;
    }
    ::_exit(rc);
}

TEST_P(KillTest, SurvivorsLeaveConsistentOrdersWithoutReindex)
{
    const KillCase c = GetParam();
    constexpr int kWriters = 4;
    constexpr int kRounds = 8;
    constexpr int kOps = 150;
    std::mt19937 rng(c.driver == Driver::DBFCDX ? 31 + int(c.op) : 41 + int(c.op));
    int killedInside = 0;
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* stop = new (shared) std::atomic<int>(0);
    for (int round = 0; round < kRounds; ++round) {
        QTemporaryDir dir;
        IntentTable table(dir.path(), c.driver);
        stop->store(0);
        int fds[kWriters][2];
        pid_t pids[kWriters];
        for (int w = 0; w < kWriters; ++w) {
            ASSERT_EQ(::pipe(fds[w]), 0);
            pids[w] = ::fork();
            ASSERT_GE(pids[w], 0);
            if (pids[w] == 0) {
                ::close(fds[w][0]);
                writer(table, c.op, w + 1, kOps, fds[w][1], stop);
            }
            ::close(fds[w][1]);
        }
        // one writer is killed after a random number of its changes and a random moment more
        const int victim = static_cast<int>(rng() % kWriters);
        const int after = std::uniform_int_distribution<int>(3, kOps - 10)(rng);
        std::vector<int> committed[kWriters];
        int seq = 0;
        while (static_cast<int>(committed[victim].size()) < after && ::read(fds[victim][0], &seq, sizeof seq) == sizeof seq)
            committed[victim].push_back(seq);
        ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(rng));
        ::kill(pids[victim], SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pids[victim], &status, 0), pids[victim]); // gone, and its locks with it
        killedInside += WIFSIGNALED(status) ? 1 : 0;
        ::usleep(20000); // the survivors go on for a while
        stop->store(1);
        for (int w = 0; w < kWriters; ++w) {
            if (w != victim) {
                ASSERT_EQ(::waitpid(pids[w], &status, 0), pids[w]);
                ASSERT_TRUE(WIFEXITED(status));
                ASSERT_EQ(WEXITSTATUS(status), 0) << "writer " << w + 1;
            }
            while (::read(fds[w][0], &seq, sizeof seq) == sizeof seq)
                committed[w].push_back(seq);
            ::close(fds[w][0]);
        }
        SCOPED_TRACE(QStringLiteral("round %1, writer %2 killed after %3 changes").arg(round).arg(victim + 1).arg(after).toStdString());
        // the check repairs nothing itself
        auto t = table.open(true, true, false);
        EXPECT_EQ(t->check(), QString());
        // every committed change is there once in every order; a reservation the killed writer
        // never filled is in none
        std::vector<std::uint32_t> unfilled;
        t->setOrder(0);
        for (std::uint32_t r = 41; r <= t->recCount(); ++r)
            if (failedReservation(*t, r))
                unfilled.push_back(r);
        for (int o = 1; o <= 2; ++o) {
            t->setOrder(o);
            std::vector<std::uint32_t> seen = xbt::walk(*t);
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen.size() + unfilled.size(), t->recCount()) << "order " << o;
            EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end()) << "a record twice in order " << o;
            for (std::uint32_t r : unfilled)
                EXPECT_FALSE(std::binary_search(seen.begin(), seen.end(), r)) << "the unfilled record " << r << " in order " << o;
        }
        EXPECT_LE(unfilled.size(), 1u);
        if (c.op == Op::Append) {
            // every append a writer saw committed is there with its values; the killed writer
            // may have left one more (finished) or a deleted one it never filled
            t->setOrder(1);
            std::size_t total = 0;
            for (int w = 0; w < kWriters; ++w) {
                total += committed[w].size();
                for (int s : committed[w]) {
                    ASSERT_TRUE(t->seek(QStringLiteral("NEU %1").arg(s), false, false, true)) << "append " << s << " of writer " << w + 1;
                    EXPECT_EQ(t->fieldGet(1).toInt(), 1000 + s);
                }
            }
            EXPECT_GE(t->recCount(), 40 + total);
            EXPECT_LE(t->recCount(), 40 + total + 1);
        } else {
            EXPECT_EQ(t->recCount(), 40u);
        }
    }
    EXPECT_EQ(killedInside, kRounds) << "a writer ended before it was killed";
    ::munmap(shared, sizeof(std::atomic<int>));
}

INSTANTIATE_TEST_SUITE_P(Drivers, KillTest,
                         ::testing::Values(KillCase{Driver::DBFCDX, Op::Append}, KillCase{Driver::DBFCDX, Op::KeyChange},
                                           KillCase{Driver::DBFCDX, Op::MemoChange}, KillCase{Driver::DBFNTX, Op::Append},
                                           KillCase{Driver::DBFNTX, Op::KeyChange}, KillCase{Driver::DBFNTX, Op::MemoChange}),
                         [](const auto& info) { return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") + opName(info.param.op); });

} // namespace
