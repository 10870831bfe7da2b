// A process killed in the middle of appends or whole-file rewrites leaves a table that opens,
// holds every record committed before the kill, and whose indexes are whole (repaired when the
// next user finds them half written).
#include "xbase_test_util.h"

#include "platform/xbase/error.h"

#include <QThread>

#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orbi::xbase;

namespace {

// Checks that a table survives a writer that dies without warning. Each round forks a child that
// works on a fresh table until the parent sends SIGKILL; the parent then reopens the files and
// compares them with what fill() wrote. The child sends a number through a pipe only after the
// work it stands for has returned, so the parent knows the least that must have survived. Record
// content depends on the record number alone, so verify() needs nothing from the dead process.
struct Param {
    Driver driver;
    bool shared;
};

class CrashTest : public ::testing::TestWithParam<Param> {
protected:
    // The table closes when t goes out of scope, so the parent holds no open handle on these files
    // when it forks.
    void makeTable(const QString& dir, int records)
    {
        const QString path = dir + QStringLiteral("/KILL.DBF");
        Table::create(path, {{QStringLiteral("NR"), 'N', 8, 0}, {QStringLiteral("NAME"), 'C', 30, 0}, {QStringLiteral("INFO"), 'M', 10, 0}},
                      GetParam().driver);
        auto t = Table::open(path, xbt::opts(false, GetParam().driver));
        for (int k = 1; k <= records; ++k)
            fill(*t, k);
        t->commit();
        t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)"));
        t->createOrder(QStringLiteral("NR"), QString(), QStringLiteral("NR"));
    }
    // The content is a pure function of k. Names repeat after 97 records (k = 1 and k = 98 both
    // give "Name 1"), so the NAME order holds duplicate keys. Memos differ in length: k = 3 writes
    // 4 copies of its text, k = 39 writes 20.
    static void fill(Table& t, int k)
    {
        t.append();
        t.fieldPut(QStringLiteral("NR"), k);
        t.fieldPut(QStringLiteral("NAME"), QStringLiteral("Name %1").arg(k % 97));
        if (k % 3 == 0)
            t.fieldPut(QStringLiteral("INFO"), QStringLiteral("Memo %1 ").arg(k).repeated(k % 20 + 1));
    }
    std::unique_ptr<Table> open(const QString& dir, bool shared)
    {
        auto t = Table::open(dir + QStringLiteral("/KILL.DBF"), xbt::opts(shared, GetParam().driver));
        // With DBFNTX the index files are attached by hand, NAME first and NR second. Orders the
        // rewrite test adds as C1, C2 and so on are not attached here.
        if (GetParam().driver == Driver::DBFNTX)
            for (const char* n : {"NAME", "NR"})
                t->addIndex(dir + QLatin1Char('/') + QLatin1String(n) + QStringLiteral(".NTX"));
        return t;
    }
    // Every record 1..n holds what fill() wrote; returns the first difference.
    static QString verify(Table& t, int n)
    {
        // More than n records is fine: the child may have appended another one before it could
        // report it.
        if (t.recCount() < static_cast<std::uint32_t>(n))
            return QStringLiteral("only %1 records, %2 committed").arg(t.recCount()).arg(n);
        for (int k = 1; k <= n; ++k) {
            t.goTo(static_cast<std::uint32_t>(k));
            if (t.fieldGet(QStringLiteral("NR")).toInt() != k)
                return QStringLiteral("record %1 holds NR %2").arg(k).arg(t.fieldGet(QStringLiteral("NR")).toInt());
            // Must stay the same expression as in fill(); records whose number is not a multiple
            // of 3 must give an empty memo.
            const QString memo = k % 3 == 0 ? QStringLiteral("Memo %1 ").arg(k).repeated(k % 20 + 1) : QString();
            if (t.fieldGet(QStringLiteral("INFO")).toString() != memo)
                return QStringLiteral("record %1 lost its memo").arg(k);
        }
        return {};
    }
};

TEST_P(CrashTest, KillDuringAppendsKeepsEveryCommittedRecord)
{
    std::mt19937 rng(GetParam().shared ? 11 : 12);
    for (int round = 0; round < 6; ++round) {
        QTemporaryDir dir;
        makeTable(dir.path(), 0);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves only through _exit or the kill. A normal return would run the
        // QTemporaryDir destructor and delete the files the parent is about to examine.
        if (pid == 0) {
            ::close(fds[0]);
            try {
                auto t = open(dir.path(), GetParam().shared);
                for (int k = 1;; ++k) {
                    fill(*t, k);
                    t->unlock(); // commits
                    // Sent after unlock(), so a number in the pipe means a committed record. In
                    // the reverse order the parent could expect a record that was never committed.
                    if (::write(fds[1], &k, sizeof k) != sizeof k)
                        ::_exit(3);
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "child: %s\n", e.what());
            }
            ::_exit(2);
        }
        ::close(fds[1]);
        const int target = std::uniform_int_distribution<int>(5, 400)(rng);
        int k = 0, last = 0;
        // Ends at the target, or at end of file if the child quits early. That end is seen only
        // because the parent has closed its own write end.
        while (last < target && ::read(fds[0], &k, sizeof k) == sizeof k)
            last = k;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";
        // With a target of 50 the pipe may still hold 51 to 58; last then becomes 58, and verify()
        // demands those records too.
        while (::read(fds[0], &k, sizeof k) == sizeof k) // reported before the kill: committed too
            last = k;
        ::close(fds[0]);
        SCOPED_TRACE(QStringLiteral("round %1, %2 records committed").arg(round).arg(last).toStdString());
        auto t = open(dir.path(), false);
        EXPECT_EQ(verify(*t, last), QString());
        EXPECT_EQ(t->check(), QString()); // what the writer left half done is repaired, no reindex
        t->reindex();
        EXPECT_EQ(t->check(), QString());
        EXPECT_EQ(verify(*t, last), QString());
    }
}

// pack, zap and reindex need exclusive use
class CrashRewriteTest : public CrashTest {
};

TEST_P(CrashRewriteTest, KillDuringRewritesLeavesTheOldOrTheNewFile)
{
    std::mt19937 rng(GetParam().driver == Driver::DBFCDX ? 21 : 22);
    constexpr int kRecords = 300;
    for (int round = 0; round < 8; ++round) {
        QTemporaryDir dir;
        makeTable(dir.path(), kRecords);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            try {
                auto t = open(dir.path(), false);
                for (int cycle = 1;; ++cycle) {
                    t->pack(); // nothing is deleted: the records stay as they are
                    t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)")); // rebuilt beside
                    t->createOrder(QStringLiteral("C%1").arg(cycle), QString(), QStringLiteral("NR")); // added in place
                    t->reindex();
                    t->copyTo(dir.path() + QStringLiteral("/COPY.DBF"));
                    if (::write(fds[1], &cycle, sizeof cycle) != sizeof cycle)
                        ::_exit(3);
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "child: %s\n", e.what());
            }
            ::_exit(2);
        }
        ::close(fds[1]);
        int cycle = 0;
        // Waits for one full cycle, so the kill falls in a later one, when the rewrites replace
        // files that earlier rewrites produced.
        ASSERT_EQ(::read(fds[0], &cycle, sizeof cycle), static_cast<ssize_t>(sizeof cycle));
        // A random delay of up to 40 ms spreads the kill over the different steps of the cycle.
        QThread::usleep(std::uniform_int_distribution<unsigned>(0, 40000)(rng));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
        auto t = open(dir.path(), false);
        // The count must match exactly here, since no step of the cycle adds or removes a record.
        EXPECT_EQ(t->recCount(), static_cast<std::uint32_t>(kRecords));
        EXPECT_EQ(verify(*t, kRecords), QString());
        EXPECT_EQ(t->check(), QString());
        t->reindex();
        EXPECT_EQ(t->check(), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, CrashTest,
                         ::testing::Values(Param{Driver::DBFCDX, true}, Param{Driver::DBFCDX, false}, Param{Driver::DBFNTX, true},
                                           Param{Driver::DBFNTX, false}),
                         [](const auto& info) {
                             return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") + (info.param.shared ? "Shared" : "Exclusive");
                         });

INSTANTIATE_TEST_SUITE_P(Drivers, CrashRewriteTest, ::testing::Values(Param{Driver::DBFCDX, false}, Param{Driver::DBFNTX, false}),
                         [](const auto& info) { return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX"); });

} // namespace
