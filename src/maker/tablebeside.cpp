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

} // namespace

bool BUILDTABLEBESIDE(const QString& hostPath, const std::function<void(const QString& tempTable)>& build, QString* error)
{
    const QFileInfo target(hostPath);
    const QString dir = target.absolutePath();
    if (!QDir().mkpath(dir))
        return fail(error, QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(dir));
    QTemporaryDir work(dir + QStringLiteral("/.table-XXXXXX"));
    if (!work.isValid())
        return fail(error, QStringLiteral("Arbeitsordner in %1 kann nicht angelegt werden").arg(dir));
    const QString tempTable = work.filePath(target.fileName());
    try {
        build(tempTable);
    } catch (const xbase::Error& e) {
        return fail(error, e.description());
    }
    if (!QFileInfo::exists(tempTable))
        return fail(error, QStringLiteral("%1 wurde nicht erzeugt").arg(target.fileName()));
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
            return fail(error, QStringLiteral("%1 kann nicht nach %2 verschoben werden").arg(name, dir));
    }
    if (const auto& seam = beforeTablePlaced().get())
        seam(hostPath);
    // Only into a place that is still empty at this very moment: a table another workstation put
    // there since the check above is theirs and stays.
    const int err = vfs::renameHostNoReplace(tempTable, hostPath);
    if (err == EEXIST)
        return true;
    if (err != 0)
        return fail(error, QStringLiteral("%1 kann nicht geschrieben werden").arg(hostPath));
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
