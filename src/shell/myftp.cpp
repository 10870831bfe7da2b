/*
 * Adds file download with a progress dialog to the FTP client, under the method names the
 * service-pack check uses. Most MYFTP methods pass straight to the base class; GETLOWLEVEL does
 * the real work. It opens the remote file and a temporary local one, copies block by block while
 * it updates the dialog, and lets the local file take its final name only when the byte count is
 * exact. Failures end up in the client's last error, which ERRORCODE and ERRORMSG read, so a
 * caller should fetch them before it makes further calls on the same object.
 */
#include "shell/myftp.h"

#include "shell/activexsystem.h"
#include "shell/myshell.h"

#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSaveFile>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace orbi::shell {

using namespace orbi::ui;

namespace {

// A count rather than a flag: events are handled during a download, and if a second one started
// there, its end must not report the first as finished.
int g_downloads = 0;

struct DownloadScope {
    DownloadScope() { ++g_downloads; }
    ~DownloadScope() { --g_downloads; }
    DownloadScope(const DownloadScope&) = delete;
    DownloadScope& operator=(const DownloadScope&) = delete;
};

// A path that starts with "/" is taken as a host path already; anything else must be a virtual
// path on a mapped drive, or the result is empty.
std::optional<QString> hostPathOf(const QString& localPath)
{
    if (localPath.startsWith(QLatin1Char('/')))
        return localPath;
    return vfs::toHost(localPath);
}

QString statusText(const QString& name, qint64 size)
{
    return QStringLiteral("Download von Datei ") + name + QStringLiteral(" (") + QString::number(size)
           + QStringLiteral(" Bytes)");
}

QString statusText(const QString& name, qint64 received, qint64 size)
{
    return QStringLiteral("Download von Datei ") + name + QStringLiteral(" (") + QString::number(received)
           + QStringLiteral(" von ") + QString::number(size) + QStringLiteral(" Bytes)");
}

QWidget* applicationWindow()
{
    TSRZELVI* application = APPLICATIONOBJECT();
    return application ? application->mainWindow() : nullptr;
}

} // namespace

// The FTP client's own text wins, then the few system codes listed here, and last "Internet Error"
// with the number. Code 0 means no error and gives an empty text.
QString INETERRORMSG(int code)
{
    if (code == 0)
        return QString();
    QString text = net::errorMessage(code);
    if (text.isEmpty()) {
        switch (code) {
        case MYFTP::kErrorWriteFault:
            text = QStringLiteral("Das System kann nicht auf das angegebene Gerät schreiben.");
            break;
        case MYFTP::kErrorCannotMake:
            text = QStringLiteral("Die Datei bzw. das Verzeichnis konnte nicht erstellt werden.");
            break;
        case 112: // ERROR_DISK_FULL
            text = QStringLiteral("Auf dem Datenträger ist nicht genug Speicherplatz vorhanden.");
            break;
        default:
            break;
        }
    }
    return text.isEmpty() ? QStringLiteral("Internet Error %1").arg(code) : text;
}

// ---- WDLGMYFTP ----------------------------------------------------------------------------------

const DialogResource& WDLGMYFTP_VO::resource()
{
    // Built once, on first use. FTPBAR, FTPSTATUS and status find the controls by these names, so
    // a renamed control must be renamed there too.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdlgMyFTP_VO");
        d.caption = WDLGMYFTP::kCaption;
        d.w = 263;
        d.h = 56;
        d.controls = {
            {100, ControlKind::ProgressBar, QStringLiteral("PBDOWNLOAD"), QString(), 7, 8, 249, 12},
            {101, ControlKind::StaticText, QStringLiteral("FTDOWNLOAD"), QStringLiteral("..."), 7, 28, 249, 20},
        };
        return d;
    }();
    return r;
}

WDLGMYFTP_VO::WDLGMYFTP_VO(QWidget* owner, const QVariant&) : MYDIALOGWINDOW(owner, resource(), false)
{
    // The download ends the dialog; the user cannot close it halfway.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
}

WDLGMYFTP::WDLGMYFTP(QWidget* owner) : WDLGMYFTP_VO(owner) {}

QProgressBar* WDLGMYFTP::FTPBAR() const { return control<QProgressBar>(QStringLiteral("PBDOWNLOAD")); }

void WDLGMYFTP::FTPSTATUS(const QString& text)
{
    if (auto* label = control<QLabel>(QStringLiteral("FTDOWNLOAD")))
        label->setText(text);
}

QString WDLGMYFTP::status() const
{
    auto* label = control<QLabel>(QStringLiteral("FTDOWNLOAD"));
    return label ? label->text() : QString();
}

// ---- MYFTP --------------------------------------------------------------------------------------

MYFTP::MYFTP(const QString& agent, int port) : net::FtpClient(agent, port)
{
    // The check runs in the GUI thread: while it waits for the server the windows repaint, but
    // nothing the user does starts anything meanwhile.
    setEventPump([] {
        // User input is held back, not discarded: Qt keeps it queued until events are processed
        // without this flag.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    });
}

MYFTP::~MYFTP() = default;

bool MYFTP::CONNECTREMOTE(const QString& host, const QString& user, const QString& password)
{
    return connect(host, user, password);
}

bool MYFTP::SETCURDIR(const QString& directory) { return setCurrentDirectory(directory); }

QString MYFTP::GETCURDIR() const { return currentDirectory(); }

// Fetches the whole listing and filters it here. A failed listing gives the same empty result as
// no match, so only the error code can tell them apart. Directories stay in the result; the
// service-pack check drops them itself.
QList<net::FtpEntry> MYFTP::DIRECTORY(const QString& pattern)
{
    const QString mask = pattern.isEmpty() ? QStringLiteral("*.*") : pattern;
    QList<net::FtpEntry> matching;
    const std::optional<QList<net::FtpEntry>> entries = list();
    if (!entries)
        return matching;
    for (const net::FtpEntry& e : *entries) {
        if (vfs::matchesWildcard(e.name, mask))
            matching << e;
    }
    return matching;
}

net::FtpFile* MYFTP::OPENFILE(const QString& name) { return openFile(name); }

qint64 MYFTP::READFILE(net::FtpFile* handle, char* buffer, qint64 count) { return read(handle, buffer, count); }

bool MYFTP::CLOSEFILE(net::FtpFile* handle) { return closeFile(handle); }

QString MYFTP::ERRORMSG() const { return lastErrorText(); }

int MYFTP::ERRORCODE() const { return lastErrorCode(); }

void MYFTP::CLOSEREMOTE() { close(); }

bool MYFTP::DOWNLOADRUNNING() { return g_downloads > 0; }

Service<MYFTP::ProgressObserver>& MYFTP::progressObserver()
{
    static Service<ProgressObserver> slot;
    return slot;
}

// Returns true only when exactly size bytes were received and the file has its final name. The
// last parameter is not used.
bool MYFTP::GETLOWLEVEL(const QString& remoteName, qint64 size, const QString& localPath, bool)
{
    DownloadScope running;

    // 1. to 3. The remote file, the buffer, the local file (under a temporary name until the
    // download is complete).
    net::FtpFile* handle = OPENFILE(remoteName);
    std::vector<char> buffer;
    if (handle)
        buffer.resize(kBlockSize);
    const std::optional<QString> hostPath = hostPathOf(localPath);
    QSaveFile local;
    bool localOpen = false;
    if (handle && hostPath) {
        local.setFileName(*hostPath);
        localOpen = local.open(QIODevice::WriteOnly);
    }
    // When the remote file could not be opened, the client's own error is left in place; only a
    // local failure sets kErrorCannotMake, with "kein Laufwerk" if the drive is not mapped.
    if (!handle || !localOpen) {
        if (handle) {
            CLOSEFILE(handle);
            setLastError(kErrorCannotMake, QStringLiteral("Die Datei %1 kann nicht angelegt werden (%2)")
                                               .arg(localPath, hostPath ? local.errorString()
                                                                        : QStringLiteral("kein Laufwerk")));
        }
        return false;
    }

    // 4. The progress dialog.
    bool result = true;
    // The dialog can be destroyed while events are processed, for example together with its owner,
    // so the pointer is tested again in every round and before the delete.
    QPointer<WDLGMYFTP> dialog = new WDLGMYFTP(applicationWindow());
    QProgressBar* bar = dialog->FTPBAR();
    // Gives one step per read plus the starting value 1. A size of 2.5 blocks means three reads
    // and a maximum of 4; exactly 2 blocks also needs three, because only the empty third read
    // shows the end.
    const qint64 steps = size / kBlockSize + 2;
    bar->setRange(1, int(std::min<qint64>(steps, std::numeric_limits<int>::max())));
    bar->setValue(1);
    dialog->FTPSTATUS(statusText(remoteName, size));
    dialog->SHOW();

    // 5. The blocks, until one comes back short.
    qint64 last = kBlockSize;
    qint64 total = 0;
    // A short block is taken as the end of the file. Should one come early, the size comparison
    // after the loop turns it into a failure.
    while (last == kBlockSize) {
        const qint64 n = READFILE(handle, buffer.data(), kBlockSize);
        if (n < 0) {
            messageBox(nullptr, QStringLiteral("Fehler"), INETERRORMSG(ERRORCODE()), mb::OK);
            result = false;
            break;
        }
        last = n;
        // More than announced is no service pack of that size either: the rest is not fetched.
        if (n > size - total) {
            // Tested before the write, so surplus bytes never reach the disk: with 10 bytes
            // announced and 8 received, a block of 3 exceeds the remaining 2 and stops the
            // transfer.
            setLastError(net::error::ConnectionAborted,
                         QStringLiteral("Der Server sendet mehr als die angekündigten %1 Bytes").arg(size));
            result = false;
            break;
        }
        if (n > 0) {
            if (local.write(buffer.data(), n) != n) {
                setLastError(kErrorWriteFault, QStringLiteral("Die Datei %1 kann nicht geschrieben werden (%2)")
                                                   .arg(localPath, local.errorString()));
                result = false;
                break;
            }
            total += n;
        }
        if (dialog) {
            if (QProgressBar* b = dialog->FTPBAR(); b && b->value() < b->maximum())
                b->setValue(b->value() + 1);
            dialog->FTPSTATUS(statusText(remoteName, total, size));
            if (progressObserver().get())
                progressObserver().get()(*dialog);
        }
        QCoreApplication::processEvents();
    }

    // 6. Complete means exactly the expected size; only then does the file take its name.
    if (result && total != size) {
        // Reached when the data ended early, for instance with 900 of 1000 bytes; too many bytes
        // were already caught in the loop.
        setLastError(net::error::ConnectionAborted,
                     QStringLiteral("Die Übertragung ist unvollständig: %1 von %2 Bytes empfangen")
                         .arg(total)
                         .arg(size));
        result = false;
    }
    // The commit moves the temporary file to its final name. CHKFORUPDATE takes any file at that
    // path for a pack already downloaded, so a partial one there would block every later attempt.
    if (result && !local.commit()) {
        setLastError(kErrorWriteFault, QStringLiteral("Die Datei %1 kann nicht geschrieben werden (%2)")
                                           .arg(localPath, local.errorString()));
        result = false;
    }
    if (!result)
        local.cancelWriting();
    CLOSEFILE(handle);
    if (dialog) {
        dialog->ENDDIALOG(0);
        delete dialog.data();
    }
    return result;
}

} // namespace orbi::shell
