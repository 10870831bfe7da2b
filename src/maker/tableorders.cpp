#include "maker/tableorders.h"

#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <cerrno>

namespace orbi::maker {

using xbase::Error;
using xbase::OpenOptions;
using xbase::Table;

namespace {

// The production index beside the table, and its name as the log gives it.
QString indexFilePath(const QString& hostPath)
{
    const QFileInfo table(hostPath);
    return table.absolutePath() + QLatin1Char('/') + table.completeBaseName() + QStringLiteral(".CDX");
}

QString indexFileName(const QString& hostPath) { return QFileInfo(indexFilePath(hostPath)).fileName().toUpper(); }

// The orders the production index on disk holds now, seen through a reading handle of its own;
// none when it is missing or damaged (then every order is built, the damaged file replaced).
// `why` says which it was, for the log. Any other error (another workstation's lock) goes to the
// caller: the index is then left as it is.
QStringList ordersOnDisk(const QString& hostPath, const QList<TABLEORDER>& orders, QString* why)
{
    QStringList present;
    if (!QFileInfo::exists(indexFilePath(hostPath))) {
        *why = QStringLiteral("fehlte");
        return present;
    }
    try {
        OpenOptions o;
        o.shared = true;
        o.readOnly = true;
        std::unique_ptr<Table> probe = Table::open(hostPath, o);
        for (const TABLEORDER& order : orders)
            if (probe->orderNumber(order.name) > 0)
                present << order.name;
        probe->close();
        *why = QStringLiteral("enthielt sie nicht");
    } catch (const Error& e) {
        if (!ISINDEXDAMAGE(e))
            throw;
        present.clear();
        *why = QStringLiteral("war nicht lesbar (%1)").arg(e.description());
    }
    return present;
}

// Takes the table's file lock, waiting while another workstation builds (within the bound of the
// operation, as the engine waits for a lock: none in a NoWait scope; and telling the planner that
// it waits as the engine's waits do). The error says how long it really waited.
void lockForBuilding(Table& builder, const QString& hostPath)
{
    if (!xbase::retryLock([&] { return builder.lockFile(); }, xbase::lockWaitDeadline(), hostPath))
        throw Error(xbase::EG_LOCK,
                    QStringLiteral("Die Indexdatei %1 wird von einem anderen Arbeitsplatz aufgebaut; "
                                   "die Tabelle blieb gesperrt (waited %2 s)")
                        .arg(indexFileName(hostPath))
                        .arg(static_cast<double>(xbase::lastLockWait().count()) / 1000.0, 0, 'f', 1),
                    hostPath, EWOULDBLOCK);
}

} // namespace

QStringList MISSINGORDERS(const Table& table, const QList<TABLEORDER>& orders)
{
    QStringList missing;
    for (const TABLEORDER& order : orders)
        if (table.orderNumber(order.name) == 0)
            missing << order.name;
    return missing;
}

bool ISINDEXDAMAGE(const Error& error)
{
    // A damaged table file or memo file is damage too: the builder, which opens them again, ends
    // with the same error.
    return error.genCode() == xbase::EG_CORRUPTION || (error.genCode() == xbase::EG_OPEN && error.osCode() == ENOENT);
}

QStringList BUILDMISSINGORDERS(const QString& table, const QList<TABLEORDER>& orders, bool shared)
{
    // The engine adds ".DBF" to a name without extension; the log and the index file follow it.
    const QString hostPath = QFileInfo(table).suffix().isEmpty() ? table + QStringLiteral(".DBF") : table;
    // The builder never reads the old index: it may be the damaged one.
    OpenOptions o;
    o.shared = shared;
    o.readOnly = false;
    o.openProductionIndex = false;
    std::unique_ptr<Table> builder = Table::open(hostPath, o);
    lockForBuilding(*builder, hostPath);
    QStringList built;
    QString why;
    try {
        // Under the lock: what the index holds by now (another workstation may have built it
        // while this one waited). An exclusive builder is the only user: it looks itself.
        QStringList present;
        if (shared) {
            present = ordersOnDisk(hostPath, orders, &why);
        } else {
            why = QFileInfo::exists(indexFilePath(hostPath)) ? QStringLiteral("enthielt sie nicht")
                                                             : QStringLiteral("fehlte");
            builder->close();
            o.openProductionIndex = true;
            try {
                builder = Table::open(hostPath, o);
                for (const TABLEORDER& order : orders)
                    if (builder->orderNumber(order.name) > 0)
                        present << order.name;
            } catch (const Error& e) {
                if (!ISINDEXDAMAGE(e))
                    throw;
                why = QStringLiteral("war nicht lesbar (%1)").arg(e.description());
                o.openProductionIndex = false;
                builder = Table::open(hostPath, o);
            }
        }
        for (const TABLEORDER& order : orders) {
            if (present.contains(order.name, Qt::CaseInsensitive))
                continue;
            builder->createOrder(order.name, QString(), order.key);
            built << order.name;
        }
    } catch (...) {
        builder->unlock();
        throw;
    }
    builder->unlock();
    builder->close();
    if (!built.isEmpty())
        xbase::logLine(QStringLiteral("Sortierfolgen von %1 neu aufgebaut: %2 (die Indexdatei %3 %4)")
                           .arg(QFileInfo(hostPath).fileName(), built.join(QStringLiteral(", ")), indexFileName(hostPath), why));
    return built;
}

std::unique_ptr<Table> OPENTABLEWITHORDERS(const QString& hostPath, const OpenOptions& options,
                                           const QList<TABLEORDER>& orders)
{
    // The open, the builder's look at the index and its build wait for one bound together.
    const xbase::LockWaitScope waits;
    std::unique_ptr<Table> table;
    try {
        table = Table::open(hostPath, options);
    } catch (const Error& e) {
        // A table whose index file is damaged opens once that index is built anew (the builder's
        // log line says why). Another workstation's lock is said by the caller; the index stays.
        if (!options.openProductionIndex || !ISINDEXDAMAGE(e))
            throw;
    }
    if (table && MISSINGORDERS(*table, orders).isEmpty())
        return table;
    // The builder needs the table for itself while this handle is exclusive, and this handle
    // sees the new index only when it opens again.
    if (table)
        table->close();
    table.reset();
    BUILDMISSINGORDERS(hostPath, orders, options.shared);
    table = Table::open(hostPath, options);
    const QStringList missing = MISSINGORDERS(*table, orders);
    if (!missing.isEmpty())
        throw Error(xbase::EG_NOORDER,
                    QStringLiteral("Die Sortierfolge %1 fehlt und konnte nicht aufgebaut werden").arg(missing.first()),
                    hostPath);
    return table;
}

} // namespace orbi::maker
