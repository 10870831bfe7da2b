// The pattern-file reader: headers and definition lines one by one, whole texts with their
// damages, encodings, unreadable files, and the demo installation's own file.
#include "hatch_test_support.h"

#include "platform/hatch/patfile.h"
#include "platform/vfs/vfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace orbi::hatch {
namespace {

using test::LogCapture;

// The first comma is the only separator, so BRICK keeps the second comma inside its description.
// The name keeps its blanks: "* NAME ,x" gives " NAME ", and the list text " NAME  (x)" has two
// blanks, one from the name and one before the bracket. The asterisk must be the very first
// character, and a description that trims to nothing leaves the brackets out of the list text.
TEST(PatHeader, NameRunsToTheFirstCommaAndTheDescriptionIsTrimmed)
{
    struct Case {
        const char* line;
        HeaderStatus status;
        const char* name;
        const char* description;
        // A null pointer means that the list text is not compared, as for the header without a
        // comma.
        const char* listText;
    };
    const Case cases[] = {
        {"*ANSI31, Schraffur", HeaderStatus::Header, "ANSI31", "Schraffur", "ANSI31 (Schraffur)"},
        {"*BRICK,  Mauerwerk, alt  ", HeaderStatus::Header, "BRICK", "Mauerwerk, alt", "BRICK (Mauerwerk, alt)"},
        {"* NAME ,x", HeaderStatus::Header, " NAME ", "x", " NAME  (x)"},
        {"*LEER,", HeaderStatus::Header, "LEER", "", "LEER"},
        {"*BLANK,    ", HeaderStatus::Header, "BLANK", "", "BLANK"},
        {"*CR, mit Zeilenende\r", HeaderStatus::Header, "CR", "mit Zeilenende", "CR (mit Zeilenende)"},
        {"*OHNEKOMMA", HeaderStatus::NoComma, "OHNEKOMMA", "", nullptr},
        {" *EINGERUECKT, x", HeaderStatus::NotAHeader, "", "", nullptr},
        {"; *KOMMENTAR, x", HeaderStatus::NotAHeader, "", "", nullptr},
        {"45, 0,0, 0,1", HeaderStatus::NotAHeader, "", "", nullptr},
        {"", HeaderStatus::NotAHeader, "", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const HeaderResult r = parseHeader(QString::fromUtf8(c.line));
        EXPECT_EQ(r.status, c.status);
        // A header without a comma still goes through the checks below, because its name has to
        // come back even though the header is refused. The log line expected in the whole-text
        // test names it.
        if (c.status == HeaderStatus::NotAHeader)
            continue;
        EXPECT_EQ(r.header.name, QString::fromUtf8(c.name));
        EXPECT_EQ(r.header.description, QString::fromUtf8(c.description));
        if (c.listText) {
            EXPECT_EQ(r.header.listText(), QString::fromUtf8(c.listText));
        }
    }
}

// The rows fix what the reader tolerates: blanks around numbers, exponents, a comment behind ";",
// a carriage return at the end and one trailing comma. Angles come back in the range from 0 up to
// 360, so -90 becomes 270 and 720.5 becomes 0.5. A negative deltaY is a valid distance and keeps
// its sign.
TEST(PatLine, ReadsDefinitionsAndSkipsBlankAndCommentLines)
{
    struct Case {
        const char* line;
        LineStatus status;
        // The values stand in the order of the definition line: angle, origin x and y, delta x and
        // y. Whatever follows the fifth number is a dash length, so "0,0,0,0,5, 0,-5" has deltaY 5
        // and the dashes 0 and -5.
        double angle, x, y, dx, dy;
        std::vector<double> dashes;
    };
    const Case cases[] = {
        {"45, 0,0, 0,.125", LineStatus::Definition, 45, 0, 0, 0, 0.125, {}},
        {"  90 ,1.5, -2 ,3, 4 , 6,-6 ; Stoßfugen", LineStatus::Definition, 90, 1.5, -2, 3, 4, {6, -6}},
        {"0,0,0,0,5, 0,-5", LineStatus::Definition, 0, 0, 0, 0, 5, {0, -5}},
        {"0, 0,0, 0,-3", LineStatus::Definition, 0, 0, 0, 0, -3, {}},
        {"-90, 0,0, 0,1", LineStatus::Definition, 270, 0, 0, 0, 1, {}},
        {"720.5, 0,0, 0,1", LineStatus::Definition, 0.5, 0, 0, 0, 1, {}},
        {"0, 0,0, 0,1, 2,-1,", LineStatus::Definition, 0, 0, 0, 0, 1, {2, -1}},
        {"1e1, 0,0, 0,1E0\r", LineStatus::Definition, 10, 0, 0, 0, 1, {}},
        {"", LineStatus::Empty, 0, 0, 0, 0, 0, {}},
        {"   \t ", LineStatus::Empty, 0, 0, 0, 0, 0, {}},
        {"; nur ein Kommentar, 1, 2, 3, 4", LineStatus::Empty, 0, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const LineResult r = parseLine(QString::fromUtf8(c.line));
        ASSERT_EQ(r.status, c.status) << r.reason.toStdString();
        if (c.status != LineStatus::Definition)
            continue;
        EXPECT_DOUBLE_EQ(r.line.angle, c.angle);
        EXPECT_DOUBLE_EQ(r.line.originX, c.x);
        EXPECT_DOUBLE_EQ(r.line.originY, c.y);
        EXPECT_DOUBLE_EQ(r.line.deltaX, c.dx);
        EXPECT_DOUBLE_EQ(r.line.deltaY, c.dy);
        // The whole vector is compared, which checks the number of dashes as well. Exact equality
        // works here because the values are small whole numbers that a double holds exactly.
        EXPECT_EQ(r.line.dashes, c.dashes);
    }
}

TEST(PatLine, RefusesDamagedLinesWithAReason)
{
    QString tooManyDashes = QStringLiteral("0, 0,0, 0,1");
    // The loop runs up to and including kMaxDashes, so the line carries exactly one dash more than
    // the limit allows.
    for (int i = 0; i <= kMaxDashes; ++i)
        tooManyDashes += QStringLiteral(", 1");
    // The five leading numbers are a complete definition, and a single trailing comma would be
    // accepted. A million of them must end in a refusal.
    const QString millionCommas = QStringLiteral("0,0,0,0,1") + QString(1000000, QLatin1Char(','));
    // Besides missing or unreadable fields, the rows cover numbers that parse but cannot be drawn
    // with. A deltaY of 1e-9 counts as no distance even with a deltaX of 5, because a shift along
    // the line does not separate the lines. Too large values are refused in each role: 1e7 as
    // origin, 1e9 as delta, -2e6 as dash. 1e400 does not fit a double at all.
    const QString cases[] = {
        QStringLiteral("0, 0,0, 0,0"), // no distance between the lines: endless lines in one place
        QStringLiteral("0, 0,0, 5,1e-9"),
        QStringLiteral("0, 0,0, 0"),
        QStringLiteral("0"),
        QStringLiteral("0, 0,0, x,1"),
        QStringLiteral("0,,0, 0,1"),
        QStringLiteral("0, 0,0, 0,1,, 2"),
        QStringLiteral("nan, 0,0, 0,1"),
        QStringLiteral("0, inf,0, 0,1"),
        QStringLiteral("0, 0,0, 0,1, 1e400"),
        QStringLiteral("0, 1e7,0, 0,1"),
        QStringLiteral("0, 0,0, 0,1e9"),
        QStringLiteral("0, 0,0, 0,1, -2e6"),
        QStringLiteral("0, 0,0, 0,1, 0,0,0"), // dots without gaps
        QStringLiteral("0, 0,0, 0,1, 1e-9,-1e-9"),
        tooManyDashes,
        millionCommas,
        QStringLiteral("*NAME, a header is no definition"),
        QStringLiteral("0; 0,0, 0,1"),
    };
    for (const QString& line : cases) {
        // Only the first 60 characters go into the trace, or a failure on the line of a million
        // commas would flood the output.
        SCOPED_TRACE(line.left(60).toStdString());
        const LineResult r = parseLine(line);
        EXPECT_EQ(r.status, LineStatus::Damaged);
        EXPECT_FALSE(r.reason.isEmpty());
    }
}

// A header opens a pattern and the definitions after it go there until the next header line. A
// header that is refused, by a missing comma or an indent, closes the open pattern too, so its
// definitions are dropped rather than added to the pattern before. A refused definition costs just
// that one line.
TEST(PatText, KeepsGoodPatternsAndDropsWhatIsDamagedWithALogLine)
{
    LogCapture log;
    const QString text = QStringLiteral(
        "; Vorspann\r\n"
        "0, 0,0, 0,1\r\n" // before any header: belongs to nothing
        "*OHNEKOMMA\r\n" // 3
        "0, 0,0, 0,2\r\n" // dropped with its header
        "*GUT, Linien\r\n"
        "0, 0,0, 0,3\r\n"
        "0, 0,0, 0,0\r\n" // 7: refused, the pattern keeps its other lines
        "\r\n"
        "90, 0,0, 0,3, 2,-1 ; Kommentar\r\n"
        " *EINGERUECKT, x\r\n" // 10
        "0, 0,0, 0,4\r\n" // dropped with it, not added to GUT
        "*GUT, zweimal\r\n"
        "45, 0,0, 0,5\r\n"
        "*LEER,\r\n");
    const QList<Pattern> patterns = parsePatText(text, QStringLiteral("TEST.PAT"));
    // The two GUT headers give two separate patterns in file order, not one merged or replaced
    // pattern. LEER counts as the third although no definition follows it. The check is fatal
    // because the code below indexes the list.
    ASSERT_EQ(patterns.size(), 3);
    EXPECT_EQ(patterns[0].name, QStringLiteral("GUT"));
    EXPECT_EQ(patterns[0].description, QStringLiteral("Linien"));
    ASSERT_EQ(patterns[0].lines.size(), 2u);
    EXPECT_DOUBLE_EQ(patterns[0].lines[0].deltaY, 3);
    EXPECT_EQ(patterns[0].lines[1].dashes, (std::vector<double>{2, -1}));
    EXPECT_EQ(patterns[1].description, QStringLiteral("zweimal"));
    ASSERT_EQ(patterns[1].lines.size(), 1u);
    EXPECT_TRUE(patterns[2].lines.empty());

    EXPECT_EQ(log.lines.size(), 3) << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("TEST.PAT(3)")));
    EXPECT_TRUE(log.contains(QStringLiteral("OHNEKOMMA")));
    EXPECT_TRUE(log.contains(QStringLiteral("TEST.PAT(7)")));
    EXPECT_TRUE(log.contains(QStringLiteral("TEST.PAT(10)")));
}

TEST(PatText, BoundsThePatternAndTheLogOfAHostileFile)
{
    LogCapture log;
    QString text = QStringLiteral("*VIELE, zu viele Linien\n");
    // Fifty definitions more than a pattern may hold. The surplus is dropped, but the pattern
    // itself stays in the result with its full kMaxLinesPerPattern lines.
    for (int i = 0; i < kMaxLinesPerPattern + 50; ++i)
        text += QStringLiteral("0, 0,0, 0,1\n");
    text += QStringLiteral("*KAPUTT, lauter Schaden\n");
    // Three damaged lines per round make 15000 in all: no distance, a number that is not finite,
    // and control characters. Logging each of them would swamp the log, so the count below must
    // stay at 25 or less.
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("0, 0,0, 0,0\nnan,1,2,3,4\n\x01\x02\xff,\n");
    const QList<Pattern> patterns = parsePatText(text, QStringLiteral("BOESE.PAT"));
    ASSERT_EQ(patterns.size(), 2);
    EXPECT_EQ(patterns[0].lines.size(), std::size_t(kMaxLinesPerPattern));
    EXPECT_TRUE(patterns[1].lines.empty());
    // One line for the overflow, then the damaged lines up to the file's limit, then one closing line.
    EXPECT_LE(log.lines.size(), 25);
    EXPECT_TRUE(log.contains(QStringLiteral("more than %1 lines").arg(kMaxLinesPerPattern)));
    // The closing line has to be the last one, so that a reader of the log knows that further
    // damage was left out.
    EXPECT_TRUE(log.lines.constLast().contains(QStringLiteral("not logged")));
}

TEST(PatText, DecodesWindows1252AndUtf8AndStopsAtADosEndOfFile)
{
    // The same header is given in different byte forms, and each must yield the same text. The
    // literals are split before "che" because c is a hex digit and would otherwise be read as part
    // of the escape. The case with the byte-order mark also lacks a final line end, and its last
    // definition must still count.
    const QList<QPair<const char*, QByteArray>> cases = {
        {"Windows-1252", QByteArray("*GR\xdcN, Gr\xfcnfl\xe4" "che\r\n0, 0,0, 0,1\r\n")},
        {"UTF-8", QByteArray("*GR\xc3\x9cN, Gr\xc3\xbcnfl\xc3\xa4" "che\n0, 0,0, 0,1\n")},
        {"UTF-8 with mark", QByteArray("\xef\xbb\xbf*GR\xc3\x9cN, Gr\xc3\xbcnfl\xc3\xa4" "che\n0, 0,0, 0,1")},
        {"end-of-file mark", QByteArray("*GR\xdcN, Gr\xfcnfl\xe4" "che\r\n0, 0,0, 0,1\r\n\x1a*REST, Schrott\r\n")},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        const QList<Pattern> patterns = parsePatText(decodePatBytes(bytes));
        // One pattern proves for the last case that everything behind the byte 0x1A is ignored,
        // since *REST would otherwise show up as a second one.
        ASSERT_EQ(patterns.size(), 1);
        EXPECT_EQ(patterns[0].name, QStringLiteral("GRÜN"));
        EXPECT_EQ(patterns[0].description, QStringLiteral("Grünfläche"));
        EXPECT_EQ(patterns[0].lines.size(), 1u);
    }
}

TEST(PatFile, ReadsThroughTheDriveMapAndSkipsWhatCannotBeRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The drive map is shared by the whole process, so the test starts from the defaults and puts
    // them back at the end. Otherwise drive C would go on pointing at a temporary folder that is
    // deleted with dir.
    vfs::resetToDefaults();
    vfs::setDrive(QLatin1Char('C'), dir.path());
    ASSERT_TRUE(orbi::test::writeHostFile(dir.path() + QStringLiteral("/Acad/Support/Plan.pat"),
                                          "*ZIEGEL, Mauerwerk\r\n0, 0,0, 0,6\r\n"));
    // Writing a file below Ordner.pat makes Ordner.pat a folder, so a path with the right ending
    // exists but cannot be read as a file.
    ASSERT_TRUE(orbi::test::writeHostFile(dir.path() + QStringLiteral("/Acad/Support/Ordner.pat/x"), "x"));

    // The path is all upper case while the folders and the file on disk are in mixed case, so the
    // lookup must ignore case on a host that distinguishes it.
    const PatFile found = readPatFile(QStringLiteral("C:\\ACAD\\SUPPORT\\PLAN.PAT"));
    EXPECT_TRUE(found.readable);
    ASSERT_EQ(found.patterns.size(), 1);
    EXPECT_EQ(found.patterns[0].name, QStringLiteral("ZIEGEL"));

    LogCapture log;
    // Four ways to fail: a missing file, a folder, a drive that is not mapped, and a host path to
    // a file that does not exist. All must give an empty result that is marked unreadable.
    for (const QString& path : {QStringLiteral("C:\\ACAD\\SUPPORT\\FEHLT.PAT"), QStringLiteral("C:\\ACAD\\SUPPORT\\ORDNER.PAT"),
                                QStringLiteral("Q:\\NIRGENDS.PAT"), dir.path() + QStringLiteral("/fehlt.pat")}) {
        SCOPED_TRACE(path.toStdString());
        // The count is taken before each call, so that every path has to add exactly one log line
        // of its own, and that line must quote the path as the caller gave it.
        const qsizetype before = log.lines.size();
        const PatFile f = readPatFile(path);
        EXPECT_FALSE(f.readable);
        EXPECT_TRUE(f.patterns.isEmpty());
        EXPECT_EQ(log.lines.size(), before + 1);
        EXPECT_TRUE(log.lines.constLast().contains(path));
    }
    vfs::resetToDefaults();
}

// The work is split in two. patternNameOf cuts at the first comma and drops blanks at the right
// end only, so " LINIEN " becomes " LINIEN". findPattern then ignores case, outer blanks and a
// leading underscore, which is how "_ZIEGEL" finds ZIEGEL and "linien" finds the header " LINIEN
// ". An empty name finds nothing.
TEST(PatFile, FindsPatternsByNameWithoutCaseAndWithoutTheStyleSuffix)
{
    const QList<Pattern> patterns = parsePatText(QStringLiteral("*ZIEGEL, a\n0,0,0,0,1\n* LINIEN , b\n0,0,0,0,1\n"));
    struct Case {
        const char* stored;
        const char* name;
        int index; // -1: none
    };
    const Case cases[] = {
        {"ZIEGEL", "ZIEGEL", 0},     {"ziegel,_O", "ziegel", 0}, {"ZIEGEL ,_N", "ZIEGEL", 0},
        {"_ZIEGEL,_I", "_ZIEGEL", 0}, {"ZIEGEL,a", "ZIEGEL", 0},  {" LINIEN ", " LINIEN", 1},
        {"linien,_O", "linien", 1},   {",_O", "", -1},           {"FEHLT", "FEHLT", -1},
        {"", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const QString name = patternNameOf(QString::fromUtf8(c.stored));
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        const Pattern* p = findPattern(patterns, name);
        // findPattern returns a pointer into the caller's list, so subtracting the start of the
        // list gives the index. Such a pointer is valid only while the list lives unchanged.
        EXPECT_EQ(p ? int(p - patterns.constData()) : -1, c.index);
    }
}

TEST(PatFile, TheDemoFileIsReadWithoutAProblem)
{
    LogCapture log;
    const PatFile f = readPatFile(test::demoPatFile());
    ASSERT_TRUE(f.readable);
    // An empty log matters as much as the patterns, because a refused line would leave its pattern
    // in the list and be noticed only here.
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(QLatin1Char('\n')).toStdString();
    QStringList names;
    for (const Pattern& p : f.patterns) {
        names.append(p.name);
        EXPECT_FALSE(p.lines.empty()) << p.name.toStdString();
    }
    // The names are compared in file order, since the reader does not sort. The fixed indexes
    // further down rely on this order: 5 is ZIEGEL and 4 is PUNKTE.
    EXPECT_EQ(names, (QStringList{"LINIEN45", "KREUZ", "GITTER", "STRICHE", "PUNKTE", "ZIEGEL", "STRICHPUNKT",
                                  "WIESE", "WASSER", "SOLID"}));
    EXPECT_EQ(f.patterns[5].description, QStringLiteral("Mauerwerk im Läuferverband"));
    EXPECT_EQ(f.patterns[4].description, QStringLiteral("Punktraster, versetzt"));
}

} // namespace
} // namespace orbi::hatch
