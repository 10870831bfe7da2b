/*
 * Gives the automation tests two targets that offer their members by different routes. TestNode
 * registers closures under names in its constructor, and these work on its own fields; TestQObject
 * declares properties and invokable methods, which are found through Qt's meta-object. The fields
 * of both are public, so a test can check the effect of a call without going through dispatch.
 */
#pragma once
// Small automation objects shared by the tests of this folder.
#include "platform/automation/dispatchobject.h"

#include <QObject>

namespace orbi::test {

// A document-like tree: Root -> Child objects, with a few typed members.
class TestNode : public automation::DispatchObject {
public:
    // The closures capture this and so stay tied to the node built here. Share a node through its
    // shared_ptr; do not copy it.
    explicit TestNode(QString name) : name_(std::move(name))
    {
        addProperty(QStringLiteral("Name"), [this] { return QVariant(name_); },
                    [this](const QVariant& v) { name_ = v.toString(); });
        addProperty(QStringLiteral("Count"), [this] { return QVariant(count_); });
        addProperty(QStringLiteral("Child"), [this] {
            // The child is made on first read and then kept, so later reads give the same object.
            // Making it in the constructor would never end, since each child would build its own
            // child.
            if (!child_)
                child_ = std::make_shared<TestNode>(name_ + QStringLiteral(".child"));
            return automation::toVariant(child_);
        });
        addProperty(QStringLiteral("Nothing"), [] { return QVariant(); });
        addProperty(QStringLiteral("Secret"), [] { return QVariant(QStringLiteral("hidden")); });
        // The two numbers after the closure are the smallest and largest argument count, so Add is
        // not entered without its argument.
        addMethod(QStringLiteral("Add"), [this](const QVariantList& a) {
            count_ += int(automation::argInt(a, 0, QStringLiteral("Add")));
            return QVariant(count_);
        }, 1, 1);
        addMethod(QStringLiteral("Echo"), [](const QVariantList& a) { return QVariant(a); });
        addMethod(QStringLiteral("Fail"), [](const QVariantList&) -> QVariant {
            throw automation::Error::server(QStringLiteral("AutoCAD"), QStringLiteral("Datei nicht gefunden"));
        });
        addMethod(QStringLiteral("MakeChild"), [](const QVariantList& a) {
            return automation::toVariant(std::make_shared<TestNode>(automation::argString(a, 0, QStringLiteral("MakeChild"))));
        }, 1, 1);
        addMethod(QStringLiteral("NameOf"), [](const QVariantList& a) {
            // A value that holds no object gives a null pointer here, which becomes a
            // TypeMismatch. The name is then read through dispatch, so any object with such a
            // property will do, not just a TestNode.
            automation::DispatchPtr d = automation::toDispatch(a.value(0));
            if (!d)
                throw automation::Error::client(automation::hresult::TypeMismatch, QStringLiteral("Object required"));
            return d->getProperty(QStringLiteral("name"));
        }, 1, 1);
        addMethod(QStringLiteral("Shutdown"), [](const QVariantList&) { return QVariant(true); });
    }
    QString name_;
    int count_ = 0;
    std::shared_ptr<TestNode> child_;
};

class TestQObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(int Level READ level)
    Q_PROPERTY(QObject* Window READ window)
public:
    QString caption() const { return caption_; }
    void setCaption(const QString& c) { caption_ = c; }
    int level() const { return 7; }
    // The window is a member of this object: it dies with it, and the caller must not delete it.
    QObject* window() { return &window_; }

    Q_INVOKABLE int Twice(int n) const { return 2 * n; }
    Q_INVOKABLE QString Join(const QString& a, const QString& b = QStringLiteral("-")) const { return a + b; }
    Q_INVOKABLE QVariant Raw(const QVariant& v) const { return v; }
    Q_INVOKABLE void Quit() { quit_ = true; }
    Q_INVOKABLE void Explode() { throw automation::Error::server(QStringLiteral("Orbiplan"), QStringLiteral("kaputt")); }
    Q_INVOKABLE bool Register() { return true; }

    QString caption_ = QStringLiteral("Start");
    bool quit_ = false;
    QObject window_;
};

} // namespace orbi::test
