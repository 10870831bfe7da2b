// The drawings page of the project window: the file list and its views, the drawing notes, the
// preview's file, deleting and copying drawings in, and opening drawings in the simulated AutoCAD.
#include "projects_fixture.h"

#include "projects/projektexplorer.h"
#include "projects/tab_zeichn.h"

#include "core/fun_ChkDB.h"
#include "core_ui/resourceclasses.h"
#include "maker/dbzeichn.h"
#include "platform/ui/listview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeView>

namespace orbi::test {
namespace {

using shell::TAB_ZEICHN;
using shell::WDTAPM;
using Kind = acadsim::JournalEntry::Kind;

// The page keeps its settings under these three keys of the current user's registry. The tests
// write them before a page opens to preset its state, and read them back to see what a click
// stored: the note mode and the preview switch as numbers under the first, the view as a button
// name under the second, the file mask under the third.
const QString kTabKey = core::kRegistryKey + QStringLiteral("\\Projektmanager\\TabZeichnung");
const QString kViewKey = core::kRegistryKey + QStringLiteral("\\Projektmanager\\Ansicht");
const QString kTypeKey = core::kRegistryKey + QStringLiteral("\\Projektmanager\\Dateityp");

// Helpers shared by the page tests. They drive the page through its public methods and its named
// controls, while noteRecords() reads the notes through a table object of its own, so a test
// compares what was really written and not what the page still holds in its field.
class DrawingsPageTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as in any derived SetUp. The drawings page is registered
        // here so that it is known before a test opens a project window and asks for the page by
        // its symbol.
        ProjectsTest::SetUp();
        shell::REGISTERDRAWINGSPAGE();
    }

    // Opens the project and brings its drawings page to the front.
    TAB_ZEICHN* openPage(const QString& project, const QString& page = QStringLiteral("Zeichnungen"),
                         const QString& file = QString())
    {
        // Returns null when the project has no window or when the page under the symbol is of
        // another class, so each caller asserts the result before using it. For a project that is
        // already open the same page object comes back, which the test on switching between two
        // projects relies on.
        main->DATEIPROJEKTBEARBEITEN(project, page, file);
        WDTAPM* w = windowOf(project);
        if (!w)
            return nullptr;
        // The tab is chosen explicitly, whatever page name went to the call above, so the page is
        // in front in either case.
        w->TAB_PROJEKTE()->SELECTTAB(QStringLiteral("ZEICHNUNGEN"));
        return qobject_cast<TAB_ZEICHN*>(w->page(QStringLiteral("ZEICHNUNGEN")));
    }

    void setModified(const char* rel, const QDate& date, const QTime& time = QTime(10, 0))
    {
        // setFileTime needs an open file. ReadWrite leaves the content alone, whereas plain
        // WriteOnly would truncate it and upset the tests that compare sizes or bytes. The ASSERT
        // macros leave only this helper on failure, not the calling test.
        QFile f(host(rel));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(date, time), QFileDevice::FileModificationTime));
    }

    static QStringList dates(TAB_ZEICHN* page)
    {
        // The texts come in the order shown, as dd.MM.yyyy, so a position in this list is also the
        // row number to give to SELECTDATE.
        QStringList out;
        for (int i = 0; i < page->dateList()->topLevelItemCount(); ++i)
            out << page->dateList()->topLevelItem(i)->text(0);
        return out;
    }
    static QPlainTextEdit* note(TAB_ZEICHN* page) { return page->control<QPlainTextEdit>(QStringLiteral("ZINFO")); }
    static bool enabled(TAB_ZEICHN* page, const char* name)
    {
        // A control that is not found counts as disabled. A test that expects false therefore
        // depends on the name being spelled as the page spells it.
        QWidget* w = page->control(QString::fromLatin1(name));
        return w && w->isEnabled();
    }
    static void click(TAB_ZEICHN* page, const char* name)
    {
        // Looking the control up as QAbstractButton lets one helper serve push buttons, radio
        // buttons and check boxes. click() toggles a check box, so two calls bring it back to
        // where it was, and it does nothing on a disabled button.
        auto* b = page->control<QAbstractButton>(QString::fromLatin1(name));
        ASSERT_TRUE(b);
        b->click();
    }
    // Types a note as the user does, then leaves the field.
    static void type(TAB_ZEICHN* page, const QString& text)
    {
        QPlainTextEdit* edit = note(page);
        // setPlainText works on a read-only field too, so without this check a test could put in a
        // note that no user could have typed.
        ASSERT_FALSE(edit->isReadOnly());
        // This replaces the whole text but does not move the focus. The save comes from the test's
        // next step, such as focusing another widget, choosing another drawing or calling
        // SAVENOTE.
        edit->setPlainText(text);
    }

    // The records of the notes table: "name|date|note" in key order.
    QStringList noteRecords() const
    {
        // A fresh table object is opened for each call. A record without a date gives an empty
        // middle part, so "A.DWG||Text" is the general note of a drawing and "A.DWG|20200501|Text"
        // the note for its state of 1 May 2020.
        maker::DBZEICHN t;
        QStringList out;
        for (t.GOTOP(); !t.EOF_(); t.SKIP(1))
            out << t.FIELDGET(QStringLiteral("Z_NAME")).toString().trimmed() + QLatin1Char('|')
                    + t.FIELDGET(QStringLiteral("D_BEARB")).toDate().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('|')
                    + t.FIELDGET(QStringLiteral("ZINFO")).toString();
        return out;
    }
};

// ---- the notes table ----------------------------------------------------------------------------

TEST_F(DrawingsPageTest, TheNotesTableIsCreatedWhenMissingAndKeyedByProjectNameAndDate)
{
    // The file must be missing beforehand, or its existence after the call would prove nothing.
    const QString file = host("PLANUNG/DBK/DBZEICHN.DBF");
    ASSERT_FALSE(QFile::exists(file));
    core::CHKZEICHNUNGSDB();
    EXPECT_TRUE(QFile::exists(file));

    maker::DBZEICHN t;
    ASSERT_TRUE(t.USED());
    EXPECT_EQ(t.ORDERNAME(t.INDEXORD()), QStringLiteral("DBZEICHN"));
    // The key has 80 characters: the project number right-aligned in 8, the name in upper case
    // padded to 64, and the date as yyyyMMdd in 8. For project 12 that means six blanks before the
    // "12".
    EXPECT_EQ(maker::DBZEICHN::RECORDKEY(12, QStringLiteral("Plan.dwg"), QDate(2021, 3, 4)),
              QStringLiteral("      12") + QStringLiteral("PLAN.DWG").leftJustified(64) + QStringLiteral("20210304"));
    // A missing date takes eight blanks instead of shortening the key. Blanks sort before digits,
    // so the general record of a drawing stands ahead of its dated ones.
    EXPECT_EQ(maker::DBZEICHN::RECORDKEY(12, QStringLiteral("Plan.dwg"), QDate()).right(8), QString(8, QLatin1Char(' ')));

    // A name longer than the field is cut: two names alike up to the cut share one key.
    const QString longA = QString(70, QLatin1Char('a')) + QStringLiteral("1.DWG");
    // The names differ only in their 71st character, which lies beyond the 64 that the key keeps,
    // and in case, which the key levels. Both differences must vanish for the keys to be equal.
    const QString longB = QString(70, QLatin1Char('A')) + QStringLiteral("2.DWG");
    EXPECT_EQ(maker::DBZEICHN::DRAWINGKEY(1, longA), maker::DBZEICHN::DRAWINGKEY(1, longB));

    // Stored records are found by their whole key only, and the scope keeps to one drawing.
    for (const auto& [name, date] : QList<QPair<QString, QDate>>{{QStringLiteral("A.DWG"), QDate(2020, 1, 1)},
                                                                 {QStringLiteral("A.DWG"), QDate()},
                                                                 {QStringLiteral("AB.DWG"), QDate()}}) {
        // Three records for project 7: A.DWG with a date, A.DWG without one, and AB.DWG as a
        // neighbour that must stay out of A.DWG's scope.
        ASSERT_TRUE(t.APPEND());
        t.FIELDPUT(QStringLiteral("P_NR"), 7);
        t.FIELDPUT(QStringLiteral("Z_NAME"), name);
        t.FIELDPUT(QStringLiteral("D_BEARB"), date);
        ASSERT_TRUE(t.SAVERECORD());
    }
    // The lower-case name still finds the record, because RECORDKEY turns it into upper case. The
    // next two searches each change one part, the date by a day and then the project number, and
    // must find nothing, not even the nearest record.
    EXPECT_TRUE(t.SEEKEXACT(maker::DBZEICHN::RECORDKEY(7, QStringLiteral("a.dwg"), QDate(2020, 1, 1))));
    EXPECT_FALSE(t.SEEKEXACT(maker::DBZEICHN::RECORDKEY(7, QStringLiteral("A.DWG"), QDate(2020, 1, 2))));
    EXPECT_FALSE(t.SEEKEXACT(maker::DBZEICHN::RECORDKEY(8, QStringLiteral("A.DWG"), QDate())));
    // DRAWINGKEY is the record key without its date, so as a scope it takes in each date of one
    // drawing, the blank one included. Here that makes two records, and AB.DWG is left out.
    t.SETSCOPE(maker::DBZEICHN::DRAWINGKEY(7, QStringLiteral("A.DWG")));
    int inScope = 0;
    for (bool more = t.SCOPETOP(); more; more = t.SCOPESKIP())
        ++inScope;
    EXPECT_EQ(inScope, 2);
    // With a scope that matches nothing, SCOPETOP must answer false and leave the table at its
    // end, so that a caller does not go on reading a record that belongs to another drawing.
    t.SETSCOPE(QStringLiteral("XXXXXXXXXXXXXXXXXX"));
    EXPECT_FALSE(t.SCOPETOP());
    EXPECT_TRUE(t.EOF_());
}

TEST_F(DrawingsPageTest, ANotesTableWhoseIndexFileWentGetsItsOrderBackWithoutAnError)
{
    core::CHKZEICHNUNGSDB();
    {
        // The table object lives only in this block. It has to be gone before the index file is
        // removed below, because an open table would still hold that file.
        maker::DBZEICHN t;
        ASSERT_TRUE(t.APPEND());
        t.FIELDPUT(QStringLiteral("P_NR"), 7);
        t.FIELDPUT(QStringLiteral("Z_NAME"), QStringLiteral("A.DWG"));
        t.FIELDPUT(QStringLiteral("ZINFO"), QStringLiteral("Notiz"));
        ASSERT_TRUE(t.SAVERECORD());
    }
    // what a reorganisation leaves: the table and its notes, no index file
    ASSERT_TRUE(QFile::remove(host("PLANUNG/DBK/DBZEICHN.CDX")));
    QStringList errors;
    // The handler is put in before the table is opened, since opening is where an error would be
    // raised. It collects the messages in errors, which is declared first and so outlives the
    // guard that refers to it.
    auto handler = maker::MYSERVER::errorHandler().scoped([&errors](const xbase::Error& e, const QString&) { errors << e.message(); });
    maker::DBZEICHN t;
    ASSERT_TRUE(t.USED());
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(t.ORDERNAME(t.INDEXORD()), QStringLiteral("DBZEICHN"));
    // The record was stored without a date, so the search key is built with an empty QDate. A
    // successful search also places the table on the record, and the note is then read from there.
    EXPECT_TRUE(t.SEEKEXACT(maker::DBZEICHN::RECORDKEY(7, QStringLiteral("A.DWG"), QDate())));
    EXPECT_EQ(t.FIELDGET(QStringLiteral("ZINFO")).toString(), QStringLiteral("Notiz"));
}

TEST_F(DrawingsPageTest, ABrokenNotesTableIsReportedAndKept)
{
    // The content is no valid table header, so opening has to fail. The same text is compared byte
    // for byte at the end, which shows that the failed opening did not replace the file with a
    // new, empty table.
    ASSERT_TRUE(writeHostFile(host("PLANUNG/DBK/DBZEICHN.DBF"), "no table at all"));
    QStringList errors;
    auto handler = maker::MYSERVER::errorHandler().scoped([&errors](const xbase::Error& e, const QString&) { errors << e.message(); });
    {
        // The block ends the table object before the file is read back, so anything it might write
        // on closing would be seen as well.
        maker::DBZEICHN t;
        EXPECT_FALSE(t.USED());
    }
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_EQ(readHostFile(host("PLANUNG/DBK/DBZEICHN.DBF")), QByteArray("no table at all"));
}

// ---- list and views -------------------------------------------------------------------------------

TEST_F(DrawingsPageTest, TheListShowsTheFilesOfTheChosenTypeWithoutACountLimit)
{
    // The files mix upper and lower case in their names and extensions. The mask *.DWG has to
    // match both spellings, and the sorting must put "A.DWG" before "b.dwg" and "notiz.txt" before
    // "PLAN.DXF" regardless of case.
    addProject(QStringLiteral("Nord"));
    touch("PROJEKTE/Nord/CAD/b.dwg", "12345");
    touch("PROJEKTE/Nord/CAD/A.DWG", "1");
    touch("PROJEKTE/Nord/CAD/PLAN.DXF");
    touch("PROJEKTE/Nord/CAD/notiz.txt");
    // The time has distinct hour, minute and second so that the row text below shows each part in
    // its place. The five bytes of content give the "5 Bytes" of the same row.
    setModified("PROJEKTE/Nord/CAD/b.dwg", QDate(2021, 2, 3), QTime(4, 5, 6));
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->PFAD(), QStringLiteral("C:\\PROJEKTE\\Nord\\CAD\\"));
    EXPECT_EQ(page->TYP(), QStringLiteral("*.DWG"));
    EXPECT_EQ(page->fileList()->names(), (QStringList{"A.DWG", "b.dwg"}));
    EXPECT_EQ(page->fileList()->rowTexts(1), (QStringList{"b.dwg", "5 Bytes", "03.02.2021", "04:05:06"}));
    EXPECT_EQ(page->fileList()->columnCaptions(), (QStringList{"Name", "Größe", "Geändert am", "Geändert um"}));
    // The size header sorts by number, largest first when clicked twice.
    page->fileList()->detailsView()->sortByColumn(1, Qt::DescendingOrder);
    EXPECT_EQ(page->fileList()->names(), (QStringList{"b.dwg", "A.DWG"}));
    // The order goes back to the name column, because the name lists expected in the cases below
    // are in ascending order by name.
    page->fileList()->detailsView()->sortByColumn(0, Qt::AscendingOrder);

    // The type box: the mask is stored and the buttons follow it.
    struct Case {
        const char* mask;
        QStringList names;
        bool neu, zuordnen, preview;
    };
    // The mask decides on three controls. PB_NEU is off for *.DXF alone, while PBZUORDNEN and the
    // preview box are on for *.DWG alone. The *.DWG case comes last, so the part after the loop
    // starts with all three switched on.
    for (const Case& c : {Case{"*.DXF", {"PLAN.DXF"}, false, false, false},
                          Case{"*.TCD", {}, true, false, false},
                          Case{"*.*", {"A.DWG", "b.dwg", "notiz.txt", "PLAN.DXF"}, true, false, false},
                          Case{"*.DWG", {"A.DWG", "b.dwg"}, true, true, true}}) {
        // setCbTyp puts the mask into the box and LISTBOXSELECT does what a choice by the user
        // sets off: it refills the list, switches the buttons and stores the mask. The tests call
        // the two as a pair.
        page->setCbTyp(QString::fromLatin1(c.mask));
        page->LISTBOXSELECT();
        EXPECT_EQ(page->fileList()->names(), c.names) << c.mask;
        EXPECT_EQ(enabled(page, "PB_NEU"), c.neu) << c.mask;
        EXPECT_EQ(enabled(page, "PBZUORDNEN"), c.zuordnen) << c.mask;
        EXPECT_EQ(enabled(page, "CHKVORANSICHT"), c.preview) << c.mask;
        EXPECT_EQ(maker::RegistryReadString(QStringLiteral("CU"), kTypeKey, QStringLiteral("Zeichnungen")),
                  QString::fromLatin1(c.mask));
    }

    // "*.*" stored: shown again, "&Zuordnen" is on but the preview box off.
    maker::RegistryWrite(QStringLiteral("CU"), kTypeKey, QStringLiteral("Zeichnungen"), QStringLiteral("*.*"));
    // Hiding and showing makes the page read the stored mask again. This path differs from
    // choosing "*.*" in the box, where PBZUORDNEN went off in the loop above; after showing, it is
    // on.
    page->hide();
    page->show();
    EXPECT_EQ(page->TYP(), QStringLiteral("*.*"));
    EXPECT_TRUE(enabled(page, "PBZUORDNEN"));
    EXPECT_FALSE(enabled(page, "CHKVORANSICHT"));

    // Far more than 255 files are all listed.
    for (int i = 0; i < 300; ++i)
        touch(QStringLiteral("PROJEKTE/Nord/CAD/X%1.DWG").arg(i, 3, 10, QLatin1Char('0')).toUtf8().constData());
    // The stored mask was "*.*", so the type is set back to drawings. The call to LISTBOXSELECT
    // also reads the folder again, since the 300 files were made behind the page's back. With
    // A.DWG and b.dwg that gives 302 rows.
    page->setCbTyp(QStringLiteral("*.DWG"));
    page->LISTBOXSELECT();
    EXPECT_EQ(page->fileList()->rowCount(), 302);
}

TEST_F(DrawingsPageTest, TheDrawingsListShowsEveryColumnWholeWithoutScrollingSideways)
{
    addProject(QStringLiteral("Nord"));
    touch("PROJEKTE/Nord/CAD/VORENTWURF.DWG", QByteArray(7457, 'x'));
    touch("PROJEKTE/Nord/CAD/ENTWURF.DWG", QByteArray(7457, 'x'));
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    page->VIEWDETAIL();
    // Pending events are handled first, so that the layout and the column widths have settled
    // before they are measured.
    QCoreApplication::processEvents();
    QTreeView* view = page->fileList()->detailsView();
    // 7457 bytes divided by 1024 are 7.28, shown with one decimal and a German comma as "7,3 KB".
    // The size column thus has a text of realistic width.
    EXPECT_EQ(page->fileList()->rowTexts(0).value(1), QStringLiteral("7,3 KB"));
    const QFontMetrics fm(view->header()->font());
    int total = 0;
    // Each column must be wider than its caption in the header's own font, so that no heading is
    // cut off. The sum is kept as well, because widening one column must not push the last one out
    // of the view.
    for (int c = 0; c < 4; ++c) {
        const QString caption = page->fileList()->columnCaptions().at(c);
        EXPECT_GT(view->columnWidth(c), fm.horizontalAdvance(caption)) << caption.toStdString();
        total += view->columnWidth(c);
    }
    // A total within the viewport width leaves nothing to scroll to. The check on the scroll bar
    // alone could pass even though the columns had been given more room than there is.
    EXPECT_LE(total, view->viewport()->width());
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    // sorted by another column, that column's arrow gets its room and the rest still fits
    view->sortByColumn(3, Qt::AscendingOrder);
    // The sum is taken afresh after the sorting, since the sort arrow moves to the fourth column
    // and the widths may be shared out differently.
    total = 0;
    for (int c = 0; c < 4; ++c)
        total += view->columnWidth(c);
    EXPECT_LE(total, view->viewport()->width());
}

TEST_F(DrawingsPageTest, OnlyTheViewButtonsStoreTheView)
{
    addProject(QStringLiteral("Nord"));
    touch("PROJEKTE/Nord/CAD/A.DWG");
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    // Nothing stored: the details.
    EXPECT_EQ(page->fileList()->view(), shell::DRAWINGFILELIST::Details);
    // The button group gives its choice as text, and "4" is the number that the list itself uses
    // for the details view.
    EXPECT_EQ(page->rbgAnsicht(), QStringLiteral("4"));

    struct Case {
        const char* button;
        int view;
    };
    // Each button sets three things that must agree: the view of the list, the value of the group,
    // and the stored setting. The setting holds the name of the button, such as "RB_KLEIN", and
    // not the number 2.
    for (const Case& c : {Case{"RB_GROSS", 1}, Case{"RB_KLEIN", 2}, Case{"RB_LISTE", 3}, Case{"RB_DETAIL", 4}}) {
        click(page, c.button);
        EXPECT_EQ(page->fileList()->view(), c.view) << c.button;
        EXPECT_EQ(page->rbgAnsicht(), QString::number(c.view));
        EXPECT_EQ(maker::RegistryReadString(QStringLiteral("CU"), kViewKey, QStringLiteral("Zeichnungen")),
                  QString::fromLatin1(c.button));
    }
    // This leaves RB_LISTE in the registry as the value to compare with. Whatever follows may
    // change the view on screen but not this entry.
    click(page, "RB_LISTE");
    // The context menu's views, the preview box and the note buttons change no stored view.
    page->contextMenu()->COMMAND(shell::PM_MENU::IDM_ICONS);
    // The list really does change to the large icons here. Without this check the unchanged
    // registry value could simply mean that the menu command did nothing.
    EXPECT_EQ(page->fileList()->view(), 1);
    click(page, "CHKVORANSICHT");
    click(page, "RDBGESAMT");
    click(page, "RDBDETAIL");
    EXPECT_EQ(maker::RegistryReadString(QStringLiteral("CU"), kViewKey, QStringLiteral("Zeichnungen")),
              QStringLiteral("RB_LISTE"));
    // Showing the page again brings back the stored view, so the large icons picked from the menu
    // last only until then.
    page->hide();
    page->show();
    EXPECT_EQ(page->fileList()->view(), shell::DRAWINGFILELIST::List);
    EXPECT_TRUE(page->control<QRadioButton>(QStringLiteral("RB_LISTE"))->isChecked());
}

// ---- notes ------------------------------------------------------------------------------------------

TEST_F(DrawingsPageTest, TheNotesFollowTheDrawingsAndTheirDates)
{
    addProject(QStringLiteral("Nord"));
    for (const char* f : {"PROJEKTE/Nord/CAD/A.DWG", "PROJEKTE/Nord/CAD/B.DWG", "PROJEKTE/Nord/CAD/C.DWG"})
        touch(f);
    touch("PROJEKTE/Nord/CAD/PLAN.DXF");
    // A fixed date for A.DWG makes its first dated record predictable. The other two drawings keep
    // the time of their creation, and the test does not look at their dates.
    setModified("PROJEKTE/Nord/CAD/A.DWG", QDate(2020, 5, 1));
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    // An empty note field says why it is empty.
    EXPECT_EQ(note(page)->placeholderText(), QStringLiteral("Bitte wählen Sie eine Zeichnung."));
    // One dated and one general record per DWG file, none for others; a second pass adds nothing.
    EXPECT_EQ(noteRecords().size(), 6);
    // Three drawings with two records each make six, and the DXF file gets none. The refresh goes
    // over the same files again and must find those records by key instead of adding them a second
    // time.
    page->REFRESHPAGE();
    EXPECT_EQ(noteRecords().size(), 6);

    // A new modification date adds one dated record; the older one and its note stay.
    page->SELECTFILE(QStringLiteral("A.DWG"));
    click(page, "RDBDETAIL");
    EXPECT_EQ(dates(page), QStringList{QStringLiteral("01.05.2020")});
    EXPECT_TRUE(note(page)->toPlainText().isEmpty()); // no note until a date is picked
    EXPECT_TRUE(note(page)->isReadOnly());
    EXPECT_EQ(note(page)->placeholderText(), QStringLiteral("Bitte wählen Sie ein Änderungsdatum."));
    // Choosing the date is what opens the field for writing in this mode. The placeholder changes
    // from asking for a date to inviting a note, which tells an empty note from a missing choice.
    page->SELECTDATE(0);
    EXPECT_EQ(note(page)->placeholderText(),
              QStringLiteral("Keine Notiz zu diesem Änderungsdatum - hier können Sie eine schreiben."));
    type(page, QStringLiteral("Erster Stand"));
    // The new date lies before the first one. A different date is enough for a new record, even an
    // older one, and the list shows the dates in ascending order, so 01.04.2020 moves to row 0 and
    // the noted date to row 1.
    setModified("PROJEKTE/Nord/CAD/A.DWG", QDate(2020, 4, 1));
    page->REFRESHPAGE();
    // The refresh left the typed note where it was.
    EXPECT_EQ(note(page)->toPlainText(), QStringLiteral("Erster Stand"));
    page->SELECTFILE(QStringLiteral("A.DWG"));
    EXPECT_EQ(dates(page), (QStringList{"01.04.2020", "01.05.2020"}));
    // Six records and the one for the new date make seven. The general record of A.DWG is already
    // there and is not added again.
    EXPECT_EQ(noteRecords().size(), 7);
    EXPECT_TRUE(noteRecords().contains(QStringLiteral("A.DWG|20200501|Erster Stand")));
    // The date's icon tells whether it has a note.
    auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    // QIcon has no comparison of its own, so both icons are drawn at 16 by 16 and compared as
    // images. Row 1 has the typed note and shows the information icon, while row 0 has none and
    // shows the question mark.
    EXPECT_EQ(image(page->dateList()->topLevelItem(1)->icon(0)), image(core::ICOINFO()));
    EXPECT_EQ(image(page->dateList()->topLevelItem(0)->icon(0)), image(core::ICOQUESTION()));

    // Overview: the general note at once, for any date as well.
    click(page, "RDBGESAMT");
    // Mode 2 is the general note of a drawing. It needs no date, so the note can be typed straight
    // after the click.
    EXPECT_EQ(page->NDETAILINFO(), 2);
    type(page, QStringLiteral("Allgemein A"));
    // Choosing B.DWG first stores the text typed for A.DWG and then shows B's empty note. In the
    // other order the text would be lost or end up with B.
    page->SELECTFILE(QStringLiteral("B.DWG"));
    EXPECT_TRUE(note(page)->toPlainText().isEmpty());
    EXPECT_EQ(note(page)->placeholderText(), QStringLiteral("Keine Notiz zu dieser Zeichnung - hier können Sie eine schreiben."));
    type(page, QStringLiteral("Allgemein B"));
    page->SELECTFILE(QStringLiteral("A.DWG"));
    EXPECT_EQ(note(page)->toPlainText(), QStringLiteral("Allgemein A"));
    // Row 1 is the date that has "Erster Stand" as its note. In this mode the field must go on
    // showing the general note in spite of the chosen date.
    page->SELECTDATE(1);
    EXPECT_EQ(note(page)->toPlainText(), QStringLiteral("Allgemein A"));
    EXPECT_EQ(maker::RegistryReadInt(QStringLiteral("CU"), kTabKey, QStringLiteral("Detailinfo")), 2);
    EXPECT_TRUE(noteRecords().contains(QStringLiteral("A.DWG||Allgemein A")));
    EXPECT_TRUE(noteRecords().contains(QStringLiteral("B.DWG||Allgemein B")));
    EXPECT_TRUE(noteRecords().contains(QStringLiteral("A.DWG|20200501|Erster Stand")));
}

TEST_F(DrawingsPageTest, ATypedNoteIsSavedToItsDrawingWhateverHappensInBetween)
{
    addProject(QStringLiteral("Nord"));
    touch("PROJEKTE/Nord/CAD/A.DWG");
    touch("PROJEKTE/Nord/CAD/B.DWG");
    // The mode is written before the page opens, so the page starts with the general note and its
    // radio button is already pressed.
    maker::RegistryWrite(QStringLiteral("CU"), kTabKey, QStringLiteral("Detailinfo"), 2);
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->control<QRadioButton>(QStringLiteral("RDBGESAMT"))->isChecked());
    page->SELECTFILE(QStringLiteral("A.DWG"));
    // A widget gets the keyboard focus only in an active window. Without this call setFocus would
    // have no visible effect, and the test could not tell typing from having left the field.
    QApplication::setActiveWindow(main.get());
    note(page)->setFocus();
    ASSERT_TRUE(note(page)->hasFocus());
    type(page, QStringLiteral("Für A"));
    // Repaints, refreshes and table moves while the field has the focus change nothing of it.
    page->repaint();
    page->REFRESHPAGE();
    // The page's own table is moved off the record of A.DWG on purpose. The later save must
    // therefore look its record up by drawing and must not write to wherever the table happens to
    // stand.
    page->notesTable()->GOTOP();
    page->notesTable()->SKIP(3);
    EXPECT_TRUE(note(page)->hasFocus());
    EXPECT_EQ(note(page)->toPlainText(), QStringLiteral("Für A"));
    // While the field has the focus the text is only on screen; the record of A.DWG is still
    // empty. This also shows that the refresh above did not save it early.
    EXPECT_TRUE(noteRecords().contains(QStringLiteral("A.DWG||")));
    // Leaving the field saves it to A's general note.
    page->fileList()->activeView()->setFocus();
    EXPECT_FALSE(note(page)->hasFocus());
    EXPECT_TRUE(noteRecords().contains(QStringLiteral("A.DWG||Für A")));
    // The note of B.DWG is checked too, because a save to the wrong record would be easy to miss
    // if only A's record were looked at.
    EXPECT_TRUE(noteRecords().contains(QStringLiteral("B.DWG||")));

    // A note typed and then left by choosing another drawing goes to the first.
    type(page, QStringLiteral("Noch für A"));
    page->SELECTFILE(QStringLiteral("B.DWG"));
    EXPECT_TRUE(noteRecords().contains(QStringLiteral("A.DWG||Noch für A")));
    EXPECT_TRUE(noteRecords().contains(QStringLiteral("B.DWG||")));

    // No note mode stored at all: no button pressed, a drawing shows no note, a date the general.
    maker::RegistryWrite(QStringLiteral("CU"), kTabKey, QStringLiteral("Detailinfo"), 0);
    // The windows are closed and the closing is carried through by flush(), so that the next
    // openPage builds a new page that reads the changed mode. The old page pointer must not be
    // used after this.
    main->closeChildWindows();
    flush();
    page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->rbgDetail(), QString());
    page->SELECTFILE(QStringLiteral("A.DWG"));
    EXPECT_TRUE(note(page)->toPlainText().isEmpty());
    page->SELECTDATE(0);
    EXPECT_EQ(note(page)->toPlainText(), QStringLiteral("Noch für A"));
}

TEST_F(DrawingsPageTest, AProjectShowsOnlyItsOwnNotesAndNothingBeforeADrawingIsChosen)
{
    // A project with a noted drawing, whose notes come first in the table, beside a new one
    // without any drawing.
    addProject(QStringLiteral("Am Mühlbach"));
    touch("PROJEKTE/Am Mühlbach/CAD/ENTWURF.DWG");
    addProject(QStringLiteral("Ortskern"));
    maker::RegistryWrite(QStringLiteral("CU"), kTabKey, QStringLiteral("Detailinfo"), 2);
    ui::TestResponder ui;
    TAB_ZEICHN* muehlbach = openPage(QStringLiteral("Am Mühlbach"));
    ASSERT_TRUE(muehlbach);
    muehlbach->SELECTFILE(QStringLiteral("ENTWURF.DWG"));
    type(muehlbach, QStringLiteral("Übersicht Entwurf"));
    // Nothing here takes the focus or changes the drawing, so the note is saved by an explicit
    // call before the records are read.
    muehlbach->SAVENOTE();
    // This list is the reference for the rest of the test. Nothing done on the page of the empty
    // project may alter it, either by changing a note or by adding a record.
    const QStringList stored = noteRecords();
    ASSERT_EQ(stored.first(), QStringLiteral("ENTWURF.DWG||Übersicht Entwurf"));

    // The new project's page, on its own and beside the other one, after a restart as well: the
    // note field is empty in either mode and takes nothing.
    for (const bool besides : {true, false}) {
        SCOPED_TRACE(besides ? "beside the other project" : "after a restart");
        // The first pass runs with the other project's window still open and the second with all
        // windows closed before. From then on the pointer muehlbach is no longer valid, and it is
        // fetched again further down before its next use.
        if (!besides) {
            main->closeChildWindows();
            flush();
        }
        TAB_ZEICHN* ortskern = openPage(QStringLiteral("Ortskern"));
        ASSERT_TRUE(ortskern);
        EXPECT_EQ(ortskern->control<QLabel>(QStringLiteral("FTNAME"))->text(), QStringLiteral("<Zeichnung wählen>"));
        EXPECT_EQ(note(ortskern)->toPlainText(), QString());
        EXPECT_TRUE(note(ortskern)->isReadOnly());
        // Both modes are tried because they look for a note in different ways, one by date and the
        // other by drawing alone. With no drawing chosen, neither has anything to look for.
        for (const char* mode : {"RDBDETAIL", "RDBGESAMT"}) {
            click(ortskern, mode);
            EXPECT_EQ(note(ortskern)->toPlainText(), QString()) << mode;
            EXPECT_TRUE(note(ortskern)->isReadOnly()) << mode;
            // Text put into the field all the same is saved nowhere.
            note(ortskern)->setPlainText(QStringLiteral("Irrläufer"));
            // The read-only state stops the user but not setPlainText, so SAVENOTE has to refuse
            // by itself when no drawing is chosen.
            ortskern->SAVENOTE();
            EXPECT_EQ(noteRecords(), stored) << mode;
        }
    }

    // Switching between the two projects' windows carries no note across.
    main->closeChildWindows();
    flush();
    TAB_ZEICHN* ortskern = openPage(QStringLiteral("Ortskern"));
    ASSERT_TRUE(ortskern);
    muehlbach = openPage(QStringLiteral("Am Mühlbach"));
    ASSERT_TRUE(muehlbach);
    muehlbach->SELECTFILE(QStringLiteral("ENTWURF.DWG"));
    EXPECT_EQ(note(muehlbach)->toPlainText(), QStringLiteral("Übersicht Entwurf"));
    // As in the focus test, the window must be active before setFocus works, so that the switch to
    // the other project really takes the focus out of this field.
    QApplication::setActiveWindow(main.get());
    note(muehlbach)->setFocus();
    type(muehlbach, QStringLiteral("Übersicht Entwurf, ergänzt"));
    // The open project is brought to the front and its page is the same object as before. The text
    // just typed belongs to the page left behind and has to be saved there on the way.
    ASSERT_EQ(openPage(QStringLiteral("Ortskern")), ortskern);
    EXPECT_EQ(note(ortskern)->toPlainText(), QString());
    EXPECT_EQ(noteRecords().first(), QStringLiteral("ENTWURF.DWG||Übersicht Entwurf, ergänzt"));
    // The same number of records means that the longer text replaced the old note and did not
    // create a second one.
    EXPECT_EQ(noteRecords().size(), stored.size());
}

// ---- preview ------------------------------------------------------------------------------------

TEST_F(DrawingsPageTest, TheSelectedDrawingGoesToThePreview)
{
    addProject(QStringLiteral("Nord"));
    touch("PROJEKTE/Nord/CAD/Plan.dwg");
    // The preview switch is stored as 1 before the page opens, so the box is ticked from the start
    // and a selection leads straight to the preview.
    maker::RegistryWrite(QStringLiteral("CU"), kTabKey, QStringLiteral("Voransicht"), 1);
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page && page->previewControl());
    EXPECT_TRUE(page->chkVoransicht());
    EXPECT_EQ(page->ocxPreview(), QString());
    page->SELECTFILE(QStringLiteral("Plan.dwg"));
    // The preview gets the full path in upper case, while the label beside it keeps the spelling
    // of the file on disk. The two expectations differ for that reason.
    EXPECT_EQ(page->ocxPreview(), QStringLiteral("C:\\PROJEKTE\\NORD\\CAD\\PLAN.DWG"));
    EXPECT_EQ(page->control<QLabel>(QStringLiteral("FTNAME"))->text(), QStringLiteral("Plan.dwg"));
    click(page, "CHKVORANSICHT"); // off: empty at once
    EXPECT_EQ(page->ocxPreview(), QString());
    EXPECT_EQ(maker::RegistryReadInt(QStringLiteral("CU"), kTabKey, QStringLiteral("Voransicht")), 0);
    click(page, "CHKVORANSICHT");
    // Ticking the box again loads the drawing that is still selected, with no new selection
    // needed.
    EXPECT_EQ(page->ocxPreview(), QStringLiteral("C:\\PROJEKTE\\NORD\\CAD\\PLAN.DWG"));
    page->SELECTFILE(QString()); // a click beside the items keeps the drawing but disables opening
    EXPECT_FALSE(enabled(page, "PB_BEARBEITEN"));
    // The drawing deleted behind the page's back: the preview empties when the list follows.
    QFile::remove(host("PROJEKTE/Nord/CAD/Plan.dwg"));
    // The page learns of the deletion only when it reads the folder again. The drawing is then no
    // longer in the list, so both the preview and the label go back to the state without a choice.
    page->REFRESHPAGE();
    EXPECT_EQ(page->ocxPreview(), QString());
    EXPECT_EQ(page->control<QLabel>(QStringLiteral("FTNAME"))->text(), QStringLiteral("<Zeichnung wählen>"));
}

TEST_F(DrawingsPageTest, WithoutThePreviewComponentThePageWarnsAndWorksOn)
{
    addProject(QStringLiteral("Nord"));
    touch("PROJEKTE/Nord/CAD/A.DWG");
    touch("PLANUNG/DBK/dwgthumbnail.ocx");
    // The fault is switched on before the page opens, because the page creates its preview
    // component while opening and the message appears within that call. The expected message is
    // announced beforehand for the same reason.
    core::previewComponentFault().install(true);
    ui::TestResponder ui;
    ui.expectMessageContaining(QStringLiteral("DWG-Voransicht - Systemfehler"),
                               QStringLiteral("'regsvr32 dwgthumbnail.ocx' und drücken Sie dann die Eingabe-Taste"));
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    // There is no preview control at all in this case, so code that works with the preview has to
    // allow for null. Choosing a drawing must still enable the edit button.
    EXPECT_FALSE(page->previewControl());
    page->SELECTFILE(QStringLiteral("A.DWG"));
    EXPECT_TRUE(enabled(page, "PB_BEARBEITEN"));
}

// ---- deleting and copying in ---------------------------------------------------------------------

TEST_F(DrawingsPageTest, DeletingAsksAndRemovesTheFileByItsRealName)
{
    addProject(QStringLiteral("Nord"));
    // The square brackets have a special meaning in wildcard patterns. The file has to be deleted
    // by its literal name, and the second drawing, with a similar name, has to survive.
    touch("PROJEKTE/Nord/CAD/Plan [1].dwg");
    touch("PROJEKTE/Nord/CAD/PLAN.DWG");
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    shell::PM_MENU* menu = page->contextMenu();
    // Nothing selected: the item is off and the command does nothing.
    page->contextMenu();
    page->fileList()->select(QString());
    // This raises the list's signal as a right click would. The menu sets its items while it
    // opens, so it has to be opened before the state of an item is read, and it is hidden again at
    // once.
    QMetaObject::invokeMethod(page->fileList(), "contextMenuWanted", Q_ARG(QPoint, QPoint()));
    menu->hide();
    EXPECT_FALSE(menu->isItemEnabled(shell::PM_MENU::IDM_LOESCHEN));
    // No message is announced for this call: without a selection the command must return before it
    // asks anything.
    page->PB_LOESCHEN();

    page->SELECTFILE(QStringLiteral("Plan [1].dwg"));
    QMetaObject::invokeMethod(page->fileList(), "contextMenuWanted", Q_ARG(QPoint, QPoint()));
    menu->hide();
    EXPECT_TRUE(menu->isItemEnabled(shell::PM_MENU::IDM_LOESCHEN));
    const QString text = QStringLiteral("Wollen Sie die Zeichnung\r\nC:\\PROJEKTE\\Nord\\CAD\\Plan [1].dwg\r\nwirklich löschen?");
    // The question names the full path in the file's own spelling. Each answer is announced just
    // before the command it belongs to, first No, which must leave the file and the list as they
    // are.
    ui.expectMessage(QStringLiteral("Zeichnung löschen"), text, ui::id::NO);
    page->PB_LOESCHEN();
    EXPECT_TRUE(QFile::exists(host("PROJEKTE/Nord/CAD/Plan [1].dwg")));
    EXPECT_EQ(page->fileList()->rowCount(), 2);

    ui.expectMessage(QStringLiteral("Zeichnung löschen"), text, ui::id::YES);
    page->PB_LOESCHEN();
    EXPECT_FALSE(QFile::exists(host("PROJEKTE/Nord/CAD/Plan [1].dwg")));
    EXPECT_TRUE(QFile::exists(host("PROJEKTE/Nord/CAD/PLAN.DWG")));
    EXPECT_EQ(page->fileList()->names(), QStringList{QStringLiteral("PLAN.DWG")});
    // The deleted drawing was the selected one, so nothing is selected afterwards and there is
    // nothing to edit, though another drawing is still in the list.
    EXPECT_FALSE(enabled(page, "PB_BEARBEITEN"));
    // Its notes stay.
    EXPECT_TRUE(noteRecords().contains(QStringLiteral("Plan [1].dwg||")));
    const QList<ui::Interaction> boxes = ui.journal(ui::InteractionKind::MessageBox);
    ASSERT_FALSE(boxes.isEmpty());
    // DEFBUTTON2 makes No the default button, so pressing Enter without reading the question does
    // not delete the drawing.
    EXPECT_EQ(boxes.last().boxType, ui::mb::YESNO | ui::mb::ICONQUESTION | ui::mb::DEFBUTTON2);
}

TEST_F(DrawingsPageTest, CopyingInAsksBeforeReplacingAndNeverCopiesAFileOntoItself)
{
    addProject(QStringLiteral("Nord"));
    touch("PROJEKTE/Nord/CAD/PLAN.DWG", "old drawing");
    touch("IMPORT/PLAN.DWG", "new drawing!");
    touch("IMPORT/NEU.DXF", "dxf");
    // Both files get fixed times and contents of different length, 12 and 11 bytes, so the
    // question below can be compared word for word and shows which file is which.
    setModified("IMPORT/PLAN.DWG", QDate(2022, 6, 7), QTime(8, 9, 10));
    setModified("PROJEKTE/Nord/CAD/PLAN.DWG", QDate(2019, 1, 2), QTime(3, 4, 5));
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);

    // A new file comes in without a question; the list shows it at once.
    EXPECT_EQ(page->IMPORTDWG({QStringLiteral("C:\\IMPORT\\NEU.DXF")}), 1);
    EXPECT_EQ(readHostFile(host("PROJEKTE/Nord/CAD/NEU.DXF")), QByteArray("dxf"));

    // An existing one: the question shows both files; No keeps the old one.
    const QString question = QStringLiteral("Datei \r\n\r\nPLAN.DWG, 11 Bytes\r\n02.01.2019, 03:04:05\r\n\r\n mit Datei "
                                            "\r\nC:\\IMPORT\\PLAN.DWG, 12 Bytes\r\n07.06.2022, 08:09:10\r\n\r\n überschreiben?");
    ui.expectMessage(QStringLiteral("Datei überschreiben?"), question, ui::id::NO);
    // IMPORTDWG returns the number of files copied. A refused replacement counts as 0, and the
    // same call answered with Yes gives 1.
    EXPECT_EQ(page->IMPORTDWG({QStringLiteral("C:\\IMPORT\\PLAN.DWG")}), 0);
    EXPECT_EQ(readHostFile(host("PROJEKTE/Nord/CAD/PLAN.DWG")), QByteArray("old drawing"));
    ui.expectMessage(QStringLiteral("Datei überschreiben?"), question, ui::id::YES);
    EXPECT_EQ(page->IMPORTDWG({QStringLiteral("C:\\IMPORT\\PLAN.DWG")}), 1);
    EXPECT_EQ(readHostFile(host("PROJEKTE/Nord/CAD/PLAN.DWG")), QByteArray("new drawing!"));

    // The drawing itself, by its own path in another spelling: nothing happens, nothing is asked.
    EXPECT_EQ(page->IMPORTDWG({QStringLiteral("c:\\projekte\\nord\\cad\\plan.dwg"), host("PROJEKTE/Nord/CAD/PLAN.DWG")}), 0);
    // The drawing was named twice, once as a DOS path in lower case and once as a path of the host
    // system. Both must be recognised as the target itself, since copying a file onto itself could
    // destroy its content.
    EXPECT_EQ(readHostFile(host("PROJEKTE/Nord/CAD/PLAN.DWG")), QByteArray("new drawing!"));
    // NEU.DXF lies in the folder as well but does not appear, because the list is still showing
    // the type *.DWG.
    EXPECT_EQ(page->fileList()->names(), QStringList{QStringLiteral("PLAN.DWG")});
}

TEST_F(DrawingsPageTest, SeveralDrawingsChosenInTheImportDialogComeInTogether)
{
    addProject(QStringLiteral("Nord"));
    touch("PROJEKTE/Nord/CAD/PLAN.DWG", "alt");
    touch("IMPORT/PLAN.DWG", "neu");
    touch("IMPORT/NEU.DXF", "dxf");
    touch("IMPORT/ZWEI.DWG", "zwei");
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    const QString title = QStringLiteral("Zeichnungen importieren");

    // cancelled: nothing happens
    ui.expectOpenFile(title, std::nullopt);
    page->LOADDWG();
    EXPECT_EQ(page->fileList()->names(), QStringList{QStringLiteral("PLAN.DWG")});

    // three at once; the existing one asks, and its No keeps it without stopping the others
    ui.expectOpenFiles(title, {host("IMPORT/NEU.DXF"), host("IMPORT/PLAN.DWG"), host("IMPORT/ZWEI.DWG")});
    // The question comes for the middle file of the three. Its three bytes "alt" are the file
    // already in the project, and the file after it proves that the loop goes on after a No.
    ui.expectMessageContaining(QStringLiteral("Datei überschreiben?"), QStringLiteral("PLAN.DWG, 3 Bytes"), ui::id::NO);
    page->LOADDWG();
    EXPECT_EQ(readHostFile(host("PROJEKTE/Nord/CAD/NEU.DXF")), QByteArray("dxf"));
    EXPECT_EQ(readHostFile(host("PROJEKTE/Nord/CAD/ZWEI.DWG")), QByteArray("zwei"));
    EXPECT_EQ(readHostFile(host("PROJEKTE/Nord/CAD/PLAN.DWG")), QByteArray("alt"));
    // Nothing announced may be left over, so the dialog and the question have both really
    // appeared.
    EXPECT_TRUE(ui.pending().isEmpty()) << ui.pendingDescription().toStdString();
    // the list shows what came in at once (the drawing type shown is DWG)
    EXPECT_EQ(page->fileList()->names(), (QStringList{QStringLiteral("PLAN.DWG"), QStringLiteral("ZWEI.DWG")}));

    // one file, chosen from the drawings' own folder: stays as it is, nothing asked
    ui.expectOpenFile(title, host("PROJEKTE/Nord/CAD/PLAN.DWG"));
    page->LOADDWG();
    EXPECT_EQ(readHostFile(host("PROJEKTE/Nord/CAD/PLAN.DWG")), QByteArray("alt"));
}

TEST_F(DrawingsPageTest, DroppedFilesAreCopiedInAndAFailureIsReported)
{
    addProject(QStringLiteral("Nord"));
    touch("IMPORT/B-PLAN.DWG", "dropped");
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->acceptDrops());

    // Both messages are announced before the drop, since they come up while DROP is still running.
    // The missing local file fails in copying, whereas the web address is turned away because it
    // is no local file.
    ui.expectMessageContaining(QStringLiteral("Datei kopieren"), QStringLiteral("FEHLT.DWG"));
    ui.expectMessageContaining(QStringLiteral("Zeichnung importieren"), QStringLiteral("https://example.org/X.DWG"));
    EXPECT_EQ(page->DROP({QUrl::fromLocalFile(host("IMPORT/B-PLAN.DWG")), QUrl::fromLocalFile(host("IMPORT/FEHLT.DWG")),
                          QUrl(QStringLiteral("https://example.org/X.DWG"))}),
              1);
    EXPECT_EQ(readHostFile(host("PROJEKTE/Nord/CAD/B-PLAN.DWG")), QByteArray("dropped"));
    EXPECT_EQ(page->fileList()->names(), QStringList{QStringLiteral("B-PLAN.DWG")});
    // The notes follow an import at once: the new drawing has its empty general record without a
    // further refresh.
    EXPECT_TRUE(noteRecords().contains(QStringLiteral("B-PLAN.DWG||")));
}

TEST_F(DrawingsPageTest, FilesDroppedOnTheListOrThePageAreCopiedIn)
{
    addProject(QStringLiteral("Nord"));
    touch("IMPORT/LISTE.DWG", "list");
    touch("IMPORT/SEITE.DWG", "page");
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    const auto dropOn = [](QWidget* target, const QString& file) {
        // The events hold only a pointer to the MIME data, so it has to live until both have been
        // sent. The enter event goes first and must be accepted, as Qt drops only on a target that
        // took the drag.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    };
    // in every view of the list, and beside it
    for (const char* button : {"RB_GROSS", "RB_DETAIL"}) {
        SCOPED_TRACE(button);
        click(page, button);
        // The copy from the previous pass is removed, so that each view has to bring the file in
        // by itself and no question about replacing it comes up.
        QFile::remove(host("PROJEKTE/Nord/CAD/LISTE.DWG"));
        // Item views receive their drag and drop events on the viewport and not on the outer
        // widget, so the events are sent there.
        dropOn(page->fileList()->activeView()->viewport(), host("IMPORT/LISTE.DWG"));
        EXPECT_EQ(readHostFile(host("PROJEKTE/Nord/CAD/LISTE.DWG")), QByteArray("list"));
    }
    dropOn(page, host("IMPORT/SEITE.DWG"));
    EXPECT_EQ(readHostFile(host("PROJEKTE/Nord/CAD/SEITE.DWG")), QByteArray("page"));
    EXPECT_EQ(page->fileList()->names(), (QStringList{"LISTE.DWG", "SEITE.DWG"}));
}

TEST_F(DrawingsPageTest, TheImportDialogCopiesTheChosenFile)
{
    addProject(QStringLiteral("Nord"));
    touch("IMPORT/X.DWG", "x");
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    ui.expectOpenFile(QStringLiteral("Zeichnungen importieren"), host("IMPORT/X.DWG"));
    // The import is started through the menu command here and by a direct call to LOADDWG further
    // down, so the wiring of the menu is covered too.
    page->contextMenu()->COMMAND(shell::PM_MENU::IDM_LOADDWG);
    EXPECT_TRUE(QFile::exists(host("PROJEKTE/Nord/CAD/X.DWG")));
    ui.expectOpenFile(QStringLiteral("Zeichnungen importieren"), std::nullopt);
    page->LOADDWG();
    EXPECT_EQ(page->fileList()->rowCount(), 1);
}

// ---- AutoCAD ------------------------------------------------------------------------------------

class DrawingsAcadTest : public DrawingsPageTest {
protected:
    // The texts come in the order sent since the journal was last cleared. The tests clear it just
    // before the action under test, so that anything sent while the page opened does not count.
    QStringList sent() const { return m_sim->sentTexts(); }
    // The simulation is empty until a test calls attach(), so sent() may be used only after that.
    // The tests attach before they open the page.
    std::shared_ptr<acadsim::AcadSim> m_sim;
};

TEST_F(DrawingsAcadTest, ADwgADxfAndAMissingDrawingAreOpenedByTheirType)
{
    addProject(QStringLiteral("Nord"));
    touch("PROJEKTE/Nord/CAD/B-PLAN.DWG", "bplan");
    touch("PROJEKTE/Nord/CAD/PLAN.DXF", "0\nSECTION\n");
    touch("PROJEKTE/Nord/CAD/WEG.DWG", "weg");
    m_sim = attach();
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    m_sim->clearJournal();

    // A DWG file: opened, shown, then "op ".
    page->SELECTFILE(QStringLiteral("B-PLAN.DWG"));
    page->PB_BEARBEITEN();
    EXPECT_EQ(sent(), QStringList{QStringLiteral("op ")});
    EXPECT_EQ(m_sim->activeDocumentName(), QStringLiteral("B-PLAN.DWG"));
    EXPECT_TRUE(m_sim->isVisible());
    EXPECT_TRUE(logLines().contains(QStringLiteral("Öffnen von C:\\PROJEKTE\\Nord\\CAD\\B-PLAN.DWG")));
    // Opening a drawing may change the current directory, which the whole program shares. It must
    // be back at its former value afterwards, or later relative paths would lead elsewhere.
    EXPECT_EQ(vfs::currentDirectory(), QStringLiteral("\\PLANUNG\\DBK\\")); // given back

    // A DXF file: an empty drawing, the import with the escaped path, zoom, "global ", "op ".
    m_sim->clearJournal();
    page->setCbTyp(QStringLiteral("*.DXF"));
    page->LISTBOXSELECT();
    page->SELECTFILE(QStringLiteral("PLAN.DXF"));
    page->PB_BEARBEITEN();
    // In the text as sent, each backslash of the path is doubled, because AutoLISP treats a single
    // one in a string as an escape. The C++ literal doubles them once more, hence the four in a
    // row.
    EXPECT_EQ(sent(), (QStringList{QStringLiteral("(F:STANDARD) "),
                                   QStringLiteral("(command \"_dxfin\" \"C:\\\\PROJEKTE\\\\Nord\\\\CAD\\\\PLAN.DXF\") "),
                                   QStringLiteral("(command \"_zoom\" \"_e\") "), QStringLiteral("global "),
                                   QStringLiteral("op ")}));

    // A drawing deleted since the list was built: made anew without template, "op " without "global ".
    m_sim->clearJournal();
    page->setCbTyp(QStringLiteral("*.DWG"));
    page->LISTBOXSELECT();
    page->SELECTFILE(QStringLiteral("WEG.DWG"));
    // The file goes after the selection and without a refresh, so the page still has a drawing
    // chosen that no longer exists on disk.
    QFile::remove(host("PROJEKTE/Nord/CAD/WEG.DWG"));
    page->PB_BEARBEITEN();
    EXPECT_TRUE(QFile::exists(host("PROJEKTE/Nord/CAD/WEG.DWG")));
    EXPECT_EQ(sent(), (QStringList{QStringLiteral("(F:STANDARD) "), QStringLiteral("op ")}));
    EXPECT_EQ(m_sim->activeDocumentName(), QStringLiteral("WEG.DWG"));
}

// A quotation mark in the name would end the AutoLISP string too early. The expected text
// therefore has a backslash before the mark, besides the doubled backslashes of the path.
TEST_F(DrawingsAcadTest, TcdFilesAndPathsWithQuotesAreSentEscaped)
{
    addProject(QStringLiteral("Nord"));
    touch("PROJEKTE/Nord/CAD/luft\"bild.tcd", "tcd");
    m_sim = attach();
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);
    page->setCbTyp(QStringLiteral("*.TCD"));
    page->LISTBOXSELECT();
    page->SELECTFILE(QStringLiteral("luft\"bild.tcd"));
    m_sim->clearJournal();
    page->PB_BEARBEITEN();
    EXPECT_EQ(sent(), (QStringList{QStringLiteral("(command \"ropenex&C:\\\\PROJEKTE\\\\Nord\\\\CAD\\\\luft\\\"bild.tcd\") "),
                                   QStringLiteral("op ")}));
}

TEST_F(DrawingsAcadTest, AStartFileIsOpenedOnceAndNothingChosenOnlyWarns)
{
    addProject(QStringLiteral("Nord"));
    touch("PROJEKTE/Nord/CAD/START.DWG");
    m_sim = attach();
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"), QStringLiteral("Zeichnungen"), QStringLiteral("START.DWG"));
    ASSERT_TRUE(page);
    EXPECT_EQ(windowOf(QStringLiteral("Nord"))->TAB_PROJEKTE()->currentSymbol(), QStringLiteral("ZEICHNUNGEN"));
    EXPECT_EQ(m_sim->activeDocumentName(), QStringLiteral("START.DWG"));
    // The start file is cleared once it has been opened. If it stayed, showing the page again or
    // the next edit command could open it a second time.
    EXPECT_EQ(page->STARTDATEI(), QString());

    // A start file that is not there is dropped as well; nothing chosen: the warning, no log line.
    page->setSTARTDATEI(QStringLiteral("FEHLT.DWG"));
    m_sim->clearJournal();
    // The log already has a line from opening START.DWG. Its length is noted here so that only
    // lines added later are searched.
    const int logged = int(logLines().size());
    ui.expectMessage(QStringLiteral("Zeichnung bearbeiten!"), QStringLiteral("Bitte wählen Sie erste eine Zeichnung aus."));
    page->PB_BEARBEITEN();
    EXPECT_EQ(page->STARTDATEI(), QString());
    EXPECT_TRUE(sent().isEmpty());
    for (const QString& line : logLines().mid(logged))
        EXPECT_FALSE(line.startsWith(QStringLiteral("Öffnen von"))) << line.toStdString();
}

TEST_F(DrawingsAcadTest, NewDrawingsAreMadeFromTheTemplateOrOpenedWhenTheyExist)
{
    addProject(QStringLiteral("Nord"));
    touch("PLANUNG/SYS/VORLAGE.DWT", "AC1015 template");
    touch("PROJEKTE/Nord/CAD/ALT.DWG", "alt");
    maker::RegistryWrite(QStringLiteral("CU"), kTabKey, QStringLiteral("Voransicht"), 1);
    m_sim = attach();
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);

    // An empty content stands for a drawing made without the template. Its bytes come from the
    // simulated AutoCAD, so the test only requires that they are not those of the template.
    struct Case {
        const char* typed;
        bool ignoreTemplate;
        const char* file;
        QByteArray content;
        QStringList texts;
    };
    // These are the texts for a newly made drawing. A drawing that exists already is merely opened
    // and gets "op " alone, as the last case shows.
    const QStringList created{QStringLiteral("(F:STANDARD) "), QStringLiteral("op "), QStringLiteral("global ")};
    // A name without an ending gets ".DWG", and "Plan2.dwg" keeps its own ending and spelling.
    // "Plan3.DXF" becomes "Plan3.DXF.DWG", since another ending counts as part of the name. ALT
    // exists, so its content must stay "alt" although a template is given.
    for (const Case& c : {Case{"Plan1", false, "PROJEKTE/Nord/CAD/Plan1.DWG", "AC1015 template", created},
                          Case{"Plan2.dwg", true, "PROJEKTE/Nord/CAD/Plan2.dwg", QByteArray(), created},
                          Case{"Plan3.DXF", false, "PROJEKTE/Nord/CAD/Plan3.DXF.DWG", "AC1015 template", created},
                          Case{"ALT", false, "PROJEKTE/Nord/CAD/ALT.DWG", "alt", {QStringLiteral("op ")}}}) {
        m_sim->clearJournal();
        // The dialog runs inside PB_NEU, so its entries and the button to press are laid down
        // beforehand.
        ui.expectDialog(QStringLiteral("WDLGACADSTART"),
                        {{QStringLiteral("SLE_ZEICHNUNGSNAME"), QString::fromLatin1(c.typed)},
                         {QStringLiteral("SLE_PROTOTYP"), QStringLiteral("C:\\PLANUNG\\SYS\\VORLAGE.DWT")},
                         {QStringLiteral("CHKB_PROTOTYP"), c.ignoreTemplate}},
                        QStringLiteral("PB_OK"));
        page->PB_NEU();
        EXPECT_TRUE(QFile::exists(host(c.file))) << c.typed;
        if (!c.content.isEmpty())
            EXPECT_EQ(readHostFile(host(c.file)), c.content) << c.typed;
        else
            EXPECT_NE(readHostFile(host(c.file)), QByteArray("AC1015 template")) << c.typed;
        EXPECT_EQ(sent(), c.texts) << c.typed;
    }
    EXPECT_TRUE(page->fileList()->names().contains(QStringLiteral("Plan1.DWG")));
    // The drawing AutoCAD made without the template carries its preview, and the page shows it.
    page->SELECTFILE(QStringLiteral("Plan2.dwg"));
    ASSERT_TRUE(page->previewControl());
    EXPECT_EQ(page->previewControl()->result().status, preview::PreviewResult::Status::Image);
    EXPECT_FALSE(page->previewControl()->result().image.isNull());

    // Cancelled: no AutoCAD call at all.
    m_sim->clearJournal();
    ui.expectDialog(QStringLiteral("WDLGACADSTART"), {}, QStringLiteral("PB_ABBRUCH"));
    page->PB_NEU();
    // The whole journal is checked here and not just the texts sent, so even a call that sends
    // nothing would be noticed.
    EXPECT_TRUE(m_sim->journal().isEmpty());
}

TEST_F(DrawingsAcadTest, AttachingTheRasterAddOnAndTheBalanceWindow)
{
    addProject(QStringLiteral("Nord"));
    touch("PROJEKTE/Nord/CAD/PLAN.DWG");
    touch("PROJEKTE/Nord/CAD/OHNE.DWG");
    // The balance button depends on this table, whose name is "FL_" followed by the name of the
    // drawing. PLAN.DWG has one and OHNE.DWG has none, which gives both states of the button.
    touch("PROJEKTE/Nord/SACHDAT/FL_PLAN.DBF");
    touch("ADDON/CADOVL.ARX");
    m_sim = attach();
    QStringList balances;
    registerClass(QStringLiteral("WDTAFLBIL"), [&balances](QWidget*, const QVariantList& args) -> QObject* {
        balances << args.value(0).toString();
        EXPECT_FALSE(args.value(1).toBool()); // owned by the main window, not on top
        return nullptr;
    });
    ui::TestResponder ui;
    TAB_ZEICHN* page = openPage(QStringLiteral("Nord"));
    ASSERT_TRUE(page);

    m_sim->clearJournal();
    page->PBZUORDNEN(); // nothing chosen: nothing sent
    EXPECT_TRUE(sent().isEmpty());
    page->SELECTFILE(QStringLiteral("PLAN.DWG"));
    EXPECT_TRUE(enabled(page, "PBZUORDNEN"));
    EXPECT_TRUE(enabled(page, "PBFLAECHE"));
    page->PBZUORDNEN();
    // The second text is sent after the attachment and in the same call, so the order of the two
    // is checked as well.
    EXPECT_EQ(sent(), (QStringList{QStringLiteral("(OP_MapAttach \"C:\\\\PROJEKTE\\\\Nord\\\\CAD\\\\PLAN.DWG\") "),
                                   QStringLiteral("(command \"_mapwspace\" \"_on\") ")}));

    page->PBFLAECHE();
    EXPECT_EQ(balances, QStringList{QStringLiteral("C:\\PROJEKTE\\Nord\\SACHDAT\\FL_PLAN.DBF")});
    page->SELECTFILE(QStringLiteral("OHNE.DWG"));
    EXPECT_FALSE(enabled(page, "PBFLAECHE"));

    // The raster add-on: loaded before the drawing opens; an empty path loads nothing.
    setExtras(QStringLiteral("Zusatz-Rasterladen"), 1);
    setExtras(QStringLiteral("Zusatz-Rasterprogramm"), QStringLiteral("Autodesk Raster Design"));
    setExtras(QStringLiteral("Zusatz-CADOverlay"), QStringLiteral("C:\\ADDON\\CADOVL.ARX"));
    m_sim->clearJournal();
    page->PB_BEARBEITEN();
    const QStringList calls = m_sim->calls();
    // This has to be an ASSERT: indexOf gives -1 for a missing entry, and -1 would pass as
    // "earlier" in the comparison that follows.
    ASSERT_TRUE(calls.contains(QStringLiteral("Application.LoadArx")));
    EXPECT_LT(calls.indexOf(QStringLiteral("Application.LoadArx")), calls.indexOf(QStringLiteral("Documents.Open")));
    EXPECT_TRUE(m_sim->loadedArx().join(QLatin1Char(' ')).contains(QStringLiteral("CADOVL"), Qt::CaseInsensitive));

    setExtras(QStringLiteral("Zusatz-Rasterprogramm"), QStringLiteral("Tessel"));
    m_sim->clearJournal();
    page->PB_BEARBEITEN();
    // With another raster program chosen the stored path of the first one must not be used,
    // although it is still set. The drawing opens all the same, as the "op " shows.
    EXPECT_FALSE(m_sim->calls().contains(QStringLiteral("Application.LoadArx")));
    EXPECT_EQ(sent(), QStringList{QStringLiteral("op ")});
}

} // namespace
} // namespace orbi::test
