#pragma once
// The counter table (module dbzaehler): "AUTOINC.DBF" in the work directory, one record per key
// name (`SEARCHKEY` C(10)) with its counter (`COUNTER` N(10,0)), index "AUTOINC.CDX" with the
// order "AUTOINC" on UPPER(SEARCHKEY). The process holds one counter object, DBZAEHLER, from
// INITGLOBALS to DESTROYGLOBALS; NEWID hands out the numbers of a key.
//
// COUNTER holds the last number handed out: NEWID raises it and returns the raised value. The
// start-up seeds "P_NR" with 1000, so the first project gets 1001; a table written by a program
// that kept the next number instead only skips one number, it never hands one out twice.
// NEWID is unique across processes: it reads, raises and writes the counter under the record's
// lock (a new key is appended under the file lock, after looking again).
#include "core/dbStructure.h"

#include <QObject>
#include <QString>

#include <memory>

namespace orbi::xbase {
class Table;
}

namespace orbi::core {

// The layout of "AUTOINC.DBF".
STRUCTURE AUTOINCSTRUCTURE();

// What the record of a key is to the planner, for a box that says another workstation holds it:
// "der Zähler für die Objektprofile" ("OBJPROF"), "... für die Projekte" ("P_NR"), "... für die
// Bilanzschemata" ("BIL_NR"), else "der Zähler <key>".
QString COUNTERNAME(const QString& key);

// The generated server class of the table: its fields and its one order.
class DBAUTOINC_VO : public QObject {
    Q_OBJECT
    Q_PROPERTY(double COUNTER READ COUNTER WRITE setCOUNTER)
    Q_PROPERTY(QString SEARCHKEY READ SEARCHKEY WRITE setSEARCHKEY)
public:
    // Opens the table (virtual path); errors of the table layer go to the error handler in
    // force and leave the object closed.
    DBAUTOINC_VO(const QString& file, bool shared = true, bool readOnly = false,
                 const QString& driver = QStringLiteral("DBFCDX"));
    // Names the table without opening it: OPEN opens it later.
    enum DeferredTag { Deferred };
    DBAUTOINC_VO(DeferredTag, const QString& file);
    ~DBAUTOINC_VO() override;

    bool isOpen() const { return m_table != nullptr; }
    // Opens the table (shared, read-write) when it is closed; true when it is open.
    bool OPEN();
    void close();
    xbase::Table* table() const { return m_table.get(); }
    const QString& fileName() const { return m_file; }

    double COUNTER() const;
    void setCOUNTER(double value);
    QString SEARCHKEY() const;
    void setSEARCHKEY(const QString& value);

    static inline const QString kOrder = QStringLiteral("AUTOINC");
    static inline const QString kKey = QStringLiteral("UPPER(SEARCHKEY)");

protected:
    bool openTable(bool shared, bool readOnly);

    std::unique_ptr<xbase::Table> m_table;
    QString m_file;
    QString m_driver;
};

class DBAUTOINC : public DBAUTOINC_VO {
    Q_OBJECT
public:
    using DBAUTOINC_VO::DBAUTOINC_VO;

    // The next number of a key (compared trimmed and in upper case). A key without a record
    // starts at 1. A counter table that could not be opened or seeded before (another
    // workstation held it at the start) is opened and seeded first. 0 when no number could be
    // drawn: the table could not be opened or written, or another workstation kept its lock past
    // the engine's one bound of a lock wait; the failure went to the error handler (the lock box
    // naming the file, or for the key's record the record by its COUNTERNAME) and is logged. A
    // draw that failed keeps no lock and hands out no number.
    Q_INVOKABLE qint64 NEWID(const QString& key);

    // Creates the record "P_NR" with the counter 1000 when it is missing (the start-up seed).
    bool SEEDPROJECTCOUNTER();
    // Makes the table ready to hand out numbers: creates it and its index where they are
    // missing, opens it, seeds "P_NR". Done again by NEWID until it succeeded once.
    bool PREPARE();
    bool prepared() const { return m_prepared; }

private:
    bool m_prepared = false;
};

// Makes sure the counter table exists in the work directory and rebuilds its index (opens it
// exclusively). False when that failed.
bool CHKSYSTEM();
// Creates an empty counter table in the work directory; true when "AUTOINC.DBF" exists afterwards.
bool CREATEAUTOINC();

// The counter object of the start-up (INITGLOBALS step 8): creates the table and its index when
// they are missing, opens it shared and read-write, seeds "P_NR". nullptr when it cannot be opened.
DBAUTOINC* OPENDBZAEHLER(const QString& autoincFile);
// The same, but a counter table that cannot be made ready now (another workstation holds it)
// still gives the object: it makes the table ready when a number is next wanted, so that the
// program need not be started again once the lock is free.
DBAUTOINC* COUNTEROBJECT(const QString& autoincFile);
// Registers OPENDBZAEHLER as the way INITGLOBALS opens the counter table; the program calls it
// once before INITGLOBALS.
void INSTALLDBZAEHLER();
// The counter object of the start-up, nullptr outside INITGLOBALS ... DESTROYGLOBALS.
DBAUTOINC* DBZAEHLEROBJECT();
// NEWID of the start-up's counter object; 0 when there is none.
qint64 NEWID(const QString& key);
// Whether the start-up's counter object can hand out numbers, making its table ready first where
// it is not yet (PREPARE); true without a counter object (NEWID then draws none and says so).
bool COUNTERREADY();

} // namespace orbi::core
