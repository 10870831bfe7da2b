/*
 * Holds a pattern reference and drawing options and paints the pattern they describe. Changes to
 * file or name go through reload(), which looks the pattern up again and signals the result, while
 * changes to the options only ask for a repaint. Painting and render() both start from
 * renderOptions(), so the unit conversion is the same on screen and in an image.
 */
#include "platform/hatch/hatchpreview.h"

#include <QPainter>

#include <atomic>

namespace orbi::hatch {

namespace {

std::atomic_bool g_available{true};

constexpr double kMillimetresPerInch = 25.4;

} // namespace

HatchPreview::HatchPreview(QWidget* parent) : QWidget(parent)
{
    // Qt then doesn't clear the widget before painting, so paintEvent() has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString HatchPreview::Pattern() const
{
    return m_file.isEmpty() ? m_name : m_file + QLatin1Char('(') + m_name + QLatin1Char(')');
}

void HatchPreview::setPattern(const QString& reference)
{
    // The name is what stands in the last pair of parentheses; a folder name may contain "(".
    const qsizetype open = reference.lastIndexOf(QLatin1Char('('));
    // For "C:\A(1)\P.PAT(ZIEGEL)" the last "(" splits off ZIEGEL and leaves "C:\A(1)\P.PAT" as the
    // file. Without such an end, the file set before stays in use.
    if (reference.endsWith(QLatin1Char(')')) && open >= 0) {
        m_file = reference.left(open).trimmed();
        m_name = reference.mid(open + 1, reference.size() - open - 2);
    } else {
        m_name = reference;
    }
    reload();
}

// Reloads at once with the name still set, so changing file and name separately signals twice;
// setPattern() does both with one reload.
void HatchPreview::setPatternFile(const QString& path)
{
    m_file = path.trimmed();
    reload();
}

void HatchPreview::setPatternName(const QString& name)
{
    m_name = name;
    reload();
}

void HatchPreview::setMetric(bool metric)
{
    m_metric = metric;
    update();
}

void HatchPreview::setAngle(double degrees)
{
    m_options.angle = degrees;
    update();
}

void HatchPreview::setScale(double scale)
{
    m_options.scale = scale;
    update();
}

void HatchPreview::setPatternColor(const QColor& color)
{
    m_options.color = color;
    update();
}

void HatchPreview::setBackgroundColor(const QColor& color)
{
    m_options.background = color;
    update();
}

RenderOptions HatchPreview::renderOptions() const
{
    RenderOptions o = m_options;
    // Overrides whatever m_options holds. At scale 2 a distance of 0.5 is 1 pixel in metric and
    // 25.4 otherwise.
    o.pixelsPerUnit = m_metric ? 1.0 : kMillimetresPerInch;
    return o;
}

QImage HatchPreview::render() const { return renderPatternImage(shownPattern(), size(), renderOptions()); }

void HatchPreview::reload()
{
    // Dropped first, so a failed lookup shows no pattern instead of the previous one.
    m_pattern.reset();
    const QString name = patternNameOf(m_name);
    if (!name.trimmed().isEmpty()) {
        const PatFile file = m_file.isEmpty() ? PatFile{} : readPatFile(m_file);
        // Copied, because the file's patterns are gone at the end of this block. The file is asked
        // first, so its own SOLID would win over the built-in one.
        if (const hatch::Pattern* p = findPattern(file.patterns, name))
            m_pattern = *p;
        else if (name.trimmed().compare(QLatin1String("SOLID"), Qt::CaseInsensitive) == 0)
            // AutoCAD knows its solid fill without a file.
            m_pattern = hatch::Pattern{name.trimmed(), QString(), {}};
    }
    update();
    Q_EMIT patternChanged();
}

void HatchPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    RenderOptions o = renderOptions();
    // An invalid background would leave the area unpainted. The palette colours go into the local
    // copy, so the properties keep what was set.
    if (!o.background.isValid())
        o.background = palette().color(QPalette::Base);
    if (!isEnabled())
        o.color = palette().color(QPalette::Disabled, QPalette::WindowText);
    m_stats = renderPattern(painter, QRectF(rect()), shownPattern(), o);
}

// The switch is read only here; controls already made carry on when it is turned off.
HatchPreview* createHatchPatternControl(const QString& progId, QWidget* parent)
{
    if (!g_available || progId.compare(QLatin1String(kHatchPatternProgId), Qt::CaseInsensitive) != 0)
        return nullptr;
    return new HatchPreview(parent);
}

void setHatchPatternControlAvailable(bool available) { g_available = available; }

bool hatchPatternControlAvailable() { return g_available; }

} // namespace orbi::hatch
