// A write the system refuses while the file still reaches the place (the file made immutable
// after it was opened) is a write error with the system's reason, whether the engine writes the
// place through its mapping or with a write call: never the damage of a file cut under the handle,
// which only a file that really ends before the place is. The write changes nothing, nothing of it
// is left to take back, and once the file can be written the same commit goes through.
#include "stopped_writer.h"

#include "immutable_file.h"
#include "small_filesystem.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

using namespace orbi::xbase;
using xbt::Part;
using xbt::partFile;

namespace {

enum class Fault { Immutable, Cut };

struct RefusedCase {
    std::string name;
    Driver driver;
    Part part;
    Fault fault;
};


// Enough records that the one written lies in a page past a cut to the first page.
constexpr int kRecords = 300;
constexpr std::uint32_t kRecord = 250;

class RefusedPageTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPageTest, ARefusedWriteIsAWriteErrorWithItsReasonAndOnlyACutIsDamage)
{
    const RefusedCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), c.driver, kRecords);
    const QString target = partFile(dir.path(), c.driver, c.part);
    QStringList files = {partFile(dir.path(), c.driver, Part::Table), partFile(dir.path(), c.driver, Part::Memo)};
    files << (c.driver == Driver::DBFCDX ? QStringList{dir.filePath(QStringLiteral("STOP.CDX"))}
                                         : QStringList{dir.filePath(QStringLiteral("NAME.NTX")), dir.filePath(QStringLiteral("NR.NTX"))});

    auto t = table.open();
    // the handle holds the record's lock and has read it through its mapping
    t->goTo(kRecord);
    ASSERT_TRUE(t->lockRecord());
    (void)t->fieldGet(0);
    (void)t->fieldGet(2);
    std::vector<QByteArray> before;
    for (const QString& f : files)
        before.push_back(xbt::bytesOf(f));

    std::optional<orbi::test::ImmutableFile> immutable;
    if (c.fault == Fault::Immutable) {
        immutable.emplace(target);
        if (!immutable->held())
            GTEST_SKIP() << "the file cannot be made immutable here (no CAP_LINUX_IMMUTABLE, or no such flag)";
    } else {
        ASSERT_EQ(::truncate(QFile::encodeName(target).constData(), 4096), 0);
    }
    xbt::LogLines log;
    int genCode = 0, osCode = 0;
    QString file;
    try {
        t->fieldPut(0, QStringLiteral("Neu"));
        t->fieldPut(2, QStringLiteral("Eine neue Notiz"));
        t->commit();
    } catch (const Error& e) {
        genCode = e.genCode();
        osCode = e.osCode();
        file = e.fileName();
    }
    EXPECT_EQ(QFileInfo(file).fileName(), QFileInfo(target).fileName());
    if (c.fault == Fault::Cut) {
        EXPECT_EQ(genCode, EG_CORRUPTION);
        return;
    }
    EXPECT_EQ(genCode, EG_WRITE);
    EXPECT_EQ(osCode, EPERM);
    // nothing was damaged, nothing is left half done
    const QString lines = log.join(QLatin1Char('\n'));
    EXPECT_FALSE(lines.contains(QLatin1String("Corruption"))) << lines.toStdString();
    EXPECT_FALSE(lines.contains(QLatin1String("could not be taken back"))) << lines.toStdString();
    for (qsizetype i = 0; i < files.size(); ++i)
        EXPECT_EQ(xbt::bytesOf(files[i]), before[static_cast<std::size_t>(i)]) << files[i].toStdString();

    // the same commit once the file can be written again, without reopening
    immutable->release();
    t->commit();
    t->unlock();
    EXPECT_EQ(t->check(), QString());
    auto other = table.open();
    other->goTo(kRecord);
    EXPECT_EQ(other->fieldGet(0).toString().trimmed(), QStringLiteral("Neu"));
    EXPECT_EQ(other->fieldGet(2).toString(), QStringLiteral("Eine neue Notiz"));
    other->setOrder(1);
    EXPECT_TRUE(other->seek(QStringLiteral("NEU")));
    EXPECT_EQ(other->recNo(), kRecord);
}

std::vector<RefusedCase> refusedCases()
{
    std::vector<RefusedCase> v;
    for (const auto& [driver, tag] : {std::pair{Driver::DBFCDX, "CDX"}, std::pair{Driver::DBFNTX, "NTX"}}) {
        for (const auto& [part, what] : {std::pair{Part::Table, "Table"}, std::pair{Part::Memo, "Memo"}, std::pair{Part::Index, "Index"}})
            v.push_back({std::string(tag) + "ImmutableAt" + what, driver, part, Fault::Immutable});
        v.push_back({std::string(tag) + "CutUnderTheRecord", driver, Part::Table, Fault::Cut});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Writes, RefusedPageTest, ::testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return info.param.name; });

// "code|system's code|file" of the error a piece of work ended with, "none" without one.
QString errorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return QStringLiteral("%1|%2|%3").arg(e.genCode()).arg(e.osCode()).arg(QFileInfo(e.fileName()).fileName());
    }
    return QStringLiteral("none");
}

// On a full disk a change whose intent goes into a part of the log the disk has no room for (a
// handle's first change claims its buffers there) is the write error of the full disk, naming the
// log; once there is room the same commit goes through.
TEST(RefusedPageOnAFullDisk, AChangeIsTheWriteErrorOfTheFullDiskAndGoesThroughOnceThereIsRoom)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mnt = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mnt));
    const std::optional<QString> got = orbi::test::onSmallFileSystem(mnt, 2048, [&] {
        const xbt::IntentTable table(mnt, Driver::DBFCDX);
        auto t = table.open();
        t->goTo(5);
        (void)t->fieldGet(0);
        if (!t->lockRecord())
            throw std::runtime_error("lock");
        // the disk fills up
        if (!orbi::test::fillDisk(mnt + QStringLiteral("/FILL")))
            throw std::runtime_error("fill");
        xbt::LogLines log;
        t->fieldPut(1, 99);
        QString said = errorOf([&] { t->commit(); });
        QFile::remove(mnt + QStringLiteral("/FILL"));
        said += QLatin1Char('\n') + errorOf([&] {
            t->commit();
            t->unlock();
        });
        said += QLatin1Char('\n') + t->check();
        t->goTo(5);
        said += QLatin1Char('\n') + t->fieldGet(1).toString();
        said += QLatin1Char('\n') + log.join(QLatin1Char(' '));
        return said;
    });
    if (!got)
        GTEST_SKIP() << "no file system of its own can be mounted here";
    const QStringList lines = got->split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << got->toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("%1|%2|.STOP.DBF.intents").arg(EG_WRITE).arg(ENOSPC));
    EXPECT_EQ(lines[1], QStringLiteral("none"));
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(lines[3], QStringLiteral("99"));
    EXPECT_FALSE(lines[4].contains(QLatin1String("Corruption"))) << lines[4].toStdString();
}

} // namespace
