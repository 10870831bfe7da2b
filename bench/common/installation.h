#pragma once
// The private installation a benchmark runs in: drive C: in a temporary folder, with the registry
// hives and the program's folder C:\PLANUNG\DBK (the current directory), so that a run touches
// nothing of the machine's own installation.
#include "core/funApp.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace orbi::bench {

// Makes the installation in the host folder root the process's own: drive C:, the registry hives
// beside it, the program's folder C:\PLANUNG\DBK as the current directory. A second process of a
// benchmark enters the installation its first one made, as a second workstation would.
inline void enterInstallation(const QString& root)
{
    vfs::resetToDefaults();
    vfs::setDrive('C', root);
    registry::setHiveFile(registry::Hive::CurrentUser, root + QStringLiteral("/HKCU.reg"));
    registry::setHiveFile(registry::Hive::LocalMachine, root + QStringLiteral("/HKLM.reg"));
    registry::setHiveFile(registry::Hive::ClassesRoot, root + QStringLiteral("/HKCR.reg"));
    core::SETPROGRAMFILE(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14"));
    vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\DBK\\"));
    xbase::Table::setHideDeleted(true);
}

// Null (with the reason on stderr) when no temporary folder can be made. dir: where it goes
// (empty: the system's temporary folder); folders: further folders on drive C:.
inline std::unique_ptr<QTemporaryDir> makeInstallation(const char* bench, const QString& dir, const QStringList& folders = {})
{
    const QString pattern = QStringLiteral("/%1-XXXXXX").arg(QLatin1String(bench));
    auto temp = std::make_unique<QTemporaryDir>((dir.isEmpty() ? QDir::tempPath() : dir) + pattern);
    if (!temp->isValid()) {
        std::fprintf(stderr, "%s: no temporary folder\n", bench);
        return nullptr;
    }
    const QString root = temp->path();
    QDir(root).mkpath(QStringLiteral("PLANUNG/DBK"));
    for (const QString& f : folders)
        QDir(root).mkpath(f);
    enterInstallation(root);
    return temp;
}

} // namespace orbi::bench
