// The command channel, the retry rule and the calls on AutoCAD's automation interface.
#include "autocad_fixture.h"

#include <QCursor>
#include <QGuiApplication>

#include "core/services.h"

#include "core/errorsystem.h"
#include "maker/registry_functions.h"

using namespace orbi;
using namespace std::chrono_literals;
using namespace orbi::autocad;
using acadsim::JournalEntry;
using Kind = acadsim::JournalEntry::Kind;

namespace {

class ChannelTest : public test::AutocadTest {};

// Counts the errors that reach the handler in force.
struct CountingHandler {
    int* count;
    core::ErrorAnswer operator()(const core::ErrorObject& e) const
    {
        ++*count;
        core::breakOut(e);
    }
};

} // namespace

TEST_F(ChannelTest, Release15SendsTheTextUnchangedThroughSendCommandAfterReadingTheCaption)
{
    auto sim = attach();
    ACADCMD(QStringLiteral("op "));
    ACADCMD(QStringLiteral("global"));                                   // no blank added
    ACADCMD(QStringLiteral("(OP_MapAttach \"C:\\PLAN\\X.DWG\") "));       // a single backslash stays single
    EXPECT_EQ(sim->sentTexts(), (QStringList{QStringLiteral("op "), QStringLiteral("global"),
                                             QStringLiteral("(OP_MapAttach \"C:\\PLAN\\X.DWG\") ")}));
    // the caption is read before every command and kept
    EXPECT_EQ(kinds(sim, {Kind::Get, Kind::Command}).mid(0, 3),
              (QStringList{QStringLiteral("Get Application.Caption"), QStringLiteral("Get Application.ActiveDocument"),
                           QStringLiteral("Command op ")}));
    ASSERT_TRUE(CACADCAPTION.has_value());
    EXPECT_EQ(*CACADCAPTION, sim->caption());
}

TEST_F(ChannelTest, Release14OpensOneDdeConversationPerCommand)
{
    acadsim::Options o;
    o.release = 14;
    auto sim = attach(o);
    ASSERT_EQ(CACADVERSION, QStringLiteral("14.01"));
    ACADCMD(QStringLiteral("op "));
    ACADCMD(QStringLiteral("(C:MENUINIT) "));
    EXPECT_EQ(kinds(sim, {Kind::DdeConnect, Kind::DdeExecute, Kind::DdeClose}),
              (QStringList{QStringLiteral("DdeConnect SYSTEM"), QStringLiteral("DdeExecute op "),
                           QStringLiteral("DdeClose SYSTEM"), QStringLiteral("DdeConnect SYSTEM"),
                           QStringLiteral("DdeExecute (C:MENUINIT) "), QStringLiteral("DdeClose SYSTEM")}));

    // a busy AutoCAD: the exchange is repeated until it goes through, the text arrives once
    sim->clearJournal();
    sim->setBusyCalls(3);
    ACADCMD(QStringLiteral("global "));
    EXPECT_EQ(sim->sentTexts(), QStringList{QStringLiteral("global ")});
}

TEST_F(ChannelTest, WithoutAttachedAutoCADNothingIsSentAndNoCallWaits)
{
    // a running AutoCAD the program never attached to: CHKOLEOPEN sees it, OACAD stays empty
    auto sim = acadsim::AcadSim::create();
    sim->registerRunning();
    EXPECT_TRUE(CHKOLEOPEN());
    EXPECT_FALSE(OACAD);

    QElapsedTimer t;
    t.start();
    ACADCMD(QStringLiteral("op "));
    EXPECT_FALSE(CACADCAPTION.has_value());
    EXPECT_EQ(ACADVAR(QStringLiteral("ACADVER")), QVariant(false));
    EXPECT_FALSE(ACADGETPROPERTY(QStringLiteral("CAPTION")).isValid());
    ACADSETPROPERTY(QStringLiteral("VISIBLE"), true);
    EXPECT_FALSE(ACADMETHOD(QStringLiteral("LISTARX")).isValid());
    EXPECT_EQ(GETMAPVERSION(), QStringLiteral("?"));
    EXPECT_LT(t.elapsed(), 2000); // the retry window is 10 s here: nobody waited for it
    EXPECT_TRUE(sim->sentTexts().isEmpty());
    EXPECT_FALSE(sim->isVisible());

    // a release text left over from an earlier attach does not send either
    CACADVERSION = QStringLiteral("15.0");
    ACADCMD(QStringLiteral("op "));
    EXPECT_TRUE(sim->sentTexts().isEmpty());
}

TEST_F(ChannelTest, ChkOleOpenLooksOnlyForTheProgIdOfTheIni)
{
    acadsim::Options plain;
    plain.progIds = {QStringLiteral("AutoCAD.Application")};
    auto sim = acadsim::AcadSim::create(plain);
    EXPECT_FALSE(CHKOLEOPEN());
    sim->registerRunning();
    EXPECT_TRUE(CHKOLEOPEN());
    EXPECT_EQ(ACADPROGID(), QStringLiteral("AutoCAD.Application"));
    writeIni("[System]\r\nLogging=1\r\nACADVERSION=15\r\n");
    EXPECT_EQ(ACADPROGID(), QStringLiteral("AutoCAD.Application.15"));
    EXPECT_FALSE(CHKOLEOPEN()); // running under the plain ProgID only
}

TEST_F(ChannelTest, ABusyAutoCADIsAskedAgainUntilItAnswers)
{
    auto sim = attach();
    int reached = 0;
    const core::ErrorHandlerScope program(CountingHandler{&reached});
    sim->setBusyFor(2s);
    QElapsedTimer t;
    t.start();
    ACADCMD(QStringLiteral("op "));
    const qint64 elapsed = t.elapsed();
    EXPECT_GE(elapsed, 1900);
    // it did not give up, and it did not wait for ever (a loaded machine adds to the two seconds)
    EXPECT_LT(elapsed, 20000);
    EXPECT_EQ(sim->sentTexts(), QStringList{QStringLiteral("op ")});
    // the attempts paused between each other instead of spinning
    int rejected = 0;
    for (const JournalEntry& e : sim->journal())
        rejected += e.error == QLatin1String("Call was rejected by callee") ? 1 : 0;
    EXPECT_GE(rejected, 2);
    EXPECT_LT(rejected, 200);
    // no error reached the program's handler, which is in force again
    EXPECT_EQ(reached, 0);
    core::ErrorObject probe;
    EXPECT_THROW(core::raiseError(probe), core::ErrorBreak);
    EXPECT_EQ(reached, 1);
}

TEST_F(ChannelTest, ACallGivesUpSilentlyWhenTheWindowHasPassed)
{
    auto sim = attach();
    bridgeSettings().retryLimit = 400ms;
    bridgeSettings().retryPause = 50ms;
    sim->setBusyFor(30s);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ACADVAR(QStringLiteral("USERS1")), QVariant(false));
    EXPECT_FALSE(ACADGETPROPERTY(QStringLiteral("SUPPORTPATH")).isValid());
    ACADCMD(QStringLiteral("op "));
    EXPECT_EQ(GETMAPVERSION(), QStringLiteral("?"));
    const qint64 elapsed = t.elapsed();
    EXPECT_GE(elapsed, 4 * 400);
    // each call gave up after its limit, long before the thirty seconds of the busy AutoCAD
    EXPECT_LT(elapsed, 25000);
    EXPECT_TRUE(sim->sentTexts().isEmpty());
}

TEST_F(ChannelTest, AGoneAutoCADEndsTheCallAtOnce)
{
    auto sim = attach();
    ACADCMD(QStringLiteral("op "));
    sim->setGone(true);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(ACADGETPROPERTY(QStringLiteral("CAPTION")).isValid());
    ACADCMD(QStringLiteral("global "));
    EXPECT_EQ(GETMAPVERSION(), QStringLiteral("?"));
    EXPECT_FALSE(CACADCAPTION.has_value());
    EXPECT_LT(t.elapsed(), 2000);
    sim->setGone(false);
    EXPECT_EQ(sim->sentTexts(), QStringList{QStringLiteral("op ")});
}

TEST_F(ChannelTest, PropertiesByRelease)
{
    auto sim = attach();
    EXPECT_EQ(ACADGETPROPERTY(QStringLiteral("SUPPORTPATH")).toString(), sim->supportPath());
    EXPECT_EQ(ACADGETPROPERTY(QStringLiteral("printerstylesheetpath")).toString(), sim->printerStyleSheetPath());
    EXPECT_EQ(ACADGETPROPERTY(QStringLiteral("ACTIVEPROFILE")).toString(), QStringLiteral("<<Unnamed Profile>>"));
    EXPECT_EQ(ACADGETPROPERTY(QStringLiteral("VISIBLE")), QVariant(false)); // started through automation: hidden
    EXPECT_TRUE(automation::toDispatch(ACADGETPROPERTY(QStringLiteral("ACTIVEDOCUMENT"))));
    ACADSETPROPERTY(QStringLiteral("SUPPORTPATH"), QStringLiteral("D:\\X;") + sim->supportPath());
    EXPECT_TRUE(sim->supportPath().startsWith(QStringLiteral("D:\\X;")));
    ACADSETPROPERTY(QStringLiteral("PRINTERSTYLESHEETPATH"), QStringLiteral("D:\\USR"));
    EXPECT_EQ(sim->printerStyleSheetPath(), QStringLiteral("D:\\USR"));

    // selectors outside the set, and a release text of neither 14 nor 15: nothing, AutoCAD untouched
    sim->clearJournal();
    EXPECT_FALSE(ACADGETPROPERTY(QStringLiteral("NOSUCHTHING")).isValid());
    EXPECT_FALSE(ACADMETHOD(QStringLiteral("NOSUCHTHING")).isValid());
    EXPECT_FALSE(ACADMETHOD(QStringLiteral("LOADARX")).isValid()); // no argument: no use trying
    CACADVERSION = QStringLiteral("9.0");
    EXPECT_FALSE(ACADGETPROPERTY(QStringLiteral("SUPPORTPATH")).isValid());
    ACADSETPROPERTY(QStringLiteral("ACTIVEPROFILE"), QStringLiteral("x"));
    EXPECT_TRUE(sim->calls().isEmpty());
    // VISIBLE works whatever the release text
    ACADSETPROPERTY(QStringLiteral("VISIBLE"), true);
    EXPECT_TRUE(sim->isVisible());
    EXPECT_EQ(ACADGETPROPERTY(QStringLiteral("VISIBLE")), QVariant(true));
}

TEST_F(ChannelTest, Release14PropertiesLiveOnThePreferences)
{
    acadsim::Options o;
    o.release = 14;
    auto sim = attach(o);
    EXPECT_EQ(ACADGETPROPERTY(QStringLiteral("SUPPORTPATH")).toString(), sim->supportPath());
    sim->clearJournal();
    // no plot styles before release 15: empty text, AutoCAD not asked; a set does nothing
    EXPECT_EQ(ACADGETPROPERTY(QStringLiteral("PRINTERSTYLESHEETPATH")), QVariant(QString()));
    ACADSETPROPERTY(QStringLiteral("PRINTERSTYLESHEETPATH"), QStringLiteral("D:\\USR"));
    EXPECT_TRUE(sim->calls().isEmpty());
    EXPECT_EQ(ACADVAR(QStringLiteral("acadver")), QVariant(QStringLiteral("14.01")));
}

TEST_F(ChannelTest, OpenActivatesAnOpenDrawingOnlyWhenItsFullPathMatches)
{
    auto sim = attach();
    writeHost("PLAN/NORD/PLAN.DWG", "nord");
    writeHost("PLAN/SUED/plan.dwg", "sued");
    ACADMETHOD(QStringLiteral("OPEN"), {QStringLiteral("C:\\PLAN\\NORD\\PLAN.DWG")});
    ASSERT_EQ(sim->documentFullNames().size(), 2);
    // the same file name in another project's folder is another drawing
    ACADMETHOD(QStringLiteral("OPEN"), {QStringLiteral("C:\\PLAN\\SUED\\plan.dwg")});
    EXPECT_EQ(sim->documentFullNames().size(), 3);
    EXPECT_EQ(sim->activeDocumentName(), QStringLiteral("plan.dwg"));
    // the same path in another letter case is the open drawing: activated, not opened again
    sim->clearJournal();
    ACADMETHOD(QStringLiteral("OPEN"), {QStringLiteral("c:\\plan\\nord\\plan.dwg")});
    EXPECT_EQ(sim->documentFullNames().size(), 3);
    EXPECT_EQ(sim->activeDocumentName(), QStringLiteral("PLAN.DWG"));
    EXPECT_FALSE(sim->calls().contains(QStringLiteral("Documents.Open")));
    EXPECT_TRUE(sim->calls().contains(QStringLiteral("Application.ActiveDocument")));
}

TEST_F(ChannelTest, UnloadArxUnloadsOnlyWhatIsLoaded)
{
    auto sim = attach();
    sim->application()->call(QStringLiteral("LoadArx"), QStringLiteral("DUNVEX.ARX"));
    sim->clearJournal();
    ACADUNLOADARX({QStringLiteral("dunvex"), QStringLiteral("kalvor")});
    QStringList unloads;
    for (const JournalEntry& e : sim->journal(Kind::Call))
        if (e.member == QLatin1String("UnloadArx"))
            unloads << e.args.value(0).toString();
    EXPECT_EQ(unloads, QStringList{QStringLiteral("DUNVEX.ARX")});
    EXPECT_TRUE(sim->loadedArx().isEmpty());

    sim->application()->call(QStringLiteral("LoadArx"), QStringLiteral("kalvor.arx"));
    ACADUNLOADARX({QStringLiteral("Kalvor.Arx")}); // no second ".ARX"
    EXPECT_TRUE(sim->loadedArx().isEmpty());
}

TEST_F(ChannelTest, AcadVersionTextFromTheRegistry)
{
    EXPECT_EQ(GETACADVERSION(), QStringLiteral("AutoCAD Map 2000, Release 15.0"));
    registry::deleteKey(registry::Hive::LocalMachine, QStringLiteral("Software\\Autodesk"));
    EXPECT_EQ(GETACADVERSION(), QStringLiteral(", Release "));
}

TEST_F(ChannelTest, ShowBringsAutoCADsWindowMaximisedToTheFront)
{
    auto sim = attach();
    ACADSHOW();
    EXPECT_EQ(sim->windowState(), 3);
    EXPECT_EQ(sim->bringToFrontCount(), 1);
    EXPECT_NE(ACADHANDLE(), quintptr(0));

    // without a current caption the one the channel kept is looked for; without either, nothing
    QStringList looked;
    acadWindowHooks().install({[&](const QString& title, const automation::DispatchPtr&) {
                                   looked << title;
                                   return quintptr(0);
                               },
                               {}});
    ACADCMD(QStringLiteral("op "));
    sim->setGone(true);
    EXPECT_EQ(ACADHANDLE(), quintptr(0));
    CACADCAPTION.reset();
    EXPECT_EQ(ACADHANDLE(), quintptr(0));
    EXPECT_EQ(looked, QStringList{sim->caption()});
}

TEST_F(ChannelTest, LispStringsEscapeBackslashesAndQuotes)
{
    EXPECT_EQ(LISPSTRING(QStringLiteral("C:\\PLAN\\A \"1\".DWG")), QStringLiteral("\"C:\\\\PLAN\\\\A \\\"1\\\".DWG\""));
    EXPECT_EQ(LISPESCAPE(QStringLiteral("a\nb\tc")), QStringLiteral("a\\nb\\tc"));

    // a name made to end the string and add a command arrives whole, as one argument
    auto sim = attach();
    ACADCMD(QStringLiteral("(vl-load-all \"tessaron.vlx\") "));
    sim->clearJournal();
    const QString name = QStringLiteral("X\") (command \"_quit\" \"_y\") (princ \"\\");
    ACADCMD(QStringLiteral("(OP_MapAttach ") + LISPSTRING(name) + QStringLiteral(") "));
    const QList<JournalEntry> calls = sim->journal(Kind::LispCall);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().member, QStringLiteral("OP_MAPATTACH"));
    EXPECT_EQ(calls.first().args.value(0).toString(), name);
    EXPECT_FALSE(sim->hasQuit());
}

TEST_F(ChannelTest, MapVersionThroughUsers1RestoresTheOldValueExactly)
{
    acadsim::Options o;
    o.mapVersion = QStringLiteral("5.0");
    auto sim = attach(o);
    const QString old = QStringLiteral("alt \"wert\" C:\\X");
    sim->setVariable(QStringLiteral("USERS1"), old);
    EXPECT_EQ(GETMAPVERSION(), QStringLiteral("5.0"));
    EXPECT_EQ(sim->variable(QStringLiteral("USERS1")).toString(), old);
    EXPECT_EQ(sim->sentTexts(), (QStringList{QStringLiteral("(setvar \"users1\" (map_version)) "),
                                             QStringLiteral("(setvar \"users1\" \"alt \\\"wert\\\" C:\\\\X\") ")}));
}

namespace {

// While a call waits for a busy AutoCAD the user sees it (a wait cursor, a status text), and
// both go when the call is through.
TEST_F(ChannelTest, ABusyAutoCADShowsAWaitCursorAndAStatusTextWhileTheCallWaits)
{
    auto sim = attach();
    QStringList status;
    bool waitCursorSeen = false;
    auto texts = core::services().patched([&](core::Services& s) {
        s.statusText = [&](const QString& t) {
            status << t;
            if (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor)
                waitCursorSeen = true;
        };
    });
    sim->setBusyCalls(3);
    ACADCMD(QStringLiteral("global "));
    EXPECT_EQ(sim->sentTexts(), QStringList{QStringLiteral("global ")});
    EXPECT_TRUE(waitCursorSeen);
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.first(), kAcadBusyText);
    EXPECT_EQ(status.last(), QString());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // a call that goes through at once shows nothing
    status.clear();
    ACADCMD(QStringLiteral("op "));
    EXPECT_TRUE(status.isEmpty());
}

} // namespace
