#pragma once
// The process-wide store of named values through which the system hands objects and settings to
// the maker's libraries ("OINI", "CDBKPATH", "BSTDERROR", ...). Names are matched without regard
// to case, as the symbols of the original were. Values are QVariants; an object is stored as a
// pointer (QVariant::fromValue(ptr)) and is not owned by the store: whoever created it releases
// it, after taking it out of the store or emptying the store.
// GUI thread only, like everything that uses it.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <type_traits>

namespace orbi::maker {

void SetGlobal(const QString& name, const QVariant& value);
// The stored value; an invalid QVariant when the name is not stored.
QVariant GetGlobal(const QString& name);
bool HasGlobal(const QString& name);
void RemoveGlobal(const QString& name);
// Empties the store. The argument is the original's (always called with 0) and has no effect.
void AxitGlobal(int unused = 0);
// Names in the store, upper case (diagnostics and tests).
QStringList GlobalNames();

// The maker's tables lie in the work directory the system stored under "CDBKPATH"; without one a
// bare name (the current directory) is given.
QString WorkDirectoryFile(const QString& fileName);

// Objects: SetGlobalObject("OINI", ini) and GetGlobalObject<INIFILESPEC>("OINI"). A pointer
// stored under another type reads as nullptr, never as a wrong object.
template <typename T>
void SetGlobalObject(const QString& name, T* object)
{
    SetGlobal(name, object ? QVariant::fromValue(object) : QVariant());
}

template <typename T>
T* GetGlobalObject(const QString& name)
{
    const QVariant v = GetGlobal(name);
    if (v.metaType() == QMetaType::fromType<T*>())
        return v.value<T*>();
    if constexpr (std::is_base_of_v<QObject, T>) {
        // Stored as a base or derived QObject pointer: cast safely.
        if (v.metaType().flags() & QMetaType::PointerToQObject)
            return dynamic_cast<T*>(v.value<QObject*>());
    }
    return nullptr;
}

} // namespace orbi::maker
