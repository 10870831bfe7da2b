// The layer page: which layer groups a record offers, the colour and line-type choices, line
// weights and plot flags, and the check of layer names.
#include "catwin_fixture.h"

#include "autocad/acicolorctrl.h"
#include "autocad/wdlgacadclrwahl.h"
#include "catalogue_pages/tab_layer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimerEvent>

using namespace catwin_test;
namespace f = orbi::catalogue::field;

namespace {

// The row is taken by value, so the caller's row stays as it was and the extended copy is
// returned. That lets calls be nested, as records() does with with(area(...), ...) for 01101.
Row with(Row r, std::initializer_list<std::pair<const char*, QVariant>> fields)
{
    for (const auto& [field, value] : fields)
        r.append({QString::fromLatin1(field), value});
    return r;
}

// Builds an areal record (topology 1) whose mode joins the black-and-white half and the colour
// half with an underscore, as in "KO_FL". Switches are stored as the texts "1" and "0". DARST_N_F
// is "0" for these records, so just the black-and-white half can go to the neutral layer.
Row area(const char* code, const char* mode, bool symbol, bool neutralSw = false)
{
    return with(row(code, "Fläche", 1, mode),
                {{"MITSYMB", symbol ? "1" : "0"}, {"DARST_N_SW", neutralSw ? "1" : "0"}, {"DARST_N_F", "0"}});
}

// The codes are the keys the tests select by. 01101 also carries stored layer values, which the
// line-weight and plot-flag test reads back. The other rows differ in topology, mode and symbol
// switches, the inputs that decide which groups are offered.
QList<Row> records()
{
    return {row("01000", "Gruppe"),
            row("01100", "Untergruppe"),
            with(area("01101", "KO_FL", true),
                 {{"L_F_FAR", "  3"}, {"L_G_LSTARK", 25}, {"L_G_PLOT", 1}, {"L_S_PLOT", 0}, {"L_S_NAM", "bs-"}}),
            area("01102", "HA_FL", false),
            area("01103", "HA_FL", true),
            area("01104", "UM_UM", false),
            area("01105", "UM_UM", true),
            area("01106", "HA_FL", false, true),
            row("03101", "Linie", 2, "MARKI"),
            row("03102", "Doppellinie", 2, "MARKI2"),
            row("03103", "Linie mit Blöcken", 2, "MARKI3"),
            row("03104", "Linie mit Randsignatur", 2, "MARKI6"),
            row("03105", "Dreifache Linie", 2, "MARKI9"),
            row("03106", "Linie, Flächencode", 2, "HA_FL"),
            row("05301", "Baum", 3, "PUNKT")};
}

class LayerPageTest : public CatalogueWindowTest {
protected:
    // The ASSERT macros need a void function, so the page is handed to the test through the member
    // and not as a result. The record is selected before the tab, so the page comes up on the
    // wanted record.
    void openAt(const char* code)
    {
        open(records());
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(code)));
        window->TABOBJVERW()->SELECTTAB(QStringLiteral("LAYER"));
        // The layer page is found by its fixed position 9 in ATABS. If the order of the tabs
        // changes, the cast gives null and the next check stops here.
        page = qobject_cast<WDTAOBJVERWLAYER*>(window->ATABS().at(9));
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->attached());
    }
    // The enabled groups as letters in the order G S F N.
    QString groups() const
    {
        // The letters are collected in a fixed order, so a result compares directly with texts
        // such as "GFN". With no group enabled the result is empty and equals "".
        QString out;
        for (char letter : {'G', 'S', 'F', 'N'})
            if (page->groupEnabled(letter))
                out += QLatin1Char(letter);
        return out;
    }
    QString field(const QString& name) const { return server->FIELDGET(name).toString(); }
    QLineEdit* edit(const QString& name) const { return page->control<QLineEdit>(name); }
    // Delivers a timer event to the window directly. sendEvent returns after the event has been
    // handled, so the outcome of the periodic check can be read on the next line without waiting
    // for a real timer.
    void tick()
    {
        QTimerEvent t(1);
        QApplication::sendEvent(window, &t);
    }

    WDTAOBJVERWLAYER* page = nullptr;
};

} // namespace

TEST_F(LayerPageTest, GroupsFollowTopologyAndRepresentation)
{
    ui::TestResponder ui;
    openAt("01101");
    const struct {
        const char* code;
        const char* groups;
    } cases[] = {
        {"01101", "GFN"},  // black and white "keine", colour fill, with symbol
        {"01102", "GSF"},  // no symbol, no neutral representation
        {"01103", "GSFN"}, // the same with a symbol
        {"01104", "G"},    // both "nur Umgrenzung", no symbol
        {"01105", "GN"},   // the same with a symbol
        {"01106", "GFN"},  // black and white on the neutral layer
        {"03101", "N"},    {"03102", "FN"}, {"03103", "N"}, {"03104", "GN"}, {"03105", "GFN"},
        {"03106", "FN"},   // a linear record with an area code: the groups of the record before stay
        {"05301", "N"},
        {"01100", ""},     // no topology
        {"01000", ""},     // a group
        {"OPNTROOT", ""},
    };
    // The records are visited one after another in the same window, so a group left enabled by the
    // record before would show up here.
    for (const auto& c : cases) {
        window->SELECTITEM(QString::fromLatin1(c.code));
        EXPECT_EQ(groups(), QString::fromLatin1(c.groups)) << c.code;
        // A group's fourteen controls follow its box.
        for (const char* name : {"L_F_NAM", "L_F_FAR", "PBLAYERCLRFARBE", "PBSUCHELTPFARBE", "LTSCALE_F",
                                 "CMBL_F_LSTARK", "CHKPLOT_F", "FTLSTARK_F"})
            EXPECT_EQ(page->control(QString::fromLatin1(name))->isEnabled(), page->groupEnabled('F'))
                << c.code << " " << name;
        // The groups are compared before this tick and the tab's image after it: the groups must
        // follow the selection at once, the image may wait for the check.
        tick();
        // The first character decides: "GFN" starts with a letter and gives image 2, "" holds just
        // the terminating zero and gives 1.
        EXPECT_EQ(tabImage("LAYER"), *c.groups ? 2 : 1) << c.code;
    }
}

TEST_F(LayerPageTest, ShowsAndWritesLineWeightsAndPlotFlags)
{
    ui::TestResponder ui;
    openAt("01101");
    ASSERT_EQ(LINEWEIGHTS().size(), 25);
    // Weights are stored in hundredths of a millimetre, so the 25 of record 01101 is shown as
    // "0.25 mm".
    EXPECT_EQ(page->lineWeightList('G')->currentText(), QStringLiteral("0.25 mm"));
    EXPECT_TRUE(page->plotBox('G')->isChecked());
    EXPECT_FALSE(page->plotBox('S')->isChecked());
    EXPECT_EQ(edit(f::L_F_FAR)->text(), QStringLiteral("  3"));

    const struct {
        const char* caption;
        int stored;
    } weights[] = {{"Vorgabe", -1}, {"2.11 mm", 211}, {"0.00 mm", 0}, {"0.05 mm", 5}, {"1.58 mm", 158}};
    // Group N is used because 01101 stores no weight for it; the values read below come from the
    // choices made here.
    QComboBox* list = page->lineWeightList('N');
    for (const auto& w : weights) {
        // findText gives -1 for a caption the list lacks, and the check below then stops the test
        // before that index is used.
        const int index = list->findText(QString::fromLatin1(w.caption));
        ASSERT_GE(index, 0) << w.caption;
        list->setCurrentIndex(index);
        // setCurrentIndex does not raise activated, which Qt keeps for a choice by the user. It is
        // raised by hand so that the choice is written to the record.
        Q_EMIT list->activated(index);
        EXPECT_EQ(server->FIELDGET(f::L_N_LSTARK).toInt(), w.stored) << w.caption;
    }
    // The record starts with L_G_PLOT 1, so the first click has to store 0 and the second 1 again.
    page->plotBox('G')->click();
    EXPECT_EQ(server->FIELDGET(f::L_G_PLOT).toInt(), 0);
    page->plotBox('G')->click();
    EXPECT_EQ(server->FIELDGET(f::L_G_PLOT).toInt(), 1);
    // The factor takes one digit, a point and two digits.
    edit(f::LTSCALE_F)->setText(QStringLiteral("0.5"));
    EXPECT_EQ(field(f::LTSCALE_F).trimmed(), QStringLiteral("0.5"));
    EXPECT_EQ(edit(f::LTSCALE_F)->maxLength(), 4);
}

TEST_F(LayerPageTest, TheColourChooserGivesALayerColour)
{
    ui::TestResponder ui;
    openAt("01101");
    // Makes the action that plays the user inside the chooser. The index is copied into the inner
    // function because that runs after pick has returned; ui is held by reference and outlives the
    // dialog.
    const auto pick = [&ui](int index) {
        return [&ui, index](QDialog* d) {
            auto* chooser = qobject_cast<autocad::WDLGACADCLRWAHL*>(d);
            // A negative index picks nothing and just confirms, which leaves the chooser with
            // whatever colour it was opened with.
            if (index >= 0)
                chooser->colorControl()->pick(index);
            ui.clickButton(d, QStringLiteral("PBOK"));
        };
    };
    const QString title = QStringLiteral("AutoCAD-Farbauswahl");

    // Colour 12: the edit shows 12, the record " 12".
    ui.expectDialog(title, pick(12));
    // The expected dialog must be registered before this call, since the chooser is opened and
    // closed within it and the result is read right after.
    page->PBLAYERCLRFARBE();
    EXPECT_EQ(edit(f::L_F_FAR)->text(), QStringLiteral("12"));
    // The field is compared untrimmed because the padding matters: colours are right-aligned to
    // three places, so 12 becomes " 12" and 7 becomes "  7".
    EXPECT_EQ(field(f::L_F_FAR), QStringLiteral(" 12"));
    // Cancelled: nothing changes.
    ui.expectDialog(title, {}, QStringLiteral("PBCANCEL"));
    page->PBLAYERCLRFARBE();
    EXPECT_EQ(field(f::L_F_FAR), QStringLiteral(" 12"));
    // "VonLayer" is refused by the chooser itself and becomes 7.
    ui.expectDialog(title, pick(256));
    ui.expectMessage(QStringLiteral("Farbauswahl"),
                     QStringLiteral("VonLayer ist keine gültige Auswahl!\r\nIch setze den Farbwert statt dessen auf 7"));
    page->PBLAYERCLRFARBE();
    EXPECT_EQ(field(f::L_F_FAR), QStringLiteral("  7"));

    // A typed colour outside 1 to 255 comes back unpicked from the chooser: refused, kept out.
    for (const char* typed : {"", "300", "0", "abc"}) {
        edit(f::L_G_FAR)->setText(QString::fromLatin1(typed));
        // Read after the typing, which may itself have changed the field. The comparison below
        // therefore shows that the refused chooser added nothing of its own.
        const QString before = field(f::L_G_FAR);
        ui.expectDialog(title, pick(-1));
        ui.expectMessageContaining(QStringLiteral("Farbauswahl"), QStringLiteral("ist für einen Layer nicht zulässig"));
        page->PBLAYERCLRGRENZEN();
        EXPECT_EQ(field(f::L_G_FAR), before) << typed;
    }
}

TEST_F(LayerPageTest, LineTypesComeFromTheWindowsList)
{
    QDir().mkpath(dir.path() + QStringLiteral("/SUP"));
    QFile lin(dir.path() + QStringLiteral("/SUP/ORBI.LIN"));
    ASSERT_TRUE(lin.open(QIODevice::WriteOnly));
    // DASHED has its pattern line; X has a heading without one, which makes it the entry that
    // cannot be used.
    lin.write("*DASHED,Strichlinie\r\nA,.5,-.25\r\n*X,zu kurz\r\n");
    // Closing flushes the buffered text to disk, so the definitions are complete before the window
    // opens.
    lin.close();
    m_overrides.set(WDTAOBJVERW::supportPathReader(), [] { return std::optional<QString>(QStringLiteral("C:\\SUP")); });
    ui::TestResponder ui;
    openAt("01103");
    const QString title = QStringLiteral("Linientyp wählen...");
    const struct {
        const char* choose; // nullptr: cancelled
        const char* stored;
    } cases[] = {{"DASHED", "DASHED"}, {"X", "DASHED"}, {nullptr, "DASHED"}, {"continuous", "continuous"}};
    // The steps build on each other. DASHED is stored first, so the unusable X and the cancelled
    // dialog must both leave DASHED standing; after that "continuous", which is not in the file,
    // replaces it with its spelling kept.
    for (const auto& c : cases) {
        if (c.choose)
            ui.expectDialog(title, {{QStringLiteral("LVAUSWAHL"), QString::fromLatin1(c.choose)}}, QStringLiteral("PB_OK"));
        else
            ui.expectDialog(title, {}, QStringLiteral("PB_ABBRUCH"));
        page->PBSUCHELTPSW();
        EXPECT_EQ(field(f::L_S_LTP).trimmed(), QString::fromLatin1(c.stored)) << (c.choose ? c.choose : "-");
        EXPECT_EQ(edit(f::L_S_LTP)->text(), QString::fromLatin1(c.stored));
    }
}

TEST_F(LayerPageTest, LayerNamesLoseForbiddenCharactersInOnePass)
{
    ui::TestResponder ui;
    openAt("01103");
    // A warning names a repeated character once: the two blanks of "bs-a b c" give one ' '. The
    // order is not that of the text, since "bs-a.b;c" reports ';' before '.'.
    const struct {
        const char* pasted;
        const char* warning; // nullptr: none
        const char* stored;
    } cases[] = {
        {"bs-Grün", "Das Zeichen 'ü' ist nicht zulässig!", "bs-Grn"},
        {"bs-a b c", "Das Zeichen ' ' ist nicht zulässig!", "bs-abc"},
        {" bs-x ", "Das Zeichen ' ' ist nicht zulässig!", "bs-x"},
        {"bs-a.b;c", "Die Zeichen ';', '.' sind nicht zulässig!", "bs-abc"},
        {"bs-€\"x", "Die Zeichen '€', '\"' sind nicht zulässig!", "bs-x"},
        {"bs-01_A?", nullptr, "bs-01_A?"},
        {"bn-", nullptr, "bn-"},
    };
    QLineEdit* name = edit(f::L_S_NAM);
    for (const auto& c : cases) {
        if (c.warning)
            ui.expectMessage(QStringLiteral("Layername"), QString::fromUtf8(c.warning));
        // With the whole text selected, insert replaces the name left by the case before instead
        // of adding to it.
        name->selectAll();
        name->insert(QString::fromUtf8(c.pasted)); // as a paste: an edit of the user
        EXPECT_EQ(name->text(), QString::fromUtf8(c.stored)) << c.pasted;
        EXPECT_EQ(field(f::L_S_NAM).trimmed(), QString::fromUtf8(c.stored)) << c.pasted;
        // Removing characters must not leave the cursor in the middle: "bs-Grün" has seven
        // characters, "bs-Grn" six, and the cursor belongs at 6.
        EXPECT_EQ(name->cursorPosition(), name->text().size()) << c.pasted;
    }
    QString found;
    EXPECT_EQ(CLEANLAYERNAME(QStringLiteral("\tbg-1 \n"), &found), QStringLiteral("bg-1"));
    // The tab and the line break are dropped as well, but just the blank is reported.
    EXPECT_EQ(found, QStringLiteral(" "));
    EXPECT_EQ(FORBIDDENLAYERCHARS().size(), 43);
}

TEST_F(LayerPageTest, ReleaseFourteenHasNoLineWeights)
{
    ui::TestResponder ui;
    // Set before openAt, so that the release is known by the time the page is attached.
    autocad::CACADVERSION = QStringLiteral("14.01");
    openAt("01101");
    for (char letter : {'G', 'S', 'F', 'N'}) {
        // isHidden asks for the control's own state, so a parent that is not on screen does not
        // influence the answer.
        EXPECT_TRUE(page->lineWeightList(letter)->isHidden());
        EXPECT_TRUE(page->plotBox(letter)->isHidden());
    }
    // Their fields are still loaded into them.
    EXPECT_EQ(page->lineWeightList('G')->currentText(), QStringLiteral("0.25 mm"));
}
