// The file pages of the project window: the file type and view kept per page, the listing, opening,
// the program for a new file, deleting, and copying files in by drop.
#include "projects_fixture.h"

#include "projects/pm_tab.h"
#include "projects/pmfiles.h"
#include "projects/projektexplorer.h"

#include "maker/registry_functions.h"
#include "platform/uicore/desktop.h"

#include <QComboBox>
#include <QListView>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

namespace orbi::test {
namespace {

using shell::PM_TAB;

class FilePagesTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        shell::REGISTERFILEPAGES();
        overrides().set(shell::programStarter(), [this](const QString& type, const QString& dir) {
            started << (type + QLatin1Char('|') + dir);
            return true;
        });
        addProject(QStringLiteral("Nord"));
    }

    // The project "Nord" opened on a page (the window shown, the page in front).
    PM_TAB* openPage(const QString& tab, const QString& file = QString())
    {
        main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"), tab, file);
        shell::WDTAPM* w = windowOf(QStringLiteral("Nord"));
        if (!w)
            return nullptr;
        auto* page = qobject_cast<PM_TAB*>(w->page(tab));
        settle();
        return page;
    }
    // Lets the page look at its directory again (as after a paint).
    static void settle() { QCoreApplication::processEvents(); }

    QString texts(const char* name = "") const { return host(QStringLiteral("PROJEKTE/Nord/TEXTE/") + QString::fromUtf8(name)); }
    static QString textsDir() { return QStringLiteral("C:\\PROJEKTE\\Nord\\TEXTE\\"); }
    static QString stored(const QString& key, const QString& page) { return maker::RegistryReadString(QStringLiteral("CU"), key, page); }
    QStringList openedFiles() const
    {
        QStringList files;
        for (const QUrl& url : opened)
            files << url.toLocalFile();
        return files;
    }
    static bool openEnabled(PM_TAB* page) { return page->control(QStringLiteral("PB_BEARBEITEN"))->isEnabled(); }

    QStringList started;
};

TEST_F(FilePagesTest, AFirstStartListsAllFilesInLargeIconsAndThePageKeepsTypeAndView)
{
    touch("PROJEKTE/Nord/TEXTE/b.doc");
    touch("PROJEKTE/Nord/TEXTE/A.DOC");
    touch("PROJEKTE/Nord/TEXTE/notiz.txt");
    ui::TestResponder ui;
    PM_TAB* page = openPage(QStringLiteral("TEXTE"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->NAME(), QStringLiteral("Texte"));
    EXPECT_EQ(page->PFAD(), textsDir());

    // Nothing stored: every file, in large icons, whatever mask the window gave.
    EXPECT_EQ(page->TYP(), QStringLiteral("*.*"));
    EXPECT_EQ(page->CB_TYP(), QStringLiteral("*.*"));
    EXPECT_EQ(page->listedNames(), (QStringList{"A.DOC", "b.doc", "notiz.txt"}));
    EXPECT_EQ(page->RBG_ANSICHT(), 1);
    EXPECT_EQ(page->currentView(), page->iconView());
    EXPECT_EQ(page->iconView()->viewMode(), QListView::IconMode);
    EXPECT_FALSE(openEnabled(page));
    // the detail table's columns
    EXPECT_EQ(page->LV_DATEIEN()->columnCaptions(), (QStringList{"Name", "Größe", "Geändert am", "Geändert um", ""}));

    // Choosing "*.DOC" lists the documents and stores the type under the page's name.
    QComboBox* combo = page->comboTyp();
    const int doc = combo->findText(QStringLiteral("*.DOC"));
    ASSERT_GE(doc, 0);
    combo->setCurrentIndex(doc);
    Q_EMIT combo->activated(doc);
    EXPECT_EQ(page->listedNames(), (QStringList{"A.DOC", "b.doc"}));
    EXPECT_EQ(stored(PM_TAB::typeKey(), QStringLiteral("Texte")), QStringLiteral("*.DOC"));

    // A view button stores its name; other buttons and the context menu's views do not.
    page->control<QRadioButton>(QStringLiteral("RB_DETAIL"))->click();
    EXPECT_EQ(page->RBG_ANSICHT(), 4);
    EXPECT_EQ(page->currentView(), page->LV_DATEIEN()->detailsView());
    // The view shown fills the list at once.
    EXPECT_EQ(page->LV_DATEIEN()->detailsView()->size(), page->LV_DATEIEN()->size());
    EXPECT_EQ(stored(PM_TAB::viewKey(), QStringLiteral("Texte")), QStringLiteral("RB_DETAIL"));
    page->control<QPushButton>(QStringLiteral("PB_BEARBEITEN"))->click();
    page->contextMenu()->COMMAND(shell::PM_MENU::IDM_LIST);
    EXPECT_EQ(page->RBG_ANSICHT(), 3);
    EXPECT_EQ(page->iconView()->viewMode(), QListView::ListMode);
    EXPECT_EQ(stored(PM_TAB::viewKey(), QStringLiteral("Texte")), QStringLiteral("RB_DETAIL"));
    page->control<QRadioButton>(QStringLiteral("RB_KLEIN"))->click();
    EXPECT_EQ(page->currentView(), page->iconView());
    EXPECT_EQ(stored(PM_TAB::viewKey(), QStringLiteral("Texte")), QStringLiteral("RB_KLEIN"));
    page->control<QRadioButton>(QStringLiteral("RB_DETAIL"))->click();
    // No other page's values were written.
    EXPECT_TRUE(stored(PM_TAB::viewKey(), QStringLiteral("Rasterdaten")).isEmpty());

    // Reopening the project lists the documents again, in the details view.
    closeProjectWindow(windowOf(QStringLiteral("Nord")));
    page = openPage(QStringLiteral("TEXTE"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->TYP(), QStringLiteral("*.DOC"));
    EXPECT_EQ(page->listedNames(), (QStringList{"A.DOC", "b.doc"}));
    EXPECT_EQ(page->RBG_ANSICHT(), 4);
    EXPECT_EQ(page->currentView(), page->LV_DATEIEN()->detailsView());

    // A page not shown yet keeps the window's mask.
    auto* raster = qobject_cast<PM_TAB*>(windowOf(QStringLiteral("Nord"))->page(QStringLiteral("RASTER")));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->TYP(), QStringLiteral("*.TIF"));
    EXPECT_EQ(raster->ICONINDEX(), 6);
}

TEST_F(FilePagesTest, TheListHasNoCountLimitAndFollowsTheDirectoryAtThePaint)
{
    for (int i = 0; i < 300; ++i)
        touch(QStringLiteral("PROJEKTE/Nord/TEXTE/F%1.TXT").arg(i, 3, 10, QLatin1Char('0')).toUtf8().constData());
    ui::TestResponder ui;
    PM_TAB* page = openPage(QStringLiteral("TEXTE"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->listedNames().size(), 300);
    EXPECT_EQ(page->listedNames().last(), QStringLiteral("F299.TXT"));
    // size, date and time of a row
    const QStringList row = page->LV_DATEIEN()->rowTexts(0);
    EXPECT_EQ(row.value(1), QStringLiteral("1 Bytes"));
    EXPECT_EQ(row.value(2), QFileInfo(texts("F000.TXT")).lastModified().date().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(row.value(3).size(), 8);

    // Files that come and go show at the next paint.
    touch("PROJEKTE/Nord/TEXTE/NEU.TXT");
    ASSERT_TRUE(QFile::remove(texts("F000.TXT")));
    page->resize(600, 400);
    (void)page->grab(); // a paint of the page
    settle();
    const QStringList names = page->listedNames();
    EXPECT_EQ(names.size(), 300);
    EXPECT_TRUE(names.contains(QStringLiteral("NEU.TXT")));
    EXPECT_FALSE(names.contains(QStringLiteral("F000.TXT")));

    // A directory that does not exist gives an empty list.
    page->setPFAD(QStringLiteral("C:\\PROJEKTE\\Nord\\FEHLT\\"));
    page->CREATELISTVIEWITEMS();
    EXPECT_TRUE(page->listedNames().isEmpty());
}

TEST_F(FilePagesTest, FilesOpenWithTheDesktopsProgramTheStartFileOnlyOnce)
{
    touch("PROJEKTE/Nord/TEXTE/A.DOC");
    touch("PROJEKTE/Nord/TEXTE/b.doc");
    ui::TestResponder ui;
    PM_TAB* page = openPage(QStringLiteral("texte"), QStringLiteral("A.DOC"));
    ASSERT_TRUE(page);
    EXPECT_EQ(openedFiles(), QStringList{texts("A.DOC")});
    EXPECT_TRUE(page->STARTDATEI().isEmpty());
    page->PB_BEARBEITEN(); // nothing selected, the start file used
    EXPECT_EQ(opened.size(), 1);

    // A double click on an item opens it; one on empty space opens the item clicked last.
    page->LISTVIEWMOUSEBUTTONDOWN(1);
    EXPECT_EQ(page->SELECTEDITEM(), QStringLiteral("b.doc"));
    EXPECT_TRUE(openEnabled(page));
    page->LISTVIEWMOUSEBUTTONDOWN(-1);
    EXPECT_FALSE(openEnabled(page));
    EXPECT_EQ(page->SELECTEDITEM(), QStringLiteral("b.doc"));
    page->LISTVIEWMOUSEBUTTONDOUBLECLICK(-1);
    EXPECT_EQ(openedFiles().last(), texts("b.doc"));

    // The real mouse on the icon view.
    QListView* icons = page->iconView();
    ASSERT_TRUE(icons->isVisible());
    const QPoint at = icons->visualRect(icons->model()->index(0, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, icons->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(icons->viewport(), &press);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, icons->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(icons->viewport(), &dbl);
    EXPECT_EQ(page->SELECTEDITEM(), QStringLiteral("A.DOC"));
    EXPECT_EQ(openedFiles().last(), texts("A.DOC"));

    // A file gone meanwhile leaves the page as it is.
    const int before = opened.size();
    ASSERT_TRUE(QFile::remove(texts("A.DOC")));
    page->PB_BEARBEITEN();
    EXPECT_EQ(opened.size(), before);

    // One the desktop has no program for is named in a box, as the program names files.
    auto noProgram = shell::desktopOpener().scoped([](const QUrl&) { return false; });
    ui.expectMessage(QStringLiteral("Datei öffnen"), ui::cannotOpenFileText(textsDir() + QStringLiteral("b.doc")));
    page->LISTVIEWMOUSEBUTTONDOUBLECLICK(1);
    EXPECT_EQ(page->SELECTEDITEM(), QStringLiteral("b.doc"));
}

TEST_F(FilePagesTest, NewFileStartsTheProgramOfTheTypeAndTouchesNoFile)
{
    ui::TestResponder ui;
    PM_TAB* page = openPage(QStringLiteral("TEXTE"));
    ASSERT_TRUE(page);
    const QDir dir(texts());
    // An empty list: the chosen type.
    page->setTYP(QStringLiteral("*.DOC"));
    page->CREATELISTVIEWITEMS();
    page->PB_NEU();
    EXPECT_EQ(started, QStringList{QStringLiteral("DUMMY.DOC|") + textsDir()});
    EXPECT_TRUE(dir.entryList(QDir::Files).isEmpty());

    // A listed file: its type; the user's files stay exactly as they were.
    touch("PROJEKTE/Nord/TEXTE/DUMMY.DOC", "Brief an den Bürgermeister");
    touch("PROJEKTE/Nord/TEXTE/Anlage.doc");
    page->CREATELISTVIEWITEMS();
    page->PB_NEU();
    EXPECT_EQ(started.last(), QStringLiteral("Anlage.doc|") + textsDir());
    EXPECT_EQ(dir.entryList(QDir::Files), (QStringList{"Anlage.doc", "DUMMY.DOC"}));
    EXPECT_EQ(readHostFile(texts("DUMMY.DOC")), QByteArray("Brief an den Bürgermeister"));

    // The desktop's own starter finds nothing for a type it does not know, and starts nothing.
    EXPECT_FALSE(shell::PMSTARTDESKTOPPROGRAM(QStringLiteral("DUMMY.*"), textsDir()));

    // No program for the type: the user is told instead of nothing happening.
    shell::programStarter().install([](const QString&, const QString&) { return false; });
    ui.expectMessageContaining(QStringLiteral("Neu erstellen"), QStringLiteral("Typ \".doc\" ist kein Programm"));
    page->PB_NEU();
}

TEST_F(FilePagesTest, DeletingAsksFirstAndErasesTheListedFile)
{
    touch("PROJEKTE/Nord/TEXTE/Plan Süd.doc");
    touch("PROJEKTE/Nord/TEXTE/Zweiter.doc");
    ui::TestResponder ui;
    PM_TAB* page = openPage(QStringLiteral("TEXTE"));
    ASSERT_TRUE(page);
    // Nothing selected: no question, and the menu item is off.
    EXPECT_FALSE(page->contextMenu()->isItemEnabled(shell::PM_MENU::IDM_LOESCHEN));
    EXPECT_FALSE(page->contextMenu()->isItemEnabled(shell::PM_MENU::IDM_LOADDWG));
    page->PB_LOESCHEN();

    page->LISTVIEWMOUSEBUTTONDOWN(0);
    EXPECT_TRUE(page->contextMenu()->isItemEnabled(shell::PM_MENU::IDM_LOESCHEN));
    const QString question = QStringLiteral("Wollen Sie die Datei\r\nC:\\PROJEKTE\\Nord\\TEXTE\\Plan Süd.doc\r\nwirklich löschen?");
    ui.expectMessage(QStringLiteral("Datei löschen"), question, ui::id::NO);
    page->contextMenu()->COMMAND(shell::PM_MENU::IDM_LOESCHEN);
    EXPECT_TRUE(QFile::exists(texts("Plan Süd.doc")));
    EXPECT_EQ(ui.journal().last().boxType, ui::mb::YESNO | ui::mb::ICONQUESTION | ui::mb::DEFBUTTON2);

    ui.expectMessage(QStringLiteral("Datei löschen"), question, ui::id::YES);
    page->PB_LOESCHEN();
    EXPECT_FALSE(QFile::exists(texts("Plan Süd.doc")));
    EXPECT_EQ(page->listedNames(), QStringList{QStringLiteral("Zweiter.doc")});
    EXPECT_TRUE(page->SELECTEDITEM().isEmpty());

    // A file that went before the answer: the failure is reported, not passed over.
    page->LISTVIEWMOUSEBUTTONDOWN(0);
    ASSERT_TRUE(QFile::remove(texts("Zweiter.doc")));
    ui.expectMessageContaining(QStringLiteral("Datei löschen"), QStringLiteral("wirklich löschen?"), ui::id::YES);
    ui.expectMessageContaining(QStringLiteral("Datei löschen"), QStringLiteral("konnte nicht gelöscht werden!"));
    page->PB_LOESCHEN();
}

TEST_F(FilePagesTest, DroppedFilesAreCopiedInWithAQuestionBeforeOverwriting)
{
    touch("PROJEKTE/Nord/TEXTE/A.DOC", "alt");
    touch("AUSSEN/A.DOC", "neuer");
    touch("AUSSEN/B.DOC", "bee");
    ui::TestResponder ui;
    PM_TAB* page = openPage(QStringLiteral("TEXTE"));
    ASSERT_TRUE(page);
    const QString outerA = host("AUSSEN/A.DOC");

    struct Case {
        const char* what;
        QStringList drop;
        int answer;            // 0: no question expected
        bool failure;          // a failure box expected
        QByteArray contentOfA; // A.DOC in the directory afterwards
    };
    const QList<Case> cases = {
        {"existing name, No keeps the file", {outerA}, ui::id::NO, false, "alt"},
        {"a file of the directory onto itself", {texts("A.DOC")}, 0, false, "alt"},
        {"the same file by its Windows path", {QStringLiteral("c:\\projekte\\nord\\texte\\a.doc")}, 0, false, "alt"},
        {"a new name is copied without a question", {host("AUSSEN/B.DOC")}, 0, false, "alt"},
        {"a missing file is reported", {host("AUSSEN/FEHLT.DOC")}, 0, true, "alt"},
        {"existing name, Yes replaces it", {outerA}, ui::id::YES, false, "neuer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.answer) // the existing file with its size, date and time
            ui.expectMessageContaining(QStringLiteral("Datei überschreiben?"), QStringLiteral("Datei \r\n\r\nA.DOC, 3 Bytes\r\n"),
                                       c.answer);
        if (c.failure)
            ui.expectMessageContaining(QStringLiteral("Datei kopieren"), QStringLiteral("konnte nicht nach"));
        page->DROP(c.drop);
        EXPECT_EQ(readHostFile(texts("A.DOC")), c.contentOfA);
        EXPECT_TRUE(ui.pending().isEmpty()) << ui.pendingDescription().toStdString();
    }
    EXPECT_EQ(readHostFile(texts("B.DOC")), QByteArray("bee"));
    EXPECT_EQ(page->listedNames(), (QStringList{"A.DOC", "B.DOC"}));
    // the overwrite question named the dropped file with its size
    bool named = false;
    for (const ui::Interaction& i : ui.journal())
        named = named || i.text.contains(QStringLiteral(" mit Datei \nC:\\AUSSEN\\A.DOC, 5 Bytes\n"));
    EXPECT_TRUE(named);

    // A drop of the desktop on the list.
    touch("AUSSEN/C.DOC", "cee");
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(host("AUSSEN/C.DOC"))});
    QWidget* target = page->currentView()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    delete mime;
    EXPECT_EQ(readHostFile(texts("C.DOC")), QByteArray("cee"));
    EXPECT_TRUE(page->listedNames().contains(QStringLiteral("C.DOC")));
}

} // namespace
} // namespace orbi::test
