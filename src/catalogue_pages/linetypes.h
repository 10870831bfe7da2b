#pragma once
// The line types the catalogue's line-type buttons offer: "continuous", then the names of the
// line-type definitions in AutoCAD's ".LIN" files along the support path.
//
// A ".LIN" file (AutoCAD's published format) starts a definition with a line "*NAME,description";
// the name is the text between the asterisk and the first comma. Of AutoCAD's two standard files
// the metric one ("...ACADISO.LIN") is read on a metric drawing and the imperial one
// ("...ACAD.LIN") otherwise; every other ".LIN" file is read always.
#include <QStringList>

namespace orbi::catalogue_pages {

// A file larger than this is no line-type file; it is left out (and logged) instead of being read
// into the window's start.
inline constexpr qint64 kMaxLineTypeFileBytes = 4 * 1024 * 1024;

// "continuous" followed by the names of every definition of the ".LIN" files of the directories,
// in the order of the directories, of the files in each (by name) and of the lines; duplicates
// kept, names as written. A directory is completed with the current drive and a trailing
// backslash first; missing directories and files that cannot be read add nothing.
QStringList READLINETYPEFILES(const QStringList& directories, bool metric);

// The names a ".LIN" file's text defines, in order.
QStringList LINETYPENAMES(const QString& fileText);

} // namespace orbi::catalogue_pages
