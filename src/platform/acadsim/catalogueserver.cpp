// The drawing side's catalogue server as the simulated AutoCAD provides it. It keeps no catalogue
// of its own: it notes what the manager tells it, so that the simulator's window and journal show
// every notice and tests can read them.
#include "platform/acadsim/simstate.h"

namespace orbi::acadsim {

namespace {

const QString kObject = QString::fromLatin1(kCatalogueServerProgId);

class CatalogueServerObject : public automation::DispatchObject {
public:
    explicit CatalogueServerObject(std::weak_ptr<AcadSim> simRef) : sim_(std::move(simRef))
    {
        // The object list of the drawing side must be read again (a record was added, deleted or
        // renamed).
        addMethod(QStringLiteral("REFRESHOBJLIST"), [this](const QVariantList&) {
            note(QStringLiteral("REFRESHOBJLIST()"), QStringLiteral("Objektliste neu aufbauen"));
            return QVariant();
        }, 0, 0);
        // A notice by number: 10 = the content of a catalogue record changed.
        addMethod(QStringLiteral("NOTIFY"), [this](const QVariantList& a) {
            const qint64 code = automation::argInt(a, 0, QStringLiteral("NOTIFY"));
            note(QStringLiteral("NOTIFY(%1)").arg(code),
                 code == 10 ? QStringLiteral("Datensatz geändert") : QStringLiteral("Meldung %1").arg(code));
            return QVariant();
        }, 1, 1);
        // The catalogue table the drawing side draws from from now on.
        addMethod(QStringLiteral("OPENSERVER"), [this](const QVariantList& a) {
            const QString table = automation::argString(a, 0, QStringLiteral("OPENSERVER"));
            sim().state().catalogueTable = table;
            note(QStringLiteral("OPENSERVER(\"%1\")").arg(table), QStringLiteral("Katalog ") + table);
            return QVariant();
        }, 1, 1);
        addMethod(QStringLiteral("Quit"), [this](const QVariantList&) {
            AcadSim& s = sim();
            s.state().catalogueCalls.append(QStringLiteral("Quit()"));
            s.state().catalogueRunning = false;
            event(s, QStringLiteral("Katalogserver beendet"));
            s.changed();
            return QVariant();
        }, 0, 0);
    }

protected:
    void beforeAccess(Access access, const QString& member, const QVariantList& args) override
    {
        const JournalEntry::Kind kind = access == Access::Get   ? JournalEntry::Kind::Get
                                        : access == Access::Set ? JournalEntry::Kind::Set
                                                                : JournalEntry::Kind::Call;
        // A busy or dead AutoCAD takes its catalogue server with it.
        sim().enter(kind, kObject, member, args);
    }

private:
    AcadSim& sim() const
    {
        std::shared_ptr<AcadSim> s = sim_.lock();
        if (!s)
            throw automation::Error::client(automation::hresult::ServerUnavailable,
                                            QStringLiteral("The RPC server is unavailable"));
        return *s;
    }
    static void event(AcadSim& s, const QString& text)
    {
        JournalEntry e;
        e.kind = JournalEntry::Kind::Event;
        e.object = kObject;
        e.text = text;
        s.record(e);
    }
    void note(const QString& call, const QString& meaning)
    {
        AcadSim& s = sim();
        AcadSim::State& st = s.state();
        if (!st.catalogueRunning) {
            // The ended server is started again by the call, as CreateObject would.
            st.catalogueRunning = true;
            event(s, QStringLiteral("Katalogserver gestartet"));
        }
        st.catalogueCalls.append(call);
        event(s, QStringLiteral("Katalogserver: ") + meaning);
        s.changed();
    }

    std::weak_ptr<AcadSim> sim_;
};

} // namespace

automation::DispatchPtr makeCatalogueServer(const std::shared_ptr<AcadSim>& sim)
{
    return std::make_shared<CatalogueServerObject>(sim);
}

} // namespace orbi::acadsim
