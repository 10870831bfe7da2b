/*
 * Writes and removes the registry keys and the bus activation file through which a client can
 * start the program, acts on the registration switches of the command line, and serves the
 * program's objects on D-Bus. INSTALLACTIVEXSERVER puts these functions into the application
 * object's hooks, and control comes in through them. Creating the component runs STARTUP at once,
 * which either takes the bus name or leaves the work to the program that owns it. The list of
 * project windows is kept apart from the bus server, so windows can be announced while nothing is
 * served and are exported once STARTUP succeeds.
 */
#include "shell/activexregistration.h"

#include "shell/activexenhancements.h"
#include "shell/activexsystem.h"
#include "shell/myshell.h"

#include "core/funApp.h"
#include "platform/automation/dbusdispatch.h"
#include "platform/automation/dbusvalue.h"
#include "platform/automation/objecttable.h"
#include "platform/automation/qobjectdispatch.h"
#include "platform/registry/registry.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QWidget>

#include <optional>

namespace orbi::shell {

namespace {

using registry::Hive;

// How long a second start waits for the running program to answer.
constexpr int kHandOverTimeoutMs = 10000;

// Held inside a function so that it is built on first use, whatever the order of static
// initialisation. Empty means the session bus.
std::optional<QDBusConnection>& connectionOverride()
{
    static std::optional<QDBusConnection> connection;
    return connection;
}

QString busName() { return automation::busNameForProgId(kProgId); }

QString clsidKey() { return QStringLiteral("CLSID\\") + kClassId; }

QString localServerCommand(const QString& modulePath) { return modulePath + QLatin1Char(' ') + kAutomationSwitch; }

// The keys with their default values in the order they are written; no value: the key only.
QList<QPair<QString, std::optional<QString>>> registrationEntries(const QString& modulePath)
{
    // The file name forms two of the keys: a module path "C:\P\opnt14" gives "APPID\OPNT14",
    // written without a value, and "APPID\OPNT14\APPID", which holds the class id.
    const QString file = PROGRAMFILENAME(modulePath);
    const QString clsid = clsidKey();
    return {
        {kProgIdVersion, kServerName},
        {kProgIdVersion + QStringLiteral("\\CLSID"), kClassId},
        {kProgId, kServerName},
        {kProgId + QStringLiteral("\\CLSID"), kClassId},
        {kProgId + QStringLiteral("\\CurVer"), kProgIdVersion},
        {clsid, kServerName},
        {clsid + QStringLiteral("\\LocalServer"), localServerCommand(modulePath)},
        {clsid + QStringLiteral("\\LocalServer32"), localServerCommand(modulePath)},
        {clsid + QStringLiteral("\\ProgID"), kProgIdVersion},
        {clsid + QStringLiteral("\\VersionIndependentProgID"), kProgId},
        {QStringLiteral("APPID\\") + kClassId, kServerName},
        {QStringLiteral("APPID\\") + file, std::nullopt},
        {QStringLiteral("APPID\\") + file + QStringLiteral("\\APPID"), kClassId},
    };
}

void registrationErrorBox() { ui::messageBox(nullptr, QString(), kRegistrationErrorText, ui::mb::OK); }

// Brings the arguments into the form the switch tests compare with: " /regserver " becomes
// "/REGSERVER". The loop starts at 1 because entry 0 is the program path; an empty list gives an
// empty result.
QStringList argumentsAfterProgram(const QStringList& arguments)
{
    QStringList out;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        out << arguments.at(i).trimmed().toUpper();
    return out;
}

} // namespace

// ---- registration -------------------------------------------------------------------------------

QString PROGRAMFILENAME(const QString& modulePath)
{
    // Without a backslash lastIndexOf gives -1, so mid starts at 0 and the whole text counts as
    // the file name.
    return modulePath.mid(modulePath.lastIndexOf(QLatin1Char('\\')) + 1).toUpper();
}

// Taken from the same table WRITEREGISTRATION walks, so the two cannot drift apart.
QStringList REGISTRATIONKEYS(const QString& modulePath)
{
    QStringList keys;
    for (const auto& entry : registrationEntries(modulePath))
        keys << entry.first;
    return keys;
}

// A list of its own, because removal needs another order than writing: subkeys stand before the
// key that holds them. A key added to registrationEntries must be added here too, or it survives
// the removal.
QStringList REMOVALKEYS(const QString& modulePath)
{
    const QString file = PROGRAMFILENAME(modulePath);
    const QString clsid = clsidKey();
    return {
        kProgIdVersion + QStringLiteral("\\CLSID"),
        kProgId + QStringLiteral("\\CLSID"),
        kProgId + QStringLiteral("\\CurVer"),
        kProgIdVersion,
        kProgId,
        clsid + QStringLiteral("\\LocalServer"),
        clsid + QStringLiteral("\\LocalServer32"),
        clsid + QStringLiteral("\\ProgID"),
        clsid + QStringLiteral("\\VersionIndependentProgID"),
        clsid,
        QStringLiteral("APPID\\") + kClassId,
        QStringLiteral("APPID\\") + file + QStringLiteral("\\APPID"),
        QStringLiteral("APPID\\") + file,
    };
}

bool WRITEREGISTRATION(const QString& modulePath)
{
    // A debugging build of the program never registers itself.
    if (modulePath.right(4).toUpper() == QLatin1String(".DBG"))
        return true;
    for (const auto& [key, value] : registrationEntries(modulePath)) {
        // An entry without a value still needs its key, hence createKey; the empty value name
        // addresses the default value of the key.
        const bool ok = value ? registry::writeString(Hive::ClassesRoot, key, QString(), *value)
                              : registry::createKey(Hive::ClassesRoot, key);
        if (!ok)
            return false;
    }
    // The bus starts the program for a client as COM starts a local server.
    const std::optional<QString> host = vfs::toHost(modulePath);
    // A module path that has no host path makes the registration fail, although the keys are
    // written by then. Nothing is rolled back here; REMOVEREGISTRATION clears such a partial
    // state.
    return host && automation::writeActivationFile(kProgId, *host, {kAutomationSwitch});
}

// The results of the single deletions are not looked at. What counts is the check afterwards that
// no key exists any more, so a key that was missing from the start does not turn the result to
// false.
bool REMOVEREGISTRATION(const QString& modulePath)
{
    const QStringList keys = REMOVALKEYS(modulePath);
    for (const QString& key : keys)
        registry::deleteKey(Hive::ClassesRoot, key);
    bool clean = automation::removeActivationFile(kProgId);
    for (const QString& key : keys)
        clean = clean && !registry::keyExists(Hive::ClassesRoot, key);
    return clean;
}

bool REGISTERCOMPONENT(TSRZELVI& application)
{
    // FULLNAME is the module path here, and UNREGISTERCOMPONENT must use the same one: the "APPID"
    // keys with the file name are found only through it.
    if (WRITEREGISTRATION(application.FULLNAME()))
        return true;
    registrationErrorBox();
    return false;
}

bool UNREGISTERCOMPONENT(TSRZELVI& application) { return REMOVEREGISTRATION(application.FULLNAME()); }

void PROCESSCOMMANDLINE(TSRZELVI& application)
{
    // Only the arguments count: a folder of the program's path may well be named "-REGISTER".
    const QStringList arguments = argumentsAfterProgram(application.arguments());
    // Takes the slash form and derives the dash form from it: "/REGISTER" also finds "-REGISTER".
    // The text must be upper case, as the arguments are.
    const auto given = [&arguments](const char* slashForm) {
        const QString slash = QString::fromLatin1(slashForm);
        const QString dash = QLatin1Char('-') + slash.mid(1);
        return arguments.contains(slash) || arguments.contains(dash);
    };
    QString result;
    bool succeeded = true;
    // UNREGISTERCOMPONENT reports nothing itself, so the error box is shown here. The register
    // branches need none, since REGISTERCOMPONENT shows its own.
    const auto remove = [&] {
        if (!UNREGISTERCOMPONENT(application)) {
            succeeded = false;
            registrationErrorBox();
        }
    };
    // The four tests are no else-chain: with "/REGISTER /UNREGISTER" the program registers, then
    // removes, and the text ends as "unregistered!".
    if (given("/REGISTER")) {
        // The call stands left of && so that it runs even when an earlier switch failed, while
        // that failure stays recorded.
        succeeded = REGISTERCOMPONENT(application) && succeeded;
        result = QStringLiteral("registered!");
    }
    if (given("/UNREGISTER")) {
        remove();
        result = QStringLiteral("unregistered!");
    }
    if (given("/REGSERVER")) {
        succeeded = REGISTERCOMPONENT(application) && succeeded;
        // "ABORT" is never displayed. It marks that a switch was found and suppresses the success
        // box, also one an earlier "/REGISTER" would have earned.
        result = QStringLiteral("ABORT");
    }
    if (given("/UNREGSERVER")) {
        remove();
        result = QStringLiteral("ABORT");
    }
    // An empty text means no switch was given; the start-up then goes on untouched.
    if (result.isEmpty())
        return;
    // A success is confirmed only when it was one.
    if (result != QLatin1String("ABORT") && succeeded)
        ui::messageBox(nullptr, kSwitchBoxTitle, QStringLiteral("Server successfully ") + result, ui::mb::OK);
    // Reached after a failed action as well: a start with a registration switch does not go on to
    // the normal start-up.
    application.setREGISTRATIONEXIT(true);
}

bool STARTEDBYAUTOMATION(const QStringList& arguments)
{
    const QStringList args = argumentsAfterProgram(arguments);
    // The arguments are already upper case, so the constant must be raised too: "/Automation" is
    // compared as "/AUTOMATION" and "-AUTOMATION".
    const QString slash = kAutomationSwitch.toUpper();
    return args.contains(slash) || args.contains(QLatin1Char('-') + slash.mid(1));
}

// ---- the component ------------------------------------------------------------------------------

QDBusConnection AUTOMATIONCONNECTION()
{
    if (connectionOverride())
        return *connectionOverride();
    return QDBusConnection::sessionBus();
}

void setAutomationConnection(const QDBusConnection& connection) { connectionOverride() = connection; }

void resetAutomationConnection() { connectionOverride().reset(); }

// This list is the filter for both the dispatch wrapper and the bus export, so a new request or
// property of the project window stays out of clients' reach until it is named here.
QStringList PROJECTWINDOWMEMBERS()
{
    return {
        // the balance-table requests
        QStringLiteral("OpenDB"), QStringLiteral("CloseDB"), QStringLiteral("GoTopDB"), QStringLiteral("SkipDB"),
        QStringLiteral("NextCodeDB"), QStringLiteral("FIELDGETDB"), QStringLiteral("WriteDB"),
        QStringLiteral("CreateDB"), QStringLiteral("NumDB"), QStringLiteral("GetHandle"),
        QStringLiteral("GetLfdNum"), QStringLiteral("ShowObjList"), QStringLiteral("ShowFlBil"),
        // the Topobase requests
        QStringLiteral("WRITE2TB"), QStringLiteral("TBDWT"), QStringLiteral("CREATETBPROTOTYP"),
        // the properties
        QStringLiteral("TESTSTRING"), QStringLiteral("CZEICHNUNG"), QStringLiteral("LPROTOTYP"),
        QStringLiteral("LDWGSTART"), QStringLiteral("Z_PFAD"), QStringLiteral("R_PFAD"), QStringLiteral("S_PFAD"),
        QStringLiteral("T_PFAD"), QStringLiteral("K_PFAD"), QStringLiteral("M_PFAD"),
    };
}

TSRZELVICOMPONENT::TSRZELVICOMPONENT(TSRZELVI& application) : m_app(application)
{
    setObjectName(QStringLiteral("COMCOMPONENT"));
    // Started by the bus for a client: nobody sits in front of it until a client shows it.
    m_interactive = !STARTEDBYAUTOMATION(application.arguments());
    // Copied once from the start condition. A client that sets INTERACTIVE later does not change
    // it.
    m_locked = m_interactive;
    m_application = makeApplicationDispatch(application, *this);
    m_window = makeWindowDispatch(application, *this);
}

// SHUTDOWN may have run before through the hook; a second run finds no server and does nothing.
TSRZELVICOMPONENT::~TSRZELVICOMPONENT() { SHUTDOWN(); }

bool TSRZELVICOMPONENT::STARTUP()
{
    if (m_serving)
        return true;
    QDBusConnection connection = AUTOMATIONCONNECTION();
    // Without a bus HANDEDOVER stays false, so createComponent keeps the component and its
    // dispatches remain usable inside the process.
    if (!connection.isConnected() || !connection.interface())
        return false;
    const QString name = busName();
    const QDBusReply<bool> taken = connection.interface()->isServiceRegistered(name);
    // An invalid reply counts as "not taken"; registerService below then decides.
    if (taken.isValid() && taken.value()) {
        handOver();
        return false;
    }
    // The objects stand before the name is taken: a client that sees the name reaches them.
    m_server = std::make_unique<automation::DispatchServer>(connection);
    if (!m_server->exportObject(kApplicationPath, m_application) || !m_server->exportObject(kWindowPath, m_window)) {
        qWarning("opnt14: the automation objects cannot be served: %s", qPrintable(m_server->lastError()));
        m_server.reset();
        return false;
    }
    if (!m_server->registerService(name)) {
        m_server.reset();
        // Another start won the name in the meantime: that one serves.
        const QDBusReply<bool> now = connection.interface()->isServiceRegistered(name);
        if (now.isValid() && now.value())
            handOver();
        else
            qWarning("opnt14: cannot own the bus name %s", qPrintable(name));
        return false;
    }
    m_serving = true;
    // Windows announced before the server stood are only in the list so far. Entries whose window
    // is gone are skipped.
    for (ProjectExport& p : m_projects) {
        if (p.window)
            m_server->exportObject(p.path, p.dispatch, automation::MemberFilter{PROJECTWINDOWMEMBERS(), {}});
    }
    return true;
}

void TSRZELVICOMPONENT::handOver()
{
    // Set before the early return and before the call, so this start ends even when the other
    // program does not answer.
    m_handedOver = true;
    // A user who starts the program again wants to see the one that runs; a start by the bus
    // only lost the race for the name.
    if (!m_interactive)
        return;
    QDBusMessage show = QDBusMessage::createMethodCall(busName(), kApplicationPath,
                                                       automation::dbus::interfaceName(),
                                                       QStringLiteral("SetProperty"));
    // The value is wrapped in a QDBusVariant so that it travels as a D-Bus variant and not as a
    // plain boolean.
    show << QStringLiteral("VISIBLE") << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = AUTOMATIONCONNECTION().call(show, QDBus::Block, kHandOverTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning("opnt14: the running program did not answer: %s", qPrintable(reply.errorMessage()));
}

// The project list is left alone: its dispatches still work in the process, and a later STARTUP
// would export them again.
void TSRZELVICOMPONENT::SHUTDOWN()
{
    m_serving = false;
    m_server.reset();
}

QString TSRZELVICOMPONENT::PROJECTPATH(const QString& projectKey) const
{
    return kProjectsPath + QLatin1Char('/') + automation::objectPathElement(projectKey);
}

automation::DispatchPtr TSRZELVICOMPONENT::EXPORTPROJECTWINDOW(QWidget* window, const QString& projectKey)
{
    if (!window)
        return {};
    const QString path = PROJECTPATH(projectKey);
    // The same window under the same key gets its existing dispatch back, so repeated
    // announcements neither wrap nor export it anew.
    for (const ProjectExport& p : std::as_const(m_projects)) {
        if (p.window == window && p.path == path)
            return p.dispatch;
    }
    // Drops the window's entry under another key first, which keeps one entry per window in the
    // list.
    UNEXPORTPROJECTWINDOW(window);
    const automation::MemberFilter filter{PROJECTWINDOWMEMBERS(), {}};
    const automation::DispatchPtr dispatch = REQUESTNAMED(automation::QObjectDispatch::wrap(window, filter));
    m_projects.append({window, path, dispatch});
    if (m_server) {
        m_server->unexportObject(path); // a window gone without saying so
        if (!m_server->exportObject(path, dispatch, filter))
            qWarning("opnt14: %s", qPrintable(m_server->lastError()));
    }
    // When destroyed is emitted the QPointer is already null, so the entry is found by its path.
    // The null test spares a living window that has since taken the same path.
    connect(window, &QObject::destroyed, this, [this, path] {
        for (qsizetype i = m_projects.size() - 1; i >= 0; --i) {
            if (m_projects.at(i).path == path && !m_projects.at(i).window) {
                m_projects.removeAt(i);
                if (m_server)
                    m_server->unexportObject(path);
            }
        }
    });
    return dispatch;
}

void TSRZELVICOMPONENT::UNEXPORTPROJECTWINDOW(QWidget* window)
{
    // Runs backwards so that removeAt does not shift entries still to be visited. The path is used
    // before its entry goes.
    for (qsizetype i = m_projects.size() - 1; i >= 0; --i) {
        if (m_projects.at(i).window == window) {
            if (m_server)
                m_server->unexportObject(m_projects.at(i).path);
            m_projects.removeAt(i);
        }
    }
}

automation::DispatchPtr TSRZELVICOMPONENT::projectDispatch(QObject* object)
{
    auto* window = qobject_cast<QWidget*>(object);
    if (!window)
        return {};
    for (const ProjectExport& p : std::as_const(m_projects)) {
        if (p.window == window)
            return p.dispatch;
    }
    // A window the main window knows but nobody announced here: served under its key now.
    MYSHELLWINDOW* shell = m_app.mainWindow();
    // A window the main window has no key for gets one made from a name: the active document's
    // when there is a main window, else the window's own title.
    QString key = shell ? shell->projectKeyOf(window) : QString();
    if (key.isEmpty())
        key = MYSHELLWINDOW::PROJECTKEY(shell ? shell->ACTIVEDOCUMENTNAME() : window->windowTitle().trimmed());
    return EXPORTPROJECTWINDOW(window, key);
}

TSRZELVICOMPONENT* COMPONENT()
{
    TSRZELVI* application = TSRZELVI::instance();
    return application ? qobject_cast<TSRZELVICOMPONENT*>(application->COMCOMPONENT()) : nullptr;
}

void INSTALLACTIVEXSERVER()
{
    AutomationServerHooks hooks;
    hooks.registerComponent = [](TSRZELVI& application) { REGISTERCOMPONENT(application); };
    hooks.unregisterComponent = [](TSRZELVI& application) { UNREGISTERCOMPONENT(application); };
    hooks.processCommandLine = [](TSRZELVI& application) { PROCESSCOMMANDLINE(application); };
    hooks.createComponent = [](TSRZELVI& application) -> QObject* {
        auto* component = new TSRZELVICOMPONENT(application);
        component->STARTUP();
        // Only a hand-over ends the program. When STARTUP fails for another reason, the component
        // is returned all the same and simply serves nothing.
        if (component->HANDEDOVER()) {
            // Another program serves: this one ends without starting up.
            delete component;
            application.setREGISTRATIONEXIT(true);
            return nullptr;
        }
        return component;
    };
    hooks.shutdownComponent = [](TSRZELVI& application) {
        if (auto* component = qobject_cast<TSRZELVICOMPONENT*>(application.COMCOMPONENT()))
            component->SHUTDOWN();
    };
    automationServerHooks().install(std::move(hooks));
    MYSHELLWINDOW::projectWindowHook().install([](QWidget* window, const QString& key, bool registered) {
        // Looked up on each call and not captured, because the hook is installed before the
        // component exists. A window announced until then is passed over here; projectDispatch
        // exports it on first use.
        TSRZELVICOMPONENT* component = COMPONENT();
        if (!component)
            return;
        if (registered)
            component->EXPORTPROJECTWINDOW(window, key);
        else
            component->UNEXPORTPROJECTWINDOW(window);
    });
    registerPointImportStandIn();
}

void UNINSTALLACTIVEXSERVER()
{
    automationServerHooks().install({});
    MYSHELLWINDOW::projectWindowHook().install({});
    unregisterPointImportStandIn();
}

} // namespace orbi::shell
