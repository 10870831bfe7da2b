#include "core_ui/mydatawindow.h"

#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "maker/myserver.h"

#include "platform/ui/uiservice.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>

namespace orbi::core {

using orbi::ui::FieldSource;

// ---- DATAWINDOW ---------------------------------------------------------------------------------

DATAWINDOW::DATAWINDOW(QWidget* owner, const orbi::ui::DialogResource* resource, DataServer* server)
    : FormWindow(owner), m_owner(owner)
{
    if (resource) {
        buildFrom(*resource);
        setWindowTitle(resource->caption);
    }
    if (server)
        setServer(server);
}

DATAWINDOW::~DATAWINDOW()
{
    // The controls let go of the server before an owned one goes.
    if (m_ownedServer)
        setFieldSource(nullptr);
}

void DATAWINDOW::setServer(DataServer* server)
{
    // The controls let go of the old server before an owned one goes.
    std::unique_ptr<DataServer> previous = std::move(m_ownedServer);
    m_server = server;
    setFieldSource(server);
    if (view() == View::Browse)
        placeBrowser();
    previous.reset();
}

void DATAWINDOW::setServer(std::unique_ptr<DataServer> server)
{
    std::unique_ptr<DataServer> previous = std::move(m_ownedServer);
    m_ownedServer = std::move(server);
    m_server = m_ownedServer.get();
    setFieldSource(m_server);
    if (view() == View::Browse)
        placeBrowser();
    previous.reset();
}

QWidget* DATAWINDOW::frame() const
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub;
    return const_cast<DATAWINDOW*>(this);
}

void DATAWINDOW::VIEWAS(const QString& viewName)
{
    QString name = viewName.trimmed().toUpper();
    if (name.startsWith(QLatin1Char('#')))
        name.remove(0, 1);
    if (name == QLatin1String("BROWSEVIEW") || name == QLatin1String("TABLEVIEW"))
        viewAs(View::Browse);
    else if (name == QLatin1String("FORMVIEW"))
        viewAs(View::Form);
    placeBrowser();
}

void DATAWINDOW::VIEWTABLE() { VIEWAS(QStringLiteral("BROWSEVIEW")); }

void DATAWINDOW::VIEWFORM() { VIEWAS(QStringLiteral("FORMVIEW")); }

void DATAWINDOW::GOTOP()
{
    if (m_server)
        m_server->goTop();
}

void DATAWINDOW::GOBOTTOM()
{
    if (m_server)
        m_server->goBottom();
}

void DATAWINDOW::SKIPNEXT()
{
    if (!m_server)
        return;
    // Past the last record the window stays on the last one instead of showing a blank record.
    m_server->skip(1);
    if (m_server->eof())
        m_server->goBottom();
}

void DATAWINDOW::SKIPPREVIOUS()
{
    if (!m_server)
        return;
    m_server->skip(-1);
    if (m_server->bof() && m_server->eof())
        m_server->goTop();
}

void DATAWINDOW::ENDWINDOW() { frame()->close(); }

int DATAWINDOW::SHOW(int showState)
{
    Q_UNUSED(showState);
    QWidget* owner = m_owner;
    if (!qobject_cast<QMdiSubWindow*>(parentWidget())) {
        auto* main = qobject_cast<QMainWindow*>(owner);
        if (auto* area = main ? qobject_cast<QMdiArea*>(main->centralWidget()) : nullptr) {
            showIn(area);
            return 0;
        }
    }
    show();
    raise();
    return 0;
}

void DATAWINDOW::resizeEvent(QResizeEvent* event)
{
    FormWindow::resizeEvent(event);
    placeBrowser();
}

void DATAWINDOW::placeBrowser()
{
    if (view() == View::Browse)
        browser()->setGeometry(browseRect());
}

// ---- MYDATAWINDOW -------------------------------------------------------------------------------

MYDATAWINDOW::MYDATAWINDOW(QWidget* owner, const orbi::ui::DialogResource* resource, DataServer* server)
    : DATAWINDOW(owner, resource, server)
{
    // A page built without a table works on the table of the window it belongs to.
    if (!server) {
        for (QWidget* w = owner; w; w = w->parentWidget()) {
            if (auto* window = qobject_cast<DATAWINDOW*>(w); window && window->SERVER()) {
                setServer(window->SERVER());
                break;
            }
        }
    }
}

namespace {
const QString kSaveTitle = QStringLiteral("Änderungen speichern");

// The box for a record command the server refused (another workstation's lock, a record it
// deleted): what was not done, then why, naming the file; the outcome alone where the server
// names no file.
void tellRefusal(QWidget* owner, const QString& title, const QString& outcome, const DataServer& server)
{
    const std::optional<xbase::Error> why = server.failure();
    if (!why || why->fileName().isEmpty()) {
        ERRORLOG(title + QStringLiteral(": ") + (why ? why->message() : outcome));
        orbi::ui::warningBox(owner, title, outcome);
        return;
    }
    REFUSEDBOX(owner, title, outcome, *why);
}

bool goneElsewhere(const DataServer& server)
{
    const std::optional<xbase::Error> why = server.failure();
    return why && why->genCode() == maker::EG_RECORDGONE;
}

// A record another workstation deleted: the edits of it go, the window shows what the file
// holds, and a browse view drops the row.
void showStored(DataServer& server)
{
    server.refresh();
    server.notify(FieldSource::FileChange);
}
} // namespace

MYDATAWINDOW::Committed MYDATAWINDOW::commitRecord()
{
    DataServer* server = SERVER();
    if (!server)
        return Committed::Yes;
    Committed committed = Committed::Yes;
    // An error of the table (a write error, an index file another workstation holds) ends in the
    // box of the save; the record's lock is given back all the same.
    const bool done = TABLEACTION(this, kSaveTitle, QStringLiteral("Daten nicht gespeichert!"), [&] {
        if (!server->lockRecord()) {
            committed = Committed::Refused;
            if (server->refused())
                tellRefusal(this, kSaveTitle, QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!"),
                            *server);
            return;
        }
        if (!server->commit()) {
            committed = Committed::Refused;
            if (server->refused())
                tellRefusal(this, kSaveTitle, QStringLiteral("Daten nicht gespeichert!"), *server);
            if (goneElsewhere(*server)) {
                committed = Committed::Gone;
                showStored(*server);
            }
        }
    });
    server->unlock();
    return done ? committed : Committed::Ended;
}

void MYDATAWINDOW::VIEWAS(const QString& viewName)
{
    // The view switches also when the record's edits could not be written. Those edits go, as
    // the box said: the browse view's reads leave the record, which would try to save them once
    // more (a second wait for the same lock, a second box) or write them later than said.
    const Committed committed = commitRecord();
    if (committed == Committed::Refused || committed == Committed::Ended)
        SERVER()->refresh();
    DATAWINDOW::VIEWAS(viewName);
}

void MYDATAWINDOW::SAVERECORD()
{
    // The server's save follows a commit that went through. After a refusal or an error (its box
    // said that nothing was saved) it would meet the same lock or record once more, a second
    // wait, and write nothing.
    DataServer* server = SERVER();
    if (!server || commitRecord() != Committed::Yes)
        return;
    TABLEACTION(this, kSaveTitle, QStringLiteral("Daten nicht gespeichert!"), [&] {
        if (!server->saveRecord() && server->refused()) {
            tellRefusal(this, kSaveTitle, QStringLiteral("Daten nicht gespeichert!"), *server);
            if (goneElsewhere(*server))
                showStored(*server);
        }
    });
}

void MYDATAWINDOW::DS_NEU()
{
    DataServer* server = SERVER();
    if (!server)
        return;
    const QString title = QStringLiteral("Neuer Datensatz");
    const QString notMade = QStringLiteral("Der neue Datensatz wurde nicht angelegt.");
    TABLEACTION(this, title, notMade, [&] {
        if (!server->append() && server->refused())
            tellRefusal(this, title, notMade, *server);
    });
}

void MYDATAWINDOW::DS_DELETE()
{
    DataServer* server = SERVER();
    if (!server)
        return;
    const QString title = QStringLiteral("Datensatz löschen");
    const int answer = orbi::ui::messageBox(
        this, title, QStringLiteral("Sind Sie sicher, daß Sie den markierten Datensatz löschen wollen?"),
        orbi::ui::mb::YESNO | orbi::ui::mb::ICONQUESTION);
    if (answer != orbi::ui::id::YES)
        return;
    const QString notDeleted = QStringLiteral("Der Datensatz wurde nicht gelöscht.");
    TABLEACTION(this, title, notDeleted, [&] {
        if (!server->deleteRecord() && server->refused()) {
            tellRefusal(this, title, notDeleted, *server);
            if (goneElsewhere(*server))
                showStored(*server);
        }
    });
}

void MYDATAWINDOW::DS_COPY()
{
    DataServer* server = SERVER();
    if (!server)
        return;
    const int count = server->fieldCount();
    if (count > kMaxCopyFields) {
        // The field count does not fit its 8 bits: stop before anything is appended.
        ErrorObject e;
        e.subSystem = kSubsystemBase;
        e.genCode = eg::NUMOVERFLOW;
        e.description = QStringLiteral("Numerischer Überlauf: %1 Felder").arg(count);
        e.operation = QStringLiteral("DS_COPY");
        raiseError(e);
        return;
    }
    QVariantList values;
    values.reserve(count);
    for (int i = 1; i <= count; ++i)
        values << server->fieldGetAt(i);

    server->suspendNotification();
    const QString title = QStringLiteral("Datensatz kopieren");
    const QString notMade = QStringLiteral("Die Kopie des Datensatzes wurde nicht angelegt.");
    bool appended = false;
    TABLEACTION(this, title, notMade, [&] { appended = server->append(); });
    if (!appended) {
        server->resetNotification();
        if (server->refused())
            tellRefusal(this, title, notMade, *server);
        return;
    }
    for (int i = 1; i <= count; ++i)
        server->fieldPutAt(i, values.at(i - 1));
    const int copy = server->recNo();
    server->resetNotification();
    // The browse view reads its rows again, then the copy becomes current in every window.
    server->notify(FieldSource::FileChange);
    server->goTo(copy);
    server->notify(FieldSource::RecordChange);
}

void MYDATAWINDOW::ENABLECONTROLS() { enableControls(); }

void MYDATAWINDOW::DISABLECONTROLS() { disableControls(); }

bool MYDATAWINDOW::ALLCONTROLSDISABLED() const { return allControlsDisabled(); }

// ---- MYDIALOGWINDOW -----------------------------------------------------------------------------

MYDIALOGWINDOW::MYDIALOGWINDOW(QWidget* owner, const orbi::ui::DialogResource& resource, bool modal)
    : DialogBase(owner, resource, modal)
{
    setWindowTitle(resource.caption);
}

MYDIALOGWINDOW::MYDIALOGWINDOW(QWidget* owner, bool modal) : DialogBase(owner, modal) {}

} // namespace orbi::core
