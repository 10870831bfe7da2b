// The offset polyline, wide and narrow and edge-signature polyline pages: their enabling for the
// representation codes and topologies, the fields they share, the block previews and choosers.
#include "catpages_fixture.h"

#include "catalogue_pages/pagechoosers.h"
#include "catalogue_pages/tab_bs.h"
#include "catalogue_pages/tab_rs.h"
#include "catalogue_pages/tab_rspoly.h"
#include "catalogue_pages/tab_vp.h"
#include "core/funApp.h"
#include "platform/acadsim/dwgfile.h"
#include "platform/preview/drawingpreview.h"

using namespace catwin_test;

namespace {

// Zero-based positions in ATABS(), so 6 is the seventh tab. The lookup goes by position, so a tab
// inserted before one of them shifts all three.
constexpr int kVp = 6, kBs = 7, kRsPoly = 8;

QList<Row> records()
{
    // The fourth column joins two representation codes, black and white before the underscore and
    // colour after it: US_PS puts the offset polyline in black and white and the edge-signature
    // polyline in colour. PO and US both belong to the offset polyline page, BS to the wide and
    // narrow one, PS to the polyline signature. The third column is the topology: 1 area, 2 line,
    // 3 point. 01107, 05101 and 07101 carry codes that would enable a page on an area, so they
    // show that the topology decides too.
    return {row("01000", "Gruppe"),
            row("01101", "Versetzt s/w", 1, "PO_HA"),
            row("01102", "Umgrenzung Farbe", 1, "HA_US"),
            row("01103", "Breit s/w", 1, "BS_HA"),
            row("01104", "Breit Farbe", 1, "FL_BS"),
            row("01105", "Polylinie s/w", 1, "PS_FL"),
            row("01106", "Umgrenzung und Polylinie", 1, "US_PS"),
            row("01107", "ohne Topologie", QVariant(), "PO_BS"),
            with(row("01108", "Breit beide", 1, "BS_BS"), {{"RS_BLK", "BAUM  "}, {"RS_BLK_F", " BAUM"}}),
            with(row("01109", "Seite außen", 1, "PS_PS"), {{"RSPOLYRI", "A"}, {"RSPOLYRI_F", "I"}}),
            row("05101", "Linie", 2, "PO_PS"),
            row("07101", "Punkt", 3, "BS_BS")};
}

class PolylinePagesTest : public CataloguePagesTest {
protected:
    OBJVERWPAGE* page(int index) const { return window->ATABS().at(index); }
};

} // namespace

TEST_F(PolylinePagesTest, EachVersionIsEditableOnlyForItsCodesOnAnArea)
{
    ui::TestResponder ui;
    open(records());
    // The expected state of the two control groups on each of the three pages. 01106 is the case
    // that opens two pages at once: US before the underscore gives vpSw, PS after it gives psF,
    // and the wide and narrow page stays shut.
    const struct {
        const char* code;
        bool vpSw, vpF, bsSw, bsF, psSw, psF;
    } cases[] = {
        {"01000", false, false, false, false, false, false}, // group: nothing to edit
        {"01101", true, false, false, false, false, false},  {"01102", false, true, false, false, false, false},
        {"01103", false, false, true, false, false, false},  {"01104", false, false, false, true, false, false},
        {"01105", false, false, false, false, true, false},  {"01106", true, false, false, false, false, true},
        {"01107", false, false, false, false, false, false}, // an object without topology
        {"05101", false, false, false, false, false, false}, {"07101", false, false, false, false, false, false},
        {"OPNTROOT", false, false, false, false, false, false}, // the end of the table
    };
    const struct {
        int index;
        const char* tab;
        QStringList sw, colour;
    } pages[] = {
        {kVp, "VP", WDTAOBJVERWVP::blackWhiteGroup(), WDTAOBJVERWVP::colourGroup()},
        {kBs, "BS", WDTAOBJVERWDARSTELLUNGBS::blackWhiteGroup(), WDTAOBJVERWDARSTELLUNGBS::colourGroup()},
        {kRsPoly, "RSPOLY", WDTAOBJVERWDARSTRSPOLY::blackWhiteGroup(), WDTAOBJVERWDARSTRSPOLY::colourGroup()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(c.code)));
        // The tab images checked below are read after a timer tick, so the tick has to come
        // between selecting the record and looking.
        tick();
        // Rows follow the order of the pages table and columns are black and white, then colour,
        // so p indexes both tables. Reordering one of them means reordering the other.
        const bool expected[3][2] = {{c.vpSw, c.vpF}, {c.bsSw, c.bsF}, {c.psSw, c.psF}};
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(pages[p].tab);
            OBJVERWPAGE* pg = page(pages[p].index);
            // groupState() returns an optional. An empty one equals neither true nor false here,
            // so a group without one definite state fails the check, whichever state was expected.
            EXPECT_EQ(groupState(pg, pages[p].sw), std::optional<bool>(expected[p][0]));
            EXPECT_EQ(groupState(pg, pages[p].colour), std::optional<bool>(expected[p][1]));
            // One enabled group is enough to make the tab count as usable, with image 2 instead of
            // 1. For 01106 that gives 2 on VP, 1 on BS and 2 on RSPOLY.
            const bool any = expected[p][0] || expected[p][1];
            EXPECT_EQ(pg->ALLCONTROLSDISABLED(), !any);
            EXPECT_EQ(tabImage(pages[p].tab), any ? 2 : 1);
            // CHKDUMMY has to stay disabled and hidden even on a page whose groups are enabled.
            EXPECT_FALSE(enabledOn(pg, QStringLiteral("CHKDUMMY")));
            EXPECT_TRUE(on(pg, QStringLiteral("CHKDUMMY"))->isHidden());
        }
    }
    // Opening and moving through the records wrote nothing.
    EXPECT_FALSE(window->changed());
}

TEST_F(PolylinePagesTest, TheFieldsOfEachEditAndTheWidthsTwoPagesShare)
{
    ui::TestResponder ui;
    open(records());
    // 01106 enables just the black-and-white half of VP and the colour half of RSPOLY, yet the
    // edits below cover both halves. That works because setText() changes a disabled QLineEdit too
    // and still emits textChanged.
    window->SELECTITEM(QStringLiteral("01106"));
    // The order of the rows matters: RS_PW_1 is first set to 0.5 on VP and last to 0.7 on RSPOLY,
    // and the check after the loop relies on 0.7 being the later value. RS_PW_2 is typed on VP
    // alone.
    const struct {
        const char* tab;
        int index;
        const char* edit;
        const char* text;
    } edits[] = {
        // The offset polyline numbers its fields 2 for black and white, 1 for colour.
        {"VP", kVp, "RS_VSZP2", "1.5"},    {"VP", kVp, "RS_PW_2", "0.25"},
        {"VP", kVp, "RS_VSZP1", "2.5"},    {"VP", kVp, "RS_PW_1", "0.5"},
        {"RSPOLY", kRsPoly, "RS_VSZ", "-3"}, {"RSPOLY", kRsPoly, "RS_EINH", "4"},
        {"RSPOLY", kRsPoly, "RS_VSZ_F", "3"}, {"RSPOLY", kRsPoly, "RS_EINH_F", "6"},
        {"RSPOLY", kRsPoly, "RS_PW_1", "0.7"},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.edit);
        window->TABOBJVERW()->SELECTTAB(QString::fromLatin1(e.tab));
        // Each edit bears the name of the field it writes, so one string finds the control here
        // and the stored value on the next line.
        on<QLineEdit>(page(e.index), QString::fromLatin1(e.edit))->setText(QString::fromLatin1(e.text));
        EXPECT_EQ(trimmedField(QString::fromLatin1(e.edit)), QString::fromLatin1(e.text));
    }
    // The colour width typed on the polyline page shows on the offset polyline page, and the
    // black-and-white one the other way round.
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("VP"));
    // 0.7 was typed on the other page and replaces the 0.5 typed here, so an edit that kept its
    // own text would fail.
    EXPECT_EQ(on<QLineEdit>(page(kVp), QStringLiteral("RS_PW_1"))->text(), QStringLiteral("0.7"));
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("RSPOLY"));
    EXPECT_EQ(on<QLineEdit>(page(kRsPoly), QStringLiteral("RS_PW_2"))->text(), QStringLiteral("0.25"));
    tick();
    EXPECT_TRUE(enabled("PBSAVE"));
}

TEST_F(PolylinePagesTest, TheHiddenSideOfThePolylineSignatureIsShownAndKept)
{
    ui::TestResponder ui;
    auto* rspoly = openOn<WDTAOBJVERWDARSTRSPOLY>(records(), "01109", "RSPOLY", kRsPoly);
    ASSERT_TRUE(rspoly);
    for (const QString& name : WDTAOBJVERWDARSTRSPOLY::hiddenControls())
        EXPECT_TRUE(on(rspoly, name)->isHidden()) << name.toStdString();
    EXPECT_EQ(rspoly->RBGSW().toString(), QStringLiteral("A"));
    EXPECT_EQ(rspoly->RBG_F().toString(), QStringLiteral("I"));
    // Editing neighbouring fields makes the page write to the record. The sides, which the user
    // can't see, must come through that unchanged.
    on<QLineEdit>(rspoly, QStringLiteral("RS_VSZ"))->setText(QStringLiteral("2"));
    on<QLineEdit>(rspoly, QStringLiteral("RS_PW_2"))->setText(QStringLiteral("0.1"));
    EXPECT_EQ(trimmedField(f::RSPOLYRI), QStringLiteral("A"));
    EXPECT_EQ(trimmedField(f::RSPOLYRI_F), QStringLiteral("I"));
    // A record without a side shows none.
    moveTo(ui, "01105");
    // 01105 has no RSPOLYRI, so the A of the record before must not linger in the hidden group.
    EXPECT_EQ(rspoly->RBGSW().toString(), QString());
}

TEST_F(PolylinePagesTest, EachPageKeepsItsOwnWordOnTheSignOfTheOffset)
{
    ui::TestResponder ui;
    open(records());
    const QString outwards = QStringLiteral("positive Werte = Versatz nach außen, negative Werte = Versatz nach innen");
    const QString inwards = QStringLiteral("positive Werte = Versatz nach innen, negative Werte = Versatz nach außen");
    // tip is a reference, so both strings must be declared before this table and outlive it. The
    // same two edit names exist on the page at index 5 with the opposite meaning of the sign,
    // which is why the page index is part of each case.
    const struct {
        int index;
        const char* edit;
        const QString& tip;
    } cases[] = {
        {kRsPoly, "RS_VSZ", outwards}, {kRsPoly, "RS_VSZ_F", outwards}, {5, "RS_VSZ", inwards}, {5, "RS_VSZ_F", inwards}};
    for (const auto& c : cases)
        EXPECT_EQ(on(page(c.index), QString::fromLatin1(c.edit))->toolTip(), c.tip) << c.index << c.edit;
}

TEST_F(PolylinePagesTest, BlockPreviewsComeFromTheFirstSupportFolderHoldingTheDrawing)
{
    // Nothing is written below SUP1, the first folder of the path, so the search has to go on past
    // it. SUP3 holds a drawing of the same name that must lose to SUP2.
    writeFile(QStringLiteral("SUP2/BAUM.DWG"), acadsim::makeDrawing(QStringLiteral("Baum")));
    writeFile(QStringLiteral("SUP3/BAUM.DWG"), acadsim::makeDrawing(QStringLiteral("anderer Baum")));
    writeFile(QStringLiteral("FEHLT.DWG"), acadsim::makeDrawing(QStringLiteral("an der Wurzel")));
    // SUP2 is given with a trailing backslash, and the file name expected below still has a single
    // separator.
    const QStringList support{QStringLiteral("C:\\SUP1"), QStringLiteral("C:\\SUP2\\"), QStringLiteral("C:\\SUP3")};
    ui::TestResponder ui;
    supportPath = support.join(QLatin1Char(';'));
    auto* bs = openOn<WDTAOBJVERWDARSTELLUNGBS>(records(), "01108", "BS", kBs);
    ASSERT_TRUE(bs && bs->previewsWork());
    // The stored name ends in two blanks, which don't hinder the lookup. The colour block starts
    // with a blank, and that name finds nothing.
    EXPECT_EQ(bs->previewOf(QStringLiteral("SW"))->DwgFileName(), QStringLiteral("C:\\SUP2\\BAUM.DWG"));
    EXPECT_EQ(bs->previewOf(QStringLiteral("SW"))->result().status, preview::PreviewResult::Status::Image);
    EXPECT_EQ(bs->previewOf(QStringLiteral("F"))->DwgFileName(), QString());
    // The stored names keep their blanks.
    EXPECT_EQ(field(f::RS_BLK).left(6), QStringLiteral("BAUM  "));
    EXPECT_FALSE(window->changed());

    // A typed name is looked up as every page looks blocks up: only along the support path.
    const struct {
        // A hit keeps the spelling that was typed: "baum  " loses its trailing blanks and gives
        // C:\SUP2\baum.DWG, although the file was written as BAUM.DWG.
        const char* block;
        const char* file;
    } typed[] = {
        {"baum  ", "C:\\SUP2\\baum.DWG"},
        {" BAUM", ""},
        {"FEHLT", ""},
        {"..\\FEHLT", ""}, // C:\FEHLT.DWG exists, but outside the support path
        {"C:\\FEHLT", ""},
        {"SUP2/../FEHLT", ""},
    };
    for (const auto& t : typed) {
        on<QLineEdit>(bs, f::RS_BLK)->setText(QString::fromLatin1(t.block));
        // The preview is asked for explicitly after each name. The second case follows a hit, so
        // it also checks that a miss empties the file name instead of leaving the last drawing
        // there.
        bs->SHOWVORANSICHT(QStringLiteral("SW"));
        EXPECT_EQ(bs->previewOf(QStringLiteral("SW"))->DwgFileName(), QString::fromLatin1(t.file)) << t.block;
    }
}

TEST_F(PolylinePagesTest, ChoosersWriteTheirFieldOnlyWhenSomethingWasChosen)
{
    // No drawing is written for SUP2, yet the chooser must be offered both folders, in the order
    // of the support path.
    writeFile(QStringLiteral("SUP1/EICHE.DWG"), acadsim::makeDrawing(QStringLiteral("Eiche")));
    supportPath = QStringLiteral("C:\\SUP1;C:\\SUP2");
    ui::TestResponder ui;
    auto* bs = openOn<WDTAOBJVERWDARSTELLUNGBS>(records(), "01108", "BS", kBs);
    ASSERT_TRUE(bs);

    // Blocks: a choice goes into the edit, the field and the preview; a cancel changes nothing.
    expectBlock(ui, QStringLiteral("EICHE"));
    bs->PBSUCHEF();
    EXPECT_EQ(chooserDirectories, (QStringList{QStringLiteral("C:\\SUP1"), QStringLiteral("C:\\SUP2")}));
    EXPECT_EQ(trimmedField(f::RS_BLK_F), QStringLiteral("EICHE"));
    EXPECT_EQ(on<QLineEdit>(bs, f::RS_BLK_F)->text(), QStringLiteral("EICHE"));
    EXPECT_EQ(bs->previewOf(QStringLiteral("F"))->DwgFileName(), QStringLiteral("C:\\SUP1\\EICHE.DWG"));
    // An empty answer stands for a cancelled chooser.
    expectBlock(ui, QString());
    bs->PBSUCHESW();
    EXPECT_EQ(field(f::RS_BLK).left(6), QStringLiteral("BAUM  "));

    // Line types: a name of one character is no line type; a cancel changes nothing.
    const struct {
        // The rows build on each other: DASHED from the first must survive "X" and the cancel in
        // the next two. The last row goes to the colour field and keeps its lower case.
        const char* chosen;
        bool blackWhite;
        const char* expected;
    } lineTypes[] = {{"DASHED", true, "DASHED"}, {"X", true, "DASHED"}, {"", true, "DASHED"}, {"continuous", false, "continuous"}};
    for (const auto& c : lineTypes) {
        expectLineType(ui, QString::fromLatin1(c.chosen));
        if (c.blackWhite)
            bs->PBSUCHELTP_SW();
        else
            bs->PBSUCHELTP_F();
        // From here to the end of the loop body this name hides the field() helper. The edit has
        // the same name as the field, so it serves both checks.
        const QString field = c.blackWhite ? f::BS_LIN_SW : f::BS_LIN_F;
        EXPECT_EQ(trimmedField(field), QString::fromLatin1(c.expected)) << c.chosen;
        EXPECT_EQ(on<QLineEdit>(bs, field)->text(), QString::fromLatin1(c.expected)) << c.chosen;
    }
}

TEST_F(PolylinePagesTest, TheWideAndNarrowPageLeavesItsControlsAloneWhileNothingChanges)
{
    ui::TestResponder ui;
    open(records());
    window->SELECTITEM(QStringLiteral("01108"));
    tick();
    // Qt sends EnabledChange when a widget's enabled state really changes, so a page that switched
    // its controls off and on again would be counted even though the end state is the same.
    struct Counter : QObject {
        int changes = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            changes += e->type() == QEvent::EnabledChange ? 1 : 0;
            // Returning false lets the event go on to the control; the filter just counts.
            return false;
        }
    } counter;
    // The filters go in after the first tick, so the initial enabling of 01108 isn't counted.
    for (const QString& name : WDTAOBJVERWDARSTELLUNGBS::blackWhiteGroup())
        on(page(kBs), name)->installEventFilter(&counter);
    // 01109 has no BS code, but no tick falls between leaving 01108 and coming back. The count of
    // 0 therefore requires that selecting a record doesn't switch the controls by itself, and the
    // second tick that a repeated one doesn't either.
    window->SELECTITEM(QStringLiteral("01109"));
    window->SELECTITEM(QStringLiteral("01108"));
    tick();
    tick();
    EXPECT_EQ(counter.changes, 0);
    window->SELECTITEM(QStringLiteral("01105"));
    tick();
    // 01105 is PS_FL, so each black-and-white control goes off exactly once. This also proves that
    // the filter does count, without which the 0 above would mean little.
    EXPECT_EQ(counter.changes, int(WDTAOBJVERWDARSTELLUNGBS::blackWhiteGroup().size()));
}

TEST_F(PolylinePagesTest, WithoutThePreviewComponentThePageWarnsAndWorksWithoutPreviews)
{
    // The fault and both expected messages must be set up before the page is opened, since opening
    // it is what raises them.
    m_overrides.set(core::previewComponentFault(), true);
    ui::TestResponder ui;
    ui.expectMessageContaining(QStringLiteral("ActiveX-Control"), QStringLiteral("dwgthumbnail.ocx"));
    ui.expectMessageContaining(QStringLiteral("DWG-Voransicht - Systemfehler"),
                               QStringLiteral("'regsvr32 dwgthumbnail.ocx' und drücken Sie dann die Eingabe-Taste"));
    auto* bs = openOn<WDTAOBJVERWDARSTELLUNGBS>(records(), "01108", "BS", kBs);
    ASSERT_TRUE(bs);
    EXPECT_FALSE(bs->previewsWork());
    // Without the component there is no preview object at all, so callers must expect null here.
    EXPECT_EQ(bs->previewOf(QStringLiteral("SW")), nullptr);
    tick();
    // The rest of the page still follows the record: BS_BS on an area enables the block edit.
    EXPECT_TRUE(enabledOn(bs, f::RS_BLK));
}
