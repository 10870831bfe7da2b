// The Map application object, the DDE check and the tree window in AutoCAD.
#include "autocad_fixture.h"

#include "autocad/mapclasses.h"
#include "core/errorsystem.h"
#include "platform/automation/dispatchobject.h"
#include "platform/ui/testing/ScriptedResponder.h"

using namespace orbi;
using namespace std::chrono_literals;
using namespace orbi::autocad;
using Kind = acadsim::JournalEntry::Kind;

namespace {

class MapClassesTest : public test::AutocadTest {
protected:
    // A release-14 AutoCAD Map installed; CreateObject starts it in this process.
    void installMap14(const QStringList& profiles = {})
    {
        // Starts from the default installation, sets its release 14 products to just the default
        // one and appends the given profiles to those already there. The factory is registered
        // last, with the matching release.
        acadsim::InstallOptions io = acadsim::defaultInstallation();
        io.release14 = {acadsim::defaultProduct14()};
        io.profiles << profiles;
        EXPECT_TRUE(acadsim::install(io));
        acadsim::Options o;
        o.release = 14;
        acadsim::registerInProcessFactory(o);
    }
    // MAPAPPLICATION started through INIT: the AutoCAD it started.
    static std::shared_ptr<acadsim::AcadSim> started()
    {
        // Holds only while one AutoCAD has been started since the last reset. A test that runs
        // INIT a second time must call resetInProcess() before it, or two would be counted.
        EXPECT_EQ(acadsim::startedInProcess().size(), 1);
        return acadsim::lastStarted();
    }
};

// AutoCAD's dockable containers: a collection of windows with a caption each.
class Containers : public automation::DispatchObject {
public:
    // Stands for one docked window and records what is done to it: how often its property pages
    // were shown and which servers it was given. The handlers capture this, so a window must stay
    // at its address; the list therefore holds shared pointers.
    struct Window : automation::DispatchObject {
        QString caption;
        int showPages = 0;
        QVariantList servers;
        Window()
        {
            addProperty(QStringLiteral("Caption"), [this] { return QVariant(caption); },
                        [this](const QVariant& v) { caption = v.toString(); });
            addMethod(QStringLiteral("SHOWPROPPAGES"), [this](const QVariantList&) {
                ++showPages;
                return QVariant();
            });
            addMethod(QStringLiteral("NEWSERVER"), [this](const QVariantList& a) {
                servers << a.value(0);
                return QVariant();
            }, 1, 1);
        }
    };
    // Open to the test, which can place windows here without going through Add. Such windows do
    // not appear in the list of added names.
    QList<std::shared_ptr<Window>> windows;
    QStringList added;
    Containers()
    {
        addProperty(QStringLiteral("Count"), [this] { return QVariant(int(windows.size())); });
        // Counts from 0. An index outside the list yields a null window from value() instead of an
        // assertion.
        addMethod(QStringLiteral("Item"), [this](const QVariantList& a) {
            return automation::toVariant(windows.value(a.value(0).toInt()));
        }, 1, 1);
        // Records the requested name and hands out a window whose caption is still empty, so a
        // caption found later was written by the code under test.
        addMethod(QStringLiteral("Add"), [this](const QVariantList& a) {
            added << a.value(0).toString();
            windows << std::make_shared<Window>();
            return automation::toVariant(windows.last());
        }, 1, 1);
    }
};

} // namespace

TEST_F(MapClassesTest, InitWithoutProfileSendsNoStartTexts)
{
    installMap14();
    MAPAPPLICATION map;
    map.INIT();
    auto sim = started();
    // Both accessors must lead to the very AutoCAD that INIT started, compared as objects and not
    // by their properties.
    EXPECT_EQ(map.dispatch(), sim->application());
    EXPECT_EQ(map.runningAcad(), sim->application());
    EXPECT_EQ(map.activeProfile(), QStringLiteral("<<Unnamed Profile>>"));
    EXPECT_TRUE(sim->sentTexts().isEmpty());
    EXPECT_FALSE(OACAD); // the bridge's connection is not touched
}

TEST_F(MapClassesTest, InitSwitchesTheProfileAndRunsTheStartUpOnce)
{
    installMap14({QStringLiteral("Orbiplan")});
    MAPAPPLICATION map;
    map.INIT(QString(), QStringLiteral("Orbiplan"), QStringLiteral("Orbiplan TESSARON"));
    auto sim = started();
    EXPECT_EQ(sim->activeProfile(), QStringLiteral("Orbiplan"));
    EXPECT_EQ(map.PROFIL(), QStringLiteral("Orbiplan"));
    // Release 14 takes these texts over DDE, and "start" is loaded before s::startup is called.
    // Each appears once, although the profile had to be switched first.
    EXPECT_EQ(kinds(sim, {Kind::DdeExecute}),
              (QStringList{QStringLiteral("DdeExecute (load \"start\") "), QStringLiteral("DdeExecute (s::startup) ")}));

    // a profile that is active already: one pass; the QUANDEL product loads its ARX first
    acadsim::resetInProcess();
    installMap14();
    // The same object is initialised again for its new AutoCAD. The product name comes in lower
    // case and is still recognised as the one that needs its ARX module.
    map.INIT(QString(), QStringLiteral("Orbiplan"), QStringLiteral("quandel"));
    sim = started();
    EXPECT_EQ(kinds(sim, {Kind::DdeExecute}),
              (QStringList{QStringLiteral("DdeExecute (ARXLOAD \"quandel\") "), QStringLiteral("DdeExecute (load \"start\") "),
                           QStringLiteral("DdeExecute (s::startup) ")}));
}

TEST_F(MapClassesTest, InitStartsOverOnceWhenTheProfileCannotBeActivated)
{
    acadsim::InstallOptions io = acadsim::defaultInstallation();
    io.release14 = {acadsim::defaultProduct14()};
    ASSERT_TRUE(acadsim::install(io));
    acadsim::Options o;
    o.release = 14;
    acadsim::registerInProcessFactory(o); // each CreateObject starts an AutoCAD
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Orbiplan"),
                     QStringLiteral("Ich habe in AutoCAD das Profil 'Fehlt'\r\nals aktuelles Benutzerprofil gesetzt!"));
    MAPAPPLICATION map;
    map.INIT(QString(), QStringLiteral("Fehlt"), QStringLiteral("Tessaron"));
    const QList<std::shared_ptr<acadsim::AcadSim>> sims = acadsim::startedInProcess();
    // The profile "Fehlt" is not installed, so the first AutoCAD is told to quit and a second one
    // is started. There is no third attempt: the second stays, and neither receives the start
    // texts.
    ASSERT_EQ(sims.size(), 2);
    EXPECT_TRUE(sims[0]->hasQuit());
    EXPECT_FALSE(sims[1]->hasQuit());
    EXPECT_TRUE(sims[0]->sentTexts().isEmpty());
    EXPECT_TRUE(sims[1]->sentTexts().isEmpty());
    EXPECT_EQ(map.dispatch(), sims[1]->application());
}

TEST_F(MapClassesTest, MapVersionAndMenuGroupsThroughUsers1)
{
    installMap14();
    MAPAPPLICATION map;
    map.INIT();
    auto sim = started();
    // MAPVERSION and ISMENU use USERS1 to get their answer out of AutoCAD and must put the old
    // value back. Quotes and a backslash are in it because they would be damaged if the value were
    // written back into a LISP string without escaping.
    const QString old = QStringLiteral("vorher \"x\" \\y");
    sim->setVariable(QStringLiteral("USERS1"), old);
    EXPECT_EQ(map.MAPVERSION(), QStringLiteral("4.0"));
    EXPECT_EQ(sim->variable(QStringLiteral("USERS1")).toString(), old);

    EXPECT_TRUE(map.ISMENU(QStringLiteral("acmap")));
    EXPECT_EQ(sim->variable(QStringLiteral("USERS1")).toString(), old);
    // Cleared so that the check on typed input further down covers only the menu questions that
    // follow.
    sim->clearJournal();
    EXPECT_FALSE(map.ISMENU(QStringLiteral("ORBIPLAN")));
    EXPECT_EQ(sim->variable(QStringLiteral("USERS1")).toString(), old);
    // a group name that tries to end the string stays one argument
    EXPECT_FALSE(map.ISMENU(QStringLiteral("X\")) (command \"_quit")));
    // Had the quote in the name closed the string, the rest would have run as a command of its own
    // and ended AutoCAD.
    EXPECT_FALSE(sim->hasQuit());
    EXPECT_TRUE(sim->journal(Kind::Input).isEmpty());

    // no AutoCAD answering: "?" and FALSE, soon
    bridgeSettings().retryLimit = 300ms;
    sim->setGone(true);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(map.MAPVERSION(), QStringLiteral("?"));
    EXPECT_FALSE(map.ISMENU(QStringLiteral("ACMAP")));
    // Two questions at a limit of 300 ms each, so three seconds leave ample room while still
    // catching a wait that ignores the limit.
    EXPECT_LT(t.elapsed(), 3000);
}

TEST_F(MapClassesTest, ArxModulesAreLoadedOnce)
{
    installMap14();
    MAPAPPLICATION map;
    map.INIT();
    auto sim = started();
    map.LOADARX(QStringLiteral("dunvex"));
    // Module names are compared without case, and a name without an extension stands for the .arx
    // file. That is why "dunvex", "Dunvex.arx" and "DUNVEX.ARX" are one module here.
    EXPECT_TRUE(map.ISARX(QStringLiteral("Dunvex.arx")));
    sim->clearJournal();
    map.LOADARX(QStringLiteral("DUNVEX.ARX"));
    EXPECT_FALSE(sim->calls().contains(QStringLiteral("Application.LoadArx")));
    EXPECT_EQ(sim->loadedArx().size(), 1);

    // after QUIT there is no running AutoCAD: the error goes to the handler in force
    map.QUIT();
    EXPECT_TRUE(sim->hasQuit());
    int reached = 0;
    // The lambda needs no return value, because breakOut() leaves it by throwing the ErrorBreak
    // that is expected below.
    const core::ErrorHandlerScope handler([&](const core::ErrorObject& e) -> core::ErrorAnswer {
        ++reached;
        core::breakOut(e);
    });
    EXPECT_THROW(map.ISARX(QStringLiteral("DUNVEX.ARX")), core::ErrorBreak);
    EXPECT_EQ(reached, 1);
}

TEST_F(MapClassesTest, OleCheckKeepsItsErrorFlag)
{
    installMap14();
    auto sim = acadsim::AcadSim::create(acadsim::Options{14});
    // This AutoCAD is created and registered by the test itself, since OLECHECK talks to one that
    // is already running and starts none.
    sim->registerRunning();
    OLECHECK check(QString::fromLatin1(acadsim::kDdeService));
    EXPECT_FALSE(check.FEHLER());
    EXPECT_TRUE(check.requestTopic(QStringLiteral("SYSTEM")));
    EXPECT_TRUE(check.execute(QStringLiteral("(princ) ")));
    EXPECT_FALSE(check.FEHLER());
    // The refused topic sets the flag. The successes after it do not clear it, so FEHLER tells
    // whether anything has failed since the object was made, not how the last call went.
    EXPECT_FALSE(check.requestTopic(QStringLiteral("DRAWING")));
    EXPECT_TRUE(check.FEHLER());
    EXPECT_TRUE(check.requestTopic(QStringLiteral("SYSTEM")));
    EXPECT_TRUE(check.execute(QStringLiteral("(princ) ")));
    EXPECT_TRUE(check.FEHLER());
}

TEST_F(MapClassesTest, TreeWindowsInAutoCADsDockableContainers)
{
    // without the component nothing happens
    ACADLOADTREE();
    ACADSETOPSERVER(QStringLiteral("server"));

    auto containers = std::make_shared<Containers>();
    automation::registerActiveObject(QStringLiteral("AutoCAD.AcadDockableContainers"), containers);
    ACADLOADTREE();
    // The second call does not look for an existing tree window: it adds another, which gives
    // windows 0 and 1.
    ACADLOADTREE();
    EXPECT_EQ(containers->added, (QStringList{QStringLiteral("OP_Tree.OCX.1"), QStringLiteral("OP_Tree.OCX.1")}));
    // Two more windows, 2 and 3, are placed without Add. One has the caption in lower case, the
    // other belongs to something else.
    containers->windows << std::make_shared<Containers::Window>() << std::make_shared<Containers::Window>();
    containers->windows[2]->caption = QStringLiteral("orbiplan");
    containers->windows[3]->caption = QStringLiteral("Eigenschaften");
    ACADSETOPSERVER(QStringLiteral("der Server"));
    // Windows 0 to 2 count as tree windows, the third through a match that ignores case. Each gets
    // the server exactly once, and window 3 is left alone.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(containers->windows[i]->showPages, 1) << i;
        EXPECT_EQ(containers->windows[i]->servers, QVariantList{QStringLiteral("der Server")}) << i;
    }
    EXPECT_EQ(containers->windows[0]->caption, QStringLiteral("Orbiplan"));
    EXPECT_EQ(containers->windows[3]->showPages, 0);
}
