// Index trees grown one insert at a time stay logarithmically deep for every key length and
// every order of arrival (CDX interior pages of long keys hold only two entries), and a tree an
// earlier build grew far too deep is rebuilt when a writer first opens it.
#include "xbase_test_util.h"

#include "platform/xbase/cdx.h"
#include "platform/xbase/error.h"
#include "platform/xbase/ntx.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>

#include "test_support.h"

using namespace orbi::xbase;

namespace {

// Batches: runs of 100 ascending keys, the newest run first (an import of exports, newest
// first), which leaves a split that guesses the next key from the last one wrong every time.
// Interleaved: two ascending series in turn (names in two numbering series), each growing in the
// middle of the order, right before the first key of the other.
enum class Arrival { Ascending, Descending, Random, Batches, Interleaved };

// The sort numbers of the keys in the order they arrive (every number of 1..n once, except for
// Interleaved: 1.. and 50001.. in turn).
std::vector<int> arrivalOrder(Arrival a, int n)
{
    std::vector<int> numbers(static_cast<std::size_t>(n));
    std::iota(numbers.begin(), numbers.end(), 1);
    if (a == Arrival::Descending)
        std::reverse(numbers.begin(), numbers.end());
    else if (a == Arrival::Random)
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(20240));
    else if (a == Arrival::Batches)
        for (int i = 0; i < n; ++i)
            numbers[static_cast<std::size_t>(i)] = n - i / 100 * 100 - 99 + i % 100;
    else if (a == Arrival::Interleaved)
        for (int i = 0; i < n; ++i)
            numbers[static_cast<std::size_t>(i)] = (i % 2) * 50000 + i / 2 + 1;
    return numbers;
}

struct GrowCase {
    Driver driver;
    int keyLen;
    Arrival arrival;
};

// Levels and leaves of the only (first) order of an index file.
struct Shape {
    int levels = 0;
    std::uint64_t leaves = 0;
};

Shape shapeOf(const QString& indexPath, bool cdx, bool levelsOnly = false)
{
    std::unique_ptr<IndexFile> f;
    if (cdx)
        f = std::make_unique<CdxFile>(indexPath, true, false);
    else
        f = std::make_unique<NtxFile>(indexPath, true, false);
    Tag& t = *f->tags().front();
    IndexFile::Guard g(f.get(), false);
    Shape s;
    s.levels = t.levels();
    if (levelsOnly)
        return s;
    Cursor c;
    std::uint32_t lastLeaf = 0;
    for (bool ok = t.first(c); ok; ok = t.next(c)) {
        const std::uint32_t page = c.path[c.depth - 1].page;
        if (c.depth == s.levels && page != lastLeaf) {
            ++s.leaves;
            lastLeaf = page;
        }
    }
    return s;
}

// A tree whose interior pages all have two children or more has at most 1 + log2(leaves)
// levels; with pages of two entries, where some must have a single child, the engine keeps it
// to 1 + log_phi(leaves) (the bound of a Fibonacci tree).
int levelBound(std::uint64_t leaves)
{
    const double phi = (1 + std::sqrt(5.0)) / 2;
    return 1 + static_cast<int>(std::floor(std::log(static_cast<double>(std::max<std::uint64_t>(leaves, 1))) / std::log(phi) + 1e-9));
}

class DeepTreeTest : public ::testing::TestWithParam<GrowCase> {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

// 20,000 keys (three times where appended 200-byte keys used to stop a CDX table) go in one by
// one. Past its number each key is filled up with letters, so that a leaf of long keys holds
// only a few of them and the interior levels see thousands of splits.
TEST_P(DeepTreeTest, EveryInsertSucceedsAndTheDepthStaysLogarithmic)
{
    const GrowCase gc = GetParam();
    const bool cdx = gc.driver == Driver::DBFCDX;
    const int fieldLen = std::min(gc.keyLen, 254);
    QString keyExpr = QStringLiteral("UPPER(NAME)");
    if (gc.keyLen > fieldLen)
        keyExpr += QStringLiteral("+\"%1\"").arg(QString(gc.keyLen - fieldLen, QLatin1Char('X')));
    const QString path = dir.path() + QStringLiteral("/GROW.DBF");
    Table::create(path, {{QStringLiteral("NAME"), 'C', fieldLen, 0}}, gc.driver);
    const QString index = dir.path() + (cdx ? QStringLiteral("/GROW.CDX") : QStringLiteral("/NAME.NTX"));
    {
        auto t = Table::open(path, xbt::opts(false, gc.driver));
        t->createOrder(QStringLiteral("NAME"), QString(), keyExpr);
        ASSERT_EQ(t->orderInfo(1).keyLen, gc.keyLen);
    }

    constexpr int kRecords = 20000;
    const std::vector<int> numbers = arrivalOrder(gc.arrival, kRecords);
    const QString filler = QStringLiteral("BEBAUUNGSPLAN NORDSTADT ").repeated(11);
    {
        auto t = Table::open(path, xbt::opts(false, gc.driver));
        if (!cdx)
            t->addIndex(index);
        for (int i = 0; i < kRecords; ++i) {
            const QString name = QStringLiteral("BP %1 ").arg(numbers[static_cast<std::size_t>(i)], 5, 10, QLatin1Char('0')) + filler;
            t->append();
            t->fieldPut(0, name.left(fieldLen));
        }
        t->commit();
        EXPECT_EQ(t->check(), QString());
        std::vector<std::uint32_t> byName(kRecords);
        std::iota(byName.begin(), byName.end(), 1u);
        std::sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) { return numbers[a - 1] < numbers[b - 1]; });
        t->setOrder(1);
        EXPECT_EQ(xbt::walk(*t), byName);
    }
    const Shape s = shapeOf(index, cdx);
    EXPECT_GT(s.leaves, 1u);
    EXPECT_LE(s.levels, levelBound(s.leaves)) << s.leaves << " leaves";
}

std::vector<GrowCase> growCases()
{
    std::vector<GrowCase> r;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (int len : {10, 100, 200, d == Driver::DBFCDX ? 240 : 256})
            for (Arrival a : {Arrival::Ascending, Arrival::Descending, Arrival::Random, Arrival::Batches, Arrival::Interleaved})
                r.push_back({d, len, a});
    return r;
}

std::string growName(const ::testing::TestParamInfo<GrowCase>& info)
{
    static const char* const arrival[] = {"Ascending", "Descending", "Random", "Batches", "Interleaved"};
    return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") + "Key" + std::to_string(info.param.keyLen) +
        arrival[static_cast<int>(info.param.arrival)];
}

INSTANTIATE_TEST_SUITE_P(Orders, DeepTreeTest, ::testing::ValuesIn(growCases()), growName);

// ---- what an insert writes ------------------------------------------------------------------

// An order on keys that fill all of it (CDX 200 bytes: two to a leaf, two to an interior page;
// NTX 256: two to a page), grown one insert at a time, each written out as a commit does.
struct Grown {
    std::uint64_t pagesWritten = 0;
    std::uint64_t pagesMappedIn = 0; // memory pages of the file a write faulted into the mapping
    std::uint64_t fileBytes = 0;
    int levels = 0;
    QString fault;
};

Grown growDirect(const QString& folder, Driver d, Arrival a, int n)
{
    const bool cdx = d == Driver::DBFCDX;
    const int keyLen = cdx ? 200 : 256;
    const int fieldLen = std::min(keyLen, 254);
    const QString path = folder + QStringLiteral("/SERIES.DBF");
    Table::create(path, {{QStringLiteral("NAME"), 'C', fieldLen, 0}}, d);
    {
        auto t = Table::open(path, xbt::opts(false, d));
        t->createOrder(QStringLiteral("NAME"), QString(), cdx ? QStringLiteral("NAME") : QStringLiteral("NAME+\"XX\""));
        EXPECT_EQ(t->orderInfo(1).keyLen, keyLen);
    }
    const QString index = folder + (cdx ? QStringLiteral("/SERIES.CDX") : QStringLiteral("/NAME.NTX"));
    std::unique_ptr<IndexFile> f;
    if (cdx)
        f = std::make_unique<CdxFile>(index, false, false);
    else
        f = std::make_unique<NtxFile>(index, false, false);
    Tag& tag = *f->tags().front();
    const std::vector<int> numbers = arrivalOrder(a, n);
    const QByteArray filler = QByteArrayLiteral("BEBAUUNGSPLAN NORDSTADT ").repeated(11);
    auto keyOf = [&](int number) { return (QByteArrayLiteral("BP ") + QByteArray::number(number).rightJustified(5, '0') + ' ' + filler).left(keyLen); };
    for (int i = 0; i < n; ++i) {
        const QByteArray key = keyOf(numbers[static_cast<std::size_t>(i)]);
        {
            IndexFile::Guard g(f.get(), true);
            tag.insert(reinterpret_cast<const std::uint8_t*>(key.constData()), static_cast<std::uint32_t>(i + 1));
        }
        f->flush();
    }
    Grown g;
    g.pagesWritten = f->pagesWritten();
    g.pagesMappedIn = f->pagesMappedIn();
    g.fileBytes = f->file().size();
    std::uint64_t entries = 0;
    g.fault = tag.verifyTree(&entries);
    if (g.fault.isEmpty() && entries != static_cast<std::uint64_t>(n))
        g.fault = QStringLiteral("%1 entries").arg(entries);
    // every key in its place
    std::vector<int> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    IndexFile::Guard read(f.get(), false);
    g.levels = tag.levels();
    Cursor c;
    std::size_t k = 0;
    for (bool ok = tag.first(c); ok && g.fault.isEmpty(); ok = tag.next(c), ++k)
        if (k >= sorted.size() || QByteArray(reinterpret_cast<const char*>(c.key), keyLen) != keyOf(sorted[k]))
            g.fault = QStringLiteral("entry %1 out of place").arg(k);
    return g;
}

struct WriteCase {
    Driver driver;
    Arrival arrival;
};

class InsertWritesTest : public ::testing::TestWithParam<WriteCase> {};

// Whatever the order the keys arrive in, an insert writes a few pages per level of the tree,
// brings hardly any page of the file into memory anew, and two series in turn make a tree no
// larger than one series of as many keys. (Two series used to leave a leaf of one key behind
// each key of the series that grows in the middle of a CDX order, and to have each change
// fault the paths of both series into memory again.)
TEST_P(InsertWritesTest, AnInsertWritesAFewPagesPerLevelAndTheTreeStaysCompact)
{
    const WriteCase wc = GetParam();
    constexpr int kInserts = 3000;
    QTemporaryDir dir, single;
    ASSERT_TRUE(dir.isValid() && single.isValid());
    const Grown g = growDirect(dir.path(), wc.driver, wc.arrival, kInserts);
    ASSERT_EQ(g.fault, QString());
    EXPECT_LE(g.pagesWritten, static_cast<std::uint64_t>(kInserts) * static_cast<std::uint64_t>(2 * g.levels)) << g.levels << " levels";
    EXPECT_LE(g.pagesMappedIn, static_cast<std::uint64_t>(kInserts / 4)) << g.pagesWritten << " pages written";
    if (wc.arrival == Arrival::Interleaved) {
        const Grown one = growDirect(single.path(), wc.driver, Arrival::Ascending, kInserts);
        ASSERT_EQ(one.fault, QString());
        EXPECT_LE(g.fileBytes, one.fileBytes + one.fileBytes / 20) << "one series: " << one.fileBytes << " bytes";
        EXPECT_LE(g.levels, one.levels + 1);
    }
}

std::vector<WriteCase> writeCases()
{
    std::vector<WriteCase> r;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (Arrival a : {Arrival::Ascending, Arrival::Descending, Arrival::Random, Arrival::Interleaved})
            r.push_back({d, a});
    return r;
}

std::string writeName(const ::testing::TestParamInfo<WriteCase>& info)
{
    static const char* const arrival[] = {"Ascending", "Descending", "Random", "Batches", "Interleaved"};
    return std::string(info.param.driver == Driver::DBFCDX ? "CDX" : "NTX") + arrival[static_cast<int>(info.param.arrival)];
}

INSTANTIATE_TEST_SUITE_P(Orders, InsertWritesTest, ::testing::ValuesIn(writeCases()), writeName);

// Keys that change and records that come, by two shared handles in turn, with a cache of a few
// pages: pages hand entries to their neighbours and lose them while the other handle's changes
// are read in, and the tree stays sound.
TEST(DeepTreeChangesTest, TwoSharedHandlesAddAndChangeLongKeys)
{
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        SCOPED_TRACE(d == Driver::DBFCDX ? "CDX" : "NTX");
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/MIX.DBF");
        Table::create(path, {{QStringLiteral("NAME"), 'C', 220, 0}}, d);
        {
            auto t = Table::open(path, xbt::opts(false, d));
            t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)"));
        }
        std::mt19937 rng(77);
        std::set<int> used;
        auto freshName = [&] {
            int n;
            do
                n = static_cast<int>(rng() % 1000000);
            while (!used.insert(n).second);
            return QStringLiteral("BP %1 ").arg(n, 6, 10, QLatin1Char('0')) + QStringLiteral("GEWERBEGEBIET AM HAFEN ").repeated(9);
        };
        std::vector<QString> names; // by record number - 1
        IndexFile::s_budgetOverride = 32 * 1024;
        {
            auto open = [&] {
                auto t = Table::open(path, xbt::opts(true, d));
                if (d == Driver::DBFNTX)
                    t->addIndex(dir.path() + QStringLiteral("/NAME.NTX"));
                return t;
            };
            auto a = open();
            auto b = open();
            for (int i = 0; i < 6000; ++i) {
                Table& t = i % 2 ? *a : *b;
                const QString name = freshName();
                if (i < 3000 || rng() % 3 == 0) {
                    t.append();
                    names.push_back(name);
                } else {
                    const auto r = static_cast<std::uint32_t>(rng() % names.size()) + 1;
                    t.goTo(r);
                    ASSERT_TRUE(t.lockRecord());
                    names[r - 1] = name;
                }
                t.fieldPut(0, name.left(220));
                t.commit();
                t.unlock();
            }
        }
        IndexFile::s_budgetOverride = 0;
        auto t = Table::open(path, xbt::opts(false, d));
        if (d == Driver::DBFNTX)
            t->addIndex(dir.path() + QStringLiteral("/NAME.NTX"));
        EXPECT_EQ(t->check(), QString());
        std::vector<std::uint32_t> byName(names.size());
        std::iota(byName.begin(), byName.end(), 1u);
        std::sort(byName.begin(), byName.end(), [&](std::uint32_t x, std::uint32_t y) { return names[x - 1] < names[y - 1]; });
        t->setOrder(1);
        EXPECT_EQ(xbt::walk(*t), byName);
    }
}

// ---- trees an earlier build grew ------------------------------------------------------------

// A table of 300 projects with an order on a 200-byte name, built whole (a shallow tree).
QString projectTable(const QString& folder)
{
    const QString path = folder + QStringLiteral("/PROJ.DBF");
    Table::create(path, {{QStringLiteral("P_NAME"), 'C', 200, 0}}, Driver::DBFCDX);
    auto t = Table::open(path, xbt::opts(false, Driver::DBFCDX));
    for (int i = 1; i <= 300; ++i) {
        t->append();
        t->fieldPut(0, QStringLiteral("BP 2024-%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    t->commit();
    t->createOrder(QStringLiteral("PROJEKTE"), QString(), QStringLiteral("UPPER(P_NAME)"));
    return path;
}

// Stacks `extra` pages of one entry above the root of the file's first tag, each the only child
// of the one above: the shape appended long keys gave a tree before (a valid tree, only deep).
void deepen(const QString& cdxPath, int extra)
{
    std::uint32_t headerOffset = 0, root = 0, maxRec = 0;
    QByteArray maxKey;
    {
        CdxFile f(cdxPath, true, false);
        Tag& t = *f.tags().front();
        IndexFile::Guard g(&f, false);
        Cursor c;
        ASSERT_TRUE(t.last(c));
        headerOffset = t.headerOffset;
        root = t.root;
        maxKey = QByteArray(reinterpret_cast<const char*>(c.key), t.keyLen);
        maxRec = c.recno;
    }
    QByteArray b = orbi::test::readHostFile(cdxPath);
    b.resize((b.size() + 511) / 512 * 512, '\0');
    b[root] = static_cast<char>(b[root] & ~1); // no longer the root
    auto be32 = [](std::uint32_t v) {
        QByteArray r(4, '\0');
        for (int i = 0; i < 4; ++i)
            r[i] = static_cast<char>(v >> (24 - 8 * i));
        return r;
    };
    auto le32 = [](std::uint32_t v) {
        QByteArray r(4, '\0');
        for (int i = 0; i < 4; ++i)
            r[i] = static_cast<char>(v >> (8 * i));
        return r;
    };
    std::uint32_t child = root;
    for (int i = 0; i < extra; ++i) {
        QByteArray page(512, '\0');
        page[0] = i == extra - 1 ? 1 : 0;
        page[2] = 1; // one entry
        page.replace(4, 8, QByteArray(8, '\xFF'));
        page.replace(12, maxKey.size() + 8, maxKey + be32(maxRec) + be32(child));
        child = static_cast<std::uint32_t>(b.size());
        b += page;
    }
    b.replace(headerOffset, 4, le32(child));
    ASSERT_TRUE(orbi::test::writeHostFile(cdxPath, b));
}

struct LogLines {
    QStringList lines;
    LogLines()
    {
        setLogSink([this](const QString& l) { lines << l; });
    }
    ~LogLines() { setLogSink({}); }
    bool mention(const char* what) const { return lines.join(QLatin1Char('\n')).contains(QLatin1String(what)); }
};

// A writer that opens a table whose tree is far deeper than its entries need rebuilds it first,
// also one too deep for any walk (the last insert of an earlier build made it so, and no record
// went in after it); a sound tree is left as it is. Then the table takes records again.
TEST(DeepTreeRebuildTest, AWriterRebuildsATreeFarDeeperThanItsEntriesNeed)
{
    const struct {
        int levels; // after deepening (0: as built)
        bool rebuilt;
    } cases[] = {{0, false}, {12, false}, {30, true}, {kMaxDepth, true}, {kMaxDepth + 1, true}};
    for (const auto& c : cases) {
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 levels, %2").arg(c.levels).arg(shared ? "shared" : "exclusive").toStdString());
            QTemporaryDir dir;
            const QString path = projectTable(dir.path());
            const QString cdx = dir.path() + QStringLiteral("/PROJ.CDX");
            const int built = shapeOf(cdx, true).levels;
            if (c.levels > 0)
                deepen(cdx, c.levels - built);
            ASSERT_EQ(shapeOf(cdx, true, true).levels, std::max(c.levels, built));
            LogLines log;
            {
                auto t = Table::open(path, xbt::opts(shared, Driver::DBFCDX));
                t->append();
                t->fieldPut(0, QStringLiteral("BP 2024-301"));
                t->commit();
                t->unlock();
                EXPECT_EQ(t->check(), QString());
                EXPECT_EQ(xbt::walk(*t).size(), 301u);
                EXPECT_TRUE(t->seek(QStringLiteral("BP 2024-150")));
            }
            EXPECT_EQ(log.mention("far deeper than its entries need; it was rebuilt"), c.rebuilt) << log.lines.join(QLatin1Char('\n')).toStdString();
            const Shape after = shapeOf(cdx, true);
            if (c.rebuilt)
                EXPECT_LE(after.levels, built + 1);
            else
                EXPECT_EQ(after.levels, std::max(c.levels, built));
        }
    }
}

// A reader leaves such a tree as it is (it still reads it), and check names the fault.
TEST(DeepTreeRebuildTest, AReaderReadsItAndCheckReportsIt)
{
    QTemporaryDir dir;
    const QString path = projectTable(dir.path());
    const QString cdx = dir.path() + QStringLiteral("/PROJ.CDX");
    deepen(cdx, 40 - shapeOf(cdx, true).levels);
    const QByteArray before = orbi::test::readHostFile(cdx);
    LogLines log;
    for (const bool shared : {false, true}) {
        auto t = Table::open(path, xbt::opts(shared, Driver::DBFCDX, true));
        EXPECT_EQ(xbt::walk(*t).size(), 300u);
        EXPECT_EQ(t->check(), QStringLiteral("order PROJEKTE (PROJ.CDX): tag PROJEKTE: tree is 40 levels deep for 300 entries"));
    }
    EXPECT_EQ(orbi::test::readHostFile(cdx), before);
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace
