/*
 * Carries DDE conversations over one of two routes behind the same client calls. Servers
 * registered in this process sit in a shared map and are called directly; others are reached over
 * the session bus, where a virtual object at a fixed path turns each method call into a call on
 * its server and sends back a reply or an error. The client picks the route when it opens a topic
 * and keeps it until the conversation closes, so the remaining operations need a successful open
 * first. Failures travel as thrown Error objects and become return values at the client's public
 * methods.
 */
#include "platform/automation/dde.h"

#include "platform/automation/dbusdispatch.h"
#include "platform/automation/dbusvalue.h"
#include "platform/automation/objecttable.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>

namespace orbi::automation {

namespace {

constexpr char kDdePath[] = "/Dde";

// Keys are lower-case service names; whoever touches the map must lower the name first, or lookups
// miss. The function-local static is built on first use, so registration does not depend on the
// initialisation order of other globals.
QHash<QString, DdeServerPtr>& localServers()
{
    static QHash<QString, DdeServerPtr> s;
    return s;
}

Error ddeError(quint32 code, const QString& text, const QString& member)
{
    return Error::client(code, text, member);
}

// Must be kept in step by hand with the branches of handleMessage, which does the real
// dispatching. The %1 is filled through QString::arg with the interface name, so no other %-number
// sequence may appear in the text.
const char kDdeIntrospection[] =
    "  <interface name=\"%1\">\n"
    "    <method name=\"Connect\"><arg name=\"topic\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"accepted\" type=\"b\" direction=\"out\"/></method>\n"
    "    <method name=\"Disconnect\"><arg name=\"topic\" type=\"s\" direction=\"in\"/></method>\n"
    "    <method name=\"Execute\"><arg name=\"topic\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"item\" type=\"s\" direction=\"in\"/><arg name=\"command\" type=\"s\" direction=\"in\"/></method>\n"
    "    <method name=\"Request\"><arg name=\"topic\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"item\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" direction=\"out\"/></method>\n"
    "    <method name=\"Poke\"><arg name=\"topic\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"item\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" direction=\"in\"/></method>\n"
    "  </interface>\n";

} // namespace

DdeServer::~DdeServer() = default;
// Does nothing by default, so a server without state per topic need not override it.
void DdeServer::disconnectTopic(const QString&) {}

// The item is passed as the member of the Error. Because withMember keeps an existing member, a
// bus client is told which item failed, not just "Request".
QVariant DdeServer::request(const QString&, const QString& item)
{
    throw ddeError(hresult::MemberNotFound, QStringLiteral("The server does not support requests"), item);
}

void DdeServer::poke(const QString&, const QString& item, const QVariant&)
{
    throw ddeError(hresult::MemberNotFound, QStringLiteral("The server does not support pokes"), item);
}

// Registering a name again replaces the earlier server, also when only the case differs. A client
// already talking to the earlier one keeps it through its own shared pointer.
void registerDdeServer(const QString& service, const DdeServerPtr& server)
{
    localServers().insert(service.toLower(), server);
}

void unregisterDdeServer(const QString& service) { localServers().remove(service.toLower()); }

// Both registerService and requestTopic build the name here, so that the two sides agree on it.
QString ddeBusName(const QString& service) { return QStringLiteral("Dde.") + busNameForProgId(service); }

// ---- serving on the bus ------------------------------------------------------------------------

class DdeBusServer::Handler : public QDBusVirtualObject {
public:
    Handler(DdeBusServer* owner) : owner_(owner) {}
    QString introspect(const QString&) const override { return QString::fromLatin1(kDdeIntrospection).arg(dbus::ddeInterfaceName()); }
    // Runs one bus call against the server and answers it. Returning false leaves the message to
    // QtDBus, which is wanted for the standard org.freedesktop.DBus interfaces such as
    // introspection; true means that a reply, be it a result or an error, has been sent here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage ||
            message.interface().startsWith(QLatin1String("org.freedesktop.DBus.")))
            return false;
        // The local shared pointer holds the server for the whole call.
        const DdeServerPtr server = owner_->server_;
        const QVariantList a = message.arguments();
        const QString method = message.member();
        // value(0) gives an empty topic when there are no arguments, where at(0) would be out of
        // range. The branches that use at(1) or at(2) check the argument count first; a wrong
        // count there ends in the same error as an unknown method.
        const QString topic = a.value(0).toString();
        QDBusMessage reply;
        try {
            // D-Bus lets a caller leave the interface out, so an empty one is accepted.
            if (!message.interface().isEmpty() && message.interface() != dbus::ddeInterfaceName())
                throw ddeError(hresult::UnknownName, QStringLiteral("Unknown interface"), method);
            if (method == QLatin1String("Connect")) {
                reply = message.createReply(QVariant(server->connectTopic(topic)));
            } else if (method == QLatin1String("Disconnect")) {
                server->disconnectTopic(topic);
                reply = message.createReply();
            } else if (method == QLatin1String("Execute") && a.size() == 3) {
                server->execute(topic, a.at(1).toString(), a.at(2).toString());
                reply = message.createReply();
            } else if (method == QLatin1String("Request") && a.size() == 2) {
                const QVariant v = server->request(topic, a.at(1).toString());
                // The interface declares the result as "v", hence the QDBusVariant wrapper.
                // Objects have no path in a DDE conversation: the callback maps them to an empty
                // string, and Poke below turns received paths into null objects.
                reply = message.createReply(QVariant::fromValue(
                    QDBusVariant(dbus::toWire(v, [](const DispatchPtr&) { return QString(); }))));
            } else if (method == QLatin1String("Poke") && a.size() == 3) {
                server->poke(topic, a.at(1).toString(),
                             dbus::fromWire(a.at(2), [](const QString&) { return DispatchPtr(); }));
                reply = message.createReply();
            } else {
                throw ddeError(hresult::UnknownName, QStringLiteral("Unknown name"), method);
            }
        } catch (const Error& e) {
            reply = dbus::errorReply(message, e.withMember(method));
        }
        connection.send(reply);
        return true;
    }

private:
    DdeBusServer* owner_;
};

DdeBusServer::DdeBusServer(DdeServerPtr server, const QDBusConnection& connection, QObject* parent)
    : QObject(parent), server_(std::move(server)), connection_(connection), handler_(std::make_unique<Handler>(this))
{
}

// The body runs before the members are destroyed, so the path is withdrawn while handler_ still
// exists.
DdeBusServer::~DdeBusServer()
{
    unregisterService();
    if (exported_)
        connection_.unregisterObject(QString::fromLatin1(kDdePath));
}

// Can be called again to change the name: the object is exported once, then the old name is given
// up before the new one is requested. If that request fails, the object stays exported but no name
// is owned.
bool DdeBusServer::registerService(const QString& service)
{
    // Exporting comes before owning the name, so a client that finds the name also finds an object
    // at the path.
    if (!exported_) {
        if (!connection_.registerVirtualObject(QString::fromLatin1(kDdePath), handler_.get())) {
            lastError_ = connection_.lastError().message();
            return false;
        }
        exported_ = true;
    }
    unregisterService();
    const QString name = ddeBusName(service);
    if (!connection_.registerService(name)) {
        lastError_ = QStringLiteral("Cannot own the bus name %1: %2").arg(name, connection_.lastError().message());
        return false;
    }
    busName_ = name;
    return true;
}

void DdeBusServer::unregisterService()
{
    if (!busName_.isEmpty())
        connection_.unregisterService(busName_);
    busName_.clear();
}

// ---- client ------------------------------------------------------------------------------------

DdeClient::DdeClient(QString service) : service_(std::move(service)) {}

DdeClient::~DdeClient() { close(); }

void DdeClient::clientError(const Error&) {}

// Stores the error before calling the hook, so an override of clientError can already read
// lastError(). The constant false lets callers return the result directly. The conversation itself
// is left open.
bool DdeClient::fail(const Error& error)
{
    lastError_ = error;
    clientError(error);
    return false;
}

// Sends one method to the server chosen by requestTopic and throws the Error of an error reply. A
// reply without arguments, as for Execute, yields an invalid QVariant. Events are processed during
// the wait, so other code may run before this returns.
QVariant DdeClient::busCall(const char* method, const QVariantList& arguments)
{
    QDBusMessage m = QDBusMessage::createMethodCall(busOwner_, QString::fromLatin1(kDdePath),
                                                    dbus::ddeInterfaceName(), QLatin1String(method));
    m.setArguments(arguments);
    const QDBusMessage reply = dbus::callAndWait(QDBusConnection::sessionBus(), m, RemoteDispatch::callTimeout());
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw dbus::errorFromReply(reply, QString::fromLatin1(method));
    return dbus::fromWire(reply.arguments().value(0), [](const QString&) { return DispatchPtr(); });
}

bool DdeClient::requestTopic(const QString& topic)
{
    // Has to come first, because close() still needs the old topic_, local_ and busOwner_ to tell
    // the previous server goodbye.
    close();
    lastError_.reset();
    local_ = localServers().value(service_.toLower());
    busOwner_.clear();
    try {
        bool accepted = false;
        if (local_) {
            accepted = local_->connectTopic(topic);
        } else {
            const QString name = sessionBusAvailable() ? findBusName(ddeBusName(service_)) : QString();
            if (name.isEmpty())
                return fail(ddeError(hresult::ServerUnavailable,
                                     QStringLiteral("No DDE server answers for %1").arg(service_), QStringLiteral("Connect")));
            const QDBusReply<QString> owner = QDBusConnection::sessionBus().interface()->serviceOwner(name);
            // The owner can disappear between the name search and this query, so the failure is
            // reported just like a name not found.
            if (!owner.isValid())
                return fail(ddeError(hresult::ServerUnavailable,
                                     QStringLiteral("No DDE server answers for %1").arg(service_), QStringLiteral("Connect")));
            // Keeping the owner's unique connection name ties the conversation to the process that
            // accepted the topic. A server restarted under the same well-known name has a
            // different owner and is not addressed by mistake.
            busOwner_ = owner.value();
            accepted = busCall("Connect", {topic}).toBool();
        }
        if (!accepted) {
            local_.reset();
            busOwner_.clear();
            return fail(ddeError(hresult::InvalidArgument,
                                 QStringLiteral("The DDE server %1 refuses the topic %2").arg(service_, topic),
                                 QStringLiteral("Connect")));
        }
    } catch (const Error& e) {
        local_.reset();
        busOwner_.clear();
        return fail(e);
    }
    // Set only on success; after a failed attempt topic() still gives the previous topic.
    topic_ = topic;
    connected_ = true;
    return true;
}

bool DdeClient::execute(const QString& command, const QString& item)
{
    if (!connected_)
        return fail(ddeError(hresult::Disconnected, QStringLiteral("No DDE conversation is open"), QStringLiteral("Execute")));
    try {
        if (local_)
            local_->execute(topic_, item, command);
        else
            busCall("Execute", {topic_, item, command});
    } catch (const Error& e) {
        return fail(e);
    }
    return true;
}

// An empty optional means failure, while an optional holding an invalid QVariant is a successful
// answer of "nothing". A local server's value is returned unconverted.
std::optional<QVariant> DdeClient::request(const QString& item)
{
    if (!connected_) {
        fail(ddeError(hresult::Disconnected, QStringLiteral("No DDE conversation is open"), QStringLiteral("Request")));
        return std::nullopt;
    }
    try {
        if (local_)
            return local_->request(topic_, item);
        return busCall("Request", {topic_, item});
    } catch (const Error& e) {
        fail(e);
        return std::nullopt;
    }
}

bool DdeClient::poke(const QString& item, const QVariant& value)
{
    if (!connected_)
        return fail(ddeError(hresult::Disconnected, QStringLiteral("No DDE conversation is open"), QStringLiteral("Poke")));
    try {
        if (local_)
            local_->poke(topic_, item, value);
        else
            busCall("Poke", {topic_, item, QVariant::fromValue(QDBusVariant(dbus::toWire(value, [](const DispatchPtr&) {
                                 return QString();
                             })))});
    } catch (const Error& e) {
        return fail(e);
    }
    return true;
}

void DdeClient::close()
{
    if (!connected_)
        return;
    // Cleared before the server is told, since the bus call lets events through and a nested
    // close() must not send a second Disconnect.
    connected_ = false;
    try {
        if (local_)
            local_->disconnectTopic(topic_);
        else if (!busOwner_.isEmpty())
            busCall("Disconnect", {topic_});
    } catch (const Error&) {
        // closing a conversation with a server that has gone away is not an error
    }
    local_.reset();
    busOwner_.clear();
}

} // namespace orbi::automation
