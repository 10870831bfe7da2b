/*
 * Builds a progress dialog from a fixed layout of two text controls and lays an animation over the
 * second. The constructor fills in text, pointer and animation; the caller then runs SHOW, does
 * its work and calls ENDDIALOG. The text is kept in the label itself, while the saved pointer and
 * the end counter are members.
 */
#include "core_ui/wdlganimation.h"

#include "core_ui/animation.h"

#include <QCoreApplication>
#include <QLabel>

namespace orbi::core {

using namespace orbi::ui;

namespace {
// Passed to the base when ending and compared with result() to recognise an ended dialog, so both
// uses must agree.
constexpr int kEnded = 99;
} // namespace

const DialogResource& WDLGANIMATION_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WDLGANIMATION_VO");
        d.caption = QStringLiteral("Brenmo - Animation");
        d.x = 5;
        d.y = 16;
        d.w = 261;
        d.h = 62;
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FTANIMATION"), QStringLiteral("Beschreibung f. Animation"),
             8, 4, 246, 12},
            {101, ControlKind::StaticText, QStringLiteral("FTDUMMY"), QStringLiteral("Dummy für Animation Control"), 8,
             22, 246, 30},
        };
        return d;
    }();
    return r;
}

WDLGANIMATION_VO::WDLGANIMATION_VO(QWidget* owner) : MYDIALOGWINDOW(owner, resource(), false)
{
    // A popup with caption and system menu, no help button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

WDLGANIMATION::WDLGANIMATION(QWidget* owner, const QString& caption, const QString& text, int animationNumber)
    : WDLGANIMATION_VO(owner)
{
    // Tests for null, not empty: a caption or text passed as an empty non-null string is kept and
    // shows blank.
    const QString title = caption.isNull() ? kDefaultCaption : caption;
    const QString info = text.isNull() ? kDefaultText : text;
    const int number = animationNumber == 0 ? kDefaultAnimation : animationNumber;

    // Without an owner the default pointer is saved.
    m_savedCursor = owner ? owner->cursor() : QCursor();
    setCursor(Qt::WaitCursor);
    setWindowTitle(title);
    setINFO(info);

    // The animation takes the place of the placeholder text.
    auto* dummy = control<QLabel>(QStringLiteral("FTDUMMY"));
    m_animation = new AnimationWidget(this);
    m_animation->setObjectName(QStringLiteral("ANIMATION"));
    m_animation->setAutoPlay(true);
    m_animation->setCentered(true);
    m_animation->setTransparent(true);
    // Without the placeholder the animation is still created, but keeps its initial geometry.
    if (dummy) {
        m_animation->setGeometry(dummy->geometry());
        dummy->hide();
    }
    m_loaded = true;
    m_animation->openShell(number);
    m_animation->show();
}

WDLGANIMATION::~WDLGANIMATION() = default;

QString WDLGANIMATION::INFO() const
{
    auto* label = control<QLabel>(QStringLiteral("FTANIMATION"));
    return label ? label->text() : QString();
}

void WDLGANIMATION::setINFO(const QString& text)
{
    if (auto* label = control<QLabel>(QStringLiteral("FTANIMATION")))
        label->setText(text);
}

int WDLGANIMATION::SHOW(int showState)
{
    Q_UNUSED(showState);
    const int r = DialogBase::SHOW();
    // The caller's work blocks this thread's event loop, so pending events must be handled before
    // returning.
    QCoreApplication::processEvents();
    return r;
}

void WDLGANIMATION::ENDDIALOG()
{
    // Precedes the check, so repeated calls restore the pointer too.
    setCursor(m_savedCursor);
    if (result() == kEnded)
        return;
    // The animation is closed before the base ends the dialog.
    m_animation->close();
    m_loaded = false;
    ++m_endCount;
    DialogBase::ENDDIALOG(kEnded);
}

} // namespace orbi::core
