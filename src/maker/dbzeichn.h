#pragma once
// The drawing-notes table of the project manager's drawings page: per drawing of a project one
// general note and one note per modification date the page has seen for the drawing's file.
//
// The table lies in the work directory (the named value "CDBKPATH", else the current directory)
// as "DBZEICHN.DBF" with its memo file "DBZEICHN.FPT" and the compound index "DBZEICHN.CDX":
//     P_NR     N(8)   the project's number (the project table's P_NR)
//     Z_NAME   C(64)  the drawing's file name without folder (a longer name is cut)
//     D_BEARB  D      the file's modification date; empty for the general note
//     T_BEARB  C(8)   the file's modification time when the record was made ("hh:mm:ss")
//     ZINFO    M      the note
// The one order "DBZEICHN" keys STR(P_NR,8)+UPPER(Z_NAME)+DTOS(D_BEARB).
//
// Created without arguments, the class opens that file shared and writable, creating the table
// (beside, then renamed into place) when it is missing and building the order when the index
// lacks it. A file that is there but cannot be read leaves the object closed (USED() false) and
// is reported through the table servers' error handler; nothing is overwritten.
//
// A scope limits the moves of the scope functions to the records whose key begins with a prefix
// (the page limits the table to one drawing this way).
#include "maker/myserver.h"

#include <QDate>
#include <QString>

namespace orbi::maker {

inline const QString kDrawingNotesTable = QStringLiteral("DBZEICHN.DBF");
inline const QString kDrawingNotesOrder = QStringLiteral("DBZEICHN");
inline const QString kDrawingNotesKey = QStringLiteral("STR(P_NR,8)+UPPER(Z_NAME)+DTOS(D_BEARB)");

xbase::Structure DBZEICHNSTRUCTURE();

class DBZEICHN : public MYSERVER {
    Q_OBJECT
public:
    static constexpr int kNameWidth = 64;
    static constexpr int kTimeWidth = 8;

    explicit DBZEICHN(QObject* parent = nullptr);

    // The virtual path the table is (or would be) opened from.
    QString tablePath() const { return m_path; }

    // The key of a drawing's records: the number right-aligned in eight places, then the name
    // cut to the field width, upper-cased (Windows-1252 rule) and padded with blanks.
    static QString DRAWINGKEY(qint64 projectNumber, const QString& name);
    // The key of one record: the drawing's key and the date as eight digits (eight blanks for
    // the general note).
    static QString RECORDKEY(qint64 projectNumber, const QString& name, const QDate& date);
    // The key of the current record ("" at the end of the table).
    QString CURRENTKEY() const;

    // Positions on the record of exactly that key; false (at the end) when there is none.
    bool SEEKEXACT(const QString& key);

    // ---- scope ----
    void SETSCOPE(const QString& prefix) { m_scope = prefix; }
    QString SCOPE() const { return m_scope; }
    // Whether the current record lies in the scope (never at the end of the table).
    bool INSCOPE() const;
    // First record in scope; false (at the end) when the scope holds none.
    bool SCOPETOP();
    // Next record in scope; false (at the end) past the scope's last record.
    bool SCOPESKIP();

private:
    bool openOrCreate();

    QString m_path;
    QString m_scope;
};

} // namespace orbi::maker
