#include "lawtexts.h"

#include "platform/text/cp1252.h"

#include <QtEndian>

#include <algorithm>

namespace orbi::demo {

namespace {

// ---- the help format's pieces -------------------------------------------------------------------

constexpr quint32 kChunkSize = 0x1000;
constexpr int kItsfLength = 0x60;
constexpr int kHeaderSectionLength = 0x18;
constexpr int kItspLength = 0x54;
constexpr int kPmglHeaderLength = 0x14;
constexpr quint32 kGerman = 0x0407;

// Appends a number of the width of its type, least significant byte first.
template <class Number>
void putLE(QByteArray& out, Number v)
{
    char b[sizeof(Number)];
    qToLittleEndian(v, b);
    out.append(b, sizeof(Number));
}
void putLE16(QByteArray& out, quint16 v) { putLE(out, v); }
void putLE32(QByteArray& out, quint32 v) { putLE(out, v); }
void putLE64(QByteArray& out, quint64 v) { putLE(out, v); }

// A GUID as the format stores it: the first three groups little-endian, the rest as written.
void putGuid(QByteArray& out, quint32 a, quint16 b, quint16 c, const char (&rest)[9])
{
    putLE32(out, a);
    putLE16(out, b);
    putLE16(out, c);
    out.append(rest, 8);
}

// The directory's numbers: seven bits a byte, most significant first, the high bit set on every
// byte but the last.
void putEncInt(QByteArray& out, quint64 v)
{
    QByteArray bytes(1, char(v & 0x7F));
    for (v >>= 7; v; v >>= 7)
        bytes.prepend(char(0x80 | (v & 0x7F)));
    out.append(bytes);
}

// One record of "#SYSTEM": code, length, data.
void putSystemRecord(QByteArray& out, quint16 code, const QByteArray& data)
{
    putLE16(out, code);
    putLE16(out, quint16(data.size()));
    out.append(data);
}

QByteArray zeroTerminated(const QString& text)
{
    QByteArray bytes = text::toCp1252(text);
    bytes.append('\0');
    return bytes;
}

// The help system's description of the file: start page, title and language.
QByteArray systemFile(const QString& startPage, const QString& title)
{
    QByteArray out;
    putLE32(out, 3); // the record format of the current help compiler
    putSystemRecord(out, 2, zeroTerminated(startPage));
    putSystemRecord(out, 3, zeroTerminated(title));
    QByteArray language;
    putLE32(language, kGerman);
    language.append(32, '\0'); // no double-byte text, no full-text search, no links, no time
    putSystemRecord(out, 4, language);
    return out;
}

// The names of the file's data sections: only the uncompressed one.
QByteArray nameList()
{
    const QString name = QStringLiteral("Uncompressed");
    QByteArray out;
    putLE16(out, quint16(2 + 1 + name.size() + 1)); // the list's length in 16-bit words
    putLE16(out, 1);
    putLE16(out, quint16(name.size()));
    for (const QChar c : name)
        putLE16(out, c.unicode());
    putLE16(out, 0);
    return out;
}

// Text for a page that any reader shows the same way, whatever encoding it assumes: plain ASCII,
// everything else as a character reference.
QString html(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else if (c.unicode() > 0x7E)
            out += QStringLiteral("&#%1;").arg(c.unicode());
        else
            out += c;
    }
    return out;
}

QByteArray lawPage(const LawText& law)
{
    const QString a = html(law.address);
    const QString page =
        QStringLiteral("<html>\r\n<head>\r\n<title>") + html(law.shortName) + QStringLiteral("</title>\r\n</head>\r\n<body>\r\n")
        + QStringLiteral("<h1>") + html(law.shortName) + QStringLiteral("</h1>\r\n")
        + QStringLiteral("<p><b>") + html(law.title) + QStringLiteral("</b></p>\r\n")
        + QStringLiteral("<p>") + html(QStringLiteral("Diese Demo-Installation enthält den Text der Vorschrift nicht. "
                                                      "Verkündet werden die Vorschrift und jede ihrer Änderungen im "
                                                      "Bundesgesetzblatt; die aktuelle amtliche Fassung veröffentlicht "
                                                      "das Bundesministerium der Justiz im Internet unter:"))
        + QStringLiteral("</p>\r\n<p><a href=\"") + a + QStringLiteral("\">") + a + QStringLiteral("</a></p>\r\n")
        + QStringLiteral("</body>\r\n</html>\r\n");
    return page.toLatin1();
}

} // namespace

QList<LawText> demoLawTexts()
{
    return {
        {QStringLiteral("BAUGB.CHM"), QStringLiteral("BauGB"), QStringLiteral("Baugesetzbuch"),
         QStringLiteral("https://www.gesetze-im-internet.de/bbaug/")},
        {QStringLiteral("BAUNVO.CHM"), QStringLiteral("BauNVO"),
         QStringLiteral("Verordnung über die bauliche Nutzung der Grundstücke (Baunutzungsverordnung – BauNVO)"),
         QStringLiteral("https://www.gesetze-im-internet.de/baunvo/")},
        {QStringLiteral("BNATSCHG.CHM"), QStringLiteral("BNatSchG"),
         QStringLiteral("Gesetz über Naturschutz und Landschaftspflege (Bundesnaturschutzgesetz – BNatSchG)"),
         QStringLiteral("https://www.gesetze-im-internet.de/bnatschg_2009/")},
    };
}

QByteArray lawTextHelpFile(const LawText& law)
{
    const QString page = QStringLiteral("/") + law.shortName.toLower() + QStringLiteral(".htm");
    return compiledHelpFile(page, lawPage(law), law.shortName + QStringLiteral(" - ") + law.title);
}

QByteArray compiledHelpFile(const QString& pageName, const QByteArray& page, const QString& title)
{
    // The entries of the one directory chunk, sorted by name without regard to case as readers
    // that search the directory expect; the data of the files one after the other.
    QList<QPair<QString, QByteArray>> entries = {{pageName, page}};
    entries.append({QStringLiteral("/"), QByteArray()});
    // The start page as the help compiler records it, relative to the file's root: a viewer puts
    // its own root before it, and one written with its slash became "//page", which viewers do
    // not find.
    const QString startPage = pageName.startsWith(QLatin1Char('/')) ? pageName.mid(1) : pageName;
    entries.append({QStringLiteral("/#SYSTEM"), systemFile(startPage, title)});
    entries.append({QStringLiteral("::DataSpace/NameList"), nameList()});
    std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) {
        return QString::compare(x.first, y.first, Qt::CaseInsensitive) < 0;
    });

    QByteArray listing;
    QByteArray content;
    for (const auto& [name, data] : entries) {
        const QByteArray utf8 = name.toUtf8();
        putEncInt(listing, quint64(utf8.size()));
        listing.append(utf8);
        putEncInt(listing, 0); // the uncompressed section
        putEncInt(listing, quint64(data.isEmpty() ? 0 : content.size()));
        putEncInt(listing, quint64(data.size()));
        content.append(data);
    }
    // One chunk holds the whole listing (a page name is short); the count of its entries closes
    // it. A quick-reference entry would be due every fifth entry only, and there are four.
    const qsizetype freeSpace = qsizetype(kChunkSize) - kPmglHeaderLength - listing.size();

    QByteArray chunk("PMGL", 4);
    putLE32(chunk, quint32(freeSpace));
    putLE32(chunk, 0);
    putLE32(chunk, 0xFFFFFFFF); // no previous chunk
    putLE32(chunk, 0xFFFFFFFF); // no next chunk
    chunk.append(listing);
    chunk.append(freeSpace - 2, '\0');
    putLE16(chunk, quint16(entries.size()));

    QByteArray directory("ITSP", 4);
    putLE32(directory, 1);
    putLE32(directory, kItspLength);
    putLE32(directory, 10);
    putLE32(directory, kChunkSize);
    putLE32(directory, 2);          // quick-reference density
    putLE32(directory, 1);          // index depth: the listing chunk alone
    putLE32(directory, 0xFFFFFFFF); // no index chunk
    putLE32(directory, 0);          // first listing chunk
    putLE32(directory, 0);          // last listing chunk
    putLE32(directory, 0xFFFFFFFF);
    putLE32(directory, 1); // chunks
    putLE32(directory, kGerman);
    putGuid(directory, 0x5D02926A, 0x212E, 0x11D0, "\x9D\xF9\x00\xA0\xC9\x22\xE6\xEC");
    putLE32(directory, kItspLength);
    putLE32(directory, 0xFFFFFFFF);
    putLE32(directory, 0xFFFFFFFF);
    putLE32(directory, 0xFFFFFFFF);
    directory.append(chunk);

    const quint64 headerSection = kItsfLength;
    const quint64 directoryAt = headerSection + kHeaderSectionLength;
    const quint64 contentAt = directoryAt + quint64(directory.size());
    const quint64 fileSize = contentAt + quint64(content.size());

    QByteArray out("ITSF", 4);
    putLE32(out, 3);
    putLE32(out, kItsfLength);
    putLE32(out, 1);
    putLE32(out, 0); // no time stamp: the same content gives the same file
    putLE32(out, kGerman);
    putGuid(out, 0x7C01FD10, 0x7BAA, 0x11D0, "\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC");
    putGuid(out, 0x7C01FD11, 0x7BAA, 0x11D0, "\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC");
    putLE64(out, headerSection);
    putLE64(out, kHeaderSectionLength);
    putLE64(out, directoryAt);
    putLE64(out, quint64(directory.size()));
    putLE64(out, contentAt);

    putLE32(out, 0x01FE);
    putLE32(out, 0);
    putLE64(out, fileSize);
    putLE32(out, 0);
    putLE32(out, 0);

    out.append(directory);
    out.append(content);
    return out;
}

} // namespace orbi::demo
