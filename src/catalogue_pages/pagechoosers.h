#pragma once
// The choosers several catalogue pages open from their "..." buttons. (The pages' previews find
// their block drawings through BLOCKFILE of the block chooser's module.)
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

} // namespace orbi::catalogue_pages
