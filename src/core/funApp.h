#pragma once
// Start-up globals and configuration (module funApp): the INI object, the optional log, the
// directory settings of the installation, the counter table, the edit-field brushes and font, the
// values handed to the maker's libraries, the registry defaults written at every start, the log,
// the version text, the texts by number from the language library and a few configuration
// functions.
//
// Paths are virtual (drive letter, backslashes, trailing backslash). The work directory is the
// folder of the program file, in an installation the one named "DBK"; its siblings "SYS", "PRG",
// "GFK", "MNU" and "DGM" replace that last folder name.
#include "platform/base/service.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

namespace orbi::maker {
class INIFILESPEC;
class TS_LOGFILE;
} // namespace orbi::maker

namespace orbi::core {

// ---- program file and work directory ------------------------------------------------------------
// The program file as a virtual path. Set by the program at start (the host path of the running
// executable made virtual); tests set any path. Without a setting, the running executable.
void SETPROGRAMFILE(const QString& virtualPath);
QString PROGRAMFILE();
// The folder of the program file in its own letter case, with a trailing backslash.
QString WORKDIRECTORY();
// The directory of the program file, upper case, with a trailing backslash.
QString GETEXEPATH();

// Sibling of an installation folder: the last folder name "DBK" of the path is replaced by the
// given name ("D:\DBKDATA\DBK\" with "SYS" gives "D:\DBKDATA\SYS\"). Only a last folder named
// exactly "DBK" (or, when caseSensitive is false, "dbk" in any case) is replaced; any other path
// comes back unchanged.
QString SIBLINGPATH(const QString& dbkPath, const QString& name, bool caseSensitive = true);
// The folder that holds an installation folder: the path without its last folder when that folder
// is named exactly "DBK" (or, when caseSensitive is false, "dbk" in any case), ending in a
// backslash ("C:\DBK\A\DBK\" gives "C:\DBK\A\"); any other path comes back unchanged.
QString INSTALLATIONROOT(const QString& dbkPath, bool caseSensitive = true);

// The computer name: the host name up to its first dot, upper case, at most 15 characters.
QString COMPUTERNAME();

// The workstation a project record's ERZEUGER names: the computer name, a backslash and a tag of
// four letters and digits that stands for the folder drive C: is on this computer (by default
// the account's home). Whether a project's folder on C: is there depends on both, so two accounts
// of one computer, each with its own C:, are two workstations; the same account is the same one
// at every start. At most 20 characters, the field's width. The log file keeps the bare computer
// name.
QString WORKSTATION();
// The same for a computer name and the host folder of drive C:.
QString WORKSTATIONOF(const QString& computer, const QString& driveCFolder);

// ---- globals ------------------------------------------------------------------------------------
extern QString gcDBKPath; // the work directory, upper case
extern QString gcSYSPath;
extern QString gcPRGPath;
extern QString gcGFKPath;
extern QString gcMNUPath;
extern QString gcComputerName;
extern bool glLogging;          // "Orbiplan.INI" [System] "Logging" = 1
extern quintptr ghAcadWindow;   // AutoCAD Map's main window once a drawings page found it, else 0
extern QString gcWindowsPath;   // the "Windows directory", with a trailing backslash
extern QString gcSystemPath;    // gcWindowsPath + "SYSTEM32\"
extern QString gcStartDrive;    // "C:\": the drive current at start-up
extern QString gcStartDirectory; // "\PLAN\": the directory current at start-up, without drive

extern QString gcLanguage;    // the registry value "Language", upper case
extern QString gcLanguageLib; // file name of the language library, e.g. "OP_DEUTSCH.DLL"
extern quintptr ghLanguageLib; // handle of the loaded library, 0 when none is loaded

// The INI object on the work directory + "Orbiplan.INI"; nullptr outside INITGLOBALS ...
// DESTROYGLOBALS.
maker::INIFILESPEC* OINI();
// The log object; nullptr when logging is off.
maker::TS_LOGFILE* LOGFILE();
// The counter object on "AUTOINC.DBF" as the counter hook opened it; nullptr while no hook is
// registered.
QObject* DBZAEHLER();

// The counter table of the start-up globals, as INSTALLDBZAEHLER wires the counter class; until
// then none is opened. open gets the virtual file name (work directory + "AUTOINC.DBF") and
// returns the counter object (owned by the hook; released through close).
struct CounterTableHook {
    std::function<QObject*(const QString& autoincFile)> open;
    std::function<void(QObject* counter)> close;
};
Service<CounterTableHook>& counterTableHook();

// ---- start-up and shut-down ---------------------------------------------------------------------
// The start method passes the application object; nothing of it is used here.
void INITGLOBALS(QObject* application = nullptr);
// Writes "WorkDir" (the application object's DEFAULTFILEPATH) and "StandardProfile".
void INITREGISTRY(const QString& defaultFilePath);
// The same, reading the property DEFAULTFILEPATH of the application object (the work directory
// when it has none).
void INITREGISTRY(QObject* application);
void DESTROYGLOBALS();

inline const QString kProductTitle = QStringLiteral("Orbiplan Tessaron Zelvi");
inline const QString kRegistryKey = QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi");
inline const QString kRegistryExtrasKey =
    QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi\\Extras");

// ---- configuration functions --------------------------------------------------------------------
// "*" + name for every key under HKEY_LOCAL_MACHINE "\Software\Classes" whose name begins with
// ".", in the order of the registry.
QStringList GETFILETYPES();
// There is no control file to register here: the control lives in the program. With the file
// present the "registration" succeeds when our preview component is available; a missing file
// is reported in a warning box (text 60801) and fails. Returns the success.
bool REGISTEROCX(const QString& file);
// Whether the drawing-preview component can be created. Tests switch it off to drive the
// register-and-try-again road of the callers.
bool PREVIEWCOMPONENTAVAILABLE();
Service<bool>& previewComponentFault();
// Blocks the calling thread for that many seconds on a monotonic clock; processes no events.
void WAITSECONDS(unsigned seconds);
// An empty debugging hook.
void DEB();

// ---- log, version, texts ------------------------------------------------------------------------
// With logging on: one line "computer name TAB text" through the log object.
void LOGGING(const QString& text);
// The version text of "VERSION.DAT" (first 50 bytes, trimmed): GETVER reads it beside the work
// directory in its own letter case, GETVERSION from gcSYSPath. Empty when the file is missing.
QString GETVER();
QString GETVERSION();
// Reads the version text of a file (exposed for tests and the update check).
QString READVERSIONFILE(const QString& virtualPath);

// Language: "DEUTSCH", "ENGLISH", "ITALIANO", "FRANCAIS" (compared in upper case) choose their
// library; anything else, also empty, the German one.
QString LANGUAGELIBRARY(const QString& language);
// Reads HKEY_CURRENT_USER ...\Extras "Language" into gcLanguage and chooses gcLanguageLib.
void CHOOSELANGUAGE();
// Loads gcLanguageLib into ghLanguageLib (0 when it cannot be found); returns the handle.
quintptr LOADLANGUAGELIB();
void FREELANGUAGELIB();
// The text of that number in the library named by gcLanguageLib, else the default.
QString GETRESSTRING(const QString& defaultText, int number);

} // namespace orbi::core
