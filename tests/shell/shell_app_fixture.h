#pragma once
// A private installation for the application object and the main window: drive C: is a
// temporary folder holding PLANUNG\DBK (the program's folder) and its siblings, the registry
// hives are temporary files with the simulated AutoCAD's installation, the INI file switches the
// log on, the bridge's retry window is short, requests to the desktop are recorded, and no hook
// of a later subsystem is set unless a test sets it.
#include "shell/activexsystem.h"
#include "shell/desktop.h"
#include "shell/installtexts.h"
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
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <cstdlib>

namespace orbi::test {

using namespace std::chrono_literals;

class ShellAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        vfs::resetToDefaults();
        vfs::setDrive('C', m_dir.path());
        QDir root(m_dir.path());
        for (const char* sub : {"PLANUNG/DBK", "PLANUNG/SYS", "PLANUNG/PRG", "PLANUNG/GFK", "PLANUNG/USR",
                                "PLANUNG/MNU", "PLANUNG/DGM", "PLANUNG/HLP"})
            root.mkpath(QLatin1String(sub));
        registry::setHiveFile(registry::Hive::CurrentUser, host("HKCU.reg"));
        registry::setHiveFile(registry::Hive::LocalMachine, host("HKLM.reg"));
        registry::setHiveFile(registry::Hive::ClassesRoot, host("HKCR.reg"));
        core::SETPROGRAMFILE(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14"));
        ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\DBK\\")));
        writeIni("[System]\r\nLogging=1\r\nLoadMap=0\r\n");
        ASSERT_TRUE(writeHostFile(host("PLANUNG/SYS/VERSION.DAT"), "TEST 010203"));
        automation::resetObjectTable();
        acadsim::resetInProcess();
        ASSERT_TRUE(acadsim::install());
        autocad::resetConnectionState();
        autocad::BridgeSettings& s = autocad::bridgeSettings();
        s.retryLimit = 300ms;
        s.retryPause = 20ms;
        s.restartWait15 = 0ms;
        s.restartWait14 = 0ms;
        core::INSTALLDBZAEHLER();
        shell::setDesktopOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        m_handler = core::errorHandler();
    }

    void TearDown() override
    {
        shell::setDesktopOpener({});
        for (const QString& name : shell::STARTUPCHECKNAMES())
            shell::SETSTARTUPCHECK(name, {});
        shell::SETUPDATECHECK({});
        for (const QString& name : m_classes)
            ui::ClassRegistry::instance().unregisterClass(name);
        if (core::OINI())
            core::DESTROYGLOBALS();
        core::setStatusBarSink({});
        core::setErrorHandler(m_handler);
        autocad::resetConnectionState();
        autocad::resetBridgeSettings();
        acadsim::resetInProcess();
        automation::resetObjectTable();
        maker::AxitGlobal(0);
        core::SETPROGRAMFILE(QString());
        vfs::resetToDefaults();
        ::unsetenv(shell::kDeveloperEnvironmentVariable);
    }

    QString host(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    QString host(const char* rel) const { return host(QString::fromUtf8(rel)); }
    void writeIni(const QByteArray& content) { ASSERT_TRUE(writeHostFile(host("PLANUNG/DBK/Orbiplan.INI"), content)); }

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
        m_classes << name;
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

    QTemporaryDir m_dir;
    QList<QUrl> opened;
    QStringList m_classes;
    core::ErrorHandler m_handler;
};

} // namespace orbi::test
