#include "platform/ui/menumnemonics.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcutEvent>
#include <QWidget>

namespace orbi::ui {

namespace {

// The menu of a menu bar whose mnemonic is the key, when the bar is there to be used.
QAction* menuOfKey(const QMenuBar* bar, const QKeySequence& key)
{
    if (!bar->isVisible() || !bar->isEnabled())
        return nullptr;
    for (QAction* a : bar->actions())
        if (a->isVisible() && a->isEnabled() && QKeySequence::mnemonic(a->text()) == key)
            return a;
    return nullptr;
}

class MenuMnemonicGuard final : public QObject {
public:
    static inline const QString kName = QStringLiteral("qt_orbi_menumnemonics");

    explicit MenuMnemonicGuard(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(kName);
        // Shortcut events go to the control that registered the letter; only the application
        // sees them all.
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut || !m_window)
            return false;
        const auto* shortcut = static_cast<QShortcutEvent*>(event);
        if (!shortcut->isAmbiguous() || shortcut->key().count() != 1
            || shortcut->key()[0].keyboardModifiers() != Qt::AltModifier)
            return false;
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || target->window() != m_window)
            return false;
        QWidget* origin = QApplication::focusWidget();
        if (!origin || origin->window() != m_window)
            origin = target;
        // From the focus outwards: the first menu bar that has the letter takes it.
        for (QWidget* w = origin; w; w = w->parentWidget()) {
            const QList<QMenuBar*> bars = w->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly);
            for (QMenuBar* bar : bars) {
                QAction* menu = menuOfKey(bar, shortcut->key());
                if (!menu)
                    continue;
                if (bar == target)
                    return false;
                open(bar, menu);
                return true;
            }
            if (w->isWindow())
                break;
        }
        return false;
    }

private:
    // As the letter opens a menu from the keyboard: the menu drops down with its first item
    // marked.
    static void open(QMenuBar* bar, QAction* action)
    {
        bar->setActiveAction(action);
        // The menu bar watches a lone Alt key (its release marks the first menu); the letter ends
        // that watch, as when the bar itself had the letter, so the release leaves the menu open.
        QKeyEvent letterDone(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &letterDone);
        if (QMenu* menu = action->menu()) {
            for (QAction* item : menu->actions()) {
                if (!item->isSeparator() && item->isVisible() && item->isEnabled()) {
                    menu->setActiveAction(item);
                    break;
                }
            }
        }
    }

    QPointer<QWidget> m_window;
};

// A key press reaches a widget only after the shortcuts had their turn: an Alt letter that gets
// here belongs to nothing of the window.
class UnusedAltLetterGuard final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::AltModifier && mods != (Qt::AltModifier | Qt::ShiftModifier))
            return false;
        const bool letter = (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
                            || (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9)
                            || (key->text().size() == 1 && key->text().at(0).isLetterOrNumber());
        if (!letter)
            return false;
        // An open menu chooses its item by the letter, also with Alt still held from opening it.
        if (QApplication::activePopupWidget() || qobject_cast<QMenu*>(watched) || qobject_cast<QMenuBar*>(watched))
            return false;
        return true;
    }
};

} // namespace

void keepUnusedAltLettersFromTyping()
{
    static QPointer<UnusedAltLetterGuard> guard;
    if (guard || !qApp)
        return;
    guard = new UnusedAltLetterGuard;
    guard->setParent(qApp);
    qApp->installEventFilter(guard);
}

void giveMenusTheirMnemonics(QWidget* window)
{
    if (!window || window->findChild<QObject*>(MenuMnemonicGuard::kName, Qt::FindDirectChildrenOnly))
        return;
    keepUnusedAltLettersFromTyping();
    new MenuMnemonicGuard(window);
}

} // namespace orbi::ui
