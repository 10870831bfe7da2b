#pragma once
// The start's mend of the profile list and the profile tables of the work directory: what a
// profile copy or import, a profile delete or the profile update left when its process was ended
// in the middle.
//
// A profile is whole when a live record of the profile list names its table (DATEI) and the table
// is there. What no such pair holds is taken away:
// - a live record whose DATEI is empty (the blank record an append writes before its values): it
//   is deleted under its lock, read again under the lock; a record another workstation holds (a
//   profile being entered right now) stays. A record with a name but an empty one ("") is a
//   profile like any other when it names its table;
// - the files of a profile table no live record names ("OPNTnnnn" .DBF, .FPT, .CDX, .NTX): the
//   table file is held alone first, as an exclusive opener holds it, so that a table another
//   workstation has open or holds (a copy whose record is about to be entered) stays; memo and
//   index files without their table stay while a table is being built in the work directory;
// - the build folders (".table-...") of copies that were stopped, and the temporary files of
//   backups the profile update was writing ("OPNTnnnn.BAK.tmp-...", ".BA1.tmp-...").
// The standard table "OPNT" and every file a live record names are never touched. Nothing is
// removed from the tables when the profile list cannot be read whole. Each step is logged (the
// log of errors, written also while logging is off); a lock refused is no damage and is logged
// as left alone.
#include <QString>
#include <QStringList>

namespace orbi::catalogue {

struct PROFILEMEND {
    QStringList removed;    // one line per record or file taken away
    QStringList leftAlone;  // one line per record or table held elsewhere, which stays
    bool listRead = false;  // the profile list was read whole
};

PROFILEMEND MENDPROFILES();

} // namespace orbi::catalogue
