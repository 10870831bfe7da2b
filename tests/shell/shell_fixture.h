#pragma once
// A private installation for the shell tests (see installation.h): the directory globals point into
// it, and every request to the desktop is recorded instead of reaching a viewer.
#include "installation.h"

#include "shell/desktop.h"
#include "shell/installtexts.h"
#include "shell/myftp.h"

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

class ShellTest : public InstallationTest {
protected:
    ShellTest()
        : InstallationTest({QStringLiteral("SYS"), QStringLiteral("PRG"), QStringLiteral("HLP"), QStringLiteral("GFK")})
    {
    }
    void SetUp() override
    {
        InstallationTest::SetUp();
        core::gcDBKPath = QStringLiteral("C:\\PLANUNG\\DBK\\");
        core::gcSYSPath = QStringLiteral("C:\\PLANUNG\\SYS\\");
        core::gcPRGPath = QStringLiteral("C:\\PLANUNG\\PRG\\");
        core::gcGFKPath = QStringLiteral("C:\\PLANUNG\\GFK\\");
        overrides().preserve(shell::noticeClock());
        overrides().preserve(shell::MYFTP::progressObserver());
        overrides().preserve(core::tableOpener());
        overrides().set(shell::desktopOpener(), [this](const QUrl& url) {
            opened << url;
            return desktopAnswer;
        });
    }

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

    QList<QUrl> opened;
    bool desktopAnswer = true;
};

} // namespace orbi::test
