#pragma once
// The data reorganisation (module Reorganisation): the index files of the work directory are
// thrown away so that every table builds its orders afresh. A file that is open cannot be
// erased, so the work is done twice: the menu command erases what it can, rebuilds the project
// table's orders, leaves the masks in "REORG.TXT" and ends the program; early in the next start
// CHKREORG erases every file the masks match and then the list itself.
//
// "REORG.TXT": one mask per line, each line ending in CR LF (a last line without it counts as
// well); a mask is a path relative to the installation root (the folder that holds the work
// directory "DBK") whose last component may hold wildcards; lines beginning with ";" are comments.
#include "platform/xbase/error.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace orbi::core {

// The menu command of the main window ("&Datenreorganisation"). Asks first; on Yes erases the
// index files of the work directory that nobody holds open, rebuilds the project table's orders,
// writes "REORG.TXT" and reports. endProgram then lets the main window close without its
// end-of-program question (the window's quit-without-asking flag and FILEEXIT); it is not
// called when the user answers No.
//
// Another workstation's lock (an index file it holds, the project table's index) stops the run
// within one bound of the lock waits: the lock box says which tables were done and which were
// not, those not done stay as they are, no "REORG.TXT" is written and the program goes on.
void EXTRASREORGANISATION(QWidget* mainWindow, const std::function<void()>& endProgram);

// Start-up check: processes "REORG.TXT" of the work directory and erases it. Masks that are
// absolute or climb out of the installation ("..") are ignored with a log line.
void CHKREORG();

// Writes "REORG.TXT" anew into the work directory with the two masks "DBK\*.NTX" and
// "DBK\*.CDX" (the menu command and the profile update use it). False when it cannot be written.
bool WRITEREORGTXT();

// The installation root of a work directory: the directory without its last folder when that
// folder is "DBK" (exact, case-sensitive), else the work directory itself.
QString REORGROOT(const QString& workDirectory);

// What became of a file the reorganisation erases.
enum class Erasure { Erased, InUse, Locked, Failed };

// Erases a file of the work directory unless a table it belongs to is open (by this program or
// another one): as on Windows, a file in use stays. Index and memo files belong to the table of
// their base name. An index file goes only under the lock its writers hold: when another
// workstation keeps it past the lock wait, the file stays (Locked) and `locked` tells the lock
// error.
Erasure ERASEUNLESSINUSE(const QString& virtualPath, std::optional<xbase::Error>* locked = nullptr);

} // namespace orbi::core
