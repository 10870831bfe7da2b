#pragma once
// The window-layer part of the start-up globals and configuration (module funApp): the edit-field
// brushes and font, the toolkit's colour codes and the Topobase password prompt, and the
// installation of the core's window services.
#include <QColor>
#include <QString>

namespace orbi::core {

// The GUI toolkit's colour codes (0 black, 1 blue, 2 cyan, 3 green, 4 magenta, 5 red, 6 yellow,
// 7 white) of the edit-field brushes.
QColor toolkitColor(int code);

// Step 9 of INITGLOBALS: the brushes of focused and unfocused edit fields ("GOBRUSHFOCUS",
// "GOBRUSHNOTFOCUS") and the edit font ("EDITFONT": the registry's "Allgemein-EditFont" 2 is
// Courier 10, 3 the INI's [Fonts] "EditFont", anything else leaves it unset) for the maker's
// libraries.
void PUBLISHEDITFIELDGLOBALS();

// Asks for the Topobase password each time (masked input); never stored.
QString GETTBPASSWORT();

// Fills the core's window entries (services(): the migration's progress window and the edit-field
// globals). The program calls it at start.
void INSTALLCOREWINDOWSERVICES();

} // namespace orbi::core
