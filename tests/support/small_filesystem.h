#pragma once
// A real full disk for the tests: a file system of its own, small enough to fill at once.
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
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

} // namespace orbi::test
