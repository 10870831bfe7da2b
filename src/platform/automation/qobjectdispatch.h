#pragma once
// A QObject seen as an automation object: its Q_PROPERTYs are the properties and its public
// Q_INVOKABLE methods and slots are the methods, found by name without regard to case. Only the
// members the object's own classes declare are reachable (QObject's own, such as deleteLater or
// objectName, are not), and a filter keeps further members internal.
//
// Arguments are converted to the parameter types as QVariant converts them; a returned QObject*
// becomes an object reference. A method reports a failure by throwing orbi::automation::Error.
// After the QObject is destroyed, every access fails as a disconnected object.
#include "platform/automation/dispatch.h"

#include <QPointer>

class QObject;

namespace orbi::automation {

class QObjectDispatch : public Dispatch {
public:
    // One wrapper per QObject: wrapping the same object again gives the same reference, so the
    // object keeps one identity (and one object path when served). The filter applies to the first
    // wrap.
    static DispatchPtr wrap(QObject* object, const MemberFilter& filter = {});

    QObject* object() const { return object_; }

    QVariant getProperty(const QString& name) override;
    void setProperty(const QString& name, const QVariant& value) override;
    QVariant invoke(const QString& name, const QVariantList& args = {}) override;
    QStringList memberNames() const override;

    QObjectDispatch(QObject* object, MemberFilter filter); // use wrap()

private:
    QObject* live(const QString& member) const;

    QPointer<QObject> object_;
    MemberFilter filter_;
};

} // namespace orbi::automation
