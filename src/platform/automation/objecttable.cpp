/*
 * Finds or creates automation objects by ProgID from process-wide maps and, where those have no
 * answer, from the D-Bus session bus. getActiveObject tries the registered running objects and
 * then the bus. createObject tries a factory, a server already on the bus, a launcher and last
 * D-Bus activation; the two ways that start a server poll with awaitBusName until the name has an
 * owner, then connect to it. The maps must be accessed through key(), or entries registered in
 * another case or with outer spaces are missed.
 */
#include "platform/automation/objecttable.h"

#include "platform/automation/dbusdispatch.h"
#include "platform/automation/dbusvalue.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <csignal>

namespace orbi::automation {

namespace {

struct Launcher {
    QString program;
    QStringList arguments;
};

struct Table {
    QHash<QString, Factory> factories; // key: lower-case ProgID
    QHash<QString, DispatchPtr> active;
    QHash<QString, Launcher> launchers;
};

Table& table()
{
    static Table t;
    return t;
}

int g_startTimeout = 30000;

QString key(const QString& progId) { return progId.trimmed().toLower(); }

void requireProgId(const QString& progId)
{
    if (progId.trimmed().isEmpty())
        throw Error::client(hresult::InvalidClassString, QStringLiteral("Invalid class string"), progId);
}

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return true; // unknown: rely on the timeout
    // Signal 0 delivers nothing and just tests the pid. ESRCH alone means gone; a refusal for lack
    // of permission still proves that the process exists.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    // an ended process whose new parent has not reaped it yet is a zombie
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The command name stands in parentheses and may itself hold spaces or ')', so the last
        // one is searched for. In "42 (my app) Z 1" it is at index 10, and the state letter is at
        // 12.
        const qsizetype close = line.lastIndexOf(')');
        if (close > 0 && close + 2 < line.size()) {
            const char state = line.at(close + 2);
            return state != 'Z' && state != 'X';
        }
    }
    return true;
}

// Waits, letting queued events through (not user input), until the ProgID's bus name has an owner.
QString awaitBusName(const QString& busName, qint64 pid)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QString found = findBusName(busName);
        if (!found.isEmpty())
            return found;
        // Tested after the look-up, so even a timeout of 0 gets one look. A known pid must belong
        // to a process that stays up until the name appears, since its end also ends the wait.
        if (timer.elapsed() >= g_startTimeout || !processAlive(pid))
            return {};
        // Pauses 50 ms between look-ups while timers and slots run; they may change the table, so
        // iterators into it must not be used after this wait.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

// Returns the bus's own spelling, because StartServiceByName compares names exactly while ProgIDs
// ignore case.
QString activatableName(const QString& busName)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return {};
    const QDBusReply<QStringList> names = bus.interface()->activatableServiceNames();
    if (!names.isValid())
        return {};
    for (const QString& n : names.value())
        if (n.compare(busName, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

} // namespace

QString busNameForProgId(const QString& progId)
{
    QStringList elements;
    // Empty parts are dropped, so an element has at least one character and at(0) below is valid.
    // "3D Viewer.App" gives "_3D_Viewer.App", and "Viewer" alone gives "ProgId.Viewer".
    for (const QString& part : progId.trimmed().split(QChar('.'), Qt::SkipEmptyParts)) {
        QString e;
        for (QChar c : part) {
            const ushort u = c.unicode();
            // Plain ASCII ranges, since QChar's own letter tests would also accept accented
            // letters, which a bus name may not contain.
            const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                            u == '_' || u == '-';
            e.append(ok ? c : QChar('_'));
        }
        if (e.at(0).isDigit())
            e.prepend(QChar('_'));
        elements.append(e);
    }
    if (elements.size() < 2)
        elements.prepend(QStringLiteral("ProgId"));
    return elements.join(QChar('.')).left(255);
}

void registerFactory(const QString& progId, Factory factory) { table().factories.insert(key(progId), std::move(factory)); }
void unregisterFactory(const QString& progId) { table().factories.remove(key(progId)); }

void registerActiveObject(const QString& progId, const DispatchPtr& object)
{
    // A null object clears the entry instead of being stored, so the active map holds no null
    // pointers.
    if (object)
        table().active.insert(key(progId), object);
    else
        table().active.remove(key(progId));
}

void revokeActiveObject(const QString& progId) { table().active.remove(key(progId)); }

void revokeActiveObject(const DispatchPtr& object)
{
    auto& active = table().active;
    // One object may stand under several ProgIDs, so the scan goes on after a match; erase returns
    // the next valid iterator.
    for (auto it = active.begin(); it != active.end();) {
        if (it.value() == object)
            it = active.erase(it);
        else
            ++it;
    }
}

void registerLauncher(const QString& progId, const QString& program, const QStringList& arguments)
{
    table().launchers.insert(key(progId), Launcher{program, arguments});
}

void unregisterLauncher(const QString& progId) { table().launchers.remove(key(progId)); }

void resetObjectTable()
{
    // The start timeout is not reset here; a test that changed it must set it back itself.
    Table& t = table();
    t.factories.clear();
    t.active.clear();
    t.launchers.clear();
}

void setStartTimeout(int milliseconds) { g_startTimeout = milliseconds; }
int startTimeout() { return g_startTimeout; }

bool sessionBusAvailable() { return QDBusConnection::sessionBus().isConnected(); }

QString activationFilePath(const QString& progId)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dbus-1/services/") +
           busNameForProgId(progId) + QStringLiteral(".service");
}

namespace {
// Wraps the argument in single quotes; an apostrophe closes the quote, is written escaped and
// opens it again, so it's becomes 'it'\''s'.
QString quoteForBus(const QString& argument)
{
    QString q = argument;
    q.replace(QChar('\''), QStringLiteral("'\\''"));
    return QChar('\'') + q + QChar('\'');
}
} // namespace

bool writeActivationFile(const QString& progId, const QString& program, const QStringList& arguments)
{
    const QString path = activationFilePath(progId);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QStringList exec{quoteForBus(program)};
    for (const QString& a : arguments)
        exec << quoteForBus(a);
    // Both values go into one arg call, so a %1 or %2 inside a program path or argument is not
    // replaced in turn.
    const QString text = QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(busNameForProgId(progId), exec.join(QChar(' ')));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    // QSaveFile moves its temporary file into place here, so a failed write leaves an earlier file
    // as it was; commit also reports errors from write.
    return f.commit();
}

bool removeActivationFile(const QString& progId)
{
    const QString path = activationFilePath(progId);
    return !QFile::exists(path) || QFile::remove(path);
}

DispatchPtr getActiveObject(const QString& progId)
{
    requireProgId(progId);
    if (DispatchPtr local = table().active.value(key(progId)))
        return local;
    if (sessionBusAvailable()) {
        const QString name = findBusName(busNameForProgId(progId));
        if (!name.isEmpty()) {
            try {
                return connectToService(name);
            } catch (const Error&) {
                // the server ended between the look-up and the connection: nothing runs
            }
        }
    }
    throw Error::client(hresult::OperationUnavailable, QStringLiteral("Operation unavailable"), progId);
}

DispatchPtr createObject(const QString& progId)
{
    requireProgId(progId);
    Table& t = table();
    if (auto f = t.factories.find(key(progId)); f != t.factories.end()) {
        const Factory factory = f.value(); // the factory may change the table
        DispatchPtr created = factory();
        // A factory that yields nothing ends the attempt; the bus and the launchers are not tried.
        if (!created)
            throw Error::client(hresult::ServerExecFailure, QStringLiteral("Server execution failed"), progId);
        return created;
    }
    const QString busName = busNameForProgId(progId);
    if (sessionBusAvailable()) {
        // A running server is reused even if a launcher is registered, so no second copy is
        // started. Unlike in getActiveObject, a failed connection is reported to the caller.
        const QString running = findBusName(busName);
        if (!running.isEmpty())
            return connectToService(running);
    }
    if (auto l = t.launchers.find(key(progId)); l != t.launchers.end()) {
        const Launcher launcher = l.value();
        // Without a bus the started program could never be found, so it is not started.
        if (!sessionBusAvailable())
            throw Error::client(hresult::ServerExecFailure, QStringLiteral("Server execution failed"), progId);
        qint64 pid = 0;
        if (!QProcess::startDetached(launcher.program, launcher.arguments, QString(), &pid))
            throw Error::client(hresult::ServerExecFailure, QStringLiteral("Server execution failed"), progId);
        const QString name = awaitBusName(busName, pid);
        if (name.isEmpty())
            throw Error::client(hresult::ServerExecFailure, QStringLiteral("Server execution failed"), progId);
        return connectToService(name);
    }
    if (sessionBusAvailable()) {
        const QString activatable = activatableName(busName);
        if (!activatable.isEmpty()) {
            QDBusMessage start = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
            // The flags must be unsigned to match the signature the bus expects; a plain 0 would
            // be sent as a signed integer.
            start << activatable << 0u;
            const QDBusMessage reply = dbus::callAndWait(QDBusConnection::sessionBus(), start, g_startTimeout);
            if (reply.type() == QDBusMessage::ErrorMessage)
                throw Error::client(hresult::ServerExecFailure, QStringLiteral("Server execution failed"), progId);
            // Pid 0 means the process is unknown, so just the timeout can end this wait early. Its
            // timer starts afresh, apart from the time the call above took.
            const QString name = awaitBusName(activatable, 0);
            if (name.isEmpty())
                throw Error::client(hresult::ServerExecFailure, QStringLiteral("Server execution failed"), progId);
            return connectToService(name);
        }
    }
    throw Error::client(hresult::ClassNotRegistered, QStringLiteral("Class not registered"), progId);
}

} // namespace orbi::automation
