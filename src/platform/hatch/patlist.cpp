#include "platform/hatch/patlist.h"

#include "platform/hatch/patfile.h"
#include "platform/vfs/vfs.h"

#include <algorithm>

namespace orbi::hatch {

namespace {

// A sorted Windows list box compares without regard to case; a stable sort keeps equal texts in
// the order they were added, which is the order of the support path and of the file.
bool listBoxLess(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }

} // namespace

QString completeDirectory(const QString& directory)
{
    QString dir = directory;
    if (dir.mid(1, 2) != QLatin1String(":\\")) {
        const QString drive(vfs::currentDrive());
        dir = dir.startsWith(QLatin1Char('\\')) ? drive + QLatin1Char(':') + dir : drive + QStringLiteral(":\\") + dir;
    }
    if (!dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('\\');
    return dir;
}

QList<PatternFileEntry> listPatternFiles(const QString& supportPath)
{
    QList<PatternFileEntry> entries;
    if (supportPath.isEmpty())
        return entries;
    QStringList folders = supportPath.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    // "A;B;" names two folders, not a third empty one.
    if (folders.size() > 1 && folders.constLast().isEmpty())
        folders.removeLast();
    // Every folder costs a directory listing on the GUI thread; no real support path comes near.
    if (folders.size() > kMaxSupportFolders) {
        log(QStringLiteral("support path of %1 folders, only the first %2 are searched for pattern files")
                .arg(folders.size())
                .arg(kMaxSupportFolders));
        folders.resize(kMaxSupportFolders);
    }
    for (const QString& folder : folders) {
        const QString dir = completeDirectory(folder);
        for (const vfs::DirEntry& e : vfs::list(dir + QStringLiteral("*.PAT")))
            entries.append({e.name, dir});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const PatternFileEntry& a, const PatternFileEntry& b) {
        return listBoxLess(a.fileName, b.fileName);
    });
    return entries;
}

QList<PatternListEntry> listPatterns(const QString& patFilePath)
{
    QList<PatternListEntry> entries;
    for (const PatHeader& h : readPatHeaders(patFilePath))
        entries.append({h.listText(), h.name});
    std::stable_sort(entries.begin(), entries.end(), [](const PatternListEntry& a, const PatternListEntry& b) {
        return listBoxLess(a.text, b.text);
    });
    return entries;
}

} // namespace orbi::hatch
