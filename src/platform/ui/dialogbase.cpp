#include "platform/ui/dialogbase.h"

#include "platform/ui/uiservice.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QShowEvent>
#include <QScreen>

namespace orbi::ui {

namespace {

void centerOver(QWidget* w)
{
    const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isEmpty())
        return;
    QRect frame = w->frameGeometry();
    frame.moveCenter(area.center());
    w->move(frame.topLeft());
}

} // namespace

DialogBase::DialogBase(QWidget* owner, bool modal) : QDialog(owner), m_binder(this), m_modalDialog(modal) {}

DialogBase::DialogBase(QWidget* owner, const DialogResource& resource, bool modal) : DialogBase(owner, modal)
{
    buildFrom(resource);
}

DialogBase::~DialogBase() = default;

void DialogBase::buildFrom(const DialogResource& resource, std::optional<DialogUnits> units)
{
    m_built = buildControls(this, resource, this, units);
    m_binder.setCandidates(m_built.controls);
}

QWidget* DialogBase::control(const QString& name) const { return m_built.control(name); }

void DialogBase::setFieldSource(FieldSource* source) { m_binder.setSource(source); }

int DialogBase::SHOW()
{
    if (m_modalDialog)
        return execModal(this);
    show();
    raise();
    return 0;
}

void DialogBase::CENTER()
{
    centerOver(this);
    m_placed = true;
}

void DialogBase::moveEvent(QMoveEvent* event)
{
    // Any move of the code before the first show (a dialog that places itself) counts as a place.
    if (!isVisible())
        m_placed = true;
    QDialog::moveEvent(event);
}

void DialogBase::showEvent(QShowEvent* event)
{
    // The resource's coordinates belonged to a desktop of 640 x 480 pixels; here a dialog opens
    // in the middle of the window it belongs to, where the user looks.
    if (!m_placed) {
        centerOver(this);
        m_placed = true;
    }
    QDialog::showEvent(event);
}

void DialogBase::ENDDIALOG(int result) { done(result); }

void DialogBase::reject() { done(m_escapeResult); }

} // namespace orbi::ui
