#include "platform/acadsim/dwgfile.h"

#include <QtEndian>

#include <array>

namespace orbi::acadsim {

namespace {

const std::array<quint8, 16> kStart = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                       0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
const std::array<quint8, 16> kEnd = {0xE0, 0xDA, 0x92, 0xF8, 0x2B, 0xC9, 0xD7, 0xD7,
                                     0x62, 0xA8, 0x35, 0xC0, 0x62, 0xBB, 0xEF, 0xD4};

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

// An 8-bit device-independent bitmap without file header: a dark sheet with a white border and a
// few coloured strokes, like a plan seen from afar.
QByteArray previewBitmap()
{
    const int w = 96, h = 64;
    const int stride = (w + 3) & ~3;
    QByteArray dib;
    append32(dib, 40);
    append32(dib, quint32(w));
    append32(dib, quint32(h));
    append16(dib, 1);
    append16(dib, 8);
    append32(dib, 0);
    append32(dib, quint32(stride * h));
    append32(dib, 0);
    append32(dib, 0);
    append32(dib, 256);
    append32(dib, 0);
    // palette B, G, R, 0: the first AutoCAD colour indexes, the rest grey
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
    QByteArray pixels(stride * h, char(0));
    auto set = [&](int x, int y, quint8 c) {
        if (x >= 0 && x < w && y >= 0 && y < h)
            pixels[(h - 1 - y) * stride + x] = char(c);
    };
    for (int x = 0; x < w; ++x) {
        set(x, 0, 7);
        set(x, h - 1, 7);
    }
    for (int y = 0; y < h; ++y) {
        set(0, y, 7);
        set(w - 1, y, 7);
    }
    for (int x = 10; x < 60; ++x) {
        set(x, 12, 1);
        set(x, 44, 1);
    }
    for (int y = 12; y <= 44; ++y) {
        set(10, y, 1);
        set(59, y, 1);
    }
    for (int i = 0; i < 30; ++i)
        set(64 + i / 2, 14 + i, 3);
    for (int x = 20; x < 86; ++x)
        set(x, 54, 5);
    dib.append(pixels);
    return dib;
}

} // namespace

QByteArray makeDrawing(const QString& title)
{
    QByteArray file("AC1015", 6);
    file.append(QByteArray(0x20 - 6, char(0)));
    const quint32 imageAt = quint32(file.size());
    put32(file, 0x0D, imageAt);

    const QByteArray header(80, char(0));
    const QByteArray bmp = previewBitmap();
    file.append(reinterpret_cast<const char*>(kStart.data()), int(kStart.size()));
    const qsizetype sizeAt = file.size();
    append32(file, 0); // overall size, filled in below
    const qsizetype countAt = file.size();
    file.append(char(2)); // two entries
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
    put32(file, sizeAt, quint32(file.size() - countAt));
    file.append(reinterpret_cast<const char*>(kEnd.data()), int(kEnd.size()));
    file.append("\r\nDrawing stand-in of the simulated AutoCAD: ");
    file.append(title.toUtf8());
    file.append("\r\n");
    return file;
}

} // namespace orbi::acadsim
