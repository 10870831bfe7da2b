#pragma once
// How automation values travel on the D-Bus: basic values as their D-Bus types, lists as "av"
// (or "as", "ay"), an object as its object path ("o"), "nothing" as the empty string.
#include "platform/automation/dispatch.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace orbi::automation::dbus {

// The interfaces in the program's bus namespace (identity()): "<namespace>.Dispatch" and
// "<namespace>.Dde", error names "<namespace>.Dispatch.Error.<kind>".
QString interfaceName();
QString ddeInterfaceName();
QString errorPrefix();

// A value ready for marshalling; objects become object paths through pathOf.
QVariant toWire(const QVariant& value, const std::function<QString(const DispatchPtr&)>& pathOf);
// A received value (also QDBusVariant / QDBusArgument); object paths become objects through objectAt.
QVariant fromWire(const QVariant& value, const std::function<DispatchPtr(const QString&)>& objectAt);

// Error replies: the D-Bus error name tells the kind, the message names the member and carries
// the description, the source and the code: "Open: File not found (AutoCAD, 0x80020009)".
QDBusMessage errorReply(const QDBusMessage& call, const Error& error);
// The Error of a D-Bus error reply (also of the bus' own errors such as an unknown service).
Error errorFromReply(const QDBusMessage& reply, const QString& member);

// Sends a call and waits for its reply in a local event loop that lets other events through (so a
// server may call back meanwhile), user input excluded, as QDBus::BlockWithGui does. Qt's own
// BlockWithGui can miss a reply that arrives between its check and its wait and then never
// returns, also past the timeout; this waits through a pending-call watcher, which cannot.
QDBusMessage callAndWait(const QDBusConnection& connection, const QDBusMessage& message, int timeout);

} // namespace orbi::automation::dbus
