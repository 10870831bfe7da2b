#pragma once
// The law texts and the help files. The law texts (BauGB, BauNVO, BNatSchG and the BauGB
// measures) are help files in the installation's "SYS" directory, compiled HTML help (".CHM") or
// WinHelp (".HLP"); they open in the desktop's viewer for their type.
//
// The menu commands are methods of the main window in the original; here they take the owner
// window, so the main window forwards its methods to them.
//
// SHOWGESETZE is also reached from outside (the automation request ShowGesetz): it opens only the
// four law texts by their names; any other name, and every name with a path separator, a drive
// or "..", is refused without opening anything.
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace orbi::shell {

// The law directory: gcSYSPath (the work directory upper-cased with its "DBK" folder replaced by
// "SYS"), with a trailing backslash.
QString LAWDIRECTORY();
// The base names of the law texts SHOWGESETZE opens.
QStringList LAWTEXTNAMES();

// Results as the Windows shell gives them: above 32 success.
namespace shellresult {
inline constexpr int kOpened = 42;
inline constexpr int kFileNotFound = 2;
inline constexpr int kAccessDenied = 5; // a name that is no law text
inline constexpr int kNoAssociation = 31; // the desktop has no viewer for it
} // namespace shellresult

// Opens a law text of the law directory by its name, with or without ".CHM" / ".HLP"; a name
// without extension gets ".CHM" when that file exists, else ".HLP" when that exists.
int SHOWGESETZE(const QString& fileName);

// Menu commands "&BauGB" (5062), "Bau&NVO" (5063), "BNat&SchG" (5064) and the BauGB-measures
// command: open the ".CHM" file, else the ".HLP" file, else report the missing file in an
// information box (without owner, as the original shows it).
void GESETZEBAUGB(QWidget* owner = nullptr);
void GESETZEBAUNVO(QWidget* owner = nullptr);
void GESETZEBNATSCHG(QWidget* owner = nullptr);
void GESETZEBAUGBMASSNAHMENG(QWidget* owner = nullptr);

// The help directory: the work directory in its own letter case with "DBK" replaced by "HLP".
QString HELPDIRECTORY();
// Opens "DDE.HLP" of the help directory, or reports that it is missing.
void OPNTDDEHLP(QWidget* owner = nullptr);
// Opens the help file directory + base name + ".HLP" in the desktop's viewer (where the original
// started WINHLP32.EXE on it). True when it was opened.
bool SHOWHELP(const QString& directory, const QString& baseName);

// A help display on one help file that reports the viewer's errors in a box.
class MYHELP : public QObject {
    Q_OBJECT
public:
    explicit MYHELP(const QString& helpFile, QObject* parent = nullptr);

    QString helpFile() const { return m_file; }
    // Opens the help file (a virtual path, or a name in the help directory); false when it could
    // not be opened, with the error code set.
    Q_INVOKABLE bool SHOW(const QString& key = QString());
    // The last error code (0 none, 1 the help file could not be opened, 2 no resources, 3 an
    // invalid key, 4 unknown); codes 1 to 4 are shown in a box titled "Fehler".
    Q_INVOKABLE int HELPERROR();
    int lastError() const { return m_error; }
    void setLastError(int code) { m_error = code; }

private:
    QString m_file;
    int m_error = 0;
};

} // namespace orbi::shell
