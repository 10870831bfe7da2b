#pragma once
// MYSERVER: the buffered table server every table class of the system derives from.
//
// It opens a table (a virtual Windows path, resolved through the virtual file system) with the
// table engine and keeps a record buffer: FIELDPUT changes only the buffer, SAVERECORD locks
// the record, writes the buffer, commits and unlocks. Leaving a record with changes in the
// buffer saves them the same way (they are dropped, and the failure kept in STATUS, when the
// record cannot be locked or written); REFRESH drops them. A failed write never leaves part of
// the changes behind to be written later, also when the error handler ends the operation.
//
// Attached windows hear of the table through the signal `notification`: RecordChange (3) after
// every move, FieldChange (1) after FIELDPUT (with the field name), FileChange (10) when rows
// were added, deleted or rebuilt, Close (2) when the table closes. SUSPENDNOTIFICATION and
// RESETNOTIFICATION nest; nothing is sent while suspended.
//
// Errors of the engine never escape: the operation returns false (or an empty value), the error
// is kept (STATUS) and handed to the process-wide handler when one is installed
// (SETERRORHANDLER), which the program maps to its own error system.
//
// Refusals are no errors of the engine and go to no handler: a lock another workstation holds
// past the engine's one bound (a record's, RLOCK, SAVERECORD, DELETE, ...; the file's, FLOCK) and
// a record another workstation deleted since this one read it (a save, a delete). The call
// returns false having changed nothing (no record, no lock it did not hold before), STATUS
// names the file, the record and the kind (REFUSED), and the caller tells the planner. Every
// call that can be refused says so with [[nodiscard]]. A change of several records takes their
// locks first (RLOCKALL); the saves and deletes on records already locked keep those locks
// until UNLOCK. A write error in the middle of such a change is put back by a WholeChange: the
// records it wrote stand again as before it, so the change happened whole or not at all.
#include "maker/tableorders.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/error.h"

#include "platform/base/service.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace orbi::xbase {
class Table;
class Expression;
} // namespace orbi::xbase

namespace orbi::maker {

// The generic code of a record another workstation deleted since this one read it: a refusal of
// the table servers, not one of the classic codes of the engine.
inline constexpr int EG_RECORDGONE = 100;

class WholeChange;

class MYSERVER : public QObject {
    Q_OBJECT
public:
    // Notification kinds (the same numbers the windows' record sources use).
    enum Notification { NOTIFYFIELDCHANGE = 1, NOTIFYCLOSE = 2, NOTIFYRECORDCHANGE = 3, NOTIFYFILECHANGE = 10 };

    explicit MYSERVER(QObject* parent = nullptr);
    // Opens at once (see INIT).
    MYSERVER(const QString& file, bool shared, bool readOnly, const QString& driver = QStringLiteral("DBFCDX"), QObject* parent = nullptr);
    ~MYSERVER() override;

    // Opens the table: file is a virtual path (".DBF" may be left out; a name without folder
    // lies in the current directory), driver "DBFCDX" or "DBFNTX" (empty: "DBFCDX"). A table of
    // the DBFCDX driver opens with its production index, order 1 in control.
    bool INIT(const QString& file, bool shared, bool readOnly, const QString& driver = QStringLiteral("DBFCDX"));
    // INIT of a DBFCDX table with the orders its opening code relies on: those its production
    // index lacks (an index erased by the reorganisation, never written, or unreadable) are built
    // first, shared-safe (OPENTABLEWITHORDERS), so that no caller meets a missing order. The
    // first order becomes the controlling one.
    bool OPENWITHORDERS(const QString& file, bool shared, bool readOnly, const QList<TABLEORDER>& orders);
    // Saves pending changes, closes the table and tells the clients (Close). Closing a closed
    // server does nothing.
    bool CLOSE();
    bool USED() const;

    // ---- fields (positions count from 1) ----
    QVariant FIELDGET(const QString& name) const;
    QVariant FIELDGET(int position) const;
    // Texts without trailing blanks; other values as FIELDGET gives them.
    QVariant FIELDGETTRIM(const QString& name) const;
    // The text of a field without trailing blanks, as FIELDGETTRIM gives it; of a character field
    // only what it holds is converted (a list of thousands of records reads several long ones).
    QString FIELDTEXT(int position) const;
    bool FIELDPUT(const QString& name, const QVariant& value);
    bool FIELDPUT(int position, const QVariant& value);
    int FCOUNT() const;
    QString FIELDNAME(int position) const;
    int FIELDPOS(const QString& name) const; // 0 when the table has no such field
    xbase::Structure DBSTRUCT() const;
    // The buffer holds changes not yet written.
    bool CHANGED() const { return m_changed; }

    // ---- the record ----
    // Lock, write the buffer, commit, unlock. False (buffer kept) when the record cannot be locked
    // or written; a record that cannot be written stays as the file holds it.
    [[nodiscard]] bool SAVERECORD();
    // A new blank record that becomes current (locked until it is saved or left).
    [[nodiscard]] bool APPEND();
    // Lock, blank every field, mark deleted, commit, unlock (a record locked before stays locked).
    // Refused when the record was deleted elsewhere meanwhile.
    [[nodiscard]] bool DELETE();
    [[nodiscard]] bool DELETERECORD(); // lock, mark deleted, commit, unlock
    [[nodiscard]] bool RECALLRECORD(); // lock, recall, commit, unlock
    bool DELETED() const;
    // Drops the buffer and the engine's unwritten changes and re-reads the record (the clients
    // hear RecordChange).
    bool REFRESH();
    // Writes the buffer into the record (which must be locked) and hands it to the system.
    [[nodiscard]] bool COMMIT();
    // A record's lock (0: the current record), other locks kept; waits the engine's one bound.
    [[nodiscard]] bool RLOCK(int recno = 0);
    // The locks of every record of a change that writes several, taken before it writes any,
    // within one bound: refused, none of those taken here is kept.
    [[nodiscard]] bool RLOCKALL(const QList<int>& recnos);
    // The whole table's lock, within the engine's one bound.
    [[nodiscard]] bool FLOCK();
    // Releases every lock. Never refused: a failure is a write error, which the handler hears.
    bool UNLOCK();
    // Whether the last call was refused (STATUS says why): a lock held elsewhere, a record gone.
    bool REFUSED() const;

    // ---- moves ----
    bool SKIP(int count = 1);
    bool GOTOP();
    bool GOBOTTOM();
    bool GOTO(int recno);
    // `EOF` is a macro of the C library, hence the underscore.
    bool EOF_() const;
    bool BOF() const;
    bool EOFORBOF() const { return EOF_() || BOF(); }
    bool FOUND() const;
    int RECNO() const;
    // The number of records in the file, deleted ones included; the position and the clients
    // are left undisturbed.
    int RECCOUNT();
    int LASTREC() { return RECCOUNT(); }
    // Seeks in the controlling order (text keys match as a prefix); positioned on the match.
    bool SEEK(const QVariant& key, bool softSeek = false, bool last = false);
    // First record (in the controlling order, from the top) for which the xBase condition holds.
    bool LOCATE(const QString& condition);

    // ---- orders ----
    bool SETORDER(int order);
    bool SETORDER(const QString& name);
    int INDEXORD() const;
    QString ORDERNAME(int order = 0) const;
    int ORDERCOUNT() const;
    // Creates (or rebuilds) an order: CDX tag in the index file (empty: the production index),
    // NTX file; it becomes the controlling order. The index file is a virtual path or a name
    // beside the table. keyBlock is accepted for the callers' sake; the expression is the key.
    [[nodiscard]] bool CREATEORDER(const QString& order, const QString& indexFile, const QString& keyExpr,
                                   const QVariant& keyBlock = {}, bool unique = false);
    [[nodiscard]] bool ORDERCREATE(const QString& order, const QString& indexFile, const QString& keyExpr, const QVariant& keyBlock = {},
                     bool unique = false)
    {
        return CREATEORDER(order, indexFile, keyExpr, keyBlock, unique);
    }
    bool SETINDEX(const QString& indexFile);
    bool SETFILTER(const QString& condition); // empty: no filter
    bool CLEARFILTER() { return SETFILTER(QString()); }

    // ---- whole table ----
    [[nodiscard]] bool COPYTO(const QString& file, int next = 0);
    [[nodiscard]] bool APPENDFROM(const QString& file, const QString& driver = QString());
    [[nodiscard]] bool PACK();
    [[nodiscard]] bool ZAP();
    // After every move the child table seeks the value of keyExpr (an expression over this
    // table's fields); nullptr clears the relation.
    bool SETRELATION(MYSERVER* child, const QString& keyExpr);

    // ---- fast mode for bulk loops ----
    bool TURBO() const { return m_turbo; }
    void TURBOEIN();
    void TURBOAUS();
    QVariant TURBOGET(const QString& name) const; // the stored value, past the buffer
    bool TURBOPUT(const QString& name, const QVariant& value); // without notification
    bool TURBOSKIP(int count = 1); // without notification
    // The loop `for (; !EOF_(); SKIP(1))` over the engine's table in one call, for long read-only
    // sweeps: `visit` reads the current record straight from the engine (no buffer, no
    // relation, no notification per move); the clients hear one RecordChange at the end, where
    // the cursor stands at the end of the table. False when the engine failed (STATUS says why).
    bool SCAN(const std::function<void(xbase::Table&)>& visit);

    // ---- notifications ----
    void NOTIFY(int kind, const QString& description = QString());
    void SUSPENDNOTIFICATION() { ++m_suspended; }
    void RESETNOTIFICATION()
    {
        if (m_suspended > 0)
            --m_suspended;
    }
    bool NOTIFICATIONSUSPENDED() const { return m_suspended > 0; }

    // ---- names, state, errors ----
    QString FILENAME() const; // bare name: no folder, no extension
    QString FULLPATH() const; // the virtual path of the table file
    QString HOSTPATH() const;
    QString DRIVER() const;
    bool SHARED() const { return m_shared; }
    bool READONLY() const { return m_readOnly; }
    // The last error of this server (nullopt after a successful open).
    const std::optional<xbase::Error>& STATUS() const { return m_status; }
    // Runs `reads` (moves and field reads) with their failures held back from the error handler,
    // for a view that reads while it paints: a read that fails gives its neutral result, as
    // without a handler, and the first failure is returned (nullopt when none). Leaving a record
    // with changes is no read: its save, and a failure of it, go to the handler as always.
    std::optional<xbase::Error> READQUIETLY(const std::function<void()>& reads);
    using ErrorHandler = std::function<void(const xbase::Error& error, const QString& operation)>;
    static Service<ErrorHandler>& errorHandler();

    // The global switch that hides deleted records from every move (SET DELETED).
    static void SETDELETED(bool hide);
    static bool SETDELETED();

    // The engine's table (nullptr when closed), for the rare caller that needs more.
    xbase::Table* table() const { return m_table.get(); }

Q_SIGNALS:
    void notification(int kind, const QString& description);

protected:
    // Runs an engine operation, catching its errors.
    bool guarded(const char* operation, const std::function<void()>& body) const;
    bool changeLockedRecord(const char* operation, const std::function<void()>& change, bool liveOnly = false,
                            bool deletedWhenRead = false);

private:
    bool lockRecordPatiently(std::uint32_t recno, const QDeadlineTimer& deadline);
    bool lockRecordPatiently(std::uint32_t recno);
    void refuse(xbase::Error refusal) const;
    bool gone(bool deletedWhenRead) const;
    int fieldIndex(const QString& name) const; // 0-based, -1 when missing
    bool leaveRecord();
    bool commitBuffer();
    void revertRecord();
    bool writeLocked(const std::function<void()>& unlock);
    // Within a WholeChange: the record recno as it stands before this server first writes it.
    void noteBefore(std::uint32_t recno, bool appended);
    friend class WholeChange;
    void quietly(const std::function<void()>& step) const;
    void dropBuffer();
    void moved();
    QString resolve(const QString& file, bool addDbf) const;
    bool open(const QString& file, bool shared, bool readOnly, const QString& driver, const QList<TABLEORDER>* orders);

    std::unique_ptr<xbase::Table> m_table;
    QString m_virtualPath;
    xbase::Driver m_driver = xbase::Driver::DBFCDX;
    bool m_shared = true;
    bool m_readOnly = false;
    QVector<QVariant> m_buffer;
    QVector<bool> m_touched;
    bool m_changed = false;
    bool m_deletedWhenEdited = false; // the record's mark when the buffer took its first change
    int m_appendLock = 0; // record appended here and still locked for it
    bool m_turbo = false;
    int m_suspended = 0;
    mutable std::optional<xbase::Error> m_status;
    mutable bool m_refused = false; // m_status is a refusal
    int m_quiet = 0;                            // READQUIETLY runs
    mutable std::optional<xbase::Error> m_held; // the first failure it held back
    struct Relation {
        MYSERVER* child;
        std::shared_ptr<xbase::Expression> key;
    };
    std::vector<Relation> m_relations;
    WholeChange* m_whole = nullptr; // the change of several records this server writes for
};

// A change of several records, in one or more tables, that must happen whole or not at all.
// While it lives, its servers note every record before they first write it (a save, a delete, a
// recall, an append); a change that ends in an error is put back: each record as it stood, an
// appended one deleted again, in the reverse order of the writes. The change takes its records'
// locks first (RLOCKALL), and puts back before it lets them go, so nobody sees the half change.
class WholeChange {
public:
    explicit WholeChange(std::initializer_list<MYSERVER*> servers);
    // Not kept: put back (a failure of it is then lost; see putBack).
    ~WholeChange();
    WholeChange(const WholeChange&) = delete;
    WholeChange& operator=(const WholeChange&) = delete;

    // The change happened whole: nothing is put back.
    void keep();
    // Every record the change wrote stands again as before it. False when one could not be put
    // back (a write error again, its lock taken by another workstation meanwhile): failure()
    // says which; the records that could be are put back all the same.
    [[nodiscard]] bool putBack();
    // Whether the change wrote anything so far.
    bool wrote() const { return !m_before.empty(); }
    const std::optional<xbase::Error>& failure() const { return m_failure; }

private:
    friend class MYSERVER;
    struct Before {
        MYSERVER* server = nullptr;
        std::uint32_t recno = 0;
        bool appended = false;
        bool deleted = false;
        QVector<QByteArray> raw; // every field's stored bytes (memo fields: empty)
        QVector<QVariant> memos; // the memo fields' texts (others: invalid)
    };
    void end();
    void putBack(const Before& before);
    static bool standsAsBefore(xbase::Table& table, const Before& before);

    std::vector<MYSERVER*> m_servers;
    std::vector<Before> m_before;
    std::set<std::pair<const MYSERVER*, std::uint32_t>> m_noted;
    std::optional<xbase::Error> m_failure;
    bool m_done = false;
};

} // namespace orbi::maker
