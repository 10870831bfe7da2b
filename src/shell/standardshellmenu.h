#pragma once
// The record menu of the generic table window (module "Standard Menus"): closing, the record
// commands, the moves, showing the record's objects in the drawing and the switch between table
// and form view, with its tool bar. Every command goes to the owning window by its event name.
#include "shell/shellmenu.h"

namespace orbi::shell {

class STANDARDSHELLMENU : public ShellMenu {
    Q_OBJECT
public:
    explicit STANDARDSHELLMENU(QWidget* owner);

    // Command ids of the menu resource "StandardShellMenu".
    enum : int {
        IDM_DATEI = 15203,
        IDM_SCHLIESSEN = 15204,
        IDM_DATENSATZ = 15205,
        IDM_NEU = 15206,
        IDM_LOESCHEN = 15207,
        IDM_KOPIEREN = 15208,
        IDM_ERSTER = 15210,
        IDM_VORHERIGER = 15211,
        IDM_NAECHSTER = 15212,
        IDM_LETZTER = 15213,
        IDM_GRAFIK = 15214,
        IDM_ELEMENTE = 15215,
        IDM_ANZEIGE = 15216,
        IDM_TABELLE = 15217,
        IDM_FORMULAR = 15218,
    };

    // The picture of a tool-bar image number of the toolkit's standard strip (3, 100, 121, 31,
    // 126 to 132), from the desktop's icon theme with the style's own pictures as fallback.
    static QIcon standardImage(int imageNumber);
};

} // namespace orbi::shell
