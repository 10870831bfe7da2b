/*
 * Keeps the listeners of a field source and tells them of changes, and finds field names without
 * regard to case. The source owns the listener list; a subscription holds a weak reference and an
 * id, so either may go first. Sending works on a copy of the list, which lets listeners change it
 * during the round.
 */
#include "platform/uicore/fieldsource.h"

#include <algorithm>
#include <exception>

namespace orbi::ui {

namespace {
// Counts per thread, so holds may nest and one thread's hold does not stop the views of another.
thread_local int t_heldReads = 0;
} // namespace

HeldReads::HeldReads() { ++t_heldReads; }
HeldReads::~HeldReads() { --t_heldReads; }
bool HeldReads::now() { return t_heldReads > 0; }

struct FieldSource::Subscription::List {
    std::vector<std::pair<int, std::shared_ptr<Listener>>> items;
    int nextId = 1;
};

FieldSource::Subscription::Subscription(Subscription&& other) noexcept
    : m_list(std::move(other.m_list)), m_id(other.m_id)
{
    // Moving empties the weak pointer but leaves the plain id, so it is cleared by hand.
    other.m_id = 0;
}

FieldSource::Subscription& FieldSource::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_list = std::move(other.m_list);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

FieldSource::Subscription::~Subscription() { reset(); }

void FieldSource::Subscription::reset()
{
    // The lock fails once the source is gone; then there is nothing left to remove.
    if (auto list = m_list.lock()) {
        auto& items = list->items;
        items.erase(std::remove_if(items.begin(), items.end(), [this](const auto& e) { return e.first == m_id; }),
                    items.end());
    }
    m_list.reset();
    m_id = 0;
}

bool FieldSource::Subscription::active() const { return m_id != 0 && !m_list.expired(); }

FieldSource::FieldSource() : m_listeners(std::make_shared<Subscription::List>()) {}

FieldSource::~FieldSource()
{
    m_suspended = 0; // the listeners must forget the source in any case
    // The derived class is already destroyed here, so a listener must not read fields in answer to
    // Close.
    notify(Close);
}

FieldInfo FieldSource::fieldInfo(const QString& name) const
{
    FieldInfo info;
    info.name = fieldName(name);
    info.caption = info.name;
    return info;
}

QString FieldSource::fieldName(const QString& name) const
{
    // An exact match wins over an earlier one that differs in case: with "Nr" and "NR", asking for
    // "NR" gives the second, "nr" the first.
    const QStringList names = fieldNames();
    for (const QString& n : names)
        if (n == name)
            return n;
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

FieldSource::Subscription FieldSource::subscribe(Listener listener)
{
    Subscription s;
    if (!listener)
        return s;
    s.m_id = m_listeners->nextId++;
    s.m_list = m_listeners;
    m_listeners->items.emplace_back(s.m_id, std::make_shared<Listener>(std::move(listener)));
    return s;
}

void FieldSource::notify(int notification, const QString& field)
{
    if (m_suspended > 0 && notification != Close)
        return;
    // A listener may unsubscribe itself or others while being told; work on a snapshot and skip
    // the ones gone meanwhile.
    const auto list = m_listeners;
    // The copy shares ownership of each listener, so one that unsubscribes itself stays alive
    // until its call returns. One added during the round is first told at the next notification.
    const auto snapshot = list->items;
    for (const auto& [id, listener] : snapshot) {
        const bool still = std::any_of(list->items.begin(), list->items.end(),
                                       [id = id](const auto& e) { return e.first == id; });
        if (still)
            (*listener)(notification, field);
    }
}

QString RecordSource::readQuietly(const std::function<void()>& reads)
{
    // Exceptions not derived from std::exception pass through to the caller.
    try {
        reads();
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        return what.isEmpty() ? QStringLiteral("Die Tabelle kann nicht gelesen werden.") : what;
    }
    return {};
}

} // namespace orbi::ui
