/*
 * Turns picture names into icons and pixmaps. A name is looked up in an index built once from the
 * resource folder. The path found then goes either to renderPicture, which draws it at one fixed
 * pixel size, or into a PictureIconEngine, which calls renderPicture whenever the pixmap for a
 * size and mode is not cached. The INIT methods at the end feed class names through these two
 * routes. The name index, the table of natural sizes and the application-wide QPixmapCache are
 * shared state; a picture that cannot be found or drawn comes back as a null object.
 */
#include "core_ui/resourceclasses.h"

#include "core_ui/resourceclasses_p.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

// The resource file lives in a static library: nothing references its registration code, so
// it is registered explicitly before the first look-up.
static void registerIconResources() { Q_INIT_RESOURCE(icons); }

namespace orbi::core {

namespace {

const QString kFolder = QStringLiteral(":/icons");

// Upper-cased base name -> resource path, built once.
const QHash<QString, QString>& pictureIndex()
{
    // A function-local static, so the first look-up builds the map and a concurrent one waits for
    // it; afterwards it is only read and needs no lock.
    static const QHash<QString, QString> index = [] {
        registerIconResources();
        QHash<QString, QString> map;
        QDirIterator it(kFolder, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            // Only the last suffix is dropped, so AAAAppIco.svg is stored under AAAAPPICO.
            // pictureResourcePath must fold names in the same way or nothing matches.
            const QString key = QFileInfo(path).completeBaseName().toUpper();
            // The artwork never has two names that differ only in case; should it, the first
            // one found wins rather than an arbitrary later one.
            if (!map.contains(key))
                map.insert(key, path);
        }
        return map;
    }();
    return index;
}

// Decides between the vector and the raster route in renderPicture and naturalSize; only the
// suffix counts, not the content.
bool isSvg(const QString& path) { return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive); }

qreal applicationPixelRatio()
{
    // Falls back to 1 while no application object exists.
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// Renders `viewBox` of the picture at `path` (the whole picture when the box is empty) into an
// image of `pixels`, keeping the aspect ratio and centring it.
QImage renderPicture(const QString& path, const QRectF& viewBox, const QSize& pixels)
{
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the margins left by centring are never painted, so
    // they must be cleared first.
    image.fill(Qt::transparent);
    if (isSvg(path)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return {};
        if (!viewBox.isEmpty())
            renderer.setViewBox(viewBox);
        // Read after setViewBox, so a given box replaces the document's own and the proportions
        // are those of the part drawn.
        const QSizeF box = renderer.viewBoxF().size();
        // A 64 x 32 box in 32 x 32 pixels is fitted to 32 x 16 and gets a top margin of (32 - 16)
        // / 2 = 8.
        const QSizeF fitted = box.scaled(QSizeF(pixels), Qt::KeepAspectRatio);
        const QRectF target(QPointF((pixels.width() - fitted.width()) / 2,
                                    (pixels.height() - fitted.height()) / 2),
                            fitted);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, target);
        return image;
    }
    QImage source(path);
    if (source.isNull())
        return {};
    // Cropped before scaling, so smoothing does not mix neighbouring strip images into the edges.
    if (!viewBox.isEmpty())
        source = source.copy(viewBox.toAlignedRect());
    const QImage scaled = source.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&image);
    painter.drawImage(QPoint((pixels.width() - scaled.width()) / 2,
                             (pixels.height() - scaled.height()) / 2),
                      scaled);
    return image;
}

// Natural size of a picture (its drawn size, or of the box within it). Remembered per picture:
// the strip's images would otherwise parse the whole strip once each.
QSize naturalSize(const QString& path, const QRectF& viewBox)
{
    // A box is its own natural size, so the file is not opened and the table, keyed by path alone,
    // is not touched.
    if (!viewBox.isEmpty())
        return viewBox.size().toSize();
    static QMutex mutex;
    static QHash<QString, QSize> sizes;
    // Held until the result has been copied out, because another thread's insert could rehash the
    // table and invalidate the iterator.
    const QMutexLocker lock(&mutex);
    auto it = sizes.constFind(path);
    if (it == sizes.constEnd())
        it = sizes.insert(path, isSvg(path) ? QSvgRenderer(path).defaultSize() : QImageReader(path).size());
    return *it;
}

// What a disabled icon looks like: grey and faint.
QImage disabledLook(QImage image)
{
    // Unpremultiplied format, so that grey and alpha can be set independently of each other.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // Maps 0..255 to 128..255: black becomes 128 and white stays 255. Alpha drops to two
            // fifths, so an opaque 255 becomes 102.
            const int grey = 128 + qGray(c) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(c) * 2 / 5);
        }
    }
    return image;
}

// A picture resource as an icon engine: drawn afresh for every size and pixel ratio, so the
// icon is sharp in a 16-pixel tree and on a high-density screen alike.
class PictureIconEngine final : public QIconEngine {
public:
    // The natural size is read through path_, not through the parameter, which has been moved from
    // by then.
    PictureIconEngine(QString path, QRectF viewBox)
        : path_(std::move(path)), viewBox_(viewBox), natural_(naturalSize(path_, viewBox_))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rectangle is in logical units, so it is multiplied by the device's ratio: 16 x 16 at
        // ratio 2 asks for 32 x 32 pixels, which drawPixmap fits back into the rectangle.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels: QIcon::pixmap passes the logical size times `scale`.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        if (size.isEmpty() || natural_.isEmpty())
            return {};
        const QSize pixels = size;
        // The key holds everything that changes the pixels: path, box, pixel size and mode. The
        // scale is left out because it only labels the finished pixmap, and the state because it
        // does not affect the drawing.
        const QString key = QStringLiteral("orbi-picture:%1:%2,%3,%4,%5:%6x%7:%8")
                                .arg(path_)
                                .arg(viewBox_.x())
                                .arg(viewBox_.y())
                                .arg(viewBox_.width())
                                .arg(viewBox_.height())
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(int(mode));
        QPixmap pm;
        if (!QPixmapCache::find(key, &pm)) {
            QImage image = renderPicture(path_, viewBox_, pixels);
            if (image.isNull())
                return {};
            // Done before caching, so a hit needs no further work. The other modes look alike but
            // are cached under separate keys.
            if (mode == QIcon::Disabled)
                image = disabledLook(image);
            pm = QPixmap::fromImage(image);
            QPixmapCache::insert(key, pm);
        }
        // Set on hits as well, since the cached pixmap may have been stored for another scale.
        // Pixmaps are implicitly shared, so this changes the local copy and not the cache entry.
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Scalable: any requested size is served, keeping the picture's proportions.
        if (natural_.isEmpty())
            return {};
        // May exceed the natural size: a 16 x 16 picture asked for 64 x 32 answers 32 x 32.
        return natural_.scaled(size, Qt::KeepAspectRatio);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return natural_.isEmpty() ? QList<QSize>{} : QList<QSize>{natural_};
    }

    bool isNull() override { return natural_.isEmpty(); }
    QString key() const override { return QStringLiteral("OrbiPicture"); }
    QString iconName() override { return QFileInfo(path_).completeBaseName(); }
    QIconEngine* clone() const override { return new PictureIconEngine(*this); }

private:
    // Members are initialised in declaration order, and natural_ is computed from the other two,
    // so it must stay last.
    QString path_;
    QRectF viewBox_;
    QSize natural_;
};

} // namespace

QString pictureResourcePath(const QString& name)
{
    // Surrounding blanks are ignored; an unknown name yields the hash's default, an empty string.
    return pictureIndex().value(name.trimmed().toUpper());
}

QStringList pictureResourceNames()
{
    QStringList names;
    // Names come from the paths because the keys are upper-cased; the hash has no useful order,
    // hence the sort.
    for (const QString& path : pictureIndex())
        names.append(QFileInfo(path).completeBaseName());
    names.sort(Qt::CaseInsensitive);
    return names;
}

QIcon loadIconResource(const QString& name)
{
    const QString path = pictureResourcePath(name);
    if (path.isEmpty())
        return {};
    auto* engine = new PictureIconEngine(path, {});
    // An unreadable picture has an empty natural size. The engine is still owned here and must be
    // deleted; QIcon takes ownership only when constructed from it.
    if (engine->isNull()) {
        delete engine;
        return {};
    }
    return QIcon(engine);
}

QPixmap loadBitmapResource(const QString& name, const QSize& size, qreal devicePixelRatio)
{
    const QString path = pictureResourcePath(name);
    if (path.isEmpty() || size.isEmpty())
        return {};
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : applicationPixelRatio();
    // 16 x 16 at ratio 1.5 is rendered as 24 x 24 pixels; the ratio set on the pixmap below brings
    // its logical size back to 16 x 16.
    const QSize pixels(qRound(size.width() * ratio), qRound(size.height() * ratio));
    const QImage image = renderPicture(path, {}, pixels);
    if (image.isNull())
        return {};
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(ratio);
    return pm;
}

QPixmap stripImage(const QPixmap& strip, const QSize& imageSize, int n)
{
    if (strip.isNull() || imageSize.isEmpty() || n < 1)
        return {};
    const qreal ratio = strip.devicePixelRatio();
    // The strip is cut in device pixels: image 2 of 16 x 16 at ratio 1.5 starts at 24 and is 24
    // wide.
    const QRect source(qRound((n - 1) * imageSize.width() * ratio), 0,
                       qRound(imageSize.width() * ratio), qRound(imageSize.height() * ratio));
    // QRect::right() is the last pixel inside, so equality with the width is already outside: 24 +
    // 24 - 1 = 47 fits a strip 48 wide.
    if (source.right() >= strip.width() || source.bottom() >= strip.height())
        return {};
    QPixmap pm = strip.copy(source);
    pm.setDevicePixelRatio(ratio);
    return pm;
}

QIcon stripIcon(const QString& name, const QSize& imageSize, int n)
{
    const QString path = pictureResourcePath(name);
    if (path.isEmpty() || imageSize.isEmpty() || n < 1)
        return {};
    const QSize whole = naturalSize(path, {});
    const QRectF box(QPointF((n - 1) * imageSize.width(), 0), QSizeF(imageSize));
    // QRectF::right() is the edge itself, unlike QRect's, so equality is allowed: image 2 ends at
    // 32 in a strip 32 wide.
    if (box.right() > whole.width() || box.bottom() > whole.height())
        return {};
    return QIcon(new PictureIconEngine(path, box));
}

// --- Core services -------------------------------------------------------------------------

ORBI_ICON_RESOURCE_INIT(ICOFLAECHE)
ORBI_ICON_RESOURCE_INIT(ICOFLBILFLAECHE)
ORBI_ICON_RESOURCE_INIT(ICOFLBILGRUPPE)
ORBI_ICON_RESOURCE_INIT(ICOFLPULI)
ORBI_ICON_RESOURCE_INIT(ICOLINIE)
ORBI_ICON_RESOURCE_INIT(ICOPUNKT)
ORBI_ICON_RESOURCE_INIT(AAAAPPICO)
ORBI_ICON_RESOURCE_INIT(AICOORBIPLAN)
ORBI_ICON_RESOURCE_INIT(ICOINFO)
ORBI_ICON_RESOURCE_INIT(ICONEU_VO)
ORBI_ICON_RESOURCE_INIT(ICOQUESTION)
ORBI_ICON_RESOURCE_INIT(ICOLAYER)
ORBI_ICON_RESOURCE_INIT(ICOLAYER1)
ORBI_ICON_RESOURCE_INIT(ICOLAYER2)
ORBI_ICON_RESOURCE_INIT(ICODIRSEL)
ORBI_ICON_RESOURCE_INIT(ICOOBJVERWFLAECHE)
ORBI_ICON_RESOURCE_INIT(ICOOBJVERWPUNKT)
ORBI_ICON_RESOURCE_INIT(ICOOBJVERWLINIE)

void MYICON::INIT() { QIcon::operator=(loadIconResource(QStringLiteral("ICON"))); }

// Each bitmap INIT passes its class's resourceSize and no ratio, so the application's ratio
// applies: 64 x 64 at ratio 2 holds 128 x 128 pixels.
ORBI_BITMAP_RESOURCE_INIT(ICODRAG)
ORBI_BITMAP_RESOURCE_INIT(BMPARROWDOWN)
ORBI_BITMAP_RESOURCE_INIT(BMPOBJVERWFLAECHE)
ORBI_BITMAP_RESOURCE_INIT(BMPOBJVERWLINIE)
ORBI_BITMAP_RESOURCE_INIT(BMPOBJVERWPUNKT)
ORBI_BITMAP_RESOURCE_INIT(BMPOVFLAECHE1)
ORBI_BITMAP_RESOURCE_INIT(BMPOVSYMGESCHL)
ORBI_BITMAP_RESOURCE_INIT(BMPOVSYMOFFECK)
ORBI_BITMAP_RESOURCE_INIT(BMPOVSYMOFFOHNEECK)
ORBI_BITMAP_RESOURCE_INIT(BMPOVDARSTFLFUELL)
ORBI_BITMAP_RESOURCE_INIT(BMPOVDARSTFLSCHRAFF)
ORBI_BITMAP_RESOURCE_INIT(BMPOVDARSTFL_HF)
ORBI_BITMAP_RESOURCE_INIT(BMPOVDARSTFLBLOCK)
ORBI_BITMAP_RESOURCE_INIT(BMPOVDARSTFLVPOLY)
ORBI_BITMAP_RESOURCE_INIT(BMPOVDARSTFLBRSCHM)
ORBI_BITMAP_RESOURCE_INIT(BMPOVDARSTFLBRUMSIG)
ORBI_BITMAP_RESOURCE_INIT(BMPOVDARSTFLBRUMGRENZ)
ORBI_BITMAP_RESOURCE_INIT(BMPOVDARSTFLBRRSPOLY)

ORBI_BITMAP_RESOURCE_INIT(BMP_TOOLBAR16_16)
QIcon BMP_TOOLBAR16_16::icon(int n)
{
    // Only the upper bound is tested here; stripIcon rejects numbers below 1.
    return n <= imageCount ? stripIcon(QStringLiteral("BMP_TOOLBAR16_16"), imageSize, n) : QIcon();
}

ORBI_BITMAP_RESOURCE_INIT(BMPTOOLBAR_EMPTYSHELLMENU)
QIcon BMPTOOLBAR_EMPTYSHELLMENU::icon(int n)
{
    // Works from the resource, so no instance of the strip has to be rendered.
    return n <= imageCount ? stripIcon(QStringLiteral("BMPTOOLBAR_EMPTYSHELLMENU"), imageSize, n)
                           : QIcon();
}

} // namespace orbi::core
