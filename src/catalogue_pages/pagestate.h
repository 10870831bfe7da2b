#pragma once
// The shared page state of the catalogue window: what the current catalogue record uses (its
// topology, the representation codes of its black-and-white and colour versions, its line
// representation, whether it has a symbol), derived from the record whenever the table moves.
// The pages read it to decide which of their controls apply, and write it while the user edits,
// so that the other pages follow a choice before anything is saved.
#include <QString>
#include <QVariant>

#include <functional>

namespace orbi::catalogue_pages {

// NTOPO of a record that offers nothing to edit: end or beginning of the table, a group without
// topology, the root of the tree, a tree rebuild in progress.
inline constexpr int kNoTopology = 99;

struct PAGESTATE {
    int NTOPO = 0;
    int LINIENTYP = 0;
    bool LSWSCHRAFF = false, LFARBSCHRAFF = false;
    bool LSWRS = false, LFARBRS = false;
    bool LSWPO = false, LFARBPO = false;
    bool LSWBS = false, LFARBBS = false;
    bool LSWPS = false, LFARBPS = false;
    bool LSWUS = false, LFARBUS = false;
    bool LSWKO = false, LFARBKO = false;
    bool LSWUM = false, LFARBUM = false;
    bool LSWNEUTRAL = false, LFARBNEUTRAL = false;
    bool LNOSYMBOL = false;

    bool operator==(const PAGESTATE&) const = default;
};

// The state of the record a field reader gives (field name -> value as stored). atEnd: the table
// stands at its end or its beginning.
PAGESTATE DERIVEPAGESTATE(const std::function<QVariant(const QString& field)>& field, bool atEnd);

// Whether a code is a group's: "000" in characters 3 to 5 of the trimmed code.
bool GROUPCODE(const QString& code);
// The command that has the drawing side draw a record: "op-fläche ", "op-markierung " or
// "op-punkt " by its topology, the trimmed code and one blank. Empty (nothing may be sent) for a
// group, for a record without topology (FLAECHE not 1 to 3) and for a code that is not five
// digits: AutoCAD takes a lone blank as "repeat the last command", and the drawing side knows
// only the five-digit keys.
QString DRAWCOMMAND(const QString& code, const QVariant& flaeche);

} // namespace orbi::catalogue_pages
