/*
 * Carries calls on Dispatch objects over D-Bus in both directions. An incoming message passes
 * through Handler into handle(), which finds the object by path, checks sizes, signature and
 * member filter, runs the member and sends the reply. Objects inside a result are exported on the
 * way out by exportResult, so a path in a reply can be called next. RemoteDispatch mirrors this:
 * it turns arguments into wire values, blocks in send() and wraps returned paths in new proxies.
 * objects_ and paths_ map the same exports in opposite directions, while roots_ holds just the
 * paths registered with the bus.
 */
#include "platform/automation/dbusdispatch.h"

#include "platform/automation/dbusvalue.h"
#include "platform/automation/objecttable.h"

#include <algorithm>

#include <QDBusConnectionInterface>
#include <QVariantMap>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QRegularExpression>

namespace orbi::automation {

namespace {

// In milliseconds and shared by the whole process; send() reads it for the call it makes, so a
// change also reaches existing proxies.
int g_callTimeout = 60000;

// %1 takes the interface name. These signatures and the ones handle() compares against must change
// together; handle() also accepts Invoke with the member alone.
const char kIntrospection[] =
    "  <interface name=\"%1\">\n"
    "    <method name=\"Invoke\">\n"
    "      <arg name=\"member\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"args\" type=\"av\" direction=\"in\"/>\n"
    "      <arg name=\"result\" type=\"v\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"GetProperty\">\n"
    "      <arg name=\"name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"SetProperty\">\n"
    "      <arg name=\"name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n"
    "      <arg name=\"result\" type=\"v\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n";

// The longest text in a value (a text, bytes, or a list or map of them) as fromWire gives it, in
// characters; other values count 0.
qsizetype longestText(const QVariant& v, int depth = 0)
{
    if (depth > 32)
        return 0;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().size();
    case QMetaType::QByteArray: return v.toByteArray().size();
    case QMetaType::QStringList: {
        qsizetype m = 0;
        for (const QString& s : v.toStringList())
            m = std::max(m, s.size());
        return m;
    }
    case QMetaType::QVariantList: {
        // The longest single text counts, not the sum: "abc" and "hello" give 5.
        qsizetype m = 0;
        for (const QVariant& e : v.toList())
            m = std::max(m, longestText(e, depth + 1));
        return m;
    }
    case QMetaType::QVariantMap: {
        qsizetype m = 0;
        const QVariantMap map = v.toMap();
        for (auto i = map.cbegin(); i != map.cend(); ++i)
            m = std::max({m, i.key().size(), longestText(i.value(), depth + 1)});
        return m;
    }
    default: return 0;
    }
}

// A member name as an error may show it: cut, its control characters as '?'.
QString shownMember(const QString& member)
{
    // With the limit of 128, a name of 200 characters is shown as 128 characters and three dots.
    QString shown = member.left(DispatchServer::kMaxMemberName);
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    if (member.size() > DispatchServer::kMaxMemberName)
        shown += QStringLiteral("...");
    return shown;
}

// Accepts "/" or elements that each follow one slash: "/Projects/NORD" passes, "Projects",
// "/Projects/" and "//" do not.
bool validObjectPath(const QString& path)
{
    static const QRegularExpression re(QStringLiteral("^/$|^(/[A-Za-z0-9_]+)+$"));
    return re.match(path).hasMatch();
}


// The sub-path of an object that a member returned: named after the member.
QString memberPathElement(const QString& member)
{
    // Different names can end up equal, as "A-B" and "A B" both give "A_B"; exportResult then
    // tells them apart by a number.
    QString out;
    for (QChar c : member) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
        out.append(ok ? c : QChar('_'));
    }
    return out.isEmpty() ? QStringLiteral("Object") : out;
}

// The slash belongs to the comparison, so "/Application2" is not under "/Application". The root
// "/" needs its own case because adding a slash would give "//".
bool under(const QString& path, const QString& root)
{
    if (root == QLatin1String("/"))
        return true;
    return path == root || path.startsWith(root + QChar('/'));
}

// The server through which this process hands its own objects to another process as arguments.
DispatchServer* callbackServer(const QDBusConnection& connection)
{
    // One server per connection name, made for the first object argument and kept until the
    // process ends, since the other process may still call an object after the call that passed
    // it.
    static QHash<QString, DispatchServer*> servers;
    DispatchServer*& s = servers[connection.name()];
    if (!s)
        s = new DispatchServer(connection);
    return s;
}

} // namespace

// ---- server ------------------------------------------------------------------------------------

class DispatchServer::Handler : public QDBusVirtualObject {
public:
    explicit Handler(DispatchServer* server) : server_(server) {}
    QString introspect(const QString&) const override { return QString::fromLatin1(kIntrospection).arg(dbus::interfaceName()); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        // True tells the bus library that the message has been answered; false leaves the answer
        // to it.
        return server_->handle(message);
    }

private:
    DispatchServer* server_;
};

DispatchServer::DispatchServer(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), connection_(connection), handler_(std::make_unique<Handler>(this))
{
}

// Names go first, so clients no longer find the service by name while its objects disappear. The
// roots are unregistered here because handler_, which receives their messages, is destroyed after
// this body.
DispatchServer::~DispatchServer()
{
    unregisterServices();
    for (const QString& root : std::as_const(roots_))
        connection_.unregisterObject(root);
}

bool DispatchServer::exportObject(const QString& path, const DispatchPtr& object, const MemberFilter& filter)
{
    if (!object || !validObjectPath(path)) {
        lastError_ = QStringLiteral("Invalid object or object path: %1").arg(path);
        return false;
    }
    if (objects_.contains(path)) {
        lastError_ = QStringLiteral("Object path already exported: %1").arg(path);
        return false;
    }
    bool covered = false;
    for (const QString& root : std::as_const(roots_))
        covered = covered || under(path, root);
    // SubPath sends calls below a root to the same handler. With "/Application" as a root,
    // "/Application/Docs" needs just a map entry, while "/Projects/NORD" becomes a root of its
    // own. Registering comes before the maps change, so a refusal leaves them as they were.
    if (!covered) {
        if (!connection_.registerVirtualObject(path, handler_.get(), QDBusConnection::SubPath)) {
            lastError_ = QStringLiteral("Cannot register object path %1: %2")
                             .arg(path, connection_.lastError().message());
            return false;
        }
        roots_.append(path);
    }
    objects_.insert(path, Entry{object, filter});
    // An object exported at two paths answers at both, but the first stays the one that pathOf and
    // exportResult give.
    if (!paths_.contains(object.get()))
        paths_.insert(object.get(), path);
    return true;
}

void DispatchServer::unexportObject(const QString& path)
{
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (under(it.key(), path)) {
            const Dispatch* d = it.value().object.get();
            // Dropping a second path of an object must not make paths_ forget its first.
            if (paths_.value(d) == it.key())
                paths_.remove(d);
            it = objects_.erase(it);
        } else {
            ++it;
        }
    }
    // Runs backwards because removeAt moves later entries down. A root above the path stays
    // registered, as its other objects still need it.
    for (int i = roots_.size() - 1; i >= 0; --i) {
        if (under(roots_[i], path)) {
            connection_.unregisterObject(roots_[i]);
            roots_.removeAt(i);
        }
    }
}

void DispatchServer::setMemberFilter(const DispatchPtr& object, const MemberFilter& filter)
{
    if (!object)
        return;
    // Kept for exportResult, which reads it when the object is first returned by a call;
    // exportObject uses its own parameter instead. An object already exported gets the new filter
    // at once.
    pendingFilters_.insert(object.get(), filter);
    const QString path = paths_.value(object.get());
    if (!path.isEmpty())
        objects_[path].filter = filter;
}

MemberFilter DispatchServer::filterFor(const Dispatch* object) const { return pendingFilters_.value(object); }

QString DispatchServer::pathOf(const DispatchPtr& object) const { return paths_.value(object.get()); }

DispatchPtr DispatchServer::objectAt(const QString& path) const { return objects_.value(path).object; }

QString DispatchServer::exportResult(const DispatchPtr& object, const QString& parentPath, const QString& member)
{
    // An object keeps one path however often it is returned, so repeated calls do not fill the
    // maps.
    const QString known = paths_.value(object.get());
    if (!known.isEmpty())
        return known;
    bool covered = false;
    for (const QString& root : std::as_const(roots_))
        covered = covered || under(parentPath, root);
    // The callback server starts without roots, so its first object argument registers
    // "/Callbacks" here.
    if (!covered && validObjectPath(parentPath) &&
        connection_.registerVirtualObject(parentPath, handler_.get(), QDBusConnection::SubPath))
        roots_.append(parentPath);
    const QString base = (parentPath == QLatin1String("/") ? QString() : parentPath) + QChar('/') + memberPathElement(member);
    QString candidate = base;
    // A second "Item" under "/Application" becomes "/Application/Item_2", a third
    // "/Application/Item_3".
    for (int n = 2; objects_.contains(candidate); ++n)
        candidate = base + QChar('_') + QString::number(n);
    // The entry shares ownership, so a result lives until its path is unexported or the server
    // ends, even if the object that returned it lets go. This also keeps the raw pointer that is
    // its key in paths_ valid.
    objects_.insert(candidate, Entry{object, filterFor(object.get())});
    paths_.insert(object.get(), candidate);
    return candidate;
}

bool DispatchServer::registerService(const QString& busName)
{
    if (services_.contains(busName))
        return true;
    if (!connection_.registerService(busName)) {
        lastError_ = QStringLiteral("Cannot own the bus name %1: %2").arg(busName, connection_.lastError().message());
        return false;
    }
    services_.append(busName);
    return true;
}

bool DispatchServer::registerProgId(const QString& progId) { return registerService(busNameForProgId(progId)); }

void DispatchServer::unregisterService(const QString& busName)
{
    if (services_.removeAll(busName) > 0)
        connection_.unregisterService(busName);
}

void DispatchServer::unregisterServices()
{
    // A copy, because unregisterService removes names from services_ during the loop.
    const QStringList names = services_;
    for (const QString& n : names)
        unregisterService(n);
}

bool DispatchServer::handle(const QDBusMessage& message)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString iface = message.interface();
    if (iface.startsWith(QLatin1String("org.freedesktop.DBus.")))
        return false; // introspection and friends: the bus library answers them
    // A copy of the connection handle, so the reply can still be sent if the member destroys this
    // server.
    QDBusConnection connection = connection_;
    if (!iface.isEmpty() && iface != dbus::interfaceName()) {
        connection.send(message.createErrorReply(QDBusError::UnknownInterface,
                                                 QStringLiteral("No such interface '%1'").arg(iface)));
        return true;
    }
    const QString path = message.path();
    auto it = objects_.constFind(path);
    if (it == objects_.constEnd()) {
        connection.send(message.createErrorReply(QDBusError::UnknownObject,
                                                 QStringLiteral("No such object path '%1'").arg(path)));
        return true;
    }
    const Entry entry = it.value(); // a copy keeps the object alive during the call
    const QString method = message.member();
    const QVariantList arguments = message.arguments();
    const QString signature = message.signature();
    // Without arguments this is an empty text, and the signature test of the method refuses the
    // call.
    const QString member = arguments.value(0).toString();
    const QString shown = shownMember(member);
    const QString sender = message.service();
    // A member may run an event loop in which the server is deleted. The pointer then turns null,
    // and the code after the call tests it before using the server again.
    QPointer<DispatchServer> self(this);

    // Turns a path in an argument into an object. A path exported here gives back the local object
    // itself, so a client can hand in what it received earlier; another path is taken as an object
    // of the sender and wrapped in a proxy that calls it there.
    auto objectAt = [self, connection, sender](const QString& p) -> DispatchPtr {
        if (p.isEmpty())
            return {};
        if (self) {
            if (DispatchPtr own = self->objectAt(p))
                return own;
        }
        return std::make_shared<RemoteDispatch>(connection, sender, p);
    };

    QDBusMessage reply;
    try {
        QVariant result;
        if (member.size() > kMaxMemberName)
            throw Error::client(hresult::UnknownName, QStringLiteral("Unknown name (more than %1 characters)").arg(kMaxMemberName),
                                shown);
        // Starts at 1 because argument 0 is the name. This unwrapping is just for measuring, so
        // its resolver returns null and makes no proxies; the conversion for the member follows in
        // the branches below.
        for (qsizetype i = 1; i < arguments.size(); ++i)
            if (longestText(dbus::fromWire(arguments.at(i), [](const QString&) { return DispatchPtr(); })) > kMaxTextArgument)
                throw Error::client(hresult::InvalidArgument,
                                    QStringLiteral("Argument too long (more than %1 characters)").arg(kMaxTextArgument), shown);
        if (method == QLatin1String("Invoke")) {
            if (signature != QLatin1String("sav") && signature != QLatin1String("s"))
                throw Error::client(hresult::TypeMismatch, QStringLiteral("Invoke expects (s member, av args)"), shown);
            if (!entry.filter.allows(member))
                throw Error::client(hresult::UnknownName, QStringLiteral("Unknown name"), shown);
            const QVariantList args = arguments.size() > 1 ? dbus::fromWire(arguments.at(1), objectAt).toList()
                                                           : QVariantList();
            result = entry.object->invoke(member, args);
        } else if (method == QLatin1String("GetProperty")) {
            if (signature != QLatin1String("s"))
                throw Error::client(hresult::TypeMismatch, QStringLiteral("GetProperty expects (s name)"), shown);
            if (!entry.filter.allows(member))
                throw Error::client(hresult::UnknownName, QStringLiteral("Unknown name"), shown);
            result = entry.object->getProperty(member);
        } else if (method == QLatin1String("SetProperty")) {
            if (signature != QLatin1String("sv"))
                throw Error::client(hresult::TypeMismatch, QStringLiteral("SetProperty expects (s name, v value)"), shown);
            if (!entry.filter.allows(member))
                throw Error::client(hresult::UnknownName, QStringLiteral("Unknown name"), shown);
            // result stays invalid, which toWire sends as an empty text, so the reply still
            // carries the one variant that the introspection declares.
            entry.object->setProperty(member, dbus::fromWire(arguments.at(1), objectAt));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                     QStringLiteral("No such method '%1'").arg(method)));
            return true;
        }
        // a result object is named after the member in its declared spelling, so its path does
        // not depend on how the caller happened to write the name
        QString declared = member;
        for (const QString& n : entry.object->memberNames())
            if (n.compare(member, Qt::CaseInsensitive) == 0)
                declared = n;
        // toWire asks for a path for each non-null object in the result, also inside lists and
        // maps, and exportResult creates it where needed. An exception thrown here still becomes
        // an error reply, as this is inside the try.
        const QVariant wire = dbus::toWire(result, [&](const DispatchPtr& d) -> QString {
            if (self)
                return self->exportResult(d, path, declared);
            return QString();
        });
        reply = message.createReply(QVariant::fromValue(QDBusVariant(wire)));
    } catch (const Error& e) {
        // An Error is passed on as it is, with the shown name; another std::exception becomes
        // hresult::Exception with its text. Either way the caller gets an answer instead of
        // waiting for its timeout.
        reply = dbus::errorReply(message, e.withMember(shown));
    } catch (const std::exception& e) {
        reply = dbus::errorReply(message, Error::client(hresult::Exception, QString::fromUtf8(e.what()), shown));
    }
    connection.send(reply);
    return true;
}

// ---- client ------------------------------------------------------------------------------------

RemoteDispatch::RemoteDispatch(const QDBusConnection& connection, QString service, QString path)
    : connection_(connection), service_(std::move(service)), path_(std::move(path))
{
}

void RemoteDispatch::setCallTimeout(int milliseconds) { g_callTimeout = milliseconds; }
int RemoteDispatch::callTimeout() { return g_callTimeout; }

QVariant RemoteDispatch::toWireArgument(const QVariant& value)
{
    return dbus::toWire(value, [this](const DispatchPtr& d) -> QString {
        // An object of the called service on this connection travels under its own path, so the
        // server finds its original. Others, including proxies for a third process, are exported
        // as "/Callbacks/Object", "/Callbacks/Object_2" and so on, and calls to them pass through
        // this process.
        if (auto r = std::dynamic_pointer_cast<RemoteDispatch>(d)) {
            if (r->connection_.name() == connection_.name() && r->service_ == service_)
                return r->path_;
        }
        return callbackServer(connection_)->exportResult(d, QStringLiteral("/Callbacks"), QStringLiteral("Object"));
    });
}

// Returns the converted result or throws Error. The wait can run an event loop, so incoming calls
// and other code may run before this returns.
QVariant RemoteDispatch::send(const char* method, const QVariantList& arguments, const QString& member)
{
    if (!connection_.isConnected())
        throw Error::client(hresult::ServerUnavailable, QStringLiteral("The RPC server is unavailable"), member);
    QDBusMessage m = QDBusMessage::createMethodCall(service_, path_, dbus::interfaceName(),
                                                    QLatin1String(method));
    m.setArguments(arguments);
    const QDBusMessage reply = dbus::callAndWait(connection_, m, g_callTimeout);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw dbus::errorFromReply(reply, member);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw Error::client(hresult::CallFailed, QStringLiteral("The remote procedure call failed"), member);
    const QDBusConnection connection = connection_;
    const QString service = service_;
    // Paths in the result belong to the service that answered and become proxies for it. A reply
    // without arguments yields an invalid value.
    return dbus::fromWire(reply.arguments().value(0), [connection, service](const QString& p) -> DispatchPtr {
        if (p.isEmpty())
            return {};
        return std::make_shared<RemoteDispatch>(connection, service, p);
    });
}

QVariant RemoteDispatch::getProperty(const QString& name) { return send("GetProperty", {name}, name); }

void RemoteDispatch::setProperty(const QString& name, const QVariant& value)
{
    // QDBusVariant makes the value a "v"; a bare text would give the signature "ss", which
    // handle() refuses. The result is dropped, but an error is still thrown.
    send("SetProperty", {name, QVariant::fromValue(QDBusVariant(toWireArgument(value)))}, name);
}

QVariant RemoteDispatch::invoke(const QString& name, const QVariantList& args)
{
    QVariantList wire;
    for (const QVariant& a : args)
        wire.append(toWireArgument(a));
    return send("Invoke", {name, QVariant::fromValue(wire)}, name);
}

QString objectPathElement(const QString& text)
{
    // letters and digits stand for themselves, every other character is escaped, so two
    // different texts never share a path
    QString out;
    // The underscore is escaped too, since it opens an escape: "A_B" gives "A_5FB". Above 0xFF the
    // form is "_u" with four digits, so "€" gives "_u20AC"; u is no hex digit, which keeps the two
    // forms apart.
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            out.append(c);
        else if (u <= 0xFF)
            out += QChar('_') + QString::number(u, 16).toUpper().rightJustified(2, QChar('0'));
        else
            out += QStringLiteral("_u") + QString::number(u, 16).toUpper().rightJustified(4, QChar('0'));
    }
    // No other text gives a lone "_", because an escape has digits after it.
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString findBusName(const QString& name, const QDBusConnection& connection)
{
    if (!connection.isConnected() || name.isEmpty())
        return {};
    QDBusConnectionInterface* bus = connection.interface();
    if (!bus)
        return {};
    // An exact match wins over a name that differs in case, and saves fetching the whole list.
    const QDBusReply<bool> exact = bus->isServiceRegistered(name);
    if (exact.isValid() && exact.value())
        return name;
    const QDBusReply<QStringList> names = bus->registeredServiceNames();
    if (!names.isValid())
        return {};
    for (const QString& n : names.value()) {
        // A leading colon marks the unique name that the bus gives to a connection.
        if (!n.startsWith(QChar(':')) && n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    }
    return {};
}

DispatchPtr connectToService(const QString& busName, const QString& path, const QDBusConnection& connection)
{
    if (!connection.isConnected() || !connection.interface())
        throw Error::client(hresult::ServerUnavailable, QStringLiteral("The RPC server is unavailable"), busName);
    // The proxy gets the owner's unique name instead of busName, so a program that takes over the
    // name later is not reached through it. The path is not tested here; a wrong one shows at the
    // first call.
    const QDBusReply<QString> owner = connection.interface()->serviceOwner(busName);
    if (!owner.isValid() || owner.value().isEmpty())
        throw Error::client(hresult::ServerUnavailable, QStringLiteral("The RPC server is unavailable"), busName);
    return std::make_shared<RemoteDispatch>(connection, owner.value(), path);
}

} // namespace orbi::automation
