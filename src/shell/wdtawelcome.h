#pragma once
// The window that stands in front of the main window while the program starts: a plain white
// panel without caption bar, border or system menu, with an animation, the product logo, the
// action line that tells what the start-up is doing, the notice and the version text.
#include "core_ui/animation.h"
#include "core_ui/mydatawindow.h"

#include <QPointer>

class QLabel;


namespace orbi::shell {

// Gives the animation its place and size.
class WSDTAWELCOMEBITMAP : public core::DATAWINDOW {
    Q_OBJECT
public:
    explicit WSDTAWELCOMEBITMAP(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
};

// Paints "tsr.bmp" of the current directory stretched over the whole window, or nothing.
class WSDTALOGO : public core::DATAWINDOW {
    Q_OBJECT
public:
    explicit WSDTALOGO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
    // Paints the logo (called whenever the window is exposed); true when a logo was drawn.
    Q_INVOKABLE bool EXPOSE();

protected:
    void paintEvent(QPaintEvent* event) override;
};

class WDTAWELCOME_VO : public core::DATAWINDOW {
    Q_OBJECT
public:
    explicit WDTAWELCOME_VO(QObject* owner);
    static const orbi::ui::DialogResource& resource();

    WSDTAWELCOMEBITMAP* bitmapWindow() const { return m_bitmap; }
    WSDTALOGO* logoWindow() const { return m_logo; }
    QObject* applicationOwner() const { return m_appOwner; }

    // Removes the window border and the system menu.
    Q_INVOKABLE void POSTINIT();

private:
    QPointer<QObject> m_appOwner;
    WSDTAWELCOMEBITMAP* m_bitmap = nullptr;
    WSDTALOGO* m_logo = nullptr;
};

class WDTAWELCOME : public WDTAWELCOME_VO {
    Q_OBJECT
    Q_PROPERTY(QString TXTACTION READ TXTACTION WRITE setTXTACTION)
public:
    // Built with its owner (the application object at start-up), the product title and the
    // version text; not shown yet.
    WDTAWELCOME(QObject* owner, const QString& title, const QString& version);
    ~WDTAWELCOME() override;

    WSDTAWELCOMEBITMAP* WELCOMEBITMAP() const { return bitmapWindow(); }
    // Shows the window, then fills the notice and the version line.
    Q_INVOKABLE int SHOW(int showState = 0);
    QString TXTACTION() const;
    void setTXTACTION(const QString& text);
    // Destroys the animation first, then the window (later, when control returns to the loop).
    Q_INVOKABLE void DESTROY();

    QString title() const { return m_title; }
    QString version() const { return m_version; }
    core::AnimationWidget* animation() const { return m_animation; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_title;
    QString m_version;
    QPointer<core::AnimationWidget> m_animation;
};

} // namespace orbi::shell
