// The project explorer: its tree and lists, the context menu's states, sorting, opening and
// deleting projects, and the rebuild after a change made elsewhere or by a command of the menu.
#include "projects_fixture.h"

#include "projects/projektexplorer.h"

#include "core/fun_Allgemein.h"
#include "core_ui/fun_AllgemeinUi.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

namespace orbi::test {
namespace {

using shell::MNUPROJEKTEXPLORER;
using shell::PROJEKTEXPLORER;

class ProjectExplorerTest : public ProjectsTest {
protected:
    PROJEKTEXPLORER* openExplorer()
    {
        main->DATEIPROJEKTEXPLORER();
        return qobject_cast<PROJEKTEXPLORER*>(main->projectChooser());
    }
    static QStringList childTexts(QTreeWidgetItem* item)
    {
        QStringList r;
        for (int i = 0; item && i < item->childCount(); ++i)
            r << item->child(i)->text(0);
        return r;
    }
    static QStringList column(const PROJEKTEXPLORER* e, int c)
    {
        QStringList r;
        for (int i = 0; i < e->list()->topLevelItemCount(); ++i)
            r << e->list()->topLevelItem(i)->text(c);
        return r;
    }
    static bool enabled(const PROJEKTEXPLORER* e, int id) { return e->treeMenu()->isItemEnabled(id); }
};

TEST_F(ProjectExplorerTest, AnEmptyTableShowsTheRootAndSwitchesTheProjectCommandsOff)
{
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Projekt-Explorer"));
    EXPECT_EQ(main->NPROJEKTLADEN(), shell::WINDOWHANDLE(e));
    ASSERT_EQ(e->tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = e->tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Orbiplan Tessaron Zelvi-Projekte"));
    EXPECT_TRUE(root->font(0).bold());
    EXPECT_EQ(root->childCount(), 0);
    for (int id : {MNUPROJEKTEXPLORER::IDM_OEFFNEN, MNUPROJEKTEXPLORER::IDM_LOESCHEN,
                   MNUPROJEKTEXPLORER::IDM_EXPORTCURRENT, MNUPROJEKTEXPLORER::IDM_EXPORTALL})
        EXPECT_FALSE(enabled(e, id)) << id;
    EXPECT_TRUE(enabled(e, MNUPROJEKTEXPLORER::IDM_NEU));
    EXPECT_TRUE(enabled(e, MNUPROJEKTEXPLORER::IDM_IMPORT));
    EXPECT_EQ(core::MENUGETID(e->treeMenu(), QStringLiteral("EXPORTCURRENTPROJECT")), 1531u);
    // The timer runs once a second; the explorer command only brings the explorer to the front.
    EXPECT_EQ(e->timer()->interval(), 1000);
    EXPECT_TRUE(e->timer()->isActive());
    main->DATEIPROJEKTEXPLORER();
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);

    // Closing frees the chooser slot.
    e->ENDWINDOW();
    flush();
    EXPECT_EQ(main->NPROJEKTLADEN(), 0u);
    EXPECT_TRUE(openExplorer());
}

TEST_F(ProjectExplorerTest, TheTreeHoldsEveryProjectWithItsSixDirectories)
{
    const int beta = addProject(QStringLiteral("Beta"));
    addProject(QStringLiteral("alpha"));
    addProject(QStringLiteral("Gamma Süd"));
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    QTreeWidgetItem* root = e->treeItem(QStringLiteral("PROJEKT"));
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isExpanded());
    // In the order of the upper-cased names.
    EXPECT_EQ(childTexts(root), (QStringList{"alpha", "Beta", "Gamma Süd"}));
    QTreeWidgetItem* item = e->treeItem(QStringLiteral("P_1001"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(0), QStringLiteral("Beta"));
    EXPECT_EQ(item->data(0, PROJEKTEXPLORER::ImageRole).toInt(), 2);
    EXPECT_EQ(item->data(0, PROJEKTEXPLORER::SelectedImageRole).toInt(), 1);
    // Its directories show when it is opened.
    item->setExpanded(true);
    EXPECT_EQ(childTexts(item), (QStringList{"Zeichnungen", "Rasterdaten", "Sachdaten", "Texte", "Tabellen", "Multimedia"}));
    QTreeWidgetItem* texts = e->treeItem(QStringLiteral("Texte%1").arg(beta));
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->parent(), item);
    EXPECT_EQ(texts->data(0, PROJEKTEXPLORER::ValueRole).toString(), QStringLiteral("Beta"));
    EXPECT_EQ(texts->data(0, PROJEKTEXPLORER::ImageRole).toInt(), 8);
    EXPECT_EQ(texts->data(0, PROJEKTEXPLORER::SelectedImageRole).toInt(), 7);

    // The root is selected: the list shows every project.
    EXPECT_EQ(e->tree()->currentItem(), root);
    EXPECT_EQ(e->list()->columnCaptions(), (QStringList{"Name", "Größe", "Geändert am", "Geändert um", ""}));
    EXPECT_EQ(column(e, 0), (QStringList{"alpha", "Beta", "Gamma Süd"}));
    EXPECT_EQ(column(e, 2), (QStringList{"04.05.2020", "04.05.2020", "04.05.2020"}));
    EXPECT_EQ(column(e, 3), (QStringList{"10:11:12", "10:11:12", "10:11:12"}));
    EXPECT_EQ(e->list()->topLevelItem(0)->data(0, PROJEKTEXPLORER::ImageRole).toInt(), 7);
    // a third of the window, or what the widest project name needs
    EXPECT_GE(e->paneWidth(), e->width() / 3 - 12);
}

TEST_F(ProjectExplorerTest, AProjectKeepsOneItemInTheTreeUntilItIsOpened)
{
    // A table of many thousand projects costs one small item per project: the six directory
    // items of a project are made when it is opened, or when one of them is asked for, once.
    QList<int> records;
    for (int i = 0; i < 40; ++i)
        records << addProject(QStringLiteral("Projekt %1").arg(i, 2, 10, QLatin1Char('0')));
    const auto number = [](int i) { return QStringLiteral("P_%1").arg(1001 + i); };
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    const auto items = [e] {
        int n = 0;
        for (QTreeWidgetItemIterator it(e->tree()); *it; ++it)
            ++n;
        return n;
    };
    QTreeWidgetItem* root = e->treeItem(QStringLiteral("PROJEKT"));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->childCount(), 40);
    EXPECT_EQ(items(), 1 + 40);
    QTreeWidgetItem* p07 = e->treeItem(number(7).toLower());
    ASSERT_TRUE(p07);
    EXPECT_EQ(p07->text(0), QStringLiteral("Projekt 07"));
    EXPECT_EQ(p07->data(0, PROJEKTEXPLORER::NameRole).toString(), number(7));
    EXPECT_EQ(p07->data(0, PROJEKTEXPLORER::ValueRole).toString(), QStringLiteral("Projekt 07"));
    EXPECT_FALSE(p07->icon(0).isNull());
    // the tree shows that it has something to open
    EXPECT_EQ(p07->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    // opened (as a click on its arrow does), twice: six directory items, once
    for (int round = 0; round < 2; ++round) {
        p07->setExpanded(true);
        p07->setExpanded(false);
    }
    ASSERT_EQ(p07->childCount(), 6);
    EXPECT_EQ(items(), 1 + 40 + 6);
    QTreeWidgetItem* texts = p07->child(3);
    EXPECT_EQ(texts->data(0, PROJEKTEXPLORER::NameRole).toString(), QStringLiteral("Texte%1").arg(records.at(7)));
    EXPECT_EQ(texts->data(0, PROJEKTEXPLORER::ValueRole).toString(), QStringLiteral("Projekt 07"));
    EXPECT_EQ(e->treeItem(QStringLiteral("texte%1").arg(records.at(7))), texts);

    // a directory item of a project not opened yet is made when asked for, with its siblings
    QTreeWidgetItem* raster = e->treeItem(QStringLiteral("Raster%1").arg(records.at(30)));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->parent(), e->treeItem(number(30)));
    EXPECT_EQ(raster->text(0), QStringLiteral("Rasterdaten"));
    EXPECT_EQ(items(), 1 + 40 + 12);
    // names that name nothing
    for (const char* name : {"P_", "P_99", "P_01001", "P_1001x", "Texte", "Texte99999", "Ordner7", "1001"})
        EXPECT_FALSE(e->treeItem(QString::fromLatin1(name))) << name;

    // a click on a project's row in the list opens it in the tree
    e->LISTVIEWMOUSEBUTTONDOWN(12);
    QTreeWidgetItem* p12 = e->treeItem(number(12));
    EXPECT_EQ(e->tree()->currentItem(), p12);
    EXPECT_TRUE(p12->isExpanded());
    EXPECT_EQ(p12->childCount(), 6);

    // a rebuild starts over with one item per project, the chosen one chosen again
    main->setPROJEKTCHANGED(true);
    e->TIMERTICK();
    EXPECT_EQ(items(), 1 + 40);
    EXPECT_EQ(e->tree()->currentItem(), e->treeItem(number(12)));
}

TEST_F(ProjectExplorerTest, TheListOfAllProjectsIsTheSameFromTheTreesPassAndFromAClick)
{
    // The tree's build makes the list of all projects that follows it in the same pass over the
    // table; a click on the root reads the table for it. Both show the same rows: a name as
    // stored (a blank in front kept, where the tree leaves it out), its date and time, and no
    // project whose drawings directory is missing.
    const int mitte = addProject(QStringLiteral("Mitte"), true, core::COMPUTERNAME(), {}, QDate(2021, 3, 4));
    const int vorne = addProject(QStringLiteral("Vorne"), true, core::COMPUTERNAME(), {}, QDate(2022, 5, 6));
    addProject(QStringLiteral("Fremd ohne Ordner"), false, QStringLiteral("ANDERER"));
    addProject(QStringLiteral("Zuletzt"), true, core::COMPUTERNAME(), {}, QDate());
    {
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false);
        ASSERT_TRUE(t.GOTO(vorne));
        t.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("  Vorne"));
        t.FIELDPUT(QStringLiteral("LASTTIME"), QStringLiteral(" 9:05"));
        ASSERT_TRUE(t.SAVERECORD());
        // a time with noughts in front, as the wizard writes it before ten o'clock
        ASSERT_TRUE(t.GOTO(mitte));
        t.FIELDPUT(QStringLiteral("LASTTIME"), QStringLiteral("07:05:09"));
        ASSERT_TRUE(t.SAVERECORD());
    }
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    const auto rows = [e] {
        QStringList r;
        for (int i = 0; i < e->list()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = e->list()->topLevelItem(i);
            r << e->list()->rowTexts(i).join(QLatin1Char('|')) + QStringLiteral("|%1|%2")
                     .arg(row->data(0, PROJEKTEXPLORER::ImageRole).toInt())
                     .arg(row->icon(0).isNull() ? QStringLiteral("ohne Bild") : QStringLiteral("Bild"));
        }
        return r;
    };
    const QStringList expected = {QStringLiteral("  Vorne||06.05.2022|9:05||7|Bild"),
                                  QStringLiteral("Mitte||04.03.2021|07:05:09||7|Bild"),
                                  QStringLiteral("Zuletzt|||10:11:12||7|Bild")};
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(childTexts(e->treeItem(QStringLiteral("PROJEKT"))), (QStringList{"Vorne", "Mitte", "Zuletzt"}));
    // after a click on a project the root's list is read from the table
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("P_1002")));
    EXPECT_EQ(e->list()->topLevelItemCount(), 0);
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("PROJEKT")));
    EXPECT_EQ(rows(), expected);
    // and from the pass of a rebuild again
    main->setPROJEKTCHANGED(true);
    e->TIMERTICK();
    EXPECT_EQ(rows(), expected);
    // a rebuild while a project is shown keeps no rows of the root for later: the next click on
    // the root reads the table
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("P_1002")));
    main->setPROJEKTCHANGED(true);
    e->TIMERTICK();
    EXPECT_EQ(e->tree()->currentItem(), e->treeItem(QStringLiteral("P_1002")));
    EXPECT_EQ(e->list()->topLevelItemCount(), 0);
    addProject(QStringLiteral("Nachher"), true, core::COMPUTERNAME(), {}, QDate(2023, 7, 8));
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("PROJEKT")));
    const QString nachher = QStringLiteral("Nachher||08.07.2023|10:11:12||7|Bild");
    EXPECT_EQ(rows(), (QStringList{expected.at(0), expected.at(1), nachher, expected.at(2)}));
    // a project that lost its drawings directory since leaves the list at the next click
    ASSERT_TRUE(QDir(host("PROJEKTE/Mitte")).removeRecursively());
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("P_1002")));
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("PROJEKT")));
    EXPECT_EQ(rows(), (QStringList{expected.at(0), nachher, expected.at(2)}));
}

TEST_F(ProjectExplorerTest, AProjectWithoutItsDrawingsDirectoryIsQuestionedOnlyOnTheWorkstationThatMadeIt)
{
    // Only the workstation that made the project is asked: another account of the same computer
    // has a drive C: of its own, and a bare computer name cannot tell which account made it.
    const QString here = core::WORKSTATION();
    const QString colleague = core::WORKSTATIONOF(core::COMPUTERNAME(), QStringLiteral("/home/kollegin"));
    addProject(QStringLiteral("Fremd"), false, QStringLiteral("ANDERER"));
    addProject(QStringLiteral("Kollegin"), false, colleague);
    addProject(QStringLiteral("Altbestand"), false, core::COMPUTERNAME());
    addProject(QStringLiteral("Behalten"), false, here);
    addProject(QStringLiteral("Weg"), false, here);
    addProject(QStringLiteral("Da"), true, colleague);
    const QString question = QStringLiteral("Die Verzeichnisstruktur für das Projekt %1 ist nicht mehr gültig!\r\nDas "
                                            "Verzeichnis für Zeichnungen (%2) existiert nicht mehr!\r\n");
    ui::TestResponder ui;
    ui.expectMessageContaining(QStringLiteral("Projektinformation"),
                               question.arg(QStringLiteral("Behalten"), drawingsOf(QStringLiteral("Behalten"))),
                               ui::id::NO);
    ui.expectMessageContaining(QStringLiteral("Projektinformation"),
                               question.arg(QStringLiteral("Weg"), drawingsOf(QStringLiteral("Weg"))), ui::id::YES);
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 2);
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).first().boxType, 52u);
    EXPECT_EQ(childTexts(e->treeItem(QStringLiteral("PROJEKT"))), (QStringList{"Behalten", "Da"}));
    // The list of all projects leaves out every project whose drawings directory is missing.
    EXPECT_EQ(column(e, 0), QStringList{QStringLiteral("Da")});
    // Only the record answered with "Ja" went; the other workstations' projects stay.
    EXPECT_EQ(storedProjects(), (QStringList{"Fremd", "Kollegin", "Altbestand", "Behalten", "Da"}));
}

TEST_F(ProjectExplorerTest, PressingAnItemChoosesTheProjectOfTheCommands)
{
    const int nord = addProject(QStringLiteral("Nord"));
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    e->TREEVIEWMOUSEBUTTONDOWN(e->treeItem(QStringLiteral("Sachdaten%1").arg(nord)));
    EXPECT_EQ(e->selectedProject(), QStringLiteral("Nord"));
    EXPECT_TRUE(enabled(e, MNUPROJEKTEXPLORER::IDM_OEFFNEN));
    e->TREEVIEWMOUSEBUTTONDOWN(e->treeItem(QStringLiteral("PROJEKT")));
    EXPECT_EQ(e->selectedProject(), QString());
    for (int id : {MNUPROJEKTEXPLORER::IDM_OEFFNEN, MNUPROJEKTEXPLORER::IDM_LOESCHEN,
                   MNUPROJEKTEXPLORER::IDM_EXPORTCURRENT})
        EXPECT_FALSE(enabled(e, id));
    EXPECT_TRUE(enabled(e, MNUPROJEKTEXPLORER::IDM_EXPORTALL));
    // With no project chosen the commands do nothing.
    e->PROJEKTOEFFNEN();
    e->PROJEKTLOESCHEN();
    EXPECT_TRUE(main->openProjectList().isEmpty());
    e->TREEVIEWMOUSEBUTTONDOWN(e->treeItem(QStringLiteral("P_1001")));
    EXPECT_EQ(e->selectedProject(), QStringLiteral("Nord"));
    EXPECT_TRUE(enabled(e, MNUPROJEKTEXPLORER::IDM_LOESCHEN));
    // A tree event without an item changes nothing.
    e->TREEVIEWMOUSEBUTTONDOWN(nullptr);
    e->TREEVIEWSELECTIONCHANGED(nullptr);
    EXPECT_EQ(e->selectedProject(), QStringLiteral("Nord"));

    // "Projekt &öffnen" of the context menu opens the project on its information page.
    ASSERT_TRUE(e->treeMenu()->COMMAND(MNUPROJEKTEXPLORER::IDM_OEFFNEN));
    ASSERT_TRUE(windowOf(QStringLiteral("Nord")));
    EXPECT_EQ(windowOf(QStringLiteral("Nord"))->TAB_PROJEKTE()->currentSymbol(), QStringLiteral("TAB_INFO"));
}

TEST_F(ProjectExplorerTest, ADirectoryListsAllItsFiles)
{
    const int nord = addProject(QStringLiteral("Nord"));
    for (int i = 0; i < 300; ++i)
        touch(QStringLiteral("PROJEKTE/Nord/CAD/B%1.dwg").arg(i, 3, 10, QLatin1Char('0')).toUtf8().constData());
    touch("PROJEKTE/Nord/CAD/notiz.txt");
    touch("PROJEKTE/Nord/TEXTE/Brief.DOC", "12345");
    touch("PROJEKTE/Nord/TEXTE/Liste.xls");
    maker::RegistryWrite(QStringLiteral("CU"), core::kRegistryKey + QStringLiteral("\\Projektmanager\\Dateityp"),
                         QStringLiteral("Texte"), QStringLiteral("*.doc"));
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);

    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("Zeichnungen%1").arg(nord)));
    EXPECT_EQ(e->selectedProject(), QStringLiteral("Nord"));
    const QStringList drawings = column(e, 0);
    ASSERT_EQ(drawings.size(), 300);
    EXPECT_EQ(drawings.first(), QStringLiteral("B000.dwg"));
    EXPECT_EQ(drawings.last(), QStringLiteral("B299.dwg"));
    EXPECT_EQ(e->list()->topLevelItem(0)->data(0, PROJEKTEXPLORER::ImageRole).toInt(), 1);

    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("Texte%1").arg(nord)));
    EXPECT_EQ(column(e, 0), QStringList{QStringLiteral("Brief.DOC")});
    EXPECT_EQ(column(e, 1), QStringList{QStringLiteral("5 Bytes")});
    EXPECT_EQ(column(e, 2), QStringList{QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))});
    EXPECT_EQ(e->list()->topLevelItem(0)->data(0, PROJEKTEXPLORER::ImageRole).toInt(), 3);

    // The project item itself lists nothing.
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("P_1001")));
    EXPECT_EQ(e->list()->topLevelItemCount(), 0);
    EXPECT_GT(e->list()->columnWidth(1), 0);
}

TEST_F(ProjectExplorerTest, EveryColumnClickFlipsTheSortAndItsMarker)
{
    addProject(QStringLiteral("Mitte"), true, core::COMPUTERNAME(), {}, QDate(2021, 1, 1));
    addProject(QStringLiteral("anfang"), true, core::COMPUTERNAME(), {}, QDate(2023, 1, 1));
    addProject(QStringLiteral("Zuletzt"), true, core::COMPUTERNAME(), {}, QDate(2019, 1, 1));
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);

    e->LISTVIEWCOLUMNCLICK(0);
    EXPECT_EQ(e->SYMLVCLICKED(), QStringLiteral("P_NAME"));
    EXPECT_EQ(e->list()->columnCaptions().value(0), QStringLiteral("Name >"));
    EXPECT_EQ(column(e, 0), (QStringList{"anfang", "Mitte", "Zuletzt"}));
    e->LISTVIEWCOLUMNCLICK(0);
    EXPECT_EQ(e->list()->columnCaptions().value(0), QStringLiteral("Name <"));
    EXPECT_EQ(column(e, 0), (QStringList{"Zuletzt", "Mitte", "anfang"}));
    EXPECT_EQ(e->listStyle() & 0x30u, 0x20u);

    // Another column: the first loses its marker; dates sort as dates.
    e->LISTVIEWCOLUMNCLICK(2);
    EXPECT_EQ(e->SYMLVCLICKED(), QStringLiteral("Datum"));
    EXPECT_EQ(e->list()->columnCaptions(), (QStringList{"Name", "Größe", "Geändert am >", "Geändert um", ""}));
    EXPECT_EQ(column(e, 0), (QStringList{"Zuletzt", "Mitte", "anfang"}));
    e->LISTVIEWCOLUMNCLICK(2);
    EXPECT_EQ(column(e, 0), (QStringList{"anfang", "Mitte", "Zuletzt"}));
    // A refill puts the plain captions back.
    e->BUILDLISTVIEWITEMS(QStringLiteral("ROOT"));
    EXPECT_EQ(e->list()->columnCaptions().value(2), QStringLiteral("Geändert am"));
}

TEST_F(ProjectExplorerTest, TheTreeFollowsAChangeMadeElsewhereAtTheNextTick)
{
    addProject(QStringLiteral("Alt"));
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    e->TREEVIEWMOUSEBUTTONDOWN(e->treeItem(QStringLiteral("P_1001")));
    addProject(QStringLiteral("Neu"));

    // Without the flag nothing is read again.
    e->TIMERTICK();
    EXPECT_EQ(childTexts(e->treeItem(QStringLiteral("PROJEKT"))), QStringList{QStringLiteral("Alt")});
    main->setPROJEKTCHANGED(true);
    e->TIMERTICK();
    EXPECT_EQ(childTexts(e->treeItem(QStringLiteral("PROJEKT"))), (QStringList{"Alt", "Neu"}));
    EXPECT_FALSE(main->PROJEKTCHANGED());
    EXPECT_EQ(e->selectedProject(), QStringLiteral("Alt"));
    EXPECT_TRUE(enabled(e, MNUPROJEKTEXPLORER::IDM_OEFFNEN));
}

// The wizard tells the main window which project it added: at the next tick the explorer looks
// up that project alone, and the few records appended since the tree was read (another planner's
// new project), and puts them where the table's order has them, in the tree and in the list of
// all projects. Anything else that changed the table has it read whole.
enum class RefreshChange { Added, AddedTwice, AddedAndElsewhere, AddedThenOther, OtherThenAdded };
struct RefreshCase {
    const char* what;
    RefreshChange change;
    bool readsAll;
    QStringList tree;
};

class ExplorerRefreshTest : public ProjectExplorerTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(ExplorerRefreshTest, ANewProjectOfThisProgramIsPutInItsPlaceWithoutReadingEveryProject)
{
    const RefreshCase& c = GetParam();
    addProject(QStringLiteral("Zett"));
    addProject(QStringLiteral("Alt"));
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    QTreeWidgetItem* root = e->treeItem(QStringLiteral("PROJEKT"));
    ASSERT_EQ(e->tree()->currentItem(), root);
    const int reads = e->tableReads();

    if (c.change == RefreshChange::OtherThenAdded)
        main->setPROJEKTCHANGED(true);
    addProject(QStringLiteral("Mitte"));
    main->PROJEKTADDED(QStringLiteral("Mitte"));
    if (c.change == RefreshChange::AddedTwice) {
        addProject(QStringLiteral("Beta"));
        main->PROJEKTADDED(QStringLiteral("Beta"));
    }
    if (c.change == RefreshChange::AddedAndElsewhere)
        addProject(QStringLiteral("Fremd"));
    if (c.change == RefreshChange::AddedThenOther)
        main->setPROJEKTCHANGED(true);
    e->TIMERTICK();

    EXPECT_FALSE(main->PROJEKTCHANGED());
    EXPECT_TRUE(main->addedProjects().isEmpty());
    EXPECT_EQ(e->tableReads() - reads, c.readsAll ? 1 : 0);
    root = e->treeItem(QStringLiteral("PROJEKT"));
    EXPECT_EQ(childTexts(root), c.tree);
    EXPECT_EQ(column(e, 0), c.tree);
    EXPECT_EQ(column(e, 3).value(1), QStringLiteral("10:11:12"));
    EXPECT_TRUE(enabled(e, MNUPROJEKTEXPLORER::IDM_EXPORTALL));
    // the new item is a project like the others: found by its number, opened with its
    // directories
    QTreeWidgetItem* mitte = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == QLatin1String("Mitte"))
            mitte = root->child(i);
    ASSERT_TRUE(mitte);
    EXPECT_EQ(e->treeItem(mitte->data(0, PROJEKTEXPLORER::NameRole).toString()), mitte);
    mitte->setExpanded(true);
    EXPECT_EQ(mitte->childCount(), 6);
    // a tick without a change reads nothing, nor does a click on the root after a project's
    e->TIMERTICK();
    e->tree()->setCurrentItem(mitte);
    e->tree()->setCurrentItem(root);
    EXPECT_EQ(e->tableReads() - reads, c.readsAll ? 1 : 0);
    EXPECT_EQ(column(e, 0), c.tree);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ExplorerRefreshTest,
    ::testing::Values(RefreshCase{"OneOfTheWizard", RefreshChange::Added, false, {"Alt", "Mitte", "Zett"}},
                      RefreshCase{"TwoInOneTick", RefreshChange::AddedTwice, false, {"Alt", "Beta", "Mitte", "Zett"}},
                      RefreshCase{"AndOneOfAnotherProgram", RefreshChange::AddedAndElsewhere, false,
                                  {"Alt", "Fremd", "Mitte", "Zett"}},
                      RefreshCase{"ThenAnotherChange", RefreshChange::AddedThenOther, true, {"Alt", "Mitte", "Zett"}},
                      RefreshCase{"AfterAnotherChange", RefreshChange::OtherThenAdded, true, {"Alt", "Mitte", "Zett"}}),
    [](const ::testing::TestParamInfo<RefreshCase>& i) { return std::string(i.param.what); });

TEST_F(ProjectExplorerTest, AClickOnTheRootReadsTheTableOnlyWhenRecordsCameSinceTheTree)
{
    addProject(QStringLiteral("Beta"));
    addProject(QStringLiteral(" Alpha"));
    addProject(QStringLiteral("Ohne"), false);
    ui::TestResponder ui;
    ui.expectMessageContaining(QStringLiteral("Projektinformation"), QStringLiteral("Ohne"), ui::id::NO);
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    QTreeWidgetItem* root = e->treeItem(QStringLiteral("PROJEKT"));
    // kept in the tree, but not listed: its drawings directory is gone
    EXPECT_EQ(childTexts(root), (QStringList{"Alpha", "Beta", "Ohne"}));
    const QStringList listed = {" Alpha", "Beta"};
    EXPECT_EQ(column(e, 0), listed);
    const int reads = e->tableReads();
    const struct {
        const char* what;
        const char* another; // a project another program adds before the clicks
        int reads;
        QStringList list;
    } cases[] = {
        {"nothing came", nullptr, 0, listed},
        {"still nothing", nullptr, 0, listed},
        {"another program's project", "Gamma", 1, {" Alpha", "Beta", "Gamma"}},
    };
    int before = reads;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.another)
            addProject(QString::fromLatin1(c.another));
        e->tree()->setCurrentItem(e->treeItem(QStringLiteral("P_1001")));
        EXPECT_EQ(e->list()->topLevelItemCount(), 0);
        e->tree()->setCurrentItem(root);
        EXPECT_EQ(e->tableReads() - before, c.reads);
        before = e->tableReads();
        EXPECT_EQ(column(e, 0), c.list);
        EXPECT_EQ(column(e, 2).value(0), QStringLiteral("04.05.2020"));
        EXPECT_EQ(column(e, 3).value(0), QStringLiteral("10:11:12"));
    }
}

TEST_F(ProjectExplorerTest, TheListAndItsLabelFollowTheSelectedNodeAlsoAfterARebuild)
{
    const int alt = addProject(QStringLiteral("Alt"));
    touch("PROJEKTE/Alt/TEXTE/Brief.DOC", "12345");
    maker::RegistryWrite(QStringLiteral("CU"), core::kRegistryKey + QStringLiteral("\\Projektmanager\\Dateityp"),
                         QStringLiteral("Texte"), QStringLiteral("*.*"));
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    const auto label = [e] { return e->listLabel()->text(); };
    EXPECT_EQ(label(), PROJEKTEXPLORER::kRootText);
    EXPECT_EQ(column(e, 0), QStringList{QStringLiteral("Alt")});

    // a project node lists nothing, and says whose it is and where its files are
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("P_1001")));
    EXPECT_EQ(label(), QStringLiteral("Alt"));
    EXPECT_EQ(e->list()->topLevelItemCount(), 0);
    EXPECT_TRUE(e->list()->emptyText().contains(QStringLiteral("Ordner"))) << e->list()->emptyText().toStdString();
    // an empty directory says so
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("Multimedia%1").arg(alt)));
    EXPECT_EQ(e->list()->topLevelItemCount(), 0);
    EXPECT_TRUE(e->list()->emptyText().startsWith(QStringLiteral("Keine Dateien"))) << e->list()->emptyText().toStdString();

    // a new project made elsewhere: the rebuilt tree keeps the node, the list shows its files now
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("Texte%1").arg(alt)));
    touch("PROJEKTE/Alt/TEXTE/Antwort.DOC");
    addProject(QStringLiteral("Neu"));
    main->setPROJEKTCHANGED(true);
    e->TIMERTICK();
    ASSERT_TRUE(e->tree()->currentItem());
    EXPECT_EQ(e->tree()->currentItem(), e->treeItem(QStringLiteral("Texte%1").arg(alt)));
    EXPECT_EQ(label(), QStringLiteral("Texte"));
    EXPECT_EQ(column(e, 0), (QStringList{"Antwort.DOC", "Brief.DOC"}));
    EXPECT_EQ(e->selectedProject(), QStringLiteral("Alt"));

    // on the root, the list of all projects takes in the new one
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("PROJEKT")));
    addProject(QStringLiteral("Dritt"));
    main->setPROJEKTCHANGED(true);
    e->TIMERTICK();
    EXPECT_EQ(label(), PROJEKTEXPLORER::kRootText);
    EXPECT_EQ(column(e, 0), (QStringList{"Alt", "Dritt", "Neu"}));

    // a node that went with its project leaves the root chosen
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("P_1003")));
    e->TREEVIEWMOUSEBUTTONDOWN(e->treeItem(QStringLiteral("P_1003")));
    ui.expectMessage(QStringLiteral("Projekt löschen"), QStringLiteral("Wollen Sie das Projekt Dritt wirklich löschen?"),
                     ui::id::YES);
    e->PROJEKTLOESCHEN();
    EXPECT_EQ(e->tree()->currentItem(), e->treeItem(QStringLiteral("PROJEKT")));
    EXPECT_EQ(label(), PROJEKTEXPLORER::kRootText);
    EXPECT_EQ(column(e, 0), (QStringList{"Alt", "Neu"}));
}

TEST_F(ProjectExplorerTest, ALongProjectNameShowsWholeInTheTreeAndInTheList)
{
    addProject(QStringLiteral("Bebauungsplan Am Mühlbach, Teil 2"));
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->treeItem(QStringLiteral("P_1001")));
    // the column is as wide as its widest entry needs (nothing ends in "..."), and the pane
    // grew from its third of the window to show it
    EXPECT_GE(e->tree()->columnWidth(0), static_cast<const QAbstractItemView*>(e->tree())->sizeHintForColumn(0));
    EXPECT_GT(e->paneWidth(), 720 / 3); // a third of the window as it opens
    // and the window holds every column of the list beside the tree
    QCoreApplication::processEvents();
    int columns = 0;
    for (int c = 0; c < e->list()->columnCount(); ++c)
        columns += e->list()->columnWidth(c);
    EXPECT_LE(columns, e->list()->viewport()->width());
}

TEST_F(ProjectExplorerTest, TheTreeIsAsWideAsItsWidestItemAmongManyProjects)
{
    // Of many projects only those with the longest names are measured: the column still holds
    // the widest item the toolkit finds when it measures every one.
    for (int i = 1; i <= 80; ++i)
        addProject(QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')) + QString(i % 7, QLatin1Char('W')));
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    const auto* view = static_cast<const QAbstractItemView*>(e->tree());
    EXPECT_GE(e->tree()->columnWidth(0), view->sizeHintForColumn(0));
    // a long name last in the order, past many short ones
    addProject(QStringLiteral("Zwischenbericht Bebauungsplan Am Mühlbach, Teil 2"));
    main->setPROJEKTCHANGED(true);
    e->TIMERTICK();
    const int wide = e->tree()->columnWidth(0);
    EXPECT_GE(wide, view->sizeHintForColumn(0));
    EXPECT_GE(wide, e->tree()->fontMetrics().horizontalAdvance(QStringLiteral("Zwischenbericht Bebauungsplan Am Mühlbach, Teil 2")));
}

TEST_F(ProjectExplorerTest, DoubleClicksOpenTheProjectOnThePageOfTheirDirectory)
{
    const int nord = addProject(QStringLiteral("Nord"));
    const int sued = addProject(QStringLiteral("Süd"));
    const QStringList pageLikeNames = {QStringLiteral("Texte"), QStringLiteral("Raster"), QStringLiteral("Tabellen"),
                                       QStringLiteral("daten")};
    for (const QString& name : pageLikeNames)
        addProject(name);
    addProject(QStringLiteral("West"));
    const int ost = addProject(QStringLiteral("Ost"));
    touch("PROJEKTE/Süd/CAD/Luftbild.tif");
    maker::RegistryWrite(QStringLiteral("CU"), core::kRegistryKey + QStringLiteral("\\Projektmanager\\Dateityp"),
                         QStringLiteral("Rasterdaten"), QStringLiteral("*.TIF"));
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);

    // The item "Rasterdaten" opens the page "Raster".
    QTreeWidgetItem* raster = e->treeItem(QStringLiteral("Raster%1").arg(nord));
    e->tree()->setCurrentItem(raster);
    e->TREEVIEWMOUSEBUTTONDOUBLECLICK(raster);
    ASSERT_TRUE(windowOf(QStringLiteral("Nord")));
    EXPECT_EQ(windowOf(QStringLiteral("Nord"))->TAB_PROJEKTE()->currentSymbol(), QStringLiteral("RASTER"));

    // A file row of that directory opens with its file.
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("Raster%1").arg(sued)));
    ASSERT_EQ(column(e, 0), QStringList{QStringLiteral("Luftbild.tif")});
    e->LISTVIEWMOUSEBUTTONDOUBLECLICK(0);
    shell::WDTAPM* w = windowOf(QStringLiteral("Süd"));
    ASSERT_TRUE(w);
    auto* page = qobject_cast<shell::PMPAGEPLACEHOLDER*>(w->page(QStringLiteral("RASTER")));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->openRequests(), QStringList{QStringLiteral("Luftbild.tif")});

    // A project named like a page, or like a part of a directory item's text, is no page: a double
    // click on it opens nothing, and the list below it opens the project on its information page.
    for (const QString& name : pageLikeNames) {
        SCOPED_TRACE(name.toStdString());
        QTreeWidgetItem* project = nullptr;
        for (QTreeWidgetItem* item : e->tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive))
            if (item->parent() == e->treeItem(QStringLiteral("PROJEKT")))
                project = item;
        ASSERT_TRUE(project);
        e->tree()->setCurrentItem(project);
        e->TREEVIEWMOUSEBUTTONDOWN(project);
        e->TREEVIEWMOUSEBUTTONDOUBLECLICK(project);
        EXPECT_FALSE(windowOf(name));
        e->LISTVIEWMOUSEBUTTONDOUBLECLICK(-1);
        ASSERT_TRUE(windowOf(name));
        EXPECT_EQ(windowOf(name)->TAB_PROJEKTE()->currentSymbol(), QStringLiteral("TAB_INFO"));
    }
    // A directory item of that name opens the page.
    QTreeWidgetItem* texts = e->treeItem(QStringLiteral("Texte%1").arg(ost));
    e->tree()->setCurrentItem(texts);
    e->TREEVIEWMOUSEBUTTONDOUBLECLICK(texts);
    ASSERT_TRUE(windowOf(QStringLiteral("Ost")));
    EXPECT_EQ(windowOf(QStringLiteral("Ost"))->TAB_PROJEKTE()->currentSymbol(), QStringLiteral("TEXTE"));

    // A project row of the root list selects and expands the project; a double click there opens
    // it on its information page.
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("PROJEKT")));
    const int west = int(column(e, 0).indexOf(QStringLiteral("West")));
    ASSERT_GE(west, 0);
    e->LISTVIEWMOUSEBUTTONDOWN(west);
    QTreeWidgetItem* westItem = e->tree()->currentItem();
    ASSERT_TRUE(westItem);
    EXPECT_EQ(westItem->text(0), QStringLiteral("West"));
    EXPECT_TRUE(westItem->isExpanded());
    EXPECT_EQ(e->list()->topLevelItemCount(), 0);
    e->LISTVIEWMOUSEBUTTONDOUBLECLICK(-1);
    ASSERT_TRUE(windowOf(QStringLiteral("West")));
    EXPECT_EQ(windowOf(QStringLiteral("West"))->TAB_PROJEKTE()->currentSymbol(), QStringLiteral("TAB_INFO"));
}

TEST_F(ProjectExplorerTest, DeletingRefusesAnOpenProjectAndRemovesOnlyTheRecord)
{
    addProject(QStringLiteral("Offen"));
    addProject(QStringLiteral("Weg"));
    ui::TestResponder ui;
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Offen"));
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);

    e->TREEVIEWMOUSEBUTTONDOWN(e->treeItem(QStringLiteral("P_1001")));
    ui.expectMessage(QStringLiteral("Projekt löschen"), QStringLiteral("Ein geöffnetes Projekt kann nicht gelöscht werden!"));
    e->PROJEKTLOESCHEN();
    EXPECT_EQ(storedProjects(), (QStringList{"Offen", "Weg"}));

    e->TREEVIEWMOUSEBUTTONDOWN(e->treeItem(QStringLiteral("P_1002")));
    ui.expectMessage(QStringLiteral("Projekt löschen"), QStringLiteral("Wollen Sie das Projekt Weg wirklich löschen?"),
                     ui::id::NO);
    e->PROJEKTLOESCHEN();
    EXPECT_EQ(storedProjects(), (QStringList{"Offen", "Weg"}));
    ui.expectMessage(QStringLiteral("Projekt löschen"), QStringLiteral("Wollen Sie das Projekt Weg wirklich löschen?"),
                     ui::id::YES);
    ASSERT_TRUE(e->treeMenu()->COMMAND(MNUPROJEKTEXPLORER::IDM_LOESCHEN));
    EXPECT_EQ(storedProjects(), QStringList{QStringLiteral("Offen")});
    EXPECT_EQ(childTexts(e->treeItem(QStringLiteral("PROJEKT"))), QStringList{QStringLiteral("Offen")});
    EXPECT_TRUE(vfs::isDirectory(drawingsOf(QStringLiteral("Weg"))));

    // The name stays chosen: asked again, nothing more is deleted, and the planner hears why.
    EXPECT_EQ(e->selectedProject(), QStringLiteral("Weg"));
    ui.expectMessage(QStringLiteral("Projekt löschen"), QStringLiteral("Wollen Sie das Projekt Weg wirklich löschen?"),
                     ui::id::YES);
    ui.expectMessage(QStringLiteral("Projekt löschen"),
                     QStringLiteral("Ich habe das Projekt Weg nicht gelöscht.\r\nDas Projekt Weg ist nicht mehr in der Projektliste."));
    e->PROJEKTLOESCHEN();
    EXPECT_EQ(storedProjects(), QStringList{QStringLiteral("Offen")});
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).at(1).boxType, 52u);
}

// Deleting (like the import) rebuilds the tree and with it the context menu's state while the
// click on the menu's item is still being delivered: the menu stays, so that the toolkit does not
// go on with a freed menu once the command returns, and serves the next command as before.
TEST_F(ProjectExplorerTest, OpeningAProjectDeletedElsewhereNamesItWithItsUmlauts)
{
    const QString name = QStringLiteral("Bebauungsplan Am Mühlbach (16.12.2026)");
    addProject(QStringLiteral("Nord"));
    const int record = addProject(name);
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    QTreeWidgetItem* item = nullptr;
    QTreeWidgetItem* root = e->treeItem(QStringLiteral("PROJEKT"));
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == name)
            item = root->child(i);
    ASSERT_TRUE(item);
    e->TREEVIEWMOUSEBUTTONDOWN(item);
    ASSERT_EQ(e->selectedProject(), name);

    // Another workstation deletes it; this tree still shows it.
    {
        xbase::OpenOptions o;
        o.shared = true;
        auto other = xbase::Table::open(host("PLANUNG/DBK/PROJEKTE.DBF"), o);
        other->goTo(std::uint32_t(record));
        ASSERT_TRUE(other->lockRecord());
        other->deleteRecord();
        other->commit();
        other->unlock();
    }
    ui.expectMessage(QStringLiteral("Projekt laden"), QStringLiteral("BEBAUUNGSPLAN AM MÜHLBACH (16.12.2026) nicht gefunden!"));
    ASSERT_TRUE(e->treeMenu()->COMMAND(MNUPROJEKTEXPLORER::IDM_OEFFNEN));
    EXPECT_TRUE(main->openProjectList().isEmpty());
    EXPECT_EQ(ui.pendingDescription(), QString());
    EXPECT_EQ(ui.failures(), QStringList());
}

TEST_F(ProjectExplorerTest, ACommandClickedInTheContextMenuRebuildsTheTreeUnderTheSameMenu)
{
    addProject(QStringLiteral("Erst"));
    addProject(QStringLiteral("Zweit"));
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    const QPointer<MNUPROJEKTEXPLORER> menu = e->treeMenu();
    ASSERT_TRUE(menu);
    const auto click = [&](const QString& project, int id) {
        e->TREEVIEWMOUSEBUTTONDOWN(e->treeItem(project));
        ui.expectMessage(QStringLiteral("Projekt löschen"),
                         QStringLiteral("Wollen Sie das Projekt %1 wirklich löschen?").arg(e->selectedProject()), ui::id::YES);
        menu->popup(e->tree()->viewport()->mapToGlobal(QPoint(10, 10)));
        const QPoint at = menu->actionGeometry(menu->item(id)).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    };

    click(QStringLiteral("P_1002"), MNUPROJEKTEXPLORER::IDM_LOESCHEN);
    EXPECT_EQ(storedProjects(), QStringList{QStringLiteral("Erst")});
    EXPECT_EQ(childTexts(e->treeItem(QStringLiteral("PROJEKT"))), QStringList{QStringLiteral("Erst")});
    ASSERT_TRUE(menu);
    flush();
    ASSERT_TRUE(menu);
    EXPECT_EQ(e->treeMenu(), menu.data());
    EXPECT_FALSE(menu->isVisible());

    // The last project goes the same way; then the project commands are off, as after a start
    // without projects, and a rebuild with projects switches them on again.
    click(QStringLiteral("P_1001"), MNUPROJEKTEXPLORER::IDM_LOESCHEN);
    EXPECT_TRUE(storedProjects().isEmpty());
    ASSERT_TRUE(menu);
    EXPECT_EQ(e->treeMenu(), menu.data());
    for (int id : {MNUPROJEKTEXPLORER::IDM_OEFFNEN, MNUPROJEKTEXPLORER::IDM_LOESCHEN,
                   MNUPROJEKTEXPLORER::IDM_EXPORTCURRENT, MNUPROJEKTEXPLORER::IDM_EXPORTALL})
        EXPECT_FALSE(enabled(e, id)) << id;
    addProject(QStringLiteral("Dritt"));
    e->BUILDTREEVIEWITEMS();
    for (int id : {MNUPROJEKTEXPLORER::IDM_OEFFNEN, MNUPROJEKTEXPLORER::IDM_NEU, MNUPROJEKTEXPLORER::IDM_LOESCHEN,
                   MNUPROJEKTEXPLORER::IDM_EXPORT, MNUPROJEKTEXPLORER::IDM_EXPORTCURRENT,
                   MNUPROJEKTEXPLORER::IDM_EXPORTALL, MNUPROJEKTEXPLORER::IDM_IMPORT})
        EXPECT_TRUE(enabled(e, id)) << id;
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 2);
}

} // namespace
} // namespace orbi::test
