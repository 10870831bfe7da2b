/*
 * Works out a new support path as plain text; applying it to AutoCAD is left to the caller.
 * PLACEINSTALLATIONFOLDERS groups the product folders on the path by their root, decides which
 * roots are other installations, takes their folders out and puts the missing wanted ones in
 * front. Comparisons use trimmed upper-case forms, while the result keeps the entries as they were
 * spelt.
 */
#include "autocad/supportpath.h"

#include "platform/vfs/vfs.h"

#include <QHash>
#include <QSet>

namespace orbi::autocad {

namespace {

QString bare(QString folder)
{
    folder = folder.trimmed();
    while (folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    return folder;
}

QString key(const QString& folder) { return bare(folder).toUpper(); }

// "C:\PLAN\SYS" -> root "C:\PLAN", folder "SYS"; false for an entry without a parent.
bool split(const QString& entry, QString* root, QString* folder)
{
    const QString b = bare(entry);
    const qsizetype slash = b.lastIndexOf(QLatin1Char('\\'));
    // Covers -1 for no backslash ("SYS") and 0 for a leading one only ("\SYS"); "C:\" has already
    // become "C:" and fails too.
    if (slash <= 0)
        return false;
    *root = b.left(slash);
    *folder = b.mid(slash + 1);
    return true;
}

} // namespace

QStringList INSTALLATIONSUPPORTFOLDERS()
{
    return {QStringLiteral("SYS"), QStringLiteral("PRG"), QStringLiteral("GFK"), QStringLiteral("USR"),
            QStringLiteral("MNU"), QStringLiteral("DGM"), QStringLiteral("SUPPORT")};
}

// Compares whole entries, so "C:\PLAN" is not found in "C:\PLAN\SYS".
bool HASSUPPORTENTRY(const QString& list, const QString& folder)
{
    const QString wanted = key(folder);
    for (const QString& entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (key(entry) == wanted)
            return true;
    return false;
}

SupportPathChange PLACEINSTALLATIONFOLDERS(const QString& supportPath, const QString& root, const QStringList& wanted)
{
    // Empty parts are kept here, so joining the entries again preserves the user's separators.
    const QStringList entries = supportPath.split(QLatin1Char(';'));
    const QStringList folders = INSTALLATIONSUPPORTFOLDERS();
    const QString ownRoot = key(root);

    // The roots whose product folders the path holds, with the folders it holds of each.
    QHash<QString, QSet<QString>> held;
    for (const QString& entry : entries) {
        QString parent, folder;
        if (split(entry, &parent, &folder) && folders.contains(folder, Qt::CaseInsensitive))
            held[parent.toUpper()].insert(folder.toUpper());
    }
    QSet<QString> otherInstallations;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (it.key() == ownRoot)
            continue;
        const QSet<QString>& f = it.value();
        // DGM and SUPPORT are not required. A root with only SYS and PRG on the path fails this
        // test and needs the INI file to count.
        const bool startedThere = f.contains(QStringLiteral("SYS")) && f.contains(QStringLiteral("PRG"))
                                  && f.contains(QStringLiteral("GFK")) && f.contains(QStringLiteral("USR"))
                                  && f.contains(QStringLiteral("MNU"));
        if (startedThere || vfs::isFile(it.key() + QStringLiteral("\\DBK\\ORBIPLAN.INI")))
            otherInstallations.insert(it.key());
    }

    SupportPathChange change;
    QStringList kept;
    for (const QString& entry : entries) {
        QString parent, folder;
        // Once a root counts as another installation, its DGM and SUPPORT go too, but
        // "C:\OLD\BLOCKS" stays because BLOCKS is no product folder.
        if (split(entry, &parent, &folder) && folders.contains(folder, Qt::CaseInsensitive)
            && otherInstallations.contains(parent.toUpper())) {
            change.removed << entry;
            continue;
        }
        kept << entry;
    }
    const QString rest = kept.join(QLatin1Char(';'));
    for (const QString& folder : wanted)
        if (!HASSUPPORTENTRY(rest, folder) && !change.added.contains(folder, Qt::CaseInsensitive))
            change.added << folder;
    change.path = change.removed.isEmpty() ? supportPath : rest;
    // Example: added "C:\NEW\SYS" and "C:\NEW\PRG" before "D:\MINE" give
    // "C:\NEW\SYS;C:\NEW\PRG;D:\MINE".
    if (!change.added.isEmpty())
        change.path = change.added.join(QLatin1Char(';')) + QLatin1Char(';') + change.path;
    return change;
}

} // namespace orbi::autocad
