// The named picture classes: each loads the resource of its own name, case aside, at the size
// its picture was drawn for; the tool-bar strip and its images.
#include "core_ui/resourceclasses.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <functional>

using namespace orbi::core;

namespace {

// One row of the class table. The classes are distinct types, so `render` hides the type behind a
// function and lets the tests walk all of them in one loop.
struct Entry {
    const char* name;
    bool bitmap;
    QSize size;
    std::function<QImage(qreal ratio)> render; // the class's picture, drawn for `ratio`
};

// Builds the row of an icon class. A class whose icon is null, or whose first available size is
// not its resourceSize, renders as a null image, so the caller's check for a null image catches
// both cases.
template <class Icon>
Entry icon(const char* name)
{
    return {name, false, Icon::resourceSize, [](qreal ratio) {
                const Icon icon;
                if (icon.isNull() || icon.availableSizes().value(0) != Icon::resourceSize)
                    return QImage();
                return icon.pixmap(Icon::resourceSize, ratio).toImage();
            }};
}

// Builds the row of a bitmap class. Its default constructor takes no ratio, so the argument is
// ignored and the picture comes out the same for each ratio asked for.
template <class Bitmap>
Entry bitmap(const char* name)
{
    return {name, true, Bitmap::resourceSize, [](qreal) { return Bitmap().toImage(); }};
}

// The name is made from the class token itself, so a row's text cannot differ from the class it
// renders.
#define ICON(Name) icon<Name>(#Name)
#define BITMAP(Name) bitmap<Name>(#Name)

const std::vector<Entry>& allClasses()
{
    // A picture resource added without a row here makes
    // EveryResourceHasItsClassAndNamesDifferBeyondCase fail, and so does a row whose resource is
    // gone. MYICON is the one row without a resource of its own name.
    static const std::vector<Entry> entries = {
        ICON(ICOFLAECHE), ICON(ICOFLBILFLAECHE), ICON(ICOFLBILGRUPPE), ICON(ICOFLPULI),
        ICON(ICOLINIE), ICON(ICOPUNKT), ICON(AAAAPPICO), ICON(AICOORBIPLAN), ICON(ICOINFO),
        ICON(ICONEU_VO), ICON(ICOQUESTION), ICON(ICOLAYER), ICON(ICOLAYER1), ICON(ICOLAYER2),
        ICON(ICODIRSEL), ICON(ICOOBJVERWFLAECHE), ICON(ICOOBJVERWPUNKT), ICON(ICOOBJVERWLINIE),
        ICON(MYICON),
        BITMAP(ICODRAG), BITMAP(BMPARROWDOWN), BITMAP(BMPOBJVERWFLAECHE), BITMAP(BMPOBJVERWLINIE),
        BITMAP(BMPOBJVERWPUNKT), BITMAP(BMPOVFLAECHE1), BITMAP(BMPOVSYMGESCHL),
        BITMAP(BMPOVSYMOFFECK), BITMAP(BMPOVSYMOFFOHNEECK), BITMAP(BMPOVDARSTFLFUELL),
        BITMAP(BMPOVDARSTFLSCHRAFF), BITMAP(BMPOVDARSTFL_HF), BITMAP(BMPOVDARSTFLBLOCK),
        BITMAP(BMPOVDARSTFLVPOLY), BITMAP(BMPOVDARSTFLBRSCHM), BITMAP(BMPOVDARSTFLBRUMSIG),
        BITMAP(BMPOVDARSTFLBRUMGRENZ), BITMAP(BMPOVDARSTFLBRRSPOLY), BITMAP(BMP_TOOLBAR16_16),
        BITMAP(BMPTOOLBAR_EMPTYSHELLMENU),
        // project explorer and project window
        ICON(ICOPM_EXPLORER), ICON(ICOPROJEKTOPEN), ICON(ICOPROJEKTCLOSED),
        ICON(ICOPROJEKTLADEN_VO), ICON(ICOZEICHNUNGENOFFEN), ICON(ICOZEICHNUNGENGESCHLOSSEN),
        ICON(ICORASTEROFFEN), ICON(ICORASTERGESCHLOSSEN), ICON(ICOTEXTEOFFEN),
        ICON(ICOTEXTEGESCHLOSSEN), ICON(ICOTABELLENOFFEN), ICON(ICOTABELLENGESCHLOSSEN),
        ICON(ICOSACHDATOFFEN), ICON(ICOSACHDATGESCHLOSSEN), ICON(ICOMMOFFEN),
        ICON(ICOMMGESCHLOSSEN), ICON(ICOZEICHNUNG), ICON(ICORASTER), ICON(ICOTEXTE),
        ICON(ICOTABELLEN), ICON(ICOSACHDAT), ICON(ICOMM), ICON(ICOACADMAP), ICON(ICOPM_TEXTE),
        ICON(ICOPM_TABELLEN), ICON(ICOPM_SACHDATEN), ICON(ICOPM_MULTIMEDIA), ICON(ICOPM_RASTER),
        // object catalogue
        ICON(ICOOVRED), ICON(ICOOVGREEN), ICON(ICOFS1), ICON(ICOFS2), ICON(ICOPLANZV01),
        ICON(ICOPLANZV02), ICON(ICOPLANZV03), ICON(ICOPLANZV04), ICON(ICOPLANZV05),
        ICON(ICOPLANZV06), ICON(ICOPLANZV07), ICON(ICOPLANZV08), ICON(ICOPLANZV09),
        ICON(ICOPLANZV10), ICON(ICOPLANZV11), ICON(ICOPLANZV12), ICON(ICOPLANZV13),
        ICON(ICOPLANZV14), ICON(ICOPLANZV15), ICON(ICOTESSA), ICON(ICOHAUS), ICON(ICOBAUM),
        ICON(ICOAUTO), ICON(ICOLEUCHTE), ICON(ICOMOEBEL), ICON(ICOMENSCH), ICON(ICOSCHLEPPKURVE),
        ICON(ICOWENDEANLAGE), ICON(ICOPLANZVUDEF),
    };
    return entries;
}

// Share of pixels that are not fully transparent.
double coverage(const QImage& image)
{
    // A fixed format with an alpha channel, so that the count does not depend on the format the
    // picture was rendered in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qsizetype painted = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            painted += qAlpha(argb.pixel(x, y)) > 0;
    // A null image has no pixels and answers 0 without dividing by its zero area. A 16 x 16
    // picture with 64 painted pixels gives 64 / 256 = 0.25.
    return argb.isNull() ? 0.0 : double(painted) / (argb.width() * argb.height());
}

} // namespace

TEST(ResourceClasses, EveryClassLoadsAPictureOfItsSize)
{
    for (const Entry& e : allClasses()) {
        SCOPED_TRACE(e.name);
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = e.render(ratio);
            ASSERT_FALSE(image.isNull());
            if (e.bitmap) {
                // Bitmaps are rendered for the application's pixel ratio (1 offscreen).
                EXPECT_EQ(image.deviceIndependentSize().toSize(), e.size);
            } else {
                // An icon's image is measured in device pixels: a class of 32 x 32 must give 64 x
                // 64 at ratio 2 and carry that ratio, so that it still covers 32 x 32 on screen.
                EXPECT_EQ(image.size(), e.size * ratio);
                EXPECT_DOUBLE_EQ(image.devicePixelRatio(), ratio);
            }
            // Something is drawn: no picture is an empty frame.
            EXPECT_GT(coverage(image), 0.03);
        }
    }
}

TEST(ResourceClasses, EveryResourceHasItsClassAndNamesDifferBeyondCase)
{
    // Both sets hold upper-case names, so comparing them finds a resource without a class as well
    // as a class without a resource, whatever the spelling.
    QSet<QString> classes;
    for (const Entry& e : allClasses())
        classes.insert(QString::fromLatin1(e.name).toUpper());
    classes.insert(QStringLiteral("ICON")); // MYICON's resource
    QSet<QString> resources;
    for (const QString& name : pictureResourceNames()) {
        // Checked before the insert, because the set would silently merge two names that differ in
        // case alone, and a look-up without regard to case could not tell such resources apart.
        EXPECT_FALSE(resources.contains(name.toUpper())) << name.toStdString();
        resources.insert(name.toUpper());
    }
    // MYICON stands in the table under its class name but loads "ICON", which was put in above in
    // its place.
    classes.remove(QStringLiteral("MYICON"));
    EXPECT_EQ(resources, classes);
}

TEST(ResourceClasses, NamesAreMatchedWithoutRegardToCase)
{
    // The resource of AAAAPPICO is spelt "AAAAppIco"; a case-sensitive look-up would miss it.
    const QString path = pictureResourcePath(QStringLiteral("AAAAPPICO"));
    EXPECT_EQ(path, QStringLiteral(":/icons/AAAAppIco.svg"));
    // Shows that the file look-up itself does regard case, so the match must come from
    // pictureResourcePath, which answers with the resource's own spelling.
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/icons/AAAAPPICO.svg")));
    EXPECT_EQ(pictureResourcePath(QStringLiteral("aaaappico")), path);
    // Blanks around the name are dropped as well.
    EXPECT_EQ(pictureResourcePath(QStringLiteral(" IcoInfo ")), QStringLiteral(":/icons/ICOINFO.svg"));
    EXPECT_FALSE(AAAAPPICO().isNull());
    EXPECT_EQ(AAAAPPICO().availableSizes().value(0), QSize(64, 64));

    EXPECT_TRUE(pictureResourcePath(QStringLiteral("NOSUCHPICTURE")).isEmpty());
    EXPECT_TRUE(loadIconResource(QStringLiteral("NOSUCHPICTURE")).isNull());
    EXPECT_TRUE(loadBitmapResource(QStringLiteral("NOSUCHPICTURE"), {16, 16}).isNull());
    // The name exists here; it is the empty size that gives a null picture.
    EXPECT_TRUE(loadBitmapResource(QStringLiteral("ICODRAG"), {0, 0}).isNull());
}

TEST(ResourceClasses, MyIconLoadsTheResourceIcon)
{
    // MYICON is the exception to the rule: no resource is named after it.
    EXPECT_TRUE(pictureResourcePath(QStringLiteral("MYICON")).isEmpty());
    EXPECT_TRUE(loadIconResource(QStringLiteral("MYICON")).isNull());
    const MYICON icon;
    ASSERT_FALSE(icon.isNull());
    // The icon is named after the resource file as it is spelt there, not after the class or the
    // name asked for.
    EXPECT_EQ(icon.name(), QFileInfo(pictureResourcePath(QStringLiteral("ICON"))).completeBaseName());
    // "ICON" shows the same picture as AICOORBIPLAN.
    EXPECT_EQ(icon.pixmap(32, 32).toImage(), AICOORBIPLAN().pixmap(32, 32).toImage());
}

TEST(ResourceClasses, SamePictureClassesAgree)
{
    EXPECT_EQ(BMPOVFLAECHE1().toImage(), BMPOBJVERWFLAECHE().toImage());
}

TEST(ResourceClasses, BitmapsFollowThePixelRatio)
{
    // The size is given in logical pixels: 64 x 64 at ratio 2 is drawn with 128 x 128 device
    // pixels and still covers 64 x 64.
    const QPixmap sharp = loadBitmapResource(QStringLiteral("BMPOVDARSTFLFUELL"), {64, 64}, 2.0);
    EXPECT_EQ(sharp.size(), QSize(128, 128));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_EQ(sharp.deviceIndependentSize().toSize(), QSize(64, 64));
    const QPixmap plain = loadBitmapResource(QStringLiteral("BMPOVDARSTFLFUELL"), {64, 64}, 1.0);
    EXPECT_EQ(plain.size(), QSize(64, 64));
}

TEST(ResourceClasses, IconsScaleAndGreyOutWhenDisabled)
{
    const ICOINFO info;
    const QImage big = info.pixmap(QSize(48, 48)).toImage();
    EXPECT_EQ(big.size(), QSize(48, 48));
    // The disc is blue in the normal mode and colourless when disabled.
    const QRgb normal = big.pixel(24, 40);
    // The margin of 60 keeps a grey or nearly grey pixel from passing as blue.
    EXPECT_GT(qBlue(normal), qRed(normal) + 60);
    const QImage off = info.pixmap(QSize(48, 48), QIcon::Disabled).toImage();
    const QRgb grey = off.pixel(24, 40);
    // Equal red and blue stand for the lost colour; the lower alpha below shows that the disabled
    // picture is also fainter than the normal one.
    EXPECT_EQ(qRed(grey), qBlue(grey));
    EXPECT_LT(qAlpha(grey), qAlpha(normal));
}

TEST(ResourceClasses, ToolbarStripHas135Images)
{
    const BMPTOOLBAR_EMPTYSHELLMENU strip;
    EXPECT_EQ(BMPTOOLBAR_EMPTYSHELLMENU::imageCount, 135);
    EXPECT_EQ(strip.deviceIndependentSize().toSize(), QSize(135 * 16, 16));
    // Holds the raw pixels of each image. Equal pictures fall together into one entry, so a final
    // size of 135 means that no two are alike.
    QSet<QByteArray> distinct;
    for (int n = 1; n <= 135; ++n) {
        SCOPED_TRACE(n);
        const QPixmap image = strip.image(n);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(16, 16));
        EXPECT_GT(coverage(image.toImage()), 0.05);
        const QImage img = image.toImage().convertToFormat(QImage::Format_ARGB32);
        // The byte array copies the pixels, as `img` ends with this pass. ARGB32 takes four bytes
        // a pixel, so the rows have no padding that could make equal pictures differ.
        distinct.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()));
        const QIcon icon = BMPTOOLBAR_EMPTYSHELLMENU::icon(n);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes().value(0), QSize(16, 16));
    }
    // Every picture of the strip is a picture of its own.
    EXPECT_EQ(distinct.size(), 135);

    // The numbers just outside 1 to 135, and a negative one, give null pictures, not the nearest
    // image.
    for (const int outside : {0, -1, 136}) {
        EXPECT_TRUE(strip.image(outside).isNull());
        EXPECT_TRUE(BMPTOOLBAR_EMPTYSHELLMENU::icon(outside).isNull());
    }
}

TEST(ResourceClasses, StripImagesAreCutFromTheirPlace)
{
    // Image n is the n-th 16-pixel column of the strip, counted from 1, at any pixel ratio.
    const QPixmap strip = loadBitmapResource(QStringLiteral("BMPTOOLBAR_EMPTYSHELLMENU"),
                                             BMPTOOLBAR_EMPTYSHELLMENU::resourceSize, 2.0);
    const QImage whole = strip.toImage();
    // At ratio 2 a column is 32 device pixels wide. Image 5 starts at (5 - 1) * 32 = 128, and
    // image 135 at 4288, which ends exactly at the strip's width of 4320.
    for (const int n : {1, 5, 110, 135}) {
        const QPixmap image = stripImage(strip, {16, 16}, n);
        EXPECT_EQ(image.size(), QSize(32, 32));
        EXPECT_EQ(image.toImage(), whole.copy((n - 1) * 32, 0, 32, 32)) << n;
    }
    // The icon of an image shows the same picture as the strip does.
    const QImage fromIcon = BMPTOOLBAR_EMPTYSHELLMENU::icon(110).pixmap(QSize(16, 16), 2.0).toImage();
    const QImage cut = stripImage(strip, {16, 16}, 110).toImage();
    // Must hold before the loop, which reads both images at the coordinates of `cut`.
    ASSERT_EQ(fromIcon.size(), cut.size());
    // The pictures need not be equal to the last pixel. A pixel counts as differing when its blue
    // value is off by more than 24, and of the 32 * 32 = 1024 pixels fewer than 1024 / 20 = 51 may
    // do so.
    int differing = 0;
    for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x)
            differing += qAbs(qBlue(fromIcon.pixel(x, y)) - qBlue(cut.pixel(x, y))) > 24;
    EXPECT_LT(differing, cut.width() * cut.height() / 20);

    // The small strip ends after its second image, so 3 is already outside, for the strip and for
    // the icon alike.
    const BMP_TOOLBAR16_16 two;
    EXPECT_FALSE(two.image(2).isNull());
    EXPECT_TRUE(two.image(3).isNull());
    EXPECT_TRUE(BMP_TOOLBAR16_16::icon(3).isNull());
}
