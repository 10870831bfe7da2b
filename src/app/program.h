#pragma once
// The program as a whole: the wiring of the subsystems and the run of opnt14, shared by the
// program's own main and the build of it that tests of the whole program start.
#include <functional>

class QObject;

namespace orbi::app {

// Fills every service table and class registration that one subsystem provides to another
// (start-up checks, the core's window services, the project manager's balance services, the
// window classes found by name). Once, before the start.
void INSTALLPROGRAMSERVICES();

// Once the program is told to end (SIGTERM, SIGINT), a box or dialog that is open, or that the
// rest of the start still shows, waits for nobody: each is closed as its Escape key closes it, so
// that no box keeps the program alive. Returns what does it (owned by the application).
QObject* ENDMODALWINDOWSFROMNOWON();

// Sets up the platform, installs the services and runs the entry procedure; beforeEntry runs just
// before it (a test build installs its box script there). Returns the process's exit code.
int RUNPROGRAM(int argc, char** argv, const std::function<void()>& beforeEntry = {});

} // namespace orbi::app
