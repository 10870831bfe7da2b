/*
 * Builds a window's menu bar and tool bar and leads their commands to the owning window. Actions
 * carry a command id and an event name as properties, and m_items and m_popups find them by id
 * through guarded pointers, so one deleted elsewhere reads as null. Triggering an item or a button
 * calls COMMAND, which announces the command and passes the event name to dispatch inside a
 * recovery section. The enabled state belongs to the menu item; buttons are separate actions that
 * copy it.
 */
#include "shell/shellmenu.h"

#include "core/errorsystem.h"

#include "platform/ui/classregistry.h"
#include "platform/ui/latebinding.h"
#include "platform/uicore/command.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

#include <functional>

namespace orbi::shell {

ShellMenu::ShellMenu(QWidget* owner) : QObject(owner), m_owner(owner)
{
    // Named "qt_..." so that the window's operations on all its controls leave them alone.
    m_menuBar = new QMenuBar(owner);
    m_menuBar->setObjectName(QStringLiteral("qt_orbi_menubar"));
    // Keeps the bar inside the window on platforms that would move it to the system's menu bar.
    m_menuBar->setNativeMenuBar(false);
    m_toolBar = new QToolBar(owner);
    m_toolBar->setObjectName(QStringLiteral("qt_orbi_toolbar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(16, 16));
}

ShellMenu::~ShellMenu() = default;

// An action with id 0 gets its properties but is not entered, so item() and COMMAND cannot reach
// it. A repeated id replaces the earlier entry.
void ShellMenu::registerAction(QAction* action, int id, const QString& eventName)
{
    action->setProperty("eventName", eventName);
    action->setProperty("commandId", id);
    if (id != 0)
        m_items.insert(id, action);
}

// The menu's own action is registered, so a whole drop-down menu can be switched off by id or
// serve as the place for insertItem. It is not connected to COMMAND, so opening the menu sends
// nothing.
QMenu* ShellMenu::addPopup(int id, const QString& caption, const QString& name)
{
    QMenu* menu = m_menuBar->addMenu(caption);
    registerAction(menu->menuAction(), id, name);
    m_popups.insert(id, menu);
    return menu;
}

QMenu* ShellMenu::addSubPopup(QMenu* parent, int id, const QString& caption, const QString& name)
{
    if (!parent)
        return nullptr;
    QMenu* menu = parent->addMenu(caption);
    registerAction(menu->menuAction(), id, name);
    m_popups.insert(id, menu);
    return menu;
}

QAction* ShellMenu::addItem(QMenu* popup, int id, const QString& caption, const QString& eventName,
                            const QString& description, const QKeySequence& shortcut)
{
    if (!popup)
        return nullptr;
    QAction* a = popup->addAction(caption);
    registerAction(a, id, eventName);
    a->setStatusTip(description);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        // The shortcut works wherever the focus is in the window, not just in the menu.
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // The id is captured instead of the action, so COMMAND looks up whatever is registered under
    // it at that moment.
    connect(a, &QAction::triggered, this, [this, id] { COMMAND(id); });
    // Fires on a change of the enabled state, among others. The sync changes the buttons and not
    // the item, so it does not call itself again.
    connect(a, &QAction::changed, this, [this, id] { syncToolButtons(id); });
    return a;
}

QAction* ShellMenu::addSeparator(QMenu* popup) { return popup ? popup->addSeparator() : nullptr; }

namespace {
// Returns the menu an action sits in, or the menu bar for a top-level drop-down. Tool bars are
// passed over, so an insertion cannot land in one; null means the action is in neither.
QWidget* containerOf(QAction* action)
{
    const QList<QObject*> objects = action->associatedObjects();
    for (QObject* o : objects)
        if (auto* w = qobject_cast<QMenu*>(o))
            return w;
    for (QObject* o : objects)
        if (auto* w = qobject_cast<QMenuBar*>(o))
            return w;
    return nullptr;
}
} // namespace

QAction* ShellMenu::insertItem(int beforeId, int id, const QString& caption, const QString& eventName,
                               const QString& description)
{
    QAction* before = item(beforeId);
    QWidget* container = before ? containerOf(before) : nullptr;
    if (!container)
        return nullptr;
    auto* a = new QAction(caption, container);
    // Placed in the container found through the neighbour, so an id of a top-level menu inserts
    // into the bar itself.
    container->insertAction(before, a);
    registerAction(a, id, eventName);
    a->setStatusTip(description);
    connect(a, &QAction::triggered, this, [this, id] { COMMAND(id); });
    connect(a, &QAction::changed, this, [this, id] { syncToolButtons(id); });
    return a;
}

// The separator gets no id, so removeItem cannot take it out again; the returned pointer is the
// handle to it.
QAction* ShellMenu::insertSeparator(int beforeId)
{
    QAction* before = item(beforeId);
    QWidget* container = before ? containerOf(before) : nullptr;
    if (!container)
        return nullptr;
    auto* a = new QAction(container);
    a->setSeparator(true);
    container->insertAction(before, a);
    return a;
}

// Takes the entry out before deleting, so lookups no longer find the id. An action already deleted
// elsewhere counts as missing and gives false.
bool ShellMenu::removeItem(int id)
{
    QPointer<QAction> a = m_items.take(id);
    if (!a)
        return false;
    m_popups.remove(id);
    delete a.data();
    return true;
}

QAction* ShellMenu::addToolButton(int commandId, const QIcon& icon, const QString& tip)
{
    QAction* a = m_toolBar->addAction(icon, tip);
    a->setToolTip(tip);
    a->setProperty("commandId", commandId);
    a->setProperty("toolButton", true);
    connect(a, &QAction::triggered, this, [this, commandId] { COMMAND(commandId); });
    // Copies the state the item has now; later changes arrive through syncToolButtons. A button
    // added before its item stays enabled until that item changes.
    if (QAction* it = item(commandId))
        a->setEnabled(it->isEnabled());
    return a;
}

void ShellMenu::addToolSeparator() { m_toolBar->addSeparator(); }

QAction* ShellMenu::item(int id) const { return m_items.value(id).data(); }

QMenu* ShellMenu::popup(int id) const { return m_popups.value(id).data(); }

QString ShellMenu::eventName(int id) const
{
    QAction* a = item(id);
    return a ? a->property("eventName").toString() : QString();
}

// Ignores blanks around the given name. When several items share an event name, the first in menu
// order is returned.
int ShellMenu::idOfEvent(const QString& eventName) const
{
    const QList<int> ids = itemIds();
    for (int id : ids)
        if (this->eventName(id).compare(eventName.trimmed(), Qt::CaseInsensitive) == 0)
            return id;
    return 0;
}

QList<int> ShellMenu::itemIds() const
{
    QList<int> ids;
    // Descends into sub-menus, listing a menu's own id before those of its items.
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            const int id = a->property("commandId").toInt();
            // Skips an action whose id was later registered for another one, so the older action
            // does not repeat the id.
            if (id != 0 && m_items.value(id) == a)
                ids << id;
            if (QMenu* sub = a->menu())
                walk(sub->actions());
        }
    };
    walk(m_menuBar->actions());
    return ids;
}

QList<int> ShellMenu::toolBarCommands() const
{
    QList<int> ids;
    for (QAction* a : m_toolBar->actions())
        if (!a->isSeparator())
            ids << a->property("commandId").toInt();
    return ids;
}

// Several buttons may send the same command, hence a list.
QList<QAction*> ShellMenu::toolButtons(int commandId) const
{
    QList<QAction*> r;
    for (QAction* a : m_toolBar->actions())
        if (!a->isSeparator() && a->property("commandId").toInt() == commandId)
            r << a;
    return r;
}

void ShellMenu::syncToolButtons(int id)
{
    QAction* it = item(id);
    if (!it)
        return;
    for (QAction* b : toolButtons(id))
        b->setEnabled(it->isEnabled());
}

// The buttons follow through the changed signal, which addItem and insertItem connect.
void ShellMenu::ENABLEITEM(int id)
{
    if (QAction* a = item(id))
        a->setEnabled(true);
}

void ShellMenu::DISABLEITEM(int id)
{
    if (QAction* a = item(id))
        a->setEnabled(false);
}

bool ShellMenu::isItemEnabled(int id) const
{
    QAction* a = item(id);
    return a && a->isEnabled();
}

// True means that an item has this id, not that the owner did something with it. The enabled state
// is not checked, so a call from code also runs a disabled item.
bool ShellMenu::COMMAND(int id)
{
    QAction* a = item(id);
    if (!a)
        return false;
    const QString name = a->property("eventName").toString();
    Q_EMIT commandChosen(id, name);
    // What the command meets is told in the name the planner chose it by (a tool-bar button
    // sends the item's command).
    const orbi::ui::CommandScope command(orbi::ui::commandName(a->text()));
    // An operation ended by the error handler stops here, never in the event loop.
    core::recoverySection([&] { dispatch(id, name); });
    return true;
}

// A virtual hook; the id is unused here but available to an override. A destroyed owner or a blank
// name ends the command quietly.
void ShellMenu::dispatch(int id, const QString& eventName)
{
    Q_UNUSED(id);
    QWidget* owner = m_owner;
    if (!owner || eventName.trimmed().isEmpty())
        return;
    // Looks for a method with one argument. If the owner has it, that method alone receives the
    // name and the general lookup below is not tried.
    if (orbi::ui::findMethod(owner->metaObject(), u"MENUCOMMAND", 1) >= 0) {
        orbi::ui::invokeMethod(owner, u"MENUCOMMAND", {eventName});
        return;
    }
    orbi::ui::dispatchEvent(owner, eventName);
}

} // namespace orbi::shell
