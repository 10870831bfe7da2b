#pragma once
// A report-style list view: named columns with captions, rows of texts, columns sized to their
// contents, and captions that can be recorded and put back (a sort marker added to a caption goes
// away when the recorded captions return).
#include <QStringList>
#include <QTreeWidget>

#include <memory>
#include <vector>

namespace orbi::ui {

// A file size as a list shows it, with its unit: "512 Bytes", "7,3 KB", "734 KB", "1,2 MB", ...
// (1 KB = 1024 Bytes; one decimal below 100 of a unit, with the German decimal comma).
QString fileSizeText(qint64 bytes);

// Rows whose texts are made when they are asked for: a long list of rows that are computed from
// stored data costs one small item per row instead of a stored text per cell.
class ListRows {
public:
    virtual ~ListRows() = default;
    virtual int rowCount() const = 0;
    virtual QString text(int row, int column) const = 0;
    // Any other role of a cell (an icon, a value of the caller's); invalid: the cell has none.
    // What is set on a row itself comes first.
    virtual QVariant data(int /*row*/, int /*column*/, int /*role*/) const { return {}; }
};

class ListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    // Appends a column; a width in characters (> 0) sets its initial width. Returns its index.
    int addColumn(const QString& name, const QString& caption, int widthChars = 0,
                  Qt::Alignment alignment = Qt::AlignLeft);
    QStringList columnNames() const;
    int columnIndex(const QString& name) const; // without regard to case; -1 when absent
    QStringList columnCaptions() const;         // as shown now
    void setColumnCaption(int column, const QString& caption);

    void saveCaptions();
    void restoreCaptions();
    QStringList savedCaptions() const { return m_savedCaptions; }

    // Every column as wide as its widest text (caption included).
    void autoSize();

    // Appends a row; texts beyond the column count are dropped. The row's alignment follows its
    // columns'.
    QTreeWidgetItem* addRow(const QStringList& texts, const QVariant& data = {});
    // Appends many rows in one insertion (a long list is not laid out once per row).
    void addRows(const QList<QStringList>& rows);
    // Appends every row of `rows`; the view keeps the source as long as it lives.
    void addRows(std::shared_ptr<const ListRows> rows);
    // Every row goes, with the sources of rows made from them.
    void clearRows();
    QStringList rowTexts(int row) const;
    int rowCount() const { return topLevelItemCount(); }
    int currentRow() const;

    // The grey text an empty list shows in its middle (why it is empty, what to do); none by
    // default.
    void setEmptyText(const QString& text);
    QString emptyText() const { return m_emptyText; }

Q_SIGNALS:
    void columnClicked(int column);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTreeWidgetItem* makeRow(const QStringList& texts) const;

    QString m_emptyText;
    QStringList m_names;
    QStringList m_savedCaptions;
    QList<Qt::Alignment> m_alignments;
    std::vector<std::shared_ptr<const ListRows>> m_sources;
};

} // namespace orbi::ui
