#pragma once
// A simulated AutoCAD Map / Land Development Desktop of the AutoCAD 2000 family (release 15),
// with a release-14 mode, seen through automation exactly as the program sees the real one:
//
// - Application: Caption, Visible, WindowState, HWND, Version, Documents, ActiveDocument,
//   Preferences (Files.SupportPath, Files.PrinterStyleSheetPath, Profiles.ActiveProfile,
//   Profiles.CopyProfile, GetAllProfileNames ...), LoadArx / UnloadArx / ListArx, ZoomExtents,
//   Quit, and BringToFront (our own: the desktop has no find-window-by-title across programs).
// - Documents (Count, Item, Open, Add) and documents (Name, FullName, Path, SendCommand,
//   GetVariable / SetVariable, New, Open, Save, SaveAs, Close, Activate, Blocks, ModelSpace).
//   Drawings are real files: paths are Windows-form virtual paths resolved through orbi::vfs; a
//   new drawing copies its template's bytes, SaveAs writes the file, Open needs an existing one. A
//   drawing the simulator makes itself is a small DWG stand-in with an embedded preview image.
// - System variables ("ACADVER", "SDI", "USERS1".."USERS5", "DWGNAME", "DWGPREFIX", ...).
// - A command line that takes the texts of SendCommand and of DDE execute as AutoCAD takes typed
//   input: a word or AutoLISP expression runs when a blank or line break follows it (an unfinished
//   tail waits for the next text). A small AutoLISP evaluator knows setvar/getvar, map_version,
//   menugroup, command, load, vl-load-all, arxload/arxunload and the functions of the product's
//   AutoCAD-side application once it is loaded ("tessaron.vlx" or "start").
// - Release 14: no Documents collection, Preferences.SupportPath / Preferences.ActiveProfile, no
//   SendCommand; commands arrive over DDE (service "autocad.r14.dde", topic "SYSTEM").
// - The installation lives in the emulated registry (see install.h): the current product key,
//   its product name, the user's profiles with their support and plot-style paths.
// - A journal of every command text (exactly as received), DDE execute, evaluated LISP expression
//   and member access, which tests read and the simulator's window shows live.
// - Faults: busy for a time or for a number of calls (calls are rejected by the callee), gone
//   (every call fails as a dead server), refused property writes.
// - The drawing side's catalogue server "OPFSServ.Application" (our stand-in): REFRESHOBJLIST,
//   NOTIFY, OPENSERVER and Quit, each journalled like AutoCAD's own members and reachable while
//   AutoCAD runs.
#include "platform/automation/dispatch.h"

namespace orbi::automation {
class DdeServer;
}

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace orbi::acadsim {

struct JournalEntry {
    enum class Kind {
        Command, // a text given to SendCommand, exactly as received
        DdeExecute, // a text executed over DDE, exactly as received
        DdeConnect, // a DDE conversation opened (text: the topic)
        DdeClose, // a DDE conversation closed (text: the topic)
        Lisp, // an AutoLISP expression the command line evaluated (text: its source)
        LispCall, // a function applied while evaluating (member: its name in capitals; args)
        Input, // a word of the command line outside AutoLISP (a command or its input)
        Get, // property read of an automation object
        Set, // property write
        Call, // method call
        Event, // something the simulator did on its own (start, quit, fault changes)
    };
    Kind kind = Kind::Event;
    QString object; // "Application", "Documents", "Document", "Preferences", "Files", "Profiles" ...
    QString member;
    QVariantList args;
    QString text; // the exact text, or a readable form of the access
    QString result; // Lisp: the printed value
    QString error; // the error it ended with; empty when it succeeded
    QDateTime time;
};
QString kindName(JournalEntry::Kind kind);

struct Options {
    int release = 15; // 15 or 14
    QString acadver; // "ACADVER"; default "15.0" or "14.01"; "15.06s (LMS Tech)" style allowed
    bool visible = false; // AutoCAD started through automation starts hidden
    bool sdi = false; // single-document mode ("SDI" = 1)
    QString mapVersion = QStringLiteral("4.0"); // what (map_version) answers
    QStringList menuGroups{QStringLiteral("ACAD"), QStringLiteral("ACMAP")};
    // The ProgIDs it registers under; default defaultProgIds(release).
    QStringList progIds;
    // Where new, unsaved drawings live (DWGPREFIX) when the registry names no product location.
    QString installDir = QStringLiteral("C:\\Programme\\AutoCAD Map 2000");
};

QStringList defaultProgIds(int release); // "AutoCAD.Application", "AutoCAD.Application.15"
inline constexpr char kDdeService[] = "autocad.r14.dde";
inline constexpr char kDdeTopic[] = "SYSTEM";
// AutoCAD's collection of dockable windows (Add(control ProgID), Count, Item(index); a window
// has Caption, ShowPropPages() and NewServer(server)), running while AutoCAD runs.
inline constexpr char kDockableProgId[] = "AutoCAD.AcadDockableContainers";

// The maker's catalogue server, which the drawing side keeps beside AutoCAD: the manager tells it
// which catalogue table is current (OPENSERVER), that the object list must be rebuilt
// (REFRESHOBJLIST) or that a record changed (NOTIFY 10), and to end (Quit).
inline constexpr char kCatalogueServerProgId[] = "OPFSServ.Application";

struct DockableInfo {
    QString progId; // of the control it holds
    QString caption;
    int propertyPagesShown = 0;
    int serversReceived = 0;
};

class AcadSim : public QObject, public std::enable_shared_from_this<AcadSim> {
    Q_OBJECT
public:
    static std::shared_ptr<AcadSim> create(const Options& options = {});
    ~AcadSim() override;

    const Options& options() const { return options_; }
    int release() const { return options_.release; }
    automation::DispatchPtr application() const;
    // The DDE server of release 14 (service "autocad.r14.dde"), for serving it on the bus.
    std::shared_ptr<automation::DdeServer> ddeServer() const;
    // The dockable-window collection (ProgID kDockableProgId) and its windows.
    automation::DispatchPtr dockableContainers() const;
    QList<DockableInfo> dockables() const;
    // The catalogue server (ProgID kCatalogueServerProgId). A call after its Quit starts it anew,
    // as CreateObject would start the ended server again.
    automation::DispatchPtr catalogueServer() const;
    // What it was told, in order, as "REFRESHOBJLIST()", "NOTIFY(10)", "OPENSERVER(\"OPNT0001\")",
    // "Quit()".
    QStringList catalogueServerCalls() const;
    // The catalogue table it was last opened on (OPENSERVER); empty before.
    QString catalogueServerTable() const;
    bool catalogueServerRunning() const;

    // ---- registration as the running AutoCAD of this process ----------------------------------
    // Registers the application under every ProgID in the object table, the dockable-window
    // collection under kDockableProgId, the catalogue server under kCatalogueServerProgId and, in
    // release 14, the DDE server. A gone or quit simulator is not reachable until setGone(false).
    void registerRunning();
    void revokeRunning();
    bool isRegistered() const;

    // ---- faults ----------------------------------------------------------------------------------
    void setBusyFor(std::chrono::milliseconds duration); // every call is rejected until then
    void setBusyCalls(int count); // the next count calls are rejected
    bool isBusy() const;
    void setGone(bool gone); // every call fails as a dead server; unregistered while gone
    bool isGone() const;
    void refuseWrite(const QString& member); // "*" refuses every property write
    void clearRefusals();
    QStringList refusedWrites() const;
    bool hasQuit() const;

    // ---- journal ---------------------------------------------------------------------------------
    QList<JournalEntry> journal() const;
    QList<JournalEntry> journal(JournalEntry::Kind kind) const;
    // The texts of SendCommand and DDE execute, in order, exactly as received.
    QStringList sentTexts() const;
    // "Object.Member" of every Get, Set and Call, in order.
    QStringList calls() const;
    void clearJournal();

    // ---- state, read and set directly (no journal, no faults) -----------------------------------
    QString caption() const;
    bool isVisible() const;
    int windowState() const; // 1 normal, 2 minimised, 3 maximised
    int bringToFrontCount() const;
    QVariant variable(const QString& name) const; // of the active document for its variables
    void setVariable(const QString& name, const QVariant& value);
    QStringList documentNames() const;
    QStringList documentFullNames() const;
    QString activeDocumentName() const;
    QStringList loadedArx() const;
    QStringList loadedApplications() const;
    QStringList menuGroups() const;
    QString pendingInput() const; // the unfinished tail of the command line
    QString productKey() const;
    QString productName() const;
    QString releaseKey() const; // "R15.0" / "R14.0"
    QString activeProfile() const;
    QStringList profiles() const;
    QString supportPath() const;
    QString printerStyleSheetPath() const;

Q_SIGNALS:
    void journalAppended(const orbi::acadsim::JournalEntry& entry);
    void stateChanged(); // documents, caption, visibility, faults
    void quitRequested();
    void bringToFrontRequested();
    void registrationChanged(bool reachable);

public:
    // The simulator's inner state, for its own automation objects and command line.
    struct State;
    State& state() { return *s_; }
    const State& state() const { return *s_; }
    // Journals an access and applies the faults: throws the error a busy or dead server gives.
    void enter(JournalEntry::Kind kind, const QString& object, const QString& member, const QVariantList& args,
               const QString& text = {});
    void record(JournalEntry entry);
    void markLastError(const QString& error);
    void changed() { Q_EMIT stateChanged(); }
    void requestFront();
    void doQuit();

private:
    explicit AcadSim(const Options& options);
    void start();
    void applyRegistration();

    Options options_;
    std::unique_ptr<State> s_;
};

// ---- starting the simulated AutoCAD ---------------------------------------------------------------
// In this process: CreateObject of the ProgIDs makes a new simulated AutoCAD with these options,
// registers it as running and hands it to started (tests reach it through lastStarted()).
void registerInProcessFactory(const Options& options = {},
                              std::function<void(const std::shared_ptr<AcadSim>&)> started = {});
std::shared_ptr<AcadSim> lastStarted();
QList<std::shared_ptr<AcadSim>> startedInProcess();
// Drops the factory and every simulator it started, and revokes them.
void resetInProcess();
// As its own program: CreateObject of the ProgIDs starts `program` (build/bin/acadsim) with the
// arguments, which serves the simulated AutoCAD on the session bus.
void registerProgramLauncher(const QString& program, const QStringList& arguments = {},
                             const QStringList& progIds = defaultProgIds(15));

} // namespace orbi::acadsim

Q_DECLARE_METATYPE(orbi::acadsim::JournalEntry)
