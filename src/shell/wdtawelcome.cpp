/*
 * Builds and runs the start-up panel. WDTAWELCOME_VO creates the white frameless window and places
 * two sub-windows over their placeholder controls; WDTAWELCOME then puts the animation in the
 * place of the first and starts it. The expected order is construction, SHOW, any number of
 * setTXTACTION calls while the start-up works, and DESTROY or closing at the end. The animation is
 * held in a QPointer, so each of the ways to end the window can delete it without regard to the
 * others.
 */
#include "shell/wdtawelcome.h"

#include "shell/installtexts.h"

#include "core_ui/animation.h"
#include "core/funApp.h"
#include "core_ui/funAppUi.h"

#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace orbi::shell {

using namespace orbi::ui;

namespace {

void makeWhite(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, core::toolkitColor(7));
    p.setColor(QPalette::WindowText, core::toolkitColor(0));
    w->setPalette(p);
    // Needed for the palette to show: by default a child widget leaves its background to its
    // parent.
    w->setAutoFillBackground(true);
}

} // namespace

// ---- sub-windows --------------------------------------------------------------------------------

const DialogResource& WSDTAWELCOMEBITMAP::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WSDTAWELCOMEBITMAP");
        d.caption = QStringLiteral("DataWindow Caption");
        d.w = 132;
        d.h = 121;
        return d;
    }();
    return r;
}

WSDTAWELCOMEBITMAP::WSDTAWELCOMEBITMAP(QWidget* owner) : DATAWINDOW(owner, &resource())
{
    makeWhite(this);
}

const DialogResource& WSDTALOGO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WSDTALOGO");
        d.caption = QStringLiteral("DataWindow Caption");
        d.w = 212;
        d.h = 50;
        return d;
    }();
    return r;
}

WSDTALOGO::WSDTALOGO(QWidget* owner) : DATAWINDOW(owner, &resource())
{
    makeWhite(this);
}

// Opens a QPainter on this widget, which Qt permits only during a paint event, so it depends on
// being called from paintEvent. A missing or unreadable picture gives false and leaves the white
// background.
bool WSDTALOGO::EXPOSE()
{
    // The bare name, resolved against the current directory at every exposure.
    const std::optional<QString> host = vfs::toHost(vfs::absolute(QStringLiteral("tsr.bmp")));
    if (!host || !QFileInfo(*host).isFile())
        return false;
    // Read from disk at each paint, so a changed picture shows at the next repaint.
    const QImage logo(*host);
    if (logo.isNull())
        return false;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fills the whole rectangle without keeping the picture's proportions.
    painter.drawImage(rect(), logo);
    return true;
}

void WSDTALOGO::paintEvent(QPaintEvent* event)
{
    DATAWINDOW::paintEvent(event);
    // Comes after the base class, whose painting would otherwise cover the logo.
    EXPOSE();
}

// ---- layout -------------------------------------------------------------------------------------

const DialogResource& WDTAWELCOME_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WDTAWELCOME_VO");
        d.caption = QStringLiteral("Programmstart...");
        d.w = 450;
        d.h = 201;
        d.fontFamily = QStringLiteral("MS Shell Dlg");
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FT_BITMAP"), QString(), 229, 7, 213, 123},
            {107, ControlKind::StaticText, QStringLiteral("TXT_ACTION"), QStringLiteral("Action"), 5, 136, 207, 22},
            {108, ControlKind::StaticText, QStringLiteral("FT_COPYRIGHT"), QStringLiteral("Copyright"), 4, 163, 209, 30},
            {109, ControlKind::StaticText, QStringLiteral("FT_LOGO"), QString(), 229, 136, 213, 52},
            {110, ControlKind::StaticText, QStringLiteral("FTVERSION"), QStringLiteral("Version:"), 366, 188, 76, 13,
             style::AlignRight},
        };
        return d;
    }();
    return r;
}

// The owner is a plain QObject and cannot be a widget's parent, so the window has none and Qt will
// not delete it along with the owner. m_appOwner becomes null by itself if the owner goes first.
WDTAWELCOME_VO::WDTAWELCOME_VO(QObject* owner) : DATAWINDOW(nullptr, &resource()), m_appOwner(owner)
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    makeWhite(this);
    if (auto* notice = control<QLabel>(QStringLiteral("FT_COPYRIGHT"))) {
        QFont f(QStringLiteral("MS Sans Serif"), 8);
        f.setBold(true);
        notice->setFont(f);
        notice->setWordWrap(true);
    }
    if (auto* action = control<QLabel>(QStringLiteral("TXT_ACTION")))
        action->setWordWrap(true);

    const BuiltControls& b = built();
    m_bitmap = new WSDTAWELCOMEBITMAP(this);
    // Ids 100 and 109 must stay in resource(): the positions of their widgets are read without a
    // test for null.
    m_bitmap->move(b.byId.value(100)->pos());
    m_bitmap->show();
    m_logo = new WSDTALOGO(this);
    m_logo->move(b.byId.value(109)->pos());
    m_logo->show();
    POSTINIT();
}

void WDTAWELCOME_VO::POSTINIT()
{
    // In Qt, changing a flag hides a window that is already visible. This runs in the constructor,
    // before the first show; a later call would need the window to be shown again.
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowFlag(Qt::WindowSystemMenuHint, false);
}

// ---- the window ---------------------------------------------------------------------------------

WDTAWELCOME::WDTAWELCOME(QObject* owner, const QString& title, const QString& version)
    : WDTAWELCOME_VO(owner), m_title(title), m_version(version)
{
    // Handles events that are already queued. Their handlers can run while this object is still
    // being built and m_animation is null.
    QCoreApplication::processEvents();
    setWindowFlag(Qt::WindowTitleHint, false);

    WSDTAWELCOMEBITMAP* place = bitmapWindow();
    m_animation = new core::AnimationWidget(this);
    m_animation->setObjectName(QStringLiteral("ANIMATION"));
    m_animation->setGeometry(QRect(place->pos(), place->size()));
    m_animation->setAutoPlay(true);
    m_animation->setCentered(true);
    m_animation->setTransparent(true);
    place->hide();
    const QString file = core::WORKDIRECTORY() + QStringLiteral("BRENMO.AVI");
    m_animation->open(vfs::toHost(file).value_or(file));
    m_animation->play();
    m_animation->show();

    if (auto* v = control<QLabel>(QStringLiteral("FTVERSION")))
        v->setText(core::GETVER());
}

// Deletes nothing if DESTROY or closeEvent came first, because the QPointer is null by then.
WDTAWELCOME::~WDTAWELCOME() { delete m_animation.data(); }

int WDTAWELCOME::SHOW(int showState)
{
    // Centres on the available area, which leaves out task bars. A frame of 600 by 300 on an area
    // of 1920 by 1040 starting at 0,0 lands at 660,370.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
    DATAWINDOW::SHOW(showState);
    if (auto* notice = control<QLabel>(QStringLiteral("FT_COPYRIGHT")))
        notice->setText(normalizeLineBreaks(NOTICETEXT()));
    if (auto* v = control<QLabel>(QStringLiteral("FTVERSION")))
        v->setText(core::GETVER());
    return 0;
}

QString WDTAWELCOME::TXTACTION() const
{
    auto* action = control<QLabel>(QStringLiteral("TXT_ACTION"));
    return action ? action->text() : QString();
}

void WDTAWELCOME::setTXTACTION(const QString& text)
{
    auto* action = control<QLabel>(QStringLiteral("TXT_ACTION"));
    if (!action)
        return;
    action->setText(text);
    // The start-up works on without an event loop: paint the new text now.
    if (action->isVisible())
        action->repaint();
}

void WDTAWELCOME::DESTROY()
{
    delete m_animation.data();
    hide();
    // The window object outlives this call, so the caller may still return through it; it is
    // deleted when the event loop gets control, and the destructor then finds no animation left.
    deleteLater();
}

void WDTAWELCOME::closeEvent(QCloseEvent* event)
{
    // Ends the animation at once, even if the window object lives on after closing; animation()
    // returns null from here on.
    delete m_animation.data();
    DATAWINDOW::closeEvent(event);
}

} // namespace orbi::shell
