#pragma once
// Small child windows of the shell besides the welcome window: the drawing-preview panel that
// asks the user to pick a drawing and hands a double click to its owner's edit command, the
// background sub-window with its help display, and the frame that hosts one such sub-window.
#include "core_ui/mydatawindow.h"

class QLabel;

namespace orbi::shell {

class MYHELP;

class WSDTA_VORSCHAU : public core::DATAWINDOW {
    Q_OBJECT
    Q_PROPERTY(QString FT_NOBITMAPTEXT READ FT_NOBITMAPTEXT WRITE setFT_NOBITMAPTEXT)
public:
    explicit WSDTA_VORSCHAU(QWidget* owner);
    static const orbi::ui::DialogResource& resource();

    QLabel* FT_NOBITMAP() const;
    QString FT_NOBITMAPTEXT() const;
    void setFT_NOBITMAPTEXT(const QString& text);
    // Runs the owner's PB_BEARBEITEN (the edit command of the drawings and file pages).
    Q_INVOKABLE void MOUSEBUTTONDOUBLECLICK();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class WSDTA_1 : public core::DATAWINDOW {
    Q_OBJECT
public:
    explicit WSDTA_1(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
    MYHELP* helpDisplay() const { return m_help; }

private:
    MYHELP* m_help = nullptr;
};

class WDTA_BMPSHELL_VO : public core::DATAWINDOW {
    Q_OBJECT
public:
    explicit WDTA_BMPSHELL_VO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
    WSDTA_1* subWindow() const { return m_sub; }

private:
    WSDTA_1* m_sub = nullptr;
};

} // namespace orbi::shell
