/*
 * Holds the rules by which a catalogue table is built, checked, read and written. The layer groups
 * are the shared source: both the table structure and the defaults of a new record loop over them,
 * so a change there alters both. The layout check measures a foreign table against that same
 * structure, by field name and not by position. The remaining functions turn stored text into
 * values and back, mostly in pairs where the reader accepts more forms than the writer produces.
 * The lists are built on first call and handed out by reference, and no function here keeps other
 * state.
 */
#include "catalogue/catalogueRecord.h"

#include "platform/text/cp1252.h"

#include <QHash>
#include <QStringList>

namespace orbi::catalogue {

namespace {

// Only the end is cut: leading blanks stay, because callers address characters of a code by
// position.
QString trimRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

QString textOf(const QVariant& v) { return v.toString().trimmed(); }

} // namespace

// The order of the groups is also the order of their field blocks in the table, and each row must
// follow the member order of LAYERGROUP, since the strings would compile in any order.
const QList<LAYERGROUP>& LAYERGROUPS()
{
    using namespace field;
    static const QList<LAYERGROUP> groups{
        {QLatin1Char('G'), QStringLiteral("bg-"), L_G_NAM, L_G_FAR, L_G_LTP, L_G_LSTARK, L_G_PLOT, LTSCALE},
        {QLatin1Char('S'), QStringLiteral("bs-"), L_S_NAM, L_S_FAR, L_S_LTP, L_S_LSTARK, L_S_PLOT, LTSCALE_S},
        {QLatin1Char('F'), QStringLiteral("bf-"), L_F_NAM, L_F_FAR, L_F_LTP, L_F_LSTARK, L_F_PLOT, LTSCALE_F},
        {QLatin1Char('N'), QStringLiteral("bn-"), L_N_NAM, L_N_FAR, L_N_LTP, L_N_LSTARK, L_N_PLOT, LTSCALE_N},
    };
    return groups;
}

// The black-and-white field stands first in each pair. Of the layer groups only S and F are twins;
// G and N have no counterpart.
const QList<QPair<QString, QString>>& TWINFIELDS()
{
    using namespace field;
    static const QList<QPair<QString, QString>> twins{
        {DARST_N_SW, DARST_N_F}, {RS_VSZP2, RS_VSZP1},     {RS_PW_2, RS_PW_1},       {RS_BLK, RS_BLK_F},
        {BS_LIN_SW, BS_LIN_F},   {RSPOLYRI, RSPOLYRI_F},   {RS_VSZ, RS_VSZ_F},       {RS_EINH, RS_EINH_F},
        {RSPOLYLT, RSPOLYLT_F},  {RS_MIN, RS_MIN_F},       {RS_ABST0, RS_ABST0_F},   {RSNB1ECKE, RSNB1ECKEF},
        {RS_EBLK_SW, RS_EBLK_F}, {RSECKDREH, RSECKDREHF},  {HPNAME, HPNAME_F},       {HPANG, HPANG_F},
        {HPSCALE, HPSCALE_F},    {HPCOLOR, HPCOLOR_F},     {L_S_NAM, L_F_NAM},       {L_S_FAR, L_F_FAR},
        {L_S_LTP, L_F_LTP},      {L_S_LSTARK, L_F_LSTARK}, {L_S_PLOT, L_F_PLOT},     {LTSCALE_S, LTSCALE_F},
    };
    return twins;
}

// Searches both sides of the pairs, so one call serves either direction: "rs_blk_f" gives "RS_BLK"
// and "RS_BLK" gives "RS_BLK_F". The result has the spelling of the list, whatever the case of the
// argument.
QString TWINOF(const QString& fieldName)
{
    for (const auto& [bw, colour] : TWINFIELDS()) {
        if (bw.compare(fieldName, Qt::CaseInsensitive) == 0)
            return colour;
        if (colour.compare(fieldName, Qt::CaseInsensitive) == 0)
            return bw;
    }
    return {};
}

// The fields add up to 3709 bytes, and 20 of them are kNameWidth wide. Each character added to
// that width therefore costs 20 bytes, and 15 more would carry the record past 4000.
xbase::Structure CATALOGUESTRUCTURE()
{
    using namespace field;
    const auto c = [](const QString& name, int len) { return xbase::FieldDef{name, 'C', len, 0}; };
    // The numeric fields have no decimals; factors and distances that may have some are kept in
    // text fields instead.
    const auto n = [](const QString& name, int len) { return xbase::FieldDef{name, 'N', len, 0}; };
    constexpr int kText = 10; // numbers the system writes as text
    constexpr int kFlag = 1;
    constexpr int kColour = 3;
    xbase::Structure s{
        c(CODE_NR, kCodeWidth),
        c(TYPUS, kDesignationWidth),
        {USERMOD, 'L', 1, 0},
        c(ALT_CODE, kCodeWidth),
        c(OBJ_ID, kCodeWidth),
        n(FLAECHE, 1),
        c(MODE, kText),
        c(MITSYMB, kFlag),
        c(INSEL_KENN, kFlag),
        c(DARST_N_SW, kFlag),
        c(DARST_N_F, kFlag),
    };
    // Writes the six fields of one group together before the next group starts: L_G_NAM to
    // L_G_PLOT and LTSCALE, then L_S_NAM and so on.
    for (const LAYERGROUP& g : LAYERGROUPS()) {
        s << c(g.name, kNameWidth) << c(g.colour, kColour) << c(g.lineType, kNameWidth) << n(g.lineWeight, 4)
          << n(g.plot, 1) << c(g.lineTypeScale, kText);
    }
    s << c(SYMB, kNameWidth) << c(S_WIN, 5) << c(M_SCAL, kFlag) << c(MITDLG, kFlag) << c(MITTBOX, kFlag)
      << c(S_X_FACT, kText) << c(S_Y_FACT, kText);
    s << c(RS_VSZP2, kText) << c(RS_VSZP1, kText) << c(RS_PW_2, kText) << c(RS_PW_1, kText);
    s << c(RS_BLK, kNameWidth) << c(RS_BLK_F, kNameWidth) << c(BS_LIN_SW, kNameWidth) << c(BS_LIN_F, kNameWidth);
    s << c(RSPOLYRI, kFlag) << c(RSPOLYRI_F, kFlag) << c(RS_VSZ, kText) << c(RS_VSZ_F, kText) << c(RS_EINH, kText)
      << c(RS_EINH_F, kText) << c(RSPOLYLT, kNameWidth) << c(RSPOLYLT_F, kNameWidth);
    s << c(RS_MIN, kText) << c(RS_MIN_F, kText) << c(RS_ABST0, kFlag) << c(RS_ABST0_F, kFlag) << n(RSNB1ECKE, 1)
      << n(RSNB1ECKEF, 1) << c(RS_EBLK_SW, kNameWidth) << c(RS_EBLK_F, kNameWidth) << c(RSECKDREH, kFlag)
      << c(RSECKDREHF, kFlag);
    // pattern name (31 characters in AutoCAD 2000), a comma and the style code
    s << c(HPNAME, 40) << c(HPNAME_F, 40) << c(HPANG, 5) << c(HPANG_F, 5) << c(HPSCALE, kText) << c(HPSCALE_F, kText)
      << c(HPCOLOR, kColour) << c(HPCOLOR_F, kColour);
    s << c(RSFP1ABR, kText) << c(RSFP1BREIT, kText) << n(RSFP1VSZ, 2) << c(RSFP3ABR, kText) << c(RSFP3BREIT, kText)
      << n(RSFP3VSZ, 2) << c(SYMB2, kNameWidth);
    // The 10 of the memo field is the width of its pointer into the memo file, not a limit on the
    // text. 254 is the largest width of a dBASE character field.
    s << c(RECHT, 100) << c(RECHT2, 100) << xbase::FieldDef{LEGSATZUNG, 'M', 10, 0} << c(LEGPUTSATZ, kFlag)
      << c(LEGBLOCK, kNameWidth) << c(LEGPUTBLK, kFlag) << c(BESCHR, 254) << n(WERT1, 3) << n(WERT2, 3)
      << n(WERT3, 3);
    s << c(SCHAB_SYMB, kNameWidth) << c(SCHAB_FACT, kText);
    return s;
}

// A field listed here may be absent without being reported. When it is present, its type and size
// are checked like those of the others.
const QStringList& LATERFIELDS()
{
    static const QStringList later{field::ALT_CODE, field::SCHAB_SYMB, field::SCHAB_FACT};
    return later;
}

namespace {

// The types whose length and decimals limit the values. 'F' is included for fields of a foreign
// table, as the catalogue itself uses none.
bool sized(char type) { return type == 'C' || type == 'N' || type == 'F'; }

} // namespace

QString FIELDSIZETEXT(const xbase::FieldDef& field)
{
    const QString type(QLatin1Char(field.type));
    if (field.type == 'C')
        return type + QStringLiteral("(%1)").arg(field.len);
    if (sized(field.type))
        return type + QStringLiteral("(%1,%2)").arg(field.len).arg(field.dec);
    return type;
}

// Works in two passes: the first indexes the table's fields by normalised name and collects
// duplicates, the second walks the catalogue's fields and looks each one up. WERT1 as F(3,0)
// passes, as N(5,0) it is a wrong size, and as C(3) a wrong type.
LAYOUTCHECK CHECKCATALOGUELAYOUT(const xbase::Structure& structure)
{
    const auto kind = [](char type) { return type == 'F' ? 'N' : type; };
    // The first field of a name is the one a read by name finds.
    QHash<QString, xbase::FieldDef> fields;
    LAYOUTCHECK check;
    for (const xbase::FieldDef& d : structure) {
        const QString name = d.name.trimmed().toUpper();
        // A repeated name never replaces the first definition, and a third occurrence adds no
        // second entry to the duplicates.
        if (!fields.contains(name))
            fields.insert(name, d);
        else if (!check.duplicates.contains(name))
            check.duplicates << name;
    }
    for (const xbase::FieldDef& d : CATALOGUESTRUCTURE()) {
        // The catalogue's names are already upper case and without blanks, so they match the
        // normalised keys as they are.
        const auto it = fields.constFind(d.name);
        if (it == fields.constEnd()) {
            if (!LATERFIELDS().contains(d.name))
                check.missing << d.name;
        } else if (kind(it->type) != kind(d.type)) {
            // A wrong type ends the check of this field, so it is not listed under the sizes as
            // well. The letters reported are the original ones, not those folded by kind.
            check.wrongTypes << LAYOUTMISMATCH{d.name, it->type, d.type};
        } else if (sized(d.type) && (it->len != d.len || it->dec != d.dec)) {
            // Works on a copy that takes the catalogue's spelling, so both halves of the report
            // carry the same name.
            xbase::FieldDef have = *it;
            have.name = d.name;
            check.wrongSizes << LAYOUTSIZE{have, d};
        }
    }
    return check;
}

QString FLAGTEXT(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Exactly "1" counts after trimming; a blank or null value, "01" or "T" reads as off.
bool FLAGON(const QVariant& value) { return textOf(value) == QLatin1String("1"); }

QString TFTEXT(bool on) { return on ? QStringLiteral("T") : QStringLiteral("F"); }

bool TFON(const QVariant& value) { return textOf(value).toUpper() == QLatin1String("T"); }

// The blank reads back as off through TFON, which trims it to an empty text.
QString TBLANKTEXT(bool on) { return on ? QStringLiteral("T") : QStringLiteral(" "); }

QString COLOURTEXT(int index)
{
    if (index < 0 || index > 256)
        return {};
    return QString::number(index).rightJustified(3, QLatin1Char(' '));
}

// A blank field gives -1, not 0, because 0 is a valid index (ByBlock in AutoCAD, as 256 is
// ByLayer).
int COLOURINDEX(const QVariant& value)
{
    bool ok = false;
    const QString text = textOf(value);
    const int index = text.toInt(&ok);
    // toInt accepts a leading plus sign, so "+7" has to be turned away separately.
    if (!ok || text.startsWith(QLatin1Char('+')) || index < 0 || index > 256)
        return -1;
    return index;
}

// "C:\blk\baum.dwg" becomes "BAUM". Either kind of slash ends the folder part, and a name without
// one is taken whole.
QString BLOCKNAME(const QString& drawingFile)
{
    QString name = drawingFile;
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    // The case is changed byte by byte in place, so the length stays the same; QString::toUpper
    // would turn "ß" into "SS". It has to precede the extension test, which looks for capitals
    // only.
    QByteArray bytes = text::toCp1252(name);
    text::upperCp1252InPlace(bytes.data(), std::size_t(bytes.size()));
    name = text::fromCp1252(bytes);
    // Only the extension goes: "A.DWGX.DWG" is the block "A.DWGX".
    if (name.endsWith(QLatin1String(".DWG")))
        name.chop(4);
    return name;
}

QPair<QString, int> CONTOURVALUES(CONTOUR contour)
{
    switch (contour) {
    case CONTOUR::Closed:
        return {QStringLiteral("T"), 0};
    case CONTOUR::WithCorner:
        return {QStringLiteral("F"), 1};
    case CONTOUR::WithoutCorner:
        break;
    }
    return {QStringLiteral("F"), 0};
}

// The closed flag decides alone, so "T" with corner 1 is still Closed. The corner is compared as a
// number, so 1, "1" and "1.0" agree, and a blank counts as 0.
CONTOUR READCONTOUR(const QVariant& abst0, const QVariant& corner)
{
    if (TFON(abst0))
        return CONTOUR::Closed;
    return corner.toString().trimmed().toDouble() == 1 ? CONTOUR::WithCorner : CONTOUR::WithoutCorner;
}

QString HATCHTEXT(const QString& pattern, QChar style)
{
    return pattern.trimmed() + QStringLiteral(",_") + style.toUpper();
}

// Splits at the last comma, so earlier commas stay in the pattern name: "ANSI31,_O" and "ANSI31,O"
// both give "ANSI31" with style O. An unknown style leaves the style null but keeps the pattern.
HATCH READHATCH(const QVariant& value)
{
    const QString text = textOf(value);
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    if (comma < 0)
        return {text, QChar()};
    HATCH h{text.left(comma).trimmed(), QChar()};
    QString style = text.mid(comma + 1).trimmed().toUpper();
    if (style.startsWith(QLatin1Char('_')))
        style.remove(0, 1);
    if (style.size() == 1 && QStringLiteral("ION").contains(style.at(0)))
        h.style = style.at(0);
    return h;
}

// The group test must come first, because a group code also has "00" in characters 4 and 5.
// "01000" is a group, "01200" a subgroup and "01230" an object; a code shorter than five
// characters counts as an object.
CODELEVEL LEVELOF(const QString& code)
{
    const QString c = trimRight(code);
    if (c.mid(2, 3) == QLatin1String("000"))
        return CODELEVEL::Group;
    if (c.mid(3, 2) == QLatin1String("00"))
        return CODELEVEL::Subgroup;
    return CODELEVEL::Object;
}

int GROUPOF(const QString& code)
{
    bool ok = false;
    const int group = code.left(2).toInt(&ok);
    return ok && group >= 0 ? group : 0;
}

// The result must be formed as the index forms its keys, or a search would miss existing codes.
QString CODEKEY(const QString& code)
{
    QByteArray bytes = text::toCp1252(code.trimmed());
    text::upperCp1252InPlace(bytes.data(), std::size_t(bytes.size()));
    return text::fromCp1252(bytes);
}

// Each code must have two characters, since READMODE cuts MODE at fixed positions.
const QList<AREACODE>& AREACODES()
{
    static const QList<AREACODE> codes{
        {QStringLiteral("KO"), QStringLiteral("keine")},
        {QStringLiteral("UM"), QStringLiteral("nur Umgrenzung")},
        {QStringLiteral("FL"), QStringLiteral("Flächenfüllung")},
        {QStringLiteral("HA"), QStringLiteral("Schraffur")},
        {QStringLiteral("HF"), QStringLiteral("Flächenfüllung und Schraffur")},
        {QStringLiteral("RS"), QStringLiteral("Randsignatur mit Blöcken")},
        {QStringLiteral("PO"), QStringLiteral("versetzte Polylinie")},
        {QStringLiteral("BS"), QStringLiteral("breite/schmale Darstellung")},
        {QStringLiteral("US"), QStringLiteral("Umgrenzungssignatur")},
        {QStringLiteral("PS"), QStringLiteral("Randsignatur mit Polylinienabschnitten")},
    };
    return codes;
}

// The comparison is exact: "ha" and an empty text are no area codes.
bool ISAREACODE(const QString& code)
{
    for (const AREACODE& a : AREACODES())
        if (a.code == code)
            return true;
    return false;
}

// READMODE returns positions in this list, so new entries belong at the end, and "MARKI" must stay
// ahead of the longer names that begin with it.
const QStringList& LINEMODES()
{
    static const QStringList modes{QStringLiteral("MARKI"), QStringLiteral("MARKI2"), QStringLiteral("MARKI3"),
                                   QStringLiteral("MARKI6"), QStringLiteral("MARKI9")};
    return modes;
}

QString MODEFORTOPOLOGY(int topology)
{
    switch (topology) {
    case TopologyArea:
        return kModeArea;
    case TopologyPoint:
        return kModePoint;
    default:
        return kModeLine;
    }
}

// Cutting to two characters drops any padding. The colour code must begin at the fourth character
// for READMODE to find it, as in "HA_FL".
QString AREAMODE(const QString& blackWhite, const QString& colour)
{
    return blackWhite.left(2) + QLatin1Char('_') + colour.left(2);
}

// "HA_FL" gives HA and FL with the black-and-white hatch set and line representation 0. "MARKI6"
// yields no area codes, as "MA" and "KI" are not in the list, but sets the black-and-white edge
// signature and line representation 4.
MODEREADING READMODE(const QString& mode)
{
    MODEREADING r;
    const QString bw = mode.mid(0, 2);
    const QString colour = mode.mid(3, 2);
    if (ISAREACODE(bw))
        r.blackWhite = bw;
    if (ISAREACODE(colour))
        r.colour = colour;
    r.hatchBlackWhite = r.blackWhite == QLatin1String("HA") || r.blackWhite == QLatin1String("HF");
    r.hatchColour = r.colour == QLatin1String("HA") || r.colour == QLatin1String("HF");
    r.edgeSignatureBlackWhite = r.blackWhite == QLatin1String("RS") || mode.startsWith(QLatin1String("MARKI6"));
    r.edgeSignatureColour = r.colour == QLatin1String("RS");
    // The trim is essential: with its padding, a stored "MARKI3" would be the beginning of no list
    // entry.
    QByteArray bytes = text::toCp1252(mode.trimmed());
    text::upperCp1252InPlace(bytes.data(), std::size_t(bytes.size()));
    const QString key = text::fromCp1252(bytes);
    const QStringList& lines = LINEMODES();
    for (int i = 0; i < lines.size(); ++i) {
        // The list entry must begin with the key, not the reverse, and the first hit wins. "MARKI"
        // therefore gives 1 although all five entries match, "MARKI3" gives 3, and an empty MODE
        // also gives 1.
        if (lines.at(i).startsWith(key)) {
            r.lineRepresentation = i + 1;
            break;
        }
    }
    return r;
}

// The values are all text, numbers included, because the fields they go to are character fields.
// Line weight and plot flag of the layer groups are not set here.
const QList<QPair<QString, QVariant>>& NEWRECORDVALUES()
{
    using namespace field;
    static const QList<QPair<QString, QVariant>> values = [] {
        QList<QPair<QString, QVariant>> v{{MODE, kModeNew}};
        for (const LAYERGROUP& g : LAYERGROUPS())
            v << qMakePair(g.name, QVariant(g.prefix));
        // The colour goes through COLOURTEXT so that it is stored as "  7", the padded form of the
        // other colour fields.
        for (const LAYERGROUP& g : LAYERGROUPS())
            v << qMakePair(g.colour, QVariant(COLOURTEXT(7)));
        for (const LAYERGROUP& g : LAYERGROUPS())
            v << qMakePair(g.lineType, QVariant(QStringLiteral("continuous")));
        for (const LAYERGROUP& g : LAYERGROUPS())
            v << qMakePair(g.lineTypeScale, QVariant(QStringLiteral("1")));
        v << qMakePair(S_WIN, QVariant(QStringLiteral("0"))) << qMakePair(S_X_FACT, QVariant(QStringLiteral("1")))
          << qMakePair(S_Y_FACT, QVariant(QStringLiteral("1")));
        // Black-and-white and colour twins start with equal values.
        v << qMakePair(RS_VSZ, QVariant(QStringLiteral("1"))) << qMakePair(RS_VSZ_F, QVariant(QStringLiteral("1")))
          << qMakePair(RS_EINH, QVariant(QStringLiteral("2"))) << qMakePair(RS_EINH_F, QVariant(QStringLiteral("2")))
          << qMakePair(RS_MIN, QVariant(QStringLiteral("1"))) << qMakePair(RS_MIN_F, QVariant(QStringLiteral("1")));
        v << qMakePair(HPANG, QVariant(QStringLiteral("0"))) << qMakePair(HPANG_F, QVariant(QStringLiteral("0")))
          << qMakePair(HPSCALE, QVariant(QStringLiteral("1.0")))
          << qMakePair(HPSCALE_F, QVariant(QStringLiteral("1.0")));
        return v;
    }();
    return values;
}

} // namespace orbi::catalogue
