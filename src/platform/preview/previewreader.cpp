// The reader of the preview images inside drawing files. Every read is checked against the size
// of the file first: a damaged file gives a clear Invalid result, never a read past its end.
#include "platform/preview/drawingpreview.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

namespace orbi::preview {

namespace {

// An image larger than this is no thumbnail: the file is damaged (and we allocate nothing for it).
constexpr qint64 kMaxImageBytes = 32 * 1024 * 1024;
constexpr qint64 kMaxImageSide = 8192;
// The most a compressed picture may unpack to; unpacking is what its reading costs (some 30 ms for
// this much), whatever size it is shown at. Real previews stay far below it.
constexpr qint64 kMaxDecodedBytes = 16 * 1024 * 1024;
// DXF lines are short; a longer one means the file is not what it claims to be.
constexpr qsizetype kMaxDxfLine = 1024 * 1024;

const std::array<quint8, 16> kStartSentinel = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                               0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};

enum ImageCode : quint8 { kHeaderData = 1, kBmp = 2, kWmf = 3, kPng = 6 };

// Random access to the bytes of a drawing, bounded by its size.
class Source {
public:
    virtual ~Source() = default;
    virtual qint64 size() const = 0;
    // Exactly len bytes at pos, or false (also when the range leaves the file).
    virtual bool read(qint64 pos, qint64 len, QByteArray& out) = 0;

protected:
    bool inside(qint64 pos, qint64 len) const { return pos >= 0 && len >= 0 && pos <= size() && len <= size() - pos; }
};

class MemorySource final : public Source {
public:
    explicit MemorySource(const QByteArray& bytes) : m_bytes(bytes) {}
    qint64 size() const override { return m_bytes.size(); }
    bool read(qint64 pos, qint64 len, QByteArray& out) override
    {
        if (!inside(pos, len))
            return false;
        out = m_bytes.mid(pos, len);
        return true;
    }

private:
    const QByteArray& m_bytes;
};

class FileSource final : public Source {
public:
    explicit FileSource(QFile& file) : m_file(file), m_size(file.size()) {}
    qint64 size() const override { return m_size; }
    bool read(qint64 pos, qint64 len, QByteArray& out) override
    {
        if (!inside(pos, len) || !m_file.seek(pos))
            return false;
        out = m_file.read(len);
        return out.size() == len;
    }

private:
    QFile& m_file;
    qint64 m_size;
};

PreviewResult invalid(const QString& why)
{
    PreviewResult r;
    r.status = PreviewResult::Status::Invalid;
    r.error = why;
    return r;
}

PreviewResult noPreview(const QString& why = {})
{
    PreviewResult r;
    r.status = PreviewResult::Status::NoPreview;
    r.error = why;
    return r;
}

const QString kDamagedImage = QStringLiteral("Das Vorschaubild der Zeichnung ist beschädigt");

// ---- the size a picture is read at ----------------------------------------------------------------
//
// A picture no larger than its sampling size is decoded whole and reduced to its bound. A larger
// one is sampled while it is decoded, at up to four points per shown pixel each way (enough for
// the strokes of a drawing to survive the reduction), and only the samples are kept; they are
// then reduced to the bound by averaging.

constexpr int kSamplesPerPixel = 4;
constexpr int kMaxSampledSide = 2048;

// `picture` reduced to fit into `limit` with its aspect kept; never below one pixel.
QSize fitted(QSize picture, QSize limit)
{
    if (picture.width() <= limit.width() && picture.height() <= limit.height())
        return picture;
    return picture.scaled(limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QSize boundOf(QSize bound)
{
    // An empty or absurd bound reads at the default size.
    if (bound.width() <= 0 || bound.height() <= 0)
        return kDefaultPreviewBound;
    return bound.boundedTo(QSize(int(kMaxImageSide), int(kMaxImageSide)));
}

QSize samplingSize(QSize picture, QSize bound)
{
    const QSize limit(qMin(bound.width() * kSamplesPerPixel, kMaxSampledSide),
                      qMin(bound.height() * kSamplesPerPixel, kMaxSampledSide));
    return fitted(picture, limit);
}

// The source position of each of `count` samples spread over `side` pixels (at their centres).
std::vector<int> samplePositions(qint64 side, int count)
{
    std::vector<int> at(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        at[size_t(i)] = int(qMin<qint64>(side - 1, ((2 * qint64(i) + 1) * side) / (2 * qint64(count))));
    return at;
}

// For each of `side` source positions the sample it feeds, or -1.
std::vector<int> sampleOfPosition(qint64 side, const std::vector<int>& positions)
{
    std::vector<int> of(size_t(side), -1);
    for (size_t i = 0; i < positions.size(); ++i)
        of[size_t(positions[i])] = int(i);
    return of;
}

PreviewResult image(QImage img, QSize picture, QSize bound)
{
    if (img.isNull())
        return invalid(kDamagedImage);
    const QSize shown = fitted(img.size(), bound);
    if (shown != img.size()) {
        // Averaging works on whole pixels; an indexed picture is converted first.
        if (img.depth() < 32)
            img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        img = img.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    PreviewResult r;
    r.status = PreviewResult::Status::Image;
    r.image = std::move(img);
    r.pictureSize = picture;
    return r;
}

quint32 le32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// ---- images ---------------------------------------------------------------------------------------

// A bitmap without its file header, given one and handed to the image reader.
QImage decodeDib(const QByteArray& dib, qint64 pixelsAt)
{
    QByteArray file;
    file.reserve(14 + dib.size());
    file.append("BM", 2);
    char buf[4];
    qToLittleEndian<quint32>(quint32(14 + dib.size()), buf);
    file.append(buf, 4);
    file.append(4, '\0');
    qToLittleEndian<quint32>(quint32(14 + pixelsAt), buf);
    file.append(buf, 4);
    file.append(dib);
    return QImage::fromData(file, "BMP");
}

// An uncompressed bitmap (whose rows were checked to be there) reduced to the samples: the same
// header, masks and palette, with the sampled pixels in rows of the same depth.
QByteArray sampledDib(const QByteArray& dib, quint32 headerSize, int bits, qint64 pixelsAt, QSize picture,
                      QSize sampled)
{
    const qint64 stride = ((qint64(picture.width()) * bits + 31) / 32) * 4;
    const qint64 newStride = ((qint64(sampled.width()) * bits + 31) / 32) * 4;
    QByteArray out = dib.left(pixelsAt);
    if (headerSize == 12) {
        qToLittleEndian<quint16>(quint16(sampled.width()), out.data() + 4);
        qToLittleEndian<quint16>(quint16(sampled.height()), out.data() + 6);
    } else {
        const bool topDown = qint32(le32(dib, 8)) < 0;
        qToLittleEndian<qint32>(sampled.width(), out.data() + 4);
        qToLittleEndian<qint32>(topDown ? -sampled.height() : sampled.height(), out.data() + 8);
        qToLittleEndian<quint32>(quint32(newStride * sampled.height()), out.data() + 20);
    }
    const std::vector<int> xs = samplePositions(picture.width(), sampled.width());
    const std::vector<int> ys = samplePositions(picture.height(), sampled.height());
    const qsizetype rowsAt = out.size();
    out.resize(rowsAt + newStride * sampled.height(), '\0');
    const auto* src = reinterpret_cast<const uchar*>(dib.constData() + pixelsAt);
    auto* dst = reinterpret_cast<uchar*>(out.data() + rowsAt);
    for (int j = 0; j < sampled.height(); ++j) {
        const uchar* from = src + stride * ys[size_t(j)];
        uchar* to = dst + newStride * j;
        for (int i = 0; i < sampled.width(); ++i) {
            const qint64 x = xs[size_t(i)];
            if (bits >= 8) {
                const int n = bits / 8;
                std::memcpy(to + qint64(i) * n, from + x * n, size_t(n));
            } else {
                // 1 or 4 bits a pixel, the leftmost in the high bits of a byte.
                const int perByte = 8 / bits;
                const int value = (from[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & ((1 << bits) - 1);
                to[i / perByte] |= uchar(value << ((perByte - 1 - i % perByte) * bits));
            }
        }
    }
    return out;
}

// A run-length compressed bitmap (RLE8, or RLE4 when `nibbles`) decoded into the samples only,
// as an uncompressed 8-bit bitmap with the same palette. Every byte is read within the bitmap.
QByteArray sampledRleDib(const QByteArray& dib, bool nibbles, qint64 pixelsAt, qint64 colors, QSize picture,
                         QSize sampled)
{
    const qint64 newStride = ((qint64(sampled.width()) + 3) / 4) * 4;
    QByteArray out(40, '\0');
    std::memcpy(out.data(), dib.constData(), 40);
    qToLittleEndian<quint32>(40, out.data());
    qToLittleEndian<qint32>(sampled.width(), out.data() + 4);
    qToLittleEndian<qint32>(sampled.height(), out.data() + 8);
    qToLittleEndian<quint16>(1, out.data() + 12);
    qToLittleEndian<quint16>(8, out.data() + 14);
    qToLittleEndian<quint32>(0, out.data() + 16);
    qToLittleEndian<quint32>(quint32(newStride * sampled.height()), out.data() + 20);
    qToLittleEndian<quint32>(quint32(colors), out.data() + 32);
    qToLittleEndian<quint32>(0, out.data() + 36);
    out.append(dib.mid(pixelsAt - colors * 4, colors * 4));
    const qsizetype rowsAt = out.size();
    out.resize(rowsAt + newStride * sampled.height(), '\0');
    auto* dst = reinterpret_cast<uchar*>(out.data() + rowsAt);

    // Rows are stored bottom up, as in the samples' bitmap.
    const std::vector<int> sampleOfY =
        sampleOfPosition(picture.height(), samplePositions(picture.height(), sampled.height()));
    const auto* p = reinterpret_cast<const uchar*>(dib.constData());
    const qint64 end = dib.size();
    qint64 at = pixelsAt;
    qint64 x = 0, y = 0;
    const std::vector<int> xs = samplePositions(picture.width(), sampled.width());
    // The pixels from x on, n of them, given by `index(k)`: only those sampled are looked at.
    const auto draw = [&](qint64 n, const auto& index) {
        if (y < picture.height() && sampleOfY[size_t(y)] >= 0) {
            uchar* to = dst + newStride * sampleOfY[size_t(y)];
            for (auto i = std::lower_bound(xs.begin(), xs.end(), x); i != xs.end() && *i < x + n; ++i)
                to[i - xs.begin()] = uchar(index(*i - x));
        }
        x += n;
    };
    while (at + 2 <= end && y < picture.height()) {
        const int count = p[at], value = p[at + 1];
        at += 2;
        if (count > 0) {
            draw(count, [&](qint64 k) { return nibbles ? (k % 2 ? value & 0x0F : value >> 4) : value; });
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 2 > end)
                return {};
            x += p[at];
            y += p[at + 1];
            at += 2;
        } else {
            // Literal pixels, padded to a whole number of 16-bit words.
            const qint64 bytes = nibbles ? (value + 1) / 2 : value;
            if (at + bytes > end)
                return {};
            const uchar* literal = p + at;
            draw(value, [&](qint64 k) { return nibbles ? (k % 2 ? literal[k / 2] & 0x0F : literal[k / 2] >> 4) : literal[k]; });
            at += bytes + (bytes % 2);
        }
    }
    return out;
}

// A device-independent bitmap without its file header (as both formats store it): checked
// against its own length, then handed to the image reader whole or, when it is larger than it is
// shown, reduced to its samples first.
PreviewResult fromDib(const QByteArray& dib, QSize bound)
{
    if (dib.size() < 12)
        return invalid(kDamagedImage);
    const quint32 headerSize = le32(dib, 0);
    qint64 width = 0, height = 0;
    quint16 bits = 0;
    quint32 compression = 0, colorsUsed = 0;
    qint64 paletteEntry = 4;
    if (headerSize == 12) { // OS/2 core header
        width = le16(dib, 4);
        height = le16(dib, 6);
        bits = le16(dib, 10);
        paletteEntry = 3;
    } else if (headerSize >= 40 && headerSize <= 124 && dib.size() >= 40) {
        width = qint32(le32(dib, 4));
        height = qint32(le32(dib, 8));
        bits = le16(dib, 14);
        compression = le32(dib, 16);
        colorsUsed = le32(dib, 32);
    } else {
        return invalid(kDamagedImage);
    }
    if (headerSize > quint32(dib.size()))
        return invalid(kDamagedImage);
    const qint64 rows = height < 0 ? -height : height;
    if (width <= 0 || rows == 0 || width > kMaxImageSide || rows > kMaxImageSide)
        return invalid(kDamagedImage);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return invalid(kDamagedImage);

    qint64 colors = colorsUsed;
    if (bits <= 8) {
        if (colors == 0)
            colors = qint64(1) << bits;
        if (colors > (qint64(1) << bits))
            return invalid(kDamagedImage);
    } else if (colors > 256) {
        return invalid(kDamagedImage);
    }
    qint64 masks = 0;
    if (headerSize == 40 && compression == 3) // BI_BITFIELDS: three masks follow the header
        masks = 12;
    else if (headerSize == 40 && compression == 6) // BI_ALPHABITFIELDS
        masks = 16;
    const qint64 pixelsAt = qint64(headerSize) + masks + colors * paletteEntry;
    if (pixelsAt > dib.size())
        return invalid(kDamagedImage);
    // Uncompressed rows must all be there; the compressed forms are checked by the image reader,
    // which never reads outside the buffer it is given.
    if (compression == 0 || compression == 3 || compression == 6) {
        const qint64 stride = ((width * bits + 31) / 32) * 4;
        if (stride * rows > dib.size() - pixelsAt)
            return invalid(kDamagedImage);
    }

    const QSize picture{int(width), int(rows)};
    const QSize sampled = samplingSize(picture, bound);
    if (sampled == picture)
        return image(decodeDib(dib, pixelsAt), picture, bound);
    QByteArray small;
    if (compression == 0 || compression == 3 || compression == 6)
        small = sampledDib(dib, headerSize, bits, pixelsAt, picture, sampled);
    else if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4))
        small = sampledRleDib(dib, compression == 2, pixelsAt, colors, picture, sampled);
    if (small.isEmpty())
        return invalid(kDamagedImage);
    const qint64 smallPixelsAt = compression == 0 || compression == 3 || compression == 6 ? pixelsAt : 40 + colors * 4;
    return image(decodeDib(small, smallPixelsAt), picture, bound);
}

// libpng reports errors by a long jump back to the function that read; nothing with a destructor
// lives in the functions it jumps out of.
struct PngInput {
    const uchar* data;
    size_t size;
    size_t at;
};

void pngReadData(png_structp png, png_bytep out, size_t len)
{
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (len > in->size - in->at)
        png_error(png, "cut");
    std::memcpy(out, in->data + in->at, len);
    in->at += len;
}

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

struct PngSampling {
    int width, height;            // of the picture
    const int* sampleOfY;         // per picture row: its sample row, or -1
    const int* xs;                // per sample column: its picture column
    int columns;                  // sample columns
    uchar* row;                   // one picture row as stored (at most 8 bytes a pixel)
    uchar* samples;               // the sample rows, RGBA
    qsizetype samplesStride;
};

// The Adam7 passes: which rows and columns each one carries.
constexpr int kPassRowStart[7] = {0, 0, 4, 0, 2, 0, 1}, kPassRowStep[7] = {8, 8, 8, 4, 4, 2, 2};
constexpr int kPassColStart[7] = {0, 4, 0, 2, 0, 1, 0}, kPassColStep[7] = {8, 8, 4, 4, 2, 2, 1};

// The stored form of a PNG's pixels. Rows are taken as stored (libpng's conversions would work on
// every pixel of every row); only the sampled pixels are converted, here.
struct PngForm {
    int type = 0, depth = 8;
    png_colorp palette = nullptr;
    int paletteSize = 0;
    png_bytep alphas = nullptr; // palette transparency
    int alphaCount = 0;
    png_color_16p transparent = nullptr; // the transparent grey or colour
};

// The pixel at x of a stored row as 8-bit RGBA.
void pngPixel(const uchar* row, qint64 x, const PngForm& f, uchar* out)
{
    const int d = f.depth;
    // Channel c of pixel x with n channels: its stored value and that value in 8 bits.
    const auto value = [&](int n, int c) -> int {
        const qint64 bit = (x * n + c) * d;
        if (d == 16)
            return (row[bit / 8] << 8) | row[bit / 8 + 1];
        if (d == 8)
            return row[bit / 8];
        return (row[bit / 8] >> (8 - d - bit % 8)) & ((1 << d) - 1);
    };
    const auto eight = [d](int v) { return d == 16 ? v >> 8 : d == 8 ? v : v * 255 / ((1 << d) - 1); };
    switch (f.type) {
    case PNG_COLOR_TYPE_GRAY: {
        const int v = value(1, 0);
        out[0] = out[1] = out[2] = uchar(eight(v));
        out[3] = f.transparent && f.transparent->gray == v ? 0 : 0xFF;
        break;
    }
    case PNG_COLOR_TYPE_RGB: {
        const int r = value(3, 0), g = value(3, 1), b = value(3, 2);
        out[0] = uchar(eight(r));
        out[1] = uchar(eight(g));
        out[2] = uchar(eight(b));
        out[3] = f.transparent && f.transparent->red == r && f.transparent->green == g && f.transparent->blue == b ? 0 : 0xFF;
        break;
    }
    case PNG_COLOR_TYPE_PALETTE: {
        // An index past the palette shows black, as image readers do.
        const int i = value(1, 0);
        const png_color c = i < f.paletteSize ? f.palette[i] : png_color{0, 0, 0};
        out[0] = c.red;
        out[1] = c.green;
        out[2] = c.blue;
        out[3] = i < f.alphaCount ? f.alphas[i] : 0xFF;
        break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        out[0] = out[1] = out[2] = uchar(eight(value(2, 0)));
        out[3] = uchar(eight(value(2, 1)));
        break;
    default: // RGB with alpha
        for (int c = 0; c < 4; ++c)
            out[c] = uchar(eight(value(4, c)));
        break;
    }
}

bool pngReadSamples(png_structp png, png_infop info, const PngSampling& s)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    if (png_get_image_width(png, info) != png_uint_32(s.width) || png_get_image_height(png, info) != png_uint_32(s.height))
        return false;
    PngForm f;
    f.type = png_get_color_type(png, info);
    f.depth = png_get_bit_depth(png, info);
    if (f.type == PNG_COLOR_TYPE_PALETTE && !png_get_PLTE(png, info, &f.palette, &f.paletteSize))
        return false;
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_get_tRNS(png, info, &f.alphas, &f.alphaCount, &f.transparent);
    if (f.type != PNG_COLOR_TYPE_PALETTE)
        f.alphaCount = 0;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) > size_t(s.width) * 8)
        return false;
    const bool interlaced = passes > 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < s.height; ++y) {
            const int sy = s.sampleOfY[y];
            const bool inPass = !interlaced || (y >= kPassRowStart[pass] && (y - kPassRowStart[pass]) % kPassRowStep[pass] == 0);
            // Rows nobody samples are decoded (the next one may build on them) but not kept.
            if (sy < 0 || !inPass) {
                png_read_row(png, nullptr, nullptr);
                continue;
            }
            png_read_row(png, s.row, nullptr);
            uchar* to = s.samples + s.samplesStride * sy;
            for (int i = 0; i < s.columns; ++i) {
                const int x = s.xs[i];
                if (interlaced && (x < kPassColStart[pass] || (x - kPassColStart[pass]) % kPassColStep[pass] != 0))
                    continue;
                pngPixel(s.row, x, f, to + qsizetype(i) * 4);
            }
        }
    }
    return true;
}

// A PNG decoded a row at a time, keeping only the samples: one stored row and the samples are all
// it holds.
QImage sampledPng(const QByteArray& bytes, QSize picture, QSize sampled)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    PngInput input{reinterpret_cast<const uchar*>(bytes.constData()), size_t(bytes.size()), 0};
    png_set_read_fn(png, &input, pngReadData);

    QImage samples(sampled, QImage::Format_RGBA8888);
    std::vector<uchar> row(size_t(picture.width()) * 8);
    const std::vector<int> xs = samplePositions(picture.width(), sampled.width());
    const std::vector<int> sampleOfY = sampleOfPosition(picture.height(), samplePositions(picture.height(), sampled.height()));
    bool ok = !samples.isNull();
    if (ok) {
        samples.fill(Qt::transparent);
        const PngSampling s{picture.width(), picture.height(), sampleOfY.data(), xs.data(), sampled.width(),
                            row.data(), samples.bits(), samples.bytesPerLine()};
        ok = pngReadSamples(png, info, s);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok ? samples : QImage();
}

PreviewResult fromPng(const QByteArray& png, QSize bound)
{
    static const char kSignature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).
    if (png.size() < 33 || std::memcmp(png.constData(), kSignature, 8) != 0
        || std::memcmp(png.constData() + 12, "IHDR", 4) != 0)
        return invalid(kDamagedImage);
    const qint64 width = qFromBigEndian<quint32>(png.constData() + 16);
    const qint64 height = qFromBigEndian<quint32>(png.constData() + 20);
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return invalid(kDamagedImage);
    // Decoding costs time in proportion to the rows the picture stores, however small it is shown:
    // a thumbnail whose rows hold more than kMaxDecodedBytes is passed over before any of them is
    // read. The drawing itself is sound, so it is shown as one without a preview (error says why),
    // not as a broken file: a folder of such drawings would otherwise bring a box for each.
    static const QHash<int, int> kChannels = {{0, 1}, {2, 3}, {3, 1}, {4, 2}, {6, 4}};
    const int depth = quint8(png.at(24)), channels = kChannels.value(quint8(png.at(25)), 4);
    if ((((width * channels * depth + 7) / 8) + 1) * height > kMaxDecodedBytes)
        return noPreview(QStringLiteral("Das Vorschaubild der Zeichnung ist zu groß"));
    const QSize picture{int(width), int(height)};
    const QSize sampled = samplingSize(picture, bound);
    if (sampled == picture)
        return image(QImage::fromData(png, "PNG"), picture, bound);
    return image(sampledPng(png, picture, sampled), picture, bound);
}

// ---- DWG ------------------------------------------------------------------------------------------

// "AC" and four characters: "AC1015", also the early "AC2.10".
bool isDwgVersion(const QByteArray& head)
{
    if (head.size() < 6 || !head.startsWith("AC"))
        return false;
    for (int i = 2; i < 6; ++i) {
        const char c = head.at(i);
        if (!((c >= '0' && c <= '9') || c == '.'))
            return false;
    }
    return true;
}

PreviewResult readDwg(Source& src, const QByteArray& head, QSize bound)
{
    bool numeric = false;
    const int release = head.mid(2, 4).toInt(&numeric);
    // Releases before R13 keep no image section of this form.
    if (!numeric || release < 1012)
        return noPreview();
    QByteArray b;
    if (!src.read(0, 0x11, b))
        return invalid(QStringLiteral("Der Dateikopf der Zeichnung ist unvollständig"));
    const qint64 at = le32(b, 0x0D);
    if (at == 0)
        return noPreview();
    // Sentinel, overall size, entry count.
    if (!src.read(at, 16 + 4 + 1, b))
        return invalid(QStringLiteral("Der Bildbereich der Zeichnung liegt hinter dem Dateiende"));
    if (std::memcmp(b.constData(), kStartSentinel.data(), kStartSentinel.size()) != 0)
        return invalid(QStringLiteral("Der Bildbereich der Zeichnung hat keine gültige Kennung"));
    const int count = quint8(b.at(20));
    QByteArray entries;
    if (!src.read(at + 21, qint64(count) * 9, entries))
        return invalid(QStringLiteral("Das Verzeichnis der Vorschaubilder ist unvollständig"));

    // The best picture the file offers: PNG (newer releases) before BMP; a metafile alone is
    // not shown.
    qint64 bmpAt = -1, bmpSize = 0, pngAt = -1, pngSize = 0;
    for (int i = 0; i < count; ++i) {
        const quint8 code = quint8(entries.at(i * 9));
        const qint64 start = le32(entries, i * 9 + 1);
        const qint64 size = le32(entries, i * 9 + 5);
        if (code == kPng && pngAt < 0) {
            pngAt = start;
            pngSize = size;
        } else if (code == kBmp && bmpAt < 0) {
            bmpAt = start;
            bmpSize = size;
        }
    }
    const bool png = pngAt >= 0;
    const qint64 start = png ? pngAt : bmpAt;
    const qint64 size = png ? pngSize : bmpSize;
    if (start < 0 || size == 0)
        return noPreview();
    if (size > kMaxImageBytes)
        return invalid(kDamagedImage);
    QByteArray data;
    if (!src.read(start, size, data))
        return invalid(QStringLiteral("Das Vorschaubild reicht über das Dateiende hinaus"));
    return png ? fromPng(data, bound) : fromDib(data, bound);
}

// ---- DXF ------------------------------------------------------------------------------------------

const QString kDxfDamaged = QStringLiteral("Die DXF-Datei ist beschädigt");
const QString kDxfCut = QStringLiteral("Die DXF-Datei ist unvollständig");
const QString kNoDrawing = QStringLiteral("Die Datei ist keine Zeichnung");

// Lines of a text file, read in blocks.
class LineReader {
public:
    explicit LineReader(Source& src) : m_src(src) {}

    enum class Result { Line, End, TooLong };
    Result next(QByteArray& line)
    {
        line.clear();
        for (;;) {
            const qsizetype nl = m_buffer.indexOf('\n', m_at);
            if (nl >= 0) {
                line.append(m_buffer.constData() + m_at, nl - m_at);
                m_at = nl + 1;
                break;
            }
            line.append(m_buffer.constData() + m_at, m_buffer.size() - m_at);
            m_at = m_buffer.size();
            if (line.size() > kMaxDxfLine)
                return Result::TooLong;
            if (!fill()) {
                if (line.isEmpty())
                    return Result::End;
                break;
            }
        }
        if (line.size() > kMaxDxfLine)
            return Result::TooLong;
        if (line.endsWith('\r'))
            line.chop(1);
        return Result::Line;
    }

private:
    bool fill()
    {
        const qint64 left = m_src.size() - m_pos;
        if (left <= 0)
            return false;
        const qint64 len = qMin<qint64>(left, 64 * 1024);
        if (!m_src.read(m_pos, len, m_buffer))
            return false;
        m_pos += len;
        m_at = 0;
        return true;
    }

    Source& m_src;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    qint64 m_pos = 0;
};

// Bytes of a binary file from a start position on, read in blocks.
class ByteReader {
public:
    ByteReader(Source& src, qint64 pos) : m_src(src), m_pos(pos) {}

    // Exactly n bytes, or false when the file ends first.
    bool take(qsizetype n, QByteArray& out)
    {
        while (m_buffer.size() - m_at < n)
            if (!fill())
                return false;
        out = m_buffer.mid(m_at, n);
        m_at += n;
        return true;
    }

    enum class Result { Ok, End, TooLong };
    // A zero-terminated string (without its zero).
    Result takeString(QByteArray& out)
    {
        qsizetype scanned = m_at;
        for (;;) {
            const qsizetype zero = m_buffer.indexOf('\0', scanned);
            if (zero >= 0) {
                if (zero - m_at > kMaxDxfLine)
                    return Result::TooLong;
                out = m_buffer.mid(m_at, zero - m_at);
                m_at = zero + 1;
                return Result::Ok;
            }
            if (m_buffer.size() - m_at > kMaxDxfLine)
                return Result::TooLong;
            scanned = m_buffer.size() - m_at;
            if (!fill())
                return Result::End;
            scanned += m_at;
        }
    }

private:
    // Appends the next block, dropping what was already taken.
    bool fill()
    {
        const qint64 left = m_src.size() - m_pos;
        if (left <= 0)
            return false;
        const qint64 len = qMin<qint64>(left, 64 * 1024);
        QByteArray block;
        if (!m_src.read(m_pos, len, block))
            return false;
        m_buffer.remove(0, m_at);
        m_at = 0;
        m_buffer.append(block);
        m_pos += len;
        return true;
    }

    Source& m_src;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    qint64 m_pos; // file position of the end of the buffer
};

// One group of a DXF file. The value is in its text form (as an ASCII file holds it), except a
// binary chunk of a binary file, which keeps its bytes.
struct Group {
    int code = 0;
    QByteArray value;
    bool binaryChunk = false;
};

enum class GroupRead { Ok, End, Damaged };

// The groups of a DXF file one after the other, whatever its form.
class GroupReader {
public:
    virtual ~GroupReader() = default;
    virtual GroupRead next(Group& g) = 0;
};

// ASCII DXF: a line with the code, a line with the value.
class TextGroups final : public GroupReader {
public:
    explicit TextGroups(Source& src) : m_lines(src) {}
    GroupRead next(Group& g) override
    {
        QByteArray codeLine;
        switch (m_lines.next(codeLine)) {
        case LineReader::Result::End: return GroupRead::End;
        case LineReader::Result::TooLong: return GroupRead::Damaged;
        case LineReader::Result::Line: break;
        }
        bool ok = false;
        g.code = codeLine.trimmed().toInt(&ok);
        g.binaryChunk = false;
        if (!ok)
            return GroupRead::Damaged;
        if (m_lines.next(g.value) != LineReader::Result::Line)
            return GroupRead::Damaged; // a code without its value: the file was cut
        return GroupRead::Ok;
    }

private:
    LineReader m_lines;
};

// Binary DXF: after the sentinel, the code (two bytes little-endian from release 13 on; one byte
// before, where 255 announces a two-byte code) and a value whose form the code decides.
const QByteArray kBinaryDxfSentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);

enum class ValueType { Unknown, String, Double, Int16, Int32, Int64, Bool, Chunk };

ValueType valueTypeOf(int code)
{
    const auto in = [code](int from, int to) { return code >= from && code <= to; };
    if (code == 1004 || in(310, 319))
        return ValueType::Chunk;
    // 101 marks an embedded object; its value is a text like the other markers.
    if (in(0, 9) || in(100, 102) || code == 105 || in(300, 309) || in(320, 369) || in(390, 399)
        || in(410, 419) || in(430, 439) || in(470, 481) || code == 999 || in(1000, 1009))
        return ValueType::String;
    if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059))
        return ValueType::Double;
    if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) || in(1060, 1070))
        return ValueType::Int16;
    if (in(90, 99) || in(420, 429) || in(440, 459) || code == 1071)
        return ValueType::Int32;
    if (in(160, 169))
        return ValueType::Int64;
    if (in(290, 299))
        return ValueType::Bool;
    return ValueType::Unknown;
}

class BinaryGroups final : public GroupReader {
public:
    BinaryGroups(Source& src, bool wideCodes) : m_bytes(src, kBinaryDxfSentinel.size()), m_wide(wideCodes) {}

    // A file cut anywhere, even inside a group, reports End.
    GroupRead next(Group& g) override
    {
        QByteArray b;
        if (!m_bytes.take(m_wide ? 2 : 1, b))
            return GroupRead::End;
        if (m_wide) {
            g.code = le16(b, 0);
        } else {
            g.code = quint8(b.at(0));
            if (g.code == 255) {
                if (!m_bytes.take(2, b))
                    return GroupRead::End;
                g.code = le16(b, 0);
            }
        }
        g.binaryChunk = false;
        // An unknown code leaves the length of its value unknown: what follows cannot be read.
        switch (valueTypeOf(g.code)) {
        case ValueType::Unknown: return GroupRead::Damaged;
        case ValueType::String:
            switch (m_bytes.takeString(g.value)) {
            case ByteReader::Result::Ok: return GroupRead::Ok;
            case ByteReader::Result::End: return GroupRead::End;
            case ByteReader::Result::TooLong: return GroupRead::Damaged;
            }
            return GroupRead::Damaged;
        case ValueType::Double: {
            if (!m_bytes.take(8, b))
                return GroupRead::End;
            const quint64 bits = qFromLittleEndian<quint64>(b.constData());
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            g.value = QByteArray::number(d, 'g', 17);
            return GroupRead::Ok;
        }
        case ValueType::Int16:
            if (!m_bytes.take(2, b))
                return GroupRead::End;
            g.value = QByteArray::number(qFromLittleEndian<qint16>(b.constData()));
            return GroupRead::Ok;
        case ValueType::Int32:
            if (!m_bytes.take(4, b))
                return GroupRead::End;
            g.value = QByteArray::number(qFromLittleEndian<qint32>(b.constData()));
            return GroupRead::Ok;
        case ValueType::Int64:
            if (!m_bytes.take(8, b))
                return GroupRead::End;
            g.value = QByteArray::number(qFromLittleEndian<qint64>(b.constData()));
            return GroupRead::Ok;
        case ValueType::Bool:
            if (!m_bytes.take(1, b))
                return GroupRead::End;
            g.value = QByteArray::number(quint8(b.at(0)));
            return GroupRead::Ok;
        case ValueType::Chunk:
            if (!m_bytes.take(1, b) || !m_bytes.take(quint8(b.at(0)), g.value))
                return GroupRead::End;
            g.binaryChunk = true;
            return GroupRead::Ok;
        }
        return GroupRead::Damaged;
    }

private:
    ByteReader m_bytes;
    bool m_wide;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

PreviewResult readThumbnailSection(GroupReader& groups, QSize bound)
{
    qint64 declared = -1;
    QByteArray bytes;
    Group g;
    for (;;) {
        switch (groups.next(g)) {
        case GroupRead::End: return invalid(kDxfCut);
        case GroupRead::Damaged: return invalid(kDxfDamaged);
        case GroupRead::Ok: break;
        }
        if (g.code == 0) {
            if (g.value.trimmed() != "ENDSEC")
                return invalid(kDxfDamaged);
            break;
        }
        if (g.code == 90) {
            bool ok = false;
            declared = g.value.trimmed().toLongLong(&ok);
            if (!ok || declared < 0 || declared > kMaxImageBytes)
                return invalid(kDxfDamaged);
        } else if (g.code == 310 && g.binaryChunk) {
            if (bytes.size() + g.value.size() > kMaxImageBytes)
                return invalid(kDamagedImage);
            bytes.append(g.value);
        } else if (g.code == 310) {
            const QByteArray hex = g.value.trimmed();
            if (hex.size() % 2 != 0 || bytes.size() + hex.size() / 2 > kMaxImageBytes)
                return invalid(kDamagedImage);
            for (qsizetype i = 0; i < hex.size(); i += 2) {
                const int hi = hexValue(hex.at(i)), lo = hexValue(hex.at(i + 1));
                if (hi < 0 || lo < 0)
                    return invalid(kDamagedImage);
                bytes.append(char(hi * 16 + lo));
            }
        }
    }
    if (declared >= 0) {
        if (bytes.size() < declared)
            return invalid(kDamagedImage);
        bytes.truncate(declared);
    }
    if (bytes.isEmpty())
        return noPreview();
    // A bitmap without its file header, as the drawing's own image section holds it, or a PNG
    // (the header size a bitmap starts with can never look like the PNG signature).
    if (bytes.startsWith("\x89PNG"))
        return fromPng(bytes, bound);
    return fromDib(bytes, bound);
}

// The sections of a DXF file whose first "0 SECTION" was read: the thumbnail section's picture,
// or no preview when "EOF" comes first.
PreviewResult readSections(GroupReader& groups, QSize bound)
{
    Group g;
    bool sectionOpened = true;
    for (;;) {
        if (sectionOpened) {
            sectionOpened = false;
            switch (groups.next(g)) {
            case GroupRead::End: return invalid(kDxfCut);
            case GroupRead::Damaged: return invalid(kDxfDamaged);
            case GroupRead::Ok: break;
            }
            if (g.code == 2 && g.value.trimmed() == "THUMBNAILIMAGE")
                return readThumbnailSection(groups, bound);
            continue;
        }
        switch (groups.next(g)) {
        // A file that stops before "EOF" was cut short.
        case GroupRead::End: return invalid(kDxfCut);
        case GroupRead::Damaged: return invalid(kDxfDamaged);
        case GroupRead::Ok: break;
        }
        if (g.code != 0)
            continue;
        const QByteArray v = g.value.trimmed();
        if (v == "SECTION")
            sectionOpened = true;
        else if (v == "EOF")
            return noPreview();
    }
}

// Reads up to the first group after any comments; Ok only when it opens a section.
GroupRead openFirstSection(GroupReader& groups)
{
    Group g;
    for (;;) {
        const GroupRead r = groups.next(g);
        if (r != GroupRead::Ok)
            return r;
        if (g.code != 999)
            break;
    }
    return g.code == 0 && g.value.trimmed() == "SECTION" ? GroupRead::Ok : GroupRead::Damaged;
}

PreviewResult readBinaryDxf(Source& src, QSize bound)
{
    QByteArray sentinel;
    if (!src.read(0, kBinaryDxfSentinel.size(), sentinel))
        return invalid(kDxfCut);
    if (sentinel != kBinaryDxfSentinel)
        return invalid(kNoDrawing);
    // The code width is not written down anywhere: the form in which the first section opens is
    // the form of the file. A two-byte code 0 followed by "SECTION" cannot be read as one-byte
    // codes (that would give the empty text), so at most one form fits.
    bool cut = false;
    for (const bool wide : {true, false}) {
        BinaryGroups groups(src, wide);
        switch (openFirstSection(groups)) {
        case GroupRead::Ok: return readSections(groups, bound);
        case GroupRead::End: cut = true; break;
        case GroupRead::Damaged: break;
        }
    }
    return invalid(cut ? kDxfCut : kNoDrawing);
}

PreviewResult readDxf(Source& src, const QByteArray& head, QSize bound)
{
    if (head.startsWith("AutoCAD Binary DXF"))
        return readBinaryDxf(src, bound);
    TextGroups groups(src);
    // The first group after any comments must open a section, or this is no DXF file.
    if (openFirstSection(groups) != GroupRead::Ok)
        return invalid(kNoDrawing);
    return readSections(groups, bound);
}

// What a file's name says it holds.
enum class Named { Any, Dwg, Dxf };

PreviewResult readFrom(Source& src, QSize bound, Named named = Named::Any)
{
    QByteArray head;
    if (!src.read(0, qMin<qint64>(src.size(), 32), head) || head.isEmpty())
        return invalid(kNoDrawing);
    bound = boundOf(bound);
    const bool dwg = isDwgVersion(head);
    // A file that is not what its name says is refused from its first bytes, before anything of
    // it is read (a large DXF under a DWG name would be read through to its end).
    if (named == Named::Dwg && !dwg)
        return invalid(QStringLiteral("Die Datei ist keine DWG-Zeichnung"));
    if (named == Named::Dxf && dwg)
        return invalid(QStringLiteral("Die Datei ist keine DXF-Datei"));
    if (dwg)
        return readDwg(src, head, bound);
    return readDxf(src, head, bound);
}

} // namespace

PreviewResult readDrawingPreview(const QString& hostPath, QSize bound)
{
    if (hostPath.isEmpty())
        return {};
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        return invalid(QStringLiteral("Die Datei kann nicht gelesen werden: ") + file.errorString());
    FileSource src(file);
    const QString suffix = QFileInfo(hostPath).suffix();
    const Named named = suffix.compare(QLatin1String("DWG"), Qt::CaseInsensitive) == 0   ? Named::Dwg
                        : suffix.compare(QLatin1String("DXF"), Qt::CaseInsensitive) == 0 ? Named::Dxf
                                                                                          : Named::Any;
    return readFrom(src, bound, named);
}

PreviewResult readDrawingPreviewData(const QByteArray& bytes, QSize bound)
{
    MemorySource src(bytes);
    return readFrom(src, bound);
}

} // namespace orbi::preview
