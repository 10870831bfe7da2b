#pragma once
// The command the planner started and that runs now: a menu item or its tool-bar button, a push
// button of a window, an automation client's call, the program's start. The places that dispatch
// such a command name it for its duration (CommandScope); what goes wrong in it (a lock another
// workstation holds, a write error) is then told in its name, in the box and in the log, instead
// of in the name of the table operation that met it.
//
// A command is in force in the event loop it began in. What runs in a loop nested inside it (a
// timer tick or a repaint while a modal dialog of the command is open) is none of its work; a
// push button of that dialog starts a command of its own.
#include <QString>

namespace orbi::ui {

class CommandScope {
public:
    // goesOn: a step of the command that an error ends does not end the command (the start runs
    // each of its steps on its own and goes on after one that failed).
    explicit CommandScope(const QString& name, bool goesOn = false);
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    QString m_name;
    bool m_goesOn;
    int m_loopLevel;
    CommandScope* m_outer;
    friend QString currentCommand();
    friend bool currentCommandGoesOn();
};

// The name of the innermost command in force in this event loop; empty when none.
QString currentCommand();
// Whether that command goes on after a step of it failed.
bool currentCommandGoesOn();

// The name of a command as its caption shows it: without the mnemonic's "&", the shortcut behind
// a tab and a trailing "..." or ":".
QString commandName(const QString& caption);

} // namespace orbi::ui
