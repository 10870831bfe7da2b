#pragma once
// The legend and balance values page, last tab of the catalogue window: the two legal bases of
// the designation, whether the plan legend shows the statute text (and that text) and a block
// (and which one, with its preview), and the three values the balances carry for the object.
// It is editable for every record but when nothing can be edited (NTOPO 99).
#include "catalogue_pages/objverwpage.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace orbi::preview {
class AUTOCADDWGTHUMBNAIL;
}

namespace orbi::catalogue_pages {

class WDTAOBJVERWINFO_VO : public OBJVERWPAGE {
    Q_OBJECT
public:
    WDTAOBJVERWINFO_VO(QWidget* owner, int controlId = 0);
    static const orbi::ui::DialogResource& resource();

    QCheckBox* CHKSATZUNG() const { return m_chkSatzung; }
    QCheckBox* CHKBLOCK() const { return m_chkBlock; }
    QLineEdit* SLEBLOCK() const { return m_sleBlock; }
    preview::AUTOCADDWGTHUMBNAIL* OCXPREVIEW() const { return m_preview; }

protected:
    QCheckBox* m_chkSatzung = nullptr;
    QCheckBox* m_chkBlock = nullptr;
    QLineEdit* m_sleBlock = nullptr;
    preview::AUTOCADDWGTHUMBNAIL* m_preview = nullptr;
};

class WDTAOBJVERWINFO : public WDTAOBJVERWINFO_VO {
    Q_OBJECT
public:
    explicit WDTAOBJVERWINFO(QWidget* owner, int controlId = 0);

    void NOTIFY(int code, const QString& description = QString()) override;
    // The enabling rules: everything but the controls of an unticked box, unless NTOPO is 99.
    void CHKCONTROLS() override;
    // Sets the two boxes from the record, and the controls behind them.
    void TOGGLECONTROLS();
    // A click on one of the two boxes, by its name.
    void BUTTONCLICK(const QString& control);
    // The "..." button: the legend block from the block chooser.
    Q_INVOKABLE void PBBLOCK();
    // Shows the block of the block edit, looked up along the support path.
    void SHOWVORANSICHT();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void write(const QString& field, const QString& value);
};

} // namespace orbi::catalogue_pages
