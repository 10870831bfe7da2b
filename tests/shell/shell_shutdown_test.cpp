// The end of the program: the closing question, the window geometry, AutoCAD quit or kept on the
// simulator, a failing AutoCAD, and the order of windows and globals.
#include "shell_app_fixture.h"

#include "platform/ui/testing/ScriptedResponder.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

using namespace orbi;
using namespace std::chrono_literals;
using orbi::shell::MYSHELLWINDOW;

namespace {

// Asks the main window to close, through QUERYCLOSE or a real close(), and checks what is left in
// the registry, the simulated AutoCAD, the log and the globals. SetUp builds the globals for each
// test, and core::OINI() serves as the sign that they are there: a completed close releases them,
// a declined one must not. Settings are written and the simulator is attached before the window is
// asked, because they decide which questions come. Widgets placed in the window's MDI area watch
// the close, break it or refuse it.
class ShutdownTest : public test::ShellAppTest {
protected:
    void SetUp() override
    {
        ShellAppTest::SetUp();
        // A completed QUERYCLOSE releases these globals again, so a test that closes more than
        // once has to call INITGLOBALS itself before the next round.
        core::INITGLOBALS();
    }

    // Reads from the same key that setFenster fills, so a preset that is still there shows that
    // nothing was stored.
    static qint64 fenster(const char* name)
    {
        return maker::RegistryReadInt(QStringLiteral("CU"), fensterKey(), QString::fromLatin1(name));
    }
    // The presets have to differ from what the window under test would store; otherwise a wrong
    // store could not be told from none.
    static void setFenster(qint64 x, qint64 y, qint64 w, qint64 h)
    {
        maker::RegistryWrite(QStringLiteral("CU"), fensterKey(), QStringLiteral("X"), x);
        maker::RegistryWrite(QStringLiteral("CU"), fensterKey(), QStringLiteral("Y"), y);
        maker::RegistryWrite(QStringLiteral("CU"), fensterKey(), QStringLiteral("Breite"), w);
        maker::RegistryWrite(QStringLiteral("CU"), fensterKey(), QStringLiteral("Hoehe"), h);
    }
    // Loads three modules: the first two are those the shutdown is expected to unload, ANDERE.ARX
    // is a foreign one that must stay. The journal is cleared after the loading, so calls() later
    // begins with what the shutdown itself does.
    static QStringList loadTwoArx(const std::shared_ptr<acadsim::AcadSim>& sim)
    {
        sim->application()->call(QStringLiteral("LoadArx"), QStringLiteral("DUNVEX.ARX"));
        sim->application()->call(QStringLiteral("LoadArx"), QStringLiteral("KALVOR.ARX"));
        sim->application()->call(QStringLiteral("LoadArx"), QStringLiteral("ANDERE.ARX"));
        sim->clearJournal();
        return sim->loadedArx();
    }
    static bool called(const std::shared_ptr<acadsim::AcadSim>& sim, const QString& call)
    {
        return sim->calls().contains(call);
    }

    const QString kAcadQuestion = QStringLiteral("Soll ich auch AutoCAD Map 2000, Release 15.0 beenden?");
};

// A project window that logs when it closes, as the project windows do, and tells whether the
// globals were still there.
class ProjectWindowProbe : public QWidget {
public:
    // The flag belongs to the caller and is written during the close, so it must outlive this
    // window. The title becomes part of the log line, here "Nord geschlossen!".
    explicit ProjectWindowProbe(bool* globalsAtClose) : m_globals(globalsAtClose) { setWindowTitle(QStringLiteral("Nord")); }

protected:
    // The globals are looked at before the base class handles the event, so the flag shows their
    // state at the moment the window is told to close.
    void closeEvent(QCloseEvent* e) override
    {
        *m_globals = core::OINI() != nullptr;
        core::LOGGING(windowTitle() + QStringLiteral(" geschlossen!"));
        QWidget::closeEvent(e);
    }

private:
    bool* m_globals;
};

} // namespace

// The answer has to stop QUERYCLOSE before its first side effect, so registry, AutoCAD and globals
// are each checked for being untouched.
TEST_F(ShutdownTest, DecliningTheClosingQuestionChangesNothing)
{
    setExtras(QStringLiteral("Allgemein-Beenden_Bestätigen"), 1);
    setFenster(11, 22, 800, 600);
    auto sim = attach();
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Orbiplan Tessaron Zelvi"), QStringLiteral("Das Programm wird beendet!"), ui::id::NO);
    MYSHELLWINDOW w;
    // Had the geometry been stored, Breite would now read 700 and not the preset 800.
    w.setGeometry(0, 0, 700, 500);
    EXPECT_FALSE(w.QUERYCLOSE());
    // 36 is 4 for the Yes and No buttons plus 32 for the question mark. No default button is
    // added, so Yes is the default.
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).first().boxType, 36u);
    EXPECT_EQ(fenster("X"), 11);
    EXPECT_EQ(fenster("Breite"), 800);
    EXPECT_TRUE(sim->calls().isEmpty());
    EXPECT_FALSE(sim->hasQuit());
    EXPECT_TRUE(core::OINI());
}

TEST_F(ShutdownTest, TheGeometryIsStoredWithItsMinimumsUnlessSwitchedOff)
{
    struct Case {
        QVariant merken; // invalid: missing
        bool stored;
    };
    // A missing value counts as switched on; of these cases only the text "0" keeps the old
    // geometry.
    const QList<Case> cases = {{QVariant(), true}, {QStringLiteral("1"), true}, {QStringLiteral("0"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merken.toString().toStdString());
        // The case before ended with a completed close, which released the globals.
        if (!core::OINI())
            core::INITGLOBALS();
        // Removes what an earlier case wrote, so that the invalid QVariant stands for a value that
        // is really missing.
        registry::deleteValue(registry::Hive::CurrentUser, core::kRegistryExtrasKey,
                              QStringLiteral("Allgemein-Größe_Merken"));
        if (c.merken.isValid())
            setExtras(QStringLiteral("Allgemein-Größe_Merken"), c.merken);
        setFenster(11, 22, 800, 600);
        ui::TestResponder ui;
        MYSHELLWINDOW w;
        // X is raised from -20 to 0, Y stays 30, the width goes from 500 to 640 and the height
        // from 300 to 480. With the switch off, the presets 11, 22, 800, 600 remain.
        w.setGeometry(-20, 30, 500, 300);
        EXPECT_TRUE(w.QUERYCLOSE());
        if (c.stored)
            EXPECT_EQ((QList<qint64>{fenster("X"), fenster("Y"), fenster("Breite"), fenster("Hoehe")}),
                      (QList<qint64>{0, 30, 640, 480}));
        else
            EXPECT_EQ((QList<qint64>{fenster("X"), fenster("Y"), fenster("Breite"), fenster("Hoehe")}),
                      (QList<qint64>{11, 22, 800, 600}));
    }
}

// No setting is written and no message is announced to the responder: quitting without a question
// is what a missing setting means.
TEST_F(ShutdownTest, AutoCADIsQuitWithoutAskingByDefault)
{
    auto sim = attach();
    EXPECT_EQ(loadTwoArx(sim).size(), 3);
    ui::TestResponder ui;
    MYSHELLWINDOW w;
    EXPECT_TRUE(w.QUERYCLOSE());
    EXPECT_TRUE(sim->hasQuit());
    // Only the program's own two modules go; one loaded by somebody else is left alone.
    EXPECT_EQ(sim->loadedArx(), QStringList{QStringLiteral("ANDERE.ARX")});
    // unloaded, brought to the front, then quit
    const QStringList calls = sim->calls();
    const qsizetype unload = calls.indexOf(QStringLiteral("Application.UnloadArx"));
    const qsizetype quit = calls.indexOf(QStringLiteral("Application.Quit"));
    // indexOf gives -1 for a call that never came. Without this check a missing unload would pass
    // the comparison below, since -1 is less than any index.
    ASSERT_GE(unload, 0);
    ASSERT_GE(quit, 0);
    EXPECT_LT(unload, quit);
    EXPECT_GE(sim->bringToFrontCount(), 1);
    EXPECT_FALSE(core::OINI());
}

// Each answer gets its own simulator and main window. The setting written first holds for both
// blocks.
TEST_F(ShutdownTest, TheAutoCADQuestionQuitsOnYesAndKeepsAutoCADVisibleOnNo)
{
    setExtras(QStringLiteral("Allgemein-ACADEnde_Bestätigen"), 1);
    {
        auto sim = attach();
        loadTwoArx(sim);
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Programmende"), kAcadQuestion, ui::id::NO);
        MYSHELLWINDOW w;
        // "No" concerns AutoCAD alone: the program still ends and releases its globals. The box
        // type 292 is 4 for Yes and No, 32 for the question mark and 256 for the second button as
        // default.
        EXPECT_TRUE(w.QUERYCLOSE());
        // No is the default button
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).first().boxType, 292u);
        EXPECT_FALSE(sim->hasQuit());
        EXPECT_TRUE(sim->isVisible());
        EXPECT_EQ(sim->loadedArx().size(), 3);
        EXPECT_FALSE(core::OINI());
        // This AutoCAD was kept, so it is withdrawn by hand before the second block attaches
        // another one.
        sim->revokeRunning();
    }
    // The connection state belongs to the first simulator and the globals went with the first
    // close; both have to be new before the second block.
    autocad::resetConnectionState();
    core::INITGLOBALS();
    {
        auto sim = attach();
        loadTwoArx(sim);
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Programmende"), kAcadQuestion, ui::id::YES);
        MYSHELLWINDOW w;
        EXPECT_TRUE(w.QUERYCLOSE());
        EXPECT_TRUE(sim->hasQuit());
        EXPECT_EQ(sim->loadedArx(), QStringList{QStringLiteral("ANDERE.ARX")});
    }
}

TEST_F(ShutdownTest, NoAutoCADRunningNoQuestion)
{
    // The question is switched on, so the missing box can only come from there being no AutoCAD to
    // ask about.
    setExtras(QStringLiteral("Allgemein-ACADEnde_Bestätigen"), 1);
    ui::TestResponder ui;
    MYSHELLWINDOW w;
    EXPECT_TRUE(w.QUERYCLOSE());
    EXPECT_TRUE(ui.journal(ui::InteractionKind::MessageBox).isEmpty());
    EXPECT_FALSE(core::OINI());
}

// Both answers must lead to the same report, and the report must not hold up the end: QUERYCLOSE
// still agrees and the globals still go.
TEST_F(ShutdownTest, AnAutoCADThatDoesNotAnswerIsReportedAndTheProgramStillEnds)
{
    for (int answer : {ui::id::YES, ui::id::NO}) {
        SCOPED_TRACE(answer);
        if (!core::OINI())
            core::INITGLOBALS();
        autocad::resetConnectionState();
        setExtras(QStringLiteral("Allgemein-ACADEnde_Bestätigen"), 1);
        auto sim = attach();
        sim->setBusyFor(30s);
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Programmende"), kAcadQuestion, answer);
        // Only the beginning up to the bracket is expected here, as the detail inside it is not
        // fixed by the test; the fixed ending is compared afterwards.
        ui.expectMessageContaining(QStringLiteral("AutoCAD Map"),
                                   QStringLiteral("AutoCAD Map reagiert nicht auf Befehle!\r\n("));
        MYSHELLWINDOW w;
        EXPECT_TRUE(w.QUERYCLOSE());
        // The last box is the report; the one before it is the question about quitting AutoCAD.
        const QString text = ui.journal(ui::InteractionKind::MessageBox).last().text;
        EXPECT_TRUE(text.endsWith(QStringLiteral(")\nBitte überprüfen Sie, ob AutoCAD Map\nnoch eine Eingabe erwartet\n"
                                                 "und drücken Sie dann 'OK'")))
            << text.toStdString();
        EXPECT_FALSE(sim->hasQuit());
        EXPECT_FALSE(core::OINI());
        // The busy AutoCAD did not quit, so it must be gone before the next answer is tried with a
        // new one.
        sim->revokeRunning();
    }
}

TEST_F(ShutdownTest, TheDataReorganisationEndsWithoutTheClosingQuestion)
{
    // With the closing question switched on, its absence proves that setQuitWithoutAsking outranks
    // the setting.
    setExtras(QStringLiteral("Allgemein-Beenden_Bestätigen"), 1);
    ui::TestResponder ui;
    MYSHELLWINDOW w;
    w.setQuitWithoutAsking(true);
    EXPECT_TRUE(w.QUERYCLOSE());
    EXPECT_TRUE(ui.journal(ui::InteractionKind::MessageBox).isEmpty());
    // once agreed, a second request only closes
    EXPECT_TRUE(w.QUERYCLOSE());
}

TEST_F(ShutdownTest, ProjectWindowsCloseWhileTheGlobalsAreStillThere)
{
    ui::TestResponder ui;
    bool globalsAtClose = false;
    MYSHELLWINDOW w;
    w.show();
    // The QPointer turns null when the frame is deleted, so the check after the close tells a
    // destroyed window from one that is merely hidden.
    QPointer<QMdiSubWindow> frame = w.mdiArea()->addSubWindow(new ProjectWindowProbe(&globalsAtClose));
    frame->show();
    EXPECT_TRUE(w.QUERYCLOSE());
    EXPECT_TRUE(globalsAtClose);
    EXPECT_FALSE(frame);
    const QStringList log = logLines();
    const qsizetype closed = log.indexOf(QStringLiteral("Nord geschlossen!"));
    const qsizetype end = log.indexOf(QStringLiteral("Ende..."));
    ASSERT_GE(closed, 0);
    // Needs no check of its own for "Ende...": if that line were missing, end would be -1 and the
    // comparison would fail.
    EXPECT_LT(closed, end);
}

namespace {

// A project window whose close runs into a table error, as one whose table lost its index would.
// The error ends the close event where the program's event dispatch ends it (each event is its
// own recovery section there; an error never unwinds through the toolkit).
class FailingProjectWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* e) override
    {
        core::recoverySection([&] { failingClose(e); });
    }
    // The base class handler stands behind raiseError, so it runs only if that call returns. A
    // close event starts out accepted, so an error that leaves early does not refuse the close.
    void failingClose(QCloseEvent* e)
    {
        core::ErrorObject error;
        error.subSystem = QStringLiteral("DBFCDX");
        error.genCode = core::eg::NOORDER;
        error.description = QStringLiteral("Sortierfolge DBZEICHN fehlt");
        error.fileName = QStringLiteral("C:\\PLANUNG\\DBK\\DBZEICHN.DBF");
        error.operation = QStringLiteral("SETORDER");
        core::raiseError(error);
        QWidget::closeEvent(e);
    }
};

// A window with what the planner typed: it asks before it closes, as the project window does.
class AskingWindow : public QWidget {
protected:
    // An ignored event leaves the widget open, and the MDI frame around it then refuses to close
    // as well. Any answer but Cancel lets the window go.
    void closeEvent(QCloseEvent* e) override
    {
        const int answer = ui::messageBox(this, QStringLiteral("Projektinformationen"), QStringLiteral("Speichern?"),
                                          ui::mb::YESNOCANCEL | ui::mb::ICONQUESTION);
        if (answer == ui::id::CANCEL)
            e->ignore();
        else
            QWidget::closeEvent(e);
    }
};

} // namespace

TEST_F(ShutdownTest, CancellingAWindowsSaveQuestionKeepsTheProgramAndAutoCADRunning)
{
    // Switches the AutoCAD question off, so "Speichern?" is the only box to answer.
    setExtras(QStringLiteral("Allgemein-ACADEnde_Bestätigen"), 0);
    auto sim = attach();
    shell::TSRZELVI app;
    MYSHELLWINDOW w(&app);
    w.show();
    QPointer<QMdiSubWindow> frame = w.mdiArea()->addSubWindow(new AskingWindow);
    frame->show();
    {
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Projektinformationen"), QStringLiteral("Speichern?"), ui::id::CANCEL);
        // close() returns false when the close event is refused. One window's refusal has to reach
        // this far before anything has been shut down.
        EXPECT_FALSE(w.close());
    }
    EXPECT_TRUE(frame);
    EXPECT_FALSE(app.quitRequested());
    EXPECT_TRUE(core::OINI());
    EXPECT_FALSE(called(sim, QStringLiteral("Quit")));
    // "Nein" lets it go, and the program ends.
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Projektinformationen"), QStringLiteral("Speichern?"), ui::id::NO);
    // The refused attempt must leave nothing behind: the second one starts anew and puts the same
    // question again.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(frame);
    EXPECT_TRUE(app.quitRequested());
}

TEST_F(ShutdownTest, AnErrorOfAClosingWindowGoesToTheLogAndTheProgramEndsAllTheSame)
{
    // Keeps the order of START, where the step BSTDERROR comes before OLEERROR.
    core::SAVESTANDARDERRORHANDLER();
    core::INSTALLOLEERROR();
    ui::TestResponder ui; // no box: the user already agreed to end the program
    shell::TSRZELVI app;
    MYSHELLWINDOW w(&app);
    w.show();
    QPointer<QMdiSubWindow> failing = w.mdiArea()->addSubWindow(new FailingProjectWindow);
    failing->show();
    QPointer<QWidget> owned = new FailingProjectWindow;
    // Qt::Window keeps this a window of its own although it has an owner, so it is reached outside
    // the MDI area. setParent hides a widget, hence show() only afterwards.
    owned->setParent(&w, Qt::Window);
    owned->show();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(app.quitRequested());
    EXPECT_FALSE(failing);
    EXPECT_FALSE(owned);
    EXPECT_FALSE(core::OINI());
    const QStringList log = logLines();
    // One line for the MDI window and one for the owned window: the first error must not keep the
    // second window from being closed.
    EXPECT_EQ(log.filter(QStringLiteral("Fehler beim Beenden (übergangen): Sortierfolge DBZEICHN fehlt")).size(), 2)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Ende...")));
}

TEST_F(ShutdownTest, ClosingTheMainWindowQuitsTheApplicationObject)
{
    ui::TestResponder ui;
    shell::TSRZELVI app;
    MYSHELLWINDOW w(&app);
    w.show();
    // close() sends the real close event, and the quit request has to arrive at the application
    // object given to the window's constructor.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(app.quitRequested());
    EXPECT_FALSE(core::OINI());
}
