#pragma once
// The AutoCAD of this program when it runs here: the simulated AutoCAD. CreateObject of the
// AutoCAD ProgIDs starts the "acadsim" program beside this program on the session bus (with its
// window, so a person can watch what the program tells AutoCAD); without a session bus or without
// that program, the simulated AutoCAD runs inside this process.
#include <QString>

namespace orbi::autocad {

enum class SimulatedAcad { Program, InProcess };

// Writes the simulated installation's registry keys where they are missing and registers the
// simulated AutoCAD for the AutoCAD ProgIDs. programDir: the folder of the acadsim program
// (default: the folder of the running executable, else the folder of the file it links to).
SimulatedAcad registerSimulatedAutoCAD(const QString& programDir = {});

} // namespace orbi::autocad
