#pragma once
// The object table: automation objects found by ProgID, as COM's running-object table and class
// registration find them on Windows.
//
// GetActiveObject(progId): an in-process object registered as running under the ProgID, else a
// server owning the ProgID's bus name on the session bus.
// CreateObject(progId): an in-process factory, else a running server, else the server is started
// - by a launcher command registered here or by D-Bus activation of the ProgID's bus name - and
// awaited until it owns its name (startTimeout()).
//
// ProgIDs compare without regard to case. The bus name of a ProgID (busNameForProgId) keeps its
// spelling and maps each dot-separated element to a valid bus-name element: characters outside
// [A-Za-z0-9_-] become '_' and an element beginning with a digit gets a leading '_'
// ("AutoCAD.Application.15" -> "AutoCAD.Application._15"); a ProgID of one element is put under
// "ProgId." (a bus name needs two elements). Bus names are looked up without regard to case too.
#include "platform/automation/dispatch.h"

#include <QStringList>

namespace orbi::automation {

using Factory = std::function<DispatchPtr()>;

QString busNameForProgId(const QString& progId);

void registerFactory(const QString& progId, Factory factory);
void unregisterFactory(const QString& progId);
// The running object of a ProgID in this process (held until revoked).
void registerActiveObject(const QString& progId, const DispatchPtr& object);
void revokeActiveObject(const QString& progId);
// Revokes every registration of this object (a server that quits).
void revokeActiveObject(const DispatchPtr& object);
// A program that serves the ProgID on the bus once started (its arguments as a list, no shell).
void registerLauncher(const QString& progId, const QString& program, const QStringList& arguments = {});
void unregisterLauncher(const QString& progId);
// Drops every registration of this process (tests).
void resetObjectTable();

// Throw Error (source "OLE Automation Client"): MK_E_UNAVAILABLE when nothing runs,
// REGDB_E_CLASSNOTREG when nothing can be created, CO_E_SERVER_EXEC_FAILURE when a started
// server did not answer in time, CO_E_CLASSSTRING for an empty ProgID.
DispatchPtr getActiveObject(const QString& progId);
DispatchPtr createObject(const QString& progId);

// How long CreateObject waits for a started server (default 30 s).
void setStartTimeout(int milliseconds);
int startTimeout();

// True when this process has a session bus.
bool sessionBusAvailable();

// D-Bus activation: a service file in $XDG_DATA_HOME/dbus-1/services that lets the session bus
// start the server of a ProgID when a client asks for its bus name (the registration of a local
// server). The arguments are quoted for the bus' own command-line parser.
QString activationFilePath(const QString& progId);
bool writeActivationFile(const QString& progId, const QString& program, const QStringList& arguments = {});
bool removeActivationFile(const QString& progId);

} // namespace orbi::automation
