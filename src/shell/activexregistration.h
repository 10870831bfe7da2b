#pragma once
// The automation server of the application object (module _ActiveXSystem, its server part):
// the registration under HKEY_CLASSES_ROOT with its D-Bus activation file, the registration
// switches of the command line, and the component that serves the application object, the main
// window and the project windows on the session bus.
//
// On the bus the program is "TessaronZelvi.Application" with the objects "/Application" (the
// application object), "/Application/Window" (the main window) and "/Projects/<project key>"
// (each open project window), each with the interface "TessaronZelvi.Dispatch" (Invoke,
// GetProperty, SetProperty by member name, without regard to case). Only the members listed for
// each object are reachable.
//
// One running program serves every client: a program started while another one owns the bus
// name asks that one to show itself and ends without starting up. A program started by the bus
// (activation, " /Automation" on its command line) runs the full start-up and knows it was not
// started by a user (INTERACTIVE is false until a client makes it visible).
#include "platform/automation/dispatch.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace orbi::automation {
class DispatchServer;
}

namespace orbi::shell {

class TSRZELVI;

// ---- names ----------------------------------------------------------------------------------------
inline const QString kServerName = QStringLiteral("TessaronZelvi-ActiveXServer");
inline const QString kProgId = QStringLiteral("TessaronZelvi.Application");
inline const QString kProgIdVersion = QStringLiteral("TessaronZelvi.Application.15");
inline const QString kClassId = QStringLiteral("{6FDF7710-2A20-11D3-944A-0000C01B80C4}");
// What COM appends to the local server's command line when it starts the program.
inline const QString kAutomationSwitch = QStringLiteral("/Automation");
inline const QString kRegistrationErrorText = QStringLiteral("ActiveX Server Registration Error Encountered");
inline const QString kSwitchBoxTitle = QStringLiteral("Command Line Switch Processing");
inline const QString kApplicationPath = QStringLiteral("/Application");
inline const QString kWindowPath = QStringLiteral("/Application/Window");
inline const QString kProjectsPath = QStringLiteral("/Projects");

// ---- registration ---------------------------------------------------------------------------------
// The program file name as the registration names it: the part of the module path after its
// last backslash, upper case ("OPNT14").
QString PROGRAMFILENAME(const QString& modulePath);
// The keys under HKEY_CLASSES_ROOT in the order they are written (the key only for the
// program's "APPID\<program file name>"), and in the order they are removed.
QStringList REGISTRATIONKEYS(const QString& modulePath);
QStringList REMOVALKEYS(const QString& modulePath);

// Writes the registration of the program module (a virtual path as Windows would report it):
// the thirteen keys, then the D-Bus activation file (the program's host path + " /Automation").
// A module path ending in ".DBG" writes nothing and counts as done. Stops at the first write that
// fails; false then (no message here).
bool WRITEREGISTRATION(const QString& modulePath);
// Removes the keys and the activation file; each step independent, a missing key is passed over.
// True when nothing of the registration is left.
bool REMOVEREGISTRATION(const QString& modulePath);

// The application object's REGISTERCOMPONENT: writes the registration of FULLNAME; a failure
// shows the box "ActiveX Server Registration Error Encountered" (no title, OK). True on success.
bool REGISTERCOMPONENT(TSRZELVI& application);
// UNREGISTERCOMPONENT: removes it, silently. True when nothing is left.
bool UNREGISTERCOMPONENT(TSRZELVI& application);
// PROCESSCOMMANDLINE: the switches among the arguments after the program path, compared without
// regard to case, tested in this order: "/REGISTER" or "-REGISTER" (register, "registered!"),
// "/UNREGISTER" or "-UNREGISTER" (remove, "unregistered!"), "/REGSERVER" or "-REGSERVER"
// (register, no box), "/UNREGSERVER" or "-UNREGSERVER" (remove, no box); a later switch's text
// replaces an earlier one. When one was found: the box "Server successfully " + the text, titled
// "Command Line Switch Processing", only when the text is a box text and every action of the
// switches succeeded (a failed removal shows the registration error box); then REGISTRATIONEXIT
// is set and the program ends without starting up.
void PROCESSCOMMANDLINE(TSRZELVI& application);
// True when the arguments after the program path hold the activation switch " /Automation"
// (also "-Automation", without regard to case).
bool STARTEDBYAUTOMATION(const QStringList& arguments);

// ---- the component --------------------------------------------------------------------------------
// The bus connection the component serves on; the session bus unless a test sets another (a
// connection that is not connected makes the component serve nothing).
QDBusConnection AUTOMATIONCONNECTION();
void setAutomationConnection(const QDBusConnection& connection);
void resetAutomationConnection();

// The members of a project window reachable from outside (its requests and properties).
QStringList PROJECTWINDOWMEMBERS();

// The COM component of the application object (its COMCOMPONENT): owns the bus name, exports
// the objects and carries the interactive flag.
class TSRZELVICOMPONENT : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool INTERACTIVE READ INTERACTIVE WRITE setINTERACTIVE)
public:
    explicit TSRZELVICOMPONENT(TSRZELVI& application);
    ~TSRZELVICOMPONENT() override;

    // Started by a user (not by the bus), or made interactive by a client since.
    bool INTERACTIVE() const { return m_interactive; }
    void setINTERACTIVE(bool on) { m_interactive = on; }
    // The program stays alive when clients let go (a user started it).
    bool LOCKED() const { return m_locked; }

    // Exports the objects and takes the bus name. False when another program owns the name
    // (HANDEDOVER then tells whether it was asked to show itself) or when there is no bus.
    bool STARTUP();
    bool SERVING() const { return m_serving; }
    bool HANDEDOVER() const { return m_handedOver; }
    // Gives the bus name up and withdraws every object; later calls reach nothing.
    void SHUTDOWN();

    // The served objects (also without a bus, for callers in the process).
    automation::DispatchPtr applicationDispatch() const { return m_application; }
    automation::DispatchPtr windowDispatch() const { return m_window; }

    // A project window at "/Projects/<key>" (the key as the main window keys it); a window
    // exported under another key moves. The dispatch of the window (nullptr for none).
    automation::DispatchPtr EXPORTPROJECTWINDOW(QWidget* window, const QString& projectKey);
    void UNEXPORTPROJECTWINDOW(QWidget* window);
    // The dispatch under which a project window is served (exported on first use under the main
    // window's key of it); nullptr for no window.
    automation::DispatchPtr projectDispatch(QObject* window);
    QString PROJECTPATH(const QString& projectKey) const;

    automation::DispatchServer* server() const { return m_server.get(); }

private:
    void handOver();

    TSRZELVI& m_app;
    bool m_interactive = true;
    bool m_locked = false;
    bool m_serving = false;
    bool m_handedOver = false;
    std::unique_ptr<automation::DispatchServer> m_server;
    automation::DispatchPtr m_application;
    automation::DispatchPtr m_window;
    struct ProjectExport {
        QPointer<QWidget> window;
        QString path;
        automation::DispatchPtr dispatch;
    };
    QList<ProjectExport> m_projects;
};

// The component of the process's application object; nullptr when there is none.
TSRZELVICOMPONENT* COMPONENT();

// Fills the application object's automation hooks (registration, command line, component) and
// the main window's project-window hook, and registers the point-import stand-in. Called once by
// the program before the application object is created.
void INSTALLACTIVEXSERVER();
// Empties them again (tests).
void UNINSTALLACTIVEXSERVER();

} // namespace orbi::shell
