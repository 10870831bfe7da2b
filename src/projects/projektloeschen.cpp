#include "projects/projektloeschen.h"

#include "shell/myshell.h"

#include "core/lockbox.h"
#include "maker/myserver.h"
#include "platform/ui/uiservice.h"

namespace orbi::shell {

using namespace orbi::ui;

WDLGPROJEKTLOESCHEN::WDLGPROJEKTLOESCHEN(QWidget* owner) : WDLGPROJEKTLADEN(owner)
{
    setObjectName(QStringLiteral("WDLGPROJEKTLOESCHEN"));
    setWindowTitle(QStringLiteral("Projekt löschen"));
}

void WDLGPROJEKTLOESCHEN::PB_OK()
{
    maker::MYSERVER* t = m_server.get();
    // The project of the pressed row; without one there is nothing to delete.
    const QString name = m_pressed && t && t->USED() && !t->EOF_()
                             ? t->FIELDGET(QStringLiteral("P_NAME")).toString().trimmed()
                             : QString();
    if (name.isEmpty()) {
        beep(BeepKind::Warning);
        return;
    }
    const QString title = QStringLiteral("Projekt löschen");
    MYSHELLWINDOW* sh = shell();
    // An open project keeps its record; the dialog stays for another choice.
    if (sh && sh->ISOPENPROJEKT(name.toUpper())) {
        warningBox(this, title, QStringLiteral("Ein geöffnetes Projekt kann nicht gelöscht werden!"));
        return;
    }
    MYWARNING question(this, title,
                       QStringLiteral("Wollen Sie das Projekt ") + name + QStringLiteral(" ")
                           + QStringLiteral("wirklich löschen?"));
    if (question.SHOW() == id::YES) {
        // Another workstation's lock ends the deletion in the lock box; the dialog ends as after
        // any answer.
        bool deleted = false;
        const QString notDeleted = QStringLiteral("Ich habe das Projekt ") + name + QStringLiteral(" nicht gelöscht.");
        if (core::TABLEACTION(this, title, notDeleted, [&] { deleted = t->DELETERECORD(); }) && !deleted)
            core::REFUSEDBOX(this, title, notDeleted, *t);
        if (deleted && sh)
            sh->setPROJEKTCHANGED(true);
    }
    finish();
}

void WDLGPROJEKTLOESCHEN::LISTVIEWMOUSEBUTTONDOUBLECLICK(int row)
{
    Q_UNUSED(row);
    PB_OK();
}

void WDLGPROJEKTLOESCHEN::BUILDLISTVIEWITEMS()
{
    maker::MYSERVER* t = m_server.get();
    if (!t || !t->USED())
        return;
    const int saved = t->RECNO();
    t->GOTOP();
    addRows();
    t->GOTO(saved);
}

} // namespace orbi::shell
