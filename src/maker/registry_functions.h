#pragma once
// The maker's registry functions and key objects over the emulated registry
// (platform/registry): hives are named "CU", "LM", "CR" or by their full names
// ("HKEY_CURRENT_USER" ...), keys with backslashes and without the hive
// ("SOFTWARE\Maltrix\Orbiplan\TessaronZelvi\Extras"). A missing value reads as "" or 0; an
// unknown hive reads as missing and refuses writes. Names of keys and values are matched without
// regard to case. The empty value name is the key's default value.
#include <QString>
#include <QStringList>

#include <type_traits>

namespace orbi::maker {

// The program's keys, under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
inline const QString kProductKey = QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi");
inline const QString kExtrasKey = QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi\\Extras");

QString RegistryReadString(const QString& hive, const QString& key, const QString& valueName);
// A DWORD value as it is; a string value by its leading integer ("12 px" -> 12); else 0.
qint64 RegistryReadInt(const QString& hive, const QString& key, const QString& valueName);
// A text is written as a string value (REG_SZ), a number as a DWORD (the low 32 bits).
// False when the write failed; the reason is in RegistryLastError().
bool RegistryWrite(const QString& hive, const QString& key, const QString& valueName, const QString& value);
bool RegistryWrite(const QString& hive, const QString& key, const QString& valueName, const char* value);
bool RegistryWriteInt(const QString& hive, const QString& key, const QString& valueName, qint64 value);
template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
bool RegistryWrite(const QString& hive, const QString& key, const QString& valueName, T value)
{
    return RegistryWriteInt(hive, key, valueName, static_cast<qint64>(value));
}
QString RegistryLastError();

// A key object on one hive. Keys are given relative to the hive's root.
class CLASS_REGISTRY {
public:
    // "" when the value is missing; a DWORD gives its decimal text.
    QString QUERYSTRING(const QString& key, const QString& valueName) const;
    qint64 QUERYINT(const QString& key, const QString& valueName) const;
    // Direct sub-keys in the order the hive holds them.
    QStringList GETSUBKEYS(const QString& key) const;
    QStringList GETVALUENAMES(const QString& key) const;
    bool KEYEXISTS(const QString& key) const;
    // Creates the key (and its parents) when missing.
    bool SETSTRING(const QString& key, const QString& valueName, const QString& value);
    bool SETINT(const QString& key, const QString& valueName, quint32 value);
    bool CREATEKEY(const QString& key);
    // Deletes the key with all its sub-keys; false when it did not exist.
    bool DELETEKEY(const QString& key);
    bool DELETEVALUE(const QString& key, const QString& valueName);
    QString LASTERROR() const;

protected:
    explicit CLASS_REGISTRY(int hive)
        : m_hive(hive)
    {
    }

private:
    int m_hive; // orbi::registry::Hive
};

class CLASS_HKCU : public CLASS_REGISTRY {
public:
    CLASS_HKCU();
};

class CLASS_HKLM : public CLASS_REGISTRY {
public:
    CLASS_HKLM();
};

class CLASS_HKCR : public CLASS_REGISTRY {
public:
    CLASS_HKCR();
};

} // namespace orbi::maker
