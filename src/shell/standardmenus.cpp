/*
 * Fills the menus, accelerators and tool bars of two ShellMenu subclasses in their constructors. A
 * numeric id ties a tool button to its menu item, and the item also carries the event name of its
 * command. Only EMPTYSHELLMENU changes after that: its constructor takes the MDI area from the
 * owner and hooks rebuildWindowList to the opening of "&Fenster". A rebuild deletes the entries
 * kept in m_windowEntries, reads the child windows of that moment and keeps the new entries for
 * the next round. windowListEntries runs the same rebuild, so the list can be read without opening
 * the menu.
 */
#include "shell/standardmenus.h"

#include "shell/standardshellwindow.h"

#include "core_ui/resourceclasses.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>

namespace orbi::shell {

namespace {

QKeySequence key(Qt::KeyboardModifiers modifiers, Qt::Key k) { return QKeySequence(QKeyCombination(modifiers, k)); }

// The numbers are not interchangeable with those of STANDARDSHELLMENU::standardImage, which draws
// on the icon theme and returns an empty icon for 5, for instance.
QIcon picture(int n) { return core::BMPTOOLBAR_EMPTYSHELLMENU::icon(n); }

} // namespace

EMPTYSHELLMENU::EMPTYSHELLMENU(QWidget* owner) : ShellMenu(owner)
{
    QMenu* datei = addPopup(IDM_DATEI, QStringLiteral("&Datei"), QStringLiteral("FILE"));
    // The part of the caption after the tab is plain text, while the working accelerator is the
    // key passed last. Change both together, or the menu names a key that does something else.
    addItem(datei, IDM_PROJEKTEXPLORER, QStringLiteral("&Projektexplorer\tSTRG+P"),
            QStringLiteral("DATEIPROJEKTEXPLORER"), QStringLiteral("Projektmanager starten"),
            key(Qt::ControlModifier, Qt::Key_P));
    addItem(datei, IDM_PROJEKTNEU, QStringLiteral("Projekt &neu\tSTRG+N"), QStringLiteral("DATEIPROJEKTNEU"),
            QStringLiteral("Neues Projekt anlegen"), key(Qt::ControlModifier, Qt::Key_N));
    addItem(datei, IDM_PROJEKTLOESCHEN, QStringLiteral("Projekt &löschen\tSTRG+L"),
            QStringLiteral("WDLGPROJEKTLOESCHEN"), QStringLiteral("Löschen eines Projektes"),
            key(Qt::ControlModifier, Qt::Key_L));
    // The empty string fills the place of the status text so that the key can follow it.
    addItem(datei, IDM_PROJEKTSCHLIESSEN, QStringLiteral("Projekt &schließen\tSTRG+F4"),
            QStringLiteral("CLOSEPROJEKT"), QString(), key(Qt::ControlModifier, Qt::Key_F4));
    addSeparator(datei);
    addItem(datei, IDM_BEENDEN, QStringLiteral("&Beenden\tALT+F4"), QStringLiteral("AUSIS"),
            QStringLiteral("Orbiplan Tessaron beenden"), key(Qt::AltModifier, Qt::Key_F4));

    QMenu* objekte = addPopup(IDM_OBJEKTVERWALTUNG, QStringLiteral("&Objektverwaltung"),
                              QStringLiteral("_OBJEKTVERWALTUNG"));
    addItem(objekte, IDM_PROFILBEARBEITEN, QStringLiteral("&Aktuelles Profil bearbeiten\tSTRG+O"),
            QStringLiteral("EXTRASOBJEKTVERWALTUNG"), QString(), key(Qt::ControlModifier, Qt::Key_O));
    addSeparator(objekte);
    addItem(objekte, IDM_OBJEKTPROFILE, QStringLiteral("&Objektprofile verwalten"), QStringLiteral("OBJEKTPROFILE"));
    addSeparator(objekte);
    addItem(objekte, IDM_SICHERHEIT, QStringLiteral("&Sicherheit"), QStringLiteral("OBJVERWSECURITY"));

    QMenu* gesetze = addPopup(IDM_GESETZESTEXTE, QStringLiteral("&Gesetzestexte"), QStringLiteral("_GESETZESTEXTE"));
    addItem(gesetze, IDM_BAUGB, QStringLiteral("&BauGB"), QStringLiteral("GESETZEBAUGB"),
            QStringLiteral("Baugesetzbuch anzeigen"));
    addItem(gesetze, IDM_BAUNVO, QStringLiteral("Bau&NVO"), QStringLiteral("GESETZEBAUNVO"),
            QStringLiteral("Baunutzungsverordnung anzeigen"));
    addItem(gesetze, IDM_BNATSCHG, QStringLiteral("BNat&SchG"), QStringLiteral("GESETZEBNATSCHG"),
            QStringLiteral("Bundesnaturschutzgesetz anzeigen"));

    QMenu* extras = addPopup(IDM_EXTRAS, QStringLiteral("&Extras"), QStringLiteral("_EXTRAS"));
    addItem(extras, IDM_VOREINSTELLUNGEN, QStringLiteral("&Voreinstellungen\tSTRG+X"),
            QStringLiteral("EXTRASVOREINSTELLUNGEN"), QStringLiteral("Systemverzeichnisse festlegen"),
            key(Qt::ControlModifier, Qt::Key_X));
    addSeparator(extras);
    addItem(extras, IDM_FLBIL, QStringLiteral("&Flächenbilanzen verwalten"), QStringLiteral("EXTRASFLBIL"));
    addSeparator(extras);
    addItem(extras, IDM_REORGANISATION, QStringLiteral("&Datenreorganisation"),
            QStringLiteral("EXTRASREORGANISATION"));
    addSeparator(extras);
    // The two items below are added to the returned sub-menu, not to extras, so they appear one
    // level down.
    QMenu* anwendungen = addSubPopup(extras, IDM_ANWENDUNGEN, QStringLiteral("&Anwendungen"),
                                     QStringLiteral("DATEI_SICAD"));
    addItem(anwendungen, IDM_SICAD, QStringLiteral("&SICAD-Konvertierung"), QStringLiteral("ANWENDUNGEN_SICAD"));
    addItem(anwendungen, IDM_EXPLORER, QStringLiteral("&Windows-Explorer"), QStringLiteral("EXPLORER"));

    QMenu* fenster = addPopup(IDM_FENSTER, QStringLiteral("&Fenster"), QStringLiteral("WINDOW"));
    // The title in the menu bar is drawn from the menu's action, so the tip is set there and not
    // on the QMenu widget.
    fenster->menuAction()->setStatusTip(QStringLiteral("Arrange child windows"));
    // WINDOWCASCADE and WINDOWTILE are also the names of invokable methods of STANDARDSHELLWINDOW.
    // The link is a string, so renaming one side alone still compiles but breaks the command.
    addItem(fenster, IDM_UEBERLAPPEND, QStringLiteral("&Überlappend"), QStringLiteral("WINDOWCASCADE"),
            QStringLiteral("Arrange child windows in a cascade"));
    addItem(fenster, IDM_NEBENEINANDER, QStringLiteral("&Nebeneinander"), QStringLiteral("WINDOWTILE"),
            QStringLiteral("Arrange child windows tiled"));
    addSeparator(fenster);
    // This is the last fixed item. The window list is appended behind it, starting with a
    // separator of its own, so none is added here.
    addItem(fenster, IDM_AUTOCADANZEIGEN, QStringLiteral("&AutoCAD anzeigen"), QStringLiteral("AUTOCADANZEIGEN"));

    QMenu* hilfe = addPopup(IDM_HILFE, QStringLiteral("&Hilfe"), QStringLiteral("HELP"));
    addItem(hilfe, IDM_INFO, QStringLiteral("Über &Orbiplan Tessaron"), QStringLiteral("BRENMO_INFO"),
            QStringLiteral("Über Orbiplan Tessaron"));
    addSeparator(hilfe);
    addItem(hilfe, IDM_HOMEPAGE, QStringLiteral("Orbiplan &Homepage"), QStringLiteral("GOWWW"));
    addItem(hilfe, IDM_SUPPORTMAIL, QStringLiteral("Email an den Orbiplan-Support"), QStringLiteral("MAILTOSUPPORT"));
    addSeparator(hilfe);
    QMenu* technik = addSubPopup(hilfe, IDM_TECHNISCHEINFO, QStringLiteral("&Technische Informationen"),
                                 QStringLiteral("HILFE_TECHNISCHE_INFORMATIONEN"));
    addItem(technik, IDM_SPEICHERINFO, QStringLiteral("Speicher&informationen"), QStringLiteral("SHOWMEMORY"),
            QStringLiteral("Aktuelle Speicherinformationen"));

    // Tool bar: flat picture buttons with tips, left to right.
    toolBar()->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The buttons reuse the ids of menu items added above. A new button needs the id of an
    // existing item if it is to stand for the same command.
    addToolButton(IDM_BEENDEN, picture(5), QStringLiteral("Orbiplan Tessaron beenden"));
    addToolSeparator();
    addToolButton(IDM_PROJEKTNEU, picture(102), QStringLiteral("Neues Projekt"));
    addToolButton(IDM_PROJEKTEXPLORER, picture(4), QStringLiteral("Projektexplorer"));
    addToolButton(IDM_PROJEKTLOESCHEN, picture(123), QStringLiteral("Projekt löschen"));
    addToolSeparator();
    addToolButton(IDM_VOREINSTELLUNGEN, picture(106), QStringLiteral("Orbiplan Tessaron Voreinstellungen"));
    addToolButton(IDM_PROFILBEARBEITEN, picture(15), QStringLiteral("Objekte verwalten"));
    addToolSeparator();
    addToolButton(IDM_FLBIL, picture(1), QStringLiteral("Flächenbilanzen verwalten"));
    addToolSeparator();
    addToolButton(IDM_REORGANISATION, picture(37), QStringLiteral("Datenreorganisation"));
    addToolSeparator();
    addToolButton(IDM_PROJEKTSCHLIESSEN, picture(6), QStringLiteral("Projekt schließen"));
    addToolSeparator();
    addToolButton(IDM_INFO, picture(110), QStringLiteral("Info über Orbiplan Tessaron"));
    addToolSeparator();
    addToolSeparator();
    addToolButton(IDM_AUTOCADANZEIGEN, picture(126), QStringLiteral("Zu AutoCAD Map umschalten"));
    addToolSeparator();
    addToolSeparator();
    addToolButton(IDM_SUPPORTMAIL, picture(125), QStringLiteral("Email an das Orbiplan-Supportteam"));
    addToolButton(IDM_HOMEPAGE, picture(72), QStringLiteral("Orbiplan-Homepage"));

    // The sub-menu "&Anwendungen" (5075) stays usable although its id is switched off: a
    // sub-menu has no command of its own, and the SICAD converter and the file manager are
    // reached only through it.

    // The window list of the "&Fenster" menu follows the MDI area of the owning shell.
    if (auto* shell = qobject_cast<STANDARDSHELLWINDOW*>(owner))
        m_area = shell->mdiArea();
    // Connected for every owner: without a shell window m_area stays null and the rebuild adds
    // nothing. Building the list at each opening means that no window has to report when it opens,
    // closes or changes its title.
    connect(fenster, &QMenu::aboutToShow, this, &EMPTYSHELLMENU::rebuildWindowList);
}

// Looks the menu up by its id on each call, so the id must stay the one given to addPopup in the
// constructor.
QMenu* EMPTYSHELLMENU::windowListPopup() const { return popup(IDM_FENSTER); }

// Not a plain getter: the rebuild deletes the previous QAction objects, so pointers to them taken
// earlier become invalid. The texts keep their ampersand, and the leading separator is left out:
// windows "Nord" and "Ost" give "&1 Nord" and "&2 Ost".
QStringList EMPTYSHELLMENU::windowListEntries()
{
    rebuildWindowList();
    QStringList r;
    for (const QPointer<QAction>& a : m_windowEntries)
        if (a && !a->isSeparator())
            r << a->text();
    return r;
}

// Replaces the whole list instead of updating it, which keeps numbers, titles and the tick in step
// with the MDI area. Fixed items are untouched because only actions in m_windowEntries are
// deleted.
void EMPTYSHELLMENU::rebuildWindowList()
{
    // Deleting an action also takes it out of the menu. An action already destroyed elsewhere
    // reads as null here, and deleting null does nothing.
    for (const QPointer<QAction>& a : m_windowEntries)
        delete a.data();
    // Old entries are removed before the checks below, so the menu does not keep listing windows
    // once the MDI area is gone.
    m_windowEntries.clear();
    QMenu* fenster = windowListPopup();
    if (!fenster || !m_area)
        return;
    QList<QMdiSubWindow*> windows;
    // Creation order keeps the numbers from jumping when another window is activated; closing an
    // earlier window still moves the later ones up. Hidden windows are left out. As isVisible also
    // needs visible parents, a shell not yet shown lists only its minimized windows.
    for (QMdiSubWindow* sub : m_area->subWindowList(QMdiArea::CreationOrder))
        if (sub->isVisible() || sub->isMinimized())
            windows << sub;
    // Leaving before the separator is added keeps the menu from ending in a bare line when there
    // is nothing to list.
    if (windows.isEmpty())
        return;
    // The separator is remembered like the entries, otherwise every opening of the menu would add
    // another one.
    m_windowEntries << fenster->addSeparator();
    // Null when no child window is active; then no entry gets the tick.
    QMdiSubWindow* active = m_area->activeSubWindow();
    int n = 0;
    for (QMdiSubWindow* sub : windows) {
        ++n;
        QString title = sub->windowTitle();
        // A subwindow without a title of its own borrows that of the widget it holds.
        if (title.isEmpty() && sub->widget())
            title = sub->widget()->windowTitle();
        // The number goes in first and the title last, so a title that contains "%1" is not taken
        // for a placeholder. The third window, titled "Plan", becomes "&3 Plan", with 3 as its
        // mnemonic.
        QAction* a = fenster->addAction(QStringLiteral("&%1 %2").arg(n).arg(title));
        a->setCheckable(true);
        // Setting the tick does not emit triggered, so building the list never activates a window.
        // A click toggles the tick by itself, but the next rebuild sets it afresh.
        a->setChecked(sub == active);
        // Guarded copies are captured because the window or the area can be destroyed while its
        // entry still exists; the click then does nothing.
        QPointer<QMdiSubWindow> target = sub;
        QPointer<QMdiArea> area = m_area;
        connect(a, &QAction::triggered, this, [target, area] {
            if (target && area) {
                // Restored before it is activated, so that the chosen window comes up at its
                // normal size and not still minimized.
                if (target->isMinimized())
                    target->showNormal();
                area->setActiveSubWindow(target);
            }
        });
        m_windowEntries << a;
    }
}

// ---- the project manager's menu -----------------------------------------------------------------

MNUPROJEKTMANAGER_VO::MNUPROJEKTMANAGER_VO(QWidget* owner) : ShellMenu(owner)
{
    // This menu has no enum: the ids are literals, and those of ten items appear again in the tool
    // bar below. Change an id in both places.
    QMenu* datei = addPopup(26446, QStringLiteral("&Datei"), QStringLiteral("FILE"));
    addItem(datei, 32001, QStringLiteral("&ProjektExplorer\tSTRG+P"), QStringLiteral("DATEIPROJEKTEXPLORER"),
            QStringLiteral("Projekt öffnen"), key(Qt::ControlModifier, Qt::Key_P));
    addItem(datei, 26448, QStringLiteral("Projekt &neu\tSTRG+N"), QStringLiteral("DATEIPROJEKTERSTELLEN"),
            QStringLiteral("Neues Projekt erstellen"), key(Qt::ControlModifier, Qt::Key_N));
    addItem(datei, 26449, QStringLiteral("Projekt &schließen\tSTRG+F4"), QStringLiteral("DATEIPROJEKTSCHLIESSEN"),
            QStringLiteral("Aktuelles Projektfenster schließen"), key(Qt::ControlModifier, Qt::Key_F4));
    addItem(datei, 26451, QStringLiteral("Zeichnung &importieren\tSTRG+I"), QStringLiteral("ZEICHNUNGIMPORT"),
            QStringLiteral("Zeichnung importieren"), key(Qt::ControlModifier, Qt::Key_I));
    addItem(datei, 26452, QStringLiteral("Zeichnung e&xportieren\tSTRG+E"), QStringLiteral("ZEICHNUNGEXPORT"),
            QStringLiteral("Zeichnung exportieren"), key(Qt::ControlModifier, Qt::Key_E));
    QMenu* sicad = addSubPopup(datei, 26454, QStringLiteral("SICAD"), QStringLiteral("DATEI_SICAD"));
    sicad->menuAction()->setStatusTip(QStringLiteral("Aufruf des Programms zur SICAD-Daten-Konvertierung"));
    // Shares the event name DATEI_SICAD with its parent sub-menu; only the ids 26455 and 26454
    // tell them apart.
    addItem(sicad, 26455, QStringLiteral("Daten-&Konvertierung"), QStringLiteral("DATEI_SICAD"));
    addItem(sicad, 26456, QStringLiteral("&Parameterdatei bearbeiten"), QStringLiteral("DATEI_SICADPARAMETER"));
    // In a STANDARDSHELLWINDOW, FILEEXIT leads through ENDWINDOW to close(), so QUERYCLOSE can
    // still refuse the exit.
    addItem(datei, 26458, QStringLiteral("&Beenden\tALT+F4"), QStringLiteral("FILEEXIT"),
            QStringLiteral("Orbiplan beenden"), key(Qt::AltModifier, Qt::Key_F4));

    QMenu* bearbeiten = addPopup(26459, QStringLiteral("&Bearbeiten"), QStringLiteral("_BEARBEITEN"));
    addItem(bearbeiten, 26460, QStringLiteral("&neue Zeichnung"), QStringLiteral("PB_NEUEZEICHNUNG"),
            QStringLiteral("AutoCAD mit neuer Zeichnung starten"));
    addItem(bearbeiten, 26461, QStringLiteral("&bestehende Zeichnung"),
            QStringLiteral("BEARBEITENBESTEHENDEZEICHNUNG"), QStringLiteral("markierte Zeichnung bearbeiten"));
    addItem(bearbeiten, 26462, QStringLiteral("&Sachdaten"), QStringLiteral("BEARBEITENSACHDATEN"),
            QStringLiteral("Sachdaten bearbeiten"));

    QMenu* extras = addPopup(26463, QStringLiteral("E&xtras"), QStringLiteral("_EXTRAS"));
    addItem(extras, 26464, QStringLiteral("&Verzeichnisse"), QStringLiteral("EXTRASVERZEICHNISSE"),
            QStringLiteral("Systemverzeichnisse einstellen"));

    // Holds just these two fixed items; no rebuild is connected here, so open windows are not
    // listed.
    QMenu* fenster = addPopup(26465, QStringLiteral("&Fenster"), QStringLiteral("WINDOW"));
    addItem(fenster, 26466, QStringLiteral("&Überlappend"), QStringLiteral("WINDOWCASCADE"),
            QStringLiteral("Fenster überlappend anordnen"));
    addItem(fenster, 26467, QStringLiteral("&Nebeneinander"), QStringLiteral("WINDOWTILE"),
            QStringLiteral("Fenster nebeneinander anordnen"));

    QMenu* info = addPopup(26468, QStringLiteral("&Info"), QStringLiteral("_INFO"));
    addItem(info, 26469, QStringLiteral("Über &Orbiplan"), QStringLiteral("BRENMO_INFO"),
            QStringLiteral("Orbiplan-Informationen"));

    toolBar()->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolButton(32001, picture(2), QStringLiteral("Projekt-Explorer öffnen"));
    // From here on the buttons pass an empty tip; only the explorer button above brings its own
    // text.
    addToolButton(26448, picture(100), QString());
    addToolButton(26449, picture(3), QString());
    addToolSeparator();
    addToolButton(26451, picture(106), QString());
    addToolButton(26452, picture(105), QString());
    addToolSeparator();
    addToolButton(26460, picture(80), QString());
    addToolButton(26461, picture(81), QString());
    addToolButton(26462, picture(131), QString());
    addToolSeparator();
    addToolButton(26464, picture(104), QString());
    addToolSeparator();
    addToolButton(26469, picture(120), QString());
}

} // namespace orbi::shell
