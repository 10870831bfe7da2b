#pragma once
// Drawings whose preview is a large picture that is small on disk: PNGs written a row at a time
// (nothing of their decoded size is ever held here) and bitmaps, each in a release-18 DWG image
// section. The pictures are red in their left half and blue in their right half.
#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <QtGlobal>

#include <png.h>

#include "../../support/procstatus.h"

#include <cstring>
#include <vector>

namespace orbi::preview::testing {

// PNG colour types as libpng names them: PNG_COLOR_TYPE_RGB, _PALETTE, _GRAY_ALPHA, ...
inline QByteArray largePng(int width, int height, int colourType = PNG_COLOR_TYPE_RGB, int depth = 8,
                           bool interlaced = false)
{
    QByteArray out;
    // The pictures are well formed: an error of the writer is one of the test.
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp, png_const_charp why) { qFatal("libpng: %s", why); }, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t len) {
            static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), qsizetype(len));
        },
        nullptr);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{255, 0, 0}, {0, 0, 255}};
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    // Bytes a pixel (or pixels a byte below 8 bits) in the stored form.
    const int channels = colourType == PNG_COLOR_TYPE_RGB         ? 3
                         : colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                   : 1;
    const size_t rowBytes = (size_t(width) * channels * depth + 7) / 8;
    std::vector<png_byte> row(rowBytes, 0);
    for (int x = 0; x < width; ++x) {
        const bool left = x < width / 2;
        const auto put = [&](int channel, int value) {
            const size_t bit = (size_t(x) * channels + channel) * depth;
            if (depth == 16) {
                row[bit / 8] = png_byte(value);
                row[bit / 8 + 1] = png_byte(value);
            } else if (depth == 8) {
                row[bit / 8] = png_byte(value);
            } else {
                row[bit / 8] |= png_byte((value & ((1 << depth) - 1)) << (8 - depth - bit % 8));
            }
        };
        switch (colourType) {
        case PNG_COLOR_TYPE_PALETTE: put(0, left ? 0 : 1); break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: // grey: dark left, light right
            put(0, left ? 0x20 : 0xE0);
            put(1, 0xFF);
            break;
        default:
            put(0, left ? 0xFF : 0);
            put(1, 0);
            put(2, left ? 0 : 0xFF);
            if (channels == 4)
                put(3, 0xFF);
        }
    }
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A bitmap without its file header: 40-byte header, a two-colour palette (red, blue) and rows of
// `bits` (1, 4 or 8) bits, or the same as RLE8 runs (`rle`, 8 bits only).
inline QByteArray largeDib(int width, int height, int bits, bool rle = false)
{
    QByteArray dib(40, '\0');
    const auto put32 = [&](qsizetype at, quint32 v) { qToLittleEndian(v, dib.data() + at); };
    put32(0, 40);
    put32(4, quint32(width));
    put32(8, quint32(height));
    qToLittleEndian<quint16>(1, dib.data() + 12);
    qToLittleEndian<quint16>(quint16(bits), dib.data() + 14);
    put32(16, rle ? 1 : 0);
    put32(32, 2);
    dib.append("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8); // BGRA: red, blue
    if (rle) {
        QByteArray line;
        for (int left = width / 2, right = width - width / 2; left > 0 || right > 0;) {
            const int n = qMin(left > 0 ? left : right, 255);
            line.append(char(n)).append(left > 0 ? '\0' : '\1');
            (left > 0 ? left : right) -= n;
        }
        line.append('\0').append('\0');
        for (int y = 0; y < height; ++y)
            dib.append(line);
        dib.append('\0').append('\1');
        return dib;
    }
    const qsizetype stride = ((qsizetype(width) * bits + 31) / 32) * 4;
    QByteArray row(stride, '\0');
    for (int x = width / 2; x < width; ++x)
        row[x * bits / 8] = char(row[x * bits / 8] | (1 << (8 - bits - (x * bits) % 8)));
    for (int y = 0; y < height; ++y)
        dib.append(row);
    return dib;
}

// A release-18 DWG whose image section holds the one picture (6 PNG, 2 bitmap).
inline QByteArray dwgWithPicture(const QByteArray& picture, quint8 code)
{
    static const char kSentinel[16] = {'\x1F', '\x25', '\x6D', '\x07', '\xD4', '\x36', '\x28', '\x28',
                                       '\x9D', '\x57', '\xCA', '\x3F', '\x9D', '\x44', '\x10', '\x2B'};
    QByteArray b("AC1018");
    b.append(0x20 - b.size(), '\0');
    const quint32 section = 0x20, pictureAt = section + 16 + 4 + 1 + 9;
    qToLittleEndian<quint32>(section, b.data() + 0x0D);
    b.append(kSentinel, 16);
    char buf[4];
    qToLittleEndian<quint32>(quint32(1 + 9 + picture.size()), buf);
    b.append(buf, 4);
    b.append(char(1));
    b.append(char(code));
    qToLittleEndian<quint32>(pictureAt, buf);
    b.append(buf, 4);
    qToLittleEndian<quint32>(quint32(picture.size()), buf);
    b.append(buf, 4);
    b.append(picture);
    return b;
}

using orbi::test::resetPeak;
using orbi::test::statusKb;

} // namespace orbi::preview::testing
