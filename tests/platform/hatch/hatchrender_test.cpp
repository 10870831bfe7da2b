// The drawing of patterns, checked loosely on the rendered pixels: where the lines lie, which way
// they run, dashes and dots, solid and unknown patterns, and the bounds a hostile pattern meets.
#include "hatch_test_support.h"

#include "platform/hatch/hatchpreview.h"
#include "platform/hatch/hatchrender.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

namespace orbi::hatch {
namespace {

// Puts a header before the given lines, so a test states only the line families: angle, origin x
// and y, shift along the line, spacing, then the dashes. If nothing was parsed, the failure is
// recorded and an empty pattern returned.
Pattern patternOf(const char* definitions)
{
    const QList<Pattern> p = parsePatText(QStringLiteral("*P, test\n") + QString::fromUtf8(definitions));
    EXPECT_EQ(p.size(), 1);
    return p.value(0);
}

// Anything darker than middle grey counts as ink, so a softened edge is judged by its stronger
// half.
bool dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// Centres of the dark runs along a column (vertical) or a row.
QList<double> runCentres(const QImage& img, int fixed, bool column)
{
    QList<double> centres;
    const int n = column ? img.height() : img.width();
    int start = -1;
    // Goes one step past the last pixel, and that step counts as light, so a run touching the
    // border is closed as well.
    for (int i = 0; i <= n; ++i) {
        const bool d = i < n && (column ? dark(img, fixed, i) : dark(img, i, fixed));
        if (d && start < 0)
            start = i;
        if (!d && start >= 0) {
            // The run ended one pixel before i: start 4 and i 6 mean pixels 4 and 5, with their
            // centre at 4.5.
            centres.append((start + i - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

// Dark runs along a row: (start, length).
QList<QPair<int, int>> runs(const QImage& img, int y)
{
    QList<QPair<int, int>> out;
    int start = -1;
    for (int x = 0; x <= img.width(); ++x) {
        const bool d = x < img.width() && dark(img, x, y);
        if (d && start < 0)
            start = x;
        if (!d && start >= 0) {
            out.append({start, x - start});
            start = -1;
        }
    }
    return out;
}

// Needs three runs, so that at least two gaps are compared. The tolerance is about one pixel,
// since a line at a fractional position is drawn on whole pixels.
void expectSpacing(const QList<double>& centres, double spacing)
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GE(centres.size(), 3);
    for (qsizetype i = 1; i < centres.size(); ++i)
        EXPECT_NEAR(centres[i] - centres[i - 1], spacing, 1.01) << "between run " << i - 1 << " and " << i;
}

// Share of the dark pixels whose neighbour in direction (dx, dy) is dark too.
double continuation(const QImage& img, int dx, int dy)
{
    int darkCount = 0;
    int continued = 0;
    // The margin keeps the neighbour inside the image for the steps of one pixel that the tests
    // use.
    for (int y = 2; y < img.height() - 2; ++y)
        for (int x = 2; x < img.width() - 2; ++x)
            if (dark(img, x, y)) {
                ++darkCount;
                continued += dark(img, x + dx, y + dy);
            }
    // A blank image gives 0, which would pass a check for a small share, so a test must also
    // demand a large share in some direction.
    return darkCount ? double(continued) / darkCount : 0;
}

const QSize kSize(300, 200);

TEST(HatchRender, ParallelLinesLieTheirSpacingTimesTheScaleApart)
{
    struct Case {
        const char* definition;
        double scale;
        double pixelsPerUnit;
        double spacing; // pixels
    };
    // The expected gap is spacing times scale times pixels per unit, without its sign: 4 at scale
    // 2.5 gives 10, .25 at 25.4 pixels per unit gives 6.35, and -7 gives 7.
    const Case cases[] = {
        {"0, 0,0, 0,8", 1, 1, 8},     {"0, 0,0, 0,5", 2, 1, 10},   {"0, 0,0, 0,4", 2.5, 1, 10},
        {"0, 0,0, 0,12", 0.5, 1, 6},  {"0, 0,0, 0,-7", 1, 1, 7},   {"0, 0,3, 0,.25", 1, 25.4, 6.35},
        {"0, 2,1.5, 4,9", 1, 1, 9}, // origin and the shift along the line change nothing across it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.definition) + " scale " + std::to_string(c.scale));
        const Pattern p = patternOf(c.definition);
        RenderOptions o;
        o.scale = c.scale;
        o.pixelsPerUnit = c.pixelsPerUnit;
        RenderStats st;
        const QImage img = renderPatternImage(&p, kSize, o, &st);
        const QList<double> centres = runCentres(img, kSize.width() / 2, true);
        expectSpacing(centres, c.spacing);
        // A spacing of 8 on a height of 200 gives about 25 lines; where the first one lies may add
        // or cost one.
        EXPECT_NEAR(centres.size(), kSize.height() / c.spacing, 1.5);
        // Horizontal: every column shows the same rows.
        EXPECT_EQ(runCentres(img, 3, true), centres);
        EXPECT_EQ(runCentres(img, kSize.width() - 4, true), centres);
    }
}

TEST(HatchRender, LinesRunAtTheAngleOfTheirFamilyPlusTheHatchAngle)
{
    struct Case {
        const char* definition;
        double hatchAngle;
        int dx, dy; // the pixel step along the lines on the screen (y down)
        int crossDx, crossDy; // a step across them
    };
    // Rows count downwards on the screen, so a line rising to the right at 45 degrees steps by (1,
    // -1). The family's angle and the hatch angle add up: 45 and 45 make a vertical line.
    const Case cases[] = {
        {"45, 0,0, 0,10", 0, 1, -1, 1, 1},   // lower left to upper right
        {"0, 0,0, 0,10", 45, 1, -1, 1, 1},   // the hatch angle turns the family
        {"135, 0,0, 0,10", 0, 1, 1, 1, -1},  // upper left to lower right
        {"0, 0,0, 0,10", -45, 1, 1, 1, -1},
        {"90, 0,0, 0,10", 0, 0, 1, 1, 0},    // vertical
        {"45, 0,0, 0,10", 45, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.definition) + " at " + std::to_string(c.hatchAngle));
        const Pattern p = patternOf(c.definition);
        RenderOptions o;
        o.angle = c.hatchAngle;
        const QImage img = renderPatternImage(&p, kSize, o);
        // On a thin line nearly every dark pixel has a dark neighbour along it and few have one
        // across. The two checks belong together, as a blank or a solid image would pass one of
        // them.
        EXPECT_GT(continuation(img, c.dx, c.dy), 0.9);
        EXPECT_LT(continuation(img, c.crossDx, c.crossDy), 0.3);
    }
    // Across a 45 degree family the lines are 10 apart, so a row meets them every 10 * sqrt(2).
    const Pattern diagonal = patternOf("45, 0,0, 0,10");
    expectSpacing(runCentres(renderPatternImage(&diagonal, kSize), 100, false), 10 * std::sqrt(2.0));
}

TEST(HatchRender, DashesAndDotsFollowTheirLengthsAndShiftFromLineToLine)
{
    // Dashes of 12 with gaps of 8; each line's dashes start 5 further along than the last's.
    const Pattern dashed = patternOf("0, 0,0, 5,20, 12,-8");
    RenderStats st;
    const QImage img = renderPatternImage(&dashed, kSize, {}, &st);
    QList<int> lineRows;
    for (int y = 0; y < kSize.height(); ++y)
        if (!runs(img, y).isEmpty())
            lineRows.append(y);
    ASSERT_GE(lineRows.size(), 5);
    QList<int> phases;
    for (int y : lineRows) {
        const QList<QPair<int, int>> r = runs(img, y);
        // A width of 300 holds 15 periods, so 10 runs leave room for those cut at the borders.
        ASSERT_GE(r.size(), 10) << "row " << y;
        // The first and the last run may be cut by the border, so only the lengths of those
        // between are checked.
        for (qsizetype i = 1; i + 1 < r.size(); ++i) {
            EXPECT_NEAR(r[i].second, 12, 1) << "row " << y;
            EXPECT_NEAR(r[i + 1].first - r[i].first, 20, 1) << "row " << y;
        }
        // Taken from the second run, as the first may start at the border instead of at its dash.
        // A start at 27 gives phase 7.
        phases.append(r[1].first % 20);
    }
    for (qsizetype i = 1; i < phases.size(); ++i) {
        // The line above (a smaller row) is the next one: its dashes begin 5 later.
        const int shift = ((phases[i - 1] - phases[i]) % 20 + 20) % 20;
        EXPECT_NEAR(shift, 5, 1) << "rows " << lineRows[i - 1] << " and " << lineRows[i];
    }
    // About 10 lines with 15 dashes each make 150, so the bound leaves room.
    EXPECT_GT(st.segments, 100);
    EXPECT_EQ(st.dots, 0);

    const Pattern dotted = patternOf("0, 0,0, 0,10, 0,-5");
    const QImage dots = renderPatternImage(&dotted, kSize, {}, &st);
    // A length of 0 is a dot. One every 5 pixels gives 60 per row, and some 20 rows give 1200.
    EXPECT_GT(st.dots, 500);
    // The same stats object held the dashes counted before, so the 0 also shows that each drawing
    // starts its count afresh.
    EXPECT_EQ(st.segments, 0);
    for (int y = 0; y < kSize.height(); ++y) {
        const QList<QPair<int, int>> r = runs(dots, y);
        if (r.isEmpty())
            continue;
        for (qsizetype i = 1; i < r.size(); ++i) {
            EXPECT_EQ(r[i].second, 1);
            EXPECT_EQ(r[i].first - r[i - 1].first, 5);
        }
    }
}

TEST(HatchRender, SolidFillUnknownPatternAndUnusableOptions)
{
    // Counts pixels of exactly this colour; the mask drops the alpha byte that pixel() returns on
    // top.
    auto count = [](const QImage& img, QRgb rgb) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) == rgb;
        return n;
    };
    const int all = kSize.width() * kSize.height();
    RenderOptions o;
    o.color = QColor(0xFF, 0, 0);
    o.background = QColor(0, 0, 0xFF);
    RenderStats st;

    const Pattern solid = parsePatText(QStringLiteral("*solid, Fuellung\n45, 0,0, 0,8\n")).value(0);
    // The name makes the pattern solid, in small letters too, and the line family below it is not
    // drawn.
    EXPECT_EQ(count(renderPatternImage(&solid, kSize, o, &st), 0xFF0000), all);
    EXPECT_TRUE(st.solid);

    // No pattern at all leaves the bare background.
    EXPECT_EQ(count(renderPatternImage(nullptr, kSize, o), 0x0000FF), all);

    const Pattern lines = patternOf("0, 0,0, 0,8");
    // None of these scales gives a usable spacing; each must end in the plain background, not in a
    // crash or an endless loop.
    for (double scale : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        RenderOptions bad = o;
        bad.scale = scale;
        EXPECT_EQ(count(renderPatternImage(&lines, kSize, bad), 0x0000FF), all) << scale;
    }
    // Both lengths are gaps, so the pen never touches the paper although the family itself is
    // valid.
    const Pattern penUp = patternOf("0, 0,0, 0,8, -3,-2");
    EXPECT_EQ(count(renderPatternImage(&penUp, kSize, o), 0x0000FF), all);

    // Lines closer than a pixel show as ink.
    RenderOptions tiny = o;
    // The spacing of 8 shrinks to 0.8 pixels. The family is then filled as a whole, which the
    // stats count as one filled family.
    tiny.scale = 0.1;
    EXPECT_EQ(count(renderPatternImage(&lines, kSize, tiny, &st), 0xFF0000), all);
    EXPECT_EQ(st.filledFamilies, 1);
}

TEST(HatchRender, AHostilePatternIsDrawnWithBoundedWork)
{
    // The most a file may hold: every family dense, every line full of short dashes.
    QString text = QStringLiteral("*BOESE, x\n");
    for (int f = 0; f < kMaxLinesPerPattern; ++f) {
        text += QStringLiteral("%1, 1e6,-1e6, 0.3,1.01").arg(f * 1.37);
        for (int d = 0; d < kMaxDashes; ++d)
            text += d % 2 ? QStringLiteral(",-0.6") : QStringLiteral(",1.4");
        text += QLatin1Char('\n');
    }
    const QList<Pattern> parsed = parsePatText(text);
    ASSERT_EQ(parsed.size(), 1);
    // Makes sure the reader dropped no family, as the drawing would otherwise get less than the
    // full load.
    ASSERT_EQ(parsed[0].lines.size(), std::size_t(kMaxLinesPerPattern));

    RenderStats st;
    renderPatternImage(&parsed[0], kSize, {}, &st);
    EXPECT_TRUE(st.capped);
    // The limit may be passed by a single step, hence the 1.
    EXPECT_LE(st.segments + st.dots, kMaxRenderSteps + 1);

    // Runs from scales that crush the pattern to nothing to ones that push it out of the image.
    // Only the bound is checked, because some of these have little to draw and need not reach the
    // cap.
    for (double scale : {1e-300, 1e-9, 0.5, 3.0, 1e6, 1e300}) {
        for (double angle : {0.0, 33.3, -1e12}) {
            SCOPED_TRACE(std::to_string(scale) + " / " + std::to_string(angle));
            RenderOptions o;
            o.scale = scale;
            o.angle = angle;
            renderPatternImage(&parsed[0], kSize, o, &st);
            EXPECT_LE(st.segments + st.dots, kMaxRenderSteps + 1);
        }
    }
}

class HatchPreviewControl : public ::testing::Test {
protected:
    // If the directory cannot be made, the failed ASSERT keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + QLatin1String(name);
        EXPECT_TRUE(orbi::test::writeHostFile(path, bytes));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(HatchPreviewControl, IsEmbeddedByItsProgIdUnlessSwitchedOff)
{
    QWidget page;
    // Both the pointer and the page could delete the control. The pointer is declared later and so
    // goes first, and the control then leaves its parent's list.
    std::unique_ptr<HatchPreview> control(createHatchPatternControl(QStringLiteral("autocad.hatchpatternctrl.1"), &page));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->parent(), &page);
    EXPECT_FALSE(createHatchPatternControl(QStringLiteral("AutoCAD.DWGThumbnailCTRL.1"), &page));
    // The switch holds for the whole process, so it is turned on again before the test ends.
    setHatchPatternControlAvailable(false);
    EXPECT_FALSE(createHatchPatternControl(QString::fromLatin1(kHatchPatternProgId), &page));
    setHatchPatternControlAvailable(true);
    // The temporary pointer deletes the new control at once.
    EXPECT_TRUE(std::unique_ptr<HatchPreview>(createHatchPatternControl(QString::fromLatin1(kHatchPatternProgId), &page)));
}

TEST_F(HatchPreviewControl, ShowsThePatternOfAReferenceAndReadsTheFileAfresh)
{
    // The file name has brackets of its own, so a reference such as Plan (alt).pat(linien) has to
    // be split at the last pair.
    const QString file = write("Plan (alt).pat", "*LINIEN, x\r\n0, 0,0, 0,10\r\n");
    HatchPreview preview;
    preview.resize(120, 80);
    preview.setMetric(true);
    // Set by name, as the page's late binding does.
    ASSERT_TRUE(preview.setProperty("Pattern", file + QStringLiteral("(linien)")));
    EXPECT_EQ(preview.PatternFile(), file);
    // The name stays as it was given, while the shown pattern carries the file's own spelling; the
    // lookup between them ignores case.
    EXPECT_EQ(preview.PatternName(), QStringLiteral("linien"));
    EXPECT_EQ(preview.property("Pattern").toString(), file + QStringLiteral("(linien)"));
    ASSERT_TRUE(preview.shownPattern());
    EXPECT_EQ(preview.shownPattern()->name, QStringLiteral("LINIEN"));
    preview.grab();
    EXPECT_NEAR(preview.lastStats().lines, 8, 1);

    // A pattern added to the file since is found at the next reference.
    preview.setPattern(file + QStringLiteral("(NEU,_O)"));
    // NEU is not in the file yet. What follows the comma is no part of the name, as the same
    // reference finds NEU further down.
    EXPECT_FALSE(preview.shownPattern());
    write("Plan (alt).pat", "*LINIEN, x\r\n0, 0,0, 0,10\r\n*NEU, y\r\n90, 0,0, 0,10\r\n");
    // The reference is the same as before, so setting an unchanged value must still read the file
    // again.
    preview.setPattern(file + QStringLiteral("(NEU,_O)"));
    ASSERT_TRUE(preview.shownPattern());
    EXPECT_EQ(preview.shownPattern()->name, QStringLiteral("NEU"));

    // A name alone keeps the file; SOLID needs none.
    preview.setPattern(QStringLiteral("LINIEN"));
    EXPECT_EQ(preview.PatternFile(), file);
    ASSERT_TRUE(preview.shownPattern());
    preview.setPatternFile(QString());
    preview.setPatternName(QStringLiteral("Solid"));
    ASSERT_TRUE(preview.shownPattern());
    EXPECT_TRUE(preview.shownPattern()->isSolid());
    preview.setPattern(m_dir.path() + QStringLiteral("/fehlt.pat(LINIEN)"));
    EXPECT_FALSE(preview.shownPattern());
    // Painted again without a pattern, the control must report 0 lines and not the count of an
    // earlier painting.
    preview.grab();
    EXPECT_EQ(preview.lastStats().lines, 0);
}

TEST_F(HatchPreviewControl, DrawsMetricPatternsInMillimetresAndOthersInInches)
{
    const QString file = write("zoll.pat", "*ZOLL, x\n0, 0,0, 0,.5\n");
    HatchPreview preview;
    preview.resize(kSize);
    preview.setPattern(file + QStringLiteral("(ZOLL)"));
    // In inches a spacing of .5 is 12.7 millimetres, drawn at one pixel each.
    expectSpacing(runCentres(preview.render(), 150, true), 12.7);
    preview.setMetric(true);
    preview.setScale(20);
    // Taken as millimetres, .5 times the scale of 20 gives 10 pixels.
    expectSpacing(runCentres(preview.render(), 150, true), 10);
    preview.setAngle(90);
    // Turned by 90 degrees the lines stand upright, so the gaps are measured along a row instead
    // of a column.
    expectSpacing(runCentres(preview.render(), 100, false), 10);
}

TEST(HatchRender, EveryDemoPatternDrawsSomething)
{
    const PatFile demo = readPatFile(test::demoPatFile());
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE(demo.patterns.isEmpty());
    for (const Pattern& p : demo.patterns) {
        SCOPED_TRACE(p.name.toStdString());
        RenderStats st;
        const QImage img = renderPatternImage(&p, kSize, {}, &st);
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                inked += dark(img, x, y);
        // One fortieth of 300 by 200 pixels is 1500, enough to tell a drawn pattern from a few
        // stray dots.
        EXPECT_GT(inked, img.width() * img.height() / 40);
        // At scale 1 an ordinary pattern must be drawn in full, neither cut off by the step limit
        // nor with a family replaced by a filled area.
        EXPECT_FALSE(st.capped);
        EXPECT_EQ(st.filledFamilies, 0);
    }
}

} // namespace
} // namespace orbi::hatch
