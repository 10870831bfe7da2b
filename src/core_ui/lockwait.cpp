#include "core_ui/lockwait.h"

#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/services.h"

#include "platform/uicore/fieldsource.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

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

} // namespace

void SHOWLOCKWAIT(const QString& path, std::chrono::milliseconds waited, bool ended)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || QThread::currentThread() != qApp->thread())
        return;
    const auto& status = services()->statusText;
    const QWidgetList windows = QApplication::topLevelWidgets();
    if (ended) {
        if (status)
            status(QString());
        if (g_waitCursor) {
            QApplication::restoreOverrideCursor();
            g_waitCursor = false;
        }
        // What the views left out while their reads were held, read when the events run again.
        for (QWidget* w : windows)
            if (w->isVisible())
                w->update();
        return;
    }
    if (status)
        status(LOCKWAITTEXT(SHOWNFILENAME(path), waited));
    if (!g_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        g_waitCursor = true;
    }
    const ui::HeldReads held;
    for (QWidget* w : windows)
        if (w->isVisible() && !painting(w))
            w->repaint();
}

} // namespace orbi::core
