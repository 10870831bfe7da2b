/*
 * Reads hatch pattern files into lists of patterns, or of headers alone, and finds patterns by
 * name. The data goes through readText, which bounds the size, then decodePatBytes, then
 * forEachLine, which hands numbered lines to parseHeader and parseLine. These two judge one line
 * and log nothing: they return a status, and the caller decides what to drop and report. Problems
 * of single lines pass through a FileLog, made anew for each call, to log() and the one sink the
 * program shares.
 */
#include "platform/hatch/patfile.h"

#include "platform/text/cp1252.h"
#include "platform/vfs/vfs.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cmath>
#include <optional>

namespace orbi::hatch {

namespace {

LogSink& logSink()
{
    static LogSink sink;
    return sink;
}

// A file full of damaged lines must not flood the program's log: after this many lines about one
// file, one closing line says that more were left out.
constexpr int kMaxLogLinesPerFile = 20;

class FileLog {
public:
    explicit FileLog(QString source) : m_source(std::move(source)) {}
    void line(int number, const QString& text)
    {
        if (m_count > kMaxLogLinesPerFile)
            return;
        // Calls 1 to 20 are written. Call 21 writes the closing line instead, and from then on the
        // test above returns first, so the count stays at 21.
        if (++m_count > kMaxLogLinesPerFile) {
            log(m_source + QStringLiteral(": further problems of this file are not logged"));
            return;
        }
        log(QStringLiteral("%1(%2): %3").arg(m_source).arg(number).arg(text));
    }

private:
    QString m_source;
    int m_count = 0;
};

std::optional<QString> hostPathOf(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return vfs::toHost(vfs::absolute(path));
}

// The whole file, or nullopt (logged) when it cannot be read.
std::optional<QString> readText(const QString& path)
{
    const std::optional<QString> host = hostPathOf(path);
    if (!host) {
        log(path + QStringLiteral(": pattern file skipped, its drive is not mapped"));
        return std::nullopt;
    }
    const QFileInfo info(*host);
    if (!info.isFile()) {
        log(path + QStringLiteral(": pattern file skipped, it does not exist or is no file"));
        return std::nullopt;
    }
    if (info.size() > kMaxFileBytes) {
        log(path + QStringLiteral(": pattern file skipped, it is larger than %1 bytes").arg(kMaxFileBytes));
        return std::nullopt;
    }
    QFile file(*host);
    if (!file.open(QIODevice::ReadOnly)) {
        log(path + QStringLiteral(": pattern file skipped, it cannot be read (") + file.errorString()
            + QLatin1Char(')'));
        return std::nullopt;
    }
    // The size is checked again on what was read: the file may have grown since.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    // One byte more than the limit was asked for: getting it proves the file too large, while
    // exactly kMaxFileBytes still passes.
    if (bytes.size() > kMaxFileBytes) {
        log(path + QStringLiteral(": pattern file skipped, it is larger than %1 bytes").arg(kMaxFileBytes));
        return std::nullopt;
    }
    return decodePatBytes(bytes);
}

QStringView withoutCr(QStringView line)
{
    return line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
}

// Calls f(lineNumber, line) for every line of the text, line breaks removed.
template<typename F>
void forEachLine(QStringView text, F&& f)
{
    int number = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        ++number;
        const QStringView line = withoutCr(text.sliced(start, end - start));
        if (!(end == text.size() && line.isEmpty()))
            f(number, line);
        start = end + 1;
    }
}

} // namespace

QString PatHeader::listText() const
{
    return description.isEmpty() ? name : name + QStringLiteral(" (") + description + QLatin1Char(')');
}

bool Pattern::isSolid() const { return name.trimmed().compare(QLatin1String("SOLID"), Qt::CaseInsensitive) == 0; }

HeaderResult parseHeader(QStringView line)
{
    HeaderResult r;
    line = withoutCr(line);
    if (!line.startsWith(QLatin1Char('*')))
        return r;
    // In "*BRICK, Mauerwerk" the comma is at 6, so the name is the 5 characters from 1. "*,x"
    // gives an empty name and still counts as a header. Later commas and a ";" stay in the
    // description.
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma < 0) {
        r.status = HeaderStatus::NoComma;
        r.header.name = line.sliced(1).toString();
        return r;
    }
    r.status = HeaderStatus::Header;
    r.header.name = line.sliced(1, comma - 1).toString();
    r.header.description = line.sliced(comma + 1).trimmed().toString();
    return r;
}

LineResult parseLine(QStringView line)
{
    LineResult r;
    const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
    if (semicolon >= 0)
        line = line.first(semicolon);
    line = line.trimmed();
    if (line.isEmpty())
        return r;

    // Clears the line as well, because the last checks run when r.line is already filled; the
    // caller never gets half a definition beside Damaged.
    auto damaged = [&r](const QString& reason) {
        r.status = LineStatus::Damaged;
        r.reason = reason;
        r.line = {};
        return r;
    };
    if (line.startsWith(QLatin1Char('*')))
        return damaged(QStringLiteral("a header that does not begin the line"));

    // Counted before splitting, so that a line of a million commas costs no million strings.
    const qsizetype commas = line.count(QLatin1Char(','));
    // Five numbers and 64 dashes are 69 fields with 68 commas, and one comma at the end is
    // allowed, which makes 69. A line with 69 commas and 70 filled fields passes here and is
    // refused by the count below.
    if (commas > 4 + kMaxDashes + 1)
        return damaged(QStringLiteral("more than %1 dashes").arg(kMaxDashes));

    // Empty parts are kept, so "0,,0,0,6" fails at its second field rather than moving the later
    // numbers one place forward.
    QList<QStringView> fields = line.split(QLatin1Char(','));
    // A comma at the end ("..., 6, -6,") is a slip of the pen, not a damage.
    while (!fields.isEmpty() && fields.constLast().trimmed().isEmpty())
        fields.removeLast();
    if (fields.size() < 5)
        return damaged(QStringLiteral("fewer than five numbers"));
    if (fields.size() > 5 + kMaxDashes)
        return damaged(QStringLiteral("more than %1 dashes").arg(kMaxDashes));

    std::vector<double> values;
    values.reserve(fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QStringView field = fields[i].trimmed();
        bool ok = false;
        const double v = field.toDouble(&ok);
        if (!ok || field.isEmpty())
            return damaged(QStringLiteral("\"%1\" is no number").arg(field.left(40)));
        if (!std::isfinite(v))
            return damaged(QStringLiteral("\"%1\" is no finite number").arg(field.left(40)));
        // The angle only matters modulo a full turn; every length must stay drawable.
        if (i > 0 && std::fabs(v) > kMaxMagnitude)
            return damaged(QStringLiteral("\"%1\" is out of range").arg(field.left(40)));
        values.push_back(v);
    }

    PatLine& l = r.line;
    // fmod keeps the sign of the angle: 450 gives 90, while -90 stays -90 and becomes 270 by the
    // addition.
    l.angle = std::fmod(values[0], 360.0);
    if (l.angle < 0)
        l.angle += 360.0;
    if (l.angle >= 360.0) // fmod of a tiny negative angle plus 360 rounds to 360
        l.angle = 0;
    l.originX = values[1];
    l.originY = values[2];
    l.deltaX = values[3];
    l.deltaY = values[4];
    if (std::fabs(l.deltaY) < kMinSpacing)
        return damaged(QStringLiteral("no distance between the lines"));
    l.dashes.assign(values.begin() + 5, values.end());
    if (!l.dashes.empty()) {
        // Gaps count like strokes: "0, -3" has length 3 and passes, "0, 0" has length 0 and is
        // refused.
        double length = 0;
        for (double d : l.dashes)
            length += std::fabs(d);
        // Dots alone with no gap between them would be an endless row at one point.
        if (length < kMinSpacing)
            return damaged(QStringLiteral("dashes without length"));
    }
    r.status = LineStatus::Definition;
    return r;
}

QList<Pattern> parsePatText(QStringView text, const QString& source)
{
    QList<Pattern> patterns;
    FileLog problems(source.isEmpty() ? QStringLiteral("pattern text") : source);
    // Definition lines belong to the last good header; after a header that is not usable they
    // are dropped with it rather than added to the pattern before.
    Pattern* current = nullptr;
    bool overflowLogged = false;
    forEachLine(text, [&](int number, QStringView line) {
        // Blanks are skipped for this test, so an indented header also ends the pattern before it;
        // otherwise its definitions would be added to that pattern.
        if (line.trimmed().startsWith(QLatin1Char('*'))) {
            current = nullptr;
            const HeaderResult h = parseHeader(line);
            if (h.status == HeaderStatus::NotAHeader) {
                problems.line(number, QStringLiteral("header not at the start of its line, pattern skipped"));
            } else if (h.status == HeaderStatus::NoComma) {
                problems.line(number, QStringLiteral("header \"%1\" without a comma, pattern skipped")
                                          .arg(h.header.name.left(80)));
            } else {
                patterns.append(Pattern{h.header.name, h.header.description, {}});
                // append can move the elements and leave an older pointer dangling, so current is
                // cleared at each header and taken again after the append.
                current = &patterns.last();
                overflowLogged = false;
            }
            return;
        }
        // Parsed even when no pattern is open, so damaged lines under a skipped header are still
        // reported; good ones are dropped silently below.
        const LineResult l = parseLine(line);
        switch (l.status) {
        case LineStatus::Empty: return;
        case LineStatus::Damaged: problems.line(number, QStringLiteral("line refused: ") + l.reason); return;
        case LineStatus::Definition: break;
        }
        if (!current)
            return;
        if (current->lines.size() >= std::size_t(kMaxLinesPerPattern)) {
            if (!overflowLogged)
                problems.line(number, QStringLiteral("pattern \"%1\" has more than %2 lines, the rest is dropped")
                                          .arg(current->name.left(80))
                                          .arg(kMaxLinesPerPattern));
            overflowLogged = true;
            return;
        }
        current->lines.push_back(l.line);
    });
    return patterns;
}

QString decodePatBytes(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    // Cut before decoding, so bytes behind the mark have no say in the choice of encoding. The
    // mark cannot be part of a longer UTF-8 character, whose bytes are all 0x80 or above.
    const qsizetype eof = view.indexOf('\x1A');
    if (eof >= 0)
        view = view.first(eof);
    return text::decodeTextFile(view).text;
}

PatFile readPatFile(const QString& path)
{
    PatFile f;
    const std::optional<QString> text = readText(path);
    if (!text)
        return f;
    f.readable = true;
    f.patterns = parsePatText(*text, path);
    return f;
}

QList<PatHeader> readPatHeaders(const QString& path, bool* readable)
{
    QList<PatHeader> headers;
    const std::optional<QString> text = readText(path);
    if (readable)
        *readable = text.has_value();
    if (!text)
        return headers;
    FileLog problems(path);
    forEachLine(*text, [&](int number, QStringView line) {
        // Definition lines come back as NotAHeader and are passed over unparsed. So does an
        // indented star: it is neither listed nor logged here, while parsePatText reports it.
        const HeaderResult h = parseHeader(line);
        if (h.status == HeaderStatus::Header)
            headers.append(h.header);
        else if (h.status == HeaderStatus::NoComma)
            problems.line(number, QStringLiteral("header \"%1\" without a comma, pattern skipped")
                                      .arg(h.header.name.left(80)));
    });
    return headers;
}

const Pattern* findPattern(const QList<Pattern>& patterns, const QString& name)
{
    // An exact spelling anywhere in the list beats an earlier name that matches only without its
    // blanks; within a pass the first duplicate wins. The pointer leads into the caller's list and
    // holds only while that is unchanged.
    auto find = [&patterns](QStringView wanted) -> const Pattern* {
        for (const Pattern& p : patterns)
            if (QStringView(p.name).compare(wanted, Qt::CaseInsensitive) == 0)
                return &p;
        // Names are taken as written, blanks included; a hand-made reference may lack them.
        for (const Pattern& p : patterns)
            if (QStringView(p.name).trimmed().compare(wanted.trimmed(), Qt::CaseInsensitive) == 0)
                return &p;
        return nullptr;
    };
    if (const Pattern* p = find(name))
        return p;
    // The name as given was tried first, so a pattern really called "_X" is found. A lone "_" is
    // left out, since it would become a search for an empty name, which a header "*,x" can have.
    if (name.startsWith(QLatin1Char('_')) && name.size() > 1)
        return find(QStringView(name).sliced(1));
    return nullptr;
}

QString patternNameOf(const QString& nameWithStyle)
{
    QStringView name(nameWithStyle);
    const qsizetype comma = name.indexOf(QLatin1Char(','));
    if (comma >= 0)
        name = name.first(comma);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    return name.toString();
}

void setLogSink(LogSink sink) { logSink() = std::move(sink); }

void log(const QString& line)
{
    // An empty function tests as false, so setLogSink({}) brings back the Qt output; calling it
    // would throw.
    if (logSink())
        logSink()(line);
    else
        qWarning().noquote() << "hatch:" << line;
}

} // namespace orbi::hatch
