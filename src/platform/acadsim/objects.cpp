// The automation objects of the simulated AutoCAD.
#include "platform/acadsim/install.h"
#include "platform/acadsim/simstate.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"

#include <QFile>

namespace orbi::acadsim {

using automation::argBool;
using automation::argInt;
using automation::argMissing;
using automation::argString;
using automation::DispatchPtr;
using automation::Error;
using automation::toVariant;
namespace hresult = automation::hresult;
using registry::Hive;

namespace {

// One error for a simulator that no longer exists or has quit, used by the automation objects and
// by the DDE server alike.
Error gone(const QString& member)
{
    return Error::client(hresult::ServerUnavailable, QStringLiteral("The RPC server is unavailable"), member);
}

// Every object of the simulator: each access is journalled and meets the faults first.
class SimObject : public automation::DispatchObject {
public:
    // The simulator's state owns the objects made here, so they refer back to it weakly. A strong
    // pointer would close a cycle and neither side would ever be freed.
    SimObject(std::weak_ptr<AcadSim> sim, QString name) : sim_(std::move(sim)), name_(std::move(name)) {}

protected:
    // Turns the weak pointer into a reference or throws. The reference does not keep the simulator
    // alive once this returns, so use it within the call and do not store it.
    AcadSim& sim(const QString& member = {}) const
    {
        std::shared_ptr<AcadSim> s = sim_.lock();
        if (!s)
            throw gone(member);
        return *s;
    }
    AcadSim::State& st() const { return sim().state(); }

    // Runs ahead of the member's own code. The order matters: enter comes first so that an access
    // to a closed document still reaches the journal, then checkAlive can reject it, and refused
    // writes are tested last.
    void beforeAccess(Access access, const QString& member, const QVariantList& args) override
    {
        std::shared_ptr<AcadSim> s = sim_.lock();
        if (!s)
            throw gone(member);
        const JournalEntry::Kind kind = access == Access::Get   ? JournalEntry::Kind::Get
                                        : access == Access::Set ? JournalEntry::Kind::Set
                                                                : JournalEntry::Kind::Call;
        s->enter(kind, name_, member, args);
        checkAlive(member);
        if (access == Access::Set) {
            // Refusals apply to property writes only; reads and method calls pass. The entry *
            // refuses every write, and an entry such as caption refuses Caption because case is
            // ignored.
            for (const QString& r : s->refusedWrites())
                if (r == QLatin1String("*") || r.compare(member, Qt::CaseInsensitive) == 0)
                    throw Error::server(QStringLiteral("AutoCAD"), QStringLiteral("Access denied"), member,
                                        hresult::AccessDenied);
        }
    }
    // Hook for objects tied to something that can end before the simulator does. Objects that do
    // not override it are limited only by the simulator's own life.
    virtual void checkAlive(const QString&) const {}

    // Notes the description as the last error and passes the error on unchanged. If the simulator
    // is already gone there is nowhere to note it, and the caller still gets the error.
    Error translate(const Error& error) const override
    {
        if (std::shared_ptr<AcadSim> s = sim_.lock())
            s->markLastError(error.description());
        return error;
    }

    std::weak_ptr<AcadSim> sim_;
    QString name_;
};

// Matches by object identity, not by name, so two documents with the same file name stay distinct.
// The result is null when the object is not one of the open documents.
DocPtr documentOf(AcadSim& sim, const DispatchPtr& object)
{
    for (const DocPtr& d : sim.state().docs)
        if (d->object == object)
            return d;
    return {};
}

// Release 14 is single-document whatever SDI says. In release 15 the variable decides, and an
// unset SDI converts to 0, which means several documents.
bool isSingleDocument(AcadSim& sim)
{
    return sim.release() == 14 || sim.state().appVars.value(QStringLiteral("SDI")).toInt() > 0;
}

// Replaces a drawing's content in place, as a single-document AutoCAD does on New and Open: the
// document object stays the same.
void replaceDocument(AcadSim& sim, const DocPtr& d, const QByteArray& content, const QString& fullName)
{
    AcadSim::State& s = sim.state();
    d->content = content;
    d->fullName = fullName;
    // A drawing without a path takes the next number from the shared counter. With nextNumber at 3
    // it becomes Zeichnung3.dwg and the counter moves to 4.
    d->name = fullName.isEmpty() ? QStringLiteral("Zeichnung%1.dwg").arg(s.nextNumber++) : vfs::fileNameOf(fullName);
    d->modified = false;
    d->blocks.clear();
    // Only the user variables are reset, each group to the empty value of its own type: text,
    // integer or real. Other variables keep their values across New and Open. The prefixes are
    // compared with case, so the keys are expected in upper case.
    for (auto it = d->vars.begin(); it != d->vars.end(); ++it) {
        if (it.key().startsWith(QStringLiteral("USERS")))
            it.value() = QString();
        else if (it.key().startsWith(QStringLiteral("USERI")))
            it.value() = 0;
        else if (it.key().startsWith(QStringLiteral("USERR")))
            it.value() = 0.0;
    }
    s.active = d;
    // Announced last, when content, name, variables and active document already agree with each
    // other.
    sim.changed();
}

// Reduces a path to the bare file name and adds .arx if there is no dot, so that loading and
// unloading compare the same form. D:\tools\draw and draw.arx both become draw.arx. Blank input
// would give just .arx, which is why LoadArx rejects it before calling.
QString arxName(const QString& name)
{
    QString n = vfs::fileNameOf(name.trimmed());
    if (n.isEmpty())
        n = name.trimmed();
    if (!n.contains(QChar('.')))
        n += QStringLiteral(".arx");
    return n;
}

// ---- block table and model space --------------------------------------------------------------

class NamedObject : public SimObject {
public:
    // The name is copied into the getter, so the object goes on answering after the block list
    // changes or the document closes. The kind becomes the object name that the journal shows.
    NamedObject(std::weak_ptr<AcadSim> sim, QString kind, QString name) : SimObject(std::move(sim), std::move(kind))
    {
        addProperty(QStringLiteral("Name"), [name] { return QVariant(name); });
    }
};

// A live view of a document's block list: each access goes through doc() to the current names, so
// blocks added elsewhere show up at once. It holds the document weakly and does not prolong its
// life.
class BlocksObject : public SimObject {
public:
    BlocksObject(std::weak_ptr<AcadSim> simRef, std::weak_ptr<SimDocument> docRef)
        : SimObject(std::move(simRef), QStringLiteral("Blocks")), doc_(std::move(docRef))
    {
        addProperty(QStringLiteral("Count"), [this] { return QVariant(int(doc()->blocks.size())); });
        addMethod(QStringLiteral("Item"), [this](const QVariantList& a) {
            const DocPtr d = doc();
            QString name;
            // A text argument is looked up as a name without regard to case; anything else is read
            // as an index starting at 0.
            if (a.at(0).typeId() == QMetaType::QString) {
                for (const QString& b : std::as_const(d->blocks))
                    if (b.compare(a.at(0).toString(), Qt::CaseInsensitive) == 0)
                        name = b;
            } else {
                const qint64 i = argInt(a, 0, QStringLiteral("Item"));
                if (i >= 0 && i < d->blocks.size())
                    name = d->blocks.at(int(i));
            }
            // An unknown name and an index out of range both leave the name empty, so one error
            // serves both cases.
            if (name.isEmpty())
                throw acadError(QStringLiteral("Key not found"), QStringLiteral("Item"));
            return toVariant(std::make_shared<NamedObject>(sim_, QStringLiteral("Block"), name));
        }, 1, 1);
        // The name is the second argument; the first is not evaluated. Adding a name that exists
        // is no error: the list stays as it is, the drawing still counts as modified, and the
        // returned object carries the spelling given in this call.
        addMethod(QStringLiteral("Add"), [this](const QVariantList& a) {
            const QString name = argString(a, 1, QStringLiteral("Add"));
            if (name.trimmed().isEmpty())
                throw acadError(QStringLiteral("Invalid block name"), QStringLiteral("Add"));
            const DocPtr d = doc();
            if (!d->blocks.contains(name, Qt::CaseInsensitive))
                d->blocks.append(name);
            d->modified = true;
            return toVariant(std::make_shared<NamedObject>(sim_, QStringLiteral("Block"), name));
        }, 2, 2);
    }

private:
    // A document can be closed while someone still holds a pointer to it, so testing the weak
    // pointer alone is not enough; the closed flag counts too.
    DocPtr doc() const
    {
        DocPtr d = doc_.lock();
        if (!d || d->closed)
            throw Error::client(hresult::Disconnected, QStringLiteral("The object invoked has disconnected from its clients"));
        return d;
    }
    // The same test as in doc(), made before the member runs and with the member's name in the
    // error. doc() repeats it because the member's code needs the pointer anyway.
    void checkAlive(const QString& member) const override
    {
        DocPtr d = doc_.lock();
        if (!d || d->closed)
            throw Error::client(hresult::Disconnected, QStringLiteral("The object invoked has disconnected from its clients"), member);
    }
    std::weak_ptr<SimDocument> doc_;
};

// Model space without geometry: it keeps a count of insertions and notes the block names in the
// document. The count lives in this object, so it depends on DocumentObject handing out the same
// instance each time.
class ModelSpaceObject : public SimObject {
public:
    ModelSpaceObject(std::weak_ptr<AcadSim> simRef, std::weak_ptr<SimDocument> docRef)
        : SimObject(std::move(simRef), QStringLiteral("ModelSpace")), doc_(std::move(docRef))
    {
        addProperty(QStringLiteral("Count"), [this] { return QVariant(count_); });
        // InsertBlock(insertion point, block name or drawing file, x, y, z scale, rotation)
        addMethod(QStringLiteral("InsertBlock"), [this](const QVariantList& a) {
            const QString what = argString(a, 1, QStringLiteral("InsertBlock"));
            DocPtr d = doc_.lock();
            if (!d || d->closed)
                throw Error::client(hresult::Disconnected, QStringLiteral("The object invoked has disconnected from its clients"));
            QString block = what;
            // A backslash or a .dwg ending marks the argument as a file, which must exist;
            // otherwise it must be a known block. For D:\lib\door.dwg the file is checked and the
            // block is called door, while plain door works only once that block is in the list.
            if (what.contains(QChar('\\')) || what.endsWith(QStringLiteral(".dwg"), Qt::CaseInsensitive)) {
                const QString abs = vfs::absolute(what);
                if (!vfs::isFile(abs))
                    throw acadError(QStringLiteral("File not found: %1").arg(what), QStringLiteral("InsertBlock"));
                block = vfs::fileNameOf(abs);
                const int dot = block.lastIndexOf(QChar('.'));
                // Cuts at the last dot only, so plan.v2.dwg gives plan.v2. A dot in first place is
                // kept, as cutting there would leave an empty name.
                if (dot > 0)
                    block.truncate(dot);
            } else if (!d->blocks.contains(what, Qt::CaseInsensitive)) {
                throw acadError(QStringLiteral("Unknown block %1").arg(what), QStringLiteral("InsertBlock"));
            }
            // This adds something only on the file path, since a plain block name was already
            // found in the list. Inserting the same file again raises the count but not the number
            // of blocks.
            if (!d->blocks.contains(block, Qt::CaseInsensitive))
                d->blocks.append(block);
            d->modified = true;
            ++count_;
            sim().changed();
            return toVariant(std::make_shared<NamedObject>(sim_, QStringLiteral("BlockReference"), block));
        }, 2, 7);
    }

private:
    void checkAlive(const QString& member) const override
    {
        DocPtr d = doc_.lock();
        if (!d || d->closed)
            throw Error::client(hresult::Disconnected, QStringLiteral("The object invoked has disconnected from its clients"), member);
    }
    std::weak_ptr<SimDocument> doc_;
    int count_ = 0;
};

// ---- document ---------------------------------------------------------------------------------

class DocumentObject : public SimObject {
public:
    DocumentObject(std::weak_ptr<AcadSim> simRef, std::weak_ptr<SimDocument> docRef)
        : SimObject(std::move(simRef), QStringLiteral("Document")), doc_(docRef)
    {
        // The release is read once, while the object is built, and decides which members exist.
        // sim() must already work here, so the simulator has to be held by a shared pointer before
        // a document object is made.
        const bool r15 = sim().release() == 15;
        addProperty(QStringLiteral("Name"), [this] { return QVariant(doc()->name); });
        addProperty(QStringLiteral("FullName"), [this] { return QVariant(doc()->fullName); });
        addProperty(QStringLiteral("Path"), [this] {
            const QString full = doc()->fullName;
            if (full.isEmpty())
                return QVariant(QString());
            QString dir = vfs::directoryOf(full);
            if (dir.endsWith(QChar('\\')) && dir.size() > 3)
                dir.chop(1);
            return QVariant(dir);
        });
        addProperty(QStringLiteral("Saved"), [this] { return QVariant(!doc()->modified); });
        addProperty(QStringLiteral("ReadOnly"), [this] { return QVariant(doc()->readOnly); });
        addProperty(QStringLiteral("Active"), [this] { return QVariant(st().active == doc()); });
        addProperty(QStringLiteral("Application"), [this] { return toVariant(st().app); });
        // Created on first use and then kept, so repeated reads return the same object and callers
        // can compare identities.
        addProperty(QStringLiteral("Blocks"), [this] {
            if (!blocks_)
                blocks_ = std::make_shared<BlocksObject>(sim_, doc_);
            return toVariant(blocks_);
        });
        addProperty(QStringLiteral("ModelSpace"), [this] {
            // Keeping this instance matters beyond identity: its insertion count would start at 0
            // again if each read built a new one.
            if (!modelSpace_)
                modelSpace_ = std::make_shared<ModelSpaceObject>(sim_, doc_);
            return toVariant(modelSpace_);
        });
        if (r15) {
            // The property and method hook has already journalled the call; this adds a second
            // entry of kind Command with the text itself. It is recorded before the command line
            // runs, so a command that throws is still in the journal.
            addMethod(QStringLiteral("SendCommand"), [this](const QVariantList& a) {
                const QString text = argString(a, 0, QStringLiteral("SendCommand"));
                AcadSim& s = sim();
                const DocPtr d = doc();
                if (s.state().active != d)
                    activate(s, d); // a command goes to the drawing it is sent to
                JournalEntry e;
                e.kind = JournalEntry::Kind::Command;
                e.object = name_;
                e.member = QStringLiteral("SendCommand");
                e.text = text;
                s.record(e);
                runCommandLine(s, text);
                return QVariant();
            }, 1, 1);
        }
        // getVariable works on the active drawing, so this document is made active for the length
        // of the call. The field is set directly instead of through activate, because a mere read
        // must not switch drawings. Both the normal and the throwing path put the previous
        // document back.
        addMethod(QStringLiteral("GetVariable"), [this](const QVariantList& a) {
            const DocPtr d = doc();
            AcadSim& s = sim();
            const DocPtr previous = s.state().active;
            s.state().active = d;
            try {
                const QVariant v = getVariable(s, argString(a, 0, QStringLiteral("GetVariable")), QStringLiteral("GetVariable"));
                s.state().active = previous;
                return v;
            } catch (...) {
                s.state().active = previous;
                throw;
            }
        }, 1, 1);
        // The same temporary switch as in GetVariable, with the same restore on both paths. The
        // value is passed on as the caller's variant, not converted to text, so its type reaches
        // setVariable.
        addMethod(QStringLiteral("SetVariable"), [this](const QVariantList& a) {
            const DocPtr d = doc();
            AcadSim& s = sim();
            const DocPtr previous = s.state().active;
            s.state().active = d;
            try {
                setVariable(s, argString(a, 0, QStringLiteral("SetVariable")), a.at(1), QStringLiteral("SetVariable"));
                s.state().active = previous;
            } catch (...) {
                s.state().active = previous;
                throw;
            }
            return QVariant();
        }, 2, 2);
        addMethod(QStringLiteral("New"), [this](const QVariantList& a) {
            AcadSim& s = sim();
            if (!isSingleDocument(s))
                throw acadError(QStringLiteral("New is only available in single-document mode"), QStringLiteral("New"));
            // the content first: a missing template leaves the drawing as it was
            const QByteArray content = templateContent(s, argString(a, 0, QStringLiteral("New")));
            // The empty full name makes the drawing an unnamed one with a fresh number. References
            // to the document that callers already hold stay valid, since only the content is
            // exchanged.
            replaceDocument(s, doc(), content, QString());
            return toVariant(doc()->object);
        }, 0, 1);
        // With several documents allowed, this opens a further drawing and returns its object. In
        // single-document mode the file replaces the content of this document, and the object
        // returned is the one the caller already has.
        addMethod(QStringLiteral("Open"), [this](const QVariantList& a) {
            AcadSim& s = sim();
            const QString path = argString(a, 0, QStringLiteral("Open"));
            if (!isSingleDocument(s))
                return toVariant(openDocument(s, path)->object);
            const QString abs = vfs::absolute(path);
            // The blank test looks at the path as given, because making it absolute could turn
            // blank text into something that is no longer blank.
            if (path.trimmed().isEmpty() || !vfs::isFile(abs))
                throw acadError(QStringLiteral("Error opening the drawing: %1 not found").arg(path), QStringLiteral("Open"));
            const std::optional<QString> host = vfs::toHost(abs);
            QFile f(host.value_or(QString()));
            // A path without a host counterpart stops at the first test, so the file object built
            // with an empty name is never opened. The file is opened before replaceDocument runs,
            // so a failure leaves the current drawing untouched.
            if (!host || !f.open(QIODevice::ReadOnly))
                throw acadError(QStringLiteral("Cannot read the file %1").arg(abs), QStringLiteral("Open"));
            replaceDocument(s, doc(), f.readAll(), abs);
            return toVariant(doc()->object);
        }, 1, 2);
        addMethod(QStringLiteral("Save"), [this](const QVariantList&) {
            const DocPtr d = doc();
            // Save never invents a name: a drawing that came from New needs SaveAs first.
            if (d->fullName.isEmpty())
                throw acadError(QStringLiteral("The drawing has no file name yet"), QStringLiteral("Save"));
            saveDocument(sim(), d, d->fullName);
            return QVariant();
        }, 0, 0);
        addMethod(QStringLiteral("SaveAs"), [this](const QVariantList& a) {
            saveDocument(sim(), doc(), argString(a, 0, QStringLiteral("SaveAs")));
            return QVariant();
        }, 1, 2);
        // The first argument says whether to save, the second where to; without the second the
        // drawing's own name is used. If the first is missing or false, nothing is saved here.
        // Saving comes before closing, so when it fails the error leaves the drawing open.
        addMethod(QStringLiteral("Close"), [this](const QVariantList& a) {
            AcadSim& s = sim();
            const DocPtr d = doc();
            if (!argMissing(a, 0) && argBool(a, 0, QStringLiteral("Close"))) {
                const QString target = argString(a, 1, QStringLiteral("Close"), d->fullName);
                if (target.isEmpty())
                    throw acadError(QStringLiteral("The drawing has no file name yet"), QStringLiteral("Close"));
                saveDocument(s, d, target);
            }
            closeDocument(s, d);
            return QVariant();
        }, 0, 2);
        addMethod(QStringLiteral("Activate"), [this](const QVariantList&) {
            activate(sim(), doc());
            return QVariant();
        }, 0, 0);
        // Regen and PurgeAll change nothing, but the calls still pass through beforeAccess and so
        // appear in the journal and can be refused there by a fault.
        addMethod(QStringLiteral("Regen"), [](const QVariantList&) { return QVariant(); }, 0, 1);
        addMethod(QStringLiteral("PurgeAll"), [](const QVariantList&) { return QVariant(); }, 0, 0);
    }

private:
    DocPtr doc() const
    {
        DocPtr d = doc_.lock();
        if (!d || d->closed)
            throw Error::client(hresult::Disconnected, QStringLiteral("The object invoked has disconnected from its clients"));
        return d;
    }
    void checkAlive(const QString& member) const override
    {
        DocPtr d = doc_.lock();
        if (!d || d->closed)
            throw Error::client(hresult::Disconnected, QStringLiteral("The object invoked has disconnected from its clients"), member);
    }
    std::weak_ptr<SimDocument> doc_;
    // Owning pointers to the two child objects. The children point back to the document only
    // weakly, so no cycle arises.
    DispatchPtr blocks_;
    DispatchPtr modelSpace_;
};

// ---- documents collection ---------------------------------------------------------------------

class DocumentsObject : public SimObject {
public:
    explicit DocumentsObject(std::weak_ptr<AcadSim> simRef) : SimObject(std::move(simRef), QStringLiteral("Documents"))
    {
        addProperty(QStringLiteral("Count"), [this] { return QVariant(int(st().docs.size())); });
        addProperty(QStringLiteral("Application"), [this] { return toVariant(st().app); });
        // Text is compared with the document's name, such as plan.dwg, not with its full path. A
        // number is an index starting at 0.
        addMethod(QStringLiteral("Item"), [this](const QVariantList& a) {
            const QList<DocPtr>& docs = st().docs;
            if (a.at(0).typeId() == QMetaType::QString) {
                for (const DocPtr& d : docs)
                    if (d->name.compare(a.at(0).toString(), Qt::CaseInsensitive) == 0)
                        return toVariant(d->object);
                throw acadError(QStringLiteral("Key not found"), QStringLiteral("Item"));
            }
            const qint64 i = argInt(a, 0, QStringLiteral("Item"));
            // The range is tested on the 64-bit value before it is narrowed to int, so a huge
            // index is refused instead of wrapping round to a valid one.
            if (i < 0 || i >= docs.size())
                throw Error::server(QStringLiteral("AutoCAD"), QStringLiteral("Invalid index"), QStringLiteral("Item"),
                                    hresult::InvalidArgument);
            return toVariant(docs.at(int(i))->object);
        }, 1, 1);
        addMethod(QStringLiteral("Open"), [this](const QVariantList& a) {
            return toVariant(openDocument(sim(), argString(a, 0, QStringLiteral("Open")))->object);
        }, 1, 2);
        addMethod(QStringLiteral("Add"), [this](const QVariantList& a) {
            AcadSim& s = sim();
            // Single-document mode still allows Add when no drawing is open, since there is then
            // nothing to replace. With one open, the way to a new drawing is New on the document.
            if (isSingleDocument(s) && !s.state().docs.isEmpty())
                throw acadError(QStringLiteral("Add is not available in single-document mode"), QStringLiteral("Add"));
            return toVariant(newDocument(s, argString(a, 0, QStringLiteral("Add")))->object);
        }, 0, 1);
        addMethod(QStringLiteral("Close"), [this](const QVariantList&) {
            AcadSim& s = sim();
            // Walks a copy of the list, because closing a document may change the list in the
            // state. The copy also keeps the documents alive until the loop ends.
            const QList<DocPtr> docs = s.state().docs;
            for (const DocPtr& d : docs)
                closeDocument(s, d);
            return QVariant();
        }, 0, 0);
    }
};

// ---- preferences --------------------------------------------------------------------------------

void requireProfile(AcadSim& sim, const QString& name, const QString& member)
{
    // Guards the profile operations that need an existing profile. Case is ignored, so callers
    // pass the name through canonicalProfile before they build a registry key or store it.
    if (!profilesOf(sim).contains(name, Qt::CaseInsensitive))
        throw acadError(QStringLiteral("Profile not found: %1").arg(name), member);
}

// Gives the spelling under which the profile is stored: with a stored Plotting, the argument
// PLOTTING yields Plotting. An unknown name comes back unchanged, so existence has to be checked
// separately.
QString canonicalProfile(AcadSim& sim, const QString& name)
{
    for (const QString& p : profilesOf(sim))
        if (p.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return name;
}

// The active profile is the unnamed value of the profiles key. The name is checked first, so that
// value never gets to point at a missing profile through this function, and changed() is called
// only when the write succeeded.
void setActiveProfile(AcadSim& sim, const QVariant& value, const QString& member)
{
    const QString name = argString({value}, 0, member);
    requireProfile(sim, name, member);
    if (!registry::writeString(Hive::CurrentUser, profilesKey(sim), QString(), canonicalProfile(sim, name)))
        throw acadError(QStringLiteral("The profile could not be saved: %1").arg(registry::lastError()), member);
    sim.changed();
}

// Presents the path settings of whichever profile is active. Nothing is cached: getters and
// setters ask for the active profile on each access, so a profile switch takes effect here at
// once.
class FilesObject : public SimObject {
public:
    explicit FilesObject(std::weak_ptr<AcadSim> simRef) : SimObject(std::move(simRef), QStringLiteral("Files"))
    {
        addProperty(QStringLiteral("Application"), [this] { return toVariant(st().app); });
        // The setter wraps its single value in a list to share the argument conversion, and its
        // errors, with the methods. It stores the path under ACAD in the active profile and then
        // reports the change.
        addProperty(QStringLiteral("SupportPath"), [this] { return QVariant(sim().supportPath()); },
                    [this](const QVariant& v) {
                        AcadSim& s = sim();
                        setProfileValue(s, s.activeProfile(), QStringLiteral("ACAD"), argString({v}, 0, QStringLiteral("SupportPath")));
                        s.changed();
                    });
        addProperty(QStringLiteral("PrinterStyleSheetPath"), [this] { return QVariant(sim().printerStyleSheetPath()); },
                    [this](const QVariant& v) {
                        AcadSim& s = sim();
                        setProfileValue(s, s.activeProfile(), QStringLiteral("PrinterStyleSheetDir"),
                                        argString({v}, 0, QStringLiteral("PrinterStyleSheetPath")));
                        s.changed();
                    });
        // Without a stored value the getter answers with the Template folder below the product's
        // location. That default is not written back, so it follows the product until someone sets
        // a path.
        addProperty(QStringLiteral("TemplateDwgPath"), [this] {
            AcadSim& s = sim();
            return QVariant(profileValue(s, s.activeProfile(), QStringLiteral("TemplatePath"),
                                         s.state().productLocation + QStringLiteral("\\Template")));
        }, [this](const QVariant& v) {
            AcadSim& s = sim();
            setProfileValue(s, s.activeProfile(), QStringLiteral("TemplatePath"), argString({v}, 0, QStringLiteral("TemplateDwgPath")));
        });
    }
};

class ProfilesObject : public SimObject {
public:
    explicit ProfilesObject(std::weak_ptr<AcadSim> simRef) : SimObject(std::move(simRef), QStringLiteral("Profiles"))
    {
        addProperty(QStringLiteral("Application"), [this] { return toVariant(st().app); });
        addProperty(QStringLiteral("ActiveProfile"), [this] { return QVariant(sim().activeProfile()); },
                    [this](const QVariant& v) { setActiveProfile(sim(), v, QStringLiteral("ActiveProfile")); });
        addMethod(QStringLiteral("GetAllProfileNames"), [this](const QVariantList&) {
            return QVariant(profilesOf(sim()));
        }, 0, 1);
        addMethod(QStringLiteral("CopyProfile"), [this](const QVariantList& a) {
            AcadSim& s = sim();
            const QString from = argString(a, 0, QStringLiteral("CopyProfile"));
            const QString to = argString(a, 1, QStringLiteral("CopyProfile"));
            requireProfile(s, from, QStringLiteral("CopyProfile"));
            // The name becomes one level of a registry key, so a backslash would create nested
            // keys instead of one profile. An existing target is allowed, and its values are then
            // overwritten.
            if (to.trimmed().isEmpty() || to.contains(QChar('\\')))
                throw acadError(QStringLiteral("Invalid profile name"), QStringLiteral("CopyProfile"));
            const QString source = canonicalProfile(s, from);
            for (const QString& value : {QStringLiteral("ACAD"), QStringLiteral("PrinterStyleSheetDir"), QStringLiteral("TemplatePath")}) {
                const QString key = profilesKey(s) + QChar('\\') + source + QStringLiteral("\\General");
                const std::optional<registry::Value> v = registry::readValue(Hive::CurrentUser, key, value);
                // A value missing in the source is replaced by the simulator's current path for
                // ACAD and PrinterStyleSheetDir, so the copy has both. A missing TemplatePath is
                // left out, and TemplateDwgPath falls back to its default for the copy too.
                if (v) {
                    setProfileValue(s, to, value, v->data.toString());
                } else if (value == QLatin1String("ACAD")) {
                    setProfileValue(s, to, value, s.supportPath());
                } else if (value == QLatin1String("PrinterStyleSheetDir")) {
                    setProfileValue(s, to, value, s.printerStyleSheetPath());
                }
            }
            s.changed();
            return QVariant();
        }, 2, 2);
        addMethod(QStringLiteral("DeleteProfile"), [this](const QVariantList& a) {
            AcadSim& s = sim();
            const QString name = argString(a, 0, QStringLiteral("DeleteProfile"));
            requireProfile(s, name, QStringLiteral("DeleteProfile"));
            // Deleting the active profile would leave the stored active name pointing at nothing,
            // so it is refused; another profile has to be made active first.
            if (s.activeProfile().compare(name, Qt::CaseInsensitive) == 0)
                throw acadError(QStringLiteral("The active profile cannot be deleted"), QStringLiteral("DeleteProfile"));
            registry::deleteKey(Hive::CurrentUser, profilesKey(s) + QChar('\\') + canonicalProfile(s, name));
            s.changed();
            return QVariant();
        }, 1, 1);
        addMethod(QStringLiteral("RenameProfile"), [this](const QVariantList& a) {
            AcadSim& s = sim();
            const QString from = argString(a, 0, QStringLiteral("RenameProfile"));
            const QString to = argString(a, 1, QStringLiteral("RenameProfile"));
            requireProfile(s, from, QStringLiteral("RenameProfile"));
            // The new name must be free regardless of case. This also refuses a change of case
            // alone, such as Plan to PLAN: source and target would be the same key, and the delete
            // below would remove what was just copied.
            if (to.trimmed().isEmpty() || to.contains(QChar('\\')) || profilesOf(s).contains(to, Qt::CaseInsensitive))
                throw acadError(QStringLiteral("Invalid profile name"), QStringLiteral("RenameProfile"));
            const QString source = canonicalProfile(s, from);
            const QString key = profilesKey(s) + QChar('\\') + source + QStringLiteral("\\General");
            // A rename is done as copy and delete: the values under General are written to the new
            // profile as text, and only then does the old key go.
            for (const QString& value : registry::valueNames(Hive::CurrentUser, key))
                setProfileValue(s, to, value, registry::readString(Hive::CurrentUser, key, value));
            // Read before the old key is deleted, while the active name and its profile still
            // belong together. If the renamed profile was active, the stored name is moved to the
            // new one afterwards.
            const bool wasActive = s.activeProfile() == source;
            registry::deleteKey(Hive::CurrentUser, profilesKey(s) + QChar('\\') + source);
            if (wasActive)
                registry::writeString(Hive::CurrentUser, profilesKey(s), QString(), to);
            s.changed();
            return QVariant();
        }, 2, 2);
    }
};

class PreferencesObject : public SimObject {
public:
    explicit PreferencesObject(std::weak_ptr<AcadSim> simRef) : SimObject(std::move(simRef), QStringLiteral("Preferences"))
    {
        addProperty(QStringLiteral("Application"), [this] { return toVariant(st().app); });
        // The release decides the layout: release 15 has separate Files and Profiles objects, and
        // release 14 has neither in its state. A client written for one layout therefore finds the
        // other's members missing.
        if (sim().release() == 15) {
            addProperty(QStringLiteral("Files"), [this] { return toVariant(st().files); });
            addProperty(QStringLiteral("Profiles"), [this] { return toVariant(st().profiles); });
        } else {
            // release 14 keeps these on the preferences themselves
            addProperty(QStringLiteral("SupportPath"), [this] { return QVariant(sim().supportPath()); },
                        [this](const QVariant& v) {
                            AcadSim& s = sim();
                            setProfileValue(s, s.activeProfile(), QStringLiteral("ACAD"), argString({v}, 0, QStringLiteral("SupportPath")));
                            s.changed();
                        });
            addProperty(QStringLiteral("ActiveProfile"), [this] { return QVariant(sim().activeProfile()); },
                        [this](const QVariant& v) { setActiveProfile(sim(), v, QStringLiteral("ActiveProfile")); });
        }
    }
};

// ---- application --------------------------------------------------------------------------------

class ApplicationObject : public SimObject {
public:
    // Most members read the state when they are called, not while the object is built. That is
    // necessary because makeApplication creates the documents and preferences objects after this
    // one.
    explicit ApplicationObject(std::weak_ptr<AcadSim> simRef) : SimObject(std::move(simRef), QStringLiteral("Application"))
    {
        const bool r15 = sim().release() == 15;
        addProperty(QStringLiteral("Caption"), [this] { return QVariant(sim().caption()); });
        addProperty(QStringLiteral("Name"), [] { return QVariant(QStringLiteral("AutoCAD")); });
        addProperty(QStringLiteral("FullName"), [this] { return QVariant(st().productLocation + QStringLiteral("\\acad.exe")); });
        addProperty(QStringLiteral("Path"), [this] { return QVariant(st().productLocation); });
        addProperty(QStringLiteral("Version"), [this] { return QVariant(sim().options().acadver); });
        addProperty(QStringLiteral("Application"), [this] { return toVariant(st().app); });
        addProperty(QStringLiteral("Visible"), [this] { return QVariant(st().visible); },
                    [this](const QVariant& v) {
                        st().visible = argBool({v}, 0, QStringLiteral("Visible"));
                        sim().changed();
                    });
        addProperty(QStringLiteral("WindowState"), [this] { return QVariant(st().windowState); },
                    [this](const QVariant& v) {
                        const qint64 state = argInt({v}, 0, QStringLiteral("WindowState"));
                        // Only 1, 2 and 3 are accepted; 0 or 4 throws and leaves the window state
                        // as it was. The test comes before the narrowing to int.
                        if (state < 1 || state > 3)
                            throw Error::server(QStringLiteral("AutoCAD"), QStringLiteral("Invalid argument"),
                                                QStringLiteral("WindowState"), hresult::InvalidArgument);
                        st().windowState = int(state);
                        sim().changed();
                    });
        // A window handle of our own: no other program can find AutoCAD's window by its title here.
        addProperty(QStringLiteral("HWND"), [] { return QVariant(qint64(0x00A0C000)); });
        // In release 14 the collection does not exist, and ActiveDocument is the way to the
        // drawing.
        if (r15)
            addProperty(QStringLiteral("Documents"), [this] { return toVariant(st().documents); });
        addProperty(QStringLiteral("ActiveDocument"), [this] { return toVariant(activeDocument(sim(), QStringLiteral("ActiveDocument"))->object); },
                    [this](const QVariant& v) {
                        AcadSim& s = sim();
                        const DocPtr d = documentOf(s, automation::toDispatch(v));
                        // An object that is not an open document, for instance the preferences,
                        // finds no match and is reported as the wrong type. Nothing has been
                        // activated at that point.
                        if (!d)
                            throw Error::client(hresult::TypeMismatch, QStringLiteral("Type mismatch"), QStringLiteral("ActiveDocument"));
                        activate(s, d);
                    });
        addProperty(QStringLiteral("Preferences"), [this] { return toVariant(st().preferences); });
        addMethod(QStringLiteral("LoadArx"), [this](const QVariantList& a) {
            const QString given = argString(a, 0, QStringLiteral("LoadArx"));
            if (given.trimmed().isEmpty())
                throw acadError(QStringLiteral("LoadArx failed"), QStringLiteral("LoadArx"));
            // Only a name with a backslash is checked against the file system. A bare name such as
            // draw is accepted as it stands and entered as draw.arx.
            if (given.contains(QChar('\\')) && !vfs::isFile(vfs::absolute(given)))
                throw acadError(QStringLiteral("LoadArx failed: %1 not found").arg(given), QStringLiteral("LoadArx"));
            const QString name = arxName(given);
            AcadSim::State& s = st();
            // Loading a module twice is no error and leaves one entry, so one UnloadArx is enough
            // to remove it.
            if (!s.arx.contains(name, Qt::CaseInsensitive))
                s.arx.append(name);
            sim().changed();
            return QVariant();
        }, 1, 1);
        addMethod(QStringLiteral("UnloadArx"), [this](const QVariantList& a) {
            const QString name = arxName(argString(a, 0, QStringLiteral("UnloadArx")));
            AcadSim::State& s = st();
            // Returns right after the removal, so the loop never goes on with indexes that have
            // shifted. Reaching the end means the module was not loaded, which is an error, unlike
            // a repeated load.
            for (int i = 0; i < s.arx.size(); ++i) {
                if (s.arx[i].compare(name, Qt::CaseInsensitive) == 0) {
                    s.arx.removeAt(i);
                    sim().changed();
                    return QVariant();
                }
            }
            throw acadError(QStringLiteral("UnloadArx failed: %1 is not loaded").arg(name), QStringLiteral("UnloadArx"));
        }, 1, 1);
        addMethod(QStringLiteral("ListArx"), [this](const QVariantList&) { return QVariant(st().arx); }, 0, 0);
        addMethod(QStringLiteral("Quit"), [this](const QVariantList&) {
            sim().doQuit();
            return QVariant();
        }, 0, 0);
        // There is no view to zoom. The active document is looked up only so that the call fails
        // wherever that lookup fails; the result is dropped. ZoomAll does the same.
        addMethod(QStringLiteral("ZoomExtents"), [this](const QVariantList&) {
            activeDocument(sim(), QStringLiteral("ZoomExtents"));
            return QVariant();
        }, 0, 0);
        addMethod(QStringLiteral("ZoomAll"), [this](const QVariantList&) {
            activeDocument(sim(), QStringLiteral("ZoomAll"));
            return QVariant();
        }, 0, 0);
        addMethod(QStringLiteral("Update"), [](const QVariantList&) { return QVariant(); }, 0, 0);
        addMethod(QStringLiteral("BringToFront"), [this](const QVariantList&) {
            sim().requestFront();
            return QVariant();
        }, 0, 0);
    }
};

// ---- dockable windows ---------------------------------------------------------------------------

class DockContainerObject : public SimObject {
public:
    // The container owns this object through its object field, so the way back is weak. Once the
    // container is released, a caller that still holds the object gets the disconnected error from
    // c().
    DockContainerObject(std::weak_ptr<AcadSim> simRef, std::weak_ptr<DockContainer> container)
        : SimObject(std::move(simRef), QStringLiteral("DockableContainer")), c_(std::move(container))
    {
        addProperty(QStringLiteral("Caption"), [this] { return QVariant(c()->caption); },
                    [this](const QVariant& v) {
                        c()->caption = argString({v}, 0, QStringLiteral("Caption"));
                        sim().changed();
                    });
        addProperty(QStringLiteral("ProgID"), [this] { return QVariant(c()->progId); });
        // No dialog is opened; the call is only counted in the container, where it can be read
        // afterwards.
        addMethod(QStringLiteral("ShowPropPages"), [this](const QVariantList&) {
            ++c()->propertyPagesShown;
            return QVariant();
        }, 0, 0);
        // hands the control a server; what the control does with it is the control's business
        addMethod(QStringLiteral("NewServer"), [this](const QVariantList&) {
            ++c()->serversReceived;
            sim().changed();
            return QVariant();
        }, 1, 1);
    }

private:
    // This class does not override checkAlive, so a lost container is noticed here, inside the
    // member's own code and after the access was journalled.
    std::shared_ptr<DockContainer> c() const
    {
        std::shared_ptr<DockContainer> c = c_.lock();
        if (!c)
            throw Error::client(hresult::Disconnected, QStringLiteral("The object invoked has disconnected from its clients"));
        return c;
    }
    std::weak_ptr<DockContainer> c_;
};

class DockableContainersObject : public SimObject {
public:
    explicit DockableContainersObject(std::weak_ptr<AcadSim> simRef)
        : SimObject(std::move(simRef), QStringLiteral("DockableContainers"))
    {
        addProperty(QStringLiteral("Count"), [this] { return QVariant(int(st().containers.size())); });
        addMethod(QStringLiteral("Add"), [this](const QVariantList& a) {
            const QString progId = argString(a, 0, QStringLiteral("Add"));
            if (progId.trimmed().isEmpty())
                throw acadError(QStringLiteral("Invalid class string"), QStringLiteral("Add"));
            // The container is created first because its object needs a pointer to it. Appending
            // it to the state's list gives it a lasting owner; without that it would end with this
            // call and the returned object would be disconnected.
            auto c = std::make_shared<DockContainer>();
            c->progId = progId;
            c->object = std::make_shared<DockContainerObject>(sim_, c);
            st().containers.append(c);
            sim().changed();
            return toVariant(c->object);
        }, 1, 1);
        // Takes an index only, starting at 0, in the order in which the containers were added.
        // Unlike the documents collection there is no lookup by name.
        addMethod(QStringLiteral("Item"), [this](const QVariantList& a) {
            const qint64 i = argInt(a, 0, QStringLiteral("Item"));
            const auto& list = st().containers;
            if (i < 0 || i >= list.size())
                throw Error::server(QStringLiteral("AutoCAD"), QStringLiteral("Invalid index"), QStringLiteral("Item"),
                                    hresult::InvalidArgument);
            return toVariant(list.at(int(i))->object);
        }, 1, 1);
    }
};

// ---- DDE (release 14) -----------------------------------------------------------------------------

class AcadDdeServer : public automation::DdeServer {
public:
    // This is not a SimObject, so beforeAccess does not run for it: the methods check the
    // simulator and write to the journal themselves.
    explicit AcadDdeServer(std::weak_ptr<AcadSim> sim) : sim_(std::move(sim)) {}
    bool connectTopic(const QString& topic) override
    {
        std::shared_ptr<AcadSim> s = alive(QStringLiteral("Connect"));
        JournalEntry e;
        e.kind = JournalEntry::Kind::DdeConnect;
        e.object = QStringLiteral("DDE");
        e.member = QStringLiteral("Connect");
        e.text = topic;
        // The topic is compared without regard to case. A refused connection is recorded too, with
        // the reason in the entry, and the caller learns of it from the false result, not from an
        // exception.
        const bool accepted = topic.compare(QLatin1String(kDdeTopic), Qt::CaseInsensitive) == 0;
        if (!accepted)
            e.error = QStringLiteral("unknown topic");
        s->record(e);
        return accepted;
    }
    void disconnectTopic(const QString& topic) override
    {
        // Uses the plain lock instead of alive(), so a client can still end its conversation after
        // AutoCAD has quit. If the simulator no longer exists, nothing is recorded and nothing is
        // thrown.
        if (std::shared_ptr<AcadSim> s = sim_.lock()) {
            JournalEntry e;
            e.kind = JournalEntry::Kind::DdeClose;
            e.object = QStringLiteral("DDE");
            e.member = QStringLiteral("Disconnect");
            e.text = topic;
            s->record(e);
        }
    }
    void execute(const QString&, const QString& item, const QString& command) override
    {
        std::shared_ptr<AcadSim> s = alive(QStringLiteral("Execute"));
        // enter journals the command and applies the faults before anything is executed, so a
        // fault raised there keeps the command from running. The topic is not looked at again,
        // since connectTopic has already checked it.
        s->enter(JournalEntry::Kind::DdeExecute, QStringLiteral("DDE"), QStringLiteral("Execute"), {item, command}, command);
        runCommandLine(*s, command);
    }
    QVariant request(const QString&, const QString& item) override
    {
        std::shared_ptr<AcadSim> s = alive(QStringLiteral("Request"));
        // The one item that can be requested is the list of topics, which has a single entry.
        // Drawing data cannot be read this way; other items end in an error.
        if (item.compare(QStringLiteral("Topics"), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(kDdeTopic);
        throw acadError(QStringLiteral("Unknown item %1").arg(item), QStringLiteral("Request"));
    }

private:
    std::shared_ptr<AcadSim> alive(const QString& member) const
    {
        std::shared_ptr<AcadSim> s = sim_.lock();
        // A client cannot tell the cases apart: a destroyed simulator, one that has quit and one
        // marked as gone give the same error.
        if (!s || s->hasQuit() || s->isGone())
            throw gone(member);
        return s;
    }
    std::weak_ptr<AcadSim> sim_;
};

} // namespace

// Builds the objects that exist once per simulator and stores them in its state, which owns them
// from then on. The constructors lock the simulator, so it must be fully owned by a shared pointer
// before this is called. For release 14 the documents, files and profiles entries are not set,
// matching the members that release lacks.
DispatchPtr makeApplication(const std::shared_ptr<AcadSim>& sim)
{
    AcadSim::State& s = sim->state();
    auto app = std::make_shared<ApplicationObject>(sim);
    s.app = app;
    if (sim->release() == 15) {
        s.documents = std::make_shared<DocumentsObject>(sim);
        s.files = std::make_shared<FilesObject>(sim);
        s.profiles = std::make_shared<ProfilesObject>(sim);
    }
    s.preferences = std::make_shared<PreferencesObject>(sim);
    return app;
}

// Only makes the object; it does not store it in the document. The caller has to put it into the
// document's object field, because documentOf and the collection find documents through that
// field.
DispatchPtr makeDocument(const std::shared_ptr<AcadSim>& sim, const DocPtr& doc)
{
    return std::make_shared<DocumentObject>(sim, doc);
}

automation::DdeServerPtr makeDdeServer(const std::shared_ptr<AcadSim>& sim) { return std::make_shared<AcadDdeServer>(sim); }

// The containers live in the simulator's state and not in this object, so several of these objects
// would show the same list.
DispatchPtr makeDockableContainers(const std::shared_ptr<AcadSim>& sim)
{
    return std::make_shared<DockableContainersObject>(sim);
}

} // namespace orbi::acadsim
