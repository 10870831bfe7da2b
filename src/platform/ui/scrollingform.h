#pragma once
// A form whose controls stand where its resource put them, made to use the room of its window:
// the controls move onto a canvas inside a scroll area that fills the form. A window smaller than
// the form's design scrolls; a larger one gives the canvas the window's size, and the form's own
// rules hand the extra room to its controls (see extraRoom()).
#include <QPointer>
#include <QScrollArea>
#include <QSize>

namespace orbi::ui {

class ScrollingForm {
public:
    // Moves every direct child control of `form` onto the canvas, keeping its place and whether
    // it was hidden. `design` is the size the form's resource gives it.
    ScrollingForm(QWidget* form, const QSize& design);

    QWidget* canvas() const { return m_canvas; }
    QScrollArea* area() const { return m_area; }
    QSize design() const { return m_design; }

    // From the form's resize handling: the scroll area fills the form, the canvas takes the
    // larger of the design and the visible room; returns the room beyond the design (never
    // negative).
    QSize fit();

private:
    QPointer<QWidget> m_form;
    QPointer<QScrollArea> m_area;
    QPointer<QWidget> m_canvas;
    QSize m_design;
};

} // namespace orbi::ui
