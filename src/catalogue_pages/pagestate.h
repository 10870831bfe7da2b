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

// Whether the draw button applies to a code: every code but a group's ("000" in characters 3 to
// 5 of the trimmed code); the empty code at the end of the table too.
bool DRAWABLECODE(const QString& code);

} // namespace orbi::catalogue_pages
