/*
 * Copies files into a directory, deletes a file after a question, and starts the desktop's program
 * for a type of file. Paths are handled in the virtual, backslashed form; a source given as a host
 * path is converted first, and the host form of a path serves to read a file's size, time and
 * identity. Failed copies and deletions are reported to the user here, so callers only evaluate
 * the result. A failed program start is merely returned as false, and the caller has to tell the
 * user.
 */
#include "projects/pmfiles.h"

#include "core/funApp.h"
#include "maker/startextern.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <algorithm>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>

namespace orbi::shell {

namespace {

// "<name>, <size> Bytes\r\n<date>, <time>" of an existing file (host path).
QString describe(const QString& shownName, const QString& hostPath)
{
    // An empty host path does not fail: the size reads 0, and date and time stay blank.
    const QFileInfo info(hostPath);
    const QDateTime changed = info.lastModified();
    return shownName + QStringLiteral(", ") + QString::number(info.size()) + QStringLiteral(" Bytes") + QStringLiteral("\r\n")
           + changed.date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(", ")
           + changed.time().toString(QStringLiteral("hh:mm:ss"));
}

QString withBackslash(QString directory)
{
    // A blank directory stays blank instead of turning into a lone backslash, which would mean a
    // root. "P:\Plans" becomes "P:\Plans\", and a path that already ends that way is unchanged.
    directory = directory.trimmed();
    if (!directory.isEmpty() && !directory.endsWith(QLatin1Char('\\')))
        directory += QLatin1Char('\\');
    return directory;
}

void reportCopyFailure(QWidget* owner, const QString& source, const QString& target, const QString& why)
{
    QString text = QStringLiteral("Die Datei\r\n") + source + QStringLiteral("\r\nkonnte nicht nach\r\n") + target
                   + QStringLiteral("\r\nkopiert werden!");
    if (!why.isEmpty())
        text += QStringLiteral("\r\n") + why;
    ui::warningBox(owner, QStringLiteral("Datei kopieren"), text);
}

} // namespace

// ---- copying in -----------------------------------------------------------------------------------

QString PMOVERWRITETEXT(const QString& targetName, const QString& target, const QString& source)
{
    const std::optional<QString> targetHost = vfs::toHost(target);
    const std::optional<QString> sourceHost = vfs::toHost(source);
    QString text = core::GETRESSTRING(QStringLiteral("Datei %text1% mit Datei %text2% überschreiben?"), 61003);
    // The target comes first in the question and the source second; PMCOPYFILEIN passes the
    // target's bare name but the source's full path, so the user can see where the new file comes
    // from.
    text.replace(QStringLiteral("%text1%"), QStringLiteral("\r\n\r\n") + describe(targetName, targetHost.value_or(QString()))
                                                + QStringLiteral("\r\n\r\n"));
    text.replace(QStringLiteral("%text2%"),
                 QStringLiteral("\r\n") + describe(source, sourceHost.value_or(QString())) + QStringLiteral("\r\n\r\n"));
    return text;
}

PMCopyResult PMCOPYFILEIN(QWidget* owner, const QString& source, const QString& directory)
{
    QString from = source.trimmed();
    // A leading slash marks a host path. It can only be used if it lies under a connected drive;
    // otherwise there is no virtual name to copy from.
    if (from.startsWith(QLatin1Char('/'))) {
        const std::optional<QString> virt = vfs::toVirtual(from);
        if (!virt) {
            reportCopyFailure(owner, from, withBackslash(directory),
                              QStringLiteral("Der Ordner der Datei liegt auf keinem verbundenen Laufwerk."));
            return PMCopyResult::Failed;
        }
        from = *virt;
    }
    from = vfs::absolute(from);
    const QString name = vfs::fileNameOf(from);
    const QString target = withBackslash(directory) + name;
    // Checked only after the target is put together, so that the report can show it as far as it
    // is known.
    if (name.isEmpty() || directory.trimmed().isEmpty()) {
        reportCopyFailure(owner, from, target, QString());
        return PMCopyResult::Failed;
    }

    const std::optional<QString> fromHost = vfs::toHost(from);
    const std::optional<QString> targetHost = vfs::toHost(target);
    if (fromHost && targetHost && vfs::exists(target)) {
        // A file dropped from the page's own directory is already there: copying it onto itself
        // would only risk it.
        const QFileInfo a(*fromHost), b(*targetHost);
        // Canonical paths resolve links, so two spellings of one file are recognised as the same.
        // A missing file has an empty canonical path, and the test for existence keeps two empty
        // ones from counting as equal.
        if (a.exists() && a.canonicalFilePath() == b.canonicalFilePath())
            return PMCopyResult::Same;
        const int answer = ui::messageBox(owner, core::GETRESSTRING(QStringLiteral("Datei überschreiben?"), 61004),
                                          PMOVERWRITETEXT(name, target, from), ui::mb::YESNO | ui::mb::ICONWARNING);
        // Anything but Yes, including a closed box, leaves the target untouched.
        if (answer != ui::id::YES)
            return PMCopyResult::Declined;
    }
    // The copy goes to a temporary name beside the target first: a failure leaves the target as
    // it was.
    if (!vfs::copyFile(from, target, true)) {
        reportCopyFailure(owner, from, target, vfs::lastError());
        return PMCopyResult::Failed;
    }
    return PMCopyResult::Copied;
}

// One file that is declined, already there or failed does not stop the others, and it is not
// counted. Of four sources with one of each kind and one copied, the result is 1; 0 therefore does
// not have to mean an error.
int PMCOPYFILESIN(QWidget* owner, const QStringList& sources, const QString& directory)
{
    int copied = 0;
    for (const QString& source : sources)
        if (PMCOPYFILEIN(owner, source, directory) == PMCopyResult::Copied)
            ++copied;
    return copied;
}

// ---- deleting -------------------------------------------------------------------------------------

bool PMDELETEFILE(QWidget* owner, const QString& fullName, const QString& title, const QString& question)
{
    // No is the default button, so a hasty Enter deletes nothing. False stands for a refusal as
    // well as for a failure, and the failure has been reported by then.
    const int answer = ui::messageBox(owner, title, question, ui::mb::YESNO | ui::mb::ICONQUESTION | ui::mb::DEFBUTTON2);
    if (answer != ui::id::YES)
        return false;
    if (vfs::remove(fullName))
        return true;
    ui::warningBox(owner, title,
                   QStringLiteral("Die Datei\r\n") + fullName + QStringLiteral("\r\nkonnte nicht gelöscht werden!\r\n")
                       + vfs::lastError());
    return false;
}

// ---- the program for a type of file ----------------------------------------------------------------

Service<PMProgramStarter>& programStarter()
{
    // Created on the first call, so it does not depend on the order in which static objects are
    // set up; every caller gets the same slot.
    static Service<PMProgramStarter> slot;
    return slot;
}

bool PMSTARTPROGRAMFOR(const QString& typeName, const QString& directory)
{
    // A registered starter has the last word: if it returns false, the desktop's program is not
    // tried.
    if (programStarter().get())
        return programStarter().get()(typeName, directory);
    return PMSTARTDESKTOPPROGRAM(typeName, directory);
}

bool PMSTARTDESKTOPPROGRAM(const QString& typeName, const QString& directory)
{
    // The type comes from the name alone: nothing is read, and nothing is made in the directory.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(typeName, QMimeDatabase::MatchExtension);
    // The default type is what an unknown extension yields, and it says nothing about a suitable
    // program.
    if (!type.isValid() || type.isDefault())
        return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type.name()});
    // Blocks the caller for up to five seconds. A missing xdg-mime also ends here, because
    // waitForFinished returns false for a process that never started.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return false;
    // The answer is the file name of a desktop entry, such as "viewer.desktop", not a program; the
    // entry still has to be found in the applications directories.
    const QString desktopId = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    if (desktopId.isEmpty())
        return false;
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
    QFile file(entry);
    if (entry.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The Exec line of the desktop entry, without its field codes (%f, %U, ...): the program
    // starts without a document.
    bool inEntry = false;
    // Other groups of the file, such as additional actions, can have Exec lines of their own, so
    // only the main group's line counts.
    QString exec;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            exec = line.mid(5);
            break;
        }
    }
    // Splitting respects quotes, so a program path with spaces stays whole. "viewer --new %U"
    // becomes three parts, %U is dropped, and viewer is started with --new.
    QStringList args = QProcess::splitCommand(exec);
    args.erase(std::remove_if(args.begin(), args.end(),
                              [](const QString& a) { return a.size() == 2 && a.startsWith(QLatin1Char('%')); }),
               args.end());
    // Also covers an entry without an Exec line, and takeFirst() must not be called on an empty
    // list.
    if (args.isEmpty())
        return false;
    const QString program = args.takeFirst();
    if (!maker::StartExtern(program, directory, args)) {
        qWarning().noquote() << "PB_NEU:" << program << maker::StartExternError();
        return false;
    }
    return true;
}

} // namespace orbi::shell
