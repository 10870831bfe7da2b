// The topology page: the topology choice with its MODE reset, the symbol and island boxes, and
// what the window's shared page state and the other tabs make of it.
#include "catwin_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QTimerEvent>

using namespace catwin_test;
namespace f = orbi::catalogue::field;

namespace {

Row with(Row r, std::initializer_list<std::pair<const char*, const char*>> fields)
{
    for (const auto& [field, value] : fields)
        r.append({QString::fromLatin1(field), QString::fromUtf8(value)});
    return r;
}

QList<Row> records()
{
    return {row("01000", "Gruppe"),
            row("01100", "Untergruppe"),
            with(row("01101", "Wohngebiet", 1, "RS_PO"), {{"MITSYMB", "1"}, {"INSEL_KENN", "1"}}),
            with(row("01102", "Mischgebiet", 1, "HA_FL"), {{"MITSYMB", "0"}}),
            with(row("05101", "Straße", 2, "MARKI"), {{"MITSYMB", "1"}})};
}

class TopologyPageTest : public CatalogueWindowTest {
protected:
    void openAt(const char* code)
    {
        open(records());
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(code)));
        page = qobject_cast<WDTAOBJVERWART*>(window->ATABS().at(0));
        ASSERT_TRUE(page);
    }
    QAbstractButton* button(const char* name) const { return page->control<QAbstractButton>(QString::fromLatin1(name)); }
    QString field(const QString& name) const { return server->FIELDGETTRIM(name).toString(); }
    void tick()
    {
        QTimerEvent t(1);
        QApplication::sendEvent(window, &t);
    }

    WDTAOBJVERWART* page = nullptr;
};

} // namespace

TEST_F(TopologyPageTest, IsTheWindowsFirstPageAndShowsTheRecord)
{
    ui::TestResponder ui;
    openAt("01101");
    EXPECT_EQ(page->objectName(), QStringLiteral("WDTAOBJVERWART"));
    EXPECT_EQ(page->FLAECHE().toInt(), 1);
    EXPECT_TRUE(button("RDBFLAECHE")->isChecked());
    EXPECT_TRUE(page->CHKSYMB().toBool());
    EXPECT_TRUE(page->CHKINSEL().toBool());
    EXPECT_TRUE(button("CHKSYMB")->isEnabled());
    EXPECT_TRUE(button("CHKINSEL")->isEnabled());
    EXPECT_EQ(button("CHKINSEL")->toolTip(),
              QStringLiteral("Ermöglicht die automatische Erkennung von innenliegenden Orbiplan-Flächen als Insel"));
}

TEST_F(TopologyPageTest, TopologyChoiceWritesFlaecheAndResetsMode)
{
    ui::TestResponder ui;
    openAt("01101");
    const bool noSymbolBefore = window->LNOSYMBOL();

    button("RDBLINIE")->click();
    EXPECT_EQ(field(f::FLAECHE), QStringLiteral("2"));
    EXPECT_EQ(field(f::MODE), QStringLiteral("MARKI"));
    EXPECT_EQ(window->NTOPO(), 2);
    // The boxes go out of reach but keep their checks, their fields and the symbol flag.
    EXPECT_FALSE(button("CHKSYMB")->isEnabled());
    EXPECT_FALSE(button("CHKINSEL")->isEnabled());
    EXPECT_TRUE(page->CHKSYMB().toBool());
    EXPECT_EQ(field(f::MITSYMB), QStringLiteral("1"));
    EXPECT_EQ(field(f::INSEL_KENN), QStringLiteral("1"));
    EXPECT_EQ(window->LNOSYMBOL(), noSymbolBefore);

    button("RDBPUNKT")->click();
    EXPECT_EQ(field(f::FLAECHE), QStringLiteral("3"));
    EXPECT_EQ(field(f::MODE), QStringLiteral("PUNKT"));
    EXPECT_EQ(window->NTOPO(), 3);

    button("RDBFLAECHE")->click();
    EXPECT_EQ(field(f::FLAECHE), QStringLiteral("1"));
    EXPECT_EQ(field(f::MODE), QStringLiteral("HA_FL"));
    EXPECT_EQ(window->NTOPO(), 1);
    EXPECT_TRUE(button("CHKSYMB")->isEnabled());
    EXPECT_TRUE(button("CHKINSEL")->isEnabled());
    EXPECT_TRUE(page->CHKSYMB().toBool());
    EXPECT_TRUE(page->CHKINSEL().toBool());
}

TEST_F(TopologyPageTest, ChoosingTheSameAreaAgainResetsTheRepresentation)
{
    ui::TestResponder ui;
    openAt("01101"); // an area with "RS_PO"
    ASSERT_TRUE(window->LSWRS());
    button("RDBFLAECHE")->click();
    EXPECT_EQ(field(f::MODE), QStringLiteral("HA_FL"));
    // The representation flags keep describing the former MODE until the record is read again.
    EXPECT_TRUE(window->LSWRS());
    EXPECT_TRUE(window->LFARBPO());
    EXPECT_FALSE(window->LSWSCHRAFF());
}

TEST_F(TopologyPageTest, SymbolAndIslandBoxesWriteTheirFields)
{
    ui::TestResponder ui;
    openAt("01101");
    auto* symbolPage = window->ATABS().at(3).data();
    tick();
    ASSERT_FALSE(symbolPage->ALLCONTROLSDISABLED());

    button("CHKSYMB")->click();
    EXPECT_EQ(field(f::MITSYMB), QStringLiteral("0"));
    EXPECT_TRUE(window->LNOSYMBOL());
    // The symbol page follows at once, before any tick.
    EXPECT_TRUE(symbolPage->ALLCONTROLSDISABLED());
    button("CHKSYMB")->click();
    EXPECT_EQ(field(f::MITSYMB), QStringLiteral("1"));
    EXPECT_FALSE(window->LNOSYMBOL());
    EXPECT_FALSE(symbolPage->ALLCONTROLSDISABLED());

    button("CHKINSEL")->click();
    EXPECT_EQ(field(f::INSEL_KENN), QStringLiteral("0"));
    button("CHKINSEL")->click();
    EXPECT_EQ(field(f::INSEL_KENN), QStringLiteral("1"));
}

TEST_F(TopologyPageTest, ReloadEnablesControlsByTheRecord)
{
    ui::TestResponder ui;
    openAt("05101");
    // A linear record with MITSYMB "1": the box shows the check but is out of reach.
    EXPECT_TRUE(page->CHKSYMB().toBool());
    EXPECT_FALSE(button("CHKSYMB")->isEnabled());
    EXPECT_FALSE(button("CHKINSEL")->isEnabled());
    EXPECT_TRUE(button("RDBLINIE")->isChecked());

    // A record without a topology: nothing chosen, the topologies open, the boxes not.
    window->SELECTITEM(QStringLiteral("01100"));
    EXPECT_EQ(page->FLAECHE().toInt(), 0);
    for (const char* b : {"RDBFLAECHE", "RDBLINIE", "RDBPUNKT"}) {
        EXPECT_FALSE(button(b)->isChecked()) << b;
        EXPECT_TRUE(button(b)->isEnabled()) << b;
    }
    EXPECT_FALSE(button("CHKSYMB")->isEnabled());

    // A group: nothing to edit, the tab turns red with the tick.
    window->SELECTITEM(QStringLiteral("01000"));
    tick();
    EXPECT_TRUE(page->ALLCONTROLSDISABLED());
    EXPECT_EQ(tabImage("ART"), 1);
    window->SELECTITEM(QStringLiteral("01102"));
    tick();
    EXPECT_EQ(tabImage("ART"), 2);
}

TEST_F(TopologyPageTest, OtherTabsFollowTheTopologyAtTheNextTick)
{
    ui::TestResponder ui;
    openAt("01102"); // an area with "HA_FL"
    tick();
    EXPECT_EQ(tabImage("DARSTELLUNG"), 2);
    EXPECT_EQ(tabImage("DARSTELL_LIN"), 1);
    button("RDBLINIE")->click();
    tick();
    EXPECT_EQ(tabImage("DARSTELLUNG"), 1);
    EXPECT_EQ(tabImage("DARSTELL_LIN"), 2);
    EXPECT_TRUE(window->ATABS().at(1)->ALLCONTROLSDISABLED());
}
