// The balance schema editor: schemas made and deleted, their trees of groups and area
// designations from the current profile's catalogue, and the main window's command.
#include "projects_fixture.h"

#include "balances/balanceservices.h"
#include "balances/wdtaflbildef.h"
#include "maker/catalogueservers.h"
#include "maker/dbflbil.h"
#include "shell/activexsystem.h"
#include "projects/pm_bilanz.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

namespace orbi::test {
namespace {

using balances::WDTAFLBILDEF;

// A small catalogue: three area designations and a line.
bool writeCatalogue(const QString& host, QString*)
{
    xbase::Table::create(host,
                         {{QStringLiteral("CODE_NR"), 'C', 20, 0},
                          {QStringLiteral("TYPUS"), 'C', 60, 0},
                          {QStringLiteral("FLAECHE"), 'N', 1, 0}},
                         xbase::Driver::DBFCDX);
    xbase::OpenOptions o;
    o.shared = false;
    auto t = xbase::Table::open(host, o);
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
    t->createOrder(maker::kCatalogueOrder, QString(), maker::kCatalogueOrderKey);
    t->close();
    return true;
}

const QString kTotalPrompt = QStringLiteral("Bitte geben Sie die Bezeichnung für die Flächenbilanz-Summe ein");
const QString kGroupPrompt = QStringLiteral("Bitte geben Sie die Bezeichnung für die neue Gruppe ein");

class SchemaEditorTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        maker::standardTableWriter().install(writeCatalogue);
    }

    // Answers the next input dialog (the prompt names which one, for the reader); a null text
    // cancels it.
    static void answerInput(ui::TestResponder& ui, const QString& /*prompt*/, const QString& typed)
    {
        if (typed.isNull())
            ui.expectDialog(QStringLiteral("WDLGEINGABE"), {}, QStringLiteral("PB_ABBRUCH"));
        else
            ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), typed}}, QStringLiteral("PB_OK"));
    }

    // Types a schema name and presses "&Neu...", naming the total.
    static void newSchema(ui::TestResponder& ui, WDTAFLBILDEF& ed, const QString& name, const QString& total)
    {
        ed.CMBSCHEMA()->setEditText(name);
        ed.EDITCHANGE(name);
        answerInput(ui, kTotalPrompt, total);
        ed.PBNEU();
    }
    static void newGroup(ui::TestResponder& ui, WDTAFLBILDEF& ed, const QString& under, const QString& name)
    {
        select(ed, under);
        answerInput(ui, kGroupPrompt, name);
        ed.NEUEGRUPPE();
    }
    // Double-clicks the area entry of that code with the tree item `under` selected.
    static void addArea(WDTAFLBILDEF& ed, const QString& under, const QString& code)
    {
        select(ed, under);
        QListWidget* list = ed.LSTFLAECHEN();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(WDTAFLBILDEF::kCodeRole).toString() == code)
                list->setCurrentRow(i);
        ed.LISTBOXCLICK();
    }
    static QTreeWidgetItem* item(const WDTAFLBILDEF& ed, const QString& text)
    {
        for (QTreeWidgetItemIterator it(ed.TRVSCHEMA()); *it; ++it)
            if ((*it)->text(0) == text)
                return *it;
        return nullptr;
    }
    static void select(WDTAFLBILDEF& ed, const QString& text)
    {
        QTreeWidgetItem* i = item(ed, text);
        ASSERT_TRUE(i) << text.toStdString();
        ed.TRVSCHEMA()->setCurrentItem(i);
    }
    // The tree, one line per item: indentation by depth, "+" for an open branch, text, value.
    static QStringList tree(const WDTAFLBILDEF& ed)
    {
        QStringList out;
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
        QSet<QString> held;
        const QString nr = QString::number(ed.currentSchema());
        for (const QString& node : nodes()) {
            const QStringList f = node.split(QLatin1Char('|'));
            if (f.at(0) == nr && f.at(1) == QLatin1String("1"))
                held.insert(f.at(4));
        }
        QStringList out;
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
        t.SETORDER(0);
        for (t.GOTOP(); !t.EOF_(); t.SKIP(1)) {
            if (t.DELETED())
                continue;
            QStringList f;
            for (const char* n : {"BIL_NR", "ART", "NAME", "EBENE", "CODE_NR", "PARENTCODE", "PARENTNAME"})
                f << t.FIELDGETTRIM(QString::fromLatin1(n)).toString();
            out << f.join(QLatin1Char('|'));
        }
        if (recordCount)
            *recordCount = t.RECCOUNT();
        return out;
    }
    static QStringList schemas()
    {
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
    EXPECT_FALSE(newEnabled(ed));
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
    newSchema(ui, ed, QStringLiteral("Leer"), QString());
    EXPECT_EQ(schemas(), QStringList{});
    EXPECT_EQ(ed.CMBSCHEMA()->count(), 0);
    // Beside an existing schema the editor goes back to that one, which keeps its tree.
    newSchema(ui, ed, QStringLiteral("Nord"), QStringLiteral("Summe"));
    newSchema(ui, ed, QStringLiteral("Leer"), QString());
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
    const qint64 n = ed.currentSchema();
    ASSERT_GT(n, 0);
    EXPECT_EQ(schemas(), QStringList{QStringLiteral("Bilanz Nord|") + QString::number(n)});
    EXPECT_EQ(ed.CMBSCHEMA()->currentText(), QStringLiteral("Bilanz Nord"));
    EXPECT_EQ(tree(ed), QStringList{QStringLiteral("Summe Nord|0")});
    EXPECT_FALSE(ed.selectedItem()); // nothing selected until the user selects

    // the name check: other letter case takes, a beginning does not
    ed.EDITCHANGE(QStringLiteral("bilanz nord "));
    EXPECT_FALSE(newEnabled(ed));
    ed.EDITCHANGE(QStringLiteral("Bilanz"));
    EXPECT_TRUE(newEnabled(ed));
    EXPECT_EQ(ed.currentSchema(), n); // typing never changes the current schema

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
    EXPECT_EQ(nodes(), (QStringList{nr + QStringLiteral("|0|Summe Nord|1|||ROOT"), nr + QStringLiteral("|0|Bauland|2|||SUMME NORD"),
                                    nr + QStringLiteral("|0|Wohnen|2|||BAULAND"),
                                    nr + QStringLiteral("|1|01103 Allgemeine Wohngebiete|2|01103|GRUP|WOHNEN"),
                                    nr + QStringLiteral("|1|02100 Gemeinbedarf|2|02100|0|SUMME NORD")}));

    // every order of the node table begins with the number in three places
    maker::DBFLBILDEF t;
    for (const char* order : {"EBENE", "NAME", "CODE", "PARENTNAME"}) {
        ASSERT_TRUE(t.SETORDER(QString::fromLatin1(order))) << order;
        EXPECT_TRUE(t.SEEK(maker::SCHEMANUMBERKEY(n))) << order;
        EXPECT_FALSE(t.SEEK(maker::SCHEMANUMBERKEY(n + 1))) << order;
    }
    t.CLOSE();

    // an area takes no group and no area; the warnings change nothing
    select(ed, QStringLiteral("02100 Gemeinbedarf"));
    EXPECT_FALSE(ed.contextMenu()->item(balances::MNUFLBILDEF::IDM_NEUEGRUPPE)->isEnabled());
    ui.expectMessage(QStringLiteral("Flächenbilanz"), QStringLiteral("Eine Fläche kann keine Untergruppe besitzen!"));
    ed.NEUEGRUPPE();
    ui.expectMessage(QStringLiteral("Flächenbilanz"), QStringLiteral("Sie müssen eine Gruppe markieren, um Flächen anzufügen!"));
    ed.LSTFLAECHEN()->setCurrentRow(0);
    ed.LISTBOXCLICK();
    EXPECT_EQ(nodes().size(), 5);
    EXPECT_EQ(areaList(ed), QStringList{QStringLiteral("01200 Mischgebiete")});

    // an empty group name writes nothing; a name the schema has already, or "ROOT", is refused
    answerInput(ui, kGroupPrompt, QString());
    select(ed, QStringLiteral("Bauland"));
    ed.NEUEGRUPPE();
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
    ed.TREEVIEWMOUSEBUTTONDOUBLECLICK(item(ed, QStringLiteral("01200 Mischgebiete")));
    EXPECT_EQ(ed.selectedItem(), item(ed, QStringLiteral("01103 Allgemeine Wohngebiete")));
    EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("+Summe|0"), QStringLiteral("  01103 Allgemeine Wohngebiete|01103")}));
    EXPECT_EQ(areaList(ed), (QStringList{QStringLiteral("01200 Mischgebiete"), QStringLiteral("02100 Gemeinbedarf")}));
    const QString nr = QString::number(ed.currentSchema());
    EXPECT_EQ(nodes(), (QStringList{nr + QStringLiteral("|0|Summe|1|||ROOT"),
                                    nr + QStringLiteral("|1|01103 Allgemeine Wohngebiete|2|01103|0|SUMME")}));
    // the total writes nothing
    ed.TREEVIEWMOUSEBUTTONDOUBLECLICK(ed.rootItem());
    EXPECT_EQ(nodes().size(), 2);
}

TEST_F(SchemaEditorTest, DeletingAGroupTakesItsWholeSubtreeAndTheRootTheWholeTree)
{
    ui::TestResponder ui;
    WDTAFLBILDEF ed;
    newSchema(ui, ed, QStringLiteral("S"), QStringLiteral("Summe"));
    newGroup(ui, ed, QStringLiteral("Summe"), QStringLiteral("Bau"));
    newGroup(ui, ed, QStringLiteral("Summe"), QStringLiteral("Bauland")); // a name beginning with the other
    newGroup(ui, ed, QStringLiteral("Bauland"), QStringLiteral("Innen"));
    addArea(ed, QStringLiteral("Innen"), QStringLiteral("01103"));
    addArea(ed, QStringLiteral("Bauland"), QStringLiteral("01200"));
    addArea(ed, QStringLiteral("Bau"), QStringLiteral("02100"));
    EXPECT_TRUE(areaList(ed).isEmpty());

    select(ed, QStringLiteral("Bauland"));
    ed.DELETEELEM();
    EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("+Summe|"), QStringLiteral("  +Bau|"),
                                     QStringLiteral("    02100 Gemeinbedarf|02100")}));
    EXPECT_EQ(ed.selectedItem(), ed.rootItem());
    EXPECT_EQ(areaList(ed), (QStringList{QStringLiteral("01103 Allgemeine Wohngebiete"), QStringLiteral("01200 Mischgebiete")}));
    int records = 0;
    const QString nr = QString::number(ed.currentSchema());
    EXPECT_EQ(nodes(&records), (QStringList{nr + QStringLiteral("|0|Summe|1|||ROOT"), nr + QStringLiteral("|0|Bau|2|||SUMME"),
                                            nr + QStringLiteral("|1|02100 Gemeinbedarf|2|02100|GRUP|BAU")}));
    EXPECT_EQ(records, 3); // packed

    // an area through the context menu: taken out at once, no question
    select(ed, QStringLiteral("02100 Gemeinbedarf"));
    ed.DELETEELEM();
    EXPECT_EQ(nodes().size(), 2);
    EXPECT_EQ(areaList(ed).size(), 3);

    // the total: the whole tree goes and a new total is asked for (none given: the tree stays empty)
    newGroup(ui, ed, QStringLiteral("Bau"), QStringLiteral("Tief"));
    select(ed, QStringLiteral("Summe"));
    answerInput(ui, kTotalPrompt, QString());
    ed.DELETEELEM();
    EXPECT_TRUE(tree(ed).isEmpty());
    EXPECT_EQ(nodes(&records), QStringList{});
    EXPECT_EQ(records, 0);
    EXPECT_FALSE(ed.selectedItem());
}

TEST_F(SchemaEditorTest, ANodeHeldByAnotherUserStaysAndShowsAtTheTopUntilItIsDeleted)
{
    ui::TestResponder ui;
    WDTAFLBILDEF ed;
    newSchema(ui, ed, QStringLiteral("S"), QStringLiteral("Summe"));
    newGroup(ui, ed, QStringLiteral("Summe"), QStringLiteral("Bauland"));
    addArea(ed, QStringLiteral("Bauland"), QStringLiteral("01103"));
    addArea(ed, QStringLiteral("Bauland"), QStringLiteral("01200"));

    maker::DBFLBILDEF other;
    ASSERT_TRUE(other.SETORDER(QStringLiteral("CODE")));
    ASSERT_TRUE(other.SEEK(maker::SCHEMANUMBERKEY(ed.currentSchema()) + QStringLiteral("01200")));
    ASSERT_TRUE(other.RLOCK(other.RECNO()));

    select(ed, QStringLiteral("Bauland"));
    ed.DELETEELEM();
    int records = 0;
    const QString nr = QString::number(ed.currentSchema());
    EXPECT_EQ(nodes(&records), (QStringList{nr + QStringLiteral("|0|Summe|1|||ROOT"),
                                            nr + QStringLiteral("|1|01200 Mischgebiete|2|01200|GRUP|BAULAND")}));
    EXPECT_EQ(records, 4); // not packed while the other user holds the table
    // the area whose node stayed is not offered twice; it shows at the top, parentless
    EXPECT_EQ(areaList(ed), (QStringList{QStringLiteral("01103 Allgemeine Wohngebiete"), QStringLiteral("02100 Gemeinbedarf")}));
    EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("Summe|"), QStringLiteral("01200 Mischgebiete|01200")}));

    other.UNLOCK();
    other.CLOSE();
    select(ed, QStringLiteral("01200 Mischgebiete"));
    ed.DELETEELEM();
    EXPECT_EQ(nodes().size(), 1);
    EXPECT_EQ(areaList(ed).size(), 3);
}

TEST_F(SchemaEditorTest, AnAreaWhoseDesignationChangedKeepsItsTextAndIsNotOfferedAgain)
{
    ui::TestResponder ui;
    {
        WDTAFLBILDEF ed;
        newSchema(ui, ed, QStringLiteral("S"), QStringLiteral("Summe"));
        addArea(ed, QStringLiteral("Summe"), QStringLiteral("01200"));
        addArea(ed, QStringLiteral("Summe"), QStringLiteral("02100"));
    }
    {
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
    EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("Summe B|"), QStringLiteral("  01103 Allgemeine Wohngebiete|01103")}));
    EXPECT_FALSE(ed.selectedItem());
    EXPECT_EQ(areaList(ed), (QStringList{QStringLiteral("01200 Mischgebiete"), QStringLiteral("02100 Gemeinbedarf")}));

    const QString question = QStringLiteral("Wollen Sie das Flächenbilanzschema \r\nBeta\r\nwirklich löschen?");
    // "Nein" keeps the schema shown, so the next "Löschen" asks about it again
    for (int i = 0; i < 2; ++i) {
        ui.expectMessage(QStringLiteral("Flächenbilanzschema löschen"), question, ui::id::NO);
        ed.PBLOESCHEN();
        EXPECT_EQ(schemas().size(), 2);
        EXPECT_EQ(nodes().size(), 4);
        EXPECT_EQ(ed.currentSchema(), beta);
        EXPECT_EQ(ed.CMBSCHEMA()->currentText(), QStringLiteral("Beta"));
        EXPECT_EQ(tree(ed), (QStringList{QStringLiteral("Summe B|"), QStringLiteral("  01103 Allgemeine Wohngebiete|01103")}));
        EXPECT_EQ(areaList(ed), expectedAreaList(ed));
    }
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).last().boxType,
              ui::mb::YESNO | ui::mb::ICONWARNING | ui::mb::DEFBUTTON2);

    ui.expectMessage(QStringLiteral("Flächenbilanzschema löschen"), question, ui::id::YES);
    ed.PBLOESCHEN();
    EXPECT_EQ(schemas(), QStringList{QStringLiteral("Alpha|") + QString::number(alpha)});
    for (const QString& node : nodes())
        EXPECT_TRUE(node.startsWith(QString::number(alpha) + QLatin1Char('|'))) << node.toStdString();
    EXPECT_EQ(nodes().size(), 2);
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
    const qint64 nord = ed.currentSchema();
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
    select(second, QStringLiteral("Summe"));
    addArea(first, QStringLiteral("Summe"), QStringLiteral("01103"));
    ui.expectMessage(QStringLiteral("Flächenbilanz"),
                     QStringLiteral("Die Fläche 01103 Allgemeine Wohngebiete ist in diesem Flächenbilanzschema schon enthalten!"));
    addArea(second, QStringLiteral("Summe"), QStringLiteral("01103"));
    EXPECT_EQ(nodes().size(), 2);
    EXPECT_EQ(areaList(second), expectedAreaList(second));

    // An area a schema holds twice (written before this check) returns to the list only with
    // its last node.
    {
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
    ASSERT_EQ(ed.currentSchema(), 1);
    addArea(ed, QStringLiteral("Summe"), QStringLiteral("01103"));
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
    app.setLFLBILOPEN(true);
    ui.expectMessage(QStringLiteral("Flächenbilanz"),
                     QStringLiteral("Ich kann die Flächenbilanzverwaltung nicht laden,\r\nwenn eine Flächenbilanz "
                                    "angezeigt wird!\r\nBitte schließen Sie das Flächenbilanzfenster!"));
    w.MENUCOMMAND(QStringLiteral("EXTRASFLBIL"));
    EXPECT_TRUE(w.findChildren<WDTAFLBILDEF*>().isEmpty());
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).last().boxType & 0xF0u, ui::mb::ICONWARNING);

    app.setLFLBILOPEN(false);
    w.MENUCOMMAND(QStringLiteral("EXTRASFLBIL"));
    const auto editors = w.findChildren<WDTAFLBILDEF*>();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_TRUE(editors.first()->isVisible());
    qobject_cast<QPushButton*>(editors.first()->control(QStringLiteral("PBABBRUCH")))->click(); // "&Ok"
    flush();
    EXPECT_TRUE(w.findChildren<WDTAFLBILDEF*>().isEmpty());
}

} // namespace
} // namespace orbi::test
