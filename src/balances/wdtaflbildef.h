#pragma once
// The balance schema editor "Flächenbilanzen verwalten" (WDTAFLBILDEF): schemas by name, the
// tree of the current schema (its total, groups and area designations), and the area
// designations of the current profile's catalogue not yet in that schema. Every change is
// written to the schema tables at once; "&Ok" only closes the window.
#include "core_ui/mydatawindow.h"

#include <QList>
#include <QMenu>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace orbi::maker {
class DBFLBIL;
class DBFLBILDEF;
class DBFESTSETZ;
} // namespace orbi::maker

namespace orbi::balances {

// The layout: the schema row, the tree, the area list and the buttons; no table.
class WDTAFLBILDEF_VO : public core::MYDATAWINDOW {
    Q_OBJECT
public:
    explicit WDTAFLBILDEF_VO(QWidget* owner = nullptr);
    static const orbi::ui::DialogResource& resource();

    QComboBox* CMBSCHEMA() const;
    QTreeWidget* TRVSCHEMA() const;
    QListWidget* LSTFLAECHEN() const;
};

// The tree's context menu.
class MNUFLBILDEF : public QMenu {
    Q_OBJECT
public:
    static constexpr int IDM_NEUEGRUPPE = 39403;
    static constexpr int IDM_LOESCHEN = 39405;
    explicit MNUFLBILDEF(QWidget* owner);
    QAction* item(int id) const;

private:
    QAction* m_neueGruppe = nullptr;
    QAction* m_loeschen = nullptr;
};

class WDTAFLBILDEF : public WDTAFLBILDEF_VO {
    Q_OBJECT
public:
    // Tree item data: the name symbol (the node's upper-case name), the value, the image
    // (1 root and groups, 2 areas).
    static constexpr int kNameRole = Qt::UserRole + 1;
    static constexpr int kValueRole = Qt::UserRole + 2;
    static constexpr int kImageRole = Qt::UserRole + 3;
    // Area list entries keep the code as their value.
    static constexpr int kCodeRole = Qt::UserRole + 1;

    // Builds and fills the window (INIT).
    explicit WDTAFLBILDEF(QWidget* owner = nullptr);
    ~WDTAFLBILDEF() override;

    Q_INVOKABLE void EXPANDCOLLAPSEALLCHILDS(bool expand, QTreeWidgetItem* start = nullptr);
    Q_INVOKABLE void PBNEU();
    Q_INVOKABLE void EDITCHANGE(const QString& typed);
    Q_INVOKABLE bool QUERYCLOSE();
    Q_INVOKABLE void FILLSCHEMATA();
    Q_INVOKABLE void PBABBRUCH();
    Q_INVOKABLE void BUILDTREEVIEWITEMS();
    Q_INVOKABLE void PBAPPEND();
    // The pick of a schema from the combo box's list.
    void LISTBOXSELECT(const QString& picked);
    // A double click on an entry of the area list.
    void LISTBOXCLICK();
    void TREEVIEWSELECTIONCHANGED(QTreeWidgetItem* item);
    void ADDTVITEM(const QString& parentName);
    Q_INVOKABLE void NEUEGRUPPE();
    void SHOWFLBILDEF(qint64 number);
    Q_INVOKABLE void PBLOESCHEN();
    void TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem* item);
    Q_INVOKABLE void DELETEELEM();

    MNUFLBILDEF* contextMenu() const { return m_menu; }
    QTreeWidgetItem* selectedItem() const { return m_selected; }
    QTreeWidgetItem* rootItem() const;
    // The number of the schema the window shows (0 when it shows none).
    qint64 currentSchema() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // How a change of the schema tables ended (defined with the editor's code).
    struct ChangeEnd;

    // A command of the window as the planner chose it, behind the window's title, as a push
    // button's command is named ("Flächenbilanzen verwalten: Neue Gruppe (Kontextmenü)").
    QString chosen(const QString& what) const;
    // The area list: every area of the catalogue the current schema does not hold.
    void fillAreaList();
    // The codes (upper case) of the current schema's area nodes, as the table holds them now.
    QSet<QString> schemaAreaCodes();
    QTreeWidgetItem* makeItem(const QString& name, const QString& value, int image, bool bold) const;
    QTreeWidgetItem* findItem(const QString& nameSymbol) const;
    // Finds the node of a tree item by its name (order "NAME"); its record number or 0.
    int findNode(const QTreeWidgetItem* item);
    bool nameTaken(const QString& name);
    // The area's item leaves the tree (the item above it selected) once its node went, and the
    // area returns to the list.
    void takeAreaItem(QTreeWidgetItem* item);
    void closeTables();

    // The schema the tree is built for, as the schema table held it then: its record, number and
    // name. A change checks against it that the schema still stands.
    void noteShownSchema();
    // The window again as the tables hold it: the shown schema where it still stands (under its
    // stored name), else the first one; its tree fully expanded, and the area list.
    void showStored();

    // Runs the table work of a change in one bound of lock waits, with the change's words for a
    // box of the error handler. A change that did not happen leaves nothing: what it wrote (a
    // record appended included) is put back, and no edit stays in a buffer. Every lock the change
    // took is let go when it ends, however it ends, before anything is said. An error that ends
    // the change reaches the error handler only after the put back, so its box says what is
    // stored: where the put back failed too, the words of `left` (given the file that could not
    // be written) in place of the outcome, which say what the change left and what mends it; the
    // change is then Said.
    ChangeEnd runChange(const QString& title, const QString& outcome, const std::function<void(ChangeEnd&)>& work,
                        const std::function<QString(const QString& file)>& left = {});
    // Says why a change did not happen: the lock box, or what another workstation did meanwhile
    // (then the window shows what is stored). Nothing for a change that was made, or that the
    // error handler ended (its box has said why; the window shows what is stored).
    void tell(const QString& title, const QString& outcome, const ChangeEnd& end);
    // Within a change: the shown schema's record locked and read anew. False (end says why)
    // when its lock was refused or it is no longer the schema the window shows.
    bool holdSchema(ChangeEnd& end);
    // Within a change: the node of a root or group item locked and read anew; its record number,
    // 0 (end says why) when refused or gone.
    int holdNode(const QTreeWidgetItem* item, ChangeEnd& end);
    // Within a change: appends a node of the shown schema with these fields and saves it. False
    // (end says why) when that failed; a record appended and not saved goes again.
    bool appendNode(const QList<QPair<QString, QVariant>>& fields, ChangeEnd& end);
    // Deletes nodes whose locks the change holds; a failure ends it as refused.
    bool deleteHeldNodes(const QList<int>& recnos, ChangeEnd& end);
    // Packs the node table after a subtree deletion, when nobody else has it open.
    void packNodes();

    std::unique_ptr<maker::DBFLBIL> m_schemas;
    std::unique_ptr<maker::DBFLBILDEF> m_nodes;
    std::unique_ptr<maker::DBFESTSETZ> m_catalogue;
    MNUFLBILDEF* m_menu = nullptr;
    QTreeWidgetItem* m_selected = nullptr;
    bool m_closed = false;
    // Whether building the tree of a schema without nodes asks for its total: not while the
    // window shows a schema whose deletion was left part way.
    bool m_askTotal = true;
    int m_schemaRecno = 0;
    qint64 m_schemaNumber = 0;
    QString m_schemaName;
};

// The main window's command: refused while a balance window is open (the shell's check),
// otherwise opens an editor. Registers the window class "WDTAFLBILDEF".
void REGISTERFLBILDEF();

} // namespace orbi::balances
