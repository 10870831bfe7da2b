#pragma once
// The FTP class of the shell (module myFTP): the platform's FTP client under the names the system
// calls it by, plus GETLOWLEVEL, which copies one remote file block by block into a local file
// while the small progress dialog WDLGMYFTP shows how far it got, and INETERRORMSG, the text of
// an Internet error number.
//
// A download is written under a temporary name beside its target and takes the target's name
// only once exactly the expected size has arrived: a broken, short or longer transfer never
// leaves a file under the final name. The program never runs what it downloads.
#include "core_ui/mydatawindow.h"
#include "platform/net/ftpclient.h"

#include "platform/base/service.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QProgressBar;

namespace orbi::shell {

// The text of an error number: the system's message for it, "Internet Error " + the number when
// there is none, empty for 0.
QString INETERRORMSG(int code);

// ---- the progress dialog ------------------------------------------------------------------------
class WDLGMYFTP_VO : public core::MYDIALOGWINDOW {
    Q_OBJECT
public:
    explicit WDLGMYFTP_VO(QWidget* owner, const QVariant& unused = QVariant());
    static const ui::DialogResource& resource();

public Q_SLOTS:
    // The download ends the dialog; neither Escape nor the close button does.
    void reject() override {}
};

class WDLGMYFTP : public WDLGMYFTP_VO {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Datei--Download...");

    explicit WDLGMYFTP(QWidget* owner);
    // The progress bar (PBDOWNLOAD).
    QProgressBar* FTPBAR() const;
    // The status line (FTDOWNLOAD).
    void FTPSTATUS(const QString& text);
    QString status() const;
};

// ---- the FTP class ------------------------------------------------------------------------------
class MYFTP : public net::FtpClient {
public:
    static constexpr int kBlockSize = 2500;
    // Windows' numbers of the local failures a download reports through ERRORMSG.
    static constexpr int kErrorCannotMake = 82;  // the local file cannot be created
    static constexpr int kErrorWriteFault = 29;  // the local file cannot be written

    // The service-pack check passes the agent name "Orbiplan". While an operation waits for the
    // server, pending window events are painted (user input waits).
    explicit MYFTP(const QString& agent, int port = 21);
    ~MYFTP() override;

    // Opens the connection; the host may name a port ("host:port"). True when logged in.
    bool CONNECTREMOTE(const QString& host, const QString& user, const QString& password);
    bool SETCURDIR(const QString& directory);
    QString GETCURDIR() const;
    // The entries of the current remote directory whose names match the pattern ("*.*" when
    // none is given; Windows wildcards, without regard to case): name, size in bytes, date, time
    // and attribute text. Empty when the listing fails.
    QList<net::FtpEntry> DIRECTORY(const QString& pattern = QStringLiteral("*.*"));
    // A handle of the opened remote file, or none.
    net::FtpFile* OPENFILE(const QString& name);
    // Reads up to `count` bytes (fewer only at the end of the file); -1 when the read failed.
    qint64 READFILE(net::FtpFile* handle, char* buffer, qint64 count);
    bool CLOSEFILE(net::FtpFile* handle);
    // The text of the last error (empty after a success).
    QString ERRORMSG() const;
    int ERRORCODE() const;
    void CLOSEREMOTE();

    // Downloads one remote file of the current remote directory into a local path (virtual, or
    // an absolute host path) while WDLGMYFTP shows the progress. True only when exactly `size`
    // bytes arrived and the file lies under the local path; otherwise nothing is left under
    // that name and ERRORMSG tells why. A server that sends more is not read further. The fourth
    // argument is not used.
    bool GETLOWLEVEL(const QString& remoteName, qint64 size, const QString& localPath, bool unused = false);

    // True while a GETLOWLEVEL runs anywhere in the program.
    static bool DOWNLOADRUNNING();

    // Told after each block with the dialog as it then shows (tests follow the progress here).
    using ProgressObserver = std::function<void(const WDLGMYFTP& dialog)>;
    static Service<ProgressObserver>& progressObserver();
};

} // namespace orbi::shell
