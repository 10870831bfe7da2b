#include "projects/projektloeschen.h"

#include "shell/myshell.h"

#include "core/lockbox.h"
#include "core/pm_DB_VO.h"
#include "maker/myserver.h"
#include "platform/ui/uiservice.h"

#include <QScopeGuard>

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
    // The project of the pressed row, by the name the row shows: the table's position may be
    // anywhere (a press whose look-up another workstation's lock stopped left it elsewhere).
    // Without a pressed row there is nothing to delete.
    const QString name = m_pressed ? m_clicked.trimmed() : QString();
    if (name.isEmpty() || !t || !t->USED()) {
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
        // Only the project the question named goes: it is found by its name under its record's
        // lock, never a record renamed into its place. Another workstation's lock ends the
        // deletion in the lock box; the dialog ends as after any answer.
        const QString notDeleted = QStringLiteral("Ich habe das Projekt ") + name + QStringLiteral(" nicht gelöscht.");
        core::ProjectLock lock = core::ProjectLock::Refused;
        bool deleted = false;
        const bool ran = core::TABLEACTION(this, title, notDeleted, [&] {
            lock = core::LOCKPROJECTRECORD(*t, name);
            if (lock != core::ProjectLock::Locked)
                return;
            const auto unlock = qScopeGuard([&] { t->UNLOCK(); });
            deleted = t->DELETERECORD();
        });
        if (ran && lock == core::ProjectLock::Gone)
            core::PROJECTGONEBOX(this, title, notDeleted, name, *t);
        else if (ran && !deleted)
            core::REFUSEDBOX(this, title, notDeleted, *t);
        // An explorer shows what the table holds now: without the project deleted here, or
        // without the one deleted or renamed elsewhere.
        if (sh && (deleted || (ran && lock == core::ProjectLock::Gone)))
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
