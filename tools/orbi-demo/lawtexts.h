#pragma once
// The law texts of the demo installation. The menu "Gesetzestexte" opens "BAUGB", "BAUNVO" and
// "BNATSCHG" from the SYS folder as compiled HTML help (".CHM"), the format the program's
// law-text command looks for first. The demo carries no law itself: each file is a short page of
// our own that names the law, gives its official full title and says where its current official
// text is published.
//
// The help files are written here: one HTML page and the help system's "#SYSTEM" file (title,
// start page, language) in the uncompressed section of the help format, which every reader of
// the format handles; nothing in them needs the compressed section.
#include <QByteArray>
#include <QList>
#include <QString>

namespace orbi::demo {

struct LawText {
    QString file;      // "BAUGB.CHM"
    QString shortName; // "BauGB"
    QString title;     // the official full title
    QString address;   // where the current official text is published
};
// The laws of the menu, in its order.
QList<LawText> demoLawTexts();

// The help file of one law.
QByteArray lawTextHelpFile(const LawText& law);

// A compiled-HTML-help file of one page (its name begins with "/"), which is its start page, with
// that title.
QByteArray compiledHelpFile(const QString& pageName, const QByteArray& page, const QString& title);

} // namespace orbi::demo
