#pragma once
// AutoCAD hatch pattern files (".PAT"): plain text, Windows-1252 or UTF-8, CR LF or LF.
//
//   ; a comment
//   *BRICK, Mauerwerk im Verband
//   0, 0,0, 0,6
//   90, 0,0, 6,6, 6,-6
//
// A header line begins with "*" in its first character: the name runs to the first comma, taken
// as written (blanks included), the description is the rest without its surrounding blanks. Each
// further line until the next header defines one family of parallel lines: angle in degrees, the
// origin of the family, the step from one line to the next (along the line, then across it) and
// optionally the dashes (> 0 pen down, < 0 pen up, 0 a dot). Without dashes the lines are solid.
//
// Files come from AutoCAD installations, downloads and hand edits, so nothing in one is trusted:
// a damaged line is refused (and logged) on its own, a header without a comma drops that pattern,
// and the sizes a preview has to walk through are bounded here, before any drawing happens.
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace orbi::hatch {

// Limits on what one file may ask of a reader and a preview.
inline constexpr int kMaxLinesPerPattern = 256; // further definition lines are dropped
inline constexpr int kMaxDashes = 64; // a definition with more dashes is refused
inline constexpr double kMaxMagnitude = 1.0e6; // origin, steps and dashes beyond it are refused
inline constexpr double kMinSpacing = 1.0e-6; // a step across the lines closer than this is refused
inline constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024; // a larger file is not read at all

// One family of parallel lines.
struct PatLine {
    double angle = 0; // degrees, counter-clockwise from the x axis
    double originX = 0;
    double originY = 0;
    double deltaX = 0; // shift of the dash pattern from one line to the next, along the line
    double deltaY = 0; // distance from one line to the next, across the line; never 0
    std::vector<double> dashes; // empty: a solid line
};

struct PatHeader {
    QString name; // as written between "*" and the first comma
    QString description; // trimmed; may be empty
    // The text a pattern list shows: "NAME (description)", or the name alone.
    QString listText() const;
};

struct Pattern {
    QString name;
    QString description;
    std::vector<PatLine> lines;
    // AutoCAD's solid fill: whatever its file defines, it is drawn as a filled area.
    bool isSolid() const;
};

// ---- single lines ------------------------------------------------------------------------------

enum class HeaderStatus {
    NotAHeader, // the first character is no "*"
    Header,
    NoComma, // "*NAME" alone: not usable, the caller skips it
};
struct HeaderResult {
    HeaderStatus status = HeaderStatus::NotAHeader;
    PatHeader header;
};
// The line without its line break (a trailing CR is ignored).
HeaderResult parseHeader(QStringView line);

enum class LineStatus {
    Empty, // blank or only a comment
    Definition,
    Damaged, // reason tells why
};
struct LineResult {
    LineStatus status = LineStatus::Empty;
    PatLine line;
    QString reason;
};
// A definition line; ";" starts a comment anywhere in it. The angle is brought into [0, 360).
LineResult parseLine(QStringView line);

// ---- whole files -------------------------------------------------------------------------------

// Every pattern of a file's text, in file order (duplicates kept). Problems go to the log sink,
// prefixed with `source` (the file's name) and the line number.
QList<Pattern> parsePatText(QStringView text, const QString& source = QString());

// The bytes of a file as text: UTF-8 when valid, else Windows-1252; a DOS end-of-file mark
// (Ctrl-Z) ends the text.
QString decodePatBytes(const QByteArray& bytes);

struct PatFile {
    bool readable = false; // false: missing, a folder, unreadable or too large (logged)
    QList<Pattern> patterns;
};
// `path` is a virtual path ("C:\ACAD\SUPPORT\ACAD.PAT", resolved without regard to case) or a
// host path (beginning with "/").
PatFile readPatFile(const QString& path);

// Only the headers of a file, in file order, without reading its definitions; headers without a
// comma are skipped and logged. Empty for a file that cannot be read (logged).
QList<PatHeader> readPatHeaders(const QString& path, bool* readable = nullptr);

// The pattern of that name in a list: without regard to case; a leading "_" (AutoCAD's
// language-neutral form of a name) is tried without it when the name itself is missing.
// nullptr when none has the name.
const Pattern* findPattern(const QList<Pattern>& patterns, const QString& name);

// A catalogue name with its hatch-style suffix ("ANSI31,_O") gives the pattern name ("ANSI31"):
// the text before the first comma without trailing blanks.
QString patternNameOf(const QString& nameWithStyle);

// ---- log ---------------------------------------------------------------------------------------

// Receives one line per problem: an unreadable file, a header without a comma, a damaged or
// dropped definition line. Without a sink the lines go to Qt's warning log.
using LogSink = std::function<void(const QString& line)>;
void setLogSink(LogSink sink);
void log(const QString& line);

} // namespace orbi::hatch
