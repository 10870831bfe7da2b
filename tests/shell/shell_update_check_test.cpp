// The service-pack check against a loopback FTP server: the offer and the download with its
// progress, the silent endings, the refused version texts, broken transfers, the update
// directory, and the guards that keep a second check and the program's end away while one runs.
#include "shell_app_fixture.h"

#include "shell/chkforupdate.h"
#include "shell/myftp.h"

#include "../fixtures/ftp/loopback_ftp_server.h"

#include "maker_ui/wdlgextras.h"
#include "platform/ui/testing/ScriptedResponder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QThread>

#include <functional>

using namespace orbi;
using shell::UpdateCheckResult;
using test::FtpServerOptions;
using test::LoopbackFtpServer;

namespace {

const QString kTitle = QStringLiteral("Orbiplan Tessaron Zelvi Servicepack");
const QString kQuestion = QStringLiteral("Ich habe das Servicepack 150102\r\nzum Download gefunden!\r\n"
                                         "Soll ich das Servicepack (7600 Bytes) jetzt herunterladen?");
const QString kDone = QStringLiteral("Nach Beenden von Orbiplan Tessaron Zelvi\r\nkönnen Sie das Servicepack 150102 "
                                     "durch Start der Datei \r\n\r\nC:\\PLANUNG\\DBK\\sp150102.exe\r\n\r\ninstallieren.");

QByteArray servicePackBytes()
{
    QByteArray b(7600, Qt::Uninitialized);
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((i * 7 + 3) & 0xff);
    return b;
}

struct Progress {
    int min = 0, max = 0, value = 0;
    QString status;
};

class UpdateCheckTest : public test::ShellAppTest {
protected:
    void SetUp() override
    {
        ShellAppTest::SetUp();
        if (const QString why = LoopbackFtpServer::unavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        core::INITGLOBALS();
        ASSERT_TRUE(m_server_root.isValid());
        resetServerFiles();
        setLocalVersion("Zelvi 230801");
        maker::RegistryWrite(QStringLiteral("LM"), core::kRegistryKey, QStringLiteral("FTPDir"), QStringLiteral("updates/"));
        startServer();
        shell::MYFTP::progressObserver().install([this](const shell::WDLGMYFTP& dialog) {
            const QProgressBar* bar = dialog.FTPBAR();
            progress << Progress{bar->minimum(), bar->maximum(), bar->value(), dialog.status()};
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Datei--Download..."));
            if (m_duringDownload)
                m_duringDownload();
        });
    }

    void TearDown() override
    {
        maker::WRITEUPDATEPASSWORD(QString());
        ShellAppTest::TearDown();
    }

    void startServer(const FtpServerOptions& options = {})
    {
        ASSERT_TRUE(m_server.start(m_server_root.path(), options)) << m_server.errorOutput().toStdString();
        setExtras(QStringLiteral("Update-Server"), m_server.hostPort());
        setExtras(QStringLiteral("Update-Benutzer"), m_server.user());
        // The loopback server speaks plain FTP: these tests allow it explicitly.
        setExtras(QStringLiteral("Update-Unverschluesselt"), QStringLiteral("1"));
        ASSERT_TRUE(maker::WRITEUPDATEPASSWORD(m_server.password()));
    }

    void restartServer(const FtpServerOptions& options)
    {
        m_server.stop();
        startServer(options);
    }

    QString serverFile(const QString& rel) const { return m_server_root.path() + QLatin1Char('/') + rel; }

    void resetServerFiles()
    {
        QDir(m_server_root.path()).removeRecursively();
        QDir().mkpath(m_server_root.path());
        putRemote("updates/tessaZelvi/version.dat", "Zelvi 150102\r\n");
        putRemote("updates/tessaZelvi/sp150102.exe", servicePackBytes());
    }

    void putRemote(const QString& rel, const QByteArray& bytes)
    {
        ASSERT_TRUE(test::writeHostFile(serverFile(rel), bytes));
    }
    void putRemote(const char* rel, const QByteArray& bytes) { putRemote(QString::fromUtf8(rel), bytes); }

    void setLocalVersion(const QByteArray& text)
    {
        ASSERT_TRUE(test::writeHostFile(host("PLANUNG/SYS/VERSION.DAT"), text));
    }

    // The files of the work directory whose names begin with "sp" (the download and any
    // temporary file of it).
    QStringList servicePackFiles() const
    {
        return QDir(host("PLANUNG/DBK")).entryList({QStringLiteral("sp*"), QStringLiteral("SP*")}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir m_server_root;
    QTemporaryDir m_scratch; // what the server records of a session, beside nobody else's
    LoopbackFtpServer m_server;
    QList<Progress> progress;
    std::function<void()> m_duringDownload;
};

} // namespace

TEST_F(UpdateCheckTest, NewerServicePackIsOfferedAndDownloadedWithProgress)
{
    {
        ui::TestResponder ui;
        ui.expectMessage(kTitle, kQuestion, ui::id::YES);
        ui.expectMessage(kTitle, kDone);
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::Downloaded);
        ASSERT_EQ(ui.journal().size(), 2);
        EXPECT_EQ(ui.journal()[0].boxType, 36u); // question, Yes and No
    }
    const QString target = host("PLANUNG/DBK/sp150102.exe");
    EXPECT_EQ(test::readHostFile(target), servicePackBytes());
    EXPECT_EQ(servicePackFiles(), QStringList{QStringLiteral("sp150102.exe")}); // no temporary left
    // Offered, never run: the program does not make it executable.
    EXPECT_FALSE(QFileInfo(target).isExecutable());

    // 7600 bytes: blocks of 2500, 2500, 2500 and 100; the bar runs from 1 to 7600 / 2500 + 2.
    ASSERT_EQ(progress.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(progress[i].min, 1);
        EXPECT_EQ(progress[i].max, 5);
        EXPECT_EQ(progress[i].value, i + 2);
    }
    EXPECT_EQ(progress[0].status, QStringLiteral("Download von Datei sp150102.exe (2500 von 7600 Bytes)"));
    EXPECT_EQ(progress[3].status, QStringLiteral("Download von Datei sp150102.exe (7600 von 7600 Bytes)"));

    // A service pack already in the work directory is not offered again.
    {
        ui::TestResponder ui;
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::AlreadyDownloaded);
    }
    // The password never reaches the log.
    for (const QString& line : logLines())
        EXPECT_FALSE(line.contains(m_server.password())) << line.toStdString();
    EXPECT_FALSE(shell::UPDATECHECKRUNNING());
}

TEST_F(UpdateCheckTest, SilentEndings)
{
    struct Case {
        const char* name;
        std::function<void()> setup;
        UpdateCheckResult expected;
    };
    const QList<Case> cases = {
        {"equal version", [&] { setLocalVersion("Zelvi 150102"); }, UpdateCheckResult::NotNewer},
        {"local one newer", [&] { setLocalVersion("Zelvi 160102"); }, UpdateCheckResult::NotNewer},
        {"newer, but another edition",
         [&] { putRemote("updates/tessaZelvi/version.dat", "Dravel 150102"); }, UpdateCheckResult::OtherEdition},
        {"edition compared exactly",
         [&] { putRemote("updates/tessaZelvi/version.dat", "zelvi 150102"); }, UpdateCheckResult::OtherEdition},
        {"already in the work directory (any case)",
         [&] { ASSERT_TRUE(test::writeHostFile(host("PLANUNG/DBK/SP150102.EXE"), "alt")); },
         UpdateCheckResult::AlreadyDownloaded},
        {"wrong password", [&] { ASSERT_TRUE(maker::WRITEUPDATEPASSWORD(QStringLiteral("falsch"))); },
         UpdateCheckResult::NoConnection},
        {"wrong user", [&] { setExtras(QStringLiteral("Update-Benutzer"), QStringLiteral("gast")); },
         UpdateCheckResult::NoConnection},
        {"no host set", [&] { setExtras(QStringLiteral("Update-Server"), QString()); },
         UpdateCheckResult::NoServerSettings},
        {"no password set", [&] { ASSERT_TRUE(maker::WRITEUPDATEPASSWORD(QString())); },
         UpdateCheckResult::NoServerSettings},
        {"a host that is no host", [&] { setExtras(QStringLiteral("Update-Server"), QStringLiteral("a@b/c")); },
         UpdateCheckResult::NoConnection},
        {"no local version file", [&] { QFile::remove(host("PLANUNG/SYS/VERSION.DAT")); },
         UpdateCheckResult::NoLocalVersion},
        {"local version without a date", [&] { setLocalVersion("Zelvi"); }, UpdateCheckResult::NoLocalVersion},
        {"update directory missing",
         [&] {
             maker::RegistryWrite(QStringLiteral("LM"), core::kRegistryKey, QStringLiteral("FTPDir"),
                                  QStringLiteral("fehlt/"));
         },
         UpdateCheckResult::NoUpdateDirectory},
        {"no version.dat", [&] { QFile::remove(serverFile(QStringLiteral("updates/tessaZelvi/version.dat"))); },
         UpdateCheckResult::NoVersionFile},
        {"a folder named version.dat",
         [&] {
             QFile::remove(serverFile(QStringLiteral("updates/tessaZelvi/version.dat")));
             QDir().mkpath(serverFile(QStringLiteral("updates/tessaZelvi/version.dat")));
         },
         UpdateCheckResult::NoVersionFile},
        {"no service pack on the server",
         [&] { QFile::remove(serverFile(QStringLiteral("updates/tessaZelvi/sp150102.exe"))); },
         UpdateCheckResult::NoServicePack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetServerFiles();
        setLocalVersion("Zelvi 230801");
        QFile::remove(host("PLANUNG/DBK/SP150102.EXE"));
        maker::RegistryWrite(QStringLiteral("LM"), core::kRegistryKey, QStringLiteral("FTPDir"), QStringLiteral("updates/"));
        setExtras(QStringLiteral("Update-Server"), m_server.hostPort());
        setExtras(QStringLiteral("Update-Benutzer"), m_server.user());
        // The loopback server speaks plain FTP: these tests allow it explicitly.
        setExtras(QStringLiteral("Update-Unverschluesselt"), QStringLiteral("1"));
        ASSERT_TRUE(maker::WRITEUPDATEPASSWORD(m_server.password()));
        c.setup();

        ui::TestResponder ui; // nothing may be shown
        EXPECT_EQ(shell::CHKFORUPDATE(), c.expected);
        EXPECT_TRUE(ui.journal().isEmpty());
        EXPECT_TRUE(progress.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(host("PLANUNG/DBK/sp150102.exe")));
}

TEST_F(UpdateCheckTest, RemoteVersionTextsThatAreRefused)
{
    // Whatever the server writes, the only file name the check builds is "sp" + six digits of a
    // date + ".exe".
    const char* refused[] = {
        "Zelvi 15012",      "Zelvi 1501022",   "Zelvi 15a102",  "Zelvi ../../x", "Zelvi 150102/../../boot",
        "Zelvi 320102",     "Zelvi 150002",    "Zelvi150102",   "Zelvi  150102", "Zelvi 15 0102",
        "",                 "Zelvi \xd9\xa1\xd9\xa5\xd9\xa0\xd9\xa1\xd9\xa0\xd9\xa2", // Arabic-Indic digits
        "Zelvi 150102.exe",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        putRemote("updates/tessaZelvi/version.dat", QByteArray(text));
        ui::TestResponder ui;
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::BadVersionText);
        EXPECT_TRUE(ui.journal().isEmpty());
    }
    // Trailing blanks and line breaks do not count; only the first 100 bytes are read.
    const QByteArray accepted[] = {"Zelvi 150102", "Zelvi 150102   ", "Zelvi 150102\r\n", "Zelvi 150102\n\n",
                                   "Zelvi 150102" + QByteArray(88, ' ') + "trailing text beyond 100 bytes"};
    for (const QByteArray& text : accepted) {
        SCOPED_TRACE(text.toStdString());
        putRemote("updates/tessaZelvi/version.dat", text);
        ui::TestResponder ui;
        ui.expectMessage(kTitle, kQuestion, ui::id::NO);
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::Declined);
    }
    EXPECT_TRUE(servicePackFiles().isEmpty());
}

TEST_F(UpdateCheckTest, InterruptedTransferIsReportedAndLeavesNoFile)
{
    // The server breaks the data connection halfway and says so: the read error's box, then the
    // check's failure box.
    restartServer({.fault = QStringLiteral("abort"), .faultFiles = QStringLiteral("*.exe")});
    {
        ui::TestResponder ui;
        ui.expectMessage(kTitle, kQuestion, ui::id::YES);
        ui.expectMessage(QStringLiteral("Fehler"), shell::INETERRORMSG(net::error::ConnectionAborted));
        ui.expectMessageContaining(kTitle, QStringLiteral("Ich konnte das Servicepack 150102\r\nnicht speichern!\r\n(Fehler: "));
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::DownloadFailed);
    }
    EXPECT_TRUE(servicePackFiles().isEmpty());

    // The server sends half the file and calls it complete: only the size of the listing shows
    // the loss, and the check reports it.
    restartServer({.fault = QStringLiteral("short"), .faultFiles = QStringLiteral("*.exe")});
    {
        ui::TestResponder ui;
        ui.expectMessage(kTitle, kQuestion, ui::id::YES);
        ui.expectMessageContaining(kTitle, QStringLiteral("3800 von 7600 Bytes"));
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::DownloadFailed);
        ASSERT_EQ(ui.journal().size(), 2);
        EXPECT_TRUE(ui.journal()[1].text.startsWith(QStringLiteral("Ich konnte das Servicepack 150102\nnicht speichern!\n(Fehler: ")));
    }
    EXPECT_TRUE(servicePackFiles().isEmpty());

    EXPECT_TRUE(progress.size() >= 1); // the broken downloads showed their progress

    // The server announces 7600 bytes in the listing and to SIZE and sends ten times as much:
    // no service pack of that size, and what came beyond it is not read.
    restartServer({.fault = QStringLiteral("long"), .faultFiles = QStringLiteral("*.exe")});
    progress.clear();
    {
        ui::TestResponder ui;
        ui.expectMessage(kTitle, kQuestion, ui::id::YES);
        ui.expectMessage(kTitle, QStringLiteral("Ich konnte das Servicepack 150102\r\nnicht speichern!\r\n(Fehler: Der "
                                                "Server sendet mehr als die angekündigten 7600 Bytes)"));
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::DownloadFailed);
    }
    EXPECT_TRUE(servicePackFiles().isEmpty());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().status, QStringLiteral("Download von Datei sp150102.exe (7500 von 7600 Bytes)"));

    // Declined: nothing is fetched.
    {
        ui::TestResponder ui;
        ui.expectMessage(kTitle, kQuestion, ui::id::NO);
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::Declined);
    }
    EXPECT_TRUE(servicePackFiles().isEmpty());
}

// A server that answers every reply late, or lets the service pack trickle, holds the check no
// longer than its time limit: before the offer it ends silently, as when the server cannot be
// reached, during the download with the failure box; no file is left. The planner's time over
// the question does not count.
TEST_F(UpdateCheckTest, SlowRepliesEndTheCheckWithinItsTimeLimit)
{
    struct Limit {
        const char* value;
        int ms;
    };
    for (const Limit l : {Limit{"", 60000}, Limit{"2", 2000}, Limit{"0", 60000}, Limit{"-5", 60000}, Limit{"2s", 60000}}) {
        setExtras(shell::kUpdateTimeLimitValue, QString::fromLatin1(l.value));
        EXPECT_EQ(shell::UPDATECHECKLIMIT(), l.ms) << l.value;
    }
    setExtras(shell::kUpdateTimeLimitValue, QStringLiteral("2"));
    QElapsedTimer clock;

    // About fifteen replies of a second each before the offer.
    restartServer({.delaySeconds = 1.0});
    {
        ui::TestResponder ui; // nothing may be shown
        clock.start();
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::TimedOut);
        EXPECT_LT(clock.elapsed(), 5000);
    }
    EXPECT_TRUE(logLines().contains(QStringLiteral("Servicepack-Prüfung: der Update-Server %1 hat nicht innerhalb von 2 s "
                                                   "geantwortet")
                                        .arg(m_server.hostPort())));

    // The offer comes at once; the 7600 bytes would take eight seconds.
    restartServer({.fault = QStringLiteral("slow"), .faultFiles = QStringLiteral("*.exe")});
    {
        ui::TestResponder ui;
        ui.expectMessage(kTitle, kQuestion, ui::id::YES);
        ui.expectMessage(QStringLiteral("Fehler"), shell::INETERRORMSG(net::error::Timeout));
        ui.expectMessageContaining(kTitle, QStringLiteral("Ich konnte das Servicepack 150102\r\nnicht speichern!\r\n(Fehler: "
                                                          "Das Zeitlimit für den Vorgang wurde überschritten."));
        clock.restart();
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::DownloadFailed);
        EXPECT_LT(clock.elapsed(), 5000);
    }
    EXPECT_TRUE(servicePackFiles().isEmpty());
    EXPECT_FALSE(shell::UPDATECHECKRUNNING());

    // A planner who thinks longer about the question than the limit: that time is not the
    // server's, and the download goes through.
    class SlowPlanner : public ui::TestResponder {
    public:
        int messageBox(QWidget* owner, const QString& title, const QString& text, unsigned type,
                       const ui::MessageBoxSpec& spec) override
        {
            if (text.startsWith(QStringLiteral("Ich habe das Servicepack")))
                QThread::msleep(2500);
            return TestResponder::messageBox(owner, title, text, type, spec);
        }
    };
    restartServer({});
    {
        SlowPlanner ui;
        ui.expectMessage(kTitle, kQuestion, ui::id::YES);
        ui.expectMessage(kTitle, kDone);
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::Downloaded);
    }
    EXPECT_EQ(test::readHostFile(host("PLANUNG/DBK/sp150102.exe")), servicePackBytes());
}

TEST_F(UpdateCheckTest, UpdateDirectory)
{
    EXPECT_EQ(shell::UPDATEDIRECTORY(QString(), QStringLiteral("Zelvi")), QStringLiteral("tessaZelvi/"));
    EXPECT_EQ(shell::UPDATEDIRECTORY(QStringLiteral("pub/"), QStringLiteral("Zelvi")), QStringLiteral("pub/tessaZelvi/"));
    EXPECT_EQ(shell::UPDATEDIRECTORY(QStringLiteral("pub"), QStringLiteral("Zelvi")), QStringLiteral("pub/tessaZelvi/"));
    EXPECT_EQ(shell::UPDATEDIRECTORY(QStringLiteral("pub/"), QStringLiteral("Dravel")), QStringLiteral("pub/"));
    EXPECT_EQ(shell::UPDATEDIRECTORY(QString(), QStringLiteral("Dravel")), QString());

    // "FTPDir" empty: "tessaZelvi/" below the login directory.
    putRemote("tessaZelvi/version.dat", "Zelvi 150102");
    putRemote("tessaZelvi/sp150102.exe", servicePackBytes());
    for (const QString& ftpDir : {QString(), QStringLiteral("updates"), QStringLiteral("/updates/")}) {
        SCOPED_TRACE(ftpDir.toStdString());
        maker::RegistryWrite(QStringLiteral("LM"), core::kRegistryKey, QStringLiteral("FTPDir"), ftpDir);
        ui::TestResponder ui;
        ui.expectMessage(kTitle, kQuestion, ui::id::NO);
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::Declined);
    }
    // Another edition looks in "FTPDir" itself.
    setLocalVersion("Dravel 230801");
    putRemote("updates/version.dat", "Dravel 150102");
    putRemote("updates/sp150102.exe", servicePackBytes());
    maker::RegistryWrite(QStringLiteral("LM"), core::kRegistryKey, QStringLiteral("FTPDir"), QStringLiteral("updates/"));
    ui::TestResponder ui;
    ui.expectMessage(kTitle, kQuestion, ui::id::NO);
    EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::Declined);
}

TEST_F(UpdateCheckTest, VersionPieces)
{
    const shell::VersionParts p = shell::SPLITVERSION(QStringLiteral("Zelvi 230801"));
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.edition, QStringLiteral("Zelvi"));
    EXPECT_EQ(p.dateText, QStringLiteral("230801"));
    EXPECT_FALSE(shell::SPLITVERSION(QString()).ok);
    EXPECT_EQ(shell::SPLITVERSION(QStringLiteral("A B C")).dateText, QStringLiteral("B C"));

    EXPECT_EQ(shell::RELEASEDATE(QStringLiteral("230801")), QDate(2001, 8, 23));
    EXPECT_EQ(shell::RELEASEDATE(QStringLiteral("150102")), QDate(2002, 1, 15));
    EXPECT_EQ(shell::RELEASEDATE(QStringLiteral("311299")), QDate(1999, 12, 31));
    EXPECT_FALSE(shell::RELEASEDATE(QStringLiteral("290201")).isValid());
    EXPECT_FALSE(shell::RELEASEDATE(QStringLiteral("15010")).isValid());

    EXPECT_EQ(shell::SERVICEPACKFILE(QStringLiteral("150102")), QStringLiteral("sp150102.exe"));
    EXPECT_TRUE(shell::SERVICEPACKFILE(QStringLiteral("1501022")).isEmpty());
    EXPECT_TRUE(shell::SERVICEPACKFILE(QStringLiteral("../x/1")).isEmpty());
}

TEST_F(UpdateCheckTest, OneCheckAtATimeAndTheProgramStaysOpenWhileItDownloads)
{
    shell::MYSHELLWINDOW w;
    shell::INSTALLUPDATECHECK();
    ui::TestResponder ui;
    ui.expectMessage(kTitle, kQuestion, ui::id::YES);
    ui.expectMessage(kTitle, QStringLiteral("Das Servicepack wird gerade heruntergeladen.\r\nBitte warten Sie, bis der "
                                            "Download beendet ist."));
    ui.expectMessage(kTitle, kDone);
    int seen = 0;
    m_duringDownload = [&] {
        if (++seen != 1)
            return;
        EXPECT_TRUE(shell::UPDATECHECKRUNNING());
        EXPECT_TRUE(shell::MYFTP::DOWNLOADRUNNING());
        // A second check does nothing (it would ask again).
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::AlreadyRunning);
        w.MENUCOMMAND(QStringLiteral("TEST"));
        // The program does not end now.
        EXPECT_FALSE(w.QUERYCLOSE());
        EXPECT_TRUE(core::OINI()); // the globals are still there
    };
    // The main window's TEST runs the check.
    w.MENUCOMMAND(QStringLiteral("TEST"));
    EXPECT_EQ(seen, 4);
    EXPECT_EQ(test::readHostFile(host("PLANUNG/DBK/sp150102.exe")), servicePackBytes());
    EXPECT_FALSE(shell::UPDATECHECKRUNNING());
    EXPECT_FALSE(shell::MYFTP::DOWNLOADRUNNING());
}

// The password reaches the update server only over TLS: a server that speaks plain FTP gets no
// password unless the settings allow plain FTP for it, and then the log says so.
TEST_F(UpdateCheckTest, ThePasswordTravelsOnlyOverTlsUnlessPlainIsAllowed)
{
    ASSERT_TRUE(m_scratch.isValid());
    const QString commands = m_scratch.filePath(QStringLiteral("commands.txt"));
    restartServer({.commandsFile = commands});
    setExtras(QStringLiteral("Update-Unverschluesselt"), QStringLiteral("0"));
    {
        ui::TestResponder ui;
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::NoConnection);
        EXPECT_TRUE(ui.journal().isEmpty()); // silent, as every failed connection
    }
    const QByteArray sent = test::readHostFile(commands);
    EXPECT_TRUE(sent.contains("AUTH")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("USER") || sent.contains("PASS")) << sent.toStdString();
    EXPECT_FALSE(logLines().join(QLatin1Char('\n')).contains(QStringLiteral("unverschlüsselt")));

    setExtras(QStringLiteral("Update-Unverschluesselt"), QStringLiteral("1"));
    setLocalVersion("Zelvi 150102");
    {
        ui::TestResponder ui;
        EXPECT_EQ(shell::CHKFORUPDATE(), UpdateCheckResult::NotNewer);
    }
    EXPECT_TRUE(test::readHostFile(commands).contains("PASS"));
    EXPECT_TRUE(logLines().contains(
        QStringLiteral("Warnung: der Update-Server %1 darf das Passwort unverschlüsselt erhalten").arg(m_server.hostPort())));
}
