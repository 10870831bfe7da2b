#pragma once
// What the data windows need of their table server, and the servers that provide it.
//
// `DataServer` is the record source a data window works on: the fields and moves of
// orbi::ui::RecordSource plus the record commands of the window base (lock, commit, unlock,
// buffered save, append, delete, positional field access, last record). The table classes of the
// system (MYSERVER and its subclasses) reach the windows through `ServerSource`; `MemoryServer`
// keeps its records in memory (windows on computed rows, and tests).
//
// Notifications: a server tells its windows RecordChange after every move, append and copy, and
// FileChange when rows were added or deleted, so bound controls and browse views follow.
#include "platform/base/service.h"
#include "platform/uicore/fieldsource.h"
#include "platform/xbase/error.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orbi::maker {
class MYSERVER;
}

namespace orbi::core {

// The record commands can be refused: another workstation holds the lock they need (past the
// engine's one bound), or deleted the record since this one read it. A refused call changes
// nothing, answers false and keeps why (refused(), failure()); the caller tells the planner. An
// error of the table that is no refusal has gone to the error handler in force, which said it.
class DataServer : public orbi::ui::RecordSource {
public:
    // Locks the current record for this user; false when it cannot be locked.
    [[nodiscard]] bool lockRecord() { return lockCurrent(); }
    // Hands the buffered changes of the current record (locked) to the file; refused when
    // another workstation deleted the record since this one read it: nothing is written.
    [[nodiscard]] bool commit() { return commitCurrent(); }
    // Releases every lock of this user on the table. Never refused.
    virtual void unlock() = 0;
    // The buffered save of the table class: lock, write, commit, unlock.
    [[nodiscard]] bool saveRecord() { return saveCurrent(); }
    // A new blank record that becomes current; false when none could be appended.
    [[nodiscard]] bool append() { return appendBlank(); }
    // Marks the current record deleted.
    [[nodiscard]] bool deleteRecord() { return deleteCurrent(); }
    // Whether the last record command that answered false was refused, and why it failed (the
    // refusal naming file and record, or the table's error); nullopt when nothing says.
    virtual bool refused() const { return false; }
    virtual std::optional<xbase::Error> failure() const { return std::nullopt; }
    // Drops the buffered changes of the current record and shows it as the file holds it.
    virtual void refresh() {}

protected:
    // What the record commands above do. The commands are no virtual functions themselves: the
    // compiler holds a caller to reading their answer only where the call is not virtual.
    virtual bool lockCurrent() = 0;
    virtual bool commitCurrent() = 0;
    virtual bool saveCurrent() = 0;
    virtual bool appendBlank() = 0;
    virtual bool deleteCurrent() = 0;

public:
    // Number of fields; fields are numbered from 1 in the positional access.
    virtual int fieldCount() const = 0;
    virtual QVariant fieldGetAt(int position) const;
    virtual bool fieldPutAt(int position, const QVariant& value);
    virtual bool goBottom() = 0;
    virtual bool bof() const = 0;
    virtual int recCount() const = 0;
    // Whether the current record is marked deleted.
    virtual bool deleted() const { return false; }
    // A text that names the table in captions and messages (its file, as a virtual path).
    virtual QString fileName() const { return {}; }
};

// The table server of a table class of the system.
class ServerSource : public DataServer {
public:
    // Works on a server its caller keeps, or on one it keeps itself.
    explicit ServerSource(maker::MYSERVER& server);
    explicit ServerSource(std::unique_ptr<maker::MYSERVER> server);
    ~ServerSource() override;

    maker::MYSERVER* server() const { return m_server; }

    // FieldSource / RecordSource
    QStringList fieldNames() const override;
    QVariant fieldGet(const QString& name) const override;
    bool fieldPut(const QString& name, const QVariant& value) override;
    orbi::ui::FieldInfo fieldInfo(const QString& name) const override;
    int recNo() const override;
    bool goTo(int recordNumber) override;
    bool goTop() override;
    bool skip(int count = 1) override;
    bool eof() const override;
    // The table's failures are held back by the server (MYSERVER::READQUIETLY); the first of
    // them goes into the error report once, as the error handler would have put it there.
    QString readQuietly(const std::function<void()>& reads) override;

    // DataServer
    void unlock() override;
    bool refused() const override;
    std::optional<xbase::Error> failure() const override;
    void refresh() override;
    int fieldCount() const override;
    QVariant fieldGetAt(int position) const override;
    bool fieldPutAt(int position, const QVariant& value) override;
    bool goBottom() override;
    bool bof() const override;
    int recCount() const override;
    bool deleted() const override;
    QString fileName() const override;

protected:
    bool lockCurrent() override;
    bool commitCurrent() override;
    bool saveCurrent() override;
    bool appendBlank() override;
    bool deleteCurrent() override;

private:
    // The fields' names and descriptions, read once per table the server has open: a window on a
    // table of thousands of fields looks every one of them up by name.
    struct Fields {
        const void* table = nullptr;
        QStringList names;
        QHash<QString, int> positions; // by upper-cased name, from 0
        QList<orbi::ui::FieldInfo> infos;
    };
    const Fields& fields() const;

    std::unique_ptr<maker::MYSERVER> m_owned;
    maker::MYSERVER* m_server;
    QMetaObject::Connection m_connection;
    mutable Fields m_fields;
    bool m_quietReported = false;
};

// Records held in memory: fields of a fixed structure, records numbered from 1 in append order.
// Locks can be refused (another user holds them) to drive the warning roads of the windows.
class MemoryServer : public DataServer {
public:
    explicit MemoryServer(const QList<orbi::ui::FieldInfo>& fields);

    // Appends a record with values in field order (missing ones blank) without telling anyone.
    void addRecord(const QVariantList& values);
    QVariantList record(int recordNumber) const;
    bool isDeleted(int recordNumber) const;
    // Deleted records are skipped by moves (as the table defaults of the program hide them).
    void setHideDeleted(bool hide) { m_hideDeleted = hide; }

    // Another user holds the record locks: lockRecord() answers false.
    void setLockRefused(bool refused) { m_lockRefused = refused; }
    // Another user deleted the record since this one read it: the record is deleted as the file
    // holds it, and a commit, save or delete of this user's copy of it is refused.
    void deleteElsewhere(int recordNumber);
    // The file the refusals name.
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    // A journal of the record commands ("RLOCK", "COMMIT", "UNLOCK", "SAVE", "APPEND", "DELETE").
    const QStringList& journal() const { return m_journal; }
    void clearJournal() { m_journal.clear(); }
    // Buffered changes of the current record not yet committed.
    bool hasPendingChanges() const { return m_pending.has_value(); }
    // The record as the file holds it (committed values only).
    QVariantList committedRecord(int recordNumber) const;

    QStringList fieldNames() const override;
    QVariant fieldGet(const QString& name) const override;
    bool fieldPut(const QString& name, const QVariant& value) override;
    orbi::ui::FieldInfo fieldInfo(const QString& name) const override;
    int recNo() const override { return m_recNo; }
    bool goTo(int recordNumber) override;
    bool goTop() override;
    bool skip(int count = 1) override;
    bool eof() const override { return m_eof; }

    void unlock() override;
    bool refused() const override { return m_failure.has_value(); }
    std::optional<xbase::Error> failure() const override { return m_failure; }
    void refresh() override;
    QString fileName() const override { return m_fileName; }
    int fieldCount() const override { return int(m_fields.size()); }
    bool goBottom() override;
    bool bof() const override { return m_bof; }
    int recCount() const override { return int(m_records.size()); }
    bool deleted() const override;

protected:
    bool lockCurrent() override;
    bool commitCurrent() override;
    bool saveCurrent() override;
    bool appendBlank() override;
    bool deleteCurrent() override;

private:
    int fieldIndex(const QString& name) const;
    bool visible(int recordNumber) const;
    void leaveRecord(); // keeps buffered changes, as a buffered server writes them on leaving
    void setRecord(int recordNumber);
    QVariant blankValue(int field) const;

    QList<orbi::ui::FieldInfo> m_fields;
    std::vector<QVariantList> m_records;
    std::vector<bool> m_deleted;
    std::optional<QVariantList> m_pending; // buffer of the current record
    int m_recNo = 1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_locked = false;
    bool m_lockRefused = false;
    bool m_hideDeleted = true;
    QStringList m_journal;
    QString m_fileName;
    std::vector<bool> m_goneElsewhere;
    std::optional<xbase::Error> m_failure; // the last refusal
    bool refuseGone(); // the current record's copy is of a record deleted elsewhere
    bool refuseLock(); // false, the refusal of the current record's lock kept as the failure
};

// Opens a table file (virtual path) as a server of the default driver with the table defaults of
// the program (shared opening, deleted records hidden). Errors of the table engine go to the
// error handler in force; nullptr when the table could not be opened.
std::unique_ptr<DataServer> OPENTABLESERVER(const QString& fileName, bool readOnly);

// Replaces how OPENTABLESERVER opens tables (a test seam); empty: the default.
using TableOpener = std::function<std::unique_ptr<DataServer>(const QString& fileName, bool readOnly)>;
Service<TableOpener>& tableOpener();

} // namespace orbi::core
