#pragma once
// The code table "OP_CODE" (DBCODEUPDATE): for every object of the catalogue the code in the
// standard table's numbering (CODE_TSR) and the code of the same object in the older numbering
// (CODE_14). The profile update matches the records of a profile made before the field ALT_CODE
// existed through it. Delivered with the installation in the work directory, with its compound
// index "OP_CODE.CDX" (tags "CODE_TSR" on UPPER(CODE_TSR) and "CODE_14" on UPPER(CODE_14)).
#include "maker/myserver.h"

#include "platform/xbase/dbf.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace orbi::catalogue {

inline const QString kCodeTable = QStringLiteral("OP_CODE");

class DBCODEUPDATE : public maker::MYSERVER {
    Q_OBJECT
public:
    // Opens "OP_CODE" of the work directory shared in the order "CODE_14", building the index
    // file first when it is missing (or lacks one of its orders). Stays closed (USED() false) when
    // the work directory holds no "OP_CODE.DBF".
    DBCODEUPDATE();

    // The older code (CODE_14, trimmed) of a code of the standard numbering, compared as whole
    // codes, trimmed and in upper case; "" when the table has none (or an empty one).
    QString OLDCODE(const QString& standardCode);
    // Every pair at once, keyed by the upper-case standard code (the first record of a code wins,
    // as a seek finds it); empty when the table is closed.
    QHash<QString, QString> OLDCODES();

    static xbase::Structure STRUCTURE();
};

// Writes a code table of these pairs (standard code, older code) with its index at a host path,
// built beside its place. False with *error set when it failed.
bool WRITECODETABLE(const QString& hostPath, const QList<QPair<QString, QString>>& pairs, QString* error = nullptr);

} // namespace orbi::catalogue
