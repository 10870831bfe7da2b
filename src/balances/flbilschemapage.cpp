#include "balances/flbilschemapage.h"

#include "balances/flbilpages.h"
#include "balances/wdtaflbil.h"

#include "core/dbStructure.h"
#include "core/errorsystem.h"
#include "core_ui/resourceclasses.h"
#include "maker/dbflbil.h"
#include "platform/automation/objecttable.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

namespace orbi::balances {

using namespace orbi::ui;

namespace {

constexpr int kMaxSchemas = 800;

QString rtrim(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

QString fieldText(const maker::MYSERVER& t, const char* name) { return t.FIELDGET(QLatin1String(name)).toString(); }

// Sets the wait pointer for the lifetime of the object.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString sheetSubject(const QString& areaTable)
{
    const int slash = areaTable.lastIndexOf(QLatin1Char('\\'));
    QString name = areaTable.mid(slash + 1);
    if (name.startsWith(QStringLiteral("FL_"), Qt::CaseInsensitive))
        name.remove(0, 3);
    if (name.endsWith(QStringLiteral(".DBF"), Qt::CaseInsensitive))
        name.chop(4);
    return areaTable.left(slash + 1) + name;
}

} // namespace

// ---- layout -------------------------------------------------------------------------------------------------

const DialogResource& WDTAFLBILSCHEMA_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdtaFlBilSchema_VO");
        d.w = 335;
        d.h = 225;
        d.controls = {
            {100, ControlKind::ComboBox, QStringLiteral("CMBSCHEMA"), QString(), 95, 9, 164, 72, style::Sorted},
            {101, ControlKind::StaticText, QStringLiteral("TXTSCHEMA"), QStringLiteral("Flächenbilanzschema:"), 6, 10, 82, 12},
            {102, ControlKind::TreeView, QStringLiteral("TRVSCHEMA"), QString(), 6, 28, 320, 179},
            {103, ControlKind::StaticText, QStringLiteral("FT_FEHLER"), QStringLiteral("Info:"), 6, 210, 262, 12},
            {104, ControlKind::PushButton, QStringLiteral("PBDRUCKEN"), QStringLiteral("Drucken..."), 272, 211, 53, 12},
        };
        return d;
    }();
    return r;
}

WDTAFLBILSCHEMA_VO::WDTAFLBILSCHEMA_VO(QWidget* owner) : core::MYDATAWINDOW(owner, &resource()) {}

// ---- the page -----------------------------------------------------------------------------------------------

WDTAFLBILSCHEMA::WDTAFLBILSCHEMA(WDTAFLBIL* owner, int controlId)
    : WDTAFLBILSCHEMA_VO(owner), m_owner(owner), m_area(owner->areaTable())
{
    Q_UNUSED(controlId);
    setObjectName(QStringLiteral("WDTAFLBILSCHEMA"));
    WaitCursor wait;
    if (m_area) {
        for (const auto& f : m_area->DBSTRUCT()) {
            if (f.name.compare(QLatin1String("FLAECHE"), Qt::CaseInsensitive) == 0)
                m_decimals = f.dec;
        }
    }
    m_schemas = std::make_unique<maker::DBFLBIL>();
    m_schemas->SETORDER(QStringLiteral("FlBiln"));
    m_nodes = std::make_unique<maker::DBFLBILDEF>();
    m_elements.clear();
    if (auto* info = control<QLabel>(QStringLiteral("FT_FEHLER")))
        info->clear();
    // The sorted list is filled in name order; it must not sort again.
    CMBSCHEMA()->setInsertPolicy(QComboBox::InsertAtBottom);
    FILLSCHEMATA();
    TRVSCHEMA()->setHeaderHidden(true);
    TRVSCHEMA()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TRVSCHEMA()->setRootIsDecorated(true);
    connect(CMBSCHEMA(), &QComboBox::activated, this, [this](int) { LISTBOXSELECT(); });
    connect(TRVSCHEMA(), &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { TREEVIEWSELECTIONCHANGED(current); });
    BUILDTREEVIEWITEMS();
}

WDTAFLBILSCHEMA::~WDTAFLBILSCHEMA() { DESTROY(); }

QComboBox* WDTAFLBILSCHEMA::CMBSCHEMA() const { return control<QComboBox>(QStringLiteral("CMBSCHEMA")); }
QTreeWidget* WDTAFLBILSCHEMA::TRVSCHEMA() const { return control<QTreeWidget>(QStringLiteral("TRVSCHEMA")); }

QString WDTAFLBILSCHEMA::info() const
{
    auto* label = control<QLabel>(QStringLiteral("FT_FEHLER"));
    return label ? label->text() : QString();
}

QString WDTAFLBILSCHEMA::areaText(double area) const { return BALANCENUMBER(area, m_decimals); }

void WDTAFLBILSCHEMA::DESTROY()
{
    if (m_nodes)
        m_nodes->CLOSE();
    if (m_schemas)
        m_schemas->CLOSE();
}

void WDTAFLBILSCHEMA::FILLSCHEMATA()
{
    QComboBox* combo = CMBSCHEMA();
    combo->clear();
    if (!m_schemas->USED())
        return;
    const int recno = m_schemas->RECNO();
    m_schemas->GOTOP();
    for (int n = 0; n < kMaxSchemas && !m_schemas->EOF_(); ++n, m_schemas->SKIP(1))
        combo->addItem(rtrim(fieldText(*m_schemas, "NAME")), m_schemas->FIELDGET(QStringLiteral("BIL_NR")).toInt());
    m_schemas->GOTO(recno);
    const QString current = rtrim(fieldText(*m_schemas, "NAME"));
    int select = 0;
    for (int i = 0; i < combo->count(); ++i) {
        if (!current.isEmpty() && combo->itemText(i).startsWith(current, Qt::CaseInsensitive)) {
            select = i;
            break;
        }
    }
    if (combo->count() > 0)
        combo->setCurrentIndex(select);
}

void WDTAFLBILSCHEMA::LISTBOXSELECT()
{
    if (m_schemas->USED())
        m_schemas->SEEK(CMBSCHEMA()->currentText().toUpper());
    TRVSCHEMA()->clear();
    BUILDTREEVIEWITEMS();
}

void WDTAFLBILSCHEMA::BUILDTREEVIEWITEMS()
{
    WaitCursor wait;
    QTreeWidget* tree = TRVSCHEMA();
    tree->clear();
    m_elements.clear();
    if (!m_area || !m_area->USED())
        return;
    const qint64 number = m_schemas->USED() && !m_schemas->EOF_() ? m_schemas->FIELDGET(QStringLiteral("BIL_NR")).toLongLong() : 0;
    SchemaNodeTable nodes(*m_nodes, number);
    const SchemaTree schema = BUILDSCHEMATREE(SCHEMAAREAROWS(*m_area), nodes.usable() ? &nodes : nullptr);
    m_elements = schema.elements;

    QString infoText = QString::number(schema.rows) + QStringLiteral(" Flächen vorhanden");
    if (schema.missing > 0)
        infoText += QStringLiteral(", ") + QString::number(schema.missing) + QStringLiteral(" Flächen nicht im Schema enthalten!");
    if (auto* label = control<QLabel>(QStringLiteral("FT_FEHLER")))
        label->setText(infoText);

    core::ICOFLBILGRUPPE groupIcon;
    core::ICOFLBILFLAECHE areaIcon;
    std::vector<QTreeWidgetItem*> items;
    for (const Element& e : m_elements) {
        auto* item = new QTreeWidgetItem(QStringList{rtrim(e.name) + QStringLiteral("    (") + areaText(e.area) + QStringLiteral(" m²)")});
        item->setData(0, Qt::UserRole, e.objectId);
        item->setIcon(0, e.kind == 0 ? QIcon(groupIcon) : QIcon(areaIcon));
        items.push_back(item);
    }
    if (schema.root != SchemaTree::npos) {
        QFont bold = items[schema.root]->font(0);
        bold.setBold(true);
        items[schema.root]->setFont(0, bold);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t child : schema.children[i])
            items[i]->addChild(items[child]);
    }
    for (std::size_t i : schema.topLevel)
        tree->addTopLevelItem(items[i]);
    if (nodes.usable())
        m_nodes->GOTOP();
}

std::vector<WDTAFLBILSCHEMA::PrintRow> WDTAFLBILSCHEMA::GETPRINTARRAY() const
{
    return SCHEMAPRINTROWS(m_elements, [this](const Element& e) {
        return rtrim(e.name) + QStringLiteral("    (") + areaText(e.area) + QStringLiteral(" m²)");
    });
}

void WDTAFLBILSCHEMA::TREEVIEWSELECTIONCHANGED(QTreeWidgetItem* item)
{
    if (!item || !m_owner->ONTOP() || !m_owner->QUICKZOOM())
        return;
    const QString id = rtrim(item->data(0, Qt::UserRole).toString());
    if (!id.isEmpty())
        SENDOBJECTPICK(id);
}

void WDTAFLBILSCHEMA::PBDRUCKEN()
{
    // The print table is written as the layout expects it; the layout itself needs the report
    // writer, which this edition does not carry.
    const QString table = core::DBKPATH() + QStringLiteral("FLPR.DBF");
    bool written = false;
    if (const std::optional<QString> host = vfs::toHost(table)) {
        try {
            if (vfs::exists(table))
                vfs::remove(table);
            xbase::Table::create(*host, {{QStringLiteral("F"), 'C', 250, 0}}, xbase::Driver::DBFCDX);
            maker::MYSERVER print(table, false, false);
            if (print.USED()) {
                for (const PrintRow& row : GETPRINTARRAY()) {
                    print.APPEND();
                    print.FIELDPUT(QStringLiteral("F"), QString(row.level - 1, QLatin1Char('\t')) + row.text);
                    print.SAVERECORD();
                }
                print.CLOSE();
                written = true;
            }
        } catch (const xbase::Error&) {
        }
    }
    if (!written)
        beep();
    warningBox(this, QStringLiteral("Flächenbilanz"),
               QStringLiteral("Der Berichtsgenerator ist nicht installiert.\r\nDie Bilanz kann nicht gedruckt werden."));
}

void WDTAFLBILSCHEMA::PBEXCEL()
{
    const std::vector<PrintRow> rows = GETPRINTARRAY();
    if (rows.empty())
        return;
    try {
        automation::DispatchPtr sheets = m_owner->EXCELSHEETS();
        if (!sheets)
            return;
        // A workbook that will not grow must not keep the loop going.
        for (int n = sheets->get(QStringLiteral("Count")).toInt(), tries = 0; n < 4 && tries < 4; ++tries) {
            sheets->call(QStringLiteral("Add"));
            n = sheets->get(QStringLiteral("Count")).toInt();
        }
        automation::DispatchPtr sheet = automation::toDispatch(sheets->call(QStringLiteral("Item"), 4));
        if (!sheet)
            throw automation::Error::client(0x8002000B, QStringLiteral("Das Arbeitsblatt 4 fehlt."), QStringLiteral("Worksheets"));
        sheet->set(QStringLiteral("Name"), QStringLiteral("Flächenbilanzschema"));
        automation::DispatchPtr cells = sheet->object(QStringLiteral("Cells"));
        auto put = [&cells](int row, int column, const QVariant& value) {
            if (automation::DispatchPtr cell = automation::toDispatch(cells->call(QStringLiteral("Item"), row, column)))
                cell->set(QStringLiteral("Value"), value);
        };
        put(1, 1, QStringLiteral("Flächenbilanzschema für ") + sheetSubject(m_owner->DATEINAME()));
        int row = 5;
        for (const PrintRow& r : rows)
            put(row++, r.level, r.text);
    } catch (const automation::Error& e) {
        WDTAFLBIL::EXCELERROR(e);
    }
}

} // namespace orbi::balances
