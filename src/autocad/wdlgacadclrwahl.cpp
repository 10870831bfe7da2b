/*
 * Lets the user pick an AutoCAD colour index in a modal dialog. The base class builds the window
 * from a fixed resource, and the derived class places the colour control in the container reserved
 * for it. Each selection passes through CHKCOLORINDEX before it becomes the current index and
 * appears in the label. GETACADCOLOR wraps the whole run and turns the dialog's result into an
 * index or -1.
 */
#include "autocad/wdlgacadclrwahl.h"

#include "autocad/acicolorctrl.h"
#include "platform/ui/uiservice.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orbi::autocad {

using namespace orbi::ui;

const DialogResource& WDLGACADCLRWAHL_VO::resource()
{
    // Built once, on the first call; the returned reference stays valid until the program ends.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdlgAcadClrWahl_VO");
        d.caption = QStringLiteral("AutoCAD-Farbauswahl");
        d.fontFamily = QStringLiteral("MS Shell Dlg");
        d.fontPointSize = 8;
        d.x = 96;
        d.y = 48;
        d.w = 190;
        d.h = 108;
        // The code below finds the colour container and the number label by these names, so a
        // renamed entry must be changed there too. Without the container the dialog counts as
        // failed.
        d.controls = {
            {100, ControlKind::Custom, QStringLiteral("OCXACADCOLOR"), QString(), 13, 42, 161, 17},
            {101, ControlKind::PushButton, QStringLiteral("PBOK"), QStringLiteral("&OK"), 56, 86, 53, 13,
             style::DefaultButton},
            {102, ControlKind::PushButton, QStringLiteral("PBCANCEL"), QStringLiteral("&Abbrechen"), 121, 86, 53, 13},
            {103, ControlKind::StaticText, QStringLiteral("FTFARBE"), QStringLiteral("Eingestellte Farbe:"), 13, 64, 74, 12},
            {104, ControlKind::StaticText, QStringLiteral("FTFARBNR"), QStringLiteral("0"), 94, 64, 53, 12},
            {105, ControlKind::StaticText, QStringLiteral("FTFARBINFO"),
             QStringLiteral("Bitte wählen Sie die gewünschte AutoCAD-Farbe aus"), 13, 11, 161, 28},
        };
        return d;
    }();
    return r;
}

WDLGACADCLRWAHL_VO::WDLGACADCLRWAHL_VO(QWidget* owner) : DialogBase(owner, true)
{
    buildFrom(resource());
    setWindowTitle(resource().caption);
    // Escape gives the same result as PBCANCEL, so GETACADCOLOR treats both as no choice.
    setEscapeResult(2);
}

WDLGACADCLRWAHL::WDLGACADCLRWAHL(QWidget* owner, int colorIndex, bool byLayer, bool byBlock)
    : WDLGACADCLRWAHL_VO(owner), m_colorIndex(colorIndex), m_byLayer(byLayer), m_byBlock(byBlock)
{
    QWidget* container = control(QStringLiteral("OCXACADCOLOR"));
    if (container && acadColorControlAvailable()) {
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        // The container is the Qt parent and deletes the control, so m_control must not be deleted
        // separately.
        m_control = new AUTOCADCOLOROLE(container);
        m_control->setObjectName(QStringLiteral("AUTOCADCOLOROLE"));
        layout->addWidget(m_control);
        // One switch serves both meta colours, so it is on when either is allowed; CHKCOLORINDEX
        // then decides about each one.
        m_control->setAllowMetaColor(m_byLayer || m_byBlock);
        m_control->AddColorIndex(m_colorIndex);
        m_control->SetSelColorIndex(m_colorIndex);
        // Connected only after the starting index is selected, so that first selection cannot run
        // the check or raise its warning.
        connect(m_control, &AUTOCADCOLOROLE::OnSelChange, this, &WDLGACADCLRWAHL::OCXACADCOLORONSELCHANGE);
    } else {
        messageBox(nullptr, QStringLiteral("Fehler"),
                   QStringLiteral("Ich konnte das Modul für die Farbauswahl nicht initialisieren!"), mb::OK);
        m_failed = true;
        // Sets the cancel result in advance, which SHOW returns without opening the dialog.
        setResult(2);
    }
    // The starting index is shown as given, also a meta colour that is not allowed.
    showIndex();
}

int WDLGACADCLRWAHL::SHOW()
{
    if (m_failed)
        return RESULT();
    return DialogBase::SHOW();
}

void WDLGACADCLRWAHL::showIndex()
{
    if (auto* label = control<QLabel>(QStringLiteral("FTFARBNR")))
        label->setText(QString::number(m_colorIndex));
}

// Example: 256 without byLayer warns and gives 7, with byLayer it stays 256. Values other than 0
// and 256 pass unchanged. The function stores nothing; the caller has to use the returned index.
int WDLGACADCLRWAHL::CHKCOLORINDEX(int index)
{
    QString refused;
    if (index == 256 && !m_byLayer)
        refused = QStringLiteral("VonLayer");
    if (index == 0 && !m_byBlock)
        refused = QStringLiteral("VonBlock");
    if (refused.isEmpty())
        return index;
    warningBox(this, QStringLiteral("Farbauswahl"),
               refused + QStringLiteral(" ist keine gültige Auswahl!") + QStringLiteral("\r\n") +
                   QStringLiteral("Ich setze den Farbwert statt dessen auf ") + QStringLiteral("7"));
    return 7;
}

void WDLGACADCLRWAHL::OCXACADCOLORONSELCHANGE()
{
    if (!m_control)
        return;
    const int index = CHKCOLORINDEX(m_control->GetSelColorIndex());
    // Written back so the control shows 7 instead of the refused colour. Should this signal a
    // change again, 7 passes the check and no second warning appears.
    m_control->SetSelColorIndex(index);
    m_colorIndex = index;
    showIndex();
}

void WDLGACADCLRWAHL::PBOK() { ENDDIALOG(1); }

// The index picked so far is not undone, so FARBE counts as the user's choice only after result 1.
void WDLGACADCLRWAHL::PBCANCEL() { ENDDIALOG(2); }

int GETACADCOLOR(int colorIndex, QWidget* owner, bool byLayer, bool byBlock)
{
    WDLGACADCLRWAHL dialog(owner, colorIndex, byLayer, byBlock);
    // FARBE is read while the dialog still exists. The value -1 lies outside the indices 0 to 256,
    // so a caller can tell a cancelled dialog from "VonBlock" (0).
    return dialog.SHOW() == 1 ? dialog.FARBE() : -1;
}

} // namespace orbi::autocad
