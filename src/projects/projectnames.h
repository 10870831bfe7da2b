#pragma once
// Project names as the import checks them against the project table.
//
// Two names are one project when the table's order "PROJEKTE" holds them under one key (the whole
// name without the blanks around it, in upper case) and also when the windows fold them to one
// project key (umlauts spelled out, blanks as "_", upper case: "Am Mühlbach" and "AM_MUEHLBACH"),
// since a project window and the automation key "/Projects/<key>" find a project that way. The
// look-ups go through the order: a whole key is one seek, and a folded key is followed through
// the order letter by letter, seeking only where two spellings of the table could give the same
// letters. Records are walked only where the order cannot answer: names stored with blanks or
// control characters around them, which sort apart from their trimmed form (and every record when
// the order is missing).
#include <QString>

#include <cstdint>

namespace orbi::xbase {
class Table;
}

namespace orbi::shell {

// The name field's width in the project table.
inline constexpr int kProjectNameLength = 200;

// What keeps a name out of the project table: the wizard takes only a name that is not empty,
// fits the name field and was typed into one line (no control characters, so no line break).
enum class ProjectNameProblem {
    None,
    Empty,           // empty or blank (also a name field that holds no text)
    ControlCharacter, // a line break, a tab or another control character
    TooLong,         // longer than the name field
};
// `name` as the import takes it: without the blanks around it.
ProjectNameProblem PROJECTNAMEPROBLEM(const QString& name);

// The name as the table will hold it: Windows-1252 (a character the code page lacks becomes
// "?", as it does when the record is written).
QString STOREDPROJECTNAME(const QString& name);

// The record number of a project (not deleted) that is the same project as `name` for the table
// or for the windows; 0 when there is none. The table (shared or not) is left on an undefined
// record with its controlling order as it was. Throws the engine's error.
std::uint32_t FINDSAMEPROJECT(xbase::Table& projects, const QString& name);

// `name` + `suffix`, or, when a project has that name already, `name` + `suffix` + " 2", " 3",
// ... : the first of these that no project has (FINDSAMEPROJECT), shortened at the end of
// `name` where the name field would cut the whole. Empty when none up to 9999 is free. Call it
// under the table's file lock, so that nobody takes the name before the record is written.
QString FREEPROJECTNAME(xbase::Table& projects, const QString& name, const QString& suffix);

} // namespace orbi::shell
