#include "core_ui/lockwait.h"

#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/services.h"

#include "platform/uicore/fieldsource.h"

#include <QApplication>
#include <QExposeEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace orbi::core {

namespace {

// Whether the wait cursor of a wait is set (the GUI thread's only).
bool g_waitCursor = false;

bool painting(const QWidget* window)
{
    if (window->testAttribute(Qt::WA_WState_InPaintEvent))
        return true;
    const QList<QWidget*> inner = window->findChildren<QWidget*>();
    return std::any_of(inner.cbegin(), inner.cend(),
                       [](const QWidget* w) { return w->testAttribute(Qt::WA_WState_InPaintEvent); });
}

// A window that another one covered and uncovered meanwhile shows it again, and what asked for a
// paint meanwhile (the status line) is painted. The platform would say so in an expose event,
// which only the event loop reads; the window is told the same here: it puts on the screen what
// it painted last (which is whole: no table is read for it), painting first what is dirty.
void showAsPainted(QWidget* window)
{
    QWindow* handle = window->windowHandle();
    if (!handle || !handle->isExposed() || painting(window))
        return;
    QExposeEvent expose(QRegion(QRect(QPoint(), handle->size())));
    QCoreApplication::sendEvent(handle, &expose);
}

void tellStatusLine(const QString& path, std::chrono::milliseconds waited, bool ended)
{
    const Services& s = services().get();
    if (s.lockWaitText)
        s.lockWaitText(SHOWNFILENAME(path), waited, ended);
    else if (s.statusText)
        s.statusText(ended ? QString() : LOCKWAITTEXT(SHOWNFILENAME(path), waited));
}

} // namespace

void SHOWLOCKWAIT(const QString& path, std::chrono::milliseconds waited, bool ended)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || QThread::currentThread() != qApp->thread())
        return;
    tellStatusLine(path, waited, ended);
    const QWidgetList windows = QApplication::topLevelWidgets();
    if (ended) {
        if (g_waitCursor) {
            QApplication::restoreOverrideCursor();
            g_waitCursor = false;
        }
        // What the views left out while their reads were held, read when the events run again:
        // every widget paints anew once (an update of the window alone leaves out the widgets
        // that paint all of their area themselves).
        for (QWidget* w : windows) {
            if (!w->isVisible())
                continue;
            w->update();
            const QList<QWidget*> inner = w->findChildren<QWidget*>();
            for (QWidget* c : inner)
                if (c->isVisible())
                    c->update();
        }
        return;
    }
    if (!g_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        g_waitCursor = true;
    }
    const ui::HeldReads held;
    for (QWidget* w : windows)
        if (w->isVisible())
            showAsPainted(w);
}

} // namespace orbi::core
