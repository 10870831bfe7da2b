#pragma once
// Late-bound automation objects: properties and methods reached by name, values as QVariant.
// This is the client-side view of an OLE automation server (AutoCAD, Excel, the catalogue
// server, ...) and of our own objects served to others. Member names are matched without regard
// to case, as IDispatch does.
//
// Failures are thrown as orbi::automation::Error. An Error carries what the program's error
// handler routes on: the source (subsystem) that reported it - "OLE Automation Client" for
// failures of the automation layer itself (server gone, call rejected, unknown member), or the
// server's own name such as "AutoCAD" for errors the server reports - a COM-style HRESULT code
// and the description meant for the user.
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace orbi::automation {

// HRESULT codes as the Windows automation layer reports them; the numbers travel unchanged so
// that a handler written against the original codes keeps working.
namespace hresult {
inline constexpr quint32 CallRejected = 0x80010001; // RPC_E_CALL_REJECTED: server busy
inline constexpr quint32 ServerUnavailable = 0x800706BA; // RPC_S_SERVER_UNAVAILABLE: server gone
inline constexpr quint32 CallFailed = 0x800706BE; // RPC_S_CALL_FAILED: no answer in time
inline constexpr quint32 Disconnected = 0x80010108; // RPC_E_DISCONNECTED: object released
inline constexpr quint32 MemberNotFound = 0x80020003; // DISP_E_MEMBERNOTFOUND
inline constexpr quint32 TypeMismatch = 0x80020005; // DISP_E_TYPEMISMATCH
inline constexpr quint32 UnknownName = 0x80020006; // DISP_E_UNKNOWNNAME
inline constexpr quint32 Exception = 0x80020009; // DISP_E_EXCEPTION: the server's own error
inline constexpr quint32 BadParamCount = 0x8002000E; // DISP_E_BADPARAMCOUNT
inline constexpr quint32 InvalidArgument = 0x80070057; // E_INVALIDARG
inline constexpr quint32 AccessDenied = 0x80070005; // E_ACCESSDENIED
inline constexpr quint32 OperationUnavailable = 0x800401E3; // MK_E_UNAVAILABLE: none running
inline constexpr quint32 InvalidClassString = 0x800401F3; // CO_E_CLASSSTRING: bad ProgID
inline constexpr quint32 ClassNotRegistered = 0x80040154; // REGDB_E_CLASSNOTREG
inline constexpr quint32 ServerExecFailure = 0x80080005; // CO_E_SERVER_EXEC_FAILURE
} // namespace hresult

// The source of failures of the automation layer itself.
QString clientSource(); // "OLE Automation Client"

class Error : public std::exception {
public:
    Error() = default;
    Error(QString description, QString source, quint32 code, QString member = {});
    // A failure of the automation layer (source "OLE Automation Client").
    static Error client(quint32 code, QString description, QString member = {});
    // An error reported by a server under its own name (code DISP_E_EXCEPTION unless given).
    static Error server(QString source, QString description, QString member = {},
                        quint32 code = hresult::Exception);

    const QString& description() const { return description_; }
    const QString& source() const { return source_; }
    quint32 code() const { return code_; }
    // The member whose call failed, when known ("Documents", "SendCommand").
    const QString& member() const { return member_; }
    Error withMember(const QString& member) const; // keeps an existing member

    bool isClientError() const { return source_ == clientSource(); }
    // "Open: File not found (AutoCAD, 0x80020009)"
    QString toString() const;
    const char* what() const noexcept override;

private:
    QString description_;
    QString source_;
    quint32 code_ = hresult::Exception;
    QString member_;
    QByteArray what_;
};

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

// One automation object. Implementations throw Error on failure. Property reads and method calls
// return "nothing" as an invalid QVariant; an object travels as a QVariant holding a DispatchPtr.
class Dispatch {
public:
    virtual ~Dispatch();

    virtual QVariant getProperty(const QString& name) = 0;
    virtual void setProperty(const QString& name, const QVariant& value) = 0;
    virtual QVariant invoke(const QString& name, const QVariantList& args = {}) = 0;
    // The names of the members, when the object can tell (diagnostics, introspection).
    virtual QStringList memberNames() const { return {}; }

    // Shorthands.
    QVariant get(const QString& name) { return getProperty(name); }
    void set(const QString& name, const QVariant& value) { setProperty(name, value); }
    // call("Open", path, false): each argument becomes a QVariant (a DispatchPtr as an object).
    template <typename... Args>
    QVariant call(const QString& name, const Args&... args);
    // Reads a property that must hold an object; throws Error (TypeMismatch) otherwise.
    DispatchPtr object(const QString& name);
};

} // namespace orbi::automation

Q_DECLARE_METATYPE(orbi::automation::DispatchPtr)

namespace orbi::automation {

QVariant toVariant(const DispatchPtr& object);
// The object a value holds, or null.
DispatchPtr toDispatch(const QVariant& value);
bool holdsObject(const QVariant& value);
// "Nothing": an invalid value or a null object reference.
bool isNothing(const QVariant& value);

template <typename T>
QVariant toArgument(const T& value)
{
    if constexpr (std::is_convertible_v<T, DispatchPtr>)
        return toVariant(value);
    else if constexpr (std::is_same_v<T, QVariant>)
        return value;
    else if constexpr (std::is_constructible_v<QVariant, T>)
        return QVariant(value);
    else
        return QVariant::fromValue(value);
}

template <typename... Args>
QVariant Dispatch::call(const QString& name, const Args&... args)
{
    return invoke(name, QVariantList{toArgument(args)...});
}

// Reads along a dotted member path: getPath(app, "Preferences.Files.SupportPath").
QVariant getPath(const DispatchPtr& root, const QString& dottedPath);
void setPath(const DispatchPtr& root, const QString& dottedPath, const QVariant& value);

// The outcome of an attempt: the value, or the Error it raised.
struct Result {
    QVariant value;
    std::optional<Error> error;
    bool ok() const { return !error.has_value(); }
};
// Runs f and catches an Error (and any std::exception, reported as a client error). f returns a
// value convertible to QVariant, or nothing.
Result attemptValue(const std::function<QVariant()>& f);
template <typename F>
Result attempt(F&& f)
{
    if constexpr (std::is_void_v<std::invoke_result_t<F>>)
        return attemptValue([&f]() -> QVariant {
            f();
            return {};
        });
    else
        return attemptValue([&f]() -> QVariant { return toArgument(f()); });
}

// Which members of an object may be reached from outside (a served object keeps its
// construction, start, close and registration members internal). Names compare without regard
// to case. An empty allow-list allows every member not denied.
struct MemberFilter {
    QStringList allowed;
    QStringList denied;
    bool allows(const QString& member) const;
    bool isOpen() const { return allowed.isEmpty() && denied.isEmpty(); }
};

// Converts an argument the way automation servers coerce VARIANTs; throws Error (TypeMismatch)
// naming the member when it cannot.
QString argString(const QVariantList& args, int index, const QString& member, const QString& fallback = {});
qint64 argInt(const QVariantList& args, int index, const QString& member, std::optional<qint64> fallback = {});
bool argBool(const QVariantList& args, int index, const QString& member, std::optional<bool> fallback = {});
// True when the argument at index is missing or "nothing" (an omitted optional argument).
bool argMissing(const QVariantList& args, int index);

} // namespace orbi::automation
