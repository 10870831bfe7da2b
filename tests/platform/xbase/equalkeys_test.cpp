// Equal keys that another engine left in the order they were added (the Clipper drivers' way),
// not in record order: reading, seeking, changing and checking such an order.
#include "xbase_test_util.h"

#include "platform/xbase/error.h"

#include "test_support.h"

using namespace orbi::xbase;

namespace {

constexpr int kKeyLen = 10;
constexpr int kMaxItems = 4; // small pages, so that a run of equal keys crosses pages

void le16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void le32(QByteArray& b, int at, quint32 v)
{
    le16(b, at, int(v & 0xFFFF));
    le16(b, at + 2, int(v >> 16));
}

struct Item {
    quint32 child; // 0 in leaves
    quint32 recno;
    const char* key;
};

// One 1024-byte NTX page: count, the item offsets, then the items (the last one holds only the
// right-most child).
QByteArray ntxPage(const std::vector<Item>& items, quint32 lastChild)
{
    QByteArray p(1024, '\0');
    const int itemSize = kKeyLen + 8;
    const int base = 2 + (kMaxItems + 1) * 2;
    le16(p, 0, int(items.size()));
    for (int i = 0; i <= kMaxItems; ++i)
        le16(p, 2 + i * 2, base + i * itemSize);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int at = base + int(i) * itemSize;
        le32(p, at, items[i].child);
        le32(p, at + 4, items[i].recno);
        p.replace(at + 8, kKeyLen, QByteArray(items[i].key).leftJustified(kKeyLen, ' '));
    }
    le32(p, base + int(items.size()) * itemSize, lastChild);
    return p;
}

class EqualKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/RUNS.DBF");
        ntx = dir.path() + QStringLiteral("/NAME.NTX");
        Table::create(path, {{QStringLiteral("NAME"), 'C', kKeyLen, 0}, {QStringLiteral("NR"), 'N', 4, 0}}, Driver::DBFNTX);
        auto t = Table::open(path, xbt::opts(false, Driver::DBFNTX));
        const char* names[] = {"A", "B", "C", "B", "B", "D", "B", "E"};
        for (int i = 0; i < 8; ++i) {
            t->append();
            t->fieldPut(0, QString::fromLatin1(names[i]));
            t->fieldPut(1, i + 1);
        }
        t->close();
        // The order as the other engine wrote it: the key "B" was given to records 5, 2, 7 and 4
        // in that sequence, and its run crosses from the first leaf through the root.
        QByteArray header(1024, '\0');
        le16(header, 0, 0x0006);
        le16(header, 2, 1);
        le32(header, 4, 1024); // root
        le16(header, 12, kKeyLen + 8);
        le16(header, 14, kKeyLen);
        le16(header, 18, kMaxItems);
        le16(header, 20, kMaxItems / 2);
        header.replace(22, 4, "NAME");
        const QByteArray root = ntxPage({{2048, 7, "B"}}, 3072);
        const QByteArray left = ntxPage({{0, 1, "A"}, {0, 5, "B"}, {0, 2, "B"}}, 0);
        const QByteArray right = ntxPage({{0, 4, "B"}, {0, 3, "C"}, {0, 6, "D"}, {0, 8, "E"}}, 0);
        ASSERT_TRUE(orbi::test::writeHostFile(ntx, header + root + left + right));
    }

    std::unique_ptr<Table> open(bool shared)
    {
        auto t = Table::open(path, xbt::opts(shared, Driver::DBFNTX));
        t->addIndex(ntx);
        return t;
    }

    static void rename(Table& t, std::uint32_t recno, const char* name)
    {
        t.goTo(recno);
        ASSERT_TRUE(t.lockRecord());
        t.fieldPut(0, QString::fromLatin1(name));
        t.unlock();
    }

    QTemporaryDir dir;
    QString path, ntx;
};

TEST_F(EqualKeysTest, ReadingSeekingAndCheckFollowTheStoredOrder)
{
    auto t = open(true);
    EXPECT_EQ(t->check(), QString());
    EXPECT_EQ(xbt::walk(*t), (std::vector<std::uint32_t>{1, 5, 2, 7, 4, 3, 6, 8}));
    EXPECT_EQ(xbt::walkBack(*t), (std::vector<std::uint32_t>{8, 6, 3, 4, 7, 2, 5, 1}));
    ASSERT_TRUE(t->seek(QStringLiteral("B")));
    EXPECT_EQ(t->recNo(), 5u);
    ASSERT_TRUE(t->seek(QStringLiteral("B"), false, true));
    EXPECT_EQ(t->recNo(), 4u);
    // stepping from a record inside the run finds its own entry, wherever it stands
    t->goTo(2);
    t->skip(1);
    EXPECT_EQ(t->recNo(), 7u);
    t->goTo(7);
    t->skip(-1);
    EXPECT_EQ(t->recNo(), 2u);
}

// Changing the records that share a key takes out exactly their entries; a key that becomes
// equal to others goes after them, as the writing engine puts it.
TEST_F(EqualKeysTest, ChangesLeaveOneEntryPerRecord)
{
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared" : "exclusive");
        SetUp();
        {
            auto t = open(shared);
            rename(*t, 5, "F");
            rename(*t, 2, "A");
            rename(*t, 4, "C");
            rename(*t, 1, "B");
            EXPECT_EQ(xbt::walk(*t), (std::vector<std::uint32_t>{2, 7, 1, 3, 4, 6, 8, 5}));
            EXPECT_EQ(t->check(), QString());
        }
        auto t = open(true); // as written to the file
        EXPECT_EQ(xbt::walk(*t), (std::vector<std::uint32_t>{2, 7, 1, 3, 4, 6, 8, 5}));
        EXPECT_EQ(t->check(), QString());
        rename(*t, 7, "Z"); // the last of the original run
        rename(*t, 1, "Z");
        EXPECT_EQ(xbt::walk(*t), (std::vector<std::uint32_t>{2, 3, 4, 6, 8, 5, 7, 1}));
        EXPECT_EQ(t->check(), QString());
    }
}

} // namespace
