#pragma once
// The desktop's handlers: files open in their registered viewer, web pages in the browser, mail
// links in the mail program, through the one desktop opener of the UI service
// (ui::openOnDesktop): the address travels as data, no shell ever sees it, and the GUI never
// waits for the desktop. When the desktop cannot open it, the caller's failure part tells the
// user, at once or a moment later.
#include "platform/base/service.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace orbi::shell {

// Hands the address to the desktop; failed runs when the desktop cannot open it. False when the
// request failed at once (an empty address, a stand-in that refuses).
bool OPENDESKTOPURL(const QUrl& url, std::function<void()> failed = {});
// A file given as a virtual path ("C:\PLAN\SYS\BAUGB.CHM"); false when it does not exist or its
// drive is not mapped. When the desktop cannot open it, a warning box titled title names the file
// by its virtual path.
bool OPENDESKTOPFILE(const QString& virtualPath, const QString& title = QStringLiteral("Datei öffnen"));

// A stand-in for the desktop that answers at once (tests record the requests); empty: the
// desktop opener of the UI service.
using DesktopOpener = std::function<bool(const QUrl& url)>;
Service<DesktopOpener>& desktopOpener();

} // namespace orbi::shell
