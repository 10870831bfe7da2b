/*
 * Reads and writes the entries of one INI file named by a virtual path. Each access resolves the
 * path again and works on a fresh IniFile, so only the path and the last error text live between
 * calls. The accessors clear that text first and then take over the library's, so it describes the
 * latest access alone.
 */
#include "maker/inifilespec.h"

#include "platform/ini/ini.h"
#include "platform/vfs/vfs.h"

#include <QFileInfo>

#include <optional>

namespace orbi::maker {

namespace {

// Comes back empty only when the path has no host form. Trouble with the file itself shows later,
// in the object's lastError().
std::optional<orbi::ini::IniFile> open(const QString& virtualPath, QString& error)
{
    const auto host = orbi::vfs::toHost(virtualPath);
    if (!host) {
        error = QStringLiteral("INI-Datei \"%1\": %2").arg(virtualPath, orbi::vfs::lastError());
        return std::nullopt;
    }
    return orbi::ini::IniFile(*host);
}

} // namespace

INIFILESPEC::INIFILESPEC(const QString& virtualPath, QObject* parent)
    : QObject(parent)
    , m_virtualPath(orbi::vfs::absolute(virtualPath))
{
}

QString INIFILESPEC::GETSTRING(const QString& section, const QString& key, const QString& def) const
{
    m_error.clear();
    auto ini = open(m_virtualPath, m_error);
    // The caller gets its default for an unresolvable path too; only the error text tells this
    // from a missing entry.
    if (!ini)
        return def;
    const QString v = ini->readString(section, key, def);
    m_error = ini->lastError();
    return v;
}

qlonglong INIFILESPEC::GETINT(const QString& section, const QString& key, qlonglong def) const
{
    m_error.clear();
    auto ini = open(m_virtualPath, m_error);
    if (!ini)
        return def;
    const qlonglong v = ini->readInt(section, key, def);
    m_error = ini->lastError();
    return v;
}

bool INIFILESPEC::GETLOGIC(const QString& section, const QString& key, bool def) const
{
    // Case and surrounding blanks do not matter: " ja " counts as true. A blank value gives def,
    // but other text outside the list, such as "nein" or "2", gives false even when def is true.
    const QString v = GETSTRING(section, key).trimmed().toUpper();
    if (v.isEmpty())
        return def;
    return v == QLatin1String("1") || v == QLatin1String("TRUE") || v == QLatin1String("JA")
        || v == QLatin1String("YES") || v == QLatin1String(".T.") || v == QLatin1String("ON");
}

bool INIFILESPEC::WRITESTRING(const QString& section, const QString& key, const QString& value)
{
    m_error.clear();
    auto ini = open(m_virtualPath, m_error);
    if (!ini)
        return false;
    const bool ok = ini->writeString(section, key, value);
    m_error = ini->lastError();
    return ok;
}

bool INIFILESPEC::WRITEINT(const QString& section, const QString& key, qlonglong value)
{
    // Stored as plain decimal text, with errors handled by WRITESTRING.
    return WRITESTRING(section, key, QString::number(value));
}

bool INIFILESPEC::DELETEENTRY(const QString& section, const QString& key)
{
    m_error.clear();
    auto ini = open(m_virtualPath, m_error);
    if (!ini)
        return false;
    const bool ok = ini->deleteKey(section, key);
    m_error = ini->lastError();
    return ok;
}

bool INIFILESPEC::DELETESECTION(const QString& section)
{
    m_error.clear();
    auto ini = open(m_virtualPath, m_error);
    if (!ini)
        return false;
    const bool ok = ini->deleteSection(section);
    m_error = ini->lastError();
    return ok;
}

QStringList INIFILESPEC::GETSECTION(const QString& section) const
{
    m_error.clear();
    auto ini = open(m_virtualPath, m_error);
    // An empty list can mean a failure or a section without keys, so the error text has to be
    // looked at.
    if (!ini)
        return {};
    const QStringList keys = ini->keys(section);
    m_error = ini->lastError();
    return keys;
}

QStringList INIFILESPEC::GETSECTIONS() const
{
    m_error.clear();
    auto ini = open(m_virtualPath, m_error);
    if (!ini)
        return {};
    const QStringList s = ini->sections();
    m_error = ini->lastError();
    return s;
}

// Empty when the path cannot be resolved; the stored error text is not touched.
QString INIFILESPEC::HOSTPATH() const { return orbi::vfs::toHost(m_virtualPath).value_or(QString()); }

bool INIFILESPEC::FILEEXISTS() const { return orbi::vfs::isFile(m_virtualPath); }

} // namespace orbi::maker
