// The tab control that remembers its pages and name symbols.
#include "core_ui/mytabcontrol.h"

#include <gtest/gtest.h>

#include <QPointer>

using orbi::core::MYTABCONTROL;

TEST(MyTabControl, StartsWithTwoEmptyLists)
{
    MYTABCONTROL tabs;
    EXPECT_TRUE(tabs.ATABS().isEmpty());
    EXPECT_TRUE(tabs.ANAMESYM().isEmpty());
}

TEST(MyTabControl, AppendsKeepPagesAndSymbolsInTabOrder)
{
    MYTABCONTROL tabs;
    QList<QWidget*> pages;
    const QStringList symbols = {"TAB_TOPO", "TAB_FLAECHE", "TAB_SYMBOL"};
    // The label is the symbol without its first four characters, so "TAB_TOPO" gives "TOPO". No
    // image list is set here, and asking for image 2 still does not make the append fail.
    for (const QString& s : symbols) {
        auto* page = new QWidget;
        pages << page;
        EXPECT_TRUE(tabs.APPENDTAB(s, s.mid(4), page, 2));
    }
    EXPECT_EQ(tabs.ATABS(), pages);
    EXPECT_EQ(tabs.ANAMESYM(), symbols);
    ASSERT_EQ(tabs.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tabs.widget(i), pages.at(i));

    // Symbols are found whatever their case: "tab_symbol" selects the page appended as
    // "TAB_SYMBOL", at index 2.
    EXPECT_TRUE(tabs.SELECTTAB("tab_symbol"));
    EXPECT_EQ(tabs.currentWidget(), pages.at(2));
    EXPECT_TRUE(tabs.SETTIPTEXT("TAB_FLAECHE", "Flächendarstellung"));
    EXPECT_EQ(tabs.tabToolTip(1), QStringLiteral("Flächendarstellung"));
    EXPECT_FALSE(tabs.SELECTTAB("TAB_FEHLT"));
}

// Just the first append makes a tab, but all four add an entry to both lists. After a refusal a
// list index is therefore no longer a tab index: the lists reach 4 while count() stays 1.
TEST(MyTabControl, ARefusedAppendStillLengthensBothListsAndAnswersFalse)
{
    MYTABCONTROL tabs;
    auto* page = new QWidget;
    ASSERT_TRUE(tabs.APPENDTAB("TAB_A", "A", page));
    EXPECT_FALSE(tabs.APPENDTAB("TAB_B", "B", nullptr));        // no page
    // The refused page has the tab control as its parent from the start, so it is deleted with the
    // control although it never becomes a tab.
    EXPECT_FALSE(tabs.APPENDTAB("TAB_A", "A2", new QWidget(&tabs))); // symbol taken
    EXPECT_FALSE(tabs.APPENDTAB("TAB_C", "C", page));           // page already a tab
    EXPECT_EQ(tabs.count(), 1);
    ASSERT_EQ(tabs.ATABS().size(), 4);
    EXPECT_EQ(tabs.ANAMESYM(), (QStringList{"TAB_A", "TAB_B", "TAB_A", "TAB_C"}));
    EXPECT_EQ(tabs.ATABS().at(1), nullptr);
    EXPECT_EQ(tabs.ATABS().at(3), page);
}

TEST(MyTabControl, TabImagesComeFromTheImageListCountedFromOne)
{
    MYTABCONTROL tabs;
    QPixmap red(16, 16), green(16, 16);
    red.fill(Qt::red);
    green.fill(Qt::green);
    tabs.SETIMAGELIST({QIcon(red), QIcon(green)});
    ASSERT_TRUE(tabs.APPENDTAB("TAB_A", "A", new QWidget, 2));
    EXPECT_EQ(tabs.tabImage("TAB_A"), 2);
    // One pixel at the centre is enough to tell the images apart, as each is filled with a single
    // colour.
    EXPECT_EQ(tabs.tabIcon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::green));
    EXPECT_TRUE(tabs.SETTABIMAGE("TAB_A", 1));
    EXPECT_EQ(tabs.tabIcon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_FALSE(tabs.SETTABIMAGE("TAB_X", 1));
}

TEST(MyTabControl, ADestroyedPageReadsAsNullButKeepsItsPlace)
{
    MYTABCONTROL tabs;
    auto* a = new QWidget;
    auto* b = new QWidget;
    tabs.APPENDTAB("TAB_A", "A", a);
    tabs.APPENDTAB("TAB_B", "B", b);
    delete a;
    ASSERT_EQ(tabs.ATABS().size(), 2);
    // The second page stays at index 1 and does not slide down to 0.
    EXPECT_EQ(tabs.ATABS().at(0), nullptr);
    EXPECT_EQ(tabs.ATABS().at(1), b);
}
