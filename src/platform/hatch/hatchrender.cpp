#include "platform/hatch/hatchrender.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace orbi::hatch {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Below a pixel, single lines or dashes can no longer be told apart on the screen: what the
// eye sees there is ink, and drawing it as such keeps the work bounded.
constexpr double kMinPixelSpacing = 1.0;
constexpr double kMinPixelDash = 1.0;

struct Vec {
    double x = 0;
    double y = 0;
};

// The part [t0, t1] of the line p + t*u that lies in [0, w] x [0, h]; false when it misses.
bool clip(Vec p, Vec u, double w, double h, double& t0, double& t1)
{
    t0 = -std::numeric_limits<double>::infinity();
    t1 = std::numeric_limits<double>::infinity();
    auto axis = [&](double pos, double dir, double size) {
        if (std::fabs(dir) < 1e-12)
            return pos >= 0 && pos <= size;
        double a = (0 - pos) / dir;
        double b = (size - pos) / dir;
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        return true;
    };
    return axis(p.x, u.x, w) && axis(p.y, u.y, h) && t0 < t1 && std::isfinite(t0) && std::isfinite(t1);
}

bool hasInk(const PatLine& l)
{
    return l.dashes.empty() || std::any_of(l.dashes.begin(), l.dashes.end(), [](double d) { return d >= 0; });
}

} // namespace

RenderStats renderPattern(QPainter& painter, const QRectF& area, const Pattern* pattern, const RenderOptions& o)
{
    RenderStats st;
    painter.save();
    if (o.background.isValid())
        painter.fillRect(area, o.background);
    const double s = o.scale * o.pixelsPerUnit;
    if (!pattern || area.isEmpty() || !std::isfinite(s) || !(s > 0) || !std::isfinite(o.angle)) {
        painter.restore();
        return st;
    }
    if (pattern->isSolid()) {
        painter.fillRect(area, o.color);
        st.solid = true;
        painter.restore();
        return st;
    }

    const double w = area.width();
    const double h = area.height();
    const double hatchAngle = std::fmod(o.angle, 360.0) * kDegree;
    const double ch = std::cos(hatchAngle);
    const double sh = std::sin(hatchAngle);
    std::vector<QLineF> segments;
    std::vector<QPointF> dots;
    segments.reserve(1024);
    // Drawing coordinates (y up, origin at the lower left corner) to the device.
    auto device = [&area](double x, double y) { return QPointF(area.left() + x, area.top() + area.height() - y); };
    long steps = 0;

    for (const PatLine& l : pattern->lines) {
        if (st.capped)
            break;
        ++st.families;
        if (!hasInk(l))
            continue;
        const double theta = l.angle * kDegree + hatchAngle;
        const Vec u{std::cos(theta), std::sin(theta)};
        const Vec v{-u.y, u.x};
        const Vec origin{(l.originX * ch - l.originY * sh) * s, (l.originX * sh + l.originY * ch) * s};
        const double along = l.deltaX * s; // dash shift from one line to the next
        const double across = l.deltaY * s; // distance between the lines, never 0
        if (std::fabs(across) < kMinPixelSpacing) {
            painter.fillRect(area, o.color);
            ++st.filledFamilies;
            continue;
        }

        // The lines are numbered k; line k lies at across*k + origin.v from the drawing origin,
        // measured along v. Only those whose distance falls within the rectangle's are drawn.
        double vmin = std::numeric_limits<double>::infinity();
        double vmax = -vmin;
        for (const Vec c : {Vec{0, 0}, Vec{w, 0}, Vec{0, h}, Vec{w, h}}) {
            const double d = c.x * v.x + c.y * v.y;
            vmin = std::min(vmin, d);
            vmax = std::max(vmax, d);
        }
        const double ov = origin.x * v.x + origin.y * v.y;
        const double a = (vmin - ov) / across;
        const double b = (vmax - ov) / across;
        if (!std::isfinite(a) || !std::isfinite(b))
            continue;
        const double kFirst = std::ceil(std::min(a, b));
        const double kLast = std::floor(std::max(a, b));
        if (kLast < kFirst)
            continue;
        const long count = long(kLast - kFirst) + 1; // at most the diagonal in pixels, plus one

        double period = 0;
        for (double d : l.dashes)
            period += std::fabs(d) * s;
        const std::size_t n = l.dashes.size();
        const bool solid = n == 0 || period / double(n) < kMinPixelDash;

        for (long i = 0; i < count && !st.capped; ++i) {
            const double k = kFirst + double(i);
            const Vec p{origin.x + k * (along * u.x + across * v.x), origin.y + k * (along * u.y + across * v.y)};
            double t0 = 0;
            double t1 = 0;
            if (!clip(p, u, w, h, t0, t1))
                continue;
            ++st.lines;
            auto at = [&](double t) { return device(p.x + t * u.x, p.y + t * u.y); };
            if (solid) {
                segments.emplace_back(at(t0), at(t1));
                ++st.segments;
                if (++steps > kMaxRenderSteps)
                    st.capped = true;
                continue;
            }
            // The dashes begin at p, so each line's pattern is shifted by `along` from the last.
            double t = t0 - std::fmod(t0, period);
            if (t > t0)
                t -= period;
            for (std::size_t j = 0; t <= t1; j = (j + 1) % n) {
                if (++steps > kMaxRenderSteps) {
                    st.capped = true;
                    break;
                }
                const double d = l.dashes[j];
                const double len = std::fabs(d) * s;
                if (d > 0) {
                    const double from = std::max(t, t0);
                    const double to = std::min(t + len, t1);
                    if (to > from) {
                        segments.emplace_back(at(from), at(to));
                        ++st.segments;
                    }
                } else if (d == 0 && t >= t0) {
                    dots.push_back(at(t));
                    ++st.dots;
                }
                t += len;
            }
        }
    }

    QPen pen(o.color);
    pen.setWidth(0); // cosmetic: one pixel at any transformation
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, o.antialiasing);
    painter.setClipRect(area, Qt::IntersectClip);
    if (!segments.empty())
        painter.drawLines(segments.data(), int(segments.size()));
    if (!dots.empty())
        painter.drawPoints(dots.data(), int(dots.size()));
    painter.restore();
    return st;
}

QImage renderPatternImage(const Pattern* pattern, const QSize& size, const RenderOptions& options, RenderStats* stats)
{
    if (size.isEmpty()) {
        if (stats)
            *stats = {};
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const RenderStats st = renderPattern(painter, QRectF(QPointF(0, 0), QSizeF(size)), pattern, options);
    if (stats)
        *stats = st;
    return image;
}

} // namespace orbi::hatch
