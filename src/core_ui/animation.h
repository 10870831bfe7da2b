#pragma once
// A small animation control for the places where the program shows an animation: the copy
// progress dialog ("the file copy") and the welcome window and about box ("BRENMO.AVI").
//
// The program's own animations are painted frame by frame, so they need no video codec and
// scale to any control size:
//   "FILECOPY"  a sheet flying from one folder to another (also opened by the number 160,
//               which names the file-copy animation of the Windows shell)
//   "WELCOME"   a small town being planned and built (also opened as "BRENMO", so the
//               installation's "BRENMO.AVI" finds it)
// An animation file that Qt can play (GIF and the other animated image formats) is played as
// it is, through QMovie.
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QMovie;

namespace orbi::core {

struct PaintedAnimation;

class AnimationWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int currentFrame READ currentFrame NOTIFY frameChanged)

public:
    explicit AnimationWidget(QWidget* parent = nullptr);
    ~AnimationWidget() override;

    // Opens an animation: one of the program's own by name (case does not matter), a number of
    // a Windows shell animation (see openShell), or a file. A file that Qt can play is played
    // as it is; for any other file (a ".AVI") the program's own animation named like the file
    // stands in, whether or not the file exists. Returns false and leaves the control closed
    // when nothing matches. With auto play on, the animation starts at once.
    bool open(const QString& nameOrFile);
    // The shell's animation numbers the program uses: 160 (the file copy). False for others.
    bool openShell(int animationNumber);
    void close();

    // Plays from the current frame, looping; stop keeps the current frame on screen.
    void play();
    void stop();
    // One frame on, wrapping at the end: what the timer does while playing.
    void advance();
    bool jumpToFrame(int frame);

    bool isOpen() const;
    bool isPlaying() const;
    // "FILECOPY", "WELCOME", or the path of the played file; empty while closed.
    QString animationName() const;
    int frameCount() const;
    int currentFrame() const;
    // Milliseconds between frames.
    int frameInterval() const;
    QSize naturalSize() const;

    // The control's styles: play as soon as opened; centre the animation (scaled to fit, keeping
    // its proportions) instead of drawing it at its natural size in the top-left corner; let
    // the parent show through instead of filling the background. All three are on by default.
    void setAutoPlay(bool on);
    bool autoPlay() const;
    void setCentered(bool on);
    bool centered() const;
    void setTransparent(bool on);
    bool transparent() const;

    // Frame `frame` of the open animation drawn into an image of `size` (the natural size when
    // empty); a null image while closed.
    QImage renderFrame(int frame, const QSize& size = {}) const;

    // Names of the program's own animations.
    static QStringList animationNames();

    QSize sizeHint() const override;

Q_SIGNALS:
    void frameChanged(int frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool openPainted(const QString& name);
    bool openMovie(const QString& path);
    void setFrame(int frame);
    QRectF targetRect() const;

    const PaintedAnimation* painted_ = nullptr;
    std::unique_ptr<QMovie> movie_;
    QString name_;
    int frame_ = 0;
    int timerId_ = 0;
    bool autoPlay_ = true;
    bool centered_ = true;
};

} // namespace orbi::core
