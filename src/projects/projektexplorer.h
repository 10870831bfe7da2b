#pragma once
// The project explorer (module ProjektExplorer): the planner's overview of all projects, a tree
// (a root, one item per project, six directory items under each) beside a list (all projects, or
// the files of one project directory). A table may hold a hundred thousand projects: an item of
// the tree or a row of the list keeps only what it shows, and a project's directory items are
// made when it is opened. From it a project opens, also directly on the page of one
// of its directories with one file, and projects are created and deleted. Once a second it looks
// at the main window's flag PROJEKTCHANGED and rebuilds its tree when another part of the system
// changed the project table; projects the program only added are put in their places instead.
//
// Also here: the directory test ISDIR, the tree's context menu MNUPROJEKTEXPLORER and the context
// menu PM_MENU of the project window's file lists.
#include "core_ui/mydatawindow.h"
#include "platform/ui/listview.h"

#include "platform/base/service.h"

#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include <functional>
#include <memory>

class QLabel;
class QSplitter;
class QTimer;

namespace orbi::maker {
class MYSERVER;
}

namespace orbi::shell {

// TRUE when the path names a directory that could be made the current one; the current drive and
// directory are left alone.
bool ISDIR(const QString& path);

// A context menu from a menu resource: items registered with their ids and event names (the
// properties core's MENUGETID reads), commands handed on by event name.
class CONTEXTMENU : public QMenu {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& eventName)>;
    explicit CONTEXTMENU(QWidget* parent = nullptr);

    QAction* addItem(int id, const QString& caption, const QString& eventName, const QString& description = {},
                     QMenu* popup = nullptr);
    QMenu* addPopup(int id, const QString& caption, const QString& eventName);
    QAction* item(int id) const { return m_items.value(id); }
    void ENABLEITEM(int id);
    void DISABLEITEM(int id);
    bool isItemEnabled(int id) const;
    // Every item enabled, as the menu was made.
    void enableAllItems();
    // Runs the command of an item as a click does; false when no item has that id.
    bool COMMAND(int id);
    void setHandler(Handler handler) { m_handler = std::move(handler); }

private:
    QHash<int, QPointer<QAction>> m_items;
    Handler m_handler;
};

// Resource "mnuProjektExplorer": the tree's context menu.
class MNUPROJEKTEXPLORER : public CONTEXTMENU {
    Q_OBJECT
public:
    enum { IDM_X = 1525, IDM_OEFFNEN = 1526, IDM_NEU = 1527, IDM_EXPORT = 1529, IDM_EXPORTALL = 1530,
           IDM_EXPORTCURRENT = 1531, IDM_IMPORT = 1532, IDM_LOESCHEN = 1534 };
    explicit MNUPROJEKTEXPLORER(QWidget* parent = nullptr);
};

// Resource "PM_Menu": the context menu of the file lists of a project window's pages.
class PM_MENU : public CONTEXTMENU {
    Q_OBJECT
public:
    enum { IDM_X = 1430, IDM_OEFFNEN = 1431, IDM_NEU = 1433, IDM_LOESCHEN = 1435, IDM_ANSICHT = 1437,
           IDM_ICONS = 1438, IDM_SMALLICONS = 1439, IDM_LIST = 1440, IDM_DETAIL = 1441, IDM_LOADDWG = 1443 };
    explicit PM_MENU(QWidget* parent = nullptr);
};

class PROJTREEVIEW : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;
};

class PROJLISTVIEW : public orbi::ui::ListView {
    Q_OBJECT
public:
    using orbi::ui::ListView::ListView;
};

class PROJEKTEXPLORER : public core::DATAWINDOW {
    Q_OBJECT
    Q_PROPERTY(QString SYMLVCLICKED READ SYMLVCLICKED)
public:
    // Data roles of the tree items: name (symbol), value, image, selected image.
    enum { NameRole = Qt::UserRole, ValueRole, ImageRole, SelectedImageRole };
    // The size of a file row in bytes (its column shows it with a unit).
    enum { BytesRole = SelectedImageRole + 1 };
    static inline const QString kRootText = QStringLiteral("Orbiplan Tessaron Zelvi-Projekte");

    explicit PROJEKTEXPLORER(QWidget* owner);
    ~PROJEKTEXPLORER() override;

    // Opens the project table object ("PROJEKTE" in the work directory, shared, read-write).
    Q_INVOKABLE void OPENSERVER();
    // Rebuilds the tree from the table, and the tree's context menu (every item enabled again).
    Q_INVOKABLE void BUILDTREEVIEWITEMS();
    Q_INVOKABLE void BUILDLISTVIEWCOLUMNS();
    // Kind "ROOT" (all projects), "PROJEKT" (nothing) or "SUBITEM" (the files of a directory of
    // the selected project: "Zeichnungen", "Rasterdaten", "Texte", "Tabellen", "Sachdaten",
    // "Multimedia").
    Q_INVOKABLE void BUILDLISTVIEWITEMS(const QString& kind, const QString& directory = QString());
    Q_INVOKABLE void DELETELISTVIEWITEMS();
    Q_INVOKABLE void AUTOSIZE();
    // Opens the selected project on a page, with a file of that page.
    Q_INVOKABLE void PROJEKTOEFFNEN(const QString& page = QStringLiteral("TAB_INFO"), const QString& file = QString());
    // Deletes the selected project's record after a question (an open project is refused).
    Q_INVOKABLE void PROJEKTLOESCHEN();
    QString SYMLVCLICKED() const { return m_clickedColumn; }

    // The export and import of projects belong to another part of the shell; they are reached
    // through these hooks.
    Q_INVOKABLE void EXPORTALLPROJECTS();
    Q_INVOKABLE void EXPORTCURRENTPROJECT();
    Q_INVOKABLE void IMPORTPROJECTS();
    // The project table for a command the planner chose: a table that a hold closed or kept from
    // opening is opened again, within one bound (a hold the explorer said already is tried once,
    // without a wait). False when it cannot be had now: the command's box (title, outcome) has
    // said why, for another workstation's lock with the file.
    bool TABLEFORCOMMAND(const QString& title, const QString& outcome);
    // Another workstation's lock ended a command of the explorer (met inside its table work) and
    // its box said so: the explorer knows the hold as after its own read. Until the table can be
    // read again its reads and commands try the table once, without a wait and without saying the
    // hold twice, and the tick takes in what the tree missed.
    void HOLDSAID();
    using ProjectTransfer = std::function<void(PROJEKTEXPLORER& explorer, const QString& command)>;
    static Service<ProjectTransfer>& projectTransfer();

    // ---- events (tests drive them directly) ----
    void TREEVIEWSELECTIONCHANGED(QTreeWidgetItem* item);
    void TREEVIEWMOUSEBUTTONDOWN(QTreeWidgetItem* item);
    void TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem* item);
    void TREEVIEWITEMEXPDANDED(QTreeWidgetItem* item, bool expanded);
    // A row of the list, -1 for none under the cursor.
    void LISTVIEWMOUSEBUTTONDOWN(int row);
    void LISTVIEWMOUSEBUTTONDOUBLECLICK(int row);
    void LISTVIEWCOLUMNCLICK(int column);
    // One tick of the one-second timer: rebuilds the tree when the project table changed
    // elsewhere.
    Q_INVOKABLE void TIMERTICK();

    // ---- state ----
    PROJTREEVIEW* tree() const { return m_tree; }
    PROJLISTVIEW* list() const { return m_list; }
    // The label over the list: the text of the node the list shows.
    QLabel* listLabel() const { return m_listLabel; }
    MNUPROJEKTEXPLORER* treeMenu() const { return m_menu; }
    QString selectedProject() const { return m_selected; }
    maker::MYSERVER* server() const { return m_server.get(); }
    QTimer* timer() const { return m_timer; }
    // A tree item by its name (symbol), without regard to case: "PROJEKT" (the root), "P_1001"
    // (a project by its number), "Texte12" (a directory item by its kind and its project's
    // record; made now when its project was not opened yet).
    QTreeWidgetItem* treeItem(const QString& name) const;
    int paneWidth() const;
    void setPaneWidth(int width);
    // The style bits of the sort direction (0x10 ascending, 0x20 descending).
    unsigned listStyle() const { return m_listStyle; }
    // How often the whole project table was read, by the tree or by the list of all projects.
    int tableReads() const { return m_tableReads; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidgetItem* addTreeItem(QTreeWidgetItem* parent, const QString& name, const QString& text,
                                 const QString& value, int image, int selectedImage);
    // The six directory items of a project item, once.
    void addDirectoryItems(QTreeWidgetItem* project) const;
    void sortList(int column, bool ascending);
    // The tree pane as wide as the longest project name needs, within bounds.
    void widenTreePane();
    void refreshTree(const QStringList& added);
    int treeContentsWidth() const;
    // Adds the items of these new projects where the table's order puts them; false when the
    // table changed in another way too (the tree is then to be read again).
    bool addProjectItems(const QStringList& names);
    void runMenuCommand(const QString& eventName);
    void enableProjectCommands(bool on);
    // The tree's context menu as after a build: every item enabled, the project commands only
    // where there is a project.
    void resetTreeMenu(bool anyProject);
    QWidget* mainWindow() const { return OWNER(); }
    // Runs table work of the explorer: another workstation's lock (or another table error) that
    // ends it has been said in its box (the explorer's words); the explorer then keeps what it
    // shows and says in the list why it shows no more. False when it ended so.
    bool readTable(const std::function<void()>& work);
    // Makes the project of that name the table's current record (readTable); false when the table
    // could not tell.
    bool seekProject(const QString& name);
    // The table for a read of a click: opened again when a hold closed it (readTable: a hold said
    // already is tried once, without a word). False when it is not open.
    bool tableForRead();
    // Makes the item current and has the list follow it, also when it is current already.
    void followItem(QTreeWidgetItem* item);
    // The rows of the list of all projects as the tree's items hold them: while no record came
    // since the tree was read, and for a table that cannot be read now.
    std::shared_ptr<orbi::ui::ListRows> rootRowsOfTree() const;

    std::unique_ptr<maker::MYSERVER> m_server;
    QString m_selected;
    QString m_clickedColumn;
    unsigned m_listStyle = 0;
    QSplitter* m_splitter = nullptr;
    int m_treeWidth = 0; // the tree pane's width as last set (the splitter tells it only once shown)
    PROJTREEVIEW* m_tree = nullptr;
    PROJLISTVIEW* m_list = nullptr;
    QLabel* m_treeLabel = nullptr;
    QLabel* m_listLabel = nullptr;
    QPointer<MNUPROJEKTEXPLORER> m_menu;
    QTimer* m_timer = nullptr;
    QList<QIcon> m_treeImages;                // 1 to 14
    QList<QIcon> m_listImages;                // 1 to 7
    // Why the table could not be read the last time (the list says it where it has no rows);
    // empty once it was read.
    QString m_unreadable;
    // The project whose look-up failed in the mouse press under way: the press's own look-up
    // does not wait for the same lock a second time.
    QString m_seekFailed;
    QIcon m_closedProjectIcon;                // a project item's, with its selected form
    // The records of the table when the tree was read from it (-1: not read): the list of all
    // projects is made from the tree's items while no record came since.
    int m_treeRecords = -1;
    // A refresh that could not read the table (another workstation's lock): the tree misses a
    // change and takes it in at a later tick.
    bool m_behind = false;
    // Another workstation's lock ended a read and was said in the box: until a read succeeds,
    // reads neither wait for it nor say it again.
    bool m_held = false;
    bool m_inTick = false;
    int m_tableReads = 0;
    QList<QIcon> m_directoryIcons;            // the directory items', in their order
};

} // namespace orbi::shell
