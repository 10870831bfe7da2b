/*
 * Builds the bytes of a small drawing file around a preview bitmap, entirely in memory. Both
 * makeDrawing overloads paint palette indexes on a Canvas, bitmapOf turns that into a headerless
 * bitmap, and drawingWith wraps the result with the version tag, the image block and a closing
 * text line that carries the title. The block stores absolute file offsets, so the order in which
 * its parts are appended must match the arithmetic that computes them.
 */
#include "platform/acadsim/dwgfile.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace orbi::acadsim {

namespace {

const std::array<quint8, 16> kStart = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                       0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
// Each byte is the complement of the byte at the same place in kStart, so the two tables must
// change together.
const std::array<quint8, 16> kEnd = {0xE0, 0xDA, 0x92, 0xF8, 0x2B, 0xC9, 0xD7, 0xD7,
                                     0x62, 0xA8, 0x35, 0xC0, 0x62, 0xBB, 0xEF, 0xD4};

// Overwrites four bytes in place without growing the array, so at + 4 must not exceed its size.
// The offset need not be aligned: 0x0D is used below.
void put32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void append32(QByteArray& b, quint32 v)
{
    char buf[4];
    qToLittleEndian(v, buf);
    b.append(buf, 4);
}
void append16(QByteArray& b, quint16 v)
{
    char buf[2];
    qToLittleEndian(v, buf);
    b.append(buf, 2);
}

constexpr int kW = kSketchWidth;
constexpr int kH = kSketchHeight;
// Bitmap rows are padded to a multiple of four bytes. A width of 96 stays 96, while 97 would give
// 100.
constexpr int kStride = (kW + 3) & ~3;

// The pixels of a preview, one palette index each, bottom row first as a bitmap keeps them.
class Canvas {
public:
    Canvas() : m_pixels(kStride * kH, char(0)) {}
    void set(int x, int y, int c)
    {
        // Clipping happens here alone, so the shapes may pass coordinates off the sheet. Rows are
        // flipped: (0, 0) at the top left lands at 63 * 96 = 6048, the start of the last stored
        // row.
        if (x >= 0 && x < kW && y >= 0 && y < kH)
            m_pixels[(kH - 1 - y) * kStride + x] = char(quint8(c));
    }
    void line(int x1, int y1, int x2, int y2, int c)
    {
        // Bresenham, both directions.
        const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
        const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
        int err = dx + dy;
        // The guard bounds the work for far-off end points to 641 steps. A line from (0, 0) to (3,
        // 1) sets (0, 0), (1, 0), (2, 1) and (3, 1), then breaks.
        for (int guard = 0; guard <= 4 * (kW + kH); ++guard) {
            set(x1, y1, c);
            if (x1 == x2 && y1 == y2)
                break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x1 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y1 += sy;
            }
        }
    }
    void circle(int cx, int cy, int r, int c, bool filled)
    {
        r = std::clamp(r, 0, kW + kH);
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x) {
                const int d = x * x + y * y;
                // An outline keeps the ring between radius r - 1 and r: for r = 3 the squared
                // distances 5 to 9. With r = 0 the ring is empty, while a filled circle still sets
                // its centre.
                if (filled ? d <= r * r : (d <= r * r && d > (r - 1) * (r - 1)))
                    set(cx + x, cy + y, c);
            }
    }
    const QByteArray& pixels() const { return m_pixels; }

private:
    QByteArray m_pixels;
};

// An 8-bit device-independent bitmap without file header, in a palette of the first AutoCAD
// colour indexes (the rest grey).
QByteArray bitmapOf(const Canvas& canvas)
{
    QByteArray dib;
    append32(dib, 40);
    append32(dib, quint32(kW));
    // A positive height declares the rows bottom-up, which is how Canvas stores them.
    append32(dib, quint32(kH));
    append16(dib, 1);
    append16(dib, 8);
    append32(dib, 0);
    append32(dib, quint32(kStride * kH));
    append32(dib, 0);
    append32(dib, 0);
    append32(dib, 256);
    append32(dib, 0);
    // palette B, G, R, 0
    const quint8 base[8][3] = {{0, 0, 0}, {255, 0, 0}, {255, 255, 0}, {0, 255, 0},
                               {0, 255, 255}, {0, 0, 255}, {255, 0, 255}, {255, 255, 255}};
    for (int i = 0; i < 256; ++i) {
        quint8 r, g, b;
        if (i < 8) {
            r = base[i][0], g = base[i][1], b = base[i][2];
        } else {
            r = g = b = quint8(i);
        }
        dib.append(char(b)).append(char(g)).append(char(r)).append(char(0));
    }
    dib.append(canvas.pixels());
    return dib;
}

// A dark sheet with a white border and a few coloured strokes, like a plan seen from afar.
QByteArray previewBitmap()
{
    Canvas c;
    for (int x = 0; x < kW; ++x) {
        c.set(x, 0, 7);
        c.set(x, kH - 1, 7);
    }
    for (int y = 0; y < kH; ++y) {
        c.set(0, y, 7);
        c.set(kW - 1, y, 7);
    }
    for (int x = 10; x < 60; ++x) {
        c.set(x, 12, 1);
        c.set(x, 44, 1);
    }
    for (int y = 12; y <= 44; ++y) {
        c.set(10, y, 1);
        c.set(59, y, 1);
    }
    for (int i = 0; i < 30; ++i)
        c.set(64 + i / 2, 14 + i, 3);
    for (int x = 20; x < 86; ++x)
        c.set(x, 54, 5);
    return bitmapOf(c);
}

QByteArray drawingWith(const QString& title, const QByteArray& bmp)
{
    QByteArray file("AC1015", 6);
    file.append(QByteArray(0x20 - 6, char(0)));
    const quint32 imageAt = quint32(file.size());
    put32(file, 0x0D, imageAt);

    const QByteArray header(80, char(0));
    file.append(reinterpret_cast<const char*>(kStart.data()), int(kStart.size()));
    const qsizetype sizeAt = file.size();
    append32(file, 0); // overall size, filled in below
    const qsizetype countAt = file.size();
    file.append(char(2)); // two entries
    // Skips the count byte and two entries of nine bytes (type, offset, size). With the count at
    // 52 the header starts at 71 and the bitmap at 151.
    const quint32 headerAt = quint32(countAt + 1 + 2 * 9);
    const quint32 bmpAt = headerAt + quint32(header.size());
    file.append(char(1));
    append32(file, headerAt);
    append32(file, quint32(header.size()));
    file.append(char(2));
    append32(file, bmpAt);
    append32(file, quint32(bmp.size()));
    file.append(header);
    file.append(bmp);
    // The size runs from the count byte to the end of the bitmap, so it is filled in before the
    // end sentinel is appended.
    put32(file, sizeAt, quint32(file.size() - countAt));
    file.append(reinterpret_cast<const char*>(kEnd.data()), int(kEnd.size()));
    file.append("\r\nDrawing stand-in of the simulated AutoCAD: ");
    file.append(title.toUtf8());
    file.append("\r\n");
    return file;
}

} // namespace

QByteArray makeDrawing(const QString& title) { return drawingWith(title, previewBitmap()); }

QByteArray makeDrawing(const QString& title, const PreviewSketch& sketch)
{
    Canvas c;
    for (const PreviewSketch::Circle& k : sketch.circles)
        c.circle(k.cx, k.cy, k.r, k.colour, k.filled);
    for (const PreviewSketch::Line& l : sketch.lines)
        c.line(l.x1, l.y1, l.x2, l.y2, l.colour);
    return drawingWith(title, bitmapOf(c));
}

} // namespace orbi::acadsim
