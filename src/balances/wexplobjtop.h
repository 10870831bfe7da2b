#pragma once
// The object explorer (WEXPLOBJTOP): a small floating window in front of AutoCAD that lists the
// objects of one drawing as its balance tables hold them, a group each for the areas, lines and
// points. Selecting an object has AutoCAD show it. The tables are read once, when the window is
// built, and none stays open.
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace orbi::balances {

class WEXPLOBJTOP : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool VISIBLE READ VISIBLE)
public:
    // Item data: the item's name and its value (the object's identifier; empty for the root
    // and the groups).
    static constexpr int kNameRole = Qt::UserRole + 1;
    static constexpr int kValueRole = Qt::UserRole + 2;
    static constexpr int kImageRole = Qt::UserRole + 3;

    // Builds the window and its tree for the drawing `name` of the attribute-data directory
    // `directory` (ending in its backslash); not yet shown. Without an owner the window is a
    // top-level window of its own.
    WEXPLOBJTOP(QWidget* owner, const QString& directory, const QString& name);
    ~WEXPLOBJTOP() override;

    Q_INVOKABLE void INITTREEVIEW();
    Q_INVOKABLE void INITDATA(const QString& directory, const QString& name);
    Q_INVOKABLE void SHOW();
    Q_INVOKABLE void HIDE();
    Q_INVOKABLE void AUSBLENDEN();
    bool VISIBLE() const { return m_visible; }
    Q_INVOKABLE void DESTROY();

    // The zoom to a newly selected object; nothing without an item.
    void TREEVIEWSELECTIONCHANGED(QTreeWidgetItem* item);
    // Opens or closes the branch of an item; a double click beside the items does nothing.
    void TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem* item);

    QTreeWidget* treeView() const { return m_tree; }
    // The item of that name, nullptr when there is none.
    QTreeWidgetItem* item(const QString& name) const;
    QTreeWidgetItem* selectedItem() const { return m_selected; }

    // The command that has AutoCAD show the object of that identifier; the identifier travels
    // as an AutoLISP string, so no table text can end it or add commands.
    static QString ZOOMCOMMAND(const QString& objectId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTreeWidgetItem* addItem(QTreeWidgetItem* parent, const QString& name, const QString& text, int image, bool bold,
                             const QString& value);

    QTreeWidget* m_tree = nullptr;
    QPoint m_origin{10, 10};
    bool m_visible = false;
    QTreeWidgetItem* m_selected = nullptr;
};

} // namespace orbi::balances
