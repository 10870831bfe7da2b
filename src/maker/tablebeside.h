#pragma once
// Tables that the maker's servers make when they are missing are built in a fresh folder beside
// their place and moved in afterwards, so that no other workstation ever opens a half-made table.
#include "maker/tableorders.h"
#include "platform/base/service.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/error.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orbi::xbase {
class File;
}

namespace orbi::maker {

// Builds a table in a fresh folder beside a host path (build gets the temporary path of the
// table file, with the target's file name) and moves its files into place, the table file last,
// as the file whose presence says the table exists. A table that appeared at the target
// meanwhile is kept and counts as success. False with *error set when it failed; *cause, when
// asked for, gets the failure as the table engine's error (its class and the system's reason),
// naming the file at its place, not in the temporary folder, so that a box can say why and where.
//
// The folder ".table-..." is locked (flock) from its making until it goes, so that a start that
// cleans up (REMOVEENDEDBUILDS) tells a build in progress from one a stopped process left.
//
// With `hold`, the new table is held alone through it (as an exclusive opener holds it) from
// before it is put in place until the caller closes it: a table the caller has yet to enter
// somewhere (a profile whose record follows) is then no table nobody uses. A table that appeared
// at the target meanwhile is another's then, and the build fails (EEXIST).
bool BUILDTABLEBESIDE(const QString& hostPath, const std::function<void(const QString& tempTable)>& build,
                      QString* error = nullptr, std::optional<xbase::Error>* cause = nullptr,
                      xbase::File* hold = nullptr);

// The build folders (".table-...") in a host folder that a stopped build left: nobody holds
// their lock. REMOVEENDEDBUILDS removes them and returns their host paths; BUILDSINPROGRESS says
// whether a build holds one there now (its files may be in the middle of their move into place).
QStringList REMOVEENDEDBUILDS(const QString& hostFolder);
bool BUILDSINPROGRESS(const QString& hostFolder);

// A test seam: called just before the table file is put in place (companions are in place).
Service<std::function<void(const QString& hostPath)>>& beforeTablePlaced();

// BUILDTABLEBESIDE of an empty DBFCDX table with these orders in its compound index.
bool CREATETABLEBESIDE(const QString& hostPath, const xbase::Structure& structure, const QList<TABLEORDER>& orders,
                       QString* error = nullptr);

} // namespace orbi::maker
