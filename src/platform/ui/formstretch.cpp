/*
 * Computes a control's rectangle from its recorded design rectangle, not from where it stands now,
 * so rounding does not build up over many resizes. apply() stores the spare room in m_room before
 * place() reads it.
 */
#include "platform/ui/formstretch.h"

#include <cmath>

namespace orbi::ui {

void FormStretch::add(QWidget* control, Stretch stretch)
{
    if (!control)
        return;
    // Adding a control again changes its shares but keeps the first design rectangle, as its
    // present geometry may already be stretched.
    for (Entry& e : m_entries) {
        if (e.control == control) {
            e.stretch = stretch;
            place(e.control, e.design, e.stretch);
            return;
        }
    }
    m_entries.append({control, control->geometry(), stretch});
    place(control, control->geometry(), stretch);
}

void FormStretch::apply(QSize size)
{
    m_room = QSize(std::max(0, size.width() - m_design.width()), std::max(0, size.height() - m_design.height()));
    for (const Entry& e : std::as_const(m_entries))
        place(e.control, e.design, e.stretch);
}

void FormStretch::place(const QPointer<QWidget>& control, const QRect& design, const Stretch& s) const
{
    if (!control)
        return;
    const auto share = [](double part, int room) { return static_cast<int>(std::lround(part * room)); };
    const int left = design.left() + share(s.left, m_room.width());
    const int top = design.top() + share(s.top, m_room.height());
    // QRect::right() is one less than left plus width, so the edge is summed here: left 10, width
    // 100, share 1 and room 50 give 160.
    const int right = design.left() + design.width() + share(s.right, m_room.width());
    const int bottom = design.top() + design.height() + share(s.bottom, m_room.height());
    const QRect r(left, top, right - left, bottom - top);
    if (control->geometry() != r)
        control->setGeometry(r);
}

} // namespace orbi::ui
