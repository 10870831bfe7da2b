#pragma once
// An FTP client session in the manner of the WinINet FTP functions the system was written
// against: connect once, change the remote directory, list it, open one remote file and read it
// block by block, close. Built on libcurl's multi interface and driven from the caller's thread:
// every operation waits for the network in short slices and calls the event pump between them,
// so a GUI stays painted while it talks to the server.
//
// - Transport: explicit FTPS (AUTH TLS) is used whenever the server offers it, plain FTP
//   otherwise (TlsMode::Try). The server's certificate is verified against the system's
//   certificate store (or the CA file of the options); a certificate that does not verify ends
//   the connection, it is never accepted silently.
// - The password is kept only for the session (the server may have to be logged into again after
//   an aborted transfer), handed to libcurl as an option, never put into a URL, an error text or
//   a log, and wiped when the session closes.
// - Errors carry WinINet's numbers (ERROR_INTERNET_*), so that callers that turn a number into a
//   message keep their vocabulary; lastErrorText() adds what the server or libcurl said.
// - One remote file can be open at a time; while it is open the session does nothing else
//   (ERROR_FTP_TRANSFER_IN_PROGRESS), as with WinINet.
// - A download runs to the end of what the server sends: the size the server announces is
//   reported (announcedSize), never used to cut the transfer short, so that a caller who knows
//   what to expect sees a transfer of another length.
// - A deadline bounds a whole session: each reply may take up to the options' timeout, but no
//   operation waits past the deadline (a server that answers every reply just in time cannot
//   hold the caller for minutes).
#include <QByteArray>
#include <QDate>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>

namespace orbi::net {

// WinINet error numbers of the failures this client reports.
namespace error {
inline constexpr int None = 0;
inline constexpr int OutOfHandles = 12001;
inline constexpr int Timeout = 12002;
inline constexpr int ExtendedError = 12003; // the server refused; lastErrorText() has its answer
inline constexpr int InternalError = 12004;
inline constexpr int InvalidUrl = 12005;
inline constexpr int NameNotResolved = 12007;
inline constexpr int LoginFailure = 12015;
inline constexpr int OperationCancelled = 12017;
inline constexpr int IncorrectHandleState = 12019;
inline constexpr int CannotConnect = 12029;
inline constexpr int ConnectionAborted = 12030;
inline constexpr int ConnectionReset = 12031;
inline constexpr int InvalidCa = 12045;
inline constexpr int SecurityChannelError = 12157;
inline constexpr int FtpTransferInProgress = 12110;
inline constexpr int FtpDropped = 12111;
} // namespace error

// The text of an error number as the system's message table gives it (German, as the system
// speaks); empty for 0 and for numbers without a text.
QString errorMessage(int code);

enum class TlsMode {
    Try,     // AUTH TLS when the server offers it, plain otherwise
    Require, // no connection without TLS
    Off,     // plain FTP only
};

struct FtpOptions {
    int connectTimeoutMs = 30000;  // establishing the control connection
    int responseTimeoutMs = 60000; // waiting for any answer of the server
    int stallTimeoutMs = 60000;    // a transfer that moves no byte for this long is given up
    TlsMode tls = TlsMode::Try;
    QString caFile; // certificates to trust instead of the system's store (a private server's)
};

// One entry of a remote directory listing. The attribute text follows the local listings: "A"
// for files, "D" for folders, "R" added when read-only, "H" when the name begins with '.'.
struct FtpEntry {
    QString name;
    qint64 size = -1; // -1 when the server did not say
    QDate date;       // local time
    QTime time;
    QString attributes;
    bool isDirectory = false;
};

// Parses a directory listing: MLSD lines ("type=file;size=5;modify=20020115103000; name"),
// or LIST lines in the Unix ("-rw-r--r-- 1 u g 5 Jan 15 10:30 name") or DOS/IIS
// ("01-15-02  10:30AM  5 name", "<DIR>") form. Lines it cannot read and the "." and ".."
// entries are skipped. Names are UTF-8 when valid, else Windows-1252.
QList<FtpEntry> parseListing(const QByteArray& listing, bool mlsd, const QDate& today = QDate::currentDate());

// "host", "host:port", "[v6::1]:port", also with a leading "ftp://" and a trailing "/". nullopt
// for anything else (a path, user information, blanks or control characters).
struct HostPort {
    QString host;
    int port = 21;
};
std::optional<HostPort> parseHostPort(const QString& text, int defaultPort = 21);

class FtpFile; // a remote file opened for reading (owned by the client)

class FtpClient {
public:
    // The agent name is informational (the server never sees it); the port is used when the host
    // given to connect() names none.
    explicit FtpClient(const QString& agent = QString(), int port = 21);
    virtual ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    QString agent() const;
    int port() const;
    void setOptions(const FtpOptions& options);
    const FtpOptions& options() const;

    // Called between the network waits of every operation (about every 50 ms, and at least once
    // per wait); returning false cancels the operation (OperationCancelled).
    using EventPump = std::function<bool()>;
    void setEventPump(EventPump pump);
    // Every operation that waits for the server past this deadline ends with Timeout, and none
    // starts once it has passed; libcurl's own timeouts are cut to what remains. Forever (the
    // default) leaves only the options' timeouts.
    void setDeadline(QDeadlineTimer deadline);
    QDeadlineTimer deadline() const;
    // Bytes received so far by the open file's transfer and the size the server announced
    // (-1 while unknown).
    using ProgressHandler = std::function<void(qint64 received, qint64 total)>;
    void setProgressHandler(ProgressHandler handler);

    // Logs in (the login directory becomes the current remote directory). The host may name a
    // port ("host:port", see parseHostPort). False with the error set when the server cannot be
    // reached, refuses the login or the TLS negotiation fails.
    bool connect(const QString& host, const QString& user, const QString& password);
    bool isConnected() const;
    // Closes the open file and the session; wipes the password. Nothing happens without one.
    void close();
    // True when the last exchange with the server ran over TLS.
    bool usesTls() const;

    // Changes the remote directory: "a/b" below the current one, "/a" from the server's root,
    // ".." one up. The server is asked; false (nothing changed) when it refuses. An empty text
    // changes nothing and succeeds.
    bool setCurrentDirectory(const QString& directory);
    // The current remote directory relative to the login directory ("" for the login directory;
    // "/x/y" when it was set from the root).
    QString currentDirectory() const;

    // Every entry of the current remote directory (MLSD, else LIST); nullopt on failure.
    std::optional<QList<FtpEntry>> list();

    // Opens a remote file of the current directory for reading; the server has accepted the
    // download when a handle comes back. nullptr with the error set otherwise.
    FtpFile* openFile(const QString& name);
    // Reads up to maxBytes: fewer only at the end of the file (0 once it is reached); -1 when the
    // transfer failed (the bytes still buffered are dropped: the transfer is broken). The end of
    // the file is where the server ends the transfer, whatever size it announced.
    qint64 read(FtpFile* file, char* buffer, qint64 maxBytes);
    // Ends the file's transfer (aborting it when unfinished) and frees the handle. False for a
    // handle this client does not know.
    bool closeFile(FtpFile* file);
    // The size the server announced for the open file's transfer (its answer to SIZE, else the
    // size in its transfer reply), -1 while unknown.
    qint64 announcedSize(const FtpFile* file) const;

    int lastErrorCode() const;
    // Whether the last error is the deadline's (see setDeadline).
    bool deadlineRanOut() const;
    // The text of the last error: the message of its number and what the server answered; empty
    // after a success.
    QString lastErrorText() const;
    // Lets a caller report a failure of its own through the same channel (a local file that
    // could not be written, an incomplete download).
    void setLastError(int code, const QString& text);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace orbi::net
