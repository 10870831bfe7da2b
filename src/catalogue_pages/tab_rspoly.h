#pragma once
// The edge-signature polyline page, ninth tab of the catalogue window: for an area object drawn
// with the code "PS" the edge signature built of polyline sections along the boundary, its
// offset from the boundary, the ideal length of a section and the line width, once for the
// black-and-white and once for the colour version.
//
// The offsets RS_VSZ and RS_VSZ_F and the ideal lengths are the fields the edge-signature page
// edits for "RS" as well; the widths are those of the offset polyline page. The side of the
// signature and the polyline's line type have controls in the layout that stay hidden for good:
// the page shows the side of each record in its hidden groups and writes neither.
#include "catalogue_pages/objverwpage.h"

class QButtonGroup;

namespace orbi::catalogue_pages {

class WDTAOBJVERWDARSTRSPOLY_VO : public OBJVERWPAGE {
    Q_OBJECT
public:
    WDTAOBJVERWDARSTRSPOLY_VO(QWidget* owner, int controlId = 0);
    static const orbi::ui::DialogResource& resource();

    // The side groups hold "I" (innen) or "A" (außen), "" when neither is chosen.
    QVariant RBGSW() const;
    QVariant setRBGSW(const QVariant& value);
    QVariant RBG_F() const;
    QVariant setRBG_F(const QVariant& value);

protected:
    QButtonGroup* m_sideSw = nullptr;
    QButtonGroup* m_sideF = nullptr;
};

class WDTAOBJVERWDARSTRSPOLY : public WDTAOBJVERWDARSTRSPOLY_VO {
    Q_OBJECT
public:
    explicit WDTAOBJVERWDARSTRSPOLY(QWidget* owner, int controlId = 0);

    void NOTIFY(int code, const QString& description = QString()) override;
    void CHKCONTROLS() override;
    // A click on a side button, by the control's name.
    void BUTTONCLICK(const QString& control);
    Q_INVOKABLE void PBLTYPSW();
    Q_INVOKABLE void PBLTYP_F();

    static const QStringList& blackWhiteGroup();
    static const QStringList& colourGroup();
    // The controls that stay hidden.
    static const QStringList& hiddenControls();

    // The text of the offset tool tip.
    static QString offsetTip();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseLineType(const QString& field);
};

} // namespace orbi::catalogue_pages
