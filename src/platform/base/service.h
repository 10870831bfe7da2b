#pragma once
// A process-wide slot for what one part of the program provides to another: a later subsystem's
// functions that an earlier one calls, the program's clock, a sink for errors. The program
// installs the value once at start; a test replaces it for one scope only, so that no test can
// leave a replacement behind for the next one.
//
//     core::services().install({...});                         // the program, at start
//     auto restore = core::services().patched([&](auto& s) {   // a test
//         s.statusText = [&](const QString& t) { seen << t; };
//     });
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orbi {

template <class T>
class Service {
public:
    Service() = default;
    explicit Service(T initial) : m_value(std::move(initial)) {}
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    const T& get() const { return m_value; }
    const T& operator*() const { return m_value; }
    const T* operator->() const { return &m_value; }

    // What the program provides for the rest of the process.
    void install(T value) { m_value = std::move(value); }
    // Changes a part of what the slot holds for the rest of the process (a subsystem adding its
    // entries to a table that several fill).
    template <class Edit>
    void update(Edit&& edit)
    {
        std::forward<Edit>(edit)(m_value);
    }

    // Holds a replacement for one scope and puts the value before it back when the scope ends,
    // however it ends. Replacements nest; they must end in reverse order, as scopes do.
    class [[nodiscard]] Scoped {
    public:
        Scoped(Scoped&& other) noexcept
            : m_slot(std::exchange(other.m_slot, nullptr)), m_saved(std::move(other.m_saved))
        {
        }
        Scoped& operator=(Scoped&&) = delete;
        ~Scoped()
        {
            if (m_slot)
                m_slot->m_value = std::move(m_saved);
        }

    private:
        friend class Service;
        Scoped(Service* slot, T saved) : m_slot(slot), m_saved(std::move(saved)) {}
        Service* m_slot;
        T m_saved;
    };

    // The slot holds value until the returned object goes.
    Scoped scoped(T value)
    {
        T saved = std::exchange(m_value, std::move(value));
        return Scoped(this, std::move(saved));
    }
    // Whatever happens to the slot until the returned object goes is undone then.
    Scoped preserved() { return Scoped(this, m_value); }
    // The slot holds a copy of its value changed by edit until the returned object goes.
    template <class Edit>
    Scoped patched(Edit&& edit)
    {
        T changed = m_value;
        std::forward<Edit>(edit)(changed);
        return scoped(std::move(changed));
    }

private:
    T m_value{};
};

// Replacements of several slots held together (a test fixture's), undone in reverse order when
// the holder goes.
class Overrides {
public:
    Overrides() = default;
    Overrides(const Overrides&) = delete;
    Overrides& operator=(const Overrides&) = delete;
    ~Overrides() { clear(); }

    template <class T, class V>
    void set(Service<T>& slot, V&& value)
    {
        keep(slot.scoped(T(std::forward<V>(value))));
    }
    template <class T, class Edit>
    void patch(Service<T>& slot, Edit&& edit)
    {
        keep(slot.patched(std::forward<Edit>(edit)));
    }
    template <class T>
    void preserve(Service<T>& slot)
    {
        keep(slot.preserved());
    }
    // Anything else that must be put back: undo runs when the holder goes (or clear()).
    void onEnd(std::function<void()> undo) { keep(Undo{std::move(undo)}); }
    // Undoes every replacement now, newest first.
    void clear()
    {
        while (!m_held.empty())
            m_held.pop_back();
    }

private:
    struct Undo {
        std::function<void()> undo;
        Undo(std::function<void()> f) : undo(std::move(f)) {}
        Undo(Undo&& o) noexcept : undo(std::exchange(o.undo, {})) {}
        ~Undo()
        {
            if (undo)
                undo();
        }
    };
    template <class S>
    void keep(S&& scoped)
    {
        m_held.push_back(std::make_shared<S>(std::forward<S>(scoped)));
    }
    std::vector<std::shared_ptr<void>> m_held;
};

} // namespace orbi
