/*
 * Shows the area, line and point objects of up to three xBase tables as a tree in a tool window,
 * and sends AutoCAD a command for the object whose entry becomes current. INITDATA reads the
 * tables and closes them again, so afterwards the handlers work only from what addItem stored in
 * the items' data roles. An object's id travels from OBJ_ID through kValueRole into ZOOMCOMMAND;
 * an empty id marks the root and the groups. SHOW and HIDE share m_origin, which carries the
 * window's position from one showing to the next.
 */
#include "balances/wexplobjtop.h"

#include "balances/balanceamount.h"

#include "autocad/fundde_ole.h"
#include "core_ui/resourceclasses.h"
#include "maker/myserver.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QFont>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace orbi::balances {

namespace {

const QString kRoot = QStringLiteral("OPNTROOT");

// One table and its branch of the tree: the prefix starts the file name, the group is the branch's
// name symbol, and the image serves both the branch and its entries.
struct Kind {
    const char* prefix;
    const char* group;
    const char* caption;
    int image;
    const char* unit; // nullptr: the kind shows no measure
};

// The order here is the order of the branches. The image numbers must agree with the switch in
// addItem, and the captions and units are decoded as UTF-8 where they are used.
const Kind kKinds[] = {
    {"FL_", "FLAECHEN", "Flächen", 2, "m²"},
    {"LI_", "LINIEN", "Linien", 3, "m"},
    {"ME_", "PUNKTE", "Punkte", 4, nullptr},
};

QString text(const QVariant& v) { return v.isValid() ? v.toString() : QString(); }

// The measure as the table holds it, shown with the decimals of its field (rounded half away
// from zero), "." as separator, no leading blanks; "***" for a text that is no number.
QString measureText(maker::MYSERVER& table)
{
    const int position = table.FIELDPOS(QStringLiteral("FLAECHE"));
    const xbase::Table* t = table.table();
    // FIELDPOS counts from 1 and field() from 0, hence the subtraction. Without the field the
    // position is not positive and the decimals stay 0.
    const int decimals = t && position > 0 ? MEASUREDECIMALS(t->field(position - 1).dec) : 0;
    return AMOUNTTEXT(FIELDMEASURE(table, position), decimals);
}

} // namespace

WEXPLOBJTOP::WEXPLOBJTOP(QWidget* owner, const QString& directory, const QString& name)
    : QWidget(owner, Qt::Window | Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WEXPLOBJTOP"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TREEVIEW"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_origin = QPoint(10, 10);
    resize(300, 500);
    move(m_origin);
    setWindowTitle(QStringLiteral("Orbiplan-Objekte"));
    INITTREEVIEW();
    // Filling comes before the connections below, so building the first tree cannot send a command
    // to AutoCAD.
    INITDATA(directory, name);

    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { TREEVIEWSELECTIONCHANGED(current); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { TREEVIEWMOUSEBUTTONDOUBLECLICK(item); });
}

WEXPLOBJTOP::~WEXPLOBJTOP() = default;

void WEXPLOBJTOP::INITTREEVIEW()
{
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setIconSize(QSize(16, 16));
    // The tree opens and closes a branch on a double click itself.
    m_tree->setExpandsOnDoubleClick(true);
}

QTreeWidgetItem* WEXPLOBJTOP::addItem(QTreeWidgetItem* parent, const QString& name, const QString& text, int image,
                                      bool bold, const QString& value)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, text);
    item->setData(0, kNameRole, name);
    item->setData(0, kValueRole, value);
    item->setData(0, kImageRole, image);
    switch (image) {
    case 1: item->setIcon(0, core::ICOFLPULI()); break;
    case 2: item->setIcon(0, core::ICOFLAECHE()); break;
    case 3: item->setIcon(0, core::ICOLINIE()); break;
    // Points (image 4) get their icon here, as does any number without a case of its own.
    default: item->setIcon(0, core::ICOPUNKT()); break;
    }
    if (bold) {
        QFont f = item->font(0);
        f.setBold(true);
        item->setFont(0, f);
    }
    return item;
}

// Rebuilds the whole tree. The directory must end with its separator, because the path is plain
// concatenation: "P/" and "X" give "P/FL_X.DBF". A missing, unopened or empty table just yields no
// branch.
void WEXPLOBJTOP::INITDATA(const QString& directory, const QString& name)
{
    // clear() deletes the items, so the pointer to the selected one must be dropped with them.
    m_selected = nullptr;
    m_tree->clear();
    QTreeWidgetItem* root = addItem(nullptr, kRoot, QStringLiteral("Orbiplan-Objekte"), 1, true, QString());
    for (const Kind& kind : kKinds) {
        const QString file = directory + QLatin1String(kind.prefix) + name + QStringLiteral(".DBF");
        if (!vfs::isFile(file))
            continue;
        maker::MYSERVER table(file, true, true);
        if (!table.USED())
            continue; // the table engine reported it
        if (table.RECCOUNT() == 0) {
            table.CLOSE();
            continue;
        }
        // The branch is added once the table has records, even if every one is then skipped for a
        // blank code.
        QTreeWidgetItem* group =
            addItem(root, QLatin1String(kind.group), QString::fromUtf8(kind.caption), kind.image, true, QString());
        table.SUSPENDNOTIFICATION();
        table.TURBOEIN();
        table.SETORDER(0); // record order
        for (table.GOTOP(); !table.EOF_(); table.SKIP(1)) {
            const QString code = text(table.FIELDGET(QStringLiteral("CODE_NR"))).trimmed();
            if (code.isEmpty())
                continue;
            const QString id = text(table.FIELDGET(QStringLiteral("OBJ_ID"))).trimmed();
            QString itemText = code + QLatin1Char(' ') + text(table.FIELDGET(QStringLiteral("BEZEICHN"))).trimmed();
            // The measure is read from the current record, so this must precede the SKIP. Code 12,
            // "Wiese" and 3.5 with two decimals give "12 Wiese (3.50m²)"; points end after the
            // name.
            if (kind.unit)
                itemText += QStringLiteral(" (") + measureText(table) + QString::fromUtf8(kind.unit) + QLatin1Char(')');
            addItem(group, code + id, itemText, kind.image, false, id);
        }
        table.TURBOAUS();
        table.RESETNOTIFICATION();
        table.CLOSE();
    }
    root->setExpanded(true);
}

// Compares exactly, case included, and returns the first match in tree order, or nullptr. Entries
// are found by code and id joined, groups by their symbol.
QTreeWidgetItem* WEXPLOBJTOP::item(const QString& name) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kNameRole).toString() == name)
            return *it;
    return nullptr;
}

void WEXPLOBJTOP::SHOW()
{
    show();
    m_visible = true;
    move(m_origin);
    m_tree->setGeometry(rect());
    raise();
}

void WEXPLOBJTOP::HIDE()
{
    // The position is taken before hiding, and SHOW moves back to it. m_visible stays as it was;
    // only AUSBLENDEN clears it.
    m_origin = pos();
    hide();
}

void WEXPLOBJTOP::AUSBLENDEN()
{
    HIDE();
    m_visible = false;
}

void WEXPLOBJTOP::DESTROY()
{
    setWindowTitle(QString());
    m_selected = nullptr;
    close();
    // Deletion waits for the event loop, so a running handler can still return, but callers must
    // not keep the pointer.
    deleteLater();
}

void WEXPLOBJTOP::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The tree has no layout to size it, so it is fitted to the window by hand.
    m_tree->setGeometry(rect());
}

QString WEXPLOBJTOP::ZOOMCOMMAND(const QString& objectId)
{
    return QStringLiteral("(C:OBJZEIG ") + autocad::LISPSTRING(objectId) + QStringLiteral(") ");
}

void WEXPLOBJTOP::TREEVIEWSELECTIONCHANGED(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // A null item returns earlier and leaves the last selection standing; a group or the root is
    // remembered here but sends nothing.
    m_selected = item;
    const QString id = item->data(0, kValueRole).toString();
    if (id.isEmpty())
        return; // the root or a group
    autocad::ACADCMD(ZOOMCOMMAND(id));
    autocad::ACADSHOW();
}

void WEXPLOBJTOP::TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem*)
{
    // The tree itself opens or closes the branch of the item clicked.
}

} // namespace orbi::balances
