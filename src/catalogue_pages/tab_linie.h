#pragma once
// The line page, third tab of the catalogue window: how a linear object is drawn, as a single,
// double or triple polyline, a polyline with a start and an end block, or a polyline with an edge
// signature ("MARKI", "MARKI2", "MARKI9", "MARKI3", "MARKI6" in MODE), with the offset, width and
// side of the second and third line and the two blocks. A small picture previews the choice.
//
// The choice holds for both versions of the object; the colour half of the layout stays hidden.
// A choice is published at once: LINIENTYP for the layer page, LSWRS (the edge signature) for
// the edge-signature page, which is told to re-check immediately.
#include "catalogue_pages/objverwpage.h"

#include "core_ui/resourceclasses.h"

#include <QList>
#include <QPixmap>
#include <QStringList>

class QButtonGroup;

namespace orbi::catalogue_pages {

// The line page's previews, each the bitmap resource of its own name.
ORBI_BITMAP_RESOURCE(BMPOVDARSTLINIE, 32, 32)      // a green line bent at a right angle: "MARKI"
ORBI_BITMAP_RESOURCE(BMPOVDARSTDOPPPOLY, 64, 64)   // the second line to the right: "MARKI2", side 1
ORBI_BITMAP_RESOURCE(BMPOVDARSTDOPPPOLYLI, 64, 64) // the second line to the left: "MARKI2", other side
ORBI_BITMAP_RESOURCE(BMPOVDARSTDREIPOLYLI, 64, 64) // three lines: "MARKI9"
ORBI_BITMAP_RESOURCE(BMPOVDARSTPOLYBLOCK, 64, 64)  // a line with a start and an end block: "MARKI3"
ORBI_BITMAP_RESOURCE(BMPOVDARSTLINIEBLOCK, 32, 32) // a line with blocks along it: "MARKI6"

// Makes the line page's pictures known to the picture look-up (before its first use).
void REGISTERLINEPAGEPICTURES();

class WDTAOBJVERWDARSTELLUNGLIN_VO : public OBJVERWPAGE {
    Q_OBJECT
public:
    WDTAOBJVERWDARSTELLUNGLIN_VO(QWidget* owner, int controlId = 0);
    static const orbi::ui::DialogResource& resource();

    // The representation group: the code of its chosen button, "" when none; setting a code no
    // button carries clears the choice.
    QVariant RBGSW() const;
    QVariant setRBGSW(const QVariant& value);
    // The side groups of the second and third line: 1 ("rechts"), -1 ("links"), an invalid
    // value when neither is chosen.
    QVariant RBGVERSATZ() const;
    QVariant setRBGVERSATZ(const QVariant& value);
    QVariant RBGVERSATZDREI() const;
    QVariant setRBGVERSATZDREI(const QVariant& value);

protected:
    QButtonGroup* m_representation = nullptr;
    QButtonGroup* m_side2 = nullptr;
    QButtonGroup* m_side3 = nullptr;
};

class WDTAOBJVERWDARSTELLUNGLIN : public WDTAOBJVERWDARSTELLUNGLIN_VO {
    Q_OBJECT
public:
    explicit WDTAOBJVERWDARSTELLUNGLIN(QWidget* owner, int controlId = 0);
    ~WDTAOBJVERWDARSTELLUNGLIN() override;

    // Optional control groups of a layout.
    enum LAYOUT { LayoutNone = 0, LayoutDouble = 1, LayoutBlocks = 2, LayoutTriple = 5 };

    void NOTIFY(int code, const QString& description = QString()) override;
    void CHKCONTROLS() override;
    // A click on a radio button of the page, by the control's name.
    void BUTTONCLICK(const QString& control);
    // The user changed the start-block text.
    void EDITCHANGE();
    // Draws the preview of a code; the side counts for "MARKI2" only; a version other than "SW"
    // draws nothing.
    void SHOWBMP(const QString& version, const QString& code, int side = 0);
    // Enables and disables the optional groups for a layout (0 or 3 none, 1 double, 2 blocks,
    // 5 triple; any other number changes nothing).
    void TOGGLECONTROL(const QString& version, int layout);
    Q_INVOKABLE void PBSWABLOCK();
    Q_INVOKABLE void PBSWEBLOCK();
    Q_INVOKABLE void PBFABLOCK();
    Q_INVOKABLE void PBFEBLOCK();
    Q_INVOKABLE void PBNEHMEABLOCK();
    // Lets go of the pictures and the code list; runs once.
    void DESTROY();

    // The code the page shows.
    QString codeShown() const { return m_code; }
    // The picture drawn last: its resource name, empty when none.
    QString shownPicture() const;
    // The code list in the order of LINIENTYP; empty once destroyed.
    const QStringList& codeList() const { return m_codes; }
    // The layout of a code (LayoutNone for a code outside the list).
    static int layoutOf(const QString& code);

    // The control sets of the rules.
    static const QStringList& visibleControls();
    static const QStringList& secondLine();
    static const QStringList& thirdLine();
    static const QStringList& blocks();
    static const QStringList& hiddenControls();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int positionOf(const QString& code) const;
    int recordSide() const;
    void writeField(const QString& field, const QVariant& value);
    void chooseBlock(bool start);

    QString m_code;
    QStringList m_codes;
    QList<QPixmap> m_pictures; // in the order of the preview table
    int m_shown = -1;          // index into m_pictures
    QRect m_place;
};

} // namespace orbi::catalogue_pages
