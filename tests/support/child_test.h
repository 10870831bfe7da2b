#pragma once
// Tests that need a process of their own: a fresh copy of the test program runs one disabled test
// (a second user's program, or one that is killed in the middle of its work) on the installation
// of the parent.
#include "core/funApp.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orbi::test {

// Starts one test of this program in a process of its own (a fresh copy of the program, as a
// second user's would be), with extra environment variables. Disabled tests (a suite named
// "...Child", "DISABLED_..." cases) do the work there; they skip when started normally.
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

} // namespace orbi::test
