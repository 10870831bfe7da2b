/*
 * Sets up bridge tests against an AutoCAD simulated in the test's own process and offers helpers
 * to attach it and to read back what happened. SetUp() prepares the globals, the simulation and
 * the bridge settings; a test then calls attach() if it needs a running instance. Results can be
 * checked from two sides: logLines() gives what the program logged, kinds() what the simulation
 * recorded. The bridge's state is global, so SetUp() also registers the resets that keep one test
 * from influencing the next.
 */
#pragma once
// A private installation for the bridge tests (see installation.h) with the simulated AutoCAD's
// installation in its registry; the start-up globals run with logging on; the bridge's retry
// window is shortened and its restart waits are switched off.
#include "installation.h"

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

class AutocadTest : public InstallationTest {
protected:
    AutocadTest()
        : InstallationTest({QStringLiteral("SYS"), QStringLiteral("PRG"), QStringLiteral("GFK"), QStringLiteral("USR"),
                            QStringLiteral("MNU"), QStringLiteral("DGM")})
    {
    }
    void SetUp() override
    {
        InstallationTest::SetUp();
        // The ini file has to be in place before INITGLOBALS() runs, so that the globals start
        // with logging on; logLines() depends on that.
        writeIni("[System]\r\nLogging=1\r\n");
        core::INITGLOBALS();
        automation::resetObjectTable();
        acadsim::resetInProcess();
        // Registered before the install step that may fail and before the settings are changed, so
        // the resets are already in place if SetUp() stops early.
        overrides().onEnd([] {
            autocad::resetConnectionState();
            autocad::resetBridgeSettings();
            acadsim::resetInProcess();
            automation::resetObjectTable();
        });
        overrides().preserve(autocad::acadWindowHooks());
        overrides().preserve(autocad::acadColorControlFault());
        ASSERT_TRUE(acadsim::install());
        autocad::resetConnectionState();
        autocad::BridgeSettings& s = autocad::bridgeSettings();
        // Ten seconds with pauses of 20 ms leave room for at most 500 pauses, so a retry reacts
        // quickly while a slow machine still has time.
        s.retryLimit = 10s;
        s.retryPause = 20ms;
        s.restartWait15 = 0ms;
        s.restartWait14 = 0ms;
    }

    // A failed ASSERT leaves only this helper; the test is marked as failed but carries on after
    // the call.
    void writeHost(const char* rel, const QByteArray& bytes) { ASSERT_TRUE(writeHostFile(host(rel), bytes)); }
    QByteArray readHost(const char* rel) const { return readHostFile(host(rel)); }

    // A simulated AutoCAD running in this process, attached as the bridge attaches it.
    std::shared_ptr<acadsim::AcadSim> attach(acadsim::Options o = {})
    {
        auto sim = acadsim::AcadSim::create(o);
        sim->registerRunning();
        // The bridge's globals are filled directly, without a connect call. The version comes from
        // the simulation's own options so that the two agree.
        autocad::OACAD = sim->application();
        autocad::CACADVERSION = sim->options().acadver;
        return sim;
    }

    // The log lines written so far (without their stamps).
    QStringList logLines() const
    {
        QStringList out;
        // Without a log file the result is an empty list, the same as for an empty log.
        if (!core::LOGFILE())
            return out;
        const QByteArray bytes = readHostFile(core::LOGFILE()->hostPath());
        for (QString line : text::decodeTextFile(bytes).text.split(QChar('\n'), Qt::SkipEmptyParts)) {
            if (line.endsWith(QChar('\r')))
                line.chop(1);
            // Only the part up to the first tab is dropped: "stamp\ta\tb" gives "a\tb". A line
            // without a tab is kept whole.
            const int tab = line.indexOf(QChar('\t'));
            out << (tab >= 0 ? line.mid(tab + 1) : line);
        }
        return out;
    }

    // The entries keep the journal's order, whatever the order in wanted, and read as kind, blank,
    // text. An empty wanted gives an empty list.
    static QStringList kinds(const std::shared_ptr<acadsim::AcadSim>& sim, QList<acadsim::JournalEntry::Kind> wanted)
    {
        QStringList out;
        for (const acadsim::JournalEntry& e : sim->journal())
            if (wanted.contains(e.kind))
                out << acadsim::kindName(e.kind) + QChar(' ') + e.text;
        return out;
    }
};

} // namespace orbi::test
