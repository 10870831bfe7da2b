// A write into a file another process cut while a handle has it open (a copy over the file
// truncates it first) is never done: where the record's bytes lie past the file's new end, also
// inside the page the file now ends in (which stays mapped without a fault), the change ends with
// the corruption error "… (it was cut while it was open)" naming the file, the file stays as short
// as the cut left it, and an index file is never written back out to its old length. The values
// stay in the buffer: once the file's bytes are back, commit() writes them; an append whose place
// went with the cut is said to be gone, by the next commit() as well.
#include "stopped_writer.h"

#include <QFileInfo>

#include <unistd.h>

using namespace orbi::xbase;

namespace {

constexpr int kRecords = 200;
constexpr std::uint32_t kRecord = 100;

// Where the cut falls: before the record in the page it lies in, inside the record (also the last
// one, whose end mark the cut takes), or in the index file (to its first page) before a key change.
enum class CutAt { PageBeforeRecord, InsideRecord, InsideLastRecord, IndexToFirstPage };
enum class What { InPlace, Key };

struct CutWriteCase {
    Driver driver;
    bool shared;
    What what;
    CutAt at;
};

bool putBack(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.write(bytes) == bytes.size() && f.flush();
}

class CutWriteTest : public ::testing::TestWithParam<CutWriteCase> {};

TEST_P(CutWriteTest, TheWriteIsTheCorruptionErrorAndOnceTheBytesAreBackCommitWritesIt)
{
    const CutWriteCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), c.driver, kRecords);
    auto t = table.open(c.shared);
    const std::uint32_t headerLen = t->header().headerLen;
    const std::uint32_t recordLen = t->header().recordLen;
    // every page of the first order is in the handle's cache: the key change reads none of them
    // from the file again, and meets the cut only where it writes
    t->setOrder(1);
    ASSERT_EQ(xbt::walk(*t).size(), static_cast<std::size_t>(kRecords));
    t->setOrder(0);
    const std::uint32_t record = c.at == CutAt::InsideLastRecord ? kRecords : kRecord;
    t->goTo(record);
    ASSERT_TRUE(t->lockRecord());
    (void)t->fieldGet(0); // its page is mapped (shared)

    const QString cut = c.at == CutAt::IndexToFirstPage ? xbt::partFile(dir.path(), c.driver, xbt::Part::Index) : table.path();
    const QByteArray whole = xbt::bytesOf(cut);
    const std::uint64_t off = headerLen + static_cast<std::uint64_t>(record - 1) * recordLen;
    qint64 cutTo = 0;
    switch (c.at) {
    case CutAt::PageBeforeRecord:
        cutTo = static_cast<qint64>(std::max(off / 4096 * 4096 + 1, off - 13));
        break;
    case CutAt::InsideRecord:
    case CutAt::InsideLastRecord:
        cutTo = static_cast<qint64>(off + recordLen / 2);
        break;
    case CutAt::IndexToFirstPage:
        cutTo = c.driver == Driver::DBFCDX ? 512 : 1024;
        break;
    }
    ASSERT_LT(cutTo, whole.size());
    ASSERT_EQ(::truncate(QFile::encodeName(cut).constData(), cutTo), 0);

    if (c.what == What::Key)
        t->fieldPut(0, QStringLiteral("Zz Neu"));
    else
        t->fieldPut(1, 4711);
    QString met = xbt::outcomeOf([&] { t->commit(); });
    EXPECT_TRUE(met.startsWith(QStringLiteral("%1|%2|").arg(EG_CORRUPTION).arg(QFileInfo(cut).fileName()))) << met.toStdString();
    EXPECT_TRUE(met.contains(QLatin1String("(it was cut while it was open)"))) << met.toStdString();
    EXPECT_EQ(QFileInfo(cut).size(), cutTo) << "the write made the cut file long again";

    // the copy over the file goes on: its bytes are back, and the same commit writes the change
    ASSERT_TRUE(putBack(cut, whole));
    EXPECT_EQ(xbt::outcomeOf([&] {
                  t->commit();
                  t->unlock();
              }),
              QStringLiteral("none"));
    t->close();
    auto after = table.open(false);
    after->goTo(record);
    if (c.what == What::Key)
        EXPECT_EQ(after->fieldGet(0).toString().trimmed(), QStringLiteral("Zz Neu"));
    else
        EXPECT_EQ(after->fieldGet(1).toInt(), 4711);
    EXPECT_EQ(after->check(), QString());
    EXPECT_EQ(xbt::everyRecordFound(*after), QString());
}

std::vector<CutWriteCase> cutWriteCases()
{
    std::vector<CutWriteCase> v;
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX})
        for (bool shared : {true, false}) {
            for (What w : {What::InPlace, What::Key})
                for (CutAt at : {CutAt::PageBeforeRecord, CutAt::InsideRecord, CutAt::InsideLastRecord})
                    v.push_back({d, shared, w, at});
            v.push_back({d, shared, What::Key, CutAt::IndexToFirstPage});
        }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutWriteTest, ::testing::ValuesIn(cutWriteCases()), [](const auto& info) {
    const CutWriteCase& c = info.param;
    const char* at = c.at == CutAt::PageBeforeRecord   ? "CutInThePageBeforeTheRecord"
        : c.at == CutAt::InsideRecord                  ? "CutInsideTheRecord"
        : c.at == CutAt::InsideLastRecord              ? "CutInsideTheLastRecord"
                                                       : "IndexCutToItsFirstPage";
    return std::string(c.driver == Driver::DBFCDX ? "CDX" : "NTX") + (c.shared ? "Shared" : "Exclusive") + (c.what == What::Key ? "Key" : "InPlace") + at;
});

// An append whose reserved place the cut took away is gone: the commit says so with the
// corruption error, and so does the next commit() once the file's bytes are back (it wrote
// nothing), not OK. The append after it is made as any other.
TEST(CutWriteAppendTest, AnAppendWhosePlaceWasCutIsSaidToBeGoneByTheNextCommitToo)
{
    for (Driver d : {Driver::DBFCDX, Driver::DBFNTX}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const xbt::IntentTable table(dir.path(), d, kRecords);
        auto t = table.open();
        const QByteArray whole = xbt::bytesOf(table.path());
        t->append();
        t->fieldPut(0, QStringLiteral("Neu"));
        ASSERT_EQ(::truncate(QFile::encodeName(table.path()).constData(), whole.size() - 200), 0);
        QString met = xbt::outcomeOf([&] { t->commit(); });
        EXPECT_TRUE(met.startsWith(QStringLiteral("%1|STOP.DBF|").arg(EG_CORRUPTION))) << met.toStdString();
        ASSERT_TRUE(putBack(table.path(), whole));
        met = xbt::outcomeOf([&] { t->commit(); });
        EXPECT_TRUE(met.startsWith(QStringLiteral("%1|STOP.DBF|").arg(EG_CORRUPTION))) << met.toStdString();
        EXPECT_TRUE(met.contains(QLatin1String("is not written"))) << met.toStdString();
        EXPECT_EQ(xbt::outcomeOf([&] { t->commit(); }), QStringLiteral("none")) << "said once";
        EXPECT_EQ(xbt::outcomeOf([&] {
                      t->append();
                      t->fieldPut(0, QStringLiteral("Danach"));
                      t->commit();
                      t->unlock();
                  }),
                  QStringLiteral("none"));
        t->close();
        auto after = table.open(false);
        EXPECT_EQ(after->recCount(), static_cast<std::uint32_t>(kRecords + 1));
        after->goTo(kRecords + 1);
        EXPECT_EQ(after->fieldGet(0).toString().trimmed(), QStringLiteral("Danach"));
        EXPECT_EQ(after->check(), QString());
    }
}

} // namespace
