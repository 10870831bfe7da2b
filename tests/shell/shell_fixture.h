#pragma once
// A private installation for the shell tests: drive C: is a temporary folder holding
// PLANUNG\DBK (the program's folder) and its siblings, the registry hives are temporary files,
// the directory globals point into it, and every request to the desktop is recorded instead of
// reaching a viewer.
#include "shell/desktop.h"

#include "core/funApp.h"
#include "core/serversource.h"
#include "maker/globals_store.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

namespace orbi::test {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        vfs::resetToDefaults();
        vfs::setDrive('C', m_dir.path());
        QDir root(m_dir.path());
        for (const char* sub : {"PLANUNG/DBK", "PLANUNG/SYS", "PLANUNG/PRG", "PLANUNG/HLP", "PLANUNG/GFK"})
            root.mkpath(QLatin1String(sub));
        registry::setHiveFile(registry::Hive::CurrentUser, host("HKCU.reg"));
        registry::setHiveFile(registry::Hive::LocalMachine, host("HKLM.reg"));
        registry::setHiveFile(registry::Hive::ClassesRoot, host("HKCR.reg"));
        core::SETPROGRAMFILE(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14"));
        core::gcDBKPath = QStringLiteral("C:\\PLANUNG\\DBK\\");
        core::gcSYSPath = QStringLiteral("C:\\PLANUNG\\SYS\\");
        core::gcPRGPath = QStringLiteral("C:\\PLANUNG\\PRG\\");
        core::gcGFKPath = QStringLiteral("C:\\PLANUNG\\GFK\\");
        ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\DBK\\")));
        shell::setDesktopOpener([this](const QUrl& url) {
            opened << url;
            return desktopAnswer;
        });
    }

    void TearDown() override
    {
        shell::setDesktopOpener({});
        core::setTableOpener({});
        core::gcDBKPath.clear();
        core::gcSYSPath.clear();
        core::gcPRGPath.clear();
        core::gcGFKPath.clear();
        core::SETPROGRAMFILE(QString());
        maker::AxitGlobal(0);
        vfs::resetToDefaults();
    }

    // Host path of a file below the temporary drive C:.
    QString host(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    QString host(const char* rel) const { return host(QString::fromUtf8(rel)); }
    void touch(const char* rel, const QByteArray& bytes = "x") { ASSERT_TRUE(writeHostFile(host(rel), bytes)); }
    void setModified(const char* rel, const QDateTime& when)
    {
        QFile f(host(rel));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // The file names the desktop was asked to open, in order.
    QStringList openedFiles() const
    {
        QStringList r;
        for (const QUrl& u : opened)
            r << (u.isLocalFile() ? QFileInfo(u.toLocalFile()).fileName() : u.toString());
        return r;
    }

    QTemporaryDir m_dir;
    QList<QUrl> opened;
    bool desktopAnswer = true;
};

} // namespace orbi::test
