#pragma once
// The angle combo box of the catalogue pages: the angles from 0 degrees upwards in a fixed step,
// below a full turn. Each item is the angle in whole degrees right-aligned in three characters
// ("  0", " 30", "120"), its value the same text, so a list sorted by text keeps the numeric
// order. Where a layout binds the box to a record field, the chosen or typed text goes into the
// field like any bound control's; the box itself knows nothing of tables.
//
// Layouts create it by its class name "WINKELCOMBO" (a custom control of the dialog resource).
#include <QComboBox>
#include <QStringList>

namespace orbi::catalogue_pages {

class WINKELCOMBO : public QComboBox {
    Q_OBJECT
public:
    // Filled with the default step and the angle 0 selected.
    explicit WINKELCOMBO(QWidget* owner = nullptr);

    static constexpr int kDefaultStep = 30;

    // Replaces every item by the angles of `step` degrees (30 when omitted). The selection and
    // the text shown stay as they are: refilling is no edit, and a bound field is not written.
    // A step that does not divide 360 gives its multiples below 360; a step of 0 or less, or past
    // a full turn, gives the list of the default step.
    Q_INVOKABLE WINKELCOMBO* FILLWINKEL(int step = kDefaultStep);

    // The item texts of a step, as FILLWINKEL fills them.
    static QStringList ANGLETEXTS(int step);
};

// Registers the control class "WINKELCOMBO" for the dialog resources that use it.
void REGISTERWINKELCOMBO();

} // namespace orbi::catalogue_pages
