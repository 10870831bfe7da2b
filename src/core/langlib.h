#pragma once
// The language libraries of the original ("OP_DEUTSCH.DLL", ...) are numbered text tables of our
// own: one UTF-8 text file per language, named after the library without its extension and with
// ".txt" ("OP_DEUTSCH.DLL" -> "OP_DEUTSCH.txt"), lying where the library lay: in the program's
// folder (the installation's "DBK" folder), else in the current folder.
//
// File format: one text per line, "number TAB text"; inside the text "\r\n" (the two characters
// backslash-r backslash-n) is a line break, "\t" a tab and "\\" a backslash; lines beginning with
// "#" and empty lines are comments. A later line with the same number wins.
//
// Loading and freeing work like LoadLibrary / FreeLibrary: a load gives a handle (0 when the file
// is missing or unreadable), texts are looked up by the library's file name among the loaded
// tables, and a freed table gives no texts any more.
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbi::core::langlib {

using Handle = quintptr;

// "OP_DEUTSCH.DLL" -> "OP_DEUTSCH.txt"
QString tableFileName(const QString& libraryName);
// Virtual folders searched, in order: the program's folder, then the current folder.
QStringList searchFolders();
// Virtual path of the table of a library; empty when none is found.
QString locate(const QString& libraryName);

// Parses a table's bytes (UTF-8 when valid, else Windows-1252). Malformed lines are skipped and
// counted in *badLines.
QHash<int, QString> parse(const QByteArray& bytes, int* badLines = nullptr);
// "\r\n" -> CR LF, "\t" -> TAB, "\\" -> "\"; other backslashes stay.
QString unescape(const QString& text);

Handle load(const QString& libraryName);
bool free(Handle handle);
bool isLoaded(Handle handle);
// The text of a number in the loaded library of that file name (compared without regard to
// case); nullopt when the library is not loaded or lacks the number.
std::optional<QString> text(const QString& libraryName, int number);

} // namespace orbi::core::langlib
