#pragma once
// The program's named pictures. Every icon and bitmap that a window shows is reached through a
// class named exactly like its resource: a window that needs the information icon creates an
// `ICOINFO`. Icon classes are QIcons, bitmap classes QPixmaps; each constructor runs `INIT`,
// which loads the resource of the class's own name, matched without regard to case (the class
// `AAAAPPICO` finds the resource "AAAAppIco"). The one exception is `MYICON`, which loads "ICON".
//
// The pictures are SVG files in the Qt resource tree (":/icons/<Name>.svg"), so icons stay sharp
// at every size, and bitmaps are rendered at their pixel size times the screen's device pixel
// ratio.
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

namespace orbi::core {

// Path of the picture resource `name` (":/icons/AAAAppIco.svg" for "AAAAPPICO"), matched
// without regard to case; empty when the program has no such picture.
QString pictureResourcePath(const QString& name);

// Names of all picture resources, as their files spell them, sorted.
QStringList pictureResourceNames();

// The icon resource `name` as a scalable icon whose one available size is the size the picture
// was drawn for. A null icon when there is no such resource.
QIcon loadIconResource(const QString& name);

// The bitmap resource `name` rendered at `size` device-independent pixels for the device pixel
// ratio `devicePixelRatio` (0: the application's). A null pixmap when there is no such resource
// or the size is empty.
QPixmap loadBitmapResource(const QString& name, const QSize& size, qreal devicePixelRatio = 0);

// One picture of a strip of equal images side by side: image `n`, counted from 1, of the size
// `imageSize`, cut out of the rendered strip. A null pixmap when `n` is outside the strip.
QPixmap stripImage(const QPixmap& strip, const QSize& imageSize, int n);

// The same image as a scalable icon, drawn from the strip's resource `name`.
QIcon stripIcon(const QString& name, const QSize& imageSize, int n);

} // namespace orbi::core

// Declares an icon class: `Name` loads the icon resource "Name" drawn at W x H pixels.
#define ORBI_ICON_RESOURCE(Name, W, H)                                                            \
    class Name : public QIcon {                                                                   \
    public:                                                                                       \
        static constexpr QSize resourceSize{W, H};                                                \
        Name() { INIT(); }                                                                        \
        void INIT();                                                                              \
    };

// Declares a bitmap class: `Name` is the bitmap resource "Name" at W x H pixels.
#define ORBI_BITMAP_RESOURCE(Name, W, H)                                                          \
    class Name : public QPixmap {                                                                 \
    public:                                                                                       \
        static constexpr QSize resourceSize{W, H};                                                \
        Name() { INIT(); }                                                                        \
        void INIT();                                                                              \
    };

namespace orbi::core {

// --- Core services -------------------------------------------------------------------------

ORBI_ICON_RESOURCE(ICOFLAECHE, 16, 16)        // green filled square: "Flächen" node
ORBI_ICON_RESOURCE(ICOFLBILFLAECHE, 16, 16)   // white sheet with a blue border: area designation
ORBI_ICON_RESOURCE(ICOFLBILGRUPPE, 16, 16)    // stacked coloured sheets: balance group
ORBI_ICON_RESOURCE(ICOFLPULI, 16, 16)         // area, line and point: object-explorer root
ORBI_ICON_RESOURCE(ICOLINIE, 16, 16)          // blue diagonal line: "Linien" node
ORBI_ICON_RESOURCE(ICOPUNKT, 16, 16)          // red dot: "Punkte" node
ORBI_ICON_RESOURCE(AAAAPPICO, 64, 64)         // classical marble head: the main window's icon
ORBI_ICON_RESOURCE(AICOORBIPLAN, 32, 32)      // house and tree by a road under a blue sky
ORBI_ICON_RESOURCE(ICOINFO, 16, 16)           // white letter i in a blue disc
ORBI_ICON_RESOURCE(ICONEU_VO, 32, 32)         // sheet with a cyan chequered fill: new project
ORBI_ICON_RESOURCE(ICOQUESTION, 16, 16)       // red question mark
ORBI_ICON_RESOURCE(ICOLAYER, 16, 16)          // stack of three sheets, black on white
ORBI_ICON_RESOURCE(ICOLAYER1, 16, 16)         // a single sheet
ORBI_ICON_RESOURCE(ICOLAYER2, 16, 16)         // stack of green, blue and red sheets
ORBI_ICON_RESOURCE(ICODIRSEL, 32, 32)         // folder tree with a red question mark
ORBI_ICON_RESOURCE(ICOOBJVERWFLAECHE, 64, 64) // red square with a black disc lettered WS
ORBI_ICON_RESOURCE(ICOOBJVERWPUNKT, 64, 64)   // green disc with a white cross: "punktförmig"
ORBI_ICON_RESOURCE(ICOOBJVERWLINIE, 64, 64)   // grey ground with a red and a blue dashed band

// Loads the icon resource "ICON" (the same picture as AICOORBIPLAN).
ORBI_ICON_RESOURCE(MYICON, 32, 32)

ORBI_BITMAP_RESOURCE(ICODRAG, 32, 32)            // a bitmap in spite of its name
ORBI_BITMAP_RESOURCE(BMPARROWDOWN, 16, 16)       // black arrow down: small take-over buttons
ORBI_BITMAP_RESOURCE(BMPOBJVERWFLAECHE, 64, 64)  // salmon hatched area with a disc lettered WA
ORBI_BITMAP_RESOURCE(BMPOBJVERWLINIE, 64, 64)    // topology "linear"
ORBI_BITMAP_RESOURCE(BMPOBJVERWPUNKT, 64, 64)    // green disc with a white cross on black
ORBI_BITMAP_RESOURCE(BMPOVFLAECHE1, 64, 64)      // topology "flächenhaft"
ORBI_BITMAP_RESOURCE(BMPOVSYMGESCHL, 48, 48)     // edge signature "geschlossen"
ORBI_BITMAP_RESOURCE(BMPOVSYMOFFECK, 64, 64)     // edge signature "mit Eckelement"
ORBI_BITMAP_RESOURCE(BMPOVSYMOFFOHNEECK, 64, 64) // edge signature "ohne Eckelement"

// Previews of the area representation codes FL, HA, HF, RS, PO, BS, US, UM and PS.
ORBI_BITMAP_RESOURCE(BMPOVDARSTFLFUELL, 64, 64)
ORBI_BITMAP_RESOURCE(BMPOVDARSTFLSCHRAFF, 64, 64)
ORBI_BITMAP_RESOURCE(BMPOVDARSTFL_HF, 64, 64)
ORBI_BITMAP_RESOURCE(BMPOVDARSTFLBLOCK, 64, 64)
ORBI_BITMAP_RESOURCE(BMPOVDARSTFLVPOLY, 64, 64)
ORBI_BITMAP_RESOURCE(BMPOVDARSTFLBRSCHM, 64, 64)
ORBI_BITMAP_RESOURCE(BMPOVDARSTFLBRUMSIG, 64, 64)
ORBI_BITMAP_RESOURCE(BMPOVDARSTFLBRUMGRENZ, 64, 64)
ORBI_BITMAP_RESOURCE(BMPOVDARSTFLBRRSPOLY, 64, 64)

// Two tool-bar images of 16 x 16: a globe with a red figure 4, a coloured box.
class BMP_TOOLBAR16_16 : public QPixmap {
public:
    static constexpr QSize resourceSize{32, 16};
    static constexpr QSize imageSize{16, 16};
    static constexpr int imageCount = 2;
    BMP_TOOLBAR16_16() { INIT(); }
    void INIT();
    // Image n, counted from 1; null outside 1..imageCount.
    QPixmap image(int n) const { return stripImage(*this, imageSize, n); }
    static QIcon icon(int n);
};

// The picture strip of the main menu's tool bar: 135 images of 16 x 16 side by side, numbered
// from 1 as the tool bar's table numbers them (5 ends the program, 102 is a new project, ...).
class BMPTOOLBAR_EMPTYSHELLMENU : public QPixmap {
public:
    static constexpr QSize resourceSize{2160, 16};
    static constexpr QSize imageSize{16, 16};
    static constexpr int imageCount = 135;
    BMPTOOLBAR_EMPTYSHELLMENU() { INIT(); }
    void INIT();
    // Image n, counted from 1; null outside 1..imageCount.
    QPixmap image(int n) const { return stripImage(*this, imageSize, n); }
    // Image n as a scalable icon: what a tool button should be given.
    static QIcon icon(int n);
};

// --- Project explorer and project window ----------------------------------------------------

ORBI_ICON_RESOURCE(ICOPM_EXPLORER, 32, 32)      // the explorer window
ORBI_ICON_RESOURCE(ICOPROJEKTOPEN, 32, 32)      // a selected project; a project window
ORBI_ICON_RESOURCE(ICOPROJEKTCLOSED, 32, 32)    // a project
ORBI_ICON_RESOURCE(ICOPROJEKTLADEN_VO, 32, 32)  // a project window while it loads
ORBI_ICON_RESOURCE(ICOZEICHNUNGENOFFEN, 32, 32) // the project's directories, selected / not
ORBI_ICON_RESOURCE(ICOZEICHNUNGENGESCHLOSSEN, 32, 32)
ORBI_ICON_RESOURCE(ICORASTEROFFEN, 32, 32)
ORBI_ICON_RESOURCE(ICORASTERGESCHLOSSEN, 32, 32)
ORBI_ICON_RESOURCE(ICOTEXTEOFFEN, 32, 32)
ORBI_ICON_RESOURCE(ICOTEXTEGESCHLOSSEN, 32, 32)
ORBI_ICON_RESOURCE(ICOTABELLENOFFEN, 32, 32)
ORBI_ICON_RESOURCE(ICOTABELLENGESCHLOSSEN, 32, 32)
ORBI_ICON_RESOURCE(ICOSACHDATOFFEN, 32, 32)
ORBI_ICON_RESOURCE(ICOSACHDATGESCHLOSSEN, 32, 32)
ORBI_ICON_RESOURCE(ICOMMOFFEN, 32, 32)
ORBI_ICON_RESOURCE(ICOMMGESCHLOSSEN, 32, 32)
ORBI_ICON_RESOURCE(ICOZEICHNUNG, 32, 32) // the files of each directory
ORBI_ICON_RESOURCE(ICORASTER, 32, 32)
ORBI_ICON_RESOURCE(ICOTEXTE, 32, 32)
ORBI_ICON_RESOURCE(ICOTABELLEN, 32, 32)
ORBI_ICON_RESOURCE(ICOSACHDAT, 32, 32)
ORBI_ICON_RESOURCE(ICOMM, 32, 32)
ORBI_ICON_RESOURCE(ICOACADMAP, 16, 16) // the pages of a project window
ORBI_ICON_RESOURCE(ICOPM_TEXTE, 16, 16)
ORBI_ICON_RESOURCE(ICOPM_TABELLEN, 16, 16)
ORBI_ICON_RESOURCE(ICOPM_SACHDATEN, 16, 16)
ORBI_ICON_RESOURCE(ICOPM_MULTIMEDIA, 16, 16)
ORBI_ICON_RESOURCE(ICOPM_RASTER, 16, 16)

// --- Object catalogue -----------------------------------------------------------------------

ORBI_ICON_RESOURCE(ICOOVRED, 16, 16)   // page whose controls are all disabled
ORBI_ICON_RESOURCE(ICOOVGREEN, 16, 16) // every other page
ORBI_ICON_RESOURCE(ICOFS1, 16, 16)
ORBI_ICON_RESOURCE(ICOFS2, 16, 16)     // the catalogue window; the root "Festsetzungen"
ORBI_ICON_RESOURCE(ICOPLANZV01, 16, 16) // PlanZV sections 1 to 15
ORBI_ICON_RESOURCE(ICOPLANZV02, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV03, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV04, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV05, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV06, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV07, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV08, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV09, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV10, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV11, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV12, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV13, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV14, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZV15, 16, 16)
ORBI_ICON_RESOURCE(ICOTESSA, 16, 16)    // further object groups
ORBI_ICON_RESOURCE(ICOHAUS, 16, 16)
ORBI_ICON_RESOURCE(ICOBAUM, 16, 16)
ORBI_ICON_RESOURCE(ICOAUTO, 16, 16)
ORBI_ICON_RESOURCE(ICOLEUCHTE, 16, 16)
ORBI_ICON_RESOURCE(ICOMOEBEL, 16, 16)
ORBI_ICON_RESOURCE(ICOMENSCH, 16, 16)
ORBI_ICON_RESOURCE(ICOSCHLEPPKURVE, 16, 16)
ORBI_ICON_RESOURCE(ICOWENDEANLAGE, 16, 16)
ORBI_ICON_RESOURCE(ICOPLANZVUDEF, 16, 16) // a section of its own

} // namespace orbi::core
