// The preview reader on drawing files with known embedded pictures, on damaged and cut files, and
// the control that shows the picture.
#include "platform/preview/drawingpreview.h"

#include "largepicture.h"

#include "platform/acadsim/dwgfile.h"
#include "platform/vfs/vfs.h"

#include <gtest/gtest.h>

#include <optional>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace orbi::preview {
namespace {

using Status = PreviewResult::Status;

QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(ORBI_SOURCE_DIR "/tests/fixtures/preview/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QRgb rgbAt(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

const char* statusName(Status s)
{
    switch (s) {
    case Status::Empty: return "Empty";
    case Status::Image: return "Image";
    case Status::NoPreview: return "NoPreview";
    case Status::Invalid: return "Invalid";
    }
    return "?";
}

TEST(DrawingPreviewReader, ShowsTheEmbeddedPictureOfEachKind)
{
    struct Case {
        const char* file;
        QSize size;
        QList<QPair<QPoint, QRgb>> pixels;
    };
    const QList<Case> cases = {
        // 8-bit bitmap in a release-15 drawing: red left, blue right
        {"bmp.dwg", {4, 3}, {{{0, 0}, 0xFF0000}, {{1, 2}, 0xFF0000}, {{2, 0}, 0x0000FF}, {{3, 2}, 0x0000FF}}},
        // PNG beside a black bitmap: the PNG is shown
        {"png.dwg", {5, 2}, {{{0, 0}, 0x00FF00}, {{4, 1}, 0x00FF00}}},
        // 24-bit bitmap in the DXF thumbnail section, stored bottom-up: yellow on top
        {"thumb.dxf", {3, 2}, {{{0, 0}, 0xFFFF00}, {{2, 0}, 0xFFFF00}, {{0, 1}, 0xFF00FF}}},
        // binary DXF, two-byte codes, the bitmap in several chunks: cyan on top, red below
        {"thumb_bin.dxf", {4, 3}, {{{0, 0}, 0x00FFFF}, {{3, 0}, 0x00FFFF}, {{0, 1}, 0xFF0000}, {{3, 2}, 0xFF0000}}},
        // binary DXF of release-12 form (one-byte codes): 8-bit bitmap, blue on top, red below
        {"thumb_bin12.dxf", {2, 3}, {{{0, 0}, 0x0000FF}, {{1, 0}, 0x0000FF}, {{0, 1}, 0xFF0000}, {{1, 2}, 0xFF0000}}},
        // binary DXF whose thumbnail is a PNG
        {"thumb_binpng.dxf", {6, 1}, {{{0, 0}, 0x0000FF}, {{5, 0}, 0x0000FF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const PreviewResult r = readDrawingPreviewData(fixture(c.file));
        ASSERT_EQ(r.status, Status::Image) << r.error.toStdString();
        EXPECT_EQ(r.image.size(), c.size);
        for (const auto& [pt, rgb] : c.pixels)
            EXPECT_EQ(rgbAt(r.image, pt.x(), pt.y()), rgb) << pt.x() << "," << pt.y();
    }
}

TEST(DrawingPreviewReader, ReadsTheDrawingsOfTheSimulatedAutoCAD)
{
    const PreviewResult r = readDrawingPreviewData(acadsim::makeDrawing(QStringLiteral("NORD.DWG")));
    ASSERT_EQ(r.status, Status::Image) << r.error.toStdString();
    EXPECT_EQ(r.image.size(), QSize(96, 64));
    EXPECT_EQ(rgbAt(r.image, 0, 0), 0xFFFFFFu); // the white border
}

TEST(DrawingPreviewReader, AValidDrawingWithoutPictureShowsNothingAndIsNoError)
{
    const QList<QPair<const char*, QByteArray>> cases = {
        {"image address 0", fixture("nopreview.dwg")},
        {"only a metafile", fixture("wmf.dwg")},
        {"DXF without thumbnail", fixture("plain.dxf")},
        {"release 12", QByteArray("AC1009").append(QByteArray(40, '\x7f'))},
        {"binary DXF without thumbnail", fixture("plain_bin.dxf")},
    };
    for (const auto& [what, bytes] : cases) {
        const PreviewResult r = readDrawingPreviewData(bytes);
        EXPECT_EQ(r.status, Status::NoPreview) << what << ": " << statusName(r.status) << " " << r.error.toStdString();
        EXPECT_TRUE(r.image.isNull()) << what;
    }
}

// Puts a little-endian 32-bit number into a copy of the bytes.
QByteArray with32(QByteArray b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
    return b;
}

TEST(DrawingPreviewReader, DamagedAndForeignFilesAreInvalidWithAReason)
{
    const QByteArray bmp = fixture("bmp.dwg");
    const QByteArray dxf = fixture("thumb.dxf");
    const QByteArray plain = fixture("plain.dxf");
    const qsizetype section = 0x20;       // where the fixture's image section begins
    const qsizetype bmpEntry = section + 21 + 9; // second entry: code, start, size
    const qsizetype dibAt = qFromLittleEndian<quint32>(bmp.constData() + bmpEntry + 1);
    QByteArray badSentinel = bmp;
    badSentinel[section + 3] = 0;
    QByteArray badHex = dxf;
    badHex.replace("280000000300", "28000000030G");
    QByteArray oddHex = dxf;
    oddHex.replace("280000000300", "28000000030");
    QByteArray badCode = dxf;
    badCode.replace(" 90\r\n", "nine\r\n");

    // Binary DXF: the code of the byte count follows the section name.
    const QByteArray bin = fixture("thumb_bin.dxf");
    const QByteArray bin12 = fixture("thumb_bin12.dxf");
    const qsizetype binCount = bin.indexOf("THUMBNAILIMAGE") + 15;
    const qsizetype bin12Count = bin12.indexOf("THUMBNAILIMAGE") + 15;
    ASSERT_EQ(bin.mid(binCount, 2), QByteArray("\x5a\x00", 2));
    ASSERT_EQ(bin12.at(bin12Count), '\x5a');
    const QByteArray sentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);
    QByteArray badSentinel2 = bin;
    badSentinel2[21] = 'X';
    QByteArray unknownCode = bin;
    unknownCode[binCount] = '\xff';
    unknownCode[binCount + 1] = '\xff';
    QByteArray unknownCode12 = bin12;
    unknownCode12[bin12Count] = char(80); // no DXF group has this code
    const QByteArray longString = sentinel + QByteArray("\0\0SECTION\0\2\0", 12) + QByteArray(1100 * 1024, 'A')
                                  + QByteArray(1, '\0');

    const QList<QPair<const char*, QByteArray>> cases = {
        {"empty file", QByteArray()},
        {"a text", QByteArray("Dies ist keine Zeichnung.\r\n")},
        {"random bytes", QByteArray::fromHex("00ff13a7c4e2")},
        {"DWG header cut before the image address", bmp.left(0x0F)},
        {"image address past the end", with32(bmp, 0x0D, 0x7FFFFFF0)},
        {"image address near the end", with32(bmp, 0x0D, quint32(bmp.size() - 4))},
        {"wrong start sentinel", badSentinel},
        {"entry table cut", bmp.left(section + 21 + 5)},
        {"entry beyond the end", with32(bmp, bmpEntry + 1, quint32(bmp.size()))},
        {"entry size past the end", with32(bmp, bmpEntry + 5, 0xFFFFFFF0u)},
        {"bitmap rows cut", with32(bmp, bmpEntry + 5, 40 + 3 * 4 + 4)},
        {"bitmap header size absurd", with32(bmp, dibAt, 0x10000)},
        {"bitmap width absurd", with32(bmp, dibAt + 4, 0x7FFFFFFF)},
        {"bitmap palette larger than its depth", with32(bmp, dibAt + 32, 100000)},
        {"DXF cut in the thumbnail", dxf.left(dxf.indexOf("310") + 20)},
        {"DXF cut before EOF", plain.left(plain.indexOf("  0\r\nEOF"))},
        {"DXF cut in a group code", dxf.left(dxf.indexOf("THUMBNAILIMAGE") - 4)},
        {"DXF thumbnail with a bad digit", badHex},
        {"DXF thumbnail with half a byte", oddHex},
        {"DXF group code no number", badCode},
        {"DXF byte count beyond the data", QByteArray(dxf).replace("\r\n64\r\n", "\r\n640\r\n")},
        {"binary DXF sentinel cut", sentinel.left(20)},
        {"binary DXF sentinel wrong", badSentinel2},
        {"binary DXF without groups", sentinel + "rest"},
        {"binary DXF opening no section", sentinel + QByteArray("\0\0HEADER\0", 9)},
        {"binary DXF with an unknown group code", unknownCode},
        {"binary DXF of release 12 with an unknown group code", unknownCode12},
        {"binary DXF byte count beyond the data", with32(bin, binCount + 2, 1000)},
        {"binary DXF byte count negative", with32(bin, binCount + 2, 0xFFFFFFFFu)},
        {"binary DXF text without end", longString},
        {"binary DXF cut before EOF", fixture("plain_bin.dxf").chopped(4)},
    };
    for (const auto& [what, bytes] : cases) {
        const PreviewResult r = readDrawingPreviewData(bytes);
        EXPECT_EQ(r.status, Status::Invalid) << what << ": " << statusName(r.status);
        EXPECT_FALSE(r.error.isEmpty()) << what;
        EXPECT_TRUE(r.image.isNull()) << what;
    }
}

TEST(DrawingPreviewReader, EveryCutOfAFileBeforeItsPictureEndsIsInvalid)
{
    // The sanitizers of the test build watch every read of every prefix.
    for (const char* name : {"bmp.dwg", "png.dwg", "thumb.dxf", "thumb_bin.dxf", "thumb_bin12.dxf"}) {
        const QByteArray whole = fixture(name);
        // The picture is complete once the image data (DWG) or the section end (DXF) is in.
        const qsizetype complete = QByteArray(name).endsWith(".dxf")
                                       ? whole.indexOf("ENDSEC", whole.indexOf("THUMBNAILIMAGE"))
                                       : whole.indexOf("\xE0\xDA\x92\xF8");
        ASSERT_GT(complete, 0) << name;
        for (qsizetype n = 0; n < whole.size(); ++n) {
            const PreviewResult r = readDrawingPreviewData(whole.left(n));
            if (n < complete)
                ASSERT_EQ(r.status, Status::Invalid) << name << " cut at " << n << ": " << statusName(r.status);
            else // what follows the picture does not matter to it
                ASSERT_TRUE(r.status == Status::Invalid || r.status == Status::Image)
                    << name << " cut at " << n << ": " << statusName(r.status);
        }
        EXPECT_EQ(readDrawingPreviewData(whole).status, Status::Image) << name;
    }
}

TEST(DrawingPreviewReader, ABinaryDxfLargerThanOneReadBlockKeepsItsPlace)
{
    // Thousands of groups of odd lengths in front of the thumbnail put the ends of the blocks the
    // reader fetches inside texts, numbers and codes alike.
    for (const char* name : {"thumb_bin.dxf", "thumb_bin12.dxf"}) {
        SCOPED_TRACE(name);
        const bool wide = QByteArray(name) == "thumb_bin.dxf";
        QByteArray whole = fixture(name);
        QByteArray filler;
        for (int i = 0; filler.size() < 300 * 1024; ++i) {
            filler.append(wide ? QByteArray("\xe7\x03", 2) : QByteArray("\xff\xe7\x03", 3));
            filler.append(QByteArray(i % 37, 'c')).append('\0');
            filler.append(wide ? QByteArray("\x0a\x00", 2) : QByteArray("\x0a", 1));
            filler.append(QByteArray(8, char(i)));
        }
        whole.insert(whole.indexOf("HEADER") + 7, filler);
        ASSERT_GT(whole.size(), 4 * 64 * 1024);
        const PreviewResult r = readDrawingPreviewData(whole);
        ASSERT_EQ(r.status, Status::Image) << r.error.toStdString();
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile f(dir.filePath(QStringLiteral("gross.dxf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole);
        f.close();
        const PreviewResult fromFile = readDrawingPreview(f.fileName());
        ASSERT_EQ(fromFile.status, Status::Image) << fromFile.error.toStdString();
        EXPECT_EQ(fromFile.image, r.image);
    }
}

TEST(DrawingPreviewReader, ReadsFilesByTheirHostPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("a.dwg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(fixture("png.dwg"));
    f.close();
    EXPECT_EQ(readDrawingPreview(f.fileName()).status, Status::Image);
    EXPECT_EQ(readDrawingPreview(QString()).status, Status::Empty);
    const PreviewResult missing = readDrawingPreview(dir.filePath(QStringLiteral("fehlt.dwg")));
    EXPECT_EQ(missing.status, Status::Invalid);
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_EQ(readDrawingPreview(dir.path()).status, Status::Invalid); // a folder
}

// ---- large pictures -------------------------------------------------------------------------------

using testing::dwgWithPicture;
using testing::largeDib;
using testing::largePng;

using testing::resetPeak;
using testing::statusKb;

// Every form of large picture is read at its bound, sampled while it is decoded: the halves keep
// their colours, the file's own size is reported, and no more than a few megabytes are taken.
TEST(DrawingPreviewReader, ALargePictureIsReadAtTheSizeItIsShown)
{
    struct Case {
        const char* what;
        QByteArray drawing;
        QSize picture;
        QRgb left, right;
    };
    const QRgb red = 0xFF0000, blue = 0x0000FF;
    const QList<Case> cases = {
        {"PNG RGB 8192 x 682", dwgWithPicture(largePng(8192, 682), 6), {8192, 682}, red, blue},
        {"PNG interlaced palette 4000 x 3000",
         dwgWithPicture(largePng(4000, 3000, PNG_COLOR_TYPE_PALETTE, 1, true), 6), {4000, 3000}, red, blue},
        {"PNG 16-bit grey with alpha 1000 x 2000", dwgWithPicture(largePng(1000, 2000, PNG_COLOR_TYPE_GRAY_ALPHA, 16), 6),
         {1000, 2000}, 0x202020, 0xE0E0E0},
        {"PNG RGBA 2049 x 8", dwgWithPicture(largePng(2049, 8, PNG_COLOR_TYPE_RGB_ALPHA), 6), {2049, 8}, red, blue},
        {"bitmap 1 bit 8192 x 8192", dwgWithPicture(largeDib(8192, 8192, 1), 2), {8192, 8192}, red, blue},
        {"bitmap 4 bits 6000 x 2000", dwgWithPicture(largeDib(6000, 2000, 4), 2), {6000, 2000}, red, blue},
        {"bitmap 8 bits 3000 x 3000", dwgWithPicture(largeDib(3000, 3000, 8), 2), {3000, 3000}, red, blue},
        {"bitmap RLE8 8192 x 8192", dwgWithPicture(largeDib(8192, 8192, 8, true), 2), {8192, 8192}, red, blue},
    };
    const QSize bound(120, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(resetPeak());
        const qint64 before = statusKb("VmRSS:");
        const PreviewResult r = readDrawingPreviewData(c.drawing, bound);
        const qint64 peak = statusKb("VmHWM:") - before;
        ASSERT_EQ(r.status, Status::Image) << r.error.toStdString();
        EXPECT_EQ(r.pictureSize, c.picture);
        EXPECT_EQ(r.image.size(), c.picture.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        const int y = r.image.height() / 2;
        EXPECT_EQ(rgbAt(r.image, r.image.width() / 8, y), c.left);
        EXPECT_EQ(rgbAt(r.image, r.image.width() - 1 - r.image.width() / 8, y), c.right);
        // Held whole, each would take 21 to 256 MB.
        EXPECT_LT(peak, 16 * 1024) << "kB above the resident size before";
    }
}

TEST(DrawingPreviewReader, APictureWithinItsBoundIsReadWholeAndOnlyThenReduced)
{
    // 600 x 400 fits into its samples: decoded whole, reduced smoothly, the border pixel kept.
    const PreviewResult small = readDrawingPreviewData(dwgWithPicture(largePng(600, 400), 6), QSize(120, 90));
    ASSERT_EQ(small.status, Status::Image) << small.error.toStdString();
    EXPECT_EQ(small.image.size(), QSize(120, 80));
    EXPECT_EQ(small.pictureSize, QSize(600, 400));
    EXPECT_EQ(rgbAt(small.image, 0, 0), 0xFF0000u);
    EXPECT_EQ(rgbAt(small.image, 119, 79), 0x0000FFu);
    // Without a bound the default one holds; an empty bound is the default.
    EXPECT_EQ(readDrawingPreviewData(dwgWithPicture(largePng(4096, 1024), 6)).image.size(), QSize(1024, 256));
    EXPECT_EQ(readDrawingPreviewData(dwgWithPicture(largePng(4096, 1024), 6), QSize()).image.size(), QSize(1024, 256));
}

TEST(DrawingPreviewReader, ALargePictureCutOrDamagedIsInvalidAndOneTooLargeToUnpackIsNotShown)
{
    // 8192 x 4096 in 470 kB: 96 MB of rows to unpack, passed over from its header; the drawing
    // counts as one without a preview.
    const QByteArray huge = dwgWithPicture(largePng(8192, 4096), 6);
    ASSERT_TRUE(resetPeak());
    const qint64 before = statusKb("VmRSS:");
    const PreviewResult tooLarge = readDrawingPreviewData(huge, QSize(120, 90));
    EXPECT_LT(statusKb("VmHWM:") - before, 4 * 1024);
    EXPECT_EQ(tooLarge.status, Status::NoPreview);
    EXPECT_EQ(tooLarge.error, QStringLiteral("Das Vorschaubild der Zeichnung ist zu groß"));
    EXPECT_TRUE(tooLarge.image.isNull());

    const QByteArray png = largePng(8192, 682);
    QByteArray badData = png;
    badData[png.size() / 2] = char(badData[png.size() / 2] ^ 0x55); // inside the compressed rows
    const QByteArray rle = largeDib(8192, 8192, 8, true);
    const QList<QPair<const char*, QByteArray>> cases = {
        {"PNG cut in its rows", dwgWithPicture(png.left(png.size() / 2), 6)},
        {"PNG with damaged rows", dwgWithPicture(badData, 6)},
        {"RLE8 cut inside a literal run", dwgWithPicture(rle.left(48).append("\0\x40" "abc", 5), 2)},
    };
    for (const auto& [what, drawing] : cases) {
        const PreviewResult r = readDrawingPreviewData(drawing, QSize(120, 90));
        EXPECT_EQ(r.status, Status::Invalid) << what;
        EXPECT_EQ(r.error, QStringLiteral("Das Vorschaubild der Zeichnung ist beschädigt")) << what;
    }
}

// A file whose name says DWG or DXF and whose first bytes say otherwise is refused before it is
// read; a name that says neither leaves it to the content.
TEST(DrawingPreviewReader, AFileThatIsNotWhatItsNameSaysIsRefusedFromItsFirstBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto put = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // A DXF of some 2 MB with its thumbnail at the end.
    QByteArray dxf = fixture("thumb.dxf");
    const qsizetype thumbnail = dxf.indexOf("THUMBNAILIMAGE");
    ASSERT_GT(thumbnail, 0);
    QByteArray filler;
    for (int i = 0; i < 100000; ++i)
        filler.append("999\r\nfiller comment\r\n");
    const qsizetype sectionStart = dxf.lastIndexOf("0\r\nSECTION", thumbnail);
    ASSERT_GT(sectionStart, 0);
    dxf.insert(sectionStart - 2, filler);
    const struct {
        const char* name;
        QByteArray bytes;
        Status status;
        const char* error;
    } cases[] = {
        {"big.dwg", dxf, Status::Invalid, "Die Datei ist keine DWG-Zeichnung"},
        {"BIG.DWG", dxf, Status::Invalid, "Die Datei ist keine DWG-Zeichnung"},
        {"plan.dxf", fixture("png.dwg"), Status::Invalid, "Die Datei ist keine DXF-Datei"},
        {"big.dxf", dxf, Status::Image, ""},
        {"plan.dwg", fixture("png.dwg"), Status::Image, ""},
        {"big.tmp", dxf, Status::Image, ""},
        {"plan", fixture("png.dwg"), Status::Image, ""},
    };
    for (const auto& c : cases) {
        const PreviewResult r = readDrawingPreview(put(c.name, c.bytes));
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.error.toStdString();
        EXPECT_EQ(r.error, QString::fromUtf8(c.error)) << c.name;
    }
}

// ---- the control ----------------------------------------------------------------------------------

class PreviewControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        vfs::resetToDefaults();
        vfs::setDrive('C', m_dir.path());
        put("PLAN/BMP.DWG", fixture("bmp.dwg"));
        put("PLAN/KAPUTT.DWG", "kein Inhalt");
        put("PLAN/LEER.DXF", fixture("plain.dxf"));
        m_sink.emplace(AUTOCADDWGTHUMBNAIL::errorSink().scoped([this](const QString& file, const QString& why) {
            errors << file;
            EXPECT_FALSE(why.isEmpty());
        }));
    }
    void TearDown() override
    {
        m_sink.reset();
        vfs::resetToDefaults();
    }
    std::optional<Service<AUTOCADDWGTHUMBNAIL::ErrorSink>::Scoped> m_sink;
    void put(const char* rel, const QByteArray& bytes)
    {
        QDir(m_dir.path()).mkpath(QFileInfo(QLatin1String(rel)).path());
        QFile f(m_dir.filePath(QLatin1String(rel)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QImage shot(QWidget& w) { return w.grab().toImage(); }

    QTemporaryDir m_dir;
    QStringList errors;
};

TEST_F(PreviewControl, ShowsAWindowsPathScaledWithItsAspectAndClearsOnTheEmptyText)
{
    AUTOCADDWGTHUMBNAIL w;
    w.resize(100, 100);
    w.setNoMagnify(false);
    int changes = 0;
    QObject::connect(&w, &AUTOCADDWGTHUMBNAIL::previewChanged, [&] { ++changes; });
    w.setDwgFileName(QStringLiteral("c:\\plan\\bmp.dwg")); // the drive map finds it in any case
    EXPECT_EQ(w.result().status, Status::Image);
    EXPECT_EQ(w.DwgFileName(), QStringLiteral("c:\\plan\\bmp.dwg"));
    EXPECT_EQ(changes, 1);
    // 4 x 3 grows to 100 x 75, centred: red left, blue right, background above and below
    QImage img = shot(w);
    EXPECT_EQ(rgbAt(img, 10, 50), 0xFF0000u);
    EXPECT_EQ(rgbAt(img, 90, 50), 0x0000FFu);
    const QRgb background = w.palette().color(QPalette::Base).rgb() & 0xFFFFFF;
    EXPECT_EQ(rgbAt(img, 50, 5), background);
    EXPECT_EQ(rgbAt(img, 50, 95), background);

    // without magnifying the small picture stays at its size in the middle
    w.setNoMagnify(true);
    img = shot(w);
    EXPECT_EQ(rgbAt(img, 10, 50), background);
    EXPECT_EQ(rgbAt(img, 48, 49), 0xFF0000u);
    EXPECT_EQ(rgbAt(img, 51, 49), 0x0000FFu);

    w.setDwgFileName(QString());
    EXPECT_EQ(w.result().status, Status::Empty);
    EXPECT_TRUE(w.DwgFileName().isEmpty());
    EXPECT_EQ(rgbAt(shot(w), 49, 49), background);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PreviewControl, AFileThatIsNoDrawingRaisesTheErrorAndKeepsThePicture)
{
    AUTOCADDWGTHUMBNAIL w;
    w.resize(40, 30);
    w.setNoMagnify(false);
    w.setDwgFileName(QStringLiteral("C:\\PLAN\\BMP.DWG"));
    w.setDwgFileName(QStringLiteral("C:\\PLAN\\KAPUTT.DWG"));
    EXPECT_EQ(w.result().status, Status::Invalid);
    EXPECT_EQ(errors, QStringList{QStringLiteral("C:\\PLAN\\KAPUTT.DWG")});
    EXPECT_EQ(rgbAt(shot(w), 5, 15), 0xFF0000u);

    // a valid drawing without picture empties the control without an error
    w.setDwgFileName(m_dir.filePath(QStringLiteral("PLAN/LEER.DXF")));
    EXPECT_EQ(w.result().status, Status::NoPreview);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(rgbAt(shot(w), 5, 15), w.palette().color(QPalette::Base).rgb() & 0xFFFFFF);

    // a missing file and an unmapped drive are errors as well
    w.setProperty("DwgFileName", QStringLiteral("C:\\PLAN\\FEHLT.DWG")); // by name, as clients set it
    vfs::removeDrive('Q');
    w.setDwgFileName(QStringLiteral("Q:\\X.DWG"));
    EXPECT_EQ(errors.size(), 3);
}

// The control reads a large picture at its own size, and again when it has grown past it.
TEST_F(PreviewControl, ReadsALargePictureAtItsSizeAndAgainWhenItGrows)
{
    put("PLAN/GROSS.DWG", dwgWithPicture(largePng(4096, 1024), 6));
    AUTOCADDWGTHUMBNAIL w;
    w.resize(120, 90);
    w.setDwgFileName(QStringLiteral("C:\\PLAN\\GROSS.DWG"));
    ASSERT_EQ(w.result().status, Status::Image) << w.result().error.toStdString();
    EXPECT_EQ(w.result().image.size(), QSize(120, 30));
    const QImage img = shot(w);
    EXPECT_EQ(rgbAt(img, 20, 45), 0xFF0000u);
    EXPECT_EQ(rgbAt(img, 100, 45), 0x0000FFu);
    EXPECT_EQ(rgbAt(img, 60, 10), w.palette().color(QPalette::Base).rgb() & 0xFFFFFF);
    w.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.result().image.size(), QSize(400, 100));
    w.resize(200, 150); // smaller: the picture at hand serves
    QCoreApplication::processEvents();
    EXPECT_EQ(w.result().image.size(), QSize(400, 100));
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
} // namespace orbi::preview
