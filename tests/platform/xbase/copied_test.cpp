// A table folder whose index files lie in a sibling folder ("tab/" and "idx/"), copied while a
// change was pending: the copy's relative index names lead to the original's files. Whatever the
// copy's first opener finishes of the copied intent, and whatever it finds marked busy in a file
// another table's writer is changing, the original's index files stay as they are.
#include "stopped_writer.h"

#include "test_support.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <sys/mman.h>
#include <unistd.h>

using namespace orbi::xbase;
using namespace xbt;

namespace {

// The original and its copy: NAME and NR, the NAME order in idx/ (CDX: a second CDX beside the
// production one that keeps NR; NTX: both orders there).
class SiblingFolders {
public:
    SiblingFolders(const QString& root, Driver d)
        : m_root(root)
        , m_driver(d)
    {
        QDir().mkpath(folder("tab"));
        QDir().mkpath(folder("idx"));
        Table::create(table("tab"), {{QStringLiteral("NAME"), 'C', 20, 0}, {QStringLiteral("NR"), 'N', 8, 0}}, d);
        auto t = Table::open(table("tab"), xbt::opts(false, d));
        for (int i = 1; i <= 50; ++i) {
            t->append();
            t->fieldPut(0, QStringLiteral("Name %1").arg(i * 7 % 50));
            t->fieldPut(1, i);
        }
        t->commit();
        if (d == Driver::DBFCDX) {
            t->createOrder(QStringLiteral("NR"), QString(), QStringLiteral("STR(NR,8,0)"));
            t->createOrder(QStringLiteral("SNAME"), QStringLiteral("../idx/SIDX.CDX"), QStringLiteral("UPPER(NAME)"));
        } else {
            t->createOrder(QStringLiteral("SNAME"), QStringLiteral("../idx/SNAME.NTX"), QStringLiteral("UPPER(NAME)"));
            t->createOrder(QStringLiteral("SNR"), QStringLiteral("../idx/SNR.NTX"), QStringLiteral("STR(NR,8,0)"));
        }
    }

    QString folder(const char* name) const { return m_root + QLatin1Char('/') + QLatin1String(name); }
    QString table(const char* name) const { return folder(name) + QStringLiteral("/STOP.DBF"); }
    QStringList idxFiles() const
    {
        if (m_driver == Driver::DBFCDX)
            return {folder("idx") + QStringLiteral("/SIDX.CDX")};
        return {folder("idx") + QStringLiteral("/SNAME.NTX"), folder("idx") + QStringLiteral("/SNR.NTX")};
    }

    // The table of a folder, with the index files in idx/ when withIdx is set.
    std::unique_ptr<Table> open(const char* name, bool shared, bool readOnly = false, bool repair = true, bool withIdx = true) const
    {
        OpenOptions o = xbt::opts(shared, m_driver, readOnly);
        o.repairLeftovers = repair;
        auto t = Table::open(table(name), o);
        if (withIdx)
            for (const QString& i : idxFiles())
                t->addIndex(i);
        return t;
    }

    // Every file of tab/ and idx/ with its bytes.
    std::map<QString, QByteArray> originalFiles() const
    {
        std::map<QString, QByteArray> files;
        for (const char* f : {"tab", "idx"}) {
            const QDir dir(folder(f));
            for (const QString& n : dir.entryList(QDir::Files | QDir::Hidden))
                files[dir.filePath(n)] = orbi::test::readHostFile(dir.filePath(n));
        }
        return files;
    }

    // tab/ into a sibling folder, the hidden intent log too, as `cp -a` copies it
    void copy(const char* to = "tabcopy") const
    {
        QDir().mkpath(folder(to));
        const QDir src(folder("tab"));
        for (const QString& n : src.entryList(QDir::Files | QDir::Hidden))
            ASSERT_TRUE(QFile::copy(src.filePath(n), folder(to) + QLatin1Char('/') + n)) << n.toStdString();
    }

    // The original, read as it is: its check finds nothing, and every record is found by a seek
    // of its key in every order.
    void expectWhole(const QString& log) const
    {
        auto t = open("tab", true, true, false);
        EXPECT_EQ(t->check(), QString()) << log.toStdString();
        for (int o = 1; o <= t->orderCount(); ++o) {
            int lost = 0;
            for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
                t->setOrder(0);
                t->goTo(r);
                const QByteArray key = t->currentKey(o);
                t->setOrder(o);
                bool found = t->seek(key, false, false, true);
                for (; found && !t->eof() && t->currentKey(o) == key && t->recNo() != r; t->skip(1)) {
                }
                lost += !found || t->eof() || t->recNo() != r;
            }
            EXPECT_EQ(lost, 0) << "order " << o << " of " << t->recCount() << " records\n" << log.toStdString();
        }
    }

private:
    QString m_root;
    Driver m_driver;
};

// A writer of the original that stops at a point of its change and waits there until resumed.
inline const char* g_pauseAt = nullptr;
inline int g_pauseTold = -1;
inline int g_pauseWait = -1;

void pauseHere(const char* point)
{
    if (!g_pauseAt || std::strcmp(point, g_pauseAt) != 0)
        return;
    g_pauseAt = nullptr;
    char c = 'p';
    if (::write(g_pauseTold, &c, 1) == 1)
        (void)::read(g_pauseWait, &c, 1);
}

class PausedWriter {
public:
    PausedWriter(const char* point, const std::function<void()>& work)
    {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            g_pauseTold = up[1];
            g_pauseWait = down[0];
            g_pauseAt = point;
            g_faultHook = pauseHere;
            int rc = 0;
            try {
                work();
            } catch (...) {
                rc = 3;
            }
            ::_exit(rc);
        }
        ::close(up[1]);
        ::close(down[0]);
        m_resume = down[1];
        char c = 0;
        m_paused = m_pid > 0 && ::read(up[0], &c, 1) == 1;
        ::close(up[0]);
    }
    ~PausedWriter() { resume(); }
    PausedWriter(const PausedWriter&) = delete;
    PausedWriter& operator=(const PausedWriter&) = delete;

    bool paused() const { return m_paused; }
    // Lets it go on; its exit code (0: the change went through), -1 when it did not end normally.
    int resume()
    {
        if (m_pid <= 0)
            return -1;
        ::close(m_resume);
        int status = 0;
        const bool ended = ::waitpid(m_pid, &status, 0) == m_pid;
        m_pid = 0;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = 0;
    int m_resume = -1;
    bool m_paused = false;
};

// The NAME of a record of the original changed by a shared writer (in idx/ only).
void rename(Table& t, std::uint32_t recno, const QString& name)
{
    t.goTo(recno);
    ASSERT_TRUE(t.lockRecord());
    t.fieldPut(0, name);
    t.unlock();
}

enum class CopyFirst { Exclusive, Shared, ReadOnly };

const char* copyFirstName(CopyFirst f)
{
    return f == CopyFirst::Exclusive ? "Exclusive" : f == CopyFirst::Shared ? "Shared" : "ReadOnly";
}

struct SiblingCase {
    Driver driver;
    const char* point; // where the writer stopped before the copy
    bool paused; // a writer of the original is in the middle of an index page while the copy opens
    CopyFirst first;
};

class CopiedSiblingTest : public ::testing::TestWithParam<SiblingCase> {};

// The copy is opened the way a look at a backup opens it, naming no index file: the intent it
// carries names the original's files in idx/, which it leaves alone.
TEST_P(CopiedSiblingTest, TheCopysFirstOpenLeavesTheOriginalsIndexFilesAlone)
{
    const SiblingCase c = GetParam();
    QTemporaryDir dir;
    const SiblingFolders folders(dir.path(), c.driver);
    const bool append = std::strcmp(c.point, "append:blank") == 0;
    const std::uint32_t recno = append ? 51 : 7;
    const int rc = forkWriter([&] {
        auto t = folders.open("tab", true);
        g_stopAt = c.point;
        g_stopAfter = 1;
        g_faultHook = stopHere;
        if (append)
            t->append();
        else
            rename(*t, recno, QStringLiteral("Halb"));
    });
    ASSERT_EQ(rc, kStopped) << "the writer never came to " << c.point;
    folders.copy();
    { // the original goes on: the stopped change is finished, the record renamed, more added
        auto t = folders.open("tab", true);
        rename(*t, recno, QStringLiteral("Umbenannt"));
        for (int i = 0; i < 20; ++i) {
            t->append();
            t->fieldPut(0, QStringLiteral("Neu %1").arg(i));
            t->fieldPut(1, 100 + i);
        }
        t->close();
    }
    std::unique_ptr<PausedWriter> writer;
    if (c.paused) {
        writer = std::make_unique<PausedWriter>("index:page", [&] {
            auto t = folders.open("tab", true);
            rename(*t, 3, QStringLiteral("Pause"));
        });
        ASSERT_TRUE(writer->paused());
    }
    const auto before = folders.originalFiles();
    LogLines log;
    {
        auto t = folders.open("tabcopy", c.first != CopyFirst::Exclusive, c.first == CopyFirst::ReadOnly, true, false);
        for (int o = 0; o <= t->orderCount(); ++o) {
            t->setOrder(o);
            xbt::walk(*t);
        }
    }
    const QString all = log.join(QLatin1Char('\n'));
    if (!qEnvironmentVariableIsEmpty("XBASE_SHOW"))
        std::printf("%s\n", qPrintable(all));
    EXPECT_TRUE(folders.originalFiles() == before) << "the copy wrote into the original's files\n" << all.toStdString();
    if (c.first != CopyFirst::ReadOnly) {
        EXPECT_TRUE(all.contains(QLatin1String("left as they are: ../idx/"))) << all.toStdString();
    }
    if (writer) {
        EXPECT_EQ(writer->resume(), 0);
    }
    folders.expectWhole(all);
}

std::vector<SiblingCase> siblingCases()
{
    std::vector<SiblingCase> r;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (const char* point : {"append:blank", "index:page"})
            for (bool paused : {false, true})
                for (CopyFirst f : {CopyFirst::Exclusive, CopyFirst::Shared, CopyFirst::ReadOnly})
                    r.push_back({d, point, paused, f});
    return r;
}

INSTANTIATE_TEST_SUITE_P(Points, CopiedSiblingTest, ::testing::ValuesIn(siblingCases()), [](const auto& info) {
    std::string p = info.param.point;
    std::replace(p.begin(), p.end(), ':', '_');
    return std::string(info.param.driver == Driver::DBFCDX ? "CDX_" : "NTX_") + p + (info.param.paused ? "_Paused_" : "_") + copyFirstName(info.param.first);
});

// An exclusive handle is alone with its table, not with an index file another table's writers
// use too: the copy opened the program's way, naming ../idx/, meets the busy mark of the
// original's writer in the middle of its change, and neither rebuilds the file from its own
// records nor renames anything over it.
TEST(CopiedSiblingTest, AnExclusiveHandleLeavesAnIndexAnotherTablesWriterIsChanging)
{
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        QTemporaryDir dir;
        const SiblingFolders folders(dir.path(), d);
        folders.copy();
        {
            auto t = folders.open("tabcopy", false, false, true, false);
            t->goTo(5);
            t->fieldPut(0, QStringLiteral("Nur in der Kopie"));
            t->close();
        }
        PausedWriter writer("index:page", [&] {
            auto t = folders.open("tab", true);
            rename(*t, 3, QStringLiteral("Pause"));
        });
        ASSERT_TRUE(writer.paused());
        const auto before = folders.originalFiles();
        LogLines log;
        try {
            auto t = folders.open("tabcopy", false);
            for (int o = 1; o <= t->orderCount(); ++o) {
                t->setOrder(o);
                xbt::walk(*t);
            }
            ADD_FAILURE() << "the copy read an index in the middle of another table's change";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("another table"))) << e.message().toStdString();
        }
        EXPECT_TRUE(folders.originalFiles() == before) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(writer.resume(), 0);
        folders.expectWhole(log.join(QLatin1Char('\n')));
    }
}

// Two writers go on changing and appending to the original while its folder is copied three times
// and each copy is opened at once (exclusively, shared, read-only): the copies carry whatever
// intents were pending, and the original keeps every record in every order.
TEST(CopiedSiblingTest, CopiesMadeWhileWritersGoOnLeaveTheOriginalWhole)
{
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        QTemporaryDir dir;
        const SiblingFolders folders(dir.path(), d);
        auto* stop = static_cast<std::atomic<int>*>(::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(stop, MAP_FAILED);
        new (stop) std::atomic<int>(0);
        std::vector<pid_t> writers;
        for (int w = 0; w < 2; ++w) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                int rc = 0;
                try {
                    auto t = folders.open("tab", true);
                    std::mt19937 rnd(static_cast<unsigned>(w + 1));
                    for (int i = 0; !stop->load(); ++i) {
                        if (i % 3 == 0) {
                            t->append();
                            t->fieldPut(0, QStringLiteral("W%1 %2").arg(w).arg(i));
                            t->fieldPut(1, 1000 * (w + 1) + i);
                            t->unlock();
                        } else {
                            t->goTo(1 + rnd() % 50);
                            if (t->lockRecord()) { // else the other writer has it
                                t->fieldPut(0, QStringLiteral("W%1 %2").arg(w).arg(i));
                                t->unlock();
                            }
                        }
                    }
                } catch (...) {
                    rc = 3;
                }
                ::_exit(rc);
            }
            writers.push_back(pid);
        }
        LogLines log;
        const std::pair<const char*, CopyFirst> copies[] = {
            {"copy1", CopyFirst::Exclusive}, {"copy2", CopyFirst::Shared}, {"copy3", CopyFirst::ReadOnly}};
        for (const auto& [to, first] : copies) {
            ::usleep(100000);
            folders.copy(to);
            auto t = folders.open(to, first != CopyFirst::Exclusive, first == CopyFirst::ReadOnly, true, false);
            for (int o = 0; o <= t->orderCount(); ++o) {
                t->setOrder(o);
                xbt::walk(*t);
            }
        }
        stop->store(1);
        for (pid_t pid : writers) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ::munmap(stop, sizeof(std::atomic<int>));
        if (!qEnvironmentVariableIsEmpty("XBASE_SHOW"))
            std::printf("%s\n", qPrintable(log.join(QLatin1Char('\n'))));
        folders.expectWhole(log.join(QLatin1Char('\n')));
    }
}

} // namespace
