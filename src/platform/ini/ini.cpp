/*
 * Reads and edits INI files as lists of lines, so comments, blank lines and the order of entries
 * survive edits elsewhere in the file. The IniFile objects on one path share a Document, which is
 * loaded again when the stamp on disk differs. Readers take g_mutex, fetch it through Impl::read
 * and search it with findSection and findKey. Writers go through Impl::modify, which also locks
 * the folder, lets a callback edit a copy and then replaces the file. A missing file reads as an
 * empty document and is created by the first write.
 */
#include "platform/ini/ini.h"

#include "platform/text/cp1252.h"
#include "platform/text/filestamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbi::ini {

namespace {

using text::fileStampOf;

enum class Encoding { Utf8, Cp1252, Utf16le };

// One file as it stands on disk, shared by every IniFile object on that path, so that two
// objects on one file see each other's writes at once.
struct Document {
    bool loaded = false;
    text::FileStamp stamp;
    QStringList lines;
    Encoding encoding = Encoding::Cp1252; // new files are written as the Windows program writes them
    bool utf8Bom = false;
    // The first line break found in the file; encoded() uses it for the whole text, so a file with
    // mixed breaks comes out uniform.
    QString eol = QStringLiteral("\r\n");
    bool finalEol = true;
    QString error; // the file as read is not an INI text (binary, undecodable) or cannot be read
    // Separates two kinds of error: modify() refuses to write to a file that could not be opened,
    // while one that was read but is no INI text may be replaced after a copy is made.
    bool unreadable = false;
};

// Recursive because the writing methods hold it when they call Impl::modify, which locks it again.
// It guards g_documents and the documents in it.
std::recursive_mutex g_mutex;
QHash<QString, Document> g_documents;

QString cacheKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Text files hold no NULs and few control characters; anything else is not an INI file.
bool looksBinary(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return true;
    qsizetype controls = 0;
    for (char ch : bytes) {
        const uchar c = uchar(ch);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != 0x1A)
            ++controls;
    }
    // More than a tenth: in 100 bytes 10 control characters still pass and 11 do not. An empty
    // file gives 0 > 0 and counts as text.
    return controls * 10 > bytes.size();
}

void setText(Document& d, const QString& text)
{
    d.lines.clear();
    d.eol = QStringLiteral("\r\n");
    bool eolFound = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        // A CR LF pair is one break, and so is a lone CR or LF. "[A]\r\nx=1\r\n" has breaks at 3
        // and 8; start ends at 10, the size, so two lines are stored and finalEol is true.
        const bool crlf = c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
        if (!eolFound) {
            eolFound = true;
            d.eol = crlf ? QStringLiteral("\r\n") : QString(c);
        }
        d.lines.append(text.mid(start, i - start));
        if (crlf)
            ++i;
        start = i + 1;
    }
    d.finalEol = start == text.size();
    if (start < text.size())
        d.lines.append(text.mid(start));
    if (d.lines.isEmpty())
        d.finalEol = true;
}

void load(Document& d, const QString& path)
{
    d = Document{};
    d.loaded = true;
    // Taken before the content is read: if the file changes meanwhile, the next stamp differs and
    // the document is loaded again. A later stamp could cover content that was not read.
    d.stamp = fileStampOf(path);
    if (!d.stamp.exists)
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        d.unreadable = true;
        d.error = QStringLiteral("Die INI-Datei \"%1\" kann nicht gelesen werden: %2").arg(path, f.errorString());
        return;
    }
    const QByteArray bytes = f.readAll();
    // Tested before looksBinary, which would refuse UTF-16 because its ASCII characters contain
    // NUL bytes.
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) {
        // Windows also reads INI files written as UTF-16 with a byte-order mark.
        QString text;
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            text.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
        // The loop above leaves out an odd last byte, so the size is tested here.
        if (bytes.size() % 2 != 0 || text.contains(QChar(0))) {
            d.error = QStringLiteral("Die INI-Datei \"%1\" ist beschädigt (ungültiger UTF-16-Text)").arg(path);
            return;
        }
        d.encoding = Encoding::Utf16le;
        setText(d, text);
        return;
    }
    if (looksBinary(bytes)) {
        d.error = QStringLiteral("Die INI-Datei \"%1\" ist beschädigt oder keine Textdatei").arg(path);
        return;
    }
    const orbi::text::DecodedText decoded = orbi::text::decodeTextFile(bytes);
    d.encoding = decoded.encoding == orbi::text::TextEncoding::Utf8 ? Encoding::Utf8 : Encoding::Cp1252;
    d.utf8Bom = decoded.utf8Bom;
    setText(d, decoded.text);
}

Document& document(const QString& path)
{
    // operator[] adds an entry for a new path, which can move the others: a reference from an
    // earlier call must not be used after this one. The caller must hold g_mutex.
    Document& d = g_documents[cacheKey(path)];
    if (!d.loaded || !(fileStampOf(path) == d.stamp))
        load(d, path);
    return d;
}

// ---- line structure -------------------------------------------------------------------------------

bool isSectionLine(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    // Text after the first "]" is ignored. Without one the name runs to the end: "[Main" has close
    // at 5 and gives the 4 characters from 1, "Main".
    qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        close = t.size();
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool isKeyLine(const QString& line, QString* key, QString* value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return !key->isEmpty();
}

// The first section of that name: [header line, end) where end is the next section's header.
struct Range {
    qsizetype header = -1;
    qsizetype end = -1;
};

Range findSection(const Document& d, const QString& section)
{
    Range r;
    QString name;
    for (qsizetype i = 0; i < d.lines.size(); ++i) {
        if (!isSectionLine(d.lines.at(i), &name))
            continue;
        // Any section header ends the range, even one of the same name, so entries in a repeated
        // section are neither read nor changed.
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (name.compare(section, Qt::CaseInsensitive) == 0)
            r.header = i;
    }
    if (r.header >= 0)
        r.end = d.lines.size();
    return r;
}

qsizetype findKey(const Document& d, const Range& r, const QString& key, QString* value)
{
    QString k;
    for (qsizetype i = r.header + 1; i < r.end; ++i) {
        // value is overwritten by each entry passed on the way, so it means something only when
        // the result is not -1.
        if (isKeyLine(d.lines.at(i), &k, value) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString unquoted(const QString& v)
{
    // The size test keeps a lone quote from counting as both ends. Quotes let a value keep outer
    // blanks, which isKeyLine trims.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))
        && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

QByteArray encoded(const Document& d)
{
    QString text = d.lines.join(d.eol);
    if (d.finalEol && !d.lines.isEmpty())
        text += d.eol;
    switch (d.encoding) {
    case Encoding::Utf16le: {
        QByteArray out("\xFF\xFE", 2);
        for (QChar c : text) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        return out;
    }
    case Encoding::Utf8:
        return orbi::text::encodeTextFile(text, orbi::text::TextEncoding::Utf8, d.utf8Bom);
    case Encoding::Cp1252:
        return orbi::text::encodeTextFile(text, orbi::text::TextEncoding::Cp1252);
    }
    return {};
}

// Serialises read-modify-write between processes through an flock on the file's folder (the
// file itself is replaced by each atomic write, so it cannot carry the lock).
class FolderLock : public text::ExclusiveFlock {
public:
    explicit FolderLock(const QString& file)
        : ExclusiveFlock(QFileInfo(file).absolutePath(), O_RDONLY | O_DIRECTORY)
    {
    }
};

} // namespace

// The operations on the shared documents; a friend-like home for what IniFile's methods share.
struct IniFile::Impl {
    // Runs change() on the up-to-date document under the folder lock and writes the result when
    // change() reports a modification.
    template <typename F>
    static bool modify(const IniFile& self, F&& change)
    {
        std::lock_guard lock(g_mutex);
        self.m_error.clear();
        // Taken before document(), so the stamp is checked when other holders of the lock can no
        // longer write; what they wrote before is loaded and not overwritten.
        FolderLock folderLock(self.m_path);
        Document& d = document(self.m_path);
        if (d.unreadable) {
            self.m_error = d.error;
            return false;
        }
        const bool broken = !d.error.isEmpty();
        // The callback edits a copy, so a failed write leaves no unsaved change in the shared
        // document. For a broken file the copy starts empty, with the defaults of a new file.
        Document work;
        work.loaded = true;
        if (!broken)
            work = d;
        // On a broken file a deletion finds nothing in the empty copy and ends here: the file is
        // untouched, the result is true and m_error tells of the damage.
        if (!change(work)) {
            self.m_error = d.error;
            return true; // nothing to change
        }
        if (broken) {
            // What is there is no INI text: keep it aside before the new file takes its place.
            QString keep = self.m_path + QStringLiteral(".broken");
            for (int n = 2; QFileInfo::exists(keep); ++n)
                keep = self.m_path + QStringLiteral(".broken.%1").arg(n);
            // QFile::copy does not overwrite, hence the search for a free name: .broken, then
            // .broken.2, .broken.3. Without a copy the write is given up.
            if (!QFile::copy(self.m_path, keep)) {
                self.m_error = QStringLiteral("Die beschädigte INI-Datei \"%1\" konnte nicht gesichert werden; "
                                              "sie bleibt unverändert")
                                   .arg(self.m_path);
                return false;
            }
        }
        if (work.encoding == Encoding::Cp1252 && !orbi::text::representableInCp1252(work.lines.join(QLatin1Char('\n')))) {
            // A character Windows-1252 lacks would be written as '?': keep it by writing UTF-8.
            work.encoding = Encoding::Utf8;
        }
        // QSaveFile writes a temporary file that takes the place of the old one only at commit(),
        // so a failed open or write leaves the old content there.
        QSaveFile f(self.m_path);
        if (!f.open(QIODevice::WriteOnly) || f.write(encoded(work)) < 0 || !f.commit()) {
            self.m_error = QStringLiteral("Die INI-Datei \"%1\" konnte nicht geschrieben werden: %2")
                               .arg(self.m_path, f.errorString());
            d.loaded = false;
            return false;
        }
        d = work;
        d.error.clear();
        d.loaded = true;
        d.stamp = fileStampOf(self.m_path);
        return true;
    }

    // Takes no lock itself: the caller must hold g_mutex while it uses the result. A broken or
    // unreadable file gives a document without lines, so lookups end in their defaults, with the
    // reason in m_error.
    static const Document& read(const IniFile& self)
    {
        self.m_error.clear();
        const Document& d = document(self.m_path);
        self.m_error = d.error;
        return d;
    }
};

IniFile::IniFile(QString hostPath)
    : m_path(std::move(hostPath))
{
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    std::lock_guard lock(g_mutex);
    const Document& d = Impl::read(*this);
    const Range r = findSection(d, section);
    if (r.header < 0)
        return def;
    QString value;
    if (findKey(d, r, key, &value) < 0)
        return def;
    return unquoted(value);
}

long long IniFile::readInt(const QString& section, const QString& key, long long def) const
{
    // The empty default makes a missing key and an empty value look alike, and both give def.
    // "12abc" gives 12, and a text without leading digits gives 0.
    const QString s = readString(section, key, QString()).trimmed();
    if (s.isEmpty())
        return def;
    qsizetype i = 0;
    bool negative = false;
    if (s.at(0) == QLatin1Char('-') || s.at(0) == QLatin1Char('+')) {
        negative = s.at(0) == QLatin1Char('-');
        ++i;
    }
    long long result = 0;
    for (; i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9'); ++i) {
        // Keeps result * 10 + 9 within long long, as signed overflow is undefined. The limit is
        // 922337203685477579, and ten times that plus 9 still fits.
        if (result > (std::numeric_limits<long long>::max() - 9) / 10)
            break;
        result = result * 10 + (s.at(i).unicode() - '0');
    }
    return negative ? -result : result;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    std::lock_guard lock(g_mutex);
    auto invalid = [](const QString& s) {
        return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
    };
    // Refuses what would read back differently: a line break would split the entry, a "]" would
    // end the section name early, a "=" would cut the key, and a key beginning with ";" or "["
    // would become a comment or a section. A value may contain "=".
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty() || invalid(section) || invalid(key) || invalid(value)
        || section.contains(QLatin1Char(']')) || key.contains(QLatin1Char('=')) || key.trimmed().startsWith(QLatin1Char(';'))
        || key.trimmed().startsWith(QLatin1Char('['))) {
        m_error = QStringLiteral("Ungültiger INI-Eintrag [%1] \"%2\"").arg(section, key);
        return false;
    }
    return Impl::modify(*this, [&](Document& d) {
        const Range r = findSection(d, section);
        if (r.header < 0) {
            if (!d.lines.isEmpty() && !d.lines.last().trimmed().isEmpty())
                d.lines.append(QString());
            d.lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            d.lines.append(key + QLatin1Char('=') + value);
            return true;
        }
        QString old;
        const qsizetype at = findKey(d, r, key, &old);
        if (at >= 0) {
            QString spelled;
            isKeyLine(d.lines.at(at), &spelled, nullptr);
            const QString line = spelled + QLatin1Char('=') + value;
            // An identical line means no write. "Size = 3" set to 3 is not identical: it becomes
            // "Size=3" and the file is written.
            if (d.lines.at(at) == line)
                return false;
            d.lines[at] = line; // the key keeps the spelling it has in the file
            return true;
        }
        // A new key goes after the section's last entry, before blank lines and comments that
        // belong to what follows.
        qsizetype insertAt = r.header + 1;
        QString k;
        for (qsizetype i = r.header + 1; i < r.end; ++i)
            if (isKeyLine(d.lines.at(i), &k, nullptr))
                insertAt = i + 1;
        d.lines.insert(insertAt, key + QLatin1Char('=') + value);
        return true;
    });
}

bool IniFile::writeInt(const QString& section, const QString& key, long long value)
{
    return writeString(section, key, QString::number(value));
}

// In a readable file a missing key or section counts as success, as modify() returns true when
// nothing changes. Only the first occurrence goes; readString then finds a second one, if there is
// one.
bool IniFile::deleteKey(const QString& section, const QString& key)
{
    std::lock_guard lock(g_mutex);
    return Impl::modify(*this, [&](Document& d) {
        const Range r = findSection(d, section);
        if (r.header < 0)
            return false;
        const qsizetype at = findKey(d, r, key, nullptr);
        if (at < 0)
            return false;
        d.lines.removeAt(at);
        return true;
    });
}

bool IniFile::deleteSection(const QString& section)
{
    std::lock_guard lock(g_mutex);
    return Impl::modify(*this, [&](Document& d) {
        const Range r = findSection(d, section);
        if (r.header < 0)
            return false;
        d.lines.remove(r.header, r.end - r.header);
        return true;
    });
}

QStringList IniFile::sections() const
{
    std::lock_guard lock(g_mutex);
    const Document& d = Impl::read(*this);
    QStringList out;
    QString name;
    for (const QString& line : d.lines)
        if (isSectionLine(line, &name) && !out.contains(name, Qt::CaseInsensitive))
            out.append(name);
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    std::lock_guard lock(g_mutex);
    const Document& d = Impl::read(*this);
    QStringList out;
    // Looks only at the first section of that name, as readString does, so a key listed here can
    // be read back.
    const Range r = findSection(d, section);
    if (r.header < 0)
        return out;
    QString k;
    for (qsizetype i = r.header + 1; i < r.end; ++i)
        if (isKeyLine(d.lines.at(i), &k, nullptr) && !out.contains(k, Qt::CaseInsensitive))
            out.append(k);
    return out;
}

} // namespace orbi::ini
