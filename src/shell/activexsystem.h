#pragma once
// The program's entry procedure and its one application object (module _ActiveXSystem).
//
// TSRZELVI is the root of the program: it owns the main window, runs the start-up in its fixed
// order (START), runs the message loop until QUIT ends it, and publishes the values every
// subsystem reads (the status bar OSTATUSBAR, the saved error handler BSTDERROR, the language
// library). It is also the object that the automation server hands to its clients, so its
// properties are read and written by name.
//
// Later subsystems join the start-up through hooks: their start-up checks (in a fixed order),
// the edition's update check, and the automation server's registration, command line and
// component. A hook nobody filled does nothing.
#include "platform/base/service.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>

class QEventLoop;
class QStatusBar;

namespace orbi::shell {

class MYSHELLWINDOW;
class TSRZELVI;
class WDTAWELCOME;

// ---- hooks of later subsystems ------------------------------------------------------------------

// (The start-up checks of the catalogue and balance subsystems are the core's startupChecks(), run
// after CHKREORG in their order.)

// The service-pack check (CHKFORUPDATE) of the edition check and of the main window's TEST.
Service<std::function<void()>>& updateCheck();
// Runs it when one is set; true when it ran.
bool RUNUPDATECHECK();

// The automation server's part of the application object. Each is called at its moment of the
// object's life and may be left empty: registration at every start, the registration switches of
// the command line (which may set REGISTRATIONEXIT and end the program), the component that
// serves the object to clients (owned by the application object; its property INTERACTIVE, when
// it has one, is the application object's), and its shut-down.
struct AutomationServerHooks {
    std::function<void(TSRZELVI& app)> registerComponent;
    std::function<void(TSRZELVI& app)> unregisterComponent;
    std::function<void(TSRZELVI& app)> processCommandLine;
    std::function<QObject*(TSRZELVI& app)> createComponent;
    std::function<void(TSRZELVI& app)> shutdownComponent;
};
Service<AutomationServerHooks>& automationServerHooks();

// The language of the toolkit's own texts for the system's language library ("OP_ENGLISH.DLL"
// gives "en"; German unless another library is named).
QString TOOLKITLANGUAGE(const QString& languageLibrary);

// The text line of the main window's status bar while it exists (the core's statusText).
void SHOWSTATUSTEXT(const QString& text);
// The core's lockWaitText: the main window's status line while the program waits for another
// workstation's lock (MYSHELLWINDOW::showLockWait).
void SHOWLOCKWAITTEXT(const QString& fileName, std::chrono::milliseconds waited, bool ended);
// Gives the core what the shell provides (its status bar); the program calls it at start.
void INSTALLSHELLSERVICES();

// ---- published values ---------------------------------------------------------------------------

// The main window's status bar from step 5 of the start-up until its release; nullptr otherwise.
QStatusBar* OSTATUSBAR();

// The developer setting, read at start: the environment variable "Orbiplan" (for one session),
// else the string value "Entwicklerschalter" under the key "SOFTWARE\Maltrix\Orbiplan\TessaronZelvi"
// of HKEY_CURRENT_USER (the user's own), else of HKEY_LOCAL_MACHINE (an administrator's, for
// every user of the machine). The first of them that is set, without surrounding blanks, is the
// setting; so a user can switch off for a session what the machine switches on. When it holds
// the developer code "EBSP81" the main window offers the developer item "Festsetzungen
// überarbeiten" (22848), which opens the zoning-designation window.
inline const QString kDeveloperSwitchValueName = QStringLiteral("Entwicklerschalter");
inline const char kDeveloperEnvironmentVariable[] = "Orbiplan";
inline const QString kDeveloperCode = QStringLiteral("EBSP81");
QString DEVELOPERSETTING();
bool DEVELOPERMODE();

// The main window's place and size from the registry ("Fenster": "X", "Y", "Breite", "Hoehe"),
// raised to at least 0, 0, 640 and 480.
QRect WINDOWGEOMETRYFROMREGISTRY();

// ---- the application object ---------------------------------------------------------------------

class TSRZELVI : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* APPLICATION READ APPLICATION)
    Q_PROPERTY(QObject* PARENT READ PARENT)
    Q_PROPERTY(QObject* APPLICATIONWINDOW READ APPLICATIONWINDOW)
    Q_PROPERTY(QObject* COMCOMPONENT READ COMCOMPONENT)
    Q_PROPERTY(QVariant DEFAULTFILEPATH READ DEFAULTFILEPATH WRITE setDEFAULTFILEPATH)
    Q_PROPERTY(QString DEFAULTVALUEDEFINITION READ DEFAULTVALUEDEFINITION)
    Q_PROPERTY(QString FULLNAME READ FULLNAME)
    Q_PROPERTY(QString FULLNAMEDIRECTORY READ FULLNAMEDIRECTORY)
    Q_PROPERTY(QVariant INTERACTIVE READ INTERACTIVE WRITE setINTERACTIVE)
    Q_PROPERTY(QString NAME READ NAME)
    Q_PROPERTY(bool REGISTRATIONEXIT READ REGISTRATIONEXIT)
    Q_PROPERTY(QVariant VISIBLE READ VISIBLE WRITE setVISIBLE)
    Q_PROPERTY(QString WORKINGDIRECTORY READ WORKINGDIRECTORY)
    Q_PROPERTY(QVariant LFLBILOPEN READ LFLBILOPEN WRITE setLFLBILOPEN)
public:
    // INIT: becomes the process's application object, writes the automation server's
    // registration, processes the command line and starts the component.
    explicit TSRZELVI(const QStringList& arguments = {}, QObject* parent = nullptr);
    ~TSRZELVI() override;

    // The process's application object; nullptr while none exists.
    static TSRZELVI* instance();

    QStringList arguments() const { return m_arguments; }

    // ---- properties -------------------------------------------------------------------------------
    QObject* APPLICATION() { return this; }
    QObject* PARENT() { return this; }
    QObject* APPLICATIONWINDOW() const;
    MYSHELLWINDOW* mainWindow() const;
    QObject* COMCOMPONENT() const { return m_component; }
    QVariant DEFAULTFILEPATH();
    // A text loses its trailing blanks and gets a final backslash; anything else is ignored.
    // Returns the stored path.
    QVariant setDEFAULTFILEPATH(const QVariant& value);
    QString DEFAULTVALUEDEFINITION() const { return QStringLiteral("NAME"); }
    QString FULLNAME();
    QString FULLNAMEDIRECTORY();
    QVariant INTERACTIVE() const;
    QVariant setINTERACTIVE(const QVariant& value);
    QString NAME() const { return QStringLiteral("TessaronZelvi-ActiveXServer"); }
    bool REGISTRATIONEXIT() const { return m_registrationExit; }
    void setREGISTRATIONEXIT(bool on) { m_registrationExit = on; }
    QVariant VISIBLE() const { return m_visible; }
    QVariant setVISIBLE(const QVariant& value);
    QString WORKINGDIRECTORY();
    // True while any balance window is open (or a client set the flag).
    QVariant LFLBILOPEN() const { return m_balanceWindowOpen || m_balanceWindows > 0; }
    // Stores a logical value; returns the object.
    QObject* setLFLBILOPEN(const QVariant& value);
    // Each balance window counts itself in when it opens and out when it ends, so the flag stays
    // set until the last of several windows is gone.
    void balanceWindowOpened() { ++m_balanceWindows; }
    void balanceWindowClosed()
    {
        if (m_balanceWindows > 0)
            --m_balanceWindows;
    }
    int balanceWindows() const { return m_balanceWindows; }

    // ---- the automation server's part (see AutomationServerHooks) ---------------------------------
    void REGISTERCOMPONENT();
    void UNREGISTERCOMPONENT();
    void PROCESSCOMMANDLINE();
    void shutdownComponent();

    // ---- life -----------------------------------------------------------------------------------------
    // The start-up, the message loop until QUIT, and the release. Returns the object.
    Q_INVOKABLE QObject* START();
    // Tells the maker's catalogue server to quit when it runs, shuts the component down and ends
    // the message loop (before the loop runs: it will not run). Returns the object.
    Q_INVOKABLE QObject* QUIT();
    bool quitRequested() const { return m_quitRequested; }

    // The welcome window while the start-up shows it.
    WDTAWELCOME* welcomeWindow() const;

    // A journal of the start-up's steps, in order: each step's name as it begins (tests).
    using StepJournal = std::function<void(const QString& step)>;
    void setStepJournal(StepJournal journal) { m_journal = std::move(journal); }

private:
    void step(const QString& name);
    void setAction(const QString& text);
    void addMenuItems();
    void release();

    QStringList m_arguments;
    QPointer<QObject> m_component;
    bool m_visible = false;
    bool m_interactive = true;
    QString m_defaultFilePath;
    bool m_registrationExit = false;
    QPointer<MYSHELLWINDOW> m_mainWindow;
    bool m_balanceWindowOpen = false;
    int m_balanceWindows = 0;

    QString m_fullName;
    QString m_workingDirectory;
    QPointer<WDTAWELCOME> m_welcome;
    QEventLoop* m_loop = nullptr;
    bool m_quitRequested = false;
    bool m_componentShutDown = false;
    StepJournal m_journal;
};

// The process's application object (TSRZELVI::instance()).
TSRZELVI* APPLICATIONOBJECT();

// The entry procedure: creates the application object with the command line, runs its START
// unless a registration switch ended the program, shuts the component down. Needs a running
// QApplication; returns the process's exit code.
int ENTRY(const QStringList& arguments);

} // namespace orbi::shell
