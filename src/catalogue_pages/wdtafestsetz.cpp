#include "catalogue_pages/wdtafestsetz.h"

#include "autocad/fundde_ole.h"
#include "catalogue/catalogueRecord.h"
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

void warnNotSaved(QWidget* owner)
{
    warningBox(owner, QStringLiteral("Änderungen speichern"),
               QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!"));
}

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
    core::DataServer* server = SERVER();
    if (!server)
        return true;
    // A record another workstation deleted meanwhile is refused like a lock: nothing is written.
    const bool saved = server->lockRecord() && server->commit();
    server->unlock();
    return saved;
}

void WDTAFESTSETZ::VIEWAS(const QString& viewName)
{
    if (!commitCurrent())
        warnNotSaved(this);
    OPDATAWINDOW::VIEWAS(viewName);
    if (view() == View::Browse && browserModel())
        browserModel()->reload();
}

bool WDTAFESTSETZ::QUERYCLOSE()
{
    if (commitCurrent())
        return true;
    // Edits that could not be written stay in the window instead of going with it.
    if (m_table && m_table->USED() && m_table->CHANGED()) {
        warnNotSaved(this);
        return false;
    }
    return true;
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
    // An append that fails is an error of the table, which the error handler has said.
    if (core::DataServer* server = SERVER())
        (void)server->append();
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
