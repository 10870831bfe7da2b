#pragma once
// The Windows registry as three text files in the "Windows Registry Editor Version 5.00" export
// format, one per hive. Keys and value names are case-insensitive and keep the spelling they were
// created with. Every write is saved at once, atomically (write beside, rename), and a file that
// another process changed since it was read is read again before a read or a write.
//
// Locations: HKCU in the user's configuration folder ($XDG_CONFIG_HOME/Maltrix/TessaronZelvi/
// HKCU.reg); HKLM and HKCR beside the installation (the folder above the program's "DBK" folder:
// HKLM.reg, HKCR.reg; setInstallationDir() names it, else the program's own folder when that is
// named "DBK", else the user's configuration folder). setHiveFile() wins over the environment
// variables ORBI_HKCU, ORBI_HKLM, ORBI_HKCR, which win over the defaults; tests point them at
// temporary files. setHiveFile(hive, "") drops the override.
//
// File format: read as UTF-16LE with byte-order mark (as regedit writes it), else UTF-8 or
// Windows-1252 text, "Windows Registry Editor Version 5.00" or "REGEDIT4"; "[-KEY]" and
// "name"=- delete as in an import file. Written as regedit writes: UTF-16LE with byte-order mark,
// CR LF, hex data wrapped at 80 columns. hex(n) data of any type keeps its bytes. Sub-keys keep
// the order of the file. Read-modify-write is serialised between processes by an flock on
// "<file>.lock".
//
// HKEY_LOCAL_MACHINE\Software\Classes and HKEY_CLASSES_ROOT are the same keys (kept in HKCR.reg),
// as on Windows.
//
// A file that cannot be parsed gives a clear error (lastError()); what could be read stays
// readable, and its content is never lost: the first write after such an error keeps the broken
// file as "<name>.broken" (".broken.2" ... when that exists) before a new one is written.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace orbi::registry {

enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

// "HKEY_CURRENT_USER", "HKCU", "CU" ... (case-insensitive); nullopt when unknown.
std::optional<Hive> hiveFromName(const QString& name);
QString hiveName(Hive hive); // "HKEY_CURRENT_USER" ...

void setHiveFile(Hive hive, const QString& hostPath);
QString hiveFile(Hive hive);
// Sets the default places for an installation whose "DBK" host folder is given.
void setInstallationDir(const QString& dbkHostDir);

struct Value {
    enum class Type { String, Dword, ExpandString, MultiString, Binary };
    Type type = Type::String;
    QVariant data; // QString, quint32, QStringList or QByteArray
    // hex(2) reads as ExpandString, hex(7) as MultiString, hex(1) as String, hex(4) as Dword,
    // "hex:" and every other hex(n) as Binary. A String holding a line break is written as
    // hex(1), so that it survives the line structure of the file.
};

// Keys are written with backslashes, without the hive ("SOFTWARE\Maltrix\Orbiplan\TessaronZelvi").
// A leading backslash is ignored. The default value of a key has the empty name.
std::optional<Value> readValue(Hive hive, const QString& key, const QString& name);
// Convenience reads: a missing value reads as "" or 0; a DWORD read as a string gives its
// decimal text, a string read as a number gives its integer value (0 when none).
QString readString(Hive hive, const QString& key, const QString& name);
qint64 readInt(Hive hive, const QString& key, const QString& name);

bool writeString(Hive hive, const QString& key, const QString& name, const QString& value);
bool writeDword(Hive hive, const QString& key, const QString& name, quint32 value);
bool writeValue(Hive hive, const QString& key, const QString& name, const Value& value);
bool createKey(Hive hive, const QString& key);

bool keyExists(Hive hive, const QString& key);
// Direct sub-keys in the order they were created (the order of the file).
QStringList subKeys(Hive hive, const QString& key);
QStringList valueNames(Hive hive, const QString& key);

bool deleteValue(Hive hive, const QString& key, const QString& name);
// Deletes the key with all its sub-keys.
bool deleteKey(Hive hive, const QString& key);

// The reason of the last failed write, or the error of a broken hive file met by the last call;
// empty after a call that met no problem.
QString lastError();

} // namespace orbi::registry
