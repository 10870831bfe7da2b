#pragma once
// Writers that stop in the middle of a change, for the tests of what the next handle does: a table
// with two orders and a memo, the change every writer makes, and a forked writer that stops at a
// fault point of the engine.
#include "xbase_test_util.h"

#include "platform/xbase/error.h"
#include "platform/xbase/intent.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace xbt {

using namespace orbi::xbase;

inline constexpr int kStopped = 42;
inline const char* g_stopAt = nullptr;
inline int g_stopAfter = 0;

inline void stopHere(const char* point)
{
    if (g_stopAt && std::strcmp(point, g_stopAt) == 0 && --g_stopAfter <= 0)
        ::_exit(kStopped);
}

enum class Op { Append, KeyChange, MemoChange };

inline const char* opName(Op op) { return op == Op::Append ? "Append" : op == Op::KeyChange ? "KeyChange" : "MemoChange"; }

// A test name's part for a driver, a change and the point it stops at ("CDXKeyChange_flush_bag").
inline std::string stopName(Driver d, Op op, const char* point)
{
    std::string p = point;
    for (char& ch : p)
        if (ch == ':')
            ch = '_';
    return std::string(d == Driver::DBFCDX ? "CDX" : "NTX") + opName(op) + "_" + p;
}

// A table of 40 records (or as many as asked for) with two orders (NTX: two files, so that a
// change can stop between them).
class IntentTable {
public:
    IntentTable(const QString& dir, Driver d, int records = 40)
        : m_dir(dir)
        , m_driver(d)
    {
        const QString path = dir + QStringLiteral("/STOP.DBF");
        Table::create(path, {{QStringLiteral("NAME"), 'C', 20, 0}, {QStringLiteral("NR"), 'N', 8, 0}, {QStringLiteral("INFO"), 'M', 10, 0}}, d);
        auto t = Table::open(path, xbt::opts(false, d));
        for (int i = 1; i <= records; ++i) {
            t->append();
            t->fieldPut(0, QStringLiteral("Name %1").arg(i * 7 % 40));
            t->fieldPut(1, i);
            t->fieldPut(2, QStringLiteral("Notiz %1").arg(i));
        }
        t->commit();
        t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)"));
        t->createOrder(QStringLiteral("NR"), QString(), QStringLiteral("STR(NR,8,0)"));
    }

    // repair false: a look at the files as they are (see OpenOptions::repairLeftovers)
    std::unique_ptr<Table> open(bool shared = true, bool readOnly = false, bool repair = true) const
    {
        OpenOptions o = xbt::opts(shared, m_driver, readOnly);
        o.repairLeftovers = repair;
        auto t = Table::open(m_dir + QStringLiteral("/STOP.DBF"), o);
        if (m_driver == Driver::DBFNTX)
            for (const char* n : {"NAME", "NR"})
                t->addIndex(m_dir + QLatin1Char('/') + QLatin1String(n) + QStringLiteral(".NTX"));
        for (const QString& n : m_more)
            t->addIndex(m_dir + QLatin1Char('/') + n);
        return t;
    }
    // Index files every later open() adds after the table's own (names in the table's folder).
    void alsoOpen(const QStringList& files) { m_more = files; }

    QString path() const { return m_dir + QStringLiteral("/STOP.DBF"); }

    // Such a table that is in dir already (copied there).
    static IntentTable existing(const QString& dir, Driver d) { return IntentTable(dir, d, Existing{}); }

private:
    struct Existing {};
    IntentTable(const QString& dir, Driver d, Existing)
        : m_dir(dir)
        , m_driver(d)
    {
    }
    QString m_dir;
    Driver m_driver;
    QStringList m_more;
};

// What a child wrote into the pipe until it ended; the read end is closed afterwards.
inline QByteArray drain(int fd)
{
    QByteArray got;
    char buf[512];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        got.append(buf, n);
    }
    ::close(fd);
    return got;
}

// The files of an IntentTable in dir: the table, its memo and (NTX: the first of) its index.
enum class Part { Table, Memo, Index };

inline QString partFile(const QString& dir, Driver d, Part p)
{
    switch (p) {
    case Part::Table:
        return dir + QStringLiteral("/STOP.DBF");
    case Part::Memo:
        return dir + (d == Driver::DBFCDX ? QStringLiteral("/STOP.FPT") : QStringLiteral("/STOP.DBT"));
    case Part::Index:
        break;
    }
    return dir + (d == Driver::DBFCDX ? QStringLiteral("/STOP.CDX") : QStringLiteral("/NAME.NTX"));
}

// The change every writer makes (a key change changes the keys of both orders); seq makes the
// values of each change its own.
inline void change(Table& t, Op op, std::uint32_t recno, int seq)
{
    if (op == Op::Append) {
        t.append();
        t.fieldPut(1, 1000 + seq);
    } else {
        t.goTo(recno);
        if (!t.lockRecord())
            return;
    }
    t.fieldPut(0, QStringLiteral("Neu %1").arg(seq));
    if (op == Op::KeyChange)
        t.fieldPut(1, 2000 + seq); // both orders change
    else
        t.fieldPut(2, QStringLiteral("Memo %1 ").arg(seq).repeated(seq % 30 + 1));
    t.unlock();
}

// The reserved record of an append that failed, or whose writer stopped before it filled it:
// deleted, every field blank (and in no order).
inline bool failedReservation(Table& t, std::uint32_t r)
{
    t.goTo(r);
    if (!t.deleted())
        return false;
    for (int f = 0; f < t.fieldCount(); ++f)
        if (!t.fieldString(f).trimmed().isEmpty())
            return false;
    return true;
}

// Runs `work` in a forked writer; its exit code: kStopped when a fault point stopped it, 0 when the
// work ran to its end, 3 when it failed, -1 when the writer did not end normally.
inline int forkWriter(const std::function<void()>& work)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int rc = 0;
        try {
            work();
        } catch (...) {
            rc = 3;
        }
        ::_exit(rc);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The writable handle a read-only one opens for the repair is refused, as it is where the files
// cannot be written (the tests run with rights to every file).
inline void refuseRepairAside(const char* point)
{
    if (std::strcmp(point, "repair:aside") == 0)
        throw Error(EG_OPEN, QStringLiteral("Open error (no right to write)"));
}

// A write lock on one byte of a file (or len bytes), kept by an open file description of its own:
// to the engine's handles it is another workstation's, as the lock of a process would be.
class KeptLock {
public:
    KeptLock(const QString& path, std::uint64_t offset, std::uint64_t len = 1)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(offset);
        fl.l_len = static_cast<off_t>(len);
        m_held = m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &fl) == 0;
    }
    ~KeptLock() { release(); }
    KeptLock(const KeptLock&) = delete;
    KeptLock& operator=(const KeptLock&) = delete;
    bool held() const { return m_held; }
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_held = false;
};

// The engine's temporary folder for as long as the object lives.
struct TempFolder {
    QByteArray saved = qgetenv("TMPDIR");
    explicit TempFolder(const QString& path) { qputenv("TMPDIR", QFile::encodeName(path)); }
    ~TempFolder()
    {
        if (saved.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// The engine's log lines while it lives: the tests read what a survivor reported.
struct LogLines : QStringList {
    LogLines()
    {
        setLogSink([this](const QString& line) { append(line); });
    }
    ~LogLines() { setLogSink({}); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
};

// What a piece of work met: "none", or the engine's error as "code|file|message".
inline QString outcomeOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return QStringLiteral("%1|%2|%3").arg(e.genCode()).arg(QFileInfo(e.fileName()).fileName(), e.message());
    }
    return QStringLiteral("none");
}

// Every record but a failed append's reservation is found by a seek of its key in every order
// (orders of text keys); "" or what was not found.
inline QString everyRecordFound(Table& t)
{
    for (int o = 1; o <= t.orderCount(); ++o) {
        for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
            if (failedReservation(t, r))
                continue;
            t.setOrder(0);
            t.goTo(r);
            const QByteArray key = t.currentKey(o);
            t.setOrder(o);
            bool found = t.seek(QString::fromLatin1(key), false, false, true);
            while (found && t.recNo() != r) {
                t.skip(1);
                found = !t.eof() && t.currentKey(o) == key;
            }
            if (!found)
                return QStringLiteral("record %1 not found in order %2").arg(r).arg(o);
        }
    }
    t.setOrder(0);
    return {};
}

// A forked writer opens the table and makes a change, stopping (exit code kStopped) at `point`.
inline int stopWriterAt(const IntentTable& table, const char* point, Op op, std::uint32_t recno, int seq)
{
    return forkWriter([&] {
        auto t = table.open();
        g_stopAt = point;
        g_stopAfter = 1;
        g_faultHook = stopHere;
        change(*t, op, recno, seq);
    });
}

} // namespace xbt
