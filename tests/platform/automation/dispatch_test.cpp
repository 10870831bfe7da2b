/*
 * Exercises access to members by name at run time on two kinds of object: TestNode, which
 * registers its members by hand, and TestQObject, whose members a wrapper finds through Qt's
 * meta-object. Failure checks hand a lambda to errorOf, which turns the thrown Error into a value,
 * so that its code, member and source can be compared. Further tests cover the table that finds
 * running objects and factories by ProgID, and the spellings derived from a ProgID or name for
 * D-Bus. Registrations outlive a test body, so the test that makes them resets the table at both
 * ends.
 */
#include "platform/automation/dbusdispatch.h"
#include "platform/automation/objecttable.h"
#include "platform/automation/qobjectdispatch.h"
#include "testobjects.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orbi::automation;
using orbi::test::TestNode;
using orbi::test::TestQObject;

namespace {

// Runs f through attempt() and hands back the error it ended with. If f succeeds, the test is
// marked as failed and a default Error comes back, so the caller's comparison still runs instead
// of reading an empty optional.
Error errorOf(const std::function<void()>& f)
{
    const Result r = attempt(f);
    EXPECT_FALSE(r.ok());
    return r.error.value_or(Error());
}

} // namespace

TEST(Dispatch, MembersResolveWithoutRegardToCase)
{
    auto node = std::make_shared<TestNode>(QStringLiteral("root"));
    EXPECT_EQ(node->get(QStringLiteral("NAME")).toString(), QStringLiteral("root"));
    node->set(QStringLiteral("name"), QStringLiteral("renamed"));
    EXPECT_EQ(node->get(QStringLiteral("Name")).toString(), QStringLiteral("renamed"));
    // Add returns the running total, not its argument: the count starts at 0, 5 makes it 5, and
    // the text "2" makes it 7. The read of count below depends on both calls.
    EXPECT_EQ(node->call(QStringLiteral("aDd"), 5).toInt(), 5);
    EXPECT_EQ(node->call(QStringLiteral("ADD"), QStringLiteral("2")).toInt(), 7); // coerced like a VARIANT
    // a call of a property reads it; a read of a method does not call it
    EXPECT_EQ(node->invoke(QStringLiteral("count")).toInt(), 7);
    // The name is found but belongs to a method, hence MemberNotFound; UnknownName is kept for
    // names that match no member.
    EXPECT_EQ(errorOf([&] { node->get(QStringLiteral("shutdown")); }).code(), hresult::MemberNotFound);
    EXPECT_TRUE(isNothing(node->get(QStringLiteral("Nothing"))));
}

TEST(Dispatch, ErrorsNameTheMemberAndTheirSource)
{
    auto node = std::make_shared<TestNode>(QStringLiteral("root"));
    struct Case {
        std::function<void()> f;
        quint32 code;
        QString member;
        QString source;
    };
    // Once a name resolves, the error carries the registered spelling: "count" is reported as
    // Count. An unresolved name is reported as the caller wrote it. Count has no setter, and Add
    // takes exactly one argument, so an empty call fails on the count before any conversion, while
    // "x" gets as far as the conversion to a number. Fail throws with its own source, which must
    // survive instead of being replaced by the client's.
    const QList<Case> cases = {
        {[&] { node->get(QStringLiteral("Missing")); }, hresult::UnknownName, QStringLiteral("Missing"), clientSource()},
        {[&] { node->set(QStringLiteral("count"), 3); }, hresult::MemberNotFound, QStringLiteral("Count"), clientSource()},
        {[&] { node->call(QStringLiteral("add")); }, hresult::BadParamCount, QStringLiteral("Add"), clientSource()},
        {[&] { node->call(QStringLiteral("add"), QStringLiteral("x")); }, hresult::TypeMismatch, QStringLiteral("Add"), clientSource()},
        {[&] { node->call(QStringLiteral("fail")); }, hresult::Exception, QStringLiteral("Fail"), QStringLiteral("AutoCAD")},
    };
    for (const Case& c : cases) {
        const Error e = errorOf(c.f);
        EXPECT_EQ(e.code(), c.code) << e.toString().toStdString();
        EXPECT_EQ(e.member(), c.member);
        EXPECT_EQ(e.source(), c.source);
        EXPECT_EQ(e.isClientError(), c.source == clientSource());
    }
    const Error e = errorOf([&] { node->call(QStringLiteral("fail")); });
    EXPECT_EQ(e.description(), QStringLiteral("Datei nicht gefunden"));
    EXPECT_EQ(e.toString(), QStringLiteral("Fail: Datei nicht gefunden (AutoCAD, 0x80020009)"));
}

TEST(Dispatch, PathsAndObjectsInValues)
{
    auto node = std::make_shared<TestNode>(QStringLiteral("root"));
    // Each child takes its name from its parent when it is first read, so this line also creates
    // both levels. Renaming the first child below works on that same node, because Child keeps
    // what it made; a fresh node on each read would lose the new name.
    EXPECT_EQ(getPath(node, QStringLiteral("Child.Child.Name")).toString(), QStringLiteral("root.child.child"));
    setPath(node, QStringLiteral("child.name"), QStringLiteral("neu"));
    EXPECT_EQ(node->object(QStringLiteral("CHILD"))->get(QStringLiteral("Name")).toString(), QStringLiteral("neu"));
    // an object passed as an argument arrives as the same object
    EXPECT_EQ(node->call(QStringLiteral("NameOf"), node->object(QStringLiteral("Child"))).toString(), QStringLiteral("neu"));
    // a property that is no object
    EXPECT_EQ(errorOf([&] { node->object(QStringLiteral("Name")); }).code(), hresult::TypeMismatch);
    EXPECT_TRUE(isNothing(toVariant(nullptr)));
    // A null string is still a value of type string, unlike the null object above, so it must not
    // count as Nothing.
    EXPECT_FALSE(isNothing(QVariant(QString())));
}

TEST(Dispatch, ArgumentCoercion)
{
    // The positions matter below: 0 is numeric text, 1 a bool, 2 an omitted argument (an invalid
    // QVariant), 3 a fraction and 4 a word for a bool. Indexes 7 and 10 lie past the end and are
    // treated as omitted too.
    const QVariantList a = {QStringLiteral("12"), true, QVariant(), 2.6, QStringLiteral("false")};
    const QString m = QStringLiteral("M");
    EXPECT_EQ(argInt(a, 0, m), 12);
    EXPECT_EQ(argInt(a, 1, m), -1); // VARIANT_BOOL true
    EXPECT_EQ(argInt(a, 2, m, 9), 9); // omitted
    // 2.6 is rounded to 3, not cut to 2.
    EXPECT_EQ(argInt(a, 3, m), 3);
    // The text "false" is read as a word, so text that is not empty does not simply mean true;
    // "12" is true as a number other than zero.
    EXPECT_FALSE(argBool(a, 4, m));
    EXPECT_TRUE(argBool(a, 0, m));
    EXPECT_EQ(argString(a, 7, m, QStringLiteral("d")), QStringLiteral("d"));
    // The same omitted argument gave 9 above; without a default it is an error.
    EXPECT_THROW(argInt(a, 2, m), Error);
    EXPECT_TRUE(argMissing(a, 2));
    EXPECT_TRUE(argMissing(a, 10));
}

TEST(QObjectDispatch, PropertiesAndInvokableMethods)
{
    TestQObject o;
    // The second list of the filter hides members, and "register" hides Register whatever the
    // case. The next line wraps the object again without a filter and gets the same wrapper, and
    // the checks further down show that the first filter still holds.
    DispatchPtr d = QObjectDispatch::wrap(&o, MemberFilter{{}, {QStringLiteral("register")}});
    EXPECT_EQ(d, QObjectDispatch::wrap(&o)); // one identity per object
    EXPECT_EQ(d->get(QStringLiteral("caption")).toString(), QStringLiteral("Start"));
    d->set(QStringLiteral("CAPTION"), QStringLiteral("Neu"));
    EXPECT_EQ(o.caption_, QStringLiteral("Neu"));
    EXPECT_EQ(d->get(QStringLiteral("level")).toInt(), 7);
    EXPECT_EQ(d->call(QStringLiteral("twice"), QStringLiteral("21")).toInt(), 42);
    // moc lists a method with a default argument once for each argument count it accepts, so a
    // call with one argument finds the shorter form and C++ supplies the "-".
    EXPECT_EQ(d->call(QStringLiteral("join"), QStringLiteral("a")).toString(), QStringLiteral("a-"));
    EXPECT_EQ(d->call(QStringLiteral("join"), QStringLiteral("a"), QStringLiteral("b")).toString(), QStringLiteral("ab"));
    EXPECT_EQ(d->call(QStringLiteral("raw"), 3.5).toDouble(), 3.5);
    EXPECT_EQ(errorOf([&] { d->get(QStringLiteral("Quit")); }).code(), hresult::MemberNotFound);
    EXPECT_FALSE(o.quit_); // reading a method does not call it
    d->invoke(QStringLiteral("quit"));
    EXPECT_TRUE(o.quit_);
    // a returned QObject is an object reference
    DispatchPtr w = d->object(QStringLiteral("Window"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w, QObjectDispatch::wrap(&o.window_));

    // Level has no WRITE function, so setting it fails with the same code as setting TestNode's
    // read-only Count.
    EXPECT_EQ(errorOf([&] { d->set(QStringLiteral("Level"), 1); }).code(), hresult::MemberNotFound);
    EXPECT_EQ(errorOf([&] { d->call(QStringLiteral("Twice"), QStringLiteral("zwei")); }).code(), hresult::TypeMismatch);
    EXPECT_EQ(errorOf([&] { d->call(QStringLiteral("Twice")); }).code(), hresult::BadParamCount);
    // QObject's own members and filtered members are not reachable
    EXPECT_EQ(errorOf([&] { d->invoke(QStringLiteral("deleteLater")); }).code(), hresult::UnknownName);
    EXPECT_EQ(errorOf([&] { d->get(QStringLiteral("objectName")); }).code(), hresult::UnknownName);
    EXPECT_EQ(errorOf([&] { d->invoke(QStringLiteral("REGISTER")); }).code(), hresult::UnknownName);
    EXPECT_FALSE(d->memberNames().contains(QStringLiteral("Register")));
    EXPECT_TRUE(d->memberNames().contains(QStringLiteral("Twice")));
    // The Error thrown inside the invoked method must come through the meta-object call with its
    // source and description intact.
    const Error e = errorOf([&] { d->invoke(QStringLiteral("explode")); });
    EXPECT_EQ(e.source(), QStringLiteral("Orbiplan"));
    EXPECT_EQ(e.description(), QStringLiteral("kaputt"));
}

TEST(QObjectDispatch, DestroyedObjectIsDisconnected)
{
    // The wrapper outlives the object: o dies at the end of the inner block while d still holds
    // the wrapper. It has to notice this and report Disconnected instead of following a dangling
    // pointer.
    DispatchPtr d;
    {
        TestQObject o;
        d = QObjectDispatch::wrap(&o);
    }
    EXPECT_EQ(errorOf([&] { d->get(QStringLiteral("Caption")); }).code(), hresult::Disconnected);
}

TEST(ObjectTable, BusNamesOfProgIds)
{
    // D-Bus wants at least one dot in a bus name and no element that starts with a digit. So a
    // version "15" becomes "_15", and a name without a dot gets the prefix "ProgId.". In the last
    // case the space and the "$" become "_" and the empty element between the two dots is dropped.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("AutoCAD.Application"), QStringLiteral("AutoCAD.Application")},
        {QStringLiteral("AutoCAD.Application.15"), QStringLiteral("AutoCAD.Application._15")},
        {QStringLiteral("TessaronZelvi.Application"), QStringLiteral("TessaronZelvi.Application")},
        {QStringLiteral("AutoCAD.AcadColorCtrl.1"), QStringLiteral("AutoCAD.AcadColorCtrl._1")},
        {QStringLiteral("OP_Tree.OCX.1"), QStringLiteral("OP_Tree.OCX._1")},
        {QStringLiteral("mxpoints"), QStringLiteral("ProgId.mxpoints")},
        {QStringLiteral("a b..c$d"), QStringLiteral("a_b.c_d")},
    };
    for (const auto& [progId, bus] : cases)
        EXPECT_EQ(busNameForProgId(progId), bus) << progId.toStdString();
}

TEST(ObjectTable, InProcessObjectsAndFactories)
{
    resetObjectTable();
    auto running = std::make_shared<TestNode>(QStringLiteral("running"));
    registerActiveObject(QStringLiteral("Test.Running"), running);
    EXPECT_EQ(getActiveObject(QStringLiteral("test.RUNNING")), running);

    // Counts the runs of the factory: 1 after createObject shows that registering did not already
    // call it.
    int made = 0;
    registerFactory(QStringLiteral("Test.Made"), [&made] {
        ++made;
        return std::make_shared<TestNode>(QStringLiteral("made"));
    });
    DispatchPtr created = createObject(QStringLiteral("TEST.made"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->get(QStringLiteral("Name")).toString(), QStringLiteral("made"));
    EXPECT_EQ(made, 1);
    // a factory does not make a running object
    EXPECT_EQ(errorOf([] { getActiveObject(QStringLiteral("Test.Made")); }).code(), hresult::OperationUnavailable);

    // An object is revoked by its pointer, not by the ProgID it was registered under.
    revokeActiveObject(running);
    EXPECT_EQ(errorOf([] { getActiveObject(QStringLiteral("Test.Running")); }).code(), hresult::OperationUnavailable);
    EXPECT_EQ(errorOf([] { createObject(QStringLiteral("Test.Unknown.Thing")); }).code(), hresult::ClassNotRegistered);
    EXPECT_EQ(errorOf([] { createObject(QStringLiteral("  ")); }).code(), hresult::InvalidClassString);
    // A factory may return null; createObject reports this as an error, so the caller gets no null
    // object here.
    registerFactory(QStringLiteral("Test.Null"), [] { return DispatchPtr(); });
    EXPECT_EQ(errorOf([] { createObject(QStringLiteral("Test.Null")); }).code(), hresult::ServerExecFailure);
    const Error e = errorOf([] { getActiveObject(QStringLiteral("Test.Running")); });
    EXPECT_TRUE(e.isClientError());
    EXPECT_EQ(e.member(), QStringLiteral("Test.Running"));
    resetObjectTable();
}

TEST(ObjectTable, ActivationFileAndObjectPathElements)
{
    const QString path = activationFilePath(QStringLiteral("TessaronZelvi.Application.15"));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/dbus-1/services/TessaronZelvi.Application._15.service")));
    // Each part of the Exec line stands in single quotes, which keeps the space in the path within
    // one argument. A quote inside a part closes the quoting, adds an escaped quote and opens it
    // again: it's becomes 'it'\''s'.
    ASSERT_TRUE(writeActivationFile(QStringLiteral("TessaronZelvi.Application.15"), QStringLiteral("/opt/Orbi plan/opnt14"),
                                    {QStringLiteral("/Automation"), QStringLiteral("it's")}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("[D-BUS Service]\nName=TessaronZelvi.Application._15\n"
                             "Exec='/opt/Orbi plan/opnt14' '/Automation' 'it'\\''s'\n"));
    EXPECT_TRUE(removeActivationFile(QStringLiteral("TessaronZelvi.Application.15")));
    EXPECT_FALSE(QFile::exists(path));

    // Letters and digits stay; other characters become "_" and their code in hex, so a space
    // (0x20) before 1 gives "_201". The underscore is escaped as well, which keeps "Nord 1" and
    // "Nord_1" apart. Codes too large for two digits take the form "_u" and four digits. An empty
    // name becomes "_", as a path element cannot be empty.
    EXPECT_EQ(objectPathElement(QStringLiteral("NORD")), QStringLiteral("NORD"));
    EXPECT_EQ(objectPathElement(QStringLiteral("Nord 1")), QStringLiteral("Nord_201"));
    EXPECT_EQ(objectPathElement(QStringLiteral("Nord_1")), QStringLiteral("Nord_5F1"));
    EXPECT_EQ(objectPathElement(QStringLiteral("Süd")), QStringLiteral("S_FCd"));
    EXPECT_EQ(objectPathElement(QStringLiteral("€")), QStringLiteral("_u20AC"));
    EXPECT_EQ(objectPathElement(QString()), QStringLiteral("_"));
}
