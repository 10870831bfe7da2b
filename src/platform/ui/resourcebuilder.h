#pragma once
// Turns a dialog resource into Qt widgets: positions from dialog units through the dialog font's
// base units, objectName = the control's name, tab order = table order, radio buttons grouped as
// they follow each other, and events routed by name to the window: a push button's, check box's
// or radio button's click and a combo box's choice call the window's method of the control's
// name (found without regard to case) when it has one.
#include "platform/ui/dialogresource.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class QObject;
class QWidget;

namespace orbi::ui {

struct BuiltControls {
    QFont font;
    DialogUnits units;
    QList<QWidget*> controls; // in table order
    QHash<QString, QWidget*> byName; // upper-case name
    QHash<int, QWidget*> byId;

    QWidget* control(const QString& name) const { return byName.value(name.toUpper()); }
};

// Builds the controls as children of `parent`, sets the parent's font to the resource font and
// its size to the resource's client area (when it gives one), and routes the events to
// `eventTarget` (nullptr: no routing). `units` replaces the font's own base units (tests, or a
// layout that must keep its Windows pixel size).
BuiltControls buildControls(QWidget* parent, const DialogResource& resource, QObject* eventTarget,
                            std::optional<DialogUnits> units = std::nullopt);

// One control of a resource, unpositioned (the builder's factory, open for tab pages that place
// extra controls themselves).
QWidget* createControl(const ControlDef& def, QWidget* parent);

// Routes a control's events to the target's method of the control's name.
void connectControlEvents(QWidget* control, QObject* target);

} // namespace orbi::ui
