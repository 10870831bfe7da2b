/*
 * Maps class names to factories and routes an event name to a method or a new window. Lookups trim
 * and upper-case the name just as registration does, so case and surrounding blanks do not matter.
 * dispatchEvent tries the window's own method first and only then asks the shared registry.
 */
#include "platform/ui/classregistry.h"

#include "platform/ui/latebinding.h"

#include <QObject>
#include <QWidget>

#include <algorithm>

namespace orbi::ui {

ClassRegistry& ClassRegistry::instance()
{
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::registerClass(const QString& name, ClassFactory factory)
{
    // A blank name or an empty factory is ignored silently, so create can call whatever it finds
    // without checking it.
    if (name.trimmed().isEmpty() || !factory)
        return;
    m_factories.insert(name.trimmed().toUpper(), std::move(factory));
}

bool ClassRegistry::unregisterClass(const QString& name)
{
    return m_factories.remove(name.trimmed().toUpper()) > 0;
}

bool ClassRegistry::contains(const QString& name) const
{
    return m_factories.contains(name.trimmed().toUpper());
}

QStringList ClassRegistry::classNames() const
{
    QStringList names = m_factories.keys();
    std::sort(names.begin(), names.end());
    return names;
}

QObject* ClassRegistry::create(const QString& name, QWidget* owner, const QVariantList& args) const
{
    const auto it = m_factories.constFind(name.trimmed().toUpper());
    if (it == m_factories.constEnd())
        return nullptr;
    return (*it)(owner, args);
}

QObject* createWindowClass(const QString& name, QWidget* owner, const QVariantList& args)
{
    return ClassRegistry::instance().create(name, owner, args);
}

EventRoute dispatchEvent(QObject* window, const QString& eventName, QObject** created)
{
    // Cleared before the early returns, so the caller gets no stale pointer when no window is
    // created.
    if (created)
        *created = nullptr;
    if (!window || eventName.trimmed().isEmpty())
        return EventRoute::None;
    const QString name = eventName.trimmed();
    if (hasMethod(window, name)) {
        invokeMethod(window, name);
        return EventRoute::Method;
    }
    QObject* instance = createWindowClass(name, qobject_cast<QWidget*>(window));
    if (!instance)
        return EventRoute::None;
    // Handed out before SHOW runs, because a modal SHOW returns only after the dialog has ended.
    if (created)
        *created = instance;
    // A window opened from a menu lives until it is closed.
    if (auto* w = qobject_cast<QWidget*>(instance))
        w->setAttribute(Qt::WA_DeleteOnClose);
    if (hasMethod(instance, u"SHOW"))
        invokeMethod(instance, u"SHOW");
    return EventRoute::WindowClass;
}

} // namespace orbi::ui
