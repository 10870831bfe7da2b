#pragma once
// Automation over the D-Bus session bus, in both directions.
//
// Serving: a DispatchServer exports local Dispatch objects at object paths, each with the
// interface "TessaronZelvi.Dispatch":
//     Invoke(s member, av args) -> v
//     GetProperty(s name) -> v
//     SetProperty(s name, v value) -> v
// and may own bus names (the ProgID's bus name, see busNameForProgId). Member names are resolved
// by the object, without regard to case. An object in a result is exported under a sub-path of
// the object that returned it and travels as its object path; "nothing" travels as the empty
// string; an error becomes a D-Bus error whose message names the member. A member filter per
// object keeps internal members unreachable. A plain `gdbus call` is a complete client:
//     gdbus call --session --dest AutoCAD.Application --object-path /Application
//         --method TessaronZelvi.Dispatch.GetProperty Caption
//
// Client: a RemoteDispatch is the Dispatch of an object served by another process (or another
// connection of this one). Calls block with a local event loop that lets incoming calls through,
// so a server may call back while we wait for it, as COM does for a single-threaded client.
#include "platform/automation/dispatch.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include <memory>

namespace orbi::automation {

// Where the root object of a server lives.
inline constexpr char kRootPath[] = "/Application";

class DispatchServer : public QObject {
    Q_OBJECT
public:
    // What a client may send: a text argument (also inside a list) of at most this many
    // characters, a member name of at most kMaxMemberName. Larger calls are refused with an error
    // before any member runs; an error names the member cut to kMaxMemberName characters.
    static constexpr qsizetype kMaxTextArgument = 1 << 20;
    static constexpr qsizetype kMaxMemberName = 128;

    explicit DispatchServer(const QDBusConnection& connection = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~DispatchServer() override;

    QDBusConnection connection() const { return connection_; }

    // Exports an object at a path ("/Application", "/Projects/NORD"). The filter decides which
    // of its members are reachable. False when the path is taken or the bus refuses it.
    bool exportObject(const QString& path, const DispatchPtr& object, const MemberFilter& filter = {});
    void unexportObject(const QString& path);
    // The filter for an object that is exported later on its own, as a result of a call.
    void setMemberFilter(const DispatchPtr& object, const MemberFilter& filter);
    // The path under which an object is exported ("" when it is not).
    QString pathOf(const DispatchPtr& object) const;
    DispatchPtr objectAt(const QString& path) const;
    // Exports an object under a sub-path of parentPath named after the member (when not yet
    // exported) and returns its path.
    QString exportResult(const DispatchPtr& object, const QString& parentPath, const QString& member);

    // Owns a bus name; false when it is owned by another connection or the bus refuses it.
    bool registerService(const QString& busName);
    bool registerProgId(const QString& progId);
    void unregisterService(const QString& busName);
    void unregisterServices();
    QStringList services() const { return services_; }

    QString lastError() const { return lastError_; }

private:
    class Handler;
    friend class Handler;
    struct Entry {
        DispatchPtr object;
        MemberFilter filter;
    };
    bool handle(const class QDBusMessage& message);
    MemberFilter filterFor(const Dispatch* object) const;

    QDBusConnection connection_;
    std::unique_ptr<Handler> handler_;
    QHash<QString, Entry> objects_; // path -> object
    QHash<const Dispatch*, QString> paths_; // object -> path
    QHash<const Dispatch*, MemberFilter> pendingFilters_;
    QStringList roots_; // paths registered with the bus (their sub-paths are ours too)
    QStringList services_;
    QString lastError_;
};

class RemoteDispatch : public Dispatch {
public:
    RemoteDispatch(const QDBusConnection& connection, QString service, QString path);

    QVariant getProperty(const QString& name) override;
    void setProperty(const QString& name, const QVariant& value) override;
    QVariant invoke(const QString& name, const QVariantList& args = {}) override;

    const QString& service() const { return service_; }
    const QString& path() const { return path_; }

    // How long one call may wait for its answer (default 60 s).
    static void setCallTimeout(int milliseconds);
    static int callTimeout();

private:
    QVariant send(const char* method, const QVariantList& arguments, const QString& member);
    QVariant toWireArgument(const QVariant& value);

    QDBusConnection connection_;
    QString service_;
    QString path_;
};

// The root object of a bus name, addressed through the name's current owner, so the reference
// dies with that process as a COM reference dies with its server. Throws Error when no one owns
// the name.
DispatchPtr connectToService(const QString& busName, const QString& path = QString::fromLatin1(kRootPath),
                             const QDBusConnection& connection = QDBusConnection::sessionBus());

// A valid element of an object path made of any text, for servers that export objects named
// after their data, such as "/Projects/<project key>": letters and digits stay, any other
// character becomes "_" and its hex code ("Nord 1" -> "Nord_201", "Süd" -> "S_FCd"), so
// different texts never share a path.
QString objectPathElement(const QString& text);

// The owned bus name that equals name without regard to case ("" when none).
QString findBusName(const QString& name, const QDBusConnection& connection = QDBusConnection::sessionBus());

} // namespace orbi::automation
