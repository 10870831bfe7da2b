#pragma once
// The data dictionary (module dbStructure) and what the table classes gain from it.
//
// Three tables delivered with the installation describe the tables the system keeps:
// "DATABASE.DBF" (NR, DBF_NAME) names them, "STRUCTURE.DBF" (NR, NAME, TYPE, LENGTH, DECS,
// DEFAULT) gives their fields, "INDEX.DBF" (NR, FILENAME, INDEXNAME, INDEXKEY) their orders.
// Each has a compound index of its own name: "DATABASE.CDX" with "NR" on STR(NR) and "NAME" on
// UPPER(DBF_NAME), "STRUCTURE.CDX" with "NR" on STR(NR)+UPPER(NAME), "INDEX.CDX" with "NR" on
// STR(NR). The fields of one table therefore come in the order of their upper-cased names, its
// orders in the order of their rows.
//
// On top of the dictionary a table can be created (CREATEFROMDIC), given its orders
// (CHKINDEXFROMDIC) and brought up to the dictionary's fields (CHKSTRUCFROMDIC). The migration
// never loses data:
// - it adds the fields the table lacks and keeps every field the table has, the ones the
//   dictionary does not know included, with their definitions and in their order;
// - the new table is written beside the old one and fsynced; the old pair is copied to ".BAK"
//   (table) and ".BA1" (memo) first; the new memo file starts as a copy of the old one, so the
//   old table still reads every memo from it; the memo file is renamed into place before the
//   table, so a crash at any moment leaves a table that opens with all its data;
// - any failure leaves the old pair in use and says so ("Datenprüfung").
// Table and dictionary names meet without regard to case ("_New" and "_NEW", ".DBF" and
// ".dbf"), and a name is found in the dictionary only as a whole, never by its beginning.
//
// Paths are virtual. A file name without a folder names a file of the work directory.
#include "platform/base/service.h"
#include "maker/myserver.h"
#include "platform/xbase/dbf.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace orbi::xbase {
class Table;
}

namespace orbi::core {

struct ErrorObject;

// ---- what the project store shares --------------------------------------------------------------

// The text line of the main window's status bar (OSTATUSBAR), through services().statusText; until
// the shell's status bar exists the texts go nowhere.
void SETSTATUSBARTEXT(const QString& text);

// The work directory as the project store uses it: gcDBKPath once INITGLOBALS has run, before
// that the program's folder in upper case. Always with a trailing backslash.
QString DBKPATH();

// Runs a piece of table work; an error of the table engine goes to the error handler in force
// (OLEERROR or the standard handler), which may retry it. False when the work did not complete.
bool TABLEWORK(const std::function<void()>& body, const QString& driver = QStringLiteral("DBFCDX"));
// The same, with what the work knows of its failure beyond the engine's error put into the error
// object before the handler hears it (the record a lock was wanted for, by its name).
bool TABLEWORK(const std::function<void()>& body, const QString& driver,
               const std::function<void(ErrorObject&)>& describe);

// Copies a file (host paths) so that the copy is whole on disk before it carries its name: it is
// written beside the target under a temporary name ("<target>.tmp-<process>-<n>"), locked from
// its creation until it is renamed, synced and renamed over the target. A failure leaves the
// target as it was and no temporary file; its error has the system's reason (errno) and names the
// file that could not be read (the source) or written (the target, never its temporary name).
void DURABLECOPY(const QString& hostFrom, const QString& hostTo);
// Test seam: called once the first bytes of such a copy are written (the temporary file's host
// path), before the copy is synced and carries its name.
Service<std::function<void(const QString& tempPath)>>& durableCopyHook();
// Removes from a host folder the temporary files of copies that ended without being renamed (a
// process killed in the middle): those whose name stands for a file `ofFile` accepts (the name
// without its temporary ending), whose process runs no more here and whose lock nobody holds (a
// copy of another machine in a shared folder holds it). Returns the host paths removed.
QStringList REMOVEENDEDCOPIES(const QString& hostFolder, const std::function<bool(const QString& name)>& ofFile);

// A file name as the store addresses it: a name without a folder lies in the work directory;
// anything else is completed to an absolute virtual path.
QString STOREPATH(const QString& fileName);

// ---- the dictionary -----------------------------------------------------------------------------

// One field: name, type letter ("C", "N", "D", "L", "M"), length, decimals.
using STRUCTUREROW = xbase::FieldDef;
using STRUCTURE = xbase::Structure;

struct INDEXROW {
    QString fileName;  // index file that receives the order (without extension)
    QString indexName; // name (tag) of the order
    QString indexKey;  // key expression
    bool operator==(const INDEXROW&) const = default;
};

// The reader of the dictionary. The object itself is the table server on "DATABASE"; it keeps
// a server on "STRUCTURE" and one on "INDEX", each related to it by the text of NR, so that
// moving the object to a table puts both on that table's first row. It lives for one operation:
// opened when it is created, closed when it ends. When the work directory holds no
// "DATABASE.DBF" it shows the warning "Dateninkonsistenz" and stays closed; every read then
// answers empty. Missing index files of the dictionary are built. Errors of the table layer go to
// the table servers' error handler and end the read with an empty answer.
class DBSTRUCTURE : public maker::MYSERVER {
    Q_OBJECT
public:
    DBSTRUCTURE();
    ~DBSTRUCTURE() override;

    bool isOpen() const;
    // The fields of a table, in the order of their upper-cased names; empty when the table is
    // not in the dictionary.
    STRUCTURE GETSTRUCTURE(const QString& tableName);
    // The orders of a table in the order of their rows; empty when none.
    QList<INDEXROW> GETINDEX(const QString& tableName);
    // The default of a field without trailing blanks; empty when the table or the field is not
    // in the dictionary.
    QString GETDEFAULTVALUE(const QString& tableName, const QString& fieldName);
    // Closes the index server, the structure server, then the object's own table.
    void CLOSE();

private:
    // Puts the object on the table of that name (the whole name); its NR, or -1.
    int seekTable(const QString& tableName);
    maker::MYSERVER m_structure;
    maker::MYSERVER m_index;
};

// The rows of the dictionary structure whose name (trimmed, upper case) occurs in no row of the
// table structure; rows copied whole, in the dictionary's order.
STRUCTURE GETNEWFIELDS(const STRUCTURE& dictionaryStructure, const STRUCTURE& tableStructure);

// Brings a table to the dictionary's fields (see above). The file name may carry ".DBF" (any
// case); the dictionary name defaults to the table's name. True when the table's field count
// equals the dictionary's, when it already has every dictionary field, or when the migration put
// the new table in place; *fieldsAdded tells whether fields were added.
bool CHKSTRUCFROMDIC(const QString& fileName, const QString& driver = QStringLiteral("DBFCDX"),
                     const QString& dictionaryName = QString(), bool* fieldsAdded = nullptr);

// Creates a table from its dictionary entry (the dictionary name defaults to the file name
// without a final "_NEW" in any case). False when the table is not in the dictionary or the
// create failed.
bool CREATEFROMDIC(const QString& fileName, const QString& driver = QStringLiteral("DBFCDX"),
                   const QString& dictionaryName = QString());

// Creates every order the dictionary lists for a table on an open table, in order; stops at the
// first that fails. False for a table without orders in the dictionary.
bool CHKINDEXFROMDIC(xbase::Table& table, const QString& dictionaryName);
bool CHKINDEXFROMDIC(maker::MYSERVER& server, const QString& dictionaryName);

// Test seam: called at the steps of a migration ("copied", "defaults", "backup", "index",
// "memo", "table"). A hook that throws an xbase::Error makes that step fail.
using MigrationHook = std::function<void(const QString& step)>;
Service<MigrationHook>& migrationHook();

// ---- the delivered content ----------------------------------------------------------------------

struct DICTIONARYFIELD {
    STRUCTUREROW field;
    QString defaultValue; // as text; empty for none
};

struct DICTIONARYTABLE {
    int nr = 0;
    QString name; // table name without extension
    QList<DICTIONARYFIELD> fields;
    QList<INDEXROW> indexes;
};

// Every table the system creates from the dictionary: the project table "PROJEKTE", the counter
// table "AUTOINC" and the drawing-notes table "ACADDWG", each with the layout of its table class.
QList<DICTIONARYTABLE> DICTIONARYCONTENT();

// Writes "DATABASE.DBF", "STRUCTURE.DBF" and "INDEX.DBF" with their index files into a host
// folder (the installation's "DBK" folder), replacing what is there. Each table is built in a
// private folder first and then renamed into place, its old index file erased before, so a crash
// leaves either a complete dictionary table or one whose index the reader rebuilds.
bool WRITEDICTIONARY(const QString& hostDirectory, QString* error = nullptr,
                     const QList<DICTIONARYTABLE>& content = DICTIONARYCONTENT());

} // namespace orbi::core
