#pragma once
// The balance tables of a drawing (module flServer) and their creator (module FunDDE_OLE).
//
// A balance table lies in the project's attribute-data directory as directory + kind + "_" +
// drawing name + ".DBF" with the compound index of the same base name (".CDX"): kind "FL" areas
// (square metres), "LI" lengths (metres), "ME" quantities (pieces). The drawing side creates it
// anew for every computation (CREATEOBJEKTDB), writes it through the project window's requests
// on an FLSERVER, and the balance window and object explorer read it.
#include "maker/myserver.h"

#include <QString>

namespace orbi::balances {

inline const QString kAreaKind = QStringLiteral("FL");
inline const QString kLengthKind = QStringLiteral("LI");
inline const QString kQuantityKind = QStringLiteral("ME");

inline const QString kCodeOrder = QStringLiteral("CODE_NR");
inline const QString kCodeKey = QStringLiteral("UPPER(CODE_NR)");
inline const QString kObjectOrder = QStringLiteral("OBJ_ID");
inline const QString kObjectKey = QStringLiteral("UPPER(OBJ_ID)");

// The orders of a balance table, the controlling one first.
inline QList<maker::TABLEORDER> FLSERVERORDERS() { return {{kCodeOrder, kCodeKey}, {kObjectOrder, kObjectKey}}; }

inline const QString kCreateFailedTitle = QStringLiteral("Fehler beim Erzeugen der Sachdatenbank!");

// The record layout of a balance table whose measure has `decimals` places: CODE_NR C20,
// BEZEICHN C220, Flaeche N(10+d,d), WERT1..WERT3 N3, OBJ_ID C10, LFD_NUM N4, LFD_NUM2 N4.
xbase::Structure BALANCESTRUCTURE(int decimals);

// The base name (no extension) of a balance table: directory as given, kind trimmed and in upper
// case, "_", name trimmed.
QString BALANCEBASENAME(const QString& name, const QString& kind, const QString& directory);

// The number of decimals a decimals text stands for, read as xBase's VAL reads it: the leading
// number of the text, its whole part; a text that is no number gives 0.
int DECIMALSFROMTEXT(const QString& decimals);

// The warning's text for a table that could not be created.
QString CREATEFAILEDTEXT(const QString& baseName);

// Creates the balance table of a drawing anew and empty (name, decimals, kind, directory: texts
// as the drawing side passes them). The status bar says "Ich erzeuge die Datenbank <base name>".
// The new table is built beside the old one and replaces it in one step; a failure (the old
// table is held open by a window or another program, the directory cannot be written, the
// decimals give no valid measure field, the name or kind would lead out of the directory) shows
// the warning "Fehler beim Erzeugen der Sachdatenbank!" and leaves the old table as it was. The
// index file of an old table stays; the next FLSERVER open rebuilds it. True when the new table
// is in place.
bool CREATEOBJEKTDB(const QString& name, const QString& decimals, const QString& kind, const QString& directory);

// The table class of one balance table.
class FLSERVER : public maker::MYSERVER {
    Q_OBJECT
public:
    explicit FLSERVER(QObject* parent = nullptr) : maker::MYSERVER(parent) {}
    // Opens at once (see INIT).
    explicit FLSERVER(const QString& file, QObject* parent = nullptr);

    // Opens the table (directory + kind + "_" + name, without extension) shared and writable,
    // builds the orders "CODE_NR" and "OBJ_ID" anew in its compound index (so an index left from
    // an earlier table of that name is consistent again) and makes "CODE_NR" the controlling
    // order. False (the table closed) when the table cannot be opened or an order not built.
    bool INIT(const QString& file);
};

} // namespace orbi::balances
