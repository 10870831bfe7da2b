/*
 * Asks the user for one line of text in a modal dialog, with the input hidden on request. PB_OK
 * copies the edit's text into m_eingabe and ends with 1, PB_ABBRUCH clears it and ends with 2, and
 * EINGABE gives it out only after a 1.
 */
#include "maker_ui/wdlgeingabe.h"

#include "platform/ui/uiservice.h"

#include <QLabel>
#include <QLineEdit>

namespace orbi::maker {

using namespace orbi::ui;

const DialogResource& WDLGEINGABE::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WDLGEINGABE");
        d.caption = QStringLiteral("Eingabe");
        d.w = 220;
        d.h = 72;
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FTPROMPT"), QString(), 7, 7, 206, 20},
            {101, ControlKind::Edit, QStringLiteral("SLEEINGABE"), QString(), 7, 30, 206, 12},
            {1, ControlKind::PushButton, QStringLiteral("PB_OK"), QStringLiteral("OK"), 108, 51, 50, 14,
             style::DefaultButton},
            {2, ControlKind::PushButton, QStringLiteral("PB_ABBRUCH"), QStringLiteral("Abbrechen"), 163, 51, 50, 14},
        };
        return d;
    }();
    return r;
}

WDLGEINGABE::WDLGEINGABE(QWidget* owner, const QString& prompt, bool masked) : DialogBase(owner, true)
{
    // Must come first: the control lookups below need the controls it creates.
    buildFrom(resource());
    setEscapeResult(2);
    control<QLabel>(QStringLiteral("FTPROMPT"))->setText(normalizeLineBreaks(prompt));
    auto* edit = control<QLineEdit>(QStringLiteral("SLEEINGABE"));
    // Password mode changes only what is displayed; text() still returns what was typed.
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    edit->setFocus();
    CENTER();
}

// An empty result can mean either a cancelled dialog or OK with nothing typed; RESULT() tells the
// two apart.
QString WDLGEINGABE::EINGABE() const { return RESULT() == 1 ? m_eingabe : QString(); }

void WDLGEINGABE::PB_OK()
{
    // Taken exactly as typed, including blanks at either end.
    m_eingabe = control<QLineEdit>(QStringLiteral("SLEEINGABE"))->text();
    ENDDIALOG(1);
}

void WDLGEINGABE::PB_ABBRUCH()
{
    m_eingabe.clear();
    ENDDIALOG(2);
}

} // namespace orbi::maker
