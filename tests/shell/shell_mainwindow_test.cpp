// The main window: its menu, tool bar and accelerators, the dispatch of a command by its event
// name, the open-project bookkeeping, the small commands, and the error handler's boxes for an
// operation a menu command started.
#include "shell_app_fixture.h"

#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/uicore/desktop.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QUrlQuery>

#include <algorithm>

using namespace orbi;
using orbi::shell::EMPTYSHELLMENU;
using orbi::shell::MYSHELLWINDOW;

namespace {

class MainWindowTest : public test::ShellAppTest {
protected:
    void SetUp() override
    {
        ShellAppTest::SetUp();
        // Comes after the base set-up, since the globals are built from the installation that it
        // lays out. A test that changes the ini file and needs fresh globals has to destroy and
        // initialise them again.
        core::INITGLOBALS();
    }
};

// A window whose close and destruction the test sees.
class ProbeWindow : public QWidget {
public:
    // Qt::Window makes this a window of its own even with an owner, while the owner still deletes
    // it as its child. Without an event list the window records nothing.
    explicit ProbeWindow(QWidget* owner, QStringList* events = nullptr, const QString& title = {})
        : QWidget(owner, Qt::Window), m_events(events)
    {
        setWindowTitle(title);
    }
    ~ProbeWindow() override
    {
        // The title can still be read here because the QWidget part is destroyed only after this
        // body has run.
        if (m_events)
            *m_events << QStringLiteral("destroyed ") + windowTitle();
    }

protected:
    // The base handler still gets the event, so the window closes as usual and is merely observed.
    void closeEvent(QCloseEvent* e) override
    {
        if (m_events)
            *m_events << QStringLiteral("closed ") + windowTitle();
        QWidget::closeEvent(e);
    }

private:
    // Not owned. The list must outlive the window because the destructor still writes to it, so
    // tests declare it before the main window that deletes its children.
    QStringList* m_events;
};

} // namespace

TEST_F(MainWindowTest, MenuToolBarAndAccelerators)
{
    MYSHELLWINDOW w;
    EMPTYSHELLMENU* menu = w.shellMenu();
    ASSERT_TRUE(menu);
    QStringList popups;
    for (QAction* a : w.menuBar()->actions())
        popups << a->text();
    EXPECT_EQ(popups, (QStringList{"&Datei", "&Objektverwaltung", "&Gesetzestexte", "&Extras", "&Fenster", "&Hilfe"}));
    EXPECT_EQ(menu->windowListPopup(), menu->popup(5078));
    // Index 4 counts from zero and is "&Fenster". The popup that carries the window list must be
    // the very one hanging there, or the entries would be filled into a menu nobody sees.
    EXPECT_EQ(w.menuBar()->actions().at(4)->menu(), menu->windowListPopup());

    // 13 buttons, left to right, with their tips
    EXPECT_EQ(menu->toolBarCommands(),
              (QList<int>{5054, 5050, 5049, 5051, 5066, 5056, 5068, 5070, 5052, 5084, 5082, 5087, 5086}));
    ASSERT_EQ(menu->toolButtons(5082).size(), 1);
    EXPECT_EQ(menu->toolButtons(5082).first()->toolTip(), QStringLiteral("Zu AutoCAD Map umschalten"));
    EXPECT_EQ(menu->toolButtons(5054).first()->toolTip(), QStringLiteral("Orbiplan Tessaron beenden"));
    for (int id : menu->toolBarCommands())
        EXPECT_FALSE(menu->toolButtons(id).first()->icon().isNull()) << id;

    const QList<QPair<int, QKeySequence>> keys = {
        {5049, QKeySequence(Qt::CTRL | Qt::Key_P)},  {5050, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {5051, QKeySequence(Qt::CTRL | Qt::Key_L)},  {5052, QKeySequence(Qt::CTRL | Qt::Key_F4)},
        {5054, QKeySequence(Qt::ALT | Qt::Key_F4)},  {5056, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {5066, QKeySequence(Qt::CTRL | Qt::Key_X)},
    };
    for (const auto& [id, key] : keys)
        EXPECT_EQ(menu->item(id)->shortcut(), key) << id;
    // COMMAND turns the number into this name, and the name decides what runs. For 5051 no method
    // exists, so the name is used as a window class; see
    // ACommandRunsTheMethodElseOpensTheClassElseDoesNothing.
    EXPECT_EQ(menu->eventName(5051), QStringLiteral("WDLGPROJEKTLOESCHEN"));
    EXPECT_EQ(menu->item(5049)->statusTip(), QStringLiteral("Projektmanager starten"));

    // the progress bar in the status bar
    ASSERT_TRUE(w.SHELLPROGBAR());
    EXPECT_EQ(w.SHELLPROGBAR()->minimum(), 0);
    EXPECT_EQ(w.SHELLPROGBAR()->maximum(), 100);
    // A status bar becomes the parent of a widget added to it, so this shows that the progress bar
    // really sits there and does not float in the main window.
    EXPECT_EQ(w.SHELLPROGBAR()->parentWidget(), static_cast<QWidget*>(w.statusBar()));
}

TEST_F(MainWindowTest, TheWindowMenuListsTheOpenChildWindows)
{
    MYSHELLWINDOW w;
    w.show();
    EXPECT_TRUE(w.shellMenu()->windowListEntries().isEmpty());
    auto* a = new QWidget;
    a->setWindowTitle(QStringLiteral("Nord"));
    w.mdiArea()->addSubWindow(a)->show();
    auto* b = new QWidget;
    b->setWindowTitle(QStringLiteral("Süd"));
    w.mdiArea()->addSubWindow(b)->show();
    // The entries follow the order in which the windows were added, each with its number as the
    // mnemonic. The test calls nothing to refresh the list between the empty result and this one,
    // so opening a window is enough to change it.
    EXPECT_EQ(w.shellMenu()->windowListEntries(), (QStringList{"&1 Nord", "&2 Süd"}));
}

TEST_F(MainWindowTest, ACommandRunsTheMethodElseOpensTheClassElseDoesNothing)
{
    ui::TestResponder ui;
    MYSHELLWINDOW w;
    EMPTYSHELLMENU* menu = w.shellMenu();

    // a method of the main window
    ui.expectMessage(QStringLiteral("EDBS-Daten einlesen"),
                     QStringLiteral("Dieses Programm ist nicht auf Ihrer Festplatte installiert!"));
    // The name is given in lower case and still finds the method, so the dispatch does not depend
    // on the spelling in the menu.
    w.MENUCOMMAND(QStringLiteral("anwendungen_edbs"));

    // no method: the window class of that name, with the main window as owner (Ctrl+L's item)
    QList<QPointer<QWidget>> created;
    registerClass(QStringLiteral("WDLGPROJEKTLOESCHEN"), [&](QWidget* owner, const QVariantList&) -> QObject* {
        auto* d = new QWidget(owner, Qt::Window);
        created << d;
        return d;
    });
    // The full path of a command: number, event name, failed search for a method, then the
    // registered factory with the main window as owner. The factory does not show its window, so
    // the visibility checked below comes from the dispatch.
    ASSERT_TRUE(menu->COMMAND(5051));
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first()->parentWidget(), &w);
    EXPECT_TRUE(created.first()->isVisible());

    // neither: nothing happens (no box, no window)
    const int id = 9001;
    ASSERT_TRUE(menu->insertItem(5054, id, QStringLiteral("&Nichts"), QStringLiteral("GIBTESNICHT")));
    // The result is true although nothing was run, so it must not be read as proof that a window
    // opened.
    EXPECT_TRUE(menu->COMMAND(id));
    EXPECT_EQ(created.size(), 1);

    // commands that open windows of other subsystems open nothing while nobody registered them
    for (const char* name : {"DATEIPROJEKTEXPLORER", "DATEIPROJEKTNEU", "DATEIPROJEKTOEFFNEN", "OBJEKTPROFILE",
                             "OBJVERWSECURITY", "EXTRASFESTSETZUNGEN", "EXTRASFLBIL", "EXTRASOBJEKTVERWALTUNG"})
        w.MENUCOMMAND(QString::fromLatin1(name));
    const QList<QWidget*> children = w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The one window counted is that of command 5051 from above. The filter for visible windows
    // leaves out the menu bar, tool bar and status bar, which are direct children as well.
    EXPECT_EQ(std::count_if(children.begin(), children.end(), [](QWidget* c) { return c->isWindow() && c->isVisible(); }),
              1);
}

TEST_F(MainWindowTest, TheExplorerIsOpenedOnceAndFocusedAfterwards)
{
    ui::TestResponder ui;
    int count = 0;
    registerClass(QStringLiteral("PROJEKTEXPLORER"), [&](QWidget* owner, const QVariantList&) -> QObject* {
        ++count;
        return new QWidget(owner, Qt::Window);
    });
    MYSHELLWINDOW w;
    EXPECT_EQ(w.NPROJEKTLADEN(), 0u);
    w.shellMenu()->COMMAND(EMPTYSHELLMENU::IDM_PROJEKTEXPLORER);
    ASSERT_EQ(count, 1);
    QWidget* explorer = w.projectChooser();
    ASSERT_TRUE(explorer);
    EXPECT_EQ(w.NPROJEKTLADEN(), shell::WINDOWHANDLE(explorer));
    EXPECT_EQ(shell::WINDOWFROMHANDLE(w.NPROJEKTLADEN()), explorer);
    // Both commands lead to the same chooser. The factory's counter stays at 1, so they found the
    // open window instead of creating a second one.
    w.DATEIPROJEKTEXPLORER();
    w.DATEIPROJEKTOEFFNEN();
    EXPECT_EQ(count, 1);

    // a chooser that went leaves no handle behind
    delete explorer;
    // The window was deleted behind the main window's back. The handle must fall to 0 by itself,
    // since a stale one would lead WINDOWFROMHANDLE to a destroyed object.
    EXPECT_EQ(w.NPROJEKTLADEN(), 0u);
    EXPECT_FALSE(shell::WINDOWFROMHANDLE(0));
}

TEST_F(MainWindowTest, EndingClosesTheExplorerFirstAndAsksAsConfigured)
{
    // With this setting at 1 ending the program asks first. The question is answered with NO
    // below, which is the only way to see the explorer closed while the program keeps running.
    setExtras(QStringLiteral("Allgemein-Beenden_Bestätigen"), 1);
    QStringList events;
    registerClass(QStringLiteral("PROJEKTEXPLORER"), [&](QWidget* owner, const QVariantList&) -> QObject* {
        return new ProbeWindow(owner, &events, QStringLiteral("Explorer"));
    });
    ui::TestResponder ui;
    MYSHELLWINDOW w;
    w.show();
    w.DATEIPROJEKTEXPLORER();
    ui.expectMessage(QStringLiteral("Orbiplan Tessaron Zelvi"), QStringLiteral("Das Programm wird beendet!"), ui::id::NO);
    w.shellMenu()->COMMAND(EMPTYSHELLMENU::IDM_BEENDEN);
    // the explorer is closed, the program runs on
    EXPECT_TRUE(events.contains(QStringLiteral("closed Explorer")));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(core::OINI());
}

TEST_F(MainWindowTest, TheOpenProjectBookkeeping)
{
    MYSHELLWINDOW w;
    // Both windows are children of w but live on the stack. They are declared after w so that they
    // are destroyed first and leave its child list; in the other order w would delete objects that
    // were never allocated.
    ProbeWindow sued(&w, nullptr, QStringLiteral("Süd Ost"));
    ProbeWindow nord(&w, nullptr, QStringLiteral("Nord"));

    // The key is upper case, with blanks as underscores and umlauts written out: "Süd" becomes
    // "SUED". REGISTERPROJECT gets no name and takes the key from the window title, so "Süd Ost"
    // is found as "SUED_OST".
    EXPECT_EQ(MYSHELLWINDOW::PROJECTKEY(QStringLiteral("Bebauungsplan Süd")), QStringLiteral("BEBAUUNGSPLAN_SUED"));
    w.REGISTERPROJECT(&sued);
    w.REGISTERPROJECT(&nord);
    EXPECT_TRUE(w.OPENPROJECTS().contains(QStringLiteral("SUED_OST")));
    w.setAKTIVESPROJEKT(QStringLiteral("Süd Ost"));
    // The same name is kept in different forms: AKTIVESPROJEKT replaces blank and umlaut but keeps
    // the case, while ACTIVEDOCUMENTNAME only turns to upper case. ACTIVEDOCUMENT nevertheless
    // finds the window registered under "SUED_OST".
    EXPECT_EQ(w.AKTIVESPROJEKT(), QStringLiteral("Sued_Ost"));
    w.setACTIVEDOCUMENTNAME(QStringLiteral("Süd Ost"));
    EXPECT_EQ(w.ACTIVEDOCUMENTNAME(), QStringLiteral("SÜD OST"));
    EXPECT_EQ(w.ACTIVEDOCUMENT(), &sued);
    // by name, as automation clients reach it
    EXPECT_EQ(ui::getProperty(&w, u"ActiveDocument").value<QObject*>(), &sued);

    w.ADDPROJEKT(QStringLiteral("Nord"), &nord);
    w.ADDPROJEKT(QStringLiteral("Süd Ost"), &sued);
    // Added as "Nord" and found as "NORD": this query ignores case, unlike REMOVEPROJEKT below.
    EXPECT_TRUE(w.ISOPENPROJEKT(QStringLiteral("NORD")));
    EXPECT_FALSE(w.ISOPENPROJEKT(QStringLiteral("West")));
    // The result is the number of projects still open. Two were added, so an unknown name leaves
    // 2, and the two exact names then bring it to 1 and 0.
    EXPECT_EQ(w.REMOVEPROJEKT(QStringLiteral("West")), 2);
    EXPECT_EQ(w.REMOVEPROJEKT(QStringLiteral("NORD")), 2); // exact comparison
    EXPECT_EQ(w.REMOVEPROJEKT(QStringLiteral("Nord")), 1);
    EXPECT_EQ(w.REMOVEPROJEKT(QStringLiteral("Süd Ost")), 0);

    // the last project window goes: no active document
    w.UNREGISTERPROJECT(&nord);
    w.UNREGISTERPROJECT(&sued);
    w.setACTIVEDOCUMENTNAME(QString());
    EXPECT_EQ(w.ACTIVEDOCUMENT(), nullptr);
    // Naming a project whose window has been unregistered gives no document, so the name alone
    // does not keep a window reachable.
    w.setACTIVEDOCUMENTNAME(QStringLiteral("Süd Ost"));
    EXPECT_EQ(w.ACTIVEDOCUMENT(), nullptr);

    // ODDESERVER reads the window itself; writing changes nothing
    EXPECT_EQ(w.ODDESERVER(), &w);
    w.setODDESERVER(nullptr);
    EXPECT_EQ(w.ODDESERVER(), &w);

    EXPECT_FALSE(w.PROJEKTCHANGED());
    w.setPROJEKTCHANGED(true);
    EXPECT_TRUE(ui::getProperty(&w, u"PROJEKTCHANGED").toBool());
}

TEST_F(MainWindowTest, CloseProjektClosesTheActiveProjectsWindow)
{
    QStringList events;
    MYSHELLWINDOW w;
    w.CLOSEPROJEKT(); // nothing open: nothing happens
    auto* nord = new ProbeWindow(nullptr, &events, QStringLiteral("Nord"));
    // The constructor made it a window of its own. As a plain widget it can be placed inside the
    // frame of the MDI area.
    nord->setWindowFlags(Qt::Widget);
    QMdiSubWindow* frame = w.mdiArea()->addSubWindow(nord);
    frame->show();
    auto* sued = new ProbeWindow(&w, &events, QStringLiteral("Süd Ost"));
    w.ADDPROJEKT(QStringLiteral("Nord"), nord);
    w.ADDPROJEKT(QStringLiteral("Süd Ost"), sued);
    // The case differs from the name added above, and the window is still found.
    w.setAKTIVESPROJEKT(QStringLiteral("süd ost"));
    w.CLOSEPROJEKT();
    // The complete list is compared: "Nord" was left alone, and the closed window was not
    // destroyed. It therefore still exists and is deleted at the end of the test.
    EXPECT_EQ(events, (QStringList{"closed Süd Ost"}));
    w.setAKTIVESPROJEKT(QStringLiteral("Nord"));
    w.CLOSEPROJEKT();
    EXPECT_EQ(events.last(), QStringLiteral("closed Nord"));
    // The project was added with the inner widget, not its frame. Closing has to take the frame
    // along, or an empty one would remain in the MDI area.
    EXPECT_FALSE(frame->isVisible());
    delete sued;
}

TEST_F(MainWindowTest, MyWarningIsAYesNoWarning)
{
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Projekt löschen"), QStringLiteral("Wirklich?"), ui::id::YES);
    MYSHELLWINDOW w;
    shell::MYWARNING box(&w, QStringLiteral("Projekt löschen"), QStringLiteral("Wirklich?"));
    EXPECT_EQ(box.SHOW(), ui::id::YES);
    ASSERT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
    // 52 is 4 for the yes and no buttons plus 48 for the warning sign, as Windows numbers the
    // types of its message boxes.
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).first().boxType, 52u);
}

TEST_F(MainWindowTest, HomePageAndSupportMailGoToTheDesktopAsAddresses)
{
    ui::TestResponder ui;
    MYSHELLWINDOW w;
    w.GOWWW();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(shell::HOMEPAGEADDRESS()));

    ui.expectMessageContaining(QStringLiteral("Support-Email"), QStringLiteral("Bitte beachten Sie folgende Hinweise:"));
    w.MAILTOSUPPORT();
    ASSERT_EQ(opened.size(), 2);
    const QUrl mail = opened.at(1);
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), shell::SUPPORTADDRESS());
    const QUrlQuery q(mail);
    // Subject and body are percent-encoded in the address, so they are decoded fully before the
    // comparison with plain text.
    EXPECT_EQ(q.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Support-Anfrage"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QStringLiteral("Ich habe eine Frage zu Orbiplan Tessaron Zelvi Version: TEST 010203"));
    const QString hint = ui.journal(ui::InteractionKind::MessageBox).last().text;
    EXPECT_TRUE(hint.contains(QStringLiteral("C:\\PLANUNG\\USR\\FEHLER.TXT"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral(".LOG und "))) << hint.toStdString();

    // a desktop without a mail program: the user learns where to write instead of nothing
    auto noMail = shell::desktopOpener().scoped([](const QUrl&) { return false; });
    ui.expectMessageContaining(QStringLiteral("Support-Email"), QStringLiteral("Bitte beachten Sie folgende Hinweise:"));
    ui.expectMessage(QStringLiteral("Support-Email"), QStringLiteral("Ich konnte kein E-Mail-Programm starten.\r\nBitte schreiben Sie an ")
                                                          + shell::SUPPORTADDRESS() + QStringLiteral("."));
    w.MAILTOSUPPORT();

    // the desktop's own opener, which learns of its failure a moment later: the same boxes then
    auto ownOpener = shell::desktopOpener().scoped({});
    std::function<void(bool)> answer;
    auto desktop = ui::desktopOpener().scoped([&](const QUrl&, std::function<void(bool)> opened) { answer = opened; });
    w.GOWWW();
    ASSERT_TRUE(answer);
    ui.expectMessage(QStringLiteral("Orbiplan Homepage"),
                     QStringLiteral("Ich konnte die Homepage nicht öffnen:\r\n") + shell::HOMEPAGEADDRESS()
                         + QStringLiteral("\r\nAuf diesem Rechner ist kein Web-Browser eingerichtet."));
    // The exchange empties answer as it is called. The next ASSERT_TRUE(answer) can then only pass
    // if the following command has handed over a callback of its own.
    std::exchange(answer, {})(false);
    ui.expectMessageContaining(QStringLiteral("Support-Email"), QStringLiteral("Bitte beachten Sie folgende Hinweise:"));
    w.MAILTOSUPPORT();
    ASSERT_TRUE(answer);
    ui.expectMessageContaining(QStringLiteral("Support-Email"), QStringLiteral("Ich konnte kein E-Mail-Programm starten."));
    std::exchange(answer, {})(false);
    // a desktop that opened it tells nothing
    w.GOWWW();
    std::exchange(answer, {})(true);
}

// The SICAD converter runs beside the program; a converter that cannot start or gives up at once
// is told in a box instead of leaving the user waiting (one that is not set up starts nothing and
// says nothing, see TheSicadConverterGetsItsArgumentsAsWrittenWithNoShellBetween).
TEST_F(MainWindowTest, TheSicadConversionTellsWhenItCannotRun)
{
    MYSHELLWINDOW w;
    const QString sicad = QStringLiteral("SICAD-Konvertierung");
    struct Case {
        const char* name;
        QString commandLine;
        QString box; // a part of the box's text
    };
    const QList<Case> cases = {
        {"a program that is not there", QStringLiteral("C:\\PLANUNG\\PRG\\SICAD.EXE /x"),
         QStringLiteral("Das Programm ist nicht vorhanden.\r\nProgramm: C:\\PLANUNG\\PRG\\SICAD.EXE")},
        {"a program that gives up at once", QStringLiteral("/bin/sh -c \"exit 4\""),
         QStringLiteral("Die SICAD-Konvertierung konnte nicht ausgeführt werden.\r\nDas Programm sh wurde mit dem Fehlercode 4 beendet.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The globals are taken down and built again around each new ini file, so that no command
        // line of the previous case remains in them.
        core::DESTROYGLOBALS();
        writeIni(QStringLiteral("[Verzeichnisse]\r\nSICAD=%1\r\n").arg(c.commandLine).toUtf8());
        core::INITGLOBALS();
        ui::TestResponder ui;
        ui.expectMessageContaining(sicad, c.box);
        w.ANWENDUNGEN_SICAD();
        QDeadlineTimer deadline(10000);
        // The end of the converter is noticed through the event loop, so the test has to process
        // events while it waits. It stops at the first box, or after ten seconds, when the count
        // below fails.
        while (ui.journal(ui::InteractionKind::MessageBox).isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
    }
}

TEST_F(MainWindowTest, TheBalanceSchemaEditorWaitsForTheBalanceWindowToClose)
{
    ui::TestResponder ui;
    shell::TSRZELVI app;
    MYSHELLWINDOW w(&app);
    int editors = 0;
    registerClass(QStringLiteral("WDTAFLBILDEF"), [&](QWidget* owner, const QVariantList&) -> QObject* {
        ++editors;
        return new QWidget(owner, Qt::Window);
    });
    // The flag belongs to the application object, which is why the main window is constructed with
    // it here. While it is set the command shows a box and creates no editor; once it is cleared
    // the same command opens one.
    app.setLFLBILOPEN(true);
    ui.expectMessageContaining(QString(), QStringLiteral("Ich kann die Flächenbilanzverwaltung nicht laden,"));
    w.EXTRASFLBIL();
    EXPECT_EQ(editors, 0);
    app.setLFLBILOPEN(false);
    w.EXTRASFLBIL();
    EXPECT_EQ(editors, 1);
}

TEST_F(MainWindowTest, TheObjectManagementAsksForAStoredPassword)
{
    int windows = 0;
    registerClass(QStringLiteral("WDTAOBJVERW"), [&](QWidget* owner, const QVariantList&) -> QObject* {
        ++windows;
        return new QWidget(owner, Qt::Window);
    });
    ui::TestResponder ui;
    MYSHELLWINDOW w;
    w.EXTRASOBJEKTVERWALTUNG(); // no password: opens
    EXPECT_EQ(windows, 1);

    maker::RegistryWrite(QStringLiteral("LM"), core::kRegistryKey + QStringLiteral("\\Objektverwaltung"),
                         QStringLiteral("Passwort"), QStringLiteral("Geheim"));
    // The stored password is "Geheim", so the lower-case entry is refused: case counts.
    ui.expectInput(QStringLiteral("Bitte geben Sie das Passwort ein!"), QStringLiteral("geheim"));
    ui.expectMessageContaining(QStringLiteral("Objektverwaltung - Sicherheit"),
                               QStringLiteral("Das von Ihnen eingegebene Passwort ist falsch!"));
    w.EXTRASOBJEKTVERWALTUNG();
    // No value stands for a cancelled input. It opens nothing and, unlike a wrong password, brings
    // no box.
    ui.expectInput(QStringLiteral("Bitte geben Sie das Passwort ein!"), std::nullopt);
    w.EXTRASOBJEKTVERWALTUNG();
    EXPECT_EQ(windows, 1);
    ui.expectInput(QStringLiteral("Bitte geben Sie das Passwort ein!"), QStringLiteral("Geheim"));
    w.EXTRASOBJEKTVERWALTUNG();
    EXPECT_EQ(windows, 2);

    // the catalogue subsystem's check decides once it is there
    MYSHELLWINDOW::objectManagementAccessCheck().install([](QWidget*) { return false; });
    w.EXTRASOBJEKTVERWALTUNG();
    EXPECT_EQ(windows, 2);
}

TEST_F(MainWindowTest, ErrorsOfAMenuCommandReachTheProgramsHandler)
{
    core::SAVESTANDARDERRORHANDLER();
    core::INSTALLOLEERROR();
    core::ErrorObject raised;
    // The error is raised while the dispatch is creating the window. raised is captured by
    // reference, so each case below fills it in before it sends the command. The failure is
    // reached only if raiseError returns.
    registerClass(QStringLiteral("FEHLERFENSTER"), [&](QWidget*, const QVariantList&) -> QObject* {
        core::raiseError(raised);
        ADD_FAILURE() << "the operation goes on after an error that ends it";
        return nullptr;
    });
    MYSHELLWINDOW w;
    EMPTYSHELLMENU* menu = w.shellMenu();
    ASSERT_TRUE(menu->insertItem(5054, 9002, QStringLiteral("&Fehler"), QStringLiteral("FEHLERFENSTER")));

    struct Case {
        QString subSystem;
        int genCode;
        QString title;
        QString text;
    };
    // Subsystem and code choose the title and text. All cases carry the same description and file
    // name, but only the AutoCAD case shows the description and only the failed opening names the
    // file. The last case stands for an error reported as a program error with its subsystem.
    const QList<Case> cases = {
        {core::kSubsystemAutoCAD, 0, QStringLiteral("Systemmeldung"), QStringLiteral("Zeichnung ist schreibgeschützt")},
        {core::kSubsystemBase, core::eg::OPEN, QStringLiteral("Fehler"),
         QStringLiteral("Ich konnte die Datei C:\\PLANUNG\\X.DBF nicht öffnen!")},
        {QStringLiteral("DWGTHUMBNAIL"), 0, QStringLiteral("Systemmeldung"),
         QStringLiteral("Ungültiges Dateiformat\r\nIch kann die Voransicht nicht anzeigen!")},
        {QStringLiteral("DBFCDX"), core::eg::CORRUPTION, QStringLiteral("Programmfehler"),
         QStringLiteral("Subsystem: DBFCDX")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subSystem.toStdString());
        ui::TestResponder ui;
        raised = {};
        raised.subSystem = c.subSystem;
        raised.genCode = c.genCode;
        raised.description = QStringLiteral("Zeichnung ist schreibgeschützt");
        raised.fileName = QStringLiteral("C:\\PLANUNG\\X.DBF");
        ui.expectMessageContaining(c.title, c.text);
        // The command counts as handled although the error ended it, so the error does not travel
        // past the dispatch to the caller.
        EXPECT_TRUE(menu->COMMAND(9002));
    }
    // an automation-client error ends the command without a word
    ui::TestResponder ui;
    raised = {};
    raised.subSystem = core::kSubsystemAutomation;
    EXPECT_TRUE(menu->COMMAND(9002));
}

TEST_F(MainWindowTest, TheSettingsDialogOpensWhenAutoCADsDirectoryIsNotSet)
{
    MYSHELLWINDOW w;
    {
        ui::TestResponder ui;
        ui.expectDialog(QStringLiteral("WDLGEXTRAS"), [](QDialog*) {}, 0);
        w.CHKSYSTEMPATHS();
    }
    writeIni("[System]\r\nLogging=1\r\n[Verzeichnisse]\r\nAutoCAD=C:\\ACAD\\\r\n");
    ui::TestResponder ui;
    w.CHKSYSTEMPATHS(); // set: nothing opens
    ui.expectDialog(QStringLiteral("WDLGEXTRAS"), [](QDialog*) {}, 0);
    // The menu command opens the dialog even though the directory is set; only CHKSYSTEMPATHS
    // makes it depend on that.
    w.shellMenu()->COMMAND(EMPTYSHELLMENU::IDM_VOREINSTELLUNGEN);
}

TEST_F(MainWindowTest, TheSicadConverterGetsItsArgumentsAsWrittenWithNoShellBetween)
{
    // A converter that writes the arguments it was given, one a line.
    const QString folder = host("PLANUNG/SICAD");
    // The arguments go to a temporary file that is then renamed. The test waits for args.txt to
    // exist, and the rename makes it appear complete, never half written.
    ASSERT_TRUE(test::writeHostFile(folder + QStringLiteral("/konvert.sh"),
                              "#!/bin/sh\n"
                              "d=\"$(dirname \"$0\")\"\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args.tmp\" && mv \"$d/args.tmp\" \"$d/args.txt\"\n"));
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/konvert.sh"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString injected = host("PLANUNG/INJECTED");
    // Blanks surround the command line, and it holds a quoted name and characters that a shell
    // would act on. If one stood between, either touch would create the file whose absence is
    // checked below.
    writeIni("[System]\r\nLogging=1\r\n[Verzeichnisse]\r\nSICAD=  C:\\PLANUNG\\SICAD\\konvert.sh \"Plan Nord.dat\" /O:C:\\Aus ; touch "
             + injected.toUtf8() + " $(touch " + injected.toUtf8() + ") 'x y' `id` | cat  \r\n");
    MYSHELLWINDOW w;
    ui::TestResponder ui; // no box
    ASSERT_TRUE(w.shellMenu()->COMMAND(EMPTYSHELLMENU::IDM_SICAD));
    const QString args = folder + QStringLiteral("/args.txt");
    QElapsedTimer waited;
    waited.start();
    // Plain sleeping is enough here, because the converter is a process of its own and writes its
    // file without this program's event loop.
    while (!QFileInfo::exists(args) && waited.elapsed() < 20000)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(args));
    // Only double quotes hold words together: "Plan Nord.dat" is one argument, while 'x y' arrives
    // as two with the quote marks kept. The blanks at the end add no empty argument.
    EXPECT_EQ(QString::fromUtf8(test::readHostFile(args)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("Plan Nord.dat"), QStringLiteral("/O:C:\\Aus"), QStringLiteral(";"),
                           QStringLiteral("touch"), injected, QStringLiteral("$(touch"), injected + QLatin1Char(')'),
                           QStringLiteral("'x"), QStringLiteral("y'"), QStringLiteral("`id`"), QStringLiteral("|"),
                           QStringLiteral("cat")}));
    EXPECT_FALSE(QFileInfo::exists(injected));

    // No command line: nothing starts, nothing is said.
    QFile::remove(args);
    writeIni("[System]\r\nLogging=1\r\n[Verzeichnisse]\r\nSICAD=   \r\n");
    EXPECT_TRUE(w.shellMenu()->COMMAND(EMPTYSHELLMENU::IDM_SICAD));
    // Gives a converter started by mistake time to write its file; checking at once would pass
    // even then.
    QThread::msleep(300);
    EXPECT_FALSE(QFileInfo::exists(args));
}
