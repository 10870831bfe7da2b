/*
 * Converts values and errors between the program and D-Bus, and makes the blocking call that
 * RemoteDispatch uses. toWire and fromWire walk nested values recursively and leave objects to a
 * callback, which maps them to paths or back, so nothing here knows which objects are exported.
 * The two are not exact inverses: dates, for instance, go out as text and stay text. errorReply
 * and errorFromReply form a pair as well, joined by the error prefix and the layout of the message
 * text.
 */
#include "platform/automation/dbusvalue.h"

#include "platform/base/identity.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

namespace orbi::automation::dbus {

// Client and server must use the same namespace: handle() refuses a foreign interface name, and
// errorFromReply knows the program's own errors by the prefix built from it.
QString interfaceName() { return identity()->busNamespace + QStringLiteral(".Dispatch"); }
QString ddeInterfaceName() { return identity()->busNamespace + QStringLiteral(".Dde"); }
QString errorPrefix() { return interfaceName() + QStringLiteral(".Error."); }

QVariant toWire(const QVariant& value, const std::function<QString(const DispatchPtr&)>& pathOf)
{
    // "Nothing" and a null object both go out as an empty text. fromWire does not turn it back, so
    // the receiver sees an empty QString, not an invalid value.
    if (!value.isValid())
        return QString();
    // Tested before the switch, as a type registered at run time has no constant to use as a case.
    // pathOf is called with non-null objects only.
    if (value.metaType() == QMetaType::fromType<DispatchPtr>()) {
        const DispatchPtr d = value.value<DispatchPtr>();
        if (!d)
            return QString();
        return QVariant::fromValue(QDBusObjectPath(pathOf(d)));
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value;
    // D-Bus has no single-precision type, so the value is widened.
    case QMetaType::Float:
        return value.toDouble();
    // D-Bus has no signed byte, and long differs in width between platforms, so these go out as 64
    // bits.
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::ULong:
        return value.toULongLong();
    // Dates and times become ISO text without fractions of a second: 09:05:07.250 is sent as
    // "09:05:07".
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant& v : value.toList())
            out.append(toWire(v, pathOf));
        return out;
    }
    case QMetaType::QVariantMap: {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), toWire(it.value(), pathOf));
        return QVariant::fromValue(out);
    }
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value;
    // Other sequences that Qt can convert, such as QList<int>, are sent element by element like a
    // QVariantList.
    if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString) {
        QVariantList out;
        for (const QVariant& v : value.value<QVariantList>())
            out.append(toWire(v, pathOf));
        return out;
    }
    // The last resort is the value's text; a type without one goes out as an empty text, just like
    // "nothing".
    if (value.canConvert<QString>())
        return value.toString();
    return QString();
}

namespace {

QVariant fromArgument(const QDBusArgument& arg, const std::function<DispatchPtr(const QString&)>& objectAt)
{
    switch (arg.currentType()) {
    case QDBusArgument::BasicType:
        return fromWire(arg.asVariant(), objectAt);
    case QDBusArgument::VariantType: {
        QDBusVariant dv;
        arg >> dv;
        return fromWire(dv.variant(), objectAt);
    }
    case QDBusArgument::ArrayType: {
        // Bytes and text lists are read whole, so they arrive as QByteArray and QStringList. Other
        // arrays become a QVariantList: "ai" with 1 and 2 gives a list of two numbers.
        const QString sig = arg.currentSignature();
        if (sig == QLatin1String("ay")) {
            QByteArray bytes;
            arg >> bytes;
            return bytes;
        }
        if (sig == QLatin1String("as")) {
            QStringList list;
            arg >> list;
            return list;
        }
        QVariantList list;
        arg.beginArray();
        while (!arg.atEnd())
            list.append(fromWire(arg.asVariant(), objectAt));
        arg.endArray();
        return list;
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        arg.beginMap();
        while (!arg.atEnd()) {
            // The key must be read before the value, as reading moves through the entry. Keys
            // become text, so 7 turns into "7", and of equal keys the last one stays.
            arg.beginMapEntry();
            const QVariant key = fromWire(arg.asVariant(), objectAt);
            const QVariant value = fromWire(arg.asVariant(), objectAt);
            arg.endMapEntry();
            map.insert(key.toString(), value);
        }
        arg.endMap();
        return map;
    }
    // A structure becomes a plain list of its fields, so the receiver cannot tell it from an
    // array.
    case QDBusArgument::StructureType: {
        QVariantList list;
        arg.beginStructure();
        while (!arg.atEnd())
            list.append(fromWire(arg.asVariant(), objectAt));
        arg.endStructure();
        return list;
    }
    default:
        return {};
    }
}

} // namespace

QVariant fromWire(const QVariant& value, const std::function<DispatchPtr(const QString&)>& objectAt)
{
    // Calls itself on the content, so a variant inside a variant is unwrapped down to the plain
    // value.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return fromWire(value.value<QDBusVariant>().variant(), objectAt);
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        const QString path = value.value<QDBusObjectPath>().path();
        return toVariant(objectAt(path));
    }
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return fromArgument(value.value<QDBusArgument>(), objectAt);
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList out;
        for (const QVariant& v : value.toList())
            out.append(fromWire(v, objectAt));
        return out;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), fromWire(it.value(), objectAt));
        return out;
    }
    return value;
}

namespace {

// Gives the last part of the D-Bus error name. Several codes share a kind, BadParamCount and
// TypeMismatch both being "InvalidArguments", so errorFromReply takes the exact code from the
// message instead.
QString errorKind(quint32 code)
{
    switch (code) {
    case hresult::UnknownName:
        return QStringLiteral("UnknownName");
    case hresult::MemberNotFound:
        return QStringLiteral("MemberNotFound");
    case hresult::CallRejected:
        return QStringLiteral("Busy");
    case hresult::ServerUnavailable:
    case hresult::Disconnected:
        return QStringLiteral("Unavailable");
    case hresult::TypeMismatch:
    case hresult::BadParamCount:
    case hresult::InvalidArgument:
        return QStringLiteral("InvalidArguments");
    default:
        return QStringLiteral("Failed");
    }
}

} // namespace

QDBusMessage errorReply(const QDBusMessage& call, const Error& error)
{
    return call.createErrorReply(errorPrefix() + errorKind(error.code()), error.toString());
}

Error errorFromReply(const QDBusMessage& reply, const QString& member)
{
    const QString name = reply.errorName();
    const QString message = reply.errorMessage();
    if (name.startsWith(errorPrefix())) {
        // Splits "Open: No file (Server, 0x0000002A)" into member "Open", text "No file", source
        // "Server" and code 42. The member part may be absent, and then the caller's name is used.
        // Eight hex digits fit the 32-bit code. A change to the layout of Error::toString must be
        // matched here.
        static const QRegularExpression re(
            QStringLiteral("^(?:([^:]*): )?(.*) \\((.*), 0x([0-9A-Fa-f]{8})\\)$"),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = re.match(message);
        if (m.hasMatch()) {
            const QString who = m.captured(1).isEmpty() ? member : m.captured(1);
            return Error(m.captured(2), m.captured(3), m.captured(4).toUInt(nullptr, 16), who);
        }
        // The prefix fits but the layout does not, so the whole message is kept under a general
        // code.
        return Error::client(hresult::Exception, message, member);
    }
    const QDBusError::ErrorType type = QDBusError(reply).type();
    switch (type) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoNetwork:
    case QDBusError::AddressInUse:
        return Error::client(hresult::ServerUnavailable, QStringLiteral("The RPC server is unavailable"), member);
    // The service answered but has no object at this path, for example after unexportObject.
    case QDBusError::UnknownObject:
        return Error::client(hresult::Disconnected,
                             QStringLiteral("The object invoked has disconnected from its clients"), member);
    // A call that ran into its timeout ends here. The member may have run all the same; only its
    // answer is missing.
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return Error::client(hresult::CallFailed, QStringLiteral("The remote procedure call failed"), member);
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownProperty:
        return Error::client(hresult::UnknownName, QStringLiteral("Unknown name"), member);
    case QDBusError::InvalidArgs:
    case QDBusError::InvalidSignature:
        return Error::client(hresult::TypeMismatch, QStringLiteral("Type mismatch"), member);
    case QDBusError::AccessDenied:
        return Error::client(hresult::AccessDenied, QStringLiteral("Access denied"), member);
    default:
        break;
    }
    // QDBusError has no type of its own for this error, so the switch cannot catch it and the name
    // is compared.
    if (name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return Error::client(hresult::ServerUnavailable, QStringLiteral("The RPC server is unavailable"), member);
    return Error::client(hresult::Exception, message.isEmpty() ? name : message, member);
}

// Returns the reply or an error message and leaves it to the caller to tell them apart. While the
// loop runs, incoming calls are served, so callers must expect their own state to change during
// the wait.
QDBusMessage callAndWait(const QDBusConnection& connection, const QDBusMessage& message, int timeout)
{
    QDBusPendingCall pending = connection.asyncCall(message, timeout);
    if (!pending.isFinished()) {
        // Without an application object no event loop can run, so the thread simply blocks and
        // serves no calls meanwhile.
        if (!QCoreApplication::instance()) {
            pending.waitForFinished();
        } else {
            // The watcher registers under the call's lock: a reply that came meanwhile still
            // reaches it (as a queued signal), so the loop cannot wait for ever.
            QDBusPendingCallWatcher watcher(pending);
            QEventLoop loop;
            QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
            if (!watcher.isFinished())
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    return pending.reply();
}

} // namespace orbi::automation::dbus
