#pragma once
// Project names as the import checks them against the project table.
//
// Two names are one project when the table's order "PROJEKTE" holds them under one key (the whole
// name without the blanks around it, in upper case) and also when the windows fold them to one
// project key (umlauts spelled out, blanks as "_", upper case: "Am Mühlbach" and "AM_MUEHLBACH"),
// since a project window and the automation key "/Projects/<key>" find a project that way. The
// look-ups go through the order: a whole key is one seek, and a folded key is followed through
// the order letter by letter, seeking only where two spellings of the table could give the same
// letters. Names stored with blanks or control characters in front sort apart from their trimmed
// form: they are looked up the same way behind each run of such characters the table holds, so
// that a look-up costs a few seeks however many of them there are. Records are walked only where
// the order is missing.
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace orbi::xbase {
class Error;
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
// record with its controlling order as it was. Throws the engine's error. `except`: a record
// that does not count (the project that is being renamed).
std::uint32_t FINDSAMEPROJECT(xbase::Table& projects, const QString& name, std::uint32_t except = 0);

// How many project records the look-ups of this process have read the name of, for tests and
// benchmarks: a look-up reads the records of its own name, not the table.
std::uint64_t PROJECTNAMESREAD();

// `name` + `suffix`, or, when a project has that name already, `name` + `suffix` + " 2", " 3",
// ... : the first of these that no project has (FINDSAMEPROJECT), shortened at the end of
// `name` where the name field would cut the whole. Empty when none up to 9999 is free. Call it
// under the table's file lock, so that nobody takes the name before the record is written.
QString FREEPROJECTNAME(xbase::Table& projects, const QString& name, const QString& suffix);

// How long the wizard and a rename wait for the project table's file lock held elsewhere (an
// import holds it for one project at a time); 5 s unless set.
int PROJECTLOCKWAIT();
void SETPROJECTLOCKWAIT(int ms);

// Takes the project table's file lock, trying again until `ms` have passed; `waiting` runs
// between the tries. A table that is not shared needs no lock.
bool LOCKPROJECTTABLE(xbase::Table& projects, int ms, const std::function<void()>& waiting = {});

// The box text for a name another project has already (the wizard's and the rename's).
QString PROJECTEXISTSTEXT(const QString& name);

enum class ProjectAdded {
    Added,
    Taken,  // a project has that name for the table or the windows (FINDSAMEPROJECT)
    Locked, // the table's file lock stayed held elsewhere
    Failed, // the engine could not write the record (error says why); nothing stays behind
};
// Adds the project `name` to the shared project table unless a project has that name: the name
// is looked up, and the record appended, filled by `fill` (every field but the name) and
// committed, under the table's file lock, so that two workstations adding one name at once (two
// wizards, a wizard beside an import) never write it twice. The table is left unlocked, on the new
// record when it was added.
ProjectAdded ADDPROJECTRECORD(xbase::Table& projects, const QString& name, const std::function<void(xbase::Table&)>& fill,
                              std::optional<xbase::Error>* error = nullptr, int lockMs = PROJECTLOCKWAIT());
// After a new record of the project table could not be written (why): its place is given up, so
// that no project without a name stays behind, and the handle lets go of the values, so that no
// later write of the handle writes them. What fails on the way goes to log.
void GIVEUPNEWRECORD(xbase::Table& projects, const xbase::Error& why,
                     const std::function<void(const xbase::Error&)>& log = {});

} // namespace orbi::shell
