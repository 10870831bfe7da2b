#include "shell/desktop.h"

#include "platform/vfs/vfs.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace orbi::shell {

namespace {
DesktopOpener& opener()
{
    static DesktopOpener o;
    return o;
}
} // namespace

void setDesktopOpener(DesktopOpener o) { opener() = std::move(o); }

bool OPENDESKTOPURL(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (opener())
        return opener()(url);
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
