/*
 * Decides which catalogue fields hold numbers and turns typed text into the form such a field
 * keeps. NUMBERFIELDS builds one list on first use, partly from a fixed table and partly from the
 * layer groups, and NUMBERFIELDOF searches it by name. The kind found there is what READNUMBER and
 * NUMBERHINT work from: the first accepts or refuses the text, the second words the request after
 * a refusal. A new kind therefore needs a case in both switches.
 */
#include "catalogue/numberfields.h"

#include "catalogue/catalogueRecord.h"

#include <QRegularExpression>

namespace orbi::catalogue {

namespace {

const QString kBlackWhite = QStringLiteral("Schwarz-/Weiß-Fassung");
const QString kColour = QStringLiteral("Farbfassung");

// Accepts one separator, point or comma, with digits on at least one side: "2,5", "2." and ",5"
// pass. "1.234,5", "1e3" and a lone "," do not, so neither thousands separators nor exponents get
// through.
bool isDecimal(const QString& t)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    return re.match(t).hasMatch();
}

bool isWhole(const QString& t)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
    return re.match(t).hasMatch();
}

// A decimal as the field keeps it: a point, no plus sign.
QString decimalForm(QString t)
{
    // Relies on isDecimal having accepted the text, so there is at most one comma. "+2,5" becomes
    // "2.5" and "-,5" becomes "-.5"; digits are neither added nor dropped.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    return t;
}

} // namespace

const QList<NUMBERFIELD>& NUMBERFIELDS()
{
    using namespace field;
    // Built once and never changed afterwards, which keeps the pointers NUMBERFIELDOF hands out
    // valid.
    static const QList<NUMBERFIELD> fields = [] {
        using K = NUMBERKIND;
        // Labels are read as UTF-8 because they contain umlauts; the tab symbols are plain ASCII.
        const auto at = [](const char* tab, const char* label) {
            return NUMBERPLACE{QString::fromLatin1(tab), QString::fromUtf8(label)};
        };
        const QString twoLines = QStringLiteral("Doppelte Polyline");
        const QString threeLines = QStringLiteral("Dreifache Polyline");
        // The field name is no sure guide to the version. The suffix _F marks the colour version,
        // but in the RS_VSZP and RS_PW pairs 1 is colour and 2 is black and white. SCHAB_FACT has
        // no place at all, so check that places is not empty before taking its first entry.
        QList<NUMBERFIELD> f = {
            {S_X_FACT, K::Decimal, QString(), {at("SBL", "x-Faktor")}},
            {S_Y_FACT, K::Decimal, QString(), {at("SBL", "y-Faktor")}},
            {S_WIN, K::SymbolAngle, QString(), {at("SBL", "Einfügewinkel")}},
            {HPANG, K::Angle, kBlackWhite, {at("SCHRAFFUR", "Winkel")}},
            {HPANG_F, K::Angle, kColour, {at("SCHRAFFUR", "Winkel")}},
            {HPSCALE, K::Decimal, kBlackWhite, {at("SCHRAFFUR", "Faktor")}},
            {HPSCALE_F, K::Decimal, kColour, {at("SCHRAFFUR", "Faktor")}},
            {HPCOLOR, K::Colour, kBlackWhite, {at("SCHRAFFUR", "Schraffurfarbe")}},
            {HPCOLOR_F, K::Colour, kColour, {at("SCHRAFFUR", "Schraffurfarbe")}},
            {RS_EINH, K::Decimal, kBlackWhite, {at("RS", "Idealabstand zwischen zwei Blöcken"), at("RSPOLY", "Ideallänge")}},
            {RS_EINH_F, K::Decimal, kColour, {at("RS", "Idealabstand zwischen Blöcken"), at("RSPOLY", "Ideallänge")}},
            {RS_MIN, K::Decimal, kBlackWhite, {at("RS", "Mindestabstand zwischen zwei Blöcken")}},
            {RS_MIN_F, K::Decimal, kColour, {at("RS", "Mindestabstand zwischen Blöcken")}},
            {RS_VSZ, K::Decimal, kBlackWhite, {at("RS", "Abstand vom Rand"), at("RSPOLY", "Abstand vom Rand")}},
            {RS_VSZ_F, K::Decimal, kColour, {at("RS", "Abstand vom Rand"), at("RSPOLY", "Abstand vom Rand")}},
            {RS_VSZP2, K::Decimal, kBlackWhite, {at("VP", "Abstand vom Rand")}},
            {RS_VSZP1, K::Decimal, kColour, {at("VP", "Abstand vom Rand")}},
            {RS_PW_2, K::Decimal, kBlackWhite, {at("VP", "Polylinienbreite"), at("RSPOLY", "Linienbreite")}},
            {RS_PW_1, K::Decimal, kColour, {at("VP", "Polylinienbreite"), at("RSPOLY", "Linienbreite")}},
            {RSFP1ABR, K::Decimal, twoLines, {at("DARSTELL_LIN", "Versatz")}},
            {RSFP1BREIT, K::Decimal, twoLines, {at("DARSTELL_LIN", "Breite")}},
            {RSFP3ABR, K::Decimal, threeLines, {at("DARSTELL_LIN", "Versatz")}},
            {RSFP3BREIT, K::Decimal, threeLines, {at("DARSTELL_LIN", "Breite")}},
            {WERT1, K::Whole, QString(), {at("INFO", "Wertigkeit 1")}},
            {WERT2, K::Whole, QString(), {at("INFO", "Wertigkeit 2")}},
            {WERT3, K::Whole, QString(), {at("INFO", "Wertigkeit 3")}},
            {SCHAB_FACT, K::Decimal, QStringLiteral("Schablone"), {}},
        };
        // The layer groups as the layer page entitles them.
        const QList<QPair<QChar, QString>> groups = {{QLatin1Char('G'), QStringLiteral("Flächenbegrenzungen")},
                                                     {QLatin1Char('S'), QStringLiteral("Schwarz-/Weiß-Darstellung")},
                                                     {QLatin1Char('F'), QStringLiteral("Farb-Darstellung")},
                                                     {QLatin1Char('N'), QStringLiteral("Neutrale Darstellung")}};
        // Each layer group adds two entries, its colour and its line type scale, under the same
        // caption. A group whose letter is not listed above gets an empty caption.
        for (const LAYERGROUP& g : LAYERGROUPS()) {
            QString caption;
            for (const auto& [letter, name] : groups)
                if (letter == g.letter)
                    caption = name;
            f.append({g.colour, K::LayerColour, caption, {at("LAYER", "Farbe")}});
            f.append({g.lineTypeScale, K::Decimal, caption, {at("LAYER", "Linientypfaktor")}});
        }
        return f;
    }();
    return fields;
}

const NUMBERFIELD* NUMBERFIELDOF(const QString& name)
{
    // Case does not matter in the name. The pointer leads into the shared list and must not be
    // deleted.
    for (const NUMBERFIELD& f : NUMBERFIELDS())
        if (f.field.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

std::optional<QString> READNUMBER(const QString& typed, NUMBERKIND kind, int width)
{
    const QString t = typed.trimmed();
    // An empty string is a valid result and differs from nullopt: the first clears the field, the
    // second refuses the input. Callers must test the optional, not the text.
    if (t.isEmpty())
        return QString();
    QString kept;
    switch (kind) {
    case NUMBERKIND::SymbolAngle:
        // Any spelling such as "Pause" is kept in lower case, so readers of the field have one
        // form to compare with.
        if (t.compare(QLatin1String("pause"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("pause");
        // Anything else typed for a symbol angle must be a decimal, just like the plain angle.
        [[fallthrough]];
    case NUMBERKIND::Decimal:
    case NUMBERKIND::Angle:
        if (!isDecimal(t))
            return std::nullopt;
        kept = decimalForm(t);
        break;
    case NUMBERKIND::Whole:
        if (!isWhole(t))
            return std::nullopt;
        // Going through a number drops a plus sign and leading zeros: "+007" is kept as "7".
        kept = QString::number(t.toLongLong());
        break;
    case NUMBERKIND::Colour:
    case NUMBERKIND::LayerColour: {
        if (!isWhole(t))
            return std::nullopt;
        const int index = t.toInt();
        const bool layer = kind == NUMBERKIND::LayerColour;
        // The ends of the range differ by kind: 0 and 256 pass for an object's colour but not for
        // a layer, which takes 1 to 255.
        if (index < (layer ? 1 : 0) || index > (layer ? 255 : 256))
            return std::nullopt;
        kept = COLOURTEXT(index);
        break;
    }
    }
    // The width is measured on the form to be stored, not on what was typed: "+12,5" fits a width
    // of 4 as "12.5", while "12,55" is refused. A width of 0 or less switches the check off.
    if (width > 0 && kept.size() > width)
        return std::nullopt;
    return kept;
}

// Each text is the middle and end of a German request and closes with the separated verb part
// "ein", so the caller has to put the opening, such as "Geben Sie", in front.
QString NUMBERHINT(NUMBERKIND kind, int width)
{
    const QString fits = width > 0 ? QStringLiteral(" mit höchstens %1 Zeichen").arg(width) : QString();
    switch (kind) {
    case NUMBERKIND::Decimal:
        return QStringLiteral("eine Zahl") + fits + QStringLiteral(" ein, zum Beispiel 2,5");
    case NUMBERKIND::Whole:
        return QStringLiteral("eine ganze Zahl") + fits + QStringLiteral(" ein, zum Beispiel 3");
    case NUMBERKIND::Angle:
        return QStringLiteral("einen Winkel in Grad") + fits + QStringLiteral(" ein, zum Beispiel 45");
    case NUMBERKIND::SymbolAngle:
        return QStringLiteral("einen Winkel in Grad") + fits
               + QStringLiteral(" ein, zum Beispiel 45, oder wählen Sie \"am Bildschirm bestimmen\"");
    case NUMBERKIND::Colour:
        // The colour kinds name their range instead of the width, and these limits must match
        // those in READNUMBER.
        return QStringLiteral("eine Farbnummer von 0 bis 256 ein");
    case NUMBERKIND::LayerColour:
        return QStringLiteral("eine Farbnummer von 1 bis 255 ein");
    }
    // Reached only by a value outside the enumeration, since every kind returns above.
    return {};
}

} // namespace orbi::catalogue
