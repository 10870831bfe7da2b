// The animation control that stands in for the Windows AVI control.
#include "core_ui/animation.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

using orbi::core::AnimationWidget;

namespace {

// Lets events run until `done` holds or five seconds pass.
template <class Pred>
bool waitFor(Pred done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A two-frame animated GIF of 2 x 1 pixels, white then black, looping.
QByteArray twoFrameGif()
{
    const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 0x02, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
        0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, // palette: white, black
        0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
        0x03, 0x01, 0x00, 0x00, 0x00, // loop forever
        0x21, 0xF9, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00, // 50 ms
        0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00,
        0x02, 0x02, 0x04, 0x0A, 0x00, // two pixels of colour 0
        0x21, 0xF9, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00,
        0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00,
        0x02, 0x02, 0x4C, 0x0A, 0x00, // two pixels of colour 1
        0x3B};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

} // namespace

TEST(Animation, OpensTheProgramsAnimationsByNameNumberOrFile)
{
    struct Case {
        QString open;
        QString expected; // empty: opening fails
    };
    const Case cases[] = {
        {QStringLiteral("FILECOPY"), QStringLiteral("FILECOPY")},
        {QStringLiteral("filecopy"), QStringLiteral("FILECOPY")},
        {QStringLiteral("160"), QStringLiteral("FILECOPY")},
        {QStringLiteral("Welcome"), QStringLiteral("WELCOME")},
        // The installation's file, missing or not playable: the program's own animation.
        {QStringLiteral("C:\\OPNT\\DBK\\BRENMO.AVI"), QStringLiteral("WELCOME")},
        {QStringLiteral("/no/such/dir/brenmo.avi"), QStringLiteral("WELCOME")},
        {QStringLiteral("161"), QString()},
        {QStringLiteral("/no/such/dir/OTHER.AVI"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open.toStdString());
        AnimationWidget w;
        w.setAutoPlay(false);
        EXPECT_EQ(w.open(c.open), !c.expected.isEmpty());
        EXPECT_EQ(w.animationName(), c.expected);
        EXPECT_EQ(w.isOpen(), !c.expected.isEmpty());
        EXPECT_FALSE(w.isPlaying());
    }

    AnimationWidget w;
    EXPECT_TRUE(w.openShell(160));
    EXPECT_EQ(w.animationName(), QStringLiteral("FILECOPY"));
    EXPECT_FALSE(w.openShell(150));
    EXPECT_FALSE(w.isOpen());
}

TEST(Animation, PlaysByItselfAndAdvancesFrames)
{
    AnimationWidget w;
    w.resize(369, 49);
    ASSERT_TRUE(w.open(QStringLiteral("FILECOPY"))); // auto play, as the dialogs create it
    EXPECT_TRUE(w.isPlaying());
    EXPECT_EQ(w.frameCount(), 24);
    EXPECT_GT(w.frameInterval(), 0);
    int changes = 0;
    QObject::connect(&w, &AnimationWidget::frameChanged, [&changes](int) { ++changes; });
    EXPECT_TRUE(waitFor([&] { return w.currentFrame() >= 2; }));
    EXPECT_GE(changes, 2);

    w.stop();
    EXPECT_FALSE(w.isPlaying());
    const int kept = w.currentFrame();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.currentFrame(), kept); // stop keeps the frame on screen

    ASSERT_TRUE(w.jumpToFrame(23));
    w.advance();
    EXPECT_EQ(w.currentFrame(), 0); // loops
    EXPECT_FALSE(w.jumpToFrame(24));

    w.close();
    EXPECT_FALSE(w.isOpen());
    EXPECT_FALSE(w.isPlaying());
    EXPECT_TRUE(w.renderFrame(0).isNull());
}

TEST(Animation, FramesShowMovement)
{
    for (const QString& name : AnimationWidget::animationNames()) {
        SCOPED_TRACE(name.toStdString());
        AnimationWidget w;
        w.setAutoPlay(false);
        ASSERT_TRUE(w.open(name));
        const QImage first = w.renderFrame(0);
        const QImage middle = w.renderFrame(w.frameCount() / 2);
        EXPECT_EQ(first.size(), w.naturalSize());
        EXPECT_NE(first, middle);
        // Scaled into a control of another shape, the picture keeps its proportions.
        const QImage wide = w.renderFrame(3, QSize(400, 40));
        EXPECT_EQ(wide.size(), QSize(400, 40));
        int inMargin = 0, drawn = 0;
        for (int y = 0; y < wide.height(); ++y)
            for (int x = 0; x < wide.width(); ++x)
                (x < 40 || x >= 360 ? inMargin : drawn) += qAlpha(wide.pixel(x, y)) > 0;
        EXPECT_EQ(inMargin, 0); // the sides are left free
        EXPECT_GT(drawn, 200);
    }
}

TEST(Animation, PlaysAnAnimatedImageFileAsItIs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString gif = dir.filePath(QStringLiteral("BRENMO.GIF"));
    ASSERT_TRUE(orbi::test::writeHostFile(gif, twoFrameGif()));
    AnimationWidget w;
    w.setAutoPlay(false);
    ASSERT_TRUE(w.open(gif));
    EXPECT_EQ(w.animationName(), gif);
    EXPECT_EQ(w.frameCount(), 2);
    EXPECT_EQ(w.naturalSize(), QSize(2, 1));
    EXPECT_EQ(qRed(w.renderFrame(0).pixel(0, 0)), 255);
    EXPECT_EQ(qRed(w.renderFrame(1).pixel(0, 0)), 0);
    w.play();
    EXPECT_TRUE(w.isPlaying());
    EXPECT_TRUE(waitFor([&] { return w.currentFrame() == 1; }));

    // A file named like the program's animation that Qt cannot play: the own animation.
    const QString avi = dir.filePath(QStringLiteral("BRENMO.AVI"));
    ASSERT_TRUE(orbi::test::writeHostFile(avi, QByteArray("RIFF\0\0\0\0AVI ", 12)));
    ASSERT_TRUE(w.open(avi));
    EXPECT_EQ(w.animationName(), QStringLiteral("WELCOME"));
}
