/*
 * Sets up a temporary program installation for a test and later puts the process back as it was.
 * The constructor first registers in m_restore how to undo things, and only then changes drives,
 * registry hives, program file and current directory. The destructor runs those undo steps while
 * the temporary folder still exists, since m_dir is destroyed after its body.
 */
#include "installation.h"

#include "test_support.h"

#include "core/dbStructure.h"
#include "core/errorsystem.h"
#include "core/fun_ChkDB.h"
#include "core/funApp.h"
#include "core/serversource.h"
#include "core/services.h"
#include "maker/catalogueservers.h"
#include "maker/globals_store.h"
#include "maker/myserver.h"
#include "maker/ts_logfile.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QDir>

namespace orbi::test {

QStringList Installation::defaultFolders()
{
    return {QStringLiteral("SYS"), QStringLiteral("PRG"), QStringLiteral("GFK"), QStringLiteral("USR"),
            QStringLiteral("MNU"), QStringLiteral("DGM"), QStringLiteral("HLP")};
}

Installation::Installation(const QStringList& folders)
{
    // Leaves m_ready false and m_restore empty, so isValid() fails and the destructor has nothing
    // to undo.
    if (!m_dir.isValid())
        return;
    // The slots and values of the process, as they were before.
    m_restore.preserve(core::services());
    m_restore.preserve(core::startupChecks());
    m_restore.preserve(core::counterTableHook());
    m_restore.preserve(core::previewComponentFault());
    m_restore.preserve(core::tableOpener());
    m_restore.preserve(core::migrationHook());
    m_restore.preserve(core::conversionHook());
    m_restore.preserve(maker::TS_LOGFILE::clock());
    m_restore.preserve(maker::MYSERVER::errorHandler());
    m_restore.preserve(maker::standardTableWriter());
    // Read now and captured by value, because the lambda runs only at the end, when a test may
    // have changed both.
    const core::ErrorHandler handler = core::errorHandler();
    const bool hideDeleted = xbase::Table::hideDeleted();
    m_restore.onEnd([handler, hideDeleted] {
        // A test may never have created the globals; where it did, they go before the paths, hives
        // and drives are reset below.
        if (core::OINI())
            core::DESTROYGLOBALS();
        core::gcDBKPath.clear();
        core::gcSYSPath.clear();
        core::gcPRGPath.clear();
        core::gcGFKPath.clear();
        core::gcMNUPath.clear();
        core::gcLanguageLib.clear();
        core::SETPROGRAMFILE(QString());
        core::setErrorHandler(handler);
        xbase::Table::setHideDeleted(hideDeleted);
        maker::AxitGlobal(0);
        for (registry::Hive h : {registry::Hive::CurrentUser, registry::Hive::LocalMachine, registry::Hive::ClassesRoot})
            registry::setHiveFile(h, QString());
        vfs::resetToDefaults();
    });

    vfs::resetToDefaults();
    vfs::setDrive(QLatin1Char('C'), m_dir.path());
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("PLANUNG/DBK"));
    // With SYS and DGM passed, PLANUNG holds DBK, SYS and DGM.
    for (const QString& sub : folders)
        root.mkpath(QStringLiteral("PLANUNG/") + sub);
    registry::setHiveFile(registry::Hive::CurrentUser, host("HKCU.reg"));
    registry::setHiveFile(registry::Hive::LocalMachine, host("HKLM.reg"));
    registry::setHiveFile(registry::Hive::ClassesRoot, host("HKCR.reg"));
    core::SETPROGRAMFILE(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14"));
    // Needs the drive mapping and the DBK folder made above.
    m_ready = vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\DBK\\"));
}

Installation::~Installation()
{
    // Test replacements go first, then the state found before the constructor's changes returns.
    m_overrides.clear();
    m_restore.clear();
}

bool Installation::writeIni(const QByteArray& content) const
{
    return writeHostFile(host("PLANUNG/DBK/Orbiplan.INI"), content);
}

} // namespace orbi::test
