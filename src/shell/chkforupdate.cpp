#include "shell/chkforupdate.h"

#include "shell/activexsystem.h"
#include "shell/myftp.h"

#include "core/funApp.h"
#include "maker/registry_functions.h"
#include "maker_ui/wdlgextras.h"
#include "platform/text/cp1252.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace orbi::shell {

using namespace orbi::ui;

namespace {

bool g_running = false;

struct RunningScope {
    RunningScope() { g_running = true; }
    ~RunningScope() { g_running = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;
};

// Only files count: a folder named "version.dat" is no version file.
QList<net::FtpEntry> filesOf(const QList<net::FtpEntry>& entries)
{
    QList<net::FtpEntry> files;
    for (const net::FtpEntry& e : entries) {
        if (!e.isDirectory)
            files << e;
    }
    return files;
}

// The remote version text: up to 100 bytes in a buffer of blanks, the text ending at a NUL,
// trailing blanks and line breaks removed.
QString remoteVersionText(const char* buffer, qint64 count)
{
    QByteArray bytes(100, ' ');
    std::memcpy(bytes.data(), buffer, size_t(std::min<qint64>(count, 100)));
    QString text = text::fromCp1252(bytes);
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        text.truncate(nul);
    while (!text.isEmpty() && QStringView(u" \t\r\n").contains(text.back()))
        text.chop(1);
    return text;
}

UpdateCheckResult talkToServer(MYFTP& ftp, const VersionParts& local, const QDate& localDate, const QString& directory)
{
    // 4. The update directory and its one version file.
    if (!directory.isEmpty() && !ftp.SETCURDIR(directory))
        return UpdateCheckResult::NoUpdateDirectory;
    const QList<net::FtpEntry> versionFiles = filesOf(ftp.DIRECTORY(QStringLiteral("version.dat")));
    if (versionFiles.size() != 1)
        return UpdateCheckResult::NoVersionFile;

    // 5. and 6. The remote version text.
    net::FtpFile* handle = ftp.OPENFILE(versionFiles.first().name);
    if (!handle)
        return UpdateCheckResult::VersionFileUnreadable;
    char buffer[100];
    const qint64 count = ftp.READFILE(handle, buffer, sizeof buffer);
    ftp.CLOSEFILE(handle);
    if (count < 0)
        return UpdateCheckResult::VersionFileUnreadable;
    const VersionParts remote = SPLITVERSION(remoteVersionText(buffer, count));
    const QDate remoteDate = RELEASEDATE(remote.dateText);
    if (!remote.ok || !remoteDate.isValid())
        return UpdateCheckResult::BadVersionText;

    // 7. The service-pack file: a name of exactly that form, nothing else.
    const QString servicePack = SERVICEPACKFILE(remote.dateText);
    if (servicePack.isEmpty())
        return UpdateCheckResult::BadVersionText;

    // 8. Only a newer release of the same edition is offered.
    if (local.edition != remote.edition)
        return UpdateCheckResult::OtherEdition;
    if (!(localDate < remoteDate))
        return UpdateCheckResult::NotNewer;

    // 9. A pack fetched before is not fetched again; the server must have it and know its size.
    const QString localPath = core::gcDBKPath + servicePack;
    if (vfs::isFile(localPath))
        return UpdateCheckResult::AlreadyDownloaded;
    const QList<net::FtpEntry> packs = filesOf(ftp.DIRECTORY(servicePack));
    if (packs.isEmpty() || packs.first().size < 0)
        return UpdateCheckResult::NoServicePack;
    const qint64 size = packs.first().size;

    // 10. The planner decides about the download; the time that takes is the planner's, not the
    // server's.
    const QString question = QStringLiteral("Ich habe das Servicepack ") + remote.dateText
                             + QStringLiteral("\r\nzum Download gefunden!\r\nSoll ich das Servicepack (")
                             + QString::number(size) + QStringLiteral(" Bytes) jetzt herunterladen?");
    const QDeadlineTimer deadline = ftp.deadline();
    const qint64 left = deadline.isForever() ? -1 : std::max<qint64>(0, deadline.remainingTime());
    const int answer = questionBox(nullptr, kServicePackTitle, question);
    ftp.setDeadline(left < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(left));
    if (answer != id::YES)
        return UpdateCheckResult::Declined;

    // 11. The file is only offered: the planner starts it after the program has ended.
    if (ftp.GETLOWLEVEL(packs.first().name, size, localPath, false)) {
        infoBox(nullptr, kServicePackTitle,
                QStringLiteral("Nach Beenden von Orbiplan Tessaron Zelvi\r\nkönnen Sie das Servicepack ")
                    + remote.dateText + QStringLiteral(" durch Start der Datei \r\n\r\n") + localPath
                    + QStringLiteral("\r\n\r\ninstallieren."));
        return UpdateCheckResult::Downloaded;
    }
    infoBox(nullptr, kServicePackTitle,
            QStringLiteral("Ich konnte das Servicepack ") + remote.dateText + QStringLiteral("\r\nnicht speichern!\r\n(Fehler: ")
                + ftp.ERRORMSG() + QLatin1Char(')'));
    return UpdateCheckResult::DownloadFailed;
}

} // namespace

VersionParts SPLITVERSION(const QString& versionText)
{
    VersionParts parts;
    const qsizetype blank = versionText.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return parts;
    parts.edition = versionText.left(blank);
    parts.dateText = versionText.mid(blank + 1);
    parts.ok = true;
    return parts;
}

QDate RELEASEDATE(const QString& dateText)
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    if (!sixDigits.match(dateText).hasMatch())
        return QDate();
    const int day = dateText.mid(0, 2).toInt();
    const int month = dateText.mid(2, 2).toInt();
    int year = dateText.mid(4, 2).toInt();
    year += year < 50 ? 2000 : 1900;
    return QDate(year, month, day);
}

QString SERVICEPACKFILE(const QString& dateText)
{
    static const QRegularExpression form(QStringLiteral("^sp[0-9]{6}\\.exe$"));
    const QString name = QStringLiteral("sp") + dateText + QStringLiteral(".exe");
    return form.match(name).hasMatch() ? name : QString();
}

QString UPDATEDIRECTORY(const QString& ftpDir, const QString& edition)
{
    QString directory = ftpDir;
    const bool zelvi = edition == QLatin1String("Zelvi");
    if (zelvi && !directory.isEmpty() && !directory.endsWith(QLatin1Char('/')) && !directory.endsWith(QLatin1Char('\\')))
        directory += QLatin1Char('/');
    if (zelvi)
        directory += QStringLiteral("tessaZelvi/");
    return directory;
}

bool UPDATECHECKRUNNING() { return g_running; }

int UPDATECHECKLIMIT()
{
    constexpr int kDefaultSeconds = 60;
    bool ok = false;
    const int seconds =
        maker::RegistryReadString(QStringLiteral("CU"), maker::kExtrasKey, kUpdateTimeLimitValue).trimmed().toInt(&ok);
    return (ok && seconds > 0 && seconds <= 24 * 3600 ? seconds : kDefaultSeconds) * 1000;
}

UpdateCheckResult CHKFORUPDATE()
{
    if (g_running)
        return UpdateCheckResult::AlreadyRunning;
    RunningScope running;

    // 1. The local version.
    const VersionParts local = SPLITVERSION(core::GETVERSION());
    const QDate localDate = RELEASEDATE(local.dateText);
    if (!local.ok || !localDate.isValid())
        return UpdateCheckResult::NoLocalVersion;

    // 2. The update directory.
    const QString directory = UPDATEDIRECTORY(
        maker::RegistryReadString(QStringLiteral("LM"), core::kRegistryKey, QStringLiteral("FTPDir")), local.edition);

    // 3. The connection, with the settings' server; none without all three settings.
    const maker::UpdateServer server = maker::READUPDATESERVER();
    if (server.host.isEmpty() || server.user.isEmpty() || server.password.isEmpty())
        return UpdateCheckResult::NoServerSettings;
    MYFTP ftp(QStringLiteral("Orbiplan"));
    // The password goes over TLS only; a server the settings explicitly allow plain FTP for is
    // the one exception, and the log says so every time.
    net::FtpOptions options = ftp.options();
    options.tls = server.allowPlain ? net::TlsMode::Try : net::TlsMode::Require;
    ftp.setOptions(options);
    if (server.allowPlain)
        core::LOGGING(QStringLiteral("Warnung: der Update-Server %1 darf das Passwort unverschlüsselt erhalten").arg(server.host));
    const int limit = UPDATECHECKLIMIT();
    ftp.setDeadline(QDeadlineTimer(limit));
    UpdateCheckResult result = UpdateCheckResult::NoConnection;
    if (ftp.CONNECTREMOTE(server.host, server.user, server.password)) {
        result = talkToServer(ftp, local, localDate, directory);
        // 12. The connection ends whatever the talk gave.
        ftp.CLOSEREMOTE();
    }
    const bool offered = result == UpdateCheckResult::Declined || result == UpdateCheckResult::Downloaded
                         || result == UpdateCheckResult::DownloadFailed;
    if (!offered && ftp.ERRORCODE() == net::error::Timeout && (ftp.deadline().hasExpired() || ftp.deadlineRanOut())) {
        core::LOGGING(QStringLiteral("Servicepack-Prüfung: der Update-Server %1 hat nicht innerhalb von %2 s geantwortet")
                          .arg(server.host)
                          .arg(limit / 1000));
        return UpdateCheckResult::TimedOut;
    }
    return result;
}

void INSTALLUPDATECHECK()
{
    updateCheck().install([] { CHKFORUPDATE(); });
}

} // namespace orbi::shell
