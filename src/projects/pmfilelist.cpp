/*
 * Shows a list of files through a tree view and a list view that share one item model and one
 * selection model, so both hold the same rows and the same choice. Rows enter through setRows,
 * which sorts them, rebuilds the model and selects the earlier name again. User actions leave as
 * signals, partly from the selection model and partly from an event filter on the two viewports.
 * While the code itself moves the selection, m_silent keeps those moves from being announced as
 * choices.
 */
#include "projects/pmfilelist.h"

#include "shell/wdtainfo.h"

#include "core/funApp.h"
#include "maker/mydir.h"
#include "platform/ui/listview.h"

#include <algorithm>

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace orbi::shell {

namespace {

// NameRole keeps the name exactly as given, for lookups; SortRole keeps the key the model
// compares, so the shown texts can be formatted freely without disturbing the order.
enum { NameRole = Qt::UserRole + 1, SortRole };
constexpr int kDataColumns = 4; // NAME, GROESSE, DATUM, UHRZEIT
// Rows measured when the columns are sized (a longer list is sized by its first rows).
constexpr int kMeasuredRows = 2000;

} // namespace

PMFILELIST::PMFILELIST(QWidget* parent) : QWidget(parent)
{
    m_model = new QStandardItemModel(0, kDataColumns, this);
    m_model->setSortRole(SortRole);
    m_details = new QTreeView(this);
    m_details->setModel(m_model);
    m_details->setRootIsDecorated(false);
    m_details->setUniformRowHeights(true);
    m_details->setSelectionMode(QAbstractItemView::SingleSelection);
    m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_details->setAllColumnsShowFocus(true);
    m_icons = new QListView(this);
    m_icons->setModel(m_model);
    // Has to follow both setModel calls: setModel gives a view a fresh selection model, and a
    // shared one must belong to the same item model.
    m_icons->setSelectionModel(m_details->selectionModel());
    m_icons->setSelectionMode(QAbstractItemView::SingleSelection);
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setWrapping(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_details);
    layout->addWidget(m_icons);
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(m_details), static_cast<QAbstractItemView*>(m_icons)}) {
        // Mouse and drag events arrive at the viewport, not at the view around it. The filter sees
        // them before the view reacts, which eventFilter relies on when it compares a click with
        // the current row.
        v->viewport()->installEventFilter(this);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QWidget::customContextMenuRequested, this,
                [this, v](const QPoint& pos) { Q_EMIT contextMenuWanted(v->viewport()->mapToGlobal(pos)); });
        connect(v, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { Q_EMIT activated(nameAt(index.row())); });
    }
    connect(m_details->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // An emptied model or a cleared selection reports an invalid current index, which
                // is no choice by the user.
                if (m_silent || !current.isValid())
                    return;
                Q_EMIT chosen(nameAt(current.row()));
            });
    // Comes last because setView shows and hides both views and activates the layout, so all three
    // must exist.
    setView(Details);
}

const QStringList& PMFILELIST::viewButtons()
{
    static const QStringList buttons = {QStringLiteral("RB_GROSS"), QStringLiteral("RB_KLEIN"), QStringLiteral("RB_LISTE"),
                                        QStringLiteral("RB_DETAIL")};
    return buttons;
}

int PMFILELIST::viewOfButton(const QString& name)
{
    // An unknown name has index -1 and so gives 0, which setView ignores. " rb_liste " is trimmed
    // and upper-cased, found at index 2 and gives 3, the value of List.
    return int(viewButtons().indexOf(name.trimmed().toUpper())) + 1;
}

QList<PMFILELIST::Row> PMFILELIST::rowsOf(const QString& directory, const QString& mask)
{
    QList<Row> rows;
    if (directory.trimmed().isEmpty())
        return rows;
    // Directory and mask are joined as they are, so the directory has to bring its own closing
    // separator.
    for (const maker::MYDIRROW& r : maker::MyDir(directory.trimmed() + mask.trimmed()))
        rows.append({r.name, r.size, r.date, r.time});
    return rows;
}

QStringList PMFILELIST::fileCaptions()
{
    return {core::GETRESSTRING(QStringLiteral("Name"), 61005), core::GETRESSTRING(QStringLiteral("Größe"), 61006),
            core::GETRESSTRING(QStringLiteral("Geändert am"), 61007),
            core::GETRESSTRING(QStringLiteral("Geändert um"), 61008)};
}

void PMFILELIST::setColumnCaptions(const QStringList& captions)
{
    // The count never falls below the four data columns, even with fewer captions. Six captions
    // give six columns, and setRows fills the last two with empty items.
    m_model->setColumnCount(std::max(kDataColumns, int(captions.size())));
    m_model->setHorizontalHeaderLabels(captions);
    // Lines the captions up with the right-aligned entries that setRows makes; the name and the
    // additional columns keep the default alignment.
    for (int c = 1; c < kDataColumns && c < m_model->columnCount(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
}

QStringList PMFILELIST::columnCaptions() const
{
    QStringList out;
    for (int c = 0; c < m_model->columnCount(); ++c)
        out << m_model->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Switching sorting on starts with ascending names, whatever the header showed before. Switching
// it off leaves the present rows where they are; the next setRows brings them back into name
// order.
void PMFILELIST::setSortable(bool on)
{
    m_details->setSortingEnabled(on);
    if (on)
        m_details->sortByColumn(0, Qt::AscendingOrder);
    // The sorted column needs room for the arrow, so the widths change with each new sort column.
    // The flag keeps repeated calls from connecting the fit a second time.
    if (on && !m_fitOnSort) {
        m_fitOnSort = true;
        connect(m_details->header(), &QHeaderView::sortIndicatorChanged, this, [this] { fitColumns(); });
    }
}

void PMFILELIST::fitColumns()
{
    // Each column as wide as its widest entry and its caption; only the sorted column keeps room
    // for the sort arrow (the toolkit keeps it beside every caption, which pushes the last column
    // out of a list of the drawings page's width).
    QHeaderView* header = m_details->header();
    const int arrow = header->isSortIndicatorShown()
                          ? header->sizeHint().height() + style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header)
                          : 0;
    const int rows = qMin(m_model->rowCount(), kMeasuredRows);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // The header's hint includes the arrow, so it is taken off here and given back to the
        // sorted column alone. With a hint of 90 and an arrow of 28, an unsorted column starts at
        // 62 and the sorted one at 90; an entry 75 wide then widens only the first.
        int width = header->sectionSizeHint(c) - arrow;
        if (c == header->sortIndicatorSection())
            width += arrow;
        for (int r = 0; r < rows; ++r)
            width = qMax(width, m_details->sizeHintForIndex(m_model->index(r, c)).width());
        m_details->setColumnWidth(c, width);
    }
}

void PMFILELIST::setDropsAccepted(bool on, QWidget* page)
{
    m_drops = on;
    // The page is remembered, so a later call without one still switches its drops on or off. The
    // same page given again gets no second filter installation.
    if (page && page != m_dropPage) {
        m_dropPage = page;
        page->installEventFilter(this);
    }
    if (m_dropPage)
        m_dropPage->setAcceptDrops(on);
    applyDrops();
}

// Only lets drag events reach the views and their viewports; eventFilter takes the URLs itself,
// before the view could offer them to the model.
void PMFILELIST::applyDrops()
{
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(m_details), static_cast<QAbstractItemView*>(m_icons)}) {
        v->setDragDropMode(m_drops ? QAbstractItemView::DropOnly : QAbstractItemView::NoDragDrop);
        v->setAcceptDrops(m_drops);
        v->viewport()->setAcceptDrops(m_drops);
    }
}

void PMFILELIST::setRows(const QList<Row>& rowsIn, const QIcon& icon)
{
    QList<Row> rows = rowsIn;
    // The stable sort leaves names that differ only in case in the order they came in.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
    // Has to be read before the rows are removed, because the selection goes with them.
    const QString selected = currentName();
    const int columns = std::max(kDataColumns, m_model->columnCount());
    // Removing rows moves the current index, and each such move would otherwise go out as
    // chosen().
    m_silent = true;
    m_model->removeRows(0, m_model->rowCount());
    for (const Row& r : rows) {
        QList<QStandardItem*> items;
        auto* name = new QStandardItem(icon, r.name);
        name->setData(r.name, NameRole);
        name->setData(r.name.toLower(), SortRole);
        items << name;
        // Each pair is the shown text and its sort key. Sizes compare as numbers, so 900 comes
        // before 12000, which as text would be the other way round. The date key puts the year
        // first and appends the time, so files of one day are ordered by time.
        const QList<QPair<QString, QVariant>> values{{ui::fileSizeText(r.size), r.size},
                                                     {DATETEXT(r.date), r.date.toString(Qt::ISODate) + r.time},
                                                     {r.time, r.time}};
        for (const auto& [text, key] : values) {
            auto* item = new QStandardItem(text);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setData(key, SortRole);
            items << item;
        }
        while (items.size() < columns)
            items << new QStandardItem;
        m_model->appendRow(items);
    }
    // The rows were appended in name order; this applies the column and direction the user last
    // picked, so a reload keeps them.
    if (m_details->isSortingEnabled())
        m_model->sort(m_details->header()->sortIndicatorSection(), m_details->header()->sortIndicatorOrder());
    fitColumns();
    // If the name is gone the selection ends up empty, and no signal says so: a caller that
    // depends on the choice has to ask currentName() afterwards.
    if (!selected.isEmpty())
        select(selected);
    m_silent = false;
}

int PMFILELIST::rowCount() const { return m_model->rowCount(); }

// A row outside the list, such as -1, gives an empty name, since an invalid index holds no data.
QString PMFILELIST::nameAt(int row) const { return m_model->index(row, 0).data(NameRole).toString(); }

QStringList PMFILELIST::rowTexts(int row) const
{
    QStringList out;
    for (int c = 0; c < m_model->columnCount(); ++c)
        out << m_model->index(row, c).data().toString();
    return out;
}

QStringList PMFILELIST::names() const
{
    QStringList out;
    for (int r = 0; r < rowCount(); ++r)
        out << nameAt(r);
    return out;
}

// Case counts here although the sort ignores it: "PLAN.TXT" does not find "plan.txt". Of several
// equal names the first row is returned.
int PMFILELIST::rowOf(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    for (int r = 0; r < rowCount(); ++r)
        if (nameAt(r) == name)
            return r;
    return -1;
}

void PMFILELIST::setView(int view)
{
    // Values outside 1 to 4 leave the view as it is, including the 0 that viewOfButton returns for
    // an unknown button.
    if (view < LargeIcons || view > Details)
        return;
    m_view = view;
    const bool details = view == Details;
    m_details->setVisible(details);
    m_icons->setVisible(!details);
    // The shown view takes the whole list at once, not only when the layout's posted request comes.
    if (layout())
        layout()->activate();
    if (!details) {
        const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
        const int large = style()->pixelMetric(QStyle::PM_LargeIconSize);
        // Small icons and the list both use ListMode and differ only in their flow, set next;
        // IconMode is for the large icons.
        m_icons->setViewMode(view == LargeIcons ? QListView::IconMode : QListView::ListMode);
        // Small icons run in rows, the list in columns.
        m_icons->setFlow(view == List ? QListView::TopToBottom : QListView::LeftToRight);
        m_icons->setIconSize(view == LargeIcons ? QSize(large, large) : QSize(small, small));
        m_icons->setWrapping(true);
        m_icons->setMovement(QListView::Static);
        // A static icon view refuses drops of its own accord.
        applyDrops();
    }
}

QAbstractItemView* PMFILELIST::activeView() const
{
    return m_view == Details ? static_cast<QAbstractItemView*>(m_details) : static_cast<QAbstractItemView*>(m_icons);
}

QString PMFILELIST::currentName() const
{
    const QModelIndexList rows = m_details->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : nameAt(rows.first().row());
}

bool PMFILELIST::select(const QString& name)
{
    // The earlier state is put back instead of plain false, because setRows calls this while it is
    // still silent itself.
    const bool silent = m_silent;
    m_silent = true;
    const int row = rowOf(name);
    QItemSelectionModel* sel = m_details->selectionModel();
    if (row < 0) {
        sel->clear();
    } else {
        const QModelIndex index = m_model->index(row, 0);
        // The Rows flag selects every column of the row; selectedRows(), which currentName() uses,
        // counts only rows selected as a whole.
        sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_details->scrollTo(index);
    }
    m_silent = silent;
    return row >= 0;
}

QAbstractItemView* PMFILELIST::viewOf(QObject* viewport) const
{
    if (viewport == m_details->viewport())
        return m_details;
    if (viewport == m_icons->viewport())
        return m_icons;
    return nullptr;
}

// Clicks are only observed and passed on, so the view still selects as usual. Only accepted drags
// and drops return true and end here. For events of the drop page the view is null, and its mouse
// clicks are ignored.
bool PMFILELIST::eventFilter(QObject* watched, QEvent* event)
{
    QAbstractItemView* view = viewOf(watched);
    if (!view && (!m_dropPage || watched != m_dropPage))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (!view)
            break;
        const QModelIndex index = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        const int row = index.isValid() ? index.row() : -1;
        if (event->type() == QEvent::MouseButtonDblClick) {
            Q_EMIT doubleClicked(row);
            break;
        }
        Q_EMIT pressed(row);
        // A press on another row is announced later by currentRowChanged, once the view has
        // handled it. That signal stays quiet for a press beside the items or on the current row,
        // so these two cases are sent from here.
        if (row < 0)
            Q_EMIT chosen(QString());
        // A click on the item that is selected already chooses it again (what follows the
        // choice is brought up to date).
        else if (row == m_details->selectionModel()->currentIndex().row() && !currentName().isEmpty())
            Q_EMIT chosen(nameAt(row));
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag-enter event is derived from the drag-move event, so one cast serves both.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (m_drops && drag->mimeData() && drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (m_drops && drop->mimeData() && drop->mimeData()->hasUrls()) {
            drop->acceptProposedAction();
            Q_EMIT dropped(drop->mimeData()->urls());
            return true;
        }
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orbi::shell
