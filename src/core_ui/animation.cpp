/*
 * Plays two animations painted from nothing but a frame number, or a file through QMovie, in one
 * widget. Opening sets either painted_ or movie_, and the playing methods ask for movie_ first. A
 * painted animation runs on a timer whose ticks reach advance and then setFrame, which repaints
 * and emits frameChanged; a QMovie keeps its own time and reports through the lambda connected in
 * openMovie. Both ways meet in frame_ and paintEvent. close has to run before a new source is set,
 * as open and openShell do, because openPainted does not reset movie_.
 */
#include "core_ui/animation.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace orbi::core {

namespace {

constexpr double kPi = 3.14159265358979323846;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double lerp(double a, double b, double t) { return a + (b - a) * t; }
// Eases in and out: slow start, slow finish.
double ease(double t)
{
    // Outside 0 to 1 the cubic would leave its range, so t is clamped first. ease(0.25) gives
    // 0.0625 * 2.5 = 0.15625, ease(0.5) gives 0.5.
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}
// Progress of a phase that runs from frame `from` to frame `to`.
double phase(int frame, int from, int to) { return clamp01(double(frame - from) / (to - from)); }

const QColor kInk(0x26, 0x32, 0x3d);
const QColor kPaperEdge(0x5a, 0x66, 0x72);
const QColor kFolder(0xf4, 0xc0, 0x4e);
const QColor kFolderBack(0xd9, 0x9b, 0x2a);
const QColor kFolderEdge(0xa9, 0x74, 0x1a);
const QColor kFolderLight(0xfa, 0xd9, 0x83);

// --- The file copy: a sheet flies from one folder to the other. -----------------------------

void paintFolderBack(QPainter& p, double x, double y)
{
    // x, y is the top left corner of a folder 60 wide; the slant from x + 20 to x + 25 forms the
    // tab.
    QPainterPath back;
    back.moveTo(x, y + 40);
    back.lineTo(x, y + 2);
    back.lineTo(x + 20, y + 2);
    back.lineTo(x + 25, y + 7);
    back.lineTo(x + 60, y + 7);
    back.lineTo(x + 60, y + 40);
    back.closeSubpath();
    p.setPen(QPen(kFolderEdge, 1.5));
    p.setBrush(kFolderBack);
    p.drawPath(back);
}

void paintFolderFront(QPainter& p, double x, double y)
{
    // The upper edge stands 6 to the right of the lower one, so the flap seems to lean open in
    // front of the back.
    QPainterPath front;
    front.moveTo(x, y + 40);
    front.lineTo(x + 6, y + 17);
    front.lineTo(x + 66, y + 17);
    front.lineTo(x + 60, y + 40);
    front.closeSubpath();
    p.setPen(QPen(kFolderEdge, 1.5));
    p.setBrush(kFolderLight);
    p.drawPath(front);
    p.setPen(QPen(QColor(255, 255, 255, 140), 1.2));
    p.drawLine(QPointF(x + 7, y + 19), QPointF(x + 64, y + 19));
}

void paintSheet(QPainter& p, const QPointF& centre, double angle, double widthScale)
{
    // The origin moves to the sheet's centre, so it turns and narrows about its middle. The scale
    // comes last and thus acts first: the sheet is narrowed along its own width and then turned.
    p.save();
    p.translate(centre);
    p.rotate(angle);
    p.scale(widthScale, 1.0);
    const QRectF r(-10, -13, 20, 26);
    QPainterPath sheet;
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - 6, r.top());
    sheet.lineTo(r.right(), r.top() + 6);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    p.setPen(QPen(kPaperEdge, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    // This triangle sits against the cut corner and reads as the paper folded over.
    p.setBrush(QColor(0xdf, 0xe5, 0xeb));
    p.drawPolygon(QPolygonF({QPointF(r.right() - 6, r.top()), QPointF(r.right() - 6, r.top() + 6),
                             QPointF(r.right(), r.top() + 6)}));
    p.setPen(QPen(QColor(0x8d, 0x97, 0xa0), 1.4));
    // Lines of writing at 9, 13, 17 and 21 below the upper edge; the last ends 5 sooner, like the
    // end of a paragraph.
    for (int i = 0; i < 4; ++i) {
        const double y = r.top() + 9 + i * 4;
        p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - (i == 3 ? 9 : 4), y));
    }
    p.restore();
}

void paintFileCopy(QPainter& p, int frame, int frames)
{
    const double leftX = 16, rightX = 196, top = 14;
    // The last of 24 frames gives 23/24, eased to about 0.995, so the sheet has all but landed
    // when the loop starts over.
    const double t = double(frame) / frames; // 0 .. just below 1
    const double travel = ease(t);
    const QPointF from(leftX + 33, top + 22);
    const QPointF to(rightX + 33, top + 22);
    // The sine is 0 at the start and 1 halfway, which lifts the straight path into an arc. At
    // travel 0.5 the sheet's centre is at x 139 and y 36 - 24 = 12.
    const QPointF at(lerp(from.x(), to.x(), travel),
                     lerp(from.y(), to.y(), travel) - std::sin(travel * kPi) * 24);

    paintFolderBack(p, leftX, top);
    paintFolderBack(p, rightX, top);

    // The flight path, faint dots behind the sheet.
    p.setPen(Qt::NoPen);
    // The dots have fixed places at each twelfth of the path and show once the sheet has passed
    // them, so the loop can end at the first one still ahead.
    for (int i = 1; i < 12; ++i) {
        const double s = i / 12.0;
        if (s > travel)
            break;
        const QPointF dot(lerp(from.x(), to.x(), s),
                          lerp(from.y(), to.y(), s) - std::sin(s * kPi) * 24 - 10);
        // s is no larger than travel here, so the alpha stays within 40 to 160 and is strongest
        // close to the sheet.
        p.setBrush(QColor(0x2f, 0x6f, 0xcf, int(40 + 120 * (s / std::max(travel, 0.01)))));
        p.drawEllipse(dot, 1.6, 1.6);
    }

    // The sheet turns over as it flies: its width follows a cosine.
    const double angle = lerp(-20, 20, travel);
    // At the middle of the flight the cosine is 0 and the sheet is at its narrowest, 0.35 of its
    // width; without that base it would shrink to a line.
    const double width = 0.35 + 0.65 * std::abs(std::cos(travel * kPi));
    paintSheet(p, at, angle, width);

    // The fronts come after the sheet so that they cover its lower part, which makes it rise out
    // of one folder and sink into the other.
    paintFolderFront(p, leftX, top);
    paintFolderFront(p, rightX, top);
}

// --- The welcome: a small town is planned and built. ----------------------------------------

void paintHouse(QPainter& p, double x, double ground, double w, double h, double grow,
                const QColor& roof)
{
    // grow runs from 0 to 1 and scales the heights but not the wall's width. All is measured up
    // from ground, so the house rises out of the grass. At 0 even a flat wall would leave its
    // outline, hence the return.
    if (grow <= 0)
        return;
    const double wallH = h * grow;
    const QRectF wall(x, ground - wallH, w, wallH);
    p.setPen(QPen(QColor(0x5f, 0x3b, 0x19), 1.3));
    p.setBrush(QColor(0xf6, 0xef, 0xe3));
    p.drawRect(wall);
    // For a house 40 wide the finished roof is 18 high.
    const double roofH = w * 0.45 * grow;
    p.setBrush(roof);
    p.setPen(QPen(roof.darker(150), 1.3));
    p.drawPolygon(QPolygonF({QPointF(x - 4, wall.top()), QPointF(x + w / 2, wall.top() - roofH),
                             QPointF(x + w + 4, wall.top())}));
    // Door and window wait until the wall is more than 60 percent up. Their heights shrink with
    // grow too, so they stay below the wall's upper edge.
    if (grow > 0.6) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x8c, 0x5a, 0x2c));
        p.drawRect(QRectF(x + w * 0.18, ground - h * 0.5 * grow, w * 0.2, h * 0.5 * grow));
        p.setBrush(QColor(0x5e, 0xa7, 0xea));
        p.drawRect(QRectF(x + w * 0.55, ground - h * 0.75 * grow, w * 0.25, h * 0.22 * grow));
    }
}

void paintTree(QPainter& p, double x, double ground, double size, double grow)
{
    if (grow <= 0)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8c, 0x5a, 0x2c));
    // The trunk reaches 0.8 of size and the crown is centred at 0.9 with radius 0.55, so the two
    // overlap at each stage of growth. A full tree of size 26 is 37.7 high.
    p.drawRect(QRectF(x - 2.5, ground - size * 0.8 * grow, 5, size * 0.8 * grow));
    p.setPen(QPen(QColor(0x28, 0x6e, 0x31), 1.3));
    p.setBrush(QColor(0x3f, 0x9c, 0x48));
    const double r = size * 0.55 * grow;
    p.drawEllipse(QPointF(x, ground - size * 0.9 * grow), r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xa6, 0xd8, 0x94, 150));
    p.drawEllipse(QPointF(x - r * 0.35, ground - size * 0.9 * grow - r * 0.35), r * 0.35, r * 0.35);
}

void paintCloud(QPainter& p, double x, double y, double s)
{
    // x, y is the centre of the left puff. The cloud reaches from x - 14 * s to x + 39 * s, which
    // the wrap in paintWelcome has to allow for.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(x, y), 14 * s, 9 * s);
    p.drawEllipse(QPointF(x + 13 * s, y - 5 * s), 12 * s, 10 * s);
    p.drawEllipse(QPointF(x + 26 * s, y), 13 * s, 8 * s);
    p.drawRect(QRectF(x, y - 2 * s, 26 * s, 9 * s));
}

void paintWelcome(QPainter& p, int frame, int frames)
{
    const double t = double(frame) / frames;
    const QRectF all(0, 0, 320, 200);
    const double ground = 150;

    QLinearGradient sky(0, 0, 0, ground);
    sky.setColorAt(0, QColor(0x3d, 0x8e, 0xe0));
    sky.setColorAt(1, QColor(0xbf, 0xe0, 0xfb));
    p.setPen(Qt::NoPen);
    p.fillRect(all, sky);

    // The sun crosses the sky once a loop; two clouds drift by.
    const QPointF sun(lerp(30, 290, t), 70 - std::sin(t * kPi) * 45);
    p.setBrush(QColor(0xff, 0xd8, 0x4a));
    p.setPen(QPen(QColor(0xf0, 0xb4, 0x1c), 2));
    p.drawEllipse(sun, 13, 13);
    // The remainder by 380, less 40, runs from -40 to 340, so the wrap falls outside the picture,
    // which is 320 wide. The first cloud is at 336 in frame 56 and back at -38 in frame 57.
    paintCloud(p, std::fmod(40 + t * 360, 380) - 40, 34, 1.0);
    paintCloud(p, std::fmod(230 + t * 260, 380) - 40, 58, 0.7);

    QLinearGradient grass(0, ground, 0, 200);
    grass.setColorAt(0, QColor(0x8b, 0xcf, 0x72));
    grass.setColorAt(1, QColor(0x4e, 0x9f, 0x45));
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(0, ground, 320, 50), grass);
    p.fillRect(QRectF(0, 172, 320, 16), QColor(0x7d, 0x87, 0x90));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
    // The offset moves 64 in a loop, two whole periods of 32, so the road marks run on evenly when
    // t returns to 0.
    for (double x = -8 + std::fmod(t * 64, 32); x < 320; x += 32)
        p.drawLine(QPointF(x, 180), QPointF(x + 14, 180));

    // Phases: the planner draws the boundary, the houses rise one after another, the trees
    // grow, the town stands, and it fades back to the empty plan for the next loop.
    const double fade = 1.0 - phase(frame, frames - 6, frames - 1);
    const QRectF plot(62, 58, 214, 104);

    // One opacity holds for houses and trees, and restore keeps it from what is painted next. With
    // 60 frames it is 1 up to frame 54 and 0 at frame 59, so the loop starts again from bare land.
    p.save();
    p.setOpacity(fade);
    // The phases overlap: at frame 20 the first house is at 0.8, eased to 0.896, and the second at
    // 0.2, eased to 0.104. These frame numbers are fixed while the fade counts back from the end,
    // so with fewer than 51 frames it would begin before the last tree is grown.
    paintHouse(p, 86, ground, 40, 34, ease(phase(frame, 12, 22)), QColor(0xdc, 0x3a, 0x31));
    paintHouse(p, 142, ground, 48, 46, ease(phase(frame, 18, 28)), QColor(0xc0, 0x4a, 0x2a));
    paintHouse(p, 208, ground, 38, 30, ease(phase(frame, 24, 34)), QColor(0xdc, 0x3a, 0x31));
    paintTree(p, 74, ground, 26, ease(phase(frame, 30, 40)));
    paintTree(p, 128, ground, 20, ease(phase(frame, 33, 42)));
    paintTree(p, 262, ground, 30, ease(phase(frame, 36, 45)));
    p.restore();

    // The boundary of the plan: a red dash-dot line traced around the plot, with the pencil at
    // its tip while it is drawn.
    const double traced = phase(frame, 0, 14);
    QPainterPath boundary;
    boundary.addRect(plot);
    QPainterPath partial;
    // The plot's outline is 2 * (214 + 104) = 636 long. At frame 7 half of it, 318, is traced: the
    // top and right sides, with the tip at the lower right corner.
    const double length = boundary.length() * traced;
    partial.moveTo(boundary.pointAtPercent(0));
    const int steps = 120;
    for (int i = 1; i <= steps; ++i) {
        // The traced part is rebuilt from 120 straight pieces of equal length. percentAtLength
        // turns a length into the value pointAtPercent expects; more steps make the corners
        // sharper.
        const double at = double(i) / steps * traced;
        partial.lineTo(boundary.pointAtPercent(boundary.percentAtLength(boundary.length() * at)));
    }
    p.save();
    p.setOpacity(fade);
    QPen dash(QColor(0xdc, 0x3a, 0x31), 2.2);
    // Qt counts a dash pattern in pen widths, so at 2.2 the dash is 11 long and the dot 2.2.
    dash.setDashPattern({5, 2.5, 1, 2.5});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    if (length > 0)
        p.drawPath(partial);
    p.restore();
    // The pencil shows in frames 1 to 13, as the line is complete at frame 14. Its body lies along
    // the positive x axis, which the turn by -40 lifts to the upper right.
    if (traced > 0 && traced < 1) {
        const QPointF tip = boundary.pointAtPercent(boundary.percentAtLength(length));
        p.save();
        p.translate(tip);
        p.rotate(-40);
        p.setPen(QPen(QColor(0xc7, 0x9a, 0x12), 1));
        p.setBrush(QColor(0xf7, 0xcb, 0x3f));
        p.drawRect(QRectF(0, -3, 26, 6));
        p.setBrush(QColor(0xf3, 0xd9, 0xb0));
        p.drawPolygon(QPolygonF({QPointF(0, -3), QPointF(-8, 0), QPointF(0, 3)}));
        p.setBrush(kInk);
        p.drawEllipse(QPointF(-7, 0), 1.2, 1.2);
        p.restore();
    }
}

} // namespace

// An animation of the program's own, painted frame by frame in its natural coordinates.
struct PaintedAnimation {
    // Listed by animationNames and reported by animationName; an alias only serves to find the
    // entry.
    QString name;
    QStringList aliases;
    // Must be above 0: the painters divide by it and advance takes the remainder by it.
    int frames;
    // Milliseconds for the timer: 24 frames of 70 make a loop of 1.68 seconds, 60 of 100 one of 6
    // seconds.
    int interval;
    // The coordinates the painter draws in. Both sides must be above 0, since the scaling divides
    // by them.
    QSize natural;
    // The picture must follow from the frame number alone, because jumpToFrame and renderFrame ask
    // for frames in any order.
    void (*paint)(QPainter&, int frame, int frames);
};

// The program's own animations.
static const PaintedAnimation kPainted[] = {
    {QStringLiteral("FILECOPY"), {QStringLiteral("160")}, 24, 70, QSize(272, 60), paintFileCopy},
    {QStringLiteral("WELCOME"), {QStringLiteral("BRENMO")}, 60, 100, QSize(320, 200), paintWelcome},
};

namespace {

const PaintedAnimation* findPainted(const QString& name)
{
    // The table has static storage, so painted_ can keep the returned pointer without owning
    // anything. The first entry that matches by name or alias wins.
    for (const auto& a : kPainted) {
        if (a.name.compare(name, Qt::CaseInsensitive) == 0)
            return &a;
        for (const QString& alias : a.aliases)
            if (alias.compare(name, Qt::CaseInsensitive) == 0)
                return &a;
    }
    return nullptr;
}

// The base name of a path written either way ("C:\\DBK\\BRENMO.AVI" or "/opt/dbk/BRENMO.AVI").
QString baseNameOf(const QString& path)
{
    // The later of the two separators counts. With neither, both searches give -1 and mid(0) keeps
    // the whole text.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')),
                                     path.lastIndexOf(QLatin1Char('\\')));
    const QString file = path.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // Only the last ending goes, so "town.small.avi" gives "town.small"; a name that starts with
    // its only dot is kept whole.
    return dot > 0 ? file.left(dot) : file;
}

} // namespace

AnimationWidget::AnimationWidget(QWidget* parent) : QWidget(parent)
{
    // transparent() reads this flag inverted, so the control starts out transparent.
    setAutoFillBackground(false);
}

// Defined here because the header only declares QMovie, and unique_ptr needs the complete type to
// delete it.
AnimationWidget::~AnimationWidget() = default;

QStringList AnimationWidget::animationNames()
{
    QStringList names;
    for (const auto& a : kPainted)
        names.append(a.name);
    return names;
}

bool AnimationWidget::open(const QString& nameOrFile)
{
    // Closing first means that a failed open leaves nothing of the former animation. The program's
    // own names come before numbers and files, so "160" is already found as an alias of FILECOPY.
    close();
    const QString name = nameOrFile.trimmed();
    if (name.isEmpty())
        return false;
    if (openPainted(name))
        return true;
    bool isNumber = false;
    const int number = name.toInt(&isNumber);
    // A number ends the search: "161" fails even if a file has that name.
    if (isNumber)
        return openShell(number);
    const QFileInfo file(name);
    if (file.isFile() && openMovie(file.absoluteFilePath()))
        return true;
    // A path ending in "BRENMO.AVI" gives "BRENMO", an alias of WELCOME.
    return openPainted(baseNameOf(name));
}

bool AnimationWidget::openShell(int animationNumber)
{
    close();
    return animationNumber == 160 && openPainted(QStringLiteral("FILECOPY"));
}

bool AnimationWidget::openPainted(const QString& name)
{
    // A miss returns before any member changes, so open can try the full name first and the base
    // name later.
    const PaintedAnimation* a = findPainted(name);
    if (!a)
        return false;
    painted_ = a;
    name_ = a->name;
    // Set directly and not through setFrame, so opening a painted animation emits no frameChanged.
    frame_ = 0;
    updateGeometry();
    update();
    if (autoPlay_)
        play();
    return true;
}

bool AnimationWidget::openMovie(const QString& path)
{
    // The movie stays local until both checks have passed; a refused file leaves the members as
    // they were.
    auto movie = std::make_unique<QMovie>(path);
    if (!movie->isValid())
        return false;
    // Only formats that animate are played this way; a video file Qt cannot read falls back to
    // the program's own animation of the same name.
    if (!QImageReader(path).supportsAnimation())
        return false;
    movie->setCacheMode(QMovie::CacheAll);
    // Keeps frame_ in step with the movie however it moved: by playing, advance or jumpToFrame.
    // Those methods therefore leave frame_ alone for a movie.
    connect(movie.get(), &QMovie::frameChanged, this, [this](int frame) {
        frame_ = frame;
        update();
        Q_EMIT frameChanged(frame);
    });
    movie_ = std::move(movie);
    // Has to be the path, since renderFrame reads the file again from name_.
    name_ = path;
    // Loads the first picture now, because naturalSize takes its size from the current image and
    // updateGeometry makes layouts ask for it.
    movie_->jumpToFrame(0);
    frame_ = 0;
    updateGeometry();
    update();
    if (autoPlay_)
        play();
    return true;
}

void AnimationWidget::close()
{
    // Ends the timer before the source goes. If timerId_ stayed set, the next play would start no
    // timer and the new animation would run at the old interval.
    stop();
    painted_ = nullptr;
    movie_.reset();
    name_.clear();
    frame_ = 0;
    update();
}

void AnimationWidget::play()
{
    // A paused movie goes on where it was, one not yet started begins, and a running one is left
    // alone.
    if (movie_) {
        if (movie_->state() == QMovie::Paused)
            movie_->setPaused(false);
        else if (movie_->state() == QMovie::NotRunning)
            movie_->start();
        return;
    }
    // Without the timerId_ test a second play would overwrite the id of a running timer, and stop
    // could no longer end it.
    if (painted_ && !timerId_)
        timerId_ = startTimer(painted_->interval, Qt::PreciseTimer);
}

void AnimationWidget::stop()
{
    // Paused and not stopped, because a stopped QMovie begins again at its first frame.
    if (movie_ && movie_->state() == QMovie::Running)
        movie_->setPaused(true);
    if (timerId_) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void AnimationWidget::advance()
{
    if (movie_) {
        // A failed step is taken as the end of the movie and leads back to frame 0.
        if (!movie_->jumpToNextFrame())
            movie_->jumpToFrame(0);
        return;
    }
    // After frame 23 of FILECOPY comes (23 + 1) % 24 = 0.
    if (painted_)
        setFrame((frame_ + 1) % painted_->frames);
}

bool AnimationWidget::jumpToFrame(int frame)
{
    if (movie_)
        return movie_->jumpToFrame(frame);
    // Here a number out of range is refused, neither wrapped nor clamped: FILECOPY takes 0 to 23.
    if (!painted_ || frame < 0 || frame >= painted_->frames)
        return false;
    setFrame(frame);
    return true;
}

void AnimationWidget::setFrame(int frame)
{
    // The same frame again causes no repaint and no signal. Otherwise frame_ is set before the
    // signal, so a slot that asks currentFrame gets the new number.
    if (frame == frame_)
        return;
    frame_ = frame;
    update();
    Q_EMIT frameChanged(frame_);
}

bool AnimationWidget::isOpen() const { return painted_ || movie_; }

bool AnimationWidget::isPlaying() const
{
    if (movie_)
        return movie_->state() == QMovie::Running;
    // The timer itself is the playing state of a painted animation; there is no separate flag to
    // keep in step.
    return timerId_ != 0;
}

QString AnimationWidget::animationName() const { return name_; }

int AnimationWidget::frameCount() const
{
    // QMovie gives 0 for formats that do not tell their number of frames, so 0 does not mean
    // closed.
    if (movie_)
        return movie_->frameCount();
    return painted_ ? painted_->frames : 0;
}

int AnimationWidget::currentFrame() const { return frame_; }

int AnimationWidget::frameInterval() const
{
    if (movie_)
        return movie_->nextFrameDelay();
    return painted_ ? painted_->interval : 0;
}

QSize AnimationWidget::naturalSize() const
{
    if (movie_)
        return movie_->currentImage().size();
    return painted_ ? painted_->natural : QSize();
}

// Takes effect at the next opening; it neither starts nor stops the present animation.
void AnimationWidget::setAutoPlay(bool on) { autoPlay_ = on; }
bool AnimationWidget::autoPlay() const { return autoPlay_; }

void AnimationWidget::setCentered(bool on)
{
    centered_ = on;
    update();
}
bool AnimationWidget::centered() const { return centered_; }

void AnimationWidget::setTransparent(bool on)
{
    setAutoFillBackground(!on);
    update();
}
bool AnimationWidget::transparent() const { return !autoFillBackground(); }

QSize AnimationWidget::sizeHint() const
{
    const QSize natural = naturalSize();
    // While closed the control still asks for some room in a layout.
    return natural.isEmpty() ? QSize(64, 64) : natural;
}

QRectF AnimationWidget::targetRect() const
{
    const QSizeF natural = naturalSize();
    if (natural.isEmpty())
        return {};
    if (!centered_)
        return QRectF(QPointF(0, 0), natural);
    // Enlarges as well as reduces. WELCOME in a control of 640 by 300 is scaled by 1.5 to 480 by
    // 300, with 80 left free on either side.
    const QSizeF fitted = natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                  fitted);
}

QImage AnimationWidget::renderFrame(int frame, const QSize& size) const
{
    if (!isOpen())
        return {};
    const QSize natural = naturalSize();
    const QSize pixels = size.isEmpty() ? natural : size;
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; the fill also leaves the margins beside the fitted
    // picture clear.
    image.fill(Qt::transparent);
    const QSizeF fitted = QSizeF(natural).scaled(QSizeF(pixels), Qt::KeepAspectRatio);
    const QRectF target(QPointF((pixels.width() - fitted.width()) / 2,
                                (pixels.height() - fitted.height()) / 2),
                        fitted);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (movie_) {
        // Reads the file afresh from its start, so the movie on screen does not move; the cost
        // grows with the frame number. If the reader runs out early, the last picture read is
        // drawn. A negative frame reads none and the image stays empty.
        QImageReader reader(name_);
        QImage picture;
        for (int i = 0; i <= frame && reader.canRead(); ++i)
            picture = reader.read();
        p.drawImage(target, picture);
        return image;
    }
    // Moved first and scaled second, so the offset counts in pixels of the image. The clip is set
    // afterwards in natural coordinates and cuts off what the painters draw past the edge, such as
    // the clouds.
    p.translate(target.topLeft());
    p.scale(target.width() / natural.width(), target.height() / natural.height());
    p.setClipRect(QRectF(QPointF(0, 0), natural));
    // Unlike in jumpToFrame, a number out of range is clamped: 99 of WELCOME draws frame 59.
    painted_->paint(p, std::clamp(frame, 0, painted_->frames - 1), painted_->frames);
    return image;
}

void AnimationWidget::paintEvent(QPaintEvent*)
{
    if (!isOpen())
        return;
    // The same mapping as in renderFrame, but targetRect also heeds centered_.
    const QRectF target = targetRect();
    if (target.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (movie_) {
        p.drawImage(target, movie_->currentImage());
        return;
    }
    const QSizeF natural = painted_->natural;
    p.translate(target.topLeft());
    p.scale(target.width() / natural.width(), target.height() / natural.height());
    p.setClipRect(QRectF(QPointF(0, 0), natural));
    painted_->paint(p, frame_, painted_->frames);
}

void AnimationWidget::timerEvent(QTimerEvent* event)
{
    // After stop, timerId_ is 0, which no Qt timer has as its id. Ticks of other timers go on to
    // QWidget.
    if (event->timerId() == timerId_)
        advance();
    else
        QWidget::timerEvent(event);
}

} // namespace orbi::core
