#pragma once
// The maker's INI class: one object on one INI file, named by a virtual path
// ("C:\PLAN\DBK\Orbiplan.INI"; a name without a folder lies in the current virtual directory,
// completed when the object is made). The host file is looked up without regard to case at every
// access, so a file created or renamed meanwhile is found. Semantics are those of
// GetPrivateProfileString (platform/ini): case-insensitive sections and keys, a missing file,
// section or key reads as the default ("" or 0), a write creates what is missing, comments and
// order stay, the file keeps its encoding and line ends.
//
// Methods, in upper case as the system calls them:
//   GETSTRING(section, key [, default])   text; default (normally "") when missing
//   GETINT(section, key [, default])      leading integer of the value ("12abc" -> 12); default
//                                          (normally 0) when missing or empty
//   GETLOGIC(section, key [, default])    "1", "TRUE", "JA", "YES", ".T." (any case) -> true
//   WRITESTRING(section, key, text)       false when the file could not be written
//   WRITEINT(section, key, number)
//   DELETEENTRY(section, key), DELETESECTION(section)
//   GETSECTION(section)                   the keys of a section in file order
//   GETSECTIONS()                         the sections in file order
//   FILESPEC() virtual path, HOSTPATH() host path, FILEEXISTS(), LASTERROR()
#include <QObject>
#include <QString>
#include <QStringList>

namespace orbi::maker {

class INIFILESPEC : public QObject {
    Q_OBJECT
public:
    explicit INIFILESPEC(const QString& virtualPath, QObject* parent = nullptr);

    Q_INVOKABLE QString GETSTRING(const QString& section, const QString& key, const QString& def = QString()) const;
    Q_INVOKABLE qlonglong GETINT(const QString& section, const QString& key, qlonglong def = 0) const;
    Q_INVOKABLE bool GETLOGIC(const QString& section, const QString& key, bool def = false) const;
    Q_INVOKABLE bool WRITESTRING(const QString& section, const QString& key, const QString& value);
    Q_INVOKABLE bool WRITEINT(const QString& section, const QString& key, qlonglong value);
    Q_INVOKABLE bool DELETEENTRY(const QString& section, const QString& key);
    Q_INVOKABLE bool DELETESECTION(const QString& section);
    Q_INVOKABLE QStringList GETSECTION(const QString& section) const;
    Q_INVOKABLE QStringList GETSECTIONS() const;

    Q_INVOKABLE QString FILESPEC() const { return m_virtualPath; }
    Q_INVOKABLE QString HOSTPATH() const;
    Q_INVOKABLE bool FILEEXISTS() const;
    // Non-empty when the last access failed (unmapped drive, unreadable or broken file, no write
    // permission).
    Q_INVOKABLE QString LASTERROR() const { return m_error; }

private:
    QString m_virtualPath;
    mutable QString m_error;
};

} // namespace orbi::maker
