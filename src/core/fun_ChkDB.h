#pragma once
// The check of the project table (module fun_ChkDB), run at start-up before anything opens the
// table and again by the data reorganisation.
//
// CHKPROJEKTDB makes sure "PROJEKTE.DBF" exists in the work directory in the current layout with
// both orders in "PROJEKTE.CDX":
// - a missing table is created (with its memo file "PROJEKTE.FPT") and given its orders;
// - a table of the older layout (project name in the field NAME, driver DBFNTX, memo file
//   "PROJEKTE.DBT") is converted: every record that is not deleted becomes a project with a new
//   number from the counter key "P_NR", in record order, memo texts and the fields of the older
//   table kept. The new table is written beside the old one and renamed into place; the older
//   files stay as "x_PROJEKTE.DBF" and "x_PROJEKTE.DBT". A crash at any moment leaves either the
//   older table (converted again at the next start) or the converted one;
// - a missing index file is rebuilt, the records stay as they are.
// The layout is told by the table itself, not by which memo file lies beside it: a current table
// whose memo file is missing is kept, the missing file is reported, and its memo fields read as
// empty (an empty memo file takes its place); the same holds for an older table without its memo
// file, which is converted all the same.
#include "platform/base/service.h"

#include <QString>

#include <functional>

namespace orbi::core {

// True when "PROJEKTE.DBF" exists in the work directory in the current layout afterwards.
bool CHKPROJEKTDB();

// Lets the drawing-notes table check its own files; always TRUE.
bool CHKZEICHNUNGSDB();

// (The drawings page's table server checks its files when it is created: services().drawingTableCheck.)

// Test seam: called with "converted" once the converted table is complete beside the older one,
// with "linked" once the older files carry their "x_" names as well, and with "memo" once the
// new memo file is in place.
Service<std::function<void(const QString& step)>>& conversionHook();

// Gives a table whose memo file is missing an empty one in its place, large enough that every
// memo reference of the table reads as empty text. The table file itself is not changed.
// kind: "FPT" or "DBT". False when it could not be written.
bool MAKEMEMOPLACEHOLDER(const QString& virtualDbf, const QString& kind);

} // namespace orbi::core
