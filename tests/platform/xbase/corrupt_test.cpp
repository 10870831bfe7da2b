// Damaged files give clear errors (never a crash, never a hang): truncated tables, wrong
// header lengths, record counts past the end, memo blocks past the end, index page loops, key
// length 0.
#include "xbase_test_util.h"

#include "platform/xbase/cdx.h"
#include "platform/xbase/error.h"
#include "platform/xbase/ntx.h"

#include <QProcess>

#include <functional>
#include <random>

#include "test_support.h"

using namespace orbi::xbase;

namespace {

class CorruptTest : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/BAD.DBF");
        Table::create(path, {{QStringLiteral("NAME"), 'C', 20, 0}, {QStringLiteral("NR"), 'N', 6, 0}, {QStringLiteral("INFO"), 'M', 10, 0}},
                      GetParam());
        auto t = Table::open(path, xbt::opts(false, GetParam()));
        for (int i = 1; i <= 400; ++i) { // enough keys for branch pages
            t->append();
            t->fieldPut(0, QStringLiteral("Eintrag %1").arg(i * 7 % 400));
            t->fieldPut(1, i);
            t->fieldPut(2, QStringLiteral("Notiz %1").arg(i));
        }
        t->commit();
        t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("UPPER(NAME)"));
        t->close();
        index = dir.path() + (GetParam() == Driver::DBFCDX ? QStringLiteral("/BAD.CDX") : QStringLiteral("/NAME.NTX"));
        memo = dir.path() + (GetParam() == Driver::DBFCDX ? QStringLiteral("/BAD.FPT") : QStringLiteral("/BAD.DBT"));
    }

    QByteArray read(const QString& p) { return orbi::test::readHostFile(p); }
    void write(const QString& p, const QByteArray& b) { ASSERT_TRUE(orbi::test::writeHostFile(p, b)); }
    void patch(const QString& p, qsizetype at, const QByteArray& bytes)
    {
        QByteArray b = read(p);
        b.replace(at, bytes.size(), bytes);
        write(p, b);
    }
    static QByteArray le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
    static QByteArray le32(quint32 v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); }

    // Opens and uses everything; returns the error or the fault that check() reports.
    QString exercise()
    {
        try {
            auto t = Table::open(path, xbt::opts(true, GetParam(), true));
            if (GetParam() == Driver::DBFNTX)
                t->addIndex(index);
            for (int o = 0; o <= t->orderCount(); ++o) {
                t->setOrder(o);
                for (t->goTop(); !t->eof(); t->skip(1))
                    for (int f = 0; f < t->fieldCount(); ++f)
                        t->fieldGet(f);
                for (t->goBottom(); !t->bof() && !t->eof(); t->skip(-1)) {
                }
                if (o > 0)
                    t->seek(QStringLiteral("EINTRAG 1"));
            }
            return t->check();
        } catch (const Error& e) {
            EXPECT_FALSE(e.description().isEmpty());
            return e.message();
        }
    }

    QTemporaryDir dir;
    QString path, index, memo;
};

TEST_P(CorruptTest, IntactFilesPass) { EXPECT_EQ(exercise(), QString()); }

TEST_P(CorruptTest, DamagedTablesAreReported)
{
    const QByteArray good = read(path);
    const int headerLen = static_cast<uchar>(good[8]) | (static_cast<uchar>(good[9]) << 8);
    const struct {
        const char* what;
        std::function<QByteArray(QByteArray)> damage;
        const char* mention;
    } cases[] = {
        {"truncated header", [](QByteArray b) { return b.left(20); }, "truncated"},
        {"header length too small", [](QByteArray b) { return b.replace(8, 2, le16(40)); }, "header length"},
        {"header length past the end", [](QByteArray b) { return b.replace(8, 2, le16(60000)); }, "truncated"},
        {"record count past the end", [](QByteArray b) { return b.replace(4, 4, le32(100000)); }, "past the end"},
        {"truncated records", [](QByteArray b) { return b.left(b.size() - 500); }, "past the end"},
        {"record length wrong", [](QByteArray b) { return b.replace(10, 2, le16(99)); }, "record length"},
        {"field length 0", [](QByteArray b) { return b.replace(32 + 16, 1, QByteArray(1, '\0')); }, "length 0"},
        {"unknown field type", [](QByteArray b) { return b.replace(32 + 11, 1, QByteArray(1, '\x01')); }, "type"},
        {"memo block past the end", [&](QByteArray b) { return b.replace(headerLen + 1 + 26, 10, QByteArray("    999999")); }, "past the end"},
    };
    for (const auto& c : cases) {
        write(path, c.damage(good));
        const QString r = exercise();
        if (qEnvironmentVariableIsSet("XBASE_SHOW"))
            std::printf("%s: %s\n", c.what, qPrintable(r));
        EXPECT_TRUE(r.contains(QLatin1String(c.mention))) << c.what << ": " << r.toStdString();
    }
}

TEST_P(CorruptTest, DamagedMemoFilesAreReported)
{
    const QByteArray good = read(memo);
    write(memo, good.left(good.size() - 600)); // the last memos now lie past the end
    EXPECT_TRUE(exercise().contains(QLatin1String("past the end")));
    if (GetParam() == Driver::DBFCDX) {
        QByteArray b = good;
        write(memo, b.replace(6, 2, QByteArray(2, '\0')).replace(4, 2, QByteArray(2, '\0'))); // block size 0
        EXPECT_TRUE(exercise().contains(QLatin1String("block size")));
        b = good;
        write(memo, b.replace(8 * 64 + 4, 4, QByteArray("\x7f\xff\xff\xff", 4))); // a huge text length
        EXPECT_TRUE(exercise().contains(QLatin1String("past the end")));
    }
    write(memo, good);
    EXPECT_EQ(exercise(), QString());
}

TEST_P(CorruptTest, DamagedIndexesAreReported)
{
    const QByteArray good = read(index);
    std::vector<std::pair<const char*, QByteArray>> cases;
    if (GetParam() == Driver::DBFCDX) {
        // the tag header follows the directory: find it by its key expression
        const qsizetype expr = good.indexOf("UPPER(NAME)");
        ASSERT_GT(expr, 512);
        const qsizetype hdr = expr - 512;
        const quint32 root = static_cast<uchar>(good[hdr]) | (static_cast<uchar>(good[hdr + 1]) << 8) | (static_cast<uchar>(good[hdr + 2]) << 16);
        ASSERT_EQ(static_cast<uchar>(good[root]) & 2, 0) << "the root should be a branch page";
        QByteArray b = good;
        cases.emplace_back("key length 0", b.replace(hdr + 12, 2, le16(0)));
        b = good;
        // the first child of the root points back to the root: a page loop
        const int kl = 20;
        QByteArray be(4, 0);
        be[0] = char(root >> 24), be[1] = char(root >> 16), be[2] = char(root >> 8), be[3] = char(root);
        cases.emplace_back("page loop", b.replace(root + 12 + kl + 4, 4, be));
        b = good;
        cases.emplace_back("root past the end", b.replace(hdr, 4, le32(0x00F00000)));
        cases.emplace_back("truncated", good.left(1100));
        b = good;
        cases.emplace_back("wrong page type", b.replace(root, 2, le16(9)));
    } else {
        const quint32 root = static_cast<uchar>(good[4]) | (static_cast<uchar>(good[5]) << 8) | (static_cast<uchar>(good[6]) << 16);
        QByteArray b = good;
        cases.emplace_back("key length 0", b.replace(14, 2, le16(0)));
        b = good;
        // the first item of the root page points back to the root
        const int firstItem = static_cast<uchar>(good[root + 2]) | (static_cast<uchar>(good[root + 3]) << 8);
        cases.emplace_back("page loop", b.replace(root + firstItem, 4, le32(root)));
        b = good;
        cases.emplace_back("root past the end", b.replace(4, 4, le32(0x00F00000)));
        cases.emplace_back("truncated", good.left(1500));
        b = good;
        cases.emplace_back("too many keys", b.replace(root, 2, le16(999)));
    }
    for (const auto& [what, bytes] : cases) {
        write(index, bytes);
        const QString r = exercise();
        if (qEnvironmentVariableIsSet("XBASE_SHOW"))
            std::printf("%s: %s\n", what, qPrintable(r));
        EXPECT_FALSE(r.isEmpty()) << what;
        EXPECT_TRUE(r.contains(QLatin1String("BAD.CDX")) || r.contains(QLatin1String("NAME.NTX")) || r.contains(QLatin1String("order")))
            << what << ": " << r.toStdString();
    }
    write(index, good);
    EXPECT_EQ(exercise(), QString());
}

// `xbase-tool check` (and the engine's check behind it) fails on every damage it can see, and a
// fault names the record that is really wrong.
TEST_P(CorruptTest, CheckFailsOnEveryDamageAndNamesTheRecord)
{
    const bool cdx = GetParam() == Driver::DBFCDX;
    using xbt::tool;
    const QByteArray goodTable = read(path), goodIndex = read(index), goodMemo = read(memo);
    // the order's name in the CDX tag directory (its root page)
    auto renameTag = [&](const QByteArray& to) {
        const quint32 root = static_cast<uchar>(goodIndex[0]) | (static_cast<uchar>(goodIndex[1]) << 8);
        const qsizetype at = goodIndex.indexOf("NAME", root);
        ASSERT_TRUE(at > 0 && at < root + 512);
        patch(index, at, to);
    };
    const int headerLen = static_cast<uchar>(goodTable[8]) | (static_cast<uchar>(goodTable[9]) << 8);
    const int recordLen = static_cast<uchar>(goodTable[10]) | (static_cast<uchar>(goodTable[11]) << 8);
    auto field = [&](int recno, int offset) { return headerLen + (recno - 1) * recordLen + offset; };
    // an extra entry: record 133 once more, with the key of record 5 ("EINTRAG 35")
    auto extraEntry = [&] {
        std::unique_ptr<IndexFile> f;
        if (cdx)
            f = std::make_unique<CdxFile>(index, false, true);
        else
            f = std::make_unique<NtxFile>(index, false, true);
        IndexFile::Guard g(f.get(), true);
        f->tags().front()->insert(reinterpret_cast<const std::uint8_t*>(QByteArray("EINTRAG 35").leftJustified(20, ' ').constData()), 133);
    };
    // rc 1: check fails naming the fault; rc 0: the index files it leaves aside are named in its
    // verdict, with the reason
    const struct {
        const char* what;
        bool forCdx, forNtx;
        std::function<void()> damage;
        const char* mention;
        int rc = 1;
    } cases[] = {
        // the tool looks for the table's NTX files itself: one that cannot be read is a fault,
        // not an index of another table
        {"unreadable NTX", false, true, [&] { write(index, QByteArray(1024, '\xEE')); }, "NAME.NTX"},
        {"tag directory emptied", true, false,
         [&] {
             const quint32 root = static_cast<uchar>(goodIndex[0]) | (static_cast<uchar>(goodIndex[1]) << 8);
             patch(index, root + 2, le16(0));
         },
         "no orders"},
        {"memo pointer past the memo file", true, true,
         [&] { patch(path, field(7, 1 + 20 + 6), QByteArray("    999999")); }, "record 7"},
        {"number field holds text", true, true, [&] { patch(path, field(9, 1 + 20), QByteArray("  1x2 ")); }, "record 9: field NR"},
        // field descriptors other engines read differently: a name without its closing zero byte
        // (INFO's, so that the order's key still compiles), and NR renamed to the first one's name
        {"field name without its closing zero byte", true, true, [&] { patch(path, 32 * 3, QByteArray("INFOXXXXXXX")); },
         "field 3 (INFOXXXXXXX): its name fills all 11 bytes"},
        {"two fields of one name", true, true, [&] { patch(path, 32 * 2, QByteArray("NAME", 5)); }, "fields 1 and 2 are both named NAME"},
        {"key changed behind the index", true, true, [&] { patch(path, field(133, 1), QByteArray("X")); }, "record 133"},
        {"extra entry", true, true, extraEntry, "record 133 is in the index twice"},
        // the order is chosen by its name, which a damaged directory entry takes from it
        {"tag name blanked", true, false, [&] { renameTag("    "); }, "order 1 has no readable name"},
        {"tag name with a control character", true, false, [&] { renameTag(QByteArray("NA\x01E")); }, "order 1 has no readable name"},
        // a leaf of the tag directory whose duplicate-count width alone was changed: the names
        // decode into other, readable ones
        {"tag directory leaf with a wrong bit width", true, false,
         [&] {
             const quint32 root = static_cast<uchar>(goodIndex[0]) | (static_cast<uchar>(goodIndex[1]) << 8);
             ASSERT_EQ(static_cast<uchar>(goodIndex[root + 21]), 4); // the widths of 10-byte names
             patch(index, root + 21, QByteArray(1, '\x01'));
         },
         "wrong leaf layout"},
        // an NTX header whose key expression has no terminating zero: no other table's index
        {"NTX key expression without its end", false, true, [&] { patch(index, 22, QByteArray(256, 'A')); }, "has no end"},
        {"NTX key that does not compile", false, true,
         [&] { patch(index, 22, QByteArray("UPPER((((((").append('\0')); }, "NAME.NTX"},
        // a B field is a number of 8 bytes or a memo of 10: the reader and check must not disagree
        {"B field of another width", true, true, [&] { patch(path, 32 + 11, QByteArray("B")); }, "type B has length 20"},
        // index files beside the table that the tool leaves aside
        {"production flag cleared", true, false, [&] { patch(path, 28, QByteArray(1, '\0')); }, "left aside: BAD.CDX (the table's header", 0},
        {"version byte of another engine", false, true, [&] { patch(path, 0, QByteArray(1, '\x03')); }, "left aside: NAME.NTX (the table's header", 0},
        {"NTX of a key with a field the table lacks", false, true,
         [&] { patch(index, 22, QByteArray("UPPER(NOSUCH)").append('\0')); }, "left aside: NAME.NTX (its key names a field", 0},
    };
    for (const auto& c : cases) {
        if (!(cdx ? c.forCdx : c.forNtx))
            continue;
        write(path, goodTable);
        write(index, goodIndex);
        write(memo, goodMemo);
        c.damage();
        const auto [rc, out] = tool({QStringLiteral("check"), path});
        EXPECT_EQ(rc, c.rc) << c.what << ": " << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(c.mention))) << c.what << ": " << out.toStdString();
    }
    // an index path is taken from the current folder, as any command line tool takes it
    write(path, goodTable);
    write(index, goodIndex);
    write(memo, goodMemo);
    QDir(dir.path()).mkdir(QStringLiteral("work"));
    const QString name = QFileInfo(index).fileName();
    const auto [rc, out] = tool({QStringLiteral("check"), QStringLiteral("../BAD.DBF"), QStringLiteral("../") + name},
                                dir.path() + QStringLiteral("/work"));
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("1 orders"))) << out.toStdString();
    const auto [rc2, out2] = tool({QStringLiteral("check"), path, name}, dir.path() + QStringLiteral("/work"));
    EXPECT_EQ(rc2, 1) << out2.toStdString(); // not the table's folder
}

// A writer killed while it wrote an index page leaves a torn page: the table still opens, the
// damage is reported when the order is used, and a reindex repairs it.
TEST_P(CorruptTest, ATornIndexPageDoesNotKeepTheTableClosed)
{
    QByteArray b = read(index);
    const qsizetype page = 0x800; // a leaf in both formats
    ASSERT_GT(b.size(), page + 512);
    b.replace(page, 256, QByteArray(256, '\xEE'));
    write(index, b);
    auto t = Table::open(path, xbt::opts(false, GetParam()));
    if (GetParam() == Driver::DBFNTX)
        t->addIndex(index);
    EXPECT_EQ(t->recCount(), 400u);
    t->setOrder(1);
    EXPECT_FALSE(t->check().isEmpty());
    t->reindex();
    EXPECT_EQ(t->check(), QString());
    EXPECT_TRUE(t->seek(QStringLiteral("EINTRAG 399")));
}

// An index file cut short (empty, or ending inside its header) is an error of that file, never a
// crash, whether the table is opened alone or shared.
TEST_P(CorruptTest, AnIndexFileCutShortIsReportedNotACrash)
{
    const QByteArray good = read(index);
    for (const qsizetype keep : {qsizetype(0), qsizetype(3), qsizetype(100)}) {
        for (const bool shared : {false, true}) {
            write(index, good.left(keep));
            bool failed = false;
            try {
                auto t = Table::open(path, xbt::opts(shared, GetParam()));
                if (GetParam() == Driver::DBFNTX)
                    t->addIndex(index);
                t->setOrder(1);
                t->goTop();
            } catch (const Error&) {
                failed = true;
            }
            EXPECT_TRUE(failed) << keep << " bytes, shared " << shared;
        }
    }
}

// The readers take bytes directly, so malformed input can be thrown at them without files.
TEST(CorruptBytes, ReadersRejectGarbage)
{
    std::mt19937 rng(7);
    std::vector<std::uint8_t> buf(1024);
    int rejected = 0;
    for (int i = 0; i < 2000; ++i) {
        for (auto& b : buf)
            b = static_cast<std::uint8_t>(rng());
        const std::size_t n = rng() % buf.size();
        try {
            parseDbfHeader(buf.data(), n, QStringLiteral("x"));
        } catch (const Error&) {
            ++rejected;
        }
        try {
            CdxFile::parseHeader(buf.data(), n, QStringLiteral("x"));
        } catch (const Error&) {
        }
        try {
            NtxFile::parseHeader(buf.data(), n, QStringLiteral("x"));
        } catch (const Error&) {
        }
        Page p;
        try {
            CdxFile::decodePage(buf.data(), p, 1 + static_cast<int>(rng() % 240), ' ', QStringLiteral("x"));
        } catch (const Error&) {
        }
        try {
            NtxFile::decodePage(buf.data(), p, 1 + static_cast<int>(rng() % 256), 2 + static_cast<int>(rng() % 60), QStringLiteral("x"));
        } catch (const Error&) {
        }
    }
    EXPECT_GT(rejected, 1900);
}

INSTANTIATE_TEST_SUITE_P(Drivers, CorruptTest, ::testing::Values(Driver::DBFCDX, Driver::DBFNTX),
                         [](const auto& info) { return std::string(info.param == Driver::DBFCDX ? "CDX" : "NTX"); });

} // namespace
