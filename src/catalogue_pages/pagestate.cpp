/*
 * Derives the pages' shared state and the drawing command from a record's stored field values.
 * DERIVEPAGESTATE reads the fields through a callback, so it needs no table of its own, and it
 * shares the group test with GROUPCODE and DRAWCOMMAND. The functions keep no state between calls.
 */
#include "catalogue_pages/pagestate.h"

#include "catalogue/catalogueRecord.h"

namespace orbi::catalogue_pages {

namespace {

QString text(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

// Characters 3 to 5 of the trimmed code are "000".
bool isGroupCode(const QString& code) { return code.trimmed().mid(2, 3) == QLatin1String("000"); }

} // namespace

PAGESTATE DERIVEPAGESTATE(const std::function<QVariant(const QString& field)>& field, bool atEnd)
{
    namespace f = catalogue::field;
    PAGESTATE s;
    const QString code = text(field(f::CODE_NR)).trimmed();
    // An empty or non-numeric FLAECHE counts as no topology.
    s.NTOPO = text(field(f::FLAECHE)).trimmed().toInt();
    // Only a group without a topology is replaced: code "12000" with FLAECHE empty gives 99, with
    // FLAECHE 1 it stays 1.
    if (s.NTOPO == 0 && isGroupCode(code))
        s.NTOPO = kNoTopology;
    // Comes last, so that the end of the table overrides whatever the fields gave.
    if (atEnd)
        s.NTOPO = kNoTopology;

    // MODE as stored: a short MODE gives a short colour code, which matches nothing.
    const QString mode = text(field(f::MODE));
    // The character at index 2 is skipped: "HA/PO" gives "HA" for black-and-white and "PO" for
    // colour.
    const QString bw = mode.mid(0, 2);
    const QString colour = mode.mid(3, 2);
    auto is = [](const QString& c, const char* literal) { return c == QLatin1String(literal); };
    s.LSWSCHRAFF = is(bw, "HA") || is(bw, "HF");
    s.LFARBSCHRAFF = is(colour, "HA") || is(colour, "HF");
    // "MARKI6" has no two-letter code in front (bw would be "MA"), so it is matched as a prefix.
    s.LSWRS = is(bw, "RS") || mode.startsWith(QLatin1String("MARKI6"));
    s.LFARBRS = is(colour, "RS");
    s.LSWPO = is(bw, "PO");
    s.LFARBPO = is(colour, "PO");
    s.LSWBS = is(bw, "BS");
    s.LFARBBS = is(colour, "BS");
    s.LSWPS = is(bw, "PS");
    s.LFARBPS = is(colour, "PS");
    s.LSWUS = is(bw, "US");
    s.LFARBUS = is(colour, "US");
    s.LSWKO = is(bw, "KO");
    s.LFARBKO = is(colour, "KO");
    s.LSWUM = is(bw, "UM");
    s.LFARBUM = is(colour, "UM");
    // The line representation reads the trimmed, upper-cased MODE as a prefix of the list.
    s.LINIENTYP = catalogue::READMODE(mode).lineRepresentation;

    s.LSWNEUTRAL = text(field(f::DARST_N_SW)).trimmed() == QLatin1String("1");
    s.LFARBNEUTRAL = text(field(f::DARST_N_F)).trimmed() == QLatin1String("1");
    // The test is negated: an empty or null MITSYMB also counts as no symbol.
    s.LNOSYMBOL = text(field(f::MITSYMB)).trimmed() != QLatin1String("1");
    return s;
}

bool GROUPCODE(const QString& code) { return isGroupCode(code); }

QString DRAWCOMMAND(const QString& code, const QVariant& flaeche)
{
    const QString key = code.trimmed();
    if (key.size() != 5 || isGroupCode(key))
        return {};
    // Compares with '0' to '9' because QChar::isDigit would also accept digits of other scripts.
    for (const QChar c : key)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    QString word;
    switch (text(flaeche).trimmed().toInt()) {
    case catalogue::TopologyArea: word = QStringLiteral("op-fläche "); break;
    case catalogue::TopologyLine: word = QStringLiteral("op-markierung "); break;
    case catalogue::TopologyPoint: word = QStringLiteral("op-punkt "); break;
    default: return {};
    }
    // The trailing blank ends the input: an area with code " 23104 " gives "op-fläche 23104 ".
    return word + key + QLatin1Char(' ');
}

} // namespace orbi::catalogue_pages
