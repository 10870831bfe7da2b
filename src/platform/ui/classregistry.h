#pragma once
// Window classes by name: "open the window class of that name" for menu items whose event name is
// no method of the main window, and for automation clients. Names are kept in upper case, as the
// system's symbol table holds them.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <type_traits>

class QObject;
class QWidget;

namespace orbi::ui {

// Creates an instance owned by `owner` (its Qt parent, or the window it belongs to).
using ClassFactory = std::function<QObject*(QWidget* owner, const QVariantList& args)>;

class ClassRegistry {
public:
    static ClassRegistry& instance();

    // Registers (or replaces) the factory of a class name.
    void registerClass(const QString& name, ClassFactory factory);
    // Registers a class constructible from its owner: T(QWidget* owner).
    template <class T>
    void registerWindowClass(const QString& name)
    {
        static_assert(std::is_constructible_v<T, QWidget*>, "T(QWidget* owner) is required");
        registerClass(name, [](QWidget* owner, const QVariantList&) -> QObject* { return new T(owner); });
    }
    bool unregisterClass(const QString& name);
    bool contains(const QString& name) const;
    QStringList classNames() const; // upper case, sorted

    // A new instance, or nullptr when the name is unknown.
    QObject* create(const QString& name, QWidget* owner, const QVariantList& args = {}) const;

    // Every registration made or removed while the returned object lives is undone when it goes
    // (a test registers the classes it needs for its own scope only).
    class [[nodiscard]] Preserved {
    public:
        explicit Preserved(ClassRegistry& registry) : m_registry(registry), m_saved(registry.m_factories) {}
        Preserved(const Preserved&) = delete;
        Preserved& operator=(const Preserved&) = delete;
        ~Preserved() { m_registry.m_factories = std::move(m_saved); }

    private:
        ClassRegistry& m_registry;
        QHash<QString, ClassFactory> m_saved;
    };
    Preserved preserved() { return Preserved(*this); }

private:
    QHash<QString, ClassFactory> m_factories;
};

// Shortcut for ClassRegistry::instance().create().
QObject* createWindowClass(const QString& name, QWidget* owner, const QVariantList& args = {});

// How an event name (a menu item's, a tool bar button's) was handled.
enum class EventRoute { Method, WindowClass, None };
// Calls the window's method of that name when it has one; otherwise creates the window class of
// that name with the window as owner and shows it (through its own SHOW method when it has one, so
// a modal dialog runs modally). A window opened this way is deleted when it closes; *created
// receives the new instance (hold it in a QPointer).
EventRoute dispatchEvent(QObject* window, const QString& eventName, QObject** created = nullptr);

} // namespace orbi::ui
