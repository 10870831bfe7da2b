#pragma once
// Texts that show whole. The dialog resources were drawn for a Windows font; with another font a
// caption may need more room than its control got. The builder gives such a control the free
// room beside or below it; what still does not fit is a fault of the resource (every resource is
// checked by a test with the dialog's font).
#include <QList>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace orbi::ui {

// Set on a control that shows a picture in place of its caption (the caption is its accessible
// name): its caption needs no room.
inline constexpr char kPictureProperty[] = "orbiPicture";

// Why the control's text does not show whole at its present size ("needs 120 x 16, has 90 x 16"),
// empty when it does. Looked at: static texts (wrapped or not), check boxes, radio buttons, push
// buttons, group box titles and the grey hint of an empty line edit; other controls always fit.
QString textCut(const QWidget* control);

// Widens (right, or left for a right-aligned text) or, for a wrapping text, lengthens every control
// of `controls` whose text does not fit, as far as it needs and only into room that no other of the
// controls takes and that lies inside `area` and inside the group box around the control. A check
// box or radio button drawn two lines high or more breaks its caption into lines instead, as
// Windows does.
void makeRoomForTexts(const QList<QWidget*>& controls, const QRect& area);

// A label whose text changes (a title showing a name the user typed) keeps it whole in its place:
// its font shrinks, as far as `minPointSize`, until the wrapped text fits, and grows back to its
// size at the call for a shorter text.
void shrinkFontToFit(QLabel* label, int minPointSize);

} // namespace orbi::ui
