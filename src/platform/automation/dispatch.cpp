/*
 * Holds the common ground of the automation layer: the error type, the conversions between objects
 * and QVariant, access along dotted member paths, and the coercion of call arguments. Everything
 * reports failure by throwing Error, and attemptValue is the place where such a throw becomes a
 * plain result. The path functions build on Dispatch::object, which insists on an object at each
 * intermediate step, and the argument functions share one notion of a missing value.
 */
#include "platform/automation/dispatch.h"

namespace orbi::automation {

QString clientSource() { return QStringLiteral("OLE Automation Client"); }

Error::Error(QString description, QString source, quint32 code, QString member)
    : description_(std::move(description)), source_(std::move(source)), code_(code),
      member_(std::move(member))
{
    // The text is built here because what() is noexcept and returns a raw pointer, which needs
    // storage that lives as long as the Error.
    what_ = toString().toUtf8();
}

Error Error::client(quint32 code, QString description, QString member)
{
    return Error(std::move(description), clientSource(), code, std::move(member));
}

Error Error::server(QString source, QString description, QString member, quint32 code)
{
    return Error(std::move(description), std::move(source), code, std::move(member));
}

// Builds a new Error instead of changing a copy, so that the stored what() text includes the
// member too.
Error Error::withMember(const QString& member) const
{
    if (!member_.isEmpty() || member.isEmpty())
        return *this;
    return Error(description_, source_, code_, member);
}

QString Error::toString() const
{
    QString text;
    if (!member_.isEmpty())
        text = member_ + QStringLiteral(": ");
    text += description_;
    // The code is padded to eight digits, so 5 reads 0x00000005. Upper-casing applies to the
    // digits alone and leaves the "0x" prefix as it is.
    text += QStringLiteral(" (%1, 0x%2)")
                .arg(source_, QString::number(code_, 16).toUpper().rightJustified(8, QChar('0')));
    return text;
}

const char* Error::what() const noexcept { return what_.constData(); }

Dispatch::~Dispatch() = default;

// A null reference and a plain value such as a number both end in TypeMismatch; errors from
// getProperty itself pass through.
DispatchPtr Dispatch::object(const QString& name)
{
    const QVariant v = getProperty(name);
    DispatchPtr d = toDispatch(v);
    if (!d)
        throw Error::client(hresult::TypeMismatch, QStringLiteral("Object required"), name);
    return d;
}

// A null pointer becomes an invalid QVariant, the form in which members return "nothing".
QVariant toVariant(const DispatchPtr& object)
{
    if (!object)
        return {};
    return QVariant::fromValue(object);
}

DispatchPtr toDispatch(const QVariant& value)
{
    // Matches the exact stored type. A shared_ptr to a derived class put directly into a QVariant
    // is not recognised; it has to be converted to DispatchPtr first, as toVariant does.
    if (value.metaType() == QMetaType::fromType<DispatchPtr>())
        return value.value<DispatchPtr>();
    return {};
}

bool holdsObject(const QVariant& value) { return toDispatch(value) != nullptr; }

// An empty string, zero and false are values, not "nothing".
bool isNothing(const QVariant& value)
{
    if (!value.isValid())
        return true;
    if (value.metaType() == QMetaType::fromType<DispatchPtr>())
        return !value.value<DispatchPtr>();
    return false;
}

// For "Preferences.Files.SupportPath" the loop fetches Preferences and Files as objects, and the
// last part is read as a property of any type. Empty parts are skipped, so "A..B" equals "A.B",
// while "" or "." leaves no part and throws.
QVariant getPath(const DispatchPtr& root, const QString& dottedPath)
{
    const QStringList parts = dottedPath.split(QChar('.'), Qt::SkipEmptyParts);
    if (!root || parts.isEmpty())
        throw Error::client(hresult::InvalidArgument, QStringLiteral("Invalid member path"), dottedPath);
    DispatchPtr current = root;
    for (int i = 0; i + 1 < parts.size(); ++i)
        current = current->object(parts[i]);
    return current->getProperty(parts.last());
}

void setPath(const DispatchPtr& root, const QString& dottedPath, const QVariant& value)
{
    const QStringList parts = dottedPath.split(QChar('.'), Qt::SkipEmptyParts);
    if (!root || parts.isEmpty())
        throw Error::client(hresult::InvalidArgument, QStringLiteral("Invalid member path"), dottedPath);
    DispatchPtr current = root;
    // The intermediate objects are only read; the write goes to the last part alone.
    for (int i = 0; i + 1 < parts.size(); ++i)
        current = current->object(parts[i]);
    current->setProperty(parts.last(), value);
}

Result attemptValue(const std::function<QVariant()>& f)
{
    Result r;
    try {
        // Error derives from std::exception, so its handler must stay first, or the server's
        // source and code would be replaced by client ones.
        r.value = f();
    } catch (const Error& e) {
        r.error = e;
    } catch (const std::exception& e) {
        r.error = Error::client(hresult::Exception, QString::fromUtf8(e.what()));
    }
    return r;
}

// The deny-list is checked first and wins: a name on both lists is refused.
bool MemberFilter::allows(const QString& member) const
{
    for (const QString& d : denied)
        if (d.compare(member, Qt::CaseInsensitive) == 0)
            return false;
    if (allowed.isEmpty())
        return true;
    for (const QString& a : allowed)
        if (a.compare(member, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {
// Indexes count from 0 but messages from 1, so index 0 is reported as argument 1.
Error typeMismatch(const QString& member, int index)
{
    return Error::client(hresult::TypeMismatch,
                         QStringLiteral("Type mismatch in argument %1").arg(index + 1), member);
}
Error missingArgument(const QString& member, int index)
{
    return Error::client(hresult::BadParamCount,
                         QStringLiteral("Argument %1 is missing").arg(index + 1), member);
}
} // namespace

bool argMissing(const QVariantList& args, int index)
{
    return index >= args.size() || isNothing(args.at(index));
}

// Unlike the other conversions, an omitted argument is no error here; it yields the fallback,
// which is empty unless given. An empty string that was passed is returned as it is.
QString argString(const QVariantList& args, int index, const QString& member, const QString& fallback)
{
    if (index >= args.size())
        return fallback;
    const QVariant& v = args.at(index);
    if (!v.isValid())
        return fallback;
    if (holdsObject(v) || !v.canConvert<QString>())
        throw typeMismatch(member, index);
    return v.toString();
}

qint64 argInt(const QVariantList& args, int index, const QString& member, std::optional<qint64> fallback)
{
    if (argMissing(args, index)) {
        if (fallback)
            return *fallback;
        throw missingArgument(member, index);
    }
    const QVariant& v = args.at(index);
    // True becomes -1, the numeric value of an automation VARIANT_TRUE.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    bool ok = false;
    // Going through double also accepts numeric text and fractions, rounding to the nearest
    // integer: "12.6" gives 13. Text that is not a number throws TypeMismatch.
    const double d = v.toDouble(&ok);
    if (!ok)
        throw typeMismatch(member, index);
    return qRound64(d);
}

bool argBool(const QVariantList& args, int index, const QString& member, std::optional<bool> fallback)
{
    if (argMissing(args, index)) {
        if (fallback)
            return *fallback;
        throw missingArgument(member, index);
    }
    const QVariant& v = args.at(index);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Only the words true and false are recognised, ignoring case and surrounding spaces. Other
    // text must be numeric: "0" gives false, "-1" gives true, and "yes" throws TypeMismatch.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw typeMismatch(member, index);
    return d != 0.0;
}

} // namespace orbi::automation
