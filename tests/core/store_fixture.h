#pragma once
// The private installation of the core tests (core_fixture.h) with what the project-store tests
// share: copies of the shared table fixtures in the work directory, table access on host paths
// and the release of the store's hooks after each test.
#include "core_fixture.h"

#include "core/dbStructure.h"
#include "core/dbzaehler.h"
#include "core/fun_ChkDB.h"
#include "core/services.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orbi::test {

// Starts one test of this program in a process of its own (a fresh copy of the program, as a
// second user's would be), with extra environment variables. Disabled tests named
// "StoreChild.DISABLED_..." do the work there; they skip when started normally.
inline pid_t startChildTest(const char* testName, const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env = extraEnv;
    // The child runs its one test whatever share of the suite the parent runs.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) != 0 && std::strncmp(*e, "GTEST_SHARD_INDEX=", 18) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = std::string("--gtest_filter=") + testName;
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string exe = "/proc/self/exe";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child's own test report would only clutter the parent's.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, 1);
        ::execve(exe.c_str(), argv, envp.data());
        ::_exit(127);
    }
    return pid;
}

inline int waitChildTest(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The private installation a child test works in: drive C: is the folder the parent passes.
inline bool enterChildInstallation()
{
    const QByteArray dir = qgetenv("ORBI_STORE_CHILD_DIR");
    if (dir.isEmpty())
        return false;
    vfs::resetToDefaults();
    vfs::setDrive('C', QString::fromLocal8Bit(dir));
    core::SETPROGRAMFILE(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14"));
    vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\DBK\\"));
    xbase::Table::setHideDeleted(true);
    return true;
}

class StoreTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        xbase::Table::setHideDeleted(true); // the program's table default
        overrides().patch(core::services(), [this](core::Services& s) { s.statusText = [this](const QString& t) { m_status << t; }; });
        overrides().onEnd([] { core::DBAUTOINC::setLockTimeoutMs(30000); });
    }

    // Host path of a file of the work directory C:\PLANUNG\DBK\.
    QString dbk(const QString& name) const { return host("PLANUNG/DBK/") + name; }
    QString dbk(const char* name) const { return dbk(QString::fromUtf8(name)); }

    // Copies the files of a shared fixture folder into the work directory (writable copies).
    void copyFixture(const char* folder, const QStringList& files, const QString& prefix = QString())
    {
        for (const QString& f : files) {
            const QString from = fixturesDir() + QStringLiteral("/dbf/") + QLatin1String(folder) + QLatin1Char('/') + f;
            const QString to = dbk(prefix + f);
            QFile::remove(to);
            ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }

    static std::unique_ptr<xbase::Table> open(const QString& hostPath, bool shared = true,
                                              xbase::Driver driver = xbase::Driver::DBFCDX)
    {
        xbase::OpenOptions o;
        o.shared = shared;
        o.driver = driver;
        return xbase::Table::open(hostPath, o);
    }

    // The dictionary delivered with the installation, in the work directory.
    void writeDictionary(const QList<core::DICTIONARYTABLE>& content = core::DICTIONARYCONTENT())
    {
        QString error;
        ASSERT_TRUE(core::WRITEDICTIONARY(host("PLANUNG/DBK"), &error, content)) << error.toStdString();
    }

    // Start-up globals with the counter table of the work directory.
    void startGlobals()
    {
        core::INSTALLDBZAEHLER();
        core::INITGLOBALS();
        ASSERT_NE(core::DBZAEHLEROBJECT(), nullptr);
    }

    // Runs a child test on this installation and waits for it.
    int runChildTest(const char* testName, const std::vector<std::string>& extraEnv = {})
    {
        std::vector<std::string> env = extraEnv;
        env.push_back("ORBI_STORE_CHILD_DIR=" + m_installation.root().toStdString());
        return waitChildTest(startChildTest(testName, env));
    }

    QStringList m_status;
};

} // namespace orbi::test
