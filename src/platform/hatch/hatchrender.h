#pragma once
// Drawing a hatch pattern into a rectangle with QPainter: every family of parallel lines is laid
// across the rectangle and clipped to it, dashes and dots walked along each line. The drawing's
// origin is the rectangle's lower left corner, its y axis points up, as in AutoCAD.
//
// The work is bounded whatever the pattern and the options ask for: a family whose lines lie
// closer than a pixel is drawn as a filled area, a line whose dashes are shorter than a pixel on
// average as a solid line, and no rendering makes more than kMaxRenderSteps dash steps.
#include "platform/hatch/patfile.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;

namespace orbi::hatch {

inline constexpr int kMaxRenderSteps = 150000;

struct RenderOptions {
    double angle = 0; // degrees, added to the angle of every family (and turning the origins)
    double scale = 1; // multiplies origins, steps and dashes; 0, negative or not finite: nothing drawn
    double pixelsPerUnit = 1; // pixels per drawing unit at scale 1
    QColor color = Qt::black;
    QColor background = Qt::white; // an invalid colour leaves the background as it is
    bool antialiasing = false;
};

// What a rendering did; the tests and the benchmark read it.
struct RenderStats {
    bool solid = false; // the area was filled (a solid fill)
    int families = 0; // families laid out
    int filledFamilies = 0; // families drawn as an area, their lines being closer than a pixel
    int lines = 0; // lines that crossed the rectangle
    int segments = 0; // dash or solid segments drawn
    int dots = 0;
    bool capped = false; // the step budget ran out; the rest was left undrawn
};

// Draws `pattern` into `area` of the painter's device; nullptr (an unknown pattern) draws only
// the background. The painter's state is restored afterwards.
RenderStats renderPattern(QPainter& painter, const QRectF& area, const Pattern* pattern,
                          const RenderOptions& options = {});

// The same into a new image of `size` (ARGB32 premultiplied).
QImage renderPatternImage(const Pattern* pattern, const QSize& size, const RenderOptions& options = {},
                          RenderStats* stats = nullptr);

} // namespace orbi::hatch
