// The catalogue window's construction and object tree.
#include "catwin_fixture.h"

#include "core_ui/resourceclasses.h"
#include "platform/ui/classregistry.h"
#include "catalogue/standardTable.h"

#include <QLineEdit>

using namespace catwin_test;

TEST_F(CatalogueWindowTest, TreeGroupsRecordsByTheOrderTheyAreRead)
{
    // The rows come in code order, and each parent stands before its children. The expected
    // parents follow from the digits: 01000 hangs under the root, 01100 under 01000 and 01101
    // under 01100. For 02001 the code with its last two digits zeroed is 02000, the group itself,
    // so it hangs directly there.
    open({row("01000", "Art der baulichen Nutzung"), row("01100", "Wohnbauflächen"), row("01101", "Wohngebiet", 1),
          row("01200", "Gemischte Bauflächen"), row("01201", "Dorfgebiet", 1), row("02000", "Maß der Nutzung"),
          row("02001", "Geschossflächenzahl", 3)});
    QTreeWidgetItem* root = window->itemOf(QStringLiteral("OPNTROOT"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0), QStringLiteral("Festsetzungen"));
    EXPECT_TRUE(root->font(0).bold());
    EXPECT_TRUE(root->isExpanded());
    // The root is the single top-level item; the groups are its children and not its siblings.
    EXPECT_EQ(tree()->topLevelItemCount(), 1);
    EXPECT_EQ(parentOf("01000"), QStringLiteral("OPNTROOT"));
    EXPECT_EQ(parentOf("02000"), QStringLiteral("OPNTROOT"));
    EXPECT_EQ(parentOf("01100"), QStringLiteral("01000"));
    EXPECT_EQ(parentOf("01200"), QStringLiteral("01000"));
    EXPECT_EQ(parentOf("01101"), QStringLiteral("01100"));
    EXPECT_EQ(parentOf("01201"), QStringLiteral("01200"));
    EXPECT_EQ(parentOf("02001"), QStringLiteral("02000"));
    EXPECT_EQ(window->itemOf(QStringLiteral("01101"))->text(0), QStringLiteral("01101 Wohngebiet"));
    EXPECT_FALSE(window->itemOf(QStringLiteral("01101"))->font(0).bold());
    // After the construction the table stands on its first record, the code edit is locked.
    EXPECT_EQ(currentCode(), QStringLiteral("01000"));
    EXPECT_FALSE(enabled("CODE_NR"));
    EXPECT_EQ(window->control<QLineEdit>(QStringLiteral("TYPUS"))->text().trimmed(),
              QStringLiteral("Art der baulichen Nutzung"));
    // The seven are the records; the root item is not counted.
    EXPECT_EQ(owner->statusBar()->currentMessage(), QStringLiteral("Ich habe 7 Objekte geladen!"));
    EXPECT_FALSE(window->BUSY());
    EXPECT_TRUE(window->tickRunning());
}

TEST_F(CatalogueWindowTest, MissingParentsFallBackToTheLastGroupOrTheRoot)
{
    // Each row lacks a different ancestor. 01101 comes before any group and goes to the root.
    // 02201 has no 02200 and goes to the last subgroup read, 02100, although its digits differ.
    // 03101 follows the new group 03000, which must end the hold of 02100, so it goes to 03000.
    open({row("01101", "vor jeder Gruppe"), row("02000", "Gruppe"), row("02100", "Untergruppe"),
          row("02201", "ohne eigene Untergruppe"), row("03000", "Gruppe"), row("03101", "ohne Untergruppe"),
          row("", "ohne Schlüssel")});
    EXPECT_EQ(parentOf("01101"), QStringLiteral("OPNTROOT"));
    EXPECT_EQ(parentOf("02201"), QStringLiteral("02100"));
    EXPECT_EQ(parentOf("03101"), QStringLiteral("03000"));
    // The record without a code has no item, and the status text counts the items.
    int items = 0;
    // The iterator visits the root too: six records with a code and the root make seven, while the
    // status text leaves the root out and says six.
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        ++items;
    EXPECT_EQ(items, 7);
    EXPECT_EQ(owner->statusBar()->currentMessage(), QStringLiteral("Ich habe 6 Objekte geladen!"));
}

TEST_F(CatalogueWindowTest, EmptyTableShowsOnlyTheRoot)
{
    open({});
    EXPECT_EQ(tree()->topLevelItemCount(), 1);
    EXPECT_EQ(tree()->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(owner->statusBar()->currentMessage(), QStringLiteral("Ich habe 0 Objekte geladen!"));
    // With no record to stand on, the window must report the value for no topology instead of one
    // left over or made up.
    EXPECT_EQ(window->NTOPO(), kNoTopology);
}

TEST_F(CatalogueWindowTest, SectionIcons)
{
    // From 01 to 15 the cases shown give the section number plus one, so 05 gives 6. 20 gives 17
    // and 30 gives 18, and the codes 00, 25, 46 and 60 share image 25.
    const struct {
        const char* code;
        int image;
    } cases[] = {{"00000", 25}, {"01000", 2},  {"05000", 6},  {"15000", 16}, {"20000", 17}, {"25000", 25},
                 {"30000", 18}, {"40000", 19}, {"45000", 24}, {"46000", 25}, {"47000", 26}, {"60000", 25}};
    QList<Row> rows;
    for (const auto& c : cases)
        rows << row(c.code, "Abschnitt");
    open(rows);
    ASSERT_EQ(window->treeImages().size(), 26);
    // Equal cache keys mean that both icons share the same contents, so this proves that the item
    // uses the list's own icon and not one that merely looks alike.
    EXPECT_EQ(window->treeImages().first().cacheKey(), window->itemOf(QStringLiteral("OPNTROOT"))->icon(0).cacheKey());
    EXPECT_EQ(WDTAOBJVERW::imageOf(window->itemOf(QStringLiteral("OPNTROOT"))), 1);
    for (const auto& c : cases) {
        QTreeWidgetItem* item = window->itemOf(QString::fromLatin1(c.code));
        ASSERT_TRUE(item) << c.code;
        EXPECT_EQ(WDTAOBJVERW::imageOf(item), c.image) << c.code;
        // Image numbers count from one and the list from zero: image 6 of section 05 is
        // treeImages().at(5).
        EXPECT_EQ(item->icon(0).cacheKey(), window->treeImages().at(c.image - 1).cacheKey()) << c.code;
    }
    // Every image of the list is a drawn picture.
    for (const QIcon& icon : window->treeImages())
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
}

TEST_F(CatalogueWindowTest, CaptionNamesTheProfileOfTheTable)
{
    {
        // The profile record is saved and its server closed within this block, so the window
        // opened below reads it from the stored table. DATEI holds the table's name without an
        // extension, in the form that open() takes.
        maker::DBOBJPROF profiles;
        ASSERT_TRUE(profiles.USED());
        ASSERT_TRUE(profiles.APPEND());
        profiles.FIELDPUT(QStringLiteral("NR"), 3);
        profiles.FIELDPUT(QStringLiteral("PNAME"), QStringLiteral("Bebauungsplan"));
        profiles.FIELDPUT(QStringLiteral("DATEI"), QStringLiteral("OPNT0003"));
        ASSERT_TRUE(profiles.SAVERECORD());
        profiles.CLOSE();
    }
    open({row("01000", "Gruppe")}, QStringLiteral("OPNT0003"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Objektverwaltung [Bebauungsplan]"));
}

TEST_F(CatalogueWindowTest, CaptionWithoutProfileEndsInEmptyBrackets)
{
    // No profile record is made for this table, so the caption has no name to show.
    open({row("01000", "Gruppe")}, QStringLiteral("OPNT0042"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Objektverwaltung []"));
}

// The window as the main window's menu command opens it: through its class name, on the current
// profile of an installation made by the catalogue's generator.
TEST_F(CatalogueWindowTest, OpensOnTheGeneratedCatalogueByItsClassName)
{
    // The order matters: the writer is installed, the catalogue is written, the class is
    // registered, and only then is the window made, since it finds its table and its profile on
    // disk when it is constructed.
    catalogue::INSTALLSTANDARDTABLEWRITER();
    QString error;
    ASSERT_TRUE(catalogue::WRITEDEMOCATALOGUE(dir.path() + QStringLiteral("/DBK"), nullptr, &error))
        << error.toStdString();
    REGISTERCATALOGUEWINDOW();
    QObject* made = ui::createWindowClass(QStringLiteral("WDTAOBJVERW"), owner.get());
    // The registry hands back a plain QObject; the cast gives null for a failed creation as well
    // as for a wrong class, and the assertion below catches both.
    window = qobject_cast<WDTAOBJVERW*>(made);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Objektverwaltung [Standard]"));

    // Every record with a code has its item, under its text and the image of its section.
    maker::DBOBJVERW table;
    // A second server reads the table independently of the window, so the tree is compared with
    // the stored records and not with the window's own data.
    ASSERT_TRUE(table.USED());
    int records = 0;
    int withCode = 0;
    for (table.GOTOP(); !table.EOF_(); table.SKIP(1)) {
        ++records;
        const QString code = table.FIELDGETTRIM(catalogue::field::CODE_NR).toString();
        if (code.isEmpty())
            continue;
        ++withCode;
        QTreeWidgetItem* item = window->itemOf(code);
        ASSERT_TRUE(item) << code.toStdString();
        EXPECT_EQ(item->text(0), code + QLatin1Char(' ') + table.FIELDGETTRIM(catalogue::field::TYPUS).toString().trimmed());
        // The section is the number in the first two digits: 15000 gives 15, for which the icon
        // test above expects image 16.
        EXPECT_EQ(WDTAOBJVERW::imageOf(item), WDTAOBJVERW::SECTIONIMAGE(code.left(2).toInt())) << code.toStdString();
    }
    // The loop would also pass on a nearly empty table; this bound makes sure that it had
    // something to compare.
    EXPECT_GT(withCode, 50);
    int items = 0;
    for (QTreeWidgetItemIterator it(window->TVFESTSETZ()); *it; ++it)
        ++items;
    // The one more is the root. The lookup by code above cannot see surplus items, this count
    // does.
    EXPECT_EQ(items, withCode + 1);
    EXPECT_EQ(owner->statusBar()->currentMessage(),
              QStringLiteral("Ich habe %1 Objekte geladen!").arg(records));
    // Eleven tabs in their order, each with its page.
    const QStringList symbols = window->TABOBJVERW()->ANAMESYM();
    // A fatal check, because first() and last() below must not be called on an empty list.
    ASSERT_EQ(symbols.size(), 11);
    EXPECT_EQ(symbols.first(), QStringLiteral("ART"));
    EXPECT_EQ(symbols.last(), QStringLiteral("INFO"));
    EXPECT_EQ(window->TABOBJVERW()->tabText(7), QStringLiteral("breite/schmale Darst."));
    EXPECT_EQ(window->TABOBJVERW()->tabToolTip(0), QStringLiteral("Festsetzungsart"));
    EXPECT_EQ(window->ATABS().size(), 11);
    EXPECT_EQ(window->ATABS().at(3)->objectName(), QStringLiteral("WDTAOBJVERWSYMBOLE"));
}
