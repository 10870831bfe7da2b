#pragma once
// Inner state of the simulated AutoCAD, shared by its automation objects and its command line.
#include "platform/acadsim/acadsim.h"
#include "platform/automation/dde.h"
#include "platform/automation/dispatchobject.h"

#include <QHash>

namespace orbi::acadsim {

struct SimDocument {
    int number = 0;
    QString name; // "Zeichnung1.dwg"
    QString fullName; // virtual path once saved or opened; empty before
    QByteArray content; // the bytes a save writes
    bool modified = false;
    bool closed = false;
    bool readOnly = false;
    QHash<QString, QVariant> vars; // per-drawing variables, key in capitals
    QStringList blocks;
    automation::DispatchPtr object;
};
using DocPtr = std::shared_ptr<SimDocument>;

// A dockable window of AutoCAD holding an ActiveX control.
struct DockContainer {
    QString progId;
    QString caption;
    int propertyPagesShown = 0;
    int serversReceived = 0;
    automation::DispatchPtr object;
};

struct AcadSim::State {
    QString productKey;
    QString productName;
    QString productLocation;
    bool visible = false;
    int windowState = 1;
    int frontRequests = 0;
    bool registered = false; // reachable through the object table
    bool wantRegistered = false; // registered unless gone
    bool gone = false;
    bool quit = false;
    std::chrono::steady_clock::time_point busyUntil{};
    int busyCalls = 0;
    QStringList refused;
    QList<JournalEntry> journal;
    QStringList arx;
    QStringList lispApps;
    QString pending;
    QHash<QString, QVariant> lispGlobals; // setq, by symbol in capitals
    QHash<QString, QVariant> appVars; // key in capitals
    QList<DocPtr> docs;
    DocPtr active;
    int nextNumber = 1;
    automation::DispatchPtr app;
    automation::DispatchPtr documents;
    automation::DispatchPtr preferences;
    automation::DispatchPtr files;
    automation::DispatchPtr profiles;
    automation::DdeServerPtr dde;
    automation::DispatchPtr dockable; // "AutoCAD.AcadDockableContainers"
    QList<std::shared_ptr<DockContainer>> containers;
    automation::DispatchPtr catalogue; // "OPFSServ.Application"
    bool catalogueRunning = true;
    QStringList catalogueCalls;
    QString catalogueTable;
};

// The automation objects (objects.cpp).
automation::DispatchPtr makeApplication(const std::shared_ptr<AcadSim>& sim);
automation::DispatchPtr makeDocument(const std::shared_ptr<AcadSim>& sim, const DocPtr& doc);
automation::DdeServerPtr makeDdeServer(const std::shared_ptr<AcadSim>& sim);
automation::DispatchPtr makeDockableContainers(const std::shared_ptr<AcadSim>& sim);
// The catalogue server stand-in (catalogueserver.cpp).
automation::DispatchPtr makeCatalogueServer(const std::shared_ptr<AcadSim>& sim);

// The command line (commandline.cpp): runs typed text on the active drawing.
void runCommandLine(AcadSim& sim, const QString& text);

// Errors as AutoCAD reports them (source "AutoCAD").
automation::Error acadError(const QString& description, const QString& member = {});

// Documents (documents.cpp).
// The bytes of a new drawing: the template's, or a drawing of our own without one. Throws Error.
QByteArray templateContent(AcadSim& sim, const QString& templatePath);
DocPtr newDocument(AcadSim& sim, const QString& templatePath); // throws Error
DocPtr openDocument(AcadSim& sim, const QString& path); // throws Error
void saveDocument(AcadSim& sim, const DocPtr& doc, const QString& path); // throws Error
void closeDocument(AcadSim& sim, const DocPtr& doc);
void activate(AcadSim& sim, const DocPtr& doc);
DocPtr activeDocument(AcadSim& sim, const QString& member); // throws when there is none
QVariant getVariable(AcadSim& sim, const QString& name, const QString& member); // throws
void setVariable(AcadSim& sim, const QString& name, const QVariant& value, const QString& member); // throws
QString readableArgs(const QVariantList& args);

// Registry reads and writes of the installation (objects.cpp).
QString profilesKey(const AcadSim& sim);
QString activeProfileOf(const AcadSim& sim);
QStringList profilesOf(const AcadSim& sim);
QString profileValue(const AcadSim& sim, const QString& profile, const QString& name, const QString& fallback);
void setProfileValue(AcadSim& sim, const QString& profile, const QString& name, const QString& value);

} // namespace orbi::acadsim
