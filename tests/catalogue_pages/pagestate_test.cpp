// The shared page state derived from a catalogue record.
#include "catalogue_pages/pagestate.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace orbi::catalogue_pages;

namespace {

// Builds a page state from a hash standing in for the record. A field left out of the hash reaches
// DERIVEPAGESTATE as an empty text, not as an invalid QVariant, so a case names only the fields it
// is about.
PAGESTATE derive(const QHash<QString, QString>& fields, bool atEnd = false)
{
    return DERIVEPAGESTATE([&](const QString& name) -> QVariant { return fields.value(name); }, atEnd);
}

} // namespace

TEST(PageState, AreaAndLineCodesSetTheirFlags)
{
    const PAGESTATE hatch = derive({{"CODE_NR", "01100"}, {"FLAECHE", "1"}, {"MODE", "HA_FL"}});
    // Compared as a whole against the defaults, so a flag set by mistake fails too. LNOSYMBOL is
    // expected because the record has no MITSYMB.
    PAGESTATE expected;
    expected.NTOPO = 1;
    expected.LSWSCHRAFF = true;
    expected.LNOSYMBOL = true;
    EXPECT_EQ(hatch, expected);

    // The two halves of MODE count separately: RS before the underscore sets LSWRS, HF after it
    // sets LFARBSCHRAFF, and neither sets its counterpart in the other group.
    const PAGESTATE mixed = derive({{"MODE", "RS_HF"}});
    EXPECT_TRUE(mixed.LSWRS);
    EXPECT_TRUE(mixed.LFARBSCHRAFF);
    EXPECT_FALSE(mixed.LFARBRS);
    EXPECT_FALSE(mixed.LSWSCHRAFF);

    // The digit is not the line type itself: MARKI6 gives 4 and also sets LSWRS, while MARKI2
    // below gives 2 and no area flag.
    const PAGESTATE marki6 = derive({{"MODE", "MARKI6"}});
    EXPECT_TRUE(marki6.LSWRS);
    EXPECT_FALSE(marki6.LFARBRS);
    EXPECT_EQ(marki6.LINIENTYP, 4);

    const PAGESTATE marki2 = derive({{"MODE", "MARKI2"}});
    PAGESTATE onlyLine;
    onlyLine.LINIENTYP = 2;
    onlyLine.LNOSYMBOL = true;
    EXPECT_EQ(marki2, onlyLine);

    EXPECT_EQ(derive({{"MODE", "PUNKT"}}).LINIENTYP, 0);
    EXPECT_EQ(derive({{"MODE", ""}}).LINIENTYP, 1);
    EXPECT_EQ(derive({{"MODE", "marki9"}}).LINIENTYP, 5);
    // A MODE shorter than five characters has no colour code.
    EXPECT_FALSE(derive({{"MODE", "PO_P"}}).LFARBPO);
    EXPECT_TRUE(derive({{"MODE", "PO_PO"}}).LFARBPO);
    const PAGESTATE all = derive({{"MODE", "US_KO"}});
    EXPECT_TRUE(all.LSWUS);
    EXPECT_TRUE(all.LFARBKO);
    EXPECT_TRUE(derive({{"MODE", "UM_UM"}}).LFARBUM);
    EXPECT_TRUE(derive({{"MODE", "BS_PS"}}).LFARBPS);
    EXPECT_TRUE(derive({{"MODE", "BS_PS"}}).LSWBS);
}

TEST(PageState, TopologyNeutralLayersAndSymbol)
{
    // Without FLAECHE the code decides: 01000 has no topology, 01100 gives 0. A FLAECHE of 1
    // counts even for 01000, and atEnd overrides a FLAECHE of 3.
    struct Case {
        const char* code;
        const char* flaeche;
        bool atEnd;
        int ntopo;
    } cases[] = {
        {"01000", "", false, kNoTopology}, {"01100", "", false, 0}, {"01000", "1", false, 1},
        {"05101", "2", false, 2},          {"05101", "3", true, kNoTopology},
    };
    for (const Case& c : cases)
        EXPECT_EQ(derive({{"CODE_NR", c.code}, {"FLAECHE", c.flaeche}}, c.atEnd).NTOPO, c.ntopo) << c.code;

    const PAGESTATE s = derive({{"DARST_N_SW", "1"}, {"DARST_N_F", "0"}, {"MITSYMB", "1"}});
    EXPECT_TRUE(s.LSWNEUTRAL);
    EXPECT_FALSE(s.LFARBNEUTRAL);
    EXPECT_FALSE(s.LNOSYMBOL);
    EXPECT_TRUE(derive({{"MITSYMB", "0"}}).LNOSYMBOL);
    EXPECT_TRUE(derive({}).LNOSYMBOL);
    // At the end of the table every flag comes from the empty record.
    const PAGESTATE end = derive({}, true);
    EXPECT_EQ(end.NTOPO, kNoTopology);
    EXPECT_EQ(end.LINIENTYP, 1);
}

TEST(PageState, DrawCommandOnlyForAFiveDigitObjectWithTopology)
{
    const struct {
        const char* code;
        // A QVariant, so that a row can hold a number, the text "1" or no value at all.
        QVariant flaeche;
        const char* command; // "" = nothing may be sent
    } cases[] = {
        {"01101", 1, "op-fläche 01101 "},
        {"03104", 2, "op-markierung 03104 "},
        {" 05301 ", 3, "op-punkt 05301 "},
        {"01100", QStringLiteral("1"), "op-fläche 01100 "}, // a subgroup with a topology
        {"01000", 1, ""},                                     // a group
        {" 01000  ", QVariant(), ""},
        {"01101", QVariant(), ""},                            // no topology chosen yet
        {"01101", 0, ""},
        {"01101", 4, ""},
        {"", 1, ""},                                          // the end of the table
        {"012", 1, ""},                                       // older keys that are no five digits
        {"0110A", 1, ""},
        {"011011", 1, ""},
    };
    // The commands contain an umlaut, two bytes in UTF-8, so reading them as Latin-1 would break
    // the comparison.
    for (const auto& c : cases)
        EXPECT_EQ(DRAWCOMMAND(QString::fromUtf8(c.code), c.flaeche), QString::fromUtf8(c.command)) << c.code;
    // Blanks around the code are ignored here, as in DRAWCOMMAND.
    EXPECT_TRUE(GROUPCODE(QStringLiteral(" 01000 ")));
    EXPECT_FALSE(GROUPCODE(QStringLiteral("01100")));
}
