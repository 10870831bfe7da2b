/*
 * Holds named values in one process-wide hash that every function here reaches through store() and
 * keyOf(), so spelling variants of a name meet in one entry.
 */
#include "maker/globals_store.h"

#include <QHash>

namespace orbi::maker {

namespace {
QHash<QString, QVariant>& store()
{
    // Built on first use, so it is ready even for callers running during static initialisation.
    static QHash<QString, QVariant> values;
    return values;
}

QString keyOf(const QString& name)
{
    return name.trimmed().toUpper();
}
} // namespace

void SetGlobal(const QString& name, const QVariant& value)
{
    store().insert(keyOf(name), value);
}

QVariant GetGlobal(const QString& name)
{
    return store().value(keyOf(name));
}

bool HasGlobal(const QString& name)
{
    return store().contains(keyOf(name));
}

void RemoveGlobal(const QString& name)
{
    store().remove(keyOf(name));
}

void AxitGlobal(int)
{
    store().clear();
}

QStringList GlobalNames()
{
    QStringList names = store().keys();
    names.sort();
    return names;
}

QString WorkDirectoryFile(const QString& fileName)
{
    QString dir = GetGlobal(QStringLiteral("CDBKPATH")).toString().trimmed();
    // An unset or blank value leaves the bare file name.
    if (dir.isEmpty())
        return fileName;
    if (!dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('\\');
    return dir + fileName;
}

} // namespace orbi::maker
