/*
 * Holds the life cycle of a simulated AutoCAD: start, journal, injected faults, quit and its entry
 * in the object table of running automation servers. create() builds the shared State and the
 * automation objects, which journal an access through enter() and get the current fault thrown
 * back from there. Gone, quit and the wish to be registered are separate flags that
 * applyRegistration() reconciles whenever one of them changes here. Product and profile data come
 * from the emulated registry, with built-in fallbacks. The functions at the end start simulators
 * on demand inside this process, or name a program that does.
 */
#include "platform/acadsim/acadsim.h"

#include "platform/acadsim/install.h"
#include "platform/acadsim/simstate.h"
#include "platform/automation/objecttable.h"
#include "platform/registry/registry.h"

#include <optional>

namespace orbi::acadsim {

using automation::Error;
namespace hresult = automation::hresult;
using registry::Hive;

QString kindName(JournalEntry::Kind kind)
{
    switch (kind) {
    case JournalEntry::Kind::Command: return QStringLiteral("Command");
    case JournalEntry::Kind::DdeExecute: return QStringLiteral("DdeExecute");
    case JournalEntry::Kind::DdeConnect: return QStringLiteral("DdeConnect");
    case JournalEntry::Kind::DdeClose: return QStringLiteral("DdeClose");
    case JournalEntry::Kind::Lisp: return QStringLiteral("Lisp");
    case JournalEntry::Kind::LispCall: return QStringLiteral("LispCall");
    case JournalEntry::Kind::Input: return QStringLiteral("Input");
    case JournalEntry::Kind::Get: return QStringLiteral("Get");
    case JournalEntry::Kind::Set: return QStringLiteral("Set");
    case JournalEntry::Kind::Call: return QStringLiteral("Call");
    case JournalEntry::Kind::Event: return QStringLiteral("Event");
    }
    // The switch has no default label, so a compiler that checks enum switches can point out a
    // Kind left out. Only a value outside the enumerators gets here and yields a null string.
    return {};
}

// Any release other than 14 gets the ".15" name, the same rule the constructor applies, so the
// list also fits a release that has not been normalised yet.
QStringList defaultProgIds(int release)
{
    return {QStringLiteral("AutoCAD.Application"),
            QStringLiteral("AutoCAD.Application.") + QString::number(release == 14 ? 14 : 15)};
}

// For errors the application itself reports, with "AutoCAD" as their source; enter() uses
// Error::client instead for a server that is busy or cannot be reached.
Error acadError(const QString& description, const QString& member)
{
    return Error::server(QStringLiteral("AutoCAD"), description, member);
}

// Renders arguments for the journal in Basic style, nested lists by recursion. The arguments "A",
// true, an invalid variant and the string list x, y become "A", True, Nothing, ["x", "y"].
QString readableArgs(const QVariantList& args)
{
    QStringList parts;
    for (const QVariant& a : args) {
        if (automation::holdsObject(a))
            parts << QStringLiteral("<Object>");
        else if (!a.isValid())
            parts << QStringLiteral("Nothing");
        else if (a.typeId() == QMetaType::QString)
            parts << QChar('"') + a.toString() + QChar('"');
        else if (a.typeId() == QMetaType::Bool)
            parts << (a.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
        else if (a.typeId() == QMetaType::QVariantList)
            parts << QChar('[') + readableArgs(a.toList()) + QChar(']');
        else if (a.typeId() == QMetaType::QStringList) {
            // Turned into variants so that the recursion quotes each string like a single one.
            QVariantList l;
            for (const QString& s : a.toStringList())
                l << s;
            parts << QChar('[') + readableArgs(l) + QChar(']');
        } else
            parts << a.toString();
    }
    return parts.join(QStringLiteral(", "));
}

// ---- construction -----------------------------------------------------------------------------

AcadSim::AcadSim(const Options& options) : options_(options), s_(std::make_unique<State>())
{
    // Normalised first, because both defaults below depend on it; afterwards the release is either
    // 14 or 15, and the rest of the class need only test for 14.
    if (options_.release != 14)
        options_.release = 15;
    if (options_.acadver.isEmpty())
        options_.acadver = options_.release == 14 ? QStringLiteral("14.01") : QStringLiteral("15.0");
    if (options_.progIds.isEmpty())
        options_.progIds = defaultProgIds(options_.release);
}

// Construction takes two steps because start() calls shared_from_this(), which works only once a
// shared_ptr owns the object; the constructor could not do it. The private constructor also rules
// out make_shared here.
std::shared_ptr<AcadSim> AcadSim::create(const Options& options)
{
    std::shared_ptr<AcadSim> sim(new AcadSim(options));
    sim->start();
    return sim;
}

AcadSim::~AcadSim()
{
    // Revokes directly instead of through applyRegistration(), so no registrationChanged goes out
    // while the object is being destroyed.
    if (s_->registered) {
        automation::revokeActiveObject(s_->app);
        automation::revokeActiveObject(s_->dockable);
        automation::revokeActiveObject(s_->catalogue);
        if (options_.release == 14)
            automation::unregisterDdeServer(QString::fromLatin1(kDdeService));
    }
}

QString AcadSim::releaseKey() const { return options_.release == 14 ? QStringLiteral("R14.0") : QStringLiteral("R15.0"); }

void AcadSim::start()
{
    State& s = *s_;
    // AutoCAD reads its installation once, when it starts.
    s.productKey = registry::readString(Hive::LocalMachine, releaseKeyPath(releaseKey()), QStringLiteral("CurVer"));
    // The fallback stands in for each missing registry value separately: an installation with a
    // key but no product name keeps its key and borrows only the name. The location falls back to
    // options_.installDir instead.
    const Product fallback = options_.release == 14 ? defaultProduct14() : defaultProducts15().first();
    if (s.productKey.isEmpty())
        s.productKey = fallback.key;
    // Needs the final product key, so the fallback must already have been applied.
    const QString productPath = releaseKeyPath(releaseKey()) + QChar('\\') + s.productKey;
    s.productName = registry::readString(Hive::LocalMachine, productPath, QStringLiteral("ProductName"));
    if (s.productName.isEmpty())
        s.productName = fallback.name;
    s.productLocation = registry::readString(Hive::LocalMachine, productPath, QStringLiteral("AcadLocation"));
    if (s.productLocation.isEmpty())
        s.productLocation = options_.installDir;
    s.visible = options_.visible;
    s.appVars.insert(QStringLiteral("SDI"), options_.sdi ? 1 : 0);
    s.appVars.insert(QStringLiteral("FILEDIA"), 1);
    s.appVars.insert(QStringLiteral("CMDECHO"), 1);

    const std::shared_ptr<AcadSim> self = shared_from_this();
    s.app = makeApplication(self);
    s.dde = makeDdeServer(self);
    s.dockable = makeDockableContainers(self);
    s.catalogue = makeCatalogueServer(self);
    newDocument(*this, QString()); // AutoCAD starts with an empty drawing
    // Written before create() returns, so its caller cannot yet be connected to journalAppended
    // and finds this entry only through journal().
    JournalEntry e;
    e.kind = JournalEntry::Kind::Event;
    // The three-string form of arg() replaces all places in one pass, so a "%2" inside a product
    // name would not be substituted again.
    e.text = QStringLiteral("%1 started (ACADVER %2, profile %3)").arg(s.productName, options_.acadver, activeProfile());
    record(e);
}

automation::DispatchPtr AcadSim::application() const { return s_->app; }
std::shared_ptr<automation::DdeServer> AcadSim::ddeServer() const { return s_->dde; }
automation::DispatchPtr AcadSim::dockableContainers() const { return s_->dockable; }
automation::DispatchPtr AcadSim::catalogueServer() const { return s_->catalogue; }
QStringList AcadSim::catalogueServerCalls() const { return s_->catalogueCalls; }
QString AcadSim::catalogueServerTable() const { return s_->catalogueTable; }
bool AcadSim::catalogueServerRunning() const { return s_->catalogueRunning; }

QList<DockableInfo> AcadSim::dockables() const
{
    QList<DockableInfo> out;
    for (const auto& c : s_->containers)
        out.append(DockableInfo{c->progId, c->caption, c->propertyPagesShown, c->serversReceived});
    return out;
}

// ---- journal and faults -----------------------------------------------------------------------

void AcadSim::record(JournalEntry entry)
{
    // A time set by the caller is kept; otherwise the entry is stamped here.
    if (!entry.time.isValid())
        entry.time = QDateTime::currentDateTime();
    // Appended before the signal, so a slot that reads journal() already finds the entry.
    s_->journal.append(entry);
    Q_EMIT journalAppended(entry);
}

// Adds an error that became known only after enter() had journalled the access. It walks back over
// Lisp, input and event entries to the latest Get, Set or Call and stops there; an error already
// noted on that entry stays. No signal is sent for the change.
void AcadSim::markLastError(const QString& error)
{
    for (int i = s_->journal.size() - 1; i >= 0; --i) {
        JournalEntry& e = s_->journal[i];
        if (e.kind == JournalEntry::Kind::Get || e.kind == JournalEntry::Kind::Set || e.kind == JournalEntry::Kind::Call) {
            if (e.error.isEmpty())
                e.error = error;
            return;
        }
    }
}

// Builds the entry, decides on a fault, journals, then throws. A caller must therefore run it
// before doing the work of the access, so that a rejected call has no effect.
void AcadSim::enter(JournalEntry::Kind kind, const QString& object, const QString& member, const QVariantList& args,
                    const QString& text)
{
    State& s = *s_;
    JournalEntry e;
    e.kind = kind;
    e.object = object;
    e.member = member;
    e.args = args;
    const QString qualified = object.isEmpty() ? member : object + QChar('.') + member;
    switch (kind) {
    case JournalEntry::Kind::Get: e.text = qualified; break;
    case JournalEntry::Kind::Set: e.text = qualified + QStringLiteral(" = ") + readableArgs(args); break;
    default: e.text = qualified + QChar('(') + readableArgs(args) + QChar(')'); break;
    }
    // Tests for null, not for empty: an empty text that was really passed is journalled as it is,
    // while the default argument keeps the readable form.
    if (!text.isNull())
        e.text = text;
    std::optional<Error> fault;
    // Checked before busy, so calls to a dead server do not use up the count of busy calls.
    if (s.quit || s.gone) {
        fault = Error::client(hresult::ServerUnavailable, QStringLiteral("The RPC server is unavailable"), member);
    } else if (isBusy()) {
        // After setBusyCalls(2) the first call is rejected and leaves 1, the second is rejected
        // and leaves 0, the third passes. While a busy time runs as well, rejected calls still
        // count down.
        if (s.busyCalls > 0)
            --s.busyCalls;
        fault = Error::client(hresult::CallRejected, QStringLiteral("Call was rejected by callee"), member);
    }
    if (fault)
        e.error = fault->description();
    // Recorded before the throw, so a rejected call appears in the journal together with its
    // error.
    record(e);
    if (fault)
        throw *fault;
}

// Replaces any earlier deadline; a duration of zero or less ends the busy time at once. The steady
// clock keeps it independent of changes to the system time.
void AcadSim::setBusyFor(std::chrono::milliseconds duration)
{
    s_->busyUntil = std::chrono::steady_clock::now() + duration;
    JournalEntry e;
    e.text = QStringLiteral("busy for %1 ms").arg(duration.count());
    record(e);
    changed();
}

void AcadSim::setBusyCalls(int count)
{
    // A negative count becomes 0, which clears the counted fault but leaves a running busy time
    // alone.
    s_->busyCalls = std::max(0, count);
    JournalEntry e;
    e.text = QStringLiteral("busy for the next %1 calls").arg(s_->busyCalls);
    record(e);
    changed();
}

// Only looks; the count goes down in enter(), so asking here does not consume a rejected call.
bool AcadSim::isBusy() const
{
    return s_->busyCalls > 0 || std::chrono::steady_clock::now() < s_->busyUntil;
}

void AcadSim::setGone(bool gone)
{
    // Setting the same state again leaves no second journal entry and sends no signal.
    if (s_->gone == gone)
        return;
    s_->gone = gone;
    JournalEntry e;
    e.text = gone ? QStringLiteral("gone: every call fails") : QStringLiteral("answering again");
    record(e);
    // Going away revokes the registration. Coming back restores it only if registerRunning() is
    // still in force and the simulator has not quit.
    applyRegistration();
    changed();
}

bool AcadSim::isGone() const { return s_->gone; }

void AcadSim::refuseWrite(const QString& member)
{
    // A member is listed once whatever its case, so "visible" after "Visible" adds nothing.
    if (!s_->refused.contains(member, Qt::CaseInsensitive))
        s_->refused.append(member);
    changed();
}

void AcadSim::clearRefusals()
{
    s_->refused.clear();
    changed();
}

QStringList AcadSim::refusedWrites() const { return s_->refused; }
bool AcadSim::hasQuit() const { return s_->quit; }

// The flag is set first, since applyRegistration() and enter() both act on it. Slots of
// quitRequested therefore run when the simulator is already unregistered and refuses further
// calls.
void AcadSim::doQuit()
{
    s_->quit = true;
    JournalEntry e;
    e.text = QStringLiteral("quit");
    record(e);
    applyRegistration();
    Q_EMIT quitRequested();
    changed();
}

void AcadSim::requestFront()
{
    ++s_->frontRequests;
    Q_EMIT bringToFrontRequested();
}

// ---- registration -------------------------------------------------------------------------------

void AcadSim::registerRunning()
{
    // Records the wish even while the simulator is gone; setGone(false) then carries it out.
    s_->wantRegistered = true;
    applyRegistration();
}

void AcadSim::revokeRunning()
{
    s_->wantRegistered = false;
    applyRegistration();
}

bool AcadSim::isRegistered() const { return s_->registered; }

// Brings the object table in line with the flags. Wanted but gone gives should = false, so a
// registered simulator is revoked; when nothing differs it returns without a signal, which makes
// repeated calls harmless.
void AcadSim::applyRegistration()
{
    State& s = *s_;
    const bool should = s.wantRegistered && !s.gone && !s.quit;
    if (should == s.registered)
        return;
    if (should) {
        for (const QString& id : std::as_const(options_.progIds))
            automation::registerActiveObject(id, s.app);
        automation::registerActiveObject(QString::fromLatin1(kDockableProgId), s.dockable);
        automation::registerActiveObject(QString::fromLatin1(kCatalogueServerProgId), s.catalogue);
        if (options_.release == 14)
            automation::registerDdeServer(QString::fromLatin1(kDdeService), s.dde);
    } else {
        // Revocation goes by object, so one call is made for the application however many ProgIDs
        // it was registered under.
        automation::revokeActiveObject(s.app);
        automation::revokeActiveObject(s.dockable);
        automation::revokeActiveObject(s.catalogue);
        if (options_.release == 14)
            automation::unregisterDdeServer(QString::fromLatin1(kDdeService));
    }
    // Set before the signal, so slots see the new state in isRegistered().
    s.registered = should;
    Q_EMIT registrationChanged(should);
}

// ---- state --------------------------------------------------------------------------------------

QList<JournalEntry> AcadSim::journal() const { return s_->journal; }

QList<JournalEntry> AcadSim::journal(JournalEntry::Kind kind) const
{
    QList<JournalEntry> out;
    for (const JournalEntry& e : s_->journal)
        if (e.kind == kind)
            out.append(e);
    return out;
}

QStringList AcadSim::sentTexts() const
{
    QStringList out;
    for (const JournalEntry& e : s_->journal)
        if (e.kind == JournalEntry::Kind::Command || e.kind == JournalEntry::Kind::DdeExecute)
            out.append(e.text);
    return out;
}

QStringList AcadSim::calls() const
{
    QStringList out;
    for (const JournalEntry& e : s_->journal)
        if (e.kind == JournalEntry::Kind::Get || e.kind == JournalEntry::Kind::Set || e.kind == JournalEntry::Kind::Call)
            out.append(e.object.isEmpty() ? e.member : e.object + QChar('.') + e.member);
    return out;
}

void AcadSim::clearJournal()
{
    s_->journal.clear();
    changed();
}

QString AcadSim::caption() const
{
    const State& s = *s_;
    if (!s.active)
        return s.productName;
    // A drawing without a full name is shown by its plain name, so the brackets are not left
    // empty.
    const QString shown = s.active->fullName.isEmpty() ? s.active->name : s.active->fullName;
    return s.productName + QStringLiteral(" - [") + shown + QChar(']');
}

bool AcadSim::isVisible() const { return s_->visible; }
int AcadSim::windowState() const { return s_->windowState; }
int AcadSim::bringToFrontCount() const { return s_->frontRequests; }
QStringList AcadSim::loadedArx() const { return s_->arx; }
QStringList AcadSim::loadedApplications() const { return s_->lispApps; }
QStringList AcadSim::menuGroups() const { return options_.menuGroups; }
QString AcadSim::pendingInput() const { return s_->pending; }
QString AcadSim::productKey() const { return s_->productKey; }
QString AcadSim::productName() const { return s_->productName; }

QVariant AcadSim::variable(const QString& name) const
{
    // getVariable() takes a non-const simulator, hence the cast; the Error it throws becomes an
    // invalid QVariant.
    try {
        return getVariable(const_cast<AcadSim&>(*this), name, QStringLiteral("GetVariable"));
    } catch (const Error&) {
        return {};
    }
}

void AcadSim::setVariable(const QString& name, const QVariant& value)
{
    const QString key = name.toUpper();
    // Names starting with USER, and names the active drawing already holds, go to that drawing;
    // everything else, or any name while no drawing is active, goes to the application. "users1"
    // is stored as "USERS1" in the active drawing.
    if (s_->active && (key.startsWith(QStringLiteral("USER")) || s_->active->vars.contains(key)))
        s_->active->vars.insert(key, value);
    else
        s_->appVars.insert(key, value);
    changed();
}

QStringList AcadSim::documentNames() const
{
    QStringList out;
    for (const DocPtr& d : s_->docs)
        out.append(d->name);
    return out;
}

QStringList AcadSim::documentFullNames() const
{
    QStringList out;
    for (const DocPtr& d : s_->docs)
        out.append(d->fullName);
    return out;
}

QString AcadSim::activeDocumentName() const { return s_->active ? s_->active->name : QString(); }

QString AcadSim::activeProfile() const { return activeProfileOf(*this); }
QStringList AcadSim::profiles() const { return profilesOf(*this); }
QString AcadSim::supportPath() const
{
    return profileValue(*this, activeProfile(), QStringLiteral("ACAD"), defaultSupportPath(s_->productLocation));
}
QString AcadSim::printerStyleSheetPath() const
{
    return profileValue(*this, activeProfile(), QStringLiteral("PrinterStyleSheetDir"),
                        defaultPrinterStyleSheetPath(s_->productLocation));
}

// ---- profiles in the registry ---------------------------------------------------------------------

QString profilesKey(const AcadSim& sim) { return profilesKeyPath(sim.releaseKey(), sim.state().productKey); }

// Gives kUnnamedProfile when the registry names no profile, so that the keys built from the result
// have a profile part.
QString activeProfileOf(const AcadSim& sim)
{
    const QString name = registry::readString(Hive::CurrentUser, profilesKey(sim), QString());
    return name.isEmpty() ? QString::fromLatin1(kUnnamedProfile) : name;
}

QStringList profilesOf(const AcadSim& sim)
{
    QStringList names = registry::subKeys(Hive::CurrentUser, profilesKey(sim));
    if (names.isEmpty())
        names << QString::fromLatin1(kUnnamedProfile);
    return names;
}

QString profileValue(const AcadSim& sim, const QString& profile, const QString& name, const QString& fallback)
{
    const QString key = profilesKey(sim) + QChar('\\') + profile + QStringLiteral("\\General");
    const std::optional<registry::Value> v = registry::readValue(Hive::CurrentUser, key, name);
    // The fallback serves only a missing value; a value stored as an empty string is returned
    // empty.
    return v ? v->data.toString() : fallback;
}

void setProfileValue(AcadSim& sim, const QString& profile, const QString& name, const QString& value)
{
    const QString key = profilesKey(sim) + QChar('\\') + profile + QStringLiteral("\\General");
    // A failed write reaches the caller as an AutoCAD error, with the value's name as its member,
    // rather than being lost.
    if (!registry::writeString(Hive::CurrentUser, key, name, value))
        throw acadError(QStringLiteral("The profile could not be saved: %1").arg(registry::lastError()), name);
}

// ---- starting it --------------------------------------------------------------------------------

namespace {

// What the in-process factory needs between calls. progIds keeps the names actually registered, so
// they can be unregistered later; sims holds shared ownership, which keeps a started simulator
// alive when its caller keeps only the application object.
struct InProcess {
    std::optional<Options> options;
    std::function<void(const std::shared_ptr<AcadSim>&)> started;
    QStringList progIds;
    QList<std::shared_ptr<AcadSim>> sims;
};

InProcess& inProcess()
{
    // Created on first use, so it does not depend on the initialisation order of other static
    // objects.
    static InProcess p;
    return p;
}

} // namespace

void registerInProcessFactory(const Options& options, std::function<void(const std::shared_ptr<AcadSim>&)> started)
{
    InProcess& p = inProcess();
    // A second call replaces the first: the old names go before the new ones are noted. Simulators
    // already started stay in the list.
    for (const QString& id : std::as_const(p.progIds))
        automation::unregisterFactory(id);
    p.options = options;
    p.started = std::move(started);
    p.progIds = options.progIds.isEmpty() ? defaultProgIds(options.release) : options.progIds;
    for (const QString& id : std::as_const(p.progIds)) {
        // Captures nothing and looks up the state when it runs, so it uses the options and
        // callback valid at that moment.
        automation::registerFactory(id, []() -> automation::DispatchPtr {
            InProcess& ip = inProcess();
            if (!ip.options)
                return {};
            std::shared_ptr<AcadSim> sim = AcadSim::create(*ip.options);
            sim->registerRunning();
            // Registered and listed before the callback runs, so started can already use
            // lastStarted() and finds the simulator reachable.
            ip.sims.append(sim);
            if (ip.started)
                ip.started(sim);
            return sim->application();
        });
    }
}

std::shared_ptr<AcadSim> lastStarted()
{
    const InProcess& p = inProcess();
    return p.sims.isEmpty() ? nullptr : p.sims.last();
}

QList<std::shared_ptr<AcadSim>> startedInProcess() { return inProcess().sims; }

// Unregisters the factories, then revokes each simulator explicitly, because someone else may
// still hold a pointer to it and dropping the list would then not destroy it. The state is cleared
// last, since both loops read it.
void resetInProcess()
{
    InProcess& p = inProcess();
    for (const QString& id : std::as_const(p.progIds))
        automation::unregisterFactory(id);
    for (const auto& sim : std::as_const(p.sims))
        sim->revokeRunning();
    p = InProcess();
}

// These names are not noted in InProcess, so resetInProcess() does not go through them.
void registerProgramLauncher(const QString& program, const QStringList& arguments, const QStringList& progIds)
{
    for (const QString& id : progIds)
        automation::registerLauncher(id, program, arguments);
}

} // namespace orbi::acadsim
