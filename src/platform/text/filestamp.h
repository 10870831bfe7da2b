#pragma once
// What tells the text-file layers (INI, registry) that another object or process changed a file
// since it was read: device, inode, size and modification time. A rename-into-place changes the
// inode even when size and time happen to match.
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace orbi::text {

struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

inline FileStamp fileStampOf(const QString& path)
{
    FileStamp s;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return s;
}

} // namespace orbi::text
