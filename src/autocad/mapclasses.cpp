/*
 * Drives AutoCAD by two routes: automation objects for properties and methods, and DDE for sending
 * LISP text. INIT comes first: it creates the automation object, looks up the running AutoCAD and
 * lets profileStep switch the profile and send the start texts through EXECUTE. The ARX calls go
 * to the running AutoCAD that INIT found, the other automation calls to the created object.
 * MAPVERSION and ISMENU combine both routes: LISP sent over DDE puts its answer into the drawing
 * variable USERS1, automation reads it there, and the old value is written back.
 */
#include "autocad/mapclasses.h"

#include "autocad/fundde_ole.h"
#include "core/oleerror.h"
#include "platform/acadsim/acadsim.h"
#include "platform/automation/objecttable.h"
#include "platform/ui/uiservice.h"

#include <QThread>

namespace orbi::autocad {

using automation::DispatchPtr;
using automation::Error;
namespace hresult = automation::hresult;

namespace {

const QString kDdeService = QString::fromLatin1(acadsim::kDdeService);
const QString kDdeTopic = QString::fromLatin1(acadsim::kDdeTopic);

// Separates a member this release does not have, which justifies trying the other place, from a
// failed call, which must reach the caller as an error.
bool isUnknownMember(const Error& e) { return e.code() == hresult::UnknownName || e.code() == hresult::MemberNotFound; }

// The active profile lives on the preferences in release 14 and on their Profiles object from
// release 15 on.
QString getActiveProfile(const DispatchPtr& prefs)
{
    try {
        return prefs->get(QStringLiteral("ActiveProfile")).toString();
    } catch (const Error& e) {
        if (!isUnknownMember(e))
            throw;
    }
    return prefs->object(QStringLiteral("Profiles"))->get(QStringLiteral("ActiveProfile")).toString();
}

// Same order of places as in getActiveProfile. The return after the first assignment keeps
// Profiles untouched when the preferences accept the value.
void setActiveProfile(const DispatchPtr& prefs, const QString& profile)
{
    try {
        prefs->set(QStringLiteral("ActiveProfile"), profile);
        return;
    } catch (const Error& e) {
        if (!isUnknownMember(e))
            throw;
    }
    prefs->object(QStringLiteral("Profiles"))->set(QStringLiteral("ActiveProfile"), profile);
}

// One text on the conversation, opened on "SYSTEM" when it is not open yet; throws the DDE error.
void ddeExecute(automation::DdeClient& client, const QString& text)
{
    // An open conversation is used again; requestTopic runs only when there is none, so a series
    // of texts shares one conversation.
    if ((client.isConnected() || client.requestTopic(kDdeTopic)) && client.execute(text))
        return;
    // The client may have noted no error, so a general one stands in. Callers can therefore rely
    // on an Error being thrown after each failure.
    throw client.lastError().value_or(
        Error::client(hresult::CallFailed, QStringLiteral("The DDE exchange failed"), QStringLiteral("Execute")));
}

} // namespace

// ---- IACADAPPLICATION ----------------------------------------------------------------------------------

IACADAPPLICATION::~IACADAPPLICATION() = default;

void IACADAPPLICATION::create(const QString& progId)
{
    // The old reference goes first, so when createObject throws, the object is left empty and not
    // tied to the previous AutoCAD.
    m_app.reset();
    m_app = automation::createObject(progId);
    if (!m_app)
        throw Error::client(hresult::ClassNotRegistered, QStringLiteral("Class not registered"), progId);
}

// The accessors below reach AutoCAD through this check. Before create has succeeded they throw an
// Error, which callers handle like any other automation failure.
const DispatchPtr& IACADAPPLICATION::app() const
{
    if (!m_app)
        throw Error::client(hresult::OperationUnavailable, QStringLiteral("Operation unavailable"),
                            QStringLiteral("AutoCAD.Application"));
    return m_app;
}

DispatchPtr IACADAPPLICATION::Preferences() const { return app()->object(QStringLiteral("Preferences")); }
DispatchPtr IACADAPPLICATION::ActiveDocument() const { return app()->object(QStringLiteral("ActiveDocument")); }
QString IACADAPPLICATION::Caption() const { return app()->get(QStringLiteral("Caption")).toString(); }
QVariant IACADAPPLICATION::Quit() { return app()->invoke(QStringLiteral("Quit")); }
QStringList IACADAPPLICATION::ListArx() const { return app()->invoke(QStringLiteral("ListArx")).toStringList(); }
void IACADAPPLICATION::LoadArx(const QString& name) { app()->call(QStringLiteral("LoadArx"), name); }

// ---- MAPAPPLICATION ---------------------------------------------------------------------------------------

QVariant MAPAPPLICATION::QUIT()
{
    // The requested profile is kept on purpose of order: INIT calls QUIT between its two rounds
    // and still needs the name afterwards.
    m_activeProfile.clear();
    m_running.reset();
    try {
        return Quit();
    } catch (const Error& e) {
        raiseAutomationError(e);
    }
    // Reached when the error handler returns instead of ending the operation; the caller then gets
    // an invalid QVariant.
    return {};
}

MAPAPPLICATION& MAPAPPLICATION::INIT(const QString& progId, const QString& profile, const QString& application)
{
    const QString id = progId.isEmpty() ? QStringLiteral("autocad.application") : progId;
    const QString name = application.isEmpty() ? profile : application;
    m_requestedProfile = profile;

    // The handler in force is back when INIT returns.
    const core::ErrorHandlerScope saved(core::errorHandler());
    // Limits the loop to two rounds: the second one ends it whatever profileStep returns.
    bool startedOver = false;
    for (;;) {
        try {
            // Runs before OLEERROR is put in force below, so a creation error meets the handler of
            // INIT's caller, in the second round too.
            create(id);
        } catch (const Error& e) {
            raiseAutomationError(e);
        }
        const core::ErrorHandlerScope program(core::OLEERROR);
        try {
            // Finding no running AutoCAD does not stop INIT. The field then stays empty, and ISARX
            // reports that when it is asked.
            m_running = automation::getActiveObject(QStringLiteral("AutoCAD.Application"));
        } catch (const Error&) {
            m_running.reset();
        }
        if (profileStep(name) || startedOver)
            break;
        // The profile did not become active within the passes: start AutoCAD over once.
        try {
            // QUIT hands its errors to the handler in force, which may end the operation with
            // ErrorBreak. Catching it here lets the second round go ahead.
            QUIT();
        } catch (const core::ErrorBreak&) {
        }
        ui::infoBox(nullptr, QStringLiteral("Orbiplan"),
                    QStringLiteral("Ich habe in AutoCAD das Profil '") + m_requestedProfile + QStringLiteral("'") +
                        QStringLiteral("\r\n") + QStringLiteral("als aktuelles Benutzerprofil gesetzt!"));
        startedOver = true;
    }
    return *this;
}

// Example: "PLAN" is requested and "STD" is active. Pass 0 reads "STD", assigns "PLAN" and finds
// no match; pass 1 reads "PLAN", sends the start texts and returns true. A switch thus needs at
// least two passes, and a pass that fails with an error uses up one of the profilePasses (5 by
// default).
bool MAPAPPLICATION::profileStep(const QString& application)
{
    for (int pass = 0; pass < bridgeSettings().profilePasses; ++pass) {
        try {
            const DispatchPtr prefs = Preferences();
            m_activeProfile = getActiveProfile(prefs);
            // With no profile requested nothing is assigned, and the first pass that can read the
            // active profile succeeds.
            if (!m_requestedProfile.isEmpty())
                setActiveProfile(prefs, m_requestedProfile);
            // The comparison uses the value read before the assignment: a profile that had to be
            // switched is confirmed in the next pass.
            if (m_requestedProfile.isEmpty() || m_activeProfile.compare(m_requestedProfile, Qt::CaseInsensitive) == 0) {
                sendStartTexts(application);
                return true;
            }
        } catch (const Error&) {
        } catch (const core::ErrorBreak&) {
        }
    }
    return false;
}

// The product is recognised by a part of the name in any letter case; other names send nothing.
// Each EXECUTE finishes or gives up before the next begins, so the texts go out in this order, and
// one given up does not hold back the rest.
void MAPAPPLICATION::sendStartTexts(const QString& application)
{
    const QString upper = application.toUpper();
    if (upper.contains(QLatin1String("QUANDEL"))) {
        EXECUTE(QStringLiteral("(ARXLOAD \"quandel\") "));
        EXECUTE(QStringLiteral("(load \"start\") "));
        EXECUTE(QStringLiteral("(s::startup) "));
    } else if (upper.contains(QLatin1String("TESSARON"))) {
        EXECUTE(QStringLiteral("(load \"start\") "));
        EXECUTE(QStringLiteral("(s::startup) "));
    }
}

QString MAPAPPLICATION::readUsers1()
{
    const QVariant v = ActiveDocument()->call(QStringLiteral("GetVariable"), QStringLiteral("USERS1"));
    // A value that is not a string counts as a failed attempt, so MAPVERSION tries again and
    // ISMENU answers false.
    if (v.typeId() != QMetaType::QString)
        throw AttemptFailed();
    return v.toString();
}

QString MAPAPPLICATION::MAPVERSION()
{
    automation::DdeClient client(kDdeService);
    RetryWindow window;
    // Must follow the RetryWindow, which puts ACADERROR in force: OLEERROR replaces it for the
    // attempts, and the reverse order of destruction brings back the caller's handler last.
    const core::ErrorHandlerScope program(core::OLEERROR);
    // The false at the end says that the attempt does not need OACAD, since this class works on
    // its own automation object.
    const std::optional<QVariant> version = window.run(
        [&]() -> QVariant {
            const QString old = readUsers1();
            ddeExecute(client, QStringLiteral("(setvar \"users1\" (map_version)) "));
            const QString v = readUsers1();
            // LISPSTRING escapes quotes and backslashes in the old value, which could otherwise
            // end the literal early and change the command.
            ddeExecute(client, QStringLiteral("(setvar \"users1\" ") + LISPSTRING(old) + QStringLiteral(") "));
            client.close();
            return v;
        },
        false);
    // Closes the conversation after a give-up; the attempt itself closes it only when it succeeds.
    client.close();
    return version ? version->toString() : QStringLiteral("?");
}

// Makes a single attempt, without the retry window of MAPVERSION. AutoLISP's menugroup returns the
// group's name when it is loaded, so the answer is compared with the name asked for, ignoring
// case.
bool MAPAPPLICATION::ISMENU(const QString& group)
{
    automation::DdeClient client(kDdeService);
    bool result = false;
    try {
        const QString old = readUsers1();
        ddeExecute(client, QStringLiteral("(setvar \"users1\" (menugroup ") + LISPSTRING(group) + QStringLiteral(")) "));
        // Stored before the old value is written back, so an error in that last step does not lose
        // the answer.
        result = readUsers1().toUpper() == group.toUpper();
        ddeExecute(client, QStringLiteral("(setvar \"users1\" ") + LISPSTRING(old) + QStringLiteral(") "));
    } catch (const Error&) {
    } catch (const AttemptFailed&) {
    }
    client.close();
    return result;
}

// Blocks the calling thread until the text is accepted, AutoCAD is gone or the retry limit has
// passed. The caller is not told which, as the object itself is returned.
MAPAPPLICATION& MAPAPPLICATION::EXECUTE(const QString& command)
{
    automation::DdeClient client(kDdeService);
    const auto start = RetryWindow::Clock::now();
    for (;;) {
        if (client.requestTopic(kDdeTopic) && client.execute(command))
            break;
        // Once the server is gone, waiting cannot help, so the rest of the window is skipped.
        if (client.lastError() && isGoneError(*client.lastError()))
            break;
        // Checked after the attempt, so even a limit of 0 allows one try. With 60000 ms and pauses
        // of 100 ms there are at most about 600.
        if (RetryWindow::Clock::now() - start > bridgeSettings().retryLimit)
            break;
        QThread::msleep(static_cast<unsigned long>(bridgeSettings().retryPause.count()));
    }
    client.close();
    return *this;
}

MAPAPPLICATION& MAPAPPLICATION::SHOW()
{
    const automation::Result caption = automation::attempt([&] { return Caption(); });
    if (caption.ok()) {
        // Passing dispatch() makes the window hooks ask this object's AutoCAD; an empty pointer
        // would mean OACAD. Handle 0 means no window was found.
        if (const quintptr handle = FINDACADWINDOW(caption.value.toString(), dispatch()))
            SHOWACADWINDOW(handle, dispatch());
    }
    return *this;
}

bool MAPAPPLICATION::ISARX(const QString& name)
{
    const QString wanted = name.toUpper();
    try {
        // Thrown inside the try, so a missing AutoCAD takes the same way to the error handler as a
        // failed call.
        if (!m_running)
            throw Error::client(hresult::OperationUnavailable, QStringLiteral("Operation unavailable"),
                                QStringLiteral("ListArx"));
        const QVariant listed = m_running->invoke(QStringLiteral("ListArx"));
        QStringList modules = listed.toStringList();
        // Covers a list of variants that the direct conversion left empty, by turning its elements
        // into text one by one.
        if (modules.isEmpty() && listed.typeId() == QMetaType::QVariantList)
            for (const QVariant& v : listed.toList())
                modules << v.toString();
        for (const QString& m : modules)
            if (m.toUpper() == wanted)
                return true;
    } catch (const Error& e) {
        raiseAutomationError(e);
    }
    return false;
}

// Needs the running AutoCAD that INIT looks up. ISARX is asked first, so a module already listed
// is not loaded again.
MAPAPPLICATION& MAPAPPLICATION::LOADARX(const QString& name)
{
    const QString module = name.toUpper();
    if (!ISARX(module)) {
        try {
            m_running->call(QStringLiteral("LoadArx"), module);
        } catch (const Error& e) {
            raiseAutomationError(e);
        }
    }
    return *this;
}

// ---- OLECHECK -------------------------------------------------------------------------------------------------

OLECHECK::OLECHECK(const QString& service) : automation::DdeClient(service) {}

// Nothing clears the flag again, so FEHLER stays true after the first error, even if later
// exchanges succeed.
bool OLECHECK::CLIENTERROR(const Error&)
{
    m_error = true;
    return false;
}

void OLECHECK::clientError(const Error& error) { CLIENTERROR(error); }

} // namespace orbi::autocad
