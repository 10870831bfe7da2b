#pragma once
// The run-time error system of the program: the error object that a failing operation hands to
// the error handler in force, the exception that ends an operation and carries the error to the
// innermost recovery section, and the one process-wide handler slot.
//
// How an operation fails: it builds an ErrorObject and calls raiseError(). The handler in force
// answers Retry (the operation tries again), Default (it goes on with a neutral result) or ends
// the operation by throwing ErrorBreak, which unwinds to the innermost recoverySection(); that
// section's recovery part then decides what the user sees. Code that talks to an outside program
// opens a recovery section and, for its duration, may put a handler of its own in force
// (ErrorHandlerScope) and restore the previous one afterwards.
#include <QMetaType>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace orbi::xbase {
class Error;
}

namespace orbi::core {

// Generic codes: the error classes of the run time (the values the xBase run times share).
namespace eg {
inline constexpr int ARG = 1;
inline constexpr int BOUND = 2;
inline constexpr int STROVERFLOW = 3;
inline constexpr int NUMOVERFLOW = 4;
inline constexpr int ZERODIV = 5;
inline constexpr int NUMERR = 6;
inline constexpr int SYNTAX = 7;
inline constexpr int MEM = 11;
inline constexpr int NOFUNC = 12;
inline constexpr int NOMETHOD = 13;
inline constexpr int NOVAR = 14;
inline constexpr int CREATE = 20;
inline constexpr int OPEN = 21; // opening a file failed
inline constexpr int CLOSE = 22;
inline constexpr int READ = 23;
inline constexpr int WRITE = 24;
inline constexpr int PRINT = 25;
inline constexpr int UNSUPPORTED = 30;
inline constexpr int LIMIT = 31;
inline constexpr int CORRUPTION = 32;
inline constexpr int DATATYPE = 33;
inline constexpr int DATAWIDTH = 34;
inline constexpr int NOTABLE = 35;
inline constexpr int NOORDER = 36;
inline constexpr int SHARED = 37;
inline constexpr int UNLOCKED = 38;
inline constexpr int READONLY = 39;
inline constexpr int APPENDLOCK = 40;
inline constexpr int LOCK = 41;
} // namespace eg

// Subsystem names the program's handler tells apart.
inline const QString kSubsystemAutomation = QStringLiteral("OLE Automation Client");
inline const QString kSubsystemAutoCAD = QStringLiteral("AutoCAD");
inline const QString kSubsystemBase = QStringLiteral("BASE");

struct ErrorObject {
    QString subSystem;   // component that raised it: "BASE", "AutoCAD", "DBFCDX", a control's name
    int genCode = 0;     // error class (eg::...)
    int subCode = 0;     // the subsystem's own code
    int osCode = 0;      // operating-system error number (errno), 0 when none
    QString description; // text for the user
    // What the failing component said in its own words (the table engine's text with its host
    // path and system reason): for the log and the error report, not for the box.
    QString detail;
    QString fileName;    // the file concerned (file errors)
    QString operation;   // what was being done ("OPEN", a method name, ...)
    int record = 0;      // the record concerned (a record lock refused, a record gone), 0: none
    // What that record is to the planner, where the program can tell it ("der Zähler für die
    // Objektprofile"), empty where only its file can be named.
    QString recordName;
    // How long the operation really waited for a lock another workstation holds before it gave
    // up (a lock error: 0 for a lock tried once), in milliseconds; -1 when nothing says.
    int waitedMs = -1;
    // The planner's command in force when the error arose (platform/uicore/command.h), empty when
    // none: an error told after its command has ended (a request's failure, said once the client
    // has its answer) still names it.
    QString command;
    // The choices the error allows; breaking out (abort) is always possible.
    bool canRetry = false;
    bool canDefault = false; // go on with a neutral result ("ignore")
    int tries = 0;           // how often the operation was retried so far
};

enum class ErrorAnswer {
    Default, // go on with a neutral result
    Retry,   // try the operation again
    Abort,   // end the operation (raiseError turns this into ErrorBreak)
};

// Ends the operation; caught by the innermost recoverySection().
class ErrorBreak : public std::exception {
public:
    explicit ErrorBreak(ErrorObject error);
    const ErrorObject& error() const { return m_error; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    ErrorObject m_error;
    QByteArray m_what;
};

using ErrorHandler = std::function<ErrorAnswer(const ErrorObject&)>;

// The handler in force. Before anything is installed it is the standard handler
// (STANDARDERRORHANDLER, oleerror.h).
ErrorHandler errorHandler();
// Puts a handler in force and returns the one in force before. An empty handler restores the
// standard one.
ErrorHandler setErrorHandler(ErrorHandler handler);

// Puts a handler in force for the lifetime of the object and restores the previous one after.
class ErrorHandlerScope {
public:
    explicit ErrorHandlerScope(ErrorHandler handler);
    ~ErrorHandlerScope();
    ErrorHandlerScope(const ErrorHandlerScope&) = delete;
    ErrorHandlerScope& operator=(const ErrorHandlerScope&) = delete;

private:
    ErrorHandler m_previous;
};

// Hands the error to the handler in force. Returns Retry or Default; Abort (and a handler that
// breaks out itself) ends the operation with ErrorBreak.
ErrorAnswer raiseError(const ErrorObject& error);
[[noreturn]] void breakOut(const ErrorObject& error);
// The error object of a failure of the table engine, raised by the table driver ("DBFCDX",
// "DBFNTX"): its generic code and operating-system error number, a German description
// (TABLEERRORTEXT), the file as the program names files (its Windows-form path), the engine's
// own text as the detail, for a lock the time the engine's text says it waited, and the planner's
// command in force now.
ErrorObject tableErrorObject(const xbase::Error& error, const QString& driver = QStringLiteral("DBFCDX"),
                             const QString& operation = {});
// The table classes' error handler of the program (maker::MYSERVER::errorHandler): the failure of
// the table engine raised as the driver's error, with the operation that met it.
void RAISETABLEERROR(const xbase::Error& error, const QString& operation);
// A file as the program names it to the user: a host path in its Windows form (a path that is
// virtual already, or that no drive reaches, stays as it is); the engine's hidden change log of
// a table as the table; a file written in a build folder beside its place (".xbase-...",
// ".table-...", ".profilupdate") or under a temporary name there ("....tmp-<process>-<n>") as
// the file at its place, so that no box names a folder or a name the planner never chose.
QString SHOWNFILENAME(const QString& fileName);
// The user's description of a failure of the table engine: the engine speaks English to its
// log; the user reads German, chosen by the generic code, the kind of fault (the system's reason,
// the engine's known phrases) and the names the engine's text carries (order, field, record).
QString TABLEERRORTEXT(const xbase::Error& error);
// Whether the system's error code says that the medium of a file went away while it was open (a
// network drive, a device).
bool ISMEDIUMGONE(int osCode);
// Whether an error object is one of the table engine's (raised by a table driver).
bool ISTABLEERROR(const ErrorObject& error);

// A handler that ends every operation at once without a word: the temporary handler of the
// sections that talk to outside programs.
ErrorAnswer breakingHandler(const ErrorObject& error);

// Number of recovery sections active on the call stack.
int recoveryDepth();

namespace detail {
class RecoveryDepth {
public:
    RecoveryDepth();
    ~RecoveryDepth();
    void leave();

private:
    bool m_active = true;
};
} // namespace detail

// Runs body; when an error ends it, runs recovery with the error object and returns false. The
// recovery part runs outside the section: an error there goes to the next section out.
template <typename Body, typename Recovery>
bool recoverySection(Body&& body, Recovery&& recovery)
{
    detail::RecoveryDepth depth;
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const ErrorBreak& e) {
        depth.leave();
        std::forward<Recovery>(recovery)(e.error());
        return false;
    }
}

// A section without a recovery part: the outermost frame of an event or automation call, so that
// an ended operation never reaches the toolkit's event loop.
template <typename Body>
bool recoverySection(Body&& body)
{
    return recoverySection(std::forward<Body>(body), [](const ErrorObject&) {});
}

// The network-error flag: set by the standard handler when a table could not be opened or
// appended to because another user holds it; the caller tests and resets it.
bool NETERR();
void setNetErr(bool value);

} // namespace orbi::core

Q_DECLARE_METATYPE(orbi::core::ErrorHandler)
