// Automation across the session bus. The server side lives on a connection of its own in this
// process, so every call really travels through the bus daemon.
#include "platform/automation/dbusdispatch.h"
#include "platform/automation/dde.h"
#include "platform/automation/objecttable.h"
#include "platform/automation/qobjectdispatch.h"
#include "testobjects.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <gtest/gtest.h>

using namespace orbi::automation;
using orbi::test::TestNode;
using orbi::test::TestQObject;

namespace {

// Serves a TestNode from a second bus connection while the tests call it through sessionBus().
// root_ stays directly reachable here, so a test can change something through the proxy and check
// the result on the served object itself.
class DBusDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        // connectToBus() hands back the existing connection when a name is already in use, so the
        // counter gives each test a new one: orbi-test-server-1, then orbi-test-server-2.
        static int n = 0;
        connectionName_ = QStringLiteral("orbi-test-server-%1").arg(++n);
        serverBus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_));
        ASSERT_TRUE(serverBus_->isConnected());
        // The process id keeps two test runs on the same session bus from claiming the same name.
        progId_ = QStringLiteral("TessaronZelviTest%1.Application.15").arg(QCoreApplication::applicationPid());
        server_ = std::make_unique<DispatchServer>(*serverBus_);
        root_ = std::make_shared<TestNode>(QStringLiteral("root"));
        // The second list of the filter names members to hide. ErrorsTravelWithMemberSourceAndCode
        // relies on Secret and Shutdown being listed here.
        ASSERT_TRUE(server_->exportObject(QString::fromLatin1(kRootPath), root_,
                                          MemberFilter{{}, {QStringLiteral("Secret"), QStringLiteral("Shutdown")}}))
            << server_->lastError().toStdString();
        // The ProgID is registered after the export, so whoever finds the name also finds the root
        // object.
        ASSERT_TRUE(server_->registerProgId(progId_)) << server_->lastError().toStdString();
        resetObjectTable();
    }
    void TearDown() override
    {
        // The server goes before the connection it works on. TearDown also runs after a skipped
        // SetUp and after GoneServerIsUnavailable, and in both cases serverBus_ is null, hence the
        // check below.
        server_.reset();
        if (serverBus_)
            QDBusConnection::disconnectFromBus(connectionName_);
    }
    // Expects f to fail and returns its error. If f succeeds, the test is marked failed and a
    // default Error comes back, so the checks that follow still run.
    static Error errorOf(const std::function<void()>& f)
    {
        const Result r = attempt(f);
        EXPECT_FALSE(r.ok());
        return r.error.value_or(Error());
    }
    QString busName() const { return busNameForProgId(progId_); }

    QString connectionName_;
    std::unique_ptr<QDBusConnection> serverBus_;
    std::unique_ptr<DispatchServer> server_;
    std::shared_ptr<TestNode> root_;
    QString progId_;
};

} // namespace

TEST_F(DBusDispatch, RoundTripThroughTheBus)
{
    // the ProgID is found without regard to case, and its digits map to a valid bus name
    DispatchPtr app = getActiveObject(progId_.toLower());
    // The cast proves that the lookup gave a bus proxy and not root_ itself, which lives in this
    // same process.
    ASSERT_TRUE(std::dynamic_pointer_cast<RemoteDispatch>(app));
    EXPECT_EQ(app->get(QStringLiteral("NAME")).toString(), QStringLiteral("root"));
    app->set(QStringLiteral("name"), QStringLiteral("Zeichnung.dwg"));
    EXPECT_EQ(root_->name_, QStringLiteral("Zeichnung.dwg"));
    EXPECT_EQ(app->call(QStringLiteral("add"), 4).toInt(), 4);

    // values of every kind come back as they went
    const QVariantList sent = {QStringLiteral("Text mit Ümlaut"), 42, qint64(1) << 40, 2.5, true,
                               QStringList{QStringLiteral("a"), QStringLiteral("b")},
                               QVariantList{1, QStringLiteral("x")}, QByteArray("\x01\x02", 2)};
    // Echo returns its arguments as one list, so the eight values sent are compared index by
    // index. The size is asserted first because the [] accesses below need all eight.
    const QVariantList echoed = app->invoke(QStringLiteral("Echo"), sent).toList();
    ASSERT_EQ(echoed.size(), sent.size());
    EXPECT_EQ(echoed[0].toString(), sent[0].toString());
    EXPECT_EQ(echoed[1].toInt(), 42);
    // 1 << 40 is 1099511627776, too large for 32 bits, so a value narrowed to int on the way would
    // show up here.
    EXPECT_EQ(echoed[2].toLongLong(), qint64(1) << 40);
    EXPECT_EQ(echoed[3].toDouble(), 2.5);
    // The type is checked and not the value, since toBool() would also accept an integer 1.
    EXPECT_EQ(echoed[4].typeId(), QMetaType::Bool);
    EXPECT_EQ(echoed[5].toStringList(), sent[5].toStringList());
    EXPECT_EQ(echoed[6].toList().value(1).toString(), QStringLiteral("x"));
    EXPECT_EQ(echoed[7].toByteArray(), sent[7].toByteArray());
    // "nothing" travels as the empty string
    EXPECT_EQ(app->get(QStringLiteral("Nothing")).toString(), QString());
}

TEST_F(DBusDispatch, NestedObjectsLiveUnderSubPaths)
{
    DispatchPtr app = getActiveObject(progId_);
    DispatchPtr child = app->object(QStringLiteral("Child"));
    auto remote = std::dynamic_pointer_cast<RemoteDispatch>(child);
    ASSERT_TRUE(remote);
    // A nested path is the parent's path plus the member name: /Application and Child give
    // /Application/Child.
    EXPECT_EQ(remote->path(), QStringLiteral("/Application/Child"));
    EXPECT_EQ(child->get(QStringLiteral("name")).toString(), QStringLiteral("root.child"));
    // the same object keeps its path; another object of the same member gets its own
    EXPECT_EQ(std::dynamic_pointer_cast<RemoteDispatch>(app->object(QStringLiteral("child")))->path(), remote->path());
    // MakeChild builds a new object per call. The first takes the plain member path, and the
    // second finds it occupied and gets the suffix _2. Both proxies are kept so that their paths
    // can be compared.
    auto a = std::dynamic_pointer_cast<RemoteDispatch>(toDispatch(app->call(QStringLiteral("MakeChild"), QStringLiteral("a"))));
    auto b = std::dynamic_pointer_cast<RemoteDispatch>(toDispatch(app->call(QStringLiteral("MakeChild"), QStringLiteral("b"))));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->path(), QStringLiteral("/Application/MakeChild"));
    EXPECT_EQ(b->path(), QStringLiteral("/Application/MakeChild_2"));
    EXPECT_EQ(b->get(QStringLiteral("Name")).toString(), QStringLiteral("b"));
    // getPath follows the dots one object at a time: app.Child is root.child, its Child is
    // root.child.child, and Name is read from that last one.
    EXPECT_EQ(getPath(app, QStringLiteral("Child.Child.Name")).toString(), QStringLiteral("root.child.child"));
    // a served object handed back as an argument is the server's own object again
    EXPECT_EQ(app->call(QStringLiteral("NameOf"), child).toString(), QStringLiteral("root.child"));
    // a local object handed to the server is reached by the server through the bus
    auto local = std::make_shared<TestNode>(QStringLiteral("aus dem Client"));
    EXPECT_EQ(app->call(QStringLiteral("NameOf"), local).toString(), QStringLiteral("aus dem Client"));
}

TEST_F(DBusDispatch, ErrorsTravelWithMemberSourceAndCode)
{
    DispatchPtr app = getActiveObject(progId_);
    Error e = errorOf([&] { app->call(QStringLiteral("fail")); });
    EXPECT_EQ(e.source(), QStringLiteral("AutoCAD"));
    EXPECT_EQ(e.code(), hresult::Exception);
    // The call was spelled "fail", yet the error carries the served object's own spelling.
    EXPECT_EQ(e.member(), QStringLiteral("Fail"));
    EXPECT_EQ(e.description(), QStringLiteral("Datei nicht gefunden"));

    e = errorOf([&] { app->get(QStringLiteral("Unbekannt")); });
    EXPECT_EQ(e.code(), hresult::UnknownName);
    // With no such member there is no served spelling to report, so the name comes back as the
    // caller wrote it.
    EXPECT_EQ(e.member(), QStringLiteral("Unbekannt"));
    EXPECT_TRUE(e.isClientError());

    // members kept internal are not reachable, in any spelling, by any road
    const std::vector<std::pair<QString, std::function<void()>>> hidden = {
        {QStringLiteral("SECRET"), [&] { app->get(QStringLiteral("SECRET")); }},
        {QStringLiteral("shutdown"), [&] { app->invoke(QStringLiteral("shutdown")); }},
        {QStringLiteral("Secret"), [&] { app->set(QStringLiteral("Secret"), 1); }},
    };
    // Each hidden member must look just like one that doesn't exist: same code, and the caller's
    // spelling returned. "SECRET" therefore comes back as "SECRET", which doesn't reveal that a
    // member named "Secret" is there.
    for (const auto& [member, f] : hidden) {
        e = errorOf(f);
        EXPECT_EQ(e.code(), hresult::UnknownName);
        EXPECT_EQ(e.member(), member);
    }

    // what a plain D-Bus client sees: an error named for its kind whose text names the member
    QDBusMessage m = QDBusMessage::createMethodCall(busName(), QStringLiteral("/Application"),
                                                    QStringLiteral("TessaronZelvi.Dispatch"), QStringLiteral("Invoke"));
    m << QStringLiteral("Fail") << QVariant::fromValue(QVariantList());
    // The server was created on this thread. BlockWithGui keeps processing events during the wait,
    // which lets the server answer; a plain blocking wait would hold it up until the call timed
    // out.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::BlockWithGui);
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QStringLiteral("TessaronZelvi.Dispatch.Error.Failed"));
    EXPECT_TRUE(reply.errorMessage().startsWith(QStringLiteral("Fail: Datei nicht gefunden")));
}

TEST_F(DBusDispatch, PlainClientSeesObjectPathsAndEmptyNothing)
{
    // Sends a raw method call without RemoteDispatch, so the tests see the reply as it is on the
    // wire. The path defaults to the root object.
    auto call = [&](const QString& method, const QVariantList& args, const QString& path = QStringLiteral("/Application")) {
        QDBusMessage m = QDBusMessage::createMethodCall(busName(), path, QStringLiteral("TessaronZelvi.Dispatch"), method);
        m.setArguments(args);
        return QDBusConnection::sessionBus().call(m, QDBus::BlockWithGui);
    };
    QDBusMessage r = call(QStringLiteral("GetProperty"), {QStringLiteral("child")});
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    // The result arrives wrapped in a D-Bus variant and has to be unpacked twice. value(0) yields
    // an invalid QVariant if the reply has no arguments, so a bad reply fails the checks below
    // without an out-of-range access.
    const QVariant v = r.arguments().value(0).value<QDBusVariant>().variant();
    // An object must arrive with the object path type and not as a string, or a client couldn't
    // tell it from ordinary text.
    ASSERT_EQ(v.metaType(), QMetaType::fromType<QDBusObjectPath>());
    EXPECT_EQ(v.value<QDBusObjectPath>().path(), QStringLiteral("/Application/Child"));
    // This depends on the order of calls: /Application/Child answers because the GetProperty above
    // handed it out.
    r = call(QStringLiteral("GetProperty"), {QStringLiteral("Name")}, QStringLiteral("/Application/Child"));
    EXPECT_EQ(r.arguments().value(0).value<QDBusVariant>().variant().toString(), QStringLiteral("root.child"));
    r = call(QStringLiteral("GetProperty"), {QStringLiteral("Nothing")});
    const QVariant nothing = r.arguments().value(0).value<QDBusVariant>().variant();
    EXPECT_EQ(nothing.typeId(), QMetaType::QString);
    EXPECT_TRUE(nothing.toString().isEmpty());
    // The new value is wrapped in QDBusVariant so that it travels as a variant, whatever type it
    // holds.
    r = call(QStringLiteral("SetProperty"), {QStringLiteral("Name"), QVariant::fromValue(QDBusVariant(QStringLiteral("x")))});
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(root_->name_, QStringLiteral("x"));
    // a path that was never handed out is no object
    r = call(QStringLiteral("GetProperty"), {QStringLiteral("Name")}, QStringLiteral("/Application/Nowhere"));
    EXPECT_EQ(r.type(), QDBusMessage::ErrorMessage);
}

TEST_F(DBusDispatch, QObjectServedWithFilter)
{
    TestQObject o;
    // One server can hold several exports, each with its own filter. Here the object is put at a
    // path of the test's choosing, beside the root.
    ASSERT_TRUE(server_->exportObject(QStringLiteral("/Application/Window"),
                                      QObjectDispatch::wrap(&o), MemberFilter{{}, {QStringLiteral("Register")}}));
    // getActiveObject() leads to the root object, so the proxy for this path is built by hand from
    // bus name and path.
    auto w = std::make_shared<RemoteDispatch>(QDBusConnection::sessionBus(), busName(), QStringLiteral("/Application/Window"));
    EXPECT_EQ(w->call(QStringLiteral("twice"), 8).toInt(), 16);
    w->set(QStringLiteral("caption"), QStringLiteral("über den Bus"));
    EXPECT_EQ(o.caption_, QStringLiteral("über den Bus"));
    // The filter says "Register" and the call says "register": hiding ignores case for wrapped
    // QObjects too.
    EXPECT_EQ(errorOf([&] { w->invoke(QStringLiteral("register")); }).code(), hresult::UnknownName);
    const Error e = errorOf([&] { w->invoke(QStringLiteral("Explode")); });
    EXPECT_EQ(e.source(), QStringLiteral("Orbiplan"));
    EXPECT_EQ(e.member(), QStringLiteral("Explode"));
}

// Proxies fetched while the server was alive and a fresh lookup fail with different codes:
// ServerUnavailable for an object that was once reached, OperationUnavailable when no running one
// is found.
TEST_F(DBusDispatch, GoneServerIsUnavailable)
{
    DispatchPtr app = getActiveObject(progId_);
    DispatchPtr child = app->object(QStringLiteral("Child"));
    // the server process ends: its connection, names and objects go
    server_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
    // Qt keeps a connection open while a QDBusConnection still refers to it, so disconnecting by
    // name isn't enough and this handle has to go as well.
    serverBus_.reset();
    EXPECT_EQ(errorOf([&] { app->get(QStringLiteral("Name")); }).code(), hresult::ServerUnavailable);
    EXPECT_EQ(errorOf([&] { child->get(QStringLiteral("Name")); }).code(), hresult::ServerUnavailable);
    EXPECT_EQ(errorOf([&] { getActiveObject(progId_); }).code(), hresult::OperationUnavailable);
}

TEST_F(DBusDispatch, CreateObjectConnectsToARunningServerAndTimesOutOnASilentOne)
{
    DispatchPtr app = createObject(progId_);
    EXPECT_EQ(app->get(QStringLiteral("name")).toString(), QStringLiteral("root"));

    // The timeout is shared by the whole process, so the old value is kept and put back for later
    // tests.
    const int oldTimeout = startTimeout();
    setStartTimeout(400);
    // sleep starts without trouble but never claims a bus name, so createObject has to give up
    // waiting. The missing program below can't be started at all, and both cases report the same
    // code.
    registerLauncher(QStringLiteral("Test.Silent.Server"), QStringLiteral("/bin/sleep"), {QStringLiteral("3")});
    EXPECT_EQ(errorOf([] { createObject(QStringLiteral("Test.Silent.Server")); }).code(), hresult::ServerExecFailure);
    registerLauncher(QStringLiteral("Test.Missing.Program"), QStringLiteral("/nonexistent/program"));
    EXPECT_EQ(errorOf([] { createObject(QStringLiteral("Test.Missing.Program")); }).code(), hresult::ServerExecFailure);
    setStartTimeout(oldTimeout);
    resetObjectTable();
}

namespace {

// Keeps a log of what reaches it so that tests can compare the whole conversation. Connection
// attempts are logged even when refused; requests are not logged.
class RecordingDdeServer : public DdeServer {
public:
    bool connectTopic(const QString& topic) override
    {
        log << QStringLiteral("connect ") + topic;
        // SYSTEM in any case is the one topic accepted.
        return topic.compare(QStringLiteral("SYSTEM"), Qt::CaseInsensitive) == 0;
    }
    void disconnectTopic(const QString& topic) override { log << QStringLiteral("close ") + topic; }
    void execute(const QString& topic, const QString& item, const QString& command) override
    {
        // Thrown before the log line, so a rejected command leaves no entry.
        if (busy)
            throw Error::client(hresult::CallRejected, QStringLiteral("Call was rejected by callee"));
        log << QStringLiteral("execute %1/%2: %3").arg(topic, item, command);
    }
    QVariant request(const QString&, const QString& item) override { return QStringLiteral("value of ") + item; }
    QStringList log;
    bool busy = false;
};

// Counts the calls of the clientError hook, which shows that each failed operation is reported
// exactly once.
class CountingClient : public DdeClient {
public:
    using DdeClient::DdeClient;
    int errors = 0;

protected:
    void clientError(const Error&) override { ++errors; }
};

} // namespace

TEST(Dde, InProcessConversation)
{
    auto server = std::make_shared<RecordingDdeServer>();
    registerDdeServer(QStringLiteral("Test.Dde"), server);
    {
        // Registered as "Test.Dde" and looked up as "test.DDE": service names ignore case.
        CountingClient client(QStringLiteral("test.DDE"));
        EXPECT_FALSE(client.execute(QStringLiteral("x "))); // no conversation yet
        EXPECT_FALSE(client.requestTopic(QStringLiteral("OTHER")));
        ASSERT_TRUE(client.requestTopic(QStringLiteral("SYSTEM")));
        EXPECT_TRUE(client.execute(QStringLiteral("(princ) ")));
        EXPECT_EQ(client.request(QStringLiteral("Topics")).value_or(QVariant()).toString(), QStringLiteral("value of Topics"));
        server->busy = true;
        EXPECT_FALSE(client.execute(QStringLiteral("op ")));
        ASSERT_TRUE(client.lastError());
        EXPECT_EQ(client.lastError()->code(), hresult::CallRejected);
        // The three errors are the execute without a conversation, the refused topic OTHER and the
        // command rejected while busy.
        EXPECT_EQ(client.errors, 3);
        client.close();
        EXPECT_FALSE(client.isConnected());
    }
    // OTHER has a connect but no close because it never became a conversation. The first execute
    // never reached the server, and "op " was rejected before logging. SYSTEM is closed once,
    // although the client is also destroyed after close().
    EXPECT_EQ(server->log, (QStringList{QStringLiteral("connect OTHER"), QStringLiteral("connect SYSTEM"),
                                        QStringLiteral("execute SYSTEM/: (princ) "), QStringLiteral("close SYSTEM")}));
    unregisterDdeServer(QStringLiteral("Test.Dde"));
    CountingClient none(QStringLiteral("Test.Dde"));
    EXPECT_FALSE(none.requestTopic(QStringLiteral("SYSTEM")));
    EXPECT_EQ(none.errors, 1);
}

TEST(Dde, ConversationThroughTheBus)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    const QString connName = QStringLiteral("orbi-test-dde");
    {
        // The inner scope ends the bus handle, the server and the clients before
        // disconnectFromBus() is called at the end.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connName);
        auto server = std::make_shared<RecordingDdeServer>();
        DdeBusServer busServer(server, bus);
        const QString service = QStringLiteral("orbitest%1.r14.dde").arg(QCoreApplication::applicationPid());
        ASSERT_TRUE(busServer.registerService(service)) << busServer.lastError().toStdString();
        {
            // No close() is called here: the client leaving its scope ends the conversation, which
            // is why "close system" is in the log checked after the block.
            DdeClient client(service.toUpper());
            ASSERT_TRUE(client.requestTopic(QStringLiteral("system")));
            // The escapes produce quotes and two backslashes in the command. The log must show the
            // same text, so nothing may be unescaped or requoted on the way.
            EXPECT_TRUE(client.execute(QStringLiteral("(setvar \"users1\" \"a\\\\b\") ")));
            EXPECT_EQ(client.request(QStringLiteral("x")).value_or(QVariant()).toString(), QStringLiteral("value of x"));
            server->busy = true;
            EXPECT_FALSE(client.execute(QStringLiteral("op ")));
            EXPECT_EQ(client.lastError()->code(), hresult::CallRejected);
        }
        EXPECT_EQ(server->log, (QStringList{QStringLiteral("connect system"),
                                            QStringLiteral("execute system/: (setvar \"users1\" \"a\\\\b\") "),
                                            QStringLiteral("close system")}));
        busServer.unregisterService();
        DdeClient gone(service);
        EXPECT_FALSE(gone.requestTopic(QStringLiteral("SYSTEM")));
        EXPECT_EQ(gone.lastError()->code(), hresult::ServerUnavailable);
    }
    QDBusConnection::disconnectFromBus(connName);
}

// What a client sends is bounded: a text argument (also inside a list) over the limit and an
// overlong member name are refused before anything runs, and the error never echoes the whole
// name.
TEST_F(DBusDispatch, OversizedArgumentsAndNamesAreRefusedWithAShortError)
{
    DispatchPtr app = getActiveObject(progId_);
    // One character over the limit is refused, and a text of exactly the limit passes, so the
    // bound is inclusive.
    const QString big(DispatchServer::kMaxTextArgument + 1, QLatin1Char('x'));
    const QString fits(DispatchServer::kMaxTextArgument, QLatin1Char('x'));
    EXPECT_EQ(app->invoke(QStringLiteral("Echo"), {fits}).toList().value(0).toString().size(), fits.size());
    // The same long text is sent as a direct argument, inside a nested list and inside a string
    // list, since a check of the top level alone would miss the last two.
    for (const QVariantList& args : {QVariantList{big}, QVariantList{QVariantList{1, big}}, QVariantList{QStringList{big}}}) {
        const Error e = errorOf([&] { app->invoke(QStringLiteral("Echo"), args); });
        EXPECT_EQ(e.code(), hresult::InvalidArgument);
        EXPECT_TRUE(e.description().contains(QStringLiteral("too long"))) << e.description().toStdString();
    }
    // An overlong name is treated as an unknown member and not as a bad argument. The whole error
    // text must stay below 1000 characters, so the name has to be shortened in it.
    const Error e = errorOf([&] { app->set(big.left(100000), 1); });
    EXPECT_EQ(e.code(), hresult::UnknownName);
    EXPECT_LT(e.toString().size(), 1000);
}
