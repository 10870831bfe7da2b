// A fault met through one mapping is the error of the access that met it and of no other: a
// table whose hidden change log was cut under it gets the corruption error, and another table the
// same thread has open reads and writes as before; a mapping that held pages of zeros for a fault
// reads and writes the file again, and a write into such a page is never done.
#include "stopped_writer.h"

#include "platform/xbase/mapped.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace orbi::xbase;

namespace {

enum class Meets { Read, Write, Append };

struct ReachCase {
    const char* name;
    Driver driver;
    Meets meets; // what T does once its log is cut
};

class FaultReachTest : public ::testing::TestWithParam<ReachCase> {};

// Tables T and U open in one thread; T's change log cut to nothing. What T does next (a read looks
// for the intents of others in it) ends in the corruption error naming the log; U reads, writes
// and appends as before.
TEST_P(FaultReachTest, AnotherTableOfTheThreadReadsAndWritesAsBefore)
{
    const ReachCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("T")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("U")));
    const xbt::IntentTable tableT(dir.filePath(QStringLiteral("T")), c.driver);
    const xbt::IntentTable tableU(dir.filePath(QStringLiteral("U")), c.driver);
    auto t = tableT.open();
    auto u = tableU.open();
    // both handles have written once: their logs are mapped and hold their slots
    for (Table* h : {t.get(), u.get()}) {
        h->goTo(3);
        ASSERT_TRUE(h->lockRecord());
        h->fieldPut(1, 300);
        h->commit();
        h->unlock();
    }
    const QString logT = IntentLog::pathFor(tableT.path());
    ASSERT_TRUE(QFileInfo::exists(logT));
    ASSERT_EQ(::truncate(QFile::encodeName(logT).constData(), 0), 0);

    const QString met = xbt::outcomeOf([&] {
        switch (c.meets) {
        case Meets::Read:
            t->goTo(7);
            (void)t->fieldGet(0);
            break;
        case Meets::Write:
            t->goTo(5);
            if (!t->lockRecord())
                throw std::runtime_error("lock");
            t->fieldPut(0, QStringLiteral("Neu"));
            t->commit();
            break;
        case Meets::Append:
            t->append();
            t->fieldPut(0, QStringLiteral("Dazu"));
            t->commit();
            break;
        }
    });
    EXPECT_TRUE(met.startsWith(QStringLiteral("%1|%2|").arg(EG_CORRUPTION).arg(QFileInfo(logT).fileName()))) << met.toStdString();
    t->unlock();

    EXPECT_EQ(xbt::outcomeOf([&] {
                  u->goTo(7);
                  EXPECT_EQ(u->fieldGet(1).toInt(), 7);
                  u->goTo(5);
                  if (!u->lockRecord())
                      throw std::runtime_error("lock");
                  u->fieldPut(0, QStringLiteral("Neu"));
                  u->commit();
                  u->unlock();
                  u->append();
                  u->fieldPut(0, QStringLiteral("Dazu"));
                  u->fieldPut(1, 41);
                  u->commit();
                  u->unlock();
              }),
              QStringLiteral("none"));
    EXPECT_EQ(u->check(), QString());
    u.reset();
    auto again = tableU.open();
    again->goTo(5);
    EXPECT_EQ(again->fieldGet(0).toString().trimmed(), QStringLiteral("Neu"));
    EXPECT_EQ(again->recCount(), 41u);
    EXPECT_EQ(xbt::everyRecordFound(*again), QString());
}

INSTANTIATE_TEST_SUITE_P(Logs, FaultReachTest,
                         ::testing::Values(ReachCase{"CDXRead", Driver::DBFCDX, Meets::Read},
                                           ReachCase{"CDXWrite", Driver::DBFCDX, Meets::Write},
                                           ReachCase{"CDXAppend", Driver::DBFCDX, Meets::Append},
                                           ReachCase{"NTXWrite", Driver::DBFNTX, Meets::Write}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Files mapped as the engine maps its own, driven through Mapping and the Done calls.
class MappedFile {
public:
    MappedFile(const QString& path, int pages, char fill)
        : m_path(path)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(pages * page(), fill));
        f.close();
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        m_data = m_mapping.map(m_fd, static_cast<std::size_t>(pages * page()), PROT_READ | PROT_WRITE, 0, path);
    }
    ~MappedFile()
    {
        m_mapping.unmap();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    static int page() { return static_cast<int>(::sysconf(_SC_PAGESIZE)); }
    std::uint8_t* data() const { return m_data; }
    int fd() const { return m_fd; }
    bool cutTo(qint64 size) const { return ::truncate(QFile::encodeName(m_path).constData(), size) == 0; }
    // One byte written through the mapping, with its Done call, as the engine writes a record.
    void put(qint64 off, char c) const
    {
        m_data[off] = static_cast<std::uint8_t>(c);
        mappedWriteDone(m_data + off, 1, "test record");
    }
    // The byte at off as the file holds it.
    char fileByte(qint64 off) const
    {
        char c = 0;
        QFile f(m_path);
        if (f.open(QIODevice::ReadOnly) && f.seek(off))
            f.getChar(&c);
        return c;
    }

private:
    QString m_path;
    int m_fd = -1;
    Mapping m_mapping;
    std::uint8_t* m_data = nullptr;
};

// The error a piece of work ended with, as "code|file", or "none".
QString errorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return QStringLiteral("%1|%2").arg(e.genCode()).arg(QFileInfo(e.fileName()).fileName());
    }
    return QStringLiteral("none");
}

// An access that ended without its Done call (an error took it away) left pages of zeros in its
// mapping; the next fault, in another mapping, is settled by its own Done. The first mapping is
// the file's again as well: what is written there reaches the file, and nothing of the first
// fault is the second access's error.
TEST(MappedFaultTest, ZerosOfAnAccessWithoutItsDoneGoWithTheNextFault)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int ps = MappedFile::page();
    MappedFile a(dir.filePath(QStringLiteral("A.BIN")), 2, 'a');
    MappedFile b(dir.filePath(QStringLiteral("B.BIN")), 2, 'b');
    MappedFile c(dir.filePath(QStringLiteral("C.BIN")), 1, 'c');
    ASSERT_TRUE(a.data() && b.data() && c.data());
    ASSERT_TRUE(a.cutTo(ps));
    ASSERT_TRUE(b.cutTo(ps));
    EXPECT_EQ(*static_cast<volatile std::uint8_t*>(a.data() + ps), 0); // met the cut, and no Done
    EXPECT_EQ(errorOf([&] { b.put(ps, 'B'); }), QStringLiteral("%1|B.BIN").arg(EG_CORRUPTION));
    // a sound file is read and written as before
    EXPECT_EQ(errorOf([&] { c.put(7, 'C'); }), QStringLiteral("none"));
    EXPECT_EQ(c.fileByte(7), 'C');
    // A grows back (the copy over it went on): a write into the page that held zeros reaches it
    ASSERT_TRUE(a.cutTo(2 * ps));
    EXPECT_EQ(errorOf([&] { a.put(ps + 5, 'A'); }), QStringLiteral("none"));
    EXPECT_EQ(a.fileByte(ps + 5), 'A');
}

// A Done call that names bytes its access did not touch (there: a page past a cut) faults again
// while it copies them: that fault is settled with the access's own error and leaves no mark, so
// that the next access, of another file, is done.
TEST(MappedFaultTest, AFaultWhileTheFaultIsSettledLeavesNoMark)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int ps = MappedFile::page();
    MappedFile t(dir.filePath(QStringLiteral("T.BIN")), 3, 't');
    MappedFile u(dir.filePath(QStringLiteral("U.BIN")), 1, 'u');
    ASSERT_TRUE(t.data() && u.data());
    ASSERT_TRUE(t.cutTo(0));
    EXPECT_EQ(errorOf([&] {
                  const std::uint8_t seen = *static_cast<volatile std::uint8_t*>(t.data());
                  EXPECT_EQ(seen, 0);
                  mappedReadDone(t.data(), static_cast<std::size_t>(3 * ps), nullptr, "test record");
              }),
              QStringLiteral("%1|T.BIN").arg(EG_CORRUPTION));
    EXPECT_EQ(errorOf([&] {
                  std::uint8_t got = 0;
                  std::memcpy(&got, u.data() + 3, 1);
                  mappedReadDone(u.data() + 3, 1, &got, "test record");
                  EXPECT_EQ(got, 'u');
                  u.data()[3] = 'U';
                  mappedWriteDone(u.data() + 3, 1, "test record");
              }),
              QStringLiteral("none"));
    EXPECT_EQ(u.fileByte(3), 'U');
}

// Where the system refuses to map the file over the zeros again, they stay, and so does the
// thread's mark: a write into them is made again with a write call until the file can be mapped
// again, never done into the zeros alone.
TEST(MappedFaultTest, ZerosTheFileCannotBeMappedOverAgainAreNeverWrittenAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int ps = MappedFile::page();
    const QString path = dir.filePath(QStringLiteral("F.BIN"));
    MappedFile f(path, 2, 'f');
    ASSERT_TRUE(f.data());
    const auto swapDescriptor = [&](int flags) {
        const int other = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
        const bool ok = other >= 0 && ::dup2(other, f.fd()) == f.fd();
        if (other >= 0)
            ::close(other);
        return ok;
    };
    ASSERT_TRUE(f.cutTo(ps));
    f.data()[ps] = 'x'; // past the cut: into a page of zeros
    // the mapping's descriptor can no longer be mapped (write only), and the file grows back
    ASSERT_TRUE(swapDescriptor(O_WRONLY));
    ASSERT_TRUE(f.cutTo(2 * ps));
    EXPECT_EQ(errorOf([&] { mappedWriteDone(f.data() + ps, 1, "test record"); }), QStringLiteral("none"));
    EXPECT_EQ(f.fileByte(ps), 'x');
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(errorOf([&] { f.put(ps + i, static_cast<char>('0' + i)); }), QStringLiteral("none"));
        EXPECT_EQ(f.fileByte(ps + i), '0' + i);
    }
    // mapped again once the system lets it: the mapping is the file's
    ASSERT_TRUE(swapDescriptor(O_RDWR));
    EXPECT_EQ(errorOf([&] { f.put(ps + 10, 'y'); }), QStringLiteral("none"));
    f.data()[ps + 11] = 'z';
    EXPECT_EQ(f.fileByte(ps + 10), 'y');
    EXPECT_EQ(f.fileByte(ps + 11), 'z');
    EXPECT_EQ(f.data()[ps], 'x');
}

} // namespace
