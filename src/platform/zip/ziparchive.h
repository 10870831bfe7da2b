#pragma once
// ZIP archives for the exchange of files between installations: creating an archive from a list
// of files, and taking one apart again.
//
// Both directions keep to bare file names. An archive made here stores each file under its name
// without any folder. Taking an archive apart is the dangerous direction, since its entry names
// come from whoever wrote the file: every name is checked before the first byte is written, and
// an archive with a single name that carries a path part ("/", "\", a drive "X:"), is "." or
// "..", is empty, holds control characters, or differs from another entry only in letter case
// is refused as a whole, and so is one with an entry stored as a symbolic link. The entries are written only into a folder the caller has just made
// for them, as new files (an existing file is never overwritten), and their content is checked
// against the archive's checksums; a failure removes what was written.
//
// Paths are host paths.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbi::zip {

// True when the file begins as a ZIP archive does (a local file header, or the end record of an
// empty archive). It says nothing about whether the rest of the file is sound.
bool looksLikeArchive(const QString& path);

// Creates (or replaces) an archive holding the files, each under its bare file name, in the
// order given. libzip writes the archive under a temporary name beside it and renames it into
// place, so a failure leaves an existing file as it was. False, with the reason in *error, when
// the list is empty, a file cannot be read, two files share a name, or the archive cannot be
// written.
bool createArchive(const QString& archivePath, const QStringList& files, QString* error = nullptr);

// Why an archive could not be made, for a caller that says it in its own words: whether a file to
// archive could not be read or the archive could not be written, the system's reason (errno; 0
// when the failure is none of the system's) and the file concerned.
struct ArchiveFailure {
    enum Step { Read, Write };
    Step step = Write;
    int osCode = 0;
    QString file;
    QString text; // the reason in libzip's words, for the log
};
bool createArchive(const QString& archivePath, const QStringList& files, ArchiveFailure* failure);

struct Entry {
    QString name; // as stored in the archive (UTF-8, or CP437 as the archive says)
    qint64 size = 0; // uncompressed
    bool link = false; // stored as a symbolic link (Unix attributes)
};

// The entries of an archive in their stored order; nullopt (reason in *error) when the file is
// not a readable ZIP archive.
std::optional<QList<Entry>> entries(const QString& archivePath, QString* error = nullptr);

// True when an entry name is a bare file name (see above).
bool isBareName(const QString& name);

enum class ExtractStatus {
    Ok,
    NotAnArchive,   // not a ZIP archive, or one libzip cannot read
    UnsafeName,     // a name with a path part, "." or "..", empty, control characters
    DuplicateName,  // two entries whose names differ only in letter case
    LinkEntry,      // an entry stored as a symbolic link
    TooLarge,       // the entries together are larger than the limit
    TargetNotEmpty, // the target folder is missing or not empty
    Failed,         // reading or writing failed (damaged data, full disk)
};

struct ExtractResult {
    ExtractStatus status = ExtractStatus::Failed;
    QString error;        // a description for the log
    QString offendingName; // the entry that was refused
    QStringList files;     // host paths written, in entry order (empty unless Ok)

    bool ok() const { return status == ExtractStatus::Ok; }
};

// Extracts every entry of the archive into targetDir, each under its bare name. targetDir must
// exist and be empty (a fresh temporary folder). maxTotalSize limits the sum of the entries'
// uncompressed sizes (as announced and as actually read); an entry that writes more than it
// declared is refused (TooLarge) and nothing written stays.
ExtractResult extractBareEntries(const QString& archivePath, const QString& targetDir,
                                 qint64 maxTotalSize = qint64(1) << 31);

} // namespace orbi::zip
