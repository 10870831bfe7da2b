// The maker's log class: stamped lines, Windows-1252, CR LF, appending across runs.
#include "maker/ts_logfile.h"
#include "platform/vfs/vfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace orbi;
using orbi::test::readHostFile;

namespace {

class MakerLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        vfs::resetToDefaults();
        vfs::setDrive('C', m_dir.path());
        vfs::setCurrentDrive('C');
        QDir(m_dir.path()).mkpath(QStringLiteral("plan/dbk"));
        ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\PLAN\\DBK")));
    }
    void TearDown() override { vfs::resetToDefaults(); }
    Service<std::function<QDateTime()>>::Scoped m_clock =
        maker::TS_LOGFILE::clock().scoped([] { return QDateTime(QDate(2026, 12, 24), QTime(13, 5, 9)); });
    QString host(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }

    QTemporaryDir m_dir;
};

TEST_F(MakerLogTest, LineIsStampedWindows1252WithCrLf)
{
    maker::TS_LOGFILE log(QStringLiteral("HOST.LOG"), true);
    ASSERT_TRUE(log.isOpen()) << log.lastError().toStdString();
    // A name without folder lies in the current virtual directory, found without regard to case.
    EXPECT_EQ(log.fileName(), QStringLiteral("C:\\PLAN\\DBK\\HOST.LOG"));
    EXPECT_TRUE(log.WRITEDATETIME(QStringLiteral("HOST\tGröße ändern")));
    // Written through at once: readable before the log is closed.
    const QByteArray expected = QByteArray("24.12.2026 13:05:09 HOST\tGr\xF6\xDF" "e \xE4ndern\r\n");
    EXPECT_EQ(readHostFile(host(QStringLiteral("plan/dbk/HOST.LOG"))), expected);
}

TEST_F(MakerLogTest, AppendKeepsEarlierRunsAndFreshStartDropsThem)
{
    {
        maker::TS_LOGFILE first(QStringLiteral("C:\\PLAN\\DBK\\A.LOG"), true);
        first.WRITEDATETIME(QStringLiteral("eins"));
        first.CLOSE();
    }
    {
        maker::TS_LOGFILE second(QStringLiteral("C:\\PLAN\\DBK\\A.LOG"), true);
        second.WRITEDATETIME(QStringLiteral("zwei"));
    }
    EXPECT_EQ(readHostFile(host(QStringLiteral("plan/dbk/A.LOG"))),
              QByteArray("24.12.2026 13:05:09 eins\r\n24.12.2026 13:05:09 zwei\r\n"));

    maker::TS_LOGFILE fresh(QStringLiteral("C:\\PLAN\\DBK\\A.LOG"), false);
    fresh.WRITEDATETIME(QStringLiteral("drei"));
    EXPECT_EQ(readHostFile(host(QStringLiteral("plan/dbk/A.LOG"))),
              QByteArray("24.12.2026 13:05:09 drei\r\n"));
}

TEST_F(MakerLogTest, ClosedOrUnreachableLogWritesNothingAndDoesNotCrash)
{
    maker::TS_LOGFILE log(QStringLiteral("B.LOG"), true);
    log.CLOSE();
    EXPECT_FALSE(log.WRITEDATETIME(QStringLiteral("nach dem Schließen")));
    EXPECT_EQ(readHostFile(host(QStringLiteral("plan/dbk/B.LOG"))), QByteArray());

    maker::TS_LOGFILE nowhere(QStringLiteral("Q:\\NIRGENDS\\X.LOG"), true);
    EXPECT_FALSE(nowhere.isOpen());
    EXPECT_FALSE(nowhere.WRITEDATETIME(QStringLiteral("x")));
    EXPECT_FALSE(nowhere.lastError().isEmpty());
}

} // namespace

namespace {

// Text from outside (an automation client's argument) is one line whatever it holds: line breaks
// and other control characters are written as escapes, a long text is cut and says so.
TEST_F(MakerLogTest, EveryCallIsOneLineWithControlsEscapedAndLongTextsCut)
{
    maker::TS_LOGFILE log(QStringLiteral("C.LOG"), true);
    EXPECT_TRUE(log.WRITEDATETIME(QStringLiteral("ActiveX-Anfrage: OpenDB a\r\n24.12.2026 13:05:09 HOST\tFalsch\x1b!")));
    EXPECT_TRUE(log.WRITEDATETIME(QString(5000, QLatin1Char('x'))));
    const QList<QByteArray> lines = readHostFile(host(QStringLiteral("plan/dbk/C.LOG"))).split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the empty rest after the last CR LF
    EXPECT_EQ(lines.at(0), QByteArray("24.12.2026 13:05:09 ActiveX-Anfrage: OpenDB a\\r\\n24.12.2026 13:05:09 HOST\tFalsch\\x1B!\r"));
    EXPECT_EQ(lines.at(1), "24.12.2026 13:05:09 " + QByteArray(maker::TS_LOGFILE::kMaxLineText, 'x') + " ... (5000 Zeichen)\r");
}

// A log that reaches its size limit is moved aside and started afresh; the files aside move on
// one number, five of them are kept, and only what falls off the last one is lost: the file
// started then says so in its first line.
TEST_F(MakerLogTest, AFullLogIsMovedAsideAndStartedAfresh)
{
    auto limit = maker::TS_LOGFILE::sizeLimit().scoped(300);
    maker::TS_LOGFILE log(QStringLiteral("D.LOG"), true);
    // lines of 122 bytes: two fill a file, and the sixth file started drops the first
    auto text = [](int i) { return QStringLiteral("Zeile %1 ").arg(i, 2, 10, QLatin1Char('0')).leftJustified(100, QLatin1Char('-')); };
    const QString base = host(QStringLiteral("plan/dbk/D.LOG"));
    const int kLines = 16;
    for (int i = 1; i <= kLines; ++i) {
        ASSERT_TRUE(log.WRITEDATETIME(text(i)));
        if (i == 12) { // five files aside and nothing lost yet: no word of it
            EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral(".5")));
            EXPECT_FALSE(readHostFile(base).contains("verworfen"));
        }
    }
    QByteArray kept;
    for (int n = maker::TS_LOGFILE::kGenerations; n >= 1; --n) {
        const QByteArray b = readHostFile(base + QStringLiteral(".%1").arg(n));
        EXPECT_LE(b.size(), 300);
        kept += b;
    }
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(".6")));
    const QByteArray current = readHostFile(base);
    kept += current;
    // the oldest lines are gone, the rest is there without a gap
    int first = 0;
    while (first < kLines && !kept.contains(text(first + 1).toLatin1()))
        ++first;
    EXPECT_GE(first, 1);
    for (int i = first + 1; i <= kLines; ++i)
        EXPECT_TRUE(kept.contains(text(i).toLatin1())) << i;
    EXPECT_TRUE(current.startsWith("24.12.2026 13:05:09 Protokoll: Die \xE4ltesten Zeilen sind verworfen")) << current.toStdString();
    EXPECT_TRUE(current.endsWith(text(kLines).toLatin1() + "\r\n"));
}

} // namespace
