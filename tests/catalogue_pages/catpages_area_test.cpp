// The area representation page: the two representation choices in MODE, the neutral-layer boxes,
// the flags the other pages follow, and the pictures.
#include "catwin_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimerEvent>

#include <array>

using namespace catwin_test;
namespace f = orbi::catalogue::field;

namespace {

// Takes the row by value and returns the extended copy. The fields go behind those that row() set,
// without a search for one of the same name.
Row with(Row r, std::initializer_list<std::pair<const char*, const char*>> fields)
{
    // Field names are plain ASCII; the values are read as UTF-8, so umlauts in them survive.
    for (const auto& [field, value] : fields)
        r.append({QString::fromLatin1(field), QString::fromUtf8(value)});
    return r;
}

// The number after the name decides whether the record is an area: 1 is one, 2 is not. The text
// behind it is MODE, the black-and-white code, an underscore and the colour code, so "HA_FL" means
// HA in black and white and FL in colour. "01000" has neither.
QList<Row> records()
{
    return {row("01000", "Gruppe"),
            with(row("01101", "Wohngebiet", 1, "HA_FL"), {{"DARST_N_SW", "1"}, {"DARST_N_F", "0"}}),
            row("01102", "Mischgebiet", 1, "KO_KO"),
            row("01103", "Gewerbe", 1, "XY_ZZ"),
            row("01104", "Sondergebiet", 1, "UM_HF"),
            row("05101", "Straße", 2, "MARKI")};
}

// The flags of one version in a fixed order: hatch, RS, PO, BS, PS, US, UM, KO.
using Flags = std::array<bool, 8>;

// Each test calls openAt() first, which sets `page`; all the other helpers work on the window and
// server that the base fixture opened.
class AreaPageTest : public CatalogueWindowTest {
protected:
    // Returns void because the ASSERT_ macros leave the function with a plain return.
    void openAt(const char* code)
    {
        open(records());
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(code)));
        window->TABOBJVERW()->SELECTTAB(QStringLiteral("DARSTELLUNG"));
        // Index 1 of ATABS is the representation page; the topology page sits at index 0.
        page = qobject_cast<WDTAOBJVERWDARSTELLUNG*>(window->ATABS().at(1));
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->attached());
    }
    QAbstractButton* button(const char* name) const { return page->control<QAbstractButton>(QString::fromLatin1(name)); }
    // Trimmed, so that comparisons do not depend on blanks around the stored value.
    QString field(const QString& name) const { return server->FIELDGETTRIM(name).toString(); }
    // The order must match Flags, as the tests address single flags by index: LSWRS is 1, LSWKO is
    // 7.
    Flags blackWhite() const
    {
        return {window->LSWSCHRAFF(), window->LSWRS(), window->LSWPO(), window->LSWBS(),
                window->LSWPS(),      window->LSWUS(), window->LSWUM(), window->LSWKO()};
    }
    // Same order as blackWhite(), so that one expected array serves both versions.
    Flags colour() const
    {
        return {window->LFARBSCHRAFF(), window->LFARBRS(), window->LFARBPO(), window->LFARBBS(),
                window->LFARBPS(),      window->LFARBUS(), window->LFARBUM(), window->LFARBKO()};
    }
    // Moves to another record, dropping the edits of this one.
    void leaveFor(ui::TestResponder& ui, const char* code)
    {
        // The question comes up inside SELECTITEM, so its answer has to be registered before that
        // call. Use this only after an edit.
        ui.expectMessage(QStringLiteral("Objektverwaltung"), QStringLiteral("Soll ich die geänderten Daten speichern?"),
                         ui::id::NO);
        window->SELECTITEM(QString::fromLatin1(code));
    }
    // Delivers the timer event synchronously, so no test has to wait for a real timer before the
    // tab pictures are up to date.
    void tick()
    {
        QTimerEvent t(1);
        QApplication::sendEvent(window, &t);
    }

    WDTAOBJVERWDARSTELLUNG* page = nullptr;
};

} // namespace

TEST_F(AreaPageTest, ShowsBothCodesOfTheRecord)
{
    ui::TestResponder ui;
    openAt("01101");
    EXPECT_EQ(page->objectName(), QStringLiteral("WDTAOBJVERWDARSTELLUNG"));
    EXPECT_EQ(page->RBGSW().toString(), QStringLiteral("HA"));
    EXPECT_EQ(page->RBGFARBE().toString(), QStringLiteral("FL"));
    EXPECT_TRUE(button("RDBSWSCHRAFF")->isChecked());
    EXPECT_TRUE(button("RDBFFFUELL")->isChecked());
    EXPECT_TRUE(page->CHKNEUTRAL_SW().toBool());
    EXPECT_FALSE(page->CHKNEUTRAL_F().toBool());
    EXPECT_EQ(page->shownPicture(QStringLiteral("SW")), 2);
    EXPECT_EQ(page->shownPicture(QStringLiteral("F")), 1);
    EXPECT_EQ(page->modeRead().trimmed(), QStringLiteral("HA_FL"));
    // "keine" exists but is never offered.
    EXPECT_TRUE(button("RDBSWKEINE")->isHidden());
    EXPECT_TRUE(button("RDBFKEINE")->isHidden());
    EXPECT_FALSE(button("RDBSWKEINE")->isEnabled());
}

// Runs each code through both versions. The edits pile up on one record: a row starts with the
// codes the row before it left behind.
TEST_F(AreaPageTest, EachChoiceWritesModeAndSetsOneFlagOfItsVersion)
{
    ui::TestResponder ui;
    openAt("01101");
    const struct {
        const char* swButton;
        const char* fButton;
        const char* code;
        // "HA" and "HF" share flag 0, since both hatch. Index 7, KO, has no button here and must
        // stay false throughout.
        int flag; // index into Flags, -1 for none
        int picture;
    } cases[] = {
        {"RDBSWSCHRAFF", "RDBFSCHRAFF", "HA", 0, 2},        {"RDBSWSCHRAFFFUELL", "RDBFSCHRAFFFUELL", "HF", 0, 3},
        {"RDBSWRS", "RDBFRS", "RS", 1, 4},                  {"RDBSWVPOLY", "RDBFVPOLY", "PO", 2, 5},
        {"RDBSWBREITSCHMAL", "RDBFBREITSCHMAL", "BS", 3, 6}, {"RDBSWRSPOLY", "RDBFRSPOLY", "PS", 4, 9},
        {"RDBSWUMGRENZUNG", "RDBFUMGRENZUNG", "US", 5, 7},   {"RDBSWNURUMGRENZUNG", "RDBFNURUMGRENZUNG", "UM", 6, 8},
        {"RDBSWFFUELL", "RDBFFFUELL", "FL", -1, 1},
    };
    for (const auto& c : cases) {
        const QString code = QString::fromLatin1(c.code);
        // Value-initialised to all false, which is already the full expectation for "FL" with its
        // -1.
        Flags expected{};
        if (c.flag >= 0)
            expected[c.flag] = true;

        button(c.swButton)->click();
        // Only the black-and-white half is compared, because the colour half still holds the code
        // of the previous row. In the second row MODE is "HF_HA" here and "HF_HF" after the colour
        // click.
        EXPECT_EQ(field(f::MODE).left(3), code + QLatin1Char('_')) << c.code;
        // Comparing the whole array also proves that the flag of the previous choice went off:
        // after "PO", index 1 from "RS" must be false again.
        EXPECT_EQ(blackWhite(), expected) << c.code;
        EXPECT_EQ(page->shownPicture(QStringLiteral("SW")), c.picture) << c.code;

        button(c.fButton)->click();
        EXPECT_EQ(field(f::MODE), code + QLatin1Char('_') + code) << c.code;
        EXPECT_EQ(colour(), expected) << c.code;
        EXPECT_EQ(page->shownPicture(QStringLiteral("F")), c.picture) << c.code;
        // The code composed from the two groups has to agree with the one stored in MODE.
        EXPECT_EQ(page->modeComposed(), code + QLatin1Char('_') + code) << c.code;
    }
}

TEST_F(AreaPageTest, NeutralBoxesFollowTheCodeAndWriteTheirFields)
{
    ui::TestResponder ui;
    openAt("01101");
    EXPECT_TRUE(button("CHKNEUTRAL_SW")->isEnabled());

    // "nur Umgrenzung" and fill with hatch put the box out of reach; its check and field stay.
    for (const char* b : {"RDBSWNURUMGRENZUNG", "RDBSWSCHRAFFFUELL"}) {
        button(b)->click();
        EXPECT_FALSE(button("CHKNEUTRAL_SW")->isEnabled()) << b;
        EXPECT_TRUE(page->CHKNEUTRAL_SW().toBool()) << b;
        EXPECT_EQ(field(f::DARST_N_SW), QStringLiteral("1")) << b;
    }
    // A code that allows the neutral layer brings the box back. It also leaves MODE at "RS_FL",
    // the value expected after the click on the box below.
    button("RDBSWRS")->click();
    EXPECT_TRUE(button("CHKNEUTRAL_SW")->isEnabled());

    // A click on a neutral box writes its field, its flag and MODE with the unchanged codes.
    button("CHKNEUTRAL_SW")->click();
    // The box was still checked from the record's "1", so this click clears it.
    EXPECT_EQ(field(f::DARST_N_SW), QStringLiteral("0"));
    EXPECT_FALSE(window->LSWNEUTRAL());
    EXPECT_EQ(field(f::MODE), QStringLiteral("RS_FL"));
    button("CHKNEUTRAL_F")->click();
    EXPECT_EQ(field(f::DARST_N_F), QStringLiteral("1"));
    EXPECT_TRUE(window->LFARBNEUTRAL());

    // A record whose codes are "UM" and "HF": both boxes out of reach from the reload on.
    leaveFor(ui, "01104");
    // "UM" locks the black-and-white box and "HF" the colour box, so both locking codes are met in
    // a record just loaded.
    EXPECT_FALSE(button("CHKNEUTRAL_SW")->isEnabled());
    EXPECT_FALSE(button("CHKNEUTRAL_F")->isEnabled());
    // The choice itself can still be used: the code locks the neutral box, not the whole page.
    EXPECT_TRUE(button("RDBSWNURUMGRENZUNG")->isEnabled());
}

TEST_F(AreaPageTest, StoredCodesOutsideTheChoicesAreShownAndKept)
{
    ui::TestResponder ui;
    openAt("01102"); // "KO_KO"
    EXPECT_EQ(page->shownPicture(QStringLiteral("SW")), 10);
    EXPECT_EQ(page->shownPicture(QStringLiteral("F")), 10);
    // Hidden buttons are skipped, so the check covers just the choices a user can see.
    for (QWidget* w : page->controls())
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->isHidden() && b->objectName().startsWith("RDB")) {
            EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
        }
    // The neutral box rewrites MODE with what the groups hold: "KO" stays.
    button("CHKNEUTRAL_F")->click();
    EXPECT_EQ(field(f::MODE), QStringLiteral("KO_KO"));
    // A click in one group replaces only its own half of MODE.
    button("RDBFSCHRAFF")->click();
    EXPECT_EQ(field(f::MODE), QStringLiteral("KO_HA"));

    // Codes that are no representation show the picture of "PS" and choose nothing.
    leaveFor(ui, "01103");
    EXPECT_EQ(page->shownPicture(QStringLiteral("SW")), 9);
    EXPECT_EQ(page->shownPicture(QStringLiteral("F")), 9);
    EXPECT_EQ(page->RBGSW().toString(), QString());
    // Showing an unknown code must not write anything back over it.
    EXPECT_EQ(field(f::MODE), QStringLiteral("XY_ZZ"));
}

TEST_F(AreaPageTest, OnlyAnAreaIsEditable)
{
    ui::TestResponder ui;
    openAt("05101");
    EXPECT_TRUE(page->ALLCONTROLSDISABLED());
    // The tab pictures change at the tick: 1 stands for a page that cannot be edited, 2 for one
    // that can.
    tick();
    EXPECT_EQ(tabImage("DARSTELLUNG"), 1);
    // Nothing has been edited in this test, so moving between records raises no question to
    // answer.
    window->SELECTITEM(QStringLiteral("01000"));
    EXPECT_TRUE(page->ALLCONTROLSDISABLED());
    window->SELECTITEM(QStringLiteral("01104"));
    EXPECT_FALSE(page->ALLCONTROLSDISABLED());
    tick();
    EXPECT_EQ(tabImage("DARSTELLUNG"), 2);
    // The pictures keep showing the codes of a record the page cannot edit.
    window->SELECTITEM(QStringLiteral("05101"));
    EXPECT_TRUE(page->ALLCONTROLSDISABLED());
    // The first two characters of "MARKI" are no representation, so the picture is 9, as for "XY".
    EXPECT_EQ(page->shownPicture(QStringLiteral("SW")), 9); // "MA"
}

TEST_F(AreaPageTest, SettingsTabsFollowTheChoiceAtTheNextTick)
{
    ui::TestResponder ui;
    openAt("01101");
    tick();
    EXPECT_EQ(tabImage("SCHRAFFUR"), 2);
    EXPECT_EQ(tabImage("VP"), 1);
    // MODE becomes "PO_FL". No version hatches any more, so the hatch tab goes back to 1 while VP
    // turns to 2.
    button("RDBSWVPOLY")->click();
    tick();
    EXPECT_EQ(tabImage("VP"), 2);
    EXPECT_EQ(tabImage("SCHRAFFUR"), 1);
    // One version is enough to open a settings tab: only the colour half is "BS" here.
    button("RDBFBREITSCHMAL")->click();
    tick();
    EXPECT_EQ(tabImage("BS"), 2);
}

TEST_F(AreaPageTest, AreaChosenOnTheTopologyPageShowsHatchAndFill)
{
    ui::TestResponder ui;
    openAt("05101");
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("ART"));
    auto* topology = qobject_cast<WDTAOBJVERWART*>(window->ATABS().at(0));
    ASSERT_TRUE(topology);
    // The record is a line with "MARKI" in MODE; making it an area gives it the codes "HA" and
    // "FL", and the representation page opens up for editing.
    topology->control<QAbstractButton>(QStringLiteral("RDBFLAECHE"))->click();
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("DARSTELLUNG"));
    EXPECT_EQ(page->RBGSW().toString(), QStringLiteral("HA"));
    EXPECT_EQ(page->RBGFARBE().toString(), QStringLiteral("FL"));
    EXPECT_FALSE(page->ALLCONTROLSDISABLED());
}

TEST_F(AreaPageTest, DestroyedPicturesAreNotDrawnAgain)
{
    ui::TestResponder ui;
    openAt("01101");
    page->DESTROY();
    EXPECT_TRUE(page->codeList().isEmpty());
    // After DESTROY a request for a picture has no effect, so the number shown stays 0 instead of
    // becoming 3.
    page->SHOWBMP(QStringLiteral("SW"), 3);
    EXPECT_EQ(page->shownPicture(QStringLiteral("SW")), 0);
    page->repaint(); // draws nothing of the released pictures
}
