#pragma once
// INI files with the semantics of GetPrivateProfileString / WritePrivateProfileString:
// case-insensitive sections and keys, a missing file, section or key reads as "" (or 0), a write
// creates what is missing, comments, blank lines and the order of sections and keys are kept.
// Text: read as UTF-8 when valid, else Windows-1252; written back in the encoding it was read in
// (new files: Windows-1252) with the line ends it had (new files: CR LF); a UTF-16LE file with
// byte-order mark (which Windows also reads) stays UTF-16LE. A value Windows-1252 cannot hold
// turns a Windows-1252 file into UTF-8 rather than into '?'. Writes are atomic (QSaveFile) and
// serialised between processes by an flock on the file's folder.
// The file is re-read when it changed on disk since the last access, so two objects (or two
// processes) on one file see each other's writes.
// Values are trimmed and lose one pair of enclosing quotes on reading, as Windows does. A
// section, key or value holding a line break (or a key holding '=') is refused.
// A file that is no text (binary content) reads as empty with a clear lastError(); the first
// write keeps it as "<name>.broken" (".broken.2" ...) before a new file takes its place. A file
// that exists but cannot be read is never overwritten.
#include <QString>
#include <QStringList>

namespace orbi::ini {

class IniFile {
public:
    explicit IniFile(QString hostPath);

    const QString& path() const { return m_path; }

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // The leading integer of the value (as GetPrivateProfileInt: "12abc" -> 12, "" -> def).
    long long readInt(const QString& section, const QString& key, long long def = 0) const;
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInt(const QString& section, const QString& key, long long value);
    bool deleteKey(const QString& section, const QString& key);
    bool deleteSection(const QString& section);

    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Non-empty when the last read or write failed (unreadable file, no write permission ...).
    QString lastError() const { return m_error; }

private:
    struct Impl;
    QString m_path;
    mutable QString m_error;
};

} // namespace orbi::ini
