// A table's file cut by another process while handles have it open (a copy or a restore over a
// table in use truncates it first): every handle that meets the cut part gets the corruption
// error naming that file, and goes on living.
#include "stopped_writer.h"

#include "platform/xbase/fileio.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace orbi::xbase;
using xbt::Part;
using xbt::partFile;
using xbt::outcomeOf;

namespace {

// ReadingWriter: a writable handle that meets the cut while it reads (in a read without the
// lock, for an index), and writes once the file is whole again.
enum class Role { Reader, Writer, ReadingWriter };

struct CutCase {
    Driver driver;
    Role role;
    Part part;
    bool toZero; // else to half its size
};

// Enough records that the cut part of every file spans whole pages past the new end as well as
// the rest of the page the cut falls into.
constexpr int kRecords = 1500;


void readEverything(Table& t)
{
    for (int o = 0; o <= t.orderCount(); ++o) {
        t.setOrder(o);
        for (t.goTop(); !t.eof(); t.skip(1))
            for (int f = 0; f < t.fieldCount(); ++f)
                (void)t.fieldGet(f);
    }
}

// A writer's day: records from the end of the table as the writer knew it backwards get a new
// name and a longer memo, and records are appended with memos.
void writeEverything(Table& t, std::uint32_t known)
{
    for (std::uint32_t r = known; r >= 1; r = r > 37 ? r - 37 : 0) {
        t.goTo(r);
        if (!t.lockRecord())
            continue;
        t.fieldPut(0, QStringLiteral("Neu %1").arg(r));
        t.fieldPut(2, QStringLiteral("Eine laengere Notiz zu %1 ").arg(r).repeated(4));
        t.commit();
        t.unlock();
    }
    for (int i = 0; i < 20; ++i) {
        t.append();
        t.fieldPut(0, QStringLiteral("Dazu %1").arg(i));
        t.fieldPut(1, 5000 + i);
        t.fieldPut(2, QStringLiteral("Notiz dazu %1").arg(i));
        t.commit();
        t.unlock();
    }
}

// What a child process met: "none", or the error's code, file and message.
struct Outcome {
    bool exited = false; // ended normally (not by a signal)
    int signal = 0;
    QString text;
};

// Runs work in a child process and reports the engine error it ended with.
Outcome inChild(const std::function<void()>& work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray said = "none";
        int rc = 0;
        try {
            work();
        } catch (const Error& e) {
            said = QStringLiteral("%1|%2|%3").arg(e.genCode()).arg(QFileInfo(e.fileName()).fileName(), e.message()).toUtf8();
        } catch (...) {
            rc = 3;
        }
        (void)!::write(fds[1], said.constData(), static_cast<std::size_t>(said.size()));
        ::_exit(rc);
    }
    ::close(fds[1]);
    const QByteArray got = xbt::drain(fds[0]);
    int status = 0;
    Outcome o;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        o.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    o.text = QString::fromUtf8(got);
    return o;
}

class CutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutTest, TheHandleGetsTheCorruptionErrorNamingTheFile)
{
    const CutCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), c.driver, kRecords);
    const QString cut = partFile(dir.path(), c.driver, c.part);
    const Outcome o = inChild([&] {
        auto t = table.open(true, c.role == Role::Reader);
        // the handle has used every file before the cut: its mappings hold pages
        t->setOrder(1);
        t->goTop();
        (void)t->fieldGet(2);
        if (c.role == Role::Writer) {
            t->goTo(1);
            if (t->lockRecord()) {
                t->fieldPut(2, QStringLiteral("vorher"));
                t->commit();
                t->unlock();
            }
        }
        const std::uint32_t known = t->recCount();
        const qint64 size = QFileInfo(cut).size();
        if (::truncate(QFile::encodeName(cut).constData(), c.toZero ? 0 : size / 2) != 0)
            throw std::runtime_error("truncate");
        if (c.role == Role::Writer)
            writeEverything(*t, known);
        else
            readEverything(*t);
    });
    EXPECT_EQ(o.signal, 0);
    ASSERT_TRUE(o.exited) << o.text.toStdString();
    EXPECT_TRUE(o.text.startsWith(QStringLiteral("%1|%2|").arg(EG_CORRUPTION).arg(QFileInfo(cut).fileName()))) << o.text.toStdString();
}

std::vector<CutCase> cutCases()
{
    std::vector<CutCase> v;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (Role r : {Role::Reader, Role::Writer, Role::ReadingWriter})
            for (Part p : {Part::Table, Part::Memo, Part::Index})
                for (bool zero : {true, false})
                    v.push_back({d, r, p, zero});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Files, CutTest, ::testing::ValuesIn(cutCases()), [](const auto& info) {
    const CutCase& c = info.param;
    const char* part = c.part == Part::Table ? "Table" : c.part == Part::Memo ? "Memo" : "Index";
    const char* role = c.role == Role::Reader ? "Reader" : c.role == Role::Writer ? "Writer" : "ReadingWriter";
    return std::string(c.driver == Driver::DBFCDX ? "CDX" : "NTX") + role + part
        + (c.toZero ? "CutToZero" : "CutToHalf");
});

// A lock another handle (of any process) holds on a byte of the file: "" when none, else its
// kind and first byte. Asked from a descriptor of its own, which holds no lock.
QString heldLock(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot open %1").arg(path);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // every byte, the lock bytes past the end included
    const int rc = ::fcntl(fd, F_OFD_GETLK, &fl);
    ::close(fd);
    if (rc != 0)
        return QStringLiteral("F_OFD_GETLK failed");
    if (fl.l_type == F_UNLCK)
        return {};
    return QStringLiteral("%1 %2 lock at %3").arg(QFileInfo(path).fileName(), fl.l_type == F_RDLCK ? "read" : "write").arg(fl.l_start);
}

// A process that does its work, reports what it met and then stays idle until it is told to end
// (the pipe to it is closed); the handles the work keeps in the test's variables stay open.
class IdleProcess {
public:
    explicit IdleProcess(const std::function<QString()>& work)
    {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            QByteArray said;
            try {
                said = work().toUtf8();
            } catch (const Error& e) {
                said = QStringLiteral("unexpected: %1").arg(e.message()).toUtf8();
            } catch (...) {
                said = "unexpected exception";
            }
            said += '\n';
            (void)!::write(up[1], said.constData(), static_cast<std::size_t>(said.size()));
            char c;
            while (::read(down[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        m_down = down[1];
        char buf[512];
        for (ssize_t n; !m_said.endsWith('\n') && (n = ::read(up[0], buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            m_said.append(buf, n);
        }
        ::close(up[0]);
    }
    ~IdleProcess()
    {
        if (m_down >= 0)
            ::close(m_down);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    IdleProcess(const IdleProcess&) = delete;
    IdleProcess& operator=(const IdleProcess&) = delete;
    QString said() const { return QString::fromUtf8(m_said).trimmed(); }

private:
    pid_t m_pid = -1;
    int m_down = -1;
    QByteArray m_said;
};

QString errorText(const Error& e) { return QStringLiteral("%1|%2").arg(e.genCode()).arg(QFileInfo(e.fileName()).fileName()); }

// Another process appends a record (its lock waits cut short, so that a lock left behind shows as
// an error, not as a hang): "none" or its error, and how long it took.
std::pair<QString, qint64> appendElsewhere(const xbt::IntentTable& table)
{
    QElapsedTimer clock;
    clock.start();
    const Outcome o = inChild([&] {
        setLockWaitLimit(std::chrono::milliseconds(2000));
        auto t = table.open(true, false);
        t->append();
        t->fieldPut(0, QStringLiteral("Von nebenan"));
        t->fieldPut(1, 9999);
        t->commit();
        t->unlock();
    });
    return {o.exited ? o.text : QStringLiteral("ended by signal %1").arg(o.signal), clock.elapsed()};
}

// Every error the engine throws from a mapped access leaves the handle's locks as they were: once
// the file is put back, the handle works on, and idle it holds no lock on any file of the table,
// so that another process appends at once. The cut to zero makes the header fail (for an index,
// the counter that a read without the lock looks at first), the cut to half a record, a memo
// block or an index page.
TEST_P(CutTest, AfterTheErrorTheIdleHandleHoldsNoLockAndAnotherProcessAppendsAtOnce)
{
    const CutCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), c.driver, kRecords);
    const QString cut = partFile(dir.path(), c.driver, c.part);
    std::unique_ptr<Table> t; // open in the idle process until it ends
    const IdleProcess idle([&]() -> QString {
        t = table.open(true, c.role == Role::Reader);
        t->setOrder(1);
        t->goTop();
        (void)t->fieldGet(2);
        if (c.role == Role::Writer) {
            t->goTo(1);
            if (t->lockRecord()) {
                t->fieldPut(2, QStringLiteral("vorher"));
                t->commit();
                t->unlock();
            }
        }
        const std::uint32_t known = t->recCount();
        QFile f(cut);
        if (!f.open(QIODevice::ReadWrite))
            return QStringLiteral("cannot open the file");
        const QByteArray whole = f.readAll();
        if (!f.resize(c.toZero ? 0 : whole.size() / 2))
            return QStringLiteral("cannot cut");
        QString met = QStringLiteral("none");
        try {
            if (c.role == Role::Writer)
                writeEverything(*t, known);
            else
                readEverything(*t);
        } catch (const Error& e) {
            met = errorText(e);
        }
        // the copy over the file goes on: the file is whole again
        if (!f.seek(0) || f.write(whole) != whole.size() || !f.flush())
            return QStringLiteral("cannot put the file back");
        f.close();
        try {
            t->setOrder(1);
            if (!t->seek(QStringLiteral("NAME 7")))
                return met + QStringLiteral(" / then the seek missed");
            readEverything(*t);
            if (c.role != Role::Reader) {
                t->append();
                t->fieldPut(0, QStringLiteral("Danach"));
                t->fieldPut(2, QStringLiteral("Notiz danach"));
                t->commit();
                t->unlock();
            }
        } catch (const Error& e) {
            return met + QStringLiteral(" / then: ") + e.message();
        }
        return met;
    });
    EXPECT_TRUE(idle.said().startsWith(QStringLiteral("%1|%2").arg(EG_CORRUPTION).arg(QFileInfo(cut).fileName()))) << idle.said().toStdString();
    EXPECT_FALSE(idle.said().contains(QLatin1Char('/'))) << idle.said().toStdString();
    for (Part p : {Part::Table, Part::Memo, Part::Index})
        EXPECT_EQ(heldLock(partFile(dir.path(), c.driver, p)), QString());
    if (c.driver == Driver::DBFNTX) {
        EXPECT_EQ(heldLock(dir.path() + QStringLiteral("/NR.NTX")), QString());
    }
    const auto [appended, ms] = appendElsewhere(table);
    // The child waits for a lock at most its own bound and then ends in the lock error, so a
    // "none" means no lock of the idle handle stood in its way; its time only tells the load.
    EXPECT_EQ(appended, QStringLiteral("none")) << "after " << ms << " ms";
}

// The few lines a planner's program runs into: a shared handle seeks in an order whose index file
// is cut to zero and put back; after the two failed seeks it finds, appends and unlocks, and idle
// it holds no lock on the index file.
class CutIndexSeekTest : public ::testing::TestWithParam<Driver> {};

TEST_P(CutIndexSeekTest, TwoFailedSeeksLeaveNoLockOnTheIndexFile)
{
    const Driver d = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), d, 200);
    const QString index = partFile(dir.path(), d, Part::Index);
    std::unique_ptr<Table> t; // open in the idle process until it ends
    const IdleProcess idle([&]() -> QString {
        t = table.open(true, false);
        t->setOrder(1);
        if (!t->seek(QStringLiteral("NAME 7")))
            return QStringLiteral("the first seek missed");
        QFile f(index);
        if (!f.open(QIODevice::ReadWrite))
            return QStringLiteral("cannot open the index file");
        const QByteArray whole = f.readAll();
        if (!f.resize(0))
            return QStringLiteral("cannot cut");
        QStringList met;
        for (int i = 0; i < 2; ++i) {
            try {
                t->seek(QStringLiteral("NAME 14"));
                met << QStringLiteral("found");
            } catch (const Error& e) {
                met << errorText(e);
            }
        }
        if (!f.seek(0) || f.write(whole) != whole.size() || !f.flush())
            return QStringLiteral("cannot put the file back");
        f.close();
        met << (t->seek(QStringLiteral("NAME 14")) ? QStringLiteral("found") : QStringLiteral("missed"));
        t->append();
        t->fieldPut(0, QStringLiteral("Danach"));
        t->commit();
        t->unlock();
        return met.join(QLatin1Char(' '));
    });
    const QString failed = QStringLiteral("%1|%2").arg(EG_CORRUPTION).arg(QFileInfo(index).fileName());
    EXPECT_EQ(idle.said(), failed + QLatin1Char(' ') + failed + QStringLiteral(" found"));
    EXPECT_EQ(heldLock(index), QString());
    EXPECT_EQ(heldLock(table.path()), QString());
    const auto [appended, ms] = appendElsewhere(table);
    // The child waits for a lock at most its own bound and then ends in the lock error, so a
    // "none" means no lock of the idle handle stood in its way; its time only tells the load.
    EXPECT_EQ(appended, QStringLiteral("none")) << "after " << ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(Files, CutIndexSeekTest, ::testing::Values(Driver::DBFCDX, Driver::DBFNTX),
                         [](const auto& info) { return std::string(info.param == Driver::DBFCDX ? "CDX" : "NTX"); });

// ---- a cut that lands inside an append ----------------------------------------------------------

// A shared writer halted (SIGSTOP) at a point of its append while the table file is cut under it,
// as a copy over the file does first; it goes on afterwards (SIGCONT). A second writer follows.
enum class CutTo {
    Header,
    Record16, // half of what the writer had appended
    Record31, // the new record's place: what the file held before the append, but its end mark
    InsideRecord30, // 29.5 records: the record before the new one keeps its deleted flag, not its end
    // the same where each record ends in a zero byte (a binary integer last), so that the cut's
    // zeros cannot be told from the record's own by its last byte
    InsideRecord30EndingInZero,
};

struct HaltCase {
    Driver driver;
    const char* point;
    CutTo cutTo;
};

const char* g_haltAt = nullptr;
int g_haltPipe = -1;

void haltHere(const char* point)
{
    if (g_haltAt && std::strcmp(point, g_haltAt) == 0) {
        g_haltAt = nullptr;
        (void)!::write(g_haltPipe, "H", 1);
        ::raise(SIGSTOP);
    }
}

// What a halted writer said once it went on: "none" or "code|file|message"; empty when it never
// reached its point.
struct Halted {
    bool reached = false;
    bool exited = false;
    QString text;
};

// The table of the halted appends; endingInZero: with a fourth field, a binary integer, last (as
// another program makes it: this one creates none, its type is written into the header).
xbt::IntentTable haltTable(const QString& dir, Driver d, bool endingInZero)
{
    if (!endingInZero)
        return xbt::IntentTable(dir, d, 0);
    const QString path = dir + QStringLiteral("/STOP.DBF");
    Table::create(path,
                  {{QStringLiteral("NAME"), 'C', 20, 0}, {QStringLiteral("NR"), 'N', 8, 0}, {QStringLiteral("INFO"), 'M', 10, 0},
                   {QStringLiteral("ZAHL"), 'C', 4, 0}},
                  d);
    {
        QFile f(path);
        const qint64 typeOfFourth = 32 + 3 * 32 + 11;
        if (!f.open(QIODevice::ReadWrite) || !f.seek(typeOfFourth) || f.write("I", 1) != 1)
            return xbt::IntentTable(dir, d, 0);
    }
    auto t = Table::open(path, xbt::opts(false, d));
    t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)"));
    t->createOrder(QStringLiteral("NR"), QString(), QStringLiteral("STR(NR,8,0)"));
    t->close();
    return xbt::IntentTable::existing(dir, d);
}

// The writer appends 30 records, then halts at `point` inside its 31st append; `cut` runs while it
// is halted. endingInZero: each record's last byte a zero, with a byte other than zero before it
// (256 in the binary integer last).
Halted haltedAppend(const xbt::IntentTable& table, const char* point, const std::function<void()>& cut, bool endingInZero = false)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        g_haltPipe = fds[1];
        const QString said = outcomeOf([&] {
            auto t = table.open();
            for (int i = 1; i <= 31; ++i) {
                if (i == 31) {
                    g_haltAt = point;
                    g_faultHook = haltHere;
                }
                if (endingInZero) {
                    t->append();
                    t->fieldPut(0, QStringLiteral("Neu %1").arg(i));
                    t->fieldPut(3, 256);
                    t->unlock();
                } else {
                    xbt::change(*t, xbt::Op::Append, 0, i);
                }
                t->commit();
            }
            t->close();
        });
        const QByteArray bytes = said.toUtf8();
        (void)!::write(fds[1], bytes.constData(), static_cast<std::size_t>(bytes.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    Halted h;
    char first = 0;
    if (pid > 0 && ::read(fds[0], &first, 1) == 1 && first == 'H') {
        h.reached = true;
        int status = 0;
        if (::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status))
            cut();
        ::kill(pid, SIGCONT);
    } else if (first != 0) {
        h.text.append(QLatin1Char(first));
    }
    const QByteArray got = xbt::drain(fds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
        h.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    h.text += QString::fromUtf8(got);
    return h;
}

class CutInsideAppendTest : public ::testing::TestWithParam<HaltCase> {};

// The halted writer and every writer after it refuse with the corruption error naming the table
// file; none writes past the cut, so the file ends where the cut left it and no record of zeros
// is counted.
TEST_P(CutInsideAppendTest, NoWriterAppendsPastTheCut)
{
    const HaltCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const bool endingInZero = c.cutTo == CutTo::InsideRecord30EndingInZero;
    const xbt::IntentTable table = haltTable(dir.path(), c.driver, endingInZero);
    const QString dbf = table.path();
    const QString refused = QStringLiteral("%1|STOP.DBF|").arg(EG_CORRUPTION);
    qint64 cutTo = -1;
    const Halted h = haltedAppend(table, c.point, [&] {
        QFile f(dbf);
        if (!f.open(QIODevice::ReadWrite))
            return;
        QByteArray head = f.read(32);
        const qint64 headerLen = static_cast<quint8>(head[8]) | (static_cast<quint8>(head[9]) << 8);
        const qint64 recordLen = static_cast<quint8>(head[10]) | (static_cast<quint8>(head[11]) << 8);
        cutTo = headerLen + recordLen * (c.cutTo == CutTo::Header ? 0 : c.cutTo == CutTo::Record16 ? 15 : 30);
        if (c.cutTo == CutTo::InsideRecord30 || endingInZero)
            cutTo = headerLen + recordLen * 29 + recordLen / 2;
        if (!f.resize(cutTo))
            cutTo = -1;
    }, endingInZero);
    ASSERT_TRUE(h.reached) << "the append never reached " << c.point << ": " << h.text.toStdString();
    ASSERT_GT(cutTo, 0);
    EXPECT_TRUE(h.exited);
    if (c.cutTo == CutTo::Record31 && (std::strcmp(c.point, "append:intent") == 0 || std::strcmp(c.point, "append:checked") == 0)) {
        // the cut took nothing but the end mark before the record's place was written: the append
        // and the next ones are sound
        EXPECT_EQ(h.text, QStringLiteral("none"));
        const Outcome second = inChild([&] {
            auto t = table.open();
            for (int i = 0; i < 11; ++i) {
                xbt::change(*t, xbt::Op::Append, 0, 100 + i);
                t->commit();
            }
        });
        EXPECT_EQ(second.text, QStringLiteral("none"));
        auto t = table.open(false);
        EXPECT_EQ(t->recCount(), 42u);
        EXPECT_EQ(t->check(), QString());
        return;
    }
    EXPECT_TRUE(h.text.startsWith(refused)) << h.text.toStdString();
    EXPECT_EQ(QFileInfo(dbf).size(), cutTo);

    // a second writer appends 11 records: the first is refused already
    const Outcome second = inChild([&] {
        auto t = table.open();
        for (int i = 0; i < 11; ++i) {
            xbt::change(*t, xbt::Op::Append, 0, 100 + i);
            t->commit();
        }
    });
    EXPECT_TRUE(second.exited);
    EXPECT_TRUE(second.text.startsWith(refused)) << second.text.toStdString();
    EXPECT_EQ(QFileInfo(dbf).size(), cutTo);

    // no opener counts records the file does not hold
    try {
        auto t = table.open(false);
        EXPECT_LE(static_cast<qint64>(t->recCount()), 30);
        EXPECT_FALSE(t->check().isEmpty());
    } catch (const Error& e) {
        EXPECT_EQ(e.genCode(), EG_CORRUPTION) << e.message().toStdString();
        EXPECT_EQ(QFileInfo(e.fileName()).fileName(), QStringLiteral("STOP.DBF"));
    }
}

const char* cutToName(CutTo to)
{
    switch (to) {
    case CutTo::Header:
        return "_CutToHeader";
    case CutTo::Record16:
        return "_CutToRecord16";
    case CutTo::Record31:
        return "_CutToRecord31";
    case CutTo::InsideRecord30:
        return "_CutInsideRecord30";
    case CutTo::InsideRecord30EndingInZero:
        break;
    }
    return "_CutInsideRecord30EndingInZero";
}

std::vector<HaltCase> haltCases()
{
    std::vector<HaltCase> v;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (const char* p : {"append:intent", "append:checked", "append:blank", "append:reserved", "flush:intent", "flush:checked",
                              "flush:record", "index:page", "flush:bag", "index:pages", "flush:indexes"})
            for (CutTo to : {CutTo::Header, CutTo::Record16, CutTo::Record31, CutTo::InsideRecord30, CutTo::InsideRecord30EndingInZero})
                v.push_back({d, p, to});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Files, CutInsideAppendTest, ::testing::ValuesIn(haltCases()), [](const auto& info) {
    const HaltCase& c = info.param;
    return xbt::stopName(c.driver, xbt::Op::Append, c.point) + cutToName(c.cutTo);
});

// Live: two shared writers append while a reader reads, and the table file is cut to its header
// under them. Each writer ends with the corruption error naming the table (none goes on past the
// cut), and no opener counts the records of zeros a write past the cut would have left.
class CutUnderLiveWritersTest : public ::testing::TestWithParam<Driver> {};

TEST_P(CutUnderLiveWritersTest, EveryWriterIsRefusedAndNoZerosAreCounted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), GetParam(), 0);
    const QString dbf = table.path();
    QFile f(dbf);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray head = f.read(32);
    const qint64 headerLen = static_cast<quint8>(head[8]) | (static_cast<quint8>(head[9]) << 8);
    const qint64 recordLen = static_cast<quint8>(head[10]) | (static_cast<quint8>(head[11]) << 8);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const QByteArray said = outcomeOf([&] {
                                        auto t = table.open();
                                        for (int i = 0; i < 1000000; ++i) {
                                            xbt::change(*t, xbt::Op::Append, 0, w * 1000000 + i);
                                            t->commit();
                                        }
                                    }).toUtf8()
                + '\n';
            (void)!::write(fds[1], said.constData(), static_cast<std::size_t>(said.size()));
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    ::close(fds[1]);
    const pid_t reader = ::fork();
    if (reader == 0) {
        try {
            auto t = table.open(true, true);
            for (int round = 0; round < 1000000; ++round)
                readEverything(*t);
        } catch (...) {
        }
        ::_exit(0);
    }
    // the cut comes once both writers are under way
    for (int i = 0; i < 20000 && f.size() < headerLen + 300 * recordLen; ++i)
        ::usleep(500);
    ASSERT_TRUE(f.resize(headerLen));
    f.close();

    const QByteArray said = xbt::drain(fds[0]);
    for (pid_t pid : writers)
        ::waitpid(pid, nullptr, 0);
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);

    const QStringList outcomes = QString::fromUtf8(said).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(outcomes.size(), 2) << said.toStdString();
    for (const QString& o : outcomes)
        EXPECT_TRUE(o.startsWith(QStringLiteral("%1|STOP.DBF|").arg(EG_CORRUPTION))) << o.toStdString();
    // what the file holds: every record its header counts is one (no zeros), or it counts past its end
    QFile after(dbf);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QByteArray bytes = after.readAll();
    ASSERT_GE(bytes.size(), headerLen);
    const auto count = static_cast<qint64>(static_cast<quint8>(bytes[4]) | (static_cast<quint8>(bytes[5]) << 8)
                                           | (static_cast<quint8>(bytes[6]) << 16) | (static_cast<quint32>(static_cast<quint8>(bytes[7])) << 24));
    const qint64 room = (bytes.size() - headerLen) / recordLen;
    if (count <= room) {
        for (qint64 r = 0; r < count; ++r) {
            const char flag = bytes[headerLen + r * recordLen];
            ASSERT_TRUE(flag == ' ' || flag == '*') << "record " << r + 1 << " of " << count;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CutUnderLiveWritersTest, ::testing::Values(Driver::DBFCDX, Driver::DBFNTX),
                         [](const auto& info) { return std::string(info.param == Driver::DBFCDX ? "CDX" : "NTX"); });

// Handles on threads of their own meet the cut at the same time: each gets the error, and once
// the file is whole again (the copy over it went on) each reads the file as it is, not the zeros
// that stood in for the cut pages.
TEST(CutFileTest, ThreadsOfOneProcessEachGetTheErrorAndReadTheFileOnceItIsWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), Driver::DBFCDX, kRecords);
    QFile dbf(table.path());
    ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
    const QByteArray whole = dbf.readAll();
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<Table>> handles;
    for (int i = 0; i < kThreads; ++i) {
        handles.push_back(table.open(true, i % 2 == 0));
        handles.back()->goTo(kRecords);
        EXPECT_EQ(handles.back()->fieldGet(1).toInt(), kRecords);
    }
    ASSERT_TRUE(dbf.resize(0));
    std::vector<QString> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            try {
                for (std::uint32_t r = 1; r <= kRecords; ++r) {
                    handles[static_cast<std::size_t>(i)]->goTo(r);
                    (void)handles[static_cast<std::size_t>(i)]->fieldGet(1);
                }
            } catch (const Error& e) {
                errors[static_cast<std::size_t>(i)] = QStringLiteral("%1 %2").arg(e.genCode()).arg(QFileInfo(e.fileName()).fileName());
            }
        });
    for (auto& t : threads)
        t.join();
    for (const QString& e : errors)
        EXPECT_EQ(e, QStringLiteral("%1 STOP.DBF").arg(EG_CORRUPTION));
    ASSERT_EQ(dbf.write(whole), whole.size());
    dbf.close();
    for (auto& h : handles) {
        for (std::uint32_t r : {1u, 700u, static_cast<std::uint32_t>(kRecords)}) {
            h->goTo(r);
            EXPECT_EQ(h->fieldGet(1).toUInt(), r);
        }
    }
}

// A bus error that is not in one of the engine's mappings still ends the process (or reaches the
// sanitizer's report) as it did without the engine.
TEST(CutFileTest, AFaultOutsideTheEnginesMappingsIsNotSwallowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), Driver::DBFCDX, 40);
    const QString other = dir.path() + QStringLiteral("/OTHER.BIN");
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto t = table.open(); // the engine's handler is in place
        (void)t->fieldGet(0);
        const int fd = ::open(QFile::encodeName(other).constData(), O_RDWR);
        auto* p = static_cast<volatile char*>(::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
        if (::ftruncate(fd, 0) != 0)
            ::_exit(4);
        const char c = p[4096]; // a bus error
        ::_exit(c == 0 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // the default action ends it by the signal; a sanitizer reports the fault and exits with 1
    EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS : WEXITSTATUS(status) == 1) << status;
}

} // namespace
