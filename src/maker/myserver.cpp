#include "maker/myserver.h"

#include "platform/text/cp1252.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

namespace orbi::maker {

using xbase::Error;
using xbase::Table;

namespace {
QString rtrim(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}
} // namespace

Service<MYSERVER::ErrorHandler>& MYSERVER::errorHandler()
{
    static Service<ErrorHandler> slot;
    return slot;
}
void MYSERVER::SETDELETED(bool hide) { Table::setHideDeleted(hide); }
bool MYSERVER::SETDELETED() { return Table::hideDeleted(); }

MYSERVER::MYSERVER(QObject* parent)
    : QObject(parent)
{
}

MYSERVER::MYSERVER(const QString& file, bool shared, bool readOnly, const QString& driver, QObject* parent)
    : QObject(parent)
{
    INIT(file, shared, readOnly, driver);
}

MYSERVER::~MYSERVER()
{
    if (m_table) {
        // a destroyed server closes quietly: its windows are going away with it
        ++m_suspended;
        // The close saves what the buffer holds; a handler that ends the operation for a failed
        // save (it throws, having told why) must not leave a destructor, which would end the
        // program.
        try {
            CLOSE();
        } catch (...) {
        }
    }
}

bool MYSERVER::guarded(const char* operation, const std::function<void()>& body) const
{
    try {
        body();
        return true;
    } catch (const Error& e) {
        m_status = e;
        m_refused = false;
        if (m_quiet > 0) {
            if (!m_held)
                m_held = e;
            return false;
        }
        if (errorHandler().get())
            errorHandler().get()(e, QString::fromLatin1(operation));
        return false;
    }
}

std::optional<Error> MYSERVER::READQUIETLY(const std::function<void()>& reads)
{
    std::optional<Error> outer = std::exchange(m_held, std::nullopt);
    ++m_quiet;
    const auto done = qScopeGuard([&] {
        --m_quiet;
        // An outer run hears of what failed in this one.
        if (!outer)
            outer = m_held;
        std::swap(outer, m_held);
    });
    reads();
    return m_held;
}

QString MYSERVER::resolve(const QString& file, bool addDbf) const
{
    QString v = file.trimmed();
    if (addDbf && QFileInfo(vfs::fileNameOf(vfs::absolute(v))).suffix().isEmpty())
        v += QStringLiteral(".DBF");
    const std::optional<QString> host = vfs::toHost(v);
    if (!host)
        throw Error(xbase::EG_OPEN, QStringLiteral("Open error: the drive of the path is not mapped"), v);
    return *host;
}

bool MYSERVER::INIT(const QString& file, bool shared, bool readOnly, const QString& driver)
{
    return open(file, shared, readOnly, driver, nullptr);
}

bool MYSERVER::OPENWITHORDERS(const QString& file, bool shared, bool readOnly, const QList<TABLEORDER>& orders)
{
    if (!open(file, shared, readOnly, QStringLiteral("DBFCDX"), &orders))
        return false;
    if (!orders.isEmpty() && !SETORDER(orders.first().name))
        return false;
    return GOTOP();
}

bool MYSERVER::open(const QString& file, bool shared, bool readOnly, const QString& driver, const QList<TABLEORDER>* orders)
{
    if (m_table)
        CLOSE();
    m_status.reset();
    m_shared = shared;
    m_readOnly = readOnly;
    const bool ok = guarded("INIT", [&] {
        m_driver = xbase::driverFromName(driver.trimmed().isEmpty() ? QStringLiteral("DBFCDX") : driver);
        QString v = vfs::absolute(file.trimmed());
        if (QFileInfo(vfs::fileNameOf(v)).suffix().isEmpty())
            v += QStringLiteral(".DBF");
        m_virtualPath = v;
        xbase::OpenOptions o;
        o.shared = shared;
        o.readOnly = readOnly;
        o.driver = m_driver;
        m_table = orders ? OPENTABLEWITHORDERS(resolve(v, false), o, *orders) : Table::open(resolve(v, false), o);
    });
    if (ok)
        dropBuffer();
    return ok;
}

bool MYSERVER::CLOSE()
{
    if (!m_table)
        return true;
    leaveRecord();
    bool ok = guarded("CLOSE", [&] { m_table->close(); });
    m_table.reset();
    m_relations.clear();
    m_buffer.clear();
    m_touched.clear();
    m_changed = false;
    NOTIFY(NOTIFYCLOSE);
    return ok;
}

bool MYSERVER::USED() const { return m_table != nullptr; }

// ---- buffer --------------------------------------------------------------------------------------------

void MYSERVER::dropBuffer()
{
    const int n = m_table ? m_table->fieldCount() : 0;
    m_buffer = QVector<QVariant>(n);
    m_touched = QVector<bool>(n, false);
    m_changed = false;
}

int MYSERVER::fieldIndex(const QString& name) const { return m_table ? m_table->fieldIndex(name) : -1; }

QVariant MYSERVER::FIELDGET(int position) const
{
    const int i = position - 1;
    if (!m_table || i < 0 || i >= m_table->fieldCount())
        return {};
    if (m_touched.value(i))
        return m_buffer.at(i);
    QVariant v;
    guarded("FIELDGET", [&] { v = m_table->fieldGet(i); });
    return v;
}

QVariant MYSERVER::FIELDGET(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0) {
        if (m_table)
            guarded("FIELDGET", [&] { throw Error(xbase::EG_NOVAR, QStringLiteral("Unknown field %1").arg(name), FULLPATH()); });
        return {};
    }
    return FIELDGET(i + 1);
}

QVariant MYSERVER::FIELDGETTRIM(const QString& name) const
{
    const QVariant v = FIELDGET(name);
    if (v.typeId() == QMetaType::QString)
        return rtrim(v.toString());
    return v;
}

QString MYSERVER::FIELDTEXT(int position) const
{
    const int i = position - 1;
    if (!m_table || i < 0 || i >= m_table->fieldCount())
        return {};
    if (m_touched.value(i) || m_table->field(i).type != 'C')
        return rtrim(FIELDGET(position).toString());
    QString text;
    guarded("FIELDGET", [&] {
        const QByteArrayView raw = m_table->fieldRaw(i);
        qsizetype n = raw.size();
        while (n > 0 && raw[n - 1] == ' ')
            --n;
        text = text::fromCp1252(raw.first(n));
    });
    return text;
}

bool MYSERVER::FIELDPUT(int position, const QVariant& value)
{
    const int i = position - 1;
    if (!m_table || i < 0 || i >= m_table->fieldCount())
        return false;
    if (m_table->eof())
        return false; // no record to change
    if (!m_changed)
        m_deletedWhenEdited = DELETED();
    m_buffer[i] = value;
    m_touched[i] = true;
    m_changed = true;
    NOTIFY(NOTIFYFIELDCHANGE, m_table->fieldName(i));
    return true;
}

bool MYSERVER::FIELDPUT(const QString& name, const QVariant& value)
{
    const int i = fieldIndex(name);
    if (i < 0) {
        if (m_table)
            guarded("FIELDPUT", [&] { throw Error(xbase::EG_NOVAR, QStringLiteral("Unknown field %1").arg(name), FULLPATH()); });
        return false;
    }
    return FIELDPUT(i + 1, value);
}

int MYSERVER::FCOUNT() const { return m_table ? m_table->fieldCount() : 0; }

QString MYSERVER::FIELDNAME(int position) const
{
    if (!m_table || position < 1 || position > m_table->fieldCount())
        return {};
    return m_table->fieldName(position - 1);
}

int MYSERVER::FIELDPOS(const QString& name) const { return fieldIndex(name) + 1; }

xbase::Structure MYSERVER::DBSTRUCT() const { return m_table ? m_table->structure() : xbase::Structure(); }

// Writes the touched fields into the engine's record (which must be locked) and commits. The
// buffer goes once the record is committed: a commit that failed (another workstation's lock)
// leaves the changes in the buffer, so that the next save writes them once.
bool MYSERVER::commitBuffer()
{
    if (!m_changed)
        return guarded("COMMIT", [&] { m_table->commit(); });
    const bool ok = guarded("FIELDPUT", [&] {
        noteBefore(m_table->recNo(), false);
        for (int i = 0; i < m_buffer.size(); ++i)
            if (m_touched.at(i))
                m_table->fieldPut(i, m_buffer.at(i));
    }) && guarded("COMMIT", [&] { m_table->commit(); });
    if (ok)
        dropBuffer();
    return ok;
}

// The engine's copy of the current record back to what the file holds: a write that failed
// half way must not reach the file with the next move or unlock. An appended record stays as the
// engine reserved it, blank.
void MYSERVER::revertRecord()
{
    quietly([&] { m_table->refresh(); });
}

// Clean-up after a failure: an error here is kept in STATUS only; the handler heard of the
// failure that made the clean-up necessary, and it may be ending the operation right now.
void MYSERVER::quietly(const std::function<void()>& step) const
{
    try {
        step();
    } catch (const Error& e) {
        m_status = e;
        m_refused = false;
    }
}

// Writes the buffer into the locked record and commits; then `unlock` (none: the record was
// locked before the save) gives up the save's lock. Whatever ends the write (a value its field
// cannot take, a write error, a handler that ends the operation), a record not saved stays as the
// file holds it: the engine's copy, which may hold the first of the changes, goes back before the
// unlock or a later move could write it.
bool MYSERVER::writeLocked(const std::function<void()>& unlock)
{
    bool settled = false; // the engine's copy and the lock are as they must be
    const auto end = qScopeGuard([&] {
        if (settled)
            return;
        revertRecord();
        if (unlock)
            quietly(unlock);
    });
    const bool saved = commitBuffer();
    if (!saved)
        revertRecord();
    settled = true;
    if (unlock)
        guarded("UNLOCK", unlock);
    return saved;
}

void MYSERVER::refuse(Error refusal) const
{
    m_status = std::move(refusal);
    m_refused = true;
}

bool MYSERVER::REFUSED() const { return m_refused && m_status.has_value(); }

// Another workstation holds a record, or the whole table, mostly for a moment only (an import
// locks the project table for each project it adds): a lock is tried again within the engine's
// one bound (the planner sees the wait) before it is refused. The refusal names the file and
// the record. A record that is not there (past the end) is no refusal but a call with a wrong
// number: the error names it, without a wait.
bool MYSERVER::lockRecordPatiently(std::uint32_t recno, const QDeadlineTimer& deadline)
{
    const std::uint32_t r = recno ? recno : m_table->recNo();
    if (m_table->lockRecord(r, false))
        return true;
    if (const std::uint32_t count = m_table->recCount(); r < 1 || r > count)
        throw Error(xbase::EG_ARG, QStringLiteral("Record %1 does not exist (the table has %2 records)").arg(r).arg(count), m_table->path())
            .atRecord(r);
    if (!m_shared)
        return false;
    if (xbase::retryLock([&] { return m_table->lockRecord(r, false); }, deadline, m_table->path(), {}, {r, {}}))
        return true;
    refuse(Error(xbase::EG_LOCK,
                 QStringLiteral("Record %1 is locked by another workstation (waited %2 s)")
                     .arg(r)
                     .arg(static_cast<double>(xbase::lastLockWait().count()) / 1000.0, 0, 'f', 1),
                 m_table->path(), EWOULDBLOCK)
               .atRecord(r));
    return false;
}

bool MYSERVER::lockRecordPatiently(std::uint32_t recno)
{
    const xbase::LockWaitScope waits;
    return lockRecordPatiently(recno, xbase::lockWaitDeadline());
}

// Whether the current record, read anew under its lock, was deleted elsewhere since this handle
// read it (deletedWhenRead: its mark then): then it is refused.
bool MYSERVER::gone(bool deletedWhenRead) const
{
    bool deleted = false;
    if (!guarded("DELETED", [&] { deleted = m_table->deleted(); }))
        return true;
    if (!deleted || deletedWhenRead)
        return false;
    refuse(Error(EG_RECORDGONE, QStringLiteral("Record %1 was deleted by another workstation").arg(m_table->recNo()),
                 m_table->path())
               .atRecord(m_table->recNo()));
    return true;
}

// Leaving a record saves what the buffer holds; a record that cannot be locked or written keeps
// its old contents (the failure is kept in STATUS).
bool MYSERVER::leaveRecord()
{
    if (!m_table)
        return true;
    if (!m_changed) {
        // an appended record that is left as it is does not stay locked against other users
        if (m_appendLock > 0 && m_table->recNo() == static_cast<std::uint32_t>(m_appendLock))
            guarded("UNLOCK", [&] { m_table->unlockRecord(static_cast<std::uint32_t>(m_appendLock)); });
        m_appendLock = 0;
        return true;
    }
    // The changes are saved as always, in a view's quiet reads too: what becomes of them is told.
    const QScopedValueRollback loud(m_quiet, 0);
    const std::uint32_t r = m_table->recNo();
    const bool held = m_table->isLocked(r) && static_cast<int>(r) != m_appendLock;
    m_appendLock = 0;
    // The changes go with the record, saved or not: no later move tries them again.
    const auto leave = qScopeGuard([&] { dropBuffer(); });
    bool locked = false;
    // A refusal here is no answer to a call of the caller's: the handler tells it.
    guarded("SAVERECORD", [&] {
        if (!held && !lockRecordPatiently(r))
            throw m_status ? *m_status
                           : Error(xbase::EG_LOCK, QStringLiteral("Record %1 is locked by another user; the changes were not saved").arg(r),
                                   m_table->path(), EWOULDBLOCK)
                                 .atRecord(r);
        if (gone(m_deletedWhenEdited)) {
            if (!held)
                m_table->unlockRecord(r);
            throw *m_status;
        }
        locked = true;
    });
    if (!locked)
        return false;
    return writeLocked(held ? std::function<void()>() : std::function<void()>([&] { m_table->unlockRecord(r); }));
}

bool MYSERVER::SAVERECORD()
{
    m_refused = false;
    if (!m_table)
        return false;
    if (m_readOnly)
        return !m_changed;
    // A record locked before (RLOCK, RLOCKALL, FLOCK) stays locked for the rest of the caller's
    // change; the record appended here and the lock taken for the save go with it.
    const std::uint32_t r = m_table->recNo();
    const bool held = m_table->isLocked(r) && static_cast<int>(r) != m_appendLock;
    if (!held) {
        bool locked = false;
        if (!guarded("SAVERECORD", [&] { locked = lockRecordPatiently(0); }) || !locked)
            return false; // the caller tells the user; the buffer keeps the changes
    }
    // A save that fails leaves the buffer's changes for the caller.
    const auto end = qScopeGuard([&] { m_appendLock = 0; });
    if (m_changed && gone(m_deletedWhenEdited)) {
        if (!held)
            quietly([&] { m_table->unlockRecord(r); });
        return false;
    }
    return writeLocked(held ? std::function<void()>() : std::function<void()>([&] { m_table->unlockRecord(r); }));
}

bool MYSERVER::APPEND()
{
    m_refused = false;
    if (!m_table)
        return false;
    leaveRecord();
    // The locks a change took before (RLOCKALL) stay; the record appended is locked besides.
    const bool ok = guarded("APPEND", [&] {
        m_table->append(false);
        noteBefore(m_table->recNo(), true);
        m_table->commit();
    });
    dropBuffer();
    m_appendLock = ok && m_shared ? RECNO() : 0;
    if (ok) {
        NOTIFY(NOTIFYFILECHANGE);
        moved();
    }
    return ok;
}

// The current record changed under its lock, committed, unlocked; attached windows hear of it.
// A record locked before (a change of several records, the file's lock) stays locked.
// liveOnly: a record deleted elsewhere since it was read (deletedWhenRead: its mark then) is
// refused.
bool MYSERVER::changeLockedRecord(const char* operation, const std::function<void()>& change, bool liveOnly,
                                  bool deletedWhenRead)
{
    m_refused = false;
    const std::uint32_t r = m_table->recNo();
    const bool held = m_table->isLocked(r);
    if (!held) {
        bool locked = false;
        if (!guarded(operation, [&] { locked = lockRecordPatiently(0); }) || !locked)
            return false;
    }
    const auto unlock = qScopeGuard([&] {
        if (!held)
            quietly([&] { m_table->unlockRecord(r); });
    });
    if (liveOnly && gone(deletedWhenRead))
        return false;
    const bool ok = guarded(operation, [&] {
        noteBefore(r, false);
        change();
        m_table->commit();
    });
    if (!ok)
        revertRecord();
    else
        NOTIFY(NOTIFYFILECHANGE);
    return ok;
}

void MYSERVER::noteBefore(std::uint32_t recno, bool appended)
{
    if (!m_whole || !m_whole->m_noted.emplace(this, recno).second)
        return;
    WholeChange::Before before;
    before.server = this;
    before.recno = recno;
    before.appended = appended;
    if (!appended) {
        // Read under the record's lock, as the file holds it: the engine's copy is the stored one
        // until the change writes into it.
        before.deleted = m_table->deleted();
        const int n = m_table->fieldCount();
        before.raw.resize(n);
        before.memos.resize(n);
        for (int i = 0; i < n; ++i) {
            if (m_table->field(i).isMemo())
                before.memos[i] = m_table->fieldGet(i);
            else
                before.raw[i] = m_table->fieldRaw(i).toByteArray();
        }
    }
    m_whole->m_before.push_back(std::move(before));
}

// ---- WholeChange -------------------------------------------------------------------------------------------

WholeChange::WholeChange(std::initializer_list<MYSERVER*> servers)
{
    for (MYSERVER* server : servers) {
        if (!server)
            continue;
        Q_ASSERT(!server->m_whole);
        server->m_whole = this;
        m_servers.push_back(server);
    }
}

WholeChange::~WholeChange()
{
    if (!m_done)
        (void)putBack(); // the caller that wants to say a failure calls putBack itself
}

// The change has ended, kept or put back: its servers note nothing more for it.
void WholeChange::end()
{
    m_done = true;
    for (MYSERVER* server : m_servers)
        server->m_whole = nullptr;
}

void WholeChange::keep()
{
    end();
    m_before.clear();
    m_noted.clear();
}

bool WholeChange::putBack()
{
    if (m_done)
        return !m_failure;
    end();
    for (auto it = m_before.rbegin(); it != m_before.rend(); ++it)
        putBack(*it);
    for (MYSERVER* server : m_servers)
        if (server->m_table) {
            server->dropBuffer();
            server->revertRecord();
        }
    std::set<MYSERVER*> wrote;
    for (const Before& before : m_before)
        wrote.insert(before.server);
    m_before.clear();
    m_noted.clear();
    for (MYSERVER* server : wrote)
        server->NOTIFY(MYSERVER::NOTIFYFILECHANGE);
    return !m_failure;
}

bool WholeChange::standsAsBefore(xbase::Table& table, const Before& before)
{
    if (before.appended) {
        if (!table.deleted())
            return false;
        for (int i = 0; i < table.fieldCount(); ++i) {
            if (table.field(i).isMemo()) {
                if (!table.memoRaw(i).isEmpty())
                    return false;
            } else if (table.fieldRaw(i).trimmed().size() != 0) {
                return false;
            }
        }
        return true;
    }
    if (table.deleted() != before.deleted)
        return false;
    for (int i = 0; i < table.fieldCount(); ++i) {
        if (table.field(i).isMemo() ? table.fieldGet(i) != before.memos.value(i) : table.fieldRaw(i) != before.raw.value(i))
            return false;
    }
    return true;
}

// One record as it stood. A put back is no answer to a call of the caller's and goes to no
// handler: the change's own error is being told right now; a failure here is kept for the caller.
void WholeChange::putBack(const Before& before)
{
    xbase::Table* table = before.server->m_table.get();
    if (!table)
        return;
    bool relocked = false;
    try {
        table->goTo(before.recno);
        // The change's locks stay until it ends; a save's own lock went with the save.
        if (!table->fileLocked() && !table->isLocked(before.recno)) {
            if (!table->lockRecord(before.recno, false))
                throw Error(xbase::EG_LOCK, QStringLiteral("Record %1 is locked by another workstation").arg(before.recno),
                            table->path(), EWOULDBLOCK)
                    .atRecord(before.recno);
            relocked = true;
        }
        // A record whose own write failed stands as before already (the engine took that write
        // back): it is not written again, nor is any other that stands as it did.
        if (standsAsBefore(*table, before)) {
            // nothing to put back
        } else if (before.appended) {
            table->blankRecord();
            table->deleteRecord();
        } else {
            for (int i = 0; i < table->fieldCount(); ++i) {
                if (table->field(i).isMemo())
                    table->fieldPut(i, before.memos.value(i));
                else
                    table->fieldPutRaw(i, before.raw.value(i));
            }
            if (before.deleted)
                table->deleteRecord();
            else
                table->recall();
        }
        table->commit(); // nothing, for a record that stands as before
    } catch (const Error& e) {
        if (!m_failure)
            m_failure = e;
        try {
            table->refresh();
        } catch (const Error&) {
        }
    }
    if (relocked) {
        try {
            table->unlockRecord(before.recno);
        } catch (const Error&) {
        }
    }
}

bool MYSERVER::DELETE()
{
    m_refused = false;
    if (!m_table || m_table->eof())
        return false;
    const bool deletedWhenRead = m_changed ? m_deletedWhenEdited : DELETED();
    dropBuffer(); // the record is blanked anyway
    return changeLockedRecord(
        "DELETE",
        [&] {
            m_table->blankRecord();
            m_table->deleteRecord();
        },
        true, deletedWhenRead);
}

bool MYSERVER::DELETERECORD()
{
    m_refused = false;
    if (!m_table || m_table->eof())
        return false;
    const bool deletedWhenRead = m_changed ? m_deletedWhenEdited : DELETED();
    if (!leaveRecord())
        return false;
    return changeLockedRecord("DELETE", [&] { m_table->deleteRecord(); }, true, deletedWhenRead);
}

bool MYSERVER::RECALLRECORD()
{
    m_refused = false;
    if (!m_table || m_table->eof())
        return false;
    return changeLockedRecord("RECALL", [&] { m_table->recall(); }, false, false);
}

bool MYSERVER::DELETED() const
{
    bool d = false;
    if (m_table)
        guarded("DELETED", [&] { d = m_table->deleted(); });
    return d;
}

bool MYSERVER::REFRESH()
{
    if (!m_table)
        return false;
    dropBuffer();
    const bool ok = guarded("REFRESH", [&] { m_table->refresh(); });
    NOTIFY(NOTIFYRECORDCHANGE);
    return ok;
}

bool MYSERVER::COMMIT()
{
    m_refused = false;
    if (!m_table)
        return false;
    return commitBuffer();
}

bool MYSERVER::RLOCK(int recno)
{
    m_refused = false;
    bool ok = false;
    if (m_table)
        guarded("RLOCK", [&] { ok = lockRecordPatiently(static_cast<std::uint32_t>(std::max(0, recno))); });
    return ok;
}

bool MYSERVER::RLOCKALL(const QList<int>& recnos)
{
    m_refused = false;
    if (!m_table)
        return false;
    std::vector<std::uint32_t> taken;
    bool ok = false;
    guarded("RLOCK", [&] {
        const xbase::LockWaitScope waits;
        const QDeadlineTimer deadline = xbase::lockWaitDeadline();
        for (int recno : recnos) {
            if (recno < 1) // (0 would be the current record)
                throw Error(xbase::EG_ARG, QStringLiteral("Record %1 does not exist").arg(recno), m_table->path());
            const auto r = static_cast<std::uint32_t>(recno);
            const bool had = m_table->isLocked(r);
            if (!lockRecordPatiently(r, deadline))
                return;
            if (!had)
                taken.push_back(r);
        }
        ok = true;
    });
    if (!ok)
        for (std::uint32_t r : taken)
            quietly([&] { m_table->unlockRecord(r); });
    return ok;
}

bool MYSERVER::FLOCK()
{
    m_refused = false;
    bool ok = false;
    if (m_table)
        guarded("FLOCK", [&] {
            const xbase::LockWaitScope waits;
            ok = xbase::retryLock([&] { return m_table->lockFile(); }, xbase::lockWaitDeadline(), m_table->path());
            if (!ok)
                refuse(Error(xbase::EG_LOCK,
                             QStringLiteral("Lock error: another workstation holds a lock of the file (waited %1 s)")
                                 .arg(static_cast<double>(xbase::lastLockWait().count()) / 1000.0, 0, 'f', 1),
                             m_table->path(), EWOULDBLOCK));
        });
    return ok;
}

bool MYSERVER::UNLOCK()
{
    if (!m_table)
        return false;
    m_appendLock = 0;
    return guarded("UNLOCK", [&] { m_table->unlock(); });
}

// ---- moves ---------------------------------------------------------------------------------------------

void MYSERVER::moved()
{
    for (const Relation& r : m_relations) {
        QVariant key;
        guarded("RELATION", [&] { key = m_table->evaluate(*r.key); });
        if (r.child->USED()) {
            r.child->SEEK(key);
        }
    }
    NOTIFY(NOTIFYRECORDCHANGE);
}

bool MYSERVER::SKIP(int count)
{
    if (!m_table)
        return false;
    leaveRecord();
    const bool ok = guarded("SKIP", [&] { m_table->skip(count); });
    moved();
    return ok;
}

bool MYSERVER::GOTOP()
{
    if (!m_table)
        return false;
    leaveRecord();
    const bool ok = guarded("GOTOP", [&] { m_table->goTop(); });
    moved();
    return ok;
}

bool MYSERVER::GOBOTTOM()
{
    if (!m_table)
        return false;
    leaveRecord();
    const bool ok = guarded("GOBOTTOM", [&] { m_table->goBottom(); });
    moved();
    return ok;
}

bool MYSERVER::GOTO(int recno)
{
    if (!m_table)
        return false;
    leaveRecord();
    const bool ok = guarded("GOTO", [&] { m_table->goTo(static_cast<std::uint32_t>(std::max(0, recno))); });
    moved();
    return ok && !m_table->eof();
}

bool MYSERVER::EOF_() const { return !m_table || m_table->eof(); }
bool MYSERVER::BOF() const { return !m_table || m_table->bof(); }
bool MYSERVER::FOUND() const { return m_table && m_table->found(); }
int MYSERVER::RECNO() const { return m_table ? static_cast<int>(m_table->recNo()) : 0; }

int MYSERVER::RECCOUNT()
{
    if (!m_table)
        return 0;
    // the count needs no move: the position and the attached windows stay as they are
    SUSPENDNOTIFICATION();
    int n = 0;
    guarded("RECCOUNT", [&] { n = static_cast<int>(m_table->recCount()); });
    RESETNOTIFICATION();
    return n;
}

bool MYSERVER::SEEK(const QVariant& key, bool softSeek, bool last)
{
    if (!m_table)
        return false;
    leaveRecord();
    bool found = false;
    guarded("SEEK", [&] { found = m_table->seek(key, softSeek, last); });
    moved();
    return found;
}

bool MYSERVER::LOCATE(const QString& condition)
{
    if (!m_table)
        return false;
    leaveRecord();
    bool found = false;
    guarded("LOCATE", [&] {
        xbase::Expression e = xbase::Expression::compile(condition, m_table->header().fields);
        if (e.type() != xbase::VType::L)
            throw Error(xbase::EG_DATATYPE, QStringLiteral("Condition \"%1\" is not logical").arg(condition), FULLPATH());
        for (m_table->goTop(); !m_table->eof(); m_table->skip(1))
            if (m_table->matches(e)) {
                found = true;
                break;
            }
    });
    moved();
    return found;
}

// ---- orders ----------------------------------------------------------------------------------------------

bool MYSERVER::SETORDER(int order)
{
    if (!m_table)
        return false;
    return guarded("SETORDER", [&] { m_table->setOrder(order); });
}

bool MYSERVER::SETORDER(const QString& name)
{
    if (!m_table)
        return false;
    return guarded("SETORDER", [&] { m_table->setOrder(name); });
}

int MYSERVER::INDEXORD() const { return m_table ? m_table->order() : 0; }

QString MYSERVER::ORDERNAME(int order) const
{
    if (!m_table)
        return {};
    const int n = order == 0 ? m_table->order() : order;
    if (n < 1 || n > m_table->orderCount())
        return {};
    return m_table->orderInfo(n).name;
}

int MYSERVER::ORDERCOUNT() const { return m_table ? m_table->orderCount() : 0; }

bool MYSERVER::CREATEORDER(const QString& order, const QString& indexFile, const QString& keyExpr, const QVariant& keyBlock, bool unique)
{
    Q_UNUSED(keyBlock);
    if (!m_table)
        return false;
    leaveRecord();
    const bool ok = guarded("CREATEORDER", [&] {
        QString bag = indexFile.trimmed();
        if (bag.contains(QLatin1Char('\\')) || bag.contains(QLatin1Char(':')))
            bag = resolve(bag, false);
        m_table->createOrder(order, bag, keyExpr, QString(), unique);
    });
    moved();
    return ok;
}

bool MYSERVER::SETINDEX(const QString& indexFile)
{
    if (!m_table)
        return false;
    const bool ok = guarded("SETINDEX", [&] {
        QString bag = indexFile.trimmed();
        if (bag.contains(QLatin1Char('\\')) || bag.contains(QLatin1Char(':')))
            bag = resolve(bag, false);
        m_table->addIndex(bag);
    });
    return ok;
}

bool MYSERVER::SETFILTER(const QString& condition)
{
    if (!m_table)
        return false;
    return guarded("SETFILTER", [&] { m_table->setFilter(condition); });
}

// ---- whole table --------------------------------------------------------------------------------------------

bool MYSERVER::COPYTO(const QString& file, int next)
{
    if (!m_table)
        return false;
    leaveRecord();
    return guarded("COPYTO", [&] {
        xbase::CopyOptions o;
        o.next = static_cast<std::uint32_t>(std::max(0, next));
        m_table->copyTo(resolve(file, true), o);
    });
}

bool MYSERVER::APPENDFROM(const QString& file, const QString& driver)
{
    if (!m_table)
        return false;
    leaveRecord();
    const bool ok = guarded("APPENDFROM", [&] {
        const xbase::Driver d = driver.trimmed().isEmpty() ? m_driver : xbase::driverFromName(driver);
        m_table->appendFrom(resolve(file, true), d);
    });
    NOTIFY(NOTIFYFILECHANGE);
    moved();
    return ok;
}

bool MYSERVER::PACK()
{
    if (!m_table)
        return false;
    leaveRecord();
    const bool ok = guarded("PACK", [&] { m_table->pack(); });
    NOTIFY(NOTIFYFILECHANGE);
    moved();
    return ok;
}

bool MYSERVER::ZAP()
{
    if (!m_table)
        return false;
    dropBuffer();
    const bool ok = guarded("ZAP", [&] { m_table->zap(); });
    NOTIFY(NOTIFYFILECHANGE);
    moved();
    return ok;
}

bool MYSERVER::SETRELATION(MYSERVER* child, const QString& keyExpr)
{
    if (!m_table)
        return false;
    if (!child) {
        m_relations.clear();
        return true;
    }
    return guarded("SETRELATION", [&] {
        auto e = std::make_shared<xbase::Expression>(xbase::Expression::compile(keyExpr, m_table->header().fields));
        if (e->type() != xbase::VType::C)
            throw Error(xbase::EG_DATATYPE, QStringLiteral("Relation key \"%1\" is no text").arg(keyExpr), FULLPATH());
        m_relations.push_back({child, e});
    });
}

// ---- fast mode -------------------------------------------------------------------------------------------

void MYSERVER::TURBOEIN()
{
    m_turbo = true;
    if (m_table)
        m_table->setReadAhead(true);
}

void MYSERVER::TURBOAUS() { m_turbo = false; }

QVariant MYSERVER::TURBOGET(const QString& name) const
{
    const int i = fieldIndex(name);
    QVariant v;
    if (i >= 0)
        guarded("FIELDGET", [&] { v = m_table->fieldGet(i); });
    return v;
}

bool MYSERVER::TURBOPUT(const QString& name, const QVariant& value)
{
    const int i = fieldIndex(name);
    if (i < 0 || m_table->eof())
        return false;
    if (!m_changed)
        m_deletedWhenEdited = DELETED();
    m_buffer[i] = value;
    m_touched[i] = true;
    m_changed = true;
    return true;
}

bool MYSERVER::TURBOSKIP(int count)
{
    SUSPENDNOTIFICATION();
    const bool ok = SKIP(count);
    RESETNOTIFICATION();
    return ok;
}

bool MYSERVER::SCAN(const std::function<void(xbase::Table&)>& visit)
{
    if (!m_table)
        return false;
    leaveRecord();
    const bool ok = guarded("SCAN", [&] {
        for (; !m_table->eof(); m_table->skip(1))
            visit(*m_table);
    });
    moved();
    return ok;
}

// ---- notifications and names ----------------------------------------------------------------------------

void MYSERVER::NOTIFY(int kind, const QString& description)
{
    if (m_suspended > 0)
        return;
    Q_EMIT notification(kind, description);
}

QString MYSERVER::FILENAME() const { return QFileInfo(vfs::fileNameOf(m_virtualPath)).completeBaseName(); }
QString MYSERVER::FULLPATH() const { return m_virtualPath; }
QString MYSERVER::HOSTPATH() const { return m_table ? m_table->path() : QString(); }
QString MYSERVER::DRIVER() const { return xbase::driverName(m_driver); }

} // namespace orbi::maker
