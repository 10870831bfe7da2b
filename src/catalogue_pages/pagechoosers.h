#pragma once
// The choosers several catalogue pages open from their "..." buttons, and the block look-up of
// their previews.
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace orbi::catalogue_pages {

// The block chooser "WDLGDWGCHOICE" over these directories, owned by `owner` and run modally:
// the chosen block name as the chooser gives it (file name without folder and ".DWG", upper
// case), empty when the user cancelled or the chooser cannot be opened.
QString BLOCKCHOICE(QWidget* owner, const QStringList& directories);

// The choice dialog "Linientyp wählen..." over the window's line types: the chosen name as the
// dialog returns it, or nothing when the choice, without its surrounding blanks, is no longer
// than one character (cancelled, or no real line type).
std::optional<QString> LINETYPECHOICE(QWidget* owner, const QStringList& lineTypes);

// The drawing file of a block in the first support directory that holds it: the block name taken
// without its trailing blanks (leading blanks stay and find nothing) followed by ".DWG". Empty
// for an empty name and for a block no directory holds, so a preview never shows a drawing of
// that name found anywhere else.
QString BLOCKDRAWINGFILE(const QStringList& supportPath, const QString& blockName);

} // namespace orbi::catalogue_pages
