#pragma once
// The catalogue and profile table servers of the maker's server library: the profile list
// DBOBJPROF, the catalogue table of the current profile DBOBJVERW, the designation table
// DBFESTSETZ, and GetCurrentProfile.
//
// All their files lie in the work directory (the named value "CDBKPATH", else the current
// directory):
//   "OPNT.DBF" / ".FPT" / ".CDX"   the delivered standard catalogue table (the designations)
//   "OBJPROF.DBF" / ".FPT"         the profile list:
//       NR     N(4)   profile number (below 10000, so that DATEI keeps four digits)
//       PNAME  C(64)  profile name
//       INFO   M      description, any length
//       DATEI  C(12)  file name of the profile's catalogue table without folder and extension
//   DATEI + ".DBF" / ".FPT" / ".CDX"  one catalogue table per profile ("OPNT0007")
// Every catalogue table carries the order "CODE_NR" on UPPER(CODE_NR) in its compound index;
// the servers set it as the controlling order.
//
// The servers find and, where they can, make their own files: a missing table is built beside
// and renamed into place, so another program window never sees half a table; a table whose
// index lacks the order gets it built; a file that is there but cannot be read leaves the server
// closed (USED() false), is reported through the table servers' error handler and is never
// overwritten.
//
// The maker's library does not know the catalogue's record: the standard table's layout and
// content come from whoever registers the writer of the delivered standard table
// (SETSTANDARDTABLEWRITER, the catalogue does so at start-up). Without a writer a missing
// standard table stays missing, and so do profile tables that would be copied from it.
#include "maker/myserver.h"
#include "maker/tablebeside.h"

#include "platform/base/service.h"

#include <QString>

#include <functional>

namespace orbi::maker {

inline const QString kStandardTableName = QStringLiteral("OPNT");
inline const QString kProfileListTable = QStringLiteral("OBJPROF.DBF");
inline const QString kStandardProfile = QStringLiteral("Standard");
inline const QString kCatalogueOrder = QStringLiteral("CODE_NR");
inline const QString kCatalogueOrderKey = QStringLiteral("UPPER(CODE_NR)");

// Writes the delivered standard table (table, memo file and compound index with the catalogue
// order) at a host path; false with *error set when it failed. An existing file at that path may
// be replaced: the servers call it only on a fresh folder.
using STANDARDTABLEWRITER = std::function<bool(const QString& hostPath, QString* error)>;
Service<STANDARDTABLEWRITER>& standardTableWriter();
bool HASSTANDARDTABLEWRITER();

// The file name of a profile's catalogue table: "OPNT" and the number in four digits.
QString PROFILETABLENAME(qint64 number);

// Whether a file name has that form: "OPNT" and four digits, in any letter case, nothing else
// (no folder, no extension). Only such files are ever erased or rebuilt as a profile's table.
bool ISPROFILETABLENAME(const QString& file);

// The virtual path of a work-directory table ("OPNT" -> "C:\...\DBK\OPNT.DBF").
QString WORKTABLEPATH(const QString& name);

// Copies a catalogue table (host paths; records not marked deleted, memo texts included) to a
// new table with the catalogue order, built beside the target. False with *error on failure, and
// *cause and `hold` as BUILDTABLEBESIDE has them.
bool COPYCATALOGUETABLE(const QString& sourceHost, const QString& targetHost, QString* error = nullptr,
                        std::optional<xbase::Error>* cause = nullptr, xbase::File* hold = nullptr);

// The stored name of the current profile, trailing blanks removed: the [System] key "Profil" of
// "Orbiplan.INI" (the INI object "OINI", else the file in the work directory) when its key
// "ACADVersion" holds exactly "15", else the registry value "CurrentProfile" under
// HKEY_CURRENT_USER SOFTWARE\Maltrix\Orbiplan\TessaronZelvi. Empty when none is stored.
QString STOREDPROFILENAME();

// The current profile's catalogue table: with full its virtual path with ".DBF", without it the
// bare file name (DATEI). The profile whose name is the stored one (compared with regard to case,
// trailing blanks ignored); "Standard" when none is stored or the stored name is not in the list.
// "" when the profile list cannot be opened.
QString GetCurrentProfile(bool full = true);

// ---- the profile list ----
class DBOBJPROF : public MYSERVER {
    Q_OBJECT
public:
    static constexpr int kNameWidth = 64;
    static constexpr int kFileWidth = 12;

    // Opens the profile list shared and writable on its first record. A missing list is created
    // with the profile "Standard"; a list without "Standard" gets it appended; a profile whose
    // catalogue table is missing gets a copy of the standard table.
    explicit DBOBJPROF(QObject* parent = nullptr);

    QString tablePath() const { return m_path; }

    // Positions on the profile of that name (trailing blanks ignored, with regard to case; records
    // marked deleted do not count); false, at the end of the list, when there is none.
    bool LOCATEPROFILE(const QString& name);

    // The layout of the list.
    static xbase::Structure STRUCTURE();

private:
    bool openOrCreate();
    void completeProfiles();

    QString m_path;
};

// ---- the current profile's catalogue table ----
class DBOBJVERW : public MYSERVER {
    Q_OBJECT
public:
    // Opens the current profile's table (GetCurrentProfile) shared and writable, in the order on
    // the upper-case code. A missing profile table is made as a copy of the standard table.
    explicit DBOBJVERW(QObject* parent = nullptr);
    // Opens the catalogue table of that virtual path the same way.
    explicit DBOBJVERW(const QString& file, QObject* parent = nullptr);

    QString tablePath() const { return m_path; }

    // Positions on the record whose code, trimmed and upper-cased, equals the trimmed,
    // upper-cased code; false, at the end of the table, when there is none (a code that merely
    // begins a longer one finds nothing).
    bool SEEKCODE(const QString& code);

private:
    QString m_path;
};

// ---- the designation table ----
class DBFESTSETZ : public MYSERVER {
    Q_OBJECT
public:
    // The standard table "OPNT" of the work directory, shared and writable, in the order on the
    // upper-case code; created from the registered writer when missing.
    explicit DBFESTSETZ(QObject* parent = nullptr);
    // With catalogue TRUE: that catalogue table (a virtual path) instead; it is not created
    // when missing. With FALSE, as without arguments.
    DBFESTSETZ(const QString& catalogueFile, bool catalogue, QObject* parent = nullptr);

    QString tablePath() const { return m_path; }

    // As DBOBJVERW::SEEKCODE.
    bool SEEKCODE(const QString& code);

private:
    QString m_path;
};

// The seek form of a code: trimmed on both sides, upper case by the Windows-1252 rule.
QString CATALOGUECODEKEY(const QString& code);

// Makes sure the standard table is in the work directory (from the registered writer) and has
// its order; true when it is there and readable afterwards.
bool ENSURESTANDARDTABLE(QString* error = nullptr);

// Opens a catalogue table (virtual path) on a server: creates it as a copy of the standard
// table when missing and createMissing is set, builds a missing order, sets the order.
bool OPENCATALOGUETABLE(MYSERVER& server, const QString& virtualPath, bool createMissing);

} // namespace orbi::maker
