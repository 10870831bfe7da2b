#include "core/lockbox.h"

#include "core/errorsystem.h"
#include "core/funApp.h"

#include "platform/uicore/uiservice.h"
#include "platform/xbase/error.h"

#include <cerrno>

namespace orbi::core {

namespace {

// A refusal by the lock's holder; any other reason (no lock table left, an I/O error) is a fault
// of its own.
bool heldElsewhere(int genCode, int osCode)
{
    return (genCode == eg::LOCK || genCode == eg::APPENDLOCK)
           && (osCode == 0 || osCode == EWOULDBLOCK || osCode == EAGAIN || osCode == EACCES);
}

thread_local LockedOutcome* t_innermost = nullptr;

} // namespace

bool ISLOCKERROR(const xbase::Error& error) { return heldElsewhere(error.genCode(), error.osCode()); }

bool ISLOCKERROR(const ErrorObject& error) { return heldElsewhere(error.genCode, error.osCode); }

QString LOCKEDTEXT(const QString& outcome, const QString& fileName)
{
    const QString lock = QStringLiteral("Die Datei ") + fileName
                         + QStringLiteral(" ist an einem anderen Arbeitsplatz gesperrt. Bitte versuchen Sie es später "
                                          "noch einmal.");
    return outcome.isEmpty() ? lock : outcome + QStringLiteral("\r\n") + lock;
}

void LOCKEDBOX(QWidget* owner, const QString& title, const QString& outcome, const QString& fileName)
{
    ui::warningBox(owner, title, LOCKEDTEXT(outcome, fileName));
}

void LOCKEDBOX(QWidget* owner, const QString& title, const QString& outcome, const xbase::Error& error)
{
    LOGGING(title + QStringLiteral(": ") + error.message());
    LOCKEDBOX(owner, title, outcome, SHOWNFILENAME(error.fileName()));
}

QString LOCKEDTITLE() { return QStringLiteral("Datei gesperrt"); }

QString LOCKEDOUTCOME() { return QStringLiteral("Der Vorgang wurde abgebrochen."); }

LockedOutcome::LockedOutcome(QWidget* owner, QString title, QString outcome)
    : m_owner(owner), m_title(std::move(title)), m_outcome(std::move(outcome)), m_outer(t_innermost)
{
    t_innermost = this;
}

LockedOutcome::~LockedOutcome() { t_innermost = m_outer; }

void SHOWLOCKEDERROR(const ErrorObject& error)
{
    LockedOutcome* words = t_innermost;
    if (!words) {
        LOCKEDBOX(nullptr, LOCKEDTITLE(), LOCKEDOUTCOME(), error.fileName);
        return;
    }
    words->m_told = true;
    LOCKEDBOX(words->m_owner, words->m_title, words->m_outcome, error.fileName);
}

bool TABLEACTION(QWidget* owner, const QString& title, const QString& outcome, const std::function<void()>& work)
{
    const LockedOutcome words(owner, title, outcome);
    return recoverySection(work);
}

QString LOCKWAITTEXT(const QString& fileName, std::chrono::milliseconds waited)
{
    return QStringLiteral("Ich warte auf einen anderen Arbeitsplatz: Die Datei %1 ist dort gesperrt (seit %2 s) ...")
        .arg(fileName)
        .arg(std::chrono::duration_cast<std::chrono::seconds>(waited).count());
}

} // namespace orbi::core
