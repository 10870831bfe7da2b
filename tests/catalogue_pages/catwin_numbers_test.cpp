// Number fields of the catalogue pages take only what their field can hold: a decimal comma is
// read as a point, and an entry that is no number of the field's kind is refused with a box that
// names the field, before anything is written.
#include "catpages_fixture.h"

#include "catalogue/numberfields.h"

#include <QComboBox>

using namespace catwin_test;

namespace {

const QString kTitle = QStringLiteral("Objektverwaltung");
// Must name the file open() writes when it gets no other name, because stored() opens that file a
// second time.
const QString kPath = QStringLiteral("C:\\DBK\\OPNT0009.DBF");

// WERT1 starts at 2, so a dropped entry can be told from a written one. 01102 is the record
// PBVOR() moves on to from 01101.
QList<Row> records()
{
    return {with(row("01101", "Wohngebiet", 1, "HA_HF"), {{"MITSYMB", "1"}, {"WERT1", 2}}),
            row("01102", "Mischgebiet", 1, "HA_HA")};
}

class NumberFieldsTest : public CataloguePagesTest {
protected:
    // What the planner's typing leaves in a control: its text and the edit signal.
    static void enter(QWidget* control, const QString& text)
    {
        QLineEdit* edit = qobject_cast<QLineEdit*>(control);
        // A combo box is no QLineEdit, so the cast above gives null for it and its inner line edit
        // is taken instead. Other controls passed in have to be line edits.
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            combo->setEditText(text);
            edit = combo->lineEdit();
        } else {
            edit->setText(text);
        }
        // Qt emits textEdited for typing only, not for setText(), so the signal is sent by hand;
        // without it the page would not see a planner's entry.
        Q_EMIT edit->textEdited(text);
    }
    // The value the table holds for the record, read past the window.
    static QString stored(const QString& code, const QString& field)
    {
        // A server of its own reads what is in the file, whereas the window's server would also
        // show edits in its record buffer that are not saved yet.
        maker::DBOBJVERW other(kPath);
        // A text no field holds, so that a missing record cannot pass for an empty field.
        if (!other.SEEKCODE(code))
            return QStringLiteral("<kein Datensatz>");
        return rightTrimmedText(other.FIELDGET(field));
    }
    // Cuts blanks at the end only, because those in front count: a hatch colour typed as "12" is
    // stored as " 12". A null value reads as empty text.
    static QString rightTrimmedText(const QVariant& v)
    {
        QString s = v.isNull() ? QString() : v.toString();
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    }
    OBJVERWPAGE* showTab(const QString& tab)
    {
        window->TABOBJVERW()->SELECTTAB(tab);
        // currentTab() counts from 1, the list of pages from 0. If the page in front refuses to be
        // left, the tab does not change and this returns the old page, not the one asked for.
        return window->ATABS().at(window->currentTab() - 1);
    }
};

} // namespace

// All cases run on record 01101, one after the other. Each types a bad entry, sees it refused with
// the table unchanged, then types a good one and saves it, so the next case can leave the page
// without a question or a refusal.
TEST_F(NumberFieldsTest, EveryPagesNumberFieldsTakeNumbersAndRefuseTheRestNamingTheField)
{
    ui::TestResponder ui;
    open(records());
    ASSERT_TRUE(window->SELECTITEM(QStringLiteral("01101")));
    const QString sw = QStringLiteral(" (Schwarz-/Weiß-Fassung)");
    const QString colour = QStringLiteral(" (Farbfassung)");
    const struct {
        const char* tab;
        const char* control;
        // The same as the control's name except for CMBWINKEL, whose entry goes to S_WIN.
        const char* field;
        const char* bad;
        QString named; // label, version and page as the refusal names them
        const char* good;
        // The stored text. A blank in front demands the padded form exactly; without one, both
        // sides are compared trimmed.
        QVariant kept;
    } cases[] = {
        {"SBL", "S_X_FACT", "S_X_FACT", "zwei", QStringLiteral("\"x-Faktor\" auf der Seite \"Symbol\""), "2,5", "2.5"},
        {"SBL", "S_Y_FACT", "S_Y_FACT", "1x", QStringLiteral("\"y-Faktor\" auf der Seite \"Symbol\""), "-1", "-1"},
        {"SBL", "CMBWINKEL", "S_WIN", "045a", QStringLiteral("\"Einfügewinkel\" auf der Seite \"Symbol\""), "22,5", "22.5"},
        {"SCHRAFFUR", "HPANG", "HPANG", "045a", "\"Winkel\"" + sw + " auf der Seite \"Schraffur\"", "37,5", "37.5"},
        {"SCHRAFFUR", "HPSCALE", "HPSCALE", "x2,5a", "\"Faktor\"" + sw + " auf der Seite \"Schraffur\"", " 2,5 ", "2.5"},
        {"SCHRAFFUR", "HPCOLOR", "HPCOLOR", "300", "\"Schraffurfarbe\"" + sw + " auf der Seite \"Schraffur\"", "12", " 12"},
        {"SCHRAFFUR", "HPSCALE_F", "HPSCALE_F", "1.2.3", "\"Faktor\"" + colour + " auf der Seite \"Schraffur\"", "+0,75", "0.75"},
        {"SCHRAFFUR", "HPCOLOR_F", "HPCOLOR_F", "rot", "\"Schraffurfarbe\"" + colour + " auf der Seite \"Schraffur\"", "256", "256"},
        {"RS", "RS_EINH", "RS_EINH", "2 m", "\"Idealabstand zwischen zwei Blöcken\"" + sw + " auf der Seite \"Randsignaturen\"", "2,75", "2.75"},
        {"RS", "RS_MIN_F", "RS_MIN_F", "1e3", "\"Mindestabstand zwischen Blöcken\"" + colour + " auf der Seite \"Randsignaturen\"", ",5", ".5"},
        {"VP", "RS_VSZP2", "RS_VSZP2", "-", "\"Abstand vom Rand\"" + sw + " auf der Seite \"versetzte Polylinien\"", "-0,5", "-0.5"},
        {"VP", "RS_PW_1", "RS_PW_1", ",,", "\"Polylinienbreite\"" + colour + " auf der Seite \"versetzte Polylinien\"", "0,25", "0.25"},
        {"RSPOLY", "RS_EINH", "RS_EINH", "lang", "\"Ideallänge\"" + sw + " auf der Seite \"Randsign. mit Polylinie\"", "3", "3"},
        {"RSPOLY", "RS_PW_2", "RS_PW_2", "0,1,2", "\"Linienbreite\"" + sw + " auf der Seite \"Randsign. mit Polylinie\"", "0,1", "0.1"},
        {"DARSTELL_LIN", "RSFP1ABR", "RSFP1ABR", "a", QStringLiteral("\"Versatz\" (Doppelte Polyline) auf der Seite \"linear\""), "1,5", "1.5"},
        {"DARSTELL_LIN", "RSFP3BREIT", "RSFP3BREIT", "b1", QStringLiteral("\"Breite\" (Dreifache Polyline) auf der Seite \"linear\""), "0,35", "0.35"},
        {"LAYER", "L_G_FAR", "L_G_FAR", "0", QStringLiteral("\"Farbe\" (Flächenbegrenzungen) auf der Seite \"Layer\""), "5", "  5"},
        {"LAYER", "LTSCALE_N", "LTSCALE_N", "x", QStringLiteral("\"Linientypfaktor\" (Neutrale Darstellung) auf der Seite \"Layer\""), "0,5", "0.5"},
        {"INFO", "WERT1", "WERT1", "zwei", QStringLiteral("\"Wertigkeit 1\" auf der Seite \"Legende/Bilanz\""), "3", "3"},
        {"INFO", "WERT2", "WERT2", "2,5", QStringLiteral("\"Wertigkeit 2\" auf der Seite \"Legende/Bilanz\""), "-7", "-7"},
        {"INFO", "WERT3", "WERT3", "1000", QStringLiteral("\"Wertigkeit 3\" auf der Seite \"Legende/Bilanz\""), "999", "999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + " " + c.control);
        OBJVERWPAGE* page = showTab(QString::fromLatin1(c.tab));
        QWidget* control = on(page, QString::fromLatin1(c.control));
        ASSERT_TRUE(control);
        const QString field = QString::fromLatin1(c.field);
        // Read anew for each case, since an earlier one may have written the same field: the page
        // RS saves 2.75 in RS_EINH, and that is the value which must survive the refusal of "lang"
        // on the page RSPOLY.
        const QString before = stored(QStringLiteral("01101"), field);

        enter(control, QString::fromUtf8(c.bad));
        // Queued before the save because the box opens and is answered inside PBSAVE(). The
        // compared part ends at "Bitte geben Sie ", so the advice after it is left open.
        ui.expectMessageContaining(kTitle, QStringLiteral("Das Feld ") + c.named + QStringLiteral(" kann \"")
                                               + QString::fromUtf8(c.bad).trimmed() + QStringLiteral("\" nicht aufnehmen.\r\nBitte geben Sie "));
        window->PBSAVE();
        EXPECT_EQ(stored(QStringLiteral("01101"), field), before) << "nothing is written";
        // The refusal leaves the planner on the field's page; the index of the tab name counts
        // from 0, hence the 1 added.
        EXPECT_EQ(window->currentTab(), window->TABOBJVERW()->ANAMESYM().indexOf(QString::fromLatin1(c.tab)) + 1);

        // Replaces the refused text in the same control, so the second save has nothing left to
        // object to.
        enter(control, QString::fromUtf8(c.good));
        window->PBSAVE();
        EXPECT_EQ(stored(QStringLiteral("01101"), field).trimmed(), c.kept.toString().trimmed());
        // Applies to " 12" for HPCOLOR and "  5" for L_G_FAR, where the trimmed comparison above
        // would let a missing padding through.
        if (c.kept.toString().startsWith(QLatin1Char(' '))) { // colours keep their three characters
            EXPECT_EQ(stored(QStringLiteral("01101"), field), c.kept.toString());
        }
        // With no edit pending, the next case can change the page freely.
        EXPECT_FALSE(window->changed());
    }
}

// Walks one bad entry through the ways a planner could get away from it: another tab, another
// record and a save from a different page. None of them may lose the entry silently or write it.
TEST_F(NumberFieldsTest, AnEntryItsFieldCannotTakeKeepsThePlannerOnItsPageAndRecord)
{
    ui::TestResponder ui;
    open(records());
    ASSERT_TRUE(window->SELECTITEM(QStringLiteral("01101")));
    OBJVERWPAGE* info = showTab(QStringLiteral("INFO"));
    const QString refusal = QStringLiteral("Das Feld \"Wertigkeit 1\" auf der Seite \"Legende/Bilanz\" kann \"zwei\" nicht aufnehmen.");

    // A number field of the table never takes the text, yet "Übernehmen" is offered for it, and
    // the page is not left with it.
    enter(on(info, QStringLiteral("WERT1")), QStringLiteral("zwei"));
    // The state of the save button follows the tick, so one is run before the button is looked at.
    tick();
    EXPECT_TRUE(enabled("PBSAVE"));
    ui.expectMessageContaining(kTitle, refusal);
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("LAYER"));
    EXPECT_EQ(window->TABOBJVERW()->ANAMESYM().value(window->TABOBJVERW()->currentIndex()), QStringLiteral("INFO"));
    // INFO is the eleventh page: 11 here, but index 10 in the tab names and in the list of pages.
    EXPECT_EQ(window->currentTab(), 11);

    // Leaving the record asks, although the table's record buffer holds no change; "Ja" refuses
    // the entry and stays, "Nein" drops it.
    ui.expectMessage(kTitle, QStringLiteral("Soll ich die geänderten Daten speichern?"), ui::id::YES);
    // The second box of the same PBVOR() call: "Ja" starts a save, the save refuses "zwei", and
    // the step to 01102 is given up with the text still in the control.
    ui.expectMessageContaining(kTitle, refusal);
    window->PBVOR();
    EXPECT_EQ(currentCode(), QStringLiteral("01101"));
    EXPECT_EQ(on<QLineEdit>(info, QStringLiteral("WERT1"))->text(), QStringLiteral("zwei"));
    ui.expectMessage(kTitle, QStringLiteral("Soll ich die geänderten Daten speichern?"), ui::id::NO);
    window->PBVOR();
    EXPECT_EQ(currentCode(), QStringLiteral("01102"));
    // Still the 2 from records(): "Nein" let the planner go on without writing anything.
    EXPECT_EQ(stored(QStringLiteral("01101"), QStringLiteral("WERT1")).trimmed(), QStringLiteral("2"));

    // The same for a text field of the table: the page in front keeps the entry until it is right.
    OBJVERWPAGE* hatch = showTab(QStringLiteral("SCHRAFFUR"));
    enter(on(hatch, QStringLiteral("HPSCALE")), QStringLiteral("x2,5a"));
    ui.expectMessageContaining(kTitle, QStringLiteral("Das Feld \"Faktor\" (Schwarz-/Weiß-Fassung) auf der Seite \"Schraffur\""));
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("LAYER"));
    EXPECT_EQ(window->currentTab(), 5);
    // The corrected entry lets the page go, but it is not saved yet; the table has no HPSCALE for
    // 01102 until the last save below.
    enter(on(hatch, QStringLiteral("HPSCALE")), QStringLiteral("2,5"));
    showTab(QStringLiteral("LAYER"));
    EXPECT_EQ(window->currentTab(), 10);

    // A value the record got elsewhere than on the page in front: the save takes the planner to
    // the field's page.
    server->FIELDPUT(QStringLiteral("HPANG_F"), QStringLiteral("45°"));
    ui.expectMessageContaining(kTitle, QStringLiteral("Das Feld \"Winkel\" (Farbfassung) auf der Seite \"Schraffur\" kann \"45°\""));
    window->PBSAVE();
    EXPECT_EQ(window->currentTab(), 5);
    // One bad field stops the whole save: HPSCALE holds a valid entry by now, yet it is not
    // written either.
    EXPECT_EQ(stored(QStringLiteral("01102"), QStringLiteral("HPSCALE")), QString());
    server->FIELDPUT(QStringLiteral("HPANG_F"), QStringLiteral("45"));
    window->PBSAVE();
    // Once HPANG_F is a number, the same save also writes the scale typed earlier, with the comma
    // turned into a point.
    EXPECT_EQ(stored(QStringLiteral("01102"), QStringLiteral("HPSCALE")), QStringLiteral("2.5"));
}

// Calls the reading function without window or table. A refusal is an empty optional, while an
// empty entry is accepted and gives empty text.
TEST(NumberReadingTest, EachKindKeepsItsOwnForm)
{
    using orbi::catalogue::NUMBERKIND;
    using orbi::catalogue::READNUMBER;
    const struct {
        NUMBERKIND kind;
        const char* typed;
        // Counts characters, with sign and point included: "123.45" has six and is refused at
        // width 5, "-100" has four and is refused at width 3.
        int width;
        const char* kept; // nullptr: refused
    } cases[] = {
        {NUMBERKIND::Decimal, " 2,5 ", 10, "2.5"},  {NUMBERKIND::Decimal, "+.5", 10, ".5"},
        {NUMBERKIND::Decimal, "", 10, ""},          {NUMBERKIND::Decimal, "1.", 10, "1."},
        {NUMBERKIND::Decimal, "2,5,0", 10, nullptr}, {NUMBERKIND::Decimal, "12345678901", 10, nullptr},
        {NUMBERKIND::Whole, "007", 3, "7"},          {NUMBERKIND::Whole, "-100", 3, nullptr},
        {NUMBERKIND::Angle, "045a", 5, nullptr},     {NUMBERKIND::Angle, "123.45", 5, nullptr},
        {NUMBERKIND::SymbolAngle, "PAUSE", 5, "pause"}, {NUMBERKIND::Angle, "pause", 5, nullptr},
        {NUMBERKIND::Colour, "0", 3, "  0"},         {NUMBERKIND::Colour, "257", 3, nullptr},
        {NUMBERKIND::LayerColour, "255", 3, "255"},  {NUMBERKIND::LayerColour, "256", 3, nullptr},
    };
    // The kinds differ in what they keep: Whole turns "007" into "7", Decimal leaves "1." as
    // typed, Colour pads "0" to three characters, and SymbolAngle alone takes "pause", in small
    // letters whatever was typed.
    for (const auto& c : cases) {
        const std::optional<QString> kept = READNUMBER(QString::fromLatin1(c.typed), c.kind, c.width);
        EXPECT_EQ(kept.has_value(), c.kept != nullptr) << c.typed;
        // Compares the text only if both sides have one; a mismatch between refused and accepted
        // has been reported by the line above.
        if (kept && c.kept) {
            EXPECT_EQ(*kept, QString::fromLatin1(c.kept)) << c.typed;
        }
    }
}
