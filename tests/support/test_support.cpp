#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QWidget>
#include <QFile>
#include <QFileInfo>

namespace orbi::test {

QString fixturesDir() { return QStringLiteral(ORBI_FIXTURES_DIR); }
QString ownFixturesDir() { return QStringLiteral(ORBI_FIXTURES_DIR); }

QByteArray readHostFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeHostFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

void pressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers)
{
    const auto target = [window]() -> QWidget* {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup;
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == window->window() ? focus : window;
    };
    // Presses that are not spontaneous go through the shortcut map before they reach the widget.
    const auto send = [&](QEvent::Type type, int k, Qt::KeyboardModifiers m) {
        QKeyEvent e(type, k, m);
        QApplication::sendEvent(target(), &e);
    };
    // A letter with Alt is Alt held down around it, as the keyboard sends it: the menu bar
    // watches the Alt key itself.
    const bool alt = modifiers.testFlag(Qt::AltModifier) && key != Qt::Key_Alt;
    if (alt)
        send(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    send(QEvent::KeyPress, key, modifiers);
    send(QEvent::KeyRelease, key, modifiers);
    if (alt)
        send(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
}

QProcessEnvironment childTestEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    return env;
}

} // namespace orbi::test
