#pragma once
// The service-pack check (CHKFORUPDATE): asks the maker's update server over FTP whether a newer
// service pack of the installed edition exists, and offers to download it into the work
// directory. It installs nothing and runs nothing: after a download it tells the planner which
// file to start once the program has ended.
//
// The update server's host, user name and password are settings (see maker/wdlgextras.h); there
// are no built-in values, and without all three the check does nothing. The host may name a
// port ("ftp.example.de:2121"). The update directory is HKEY_LOCAL_MACHINE "FTPDir" (relative to
// the FTP login directory), followed by "tessaZelvi/" for the edition Zelvi.
//
// Only one check runs at a time, and the program cannot be ended while one runs
// (UPDATECHECKRUNNING).
//
// The check runs in the GUI thread, whose windows keep painting while it waits for the server
// (the FTP class pumps their events; the planner's input waits). It has one time limit for the
// whole talk with the server (UPDATECHECKLIMIT, 60 s unless the setting says otherwise), however
// fast each single reply: a check that runs out of it before anything was offered ends silently
// like any other failure to reach the server (the log says so); a download that runs out of it
// fails with the check's failure box. The time the planner takes over the question does not
// count.
#include <QDate>
#include <QString>

namespace orbi::shell {

inline const QString kServicePackTitle = QStringLiteral("Orbiplan Tessaron Zelvi Servicepack");

// How a check ended; its callers ignore it, tests read it.
enum class UpdateCheckResult {
    AlreadyRunning,      // another check was running; this one did nothing
    NoLocalVersion,      // no usable local version text (edition, blank, six-digit date)
    NoServerSettings,    // host, user name or password not set
    NoConnection,        // the server could not be reached or refused the login
    NoUpdateDirectory,   // the update directory does not exist on the server
    NoVersionFile,       // no "version.dat", or several
    VersionFileUnreadable,
    BadVersionText,      // the remote text has no blank, or its date is not six digits of a date
    OtherEdition,
    NotNewer,
    AlreadyDownloaded,   // the service-pack file already lies in the work directory
    NoServicePack,       // the server does not list the service-pack file (or not its size)
    Declined,            // the planner answered No
    TimedOut,            // the time limit ran out before anything was offered
    Downloaded,
    DownloadFailed,
};

UpdateCheckResult CHKFORUPDATE();

// Makes CHKFORUPDATE the check of the start-up's edition check and of the main window's TEST.
void INSTALLUPDATECHECK();

// True while a check runs (its download included).
bool UPDATECHECKRUNNING();

// The check's time limit in milliseconds: HKEY_CURRENT_USER Extras "Update-Zeitlimit", whole
// seconds above 0; 60 s when it is not set or not such a number.
inline const QString kUpdateTimeLimitValue = QStringLiteral("Update-Zeitlimit");
int UPDATECHECKLIMIT();

// ---- the pieces of the check ----------------------------------------------------------------------
// A version text split at its first blank: the edition before it, the date text after it. ok is
// false when the text has no blank.
struct VersionParts {
    QString edition;
    QString dateText;
    bool ok = false;
};
VersionParts SPLITVERSION(const QString& versionText);

// The release date of a date text ddmmyy (two-digit years 00-49 are 20xx, 50-99 are 19xx); an
// invalid date unless the text is exactly six digits 0-9 of a real date.
QDate RELEASEDATE(const QString& dateText);

// "sp" + date text + ".exe"; empty when the result would not be "sp" + six digits + ".exe".
QString SERVICEPACKFILE(const QString& dateText);

// The update directory: "FTPDir", followed by "tessaZelvi/" for the edition Zelvi (with a "/"
// between them when "FTPDir" ends without one).
QString UPDATEDIRECTORY(const QString& ftpDir, const QString& edition);

} // namespace orbi::shell
