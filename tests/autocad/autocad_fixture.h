#pragma once
// A private installation for the bridge tests: drive C: is a temporary folder holding
// PLANUNG\DBK (the program's folder) and its siblings SYS, PRG, GFK, USR, MNU, DGM; the registry
// hives are temporary files with the simulated AutoCAD's installation; the start-up globals run
// with logging on; the bridge's retry window is shortened and its restart waits are switched off.
#include "autocad/acadenhanced.h"
#include "autocad/acicolorctrl.h"
#include "autocad/fundde_ole.h"
#include "core/funApp.h"
#include "maker/globals_store.h"
#include "maker/ts_logfile.h"
#include "platform/acadsim/acadsim.h"
#include "platform/acadsim/install.h"
#include "platform/automation/objecttable.h"
#include "platform/registry/registry.h"
#include "platform/text/cp1252.h"
#include "platform/vfs/vfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace orbi::test {

using namespace std::chrono_literals;

class AutocadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        vfs::resetToDefaults();
        vfs::setDrive('C', m_dir.path());
        QDir root(m_dir.path());
        for (const char* sub : {"PLANUNG/DBK", "PLANUNG/SYS", "PLANUNG/PRG", "PLANUNG/GFK", "PLANUNG/USR", "PLANUNG/MNU",
                                "PLANUNG/DGM"})
            root.mkpath(QLatin1String(sub));
        registry::setHiveFile(registry::Hive::CurrentUser, host("HKCU.reg"));
        registry::setHiveFile(registry::Hive::LocalMachine, host("HKLM.reg"));
        registry::setHiveFile(registry::Hive::ClassesRoot, host("HKCR.reg"));
        core::SETPROGRAMFILE(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14"));
        ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\DBK\\")));
        writeIni("[System]\r\nLogging=1\r\n");
        core::INITGLOBALS();
        automation::resetObjectTable();
        acadsim::resetInProcess();
        ASSERT_TRUE(acadsim::install());
        autocad::resetConnectionState();
        autocad::BridgeSettings& s = autocad::bridgeSettings();
        s.retryLimit = 10s;
        s.retryPause = 20ms;
        s.restartWait15 = 0ms;
        s.restartWait14 = 0ms;
    }

    void TearDown() override
    {
        autocad::resetConnectionState();
        autocad::resetBridgeSettings();
        autocad::setAcadWindowHooks({}, {});
        autocad::setAcadColorControlAvailable(true);
        core::DESTROYGLOBALS();
        maker::AxitGlobal(0);
        acadsim::resetInProcess();
        automation::resetObjectTable();
        core::SETPROGRAMFILE(QString());
        vfs::resetToDefaults();
    }

    QString host(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    QString host(const char* rel) const { return host(QString::fromUtf8(rel)); }
    void writeIni(const QByteArray& content) { ASSERT_TRUE(writeHostFile(host("PLANUNG/DBK/Orbiplan.INI"), content)); }
    void writeHost(const char* rel, const QByteArray& bytes) { ASSERT_TRUE(writeHostFile(host(rel), bytes)); }
    QByteArray readHost(const char* rel) const { return readHostFile(host(rel)); }

    // A simulated AutoCAD running in this process, attached as the bridge attaches it.
    std::shared_ptr<acadsim::AcadSim> attach(acadsim::Options o = {})
    {
        auto sim = acadsim::AcadSim::create(o);
        sim->registerRunning();
        autocad::OACAD = sim->application();
        autocad::CACADVERSION = sim->options().acadver;
        return sim;
    }

    // The log lines written so far (without their stamps).
    QStringList logLines() const
    {
        QStringList out;
        if (!core::LOGFILE())
            return out;
        const QByteArray bytes = readHostFile(core::LOGFILE()->hostPath());
        for (QString line : text::decodeTextFile(bytes).text.split(QChar('\n'), Qt::SkipEmptyParts)) {
            if (line.endsWith(QChar('\r')))
                line.chop(1);
            const int tab = line.indexOf(QChar('\t'));
            out << (tab >= 0 ? line.mid(tab + 1) : line);
        }
        return out;
    }

    static QStringList kinds(const std::shared_ptr<acadsim::AcadSim>& sim, QList<acadsim::JournalEntry::Kind> wanted)
    {
        QStringList out;
        for (const acadsim::JournalEntry& e : sim->journal())
            if (wanted.contains(e.kind))
                out << acadsim::kindName(e.kind) + QChar(' ') + e.text;
        return out;
    }

    QTemporaryDir m_dir;
};

} // namespace orbi::test
