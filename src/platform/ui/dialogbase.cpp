#include "platform/ui/dialogbase.h"

#include "platform/ui/menumnemonics.h"
#include "platform/ui/uiservice.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QShowEvent>
#include <QScreen>

#include <algorithm>

namespace orbi::ui {

void centerOverOwner(QWidget* w)
{
    const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    QScreen* screen = owner && owner->isVisible() ? owner->screen() : w->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect free = screen ? screen->availableGeometry() : QRect();
    QRect area;
    if (owner && owner->isVisible())
        area = owner->frameGeometry();
    else
        area = free;
    if (area.isEmpty())
        return;
    QRect frame = w->frameGeometry();
    frame.moveCenter(area.center());
    // A window larger than its owner still opens with its title bar on the screen.
    if (!free.isEmpty()) {
        frame.moveRight(std::min(frame.right(), free.right()));
        frame.moveBottom(std::min(frame.bottom(), free.bottom()));
        frame.moveLeft(std::max(frame.left(), free.left()));
        frame.moveTop(std::max(frame.top(), free.top()));
    }
    w->move(frame.topLeft());
}

DialogBase::DialogBase(QWidget* owner, bool modal) : QDialog(owner), m_binder(this), m_modalDialog(modal)
{
    keepUnusedAltLettersFromTyping();
}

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
    centerOverOwner(this);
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
        centerOverOwner(this);
        m_placed = true;
    }
    QDialog::showEvent(event);
}

void DialogBase::ENDDIALOG(int result) { done(result); }

void DialogBase::reject() { done(m_escapeResult); }

} // namespace orbi::ui
