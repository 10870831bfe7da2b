#pragma once
// The profile update at start (module UpdateObjektDBs): after an update of the installation has
// delivered a new standard table "OPNT" and left the marker "UPDATE.INI" in the work directory,
// every profile table takes the standard table's fields and records, except what the user
// changed.
//
// The merge, per profile (in the order of the profile list):
// - the profile is rebuilt when the standard table has fields it lacks (compared by name): the
//   standard table's fields with its definitions, then the fields only the profile has; else it
//   keeps its own structure;
// - a profile without the field ALT_CODE uses the older code numbering: ALT_CODE takes each
//   record's own CODE_NR, and the standard records find their counterparts through the code
//   table "OP_CODE" (standard code -> older code -> ALT_CODE); the others are found by CODE_NR;
// - a found record that the user changed (USERMOD) keeps its values, except for the fields added
//   in this run, which take the standard values; every other found record takes every standard
//   value but ALT_CODE; a standard record without a counterpart is appended;
// - records without a counterpart in the standard table stay as they are.
// Codes are compared as whole codes, trimmed and in upper case.
//
// Nothing of a profile is changed in place. Each profile is built anew in the staging folder
// ".profilupdate" of the work directory with its memo file and compound index (orders "CODE_NR"
// on UPPER(CODE_NR) and "alt_code" on upper(ALT_CODE)) while the old table is held exclusively;
// its record count is verified, the files are synced, and the journal of the folder records the
// profile as ready. Only then is the old table copied to DATEI + ".BAK" (memo ".BA1"), its index
// erased and the new memo file and table renamed into place (the new memo file begins with the
// old one's blocks, so the old table still reads its memos from it), the new index last. A
// process killed at any moment leaves each profile either old or new; the next start finishes
// the profiles the journal holds as ready. A profile that cannot be rebuilt (held by another
// program, unreadable, no code table for the older numbering) stays as it is; the failures are
// logged and shown, and the marker stays, so that the next start tries again, leaving alone the
// profiles this marker's update has finished. Only when every profile is done are "REORG.TXT"
// written, the marker erased and the backups and the staging folder removed.
#include "platform/base/service.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace orbi::catalogue {

inline const QString kUpdateMarker = QStringLiteral("UPDATE.INI");
inline const QString kUpdateStaging = QStringLiteral(".profilupdate");

// What a run of the merge did.
struct PROFILEUPDATE {
    int profiles = 0;    // profile tables in the list
    int updated = 0;     // rebuilt and put in place in this run
    int skipped = 0;     // finished by an earlier run of this marker's update
    QStringList failed;  // one line per profile that stays as it was: "name (DATEI): reason"
    QString abortReason; // the merge could not start (no standard table): no profile was touched
    bool complete() const { return failed.isEmpty() && abortReason.isEmpty(); }
};

// The start-up check: mends the profile list and the profile tables (MENDPROFILES, profilemend.h),
// finishes what a killed run left ready, then, when the work directory holds "UPDATE.INI", runs
// the merge; on success writes "REORG.TXT" ("DBK\*.NTX" and
// "DBK\*.CDX"), erases the marker and removes the backups; on failure shows what stays as it
// was. Without a marker it does nothing else.
void CHKUPDATEOBJEKTDBS();

// The merge over every profile (see above), with the progress window of core::services() when
// there is one. Leaves the marker, "REORG.TXT" and the backups to its caller.
PROFILEUPDATE UPDATEOBJEKTDBS();

// Test seam: called at each step of a profile's rebuild ("merge" after its first standard record,
// "staged", "journal", "backup", "index",
// "memo", "table", "order", "done", with the profile's DATEI) and of the end ("reorg", "marker",
// "cleanup", with an empty DATEI).
using PROFILEUPDATEHOOK = std::function<void(const QString& step, const QString& profileFile)>;
Service<PROFILEUPDATEHOOK>& profileUpdateHook();

} // namespace orbi::catalogue
