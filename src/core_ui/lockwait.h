#pragma once
// What the planner sees while the program waits for a lock that another workstation holds (the
// table engine's lock-wait observer, which the program installs at start).
#include <QString>

#include <chrono>

namespace orbi::core {

// While a wait of the GUI thread lasts past about a second: the status line names the file and
// how long the program has waited (LOCKWAITTEXT), the mouse pointer is the wait cursor and the
// windows repaint. When it ends, the status line is cleared, the pointer is what it was and the
// windows paint again with what their tables hold.
//
// The wait is in the middle of a table operation, so nothing else may reach a table meanwhile:
// no event is handled (no input, no timer, no queued call), and the views show what they have
// read before (ui::HeldReads) while they repaint. A window that is painting itself (a view whose
// table waits) is left to finish its paint.
void SHOWLOCKWAIT(const QString& path, std::chrono::milliseconds waited, bool ended);

} // namespace orbi::core
