#pragma once
// What the planner sees while the program waits for a lock that another workstation holds (the
// table engine's lock-wait observer, which the program installs at start).
#include <QString>

#include <chrono>

namespace orbi::core {

// While a wait of the GUI thread lasts past about a second: the status line names the file and
// how long the program has waited (LOCKWAITTEXT, through the services' lockWaitText where the
// shell fits it to the window's width), the mouse pointer is the wait cursor, and each time the
// windows show again what they painted, as after an expose of the platform: a window uncovered
// meanwhile is whole again within a fraction of a second, and what asked for a paint (the
// status line) is painted. When it ends, the status line is cleared, the pointer is what it was
// and the windows paint again with what their tables hold.
//
// The wait is in the middle of a table operation, so nothing else may reach a table meanwhile:
// no event is handled (no input, no timer, no queued call; the platform's own expose events
// wait as well), and a view that paints meanwhile shows what it has read before
// (ui::HeldReads). A window that is painting itself (a view whose table waits) is left to
// finish its paint.
void SHOWLOCKWAIT(const QString& path, std::chrono::milliseconds waited, bool ended);

} // namespace orbi::core
