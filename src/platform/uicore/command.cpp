#include "platform/uicore/command.h"

#include <QThread>

namespace orbi::ui {

namespace {
thread_local CommandScope* t_innermost = nullptr;

int loopLevel()
{
    QThread* thread = QThread::currentThread();
    return thread ? thread->loopLevel() : 0;
}
} // namespace

CommandScope::CommandScope(const QString& name, bool goesOn)
    : m_name(name), m_goesOn(goesOn), m_loopLevel(loopLevel()), m_outer(t_innermost)
{
    t_innermost = this;
}

CommandScope::~CommandScope() { t_innermost = m_outer; }

// The innermost command counts in the event loop it began in only: in a loop nested inside it
// no command of the planner is in force until one begins there.
QString currentCommand()
{
    const CommandScope* c = t_innermost;
    return c && c->m_loopLevel == loopLevel() ? c->m_name : QString();
}

bool currentCommandGoesOn()
{
    const CommandScope* c = t_innermost;
    return c && c->m_loopLevel == loopLevel() && c->m_goesOn;
}

QString commandName(const QString& caption)
{
    QString name = caption;
    name.remove(QStringLiteral("[*]")); // a window title's mark of unsaved changes
    const qsizetype tab = name.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        name.truncate(tab);
    // "&&" is a literal ampersand, a single one marks the mnemonic.
    QString plain;
    plain.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) == QLatin1Char('&')) {
            if (i + 1 < name.size() && name.at(i + 1) == QLatin1Char('&'))
                plain += name.at(++i);
            continue;
        }
        plain += name.at(i);
    }
    plain = plain.trimmed();
    if (plain.endsWith(QLatin1String("...")))
        plain.chop(3);
    else if (plain.endsWith(QChar(0x2026)) || plain.endsWith(QLatin1Char(':')))
        plain.chop(1);
    return plain.trimmed();
}

} // namespace orbi::ui
