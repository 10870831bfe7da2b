#pragma once
// The fields of a catalogue record that hold a number, whether the table keeps them as numbers or
// as text: factors, angles, distances, widths, colours and valuations. What a planner types into
// one of them is read here before it may be saved; a value that is no number of the field's kind,
// or that does not fit the field, is refused instead of being stored as typed.
#include <QList>
#include <QString>

#include <optional>

namespace orbi::catalogue {

enum class NUMBERKIND {
    Decimal,     // a number with a decimal point or comma ("2,5" is kept as "2.5")
    Whole,       // a whole number
    Angle,       // degrees, a decimal number
    SymbolAngle, // degrees, or "pause" (the angle is given on screen)
    Colour,      // an AutoCAD colour index 0 to 256 (256 ByLayer), kept as three characters
    LayerColour, // an AutoCAD colour index of a layer, 1 to 255
};

// A page that edits a number field, and the field's label there (without the colon).
struct NUMBERPLACE {
    QString tab; // the page's name symbol in the catalogue window
    QString label;
};
struct NUMBERFIELD {
    QString field;
    NUMBERKIND kind;
    QString version;            // "Schwarz-/Weiß-Fassung", "Farbfassung", the layer group, or empty
    QList<NUMBERPLACE> places; // the first is where the planner is taken to
};
const QList<NUMBERFIELD>& NUMBERFIELDS();
// The entry of a field (nullptr when the field holds no number).
const NUMBERFIELD* NUMBERFIELDOF(const QString& field);

// Reads what was typed into a field of that kind and width (characters of a text field, digits
// and sign of a number field): the form the field keeps, or nullopt when the text is no such
// number or does not fit. Blanks around the text do not count; an empty text is kept empty (the
// field is not set).
std::optional<QString> READNUMBER(const QString& typed, NUMBERKIND kind, int width);

// What the planner is asked to type instead, for the refusal ("eine Zahl, zum Beispiel 2,5").
QString NUMBERHINT(NUMBERKIND kind, int width);

} // namespace orbi::catalogue
