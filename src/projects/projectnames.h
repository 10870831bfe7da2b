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
// form: a single look-up (the wizard's, a rename's) looks the name up the same way behind each run
// of such characters the table holds, a few seeks for each run, and passes over those names once
// where the runs are so many (each name its own) that this costs less; a series of look-ups (an import)
// takes those names in once, in a ProjectNameIndex, and answers from there. Records are walked
// only where the order is missing.
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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

// The names of a project table stored with blanks or control characters in front, for a series
// of look-ups in it (an import's): one pass over that part of the order takes them in, by the
// project key of the name they hold, and the look-ups find them there instead of seeking behind
// each run of such characters (which costs the import a few seeks per run and name). The pass is
// made again when the order has changed since, through another handle or workstation (the
// look-up's first seek tells); what the look-ups' own handle writes is taken in by wrote(). It
// keeps 8 bytes for each such name and nothing for the others.
class ProjectNameIndex {
public:
    // The records whose name may be the project `key` (the windows' project key), from the
    // table's order `order`, which the caller has just read (a seek), so that its version is the
    // one of the file.
    std::vector<std::uint32_t> candidates(xbase::Table& projects, int order, const QString& key);
    // The caller's handle has written record `recno`, under the table's file lock it has held
    // since its last look-up through this index: the record is taken in without another pass.
    // A record that cannot be read makes the next look-up pass again; nothing is thrown.
    void wrote(xbase::Table& projects, std::uint32_t recno);
    // Names held, and the bytes they take.
    std::size_t size() const { return m_entries.size(); }
    std::size_t bytes() const { return m_entries.capacity() * sizeof(std::uint64_t); }

private:
    void takeIn(xbase::Table& projects, int order);
    // Takes in the current record when its key has blanks or control characters in front; false
    // when the key is past them.
    bool takeHere(xbase::Table& projects);

    const xbase::Table* m_table = nullptr;
    int m_order = 0;
    int m_nameField = -1;
    bool m_wholeKey = true;
    std::uint64_t m_version = 0;
    // the project key's hash in the upper half, the record number in the lower, in ascending order
    std::vector<std::uint64_t> m_entries;
};

// The record number of a project (not deleted) that is the same project as `name` for the table
// or for the windows; 0 when there is none. The table (shared or not) is left on an undefined
// record with its controlling order as it was. Throws the engine's error. `except`: a record
// that does not count (the project that is being renamed). `index`: the names with blanks in
// front kept for a series of look-ups in this table.
std::uint32_t FINDSAMEPROJECT(xbase::Table& projects, const QString& name, std::uint32_t except = 0,
                              ProjectNameIndex* index = nullptr);

// How many project records the look-ups of this process have read the name of, for tests and
// benchmarks: a look-up reads the records of its own name, not the table.
std::uint64_t PROJECTNAMESREAD();
// How often the look-ups of this process moved through the project table's order (a seek, or a
// step to the next key), for tests and benchmarks.
std::uint64_t PROJECTORDERSTEPS();

// `name` + `suffix`, or, when a project has that name already, `name` + `suffix` + " 2", " 3",
// ... : the first of these that no project has (FINDSAMEPROJECT), shortened at the end of
// `name` where the name field would cut the whole. Empty when none up to 9999 is free. Call it
// under the table's file lock, so that nobody takes the name before the record is written.
QString FREEPROJECTNAME(xbase::Table& projects, const QString& name, const QString& suffix,
                        ProjectNameIndex* index = nullptr);

// Takes the project table's file lock, trying again within the engine's one bound of a lock wait
// (inside a NoWait scope: once); `waiting` runs between the tries. A table that is not shared
// needs no lock.
bool LOCKPROJECTTABLE(xbase::Table& projects, const std::function<void()>& waiting = {});
// The refusal of that lock, as the table servers keep theirs: the lock error naming the table
// and how long the wait lasted.
xbase::Error PROJECTTABLELOCKED(const xbase::Table& projects);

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
                              std::optional<xbase::Error>* error = nullptr);
// After a new record of the project table could not be written (why): its place is given up, so
// that no project without a name stays behind, and the handle lets go of the values, so that no
// later write of the handle writes them. What fails on the way goes to log.
void GIVEUPNEWRECORD(xbase::Table& projects, const xbase::Error& why,
                     const std::function<void(const xbase::Error&)>& log = {});

} // namespace orbi::shell
