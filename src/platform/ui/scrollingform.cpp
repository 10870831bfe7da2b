#include "platform/ui/scrollingform.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

namespace orbi::ui {

ScrollingForm::ScrollingForm(QWidget* form, const QSize& design) : m_form(form), m_design(design)
{
    const QList<QWidget*> children = form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    m_area = new QScrollArea(form);
    m_area->setObjectName(QStringLiteral("SCROLLINGFORM"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(false);
    m_canvas = new QWidget;
    m_canvas->setObjectName(QStringLiteral("FORMCANVAS"));
    m_canvas->resize(design);
    for (QWidget* w : children) {
        if (w->isWindow())
            continue;
        // A new parent hides a widget: what was not hidden by the form is shown again.
        const bool hidden = w->isHidden();
        const QRect place = w->geometry();
        w->setParent(m_canvas);
        w->setGeometry(place);
        if (!hidden)
            w->show();
    }
    m_area->setWidget(m_canvas);
    m_area->setGeometry(form->rect());
    m_area->show();
}

QSize ScrollingForm::fit()
{
    if (!m_form || !m_area || !m_canvas)
        return {};
    m_area->setGeometry(m_form->rect());
    // The scroll bars take room only while they are needed: the room is measured without them
    // first, and with them when the form is smaller than its design in one direction.
    QSize room = m_form->size();
    const int bar = m_area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const bool narrow = room.width() < m_design.width();
    const bool low = room.height() < m_design.height();
    if (narrow && !low)
        room.rheight() -= bar;
    if (low && !narrow)
        room.rwidth() -= bar;
    const QSize canvas = room.expandedTo(m_design);
    m_canvas->resize(canvas);
    return canvas - m_design;
}

} // namespace orbi::ui
