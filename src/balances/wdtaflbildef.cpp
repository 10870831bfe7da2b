#include "balances/wdtaflbildef.h"

#include "core/dbzaehler.h"
#include "core_ui/resourceclasses.h"
#include "maker/catalogueservers.h"
#include "maker/dbflbil.h"
#include "maker_ui/wdlgeingabe.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/uiservice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace orbi::balances {

using ui::ControlKind;
namespace st = ui::style;

namespace {

const QString kTitle = QStringLiteral("Flächenbilanz");
constexpr int kLevelRoot = 1;
constexpr int kLevelNode = 2;

QString text(const QVariant& v) { return v.isValid() ? v.toString() : QString(); }

QString rightTrimmed(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

// The wait pointer for the length of a scope.
struct WaitPointer {
    WaitPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { QApplication::restoreOverrideCursor(); }
};

// A name as the node keys hold it: upper case, padded to the field, so that a seek finds this
// name and not a longer one beginning with it.
QString exactName(const QString& name, int width) { return rightTrimmed(name).toUpper().leftJustified(width, QLatin1Char(' '), true); }

QString askText(QWidget* owner, const QString& prompt)
{
    maker::WDLGEINGABE dialog(owner, prompt, false);
    dialog.SHOW();
    return dialog.EINGABE();
}

} // namespace

// ---- layout ----------------------------------------------------------------------------------------------

const ui::DialogResource& WDTAFLBILDEF_VO::resource()
{
    static const ui::DialogResource r = [] {
        ui::DialogResource d;
        d.name = QStringLiteral("wdtaFlBilDef_VO");
        d.caption = QStringLiteral("Flächenbilanzen verwalten");
        d.w = 349;
        d.h = 255;
        d.controls = {
            {100, ControlKind::GroupBox, QStringLiteral("GRBSCHEMA"), QStringLiteral("&Flächenbilanzschema"), 10, 6, 330, 33},
            {101, ControlKind::ComboBox, QStringLiteral("CMBSCHEMA"), QString(), 16, 17, 150, 113,
             st::ComboEditable | st::Sorted},
            {102, ControlKind::TreeView, QStringLiteral("TRVSCHEMA"), QString(), 10, 44, 156, 183},
            {103, ControlKind::PushButton, QStringLiteral("PBNEU"), QStringLiteral("&Neu..."), 175, 18, 46, 12},
            {104, ControlKind::PushButton, QStringLiteral("PBKOPIEREN"), QStringLiteral("&Kopieren"), 233, 18, 46, 12,
             st::Hidden},
            {105, ControlKind::PushButton, QStringLiteral("PBLOESCHEN"), QStringLiteral("&Löschen"), 290, 18, 46, 12},
            {106, ControlKind::GroupBox, QStringLiteral("GRBFLAECHEN"), QStringLiteral("Flächen"), 176, 44, 166, 183},
            {107, ControlKind::ListBox, QStringLiteral("LSTFLAECHEN"), QString(), 181, 54, 156, 169, st::Sorted},
            {108, ControlKind::PushButton, QStringLiteral("PBAPPEND"), QStringLiteral("<"), 189, 168, 26, 12,
             st::Hidden | st::Disabled},
            {109, ControlKind::PushButton, QStringLiteral("PBDELETE"), QStringLiteral(">"), 189, 196, 26, 12,
             st::Hidden | st::Disabled},
            {110, ControlKind::PushButton, QStringLiteral("PBABBRUCH"), QStringLiteral("&Ok"), 289, 236, 53, 12},
        };
        return d;
    }();
    return r;
}

WDTAFLBILDEF_VO::WDTAFLBILDEF_VO(QWidget* owner) : MYDATAWINDOW(owner, &resource(), nullptr)
{
    setObjectName(QStringLiteral("WDTAFLBILDEF"));
    setWindowTitle(QStringLiteral("Flächenbilanzen verwalten"));
}

QComboBox* WDTAFLBILDEF_VO::CMBSCHEMA() const { return control<QComboBox>(QStringLiteral("CMBSCHEMA")); }
QTreeWidget* WDTAFLBILDEF_VO::TRVSCHEMA() const { return control<QTreeWidget>(QStringLiteral("TRVSCHEMA")); }
QListWidget* WDTAFLBILDEF_VO::LSTFLAECHEN() const { return control<QListWidget>(QStringLiteral("LSTFLAECHEN")); }

// ---- context menu ----------------------------------------------------------------------------------------

MNUFLBILDEF::MNUFLBILDEF(QWidget* owner) : QMenu(owner)
{
    setObjectName(QStringLiteral("MNUFLBILDEF"));
    m_neueGruppe = addAction(QStringLiteral("&Neue Gruppe"));
    m_neueGruppe->setProperty("menuId", IDM_NEUEGRUPPE);
    addSeparator();
    m_loeschen = addAction(QStringLiteral("&Löschen"));
    m_loeschen->setProperty("menuId", IDM_LOESCHEN);
}

QAction* MNUFLBILDEF::item(int id) const
{
    return id == IDM_NEUEGRUPPE ? m_neueGruppe : id == IDM_LOESCHEN ? m_loeschen : nullptr;
}

// ---- the editor ------------------------------------------------------------------------------------------

WDTAFLBILDEF::WDTAFLBILDEF(QWidget* owner) : WDTAFLBILDEF_VO(owner)
{
    WaitPointer wait;
    QTreeWidget* tree = TRVSCHEMA();
    // An item's text must stay its node's name, by which the node is found: no editing in place.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setRootIsDecorated(true);
    tree->setIconSize(QSize(16, 16));

    m_schemas = std::make_unique<maker::DBFLBIL>();
    m_schemas->SETORDER(QStringLiteral("FlBilN"));
    m_nodes = std::make_unique<maker::DBFLBILDEF>();
    m_catalogue = std::make_unique<maker::DBFESTSETZ>(maker::GetCurrentProfile(true), true);
    if (m_catalogue->USED())
        m_catalogue->SETFILTER(QStringLiteral("FLAECHE=1"));

    FILLSCHEMATA();
    fillAreaList();

    control(QStringLiteral("PBNEU"))->setEnabled(false);
    control(QStringLiteral("PBKOPIEREN"))->hide();
    for (const char* name : {"PBAPPEND", "PBDELETE"}) {
        control(QLatin1String(name))->hide();
        control(QLatin1String(name))->setEnabled(false);
    }

    m_menu = new MNUFLBILDEF(this);
    connect(m_menu->item(MNUFLBILDEF::IDM_NEUEGRUPPE), &QAction::triggered, this, [this] { NEUEGRUPPE(); });
    connect(m_menu->item(MNUFLBILDEF::IDM_LOESCHEN), &QAction::triggered, this, [this] { DELETEELEM(); });
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this, tree](const QPoint& at) { m_menu->popup(tree->viewport()->mapToGlobal(at)); });

    connect(tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { TREEVIEWSELECTIONCHANGED(current); });
    connect(tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { TREEVIEWMOUSEBUTTONDOUBLECLICK(item); });
    QComboBox* combo = CMBSCHEMA();
    connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { EDITCHANGE(t); });
    connect(combo, &QComboBox::activated, this, [this, combo](int index) { LISTBOXSELECT(combo->itemText(index)); });
    QListWidget* list = LSTFLAECHEN();
    connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { LISTBOXCLICK(); });
    connect(list, &QListWidget::currentItemChanged, this,
            [this] { control(QStringLiteral("PBAPPEND"))->setEnabled(true); });

    EXPANDCOLLAPSEALLCHILDS(true);
    if (QTreeWidgetItem* root = rootItem())
        tree->setCurrentItem(root);
}

WDTAFLBILDEF::~WDTAFLBILDEF() { closeTables(); }

void WDTAFLBILDEF::closeTables()
{
    if (m_closed)
        return;
    m_closed = true;
    for (maker::MYSERVER* t : std::initializer_list<maker::MYSERVER*>{m_schemas.get(), m_nodes.get(), m_catalogue.get()})
        if (t)
            t->CLOSE();
}

bool WDTAFLBILDEF::QUERYCLOSE()
{
    closeTables();
    return true;
}

void WDTAFLBILDEF::closeEvent(QCloseEvent* event)
{
    if (!QUERYCLOSE()) {
        event->ignore();
        return;
    }
    WDTAFLBILDEF_VO::closeEvent(event);
}

void WDTAFLBILDEF::PBABBRUCH() { ENDWINDOW(); }

qint64 WDTAFLBILDEF::currentSchema() const
{
    if (m_closed || !m_schemas->USED() || m_schemas->EOF_())
        return 0;
    return m_schemas->FIELDGET(QStringLiteral("BIL_NR")).toLongLong();
}

QTreeWidgetItem* WDTAFLBILDEF::rootItem() const
{
    QTreeWidget* tree = TRVSCHEMA();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toBool())
            return tree->topLevelItem(i);
    return nullptr;
}

// ---- the area list ---------------------------------------------------------------------------------------

QSet<QString> WDTAFLBILDEF::schemaAreaCodes()
{
    QSet<QString> codes;
    const qint64 number = currentSchema();
    const QString key = maker::SCHEMANUMBERKEY(number);
    if (key.isEmpty() || m_closed || !m_nodes->USED())
        return codes;
    const int order = m_nodes->INDEXORD();
    const int recno = m_nodes->RECNO();
    m_nodes->SETORDER(QStringLiteral("CODE"));
    if (m_nodes->SEEK(key))
        for (; !m_nodes->EOF_() && m_nodes->FIELDGET(QStringLiteral("BIL_NR")).toLongLong() == number; m_nodes->SKIP(1))
            if (m_nodes->FIELDGET(QStringLiteral("ART")).toInt() == 1)
                codes.insert(rightTrimmed(text(m_nodes->FIELDGET(QStringLiteral("CODE_NR")))).toUpper());
    m_nodes->SETORDER(order);
    m_nodes->GOTO(recno);
    return codes;
}

void WDTAFLBILDEF::fillAreaList()
{
    QListWidget* list = LSTFLAECHEN();
    const QString selected = list->currentItem() ? list->currentItem()->data(kCodeRole).toString() : QString();
    list->clear();
    if (m_closed || !m_catalogue->USED())
        return;
    // An area is in a schema at most once, whatever its designation says now: the balance finds
    // the schema's node of an area by its code, and a second node would count the area twice.
    const QSet<QString> held = schemaAreaCodes();
    for (m_catalogue->GOTOP(); !m_catalogue->EOF_(); m_catalogue->SKIP(1)) {
        const QString code = rightTrimmed(text(m_catalogue->FIELDGET(QStringLiteral("CODE_NR"))));
        if (held.contains(code.toUpper()))
            continue;
        const QString typus = rightTrimmed(text(m_catalogue->FIELDGET(QStringLiteral("TYPUS"))));
        auto* item = new QListWidgetItem(code + QLatin1Char(' ') + typus);
        item->setData(kCodeRole, code);
        list->addItem(item);
        if (!selected.isEmpty() && code == selected)
            list->setCurrentItem(item);
    }
    m_catalogue->GOTOP();
}

// ---- schemas ---------------------------------------------------------------------------------------------

void WDTAFLBILDEF::FILLSCHEMATA()
{
    QComboBox* combo = CMBSCHEMA();
    combo->clear();
    if (m_closed || !m_schemas->USED())
        return;
    const int recno = m_schemas->RECNO();
    const bool onSchema = !m_schemas->EOF_();
    for (m_schemas->GOTOP(); !m_schemas->EOF_(); m_schemas->SKIP(1))
        combo->addItem(rightTrimmed(text(m_schemas->FIELDGET(QStringLiteral("NAME")))),
                       m_schemas->FIELDGET(QStringLiteral("BIL_NR")));
    if (onSchema)
        m_schemas->GOTO(recno);
    if (combo->count() == 0)
        return;
    int index = 0;
    const QString current = onSchema ? rightTrimmed(text(m_schemas->FIELDGET(QStringLiteral("NAME")))) : QString();
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).startsWith(current, Qt::CaseInsensitive)) {
            index = i;
            break;
        }
    combo->setCurrentIndex(index);
    if (onSchema)
        BUILDTREEVIEWITEMS();
}

void WDTAFLBILDEF::EDITCHANGE(const QString& typed)
{
    const QString wanted = rightTrimmed(typed).toUpper();
    bool taken = false;
    if (!m_closed && m_schemas->USED()) {
        const int recno = m_schemas->RECNO();
        const bool onSchema = !m_schemas->EOF_();
        if (m_schemas->SEEK(exactName(wanted, maker::DBFLBIL::kNameWidth)))
            taken = rightTrimmed(text(m_schemas->FIELDGET(QStringLiteral("NAME")))).toUpper() == wanted;
        // Typing never changes the current schema.
        if (onSchema) {
            m_schemas->GOTO(recno);
        } else {
            m_schemas->GOBOTTOM();
            m_schemas->SKIP(1);
        }
    }
    // A schema needs a name: blanks alone are none.
    control(QStringLiteral("PBNEU"))->setEnabled(!taken && !wanted.trimmed().isEmpty());
}

void WDTAFLBILDEF::PBNEU()
{
    const QString name = CMBSCHEMA()->currentText();
    if (m_closed || !m_schemas->USED() || name.trimmed().isEmpty())
        return;
    const qint64 number = core::NEWID(QStringLiteral("BIL_NR"));
    if (maker::SCHEMANUMBERKEY(number).isEmpty()) {
        // The node keys hold the number in three places; a number beyond them would mix schemas.
        ui::warningBox(this, kTitle, QStringLiteral("Ich kann kein weiteres Flächenbilanzschema anlegen!"));
        return;
    }
    if (!m_schemas->APPEND())
        return;
    m_schemas->FIELDPUT(QStringLiteral("NAME"), name);
    m_schemas->FIELDPUT(QStringLiteral("BIL_NR"), number);
    m_schemas->SAVERECORD();
    control(QStringLiteral("PBNEU"))->setEnabled(false);
    m_selected = nullptr;
    TRVSCHEMA()->clear();
    FILLSCHEMATA();
    // Building the new schema's tree asked for its total; without one the schema is given up, so
    // that no empty schema stays behind and becomes the balance window's default.
    if (TRVSCHEMA()->topLevelItemCount() == 0 && !m_schemas->EOF_() && currentSchema() == number) {
        m_schemas->DELETE();
        m_schemas->GOTOP();
        FILLSCHEMATA();
        EDITCHANGE(CMBSCHEMA()->currentText());
    }
    fillAreaList();
}

void WDTAFLBILDEF::LISTBOXSELECT(const QString& picked)
{
    if (m_closed || !m_schemas->USED())
        return;
    m_schemas->SEEK(exactName(picked, maker::DBFLBIL::kNameWidth));
    // The combo box names the schema the tree shows, however it was picked.
    if (const int index = CMBSCHEMA()->findText(picked, Qt::MatchFixedString); index >= 0)
        CMBSCHEMA()->setCurrentIndex(index);
    m_selected = nullptr;
    TRVSCHEMA()->clear();
    fillAreaList();
    const QString key = maker::SCHEMANUMBERKEY(currentSchema());
    m_nodes->SETORDER(QStringLiteral("EBENE"));
    if (!key.isEmpty() && m_nodes->SEEK(key))
        SHOWFLBILDEF(currentSchema());
}

void WDTAFLBILDEF::PBLOESCHEN()
{
    if (m_closed || !m_schemas->USED() || m_schemas->EOF_())
        return;
    const QString name = text(m_schemas->FIELDGET(QStringLiteral("NAME"))).trimmed();
    const int answer = ui::messageBox(this, QStringLiteral("Flächenbilanzschema löschen"),
                                      QStringLiteral("Wollen Sie das Flächenbilanzschema \r\n") + name
                                          + QStringLiteral("\r\nwirklich löschen?"),
                                      ui::mb::YESNO | ui::mb::ICONWARNING | ui::mb::DEFBUTTON2);
    // "Nein" keeps the schema shown: the next "Löschen" must ask about the same schema.
    if (answer != ui::id::YES)
        return;
    {
        const qint64 number = currentSchema();
        m_schemas->DELETE();
        const QString key = maker::SCHEMANUMBERKEY(number);
        if (!key.isEmpty()) {
            // Every node first, then the deletion: a node whose lock is refused stays, the others go.
            QList<int> doomed;
            if (m_nodes->SEEK(key))
                for (; !m_nodes->EOF_() && m_nodes->FIELDGET(QStringLiteral("BIL_NR")).toLongLong() == number;
                     m_nodes->SKIP(1))
                    doomed << m_nodes->RECNO();
            for (int recno : doomed)
                deleteNode(recno);
        }
    }
    m_schemas->GOTOP();
    m_selected = nullptr;
    TRVSCHEMA()->clear();
    FILLSCHEMATA();
    fillAreaList();
}

// ---- the tree --------------------------------------------------------------------------------------------

QTreeWidgetItem* WDTAFLBILDEF::makeItem(const QString& name, const QString& value, int image, bool bold) const
{
    auto* item = new QTreeWidgetItem;
    const QString trimmed = rightTrimmed(name);
    item->setText(0, trimmed);
    item->setData(0, kNameRole, trimmed.toUpper());
    item->setData(0, kValueRole, value);
    item->setData(0, kImageRole, image);
    item->setIcon(0, image == 1 ? QIcon(core::ICOFLBILGRUPPE()) : QIcon(core::ICOFLBILFLAECHE()));
    if (bold) {
        QFont f = item->font(0);
        f.setBold(true);
        item->setFont(0, f);
    }
    return item;
}

QTreeWidgetItem* WDTAFLBILDEF::findItem(const QString& nameSymbol) const
{
    for (QTreeWidgetItemIterator it(TRVSCHEMA()); *it; ++it)
        if ((*it)->data(0, kNameRole).toString() == nameSymbol)
            return *it;
    return nullptr;
}

void WDTAFLBILDEF::BUILDTREEVIEWITEMS()
{
    QTreeWidget* tree = TRVSCHEMA();
    m_selected = nullptr;
    tree->clear();
    if (m_closed || !m_nodes->USED())
        return;
    const qint64 number = currentSchema();
    const QString key = maker::SCHEMANUMBERKEY(number);
    if (key.isEmpty())
        return;
    const int order = m_nodes->INDEXORD();
    m_nodes->SETORDER(QStringLiteral("EBENE"));
    m_nodes->GOTOP();
    if (m_nodes->SEEK(key)) {
        SHOWFLBILDEF(number);
    } else {
        const QString total = askText(this, QStringLiteral("Bitte geben Sie die Bezeichnung für die Flächenbilanz-Summe ein"));
        if (!total.isEmpty()) {
            QTreeWidgetItem* root = makeItem(total, QStringLiteral("0"), 1, true);
            root->setData(0, Qt::UserRole, true);
            tree->addTopLevelItem(root);
            if (m_nodes->APPEND()) {
                m_nodes->FIELDPUT(QStringLiteral("ART"), 0);
                m_nodes->FIELDPUT(QStringLiteral("BIL_NR"), number);
                m_nodes->FIELDPUT(QStringLiteral("NAME"), total);
                m_nodes->FIELDPUT(QStringLiteral("EBENE"), kLevelRoot);
                m_nodes->FIELDPUT(QStringLiteral("CODE_NR"), QString());
                m_nodes->FIELDPUT(QStringLiteral("PARENTCODE"), QString());
                m_nodes->FIELDPUT(QStringLiteral("PARENTNAME"), maker::kSchemaRootParent);
                m_nodes->SAVERECORD();
            }
        }
    }
    m_nodes->SETORDER(order);
    m_nodes->GOTOP();
}

void WDTAFLBILDEF::SHOWFLBILDEF(qint64 number)
{
    WaitPointer wait;
    QTreeWidget* tree = TRVSCHEMA();
    for (; !m_nodes->EOF_() && m_nodes->FIELDGET(QStringLiteral("BIL_NR")).toLongLong() == number; m_nodes->SKIP(1)) {
        const QString name = rightTrimmed(text(m_nodes->FIELDGET(QStringLiteral("NAME"))));
        const QString parent = rightTrimmed(text(m_nodes->FIELDGET(QStringLiteral("PARENTNAME"))));
        const int art = m_nodes->FIELDGET(QStringLiteral("ART")).toInt();
        const QString value = rightTrimmed(text(m_nodes->FIELDGET(QStringLiteral("CODE_NR"))));
        const bool isRoot = parent.compare(maker::kSchemaRootParent, Qt::CaseInsensitive) == 0;
        QTreeWidgetItem* item = makeItem(name, value, isRoot ? 1 : art + 1, isRoot);
        if (isRoot) {
            item->setData(0, Qt::UserRole, true);
            tree->addTopLevelItem(item);
            continue;
        }
        // A node whose parent is gone (its deletion was refused a lock) shows at the top, where
        // it can be deleted.
        if (QTreeWidgetItem* parentItem = findItem(parent))
            parentItem->addChild(item);
        else
            tree->addTopLevelItem(item);
    }
}

void WDTAFLBILDEF::EXPANDCOLLAPSEALLCHILDS(bool expand, QTreeWidgetItem* start)
{
    if (!start)
        start = m_selected ? m_selected : rootItem();
    if (!start)
        return;
    start->setExpanded(expand);
    for (int i = 0; i < start->childCount(); ++i)
        EXPANDCOLLAPSEALLCHILDS(expand, start->child(i));
}

int WDTAFLBILDEF::findNode(const QTreeWidgetItem* item)
{
    const QString key = maker::SCHEMANUMBERKEY(currentSchema());
    if (!item || key.isEmpty() || m_closed)
        return 0;
    m_nodes->SETORDER(QStringLiteral("NAME"));
    if (!m_nodes->SEEK(key + exactName(item->text(0), maker::DBFLBILDEF::kNameWidth)))
        return 0;
    return m_nodes->RECNO();
}

void WDTAFLBILDEF::TREEVIEWSELECTIONCHANGED(QTreeWidgetItem* item)
{
    if (!item)
        return;
    m_selected = item;
    findNode(item);
    m_menu->item(MNUFLBILDEF::IDM_NEUEGRUPPE)->setEnabled(item->data(0, kImageRole).toInt() == 1);
}

void WDTAFLBILDEF::LISTBOXCLICK() { PBAPPEND(); }

void WDTAFLBILDEF::PBAPPEND()
{
    QListWidget* list = LSTFLAECHEN();
    QListWidgetItem* entry = list->currentItem();
    if (m_selected && !m_closed) {
        if (m_selected->data(0, kImageRole).toInt() == 2) {
            ui::warningBox(this, kTitle, QStringLiteral("Sie müssen eine Gruppe markieren, um Flächen anzufügen!"));
        } else if (entry && schemaAreaCodes().contains(entry->data(kCodeRole).toString().toUpper())) {
            // Another editor may have added it since the list was filled.
            ui::warningBox(this, kTitle,
                           QStringLiteral("Die Fläche ") + entry->text()
                               + QStringLiteral(" ist in diesem Flächenbilanzschema schon enthalten!"));
            fillAreaList();
        } else if (entry && m_nodes->APPEND()) {
            const QString parentName = m_selected->data(0, kNameRole).toString();
            m_nodes->FIELDPUT(QStringLiteral("ART"), 1);
            m_nodes->FIELDPUT(QStringLiteral("BIL_NR"), currentSchema());
            m_nodes->FIELDPUT(QStringLiteral("NAME"), entry->text());
            m_nodes->FIELDPUT(QStringLiteral("EBENE"), kLevelNode);
            m_nodes->FIELDPUT(QStringLiteral("CODE_NR"), entry->data(kCodeRole).toString());
            m_nodes->FIELDPUT(QStringLiteral("PARENTCODE"), m_selected->data(0, kValueRole).toString());
            m_nodes->FIELDPUT(QStringLiteral("PARENTNAME"), parentName);
            if (m_nodes->SAVERECORD()) {
                ADDTVITEM(parentName);
                fillAreaList();
            }
        }
    }
    list->setFocus();
}

void WDTAFLBILDEF::ADDTVITEM(const QString& parentName)
{
    if (!m_selected || m_selected->data(0, kImageRole).toInt() != 1)
        return;
    const QString code = rightTrimmed(text(m_nodes->FIELDGET(QStringLiteral("CODE_NR"))));
    QTreeWidgetItem* item = makeItem(text(m_nodes->FIELDGET(QStringLiteral("NAME"))),
                                     code.isEmpty() ? QStringLiteral("GRUP") : code,
                                     m_nodes->FIELDGET(QStringLiteral("ART")).toInt() + 1, false);
    // The selected item is the parent; another item of the same name is not.
    QTreeWidgetItem* parent = m_selected->data(0, kNameRole).toString() == parentName ? m_selected : findItem(parentName);
    if (!parent) {
        delete item;
        return;
    }
    parent->addChild(item);
    m_selected->setExpanded(true);
}

bool WDTAFLBILDEF::nameTaken(const QString& name)
{
    const QString upper = rightTrimmed(name).toUpper();
    if (upper == maker::kSchemaRootParent)
        return true;
    const QString key = maker::SCHEMANUMBERKEY(currentSchema());
    const int order = m_nodes->INDEXORD();
    m_nodes->SETORDER(QStringLiteral("NAME"));
    const bool found = m_nodes->SEEK(key + exactName(upper, maker::DBFLBILDEF::kNameWidth));
    m_nodes->SETORDER(order);
    return found;
}

void WDTAFLBILDEF::NEUEGRUPPE()
{
    if (m_selected && !m_closed) {
        if (m_selected->data(0, kImageRole).toInt() == 2) {
            ui::warningBox(this, kTitle, QStringLiteral("Eine Fläche kann keine Untergruppe besitzen!"));
        } else {
            const QString name = askText(this, QStringLiteral("Bitte geben Sie die Bezeichnung für die neue Gruppe ein"));
            // Nodes are linked by their names: a second node of a name (or one called like the
            // total's parent mark) would hang its children under the wrong parent.
            if (!name.isEmpty() && nameTaken(name)) {
                ui::warningBox(this, kTitle,
                               QStringLiteral("Diese Bezeichnung gibt es in diesem Flächenbilanzschema schon!"));
            } else if (!name.isEmpty() && m_nodes->APPEND()) {
                const QString parentName = m_selected->data(0, kNameRole).toString();
                m_nodes->FIELDPUT(QStringLiteral("NAME"), name);
                m_nodes->FIELDPUT(QStringLiteral("CODE_NR"), QString());
                m_nodes->FIELDPUT(QStringLiteral("ART"), 0);
                m_nodes->FIELDPUT(QStringLiteral("PARENTCODE"), QString());
                m_nodes->FIELDPUT(QStringLiteral("EBENE"), kLevelNode);
                m_nodes->FIELDPUT(QStringLiteral("PARENTNAME"), parentName);
                m_nodes->FIELDPUT(QStringLiteral("BIL_NR"), currentSchema());
                if (m_nodes->SAVERECORD())
                    ADDTVITEM(parentName);
            }
        }
    }
    TRVSCHEMA()->setFocus();
}

bool WDTAFLBILDEF::deleteNode(int recno)
{
    if (recno <= 0 || !m_nodes->GOTO(recno) || m_nodes->EOF_())
        return false;
    return m_nodes->DELETE();
}

void WDTAFLBILDEF::removeAreaItem(QTreeWidgetItem* item, int recno)
{
    // The node is known by its record number before the selection moves, which repositions the
    // node table on the item above.
    QTreeWidget* tree = TRVSCHEMA();
    if (QTreeWidgetItem* above = tree->itemAbove(item))
        tree->setCurrentItem(above);
    if (m_selected == item)
        m_selected = nullptr;
    delete item;
    deleteNode(recno);
    fillAreaList();
}

void WDTAFLBILDEF::TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem* item)
{
    if (m_closed)
        return;
    const int order = m_nodes->INDEXORD();
    m_nodes->SETORDER(QStringLiteral("CODE"));
    const QString key = maker::SCHEMANUMBERKEY(currentSchema());
    if (item && item != rootItem() && !key.isEmpty()) {
        const QString parentName = item->parent() ? item->parent()->data(0, kNameRole).toString() : QString();
        const QString value = item->data(0, kValueRole).toString();
        if (m_nodes->SEEK(key + value.leftJustified(maker::DBFLBILDEF::kCodeWidth, QLatin1Char(' '), true)
                          + exactName(parentName, maker::DBFLBILDEF::kNameWidth))
            && m_nodes->FIELDGET(QStringLiteral("ART")).toInt() == 1)
            removeAreaItem(item, m_nodes->RECNO());
    }
    m_nodes->SETORDER(order);
}

void WDTAFLBILDEF::DELETEELEM()
{
    if (!m_selected || m_closed)
        return;
    const int order = m_nodes->INDEXORD();
    const int start = findNode(m_selected);
    if (start == 0) {
        m_nodes->SETORDER(order);
        return;
    }
    const qint64 number = currentSchema();
    if (m_nodes->FIELDGET(QStringLiteral("ART")).toInt() == 1) {
        removeAreaItem(m_selected, start);
        m_nodes->SETORDER(order);
        return;
    }

    // The whole subtree, collected before anything is deleted.
    const QString key = maker::SCHEMANUMBERKEY(number);
    QList<int> groups{start};
    QList<int> areas;
    QList<QString> pending;
    QSet<int> seen{start};
    QString current = rightTrimmed(text(m_nodes->FIELDGET(QStringLiteral("NAME")))).toUpper();
    m_nodes->SETORDER(QStringLiteral("PARENTNAME"));
    for (;;) {
        if (m_nodes->SEEK(key + exactName(current, maker::DBFLBILDEF::kNameWidth))) {
            for (; !m_nodes->EOF_() && m_nodes->FIELDGET(QStringLiteral("BIL_NR")).toLongLong() == number
                   && rightTrimmed(text(m_nodes->FIELDGET(QStringLiteral("PARENTNAME")))) == current;
                 m_nodes->SKIP(1)) {
                const int recno = m_nodes->RECNO();
                // Two nodes of one name would make the walk go round in circles.
                if (seen.contains(recno))
                    continue;
                seen.insert(recno);
                if (m_nodes->FIELDGET(QStringLiteral("ART")).toInt() == 1) {
                    areas << recno;
                } else {
                    groups << recno;
                    pending << rightTrimmed(text(m_nodes->FIELDGET(QStringLiteral("NAME")))).toUpper();
                }
            }
        }
        if (pending.isEmpty())
            break;
        current = pending.takeLast();
    }
    for (int recno : std::as_const(areas))
        deleteNode(recno);
    for (int recno : std::as_const(groups))
        deleteNode(recno);
    if (m_nodes->FLOCK()) {
        m_nodes->PACK();
        m_nodes->UNLOCK();
    }
    m_nodes->SETORDER(order);

    m_selected = nullptr;
    TRVSCHEMA()->clear();
    BUILDTREEVIEWITEMS();
    EXPANDCOLLAPSEALLCHILDS(true);
    if (QTreeWidgetItem* root = rootItem())
        TRVSCHEMA()->setCurrentItem(root);
    fillAreaList();
}

void REGISTERFLBILDEF() { ui::ClassRegistry::instance().registerWindowClass<WDTAFLBILDEF>(QStringLiteral("WDTAFLBILDEF")); }

} // namespace orbi::balances
