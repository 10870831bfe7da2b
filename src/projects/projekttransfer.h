#pragma once
// Project export and import (module ProjektTransfer): the three commands of the project
// explorer's context menu that pass projects between installations.
//
// - EXPORTALLPROJECTS writes every project into a ".PED" file: the table form (a DBF with the
//   project table's fields and its ".FPT" memo file beside it) or, in edition Dravel with the
//   first filter, the archive form (a ZIP archive of the work directory's "PROJEKTE.DBF" and
//   "PROJEKTE.FPT").
// - EXPORTCURRENTPROJECT writes the marked project in the table form.
// - IMPORTPROJECTS adds the projects of an export file (either form) or of another
//   installation's project table (current or older layout) with new numbers; a project whose
//   name is already there is added under a dated name only when the planner says so.
//
// Only project records travel; no drawing or other file of a project is copied. Imported
// directory fields are data: the import stores them and never creates, opens or runs anything
// they name. The source is read completely before the project table is touched, so a damaged
// file changes nothing; an archive is taken apart only into a fresh temporary folder and only
// when every entry is a bare file name.
//
// The commands hold the dialogs and boxes; the table work is in transfertables.h.

namespace orbi::shell {

class PROJEKTEXPLORER;

void EXPORTALLPROJECTS(PROJEKTEXPLORER& explorer);
void EXPORTCURRENTPROJECT(PROJEKTEXPLORER& explorer);
void IMPORTPROJECTS(PROJEKTEXPLORER& explorer);

// Hands the three commands to the explorer's hook.
void INSTALLPROJECTTRANSFER();

} // namespace orbi::shell
