#pragma once
// The area representation page, second tab of the catalogue window: how an area object is drawn,
// once for the black-and-white version and once for the colour version, and whether each version
// draws elements on the neutral layer. Both choices live in MODE ("HA_FL": hatch in black and
// white, fill in colour). Every choice is published to the window as one flag per kind and
// version, which the settings pages of each kind follow.
#include "catalogue_pages/objverwpage.h"

#include <QBrush>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QVariant>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;

namespace orbi::catalogue_pages {

class WDTAOBJVERWDARSTELLUNG_VO : public OBJVERWPAGE {
    Q_OBJECT
public:
    WDTAOBJVERWDARSTELLUNG_VO(QWidget* owner, int controlId = 0);
    static const orbi::ui::DialogResource& resource();

    // The groups hold the two-letter code of their chosen button ("" when none is chosen); setting
    // a code no button carries clears the choice.
    QVariant RBGSW() const;
    QVariant setRBGSW(const QVariant& value);
    QVariant RBGFARBE() const;
    QVariant setRBGFARBE(const QVariant& value);
    QVariant CHKNEUTRAL_SW() const;
    QVariant setCHKNEUTRAL_SW(const QVariant& value);
    QVariant CHKNEUTRAL_F() const;
    QVariant setCHKNEUTRAL_F(const QVariant& value);

protected:
    static QString groupCode(const QButtonGroup* group);
    static void showCode(QButtonGroup* group, const QString& code);

    QButtonGroup* m_sw = nullptr;
    QButtonGroup* m_farbe = nullptr;
    QCheckBox* m_neutralSw = nullptr;
    QCheckBox* m_neutralF = nullptr;
    QVariant m_rbgsw, m_rbgfarbe, m_chkneutralSw, m_chkneutralF;
};

class WDTAOBJVERWDARSTELLUNG : public WDTAOBJVERWDARSTELLUNG_VO {
    Q_OBJECT
public:
    explicit WDTAOBJVERWDARSTELLUNG(QWidget* owner, int controlId = 0);
    ~WDTAOBJVERWDARSTELLUNG() override;

    // Lets go of the pictures, the code list and the brush; the pictures are not drawn again.
    void DESTROY();
    // A click on one of the page's buttons, by the control's name.
    void BUTTONCLICK(const QString& control);
    void CHKCONTROLS() override;
    // Draws a version's picture: "SW" the black-and-white one, any other the colour one; position
    // is the code's place in the code list (1 to 10), 0 stands for a code outside the list.
    void SHOWBMP(const QString& version, int position);
    void NOTIFY(int code, const QString& description = QString()) override;

    // The code list, in the order of the pictures.
    const QStringList& codeList() const { return m_codes; }
    // Position of a code in the code list, 0 when absent.
    int codePosition(const QString& code) const;
    // The picture position each version shows now (0 before any).
    int shownPicture(const QString& version) const;
    // MODE as read at the start and at the last reload, and as composed at the last click.
    QString modeRead() const { return m_mode; }
    QString modeComposed() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void readMode();

    QString m_mode, m_codeSw, m_codeF;
    QStringList m_codes;
    QList<QPixmap> m_picturesSw, m_picturesF;
    QBrush m_grey;
    QRect m_placeSw, m_placeF;
    int m_shownSw = 0, m_shownF = 0;
    QLabel* m_ftdb = nullptr;
    QLabel* m_ftrb = nullptr;
};

} // namespace orbi::catalogue_pages
