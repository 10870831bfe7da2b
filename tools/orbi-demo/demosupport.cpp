/*
 * Draws the symbols of the sample blocks and, separately, enters a support folder in the AutoCAD
 * profiles. The symbol functions fill sketches in one coordinate space, where y grows downwards
 * and the tree and the lamp are centred on (48, 32). demoBlocks turns the sketches into drawing
 * bytes and leaves writing them to its caller. putOnSupportPath goes through the registry profile
 * by profile and changes only the search paths that need it.
 */
#include "demosupport.h"

#include "autocad/supportpath.h"

#include "platform/acadsim/dwgfile.h"
#include "platform/acadsim/install.h"
#include "platform/registry/registry.h"

namespace orbi::demo {

namespace {

using Sketch = acadsim::PreviewSketch;
constexpr int kRed = 1, kYellow = 2, kGreen = 3, kCyan = 4, kBlue = 5, kWhite = 7;

// A circle of short strokes around a centre, as a tree crown is drawn in plans.
void crown(Sketch& s, int cx, int cy, int r, int colour)
{
    s.circles.append({cx, cy, r, colour});
    // One stroke for each of eight directions. With r = 26 the stroke to the right runs from 21 to
    // 25 units off the centre, just inside the circle; r must be above 5, or the strokes would
    // start at the centre or beyond it.
    for (int i = 0; i < 8; ++i) {
        static const int dx[] = {1, 1, 0, -1, -1, -1, 0, 1};
        static const int dy[] = {0, 1, 1, 1, 0, -1, -1, -1};
        s.lines.append({cx + dx[i] * (r - 5), cy + dy[i] * (r - 5), cx + dx[i] * (r - 1), cy + dy[i] * (r - 1), colour});
    }
}

Sketch baum()
{
    Sketch s;
    crown(s, 48, 32, 26, kGreen);
    s.circles.append({48, 32, 3, kGreen, true});
    return s;
}

Sketch baumErhalten()
{
    Sketch s = baum();
    // The cross depends on the centre used in baum: both diagonals pass through (48, 32).
    s.lines.append({26, 10, 70, 54, kRed});
    s.lines.append({26, 54, 70, 10, kRed});
    return s;
}

Sketch strauch()
{
    Sketch s;
    s.circles.append({34, 36, 12, kGreen});
    s.circles.append({56, 28, 14, kGreen});
    s.circles.append({62, 46, 9, kGreen});
    return s;
}

Sketch nordpfeil()
{
    Sketch s;
    s.lines.append({48, 6, 36, 40, kWhite});
    s.lines.append({48, 6, 60, 40, kWhite});
    s.lines.append({36, 40, 48, 32, kWhite});
    s.lines.append({60, 40, 48, 32, kWhite});
    s.lines.append({48, 6, 48, 32, kWhite});
    // the letter N below the arrow
    s.lines.append({42, 58, 42, 46, kWhite});
    s.lines.append({42, 46, 54, 58, kWhite});
    s.lines.append({54, 58, 54, 46, kWhite});
    return s;
}

Sketch leuchte()
{
    Sketch s;
    s.circles.append({48, 32, 8, kYellow, true});
    // Each ray runs from its offset to twice that: the first from (62, 32) to (76, 32), six units
    // clear of the disc of radius 8. The diagonal offsets of 10 and 10 are also about 14 long, so
    // the rays look even.
    for (int i = 0; i < 8; ++i) {
        static const int dx[] = {14, 10, 0, -10, -14, -10, 0, 10};
        static const int dy[] = {0, 10, 14, 10, 0, -10, -14, -10};
        s.lines.append({48 + dx[i], 32 + dy[i], 48 + dx[i] * 2, 32 + dy[i] * 2, kYellow});
    }
    return s;
}

Sketch spielplatz()
{
    Sketch s;
    // a frame with a swing
    s.lines.append({20, 56, 34, 12, kCyan});
    s.lines.append({48, 56, 34, 12, kCyan});
    s.lines.append({34, 12, 70, 12, kCyan});
    s.lines.append({70, 12, 56, 56, kCyan});
    s.lines.append({70, 12, 84, 56, kCyan});
    // The two ropes hang from the beam at y = 12, and the seat reaches two units past each.
    s.lines.append({46, 12, 46, 40, kWhite});
    s.lines.append({58, 12, 58, 40, kWhite});
    s.lines.append({44, 40, 60, 40, kRed});
    return s;
}

Sketch parkplatz()
{
    Sketch s;
    s.lines.append({24, 6, 72, 6, kBlue});
    s.lines.append({72, 6, 72, 58, kBlue});
    s.lines.append({72, 58, 24, 58, kBlue});
    s.lines.append({24, 58, 24, 6, kBlue});
    // the letter P
    s.lines.append({40, 50, 40, 14, kWhite});
    s.lines.append({40, 14, 54, 14, kWhite});
    s.lines.append({54, 14, 58, 20, kWhite});
    s.lines.append({58, 20, 58, 26, kWhite});
    s.lines.append({58, 26, 54, 32, kWhite});
    s.lines.append({54, 32, 40, 32, kWhite});
    return s;
}

} // namespace

QList<DemoBlock> demoBlocks()
{
    // File names are read as Latin-1 and must stay ASCII; titles are UTF-8 and may hold umlauts.
    // The result keeps this order.
    const struct {
        const char* file;
        const char* title;
        Sketch sketch;
    } blocks[] = {
        {"BAUM.DWG", "Baum (Anpflanzung)", baum()},
        {"BAUM_ERHALTEN.DWG", "Baum (Erhaltung)", baumErhalten()},
        {"STRAUCH.DWG", "Sträucher", strauch()},
        {"NORDPFEIL.DWG", "Nordpfeil", nordpfeil()},
        {"LEUCHTE.DWG", "Leuchte", leuchte()},
        {"SPIELPLATZ.DWG", "Spielplatz", spielplatz()},
        {"PARKPLATZ.DWG", "Parkplatz", parkplatz()},
    };
    QList<DemoBlock> out;
    for (const auto& b : blocks)
        out.append({QString::fromLatin1(b.file), acadsim::makeDrawing(QString::fromUtf8(b.title), b.sketch)});
    return out;
}

bool putOnSupportPath(const QString& folder, QStringList* changed, QString* error)
{
    using registry::Hive;
    // Drops the last part: C:\Demo\Support gives C:\Demo. With a closing backslash only the empty
    // part behind it would go, so folder must come without one.
    const QString root = folder.section(QLatin1Char('\\'), 0, -2);
    // The keys of an installation, where they are missing (the support path of a new profile).
    if (!acadsim::install()) {
        *error = registry::lastError();
        return false;
    }
    const QString release = QStringLiteral("R15.0");
    for (const QString& product : registry::subKeys(Hive::LocalMachine, acadsim::releaseKeyPath(release))) {
        const QString location =
            registry::readString(Hive::LocalMachine, acadsim::releaseKeyPath(release) + QLatin1Char('\\') + product,
                                 QStringLiteral("AcadLocation"));
        const QString profiles = acadsim::profilesKeyPath(release, product);
        // The install location is a machine setting, but the profiles are the current user's, so
        // those of other users stay as they are.
        for (const QString& profile : registry::subKeys(Hive::CurrentUser, profiles)) {
            const QString general = profiles + QLatin1Char('\\') + profile + QStringLiteral("\\General");
            QString path = registry::readString(Hive::CurrentUser, general, QStringLiteral("ACAD"));
            // An unset path starts from the default folders, so that the value written back does
            // not consist of the new folder alone.
            if (path.isEmpty())
                path = acadsim::defaultSupportPath(location);
            // The support folder of another demo made before goes: one profile serves the
            // installation that runs, and its blocks would be listed twice.
            const autocad::SupportPathChange change = autocad::PLACEINSTALLATIONFOLDERS(path, root, {folder});
            // A path that already fits is not written again, so a second run adds nothing to
            // changed.
            if (!change.changed())
                continue;
            if (!registry::writeString(Hive::CurrentUser, general, QStringLiteral("ACAD"), change.path)) {
                *error = registry::lastError();
                return false;
            }
            if (changed)
                changed->append(product + QStringLiteral(" / ") + profile);
        }
    }
    return true;
}

} // namespace orbi::demo
