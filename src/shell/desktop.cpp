#include "shell/desktop.h"

#include "platform/ui/uiservice.h"
#include "platform/uicore/desktop.h"
#include "platform/vfs/vfs.h"

#include <QFileInfo>

namespace orbi::shell {

Service<DesktopOpener>& desktopOpener()
{
    static Service<DesktopOpener> slot;
    return slot;
}

bool OPENDESKTOPURL(const QUrl& url, std::function<void()> failed)
{
    if (!url.isValid() || url.isEmpty()) {
        if (failed)
            failed();
        return false;
    }
    if (desktopOpener().get()) {
        const bool opened = desktopOpener().get()(url);
        if (!opened && failed)
            failed();
        return opened;
    }
    ui::openOnDesktop(url, std::move(failed));
    // True means only that the request was passed on; a later failure arrives through failed
    // alone.
    return true;
}

bool OPENDESKTOPFILE(const QString& virtualPath, const QString& title)
{
    const std::optional<QString> host = vfs::toHost(virtualPath);
    if (!host || !QFileInfo(*host).isFile())
        return false;
    // The lambda copies both strings because it can run after this function has returned.
    return OPENDESKTOPURL(QUrl::fromLocalFile(*host),
                          [virtualPath, title] { ui::warningBox(nullptr, title, ui::cannotOpenFileText(virtualPath)); });
}

} // namespace orbi::shell
