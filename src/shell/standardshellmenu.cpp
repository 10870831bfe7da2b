/*
 * Builds the record menu and its tool bar once, in the constructor, and supplies the button
 * pictures through a static lookup. Menu items bind an id to an event name; the buttons then
 * repeat those ids and add a picture and a tip. Nothing is kept in members here, so later
 * behaviour rests on the ShellMenu base and the owning window.
 */
#include "shell/standardshellmenu.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QToolBar>

namespace orbi::shell {

// Static, but it needs a running QApplication, since the fallback pictures come from the
// application's style.
QIcon STANDARDSHELLMENU::standardImage(int imageNumber)
{
    QStyle* style = QApplication::style();
    // The style's picture is fetched in every case and handed over as the fallback; fromTheme
    // returns it when the current icon theme lacks the name, as on desktops without such themes.
    const auto pick = [style](const char* theme, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(QString::fromLatin1(theme), style->standardIcon(fallback));
    };
    switch (imageNumber) {
    case 3: return pick("window-close", QStyle::SP_DialogCloseButton);
    case 100: return pick("document-new", QStyle::SP_FileIcon);
    case 121: return pick("edit-delete", QStyle::SP_TrashIcon);
    case 31: return pick("edit-copy", QStyle::SP_FileLinkIcon);
    // The numbers do not follow the order of the moves: 129 is first, 127 previous, 128 next and
    // 130 last.
    case 129: return pick("go-first", QStyle::SP_MediaSkipBackward);
    case 127: return pick("go-previous", QStyle::SP_ArrowBack);
    case 128: return pick("go-next", QStyle::SP_ArrowForward);
    case 130: return pick("go-last", QStyle::SP_MediaSkipForward);
    case 131: return pick("view-list-details", QStyle::SP_FileDialogDetailedView);
    case 132: return pick("document-properties", QStyle::SP_FileDialogInfoView);
    case 126: return pick("zoom-fit-best", QStyle::SP_DesktopIcon);
    // An unknown number gives a null icon, not an error. A new button therefore needs its own case
    // here first.
    default: return {};
    }
}

STANDARDSHELLMENU::STANDARDSHELLMENU(QWidget* owner) : ShellMenu(owner)
{
    QMenu* datei = addPopup(IDM_DATEI, QStringLiteral("&Datei"), QStringLiteral("EVENT_NAME"));
    addItem(datei, IDM_SCHLIESSEN, QStringLiteral("&Schliessen"), QStringLiteral("ENDWINDOW"));

    QMenu* satz = addPopup(IDM_DATENSATZ, QStringLiteral("Daten&satz"), QStringLiteral("_DATENSATZ"));
    // The items carry neither status text nor accelerator; the explanations are given only as tips
    // on the buttons below.
    addItem(satz, IDM_NEU, QStringLiteral("&Neu"), QStringLiteral("DS_NEU"));
    addItem(satz, IDM_LOESCHEN, QStringLiteral("Löschen"), QStringLiteral("DS_DELETE"));
    addItem(satz, IDM_KOPIEREN, QStringLiteral("&Kopieren"), QStringLiteral("DS_COPY"));
    addSeparator(satz);
    // The four moves differ only in their event names, so the picture, tip and id of each button
    // below must be kept matched to them by hand.
    addItem(satz, IDM_ERSTER, QStringLiteral("&Erster"), QStringLiteral("GOTOP"));
    addItem(satz, IDM_VORHERIGER, QStringLiteral("&Vorheriger"), QStringLiteral("SKIPPREVIOUS"));
    addItem(satz, IDM_NAECHSTER, QStringLiteral("Nä&chster"), QStringLiteral("SKIPNEXT"));
    addItem(satz, IDM_LETZTER, QStringLiteral("&Letzter"), QStringLiteral("GOBOTTOM"));

    QMenu* grafik = addPopup(IDM_GRAFIK, QStringLiteral("&Grafik"), QStringLiteral("_GRAFIK"));
    addItem(grafik, IDM_ELEMENTE, QStringLiteral("&Elemente anzeigen"), QStringLiteral("DDEOBJZEIG"));

    QMenu* anzeige = addPopup(IDM_ANZEIGE, QStringLiteral("&Anzeige"), QStringLiteral("_ANZEIGE"));
    addItem(anzeige, IDM_TABELLE, QStringLiteral("&Tabelle"), QStringLiteral("VIEWTABLE"));
    addItem(anzeige, IDM_FORMULAR, QStringLiteral("&Formular"), QStringLiteral("VIEWFORM"));

    toolBar()->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // All eleven numbers used from here on have a case in standardImage, and each id belongs to an
    // item added above.
    addToolButton(IDM_SCHLIESSEN, standardImage(3), QStringLiteral("Datei beenden"));
    addToolButton(IDM_NEU, standardImage(100), QStringLiteral("Neuen Datensatz anlegen"));
    addToolButton(IDM_LOESCHEN, standardImage(121), QStringLiteral("Markierten Datensatz löschen"));
    addToolSeparator();
    addToolButton(IDM_KOPIEREN, standardImage(31), QStringLiteral("Copy"));
    addToolSeparator();
    addToolButton(IDM_ERSTER, standardImage(129), QStringLiteral("Zum ersten Datensatz springen"));
    addToolButton(IDM_VORHERIGER, standardImage(127), QStringLiteral("Zum vorherigen Datensatz springen"));
    addToolButton(IDM_NAECHSTER, standardImage(128), QStringLiteral("Zum nächsten Datensatz springen"));
    addToolButton(IDM_LETZTER, standardImage(130), QStringLiteral("Zum letzten Datensatz springen"));
    addToolSeparator();
    addToolButton(IDM_TABELLE, standardImage(131), QStringLiteral("Datei als Tabelle anzeigen"));
    addToolButton(IDM_FORMULAR, standardImage(132), QStringLiteral("Eingabemaske anzeigen"));
    addToolButton(IDM_ELEMENTE, standardImage(126), QStringLiteral("Elemente in Zeichnung anzeigen"));
}

} // namespace orbi::shell
