#pragma once
// The drawings the simulated AutoCAD makes itself: a small stand-in with a valid release-15 DWG
// header ("AC1015") and an embedded preview image (an 8-bit bitmap behind the image seeker at
// offset 0x0D, framed by the image-data sentinels), so preview readers show something. The rest
// of the file is a short text naming what made it; it holds no drawing data.
#include <QByteArray>
#include <QList>
#include <QString>

namespace orbi::acadsim {

// The picture of a new, empty drawing: a sheet with a few coloured strokes.
QByteArray makeDrawing(const QString& title);

// A preview picture of its own: strokes on a black sheet of kSketchWidth x kSketchHeight pixels
// (origin top left), in AutoCAD's first colour indexes (1 red, 2 yellow, 3 green, 4 cyan, 5 blue,
// 6 magenta, 7 white). Anything outside the sheet is cut off.
inline constexpr int kSketchWidth = 96;
inline constexpr int kSketchHeight = 64;
struct PreviewSketch {
    struct Line {
        int x1, y1, x2, y2;
        int colour;
    };
    struct Circle {
        int cx, cy, r;
        int colour;
        bool filled = false;
    };
    QList<Line> lines;
    QList<Circle> circles;
};
QByteArray makeDrawing(const QString& title, const PreviewSketch& sketch);

} // namespace orbi::acadsim
