#pragma once
// The offset polyline page, seventh tab of the catalogue window: for an area object the polyline
// the drawing side draws at a distance from the object's boundary, its distance and its width,
// once for the black-and-white and once for the colour version. The values serve the
// representation codes "PO" and "US"; a version is editable only while its code is one of them.
//
// Mind the numbering of the fields: 2 is the black-and-white version, 1 the colour version. The
// widths RS_PW_2 and RS_PW_1 are the ones the edge-signature polyline page edits too: one width
// per version for "PO", "US" and "PS".
#include "catalogue_pages/objverwpage.h"

namespace orbi::catalogue_pages {

class WDTAOBJVERWVP_VO : public OBJVERWPAGE {
    Q_OBJECT
public:
    WDTAOBJVERWVP_VO(QWidget* owner, int controlId = 0);
    static const orbi::ui::DialogResource& resource();
};

class WDTAOBJVERWVP : public WDTAOBJVERWVP_VO {
    Q_OBJECT
public:
    explicit WDTAOBJVERWVP(QWidget* owner, int controlId = 0);

    void NOTIFY(int code, const QString& description = QString()) override;
    void CHKCONTROLS() override;

    // The controls of each version's group, in the order the rules switch them.
    static const QStringList& blackWhiteGroup();
    static const QStringList& colourGroup();

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace orbi::catalogue_pages
