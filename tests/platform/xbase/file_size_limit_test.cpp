// A file size limit (ulimit -f, prlimit --fsize) ends no program that uses the table engine: with
// SIGXFSZ at its default, as a shell starts a program, the write past the limit is the write
// error naming the file, and the same call goes through once the limit is lifted.
#include "stopped_writer.h"

#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orbi::xbase;

namespace {

struct ToolRun {
    int signal = 0; // that ended it, 0 when it exited
    int code = -1;
    QString output;
};

// xbase-tool with args, under a limit of `limit` bytes on the files it writes (0: none).
ToolRun runTool(const QStringList& args, rlim_t limit)
{
    const QByteArray tool = ORBI_BINARY_DIR "/bin/xbase-tool";
    std::vector<QByteArray> bytes{tool};
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    ToolRun run;
    int fds[2];
    if (::pipe(fds) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        // as a shell leaves it: the test process itself ignores the signal (the engine does)
        std::signal(SIGXFSZ, SIG_DFL);
        if (limit != 0) {
            struct rlimit rl;
            ::getrlimit(RLIMIT_FSIZE, &rl);
            rl.rlim_cur = limit;
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
                ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    run.output = QString::fromUtf8(xbt::drain(fds[0]));
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

class FileSizeLimitTest : public ::testing::TestWithParam<Driver> {};

// xbase-tool rebuilds the orders of a table whose index is larger than the limit: the write past
// it is the write error (EFBIG) naming the index, the tool ends as after any error, and the same
// command works once the limit is lifted.
TEST_P(FileSizeLimitTest, AToolGetsTheWriteErrorAndTheSameCommandWorksOnceTheLimitIsLifted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const xbt::IntentTable table(dir.path(), GetParam(), 600);
    const QString index = xbt::partFile(dir.path(), GetParam(), xbt::Part::Index);
    const qint64 indexSize = QFileInfo(index).size();
    ASSERT_GT(indexSize, 8192);
    QStringList args{QStringLiteral("reindex"), table.path()};
    if (GetParam() == Driver::DBFNTX)
        args << dir.filePath(QStringLiteral("NAME.NTX")) << dir.filePath(QStringLiteral("NR.NTX"));

    const ToolRun limited = runTool(args, 8192);
    EXPECT_EQ(limited.signal, 0) << "ended by signal " << limited.signal;
    EXPECT_EQ(limited.code, 3) << limited.output.toStdString();
    EXPECT_TRUE(limited.output.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << limited.output.toStdString();
    EXPECT_TRUE(limited.output.contains(dir.path())) << limited.output.toStdString();

    const ToolRun lifted = runTool(args, 0);
    EXPECT_EQ(lifted.code, 0) << lifted.output.toStdString();
    EXPECT_EQ(lifted.output.trimmed(), QStringLiteral("reindexed"));
    QStringList check{QStringLiteral("check"), table.path()};
    check << args.mid(2);
    const ToolRun checked = runTool(check, 0);
    EXPECT_EQ(checked.code, 0) << checked.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drivers, FileSizeLimitTest, ::testing::Values(Driver::DBFCDX, Driver::DBFNTX),
                         [](const auto& info) { return std::string(info.param == Driver::DBFCDX ? "CDX" : "NTX"); });

} // namespace
