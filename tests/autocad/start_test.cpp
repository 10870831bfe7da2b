// Attaching and starting AutoCAD; release, profile and support-path preparation.
#include "autocad_fixture.h"

#include "core/errorsystem.h"
#include "maker/registry_functions.h"
#include "platform/ui/testing/ScriptedResponder.h"

#include <QApplication>
#include <QWidget>

using namespace orbi;
using namespace std::chrono_literals;
using namespace orbi::autocad;
using acadsim::JournalEntry;
using Kind = acadsim::JournalEntry::Kind;
using registry::Hive;

namespace {

const QString kAutodesk = QStringLiteral("Software\\Autodesk\\AutoCAD");
const QString kR15 = QStringLiteral("Software\\Autodesk\\AutoCAD\\R15.0");
const QString kMapKey = QStringLiteral("ACAD-1001:407");
// The profile used when neither the registry nor the INI file names one.
const QString kProfile = QStringLiteral("Orbiplan Tessaron Zelvi");
const QString kMapLocation = QStringLiteral("C:\\Programme\\AutoCAD Map 2000");
// The order counts, because the message and the support path are compared as whole strings. Each
// entry ends in a semicolon, so further folders or an existing path can be appended directly.
const QString kProductDirs = QStringLiteral("C:\\PLANUNG\\SYS;C:\\PLANUNG\\PRG;C:\\PLANUNG\\GFK;C:\\PLANUNG\\USR;C:\\PLANUNG\\MNU;");

QString profilesKey(const QString& release = QStringLiteral("R15.0"), const QString& product = kMapKey)
{
    return acadsim::profilesKeyPath(release, product);
}

QString profileValue(const QString& profile, const QString& name, const QString& release = QStringLiteral("R15.0"),
                     const QString& product = kMapKey)
{
    // The settings of a profile lie in its subkey "General", below the profiles key of one release
    // and product.
    return registry::readString(Hive::CurrentUser, profilesKey(release, product) + QChar('\\') + profile + QStringLiteral("\\General"),
                                name);
}

// Builds the message from the same list that goes into the path, with a line break after each
// semicolon. The list must end in a semicolon: "C:\PLANUNG\SYS;" becomes a line of its own,
// whereas without it the following "erweitert werden!" would run on behind the folder.
QString supportBox(const QString& collected)
{
    QString lines = collected;
    lines.replace(QChar(';'), QStringLiteral(";\r\n"));
    return QStringLiteral("Der eingestellte AutoCAD-Supportpfad muß um den Eintrag\r\n") + lines +
           QStringLiteral("erweitert werden!\r\n\r\nIch nehme diese Änderung jetzt vor!");
}

// An error handler that notes it was called and then breaks out. It holds a pointer, so a copy of
// the handler still reports to the variable in the test.
struct Flag {
    bool* reached;
    core::ErrorAnswer operator()(const core::ErrorObject& e) const
    {
        *reached = true;
        core::breakOut(e);
    }
};

class StartTest : public test::AutocadTest {
protected:
    // Whether the handler in force is the one given (it records that it was reached).
    static bool inForce(bool& reached)
    {
        // Cleared first, so an error during the start cannot pass for this one. A fresh error is
        // then raised on purpose, and only the caller's handler can set the flag again.
        reached = false;
        EXPECT_THROW(core::raiseError(core::ErrorObject()), core::ErrorBreak);
        return reached;
    }
};

} // namespace

TEST_F(StartTest, StartsAutoCADPreparesProfileAndSupportPathAndRestartsIt)
{
    acadsim::registerInProcessFactory();
    // The presence of this file is what makes the DGM folder part of the wanted support path,
    // behind the five product folders.
    writeHost("PLANUNG/DGM/DUNVEX.ARX", "arx");
    bool reached = false;
    // ACADSTART works with an error handler of its own. This one stands for the caller's and must
    // be in force again at the end.
    const core::ErrorHandlerScope caller(Flag{&reached});
    ui::TestResponder ui;
    const QString collected = kProductDirs + QStringLiteral("C:\\PLANUNG\\DGM;");
    ui.expectMessage(QStringLiteral("AutoCAD Support-Pfad"), supportBox(collected));

    ACADSTART();

    const QList<std::shared_ptr<acadsim::AcadSim>> sims = acadsim::startedInProcess();
    ASSERT_EQ(sims.size(), 2); // started, told to quit after the support-path change, started again
    EXPECT_TRUE(sims[0]->hasQuit());
    // The first AutoCAD has quit, so both the bridge and the global variable must point to the
    // second. A leftover reference would lead to a dead program.
    EXPECT_EQ(OACAD, sims[1]->application());
    EXPECT_EQ(CACADVERSION, QStringLiteral("15.0"));
    EXPECT_EQ(maker::GetGlobal(QStringLiteral("OACAD")).value<automation::DispatchPtr>(), OACAD);

    // the product's profile, made as a copy of the active one, is AutoCAD's profile now
    EXPECT_TRUE(registry::subKeys(Hive::CurrentUser, profilesKey()).contains(kProfile));
    // The unnamed value of the profiles key holds the name of the current profile.
    EXPECT_EQ(registry::readString(Hive::CurrentUser, profilesKey(), QString()), kProfile);
    // The new folders stand in front of the path copied from the old profile, so AutoCAD searches
    // them first.
    EXPECT_EQ(profileValue(kProfile, QStringLiteral("ACAD")), collected + acadsim::defaultSupportPath(kMapLocation));
    EXPECT_EQ(profileValue(kProfile, QStringLiteral("PrinterStyleSheetDir")), QStringLiteral("C:\\PLANUNG\\USR"));
    // the profile AutoCAD had before is untouched
    EXPECT_EQ(profileValue(QStringLiteral("<<Unnamed Profile>>"), QStringLiteral("ACAD")),
              acadsim::defaultSupportPath(kMapLocation));

    // "ShowAcadOnStartup" missing: hidden; the product's application is loaded into the new AutoCAD
    EXPECT_FALSE(sims[1]->isVisible());
    // The first AutoCAD is going to be replaced, so loading the application into it would be
    // wasted. The texts go to the second one only.
    EXPECT_TRUE(sims[0]->sentTexts().isEmpty());
    EXPECT_EQ(sims[1]->sentTexts(),
              (QStringList{QStringLiteral("(vl-load-all \"tessaron.vlx\") "), QStringLiteral("(C:MENUINIT) ")}));
    EXPECT_EQ(sims[1]->loadedApplications(), QStringList{QStringLiteral("tessaron.vlx")});
    EXPECT_TRUE(inForce(reached));

    const QStringList log = logLines();
    // Only the presence of each line is checked, not the order or what else is logged. The system
    // folder is logged with a trailing backslash at (1) and without it at (2).
    for (const QString& line :
         {QStringLiteral("Starte AutoCAD... -Arbeitsverzeichnis: C:\\PLANUNG\\DBK\\ Aktuelles Verzeichnis: C:\\PLANUNG\\DBK\\"),
          QStringLiteral("Aktuelles AutoCAD-Profil (vor AutoCAD-Start): Orbiplan Tessaron Zelvi"),
          QStringLiteral("Starte AutoCAD.Application (ohne Versionsinfo)"),
          QStringLiteral("Prüfe Supportpfad mit Ausgangsverzeichnis: C:\\PLANUNG\\SYS\\"),
          QStringLiteral("ChkAcadSupportPath SysPath(1): C:\\PLANUNG\\SYS\\"),
          QStringLiteral("ChkAcadSupportPath cDGMPath: C:\\PLANUNG\\DGM"),
          QStringLiteral("ChkAcadSupportPath SysPath(2): C:\\PLANUNG\\SYS"),
          QStringLiteral("AcadSupportPath wird ergänzt um: ") + collected,
          QStringLiteral("PrinterStyleSheetPath wird geändert: C:\\PLANUNG\\USR")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
}

TEST_F(StartTest, TheWaitForTheRestartNamesItselfAndKeepsTheWindowsPainted)
{
    // A window standing for the start window: painted again while AutoCAD restarts.
    class Painted : public QWidget {
    public:
        bool waiting = false;
        bool paintedWhileWaiting = false;
    protected:
        // Once set, the result stays set. A paint counts only if it happens while waiting is true,
        // so painting before or after the restart proves nothing.
        void paintEvent(QPaintEvent*) override { paintedWhileWaiting = paintedWhileWaiting || waiting; }
    };
    Painted window;
    window.resize(200, 100);
    window.show();
    // Lets the first paint of the new window happen now. Left in the queue, it could arrive during
    // the wait and be taken for a repaint.
    QApplication::processEvents();

    acadsim::registerInProcessFactory();
    // Long enough for events to be handled during the wait, short enough for a test.
    bridgeSettings().restartWait15 = 300ms;
    QStringList notices;
    // The hook is in place only while this variable lives. It is called as the wait begins, and
    // update() merely queues a paint, so paintEvent runs only if the wait itself lets events
    // through.
    const auto notice = acadStartNotice().scoped([&](const QString& text) {
        notices << text;
        window.waiting = true;
        window.update();
    });
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("AutoCAD Support-Pfad"), supportBox(kProductDirs));
    ACADSTART();
    // Ends the period that counts before anything else can trigger a paint.
    window.waiting = false;

    ASSERT_EQ(acadsim::startedInProcess().size(), 2);
    // Exactly one notice for one restart. This is an ASSERT because first() below needs an entry.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("Ich lade ")));
    EXPECT_TRUE(notices.first().endsWith(QStringLiteral(" neu..."))) << notices.first().toStdString();
    EXPECT_TRUE(window.paintedWhileWaiting);
}

TEST_F(StartTest, ShowsAutoCADWhenTheSettingAsksAndSkipsTheRestartWhenThePathIsComplete)
{
    acadsim::registerInProcessFactory();
    registry::writeDword(Hive::CurrentUser, core::kRegistryKey, QStringLiteral("ShowAcadOnStartup"), 1);
    // The registry names "Planung" and the INI file "Anders". The profile checked below is
    // "Planung", so the registry takes precedence.
    maker::RegistryWrite(QStringLiteral("CU"), core::kRegistryExtrasKey, QStringLiteral("ACAD-Profil"), QStringLiteral("Planung"));
    writeIni("[System]\r\nLogging=1\r\n[ACAD]\r\nProfil=Anders\r\n");
    // the user's profile exists already with a complete support path
    const QString general = profilesKey() + QStringLiteral("\\Planung\\General");
    // SYS appears twice, once in lower case with a trailing backslash. Nothing is missing, so the
    // path counts as complete and the duplicate causes no change.
    registry::writeString(Hive::CurrentUser, general, QStringLiteral("ACAD"), QStringLiteral("c:\\planung\\sys\\;") + kProductDirs);
    registry::writeString(Hive::CurrentUser, general, QStringLiteral("PrinterStyleSheetDir"), QStringLiteral("C:\\PLANUNG\\USR\\"));
    ui::TestResponder ui; // no box

    ACADSTART();

    ASSERT_EQ(acadsim::startedInProcess().size(), 1);
    const auto sim = acadsim::lastStarted();
    EXPECT_TRUE(sim->isVisible());
    EXPECT_EQ(sim->activeProfile(), QStringLiteral("Planung"));
    // The trailing backslash is still there: the value was seen as equal to the USR folder and not
    // written again.
    EXPECT_EQ(profileValue(QStringLiteral("Planung"), QStringLiteral("PrinterStyleSheetDir")), QStringLiteral("C:\\PLANUNG\\USR\\"));
    EXPECT_FALSE(sim->calls().contains(QStringLiteral("Profiles.CopyProfile")));
    EXPECT_FALSE(sim->hasQuit());
}

TEST_F(StartTest, LoadMapZeroChecksTheReleaseAndPreselectsTheProfileButStartsNothing)
{
    acadsim::registerInProcessFactory();
    writeIni("[System]\r\nLogging=1\r\nLoadMap=0\r\n[ACAD]\r\nProfil=Planung\r\n");
    // Sets release 14 as the last one used, although release 15 is installed. This is corrected
    // even though LoadMap=0 keeps AutoCAD from being started.
    registry::writeString(Hive::LocalMachine, kAutodesk, QStringLiteral("CurVer"), QStringLiteral("R14.0"));
    // a profile whose name only begins with the wanted one is not it
    registry::createKey(Hive::CurrentUser, profilesKey() + QStringLiteral("\\Planung Alt"));
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("AutoCAD - Start"),
                     QStringLiteral("Sie haben zuletzt mit einer alten AutoCAD-Version gearbeitet.\r\n"
                                    "Ich habe die AutoCAD 2000 - Produktfamilie als aktuelle Version gesetzt!"));
    // The time covers both starts, the one without the profile and the one with it.
    QElapsedTimer t;
    t.start();
    ACADSTART();
    EXPECT_EQ(registry::readString(Hive::LocalMachine, kAutodesk, QStringLiteral("CurVer")), QStringLiteral("R15.0"));
    // "Planung" does not exist yet, so the current profile stays. It is neither created nor
    // replaced by the similar name.
    EXPECT_EQ(registry::readString(Hive::CurrentUser, profilesKey(), QString()), QStringLiteral("<<Unnamed Profile>>"));

    registry::createKey(Hive::CurrentUser, profilesKey() + QStringLiteral("\\Planung"));
    ACADSTART(); // release 15 is current now: no box
    // Now that the key exists, the profile from the INI file becomes the current one, purely
    // through the registry and without an AutoCAD.
    EXPECT_EQ(registry::readString(Hive::CurrentUser, profilesKey(), QString()), QStringLiteral("Planung"));

    EXPECT_TRUE(acadsim::startedInProcess().isEmpty());
    EXPECT_FALSE(OACAD);
    EXPECT_LT(t.elapsed(), 3000); // the LISP texts find no AutoCAD and do not wait for one
    EXPECT_TRUE(logLines().contains(QStringLiteral("Aktuelles AutoCAD-Profil (vor AutoCAD-Start): Planung")));
}

TEST_F(StartTest, NoAutoCADToGetOrCreateWarnsAndPutsTheCallersHandlerBack)
{
    // No factory is registered here, so there is nothing to attach to and nothing to create. The
    // version setting adds ".15" to the name in the log; without it the log says "ohne
    // Versionsinfo".
    writeIni("[System]\r\nLogging=1\r\nACADVERSION=15\r\n");
    bool reached = false;
    const core::ErrorHandlerScope caller(Flag{&reached});
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Start von AutoCAD"),
                     QStringLiteral("Ich konnte AutoCAD Map nicht starten\r\nBitte überprüfen Sie, ob AutoCAD Map korrekt "
                                    "installiert ist und ohne Fehlermeldungen startet"));
    ACADSTART();
    // A failed start leaves no half-finished state: no connection, no release text and no global
    // variable.
    EXPECT_FALSE(OACAD);
    EXPECT_TRUE(CACADVERSION.isEmpty());
    EXPECT_FALSE(maker::GetGlobal(QStringLiteral("OACAD")).isValid());
    EXPECT_TRUE(logLines().contains(QStringLiteral("Starte AutoCAD.Application.15")));
    EXPECT_TRUE(inForce(reached));
}

TEST_F(StartTest, Release14RestartsAfterTellingTheUser)
{
    acadsim::InstallOptions io = acadsim::defaultInstallation();
    io.release14 = {acadsim::defaultProduct14()};
    // The product's profile is installed already, so the start has only to switch to it and to
    // complete its support path.
    io.profiles << kProfile;
    ASSERT_TRUE(acadsim::install(io));
    acadsim::Options o;
    o.release = 14;
    acadsim::registerInProcessFactory(o);
    const QString r14Key = acadsim::defaultProduct14().key;
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("AutoCAD Support-Pfad"), supportBox(kProductDirs));
    // Release 14 brings a second message that announces the restart. The release 15 start above
    // shows only the first and restarts without it.
    ui.expectMessage(QStringLiteral("AutoCAD Supportpfad"),
                     QStringLiteral("Die Änderungen im Supportpfad werden erst nach einem Neustart von AutoCAD Map wirksam.\r\n"
                                    "Ich entferne jetzt AutoCAD Map aus dem Speicher und lade es dann neu."));

    ACADSTART();

    const QList<std::shared_ptr<acadsim::AcadSim>> sims = acadsim::startedInProcess();
    ASSERT_EQ(sims.size(), 2);
    // The release text is the full "14.01" that this AutoCAD reports, not the 14 it was set up
    // with.
    EXPECT_EQ(CACADVERSION, QStringLiteral("14.01"));
    EXPECT_EQ(sims[1]->activeProfile(), kProfile);
    EXPECT_EQ(profileValue(kProfile, QStringLiteral("ACAD"), QStringLiteral("R14.0"), r14Key),
              kProductDirs + acadsim::defaultSupportPath(acadsim::defaultProduct14().location));
    // no plot styles in release 14: reported at every check, never set
    EXPECT_EQ(logLines().count(QStringLiteral("PrinterStyleSheetPath wird geändert: C:\\PLANUNG\\USR")), 2);
    // As with the other release 14 texts, these arrive by DDE, and only in the AutoCAD started
    // last.
    EXPECT_EQ(kinds(sims[1], {Kind::DdeExecute}),
              (QStringList{QStringLiteral("DdeExecute (vl-load-all \"tessaron.vlx\") "),
                           QStringLiteral("DdeExecute (C:MENUINIT) ")}));
}

TEST_F(StartTest, CurrentReleaseAndProductInTheRegistry)
{
    // One registry state, the messages it must bring and the state afterwards. Products are always
    // entered below release 15, and the messages are listed in the order they are expected.
    struct Case {
        const char* name;
        QString currentRelease;
        QStringList releases;
        QList<QPair<QString, QString>> products; // key, product name
        QString currentProduct;
        QList<QPair<QString, QString>> boxes; // title, text
        QString expectRelease;
        QString expectProduct;
    };
    const QString start = QStringLiteral("AutoCAD - Start");
    // In the second case plain AutoCAD is current while a Map product is installed, so the current
    // product moves from ACAD-1000:407 to ACAD-1001:407 with a message. In the third case there is
    // neither Map nor Land Development to move to, so ACAD-1000:407 stays and no message comes.
    // The last case has no release 15: two messages follow and nothing is rewritten.
    const QList<Case> cases = {
        {"release 14 current, 15 installed", QStringLiteral("R14.0"), {QStringLiteral("R14.0"), QStringLiteral("R15.0")},
         {{kMapKey, QStringLiteral("AutoCAD Map 2000")}}, kMapKey,
         {{start, QStringLiteral("Sie haben zuletzt mit einer alten AutoCAD-Version gearbeitet.\r\nIch habe die AutoCAD 2000 - "
                                 "Produktfamilie als aktuelle Version gesetzt!")}},
         QStringLiteral("R15.0"), kMapKey},
        {"plain AutoCAD current, a Map product installed", QStringLiteral("R15.0"), {QStringLiteral("R15.0")},
         {{QStringLiteral("ACAD-1000:407"), QStringLiteral("AutoCAD 2000")}, {kMapKey, QStringLiteral("AutoCAD Map 2000")}},
         QStringLiteral("ACAD-1000:407"),
         {{start, QStringLiteral("Die zuletzt geöffnete Sitzung war keine AutoCAD Map- oder LDDT-Sitzung.\r\nIch habe AutoCAD "
                                 "Map 2000aktuell gesetzt!")}},
         QStringLiteral("R15.0"), kMapKey},
        {"no Map or Land Development product", QStringLiteral("R15.0"), {QStringLiteral("R15.0")},
         {{QStringLiteral("ACAD-1000:407"), QStringLiteral("AutoCAD 2000")}, {QStringLiteral("ACAD-2000:407"), QStringLiteral("AutoCAD LT")}},
         QStringLiteral("ACAD-1000:407"), {}, QStringLiteral("R15.0"), QStringLiteral("ACAD-1000:407")},
        {"Land Development current", QStringLiteral("R15.0"), {QStringLiteral("R15.0")},
         {{QStringLiteral("ACAD-1005:407"), QStringLiteral("Autodesk Land Development Desktop R2")}}, QStringLiteral("ACAD-1005:407"),
         {}, QStringLiteral("R15.0"), QStringLiteral("ACAD-1005:407")},
        {"no release 15", QStringLiteral("R14.0"), {QStringLiteral("R14.0")}, {}, QString(),
         {{start, QStringLiteral("Ich habe keine gültige AutoCAD Map oder LDDT-Version gefunden!\r\nBitte überprüfen Sie die Installation!")},
          {start, QStringLiteral("Ich habe keine gültige AutoCAD Map-Version gefunden!\r\nBitte überprüfen Sie die Installation!")}},
         QStringLiteral("R14.0"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes the whole branch, so that releases and products of the case before cannot
        // influence this one.
        registry::deleteKey(Hive::LocalMachine, QStringLiteral("Software\\Autodesk"));
        registry::writeString(Hive::LocalMachine, kAutodesk, QStringLiteral("CurVer"), c.currentRelease);
        for (const QString& r : c.releases)
            registry::createKey(Hive::LocalMachine, kAutodesk + QChar('\\') + r);
        for (const auto& [key, name] : c.products)
            registry::writeString(Hive::LocalMachine, kR15 + QChar('\\') + key, QStringLiteral("ProductName"), name);
        // An empty product means that the value is missing altogether, not that it is present and
        // empty.
        if (!c.currentProduct.isEmpty())
            registry::writeString(Hive::LocalMachine, kR15, QStringLiteral("CurVer"), c.currentProduct);
        {
            // The responder lives only in this block, so each case has its own set of expected
            // messages.
            ui::TestResponder ui;
            for (const auto& [title, text] : c.boxes)
                ui.expectMessage(title, text);
            CHKACADCURVER();
        }
        EXPECT_EQ(registry::readString(Hive::LocalMachine, kAutodesk, QStringLiteral("CurVer")), c.expectRelease);
        EXPECT_EQ(registry::readString(Hive::LocalMachine, kR15, QStringLiteral("CurVer")), c.expectProduct);
    }
}

TEST_F(StartTest, ProfileIsCreatedAsACopyAndActivated)
{
    auto sim = attach();
    EXPECT_TRUE(CHKACADPROFILE(QStringLiteral("Neu")));
    EXPECT_EQ(sim->activeProfile(), QStringLiteral("Neu"));
    EXPECT_TRUE(registry::subKeys(Hive::CurrentUser, profilesKey()).contains(QStringLiteral("Neu")));
    // The copy carries the support path of the profile that was active before.
    EXPECT_EQ(profileValue(QStringLiteral("Neu"), QStringLiteral("ACAD")), acadsim::defaultSupportPath(kMapLocation));

    // the same profile in another letter case is not copied over (its settings stay)
    sim->application()->object(QStringLiteral("Preferences"))->object(QStringLiteral("Profiles"))
        ->set(QStringLiteral("ActiveProfile"), QStringLiteral("<<Unnamed Profile>>"));
    // A value that no copy would contain. If the profile were copied over again, this entry would
    // be lost.
    registry::writeString(Hive::CurrentUser, profilesKey() + QStringLiteral("\\Neu\\General"), QStringLiteral("ACAD"), QStringLiteral("D:\\EIGEN"));
    sim->clearJournal();
    // "neu" must find the existing "Neu". Taken for a new name, it would lead to a CopyProfile
    // call.
    EXPECT_TRUE(CHKACADPROFILE(QStringLiteral("neu")));
    EXPECT_FALSE(sim->calls().contains(QStringLiteral("Profiles.CopyProfile")));
    EXPECT_EQ(profileValue(QStringLiteral("Neu"), QStringLiteral("ACAD")), QStringLiteral("D:\\EIGEN"));

    // a release text of neither 14 nor 15: FALSE, AutoCAD untouched
    CACADVERSION = QStringLiteral("9.0");
    sim->clearJournal();
    EXPECT_FALSE(CHKACADPROFILE(QStringLiteral("Neu")));
    EXPECT_TRUE(sim->calls().isEmpty());
}

TEST_F(StartTest, SupportPathEntriesCompareWithoutCaseAndTrailingBackslash)
{
    auto sim = attach();
    // Gives the test direct access to the path settings, so each case can set its starting state
    // without a restart.
    const automation::DispatchPtr files = automation::getPath(sim->application(), QStringLiteral("Preferences.Files"))
                                              .value<automation::DispatchPtr>();
    // The flag complete serves twice: it is the expected return value, and it decides whether a
    // message and a changed path are expected.
    struct Case {
        const char* name;
        QString support;
        QString title;
        bool dunvex;
        bool complete;
        QString collected; // put in front when not complete
    };
    const QString dgm = QStringLiteral("C:\\PLANUNG\\DGM;");
    // In the second case C:\PLANUNG\SYSTEM begins like C:\PLANUNG\SYS but is not that folder, so
    // exactly "C:\PLANUNG\SYS;" is added. In the last case the terrain file exists, but the title
    // names another product, so the DGM folder is not asked for.
    const QList<Case> cases = {
        {"present in other case, with trailing backslashes",
         QStringLiteral("c:\\planung\\sys\\;C:\\PLANUNG\\PRG;c:\\Planung\\GFK\\;C:\\PLANUNG\\USR;C:\\PLANUNG\\MNU\\;D:\\X"),
         kProfile, false, true, {}},
        {"a longer folder name is another folder",
         QStringLiteral("C:\\PLANUNG\\SYSTEM;C:\\PLANUNG\\PRG;C:\\PLANUNG\\GFK;C:\\PLANUNG\\USR;C:\\PLANUNG\\MNU"), kProfile, false,
         false, QStringLiteral("C:\\PLANUNG\\SYS;")},
        {"empty", QString(), kProfile, false, false, kProductDirs},
        {"terrain add-on installed", kProductDirs, kProfile, true, false, dgm},
        {"terrain add-on, other product", kProductDirs, QStringLiteral("Orbiplan Quandel"), true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file from an earlier case would make the DGM folder wanted in this one too, so it is
        // removed before being written where needed.
        QFile::remove(host("PLANUNG/DGM/DUNVEX.ARX"));
        if (c.dunvex)
            writeHost("PLANUNG/DGM/DUNVEX.ARX", "arx");
        files->set(QStringLiteral("SupportPath"), c.support);
        // A foreign folder is set each time, so the check at the end shows that it was replaced in
        // this very case.
        files->set(QStringLiteral("PrinterStyleSheetPath"), QStringLiteral("D:\\ANDERS"));
        {
            ui::TestResponder ui;
            if (!c.complete)
                ui.expectMessage(QStringLiteral("AutoCAD Support-Pfad"), supportBox(c.collected));
            // True means that the path was complete and no restart is due. The folder is passed in
            // lower case, yet the added entries are expected in upper case.
            EXPECT_EQ(CHKACADSUPPORTPATH(QStringLiteral("c:\\planung\\sys\\"), c.title), c.complete);
        }
        // A complete path stays exactly as it was, including its case and backslashes. Otherwise
        // the missing folders go in front and the old text follows unchanged.
        EXPECT_EQ(sim->supportPath(), c.complete ? c.support : c.collected + c.support);
        // the plot-style path is replaced by the USR folder, whatever the support path said
        EXPECT_EQ(sim->printerStyleSheetPath(), QStringLiteral("C:\\PLANUNG\\USR"));
    }

    // a support path AutoCAD does not tell is left alone, and needs no restart
    const QString before = sim->supportPath();
    // The limit runs out long before the five busy seconds, so the path cannot be read. An unread
    // path must not be mistaken for an empty one, or the user's entries would be overwritten.
    bridgeSettings().retryLimit = 200ms;
    sim->setBusyFor(5s);
    EXPECT_TRUE(CHKACADSUPPORTPATH(QStringLiteral("C:\\PLANUNG\\SYS\\"), kProfile));
    sim->setBusyFor(0ms);
    EXPECT_EQ(sim->supportPath(), before);
}

// One AutoCAD profile, two installations in turn: each start puts its own folders there and
// takes those of the other one off (the demo's support folder with them), so the path does not
// grow and no block is found twice; the user's own entries stay where they were.
TEST_F(StartTest, TheFoldersOfAnotherInstallationAreReplacedAndTheUsersOwnStay)
{
    auto sim = attach();
    const automation::DispatchPtr files = automation::getPath(sim->application(), QStringLiteral("Preferences.Files"))
                                              .value<automation::DispatchPtr>();
    // Neither entry belongs to an installation of the product: one is the user's own folder, the
    // other AutoCAD's support folder. They must come through each change at the end of the path.
    const QString own = QStringLiteral("D:\\EIGENE BLÖCKE;C:\\PROGRAMME\\AUTOCAD MAP 2000\\SUPPORT");
    const QString alt = QStringLiteral("C:\\ALT\\SYS;C:\\ALT\\PRG;C:\\ALT\\GFK;C:\\ALT\\USR;C:\\ALT\\MNU;");
    // this installation has an AutoCAD support folder of its own: it comes and goes with it
    writeHost("PLANUNG/SUPPORT/BAUM.DWG", "dwg");
    const QString planung = kProductDirs + QStringLiteral("C:\\PLANUNG\\SUPPORT;");
    // the demo made for the first installation put its support folder there as well
    files->set(QStringLiteral("SupportPath"), QStringLiteral("C:\\ALT\\SUPPORT;") + own);

    // Runs one check with a responder of its own. An empty box text means that no message is
    // expected, and the result is true when nothing had to be changed.
    const auto start = [&](const char* sys, const QString& box) {
        ui::TestResponder ui;
        if (!box.isEmpty())
            ui.expectMessage(QStringLiteral("AutoCAD Support-Pfad"), box);
        return CHKACADSUPPORTPATH(QString::fromUtf8(sys), kProfile);
    };
    // The message for a change that both adds and removes. As both lists end in a semicolon, each
    // folder gets its own line, and the extra \r\n leaves a blank line before the last sentence.
    const auto replaced = [](const QString& added, const QString& removed) {
        QString a = added, r = removed;
        a.replace(QChar(';'), QStringLiteral(";\r\n"));
        r.replace(QChar(';'), QStringLiteral(";\r\n"));
        return QStringLiteral("Der eingestellte AutoCAD-Supportpfad muß um den Eintrag\r\n") + a +
               QStringLiteral("erweitert werden!\r\n\r\nDie Einträge einer anderen Installation von Orbiplan Tessaron Zelvi "
                              "entfallen:\r\n") +
               r + QStringLiteral("\r\nIch nehme diese Änderungen jetzt vor!");
    };

    // the first installation starts: its folders go in front, its demo's folder stays behind them
    EXPECT_FALSE(start("C:\\ALT\\SYS\\", supportBox(alt)));
    // C:\ALT\SUPPORT is not added by this start, but it lies in the same installation, so it is
    // not treated as foreign and keeps its place.
    EXPECT_EQ(sim->supportPath(), alt + QStringLiteral("C:\\ALT\\SUPPORT;") + own);
    // the second one: the first one's folders go, the demo's with them
    EXPECT_FALSE(start("C:\\PLANUNG\\SYS\\", replaced(planung, alt + QStringLiteral("C:\\ALT\\SUPPORT;"))));
    // What remains is the second installation's six folders and the user's entries, so the path
    // has been exchanged and not lengthened.
    EXPECT_EQ(sim->supportPath(), planung + own);
    // started again: nothing to do, nothing added twice, no restart
    EXPECT_TRUE(start("C:\\PLANUNG\\SYS\\", {}));
    EXPECT_EQ(sim->supportPath(), planung + own);
    // and back to the first
    EXPECT_FALSE(start("C:\\ALT\\SYS\\", replaced(alt, planung)));
    // C:\ALT\SUPPORT does not return with the other folders: no such folder was made on the disk,
    // unlike the one under C:\PLANUNG.
    EXPECT_EQ(sim->supportPath(), alt + own);

    // an installation that never started here is known by its work folder: only its folders go
    writeHost("NIE/DBK/ORBIPLAN.INI", "[System]\r\n");
    // C:\NIE has a work folder with ORBIPLAN.INI and D:\NIE has none. Only the first entry
    // therefore counts as another installation's, although it is written in lower case with a
    // trailing backslash. The second is kept as the user's own.
    files->set(QStringLiteral("SupportPath"), QStringLiteral("C:\\nie\\support\\;D:\\NIE\\SUPPORT;") + alt + own);
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("AutoCAD Support-Pfad"),
                     QStringLiteral("Die Einträge einer anderen Installation von Orbiplan Tessaron Zelvi entfallen:\r\n"
                                    "C:\\nie\\support\\;\r\n\r\nIch nehme diese Änderungen jetzt vor!"));
    // Nothing is missing this time, but taking an entry out changes the path as well, so the
    // answer is false again.
    EXPECT_FALSE(CHKACADSUPPORTPATH(QStringLiteral("C:\\ALT\\SYS\\"), kProfile));
    EXPECT_EQ(sim->supportPath(), QStringLiteral("D:\\NIE\\SUPPORT;") + alt + own);
}

namespace {

// An AutoCAD that runs but never answers is reported at the start, not waited for in silence.
TEST_F(StartTest, AnAutoCADThatNeverAnswersIsReported)
{
    writeIni("[System]\r\nLogging=1\r\n");
    bridgeSettings().retryLimit = 200ms;
    auto sim = acadsim::AcadSim::create();
    // Registered as running, so the start attaches to this AutoCAD instead of creating one.
    sim->registerRunning();
    // Busy far beyond the 200 ms limit, so the start has to give up and report while AutoCAD is
    // still refusing calls.
    sim->setBusyFor(30s);
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Start von AutoCAD"),
                     QStringLiteral("AutoCAD Map läuft, antwortet aber nicht.\r\n"
                                    "Bitte beenden Sie AutoCAD Map und starten Sie das Programm neu."));
    ACADSTART();
    // The release could not be asked for, so the text stays empty and no step that depends on it
    // can take a guessed value.
    EXPECT_TRUE(CACADVERSION.isEmpty());
    EXPECT_TRUE(acadsim::startedInProcess().isEmpty()); // no second AutoCAD beside the hung one
    // Ends the busy period, so that whatever runs after the test body does not meet an AutoCAD
    // that refuses calls.
    sim->setBusyFor(0ms);
}

} // namespace
