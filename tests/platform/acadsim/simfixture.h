/*
 * Points process-wide simulator state at a temporary folder before each test and resets much of it
 * afterwards. SetUp redirects the hives and the drive first, then clears the object table and the
 * in-process simulator, and installs last, so install() runs against the redirected places. The
 * host helpers work below the same drive folder, so a test can put files behind C: or look at them
 * without going through vfs.
 */
#pragma once
// A private installation for each test: the three registry hives and drive C: in a temporary
// folder, the Autodesk keys installed, an empty object table.
#include "platform/acadsim/acadsim.h"
#include "platform/acadsim/install.h"
#include "platform/automation/objecttable.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orbi::test {

class SimFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // filePath() of an invalid QTemporaryDir is empty, so stop before a hive is pointed there.
        ASSERT_TRUE(tmp_.isValid());
        hive(registry::Hive::CurrentUser, QStringLiteral("HKCU.reg"));
        hive(registry::Hive::LocalMachine, QStringLiteral("HKLM.reg"));
        hive(registry::Hive::ClassesRoot, QStringLiteral("HKCR.reg"));
        QDir().mkpath(drive());
        vfs::resetToDefaults();
        vfs::setDrive(QChar('C'), drive());
        automation::resetObjectTable();
        acadsim::resetInProcess();
        ASSERT_TRUE(acadsim::install());
    }
    void TearDown() override
    {
        acadsim::resetInProcess();
        automation::resetObjectTable();
        vfs::resetToDefaults();
    }

    void hive(registry::Hive h, const QString& name) { registry::setHiveFile(h, tmp_.filePath(name)); }
    QString drive() const { return tmp_.filePath(QStringLiteral("c")); }
    QString host(const QString& relative) const { return drive() + QChar('/') + relative; }
    void writeHost(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = host(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readHost(const QString& relative) const
    {
        QFile f(host(relative));
        // A missing file and an empty one both come back as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // If f doesn't throw, the test is marked failed but goes on with a default Error.
    static automation::Error errorOf(const std::function<void()>& f)
    {
        const automation::Result r = automation::attempt(f);
        EXPECT_FALSE(r.ok());
        return r.error.value_or(automation::Error());
    }

    QTemporaryDir tmp_;
};

} // namespace orbi::test
