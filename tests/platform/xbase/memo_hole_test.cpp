// A memo file with a hole: one cut under a writer is refused before anything goes past its end,
// check names memo pointers into a range of zeros, and a read of such a memo ends at once.
#include "stopped_writer.h"

using namespace orbi::xbase;

namespace {

class MemoHoleTest : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString memoPath() const { return dir.path() + (GetParam() == Driver::DBFCDX ? QStringLiteral("/STOP.FPT") : QStringLiteral("/STOP.DBT")); }

    // The memo block record recno refers to (the field's digits in the table file).
    std::uint32_t blockOf(const xbt::IntentTable& table, std::uint32_t recno) const
    {
        auto t = table.open(false, true);
        const FieldInfo& f = t->field(2);
        const std::size_t at = t->header().headerLen + (recno - 1) * t->header().recordLen + static_cast<std::size_t>(f.offset);
        return xbt::bytesOf(table.path()).mid(static_cast<qsizetype>(at), f.len).trimmed().toUInt();
    }

    QTemporaryDir dir;
};

TEST_P(MemoHoleTest, AMemoFileCutUnderAWriterIsRefusedAndStaysAsItIs)
{
    const xbt::IntentTable table(dir.path(), GetParam());
    auto t = table.open();
    t->goTo(1);
    EXPECT_EQ(t->fieldGet(2).toString(), QStringLiteral("Notiz 1"));
    QFile memo(memoPath());
    ASSERT_TRUE(memo.resize(memo.size() / 2));
    const QByteArray before = xbt::bytesOf(memoPath());
    try {
        t->append();
        t->fieldPut(2, QStringLiteral("Neue Notiz"));
        t->commit();
        FAIL() << "the memo was written past the cut";
    } catch (const CorruptionError& e) {
        EXPECT_EQ(e.fileName(), memoPath());
        EXPECT_TRUE(e.description().contains(QStringLiteral("lies past the end of the file"))) << e.message().toStdString();
    }
    EXPECT_EQ(xbt::bytesOf(memoPath()), before);
    // a memo rewritten inside the part that is left still fits in its place (FPT), or goes to
    // the end (DBT, refused the same way)
    t->goTo(1);
    ASSERT_TRUE(t->lockRecord());
    if (GetParam() == Driver::DBFCDX) {
        t->fieldPut(2, QStringLiteral("Notiz 9"));
        t->commit();
        t->goTo(1);
        EXPECT_EQ(t->fieldGet(2).toString(), QStringLiteral("Notiz 9"));
    } else {
        t->fieldPut(2, QStringLiteral("Notiz 9")); // written with the record
        EXPECT_THROW(t->commit(), CorruptionError);
        EXPECT_EQ(xbt::bytesOf(memoPath()), before);
    }
}

// The damage a writer that went on past a cut left: memos whose blocks were zeroed.
TEST_P(MemoHoleTest, CheckNamesMemoPointersIntoARangeOfZeros)
{
    const xbt::IntentTable table(dir.path(), GetParam());
    const std::uint32_t first = blockOf(table, 10), last = blockOf(table, 20);
    const std::uint32_t bs = GetParam() == Driver::DBFCDX ? 64 : 512;
    QByteArray bytes = xbt::bytesOf(memoPath());
    bytes.replace(static_cast<qsizetype>(first * bs), static_cast<qsizetype>((last - first) * bs), QByteArray(static_cast<qsizetype>((last - first) * bs), '\0'));
    ASSERT_TRUE(xbt::writeFile(memoPath(), bytes));
    auto t = table.open(true, true);
    const QString fault = t->check();
    EXPECT_TRUE(fault.contains(QStringLiteral("record 10: memo field INFO"))) << fault.toStdString();
    EXPECT_TRUE(fault.contains(QStringLiteral("range of zeros"))) << fault.toStdString();
    t->goTo(9);
    EXPECT_EQ(t->fieldGet(2).toString(), QStringLiteral("Notiz 9"));
    // a DBT read stops at the zeros; an FPT block header of zeros reads as an empty text
    t->goTo(15);
    if (GetParam() == Driver::DBFNTX)
        EXPECT_THROW(t->fieldGet(2), CorruptionError);
    else
        EXPECT_EQ(t->fieldGet(2).toString(), QString());
    t.reset();
    const auto [rc, out] = xbt::tool({QStringLiteral("check"), table.path()});
    EXPECT_EQ(rc, 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("range of zeros"))) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drivers, MemoHoleTest, ::testing::Values(Driver::DBFCDX, Driver::DBFNTX),
                         [](const auto& info) { return std::string(info.param == Driver::DBFCDX ? "FPT" : "DBT"); });

// A DBT memo whose block starts megabytes of zeros before the next end mark: dump stops at the
// damage instead of writing the zeros out.
TEST(MemoHoleDumpTest, ADbtWithARangeOfZerosEndsTheDumpAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), Driver::DBFNTX, 5);
    const QString dbt = dir.path() + QStringLiteral("/STOP.DBT");
    QByteArray bytes = xbt::bytesOf(dbt);
    bytes.append(QByteArray((512 - bytes.size() % 512) % 512, '\0'));
    const auto hole = static_cast<std::uint32_t>(bytes.size() / 512);
    bytes.append(QByteArray(8 << 20, '\0'));
    bytes.append("danach\x1A\x1A");
    ASSERT_TRUE(xbt::writeFile(dbt, bytes));
    {
        // record 3's memo points at the zeros
        auto t = table.open(false, true);
        const FieldInfo& f = t->field(2);
        const qsizetype at = t->header().headerLen + 2 * t->header().recordLen + f.offset;
        QByteArray dbf = xbt::bytesOf(table.path());
        dbf.replace(at, f.len, QByteArray::number(hole).rightJustified(f.len, ' '));
        t.reset();
        ASSERT_TRUE(xbt::writeFile(table.path(), dbf));
    }
    const auto [rc, out] = xbt::tool({QStringLiteral("dump"), table.path()});
    EXPECT_EQ(rc, 3);
    EXPECT_LT(out.size(), 4096) << "the zeros were read out";
    EXPECT_TRUE(out.contains(QStringLiteral("memo block %1 runs into a range of zeros").arg(hole))) << out.left(2000).toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("STOP.DBT"))) << out.left(2000).toStdString();
}

} // namespace
