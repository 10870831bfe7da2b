#include "platform/ui/listview.h"

#include <QFontMetrics>
#include <QHeaderView>

namespace orbi::ui {

ListView::ListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setColumnCount(0);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, &ListView::columnClicked);
}

int ListView::addColumn(const QString& name, const QString& caption, int widthChars, Qt::Alignment alignment)
{
    const int index = int(m_names.size());
    m_names << name;
    m_alignments << alignment;
    setColumnCount(index + 1);
    QTreeWidgetItem* h = headerItem();
    h->setText(index, caption);
    h->setTextAlignment(index, alignment | Qt::AlignVCenter);
    if (widthChars > 0) {
        // Never narrower than its caption (with room for the sort marker): a cut header says
        // nothing.
        const int forText = widthChars * QFontMetrics(font()).averageCharWidth() + 2 * frameWidth() + 8;
        setColumnWidth(index, qMax(forText, header()->sectionSizeHint(index)));
    }
    return index;
}

QStringList ListView::columnNames() const { return m_names; }

int ListView::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList ListView::columnCaptions() const
{
    QStringList r;
    for (int i = 0; i < columnCount(); ++i)
        r << headerItem()->text(i);
    return r;
}

void ListView::setColumnCaption(int column, const QString& caption)
{
    if (column >= 0 && column < columnCount())
        headerItem()->setText(column, caption);
}

void ListView::saveCaptions() { m_savedCaptions = columnCaptions(); }

void ListView::restoreCaptions()
{
    for (int i = 0; i < m_savedCaptions.size() && i < columnCount(); ++i)
        headerItem()->setText(i, m_savedCaptions.at(i));
}

void ListView::autoSize()
{
    for (int i = 0; i < columnCount(); ++i)
        resizeColumnToContents(i);
}

QTreeWidgetItem* ListView::addRow(const QStringList& texts, const QVariant& data)
{
    auto* item = new QTreeWidgetItem;
    for (int i = 0; i < texts.size() && i < columnCount(); ++i) {
        item->setText(i, texts.at(i));
        item->setTextAlignment(i, m_alignments.value(i, Qt::AlignLeft) | Qt::AlignVCenter);
    }
    if (data.isValid())
        item->setData(0, Qt::UserRole, data);
    addTopLevelItem(item);
    return item;
}

QStringList ListView::rowTexts(int row) const
{
    QStringList r;
    const QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return r;
    for (int i = 0; i < columnCount(); ++i)
        r << item->text(i);
    return r;
}

int ListView::currentRow() const
{
    return currentItem() ? indexOfTopLevelItem(currentItem()) : -1;
}

} // namespace orbi::ui
