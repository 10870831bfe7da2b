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
#include <sys/stat.h>
#include <unistd.h>

using namespace orbi::xbase;
using namespace xbt;

namespace {

// The original and its copy: NAME and NR, the NAME order in idx/ (CDX: a second CDX beside the
// production one that keeps NR; NTX: both orders there).
class SiblingFolders {
public:
    // oneFolder: the index files beside the table in tab/ instead; records and name: another
    // table's data
    SiblingFolders(const QString& root, Driver d, bool oneFolder = false, int records = 50, const char* name = "Name")
        : m_root(root)
        , m_driver(d)
        , m_idx(oneFolder ? "tab" : "idx")
    {
        QDir().mkpath(folder("tab"));
        QDir().mkpath(folder(m_idx));
        Table::create(table("tab"), {{QStringLiteral("NAME"), 'C', 20, 0}, {QStringLiteral("NR"), 'N', 8, 0}}, d);
        auto t = Table::open(table("tab"), xbt::opts(false, d));
        for (int i = 1; i <= records; ++i) {
            t->append();
            t->fieldPut(0, QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(i * 7 % records));
            t->fieldPut(1, i);
        }
        t->commit();
        const QString at = oneFolder ? QString() : QStringLiteral("../idx/");
        if (d == Driver::DBFCDX) {
            t->createOrder(QStringLiteral("NR"), QString(), QStringLiteral("STR(NR,8,0)"));
            t->createOrder(QStringLiteral("SNAME"), at + QStringLiteral("SIDX.CDX"), QStringLiteral("UPPER(NAME)"));
        } else {
            t->createOrder(QStringLiteral("SNAME"), at + QStringLiteral("SNAME.NTX"), QStringLiteral("UPPER(NAME)"));
            t->createOrder(QStringLiteral("SNR"), at + QStringLiteral("SNR.NTX"), QStringLiteral("STR(NR,8,0)"));
        }
    }

    QString folder(const char* name) const { return m_root + QLatin1Char('/') + QLatin1String(name); }
    QString table(const char* name) const { return folder(name) + QStringLiteral("/STOP.DBF"); }
    // The index files the program names for the table (CDX: besides the production one).
    static QStringList idxNames(Driver d)
    {
        if (d == Driver::DBFCDX)
            return {QStringLiteral("SIDX.CDX")};
        return {QStringLiteral("SNAME.NTX"), QStringLiteral("SNR.NTX")};
    }
    QStringList idxFiles() const
    {
        QStringList files;
        for (const QString& n : idxNames(m_driver))
            files << folder(m_idx) + QLatin1Char('/') + n;
        return files;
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
            if (!dir.exists())
                continue;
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

    // The original, read as it is: its check finds nothing, and every record (but a reservation
    // nobody filled, in no order) is found by a seek of its key in every order.
    void expectWhole(const QString& log) const
    {
        auto t = open("tab", true, true, false);
        EXPECT_EQ(t->check(), QString()) << log.toStdString();
        for (int o = 1; o <= t->orderCount(); ++o) {
            int lost = 0;
            for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
                t->setOrder(0);
                if (failedReservation(*t, r))
                    continue;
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
    const char* m_idx;
};

// Every file of a folder with its bytes.
std::map<QString, QByteArray> filesOf(const QString& folder)
{
    std::map<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString& n : dir.entryList(QDir::Files | QDir::Hidden))
        files[dir.filePath(n)] = orbi::test::readHostFile(dir.filePath(n));
    return files;
}

// The records of a table that a seek of their own key does not find, in all its orders (but a
// reservation nobody filled, which is in no order).
int lostRecords(Table& t)
{
    int lost = 0;
    for (int o = 1; o <= t.orderCount(); ++o)
        for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
            t.setOrder(0);
            if (failedReservation(t, r))
                continue;
            const QByteArray key = t.currentKey(o);
            t.setOrder(o);
            bool found = t.seek(key, false, false, true);
            for (; found && !t.eof() && t.currentKey(o) == key && t.recNo() != r; t.skip(1)) {
            }
            lost += !found || t.eof() || t.recNo() != r;
        }
    return lost;
}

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
        EXPECT_TRUE(all.contains(QLatin1String("left to their own table: ../idx/"))) << all.toStdString();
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

// A folder is copied file by file: the table and its intent log while a writer's append has its
// values in its intent only, the index files after the writer went on and put the record's keys
// in. The copy holds a blank reservation and index files with the keys of values it never got: its
// first open finishes the reservation as an append that failed, deleted and in no order, and
// takes those keys out.
TEST(CopiedSiblingTest, AnAppendWhoseValuesNeverReachedTheCopyGoesAsOneThatFailed)
{
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        QTemporaryDir dir;
        const SiblingFolders folders(dir.path(), d, true);
        PausedWriter writer("flush:intent", [&] {
            auto t = folders.open("tab", true);
            t->append();
            t->fieldPut(0, QStringLiteral("Nur im Original"));
            t->fieldPut(1, 4711);
            t->commit();
        });
        ASSERT_TRUE(writer.paused());
        const QString copy = folders.folder("tabcopy");
        QDir().mkpath(copy);
        const QStringList early{QStringLiteral("STOP.DBF"), QFileInfo(IntentLog::pathFor(folders.table("tab"))).fileName()};
        for (const QString& n : early)
            ASSERT_TRUE(QFile::copy(folders.folder("tab") + QLatin1Char('/') + n, copy + QLatin1Char('/') + n)) << n.toStdString();
        ASSERT_EQ(writer.resume(), 0);
        for (const QString& n : QDir(folders.folder("tab")).entryList(QDir::Files | QDir::Hidden)) {
            if (!early.contains(n)) {
                ASSERT_TRUE(QFile::copy(folders.folder("tab") + QLatin1Char('/') + n, copy + QLatin1Char('/') + n)) << n.toStdString();
            }
        }
        LogLines log;
        auto show = [&] { return log.join(QLatin1Char('\n')).toStdString(); };
        {
            auto t = folders.open("tabcopy", true, false, true, false);
            for (const QString& n : SiblingFolders::idxNames(d))
                t->addIndex(copy + QLatin1Char('/') + n);
            xbt::walk(*t);
        }
        auto t = folders.open("tabcopy", true, true, false, false);
        for (const QString& n : SiblingFolders::idxNames(d))
            t->addIndex(copy + QLatin1Char('/') + n);
        EXPECT_EQ(t->check(), QString()) << show();
        ASSERT_EQ(t->recCount(), 51u) << show();
        EXPECT_TRUE(failedReservation(*t, 51)) << show();
        for (int o = 1; o <= t->orderCount(); ++o) {
            t->setOrder(o);
            const std::vector<std::uint32_t> all = xbt::walk(*t);
            EXPECT_EQ(std::find(all.begin(), all.end(), 51u), all.end()) << "in order " << o << "\n" << show();
        }
        EXPECT_EQ(lostRecords(*t), 0) << show();
        folders.expectWhole(log.join(QLatin1Char('\n')));
    }
}

// ---- a copy's pending change, told apart by identity --------------------------------------------

enum class Naming { All, One, None };

const char* namingName(Naming n) { return n == Naming::All ? "All" : n == Naming::One ? "One" : "None"; }

// Where tab/ is copied to: beside it, beside another table's idx/ with files of the same names,
// or with idx/ (the whole parent copied, so that its ../idx/ names lead to its own copies), that
// copy opened through a symlink to its tab/ (and the original's writer too through one to the
// original's), or with its tab/ renamed to tab2/ afterwards (the way back ../tab/ from its idx/
// leads nowhere), or on another file system. Or a backup of the folders put back where they were
// (every file new, the names the same as the writer's). Or no copy: the table file given a new
// inode in its own folder (`cp -p STOP.DBF x; mv x STOP.DBF`, as a sync tool or a restore of one
// file does), and that folder renamed as well.
enum class Place {
    SameParent,
    BesideOther,
    WholeParent,
    CopyThroughLink,
    BothThroughLinks,
    RenamedCopy,
    OtherFileSystem,
    RestoredInPlace,
    InPlace,
    InPlaceRenamed
};

const char* placeName(Place p)
{
    switch (p) {
    case Place::SameParent:
        return "SameParent";
    case Place::BesideOther:
        return "BesideOther";
    case Place::WholeParent:
        return "WholeParent";
    case Place::CopyThroughLink:
        return "CopyThroughLink";
    case Place::BothThroughLinks:
        return "BothThroughLinks";
    case Place::RenamedCopy:
        return "RenamedCopy";
    case Place::OtherFileSystem:
        return "OtherFileSystem";
    case Place::RestoredInPlace:
        return "RestoredInPlace";
    case Place::InPlace:
        return "InPlace";
    case Place::InPlaceRenamed:
        break;
    }
    return "InPlaceRenamed";
}

struct CopyCase {
    Driver driver;
    bool oneFolder; // the index files beside the table (a copy takes them along) or in idx/
    const char* point; // where the writer stopped before the copy
    CopyFirst first;
    Naming naming; // the index files the copy's first opener names
    Place place;
};

class CopiedIdentityTest : public ::testing::TestWithParam<CopyCase> {};

// A writer of the original stops in the middle of a change, tab/ is copied with its intent log,
// and the original finishes the change and goes on. The copy's openers, the program's way (the
// table, then index files by name), never write into the original's index files nor into another
// table's that the copy's names lead to; a read-only one writes into no file at all. Once the
// copy's own index files were opened by a handle that may write them, its check is clean and
// every record is found in every order, without a reindex.
// The table given a new inode in place is no copy: the index files its names lead to are the very
// files the writer changed, and lead back to it, so the change is its own and is finished. Where
// none of them leads back to a table (the folder renamed, the index files elsewhere), the engine
// cannot tell whose change it is: it stays pending and check says so, until they do. So does a
// copy whose own index files lead back to no table (its table's folder renamed).
TEST_P(CopiedIdentityTest, TheCopyChangesOnlyItsOwnIndexFiles)
{
    const CopyCase c = GetParam();
    QTemporaryDir dir;
    const SiblingFolders folders(dir.path(), c.driver, c.oneFolder);
    std::unique_ptr<SiblingFolders> other;
    const bool inPlace = c.place == Place::InPlace || c.place == Place::InPlaceRenamed;
    const bool restored = c.place == Place::RestoredInPlace;
    const bool wholeParent = c.place == Place::WholeParent || c.place == Place::CopyThroughLink || c.place == Place::BothThroughLinks
        || c.place == Place::RenamedCopy || c.place == Place::OtherFileSystem;
    // no index file beside the table
    const bool undecided = (c.place == Place::InPlaceRenamed && !c.oneFolder && c.driver == Driver::DBFNTX) || c.place == Place::RenamedCopy;
    QString copyRoot = dir.path();
    std::unique_ptr<QTemporaryDir> otherFs;
    if (c.place == Place::BesideOther) {
        copyRoot = dir.path() + QStringLiteral("/other");
        other = std::make_unique<SiblingFolders>(copyRoot, c.driver, false, 30, "Anders");
    } else if (c.place == Place::OtherFileSystem) {
        otherFs = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/xbase-copy-XXXXXX"));
        struct stat here = {}, there = {};
        if (!otherFs->isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0
            || ::stat(QFile::encodeName(otherFs->path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
            GTEST_SKIP() << "no other file system at /dev/shm";
        copyRoot = otherFs->path() + QStringLiteral("/whole");
    } else if (wholeParent) {
        copyRoot = dir.path() + QStringLiteral("/whole");
    }
    const char* tab = "tab"; // as the original's writers open it
    if (c.place == Place::BothThroughLinks) {
        tab = "tablink";
        ASSERT_EQ(::symlink("tab", QFile::encodeName(folders.folder(tab)).constData()), 0);
    }
    const bool append = std::strcmp(c.point, "append:blank") == 0;
    const std::uint32_t recno = append ? 51 : 7;
    const int rc = forkWriter([&] {
        auto t = folders.open(tab, true);
        g_stopAt = c.point;
        g_stopAfter = 1;
        g_faultHook = stopHere;
        if (append)
            t->append();
        else
            rename(*t, recno, QStringLiteral("Halb"));
    });
    ASSERT_EQ(rc, kStopped) << "the writer never came to " << c.point;
    QString copy = copyRoot + (wholeParent ? QStringLiteral("/tab") : QStringLiteral("/tabcopy"));
    QString ownIdx = wholeParent ? copyRoot + QStringLiteral("/idx") : QString(); // the copy's idx/
    if (inPlace) {
        const QString table = folders.table("tab");
        ASSERT_TRUE(QFile::copy(table, table + QStringLiteral(".x")));
        ASSERT_EQ(::rename(QFile::encodeName(table + QStringLiteral(".x")).constData(), QFile::encodeName(table).constData()), 0);
        copy = folders.folder("tab");
        if (c.place == Place::InPlaceRenamed) {
            copy = dir.path() + QStringLiteral("/tab2");
            ASSERT_TRUE(QDir().rename(folders.folder("tab"), copy));
        }
        ownIdx = c.oneFolder ? QString() : folders.folder("idx");
    } else if (restored) {
        // the backup is unpacked beside and put in place of the folders, as a restore does: every
        // file new (while the old ones still are, so that none of them gets an old one's inode)
        for (const char* from : {"tab", "idx"}) {
            const QString folder = folders.folder(from);
            const QString unpacked = folder + QStringLiteral(".restore");
            ASSERT_TRUE(QDir().mkpath(unpacked));
            for (const auto& [path, bytes] : filesOf(folder)) {
                QFile f(unpacked + QLatin1Char('/') + QFileInfo(path).fileName());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
            }
            ASSERT_TRUE(QDir(folder).removeRecursively());
            ASSERT_TRUE(QDir().rename(unpacked, folder));
        }
        copy = folders.folder("tab");
        ownIdx = c.oneFolder ? QString() : folders.folder("idx");
    } else {
        for (const char* from : {"tab", "idx"}) {
            if (std::strcmp(from, "idx") == 0 && !wholeParent)
                continue;
            const QString to = std::strcmp(from, "tab") == 0 ? copy : ownIdx;
            QDir().mkpath(to);
            for (const auto& [path, bytes] : filesOf(folders.folder(from))) {
                QFile f(to + QLatin1Char('/') + QFileInfo(path).fileName());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
            }
        }
        // the original goes on: the stopped change is finished, the record renamed, more added
        auto t = folders.open(tab, true);
        rename(*t, recno, QStringLiteral("Umbenannt"));
        for (int i = 0; i < 5; ++i) {
            t->append();
            t->fieldPut(0, QStringLiteral("Neu %1").arg(i));
            t->fieldPut(1, 100 + i);
        }
        t->close();
    }
    const QString copyWasAt = copy;
    if (c.place == Place::RenamedCopy) {
        copy = copyRoot + QStringLiteral("/tab2");
        ASSERT_TRUE(QDir().rename(copyWasAt, copy));
    }
    if (c.place == Place::CopyThroughLink || c.place == Place::BothThroughLinks) {
        const QString link = dir.path() + QStringLiteral("/link");
        ASSERT_EQ(::symlink(QFile::encodeName(copy).constData(), QFile::encodeName(link).constData()), 0);
        copy = link;
    }
    // the index files a name of the copy leads to: its own beside it, else those in ../idx/ (as
    // the kernel resolves the name: through a link to the folder, ".." is its target's parent)
    QStringList named;
    for (const QString& n : SiblingFolders::idxNames(c.driver))
        named << copy + (c.oneFolder ? QStringLiteral("/") : QStringLiteral("/../idx/")) + n;
    QStringList own = c.oneFolder || wholeParent || inPlace || restored ? named : QStringList();
    if (c.naming == Naming::One)
        named = named.mid(named.size() - 1); // the last: the one before it is opened later
    else if (c.naming == Naming::None)
        named.clear();

    const auto original = folders.originalFiles();
    const auto others = other ? other->originalFiles() : std::map<QString, QByteArray>();
    auto copied = filesOf(copy);
    if (!ownIdx.isEmpty())
        copied.merge(filesOf(ownIdx));
    LogLines log;
    auto show = [&] { return log.join(QLatin1Char('\n')).toStdString(); };
    auto open = [&](CopyFirst how, const QStringList& files, bool repair = true) {
        OpenOptions o = xbt::opts(how != CopyFirst::Exclusive, c.driver, how == CopyFirst::ReadOnly);
        o.repairLeftovers = repair;
        auto t = Table::open(copy + QStringLiteral("/STOP.DBF"), o);
        for (const QString& f : files)
            t->addIndex(f);
        return t;
    };
    {
        auto t = open(c.first, named);
        for (int o = 0; o <= t->orderCount(); ++o) {
            t->setOrder(o);
            xbt::walk(*t);
        }
        if (!own.isEmpty() && c.naming == Naming::All && !undecided) {
            EXPECT_EQ(lostRecords(*t), 0) << show();
        }
    }
    if (!inPlace && !restored) {
        EXPECT_TRUE(folders.originalFiles() == original) << "the copy wrote into the original's files\n" << show();
    }
    if (other) {
        EXPECT_TRUE(other->originalFiles() == others) << "the copy wrote into another table's files\n" << show();
    }
    if (c.first == CopyFirst::ReadOnly && !inPlace) { // (the table's own stopped writer is another matter)
        auto now = filesOf(copy);
        if (!ownIdx.isEmpty())
            now.merge(filesOf(ownIdx));
        EXPECT_TRUE(now == copied) << "a read-only handle wrote\n" << show();
    }

    // the copy's own index files opened, the way the first opener opens them (a writer)
    open(c.first == CopyFirst::ReadOnly ? CopyFirst::Shared : c.first, own)->close();
    auto t = open(CopyFirst::ReadOnly, own, false); // the files as they are
    if (undecided) { // kept, not dropped: finished once the folder has its name again
        EXPECT_TRUE(t->check().contains(QLatin1String("is not finished"))) << show();
        EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QLatin1String("left to their own table"))) << show();
        t.reset();
        const QString back = c.place == Place::RenamedCopy ? copyWasAt : folders.folder("tab");
        ASSERT_TRUE(QDir().rename(copy, back));
        copy = back;
        for (QString& f : own)
            f.replace(QLatin1String("/tab2/"), QLatin1String("/tab/"));
        open(CopyFirst::Shared, own)->close();
        t = open(CopyFirst::ReadOnly, own, false);
    }
    EXPECT_EQ(t->check(), QString()) << show();
    EXPECT_EQ(lostRecords(*t), 0) << show();
    EXPECT_EQ(t->orderCount(), (c.driver == Driver::DBFCDX ? 1 : 0) + static_cast<int>(own.size())); // each file named keeps one order
    if (append) { // a reservation nobody filled goes as an append that failed, in the copy as in the table
        EXPECT_TRUE(failedReservation(*t, recno)) << show();
        for (int o = 1; o <= t->orderCount(); ++o) {
            t->setOrder(o);
            const std::vector<std::uint32_t> all = xbt::walk(*t);
            EXPECT_EQ(std::find(all.begin(), all.end(), recno), all.end()) << "in order " << o << "\n" << show();
        }
        t->setOrder(0);
    }
    if (inPlace) { // the writer's change, finished: its record as it wrote it (and in every order, above)
        t->setOrder(0);
        t->goTo(recno);
        EXPECT_EQ(t->recNo(), recno);
        EXPECT_EQ(t->fieldGet(0).toString().trimmed(), append ? QString() : QStringLiteral("Halb"));
    } else if (!restored) {
        EXPECT_TRUE(folders.originalFiles() == original) << "the copy wrote into the original's files\n" << show();
    }
    if (other) {
        EXPECT_TRUE(other->originalFiles() == others) << "the copy wrote into another table's files\n" << show();
    }
    if (!qEnvironmentVariableIsEmpty("XBASE_SHOW"))
        std::printf("%s\n", show().c_str());
}

std::vector<CopyCase> copyCases()
{
    std::vector<CopyCase> r;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (bool oneFolder : {false, true})
            for (const char* point : {"append:blank", "flush:record", "index:page"})
                for (CopyFirst f : {CopyFirst::Exclusive, CopyFirst::Shared, CopyFirst::ReadOnly})
                    for (Naming n : {Naming::All, Naming::One, Naming::None})
                        for (Place p : {Place::SameParent, Place::BesideOther, Place::WholeParent, Place::CopyThroughLink,
                                        Place::BothThroughLinks, Place::RenamedCopy, Place::OtherFileSystem, Place::RestoredInPlace,
                                        Place::InPlace, Place::InPlaceRenamed}) {
                            const bool parent = p == Place::WholeParent || p == Place::CopyThroughLink || p == Place::BothThroughLinks
                                || p == Place::RenamedCopy || p == Place::OtherFileSystem;
                            if (oneFolder && parent) // a copy of the parent is one of tab/ then
                                continue;
                            // the places added later: the naming's extremes (one file named is a mix of them)
                            const bool later = p != Place::SameParent && p != Place::BesideOther && p != Place::WholeParent;
                            const bool renamed = p == Place::InPlaceRenamed || p == Place::RenamedCopy;
                            if ((later && n == Naming::One) || (renamed && n != Naming::All))
                                continue;
                            r.push_back({d, oneFolder, point, f, n, p});
                        }
    return r;
}

INSTANTIATE_TEST_SUITE_P(Copies, CopiedIdentityTest, ::testing::ValuesIn(copyCases()), [](const auto& info) {
    const CopyCase& c = info.param;
    std::string p = c.point;
    std::replace(p.begin(), p.end(), ':', '_');
    return std::string(c.driver == Driver::DBFCDX ? "CDX_" : "NTX_") + (c.oneFolder ? "OneFolder_" : "Sibling_") + p + "_" + copyFirstName(c.first)
        + "_Names" + namingName(c.naming) + "_" + placeName(c.place);
});

// An intent an earlier engine left (it names the index files but not which files they are): a
// copy takes it for its own only for the files its folder took along, never for one in ../idx/.
TEST(CopiedIdentityTest, AnEarlierEnginesIntentReachesOnlyTheFilesTheCopyTookAlong)
{
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        QTemporaryDir dir;
        const SiblingFolders folders(dir.path(), d);
        const QString table = folders.table("tab");
        const QByteArray dbf = orbi::test::readHostFile(table);
        const int headerLen = static_cast<uchar>(dbf[8]) | (static_cast<uchar>(dbf[9]) << 8);
        const int rl = static_cast<uchar>(dbf[10]) | (static_cast<uchar>(dbf[11]) << 8);
        const QByteArray current = dbf.mid(headerLen + 6 * rl, rl); // record 7
        QByteArray began = current;
        began.replace(1, 6, "Vorher"); // neither it nor the record: the copy's own files are rebuilt
        QByteArray bags;
        QStringList names = SiblingFolders::idxNames(d);
        for (QString& n : names)
            n.prepend(QStringLiteral("../idx/"));
        if (d == Driver::DBFCDX)
            names.prepend(QStringLiteral("STOP.CDX"));
        for (const QString& n : names) {
            const QByteArray u = n.toUtf8();
            bags.append(static_cast<char>(u.size())).append('\0').append(u);
        }
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(table).constData(), &st), 0);
        {
            auto log = IntentLog::open(table, true, false);
            ASSERT_TRUE(log);
            log->begin(7, 0, static_cast<std::uint64_t>(st.st_ino), reinterpret_cast<const std::uint8_t*>(began.constData()),
                       reinterpret_cast<const std::uint8_t*>(current.constData()), static_cast<std::size_t>(rl), bags); // no identities
            log->abandon();
        }
        folders.copy();
        const auto original = folders.originalFiles();
        LogLines log;
        {
            OpenOptions o = xbt::opts(true, d);
            auto t = Table::open(folders.table("tabcopy"), o);
            for (const QString& f : folders.idxFiles())
                t->addIndex(f);
            xbt::walk(*t);
        }
        const QString all = log.join(QLatin1Char('\n'));
        EXPECT_TRUE(folders.originalFiles() == original) << all.toStdString();
        EXPECT_TRUE(all.contains(QLatin1String("another copy"))) << all.toStdString();
        OpenOptions o = xbt::opts(true, d, true);
        o.repairLeftovers = false;
        auto t = Table::open(folders.table("tabcopy"), o);
        EXPECT_EQ(t->check(), QString()) << all.toStdString();
        EXPECT_EQ(lostRecords(*t), 0) << all.toStdString();
    }
}

} // namespace
