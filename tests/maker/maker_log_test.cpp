// The maker's log class: stamped lines, Windows-1252, CR LF, appending across runs.
#include "maker/ts_logfile.h"
#include "platform/vfs/vfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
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

// A log that reaches its size limit is moved aside and started afresh; nothing is lost but what
// is older than the one file kept aside.
TEST_F(MakerLogTest, AFullLogIsMovedAsideAndStartedAfresh)
{
    auto limit = maker::TS_LOGFILE::sizeLimit().scoped(100);
    maker::TS_LOGFILE log(QStringLiteral("D.LOG"), true);
    for (const char* text : {"eins-------------------", "zwei-------------------", "drei-------------------",
                             "vier-------------------", "fuenf------------------"})
        ASSERT_TRUE(log.WRITEDATETIME(QString::fromLatin1(text)));
    const QByteArray current = readHostFile(host(QStringLiteral("plan/dbk/D.LOG")));
    const QByteArray aside = readHostFile(host(QStringLiteral("plan/dbk/D.LOG.1")));
    EXPECT_LE(current.size(), 100);
    EXPECT_LE(aside.size(), 100);
    EXPECT_TRUE(current.endsWith("fuenf------------------\r\n"));
    EXPECT_TRUE(aside.contains("drei") && aside.contains("vier")) << aside.toStdString();
}

} // namespace
