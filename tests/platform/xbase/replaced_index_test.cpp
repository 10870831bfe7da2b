// An index file is replaced (an order built again, added or deleted, a reindex, pack and zap, the
// repair of an index a writer left half changed) or removed (an NTX order deleted, the last order of
// a further CDX) the way any change is made: under its write lock, taken within the operation's
// bound. While another workstation keeps that lock, or a writer is stopped in the middle of a change
// of the index while it holds it, the call ends with the lock error naming the file, having changed
// nothing: every file of the table in place byte for byte and nothing built beside them. Once the
// lock is free the same call succeeds, and every handle opened before (an idle one, one whose own
// write had failed on the lock, and the stopped writer once it goes on) writes into the file then in
// place, and never again into the one replaced or removed; where a file was removed, into none, or
// into the file made anew under its name.
#include "stopped_writer.h"

#include "platform/xbase/cdx.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/ntx.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orbi::xbase;
using xbt::outcomeOf;

namespace {

// DeleteBag: the last order of a further CDX (one added with addIndex), which removes the file
enum class Call { CreateExisting, CreateNew, DeleteOrder, DeleteBag, Reindex, Pack, Zap, Open };

struct ReplaceCase {
    Driver driver;
    Call call;
    // createOrder: the caller has the index file open; else it opened the table without it (as
    // the program's order builder does)
    bool bagOpen;
    const char* stopAt; // a writer stopped there holds the lock; null: another workstation keeps it
    bool alone = false; // the caller has the table exclusively (pack and zap always)
    bool remake = false; // a removed file's order is made again (a new file of the same name)
    // the writer stopped at "change:index-locked" holds the lock of one index file and waits to
    // take the next: the call removes one whose lock it does not hold yet
    bool between = false;
};

bool removesFile(const ReplaceCase& c) { return c.call == Call::DeleteBag || (c.call == Call::DeleteOrder && c.driver == Driver::DBFNTX); }

// The order a removal deletes, its file, and how it is made again.
struct Removed {
    QString tag;
    QString file;
    QString bag; // createOrder's
    QString key;
};

// The further CDX files of the DeleteBag cases, one order each; both keys change with every change.
const QStringList kMoreBags = {QStringLiteral("X.CDX"), QStringLiteral("Y.CDX")};

Removed removedOrder(Driver d, int which)
{
    if (d == Driver::DBFCDX)
        return which == 0 ? Removed{QStringLiteral("XK"), QStringLiteral("X.CDX"), QStringLiteral("X"), QStringLiteral("UPPER(NAME)+STR(NR,8,0)")}
                          : Removed{QStringLiteral("YK"), QStringLiteral("Y.CDX"), QStringLiteral("Y"), QStringLiteral("STR(NR,8,0)+UPPER(NAME)")};
    return which == 0 ? Removed{QStringLiteral("NR"), QStringLiteral("NR.NTX"), QString(), QStringLiteral("STR(NR,8,0)")}
                      : Removed{QStringLiteral("NAME"), QStringLiteral("NAME.NTX"), QString(), QStringLiteral("UPPER(NAME)")};
}

// The first order a removal deletes, made removable: an NTX file of its own is there already; a
// CDX one gets its bag beside the production index, which every handle opens.
Removed removableOrder(xbt::IntentTable& table, Driver d)
{
    const Removed victim = removedOrder(d, 0);
    if (d == Driver::DBFCDX) {
        auto t = table.open(false);
        t->createOrder(victim.tag, victim.bag, victim.key);
        t->close();
        table.alsoOpen({victim.file});
    }
    return victim;
}

// Whether another handle holds the write lock of an index file.
bool lockHeld(const QString& path, bool cdx)
{
    File f;
    f.open(path, File::Mode::ReadOnly);
    return f.lockedElsewhere(cdx ? CdxFile::kLockOffset : NtxFile::kLockOffset, 1);
}

// The table with the index files in its folder now (one removed is left out).
std::unique_ptr<Table> openAsItIs(const xbt::IntentTable& table, Driver d)
{
    auto t = Table::open(table.path(), xbt::opts(true, d));
    const QDir dir = QFileInfo(table.path()).absoluteDir();
    const QStringList more = d == Driver::DBFCDX ? kMoreBags : QStringList{QStringLiteral("NAME.NTX"), QStringLiteral("NR.NTX")};
    for (const QString& n : more)
        if (dir.exists(n))
            t->addIndex(dir.filePath(n));
    return t;
}

// Two seconds: a loaded machine (the whole suite under the sanitizers beside other work) adds a
// second and more to a call that waits one bound, which must still tell it from two bounds.
constexpr int kBoundMs = 2000;
// Within one bound plus what a loaded machine adds, yet short of a second wait for the lock.
constexpr int kWithinOneBoundMs = 2 * kBoundMs - 100;

// The index file whose lock another workstation keeps: the one the call replaces; where the call
// rebuilds both NTX files, the second, so that the first rebuilt before the lock was met shows.
QString heldIndex(Driver d, Call c)
{
    if (d == Driver::DBFCDX)
        return QStringLiteral("STOP.CDX");
    return c == Call::Reindex || c == Call::Pack || c == Call::Zap ? QStringLiteral("NR.NTX") : QStringLiteral("NAME.NTX");
}

std::uint64_t inodeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

struct FileState {
    QString name;
    std::uint64_t inode = 0;
    QByteArray bytes;
};

// Every file of the folder (the intent log, a hidden file, aside).
std::vector<FileState> folderFiles(const QString& dir)
{
    std::vector<FileState> files;
    const QDir d(dir);
    for (const QString& n : d.entryList(QDir::Files, QDir::Name)) {
        files.push_back({n, inodeOf(d.filePath(n)), xbt::bytesOf(d.filePath(n))});
    }
    return files;
}

// "" when the folder holds the same files as before, each the same file with the same bytes.
QString changedSince(const QString& dir, const std::vector<FileState>& before)
{
    const std::vector<FileState> now = folderFiles(dir);
    QStringList said;
    for (const FileState& b : before) {
        const auto it = std::find_if(now.begin(), now.end(), [&](const FileState& n) { return n.name == b.name; });
        if (it == now.end())
            said << b.name + QStringLiteral(" is gone");
        else if (it->inode != b.inode)
            said << b.name + QStringLiteral(" is another file");
        else if (it->bytes != b.bytes)
            said << b.name + QStringLiteral(" changed");
    }
    for (const FileState& n : now)
        if (std::none_of(before.begin(), before.end(), [&](const FileState& b) { return b.name == n.name; }))
            said << n.name + QStringLiteral(" appeared");
    return said.join(QStringLiteral(", "));
}

const char* g_haltAt = nullptr;
int g_haltHits = 0;
int g_haltFd = -1;

void haltHere(const char* point)
{
    if (g_haltAt && std::strcmp(point, g_haltAt) == 0 && --g_haltHits <= 0) {
        g_haltAt = nullptr;
        (void)!::write(g_haltFd, "H", 1);
        ::raise(SIGSTOP);
    }
}

// A shared writer in another process that halts (SIGSTOP) at a fault point of its first step,
// holding the locks it took: a change of both keys of record 7, or at "index:built" a reindex.
// Once it goes on it finishes the step; told so, it appends a record and closes the table.
class HaltedWriter {
public:
    HaltedWriter(const xbt::IntentTable& table, const char* point, int hits)
    {
        if (::pipe(m_up) != 0 || ::pipe(m_down) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(m_up[0]);
            ::close(m_down[1]);
            g_haltFd = m_up[1];
            std::unique_ptr<Table> t;
            tell(outcomeOf([&] {
                t = table.open();
                g_haltAt = point;
                g_haltHits = hits;
                g_faultHook = haltHere;
                if (std::strcmp(point, "index:built") == 0)
                    t->reindex();
                else
                    xbt::change(*t, xbt::Op::KeyChange, 7, 1);
            }));
            g_faultHook = nullptr;
            char go = 0;
            while (::read(m_down[0], &go, 1) < 0 && errno == EINTR) {
            }
            tell(outcomeOf([&] {
                if (!t)
                    throw Error(EG_NOTABLE, QStringLiteral("not open"));
                xbt::change(*t, xbt::Op::Append, 0, 2);
                t->close();
            }));
            ::_exit(0);
        }
        ::close(m_up[1]);
        ::close(m_down[0]);
        m_up[1] = m_down[0] = -1;
        char first = 0;
        if (m_pid > 0 && ::read(m_up[0], &first, 1) == 1 && first == 'H') {
            int status = 0;
            m_halted = ::waitpid(m_pid, &status, WUNTRACED) == m_pid && WIFSTOPPED(status);
        } else {
            m_failure = QString(QLatin1Char(first)) + line();
        }
    }
    ~HaltedWriter()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_up[0], m_up[1], m_down[0], m_down[1]})
            if (fd >= 0)
                ::close(fd);
    }
    HaltedWriter(const HaltedWriter&) = delete;
    HaltedWriter& operator=(const HaltedWriter&) = delete;

    bool halted() const { return m_halted; }
    const QString& failure() const { return m_failure; } // why it did not halt
    // It goes on: what its first step met ("none" or the error).
    QString goOn()
    {
        ::kill(m_pid, SIGCONT);
        return line();
    }
    // It appends a record and closes the table: what that met.
    QString appendAndClose()
    {
        (void)!::write(m_down[1], "G", 1);
        const QString said = line();
        int status = 0;
        m_reaped = ::waitpid(m_pid, &status, 0) == m_pid;
        return said;
    }

private:
    static void tell(const QString& s)
    {
        const QByteArray b = s.toUtf8() + '\n';
        (void)!::write(g_haltFd, b.constData(), static_cast<std::size_t>(b.size()));
    }
    QString line()
    {
        QByteArray got;
        char c = 0;
        for (ssize_t n; (n = ::read(m_up[0], &c, 1)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || c == '\n')
                break;
            got.append(c);
        }
        return QString::fromUtf8(got);
    }

    pid_t m_pid = -1;
    int m_up[2] = {-1, -1};
    int m_down[2] = {-1, -1};
    bool m_halted = false;
    bool m_reaped = false;
    QString m_failure;
};

// The caller of a createOrder that does not have the index file open: the table without its
// production index (CDX), or without NAME.NTX.
std::unique_ptr<Table> openWithoutBag(const xbt::IntentTable& table, Driver d)
{
    OpenOptions o = xbt::opts(true, d);
    o.openProductionIndex = false;
    auto t = Table::open(table.path(), o);
    if (d == Driver::DBFNTX)
        t->addIndex(QFileInfo(table.path()).absolutePath() + QStringLiteral("/NR.NTX"));
    return t;
}

// Cases run with a short bound.
template <typename Case>
class ShortBoundTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { setLockWaitLimit(std::chrono::milliseconds(kBoundMs)); }
    void TearDown() override { setLockWaitLimit(kDefaultLockWait); }
};

using ReplacedIndexTest = ShortBoundTest<ReplaceCase>;

TEST_P(ReplacedIndexTest, TheLockErrorChangesNothingAndAfterTheReleaseEveryHandleWritesIntoTheNewFile)
{
    const ReplaceCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    xbt::IntentTable table(dir.path(), c.driver, 40);
    const bool cdx = c.driver == Driver::DBFCDX;
    const bool exclusive = c.alone;
    const bool create = c.call == Call::CreateExisting || c.call == Call::CreateNew;
    const bool removes = removesFile(c);
    QStringList indexes = cdx ? QStringList{QStringLiteral("STOP.CDX")} : QStringList{QStringLiteral("NAME.NTX"), QStringLiteral("NR.NTX")};
    if (c.call == Call::DeleteBag) {
        auto t = table.open(false);
        for (int which : {0, 1}) {
            const Removed r = removedOrder(c.driver, which);
            t->createOrder(r.tag, r.bag, r.key);
        }
        t->close();
        table.alsoOpen(kMoreBags);
        indexes << kMoreBags;
    }
    Removed removed = removedOrder(c.driver, 0);
    QString held = removes ? removed.file : heldIndex(c.driver, c.call);

    std::unique_ptr<Table> caller;
    if (create)
        caller = c.bagOpen ? table.open(!exclusive) : openWithoutBag(table, c.driver);
    else if (c.call != Call::Open)
        caller = table.open(!exclusive);
    if (c.call == Call::Pack) {
        caller->goTo(3);
        caller->deleteRecord();
        caller->commit();
    }
    // shared handles opened before: one that stays idle, one whose append then fails on the lock
    std::unique_ptr<Table> idle = exclusive ? nullptr : table.open();
    std::unique_ptr<Table> before = exclusive ? nullptr : table.open();
    if (c.call == Call::Open) { // a writer stopped in the middle of changing the index, which the open repairs
        ASSERT_EQ(xbt::stopWriterAt(table, "index:page", xbt::Op::MemoChange, 9, 3), xbt::kStopped);
    }

    std::optional<xbt::KeptLock> kept;
    std::optional<HaltedWriter> writer;
    if (c.stopAt) {
        const int hits = c.between ? 1 : std::strcmp(c.stopAt, "change:index-locked") == 0 ? static_cast<int>(indexes.size()) : 1;
        writer.emplace(table, c.stopAt, hits);
        ASSERT_TRUE(writer->halted()) << "the writer did not halt at " << c.stopAt << ": " << writer->failure().toStdString();
        if (c.between) {
            // the first index file in the order writers lock them is held; the call removes another
            if (lockHeld(dir.path() + QLatin1Char('/') + removed.file, cdx))
                removed = removedOrder(c.driver, 1);
            held = removed.file;
            ASSERT_FALSE(lockHeld(dir.path() + QLatin1Char('/') + held, cdx));
        }
    } else {
        kept.emplace(dir.path() + QLatin1Char('/') + held, cdx ? CdxFile::kLockOffset : NtxFile::kLockOffset);
        ASSERT_TRUE(kept->held());
    }
    if (before) {
        const QString met = outcomeOf([&] { xbt::change(*before, xbt::Op::Append, 0, 20); });
        EXPECT_TRUE(met.startsWith(QStringLiteral("%1|").arg(EG_LOCK))) << met.toStdString();
        before->unlock();
    }
    // the program's order builder holds the table's file lock (a stopped writer's record lock
    // keeps it from having it)
    if (create && !exclusive && !c.stopAt) {
        ASSERT_TRUE(caller->lockFile());
    }

    const std::vector<FileState> files = folderFiles(dir.path());
    const std::uint64_t heldInode = inodeOf(dir.path() + QLatin1Char('/') + held);
    // the file replaced or removed, kept under another name: nobody writes into it after the call
    QTemporaryDir keep;
    const QString old = keep.path() + QStringLiteral("/old");
    ASSERT_EQ(::link(QFile::encodeName(dir.path() + QLatin1Char('/') + held).constData(), QFile::encodeName(old).constData()), 0);
    // clock: started before the call (an NTX table is opened with three calls of the engine, the
    // table's open and its two index files added after it, which wait one bound together)
    const auto call = [&](QElapsedTimer& clock) {
        clock.start();
        switch (c.call) {
        case Call::CreateExisting:
            caller->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)"));
            break;
        case Call::CreateNew:
            caller->createOrder(QStringLiteral("NEU"), QString(), QStringLiteral("STR(NR,8,0)+UPPER(NAME)"));
            break;
        case Call::DeleteOrder:
        case Call::DeleteBag:
            caller->deleteOrder(removes ? removed.tag : QStringLiteral("NR"));
            break;
        case Call::Reindex:
            caller->reindex();
            break;
        case Call::Pack:
            caller->pack();
            break;
        case Call::Zap:
            caller->zap();
            break;
        case Call::Open:
            caller = Table::open(table.path(), xbt::opts(true, c.driver));
            if (!cdx) {
                for (const QString& n : indexes)
                    caller->addIndex(dir.path() + QLatin1Char('/') + n);
            }
            break;
        }
    };
    QElapsedTimer clock;
    QString met = QStringLiteral("none");
    try {
        call(clock);
    } catch (const Error& e) {
        met = QStringLiteral("%1|%2").arg(e.genCode()).arg(QFileInfo(e.fileName()).fileName());
    }
    const qint64 ms = clock.elapsed();
    if (c.between) { // the file's lock was free: nothing waited for
        EXPECT_EQ(met, QStringLiteral("none"));
    } else {
        if (c.stopAt) { // the stopped writer holds the locks of every index file its change moves keys in
            EXPECT_TRUE(met.startsWith(QStringLiteral("%1|").arg(EG_LOCK)) && indexes.contains(met.section(QLatin1Char('|'), 1))) << met.toStdString();
        } else {
            EXPECT_EQ(met, QStringLiteral("%1|%2").arg(EG_LOCK).arg(held));
        }
        EXPECT_GE(ms, kBoundMs - 50);
        EXPECT_LT(ms, kWithinOneBoundMs) << "one operation waits one bound";
        EXPECT_EQ(changedSince(dir.path(), files), QString());

        // the lock is free: the same call succeeds
        if (writer) {
            EXPECT_EQ(writer->goOn(), QStringLiteral("none"));
        } else {
            kept->release();
        }
        EXPECT_EQ(outcomeOf([&] { call(clock); }), QStringLiteral("none"));
    }
    ASSERT_TRUE(caller);
    if (c.remake) {
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QLatin1Char('/') + held));
        // a handle that wrote while the order was gone takes the new file for what it is (the
        // writer stopped between its locks still holds one)
        if (before && !c.between) {
            EXPECT_EQ(outcomeOf([&] { xbt::change(*before, xbt::Op::Append, 0, 26); }), QStringLiteral("none"));
        }
        EXPECT_EQ(outcomeOf([&] { caller->createOrder(removed.tag, removed.bag, removed.key); }), QStringLiteral("none"));
    }
    caller->unlock();
    // an order added in place keeps the file; the writer that repaired the index left nothing to repair
    const bool replaced = c.call != Call::CreateNew && !(c.call == Call::Open && writer);
    if (replaced) {
        EXPECT_NE(inodeOf(dir.path() + QLatin1Char('/') + held), heldInode) << "the index file was not replaced";
    }
    if (removes) {
        EXPECT_EQ(QFileInfo::exists(dir.path() + QLatin1Char('/') + held), c.remake);
    }
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = oldFile.readAll();

    // every handle writes into the file in place
    if (writer) {
        if (c.between) { // it takes the lock of the file removed meanwhile
            EXPECT_EQ(writer->goOn(), QStringLiteral("none"));
        }
        EXPECT_EQ(writer->appendAndClose(), QStringLiteral("none"));
    }
    if (idle) {
        EXPECT_EQ(outcomeOf([&] {
                      xbt::change(*idle, xbt::Op::Append, 0, 24);
                      xbt::change(*idle, xbt::Op::KeyChange, 6, 25);
                      idle->close();
                  }),
                  QStringLiteral("none"));
    }
    if (before) {
        EXPECT_EQ(outcomeOf([&] {
                      xbt::change(*before, xbt::Op::Append, 0, 21);
                      xbt::change(*before, xbt::Op::KeyChange, 5, 22);
                      before->close();
                  }),
                  QStringLiteral("none"));
    }
    EXPECT_EQ(outcomeOf([&] {
                  xbt::change(*caller, xbt::Op::Append, 0, 23);
                  caller->close();
              }),
              QStringLiteral("none"));
    idle.reset();
    before.reset();
    caller.reset();
    if (replaced) {
        oldFile.seek(0);
        EXPECT_TRUE(oldFile.readAll() == oldBytes) << "a handle wrote into the index file after it was replaced or removed";
    }
    auto after = openAsItIs(table, c.driver);
    EXPECT_EQ(after->check(), QString());
    EXPECT_EQ(xbt::everyRecordFound(*after), QString());
    int orders = c.call == Call::CreateNew ? 3 : c.call == Call::DeleteOrder && cdx ? 1 : 2;
    if (c.call == Call::DeleteBag)
        orders = 4;
    if (removes && !c.remake)
        --orders;
    EXPECT_EQ(after->orderCount(), orders);
}

std::vector<ReplaceCase> replaceCases()
{
    // the fault points a change passes while it holds the locks of its index files; at
    // "index:built" a rebuild holds the lock of the file it is about to replace
    static const char* const points[] = {"change:index-locked", "flush:record", "index:page", "index:pages", "flush:bag", "index:built"};
    std::vector<ReplaceCase> v;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (Call call : {Call::CreateExisting, Call::CreateNew, Call::DeleteOrder, Call::DeleteBag, Call::Reindex, Call::Pack, Call::Zap, Call::Open}) {
            // a new NTX order is a new file: it replaces none
            if (call == Call::CreateNew && d == Driver::DBFNTX)
                continue;
            if (call == Call::DeleteBag && d == Driver::DBFNTX)
                continue;
            const bool create = call == Call::CreateExisting || call == Call::CreateNew;
            // a file removed, alone, or made again afterwards under its name
            const ReplaceCase probe{d, call, true, nullptr};
            for (bool remake : removesFile(probe) ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
                // the table alone (a writer of the table would keep it from being opened so): its
                // index files may be another table's as well, whose writers hold their locks
                if (call != Call::Open)
                    v.push_back({d, call, true, nullptr, true, remake});
                if (call == Call::Pack || call == Call::Zap)
                    continue;
                for (bool bagOpen : {true, false}) {
                    if (!bagOpen && !create)
                        continue;
                    v.push_back({d, call, bagOpen, nullptr, false, remake});
                    for (const char* p : points)
                        v.push_back({d, call, bagOpen, p, false, remake});
                    if (removesFile(probe))
                        v.push_back({d, call, bagOpen, "change:index-locked", false, remake, true});
                }
            }
        }
    return v;
}

std::string caseName(const ::testing::TestParamInfo<ReplaceCase>& info)
{
    const ReplaceCase& c = info.param;
    static const char* const calls[] = {"CreateExisting", "CreateNew", "DeleteOrder", "DeleteBag", "Reindex", "Pack", "Zap", "Open"};
    std::string name = std::string(c.driver == Driver::DBFCDX ? "CDX" : "NTX") + calls[static_cast<int>(c.call)];
    if ((c.call == Call::CreateExisting || c.call == Call::CreateNew) && !c.bagOpen)
        name += "NotOpen";
    if (c.remake)
        name += "Remade";
    if (c.alone && c.call != Call::Pack && c.call != Call::Zap)
        name += "Alone";
    if (c.between)
        return name + "StoppedBetweenIndexLocks";
    if (!c.stopAt)
        return name + "KeptLock";
    std::string p = c.stopAt;
    for (char& ch : p)
        if (ch == ':' || ch == '-')
            ch = '_';
    return name + "Stopped_" + p;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacedIndexTest, ::testing::ValuesIn(replaceCases()), caseName);

// A damaged index file that the caller does not have open is replaced without its orders by
// createOrder, as a file that is missing would be; but under its lock like any other: while
// another workstation keeps it, the call ends with the lock error within the bound and the file
// stays as it is.
struct DamagedCase {
    Driver driver;
    bool kept;
};

using DamagedIndexTest = ShortBoundTest<DamagedCase>;

TEST_P(DamagedIndexTest, ItIsReplacedUnderItsLock)
{
    const DamagedCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), c.driver, 40);
    const bool cdx = c.driver == Driver::DBFCDX;
    const QString damaged = dir.path() + (cdx ? QStringLiteral("/STOP.CDX") : QStringLiteral("/NAME.NTX"));
    auto caller = openWithoutBag(table, c.driver);
    {
        QFile f(damaged); // cut in its first page: no index can be read from it
        ASSERT_TRUE(f.resize(600));
    }
    std::optional<xbt::KeptLock> kept;
    if (c.kept) {
        kept.emplace(damaged, cdx ? CdxFile::kLockOffset : NtxFile::kLockOffset);
        ASSERT_TRUE(kept->held());
        const std::vector<FileState> files = folderFiles(dir.path());
        QElapsedTimer clock;
        clock.start();
        const QString met = outcomeOf([&] { caller->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)")); });
        EXPECT_TRUE(met.startsWith(QStringLiteral("%1|%2|").arg(EG_LOCK).arg(QFileInfo(damaged).fileName()))) << met.toStdString();
        EXPECT_GE(clock.elapsed(), kBoundMs - 50);
        EXPECT_LT(clock.elapsed(), kWithinOneBoundMs);
        EXPECT_EQ(changedSince(dir.path(), files), QString());
        kept->release();
    }
    EXPECT_EQ(outcomeOf([&] { caller->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)")); }), QStringLiteral("none"));
    EXPECT_GT(QFileInfo(damaged).size(), 600);
    caller.reset();
    auto after = table.open();
    EXPECT_EQ(after->check(), QString());
    EXPECT_EQ(xbt::everyRecordFound(*after), QString());
    // CDX: the bag's other order went with the damage
    EXPECT_EQ(after->orderCount(), cdx ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedIndexTest,
                         ::testing::Values(DamagedCase{Driver::DBFCDX, false}, DamagedCase{Driver::DBFCDX, true}, DamagedCase{Driver::DBFNTX, false},
                                           DamagedCase{Driver::DBFNTX, true}),
                         [](const auto& info) {
                             return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") + (info.param.kept ? "KeptLock" : "Free");
                         });

// A removal that does not come about leaves the file serving as it was. One that fails (the file
// cannot leave its folder) ends with the error having changed nothing: the file keeps its bytes.
// One whose process is stopped after it told the handles and before the file went leaves the file
// in place with the word of its removal: they find it still there and read and write it on.
struct UnremovedCase {
    Driver driver;
    bool stopped; // else the removal fails
};

QString g_blocked; // the index file the removal finds a folder in place of

void blockRemoval(const char* point)
{
    if (std::strcmp(point, "index:removing") != 0)
        return;
    const QByteArray path = QFile::encodeName(g_blocked);
    if (::rename(path.constData(), (path + ".aside").constData()) == 0)
        (void)::mkdir(path.constData(), 0700);
}

class UnremovedIndexTest : public ::testing::TestWithParam<UnremovedCase> {};

TEST_P(UnremovedIndexTest, TheFileServesOnAsItWas)
{
    const UnremovedCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    xbt::IntentTable table(dir.path(), c.driver, 40);
    const bool cdx = c.driver == Driver::DBFCDX;
    if (cdx) {
        auto t = table.open(false);
        const Removed r = removedOrder(c.driver, 0);
        t->createOrder(r.tag, r.bag, r.key);
        t->close();
        table.alsoOpen({r.file});
    }
    const Removed victim = removedOrder(c.driver, 0);
    const QString path = dir.path() + QLatin1Char('/') + victim.file;
    auto other = table.open();
    auto caller = table.open();
    const int orders = caller->orderCount();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const std::uint64_t inode = inodeOf(path);

    if (c.stopped) {
        EXPECT_EQ(xbt::forkWriter([&] {
                      auto t = table.open();
                      xbt::g_stopAt = "index:removing";
                      xbt::g_stopAfter = 1;
                      g_faultHook = xbt::stopHere;
                      t->deleteOrder(victim.tag);
                  }),
                  xbt::kStopped);
        EXPECT_EQ(inodeOf(path), inode);
    } else {
        g_blocked = path;
        g_faultHook = blockRemoval;
        const QString met = outcomeOf([&] { caller->deleteOrder(victim.tag); });
        g_faultHook = nullptr;
        ASSERT_EQ(::rmdir(QFile::encodeName(path).constData()), 0);
        ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".aside")).constData(), QFile::encodeName(path).constData()), 0);
        EXPECT_TRUE(met.startsWith(QStringLiteral("%1|%2|").arg(EG_WRITE).arg(victim.file))) << met.toStdString();
        EXPECT_EQ(caller->orderCount(), orders);
        file.seek(0);
        EXPECT_TRUE(file.readAll() == bytes) << "the failed removal changed the file";
    }

    EXPECT_EQ(outcomeOf([&] {
                  xbt::change(*other, xbt::Op::Append, 0, 30);
                  xbt::change(*other, xbt::Op::KeyChange, 4, 31);
                  other->close();
                  xbt::change(*caller, xbt::Op::Append, 0, 32);
                  caller->close();
              }),
              QStringLiteral("none"));
    other.reset();
    caller.reset();
    auto after = table.open();
    EXPECT_EQ(after->orderCount(), orders);
    EXPECT_EQ(after->check(), QString());
    EXPECT_EQ(xbt::everyRecordFound(*after), QString());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnremovedIndexTest,
                         ::testing::Values(UnremovedCase{Driver::DBFCDX, false}, UnremovedCase{Driver::DBFCDX, true}, UnremovedCase{Driver::DBFNTX, false},
                                           UnremovedCase{Driver::DBFNTX, true}),
                         [](const auto& info) {
                             return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") + (info.param.stopped ? "Stopped" : "Failed");
                         });

// A handle that opens an index file just as another removes it, and gets its lock only once the
// file went, takes it for gone (the open error, as for a file that is not there) instead of for the
// file in place, which nobody else would ever see its writes in.
class OpenedAsRemovedTest : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override { setLockWaitLimit(std::chrono::milliseconds(20000)); }
    void TearDown() override
    {
        setLockWaitObserver({});
        setLockWaitLimit(kDefaultLockWait);
    }
};

TEST_P(OpenedAsRemovedTest, TheOpenEndsWithTheOpenError)
{
    const Driver d = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    xbt::IntentTable table(dir.path(), d, 40);
    const Removed victim = removableOrder(table, d);
    const QString path = dir.path() + QLatin1Char('/') + victim.file;

    // the remover halts after it told the file's handles, before the file goes, holding its lock
    int up[2];
    ASSERT_EQ(::pipe(up), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(up[0]);
        g_haltFd = up[1];
        try {
            auto t = table.open();
            g_haltAt = "index:removing";
            g_haltHits = 1;
            g_faultHook = haltHere;
            t->deleteOrder(victim.tag);
            t->close();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    ::close(up[1]);
    char halted = 0;
    ASSERT_EQ(::read(up[0], &halted, 1), 1);
    ::close(up[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));

    // the opener waits for the file's lock; once it does, the remover goes on and removes it
    bool resumed = false;
    setLockWaitObserver([&](const QString& waitedFor, std::chrono::milliseconds, bool ended) {
        if (!ended && !resumed && waitedFor.endsWith(victim.file)) {
            resumed = true;
            ::kill(pid, SIGCONT);
        }
    });
    std::unique_ptr<Table> opener;
    const QString met = outcomeOf([&] {
        opener = Table::open(table.path(), xbt::opts(true, d));
        if (d == Driver::DBFNTX)
            opener->addIndex(dir.path() + QStringLiteral("/NAME.NTX"));
        opener->addIndex(path);
    });
    setLockWaitObserver({});
    if (!resumed)
        ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(resumed) << "the opener never waited for the file's lock";
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(met.startsWith(QStringLiteral("%1|%2|").arg(EG_OPEN).arg(victim.file))) << met.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenedAsRemovedTest, ::testing::Values(Driver::DBFCDX, Driver::DBFNTX),
                         [](const auto& info) { return std::string(info.param == Driver::DBFCDX ? "CDX" : "NTX"); });

// A handle whose index file another removed rebuilds none of it (a reindex makes no order again that
// was deleted) and makes an order of that name as a new file; its own deleteOrder of an order gone
// so changes no file.
TEST(RemovedIndexTest, AHandleThatHadTheFileBuildsNoneOfItsOrdersAgain)
{
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        SCOPED_TRACE(d == Driver::DBFCDX ? "CDX" : "NTX");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        xbt::IntentTable table(dir.path(), d, 40);
        const Removed victim = removableOrder(table, d);
        const QString path = dir.path() + QLatin1Char('/') + victim.file;
        auto had = table.open();
        auto remover = table.open();
        const int orders = had->orderCount();
        EXPECT_EQ(outcomeOf([&] { remover->deleteOrder(victim.tag); }), QStringLiteral("none"));
        ASSERT_FALSE(QFileInfo::exists(path));

        EXPECT_EQ(outcomeOf([&] { had->reindex(); }), QStringLiteral("none"));
        EXPECT_FALSE(QFileInfo::exists(path)) << "the reindex made the deleted order again";
        EXPECT_EQ(outcomeOf([&] { xbt::change(*had, xbt::Op::Append, 0, 40); }), QStringLiteral("none"));
        EXPECT_EQ(outcomeOf([&] { had->deleteOrder(victim.tag); }), QStringLiteral("none"));
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(had->orderCount(), orders - 1);

        EXPECT_EQ(outcomeOf([&] { had->createOrder(victim.tag, victim.bag, victim.key); }), QStringLiteral("none"));
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(outcomeOf([&] {
                      xbt::change(*had, xbt::Op::Append, 0, 41);
                      xbt::change(*had, xbt::Op::KeyChange, 3, 42);
                      had->close();
                  }),
                  QStringLiteral("none"));
        had.reset();
        remover.reset();
        auto after = openAsItIs(table, d);
        EXPECT_EQ(after->orderCount(), orders);
        EXPECT_EQ(after->check(), QString());
        EXPECT_EQ(xbt::everyRecordFound(*after), QString());
    }
}

} // namespace
