/*
 * Starts host programs named by virtual Windows paths, host paths or bare names. Both start
 * functions first let prepare settle the program and working folder, and nothing is launched when
 * either is missing. They differ in how a failed launch is reported: StartExtern returns false and
 * keeps the reason for StartExternError, while StartExternWatched hands it to a callback.
 */
#include "maker/startextern.h"

#include "platform/uicore/desktop.h"
#include "platform/vfs/vfs.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace orbi::maker {

namespace {
QString& lastError()
{
    static QString error;
    return error;
}

bool looksVirtual(const QString& path)
{
    // The size test comes first because at(1) needs two characters. "C:\X" passes, "/usr/bin/x"
    // does not.
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}
} // namespace

QString StartExternResolve(const QString& program)
{
    const QString p = program.trimmed();
    if (p.isEmpty())
        return {};
    if (looksVirtual(p) || p.contains(QLatin1Char('\\'))) {
        const auto host = vfs::toHost(p);
        if (host && QFileInfo(*host).isFile())
            return *host;
        // A path that names a folder or drive is final: it never falls back to the PATH search
        // below.
        return {};
    }
    if (p.startsWith(QLatin1Char('/')))
        return QFileInfo(p).isFile() ? p : QString();
    // A bare name: the program folder of the current virtual directory first, as Windows does,
    // then the PATH.
    if (const auto host = vfs::toHost(p); host && QFileInfo(*host).isFile()
        && QFileInfo(*host).isExecutable())
        return *host;
    return QStandardPaths::findExecutable(p);
}

QString StartExternError()
{
    return lastError();
}

namespace {
// The host program and working folder of a start; false (reason in lastError) when either is
// missing.
bool prepare(const QString& program, const QString& directory, QString* host, QString* workDir)
{
    *host = StartExternResolve(program);
    // StartExternResolve only returns an empty string on failure; the reason is recorded here.
    if (host->isEmpty()) {
        lastError() = QStringLiteral("Programm nicht gefunden: %1").arg(program);
        return false;
    }
    const QString dir = directory.trimmed();
    if (!dir.isEmpty()) {
        if (dir.startsWith(QLatin1Char('/'))) {
            *workDir = dir;
        } else if (const auto d = vfs::toHost(dir)) {
            *workDir = *d;
        }
        // workDir is still empty when the virtual path had no host counterpart, which relies on
        // the callers passing in an empty string.
        if (workDir->isEmpty() || !QFileInfo(*workDir).isDir()) {
            lastError() = QStringLiteral("Verzeichnis nicht gefunden: %1").arg(directory);
            return false;
        }
    } else {
        *workDir = QFileInfo(*host).absolutePath();
    }
    return true;
}
} // namespace

bool StartExtern(const QString& program, const QString& directory, const QStringList& arguments,
                 qint64* pid)
{
    QString host, workDir;
    if (!prepare(program, directory, &host, &workDir))
        return false;
    qint64 started = 0;
    if (!QProcess::startDetached(host, arguments, workDir, &started)) {
        lastError() = QStringLiteral("Programm konnte nicht gestartet werden: %1").arg(host);
        return false;
    }
    // Reached only after a successful start, so a failed one leaves the caller's pid untouched.
    if (pid)
        *pid = started;
    lastError().clear();
    return true;
}

bool StartExternWatched(const QString& program, const QString& directory, const QStringList& arguments,
                        std::function<void(const QString& reason)> failed)
{
    QString host, workDir;
    if (!prepare(program, directory, &host, &workDir))
        return false;
    lastError().clear();
    ui::startWatched(host, arguments, workDir, std::move(failed));
    // True means only that program and folder were found; a launch that fails is reported through
    // the callback, not through StartExternError.
    return true;
}

} // namespace orbi::maker
