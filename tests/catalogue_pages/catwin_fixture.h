/*
 * Gives each window test a temporary folder mapped as drive C with its own registry hive files,
 * and an owner for the window. open() writes the given records and their code order to a DBF,
 * opens a server on it and builds the window on that server; the helpers then read tree, tabs and
 * table through the same members. attachAcad() publishes a simulated AutoCAD through global
 * variables, so TearDown resets the global state once the window is gone. A test that wants the
 * simulation's support path calls it after SetUp, which installs a reader that knows no AutoCAD.
 */
#pragma once
// A catalogue window on a small catalogue table in a temporary work directory.
#include "autocad/fundde_ole.h"
#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/objverwpage.h"
#include "catalogue_pages/tab_flaeche.h"
#include "catalogue_pages/tab_topologie.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "core_ui/mytabcontrol.h"
#include "maker/catalogueservers.h"
#include "maker/globals_store.h"
#include "platform/acadsim/acadsim.h"
#include "platform/acadsim/install.h"
#include "platform/automation/objecttable.h"
#include "platform/registry/registry.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace catwin_test {

using namespace orbi;
using namespace orbi::catalogue_pages;

// One record: field name -> value.
using Row = QList<QPair<QString, QVariant>>;

// Without a value for the topology the pair FLAECHE is left out, so nothing is put into that
// field: row("01000", "Gruppe") has three pairs, row("01101", "Wohngebiet", 1, "HA_FL") has four.
inline Row row(const char* code, const char* typus, QVariant flaeche = {}, const char* mode = "")
{
    Row r{{QStringLiteral("CODE_NR"), QString::fromUtf8(code)}, {QStringLiteral("TYPUS"), QString::fromUtf8(typus)},
          {QStringLiteral("MODE"), QString::fromUtf8(mode)}};
    if (flaeche.isValid())
        r.append({QStringLiteral("FLAECHE"), flaeche});
    return r;
}

class CatalogueWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("DBK")));
        vfs::setDrive(QLatin1Char('C'), dir.path());
        vfs::setCurrentDirectory(QStringLiteral("C:\\DBK\\"));
        maker::SetGlobal(QStringLiteral("CDBKPATH"), QStringLiteral("C:\\DBK\\"));
        // The registry of this test (the simulated AutoCAD keeps its profiles there).
        registry::setHiveFile(registry::Hive::CurrentUser, dir.path() + QStringLiteral("/HKCU.reg"));
        registry::setHiveFile(registry::Hive::LocalMachine, dir.path() + QStringLiteral("/HKLM.reg"));
        registry::setHiveFile(registry::Hive::ClassesRoot, dir.path() + QStringLiteral("/HKCR.reg"));
        // No AutoCAD to ask for its support path.
        m_overrides.set(WDTAOBJVERW::supportPathReader(), [] { return std::optional<QString>(QString()); });
        m_overrides.preserve(maker::standardTableWriter());
        // The window's pages, built by their class names.
        REGISTERCATALOGUEPAGES();
        owner = std::make_unique<QMainWindow>();
    }
    void TearDown() override
    {
        // The window works on the server, which lives on until the fixture is destroyed, so the
        // window goes first. The pointer is null if a test has already closed the window, which
        // prevents a second delete.
        if (window)
            delete window.data();
        owner.reset();
        m_overrides.clear();
        autocad::resetConnectionState();
        acadsim::resetInProcess();
        automation::resetObjectTable();
        maker::AxitGlobal(0);
        for (registry::Hive h : {registry::Hive::CurrentUser, registry::Hive::LocalMachine, registry::Hive::ClassesRoot})
            registry::setHiveFile(h, QString());
        vfs::resetToDefaults();
    }

    QString hostPath(const QString& name) const { return dir.path() + QStringLiteral("/DBK/") + name; }

    // Writes a catalogue table of the catalogue's layout with these records, in this order.
    void writeTable(const QString& name, const QList<Row>& rows)
    {
        const QString host = hostPath(name + QStringLiteral(".DBF"));
        xbase::Table::create(host, catalogue::CATALOGUESTRUCTURE(), xbase::Driver::DBFCDX);
        xbase::OpenOptions o;
        // Opened for this writer alone; close() below must free the file before the server in
        // open() takes it.
        o.shared = false;
        auto t = xbase::Table::open(host, o);
        for (const Row& r : rows) {
            t->append();
            for (const auto& [field, value] : r)
                t->fieldPut(field, value);
        }
        t->commit();
        // Built after the records are in, so rows may be passed out of code order and the window
        // still steps through them by this order.
        t->createOrder(maker::kCatalogueOrder, QString(), maker::kCatalogueOrderKey);
        t->close();
    }

    // Opens the window on that table.
    WDTAOBJVERW* open(const QList<Row>& rows, const QString& name = QStringLiteral("OPNT0009"))
    {
        writeTable(name, rows);
        server = std::make_unique<maker::DBOBJVERW>(QStringLiteral("C:\\DBK\\") + name + QStringLiteral(".DBF"));
        // ASSERT_TRUE returns without a value and cannot stand in a function that returns a
        // pointer, so a failure is recorded here and the window is still built.
        EXPECT_TRUE(server->USED());
        window = new WDTAOBJVERW(owner.get(), server.get());
        return window;
    }

    // A simulated AutoCAD in this process, attached as the bridge attaches it; the window then
    // reads its support path (unless a test replaced the reader) and draws through it.
    std::shared_ptr<acadsim::AcadSim> attachAcad(const QString& supportPath = QString(), acadsim::Options o = {})
    {
        acadsim::install();
        auto sim = acadsim::AcadSim::create(o);
        sim->registerRunning();
        autocad::OACAD = sim->application();
        autocad::CACADVERSION = sim->options().acadver;
        // Null means that the simulation keeps the support path it has; an empty but non-null
        // string would be set.
        if (!supportPath.isNull())
            autocad::ACADSETPROPERTY(QStringLiteral("SUPPORTPATH"), supportPath);
        m_overrides.set(WDTAOBJVERW::supportPathReader(), WDTAOBJVERW::SupportPathReader());
        return sim;
    }

    QTreeWidget* tree() const { return window->TVFESTSETZ(); }
    QString parentOf(const QString& code) const
    {
        // Empty both for an unknown code and for an item at the top level, so the result alone
        // does not tell them apart.
        QTreeWidgetItem* item = window->itemOf(code);
        return item && item->parent() ? WDTAOBJVERW::nameSymbolOf(item->parent()) : QString();
    }
    QString currentCode() const { return server->FIELDGETTRIM(catalogue::field::CODE_NR).toString(); }
    // The codes of the records not marked deleted, in record order; the position stays.
    QStringList liveCodes() const
    {
        QStringList codes;
        const int at = server->RECNO();
        for (server->GOTOP(); !server->EOF_(); server->SKIP(1))
            if (!server->DELETED())
                codes << server->FIELDGETTRIM(catalogue::field::CODE_NR).toString();
        server->GOTO(at);
        return codes;
    }
    int tabImage(const char* symbol) const { return window->TABOBJVERW()->tabImage(QString::fromLatin1(symbol)); }
    bool enabled(const char* control) const { return window->control(QString::fromLatin1(control))->isEnabled(); }

    // Declared first and so destroyed last: the server below may still hold its table in this
    // folder open when the fixture goes.
    QTemporaryDir dir;
    Overrides m_overrides;
    // Constructed with the fixture, thus before SetUp registers the page classes.
    ui::ClassRegistry::Preserved m_classes{ui::ClassRegistry::instance()};
    std::unique_ptr<QMainWindow> owner;
    std::unique_ptr<maker::DBOBJVERW> server;
    // Turns null when the window is deleted, which is how the closing tests see that it has ended.
    QPointer<WDTAOBJVERW> window;
};

} // namespace catwin_test
