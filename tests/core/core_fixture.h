#pragma once
// A private installation for the core tests: drive C: is a temporary folder holding
// PLANUNG\DBK (the program's folder) and its siblings, the registry hives are temporary files,
// and every start-up global is released after each test.
#include "core/funApp.h"
#include "maker/globals_store.h"
#include "maker/ts_logfile.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace orbi::test {

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        vfs::resetToDefaults();
        vfs::setDrive('C', m_dir.path());
        QDir root(m_dir.path());
        for (const char* sub : {"PLANUNG/DBK", "PLANUNG/SYS", "PLANUNG/DGM"})
            root.mkpath(QLatin1String(sub));
        registry::setHiveFile(registry::Hive::CurrentUser, host("HKCU.reg"));
        registry::setHiveFile(registry::Hive::LocalMachine, host("HKLM.reg"));
        registry::setHiveFile(registry::Hive::ClassesRoot, host("HKCR.reg"));
        core::SETPROGRAMFILE(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14"));
        ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\DBK\\")));
        maker::TS_LOGFILE::setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(8, 30, 5)); });
    }

    void TearDown() override
    {
        core::DESTROYGLOBALS();
        core::gcLanguageLib.clear();
        core::setCounterTableHook({});
        core::setPreviewComponentFault(false);
        core::SETPROGRAMFILE(QString());
        maker::TS_LOGFILE::setClock({});
        maker::AxitGlobal(0);
        vfs::resetToDefaults();
    }

    // Host path of a file below the temporary drive C:.
    QString host(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    QString host(const char* rel) const { return host(QString::fromUtf8(rel)); }
    void writeIni(const QByteArray& content) { ASSERT_TRUE(writeHostFile(host("PLANUNG/DBK/Orbiplan.INI"), content)); }

    QTemporaryDir m_dir;
};

} // namespace orbi::test
