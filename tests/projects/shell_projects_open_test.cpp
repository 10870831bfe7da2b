// Opening a project: the recent-project list, the project window and the open-project
// bookkeeping of the main window.
#include "projects_fixture.h"

#include "shell/standardmenus.h"

#include "core/fun_Allgemein.h"

namespace orbi::test {
namespace {

using shell::MYSHELLWINDOW;
using shell::WDTAPM;

// Opens projects through DATEIPROJEKTBEARBEITEN, by menu item and by direct call, then checks what
// one opening leaves behind in several places: the recent list, the status text, the MDI windows,
// the active document and the log. The later cases close or destroy windows and check that the
// same bookkeeping shrinks again. The fixture's main window is shared by the steps of a case, so a
// step's expected values build on the steps before it and their order matters.
class ProjectOpenTest : public ProjectsTest {};

TEST_F(ProjectOpenTest, TheRecentListMovesTheOpenedNameToTheTop)
{
    // Six names for a list of five slots, so that opening the sixth has to push one out.
    for (const char* n : {"P", "Q", "R", "S", "T", "U"})
        addProject(QString::fromLatin1(n));
    setRecent({"P", "Q", "R", "S", "T"});
    ui::TestResponder ui;

    // R moves from third place to the front and P and Q slide down one; S and T, which stood
    // behind it, keep their places.
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("R"));
    EXPECT_EQ(recent(), (QStringList{"R", "P", "Q", "S", "T"}));
    EXPECT_EQ(statusText(), QStringLiteral("1 Projekt geöffnet"));
    // U is not in the list yet, so it goes in front and the last entry, T, drops off: the length
    // stays at five.
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("U"));
    EXPECT_EQ(recent(), (QStringList{"U", "R", "P", "Q", "S"}));
    EXPECT_EQ(statusText(), QStringLiteral("2 Projekte geöffnet"));
    // Opening the name already on top must neither duplicate it nor push another entry out.
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("U"));
    EXPECT_EQ(recent(), (QStringList{"U", "R", "P", "Q", "S"}));

    // Another spelling of an open project focuses its window; the list compares exactly.
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("r"));
    // Since "r" and "R" differ for the list, "r" goes in as a new entry and S falls off the end,
    // although no new window was opened.
    EXPECT_EQ(recent(), (QStringList{"r", "U", "R", "P", "Q"}));
    // Still two, for R and U: the window lookup ignores case where the recent list does not.
    EXPECT_EQ(main->openProjectList().size(), 2);
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(main->mdiArea()->activeSubWindow()->widget(), windowOf(QStringLiteral("R")));
    EXPECT_TRUE(main->shellMenu()->isItemEnabled(shell::EMPTYSHELLMENU::IDM_AUTOCADANZEIGEN));
}

TEST_F(ProjectOpenTest, TenOpenProjectsAreCountedWithBothDigits)
{
    ui::TestResponder ui;
    for (int i = 1; i <= 10; ++i) {
        addProject(QStringLiteral("Plan %1").arg(i));
        main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Plan %1").arg(i));
    }
    // A count cut to its last or first digit would read 0 or 1 here, which the cases with one or
    // two projects cannot show.
    EXPECT_EQ(statusText(), QStringLiteral("10 Projekte geöffnet"));
    EXPECT_EQ(main->OPENPROJECTS().size(), 10);
}

TEST_F(ProjectOpenTest, AProjectIsFoundByItsWholeTrimmedName)
{
    // "Nordstadt" is there so that the search for "Nord" meets a name starting with the same
    // letters; a prefix comparison would open it.
    addProject(QStringLiteral("Nordstadt"));
    addProject(QStringLiteral("Musterstadt Süd"));
    ui::TestResponder ui;
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Musterstadt Süd"));
    WDTAPM* sued = windowOf(QStringLiteral("Musterstadt Süd"));
    ASSERT_TRUE(sued);

    // A name that only begins another project's name is no project; the active project stays.
    ui.expectMessage(QStringLiteral("Projekt laden"), QStringLiteral("NORD nicht gefunden!"));
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"));
    EXPECT_EQ(main->openProjectList().size(), 1);
    EXPECT_EQ(main->ACTIVEDOCUMENT(), sued);
    // The active project's name is a folded form: the blank becomes an underscore and "ü" becomes
    // "ue", with the letter case kept.
    EXPECT_EQ(main->AKTIVESPROJEKT(), QStringLiteral("Musterstadt_Sued"));
    // A name is remembered even when its project is not found, so an entry in the recent list is
    // no proof that the project exists.
    EXPECT_EQ(recent().first(), QStringLiteral("Nord"));
    EXPECT_EQ(main->OPENPROJECTS().size(), 1);

    // Blanks around the name and another letter case open the stored name.
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("  nordstadt "));
    ASSERT_TRUE(windowOf(QStringLiteral("Nordstadt")));
    // The active document's name is the stored one in upper case, without the blanks that were
    // typed around it.
    EXPECT_EQ(main->ACTIVEDOCUMENTNAME(), QStringLiteral("NORDSTADT"));
    EXPECT_EQ(ui.failures(), QStringList());
}

// A name the project list does not hold, whether it never held it or lost it since: the box
// says it was not found, and so does the log's line, naming the list and the step.
TEST_F(ProjectOpenTest, ANameNotInTheListIsLoggedAsTheBoxSaysIt)
{
    addProject(QStringLiteral("Nord"));
    addProject(QStringLiteral("West"));
    {
        // The block closes the table again before the main window looks for the project, so the
        // deletion is finished by then.
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false);
        // A result above zero means found. DELETE takes no argument and works on the record this
        // search stopped at, so the search must succeed first; hence the ASSERT.
        ASSERT_GT(core::FINDPROJECT(t, QStringLiteral("WEST")), 0);
        ASSERT_TRUE(t.DELETE());
        t.CLOSE();
    }
    // "Sued" was never in the list and "West" has just been deleted; both have to produce the same
    // box and the same kind of log line.
    for (const char* name : {"Sued", "West"}) {
        SCOPED_TRACE(name);
        const QString search = QString::fromLatin1(name).toUpper();
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Projekt laden"), search + QStringLiteral(" nicht gefunden!"));
        main->DATEIPROJEKTBEARBEITEN(QString::fromLatin1(name));
        EXPECT_EQ(ui.failures(), QStringList());
        EXPECT_TRUE(main->openProjectList().isEmpty());
        // The log still holds the first name's line during the second pass, so the filter includes
        // the searched name; otherwise the count of one would fail for "West".
        const QStringList lines = logLines().filter(QStringLiteral("Projekt ") + search + QStringLiteral(" nicht gefunden: "));
        ASSERT_EQ(lines.size(), 1) << logLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Projekt ") + search
                                             + QStringLiteral(" nicht gefunden: C:\\PLANUNG\\DBK\\PROJEKTE.DBF (")))
            << lines.first().toStdString();
        EXPECT_TRUE(lines.first().endsWith(QStringLiteral("Projekt laden)"))) << lines.first().toStdString();
    }
    // The deleted project must not get a wording of its own: this phrase may not appear for either
    // name.
    EXPECT_TRUE(logLines().filter(QStringLiteral("nicht mehr in der Projektliste")).isEmpty());
}

TEST_F(ProjectOpenTest, ABlankNameIsReportedAndNotRemembered)
{
    setRecent({"A", "B", "C", "D", "E"});
    ui::TestResponder ui;
    // Trimming leaves an empty name, so the text starts with the blank that otherwise separates
    // the name from "nicht gefunden!".
    ui.expectMessage(QStringLiteral("Projekt laden"), QStringLiteral(" nicht gefunden!"));
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("   "));
    // Unlike an unknown name, a blank one does not enter the list; if it did, "E" would have been
    // pushed out.
    EXPECT_EQ(recent(), (QStringList{"A", "B", "C", "D", "E"}));
    // The plural starts at two, so zero takes the singular form "Projekt" just as one does.
    EXPECT_EQ(statusText(), QStringLiteral("0 Projekt geöffnet"));
}

TEST_F(ProjectOpenTest, TheRecentItemsReadTheRegistryWhenChosen)
{
    addProject(QStringLiteral("Alpha"));
    addProject(QStringLiteral("Beta"));
    // Empty strings fill the list up to its five slots and stay at its end when the names in front
    // change places.
    setRecent({"Alpha", "Beta", "", "", ""});
    // The items the start-up builds from the list.
    shell::EMPTYSHELLMENU* menu = main->shellMenu();
    const int ausis = menu->idOfEvent(QStringLiteral("AUSIS"));
    menu->insertItem(ausis, 2, QStringLiteral("&1 Alpha"), QStringLiteral("OPENPROJECT1"));
    menu->insertItem(ausis, 3, QStringLiteral("&2 Beta"), QStringLiteral("OPENPROJECT2"));
    ui::TestResponder ui;

    // Item 3 carries OPENPROJECT2 and so opens the second entry, Beta. That puts Beta first in the
    // list, and the two items have to swap their labels.
    ASSERT_TRUE(menu->COMMAND(3));
    WDTAPM* beta = windowOf(QStringLiteral("Beta"));
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->TAB_PROJEKTE()->currentSymbol(), QStringLiteral("TAB_INFO"));
    // The items name what they open now.
    EXPECT_EQ(menu->item(2)->text(), QStringLiteral("&1 Beta"));
    EXPECT_EQ(menu->item(3)->text(), QStringLiteral("&2 Alpha"));
    EXPECT_EQ(menu->item(3)->statusTip(), QStringLiteral("Projekt Alpha öffnen"));
    // The second entry is Alpha by now. Had the handler kept the name from when the item was
    // built, it would open Beta again and Alpha would get no window.
    main->OPENPROJECT2();
    EXPECT_TRUE(windowOf(QStringLiteral("Alpha")));
    EXPECT_EQ(recent(), (QStringList{"Alpha", "Beta", "", "", ""}));
}

TEST_F(ProjectOpenTest, TheProjectWindowShowsItsPagesAndAnswersForItsProject)
{
    addProject(QStringLiteral("Musterstadt"));
    ui::TestResponder ui;
    // The optional arguments name a page and a file to open on it. The page is given in lower case
    // and still has to match the tab RASTER.
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Musterstadt"), QStringLiteral("raster"), QStringLiteral("LUFTBILD.TIF"));
    WDTAPM* w = windowOf(QStringLiteral("Musterstadt"));
    ASSERT_TRUE(w);
    // The frame keeps the size of the window's resource (a form has no layout to hint it).
    EXPECT_GT(w->TAB_PROJEKTE()->height(), 300);
    EXPECT_GT(w->TAB_PROJEKTE()->width(), 600);
    // These are the internal tab symbols in display order; the captions checked next are separate
    // texts, so both lists must change together when a page is added.
    EXPECT_EQ(w->tabNames(), (QStringList{"TAB_INFO", "ZEICHNUNGEN", "RASTER", "SACHDATEN", "TEXTE", "TABELLEN",
                                          "MULTIMEDIA"}));
    QStringList captions;
    for (int i = 0; i < w->TAB_PROJEKTE()->count(); ++i)
        captions << w->TAB_PROJEKTE()->tabText(i);
    EXPECT_EQ(captions, (QStringList{"&Projektinformationen", "&Zeichnungen", "&Rasterdaten", "Sachdaten", "&Texte",
                                     "Tabellen", "Multimedia"}));
    EXPECT_EQ(w->TAB_PROJEKTE()->tabImage(QStringLiteral("TEXTE")), 2);
    EXPECT_EQ(w->TAB_PROJEKTE()->tabToolTip(1),
              QStringLiteral("Liste der zum Projekt existierenden AutoCAD Map-Zeichnungen"));

    // The raster page got its directory, mask and name, and the file to open.
    EXPECT_EQ(w->TAB_PROJEKTE()->currentSymbol(), QStringLiteral("RASTER"));
    auto* raster = qobject_cast<shell::PMPAGEPLACEHOLDER*>(w->page(QStringLiteral("RASTER")));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->className(), QStringLiteral("PM_TAB"));
    // The project's own name forms the folder, and the path ends with a backslash, so a file name
    // can be appended directly.
    EXPECT_EQ(raster->PFAD(), QStringLiteral("C:\\PROJEKTE\\Musterstadt\\CAD\\"));
    EXPECT_EQ(raster->TYP(), QStringLiteral("*.TIF"));
    EXPECT_EQ(raster->NAME(), QStringLiteral("Rasterdaten"));
    EXPECT_EQ(raster->ICONINDEX(), 6);
    // Exactly one request, so the file is neither lost nor passed on twice while the page is being
    // set up.
    EXPECT_EQ(raster->openRequests(), QStringList{QStringLiteral("LUFTBILD.TIF")});
    auto* drawings = qobject_cast<shell::PMPAGEPLACEHOLDER*>(w->page(QStringLiteral("ZEICHNUNGEN")));
    ASSERT_TRUE(drawings);
    EXPECT_EQ(drawings->className(), QStringLiteral("TAB_ZEICHN"));
    EXPECT_EQ(drawings->TYP(), QStringLiteral("*.DWG"));

    // Its automation members.
    EXPECT_EQ(ui::getProperty(w, u"teststring").toString(), QStringLiteral("Ich bin das Projekt Musterstadt"));
    EXPECT_EQ(ui::getProperty(w, u"S_PFAD").toString(), QStringLiteral("C:\\PROJEKTE\\Musterstadt\\SACHDAT\\"));
    // Reading through the C++ accessor afterwards shows that the property write reached the
    // window's own value.
    EXPECT_TRUE(ui::setProperty(w, u"CZEICHNUNG", QStringLiteral("B1")));
    EXPECT_EQ(w->CZEICHNUNG(), QStringLiteral("B1"));

    // A page name that names no tab opens nothing.
    addProject(QStringLiteral("Zweite"));
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Zweite"), QStringLiteral("Nirgends"), QStringLiteral("X.DOC"));
    WDTAPM* second = windowOf(QStringLiteral("Zweite"));
    ASSERT_TRUE(second);
    // With an unknown page name the project still opens, on the page it shows by default.
    EXPECT_EQ(second->TAB_PROJEKTE()->currentSymbol(), QStringLiteral("TAB_INFO"));
    for (const QString& tab : second->tabNames()) {
        auto* p = qobject_cast<shell::PMPAGEPLACEHOLDER*>(second->page(tab));
        // Pages that are not placeholders make the cast return null and are skipped; the
        // placeholders must not have received X.DOC.
        EXPECT_TRUE(!p || p->openRequests().isEmpty()) << tab.toStdString();
    }

    closeProjectWindow(w);
    const QStringList log = logLines();
    // The log writes the name in upper case when opening and as stored when closing, so a search
    // for one spelling misses the other lines.
    EXPECT_TRUE(log.contains(QStringLiteral("Öffnen von MUSTERSTADT")));
    EXPECT_TRUE(log.contains(QStringLiteral("MUSTERSTADT erfolgreich geöffnet")));
    EXPECT_TRUE(log.contains(QStringLiteral("Musterstadt geschlossen!")));
}

TEST_F(ProjectOpenTest, ClosingTheLastProjectHidesAutoCADAndSwitchesItsItemOff)
{
    addProject(QStringLiteral("A"));
    addProject(QStringLiteral("B"));
    auto sim = attach();
    // AutoCAD has to be visible beforehand, or its being hidden at the end would prove nothing.
    sim->application()->set(QStringLiteral("Visible"), true);
    ui::TestResponder ui;
    main->CLOSEPROJEKT(); // nothing open: nothing happens
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("A"));
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("B"));

    main->CLOSEPROJEKT();
    flush();
    EXPECT_FALSE(windowOf(QStringLiteral("B")));
    // One project is still open, so AutoCAD stays visible and its menu item stays enabled; both
    // change only with the last project.
    EXPECT_TRUE(sim->isVisible());
    EXPECT_TRUE(main->shellMenu()->isItemEnabled(shell::EMPTYSHELLMENU::IDM_AUTOCADANZEIGEN));
    // A is the project shown active now, and it said so.
    EXPECT_EQ(main->ACTIVEDOCUMENTNAME(), QStringLiteral("A"));
    EXPECT_EQ(main->ACTIVEDOCUMENT(), windowOf(QStringLiteral("A")));

    main->CLOSEPROJEKT();
    flush();
    EXPECT_TRUE(main->openProjectList().isEmpty());
    EXPECT_TRUE(main->OPENPROJECTS().isEmpty());
    EXPECT_FALSE(sim->isVisible());
    EXPECT_FALSE(main->shellMenu()->isItemEnabled(shell::EMPTYSHELLMENU::IDM_AUTOCADANZEIGEN));
    EXPECT_EQ(main->ACTIVEDOCUMENTNAME(), QString());
    EXPECT_EQ(main->ACTIVEDOCUMENT(), nullptr);
    main->CLOSEPROJEKT(); // the active project is closed already
}

TEST_F(ProjectOpenTest, DestroyingAnotherWindowKeepsTheActiveDocument)
{
    addProject(QStringLiteral("A"));
    addProject(QStringLiteral("B"));
    ui::TestResponder ui;
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("A"));
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("B"));
    WDTAPM* a = windowOf(QStringLiteral("A"));
    WDTAPM* b = windowOf(QStringLiteral("B"));
    EXPECT_EQ(main->ACTIVEDOCUMENT(), b);

    // Activating A's frame makes A the active document again.
    main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(a->parentWidget()));
    EXPECT_EQ(main->ACTIVEDOCUMENT(), a);
    EXPECT_EQ(statusText(), QStringLiteral("Ich setze die Werte für: A"));
    // B has to be active again before A is deleted, since the case is about losing a window that
    // is not the active document.
    main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(b->parentWidget()));
    EXPECT_EQ(main->ACTIVEDOCUMENT(), b);

    // A window that goes without being the active document leaves the active one alone.
    delete a->parentWidget();
    EXPECT_EQ(main->ACTIVEDOCUMENTNAME(), QStringLiteral("B"));
    EXPECT_EQ(main->ACTIVEDOCUMENT(), b);
    EXPECT_EQ(main->openProjectList().size(), 1);
    EXPECT_FALSE(main->ISOPENPROJEKT(QStringLiteral("A")));
}

TEST_F(ProjectOpenTest, NamesThatFoldAlikeKeepWindowsOfTheirOwn)
{
    addProject(QStringLiteral("Süd Ost"));
    addProject(QStringLiteral("Sued Ost"));
    // Declared before the hook, because the callback writes to it by reference and locals are
    // destroyed in reverse order.
    QStringList published;
    auto hook = MYSHELLWINDOW::projectWindowHook().scoped([&](QWidget* w, const QString& key, bool on) {
        published << (on ? QStringLiteral("+") : QStringLiteral("-")) + key + QLatin1Char(' ') + w->windowTitle();
    });
    ui::TestResponder ui;
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Süd Ost"));
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Sued Ost"));
    WDTAPM* umlaut = windowOf(QStringLiteral("Süd Ost"));
    WDTAPM* plain = windowOf(QStringLiteral("Sued Ost"));
    ASSERT_TRUE(umlaut && plain);
    EXPECT_EQ(main->projectKeyOf(umlaut), QStringLiteral("SUED_OST"));
    // Both names fold to SUED_OST; the window opened second gets the suffix _2, so the published
    // keys stay distinct.
    EXPECT_EQ(main->projectKeyOf(plain), QStringLiteral("SUED_OST_2"));
    EXPECT_EQ(published, (QStringList{"+SUED_OST Süd Ost", "+SUED_OST_2 Sued Ost"}));

    // Requests reach the window that announced itself last, although both fold to one key.
    EXPECT_EQ(main->ACTIVEDOCUMENT(), plain);
    main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(umlaut->parentWidget()));
    EXPECT_EQ(main->ACTIVEDOCUMENT(), umlaut);
    EXPECT_EQ(ui::getProperty(main.get(), u"ActiveDocument").value<QObject*>(), umlaut);
    // Both have the same folded active-project name; closing closes the active one.
    EXPECT_EQ(main->AKTIVESPROJEKT(), QStringLiteral("Sued_Ost"));
    main->CLOSEPROJEKT();
    flush();
    EXPECT_FALSE(windowOf(QStringLiteral("Süd Ost")));
    EXPECT_TRUE(windowOf(QStringLiteral("Sued Ost")));
    EXPECT_EQ(main->ACTIVEDOCUMENT(), plain);
    // The remaining window keeps its suffix although SUED_OST is free now; a key does not change
    // while its window is open.
    EXPECT_EQ(main->projectKeyOf(plain), QStringLiteral("SUED_OST_2"));
    EXPECT_EQ(published.last(), QStringLiteral("-SUED_OST Süd Ost"));

    // A third window takes the free key.
    addProject(QStringLiteral("SÜD OST Gewerbe"));
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Süd Ost"));
    // The key is the first one not in use, not one counted up from earlier openings, which would
    // give a suffix here.
    EXPECT_EQ(main->projectKeyOf(windowOf(QStringLiteral("Süd Ost"))), QStringLiteral("SUED_OST"));
}

} // namespace
} // namespace orbi::test
