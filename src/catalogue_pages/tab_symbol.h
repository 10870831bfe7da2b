#pragma once
// The symbol page, fourth tab of the catalogue window: the block the drawing side inserts for a
// point object, and for an area object with "Symbol zusätzlich einfügen": its name (typed or
// chosen in the block chooser, with a preview found along AutoCAD's support path), whether the
// insertion asks the user, whether a text may be added, the insertion angle (fixed or given on
// screen) and the scale (fixed factors or after the drawing scale).
#include "catalogue_pages/objverwpage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace orbi::preview {
class AUTOCADDWGTHUMBNAIL;
}

namespace orbi::catalogue_pages {

// The angles of an angle list: 0, step, 2 * step ... below 360, each right-aligned in three
// characters.
QStringList ANGLELIST(int step);

class WDTAOBJVERWSYMBOLE_VO : public OBJVERWPAGE {
    Q_OBJECT
public:
    WDTAOBJVERWSYMBOLE_VO(QWidget* owner, int controlId = 0);
    static const orbi::ui::DialogResource& resource();

    QCheckBox* CHKSYMBOL() const { return m_chkSymbol; }
    QCheckBox* CHKEINFUEGEN() const { return m_chkEinfuegen; }
    QCheckBox* CHKTEXT() const { return m_chkText; }
    QCheckBox* CHKGUMMI() const { return m_chkGummi; }
    QCheckBox* CHKMASSSTAB() const { return m_chkMassstab; }
    QLineEdit* SLESYMB() const { return m_sleSymb; }
    QComboBox* CMBWINKEL() const { return m_cmbWinkel; }
    preview::AUTOCADDWGTHUMBNAIL* OCXPREVIEW() const { return m_preview; }

protected:
    QCheckBox* m_chkSymbol = nullptr;
    QCheckBox* m_chkEinfuegen = nullptr;
    QCheckBox* m_chkText = nullptr;
    QCheckBox* m_chkGummi = nullptr;
    QCheckBox* m_chkMassstab = nullptr;
    QLineEdit* m_sleSymb = nullptr;
    QComboBox* m_cmbWinkel = nullptr;
    QLabel* m_ftBild = nullptr;
    preview::AUTOCADDWGTHUMBNAIL* m_preview = nullptr;
};

class WDTAOBJVERWSYMBOLE : public WDTAOBJVERWSYMBOLE_VO {
    Q_OBJECT
public:
    explicit WDTAOBJVERWSYMBOLE(QWidget* owner, int controlId = 0);

    void NOTIFY(int code, const QString& description = QString()) override;
    void LOADRECORD() override;
    void CHKCONTROLS() override { TOGGLECONTROLS(); }
    // A click on a check box of the page, by its name.
    void BUTTONCLICK(const QString& control);
    // Looks the block up along the support path and shows it; an unknown block shows nothing.
    void SHOWVORANSICHT();
    // Typing in the block name or the angle writes it at once (trimmed).
    void EDITCHANGE(const QString& control);
    void TOGGLECONTROLS();
    // The "..." button: the block chooser.
    Q_INVOKABLE void PBSUCHEDWG();
    // An angle chosen from the list.
    void LISTBOXSELECT(const QString& control);

    // The file the preview was last looked up as ("" when no support directory holds the block).
    QString lookedUpFile() const;

private:
    void write(const QString& field, const QString& value);
    void showAngle(const QString& stored);
};

} // namespace orbi::catalogue_pages
