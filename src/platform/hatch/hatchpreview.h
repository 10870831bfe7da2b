#pragma once
// Our hatch preview control, in place of AutoCAD's "AutoCAD.HatchpatternCtrl.1": shows one pattern
// of a ".PAT" file, drawn with QPainter (see hatchrender.h).
//
// A page hands it a pattern reference, the file's path followed by the pattern name in
// parentheses ("C:\ACAD\SUPPORT\PLAN.PAT(ZIEGEL)"), and switches it to metric. The file is read
// afresh at every reference, so a pattern added to the file meanwhile (by the hatch generator,
// say) is found. "SOLID" shows a filled area; an unknown pattern, an unreadable file or no pattern
// at all show the background alone.
#include "platform/hatch/hatchrender.h"
#include "platform/hatch/patfile.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace orbi::hatch {

class HatchPreview : public QWidget {
    Q_OBJECT
    // Reachable by name, as the control's properties are set through the page's late binding.
    Q_PROPERTY(QString Pattern READ Pattern WRITE setPattern)
    Q_PROPERTY(QString PatternFile READ PatternFile WRITE setPatternFile)
    Q_PROPERTY(QString PatternName READ PatternName WRITE setPatternName)
    Q_PROPERTY(bool Metric READ Metric WRITE setMetric)
    Q_PROPERTY(double Angle READ Angle WRITE setAngle)
    Q_PROPERTY(double Scale READ Scale WRITE setScale)
    Q_PROPERTY(QColor PatternColor READ PatternColor WRITE setPatternColor)
    Q_PROPERTY(QColor BackgroundColor READ BackgroundColor WRITE setBackgroundColor)
public:
    explicit HatchPreview(QWidget* parent = nullptr);

    // "file(name)" sets file and name; a text without a parenthesised end sets the name alone.
    // Reading gives the reference back ("file(name)", or the name alone when there is no file).
    QString Pattern() const;
    void setPattern(const QString& reference);
    // Virtual ("C:\...") or host ("/...") path of the pattern file.
    QString PatternFile() const { return m_file; }
    void setPatternFile(const QString& path);
    // A pattern name; a hatch-style suffix (",_O") is ignored, case does not matter.
    QString PatternName() const { return m_name; }
    void setPatternName(const QString& name);

    // Metric: the pattern's units are millimetres, one pixel each; otherwise inches (25.4 pixels).
    bool Metric() const { return m_metric; }
    void setMetric(bool metric);
    double Angle() const { return m_options.angle; } // degrees
    void setAngle(double degrees);
    double Scale() const { return m_options.scale; }
    void setScale(double scale);
    QColor PatternColor() const { return m_options.color; }
    void setPatternColor(const QColor& color);
    QColor BackgroundColor() const { return m_options.background; }
    void setBackgroundColor(const QColor& color);

    // The pattern shown, nullptr when none (unknown name, unreadable file, no name).
    const hatch::Pattern* shownPattern() const { return m_pattern ? &*m_pattern : nullptr; }
    RenderOptions renderOptions() const;
    // What the last paint drew.
    const RenderStats& lastStats() const { return m_stats; }
    // The picture the control shows, at its current size.
    QImage render() const;

    QSize sizeHint() const override { return {104, 80}; }

Q_SIGNALS:
    void patternChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();

    QString m_file;
    QString m_name;
    bool m_metric = false;
    RenderOptions m_options;
    std::optional<hatch::Pattern> m_pattern;
    RenderStats m_stats;
};

// AutoCAD's name of the control the catalogue's hatch page embeds.
inline constexpr char kHatchPatternProgId[] = "AutoCAD.HatchpatternCtrl.1";

// Embeds the control of that ProgID (compared without regard to case) in `parent`; nullptr for
// any other ProgID or while the control is switched off.
HatchPreview* createHatchPatternControl(const QString& progId, QWidget* parent);
// Switches the control off, as on a Windows machine without it; the page then works without
// previews. For tests and the demo's fault settings; on by default.
void setHatchPatternControlAvailable(bool available);
bool hatchPatternControlAvailable();

} // namespace orbi::hatch
