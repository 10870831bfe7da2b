/*
 * Exercises calls by name on QObjects: methods and properties are found through the meta-object
 * whatever their case, arguments are converted, and failures come back as false with a text. The
 * later tests create window classes from a process-wide registry and send menu events to a method
 * or a window class. The helper classes need Q_OBJECT, so the generated moc source is included at
 * the end.
 */
#include "platform/ui/classregistry.h"
#include "platform/ui/dialogbase.h"
#include "platform/ui/latebinding.h"
#include "platform/ui/scriptedresponder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

using namespace orbi::ui;

namespace {

class Base : public QObject {
    Q_OBJECT
    Q_PROPERTY(int VALUE READ value WRITE setValue)
    Q_PROPERTY(QString FIXED READ fixed)
public:
    int m_value = 0;
    int value() const { return m_value; }
    void setValue(int v) { m_value = v; }
    QString fixed() const { return "fest"; }
    Q_INVOKABLE QString ping() const { return "base"; }
};

class Derived : public Base {
    Q_OBJECT
public:
    QVariantList lastArgs;
    QString m_caption = "Titel";
    // Differs from the inherited ping only in case, so the meta-object holds both and a lookup has
    // to choose between them.
    Q_INVOKABLE QString PING() const { return "derived"; }
    Q_INVOKABLE int Add(int a, int b) const { return a + b; }
    // For the default argument moc records a second form with one parameter, so a call with one
    // argument still gets "Hallo".
    Q_INVOKABLE QString Greet(const QString& who, const QString& greeting = "Hallo") const
    {
        return greeting + " " + who;
    }
    Q_INVOKABLE void Store(const QVariant& a, const QVariant& b) { lastArgs = {a, b}; }
    Q_INVOKABLE double Half(double x) const { return x / 2; }
    // Getter and setter share one name and differ in their parameter count; the property test
    // reads and writes them as "caption", for which no Q_PROPERTY exists.
    Q_INVOKABLE QString CAPTION() const { return m_caption; }
    Q_INVOKABLE void CAPTION(const QString& c) { m_caption = c; }

protected:
    // moc records this method too, along with its protected access, so the lookup has to check the
    // access and not just the name.
    Q_INVOKABLE void hidden() {}
};

class MenuWindow : public QWidget {
    Q_OBJECT
public:
    int opened = 0;
    Q_INVOKABLE void DATEIPROJEKTEXPLORER() { ++opened; }
};

class WDLGTEST : public DialogBase {
    Q_OBJECT
public:
    explicit WDLGTEST(QWidget* owner) : DialogBase(owner, true) { setWindowTitle("Testdialog"); }
};

} // namespace

TEST(LateBindingTest, FindsMethodsExactSpellingFirstThenMostDerived)
{
    Derived d;
    EXPECT_EQ(invoke(&d, u"PING"), "derived");
    // The exact spelling beats the more derived class. "Ping" below matches neither spelling
    // exactly, so there the derived PING wins.
    EXPECT_EQ(invoke(&d, u"ping"), "base");
    EXPECT_EQ(invoke(&d, u"Ping"), "derived");
    EXPECT_TRUE(hasMethod(&d, u"add"));
    EXPECT_FALSE(hasMethod(&d, u"nothing"));
    EXPECT_FALSE(hasMethod(&d, u"hidden")); // not public
    EXPECT_FALSE(hasMethod(&d, u"PINGÄ"));
}

TEST(LateBindingTest, ConvertsArgumentsAndFillsMissingOnes)
{
    Derived d;
    EXPECT_EQ(invoke(&d, u"add", {2, 3}), 5);
    // The string "4" and the double 5.0 both become int before the call, hence 9.
    EXPECT_EQ(invoke(&d, u"ADD", {"4", 5.0}), 9);
    EXPECT_EQ(invoke(&d, u"greet", {"Welt"}), "Hallo Welt");
    EXPECT_EQ(invoke(&d, u"greet", {"Welt", "Servus"}), "Servus Welt");
    EXPECT_EQ(invoke(&d, u"half", {3}), 1.5);
    // missing arguments are passed empty, as a late-bound call that omits them
    QVariant r;
    QString error;
    EXPECT_TRUE(invokeMethod(&d, u"STORE", {1}, &r, &error)) << error.toStdString();
    ASSERT_EQ(d.lastArgs.size(), 2);
    EXPECT_EQ(d.lastArgs[0], 1);
    // A missing QVariant argument arrives invalid, while a missing int arrives as 0, which is why
    // add with only 1 gives 1 below.
    EXPECT_FALSE(d.lastArgs[1].isValid());
    EXPECT_FALSE(r.isValid()); // void
    EXPECT_EQ(invoke(&d, u"add", {1}), 1);
}

TEST(LateBindingTest, ReportsWhatCannotBeCalled)
{
    Derived d;
    QString error;
    EXPECT_FALSE(invokeMethod(&d, u"nothing", {}, nullptr, &error));
    EXPECT_TRUE(error.contains("nothing"));
    // Surplus arguments make the call fail; they are not dropped.
    EXPECT_FALSE(invokeMethod(&d, u"add", {1, 2, 3}, nullptr, &error));
    EXPECT_FALSE(invokeMethod(&d, u"add", {"abc", 1}, nullptr, &error));
    // Arguments are counted from 1 in the message, so "abc" is argument 1.
    EXPECT_TRUE(error.contains("argument 1"));
    EXPECT_FALSE(invokeMethod(nullptr, u"add", {}, nullptr, &error));
}

TEST(LateBindingTest, PropertiesByNameWithMethodFallback)
{
    Derived d;
    bool ok = false;
    EXPECT_TRUE(setProperty(&d, u"value", 42));
    EXPECT_EQ(d.m_value, 42);
    EXPECT_EQ(getProperty(&d, u"Value", &ok), 42);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(setProperty(&d, u"VALUE", "7"));
    EXPECT_EQ(d.m_value, 7);
    QString error;
    // FIXED has no WRITE function, so setting it must fail with a reason although reading it
    // works.
    EXPECT_FALSE(setProperty(&d, u"fixed", "x", &error));
    EXPECT_TRUE(error.contains("read-only"));
    EXPECT_EQ(getProperty(&d, u"fixed"), "fest");
    // getter / setter pairs written as methods
    EXPECT_EQ(getProperty(&d, u"caption", &ok), "Titel");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(setProperty(&d, u"caption", "Neu"));
    EXPECT_EQ(d.m_caption, "Neu");
    getProperty(&d, u"missing", &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(setProperty(&d, u"missing", 1));
}

TEST(ClassRegistryTest, CreatesWindowClassesByNameWithOwner)
{
    auto& reg = ClassRegistry::instance();
    // Registered in mixed case but listed in capitals, and found under any case.
    reg.registerWindowClass<WDLGTEST>("wdlgTest");
    EXPECT_TRUE(reg.contains("WDLGTEST"));
    EXPECT_TRUE(reg.classNames().contains("WDLGTEST"));
    QWidget owner;
    QObject* o = createWindowClass("WdlgTest", &owner);
    ASSERT_TRUE(qobject_cast<WDLGTEST*>(o));
    EXPECT_EQ(o->parent(), &owner);
    EXPECT_EQ(createWindowClass("NOSUCHWINDOW", &owner), nullptr);
    // The owner lives on the stack and would delete its child at the end of the test; deleting the
    // child first detaches it, so it is not deleted twice.
    delete o;
    EXPECT_TRUE(reg.unregisterClass("WDLGTEST"));
    EXPECT_FALSE(reg.contains("wdlgtest"));
}

TEST(ClassRegistryTest, MenuEventsCallAMethodOrOpenTheWindowClass)
{
    ClassRegistry::instance().registerWindowClass<WDLGTEST>("WDLGTEST");
    ScriptedResponder ui;
    ui.install();
    // The answer has to be queued before the event is dispatched, because the dialog runs modally
    // inside dispatchEvent. The 1 given to done() is the answer read from the journal below.
    ui.expectDialog("Testdialog", [](QDialog* d) { d->done(1); });
    MenuWindow shell;
    EXPECT_EQ(dispatchEvent(&shell, "dateiProjektExplorer"), EventRoute::Method);
    EXPECT_EQ(shell.opened, 1);
    QObject* created = nullptr;
    EXPECT_EQ(dispatchEvent(&shell, "WDLGTEST", &created), EventRoute::WindowClass);
    // Becomes null when the dialog is deleted, so the last check can see that without touching a
    // dangling pointer.
    QPointer<QObject> dlg(created);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->parent(), &shell);
    EXPECT_EQ(ui.journal().size(), 1); // shown modally through the UI service
    EXPECT_EQ(ui.journal()[0].answer, 1);
    EXPECT_TRUE(ui.failures().isEmpty());
    EXPECT_EQ(dispatchEvent(&shell, "NIRGENDWO"), EventRoute::None);
    // The dialog outlives its closing until its deferred deletion is handled. No event loop runs
    // here to do that, so the pending deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dlg); // closed windows opened from a menu go away
    // The registry outlives the test, so the class is taken out again.
    ClassRegistry::instance().unregisterClass("WDLGTEST");
}

#include "latebinding_test.moc"
