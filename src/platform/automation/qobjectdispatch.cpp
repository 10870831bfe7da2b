/*
 * Exposes a QObject to automation through its meta-object: names are looked up in the property and
 * method tables at each access, and values are converted by toQt on the way in and by fromQt on
 * the way out. wrap hands out a shared wrapper from a cache of weak references. Reads, writes and
 * calls start with live, which checks that the object still exists and that the filter admits the
 * name. QObjects returned by a property or method are wrapped in turn through the same cache.
 */
#include "platform/automation/qobjectdispatch.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>

namespace orbi::automation {

namespace {

// Weak references let a wrapper die with its last user; strong ones would keep it until the
// QObject is destroyed.
QHash<const QObject*, std::weak_ptr<QObjectDispatch>>& cache()
{
    static QHash<const QObject*, std::weak_ptr<QObjectDispatch>> c;
    return c;
}

Error unknown(const QString& name) { return Error::client(hresult::UnknownName, QStringLiteral("Unknown name"), name); }

QVariant fromQt(const QVariant& v)
{
    if (v.metaType().flags() & QMetaType::PointerToQObject) {
        // A null pointer becomes an empty value. An object without a live wrapper gets one with
        // the default filter here, so an object that needs its own filter must be wrapped, and the
        // wrapper held, before it is returned.
        QObject* o = *reinterpret_cast<QObject* const*>(v.constData());
        return o ? toVariant(QObjectDispatch::wrap(o)) : QVariant();
    }
    return v;
}

// Converts an automation value to a parameter of the given type; false when it cannot.
bool toQt(const QVariant& in, QMetaType type, QVariant& out)
{
    // The order of the tests matters: a QVariant parameter takes anything, objects included, so it
    // must come before the test that refuses objects for plain types.
    if (type == QMetaType::fromType<QVariant>()) {
        out = in;
        return true;
    }
    if (type.flags() & QMetaType::PointerToQObject) {
        QObject* o = nullptr;
        // Just a QObjectDispatch has a QObject to pass, so other objects are refused. An empty
        // value passes as a null pointer, as does a wrapper whose QObject is gone.
        if (auto d = std::dynamic_pointer_cast<QObjectDispatch>(toDispatch(in)))
            o = d->object();
        else if (!isNothing(in))
            return false;
        const QMetaObject* want = type.metaObject();
        // The callee reads the pointer as its declared class, so an object of another class must
        // be refused: a QTimer* parameter does not take a QFile.
        if (o && want && !o->metaObject()->inherits(want))
            return false;
        out = QVariant(type, &o);
        return true;
    }
    if (type == QMetaType::fromType<DispatchPtr>()) {
        if (!isNothing(in) && !holdsObject(in))
            return false;
        out = QVariant::fromValue(toDispatch(in));
        return true;
    }
    if (holdsObject(in))
        return false;
    if (!in.isValid()) {
        out = QVariant(type); // an omitted argument: the type's default
        return true;
    }
    out = in;
    if (out.metaType() == type)
        return true;
    // QVariant's conversion decides: the text "12" fits an int parameter as 12, while "abc" makes
    // convert return false.
    return out.convert(type);
}

} // namespace

QObjectDispatch::QObjectDispatch(QObject* object, MemberFilter filter)
    : object_(object), filter_(std::move(filter))
{
}

DispatchPtr QObjectDispatch::wrap(QObject* object, const MemberFilter& filter)
{
    if (!object)
        return {};
    auto& c = cache();
    auto it = c.find(object);
    if (it != c.end()) {
        if (auto existing = it.value().lock())
            return existing;
    }
    auto d = std::make_shared<QObjectDispatch>(object, filter);
    // An expired entry still has its destroyed connection, so another is made just for a new key.
    // That connection drops the entry before a new QObject at the same address could be given the
    // old wrapper.
    if (it == c.end()) {
        QObject::connect(object, &QObject::destroyed, [object]() { cache().remove(object); });
    }
    c.insert(object, d);
    return d;
}

QObject* QObjectDispatch::live(const QString& member) const
{
    if (!object_)
        throw Error::client(hresult::Disconnected,
                            QStringLiteral("The object invoked has disconnected from its clients"), member);
    // A filtered name fails with the same error as an unknown one, so the client is not told that
    // the member exists.
    if (!filter_.allows(member))
        throw unknown(member);
    return object_;
}

QStringList QObjectDispatch::memberNames() const
{
    QStringList names;
    if (!object_)
        return names;
    const QMetaObject* mo = object_->metaObject();
    // Inherited entries come first in a meta-object, so starting at QObject's own count skips its
    // members and keeps those of the derived classes.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i)
        names.append(QString::fromLatin1(mo->property(i).name()));
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if ((m.methodType() == QMetaMethod::Method || m.methodType() == QMetaMethod::Slot) &&
            m.access() == QMetaMethod::Public) {
            const QString n = QString::fromLatin1(m.name());
            // Overloads share one name and are listed once.
            if (!names.contains(n))
                names.append(n);
        }
    }
    QStringList visible;
    for (const QString& n : names)
        if (filter_.allows(n))
            visible.append(n);
    return visible;
}

namespace {

int findProperty(const QMetaObject* mo, const QString& name)
{
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i)
        if (QString::fromLatin1(mo->property(i).name()).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QList<QMetaMethod> findMethods(const QMetaObject* mo, const QString& name)
{
    QList<QMetaMethod> found;
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if ((m.methodType() != QMetaMethod::Method && m.methodType() != QMetaMethod::Slot) ||
            m.access() != QMetaMethod::Public)
            continue;
        if (QString::fromLatin1(m.name()).compare(name, Qt::CaseInsensitive) == 0)
            found.append(m);
    }
    return found;
}

// Converts the arguments to the method's parameter types; false when one does not convert.
bool convertArguments(const QMetaMethod& m, const QVariantList& args, QVariantList& converted)
{
    converted.clear();
    // The caller must have matched args.size() with the parameter count, since the same index is
    // used on both.
    for (int i = 0; i < args.size(); ++i) {
        QVariant c;
        if (!toQt(args.at(i), m.parameterMetaType(i), c))
            return false;
        converted.append(c);
    }
    return true;
}

QVariant callConverted(QObject* o, const QMetaMethod& m, QVariantList& converted)
{
    // Slot 0 takes the return value and slots 1 to 10 the arguments; invoke passes over longer
    // signatures, so the array is large enough.
    void* argv[11] = {};
    QVariant ret;
    const QMetaType rt = m.returnMetaType();
    // A QVariant result or parameter needs the address of the QVariant itself, while other types
    // need the address of the value inside it.
    if (rt == QMetaType::fromType<QVariant>()) {
        argv[0] = &ret;
    } else if (rt.isValid() && rt.id() != QMetaType::Void) {
        // The method assigns its result into this storage, so it must already hold a constructed
        // value of the return type.
        ret = QVariant(rt);
        argv[0] = ret.data();
    }
    for (int i = 0; i < converted.size() && i < 10; ++i) {
        if (m.parameterMetaType(i) == QMetaType::fromType<QVariant>())
            argv[i + 1] = &converted[i];
        else
            argv[i + 1] = converted[i].data();
    }
    // Runs directly in the current thread, not through the event queue, so ret is filled on return
    // and converted has to live just until then.
    QMetaObject::metacall(o, QMetaObject::InvokeMetaMethod, m.methodIndex(), argv);
    return fromQt(ret);
}

} // namespace

QVariant QObjectDispatch::getProperty(const QString& name)
{
    QObject* o = live(name);
    const QMetaObject* mo = o->metaObject();
    const int p = findProperty(mo, name);
    if (p >= 0) {
        const QMetaProperty prop = mo->property(p);
        if (!prop.isReadable())
            throw Error::client(hresult::MemberNotFound, QStringLiteral("Property is write-only"), name);
        return fromQt(prop.read(o));
    }
    if (!findMethods(mo, name).isEmpty()) // a method is called, never read
        throw Error::client(hresult::MemberNotFound, QStringLiteral("Member not found"), name);
    throw unknown(name);
}

void QObjectDispatch::setProperty(const QString& name, const QVariant& value)
{
    QObject* o = live(name);
    const QMetaObject* mo = o->metaObject();
    const int p = findProperty(mo, name);
    if (p < 0) {
        if (!findMethods(mo, name).isEmpty())
            throw Error::client(hresult::MemberNotFound, QStringLiteral("Member not found"), name);
        throw unknown(name);
    }
    const QMetaProperty prop = mo->property(p);
    if (!prop.isWritable())
        throw Error::client(hresult::MemberNotFound, QStringLiteral("Property is read-only"), name);
    QVariant c;
    // A write that the property refuses is reported like a failed conversion.
    if (!toQt(value, prop.metaType(), c) || !prop.write(o, c))
        throw Error::client(hresult::TypeMismatch, QStringLiteral("Type mismatch"), name);
}

QVariant QObjectDispatch::invoke(const QString& name, const QVariantList& args)
{
    QObject* o = live(name);
    const QMetaObject* mo = o->metaObject();
    const QList<QMetaMethod> methods = findMethods(mo, name);
    if (methods.isEmpty()) {
        // A property called without arguments is read; getProperty runs live again and makes the
        // write-only check.
        if (args.isEmpty() && findProperty(mo, name) >= 0)
            return getProperty(name);
        throw unknown(name);
    }
    // The overload whose parameter count fits and whose parameters take the arguments; Qt
    // declares a default argument as an overload with fewer parameters, so an exact count is
    // always available for a valid call.
    bool countFits = false;
    for (const QMetaMethod& m : methods) {
        if (m.parameterCount() != args.size() || m.parameterCount() > 10)
            continue;
        countFits = true;
        QVariantList converted;
        // The first overload that converts wins, not the closest: if f(int) is listed before
        // f(QString), the text "12" calls f(int) with 12.
        if (convertArguments(m, args, converted))
            return callConverted(o, m, converted);
    }
    if (countFits)
        throw Error::client(hresult::TypeMismatch, QStringLiteral("Type mismatch"), name);
    throw Error::client(hresult::BadParamCount, QStringLiteral("Invalid number of parameters"), name);
}

} // namespace orbi::automation
