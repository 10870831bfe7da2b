// GETLOWLEVEL, the block-wise download of the FTP class with its progress dialog: block counts and
// progress ranges, the completeness rule, the temporary name, local failures, and INETERRORMSG.
#include "shell_fixture.h"

#include "shell/myftp.h"

#include "../fixtures/ftp/loopback_ftp_server.h"

#include "platform/ui/testing/ScriptedResponder.h"

#include <QProgressBar>

using namespace orbi;
using shell::MYFTP;
using shell::WDLGMYFTP;
using test::FtpServerOptions;
using test::LoopbackFtpServer;

namespace {

// Byte i is (13 * i + 5) mod 256, so the data starts 5, 18, 31 and repeats only after 256 bytes.
// Since 2500 is no multiple of 256, the second block of 2500 begins with 249 instead of 5, and
// blocks that are lost, doubled or swapped make the comparison fail.
QByteArray bytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 13 + 5) & 0xff);
    return b;
}

// One snapshot of the progress dialog. The values are copied because the bar and the status text
// change as the download goes on.
struct Step {
    int min = 0, max = 0, value = 0;
    QString status;
};

class DownloadTest : public test::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Without a usable loopback server the test is skipped with the reason, not failed;
        // GTEST_SKIP also leaves SetUp here, so nothing below it runs.
        if (const QString why = LoopbackFtpServer::unavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(m_root.isValid());
        // The sizes cover the edge cases of 2500-byte blocks: no data at all, an exact multiple
        // (5000) and a short last block (7600 = 3 * 2500 + 100).
        for (int size : {0, 5000, 7600})
            ASSERT_TRUE(test::writeHostFile(m_root.path() + QStringLiteral("/f%1.bin").arg(size), bytes(size)));
        // Each call of the observer adds one Step, so the length of the list tells how often
        // progress was reported. The list grows over several downloads until a test clears it.
        MYFTP::progressObserver().install([this](const WDLGMYFTP& dialog) {
            steps << Step{dialog.FTPBAR()->minimum(), dialog.FTPBAR()->maximum(), dialog.FTPBAR()->value(),
                          dialog.status()};
        });
    }

    // A helper that uses ASSERT_TRUE has to return void. A failed assertion ends only this helper,
    // with the server's or the client's own error text in the test output.
    void connect(MYFTP& ftp, const FtpServerOptions& options = {})
    {
        // The server has to run before hostPort() is read for the connection.
        ASSERT_TRUE(m_server.start(m_root.path(), options)) << m_server.errorOutput().toStdString();
        ASSERT_TRUE(ftp.CONNECTREMOTE(m_server.hostPort(), m_server.user(), m_server.password()))
            << ftp.ERRORMSG().toStdString();
    }

    // Hidden files are listed too, so a temporary file left behind under any name breaks the exact
    // comparisons below. QDir sorts by name unless told otherwise, which gives those lists a fixed
    // order.
    QStringList dbkFiles() const { return QDir(host("PLANUNG/DBK")).entryList(QDir::Files | QDir::Hidden); }

    // Declared before the server and so destroyed after it: the served directory outlives the
    // process of serving it.
    QTemporaryDir m_root;
    LoopbackFtpServer m_server;
    QList<Step> steps;
};

} // namespace

TEST_F(DownloadTest, BlocksProgressAndTheFinalFile)
{
    MYFTP ftp(QStringLiteral("Orbiplan"));
    connect(ftp);
    ui::TestResponder ui; // no box on success
    struct Case {
        int size;
        int reads;
        int max;
    };
    // An empty file: one empty read, range 1 to 2. 5000 bytes: 2500, 2500 and an empty read,
    // range 1 to 4. 7600 bytes: four reads, range 1 to 5.
    for (const Case c : {Case{0, 1, 2}, Case{5000, 3, 4}, Case{7600, 4, 5}}) {
        SCOPED_TRACE(c.size);
        // Cleared for each case, so that steps.size() below counts the reads of this download
        // alone.
        steps.clear();
        const QString name = QStringLiteral("f%1.bin").arg(c.size);
        ASSERT_TRUE(ftp.GETLOWLEVEL(name, c.size, QStringLiteral("C:\\PLANUNG\\DBK\\") + name, false))
            << ftp.ERRORMSG().toStdString();
        EXPECT_EQ(test::readHostFile(host(QStringLiteral("PLANUNG/DBK/") + name)), bytes(c.size));
        // For the empty file the expected content is an empty array, which says little about
        // whether a file was made; its existence is therefore checked as well.
        EXPECT_TRUE(QFileInfo::exists(host(QStringLiteral("PLANUNG/DBK/") + name)));
        ASSERT_EQ(steps.size(), c.reads);
        EXPECT_EQ(steps.last().min, 1);
        EXPECT_EQ(steps.last().max, c.max);
        // In all three cases 1 + reads equals the maximum (2, 4 and 5), so the bar ends completely
        // filled, the closing empty read included.
        EXPECT_EQ(steps.last().value, std::min(1 + c.reads, c.max));
        // arg() replaces both places of %2 at once: for 5000 bytes the text ends in "(5000 von
        // 5000 Bytes)".
        EXPECT_EQ(steps.last().status,
                  QStringLiteral("Download von Datei %1 (%2 von %2 Bytes)").arg(name).arg(c.size));
        EXPECT_TRUE(ftp.ERRORMSG().isEmpty());
    }
    // Exactly the three final names: no temporary file is left over from the downloads.
    EXPECT_EQ(dbkFiles(), (QStringList{"f0.bin", "f5000.bin", "f7600.bin"}));
    // The connection stays open for the caller.
    EXPECT_TRUE(ftp.isConnected());
    EXPECT_FALSE(MYFTP::DOWNLOADRUNNING());
}

TEST_F(DownloadTest, OnlyACompleteDownloadTakesTheName)
{
    MYFTP ftp(QStringLiteral("Orbiplan"));
    connect(ftp);
    touch("PLANUNG/DBK/ziel.bin", "alte Fassung");
    // A listing that promised more than the file holds: the download is incomplete, and the file
    // that had the name keeps it.
    {
        ui::TestResponder ui;
        EXPECT_FALSE(ftp.GETLOWLEVEL(QStringLiteral("f5000.bin"), 7600, QStringLiteral("C:\\PLANUNG\\DBK\\ziel.bin")));
        EXPECT_EQ(ftp.ERRORCODE(), net::error::ConnectionAborted);
        // The text gives both figures, the bytes received and the bytes promised.
        EXPECT_TRUE(ftp.ERRORMSG().contains(QStringLiteral("5000 von 7600 Bytes"))) << ftp.ERRORMSG().toStdString();
    }
    EXPECT_EQ(test::readHostFile(host("PLANUNG/DBK/ziel.bin")), QByteArray("alte Fassung"));
    // The incomplete data is gone as well; only the old file remains in the directory.
    EXPECT_EQ(dbkFiles(), QStringList{"ziel.bin"});

    // A missing remote file or a local file that cannot be created: no dialog, no box.
    steps.clear();
    {
        ui::TestResponder ui;
        EXPECT_FALSE(ftp.GETLOWLEVEL(QStringLiteral("fehlt.bin"), 10, QStringLiteral("C:\\PLANUNG\\DBK\\fehlt.bin")));
        // The remote file exists and its size is right, so only the missing local directory can
        // make this call fail. The code and text checked next belong to this call, not to the one
        // before.
        EXPECT_FALSE(ftp.GETLOWLEVEL(QStringLiteral("f5000.bin"), 5000, QStringLiteral("C:\\GIBTESNICHT\\f5000.bin")));
        EXPECT_EQ(ftp.ERRORCODE(), MYFTP::kErrorCannotMake);
        EXPECT_TRUE(ftp.ERRORMSG().contains(QStringLiteral("C:\\GIBTESNICHT\\f5000.bin")));
    }
    // The observer was not called once: both calls failed before any progress was shown.
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(host("PLANUNG/DBK/fehlt.bin")));
    // The session survives both.
    EXPECT_TRUE(ftp.GETLOWLEVEL(QStringLiteral("f5000.bin"), 5000, QStringLiteral("C:\\PLANUNG\\DBK\\ziel.bin")));
    // The complete download now replaces the "alte Fassung" that the failed one had left in place.
    EXPECT_EQ(test::readHostFile(host("PLANUNG/DBK/ziel.bin")), bytes(5000));
}

TEST_F(DownloadTest, ABrokenReadShowsTheErrorAndKeepsTheOldFile)
{
    MYFTP ftp(QStringLiteral("Orbiplan"));
    // The fault is an option of the test server, so the client goes through its ordinary read path
    // and meets the broken transfer there.
    connect(ftp, {.fault = QStringLiteral("abort")});
    touch("PLANUNG/DBK/f7600.bin", "alte Fassung");
    ui::TestResponder ui;
    // The answer must be scripted before the download starts, because the box comes up inside
    // GETLOWLEVEL.
    ui.expectMessage(QStringLiteral("Fehler"), QStringLiteral("Die Verbindung mit dem Server wurde beendet."));
    EXPECT_FALSE(ftp.GETLOWLEVEL(QStringLiteral("f7600.bin"), 7600, QStringLiteral("C:\\PLANUNG\\DBK\\f7600.bin")));
    EXPECT_EQ(ui.journal().size(), 1);
    EXPECT_EQ(ui.journal().first().boxType, 0u); // OK only
    EXPECT_EQ(test::readHostFile(host("PLANUNG/DBK/f7600.bin")), QByteArray("alte Fassung"));
    // One entry under the old name: the partial data was removed, not left beside it.
    EXPECT_EQ(dbkFiles(), QStringList{"f7600.bin"});
    EXPECT_FALSE(ftp.ERRORMSG().isEmpty());
}

TEST(MyFtp, ErrorTextsAndDialogLayout)
{
    // Code 0 means no error and gives an empty text. A code without a known text falls back to
    // "Internet Error" and its number, 12002 takes the text of the net library, and the class's
    // own code for a local file has a text of its own.
    EXPECT_EQ(shell::INETERRORMSG(0), QString());
    EXPECT_EQ(shell::INETERRORMSG(4711), QStringLiteral("Internet Error 4711"));
    EXPECT_EQ(shell::INETERRORMSG(12002), net::errorMessage(12002));
    EXPECT_FALSE(shell::INETERRORMSG(MYFTP::kErrorCannotMake).startsWith(QStringLiteral("Internet Error")));

    WDLGMYFTP dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Datei--Download..."));
    EXPECT_FALSE(dialog.isModalDialog());
    ASSERT_TRUE(dialog.FTPBAR());
    EXPECT_EQ(dialog.FTPBAR()->objectName(), QStringLiteral("PBDOWNLOAD"));
    EXPECT_EQ(dialog.status(), QStringLiteral("..."));
    dialog.FTPSTATUS(QStringLiteral("Download von Datei x (1 Bytes)"));
    EXPECT_EQ(dialog.status(), QStringLiteral("Download von Datei x (1 Bytes)"));
    // Only the download ends it: Escape and the close button do not.
    dialog.SHOW();
    // QDialog calls reject() on Escape; here it must leave the dialog open, while ENDDIALOG closes
    // it.
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    dialog.ENDDIALOG(0);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(WDLGMYFTP::resource().w, 263);
    EXPECT_EQ(WDLGMYFTP::resource().h, 56);
    // 21 is the standard FTP control port; it is set on a new object, before any connection is
    // made.
    EXPECT_EQ(MYFTP(QStringLiteral("Orbiplan")).port(), 21);
}
