#pragma once
// The one connection to AutoCAD (module FunDDE_OLE): the connection state, the command channel
// and the calls on AutoCAD's automation interface that every subsystem uses.
//
// Every call here runs under the bridge's retry rule: while it runs, the bridge's own error
// handler ACADERROR is in force (the handler of the caller is back afterwards), a failed attempt
// is repeated after a short pause until the retry window (60 seconds) has passed since the call
// began, and then the call gives up silently with its give-up value. A call gives up at once
// when no AutoCAD is attached (OACAD empty, "LoadMap" = "0") or when the attached AutoCAD is
// gone, so a dead AutoCAD never freezes the window for the whole window.
//
// Selectors are symbol names ("SUPPORTPATH", "CAPTION"), matched without regard to case.
#include "core/errorsystem.h"
#include "platform/automation/dispatch.h"

#include "platform/base/service.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

namespace orbi::autocad {

// ---- connection state -----------------------------------------------------------------------------
// AutoCAD's application object; empty until ACADSTART attached to AutoCAD.
extern automation::DispatchPtr OACAD;
// The value of "ACADVER" read after attaching ("15.0", "14.01"); empty until then.
extern QString CACADVERSION;
// AutoCAD's caption as the channel read it before its latest command; none before the first
// command and after a caption read that gave up.
extern std::optional<QString> CACADCAPTION;

// Release selection by substring of CACADVERSION.
bool isRelease15();
bool isRelease14();

// ---- timing of the bridge ---------------------------------------------------------------------------
struct BridgeSettings {
    // How long a call keeps trying after it began (the ORBI_ACAD_RETRY_SECONDS environment
    // variable sets another default, for scripted runs).
    std::chrono::milliseconds retryLimit{60000};
    // Pause between two attempts: the GUI thread sleeps instead of spinning.
    std::chrono::milliseconds retryPause{100};
    // Waits of ACADSTART after it told AutoCAD to quit for a restart.
    std::chrono::milliseconds restartWait15{10000};
    std::chrono::milliseconds restartWait14{5000};
    // Bounds of ACADSTART: reads of "ACADVER" while AutoCAD starts, restarts for the support path.
    int attachReads = 3;
    int restarts = 2;
    // Bound of the repeated ActiveProfile read of CHKACADPROFILE and of MAPAPPLICATION's passes.
    int profileReads = 10;
    int profilePasses = 5;
};
BridgeSettings& bridgeSettings();
// Back to the defaults (tests).
void resetBridgeSettings();
// Empties the connection state (tests; the program never drops it).
void resetConnectionState();

// ---- the calls --------------------------------------------------------------------------------------
// The bridge's temporary error handler: ends the attempt in progress.
core::ErrorAnswer ACADERROR(const core::ErrorObject& error);

// TRUE when a running AutoCAD answers on the ProgID of "Orbiplan.INI" [System] "ACADVERSION".
bool CHKOLEOPEN();
// "AutoCAD.Application", or "AutoCAD.Application." + the INI value [System] "ACADVERSION".
QString ACADPROGID();

// Sends a command or AutoLISP text unchanged (the sender ends it in one blank): release 15
// through the active document's SendCommand, release 14 over DDE ("autocad.r14.dde", "SYSTEM").
void ACADCMD(const QString& text);

// Selectors LOADARX, QUIT, ZOOMEXTENTS, SAVEAS, OPEN, LISTARX, UNLOADARX. Nothing (an invalid
// QVariant) for OPEN and UNLOADARX and after a give-up.
QVariant ACADMETHOD(const QString& selector, const QVariantList& args = {});
// Selectors SUPPORTPATH, PRINTERSTYLESHEETPATH, ACTIVEPROFILE, CAPTION, VISIBLE, ACTIVEDOCUMENT.
// Nothing for an unknown selector, a selector the release does not have, and after a give-up.
QVariant ACADGETPROPERTY(const QString& selector);
// Selectors VISIBLE, SUPPORTPATH, PRINTERSTYLESHEETPATH, ACTIVEPROFILE.
void ACADSETPROPERTY(const QString& selector, const QVariant& value);
// A system variable of the active drawing ("ACADVER", "USERS1", "MEASUREMENT"); FALSE after a
// give-up.
QVariant ACADVAR(const QString& name);

// The handle of AutoCAD's main window, or 0.
quintptr ACADHANDLE();
// AutoCAD's main window maximised in front; nothing when it is not found.
void ACADSHOW();
// Unloads those of the named ARX modules that AutoCAD lists as loaded.
void ACADUNLOADARX(const QStringList& names);
// "<product name>, Release <release>" of the current AutoCAD release, from the registry.
QString GETACADVERSION();

// ---- AutoLISP strings ---------------------------------------------------------------------------------
// Text for the inside of an AutoLISP string: backslashes and double quotes are escaped, as are
// line breaks, tabs and other control characters, so no text can end the string or add commands.
QString LISPESCAPE(const QString& text);
// The text as an AutoLISP string literal, quotes included.
QString LISPSTRING(const QString& text);

// ---- AutoCAD's main window ------------------------------------------------------------------------------
// The desktop offers no "find a window of another program by its title", so finding and showing
// AutoCAD's window is a pair of hooks. The defaults ask AutoCAD itself (its Caption and HWND;
// WindowState and BringToFront)
// first, then among this process's top-level windows. The application object is the AutoCAD to
// ask (empty: OACAD).
using WindowFinder = std::function<quintptr(const QString& title, const automation::DispatchPtr& app)>;
using WindowShower = std::function<void(quintptr handle, const automation::DispatchPtr& app)>;
struct AcadWindowHooks {
    WindowFinder finder;
    WindowShower shower;
};
Service<AcadWindowHooks>& acadWindowHooks();
quintptr FINDACADWINDOW(const QString& title, const automation::DispatchPtr& app = {});
void SHOWACADWINDOW(quintptr handle, const automation::DispatchPtr& app = {});

// ---- the retry rule, for the bridge functions with retries of their own ------------------------------
// An attempt fails by throwing (an automation error, an ended operation, anything derived from
// std::exception). AttemptFailed is the plain way to say so.
struct AttemptFailed : std::exception {
    const char* what() const noexcept override { return "AutoCAD attempt failed"; }
};

// The status text while a call waits for a busy AutoCAD.
inline const QString kAcadBusyText = QStringLiteral("AutoCAD ist beschäftigt, bitte warten ...");

class RetryWindow {
public:
    using Clock = std::chrono::steady_clock;
    // Notes the start time, keeps the handler in force and puts ACADERROR in force until the
    // object goes.
    RetryWindow();
    explicit RetryWindow(Clock::time_point start);
    ~RetryWindow();
    RetryWindow(const RetryWindow&) = delete;
    RetryWindow& operator=(const RetryWindow&) = delete;

    Clock::time_point start() const { return m_start; }
    bool passed() const; // more than the retry limit since the start

    // Runs attempts until one succeeds (its value), the window has passed or AutoCAD turned out
    // to be gone (nullopt). needsAcad: an attempt needs the attached AutoCAD (OACAD).
    std::optional<QVariant> run(const std::function<QVariant()>& attempt, bool needsAcad = true);

private:
    Clock::time_point m_start;
    core::ErrorHandler m_previous;
};

// Notes that AutoCAD was found gone or not attached (a nested call's give-up ends the outer
// call too).
void noteAcadGone();
// Whether an automation error says the server is gone.
bool isGoneError(const automation::Error& error);
// Sleeps the retry pause, never past the end of the window.
void retryPause(const RetryWindow& window);

// Hands an automation error to the error handler in force, as an error of its source.
void raiseAutomationError(const automation::Error& error);

} // namespace orbi::autocad
