/*
 * Converts dialog units to pixels from the size of a font, and picks that font for a dialog
 * resource. A font override, kept for the whole process, replaces the choice for every resource
 * until it is set to nothing.
 */
#include "platform/ui/dialogresource.h"

#include <QFontMetrics>
#include <QStringList>

#include <cstdint>

namespace orbi::ui {

namespace {
std::optional<QFont>& fontOverride()
{
    static std::optional<QFont> font;
    return font;
}
} // namespace

int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    // The 64-bit product cannot overflow. Halves round away from zero: 7 * 6 / 4 is 10.5 and gives
    // 11, with -7 it gives -11.
    const std::int64_t p = std::int64_t(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const std::int64_t ap = p < 0 ? -p : p;
    const std::int64_t ac = c < 0 ? -std::int64_t(c) : c;
    const std::int64_t q = (ap + ac / 2) / ac;
    return int(negative ? -q : q);
}

DialogUnits DialogUnits::forFont(const QFont& font)
{
    const QFontMetrics fm(font);
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogUnits u;
    // Half the width per letter pair, rounded, is the average letter width: 338 pixels give (13 +
    // 1) / 2 = 7.
    u.baseX = (fm.horizontalAdvance(alphabet) / 26 + 1) / 2;
    u.baseY = fm.height();
    if (u.baseX <= 0)
        u.baseX = 6;
    if (u.baseY <= 0)
        u.baseY = 13;
    return u;
}

int DialogUnits::toPixelsX(int dlu) const { return mulDiv(dlu, baseX, 4); }
int DialogUnits::toPixelsY(int dlu) const { return mulDiv(dlu, baseY, 8); }

// Position and size are rounded separately: with baseX 6, x = 1 and w = 1 give 2 pixels each,
// though 2 units together give 3.
QRect DialogUnits::toPixels(int x, int y, int w, int h) const
{
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(w), toPixelsY(h));
}

QFont dialogFont(const DialogResource& resource)
{
    if (fontOverride())
        return *fontOverride();
    QFont f;
    QString family = resource.fontFamily.trimmed();
    if (family.isEmpty())
        family = QStringLiteral("MS Sans Serif");
    f.setFamilies(QStringList() << family << QStringLiteral("DejaVu Sans") << QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(resource.fontPointSize > 0 ? resource.fontPointSize : 8);
    return f;
}

void setDialogFontOverride(std::optional<QFont> font) { fontOverride() = std::move(font); }
std::optional<QFont> dialogFontOverride() { return fontOverride(); }

} // namespace orbi::ui
