// The FTP client against a loopback pyftpdlib server: login, directories, listings, block reads
// with flow control, broken transfers, TLS when offered, and the parsers of listings and hosts.
#include "platform/net/ftpclient.h"

#include "../../fixtures/ftp/loopback_ftp_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orbi;
using net::FtpClient;
using net::FtpEntry;
using net::FtpFile;
using test::FtpServerOptions;
using test::LoopbackFtpServer;

namespace {

// Drives a real client through whole sessions against a server that serves a temporary directory,
// and feeds the text parsers with fixed strings that need no server. The fixture fills the
// directory before each session test; the test then starts the server with the options or fault it
// wants, logs in and compares what arrives with bytes it can compute again. The order matters: the
// server must run before the login, an open file must be closed before the session does anything
// else, and a running server is stopped before the next one starts. Tests on the fixture are
// skipped where the server is unavailable.
QByteArray pattern(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    // The factor 131 alone would repeat every 256 bytes; the slowly growing i / 7 shifts each
    // repetition, so a lost, doubled or displaced block shows up in a comparison. Byte 1 is 131,
    // byte 2 is 262 & 0xff = 6, byte 7 is 918 & 0xff = 150.
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 7) & 0xff);
    return b;
}

// Reads a whole remote file in blocks of `block` bytes; the block lengths go to *blocks.
QByteArray readAll(FtpClient& ftp, FtpFile* f, qint64 block, QList<qint64>* blocks = nullptr, bool* failed = nullptr)
{
    QByteArray all;
    QByteArray buf(block, 0);
    for (;;) {
        const qint64 n = ftp.read(f, buf.data(), block);
        // The length is noted before it is judged, so a failed read leaves its -1 as the last
        // element.
        if (blocks)
            *blocks << n;
        // The error must be caught before the append and before the end test below, since -1 is
        // also less than the block and would pass for a normal end.
        if (n < 0) {
            if (failed)
                *failed = true;
            break;
        }
        all.append(buf.constData(), n);
        if (n < block)
            break;
    }
    return all;
}

// The result points into the caller's list and holds only while that list lives unchanged. Names
// are compared exactly, case included; null means no such entry.
const FtpEntry* find(const QList<FtpEntry>& entries, const QString& name)
{
    for (const FtpEntry& e : entries) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

class FtpClientTest : public ::testing::Test {
protected:
    // A skip or a failed assertion in here, also one inside put(), keeps the test body from
    // running, so the tests can rely on these files.
    void SetUp() override
    {
        if (const QString why = LoopbackFtpServer::unavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(m_root.isValid());
        put("version.dat", "Zelvi 150102\r\n");
        put("daten/fuenf.bin", pattern(5000));
        put("daten/leer.bin", QByteArray());
        // The 17 extra bytes keep the size off any round block: 3145745 bytes in blocks of 2500
        // are 1258 full reads and a last one of 745.
        put("daten/gross.bin", pattern(3 * 1024 * 1024 + 17));
        put("daten/Planung 2002.txt", "x");
        put(".versteckt", "h");
        QDir(m_root.path()).mkpath(QStringLiteral("daten/unter"));
        m_stamp = QDateTime(QDate(2002, 1, 15), QTime(10, 30, 0));
        QFile f(m_root.path() + QStringLiteral("/version.dat"));
        // The time is set after the content was written, because writing would change it again.
        // ReadWrite opens the file for the change without truncating it, which WriteOnly alone
        // would do.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(m_stamp, QFileDevice::FileModificationTime));
    }

    void put(const char* rel, const QByteArray& bytes)
    {
        ASSERT_TRUE(test::writeHostFile(m_root.path() + QLatin1Char('/') + QString::fromUtf8(rel), bytes));
    }

    // Without options the server runs plain and without faults. A test that calls this more than
    // once stops the running server first.
    void startServer(const FtpServerOptions& options = {})
    {
        ASSERT_TRUE(m_server.start(m_root.path(), options)) << m_server.errorOutput().toStdString();
    }

    bool login(FtpClient& ftp) { return ftp.connect(m_server.hostPort(), m_server.user(), m_server.password()); }

    // Declared before the server and therefore destroyed after it, so the directory still exists
    // while the server is being shut down.
    QTemporaryDir m_root;
    QDateTime m_stamp;
    LoopbackFtpServer m_server;
};

} // namespace

TEST_F(FtpClientTest, LogsInListsChangesDirectoryAndReadsInBlocks)
{
    startServer();
    FtpClient ftp(QStringLiteral("Orbiplan"));
    // Before a connection the port is the FTP default; after the login it is the one taken from
    // the host text.
    EXPECT_EQ(ftp.port(), 21);
    ASSERT_TRUE(login(ftp)) << ftp.lastErrorText().toStdString();
    EXPECT_TRUE(ftp.isConnected());
    EXPECT_FALSE(ftp.usesTls()); // the server offers no TLS: plain FTP
    EXPECT_EQ(ftp.port(), m_server.port());
    // The directory is kept as the path asked for, relative to where the login landed, so it
    // starts out empty rather than as "/".
    EXPECT_EQ(ftp.currentDirectory(), QString());

    const auto root = ftp.list();
    ASSERT_TRUE(root) << ftp.lastErrorText().toStdString();
    const FtpEntry* version = find(*root, QStringLiteral("version.dat"));
    ASSERT_TRUE(version);
    // "Zelvi 150102" has 12 characters, and CR and LF make 14; a transfer or listing that
    // converted line ends would give another number.
    EXPECT_EQ(version->size, 14);
    EXPECT_EQ(version->date, m_stamp.date());
    EXPECT_EQ(version->time, m_stamp.time());
    EXPECT_FALSE(version->isDirectory);
    EXPECT_EQ(version->attributes, QStringLiteral("AR")); // the test user may only read
    const FtpEntry* daten = find(*root, QStringLiteral("daten"));
    ASSERT_TRUE(daten);
    EXPECT_TRUE(daten->isDirectory);
    EXPECT_TRUE(daten->attributes.startsWith(QLatin1Char('D')));
    ASSERT_TRUE(find(*root, QStringLiteral(".versteckt")));
    // The leading dot of the name is what makes an entry hidden.
    EXPECT_TRUE(find(*root, QStringLiteral(".versteckt"))->attributes.contains(QLatin1Char('H')));
    EXPECT_FALSE(find(*root, QStringLiteral(".")));

    ASSERT_TRUE(ftp.setCurrentDirectory(QStringLiteral("daten")));
    EXPECT_EQ(ftp.currentDirectory(), QStringLiteral("daten"));
    const auto daten2 = ftp.list();
    ASSERT_TRUE(daten2);
    EXPECT_TRUE(find(*daten2, QStringLiteral("Planung 2002.txt")));
    EXPECT_TRUE(find(*daten2, QStringLiteral("unter")));

    // 5000 bytes in blocks of 2500: 2500, 2500 and one empty read.
    FtpFile* f = ftp.openFile(QStringLiteral("fuenf.bin"));
    ASSERT_TRUE(f) << ftp.lastErrorText().toStdString();
    QList<qint64> blocks;
    EXPECT_EQ(readAll(ftp, f, 2500, &blocks), pattern(5000));
    EXPECT_EQ(blocks, (QList<qint64>{2500, 2500, 0}));
    EXPECT_EQ(ftp.announcedSize(f), 5000);
    EXPECT_TRUE(ftp.closeFile(f));

    // An empty file ends with the first read.
    f = ftp.openFile(QStringLiteral("leer.bin"));
    ASSERT_TRUE(f);
    // readAll() appends to the list, so the lengths of the previous file have to go first.
    blocks.clear();
    EXPECT_TRUE(readAll(ftp, f, 2500, &blocks).isEmpty());
    EXPECT_EQ(blocks, (QList<qint64>{0}));
    EXPECT_TRUE(ftp.closeFile(f));

    // Blanks in names travel intact; ".." and "/" move as on the server.
    f = ftp.openFile(QStringLiteral("Planung 2002.txt"));
    ASSERT_TRUE(f) << ftp.lastErrorText().toStdString();
    EXPECT_EQ(readAll(ftp, f, 100), QByteArray("x"));
    ftp.closeFile(f);
    // Down and up again in one step: the stored path is reduced to "daten" and does not become
    // "daten/unter/..".
    ASSERT_TRUE(ftp.setCurrentDirectory(QStringLiteral("unter/..")));
    EXPECT_EQ(ftp.currentDirectory(), QStringLiteral("daten"));
    ASSERT_TRUE(ftp.setCurrentDirectory(QStringLiteral("..")));
    EXPECT_EQ(ftp.currentDirectory(), QString());
    ASSERT_TRUE(ftp.setCurrentDirectory(QStringLiteral("/daten")));
    // An absolute path keeps its leading slash, unlike the relative "daten" above, although both
    // name the same directory here.
    EXPECT_EQ(ftp.currentDirectory(), QStringLiteral("/daten"));
    // The handle is dropped on purpose: close() has to cope with a file that is still open.
    EXPECT_TRUE(ftp.openFile(QStringLiteral("fuenf.bin")));

    ftp.close();
    EXPECT_FALSE(ftp.isConnected());
    // A closed session gives no list at all, which differs from an empty one, and the error names
    // the state rather than the network.
    EXPECT_FALSE(ftp.list());
    EXPECT_EQ(ftp.lastErrorCode(), net::error::IncorrectHandleState);
}

TEST_F(FtpClientTest, LargeFileArrivesWholeWhileTheEventPumpRuns)
{
    startServer();
    FtpClient ftp;
    int pumped = 0;
    // Returning true lets the operation go on; the count proves that the client calls the pump
    // while it waits.
    ftp.setEventPump([&] {
        ++pumped;
        return true;
    });
    qint64 lastReceived = 0, lastTotal = 0;
    ftp.setProgressHandler([&](qint64 received, qint64 total) {
        lastReceived = received;
        lastTotal = total;
    });
    ASSERT_TRUE(login(ftp));
    ASSERT_TRUE(ftp.setCurrentDirectory(QStringLiteral("daten")));
    FtpFile* f = ftp.openFile(QStringLiteral("gross.bin"));
    ASSERT_TRUE(f);
    // Reading slowly makes the transfer pause (flow control) and resume.
    const QByteArray expected = pattern(3 * 1024 * 1024 + 17);
    EXPECT_EQ(readAll(ftp, f, 2500), expected);
    // The last progress report has to cover the whole file, not just the last full block.
    EXPECT_EQ(lastReceived, expected.size());
    EXPECT_EQ(lastTotal, expected.size());
    EXPECT_GT(pumped, 0);
    EXPECT_TRUE(ftp.closeFile(f));
}

TEST_F(FtpClientTest, FailuresAreReportedWithTheirNumbers)
{
    startServer();
    {
        // A wrong password: the login fails, and neither text nor state holds the password.
        FtpClient ftp;
        const QString wrong = QStringLiteral("falsch-Passwort-123");
        EXPECT_FALSE(ftp.connect(m_server.hostPort(), m_server.user(), wrong));
        EXPECT_FALSE(ftp.isConnected());
        EXPECT_EQ(ftp.lastErrorCode(), net::error::LoginFailure);
        EXPECT_FALSE(ftp.lastErrorText().contains(wrong));
        // The general message for the number comes first; details may follow it.
        EXPECT_TRUE(ftp.lastErrorText().startsWith(net::errorMessage(net::error::LoginFailure)));
    }
    {
        // A port nobody listens on.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so bind() picks a free one and getsockname()
        // tells which. The socket never listens and is closed again, so a connection to that port
        // is refused.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), len), 0);
        ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
        ::close(s);
        FtpClient ftp;
        // The port is stored in network byte order and must be turned round before it goes into
        // the text.
        EXPECT_FALSE(ftp.connect(QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port)), QStringLiteral("u"),
                                 QStringLiteral("p")));
        EXPECT_EQ(ftp.lastErrorCode(), net::error::CannotConnect);
    }
    {
        FtpClient ftp;
        EXPECT_FALSE(ftp.connect(QStringLiteral("user@host/pfad"), QStringLiteral("u"), QStringLiteral("p")));
        // A user name or a path does not belong in the host text, so this counts as a bad address
        // and not as a failed connection.
        EXPECT_EQ(ftp.lastErrorCode(), net::error::InvalidUrl);
    }
    FtpClient ftp;
    ASSERT_TRUE(login(ftp));
    // A missing directory changes nothing; a missing file gives no handle. The server's answer is
    // part of the text.
    EXPECT_FALSE(ftp.setCurrentDirectory(QStringLiteral("fehlt")));
    EXPECT_EQ(ftp.lastErrorCode(), net::error::ExtendedError);
    EXPECT_TRUE(ftp.lastErrorText().contains(QStringLiteral("550"))) << ftp.lastErrorText().toStdString();
    EXPECT_EQ(ftp.currentDirectory(), QString());
    EXPECT_FALSE(ftp.openFile(QStringLiteral("fehlt.bin")));
    EXPECT_EQ(ftp.lastErrorCode(), net::error::ExtendedError);

    // One open file at a time; the session does nothing else meanwhile. Closing an unfinished
    // transfer abandons it, and the session goes on.
    FtpFile* f = ftp.openFile(QStringLiteral("daten/gross.bin"));
    ASSERT_TRUE(f);
    char buf[100];
    // 100 bytes of some 3 MB leave the transfer unfinished, which the refusals below depend on.
    EXPECT_EQ(ftp.read(f, buf, sizeof buf), 100);
    EXPECT_FALSE(ftp.list());
    EXPECT_EQ(ftp.lastErrorCode(), net::error::FtpTransferInProgress);
    EXPECT_FALSE(ftp.openFile(QStringLiteral("version.dat")));
    EXPECT_FALSE(ftp.setCurrentDirectory(QStringLiteral("daten")));
    EXPECT_TRUE(ftp.closeFile(f));
    // The first close ended the handle, so a second one is reported as a failure.
    EXPECT_FALSE(ftp.closeFile(f));
    // Listing and reading again shows that the control connection is still in step after the
    // abandoned transfer.
    ASSERT_TRUE(ftp.list()) << ftp.lastErrorText().toStdString();
    f = ftp.openFile(QStringLiteral("version.dat"));
    ASSERT_TRUE(f);
    EXPECT_EQ(readAll(ftp, f, 100), QByteArray("Zelvi 150102\r\n"));
    ftp.closeFile(f);

    // A pump that says stop cancels the operation.
    ftp.setEventPump([] { return false; });
    EXPECT_FALSE(ftp.setCurrentDirectory(QStringLiteral("daten")));
    EXPECT_EQ(ftp.lastErrorCode(), net::error::OperationCancelled);
}

TEST_F(FtpClientTest, BrokenTransfers)
{
    // The server breaks the data connection after half the file and says so: the read fails.
    {
        startServer({.fault = QStringLiteral("abort")});
        FtpClient ftp;
        ASSERT_TRUE(login(ftp));
        FtpFile* f = ftp.openFile(QStringLiteral("daten/fuenf.bin"));
        ASSERT_TRUE(f) << ftp.lastErrorText().toStdString();
        bool failed = false;
        QList<qint64> blocks;
        // The returned bytes are ignored; how much arrived before the break is not part of the
        // check, only that the end is an error.
        readAll(ftp, f, 2500, &blocks, &failed);
        EXPECT_TRUE(failed);
        EXPECT_EQ(blocks.last(), -1);
        EXPECT_EQ(ftp.lastErrorCode(), net::error::ConnectionAborted) << ftp.lastErrorText().toStdString();
        // The null buffer is never filled, since a broken transfer has no more bytes to deliver.
        EXPECT_EQ(ftp.read(f, nullptr, 10), -1); // stays broken
        // A failed file still has to be closed, and closing it succeeds.
        EXPECT_TRUE(ftp.closeFile(f));
        m_server.stop();
    }
    // The server sends half the file and claims that was all, and announces no size: the client
    // sees a short file. Only the caller's expected size can tell (the service-pack download
    // checks it).
    {
        startServer({.fault = QStringLiteral("short")});
        FtpClient ftp;
        ASSERT_TRUE(login(ftp));
        FtpFile* f = ftp.openFile(QStringLiteral("daten/fuenf.bin"));
        ASSERT_TRUE(f);
        bool failed = false;
        // Half of 5000 is one full block of 2500; the next read returns 0 and looks like a regular
        // end.
        EXPECT_EQ(readAll(ftp, f, 2500, nullptr, &failed).size(), 2500);
        EXPECT_FALSE(failed);
        // -1 stands for a size the server did not announce, which keeps it apart from an empty
        // file with size 0.
        EXPECT_EQ(ftp.announcedSize(f), -1);
    }
}

// A server that sends more than it announced: the transfer runs to its end (libcurl alone would
// stop at the announced size and call that complete), and the announced size is there to compare.
TEST_F(FtpClientTest, ALongerTransferThanAnnouncedIsReadToItsEnd)
{
    startServer({.fault = QStringLiteral("long")});
    FtpClient ftp;
    ASSERT_TRUE(login(ftp));
    FtpFile* f = ftp.openFile(QStringLiteral("daten/fuenf.bin"));
    ASSERT_TRUE(f) << ftp.lastErrorText().toStdString();
    bool failed = false;
    // The server sends the file ten times over, 50000 bytes against 5000 announced.
    EXPECT_EQ(readAll(ftp, f, 2500, nullptr, &failed), pattern(5000).repeated(10));
    EXPECT_FALSE(failed);
    EXPECT_EQ(ftp.announcedSize(f), 5000);
    EXPECT_TRUE(ftp.closeFile(f));
}

// Every reply in time, the whole too slow: the deadline ends the session's waits, and nothing
// starts once it has passed.
TEST_F(FtpClientTest, TheDeadlineBoundsTheWholeSession)
{
    struct Case {
        const char* name;
        double delay;          // of every reply
        FtpClient::EventPump pump;
    };
    int pumped = 0;
    const QList<Case> cases = {
        // the greeting alone comes after the deadline
        {"slow greeting", 5.0, nullptr},
        // each listing takes about a second of replies; the third or so runs out of time
        {"slow replies", 0.25, [&] { return ++pumped > 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startServer({.delaySeconds = c.delay});
        FtpClient ftp;
        ftp.setEventPump(c.pump);
        QElapsedTimer clock;
        clock.start();
        // The deadline is a fixed moment and is set before the login, so the login uses up part of
        // the 2.5 seconds and the listings get the rest.
        ftp.setDeadline(QDeadlineTimer(2500));
        bool ok = login(ftp);
        // The loop ends at the first failure. Twenty listings of about a second would go far past
        // the deadline, so a client that ignored it would come through with ok still true.
        for (int i = 0; ok && i < 20; ++i)
            ok = ftp.list().has_value();
        EXPECT_FALSE(ok);
        EXPECT_EQ(ftp.lastErrorCode(), net::error::Timeout) << ftp.lastErrorText().toStdString();
        // The text must name the deadline, so that the user can tell it from a single reply that
        // took too long.
        EXPECT_TRUE(ftp.lastErrorText().contains(QStringLiteral("Frist"))) << ftp.lastErrorText().toStdString();
        ftp.close();
        // the deadline and a little; far from what the server would have taken
        EXPECT_LT(clock.elapsed(), 4500);
        clock.restart();
        // Closing does not lift the deadline: the same client fails at once, well before even a 5
        // second greeting could arrive.
        EXPECT_FALSE(ftp.connect(m_server.hostPort(), m_server.user(), m_server.password()));
        EXPECT_EQ(ftp.lastErrorCode(), net::error::Timeout);
        EXPECT_LT(clock.elapsed(), 500);
        m_server.stop();
    }
    EXPECT_GT(pumped, 0);
}

TEST_F(FtpClientTest, ListingThroughListWhenTheServerLacksMlsd)
{
    // Without MLSD the client has to fall back to LIST and its text form, with the same entries as
    // the result.
    startServer({.noMlsd = true});
    FtpClient ftp;
    ASSERT_TRUE(login(ftp));
    ASSERT_TRUE(ftp.setCurrentDirectory(QStringLiteral("daten")));
    const auto entries = ftp.list();
    ASSERT_TRUE(entries) << ftp.lastErrorText().toStdString();
    const FtpEntry* five = find(*entries, QStringLiteral("fuenf.bin"));
    ASSERT_TRUE(five);
    EXPECT_EQ(five->size, 5000);
    EXPECT_TRUE(five->date.isValid());
    ASSERT_TRUE(find(*entries, QStringLiteral("Planung 2002.txt")));
    ASSERT_TRUE(find(*entries, QStringLiteral("unter")));
    EXPECT_TRUE(find(*entries, QStringLiteral("unter"))->isDirectory);
}

TEST_F(FtpClientTest, TlsIsUsedWhenOfferedAndTheCertificateMustVerify)
{
    if (const QString why = LoopbackFtpServer::tlsUnavailableReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir tls;
    ASSERT_TRUE(tls.isValid());
    startServer({.tlsDir = tls.path()});
    {
        FtpClient ftp;
        // The server's own certificate serves as the CA file. This is what lets the verification
        // succeed; the next client leaves it out and fails.
        ftp.setOptions({.caFile = m_server.certFile()});
        ASSERT_TRUE(login(ftp)) << ftp.lastErrorText().toStdString();
        EXPECT_TRUE(ftp.usesTls());
        FtpFile* f = ftp.openFile(QStringLiteral("version.dat"));
        ASSERT_TRUE(f) << ftp.lastErrorText().toStdString();
        EXPECT_EQ(readAll(ftp, f, 2500), QByteArray("Zelvi 150102\r\n"));
        ftp.closeFile(f);
        ASSERT_TRUE(ftp.setCurrentDirectory(QStringLiteral("daten")));
        // Both the file and the listing travel over data connections, so they show that these work
        // in a TLS session too.
        ASSERT_TRUE(ftp.list());
    }
    {
        // A certificate nobody vouches for is not accepted, not even to fall back to plain FTP.
        FtpClient ftp;
        EXPECT_FALSE(login(ftp));
        EXPECT_EQ(ftp.lastErrorCode(), net::error::InvalidCa) << ftp.lastErrorText().toStdString();
    }
    m_server.stop();
    {
        // TLS required, server without it.
        startServer();
        FtpClient ftp;
        // By default a server without TLS is accepted, as the first test shows; Require turns the
        // same situation into an error.
        ftp.setOptions({.tls = net::TlsMode::Require});
        EXPECT_FALSE(login(ftp));
        EXPECT_EQ(ftp.lastErrorCode(), net::error::SecurityChannelError) << ftp.lastErrorText().toStdString();
    }
}

TEST(FtpParsers, HostAndPort)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    // An address with several colons and no brackets is taken whole as an IPv6 host, so a port
    // needs the bracketed form. Ports run from 1 to 65535. Blanks around the text are dropped,
    // while blanks or line breaks inside it make it invalid.
    const Case cases[] = {
        {"ftp.example.de", true, "ftp.example.de", 21},
        {"  ftp.example.de  ", true, "ftp.example.de", 21},
        {"ftp.example.de:2121", true, "ftp.example.de", 2121},
        {"ftp://ftp.example.de:2121/", true, "ftp.example.de", 2121},
        {"127.0.0.1:40000", true, "127.0.0.1", 40000},
        {"[::1]:2121", true, "::1", 2121},
        {"[::1]", true, "::1", 21},
        {"fe80::1", true, "fe80::1", 21},
        {"", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:21x", false, "", 0},
        {"user:pw@host", false, "", 0},
        {"host/updates", false, "", 0},
        {"ho st", false, "", 0},
        {"host\r\nPASS x", false, "", 0},
        {"[::1", false, "", 0},
        {"[zz]:21", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto hp = net::parseHostPort(QString::fromUtf8(c.text));
        EXPECT_EQ(hp.has_value(), c.ok) << c.text;
        // The host and port of the refused cases are fillers and are not compared; the check also
        // keeps an empty result from being read.
        if (hp && c.ok) {
            EXPECT_EQ(hp->host, QString::fromUtf8(c.host)) << c.text;
            EXPECT_EQ(hp->port, c.port) << c.text;
        }
    }
}

TEST(FtpParsers, ListingForms)
{
    // A fixed day keeps the guessed years independent of when the test runs.
    const QDate today(2002, 3, 10);
    const QByteArray unix =
        "total 12\r\n"
        "drwxr-xr-x   2 ftp  ftp      4096 Jan 15 10:30 tessaZelvi\r\n"
        "-rw-r--r--   1 ftp  ftp      7600 Jan 15  2002 sp150102.exe\r\n"
        "-r--r--r--   1 ftp           14 Dec 24 09:05 version.dat\r\n"
        "lrwxrwxrwx   1 ftp  ftp         6 Feb  1 08:00 neu -> alt.txt\r\n"
        "drwxr-xr-x   2 ftp  ftp      4096 Jan 15 10:30 .\r\n"
        "-rw-r--r--   1 ftp  ftp         3 Mar  1 12:00 Datei mit Blanks.txt\r\n"
        "unlesbare Zeile\r\n";
    const QList<FtpEntry> u = net::parseListing(unix, false, today);
    // Of the eight lines the total, the "." entry and the unreadable one are dropped, which leaves
    // five. ASSERT stops here, as the indexes below would otherwise reach past the list.
    ASSERT_EQ(u.size(), 5);
    EXPECT_EQ(u[0].name, QStringLiteral("tessaZelvi"));
    EXPECT_TRUE(u[0].isDirectory);
    EXPECT_EQ(u[0].attributes, QStringLiteral("D"));
    // The line has a time in place of the year. 15 January is not ahead of 10 March 2002, so the
    // current year holds.
    EXPECT_EQ(u[0].date, QDate(2002, 1, 15));
    EXPECT_EQ(u[1].name, QStringLiteral("sp150102.exe"));
    EXPECT_EQ(u[1].size, 7600);
    EXPECT_EQ(u[1].date, QDate(2002, 1, 15));
    EXPECT_EQ(u[2].size, 14); // no group column
    EXPECT_EQ(u[2].attributes, QStringLiteral("AR"));
    EXPECT_EQ(u[2].date, QDate(2001, 12, 24)); // a date ahead of today is last year's
    EXPECT_EQ(u[2].time, QTime(9, 5));
    // Only the link's own name is kept; the arrow and its target are cut off.
    EXPECT_EQ(u[3].name, QStringLiteral("neu"));
    EXPECT_EQ(u[4].name, QStringLiteral("Datei mit Blanks.txt"));

    const QByteArray dos = "01-15-02  10:30AM       <DIR>          tessaZelvi\r\n"
                           "01-15-02  01:05PM                 7600 sp150102.exe\r\n"
                           "12-24-1999  12:00AM                 14 version.dat\r\n";
    const QList<FtpEntry> w = net::parseListing(dos, false, today);
    ASSERT_EQ(w.size(), 3);
    EXPECT_TRUE(w[0].isDirectory);
    EXPECT_EQ(w[1].size, 7600);
    // The order is month, day, year, and the two-digit 02 becomes 2002; the last line gives its
    // year in four digits.
    EXPECT_EQ(w[1].date, QDate(2002, 1, 15));
    EXPECT_EQ(w[1].time, QTime(13, 5));
    EXPECT_EQ(w[2].date, QDate(1999, 12, 24));
    // In the twelve-hour clock 12:00AM is midnight, while 01:05PM above becomes 13:05.
    EXPECT_EQ(w[2].time, QTime(0, 0));

    const QByteArray mlsd = "type=cdir;modify=20020115103000; .\r\n"
                            "type=pdir;modify=20020115103000; ..\r\n"
                            "Type=file;Size=14;Modify=20020115103000;Perm=rw; version.dat\r\n"
                            "type=dir;perm=el; alt\r\n"
                            "type=file;size=3;perm=r; Name; mit Semikolon\r\n"
                            "type=file;size=5;\r\n";
    const QList<FtpEntry> m = net::parseListing(mlsd, true, today);
    // The entries for the directory itself and its parent and the line without a name are dropped,
    // leaving three of six. The names of the facts may be written in any case.
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m[0].name, QStringLiteral("version.dat"));
    EXPECT_EQ(m[0].size, 14);
    EXPECT_EQ(m[0].attributes, QStringLiteral("A"));
    // MLSD gives times in UTC and the entries hold local time. Converting the expected value the
    // same way makes the test pass in any time zone.
    const QDateTime local = QDateTime(QDate(2002, 1, 15), QTime(10, 30), Qt::UTC).toLocalTime();
    EXPECT_EQ(m[0].date, local.date());
    EXPECT_EQ(m[0].time, local.time());
    EXPECT_TRUE(m[1].isDirectory);
    // The permissions "el" allow entering and listing but no change, hence the R; "rw" above
    // allows writing and gives none.
    EXPECT_EQ(m[1].attributes, QStringLiteral("DR"));
    EXPECT_EQ(m[1].size, -1);
    // The facts end at the first blank, so a later semicolon belongs to the name.
    EXPECT_EQ(m[2].name, QStringLiteral("Name; mit Semikolon"));

    // Names that are not UTF-8 are Windows-1252.
    const QList<FtpEntry> l = net::parseListing("type=file;size=1; Gr\xfc\xdf" "e.txt\r\n", true, today);
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0].name, QStringLiteral("Grüße.txt"));
}

TEST(FtpParsers, ErrorMessages)
{
    EXPECT_TRUE(net::errorMessage(0).isEmpty());
    // A number without a message gives an empty text, just as 0 does, and no made-up one.
    EXPECT_TRUE(net::errorMessage(4711).isEmpty());
    EXPECT_FALSE(net::errorMessage(net::error::Timeout).isEmpty());
}
