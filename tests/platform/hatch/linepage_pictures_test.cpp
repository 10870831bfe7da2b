// The line page's six preview pictures: each one loads under its resource name at its size, on a
// black ground, and shows the lines on the side its representation needs.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QImage picture(const QString& name, QSize* size)
{
    QSvgRenderer renderer(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    EXPECT_TRUE(renderer.isValid()) << name.toStdString();
    *size = renderer.defaultSize();
    QImage img(*size, QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    renderer.render(&p);
    return img;
}

struct Ink {
    int count = 0;
    double meanX = 0;
    int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
};

// Pixels close to a colour.
Ink ink(const QImage& img, QRgb rgb)
{
    Ink i;
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (std::abs(qRed(c) - qRed(rgb)) + std::abs(qGreen(c) - qGreen(rgb)) + std::abs(qBlue(c) - qBlue(rgb)) > 60)
                continue;
            ++i.count;
            sum += x;
            i.minX = std::min(i.minX, x);
            i.maxX = std::max(i.maxX, x);
            i.minY = std::min(i.minY, y);
            i.maxY = std::max(i.maxY, y);
        }
    i.meanX = i.count ? sum / i.count : -1;
    return i;
}

constexpr QRgb kWhite = 0xFFFFFF, kOlive = 0x808000, kBlue = 0x0000FF, kGreen = 0x00FF00, kRed = 0xFF0000;

TEST(LinePagePictures, EachShowsItsRepresentationOnBlack)
{
    const QList<QPair<const char*, int>> sizes = {
        {"BMPOVDARSTLINIE", 32},      {"BMPOVDARSTDOPPPOLY", 64},  {"BMPOVDARSTDOPPPOLYLI", 64},
        {"BMPOVDARSTDREIPOLYLI", 64}, {"BMPOVDARSTPOLYBLOCK", 64}, {"BMPOVDARSTLINIEBLOCK", 32},
    };
    for (const auto& [name, edge] : sizes) {
        SCOPED_TRACE(name);
        QSize size;
        const QImage img = picture(QString::fromLatin1(name), &size);
        EXPECT_EQ(size, QSize(edge, edge));
        EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0u);
        EXPECT_EQ(img.pixel(edge - 1, edge - 1) & 0xFFFFFF, 0u);
    }

    QSize size;
    // One green line bent at a right angle: it spans both directions.
    const Ink bent = ink(picture(QStringLiteral("BMPOVDARSTLINIE"), &size), kGreen);
    EXPECT_GT(bent.maxX - bent.minX, 15);
    EXPECT_GT(bent.maxY - bent.minY, 15);

    // The reference line runs upwards, so its right is the larger x.
    const QImage right = picture(QStringLiteral("BMPOVDARSTDOPPPOLY"), &size);
    EXPECT_GT(ink(right, kOlive).meanX, ink(right, kWhite).meanX);
    const QImage left = picture(QStringLiteral("BMPOVDARSTDOPPPOLYLI"), &size);
    EXPECT_LT(ink(left, kOlive).meanX, ink(left, kWhite).meanX);

    const QImage three = picture(QStringLiteral("BMPOVDARSTDREIPOLYLI"), &size);
    const Ink blue = ink(three, kBlue);
    EXPECT_LT(blue.meanX, ink(three, kOlive).meanX);
    EXPECT_LT(ink(three, kOlive).meanX, ink(three, kWhite).meanX);
    // Dashed: the blue line covers clearly less than its length.
    EXPECT_LT(blue.count, (blue.maxY - blue.minY + 1) * 2 * 3 / 4);

    const Ink red = ink(picture(QStringLiteral("BMPOVDARSTPOLYBLOCK"), &size), kRed);
    EXPECT_GT(red.count, 150); // the line, a filled circle and a filled square

    const QImage blocks = picture(QStringLiteral("BMPOVDARSTLINIEBLOCK"), &size);
    EXPECT_GT(ink(blocks, kWhite).count, 0);
    EXPECT_GT(ink(blocks, kGreen).count, 60);
}

} // namespace
