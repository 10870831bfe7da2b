#pragma once
// A Dispatch built from a table of members: stand-in servers (the simulated AutoCAD, Excel, the
// catalogue server) declare their properties and methods with lambdas instead of writing the
// name look-up each time. Names are matched without regard to case; a call of a property without
// arguments reads it, as IDispatch servers accept that form (a read of a method is refused: it
// must not have the method's effects).
#include "platform/automation/dispatch.h"

#include <QHash>

namespace orbi::automation {

class DispatchObject : public Dispatch {
public:
    using Getter = std::function<QVariant()>;
    using Setter = std::function<void(const QVariant&)>;
    using Method = std::function<QVariant(const QVariantList&)>;

    enum class Access { Get, Set, Call };

    QVariant getProperty(const QString& name) override;
    void setProperty(const QString& name, const QVariant& value) override;
    QVariant invoke(const QString& name, const QVariantList& args = {}) override;
    QStringList memberNames() const override;

protected:
    // A read-only property when no setter is given.
    void addProperty(const QString& name, Getter getter, Setter setter = {});
    // minArgs/maxArgs bound the argument count (maxArgs < 0: no upper bound).
    void addMethod(const QString& name, Method method, int minArgs = 0, int maxArgs = -1);

    // Runs before every resolved access with the member's declared spelling; throwing ends the
    // access (fault injection, journals).
    virtual void beforeAccess(Access access, const QString& member, const QVariantList& args);
    // Runs when the access threw; the error may be replaced (for instance to add a source).
    virtual Error translate(const Error& error) const { return error; }

private:
    struct Member {
        QString name;
        Getter getter;
        Setter setter;
        Method method;
        int minArgs = 0;
        int maxArgs = -1;
    };
    const Member& find(Access access, const QString& name, const QVariantList& args);
    QVariant callMethod(const Member& m, const QVariantList& args);

    QHash<QString, Member> members_; // key: lower-case name
    QStringList order_;
};

} // namespace orbi::automation
