/*
 * Packs files into a ZIP archive, lists an archive's entries and unpacks one into an empty folder,
 * all through libzip. Handles sit in owners that discard an archive not closed on purpose, so an
 * early return releases it. Packing checks the whole list, then queues the files, and the final
 * close does the reading and writing. Unpacking goes over the entries twice: the first pass judges
 * names, links and declared sizes, the second writes the files and holds each entry to what the
 * first recorded. Failures come back as a status or false, with a text for the caller.
 */
#include "platform/zip/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <cerrno>
#include <memory>

#include <sys/stat.h>

namespace orbi::zip {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString archiveErrorText(zip_t* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

// For a failed zip_open, which leaves no archive handle to ask, only a code. For system errors
// libzip takes the current errno along with the code, so this belongs close behind the failed
// call.
QString openErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&e));
    // The text belongs to the error object, so it is copied into the QString before this releases
    // it.
    zip_error_fini(&e);
    return text;
}

// Discards instead of closing: zip_close would write pending changes, and an archive left half
// built by an early return must not reach the disk.
struct ArchiveCloser {
    void operator()(zip_t* z) const
    {
        if (z)
            zip_discard(z);
    }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

// An open entry reads through its archive, so it has to be closed first. Declaring it after the
// ArchivePtr gives that order on every return.
struct FileCloser {
    void operator()(zip_file_t* f) const
    {
        if (f)
            zip_fclose(f);
    }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, FileCloser>;

ArchivePtr openForReading(const QString& path, QString* error)
{
    int code = 0;
    const QByteArray native = QFile::encodeName(path);
    // ZIP_CHECKCONS: an archive whose central directory disagrees with its local headers is not
    // read at all.
    zip_t* z = zip_open(native.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z)
        setError(error, QStringLiteral("%1: %2").arg(path, openErrorText(code)));
    return ArchivePtr(z);
}

// Whether an entry is stored as a symbolic link: Unix attributes with the link type.
bool isLink(zip_t* z, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0)
        return false;
    // The upper 16 bits hold the Unix file mode, but only when the entry was made on Unix.
    // Attributes 0xA1FF0000 give mode 0xA1FF, and masked with S_IFMT that leaves 0xA000, the link
    // type.
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

} // namespace

bool looksLikeArchive(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than four bytes gives a shorter array, which equals neither signature.
    const QByteArray head = f.read(4);
    return head == QByteArray("PK\x03\x04", 4) || head == QByteArray("PK\x05\x06", 4);
}

bool isBareName(const QString& name)
{
    // The dot names are folders, not files, and an empty name would make the target path the
    // folder itself.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // Both slashes and the colon are refused on every platform, so the same archive gets the
        // same answer whichever system unpacks it.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7F)
            return false;
    }
    // A name of dots only or ending in blanks or dots means something else on Windows.
    if (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.')))
        return false;
    return true;
}

// The form for callers that want only a text. It passes on to the ArchiveFailure overload and
// leaves *error alone on success.
bool createArchive(const QString& archivePath, const QStringList& files, QString* error)
{
    ArchiveFailure failure;
    if (createArchive(archivePath, files, &failure))
        return true;
    setError(error, failure.text);
    return false;
}

namespace {
// The system's reason a libzip error carries, 0 when it carries none.
int systemCode(const zip_error_t* e)
{
    return zip_error_system_type(e) == ZIP_ET_SYS ? zip_error_code_system(e) : 0;
}

// Always returns false, so that a caller can record the failure and leave in one statement. A null
// failure drops the details.
bool fail(ArchiveFailure* failure, ArchiveFailure::Step step, int osCode, const QString& file, const QString& text)
{
    if (failure)
        *failure = ArchiveFailure{step, osCode, file, text};
    return false;
}
} // namespace

bool createArchive(const QString& archivePath, const QStringList& files, ArchiveFailure* failure)
{
    if (files.isEmpty()) {
        // libzip writes no file at all for an archive without entries.
        return fail(failure, ArchiveFailure::Read, ENOENT, archivePath, QStringLiteral("no files to archive"));
    }
    // The whole list is checked before libzip is involved. Names are compared in upper case and
    // without their folders: A\Plan.dwg and B\PLAN.DWG would collide, and extractBareEntries would
    // refuse such an archive as DuplicateName.
    QSet<QString> names;
    for (const QString& file : files) {
        const QFileInfo fi(file);
        if (!fi.isFile() || !fi.isReadable())
            return fail(failure, ArchiveFailure::Read, fi.exists() ? EACCES : ENOENT, file,
                        QStringLiteral("%1: the file cannot be read").arg(file));
        if (names.contains(fi.fileName().toUpper()))
            return fail(failure, ArchiveFailure::Read, 0, file, QStringLiteral("%1: two files of that name").arg(fi.fileName()));
        names.insert(fi.fileName().toUpper());
    }

    int code = 0;
    const QByteArray native = QFile::encodeName(archivePath);
    // ZIP_TRUNCATE starts from an empty archive; without it the entries of an existing file would
    // stay beside the new ones. The file on disk is not replaced before zip_close.
    ArchivePtr z(zip_open(native.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        const int os = systemCode(&e);
        zip_error_fini(&e);
        return fail(failure, ArchiveFailure::Write, os ? os : errno, archivePath,
                    QStringLiteral("%1: %2").arg(archivePath, openErrorText(code)));
    }
    for (const QString& file : files) {
        const QByteArray src = QFile::encodeName(file);
        // Start 0 and length -1 mean the whole file. This only describes the source: the content
        // is read during zip_close, so the files must stay in place until then.
        zip_source_t* s = zip_source_file(z.get(), src.constData(), 0, -1);
        if (!s)
            return fail(failure, ArchiveFailure::Read, systemCode(zip_get_error(z.get())), file,
                        QStringLiteral("%1: %2").arg(file, archiveErrorText(z.get())));
        const QByteArray name = QFileInfo(file).fileName().toUtf8();
        if (zip_file_add(z.get(), name.constData(), s, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only when it succeeds. After a failure it is
            // still ours to free; after a success freeing it would be a double free.
            zip_source_free(s);
            return fail(failure, ArchiveFailure::Read, systemCode(zip_get_error(z.get())), file,
                        QStringLiteral("%1: %2").arg(file, archiveErrorText(z.get())));
        }
    }
    // zip_close writes beside and renames; when it fails the archive stays open and is
    // discarded, leaving no trace.
    if (zip_close(z.get()) != 0) {
        // The error belongs to the archive, so kind, system code and text are all taken before z
        // goes out of scope. A read failure leaves the file name empty, as the code does not tell
        // which queued file it was.
        const zip_error_t* e = zip_get_error(z.get());
        const int kind = zip_error_code_zip(e);
        // A file to archive that could not be read, else the archive that could not be written.
        const bool read = kind == ZIP_ER_READ || kind == ZIP_ER_OPEN || kind == ZIP_ER_NOENT;
        return fail(failure, read ? ArchiveFailure::Read : ArchiveFailure::Write, systemCode(e),
                    read ? QString() : archivePath, QStringLiteral("%1: %2").arg(archivePath, archiveErrorText(z.get())));
    }
    // A successful zip_close has already freed the handle; without the release the deleter would
    // discard it a second time.
    z.release();
    return true;
}

// Lists names as they are stored, without the checks of isBareName, and reports links instead of
// refusing them. One entry that cannot be read gives nullopt for the whole list.
std::optional<QList<Entry>> entries(const QString& archivePath, QString* error)
{
    ArchivePtr z = openForReading(archivePath, error);
    if (!z)
        return std::nullopt;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    QList<Entry> out;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0) {
            setError(error, QStringLiteral("%1: %2").arg(archivePath, archiveErrorText(z.get())));
            return std::nullopt;
        }
        Entry e;
        // libzip marks in st.valid which fields it filled; a missing name becomes empty and a
        // missing size 0.
        e.name = (st.valid & ZIP_STAT_NAME) && st.name ? QString::fromUtf8(st.name) : QString();
        e.size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
        e.link = isLink(z.get(), static_cast<zip_uint64_t>(i));
        out << e;
    }
    return out;
}

ExtractResult extractBareEntries(const QString& archivePath, const QString& targetDir, qint64 maxTotalSize)
{
    ExtractResult r;
    const QDir dir(targetDir);
    // Hidden and System are asked for because the default filter would pass over such files and
    // call the folder empty.
    if (!dir.exists() || !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        r.status = ExtractStatus::TargetNotEmpty;
        r.error = QStringLiteral("%1: the folder is missing or not empty").arg(targetDir);
        return r;
    }
    ArchivePtr z = openForReading(archivePath, &r.error);
    if (!z) {
        r.status = ExtractStatus::NotAnArchive;
        return r;
    }

    // Every name and size first: a refused archive writes nothing.
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    QList<QString> names;
    QList<qint64> declared; // each entry's uncompressed size as the archive states it
    QSet<QString> seen;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0
            || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) {
            r.status = ExtractStatus::NotAnArchive;
            r.error = QStringLiteral("%1: %2").arg(archivePath, archiveErrorText(z.get()));
            return r;
        }
        const QString name = st.name ? QString::fromUtf8(st.name) : QString();
        if (!isBareName(name)) {
            r.status = ExtractStatus::UnsafeName;
            r.offendingName = name;
            r.error = QStringLiteral("%1: the entry \"%2\" is not a bare file name").arg(archivePath, name);
            return r;
        }
        if (isLink(z.get(), static_cast<zip_uint64_t>(i))) {
            r.status = ExtractStatus::LinkEntry;
            r.offendingName = name;
            r.error = QStringLiteral("%1: the entry \"%2\" is a symbolic link").arg(archivePath, name);
            return r;
        }
        if (seen.contains(name.toUpper())) {
            r.status = ExtractStatus::DuplicateName;
            r.offendingName = name;
            r.error = QStringLiteral("%1: the entry \"%2\" is there twice").arg(archivePath, name);
            return r;
        }
        seen.insert(name.toUpper());
        total += static_cast<qint64>(st.size);
        // The size is also compared unsigned: 2^63 or more turns negative in the cast and would
        // lower total. With a limit of 100, entries of 60 and 50 bytes stop at the second, as
        // total reaches 110.
        if (st.size > static_cast<zip_uint64_t>(maxTotalSize) || total > maxTotalSize) {
            r.status = ExtractStatus::TooLarge;
            r.offendingName = name;
            r.error = QStringLiteral("%1: the entries are larger than %2 bytes").arg(archivePath).arg(maxTotalSize);
            return r;
        }
        names << name;
        declared << static_cast<qint64>(st.size);
    }

    // Undoes the second pass: removes the files listed in r.files and empties the list, so a
    // failed result names no files.
    auto fail = [&](ExtractStatus status, const QString& text) {
        for (const QString& f : std::as_const(r.files))
            QFile::remove(f);
        r.files.clear();
        r.status = status;
        r.error = text;
        return r;
    };

    qint64 written = 0;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString& name = names.at(static_cast<int>(i));
        // QDir::filePath returns an absolute name unchanged, so the target stays in the folder
        // only because the first pass let bare names through.
        const QString target = dir.filePath(name);
        QFile out(target);
        // A new file only: nothing in the folder is ever overwritten or followed.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(ExtractStatus::Failed, QStringLiteral("%1: %2").arg(target, out.errorString()));
        // Listed only once the open has succeeded: a file that was already there makes NewOnly
        // fail and must not be removed by fail.
        r.files << target;
        ZipFilePtr in(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0));
        qint64 entryWritten = 0;
        if (!in)
            return fail(ExtractStatus::Failed, QStringLiteral("%1: %2").arg(name, archiveErrorText(z.get())));
        for (;;) {
            const zip_int64_t got = zip_fread(in.get(), buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
            if (got < 0)
                // libzip checks the CRC at the end of the entry and reports a mismatch here.
                return fail(ExtractStatus::Failed,
                            QStringLiteral("%1: %2").arg(name, QString::fromUtf8(zip_file_strerror(in.get()))));
            if (got == 0)
                break;
            written += got;
            // Counted before the block is written, so an excess block never reaches the file. An
            // entry declaring 100000 bytes may give 65536 and then 34464; one byte more ends the
            // extraction.
            entryWritten += got;
            // An entry that writes more than it declared lies about its size: the limits were
            // checked against the declared sizes, so it is refused at the first byte beyond.
            if (entryWritten > declared.at(static_cast<int>(i)))
                return fail(ExtractStatus::TooLarge, QStringLiteral("%1: the entry \"%2\" holds more than the %3 bytes it declares")
                                                         .arg(archivePath, name)
                                                         .arg(declared.at(static_cast<int>(i))));
            if (written > maxTotalSize)
                return fail(ExtractStatus::TooLarge,
                            QStringLiteral("%1: the entries are larger than %2 bytes").arg(archivePath).arg(maxTotalSize));
            if (out.write(buffer.constData(), got) != got)
                return fail(ExtractStatus::Failed, QStringLiteral("%1: %2").arg(target, out.errorString()));
        }
        // QFile buffers its writes, and close() returns no result, so a full disk has to show
        // here.
        if (!out.flush())
            return fail(ExtractStatus::Failed, QStringLiteral("%1: %2").arg(target, out.errorString()));
        out.close();
    }
    r.status = ExtractStatus::Ok;
    return r;
}

} // namespace orbi::zip
