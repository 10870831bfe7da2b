#pragma once
// What the automation-server tests share:
// - AutomationAppTest: the application object in this process with the automation server's
//   hooks installed; its component serves on no bus unless a test hands it a connection.
// - PrivateBus: a session bus of the test's own (a dbus-daemon), so that tests running side by
//   side never meet one another's "TessaronZelvi.Application". It reads the activation files of
//   the test's private data folder, as a desktop session bus does.
// - gdbus(): a call through `gdbus call`, as any outside client makes it; the test's event loop
//   runs meanwhile, so the server may live in this process.
// - ProgramInstallation: a temporary installation (PLANUNG\DBK with its siblings, the data
//   dictionary, the version file, the INI file with the log on and AutoCAD off, the demo code
//   tables) with the real program opnt14 in its DBK folder, started offscreen on a private bus,
//   boxes answered from a script and written into a journal.
#include "shell_app_fixture.h"

#include "shell/activexenhancements.h"
#include "shell/activexregistration.h"

#include "core/dbStructure.h"
#include "maker/codetables.h"
#include "platform/automation/dbusdispatch.h"
#include "platform/automation/objecttable.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace orbi::test {

// Lets events through for a while (the server of a call may be this process).
inline void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits, letting events through, until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > milliseconds)
            return false;
        spin(20);
    }
    return true;
}

// A GVariant text of a string ('...' with backslashes and quotes escaped).
inline QString gv(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// "[<'a'>, <'b'>]" (an empty list typed as "@av []").
inline QString gvArgs(const QStringList& texts)
{
    if (texts.isEmpty())
        return QStringLiteral("@av []");
    QStringList items;
    for (const QString& t : texts)
        items << QLatin1Char('<') + gv(t) + QLatin1Char('>');
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

struct GdbusResult {
    int exitCode = -1;
    QString out;
    QString err;
    bool ok() const { return exitCode == 0; }
    // The value of a reply "(<value>,)": a string unquoted and unescaped, anything else as gdbus
    // prints it ("true", "1", "objectpath '/Application/Window'").
    QString value() const
    {
        QString v = out.trimmed();
        if (v.startsWith(QStringLiteral("(<")) && v.endsWith(QStringLiteral(">,)")))
            v = v.mid(2, v.size() - 5);
        if (v.size() >= 2 && (v.front() == QLatin1Char('\'') || v.front() == QLatin1Char('"')) && v.back() == v.front()) {
            QString s;
            for (qsizetype i = 1; i < v.size() - 1; ++i) {
                QChar c = v.at(i);
                if (c == QLatin1Char('\\') && i + 1 < v.size() - 1) {
                    c = v.at(++i);
                    if (c == QLatin1Char('n'))
                        c = QLatin1Char('\n');
                    else if (c == QLatin1Char('r'))
                        c = QLatin1Char('\r');
                    else if (c == QLatin1Char('t'))
                        c = QLatin1Char('\t');
                }
                s.append(c);
            }
            return s;
        }
        return v;
    }
};

// One `gdbus call` on the bus at that address.
inline GdbusResult gdbus(const QString& address, const QString& path, const QString& method,
                         const QStringList& arguments, int timeoutSeconds = 60)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    p.setProcessEnvironment(env);
    QStringList args{QStringLiteral("call"), QStringLiteral("--session"),
                     QStringLiteral("--dest"), QStringLiteral("TessaronZelvi.Application"),
                     QStringLiteral("--object-path"), path,
                     QStringLiteral("--timeout"), QString::number(timeoutSeconds),
                     QStringLiteral("--method"), QStringLiteral("TessaronZelvi.Dispatch.") + method};
    args << arguments;
    GdbusResult r;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    p.start(QStringLiteral("gdbus"), args);
    if (!p.waitForStarted(10000))
        return r;
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class PrivateBus {
public:
    // Starts a session bus with the given environment (inherited by the programs it starts).
    bool start(const QProcessEnvironment& env)
    {
        // The activation files of this process' data folder: the folder exists from the start.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                      + QStringLiteral("/dbus-1/services"));
        m_daemon.setProcessEnvironment(env);
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000))
            return false;
        QByteArray line;
        QElapsedTimer t;
        t.start();
        while (!line.contains('\n') && t.elapsed() < 10000) {
            m_daemon.waitForReadyRead(200);
            line += m_daemon.readAllStandardOutput();
            if (m_daemon.state() == QProcess::NotRunning)
                return false;
        }
        m_address = QString::fromUtf8(line).trimmed();
        return !m_address.isEmpty();
    }
    ~PrivateBus() { stop(); }
    void stop()
    {
        if (m_connected) {
            QDBusConnection::disconnectFromBus(m_connectionName);
            m_connected = false;
        }
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000))
                m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    QString address() const { return m_address; }
    // A connection of this process to the bus.
    QDBusConnection connection()
    {
        static int n = 0;
        if (!m_connected) {
            m_connectionName = QStringLiteral("orbi-automation-test-%1").arg(++n);
            m_connected = true;
        }
        return QDBusConnection::connectToBus(m_address, m_connectionName);
    }
    bool owned(const QString& name = QStringLiteral("TessaronZelvi.Application"))
    {
        QDBusConnection c = connection();
        if (!c.isConnected() || !c.interface())
            return false;
        const QDBusReply<bool> r = c.interface()->isServiceRegistered(name);
        return r.isValid() && r.value();
    }
    GdbusResult call(const QString& path, const QString& method, const QStringList& arguments, int timeoutSeconds = 60)
    {
        return gdbus(m_address, path, method, arguments, timeoutSeconds);
    }
    GdbusResult get(const QString& name, const QString& path = QStringLiteral("/Application"))
    {
        return call(path, QStringLiteral("GetProperty"), {name});
    }
    GdbusResult set(const QString& name, const QString& gvariantValue, const QString& path = QStringLiteral("/Application"))
    {
        return call(path, QStringLiteral("SetProperty"), {name, QLatin1Char('<') + gvariantValue + QLatin1Char('>')});
    }
    GdbusResult invoke(const QString& member, const QStringList& texts = {},
                       const QString& path = QStringLiteral("/Application"))
    {
        return call(path, QStringLiteral("Invoke"), {member, gvArgs(texts)});
    }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    bool m_connected = false;
};

inline bool dbusDaemonAvailable() { return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() &&
                                          !QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty(); }

// The application object in this process with the automation server's hooks.
class AutomationAppTest : public ShellAppTest {
protected:
    void SetUp() override
    {
        ShellAppTest::SetUp();
        // No bus unless a test asks for one: the shared session bus is none of our business.
        shell::setAutomationConnection(QDBusConnection(QStringLiteral("orbi-no-bus")));
        shell::INSTALLACTIVEXSERVER();
        shell::clearPointImportJournal();
        // the activation file of an earlier test of this process
        automation::removeActivationFile(shell::kProgId);
    }
    void TearDown() override
    {
        shell::UNINSTALLACTIVEXSERVER();
        shell::resetAutomationConnection();
        ShellAppTest::TearDown();
    }

    // Runs START; `atLoop` runs in the running program, which then ends as a client's QUIT ends it.
    void runStart(shell::TSRZELVI& app, const std::function<void(shell::TSRZELVI&)>& atLoop)
    {
        app.setStepJournal([&](const QString& step) {
            if (step == QLatin1String("MESSAGELOOP")) {
                if (atLoop)
                    atLoop(app);
                QTimer::singleShot(0, &app, [&app] { app.QUIT(); });
            }
        });
        app.START();
        app.setStepJournal({});
    }

    static automation::DispatchPtr applicationOf(shell::TSRZELVI& app)
    {
        auto* component = qobject_cast<shell::TSRZELVICOMPONENT*>(app.COMCOMPONENT());
        return component ? component->applicationDispatch() : automation::DispatchPtr();
    }

    // The HKEY_CLASSES_ROOT keys of the registration that exist.
    static QStringList registeredKeys(const QString& modulePath)
    {
        QStringList keys;
        for (const QString& key : shell::REGISTRATIONKEYS(modulePath))
            if (registry::keyExists(registry::Hive::ClassesRoot, key))
                keys << key;
        return keys;
    }
};

// A temporary installation with the real program.
class ProgramInstallation {
public:
    // `folder`: where the installation lies below the temporary root ("PLANUNG").
    bool create(const QString& folder = QStringLiteral("PLANUNG"), const QString& programName = QStringLiteral("opnt14"))
    {
        // Below the build folder: the program is linked, not copied, and a hard link needs the
        // same file system.
        m_root = std::make_unique<QTemporaryDir>(QStringLiteral(ORBI_BINARY_DIR "/tests/automation-XXXXXX"));
        if (!m_root->isValid())
            return false;
        m_folder = folder;
        QDir root(m_root->path());
        for (const char* sub : {"DBK", "SYS", "PRG", "GFK", "USR", "MNU", "DGM", "HLP"})
            if (!root.mkpath(folder + QLatin1Char('/') + QLatin1String(sub)))
                return false;
        m_program = dbk() + QLatin1Char('/') + programName;
        const QString built = QStringLiteral(ORBI_BINARY_DIR "/tests/opnt14-scripted");
        if (::link(QFile::encodeName(built).constData(), QFile::encodeName(m_program).constData()) != 0
            && !QFile::copy(built, m_program))
            return false;
        QFile::setPermissions(m_program, QFile::permissions(built));
        QString error;
        if (!core::WRITEDICTIONARY(dbk(), &error) || !maker::WRITEDEMOCODETABLES(dbk(), nullptr, &error))
            return false;
        return writeHostFile(hostPath(QStringLiteral("SYS/VERSION.DAT")), "DEMO 010203")
               && writeHostFile(hostPath(QStringLiteral("DBK/Orbiplan.INI")),
                                "[System]\r\nLogging=1\r\nLoadMap=0\r\n\r\n[ACAD]\r\nProfil=\r\n");
    }

    // The simulated AutoCAD's program beside the program, started at the start (LoadMap=1).
    bool withSimulatedAutoCAD()
    {
        const QString built = QStringLiteral(ORBI_BINARY_DIR "/bin/acadsim");
        const QString target = dbk() + QStringLiteral("/acadsim");
        if (::link(QFile::encodeName(built).constData(), QFile::encodeName(target).constData()) != 0
            && !QFile::copy(built, target))
            return false;
        QFile::setPermissions(target, QFile::permissions(built));
        return writeHostFile(hostPath(QStringLiteral("DBK/Orbiplan.INI")),
                             "[System]\r\nLogging=1\r\nLoadMap=1\r\n\r\n[ACAD]\r\nProfil=\r\n");
    }

    QString root() const { return m_root->path(); }
    QString dbk() const { return hostPath(QStringLiteral("DBK")); }
    QString hostPath(const QString& rel) const { return m_root->path() + QLatin1Char('/') + m_folder + QLatin1Char('/') + rel; }
    QString program() const { return m_program; }
    // The program's file as the program sees it (drive C: is the temporary root).
    QString virtualProgram() const
    {
        QString rel = m_program.mid(m_root->path().size());
        rel.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return QStringLiteral("C:") + rel;
    }
    QString journalFile() const { return m_root->path() + QStringLiteral("/boxes.txt"); }
    QString scriptFile() const { return m_root->path() + QStringLiteral("/script.txt"); }
    // The hives beside the installation (the folder above DBK).
    QString hkcr() const { return hostPath(QStringLiteral("HKCR.reg")); }

    // The environment of the program (and of the private bus, which hands it to the programs it
    // starts).
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ORBI_DRIVES"), QStringLiteral("C=") + m_root->path());
        env.insert(QStringLiteral("ORBI_HKCU"), m_root->path() + QStringLiteral("/HKCU.reg"));
        env.insert(QStringLiteral("ORBI_UI_JOURNAL"), journalFile());
        env.insert(QStringLiteral("ORBI_UI_SCRIPT"), scriptFile());
        env.remove(QStringLiteral("ORBI_HKLM"));
        // the private bus gives its own address to what it starts; the test's shared one never
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("ORBI_HKCR"));
        return env;
    }

    // The boxes the program showed: "kind|title|text|answer" per line.
    QStringList journal() const
    {
        QStringList out;
        for (const QString& line : QString::fromUtf8(readHostFile(journalFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << line.split(QLatin1Char('\t')).join(QLatin1Char('|'));
        return out;
    }
    // The log lines, without stamp and computer name.
    QStringList logLines() const
    {
        QStringList out;
        const QByteArray bytes = readHostFile(hostPath(QStringLiteral("DBK/") + core::COMPUTERNAME() + QStringLiteral(".LOG")));
        for (QString line : text::decodeTextFile(bytes).text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            out << (tab >= 0 ? line.mid(tab + 1) : line);
        }
        return out;
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;
    QString m_program;
};

// The program run as a process of the test.
class ProgramProcess {
public:
    ~ProgramProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(15000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool start(const ProgramInstallation& installation, const QString& busAddress, const QStringList& arguments = {})
    {
        QProcessEnvironment env = installation.environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(installation.dbk());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(installation.program(), arguments);
        return m_process.waitForStarted(10000);
    }
    // Waits (letting events through) for the end of the process; its exit code, -1 when it did
    // not end in time or crashed.
    int waitForEnd(int milliseconds = 60000)
    {
        if (!waitFor([this] { return m_process.state() == QProcess::NotRunning; }, milliseconds))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace orbi::test
