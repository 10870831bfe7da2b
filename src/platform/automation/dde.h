#pragma once
// Dynamic Data Exchange, as far as automation clients use it: a client opens a conversation with
// a service on a topic, executes command texts, requests or pokes items, and closes it.
//
// Servers are found by service name without regard to case: first among the DDE servers
// registered in this process, then on the session bus, where a DdeBusServer serves one under the
// bus name ddeBusName(service) ("autocad.r14.dde" -> "Dde.autocad.r14.dde") at the path "/Dde"
// with the interface "TessaronZelvi.Dde":
//     Connect(s topic) -> b, Disconnect(s topic), Execute(s topic, s item, s command),
//     Request(s topic, s item) -> v, Poke(s topic, s item, v value)
#include "platform/automation/dispatch.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

namespace orbi::automation {

class DdeServer {
public:
    virtual ~DdeServer();
    // Whether a conversation on this topic is accepted.
    virtual bool connectTopic(const QString& topic) = 0;
    virtual void disconnectTopic(const QString& topic);
    // Each throws Error when the server refuses or fails.
    virtual void execute(const QString& topic, const QString& item, const QString& command) = 0;
    virtual QVariant request(const QString& topic, const QString& item);
    virtual void poke(const QString& topic, const QString& item, const QVariant& value);
};
using DdeServerPtr = std::shared_ptr<DdeServer>;

void registerDdeServer(const QString& service, const DdeServerPtr& server);
void unregisterDdeServer(const QString& service);
QString ddeBusName(const QString& service);

// Serves one DDE server on the bus.
class DdeBusServer : public QObject {
    Q_OBJECT
public:
    DdeBusServer(DdeServerPtr server, const QDBusConnection& connection = QDBusConnection::sessionBus(),
                 QObject* parent = nullptr);
    ~DdeBusServer() override;
    // Exports the server and owns ddeBusName(service); false when the name is taken.
    bool registerService(const QString& service);
    void unregisterService();
    QString lastError() const { return lastError_; }

private:
    class Handler;
    DdeServerPtr server_;
    QDBusConnection connection_;
    std::unique_ptr<Handler> handler_;
    QString busName_;
    bool exported_ = false;
    QString lastError_;
};

// The client side of one conversation. Operations report failure by their result; each failure
// also reaches clientError() (a subclass may record it) and stays in lastError().
class DdeClient {
public:
    explicit DdeClient(QString service);
    virtual ~DdeClient(); // closes an open conversation

    const QString& service() const { return service_; }
    const QString& topic() const { return topic_; }
    bool isConnected() const { return connected_; }

    // Opens the conversation on a topic (closing one that is open).
    bool requestTopic(const QString& topic);
    bool execute(const QString& command, const QString& item = {});
    std::optional<QVariant> request(const QString& item);
    bool poke(const QString& item, const QVariant& value);
    void close();

    const std::optional<Error>& lastError() const { return lastError_; }

protected:
    virtual void clientError(const Error& error);

private:
    bool fail(const Error& error);
    QVariant busCall(const char* method, const QVariantList& arguments);

    QString service_;
    QString topic_;
    bool connected_ = false;
    DdeServerPtr local_; // an in-process server, when the service is one
    QString busOwner_; // the bus connection that serves it, otherwise
    std::optional<Error> lastError_;
};

} // namespace orbi::automation
