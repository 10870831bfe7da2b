/*
 * Resolves a name to an index in the object's QMetaObject, then converts the values and calls or
 * accesses what was found. findMethod() and findProperty() do the lookup, and the calling, reading
 * and writing functions build on them. Properties come first: getProperty() and setProperty() turn
 * to invokeMethod() only when no property has the name. No state is kept between calls, so a name
 * is looked up anew each time. Failures come back as a false or invalid result, with a reason
 * where the caller passed an error string.
 */
#include "platform/ui/latebinding.h"

#include <QMetaProperty>
#include <QObject>

#include <array>

namespace orbi::ui {

namespace {

constexpr int kMaxArgs = 10; // what QMetaMethod::invoke takes

// Folds only the letters a to z, so the outcome does not depend on the locale. A character above
// 0x7F in b ends the comparison as unequal, even in the exact pass.
bool sameName(const QByteArray& a, QStringView b, bool exact)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t c = b.at(i).unicode();
        if (c > 0x7F)
            return false;
        char x = a.at(i);
        char y = char(c);
        if (!exact) {
            if (x >= 'a' && x <= 'z')
                x = char(x - 'a' + 'A');
            if (y >= 'a' && y <= 'z')
                y = char(y - 'a' + 'A');
        }
        if (x != y)
            return false;
    }
    return true;
}

bool convertTo(QVariant& v, QMetaType type)
{
    if (v.metaType() == type)
        return true;
    // An invalid QVariant becomes the default value of the type, 0 for an int. This is what fills
    // omitted arguments in invokeMethod().
    if (!v.isValid()) {
        v = QVariant(type);
        return true;
    }
    return v.convert(type);
}

} // namespace

int findMethod(const QMetaObject* meta, QStringView name, int argc)
{
    if (!meta || name.isEmpty())
        return -1;
    // The exact pass must finish first: an exactly spelled method with two surplus parameters
    // still beats one of different case that fits precisely.
    for (bool exact : {true, false}) {
        int best = -1;
        int bestExtra = 0;
        // Inherited methods have the lower indexes, so counting down meets the derived class
        // first. The strict comparison below then keeps the earlier find when two methods have
        // equally many surplus parameters.
        for (int i = meta->methodCount() - 1; i >= 0; --i) {
            const QMetaMethod m = meta->method(i);
            if (m.access() != QMetaMethod::Public || m.methodType() == QMetaMethod::Constructor)
                continue;
            if (!sameName(m.name(), name, exact))
                continue;
            const int n = m.parameterCount();
            if (argc < 0)
                return i;
            if (n < argc || n > kMaxArgs)
                continue;
            // With argc 1, a method of three parameters has 2 to fill and one of two parameters
            // has 1, so the latter replaces it; 0 cannot be bettered and ends the search.
            const int extra = n - argc;
            if (best < 0 || extra < bestExtra) {
                best = i;
                bestExtra = extra;
                if (extra == 0)
                    break;
            }
        }
        if (best >= 0)
            return best;
    }
    return -1;
}

bool hasMethod(const QObject* object, QStringView name)
{
    return object && findMethod(object->metaObject(), name) >= 0;
}

bool invokeMethod(QObject* object, QStringView name, const QVariantList& args, QVariant* result,
                  QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!object)
        return fail(QStringLiteral("no object"));
    if (args.size() > kMaxArgs)
        return fail(QStringLiteral("too many arguments for %1").arg(name));
    const int index = findMethod(object->metaObject(), name, int(args.size()));
    // The second lookup ignores the argument count, only to tell a known name with unsuitable
    // parameters from an unknown one.
    if (index < 0) {
        if (findMethod(object->metaObject(), name) >= 0)
            return fail(QStringLiteral("%1 takes fewer than %2 arguments").arg(name).arg(args.size()));
        return fail(QStringLiteral("%1 has no method %2").arg(QLatin1String(object->metaObject()->className()),
                                                                name));
    }
    const QMetaMethod m = object->metaObject()->method(index);
    // QGenericArgument holds bare pointers to a type name and a value, so both arrays must live
    // until invoke() returns. Slots beyond the method's parameters stay empty, which marks the end
    // of the arguments.
    std::array<QVariant, kMaxArgs> values;
    std::array<QByteArray, kMaxArgs> typeNames;
    std::array<QGenericArgument, kMaxArgs> generic;
    for (int i = 0; i < m.parameterCount(); ++i) {
        const QMetaType type = m.parameterMetaType(i);
        QVariant v = i < args.size() ? args.at(i) : QVariant();
        // Here the parameter is the QVariant itself, so its own address is passed; constData()
        // would point at the value inside it.
        if (type.id() == QMetaType::QVariant) {
            values[i] = v;
            typeNames[i] = QByteArrayLiteral("QVariant");
            generic[i] = QGenericArgument(typeNames[i].constData(), &values[i]);
            continue;
        }
        if (!type.isValid())
            return fail(QStringLiteral("%1: parameter %2 has an unknown type").arg(name).arg(i + 1));
        if (!convertTo(v, type))
            return fail(QStringLiteral("%1: argument %2 cannot be converted to %3")
                            .arg(name)
                            .arg(i + 1)
                            .arg(QLatin1String(type.name())));
        // Store the value before taking its address: v ends with this pass of the loop. A text
        // "12" for an int parameter has become the number 12 by now.
        values[i] = v;
        typeNames[i] = m.parameterTypeName(i);
        generic[i] = QGenericArgument(typeNames[i].constData(), values[i].constData());
    }
    QVariant ret;
    QGenericReturnArgument retArg;
    const QMetaType rt = m.returnMetaType();
    const QByteArray retName = m.typeName();
    if (rt.id() == QMetaType::QVariant) {
        retArg = QGenericReturnArgument("QVariant", &ret);
    } else if (rt.isValid() && rt.id() != QMetaType::Void) {
        // The call writes its result into storage that must already hold an object of the return
        // type, hence the default value made first. A void method leaves ret invalid.
        ret = QVariant(rt);
        retArg = QGenericReturnArgument(retName.constData(), ret.data());
    }
    // A direct call runs in the caller's thread and has finished on return, so ret is filled and
    // the argument arrays may go.
    const bool ok = m.invoke(object, Qt::DirectConnection, retArg, generic[0], generic[1], generic[2],
                             generic[3], generic[4], generic[5], generic[6], generic[7], generic[8],
                             generic[9]);
    if (!ok)
        return fail(QStringLiteral("%1 could not be called").arg(name));
    // Written only after success; on failure the caller's variable keeps its old value.
    if (result)
        *result = ret;
    return true;
}

// An invalid result may mean failure or a void method; callers that must tell them apart use
// invokeMethod().
QVariant invoke(QObject* object, QStringView name, const QVariantList& args)
{
    QVariant r;
    if (!invokeMethod(object, name, args, &r))
        return {};
    return r;
}

int findProperty(const QMetaObject* meta, QStringView name)
{
    if (!meta || name.isEmpty())
        return -1;
    for (bool exact : {true, false}) {
        // Counting down lets a property redeclared in a derived class hide the inherited one.
        for (int i = meta->propertyCount() - 1; i >= 0; --i) {
            if (sameName(QByteArray(meta->property(i).name()), name, exact))
                return i;
        }
    }
    return -1;
}

bool hasProperty(const QObject* object, QStringView name)
{
    return object && findProperty(object->metaObject(), name) >= 0;
}

QVariant getProperty(QObject* object, QStringView name, bool* ok, QString* error)
{
    // Cleared first, so the early returns below need not report failure themselves.
    if (ok)
        *ok = false;
    if (!object) {
        if (error)
            *error = QStringLiteral("no object");
        return {};
    }
    const int index = findProperty(object->metaObject(), name);
    if (index >= 0) {
        const QMetaProperty p = object->metaObject()->property(index);
        if (!p.isReadable()) {
            if (error)
                *error = QStringLiteral("property %1 cannot be read").arg(name);
            return {};
        }
        if (ok)
            *ok = true;
        return p.read(object);
    }
    // Reached only without a property of this name; an unreadable one has already failed above. A
    // method with parameters can match too, and they receive default values.
    if (findMethod(object->metaObject(), name, 0) >= 0) {
        QVariant r;
        const bool done = invokeMethod(object, name, {}, &r, error);
        if (ok)
            *ok = done;
        return r;
    }
    if (error)
        *error = QStringLiteral("%1 has no property %2").arg(QLatin1String(object->metaObject()->className()), name);
    return {};
}

bool setProperty(QObject* object, QStringView name, const QVariant& value, QString* error)
{
    if (!object) {
        if (error)
            *error = QStringLiteral("no object");
        return false;
    }
    const int index = findProperty(object->metaObject(), name);
    if (index >= 0) {
        const QMetaProperty p = object->metaObject()->property(index);
        if (!p.isWritable()) {
            if (error)
                *error = QStringLiteral("property %1 is read-only").arg(name);
            return false;
        }
        QVariant v = value;
        // An invalid value is written as the type's default, so an int property receives 0. A
        // QVariant property takes the value unconverted.
        if (p.metaType().id() != QMetaType::QVariant && !convertTo(v, p.metaType())) {
            if (error)
                *error = QStringLiteral("%1: value cannot be converted to %2").arg(name, QLatin1String(p.typeName()));
            return false;
        }
        if (!p.write(object, v)) {
            if (error)
                *error = QStringLiteral("property %1 could not be written").arg(name);
            return false;
        }
        return true;
    }
    // The setter's own return value is dropped; true says only that the call took place.
    if (findMethod(object->metaObject(), name, 1) >= 0)
        return invokeMethod(object, name, {value}, nullptr, error);
    if (error)
        *error = QStringLiteral("%1 has no property %2").arg(QLatin1String(object->metaObject()->className()), name);
    return false;
}

} // namespace orbi::ui
