#pragma once
// Windows-form virtual paths ("C:\PROJEKTE\NORD\ZEICHNUNGEN\") and the one boundary where they
// become host paths. Tables, the registry, INI files, export files and AutoCAD commands carry
// virtual paths, so data stays exchangeable with Windows installations.
//
// - A drive map sends each letter to a host directory. Default: C: = the user's home, Z: = "/".
//   More letters come from the settings (see loadDriveMapFromSettings) or from setDrive.
// - Names resolve without regard to case, component by component, an exact match first. A
//   component that does not exist keeps the spelling it was given (new files are created so).
// - The current drive and the current directory of each drive are process state; nothing here
//   ever calls chdir.
// The system calls these from the GUI thread; one lock guards the state all the same, so a worker
// thread may resolve paths too (the current drive and directories are process-wide, as on
// Windows).
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QTime>

#include <optional>

namespace orbi::vfs {

// ---- drive map -------------------------------------------------------------------------------
// Letters are case-insensitive; hostRoot must be an absolute host directory.
void setDrive(QChar letter, const QString& hostRoot);
void removeDrive(QChar letter);
// Letter (upper case) -> absolute host directory without trailing '/' (except "/").
QMap<QChar, QString> drives();
// Restores the default map (C: = $HOME, Z: = /), current drive C:, every current directory "\".
void resetToDefaults();
// Adds the letters of the settings: QSettings("Maltrix", "TessaronZelvi"), group "Drives",
// key = letter, value = host directory; then the environment variable ORBI_DRIVES
// ("D=/srv/plan;E=/mnt/x"), which wins.
void loadDriveMapFromSettings();

// ---- current drive and directory ---------------------------------------------------------------
QChar currentDrive(); // upper case letter
bool setCurrentDrive(QChar letter); // false when the letter is not mapped
// Current directory of a drive (default: the current drive), "\" form with leading and trailing
// backslash, without the drive: "\PLAN\DATEN\".
QString currentDirectory(QChar drive = QChar());
// Like SetCurrentDirectory: "X:\A\B" (also changes the current drive), "\A\B" (root of the
// current drive) or "A\B" (relative). False, and nothing changed, when the folder does not exist.
bool setCurrentDirectory(const QString& path);

// ---- path algebra (pure, no file system access) ------------------------------------------------
// Completes a virtual path: adds the current drive and directory, resolves "." and "..",
// turns '/' into '\', collapses doubled separators; keeps a trailing backslash when given.
// "..": never climbs above the drive root.
QString absolute(const QString& path);
bool isAbsolute(const QString& path); // "X:\..." form
// Drive letter of an absolute path, or a null QChar.
QChar driveOf(const QString& path);
// "C:\A\B.TXT" -> "C:\A\"; "C:\A\" -> "C:\A\"
QString directoryOf(const QString& path);
// "C:\A\B.TXT" -> "B.TXT"
QString fileNameOf(const QString& path);
// A character no file or folder name may hold: a control character, a path separator, the drive
// colon or one of the characters Windows refuses in names (*?"<>|).
bool refusedInFileName(QChar c);
// Whether a name typed by a user can stand as one file or folder name: not empty, no path
// separator, drive colon, control character or character Windows refuses in names (*?"<>|),
// not "." or "..", no trailing blank or dot (Windows drops those, so two names would meet).
bool isFileNamePart(const QString& name);
// The name made into one such part: every refused character becomes '_', trailing blanks and
// dots go, and what is left empty or only dots becomes "_".
QString toFileNamePart(const QString& name);

// ---- the boundary ------------------------------------------------------------------------------
// The host path of a virtual path (completed by absolute()); components are matched without
// regard to case against what exists; a missing tail keeps the given spelling. nullopt when the
// drive is not mapped. The host path has no trailing '/' (except the root "/").
std::optional<QString> toHost(const QString& virtualPath);
// The virtual form of an absolute host path through the longest matching drive root, with
// backslashes; a directory (existing) gets a trailing backslash only when the host path had a
// trailing '/'. nullopt when no drive root covers it.
std::optional<QString> toVirtual(const QString& hostPath);

// ---- file system operations on virtual paths -------------------------------------------------
bool exists(const QString& path);
bool isFile(const QString& path);
bool isDirectory(const QString& path);

// One row of a directory listing (the maker's MyDir): name as on disk, size in bytes,
// modification date and time, attribute text ("A" for files, "D" for folders, "R" added when
// read-only, "H" when the name begins with '.').
struct DirEntry {
    QString name;
    qint64 size = 0;
    QDate date;
    QTime time;
    QString attributes;
    bool isDirectory = false;
};
// True when a file name matches a Windows wildcard pattern ("*.DWG", "?.TXT", "*.*"), without
// regard to case; as Windows matches, "*.*" and "X*.*" also match names without a dot, and a '?'
// before a period or at the end may match nothing ("AB??" matches "AB").
bool matchesWildcard(const QString& name, const QString& pattern);

// Lists the files matching a mask such as "C:\PLAN\*.DWG" ('*' and '?' as Windows matches them,
// without regard to case; "*.*" matches every name). Folders are left out unless withDirectories.
// No count limit. Order: names compared without regard to case.
QList<DirEntry> list(const QString& mask, bool withDirectories = false);

// Each returns false on failure and sets lastError().
bool copyFile(const QString& from, const QString& to, bool replace = false);
bool rename(const QString& from, const QString& to); // never replaces an existing target
// rename(2) of host paths that never replaces an existing target, decided at the moment of the
// rename (RENAME_NOREPLACE, else link and unlink): 0, or the errno (EEXIST when the target is
// there).
int renameHostNoReplace(const QString& fromHost, const QString& toHost);
bool remove(const QString& path); // a file
bool makeDirectory(const QString& path); // one level, like CreateDirectory
bool makePath(const QString& path); // every missing level
bool removeDirectory(const QString& path); // an empty folder
// Free bytes on the host file system behind a drive; nullopt when the drive is not mapped.
std::optional<qint64> freeSpace(QChar drive);
QString lastError();

} // namespace orbi::vfs
