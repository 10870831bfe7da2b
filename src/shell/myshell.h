#pragma once
// The main window of the program (module MyShell): the MDI shell titled "Orbiplan Tessaron Zelvi
// Manager" with its menu, tool bar and status bar, the bookkeeping of the open projects through
// which the system knows which project is active and which project window an automation request
// is meant for, the commands of the main menu and the end of the program.
//
// Every menu, tool-bar and accelerator command arrives in MENUCOMMAND with the item's event name:
// a method of that name runs, else the window class of that name is opened with the main window
// as owner, else nothing happens. Commands that open windows of other subsystems create them by
// their class names through the class registry, so a class nobody has registered opens nothing.
//
// Window handles: a window is known to the bookkeeping by its handle, a number that is never 0
// (WINDOWHANDLE). A handle whose window is gone leads to no window (WINDOWFROMHANDLE).
#include "shell/standardshellwindow.h"
#include "shell/subwindows.h"

#include "core/errorsystem.h"
#include "platform/base/service.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>

class QLabel;
class QProgressBar;
class QStatusBar;

namespace orbi::shell {

class EMPTYSHELLMENU;

// The handle of a window (0 for none) and the window of a handle (nullptr when it is gone).
quintptr WINDOWHANDLE(const QWidget* window);
QWidget* WINDOWFROMHANDLE(quintptr handle);

class MYSHELLWINDOW : public STANDARDSHELLWINDOW {
    Q_OBJECT
    Q_PROPERTY(qulonglong NPROJEKTLADEN READ NPROJEKTLADEN WRITE setNPROJEKTLADEN)
    Q_PROPERTY(QString AKTIVESPROJEKT READ AKTIVESPROJEKT WRITE setAKTIVESPROJEKT)
    Q_PROPERTY(bool PROJEKTCHANGED READ PROJEKTCHANGED WRITE setPROJEKTCHANGED)
    Q_PROPERTY(QString ACTIVEDOCUMENTNAME READ ACTIVEDOCUMENTNAME WRITE setACTIVEDOCUMENTNAME)
    Q_PROPERTY(QObject* ACTIVEDOCUMENT READ ACTIVEDOCUMENT)
    Q_PROPERTY(QObject* ODDESERVER READ ODDESERVER WRITE setODDESERVER)
    Q_PROPERTY(QVariant ODDECLIENT READ ODDECLIENT WRITE setODDECLIENT)
public:
    // `owner` is the application object, which the window tells to QUIT when it closes.
    explicit MYSHELLWINDOW(QObject* owner = nullptr);
    ~MYSHELLWINDOW() override;

    EMPTYSHELLMENU* shellMenu() const;

    // ---- status bar ------------------------------------------------------------------------------
    // The progress bar in the status bar (range 0 to 100; hidden until a caller shows it).
    QProgressBar* SHELLPROGBAR() const { return m_progBar; }
    void setSHELLPROGBAR(QProgressBar* bar);
    // The status bar's permanent text, shown whenever no other text is.
    void setPermanentStatusText(const QString& text);
    QString permanentStatusText() const;
    // A named item of the status bar of a fixed width in pixels, before the clock; an item of
    // that name is given the new width and text.
    QLabel* addStatusItem(const QString& name, int width, const QString& text);
    QLabel* statusItem(const QString& name) const;
    // While the program waits for a lock another workstation holds (the services' lockWaitText):
    // the status line says so, the items right of its text but the clock (the progress bar, the
    // CAD and program versions) giving way, in as much of LOCKWAITTEXT as the room left of the
    // clock holds, the file's name and the seconds always. Ended: the line as before the wait.
    void showLockWait(const QString& fileName, std::chrono::milliseconds waited, bool ended);

    // ---- open-project bookkeeping ----------------------------------------------------------------
    // The project key of a name: umlauts and "ß" folded, blanks as "_", upper case.
    static QString PROJECTKEY(const QString& name);

    qulonglong NPROJEKTLADEN() const;
    void setNPROJEKTLADEN(qulonglong handle);
    // The open project chooser (explorer or open-project dialog) itself, when one is open.
    QWidget* projectChooser() const { return m_chooser; }

    // The open-project list: {project name as stored, trimmed; its window}, in order of opening.
    struct OpenProject {
        QString name;
        QPointer<QWidget> window;
    };
    Q_INVOKABLE void ADDPROJEKT(const QString& name, QWidget* window);
    // Removes the first entry of exactly that name; returns the number of entries left.
    Q_INVOKABLE int REMOVEPROJEKT(const QString& name);
    // True when an entry has that name, compared without regard to case.
    Q_INVOKABLE bool ISOPENPROJEKT(const QString& name) const;
    QList<OpenProject> openProjectList() const { return m_openProjects; }

    // The open project windows under their project keys. Every window has a key of its own: a
    // window whose project's key is already held by another open window (two names that fold
    // alike, such as "Süd" and "Sued") gets the key followed by "_2", "_3", ... A window is
    // unregistered by itself, whatever its caption says by then.
    Q_INVOKABLE void REGISTERPROJECT(QWidget* window);
    Q_INVOKABLE void UNREGISTERPROJECT(QWidget* window);
    QHash<QString, QPointer<QWidget>> OPENPROJECTS() const { return m_registered; }
    // The key under which a window is registered; empty when it is not.
    QString projectKeyOf(const QWidget* window) const;
    // Who is told when a project window is registered (true) or unregistered (false) under its
    // key: the automation server publishes the window at "/Projects/<key>".
    using ProjectWindowHook = std::function<void(QWidget* window, const QString& key, bool registered)>;
    static Service<ProjectWindowHook>& projectWindowHook();

    QString AKTIVESPROJEKT() const { return m_activeProject; }
    void setAKTIVESPROJEKT(const QString& name);
    QString ACTIVEDOCUMENTNAME() const { return m_activeDocumentName; }
    void setACTIVEDOCUMENTNAME(const QString& name);
    // The project window of the active document; nullptr when there is none. The window that
    // announced itself last answers as long as the name it announced is the active document
    // name; otherwise the window whose caption is that name, else the one under its key.
    QObject* ACTIVEDOCUMENT() const;

    // A project window makes itself the active project and active document (when it is created
    // and whenever it is activated).
    void ANNOUNCEPROJECT(QWidget* window, const QString& name);
    // A project window goes: unregisters it; the active document name is emptied only when it
    // names that window, and the project window the MDI area shows active afterwards announces
    // itself, so automation requests keep reaching an open project.
    void PROJECTWINDOWDESTROYED(QWidget* window);
    // A project window's project got another name in the table: the open-project list, the keys,
    // the active names and the recent-project list follow it.
    void RENAMEPROJEKT(QWidget* window, const QString& oldName, const QString& newName);

    // The project table changed: set by any part that changed it in a way the explorer cannot
    // tell (it then reads the whole table again), cleared by the explorer once it followed.
    bool PROJEKTCHANGED() const { return m_projectChanged; }
    void setPROJEKTCHANGED(bool changed)
    {
        m_projectChanged = changed;
        m_onlyAdded = false;
        m_addedProjects.clear();
    }
    // The table changed by new projects only, these by name: the explorer adds them to what it
    // shows instead of reading every project again. A change of another kind still pending makes
    // the explorer read everything.
    void PROJEKTADDED(const QString& name)
    {
        if (!m_projectChanged)
            m_onlyAdded = true;
        m_projectChanged = true;
        if (m_onlyAdded)
            m_addedProjects << name;
    }
    // The projects added since the explorer last followed, when nothing else changed; else none.
    QStringList addedProjects() const { return m_onlyAdded ? m_addedProjects : QStringList(); }

    QObject* ODDESERVER() { return this; }
    void setODDESERVER(QObject*) {}
    QVariant ODDECLIENT() const { return m_ddeClient; }
    void setODDECLIENT(const QVariant& client) { m_ddeClient = client; }

    // Closing skips the end-of-program question (the data reorganisation ends the program so).
    void setQuitWithoutAsking(bool on) { m_quitWithoutAsking = on; }
    bool quitWithoutAsking() const { return m_quitWithoutAsking; }

    // ---- commands ----------------------------------------------------------------------------------
    // Every menu, tool-bar and accelerator command, by its event name.
    Q_INVOKABLE void MENUCOMMAND(const QString& eventName);
    // Whether the program may end; releases the start-up globals when it agrees.
    Q_INVOKABLE bool QUERYCLOSE() override;

    Q_INVOKABLE void AUSIS();
    Q_INVOKABLE void DATEIPROJEKTEXPLORER();
    Q_INVOKABLE void DATEIPROJEKTOEFFNEN();
    Q_INVOKABLE void DATEIPROJEKTNEU();
    Q_INVOKABLE void CLOSEPROJEKT();
    // Every road that opens a project ends here: the recent-project list, the project window
    // (focused when open, else created on the project), the open-project list, the status text.
    Q_INVOKABLE void DATEIPROJEKTBEARBEITEN(const QString& name, const QString& page = QString(),
                                            const QString& file = QString());
    // The recent-project items: each opens the project of its registry value at click time.
    Q_INVOKABLE void OPENPROJECT1();
    Q_INVOKABLE void OPENPROJECT2();
    Q_INVOKABLE void OPENPROJECT3();
    Q_INVOKABLE void OPENPROJECT4();
    Q_INVOKABLE void OPENPROJECT5();
    void OPENPROJECT(int slot);
    // The recent-project list ("Projekte" "1" to "5", newest first; missing values read empty).
    static QStringList RECENTPROJECTS();
    static void WRITERECENTPROJECTS(const QStringList& names);
    // The recent-project items built at start-up take the texts of the list as it stands.
    void refreshRecentItems();
    Q_INVOKABLE void EXTRASVOREINSTELLUNGEN();
    Q_INVOKABLE void EXTRASVERZEICHNISSE();
    Q_INVOKABLE void EXTRASREORGANISATION();
    Q_INVOKABLE void CHKSYSTEMPATHS();
    Q_INVOKABLE void ANWENDUNGEN_SICAD();
    Q_INVOKABLE void ANWENDUNGEN_EDBS();
    Q_INVOKABLE void AUTOCADANZEIGEN();
    Q_INVOKABLE void GOWWW();
    Q_INVOKABLE void MAILTOSUPPORT();
    Q_INVOKABLE void TEST();
    Q_INVOKABLE void CREATEMENUBITMAPS();
    Q_INVOKABLE void BRENMO_INFO();
    Q_INVOKABLE void SHOWMEMORY();
    Q_INVOKABLE void GESETZEBAUGB();
    Q_INVOKABLE void GESETZEBAUGBMASSNAHMENG();
    Q_INVOKABLE void GESETZEBAUNVO();
    Q_INVOKABLE void GESETZEBNATSCHG();
    Q_INVOKABLE void OPNTDDEHLP();
    Q_INVOKABLE void EXTRASOBJEKTVERWALTUNG();
    Q_INVOKABLE void OBJEKTPROFILE();
    Q_INVOKABLE void OBJVERWSECURITY();
    Q_INVOKABLE void EXTRASFESTSETZUNGEN();
    Q_INVOKABLE void EXTRASFLBIL();

    // The hint text of the support mail.
    static QString SUPPORTHINTTEXT();
    // The mail link of the support mail (address, subject and body as data).
    static QUrl SUPPORTMAILURL();

    // Who decides whether the object management may open: the catalogue subsystem checks its
    // access password here. Without a check only an installation without a stored password opens.
    using AccessCheck = std::function<bool(QWidget* mainWindow)>;
    static Service<AccessCheck>& objectManagementAccessCheck();

    // Switches the item "&AutoCAD anzeigen" (and its buttons) on or off.
    void setAcadItemEnabled(bool on);

    // The program's end: closes the windows that still read the start-up globals (project
    // windows, table windows, the explorer and other windows of the main window).
    void closeChildWindows();
    // Closes the child windows as their close boxes do, each asking what it asks (a save
    // question); false when one stays open because the planner chose to keep it.
    bool mayCloseChildWindows();

private:
    // Creates a window of a registered class with this window as owner (not shown yet); nullptr
    // when nobody has registered the class.
    QWidget* openWindowClass(const QString& className);

    QPointer<QWidget> m_chooser;
    QList<OpenProject> m_openProjects;
    QHash<QString, QPointer<QWidget>> m_registered;
    QPointer<QWidget> m_announced;      // the project window that announced itself last
    QString m_announcedName;            // the active document name it announced
    QString m_activeProject;
    QString m_activeDocumentName;
    bool m_quitWithoutAsking = false;
    bool m_agreedToClose = false;
    bool m_projectChanged = false;
    bool m_onlyAdded = false;
    QStringList m_addedProjects;
    QProgressBar* m_progBar = nullptr;
    QLabel* m_permanentText = nullptr;
    QList<QPointer<QWidget>> m_gaveWayToWait; // the status items a lock wait hid
    QVariant m_ddeClient;
};

// The warning box with Yes and No (box type 52) of the confirmations of deletions.
class MYWARNING : public QObject {
    Q_OBJECT
public:
    MYWARNING(QWidget* owner, const QString& title, const QString& text);
    // Shows the box; 6 (Yes) or 7 (No).
    Q_INVOKABLE int SHOW();
    static constexpr unsigned kBoxType = 52;

private:
    QPointer<QWidget> m_owner;
    QString m_title;
    QString m_text;
};

// A background sub-window of the main window; nothing creates one.
class WSHELLBMP : public WSDTA_1 {
    Q_OBJECT
public:
    explicit WSHELLBMP(QWidget* owner);
};

} // namespace orbi::shell
