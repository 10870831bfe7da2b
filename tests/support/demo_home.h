#pragma once
// A home folder of its own holding the demo installation the demo tool makes, as a newcomer's
// "scripts/run" makes it: the folder lies below the build folder, so that the program can be
// linked into the installation instead of copied.
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

namespace orbi::test {

class DemoHome {
public:
    DemoHome() : m_dir(QStringLiteral(ORBI_BINARY_DIR "/tests/demo-home-XXXXXX")) {}

    bool isValid() const { return m_dir.isValid(); }
    QString home() const { return m_dir.path(); }
    // Host path below the home folder.
    QString path(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }

    // The environment of the programs of this home: its own HOME and configuration, no display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral(".cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char* name : {"ORBI_DRIVES", "ORBI_HKCU", "ORBI_HKLM", "ORBI_HKCR", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        return env;
    }

    // Runs the demo tool for this home: the installation in <home>/<folder>.
    bool prepare(const QString& folder = QStringLiteral("demo"))
    {
        bool ok = false;
        runDemoTool(home(), path(folder), &ok);
        return ok;
    }

    // The demo tool for a home (its drive C:), making the installation in the target folder;
    // what it printed. A failure fails the running test.
    static QString runDemoTool(const QString& home, const QString& target, bool* ok = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORBI_BINARY_DIR "/bin/orbi-demo"), {target});
        const bool done = p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!done)
            ADD_FAILURE() << "demo tool: " << p.readAllStandardError().toStdString();
        if (ok)
            *ok = done;
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Puts the program with a walker and a box script in place of a person (opnt14-scripted) where
    // the installation's program stands: linked when the file system allows it, else copied.
    bool installScriptedProgram(const QString& folder = QStringLiteral("demo")) const
    {
        const QString program = path(folder + QStringLiteral("/DBK/opnt14"));
        const QString built = QStringLiteral(ORBI_BINARY_DIR "/tests/opnt14-scripted");
        if (!QFile::remove(program))
            return false;
        if (::link(QFile::encodeName(built).constData(), QFile::encodeName(program).constData()) == 0)
            return true;
        return QFile::copy(built, program) && QFile::setPermissions(program, QFile::permissions(built));
    }

private:
    QTemporaryDir m_dir;
};

} // namespace orbi::test
