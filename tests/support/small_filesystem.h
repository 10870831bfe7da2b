#pragma once
// A real full disk for the tests: a file system of its own, small enough to fill at once.
#include <QFile>
#include <QString>

#include <cerrno>
#include <exception>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbi::test {

// A file system of its own, of `kib` KiB, mounted at `at` in a mount namespace of this process
// (as root, or in a user namespace where the system allows one): false where neither can be had.
// For a child process: the namespace is the process's.
inline bool mountSmallFileSystem(const QString& at, int kib)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        const auto put = [](const char* file, const QByteArray& text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && ::write(fd, text.constData(), static_cast<std::size_t>(text.size())) == text.size();
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1")
            || !put("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
            return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    return ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, options.constData()) == 0;
}

// Fills the file system that `file` is to be in with that file; false where it cannot be made.
inline bool fillDisk(const QString& file)
{
    QFile fill(file);
    if (!fill.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'x');
    while (fill.write(block) == block.size() && fill.flush()) {
    }
    return true;
}

// Runs `work` in a child process on a file system of its own of `kib` KiB mounted at `at` (the
// mount namespace stays the child's) and gives back what it said: "failed: ..." for what it threw,
// "ended abnormally" where it did not come back; nothing where no such file system can be had.
inline std::optional<QString> onSmallFileSystem(const QString& at, int kib, const std::function<QString()>& work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("failed: no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray said = "skip";
        try {
            if (mountSmallFileSystem(at, kib))
                said = "ran\n" + work().toUtf8();
        } catch (const std::exception& e) {
            said = QByteArray("ran\nfailed: ") + e.what();
        }
        (void)!::write(fds[1], said.constData(), static_cast<std::size_t>(said.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        got.append(buf, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status))
        return QStringLiteral("ended abnormally: ") + QString::fromUtf8(got);
    if (got == "skip")
        return std::nullopt;
    return QString::fromUtf8(got.mid(4));
}

} // namespace orbi::test
