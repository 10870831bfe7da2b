/*
 * Answers property reads, writes and calls by looking the name up in a table under its lower-case
 * form and running the stored function. An access goes through find, then beforeAccess, then the
 * getter, setter or method, and an Error thrown on that path passes through translate before it
 * leaves. Derived classes fill the table with addProperty and addMethod. Members must not be added
 * while an access runs, since the access holds a reference into the table.
 */
#include "platform/automation/dispatchobject.h"

namespace orbi::automation {

void DispatchObject::addProperty(const QString& name, Getter getter, Setter setter)
{
    const QString key = name.toLower();
    // order_ takes a name just once, so declaring it again replaces the functions but keeps its
    // place in memberNames.
    if (!members_.contains(key))
        order_.append(name);
    Member& m = members_[key];
    m.name = name;
    m.getter = std::move(getter);
    m.setter = std::move(setter);
}

void DispatchObject::addMethod(const QString& name, Method method, int minArgs, int maxArgs)
{
    const QString key = name.toLower();
    if (!members_.contains(key))
        order_.append(name);
    Member& m = members_[key];
    m.name = name;
    m.method = std::move(method);
    m.minArgs = minArgs;
    m.maxArgs = maxArgs;
}

void DispatchObject::beforeAccess(Access, const QString&, const QVariantList&) {}

QStringList DispatchObject::memberNames() const { return order_; }

const DispatchObject::Member& DispatchObject::find(Access access, const QString& name,
                                                   const QVariantList& args)
{
    auto it = members_.constFind(name.toLower());
    if (it == members_.constEnd()) {
        // A server that is gone or busy answers so before it could say the name is unknown.
        try {
            beforeAccess(access, name, args);
        } catch (const Error& e) {
            throw translate(e.withMember(name));
        }
        throw translate(Error::client(hresult::UnknownName, QStringLiteral("Unknown name"), name));
    }
    return it.value();
}

QVariant DispatchObject::callMethod(const Member& m, const QVariantList& args)
{
    // With minArgs 1 and maxArgs 2, calls with 0 or 3 arguments are refused before the method
    // runs; with maxArgs -1 just the lower bound counts.
    if (args.size() < m.minArgs || (m.maxArgs >= 0 && args.size() > m.maxArgs))
        throw Error::client(hresult::BadParamCount, QStringLiteral("Invalid number of parameters"), m.name);
    return m.method(args);
}

QVariant DispatchObject::getProperty(const QString& name)
{
    // Stays outside the try block: find has already translated its error, and a second pass could
    // alter it twice.
    const Member& m = find(Access::Get, name, {});
    try {
        if (m.getter) {
            beforeAccess(Access::Get, m.name, {});
            return m.getter();
        }
        // a method is called, never read: reading must not have its effects
        beforeAccess(Access::Get, m.name, {});
        throw Error::client(hresult::MemberNotFound, QStringLiteral("Member not found"), m.name);
    } catch (const Error& e) {
        throw translate(e.withMember(m.name));
    }
}

void DispatchObject::setProperty(const QString& name, const QVariant& value)
{
    const Member& m = find(Access::Set, name, {value});
    try {
        // The hook runs before the setter check, so an error it throws takes precedence over the
        // read-only one.
        beforeAccess(Access::Set, m.name, {value});
        if (!m.setter) {
            // A read-only property: IDispatch answers a put with "member not found".
            throw Error::client(hresult::MemberNotFound, QStringLiteral("Property is read-only"), m.name);
        }
        m.setter(value);
    } catch (const Error& e) {
        throw translate(e.withMember(m.name));
    }
}

QVariant DispatchObject::invoke(const QString& name, const QVariantList& args)
{
    const Member& m = find(Access::Call, name, args);
    try {
        if (m.method) {
            beforeAccess(Access::Call, m.name, args);
            return callMethod(m, args);
        }
        // A property read in call form is reported to beforeAccess as Get, so the hook sees it
        // like a plain read.
        if (m.getter && args.isEmpty()) {
            beforeAccess(Access::Get, m.name, {});
            return m.getter();
        }
        throw Error::client(hresult::BadParamCount, QStringLiteral("Invalid number of parameters"), m.name);
    } catch (const Error& e) {
        throw translate(e.withMember(m.name));
    }
}

} // namespace orbi::automation
