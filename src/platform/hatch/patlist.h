#pragma once
// What a hatch page lists: the pattern files in the folders of AutoCAD's support path, and the
// patterns one of those files contains, each in the order a sorted list box shows them.
#include <QList>
#include <QString>

namespace orbi::hatch {

// A support-path folder completed for use as a prefix: the current drive in front when the text
// has no "X:\" (just "X:" when it begins with a backslash), a trailing backslash. An empty text
// gives the root of the current drive. Touches no file.
QString completeDirectory(const QString& directory);

struct PatternFileEntry {
    QString fileName; // as on disk, shown in the list
    QString directory; // the completed folder it was found in, with a trailing backslash
    QString path() const { return directory + fileName; }
};

// The ".PAT" files (any case) of every folder of a ";"-separated support path of virtual paths.
// Sorted by file name without regard to case; a name found in several folders gives one entry per
// folder, in the order of the support path. Folders that are missing, or on a drive that is not
// mapped, add nothing. Only the first kMaxSupportFolders folders are searched (the rest is logged).
inline constexpr int kMaxSupportFolders = 256;
QList<PatternFileEntry> listPatternFiles(const QString& supportPath);

struct PatternListEntry {
    QString text; // "NAME (description)", or the name alone when there is no description
    QString name; // the pattern name as written, what a catalogue record stores
};

// One entry per usable header of the file (a name that occurs twice gives two entries), sorted by
// text without regard to case, equal texts in file order. Empty for a file that cannot be read;
// that file and headers without a comma are logged (see setLogSink).
QList<PatternListEntry> listPatterns(const QString& patFilePath);

} // namespace orbi::hatch
