#pragma once
// The two tables of the balance schemas, both in the work directory (the named value "CDBKPATH",
// else the current directory), each with a compound index of its own name:
//
// "FLBIL.DBF", one record per schema (DBFLBIL):
//     NAME    C(60)   the schema's name as the user typed it
//     BIL_NR  N(6)    the schema number, from the counter key "BIL_NR"
//   order "FLBILN": UPPER(NAME)
//
// "FLBILDEF.DBF", one record per node of every schema (DBFLBILDEF):
//     BIL_NR     N(6)    the schema's number
//     ART        N(1)    0 root or group, 1 area
//     NAME       C(120)  root and group: the typed name; area: code, a blank, designation
//     EBENE      N(1)    1 root, 2 every other node
//     CODE_NR    C(10)   the area's catalogue code (empty for root and groups)
//     PARENTCODE C(10)   written by the editor, read by nobody
//     PARENTNAME C(120)  "ROOT" for the root, else the parent's NAME trimmed and upper-cased
//   Every order begins with the schema number in three places, right-aligned (STR(BIL_NR,3)):
//     "EBENE"       + STR(EBENE,1)          (equal keys stay in the order the nodes were added)
//     "NAME"        + UPPER(NAME)
//     "CODE"        + CODE_NR + PARENTNAME  (the code in its 10 places)
//     "PARENTNAME"  + PARENTNAME
//   Schema numbers therefore lie between 1 and 999; SCHEMANUMBERKEY refuses the others, so
//   that no caller seeks or writes a key that would mix schemas.
//
// Created without arguments, each server opens its table shared and writable. A missing table
// is built with its orders beside and renamed into place; a missing order, or one whose key is
// not the expected one, is built again; an index file that cannot be read is rebuilt from the
// table (only while nobody else holds the table). A table file that cannot be read leaves the
// server closed (USED() false) and is reported through the table servers' error handler;
// nothing of it is overwritten.
#include "maker/myserver.h"
#include "maker/tablebeside.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace orbi::maker {

inline const QString kSchemaTable = QStringLiteral("FLBIL.DBF");
inline const QString kSchemaNodeTable = QStringLiteral("FLBILDEF.DBF");
// The name the total's node gives as its parent: no node is called so.
inline const QString kSchemaRootParent = QStringLiteral("ROOT");

using SCHEMAORDER = TABLEORDER;

xbase::Structure FLBILSTRUCTURE();
xbase::Structure FLBILDEFSTRUCTURE();
QList<SCHEMAORDER> FLBILORDERS();
QList<SCHEMAORDER> FLBILDEFORDERS();

// The three places every node key begins with ("  7" for 7); empty for a number outside 1..999.
QString SCHEMANUMBERKEY(qint64 number);

// The example schema of a demo installation: a root, two groups and a few area designations of
// the plan-symbol ordinance, numbered with the one number that newNumber hands out (the counter
// key "BIL_NR"). Written into the folder dbkHostDir (a host path) only when neither schema
// table is there, so a user's schemas are never touched; both tables are built beside and
// renamed into place. written receives the file names made; false (with a reason) on failure.
bool WRITEDEMOSCHEMA(const QString& dbkHostDir, const std::function<qint64()>& newNumber,
                     QStringList* written = nullptr, QString* error = nullptr);

class DBFLBIL : public MYSERVER {
    Q_OBJECT
public:
    static constexpr int kNameWidth = 60;

    explicit DBFLBIL(QObject* parent = nullptr);

    // The virtual path the table is (or would be) opened from.
    QString tablePath() const { return m_path; }

    // Sets the order and stands on the first record in it (the schema list starts at the first
    // name this way).
    bool SETORDER(const QString& name);
    bool SETORDER(int order);

    // Builds the missing table with its order (true when the table is there afterwards).
    bool CreateFlBil();
    // Builds every order that is missing or has another key; true when all are present.
    bool CheckIndex();

private:
    QString m_path;
};

class DBFLBILDEF : public MYSERVER {
    Q_OBJECT
public:
    static constexpr int kNameWidth = 120;
    static constexpr int kCodeWidth = 10;

    explicit DBFLBILDEF(QObject* parent = nullptr);

    QString tablePath() const { return m_path; }

    bool CreateFlBilDef();
    bool CheckIndex();

    // Empties every field of the current record (under its lock), so that no key finds it any
    // more; the record stays and is not marked deleted. Refused as a save is.
    [[nodiscard]] bool BLANKRECORD();

    // Removes the deleted records, keeping the others in their order. A shared table is packed
    // only while no other handle holds it: the server reopens it exclusively for the pack and
    // shared again afterwards, on the same order (record and file locks are given up), also when
    // an error ends the pack. False, with the table left as it was and open, when somebody else
    // uses it (that is no error: nobody hears of it) or the pack failed (the handler heard why).
    [[nodiscard]] bool PACK();

private:
    QString m_path;
};

} // namespace orbi::maker
