#pragma once
// The main window's menu (module "Standard Menus"): six drop-down menus whose items run the main
// window's commands by their event names, the tool bar of 13 picture buttons with tips, the
// accelerators, and the "&Fenster" menu that lists the open child windows. A second menu of the
// project manager is defined beside it; no window sets it.
#include "shell/shellmenu.h"

#include <QList>
#include <QPointer>

class QMdiArea;

namespace orbi::shell {

class EMPTYSHELLMENU : public ShellMenu {
    Q_OBJECT
public:
    // Built with its owner, normally the main window; the window list follows the owner's MDI
    // area when the owner is a shell window.
    explicit EMPTYSHELLMENU(QWidget* owner);

    // Command ids of the menu resource "EMPTYSHELLMENU".
    enum : int {
        IDM_DATEI = 5048,
        IDM_PROJEKTEXPLORER = 5049,
        IDM_PROJEKTNEU = 5050,
        IDM_PROJEKTLOESCHEN = 5051,
        IDM_PROJEKTSCHLIESSEN = 5052,
        IDM_BEENDEN = 5054,
        IDM_OBJEKTVERWALTUNG = 5055,
        IDM_PROFILBEARBEITEN = 5056,
        IDM_OBJEKTPROFILE = 5058,
        IDM_SICHERHEIT = 5060,
        IDM_GESETZESTEXTE = 5061,
        IDM_BAUGB = 5062,
        IDM_BAUNVO = 5063,
        IDM_BNATSCHG = 5064,
        IDM_EXTRAS = 5065,
        IDM_VOREINSTELLUNGEN = 5066,
        IDM_FLBIL = 5068,
        IDM_REORGANISATION = 5070,
        IDM_ANWENDUNGEN = 5075,
        IDM_SICAD = 5076,
        IDM_EXPLORER = 5077,
        IDM_FENSTER = 5078,
        IDM_UEBERLAPPEND = 5079,
        IDM_NEBENEINANDER = 5080,
        IDM_AUTOCADANZEIGEN = 5082,
        IDM_HILFE = 5083,
        IDM_INFO = 5084,
        IDM_HOMEPAGE = 5086,
        IDM_SUPPORTMAIL = 5087,
        IDM_TECHNISCHEINFO = 5089,
        IDM_SPEICHERINFO = 5090,
        // Added by the start-up: the developer item and the recent projects (2 to 6).
        IDM_FESTSETZUNGEN = 22848,
        IDM_RECENTPROJECT1 = 2,
    };

    // The drop-down menu that lists the open child windows (the fifth, "&Fenster").
    QMenu* windowListPopup() const;
    // The entries of the window list as the menu shows them now ("&1 Nord", ...), after the
    // fixed items of the "&Fenster" menu.
    QStringList windowListEntries();

private:
    void rebuildWindowList();

    QPointer<QMdiArea> m_area;
    QList<QPointer<QAction>> m_windowEntries;
};

// The project manager's own menu, tool bar and accelerators.
class MNUPROJEKTMANAGER_VO : public ShellMenu {
    Q_OBJECT
public:
    explicit MNUPROJEKTMANAGER_VO(QWidget* owner);
};

} // namespace orbi::shell
