#include "maker/tablebeside.h"

#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace orbi::maker {

Service<std::function<void(const QString& hostPath)>>& beforeTablePlaced()
{
    static Service<std::function<void(const QString& hostPath)>> slot;
    return slot;
}

namespace {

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
                      std::optional<xbase::Error>* cause)
{
    const QFileInfo target(hostPath);
    const QString dir = target.absolutePath();
    std::error_code madeDir;
    std::filesystem::create_directories(QFile::encodeName(dir).toStdString(), madeDir);
    if (madeDir)
        return fail(error, cause, QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(dir),
                    xbase::Error(xbase::EG_CREATE, QStringLiteral("Create error: the folder cannot be made"), hostPath,
                                 madeDir.value()));
    errno = 0;
    QTemporaryDir work(dir + QStringLiteral("/.table-XXXXXX"));
    if (!work.isValid())
        return fail(error, cause, QStringLiteral("Arbeitsordner in %1 kann nicht angelegt werden").arg(dir),
                    xbase::Error(xbase::EG_CREATE, QStringLiteral("Create error: no work folder beside the table"), hostPath,
                                 errno));
    const QString tempTable = work.filePath(target.fileName());
    try {
        build(tempTable);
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
    if (target.exists())
        return true;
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
        return true;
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

} // namespace orbi::maker
