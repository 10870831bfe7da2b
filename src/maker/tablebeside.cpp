#include "maker/tablebeside.h"

#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orbi::maker {

Service<std::function<void(const QString& hostPath)>>& beforeTablePlaced()
{
    static Service<std::function<void(const QString& hostPath)>> slot;
    return slot;
}

namespace {

constexpr const char* kBuildPrefix = ".table-";

// A build folder's lock, held from its making until it goes.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool take(const QString& folder)
    {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }

private:
    int m_fd = -1;
};

// Calls found(host path) for every build folder of a host folder, with whether its lock is held.
template <typename Found>
void forEachBuild(const QString& hostFolder, Found&& found)
{
    const QDir dir(hostFolder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!name.startsWith(QLatin1String(kBuildPrefix)))
            continue;
        const QString path = dir.filePath(name);
        FolderLock lock;
        const bool free = lock.take(path);
        found(path, !free);
    }
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool fail(QString* error, std::optional<xbase::Error>* cause, const QString& text, xbase::Error why)
{
    if (cause)
        cause->emplace(std::move(why));
    return fail(error, text);
}

} // namespace

bool BUILDTABLEBESIDE(const QString& hostPath, const std::function<void(const QString& tempTable)>& build, QString* error,
                      std::optional<xbase::Error>* cause, xbase::File* hold)
{
    const QFileInfo target(hostPath);
    const QString dir = target.absolutePath();
    std::error_code madeDir;
    std::filesystem::create_directories(QFile::encodeName(dir).toStdString(), madeDir);
    if (madeDir)
        return fail(error, cause, QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(dir),
                    xbase::Error(xbase::EG_CREATE, QStringLiteral("Create error: the folder cannot be made"), hostPath,
                                 madeDir.value()));
    // Let go of after the folder went (declared before it).
    FolderLock lock;
    errno = 0;
    QTemporaryDir work(dir + QStringLiteral("/") + QLatin1String(kBuildPrefix) + QStringLiteral("XXXXXX"));
    if (!work.isValid() || !lock.take(work.path()))
        return fail(error, cause, QStringLiteral("Arbeitsordner in %1 kann nicht angelegt werden").arg(dir),
                    xbase::Error(xbase::EG_CREATE, QStringLiteral("Create error: no work folder beside the table"), hostPath,
                                 errno));
    const QString tempTable = work.filePath(target.fileName());
    const auto letGo = qScopeGuard([&] {
        if (hold && hold->isOpen() && !QFileInfo::exists(hostPath))
            hold->close();
    });
    try {
        build(tempTable);
        if (hold && QFileInfo::exists(tempTable))
            xbase::holdAlone(*hold, tempTable);
    } catch (const xbase::Error& e) {
        // A file of the work folder (or of a folder the engine made in it) is named as it would
        // have been at its place; an error that names no file concerns the table being built.
        const QString& file = e.fileName();
        const QString shown = file.isEmpty() ? hostPath
            : file.startsWith(work.path() + QLatin1Char('/'))
            ? dir + QLatin1Char('/') + QFileInfo(file).fileName()
            : file;
        xbase::Error why(e.genCode(), e.description(), shown, e.osCode());
        why.atRecord(e.record());
        return fail(error, cause, e.description(), std::move(why));
    }
    if (!QFileInfo::exists(tempTable))
        return fail(error, cause, QStringLiteral("%1 wurde nicht erzeugt").arg(target.fileName()),
                    xbase::Error(xbase::EG_CREATE, QStringLiteral("Create error: the table was not made"), hostPath));
    // A table another workstation put there meanwhile is theirs: kept; a caller that holds its
    // new table wants its own.
    const auto appeared = [&] {
        if (hold)
            hold->close();
        return hold ? fail(error, cause, QStringLiteral("%1 ist bereits vorhanden").arg(hostPath),
                           xbase::Error(xbase::EG_CREATE, QStringLiteral("Create error: the table exists"), hostPath, EEXIST))
                    : true;
    };
    if (target.exists())
        return appeared();
    const QString base = target.completeBaseName();
    for (const QString& name : QDir(work.path()).entryList(QDir::Files)) {
        if (name == target.fileName() || QFileInfo(name).completeBaseName().compare(base, Qt::CaseInsensitive) != 0)
            continue;
        // A companion (memo, index) of an earlier table without its table file is replaced.
        if (std::rename(QFile::encodeName(work.filePath(name)).constData(),
                        QFile::encodeName(dir + QLatin1Char('/') + name).constData())
            != 0)
            return fail(error, cause, QStringLiteral("%1 kann nicht nach %2 verschoben werden").arg(name, dir),
                        xbase::Error(xbase::EG_WRITE, QStringLiteral("Write error"), dir + QLatin1Char('/') + name, errno));
    }
    if (const auto& seam = beforeTablePlaced().get())
        seam(hostPath);
    // Only into a place that is still empty at this very moment: a table another workstation put
    // there since the check above is theirs and stays.
    const int err = vfs::renameHostNoReplace(tempTable, hostPath);
    if (err == EEXIST)
        return appeared();
    if (err != 0)
        return fail(error, cause, QStringLiteral("%1 kann nicht geschrieben werden").arg(hostPath),
                    xbase::Error(xbase::EG_WRITE, QStringLiteral("Write error"), hostPath, err));
    xbase::fsyncDirectoryOf(hostPath);
    return true;
}

bool CREATETABLEBESIDE(const QString& hostPath, const xbase::Structure& structure, const QList<TABLEORDER>& orders,
                       QString* error)
{
    return BUILDTABLEBESIDE(
        hostPath,
        [&](const QString& tempTable) {
            xbase::Table::create(tempTable, structure, xbase::Driver::DBFCDX);
            xbase::OpenOptions options;
            options.shared = false;
            std::unique_ptr<xbase::Table> table = xbase::Table::open(tempTable, options);
            for (const TABLEORDER& order : orders)
                table->createOrder(order.name, QString(), order.key);
            table->close();
        },
        error);
}

QStringList REMOVEENDEDBUILDS(const QString& hostFolder)
{
    QStringList removed;
    forEachBuild(hostFolder, [&](const QString& path, bool held) {
        // Removed under its lock: no build begins in a folder that is going.
        if (!held && QDir(path).removeRecursively())
            removed << path;
    });
    return removed;
}

bool BUILDSINPROGRESS(const QString& hostFolder)
{
    bool any = false;
    forEachBuild(hostFolder, [&](const QString&, bool held) { any = any || held; });
    return any;
}

} // namespace orbi::maker
