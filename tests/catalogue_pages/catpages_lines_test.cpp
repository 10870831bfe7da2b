// The line page and the edge-signature page: the line representations with their options,
// pictures and blocks, the contour forms and corner elements of an edge signature, and the
// notice the line page gives the edge-signature page.
#include "catpages_fixture.h"

#include "catalogue_pages/tab_linie.h"
#include "catalogue_pages/tab_rs.h"

#include <QRadioButton>

using namespace catwin_test;

namespace {

// Positions of the two pages in ATABS. They must match the order in which the window holds its
// tabs, otherwise the casts to the page classes give null.
constexpr int kLine = 2, kRs = 5;

// Areal modes join a black-and-white half and a colour half, so "RS_US" concerns both and "BS_FL"
// just the first. The contour is a pair: 01105 has F with 1 (open with corner) in black and white
// and T with 0 (closed) in colour, while 01104 has none. For the double lines RSFP1VSZ gives the
// side, 1 right and -1 left. 05106 and 05107 carry modes that none of the line buttons stands for.
QList<Row> records()
{
    return {row("01000", "Gruppe"),
            with(row("01101", "Randsignatur", 1, "RS_US"), {{"RS_BLK", "ZAUN"}}),
            row("01102", "breit", 1, "BS_FL"),
            row("01103", "Randsignatur Farbe", 1, "HA_RS"),
            row("01104", "neu", 1, "RS_RS"),
            with(row("01105", "mit Ecke", 1, "RS_RS"),
                 {{"RS_ABST0", "F"}, {"RSNB1ECKE", 1}, {"RS_ABST0_F", "T"}, {"RSNB1ECKEF", 0}, {"RSECKDREH", "F"},
                  {"RSECKDREHF", "T"}}),
            with(row("05101", "doppelt rechts", 2, "MARKI2"), {{"RSFP1VSZ", 1}, {"RSFP3VSZ", 1}}),
            with(row("05102", "doppelt links", 2, "MARKI2"), {{"RSFP1VSZ", -1}}),
            with(row("05103", "dreifach", 2, "MARKI9"), {{"RSFP1VSZ", -1}, {"RSFP3VSZ", 1}}),
            with(row("05104", "Blöcke", 2, "MARKI3"), {{"SYMB", "ANFANG"}, {"SYMB2", "ENDE"}}),
            row("05105", "Randsignatur linear", 2, "MARKI6"),
            row("05106", "Flächencode", 2, "HA_FL"),
            row("05107", "unbekannt", 2, "MARKI7"),
            with(row("07101", "Baum", 3, "PUNKT"), {{"SYMB", "BAUM"}})};
}

// Holds both pages of one window, because a choice on the line page has to reach the
// edge-signature page. The pointers are filled by the open helpers and stay null until then.
class LinePagesTest : public CataloguePagesTest {
protected:
    // Besides opening the line page this looks up the edge-signature page of the same window, so a
    // test can watch both. Tests check the result before use, since a failed opening would leave a
    // null pointer.
    WDTAOBJVERWDARSTELLUNGLIN* openLine(const char* code)
    {
        line = openOn<WDTAOBJVERWDARSTELLUNGLIN>(records(), code, "DARSTELL_LIN", kLine);
        rs = qobject_cast<WDTAOBJVERWRS*>(window->ATABS().at(kRs));
        return line;
    }
    // Fills rs alone. The member line stays null, so checkedCode() cannot be used after this.
    WDTAOBJVERWRS* openRs(const char* code)
    {
        rs = openOn<WDTAOBJVERWRS>(records(), code, "RS", kRs);
        return rs;
    }
    // Returns the first checked button in the order of the names, or an empty text when none is
    // checked. The expectations use "" for that second case.
    QString checkedIn(OBJVERWPAGE* page, const QStringList& names) const
    {
        for (const QString& n : names)
            if (on<QAbstractButton>(page, n)->isChecked())
                return n;
        return QString();
    }
    // Needs openLine() first, as it reads the buttons through the member line.
    QString checkedCode() const
    {
        return checkedIn(line, {"RDBSWLINIE", "RDBSWDOPPELPOLY", "RDBSWDREIPOLY", "RDBSWPOLYBLOCK", "RDBSWPOLYRS"});
    }

    WDTAOBJVERWDARSTELLUNGLIN* line = nullptr;
    WDTAOBJVERWRS* rs = nullptr;
};

} // namespace

TEST_F(LinePagesTest, AReloadShowsTheRepresentationItsPictureAndItsOptions)
{
    ui::TestResponder ui;
    openLine("05101");
    ASSERT_TRUE(line);
    const struct {
        const char* code;
        const char* button;
        const char* picture;
        bool second, third, blocks;
        int lineType;
        const char* side;
        const char* startBlock;
    } cases[] = {
        {"05101", "RDBSWDOPPELPOLY", "BMPOVDARSTDOPPPOLY", true, false, false, 2, "RDBVERSRECHTS", ""},
        {"05102", "RDBSWDOPPELPOLY", "BMPOVDARSTDOPPPOLYLI", true, false, false, 2, "RDBVERSLINKS", ""},
        {"05103", "RDBSWDREIPOLY", "BMPOVDARSTDREIPOLYLI", true, true, false, 5, "RDBVERSLINKS", ""},
        {"05104", "RDBSWPOLYBLOCK", "BMPOVDARSTPOLYBLOCK", false, false, true, 3, "", "ANFANG"},
        {"05105", "RDBSWPOLYRS", "BMPOVDARSTLINIEBLOCK", false, false, false, 4, "", ""},
        // An area code on a linear record shows the single polyline and keeps the code.
        {"05106", "RDBSWLINIE", "BMPOVDARSTLINIE", false, false, false, 1, "", ""},
        // A code of none of the five buttons: no button, the picture before, no options.
        {"05107", "", "BMPOVDARSTLINIE", false, false, false, 0, "", ""},
    };
    // The order of the rows matters: 05107 is expected to keep the picture drawn for 05106, the
    // row before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(c.code)));
        // The first pass looks at what the selection alone has done, then the tick runs the check,
        // and the second pass makes sure that the check has altered nothing.
        for (int t = 0; t < 2; ++t) { // the same after the check every second
            EXPECT_EQ(checkedCode(), QString::fromLatin1(c.button));
            EXPECT_EQ(line->shownPicture(), QString::fromLatin1(c.picture));
            // groupState gives an optional, so a result without a value fails against true as well
            // as against false.
            EXPECT_EQ(groupState(line, WDTAOBJVERWDARSTELLUNGLIN::secondLine()), std::optional<bool>(c.second));
            EXPECT_EQ(groupState(line, WDTAOBJVERWDARSTELLUNGLIN::thirdLine()), std::optional<bool>(c.third));
            EXPECT_EQ(groupState(line, WDTAOBJVERWDARSTELLUNGLIN::blocks()), std::optional<bool>(c.blocks));
            EXPECT_TRUE(enabledOn(line, QStringLiteral("RBGSW")));
            EXPECT_EQ(window->LINIENTYP(), c.lineType);
            // For the records without a side neither button may be checked, even though the record
            // before had one: 05104 follows 05103, which shows RDBVERSLINKS.
            EXPECT_EQ(checkedIn(line, {"RDBVERSRECHTS", "RDBVERSLINKS"}), QString::fromLatin1(c.side));
            EXPECT_EQ(on<QLineEdit>(line, QStringLiteral("SLESWABLOCK"))->text(), QString::fromLatin1(c.startBlock));
            tick();
        }
    }
    // 05107 is still selected. Its mode has no button, yet showing it must not replace it by a
    // code the page knows.
    EXPECT_EQ(trimmedField(f::MODE), QStringLiteral("MARKI7"));
    // Walking through the records and running the check must not count as an edit.
    EXPECT_FALSE(window->changed());
    for (const QString& name : WDTAOBJVERWDARSTELLUNGLIN::hiddenControls())
        EXPECT_TRUE(on(line, name)->isHidden()) << name.toStdString();
}

TEST_F(LinePagesTest, NothingOfThePageAppliesToOtherTopologies)
{
    ui::TestResponder ui;
    // Starts on a record the page applies to, with "ANFANG" in the start block, so that the
    // disabling and the emptying below are real changes.
    openLine("05104");
    ASSERT_TRUE(line);
    for (const char* code : {"01101", "07101", "01000", "OPNTROOT"}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(code)));
        tick();
        EXPECT_TRUE(line->ALLCONTROLSDISABLED());
        EXPECT_EQ(tabImage("DARSTELL_LIN"), 1);
        // The start block and the symbol of a point object share the field SYMB. 07101 holds
        // "BAUM" there, and the line page must not show it.
        EXPECT_EQ(on<QLineEdit>(line, QStringLiteral("SLESWABLOCK"))->text(), QString());
    }
    // The symbol of a point object stays as it is.
    window->SELECTITEM(QStringLiteral("07101"));
    // Emptying the edit on the line page must not write through to the shared field, or the point
    // object would lose its symbol.
    EXPECT_EQ(trimmedField(f::SYMB), QStringLiteral("BAUM"));
    EXPECT_FALSE(window->changed());
    // Going back shows that the page is switched on again and does not stay locked after a foreign
    // record.
    window->SELECTITEM(QStringLiteral("05104"));
    tick();
    EXPECT_FALSE(line->ALLCONTROLSDISABLED());
    EXPECT_EQ(tabImage("DARSTELL_LIN"), 2);
}

TEST_F(LinePagesTest, AChoiceWritesModeAndTellsTheEdgeSignaturePageAtOnce)
{
    ui::TestResponder ui;
    openLine("05101");
    ASSERT_TRUE(line && rs);
    // Runs the check once to get a settled starting point: for a double line the edge-signature
    // controls are off, so the first click below has something to switch on.
    tick();
    ASSERT_FALSE(enabledOn(rs, f::RS_BLK));
    const struct {
        const char* button;
        const char* mode;
        int lineType;
        bool edgeSignature;
        const char* picture;
        int side2;
    } cases[] = {
        {"RDBSWPOLYRS", "MARKI6", 4, true, "BMPOVDARSTLINIEBLOCK", 1},
        {"RDBSWDREIPOLY", "MARKI9", 5, false, "BMPOVDARSTDREIPOLYLI", 1},
        {"RDBSWPOLYBLOCK", "MARKI3", 3, false, "BMPOVDARSTPOLYBLOCK", 1},
        {"RDBSWLINIE", "MARKI", 1, false, "BMPOVDARSTLINIE", 1},
        {"RDBSWDOPPELPOLY", "MARKI2", 2, false, "BMPOVDARSTDOPPPOLY", 1},
        // A side click rewrites the fields with what the groups show and draws nothing new.
        {"RDBVERSLINKS", "MARKI2", 2, false, "BMPOVDARSTDOPPPOLY", -1},
        {"RDBSWDOPPELPOLY", "MARKI2", 2, false, "BMPOVDARSTDOPPPOLYLI", -1},
        {"RDBSWPOLYRS", "MARKI6", 4, true, "BMPOVDARSTLINIEBLOCK", -1},
    };
    // The clicks work on one record and build on each other. RDBVERSLINKS sets RSFP1VSZ to -1 but
    // leaves the picture BMPOVDARSTDOPPPOLY; the next click on RDBSWDOPPELPOLY draws
    // BMPOVDARSTDOPPPOLYLI. The -1 then also outlasts the change to MARKI6.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        on<QAbstractButton>(line, QString::fromLatin1(c.button))->click();
        EXPECT_EQ(trimmedField(f::MODE), QString::fromLatin1(c.mode));
        EXPECT_EQ(window->LINIENTYP(), c.lineType);
        EXPECT_EQ(window->LSWRS(), c.edgeSignature);
        EXPECT_EQ(line->shownPicture(), QString::fromLatin1(c.picture));
        EXPECT_EQ(server->FIELDGET(f::RSFP1VSZ).toInt(), c.side2);
        // RSFP3VSZ is 1 in the record and no click here touches its side, so it has to stay 1
        // throughout.
        EXPECT_EQ(server->FIELDGET(f::RSFP3VSZ).toInt(), 1);
        // The edge-signature page follows without waiting for the check every second.
        EXPECT_EQ(enabledOn(rs, f::RS_BLK), c.edgeSignature);
        // A linear edge signature uses the black-and-white half, so MARKI6 activates that one and
        // the colour half stays off in every step.
        EXPECT_EQ(rs->blackWhiteActive(), c.edgeSignature);
        EXPECT_FALSE(rs->colourActive());
    }
    // The controls followed the clicks at once, but the image of the tab is read after a check.
    // The last click chose MARKI6, so the edge-signature tab has something to edit and shows image
    // 2.
    tick();
    EXPECT_EQ(tabImage("RS"), 2);
}

TEST_F(LinePagesTest, BlocksAreTypedChosenAndCopied)
{
    ui::TestResponder ui;
    // Set before the window opens, so that the path is in place when the chooser asks for its
    // directories.
    supportPath = QStringLiteral("C:\\BLOECKE");
    openLine("05104");
    ASSERT_TRUE(line);
    auto* start = on<QLineEdit>(line, QStringLiteral("SLESWABLOCK"));
    auto* end = on<QLineEdit>(line, f::SYMB2);
    EXPECT_EQ(end->text(), QStringLiteral("ENDE"));

    // Typing into the start block writes SYMB at every change.
    start->setText(QStringLiteral("AN"));
    // setText does not raise textEdited, which Qt keeps for edits by the user, so the signal is
    // sent by hand to stand for the typing.
    Q_EMIT start->textEdited(start->text());
    EXPECT_EQ(trimmedField(f::SYMB), QStringLiteral("AN"));

    const struct {
        const char* button;
        const char* chosen;
        const char* symb;
        const char* symb2;
    } steps[] = {
        {"PBSWABLOCK", "EICHE", "EICHE", "ENDE"},
        {"PBSWABLOCK", "", "EICHE", "ENDE"},   // cancelled
        {"PBSWABLOCK", "  ", "EICHE", "ENDE"}, // only blanks: nothing chosen
        {"PBSWEBLOCK", "LINDE", "EICHE", "LINDE"},
        {"PBNEHMEABLOCK", nullptr, "EICHE", "EICHE"},
    };
    // The steps share one record: EICHE from the first has to survive a cancelled and a blank
    // choice, and the last step copies it over LINDE.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.button);
        // A null pointer means the button opens no chooser, as with the copy. An empty text is not
        // null, so a chooser is still expected there and gets cancelled.
        if (s.chosen)
            expectBlock(ui, QString::fromLatin1(s.chosen));
        // The slot is called by its name, so the table can hold it as text. A name the page does
        // not offer would do nothing, and the field checks would notice that.
        QMetaObject::invokeMethod(line, s.button);
        // Both fields are checked after every step, which catches a button that writes to the
        // wrong end of the line.
        EXPECT_EQ(trimmedField(f::SYMB), QString::fromLatin1(s.symb));
        EXPECT_EQ(trimmedField(f::SYMB2), QString::fromLatin1(s.symb2));
        EXPECT_EQ(start->text(), QString::fromLatin1(s.symb));
        EXPECT_EQ(end->text(), QString::fromLatin1(s.symb2));
    }
    EXPECT_EQ(chooserDirectories, QStringList{QStringLiteral("C:\\BLOECKE")});
    // The copy of an empty start block empties the end block.
    start->setText(QString());
    Q_EMIT start->textEdited(QString());
    line->PBNEHMEABLOCK();
    EXPECT_EQ(trimmedField(f::SYMB2), QString());
}

TEST_F(LinePagesTest, ADestroyedPageNeitherDrawsNorChecks)
{
    ui::TestResponder ui;
    // 05103 has a picture, so the empty picture after DESTROY is a change and not the starting
    // state.
    openLine("05103");
    ASSERT_TRUE(line);
    line->DESTROY();
    EXPECT_TRUE(line->codeList().isEmpty());
    EXPECT_EQ(line->shownPicture(), QString());
    // Asking for a picture after DESTROY must have no effect; on a living page this code has one.
    line->SHOWBMP(QStringLiteral("SW"), QStringLiteral("MARKI"));
    EXPECT_EQ(line->shownPicture(), QString());
    // An areal record would switch off the controls of a living line page at the next check. That
    // RBGSW stays enabled shows that the check has passed this page by.
    window->SELECTITEM(QStringLiteral("01101"));
    tick();
    EXPECT_TRUE(enabledOn(line, QStringLiteral("RBGSW"))); // no longer switched by the check
    // Forces an immediate paint. Nothing is compared afterwards; the test is that painting without
    // a picture gets through.
    line->repaint();
}

TEST_F(LinePagesTest, EachEdgeSignatureHalfAppliesToItsCodesAndTopologies)
{
    ui::TestResponder ui;
    // Opens the window without going to the edge-signature tab. The page is taken from ATABS, and
    // its halves are switched by the selection and the check.
    open(records());
    rs = qobject_cast<WDTAOBJVERWRS*>(window->ATABS().at(kRs));
    ASSERT_TRUE(rs);
    const struct {
        const char* code;
        bool sw, colour;
    } cases[] = {
        {"01101", true, true},   // "RS" and "US"
        {"01102", true, false},  // "BS" in black and white
        {"01103", false, true},  // "RS" in colour only
        {"05105", true, false},  // a linear edge signature: never the colour half
        {"05101", false, false}, {"07101", false, false}, {"01000", false, false}, {"OPNTROOT", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(c.code)));
        // The states below are those after the check has run on the newly selected record.
        tick();
        EXPECT_EQ(rs->blackWhiteActive(), c.sw);
        EXPECT_EQ(rs->colourActive(), c.colour);
        EXPECT_EQ(groupState(rs, WDTAOBJVERWRS::mainSet(true)), std::optional<bool>(c.sw));
        EXPECT_EQ(groupState(rs, WDTAOBJVERWRS::mainSet(false)), std::optional<bool>(c.colour));
        // In an active half the minimum spacing and the corner depend on the contour, so nothing
        // general can be expected of them. In an inactive one both have to be off.
        if (!c.sw) {
            EXPECT_EQ(groupState(rs, WDTAOBJVERWRS::minimumSet(true)), std::optional<bool>(false));
            EXPECT_EQ(groupState(rs, WDTAOBJVERWRS::cornerSet(true)), std::optional<bool>(false));
        }
        // One active half is enough for image 2, as for 05105 with black and white alone; 05101
        // has neither and gives 1.
        EXPECT_EQ(tabImage("RS"), c.sw || c.colour ? 2 : 1);
    }
}

TEST_F(LinePagesTest, ContourPicturesWriteTheirPairAndSwitchSpacingAndCorner)
{
    ui::TestResponder ui;
    // The mode RS_US makes both halves active, so the buttons of either can be clicked on the same
    // record.
    openRs("01101");
    ASSERT_TRUE(rs);
    tick();
    const struct {
        const char* button;
        bool blackWhite;
        const char* closed;
        int corner;
        bool minimum, cornerSet;
    } cases[] = {
        {"RDBKONTURGESCHLOSSENSW", true, "T", 0, true, false},
        {"RDBKONTUROFFENSW", true, "F", 1, false, true},
        {"RDBOHNEECKELEMENTSW", true, "F", 0, false, false},
        {"RDBKONTUROFFENF", false, "F", 1, false, true},
        {"RDBKONTURGESCHLOSSENF", false, "T", 0, true, false},
    };
    // Each form writes two fields: closed is T with 0, open with a corner F with 1, and open
    // without a corner F with 0. Closed offers the minimum spacing, an open form with a corner
    // offers the corner element, and the third form offers neither.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        on<QAbstractButton>(rs, QString::fromLatin1(c.button))->click();
        // The half picks the field, RS_ABST0 for black and white or RS_ABST0_F for colour, so a
        // button writing into the other half is noticed.
        EXPECT_EQ(trimmedField(c.blackWhite ? f::RS_ABST0 : f::RS_ABST0_F), QString::fromLatin1(c.closed));
        EXPECT_EQ(server->FIELDGET(c.blackWhite ? f::RSNB1ECKE : f::RSNB1ECKEF).toInt(), c.corner);
        EXPECT_EQ(groupState(rs, WDTAOBJVERWRS::minimumSet(c.blackWhite)), std::optional<bool>(c.minimum));
        EXPECT_EQ(groupState(rs, WDTAOBJVERWRS::cornerSet(c.blackWhite)), std::optional<bool>(c.cornerSet));
    }
    // The corner block keeps its value whatever the form.
    EXPECT_EQ(trimmedField(f::RS_BLK), QStringLiteral("ZAUN"));
}

TEST_F(LinePagesTest, TheTurnBoxesWriteTOrABlankAndANewRecordShowsItsOwnContour)
{
    ui::TestResponder ui;
    openRs("01105");
    ASSERT_TRUE(rs);
    tick();
    // "F" is shown as not turned; "T" as turned.
    EXPECT_FALSE(rs->CHKDREHSW().toBool());
    EXPECT_TRUE(rs->CHKDREHF().toBool());
    // The button value comes from the stored pair: F with 1 gives "2", the open form with a
    // corner, and T with 0 gives "1", the closed form.
    EXPECT_EQ(rs->RDBSW().toString(), QStringLiteral("2"));
    EXPECT_EQ(rs->RDBF().toString(), QStringLiteral("1"));
    EXPECT_EQ(groupState(rs, WDTAOBJVERWRS::cornerSet(true)), std::optional<bool>(true));

    auto* turn = on<QAbstractButton>(rs, QStringLiteral("CHKDREHSW"));
    turn->click();
    EXPECT_EQ(field(f::RSECKDREH), QStringLiteral("T"));
    turn->click();
    // Compared untrimmed to tell the blank from an empty text. Turning off writes a blank and does
    // not restore the "F" the record came with.
    EXPECT_EQ(field(f::RSECKDREH), QStringLiteral(" "));

    // A record without a contour shows none, not the one of the record before, and offers no
    // corner element and no minimum spacing.
    moveTo(ui, "01104");
    // Read before the tick: the contour comes with loading the record, whereas the sets of
    // controls below are looked at after the check.
    EXPECT_EQ(rs->RDBSW().toString(), QString());
    EXPECT_EQ(rs->RDBF().toString(), QString());
    tick();
    for (const bool blackWhite : {true, false}) {
        EXPECT_EQ(groupState(rs, WDTAOBJVERWRS::cornerSet(blackWhite)), std::optional<bool>(false));
        EXPECT_EQ(groupState(rs, WDTAOBJVERWRS::minimumSet(blackWhite)), std::optional<bool>(false));
    }
    // Clearing the contour buttons for the new record must not be taken for an edit of it.
    EXPECT_FALSE(window->changed());
}

TEST_F(LinePagesTest, EdgeSignatureBlocksAreChosenAndCopiedIntoTheCorner)
{
    ui::TestResponder ui;
    // Two directories parted by a semicolon. The chooser has to receive them as separate entries
    // in this order, which the list at the end compares.
    supportPath = QStringLiteral("C:\\A;C:\\B");
    openRs("01105");
    ASSERT_TRUE(rs);
    const struct {
        const char* button;
        const char* chosen;
        const char* field;
        const char* expected;
    } steps[] = {
        {"PBSUCHEDWGSW", "HECKE", "RS_BLK", "HECKE"},     {"PBSUCHEDWGF", "MAUER", "RS_BLK_F", "MAUER"},
        {"PBSUCHEEBLKSW", "PFOSTEN", "RS_EBLK_SW", "PFOSTEN"}, {"PBSUCHEEBLKF", "", "RS_EBLK_F", ""},
        {"PBNEHMEEBLKF", nullptr, "RS_EBLK_F", "MAUER"},  {"PBNEHMEEBLKSW", nullptr, "RS_EBLK_SW", "HECKE"},
    };
    // The order of the steps matters, since the copies take what earlier steps chose: RS_EBLK_F
    // stays empty after the cancelled choice and then receives MAUER, and RS_EBLK_SW changes from
    // PFOSTEN to HECKE.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.button);
        if (s.chosen)
            expectBlock(ui, QString::fromLatin1(s.chosen));
        QMetaObject::invokeMethod(rs, s.button);
        EXPECT_EQ(trimmedField(QString::fromLatin1(s.field)), QString::fromLatin1(s.expected));
        // The edit and the record are compared separately, so a value that reaches just one of
        // them is noticed.
        EXPECT_EQ(on<QLineEdit>(rs, QString::fromLatin1(s.field))->text(), QString::fromLatin1(s.expected));
    }
    EXPECT_EQ(chooserDirectories, (QStringList{QStringLiteral("C:\\A"), QStringLiteral("C:\\B")}));
    // The arrow copies an empty block too.
    on<QLineEdit>(rs, f::RS_BLK)->setText(QString());
    // The corner block holds HECKE from the last step, so an empty result proves that the copy ran
    // and did not skip the empty source.
    rs->PBNEHMEEBLKSW();
    EXPECT_EQ(trimmedField(f::RS_EBLK_SW), QString());
}
