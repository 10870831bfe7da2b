/*
 * Three child windows, each built by its base class from a fixed dialog resource. The preview
 * panel turns a double click into a call of PB_BEARBEITEN on its owner, looked up by name at run
 * time, so the owner's class need not be known here. The frame window creates a WSDTA_1 and moves
 * it to where its own placeholder text lies.
 */
#include "shell/subwindows.h"

#include "shell/gesetze.h"

#include "platform/ui/latebinding.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace orbi::shell {

using namespace orbi::ui;

// ---- WSDTA_VORSCHAU -----------------------------------------------------------------------------

const DialogResource& WSDTA_VORSCHAU::resource()
{
    // Built on the first call and kept until the program ends, so the reference handed to the base
    // constructor stays valid.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WSDTA_VORSCHAU");
        d.caption = QStringLiteral("DataWindow Caption");
        d.w = 118;
        d.h = 72;
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FT_NOBITMAP"), QStringLiteral("Bitte Zeichnung auswählen!"),
             14, 24, 91, 35},
        };
        return d;
    }();
    return r;
}

WSDTA_VORSCHAU::WSDTA_VORSCHAU(QWidget* owner) : DATAWINDOW(owner, &resource())
{
    // A double click anywhere on the panel, the text included, belongs to the panel.
    if (QLabel* text = FT_NOBITMAP()) {
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        text->setWordWrap(true);
    }
}

QLabel* WSDTA_VORSCHAU::FT_NOBITMAP() const { return control<QLabel>(QStringLiteral("FT_NOBITMAP")); }

// Empty when the control is absent; the setter then drops its text.
QString WSDTA_VORSCHAU::FT_NOBITMAPTEXT() const
{
    QLabel* text = FT_NOBITMAP();
    return text ? text->text() : QString();
}

void WSDTA_VORSCHAU::setFT_NOBITMAPTEXT(const QString& text)
{
    if (QLabel* label = FT_NOBITMAP())
        label->setText(text);
}

void WSDTA_VORSCHAU::MOUSEBUTTONDOUBLECLICK()
{
    QWidget* owner = OWNER();
    // Tested before the call, so an owner without the command causes a warning and the double
    // click has no other effect.
    if (!owner || !hasMethod(owner, u"PB_BEARBEITEN")) {
        qWarning("WSDTA_VORSCHAU: the owner has no PB_BEARBEITEN");
        return;
    }
    invokeMethod(owner, u"PB_BEARBEITEN");
}

void WSDTA_VORSCHAU::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    MOUSEBUTTONDOUBLECLICK();
}

void WSDTA_VORSCHAU::paintEvent(QPaintEvent* event)
{
    DATAWINDOW::paintEvent(event);
    // A child window with a border.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // Drawn after the base class has painted, or its background would cover the frame. A one-pixel
    // outline reaches one pixel past the rectangle: at width 100 the right edge would fall on x =
    // 100, outside the widget, hence the -1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- WSDTA_1 ------------------------------------------------------------------------------------

const DialogResource& WSDTA_1::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WSDTA_1");
        d.caption = QStringLiteral("DataWindow Caption");
        d.w = 159;
        d.h = 85;
        return d;
    }();
    return r;
}

WSDTA_1::WSDTA_1(QWidget* owner) : DATAWINDOW(owner, &resource())
{
    m_help = new MYHELP(QStringLiteral("aaa"), this);
}

// ---- WDTA_BMPSHELL_VO ---------------------------------------------------------------------------

const DialogResource& WDTA_BMPSHELL_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WDTA_BMPSHELL_VO");
        d.caption = QStringLiteral("DataWindow Caption");
        d.w = 279;
        d.h = 196;
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FT_PLATZ"), QString(), 47, 46, 160, 86},
        };
        return d;
    }();
    return r;
}

WDTA_BMPSHELL_VO::WDTA_BMPSHELL_VO(QWidget* owner) : DATAWINDOW(owner, &resource())
{
    m_sub = new WSDTA_1(this);
    // Id 100 is FT_PLATZ. Its position is read from the built widget and so is already in pixels;
    // without that widget the sub-window is not moved.
    if (QWidget* place = built().byId.value(100))
        m_sub->move(place->pos());
    m_sub->show();
}

} // namespace orbi::shell
