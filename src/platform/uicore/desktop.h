#pragma once
// The desktop's handlers and outside programs, started without waiting for them: a file opens in
// the program the desktop has for its type, a web page in the browser, a mail link in the mail
// program (xdg-open), and a program of the installation runs beside this one. Each is started
// with an argument list; no shell ever sees the address or the arguments, so blanks, quotes and
// ";" stay literal.
//
// Starting returns at once; the GUI thread never waits for the started program. How it went
// arrives later through the event loop: a program that cannot be started, or that ends with a
// failure while it is watched (its first seconds), runs the caller's failure part, which tells
// the user. A program still running after that belongs to the user; how it ends is not told.
#include "platform/base/service.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

namespace orbi::ui {

// How long a started program is watched for a failure.
inline constexpr std::chrono::seconds kStartWatch{15};

// Starts the program with the arguments in the working directory (empty: the current one).
// failed receives a German reason ("Das Programm ... lässt sich nicht starten.") when the program
// cannot be started or ends with a failure (a crash, an exit code other than 0) within `watch`;
// it runs on the event loop's thread, possibly before this returns.
void startWatched(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                  std::function<void(const QString& reason)> failed,
                  std::chrono::milliseconds watch = kStartWatch);

// The opener hands an address to the desktop and reports how it went: opened(true) when the
// desktop took it, opened(false) when it did not; at once or later, never blocking.
using DesktopOpener = std::function<void(const QUrl& url, std::function<void(bool opened)> opened)>;
// The opener in force. Empty: the desktop's own, the program desktopOpenerProgram() started on
// the address (a local file as its path). Tests replace it for their scope.
Service<DesktopOpener>& desktopOpener();
// The program of the desktop's own opener ("xdg-open").
Service<QString>& desktopOpenerProgram();

// Hands the address to the desktop; failed runs when the desktop cannot open it.
void openOnDesktop(const QUrl& url, std::function<void()> failed);
// A file (host path) the user knows as shownName (its Windows-form path): when the desktop cannot
// open it, a warning box titled title names the file.
void openFileOnDesktop(const QString& hostPath, const QString& shownName, const QString& title);
// The text of that box; for a CHM file it names the Debian package of a viewer.
QString cannotOpenFileText(const QString& shownName);
// The Debian package whose viewer opens compiled HTML help (".CHM") on the desktop.
inline constexpr char kChmViewerPackage[] = "kchmviewer";

} // namespace orbi::ui
