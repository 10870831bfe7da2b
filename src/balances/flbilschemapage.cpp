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
#include <QSet>
#include <QTreeWidget>

namespace orbi::balances {

using namespace orbi::ui;

namespace {

constexpr int kMaxSchemas = 800;
constexpr int kMaxPlacementPasses = 200;
const QString kRoot = QStringLiteral("ROOT");

QString rtrim(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

QString fieldText(const maker::MYSERVER& t, const char* name) { return t.FIELDGET(QLatin1String(name)).toString(); }

bool sameName(const QString& a, const QString& b) { return a.trimmed().toUpper() == b.trimmed().toUpper(); }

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
    // Schema numbers outside 1..999 have no key: nothing of the schema is found.
    const QString prefix = maker::SCHEMANUMBERKEY(number);
    const bool nodes = m_nodes->USED() && !prefix.isEmpty();

    // Leaves: the balance rows whose code the schema holds.
    int rows = 0;
    int missing = 0;
    if (nodes)
        m_nodes->SETORDER(QStringLiteral("CODE"));
    for (m_area->GOTOP(); !m_area->EOF_(); m_area->SKIP(1)) {
        ++rows;
        const QString code = rtrim(fieldText(*m_area, "CODE_NR")).toUpper();
        // The seek finds the first node whose code begins with the code; only the code itself
        // counts, so that code "011" does not take the place of "01100".
        if (nodes && !code.isEmpty() && m_nodes->SEEK(prefix + code)
            && rtrim(fieldText(*m_nodes, "CODE_NR")).toUpper() == code) {
            Element e;
            e.name = fieldText(*m_area, "BEZEICHN");
            e.code = rtrim(fieldText(*m_area, "CODE_NR"));
            e.kind = m_nodes->FIELDGET(QStringLiteral("ART")).toInt();
            e.parentName = rtrim(fieldText(*m_nodes, "PARENTNAME"));
            e.area = m_area->FIELDGET(QStringLiteral("FLAECHE")).toDouble();
            e.objectId = fieldText(*m_area, "OBJ_ID");
            m_elements.push_back(e);
        } else {
            ++missing;
        }
    }
    QString infoText = QString::number(rows) + QStringLiteral(" Flächen vorhanden");
    if (missing > 0)
        infoText += QStringLiteral(", ") + QString::number(missing) + QStringLiteral(" Flächen nicht im Schema enthalten!");
    if (auto* label = control<QLabel>(QStringLiteral("FT_FEHLER")))
        label->setText(infoText);

    // Parents: groups are added as the sweep first needs them; the root is known by its
    // children.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> parent;
    QString rootName;
    bool rootChildren = false;
    if (nodes)
        m_nodes->SETORDER(QStringLiteral("NAME"));
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        const QString parentName = m_elements[i].parentName;
        std::size_t found = kNone;
        for (std::size_t j = 0; j < m_elements.size(); ++j) {
            if (sameName(m_elements[j].name, parentName) && m_elements[j].kind == 0) {
                found = j;
                break;
            }
        }
        parent.push_back(found);
        if (found != kNone)
            continue;
        if (!rootName.isEmpty() && sameName(rootName, parentName)) {
            rootChildren = true;
            continue;
        }
        const QString upper = parentName.trimmed().toUpper();
        if (!nodes || upper.isEmpty() || !m_nodes->SEEK(prefix + upper)
            || rtrim(fieldText(*m_nodes, "NAME")).toUpper() != upper)
            continue; // a damaged schema: the element stays at the top level
        const QString nodeParent = rtrim(fieldText(*m_nodes, "PARENTNAME"));
        if (nodeParent.compare(kRoot, Qt::CaseInsensitive) == 0) {
            rootName = parentName;
            rootChildren = true;
            continue;
        }
        Element group;
        group.name = parentName;
        group.kind = 0;
        group.parentName = nodeParent;
        m_elements.push_back(group);
        // The new group is its own parent's candidate from now on.
        parent[i] = m_elements.size() - 1;
    }
    std::size_t root = kNone;
    if (rootChildren) {
        Element r;
        r.name = rootName;
        r.kind = 0;
        r.parentName = kRoot;
        m_elements.push_back(r);
        root = m_elements.size() - 1;
        parent.push_back(kNone);
        for (std::size_t i = 0; i + 1 < m_elements.size(); ++i) {
            if (parent[i] == kNone && sameName(m_elements[i].parentName, rootName))
                parent[i] = root;
        }
    }

    // Totals: each leaf counts once in every element above it; a circle in a damaged schema
    // ends the climb.
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        if (m_elements[i].kind == 0)
            continue;
        QSet<std::size_t> seen;
        for (std::size_t p = parent[i]; p != kNone && !seen.contains(p); p = parent[p]) {
            seen.insert(p);
            m_elements[p].area += m_elements[i].area;
        }
    }

    // The tree: children in the reverse of the element order.
    core::ICOFLBILGRUPPE groupIcon;
    core::ICOFLBILFLAECHE areaIcon;
    std::vector<QTreeWidgetItem*> items;
    for (const Element& e : m_elements) {
        auto* item = new QTreeWidgetItem(QStringList{rtrim(e.name) + QStringLiteral("    (") + areaText(e.area) + QStringLiteral(" m²)")});
        item->setData(0, Qt::UserRole, e.objectId);
        item->setIcon(0, e.kind == 0 ? QIcon(groupIcon) : QIcon(areaIcon));
        items.push_back(item);
    }
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        if (i == root) {
            QFont bold = items[i]->font(0);
            bold.setBold(true);
            items[i]->setFont(0, bold);
            continue;
        }
        if (parent[i] == kNone)
            continue;
        // A circle in a damaged schema must not hang an item below itself.
        bool circle = false;
        for (QTreeWidgetItem* p = items[parent[i]]; p; p = p->parent())
            circle = circle || p == items[i];
        if (!circle)
            items[parent[i]]->insertChild(0, items[i]);
    }
    // Whatever hangs nowhere (and a circle's members) stands at the top level.
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        if (!items[i]->parent() && i != root)
            tree->addTopLevelItem(items[i]);
    }
    if (root != kNone)
        tree->insertTopLevelItem(0, items[root]);
    m_area->GOTOP();
    if (nodes)
        m_nodes->GOTOP();
}

std::vector<WDTAFLBILSCHEMA::PrintRow> WDTAFLBILSCHEMA::GETPRINTARRAY() const
{
    std::vector<PrintRow> rows;
    if (m_elements.empty())
        return rows;
    std::vector<Element> copy = m_elements;
    auto textOf = [this](const Element& e) {
        return rtrim(e.name) + QStringLiteral("    (") + areaText(e.area) + QStringLiteral(" m²)");
    };
    rows.push_back({textOf(copy.back()), copy.back().name, 1});
    copy.pop_back();
    for (int pass = 0; !copy.empty() && pass <= kMaxPlacementPasses; ++pass) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t i = 0; i < copy.size();) {
                if (sameName(copy[i].parentName, rows[r].name)) {
                    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(r) + 1,
                                PrintRow{textOf(copy[i]), copy[i].name, rows[r].level + 1});
                    copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(i));
                    i = 0;
                } else {
                    ++i;
                }
            }
        }
    }
    return rows;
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
