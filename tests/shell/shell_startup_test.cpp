// The application object: the start-up in its order, the values it publishes, the window
// geometry, the menu additions, the project-table check that ends the start, and its properties.
#include "held_lock.h"
#include "shell_app_fixture.h"

#include "catalogue/standardTable.h"
#include "catalogue_pages/wdtafestsetz.h"
#include "core/lockbox.h"
#include "core/services.h"
#include "core_ui/lockwait.h"
#include "core_ui/fun_AllgemeinUi.h"
#include "projects/pm.h"
#include "projects/projektexplorer.h"

#include "shell/wdtawelcome.h"

#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <vector>

using namespace orbi;
using orbi::shell::EMPTYSHELLMENU;
using orbi::shell::MYSHELLWINDOW;
using orbi::shell::TSRZELVI;

namespace {

// Runs the application object's START from its first step to the release and watches it from
// inside through the step journal. runStart collects the step names, lets a test look in at a
// chosen step, and closes the main window once the message loop is reached, so that START returns.
// Registry values, files, registered classes and hooks must be in place before runStart. The main
// window can be examined only in the callbacks, because it is gone when START returns. Geometry,
// developer setting and properties are also checked directly, without a start.
class StartupTest : public test::ShellAppTest {
protected:
    // Runs START; `atLoop` looks at the running program just before the message loop, which
    // then ends by closing the main window as a user would.
    QStringList runStart(TSRZELVI& app, const std::function<void(TSRZELVI&)>& atLoop = {},
                         const std::function<void(TSRZELVI&, const QString&)>& atStep = {})
    {
        QStringList steps;
        // The journal is called from inside START with the name of the step. It refers to local
        // variables and to the callbacks passed in, which is why it is taken off again before
        // runStart returns.
        app.setStepJournal([&](const QString& step) {
            steps << step;
            if (atStep)
                atStep(app, step);
            // A start that is broken off never reports this step. No close is then scheduled, and
            // START has to come back by itself.
            if (step == QLatin1String("MESSAGELOOP")) {
                if (atLoop)
                    atLoop(app);
                // A timer of 0 ms fires only when events are processed, so the close reaches a
                // running loop and not the step before it. With the main window as context, the
                // timer lapses if the window is deleted first.
                QTimer::singleShot(0, app.mainWindow(), [&app] { app.mainWindow()->close(); });
            }
        });
        app.START();
        app.setStepJournal({});
        return steps;
    }

    // Turns the menu into a list that can be compared at a glance: the command id of each item and
    // "---" for a separator. An action without the property would show up as "0".
    QStringList dateiMenu(MYSHELLWINDOW* window)
    {
        QStringList r;
        for (QAction* a : window->shellMenu()->popup(EMPTYSHELLMENU::IDM_DATEI)->actions())
            r << (a->isSeparator() ? QStringLiteral("---") : QString::number(a->property("commandId").toInt()));
        return r;
    }
};

// Stands in for the project explorer. The counter tells how often the class was asked for, and the
// owner deletes the window as its Qt parent.
QWidget* newWindow(QWidget* owner, int* count)
{
    ++*count;
    auto* w = new QWidget(owner, Qt::Window);
    w->setObjectName(QStringLiteral("EXPLORER"));
    return w;
}

} // namespace

// The baseline of the start with hooks, edition and explorer all present. The first callback
// examines the running program, the second notes the welcome window's action line at each step,
// and the rest is checked after START has returned.
TEST_F(StartupTest, RunsEveryStepInOrderAndReleasesEverythingAtTheEnd)
{
    ui::TestResponder ui;
    QStringList checksRun;
    // The three checks belong to the steps CHKDBFESTSETZ, CHKUPDATEOBJEKTDBS and CHKFLBILINDEX, in
    // this order. They are installed before the start, which leaves the first of these steps out
    // when there are none.
    core::startupChecks().install({[&] { checksRun << QStringLiteral("FESTSETZ"); },
                                   [&] { checksRun << QStringLiteral("PROFILE"); },
                                   [&] { checksRun << QStringLiteral("FLBIL"); }});
    int updates = 0;
    shell::updateCheck().install([&] { ++updates; });
    // The odd spelling is on purpose: the edition is compared without regard to case, and the
    // update check has to run for this value.
    maker::RegistryWrite(QStringLiteral("LM"), core::kRegistryKey, QStringLiteral("Version"), QStringLiteral("dRaVeL"));
    int explorers = 0;
    registerClass(QStringLiteral("PROJEKTEXPLORER"),
                  [&](QWidget* owner, const QVariantList&) -> QObject* { return newWindow(owner, &explorers); });

    // Holds the action line as it stood when a step was reported, so it shows the text set by then
    // and not what the step itself may write later.
    QHash<QString, QString> actionAt;
    TSRZELVI app;
    const QStringList steps = runStart(
        app,
        [&](TSRZELVI& a) {
            MYSHELLWINDOW* w = a.mainWindow();
            // A failed ASSERT leaves only this lambda. START goes on, and the close is still
            // scheduled.
            ASSERT_TRUE(w);
            EXPECT_EQ(a.APPLICATIONWINDOW(), w);
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Orbiplan Tessaron Zelvi Manager"));
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
            // the status bar, published
            EXPECT_EQ(shell::OSTATUSBAR(), static_cast<QStatusBar*>(w->statusBar()));
            // The status bar is published in two ways, through OSTATUSBAR() and by name among the
            // maker's globals; both must give the window's own bar.
            EXPECT_EQ(maker::GetGlobalObject<QStatusBar>(QStringLiteral("OSTATUSBAR")), w->statusBar());
            EXPECT_EQ(w->permanentStatusText(), QStringLiteral("Orbiplan Tessaron Zelvi Manager"));
            ASSERT_TRUE(w->statusItem(QStringLiteral("MAPVERSION")));
            EXPECT_EQ(w->statusItem(QStringLiteral("MAPVERSION"))->text(),
                      QStringLiteral("CAD: AutoCAD Map 2000, Release 15.0"));
            EXPECT_EQ(w->statusItem(QStringLiteral("MAPVERSION"))->width(), 380);
            ASSERT_TRUE(w->statusItem(QStringLiteral("OPVERSION")));
            EXPECT_EQ(w->statusItem(QStringLiteral("OPVERSION"))->text(), QStringLiteral("TEST 010203"));
            EXPECT_EQ(w->statusItem(QStringLiteral("OPVERSION"))->width(), 125);
            // The text is set through the core function, without the window, and has to arrive in
            // the published bar.
            core::SETSTATUSBARTEXT(QStringLiteral("3 Projekte geöffnet"));
            EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("3 Projekte geöffnet"));
            // the values for the maker's libraries and the program's error handler
            EXPECT_EQ(maker::GetGlobal(QStringLiteral("CDBKPATH")).toString(), QStringLiteral("C:\\PLANUNG\\DBK\\"));
            EXPECT_EQ(maker::GetGlobal(QStringLiteral("CDGMPATH")).toString(), QStringLiteral("C:\\PLANUNG\\DGM\\"));
            EXPECT_TRUE(maker::HasGlobal(QStringLiteral("BSTDERROR")));
            using Fn = core::ErrorAnswer (*)(const core::ErrorObject&);
            const core::ErrorHandler h = core::errorHandler();
            // target() gives null unless the handler holds a plain function of exactly this type.
            // It is therefore checked first, and only then is the address compared.
            ASSERT_TRUE(h.target<Fn>());
            EXPECT_EQ(*h.target<Fn>(), &core::OLEERROR);
            // the start-up checks ran
            EXPECT_TRUE(core::OINI());
            EXPECT_TRUE(vfs::isFile(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.DBF")));
            EXPECT_EQ(maker::RegistryReadString(QStringLiteral("CU"), core::kRegistryKey, QStringLiteral("WorkDir")),
                      QStringLiteral("C:\\PLANUNG\\DBK\\"));
            // the welcome window went, the explorer came, "&AutoCAD anzeigen" waits for a project
            EXPECT_TRUE(!a.welcomeWindow() || !a.welcomeWindow()->isVisible());
            EXPECT_EQ(explorers, 1);
            ASSERT_TRUE(w->projectChooser());
            // The window keeps the handle of the explorer that was opened, so the two must agree
            // for the explorer to be found again.
            EXPECT_EQ(w->NPROJEKTLADEN(), shell::WINDOWHANDLE(w->projectChooser()));
            EXPECT_FALSE(w->shellMenu()->isItemEnabled(EMPTYSHELLMENU::IDM_AUTOCADANZEIGEN));
            EXPECT_EQ(w->AKTIVESPROJEKT(), QString());
        },
        [&](TSRZELVI& a, const QString& step) {
            // Steps before WELCOME have no welcome window; they get no entry, and value() would
            // give an empty text for them.
            if (a.welcomeWindow())
                actionAt.insert(step, a.welcomeWindow()->TXTACTION());
        });

    // The whole list is compared, so a step that is added, dropped or moved has to be changed here
    // too. The order carries meaning: the globals exist before the checks run, and the main window
    // is placed and given its menu before it is shown.
    EXPECT_EQ(steps, (QStringList{"TABLEDEFAULTS", "LANGUAGE", "MAINWINDOW", "OSTATUSBAR", "PATHS", "BSTDERROR",
                                  "WELCOME", "INITGLOBALS", "INITREGISTRY", "CHKREORG", "CHKDBFESTSETZ",
                                  "CHKUPDATEOBJEKTDBS", "CHKFLBILINDEX", "ACADSTART", "LOGGING", "OLEERROR",
                                  "GEOMETRY", "STATUSBAR", "MENU", "CHKPROJEKTDB", "SHOWMAINWINDOW",
                                  "DATEIPROJEKTEXPLORER", "CHKFORUPDATE", "MESSAGELOOP", "RELEASE"}));
    EXPECT_EQ(checksRun, (QStringList{"FESTSETZ", "PROFILE", "FLBIL"}));
    EXPECT_EQ(updates, 1);
    // the action line between the steps
    EXPECT_EQ(actionAt.value(QStringLiteral("INITGLOBALS")), QStringLiteral("Ich prüfe Datenkonsistenz..."));
    // LOGGING is the step straight after ACADSTART, so the line still tells of the loading of
    // AutoCAD.
    EXPECT_EQ(actionAt.value(QStringLiteral("LOGGING")), QStringLiteral("Ich lade AutoCAD Map 2000, Release 15.0"));
    EXPECT_EQ(actionAt.value(QStringLiteral("STATUSBAR")), QStringLiteral("Ich prüfe Umgebung..."));

    // the end: the globals are released, the log closed, nothing published is left
    const QStringList log = logLines();
    const qsizetype start = log.indexOf(QStringLiteral("Start..."));
    ASSERT_GE(start, 0);
    // value() gives an empty text if nothing follows "Start...", so a missing line fails the
    // comparison and does not end the run.
    EXPECT_EQ(log.value(start + 1),
              QStringLiteral("Arbeitsverzeichnis: C:\\PLANUNG\\DBK\\ Aktuelles Verzeichnis: C:\\PLANUNG\\DBK\\"));
    // Guards the at() below, which needs a valid index. "Ende..." is the last line but one, as one
    // more is written when the log is closed.
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.at(log.size() - 2), QStringLiteral("Ende..."));
    EXPECT_FALSE(core::OINI());
    EXPECT_FALSE(app.mainWindow());
    EXPECT_FALSE(shell::OSTATUSBAR());
    // Covers the paths and BSTDERROR as well as the status bar: nothing from this run may be left
    // for the next one.
    EXPECT_TRUE(maker::GlobalNames().isEmpty());
    EXPECT_TRUE(app.quitRequested());
}

TEST_F(StartupTest, AnyOtherEditionAndNoHooksSkipTheirSteps)
{
    ui::TestResponder ui;
    // Fails the test from inside the hook, should the check be called in spite of the edition.
    shell::updateCheck().install([] { ADD_FAILURE() << "no update check for this edition"; });
    // Differs from the accepted name by one character at its end, so a comparison of the beginning
    // alone would be noticed.
    maker::RegistryWrite(QStringLiteral("LM"), core::kRegistryKey, QStringLiteral("Version"), QStringLiteral("DRAVEL2"));
    TSRZELVI app;
    const QStringList steps = runStart(app);
    EXPECT_FALSE(steps.contains(QStringLiteral("CHKFORUPDATE")));
    EXPECT_FALSE(steps.contains(QStringLiteral("CHKDBFESTSETZ")));
    // no explorer class registered: the explorer step opens nothing
    EXPECT_TRUE(steps.contains(QStringLiteral("DATEIPROJEKTEXPLORER")));
}

// Update check and explorer are set up exactly as for a full start. Their counters staying at 0
// therefore means that the start stopped, not that there was nothing to call.
TEST_F(StartupTest, AFailedProjectTableCheckEndsTheStartThere)
{
    // A table of an unknown layout where the project table belongs.
    xbase::Structure s;
    s.append(xbase::FieldDef{QStringLiteral("FOO"), 'C', 10, 0});
    // Written straight to the host file behind the program's path, so the start finds a table
    // there and does not make a new one.
    xbase::Table::create(host("PLANUNG/DBK/PROJEKTE.DBF"), s, xbase::Driver::DBFCDX);
    ui::TestResponder ui;
    ui.expectMessageContaining(QString(), QStringLiteral("unbekanntes Format"));
    int updates = 0;
    shell::updateCheck().install([&] { ++updates; });
    maker::RegistryWrite(QStringLiteral("LM"), core::kRegistryKey, QStringLiteral("Version"), QStringLiteral("DRAVEL"));
    int explorers = 0;
    registerClass(QStringLiteral("PROJEKTEXPLORER"),
                  [&](QWidget* owner, const QVariantList&) -> QObject* { return newWindow(owner, &explorers); });

    TSRZELVI app;
    const QStringList steps = runStart(app);
    ASSERT_GE(steps.size(), 3);
    // MESSAGELOOP is missing between QUIT and RELEASE, so runStart closed nothing: the start ended
    // on its own and still went through the release. The size is checked first so that three steps
    // can be taken from the end.
    EXPECT_EQ(steps.mid(steps.size() - 3), (QStringList{"CHKPROJEKTDB", "QUIT", "RELEASE"}));
    EXPECT_EQ(explorers, 0);
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(app.quitRequested());
    // the warning beep, no message of its own
    bool warned = false;
    // Other beeps may come as well; one warning among them is enough.
    for (const ui::Interaction& i : ui.journal(ui::InteractionKind::Beep))
        warned = warned || i.beep == ui::BeepKind::Warning;
    EXPECT_TRUE(warned);
    // the globals are released all the same, with the closing log lines
    EXPECT_FALSE(core::OINI());
    EXPECT_TRUE(logLines().contains(QStringLiteral("Ende...")));
    EXPECT_FALSE(app.mainWindow());
}

// Another workstation keeps the project index's lock (it stopped in the middle of a change) while
// the program starts: the start says so in its own words within one bound, opens the explorer
// without a second wait or box, and builds no index anew: the file is the one the holder holds.
TEST_F(StartupTest, AProjectIndexHeldElsewhereIsSaidOnceWithinOneBoundAndNotBuiltAnew)
{
    shell::REGISTERPROJECTCLASSES();
    overrides().set(maker::MYSERVER::errorHandler(), &core::RAISETABLEERROR);
    {
        // the first start makes the table and its index
        ui::TestResponder quiet;
        // The preparing start runs to its end, and its application object is gone before the lock
        // is taken, so that the later lock belongs to the holder alone.
        TSRZELVI first;
        runStart(first);
    }
    constexpr int kBoundMs = 3000;
    // The limit is global, so it is put back to the default at the end, whatever the outcome of
    // the test.
    xbase::setLockWaitLimit(std::chrono::milliseconds(kBoundMs));
    overrides().onEnd([] { xbase::setLockWaitLimit(xbase::kDefaultLockWait); });
    const QString cdx = host("PLANUNG/DBK/PROJEKTE.CDX");
    const test::FileOnDisk before = test::fileOnDisk(cdx);
    // Without this, two missing files would compare as equal at the end and prove nothing.
    ASSERT_FALSE(before.bytes.isEmpty());
    // Takes the lock at the offset the program's own index code uses; at another place in the file
    // the two would not meet.
    test::HeldLock holder(cdx, xbase::CdxFile::kLockOffset);
    ASSERT_TRUE(holder.held());

    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Orbiplan Tessaron Zelvi Manager"),
                     core::LOCKEDTEXT(QStringLiteral("Ich konnte die Projekttabelle beim Programmstart nicht prüfen."),
                                      QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.CDX")));
    QElapsedTimer clock;
    // Stays at -1 if the message loop is never reached, which the check for 0 or more then
    // reports.
    qint64 checkAndExplorer = -1;
    bool explorer = false;
    TSRZELVI app;
    // Created after the preparing start and just before the one that meets the lock, so that only
    // the latter is of interest here.
    const test::WaitsTold waits;
    runStart(
        app, [&](TSRZELVI& a) { explorer = qobject_cast<shell::PROJEKTEXPLORER*>(a.mainWindow()->projectChooser()); },
        [&](TSRZELVI&, const QString& step) {
            // The clock runs from the table check to the message loop and so takes in the opening
            // of the explorer. Two full waits would need at least 2 x 3000 = 6000 ms, so a time
            // below that rules out a second one.
            if (step == QLatin1String("CHKPROJEKTDB"))
                clock.start();
            else if (step == QLatin1String("MESSAGELOOP"))
                checkAndExplorer = clock.elapsed();
        });
    // one wait of one bound, and what a loaded machine adds, short of a second bound
    EXPECT_EQ(waits.count(), 1);
    EXPECT_GE(checkAndExplorer, 0);
    EXPECT_LT(checkAndExplorer, 2 * kBoundMs);
    EXPECT_TRUE(explorer);
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
    // Compares the file on disk with its picture from before the lock was taken. A rebuild would
    // change a file that another workstation is in the middle of changing.
    EXPECT_TRUE(test::fileOnDisk(cdx) == before) << "the index was built anew while another workstation held it";
}

// Another workstation holds the counter table's index while the program starts: the box says
// that a step of the start was given up after the one bound and that the start goes on, naming
// the file; the log's line names the start and the time waited. The start goes on to its loop.
TEST_F(StartupTest, ALockMetByTheStartIsSaidAsAStepOfTheStartThatGoesOn)
{
    shell::REGISTERPROJECTCLASSES();
    overrides().set(maker::MYSERVER::errorHandler(), &core::RAISETABLEERROR);
    {
        ui::TestResponder quiet;
        TSRZELVI first;
        // Makes the counter table and its index, so that there is a file to lock in the start that
        // follows.
        runStart(first);
    }
    xbase::setLockWaitLimit(std::chrono::milliseconds(1500));
    overrides().onEnd([] { xbase::setLockWaitLimit(xbase::kDefaultLockWait); });
    // This time the counter table's index is held and not the project table's. The project check
    // is not the step that fails, and the start may reach its loop.
    test::HeldLock holder(host("PLANUNG/DBK/AUTOINC.CDX"), xbase::CdxFile::kLockOffset);
    ASSERT_TRUE(holder.held());

    ui::TestResponder ui;
    ui.expectMessageContaining(core::LOCKEDTITLE(), QStringLiteral("Ein Schritt des Vorgangs \u201EProgrammstart\u201C wurde nach "));
    TSRZELVI app;
    const QStringList steps = runStart(app);
    EXPECT_TRUE(steps.contains(QStringLiteral("MESSAGELOOP"))) << "the start goes on";
    ASSERT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
    const QString box = ui.journal(ui::InteractionKind::MessageBox).first().text;
    // The waited time is measured, so the pattern fixes only its form: digits, a comma, one digit,
    // as in "1,5 s".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Ein Schritt des Vorgangs \u201EProgrammstart\u201C wurde nach \\d+,\\d s Warten "
                                                  "abgebrochen; der Vorgang geht weiter\\.\n"))
                    .match(box)
                    .hasMatch())
        << box.toStdString();
    EXPECT_TRUE(box.endsWith(core::LOCKEDTEXT(QString(), QStringLiteral("C:\\PLANUNG\\DBK\\AUTOINC.CDX")))) << box.toStdString();
    bool logged = false;
    // The step is optional in the pattern, while file, operation and waited time are required.
    // Four backslashes in the source are two in the pattern and match the single one in the path.
    for (const QString& line : logLines())
        logged = logged
                 || QRegularExpression(QStringLiteral("Datei an einem anderen Arbeitsplatz gesperrt: C:\\\\PLANUNG\\\\DBK\\\\AUTOINC\\.CDX "
                                                      "\\(Vorgang: Programmstart(, Schritt: \\w+)?, gewartet \\d+,\\d s\\)"))
                        .match(line)
                        .hasMatch();
    EXPECT_TRUE(logged) << logLines().join(QLatin1Char('\n')).toStdString();
    // The box was announced to the responder beforehand, so an entry here would mean that
    // something else went wrong with the dialogs.
    EXPECT_EQ(ui.failures(), QStringList());
}

TEST_F(StartupTest, WindowGeometryIsRaisedToItsMinimums)
{
    struct Case {
        QList<qint64> values; // Breite, Hoehe, X, Y; -1 = missing
        QRect expected;
    };
    // In the first case the width 500 becomes 640, the height 0 becomes 480, X goes from -20 to 0
    // and Y stays 30. With nothing stored, the minimums 640 by 480 stand at 0, 0. Values above the
    // minimums pass unchanged.
    const QList<Case> cases = {
        {{500, 0, -20, 30}, QRect(0, 30, 640, 480)},
        {{-1, -1, -1, -1}, QRect(0, 0, 640, 480)},
        {{1024, 700, 15, 25}, QRect(15, 25, 1024, 700)},
    };
    const QStringList names{"Breite", "Hoehe", "X", "Y"};
    for (const Case& c : cases) {
        // Drops the whole key, so that a value left out of this case is really missing and not
        // left over from the one before.
        registry::deleteKey(registry::Hive::CurrentUser, fensterKey());
        for (int i = 0; i < 4; ++i)
            if (c.values.at(i) != -1)
                maker::RegistryWrite(QStringLiteral("CU"), fensterKey(), names.at(i), c.values.at(i));
        EXPECT_EQ(shell::WINDOWGEOMETRYFROMREGISTRY(), c.expected);
    }

    // START gives the main window that place and size before it shows it maximised.
    registry::deleteKey(registry::Hive::CurrentUser, fensterKey());
    maker::RegistryWrite(QStringLiteral("CU"), fensterKey(), QStringLiteral("Breite"), 500);
    maker::RegistryWrite(QStringLiteral("CU"), fensterKey(), QStringLiteral("Hoehe"), 0);
    maker::RegistryWrite(QStringLiteral("CU"), fensterKey(), QStringLiteral("X"), -20);
    maker::RegistryWrite(QStringLiteral("CU"), fensterKey(), QStringLiteral("Y"), 30);
    ui::TestResponder ui;
    TSRZELVI app;
    QRect atMenu;
    // MENU lies after GEOMETRY and before SHOWMAINWINDOW. Here the window already has its place
    // but is not yet maximised; later its geometry would be that of the screen.
    runStart(app, {}, [&](TSRZELVI& a, const QString& step) {
        if (step == QLatin1String("MENU"))
            atMenu = a.mainWindow()->geometry();
    });
    EXPECT_EQ(atMenu, QRect(0, 30, 640, 480));
}

// While the program waits for another workstation's lock, the status line names the file and the
// seconds whole, also in the smallest window the program keeps (640 pixels wide) and in one of
// 800: the items right of the text but the clock give way until the wait ends, and the text
// keeps as many of its words as the line holds. The clock goes on with the wait's text.
TEST_F(StartupTest, WhileTheProgramWaitsTheStatusLineShowsTheFileAndTheSecondsInTheSmallestWindow)
{
    ui::TestResponder ui;
    TSRZELVI app;
    runStart(app, [&](TSRZELVI& a) {
        MYSHELLWINDOW* w = a.mainWindow();
        ASSERT_TRUE(w);
        QStatusBar* bar = w->statusBar();
        QLabel* map = w->statusItem(QStringLiteral("MAPVERSION"));
        QLabel* version = w->statusItem(QStringLiteral("OPVERSION"));
        ASSERT_TRUE(map && version);
        const QString path = host("PLANUNG/DBK/PROJEKTE.CDX");
        // The text carries the program's path, although SHOWLOCKWAIT is given the host's path
        // below; the translation is thus checked too.
        const QString whole = core::LOCKWAITTEXT(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.CDX"), std::chrono::seconds(12));
        // The start leaves the window maximised, and a resize would not give it the wanted width.
        w->showNormal();
        for (const int width : {800, 640}) {
            SCOPED_TRACE(width);
            w->resize(width, 480);
            // Lets the layout settle. The bar's width is then asserted, because the positions
            // below are measured against it.
            QCoreApplication::processEvents();
            ASSERT_EQ(bar->width(), width);
            // Empties the clock, so that a text in it afterwards can only have been written since,
            // while the wait was shown.
            w->clock()->clear();
            // 12400 ms are shown as 12 whole seconds. The last argument tells whether the wait is
            // over: false here, true further down.
            core::SHOWLOCKWAIT(path, std::chrono::milliseconds(12400), false);
            const QString shown = bar->currentMessage();
            // In the narrow window other words may be dropped, but the file name and the seconds
            // must stay. At 800 pixels the text has to be complete.
            EXPECT_TRUE(shown.contains(QStringLiteral("PROJEKTE.CDX")) && shown.contains(QStringLiteral("seit 12 s")))
                << shown.toStdString();
            if (width == 800) {
                EXPECT_EQ(shown, whole);
            }
            // Nothing stands on the text (it begins 6 pixels into the line).
            const int end = 6 + bar->fontMetrics().horizontalAdvance(shown);
            EXPECT_LT(end, width);
            // The bar's direct children are the items placed in it. Whatever is still visible has
            // to begin at or behind the end of the text.
            for (QWidget* item : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (item->isVisible()) {
                    EXPECT_GE(item->x(), end) << item->objectName().toStdString() << " " << shown.toStdString();
                }
            }
            EXPECT_TRUE(w->clock()->isVisible());
            EXPECT_FALSE(w->clock()->text().isEmpty());
            EXPECT_FALSE(map->isVisible());

            // The end of the wait takes the text away and gives back the items that had made room.
            core::SHOWLOCKWAIT(path, std::chrono::milliseconds(13000), true);
            EXPECT_EQ(bar->currentMessage(), QString());
            EXPECT_TRUE(map->isVisible());
            EXPECT_TRUE(version->isVisible());
            // The progress bar had nothing to show before the wait, so giving the items back must
            // not bring it up as well.
            EXPECT_FALSE(w->SHELLPROGBAR()->isVisible());
            EXPECT_EQ(w->permanentStatusText(), QStringLiteral("Orbiplan Tessaron Zelvi Manager"));

            // Idle again, the items stand side by side within the line, none drawn over another:
            // with room as wide as they were set, in the smallest window narrower.
            QCoreApplication::processEvents();
            std::vector<QRect> shownItems;
            // Looks only at labels that take up room; hidden items and those without width cannot
            // cover anything.
            for (QWidget* item : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (item->isVisible() && item->width() > 0 && qobject_cast<QLabel*>(item))
                    shownItems.push_back(item->geometry());
            for (std::size_t i = 0; i < shownItems.size(); ++i) {
                EXPECT_LE(shownItems[i].right(), width);
                // Starting at i + 1 compares each pair once and never an item with itself.
                for (std::size_t j = i + 1; j < shownItems.size(); ++j)
                    EXPECT_FALSE(shownItems[i].intersects(shownItems[j])) << i << " " << j;
            }
            // 380 and 125 are the widths set at the start, and there must be no lasting loss from
            // the wait. At 640 pixels the items may be narrower, as long as their texts still fit.
            if (width == 800) {
                EXPECT_EQ(map->width(), 380);
                EXPECT_EQ(version->width(), 125);
            }
            // what they say is whole also in the smallest window
            for (QLabel* item : {map, version})
                EXPECT_GE(item->contentsRect().width(), item->fontMetrics().horizontalAdvance(item->text())) << item->text().toStdString();
        }
    });
}

// An item's id is its slot plus 1, while its label and event keep the slot: slot 1 gives id 2,
// slot 3 gives id 4 with "&3" and OPENPROJECT3. Empty slots are skipped without closing the gap,
// so id 3 stays free.
TEST_F(StartupTest, RecentProjectsBecomeItemsWithTheirSlotsIds)
{
    const QString key = core::kRegistryKey + QStringLiteral("\\Projekte");
    maker::RegistryWrite(QStringLiteral("CU"), key, QStringLiteral("1"), QStringLiteral("Nord"));
    maker::RegistryWrite(QStringLiteral("CU"), key, QStringLiteral("2"), QString());
    maker::RegistryWrite(QStringLiteral("CU"), key, QStringLiteral("3"), QStringLiteral("Süd Ost"));
    ui::TestResponder ui;
    TSRZELVI app;
    runStart(app, [&](TSRZELVI& a) {
        MYSHELLWINDOW* w = a.mainWindow();
        EMPTYSHELLMENU* menu = w->shellMenu();
        EXPECT_EQ(dateiMenu(w), (QStringList{"5049", "5050", "5051", "5052", "---", "2", "4", "---", "5054"}));
        ASSERT_TRUE(menu->item(2));
        EXPECT_EQ(menu->item(2)->text(), QStringLiteral("&1 Nord"));
        EXPECT_EQ(menu->item(2)->statusTip(), QStringLiteral("Projekt Nord öffnen"));
        EXPECT_EQ(menu->eventName(2), QStringLiteral("OPENPROJECT1"));
        ASSERT_TRUE(menu->item(4));
        EXPECT_EQ(menu->item(4)->text(), QStringLiteral("&3 Süd Ost"));
        EXPECT_EQ(menu->eventName(4), QStringLiteral("OPENPROJECT3"));
        EXPECT_FALSE(menu->item(3));
        EXPECT_FALSE(menu->item(5));
        EXPECT_FALSE(menu->item(6));
        // The way back from the event name to the id; the developer test below shows 0 for a name
        // that is not in the menu.
        EXPECT_EQ(core::MENUGETID(w->menuBar(), QStringLiteral("OPENPROJECT3")), 4u);
    });
}

TEST_F(StartupTest, NoRecentProjectsNoItemsAndNoSeparator)
{
    ui::TestResponder ui;
    TSRZELVI app;
    runStart(app, [&](TSRZELVI& a) {
        // The separator before the recent projects goes with them, so only the one ahead of the
        // last item is left.
        EXPECT_EQ(dateiMenu(a.mainWindow()), (QStringList{"5049", "5050", "5051", "5052", "---", "5054"}));
    });
}

// The developer setting as a user or an administrator sets it: a session's environment, then the
// user's registry value, then the machine's.
static void setDeveloperSetting(const char* environment, const char* user, const char* machine)
{
    // A null pointer and an empty text are different here: the first removes the variable, the
    // second sets it to nothing. The last argument 1 overwrites a value that is already there.
    if (environment)
        ::setenv(shell::kDeveloperEnvironmentVariable, environment, 1);
    else
        ::unsetenv(shell::kDeveloperEnvironmentVariable);
    const struct {
        registry::Hive hive;
        const char* name;
        const char* value;
    } values[] = {{registry::Hive::CurrentUser, "CU", user}, {registry::Hive::LocalMachine, "LM", machine}};
    for (const auto& v : values) {
        // Deleted even when a new value follows, so that a null pointer leaves the value missing
        // whatever the case before had written.
        registry::deleteValue(v.hive, core::kRegistryKey, shell::kDeveloperSwitchValueName);
        if (v.value)
            maker::RegistryWrite(QString::fromLatin1(v.name), core::kRegistryKey, shell::kDeveloperSwitchValueName,
                                 QString::fromLatin1(v.value));
    }
}

TEST_F(StartupTest, TheDeveloperSettingComesFromTheSessionTheUserOrTheMachine)
{
    // The sources are asked in the order session, user, machine, and the first one that says
    // something decides alone. With "0" in the session and the code on the machine the result is
    // off, as the machine is no longer asked. Blanks around the code do not matter, but its case
    // and length do.
    const struct {
        const char* environment; // nullptr: unset
        const char* user;
        const char* machine;
        bool item;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "EBSP81", true},  // an administrator's, for every user
        {nullptr, "EBSP81", nullptr, true},  // the user's own
        {"EBSP81", nullptr, nullptr, true},  // one session's
        {nullptr, " EBSP81 ", nullptr, true},
        {"0", nullptr, "EBSP81", false},     // a session switches off what the machine switches on
        {nullptr, "aus", "EBSP81", false},   // and so does the user
        {nullptr, "ebsp81", nullptr, false}, // the code as it is written
        {nullptr, nullptr, "EBSP8", false},
        {"", nullptr, "EBSP81", true},       // an empty variable is no setting
    };
    for (const auto& c : cases) {
        // The null pointers are replaced by a text first, because a std::string must not be built
        // from one.
        SCOPED_TRACE(std::string(c.environment ? c.environment : "(unset)") + " / " + (c.user ? c.user : "(unset)")
                     + " / " + (c.machine ? c.machine : "(unset)"));
        setDeveloperSetting(c.environment, c.user, c.machine);
        EXPECT_EQ(shell::DEVELOPERMODE(), c.item);
    }
}

TEST_F(StartupTest, TheDeveloperItemOpensTheDesignationWindowOnlyWithTheSettingSet)
{
    QString error;
    ASSERT_TRUE(catalogue::WRITESTANDARDTABLE(host("PLANUNG/DBK/OPNT.DBF"), &error)) << error.toStdString();
    catalogue_pages::REGISTERDESIGNATIONWINDOW();
    // The same picture as dateiMenu gives, but for the object administration's popup.
    const auto objektverwaltung = [](MYSHELLWINDOW* w) {
        QStringList ids;
        for (QAction* act : w->shellMenu()->popup(EMPTYSHELLMENU::IDM_OBJEKTVERWALTUNG)->actions())
            ids << (act->isSeparator() ? QStringLiteral("---") : QString::number(act->property("commandId").toInt()));
        return ids;
    };

    {
        SCOPED_TRACE("unset");
        setDeveloperSetting(nullptr, nullptr, nullptr);
        ui::TestResponder ui;
        TSRZELVI app;
        runStart(app, [&](TSRZELVI& a) {
            MYSHELLWINDOW* w = a.mainWindow();
            EXPECT_EQ(objektverwaltung(w), (QStringList{"5056", "---", "5058", "---", "5060"}));
            EXPECT_FALSE(w->shellMenu()->item(EMPTYSHELLMENU::IDM_FESTSETZUNGEN));
            // 0 means that no item carries this event. Sending the id straight to COMMAND must
            // fail as well, so leaving the item out is not the only thing that keeps the window
            // closed.
            EXPECT_EQ(core::MENUGETID(w->menuBar(), QStringLiteral("EXTRASFESTSETZUNGEN")), 0u);
            EXPECT_FALSE(w->shellMenu()->COMMAND(EMPTYSHELLMENU::IDM_FESTSETZUNGEN));
            EXPECT_TRUE(w->findChildren<catalogue_pages::WDTAFESTSETZ*>().isEmpty());
        });
    }
    {
        SCOPED_TRACE("set by the machine");
        setDeveloperSetting(nullptr, nullptr, "EBSP81");
        ui::TestResponder ui;
        TSRZELVI app;
        runStart(app, [&](TSRZELVI& a) {
            MYSHELLWINDOW* w = a.mainWindow();
            EMPTYSHELLMENU* menu = w->shellMenu();
            // The developer item is put at the top; the other ids keep their order and separators.
            EXPECT_EQ(objektverwaltung(w), (QStringList{"22848", "5056", "---", "5058", "---", "5060"}));
            ASSERT_TRUE(menu->item(EMPTYSHELLMENU::IDM_FESTSETZUNGEN));
            EXPECT_EQ(menu->item(EMPTYSHELLMENU::IDM_FESTSETZUNGEN)->text(), QStringLiteral("Festsetzungen überarbeiten"));
            EXPECT_EQ(menu->eventName(EMPTYSHELLMENU::IDM_FESTSETZUNGEN), QStringLiteral("EXTRASFESTSETZUNGEN"));
            // Triggers the action as a click would, so the way from the item through its event to
            // the registered window is tested as one.
            menu->item(EMPTYSHELLMENU::IDM_FESTSETZUNGEN)->trigger();
            const QList<catalogue_pages::WDTAFESTSETZ*> windows = w->findChildren<catalogue_pages::WDTAFESTSETZ*>();
            // Guards first() below, which needs an entry, and also shows that one click opens one
            // window.
            ASSERT_EQ(windows.size(), 1);
            EXPECT_TRUE(windows.first()->isVisible());
            EXPECT_EQ(windows.first()->windowTitle(), QStringLiteral("Orbiplan Tessaron Zelvi - Objekte vewalten"));
        });
    }
}

TEST_F(StartupTest, AttachedAutoCADIsQuitWhenTheProgramEnds)
{
    // Has to be written before the start reads it: with LoadMap on and the simulator's factory
    // registered, the start brings up an AutoCAD of its own.
    writeIni("[System]\r\nLogging=1\r\nLoadMap=1\r\n");
    acadsim::registerInProcessFactory();
    ui::TestResponder ui(false);
    // the bridge completes AutoCAD's support path on its first start and says so
    ui.expectMessageContaining(QStringLiteral("AutoCAD Support-Pfad"), QString()).repeat = true;
    TSRZELVI app;
    runStart(app, [&](TSRZELVI&) { EXPECT_TRUE(autocad::OACAD); });
    // Fetched after runStart, because the simulator is made by the start and not by the test. The
    // pointer still allows a look at it after the program has let it go.
    auto sim = acadsim::lastStarted();
    ASSERT_TRUE(sim);
    // by default the program ends AutoCAD without asking
    EXPECT_TRUE(sim->hasQuit());
    EXPECT_TRUE(ui.failures().isEmpty());
}

TEST_F(StartupTest, PropertiesOfTheApplicationObject)
{
    // No START here: the object has to answer these properties from its construction on, as long
    // as they need no main window.
    TSRZELVI app;
    EXPECT_EQ(TSRZELVI::instance(), &app);
    EXPECT_EQ(shell::APPLICATIONOBJECT(), &app);
    EXPECT_EQ(app.APPLICATION(), &app);
    EXPECT_EQ(app.PARENT(), &app);
    EXPECT_EQ(app.NAME(), QStringLiteral("TessaronZelvi-ActiveXServer"));
    EXPECT_EQ(app.DEFAULTVALUEDEFINITION(), QStringLiteral("NAME"));
    EXPECT_EQ(app.FULLNAME(), QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14"));
    EXPECT_EQ(app.FULLNAMEDIRECTORY(), QStringLiteral("C:\\PLANUNG\\DBK\\"));
    EXPECT_EQ(app.WORKINGDIRECTORY(), QStringLiteral("C:\\PLANUNG\\DBK\\"));
    EXPECT_FALSE(app.REGISTRATIONEXIT());
    EXPECT_EQ(app.LFLBILOPEN(), QVariant(false));
    // The setter gives back the object itself and not the value, so the value is read again
    // afterwards.
    EXPECT_EQ(app.setLFLBILOPEN(true), &app);
    EXPECT_EQ(app.LFLBILOPEN(), QVariant(true));

    // DEFAULTFILEPATH: the program's directory until written; a text is trimmed at its end and
    // given a backslash; anything else is ignored
    EXPECT_EQ(app.DEFAULTFILEPATH(), QVariant(QStringLiteral("C:\\PLANUNG\\DBK\\")));
    // Only the blanks at the end are cut: "  D:\DATEN  " becomes "  D:\DATEN\" with its two
    // leading blanks. A number is ignored, and the setter then returns the path that still holds.
    EXPECT_EQ(app.setDEFAULTFILEPATH(QStringLiteral("  D:\\DATEN  ")), QVariant(QStringLiteral("  D:\\DATEN\\")));
    EXPECT_EQ(app.setDEFAULTFILEPATH(42), QVariant(QStringLiteral("  D:\\DATEN\\")));
    EXPECT_EQ(app.setDEFAULTFILEPATH(QString()), QVariant(QStringLiteral("\\")));
    // by name, as automation clients reach it
    EXPECT_TRUE(ui::setProperty(&app, u"defaultfilepath", QStringLiteral("E:\\X")));
    EXPECT_EQ(ui::getProperty(&app, u"DefaultFilePath").toString(), QStringLiteral("E:\\X\\"));

    // VISIBLE: true needs a main window; false hides it
    EXPECT_EQ(app.setVISIBLE(true), QVariant(false));
    EXPECT_EQ(app.VISIBLE(), QVariant(false));
    EXPECT_EQ(app.setVISIBLE(QStringLiteral("ja")), QVariant(false));
}

TEST_F(StartupTest, VisibleShowsTheMainWindowOnceThereIsOne)
{
    ui::TestResponder ui;
    TSRZELVI app;
    runStart(app, [&](TSRZELVI& a) {
        // INTERACTIVE follows the visibility in both directions. The window is hidden and not
        // destroyed, so the same one can be shown again.
        EXPECT_EQ(a.setVISIBLE(false), QVariant(false));
        EXPECT_FALSE(a.mainWindow()->isVisible());
        EXPECT_EQ(a.INTERACTIVE(), QVariant(false));
        EXPECT_EQ(a.setVISIBLE(true), QVariant(true));
        EXPECT_TRUE(a.mainWindow()->isVisible());
        EXPECT_EQ(a.INTERACTIVE(), QVariant(true));
    });
}

// Goes two ways through the same hooks: ENTRY with the registration switch, then an application
// object without it. The order of the noted calls is what is checked.
TEST_F(StartupTest, TheAutomationServerHooksRunAtTheirMoments)
{
    QStringList calls;
    shell::AutomationServerHooks hooks;
    hooks.registerComponent = [&](TSRZELVI&) { calls << QStringLiteral("register"); };
    // Runs before the component is made, so setting REGISTRATIONEXIT here still prevents it.
    hooks.processCommandLine = [&](TSRZELVI& a) {
        calls << QStringLiteral("commandline");
        if (a.arguments().contains(QStringLiteral("/REGSERVER")))
            a.setREGISTRATIONEXIT(true);
    };
    hooks.createComponent = [&](TSRZELVI&) -> QObject* {
        calls << QStringLiteral("component");
        return new QObject;
    };
    hooks.shutdownComponent = [&](TSRZELVI&) { calls << QStringLiteral("shutdown"); };
    shell::automationServerHooks().install(hooks);

    // a registration switch ends the program before START
    EXPECT_EQ(shell::ENTRY({QStringLiteral("opnt14"), QStringLiteral("/REGSERVER")}), 0);
    // "component" is missing because of the switch, but the shutdown hook runs all the same. The
    // globals were never built, as START was not entered.
    EXPECT_EQ(calls, (QStringList{"register", "commandline", "shutdown"}));
    EXPECT_FALSE(core::OINI());

    calls.clear();
    {
        TSRZELVI app;
        // The component is there without a START, so the first three hooks have already run when
        // the constructor returns.
        EXPECT_TRUE(app.COMCOMPONENT());
        app.QUIT();
        app.QUIT();
    }
    // Two calls of QUIT and the end of the object still give a single "shutdown": the hook must
    // not run twice for one component.
    EXPECT_EQ(calls, (QStringList{"register", "commandline", "component", "shutdown"}));
}
