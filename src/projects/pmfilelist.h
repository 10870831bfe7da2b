#pragma once
// The file list of the project window's list pages (the drawings page and the file pages): one
// model shown as large icons, small icons, a list or details, with one selection for all views.
// The details have the columns NAME, GROESSE, DATUM, UHRZEIT and whatever empty columns the page
// adds after them. The page decides whether the headers sort and whether files may be dropped on
// the views; what a click, a double click, the context menu or a drop means is the page's too.
#include <QDate>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QAbstractItemView;
class QListView;
class QStandardItemModel;
class QTreeView;

namespace orbi::shell {

class PMFILELIST : public QWidget {
    Q_OBJECT
public:
    enum View { LargeIcons = 1, SmallIcons = 2, List = 3, Details = 4 };
    struct Row {
        QString name;
        qint64 size = 0;
        QDate date;
        QString time;
        bool operator==(const Row&) const = default;
    };

    explicit PMFILELIST(QWidget* parent = nullptr);

    // The pages' view buttons in view order: "RB_GROSS", "RB_KLEIN", "RB_LISTE", "RB_DETAIL".
    static const QStringList& viewButtons();
    // The view a view button's name (as stored, case ignored) stands for; 0 for any other name.
    static int viewOfButton(const QString& name);

    // The files of `directory` matching `mask`, in name order; none without a directory (never
    // the current one).
    static QList<Row> rowsOf(const QString& directory, const QString& mask);

    // The captions of the columns NAME, GROESSE, DATUM, UHRZEIT from the language library.
    static QStringList fileCaptions();
    // Column captions: NAME, GROESSE, DATUM, UHRZEIT, then any columns that stay empty.
    void setColumnCaptions(const QStringList& captions);
    QStringList columnCaptions() const;
    // Header clicks sort by what the columns mean (names without regard to case, sizes as
    // numbers, date and time together); off, the rows keep name order.
    void setSortable(bool on);
    // Sizes the columns of the detail table to their entries and captions.
    void fitColumns();
    // URLs dropped on the views, and on `page` when one is given, are taken and passed on by
    // dropped().
    void setDropsAccepted(bool on, QWidget* page = nullptr);

    // Replaces the rows (in name order without regard to case, or as the headers sort); the
    // selected name stays selected when it is still there. No selection signal is sent.
    void setRows(const QList<Row>& rows, const QIcon& icon);
    int rowCount() const;
    QString nameAt(int row) const;
    // The row showing `name`, -1 when none (or the name is empty).
    int rowOf(const QString& name) const;
    // The texts of a row in column order.
    QStringList rowTexts(int row) const;
    QStringList names() const;

    void setView(int view);
    int view() const { return m_view; }
    // The view that shows the items now.
    QAbstractItemView* activeView() const;
    QTreeView* detailsView() const { return m_details; }
    QListView* iconView() const { return m_icons; }

    // The selected file's name, "" when none. select("") clears the selection.
    QString currentName() const;
    bool select(const QString& name);

Q_SIGNALS:
    // The user chose a file (mouse or keyboard); "" when a click hit no item. A click on the
    // selected item chooses it again.
    void chosen(const QString& name);
    // A mouse button went down, or was double-clicked, on a view: the row, -1 beside the items.
    void pressed(int row);
    void doubleClicked(int row);
    // A double click on an item.
    void activated(const QString& name);
    void contextMenuWanted(const QPoint& globalPos);
    void dropped(const QList<QUrl>& urls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* viewOf(QObject* viewport) const;
    void applyDrops();

    QStandardItemModel* m_model = nullptr;
    QTreeView* m_details = nullptr;
    QListView* m_icons = nullptr;
    int m_view = Details;
    bool m_silent = false;
    bool m_drops = false;
    bool m_fitOnSort = false;
    QPointer<QWidget> m_dropPage;
};

} // namespace orbi::shell
