// The update progress dialog: layout, labels, bar positions, modeless use.
#include "core_ui/wdlgupdateobjektdbs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

using orbi::core::WDLGUPDATEOBJEKTDBS;

TEST(WdlgUpdateObjektDbs, IsBuiltFromItsResourceWithBarsFromOneToHundred)
{
    WDLGUPDATEOBJEKTDBS dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Ich aktualisiere die Objektprofile..."));
    ASSERT_NE(dlg.ftDatei(), nullptr);
    ASSERT_NE(dlg.ftSatz(), nullptr);
    ASSERT_NE(dlg.barDatei(), nullptr);
    ASSERT_NE(dlg.barSatz(), nullptr);
    EXPECT_EQ(dlg.ftDatei()->text(), QStringLiteral("Bearbeite Profil:"));
    EXPECT_EQ(dlg.ftSatz()->text(), QStringLiteral("Bearbeite Objekt:"));
    EXPECT_TRUE(dlg.ftSatz()->wordWrap()); // room for two lines
    for (QProgressBar* bar : {dlg.barDatei(), dlg.barSatz()}) {
        EXPECT_EQ(bar->minimum(), 1);
        EXPECT_EQ(bar->maximum(), 100);
    }
    // The second label lies between the bars and is the tallest control.
    EXPECT_LT(dlg.barDatei()->geometry().bottom(), dlg.ftSatz()->geometry().top());
    EXPECT_LT(dlg.ftSatz()->geometry().bottom(), dlg.barSatz()->geometry().top());
    EXPECT_GT(dlg.ftSatz()->height(), dlg.ftDatei()->height());
    // No close box and no system menu.
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowSystemMenuHint);
}

TEST(WdlgUpdateObjektDbs, ShowsWithoutBlockingAndOnlyEndDialogEndsIt)
{
    WDLGUPDATEOBJEKTDBS dlg(nullptr);
    EXPECT_FALSE(dlg.isModalDialog());
    EXPECT_EQ(dlg.SHOW(), 0); // returns at once
    EXPECT_TRUE(dlg.isVisible());
    dlg.reject(); // Escape: the user cannot end it
    EXPECT_TRUE(dlg.isVisible());
    dlg.ENDDIALOG();
    EXPECT_FALSE(dlg.isVisible());
}

TEST(WdlgUpdateObjektDbs, LabelsCarryTheirLeadingWords)
{
    WDLGUPDATEOBJEKTDBS dlg;
    dlg.setProperty("DATEI", QStringLiteral("Standard"));
    dlg.setProperty("SATZ", QStringLiteral("12345 Wohnbaufläche"));
    EXPECT_EQ(dlg.ftDatei()->text(), QStringLiteral("Ich bearbeite das Profil: Standard"));
    EXPECT_EQ(dlg.ftSatz()->text(), QStringLiteral("Ich bearbeite das Objekt: 12345 Wohnbaufläche"));
    // The migration of a table passes field names, which follow the same words.
    dlg.setDATEI(QStringLiteral("X_FLAECHE"));
    EXPECT_EQ(dlg.ftDatei()->text(), QStringLiteral("Ich bearbeite das Profil: X_FLAECHE"));
}

TEST(WdlgUpdateObjektDbs, BarsStandAtStepTimesHundredByTotal)
{
    struct Case {
        std::uint32_t n, total;
        int position; // -1: the bar stays
    };
    const Case cases[] = {
        {1, 3, 33},   {2, 3, 66}, {3, 3, 100}, // truncated; the last step shows 100
        {1, 1000, 1},                          // below the bar's first position: its start
        {7, 5, 100},                           // past the total: its end
        {4, 0, -1},                            // no total: the bar is left alone
        {0xFFFFFFFFu, 0xFFFFFFFFu, 100},       // no overflow on large totals
    };
    for (const Case& c : cases)
        EXPECT_EQ(WDLGUPDATEOBJEKTDBS::barPosition(c.n, c.total), c.position) << c.n << "/" << c.total;

    WDLGUPDATEOBJEKTDBS dlg;
    dlg.setANZAHLDATEIEN(4);
    dlg.setANZAHLSAETZE(200);
    EXPECT_TRUE(dlg.UPDATEBARDATEI(1));
    EXPECT_TRUE(dlg.UPDATEBARSATZ(150));
    EXPECT_EQ(dlg.barDatei()->value(), 25);
    EXPECT_EQ(dlg.barSatz()->value(), 75);
    dlg.setANZAHLSAETZE(0);
    EXPECT_TRUE(dlg.UPDATEBARSATZ(3));
    EXPECT_EQ(dlg.barSatz()->value(), 75);
    EXPECT_EQ(dlg.ANZAHLDATEIEN(), 4u);
}
