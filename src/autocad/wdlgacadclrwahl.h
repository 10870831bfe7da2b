#pragma once
// The modal dialog "AutoCAD-Farbauswahl" (modules wdlgAcadClrWahl and wdlgAcadClrWahl_VO): the
// user picks an AutoCAD colour index in our colour-index control. The caller decides whether the
// meta colours "VonLayer" (256) and "VonBlock" (0) are allowed; a refused one becomes 7 with a
// warning.
#include "platform/ui/dialogbase.h"

class QWidget;

namespace orbi::autocad {

class AUTOCADCOLOROLE;

class WDLGACADCLRWAHL_VO : public orbi::ui::DialogBase {
    Q_OBJECT
public:
    explicit WDLGACADCLRWAHL_VO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
};

class WDLGACADCLRWAHL : public WDLGACADCLRWAHL_VO {
    Q_OBJECT
    Q_PROPERTY(int FARBE READ FARBE)
public:
    WDLGACADCLRWAHL(QWidget* owner, int colorIndex = 0, bool byLayer = false, bool byBlock = false);

    // Shows the dialog modally; 1 after "&OK", 2 after "&Abbrechen" or when the colour control
    // could not be created (the dialog then ended before it was shown).
    Q_INVOKABLE int SHOW();
    int FARBE() const { return m_colorIndex; }
    // The index, or 7 (with a warning) when it is a meta colour that is not allowed.
    Q_INVOKABLE int CHKCOLORINDEX(int index);
    // The user picked a colour in the control.
    Q_INVOKABLE void OCXACADCOLORONSELCHANGE();
    Q_INVOKABLE void PBOK();
    Q_INVOKABLE void PBCANCEL();

    AUTOCADCOLOROLE* colorControl() const { return m_control; }

private:
    void showIndex();

    int m_colorIndex = 0;
    bool m_byLayer = false;
    bool m_byBlock = false;
    AUTOCADCOLOROLE* m_control = nullptr;
    bool m_failed = false;
};

// Shows the chooser; the chosen index after "&OK", -1 otherwise.
int GETACADCOLOR(int colorIndex, QWidget* owner, bool byLayer, bool byBlock);

} // namespace orbi::autocad
