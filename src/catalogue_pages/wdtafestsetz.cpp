#include "catalogue_pages/wdtafestsetz.h"

#include "autocad/fundde_ole.h"
#include "catalogue/catalogueRecord.h"
#include "core/lockbox.h"
#include "core/serversource.h"
#include "maker/catalogueservers.h"
#include "maker/myserver.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/recordmodel.h"
#include "platform/ui/uiservice.h"

#include <QCloseEvent>

namespace orbi::catalogue_pages {

using namespace orbi::ui;

namespace {

// The standard table with its index, shared; nullptr when it cannot be opened (the table
// servers' error handler has said why).
std::unique_ptr<core::ServerSource> openStandardTable()
{
    auto table = std::make_unique<maker::MYSERVER>();
    if (!table->INIT(maker::WORKTABLEPATH(maker::kStandardTableName), true, false))
        return nullptr;
    table->SETINDEX(maker::kStandardTableName);
    table->SETORDER(maker::kCatalogueOrder);
    table->GOTOP();
    return std::make_unique<core::ServerSource>(std::move(table));
}

const QString kSaveTitle = QStringLiteral("Änderungen speichern");
const QString kNotLocked = QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!");
const QString kNotSaved = QStringLiteral("Daten nicht gespeichert!");

} // namespace

WDTAFESTSETZ::WDTAFESTSETZ(QWidget* owner) : WDTAFESTSETZ(owner, openStandardTable()) {}

WDTAFESTSETZ::WDTAFESTSETZ(QWidget* owner, std::unique_ptr<core::ServerSource> source)
    : OPDATAWINDOW(owner, maker::kStandardTableName, false, source.get())
{
    setObjectName(QStringLiteral("WDTAFESTSETZ"));
    if (source) {
        m_table = source->server();
        setServer(std::unique_ptr<core::DataServer>(std::move(source)));
    }
    setWindowTitle(QStringLiteral("Orbiplan Tessaron Zelvi - Objekte vewalten"));
}

WDTAFESTSETZ::~WDTAFESTSETZ() = default;

QString WDTAFESTSETZ::SHOWCOMMAND(const QString& objectId)
{
    return QStringLiteral("(C:OBJZEIG ") + autocad::LISPSTRING(objectId.trimmed()) + QStringLiteral(") ");
}

bool WDTAFESTSETZ::commitCurrent()
{
    if (!m_table || !m_table->USED() || m_table->EOFORBOF())
        return true;
    // The record's lock, the edits written and committed, the lock released: the table's save.
    // An error of the table is said by the handler, in the words of the save (no lock was
    // refused then, the words of a refused lock would not be true).
    bool saved = false;
    if (!core::TABLEACTION(this, kSaveTitle, kNotSaved, [&] { saved = m_table->SAVERECORD(); }))
        return false;
    if (saved)
        return true;
    if (m_table->REFUSED() && m_table->STATUS()->genCode() == maker::EG_RECORDGONE) {
        // Nothing is written into a record another workstation deleted: its edits go, and the
        // window shows what is stored.
        core::REFUSEDBOX(this, kSaveTitle, kNotSaved, *m_table);
        m_table->REFRESH();
        if (browserModel())
            browserModel()->reload();
        return true;
    }
    // Another workstation holds the record: the edits stay in the buffer.
    if (m_table->REFUSED())
        core::REFUSEDBOX(this, kSaveTitle, kNotLocked, *m_table);
    return false;
}

void WDTAFESTSETZ::VIEWAS(const QString& viewName)
{
    // The switch goes on whatever became of the commit (said by commitCurrent). Edits the box
    // said were not saved go with it: left in the buffer, the next move would write them
    // unasked, after the planner was told they were not.
    if (!commitCurrent() && m_table && m_table->USED())
        m_table->REFRESH();
    OPDATAWINDOW::VIEWAS(viewName);
    if (view() == View::Browse && browserModel())
        browserModel()->reload();
}

bool WDTAFESTSETZ::QUERYCLOSE()
{
    // Without edits there is nothing to write, nor to keep the window open for; edits that
    // could not be written stay in the window instead of going with it.
    if (!m_table || !m_table->USED() || !m_table->CHANGED())
        return true;
    return commitCurrent();
}

void WDTAFESTSETZ::closeEvent(QCloseEvent* event)
{
    if (!QUERYCLOSE()) {
        event->ignore();
        return;
    }
    OPDATAWINDOW::closeEvent(event);
}

void WDTAFESTSETZ::PB_ABBRUCH() { ENDWINDOW(); }

void WDTAFESTSETZ::PB_NEU()
{
    if (!m_table || !m_table->USED())
        return;
    const QString title = QStringLiteral("Neuer Datensatz");
    const QString outcome = QStringLiteral("Ich konnte keinen neuen Datensatz anlegen!");
    bool appended = false;
    // An append the table let fail (another workstation appending) is said here; an error that
    // ended it, by the handler in these words.
    if (core::TABLEACTION(this, title, outcome, [&] { appended = m_table->APPEND(); }) && !appended)
        core::REFUSEDBOX(this, title, outcome, *m_table);
}

void WDTAFESTSETZ::DDEOBJZEIG()
{
    core::DataServer* server = SERVER();
    if (!server || server->eof() || !server->fieldNames().contains(catalogue::field::OBJ_ID, Qt::CaseInsensitive))
        return;
    autocad::ACADCMD(SHOWCOMMAND(server->fieldGet(catalogue::field::OBJ_ID).toString()));
}

void REGISTERDESIGNATIONWINDOW()
{
    ClassRegistry::instance().registerWindowClass<WDTAFESTSETZ>(QStringLiteral("WDTAFESTSETZ"));
}

} // namespace orbi::catalogue_pages
