#pragma once
// The MDI shell window on which the main window is built: the status bar clock, the menu with its
// tool bar, the icon, files dropped from the desktop, the arrangement of child windows and the
// closing that quits the application object. A dBASE table dropped on the window as a ".DBF" file
// opens in a generic table window (STDDATAWINDOW), which the shell keeps in its child list until
// the window goes.
#include "platform/ui/dialogresource.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QLabel;
class QMdiArea;
class QTimer;

namespace orbi::shell {

class ShellMenu;
class STDDATAWINDOW;

class STANDARDSHELLWINDOW : public QMainWindow {
    Q_OBJECT
public:
    // `owner` is the application object (told to QUIT when the window closes).
    explicit STANDARDSHELLWINDOW(QObject* owner = nullptr);
    ~STANDARDSHELLWINDOW() override;

    QObject* OWNER() const { return m_owner; }
    QMdiArea* mdiArea() const { return m_mdi; }

    // Makes a menu (with its tool bar) the window's menu; the window owns it from now on.
    void SETMENU(ShellMenu* menu);
    ShellMenu* MENU() const { return m_menu; }

    // Asked before the window closes; the window closes only on true. The main window decides
    // here whether the program ends.
    Q_INVOKABLE virtual bool QUERYCLOSE() { return true; }

    Q_INVOKABLE void CLOSEALL();
    Q_INVOKABLE void DOOPENFILE(const QString& fileName, bool readOnly = false);
    // The files of a drag event (virtual or host paths): each that exists is opened.
    void DROP(const QStringList& files);
    Q_INVOKABLE void FILEEXIT();
    Q_INVOKABLE void FILEOPEN();
    Q_INVOKABLE void FILEPRINTERSETUP();
    Q_INVOKABLE void HELPABOUTDIALOG();
    static const orbi::ui::DialogResource& aboutResource();
    // Opens a table in a generic table window, shows it in form view and keeps it in the child
    // list; nullptr when the table could not be opened.
    Q_INVOKABLE orbi::shell::STDDATAWINDOW* NEWDATAWINDOW(const QString& fileName, bool readOnly = false);
    Q_INVOKABLE void REMOVECHILD(QObject* window);
    Q_INVOKABLE void WINDOWCASCADE();
    Q_INVOKABLE void WINDOWICON();
    Q_INVOKABLE void WINDOWTILE();
    Q_INVOKABLE void ENDWINDOW();
    // The desktop's file manager on the current directory (the original started the Windows
    // file manager and explorer here).
    Q_INVOKABLE void DATEIMANAGER();
    Q_INVOKABLE void EXPLORER();

    // The generic table windows this shell opened, in order of opening.
    QList<STDDATAWINDOW*> childList() const;
    // The status bar's clock.
    QLabel* clock() const { return m_clock; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateClock();

    QPointer<QObject> m_owner;
    QMdiArea* m_mdi = nullptr;
    ShellMenu* m_menu = nullptr;
    QLabel* m_clock = nullptr;
    QTimer* m_clockTimer = nullptr;
    QList<QPointer<STDDATAWINDOW>> m_children;
};

} // namespace orbi::shell
