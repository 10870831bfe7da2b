#pragma once
// What a window needs of the table it is bound to. The table layer implements these interfaces;
// the dialog builder binds every control whose name is one of the fields, and windows listen for
// record moves through the notifications.
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace orbi::ui {

// Description of a field as its field class gives it: caption, xBase type ('C', 'N', 'F', 'D',
// 'L', 'M'; a null character when unknown), width, decimals and picture ("@!" upper case, "999"
// digits only).
struct FieldInfo {
    QString name;
    QString caption;
    QChar type;
    int width = 0;
    int decimals = 0;
    QString picture;
};

class FieldSource {
public:
    // Notifications towards the windows bound to a source.
    enum Notification {
        FieldChange = 1,  // one field changed (the field name is given)
        Close = 2,        // the source goes away: forget it, read nothing more
        RecordChange = 3, // another record is current, or the current one was re-read
        FileChange = 10,  // the table changed as a whole (rows added, deleted, reordered)
    };
    using Listener = std::function<void(int notification, const QString& field)>;

    // Holds a listener registration; unregisters when destroyed. Safe to outlive the source.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();
        void reset();
        bool active() const;

    private:
        friend class FieldSource;
        struct List;
        std::weak_ptr<List> m_list;
        int m_id = 0;
    };

    FieldSource();
    FieldSource(const FieldSource&) = delete;
    FieldSource& operator=(const FieldSource&) = delete;
    // Sends Close to every listener.
    virtual ~FieldSource();

    virtual QStringList fieldNames() const = 0;
    virtual QVariant fieldGet(const QString& name) const = 0;
    virtual bool fieldPut(const QString& name, const QVariant& value) = 0;
    // The field class's description; the default knows only the name.
    virtual FieldInfo fieldInfo(const QString& name) const;

    // The field's name as the source spells it, found without regard to case; empty when absent.
    QString fieldName(const QString& name) const;
    bool hasField(const QString& name) const { return !fieldName(name).isEmpty(); }

    [[nodiscard]] Subscription subscribe(Listener listener);
    // Tells every listener; the table layer calls it after record moves, bound controls after
    // they wrote a field. Nothing is told while notifications are suspended.
    void notify(int notification, const QString& field = {});
    // Suspends the notifications (nested calls count) while a loop walks the records; the last
    // reset lets them through again (it tells nothing by itself).
    void suspendNotification() { ++m_suspended; }
    void resetNotification()
    {
        if (m_suspended > 0)
            --m_suspended;
    }
    bool notificationSuspended() const { return m_suspended > 0; }

private:
    std::shared_ptr<Subscription::List> m_listeners;
    int m_suspended = 0;
};

// While one lives, the views of this thread show what they have read of their sources and read
// nothing more: the windows repaint while the program waits for a lock another workstation
// holds, in the middle of a table operation, whose table may be the one a view shows. A view
// reads again once it is repainted after the wait.
class HeldReads {
public:
    HeldReads();
    ~HeldReads();
    HeldReads(const HeldReads&) = delete;
    HeldReads& operator=(const HeldReads&) = delete;
    static bool now();
};

// A table: a field source with records in an order (record numbers from 1).
class RecordSource : public FieldSource {
public:
    virtual int recNo() const = 0;
    virtual bool goTo(int recordNumber) = 0;
    virtual bool goTop() = 0;
    virtual bool skip(int count = 1) = 0;
    virtual bool eof() const = 0;

    // Runs `reads` (moves and field reads) for a view that reads while it paints: a failure of
    // the source meanwhile shows no box and unwinds nothing, the read that failed gives its
    // neutral result (an empty value, a move that did not happen). Returns what the first
    // failure said, in the user's words; empty when every read succeeded. This default stops the
    // reads at a failure that unwinds; a table server holds its failures back itself.
    virtual QString readQuietly(const std::function<void()>& reads);
};

} // namespace orbi::ui
