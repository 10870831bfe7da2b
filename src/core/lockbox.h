#pragma once
// What the planner hears when another workstation holds a lock that an action needs: one box for
// every action (the wizard's "Fertig", a save, a rename, a delete, an import, the
// reorganisation, a click in the explorer), in the words of the program's other lock boxes. It
// says what did not happen, then which file's lock stopped it and that another workstation
// holds it:
//
//     Ich konnte das Projekt Sperrprobe nicht anlegen!
//     Die Datei C:\ORBIPLAN\DBK\PROJEKTE.CDX ist an einem anderen Arbeitsplatz gesperrt. Bitte
//     versuchen Sie es später noch einmal.
//
// An action that catches the table engine's errors itself shows the box with LOCKEDBOX. An
// action whose table work reports to the error handler (the table classes, TABLEWORK) puts a
// LockedOutcome in place for its duration: the handler's box for a lock error then has the
// action's title and words. Without one the handler says that the operation was ended.
//
// And what the planner sees while the program waits for such a lock: the status line's text.
#include "core/errorsystem.h"
#include "platform/xbase/fileio.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace orbi::xbase {
class Error;
}
namespace orbi::maker {
class MYSERVER;
}

namespace orbi::core {

struct ErrorObject;

// Whether an error says that a lock the operation needed is held elsewhere: the engine's wait for
// it ran out (its lock error), or a lock that is not waited for was refused (a record, the
// append lock).
bool ISLOCKERROR(const xbase::Error& error);
bool ISLOCKERROR(const ErrorObject& error);
// Whether another workstation's use of a table refused opening it or making it anew: the share
// lock every opener of a table takes, which the engine reports with its own code (EWOULDBLOCK).
// A file the system itself refuses to open (no permission) is no such refusal.
bool ISINUSEELSEWHERE(const xbase::Error& error);
bool ISINUSEELSEWHERE(const ErrorObject& error);
// Whether it is a refusal that is no fault of the program: such a lock, a table in use there,
// or a record another workstation deleted since this one read it (maker::EG_RECORDGONE).
bool ISREFUSAL(const xbase::Error& error);
bool ISREFUSAL(const ErrorObject& error);
// The title of a box that tells such a refusal where no action put its own: "Datei gesperrt"
// for a lock or a table in use, "Datensatz gelöscht" for a record gone.
QString REFUSEDTITLE(const ErrorObject& error);

// The box's text: what did not happen (empty: nothing is said of it), then the file (as the
// program names files) whose lock another workstation holds.
QString LOCKEDTEXT(const QString& outcome, const QString& fileName);
// The same for a record of the file that another workstation keeps locked (it saves or deletes
// it right now). With the record's name, where the program can tell what the record is ("der
// Zähler für die Objektprofile"), the sentence names it first:
//     Der Zähler für die Objektprofile (ein Datensatz der Datei C:\ORBIPLAN\DBK\AUTOINC.DBF) ist
//     an einem anderen Arbeitsplatz gesperrt. Bitte versuchen Sie es später noch einmal.
QString RECORDLOCKEDTEXT(const QString& outcome, const QString& fileName, const QString& recordName = {});
// The same for a record of the file that another workstation deleted since this one read it.
QString RECORDGONETEXT(const QString& outcome, const QString& fileName);
// The box's text for whatever refused an action, or ended it with an error: what did not happen,
// then why, naming the file (the lock texts above for a refusal; the error's German
// description and the file for any other error of the table engine).
QString REFUSEDTEXT(const QString& outcome, const xbase::Error& error);
QString REFUSEDTEXT(const QString& outcome, const ErrorObject& error);
// Shows it in a warning box and writes the log's line of it.
void REFUSEDBOX(QWidget* owner, const QString& title, const QString& outcome, const xbase::Error& error);
// The same for the last failure of a table server (its STATUS); a failure that left no error
// (a record that was not there) says the outcome alone, and the log keeps title and outcome.
void REFUSEDBOX(QWidget* owner, const QString& title, const QString& outcome, const maker::MYSERVER& server);
// A refusal the program found itself, without an error of the engine (a project another
// workstation renamed or deleted since the planner chose it): the box's text as the caller puts
// it, and the log's refusal line: what happened at the other workstation and the file
// (REPORTREFUSAL, the box's title as the step).
void REFUSEDBOX(QWidget* owner, const QString& title, const QString& text, const QString& what, const QString& fileName);
// Shows it in a warning box. The first writes no log line (its caller has written the
// refusal's); the second writes the engine's error as the log's refusal line.
void LOCKEDBOX(QWidget* owner, const QString& title, const QString& outcome, const QString& fileName);
void LOCKEDBOX(QWidget* owner, const QString& title, const QString& outcome, const xbase::Error& error);

// The command that runs now, as the planner knows it: the one the planner started (a menu item
// or its tool-bar button, a push button, an automation client's request, the start:
// platform/uicore/command.h), else the title of the innermost action's words (LockedOutcome).
// Empty when neither is in force.
QString CURRENTCOMMAND();

// The title and words of the handler's box for an operation no action put its words to:
// "Der Vorgang wurde abgebrochen.", naming the command in force ("Der Vorgang „Projekt neu"
// wurde abgebrochen."; the start, which goes on after a step that failed, says so).
QString LOCKEDTITLE();
QString LOCKEDOUTCOME();
// The same for the error that ended the operation: with a command in force (or the one the error
// arose in) they say as well how long it waited for the lock ("... wurde nach 2,0 s Warten
// abgebrochen.", "... sofort ...").
QString LOCKEDOUTCOME(const ErrorObject& error);
// The planner's command an error is told in: the one it arose in, else CURRENTCOMMAND().
QString COMMANDOF(const ErrorObject& error);
// How long an error says it waited for a lock: "2,0 s" (empty when it does not say).
QString WAITEDTEXT(const ErrorObject& error);

// For its lifetime the error handler's box for a lock error (SHOWLOCKEDERROR) has this owner,
// title and outcome. They nest; the innermost counts.
class LockedOutcome {
public:
    LockedOutcome(QWidget* owner, QString title, QString outcome);
    ~LockedOutcome();
    LockedOutcome(const LockedOutcome&) = delete;
    LockedOutcome& operator=(const LockedOutcome&) = delete;

    void setOutcome(const QString& outcome) { m_outcome = outcome; }
    // Whether the handler showed the box with these words: the action has nothing more to say
    // about the failure.
    bool told() const { return m_told; }

private:
    friend void SHOWLOCKEDERROR(const ErrorObject& error);
    friend bool SHOWACTIONERROR(const ErrorObject& error);
    friend QString CURRENTCOMMAND();
    QWidget* m_owner;
    QString m_title;
    QString m_outcome;
    bool m_told = false;
    LockedOutcome* m_outer;
};

// The error handler's box for a lock error or a record deleted elsewhere, with the innermost
// LockedOutcome's words; without any, the generic ones ("Datei gesperrt", "Datensatz gelöscht").
void SHOWLOCKEDERROR(const ErrorObject& error);
// The error handler's box for any other error that ends an action which put its words in place
// (a write error of the table under a save): the action's title and outcome, then why and the
// file (REFUSEDTEXT). False, and nothing shown, when no action's words are in force.
bool SHOWACTIONERROR(const ErrorObject& error);

// Runs the table work of an action with its words for the lock box (a LockedOutcome) in a
// recovery section: an error the handler ends it with (its box has said why) goes no further.
// False when it ended so.
bool TABLEACTION(QWidget* owner, const QString& title, const QString& outcome, const std::function<void()>& work);

// For its lifetime, when on: another workstation's lock that a box has said already is neither
// waited for nor said again. Every lock is tried once, and the error ends the operation without
// a word (its recovery section still hears why).
class LockSaidAlready {
public:
    explicit LockSaidAlready(bool on)
    {
        if (on) {
            m_quiet.emplace(breakingHandler);
            m_once.emplace(xbase::LockWaitScope::NoWait);
        }
    }

private:
    std::optional<ErrorHandlerScope> m_quiet;
    std::optional<xbase::LockWaitScope> m_once;
};

// The status line's text while the program waits for a lock another workstation holds: the
// file (as the program names files) and how long it has waited. A wait for one record's lock
// (record: by default the one this thread waits for now) says that record of the file is held,
// by what it is where the program can tell it ("Der Zähler für die Objektprofile (ein Datensatz
// der Datei ...)"), else by its number.
QString LOCKWAITTEXT(const QString& fileName, std::chrono::milliseconds waited,
                     const xbase::WaitedRecord& record = xbase::waitedRecord());
// The same for a line of limited width (`fits` tells whether a text fits it): the whole text
// where it fits; else with the file's folders shortened in the middle ("C:\PLA...\PROJEKTE.CDX");
// else the file's name (and the record's number) and the seconds first, followed by as many of
// the text's words as fit. The file's name and the seconds are never left out.
QString LOCKWAITTEXT(const QString& fileName, std::chrono::milliseconds waited,
                     const std::function<bool(const QString&)>& fits,
                     const xbase::WaitedRecord& record = xbase::waitedRecord());

} // namespace orbi::core
