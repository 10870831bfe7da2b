#pragma once
// The wide and narrow representation page, eighth tab of the catalogue window: for an area
// object drawn with the code "BS" the block of the wide representation (a drawing on AutoCAD's
// support path, shown as a thumbnail) and the line type of the narrow one, once for the
// black-and-white and once for the colour version.
//
// RS_BLK and RS_BLK_F are the blocks the edge-signature page edits too: the record keeps one
// block per version for "RS" and "BS".
#include "catalogue_pages/objverwpage.h"

#include <QPointer>

namespace orbi::preview {
class AUTOCADDWGTHUMBNAIL;
}

namespace orbi::catalogue_pages {

class WDTAOBJVERWDARSTELLUNGBS_VO : public OBJVERWPAGE {
    Q_OBJECT
public:
    WDTAOBJVERWDARSTELLUNGBS_VO(QWidget* owner, int controlId = 0);
    static const orbi::ui::DialogResource& resource();
};

class WDTAOBJVERWDARSTELLUNGBS : public WDTAOBJVERWDARSTELLUNGBS_VO {
    Q_OBJECT
public:
    explicit WDTAOBJVERWDARSTELLUNGBS(QWidget* owner, int controlId = 0);
    ~WDTAOBJVERWDARSTELLUNGBS() override;

    // Lets go of the two previews; runs once.
    void DESTROY();
    // Shows the drawing of the block in a side's edit ("SW" or "F") in its preview, then puts the
    // focus into the black-and-white block edit.
    void SHOWVORANSICHT(const QString& side);
    void NOTIFY(int code, const QString& description = QString()) override;
    void CHKCONTROLS() override;

    Q_INVOKABLE void PBSUCHESW();
    Q_INVOKABLE void PBSUCHEF();
    Q_INVOKABLE void PBSUCHELTP_SW();
    Q_INVOKABLE void PBSUCHELTP_F();

    // The preview of a side, nullptr when the previews could not be embedded.
    preview::AUTOCADDWGTHUMBNAIL* previewOf(const QString& side) const;
    // Whether the previews work for this page (they could be embedded at the first attempt).
    bool previewsWork() const { return m_previewsWork; }

    static const QStringList& blackWhiteGroup();
    static const QStringList& colourGroup();

private:
    void embedPreviews();
    void chooseBlock(const QString& edit, const QString& side);
    void chooseLineType(const QString& edit);

    QPointer<preview::AUTOCADDWGTHUMBNAIL> m_previewSw;
    QPointer<preview::AUTOCADDWGTHUMBNAIL> m_previewF;
    bool m_previewsWork = false;
};

} // namespace orbi::catalogue_pages
