#include "core/dbzaehler.h"

#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "maker/tableorders.h"

#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QDeadlineTimer>

#include <cerrno>

namespace orbi::core {

namespace {

const QString kCounter = QStringLiteral("COUNTER");
const QString kSearchKey = QStringLiteral("SEARCHKEY");

QString hostOrThrow(const QString& virtualPath)
{
    const auto h = vfs::toHost(virtualPath);
    if (!h)
        throw xbase::Error(xbase::EG_OPEN, QStringLiteral("Open error: the drive is not mapped"), virtualPath, ENOENT);
    return *h;
}

bool buildCounterTable(const QString& dir)
{
    return TABLEWORK([&] {
        xbase::OpenOptions o;
        o.shared = false;
        o.driver = xbase::Driver::DBFCDX;
        o.openProductionIndex = false;
        auto t = xbase::Table::open(hostOrThrow(dir + QStringLiteral("AUTOINC.DBF")), o);
        t->createOrder(DBAUTOINC_VO::kOrder, QStringLiteral("AUTOINC"), DBAUTOINC_VO::kKey);
        t->close();
    });
}

// Runs a change of the counter table under the locks it takes. A change that fails lets go of
// them and drops what it left in the record buffer: no other workstation waits for a lock that
// nobody uses any more, and no later call writes a number that was never handed out.
template <typename Change>
void underLocks(xbase::Table& t, Change&& change)
{
    try {
        change();
    } catch (const xbase::Error&) {
        try {
            t.refresh();
        } catch (const xbase::Error&) {
        }
        try {
            t.unlock();
        } catch (const xbase::Error&) {
        }
        throw;
    }
}

bool createCounterTable(const QString& dir)
{
    TABLEWORK([&] {
        xbase::Table::create(hostOrThrow(dir + QStringLiteral("AUTOINC.DBF")), AUTOINCSTRUCTURE(), xbase::Driver::DBFCDX);
    });
    return vfs::isFile(dir + QStringLiteral("AUTOINC.DBF"));
}

} // namespace

QString COUNTERNAME(const QString& key)
{
    const QString k = key.trimmed().toUpper();
    if (k == QLatin1String("OBJPROF"))
        return QStringLiteral("der Zähler für die Objektprofile");
    if (k == QLatin1String("P_NR"))
        return QStringLiteral("der Zähler für die Projekte");
    if (k == QLatin1String("BIL_NR"))
        return QStringLiteral("der Zähler für die Bilanzschemata");
    return QStringLiteral("der Zähler ") + k;
}

STRUCTURE AUTOINCSTRUCTURE()
{
    return {xbase::FieldDef{kCounter, 'N', 10, 0}, xbase::FieldDef{kSearchKey, 'C', 10, 0}};
}

// ---- DBAUTOINC_VO -------------------------------------------------------------------------------

DBAUTOINC_VO::DBAUTOINC_VO(DeferredTag, const QString& file) : m_file(file), m_driver(QStringLiteral("DBFCDX")) {}

bool DBAUTOINC_VO::OPEN() { return m_table || openTable(true, false); }

DBAUTOINC_VO::DBAUTOINC_VO(const QString& file, bool shared, bool readOnly, const QString& driver)
    : m_file(file), m_driver(driver.isEmpty() ? QStringLiteral("DBFCDX") : driver)
{
    openTable(shared, readOnly);
}

bool DBAUTOINC_VO::openTable(bool shared, bool readOnly)
{
    TABLEWORK(
        [&] {
            xbase::OpenOptions o;
            o.shared = shared;
            o.readOnly = readOnly;
            o.driver = xbase::driverFromName(m_driver);
            // A counter table whose index is missing or unreadable gets it built here.
            auto t = maker::OPENTABLEWITHORDERS(hostOrThrow(STOREPATH(m_file)), o, {{kOrder, kKey}});
            t->setOrder(kOrder);
            m_table = std::move(t);
        },
        m_driver);
    return m_table != nullptr;
}

DBAUTOINC_VO::~DBAUTOINC_VO() { close(); }

void DBAUTOINC_VO::close()
{
    if (!m_table)
        return;
    try {
        m_table->close();
    } catch (const xbase::Error& e) {
        LOGGING(QStringLiteral("Zählertabelle: ") + e.message());
    }
    m_table.reset();
}

double DBAUTOINC_VO::COUNTER() const
{
    return m_table ? m_table->fieldGet(kCounter).toDouble() : 0.0;
}

void DBAUTOINC_VO::setCOUNTER(double value)
{
    if (m_table)
        TABLEWORK([&] { m_table->fieldPut(kCounter, value); }, m_driver);
}

QString DBAUTOINC_VO::SEARCHKEY() const
{
    return m_table ? m_table->fieldGet(kSearchKey).toString() : QString();
}

void DBAUTOINC_VO::setSEARCHKEY(const QString& value)
{
    if (m_table)
        TABLEWORK([&] { m_table->fieldPut(kSearchKey, value); }, m_driver);
}

// ---- DBAUTOINC ----------------------------------------------------------------------------------

qint64 DBAUTOINC::NEWID(const QString& keyName)
{
    // A counter table another workstation held at the start is made ready now; a project
    // numbered before the seed would start at 1 instead of 1001.
    if (!m_prepared && !PREPARE())
        return 0;
    const QString key = keyName.trimmed().toUpper();
    qint64 id = 0;
    bool timedOut = false;
    TABLEWORK(
        [&] {
            xbase::Table& t = *m_table;
            if (t.orderNumber(kOrder) == 0)
                throw xbase::Error(xbase::EG_NOORDER, QStringLiteral("The order AUTOINC is missing"), t.path());
            t.setOrder(kOrder);
            // One bound for every wait of the number, as the engine's own operations have it
            // (none inside a NoWait scope: a hold said already is tried once).
            const xbase::LockWaitScope waits;
            const QDeadlineTimer deadline = xbase::lockWaitDeadline();
            // The refusal goes to the handler as the engine's own lock errors do: the box of the
            // action that wanted the number says which file another workstation holds, or, for
            // the key's record, that record by what it counts.
            const auto refused = [&] {
                timedOut = true;
                xbase::throwLockWaitExpired(t.path());
            };
            for (;;) {
                if (t.seek(key, false, false, true)) {
                    const std::uint32_t recno = t.recNo();
                    if (!xbase::retryLock([&] { return t.lockRecord(recno); }, deadline, t.path(), {}, {recno, COUNTERNAME(key)})) {
                        timedOut = true;
                        throw xbase::Error(xbase::EG_LOCK,
                                           QStringLiteral("Lock error: another workstation holds the lock of record %1 (waited %2 s)")
                                               .arg(recno)
                                               .arg(static_cast<double>(xbase::lastLockWait().count()) / 1000.0, 0, 'f', 1),
                                           t.path(), EWOULDBLOCK)
                            .atRecord(recno);
                    }
                    underLocks(t, [&] {
                        // What another user wrote before we held the lock.
                        t.refresh();
                        const qint64 next = static_cast<qint64>(t.fieldGet(kCounter).toDouble()) + 1;
                        t.fieldPut(kCounter, static_cast<double>(next));
                        t.commit();
                        t.unlock();
                        id = next;
                    });
                    return;
                }
                // A new key: append it under the file lock, unless another user did meanwhile.
                if (!xbase::retryLock([&] { return t.lockFile(); }, deadline, t.path()))
                    refused();
                bool there = false;
                underLocks(t, [&] {
                    there = t.seek(key, false, false, true);
                    if (there) {
                        t.unlock();
                        return;
                    }
                    t.append(false);
                    t.fieldPut(kSearchKey, key);
                    t.fieldPut(kCounter, 1.0);
                    t.commit();
                    t.unlock();
                    id = 1;
                });
                if (!there)
                    return;
            }
        },
        m_driver,
        [&](ErrorObject& error) {
            // Only the key's record is ever locked alone here.
            if (error.record > 0 && ISLOCKERROR(error))
                error.recordName = COUNTERNAME(key);
        });
    if (timedOut)
        LOGGING(QStringLiteral("Zähler ") + key + QStringLiteral(": an einem anderen Arbeitsplatz gesperrt, keine Nummer vergeben"));
    return id;
}

bool DBAUTOINC::SEEDPROJECTCOUNTER()
{
    if (!m_table)
        return false;
    return TABLEWORK(
        [&] {
            xbase::Table& t = *m_table;
            t.setOrder(kOrder);
            if (t.seek(QStringLiteral("P_NR"), false, false, true))
                return;
            // Two copies of the program starting at once must not both create the record.
            const xbase::LockWaitScope waits;
            if (!xbase::retryLock([&] { return t.lockFile(); }, xbase::lockWaitDeadline(), t.path()))
                xbase::throwLockWaitExpired(t.path());
            underLocks(t, [&] {
                if (!t.seek(QStringLiteral("P_NR"), false, false, true)) {
                    t.append(false);
                    t.fieldPut(kSearchKey, QStringLiteral("P_NR"));
                    t.fieldPut(kCounter, 1000.0);
                    t.commit();
                }
                t.unlock();
            });
        },
        m_driver);
}

// ---- functions ----------------------------------------------------------------------------------

bool CREATEAUTOINC() { return createCounterTable(DBKPATH()); }

bool CHKSYSTEM()
{
    const QString dir = DBKPATH();
    vfs::setCurrentDirectory(dir);
    if (!vfs::isFile(dir + QStringLiteral("AUTOINC.DBF")) && !CREATEAUTOINC())
        return false;
    return buildCounterTable(dir);
}

bool DBAUTOINC::PREPARE()
{
    if (m_prepared)
        return true;
    const QString file = STOREPATH(m_file);
    const QString dir = vfs::directoryOf(file);
    if (!m_table) {
        // A fresh installation, or an index erased by hand: the table and its order come first.
        if (!vfs::isFile(file)) {
            if (!createCounterTable(dir) || !buildCounterTable(dir))
                return false;
        } else if (!vfs::isFile(dir + QStringLiteral("AUTOINC.CDX"))) {
            buildCounterTable(dir);
        }
        if (!OPEN())
            return false;
    }
    m_prepared = SEEDPROJECTCOUNTER();
    return m_prepared;
}

DBAUTOINC* COUNTEROBJECT(const QString& autoincFile)
{
    auto counter = std::make_unique<DBAUTOINC>(DBAUTOINC::Deferred, autoincFile);
    counter->PREPARE();
    return counter.release();
}

DBAUTOINC* OPENDBZAEHLER(const QString& autoincFile)
{
    std::unique_ptr<DBAUTOINC> counter(COUNTEROBJECT(autoincFile));
    return counter->isOpen() ? counter.release() : nullptr;
}

void INSTALLDBZAEHLER()
{
    CounterTableHook hook;
    hook.open = [](const QString& file) -> QObject* { return COUNTEROBJECT(file); };
    hook.close = [](QObject* counter) { delete counter; };
    counterTableHook().install(std::move(hook));
}

DBAUTOINC* DBZAEHLEROBJECT() { return qobject_cast<DBAUTOINC*>(DBZAEHLER()); }

bool COUNTERREADY()
{
    DBAUTOINC* c = DBZAEHLEROBJECT();
    return !c || c->PREPARE();
}

qint64 NEWID(const QString& key)
{
    DBAUTOINC* c = DBZAEHLEROBJECT();
    return c ? c->NEWID(key) : 0;
}

} // namespace orbi::core
