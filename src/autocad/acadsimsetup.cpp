#include "autocad/acadsimsetup.h"

#include "platform/acadsim/acadsim.h"
#include "platform/acadsim/install.h"
#include "platform/automation/objecttable.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace orbi::autocad {

SimulatedAcad registerSimulatedAutoCAD(const QString& programDir)
{
    acadsim::install();
    const QString dir = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
    const QFileInfo program(dir + QStringLiteral("/acadsim"));
    if (automation::sessionBusAvailable() && program.isFile() && program.isExecutable()) {
        // The simulator works on the same registry and the same drives as this program.
        QStringList args;
        args << QStringLiteral("--hkcu") << registry::hiveFile(registry::Hive::CurrentUser) << QStringLiteral("--hklm")
             << registry::hiveFile(registry::Hive::LocalMachine) << QStringLiteral("--hkcr")
             << registry::hiveFile(registry::Hive::ClassesRoot);
        const QMap<QChar, QString> drives = vfs::drives();
        for (auto it = drives.begin(); it != drives.end(); ++it)
            args << QStringLiteral("--drive") << QString(it.key()) + QChar('=') + it.value();
        acadsim::registerProgramLauncher(program.absoluteFilePath(), args);
        return SimulatedAcad::Program;
    }
    acadsim::registerInProcessFactory();
    return SimulatedAcad::InProcess;
}

} // namespace orbi::autocad
