/*
 * Walks a record source and keeps the record number of each row found; cells, edits and moves turn
 * a row back into its record through that list. findRows() extends the list from its last number,
 * whether a reload, a scrolling view or a search for a row or record asks for it. text() reads a
 * cell's record into a bounded cache of rows. Both borrow the source's one record pointer and put
 * it back through Excursion, while goToRow() and setData() leave it on the row's record. Changes
 * at the source come back through onNotify(), which drops what was kept and tells the view.
 */
#include "platform/ui/recordmodel.h"

#include "platform/ui/fieldbinder.h"

#include <QElapsedTimer>

#include <algorithm>
#include <optional>

namespace orbi::ui {

namespace {

// Reads with the table's record pointer elsewhere and puts it back, telling no one.
class Excursion {
public:
    // The record number is taken before notifications are suspended. The destructor goes back
    // first and lets them through last, so the return is as quiet as the reads.
    explicit Excursion(RecordSource* source) : m_source(source), m_saved(source->recNo())
    {
        m_source->suspendNotification();
    }
    ~Excursion()
    {
        // Quietly, as the reads it returns from: a destructor must not unwind, and a record that
        // cannot be gone back to is no fault of the row that was read.
        if (m_source->recNo() != m_saved)
            m_source->readQuietly([this] { m_source->goTo(m_saved); });
        m_source->resetNotification();
    }
    // A copy would go back and end the suspension a second time.
    Excursion(const Excursion&) = delete;
    Excursion& operator=(const Excursion&) = delete;

private:
    RecordSource* m_source;
    int m_saved;
};

} // namespace

RecordTableModel::RecordTableModel(RecordSource* source, const QStringList& fields, QObject* parent)
    : QAbstractTableModel(parent), m_source(source)
{
    if (!m_source)
        return;
    // m_fields and m_infos run in step: a name the source does not resolve is left out of both, so
    // one column number serves either list.
    for (const QString& f : (fields.isEmpty() ? m_source->fieldNames() : fields)) {
        const QString name = m_source->fieldName(f.trimmed());
        if (!name.isEmpty()) {
            m_fields << name;
            m_infos << m_source->fieldInfo(name);
        }
    }
    m_subscription = m_source->subscribe([this](int n, const QString& f) { onNotify(n, f); });
    reload();
}

RecordTableModel::~RecordTableModel() = default;

void RecordTableModel::reload()
{
    beginResetModel();
    m_recNos.clear();
    m_texts.clear();
    m_textOrder.clear();
    // Without a source there is nothing to find; counting the list as complete ends fetchUntil()
    // and rowOfRecord() at once.
    m_complete = m_source == nullptr;
    m_ascending = true;
    // Runs inside the reset: with m_recNos empty, findRows() announces no inserted rows, as the
    // reset covers them.
    findRows(kFirstRows, -1);
    endResetModel();
}

void RecordTableModel::findRows(int rows, int ms)
{
    if (m_complete || !m_source)
        return;
    QElapsedTimer clock;
    clock.start();
    QList<int> found;
    QString failure;
    {
        // The excursion ends with this block, before the rows are announced: a view that reacts to
        // the insertion finds the source on its former record.
        Excursion away(m_source);
        failure = m_source->readQuietly([&] {
            bool more = true;
            if (m_recNos.isEmpty())
                m_source->goTop();
            else
                more = m_source->goTo(m_recNos.last()) && m_source->skip(1);
            // Carries the order check across batches: a smaller number after a larger one, such as
            // 5 after 9, ends the binary search in rowFound() until the next reload().
            int last = m_recNos.isEmpty() ? 0 : m_recNos.last();
            while (more && !m_source->eof()) {
                const int recNo = m_source->recNo();
                if (recNo < last)
                    m_ascending = false;
                last = recNo;
                found << recNo;
                // Without a time (ms < 0) the walk stops at `rows`. With one, both must be
                // reached: for 1000 rows and 100 ms, neither 1000 rows after 30 ms nor 400 rows
                // after 100 ms end it.
                if (found.size() >= rows && (ms < 0 || clock.elapsed() >= ms))
                    break;
                more = m_source->skip(1);
            }
            // A batch that stops exactly on the last record leaves m_complete false; the next call
            // finds no row and sets it.
            if (!more || m_source->eof())
                m_complete = true;
        });
    }
    if (!failure.isEmpty()) {
        // The walk cannot go on past a record it cannot read: the rows found so far are shown.
        m_complete = true;
        failed(failure);
    }
    if (found.isEmpty())
        return;
    const bool resetting = m_recNos.isEmpty();
    if (!resetting)
        beginInsertRows({}, int(m_recNos.size()), int(m_recNos.size() + found.size()) - 1);
    m_recNos << found;
    if (!resetting)
        endInsertRows();
}

bool RecordTableModel::canFetchMore(const QModelIndex& parent) const
{
    // While reads are held the view is offered no more rows, but m_complete stays false, so the
    // rest can be found afterwards.
    return !parent.isValid() && !m_complete && m_source && !HeldReads::now();
}

void RecordTableModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid())
        findRows(kFirstRows, kFetchMs);
}

void RecordTableModel::fetchUntil(int row)
{
    // A pass either finds the rows still lacking or sets m_complete, so the loop ends. For row
    // 2500 with 1000 rows found it asks for 1501.
    while (!m_complete && row >= m_recNos.size())
        findRows(qMax(kFirstRows, row + 1 - int(m_recNos.size())), -1);
}

int RecordTableModel::rowFound(int recordNumber, bool* later) const
{
    *later = true;
    if (m_ascending) {
        // With records 3, 7 and 12 found, 8 stops at 12 and cannot come later, while 20 runs to
        // the end and may.
        const auto at = std::lower_bound(m_recNos.cbegin(), m_recNos.cend(), recordNumber);
        if (at != m_recNos.cend() && *at == recordNumber)
            return int(at - m_recNos.cbegin());
        // In record-number order a record before the last one found is not shown.
        *later = at == m_recNos.cend();
        return -1;
    }
    // Out of number order a miss says nothing about the rows still to come, so `later` stays true.
    return int(m_recNos.indexOf(recordNumber));
}

int RecordTableModel::rowOfRecord(int recordNumber)
{
    if (recordNumber <= 0)
        return -1;
    for (;;) {
        bool later = true;
        const int row = rowFound(recordNumber, &later);
        if (row >= 0 || !later || m_complete)
            return row;
        // In a table out of number order, a record that is not shown costs a walk to the table's
        // end before -1 is returned.
        findRows(kFirstRows, kFetchMs);
    }
}

// 0 stands for a row that is not there; goToRow() takes it as no record.
int RecordTableModel::recordOfRow(int row) const { return m_recNos.value(row, 0); }

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_recNos.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QString RecordTableModel::text(int row, int column) const
{
    // While reads are held, the texts read before, and no others (read when the view is painted
    // again).
    if (HeldReads::now() && !m_texts.contains(row))
        return {};
    Texts& t = textsOf(row);
    if (!t.read.testBit(column)) {
        if (HeldReads::now())
            return {};
        // The block of columns around this one, from its record.
        const int first = column - column % kColumnBlock;
        // Column 70 is read together with columns 64 to 127, or up to the last field when there
        // are fewer.
        const int last = qMin(int(m_fields.size()), first + kColumnBlock);
        const int recNo = m_recNos.at(row);
        std::optional<Excursion> away;
        // The current record's row is read where the pointer stands, without an excursion.
        if (m_source->recNo() != recNo)
            away.emplace(m_source);
        bool there = true;
        const QString failure = m_source->readQuietly([&] {
            // The record number is compared as well, so that texts of another record are not kept
            // under this row.
            if (away && (!m_source->goTo(recNo) || m_source->recNo() != recNo)) {
                there = false;
                return;
            }
            for (int c = first; c < last; ++c) {
                if (t.read.testBit(c))
                    continue;
                t.texts[c] = FieldBinder::displayText(m_source->fieldGet(m_fields.at(c)), m_infos.at(c));
                t.read.setBit(c);
            }
        });
        if (!failure.isEmpty()) {
            // Nothing of the record is trusted, also what was read before the failure.
            t.unreadable = true;
            t.texts.fill(unreadableText());
            // With every bit set the cells are served from the cache, and the record is not tried
            // again until the row is forgotten or displaced.
            t.read.fill(true);
            failed(failure);
        } else if (!there) {
            // No bit was set here, so the next request for the cell tries the record again.
            return {};
        }
    }
    return t.texts.at(column);
}

// The reference holds only until the cache next gains or loses a row.
RecordTableModel::Texts& RecordTableModel::textsOf(int row) const
{
    auto it = m_texts.find(row);
    if (it == m_texts.end()) {
        // The row entered first goes, not the one unused longest. m_textOrder holds the same rows
        // as m_texts, each once.
        if (m_texts.size() >= kCachedRows) {
            m_texts.remove(m_textOrder.front());
            m_textOrder.pop_front();
        }
        it = m_texts.insert(row, Texts{QStringList(m_fields.size()), QBitArray(m_fields.size())});
        m_textOrder.push_back(row);
    }
    return it.value();
}

void RecordTableModel::goToRow(int row)
{
    const int recNo = recordOfRow(row);
    if (!m_source || recNo <= 0 || m_source->recNo() == recNo)
        return;
    const QString failure = m_source->readQuietly([&] { m_source->goTo(recNo); });
    if (failure.isEmpty())
        return;
    Texts& t = textsOf(row);
    t.unreadable = true;
    t.texts.fill(unreadableText());
    t.read.fill(true);
    if (!m_fields.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
    failed(failure);
}

const QString& RecordTableModel::unreadableText()
{
    static const QString text = QStringLiteral("<nicht lesbar>");
    return text;
}

bool RecordTableModel::isUnreadable(int row) const
{
    // Looks without making an entry, so the answer is false again once the row has left the cache.
    const auto it = m_texts.constFind(row);
    return it != m_texts.cend() && it->unreadable;
}

void RecordTableModel::failed(const QString& reason) const
{
    if (m_told)
        return;
    // Set before the signal, so a failure met while a slot runs is not told again. reload() does
    // not clear it.
    m_told = true;
    Q_EMIT const_cast<RecordTableModel*>(this)->unreadable(reason);
}

void RecordTableModel::forget(int row) const
{
    // The row must leave both containers: a number left in m_textOrder would later push out the
    // texts read anew for that row.
    if (m_texts.remove(row))
        m_textOrder.erase(std::find(m_textOrder.begin(), m_textOrder.end(), row));
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!m_source || !index.isValid() || index.row() >= m_recNos.size() || index.column() >= m_fields.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        const QChar t = m_infos.at(index.column()).type.toUpper();
        const bool number = t == QLatin1Char('N') || t == QLatin1Char('F');
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Rows are headed by their record number, not by their position in the view.
    if (orientation == Qt::Vertical)
        return recordOfRow(section);
    if (section < 0 || section >= m_fields.size())
        return {};
    const QString caption = m_infos.at(section).caption;
    return caption.isEmpty() ? m_fields.at(section) : caption;
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_source || role != Qt::EditRole || !index.isValid() || index.row() >= m_recNos.size())
        return false;
    const int recNo = m_recNos.at(index.row());
    const QString field = m_fields.at(index.column());
    // The edited record becomes the current one and stays so, as the source writes to the record
    // it stands on.
    if (m_source->recNo() != recNo && !m_source->goTo(recNo))
        return false;
    const QVariant current = m_source->fieldGet(field);
    const QVariant v = FieldBinder::valueFromText(value.toString(), m_infos.at(index.column()), current);
    if (!v.isValid() || !m_source->fieldPut(field, v))
        return false;
    // The view's refresh comes from this notification: onNotify() forgets the row's texts and
    // emits dataChanged().
    m_source->notify(FieldSource::FieldChange, field);
    return true;
}

void RecordTableModel::onNotify(int notification, const QString& field)
{
    switch (notification) {
    case FieldSource::Close:
        // The source is dropped inside the reset, so views that ask again find no rows and nothing
        // to fetch. The columns stay.
        beginResetModel();
        m_subscription.reset();
        m_source = nullptr;
        m_recNos.clear();
        m_texts.clear();
        m_textOrder.clear();
        m_complete = true;
        endResetModel();
        break;
    case FieldSource::FileChange:
        reload();
        break;
    case FieldSource::FieldChange: {
        // The current record's field changed: its cells are read again.
        bool later = true;
        const int row = rowFound(m_source->recNo(), &later);
        if (row < 0 || m_fields.isEmpty())
            break;
        forget(row);
        // A field that is not among the columns gives -1, and the whole row is announced as
        // changed.
        const int col = int(m_fields.indexOf(m_source->fieldName(field)));
        Q_EMIT dataChanged(index(row, col >= 0 ? col : 0), index(row, col >= 0 ? col : int(m_fields.size()) - 1));
        break;
    }
    default:
        break;
    }
}

} // namespace orbi::ui
