#include "balances/wdtaflbil.h"

#include "balances/balancerecords.h"
#include "balances/flServer.h"
#include "balances/flbilpages.h"
#include "balances/flbilschemapage.h"

#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core_ui/mytabcontrol.h"
#include "platform/automation/objecttable.h"
#include "maker/myserver.h"
#include "platform/registry/registry.h"
#include "platform/ui/dialogbase.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "shell/activexsystem.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>

namespace orbi::balances {

using namespace orbi::ui;

namespace {

void setBalanceWindowOpen(bool open)
{
    if (shell::TSRZELVI* app = shell::TSRZELVI::instance()) {
        if (open)
            app->balanceWindowOpened();
        else
            app->balanceWindowClosed();
    }
}

// The class id registered for an Excel release, read as the default value of its key.
QString excelClassId(const char* release)
{
    return registry::readString(registry::Hive::ClassesRoot,
                                QStringLiteral("Excel.Application.%1\\CLSID").arg(QLatin1String(release)), QString())
        .trimmed();
}

QString registeredExcelClassId()
{
    QString id = excelClassId("9");
    if (id.isEmpty())
        id = excelClassId("8");
    return id;
}

} // namespace

// ---- Excel probe ------------------------------------------------------------------------------------------

bool ISEXCELINSTALLED()
{
    const QString id = registeredExcelClassId();
    if (id.isEmpty())
        return false;
    QString command = registry::readString(registry::Hive::ClassesRoot,
                                           QStringLiteral("CLSID\\") + id + QStringLiteral("\\LocalServer32"), QString());
    if (command.trimmed().isEmpty())
        return false;
    // The program without its switch; a command line without a switch is the program itself.
    const int slash = command.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        command.truncate(slash);
    command = command.trimmed();
    // A program path that holds blanks is registered in quotes.
    if (command.size() >= 2 && command.startsWith(QLatin1Char('"')) && command.endsWith(QLatin1Char('"')))
        command = command.mid(1, command.size() - 2);
    return !command.isEmpty() && vfs::isFile(command);
}

QString GETEXCELVERSION()
{
    if (!excelClassId("9").isEmpty())
        return QStringLiteral("Excel2000");
    if (!excelClassId("8").isEmpty())
        return QStringLiteral("Excel97");
    return {};
}

QString COMPANIONTABLE(const QString& areaTable, const QString& kind)
{
    const int slash = areaTable.lastIndexOf(QLatin1Char('\\'));
    const QString directory = areaTable.left(slash + 1);
    const QString name = areaTable.mid(slash + 1);
    if (!name.startsWith(QStringLiteral("FL_"), Qt::CaseInsensitive))
        return {};
    return directory + kind + QLatin1Char('_') + name.mid(3);
}

// ---- layout -------------------------------------------------------------------------------------------------

const DialogResource& WDTAFLBILDATA_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdtaFlBilData_VO");
        d.caption = QStringLiteral("Flächenbilanz");
        d.w = 354;
        d.h = 278;
        // The tab control (id 100, "TABFLBIL", 6,6 342x248) is the window's own MYTABCONTROL.
        d.controls = {
            {101, ControlKind::PushButton, QStringLiteral("PBABBRUCH"), QStringLiteral("&Abbrechen"), 294, 260, 53, 12},
            {102, ControlKind::PushButton, QStringLiteral("PBEXCEL"), QStringLiteral("Excel..."), 228, 260, 53, 12},
            {103, ControlKind::CheckBox, QStringLiteral("CHKZOOM"), QStringLiteral("Auto&Zoom"), 6, 260, 80, 11},
        };
        return d;
    }();
    return r;
}

WDTAFLBILDATA_VO::WDTAFLBILDATA_VO(QWidget* owner) : core::MYDATAWINDOW(owner, &resource())
{
    auto* tabs = new core::MYTABCONTROL(this);
    tabs->setObjectName(QStringLiteral("TABFLBIL"));
    tabs->setGeometry(built().units.toPixels(6, 6, 342, 248));
    if (QWidget* zoom = control(QStringLiteral("CHKZOOM")))
        zoom->setToolTip(QStringLiteral("in AutoCAD zoomen"));
}

// ---- the window ---------------------------------------------------------------------------------------------

WDTAFLBIL::WDTAFLBIL(QWidget* owner, const QString& areaTable, bool onTop)
    : WDTAFLBILDATA_VO(owner), m_onTop(onTop), m_fileName(areaTable)
{
    setObjectName(QStringLiteral("WDTAFLBIL"));
    // A window of its own, owned (kept in front of) the main window or, for the drawing side,
    // by nobody and above every other window.
    Qt::WindowFlags flags = Qt::Window;
    if (m_onTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setAttribute(Qt::WA_DeleteOnClose);
    core::LOGGING(QStringLiteral("Flächenbilanz zeigen"));
    setWindowTitle(QStringLiteral("Bilanz"));

    // Missing, empty or unreadable counts as checked.
    const QString quickZoom = registry::readString(registry::Hive::CurrentUser, kQuickZoomKey, kQuickZoomValue);
    checkBox()->setChecked(quickZoom != QLatin1String("0"));
    if (!m_onTop)
        checkBox()->hide();

    core::MYTABCONTROL* tabs = TABFLBIL();
    QString select;
    if (vfs::isFile(areaTable)) {
        // The drawing side writes its tables without an index: the orders the balance table
        // server builds are built here when they are missing.
        m_area = std::make_unique<maker::MYSERVER>();
        if (!m_area->OPENWITHORDERS(areaTable, true, false, FLSERVERORDERS())) {
            m_area.reset();
        } else {
            if (m_area->RECCOUNT() > 0) {
                // The tree page leaves the shared cursor on the first record for the area page.
                m_area->GOTOP();
                auto* schema = new WDTAFLBILSCHEMA(this, 0);
                m_pages << schema;
                tabs->APPENDTAB(QStringLiteral("TREE"), QStringLiteral("Schematische Darstellung Flächen"), schema);
                auto* area = new WDTAFLBILTABLE(this, 0, m_area.get(), BalanceKind::FLAECHEN);
                m_pages << area;
                tabs->APPENDTAB(QStringLiteral("FORM"), QStringLiteral("Tabelle Flächen"), area);
                select = QStringLiteral("TREE");
            }
        }
    }

    m_length = openCompanion(kLengthKind);
    if (m_length) {
        auto* page = new WDTALINEBILTABLE(this, 0, m_length.get());
        m_pages << page;
        tabs->APPENDTAB(QStringLiteral("LINIE"), QStringLiteral("Tabelle Linien"), page);
        if (select.isEmpty())
            select = QStringLiteral("LINIE");
    }
    m_quantity = openCompanion(kQuantityKind);
    if (m_quantity) {
        auto* page = new WDTAMENGBILTABLE(this, 0, m_quantity.get());
        m_pages << page;
        tabs->APPENDTAB(QStringLiteral("MENGE"), QStringLiteral("Tabelle Mengen"), page);
        if (select.isEmpty())
            select = QStringLiteral("MENGE");
    }

    if (auto* excel = control<QPushButton>(QStringLiteral("PBEXCEL"))) {
        if (ISEXCELINSTALLED())
            excel->setText(QStringLiteral("&") + GETEXCELVERSION());
        else
            excel->hide();
    }
    m_excel.reset();
    if (!select.isEmpty())
        tabs->SELECTTAB(select);
    setBalanceWindowOpen(true);

    if (m_pages.isEmpty()) {
        warningBox(this, QStringLiteral("Orbiplan - Bilanzierung"),
                   QStringLiteral("Keine Bilanzdaten vorhanden!\r\nIch kann keine Bilanz anzeigen."));
        DESTROY();
        m_ended = true;
    }
}

WDTAFLBIL::~WDTAFLBIL()
{
    // The pages go before the tables they read.
    for (QWidget* page : std::as_const(m_pages))
        delete page;
    m_pages.clear();
    DESTROY();
}

std::unique_ptr<maker::MYSERVER> WDTAFLBIL::openCompanion(const QString& kind)
{
    const QString path = COMPANIONTABLE(m_fileName, kind);
    if (path.isEmpty() || !vfs::isFile(path))
        return nullptr;
    auto table = std::make_unique<maker::MYSERVER>(path, true, false, QStringLiteral("DBFCDX"));
    if (!table->USED())
        return nullptr;
    // The drawing side's tables are read as it wrote them, in record order.
    table->SETORDER(0);
    if (table->RECCOUNT() > 0) {
        table->GOTOP();
        return table;
    }
    table->CLOSE();
    return nullptr;
}

std::shared_ptr<const BalanceRecords> WDTAFLBIL::areaRecords()
{
    if (!m_areaRecords && m_area && m_area->USED()) {
        auto rows = std::make_shared<BalanceRecords>();
        m_area->GOTOP();
        const bool read = rows->readBalance(*m_area);
        m_area->GOTOP();
        if (read)
            m_areaRecords = std::move(rows);
    }
    return m_areaRecords;
}

core::MYTABCONTROL* WDTAFLBIL::TABFLBIL() const { return findChild<core::MYTABCONTROL*>(QStringLiteral("TABFLBIL")); }

QCheckBox* WDTAFLBIL::checkBox() const { return control<QCheckBox>(QStringLiteral("CHKZOOM")); }

bool WDTAFLBIL::QUICKZOOM() const { return checkBox()->isChecked(); }

void WDTAFLBIL::CHKZOOM()
{
    registry::writeString(registry::Hive::CurrentUser, kQuickZoomKey, kQuickZoomValue,
                          checkBox()->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

int WDTAFLBIL::SHOW(int showState)
{
    Q_UNUSED(showState);
    // It opens over the main window, where the user looks, not in a corner over the menus; the
    // drawing side's window, which has no owner, in the middle of the screen.
    if (!m_centred) {
        ui::centerOverOwner(this);
        m_centred = true;
    }
    show();
    raise();
    activateWindow();
    return 0;
}

automation::DispatchPtr WDTAFLBIL::EXCELSHEETS()
{
    if (!m_excel) {
        try {
            m_excel = automation::createObject(QStringLiteral("Excel.Application"));
        } catch (const automation::Error&) {
            m_excel.reset();
        }
        if (!m_excel)
            return {};
    }
    m_excel->set(QStringLiteral("Visible"), true);
    automation::DispatchPtr books = m_excel->object(QStringLiteral("Workbooks"));
    if (books->get(QStringLiteral("Count")).toInt() == 0)
        books->call(QStringLiteral("Add"));
    return m_excel->object(QStringLiteral("Worksheets"));
}

void WDTAFLBIL::EXCELERROR(const automation::Error& e)
{
    core::ErrorObject error;
    error.subSystem = core::kSubsystemAutomation;
    error.description = e.description();
    error.operation = e.member();
    try {
        core::raiseError(error);
    } catch (const core::ErrorBreak&) {
    }
}

void WDTAFLBIL::PBEXCEL()
{
    // The first page that writes starts Excel; the others write into its workbook.
    for (QWidget* page : std::as_const(m_pages)) {
        if (auto* table = qobject_cast<WDTAFLBILTABLE*>(page))
            table->PBEXCEL();
        else if (auto* schema = qobject_cast<WDTAFLBILSCHEMA*>(page))
            schema->PBEXCEL();
    }
    m_excel.reset();
}

void WDTAFLBIL::DESTROY()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    core::LOGGING(QStringLiteral("Flächenbilanz schliessen"));
    m_excel.reset();
    for (auto* table : {&m_length, &m_quantity, &m_area}) {
        if (*table) {
            (*table)->CLOSE();
        }
    }
    setBalanceWindowOpen(false);
}

void WDTAFLBIL::PBABBRUCH()
{
    DESTROY();
    if (!m_ended)
        close();
}

void WDTAFLBIL::closeEvent(QCloseEvent* event)
{
    DESTROY();
    WDTAFLBILDATA_VO::closeEvent(event);
}

// ---- opening ---------------------------------------------------------------------------------------------------

WDTAFLBIL* OPENBALANCEWINDOW(QWidget* owner, const QString& areaTable, bool onTop)
{
    auto* window = new WDTAFLBIL(owner, areaTable, onTop);
    if (window->ENDED()) {
        delete window;
        return nullptr;
    }
    window->SHOW();
    return window;
}

void REGISTERBALANCEWINDOW()
{
    // ShowFlBil opens it owned by nobody (the application) and on top of AutoCAD; the drawings
    // page's "&Bilanz" owned by the main window and not on top.
    ClassRegistry::instance().registerClass(QStringLiteral("WDTAFLBIL"), [](QWidget* owner, const QVariantList& args) -> QObject* {
        return OPENBALANCEWINDOW(owner, args.value(0).toString(), args.value(1).toBool());
    });
}

} // namespace orbi::balances
