#pragma once
// A table's records as a Qt model: the browse view of a data window. Rows are the records in the
// table's order, columns its fields; a cell edit writes the field of that record.
//
// Nothing is read ahead of the view: the rows are found a batch at a time as the view scrolls on
// (only their record numbers are kept), and a cell reads its record when it is shown, its texts
// kept for a few hundred rows and in blocks of columns. Opening a table of a million records or
// thousands of fields costs what one screen of it costs.
//
// The view reads while it paints, so a record that cannot be read (a table cut or damaged under
// the open window) must not end the paint: the reads go through the source's quiet road, a row
// whose record fails shows kUnreadable in its cells, the rows after a failed walk are not
// found, and the first failure is told once (unreadable()) for the window to say after the paint.
#include "platform/uicore/fieldsource.h"

#include <QAbstractTableModel>
#include <QBitArray>
#include <QHash>
#include <QList>
#include <QStringList>

#include <deque>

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

    // Forgets the rows and texts read so far (the table changed as a whole) and finds the first
    // rows again; the current record stays current.
    void reload();
    // The row of a record, found among the rows so far or further on; -1 when it is not shown.
    int rowOfRecord(int recordNumber);
    int recordOfRow(int row) const;
    // Whether every row of the table has been found (rowCount() is then the table's).
    bool allRowsFound() const { return m_complete; }
    // Finds rows on until `row` is among them or the table ends.
    void fetchUntil(int row);
    // Makes the row's record the source's current one (the view's current row moved) on the quiet
    // road: when the record cannot be read there (the move's listeners read it: the window's
    // fields, which then stay empty), the row is marked as one the view could not read, and the
    // failure is told as the view's are (once).
    void goToRow(int row);

    // Rows found in one step: the first screen at once, further on what a tenth of a second of
    // reading gives.
    static constexpr int kFirstRows = 1000;
    static constexpr int kFetchMs = 100;
    // Rows whose texts are kept, and the columns read together.
    static constexpr int kCachedRows = 512;
    static constexpr int kColumnBlock = 64;
    // What a cell of a record that cannot be read shows.
    static const QString& unreadableText();
    // Whether the row's record could not be read when its cells were last read.
    bool isUnreadable(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    // The first read of a record that failed (once per model), with what the source said; for
    // the window to tell the user after the paint.
    void unreadable(const QString& reason);

private:
    struct Texts {
        QStringList texts;
        QBitArray read;
        bool unreadable = false;
    };
    void failed(const QString& reason) const;
    void onNotify(int notification, const QString& field);
    // Walks the table on from the last row found, for at most `rows` rows or `ms` milliseconds.
    void findRows(int rows, int ms);
    QString text(int row, int column) const;
    // The kept texts of a row, made (and an old row's forgotten) when there are none.
    Texts& textsOf(int row) const;
    // The row of a record among the rows found so far, or -1; `later` tells whether it may still
    // come further on.
    int rowFound(int recordNumber, bool* later) const;
    void forget(int row) const;

    RecordSource* m_source = nullptr;
    FieldSource::Subscription m_subscription;
    QStringList m_fields;
    QList<FieldInfo> m_infos;
    QList<int> m_recNos;
    bool m_complete = false;
    bool m_ascending = true; // the rows found are in record-number order (a binary search finds a record)
    mutable QHash<int, Texts> m_texts;
    mutable std::deque<int> m_textOrder;
    bool m_editable = true;
    mutable bool m_told = false; // unreadable() was sent
};

} // namespace orbi::ui
