#pragma once
// Late binding by name over Qt's meta-object system: the system calls methods and reads or writes
// properties by the names its menus, push buttons and automation clients give, without regard to
// case. Methods are the public Q_INVOKABLE methods, slots and signals of an object; properties are
// its Q_PROPERTYs (a getter or setter method of the same name serves when there is none).
#include <QMetaMethod>
#include <QString>
#include <QVariant>
#include <QVariantList>

class QObject;

namespace orbi::ui {

// Index of the public method called `name` that can take `argc` arguments (-1: any count), or -1.
// An exact spelling wins over a match without regard to case; among equals the most derived
// class's method (the highest index) wins, and a method taking exactly `argc` arguments wins over
// one whose further parameters get default values.
int findMethod(const QMetaObject* meta, QStringView name, int argc = -1);
bool hasMethod(const QObject* object, QStringView name);

// Calls the method with the arguments converted to its parameter types. Missing trailing
// arguments are passed as default values of their types (an empty QVariant for a QVariant
// parameter), as late-bound calls with omitted arguments expect. Returns false with a reason in
// *error when there is no such method, too many arguments are given or one cannot be converted.
bool invokeMethod(QObject* object, QStringView name, const QVariantList& args = {},
                  QVariant* result = nullptr, QString* error = nullptr);
// The same, returning the method's result (invalid on failure or for a void method).
QVariant invoke(QObject* object, QStringView name, const QVariantList& args = {});

// Index of the property called `name` (exact spelling first), or -1.
int findProperty(const QMetaObject* meta, QStringView name);
bool hasProperty(const QObject* object, QStringView name);
// Reads a property; falls back to a method of that name taking no argument.
QVariant getProperty(QObject* object, QStringView name, bool* ok = nullptr, QString* error = nullptr);
// Writes a property (converted to its type); falls back to a method of that name taking one
// argument.
bool setProperty(QObject* object, QStringView name, const QVariant& value, QString* error = nullptr);

} // namespace orbi::ui
