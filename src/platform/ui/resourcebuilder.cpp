/*
 * Turns a dialog resource into the child controls of a window. buildControls() settles font and
 * units, then has createControl() make the controls in resource order, placing them and linking
 * radio groups and tab order on the way. Steps that need a control's neighbours or its final text
 * run over the finished list afterwards: etched lines, label mnemonics, room for captions. Last,
 * connectControlEvents() ties buttons and combo boxes to the target's methods, by the object name
 * and "controlId" property that createControl() set.
 */
#include "platform/ui/resourcebuilder.h"

#include "platform/ui/classregistry.h"
#include "platform/ui/controls.h"
#include "platform/ui/latebinding.h"
#include "platform/ui/listview.h"
#include "platform/ui/textfit.h"
#include "platform/uicore/command.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

namespace orbi::ui {

namespace {

// Right wins when both bits are set; with neither the text stands at the left.
Qt::Alignment horizontalAlignment(unsigned s)
{
    if (s & style::AlignRight)
        return Qt::AlignRight;
    if (s & style::AlignCenter)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// Windows' IDOK and IDCANCEL: a dialog ends with them when the window has no method for the
// button.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Counts the letters marked by a single "&"; a doubled one is a literal ampersand. "Laden &&
// &Ende" gives 1: the pair is skipped as a whole, then "&E" counts.
int mnemonicCount(const QString& caption)
{
    int n = 0;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&'))
            ++i;
        else
            ++n;
    }
    return n;
}

// A sorted list box of Windows orders its entries without regard to case ("alt" before
// "Neu"); the toolkit's own sorting puts every capital first. The entries are put in order each
// time one comes or changes; the current entry and the selection stay.
void keepSortedWithoutCase(QListWidget* list)
{
    const auto sort = [list] {
        // Putting the items back raises rowsInserted again, which would start another sort in the
        // middle of this one; the property stops that.
        if (list->property("orbiSorting").toBool())
            return;
        QList<QListWidgetItem*> items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i);
        const auto before = [](const QListWidgetItem* a, const QListWidgetItem* b) {
            const int c = a->text().compare(b->text(), Qt::CaseInsensitive);
            // Texts equal but for case fall back to the exact comparison, so "Alt" and "alt" have
            // a fixed order and the check for sorted entries is reliable.
            return c != 0 ? c < 0 : a->text() < b->text();
        };
        if (std::is_sorted(items.cbegin(), items.cend(), before))
            return;
        list->setProperty("orbiSorting", true);
        // Blocks the list's own signals, so the rearranging is not reported as a change of
        // selection. The model's signals still come, hence the property above.
        const QSignalBlocker quiet(list);
        // Taking the items out loses the current entry and the selection, so both are noted first.
        // takeItem() does not delete an item, and the pointers stay good until the items are added
        // again.
        QListWidgetItem* current = list->currentItem();
        const QList<QListWidgetItem*> selected = list->selectedItems();
        while (list->count() > 0)
            list->takeItem(0);
        std::stable_sort(items.begin(), items.end(), before);
        for (QListWidgetItem* item : std::as_const(items))
            list->addItem(item);
        if (current)
            list->setCurrentItem(current);
        for (QListWidgetItem* item : selected)
            item->setSelected(true);
        list->setProperty("orbiSorting", false);
    };
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, sort);
    // A changed text can move an entry as well. A change that leaves the order intact ends at the
    // is_sorted() check.
    QObject::connect(list->model(), &QAbstractItemModel::dataChanged, list, sort);
}

} // namespace

// Makes the control as a child of `parent`, with its style applied but not its position;
// buildControls() places and shows it. The result is not null: a custom class that yields no
// widget is replaced by a plain QWidget.
QWidget* createControl(const ControlDef& def, QWidget* parent)
{
    QWidget* w = nullptr;
    const unsigned s = def.style;
    switch (def.kind) {
    case ControlKind::PushButton: {
        auto* b = new QPushButton(def.caption, parent);
        if (s & style::DefaultButton)
            b->setDefault(true);
        w = b;
        break;
    }
    case ControlKind::Edit:
        if (s & style::MultiLine) {
            auto* e = new QPlainTextEdit(parent);
            e->setPlainText(def.caption);
            e->setReadOnly(s & style::ReadOnly);
            // Tab moves on to the next control instead of entering a tab character.
            e->setTabChangesFocus(true);
            w = e;
        } else {
            auto* e = new QLineEdit(def.caption, parent);
            e->setReadOnly(s & style::ReadOnly);
            showStartOfText(e);
            if (s & style::Password)
                e->setEchoMode(QLineEdit::Password);
            e->setAlignment(horizontalAlignment(s) | Qt::AlignVCenter);
            // A line edit holds one validator, so Uppercase goes before Number when both are set.
            // The digits pattern also accepts an empty field.
            if (s & style::Uppercase)
                e->setValidator(new UppercaseValidator(e));
            else if (s & style::Number)
                e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
            w = e;
        }
        break;
    case ControlKind::StaticText: {
        auto* l = new QLabel(def.caption, parent);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(!(s & style::NoWordWrap));
        l->setAlignment(horizontalAlignment(s) | Qt::AlignTop);
        if (s & style::Sunken)
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        w = l;
        break;
    }
    case ControlKind::GroupBox:
        w = new QGroupBox(def.caption, parent);
        break;
    case ControlKind::CheckBox: {
        auto* c = new QCheckBox(def.caption, parent);
        c->setTristate(s & style::TriState);
        w = c;
        break;
    }
    case ControlKind::RadioButton: {
        auto* r = new QRadioButton(def.caption, parent);
        // The buttons share one parent, and Qt's automatic exclusion would make a single group of
        // them all.
        r->setAutoExclusive(false); // grouped by the builder
        w = r;
        break;
    }
    case ControlKind::ComboBox: {
        auto* c = new QComboBox(parent);
        c->setEditable(s & style::ComboEditable);
        // Only an editable combo box has a line edit; lineEdit() is null otherwise. NoInsert keeps
        // typed text from being added to the list on Enter.
        if (c->isEditable()) {
            c->setInsertPolicy(QComboBox::NoInsert);
            if (s & style::ReadOnly)
                c->lineEdit()->setReadOnly(true);
            if (!def.caption.isEmpty())
                c->setEditText(def.caption);
        }
        w = c;
        break;
    }
    case ControlKind::ListBox: {
        auto* l = new QListWidget(parent);
        if (s & style::Sorted)
            keepSortedWithoutCase(l);
        l->setSelectionMode((s & style::MultiSelect) ? QAbstractItemView::ExtendedSelection
                                                     : QAbstractItemView::SingleSelection);
        w = l;
        break;
    }
    case ControlKind::ListView: {
        auto* l = new ListView(parent);
        if (s & style::MultiSelect)
            l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (s & style::NoHeaderSort)
            l->header()->setSectionsClickable(false);
        w = l;
        break;
    }
    case ControlKind::TreeView: {
        auto* t = new QTreeWidget(parent);
        t->setHeaderHidden(true);
        t->setColumnCount(1);
        // As on Windows, a long item scrolls the tree sideways instead of ending in "...".
        t->header()->setStretchLastSection(false);
        t->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        w = t;
        break;
    }
    case ControlKind::TabControl:
        w = new QTabWidget(parent);
        break;
    case ControlKind::ProgressBar: {
        auto* p = new QProgressBar(parent);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        w = p;
        break;
    }
    case ControlKind::Custom:
        if (!def.className.isEmpty()) {
            // The class may turn out to be no widget; such an object is deleted here and the plain
            // widget takes its place.
            QObject* o = createWindowClass(def.className, parent);
            w = qobject_cast<QWidget*>(o);
            if (o && !w)
                delete o;
            // The tab order and geometry set later count on the control being a child of `parent`,
            // whatever parent the class gave it.
            if (w && w->parentWidget() != parent)
                w->setParent(parent);
        }
        if (!w)
            w = new QWidget(parent);
        break;
    }
    // connectControlEvents() reads this name and id back from the widget, so both must be set
    // before it runs.
    w->setObjectName(def.name);
    w->setProperty("controlId", def.id);
    if (s & style::Picture)
        w->setProperty(kPictureProperty, true);
    if (s & style::Disabled)
        w->setEnabled(false);
    // Tab passes the control over, while a click still gives it the focus.
    if (s & style::NoTabStop)
        w->setFocusPolicy(Qt::ClickFocus);
    return w;
}

namespace {
// A push button's command as the planner knows it: its caption, behind the title of the window
// it sits in ("Projekt löschen: OK").
QString buttonCommand(const QWidget* button, const QString& caption)
{
    // A button without a usable caption goes by its object name.
    QString name = commandName(caption);
    if (name.isEmpty())
        name = button->objectName();
    // The nearest titled widget outwards gives the title, so a button on an untitled page is told
    // under the window around it.
    for (const QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
        const QString title = commandName(w->windowTitle());
        if (!title.isEmpty())
            return title + QStringLiteral(": ") + name;
    }
    return name;
}
} // namespace

// Ties a control to the target's method of the same name. The method is looked up at each event,
// not here, so a target without one is no error. A control without a name is not connected at all,
// not even as OK or Cancel.
void connectControlEvents(QWidget* control, QObject* target)
{
    if (!control || !target || control->objectName().isEmpty())
        return;
    const QString name = control->objectName();
    const int id = control->property("controlId").toInt();
    QPointer<QObject> t(target);
    // Null for a combo box. The button's text is read at each click, so a caption changed since
    // then is the one told; name and id stay as they were when connected.
    QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(control);
    auto call = [t, name, id, button] {
        if (!t)
            return;
        // What the button's method meets is told in the button's name.
        const CommandScope command(button ? buttonCommand(button, button->text()) : name);
        if (hasMethod(t, name)) {
            invokeMethod(t, name);
            return;
        }
        // Reached only when the target has no method for the button: id 1 accepts the dialog, 2
        // rejects it, and another id does nothing. A method that exists must end the dialog
        // itself.
        if (auto* dlg = qobject_cast<QDialog*>(t.data())) {
            if (id == kIdOk)
                dlg->accept();
            else if (id == kIdCancel)
                dlg->reject();
        }
    };
    if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        QObject::connect(b, &QAbstractButton::clicked, target, call);
    } else if (auto* c = qobject_cast<QComboBox*>(control)) {
        // activated() comes when the user picks an entry, not when the program sets the index, so
        // filling the box does not call the method.
        QObject::connect(c, &QComboBox::activated, target, [t, name] {
            if (t && hasMethod(t, name))
                invokeMethod(t, name);
        });
    }
}

BuiltControls buildControls(QWidget* parent, const DialogResource& resource, QObject* eventTarget,
                            std::optional<DialogUnits> units)
{
    BuiltControls built;
    // The font comes first: the controls inherit it from the parent, and without given units the
    // pixel sizes are derived from it.
    built.font = dialogFont(resource);
    parent->setFont(built.font);
    built.units = units ? *units : DialogUnits::forFont(built.font);
    const DialogUnits& u = built.units;
    if (resource.w > 0 && resource.h > 0)
        parent->resize(u.toPixelsX(resource.w), u.toPixelsY(resource.h));
    if (!resource.caption.isEmpty())
        parent->setWindowTitle(resource.caption);

    // Radio buttons that follow one another form a group, and any other control ends it. Two
    // buttons, a label and a third button give one group of two and one of one.
    QButtonGroup* radioGroup = nullptr;
    for (const ControlDef& def : resource.controls) {
        QWidget* w = createControl(def, parent);
        QRect r = u.toPixels(def.x, def.y, def.w, def.h);
        // The height of a combo box in a resource is that of its dropped-down list.
        if (def.kind == ControlKind::ComboBox)
            r.setHeight(w->sizeHint().height());
        w->setGeometry(r);
        // An explicit hide() keeps the control hidden when the parent is shown; an explicit show()
        // is needed when the parent is visible already.
        if (def.style & style::Hidden)
            w->hide();
        else
            w->show();

        if (def.kind == ControlKind::RadioButton) {
            if (!radioGroup) {
                radioGroup = new QButtonGroup(parent);
                radioGroup->setExclusive(true);
            }
            radioGroup->addButton(static_cast<QRadioButton*>(w));
        } else {
            radioGroup = nullptr;
        }

        if (!built.controls.isEmpty() && w->focusPolicy() != Qt::NoFocus)
            for (int i = int(built.controls.size()) - 1; i >= 0; --i)
                if (built.controls.at(i)->focusPolicy() != Qt::NoFocus) {
                    // Links to the nearest earlier control that takes the focus, passing over
                    // those that do not. In label, edit, label, edit the second edit follows the
                    // first.
                    QWidget::setTabOrder(built.controls.at(i), w);
                    break;
                }
        // Added only after the search above, so a control does not meet itself there. The list
        // keeps the resource's order, which the buddy search relies on.
        built.controls << w;
        // Names are entered in capitals, so a lookup must use capitals too. Controls without a
        // name or with id 0 are found only through the list.
        if (!def.name.isEmpty())
            built.byName.insert(def.name.toUpper(), w);
        if (def.id)
            built.byId.insert(def.id, w);
    }

    // A sunken static text too low for a line of text is an etched line; its caption never shows.
    for (QWidget* w : std::as_const(built.controls)) {
        auto* label = qobject_cast<QLabel*>(w);
        // With a font 16 pixels high, a sunken label under 8 pixels becomes a line. Emptying its
        // text also keeps it out of the mnemonic search that follows.
        if (label && (label->frameStyle() & QFrame::Sunken) && label->height() < label->fontMetrics().height() / 2) {
            label->setText(QString());
            label->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        }
    }

    // A static text's mnemonic moves the focus to the control that follows it, as on Windows.
    for (int i = 0; i < built.controls.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(built.controls.at(i));
        // Two marked letters leave no single key for a buddy, and none needs none; such labels are
        // left to the loop after this one.
        if (!label || mnemonicCount(label->text()) != 1)
            continue;
        QWidget* buddy = nullptr;
        for (int j = i + 1; j < built.controls.size() && !buddy; ++j) {
            QWidget* c = built.controls.at(j);
            // Labels and group boxes are passed over, not taken as the end: for a label, a group
            // box and an edit, the edit becomes the buddy.
            if (!qobject_cast<QLabel*>(c) && !qobject_cast<QGroupBox*>(c) && c->focusPolicy() != Qt::NoFocus)
                buddy = c;
        }
        if (buddy) {
            label->setBuddy(buddy);
        } else {
            label->setText(stripMnemonic(label->text()));
        }
    }
    // A label without a buddy draws "&" as it stands, so the markers still left are taken out.
    for (QWidget* w : std::as_const(built.controls)) {
        auto* label = qobject_cast<QLabel*>(w);
        if (label && !label->buddy() && label->text().contains(QLatin1Char('&')))
            label->setText(stripMnemonic(label->text()));
    }

    // Captions drawn for a Windows font take the free room they need with this one.
    QRect area;
    // Without a size in the resource, the area is the smallest rectangle around all the controls.
    if (resource.w > 0 && resource.h > 0) {
        area = QRect(0, 0, u.toPixelsX(resource.w), u.toPixelsY(resource.h));
    } else {
        for (QWidget* w : std::as_const(built.controls))
            area |= w->geometry();
    }
    // Comes after the label steps, because the room a text needs depends on its final wording.
    makeRoomForTexts(built.controls, area);

    // Without a target the controls are built but not connected, and the caller may do so later.
    if (eventTarget)
        for (QWidget* w : std::as_const(built.controls))
            connectControlEvents(w, eventTarget);
    return built;
}

} // namespace orbi::ui
