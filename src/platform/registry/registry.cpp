/*
 * Keeps three registry hives as text files in the .reg format and reads, writes and deletes keys
 * and values in them. A call resolves its key to a hive and a list of path parts, then uses an
 * in-memory tree of that hive's file, parsed again when the file's stamp or path has changed. A
 * change runs under a mutex and a file lock: refresh the tree, alter it, then rewrite the whole
 * file. The trees, the file settings and the last error text are globals shared by all threads, so
 * code that touches them must hold the mutex.
 */
#include "platform/registry/registry.h"

#include "platform/base/identity.h"

#include "platform/text/cp1252.h"
#include "platform/text/filestamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <array>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbi::registry {

namespace {

// ---- in-memory form of a hive file -------------------------------------------------------------

// A value as the file holds it. "hex(n):" data keeps its bytes exactly, so values of types this
// layer never interprets (QWORD, resource lists ...) survive a rewrite unchanged.
struct RawValue {
    // Selects which of the fields below counts: text for String, dword for Dword, hexType and
    // bytes for Hex. The others keep their defaults.
    enum class Kind { String, Dword, Hex };
    Kind kind = Kind::String;
    QString text;
    quint32 dword = 0;
    // The n is read and written in hexadecimal, so "hex(b):" is held here as 11.
    int hexType = -1; // -1: "hex:" (REG_BINARY), else the n of "hex(n):"
    QByteArray bytes;
};

// One key with its values and sub-keys. Names match without regard to case, but the spelling first
// stored is the one written back, and both lists keep their order so that a rewrite does not
// reshuffle the file.
struct Node {
    QString name;
    // A key written as a "[...]" line. Parents a file implies without listing them exist as keys
    // but are not written, so that a file from Windows is written back as it was.
    bool listed = false;
    // An empty name stands for the key's default value, which the file writes as "@".
    QList<std::pair<QString, RawValue>> values;
    // Held by pointer so that a node's address stays the same while its parent's vector grows;
    // ensureNode and its callers keep raw Node pointers across such insertions.
    std::vector<std::unique_ptr<Node>> children;

    Node* child(const QString& n) const
    {
        for (const auto& c : children)
            if (c->name.compare(n, Qt::CaseInsensitive) == 0)
                return c.get();
        return nullptr;
    }
    qsizetype valueIndex(const QString& n) const
    {
        for (qsizetype i = 0; i < values.size(); ++i)
            if (values.at(i).first.compare(n, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

using text::fileStampOf;

// The cached state of one hive. loadHive fills it, refreshed decides when it is stale, and save
// brings the file and the stamp back in line with it.
struct HiveData {
    // The path can change while the program runs, through setHiveFile or the environment, so the
    // path the tree came from is remembered and compared on each access.
    QString loadedPath;
    // Also true after a load that failed or found no file. Setting it to false forces the next
    // access to read the file again.
    bool loaded = false;
    text::FileStamp stamp;
    Node top; // children: the root keys ("HKEY_CURRENT_USER" ...), whichever the file holds
    // A parse error does not empty the tree: what could be understood stays usable, and save uses
    // this text as the sign to keep a copy of the old file first.
    QString error; // parse error of the file as loaded
    bool unreadable = false; // the file exists but could not be read: never overwrite it
};

// Recursive because the public functions hold it while they call hiveFile, which takes it again.
std::recursive_mutex g_mutex;
QString g_lastError;
// Indexed by the numeric value of Hive, as is g_explicitFiles, so the enumerators have to stay
// within 0 to 2.
std::array<HiveData, 3> g_hives;
std::array<QString, 3> g_explicitFiles;
QString g_installationDir;

HiveData& dataOf(Hive h) { return g_hives[static_cast<int>(h)]; }

const char* envName(Hive h)
{
    switch (h) {
    case Hive::CurrentUser: return "ORBI_HKCU";
    case Hive::LocalMachine: return "ORBI_HKLM";
    case Hive::ClassesRoot: return "ORBI_HKCR";
    }
    return "";
}

// Also supplies the file name of a hive, for example "HKCU.reg"; another text here would make
// hiveFile look for another file.
QString shortName(Hive h)
{
    switch (h) {
    case Hive::CurrentUser: return QStringLiteral("HKCU");
    case Hive::LocalMachine: return QStringLiteral("HKLM");
    case Hive::ClassesRoot: return QStringLiteral("HKCR");
    }
    return {};
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + identity()->organisation + QLatin1Char('/') + identity()->application;
}

// ---- parsing ------------------------------------------------------------------------------------

QString decodeRegFile(const QByteArray& bytes, QString* error)
{
    // The byte order mark FF FE means UTF-16 little-endian. Bytes are combined by hand, so the
    // result does not depend on the byte order of the machine: 41 00 gives "A".
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) {
        // An odd size is reported but does not stop decoding; the single last byte is left out and
        // the text before it is still parsed.
        if (bytes.size() % 2 != 0)
            *error = QStringLiteral("UTF-16-Text mit ungerader Byteanzahl");
        QString out;
        out.reserve(bytes.size() / 2);
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            out.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
        return out;
    }
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF) {
        if (bytes.size() % 2 != 0)
            *error = QStringLiteral("UTF-16-Text mit ungerader Byteanzahl");
        QString out;
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            out.append(QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
        return out;
    }
    // Without a UTF-16 mark the bytes are left to the general text decoder, and no error is
    // reported from here.
    return orbi::text::decodeTextFile(bytes).text;
}

QStringList splitLines(const QString& text)
{
    // Accepts CR LF, a lone CR and a lone LF. "a\r\nb" gives "a" and "b", and a line end at the
    // very end of the text adds no empty line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // The LF of a CR LF pair is skipped; otherwise each pair would yield an extra empty
            // line and error messages would count lines wrongly.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

std::optional<Hive> rootHive(const QString& name)
{
    return hiveFromName(name);
}

// Both slashes separate, and empty parts are dropped, so "\Software//Test\" gives "Software" and
// "Test". An empty key gives an empty list, which callers treat as the hive's root.
QStringList keyComponents(const QString& key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return k.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// An empty list returns the starting node itself, which is how a hive's root key is reached.
Node* findNode(Node* from, const QStringList& comps)
{
    Node* n = from;
    for (const QString& c : comps) {
        n = n->child(c);
        if (!n)
            return nullptr;
    }
    return n;
}

// Walks down and creates what is missing. listAll marks only newly created nodes as listed; nodes
// that already exist keep their flag, so the parser passes false and then lists the last node
// alone.
Node* ensureNode(Node* from, const QStringList& comps, bool listAll)
{
    Node* n = from;
    for (const QString& c : comps) {
        Node* next = n->child(c);
        if (!next) {
            auto fresh = std::make_unique<Node>();
            fresh->name = c;
            fresh->listed = listAll;
            // The raw pointer is taken before the move, since fresh is empty afterwards.
            next = fresh.get();
            n->children.push_back(std::move(fresh));
        }
        n = next;
    }
    return n;
}

// Looks up the parent and erases the entry there, which frees the key with its whole subtree. An
// empty path is refused, so the starting node cannot remove itself. Pointers into the subtree are
// invalid afterwards.
bool removeNode(Node* from, const QStringList& comps)
{
    if (comps.isEmpty())
        return false;
    Node* parent = findNode(from, comps.mid(0, comps.size() - 1));
    if (!parent)
        return false;
    for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
        if ((*it)->name.compare(comps.last(), Qt::CaseInsensitive) == 0) {
            parent->children.erase(it);
            return true;
        }
    }
    return false;
}

// A quoted text with the escapes of the format (\\ and \"); pos is on the opening quote and
// ends after the closing one.
std::optional<QString> parseQuoted(const QString& line, qsizetype& pos)
{
    // Returns nullopt when the line ends before a closing quote; pos is then at the end of the
    // line.
    QString out;
    ++pos;
    while (pos < line.size()) {
        const QChar c = line.at(pos);
        if (c == QLatin1Char('\\') && pos + 1 < line.size()) {
            const QChar n = line.at(pos + 1);
            if (n == QLatin1Char('\\') || n == QLatin1Char('"')) {
                out.append(n);
                pos += 2;
                continue;
            }
            // A backslash before any other character is taken literally, so "C:\Temp" with single
            // backslashes reads as C:\Temp, while "\\" gives one backslash.
            out.append(c);
            ++pos;
            continue;
        }
        if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        }
        out.append(c);
        ++pos;
    }
    return std::nullopt;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Turns "1,0a," into the bytes 01 and 0A. One or two digits per byte are accepted, and a blank
// part is an error except at the end, so a text with no data yields an empty array rather than
// nullopt.
std::optional<QByteArray> parseHexBytes(const QString& text)
{
    QByteArray out;
    const QStringList parts = text.split(QLatin1Char(','));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString p = parts.at(i).trimmed();
        if (p.isEmpty()) {
            if (i == parts.size() - 1) // "hex:" without data, or a trailing comma
                continue;
            return std::nullopt;
        }
        if (p.size() > 2)
            return std::nullopt;
        int v = 0;
        for (QChar c : p) {
            const int d = hexDigit(c);
            if (d < 0)
                return std::nullopt;
            v = v * 16 + d;
        }
        out.append(char(v));
    }
    return out;
}

// Reads a file's text into the tree under top. Errors never stop it: the faulty line is skipped
// and the rest is still read, with only the first problem reported.
struct Parser {
    Node* top;
    QString error; // first problem found
    void fail(int lineNo, const QString& what)
    {
        if (error.isEmpty())
            error = QStringLiteral("Zeile %1: %2").arg(lineNo).arg(what);
    }

    // Maps the root of a key line to the full hive name; nullopt for an unknown root.
    std::optional<QStringList> keyPath(const QString& key)
    {
        // Short root names are accepted too: "HKLM\Software" becomes "HKEY_LOCAL_MACHINE",
        // "Software". The full name is needed because rootNode looks the root up by exactly that
        // name.
        QStringList comps = keyComponents(key);
        if (comps.isEmpty())
            return std::nullopt;
        const auto hive = rootHive(comps.first());
        if (!hive)
            return std::nullopt;
        comps[0] = hiveName(*hive);
        return comps;
    }

    void parse(const QString& text)
    {
        const QStringList raw = splitLines(text);
        qsizetype i = 0;
        // Leading blank lines are allowed. A file that is empty or holds blank lines only passes
        // without an error and gives an empty tree.
        while (i < raw.size() && raw.at(i).trimmed().isEmpty())
            ++i;
        if (i < raw.size()) {
            const QString head = raw.at(i).trimmed();
            // When the header is missing the line is not consumed, so a file that starts directly
            // with a key still has that key read after the error is noted.
            if (head != QLatin1String("Windows Registry Editor Version 5.00") && head != QLatin1String("REGEDIT4"))
                fail(int(i + 1), QStringLiteral("Kopfzeile \"Windows Registry Editor Version 5.00\" fehlt"));
            else
                ++i;
        }
        Node* current = nullptr;
        // Set while the values that follow belong to a key that was rejected or deleted. They are
        // then dropped silently, because the key line has already been dealt with; only values
        // before any key line are reported as misplaced.
        bool skipKey = false;
        for (; i < raw.size(); ++i) {
            const int lineNo = int(i + 1);
            QString line = raw.at(i).trimmed();
            // Blank lines and comments leave no trace in the tree, so they are not part of a file
            // written from it.
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            if (line.startsWith(QLatin1Char('['))) {
                if (!line.endsWith(QLatin1Char(']'))) {
                    fail(lineNo, QStringLiteral("Schlüsselzeile ohne \"]\""));
                    current = nullptr;
                    skipKey = true;
                    continue;
                }
                QString key = line.mid(1, line.size() - 2);
                // "[-key]" deletes: what earlier lines of the same file put under that key is
                // removed again, together with its sub-keys.
                const bool del = key.startsWith(QLatin1Char('-'));
                if (del)
                    key = key.mid(1);
                const auto path = keyPath(key);
                if (!path) {
                    fail(lineNo, QStringLiteral("unbekannter Schlüssel \"%1\"").arg(key));
                    current = nullptr;
                    skipKey = true;
                    continue;
                }
                skipKey = false;
                if (del) {
                    removeNode(top, *path);
                    current = nullptr;
                    skipKey = true;
                    continue;
                }
                // A key that appears twice in the file is found again here, so its sections merge
                // into one node.
                current = ensureNode(top, *path, false);
                current->listed = true;
                continue;
            }
            // A value line; hex data may go on over lines that end in a backslash.
            qsizetype pos = 0;
            // Stays empty for "@", which makes it the default value.
            QString name;
            if (line.startsWith(QLatin1Char('@'))) {
                pos = 1;
            } else if (line.startsWith(QLatin1Char('"'))) {
                const auto n = parseQuoted(line, pos);
                if (!n) {
                    fail(lineNo, QStringLiteral("Wertname ohne schließendes Anführungszeichen"));
                    continue;
                }
                name = *n;
            } else {
                fail(lineNo, QStringLiteral("unverständliche Zeile \"%1\"").arg(line.left(40)));
                continue;
            }
            while (pos < line.size() && line.at(pos).isSpace())
                ++pos;
            if (pos >= line.size() || line.at(pos) != QLatin1Char('=')) {
                fail(lineNo, QStringLiteral("\"=\" fehlt"));
                continue;
            }
            ++pos;
            while (pos < line.size() && line.at(pos).isSpace())
                ++pos;
            QString data = line.mid(pos);
            // Only hex data may continue; a string that happens to end in a backslash must not
            // swallow the next line. `hex:01,02,\` followed by `  03` becomes `hex:01,02,03`.
            if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
                while (data.endsWith(QLatin1Char('\\')) && i + 1 < raw.size()) {
                    data.chop(1);
                    data += raw.at(++i).trimmed();
                }
            }
            // Tested only after the continuation lines have been consumed; otherwise the remaining
            // lines of a skipped hex value would be parsed as lines of their own and reported as
            // errors.
            if (!current) {
                if (!skipKey)
                    fail(lineNo, QStringLiteral("Wert außerhalb eines Schlüssels"));
                continue;
            }
            RawValue v;
            // "name"=- removes a value read earlier from the same file; if there is none, the line
            // has no effect.
            if (data == QLatin1String("-")) {
                const qsizetype idx = current->valueIndex(name);
                if (idx >= 0)
                    current->values.removeAt(idx);
                continue;
            }
            if (data.startsWith(QLatin1Char('"'))) {
                qsizetype p = 0;
                const auto text = parseQuoted(data, p);
                // Only blanks may follow the closing quote. After a successful call p is just past
                // that quote.
                if (!text || !data.mid(p).trimmed().isEmpty()) {
                    fail(lineNo, QStringLiteral("Zeichenkette ohne schließendes Anführungszeichen"));
                    continue;
                }
                v.kind = RawValue::Kind::String;
                v.text = *text;
            } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
                const QString digits = data.mid(6).trimmed();
                // One to eight digits are required, so the number fits 32 bits. They are read as
                // hexadecimal: "dword:0000000a" is 10.
                bool ok = digits.size() >= 1 && digits.size() <= 8;
                const uint d = ok ? digits.toUInt(&ok, 16) : 0;
                if (!ok) {
                    fail(lineNo, QStringLiteral("ungültiger DWORD-Wert \"%1\"").arg(digits));
                    continue;
                }
                v.kind = RawValue::Kind::Dword;
                v.dword = d;
            } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
                qsizetype colon = data.indexOf(QLatin1Char(':'));
                if (colon < 0) {
                    fail(lineNo, QStringLiteral("ungültiger Hex-Wert"));
                    continue;
                }
                const QString kind = data.left(colon);
                v.kind = RawValue::Kind::Hex;
                if (kind.compare(QLatin1String("hex"), Qt::CaseInsensitive) == 0) {
                    // The length test demands at least one digit between the parentheses: "hex(7)"
                    // has six characters and yields "7", while "hex()" has five and is rejected.
                    v.hexType = -1;
                } else if (kind.size() > 5 && kind.at(3) == QLatin1Char('(') && kind.endsWith(QLatin1Char(')'))) {
                    bool ok = false;
                    v.hexType = int(kind.mid(4, kind.size() - 5).toUInt(&ok, 16));
                    if (!ok) {
                        fail(lineNo, QStringLiteral("ungültiger Hex-Typ \"%1\"").arg(kind));
                        continue;
                    }
                } else {
                    fail(lineNo, QStringLiteral("ungültiger Hex-Typ \"%1\"").arg(kind));
                    continue;
                }
                const auto bytes = parseHexBytes(data.mid(colon + 1));
                if (!bytes) {
                    fail(lineNo, QStringLiteral("ungültige Hex-Daten"));
                    continue;
                }
                v.bytes = *bytes;
            } else {
                fail(lineNo, QStringLiteral("unbekannter Werttyp \"%1\"").arg(data.left(20)));
                continue;
            }
            // When a name occurs twice in a key, the later data wins but the first spelling and
            // position stay.
            const qsizetype idx = current->valueIndex(name);
            if (idx >= 0)
                current->values[idx].second = v;
            else
                current->values.append({name, v});
        }
    }
};

// ---- writing ------------------------------------------------------------------------------------

QString escaped(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    for (QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

// The low byte goes first, whatever the machine's own order. terminate adds the two zero bytes
// that registry string data carries at its end; the file text as a whole is written without them.
QByteArray utf16le(const QString& s, bool terminate)
{
    QByteArray out;
    out.reserve((s.size() + 1) * 2);
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    if (terminate)
        out.append(2, '\0');
    return out;
}

// A single byte left over at the end is ignored.
QString fromUtf16le(const QByteArray& b)
{
    QString out;
    for (qsizetype i = 0; i + 1 < b.size(); i += 2)
        out.append(QChar(char16_t(uchar(b[i]) | (uchar(b[i + 1]) << 8))));
    return out;
}

// regedit's layout of hex data: at most about 80 columns, continued with ",\" and two blanks.
void writeHex(QString& out, qsizetype lineLen, const RawValue& v)
{
    // lineLen begins with the length of the name part. With `"A"=` (4) and "hex:" (4) it starts at
    // 8, and 23 bytes of three columns each bring it to 77, where the line breaks. A continued
    // line starts at 2 and holds 25 bytes.
    const QString kind = v.hexType < 0 ? QStringLiteral("hex:")
                                       : QStringLiteral("hex(%1):").arg(v.hexType, 0, 16);
    out += kind;
    lineLen += kind.size();
    static const char digits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < v.bytes.size(); ++i) {
        const uchar b = uchar(v.bytes[i]);
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 15]);
        // Leaving before the comma keeps the last byte free of both a trailing comma and a
        // continuation, which would join the next line of the file to this value.
        if (i == v.bytes.size() - 1)
            break;
        out += QLatin1Char(',');
        lineLen += 3;
        if (lineLen >= 77) {
            out += QStringLiteral("\\\r\n  ");
            lineLen = 2;
        }
    }
}

void writeValue(QString& out, const QString& name, const RawValue& v)
{
    const QString head = name.isEmpty() ? QStringLiteral("@=")
                                         : QLatin1Char('"') + escaped(name) + QStringLiteral("\"=");
    out += head;
    switch (v.kind) {
    case RawValue::Kind::String:
        out += QLatin1Char('"') + escaped(v.text) + QLatin1Char('"');
        break;
    case RawValue::Kind::Dword:
        // Padded to eight lower-case hexadecimal digits, so 10 is written as "0000000a".
        out += QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
        break;
    case RawValue::Kind::Hex:
        writeHex(out, head.size(), v);
        break;
    }
    out += QStringLiteral("\r\n");
}

void writeNode(QString& out, const Node& n, const QString& path)
{
    // An implied parent is passed over, but its children are still written with their full path,
    // so nothing below it is lost. Values force a key line even for an unlisted node, since they
    // would otherwise end up under the preceding key.
    if (n.listed || !n.values.isEmpty()) {
        out += QLatin1Char('[') + path + QStringLiteral("]\r\n");
        for (const auto& [name, v] : n.values)
            writeValue(out, name, v);
        out += QStringLiteral("\r\n");
    }
    for (const auto& c : n.children)
        writeNode(out, *c, path + QLatin1Char('\\') + c->name);
}

// Writes all root keys the tree holds, not only the one that belongs to the hive, so that others
// found in the file survive. The result is UTF-16 little-endian with its mark, whatever encoding
// the file was read in.
QByteArray serialise(const Node& top)
{
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n");
    for (const auto& root : top.children)
        writeNode(text, *root, root->name);
    QByteArray out("\xFF\xFE", 2);
    out += utf16le(text, false);
    return out;
}

// ---- conversions between the file's values and the API's ------------------------------------------

Value toValue(const RawValue& r)
{
    // Strings and DWORDs can stand in the file in plain form or as typed hex data, and both give
    // the same API type. Hex data of a type not handled below is returned as Binary with its bytes
    // unchanged.
    Value v;
    switch (r.kind) {
    case RawValue::Kind::String:
        v.type = Value::Type::String;
        v.data = r.text;
        return v;
    case RawValue::Kind::Dword:
        v.type = Value::Type::Dword;
        v.data = QVariant::fromValue<quint32>(r.dword);
        return v;
    case RawValue::Kind::Hex:
        break;
    }
    // The text ends at the first zero character, which removes the stored terminator; data without
    // one is used in full.
    auto text = [&r] {
        QString s = fromUtf16le(r.bytes);
        const qsizetype nul = s.indexOf(QChar(0));
        return nul >= 0 ? s.left(nul) : s;
    };
    switch (r.hexType) {
    case 1:
        v.type = Value::Type::String;
        v.data = text();
        return v;
    case 2:
        v.type = Value::Type::ExpandString;
        v.data = text();
        return v;
    case 4:
        // Only exactly four bytes make a DWORD, lowest byte first: 0a 00 00 00 is 10. With any
        // other length the data is returned as Binary.
        if (r.bytes.size() == 4) {
            v.type = Value::Type::Dword;
            v.data = QVariant::fromValue<quint32>(quint32(uchar(r.bytes[0])) | quint32(uchar(r.bytes[1])) << 8
                                                  | quint32(uchar(r.bytes[2])) << 16 | quint32(uchar(r.bytes[3])) << 24);
            return v;
        }
        break;
    case 7: {
        // The items are separated by zero characters, with one more at the end. "a", "b" stored
        // this way split into "a", "b", "", "", and the empty ones at the end are removed; empty
        // items in the middle stay.
        QStringList items = fromUtf16le(r.bytes).split(QChar(0));
        while (!items.isEmpty() && items.last().isEmpty())
            items.removeLast();
        v.type = Value::Type::MultiString;
        v.data = items;
        return v;
    }
    default:
        break;
    }
    v.type = Value::Type::Binary;
    v.data = r.bytes;
    return v;
}

// Chooses the file form for an API value; toValue must be able to read back every form made here.
RawValue fromValue(const Value& v)
{
    RawValue r;
    switch (v.type) {
    case Value::Type::String: {
        const QString s = v.data.toString();
        if (s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0))) {
            // A line break would end the line of the file: such a text goes as REG_SZ hex data.
            r.kind = RawValue::Kind::Hex;
            r.hexType = 1;
            r.bytes = utf16le(s, true);
        } else {
            r.kind = RawValue::Kind::String;
            r.text = s;
        }
        break;
    }
    case Value::Type::Dword:
        r.kind = RawValue::Kind::Dword;
        r.dword = v.data.value<quint32>();
        break;
    case Value::Type::ExpandString:
        r.kind = RawValue::Kind::Hex;
        r.hexType = 2;
        r.bytes = utf16le(v.data.toString(), true);
        break;
    case Value::Type::MultiString: {
        r.kind = RawValue::Kind::Hex;
        r.hexType = 7;
        // Each item carries its own terminator and one more closes the list: "a", "b" becomes 61
        // 00 00 00 62 00 00 00 00 00. An empty list is just the two closing bytes.
        for (const QString& s : v.data.toStringList())
            r.bytes += utf16le(s, true);
        r.bytes += QByteArray(2, '\0');
        break;
    }
    case Value::Type::Binary:
        r.kind = RawValue::Kind::Hex;
        r.hexType = -1;
        r.bytes = v.data.toByteArray();
        break;
    }
    return r;
}

// ---- loading, saving and locking ----------------------------------------------------------------

void loadHive(HiveData& d, const QString& path)
{
    // Everything from the previous load is dropped first, so all Node pointers into this hive
    // become invalid.
    d.top.children.clear();
    d.top.values.clear();
    d.error.clear();
    d.unreadable = false;
    d.loadedPath = path;
    d.loaded = true;
    // Taken before the file is read. If another process replaces the file in between, the stamp
    // held here is the older one and the next access reads again.
    d.stamp = fileStampOf(path);
    // A missing file is an empty hive and not an error; the first successful change creates it.
    if (!d.stamp.exists)
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        d.unreadable = true;
        d.error = QStringLiteral("Die Registrierungsdatei \"%1\" kann nicht gelesen werden: %2").arg(path, f.errorString());
        return;
    }
    const QByteArray bytes = f.readAll();
    QString decodeError;
    const QString text = decodeRegFile(bytes, &decodeError);
    Parser p{&d.top, {}};
    // Handed to the parser as its first error, so the decoding problem is reported instead of the
    // parse errors that may follow from it.
    if (!decodeError.isEmpty())
        p.error = decodeError;
    p.parse(text);
    if (!p.error.isEmpty())
        d.error = QStringLiteral("Die Registrierungsdatei \"%1\" ist fehlerhaft (%2)").arg(path, p.error);
}

// The data of a hive, read again when the file changed since it was read.
HiveData& refreshed(Hive h)
{
    HiveData& d = dataOf(h);
    const QString path = hiveFile(h);
    // The three reasons to read again: nothing loaded yet or the cache was discarded, another path
    // is now in force, or the file's stamp differs.
    if (!d.loaded || d.loadedPath != path || !(fileStampOf(path) == d.stamp))
        loadHive(d, path);
    // Repeated on each access, not only after loading, because callers clear the last error first.
    // A read can therefore succeed from the understood part of a file and still leave an error
    // text.
    if (!d.error.isEmpty())
        g_lastError = d.error;
    return d;
}

// Serialises read-modify-write between processes: an exclusive flock on "<file>.lock".
class FileLock : public text::ExclusiveFlock {
public:
    explicit FileLock(const QString& file) : ExclusiveFlock(lockFileFor(file), O_RDWR | O_CREAT) {}

private:
    static QString lockFileFor(const QString& file)
    {
        // Runs before the base class opens the lock file: O_CREAT creates a file but not the
        // folders above it.
        QDir().mkpath(QFileInfo(file).absolutePath());
        return file + QStringLiteral(".lock");
    }
};

// Keeps a file that could not be parsed beside the new one before it is overwritten.
bool keepBrokenCopy(const QString& path)
{
    QString target = path + QStringLiteral(".broken");
    // Earlier copies are never overwritten; the names run ".broken", ".broken.2", ".broken.3" and
    // so on.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".broken.%1").arg(n);
    return QFile::copy(path, target);
}

// Writes the whole tree to the path it was loaded from. The caller holds the mutex and the file
// lock. After a failed write or backup the cache is discarded, because the tree already contains a
// change the file does not.
bool save(HiveData& d, Hive h)
{
    const QString path = d.loadedPath;
    if (d.unreadable) {
        g_lastError = d.error;
        return false;
    }
    // The tree lacks whatever could not be parsed, so overwriting would lose it. Without a copy
    // nothing is written at all.
    if (!d.error.isEmpty() && d.stamp.exists) {
        if (!keepBrokenCopy(path)) {
            g_lastError = QStringLiteral("Die fehlerhafte Registrierungsdatei \"%1\" konnte nicht gesichert werden; "
                                         "sie bleibt unverändert")
                              .arg(path);
            d.loaded = false;
            return false;
        }
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failure
    // halfway leaves the old hive file intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(serialise(d.top)) < 0 || !f.commit()) {
        g_lastError = QStringLiteral("Die Registrierungsdatei \"%1\" (%2) konnte nicht geschrieben werden: %3")
                          .arg(path, shortName(h), f.errorString());
        d.loaded = false; // memory no longer matches the file
        return false;
    }
    // The file now matches the tree, so the old parse error no longer applies; left in place it
    // would cause another broken copy on the next save.
    d.error.clear();
    // Without the new stamp the next access would take this program's own write for a change from
    // outside and parse the file again.
    d.stamp = fileStampOf(path);
    g_lastError.clear();
    return true;
}

// HKEY_CLASSES_ROOT is the view Windows gives of HKEY_LOCAL_MACHINE\Software\Classes: both names
// reach the same keys here.
struct Route {
    Hive hive;
    QStringList comps; // below the hive's root key
};

// HKEY_LOCAL_MACHINE with "Software\Classes\.txt" becomes the classes hive with ".txt", and
// "Software\Classes" alone becomes that hive's root. All public functions that take a key pass
// through here, so both names end in the same file.
Route route(Hive h, const QString& key)
{
    QStringList comps = keyComponents(key);
    if (h == Hive::LocalMachine && comps.size() >= 2
        && comps.at(0).compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) == 0
        && comps.at(1).compare(QLatin1String("Classes"), Qt::CaseInsensitive) == 0)
        return {Hive::ClassesRoot, comps.mid(2)};
    return {h, comps};
}

// Returns null without create when the file holds no key of this hive.
Node* rootNode(HiveData& d, Hive h, bool create)
{
    Node* r = d.top.child(hiveName(h));
    if (!r && create)
        r = ensureNode(&d.top, {hiveName(h)}, false); // the root itself gets no "[...]" line
    return r;
}

// Null when the root or a part of the path is missing. The pointer is good only until the hive is
// loaded again or the key removed, so callers use it under the mutex and do not keep it.
Node* findKey(const Route& r, bool create)
{
    HiveData& d = refreshed(r.hive);
    Node* root = rootNode(d, r.hive, create);
    if (!root)
        return nullptr;
    return create ? ensureNode(root, r.comps, true) : findNode(root, r.comps);
}

// The frame of every change. change gets the current tree and returns false to give up, in which
// case nothing is written and the error text it set remains. Callers hold g_mutex, so within the
// process the order is always mutex first, then file lock.
template <typename F>
bool modify(const Route& r, F&& change)
{
    const QString path = hiveFile(r.hive);
    FileLock lock(path);
    // Must come after the file lock: read earlier, the tree could miss what another process wrote
    // in the meantime, and save would undo it.
    HiveData& d = refreshed(r.hive);
    // Discards a parse error that refreshed may have reported, since that does not prevent the
    // change; save keeps a copy of such a file.
    g_lastError.clear();
    if (d.unreadable) {
        g_lastError = d.error;
        return false;
    }
    if (!change(d))
        return false;
    return save(d, r.hive);
}

QString keyText(const Route& r)
{
    return hiveName(r.hive) + (r.comps.isEmpty() ? QString() : QLatin1Char('\\') + r.comps.join(QLatin1Char('\\')));
}

} // namespace

// ---- public interface -----------------------------------------------------------------------------

std::optional<Hive> hiveFromName(const QString& name)
{
    // Case and surrounding blanks do not matter. The parser uses this as well, so each short form
    // accepted here is also valid as a root in a file.
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("HKEY_CURRENT_USER") || n == QLatin1String("HKCU") || n == QLatin1String("CU"))
        return Hive::CurrentUser;
    if (n == QLatin1String("HKEY_LOCAL_MACHINE") || n == QLatin1String("HKLM") || n == QLatin1String("LM"))
        return Hive::LocalMachine;
    if (n == QLatin1String("HKEY_CLASSES_ROOT") || n == QLatin1String("HKCR") || n == QLatin1String("CR"))
        return Hive::ClassesRoot;
    return std::nullopt;
}

// Also the name of the root node in the tree and in the file's key lines, so it is part of the
// file format and not just display text.
QString hiveName(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case Hive::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case Hive::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    }
    return {};
}

// An empty path withdraws the setting. Nothing is loaded here; the next access notices the
// different path and reads that file.
void setHiveFile(Hive hive, const QString& hostPath)
{
    std::lock_guard lock(g_mutex);
    g_explicitFiles[static_cast<int>(hive)] = hostPath;
}

// The first source that gives a path wins: the explicit setting, then the environment variable,
// then the default place. It is worked out anew on each call, so the answer may change during a
// run.
QString hiveFile(Hive hive)
{
    std::lock_guard lock(g_mutex);
    const QString& explicitFile = g_explicitFiles[static_cast<int>(hive)];
    if (!explicitFile.isEmpty())
        return explicitFile;
    const QString env = qEnvironmentVariable(envName(hive));
    if (!env.isEmpty())
        return env;
    const QString file = shortName(hive) + QStringLiteral(".reg");
    if (hive == Hive::CurrentUser)
        return configFolder() + QLatin1Char('/') + file;
    QString dbk = g_installationDir;
    // The program's folder can only be asked for once a QCoreApplication exists. Before that, and
    // without a set installation folder, the machine hives resolve to the user's configuration
    // folder.
    if (dbk.isEmpty() && QCoreApplication::instance()) {
        // A program started from an installation lies in its installation folder ("DBK"); anywhere
        // else (a build folder) the machine hives stay with the user's configuration.
        const QString appDir = QCoreApplication::applicationDirPath();
        const QString folder = identity()->installationFolder;
        if (!folder.isEmpty() && QFileInfo(appDir).fileName().compare(folder, Qt::CaseInsensitive) == 0)
            dbk = appDir;
    }
    if (dbk.isEmpty())
        return configFolder() + QLatin1Char('/') + file;
    // The file lies beside the installation folder, not in it: "/opt/app/DBK" leads to
    // "/opt/app/HKLM.reg".
    return QDir::cleanPath(dbk + QStringLiteral("/..")) + QLatin1Char('/') + file;
}

void setInstallationDir(const QString& dbkHostDir)
{
    std::lock_guard lock(g_mutex);
    g_installationDir = dbkHostDir;
}

// An empty name reads the default value. A missing key or value gives nullopt without an error
// text, so lastError separates "not there" from a file that could not be read or parsed.
std::optional<Value> readValue(Hive hive, const QString& key, const QString& name)
{
    std::lock_guard lock(g_mutex);
    g_lastError.clear();
    const Node* n = findKey(route(hive, key), false);
    if (!n)
        return std::nullopt;
    const qsizetype idx = n->valueIndex(name);
    if (idx < 0)
        return std::nullopt;
    return toValue(n->values.at(idx).second);
}

// Gives any type but Binary as text: a DWORD in decimal, list items joined by line feeds.
// ExpandString is returned as stored, with its variables not replaced. Missing and binary values
// both give an empty string.
QString readString(Hive hive, const QString& key, const QString& name)
{
    const auto v = readValue(hive, key, name);
    if (!v)
        return {};
    switch (v->type) {
    case Value::Type::String:
    case Value::Type::ExpandString:
        return v->data.toString();
    case Value::Type::Dword:
        return QString::number(v->data.value<quint32>());
    case Value::Type::MultiString:
        return v->data.toStringList().join(QLatin1Char('\n'));
    case Value::Type::Binary:
        return {};
    }
    return {};
}

// DWORDs are returned unsigned. Text is read like a leading number: " -12abc" gives -12, "abc"
// gives 0. A missing value also gives 0; use readValue where the difference matters.
qint64 readInt(Hive hive, const QString& key, const QString& name)
{
    const auto v = readValue(hive, key, name);
    if (!v)
        return 0;
    if (v->type == Value::Type::Dword)
        return v->data.value<quint32>();
    if (v->type != Value::Type::String && v->type != Value::Type::ExpandString)
        return 0;
    const QString s = v->data.toString().trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 result = 0;
    for (; i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9'); ++i) {
        // Stops before the next step could overflow: the largest result let through is
        // 922337203685477579, and ten times that plus 9 still fits. The digits after this point
        // are ignored.
        if (result > (std::numeric_limits<qint64>::max() - 9) / 10)
            break;
        result = result * 10 + (s.at(i).unicode() - '0');
    }
    return negative ? -result : result;
}

// Creates the key and any missing parents, all listed. The file is rewritten even if the value was
// already the same.
bool writeValue(Hive hive, const QString& key, const QString& name, const Value& value)
{
    std::lock_guard lock(g_mutex);
    const Route r = route(hive, key);
    const RawValue raw = fromValue(value);
    return modify(r, [&](HiveData& d) {
        Node* root = rootNode(d, r.hive, true);
        Node* n = ensureNode(root, r.comps, true);
        // ensureNode lists only nodes it creates; a key so far merely implied by its sub-keys
        // becomes a listed one here.
        n->listed = true;
        const qsizetype idx = n->valueIndex(name);
        if (idx >= 0)
            n->values[idx].second = raw; // the name keeps the spelling it was created with
        else
            n->values.append({name, raw});
        return true;
    });
}

bool writeString(Hive hive, const QString& key, const QString& name, const QString& value)
{
    return writeValue(hive, key, name, Value{Value::Type::String, value});
}

bool writeDword(Hive hive, const QString& key, const QString& name, quint32 value)
{
    return writeValue(hive, key, name, Value{Value::Type::Dword, QVariant::fromValue<quint32>(value)});
}

bool createKey(Hive hive, const QString& key)
{
    std::lock_guard lock(g_mutex);
    const Route r = route(hive, key);
    {
        // Kept in its own block because modify may load the hive again and free this node. An
        // already listed key needs neither the lock nor a rewrite; one that is only implied goes
        // on, so that it gets its own line in the file.
        Node* existing = findKey(r, false);
        if (existing && existing->listed)
            return true;
    }
    return modify(r, [&](HiveData& d) {
        Node* root = rootNode(d, r.hive, true);
        ensureNode(root, r.comps, true)->listed = true;
        return true;
    });
}

// Keys that exist only as parents of others count too. Roots are answered without looking at the
// file.
bool keyExists(Hive hive, const QString& key)
{
    std::lock_guard lock(g_mutex);
    g_lastError.clear();
    const Route r = route(hive, key);
    if (r.comps.isEmpty())
        return true; // a hive's root always exists
    return findKey(r, false) != nullptr;
}

// Returns direct children only, in file order. A missing key gives an empty list, the same as a
// key without sub-keys.
QStringList subKeys(Hive hive, const QString& key)
{
    std::lock_guard lock(g_mutex);
    g_lastError.clear();
    const Route r = route(hive, key);
    QStringList out;
    if (const Node* n = findKey(r, false)) {
        for (const auto& c : n->children)
            out.append(c->name);
    }
    // HKEY_LOCAL_MACHINE\Software shows the classes hive as its sub-key "Classes".
    if (r.hive == Hive::LocalMachine && r.comps.size() == 1
        && r.comps.first().compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) == 0
        && !out.contains(QLatin1String("Classes"), Qt::CaseInsensitive)) {
        // Asked only if the machine hive did not yield the name itself, so it cannot appear twice.
        // A classes hive without keys and values is not shown.
        const Node* classes = rootNode(refreshed(Hive::ClassesRoot), Hive::ClassesRoot, false);
        if (classes && (!classes->children.empty() || !classes->values.isEmpty()))
            out.append(QStringLiteral("Classes"));
    }
    return out;
}

// The default value appears as an empty string if it is set.
QStringList valueNames(Hive hive, const QString& key)
{
    std::lock_guard lock(g_mutex);
    g_lastError.clear();
    QStringList out;
    if (const Node* n = findKey(route(hive, key), false)) {
        for (const auto& v : n->values)
            out.append(v.first);
    }
    return out;
}

// A missing value counts as a failure with an error text, and the file is then left untouched. The
// key stays even when its last value goes.
bool deleteValue(Hive hive, const QString& key, const QString& name)
{
    std::lock_guard lock(g_mutex);
    const Route r = route(hive, key);
    return modify(r, [&](HiveData& d) {
        // The root is not created here, because a failed deletion must not leave new nodes in the
        // cached tree.
        Node* root = rootNode(d, r.hive, false);
        Node* n = root ? findNode(root, r.comps) : nullptr;
        const qsizetype idx = n ? n->valueIndex(name) : -1;
        if (idx < 0) {
            g_lastError = QStringLiteral("Der Wert \"%1\" unter \"%2\" existiert nicht").arg(name, keyText(r));
            return false;
        }
        n->values.removeAt(idx);
        return true;
    });
}

// Removes the key with all its sub-keys and values; a missing key is a failure.
bool deleteKey(Hive hive, const QString& key)
{
    std::lock_guard lock(g_mutex);
    const Route r = route(hive, key);
    // This also covers "Software\Classes" of HKEY_LOCAL_MACHINE, which route turns into the root
    // of the classes hive.
    if (r.comps.isEmpty()) {
        g_lastError = QStringLiteral("Der Stammschlüssel \"%1\" kann nicht gelöscht werden").arg(hiveName(r.hive));
        return false;
    }
    return modify(r, [&](HiveData& d) {
        Node* root = rootNode(d, r.hive, false);
        if (!root || !removeNode(root, r.comps)) {
            g_lastError = QStringLiteral("Der Schlüssel \"%1\" existiert nicht").arg(keyText(r));
            return false;
        }
        return true;
    });
}

// There is one text for all threads, and most calls clear or replace it, so it has to be fetched
// right after the call in question.
QString lastError()
{
    std::lock_guard lock(g_mutex);
    return g_lastError;
}

} // namespace orbi::registry
