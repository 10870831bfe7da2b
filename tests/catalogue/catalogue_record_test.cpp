// The catalogue record: value conventions, the code key, the representation code and a new record.
#include "catalogue/catalogueRecord.h"
#include "catalogue/standardTable.h"

#include "maker/myserver.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbi::catalogue;
namespace xbase = orbi::xbase;

namespace {

TEST(CatalogueRecord, ValueConventions)
{
    // A colour index from 0 to 256 is written right-aligned in three characters, so 7 becomes two
    // blanks and "7". Anything outside, such as -1 or 257, becomes an empty text.
    const struct {
        int index;
        const char* text;
    } colours[] = {{7, "  7"}, {12, " 12"}, {0, "  0"}, {256, "256"}, {-1, ""}, {257, ""}};
    for (const auto& c : colours)
        EXPECT_EQ(COLOURTEXT(c.index), QString::fromLatin1(c.text)) << c.index;
    // Reading ignores blanks on either side. -1 is the answer for whatever is no index: 257, an
    // empty text, a word, and also the text "-1".
    const struct {
        const char* text;
        int index;
    } readings[] = {{"  7", 7}, {"7", 7}, {" 12 ", 12}, {"256", 256}, {"257", -1}, {"", -1}, {"rot", -1}, {"-1", -1}};
    for (const auto& r : readings)
        EXPECT_EQ(COLOURINDEX(QString::fromLatin1(r.text)), r.index) << r.text;

    EXPECT_EQ(FLAGTEXT(true), QStringLiteral("1"));
    EXPECT_EQ(FLAGTEXT(false), QStringLiteral("0"));
    EXPECT_TRUE(FLAGON(QStringLiteral("1 ")));
    EXPECT_FALSE(FLAGON(QStringLiteral("0")));
    EXPECT_FALSE(FLAGON(QString()));
    // Two ways to write a logical value as text: the first has "F" for false, the second a blank.
    // TFON must read the blank as off.
    EXPECT_EQ(TFTEXT(false), QStringLiteral("F"));
    EXPECT_EQ(TBLANKTEXT(false), QStringLiteral(" "));
    EXPECT_TRUE(TFON(QStringLiteral("T")));
    EXPECT_FALSE(TFON(QStringLiteral(" ")));

    // The folder goes, with either kind of slash, then one .dwg at the end whatever its case, and
    // the rest is put in capitals. "x.DWG.dwg" therefore keeps its first extension, and ".DWG"
    // inside "A.DWGX" is left alone.
    EXPECT_EQ(BLOCKNAME(QStringLiteral("C:\\ORBI\\SYS\\Baum.dwg")), QStringLiteral("BAUM"));
    EXPECT_EQ(BLOCKNAME(QStringLiteral("/tmp/x.DWG.dwg")), QStringLiteral("X.DWG"));
    EXPECT_EQ(BLOCKNAME(QStringLiteral("C:\\SYS\\A.DWGX.DWG")), QStringLiteral("A.DWGX"));
    EXPECT_EQ(BLOCKNAME(QStringLiteral("NORDPFEIL")), QStringLiteral("NORDPFEIL"));

    // Each contour is stored as a pair, a text and a number. Writing and reading it back must give
    // the same contour, or a record would change by being saved.
    for (CONTOUR c : {CONTOUR::Closed, CONTOUR::WithCorner, CONTOUR::WithoutCorner}) {
        const auto [abst0, corner] = CONTOURVALUES(c);
        EXPECT_EQ(READCONTOUR(abst0, corner), c);
    }
    EXPECT_EQ(CONTOURVALUES(CONTOUR::Closed), qMakePair(QStringLiteral("T"), 0));
    EXPECT_EQ(CONTOURVALUES(CONTOUR::WithCorner), qMakePair(QStringLiteral("F"), 1));

    // The style follows the pattern behind ",_" in capitals. Reading must also take padding from
    // the field and the form without the underscore.
    EXPECT_EQ(HATCHTEXT(QStringLiteral("ANSI31"), QLatin1Char('o')), QStringLiteral("ANSI31,_O"));
    EXPECT_EQ(READHATCH(QStringLiteral("ANSI31,_O  ")).style, QLatin1Char('O'));
    EXPECT_EQ(READHATCH(QStringLiteral("NET,I")).pattern, QStringLiteral("NET")); // older form
    EXPECT_EQ(READHATCH(QStringLiteral("NET,I")).style, QLatin1Char('I'));
    // Without a comma there is no style, and the null character tells that apart from a real one.
    EXPECT_TRUE(READHATCH(QStringLiteral("NET")).style.isNull());

    // The pairing works both ways, from the black and white field to the colour field and back. A
    // field without a partner gives an empty name.
    EXPECT_EQ(TWINOF(field::RS_BLK), field::RS_BLK_F);
    EXPECT_EQ(TWINOF(field::RSECKDREHF), field::RSECKDREH);
    EXPECT_EQ(TWINOF(field::RS_PW_2), field::RS_PW_1); // numbered: 2 black and white, 1 colour
    EXPECT_EQ(TWINOF(field::TYPUS), QString());
}

TEST(CatalogueRecord, CodeKeyLevels)
{
    // The first two digits are the group. Of the other three, "000" makes a group, a final "00" a
    // subgroup and the rest an object: 99900 is a subgroup of 99, while 15010 and 07051 are
    // objects directly below their group.
    const struct {
        const char* code;
        CODELEVEL level;
        int group;
    } cases[] = {
        {"01000", CODELEVEL::Group, 1},      {"01100", CODELEVEL::Subgroup, 1}, {"01101", CODELEVEL::Object, 1},
        {"15000   ", CODELEVEL::Group, 15},  {"15010", CODELEVEL::Object, 15},  {"07051", CODELEVEL::Object, 7},
        {"99900", CODELEVEL::Subgroup, 99},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LEVELOF(QString::fromLatin1(c.code)), c.level) << c.code;
        EXPECT_EQ(GROUPOF(QString::fromLatin1(c.code)), c.group) << c.code;
    }
    // Blanks at both ends go and letters become capitals, the umlaut too, so codes typed
    // differently compare equal.
    EXPECT_EQ(CODEKEY(QStringLiteral("  ab12ä ")), QStringLiteral("AB12Ä"));
}

TEST(CatalogueRecord, RepresentationCode)
{
    // A mode of two parts names the black and white form first and the colour form second. HF
    // counts as a hatch just as HA does, so HF_HA sets both hatch flags.
    const struct {
        const char* mode;
        const char* bw;
        const char* colour;
        bool hatchBw, hatchColour, edgeBw;
        // The line representation is not the digit behind MARKI: 6 gives 4 with the edge
        // signature, 9 gives 5, 3 stays 3. An empty mode reads like plain MARKI, an unknown one
        // switches everything off.
        int line;
    } cases[] = {
        {"HA_FL", "HA", "FL", true, false, false, 0},
        {"RS_PS", "RS", "PS", false, false, true, 0},
        {"HF_HA", "HF", "HA", true, true, false, 0},
        {"MARKI6", "", "", false, false, true, 4},
        {"MARKI", "", "", false, false, false, 1},
        {"marki9 ", "", "", false, false, false, 5},
        {"MARKI3", "", "", false, false, false, 3},
        {"PUNKT", "", "", false, false, false, 0},
        {"", "", "", false, false, false, 1},
        {"XX_YY", "", "", false, false, false, 0},
    };
    for (const auto& c : cases) {
        const MODEREADING r = READMODE(QString::fromLatin1(c.mode));
        EXPECT_EQ(r.blackWhite, QString::fromLatin1(c.bw)) << c.mode;
        EXPECT_EQ(r.colour, QString::fromLatin1(c.colour)) << c.mode;
        EXPECT_EQ(r.hatchBlackWhite, c.hatchBw) << c.mode;
        EXPECT_EQ(r.hatchColour, c.hatchColour) << c.mode;
        EXPECT_EQ(r.edgeSignatureBlackWhite, c.edgeBw) << c.mode;
        EXPECT_EQ(r.lineRepresentation, c.line) << c.mode;
    }
    // The counterpart of READMODE for areas: the two codes are joined by an underscore, black and
    // white first.
    EXPECT_EQ(AREAMODE(QStringLiteral("HA"), QStringLiteral("FL")), QStringLiteral("HA_FL"));
    EXPECT_EQ(MODEFORTOPOLOGY(TopologyArea), QStringLiteral("HA_FL"));
    EXPECT_EQ(MODEFORTOPOLOGY(TopologyLine), QStringLiteral("MARKI"));
    EXPECT_EQ(MODEFORTOPOLOGY(TopologyPoint), QStringLiteral("PUNKT"));
    EXPECT_EQ(AREACODES().size(), 10);
}

TEST(CatalogueRecord, StructureHoldsEveryField)
{
    const xbase::Structure s = CATALOGUESTRUCTURE();
    QSet<QString> names;
    // Starts at 1 for the deletion flag in front of every DBF record.
    int recordLength = 1;
    for (const xbase::FieldDef& f : s) {
        // A DBF field name has room for ten characters. Two longer names could become the same one
        // when cut.
        EXPECT_LE(f.name.size(), 10) << f.name.toStdString();
        EXPECT_FALSE(names.contains(f.name)) << f.name.toStdString();
        names.insert(f.name);
        recordLength += f.len;
    }
    // older xBase tools read records up to 4000 bytes
    EXPECT_LT(recordLength, 4000);
    // A default or a twin that names a field missing from the structure would have nowhere to go,
    // so both lists are checked against the names gathered above.
    for (const auto& [name, value] : NEWRECORDVALUES())
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    for (const auto& [bw, colour] : TWINFIELDS())
        EXPECT_TRUE(names.contains(bw) && names.contains(colour)) << bw.toStdString();
}

// What the check of an imported profile lets through beside the catalogue's own structure: an
// older release's table without the later fields, a number stored as float in its size, and the
// stored widths of a memo, logical or date field, which say only how the type is kept (other
// writers keep a memo pointer in four bytes; a copy writes the type's own width).
TEST(CatalogueRecord, LayoutCheckTakesWhatOnlyTheStorageChanges)
{
    // Gives the catalogue's structure without the fields named in "without", and with each
    // definition in "changed" put in place of the one of the same name. Position and number of the
    // other fields stay.
    const auto with = [](const QList<xbase::FieldDef>& changed, const QStringList& without = {}) {
        xbase::Structure s;
        for (xbase::FieldDef d : CATALOGUESTRUCTURE()) {
            if (without.contains(d.name))
                continue;
            for (const xbase::FieldDef& c : changed)
                if (c.name == d.name)
                    d = c;
            s << d;
        }
        return s;
    };
    struct Case {
        const char* name;
        xbase::Structure structure;
        bool ok;
    };
    // The two refusals are the edges of the rule. A float passes only with the length and decimals
    // of the number it replaces, and a later field may be missing but, once there, must have its
    // proper size.
    const QList<Case> cases = {
        {"the catalogue's", CATALOGUESTRUCTURE(), true},
        {"an older release's", with({}, LATERFIELDS()), true},
        {"a float of the number's size", with({{field::FLAECHE, 'F', 1, 0}}), true},
        {"a memo pointer of four bytes", with({{field::LEGSATZUNG, 'M', 4, 0}}), true},
        {"a logical of two bytes", with({{field::USERMOD, 'L', 2, 0}}), true},
        {"a float of another size", with({{field::FLAECHE, 'F', 1, 1}}), false},
        {"a later field of another size", with({{field::SCHAB_FACT, 'C', 9, 0}}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHECKCATALOGUELAYOUT(c.structure).ok(), c.ok) << c.name;

    // Names stand twice whatever their case or trailing blanks; each is named once.
    xbase::Structure twice = CATALOGUESTRUCTURE();
    // CODE_NR now stands three times, once in small letters with a blank behind it. The duplicates
    // list must still name it once, and the length 2 of the last one must not count as a wrong
    // size.
    twice << xbase::FieldDef{QStringLiteral("code_nr "), 'C', 20, 0}
          << xbase::FieldDef{QStringLiteral("CODE_NR"), 'C', 2, 0};
    const LAYOUTCHECK check = CHECKCATALOGUELAYOUT(twice);
    EXPECT_EQ(check.duplicates, QStringList{field::CODE_NR});
    EXPECT_TRUE(check.wrongSizes.isEmpty()) << "the first of the name is the one read";
    // Only a number shows its decimals, a text shows its length alone, and a memo just its letter,
    // as its stored width means nothing.
    EXPECT_EQ(FIELDSIZETEXT({field::WERT1, 'N', 20, 10}), QStringLiteral("N(20,10)"));
    EXPECT_EQ(FIELDSIZETEXT({field::CODE_NR, 'C', 2, 0}), QStringLiteral("C(2)"));
    EXPECT_EQ(FIELDSIZETEXT({field::LEGSATZUNG, 'M', 4, 0}), QStringLiteral("M"));
}

TEST(CatalogueRecord, NewRecordGetsItsDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Drive C: now stands for the temporary folder, so "C:\NEU.DBF" is the table created on the
    // next line by its host path.
    orbi::vfs::setDrive(QLatin1Char('C'), dir.path());
    xbase::Table::create(dir.path() + QStringLiteral("/NEU.DBF"), CATALOGUESTRUCTURE(), xbase::Driver::DBFCDX);
    {
        // This server ends with the block. The second one below opens the file anew, so the checks
        // see what was stored and not a record still in memory.
        orbi::maker::MYSERVER server(QStringLiteral("C:\\NEU.DBF"), true, false);
        ASSERT_TRUE(server.USED());
        ASSERT_TRUE(APPENDNEWRECORD(server, QStringLiteral(" 01234")));
        ASSERT_TRUE(server.SAVERECORD());
    }
    orbi::maker::MYSERVER server(QStringLiteral("C:\\NEU.DBF"), true, false);
    server.GOTOP();
    // Two readers, because the padding matters for some values: a layer colour must be "  7" with
    // its blanks, while most texts are compared without the blanks at their end.
    const auto text = [&](const QString& f) { return server.FIELDGET(f).toString(); };
    const auto trimmed = [&](const QString& f) { return server.FIELDGETTRIM(f).toString(); };
    EXPECT_EQ(trimmed(field::CODE_NR), QStringLiteral(" 01234")); // leading blanks kept
    EXPECT_EQ(trimmed(field::MODE), QStringLiteral("MARKI"));
    EXPECT_EQ(server.FIELDGET(field::FLAECHE).toInt(), 0);
    EXPECT_EQ(trimmed(field::TYPUS), QString());
    EXPECT_FALSE(server.FIELDGET(field::USERMOD).toBool());
    // In the order of LAYERGROUPS. A group moved there needs its prefix moved here.
    const char* prefixes[] = {"bg-", "bs-", "bf-", "bn-"};
    for (int i = 0; i < 4; ++i) {
        const LAYERGROUP& g = LAYERGROUPS().at(i);
        EXPECT_EQ(trimmed(g.name), QString::fromLatin1(prefixes[i]));
        EXPECT_EQ(text(g.colour), QStringLiteral("  7"));
        EXPECT_EQ(trimmed(g.lineType), QStringLiteral("continuous"));
        EXPECT_EQ(trimmed(g.lineTypeScale), QStringLiteral("1"));
    }
    const struct {
        QString name;
        const char* value;
    } values[] = {{field::S_WIN, "0"},    {field::RS_EINH, "2"},   {field::RS_EINH_F, "2"}, {field::RS_MIN, "1"},
                  {field::RS_MIN_F, "1"}, {field::RS_VSZ, "1"},    {field::RS_VSZ_F, "1"},  {field::HPANG, "0"},
                  {field::HPANG_F, "0"},  {field::HPSCALE, "1.0"}, {field::HPSCALE_F, "1.0"}, {field::SYMB, ""},
                  {field::MITSYMB, ""}};
    for (const auto& v : values)
        EXPECT_EQ(trimmed(v.name), QString::fromLatin1(v.value)) << v.name.toStdString();
    // The mapping holds for the whole process; without this, later tests would look for C: in a
    // folder that is deleted with this test.
    orbi::vfs::resetToDefaults();
}

} // namespace
