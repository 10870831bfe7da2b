/*
 * Draws the sample pictures with QPainter and turns images into file bytes. The two ground
 * pictures scale the same sketch units to pixels, so lines and circles lie in corresponding places
 * in both. The scanned map goes through bilevelTiff, which packs the pixels and builds the TIFF by
 * hand with put16 and put32; encoded leaves colour images to Qt's own writers. Nothing here
 * touches the disk or keeps state between calls.
 */
#include "demoraster.h"

#include <QBuffer>
#include <QPainter>
#include <QtEndian>

#include <iterator>

namespace orbi::demo {

namespace {

// Pixels per sketch unit: a plot 12 units wide is 120 pixels on the map and 60 in the aerial view.
constexpr int kMapScale = 10;
constexpr int kAerialScale = 5;

// Keyed by the colour numbers of the sketches; one without an entry, such as the 7 of the sheet
// frame, becomes grey.
QColor aerialColour(int aci)
{
    switch (aci) {
    case 1: return QColor(168, 74, 58);   // roofs
    case 3: return QColor(96, 140, 64);   // meadows
    case 5: return QColor(70, 110, 150);  // water
    case 6: return QColor(190, 160, 120); // yards
    case 8: return QColor(120, 120, 116); // roads
    default: return QColor(150, 150, 140);
    }
}

// Low byte first on any host, to match the II mark at the start of the TIFF: 42 goes out as 2A 00.
void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

QImage scannedMap(const acadsim::PreviewSketch& sketch)
{
    QImage image(acadsim::kSketchWidth * kMapScale, acadsim::kSketchHeight * kMapScale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Without smoothing the strokes have no grey edge pixels, so the threshold at the end has
    // nothing to thin or thicken.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 3));
    for (const auto& l : sketch.lines)
        p.drawLine(l.x1 * kMapScale, l.y1 * kMapScale, l.x2 * kMapScale, l.y2 * kMapScale);
    p.setPen(QPen(Qt::black, 2));
    for (const auto& c : sketch.circles)
        p.drawEllipse(QPoint(c.cx * kMapScale, c.cy * kMapScale), c.r * kMapScale, c.r * kMapScale);
    // The parcels of a cadastral map: a fine grid of boundaries over the whole sheet.
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // 120 pixels are 12 sketch units; starting at half a step keeps the grid off the sheet's edge.
    for (int x = 60; x < image.width(); x += 120)
        p.drawLine(x, 0, x, image.height());
    for (int y = 80; y < image.height(); y += 160)
        p.drawLine(0, y, image.width(), y);
    p.end();
    return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
}

QImage aerialView(const acadsim::PreviewSketch& sketch)
{
    QImage image(acadsim::kSketchWidth * kAerialScale, acadsim::kSketchHeight * kAerialScale, QImage::Format_RGB32);
    image.fill(QColor(108, 132, 80));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& l : sketch.lines) {
        // Roads are drawn wider. Later lines cover earlier ones, so the sketch's order decides at
        // crossings.
        p.setPen(QPen(aerialColour(l.colour), l.colour == 8 ? 6 : 4));
        p.drawLine(l.x1 * kAerialScale, l.y1 * kAerialScale, l.x2 * kAerialScale, l.y2 * kAerialScale);
    }
    p.setPen(Qt::NoPen);
    for (const auto& c : sketch.circles) {
        p.setBrush(QColor(52, 86, 40));
        p.drawEllipse(QPoint(c.cx * kAerialScale, c.cy * kAerialScale), c.r * kAerialScale, c.r * kAerialScale);
    }
    p.end();
    return image;
}

QByteArray bilevelTiff(const QImage& source)
{
    // A monochrome QImage may map bit 0 to black or to white through its colour table; going by
    // RGB makes the result independent of that.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const quint32 width = quint32(image.width());
    const quint32 height = quint32(image.height());
    // Rows are padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes.
    const quint32 rowBytes = (width + 7) / 8;
    QByteArray pixels(int(rowBytes * height), '\0');
    for (quint32 y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(int(y)));
        for (quint32 x = 0; x < width; ++x)
            if (qGray(line[x]) < 128)
                pixels[int(y * rowBytes + x / 8)] = char(uchar(pixels.at(int(y * rowBytes + x / 8))) | (0x80u >> (x % 8)));
    }

    // Header, pixels, the two resolutions, then the one directory.
    QByteArray out("II", 2);
    put16(out, 42);
    // The directory's offset goes out before the data, so positions are worked out from sizes: 8
    // bytes of header, the pixels, two fractions of 8 bytes each. A block added in between must be
    // counted here too.
    const quint32 pixelsAt = 8;
    const quint32 resolutionAt = pixelsAt + quint32(pixels.size());
    const quint32 directoryAt = resolutionAt + 16;
    put32(out, directoryAt);
    out += pixels;
    for (int i = 0; i < 2; ++i) {
        put32(out, 200);
        put32(out, 1);
    }
    struct Entry {
        quint16 tag, type;
        quint32 value;
    };
    constexpr quint16 kShort = 3, kLong = 4, kRational = 5;
    // Tags must stay in ascending order. All rows form one strip, so its offset and byte count are
    // single values that fit into their entries.
    const Entry entries[] = {
        {256, kLong, width},           {257, kLong, height},           {258, kShort, 1},
        {259, kShort, 1},              {262, kShort, 0},               {273, kLong, pixelsAt},
        {277, kShort, 1},              {278, kLong, height},           {279, kLong, quint32(pixels.size())},
        {282, kRational, resolutionAt}, {283, kRational, resolutionAt + 8}, {296, kShort, 2},
    };
    put16(out, quint16(std::size(entries)));
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, 1);
        // A short value stands in the first two bytes of the value field.
        if (e.type == kShort) {
            put16(out, quint16(e.value));
            put16(out, 0);
        } else {
            put32(out, e.value);
        }
    }
    put32(out, 0);
    return out;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save may leave part of the data in the buffer, so an empty array is returned
    // instead.
    if (!image.save(&buffer, format, 85))
        return {};
    return bytes;
}

QImage wizardPicture()
{
    QImage image(170, 136, QImage::Format_RGB32);
    image.fill(QColor(236, 240, 244));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A folder with sheets in it.
    p.setPen(QPen(QColor(120, 96, 40), 2));
    p.setBrush(QColor(232, 196, 110));
    p.drawRect(14, 56, 96, 66);
    p.setBrush(QColor(250, 250, 246));
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawRect(24, 40, 78, 58);
    p.drawRect(32, 32, 78, 58);
    // On the top sheet: plots along a road.
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.drawLine(36, 62, 106, 62);
    p.setPen(QPen(QColor(200, 60, 50), 1));
    for (int x = 40; x < 100; x += 16)
        p.drawRect(x, 40, 11, 16);
    p.setPen(QPen(QColor(40, 140, 70), 1));
    for (int x = 40; x < 100; x += 16)
        p.drawRect(x, 68, 11, 16);
    // Painted after the sheets, so that the folder's front covers them from y = 78 down, including
    // part of the lower plots.
    p.setPen(QPen(QColor(120, 96, 40), 2));
    p.setBrush(QColor(240, 206, 120));
    p.drawRect(14, 78, 96, 44);
    // A compass rose.
    const QPointF c(136, 40);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 20, 20);
    p.setBrush(QColor(200, 60, 50));
    p.drawPolygon(QPolygonF({c + QPointF(0, -24), c + QPointF(5, 0), c + QPointF(-5, 0)}));
    p.setBrush(QColor(90, 90, 90));
    p.drawPolygon(QPolygonF({c + QPointF(0, 24), c + QPointF(5, 0), c + QPointF(-5, 0)}));
    // A new sheet with a plus.
    p.setPen(QPen(QColor(40, 110, 180), 3));
    p.drawLine(136, 88, 136, 116);
    p.drawLine(122, 102, 150, 102);
    p.end();
    return image;
}

} // namespace orbi::demo
