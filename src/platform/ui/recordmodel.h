#pragma once
// A table's records as a Qt model: the browse view of a data window. Rows are the records in the
// table's order (read once, and again on reload), columns its fields; a cell edit writes the field
// of that record.
#include "platform/uicore/fieldsource.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace orbi::ui {

class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `fields` empty: all fields of the table.
    explicit RecordTableModel(RecordSource* source, const QStringList& fields = {}, QObject* parent = nullptr);
    ~RecordTableModel() override;

    RecordSource* source() const { return m_source; }
    QStringList fields() const { return m_fields; }
    void setEditable(bool editable) { m_editable = editable; }

    // Reads every record again (the table changed as a whole); the current record stays current.
    void reload();
    int rowOfRecord(int recordNumber) const;
    int recordOfRow(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void onNotify(int notification, const QString& field);

    RecordSource* m_source = nullptr;
    FieldSource::Subscription m_subscription;
    QStringList m_fields;
    QList<FieldInfo> m_infos;
    QList<int> m_recNos;
    QList<QStringList> m_rows;
    bool m_editable = true;
};

} // namespace orbi::ui
