#pragma once
// The desktop's handlers: files open in their registered viewer, web pages in the browser, mail
// links in the mail program. The address travels as data to the desktop (xdg-open behind
// QDesktopServices); no shell ever sees it, so blanks, quotes and ";" stay literal.
#include "platform/base/service.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace orbi::shell {

// True when the desktop accepted the request.
bool OPENDESKTOPURL(const QUrl& url);
// A file given as a virtual path ("C:\PLAN\SYS\BAUGB.CHM"); false when it does not exist or its
// drive is not mapped.
bool OPENDESKTOPFILE(const QString& virtualPath);

// Replaces the desktop (tests record the requests); empty: the desktop's own handler.
using DesktopOpener = std::function<bool(const QUrl& url)>;
Service<DesktopOpener>& desktopOpener();

} // namespace orbi::shell
