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
    // beside the program, or beside the file a link to the program points at
    QStringList dirs;
    if (!programDir.isEmpty()) {
        dirs << programDir;
    } else {
        dirs << QCoreApplication::applicationDirPath();
        const QString real = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        if (!real.isEmpty())
            dirs << QFileInfo(real).absolutePath();
    }
    QFileInfo program;
    for (const QString& dir : dirs) {
        program = QFileInfo(dir + QStringLiteral("/acadsim"));
        if (program.isFile() && program.isExecutable())
            break;
    }
    if (automation::sessionBusAvailable() && program.isFile() && program.isExecutable()) {
        // The simulator works on the same registry and the same drives as this program.
        QStringList args;
        args << QStringLiteral("--hkcu") << registry::hiveFile(registry::Hive::CurrentUser) << QStringLiteral("--hklm")
             << registry::hiveFile(registry::Hive::LocalMachine) << QStringLiteral("--hkcr")
             << registry::hiveFile(registry::Hive::ClassesRoot);
        const QMap<QChar, QString> drives = vfs::drives();
        for (auto it = drives.begin(); it != drives.end(); ++it)
            args << QStringLiteral("--drive") << QString(it.key()) + QChar('=') + it.value();
        // It lives as long as this program, however this program ends.
        args << QStringLiteral("--end-with") << QString::number(QCoreApplication::applicationPid());
        acadsim::registerProgramLauncher(program.absoluteFilePath(), args);
        return SimulatedAcad::Program;
    }
    acadsim::registerInProcessFactory();
    return SimulatedAcad::InProcess;
}

} // namespace orbi::autocad
