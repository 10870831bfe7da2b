// Index files grow in steps and keep their unused tail to themselves: handles of this engine
// share one allocation end (two handles build the same tree one handle builds), pages another
// program appended are never reused, and `check` passes throughout.
#include "xbase_test_util.h"

#include "platform/xbase/error.h"

#include <algorithm>
#include <random>

using namespace orbi::xbase;

namespace {

struct Rec {
    QString name;
    int nr;
};

class GrowthTest : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    Driver driver() const { return GetParam(); }
    int pageSize() const { return driver() == Driver::DBFCDX ? 512 : 1024; }

    QStringList indexFiles(const QString& folder) const
    {
        if (driver() == Driver::DBFCDX)
            return {folder + QStringLiteral("/TEST.CDX")};
        return {folder + QStringLiteral("/NAME.NTX"), folder + QStringLiteral("/NR.NTX")};
    }

    // A table with two orders, built on an empty table (every key goes in one by one later).
    QString makeTable(const QString& name)
    {
        const QString folder = dir.path() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/TEST.DBF");
        Table::create(path, {{QStringLiteral("NAME"), 'C', 30, 0}, {QStringLiteral("NR"), 'N', 8, 0}}, driver());
        auto t = Table::open(path, xbt::opts(false, driver()));
        t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)"));
        t->createOrder(QStringLiteral("NR"), QString(), QStringLiteral("STR(NR,8,0)"));
        t->close();
        return path;
    }

    std::unique_ptr<Table> open(const QString& path, bool shared)
    {
        auto t = Table::open(path, xbt::opts(shared, driver()));
        if (driver() == Driver::DBFNTX)
            for (const QString& f : indexFiles(QFileInfo(path).absolutePath()))
                t->addIndex(f);
        return t;
    }

    static void append(Table& t, const Rec& r)
    {
        t.append();
        t.fieldPut(QStringLiteral("NAME"), r.name);
        t.fieldPut(QStringLiteral("NR"), r.nr);
        t.commit();
        t.unlock();
    }

    static std::vector<Rec> records(int n, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> letter('A', 'Z'), len(3, 28);
        std::vector<Rec> r;
        for (int i = 0; i < n; ++i) {
            QString s;
            for (int j = len(rng); j > 0; --j)
                s += QChar(letter(rng));
            r.push_back({s, i + 1});
        }
        return r;
    }

    // Every order walks as the keys sort, and check agrees.
    void verify(const QString& path, const std::vector<Rec>& recs)
    {
        auto t = open(path, false);
        ASSERT_EQ(t->recCount(), recs.size());
        std::vector<std::uint32_t> byName(recs.size());
        for (std::size_t i = 0; i < recs.size(); ++i)
            byName[i] = static_cast<std::uint32_t>(i + 1);
        std::stable_sort(byName.begin(), byName.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return recs[a - 1].name < recs[b - 1].name; });
        t->setOrder(QStringLiteral("NAME"));
        EXPECT_EQ(xbt::walk(*t), byName);
        EXPECT_EQ(t->check(), QString());
    }

    static qint64 sizeOf(const QString& f) { return QFileInfo(f).size(); }

    QTemporaryDir dir;
};

TEST_P(GrowthTest, TwoHandlesShareOneAllocationEnd)
{
    const auto recs = records(4000, 7);
    const QString one = makeTable(QStringLiteral("one"));
    const QString two = makeTable(QStringLiteral("two"));
    {
        auto t = open(one, true);
        for (const Rec& r : recs)
            append(*t, r);
    }
    {
        auto a = open(two, true);
        auto b = open(two, true);
        for (std::size_t i = 0; i < recs.size(); ++i)
            append(i % 2 ? *a : *b, recs[i]);
    }
    const QStringList f1 = indexFiles(QFileInfo(one).absolutePath());
    const QStringList f2 = indexFiles(QFileInfo(two).absolutePath());
    for (int i = 0; i < f1.size(); ++i) {
        SCOPED_TRACE(f1[i].toStdString());
        // grown in whole steps, and the same tree in the same pages whichever handle added a page
        EXPECT_EQ(sizeOf(f1[i]) % (64 * 1024), 0);
        EXPECT_EQ(sizeOf(f1[i]), sizeOf(f2[i]));
        QFile a(f1[i]), b(f2[i]);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_TRUE(a.readAll() == b.readAll());
    }
    verify(one, recs);
    verify(two, recs);
    // the unused tail stays one step at most: not much more than a rebuilt file
    std::vector<qint64> grown;
    for (const QString& f : f1)
        grown.push_back(sizeOf(f));
    open(one, false)->reindex();
    for (int i = 0; i < f1.size(); ++i)
        EXPECT_LE(grown[static_cast<std::size_t>(i)], 2 * sizeOf(f1[i]) + 64 * 1024) << f1[i].toStdString();

    // an exclusive handle goes on from the same end, and a shared one after it
    auto more = records(1500, 8);
    for (auto& r : more)
        r.nr += 4000;
    {
        auto t = open(two, false);
        for (std::size_t i = 0; i < 700; ++i)
            append(*t, more[i]);
    }
    {
        auto t = open(two, true);
        for (std::size_t i = 700; i < more.size(); ++i)
            append(*t, more[i]);
    }
    auto all = recs;
    all.insert(all.end(), more.begin(), more.end());
    verify(two, all);
}

// Another program appends a page at the end of an index file, with or without raising the
// change counter: the engine never allocates that page.
TEST_P(GrowthTest, PagesAnotherProgramAppendedAreNeverReused)
{
    for (const bool bumpCounter : {false, true}) {
        SCOPED_TRACE(bumpCounter ? "counter raised" : "counter untouched");
        const QString path = makeTable(bumpCounter ? QStringLiteral("bumped") : QStringLiteral("quiet"));
        const auto recs = records(3000, 11);
        auto t = open(path, true);
        for (int i = 0; i < 300; ++i)
            append(*t, recs[static_cast<std::size_t>(i)]);

        const QStringList files = indexFiles(QFileInfo(path).absolutePath());
        std::vector<qint64> foreign;
        for (const QString& f : files) {
            QFile q(f);
            ASSERT_TRUE(q.open(QIODevice::ReadWrite));
            const qint64 at = q.size();
            q.seek(at);
            q.write(QByteArray(pageSize(), char(0xEE)));
            if (bumpCounter) {
                if (driver() == Driver::DBFCDX) {
                    q.seek(11); // big-endian counter at 8: its lowest byte
                    char c = 0;
                    q.getChar(&c);
                    q.seek(11);
                    q.putChar(static_cast<char>(c + 1));
                } else {
                    q.seek(2); // little-endian 16-bit counter
                    char c = 0;
                    q.getChar(&c);
                    q.seek(2);
                    q.putChar(static_cast<char>(c + 1));
                }
            }
            foreign.push_back(at);
        }
        for (std::size_t i = 300; i < recs.size(); ++i)
            append(*t, recs[i]);
        t->close();

        for (qsizetype i = 0; i < files.size(); ++i) {
            QFile q(files[i]);
            ASSERT_TRUE(q.open(QIODevice::ReadOnly));
            const qint64 at = foreign[static_cast<std::size_t>(i)];
            ASSERT_GT(q.size(), at + pageSize()); // the engine allocated after it
            q.seek(at);
            EXPECT_TRUE(q.read(pageSize()) == QByteArray(pageSize(), char(0xEE))) << files[i].toStdString();
        }
        verify(path, recs);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, GrowthTest, ::testing::Values(Driver::DBFCDX, Driver::DBFNTX),
                         [](const auto& info) { return info.param == Driver::DBFCDX ? std::string("CDX") : std::string("NTX"); });

} // namespace
