/*
 * Finds a menu item's command id by its event name and offers small widget helpers. MENUGETID
 * hands the action list to findInActions, which goes down into sub-menus and reads each item
 * through menuEventName and menuCommandId. Nothing is cached, so each look-up sees the menu as it
 * is now.
 */
#include "core_ui/fun_AllgemeinUi.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

namespace orbi::core {

QString menuEventName(const QAction* action)
{
    if (!action)
        return {};
    const QVariant v = action->property("eventName");
    if (v.isValid() && !v.toString().isEmpty())
        return v.toString();
    return action->objectName();
}

unsigned menuCommandId(const QAction* action)
{
    if (!action)
        return 0;
    bool ok = false;
    const QVariant v = action->property("commandId");
    unsigned id = v.isValid() ? v.toUInt(&ok) : 0;
    // A "commandId" of 0 converts and is returned as it is; only a missing or non-numeric property
    // falls through to data().
    if (ok)
        return id;
    id = action->data().toUInt(&ok);
    return ok ? id : 0;
}

namespace {
bool findInActions(const QList<QAction*>& items, const QString& eventName, unsigned* id)
{
    for (const QAction* action : items) {
        if (!action || action->isSeparator())
            continue;
        // The first match ends the search even if its id is 0, and an item is tested before its
        // own sub-menu.
        if (menuEventName(action).compare(eventName, Qt::CaseInsensitive) == 0) {
            *id = menuCommandId(action);
            return true;
        }
        if (const QMenu* sub = action->menu())
            if (findInActions(sub->actions(), eventName, id))
                return true;
    }
    return false;
}
} // namespace

unsigned MENUGETID(const QList<QAction*>& items, const QString& eventName)
{
    unsigned id = 0;
    // Without this check an empty name would match the first item that has no name.
    if (eventName.isEmpty())
        return 0;
    findInActions(items, eventName, &id);
    return id;
}

unsigned MENUGETID(const QWidget* menu, const QString& eventName)
{
    return menu ? MENUGETID(menu->actions(), eventName) : 0;
}

bool ISENABLED(const QWidget* control)
{
    // Qt sets this attribute on an explicit disable, not on one inherited from the parent.
    return control && !control->testAttribute(Qt::WA_ForceDisabled);
}

void CENTER(QWidget* dialog)
{
    if (!dialog)
        return;
    const QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desk = screen->geometry();
    const QRect frame = dialog->frameGeometry();
    // Arithmetic shift: halves are taken towards minus infinity, as the original did.
    const int x = (desk.x() + desk.width() - frame.width()) >> 1;
    // For a screen 1080 high at y 0 and a frame 1083 high, -3 >> 1 gives -2, where -3 / 2 would
    // give -1.
    const int y = (desk.y() + desk.height() - frame.height()) >> 1;
    dialog->move(x, y);
}

} // namespace orbi::core
