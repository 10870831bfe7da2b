/*
 * Translates Windows-form paths into host paths and back, and runs file operations on them. A
 * given path is first completed by absolute(), cut into drive and components by split(), and then
 * walked by toHost(), which looks each component up on disk until one is missing; the operations
 * further down work on the host path that comes out. The drive map, current drive and current
 * directories live in one State, built with defaults on first use and guarded by a recursive
 * mutex, because public functions call one another while holding it. Operations that fail leave a
 * text in g_lastError, which a later success does not clear.
 */
#include "platform/vfs/vfs.h"

#include "platform/base/identity.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orbi::vfs {

namespace {

// The functions are meant for the GUI thread, but a worker that only reads paths must not tear
// the maps apart; a recursive lock keeps the internal calls simple.
std::recursive_mutex g_mutex;

// Keys in both maps are upper case letters, so callers must pass a letter through upperLetter() or
// driveOf() before a lookup. A drive with no entry in currentDirs stands at its root; an entry
// begins and ends with a backslash.
struct State {
    bool initialised = false;
    QMap<QChar, QString> drives; // letter -> host root ("/" or without trailing '/')
    QChar current = QLatin1Char('C');
    QMap<QChar, QString> currentDirs; // letter -> "\A\B\"
};

// Callers hold g_mutex, since both the first fill and each later access touch shared data.
// Clearing the initialised flag is enough to bring the defaults back: the next call fills
// everything again, which is how resetToDefaults() works.
State& state()
{
    static State s;
    if (!s.initialised) {
        s.initialised = true;
        s.drives.clear();
        s.drives.insert(QLatin1Char('C'), QDir::cleanPath(QDir::homePath()));
        s.drives.insert(QLatin1Char('Z'), QStringLiteral("/"));
        s.current = QLatin1Char('C');
        s.currentDirs.clear();
    }
    return s;
}

QString g_lastError;

void setError(const QString& text) { g_lastError = text; }

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

QChar upperLetter(QChar c) { return isLetter(c) ? c.toUpper() : QChar(); }

// Gives roots the one form that toVirtual() relies on when it compares a path with root + '/':
// absolute, cleaned, and without a trailing slash except for "/" itself. "/srv/plan/" is stored as
// "/srv/plan". A relative root is completed from the host process's working directory, not from a
// virtual current directory.
QString normaliseHostRoot(const QString& hostRoot)
{
    QString root = hostRoot;
    if (!QDir::isAbsolutePath(root))
        root = QDir::current().absoluteFilePath(root);
    root = QDir::cleanPath(root);
    if (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

// The test keeps the root "/" from giving a doubled slash: "/" and "etc" make "/etc", while "/srv"
// and "plan" make "/srv/plan".
QString joinHost(const QString& dir, const QString& name)
{
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

// lstat looks at the entry itself and not at what a link points to, so a dangling symbolic link
// counts as existing. Its name is taken, and copyFile() and rename() have to see that.
bool hostEntryExists(const QString& hostPath)
{
    struct stat st;
    return ::lstat(QFile::encodeName(hostPath).constData(), &st) == 0;
}

// The entry of a host folder that matches a name without regard to case: the exact spelling
// first, else the first case-insensitive match in name order (deterministic when a
// case-sensitive file system holds several spellings).
QString resolveComponent(const QString& hostDir, const QString& name, bool* found)
{
    const QString exact = joinHost(hostDir, name);
    if (hostEntryExists(exact)) {
        *found = true;
        return exact;
    }
    QString best;
    // The iterator promises no order, so the whole folder is read and the smallest match kept.
    // With "Plan" and "PLAN" on disk, asking for "plan" yields "PLAN", because 'L' sorts before
    // 'l'. A folder that cannot be read has no matches, and the given spelling is returned with
    // found set to false.
    QDirIterator it(hostDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString candidate = it.fileName();
        if (candidate.compare(name, Qt::CaseInsensitive) == 0
            && (best.isEmpty() || candidate < best))
            best = candidate;
    }
    if (!best.isEmpty()) {
        *found = true;
        return joinHost(hostDir, best);
    }
    *found = false;
    return exact;
}

struct SplitPath {
    QChar drive;
    QStringList components;
};

// Splits an absolute virtual path ("X:\A\B\") into drive and components.
SplitPath split(const QString& absolutePath)
{
    SplitPath s;
    s.drive = upperLetter(absolutePath.at(0));
    const QString rest = absolutePath.mid(2);
    s.components = rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return s;
}

// ---- Windows wildcard matching ------------------------------------------------------------------
// The file system matches the DOS forms the Win32 layer makes of a pattern: '?' becomes DOS_QM
// (one character, or none at a period or the end of the name), '*' before '.' becomes DOS_STAR
// (anything up to the final period), '.' before '?', '*' or the end becomes DOS_DOT (a period, or
// nothing at the end of the name). That is why "*.*" also matches names without a dot.
enum class Tok : char16_t { Char, Star, DosStar, DosQm, DosDot };
struct Token {
    Tok kind;
    QChar ch;
};

// Each token depends on its character and the one after it. "*.*" becomes DosStar, DosDot, Star;
// against "ab" the DosStar takes both letters, the DosDot matches nothing at the end and the Star
// takes the empty rest. In "*.txt" the period is followed by a letter and stays a plain Char, so a
// name without a period fails. The text is case-folded here, so the name has to be folded as well
// before matching.
QList<Token> compilePattern(const QString& pattern)
{
    QList<Token> out;
    const QString p = pattern.toCaseFolded();
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        const QChar next = i + 1 < p.size() ? p.at(i + 1) : QChar();
        if (c == QLatin1Char('?'))
            out.append({Tok::DosQm, c});
        else if (c == QLatin1Char('*'))
            out.append({next == QLatin1Char('.') ? Tok::DosStar : Tok::Star, c});
        else if (c == QLatin1Char('.')
                 && (next.isNull() || next == QLatin1Char('?') || next == QLatin1Char('*')))
            out.append({Tok::DosDot, c});
        else
            out.append({Tok::Char, c});
    }
    return out;
}

// Answers whether the tokens from pi on match the name from ni on, using up both completely. The
// memo has one cell for each pair of pi and ni, -1 while unknown and then 0 or 1. Without it, a
// pattern with several stars would try the same remainders again and again, and the work could
// grow exponentially.
bool matchFrom(const QList<Token>& pat, qsizetype pi, const QString& name, qsizetype ni,
               qsizetype lastDot, QList<signed char>& memo)
{
    const qsizetype width = name.size() + 1;
    signed char& m = memo[pi * width + ni];
    if (m >= 0)
        return m != 0;
    bool result = false;
    if (pi == pat.size()) {
        result = ni == name.size();
    } else {
        const Token& t = pat.at(pi);
        switch (t.kind) {
        case Tok::Char:
            result = ni < name.size() && name.at(ni) == t.ch
                && matchFrom(pat, pi + 1, name, ni + 1, lastDot, memo);
            break;
        case Tok::Star:
            for (qsizetype k = ni; k <= name.size() && !result; ++k)
                result = matchFrom(pat, pi + 1, name, k, lastDot, memo);
            break;
        case Tok::DosStar: {
            // May not swallow the final period of the name.
            const qsizetype limit = lastDot >= ni ? lastDot : name.size();
            for (qsizetype k = ni; k <= limit && !result; ++k)
                result = matchFrom(pat, pi + 1, name, k, lastDot, memo);
            break;
        }
        case Tok::DosQm:
            if (ni == name.size() || name.at(ni) == QLatin1Char('.')) {
                qsizetype skip = pi;
                while (skip < pat.size() && pat.at(skip).kind == Tok::DosQm)
                    ++skip;
                result = matchFrom(pat, skip, name, ni, lastDot, memo);
            } else {
                result = matchFrom(pat, pi + 1, name, ni + 1, lastDot, memo);
            }
            break;
        case Tok::DosDot:
            if (ni == name.size())
                result = matchFrom(pat, pi + 1, name, ni, lastDot, memo);
            else
                result = name.at(ni) == QLatin1Char('.')
                    && matchFrom(pat, pi + 1, name, ni + 1, lastDot, memo);
            break;
        }
    }
    m = result ? 1 : 0;
    return result;
}

bool matchCompiled(const QList<Token>& pat, const QString& name)
{
    // Length, final period and memo size are all taken from the folded text, since folding may
    // change the length of a string and the matcher's positions refer to the folded form.
    const QString folded = name.toCaseFolded();
    QList<signed char> memo((pat.size() + 1) * (folded.size() + 1), -1);
    return matchFrom(pat, 0, folded, 0, folded.lastIndexOf(QLatin1Char('.')), memo);
}

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

} // namespace

// ---- drive map -------------------------------------------------------------------------------

void setDrive(QChar letter, const QString& hostRoot)
{
    std::lock_guard lock(g_mutex);
    const QChar l = upperLetter(letter);
    if (l.isNull() || hostRoot.isEmpty())
        return;
    // Inserting replaces an earlier root for the same letter, which is what lets later sources
    // override earlier ones in loadDriveMapFromSettings(). The directory is not checked for
    // existence here.
    state().drives.insert(l, normaliseHostRoot(hostRoot));
}

void removeDrive(QChar letter)
{
    std::lock_guard lock(g_mutex);
    const QChar l = upperLetter(letter);
    // A character that is no letter becomes a null QChar, which is never a key in either map, so
    // the call then does nothing. The remembered directory goes too; otherwise a later mapping of
    // the same letter would start in a folder of the old root.
    state().drives.remove(l);
    state().currentDirs.remove(l);
}

QMap<QChar, QString> drives()
{
    std::lock_guard lock(g_mutex);
    return state().drives;
}

void resetToDefaults()
{
    std::lock_guard lock(g_mutex);
    state().initialised = false;
    state();
}

// Adds to the map as it stands and does not reset it first. The environment is read after the
// settings, so its entry for a letter replaces theirs. Only the first character of a key counts,
// and setDrive() ignores it when it is not a letter.
void loadDriveMapFromSettings()
{
    std::lock_guard lock(g_mutex);
    QSettings settings(identity()->organisation, identity()->application);
    settings.beginGroup(QStringLiteral("Drives"));
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        const QString value = settings.value(key).toString().trimmed();
        if (!key.isEmpty() && !value.isEmpty())
            setDrive(key.at(0), value);
    }
    settings.endGroup();
    const QString env = qEnvironmentVariable("ORBI_DRIVES");
    const QStringList items = env.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        // Only the first '=' separates, so a directory may contain one: "D=/srv/a=b" maps D to
        // "/srv/a=b". An item with no '=' or with nothing before it is skipped, and the others
        // still apply.
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 1)
            continue;
        const QString letter = item.left(eq).trimmed();
        const QString dir = item.mid(eq + 1).trimmed();
        if (!letter.isEmpty() && !dir.isEmpty())
            setDrive(letter.at(0), dir);
    }
}

// ---- current drive and directory ---------------------------------------------------------------

QChar currentDrive()
{
    std::lock_guard lock(g_mutex);
    return state().current;
}

bool setCurrentDrive(QChar letter)
{
    std::lock_guard lock(g_mutex);
    const QChar l = upperLetter(letter);
    if (l.isNull() || !state().drives.contains(l)) {
        setError(QStringLiteral("Laufwerk %1: ist nicht zugeordnet").arg(letter));
        return false;
    }
    state().current = l;
    return true;
}

QString currentDirectory(QChar drive)
{
    std::lock_guard lock(g_mutex);
    const QChar l = drive.isNull() ? state().current : upperLetter(drive);
    // A drive never visited, and equally a letter that is not mapped, reports its root "\"; no
    // error is set for either.
    return state().currentDirs.value(l, QStringLiteral("\\"));
}

// Every check comes before the first change to the state, so a failed call leaves both the drive
// and its directory as they were. The folder is stored in the spelling given, not in that on disk;
// toHost() matches it again each time it is used.
bool setCurrentDirectory(const QString& path)
{
    std::lock_guard lock(g_mutex);
    if (path.trimmed().isEmpty()) {
        setError(QStringLiteral("Kein Verzeichnis angegeben"));
        return false;
    }
    const QString abs = absolute(path);
    const QChar drive = driveOf(abs);
    if (drive.isNull() || !state().drives.contains(drive)) {
        setError(QStringLiteral("Laufwerk von \"%1\" ist nicht zugeordnet").arg(path));
        return false;
    }
    if (!isDirectory(abs)) {
        setError(QStringLiteral("Verzeichnis \"%1\" existiert nicht").arg(abs));
        return false;
    }
    // Dropping the two characters of the drive leaves the leading backslash: "C:\PLAN" becomes
    // "\PLAN" and is stored as "\PLAN\". For "C:\" the rest is already "\" and nothing is added.
    QString dir = abs.mid(2);
    if (!dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('\\');
    state().currentDirs.insert(drive, dir);
    state().current = drive;
    return true;
}

// ---- path algebra ------------------------------------------------------------------------------

bool isAbsolute(const QString& path)
{
    return path.size() >= 3 && isLetter(path.at(0)) && path.at(1) == QLatin1Char(':')
        && (path.at(2) == QLatin1Char('\\') || path.at(2) == QLatin1Char('/'));
}

// Needs no separator after the colon, unlike isAbsolute(): "C:A.TXT" has the drive C but is still
// relative to the current directory of that drive.
QChar driveOf(const QString& path)
{
    if (path.size() >= 2 && isLetter(path.at(0)) && path.at(1) == QLatin1Char(':'))
        return path.at(0).toUpper();
    return {};
}

// Works on text and the stored state only, so the path need not exist. With drive C at "\PLAN\",
// "..\a.txt" is taken apart as PLAN, "..", a.txt and becomes "C:\a.txt". "D:x" starts from the
// current directory of D, not from that of the current drive. An empty path, or a bare "C:",
// stands for the current directory and comes back with a trailing backslash.
QString absolute(const QString& path)
{
    std::lock_guard lock(g_mutex);
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QChar drive;
    QString rest;
    if (p.size() >= 2 && isLetter(p.at(0)) && p.at(1) == QLatin1Char(':')) {
        drive = p.at(0).toUpper();
        rest = p.mid(2);
    } else {
        drive = state().current;
        rest = p;
    }
    QString base;
    if (!rest.startsWith(QLatin1Char('\\')))
        base = state().currentDirs.value(drive, QStringLiteral("\\"));
    const bool trailing = rest.isEmpty() || rest.endsWith(QLatin1Char('\\'));
    QStringList out;
    const QStringList parts = (base + QLatin1Char('\\') + rest).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(part);
    }
    QString result = QString(drive) + QStringLiteral(":\\") + out.join(QLatin1Char('\\'));
    // The root already ends in the backslash of ":\", so adding another when no component is left
    // would make "C:\\".
    if (trailing && !out.isEmpty())
        result += QLatin1Char('\\');
    return result;
}

// Together with fileNameOf() this cuts a path at one point, so the two results joined give the
// path again. "C:A.TXT" is cut after the colon into "C:" and "A.TXT"; a bare "A.TXT" has an empty
// directory part, which absolute() later reads as the current directory.
QString directoryOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    if (slash >= 0)
        return path.left(slash + 1);
    if (!driveOf(path).isNull())
        return path.left(2);
    return {};
}

QString fileNameOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    if (slash >= 0)
        return path.mid(slash + 1);
    if (!driveOf(path).isNull())
        return path.mid(2);
    return path;
}

bool refusedInFileName(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"\\/:*?\"<>|").contains(c);
}

bool isFileNamePart(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.')))
        return false;
    return std::none_of(name.begin(), name.end(), refusedInFileName);
}

// Replacing comes before trimming, so a refused character at the end survives as '_' and only real
// blanks and dots are cut: "A/B?. " becomes "A_B_". Different names can end up the same, as "A?"
// and "A*" both give "A_", so the result is not unique.
QString toFileNamePart(const QString& name)
{
    QString part = name;
    for (QChar& c : part)
        if (refusedInFileName(c))
            c = QLatin1Char('_');
    while (part.endsWith(QLatin1Char(' ')) || part.endsWith(QLatin1Char('.')))
        part.chop(1);
    return part.isEmpty() ? QStringLiteral("_") : part;
}

bool matchesWildcard(const QString& name, const QString& pattern)
{
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    return matchCompiled(compilePattern(pattern), name);
}

// ---- the boundary ------------------------------------------------------------------------------

std::optional<QString> toHost(const QString& virtualPath)
{
    std::lock_guard lock(g_mutex);
    const QString abs = absolute(virtualPath);
    const SplitPath s = split(abs);
    const auto it = state().drives.constFind(s.drive);
    if (it == state().drives.constEnd()) {
        setError(QStringLiteral("Laufwerk %1: ist nicht zugeordnet").arg(s.drive));
        return std::nullopt;
    }
    QString host = it.value();
    // After the first component that is not found, nothing below it can exist either, so the
    // remaining names are appended without reading any folder.
    bool searching = true;
    for (const QString& comp : s.components) {
        if (searching) {
            bool found = false;
            host = resolveComponent(host, comp, &found);
            searching = found;
        } else {
            host = joinHost(host, comp);
        }
    }
    return host;
}

std::optional<QString> toVirtual(const QString& hostPath)
{
    std::lock_guard lock(g_mutex);
    if (!QDir::isAbsolutePath(hostPath)) {
        setError(QStringLiteral("\"%1\" ist kein absoluter Pfad").arg(hostPath));
        return std::nullopt;
    }
    // Noted before cleanPath(), which strips the trailing slash.
    const bool trailing = hostPath.size() > 1 && hostPath.endsWith(QLatin1Char('/'));
    // Picks the longest root that covers the path. With C on "/home/u" and Z on "/", "/home/u/a"
    // belongs to C, whose root has 7 characters against 1, while "/srv" falls to Z. Comparing with
    // root + '/' keeps "/home/u2" from being taken for a path inside "/home/u".
    auto lookup = [](const QString& path, bool canonicalRoots) -> std::optional<std::pair<QChar, QString>> {
        qsizetype bestLen = -1;
        std::pair<QChar, QString> best;
        const auto& map = state().drives;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            QString root = it.value();
            if (canonicalRoots) {
                const QString c = QFileInfo(root).canonicalFilePath();
                if (c.isEmpty())
                    continue;
                root = c;
            }
            QString rest;
            if (root == QLatin1String("/")) {
                rest = path.mid(1);
            } else if (path == root) {
                rest.clear();
            } else if (path.startsWith(root + QLatin1Char('/'))) {
                rest = path.mid(root.size() + 1);
            } else {
                continue;
            }
            if (root.size() > bestLen) { // QMap iterates A..Z: the lowest letter wins a tie
                bestLen = root.size();
                best = {it.key(), rest};
            }
        }
        if (bestLen < 0)
            return std::nullopt;
        return best;
    };
    const QString clean = QDir::cleanPath(hostPath);
    auto hit = lookup(clean, false);
    // A second try for paths that reach a drive through symbolic links: path and roots are both
    // resolved before they are compared, since one resolved side would not match an unresolved
    // other. It applies only to paths that exist, because canonicalFilePath() is empty for the
    // rest.
    if (!hit) {
        const QString canonical = QFileInfo(clean).canonicalFilePath();
        if (!canonical.isEmpty())
            hit = lookup(canonical, true);
    }
    if (!hit) {
        setError(QStringLiteral("Kein Laufwerk umfasst \"%1\"").arg(hostPath));
        return std::nullopt;
    }
    QString rest = hit->second;
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString result = QString(hit->first) + QStringLiteral(":\\") + rest;
    if (trailing && !rest.isEmpty())
        result += QLatin1Char('\\');
    return result;
}

// ---- file system operations -------------------------------------------------------------------

bool exists(const QString& path)
{
    // Looks through links, so a dangling link does not exist here, although copyFile() and
    // rename() treat its name as taken. A missing file sets no error text; an unmapped drive does,
    // through toHost().
    const auto host = toHost(path);
    return host && QFileInfo::exists(*host);
}

bool isFile(const QString& path)
{
    const auto host = toHost(path);
    return host && QFileInfo(*host).isFile();
}

namespace {

// Whether a path is whole already ("C:\A\B\"): a drive, and no component that absolute() would
// change ("", ".", "..", a '/' in it).
bool isWhole(const QString& path)
{
    if (path.size() < 3 || !isLetter(path.at(0)) || path.at(1) != QLatin1Char(':') || path.at(2) != QLatin1Char('\\'))
        return false;
    const QStringView rest = QStringView(path).sliced(3);
    if (rest.contains(u'/'))
        return false;
    // One trailing backslash passes: for "C:\A\" the component A ends at index 1, start becomes 2,
    // the size of the rest, and the loop stops. In "C:\A\\B" the second component is empty, so the
    // path has to go through absolute().
    for (qsizetype start = 0; start < rest.size();) {
        qsizetype end = rest.indexOf(u'\\', start);
        if (end < 0)
            end = rest.size();
        const QStringView component = rest.sliced(start, end - start);
        if (component.isEmpty() || component == u"." || component == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

// The host path of a virtual path spelled exactly as given, without looking for other spellings
// on the way, as the file system takes it; false when no drive covers it. The buffer is the
// caller's, so that a look at thousands of paths makes no text for each.
bool spelledHost(const QString& virtualPath, QByteArray& host)
{
    std::lock_guard lock(g_mutex);
    // Shrinking to zero keeps the allocated memory for the next path, where clear() would give it
    // up.
    host.resize(0);
    if (isWhole(virtualPath)) {
        // The common case, without taking the path apart.
        const auto it = state().drives.constFind(upperLetter(virtualPath.at(0)));
        if (it == state().drives.constEnd())
            return false;
        // ASCII as it is, '\\' as '/'; from the first other character on, the rest as the file
        // system spells it.
        // (written into place: a byte appended at a time cost more than the look at the disk)
        const auto append = [&host](QStringView text) {
            const qsizetype start = host.size();
            host.resize(start + text.size());
            char* out = host.data() + start;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const char16_t c = text.at(i).unicode();
                // Bytes written so far are kept and everything from here on is encoded in one
                // piece, so a surrogate pair is not torn apart. For "a\ü\b" the buffer is cut back
                // to "a/" and the encoded "ü/b" is added.
                if (c >= 0x80) {
                    host.truncate(start + i);
                    host += QFile::encodeName(text.sliced(i).toString().replace(QLatin1Char('\\'), QLatin1Char('/')));
                    return;
                }
                out[i] = c == u'\\' ? '/' : char(c);
            }
        };
        append(it.value());
        QStringView rest = QStringView(virtualPath).sliced(3);
        if (rest.endsWith(u'\\'))
            rest.chop(1);
        // A drive mapped to "/" already ends in the separator, so "Z:\etc" gives "/etc".
        if (!rest.isEmpty() && !host.endsWith('/'))
            host += '/';
        append(rest);
        return true;
    }
    const SplitPath s = split(absolute(virtualPath));
    const auto it = state().drives.constFind(s.drive);
    if (it == state().drives.constEnd())
        return false;
    QString path = it.value();
    for (const QString& comp : s.components)
        path = joinHost(path, comp);
    host = QFile::encodeName(path);
    return true;
}

} // namespace

bool isDirectory(const QString& path)
{
    // The spelling as given first: where it is there, every component resolves to itself, and one
    // look replaces one per component (a list of projects looks at thousands of directories).
    thread_local QByteArray spelled;
    struct stat st;
    if (spelledHost(path, spelled) && ::stat(spelled.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const auto host = toHost(path);
    return host && QFileInfo(*host).isDir();
}

// Wildcards count in the last component only; the folder part goes through toHost() as ordinary
// names. A mask ending in a backslash has no last component and lists everything. An unmapped
// drive and a missing folder both give an empty list, and only the first sets an error.
QList<DirEntry> list(const QString& mask, bool withDirectories)
{
    std::lock_guard lock(g_mutex);
    QList<DirEntry> out;
    const QString abs = absolute(mask);
    QString pattern = fileNameOf(abs);
    if (pattern.isEmpty())
        pattern = QStringLiteral("*");
    const auto hostDir = toHost(directoryOf(abs));
    if (!hostDir)
        return out;
    const bool all = pattern == QLatin1String("*") || pattern == QLatin1String("*.*");
    const QList<Token> compiled = compilePattern(pattern);
    QDirIterator it(*hostDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        const bool dir = fi.isDir();
        if (dir && !withDirectories)
            continue;
        if (!fi.exists()) // a dangling link
            continue;
        const QString name = fi.fileName();
        if (!all && !matchCompiled(compiled, name))
            continue;
        DirEntry e;
        e.name = name;
        e.isDirectory = dir;
        e.size = dir ? 0 : fi.size();
        const QDateTime modified = fi.lastModified();
        e.date = modified.date();
        // Built again from hours, minutes and seconds to drop the milliseconds.
        e.time = QTime(modified.time().hour(), modified.time().minute(), modified.time().second());
        e.attributes = dir ? QStringLiteral("D") : QStringLiteral("A");
        if (!fi.isWritable())
            e.attributes += QLatin1Char('R');
        if (name.startsWith(QLatin1Char('.')))
            e.attributes += QLatin1Char('H');
        out.append(e);
    }
    // The exact comparison breaks ties between names that differ only in case, so the order does
    // not depend on how the file system returns them.
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return out;
}

namespace {

// rename(2) without replacing an existing target; falls back to link+unlink where the file
// system does not know RENAME_NOREPLACE.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
#ifdef SYS_renameat2
    const long r = ::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 1u /* RENAME_NOREPLACE */);
    if (r == 0)
        return 0;
    // These two codes lead on to the fallback, as a kernel or file system without the flag answers
    // with them. Any other code is the real result of the rename, such as EEXIST, and goes back to
    // the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    if (::lstat(from.constData(), &st) != 0)
        return errno;
    // Directories cannot be hard-linked, so they take the plain rename. For other entries link()
    // itself fails with EEXIST if the target has appeared since the check above, so it is not
    // overwritten.
    if (S_ISDIR(st.st_mode))
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

} // namespace

// Takes host paths as they are: no drive map, no lock and no text in lastError(). The caller has
// to act on the returned errno.
int renameHostNoReplace(const QString& fromHost, const QString& toHost)
{
    return renameNoReplace(QFile::encodeName(fromHost), QFile::encodeName(toHost));
}

namespace {

// Device and inode number together identify an entry, however it is spelled. Two hard links to one
// file count as the same, while a symbolic link and its target do not, because lstat does not
// follow the link.
bool sameEntry(const QString& a, const QString& b)
{
    struct stat sa, sb;
    if (::lstat(QFile::encodeName(a).constData(), &sa) != 0 || ::lstat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

bool copyFile(const QString& from, const QString& to, bool replace)
{
    std::lock_guard lock(g_mutex);
    const auto src = toHost(from);
    const auto dst = toHost(to);
    if (!src || !dst)
        return false;
    if (!QFileInfo(*src).isFile()) {
        setError(QStringLiteral("Datei \"%1\" existiert nicht").arg(from));
        return false;
    }
    if (hostEntryExists(*dst)) {
        if (!replace) {
            setError(QStringLiteral("Datei \"%1\" existiert bereits").arg(to));
            return false;
        }
        if (sameEntry(*src, *dst)) {
            setError(QStringLiteral("\"%1\" kann nicht auf sich selbst kopiert werden").arg(from));
            return false;
        }
        if (QFileInfo(*dst).isDir()) {
            setError(QStringLiteral("\"%1\" ist ein Verzeichnis").arg(to));
            return false;
        }
    }
    if (!QFileInfo(QFileInfo(*dst).absolutePath()).isDir()) {
        setError(QStringLiteral("Verzeichnis von \"%1\" existiert nicht").arg(to));
        return false;
    }
    // Copy to a temporary name beside the target, then move it in place: a failed copy never
    // leaves a half-written target and never destroys the file it was to replace.
    const QString tmp = *dst + QStringLiteral(".orbi-copy-") + QString::number(::getpid());
    QFile::remove(tmp);
    if (!QFile::copy(*src, tmp)) {
        QFile::remove(tmp);
        setError(QStringLiteral("\"%1\" konnte nicht nach \"%2\" kopiert werden").arg(from, to));
        return false;
    }
    int err = 0;
    // The plain rename swaps the finished copy for the old file in one step. Without replace, the
    // earlier existence check may be out of date once a long copy ends, so the target is tested
    // again as part of the move. The errno is kept in err because the cleanup below may change it.
    if (replace)
        err = ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(*dst).constData()) == 0 ? 0 : errno;
    else
        err = renameNoReplace(QFile::encodeName(tmp), QFile::encodeName(*dst));
    if (err != 0) {
        QFile::remove(tmp);
        setError(err == EEXIST ? QStringLiteral("Datei \"%1\" existiert bereits").arg(to)
                               : QStringLiteral("\"%1\" konnte nicht nach \"%2\" kopiert werden: %3").arg(from, to, errnoText(err)));
        return false;
    }
    return true;
}

bool rename(const QString& from, const QString& to)
{
    std::lock_guard lock(g_mutex);
    const auto src = toHost(from);
    auto dst = toHost(to);
    if (!src || !dst)
        return false;
    if (!hostEntryExists(*src)) {
        setError(QStringLiteral("\"%1\" existiert nicht").arg(from));
        return false;
    }
    if (hostEntryExists(*dst)) {
        // Renaming a file to another spelling of its own name changes only the case.
        if (!sameEntry(*src, *dst)) {
            setError(QStringLiteral("\"%1\" existiert bereits").arg(to));
            return false;
        }
        // dst carries the spelling found on disk, so the new one is taken from the argument.
        // Renaming "a.txt" to "A.TXT" where only "a.txt" exists resolves both to "a.txt"; wanted
        // then ends in "A.TXT" and differs from src. If they are equal there is nothing to do, and
        // that counts as success.
        const QString wanted = joinHost(QFileInfo(*dst).absolutePath(), fileNameOf(absolute(to)));
        if (wanted == *src)
            return true;
        if (::rename(QFile::encodeName(*src).constData(), QFile::encodeName(wanted).constData()) != 0) {
            setError(QStringLiteral("\"%1\" konnte nicht umbenannt werden: %2").arg(from, errnoText(errno)));
            return false;
        }
        return true;
    }
    const int err = renameNoReplace(QFile::encodeName(*src), QFile::encodeName(*dst));
    if (err == 0)
        return true;
    // rename(2) cannot cross file systems, which happens easily when two drives are mapped to
    // different mounts. Only files are moved by copying; a directory ends in the error below. If
    // the source cannot be removed, the result is false although the copy is complete and stays.
    if (err == EXDEV && QFileInfo(*src).isFile()) {
        // Another host file system behind the target drive: move a file by copy and delete.
        if (!copyFile(from, to, false))
            return false;
        if (!QFile::remove(*src)) {
            setError(QStringLiteral("\"%1\" wurde kopiert, aber nicht entfernt").arg(from));
            return false;
        }
        return true;
    }
    setError(err == EEXIST ? QStringLiteral("\"%1\" existiert bereits").arg(to)
                           : QStringLiteral("\"%1\" konnte nicht umbenannt werden: %2").arg(from, errnoText(err)));
    return false;
}

bool remove(const QString& path)
{
    std::lock_guard lock(g_mutex);
    const auto host = toHost(path);
    if (!host)
        return false;
    const QFileInfo fi(*host);
    // exists() follows links, so a dangling link needs the second test to be removable. Likewise a
    // link to a directory is not refused below: unlink() takes away the link and leaves the
    // directory alone.
    if (!fi.exists() && !fi.isSymLink()) {
        setError(QStringLiteral("Datei \"%1\" existiert nicht").arg(path));
        return false;
    }
    if (fi.isDir() && !fi.isSymLink()) {
        setError(QStringLiteral("\"%1\" ist ein Verzeichnis").arg(path));
        return false;
    }
    if (::unlink(QFile::encodeName(*host).constData()) != 0) {
        setError(QStringLiteral("Datei \"%1\" konnte nicht gelöscht werden: %2").arg(path, errnoText(errno)));
        return false;
    }
    return true;
}

bool makeDirectory(const QString& path)
{
    std::lock_guard lock(g_mutex);
    const auto host = toHost(path);
    if (!host)
        return false;
    // The process's umask is taken off these permissions. An existing folder is a failure here,
    // whereas makePath() accepts it, and a missing parent fails too because mkdir() creates a
    // single level.
    if (::mkdir(QFile::encodeName(*host).constData(), 0777) != 0) {
        const int err = errno;
        setError(err == EEXIST ? QStringLiteral("\"%1\" existiert bereits").arg(path)
                               : QStringLiteral("Verzeichnis \"%1\" konnte nicht angelegt werden: %2").arg(path, errnoText(err)));
        return false;
    }
    return true;
}

bool makePath(const QString& path)
{
    std::lock_guard lock(g_mutex);
    const auto host = toHost(path);
    if (!host)
        return false;
    if (QFileInfo(*host).isDir())
        return true;
    if (!QDir().mkpath(*host)) {
        setError(QStringLiteral("Verzeichnis \"%1\" konnte nicht angelegt werden").arg(path));
        return false;
    }
    return true;
}

bool removeDirectory(const QString& path)
{
    std::lock_guard lock(g_mutex);
    const auto host = toHost(path);
    if (!host)
        return false;
    // rmdir() refuses a folder that still has entries, so no contents are lost; the reason reaches
    // lastError() as the system's text.
    if (::rmdir(QFile::encodeName(*host).constData()) != 0) {
        setError(QStringLiteral("Verzeichnis \"%1\" konnte nicht entfernt werden: %2").arg(path, errnoText(errno)));
        return false;
    }
    return true;
}

std::optional<qint64> freeSpace(QChar drive)
{
    std::lock_guard lock(g_mutex);
    const QChar l = upperLetter(drive);
    const auto it = state().drives.constFind(l);
    if (it == state().drives.constEnd()) {
        setError(QStringLiteral("Laufwerk %1: ist nicht zugeordnet").arg(drive));
        return std::nullopt;
    }
    QStorageInfo info(it.value());
    if (!info.isValid()) {
        setError(QStringLiteral("Laufwerk %1: ist nicht bereit").arg(l));
        return std::nullopt;
    }
    // The space this user may fill, which can be less than all free blocks when the file system
    // keeps a reserve.
    return info.bytesAvailable();
}

// Meaningful only straight after a call that failed: successes leave the old text in place, and
// the text is shared by all threads, so another thread's failure can replace it.
QString lastError()
{
    std::lock_guard lock(g_mutex);
    return g_lastError;
}

} // namespace orbi::vfs
