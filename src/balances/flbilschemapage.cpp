/*
 * Lays the area balance over a chosen schema and shows the result as a tree, a printed report and
 * an Excel sheet. The record pointer of the schema table carries the choice: the combo box moves
 * it, and the tree build reads the schema number from there. The build fills one element list,
 * which the tree items read by index and which print and Excel turn into rows, so all three show
 * the same texts. That list may change only once the tree is cleared. The constructor sets the
 * table order and fills the combo box before the first build.
 */
#include "balances/flbilschemapage.h"

#include "balances/balancerecords.h"
#include "balances/flbilpages.h"
#include "balances/reportlayouts.h"
#include "balances/wdtaflbil.h"

#include "core/dbStructure.h"
#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core_ui/resourceclasses.h"
#include "maker/dbflbil.h"
#include "platform/automation/objecttable.h"
#include "platform/report/report.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

#include <optional>

namespace orbi::balances {

using namespace orbi::ui;

namespace {

// Upper bound of the combo box: FILLSCHEMATA stops reading after this many records even if the
// table goes on.
constexpr int kMaxSchemas = 800;

QString fieldText(const maker::MYSERVER& t, const char* name) { return t.FIELDGET(QLatin1String(name)).toString(); }

// Sets the wait pointer for the lifetime of the object.
struct WaitCursor {
    // Qt stacks override cursors, so the constructor and the BUILDTREEVIEWITEMS it calls can each
    // hold one; the pointer returns when the outer one ends.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Keeps the folder and strips prefix and extension from the file name alone: "P:\FL_A\FL_NORD.DBF"
// gives "P:\FL_A\NORD". Without a backslash slash is -1, so the whole string counts as the file
// name and the folder part is empty.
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
    // Built on the first call and kept for the program's life, so the address the constructor
    // hands to the base class stays valid.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdtaFlBilSchema_VO");
        d.w = 335;
        d.h = 225;
        // The third entry of each control is the name that control<>() looks up; a name changed
        // here must change in the accessors as well.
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
    // The decimals come from the FLAECHE column; without an area table or that column they stay 0
    // and areas show as whole numbers.
    if (m_area) {
        for (const auto& f : m_area->DBSTRUCT()) {
            if (f.name.compare(QLatin1String("FLAECHE"), Qt::CaseInsensitive) == 0)
                m_decimals = MEASUREDECIMALS(f.dec);
        }
    }
    m_schemas = std::make_unique<maker::DBFLBIL>();
    // LISTBOXSELECT seeks the upper-case schema name in this order, and the combo box is filled in
    // it.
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
    // activated fires on a user's choice and not on setCurrentIndex, so filling the combo box
    // starts no build; the first one is called explicitly below.
    connect(CMBSCHEMA(), &QComboBox::activated, this, [this](int) { LISTBOXSELECT(); });
    connect(TRVSCHEMA(), &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { TREEVIEWSELECTIONCHANGED(current); });
    BUILDTREEVIEWITEMS();
}

// Members are destroyed before the base class deletes its child widgets, so items left in the tree
// would outlive m_elements.
WDTAFLBILSCHEMA::~WDTAFLBILSCHEMA()
{
    // The tree's items read the elements: they go first.
    if (QTreeWidget* tree = TRVSCHEMA())
        tree->clear();
    DESTROY();
}

QComboBox* WDTAFLBILSCHEMA::CMBSCHEMA() const { return control<QComboBox>(QStringLiteral("CMBSCHEMA")); }
QTreeWidget* WDTAFLBILSCHEMA::TRVSCHEMA() const { return control<QTreeWidget>(QStringLiteral("TRVSCHEMA")); }

QString WDTAFLBILSCHEMA::info() const
{
    auto* label = control<QLabel>(QStringLiteral("FT_FEHLER"));
    return label ? label->text() : QString();
}

QString WDTAFLBILSCHEMA::areaText(double area) const { return BALANCENUMBER(area, m_decimals); }

// The exact decimal amount goes before the double. Leaves read from the balance table carry one,
// and groups get one when every leaf does; areaText serves elements without it.
QString WDTAFLBILSCHEMA::elementText(const Element& e) const
{
    const QString area = e.exact ? AMOUNTTEXT(*e.exact, m_decimals) : areaText(e.area);
    return RTRIM(e.name) + QStringLiteral("    (") + area + QStringLiteral(" m²)");
}

// An element of the shown tree: its text, icon and object id come from the page's element when
// the view asks (a hundred thousand areas make no stored text each).
class WDTAFLBILSCHEMA::SchemaItem final : public QTreeWidgetItem {
public:
    // Holds an index, not a pointer, into m_elements. It stays right as long as the list is
    // neither reordered nor shortened while the item lives.
    SchemaItem(const WDTAFLBILSCHEMA* page, std::size_t element) : m_page(page), m_element(element) {}

    QVariant data(int column, int role) const override
    {
        if (column == 0) {
            const Element& e = m_page->m_elements[m_element];
            switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return m_page->elementText(e);
            case Qt::DecorationRole:
                return e.kind == 0 ? m_page->m_groupIcon : m_page->m_areaIcon;
            case Qt::UserRole:
                // Groups added during the build have an empty id, which TREEVIEWSELECTIONCHANGED
                // takes as nothing to show.
                return e.objectId;
            default:
                break;
            }
        }
        // Other roles come from the item's own storage; the bold font of the root is kept there.
        return QTreeWidgetItem::data(column, role);
    }

private:
    const WDTAFLBILSCHEMA* m_page;
    std::size_t m_element;
};

// Closes the tables but keeps the objects, so later USED() checks still have something to ask.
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
    // The sweep below moves the record pointer, which also says which schema is current; it is put
    // back before the name is read.
    const int recno = m_schemas->RECNO();
    m_schemas->GOTOP();
    for (int n = 0; n < kMaxSchemas && !m_schemas->EOF_(); ++n, m_schemas->SKIP(1))
        combo->addItem(RTRIM(fieldText(*m_schemas, "NAME")), m_schemas->FIELDGET(QStringLiteral("BIL_NR")).toInt());
    m_schemas->GOTO(recno);
    const QString current = RTRIM(fieldText(*m_schemas, "NAME"));
    int select = 0;
    for (int i = 0; i < combo->count(); ++i) {
        // A prefix match without regard to case, first hit wins: in name order "Nord" stands
        // before "Nord 2". With no hit or an empty name the first entry is selected.
        if (!current.isEmpty() && combo->itemText(i).startsWith(current, Qt::CaseInsensitive)) {
            select = i;
            break;
        }
    }
    if (combo->count() > 0)
        combo->setCurrentIndex(select);
}

// The choice reaches the build through the record pointer alone, so the seek has to come first.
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
    // The items go before the elements they index.
    tree->clear();
    m_elements.clear();
    if (!m_area || !m_area->USED())
        return;
    // 0 when the schema table is closed or stands at its end.
    const qint64 number = m_schemas->USED() && !m_schemas->EOF_() ? m_schemas->FIELDGET(QStringLiteral("BIL_NR")).toLongLong() : 0;
    SchemaNodeTable nodes(*m_nodes, number);
    const std::shared_ptr<const BalanceRecords> rows = m_owner->areaRecords();
    if (!rows)
        return;
    // With null for the nodes no code is found: 120 rows then give an empty tree and a text naming
    // 120 areas, all 120 not in the schema.
    SchemaTree schema = BUILDSCHEMATREE(SCHEMAAREAROWS(*rows), nodes.usable() ? &nodes : nullptr);
    // Root, children and top level in schema are indices, so they hold for the moved list too.
    m_elements = std::move(schema.elements);

    QString infoText = QString::number(schema.rows) + QStringLiteral(" Flächen vorhanden");
    if (schema.missing > 0)
        infoText += QStringLiteral(", ") + QString::number(schema.missing) + QStringLiteral(" Flächen nicht im Schema enthalten!");
    if (schema.beyondRange != SchemaTree::npos) {
        // Totals it went into read "***": the planner is told which row to look at.
        const SchemaElement& e = m_elements[schema.beyondRange];
        const bool noNumber = e.exact && e.exact->noNumber;
        // The text about missing areas ends in "!", so a space follows it; after the plain row
        // count a comma does.
        infoText += (schema.missing > 0 ? QStringLiteral(" ") : QStringLiteral(", "))
                    + (noNumber ? QStringLiteral("Fläche von Datensatz %1 (Objekt-ID %2) ist keine Zahl!")
                                : QStringLiteral("Fläche von Datensatz %1 (Objekt-ID %2) zu groß für die Summen!"))
                          .arg(e.record)
                          .arg(RTRIM(e.objectId).trimmed());
    }
    if (auto* label = control<QLabel>(QStringLiteral("FT_FEHLER")))
        label->setText(infoText);

    m_groupIcon = QIcon(core::ICOFLBILGRUPPE());
    m_areaIcon = QIcon(core::ICOFLBILFLAECHE());
    std::vector<QTreeWidgetItem*> items;
    items.reserve(m_elements.size());
    // Item i belongs to element i. The new items have no owner yet; BUILDSCHEMATREE puts each
    // element either below one parent or at the top level, so the tree ends up owning all of them.
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        items.push_back(new SchemaItem(this, i));
    if (schema.root != SchemaTree::npos) {
        QFont bold = items[schema.root]->font(0);
        bold.setBold(true);
        items[schema.root]->setFont(0, bold);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (schema.children[i].empty())
            continue;
        QList<QTreeWidgetItem*> children;
        children.reserve(qsizetype(schema.children[i].size()));
        for (std::size_t child : schema.children[i])
            children << items[child];
        // Subtrees are joined while still outside the tree, so the view takes in the finished
        // structure in one step at the end.
        items[i]->addChildren(children);
    }
    QList<QTreeWidgetItem*> top;
    for (std::size_t i : schema.topLevel)
        top << items[i];
    tree->addTopLevelItems(top);
    // The code and name lookups left the node table on the record sought last.
    if (nodes.usable())
        m_nodes->GOTOP();
}

// SCHEMAPRINTROWS starts at the last element with level 1, which is the root if there is one, and
// follows parent names from there. Levels are therefore at least 1, which the TAB count in
// PBDRUCKEN and the column in PBEXCEL rely on.
std::vector<WDTAFLBILSCHEMA::PrintRow> WDTAFLBILSCHEMA::GETPRINTARRAY() const
{
    return SCHEMAPRINTROWS(m_elements, [this](const Element& e) { return elementText(e); });
}

// Runs for mouse and keyboard moves alike, and with a null item when the tree loses its current
// one. Nothing goes to AutoCAD unless both ONTOP() and QUICKZOOM() of the window hold.
void WDTAFLBILSCHEMA::TREEVIEWSELECTIONCHANGED(QTreeWidgetItem* item)
{
    if (!item || !m_owner->ONTOP() || !m_owner->QUICKZOOM())
        return;
    const QString id = RTRIM(item->data(0, Qt::UserRole).toString());
    if (!id.isEmpty())
        SENDOBJECTPICK(id);
}

void WDTAFLBILSCHEMA::PBDRUCKEN()
{
    // The layout reads the print table from the work directory: one record per print row, its
    // level as leading TABs.
    const QString table = core::DBKPATH() + QStringLiteral("FLPR.DBF");
    bool written = false;
    if (const std::optional<QString> host = vfs::toHost(table)) {
        try {
            // The table is made anew for each print, so no rows of an earlier tree remain.
            if (vfs::exists(table))
                vfs::remove(table);
            xbase::Table::create(*host, {{QStringLiteral("F"), 'C', 250, 0}}, xbase::Driver::DBFCDX);
            maker::MYSERVER print(table, false, false);
            if (print.USED()) {
                // A print table that could not be written whole is not shown: the preview would
                // leave rows of the tree out.
                const QString title = QStringLiteral("Flächenbilanz");
                const QString outcome = QStringLiteral("Ich habe die Flächenbilanz nicht gedruckt.");
                std::optional<xbase::Error> failed;
                const bool ran = core::TABLEACTION(this, title, outcome, [&] {
                    for (const PrintRow& row : GETPRINTARRAY()) {
                        const bool appended = print.APPEND();
                        // Level 1 gets no TAB, level 3 gets two.
                        if (appended)
                            print.FIELDPUT(QStringLiteral("F"), QString(row.level - 1, QLatin1Char('\t')) + row.text);
                        if (!appended || !print.SAVERECORD()) {
                            // STATUS() may be null after a failed write; a general write error
                            // then stands in, so the box has something to report.
                            failed = print.STATUS() ? *print.STATUS() : xbase::Error(xbase::EG_WRITE, QString(), print.HOSTPATH());
                            // Leaves the lambda only; the outcome is judged after the table is
                            // closed.
                            return;
                        }
                    }
                });
                // Closed ahead of both early returns and before the report reads the file.
                print.CLOSE();
                if (!ran)
                    return; // the error handler's box said why
                if (failed) {
                    core::REFUSEDBOX(this, title, outcome, *failed);
                    return;
                }
                written = true;
            }
        } catch (const xbase::Error&) {
        }
    }
    // Still false when the path has no host file, the new table did not open, or an xbase error
    // was thrown.
    if (!written)
        beep();
    report::Report r(this, core::DBKPATH() + QStringLiteral("FlBilSch.rpt"), QString(), {},
                     BUILTINREPORTLAYOUT(QStringLiteral("FlBilSch.rpt")));
    if (r.IsValid())
        r.PrintPreview(QStringLiteral("Flächenbilanz"), QStringLiteral("Flächenbilanz.prn"), QStringLiteral("Drucken"),
                       QStringLiteral("Drucke Flächenbilanz..."));
    r.Close();
}

void WDTAFLBILSCHEMA::PBEXCEL()
{
    const std::vector<PrintRow> rows = GETPRINTARRAY();
    // An empty tree returns before the window is asked for its Excel sheets.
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
        // Thrown here so that a missing sheet takes the same way to EXCELERROR as a failed call.
        if (!sheet)
            throw automation::Error::client(0x8002000B, QStringLiteral("Das Arbeitsblatt 4 fehlt."), QStringLiteral("Worksheets"));
        sheet->set(QStringLiteral("Name"), QStringLiteral("Flächenbilanzschema"));
        automation::DispatchPtr cells = sheet->object(QStringLiteral("Cells"));
        // A cell that cannot be had is skipped and the rest are still written.
        auto put = [&cells](int row, int column, const QVariant& value) {
            if (automation::DispatchPtr cell = automation::toDispatch(cells->call(QStringLiteral("Item"), row, column)))
                cell->set(QStringLiteral("Value"), value);
        };
        put(1, 1, QStringLiteral("Flächenbilanzschema für ") + sheetSubject(m_owner->DATEINAME()));
        int row = 5;
        // The level is the column: the first row lands in A5, its children in column B, theirs in
        // C. Rows 2 to 4 stay free below the title.
        for (const PrintRow& r : rows)
            put(row++, r.level, r.text);
    } catch (const automation::Error& e) {
        WDTAFLBIL::EXCELERROR(e);
    }
}

} // namespace orbi::balances
