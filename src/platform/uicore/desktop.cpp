/*
 * Starts outside programs on the event loop and reports a failed start, a crash or a non-zero exit
 * through a callback. Opening a file goes through openOnDesktop, which asks the installed opener
 * first and otherwise runs the opener program with startWatched; every failure on that road ends
 * in one warning box. The opener and the program's name are process-wide slots that are read anew
 * at each call. The watch needs a running event loop in the calling thread, because the later
 * outcome arrives as a signal.
 */
#include "platform/uicore/desktop.h"

#include "platform/uicore/uiservice.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <memory>

namespace orbi::ui {

void startWatched(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                  std::function<void(const QString& reason)> failed, std::chrono::milliseconds watch)
{
    // Without a parent: the process object goes when the program has ended. A program that still
    // runs when this one quits keeps running (an owner would kill it on its way out).
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    // Nobody reads the program's output here, so it goes to the null device instead of piling up
    // in the process object; its error output is forwarded to this program's own.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardInputFile(QProcess::nullDevice());

    // State shared by the two handlers below. They hold it through a shared_ptr, so it lives as
    // long as their connections, which end with the process object.
    struct Watch {
        QElapsedTimer since;
        std::chrono::milliseconds limit;
        std::function<void(const QString&)> failed;
        bool told = false;
        void tell(const QString& reason)
        {
            if (told || !failed)
                return;
            told = true;
            // With the default watch of 15 s, an exit with code 1 after 3 s is told, the same exit
            // after 20 s is not.
            if (since.hasExpired(limit.count()))
                return; // the user's program now, however it ends
            failed(reason);
        }
    };
    auto state = std::make_shared<Watch>();
    state->since.start();
    state->limit = watch;
    state->failed = std::move(failed);
    const QString name = QFileInfo(program).fileName();

    QObject::connect(process, &QProcess::errorOccurred, process, [process, state, name](QProcess::ProcessError error) {
        // A program that failed to start sends no finished signal, so this handler must also
        // delete the process object. For the other errors the object has to stay.
        if (error != QProcess::FailedToStart)
            return; // a crash arrives with finished
        state->tell(QStringLiteral("Das Programm %1 lässt sich nicht starten.").arg(name));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, state, name](int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::CrashExit)
                             state->tell(QStringLiteral("Das Programm %1 ist abgestürzt.").arg(name));
                         else if (exitCode != 0)
                             state->tell(QStringLiteral("Das Programm %1 wurde mit dem Fehlercode %2 beendet.")
                                             .arg(name)
                                             .arg(exitCode));
                         process->deleteLater();
                     });
    // Comes after both connections, since a failed start may already be reported from inside this
    // call.
    process->start();
}

Service<DesktopOpener>& desktopOpener()
{
    static Service<DesktopOpener> slot;
    return slot;
}

Service<QString>& desktopOpenerProgram()
{
    static Service<QString> slot(QStringLiteral("xdg-open"));
    return slot;
}

void openOnDesktop(const QUrl& url, std::function<void()> failed)
{
    // Turns the opener's yes or no into the caller's failure part; success stays silent, and an
    // empty callback is allowed.
    auto onOutcome = [failed = std::move(failed)](bool opened) {
        if (!opened && failed)
            failed();
    };
    if (!url.isValid() || url.isEmpty()) {
        onOutcome(false);
        return;
    }
    if (const DesktopOpener& opener = desktopOpener().get()) {
        opener(url, std::move(onOutcome));
        return;
    }
    const QString address = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    startWatched(desktopOpenerProgram().get(), {address}, {}, [onOutcome](const QString&) { onOutcome(false); });
}

// The package hint is filled in before it is appended, so a "%1" within the file name stays as it
// is.
QString cannotOpenFileText(const QString& shownName)
{
    QString text = QStringLiteral("Ich konnte die Datei\r\n%1\r\nnicht öffnen.\r\n"
                                  "Auf diesem Rechner ist kein Programm eingerichtet, das sie öffnet.")
                       .arg(shownName);
    // The help and the law texts come as compiled HTML help, for which a fresh Debian has no
    // viewer: the planner learns which package brings one.
    if (shownName.trimmed().endsWith(QLatin1String(".CHM"), Qt::CaseInsensitive))
        text += QStringLiteral("\r\nHilfe- und Gesetzestexte im CHM-Format öffnet der Betrachter aus dem "
                               "Debian-Paket \"%1\":\r\nsudo apt install %1")
                    .arg(QLatin1String(kChmViewerPackage));
    return text;
}

void openFileOnDesktop(const QString& hostPath, const QString& shownName, const QString& title)
{
    openOnDesktop(QUrl::fromLocalFile(hostPath),
                  [shownName, title] { warningBox(nullptr, title, cannotOpenFileText(shownName)); });
}

} // namespace orbi::ui
