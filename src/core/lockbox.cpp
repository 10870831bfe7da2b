/*
 * Sorts table errors into refusals by another workstation and real faults, and turns them into the
 * German texts of warning boxes, log entries and the waiting line. Two predicates on the error's
 * general and system codes do the sorting, and the text builders choose their sentence by the
 * result. An action can put its own title and outcome in force with a LockedOutcome; these objects
 * form a chain per thread, and the error handler's box functions read its innermost link. When the
 * chain is empty, generic words naming the running command are used.
 */
#include "core/lockbox.h"

#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core/oleerror.h"
#include "maker/myserver.h"

#include "platform/uicore/command.h"
#include "platform/uicore/uiservice.h"
#include "platform/xbase/error.h"

#include <QLocale>
#include <QStringList>

#include <cerrno>

namespace orbi::core {

namespace {

// A refusal by the lock's holder; any other reason (no lock table left, an I/O error) is a fault
// of its own.
bool heldElsewhere(int genCode, int osCode)
{
    // A system code of 0 counts as a refusal too: the error then carries no system reason that
    // would speak against it. EACCES belongs here because POSIX lets a record lock be refused with
    // either EACCES or EAGAIN.
    return (genCode == eg::LOCK || genCode == eg::APPENDLOCK)
           && (osCode == 0 || osCode == EWOULDBLOCK || osCode == EAGAIN || osCode == EACCES);
}

// A table's share lock, which every opener takes, refused by another opener: the engine says so
// with flock's own code (a file the system does not let it open carries EACCES or EPERM).
bool shareLockRefused(int genCode, int osCode)
{
    // Unlike above, a code of 0 is not enough here: an open can fail for many reasons, so the
    // refusal has to be stated by the code.
    return (genCode == eg::OPEN || genCode == eg::CREATE) && (osCode == EWOULDBLOCK || osCode == EAGAIN);
}

// Head of the chain linked through m_outer, null when no words are in force. It is per thread, so
// an error on a worker thread does not find words that another thread put in place.
thread_local LockedOutcome* t_innermost = nullptr;

} // namespace

bool ISLOCKERROR(const xbase::Error& error) { return heldElsewhere(error.genCode(), error.osCode()); }

bool ISLOCKERROR(const ErrorObject& error) { return heldElsewhere(error.genCode, error.osCode); }

bool ISINUSEELSEWHERE(const xbase::Error& error) { return shareLockRefused(error.genCode(), error.osCode()); }

bool ISINUSEELSEWHERE(const ErrorObject& error) { return shareLockRefused(error.genCode, error.osCode); }

bool ISREFUSAL(const xbase::Error& error)
{
    return ISLOCKERROR(error) || ISINUSEELSEWHERE(error) || error.genCode() == maker::EG_RECORDGONE;
}

bool ISREFUSAL(const ErrorObject& error)
{
    return ISLOCKERROR(error) || ISINUSEELSEWHERE(error) || error.genCode == maker::EG_RECORDGONE;
}

QString REFUSEDTITLE(const ErrorObject& error)
{
    // Every error but a vanished record gets the lock title, so the caller must already know that
    // it has a refusal.
    return error.genCode == maker::EG_RECORDGONE ? QStringLiteral("Datensatz gelöscht") : LOCKEDTITLE();
}

QString LOCKEDTEXT(const QString& outcome, const QString& fileName)
{
    const QString lock = QStringLiteral("Die Datei ") + fileName
                         + QStringLiteral(" ist an einem anderen Arbeitsplatz gesperrt. Bitte versuchen Sie es später "
                                          "noch einmal.");
    return outcome.isEmpty() ? lock : outcome + QStringLiteral("\r\n") + lock;
}

namespace {
QString withOutcome(const QString& outcome, const QString& why)
{
    return outcome.isEmpty() ? why : outcome + QStringLiteral("\r\n") + why;
}

QString refusedText(const QString& outcome, int genCode, int osCode, int record, const QString& recordName,
                    const QString& description, const QString& shownFile)
{
    // A record number or a record name makes it a record's lock; with neither, as for a lock on
    // the whole file, the file is named. Anything that is neither a lock nor a vanished record, a
    // table in use elsewhere included, is told further down by its description.
    if (heldElsewhere(genCode, osCode))
        return record > 0 || !recordName.isEmpty() ? RECORDLOCKEDTEXT(outcome, shownFile, recordName)
                                                   : LOCKEDTEXT(outcome, shownFile);
    if (genCode == maker::EG_RECORDGONE)
        return RECORDGONETEXT(outcome, shownFile);
    QString why = description;
    if (!shownFile.isEmpty())
        why += QStringLiteral("\r\nDatei: ") + shownFile;
    return withOutcome(outcome, why);
}
} // namespace

QString RECORDLOCKEDTEXT(const QString& outcome, const QString& fileName, const QString& recordName)
{
    // The record's name opens the sentence, hence its capital: "der Zähler" becomes "Der Zähler".
    const QString which = recordName.isEmpty()
        ? QStringLiteral("Der Datensatz in der Datei ") + fileName
        : recordName.left(1).toUpper() + recordName.mid(1) + QStringLiteral(" (ein Datensatz der Datei ") + fileName
            + QLatin1Char(')');
    return withOutcome(outcome, which
                                    + QStringLiteral(" ist an einem anderen Arbeitsplatz gesperrt. Bitte versuchen Sie "
                                                     "es später noch einmal."));
}

QString RECORDGONETEXT(const QString& outcome, const QString& fileName)
{
    return withOutcome(outcome, QStringLiteral("Der Datensatz in der Datei ") + fileName
                                    + QStringLiteral(" wurde an einem anderen Arbeitsplatz gelöscht."));
}

QString REFUSEDTEXT(const QString& outcome, const xbase::Error& error)
{
    // No record name is passed on this road, so a locked record is told as "Der Datensatz in der
    // Datei ...". The file name is converted for display here, whereas the ErrorObject overload
    // uses its fileName as it stands.
    return refusedText(outcome, error.genCode(), error.osCode(), static_cast<int>(error.record()), QString(),
                       TABLEERRORTEXT(error), SHOWNFILENAME(error.fileName()));
}

QString REFUSEDTEXT(const QString& outcome, const ErrorObject& error)
{
    return refusedText(outcome, error.genCode, error.osCode, error.record, error.recordName, error.description,
                       error.fileName);
}

void REFUSEDBOX(QWidget* owner, const QString& title, const QString& outcome, const xbase::Error& error)
{
    // The log's line as the error handler writes it (with the planner's command, the box's title
    // as its step, and the time waited; a fault goes into the report for support as well).
    REPORTERROR(tableErrorObject(error, QStringLiteral("DBFCDX"), title));
    ui::warningBox(owner, title, REFUSEDTEXT(outcome, error));
}

void REFUSEDBOX(QWidget* owner, const QString& title, const QString& outcome, const maker::MYSERVER& server)
{
    if (const std::optional<xbase::Error>& status = server.STATUS()) {
        // The overload for an engine error does the logging as well, so this path must not write a
        // line of its own.
        REFUSEDBOX(owner, title, outcome, *status);
        return;
    }
    ERRORLOG(title + QStringLiteral(": ") + outcome);
    ui::warningBox(owner, title, outcome);
}

void REFUSEDBOX(QWidget* owner, const QString& title, const QString& text, const QString& what, const QString& fileName)
{
    REPORTREFUSAL(what, fileName, title);
    ui::warningBox(owner, title, text);
}

void LOCKEDBOX(QWidget* owner, const QString& title, const QString& outcome, const QString& fileName)
{
    ui::warningBox(owner, title, LOCKEDTEXT(outcome, fileName));
}

void LOCKEDBOX(QWidget* owner, const QString& title, const QString& outcome, const xbase::Error& error)
{
    REPORTERROR(tableErrorObject(error, QStringLiteral("DBFCDX"), title));
    LOCKEDBOX(owner, title, outcome, SHOWNFILENAME(error.fileName()));
}

QString CURRENTCOMMAND()
{
    const QString command = ui::currentCommand();
    if (!command.isEmpty())
        return command;
    return t_innermost ? t_innermost->m_title : QString();
}

QString COMMANDOF(const ErrorObject& error) { return error.command.isEmpty() ? CURRENTCOMMAND() : error.command; }

QString LOCKEDTITLE() { return QStringLiteral("Datei gesperrt"); }

namespace {
// The division is by 1000.0 to keep the tenths: 340 ms gives "0,3 s", with the German decimal
// comma.
QString secondsText(int ms) { return QLocale(QLocale::German).toString(ms / 1000.0, 'f', 1) + QStringLiteral(" s"); }

// The generic words, with the planner's command and how the wait ended (waitedMs, -1: not
// known) where one is in force; goesOn: the command goes on after a step that failed.
QString lockedOutcome(const QString& command, bool goesOn, int waitedMs)
{
    // Without a command neither goesOn nor the wait is mentioned. With one, 30 ms reads "sofort",
    // 300 ms reads "nach 0,3 s Warten", and -1 adds nothing. Each of these parts brings its own
    // leading space, so leaving it out does not leave a double gap.
    if (command.isEmpty())
        return QStringLiteral("Der Vorgang wurde abgebrochen.");
    const QString named = QStringLiteral("„") + command + QStringLiteral("“");
    // A lock tried once (said already, or on a road that must not wait) ended at once.
    const QString how = waitedMs < 0    ? QString()
                        : waitedMs < 50 ? QStringLiteral(" sofort")
                                        : QStringLiteral(" nach ") + secondsText(waitedMs) + QStringLiteral(" Warten");
    if (goesOn)
        return QStringLiteral("Ein Schritt des Vorgangs ") + named + QStringLiteral(" wurde") + how
               + QStringLiteral(" abgebrochen; der Vorgang geht weiter.");
    return QStringLiteral("Der Vorgang ") + named + QStringLiteral(" wurde") + how + QStringLiteral(" abgebrochen.");
}
} // namespace

QString LOCKEDOUTCOME() { return lockedOutcome(ui::currentCommand(), ui::currentCommandGoesOn(), -1); }

QString LOCKEDOUTCOME(const ErrorObject& error)
{
    // The command the error arose in, which may have ended before the error is told.
    const QString current = ui::currentCommand();
    const QString command = error.command.isEmpty() ? current : error.command;
    // The flag describes the command running now. If the error arose in another one that has since
    // ended, the flag says nothing about it and must not be applied.
    const bool goesOn = command == current && ui::currentCommandGoesOn();
    // A waiting time makes sense for a lock error only; for a vanished record, for instance, -1
    // keeps "sofort" and the seconds out of the text.
    return lockedOutcome(command, goesOn, ISLOCKERROR(error) ? error.waitedMs : -1);
}

QString WAITEDTEXT(const ErrorObject& error) { return error.waitedMs < 0 ? QString() : secondsText(error.waitedMs); }

// m_outer takes the previous head before the body replaces it. The owner is kept as a bare
// pointer, so the widget must live as long as an error can still be told with these words.
LockedOutcome::LockedOutcome(QWidget* owner, QString title, QString outcome)
    : m_owner(owner), m_title(std::move(title)), m_outcome(std::move(outcome)), m_outer(t_innermost)
{
    t_innermost = this;
}

// Puts back the head found at construction. This holds only if the objects end in reverse order on
// the thread that made them, so keep them as local variables.
LockedOutcome::~LockedOutcome() { t_innermost = m_outer; }

void SHOWLOCKEDERROR(const ErrorObject& error)
{
    // An action's own words come first; the generic box below has no owner window.
    if (SHOWACTIONERROR(error))
        return;
    ui::warningBox(nullptr, REFUSEDTITLE(error), REFUSEDTEXT(LOCKEDOUTCOME(error), error));
}

bool SHOWACTIONERROR(const ErrorObject& error)
{
    LockedOutcome* words = t_innermost;
    if (!words)
        return false;
    // Marks the innermost object alone. An enclosing LockedOutcome still answers false to told(),
    // although the planner has seen a box.
    words->m_told = true;
    ui::warningBox(words->m_owner, words->m_title, REFUSEDTEXT(words->m_outcome, error));
    return true;
}

bool TABLEACTION(QWidget* owner, const QString& title, const QString& outcome, const std::function<void()>& work)
{
    // Must stand before the recovery section: the handler looks the words up while the work is
    // still running. On leaving, the destructor brings an enclosing action's words back into
    // force.
    const LockedOutcome words(owner, title, outcome);
    return recoverySection(work);
}

namespace {

QString waitedSeconds(std::chrono::milliseconds waited)
{
    // Whole seconds, cut and not rounded: 2900 ms reads "seit 2 s", and the first second reads
    // "seit 0 s".
    return QStringLiteral("seit %1 s").arg(std::chrono::duration_cast<std::chrono::seconds>(waited).count());
}

} // namespace

QString LOCKWAITTEXT(const QString& fileName, std::chrono::milliseconds waited, const xbase::WaitedRecord& record)
{
    QString held = QStringLiteral("Die Datei ") + fileName;
    // The record's name wins over its number, and the number over the bare file.
    if (!record.name.isEmpty())
        held = record.name.left(1).toUpper() + record.name.mid(1) + QStringLiteral(" (ein Datensatz der Datei ") + fileName
            + QLatin1Char(')');
    else if (record.recno > 0)
        held = QStringLiteral("Der Datensatz %1 der Datei %2").arg(record.recno).arg(fileName);
    // Both values go into one arg call, which fills the places in a single pass. With two chained
    // calls, a "%2" inside a file name would be taken for the place of the seconds.
    return QStringLiteral("Ich warte auf einen anderen Arbeitsplatz: %1 ist dort gesperrt (%2) ...").arg(held, waitedSeconds(waited));
}

QString LOCKWAITTEXT(const QString& fileName, std::chrono::milliseconds waited,
                     const std::function<bool(const QString&)>& fits, const xbase::WaitedRecord& record)
{
    const QString whole = LOCKWAITTEXT(fileName, waited, record);
    if (fits(whole))
        return whole;
    const auto separator = [](QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); };
    // Ends just behind the last separator, so cut is where the bare file name starts. Without a
    // folder it is 0, and the shortening loop below does not run at all.
    qsizetype cut = fileName.size();
    while (cut > 0 && !separator(fileName.at(cut - 1)))
        --cut;
    const QString name = fileName.mid(cut);
    // The folders left out from the last one on, as many as it takes; the ones kept whole.
    for (qsizetype kept = cut - 1; kept > 0;) {
        // Moves kept back to just behind the previous separator, one whole folder per round. For
        // "C:\PLAN\DBK\PROJEKTE.CDX" cut is 12 and kept becomes 8, 3 and 0, giving
        // "C:\PLAN\...\PROJEKTE.CDX", then "C:\...\PROJEKTE.CDX", then "...\PROJEKTE.CDX". The
        // tail starts at cut - 1 to keep its separator.
        do
            --kept;
        while (kept > 0 && !separator(fileName.at(kept - 1)));
        const QString shortened = LOCKWAITTEXT(fileName.left(kept) + QStringLiteral("...") + fileName.mid(cut - 1), waited, record);
        if (fits(shortened))
            return shortened;
    }
    // The record's name is dropped at this stage for want of room; its number stays.
    const QString which = record.recno > 0 ? name + QStringLiteral(", Datensatz %1").arg(record.recno) : name;
    const QString front = which + QStringLiteral(" gesperrt (") + waitedSeconds(waited) + QLatin1Char(')');
    QStringList words = QStringLiteral("Ich warte auf einen anderen Arbeitsplatz").split(QLatin1Char(' '));
    // Words go from the end, so a narrow line may read "PROJEKTE.CDX gesperrt (seit 3 s): Ich
    // warte auf ...". The loop stops before the list is empty, which keeps a colon with nothing
    // behind it from being offered.
    for (; !words.isEmpty(); words.removeLast()) {
        const QString text = front + QStringLiteral(": ") + words.join(QLatin1Char(' ')) + QStringLiteral(" ...");
        if (fits(text))
            return text;
    }
    // Returned without asking fits, so the caller must be ready for a text wider than its line.
    return front;
}

} // namespace orbi::core
