/*
 * Gives callers two ways into the emulated registry. The free functions take the hive as text,
 * look it up through hiveOf on each call and go on to the platform registry only when it is known.
 * The key objects fix their hive at construction and skip that lookup. The free functions share
 * one error text, which every lookup overwrites, so RegistryLastError has to be read before the
 * next of them runs.
 */
#include "maker/registry_functions.h"

#include "platform/registry/registry.h"

namespace orbi::maker {

namespace reg = orbi::registry;

namespace {

QString g_unknownHiveError;

std::optional<reg::Hive> hiveOf(const QString& name)
{
    const auto hive = reg::hiveFromName(name);
    // A known hive empties the text, so that RegistryLastError falls through to the platform's own
    // error instead of repeating an old refusal.
    g_unknownHiveError = hive ? QString() : QStringLiteral("Unbekannter Registrierungszweig \"%1\"").arg(name);
    return hive;
}

// Undoes the cast made in the constructors below; the header holds the hive as a plain int and so
// needs no platform include.
reg::Hive asHive(int h) { return static_cast<reg::Hive>(h); }

} // namespace

QString RegistryReadString(const QString& hive, const QString& key, const QString& valueName)
{
    const auto h = hiveOf(hive);
    return h ? reg::readString(*h, key, valueName) : QString();
}

qint64 RegistryReadInt(const QString& hive, const QString& key, const QString& valueName)
{
    const auto h = hiveOf(hive);
    return h ? reg::readInt(*h, key, valueName) : 0;
}

bool RegistryWrite(const QString& hive, const QString& key, const QString& valueName, const QString& value)
{
    const auto h = hiveOf(hive);
    // The && keeps *h from being read when the hive is unknown.
    return h && reg::writeString(*h, key, valueName, value);
}

bool RegistryWrite(const QString& hive, const QString& key, const QString& valueName, const char* value)
{
    // The converted QString selects the overload above, so this does not call itself.
    return RegistryWrite(hive, key, valueName, QString::fromUtf8(value));
}

bool RegistryWriteInt(const QString& hive, const QString& key, const QString& valueName, qint64 value)
{
    const auto h = hiveOf(hive);
    // The cast wraps modulo 2^32: -1 is stored as 4294967295, and 4294967296 as 0.
    return h && reg::writeDword(*h, key, valueName, static_cast<quint32>(value));
}

QString RegistryLastError()
{
    return g_unknownHiveError.isEmpty() ? reg::lastError() : g_unknownHiveError;
}

QString CLASS_REGISTRY::QUERYSTRING(const QString& key, const QString& valueName) const
{
    return reg::readString(asHive(m_hive), key, valueName);
}

qint64 CLASS_REGISTRY::QUERYINT(const QString& key, const QString& valueName) const
{
    return reg::readInt(asHive(m_hive), key, valueName);
}

QStringList CLASS_REGISTRY::GETSUBKEYS(const QString& key) const { return reg::subKeys(asHive(m_hive), key); }

QStringList CLASS_REGISTRY::GETVALUENAMES(const QString& key) const { return reg::valueNames(asHive(m_hive), key); }

bool CLASS_REGISTRY::KEYEXISTS(const QString& key) const { return reg::keyExists(asHive(m_hive), key); }

bool CLASS_REGISTRY::SETSTRING(const QString& key, const QString& valueName, const QString& value)
{
    return reg::writeString(asHive(m_hive), key, valueName, value);
}

bool CLASS_REGISTRY::SETINT(const QString& key, const QString& valueName, quint32 value)
{
    return reg::writeDword(asHive(m_hive), key, valueName, value);
}

bool CLASS_REGISTRY::CREATEKEY(const QString& key) { return reg::createKey(asHive(m_hive), key); }

bool CLASS_REGISTRY::DELETEKEY(const QString& key) { return reg::deleteKey(asHive(m_hive), key); }

bool CLASS_REGISTRY::DELETEVALUE(const QString& key, const QString& valueName)
{
    return reg::deleteValue(asHive(m_hive), key, valueName);
}

// Needs no look at g_unknownHiveError, since a key object never goes through hiveOf.
QString CLASS_REGISTRY::LASTERROR() const { return reg::lastError(); }

CLASS_HKCU::CLASS_HKCU()
    : CLASS_REGISTRY(static_cast<int>(reg::Hive::CurrentUser))
{
}

CLASS_HKLM::CLASS_HKLM()
    : CLASS_REGISTRY(static_cast<int>(reg::Hive::LocalMachine))
{
}

CLASS_HKCR::CLASS_HKCR()
    : CLASS_REGISTRY(static_cast<int>(reg::Hive::ClassesRoot))
{
}

} // namespace orbi::maker
