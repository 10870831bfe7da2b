#pragma once
// The demo's sample projects: a newcomer should reach a project window, the drawings page with
// previews and a balance window at once, without first drawing anything.
#include <QString>
#include <QStringList>

#include <functional>

namespace orbi::demo {

// Writes the sample projects into the installation whose work folder is `dbkHostDir`: a record in
// the project table each, their six folders below `projectsHostDir`, drawings with previews as
// the simulated AutoCAD makes them, and for one drawing the area, length and quantity tables the
// drawing side writes for its balance. A project whose name the table already holds is left as
// it is (the user may have changed it). `newNumber` draws the next project number. Appends what
// was made to `written`; false with `error` when something could not be written.
bool writeDemoProjects(const QString& dbkHostDir, const QString& projectsHostDir,
                       const std::function<qint64()>& newNumber, QStringList* written, QString* error);

} // namespace orbi::demo
