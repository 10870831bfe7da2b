/*
 * Carries the calls of a data window to a table, either to records kept in memory or to a
 * MYSERVER, which does the work while ServerSource mostly forwards. In memory, edits collect in
 * one buffer that belongs to the current record: reads see it, and commit, save or any move stores
 * it, so each move empties the buffer before the record number changes. The record commands clear
 * the kept failure first, so it describes the latest of them. Tables are opened through a
 * replaceable slot, which falls back to a shared MYSERVER wrapped in a ServerSource that owns it.
 */
#include "core/serversource.h"

#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/oleerror.h"

#include "maker/myserver.h"
#include "platform/vfs/vfs.h"

#include <QDate>

#include <cerrno>

namespace orbi::core {

using orbi::ui::FieldInfo;
using orbi::ui::FieldSource;

// ---- DataServer ---------------------------------------------------------------------------------

QVariant DataServer::fieldGetAt(int position) const
{
    // Position 1 is the first name in the list, so the list index is position - 1; 0 or a position
    // past the last field gives an invalid QVariant instead of an assertion in at().
    const QStringList names = fieldNames();
    if (position < 1 || position > names.size())
        return {};
    return fieldGet(names.at(position - 1));
}

bool DataServer::fieldPutAt(int position, const QVariant& value)
{
    const QStringList names = fieldNames();
    if (position < 1 || position > names.size())
        return false;
    return fieldPut(names.at(position - 1), value);
}

// ---- MemoryServer -------------------------------------------------------------------------------

MemoryServer::MemoryServer(const QList<FieldInfo>& fields) : m_fields(fields)
{
    for (FieldInfo& f : m_fields)
        if (f.caption.isEmpty())
            f.caption = f.name;
}

// Numbers are blank as 0.0, dates as an invalid QDate and logicals as false; every other type,
// character and memo fields included, gets an empty string. The type letter is compared in upper
// case, so 'n' counts as 'N'.
QVariant MemoryServer::blankValue(int field) const
{
    switch (m_fields.at(field).type.toUpper().unicode()) {
    case 'N':
    case 'F':
        return 0.0;
    case 'D':
        return QDate();
    case 'L':
        return false;
    default:
        return QString();
    }
}

void MemoryServer::addRecord(const QVariantList& values)
{
    // The record always gets exactly one value per field: missing values become blanks and surplus
    // ones are ignored. fieldPut relies on this when it writes by field index.
    QVariantList rec;
    for (int i = 0; i < m_fields.size(); ++i)
        rec << (i < values.size() ? values.at(i) : blankValue(i));
    m_records.push_back(rec);
    m_deleted.push_back(false);
    // Only the first record moves the position, from the empty table's end onto record 1; later
    // calls leave the current record where it is.
    if (m_records.size() == 1) {
        m_recNo = 1;
        m_eof = m_bof = false;
    }
}

QVariantList MemoryServer::record(int recordNumber) const
{
    // The buffer stands in for the current record alone, so a window reads its own unsaved edits
    // while committedRecord still gives the stored values.
    if (recordNumber == m_recNo && m_pending)
        return *m_pending;
    return committedRecord(recordNumber);
}

QVariantList MemoryServer::committedRecord(int recordNumber) const
{
    if (recordNumber < 1 || recordNumber > int(m_records.size()))
        return {};
    return m_records.at(std::size_t(recordNumber - 1));
}

bool MemoryServer::isDeleted(int recordNumber) const
{
    return recordNumber >= 1 && recordNumber <= int(m_deleted.size()) && m_deleted.at(std::size_t(recordNumber - 1));
}

bool MemoryServer::deleted() const { return !m_eof && isDeleted(m_recNo); }

int MemoryServer::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList MemoryServer::fieldNames() const
{
    QStringList names;
    for (const FieldInfo& f : m_fields)
        names << f.name;
    return names;
}

FieldInfo MemoryServer::fieldInfo(const QString& name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? FieldInfo{} : m_fields.at(i);
}

QVariant MemoryServer::fieldGet(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        return {};
    // At the end of the table there is no record to read, so a bound control gets the blank of the
    // field's type rather than an invalid value.
    if (m_eof)
        return blankValue(i);
    return record(m_recNo).value(i);
}

bool MemoryServer::fieldPut(const QString& name, const QVariant& value)
{
    const int i = fieldIndex(name);
    if (i < 0 || m_eof)
        return false;
    // The first edit copies the whole stored record into the buffer; later edits change that copy.
    // The stored record stays as it was until the buffer is committed, saved or left by a move.
    if (!m_pending)
        m_pending = committedRecord(m_recNo);
    (*m_pending)[i] = value;
    return true;
}

bool MemoryServer::visible(int recordNumber) const { return !(m_hideDeleted && isDeleted(recordNumber)); }

// Must run before m_recNo changes, because the buffer does not say which record it belongs to:
// after the change, the edits would land in the wrong record. Unlike a commit it adds nothing to
// the journal.
void MemoryServer::leaveRecord()
{
    if (m_pending && !m_eof)
        m_records[std::size_t(m_recNo - 1)] = *m_pending;
    m_pending.reset();
}

void MemoryServer::setRecord(int recordNumber)
{
    if (recordNumber >= 1 && recordNumber <= int(m_records.size())) {
        m_recNo = recordNumber;
        m_eof = false;
    } else {
        // Any number outside the table, 0 and negative ones included, means the end, which is
        // numbered one past the last record: with 3 records it is 4.
        m_recNo = int(m_records.size()) + 1;
        m_eof = true;
    }
}

// Goes to the record by number without asking whether it is visible, so a deleted record can be
// reached here even while the other moves skip it. Answers false when the number lies outside the
// table.
bool MemoryServer::goTo(int recordNumber)
{
    leaveRecord();
    setRecord(recordNumber);
    m_bof = m_eof && m_records.empty();
    notify(FieldSource::RecordChange);
    return !m_eof;
}

bool MemoryServer::goTop()
{
    leaveRecord();
    int n = 1;
    // With no visible record n runs to the record count plus one, which setRecord takes as the
    // end; the table then reports both its beginning and its end.
    while (n <= int(m_records.size()) && !visible(n))
        ++n;
    setRecord(n);
    m_bof = m_eof;
    notify(FieldSource::RecordChange);
    return !m_eof;
}

bool MemoryServer::goBottom()
{
    leaveRecord();
    int n = int(m_records.size());
    while (n >= 1 && !visible(n))
        --n;
    // When the search backwards finds nothing, n is 0, and the end position is passed explicitly.
    setRecord(n >= 1 ? n : int(m_records.size()) + 1);
    m_bof = m_eof;
    notify(FieldSource::RecordChange);
    return !m_eof;
}

// Counts visible records only. With records 1 to 4 and 2 and 3 hidden, skip(1) from 1 lands on 4,
// and one more lands on 5, the end. Going back, skip(-1) from 4 lands on 1; another finds nothing
// before it, sets the beginning flag and stays on 1. The answer is true in each case, so a caller
// must ask eof() or bof() to see that it ran out. skip(0) also stores the buffer and notifies.
bool MemoryServer::skip(int count)
{
    leaveRecord();
    m_bof = false;
    int n = m_recNo;
    if (count >= 0) {
        for (int step = 0; step < count && n <= int(m_records.size()); ++step) {
            ++n;
            while (n <= int(m_records.size()) && !visible(n))
                ++n;
        }
        setRecord(n);
    } else {
        for (int step = 0; step < -count; ++step) {
            int p = n - 1;
            while (p >= 1 && !visible(p))
                --p;
            if (p < 1) {
                m_bof = true;
                break;
            }
            n = p;
        }
        if (n > int(m_records.size())) {
            // Before the first visible record of an empty (or all hidden) table.
            m_bof = true;
        }
        setRecord(n);
    }
    notify(FieldSource::RecordChange);
    return true;
}

void MemoryServer::deleteElsewhere(int recordNumber)
{
    if (recordNumber < 1 || recordNumber > int(m_records.size()))
        return;
    // The marks grow only when needed, and resizing keeps those already set. Records appended
    // later lie beyond this list until the next call, which refuseGone reads as not deleted
    // elsewhere.
    m_goneElsewhere.resize(m_records.size());
    m_goneElsewhere[std::size_t(recordNumber - 1)] = true;
    m_deleted[std::size_t(recordNumber - 1)] = true;
}

// Answers true when it refuses, the opposite of refuseLock, whose false is handed straight on as
// the command's answer.
bool MemoryServer::refuseGone()
{
    if (m_eof || std::size_t(m_recNo) > m_goneElsewhere.size() || !m_goneElsewhere.at(std::size_t(m_recNo - 1)))
        return false;
    m_failure = xbase::Error(maker::EG_RECORDGONE, QStringLiteral("Record %1 was deleted by another workstation").arg(m_recNo),
                             m_fileName)
                    .atRecord(std::uint32_t(m_recNo));
    return true;
}

bool MemoryServer::refuseLock()
{
    m_failure = xbase::Error(xbase::EG_LOCK, QStringLiteral("Record %1 is locked by another workstation (waited 0.0 s)").arg(m_recNo),
                             m_fileName, EWOULDBLOCK)
                    .atRecord(std::uint32_t(m_recNo));
    return false;
}

bool MemoryServer::lockCurrent()
{
    m_journal << QStringLiteral("RLOCK");
    m_failure.reset();
    if (m_lockRefused)
        return refuseLock();
    m_locked = true;
    return true;
}

bool MemoryServer::commitCurrent()
{
    m_journal << QStringLiteral("COMMIT");
    m_failure.reset();
    // Checked only when there are edits to write: a commit with an empty buffer succeeds even on a
    // record deleted elsewhere. After a refusal the buffer keeps the edits, until refresh drops
    // them or a move leaves the record.
    if (m_pending && refuseGone())
        return false;
    if (m_pending && !m_eof) {
        m_records[std::size_t(m_recNo - 1)] = *m_pending;
        m_pending.reset();
    }
    return true;
}

void MemoryServer::refresh()
{
    m_journal << QStringLiteral("REFRESH");
    m_pending.reset();
    notify(FieldSource::RecordChange);
}

void MemoryServer::unlock()
{
    m_journal << QStringLiteral("UNLOCK");
    m_locked = false;
}

bool MemoryServer::saveCurrent()
{
    m_journal << QStringLiteral("SAVE");
    m_failure.reset();
    // the buffered save gives up when the record cannot be locked
    if (m_lockRefused)
        return refuseLock();
    if (m_pending && refuseGone())
        return false;
    if (m_pending && !m_eof) {
        m_records[std::size_t(m_recNo - 1)] = *m_pending;
        m_pending.reset();
    }
    return true;
}

bool MemoryServer::appendBlank()
{
    m_journal << QStringLiteral("APPEND");
    m_failure.reset();
    // The edits of the record being left are stored first, while m_recNo still points at it.
    leaveRecord();
    QVariantList rec;
    for (int i = 0; i < m_fields.size(); ++i)
        rec << blankValue(i);
    m_records.push_back(rec);
    m_deleted.push_back(false);
    setRecord(int(m_records.size()));
    m_bof = false;
    m_locked = !m_lockRefused;
    // The new row is announced before the move onto it, and both only once the record is in place
    // and current, so a window that reads back at once finds it.
    notify(FieldSource::FileChange);
    notify(FieldSource::RecordChange);
    return true;
}

bool MemoryServer::deleteCurrent()
{
    m_journal << QStringLiteral("DELETE");
    m_failure.reset();
    if (m_eof)
        return false;
    // Comes before leaveRecord, so that a refused delete neither stores the buffered edits nor
    // sets the mark.
    if (refuseGone())
        return false;
    leaveRecord();
    // Only the mark is set: the record keeps its number and its values and stays current, even if
    // the moves hide it from now on.
    m_deleted[std::size_t(m_recNo - 1)] = true;
    notify(FieldSource::FileChange);
    return true;
}

// ---- ServerSource --------------------------------------------------------------------------------

ServerSource::ServerSource(std::unique_ptr<maker::MYSERVER> server) : ServerSource(*server)
{
    // The delegated constructor has already stored the pointer and connected to the server. Moving
    // the unique_ptr hands over ownership without moving the object, so both stay valid.
    m_owned = std::move(server);
}

ServerSource::ServerSource(maker::MYSERVER& server) : m_server(&server)
{
    // The table's notifications reach the windows; while the windows' side is suspended they are
    // dropped there.
    m_connection = QObject::connect(m_server, &maker::MYSERVER::notification,
                                    [this](int kind, const QString& description) { notify(kind, description); });
}

ServerSource::~ServerSource()
{
    // The connected lambda holds this object's pointer and has no receiver that would end the
    // connection by itself. A server kept by the caller outlives this source, and an owned one is
    // closed just below, so the connection has to go first.
    QObject::disconnect(m_connection);
    // A server of its own goes with its window: edits the record still holds are saved now, as a
    // save (another workstation's lock or an error that keeps them from the file is said in a
    // save's words), and nothing of a failure leaves the end of the window.
    if (m_owned)
        TABLEACTION(nullptr, QStringLiteral("Änderungen speichern"), QStringLiteral("Daten nicht gespeichert!"),
                    [&] { m_owned->CLOSE(); });
}

const ServerSource::Fields& ServerSource::fields() const
{
    const int n = m_server->FCOUNT();
    const void* table = m_server->table();
    // The cached list is reused while the table pointer, the field count and the first field's
    // name all agree. The last two catch another table that happens to lie at the same address.
    if (m_fields.table == table && m_fields.names.size() == n && (n == 0 || m_fields.names.first() == m_server->FIELDNAME(1)))
        return m_fields;
    m_fields = {};
    m_fields.table = table;
    for (const xbase::FieldDef& f : m_server->DBSTRUCT()) {
        orbi::ui::FieldInfo info;
        info.name = f.name;
        info.caption = f.name;
        info.type = QLatin1Char(f.type);
        info.width = f.len;
        info.decimals = f.dec;
        m_fields.positions.insert(f.name.toUpper(), int(m_fields.names.size()));
        m_fields.names << f.name;
        m_fields.infos << info;
    }
    return m_fields;
}

QStringList ServerSource::fieldNames() const { return fields().names; }

QVariant ServerSource::fieldGet(const QString& name) const
{
    // By position where the name is known; an unknown one goes to the server, which reports it.
    const auto at = fields().positions.constFind(name.trimmed().toUpper());
    // The hash counts from 0 and FIELDGET from 1, so the third field is stored as 2 and read as 3.
    // fields() has refreshed m_fields just before, which makes the comparison with its cend()
    // valid.
    return at != m_fields.positions.cend() ? m_server->FIELDGET(at.value() + 1) : m_server->FIELDGET(name);
}

bool ServerSource::fieldPut(const QString& name, const QVariant& value) { return m_server->FIELDPUT(name, value); }

FieldInfo ServerSource::fieldInfo(const QString& name) const
{
    const auto at = fields().positions.constFind(name.toUpper());
    if (at != m_fields.positions.cend())
        return m_fields.infos.at(at.value());
    return DataServer::fieldInfo(name);
}

// Returns the failure's text, or an empty string when the reads went through. Failures arrive in
// two ways: as the value READQUIETLY returns, or as an exception, which is turned into text here
// and does not go into the report.
QString ServerSource::readQuietly(const std::function<void()>& reads)
{
    std::optional<xbase::Error> failed;
    QString broken;
    try {
        failed = m_server->READQUIETLY(reads);
    } catch (const ErrorBreak& e) {
        // A record left with changes whose save failed: the handler has said so in its own box.
        broken = e.error().description;
    } catch (const std::exception& e) {
        broken = QString::fromUtf8(e.what());
    }
    if (!failed)
        return broken;
    const ErrorObject error = tableErrorObject(*failed, m_server->DRIVER(), QStringLiteral("READ"));
    // The flag is never taken back, so a later failure of this source, even a different one, is
    // only returned as text.
    if (!m_quietReported) {
        m_quietReported = true;
        REPORTERROR(error);
    }
    return error.description;
}

int ServerSource::recNo() const { return m_server->RECNO(); }
bool ServerSource::goTo(int recordNumber) { return m_server->GOTO(recordNumber); }
bool ServerSource::goTop() { return m_server->GOTOP(); }
bool ServerSource::skip(int count) { return m_server->SKIP(count); }
bool ServerSource::eof() const { return m_server->EOF_(); }
bool ServerSource::lockCurrent() { return m_server->RLOCK(); }
// The table class's save of a record this user holds: the buffer is written and committed, the
// lock stays; a record another workstation deleted meanwhile is refused, nothing written.
bool ServerSource::commitCurrent() { return m_server->SAVERECORD(); }
// A failure to unlock is a write error, which the error handler has heard of.
void ServerSource::unlock() { (void)m_server->UNLOCK(); }
// Calls the same SAVERECORD as commitCurrent, so a change to that method affects both commands.
bool ServerSource::saveCurrent() { return m_server->SAVERECORD(); }
bool ServerSource::appendBlank() { return m_server->APPEND(); }
// Marks the record deleted and keeps its fields, so that it can still be recalled.
bool ServerSource::deleteCurrent() { return m_server->DELETERECORD(); }
bool ServerSource::refused() const { return m_server->REFUSED(); }
std::optional<xbase::Error> ServerSource::failure() const { return m_server->STATUS(); }
// A failure to read the record again has gone to the error handler.
void ServerSource::refresh() { (void)m_server->REFRESH(); }
int ServerSource::fieldCount() const { return m_server->FCOUNT(); }
// Passes the position on unchanged, counted from 1, instead of going through the names as the base
// class does.
QVariant ServerSource::fieldGetAt(int position) const { return m_server->FIELDGET(position); }
bool ServerSource::fieldPutAt(int position, const QVariant& value) { return m_server->FIELDPUT(position, value); }
bool ServerSource::goBottom() { return m_server->GOBOTTOM(); }
bool ServerSource::bof() const { return m_server->BOF(); }
int ServerSource::recCount() const { return m_server->RECCOUNT(); }
bool ServerSource::deleted() const { return m_server->DELETED(); }
QString ServerSource::fileName() const { return m_server->FULLPATH(); }

// ---- opening tables -----------------------------------------------------------------------------

Service<TableOpener>& tableOpener()
{
    // Created on the first call and shared by all callers, so an opener set through the returned
    // reference takes effect for every later OPENTABLESERVER.
    static Service<TableOpener> slot;
    return slot;
}

std::unique_ptr<DataServer> openTableWithMyServer(const QString& fileName, bool readOnly)
{
    // A table that carries a dBASE memo file and no FoxPro one is of the Clipper driver.
    QString driver = QStringLiteral("DBFCDX");
    // The memo files are looked for beside the table under its name without the ending: for
    // "KUNDEN.dbf" these are "KUNDEN.DBT" and "KUNDEN.FPT". If both exist, or neither does, the
    // driver stays DBFCDX.
    QString base = vfs::absolute(fileName.trimmed());
    if (base.right(4).compare(QLatin1String(".DBF"), Qt::CaseInsensitive) == 0)
        base.chop(4);
    if (vfs::isFile(base + QStringLiteral(".DBT")) && !vfs::isFile(base + QStringLiteral(".FPT")))
        driver = QStringLiteral("DBFNTX");
    auto server = std::make_unique<maker::MYSERVER>();
    // A failed open has been handed to the table servers' error handler already.
    if (!server->INIT(fileName, true, readOnly, driver))
        return nullptr;
    return std::make_unique<ServerSource>(std::move(server));
}

std::unique_ptr<DataServer> OPENTABLESERVER(const QString& fileName, bool readOnly)
{
    if (const TableOpener& open = tableOpener().get())
        return open(fileName, readOnly);
    return openTableWithMyServer(fileName, readOnly);
}

} // namespace orbi::core
