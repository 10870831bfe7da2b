#include "platform/ui/listview.h"

#include <QStyle>

#include <iterator>
#include <QStyledItemDelegate>

#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QSet>

namespace orbi::ui {

namespace {

// A line of a ListRows source: its texts come from the source, its alignment from its column.
class SourceRow final : public QTreeWidgetItem {
public:
    SourceRow(const ListRows* source, int row, const QList<Qt::Alignment>* alignments)
        : m_source(source), m_alignments(alignments), m_row(row)
    {
    }

    QVariant data(int column, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (column >= 0 && column < m_alignments->size())
                return m_source->text(m_row, column);
        } else if (role == Qt::TextAlignmentRole && column >= 0 && column < m_alignments->size()) {
            return int(m_alignments->at(column) | Qt::AlignVCenter);
        }
        if (QVariant set = QTreeWidgetItem::data(column, role); set.isValid())
            return set;
        return m_source->data(m_row, column, role);
    }

private:
    const ListRows* m_source;
    const QList<Qt::Alignment>* m_alignments;
    int m_row;
};

// Table texts arrive padded with blanks to their field's width. The blanks show nothing, but a
// padded text that is wider than its column would end in "..." after its last visible letter.
class UnpaddedTexts final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        if (value.typeId() != QMetaType::QString)
            return QStyledItemDelegate::displayText(value, locale);
        QString text = value.toString();
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
            --end;
        text.truncate(end);
        return text;
    }
};

// Rows measured when the columns are sized to their contents (a longer list is sized by its
// first rows).
constexpr int kMeasuredRows = 2000;

} // namespace

QString fileSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 Bytes").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit + 1 < int(std::size(units))) {
        value /= 1024.0;
        ++unit;
    }
    // Below 100 a decimal says something; it is rounded as shown, so 99.96 KB reads "100 KB".
    QString number = value < 99.95 ? QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','))
                                   : QString::number(qRound64(value));
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

ListView::ListView(QWidget* parent) : QTreeWidget(parent)
{
    setItemDelegate(new UnpaddedTexts(this));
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
        // Digits are wider than the font's average character, and a code of as many digits as
        // the column is meant for must not end in "...": the wider of the two, plus the cell's margins.
        const QFontMetrics metrics(font());
        const int perChar = qMax(metrics.averageCharWidth(), metrics.horizontalAdvance(QLatin1Char('0')));
        const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 2 * frameWidth() + 8;
        const int forText = widthChars * perChar + margin;
        setColumnWidth(index, qMax(forText, header()->sectionSizeHint(index)));
    }
    return index;
}

QStringList ListView::columnNames() const { return m_names; }

void ListView::setEmptyText(const QString& text)
{
    m_emptyText = text;
    viewport()->update();
}

void ListView::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    if (topLevelItemCount() > 0 || m_emptyText.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int margin = fontMetrics().height();
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_emptyText);
}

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
    // Every row counts, not only those the view shows at the moment: a wide entry further down
    // must not be cut either.
    // Rows by their number: the index of an item is looked for among all rows, from the last.
    // A text met before in the column, with the same icon and nothing else of its own (a font,
    // a check box, a size), is as wide as before: a column of dates or times is measured a few
    // times, not once per row (each measure lays the text out anew).
    const int rows = qMin(topLevelItemCount(), kMeasuredRows);
    const QAbstractItemModel* m = model();
    for (int c = 0; c < columnCount(); ++c) {
        int width = header()->isHidden() ? 0 : header()->sectionSizeHint(c);
        QSet<QString> measured;
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = m->index(r, c);
            const QVariant icon = m->data(index, Qt::DecorationRole);
            if (!m->data(index, Qt::FontRole).isValid() && !m->data(index, Qt::CheckStateRole).isValid()
                && !m->data(index, Qt::SizeHintRole).isValid()
                && (!icon.isValid() || icon.typeId() == QMetaType::QIcon)) {
                QString key = m->data(index, Qt::DisplayRole).toString();
                key += QChar(0);
                if (icon.isValid())
                    key += QString::number(icon.value<QIcon>().cacheKey());
                if (measured.contains(key))
                    continue;
                measured.insert(key);
            }
            width = qMax(width, sizeHintForIndex(index).width());
        }
        setColumnWidth(c, width);
    }
}

QTreeWidgetItem* ListView::makeRow(const QStringList& texts) const
{
    auto* item = new QTreeWidgetItem;
    for (int i = 0; i < texts.size() && i < columnCount(); ++i) {
        item->setText(i, texts.at(i));
        item->setTextAlignment(i, m_alignments.value(i, Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return item;
}

QTreeWidgetItem* ListView::addRow(const QStringList& texts, const QVariant& data)
{
    QTreeWidgetItem* item = makeRow(texts);
    if (data.isValid())
        item->setData(0, Qt::UserRole, data);
    addTopLevelItem(item);
    return item;
}

void ListView::addRows(const QList<QStringList>& rows)
{
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const QStringList& texts : rows)
        items << makeRow(texts);
    addTopLevelItems(items);
}

void ListView::addRows(std::shared_ptr<const ListRows> rows)
{
    if (!rows)
        return;
    // Sources whose lines were all cleared away are no longer read.
    if (topLevelItemCount() == 0)
        m_sources.clear();
    const int count = rows->rowCount();
    QList<QTreeWidgetItem*> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items << new SourceRow(rows.get(), i, &m_alignments);
    m_sources.push_back(std::move(rows));
    addTopLevelItems(items);
}

void ListView::clearRows()
{
    clear();
    m_sources.clear();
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
