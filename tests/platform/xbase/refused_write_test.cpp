// The promise of every write, tried write by write: a change of a record (a value in place, a key,
// a memo text, an append, a delete, a value left by a move) on a shared and on an exclusive handle,
// CDX and NTX, whose writes the system refuses one after the other: the first write of the change
// in one run, the second in the next, and so on. The refusals are real where the system makes them
// cheaply (the file made immutable, a full file system of its own, a file size limit) and an I/O
// error is thrown in place of the write. After each: the call ends with the write error and its
// reason, and the table, memo and index files hold byte for byte what they held (an append keeps
// at most its reservation, deleted and in no order), but for an index file of which the change had
// written pages before the refusal, which holds the entries it held. Where the put back is refused
// as well (a file immutable from then on), the engine says so and leaves the change to the next
// writer (its intent, an index file's mark), or whole. Once the cause is gone the same call writes
// the change, once, and check() finds nothing.
#include "stopped_writer.h"

#include "immutable_file.h"
#include "small_filesystem.h"
#include "platform/xbase/fileio.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace orbi::xbase;

namespace {

// Moved: a value in place, left by a move to the next record (which writes it on a shared handle,
// and hands it to the write-behind of an exclusive one), then the commit. MovedMemo: a memo text
// left by a move (an exclusive handle writes the text at once, and the record with the run).
enum class Change { InPlace, Key, Memo, Append, Delete, Moved, MovedMemo };
enum class Cause { Immutable, FullDisk, SizeLimit, IoError };

struct PromiseCase {
    Driver driver;
    bool shared;
    Change change;
    Cause cause;
};

// So many records that an append needs a new page of the table file (a full disk refuses it), and
// a memo text that needs new pages of the memo file.
constexpr int kRecords = 77;
constexpr std::uint32_t kChanged = 5;
enum Field { NAME, NR, ORT, INFO };

const char* changeName(Change c)
{
    switch (c) {
    case Change::InPlace:
        return "InPlace";
    case Change::Key:
        return "Key";
    case Change::Memo:
        return "Memo";
    case Change::Append:
        return "Append";
    case Change::Delete:
        return "Delete";
    case Change::Moved:
        return "Moved";
    case Change::MovedMemo:
        break;
    }
    return "MovedMemo";
}

const char* causeName(Cause c)
{
    switch (c) {
    case Cause::Immutable:
        return "Immutable";
    case Cause::FullDisk:
        return "FullDisk";
    case Cause::SizeLimit:
        return "SizeLimit";
    case Cause::IoError:
        break;
    }
    return "IoError";
}

int causeCode(Cause c)
{
    switch (c) {
    case Cause::Immutable:
        return EPERM;
    case Cause::FullDisk:
        return ENOSPC;
    case Cause::SizeLimit:
        return EFBIG;
    case Cause::IoError:
        break;
    }
    return EIO;
}

QStringList tableFiles(const QString& dir, Driver d)
{
    QStringList f{dir + QStringLiteral("/T.DBF")};
    if (d == Driver::DBFCDX)
        f << dir + QStringLiteral("/T.FPT") << dir + QStringLiteral("/T.CDX");
    else
        f << dir + QStringLiteral("/T.DBT") << dir + QStringLiteral("/NAME.NTX") << dir + QStringLiteral("/NR.NTX");
    return f;
}

// The table every run starts from, made once per driver: 77 records, orders on UPPER(NAME) and
// STR(NR,8,0) (NTX: a file each), a field no order looks at, a memo.
QString fixture(Driver d)
{
    static std::map<Driver, std::unique_ptr<QTemporaryDir>> made;
    auto& dir = made[d];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const QString path = dir->path() + QStringLiteral("/T.DBF");
        Table::create(path,
                      {{QStringLiteral("NAME"), 'C', 20, 0}, {QStringLiteral("NR"), 'N', 8, 0}, {QStringLiteral("ORT"), 'C', 12, 0},
                       {QStringLiteral("INFO"), 'M', 10, 0}},
                      d);
        auto t = Table::open(path, xbt::opts(false, d));
        for (int i = 1; i <= kRecords; ++i) {
            t->append();
            t->fieldPut(NAME, QStringLiteral("Name %1").arg(i * 7 % kRecords));
            t->fieldPut(NR, i);
            t->fieldPut(ORT, QStringLiteral("Ort %1").arg(i));
            t->fieldPut(INFO, QStringLiteral("Notiz %1").arg(i));
        }
        t->commit();
        const bool cdx = d == Driver::DBFCDX;
        t->createOrder(QStringLiteral("NAME"), cdx ? QString() : dir->path() + QStringLiteral("/NAME.NTX"), QStringLiteral("UPPER(NAME)"));
        t->createOrder(QStringLiteral("NR"), cdx ? QString() : dir->path() + QStringLiteral("/NR.NTX"), QStringLiteral("STR(NR,8,0)"));
        t->close();
    }
    return dir->path();
}

void copyFixture(Driver d, const QString& to)
{
    const QStringList from = tableFiles(fixture(d), d);
    const QStringList into = tableFiles(to, d);
    for (qsizetype i = 0; i < from.size(); ++i) {
        QFile::remove(into[i]);
        QFile::copy(from[i], into[i]);
        QFile::setPermissions(into[i], QFile::ReadOwner | QFile::WriteOwner);
    }
}

std::unique_ptr<Table> openTable(const QString& dir, Driver d, bool shared)
{
    auto t = Table::open(dir + QStringLiteral("/T.DBF"), xbt::opts(shared, d));
    if (d == Driver::DBFNTX) {
        t->addIndex(dir + QStringLiteral("/NAME.NTX"));
        t->addIndex(dir + QStringLiteral("/NR.NTX"));
    }
    return t;
}

const QString kMemoText = QStringLiteral("Eine neue, viel laengere Notiz zum Satz ").repeated(150);

// The values of the change, put into the buffer; the append itself is the step's first call.
void putValues(Table& t, Change c)
{
    switch (c) {
    case Change::InPlace:
        t.fieldPut(ORT, QStringLiteral("Neustadt"));
        return;
    case Change::Moved:
        t.fieldPut(ORT, QStringLiteral("Neustadt"));
        t.goTo(kChanged + 1);
        return;
    case Change::MovedMemo:
        t.fieldPut(INFO, kMemoText);
        t.goTo(kChanged + 1);
        return;
    case Change::Key:
        t.fieldPut(NAME, QStringLiteral("Zz Neu"));
        t.fieldPut(NR, 4711);
        return;
    case Change::Memo:
        t.fieldPut(INFO, kMemoText);
        return;
    case Change::Append:
        t.fieldPut(NAME, QStringLiteral("Zz Neu"));
        t.fieldPut(NR, 4711);
        t.fieldPut(ORT, QStringLiteral("Neustadt"));
        t.fieldPut(INFO, kMemoText);
        return;
    case Change::Delete:
        break;
    }
    t.deleteRecord();
}

// "" when the files hold the change once (and nothing else changed), else what they hold.
QString changedOnce(Table& t, Change c)
{
    const std::uint32_t count = t.recCount();
    if (c != Change::Append && count != kRecords)
        return QStringLiteral("%1 records").arg(count);
    int live = 0;
    for (std::uint32_t r = 1; r <= count; ++r) {
        t.goTo(r);
        if (c == Change::Append && r > kRecords) {
            if (t.deleted()) {
                if (!xbt::failedReservation(t, r))
                    return QStringLiteral("record %1 is deleted but not blank").arg(r);
                continue;
            }
            if (t.fieldGet(NR).toInt() != 4711 || t.fieldGet(ORT).toString().trimmed() != QLatin1String("Neustadt")
                || t.fieldGet(INFO).toString() != kMemoText)
                return QStringLiteral("record %1 holds %2").arg(r).arg(t.fieldGet(NAME).toString());
            ++live;
            continue;
        }
        const bool changed = r == kChanged && c != Change::Append;
        const QString ort = t.fieldGet(ORT).toString().trimmed();
        const QString name = t.fieldGet(NAME).toString().trimmed();
        const bool ok = (changed && c == Change::Delete) == t.deleted()
            && ort == (changed && (c == Change::InPlace || c == Change::Moved) ? QStringLiteral("Neustadt") : QStringLiteral("Ort %1").arg(r))
            && name == (changed && c == Change::Key ? QStringLiteral("Zz Neu") : QStringLiteral("Name %1").arg(r * 7 % kRecords))
            && t.fieldGet(NR).toInt() == (changed && c == Change::Key ? 4711 : static_cast<int>(r))
            && t.fieldGet(INFO).toString() == (changed && (c == Change::Memo || c == Change::MovedMemo) ? kMemoText : QStringLiteral("Notiz %1").arg(r));
        if (!ok)
            return QStringLiteral("record %1 holds %2/%3/%4").arg(r).arg(name, ort).arg(t.deleted());
    }
    if (c == Change::Append && live != 1)
        return QStringLiteral("the appended values are in %1 records").arg(live);
    return {};
}

// The table file as it was but for an append's reservation: one record more, deleted and blank,
// before the end mark, the header counting it or not. "" or what differs.
QString sameButReservation(const QByteArray& before, const QByteArray& after)
{
    const int recordLen = static_cast<quint8>(before[10]) | (static_cast<quint8>(before[11]) << 8);
    if (after.size() != before.size() + recordLen)
        return QStringLiteral("the table file has %1 bytes, was %2").arg(after.size()).arg(before.size());
    const qsizetype end = before.size() - 1; // the end mark
    if (after.left(4) != before.left(4) || after.mid(8, end - 8) != before.mid(8, end - 8))
        return QStringLiteral("the table file changed before the reservation");
    const QByteArray count = after.mid(4, 4);
    if (count != before.mid(4, 4) && count != QByteArray(1, static_cast<char>(kRecords + 1)) + QByteArray(3, '\0'))
        return QStringLiteral("the header counts %1 records").arg(static_cast<quint8>(count[0]));
    if (after.mid(end, recordLen) != QByteArray(1, '*') + QByteArray(recordLen - 1, ' '))
        return QStringLiteral("the reservation is not a deleted blank record");
    if (after.back() != '\x1A')
        return QStringLiteral("no end mark after the reservation");
    return {};
}

// What makes the system refuse the writes from a given one on. The hook counts the writes the
// engine hands to the system; at the chosen one the cause comes about, and it stays until
// release() (an I/O error is that one write's). The file size limit is the size of the table's
// largest file then: no file of it can grow (without files named: the size of the file written
// then, which cannot grow from there).
class Refusal {
public:
    Refusal(Cause cause, int at, QString fill, QStringList files)
        : m_cause(cause)
        , m_at(at)
        , m_fill(std::move(fill))
        , m_files(std::move(files))
    {
        s_self = this;
        g_writeHook = &hook;
    }
    ~Refusal() { release(); }
    Refusal(const Refusal&) = delete;
    Refusal& operator=(const Refusal&) = delete;

    int writes() const { return m_seen; }
    bool came() const { return m_came; }
    const QString& file() const { return m_file; }
    void stopCounting()
    {
        if (s_self == this) {
            s_self = nullptr;
            g_writeHook = nullptr;
        }
    }
    void release()
    {
        stopCounting();
        if (!m_immutable.isEmpty())
            orbi::test::setImmutable(m_immutable, false);
        m_immutable.clear();
        if (!m_fill.isEmpty())
            QFile::remove(m_fill);
        m_limit.reset();
    }

private:
    static void hook(const QString& path)
    {
        Refusal* self = s_self;
        if (!self || ++self->m_seen != self->m_at)
            return;
        self->m_came = true;
        self->m_file = QFileInfo(path).fileName();
        switch (self->m_cause) {
        case Cause::Immutable:
            if (orbi::test::setImmutable(path, true))
                self->m_immutable = path;
            return;
        case Cause::FullDisk: {
            QFile fill(self->m_fill);
            if (!fill.open(QIODevice::WriteOnly | QIODevice::Append))
                return;
            for (const int block : {65536, 4096, 512, 1})
                while (fill.write(QByteArray(block, 'x')) == block && fill.flush()) {
                }
            return;
        }
        case Cause::SizeLimit: {
            // no file of the table grows any more (each is written inside as before)
            qint64 largest = 0;
            for (const QString& f : self->m_files.isEmpty() ? QStringList{path} : self->m_files)
                largest = std::max(largest, QFileInfo(f).size());
            self->m_limit.emplace(static_cast<rlim_t>(largest));
            return;
        }
        case Cause::IoError:
            break;
        }
        throw Error(EG_WRITE, QStringLiteral("Write error"), path, EIO);
    }

    Cause m_cause;
    int m_at;
    QString m_fill;
    QStringList m_files;
    int m_seen = 0;
    bool m_came = false;
    QString m_file;
    QString m_immutable;
    std::optional<orbi::test::FileSizeLimit> m_limit;
    static inline Refusal* s_self = nullptr;
};

// One run: the change with its at-th write refused (0: none, counting them). Returns what went
// against the promise ("" for nothing), and the writes counted.
QString runOnce(const PromiseCase& c, const QString& dir, int at, int* writes)
{
    copyFixture(c.driver, dir);
    const QStringList files = tableFiles(dir, c.driver);
    auto t = openTable(dir, c.driver, c.shared);
    if (c.change != Change::Append) {
        t->goTo(kChanged);
        if (!t->lockRecord())
            return QStringLiteral("record lock refused");
        (void)t->fieldGet(INFO);
    }
    std::vector<QByteArray> before;
    for (const QString& f : files)
        before.push_back(xbt::bytesOf(f));

    xbt::LogLines log;
    Refusal refusal(c.cause, at, dir + QStringLiteral("/FILL"), files);
    QString error = QStringLiteral("none");
    bool appendFailed = false;
    // a move that wrote a memo text is a call of its own: a refusal in the commit after it keeps
    // what the move wrote
    std::vector<QByteArray> moved;
    try {
        if (c.change == Change::Append) {
            appendFailed = true;
            t->append();
            appendFailed = false;
        }
        putValues(*t, c.change);
        if (c.change == Change::MovedMemo)
            for (const QString& f : files)
                moved.push_back(xbt::bytesOf(f));
        t->commit();
    } catch (const Error& e) {
        error = QStringLiteral("%1|%2").arg(e.genCode()).arg(e.osCode());
    }
    refusal.stopCounting();
    if (writes)
        *writes = refusal.writes();
    const QString where = QStringLiteral("write %1 (%2): ").arg(at).arg(refusal.file());
    QStringList wrong;
    if (error == QLatin1String("none")) {
        // nothing the change wrote was refused: it is done
        refusal.release();
    } else {
        if (!refusal.came())
            wrong << QStringLiteral("%1an error without a refusal: %2").arg(where, error);
        if (error != QStringLiteral("%1|%2").arg(EG_WRITE).arg(causeCode(c.cause)))
            wrong << QStringLiteral("%1the error is %2").arg(where, error);
        // The files as they were (an append: but its reservation). An index file of which the
        // change had written pages already holds the entries it held (the engine says so; the
        // pages of the change stay). A file that refuses every write from its first refused one
        // on cannot have what the change wrote into it before taken back either: the engine says
        // so, and leaves the change to the next writer (its intent, an index file's mark of a
        // change in progress), or whole where the table's own record cannot go back. Every other
        // refusal is over once the write failed, and the put back is written.
        const QString said = log.join(QLatin1Char('\n'));
        const bool putBackRefused = c.cause == Cause::Immutable
            && (said.contains(QLatin1String("could not be taken back")) || said.contains(QLatin1String("could not be marked deleted")));
        const bool staysWritten = putBackRefused && said.contains(QLatin1String("it stays written"));
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QByteArray now = xbt::bytesOf(files[i]);
            const QString name = QFileInfo(files[i]).fileName();
            if (now == (moved.empty() ? before : moved)[static_cast<std::size_t>(i)])
                continue;
            QString differs = name + QStringLiteral(" changed");
            if (i == 0 && c.change == Change::Append && c.shared)
                differs = sameButReservation(before[0], now);
            const bool entriesBack = i >= 2 && said.contains(QStringLiteral("was taken back from the index %1").arg(files[i]));
            if (!differs.isEmpty() && !entriesBack && !(putBackRefused && (name == refusal.file() || staysWritten)))
                wrong << where + differs + QLatin1Char('\n') + said;
        }
        refusal.release();
        // the same call once the cause is gone
        try {
            if (appendFailed) {
                t->append();
                putValues(*t, c.change);
            }
            t->commit();
        } catch (const Error& e) {
            wrong << QStringLiteral("%1the retry failed: %2").arg(where, e.message());
        }
    }
    try {
        t->close();
        t.reset();
        auto after = openTable(dir, c.driver, false);
        const QString once = changedOnce(*after, c.change);
        if (!once.isEmpty())
            wrong << where + once;
        const QString fault = after->check();
        if (!fault.isEmpty())
            wrong << where + QStringLiteral("check: ") + fault;
        const QString found = xbt::everyRecordFound(*after);
        if (!found.isEmpty())
            wrong << where + found;
    } catch (const Error& e) {
        wrong << where + e.message();
    }
    // No writer stopped: a put back mends the entries of its own change, whatever it had written,
    // and an index is rebuilt only where the file refused the put back too (by the handle whose
    // change it was, saying so).
    const QString said = log.join(QLatin1Char('\n'));
    if (said.contains(QLatin1String("a writer stopped in the middle")) || (c.cause != Cause::Immutable && said.contains(QLatin1String("rebuilt"))))
        wrong << where + QStringLiteral("an index was rebuilt:\n") + said;
    for (const QString& f : files)
        QFile::remove(f);
    QFile::remove(IntentLog::pathFor(files[0]));
    return wrong.join(QLatin1Char('\n'));
}

// Every write of the change refused in turn, in dir.
QString runCase(const PromiseCase& c, const QString& dir)
{
    int writes = 0;
    QString wrong = runOnce(c, dir, 0, &writes);
    if (!wrong.isEmpty())
        return QStringLiteral("without a refusal: ") + wrong;
    if (writes == 0)
        return QStringLiteral("the change wrote nothing");
    QStringList all;
    for (int at = 1; at <= writes; ++at) {
        wrong = runOnce(c, dir, at, nullptr);
        if (!wrong.isEmpty())
            all << wrong;
    }
    return all.join(QLatin1Char('\n'));
}

class RefusedWriteTest : public ::testing::TestWithParam<PromiseCase> {};

TEST_P(RefusedWriteTest, EachWriteRefusedInTurnChangesNothingAndTheSameCallWritesTheChangeOnce)
{
    const PromiseCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    (void)fixture(c.driver);
    if (c.cause == Cause::Immutable && !orbi::test::ImmutableFrom::possible(dir.path()))
        GTEST_SKIP() << "a file cannot be made immutable here (no CAP_LINUX_IMMUTABLE, or no such flag)";
    if (c.cause != Cause::FullDisk) {
        EXPECT_EQ(runCase(c, dir.path()), QString());
        return;
    }
    // the full disk is a small file system of the run's own, in a child process
    const QString mnt = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mnt));
    const std::optional<QString> said = orbi::test::onSmallFileSystem(mnt, 1024, [&] { return runCase(c, mnt); });
    if (!said)
        GTEST_SKIP() << "no file system of its own can be mounted here";
    EXPECT_EQ(*said, QString());
}

std::vector<PromiseCase> promiseCases()
{
    std::vector<PromiseCase> v;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (bool shared : {true, false})
            for (Change ch : {Change::InPlace, Change::Key, Change::Memo, Change::Append, Change::Delete, Change::Moved, Change::MovedMemo})
                for (Cause cause : {Cause::Immutable, Cause::FullDisk, Cause::SizeLimit, Cause::IoError})
                    v.push_back({d, shared, ch, cause});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Writes, RefusedWriteTest, ::testing::ValuesIn(promiseCases()), [](const auto& info) {
    const PromiseCase& c = info.param;
    return std::string(c.driver == Driver::DBFCDX ? "CDX" : "NTX") + (c.shared ? "Shared" : "Exclusive") + changeName(c.change)
        + causeName(c.cause);
});

// A shared append whose header count is refused keeps its reservation, deleted and in no order,
// outside the count. The next opener counts it, and says it as what it is: no writer stopped.
TEST(RefusedHeaderCountTest, TheNextOpenerTellsTheReservationOfAFailedAppend)
{
    for (const Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        copyFixture(d, dir.path());
        {
            auto t = openTable(dir.path(), d, true);
            Refusal refusal(Cause::IoError, 2, QString(), tableFiles(dir.path(), d)); // the blank record, then the header
            EXPECT_THROW(t->append(), Error);
            EXPECT_EQ(refusal.file(), QStringLiteral("T.DBF"));
        }
        xbt::LogLines log;
        auto t = openTable(dir.path(), d, false);
        EXPECT_EQ(t->recCount(), static_cast<std::uint32_t>(kRecords + 1));
        EXPECT_TRUE(xbt::failedReservation(*t, kRecords + 1));
        const QString said = log.join(QLatin1Char('\n'));
        EXPECT_TRUE(said.contains(QStringLiteral("record %1 is the reservation of an append that failed").arg(kRecords + 1))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("stopped"))) << said.toStdString();
        EXPECT_EQ(t->check(), QString());
    }
}

// ---- pack, zap and reindex ----------------------------------------------------------------------
// A rewrite of the table (pack, zap) or of its orders (reindex) writes its new files beside the old
// ones and puts them in place together. Its writes (the new files, the marks of the old index
// files, each new file's swap with the old one) refused in turn: the call ends with the
// error, and the table, memo and index files hold byte for byte what they held, but for an index
// file whose marks the system would not let go of either (the log says so, and it is rebuilt at its
// next use); once the cause is gone the same call is done. A process that stops at each of those
// writes leaves the old files or the new ones, with every order whole after the next opener.

enum class Rewrite { Pack, Zap, Reindex };

struct RewriteCase {
    Driver driver;
    Rewrite op;
    Cause cause;
    bool linked = false; // on a file system that cannot swap two names: the old files keep a second one
};

const char* rewriteName(Rewrite op) { return op == Rewrite::Pack ? "Pack" : op == Rewrite::Zap ? "Zap" : "Reindex"; }

void rewrite(Table& t, Rewrite op)
{
    switch (op) {
    case Rewrite::Pack:
        t.pack();
        return;
    case Rewrite::Zap:
        t.zap();
        return;
    case Rewrite::Reindex:
        break;
    }
    t.reindex();
}

// The fixture on an exclusive handle, with record kChanged deleted (what a pack takes out).
std::unique_ptr<Table> openForRewrite(const QString& dir, Driver d)
{
    copyFixture(d, dir);
    auto t = openTable(dir, d, false);
    t->goTo(kChanged);
    t->deleteRecord();
    t->commit();
    return t;
}

// "" when the table holds the fixture's records as the rewrite left them (done) or as they were.
QString rewritten(Table& t, Rewrite op, bool done)
{
    std::vector<int> from; // the fixture's record each record is
    for (int i = 1; i <= kRecords && !(done && op == Rewrite::Zap); ++i)
        if (!(done && op == Rewrite::Pack && i == static_cast<int>(kChanged)))
            from.push_back(i);
    if (t.recCount() != from.size())
        return QStringLiteral("%1 records").arg(t.recCount());
    for (std::uint32_t r = 1; r <= from.size(); ++r) {
        t.goTo(r);
        const int i = from[r - 1];
        if (t.fieldGet(NR).toInt() != i || t.fieldGet(NAME).toString().trimmed() != QStringLiteral("Name %1").arg(i * 7 % kRecords)
            || t.fieldGet(ORT).toString().trimmed() != QStringLiteral("Ort %1").arg(i) || t.fieldGet(INFO).toString() != QStringLiteral("Notiz %1").arg(i)
            || t.deleted() != (i == static_cast<int>(kChanged)))
            return QStringLiteral("record %1 holds %2/%3").arg(r).arg(t.fieldGet(NR).toInt()).arg(t.deleted());
    }
    return {};
}

// Files a call leaves beside the table's own ("NAME.tmp-…"), but for `except`.
QStringList leftBeside(const QString& dir, const QString& except)
{
    QStringList left = QDir(dir).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden);
    left.removeAll(except);
    return left;
}

// What a reopened table holds after a rewrite that is done: "" or what is wrong.
QString doneAfterReopen(const QString& dir, const RewriteCase& c)
{
    auto after = openTable(dir, c.driver, false);
    QStringList wrong;
    wrong << rewritten(*after, c.op, true) << after->check() << xbt::everyRecordFound(*after);
    const qint64 memo = QFileInfo(tableFiles(dir, c.driver)[1]).size();
    if (c.op == Rewrite::Zap && memo != 512) // its header alone
        wrong << QStringLiteral("the memo file has %1 bytes").arg(memo);
    wrong.removeAll(QString());
    return wrong.join(QLatin1Char('\n'));
}

QString rewriteOnce(const RewriteCase& c, const QString& dir, int at, int* writes)
{
    struct Linked {
        explicit Linked(bool on) { Replacement::s_withoutSwap = on; }
        ~Linked() { Replacement::s_withoutSwap = false; }
    } linked(c.linked);
    auto t = openForRewrite(dir, c.driver);
    const QStringList files = tableFiles(dir, c.driver);
    std::vector<QByteArray> before;
    for (const QString& f : files)
        before.push_back(xbt::bytesOf(f));
    xbt::LogLines log;
    // the file size limit: the file written then cannot grow
    Refusal refusal(c.cause, at, dir + QStringLiteral("/FILL"), {});
    QString error = QStringLiteral("none");
    try {
        rewrite(*t, c.op);
    } catch (const Error& e) {
        error = QStringLiteral("%1|%2 %3").arg(e.genCode()).arg(e.osCode()).arg(e.message());
    }
    refusal.stopCounting();
    if (writes)
        *writes = refusal.writes();
    const QString where = QStringLiteral("write %1 (%2): ").arg(at).arg(refusal.file());
    QStringList wrong;
    if (error != QLatin1String("none")) {
        if (!error.startsWith(QStringLiteral("%1|%2 ").arg(EG_WRITE).arg(causeCode(c.cause))) || !refusal.came())
            wrong << where + QStringLiteral("the error is ") + error;
        const QString said = log.join(QLatin1Char('\n'));
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString name = QFileInfo(files[i]).fileName();
            const bool marksStay = i >= 2 && said.contains(name + QStringLiteral(": its replacement did not come about, and its marks could not"));
            if (xbt::bytesOf(files[i]) != before[static_cast<std::size_t>(i)] && !marksStay)
                wrong << where + name + QStringLiteral(" changed\n") + said;
        }
        // a file made immutable cannot be removed while it is
        const QString immutable = c.cause == Cause::Immutable ? refusal.file() : QString();
        refusal.release();
        QFile::remove(dir + QLatin1Char('/') + immutable);
        if (const QStringList left = leftBeside(dir, immutable); !left.isEmpty())
            wrong << where + QStringLiteral("left beside: ") + left.join(QStringLiteral(", "));
        const QString again = xbt::outcomeOf([&] { rewrite(*t, c.op); });
        if (again != QLatin1String("none"))
            wrong << where + QStringLiteral("the same call failed again: ") + again;
    }
    refusal.release();
    t.reset();
    if (const QString done = doneAfterReopen(dir, c); !done.isEmpty())
        wrong << where + done;
    if (const QStringList left = leftBeside(dir, QString()); !left.isEmpty())
        wrong << where + QStringLiteral("left beside after the call: ") + left.join(QStringLiteral(", "));
    for (const QString& f : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir + QLatin1Char('/') + f);
    return wrong.join(QLatin1Char('\n'));
}

QString rewriteCase(const RewriteCase& c, const QString& dir)
{
    int writes = 0;
    QString wrong = rewriteOnce(c, dir, 0, &writes);
    if (!wrong.isEmpty())
        return QStringLiteral("without a refusal: ") + wrong;
    QStringList all;
    for (int at = 1; at <= writes; ++at)
        if (wrong = rewriteOnce(c, dir, at, nullptr); !wrong.isEmpty())
            all << wrong;
    return all.join(QLatin1Char('\n'));
}

class RefusedRewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RefusedRewriteTest, EachWriteRefusedInTurnLeavesTheOldFilesAndTheSameCallIsDoneOnceTheCauseIsGone)
{
    const RewriteCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    (void)fixture(c.driver);
    if (c.cause == Cause::Immutable && !orbi::test::ImmutableFrom::possible(dir.path()))
        GTEST_SKIP() << "a file cannot be made immutable here (no CAP_LINUX_IMMUTABLE, or no such flag)";
    if (c.cause != Cause::FullDisk) {
        EXPECT_EQ(rewriteCase(c, dir.path()), QString());
        return;
    }
    const QString mnt = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mnt));
    const std::optional<QString> said = orbi::test::onSmallFileSystem(mnt, 1024, [&] { return rewriteCase(c, mnt); });
    if (!said)
        GTEST_SKIP() << "no file system of its own can be mounted here";
    EXPECT_EQ(*said, QString());
}

std::vector<RewriteCase> rewriteCases()
{
    std::vector<RewriteCase> v;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (Rewrite op : {Rewrite::Pack, Rewrite::Zap, Rewrite::Reindex})
            for (Cause cause : {Cause::Immutable, Cause::FullDisk, Cause::SizeLimit, Cause::IoError}) {
                v.push_back({d, op, cause});
                // the refusals of a rename, where the old file is kept under a second name
                if (cause == Cause::Immutable || cause == Cause::IoError)
                    v.push_back({d, op, cause, true});
            }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Writes, RefusedRewriteTest, ::testing::ValuesIn(rewriteCases()), [](const auto& info) {
    const RewriteCase& c = info.param;
    return std::string(c.driver == Driver::DBFCDX ? "CDX" : "NTX") + rewriteName(c.op) + causeName(c.cause) + (c.linked ? "Linked" : "");
});

// The folder made immutable at the last rename of a pack: that rename is refused, and so is the
// way back. The new table stays with the index files that followed it; those that could not stay
// marked and are rebuilt from it at their next use (the log says so). The call ends with the
// error, and the handle goes on with the new table.
QString g_folder;
int g_folderAt = 0;
int g_folderSeen = 0;

void folderImmutableAt(const QString&)
{
    if (++g_folderSeen == g_folderAt)
        orbi::test::setImmutable(g_folder, true);
}

TEST(RefusedWayBackTest, TheNewTableStaysAndTheIndexFilesLeftBehindAreRebuiltFromIt)
{
    for (const Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        (void)fixture(d);
        if (!orbi::test::ImmutableFrom::possible(dir.path()))
            GTEST_SKIP() << "a folder cannot be made immutable here";
        const RewriteCase c{d, Rewrite::Pack, Cause::IoError};
        int writes = 0;
        ASSERT_EQ(rewriteOnce(c, dir.path(), 0, &writes), QString());
        auto t = openForRewrite(dir.path(), d);
        xbt::LogLines log;
        g_folder = dir.path();
        g_folderAt = writes;
        g_folderSeen = 0;
        g_writeHook = folderImmutableAt;
        QString error = QStringLiteral("none");
        try {
            t->pack();
        } catch (const Error& e) {
            error = QStringLiteral("%1|%2").arg(e.genCode()).arg(e.osCode());
        }
        g_writeHook = nullptr;
        orbi::test::setImmutable(dir.path(), false);
        EXPECT_EQ(error, QStringLiteral("%1|%2").arg(EG_WRITE).arg(EPERM));
        EXPECT_EQ(log.filter(QLatin1String("could not follow it")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(t->check(), QString());
        EXPECT_EQ(rewritten(*t, Rewrite::Pack, true), QString());
        t.reset();
        EXPECT_EQ(doneAfterReopen(dir.path(), c), QString());
    }
}

// The process stops (as if killed) right before each write of the rewrite in turn. The next
// exclusive opener finds the old table or the new one, every order whole (those marked are rebuilt
// from the table in place), and nothing of the call left beside the index files.
class StoppedRewriteTest : public ::testing::TestWithParam<std::pair<Driver, Rewrite>> {};

int g_stopAtWrite = 0;
int g_writesSeen = 0;

void stopAtWrite(const QString&)
{
    if (++g_writesSeen == g_stopAtWrite)
        ::_exit(xbt::kStopped);
}

TEST_P(StoppedRewriteTest, EachStopLeavesTheOldOrTheNewFilesWhole)
{
    const auto [driver, op] = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int writes = 0;
    {
        auto t = openForRewrite(dir.path(), driver);
        g_stopAtWrite = 0;
        g_writesSeen = 0;
        g_writeHook = stopAtWrite;
        rewrite(*t, op);
        g_writeHook = nullptr;
        writes = g_writesSeen;
    }
    ASSERT_GT(writes, 3);
    for (int at = 1; at <= writes; ++at) {
        SCOPED_TRACE(QStringLiteral("stopped before write %1 of %2").arg(at).arg(writes).toStdString());
        openForRewrite(dir.path(), driver).reset();
        const int rc = xbt::forkWriter([&] {
            auto t = openTable(dir.path(), driver, false);
            g_stopAtWrite = at;
            g_writesSeen = 0;
            g_writeHook = stopAtWrite;
            rewrite(*t, op);
        });
        ASSERT_EQ(rc, xbt::kStopped);
        auto t = openTable(dir.path(), driver, false);
        const QString old = rewritten(*t, op, false);
        const QString now = rewritten(*t, op, true);
        EXPECT_TRUE(old.isEmpty() || now.isEmpty()) << old.toStdString() << " / " << now.toStdString();
        EXPECT_EQ(t->check(), QString());
        EXPECT_EQ(xbt::everyRecordFound(*t), QString());
        t.reset();
        const QStringList left = QDir(dir.path()).entryList({QStringLiteral("*.CDX.tmp-*"), QStringLiteral("*.NTX.tmp-*")}, QDir::Files);
        EXPECT_EQ(left, QStringList());
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(f));
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, StoppedRewriteTest,
                         ::testing::Values(std::pair{Driver::DBFCDX, Rewrite::Pack}, std::pair{Driver::DBFCDX, Rewrite::Zap},
                                           std::pair{Driver::DBFCDX, Rewrite::Reindex}, std::pair{Driver::DBFNTX, Rewrite::Pack},
                                           std::pair{Driver::DBFNTX, Rewrite::Zap}, std::pair{Driver::DBFNTX, Rewrite::Reindex}),
                         [](const auto& info) {
                             return std::string(info.param.first == Driver::DBFCDX ? "CDX" : "NTX") + rewriteName(info.param.second);
                         });

} // namespace
