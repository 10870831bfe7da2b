/*
 * Carries out a list of scripted steps on the live user interface, driven by a timer in the
 * program's own event loop. startWalkFromEnvironment loads the steps into a Walker, whose tick
 * hands the current one to run; that picks a handler by the first field and gets back Done, Wait
 * or Fail. After Wait the same step starts again from its beginning at a later tick, until its
 * deadline has passed. The program comes in from the other side through answerDialogOfWalk, which
 * decides about a modal dialog from flags in the shared g_walker. A "dialog" or "print-pdf" step
 * sets those flags, so it must come before the step that opens the dialog.
 */
#include "road_walker.h"

#include "shell/activexsystem.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QTabBar>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <functional>
#include <memory>

namespace orbi::test {

namespace {

// A text as a person reads it on screen: without the access key's "&" and without the
// accelerator behind a tab.
QString shown(QString text)
{
    // "&Beenden\tAlt+F4" is cut at the tab to "&Beenden" and then loses its "&", so a step says
    // "Beenden".
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        text.truncate(tab);
    // Doubled ampersands go too: "A && B" turns into "A  B" with two blanks, and a step must spell
    // it that way.
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

// A name matches the object name, the window title or the class name, the latter with or without
// its namespaces: "orbi::shell::MYSHELLWINDOW" and "MYSHELLWINDOW" both find the shell. The
// comparison is exact and case-sensitive.
bool named(const QWidget* w, const QString& name)
{
    if (w->objectName() == name || w->windowTitle() == name)
        return true;
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    return cls == name || cls.section(QStringLiteral("::"), -1) == name;
}

// The visible windows of that name: top-level windows and the windows inside the main window's
// workspace.
QList<QWidget*> windowsNamed(const QString& name)
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::allWidgets()) {
        if (!w->isVisible() || !named(w, name))
            continue;
        // An inner widget of an MDI frame is no window to Qt, so it is recognised by its parent.
        // Other child widgets of that name are left out; a step reaches those as "WINDOW/CONTROL".
        if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w->parentWidget()) || qobject_cast<QMdiSubWindow*>(w))
            found << w;
    }
    return found;
}

// Of several windows of that name the one in front: the active window of the workspace.
QWidget* windowNamed(const QString& name)
{
    // A match may be the MDI frame or the widget inside it, so the frame is taken from the parent
    // first and else from the widget itself. If no match sits in an active frame, as with a plain
    // dialog, the last one found is used.
    const QList<QWidget*> all = windowsNamed(name);
    for (QWidget* w : all) {
        auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        if (!frame)
            frame = qobject_cast<QMdiSubWindow*>(w);
        if (frame && frame->mdiArea() && frame->mdiArea()->activeSubWindow() == frame)
            return w;
    }
    return all.isEmpty() ? nullptr : all.last();
}

// The visible descendants of type T, preceded by the window itself if it is one. findChildren
// leaves out its starting point, and a "WINDOW/CONTROL" step passes the control in as the window,
// so without the first test a narrowed list or tree would not find itself.
template <typename T>
QList<T*> visibleChildren(QWidget* window)
{
    QList<T*> out;
    if (auto* self = qobject_cast<T*>(window); self && self->isVisible())
        out << self;
    for (T* c : window->findChildren<T*>())
        if (c->isVisible())
            out << c;
    return out;
}

// The index of an item view whose text is the given one, or else one that begins with it and a
// blank ("Nord" is not taken for "Nord (2)" when both are there).
QModelIndex findItemIn(QAbstractItemModel* model, const QString& text, bool whole, const QModelIndex& parent = {})
{
    if (!model)
        return {};
    for (int r = 0; r < model->rowCount(parent); ++r) {
        for (int c = 0; c < model->columnCount(parent); ++c) {
            const QModelIndex i = model->index(r, c, parent);
            const QString t = i.data(Qt::DisplayRole).toString().trimmed();
            if (t == text || (!whole && t.startsWith(text + QLatin1Char(' '))))
                return i;
        }
        // Depth first: the branch below a row is searched before the next row. Children are looked
        // for under column 0, where tree models keep them, and a model that loads on demand is
        // asked for them first, else a branch not yet opened would seem empty.
        const QModelIndex first = model->index(r, 0, parent);
        if (model->hasChildren(first)) {
            if (model->canFetchMore(first))
                model->fetchMore(first);
            const QModelIndex inner = findItemIn(model, text, whole, first);
            if (inner.isValid())
                return inner;
        }
    }
    return {};
}

// The whole model is searched for the exact text before a prefix counts, so an exact match deep in
// the tree wins over a prefix match near the top. With "01103", the item "01103 WA" is found in
// the second pass, but "011030 WA" is not, as a blank must follow.
QModelIndex findItem(QAbstractItemModel* model, const QString& text)
{
    const QModelIndex whole = findItemIn(model, text, true);
    return whole.isValid() ? whole : findItemIn(model, text, false);
}

// The shell is told from other main windows by its class name. Null as long as it is not visible,
// which makes a menu step wait during start-up.
QMainWindow* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible() && m->menuBar())
            if (m->inherits("orbi::shell::MYSHELLWINDOW"))
                return m;
    return nullptr;
}

// Wait is for what may still appear or become enabled, Fail for what waiting cannot mend; Fail
// ends the walk at once.
enum class Outcome { Done, Wait, Fail };

// The reason reaches the log only if the step fails or its time runs out; the reasons of earlier
// attempts are dropped.
struct Result {
    Outcome outcome;
    QString why;
};
Result done() { return {Outcome::Done, {}}; }
Result wait(const QString& why) { return {Outcome::Wait, why}; }
Result fail(const QString& why) { return {Outcome::Fail, why}; }

// Runs the steps in order on the thread of the user interface. It needs a running event loop,
// since the constructor merely starts the timer.
class Walker : public QObject {
public:
    Walker(const QStringList& steps, QString logFile) : m_steps(steps), m_logFile(std::move(logFile))
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
        // The first step's time runs from here, so the rest of the program's start counts towards
        // it.
        m_deadline = QDeadlineTimer(kStepTime);
    }

    // Target of the next print, set by "print-pdf" and emptied once a print dialog has been
    // answered with it.
    QString m_pdf;
    // Also makes trigger put its action off; answerDialogOfWalk clears it when it takes the
    // dialog.
    bool m_runDialog = false; // the next modal dialog runs for the steps after "dialog"

private:
    // Milliseconds a step may go on waiting, counted anew for each step. A "sleep" must stay below
    // it, or the step ends as a timeout.
    static constexpr int kStepTime = 90000;

    // The log is opened and closed for each line, so that the lines so far are in the file even if
    // the program ends abruptly. If it cannot be opened, the line is dropped.
    void write(const QString& line)
    {
        QFile f(m_logFile);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write((line + QLatin1Char('\n')).toUtf8());
    }

    // One attempt at the current step, every 50 ms. Done moves on to the next step, Wait leaves
    // everything as it is until the deadline, and Fail or a late Wait logs the reason and ends the
    // program.
    void tick()
    {
        // Handlers call processEvents and may open dialogs with a loop of their own, in which this
        // timer goes on firing. Without m_busy such a tick would start the same step a second time
        // inside itself.
        if (m_busy || m_index >= m_steps.size())
            return;
        m_busy = true;
        const QString step = m_steps.at(m_index);
        Result r = wait(QString());
        // Forever means that no sleep is under way. During a sleep the step is not run and the
        // empty Wait stands, until the pause has expired and run is called once more to finish it.
        if (m_pause.isForever() || m_pause.hasExpired()) {
            // A standard exception out of a step becomes a FAIL line instead of passing through
            // Qt's event handling. An action that trigger has put off runs outside this block.
            try {
                r = run(step.split(QLatin1Char('\t')));
            } catch (const std::exception& e) {
                r = fail(QStringLiteral("Ausnahme: ") + QString::fromLocal8Bit(e.what()));
            }
        }
        m_busy = false;
        if (r.outcome == Outcome::Wait && !m_deadline.hasExpired())
            return;
        if (r.outcome != Outcome::Done) {
            // The step and the reason are filled in by one arg call, so a "%3" within the step's
            // own text is not taken for a placeholder.
            write(QStringLiteral("FAIL %1 %2: %3").arg(m_index + 1).arg(step, r.why.isEmpty() ? QStringLiteral("timeout") : r.why));
            m_index = m_steps.size();
            m_timer.stop();
            // Quitting waits for the next turn of the event loop, so that this tick has returned
            // before the program begins to close. Without an application object Qt's own quit
            // serves.
            QTimer::singleShot(0, [] {
                if (shell::TSRZELVI* app = shell::APPLICATIONOBJECT())
                    app->QUIT();
                else
                    QApplication::quit();
            });
            return;
        }
        write(QStringLiteral("ok %1 %2").arg(m_index + 1).arg(step));
        ++m_index;
        m_deadline = QDeadlineTimer(kStepTime);
        // Back to "no sleep", or a following "sleep" step would find an expired pause and finish
        // at once.
        m_pause = QDeadlineTimer(QDeadlineTimer::Forever);
        if (m_index == m_steps.size()) {
            write(QStringLiteral("DONE"));
            m_timer.stop();
        }
    }

    // Carries out one step, given as its tab-separated fields. A field that is absent reads as an
    // empty string. Steps that need no window are dealt with first, as the lookup further down
    // turns a missing window into Wait.
    Result run(const QStringList& f)
    {
        const QString verb = f.value(0);
        if (verb == QLatin1String("sleep")) {
            // Reached twice per sleep: the first call sets the pause and waits, the second comes
            // after it has expired and is done.
            if (m_pause.isForever()) {
                m_pause = QDeadlineTimer(f.value(1).toInt());
                return wait(QStringLiteral("sleeping"));
            }
            return done();
        }
        if (verb == QLatin1String("print-pdf")) {
            m_pdf = f.value(1);
            return done();
        }
        if (verb == QLatin1String("dialog")) {
            m_runDialog = true;
            return done();
        }
        if (verb == QLatin1String("wait-file"))
            return QFileInfo::exists(f.value(1)) ? done() : wait(QStringLiteral("no file ") + f.value(1));
        if (verb == QLatin1String("menu"))
            return menu(f.mid(1));
        // Must stand before the window lookup, for which a missing window means waiting. The field
        // is taken whole, so "WINDOW/CONTROL" is not split here.
        if (verb == QLatin1String("gone"))
            return windowsNamed(f.value(1)).isEmpty() ? done() : wait(QStringLiteral("still shown"));
        // "WINDOW/CONTROL" narrows a step to one control of the window (a list beside a tree).
        const QString windowName = f.value(1).section(QLatin1Char('/'), 0, 0);
        // Everything behind the first "/" is the control: "A/b" gives window "A" and control "b".
        // A plain "A" leaves it empty.
        const QString control = f.value(1).section(QLatin1Char('/'), 1);
        QWidget* window = windowNamed(windowName);
        if (!window)
            return wait(QStringLiteral("no window ") + windowName);
        if (!control.isEmpty()) {
            // A control is found by its object name alone, not by title or class as a window is.
            QWidget* inner = window->findChild<QWidget*>(control);
            if (!inner || !inner->isVisible())
                return wait(QStringLiteral("no control ") + control);
            window = inner;
        }
        if (verb == QLatin1String("wait"))
            return done();
        if (verb == QLatin1String("close")) {
            // For a window of the workspace the frame is closed, as its close box belongs to the
            // frame.
            QWidget* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()) ? window->parentWidget() : window;
            frame->close();
            return done();
        }
        if (verb == QLatin1String("click"))
            return click(window, f.value(2));
        if (verb == QLatin1String("dclick-item") || verb == QLatin1String("select-item"))
            return item(window, f.value(2), verb == QLatin1String("dclick-item"));
        if (verb == QLatin1String("wait-item"))
            return shows(window, f.value(2));
        if (verb == QLatin1String("context"))
            return context(window, f.value(2), f.mid(3));
        if (verb == QLatin1String("type"))
            return type(window, f.value(2));
        if (verb == QLatin1String("text"))
            return text(window, f.value(2));
        if (verb == QLatin1String("tab"))
            return tab(window, f.value(2));
        if (verb == QLatin1String("each-tab"))
            return eachTab(window);
        if (verb == QLatin1String("tabs"))
            return tabs(window, f.value(2).split(QLatin1Char('|')));
        return fail(QStringLiteral("unknown step"));
    }

    // Follows the texts from the menu bar down without showing a menu. For "Datei", "Beenden" the
    // first pass finds "Datei" and takes over its menu's actions, the second triggers "Beenden". A
    // missing or disabled item means waiting, and the next attempt starts at the menu bar again,
    // so aboutToShow may be emitted many times for one step.
    Result menu(const QStringList& path)
    {
        QMainWindow* main = mainWindow();
        if (!main)
            return wait(QStringLiteral("no main window"));
        // A modal window would keep a person from the menu bar, but trigger() on an action would
        // get past it.
        if (QApplication::activeModalWidget())
            return wait(QStringLiteral("a modal window is open"));
        QList<QAction*> actions = main->menuBar()->actions();
        for (qsizetype i = 0; i < path.size(); ++i) {
            QAction* hit = nullptr;
            for (QAction* a : actions)
                if (a->isVisible() && shown(a->text()) == path.at(i))
                    hit = a;
            if (!hit)
                return wait(QStringLiteral("no menu item ") + path.at(i));
            if (i + 1 == path.size()) {
                if (!hit->isEnabled())
                    return wait(QStringLiteral("menu item disabled"));
                trigger([hit] { hit->trigger(); });
                return done();
            }
            if (!hit->menu())
                return fail(path.at(i) + QStringLiteral(" has no submenu"));
            Q_EMIT hit->menu()->aboutToShow(); // the menu fills and enables its items as it opens
            actions = hit->menu()->actions();
        }
        return fail(QStringLiteral("empty menu path"));
    }

    // The first visible button with that object name or text decides; while it is disabled the
    // step waits, even if another button of the same text is enabled.
    Result click(QWidget* window, const QString& name)
    {
        for (QAbstractButton* b : visibleChildren<QAbstractButton>(window)) {
            if (b->objectName() != name && shown(b->text()) != name)
                continue;
            if (!b->isEnabled())
                return wait(QStringLiteral("button disabled"));
            // The click may be put off to a later turn of the event loop, and the button may be
            // gone by then.
            trigger([b = QPointer<QAbstractButton>(b)] {
                if (b)
                    QTest::mouseClick(b, Qt::LeftButton);
            });
            return done();
        }
        return wait(QStringLiteral("no button ") + name);
    }

    // A menu command or a click; one that is to open a dialog for the next steps runs after this
    // step, so that the walk goes on while the dialog waits for it.
    void trigger(const std::function<void()>& action)
    {
        // A direct call would keep tick inside the dialog's own loop with m_busy set, and the
        // steps meant for the dialog would never run. Put off, the action starts from the event
        // loop after this step is logged, and the timer goes on ticking within the dialog.
        if (m_runDialog)
            QTimer::singleShot(0, this, action);
        else
            action();
    }

    Result type(QWidget* control, const QString& text)
    {
        // Typing into the modal dialog itself is allowed; a control of another window has to wait
        // until the dialog is gone.
        if (QApplication::activeModalWidget() && !control->window()->isModal())
            return wait(QStringLiteral("a modal window is open"));
        if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QPlainTextEdit*>(control)
            && !qobject_cast<QTextEdit*>(control))
            return fail(QStringLiteral("no edit control"));
        if (!control->isEnabled())
            return wait(QStringLiteral("edit disabled"));
        // The activation and focus events are processed before the first key, so that the control
        // is ready when select-all and delete empty it. An empty text therefore just clears the
        // control.
        control->activateWindow();
        control->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(control, Qt::Key_Delete);
        // Key by key with its text, umlauts too (they have no key code of their own here).
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(c), Qt::NoModifier);
        return done();
    }

    // Compares once and exactly: blanks count, and a label's "&" is not removed. A difference
    // fails with the text found, so a text that appears late needs a waiting step before this one.
    static Result text(QWidget* control, const QString& expected)
    {
        QString seen;
        if (auto* e = qobject_cast<QLineEdit*>(control))
            seen = e->text();
        else if (auto* e = qobject_cast<QPlainTextEdit*>(control))
            seen = e->toPlainText();
        else if (auto* e = qobject_cast<QTextEdit*>(control))
            seen = e->toPlainText();
        else if (auto* l = qobject_cast<QLabel*>(control))
            seen = l->text();
        else
            return fail(QStringLiteral("no control with a text"));
        return seen == expected ? done() : fail(QStringLiteral("the text is \"") + seen + QLatin1Char('"'));
    }

    // Clicks or double-clicks an item in the first visible view that has it; later views are not
    // tried, even if the item cannot be brought into view there. context uses the single click to
    // select.
    Result item(QWidget* window, const QString& text, bool twice)
    {
        for (QAbstractItemView* view : visibleChildren<QAbstractItemView>(window)) {
            const QModelIndex i = findItem(view->model(), text);
            if (!i.isValid())
                continue;
            // As a person opens the branches down to the item and scrolls it into view; the view
            // lays its rows out anew before the item's place is known.
            for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
                if (auto* tree = qobject_cast<QTreeView*>(view))
                    tree->expand(p);
            QApplication::processEvents();
            view->scrollTo(i);
            QApplication::processEvents();
            // the part of the item the viewport shows (a wide item runs past its right edge)
            const QRect place = view->visualRect(i).intersected(view->viewport()->rect());
            // Empty when the row is hidden or not laid out yet, so the step tries again.
            if (place.isEmpty())
                return wait(QStringLiteral("item not in view: ") + text);
            // With an item 600 pixels wide from the left edge and a viewport of 200, the middle of
            // the shared part is at about 99; the middle of the whole item, 299, would miss the
            // viewport.
            const QPoint at = place.center();
            // A person's double click: press and release, the time between the clicks (what
            // the first click queued runs), then the double click and its release.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QApplication::processEvents();
            if (twice) {
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
                return done();
            }
            QApplication::processEvents();
            // Row and parent are compared but not the column, as a click in another cell of the
            // same row is as good. A double click has returned before this check.
            if (view->currentIndex().row() != i.row() || view->currentIndex().parent() != i.parent())
                return fail(QStringLiteral("the click did not select ") + text + QStringLiteral(" (current: ")
                            + view->currentIndex().data().toString() + QLatin1Char(')'));
            return done();
        }
        return wait(QStringLiteral("no item ") + text);
    }

    // Until a view of the window shows the item (a tree that takes in a change at its tick).
    Result shows(QWidget* window, const QString& text)
    {
        for (QAbstractItemView* view : visibleChildren<QAbstractItemView>(window))
            if (findItem(view->model(), text).isValid())
                return done();
        return wait(QStringLiteral("no item ") + text);
    }

    // A right click on an item: selected first, as the click selects it, then its context menu.
    Result context(QWidget* window, const QString& text, const QStringList& path)
    {
        if (QApplication::activeModalWidget())
            return wait(QStringLiteral("a modal window is open"));
        // Wait and Fail are passed on as they are; after Wait the right click starts over with the
        // selection.
        const Result selected = item(window, text, false);
        if (selected.outcome != Outcome::Done)
            return selected;
        for (QAbstractItemView* view : visibleChildren<QAbstractItemView>(window)) {
            // Looked up again, since the click has let events run and the model may have changed.
            const QModelIndex i = findItem(view->model(), text);
            if (!i.isValid())
                continue;
            const QPoint at = view->visualRect(i).intersected(view->viewport()->rect()).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
            // The popup is looked for after this call returns, so the view has to show its menu
            // without blocking. A menu run with exec() would hold the step here until it closed.
            QApplication::sendEvent(view->viewport(), &event);
            QApplication::processEvents();
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return fail(QStringLiteral("no context menu on ") + text);
            QList<QAction*> actions = menu->actions();
            for (qsizetype p = 0; p < path.size(); ++p) {
                QAction* hit = nullptr;
                for (QAction* a : actions)
                    if (a->isVisible() && shown(a->text()) == path.at(p))
                        hit = a;
                // Unlike in the menu bar, a missing or disabled item fails at once. The popup is
                // closed first on each way out, or it would stay open and keep grabbing the input.
                if (!hit || !hit->isEnabled()) {
                    menu->close();
                    return fail(QStringLiteral("no enabled menu item ") + path.at(p));
                }
                if (p + 1 < path.size()) {
                    if (!hit->menu()) {
                        menu->close();
                        return fail(path.at(p) + QStringLiteral(" has no submenu"));
                    }
                    actions = hit->menu()->actions();
                    continue;
                }
                // The menu closes with the click, before its command runs.
                menu->close();
                QApplication::processEvents();
                trigger([hit = QPointer<QAction>(hit)] {
                    if (hit)
                        hit->trigger();
                });
                return done();
            }
            menu->close();
            return fail(QStringLiteral("empty menu path"));
        }
        return wait(QStringLiteral("no item ") + text);
    }

    // The first visible tab bar, for the steps that deal with a whole bar; null if there is none.
    // A window with several bars needs "WINDOW/CONTROL" to choose another.
    static QTabBar* tabBar(QWidget* window)
    {
        const QList<QTabBar*> bars = visibleChildren<QTabBar>(window);
        return bars.isEmpty() ? nullptr : bars.first();
    }

    // Searches all visible tab bars for the text and clicks the first match. A click that does not
    // make the tab current, because it is disabled for instance, is a failure and not a wait.
    Result tab(QWidget* window, const QString& text)
    {
        for (QTabBar* bar : visibleChildren<QTabBar>(window)) {
            for (int i = 0; i < bar->count(); ++i) {
                if (shown(bar->tabText(i)) != text)
                    continue;
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                return bar->currentIndex() == i ? done() : fail(QStringLiteral("tab not selected"));
            }
        }
        return wait(QStringLiteral("no tab ") + text);
    }

    // Makes each enabled tab current in turn and lets its events run, so that its page is really
    // shown. Disabled tabs are passed over, and the walk ends on the first tab for the steps that
    // follow.
    Result eachTab(QWidget* window)
    {
        QTabBar* bar = tabBar(window);
        if (!bar)
            return wait(QStringLiteral("no tab bar"));
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabEnabled(i))
                continue;
            bar->setCurrentIndex(i); // as a click does; tabs behind the scroll arrows included
            QApplication::processEvents();
            if (bar->currentIndex() != i)
                return fail(QStringLiteral("tab ") + shown(bar->tabText(i)) + QStringLiteral(" not selected"));
        }
        bar->setCurrentIndex(0);
        return done();
    }

    // The whole list must agree in number and order: "A|B" fails against a bar with A, B and C,
    // and the log then reads "tabs: A|B|C". It waits for the bar but not for its tabs.
    Result tabs(QWidget* window, const QStringList& expected)
    {
        QTabBar* bar = tabBar(window);
        if (!bar)
            return wait(QStringLiteral("no tab bar"));
        QStringList seen;
        for (int i = 0; i < bar->count(); ++i)
            seen << shown(bar->tabText(i));
        return seen == expected ? done() : fail(QStringLiteral("tabs: ") + seen.join(QLatin1Char('|')));
    }

    QStringList m_steps;
    QString m_logFile;
    // Index of the current step, counted from 0, while the log counts from 1. A failure sets it to
    // the number of steps, which stops further ticks.
    qsizetype m_index = 0;
    bool m_busy = false;
    QTimer m_timer;
    QDeadlineTimer m_deadline;
    QDeadlineTimer m_pause{QDeadlineTimer::Forever};
};

// Stays null when no walk was asked for; answerDialogOfWalk then declines every dialog.
Walker* g_walker = nullptr;

} // namespace

// The application object must exist already, as it becomes the walker's owner and its event loop
// drives the timer.
void startWalkFromEnvironment()
{
    const QString file = qEnvironmentVariable("ORBI_UI_WALK");
    if (file.isEmpty())
        return;
    QFile f(file);
    QStringList steps;
    // Empty lines and lines that begin with "#" are left out before counting, so step numbers in
    // the log can be lower than the line numbers of the file.
    if (f.open(QIODevice::ReadOnly | QIODevice::Text))
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.startsWith(QLatin1Char('#')))
                steps << line;
    g_walker = new Walker(steps, qEnvironmentVariable("ORBI_UI_WALK_LOG"));
    g_walker->setParent(QCoreApplication::instance());
}

// On false the result is untouched and the dialog is still the caller's to show. An armed "dialog"
// step comes before "print-pdf", so with both set even a print dialog is run as for a person.
bool answerDialogOfWalk(QDialog* dialog, int* result)
{
    if (g_walker && g_walker->m_runDialog) {
        // Cleared before exec, so that it holds for this one dialog: a dialog opened from within
        // it needs a "dialog" step of its own. The call returns when a later step has closed the
        // dialog.
        g_walker->m_runDialog = false;
        *result = dialog->exec();
        return true;
    }
    if (!g_walker || g_walker->m_pdf.isEmpty())
        return false;
    if (auto* print = qobject_cast<QPrintDialog*>(dialog)) {
        // The dialog is never shown; its printer is pointed at the PDF file and the caller is told
        // that it was accepted.
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(g_walker->m_pdf);
        g_walker->m_pdf.clear();
        *result = QDialog::Accepted;
        return true;
    }
    if (auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog)) {
        // The print button: the last action of the preview's tool bar.
        QAction* printAction = nullptr;
        for (QToolBar* bar : preview->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (!a->isSeparator() && !a->text().isEmpty())
                    printAction = a;
        if (!printAction)
            return false;
        // m_pdf is still set here, because the print dialog this action opens is answered from it
        // in the branch above, which then clears it.
        printAction->trigger();
        *result = preview->result();
        return true;
    }
    return false;
}

} // namespace orbi::test
