/*
 * Turns the text of a layout into a Layout, or into one German message that names the line at
 * fault. parseLayout() walks the lines, sorts them into comments, section headers and entries, and
 * feeds headers and entries to a Parser that remembers which section is open. Wrong values are
 * rejected as soon as they are read, while missing required entries only show when a section ends,
 * at the next header or at the end of the text. The first problem stops the parse: it travels as a
 * thrown Failure to parseLayout(), so the caller gets a layout or an error.
 */
#include "platform/report/layout.h"

#include <QRegularExpression>
#include <QStringList>

#include <functional>

namespace orbi::report {

namespace {

// The order matters: entry() uses the numeric value as an index into its table of section names
// for messages.
enum class Section { None, Report, Column, Group, Total };

// Thrown by fail() and caught in parseLayout(). It has no base class, so a handler for
// std::exception would not catch it.
struct Failure {
    QString text;
};

// The text is filled in after the number, so a "%1" that came from the layout file stays as it is.
// Since this does not return, callers may go on as if their check had passed.
[[noreturn]] void fail(int line, const QString& text)
{
    throw Failure{QStringLiteral("Zeile %1: %2").arg(line).arg(text)};
}

// When the text is neither a yes nor a no word, *ok is false and the returned false means nothing,
// so callers must test ok first.
bool parseBool(const QString& value, bool* ok)
{
    static const QStringList yes{QStringLiteral("yes"), QStringLiteral("ja"), QStringLiteral("true"), QStringLiteral("1")};
    static const QStringList no{QStringLiteral("no"), QStringLiteral("nein"), QStringLiteral("false"), QStringLiteral("0")};
    *ok = true;
    if (yes.contains(value, Qt::CaseInsensitive))
        return true;
    if (no.contains(value, Qt::CaseInsensitive))
        return false;
    *ok = false;
    return false;
}

// Both bounds are allowed values. The number needs a decimal point: "8.5" is read, "8,5" is
// refused.
double parseNumber(int line, const QString& key, const QString& value, double min, double max)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !(v >= min && v <= max))
        fail(line, QStringLiteral("\"%1\" verlangt eine Zahl von %2 bis %3, nicht \"%4\"")
                       .arg(key, QString::number(min), QString::number(max), value));
    return v;
}

// Works in two passes: each complete {name} must be known, then the text without these must hold
// no brace. "{Page} / {Pages" passes the first and fails the second, as "{Pages" is left over.
void checkPlaceholders(int line, const QString& key, const QString& value)
{
    // The name may not contain braces, so of "{a{Page}}" only the inner {Page} matches, and the
    // remaining "{a}" is reported by the second pass. "{}" matches with an empty name, which is
    // unknown.
    static const QRegularExpression braces(QStringLiteral("\\{([^{}]*)\\}"));
    for (auto it = braces.globalMatch(value); it.hasNext();) {
        const QString name = it.next().captured(1).trimmed();
        if (!pagePlaceholders().contains(name, Qt::CaseInsensitive))
            fail(line, QStringLiteral("\"%1\" kennt den Platzhalter {%2} nicht").arg(key, name));
    }
    const QString rest = QString(value).remove(braces);
    if (rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')))
        fail(line, QStringLiteral("\"%1\" hat eine nicht geschlossene Klammer").arg(key));
}

// The state between lines. The section being filled is the last column, the group or the total
// caption inside layout, so section and layout must change together, as openSection() does.
struct Parser {
    Layout layout;
    Section section = Section::None;
    // Line of the open section's header; a missing entry has no line of its own, so its message
    // points here.
    int sectionLine = 0;
    QStringList seenKeys; // keys of the current section, lower case
    bool haveReport = false;

    // Checks the required entries of the section that ends. An entry given without a value, such
    // as "Title=", counts as missing, because only emptiness is tested.
    void closeSection()
    {
        switch (section) {
        case Section::Report:
            // 0 is the initial value; entry() stores nothing but 1, so 0 means that no Format
            // entry was read.
            if (layout.format == 0)
                fail(sectionLine, QStringLiteral("[Report] ohne \"Format\""));
            if (layout.title.isEmpty())
                fail(sectionLine, QStringLiteral("[Report] ohne \"Title\""));
            if (layout.alias.isEmpty())
                fail(sectionLine, QStringLiteral("[Report] ohne \"Alias\""));
            break;
        case Section::Column:
            if (layout.columns.last().value.isEmpty())
                fail(sectionLine, QStringLiteral("[Column] ohne \"Value\""));
            break;
        case Section::Group:
            if (layout.group->by.isEmpty())
                fail(sectionLine, QStringLiteral("[Group] ohne \"By\""));
            break;
        case Section::Total:
        case Section::None:
            break;
        }
    }

    void openSection(int line, const QString& name)
    {
        // Has to come before section and sectionLine change, otherwise the check would look at the
        // new section and report its line.
        closeSection();
        seenKeys.clear();
        sectionLine = line;
        const QString n = name.trimmed().toLower();
        if (n == QLatin1String("report")) {
            if (haveReport)
                fail(line, QStringLiteral("[Report] steht zweimal im Layout"));
            haveReport = true;
            section = Section::Report;
            return;
        }
        // Stands after the [Report] branch and before the names are compared, so any other header
        // in front of [Report], even an unknown one, gets this message.
        if (!haveReport)
            fail(line, QStringLiteral("das Layout muss mit [Report] beginnen"));
        if (n == QLatin1String("column")) {
            section = Section::Column;
            layout.columns.append(ColumnDef{});
            layout.columns.last().line = line;
        } else if (n == QLatin1String("group")) {
            if (layout.group)
                fail(line, QStringLiteral("[Group] steht zweimal im Layout"));
            section = Section::Group;
            // By starts empty so that closeSection() can notice its absence; the caption stays
            // "Summe" unless an entry replaces it.
            layout.group = GroupDef{QString(), QStringLiteral("Summe")};
        } else if (n == QLatin1String("total")) {
            // The optional doubles as the mark that [Total] was seen. "Caption=" with nothing
            // behind it leaves an empty string, which still counts as present.
            if (layout.totalCaption)
                fail(line, QStringLiteral("[Total] steht zweimal im Layout"));
            section = Section::Total;
            layout.totalCaption = QStringLiteral("Gesamtsumme");
        } else {
            fail(line, QStringLiteral("unbekannter Abschnitt [%1]").arg(name.trimmed()));
        }
    }

    // Stores one entry in the open section. Expressions such as Value, Sort and By are kept as
    // plain text and are not parsed here, so a syntax error in them does not show at this stage.
    void entry(int line, const QString& key, const QString& value)
    {
        const QString k = key.toLower();
        if (section == Section::None)
            fail(line, QStringLiteral("Eintrag \"%1\" vor dem ersten Abschnitt").arg(key));
        // The list is emptied at each header, so two [Column] sections may both have a Width, but
        // one section may not have it twice.
        if (seenKeys.contains(k))
            fail(line, QStringLiteral("\"%1\" steht zweimal im Abschnitt").arg(key));
        seenKeys.append(k);
        auto unknown = [&]() {
            static const char* names[] = {"", "Report", "Column", "Group", "Total"};
            fail(line, QStringLiteral("unbekannter Eintrag \"%1\" im Abschnitt [%2]")
                           .arg(key, QLatin1String(names[static_cast<int>(section)])));
        };
        switch (section) {
        case Section::Report: {
            Layout& l = layout;
            if (k == QLatin1String("format")) {
                // Compared as text, so "01" or "1.0" is refused as well.
                if (value != QLatin1String("1"))
                    fail(line, QStringLiteral("Format \"%1\" wird nicht unterstützt (erwartet: 1)").arg(value));
                l.format = 1;
            } else if (k == QLatin1String("title")) {
                l.title = value;
            } else if (k == QLatin1String("heading")) {
                l.heading = value;
            } else if (k == QLatin1String("alias")) {
                l.alias = value;
            } else if (k == QLatin1String("table")) {
                l.table = value;
            } else if (k == QLatin1String("sort")) {
                l.sort = value;
            } else if (k == QLatin1String("orientation")) {
                if (value.compare(QLatin1String("portrait"), Qt::CaseInsensitive) == 0)
                    l.orientation = QPageLayout::Portrait;
                else if (value.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0)
                    l.orientation = QPageLayout::Landscape;
                else
                    fail(line, QStringLiteral("\"Orientation\" ist Portrait oder Landscape, nicht \"%1\"").arg(value));
            } else if (k == QLatin1String("fontsize")) {
                l.fontSize = parseNumber(line, key, value, 4, 72);
            } else if (k == QLatin1String("header")) {
                // Checked before storing, while the line number is still at hand for the message.
                checkPlaceholders(line, key, value);
                l.header = value;
            } else if (k == QLatin1String("headerright")) {
                checkPlaceholders(line, key, value);
                l.headerRight = value;
            } else if (k == QLatin1String("footer")) {
                checkPlaceholders(line, key, value);
                l.footer = value;
            } else {
                unknown();
            }
            break;
        }
        case Section::Column: {
            ColumnDef& c = layout.columns.last();
            if (k == QLatin1String("caption")) {
                c.caption = value;
            } else if (k == QLatin1String("value")) {
                c.value = value;
            } else if (k == QLatin1String("width")) {
                c.width = parseNumber(line, key, value, 0.5, 1000);
            } else if (k == QLatin1String("align")) {
                if (value.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0)
                    c.align = Alignment::Left;
                else if (value.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
                    c.align = Alignment::Right;
                else if (value.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
                    c.align = Alignment::Center;
                else
                    fail(line, QStringLiteral("\"Align\" ist Left, Right oder Center, nicht \"%1\"").arg(value));
            } else if (k == QLatin1String("decimals")) {
                // Read as a floating-point number and then tested for a fraction: "2.5" becomes 2
                // in the cast and is refused, "2.0" is accepted. The range check before it keeps
                // the cast within int.
                const double d = parseNumber(line, key, value, 0, 15);
                if (d != static_cast<int>(d))
                    fail(line, QStringLiteral("\"Decimals\" verlangt eine ganze Zahl, nicht \"%1\"").arg(value));
                c.decimals = static_cast<int>(d);
            } else if (k == QLatin1String("sum")) {
                bool ok = false;
                c.sum = parseBool(value, &ok);
                if (!ok)
                    fail(line, QStringLiteral("\"Sum\" ist Yes oder No, nicht \"%1\"").arg(value));
            } else if (k == QLatin1String("indent")) {
                // Not a yes/no value: "Yes" is refused here, although Sum accepts it.
                if (value.compare(QLatin1String("tabs"), Qt::CaseInsensitive) == 0)
                    c.indentTabs = true;
                else if (value.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
                    c.indentTabs = false;
                else
                    fail(line, QStringLiteral("\"Indent\" ist Tabs oder No, nicht \"%1\"").arg(value));
            } else {
                unknown();
            }
            break;
        }
        case Section::Group:
            if (k == QLatin1String("by"))
                layout.group->by = value;
            else if (k == QLatin1String("caption"))
                layout.group->caption = value;
            else
                unknown();
            break;
        case Section::Total:
            if (k == QLatin1String("caption"))
                layout.totalCaption = value;
            else
                unknown();
            break;
        // Not reached, since entries before the first section have failed above; it keeps the
        // switch complete.
        case Section::None:
            break;
        }
    }
};

} // namespace

// Also the list checkPlaceholders() accepts, without regard to case, so a name added here is at
// once allowed in Header, HeaderRight and Footer.
QStringList pagePlaceholders()
{
    return {QStringLiteral("Title"), QStringLiteral("Page"), QStringLiteral("Pages"),
            QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Table")};
}

ParseResult parseLayout(const QString& text)
{
    ParseResult result;
    Parser p;
    try {
        // Empty parts are kept, so index plus one is the line number an editor shows. Even an
        // empty text yields one line.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const int lineNo = i + 1;
            QString line = lines.at(i);
            // The CR of a CR LF ending must go before the loop below, which would take it for a
            // control character.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            for (QChar c : std::as_const(line)) {
                // A text editor never writes these; a file holding them is damaged or no layout.
                if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                    fail(lineNo, QStringLiteral("Steuerzeichen im Text (beschädigte Datei?)"));
            }
            const QString t = line.trimmed();
            // A comment is recognised only at the start of a line. "Width=12 ; wide" has the value
            // "12 ; wide" and fails as a number.
            if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
                continue;
            if (t.startsWith(QLatin1Char('['))) {
                // At least one character is needed between the brackets, and nothing may follow
                // them.
                if (!t.endsWith(QLatin1Char(']')) || t.size() < 3)
                    fail(lineNo, QStringLiteral("Abschnittskopf \"%1\" ist unvollständig").arg(t));
                p.openSection(lineNo, t.mid(1, t.size() - 2));
                continue;
            }
            // The first "=" divides name and value, so "Value=A=B" gives the value "A=B". Position
            // 0 would mean an empty name and is refused like a missing "=".
            const qsizetype eq = t.indexOf(QLatin1Char('='));
            if (eq <= 0)
                fail(lineNo, QStringLiteral("\"%1\" ist weder Abschnitt noch Eintrag (Name=Wert)").arg(t));
            p.entry(lineNo, t.left(eq).trimmed(), t.mid(eq + 1).trimmed());
        }
        // Reached without [Report] only when the text has no section at all, for instance just
        // comments.
        if (!p.haveReport)
            fail(lines.size(), QStringLiteral("das Layout hat keinen Abschnitt [Report]"));
        // No header follows the last section, so its required entries are checked here.
        p.closeSection();
        if (p.layout.columns.isEmpty())
            fail(lines.size(), QStringLiteral("das Layout hat keine Spalte ([Column])"));
        // Last step in the try block: after any failure the layout stays empty and the half-filled
        // one is dropped with the parser.
        result.layout = std::move(p.layout);
    } catch (const Failure& f) {
        result.error = f.text;
    }
    return result;
}

} // namespace orbi::report
