#pragma once
// The edge-signature page, sixth tab of the catalogue window: a row of blocks set along the edge
// of an area or along a line, with the block, the ideal and minimum spacing between two blocks,
// the distance from the edge and one of three forms (closed, with a corner element that may be
// turned into the bisector of the angle, without one), once for the black-and-white and once for
// the colour version.
//
// The black-and-white half applies to an area drawn as "RS", "US" or "BS" and to a linear object
// whose line representation is the edge signature ("MARKI6"); the colour half to an area only.
// The line page tells this page at once when its line representation changes.
#include "catalogue_pages/objverwpage.h"

class QButtonGroup;
class QCheckBox;

namespace orbi::catalogue_pages {

class WDTAOBJVERWRS_VO : public OBJVERWPAGE {
    Q_OBJECT
public:
    WDTAOBJVERWRS_VO(QWidget* owner, int controlId = 0);
    static const orbi::ui::DialogResource& resource();

    // The contour groups hold "1" (geschlossen), "2" (mit Eckelement), "3" (ohne Eckelement), ""
    // when none is chosen; setting another text clears the choice.
    QVariant RDBSW() const;
    QVariant setRDBSW(const QVariant& value);
    QVariant RDBF() const;
    QVariant setRDBF(const QVariant& value);
    QVariant CHKDREHSW() const;
    QVariant setCHKDREHSW(const QVariant& value);
    QVariant CHKDREHF() const;
    QVariant setCHKDREHF(const QVariant& value);

protected:
    QButtonGroup* m_contourSw = nullptr;
    QButtonGroup* m_contourF = nullptr;
    QCheckBox* m_turnSw = nullptr;
    QCheckBox* m_turnF = nullptr;
};

class WDTAOBJVERWRS : public WDTAOBJVERWRS_VO {
    Q_OBJECT
public:
    explicit WDTAOBJVERWRS(QWidget* owner, int controlId = 0);

    void NOTIFY(int code, const QString& description = QString()) override;
    // A click on a contour picture or a turn box, by the control's name.
    void BUTTONCLICK(const QString& control);
    // Enabling of both halves from the owner's state, then the corner check.
    void CHKCONTROLS() override;
    // The corner sets: on exactly for an active half whose contour is "mit Eckelement".
    void CHKECKCONTROLS();
    // The contour groups and the minimum spacing from the record.
    void CHKRADIO();

    Q_INVOKABLE void PBSUCHEDWGSW();
    Q_INVOKABLE void PBSUCHEDWGF();
    Q_INVOKABLE void PBSUCHEEBLKSW();
    Q_INVOKABLE void PBSUCHEEBLKF();
    Q_INVOKABLE void PBNEHMEEBLKSW();
    Q_INVOKABLE void PBNEHMEEBLKF();

    bool blackWhiteActive() const { return m_activeSw; }
    bool colourActive() const { return m_activeF; }

    // The control sets of the rules, per half ("SW" or "F").
    static const QStringList& mainSet(bool blackWhite);
    static const QStringList& minimumSet(bool blackWhite);
    static const QStringList& cornerSet(bool blackWhite);

    // The text of the offset tool tip.
    static QString offsetTip();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseBlock(const QString& field);
    void copyBlock(const QString& from, const QString& to);
    void switchControls(const QStringList& names, bool on);
    // Whether a half applies to the record by the owner's state.
    bool halfApplies(bool blackWhite) const;

    bool m_activeSw = false;
    bool m_activeF = false;
};

} // namespace orbi::catalogue_pages
