#include "platform/ui/recordmodel.h"

#include "platform/ui/fieldbinder.h"

namespace orbi::ui {

RecordTableModel::RecordTableModel(RecordSource* source, const QStringList& fields, QObject* parent)
    : QAbstractTableModel(parent), m_source(source)
{
    if (!m_source)
        return;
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
    m_rows.clear();
    if (m_source) {
        const int saved = m_source->recNo();
        m_source->suspendNotification();
        m_source->goTop();
        while (!m_source->eof()) {
            QStringList texts;
            for (int i = 0; i < m_fields.size(); ++i)
                texts << FieldBinder::displayText(m_source->fieldGet(m_fields.at(i)), m_infos.at(i));
            m_recNos << m_source->recNo();
            m_rows << texts;
            if (!m_source->skip(1))
                break;
        }
        m_source->goTo(saved);
        m_source->resetNotification();
    }
    endResetModel();
}

int RecordTableModel::rowOfRecord(int recordNumber) const { return int(m_recNos.indexOf(recordNumber)); }

int RecordTableModel::recordOfRow(int row) const { return m_recNos.value(row, 0); }

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_fields.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_rows.at(index.row()).value(index.column());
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
    if (!m_source || role != Qt::EditRole || !index.isValid() || index.row() >= m_rows.size())
        return false;
    const int recNo = m_recNos.at(index.row());
    const QString field = m_fields.at(index.column());
    if (m_source->recNo() != recNo && !m_source->goTo(recNo))
        return false;
    const QVariant current = m_source->fieldGet(field);
    const QVariant v = FieldBinder::valueFromText(value.toString(), m_infos.at(index.column()), current);
    if (!v.isValid() || !m_source->fieldPut(field, v))
        return false;
    m_source->notify(FieldSource::FieldChange, field);
    return true;
}

void RecordTableModel::onNotify(int notification, const QString& field)
{
    switch (notification) {
    case FieldSource::Close:
        beginResetModel();
        m_subscription.reset();
        m_source = nullptr;
        m_rows.clear();
        m_recNos.clear();
        endResetModel();
        break;
    case FieldSource::FileChange:
        reload();
        break;
    case FieldSource::FieldChange: {
        // The current record's field changed: refresh its cell.
        const int row = rowOfRecord(m_source->recNo());
        const int col = int(m_fields.indexOf(m_source->fieldName(field)));
        if (row < 0 || m_fields.isEmpty())
            break;
        for (int c = 0; c < m_fields.size(); ++c) {
            if (col >= 0 && c != col)
                continue;
            m_rows[row][c] = FieldBinder::displayText(m_source->fieldGet(m_fields.at(c)), m_infos.at(c));
        }
        Q_EMIT dataChanged(index(row, col >= 0 ? col : 0), index(row, col >= 0 ? col : int(m_fields.size()) - 1));
        break;
    }
    default:
        break;
    }
}

} // namespace orbi::ui
