#include "balances/wdtaflbildef.h"

#include "core/dbzaehler.h"
#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core_ui/resourceclasses.h"
#include "maker/catalogueservers.h"
#include "maker/dbflbil.h"
#include "maker_ui/wdlgeingabe.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/uiservice.h"
#include "platform/uicore/command.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <optional>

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

bool isRootItem(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toBool(); }

// What a tree item stands for, as the planner's boxes name it.
QString nodeKind(const QTreeWidgetItem* item)
{
    if (isRootItem(item))
        return QStringLiteral("Flächenbilanz-Summe");
    return item->data(0, WDTAFLBILDEF::kImageRole).toInt() == 2 ? QStringLiteral("Fläche") : QStringLiteral("Gruppe");
}

QString nodeGone(const QTreeWidgetItem* item)
{
    return QStringLiteral("Die ") + nodeKind(item) + QLatin1Char(' ') + item->text(0)
           + QStringLiteral(" wurde an einem anderen Arbeitsplatz gelöscht.");
}

// What an append of a node left when it could not be taken back: its record stands blank. A blank
// node has no schema number, so no schema holds it and no balance counts it.
std::function<QString(const QString&)> blankNodeLeft(const QString& outcome)
{
    return [outcome](const QString& file) {
        QString notDone = outcome;
        if (notDone.endsWith(QLatin1Char('.')))
            notDone.chop(1);
        return notDone + QStringLiteral(", aber in der Datei ") + file
               + QStringLiteral(" ist ein leerer Satz geblieben: Ich konnte ihn nicht wieder löschen. Er gehört zu keinem "
                                "Flächenbilanzschema und wird in keiner Bilanz gezählt.");
    };
}

const QString kContextMenu = QStringLiteral(" (Kontextmenü)");
const QString kDoubleClick = QStringLiteral("Doppelklick auf ");

} // namespace

// How a change of the schema tables ended.
struct WDTAFLBILDEF::ChangeEnd {
    enum Kind {
        Done,    // made whole
        Said,    // not made; the error handler's box (or the command itself) says why
        Refused, // not made: a lock held elsewhere, or an error no handler heard (error says which)
        Gone,    // not made: another workstation changed what it was made on (gone says what)
    };
    Kind kind = Done;
    std::optional<xbase::Error> error;
    QString gone;
    // What a change that did not happen left all the same (its put back failed): said in place
    // of the outcome. The change is then Said.
    QString left;

    bool refuse(const maker::MYSERVER& table)
    {
        kind = Refused;
        error = table.STATUS();
        return false;
    }
    bool goneBy(const QString& what)
    {
        kind = Gone;
        gone = what;
        return false;
    }
};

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

    // The tree's context menu and the double clicks are commands of their own, named as the
    // planner chose them (the push buttons name theirs when they are clicked): what a change of
    // them meets is told in that name.
    m_menu = new MNUFLBILDEF(this);
    connect(m_menu->item(MNUFLBILDEF::IDM_NEUEGRUPPE), &QAction::triggered, this, [this] {
        const ui::CommandScope command(chosen(ui::commandName(m_menu->item(MNUFLBILDEF::IDM_NEUEGRUPPE)->text()) + kContextMenu));
        NEUEGRUPPE();
    });
    connect(m_menu->item(MNUFLBILDEF::IDM_LOESCHEN), &QAction::triggered, this, [this] {
        const ui::CommandScope command(chosen(ui::commandName(m_menu->item(MNUFLBILDEF::IDM_LOESCHEN)->text()) + kContextMenu));
        DELETEELEM();
    });
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this, tree](const QPoint& at) { m_menu->popup(tree->viewport()->mapToGlobal(at)); });

    connect(tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { TREEVIEWSELECTIONCHANGED(current); });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        const ui::CommandScope command(chosen(kDoubleClick + (item ? item->text(0) : QString())));
        TREEVIEWMOUSEBUTTONDOUBLECLICK(item);
    });
    QComboBox* combo = CMBSCHEMA();
    connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { EDITCHANGE(t); });
    connect(combo, &QComboBox::activated, this, [this, combo](int index) { LISTBOXSELECT(combo->itemText(index)); });
    QListWidget* list = LSTFLAECHEN();
    connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* entry) {
        const ui::CommandScope command(chosen(kDoubleClick + (entry ? entry->text() : QString())));
        LISTBOXCLICK();
    });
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

QString WDTAFLBILDEF::chosen(const QString& what) const
{
    return ui::commandName(windowTitle()) + QStringLiteral(": ") + what;
}

qint64 WDTAFLBILDEF::currentSchema() const { return m_closed ? 0 : m_schemaNumber; }

void WDTAFLBILDEF::noteShownSchema()
{
    const bool on = !m_closed && m_schemas->USED() && !m_schemas->EOF_();
    m_schemaRecno = on ? m_schemas->RECNO() : 0;
    m_schemaNumber = on ? m_schemas->FIELDGET(QStringLiteral("BIL_NR")).toLongLong() : 0;
    m_schemaName = on ? rightTrimmed(text(m_schemas->FIELDGET(QStringLiteral("NAME")))) : QString();
}

void WDTAFLBILDEF::showStored()
{
    if (m_closed || !m_schemas->USED())
        return;
    bool found = false;
    if (m_schemaNumber > 0)
        for (m_schemas->GOTOP(); !m_schemas->EOF_(); m_schemas->SKIP(1))
            if (m_schemas->FIELDGET(QStringLiteral("BIL_NR")).toLongLong() == m_schemaNumber && !m_schemas->DELETED()) {
                found = true;
                break;
            }
    if (!found)
        m_schemas->GOTOP();
    m_selected = nullptr;
    TRVSCHEMA()->clear();
    FILLSCHEMATA();
    EXPANDCOLLAPSEALLCHILDS(true);
    if (QTreeWidgetItem* root = rootItem())
        TRVSCHEMA()->setCurrentItem(root);
    fillAreaList();
}

// ---- changes ---------------------------------------------------------------------------------------------
//
// Every change of a schema's nodes takes the schema record's lock first, then the locks of the
// nodes it writes or deletes, then writes, then lets them all go. So the nodes a change collects
// stay as collected while it runs (no other editor adds a child under a group being deleted), a
// refused lock changes nothing, and a schema deleted or renamed at another workstation meanwhile
// gets no node.

WDTAFLBILDEF::ChangeEnd WDTAFLBILDEF::runChange(const QString& title, const QString& outcome,
                                                const std::function<void(ChangeEnd&)>& work,
                                                const std::function<QString(const QString& file)>& left)
{
    ChangeEnd end;
    // A write error after the first record was written puts back what was written, under the
    // locks still held: the box that says the change did not happen says what is stored.
    maker::WholeChange whole{m_schemas.get(), m_nodes.get()};
    // So an error that ends the change is said once the put back is done, in the words of what
    // it left: held back from the program's handler until then.
    std::optional<core::ErrorObject> failure;
    bool ran = false;
    {
        const core::ErrorHandler program = core::errorHandler();
        const core::ErrorHandlerScope later([&](const core::ErrorObject& e) -> core::ErrorAnswer {
            if (e.canRetry || e.canDefault)
                return program(e);
            if (!failure)
                failure = e;
            core::breakOut(e);
        });
        ran = core::TABLEACTION(this, title, outcome, [&] {
            // The locks of both tables within one bound.
            const xbase::LockWaitScope waits;
            work(end);
        });
    }
    if (!ran)
        end.kind = ChangeEnd::Said;
    bool putBack = true;
    if (end.kind == ChangeEnd::Done)
        whole.keep();
    else
        putBack = whole.putBack();
    core::recoverySection([&] {
        if (end.kind != ChangeEnd::Done) {
            m_nodes->REFRESH();
            m_schemas->REFRESH();
        }
        m_nodes->UNLOCK();
        m_schemas->UNLOCK();
    });
    if (!putBack) {
        const xbase::Error& kept = *whole.failure();
        core::LOGGING(title + QStringLiteral(": nicht ganz zurückgenommen: ") + kept.message());
        const QString file = core::SHOWNFILENAME(kept.fileName());
        if (left)
            end.left = left(file);
        if (end.left.isEmpty())
            end.left = QStringLiteral("Ich konnte die abgebrochene Änderung nicht ganz zurücknehmen: bitte prüfen Sie das "
                                      "Flächenbilanzschema ")
                       + m_schemaName + QStringLiteral(", sobald die Datei ") + file
                       + QStringLiteral(" wieder geschrieben werden kann.");
    }
    const QString words = end.left.isEmpty() ? outcome : end.left;
    if (failure) {
        // The program's handler says it now: its box, its log line.
        core::TABLEACTION(this, title, words, [&] { core::raiseError(*failure); });
    } else if (!end.left.isEmpty()) {
        // Why the change stopped (a refusal the change met itself), else why its put back failed.
        if (end.kind == ChangeEnd::Refused && end.error)
            core::REFUSEDBOX(this, title, words, *end.error);
        else
            core::REFUSEDBOX(this, title, words, *whole.failure());
    }
    if (!end.left.isEmpty())
        end.kind = ChangeEnd::Said;
    return end;
}

void WDTAFLBILDEF::tell(const QString& title, const QString& outcome, const ChangeEnd& end)
{
    if (end.kind == ChangeEnd::Refused) {
        if (end.error) {
            core::REFUSEDBOX(this, title, outcome, *end.error);
        } else {
            core::LOGGING(title + QStringLiteral(": ") + outcome);
            ui::warningBox(this, title, outcome);
        }
    } else if (end.kind == ChangeEnd::Gone) {
        core::LOGGING(title + QStringLiteral(": ") + end.gone);
        ui::warningBox(this, title, outcome.isEmpty() ? end.gone : outcome + QStringLiteral("\r\n") + end.gone);
        showStored();
    }
}

bool WDTAFLBILDEF::holdSchema(ChangeEnd& end)
{
    const QString deleted = QStringLiteral("Das Flächenbilanzschema ") + m_schemaName
                            + QStringLiteral(" wurde an einem anderen Arbeitsplatz gelöscht.");
    if (m_schemaRecno <= 0 || !m_schemas->GOTO(m_schemaRecno) || m_schemas->EOF_())
        return end.goneBy(deleted);
    if (!m_schemas->RLOCK(m_schemaRecno))
        return end.refuse(*m_schemas);
    // Read anew under the lock.
    if (m_schemas->DELETED() || m_schemas->FIELDGET(QStringLiteral("BIL_NR")).toLongLong() != m_schemaNumber)
        return end.goneBy(deleted);
    const QString stored = rightTrimmed(text(m_schemas->FIELDGET(QStringLiteral("NAME"))));
    if (stored != m_schemaName)
        return end.goneBy(QStringLiteral("Das Flächenbilanzschema ") + m_schemaName
                          + QStringLiteral(" wurde an einem anderen Arbeitsplatz in ") + stored + QStringLiteral(" umbenannt."));
    return true;
}

int WDTAFLBILDEF::holdNode(const QTreeWidgetItem* item, ChangeEnd& end)
{
    const int recno = findNode(item);
    if (recno == 0) {
        end.goneBy(nodeGone(item));
        return 0;
    }
    if (!m_nodes->RLOCK(recno)) {
        end.refuse(*m_nodes);
        return 0;
    }
    // Read anew under the lock.
    if (m_nodes->DELETED() || m_nodes->FIELDGET(QStringLiteral("BIL_NR")).toLongLong() != m_schemaNumber
        || rightTrimmed(text(m_nodes->FIELDGET(QStringLiteral("NAME")))).toUpper() != item->data(0, kNameRole).toString()
        || m_nodes->FIELDGET(QStringLiteral("ART")).toInt() != 0) {
        end.goneBy(nodeGone(item));
        return 0;
    }
    return recno;
}

bool WDTAFLBILDEF::deleteHeldNodes(const QList<int>& recnos, ChangeEnd& end)
{
    for (int recno : recnos)
        if (!m_nodes->GOTO(recno) || !m_nodes->DELETE())
            return end.refuse(*m_nodes);
    return true;
}

bool WDTAFLBILDEF::appendNode(const QList<QPair<QString, QVariant>>& fields, ChangeEnd& end)
{
    if (!m_nodes->APPEND())
        return end.refuse(*m_nodes);
    // A node not saved goes again with the change (see runChange): no blank node stays behind.
    for (const auto& [name, value] : fields)
        m_nodes->FIELDPUT(name, value);
    const bool saved = m_nodes->SAVERECORD();
    return saved || end.refuse(*m_nodes);
}

// Packing is housekeeping: a deleted node is blanked, so no key finds it, and the deletion the
// planner asked for is whole without the pack. So it is tried once, without waiting for the
// file's lock: a table another workstation holds, or that another window or workstation has
// open, is packed by a later deletion, and the log says why this one was not packed.
void WDTAFLBILDEF::packNodes()
{
    const QString file = core::SHOWNFILENAME(m_nodes->HOSTPATH());
    bool locked = false;
    bool packed = false;
    core::recoverySection([&] {
        const xbase::LockWaitScope once(xbase::LockWaitScope::NoWait);
        locked = m_nodes->FLOCK();
        packed = locked && m_nodes->PACK();
    });
    core::recoverySection([&] { m_nodes->UNLOCK(); });
    if (!packed)
        core::LOGGING(QStringLiteral("Flächenbilanz: ") + file + QStringLiteral(" nicht gepackt, ")
                      + (locked ? QStringLiteral("die Datei ist noch an anderer Stelle geöffnet")
                                : QStringLiteral("die Datei ist an einem anderen Arbeitsplatz gesperrt")));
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
    if (m_closed || !m_schemas->USED()) {
        noteShownSchema();
        return;
    }
    const int recno = m_schemas->RECNO();
    const bool onSchema = !m_schemas->EOF_();
    for (m_schemas->GOTOP(); !m_schemas->EOF_(); m_schemas->SKIP(1))
        combo->addItem(rightTrimmed(text(m_schemas->FIELDGET(QStringLiteral("NAME")))),
                       m_schemas->FIELDGET(QStringLiteral("BIL_NR")));
    if (onSchema)
        m_schemas->GOTO(recno);
    noteShownSchema();
    if (combo->count() == 0)
        return;
    int index = 0;
    const QString current = onSchema ? m_schemaName : QString();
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
    const QString outcome = QStringLiteral("Ich habe das Flächenbilanzschema ") + name.trimmed() + QStringLiteral(" nicht angelegt.");
    qint64 number = 0;
    bool beyond = false;
    // The record first, then its number: a schema that cannot be appended takes no number.
    const ChangeEnd end = runChange(kTitle, outcome, [&](ChangeEnd& end) {
        if (!m_schemas->APPEND()) {
            end.refuse(*m_schemas);
            return;
        }
        // A schema given up here (no number, a save refused) goes again with the change.
        number = core::NEWID(QStringLiteral("BIL_NR"));
        // No number: the counter's failure went to the error handler, whose box named the file.
        // The node keys hold the number in three places: a number beyond them would mix schemas.
        beyond = number > 0 && maker::SCHEMANUMBERKEY(number).isEmpty();
        if (number <= 0 || beyond) {
            end.kind = ChangeEnd::Said;
            return;
        }
        m_schemas->FIELDPUT(QStringLiteral("NAME"), name);
        m_schemas->FIELDPUT(QStringLiteral("BIL_NR"), number);
        if (!m_schemas->SAVERECORD())
            end.refuse(*m_schemas);
    }, [&](const QString& file) {
        // The appended record stands blank: the list shows it as an entry without a name, which
        // "Löschen" deletes as any schema.
        return QStringLiteral("Ich habe das Flächenbilanzschema ") + name.trimmed()
               + QStringLiteral(" nicht angelegt, aber in der Liste der Flächenbilanzschemata ist ein leerer Eintrag "
                                "geblieben: Ich konnte ihn nicht wieder löschen. Bitte wählen Sie ihn aus und löschen Sie ihn "
                                "mit „Löschen“, sobald die Datei ")
               + file + QStringLiteral(" wieder geschrieben werden kann.");
    });
    if (beyond)
        ui::warningBox(this, kTitle, QStringLiteral("Ich kann kein weiteres Flächenbilanzschema anlegen!"));
    if (end.kind != ChangeEnd::Done) {
        if (!end.left.isEmpty())
            showStored();
        tell(kTitle, outcome, end);
        return;
    }
    control(QStringLiteral("PBNEU"))->setEnabled(false);
    m_selected = nullptr;
    TRVSCHEMA()->clear();
    FILLSCHEMATA();
    // Building the new schema's tree asked for its total; without one the schema is given up, so
    // that no empty schema stays behind and becomes the balance window's default.
    if (TRVSCHEMA()->topLevelItemCount() == 0 && currentSchema() == number) {
        const QString kept = QStringLiteral("Ich habe das Flächenbilanzschema ") + m_schemaName
                             + QStringLiteral(" ohne Flächenbilanz-Summe nicht wieder gelöscht.");
        const int order = m_nodes->INDEXORD();
        const ChangeEnd givenUp = runChange(kTitle, kept, [&](ChangeEnd& end) {
            if (!holdSchema(end))
                return;
            m_nodes->SETORDER(QStringLiteral("EBENE"));
            if (m_nodes->SEEK(maker::SCHEMANUMBERKEY(number))) {
                end.goneBy(QStringLiteral("Das Flächenbilanzschema ") + m_schemaName
                           + QStringLiteral(" hat an einem anderen Arbeitsplatz eine Flächenbilanz-Summe erhalten."));
                return;
            }
            if (!m_schemas->DELETE())
                end.refuse(*m_schemas);
        });
        m_nodes->SETORDER(order);
        if (givenUp.kind == ChangeEnd::Done) {
            m_schemas->GOTOP();
            FILLSCHEMATA();
            EDITCHANGE(CMBSCHEMA()->currentText());
        } else {
            tell(kTitle, kept, givenUp);
        }
    }
    fillAreaList();
}

void WDTAFLBILDEF::LISTBOXSELECT(const QString& picked)
{
    if (m_closed || !m_schemas->USED())
        return;
    if (!m_schemas->SEEK(exactName(picked, maker::DBFLBIL::kNameWidth))) {
        // The list was filled before another workstation deleted or renamed the schema.
        ChangeEnd gone;
        gone.goneBy(QStringLiteral("Das Flächenbilanzschema ") + picked
                    + QStringLiteral(" wurde an einem anderen Arbeitsplatz gelöscht oder umbenannt."));
        tell(kTitle, QString(), gone);
        return;
    }
    noteShownSchema();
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
    if (m_closed || !m_schemas->USED() || m_schemaRecno == 0)
        return;
    const QString name = m_schemaName.trimmed();
    const QString title = QStringLiteral("Flächenbilanzschema löschen");
    const int answer = ui::messageBox(this, title,
                                      QStringLiteral("Wollen Sie das Flächenbilanzschema \r\n") + name
                                          + QStringLiteral("\r\nwirklich löschen?"),
                                      ui::mb::YESNO | ui::mb::ICONWARNING | ui::mb::DEFBUTTON2);
    // "Nein" keeps the schema shown: the next "Löschen" must ask about the same schema.
    if (answer != ui::id::YES)
        return;
    const QString outcome = QStringLiteral("Ich habe das Flächenbilanzschema ") + name + QStringLiteral(" nicht gelöscht.");
    const qint64 number = currentSchema();
    const QString key = maker::SCHEMANUMBERKEY(number);
    const int order = m_nodes->INDEXORD();
    const ChangeEnd end = runChange(title, outcome, [&](ChangeEnd& end) {
        if (!holdSchema(end))
            return;
        // The schema and all its nodes, or nothing: every lock first.
        QList<int> doomed;
        m_nodes->SETORDER(QStringLiteral("EBENE"));
        if (!key.isEmpty() && m_nodes->SEEK(key))
            for (; !m_nodes->EOF_() && m_nodes->FIELDGET(QStringLiteral("BIL_NR")).toLongLong() == number; m_nodes->SKIP(1))
                doomed << m_nodes->RECNO();
        if (!m_nodes->RLOCKALL(doomed)) {
            end.refuse(*m_nodes);
            return;
        }
        // The nodes first, the total last, the schema's record after them: a deletion that
        // stops part way and cannot be put back leaves the schema listed, with what is left of
        // its tree, and the same "Löschen" deletes the rest.
        std::reverse(doomed.begin(), doomed.end());
        if (!deleteHeldNodes(doomed, end))
            return;
        if (!m_schemas->DELETE())
            end.refuse(*m_schemas);
    }, [&](const QString& file) {
        return QStringLiteral("Ich habe das Flächenbilanzschema ") + name
               + QStringLiteral(" nur zum Teil gelöscht: Einen Teil seiner Gruppen und Flächen konnte ich nicht wieder "
                                "herstellen. Das Schema steht noch in der Liste; bitte löschen Sie es noch einmal, sobald die "
                                "Datei ")
               + file + QStringLiteral(" wieder geschrieben werden kann.");
    });
    m_nodes->SETORDER(order);
    // A refused lock deleted nothing: the schema stays shown. What another workstation did is
    // said, and the window shows what is stored.
    if (end.kind == ChangeEnd::Refused || end.kind == ChangeEnd::Gone) {
        tell(title, outcome, end);
        return;
    }
    // Not deleted (put back) or deleted only in part (said): the schema stays shown as stored,
    // without a question for a total, which it only lacks until it is deleted.
    if (end.kind != ChangeEnd::Done) {
        const QScopedValueRollback quiet(m_askTotal, false);
        showStored();
        return;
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
    const bool rooted = m_nodes->SEEK(key);
    if (rooted)
        SHOWFLBILDEF(number);
    m_nodes->SETORDER(order);
    m_nodes->GOTOP();
    if (rooted || !m_askTotal)
        return;
    const QString total = askText(this, QStringLiteral("Bitte geben Sie die Bezeichnung für die Flächenbilanz-Summe ein"));
    if (total.isEmpty())
        return;
    const QString outcome = QStringLiteral("Ich habe die Flächenbilanz-Summe ") + total.trimmed() + QStringLiteral(" nicht angelegt.");
    const ChangeEnd end = runChange(kTitle, outcome, [&](ChangeEnd& end) {
        if (!holdSchema(end))
            return;
        // A schema has one root: another editor may have given it its total meanwhile.
        m_nodes->SETORDER(QStringLiteral("EBENE"));
        if (m_nodes->SEEK(key)) {
            end.goneBy(QStringLiteral("Das Flächenbilanzschema ") + m_schemaName
                       + QStringLiteral(" hat an einem anderen Arbeitsplatz eine Flächenbilanz-Summe erhalten."));
            return;
        }
        appendNode({{QStringLiteral("ART"), 0},
                    {QStringLiteral("BIL_NR"), number},
                    {QStringLiteral("NAME"), total},
                    {QStringLiteral("EBENE"), kLevelRoot},
                    {QStringLiteral("CODE_NR"), QString()},
                    {QStringLiteral("PARENTCODE"), QString()},
                    {QStringLiteral("PARENTNAME"), maker::kSchemaRootParent}},
                   end);
    }, blankNodeLeft(outcome));
    m_nodes->SETORDER(order);
    m_nodes->GOTOP();
    if (end.kind != ChangeEnd::Done) {
        tell(kTitle, outcome, end);
        return;
    }
    QTreeWidgetItem* root = makeItem(total, QStringLiteral("0"), 1, true);
    root->setData(0, Qt::UserRole, true);
    tree->addTopLevelItem(root);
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
        } else if (entry) {
            const QTreeWidgetItem* parent = m_selected;
            const QString parentName = parent->data(0, kNameRole).toString();
            const QString area = entry->text();
            const QString code = entry->data(kCodeRole).toString();
            const QString outcome = QStringLiteral("Ich habe die Fläche ") + area + QStringLiteral(" nicht angefügt.");
            bool held = false;
            const ChangeEnd end = runChange(kTitle, outcome, [&](ChangeEnd& end) {
                if (!holdSchema(end) || !holdNode(parent, end))
                    return;
                // Another editor may have added it since the list was filled.
                held = schemaAreaCodes().contains(code.toUpper());
                if (!held)
                    appendNode({{QStringLiteral("ART"), 1},
                                {QStringLiteral("BIL_NR"), m_schemaNumber},
                                {QStringLiteral("NAME"), area},
                                {QStringLiteral("EBENE"), kLevelNode},
                                {QStringLiteral("CODE_NR"), code},
                                {QStringLiteral("PARENTCODE"), parent->data(0, kValueRole).toString()},
                                {QStringLiteral("PARENTNAME"), parentName}},
                               end);
            }, blankNodeLeft(outcome));
            if (held) {
                ui::warningBox(this, kTitle,
                               QStringLiteral("Die Fläche ") + area + QStringLiteral(" ist in diesem Flächenbilanzschema schon enthalten!"));
                fillAreaList();
            } else if (end.kind == ChangeEnd::Done) {
                ADDTVITEM(parentName);
                fillAreaList();
            } else {
                tell(kTitle, outcome, end);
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
        } else if (const QString name = askText(this, QStringLiteral("Bitte geben Sie die Bezeichnung für die neue Gruppe ein"));
                   !name.isEmpty()) {
            const QTreeWidgetItem* parent = m_selected;
            const QString parentName = parent->data(0, kNameRole).toString();
            const QString outcome = QStringLiteral("Ich habe die Gruppe ") + name.trimmed() + QStringLiteral(" nicht angelegt.");
            bool taken = false;
            const ChangeEnd end = runChange(kTitle, outcome, [&](ChangeEnd& end) {
                if (!holdSchema(end) || !holdNode(parent, end))
                    return;
                // Nodes are linked by their names: a second node of a name (or one called like the
                // total's parent mark) would hang its children under the wrong parent.
                taken = nameTaken(name);
                if (!taken)
                    appendNode({{QStringLiteral("NAME"), name},
                                {QStringLiteral("CODE_NR"), QString()},
                                {QStringLiteral("ART"), 0},
                                {QStringLiteral("PARENTCODE"), QString()},
                                {QStringLiteral("EBENE"), kLevelNode},
                                {QStringLiteral("PARENTNAME"), parentName},
                                {QStringLiteral("BIL_NR"), m_schemaNumber}},
                               end);
            }, blankNodeLeft(outcome));
            if (taken)
                ui::warningBox(this, kTitle, QStringLiteral("Diese Bezeichnung gibt es in diesem Flächenbilanzschema schon!"));
            else if (end.kind == ChangeEnd::Done)
                ADDTVITEM(parentName);
            else
                tell(kTitle, outcome, end);
        }
    }
    TRVSCHEMA()->setFocus();
}

void WDTAFLBILDEF::takeAreaItem(QTreeWidgetItem* item)
{
    QTreeWidget* tree = TRVSCHEMA();
    if (QTreeWidgetItem* above = tree->itemAbove(item))
        tree->setCurrentItem(above);
    if (m_selected == item)
        m_selected = nullptr;
    delete item;
    fillAreaList();
}

void WDTAFLBILDEF::TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem* item)
{
    // The total and the groups are taken out only through the context menu.
    if (m_closed || !item || isRootItem(item) || item->data(0, kImageRole).toInt() != 2)
        return;
    const QString key = maker::SCHEMANUMBERKEY(currentSchema());
    if (key.isEmpty())
        return;
    const QString area = item->text(0);
    const QString outcome = QStringLiteral("Ich habe die Fläche ") + area + QStringLiteral(" nicht aus dem Flächenbilanzschema entfernt.");
    const QString gone = QStringLiteral("Die Fläche ") + area + QStringLiteral(" wurde an einem anderen Arbeitsplatz aus dem Flächenbilanzschema entfernt.");
    const int order = m_nodes->INDEXORD();
    const ChangeEnd end = runChange(kTitle, outcome, [&](ChangeEnd& end) {
        if (!holdSchema(end))
            return;
        int recno = 0;
        if (const QTreeWidgetItem* parent = item->parent()) {
            m_nodes->SETORDER(QStringLiteral("CODE"));
            if (m_nodes->SEEK(key + item->data(0, kValueRole).toString().leftJustified(maker::DBFLBILDEF::kCodeWidth, QLatin1Char(' '), true)
                              + exactName(parent->data(0, kNameRole).toString(), maker::DBFLBILDEF::kNameWidth)))
                recno = m_nodes->RECNO();
        } else {
            // A node whose parent is gone shows at the top: it is found by its name.
            recno = findNode(item);
        }
        if (recno == 0 || m_nodes->FIELDGET(QStringLiteral("ART")).toInt() != 1) {
            end.goneBy(gone);
            return;
        }
        if (!m_nodes->RLOCK(recno)) {
            end.refuse(*m_nodes);
            return;
        }
        // Read anew under the lock.
        if (m_nodes->DELETED() || m_nodes->FIELDGET(QStringLiteral("ART")).toInt() != 1
            || m_nodes->FIELDGET(QStringLiteral("BIL_NR")).toLongLong() != m_schemaNumber) {
            end.goneBy(gone);
            return;
        }
        if (!m_nodes->DELETE())
            end.refuse(*m_nodes);
    });
    m_nodes->SETORDER(order);
    // The item leaves the tree only once its node went.
    if (end.kind == ChangeEnd::Done)
        takeAreaItem(item);
    else
        tell(kTitle, outcome, end);
}

void WDTAFLBILDEF::DELETEELEM()
{
    if (!m_selected || m_closed)
        return;
    QTreeWidgetItem* target = m_selected;
    const bool anArea = !isRootItem(target) && target->data(0, kImageRole).toInt() == 2;
    const QString outcome = anArea ? QStringLiteral("Ich habe die Fläche ") + target->text(0)
                                         + QStringLiteral(" nicht aus dem Flächenbilanzschema entfernt.")
                                   : QStringLiteral("Ich habe die ") + nodeKind(target) + QLatin1Char(' ') + target->text(0)
                                         + QStringLiteral(" nicht gelöscht.");
    const qint64 number = currentSchema();
    const QString key = maker::SCHEMANUMBERKEY(number);
    const int order = m_nodes->INDEXORD();
    bool area = false;
    const ChangeEnd end = runChange(kTitle, outcome, [&](ChangeEnd& end) {
        if (!holdSchema(end))
            return;
        const int start = findNode(target);
        if (start == 0) {
            end.goneBy(nodeGone(target));
            return;
        }
        area = m_nodes->FIELDGET(QStringLiteral("ART")).toInt() == 1;
        // The whole subtree is collected before anything is deleted: the areas, then the groups,
        // the starting node first among them. Under the schema's lock no other editor adds to it.
        QList<int> groups{start};
        QList<int> doomed;
        QList<QString> pending;
        QSet<int> seen{start};
        QString current = rightTrimmed(text(m_nodes->FIELDGET(QStringLiteral("NAME")))).toUpper();
        m_nodes->SETORDER(QStringLiteral("PARENTNAME"));
        while (!area) {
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
                        doomed << recno;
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
        // Every group after the groups below it, the starting node last (a group is collected
        // after its parent): a deletion that stops part way and cannot be put back leaves the
        // node with what is left below it, and the same "Löschen" deletes the rest.
        std::reverse(groups.begin(), groups.end());
        doomed << groups;
        // Every node's lock before the first one goes: a refused lock deletes nothing.
        if (!m_nodes->RLOCKALL(doomed)) {
            end.refuse(*m_nodes);
            return;
        }
        if (!deleteHeldNodes(doomed, end))
            return;
    }, [&](const QString& file) {
        if (area)
            return QString(); // one record: nothing of it can be left
        return QStringLiteral("Ich habe die ") + nodeKind(target) + QLatin1Char(' ') + target->text(0)
               + QStringLiteral(" nur zum Teil gelöscht: Einen Teil ihrer Gruppen und Flächen konnte ich nicht wieder "
                                "herstellen. Sie steht noch im Flächenbilanzschema; bitte löschen Sie sie noch einmal, sobald "
                                "die Datei ")
               + file + QStringLiteral(" wieder geschrieben werden kann.");
    });
    m_nodes->SETORDER(order);
    if (end.kind == ChangeEnd::Done && area) {
        takeAreaItem(target);
        return;
    }
    if (end.kind == ChangeEnd::Refused || end.kind == ChangeEnd::Gone) {
        tell(kTitle, outcome, end);
        return;
    }
    // Made, or ended by an error the handler said (what was written then is put back): the tree
    // as stored.
    if (end.kind == ChangeEnd::Done)
        packNodes();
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
