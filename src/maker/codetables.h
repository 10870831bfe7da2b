#pragma once
// The code tables of three outside systems (ArcInfo land-use assignment, Stadtbau and WSLC):
// for each code of the outside system the object code of the system's catalogue record, and
// for WSLC a description and a closer designation.
//
// Each table lies in the work directory (the named value "CDBKPATH", else the current
// directory) under its own name and has one layout:
//     EXT_CODE C(20)  the outside system's code
//     CODE_NR  C(20)  the catalogue's object code (five digits)
//     DESCRIPT C(80)  description (WSLC)
//     SPECIFY  C(80)  closer designation (WSLC)
// with the compound index of its own name holding the order "EXT_CODE" on UPPER(EXT_CODE).
//
// The table classes are created without arguments and open their own file, shared and
// writable. A missing file leaves the object closed without any message (USED() is false); a
// file that is there but cannot be read is reported through the table servers' error handler.
// A table whose index lacks the order gets it built when it opens.
#include "maker/myserver.h"

#include <QList>
#include <QString>

namespace orbi::maker {

inline const QString kArcInfoCodeTable = QStringLiteral("NUTZZUORD.DBF");
inline const QString kStadtbauCodeTable = QStringLiteral("STADTBAU.DBF");
inline const QString kWslcCodeTable = QStringLiteral("WSLC.DBF");
inline const QString kCodeTableOrder = QStringLiteral("EXT_CODE");
inline const QString kCodeTableOrderKey = QStringLiteral("UPPER(EXT_CODE)");

xbase::Structure CODETABLESTRUCTURE();

class CODETABLE : public MYSERVER {
    Q_OBJECT
public:
    // Opens the work directory's table of that file name.
    explicit CODETABLE(const QString& fileName, QObject* parent = nullptr);

    // The virtual path the table is (or would be) opened from.
    QString tablePath() const { return m_path; }

    // Positions on the record of an outside code: the code trimmed and in upper case (the
    // Windows-1252 rule of the index) must equal the record's whole code; a code that merely
    // begins another code finds nothing. False, at the end of the table, when there is none.
    bool SEEKCODE(const QString& code);
    // A field of the current record as trimmed text; "" when the table has no field of that
    // exact name (the name is looked up, never evaluated) or stands at its end.
    QString FIELDTEXT(const QString& fieldName) const;

private:
    QString m_path;
};

// ArcInfo land-use assignment ("NUTZZUORD.DBF").
class DBNUTZZUORD : public CODETABLE {
    Q_OBJECT
public:
    explicit DBNUTZZUORD(QObject* parent = nullptr);
};

// Stadtbau ("STADTBAU.DBF").
class DBSTADTBAU : public CODETABLE {
    Q_OBJECT
public:
    explicit DBSTADTBAU(QObject* parent = nullptr);
};

// WSLC ("WSLC.DBF").
class DBWSLC : public CODETABLE {
    Q_OBJECT
public:
    explicit DBWSLC(QObject* parent = nullptr);
};

// The upper-case form of an outside code as the index keys it (trimmed, Windows-1252 rule).
QString CODETABLEKEY(const QString& code);

struct CODETABLEROW {
    QString externalCode;
    QString code;
    QString description;
    QString specify;
};

// Writes a code table with its index at a host path (".DBF" added when the name has none),
// replacing a table of that name. The table is built beside and renamed into place, so a
// failure leaves any earlier table as it was. False with *error set when it failed.
bool CREATECODETABLE(const QString& hostPath, const QList<CODETABLEROW>& rows, QString* error = nullptr);

// The small code tables of the demo installation, written into the host folder of its "DBK"
// directory when they are missing (a table already there is the user's and stays). The names of
// the tables written are appended to *written.
bool WRITEDEMOCODETABLES(const QString& dbkHostDir, QStringList* written = nullptr, QString* error = nullptr);

} // namespace orbi::maker
