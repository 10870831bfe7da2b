#pragma once
// The controls of a page drawn for one size follow the room its window gives it: each edge of a
// control moves by a share of the room beyond the page's design (0 stays, 1 follows all of it), so
// a list or a path field widens, the buttons beside it keep to the page's edge and a text below
// it moves down. A page at its design size or smaller shows the design; every control comes back
// to its place when the page shrinks again.
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace orbi::ui {

// The shares of the extra width (left, right) and height (top, bottom) each edge follows.
struct Stretch {
    double left = 0, top = 0, right = 0, bottom = 0;
};
// The usual ones: widens; moves right; grows with the page in both directions; moves down.
inline constexpr Stretch kWiden{0, 0, 1, 0};
inline constexpr Stretch kRight{1, 0, 1, 0};
inline constexpr Stretch kGrow{0, 0, 1, 1};
inline constexpr Stretch kDown{0, 1, 0, 1};

class FormStretch {
public:
    // design: the page's size in its resource.
    explicit FormStretch(QSize design = {}) : m_design(design) {}
    void setDesign(QSize design) { m_design = design; }
    QSize design() const { return m_design; }

    // The control stands at its design place now; from here on it follows the page's size (and
    // is placed at once for the size last applied).
    void add(QWidget* control, Stretch stretch);
    // Places every control for a page of this size.
    void apply(QSize size);

private:
    void place(const QPointer<QWidget>& control, const QRect& design, const Stretch& stretch) const;

    struct Entry {
        QPointer<QWidget> control;
        QRect design;
        Stretch stretch;
    };
    QSize m_design;
    QSize m_room; // the room beyond the design last applied
    QList<Entry> m_entries;
};

} // namespace orbi::ui
