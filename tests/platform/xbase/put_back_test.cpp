// The put back of a change whose index write was refused after it had written pages of the index:
// the handle that made the change takes its entries back on the tree it holds, without rebuilding
// the index, and says so; a rebuild stays for a writer that really stopped in the middle of a change
// (a process killed between two pages), which the next handle to lock the index still makes.
#include "stopped_writer.h"

#include "platform/xbase/fileio.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <map>
#include <random>
#include <string>

#include <sys/stat.h>

using namespace orbi::xbase;

namespace {

// The inode of a file: a rebuilt index is a new file renamed into place.
ino_t inodeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Refuses the at-th write into an index file (an I/O error, that one write's) once armed.
struct IndexWriteRefusal {
    static inline int s_at = 0;
    static inline int s_seen = 0;
    static inline bool s_came = false;
    static void hook(const QString& path)
    {
        if (s_at == 0 || !(path.endsWith(QLatin1String(".CDX"), Qt::CaseInsensitive) || path.endsWith(QLatin1String(".NTX"), Qt::CaseInsensitive)))
            return;
        if (++s_seen != s_at)
            return;
        s_came = true;
        throw Error(EG_WRITE, QStringLiteral("Write error"), path, EIO);
    }
    explicit IndexWriteRefusal(int at)
    {
        s_at = at;
        s_seen = 0;
        s_came = false;
        g_writeHook = &hook;
    }
    ~IndexWriteRefusal() { disarm(); }
    IndexWriteRefusal(const IndexWriteRefusal&) = delete;
    IndexWriteRefusal& operator=(const IndexWriteRefusal&) = delete;
    static void disarm()
    {
        s_at = 0;
        g_writeHook = nullptr;
    }
};

// Keys that fill the whole field and hardly compress: an index page holds about a dozen, so that
// most changes into the narrow range below split or merge a page.
constexpr int kKeyLen = 40;
QString keyFor(int n)
{
    QString k = QStringLiteral("K%1-").arg(n, 5, 10, QLatin1Char('0'));
    for (std::uint32_t h = static_cast<std::uint32_t>(n) * 2654435761u; k.size() < kKeyLen; h = h * 1103515245u + 12345u)
        k += QLatin1Char(static_cast<char>('A' + (h >> 16) % 26));
    return k;
}

struct Case {
    Driver driver;
    bool shared;
};

class PutBackTest : public ::testing::TestWithParam<Case> {
protected:
    static constexpr int kRecords = 300;

    void SetUp() override
    {
        const Case c = GetParam();
        Table::create(path(), {{QStringLiteral("NAME"), 'C', kKeyLen, 0}, {QStringLiteral("NR"), 'N', 8, 0}}, c.driver);
        auto t = Table::open(path(), xbt::opts(false, c.driver));
        for (int i = 1; i <= kRecords; ++i) {
            t->append();
            t->fieldPut(0, keyFor(2 * i));
            t->fieldPut(1, i);
            m_model[static_cast<std::uint32_t>(i)] = keyFor(2 * i);
        }
        t->commit();
        const bool cdx = c.driver == Driver::DBFCDX;
        t->createOrder(QStringLiteral("NAME"), cdx ? QString() : dir(QStringLiteral("NAME.NTX")), QStringLiteral("NAME"));
        t->createOrder(QStringLiteral("NR"), cdx ? QString() : dir(QStringLiteral("NR.NTX")), QStringLiteral("STR(NR,8,0)"));
    }

    std::unique_ptr<Table> open(bool shared) const
    {
        auto t = Table::open(path(), xbt::opts(shared, GetParam().driver));
        if (GetParam().driver == Driver::DBFNTX) {
            t->addIndex(dir(QStringLiteral("NAME.NTX")));
            t->addIndex(dir(QStringLiteral("NR.NTX")));
        }
        return t;
    }
    QStringList indexFiles() const
    {
        return GetParam().driver == Driver::DBFCDX ? QStringList{dir(QStringLiteral("T.CDX"))}
                                                   : QStringList{dir(QStringLiteral("NAME.NTX")), dir(QStringLiteral("NR.NTX"))};
    }
    QString dir(const QString& name) const { return m_dir.filePath(name); }
    QString path() const { return dir(QStringLiteral("T.DBF")); }

    QTemporaryDir m_dir;
    std::map<std::uint32_t, QString> m_model; // live records and their names
};

// Appends and key moves into one narrow range of the order, each with one of its index writes
// refused in turn (the mark, the record of allocated pages, a page of a split, the counter, ...),
// and the commit made again. No index is rebuilt: every refusal that came after a page was written
// is taken back from the index by its own handle, said in the log, and the orders hold each live
// record once under its key.
TEST_P(PutBackTest, ARefusedIndexWriteIsTakenBackWithoutARebuild)
{
    const Case c = GetParam();
    std::map<QString, ino_t> inodes;
    for (const QString& f : indexFiles())
        inodes[f] = inodeOf(f);
    xbt::LogLines log;
    auto t = open(c.shared);
    std::mt19937 rng(74);
    int refused = 0;
    for (int step = 0; step < 60; ++step) {
        const QString name = keyFor(101 + 2 * step); // between the keys of records 50 and 110
        const bool append = step % 3 != 2;
        std::uint32_t r = 0;
        SCOPED_TRACE(QStringLiteral("step %1 (%2), index write %3 refused").arg(step).arg(append ? "append" : "key move").arg(1 + step % 8).toStdString());
        if (append) {
            t->append();
        } else {
            auto it = m_model.begin();
            std::advance(it, static_cast<long>(rng() % m_model.size()));
            r = it->first;
            t->goTo(r);
            if (c.shared) {
                ASSERT_TRUE(t->lockRecord());
            }
        }
        t->fieldPut(0, name);
        if (append)
            t->fieldPut(1, 10000 + step);
        {
            IndexWriteRefusal refusal(1 + step % 8);
            try {
                t->commit();
            } catch (const Error& e) {
                EXPECT_TRUE(IndexWriteRefusal::s_came) << e.message().toStdString();
                EXPECT_EQ(e.osCode(), EIO);
                ++refused;
            }
        }
        ASSERT_NO_THROW(t->commit()); // written once the cause is gone
        m_model[t->recNo()] = name;
        if (c.shared)
            t->unlock();
    }
    t->close();
    t.reset();
    EXPECT_GT(refused, 20); // most changes write more than a few pages

    const QString said = log.join(QLatin1Char('\n'));
    EXPECT_FALSE(said.contains(QLatin1String("rebuilt"))) << said.toStdString();
    EXPECT_GT(log.filter(QStringLiteral("was taken back from the index")).size(), 0) << said.toStdString();
    for (const auto& [f, inode] : inodes)
        EXPECT_EQ(inodeOf(f), inode) << f.toStdString() << " was replaced";

    auto x = open(false);
    EXPECT_EQ(x->check(), QString());
    std::vector<std::pair<QString, std::uint32_t>> expected;
    for (const auto& [r, name] : m_model)
        expected.emplace_back(name, r);
    std::sort(expected.begin(), expected.end());
    x->setOrder(1);
    std::vector<std::pair<QString, std::uint32_t>> seen;
    for (x->goTop(); !x->eof(); x->skip(1))
        if (!xbt::failedReservation(*x, x->recNo()))
            seen.emplace_back(x->fieldGet(0).toString(), x->recNo());
    EXPECT_TRUE(seen == expected) << seen.size() << " entries walked, " << expected.size() << " live records";
    x->setOrder(2);
    EXPECT_EQ(xbt::walk(*x).size(), static_cast<std::size_t>(x->recCount()));
}

// A writer killed between two pages of a change leaves the index marked: the next handle to lock it
// rebuilds it from the table and says why, shared or exclusive.
TEST_P(PutBackTest, AWriterKilledBetweenPagesStillLeavesARebuild)
{
    const Case c = GetParam();
    const QString index = indexFiles().front();
    const ino_t before = inodeOf(index);
    const int rc = xbt::forkWriter([&] {
        auto t = open(true);
        xbt::g_stopAt = "index:page";
        xbt::g_stopAfter = 1;
        g_faultHook = xbt::stopHere;
        t->goTo(7);
        if (!t->lockRecord())
            return;
        t->fieldPut(0, keyFor(9999));
        t->unlock();
    });
    ASSERT_EQ(rc, xbt::kStopped);

    xbt::LogLines log;
    auto t = open(c.shared);
    t->setOrder(1);
    EXPECT_EQ(xbt::walk(*t).size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(log.filter(QStringLiteral("a writer stopped in the middle of changing this index; it was rebuilt from the table")).size(), 1)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(inodeOf(index), before);
    EXPECT_EQ(t->check(), QString());
}

INSTANTIATE_TEST_SUITE_P(Handles, PutBackTest,
                         ::testing::Values(Case{Driver::DBFCDX, true}, Case{Driver::DBFCDX, false}, Case{Driver::DBFNTX, true},
                                           Case{Driver::DBFNTX, false}),
                         [](const auto& info) {
                             return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") + (info.param.shared ? "Shared" : "Exclusive");
                         });

} // namespace
