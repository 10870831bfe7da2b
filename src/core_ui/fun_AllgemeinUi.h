#pragma once
// The window half of the shared small functions (module fun_Allgemein): the menu look-up and the
// control and dialog helpers.
#include <QList>
#include <QString>

class QAction;
class QWidget;

namespace orbi::core {

// Menu items carry their event name and command id (see menuEventName / menuCommandId); the
// look-up walks the whole menu, sub-menus included, in order. 0 when no item has that event
// name (compared without regard to case, as symbols are).
unsigned MENUGETID(const QWidget* menu, const QString& eventName);
unsigned MENUGETID(const QList<QAction*>& items, const QString& eventName);
// How an item carries them: the property "eventName" (else the action's objectName) and the
// property "commandId" (else QAction::data() when it is a number).
QString menuEventName(const QAction* action);
unsigned menuCommandId(const QAction* action);

// The control's own enabled state (as the window's WS_DISABLED bit: a control inside a disabled
// parent still counts as enabled).
bool ISENABLED(const QWidget* control);
// Moves a dialog so that it is centred on the desktop: x = (desktop right - width) / 2 rounded
// towards minus infinity, the same for y; size and stacking order stay.
void CENTER(QWidget* dialog);

} // namespace orbi::core
