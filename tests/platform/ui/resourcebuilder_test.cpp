/*
 * Checks how a dialog resource turns into Qt widgets and how those widgets stay in step with a
 * table. The builder tests hand a DialogResource, measured in dialog units, to buildControls() and
 * look up the results by name or id. The form tests go a step further: a FormWindow is built from
 * a resource, setFieldSource() ties its controls to the table fields of the same names, and edits,
 * record moves and notifications are followed in both directions. The list view tests compare rows
 * that hold their own texts with rows that ask a shared source. FakeTable's current counts records
 * from 1, while its rows and the browse model count from 0.
 */
#include "fakes.h"

#include "platform/ui/controls.h"
#include "platform/ui/dialogbase.h"
#include "platform/ui/formwindow.h"
#include "platform/ui/listview.h"
#include "platform/ui/recordmodel.h"
#include "platform/ui/resourcebuilder.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/ui/textfit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTableView>

using namespace orbi::ui;
using orbi::ui::test::FakeTable;

namespace {

// The progress dialog's resource, as the layout classes write them.
DialogResource animationResource()
{
    DialogResource r;
    r.name = "WDLGANIMATION_VO";
    r.caption = "Brenmo - Animation";
    r.x = 5;
    r.y = 16;
    // Sizes and places are dialog units: a quarter of the base width across, an eighth of the base
    // height down. With base units 6 x 13 this width is 261 * 6 / 4 = 391.5, rounded to 392
    // pixels, and the height is 62 * 13 / 8 = 100.75, rounded to 101. Tests below rely on these
    // numbers.
    r.w = 261;
    r.h = 62;
    r.controls = {
        {100, ControlKind::StaticText, "FTANIMATION", "Beschreibung f. Animation", 8, 4, 246, 12},
        {101, ControlKind::StaticText, "FTDUMMY", "Dummy für Animation Control", 8, 22, 246, 30},
    };
    return r;
}

// Records which of its methods a control's event has called, in order. The methods must stay
// Q_INVOKABLE, since they are found by name through Qt's meta-object, and their mixed spelling is
// deliberate test data: the resource writes PBNEU where the method is PbNeu. A class with Q_OBJECT
// in a source file also needs the .moc include at the end of that file.
class EventWindow : public DialogBase {
    Q_OBJECT
public:
    using DialogBase::DialogBase;
    QStringList calls;
    Q_INVOKABLE void PbNeu() { calls << "PbNeu"; }
    Q_INVOKABLE void CHKAKTIV() { calls << "CHKAKTIV"; }
    Q_INVOKABLE void cmbArt() { calls << "cmbArt"; }
};

} // namespace

// The product is divided and rounded to the nearest whole number, with a half going away from
// zero: 4 * 13 / 8 = 6.5 gives 7, and the same with -4 gives -7, not -6. Plain integer division
// would cut these to 6 and -6 and shift controls by a pixel.
TEST(DialogUnitsTest, MulDivRoundsHalfAwayFromZero)
{
    EXPECT_EQ(mulDiv(4, 13, 8), 7);   // 6.5
    EXPECT_EQ(mulDiv(3, 13, 8), 5);   // 4.875
    EXPECT_EQ(mulDiv(261, 6, 4), 392); // 391.5
    EXPECT_EQ(mulDiv(-4, 13, 8), -7);
    // A zero divisor gives 0 here instead of a division by zero.
    EXPECT_EQ(mulDiv(5, 5, 0), 0);
}

TEST(DialogUnitsTest, BaseUnitsAreMeasuredAsWindowsDoes)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(8);
    const QFontMetrics fm(f);
    // The sample is the 52 letters of both cases, so width / 26 is twice the average letter width.
    // Adding 1 before halving rounds to the nearest pixel: a width of 338 gives 13, then 14 / 2 =
    // 7, where 13 / 2 would be cut to 6. The order of the integer divisions therefore matters.
    const int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const DialogUnits u = DialogUnits::forFont(f);
    EXPECT_EQ(u.baseX, (width / 26 + 1) / 2);
    EXPECT_EQ(u.baseY, fm.height());
    // Guards against a font that measures as next to nothing, with which the two checks above
    // could still agree.
    EXPECT_GT(u.baseX, 2);
}

TEST(ResourceBuilderTest, PlacesControlsInPixelsOfTheGivenBaseUnits)
{
    // the classic 8-point dialog font: base units 6 x 13
    QWidget parent;
    // Fixed base units are passed in, so the expected pixels do not depend on the fonts of the
    // machine. The next test leaves this argument out and lets the builder measure the font.
    const BuiltControls b = buildControls(&parent, animationResource(), nullptr, DialogUnits{6, 13});
    EXPECT_EQ(parent.size(), QSize(392, 101));
    EXPECT_EQ(parent.windowTitle(), "Brenmo - Animation");
    ASSERT_EQ(b.controls.size(), 2);
    // Position and size are converted one by one: x = 8 * 6 / 4 = 12, y = 4 * 13 / 8 = 6.5 to 7,
    // width = 246 * 6 / 4 = 369, height = 12 * 13 / 8 = 19.5 to 20. The lower-case name also shows
    // that the lookup ignores case.
    EXPECT_EQ(b.control("ftanimation")->geometry(), QRect(12, 7, 369, 20));
    // Here y = 22 * 13 / 8 = 35.75 to 36 and the height is 30 * 13 / 8 = 48.75 to 49.
    EXPECT_EQ(b.control("FTDUMMY")->geometry(), QRect(12, 36, 369, 49));
    EXPECT_EQ(b.byId.value(101), b.control("FTDUMMY"));
    EXPECT_EQ(b.control("FTANIMATION")->objectName(), "FTANIMATION");
    EXPECT_EQ(qobject_cast<QLabel*>(b.control("FTDUMMY"))->text(), "Dummy für Animation Control");
}

TEST(ResourceBuilderTest, PlacesControlsByTheDialogFontsMetrics)
{
    DialogResource res = animationResource();
    // Only the family is set; the font then comes out at 8 points, as checked on the parent below.
    res.fontFamily = "DejaVu Sans";
    QWidget parent;
    const BuiltControls b = buildControls(&parent, res, nullptr);
    const DialogUnits u = DialogUnits::forFont(dialogFont(res));
    EXPECT_EQ(b.units.baseX, u.baseX);
    EXPECT_EQ(parent.font().pointSize(), 8);
    // The expected pixels are computed with the measured units, not written as numbers, because
    // the metrics of a font differ between systems.
    EXPECT_EQ(parent.size(), QSize(mulDiv(261, u.baseX, 4), mulDiv(62, u.baseY, 8)));
    EXPECT_EQ(b.control("FTANIMATION")->geometry(),
              QRect(mulDiv(8, u.baseX, 4), mulDiv(4, u.baseY, 8), mulDiv(246, u.baseX, 4), mulDiv(12, u.baseY, 8)));
}

TEST(ResourceBuilderTest, CreatesEachKindWithItsStyle)
{
    DialogResource res;
    res.w = 200;
    res.h = 200;
    // The order of this list matters for one check: the label FT1 has a mnemonic and stands
    // directly before SLEPASS, which becomes its buddy. A control put between the two would be
    // expected to change that.
    res.controls = {
        {1, ControlKind::StaticText, "FT1", "&Name:", 0, 0, 30, 10},
        {2, ControlKind::Edit, "SLEPASS", "", 30, 0, 50, 12, style::Password},
        {3, ControlKind::Edit, "MLEINFO", "Zeile", 0, 15, 80, 40, style::MultiLine | style::ReadOnly},
        {4, ControlKind::ComboBox, "CMBLIST", "", 0, 60, 80, 100},
        {5, ControlKind::ComboBox, "CMBEDIT", "frei", 0, 80, 80, 100, style::ComboEditable},
        {6, ControlKind::GroupBox, "GB1", "Gruppe", 0, 100, 100, 40},
        {7, ControlKind::CheckBox, "CHK1", "Prüfen", 0, 110, 50, 10, style::Disabled},
        {8, ControlKind::ProgressBar, "PROG", "", 0, 150, 100, 8, style::Hidden},
        {9, ControlKind::TabControl, "TAB", "", 0, 160, 100, 30},
        {10, ControlKind::ListView, "LV", "", 100, 0, 100, 100},
        {11, ControlKind::Custom, "OCX", "", 100, 100, 50, 50, 0, "NOSUCHCLASS"},
        {12, ControlKind::Edit, "SLEUP", "", 100, 160, 50, 12, style::Uppercase},
    };
    QWidget parent;
    const BuiltControls b = buildControls(&parent, res, nullptr, DialogUnits{6, 13});
    EXPECT_EQ(qobject_cast<QLineEdit*>(b.control("SLEPASS"))->echoMode(), QLineEdit::Password);
    auto* mle = qobject_cast<QPlainTextEdit*>(b.control("MLEINFO"));
    ASSERT_TRUE(mle);
    EXPECT_TRUE(mle->isReadOnly());
    EXPECT_FALSE(qobject_cast<QComboBox*>(b.control("CMBLIST"))->isEditable());
    auto* editable = qobject_cast<QComboBox*>(b.control("CMBEDIT"));
    EXPECT_TRUE(editable->isEditable());
    EXPECT_EQ(editable->currentText(), "frei");
    // a combo box's resource height is its dropped-down list; the control keeps its own height
    EXPECT_EQ(editable->height(), editable->sizeHint().height());
    EXPECT_TRUE(qobject_cast<QGroupBox*>(b.control("GB1")));
    EXPECT_FALSE(b.control("CHK1")->isEnabled());
    // isHidden() asks for the control's own hidden flag. isVisible() would be false for every
    // child here, since the parent is never shown, and would prove nothing about the style.
    EXPECT_TRUE(b.control("PROG")->isHidden());
    EXPECT_TRUE(qobject_cast<QTabWidget*>(b.control("TAB")));
    EXPECT_TRUE(qobject_cast<ListView*>(b.control("LV")));
    EXPECT_EQ(b.control("OCX")->objectName(), "OCX"); // placeholder for an unknown class
    auto* label = qobject_cast<QLabel*>(b.control("FT1"));
    // With a buddy set, the label's mnemonic (Alt+N for "&Name:") moves the focus into the edit
    // field.
    EXPECT_EQ(label->buddy(), b.control("SLEPASS"));
    auto* up = qobject_cast<QLineEdit*>(b.control("SLEUP"));
    // insert() puts the text in at the cursor as an edit does, so the conversion to capitals is
    // seen at work, the umlaut included.
    up->insert("süd");
    EXPECT_EQ(up->text(), "SÜD");
}

TEST(ResourceBuilderTest, ASortedListBoxSortsWithoutRegardToCaseAndKeepsItsChoice)
{
    DialogResource res;
    res.controls = {{1, ControlKind::ListBox, "LST", "", 0, 0, 100, 100, style::Sorted}};
    QWidget parent;
    const BuiltControls b = buildControls(&parent, res, nullptr, DialogUnits{6, 13});
    auto* list = qobject_cast<QListWidget*>(b.control("LST"));
    ASSERT_TRUE(list);
    // The entries arrive out of order, and "alt" and "bebauung" are in lower case. A comparison by
    // character code would put both behind "Zentrum", as small letters come after capitals there.
    list->addItems({"Standard", "alt", "Nord", "bebauung"});
    list->addItem("Zentrum");
    // The choice is made before the next entry arrives. "ausbau" sorts in ahead of "Nord" and
    // moves it from row 2 to row 3, so a selection kept by row number would end up on another
    // entry.
    list->setCurrentRow(list->row(list->findItems("Nord", Qt::MatchExactly).first()));
    list->addItem("ausbau");
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    EXPECT_EQ(texts, QStringList({"alt", "ausbau", "bebauung", "Nord", "Standard", "Zentrum"}));
    EXPECT_EQ(list->currentItem()->text(), "Nord");
    // a renamed entry moves to its place
    list->item(0)->setText("Zwischenstand");
    // "Zw" sorts behind "Ze", so the renamed entry passes "Zentrum" to the last place. The chosen
    // entry slides up by one row and must still be the current one.
    EXPECT_EQ(list->item(list->count() - 1)->text(), "Zwischenstand");
    EXPECT_EQ(list->currentItem()->text(), "Nord");
}

TEST(ResourceBuilderTest, ATextTooLongForItsPlaceTakesFreeRoomBesideOrBelow)
{
    // The text has to be far wider than the 40 or 60 units its controls get. At 6 pixels base
    // width that is 60 or 90 pixels, so the outcome does not hang on the exact font.
    const QString longText = "Ein Text, der für seinen Platz viel zu lang ist";
    DialogResource res;
    res.w = 300;
    res.h = 100;
    res.controls = {
        // room to the right: wider
        {1, ControlKind::StaticText, "FTFREI", longText, 4, 4, 40, 10, style::NoWordWrap},
        // an edit field right beside it, room below: a wrapping text gets longer
        {2, ControlKind::StaticText, "FTUNTEN", longText, 4, 20, 60, 10},
        {3, ControlKind::Edit, "SLE", "", 66, 20, 100, 12},
        // boxed in on both sides: stays, and is reported
        {4, ControlKind::CheckBox, "CHKENG", longText, 4, 70, 40, 10},
        {5, ControlKind::Edit, "SLE2", "", 46, 70, 100, 12},
        {6, ControlKind::PushButton, "PB", "OK", 4, 84, 40, 12},
    };
    QWidget parent;
    const DialogUnits u{6, 13};
    const BuiltControls b = buildControls(&parent, res, nullptr, u);
    // textCut() gives an empty string when the whole text is shown; otherwise it returns something
    // that tells of the cut, as for CHKENG below.
    for (const char* name : {"FTFREI", "FTUNTEN"})
        EXPECT_EQ(textCut(b.control(name)), QString()) << name;
    // FTFREI must not wrap, so it may grow in width alone: its height stays at 10 * 13 / 8 =
    // 16.25, rounded to 16 pixels.
    EXPECT_EQ(b.control("FTFREI")->height(), u.toPixelsY(10));
    // FTUNTEN ends at unit 64 and the edit field starts at 66, which leaves 3 pixels beside it.
    // The width therefore stays at 60 * 6 / 4 = 90 pixels and the wrapped text takes the free room
    // below.
    EXPECT_EQ(b.control("FTUNTEN")->width(), u.toPixelsX(60));
    EXPECT_FALSE(b.control("FTUNTEN")->geometry().intersects(b.control("SLE")->geometry()));
    // CHKENG ends at unit 44 with SLE2 starting at 46, and the button below starts 4 units under
    // it. It keeps its 60 pixels and its cut text, because covering a neighbour would be worse
    // than a short label.
    EXPECT_FALSE(textCut(b.control("CHKENG")).isEmpty());
    EXPECT_EQ(b.control("CHKENG")->width(), u.toPixelsX(40));
}

TEST(ResourceBuilderTest, ATreeShowsALongItemWholeAndScrollsSideways)
{
    DialogResource res;
    res.w = 100;
    res.h = 80;
    res.controls = {{1, ControlKind::TreeView, "TV", "", 0, 0, 60, 60}};
    QWidget parent;
    const BuiltControls b = buildControls(&parent, res, nullptr, DialogUnits{6, 13});
    auto* tree = qobject_cast<QTreeWidget*>(b.control("TV"));
    ASSERT_TRUE(tree);
    auto* item = new QTreeWidgetItem(tree, {"04000 Einrichtungen und Anlagen zur Versorgung mit Gütern"});
    // The tree lays out its columns and sets its scroll range once it is shown and the pending
    // events have run. Without these two calls the checks below would look at values from before
    // the layout.
    parent.show();
    QApplication::processEvents();
    EXPECT_GE(tree->columnWidth(0), tree->fontMetrics().horizontalAdvance(item->text(0)));
    // A maximum above 0 means there is something to scroll to. The tree is 60 units, or 90 pixels,
    // wide, so the column has to be wider than the view for the text to stay whole.
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
}

TEST(ResourceBuilderTest, ConsecutiveRadioButtonsFormOneGroup)
{
    DialogResource res;
    // The static text between RB2 and RB3 ends the first run of radio buttons, which gives the
    // groups RB1/RB2 and RB3/RB4. All four share one parent, and Qt's own auto-exclusion would
    // treat them as a single group without further grouping.
    res.controls = {
        {1, ControlKind::RadioButton, "RB1", "1", 0, 0, 30, 10},
        {2, ControlKind::RadioButton, "RB2", "2", 0, 10, 30, 10},
        {3, ControlKind::StaticText, "FT", "", 0, 20, 30, 10},
        {4, ControlKind::RadioButton, "RB3", "3", 0, 30, 30, 10},
        {5, ControlKind::RadioButton, "RB4", "4", 0, 40, 30, 10},
    };
    QWidget parent;
    const BuiltControls b = buildControls(&parent, res, nullptr, DialogUnits{6, 13});
    auto rb = [&b](const char* n) { return qobject_cast<QRadioButton*>(b.control(n)); };
    // The clicks switch between the groups on purpose: RB2 comes after RB3, so it must clear RB1
    // but leave RB3 checked. RB4 then clears RB3 and leaves RB2 alone.
    rb("RB1")->click();
    rb("RB3")->click();
    rb("RB2")->click();
    EXPECT_FALSE(rb("RB1")->isChecked());
    EXPECT_TRUE(rb("RB2")->isChecked());
    EXPECT_TRUE(rb("RB3")->isChecked());
    rb("RB4")->click();
    EXPECT_FALSE(rb("RB3")->isChecked());
    EXPECT_TRUE(rb("RB2")->isChecked());
}

TEST(ResourceBuilderTest, ClicksCallTheWindowsMethodOfTheControlsName)
{
    DialogResource res;
    // The names differ in case from the methods of EventWindow: PBNEU calls PbNeu(), chkAktiv
    // calls CHKAKTIV() and CMBART calls cmbArt(). PBOHNE has no method of its name, and PB_ABBRUCH
    // is there for its id 2.
    res.controls = {
        {100, ControlKind::PushButton, "PBNEU", "Neu", 0, 0, 40, 14},
        {101, ControlKind::CheckBox, "chkAktiv", "Aktiv", 0, 20, 40, 10},
        {102, ControlKind::ComboBox, "CMBART", "", 0, 40, 40, 60},
        {103, ControlKind::PushButton, "PBOHNE", "Ohne", 0, 60, 40, 14},
        {2, ControlKind::PushButton, "PB_ABBRUCH", "Abbrechen", 50, 60, 40, 14},
    };
    EventWindow w(nullptr);
    w.buildFrom(res);
    w.setEscapeResult(2);
    w.control<QPushButton>("PBNEU")->click();
    w.control<QCheckBox>("CHKAKTIV")->click();
    auto* combo = w.control<QComboBox>("CMBART");
    combo->addItems({"a", "b"});
    // Qt emits activated() when a user picks an entry, not when code sets the index, so the test
    // emits the signal itself.
    Q_EMIT combo->activated(1);
    w.control<QPushButton>("PBOHNE")->click(); // no method: nothing happens
    EXPECT_EQ(w.calls, QStringList({"PbNeu", "CHKAKTIV", "cmbArt"}));
    // The window has to be visible first, or the later check that the cancel button closed it
    // would hold without any closing.
    w.show();
    w.control<QPushButton>("PB_ABBRUCH")->click(); // Windows' cancel id ends the dialog
    EXPECT_EQ(w.RESULT(), 2);
    EXPECT_FALSE(w.isVisible());
}

TEST(FieldBindingTest, BoundControlsShowAndWriteTheirFields)
{
    FakeTable t;
    // Fields without an entry in infos, such as P_NR, AKTIV and DATUM, are bound as well; only the
    // fields with an entry get a length, decimals or picture from the test.
    t.names = {"P_NAME", "P_NR", "FLAECHE", "AKTIV", "DATUM", "NOTIZ"};
    t.infos["P_NAME"] = {"P_NAME", "Name", 'C', 10, 0, "@!"};
    t.infos["FLAECHE"] = {"FLAECHE", "Fläche", 'N', 10, 2, {}};
    t.infos["NOTIZ"] = {"NOTIZ", "Notiz", 'M', 10, 0, {}};
    // The first row holds values in their stored shape: text padded with blanks to the field
    // length, a "T" for true, and a memo with Windows line breaks. The form must show them as
    // "NORD", a checked box and "a\nb".
    t.rows = {
        {{"P_NAME", "NORD      "}, {"P_NR", 1000}, {"FLAECHE", 12.5}, {"AKTIV", "T"},
         {"DATUM", QDate(2024, 1, 31)}, {"NOTIZ", "a\r\nb"}},
        {{"P_NAME", "SUED      "}, {"P_NR", 1001}, {"FLAECHE", 3.0}, {"AKTIV", false},
         {"DATUM", QDate()}, {"NOTIZ", ""}},
    };
    DialogResource res;
    res.controls = {
        {1, ControlKind::Edit, "p_name", "", 0, 0, 50, 12},
        {2, ControlKind::Edit, "P_NR", "", 0, 15, 50, 12},
        {3, ControlKind::Edit, "FLAECHE", "", 0, 30, 50, 12},
        {4, ControlKind::CheckBox, "AKTIV", "Aktiv", 0, 45, 50, 10},
        {5, ControlKind::Edit, "DATUM", "", 0, 60, 50, 12},
        {6, ControlKind::Edit, "NOTIZ", "", 0, 75, 50, 30, style::MultiLine},
        {7, ControlKind::StaticText, "FTNAME", "unbound", 60, 0, 50, 12},
    };
    FormWindow form(nullptr, res);
    form.setFieldSource(&t);
    auto* name = form.control<QLineEdit>("P_NAME");
    auto* nr = form.control<QLineEdit>("P_NR");
    auto* area = form.control<QLineEdit>("FLAECHE");
    auto* date = form.control<QLineEdit>("DATUM");
    auto* memo = form.control<QPlainTextEdit>("NOTIZ");
    // The names come back as the table spells them, although the first control is called p_name.
    // FTNAME matches no field and stays out, so its text survives a record move.
    EXPECT_EQ(form.binder().boundFields(), QStringList({"P_NAME", "P_NR", "FLAECHE", "AKTIV", "DATUM", "NOTIZ"}));
    EXPECT_EQ(name->text(), "NORD");
    EXPECT_EQ(name->maxLength(), 10);
    EXPECT_EQ(nr->text(), "1000");
    // The two decimals of the field info shape the text: 12.5 is shown as 12.50.
    EXPECT_EQ(area->text(), "12.50");
    EXPECT_TRUE(form.control<QCheckBox>("AKTIV")->isChecked());
    EXPECT_EQ(date->text(), "31.01.2024");
    EXPECT_EQ(memo->toPlainText(), "a\nb");
    EXPECT_EQ(t.puts, 0); // showing writes nothing

    // edits write back at once, by the field's type
    name->clear();
    // The picture "@!" of P_NAME turns the typed text into capitals, so "west" is stored as
    // "WEST".
    name->insert("west");
    EXPECT_EQ(t.rows[0]["P_NAME"], "WEST");
    // A decimal comma is accepted on input, though the field is displayed with a point; the table
    // receives the number 7.25, not the text.
    area->setText("7,25");
    EXPECT_EQ(t.rows[0]["FLAECHE"], 7.25);
    nr->setText("1234");
    EXPECT_EQ(t.rows[0]["P_NR"].toLongLong(), 1234);
    date->setText("01.02.2023");
    EXPECT_EQ(t.rows[0]["DATUM"], QDate(2023, 2, 1));
    form.control<QCheckBox>("AKTIV")->click();
    EXPECT_EQ(t.rows[0]["AKTIV"], false);
    memo->setPlainText("x\ny");
    // The editor works with "\n" alone; the way back to the table restores "\r\n", so an edited
    // memo keeps the line breaks of the stored ones.
    EXPECT_EQ(t.rows[0]["NOTIZ"], "x\r\ny");

    // an entry that is no number or date is not written
    const int before = t.puts;
    area->setText("12a");
    date->setText("31.02.2023");
    EXPECT_EQ(t.puts, before);
    EXPECT_EQ(t.rows[0]["FLAECHE"], 7.25);

    // a record move shows the new record
    t.skip(1);
    EXPECT_EQ(name->text(), "SUED");
    EXPECT_EQ(area->text(), "3.00");
    EXPECT_FALSE(form.control<QCheckBox>("AKTIV")->isChecked());
    EXPECT_EQ(date->text(), "");
    EXPECT_EQ(form.control<QLabel>("FTNAME")->text(), "unbound");

    // a field class's own description replaces the table's
    form.binder().setFieldInfoOverride("p_nr", {"P_NR", "Nummer", 'N', 8, 1, {}});
    form.binder().refresh();
    EXPECT_EQ(nr->text(), "1001.0");
}

TEST(FieldBindingTest, TwoWindowsOnOneTableSeeEachOthersEdits)
{
    FakeTable t;
    t.names = {"TYPUS"};
    t.rows = {{{"TYPUS", "Wohnbaufläche"}}};
    DialogResource res;
    res.controls = {{1, ControlKind::Edit, "TYPUS", "", 0, 0, 50, 12}};
    FormWindow a(nullptr, res);
    FormWindow b(nullptr, res);
    a.setFieldSource(&t);
    b.setFieldSource(&t);
    // The edit in the first window goes through the shared table, whose notice makes the second
    // window show the new value. Neither window knows of the other.
    a.control<QLineEdit>("TYPUS")->setText("Mischgebiet");
    EXPECT_EQ(b.control<QLineEdit>("TYPUS")->text(), "Mischgebiet");
}

TEST(FieldBindingTest, ASourceGoingAwayFirstLeavesTheWindowUnbound)
{
    DialogResource res;
    res.controls = {{1, ControlKind::Edit, "TYPUS", "", 0, 0, 50, 12}};
    FormWindow form(nullptr, res);
    int notified = 0;
    QObject::connect(&form, &FormWindow::sourceNotified, [&notified](int) { ++notified; });
    {
        // The table lives in this inner block and is destroyed before the form. The form has to
        // drop its pointer at that moment, since the edit after the block would otherwise reach a
        // source that no longer exists.
        FakeTable t;
        t.names = {"TYPUS"};
        t.rows = {{{"TYPUS", "x"}}};
        form.setFieldSource(&t);
        t.notify(FieldSource::RecordChange);
    }
    EXPECT_EQ(form.fieldSource(), nullptr);
    EXPECT_EQ(notified, 2); // the record change and the close
    form.control<QLineEdit>("TYPUS")->setText("no crash");
}

TEST(FieldBindingTest, CombosWriteItemDataOrText)
{
    FakeTable t;
    t.names = {"FLAECHE", "FARBE"};
    t.rows = {{{"FLAECHE", 2}, {"FARBE", "rot"}}};
    DialogResource res;
    res.controls = {
        {1, ControlKind::ComboBox, "FLAECHE", "", 0, 0, 50, 40},
        {2, ControlKind::ComboBox, "FARBE", "", 0, 20, 50, 40, style::ComboEditable},
    };
    FormWindow form(nullptr);
    form.buildFrom(res);
    auto* topo = form.control<QComboBox>("FLAECHE");
    // FLAECHE's entries carry data, so the field's 2 selects "Linie" and choosing index 2 writes
    // the data 3 of "Punkt". FARBE's entries have none, and there the text itself is the value,
    // even one such as "blau" that is not in the list. The entries are added before the source is
    // set, so the first display can find them.
    topo->addItem("Fläche", 1);
    topo->addItem("Linie", 2);
    topo->addItem("Punkt", 3);
    auto* farbe = form.control<QComboBox>("FARBE");
    farbe->addItems({"rot", "grün"});
    form.setFieldSource(&t);
    EXPECT_EQ(topo->currentText(), "Linie");
    EXPECT_EQ(farbe->currentText(), "rot");
    topo->setCurrentIndex(2);
    EXPECT_EQ(t.rows[0]["FLAECHE"], 3);
    farbe->setEditText("blau");
    EXPECT_EQ(t.rows[0]["FARBE"], "blau");
}

TEST(FormWindowTest, ControlsSwitchOnAndOffTogether)
{
    FormWindow empty(nullptr);
    // A form without controls counts as having all of them disabled.
    EXPECT_TRUE(empty.allControlsDisabled());

    DialogResource res;
    res.controls = {
        {1, ControlKind::Edit, "A", "", 0, 0, 50, 12},
        {2, ControlKind::CheckBox, "B", "", 0, 15, 50, 12, style::Disabled},
    };
    FormWindow form(nullptr, res);
    EXPECT_FALSE(form.allControlsDisabled());
    form.disableControls();
    EXPECT_TRUE(form.allControlsDisabled());
    form.enableControls();
    EXPECT_TRUE(form.control("A")->isEnabled());
    // B was disabled by its resource style, yet enableControls() switches it on too: the earlier
    // state of a control is not remembered.
    EXPECT_TRUE(form.control("B")->isEnabled());
    // a switched-off window does not switch its controls off by itself
    form.setEnabled(false);
    EXPECT_FALSE(form.allControlsDisabled());
    // QWidget::isEnabled() is also false when a parent is disabled. isControlEnabled() must answer
    // for the control alone, otherwise switching the window off would look like switching off its
    // controls.
    EXPECT_TRUE(isControlEnabled(form.control("A")));
}

TEST(FormWindowTest, BrowseViewShowsAllRecordsAndMovesTheRecord)
{
    FakeTable t;
    t.names = {"P_NAME", "P_NR"};
    t.infos["P_NR"] = {"P_NR", "Nummer", 'N', 8, 0, {}};
    t.rows = {{{"P_NAME", "NORD"}, {"P_NR", 1000}}, {{"P_NAME", "SUED"}, {"P_NR", 1001}}};
    DialogResource res;
    res.w = 100;
    res.h = 60;
    res.controls = {{1, ControlKind::Edit, "P_NAME", "", 0, 0, 50, 12}};
    FormWindow form(nullptr, res);
    form.setFieldSource(&t);
    form.viewAs(FormWindow::View::Browse);
    QTableView* browser = form.browser();
    RecordTableModel* model = form.browserModel();
    ASSERT_TRUE(model);
    EXPECT_TRUE(browser->isVisibleTo(&form));
    EXPECT_EQ(browser->geometry(), form.rect());
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal), "Nummer");
    EXPECT_EQ(model->index(1, 0).data(), "SUED");
    EXPECT_EQ(browser->currentIndex().row(), 0);
    EXPECT_EQ(t.current, 1);
    EXPECT_FALSE(form.allControlsDisabled()); // the browser is no control of the form

    // Model row 1 is record 2 of the table. Choosing a row moves the table's record and the form's
    // fields follow; goTo(1) below goes the other way and moves the browser's current row.
    browser->setCurrentIndex(model->index(1, 0));
    EXPECT_EQ(t.current, 2);
    EXPECT_EQ(form.control<QLineEdit>("P_NAME")->text(), "SUED");
    t.goTo(1);
    EXPECT_EQ(browser->currentIndex().row(), 0);

    // a cell edit writes the field of its record, and the form shows it
    EXPECT_TRUE(model->setData(model->index(0, 0), "WEST"));
    EXPECT_EQ(t.rows[0]["P_NAME"], "WEST");
    EXPECT_EQ(form.control<QLineEdit>("P_NAME")->text(), "WEST");
    // P_NR is numeric, so a text that is no number is refused with false and the stored 1000
    // stays.
    EXPECT_FALSE(model->setData(model->index(0, 1), "keine Zahl"));
    EXPECT_EQ(t.rows[0]["P_NR"], 1000);

    // the table changed as a whole: the rows are read again
    t.rows.append({{"P_NAME", "OST"}, {"P_NR", 1002}});
    t.notify(FieldSource::FileChange);
    EXPECT_EQ(model->rowCount(), 3);
    // Reading the rows again must not move the table away from the record the window stands on.
    EXPECT_EQ(t.current, 1);

    form.viewAs(FormWindow::View::Form);
    EXPECT_FALSE(browser->isVisibleTo(&form));
}

// A source whose reads unwind on a record (the default road of a source that holds nothing
// back): the browse view reads the other rows, marks that one, never lets the failure out of its
// reads, and says it once, after the paint, in a box of the window.
TEST(FormWindowTest, BrowseViewMarksARecordThatCannotBeReadAndSaysItOnceAfterThePaint)
{
    struct FailingTable : FakeTable {
        QVariant fieldGet(const QString& name) const override
        {
            // The failure depends on the record and not on the field, so both cells of the second
            // row have to be marked.
            if (current == 2)
                throw std::runtime_error("Datensatz 2 ist nicht lesbar");
            return FakeTable::fieldGet(name);
        }
    } t;
    t.names = {"P_NAME", "P_NR"};
    t.rows = {{{"P_NAME", "NORD"}, {"P_NR", 1}}, {{"P_NAME", "SUED"}, {"P_NR", 2}}, {{"P_NAME", "OST"}, {"P_NR", 3}}};
    FormWindow form(nullptr, DialogResource{});
    form.setWindowTitle("Tabelle T");
    form.setFieldSource(&t);
    TestResponder ui;
    form.viewAs(FormWindow::View::Browse);
    RecordTableModel* model = form.browserModel();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->rowCount(), 3);
    QStringList told;
    // Connected before the cells are read below. Two cells of the same record fail, but the reason
    // is expected once, so the model has to remember which record it has already found unreadable.
    QObject::connect(model, &RecordTableModel::unreadable, [&told](const QString& reason) { told << reason; });
    EXPECT_EQ(model->index(0, 0).data(), "NORD");
    EXPECT_EQ(model->index(1, 0).data(), "<nicht lesbar>");
    EXPECT_EQ(model->index(1, 1).data(), "<nicht lesbar>");
    EXPECT_EQ(model->index(2, 1).data(), "3");
    EXPECT_TRUE(model->isUnreadable(1));
    EXPECT_FALSE(model->isUnreadable(2));
    EXPECT_EQ(t.current, 1) << "the window's record stays";
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first(), "Datensatz 2 ist nicht lesbar");
    // The box comes after the reads, not inside them.
    EXPECT_TRUE(ui.journal(InteractionKind::MessageBox).isEmpty());
    // The script must know the box before events are processed, as that is when it appears. The
    // repaint and the second round of events then show that reading the bad row again brings no
    // second box.
    ui.expectMessage("Tabelle T", "Ich kann nicht alle Datensätze dieser Tabelle lesen:\nDatensatz 2 ist nicht lesbar\n"
                                  "Die Zeilen, die ich nicht lesen kann, stehen als \"<nicht lesbar>\" in der Tabelle.");
    QCoreApplication::processEvents();
    form.browser()->viewport()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.journal(InteractionKind::MessageBox).size(), 1);
    EXPECT_EQ(told.size(), 1);
}

TEST(ListViewTest, RecordsCaptionsAndSizesColumnsToContents)
{
    ListView lv;
    lv.addColumn("NAME", "Name", 5);
    lv.addColumn("GROESSE", "Größe", 10, Qt::AlignRight);
    // The captions are saved before the sort mark is added, so restoreCaptions() can bring back
    // "Name" in place of "Name ▲".
    lv.saveCaptions();
    lv.setColumnCaption(0, "Name ▲");
    EXPECT_EQ(lv.columnCaptions(), QStringList({"Name ▲", "Größe"}));
    lv.restoreCaptions();
    EXPECT_EQ(lv.columnCaptions(), QStringList({"Name", "Größe"}));
    EXPECT_EQ(lv.columnIndex("groesse"), 1);

    lv.addRow({"eine sehr lange Zeichnungsdatei.dwg", "1234"});
    // Column 0 starts with a width for 5, far too narrow for the file name, so autoSize() has to
    // widen it.
    const int before = lv.columnWidth(0);
    lv.autoSize();
    EXPECT_GT(lv.columnWidth(0), before);
    EXPECT_GE(lv.columnWidth(0), lv.fontMetrics().horizontalAdvance("eine sehr lange Zeichnungsdatei.dwg"));
    EXPECT_EQ(lv.rowTexts(0), QStringList({"eine sehr lange Zeichnungsdatei.dwg", "1234"}));
}

TEST(ListViewTest, RowsOfASourceShowItsTextsInTheirColumnsAlignment)
{
    // The texts are asked for when shown; the source counts how often.
    struct Squares final : ListRows {
        mutable int asked = 0;
        int rowCount() const override { return 1000; }
        QString text(int row, int column) const override
        {
            ++asked;
            return column == 0 ? QString::number(row) : QString::number(row * row);
        }
    };
    ListView lv;
    lv.addColumn("N", "n", 5);
    lv.addColumn("Q", "n²", 10, Qt::AlignRight);
    lv.addRow({"vorher", "0"});
    auto source = std::make_shared<Squares>();
    // The plain pointer is taken before the shared one is moved into the list. It stays valid
    // because the list now shares in owning the source.
    const Squares* squares = source.get();
    lv.addRows(std::move(source));
    // Adding the rows asks for no text at all; the cost of a long list comes when its rows are
    // shown.
    EXPECT_EQ(squares->asked, 0);
    EXPECT_EQ(lv.rowCount(), 1001);
    EXPECT_EQ(lv.rowTexts(0), QStringList({"vorher", "0"}));
    // The list starts with one ordinary row, so list row 13 is row 12 of the source: 12 and 12 *
    // 12 = 144. In the same way the last row, 1000, gives 999 and 998001.
    EXPECT_EQ(lv.rowTexts(13), QStringList({"12", "144"}));
    EXPECT_EQ(lv.rowTexts(1000), QStringList({"999", "998001"}));
    EXPECT_EQ(lv.topLevelItem(13)->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(lv.topLevelItem(13)->textAlignment(0), int(Qt::AlignLeft | Qt::AlignVCenter));
    // Other data stays the item's own; the source outlives the caller's reference.
    lv.topLevelItem(13)->setData(0, Qt::UserRole, 42);
    EXPECT_EQ(lv.topLevelItem(13)->data(0, Qt::UserRole).toInt(), 42);
    lv.resize(300, 200);
    lv.show();
    QApplication::processEvents();
    const QRect line = lv.visualItemRect(lv.topLevelItem(2));
    EXPECT_EQ(lv.indexOfTopLevelItem(lv.itemAt(line.center())), 2);
    // A row asks for at least two texts, so 1,000 rows would bring the count to 2,000 or more. A
    // limit of 400 leaves space for repeated painting of the visible rows but not for a pass
    // through the whole source.
    EXPECT_LT(squares->asked, 400); // only what a screen shows, not a thousand rows
}

TEST(ListViewTest, ASourceGivesItsRowsTheirOtherRolesAndGoesWithThem)
{
    // A source answers the roles of its cells beyond their texts (what is set on a row counts
    // first); the list keeps it as long as rows of it are there, and no longer.
    struct Marked final : ListRows {
        int rowCount() const override { return 3000; }
        QString text(int row, int column) const override
        {
            if (column != 0)
                return {};
            // Row 1999 is the 2,000th and last row that counts for the column width; the wider
            // text in row 2500 lies beyond the limit. Their widths must differ clearly, as one is
            // the lower and the other the upper bound.
            if (row == 1999)
                return QStringLiteral("die breite Zeile, die noch gemessen wird");
            if (row == 2500)
                return QStringLiteral("eine noch viel, viel breitere Zeile, die nicht mehr gemessen wird");
            return QString::number(row);
        }
        QVariant data(int row, int column, int role) const override
        {
            return column == 0 && role == Qt::UserRole ? QVariant(row * 2) : QVariant();
        }
    };
    ListView lv;
    lv.addColumn("N", "n", 3);
    lv.addColumn("X", "x", 3);
    auto source = std::make_shared<Marked>();
    // A weak pointer watches the source without keeping it alive, so expired() tells when the list
    // has let go of it.
    const std::weak_ptr<Marked> watch = source;
    lv.addRows(std::move(source));
    EXPECT_EQ(lv.topLevelItem(7)->data(0, Qt::UserRole).toInt(), 14);
    EXPECT_FALSE(lv.topLevelItem(7)->data(1, Qt::UserRole).isValid());
    EXPECT_FALSE(lv.topLevelItem(7)->data(0, Qt::UserRole + 1).isValid());
    // A value set on the row wins over the source's answer: 7 * 2 = 14 before, 1 afterwards.
    lv.topLevelItem(7)->setData(0, Qt::UserRole, 1);
    EXPECT_EQ(lv.topLevelItem(7)->data(0, Qt::UserRole).toInt(), 1);

    // The columns are sized by the first 2,000 rows, the last of them included.
    lv.autoSize();
    const QFontMetrics metrics(lv.font());
    EXPECT_GE(lv.columnWidth(0), metrics.horizontalAdvance(QStringLiteral("die breite Zeile, die noch gemessen wird")));
    EXPECT_LT(lv.columnWidth(0),
              metrics.horizontalAdvance(QStringLiteral("eine noch viel, viel breitere Zeile, die nicht mehr gemessen wird")));

    // Rows taken out and put back keep their source; cleared, the source goes with them.
    QList<QTreeWidgetItem*> rows = lv.invisibleRootItem()->takeChildren();
    lv.addTopLevelItems(rows);
    EXPECT_EQ(lv.rowTexts(1999).value(0), QStringLiteral("die breite Zeile, die noch gemessen wird"));
    EXPECT_FALSE(watch.expired());
    lv.clearRows();
    EXPECT_EQ(lv.rowCount(), 0);
    EXPECT_TRUE(watch.expired());
}

TEST(ListViewTest, ATextMetAgainIsMeasuredAgainOnlyWhereItsRowLooksOtherwise)
{
    // A column of the same texts is measured once; a row of its own font or icon still counts.
    ListView lv;
    lv.addColumn("DATUM", "Datum", 3);
    for (int i = 0; i < 50; ++i)
        lv.addRow({"04.05.2020"});
    lv.addRow({"04.05.2020"});
    QFont big = lv.font();
    big.setPointSize(big.pointSize() * 3);
    big.setBold(true);
    // The text equals that of the 50 rows before it, but the font is three times as large and
    // bold. A width remembered by text alone would leave the column too narrow.
    lv.topLevelItem(50)->setFont(0, big);
    lv.autoSize();
    EXPECT_GE(lv.columnWidth(0), QFontMetrics(big).horizontalAdvance(QStringLiteral("04.05.2020")));

    lv.clearRows();
    lv.addRow({"04.05.2020"});
    lv.addRow({"04.05.2020"});
    QPixmap square(64, 16);
    square.fill(Qt::red);
    lv.setIconSize(QSize(64, 16));
    // The icon adds 64 pixels to a text already measured in row 0, so the column has to fit the
    // icon and the text side by side.
    lv.topLevelItem(1)->setIcon(0, QIcon(square));
    lv.autoSize();
    EXPECT_GE(lv.columnWidth(0), 64 + lv.fontMetrics().horizontalAdvance(QStringLiteral("04.05.2020")));
}

#include "resourcebuilder_test.moc"
