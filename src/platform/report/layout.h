#pragma once
// Report layouts: the text files ("flbil.rpt", ...) that say what a report prints.
//
// A layout is a line-based text file (UTF-8, or Windows-1252 when it is no valid UTF-8):
//
//   ; comment (also "#")
//   [Report]                       once, first
//   Format=1                       required: the version of this format
//   Title=Flächenbilanz            required: printed large on the first page
//   Heading=Einzelnachweis ...     a line under the title
//   Alias=fl_bi                    required: the name under which callers redirect the table
//   Table=FL_BI.DBF                the alias' table when nobody redirects it (a relative name
//                                  is taken from the layout's folder)
//   Sort=UPPER(CODE_NR)            xBase expression; records are printed in its order (stable)
//   Orientation=Landscape          Portrait (default) or Landscape
//   FontSize=8                     body size in points (4 to 72); the report prints in a
//                                  Helvetica-like sans serif (the PDF file in Helvetica itself)
//   Header=...  HeaderRight=...  Footer=...
//                                  page header (left, right) and footer (centred); they may use
//                                  {Title} {Page} {Pages} {Date} {Time} {Table}
//   [Column]                       one section per column, at least one, left to right
//   Caption=Fläche (m²)
//   Value=FLAECHE / 10000          required: xBase expression over the aliased table's fields
//   Width=12                       relative width (characters of the body font), default 10
//   Align=Right                    Left, Right or Center; default: numbers right, texts left
//   Decimals=2                     numbers: decimals shown; default: the expression's
//   Sum=Yes                        numbers: summed in the group and total lines
//   Indent=Tabs                    texts: each leading TAB indents the text one step
//   [Group]                        at most once: a sum line after each group of records
//   By=UPPER(ALLTRIM(CODE_NR))     required: records with equal values in a row form a group
//   Caption=Summe {ALLTRIM(CODE_NR)} {ALLTRIM(BEZEICHN)}
//                                  text of the sum line; {expression} is evaluated on the
//                                  group's first record
//   [Total]                        at most once: a total line at the end
//   Caption=Gesamtsumme
//
// Yes/No values also read Ja/Nein, True/False, 1/0. Section and key names are matched without
// regard to case. Anything else - an unknown section or key, a key given twice, a line that is
// neither, a missing required entry, a value out of range - makes the layout invalid: a damaged
// file must not print something half right.
#include <QList>
#include <QPageLayout>
#include <QString>

#include <optional>

namespace orbi::report {

enum class Alignment { Default, Left, Right, Center };

struct ColumnDef {
    QString caption;
    QString value; // xBase expression
    double width = 10;
    Alignment align = Alignment::Default;
    int decimals = -1; // -1: the expression's own
    bool sum = false;
    bool indentTabs = false;
    int line = 0; // where the section began, for messages
};

struct GroupDef {
    QString by;
    QString caption;
};

struct Layout {
    int format = 0;
    QString title;
    QString heading;
    QString alias;
    QString table;
    QString sort;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double fontSize = 9;
    QString header;
    QString headerRight;
    QString footer;
    QList<ColumnDef> columns;
    std::optional<GroupDef> group;
    std::optional<QString> totalCaption;
};

struct ParseResult {
    std::optional<Layout> layout;
    QString error; // "Zeile 7: ..." when layout is empty
};

ParseResult parseLayout(const QString& text);

// The placeholders a page header or footer may hold.
QStringList pagePlaceholders();

} // namespace orbi::report
