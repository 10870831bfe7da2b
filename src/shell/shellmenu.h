#pragma once
// A window's menu with its tool bar, as the window library builds menus from resources: drop-down
// menus and items registered with a command id and an event name, tool-bar buttons that send the
// command id of an item, and one road for every command: the event name goes to the owning
// window. When the owner has a method MENUCOMMAND (the main window logs the name there first), it
// receives the event name; otherwise the owner's method of that name runs, else a window of the
// class of that name is opened with the owner, else nothing happens.
//
// Items carry the properties "eventName" and "commandId", so core's MENUGETID finds them.
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace orbi::shell {

class ShellMenu : public QObject {
    Q_OBJECT
public:
    explicit ShellMenu(QWidget* owner);
    ~ShellMenu() override;

    QWidget* owner() const { return m_owner; }
    // Created as children of the owner; a main window takes them with setMenuBar / addToolBar.
    QMenuBar* menuBar() const { return m_menuBar; }
    QToolBar* toolBar() const { return m_toolBar; }

    // A drop-down menu of the menu bar, registered with its id and name.
    QMenu* addPopup(int id, const QString& caption, const QString& name);
    // A sub-menu of a drop-down menu.
    QMenu* addSubPopup(QMenu* parent, int id, const QString& caption, const QString& name);
    // An item at the end of a drop-down menu. The description is the status-bar text.
    QAction* addItem(QMenu* popup, int id, const QString& caption, const QString& eventName,
                     const QString& description = {}, const QKeySequence& shortcut = {});
    QAction* addSeparator(QMenu* popup);
    // An item (or separator) before the item of another id, in that item's menu; nullptr when
    // there is no such item.
    QAction* insertItem(int beforeId, int id, const QString& caption, const QString& eventName,
                        const QString& description = {});
    QAction* insertSeparator(int beforeId);
    // Removes an item (a recent-project slot, for example); false when there is none.
    bool removeItem(int id);

    // Tool-bar buttons, left to right; a button sends the command id of a menu item.
    QAction* addToolButton(int commandId, const QIcon& icon, const QString& tip);
    void addToolSeparator();

    QAction* item(int id) const;   // a menu item or a drop-down menu's action
    QMenu* popup(int id) const;
    QString eventName(int id) const;
    int idOfEvent(const QString& eventName) const; // without regard to case; 0 when none
    QList<int> itemIds() const;                    // in menu order, drop-down menus included
    // Command ids of the tool-bar buttons, left to right (separators left out).
    QList<int> toolBarCommands() const;
    QList<QAction*> toolButtons(int commandId) const;

    // Items switched on and off; the tool-bar buttons of the same command follow.
    void ENABLEITEM(int id);
    void DISABLEITEM(int id);
    bool isItemEnabled(int id) const;

    // What choosing an item or pressing its button does. False when no item has that id.
    Q_INVOKABLE bool COMMAND(int id);

Q_SIGNALS:
    // A command was chosen (before it is handed to the owner).
    void commandChosen(int id, const QString& eventName);

protected:
    // Hands an event name to the owner (see the header comment).
    virtual void dispatch(int id, const QString& eventName);

private:
    void registerAction(QAction* action, int id, const QString& eventName);
    void syncToolButtons(int id);

    QPointer<QWidget> m_owner;
    QPointer<QMenuBar> m_menuBar;
    QPointer<QToolBar> m_toolBar;
    QHash<int, QPointer<QAction>> m_items;
    QHash<int, QPointer<QMenu>> m_popups;
};

} // namespace orbi::shell
