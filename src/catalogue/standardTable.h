#pragma once
// The delivered standard catalogue table "OPNT", generated from the plan-symbol list of the
// PlanZV annex that the program carries as a resource, and the catalogue's part of a fresh
// installation.
#include "catalogue/catalogueRecord.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace orbi::maker {
class MYSERVER;
}

namespace orbi::catalogue {

// One row of the plan-symbol list.
struct PLANSYMBOL {
    QString number; // "1.1.3"
    int section = 0;
    int level = 0; // 1 section heading, 2 x.y, 3 below
    QString designation;
    QString abbreviation;
    QString topology; // "Fläche", "Linie", "Punkt", "Text" or ""
    QString colourHint; // "Rot mittel", ... or ""
    QString code; // five digits
};

// Reads the list (UTF-8, tab-separated, header row naming the columns). Rows without a code are
// refused; error names the line. Empty on error.
QList<PLANSYMBOL> READPLANSYMBOLS(const QByteArray& tsv, QString* error = nullptr);
// The list the program carries.
QList<PLANSYMBOL> DELIVEREDPLANSYMBOLS(QString* error = nullptr);

// Topology of a row: Fläche 1, Linie 2, Punkt and Text 3 (lettering is placed like a symbol);
// a section heading without topology stays without (a group record), any other row without one
// is taken as an area.
int TOPOLOGYOFSYMBOL(const PLANSYMBOL& symbol);
// The AutoCAD colour index of a colour hint of the annex; 7 without a hint or for an unknown one.
int COLOURFORHINT(const QString& hint);

// The fields of the standard record of a row (the values of a new record, then the row's own).
QList<QPair<QString, QVariant>> STANDARDRECORD(const PLANSYMBOL& symbol);

// Writes the standard table from the delivered list at a host path (table, memo file and the
// compound index with the order "CODE_NR" on UPPER(CODE_NR)), replacing a table there. Build it
// beside the final place (maker::BUILDTABLEBESIDE) when others may look.
bool WRITESTANDARDTABLE(const QString& hostPath, QString* error = nullptr);

// Registers WRITESTANDARDTABLE as the maker's writer of the standard table, so that the table
// servers can make a missing standard table and the profile tables copied from it.
void INSTALLSTANDARDTABLEWRITER();

// Appends a new record with a code on a catalogue server: the code as given (neither trimmed
// nor upper-cased) and the values of a new record. The record stays unsaved in the buffer.
bool APPENDNEWRECORD(maker::MYSERVER& server, const QString& code);

// The catalogue of a fresh installation in the host folder of its "DBK" directory: the standard
// table, the profile list with the profile "Standard" and its table, each only when missing (a
// table already there is the user's and stays). Names of the files made are appended to
// *written.
bool WRITEDEMOCATALOGUE(const QString& dbkHostDir, QStringList* written = nullptr, QString* error = nullptr);

} // namespace orbi::catalogue
