// Sharing: locks between handles and processes, the record count of shared tables, index
// changes made by other handles, and four processes writing one table at once.
#include "xbase_test_util.h"

#include "platform/xbase/error.h"
#include "platform/xbase/intent.h"

#include <QElapsedTimer>

#include <cstring>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orbi::xbase;

namespace {

class SharedTest : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/SHARE.DBF");
        Table::create(path,
                      {{QStringLiteral("NAME"), 'C', 20, 0},
                       {QStringLiteral("WORKER"), 'N', 2, 0},
                       {QStringLiteral("SEQ"), 'N', 8, 0},
                       {QStringLiteral("CNT"), 'N', 10, 0},
                       {QStringLiteral("INFO"), 'M', 10, 0}},
                      GetParam());
        auto t = Table::open(path, xbt::opts(false, GetParam()));
        t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)"));
        t->createOrder(QStringLiteral("WSEQ"), QString(), QStringLiteral("STR(WORKER,2)+STR(SEQ,8)"));
    }

    std::unique_ptr<Table> open(bool shared = true, bool readOnly = false)
    {
        auto t = Table::open(path, xbt::opts(shared, GetParam(), readOnly));
        if (GetParam() == Driver::DBFNTX) {
            t->addIndex(dir.path() + QStringLiteral("/NAME.NTX"));
            t->addIndex(dir.path() + QStringLiteral("/WSEQ.NTX"));
        }
        return t;
    }

    static void add(Table& t, const QString& name, int seq)
    {
        t.append();
        t.fieldPut(QStringLiteral("NAME"), name);
        t.fieldPut(QStringLiteral("SEQ"), seq);
        t.unlock();
    }

    QTemporaryDir dir;
    QString path;
};

TEST_P(SharedTest, LocksOfOneHandleRefuseAnother)
{
    auto a = open();
    auto b = open();
    for (int i = 1; i <= 3; ++i)
        add(*a, QStringLiteral("r%1").arg(i), i);
    ASSERT_TRUE(a->lockRecord(1));
    EXPECT_FALSE(b->lockRecord(1));
    EXPECT_TRUE(b->lockRecord(2));
    EXPECT_FALSE(a->lockFile());
    EXPECT_TRUE(a->isLocked(1));
    EXPECT_FALSE(b->isLocked(1));
    b->unlock();
    a->unlock();
    ASSERT_TRUE(a->lockFile());
    EXPECT_FALSE(b->lockRecord(3));
    EXPECT_FALSE(b->lockFile());
    EXPECT_THROW(b->append(), Error); // the new record lies under the file lock
    // writing without a lock is refused
    b->goTo(2);
    EXPECT_THROW(b->fieldPut(QStringLiteral("NAME"), QStringLiteral("x")), Error);
    a->unlock();
    EXPECT_TRUE(b->lockRecord(3));
    // a read-only handle takes read locks: they exclude writers only
    auto ro = open(true, true);
    EXPECT_FALSE(ro->lockRecord(3));
    EXPECT_TRUE(ro->lockRecord(2));
    EXPECT_FALSE(a->lockRecord(2));
    ro.reset();
    EXPECT_TRUE(a->lockRecord(2));
    // share modes
    EXPECT_THROW(open(false), Error);
    a.reset();
    b.reset();
    auto ex = open(false);
    try {
        open(true);
        ADD_FAILURE() << "shared open beside an exclusive one";
    } catch (const Error& e) {
        EXPECT_EQ(e.genCode(), EG_OPEN);
    }
}

// A record's lock that another handle holds is refused having let go of nothing: the handle keeps
// the locks it had, its file lock as well, and the change in its buffer stays unwritten. A lock
// that is had lets go of the others (the file's around the record's byte, never free meanwhile).
TEST_P(SharedTest, ARefusedRecordLockLetsGoOfNothing)
{
    auto a = open();
    auto b = open();
    auto c = open();
    for (int i = 1; i <= 4; ++i)
        add(*a, QStringLiteral("r%1").arg(i), i);
    ASSERT_TRUE(b->lockRecord(3));
    a->goTo(1);
    ASSERT_TRUE(a->lockRecord());
    a->fieldPut(QStringLiteral("NAME"), QStringLiteral("neu"));
    EXPECT_FALSE(a->lockRecord(3));
    EXPECT_EQ(a->lockedRecords(), std::vector<std::uint32_t>{1});
    EXPECT_FALSE(c->lockRecord(1));
    c->goTo(1);
    EXPECT_EQ(c->fieldGet(QStringLiteral("NAME")).toString().trimmed(), QStringLiteral("r1"));
    b->unlock();
    // had: the change is written, the other lock goes
    ASSERT_TRUE(a->lockRecord(3));
    EXPECT_EQ(a->lockedRecords(), std::vector<std::uint32_t>{3});
    EXPECT_TRUE(c->lockRecord(1));
    c->refresh();
    EXPECT_EQ(c->fieldGet(QStringLiteral("NAME")).toString().trimmed(), QStringLiteral("neu"));
    c->unlock();
    a->unlock();
    // from the file's lock to one record's
    ASSERT_TRUE(a->lockFile());
    ASSERT_TRUE(a->lockRecord(2));
    EXPECT_FALSE(a->fileLocked());
    EXPECT_EQ(a->lockedRecords(), std::vector<std::uint32_t>{2});
    EXPECT_FALSE(c->lockRecord(2));
    EXPECT_TRUE(c->lockRecord(1, false));
    EXPECT_TRUE(c->lockRecord(4, false));
    c->unlock();
    a->unlock();
}

TEST_P(SharedTest, OtherHandlesSeeAppendsAndKeyChanges)
{
    auto a = open();
    auto b = open();
    b->setOrder(QStringLiteral("NAME"));
    EXPECT_EQ(b->recCount(), 0u);
    add(*a, QStringLiteral("Berta"), 1);
    add(*a, QStringLiteral("Anton"), 2);
    EXPECT_EQ(b->recCount(), 2u);
    ASSERT_TRUE(b->seek(QStringLiteral("ANTON")));
    EXPECT_EQ(b->recNo(), 2u);
    EXPECT_EQ(xbt::walk(*b), (std::vector<std::uint32_t>{2, 1}));
    // a key change by a: b's cached pages are noticed as stale through the header counter, and
    // the order's version grows for both, for b at its next read of the order; reads without a
    // change leave it as it is
    const std::uint64_t seenByA = a->orderVersion(1);
    const std::uint64_t seenByB = b->orderVersion(1);
    ASSERT_TRUE(b->seek(QStringLiteral("BERTA")));
    EXPECT_EQ(b->orderVersion(1), seenByB);
    a->goTo(2);
    ASSERT_TRUE(a->lockRecord());
    a->fieldPut(QStringLiteral("NAME"), QStringLiteral("Zora"));
    a->unlock();
    EXPECT_GT(a->orderVersion(1), seenByA);
    EXPECT_EQ(b->orderVersion(1), seenByB);
    EXPECT_FALSE(b->seek(QStringLiteral("ANTON")));
    EXPECT_GT(b->orderVersion(1), seenByB);
    ASSERT_TRUE(b->seek(QStringLiteral("ZORA")));
    EXPECT_EQ(b->recNo(), 2u);
    EXPECT_EQ(b->fieldGet(QStringLiteral("NAME")).toString().trimmed(), QStringLiteral("Zora"));
    EXPECT_EQ(xbt::walk(*b), (std::vector<std::uint32_t>{1, 2}));
    // a rebuilds the index file (beside + rename): b follows the new file
    a->createOrder(QStringLiteral("SEQ"), QString(), QStringLiteral("SEQ"));
    if (GetParam() == Driver::DBFNTX) // an NTX is only maintained by the handles that opened it
        b->addIndex(dir.path() + QStringLiteral("/SEQ.NTX"));
    add(*b, QStringLiteral("Carl"), 3);
    EXPECT_EQ(xbt::walk(*b), (std::vector<std::uint32_t>{1, 3, 2}));
    a->setOrder(QStringLiteral("NAME"));
    EXPECT_EQ(xbt::walk(*a), (std::vector<std::uint32_t>{1, 3, 2}));
    EXPECT_EQ(a->check(), QString());
    EXPECT_EQ(b->check(), QString());
}

// A handle that changes several orders at once (NTX: several files, changed side by side) and
// finds that another handle redefined one of them: the change goes in under the new definition.
TEST_P(SharedTest, AWriteFollowsAnOrderAnotherHandleRedefined)
{
    auto a = open();
    auto b = open();
    for (int i = 1; i <= 20; ++i)
        add(*b, QStringLiteral("Name %1").arg(i), i);
    a->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("LOWER(NAME)"));
    for (int i = 21; i <= 30; ++i) // each changes both orders
        add(*b, QStringLiteral("NEU %1").arg(i), i);
    b->setOrder(QStringLiteral("NAME"));
    ASSERT_TRUE(b->seek(QStringLiteral("neu 25")));
    EXPECT_EQ(b->recNo(), 25u);
    EXPECT_FALSE(b->seek(QStringLiteral("NEU 25")));
    EXPECT_EQ(xbt::walk(*b).size(), 30u);
    EXPECT_EQ(b->check(), QString());
    EXPECT_EQ(a->check(), QString());
}

// A child forked by a process whose handle changes its index files side by side inherits the
// handle but not its threads: it writes through the handle with threads of its own, and the
// parent's go on working.
TEST_P(SharedTest, AForkedChildWritesThroughAnInheritedHandle)
{
    auto a = open();
    add(*a, QStringLiteral("Vorher"), 1); // both orders change
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int rc = 0;
        try {
            add(*a, QStringLiteral("Kind"), 2);
        } catch (...) {
            rc = 3;
        }
        ::_exit(rc);
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 2000 && done == 0; ++i) { // a child that waits for its parent's threads never ends
        done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0)
            ::usleep(10000);
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the child hangs";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    add(*a, QStringLiteral("Nachher"), 3);
    a->setOrder(QStringLiteral("NAME"));
    EXPECT_EQ(xbt::walk(*a).size(), 3u);
    EXPECT_EQ(a->check(), QString());
}

// A shared handle reads an order without its lock while its cached pages are current; when it
// needs a page from the file and finds that another handle changed the index meanwhile, it does
// its step again under the lock and sees the change.
Table* g_changer = nullptr;
void changeWhileReading(const char* point)
{
    if (std::strcmp(point, "index:unlocked-miss") != 0 || !g_changer)
        return;
    Table* t = g_changer;
    g_changer = nullptr;
    // enough keys where the reader is heading to split its pages and change the tree above them
    for (int i = 1; i <= 300; ++i) {
        t->append();
        t->fieldPut(QStringLiteral("NAME"), QStringLiteral("N0595A%1").arg(i, 3, 10, QLatin1Char('0')));
        t->fieldPut(QStringLiteral("SEQ"), 1000 + i);
    }
    t->unlock();
}

TEST_P(SharedTest, AReadThatMeetsAChangedIndexIsDoneAgain)
{
    auto a = open();
    auto b = open();
    for (int i = 1; i <= 600; ++i) // several pages: a seek far away needs pages not read yet
        add(*a, QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0')), i);
    b->setOrder(QStringLiteral("NAME"));
    b->goTop(); // reads the pages on the left edge
    EXPECT_EQ(b->recNo(), 1u);
    g_changer = a.get();
    orbi::xbase::g_faultHook = changeWhileReading;
    const bool found = b->seek(QStringLiteral("N0595A250"));
    orbi::xbase::g_faultHook = nullptr;
    EXPECT_EQ(g_changer, nullptr) << "the seek found every page in its cache";
    ASSERT_TRUE(found);
    EXPECT_EQ(b->recNo(), 850u);
    b->skip(50);
    EXPECT_EQ(b->recNo(), 900u);
    b->skip(1);
    EXPECT_EQ(b->recNo(), 596u);
    EXPECT_EQ(b->check(), QString());
}

// Four processes append and update one table at once; nothing is lost and every order stays
// consistent.
TEST_P(SharedTest, FourProcessesLoseNothing)
{
    constexpr int kWorkers = 4;
    constexpr int kOps = 10000;
    QElapsedTimer timer;
    timer.start();
    std::vector<pid_t> pids;
    for (int w = 1; w <= kWorkers; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                auto t = open();
                std::mt19937 rng(static_cast<unsigned>(w * 7919));
                int appends = 0, updates = 0;
                for (int i = 0; i < kOps; ++i) {
                    const std::uint32_t n = t->recCount();
                    if (n == 0 || rng() % 2 == 0) {
                        t->append();
                        t->fieldPut(QStringLiteral("NAME"), QStringLiteral("W%1 %2").arg(w).arg(rng() % 1000));
                        t->fieldPut(QStringLiteral("WORKER"), w);
                        t->fieldPut(QStringLiteral("SEQ"), appends);
                        t->fieldPut(QStringLiteral("CNT"), 0);
                        if (appends % 50 == 0)
                            t->fieldPut(QStringLiteral("INFO"), QStringLiteral("Notiz %1/%2").arg(w).arg(appends));
                        t->unlock();
                        ++appends;
                    } else {
                        t->goTo(static_cast<std::uint32_t>(rng() % n) + 1);
                        if (t->lockRecord()) {
                            t->fieldPut(QStringLiteral("CNT"), t->fieldGet(QStringLiteral("CNT")).toDouble() + 1);
                            t->fieldPut(QStringLiteral("NAME"), QStringLiteral("U%1 %2").arg(w).arg(rng() % 1000));
                            t->unlock();
                            ++updates;
                        }
                    }
                }
                t->close();
                const QByteArray res = QByteArray::number(appends) + ' ' + QByteArray::number(updates);
                QFile f(dir.path() + QStringLiteral("/result%1").arg(w));
                if (!f.open(QIODevice::WriteOnly) || f.write(res) != res.size())
                    rc = 3;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "worker %d: %s\n", w, e.what());
                rc = 2;
            }
            ::_exit(rc);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    int appends[kWorkers + 1] = {}, updates = 0, totalAppends = 0;
    for (int w = 1; w <= kWorkers; ++w) {
        QFile f(dir.path() + QStringLiteral("/result%1").arg(w));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> parts = f.readAll().split(' ');
        appends[w] = parts[0].toInt();
        updates += parts[1].toInt();
        totalAppends += appends[w];
    }
    auto t = open(false);
    ASSERT_EQ(t->recCount(), static_cast<std::uint32_t>(totalAppends));
    double cnt = 0;
    std::vector<std::vector<int>> seen(kWorkers + 1);
    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        cnt += t->fieldGet(QStringLiteral("CNT")).toDouble();
        const int w = static_cast<int>(t->fieldGet(QStringLiteral("WORKER")).toDouble());
        ASSERT_TRUE(w >= 1 && w <= kWorkers);
        const int seq = static_cast<int>(t->fieldGet(QStringLiteral("SEQ")).toDouble());
        seen[static_cast<std::size_t>(w)].push_back(seq);
        if (seq % 50 == 0) {
            EXPECT_EQ(t->fieldGet(QStringLiteral("INFO")).toString(), QStringLiteral("Notiz %1/%2").arg(w).arg(seq));
        }
    }
    EXPECT_EQ(cnt, updates);
    for (int w = 1; w <= kWorkers; ++w) {
        auto& s = seen[static_cast<std::size_t>(w)];
        std::sort(s.begin(), s.end());
        ASSERT_EQ(static_cast<int>(s.size()), appends[w]);
        for (int i = 0; i < appends[w]; ++i)
            ASSERT_EQ(s[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(t->check(), QString());
    std::printf("[ timing ] %d processes x %d operations: %lld ms\n", kWorkers, kOps, static_cast<long long>(timer.elapsed()));
}

INSTANTIATE_TEST_SUITE_P(Drivers, SharedTest, ::testing::Values(Driver::DBFCDX, Driver::DBFNTX),
                         [](const auto& info) { return std::string(info.param == Driver::DBFCDX ? "CDX" : "NTX"); });

} // namespace
