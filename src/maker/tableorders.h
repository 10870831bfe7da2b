#pragma once
// The orders a table's opening code relies on, and their building when the index that holds them
// is gone: the reorganisation erases the index files of the work directory, the drawing side writes
// its balance tables without one, and an index file can be damaged. Whoever opens such a table
// builds what is missing; no caller ever meets a missing order as an error.
//
// Only a missing index and a damaged one (the engine's corruption error) are built anew. Another
// workstation's lock on the index is no reason to: the open ends with the engine's lock error,
// the index file stays as it is, and the caller says so in its lock box.
//
// Several workstations may open the table at the same moment. The one that builds holds the
// table's file lock while it does; the others wait for the lock, find the orders there and use
// them, so the index is built once.
#include "platform/xbase/dbf.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace orbi::xbase {
class Error;
class Table;
struct OpenOptions;
} // namespace orbi::xbase

namespace orbi::maker {

// An order of a table: its tag name and key expression.
struct TABLEORDER {
    QString name;
    QString key;
};

// The names of those orders that the open table lacks.
QStringList MISSINGORDERS(const xbase::Table& table, const QList<TABLEORDER>& orders);

// Builds into the production index of the table at hostPath (DBFCDX) those of the orders it lacks.
// With shared set it waits for the table's file lock (within the operation's bound, as the engine
// waits for a lock: xbase::lockWaitDeadline()) and looks under it at what the index file holds by then, so that orders
// another workstation built meanwhile are used, not built again. Returns the names of the orders
// it built (empty: all were there) and writes a log line through the engine's log for them.
// Throws xbase::Error when it cannot (the lock stays taken by another workstation, the index
// cannot be read for a lock held elsewhere, the table cannot be opened for writing); the index
// file is then as it was.
QStringList BUILDMISSINGORDERS(const QString& hostPath, const QList<TABLEORDER>& orders, bool shared = true);

// Opens a table with the orders its opening code relies on: when its production index is missing,
// lacks one of them or is damaged, they are built (BUILDMISSINGORDERS) and the table is opened
// again. The waits for locks of the whole call end together within one bound (a lock another
// workstation keeps ends it with the lock error, having changed nothing). Throws xbase::Error as
// Table::open does, and EG_NOORDER when an order could not be built.
std::unique_ptr<xbase::Table> OPENTABLEWITHORDERS(const QString& hostPath, const xbase::OpenOptions& options,
                                                  const QList<TABLEORDER>& orders);

// Whether an error of reading a table's index calls for building the index anew: the index is
// damaged (the engine's corruption error) or gone. Decided by the error's kind alone: a lock held
// elsewhere, a file another program keeps to itself or any other fault is none.
bool ISINDEXDAMAGE(const xbase::Error& error);

} // namespace orbi::maker
