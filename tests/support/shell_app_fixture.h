#pragma once
// A private installation for the application object and the main window (see installation.h):
// the registry holds the simulated AutoCAD's installation, the INI file switches the log on, the
// bridge's retry window is short, requests to the desktop are recorded, and no service of a later
// subsystem is installed unless a test installs it; whatever the test installs or registers goes
// with it.
#include "shell/activexsystem.h"
#include "shell/desktop.h"
#include "shell/installtexts.h"
#include "shell/myftp.h"
#include "shell/myshell.h"
#include "shell/standardmenus.h"

#include "autocad/fundde_ole.h"
#include "core/dbStructure.h"
#include "core/dbzaehler.h"
#include "core/errorsystem.h"
#include "core/fun_Allgemein.h"
#include "core/funApp.h"
#include "core/oleerror.h"
#include "maker/globals_store.h"
#include "maker/registry_functions.h"
#include "maker/ts_logfile.h"
#include "platform/acadsim/acadsim.h"
#include "platform/acadsim/install.h"
#include "platform/automation/objecttable.h"
#include "platform/registry/registry.h"
#include "platform/text/cp1252.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/latebinding.h"
#include "platform/vfs/vfs.h"
// The test framework after the windows (the main window has a TEST method).
#include "installation.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <optional>
#include <cstdlib>

namespace orbi::test {

using namespace std::chrono_literals;

class ShellAppTest : public InstallationTest {
protected:
    void SetUp() override
    {
        InstallationTest::SetUp();
        writeIni("[System]\r\nLogging=1\r\nLoadMap=0\r\n");
        ASSERT_TRUE(writeHostFile(host("PLANUNG/SYS/VERSION.DAT"), "TEST 010203"));
        automation::resetObjectTable();
        acadsim::resetInProcess();
        overrides().onEnd([] {
            autocad::resetConnectionState();
            autocad::resetBridgeSettings();
            acadsim::resetInProcess();
            automation::resetObjectTable();
            ::unsetenv(shell::kDeveloperEnvironmentVariable);
        });
        ASSERT_TRUE(acadsim::install());
        autocad::resetConnectionState();
        autocad::BridgeSettings& s = autocad::bridgeSettings();
        s.retryLimit = 300ms;
        s.retryPause = 20ms;
        s.restartWait15 = 0ms;
        s.restartWait14 = 0ms;
        core::INSTALLDBZAEHLER();
        shell::INSTALLSHELLSERVICES();
        overrides().preserve(shell::updateCheck());
        overrides().preserve(shell::noticeClock());
        overrides().preserve(shell::MYFTP::progressObserver());
        overrides().preserve(shell::automationServerHooks());
        overrides().preserve(shell::MYSHELLWINDOW::projectWindowHook());
        overrides().preserve(shell::MYSHELLWINDOW::objectManagementAccessCheck());
        overrides().set(shell::desktopOpener(), [this](const QUrl& url) {
            opened << url;
            return true;
        });
        m_classes.emplace(ui::ClassRegistry::instance());
    }

    void TearDown() override { m_classes.reset(); }

    static void setExtras(const QString& name, const QVariant& value)
    {
        if (value.typeId() == QMetaType::QString)
            maker::RegistryWrite(QStringLiteral("CU"), core::kRegistryExtrasKey, name, value.toString());
        else
            maker::RegistryWrite(QStringLiteral("CU"), core::kRegistryExtrasKey, name, value.toLongLong());
    }
    static QString fensterKey() { return core::kRegistryKey + QStringLiteral("\\Fenster"); }

    // A window class for the test's lifetime.
    void registerClass(const QString& name, ui::ClassFactory factory)
    {
        ui::ClassRegistry::instance().registerClass(name, std::move(factory));
    }

    // The log lines written so far, without their stamps and computer name.
    QStringList logLines() const
    {
        const QByteArray bytes = readHostFile(host(QStringLiteral("PLANUNG/DBK/") + core::COMPUTERNAME() + ".LOG"));
        QStringList out;
        for (QString line : text::decodeTextFile(bytes).text.split(QChar('\n'), Qt::SkipEmptyParts)) {
            if (line.endsWith(QChar('\r')))
                line.chop(1);
            const int tab = line.indexOf(QChar('\t'));
            out << (tab >= 0 ? line.mid(tab + 1) : line);
        }
        return out;
    }

    // A simulated AutoCAD running in this process, attached as the bridge attaches it.
    std::shared_ptr<acadsim::AcadSim> attach()
    {
        auto sim = acadsim::AcadSim::create();
        sim->registerRunning();
        autocad::OACAD = sim->application();
        autocad::CACADVERSION = sim->options().acadver;
        return sim;
    }

    QList<QUrl> opened;
    // Window classes registered by the test or its fixture go with it.
    std::optional<ui::ClassRegistry::Preserved> m_classes;
};

} // namespace orbi::test
