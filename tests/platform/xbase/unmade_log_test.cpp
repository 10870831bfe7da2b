// A table's change log is made whole or not at all: a making the disk refuses leaves no file that
// the engine takes for another program's, and once the cause is gone the next writer makes the
// log and the table is protected again.
#include "stopped_writer.h"

#include "small_filesystem.h"

#include <QDir>
#include <QFileInfo>

using namespace orbi::xbase;

namespace {

// "made" for a log of this program, "none" for no file, else its size.
QString logState(const QString& path)
{
    if (!QFileInfo::exists(path))
        return QStringLiteral("none");
    const QByteArray bytes = xbt::bytesOf(path);
    if (bytes.size() >= 16384 && bytes.startsWith("XBINTENT"))
        return QStringLiteral("made");
    return QString::number(bytes.size());
}

QString linesWith(const QStringList& lines, const char* text)
{
    return lines.filter(QLatin1String(text)).join(QLatin1Char('\n'));
}

// On a full file system the first writer cannot make the log: the table works without it (its
// opener says so), and no later opener takes a file for another program's log. Once there is room
// the next writer makes it; the last one to leave removes it.
TEST(UnmadeLogTest, AFullDiskLeavesNoForeignLogAndTheNextWriterMakesItOnceThereIsRoom)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mnt = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mnt));
    const std::optional<QString> got = orbi::test::onSmallFileSystem(mnt, 2048, [&] {
        QStringList said;
        const xbt::IntentTable table(mnt, Driver::DBFCDX);
        const QString log = IntentLog::pathFor(table.path());
        const QString fill = mnt + QStringLiteral("/FILL");
        if (!orbi::test::fillDisk(fill))
            throw std::runtime_error("fill");
        xbt::LogLines lines;
        {
            auto first = table.open();
            said << logState(log);
            auto second = table.open();
            auto reader = table.open(true, true);
            said << logState(log);
            first->goTo(5);
            said << first->fieldGet(1).toString();
        }
        said << QString::number(lines.filter(QLatin1String("cannot be kept")).size());
        QFile::remove(fill);
        auto third = table.open();
        said << logState(log);
        said << xbt::outcomeOf([&] {
            third->goTo(5);
            if (!third->lockRecord())
                throw std::runtime_error("lock");
            third->fieldPut(1, 55);
            third->commit();
            third->unlock();
        });
        said << third->check();
        third.reset();
        said << logState(log);
        said << linesWith(lines, "not an intent log");
        return said.join(QLatin1Char('\n'));
    });
    if (!got)
        GTEST_SKIP() << "no file system of its own can be mounted here";
    const QStringList lines = got->split(QLatin1Char('\n'));
    const QStringList expected{
        QStringLiteral("none"), // the refused making left nothing behind
        QStringLiteral("none"),
        QStringLiteral("5"),
        QStringLiteral("1"), // said once for the table
        QStringLiteral("made"),
        QStringLiteral("none"),
        QString(),
        QStringLiteral("none"), // the last one to leave removed it
        QString(), // no opener took a file for another program's log
    };
    EXPECT_EQ(lines, expected) << got->toStdString();
}

struct LeftCase {
    const char* name;
    QByteArray bytes; // the file beside the table before the handle opens it
    const char* state; // what the file is afterwards, while the handle has it open
    bool foreign; // the opener says that it is not a log of this program
};

class LeftLogTest : public ::testing::TestWithParam<LeftCase> {};

// A file whose making as a log was refused (an earlier engine set the size and was refused the
// header) is made by the next writer; a reader leaves it to the writer without a word. Such a file
// holds nothing but zeros: one that holds anything else is another program's, whatever its size,
// and it is kept as it is.
TEST_P(LeftLogTest, TheNextWriterMakesWhatNoMakingFinished)
{
    const LeftCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), Driver::DBFCDX);
    const QString log = IntentLog::pathFor(table.path());
    ASSERT_TRUE(xbt::writeFile(log, c.bytes));
    xbt::LogLines lines;
    {
        auto reader = table.open(false, true); // alone with the files, unable to write them
        reader->goTo(3);
        EXPECT_EQ(reader->fieldGet(1).toInt(), 3);
    }
    EXPECT_EQ(xbt::bytesOf(log), c.bytes);
    {
        auto writer = table.open();
        EXPECT_EQ(logState(log), QLatin1String(c.state));
        writer->goTo(3);
        ASSERT_TRUE(writer->lockRecord());
        writer->fieldPut(1, 33);
        writer->commit();
        writer->unlock();
        EXPECT_EQ(writer->check(), QString());
    }
    EXPECT_EQ(!linesWith(lines, "not an intent log").isEmpty(), c.foreign) << lines.join(QLatin1Char('\n')).toStdString();
    if (c.foreign)
        EXPECT_EQ(xbt::bytesOf(log), c.bytes);
    else
        EXPECT_FALSE(QFileInfo::exists(log)); // the last one to leave removed it
}

QByteArray foreignLog()
{
    QByteArray b(16384, '\0');
    b.replace(0, 8, "SOMELOG!");
    return b;
}

// Another program's file whose first bytes are zeros, as those of a log's header not made yet.
QByteArray foreignZeroHeader()
{
    QByteArray b(16384, '\0');
    b.replace(100, 10, "other data");
    return b;
}

INSTANTIATE_TEST_SUITE_P(Files, LeftLogTest,
                         ::testing::Values(LeftCase{"Empty", QByteArray(), "made", false},
                                           LeftCase{"ShorterThanItsDirectory", QByteArray(700, '\0'), "made", false},
                                           LeftCase{"SizeSetHeaderRefused", QByteArray(16384, '\0'), "made", false},
                                           LeftCase{"AnotherProgramsFile", foreignLog(), "16384", true},
                                           LeftCase{"AnotherProgramsShortFile", QByteArray("a note by another program."), "26", true},
                                           LeftCase{"AnotherProgramsFileBeginningWithZeros", foreignZeroHeader(), "16384", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
