#include "shell/desktop.h"

#include "platform/vfs/vfs.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace orbi::shell {

Service<DesktopOpener>& desktopOpener()
{
    static Service<DesktopOpener> slot;
    return slot;
}

bool OPENDESKTOPURL(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (desktopOpener().get())
        return desktopOpener().get()(url);
    return QDesktopServices::openUrl(url);
}

bool OPENDESKTOPFILE(const QString& virtualPath)
{
    const std::optional<QString> host = vfs::toHost(virtualPath);
    if (!host || !QFileInfo(*host).isFile())
        return false;
    return OPENDESKTOPURL(QUrl::fromLocalFile(*host));
}

} // namespace orbi::shell
