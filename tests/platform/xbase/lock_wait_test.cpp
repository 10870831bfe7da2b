// No wait for a lock lasts for ever: a holder that keeps a lock (stopped in the middle of its
// change) makes every other handle's wait end after the bound with the lock error naming the
// file; once the holder goes on, the same step succeeds.
#include "stopped_writer.h"

#include "platform/xbase/fileio.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orbi::xbase;

namespace {

// The holder's fault point and the pipes it tells and waits on.
const char* g_pauseAt = nullptr;
int g_pausedFd = -1;
int g_goOnFd = -1;

void pauseHere(const char* point)
{
    if (!g_pauseAt || std::strcmp(point, g_pauseAt) != 0)
        return;
    g_pauseAt = nullptr; // once
    (void)!::write(g_pausedFd, "p", 1);
    char c;
    while (::read(g_goOnFd, &c, 1) < 0 && errno == EINTR) {
    }
}

// A writer of another process that stops at a fault point, holding the locks it holds there,
// until it is told to go on.
class PausedHolder {
public:
    PausedHolder(const xbt::IntentTable& table, const char* point)
    {
        int paused[2], goOn[2];
        if (::pipe(paused) != 0 || ::pipe(goOn) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(paused[0]);
            ::close(goOn[1]);
            g_pauseAt = point;
            g_pausedFd = paused[1];
            g_goOnFd = goOn[0];
            g_faultHook = pauseHere;
            int rc = 0;
            try {
                auto t = table.open(true, false);
                t->append();
                t->fieldPut(0, QStringLiteral("Halter"));
                t->fieldPut(1, 7000);
                t->commit();
                t->unlock();
            } catch (...) {
                rc = 3;
            }
            ::_exit(rc);
        }
        ::close(paused[1]);
        ::close(goOn[0]);
        m_goOn = goOn[1];
        char c;
        ssize_t n;
        while ((n = ::read(paused[0], &c, 1)) < 0 && errno == EINTR) {
        }
        m_paused = n == 1;
        ::close(paused[0]);
    }
    ~PausedHolder() { goOn(); }
    bool paused() const { return m_paused; }
    // Lets the holder finish its change; its exit code.
    int goOn()
    {
        if (m_goOn >= 0) {
            ::close(m_goOn);
            m_goOn = -1;
        }
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
            m_pid = -1;
            m_rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_rc;
    }

private:
    pid_t m_pid = -1;
    int m_goOn = -1;
    bool m_paused = false;
    int m_rc = -1;
};

enum class Step { Append, Seek };

struct WaitCase {
    Driver driver;
    const char* point; // where the holder stops
    Step step; // what the waiting handle does
    const char* file; // the file whose lock it waits for
};

// Append: the open handle appends. Seek: a new handle opens and seeks (an open handle whose
// pages are current reads them without the lock).
void doStep(const xbt::IntentTable& table, Table& t, Step s)
{
    if (s == Step::Append) {
        t.append();
        t.fieldPut(0, QStringLiteral("Wartender"));
        t.fieldPut(1, 8000);
        t.commit();
        t.unlock();
    } else {
        auto other = table.open(true, false);
        other->setOrder(1);
        (void)other->seek(QStringLiteral("NAME 7"));
    }
}

class LockWaitTest : public ::testing::TestWithParam<WaitCase> {
protected:
    void TearDown() override { setLockWaitLimit(kDefaultLockWait); }
};

TEST_P(LockWaitTest, TheWaitEndsAfterTheBoundWithTheLockErrorAndSucceedsOnceTheLockIsFree)
{
    const WaitCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), c.driver, 100);
    auto t = table.open(true, false);
    t->setOrder(1);
    ASSERT_TRUE(t->seek(QStringLiteral("NAME 7")));
    constexpr int kBoundMs = 400;
    setLockWaitLimit(std::chrono::milliseconds(kBoundMs));
    PausedHolder holder(table, c.point);
    ASSERT_TRUE(holder.paused());

    QElapsedTimer clock;
    clock.start();
    QString met;
    int osCode = 0;
    try {
        doStep(table, *t, c.step);
        met = QStringLiteral("none");
    } catch (const Error& e) {
        met = QStringLiteral("%1|%2").arg(e.genCode()).arg(QFileInfo(e.fileName()).fileName());
        osCode = e.osCode();
        EXPECT_TRUE(e.message().contains(QStringLiteral("another workstation holds the lock"))) << e.message().toStdString();
    }
    const qint64 ms = clock.elapsed();
    QString waitedFor = QLatin1String(c.file);
    if (c.driver == Driver::DBFNTX && c.step == Step::Append && waitedFor.endsWith(QLatin1String(".NTX"))) {
        // The holder keeps both index files; a change takes them in the order of their identity,
        // which is where the file system put them.
        const auto identity = [&](const char* name) {
            struct stat st = {};
            ::stat(QFile::encodeName(dir.filePath(QLatin1String(name))).constData(), &st);
            return std::pair<std::uint64_t, std::uint64_t>(st.st_dev, st.st_ino);
        };
        waitedFor = QLatin1String(identity("NR.NTX") < identity("NAME.NTX") ? "NR.NTX" : "NAME.NTX");
    }
    EXPECT_EQ(met, QStringLiteral("%1|%2").arg(EG_LOCK).arg(waitedFor));
    EXPECT_EQ(osCode, EWOULDBLOCK);
    EXPECT_GE(ms, kBoundMs - 50);
    EXPECT_LT(ms, kBoundMs + 1500);

    EXPECT_EQ(holder.goOn(), 0);
    EXPECT_NO_THROW(doStep(table, *t, c.step));
    // the failed wait left nothing behind: both records are found
    t->setOrder(2);
    EXPECT_EQ(t->seek(QStringLiteral("    7000")), true);
    if (c.step == Step::Append) {
        EXPECT_EQ(t->seek(QStringLiteral("    8000")), true);
    }
    EXPECT_EQ(t->check(), QString());
}

std::vector<WaitCase> waitCases()
{
    std::vector<WaitCase> v;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        const char* index = d == Driver::DBFCDX ? "STOP.CDX" : "NAME.NTX";
        // the holder writes its index pages: the index lock
        v.push_back({d, "index:pages", Step::Append, index});
        v.push_back({d, "index:pages", Step::Seek, index});
        // the holder writes its blank record: the append lock
        v.push_back({d, "append:blank", Step::Append, "STOP.DBF"});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Locks, LockWaitTest, ::testing::ValuesIn(waitCases()), [](const auto& info) {
    const WaitCase& c = info.param;
    std::string p = c.point;
    for (char& ch : p)
        if (ch == ':')
            ch = '_';
    return std::string(c.driver == Driver::DBFCDX ? "CDX" : "NTX") + "_" + p + "_" + (c.step == Step::Append ? "Append" : "Seek");
});

// The waits of one operation end together: two locks another handle keeps, asked for one after
// the other inside one scope, end within one bound; in an error path (NoWait) a lock is tried
// once; without a scope each wait has the whole bound.
TEST(LockWaitScopeTest, TheWaitsOfOneOperationLastOneBoundInAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/LOCKS");
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    const int waiter = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(waiter, 0);
    xbt::KeptLock first(path, 0), second(path, 1);
    ASSERT_TRUE(first.held() && second.held());
    constexpr int kBoundMs = 300;
    setLockWaitLimit(std::chrono::milliseconds(kBoundMs));
    const auto waitFor = [&](off_t at) {
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = at;
        fl.l_len = 1;
        return waitForLock(waiter, fl);
    };
    QElapsedTimer clock;
    {
        const LockWaitScope operation;
        clock.start();
        EXPECT_EQ(waitFor(0), ETIMEDOUT);
        EXPECT_EQ(waitFor(1), ETIMEDOUT);
        EXPECT_GE(clock.elapsed(), kBoundMs - 20);
        EXPECT_LT(clock.elapsed(), kBoundMs * 3 / 2);
        // the second wait, tried once at the end of the bound, says the operation's whole wait
        EXPECT_GE(lastLockWait().count(), kBoundMs - 20);
        {
            const LockWaitScope nested; // keeps the outer deadline
            clock.restart();
            EXPECT_EQ(waitFor(0), ETIMEDOUT);
            EXPECT_LT(clock.elapsed(), 50);
        }
    }
    {
        const LockWaitScope operation;
        const LockWaitScope errorPath(LockWaitScope::NoWait);
        clock.restart();
        EXPECT_EQ(waitFor(0), ETIMEDOUT);
        EXPECT_LT(clock.elapsed(), 50);
        EXPECT_LT(lastLockWait().count(), 50); // tried once: no wait at all
    }
    clock.restart();
    EXPECT_EQ(waitFor(0), ETIMEDOUT);
    EXPECT_EQ(waitFor(1), ETIMEDOUT);
    EXPECT_GE(clock.elapsed(), 2 * kBoundMs - 40);
    // free: taken at once
    first.release();
    {
        const LockWaitScope operation;
        EXPECT_EQ(waitFor(0), 0);
    }
    ::close(waiter);
    setLockWaitLimit(kDefaultLockWait);
}


// Set by the test below: the pipe on which the waiting handle tells that it holds the lock of its
// first index file.
int g_firstHeldFd = -1;

void tellFirstHeld(const char* point)
{
    if (std::strcmp(point, "change:index-locked") != 0 || g_firstHeldFd < 0)
        return;
    (void)!::write(g_firstHeldFd, "h", 1);
    ::close(g_firstHeldFd);
    g_firstHeldFd = -1; // once
}

// Two changes that take the same two index files in opposite orders (one follows a file another
// handle rebuilt, whose new identity sorts elsewhere) never hold one each until the bound runs
// out: the handle whose later file is busy lets go of the first, waits for the busy one alone
// and takes both again. Here the other process holds the later file and then waits for the
// first, as such a change would.
TEST(ChangeLockOrderTest, AChangeLetsGoOfItsFirstIndexWhileItWaitsForABusyLaterOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), Driver::DBFNTX);
    QStringList files{dir.path() + QStringLiteral("/NAME.NTX"), dir.path() + QStringLiteral("/NR.NTX")};
    const auto identity = [](const QString& f) {
        struct stat st = {};
        ::stat(QFile::encodeName(f).constData(), &st);
        return std::pair<std::uint64_t, std::uint64_t>(st.st_dev, st.st_ino);
    };
    if (identity(files.at(1)) < identity(files.at(0)))
        files.swapItemsAt(0, 1);
    constexpr std::uint64_t kNtxLock = 1000000000ull;
    setLockWaitLimit(std::chrono::milliseconds(3000));
    auto t = table.open(true, false);

    int held[2], ready[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(held[1]);
        ::close(ready[0]);
        xbt::KeptLock later(files.at(1), kNtxLock);
        (void)!::write(ready[1], later.held() ? "r" : "x", 1);
        char c;
        if (::read(held[0], &c, 1) != 1)
            ::_exit(4);
        // the other's first file, asked for while the later one is kept
        for (int i = 0; i < 5000; ++i) {
            xbt::KeptLock first(files.at(0), kNtxLock);
            if (first.held()) {
                ::usleep(100000);
                ::_exit(0);
            }
            ::usleep(1000);
        }
        ::_exit(5);
    }
    ::close(held[0]);
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(c, 'r');
    g_firstHeldFd = held[1];
    g_faultHook = tellFirstHeld;
    QString error;
    QElapsedTimer clock;
    clock.start();
    try {
        t->append();
        t->fieldPut(0, QStringLiteral("Beide Ordnungen"));
        t->fieldPut(1, 4711);
        t->commit();
        t->unlock();
    } catch (const Error& e) {
        error = e.message();
    }
    g_faultHook = nullptr;
    if (g_firstHeldFd >= 0)
        ::close(g_firstHeldFd);
    g_firstHeldFd = -1;
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process never got the first file";
    EXPECT_EQ(error, QString()) << "after " << clock.elapsed() << " ms";
    EXPECT_TRUE(t->check().isEmpty());
    t->setOrder(2);
    EXPECT_TRUE(t->seek(QStringLiteral("    4711")));
    setLockWaitLimit(kDefaultLockWait);
}

// ---- the open of a table with its index files ----------------------------------------------------

struct OpenBoundCase {
    const char* name;
    Driver driver;
    std::vector<const char*> held; // the index files another workstation holds
    bool stopped; // a writer stopped in the middle of an index page left its change pending
};

class OpenBoundTest : public ::testing::TestWithParam<OpenBoundCase> {
protected:
    void TearDown() override
    {
        setLockWaitObserver({});
        setLockWaitLimit(kDefaultLockWait);
    }
};

// The program opens a table as it always does (NTX: the table, then each index file, going on with
// the next file when one fails), while another workstation holds index files. The table's open
// waits for the stopped writer's change and opens with it still pending, for readers; the index
// files added after it wait no longer than the open's bound: the whole open waits one bound, as a
// CDX table's does, and ends with the lock error naming the held file. That file keeps its bytes,
// and once it is free the next open finishes the change. The waits are timed as the engine tells
// them (a bound past the notice, so that every wait that lasts is told).
TEST_P(OpenBoundTest, TheOpenWithItsIndexFilesWaitsOneBoundInAll)
{
    const OpenBoundCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), c.driver);
    if (c.stopped) {
        ASSERT_EQ(xbt::stopWriterAt(table, "index:page", xbt::Op::KeyChange, 7, 5), xbt::kStopped);
    }
    std::vector<std::unique_ptr<xbt::KeptLock>> locks;
    std::vector<QByteArray> bytes;
    for (const char* name : c.held) {
        locks.push_back(std::make_unique<xbt::KeptLock>(dir.filePath(QLatin1String(name)), c.driver == Driver::DBFCDX ? 0x7FFFFFFEull : 1000000000ull));
        ASSERT_TRUE(locks.back()->held()) << name;
        bytes.push_back(xbt::bytesOf(dir.filePath(QLatin1String(name))));
    }
    constexpr int kBoundMs = 1500;
    static_assert(kBoundMs > kLockWaitNotice.count());
    setLockWaitLimit(std::chrono::milliseconds(kBoundMs));
    std::vector<long long> waits; // told on this thread, the waiting one
    setLockWaitObserver([&](const QString&, std::chrono::milliseconds waited, bool ended) {
        if (ended)
            waits.push_back(waited.count());
    });

    QString first; // the first error the open met
    {
        std::unique_ptr<Table> t;
        const QString opened = xbt::outcomeOf([&] { t = Table::open(table.path(), xbt::opts(true, c.driver)); });
        if (opened != QLatin1String("none"))
            first = opened;
        if (t && c.driver == Driver::DBFNTX)
            for (const char* n : {"NAME.NTX", "NR.NTX"}) {
                const QString added = xbt::outcomeOf([&] { t->addIndex(dir.filePath(QLatin1String(n))); });
                if (first.isEmpty() && added != QLatin1String("none"))
                    first = added;
            }
    }
    setLockWaitObserver({});
    long long waited = 0;
    for (long long w : waits)
        waited += w;
    EXPECT_TRUE(first.startsWith(QStringLiteral("%1|%2|").arg(EG_LOCK).arg(QLatin1String(c.held.front())))) << first.toStdString();
    EXPECT_GE(waited, kBoundMs - 50);
    EXPECT_LT(waited, kBoundMs * 3 / 2) << waits.size() << " waits";
    // the error says the whole wait of the open, also where the file it names was tried last
    const QRegularExpressionMatch said = QRegularExpression(QStringLiteral("\\(waited (\\d+\\.\\d) s\\)")).match(first);
    ASSERT_TRUE(said.hasMatch()) << first.toStdString();
    EXPECT_GE(said.captured(1).toDouble() * 1000.0, waited - 150) << first.toStdString();
    for (std::size_t i = 0; i < c.held.size(); ++i) {
        EXPECT_EQ(xbt::bytesOf(dir.filePath(QLatin1String(c.held[i]))), bytes[i]) << c.held[i];
    }

    locks.clear();
    setLockWaitLimit(kDefaultLockWait);
    xbt::LogLines log;
    table.open()->close();
    auto t = table.open(true, true, false); // the files as they are
    EXPECT_EQ(t->check(), QString()) << log.join(QLatin1Char('\n')).toStdString();
    if (c.stopped) {
        EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QLatin1String("record 7"))) << log.join(QLatin1Char('\n')).toStdString();
        t->setOrder(1);
        EXPECT_TRUE(t->seek(QStringLiteral("NEU 5")));
        EXPECT_EQ(t->recNo(), 7u);
    }
}

INSTANTIATE_TEST_SUITE_P(Opens, OpenBoundTest,
                         ::testing::Values(OpenBoundCase{"CDX", Driver::DBFCDX, {"STOP.CDX"}, true},
                                           OpenBoundCase{"NTXFirstFileHeld", Driver::DBFNTX, {"NAME.NTX"}, true},
                                           OpenBoundCase{"NTXSecondFileHeld", Driver::DBFNTX, {"NR.NTX"}, true},
                                           OpenBoundCase{"NTXBothFilesHeldNothingPending", Driver::DBFNTX, {"NAME.NTX", "NR.NTX"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Whoever the program lets know of a wait hears of it once it has lasted about a second, again
// while it lasts, and once when it ends, whether the lock came or not; a wait that ends sooner,
// and a lock that is free, tell nobody.
namespace {

struct Heard {
    QString path;
    long long waitedMs;
    bool ended;
};

struct NoticeCase {
    const char* name;
    int holdMs;  // the other handle lets go after this (-1: not during the wait)
    int boundMs; // the wait's limit
    bool told;   // the observer hears of the wait
    bool locked; // the wait ends with the lock
};

class LockWaitNoticeTest : public ::testing::TestWithParam<NoticeCase> {
protected:
    void TearDown() override
    {
        setLockWaitObserver({});
        setLockWaitLimit(kDefaultLockWait);
    }
};

TEST_P(LockWaitNoticeTest, TheObserverHearsAWaitPastTheNoticeWithItsFileAndItsEnd)
{
    const NoticeCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("WAIT.CDX"));
    File holder;
    holder.create(path);
    holder.writeAt(0, "x", 1);
    holder.flush();
    File waiter;
    waiter.open(path, File::Mode::ReadWrite);
    ASSERT_TRUE(holder.lockRange(0x7FFFFFFE, 1, true));
    std::vector<Heard> heard;
    setLockWaitObserver([&](const QString& p, std::chrono::milliseconds waited, bool ended) {
        heard.push_back({p, static_cast<long long>(waited.count()), ended});
    });
    setLockWaitLimit(std::chrono::milliseconds(c.boundMs));
    std::thread release;
    if (c.holdMs >= 0)
        release = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.holdMs));
            holder.unlockRange(0x7FFFFFFE, 1);
        });
    bool locked = false;
    try {
        locked = waiter.lockRange(0x7FFFFFFE, 1, true, true);
    } catch (const Error& e) {
        EXPECT_EQ(e.genCode(), EG_LOCK);
    }
    if (release.joinable())
        release.join();
    EXPECT_EQ(locked, c.locked);
    if (!c.told) {
        EXPECT_TRUE(heard.empty());
        return;
    }
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(QFileInfo(heard.front().path).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
    EXPECT_GE(heard.front().waitedMs, kLockWaitNotice.count());
    for (std::size_t i = 0; i + 1 < heard.size(); ++i) {
        EXPECT_FALSE(heard.at(i).ended) << i;
        EXPECT_LE(heard.at(i).waitedMs, heard.at(i + 1).waitedMs) << i;
    }
    EXPECT_TRUE(heard.back().ended);
    EXPECT_EQ(heard.back().path, heard.front().path);
}

// A lock that is free tells nobody, and an observer that throws changes nothing of the wait.
TEST_F(LockWaitNoticeTest, AFreeLockTellsNobodyAndAThrowingObserverLeavesTheWaitAsItIs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("WAIT.DBF"));
    File holder;
    holder.create(path);
    File waiter;
    waiter.open(path, File::Mode::ReadWrite);
    int calls = 0;
    setLockWaitObserver([&](const QString&, std::chrono::milliseconds, bool) {
        ++calls;
        throw std::runtime_error("observer");
    });
    EXPECT_TRUE(waiter.lockRange(100, 1, true, true));
    EXPECT_EQ(calls, 0);
    waiter.unlockRange(100, 1);

    ASSERT_TRUE(holder.lockRange(100, 1, true));
    setLockWaitLimit(std::chrono::milliseconds(1300));
    EXPECT_THROW(waiter.lockRange(100, 1, true, true), Error);
    EXPECT_GE(calls, 2);
    holder.unlockRange(100, 1);
    EXPECT_TRUE(waiter.lockRange(100, 1, true, true));
}

INSTANTIATE_TEST_SUITE_P(Waits, LockWaitNoticeTest,
                         ::testing::Values(NoticeCase{"ShortWait", 300, 3000, false, true},
                                           NoticeCase{"FreedDuringTheWait", 1600, 5000, true, true},
                                           NoticeCase{"RanOut", -1, 1500, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
