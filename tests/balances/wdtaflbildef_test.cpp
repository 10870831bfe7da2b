// The balance schema editor: schemas made and deleted, their trees of groups and area
// designations from the current profile's catalogue, and the main window's command.
#include "held_lock.h"
#include "immutable_file.h"
#include "refused_write.h"
#include "projects_fixture.h"

#include "balances/balanceservices.h"
#include "balances/wdtaflbildef.h"
#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "maker/catalogueservers.h"
#include "maker/dbflbil.h"
#include "shell/activexsystem.h"
#include "projects/pm_bilanz.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cerrno>
#include <functional>
#include <optional>

namespace orbi::test {
namespace {

using balances::WDTAFLBILDEF;

// A small catalogue: three area designations and a line.
bool writeCatalogue(const QString& host, QString*)
{
    // The fields the tests lean on are the five-digit code, its text, and FLAECHE, which says
    // whether a row is an area designation. The function returns true on every path, so a failure
    // here can show itself as an exception or as wrong lists in the tests, but not through the
    // return value.
    xbase::Table::create(host,
                         {{QStringLiteral("CODE_NR"), 'C', 20, 0},
                          {QStringLiteral("TYPUS"), 'C', 60, 0},
                          {QStringLiteral("FLAECHE"), 'N', 1, 0}},
                         xbase::Driver::DBFCDX);
    xbase::OpenOptions o;
    o.shared = false;
    auto t = xbase::Table::open(host, o);
    // The rows stand out of code order on purpose of the check: the tests expect 01103, 01200,
    // 02100, which cannot come from record order. "05101" carries FLAECHE 2 and appears in no
    // expected list, so it shows that the editor leaves out rows that are no areas. A row added
    // here with FLAECHE 1 must be added to expectedAreaList() too, and to the lists written out in
    // the tests.
    const struct {
        const char* code;
        const char* typus;
        int flaeche;
    } rows[] = {{"02100", "Gemeinbedarf", 1}, {"01103", "Allgemeine Wohngebiete", 1}, {"05101", "Straße", 2},
                {"01200", "Mischgebiete", 1}};
    for (const auto& r : rows) {
        t->append();
        t->fieldPut(QStringLiteral("CODE_NR"), QString::fromUtf8(r.code));
        t->fieldPut(QStringLiteral("TYPUS"), QString::fromUtf8(r.typus));
        t->fieldPut(QStringLiteral("FLAECHE"), r.flaeche);
    }
    t->commit();
    // The order is built after the four rows are in the table and committed, so one pass over the
    // records indexes them all. It takes its name and key from the maker's own constants, which
    // keeps it in step with the program code that seeks in the catalogue.
    t->createOrder(maker::kCatalogueOrder, QString(), maker::kCatalogueOrderKey);
    t->close();
    return true;
}

// Both prompts serve as labels at the call: answerInput() ignores the text, so a changed wording
// in the dialog does not fail these tests.
const QString kTotalPrompt = QStringLiteral("Bitte geben Sie die Bezeichnung für die Flächenbilanz-Summe ein");
const QString kGroupPrompt = QStringLiteral("Bitte geben Sie die Bezeichnung für die neue Gruppe ein");

// Drives the editor through its methods and compares three views with each other: the tree widget,
// the list of areas offered, and the two tables read back from disk. The table readers open their
// own table objects instead of asking the editor, so a tree that looks right while the records are
// wrong still fails. The helpers are static and keep no state, which lets one test drive several
// editors side by side.
class SchemaEditorTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        // Puts writeCatalogue() in place of the table writer, so the editor finds the four known
        // rows as its catalogue. Each area list expected below rests on these rows.
        maker::standardTableWriter().install(writeCatalogue);
    }

    // Answers the next input dialog (the prompt names which one, for the reader); a null text
    // cancels it.
    static void answerInput(ui::TestResponder& ui, const QString& /*prompt*/, const QString& typed)
    {
        // Null and empty are two different answers here. QString() is null and presses
        // "PB_ABBRUCH"; a non-null empty string would be typed into the field and confirmed with
        // "PB_OK".
        if (typed.isNull())
            ui.expectDialog(QStringLiteral("WDLGEINGABE"), {}, QStringLiteral("PB_ABBRUCH"));
        else
            ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), typed}}, QStringLiteral("PB_OK"));
    }

    // Types a schema name and presses "&Neu...", naming the total.
    static void newSchema(ui::TestResponder& ui, WDTAFLBILDEF& ed, const QString& name, const QString& total)
    {
        // EDITCHANGE is called by hand with the same text that is put into the combo box, so that
        // the editor has judged the name before PBNEU runs. The answer to the total's dialog has
        // to be queued before PBNEU, because the dialog opens and is answered inside that call.
        // With a null total the dialog is cancelled, and the new schema is given up again.
        ed.CMBSCHEMA()->setEditText(name);
        ed.EDITCHANGE(name);
        answerInput(ui, kTotalPrompt, total);
        ed.PBNEU();
    }
    static void newGroup(ui::TestResponder& ui, WDTAFLBILDEF& ed, const QString& under, const QString& name)
    {
        // The group goes under the selected item, so the parent is selected first. The parent is
        // found by its text and the first match in the tree counts; tests therefore give the items
        // of one tree different names.
        select(ed, under);
        answerInput(ui, kGroupPrompt, name);
        ed.NEUEGRUPPE();
    }
    // Double-clicks the area entry of that code with the tree item `under` selected.
    static void addArea(WDTAFLBILDEF& ed, const QString& under, const QString& code)
    {
        // The item must be selected before the click, since LISTBOXCLICK hangs the area under the
        // tree's selection. Selecting an area instead of a group is how a test provokes the
        // warning that areas need a group.
        select(ed, under);
        // The row is looked up by the code stored in the entry, not by its text. The code has to
        // be among the entries offered: without a match the current row stays what it was, and the
        // click acts on that row.
        QListWidget* list = ed.LSTFLAECHEN();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(WDTAFLBILDEF::kCodeRole).toString() == code)
                list->setCurrentRow(i);
        ed.LISTBOXCLICK();
    }
    static QTreeWidgetItem* item(const WDTAFLBILDEF& ed, const QString& text)
    {
        // Walks the whole tree, parents before their children, and compares the full text with its
        // case. The pointer belongs to the tree widget and does not outlive a rebuild of the tree,
        // so the tests look items up anew after each command instead of keeping them.
        for (QTreeWidgetItemIterator it(ed.TRVSCHEMA()); *it; ++it)
            if ((*it)->text(0) == text)
                return *it;
        return nullptr;
    }
    static void select(WDTAFLBILDEF& ed, const QString& text)
    {
        QTreeWidgetItem* i = item(ed, text);
        // ASSERT_TRUE returns from the function it stands in, which is why this is a void helper.
        // It leaves select() alone, not the test; the streamed text names the item that was not
        // found.
        ASSERT_TRUE(i) << text.toStdString();
        ed.TRVSCHEMA()->setCurrentItem(i);
    }
    // The tree, one line per item: indentation by depth, "+" for an open branch, text, value.
    static QStringList tree(const WDTAFLBILDEF& ed)
    {
        QStringList out;
        // The lambda calls itself, so it needs a named std::function captured by reference. An
        // item without children gets no "+" even if it counts as expanded. Example: the open group
        // Bauland, one level below the total and just made, gives "  +Bauland|GRUP". The part
        // after the bar tells where an item came from: made in this editor, a total carries "0"
        // and a group "GRUP"; read back from the table, both carry nothing.
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* i, int depth) {
            out << QString(depth * 2, QLatin1Char(' ')) + (i->isExpanded() && i->childCount() ? QStringLiteral("+") : QString()) + i->text(0)
                       + QLatin1Char('|') + i->data(0, WDTAFLBILDEF::kValueRole).toString();
            for (int c = 0; c < i->childCount(); ++c)
                walk(i->child(c), depth + 1);
        };
        for (int i = 0; i < ed.TRVSCHEMA()->topLevelItemCount(); ++i)
            walk(ed.TRVSCHEMA()->topLevelItem(i), 0);
        return out;
    }
    static QStringList areaList(const WDTAFLBILDEF& ed)
    {
        QStringList out;
        for (int i = 0; i < ed.LSTFLAECHEN()->count(); ++i)
            out << ed.LSTFLAECHEN()->item(i)->text();
        return out;
    }
    // The list must offer exactly the catalogue's areas that the shown schema's nodes lack.
    static QStringList expectedAreaList(const WDTAFLBILDEF& ed)
    {
        // Works from the stored nodes instead of the tree, so tree and list cannot be wrong
        // together unnoticed. The fields follow the layout of nodes(): 0 is the schema number, 1
        // the kind ("1" for an area), 4 the code. Example: in schema 1 the node "1|1|01103
        // Allgemeine Wohngebiete|2|01103|0|SUMME" puts 01103 into the set, and two entries are
        // left. Comparing the whole first field keeps schema 1 apart from schema 10.
        QSet<QString> held;
        const QString nr = QString::number(ed.currentSchema());
        for (const QString& node : nodes()) {
            const QStringList f = node.split(QLatin1Char('|'));
            if (f.at(0) == nr && f.at(1) == QLatin1String("1"))
                held.insert(f.at(4));
        }
        QStringList out;
        // These are the FLAECHE 1 rows of writeCatalogue() in code order. The first five
        // characters of an entry are its code, so an area counts as held by its code whatever its
        // text says.
        for (const QString& entry : {QStringLiteral("01103 Allgemeine Wohngebiete"), QStringLiteral("01200 Mischgebiete"),
                                     QStringLiteral("02100 Gemeinbedarf")})
            if (!held.contains(entry.left(5)))
                out << entry;
        return out;
    }
    static bool newEnabled(const WDTAFLBILDEF& ed) { return ed.control(QStringLiteral("PBNEU"))->isEnabled(); }

    // The live nodes in record order: "nr|art|name|ebene|code|parentcode|parentname".
    static QStringList nodes(int* recordCount = nullptr)
    {
        maker::DBFLBILDEF t;
        QStringList out;
        // Order 0 walks the records as they lie in the file, so the node written last comes last;
        // several tests rely on that through nodes().last(). Deleted records are still met on this
        // walk and have to be passed over by hand.
        t.SETORDER(0);
        for (t.GOTOP(); !t.EOF_(); t.SKIP(1)) {
            if (t.DELETED())
                continue;
            QStringList f;
            for (const char* n : {"BIL_NR", "ART", "NAME", "EBENE", "CODE_NR", "PARENTCODE", "PARENTNAME"})
                f << t.FIELDGETTRIM(QString::fromLatin1(n)).toString();
            out << f.join(QLatin1Char('|'));
        }
        // RECCOUNT also counts records that are marked deleted but not yet packed away. A test
        // therefore sees a pack by comparing this number with the size of the list: equal after a
        // pack, larger while deleted records still lie in the file.
        if (recordCount)
            *recordCount = t.RECCOUNT();
        return out;
    }
    static QStringList schemas()
    {
        // No order is set here, so the walk follows the one the table opens with, which is not
        // record order: a blank schema appended last is expected first in the list further down.
        // Each entry is "name|number", and the bar lets a test look for "Nord|" without also
        // finding "Nordost|".
        maker::DBFLBIL t;
        QStringList out;
        for (t.GOTOP(); !t.EOF_(); t.SKIP(1))
            out << t.FIELDGETTRIM(QStringLiteral("NAME")).toString() + QLatin1Char('|')
                       + t.FIELDGET(QStringLiteral("BIL_NR")).toString();
        return out;
    }
};

TEST_F(SchemaEditorTest, WithoutSchemasTheListOffersEveryAreaAndANameCanBeTyped)
{
    ui::TestResponder ui; // nothing is asked
    WDTAFLBILDEF ed;
    EXPECT_EQ(ed.windowTitle(), QStringLiteral("Flächenbilanzen verwalten"));
    EXPECT_EQ(ed.CMBSCHEMA()->count(), 0);
    EXPECT_EQ(ed.TRVSCHEMA()->topLevelItemCount(), 0);
    EXPECT_EQ(areaList(ed), (QStringList{QStringLiteral("01103 Allgemeine Wohngebiete"),
                                         QStringLiteral("01200 Mischgebiete"), QStringLiteral("02100 Gemeinbedarf")}));
    // The button follows the text handed to EDITCHANGE: no text, no new schema. The calls below
    // pass a text without touching the combo box, which shows that the handler judges its
    // argument. Three blanks are refused like an empty text.
    EXPECT_FALSE(newEnabled(ed));
    // isHidden() is asked and not isVisible(): the editor is not shown in this test, so none of
    // its controls is visible, and only isHidden() tells a control that was hidden explicitly from
    // one that merely waits for its window.
    EXPECT_TRUE(ed.control(QStringLiteral("PBKOPIEREN"))->isHidden());
    EXPECT_TRUE(ed.control(QStringLiteral("PBAPPEND"))->isHidden());
    EXPECT_FALSE(ed.control(QStringLiteral("PBAPPEND"))->isEnabled());
    ed.EDITCHANGE(QStringLiteral("Nord"));
    EXPECT_TRUE(newEnabled(ed));
    ed.EDITCHANGE(QStringLiteral("   "));
    EXPECT_FALSE(newEnabled(ed)); // blanks are no name
}

TEST_F(SchemaEditorTest, CancellingTheTotalOfANewSchemaLeavesNoSchema)
{
    ui::TestResponder ui;
    WDTAFLBILDEF ed;
    // The null total cancels the second dialog step. By then the schema's record exists, since the
    // total is asked for under a schema already stored, so giving up means taking that record out
    // again. The empty list from schemas() proves that it went, and the empty combo box that the
    // window followed.
    newSchema(ui, ed, QStringLiteral("Leer"), QString());
    EXPECT_EQ(schemas(), QStringList{});
    EXPECT_EQ(ed.CMBSCHEMA()->count(), 0);
    // Beside an existing schema the editor goes back to that one, which keeps its tree.
    newSchema(ui, ed, QStringLiteral("Nord"), QStringLiteral("Summe"));
    newSchema(ui, ed, QStringLiteral("Leer"), QString());
    // ASSERT, since first() on an empty list is not allowed. Only the name is compared in the next
    // line, as the number depends on how many numbers were handed out before.
    ASSERT_EQ(schemas().size(), 1);
    EXPECT_TRUE(schemas().first().startsWith(QStringLiteral("Nord|")));
    EXPECT_EQ(ed.CMBSCHEMA()->currentText(), QStringLiteral("Nord"));
    EXPECT_TRUE(item(ed, QStringLiteral("Summe")));
}

TEST_F(SchemaEditorTest, ASchemaGetsItsTotalGroupsAndAreasWrittenAtOnceUnderItsNumber)
{
    ui::TestResponder ui;
    WDTAFLBILDEF ed;
    newSchema(ui, ed, QStringLiteral("Bilanz Nord"), QStringLiteral("Summe Nord"));
    EXPECT_FALSE(newEnabled(ed));
    // The number is kept for the rest of the test: it prefixes each expected node and must stay
    // the same while names are typed into the combo box.
    const qint64 n = ed.currentSchema();
    ASSERT_GT(n, 0);
    EXPECT_EQ(schemas(), QStringList{QStringLiteral("Bilanz Nord|") + QString::number(n)});
    EXPECT_EQ(ed.CMBSCHEMA()->currentText(), QStringLiteral("Bilanz Nord"));
    // The total has the value "0" because it was made in this editor. The same schema read back
    // from the table at the end of the test shows "Summe Nord|" with nothing behind the bar.
    EXPECT_EQ(tree(ed), QStringList{QStringLiteral("Summe Nord|0")});
    EXPECT_FALSE(ed.selectedItem()); // nothing selected until the user selects

    // the name check: other letter case takes, a beginning does not
    ed.EDITCHANGE(QStringLiteral("bilanz nord "));
    EXPECT_FALSE(newEnabled(ed));
    ed.EDITCHANGE(QStringLiteral("Bilanz"));
    EXPECT_TRUE(newEnabled(ed));
    EXPECT_EQ(ed.currentSchema(), n); // typing never changes the current schema

    // Builds two groups one inside the other and one area at each of two depths, so the checks see
    // both kinds of parent an area can have: a group (Wohnen) and the total itself.
    newGroup(ui, ed, QStringLiteral("Summe Nord"), QStringLiteral("Bauland"));
    newGroup(ui, ed, QStringLiteral("Bauland"), QStringLiteral("Wohnen"));
    EXPECT_TRUE(ed.contextMenu()->item(balances::MNUFLBILDEF::IDM_NEUEGRUPPE)->isEnabled());
    addArea(ed, QStringLiteral("Wohnen"), QStringLiteral("01103"));
    addArea(ed, QStringLiteral("Summe Nord"), QStringLiteral("02100"));
    EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("+Summe Nord|0"), QStringLiteral("  +Bauland|GRUP"),
                                     QStringLiteral("    +Wohnen|GRUP"),
                                     QStringLiteral("      01103 Allgemeine Wohngebiete|01103"),
                                     QStringLiteral("  02100 Gemeinbedarf|02100")}));
    EXPECT_EQ(areaList(ed), QStringList{QStringLiteral("01200 Mischgebiete")});
    const QString nr = QString::number(n);
    // Shows how the tree is stored. A child names its parent by text in capitals, and an area also
    // by the parent's value: GRUP for a group, 0 for the total; groups leave that field empty. The
    // level is 1 for the total and 2 for everything below it, however deep: Wohnen lies under
    // Bauland and still has 2. So the shape of the tree comes from the parent names, not from the
    // level.
    EXPECT_EQ(nodes(), (QStringList{nr + QStringLiteral("|0|Summe Nord|1|||ROOT"), nr + QStringLiteral("|0|Bauland|2|||SUMME NORD"),
                                    nr + QStringLiteral("|0|Wohnen|2|||BAULAND"),
                                    nr + QStringLiteral("|1|01103 Allgemeine Wohngebiete|2|01103|GRUP|WOHNEN"),
                                    nr + QStringLiteral("|1|02100 Gemeinbedarf|2|02100|0|SUMME NORD")}));

    // every order of the node table begins with the number in three places
    maker::DBFLBILDEF t;
    // The second seek must miss. There is one schema, so a hit for n + 1 would mean that the order
    // does not begin with the whole schema number, and that a walk over one schema could start
    // among the nodes of another.
    for (const char* order : {"EBENE", "NAME", "CODE", "PARENTNAME"}) {
        ASSERT_TRUE(t.SETORDER(QString::fromLatin1(order))) << order;
        EXPECT_TRUE(t.SEEK(maker::SCHEMANUMBERKEY(n))) << order;
        EXPECT_FALSE(t.SEEK(maker::SCHEMANUMBERKEY(n + 1))) << order;
    }
    // Closed by hand because t stays in scope to the end of the test, and the editor goes on
    // writing to the same table below.
    t.CLOSE();

    // an area takes no group and no area; the warnings change nothing
    select(ed, QStringLiteral("02100 Gemeinbedarf"));
    EXPECT_FALSE(ed.contextMenu()->item(balances::MNUFLBILDEF::IDM_NEUEGRUPPE)->isEnabled());
    // NEUEGRUPPE is called directly, past the disabled menu item. The handler must refuse by
    // itself, because the state of the menu is a convenience and not the check. No input dialog is
    // queued: the warning comes before a name is asked for.
    ui.expectMessage(QStringLiteral("Flächenbilanz"), QStringLiteral("Eine Fläche kann keine Untergruppe besitzen!"));
    ed.NEUEGRUPPE();
    ui.expectMessage(QStringLiteral("Flächenbilanz"), QStringLiteral("Sie müssen eine Gruppe markieren, um Flächen anzufügen!"));
    // Row 0 is 01200 Mischgebiete, the one area the schema still lacks. The area 02100 is still
    // selected in the tree, so the click would hang an area under an area.
    ed.LSTFLAECHEN()->setCurrentRow(0);
    ed.LISTBOXCLICK();
    EXPECT_EQ(nodes().size(), 5);
    EXPECT_EQ(areaList(ed), QStringList{QStringLiteral("01200 Mischgebiete")});

    // an empty group name writes nothing; a name the schema has already, or "ROOT", is refused
    answerInput(ui, kGroupPrompt, QString());
    select(ed, QStringLiteral("Bauland"));
    ed.NEUEGRUPPE();
    // Stored parent links are names in capitals, so two groups that differ in letter case alone
    // would be the same parent: "wohnen" and "Wohnen" both become WOHNEN. "Root" is refused for
    // the same reason, because ROOT is the parent name stored with the total. Each round answers
    // the dialog first and then the box that rejects the name.
    for (const QString& taken : {QStringLiteral("wohnen"), QStringLiteral("Root")}) {
        answerInput(ui, kGroupPrompt, taken);
        ui.expectMessage(QStringLiteral("Flächenbilanz"), QStringLiteral("Diese Bezeichnung gibt es in diesem Flächenbilanzschema schon!"));
        ed.NEUEGRUPPE();
    }
    EXPECT_EQ(nodes().size(), 5);

    // a new editor reads the same tree back, fully expanded with the total selected
    WDTAFLBILDEF again;
    // (values read from the table: the code of an area, nothing for the total and the groups)
    EXPECT_EQ(tree(again), (QStringList{QStringLiteral("+Summe Nord|"), QStringLiteral("  +Bauland|"),
                                        QStringLiteral("    +Wohnen|"),
                                        QStringLiteral("      01103 Allgemeine Wohngebiete|01103"),
                                        QStringLiteral("  02100 Gemeinbedarf|02100")}));
    // An editor that opens selects the total. After making a schema, or after picking one from the
    // list, nothing is selected; other tests check that difference.
    EXPECT_EQ(again.selectedItem(), again.rootItem());
    EXPECT_EQ(areaList(again), QStringList{QStringLiteral("01200 Mischgebiete")});
}

TEST_F(SchemaEditorTest, DoubleClickingAnAreaTakesOutExactlyItsNode)
{
    ui::TestResponder ui;
    WDTAFLBILDEF ed;
    newSchema(ui, ed, QStringLiteral("S"), QStringLiteral("Summe"));
    addArea(ed, QStringLiteral("Summe"), QStringLiteral("01103"));
    addArea(ed, QStringLiteral("Summe"), QStringLiteral("01200"));
    // The handler gets the item itself, so no selection is needed beforehand. Afterwards the
    // selection lies on the neighbour that is left, 01103, and the area returns to its place by
    // code in the list, before 02100.
    ed.TREEVIEWMOUSEBUTTONDOUBLECLICK(item(ed, QStringLiteral("01200 Mischgebiete")));
    EXPECT_EQ(ed.selectedItem(), item(ed, QStringLiteral("01103 Allgemeine Wohngebiete")));
    EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("+Summe|0"), QStringLiteral("  01103 Allgemeine Wohngebiete|01103")}));
    EXPECT_EQ(areaList(ed), (QStringList{QStringLiteral("01200 Mischgebiete"), QStringLiteral("02100 Gemeinbedarf")}));
    const QString nr = QString::number(ed.currentSchema());
    EXPECT_EQ(nodes(), (QStringList{nr + QStringLiteral("|0|Summe|1|||ROOT"),
                                    nr + QStringLiteral("|1|01103 Allgemeine Wohngebiete|2|01103|0|SUMME")}));
    // the total writes nothing
    ed.TREEVIEWMOUSEBUTTONDOUBLECLICK(ed.rootItem());
    // Still the total and one area: a double click takes out areas, while the total goes only
    // through the deletion command.
    EXPECT_EQ(nodes().size(), 2);
}

TEST_F(SchemaEditorTest, DeletingAGroupTakesItsWholeSubtreeAndTheRootTheWholeTree)
{
    ui::TestResponder ui;
    WDTAFLBILDEF ed;
    newSchema(ui, ed, QStringLiteral("S"), QStringLiteral("Summe"));
    // Builds seven nodes: the total, Bau with 02100, and Bauland with 01200 and the group Innen,
    // which holds 01103. All three areas are used, so the list of areas is empty before the
    // deletion and shows afterwards exactly what came free.
    newGroup(ui, ed, QStringLiteral("Summe"), QStringLiteral("Bau"));
    newGroup(ui, ed, QStringLiteral("Summe"), QStringLiteral("Bauland")); // a name beginning with the other
    newGroup(ui, ed, QStringLiteral("Bauland"), QStringLiteral("Innen"));
    addArea(ed, QStringLiteral("Innen"), QStringLiteral("01103"));
    addArea(ed, QStringLiteral("Bauland"), QStringLiteral("01200"));
    addArea(ed, QStringLiteral("Bau"), QStringLiteral("02100"));
    EXPECT_TRUE(areaList(ed).isEmpty());

    // Deleting Bauland has to follow the parent names down two levels: Bauland itself, 01200 and
    // Innen, and then 01103 under Innen. Bau must stay although its name is the beginning of
    // Bauland; a comparison by beginning would take the wrong branch or too many.
    select(ed, QStringLiteral("Bauland"));
    ed.DELETEELEM();
    // The missing "0" and "GRUP" show that the tree was read again from the table after the
    // deletion, and not merely thinned out in the window.
    EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("+Summe|"), QStringLiteral("  +Bau|"),
                                     QStringLiteral("    02100 Gemeinbedarf|02100")}));
    EXPECT_EQ(ed.selectedItem(), ed.rootItem());
    EXPECT_EQ(areaList(ed), (QStringList{QStringLiteral("01103 Allgemeine Wohngebiete"), QStringLiteral("01200 Mischgebiete")}));
    int records = 0;
    const QString nr = QString::number(ed.currentSchema());
    EXPECT_EQ(nodes(&records), (QStringList{nr + QStringLiteral("|0|Summe|1|||ROOT"), nr + QStringLiteral("|0|Bau|2|||SUMME"),
                                            nr + QStringLiteral("|1|02100 Gemeinbedarf|2|02100|GRUP|BAU")}));
    // Seven records less the four of the branch leave three. Without the pack the live nodes would
    // be the same but seven records would still be counted.
    EXPECT_EQ(records, 3); // packed

    // an area through the context menu: taken out at once, no question
    select(ed, QStringLiteral("02100 Gemeinbedarf"));
    ed.DELETEELEM();
    EXPECT_EQ(nodes().size(), 2);
    EXPECT_EQ(areaList(ed).size(), 3);

    // the total: the whole tree goes and a new total is asked for (none given: the tree stays empty)
    newGroup(ui, ed, QStringLiteral("Bau"), QStringLiteral("Tief"));
    // A schema needs a total, so deleting the total leads straight to the question for a new one,
    // and that answer must be queued before the command. Cancelling it here leaves the schema
    // itself in place with no nodes, unlike a cancelled "Neu...", which takes the new schema away.
    select(ed, QStringLiteral("Summe"));
    answerInput(ui, kTotalPrompt, QString());
    ed.DELETEELEM();
    EXPECT_TRUE(tree(ed).isEmpty());
    EXPECT_EQ(nodes(&records), QStringList{});
    EXPECT_EQ(records, 0);
    EXPECT_FALSE(ed.selectedItem());
}

TEST_F(SchemaEditorTest, AnAreaWhoseDesignationChangedKeepsItsTextAndIsNotOfferedAgain)
{
    ui::TestResponder ui;
    {
        // The block ends this editor before the catalogue is changed, so the editor at the end
        // reads both the schema and the changed catalogue from the tables.
        WDTAFLBILDEF ed;
        newSchema(ui, ed, QStringLiteral("S"), QStringLiteral("Summe"));
        addArea(ed, QStringLiteral("Summe"), QStringLiteral("01200"));
        addArea(ed, QStringLiteral("Summe"), QStringLiteral("02100"));
    }
    {
        // One text is replaced outright (Mischgebiete becomes Urbane Gebiete) and the other only
        // grows (Gemeinbedarf becomes Gemeinbedarf Schule). Comparing whole texts would offer both
        // again, and comparing beginnings would still offer the first, so the editor has to
        // compare codes to pass. The codes themselves stay unchanged.
        maker::DBFESTSETZ catalogue(maker::GetCurrentProfile(true), true);
        ASSERT_TRUE(catalogue.SEEKCODE(QStringLiteral("01200")));
        catalogue.FIELDPUT(QStringLiteral("TYPUS"), QStringLiteral("Urbane Gebiete"));
        ASSERT_TRUE(catalogue.SEEKCODE(QStringLiteral("02100")));
        catalogue.FIELDPUT(QStringLiteral("TYPUS"), QStringLiteral("Gemeinbedarf Schule"));
        ASSERT_TRUE(catalogue.SAVERECORD());
    }
    WDTAFLBILDEF ed;
    EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("+Summe|"), QStringLiteral("  01200 Mischgebiete|01200"),
                                     QStringLiteral("  02100 Gemeinbedarf|02100")}));
    // the schema holds 01200 under its old text: offering it again would count it twice
    EXPECT_EQ(areaList(ed), QStringList{QStringLiteral("01103 Allgemeine Wohngebiete")});
}

TEST_F(SchemaEditorTest, DeletingASchemaAsksAndTakesItsRecordAndEveryNode)
{
    ui::TestResponder ui;
    WDTAFLBILDEF ed;
    // Two schemas with two nodes each: Beta holds 01103 and Alpha holds 01200. The different areas
    // make it visible at each step which schema's nodes the tree and the list of areas were taken
    // from.
    newSchema(ui, ed, QStringLiteral("Beta"), QStringLiteral("Summe B"));
    const qint64 beta = ed.currentSchema();
    addArea(ed, QStringLiteral("Summe B"), QStringLiteral("01103"));
    newSchema(ui, ed, QStringLiteral("Alpha"), QStringLiteral("Summe A"));
    const qint64 alpha = ed.currentSchema();
    EXPECT_EQ(areaList(ed).size(), 3); // a new schema offers every area
    select(ed, QStringLiteral("Summe A"));
    addArea(ed, QStringLiteral("Summe A"), QStringLiteral("01200"));

    // picking a schema shows its tree, collapsed and without a selection, and nothing is asked
    ed.LISTBOXSELECT(QStringLiteral("Beta"));
    EXPECT_EQ(ed.currentSchema(), beta);
    // No "+" stands before the total although it has a child: a schema picked from the list is
    // shown closed, while a newly opened editor shows it fully open.
    EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("Summe B|"), QStringLiteral("  01103 Allgemeine Wohngebiete|01103")}));
    EXPECT_FALSE(ed.selectedItem());
    EXPECT_EQ(areaList(ed), (QStringList{QStringLiteral("01200 Mischgebiete"), QStringLiteral("02100 Gemeinbedarf")}));

    const QString question = QStringLiteral("Wollen Sie das Flächenbilanzschema \r\nBeta\r\nwirklich löschen?");
    // "Nein" keeps the schema shown, so the next "Löschen" asks about it again
    for (int i = 0; i < 2; ++i) {
        // The answer "Nein" must change nothing, and that is checked in both tables, the combo
        // box, the tree and the list. Two rounds are needed because an editor that lost its
        // current schema after the first refusal would fail only at the second.
        ui.expectMessage(QStringLiteral("Flächenbilanzschema löschen"), question, ui::id::NO);
        ed.PBLOESCHEN();
        EXPECT_EQ(schemas().size(), 2);
        EXPECT_EQ(nodes().size(), 4);
        EXPECT_EQ(ed.currentSchema(), beta);
        EXPECT_EQ(ed.CMBSCHEMA()->currentText(), QStringLiteral("Beta"));
        EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("Summe B|"), QStringLiteral("  01103 Allgemeine Wohngebiete|01103")}));
        EXPECT_EQ(areaList(ed), expectedAreaList(ed));
    }
    // DEFBUTTON2 puts the default on the second button of a YESNO box, so pressing Enter by habit
    // answers "Nein" and deletes nothing.
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).last().boxType,
              ui::mb::YESNO | ui::mb::ICONWARNING | ui::mb::DEFBUTTON2);

    ui.expectMessage(QStringLiteral("Flächenbilanzschema löschen"), question, ui::id::YES);
    ed.PBLOESCHEN();
    EXPECT_EQ(schemas(), QStringList{QStringLiteral("Alpha|") + QString::number(alpha)});
    // The bar belongs to the comparison: without it, the number 1 would also match the nodes of a
    // schema numbered 10.
    for (const QString& node : nodes())
        EXPECT_TRUE(node.startsWith(QString::number(alpha) + QLatin1Char('|'))) << node.toStdString();
    EXPECT_EQ(nodes().size(), 2);
    // With Beta gone the editor moves to the schema that is left and shows it closed, as if it had
    // been picked from the list.
    EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("Summe A|"), QStringLiteral("  01200 Mischgebiete|01200")}));

    // the last schema: the editor is left empty and asks nothing
    ui.expectMessage(QStringLiteral("Flächenbilanzschema löschen"), QString(), ui::id::YES);
    ed.PBLOESCHEN();
    EXPECT_TRUE(schemas().isEmpty());
    EXPECT_TRUE(nodes().isEmpty());
    EXPECT_EQ(ed.CMBSCHEMA()->count(), 0);
    EXPECT_EQ(areaList(ed).size(), 3);
}

TEST_F(SchemaEditorTest, TheListOffersExactlyTheAreasTheShownSchemaLacksAfterEveryPath)
{
    ui::TestResponder ui;
    WDTAFLBILDEF ed;
    newSchema(ui, ed, QStringLiteral("Nord"), QStringLiteral("Summe"));
    newGroup(ui, ed, QStringLiteral("Summe"), QStringLiteral("Bau"));
    addArea(ed, QStringLiteral("Summe"), QStringLiteral("01103"));
    addArea(ed, QStringLiteral("Bau"), QStringLiteral("02100"));
    // Kept to check at the end that the walk through all the steps finished on this schema, and
    // that the cancelled new schema did not leave the editor elsewhere.
    const qint64 nord = ed.currentSchema();
    // The steps build on each other and cannot be reordered: each starts from the tree and tables
    // the one before left. Nord begins with 01103 and 02100 and so lacks 01200; the new schema
    // lacks all three areas; after 01200 went into it, it lacks the other two. Deleting the group
    // Bau frees both of its areas at once, 02100 from the start and 01103 put there by the step
    // before.
    const struct {
        const char* path;
        std::function<void()> run;
    } paths[] = {
        {"new schema", [&] { newSchema(ui, ed, QStringLiteral("Süd"), QStringLiteral("Summe S")); }},
        {"area into the new schema", [&] { addArea(ed, QStringLiteral("Summe S"), QStringLiteral("01200")); }},
        {"switch back", [&] { ed.LISTBOXSELECT(QStringLiteral("Nord")); }},
        {"new schema cancelled", [&] { newSchema(ui, ed, QStringLiteral("Leer"), QString()); }},
        {"switch to Süd", [&] { ed.LISTBOXSELECT(QStringLiteral("Süd")); }},
        {"switch to Nord", [&] { ed.LISTBOXSELECT(QStringLiteral("Nord")); }},
        {"area out by double click", [&] { ed.TREEVIEWMOUSEBUTTONDOUBLECLICK(item(ed, QStringLiteral("01103 Allgemeine Wohngebiete"))); }},
        {"area in again", [&] { addArea(ed, QStringLiteral("Bau"), QStringLiteral("01103")); }},
        {"group deleted", [&] { select(ed, QStringLiteral("Bau")); ed.DELETEELEM(); }},
        {"schema deletion refused", [&] {
             ui.expectMessage(QStringLiteral("Flächenbilanzschema löschen"), QString(), ui::id::NO);
             ed.PBLOESCHEN();
         }},
        {"reopened", [&] {}},
    };
    // The list is checked after each step and not just at the end, because a later switch of
    // schemas fills it again and would hide an error made earlier. The streamed path names the
    // step that went wrong.
    for (const auto& p : paths) {
        p.run();
        EXPECT_EQ(areaList(ed), expectedAreaList(ed)) << p.path;
    }
    EXPECT_EQ(ed.currentSchema(), nord);
    WDTAFLBILDEF again;
    EXPECT_EQ(areaList(again), expectedAreaList(again));
}

TEST_F(SchemaEditorTest, AnAreaTheSchemaHoldsIsNotAddedTwice)
{
    ui::TestResponder ui;
    WDTAFLBILDEF first;
    newSchema(ui, first, QStringLiteral("Nord"), QStringLiteral("Summe"));
    // A second editor still offers 01103 when the first one adds it.
    WDTAFLBILDEF second;
    // This editor was opened while 01103 was still free, and its list is not refreshed by what the
    // first editor writes. That stale entry is what the test needs: the check must be made against
    // the table at the moment of adding.
    select(second, QStringLiteral("Summe"));
    addArea(first, QStringLiteral("Summe"), QStringLiteral("01103"));
    ui.expectMessage(QStringLiteral("Flächenbilanz"),
                     QStringLiteral("Die Fläche 01103 Allgemeine Wohngebiete ist in diesem Flächenbilanzschema schon enthalten!"));
    addArea(second, QStringLiteral("Summe"), QStringLiteral("01103"));
    EXPECT_EQ(nodes().size(), 2);
    // The refusal also brings the second editor's list up to date, so the entry that is already
    // used is no longer offered there.
    EXPECT_EQ(areaList(second), expectedAreaList(second));

    // An area a schema holds twice (written before this check) returns to the list only with
    // its last node.
    {
        // The editor refuses to make such a double, so it is written straight into the table. The
        // fields are those the editor stores for an area directly under the total: level 2, parent
        // code 0 and the parent's name in capitals. With a different parent name the record would
        // not hang under the total, and the tree would not show the three items expected below.
        maker::DBFLBILDEF t;
        ASSERT_TRUE(t.APPEND());
        const QList<QPair<const char*, QVariant>> fields = {
            {"ART", 1}, {"BIL_NR", first.currentSchema()}, {"NAME", QStringLiteral("01103 Allgemeine Wohngebiete")},
            {"EBENE", 2}, {"CODE_NR", QStringLiteral("01103")}, {"PARENTCODE", QStringLiteral("0")},
            {"PARENTNAME", QStringLiteral("SUMME")}};
        for (const auto& [name, value] : fields)
            t.FIELDPUT(QString::fromLatin1(name), value);
        ASSERT_TRUE(t.SAVERECORD());
    }
    WDTAFLBILDEF ed;
    ASSERT_EQ(tree(ed).size(), 3);
    EXPECT_FALSE(areaList(ed).contains(QStringLiteral("01103 Allgemeine Wohngebiete")));
    // The second child goes first, so child 0 is still there for the next step. After this one of
    // the two nodes remains, and the area must stay out of the list; offering it now would let the
    // planner count it twice again.
    ed.TREEVIEWMOUSEBUTTONDOUBLECLICK(ed.rootItem()->child(1));
    EXPECT_FALSE(areaList(ed).contains(QStringLiteral("01103 Allgemeine Wohngebiete")));
    ed.TREEVIEWMOUSEBUTTONDOUBLECLICK(ed.rootItem()->child(0));
    EXPECT_EQ(areaList(ed), expectedAreaList(ed));
    EXPECT_EQ(areaList(ed).size(), 3);
}

TEST_F(SchemaEditorTest, SchemasOneAndTenKeepTheirNodesApart)
{
    ui::TestResponder ui;
    WDTAFLBILDEF ed;
    newSchema(ui, ed, QStringLiteral("Eins"), QStringLiteral("Summe"));
    // The rest of the test needs exact numbers, so it stops here if the first schema did not get
    // number 1.
    ASSERT_EQ(ed.currentSchema(), 1);
    addArea(ed, QStringLiteral("Summe"), QStringLiteral("01103"));
    // Uses up the eight numbers 2 to 9, so the next schema gets 10. The pair 1 and 10 is chosen
    // because the one is the beginning of the other: a key without fixed width would find the
    // nodes of schema 10 when looking for those of schema 1.
    for (int i = 2; i < 10; ++i)
        core::NEWID(QStringLiteral("BIL_NR"));
    newSchema(ui, ed, QStringLiteral("Zehn"), QStringLiteral("Summe"));
    ASSERT_EQ(ed.currentSchema(), 10);
    addArea(ed, QStringLiteral("Summe"), QStringLiteral("01200"));

    ed.LISTBOXSELECT(QStringLiteral("Eins"));
    EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("Summe|"), QStringLiteral("  01103 Allgemeine Wohngebiete|01103")}));
    ed.TREEVIEWMOUSEBUTTONDOUBLECLICK(item(ed, QStringLiteral("01103 Allgemeine Wohngebiete")));
    ui.expectMessage(QStringLiteral("Flächenbilanzschema löschen"), QString(), ui::id::YES);
    ed.PBLOESCHEN();
    // Schema 1 lost its area by the double click and its total with the deletion. The two nodes of
    // schema 10 must come through both, since each of these commands finds its records by the
    // schema number.
    EXPECT_EQ(nodes(), (QStringList{QStringLiteral("10|0|Summe|1|||ROOT"), QStringLiteral("10|1|01200 Mischgebiete|2|01200|0|SUMME")}));
    EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("Summe|"), QStringLiteral("  01200 Mischgebiete|01200")}));
}

TEST_F(SchemaEditorTest, TheMainWindowsCommandIsRefusedWhileABalanceWindowIsOpen)
{
    balances::INSTALLBALANCESERVICES();
    ui::TestResponder ui;
    shell::TSRZELVI app;
    shell::MYSHELLWINDOW w(&app);
    w.show();
    // Stands in for an open balance window: the command asks this flag, so no such window has to
    // be built.
    app.setLFLBILOPEN(true);
    ui.expectMessage(QStringLiteral("Flächenbilanz"),
                     QStringLiteral("Ich kann die Flächenbilanzverwaltung nicht laden,\r\nwenn eine Flächenbilanz "
                                    "angezeigt wird!\r\nBitte schließen Sie das Flächenbilanzfenster!"));
    w.MENUCOMMAND(QStringLiteral("EXTRASFLBIL"));
    EXPECT_TRUE(w.findChildren<WDTAFLBILDEF*>().isEmpty());
    // The mask keeps the icon bits of the box type, so the check does not depend on which buttons
    // the box has.
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).last().boxType & 0xF0u, ui::mb::ICONWARNING);

    app.setLFLBILOPEN(false);
    w.MENUCOMMAND(QStringLiteral("EXTRASFLBIL"));
    const auto editors = w.findChildren<WDTAFLBILDEF*>();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_TRUE(editors.first()->isVisible());
    // Clicks the real button instead of calling a method, so the connection from the button to
    // closing the window is tested too. The last line then expects the main window to have no
    // editor left among its children.
    qobject_cast<QPushButton*>(editors.first()->control(QStringLiteral("PBABBRUCH")))->click(); // "&Ok"
    flush();
    EXPECT_TRUE(w.findChildren<WDTAFLBILDEF*>().isEmpty());
}

// ---- another workstation ---------------------------------------------------------------------------------

// The editor as the program opens it (the main window's command), with the program's error
// handling in force and a short bound for the locks another workstation holds. The schemas:
// "Süd" (its total and one area) and "Nord" (its total, the group "Bauland" with two areas),
// which the editor shows.
class SchemaEditorSharingTest : public SchemaEditorTest {
protected:
    // Everything set here is global to the process, so each setting is registered to be put back
    // when the test ends. The previous error handler has to be read before INSTALLOLEERROR()
    // replaces it; read afterwards, the "restored" handler would be the new one. The lock limit
    // bounds how long a command waits for a record that a test keeps locked on purpose.
    void SetUp() override
    {
        SchemaEditorTest::SetUp();
        balances::INSTALLBALANCESERVICES();
        overrides().set(maker::MYSERVER::errorHandler(), &core::RAISETABLEERROR);
        const core::ErrorHandler previous = core::errorHandler();
        overrides().onEnd([previous] { core::setErrorHandler(previous); });
        core::INSTALLOLEERROR();
        xbase::setLockWaitLimit(std::chrono::milliseconds(2000));
        overrides().onEnd([] { xbase::setLockWaitLimit(xbase::kDefaultLockWait); });
    }

    // The editor is a child of the main window, which owns it; the tests must not delete the
    // pointer. Null is returned when the command opened nothing, and each caller asserts on it
    // before use.
    WDTAFLBILDEF* openEditor()
    {
        main->MENUCOMMAND(QStringLiteral("EXTRASFLBIL"));
        const auto editors = main->findChildren<WDTAFLBILDEF*>();
        return editors.isEmpty() ? nullptr : editors.last();
    }
    // The second schema that must come through the tests untouched: two nodes, a total and one
    // area. Its area 02100 is one that Nord lacks, so a node of the wrong schema is recognised by
    // its code.
    static void makeSued(ui::TestResponder& ui, WDTAFLBILDEF& ed)
    {
        newSchema(ui, ed, QStringLiteral("Süd"), QStringLiteral("Summe Süd"));
        addArea(ed, QStringLiteral("Summe Süd"), QStringLiteral("02100"));
    }
    // Four nodes, written in this order: the total, Bauland, 01103, 01200. The counts of writes
    // and of remaining nodes in the tests below rest on this, together with the two nodes of Süd.
    // Being made last, Nord is the schema the editor shows.
    static void makeNord(ui::TestResponder& ui, WDTAFLBILDEF& ed)
    {
        newSchema(ui, ed, QStringLiteral("Nord"), QStringLiteral("Summe Nord"));
        newGroup(ui, ed, QStringLiteral("Summe Nord"), QStringLiteral("Bauland"));
        addArea(ed, QStringLiteral("Bauland"), QStringLiteral("01103"));
        addArea(ed, QStringLiteral("Bauland"), QStringLiteral("01200"));
    }
    static void deleteSchema(ui::TestResponder& ui, WDTAFLBILDEF& ed, const QString& name)
    {
        // Picks the schema first, because PBLOESCHEN deletes the one shown. Loops use this to
        // clear away what is left of a round, so the next one can make Nord afresh.
        ed.LISTBOXSELECT(name);
        ui.expectMessage(kDeleteTitle, question(name), ui::id::YES);
        ed.PBLOESCHEN();
    }
    static QString question(const QString& name)
    {
        return QStringLiteral("Wollen Sie das Flächenbilanzschema \r\n") + name + QStringLiteral("\r\nwirklich löschen?");
    }
    // Both tables in one list: comparing it before and after a refused command shows in a single
    // check that neither changed.
    static QStringList stored() { return schemas() + nodes(); }

    // The record of the live schema (schema table) or node (node table) of that name.
    static int record(maker::MYSERVER& t, const QString& name)
    {
        // Order 0 makes the walk independent of the table's keys, and deleted records are passed
        // over because a schema that was deleted and made again leaves records of the same name
        // behind. Record numbers begin at 1, so 0 means not found. The table is left standing on
        // the record it found.
        t.SETORDER(0);
        for (t.GOTOP(); !t.EOF_(); t.SKIP(1))
            if (!t.DELETED() && t.FIELDGETTRIM(QStringLiteral("NAME")).toString() == name)
                return t.RECNO();
        return 0;
    }
    // Another workstation keeps the lock of that schema's or node's record.
    static std::unique_ptr<HeldLock> hold(bool schemaTable, const QString& name)
    {
        std::unique_ptr<maker::MYSERVER> t;
        if (schemaTable)
            t = std::make_unique<maker::DBFLBIL>();
        else
            t = std::make_unique<maker::DBFLBILDEF>();
        // An unknown name gives 0 and is reported by the EXPECT below. It is not an ASSERT, since
        // this function returns a value and ASSERT is for void functions.
        const int recno = record(*t, name);
        EXPECT_GT(recno, 0) << name.toStdString();
        // The lock position counts down from a fixed base by the record number, so each record has
        // its own: record 1 gives 0x7FFFFFFD, record 2 gives 0x7FFFFFFC. It must be the position
        // the table engine itself uses for that record, otherwise the editor would not meet the
        // lock. The lock lasts as long as the returned object, so a test ends it by letting the
        // pointer go out of scope or by reset().
        auto held = std::make_unique<HeldLock>(t->HOSTPATH(), 0x7FFFFFFEull - static_cast<std::uint64_t>(recno));
        EXPECT_TRUE(held->held());
        return held;
    }
    // Another workstation renames a schema.
    static void rename(const QString& from, const QString& to)
    {
        // Changes the name and leaves the number, so the nodes still belong to the schema. That is
        // what lets an editor find a renamed schema again and tell it from a deleted one.
        maker::DBFLBIL t;
        ASSERT_TRUE(t.GOTO(record(t, from)));
        t.FIELDPUT(QStringLiteral("NAME"), to);
        ASSERT_TRUE(t.SAVERECORD());
    }

    static inline const QString kDeleteTitle = QStringLiteral("Flächenbilanzschema löschen");
    static inline const QString kSchemaFile = QStringLiteral("C:\\PLANUNG\\DBK\\FLBIL.DBF");
    static inline const QString kNodeFile = QStringLiteral("C:\\PLANUNG\\DBK\\FLBILDEF.DBF");
};

TEST_F(SchemaEditorSharingTest, ASchemaIsDeletedWithAllItsNodesOrNotAtAll)
{
    ui::TestResponder ui;
    WDTAFLBILDEF* ed = openEditor();
    ASSERT_TRUE(ed);
    makeSued(ui, *ed);
    const QString outcome = QStringLiteral("Ich habe das Flächenbilanzschema Nord nicht gelöscht.");
    // One case holds the schema's own record and the other the last node written for it. In both
    // the deletion must find the lock before anything is gone for good. The file named in the box
    // differs with the table the held record lies in.
    const struct {
        const char* held;
        bool schemaTable;
    } cases[] = {{"Nord", true}, {"01200 Mischgebiete", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        // Each round ends with Nord deleted, so it is made again here.
        makeNord(ui, *ed);
        const QStringList before = stored();
        const QStringList shown = tree(*ed);
        {
            // The block sets how long the lock is held: it ends with the command, so the second
            // attempt below finds the record free.
            const auto holder = hold(c.schemaTable, QString::fromUtf8(c.held));
            WaitsTold waits;
            ui.expectMessage(kDeleteTitle, question(QStringLiteral("Nord")), ui::id::YES);
            ui.expectMessage(kDeleteTitle, core::RECORDLOCKEDTEXT(outcome, c.schemaTable ? kSchemaFile : kNodeFile));
            ed->PBLOESCHEN();
            // One wait for the whole command, although it touches five records: after the first
            // lock it cannot get, it gives up instead of waiting for the others as well.
            EXPECT_EQ(waits.count(), 1);
        }
        // nothing deleted, and the editor still shows the schema
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(ed->CMBSCHEMA()->currentText(), QStringLiteral("Nord"));
        EXPECT_EQ(tree(*ed), shown);

        // once the lock is free, the same command deletes it whole
        ui.expectMessage(kDeleteTitle, question(QStringLiteral("Nord")), ui::id::YES);
        ed->PBLOESCHEN();
        ASSERT_EQ(schemas().size(), 1);
        EXPECT_TRUE(schemas().first().startsWith(QStringLiteral("Süd|")));
        // No parentheses around a schema number here: the two nodes of Süd are known by the
        // total's name and by the code 02100, which Nord does not hold.
        for (const QString& node : nodes())
            EXPECT_TRUE(node.contains(QStringLiteral("Süd")) || node.contains(QStringLiteral("02100"))) << node.toStdString();
        EXPECT_EQ(nodes().size(), 2);
        EXPECT_EQ(ed->CMBSCHEMA()->currentText(), QStringLiteral("Süd"));
    }
}

// A write error after the change wrote part of its records: what it wrote is put back under its
// locks, the box says the change did not happen and why, the tree shows what is stored, and the
// same command works afterwards.
TEST_F(SchemaEditorSharingTest, AWriteErrorPartWayPutsBackWhatTheChangeWrote)
{
    ui::TestResponder ui;
    WDTAFLBILDEF* ed = openEditor();
    ASSERT_TRUE(ed);
    makeSued(ui, *ed);
    makeNord(ui, *ed);
    const QString file = QStringLiteral("/FLBILDEF.DBF");
    const QString why = QStringLiteral("Die Datei kann nicht geschrieben werden (keine Berechtigung).");
    // The number of writes let through decides how much has to be put back. The group Bauland
    // consists of three records, so with two written the last one fails and two deletions must be
    // undone. A new group is written twice, once as an appended record and once with its fields,
    // so with one let through the appended record has to go again.
    const struct {
        const char* what;
        int writesBefore; // the records written before the one that fails
        std::function<void()> act;
        QString title;
        QString outcome;
    } cases[] = {
        {"the schema and its four nodes, the third write fails", 2,
         [&] {
             ui.expectMessage(kDeleteTitle, question(QStringLiteral("Nord")), ui::id::YES);
             ed->PBLOESCHEN();
         },
         kDeleteTitle, QStringLiteral("Ich habe das Flächenbilanzschema Nord nicht gelöscht.")},
        {"a group and its two areas, the last write fails", 2,
         [&] {
             select(*ed, QStringLiteral("Bauland"));
             ed->DELETEELEM();
         },
         QStringLiteral("Flächenbilanz"), QStringLiteral("Ich habe die Gruppe Bauland nicht gelöscht.")},
        {"a new group whose save fails after its record was appended", 1,
         [&] { newGroup(ui, *ed, QStringLiteral("Bauland"), QStringLiteral("Innen")); }, QStringLiteral("Flächenbilanz"),
         QStringLiteral("Ich habe die Gruppe Innen nicht angelegt.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Picking the schema loads the tree from the table before the snapshot is taken. Items
        // made in this editor carry "0" and "GRUP", which a rebuilt tree lacks, so a snapshot
        // without this step would differ from the tree after the put back.
        ed->LISTBOXSELECT(QStringLiteral("Nord"));
        const QStringList before = stored();
        const QStringList shown = tree(*ed);
        ui.expectMessageContaining(c.title, c.outcome + QStringLiteral("\r\n") + why);
        {
            // The refusal lasts for this block, and its count starts at zero with the block. After
            // it the table can be written again for the checks and the next case.
            const RefusedWrites refused("flush:record", c.writesBefore, file, EPERM);
            c.act();
            // Guards the case itself: if the command made fewer writes than assumed, the error
            // would not come and the other checks would prove nothing.
            EXPECT_TRUE(refused.came()) << "the write error came";
        }
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(ed->CMBSCHEMA()->currentText(), QStringLiteral("Nord"));
        // The items as stored, found through the restored keys (a rebuilt tree is opened fully).
        EXPECT_EQ(tree(*ed).join(QLatin1Char('/')).remove(QLatin1Char('+')), shown.join(QLatin1Char('/')).remove(QLatin1Char('+')));
        EXPECT_EQ(ui.failures(), QStringList());
    }
    // Nothing was left half done: the same commands work whole now.
    select(*ed, QStringLiteral("Bauland"));
    ed->DELETEELEM();
    EXPECT_EQ(tree(*ed), QStringList{QStringLiteral("Summe Nord|")});
    ui.expectMessage(kDeleteTitle, question(QStringLiteral("Nord")), ui::id::YES);
    ed->PBLOESCHEN();
    EXPECT_EQ(schemas().size(), 1);
    EXPECT_EQ(nodes().size(), 2);

    // A put back the system refuses as well is said in the one box, never as a change that did not
    // happen: the area went, the total and the schema stand, and the same "Löschen" ends it.
    ui.expectMessage(kDeleteTitle, question(QStringLiteral("Süd")), ui::id::YES);
    ui.expectMessageContaining(kDeleteTitle, QStringLiteral("Ich habe das Flächenbilanzschema Süd nur zum Teil gelöscht: "));
    {
        // Two refusals after one write. Süd has two nodes: the first deletion goes through, the
        // second is refused, and so is the attempt to put the first back. One node is therefore
        // left, and the box speaks of a partial deletion.
        const RefusedWrites refused("flush:record", 1, file, EPERM, 2);
        ed->PBLOESCHEN();
        EXPECT_TRUE(refused.came()) << "both write errors came";
    }
    // Two writes were refused for the same reason, but the planner reads that reason once.
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).last().text.count(why), 1);
    EXPECT_TRUE(schemas().join(QLatin1Char('/')).contains(QStringLiteral("Süd"))) << schemas().join(QLatin1Char('/')).toStdString();
    EXPECT_EQ(nodes().size(), 1);
    EXPECT_EQ(ed->CMBSCHEMA()->currentText(), QStringLiteral("Süd"));
    EXPECT_EQ(tree(*ed), QStringList{QStringLiteral("Summe Süd|")});
    ui.expectMessage(kDeleteTitle, question(QStringLiteral("Süd")), ui::id::YES);
    ed->PBLOESCHEN();
    EXPECT_TRUE(schemas().isEmpty());
    EXPECT_TRUE(nodes().isEmpty());
    EXPECT_EQ(ui.failures(), QStringList());
}

// The node table made unwritable by the system part way through a change, and still for its put
// back: the one box says what the change left (never that it did not happen), names the file and
// what mends it, in the name of the command the planner chose; the window shows what is stored,
// and once the file can be written again that same command, through the window's own controls,
// finishes the change.
TEST_F(SchemaEditorSharingTest, AChangeLeftPartWayIsSaidAndTheSameCommandFinishesIt)
{
    // A temporary table object gives the host path and is closed again at the end of the line, so
    // no extra handle of the test stays open on the file during the commands.
    const QString nodeHost = maker::DBFLBILDEF().HOSTPATH();
    const QString schemaHost = maker::DBFLBIL().HOSTPATH();
    if (!ImmutableFrom::possible(QFileInfo(nodeHost).absolutePath()))
        GTEST_SKIP() << "this machine does not let the test make a file immutable";
    ui::TestResponder ui;
    WDTAFLBILDEF* ed = openEditor();
    ASSERT_TRUE(ed);
    makeSued(ui, *ed);
    const QString kTitle = QStringLiteral("Flächenbilanz");
    const QString writable = QStringLiteral(", sobald die Datei ") + kNodeFile + QStringLiteral(" wieder geschrieben werden kann.");
    // These three commands go through the window's own button and menu items and not through the
    // handler methods, because the name of the chosen command in the log is part of what is
    // checked below. Each queues its own answers, so it can be run a second time as it stands.
    const auto pressLoeschen = [&] {
        ui.expectMessage(kDeleteTitle, question(QStringLiteral("Nord")), ui::id::YES);
        qobject_cast<QPushButton*>(ed->control(QStringLiteral("PBLOESCHEN")))->click();
    };
    const auto deleteBauland = [&] {
        select(*ed, QStringLiteral("Bauland"));
        ed->contextMenu()->item(balances::MNUFLBILDEF::IDM_LOESCHEN)->trigger();
    };
    const auto newGroupInnen = [&] {
        select(*ed, QStringLiteral("Bauland"));
        answerInput(ui, kGroupPrompt, QStringLiteral("Innen"));
        ed->contextMenu()->item(balances::MNUFLBILDEF::IDM_NEUEGRUPPE)->trigger();
    };
    const QString nordGone = QStringLiteral("Ich habe das Flächenbilanzschema Nord nur zum Teil gelöscht: Einen Teil seiner Gruppen und "
                                            "Flächen konnte ich nicht wieder herstellen. Das Schema steht noch in der Liste; bitte "
                                            "löschen Sie es noch einmal")
                             + writable;
    struct Case {
        const char* what;
        int schemaWrites; // FLBIL.DBF unwritable after so many writes (-1: never)
        int nodeWrites;   // FLBILDEF.DBF unwritable after so many writes
        std::function<void()> command;
        QString title;
        QString told;
        QString named;                  // in the log
        int nordNodes;                  // Nord's nodes left after the failure
        std::function<void()> finished; // after the same command again
    };
    // The expected remainders follow from Nord's four nodes. Two deletions let through leave 2.
    // Four let through, with the schema record unwritable from the start, leave 0 nodes under a
    // schema that still stands. One of the group's three records deleted leaves 3. A new group
    // stopped after its append leaves all 4 untouched plus one blank record that belongs to no
    // schema.
    const Case cases[] = {
        {"the schema, its nodes unwritable after two of them", -1, 2, pressLoeschen, kDeleteTitle, nordGone,
         QStringLiteral("Flächenbilanzen verwalten: Löschen"), 2,
         [&] {
             EXPECT_FALSE(schemas().join(QLatin1Char('/')).contains(QStringLiteral("Nord")));
             EXPECT_EQ(nodes().size(), 2);
         }},
        {"the schema, its record unwritable and its nodes after all four", 0, 4, pressLoeschen, kDeleteTitle, nordGone,
         QStringLiteral("Flächenbilanzen verwalten: Löschen"), 0,
         [&] {
             EXPECT_FALSE(schemas().join(QLatin1Char('/')).contains(QStringLiteral("Nord")));
             EXPECT_EQ(nodes().size(), 2);
         }},
        {"a group, unwritable after its first area", -1, 1, deleteBauland, QStringLiteral("Flächenbilanz"),
         QStringLiteral("Ich habe die Gruppe Bauland nur zum Teil gelöscht: Einen Teil ihrer Gruppen und Flächen konnte ich nicht "
                        "wieder herstellen. Sie steht noch im Flächenbilanzschema; bitte löschen Sie sie noch einmal")
             + writable,
         QStringLiteral("Flächenbilanzen verwalten: Löschen (Kontextmenü)"), 3,
         [&] {
             EXPECT_EQ(tree(*ed), QStringList{QStringLiteral("Summe Nord|")});
             EXPECT_EQ(nodes().size(), 3);
         }},
        {"a new group, unwritable after its record was appended", -1, 1, newGroupInnen, QStringLiteral("Flächenbilanz"),
         QStringLiteral("Ich habe die Gruppe Innen nicht angelegt, aber in der Datei ") + kNodeFile
             + QStringLiteral(" ist ein leerer Satz geblieben: Ich konnte ihn nicht wieder löschen. Er gehört zu keinem "
                              "Flächenbilanzschema und wird in keiner Bilanz gezählt."),
         QStringLiteral("Flächenbilanzen verwalten: Neue Gruppe (Kontextmenü)"), 4,
         [&] {
             EXPECT_TRUE(item(*ed, QStringLiteral("Innen")));
             EXPECT_TRUE(nodes().last().endsWith(QStringLiteral("|0|Innen|2|||BAULAND")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeNord(ui, *ed);
        const QStringList shownBefore = tree(*ed);
        // Takes the number out of "Nord|number", since a new Nord gets a new number in each round.
        // The bar in both patterns keeps "Nord" apart from longer names, and number 1 apart from
        // 10.
        const QString nord = schemas().filter(QRegularExpression(QStringLiteral("^Nord\\|"))).value(0).section(QLatin1Char('|'), 1);
        ASSERT_FALSE(nord.isEmpty());
        const auto nordNodes = [&] { return nodes().filter(QRegularExpression(QLatin1Char('^') + nord + QStringLiteral("\\|"))).size(); };
        int records = 0;
        // Called for the record count alone; the list is not needed. The count includes deleted
        // records, so one appended blank record shows as exactly one more below.
        nodes(&records);
        ui.expectMessageContaining(c.title, c.told + QStringLiteral("\r\n"));
        {
            // ImmutableFrom has one hook for the whole process, so just one object can wait for a
            // step at a time; a second one that waits would push the first out. It works here
            // because the schema file is either left alone (-1) or made immutable at once (0),
            // which does not use the hook. Both files become writable again at the end of the
            // block, when the objects are destroyed.
            std::optional<ImmutableFrom> schemaFile;
            if (c.schemaWrites >= 0)
                schemaFile.emplace(schemaHost, "flush:record", c.schemaWrites);
            ImmutableFrom nodeFile(nodeHost, "flush:record", c.nodeWrites);
            c.command();
            EXPECT_TRUE(nodeFile.came());
        }
        EXPECT_EQ(ui.failures(), QStringList());
        // What the change left stands, and the window shows it.
        EXPECT_TRUE(schemas().join(QLatin1Char('/')).contains(QStringLiteral("Nord")));
        EXPECT_EQ(ed->CMBSCHEMA()->currentText(), QStringLiteral("Nord"));
        EXPECT_EQ(nordNodes(), c.nordNodes) << nodes().join(QLatin1Char('/')).toStdString();
        // The tree has as many items as Nord has nodes left, down to an empty tree in the second
        // case: the window follows the table, not what the command meant to do.
        EXPECT_EQ(tree(*ed).size(), c.nordNodes);
        // Four nodes are left only in the case of the new group. There the tree must be quite
        // unchanged, and the blank record shows in the record count alone.
        if (c.nordNodes == 4) {
            EXPECT_EQ(tree(*ed), shownBefore);
            int now = 0;
            nodes(&now);
            EXPECT_EQ(now, records + 1) << "the blank record said";
        }
        // A write the system refused is no fault of the program: it is reported as what it is.
        const QStringList logged = logLines().filter(QStringLiteral("Schreibfehler: "));
        // The text of the check in the next line comes from last(), which needs a list that is not
        // empty.
        ASSERT_FALSE(logged.isEmpty());
        EXPECT_TRUE(logged.last().contains(QStringLiteral("Vorgang: ") + c.named)) << logged.last().toStdString();
        EXPECT_TRUE(logLines().filter(QStringLiteral("Programmfehler")).isEmpty());
        // The file can be written again: the same command finishes what was left.
        c.command();
        c.finished();
        EXPECT_EQ(ui.failures(), QStringList());
        // The two schema cases have already removed Nord; the two group cases leave it. Clearing
        // it here gives the next round the same start, with Süd alone.
        if (schemas().join(QLatin1Char('/')).contains(QStringLiteral("Nord")))
            deleteSchema(ui, *ed, QStringLiteral("Nord"));
    }

    // A new schema whose record the system stops after it was appended: the blank entry left in
    // the list is said, and picking it and "Löschen" take it away once the file can be written.
    const QStringList before = schemas();
    ui.expectMessageContaining(kTitle, QStringLiteral("Ich habe das Flächenbilanzschema West nicht angelegt, aber in der Liste der "
                                                      "Flächenbilanzschemata ist ein leerer Eintrag geblieben: Ich konnte ihn nicht "
                                                      "wieder löschen. Bitte wählen Sie ihn aus und löschen Sie ihn mit „Löschen“, "
                                                      "sobald die Datei ")
                                           + kSchemaFile + QStringLiteral(" wieder geschrieben werden kann.\r\n"));
    {
        // One write let through is the append of the record; saving its name and number is the
        // write that fails. The refused put back then leaves a record with an empty name and
        // number 0.
        ImmutableFrom schemaFile(schemaHost, "flush:record", 1);
        ed->CMBSCHEMA()->setEditText(QStringLiteral("West"));
        ed->EDITCHANGE(QStringLiteral("West"));
        qobject_cast<QPushButton*>(ed->control(QStringLiteral("PBNEU")))->click();
        EXPECT_TRUE(schemaFile.came());
    }
    EXPECT_EQ(ui.failures(), QStringList());
    // The blank entry reads "|0" and comes first, as an empty name sorts before the others
    // although its record was written last.
    EXPECT_EQ(schemas(), QStringList{QStringLiteral("|0")} + before);
    ASSERT_EQ(ed->CMBSCHEMA()->findText(QString()), 0);
    // setCurrentIndex() called from code does not send activated(), which Qt keeps for a choice
    // made by the user. The test sends it itself, so that the editor treats the entry as picked.
    ed->CMBSCHEMA()->setCurrentIndex(0);
    Q_EMIT ed->CMBSCHEMA()->activated(0);
    ui.expectMessage(kDeleteTitle, question(QString()), ui::id::YES);
    qobject_cast<QPushButton*>(ed->control(QStringLiteral("PBLOESCHEN")))->click();
    EXPECT_EQ(schemas(), before);
    EXPECT_EQ(ui.failures(), QStringList());
}

// Every road of the editor that writes is a command of the planner's, and a lock another
// workstation holds is logged in its name: the push buttons', the context menu's items', the
// double clicks' in the tree and in the area list, and the total and the give-up of a new schema
// in the name of "Neu...".
TEST_F(SchemaEditorSharingTest, ALockMetOnAnyRoadIsLoggedInTheNameOfTheCommandChosen)
{
    // Shorter than the limit set in SetUp(), because each of the six roads runs into a lock and
    // the last into two. SetUp() has already registered the return to the default, so nothing has
    // to be put back here.
    xbase::setLockWaitLimit(std::chrono::milliseconds(300));
    ui::TestResponder ui;
    WDTAFLBILDEF* ed = openEditor();
    ASSERT_TRUE(ed);
    makeSued(ui, *ed);
    makeNord(ui, *ed);
    const QString kTitle = QStringLiteral("Flächenbilanz");
    const QString editor = QStringLiteral("Flächenbilanzen verwalten: ");
    const auto click = [&](const char* button) { qobject_cast<QPushButton*>(ed->control(QLatin1String(button)))->click(); };
    // Declared outside the roads because one of them takes its lock in the middle of its own
    // command, inside the dialog, and the loop has to be able to release it afterwards.
    std::unique_ptr<HeldLock> held;
    struct Road {
        const char* held;  // whose record another workstation holds (empty: the command takes it)
        bool schemaTable;
        std::function<void()> command;
        QStringList boxes; // title, text of each box
        QString named;
    };
    // The roads run one after another on the same two schemas without making them anew. That works
    // because each command is refused and leaves tables and tree as they were. Adding an area
    // needs the schema's record, and adding a group needs its parent's, which is why those are the
    // records held.
    const Road roads[] = {
        {"Nord", true,
         [&] {
             ui.expectMessage(kDeleteTitle, question(QStringLiteral("Nord")), ui::id::YES);
             click("PBLOESCHEN");
         },
         {kDeleteTitle, core::RECORDLOCKEDTEXT(QStringLiteral("Ich habe das Flächenbilanzschema Nord nicht gelöscht."), kSchemaFile)},
         editor + QStringLiteral("Löschen")},
        {"Bauland", false,
         [&] {
             select(*ed, QStringLiteral("Bauland"));
             answerInput(ui, kGroupPrompt, QStringLiteral("Innen"));
             ed->contextMenu()->item(balances::MNUFLBILDEF::IDM_NEUEGRUPPE)->trigger();
         },
         {kTitle, core::RECORDLOCKEDTEXT(QStringLiteral("Ich habe die Gruppe Innen nicht angelegt."), kNodeFile)},
         editor + QStringLiteral("Neue Gruppe (Kontextmenü)")},
        {"01103 Allgemeine Wohngebiete", false,
         [&] {
             select(*ed, QStringLiteral("Bauland"));
             ed->contextMenu()->item(balances::MNUFLBILDEF::IDM_LOESCHEN)->trigger();
         },
         {kTitle, core::RECORDLOCKEDTEXT(QStringLiteral("Ich habe die Gruppe Bauland nicht gelöscht."), kNodeFile)},
         editor + QStringLiteral("Löschen (Kontextmenü)")},
        {"01200 Mischgebiete", false,
         [&] { Q_EMIT ed->TRVSCHEMA()->itemDoubleClicked(item(*ed, QStringLiteral("01200 Mischgebiete")), 0); },
         {kTitle, core::RECORDLOCKEDTEXT(
                      QStringLiteral("Ich habe die Fläche 01200 Mischgebiete nicht aus dem Flächenbilanzschema entfernt."), kNodeFile)},
         editor + QStringLiteral("Doppelklick auf 01200 Mischgebiete")},
        {"Nord", true,
         [&] {
             select(*ed, QStringLiteral("Summe Nord"));
             QListWidget* list = ed->LSTFLAECHEN();
             // 02100 is offered although Süd holds it, since an area is used up per schema and
             // Nord lacks it. The signal is sent by hand with this entry, as a double click with
             // the mouse would send it.
             QListWidgetItem* entry = list->findItems(QStringLiteral("02100 Gemeinbedarf"), Qt::MatchExactly).value(0);
             ASSERT_TRUE(entry);
             list->setCurrentItem(entry);
             Q_EMIT list->itemDoubleClicked(entry);
         },
         {kTitle, core::RECORDLOCKEDTEXT(QStringLiteral("Ich habe die Fläche 02100 Gemeinbedarf nicht angefügt."), kSchemaFile)},
         editor + QStringLiteral("Doppelklick auf 02100 Gemeinbedarf")},
        // Another workstation takes the new schema's record while the planner names its total:
        // neither the total nor the schema's give-up afterwards is written.
        {"", true,
         [&] {
             ed->CMBSCHEMA()->setEditText(QStringLiteral("West"));
             ed->EDITCHANGE(QStringLiteral("West"));
             ui.expectDialog(QStringLiteral("WDLGEINGABE"), [&](QDialog* dialog) {
                 // When the dialog for the total opens, the record of West is already stored, so
                 // it can be found by name and locked here. On "PB_OK" the total cannot be
                 // written, and the attempt to take the new schema away meets the same lock, which
                 // gives two boxes from one press of the button.
                 held = hold(true, QStringLiteral("West"));
                 ui.setControl(dialog, QStringLiteral("SLEEINGABE"), QStringLiteral("Summe West"));
                 ui.clickButton(dialog, QStringLiteral("PB_OK"));
             });
             click("PBNEU");
         },
         {kTitle, core::RECORDLOCKEDTEXT(QStringLiteral("Ich habe die Flächenbilanz-Summe Summe West nicht angelegt."), kSchemaFile),
          kTitle,
          core::RECORDLOCKEDTEXT(QStringLiteral("Ich habe das Flächenbilanzschema West ohne Flächenbilanz-Summe nicht wieder gelöscht."),
                                 kSchemaFile)},
         editor + QStringLiteral("Neu")},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.named.toStdString());
        // The log grows over the whole test; the lines from this point on belong to this road.
        const qsizetype before = logLines().size();
        if (*r.held)
            held = hold(r.schemaTable, QString::fromUtf8(r.held));
        for (qsizetype i = 0; i + 1 < r.boxes.size(); i += 2)
            ui.expectMessage(r.boxes.at(i), r.boxes.at(i + 1));
        r.command();
        held.reset();
        EXPECT_EQ(ui.failures(), QStringList());
        const QStringList lines = logLines().mid(before).filter(QStringLiteral("an einem anderen Arbeitsplatz gesperrt"));
        // The list holds a title and a text for each box, so half its size is the number of boxes,
        // and each refused lock leaves one line in the log. For the last road that is two lines,
        // and both must carry the name of the button that was pressed.
        EXPECT_EQ(lines.size(), r.boxes.size() / 2);
        for (const QString& line : lines)
            EXPECT_TRUE(line.contains(QStringLiteral("(Vorgang: ") + r.named + QStringLiteral(", "))) << line.toStdString();
    }
}

// A node leaves the tree only when its record went: a lock another workstation holds (of a node
// the command writes or deletes, of its parent, of the schema) changes neither table nor tree nor
// area list, and the same command works once the lock is free.
TEST_F(SchemaEditorSharingTest, ATreeChangesOnlyWithItsNodesAndARefusedLockChangesNothing)
{
    ui::TestResponder ui;
    WDTAFLBILDEF* ed = openEditor();
    ASSERT_TRUE(ed);
    makeSued(ui, *ed);
    // The end of the node of Nord's total without its number, which changes from round to round.
    // After the group is deleted, that node is the last one left in record order, behind the two
    // of Süd.
    const QString nordTotal = QStringLiteral("|0|Summe Nord|1|||ROOT");
    struct Case {
        const char* what;
        bool schemaTable; // whose record another workstation holds
        const char* held;
        const char* outcome;
        std::function<void()> command;
        std::function<void()> made; // after the release
    };
    // Each case pairs a command with a record it must lock: the node it removes, a node deep in
    // the branch it removes, the parent it writes under, or the schema record that covers changes
    // to the tree. The command queues its own dialog answers and selects its own item, because it
    // is run twice. Counts in the checks include the two nodes of Süd: 5 is Süd's 2 and Nord's
    // remaining 3.
    const Case cases[] = {
        {"area out by double click", false, "01200 Mischgebiete",
         "Ich habe die Fläche 01200 Mischgebiete nicht aus dem Flächenbilanzschema entfernt.",
         [&] { ed->TREEVIEWMOUSEBUTTONDOUBLECLICK(item(*ed, QStringLiteral("01200 Mischgebiete"))); },
         [&] {
             EXPECT_FALSE(item(*ed, QStringLiteral("01200 Mischgebiete")));
             EXPECT_EQ(nodes().size(), 5);
         }},
        {"area out by the menu", false, "01200 Mischgebiete",
         "Ich habe die Fläche 01200 Mischgebiete nicht aus dem Flächenbilanzschema entfernt.",
         [&] {
             select(*ed, QStringLiteral("01200 Mischgebiete"));
             ed->DELETEELEM();
         },
         [&] {
             EXPECT_FALSE(item(*ed, QStringLiteral("01200 Mischgebiete")));
             EXPECT_EQ(nodes().size(), 5);
         }},
        {"group deleted, one of its areas held", false, "01103 Allgemeine Wohngebiete",
         "Ich habe die Gruppe Bauland nicht gelöscht.",
         [&] {
             select(*ed, QStringLiteral("Bauland"));
             ed->DELETEELEM();
         },
         [&] {
             EXPECT_EQ(tree(*ed), QStringList{QStringLiteral("Summe Nord|")});
             EXPECT_EQ(nodes().size(), 3);
             EXPECT_TRUE(nodes().last().endsWith(nordTotal));
         }},
        {"group deleted, the schema held", true, "Nord", "Ich habe die Gruppe Bauland nicht gelöscht.",
         [&] {
             select(*ed, QStringLiteral("Bauland"));
             ed->DELETEELEM();
         },
         [&] { EXPECT_EQ(nodes().size(), 3); }},
        {"new group, its parent held", false, "Bauland", "Ich habe die Gruppe Innen nicht angelegt.",
         [&] {
             select(*ed, QStringLiteral("Bauland"));
             answerInput(ui, kGroupPrompt, QStringLiteral("Innen"));
             ed->NEUEGRUPPE();
         },
         [&] {
             EXPECT_TRUE(item(*ed, QStringLiteral("Innen")));
             EXPECT_TRUE(nodes().last().endsWith(QStringLiteral("|0|Innen|2|||BAULAND")));
         }},
        {"area added, the schema held", true, "Nord", "Ich habe die Fläche 02100 Gemeinbedarf nicht angefügt.",
         [&] { addArea(*ed, QStringLiteral("Summe Nord"), QStringLiteral("02100")); },
         [&] {
             EXPECT_TRUE(item(*ed, QStringLiteral("02100 Gemeinbedarf")));
             EXPECT_TRUE(nodes().last().endsWith(QStringLiteral("|1|02100 Gemeinbedarf|2|02100|0|SUMME NORD")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeNord(ui, *ed);
        // Three snapshots, since a refused command could go wrong in three places: the tables, the
        // tree, and the list of areas, which would offer an area again if the item had been taken
        // out too early.
        const QStringList before = stored();
        const QStringList shown = tree(*ed);
        const QStringList listed = areaList(*ed);
        {
            const auto holder = hold(c.schemaTable, QString::fromUtf8(c.held));
            WaitsTold waits;
            ui.expectMessage(QStringLiteral("Flächenbilanz"),
                             core::RECORDLOCKEDTEXT(QString::fromUtf8(c.outcome), c.schemaTable ? kSchemaFile : kNodeFile));
            c.command();
            // Shows that the command did meet the lock and waited for it once, and was not refused
            // for some other reason before reaching it.
            EXPECT_EQ(waits.count(), 1);
            EXPECT_EQ(stored(), before);
            EXPECT_EQ(tree(*ed), shown);
            EXPECT_EQ(areaList(*ed), listed);
        }
        // The same command again, now that the end of the block has released the record. It
        // expects no box this time.
        c.command();
        c.made();
        EXPECT_EQ(areaList(*ed), expectedAreaList(*ed));
        deleteSchema(ui, *ed, QStringLiteral("Nord"));
    }
}

// Another workstation deleted or renamed the schema the editor shows: a command on it writes
// nothing, says what happened, and the editor shows what is stored.
TEST_F(SchemaEditorSharingTest, ASchemaDeletedOrRenamedElsewhereGetsNoNodeAndIsShownAsStored)
{
    ui::TestResponder ui;
    WDTAFLBILDEF* ed = openEditor();
    ASSERT_TRUE(ed);
    makeSued(ui, *ed);
    const struct {
        const char* what;
        QString title;
        const char* outcome;
        std::function<void()> command;
    } commands[] = {
        {"new group", QStringLiteral("Flächenbilanz"), "Ich habe die Gruppe Innen nicht angelegt.",
         [&] {
             select(*ed, QStringLiteral("Bauland"));
             answerInput(ui, kGroupPrompt, QStringLiteral("Innen"));
             ed->NEUEGRUPPE();
         }},
        {"area added", QStringLiteral("Flächenbilanz"), "Ich habe die Fläche 02100 Gemeinbedarf nicht angefügt.",
         [&] { addArea(*ed, QStringLiteral("Summe Nord"), QStringLiteral("02100")); }},
        {"area out", QStringLiteral("Flächenbilanz"),
         "Ich habe die Fläche 01103 Allgemeine Wohngebiete nicht aus dem Flächenbilanzschema entfernt.",
         [&] { ed->TREEVIEWMOUSEBUTTONDOUBLECLICK(item(*ed, QStringLiteral("01103 Allgemeine Wohngebiete"))); }},
        {"group deleted", QStringLiteral("Flächenbilanz"), "Ich habe die Gruppe Bauland nicht gelöscht.",
         [&] {
             select(*ed, QStringLiteral("Bauland"));
             ed->DELETEELEM();
         }},
        {"schema deleted", kDeleteTitle, "Ich habe das Flächenbilanzschema Nord nicht gelöscht.",
         [&] {
             ui.expectMessage(kDeleteTitle, question(QStringLiteral("Nord")), ui::id::YES);
             ed->PBLOESCHEN();
         }},
    };
    // Runs the five commands once against a deleted and once against a renamed schema, ten rounds
    // in all, each with a new Nord.
    for (const bool renamed : {false, true}) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(c.what) + (renamed ? ", renamed" : ", deleted"));
            makeNord(ui, *ed);
            if (renamed) {
                rename(QStringLiteral("Nord"), QStringLiteral("Nordost"));
            } else {
                // A second editor plays the other workstation. It lives in this branch only, so it
                // has closed its tables before the command under test runs. The first editor is
                // told nothing and still shows Nord.
                WDTAFLBILDEF other; // shows Nord, the first schema by name
                ui.expectMessage(kDeleteTitle, question(QStringLiteral("Nord")), ui::id::YES);
                other.PBLOESCHEN();
            }
            // Taken after the foreign change and before the command, so it holds what the other
            // workstation left. The command must add nothing to it and take nothing from it.
            const QStringList after = stored();
            ui.expectMessage(c.title, QString::fromUtf8(c.outcome) + QStringLiteral("\r\nDas Flächenbilanzschema Nord wurde an einem anderen Arbeitsplatz ")
                                          + (renamed ? QStringLiteral("in Nordost umbenannt.") : QStringLiteral("gelöscht.")));
            c.command();
            EXPECT_EQ(stored(), after);
            if (renamed) {
                // The editor finds the schema again by its number and shows it under the new name.
                // The tree is read anew and opened fully, which is why the "+" signs are there and
                // the values of the total and the group are empty.
                EXPECT_EQ(ed->CMBSCHEMA()->currentText(), QStringLiteral("Nordost"));
                EXPECT_EQ(tree(*ed), (QStringList{QStringLiteral("+Summe Nord|"), QStringLiteral("  +Bauland|"),
                                                  QStringLiteral("    01103 Allgemeine Wohngebiete|01103"),
                                                  QStringLiteral("    01200 Mischgebiete|01200")}));
                // Brings both branches to the same end, with Süd alone, so the two checks after
                // the branches hold for either and the next round can make Nord again.
                deleteSchema(ui, *ed, QStringLiteral("Nordost"));
            } else {
                EXPECT_EQ(ed->CMBSCHEMA()->currentText(), QStringLiteral("Süd"));
                EXPECT_EQ(tree(*ed), (QStringList{QStringLiteral("+Summe Süd|"), QStringLiteral("  02100 Gemeinbedarf|02100")}));
            }
            EXPECT_EQ(areaList(*ed), expectedAreaList(*ed));
            EXPECT_EQ(ed->CMBSCHEMA()->count(), 1);
        }
    }
    // picked from the list filled before: said, and the schema shown before stays
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "picked, renamed" : "picked, deleted");
        makeNord(ui, *ed);
        ed->LISTBOXSELECT(QStringLiteral("Süd"));
        if (renamed) {
            rename(QStringLiteral("Nord"), QStringLiteral("Nordost"));
        } else {
            WDTAFLBILDEF other;
            ui.expectMessage(kDeleteTitle, question(QStringLiteral("Nord")), ui::id::YES);
            other.PBLOESCHEN();
        }
        // One text serves both cases: the pick knows just the name, and a name that is no longer
        // found does not tell whether its schema was deleted or renamed.
        ui.expectMessage(QStringLiteral("Flächenbilanz"),
                         QStringLiteral("Das Flächenbilanzschema Nord wurde an einem anderen Arbeitsplatz gelöscht oder umbenannt."));
        ed->LISTBOXSELECT(QStringLiteral("Nord"));
        EXPECT_EQ(ed->CMBSCHEMA()->currentText(), QStringLiteral("Süd"));
        // The list is filled again after the failed pick: Nordost and Süd after a rename, Süd
        // alone after a deletion. The old name Nord is gone in both cases.
        EXPECT_EQ(ed->CMBSCHEMA()->count(), renamed ? 2 : 1);
        EXPECT_EQ(tree(*ed), (QStringList{QStringLiteral("+Summe Süd|"), QStringLiteral("  02100 Gemeinbedarf|02100")}));
        if (renamed)
            deleteSchema(ui, *ed, QStringLiteral("Nordost"));
    }
}

// The total of a schema that has none yet: written only for the schema as it stands, and only
// while it has none.
TEST_F(SchemaEditorSharingTest, ATotalIsGivenOnlyToASchemaThatStandsAndHasNone)
{
    ui::TestResponder ui;
    WDTAFLBILDEF* ed = openEditor();
    ASSERT_TRUE(ed);
    makeSued(ui, *ed);
    const QString outcome = QStringLiteral("Ich habe die Flächenbilanz-Summe Summe Z nicht angelegt.\r\n");
    // "Zentrum" as another editor leaves it between "Neu..." and the total's name.
    const auto zentrum = [] {
        // Writes a schema record with a name and a fresh number but no nodes, which is the state
        // during the question for the total. The lambda is called three times and takes a new
        // number each time, so an earlier Zentrum is not mistaken for a later one.
        maker::DBFLBIL t;
        EXPECT_TRUE(t.APPEND());
        t.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Zentrum"));
        t.FIELDPUT(QStringLiteral("BIL_NR"), core::NEWID(QStringLiteral("BIL_NR")));
        EXPECT_TRUE(t.SAVERECORD());
    };

    // deleted elsewhere: nothing written, the first schema shown
    zentrum();
    ed->LISTBOXSELECT(QStringLiteral("Zentrum"));
    EXPECT_TRUE(tree(*ed).isEmpty());
    {
        // The block closes the table before the editor goes on. Picking the schema beforehand
        // matters: the editor must already hold it as current when its record disappears.
        maker::DBFLBIL t;
        ASSERT_TRUE(t.GOTO(record(t, QStringLiteral("Zentrum"))));
        ASSERT_TRUE(t.DELETE());
    }
    // The two nodes of Süd; Zentrum had none. The counts further down are given as additions to
    // this list.
    const QStringList before = nodes();
    answerInput(ui, kTotalPrompt, QStringLiteral("Summe Z"));
    ui.expectMessage(QStringLiteral("Flächenbilanz"),
                     outcome + QStringLiteral("Das Flächenbilanzschema Zentrum wurde an einem anderen Arbeitsplatz gelöscht."));
    ed->BUILDTREEVIEWITEMS();
    EXPECT_EQ(nodes(), before);
    EXPECT_EQ(ed->CMBSCHEMA()->currentText(), QStringLiteral("Süd"));

    // renamed elsewhere: said, and shown under its new name, which asks for its total again
    zentrum();
    ed->LISTBOXSELECT(QStringLiteral("Zentrum"));
    rename(QStringLiteral("Zentrum"), QStringLiteral("Zentrum Alt"));
    // Two answers for one call: the first total is refused because the schema was renamed, and the
    // editor then shows it under its new name, finds it still without a total and asks again. The
    // value "0" in the tree checked below shows that the second total was made in this editor.
    answerInput(ui, kTotalPrompt, QStringLiteral("Summe Z"));
    ui.expectMessage(QStringLiteral("Flächenbilanz"),
                     outcome + QStringLiteral("Das Flächenbilanzschema Zentrum wurde an einem anderen Arbeitsplatz in Zentrum Alt umbenannt."));
    answerInput(ui, kTotalPrompt, QStringLiteral("Summe Z"));
    ed->BUILDTREEVIEWITEMS();
    EXPECT_EQ(ed->CMBSCHEMA()->currentText(), QStringLiteral("Zentrum Alt"));
    EXPECT_EQ(tree(*ed), QStringList{QStringLiteral("Summe Z|0")});
    EXPECT_EQ(nodes().size(), before.size() + 1);

    // given its total elsewhere while the planner typed one: a schema keeps one total
    zentrum();
    ed->LISTBOXSELECT(QStringLiteral("Zentrum"));
    const qint64 number = ed->currentSchema();
    // The callback runs while the dialog is open, after the editor has found the schema without a
    // total and before it writes one. That is the gap in which another workstation can be first,
    // so the check must be made again when writing.
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), [&](QDialog* dialog) {
        maker::DBFLBILDEF t;
        ASSERT_TRUE(t.APPEND());
        for (const auto& [name, value] : QList<QPair<const char*, QVariant>>{
                 {"ART", 0}, {"BIL_NR", number}, {"NAME", QStringLiteral("Summe Andere")}, {"EBENE", 1}, {"PARENTNAME", QStringLiteral("ROOT")}})
            t.FIELDPUT(QString::fromLatin1(name), value);
        ASSERT_TRUE(t.SAVERECORD());
        ui.setControl(dialog, QStringLiteral("SLEEINGABE"), QStringLiteral("Summe Z"));
        ui.clickButton(dialog, QStringLiteral("PB_OK"));
    });
    ui.expectMessage(QStringLiteral("Flächenbilanz"),
                     outcome + QStringLiteral("Das Flächenbilanzschema Zentrum hat an einem anderen Arbeitsplatz eine Flächenbilanz-Summe erhalten."));
    ed->BUILDTREEVIEWITEMS();
    EXPECT_EQ(ed->CMBSCHEMA()->currentText(), QStringLiteral("Zentrum"));
    // The stored total is shown, with nothing behind the bar because it was read from the table.
    // The total typed in the dialog was dropped.
    EXPECT_EQ(tree(*ed), QStringList{QStringLiteral("Summe Andere|")});
    // Two more than at the start: the total of Zentrum Alt and the one written by the other
    // workstation. A third would mean that Zentrum got two totals.
    EXPECT_EQ(nodes().size(), before.size() + 2);
}

// "Neu..." whose total is not given takes its new schema away again, with the schema record's
// own lock; another workstation holding it keeps the schema, and says so.
TEST_F(SchemaEditorSharingTest, ANewSchemaGivenUpWhileAnotherHoldsItStaysAndIsSaid)
{
    ui::TestResponder ui;
    WDTAFLBILDEF* ed = openEditor();
    ASSERT_TRUE(ed);
    makeSued(ui, *ed);
    // Lives outside the callback because the lock has to outlast the dialog: the deletion that
    // must fail comes after the dialog is closed. It is released by reset() further down.
    std::unique_ptr<HeldLock> holder;
    ed->CMBSCHEMA()->setEditText(QStringLiteral("Leer"));
    ed->EDITCHANGE(QStringLiteral("Leer"));
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), [&](QDialog* dialog) {
        // The new schema's record is already stored when the dialog opens, so it can be locked by
        // name. Cancelling then sends the editor into taking back a record that it cannot lock.
        holder = hold(true, QStringLiteral("Leer"));
        ui.clickButton(dialog, QStringLiteral("PB_ABBRUCH"));
    });
    ui.expectMessage(QStringLiteral("Flächenbilanz"),
                     core::RECORDLOCKEDTEXT(QStringLiteral("Ich habe das Flächenbilanzschema Leer ohne Flächenbilanz-Summe nicht wieder gelöscht."),
                                            kSchemaFile));
    ed->PBNEU();
    ASSERT_EQ(schemas().size(), 2);
    // The schema that could not be removed stays the current one, with an empty tree. The planner
    // can therefore delete it with the usual command as soon as the lock is gone, which the next
    // lines do.
    EXPECT_EQ(ed->CMBSCHEMA()->currentText(), QStringLiteral("Leer"));
    EXPECT_TRUE(tree(*ed).isEmpty());

    holder.reset();
    ui.expectMessage(kDeleteTitle, question(QStringLiteral("Leer")), ui::id::YES);
    ed->PBLOESCHEN();
    ASSERT_EQ(schemas().size(), 1);
    EXPECT_TRUE(schemas().first().startsWith(QStringLiteral("Süd|")));
}

// Packing the node table after a group's deletion is housekeeping: while another window or
// workstation has the table open or holds a lock of it, the deletion is whole all the same, the
// planner does not wait for it, and the log says why it was not packed.
TEST_F(SchemaEditorSharingTest, APackThatCannotBeMadeIsLeftForLaterWithoutAWait)
{
    ui::TestResponder ui;
    WDTAFLBILDEF* ed = openEditor();
    ASSERT_TRUE(ed);
    makeSued(ui, *ed);
    makeNord(ui, *ed);
    const QString logged = QStringLiteral("Flächenbilanz: ") + kNodeFile + QStringLiteral(" nicht gepackt, die Datei ist ");
    // The two hindrances have different types, a table object and a lock, and shared_ptr<void>
    // holds either and still destroys it correctly. The locked record is the area of Süd, which
    // the deletion in Nord does not touch, so it hinders the pack alone and not the deletion
    // itself.
    const struct {
        const char* what;
        std::function<std::shared_ptr<void>()> elsewhere;
        const char* why;
    } cases[] = {
        {"open elsewhere", [] { return std::make_shared<maker::DBFLBILDEF>(); }, "noch an anderer Stelle geöffnet"},
        {"a lock held elsewhere", [] { return std::shared_ptr<HeldLock>(hold(false, QStringLiteral("02100 Gemeinbedarf"))); },
         "an einem anderen Arbeitsplatz gesperrt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first round deletes Bauland, so the second makes it again, with one area this time.
        // The number of areas does not matter, since the checks compare with counts taken just
        // before the deletion.
        if (!item(*ed, QStringLiteral("Bauland"))) {
            newGroup(ui, *ed, QStringLiteral("Summe Nord"), QStringLiteral("Bauland"));
            addArea(*ed, QStringLiteral("Bauland"), QStringLiteral("01103"));
        }
        const std::shared_ptr<void> other = c.elsewhere();
        int records = 0;
        // The table object inside nodes() is closed when the call returns, so the count itself
        // does not hinder the pack; what does is the object held in `other`.
        nodes(&records);
        WaitsTold waits;
        select(*ed, QStringLiteral("Bauland"));
        ed->DELETEELEM();
        EXPECT_EQ(waits.count(), 0);
        int after = 0;
        // Three live nodes, the two of Süd and Nord's total, against an unchanged record count:
        // the branch is deleted, but its records still lie in the file. In the first round that is
        // 6 records before and after.
        EXPECT_EQ(nodes(&after).size(), 3);
        EXPECT_EQ(after, records);
        EXPECT_EQ(tree(*ed), QStringList{QStringLiteral("Summe Nord|")});
        EXPECT_TRUE(logLines().contains(logged + QString::fromUtf8(c.why))) << logLines().join(QLatin1Char('\n')).toStdString();
    }
    // nobody else: packed
    newGroup(ui, *ed, QStringLiteral("Summe Nord"), QStringLiteral("Bauland"));
    select(*ed, QStringLiteral("Bauland"));
    ed->DELETEELEM();
    int records = 0;
    EXPECT_EQ(nodes(&records).size(), 3);
    // The count now equals the live nodes, so this pack also cleared the deleted records that the
    // two hindered rounds had left behind.
    EXPECT_EQ(records, 3);
}

} // namespace
} // namespace orbi::test
