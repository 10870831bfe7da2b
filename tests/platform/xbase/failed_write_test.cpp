// A write that meets a lock another workstation keeps (its writer stopped while it held it) ends
// with the lock error within one bound and has changed nothing: the table, memo and index files
// hold what they held (an append keeps at most its reserved record, deleted and in no order), no
// change of it is pending, and nobody finishes it later, also not a reader that opens the table
// during the hold. Once the lock is free, one try writes the change once. The intent log's locks
// are locks of the change as well: no change is written without its intent.
#include "stopped_writer.h"

#include "platform/xbase/fileio.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

using namespace orbi::xbase;

namespace {

enum class Step { Append, Update, Delete, KeyReplace };
// A handle's first change claims its slot in the intent log under the log's directory lock: kept
// there (a workstation stopped while it claimed a slot), or on every slot's byte (no slot free).
enum class Held { Index, Append, Memo, IntentDirectory, IntentSlots };
// How the handle tries again once the lock is free: commit() again (the buffer kept the values),
// or the whole step again (as the program does when its user presses the button again).
enum class Retry { Commit, Step };

struct FailCase {
    Driver driver;
    Step step;
    Held held;
    bool reader; // a read-only opener (xbase-tool dump) reads the table during the hold
    Retry retry;
};

// Two seconds: a loaded machine (the whole suite under the sanitizers beside other work) adds a
// second and more to a call that waits one bound, which must still tell it from two bounds.
constexpr int kBoundMs = 2000;
// Within one bound plus what a loaded machine adds, yet short of a second wait for the lock.
constexpr int kWithinOneBoundMs = 2 * kBoundMs - 100;
constexpr std::uint32_t kUpdated = 5;

QString memoPath(const QString& dir, Driver d) { return dir + (d == Driver::DBFCDX ? QStringLiteral("/STOP.FPT") : QStringLiteral("/STOP.DBT")); }

QStringList indexPaths(const QString& dir, Driver d)
{
    if (d == Driver::DBFCDX)
        return {dir + QStringLiteral("/STOP.CDX")};
    return {dir + QStringLiteral("/NAME.NTX"), dir + QStringLiteral("/NR.NTX")};
}

struct HeldBytes {
    QString file;
    std::uint64_t offset = 0;
    std::uint64_t len = 1;
};

// The file whose lock is kept and the bytes the engine locks in it. NTX: the second of the two
// index files, so that a change that wrote the first before it met the lock would show.
HeldBytes heldBytes(const QString& dir, Driver d, Held h)
{
    const bool cdx = d == Driver::DBFCDX;
    switch (h) {
    case Held::Index:
        return {indexPaths(dir, d).back(), cdx ? 0x7FFFFFFEull : 1000000000ull};
    case Held::Append:
        return {dir + QStringLiteral("/STOP.DBF"), cdx ? 0x7FFFFFFEull : 1000000000ull};
    case Held::Memo:
        break;
    case Held::IntentDirectory:
        return {IntentLog::pathFor(dir + QStringLiteral("/STOP.DBF")), 0x40000001};
    case Held::IntentSlots:
        return {IntentLog::pathFor(dir + QStringLiteral("/STOP.DBF")), 0x40000100, 255};
    }
    return {memoPath(dir, d), 0};
}

const char* stepName(Step s)
{
    switch (s) {
    case Step::Append:
        return "Append";
    case Step::Update:
        return "Update";
    case Step::Delete:
        return "Delete";
    case Step::KeyReplace:
        break;
    }
    return "KeyReplace";
}

const char* heldName(Held h)
{
    switch (h) {
    case Held::Index:
        return "IndexLock";
    case Held::Append:
        return "AppendLock";
    case Held::Memo:
        return "MemoLock";
    case Held::IntentDirectory:
        return "IntentDirectoryLock";
    case Held::IntentSlots:
        break;
    }
    return "IntentSlotLocks";
}

std::unique_ptr<xbt::KeptLock> keep(const QString& dir, Driver d, Held h)
{
    const HeldBytes held = heldBytes(dir, d, h);
    return std::make_unique<xbt::KeptLock>(held.file, held.offset, held.len);
}

// The values every try writes.
void putValues(Table& t)
{
    t.fieldPut(0, QStringLiteral("Neu eins"));
    t.fieldPut(1, 4711);
    t.fieldPut(2, QStringLiteral("Die Notiz des neuen Satzes"));
}

// A step of the program: an append with its values, or on record kUpdated new values, its
// deletion, or a new key in the first field.
void doStep(Table& t, Step s)
{
    if (s == Step::Append) {
        t.append();
    } else {
        t.goTo(kUpdated);
        if (!t.lockRecord())
            throw Error(EG_LOCK, QStringLiteral("record lock refused"), t.path());
    }
    if (s == Step::Append || s == Step::Update)
        putValues(t);
    else if (s == Step::Delete)
        t.deleteRecord();
    else
        t.fieldPut(0, QStringLiteral("ZZ REPL 5"));
    t.commit();
}

// The live (not deleted) records that hold the values written.
int writtenRecords(Table& t)
{
    int n = 0;
    for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        if (!t.deleted() && t.fieldGet(0).toString().trimmed() == QLatin1String("Neu eins") && t.fieldGet(1).toInt() == 4711
            && t.fieldGet(2).toString() == QLatin1String("Die Notiz des neuen Satzes"))
            ++n;
    }
    return n;
}

// "" when the table holds the change once, else what it holds.
QString changedOnce(Table& t, Step s)
{
    const std::uint32_t count = t.recCount();
    if (count != (s == Step::Append ? 41u : 40u))
        return QStringLiteral("%1 records").arg(count);
    t.goTo(kUpdated);
    switch (s) {
    case Step::Append:
    case Step::Update:
        if (writtenRecords(t) != 1)
            return QStringLiteral("the values are in %1 records").arg(writtenRecords(t));
        t.goTo(s == Step::Append ? 41 : kUpdated);
        return t.fieldGet(1).toInt() == 4711 ? QString() : QStringLiteral("not in record %1").arg(t.recNo());
    case Step::Delete:
        return t.deleted() ? QString() : QStringLiteral("record 5 is not deleted");
    case Step::KeyReplace:
        break;
    }
    return t.fieldGet(0).toString().trimmed() == QLatin1String("ZZ REPL 5") ? QString() : QStringLiteral("record 5 holds %1").arg(t.fieldGet(0).toString());
}

// The table file after a failed append: as it was, but for the header's date and count and
// the reserved record (deleted and blank) where the end mark was. "" or what differs.
QString sameButReservation(const QByteArray& before, const QByteArray& after, int recordLen)
{
    if (after == before)
        return {};
    if (after.size() != before.size() + recordLen)
        return QStringLiteral("the table file has %1 bytes, was %2").arg(after.size()).arg(before.size());
    const qsizetype end = before.size() - 1; // the end mark
    if (after.left(1) != before.left(1) || after.mid(8, end - 8) != before.mid(8, end - 8))
        return QStringLiteral("the records before the reservation changed");
    if (after.mid(end, recordLen) != QByteArray(1, '*') + QByteArray(recordLen - 1, ' '))
        return QStringLiteral("the reservation is not a deleted blank record: %1").arg(QString::fromLatin1(after.mid(end, recordLen)));
    if (after.back() != '\x1A')
        return QStringLiteral("no end mark after the reservation");
    return {};
}

// The files of the test table and what they held when the hold began.
class TableFiles {
public:
    TableFiles(const QString& dir, Driver d)
    {
        m_paths << dir + QStringLiteral("/STOP.DBF") << memoPath(dir, d) << indexPaths(dir, d);
        for (const QString& f : m_paths)
            m_before.push_back(xbt::bytesOf(f));
    }
    // "" when every file holds what it held, but the table file a failed append's reservation
    // (recordLen > 0); else what changed.
    QString changed(int recordLen = 0) const
    {
        for (qsizetype i = 0; i < m_paths.size(); ++i) {
            const QByteArray& was = m_before[static_cast<std::size_t>(i)];
            const QByteArray now = xbt::bytesOf(m_paths[i]);
            if (i == 0 && recordLen > 0) {
                const QString why = sameButReservation(was, now, recordLen);
                if (!why.isEmpty())
                    return why;
            } else if (now != was) {
                return QFileInfo(m_paths[i]).fileName() + QStringLiteral(" changed");
            }
        }
        return {};
    }

private:
    QStringList m_paths;
    std::vector<QByteArray> m_before;
};

// The cases of a lock another workstation keeps, with a short bound.
template <typename Case>
class HeldLockTest : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { setLockWaitLimit(kDefaultLockWait); }
};

using FailedWriteTest = HeldLockTest<FailCase>;

TEST_P(FailedWriteTest, TheLockErrorComesWithinTheBoundNothingIsWrittenAndOneTryWritesTheChangeOnce)
{
    const FailCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), c.driver, 40);
    auto t = table.open(true, false); // opened before the hold: no slot in the intent log yet
    const int recordLen = t->header().recordLen;
    if (c.step != Step::Append) {
        t->goTo(kUpdated);
        ASSERT_TRUE(t->lockRecord());
    }
    const TableFiles files(dir.path(), c.driver);
    const QString heldFile = heldBytes(dir.path(), c.driver, c.held).file;
    const auto kept = keep(dir.path(), c.driver, c.held);
    ASSERT_TRUE(kept->held());
    setLockWaitLimit(std::chrono::milliseconds(kBoundMs));

    QElapsedTimer clock;
    clock.start();
    QString met = QStringLiteral("none");
    try {
        doStep(*t, c.step);
    } catch (const Error& e) {
        met = QStringLiteral("%1|%2").arg(e.genCode()).arg(QFileInfo(e.fileName()).fileName());
    }
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(met, QStringLiteral("%1|%2").arg(EG_LOCK).arg(QFileInfo(heldFile).fileName()));
    EXPECT_GE(ms, kBoundMs - 50);
    EXPECT_LT(ms, kWithinOneBoundMs) << "one operation waits one bound";

    if (c.reader) {
        // what xbase-tool dump does: a read-only handle reads every record during the hold
        qputenv("ORBI_XBASE_LOCK_WAIT_MS", QByteArray::number(kBoundMs));
        (void)xbt::tool({QStringLiteral("dump"), table.path()});
        qunsetenv("ORBI_XBASE_LOCK_WAIT_MS");
    }

    // nothing of the change is in the files, none of it is pending
    EXPECT_EQ(files.changed(c.step == Step::Append ? recordLen : 0), QString());
    if (auto log = IntentLog::open(table.path(), false, true)) {
        EXPECT_TRUE(log->pendingOthers().empty()) << "a change of the failed write is pending";
    }
    if (c.step != Step::Append) {
        EXPECT_TRUE(t->isLocked(kUpdated)) << "the record's lock its caller took went with the error";
    }

    kept->release();
    {
        auto other = table.open(true, true);
        EXPECT_EQ(other->check(), QString()) << "after the release, before the retry";
    }

    // one try writes the change once
    if (c.retry == Retry::Commit) {
        EXPECT_NO_THROW(t->commit());
    } else {
        EXPECT_NO_THROW(doStep(*t, c.step));
    }
    t->unlock();
    t->close();

    auto after = table.open(true, false);
    // a failed append's reserved record is the one the retry fills
    EXPECT_EQ(changedOnce(*after, c.step), QString());
    EXPECT_EQ(after->check(), QString());
    EXPECT_EQ(xbt::everyRecordFound(*after), QString());
}

std::vector<FailCase> failCases()
{
    std::vector<FailCase> v;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (Step s : {Step::Append, Step::Update, Step::Delete, Step::KeyReplace})
            for (Held h : {Held::Index, Held::Append, Held::Memo, Held::IntentDirectory, Held::IntentSlots})
                for (bool reader : {false, true})
                    for (Retry r : {Retry::Commit, Retry::Step}) {
                        const bool intent = h == Held::IntentDirectory || h == Held::IntentSlots;
                        // an update takes no append lock; a failed append lock (or intent) reserved
                        // nothing that a commit could fill
                        if ((h == Held::Append && s != Step::Append) || ((h == Held::Append || intent) && s == Step::Append && r == Retry::Commit))
                            continue;
                        // a delete and a key replace: the intent's locks (they take no memo lock,
                        // and an index lock as an update does), read meanwhile as an update is
                        if ((s == Step::Delete || s == Step::KeyReplace) && (!intent || reader))
                            continue;
                        v.push_back({d, s, h, reader, r});
                    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedWriteTest, ::testing::ValuesIn(failCases()), [](const auto& info) {
    const FailCase& c = info.param;
    return std::string(c.driver == Driver::DBFCDX ? "CDX" : "NTX") + stepName(c.step) + heldName(c.held)
        + (c.reader ? "Reader" : "") + (c.retry == Retry::Commit ? "RetryCommit" : "RetryStep");
});

// The way the program adds a project (under the table's file lock: look for the name, append,
// fill, commit; after an error: refresh, delete the record, commit, refresh, unlock) against
// another workstation that keeps the index lock, or the intent log's: the box comes within the
// bound (the error path waits no more), nothing but the deleted reservation is in the files, and
// the same steps once the lock is free write the record once.
using ProgramStepsTest = HeldLockTest<std::pair<Driver, Held>>;

TEST_P(ProgramStepsTest, AFailedAppendAndTheProgramsErrorPathLeaveNothing)
{
    const auto [d, held] = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), d, 40);
    auto t = table.open(true, false);
    t->setOrder(1);
    ASSERT_TRUE(t->seek(QStringLiteral("NAME 7"))); // the name was looked for on an earlier page
    const auto addRecord = [&]() -> QString {
        if (!t->lockFile())
            return QStringLiteral("file lock refused");
        bool appended = false;
        QString error;
        try {
            if (t->seek(QStringLiteral("NEU EINS")))
                error = QStringLiteral("taken");
            else {
                t->append(false);
                appended = true;
                putValues(*t);
                t->commit();
            }
        } catch (const Error& e) {
            error = QStringLiteral("%1|%2").arg(e.genCode()).arg(QFileInfo(e.fileName()).fileName());
        }
        if (!error.isEmpty() && appended) {
            try {
                t->refresh();
                t->deleteRecord();
                t->commit();
            } catch (const Error& e) {
                error += QStringLiteral(" / ") + e.message();
            }
            try {
                t->refresh();
            } catch (const Error&) {
            }
        }
        try {
            t->unlock();
        } catch (const Error& e) {
            error += QStringLiteral(" / ") + e.message();
        }
        return error;
    };
    const TableFiles files(dir.path(), d);
    const QString heldFile = heldBytes(dir.path(), d, held).file;
    const auto kept = keep(dir.path(), d, held);
    ASSERT_TRUE(kept->held());
    setLockWaitLimit(std::chrono::milliseconds(kBoundMs));

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(addRecord(), QStringLiteral("%1|%2").arg(EG_LOCK).arg(QFileInfo(heldFile).fileName()));
    EXPECT_LT(clock.elapsed(), kWithinOneBoundMs) << "the error path waited again";
    EXPECT_EQ(files.changed(t->header().recordLen), QString());
    EXPECT_TRUE(t->lockedRecords().empty());
    EXPECT_FALSE(t->fileLocked());

    kept->release();
    EXPECT_EQ(addRecord(), QString());
    t->close();
    auto after = table.open(true, false);
    EXPECT_EQ(writtenRecords(*after), 1);
    EXPECT_EQ(after->check(), QString());
    EXPECT_EQ(xbt::everyRecordFound(*after), QString());
}

INSTANTIATE_TEST_SUITE_P(Drivers, ProgramStepsTest,
                         ::testing::Values(std::pair{Driver::DBFCDX, Held::Index}, std::pair{Driver::DBFCDX, Held::IntentDirectory},
                                           std::pair{Driver::DBFNTX, Held::Index}, std::pair{Driver::DBFNTX, Held::IntentDirectory}),
                         [](const auto& info) {
                             return std::string(info.param.first == Driver::DBFCDX ? "CDX" : "NTX") + heldName(info.param.second);
                         });

// ---- a change a writer that stopped left pending -----------------------------------------------

struct PendingCase {
    Driver driver;
    xbt::Op op;
    bool reader; // else a writer that wants the record meets it
};

using PendingChangeTest = HeldLockTest<PendingCase>;

// A change a writer that stopped left pending is finished whole or left as it is: while another
// workstation keeps the lock of an index file the change needs, a writer that locks the record
// gets the lock error within the bound, and a reader reads the table as the change leaves it;
// neither writes anything nor marks the change finished. Once the lock is free, the writer
// finishes it whole.
TEST_P(PendingChangeTest, ItIsFinishedWholeOrLeftAsItIs)
{
    const PendingCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), c.driver, 40);
    auto survivor = table.open(true, false);
    auto reader = table.open(true, true);
    const std::uint32_t recno = c.op == xbt::Op::Append ? 41 : 7;
    ASSERT_EQ(xbt::stopWriterAt(table, "flush:record", c.op, recno, 5), xbt::kStopped);

    const TableFiles files(dir.path(), c.driver);
    const QString heldFile = heldBytes(dir.path(), c.driver, Held::Index).file;
    const auto kept = keep(dir.path(), c.driver, Held::Index);
    ASSERT_TRUE(kept->held());
    setLockWaitLimit(std::chrono::milliseconds(kBoundMs));

    if (c.reader) {
        // the record as the change writes it, and the tool's dump of it, during the hold
        reader->goTo(recno);
        EXPECT_EQ(reader->fieldGet(0).toString().trimmed(), QStringLiteral("Neu 5"));
        qputenv("ORBI_XBASE_LOCK_WAIT_MS", QByteArray::number(kBoundMs));
        const auto [rc, out] = xbt::tool({QStringLiteral("dump"), table.path()});
        qunsetenv("ORBI_XBASE_LOCK_WAIT_MS");
        EXPECT_EQ(rc, 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("{\"recno\":%1,\"deleted\":false,\"values\":{\"NAME\":\"Neu 5\"").arg(recno)))
            << out.toStdString();
    } else {
        survivor->goTo(recno);
        QElapsedTimer clock;
        clock.start();
        QString met = QStringLiteral("none");
        try {
            (void)survivor->lockRecord(); // its pending change meets the held lock and throws
        } catch (const Error& e) {
            met = QStringLiteral("%1|%2").arg(e.genCode()).arg(QFileInfo(e.fileName()).fileName());
        }
        EXPECT_EQ(met, QStringLiteral("%1|%2").arg(EG_LOCK).arg(QFileInfo(heldFile).fileName()));
        EXPECT_LT(clock.elapsed(), kWithinOneBoundMs);
        EXPECT_FALSE(survivor->isLocked(recno));
    }
    EXPECT_EQ(files.changed(), QString());
    if (auto log = IntentLog::open(table.path(), false, true)) {
        const auto pending = log->pendingOthers();
        EXPECT_EQ(pending.size(), 1u);
    } else {
        ADD_FAILURE() << "the intent log is gone";
    }

    kept->release();
    survivor->goTo(recno);
    ASSERT_TRUE(survivor->lockRecord());
    EXPECT_EQ(survivor->fieldGet(0).toString().trimmed(), QStringLiteral("Neu 5"));
    survivor->unlock();
    reader.reset();
    survivor.reset();
    auto after = table.open(true, false);
    EXPECT_EQ(after->check(), QString());
    EXPECT_EQ(xbt::everyRecordFound(*after), QString());
}

std::vector<PendingCase> pendingCases()
{
    std::vector<PendingCase> v;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (xbt::Op op : {xbt::Op::Append, xbt::Op::KeyChange, xbt::Op::MemoChange})
            for (bool reader : {false, true})
                v.push_back({d, op, reader});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, PendingChangeTest, ::testing::ValuesIn(pendingCases()), [](const auto& info) {
    const PendingCase& c = info.param;
    return xbt::stopName(c.driver, c.op, c.reader ? "Reader" : "Writer");
});

// ---- a writer killed in the middle of its change --------------------------------------------

// Whether a record is in one of the table's orders.
bool inAnyOrder(Table& t, std::uint32_t recno)
{
    bool in = false;
    for (int o = 1; o <= t.orderCount() && !in; ++o) {
        t.setOrder(o);
        const auto all = xbt::walk(t);
        in = std::find(all.begin(), all.end(), recno) != all.end();
    }
    t.setOrder(0);
    return in;
}

struct IntentKillCase {
    Driver driver;
    Step step;
    Held held; // of the intent log
    const char* point;
};

using IntentKillTest = HeldLockTest<IntentKillCase>;

// A writer meets the intent log's lock kept, gets the lock error, and once the lock is free tries
// again and is killed at a point of its change. The next writable open finishes the change whole
// (it had its intent from before its first byte): the record as the change writes it, every key
// in place. A reservation whose writer never wrote the record's values is finished as an append
// that failed: deleted, in no order.
TEST_P(IntentKillTest, TheNextOpenFinishesTheChangeOfAKilledWriter)
{
    const IntentKillCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), c.driver, 40);
    const int rc = xbt::forkWriter([&] {
        auto t = table.open(true, false);
        if (c.step != Step::Append) {
            t->goTo(kUpdated);
            if (!t->lockRecord())
                return;
        }
        const auto kept = keep(dir.path(), c.driver, c.held);
        if (!kept->held())
            return;
        setLockWaitLimit(std::chrono::milliseconds(kBoundMs));
        xbt::g_stopAt = c.point;
        xbt::g_stopAfter = 1;
        g_faultHook = xbt::stopHere;
        try {
            doStep(*t, c.step);
            return; // written though its intent could not be had
        } catch (const Error& e) {
            if (e.genCode() != EG_LOCK || !e.fileName().endsWith(QLatin1String(".STOP.DBF.intents")))
                throw;
        }
        kept->release();
        if (c.step == Step::Append)
            doStep(*t, c.step);
        else
            t->commit();
    });
    ASSERT_EQ(rc, xbt::kStopped) << "the writer never came to " << c.point;

    const bool unfilled = std::strncmp(c.point, "append:", 7) == 0;
    xbt::LogLines log;
    table.open(true, false)->close();
    auto after = table.open(true, true, false); // the files as they are
    const std::string said = log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(after->check(), QString()) << said;
    EXPECT_EQ(xbt::everyRecordFound(*after), QString()) << said;
    if (unfilled) {
        EXPECT_EQ(after->recCount(), 41u);
        EXPECT_TRUE(xbt::failedReservation(*after, 41)) << "the reservation is not a deleted blank\n" << said;
        EXPECT_FALSE(inAnyOrder(*after, 41)) << said;
        EXPECT_EQ(writtenRecords(*after), 0);
    } else {
        EXPECT_EQ(changedOnce(*after, c.step), QString()) << said;
    }
}

std::vector<IntentKillCase> intentKillCases()
{
    std::vector<IntentKillCase> v;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (Step s : {Step::Append, Step::Update, Step::Delete, Step::KeyReplace}) {
            std::vector<const char*> points{"flush:intent", "flush:record", "flush:indexes"};
            if (s == Step::Append)
                points.insert(points.begin(), {"append:blank", "append:reserved"});
            for (const char* p : points)
                for (Held h : {Held::IntentDirectory, Held::IntentSlots})
                    if (h == Held::IntentDirectory || std::strcmp(p, "flush:record") == 0) // the wait is the same
                        v.push_back({d, s, h, p});
        }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Points, IntentKillTest, ::testing::ValuesIn(intentKillCases()), [](const auto& info) {
    const IntentKillCase& c = info.param;
    std::string p = c.point;
    std::replace(p.begin(), p.end(), ':', '_');
    return std::string(c.driver == Driver::DBFCDX ? "CDX" : "NTX") + stepName(c.step) + heldName(c.held) + "_" + p;
});

// A writer killed while its commit waits for a lock another workstation keeps (its append's
// record reserved, blank, the values in its buffer only): the next writable open finishes the
// reservation as an append that failed, deleted and in no order, not as a blank record in every
// order that nobody filled.
using KilledWhileWaitingTest = HeldLockTest<std::pair<Driver, Held>>;

TEST_P(KilledWhileWaitingTest, TheReservationIsDeletedAndInNoOrder)
{
    const auto [driver, held] = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), driver, 40);
    const int rc = xbt::forkWriter([&] {
        auto t = table.open(true, false);
        t->append();
        putValues(*t);
        const auto kept = keep(dir.path(), driver, held);
        if (!kept->held())
            return;
        // killed once the wait has lasted a while
        setLockWaitLimit(std::chrono::milliseconds(10 * kBoundMs));
        setLockWaitObserver([](const QString&, std::chrono::milliseconds, bool) { ::_exit(xbt::kStopped); });
        t->commit();
    });
    ASSERT_EQ(rc, xbt::kStopped) << "the commit never waited";

    xbt::LogLines log;
    table.open(true, false)->close();
    auto after = table.open(true, true, false);
    const std::string said = log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(after->recCount(), 41u);
    EXPECT_TRUE(xbt::failedReservation(*after, 41)) << said;
    EXPECT_FALSE(inAnyOrder(*after, 41)) << said;
    EXPECT_EQ(after->check(), QString()) << said;
    EXPECT_EQ(xbt::everyRecordFound(*after), QString()) << said;
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledWhileWaitingTest,
                         ::testing::Values(std::pair{Driver::DBFCDX, Held::Index}, std::pair{Driver::DBFCDX, Held::Memo},
                                           std::pair{Driver::DBFNTX, Held::Index}, std::pair{Driver::DBFNTX, Held::Memo}),
                         [](const auto& info) {
                             return std::string(info.param.first == Driver::DBFCDX ? "CDX" : "NTX") + heldName(info.param.second);
                         });

} // namespace
