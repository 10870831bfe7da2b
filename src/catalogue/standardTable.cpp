/*
 * Turns the plan-symbol list carried as a resource into catalogue tables. The tab-separated text
 * is parsed into rows, each row becomes a list of field values laid over those of a new record,
 * and these are written record by record into a fresh table whose code order is built last. The
 * writer is registered with the maker, so that its table servers can call it when the standard
 * table is missing. The demo catalogue relies on this: it points the global CDBKPATH at the target
 * folder, lets the maker create what is absent there, and then restores the global.
 */
#include "catalogue/standardTable.h"

#include "maker/catalogueservers.h"
#include "maker/globals_store.h"
#include "maker/myserver.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <memory>

// Stands outside the namespaces because Q_INIT_RESOURCE declares an external function and must not
// be used inside one.
static void registerCatalogueTables() { Q_INIT_RESOURCE(catalogue_tables); }

namespace orbi::catalogue {

namespace {

// Returns false in every case, so that a bool function can report and leave in one statement; list
// functions ignore the result and return an empty list.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// Columns are found by their header names, so their order is free and further columns are ignored.
// The result is all or nothing: one refused row discards the rows read before it.
QList<PLANSYMBOL> READPLANSYMBOLS(const QByteArray& tsv, QString* error)
{
    QList<QByteArray> lines = tsv.split('\n');
    if (lines.isEmpty()) {
        fail(error, QStringLiteral("Zeichenliste ist leer"));
        return {};
    }
    // trimmed() also takes the carriage return of a CRLF file, which would otherwise stick to the
    // last column name and make it unfindable.
    const QStringList header = QString::fromUtf8(lines.takeFirst()).trimmed().split(QLatin1Char('\t'));
    const QStringList wanted{QStringLiteral("number"),      QStringLiteral("section"),  QStringLiteral("level"),
                             QStringLiteral("designation"), QStringLiteral("abbreviation"), QStringLiteral("topology"),
                             QStringLiteral("colour_hint"), QStringLiteral("code_nr")};
    QHash<QString, int> column;
    for (const QString& name : wanted) {
        const int at = int(header.indexOf(name));
        if (at < 0) {
            fail(error, QStringLiteral("Spalte %1 fehlt in der Zeichenliste").arg(name));
            return {};
        }
        column.insert(name, at);
    }
    QList<PLANSYMBOL> rows;
    int lineNo = 1;
    for (const QByteArray& raw : std::as_const(lines)) {
        ++lineNo;
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        // A row shorter than the header yields empty text for its absent cells instead of reading
        // past the end. Only an absent code makes the row fail.
        const auto cell = [&](const QString& name) {
            const int at = column.value(name);
            return at < cells.size() ? cells.at(at).trimmed() : QString();
        };
        PLANSYMBOL s;
        s.number = cell(QStringLiteral("number"));
        // Text that is no number becomes 0 without an error, here and for the level.
        s.section = cell(QStringLiteral("section")).toInt();
        s.level = cell(QStringLiteral("level")).toInt();
        s.designation = cell(QStringLiteral("designation"));
        s.abbreviation = cell(QStringLiteral("abbreviation"));
        s.topology = cell(QStringLiteral("topology"));
        s.colourHint = cell(QStringLiteral("colour_hint"));
        s.code = cell(QStringLiteral("code_nr"));
        // An overlong code is refused rather than cut, since cutting could make two codes equal. A
        // shorter one is accepted.
        if (s.code.isEmpty() || s.code.size() > kCodeWidth) {
            fail(error, QStringLiteral("Zeile %1 der Zeichenliste hat keinen gültigen Schlüssel").arg(lineNo));
            return {};
        }
        rows.append(s);
    }
    return rows;
}

QList<PLANSYMBOL> DELIVEREDPLANSYMBOLS(QString* error)
{
    // The resource has to be registered before the ":/" path is opened, or the file may not be
    // found.
    registerCatalogueTables();
    QFile file(QStringLiteral(":/tables/planzv.tsv"));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("Die Zeichenliste fehlt im Programm"));
        return {};
    }
    return READPLANSYMBOLS(file.readAll(), error);
}

int TOPOLOGYOFSYMBOL(const PLANSYMBOL& symbol)
{
    // Case is ignored but blanks are not: the reader has already trimmed the cell.
    const QString t = symbol.topology.toLower();
    if (t == QStringLiteral("fläche"))
        return TopologyArea;
    if (t == QStringLiteral("linie"))
        return TopologyLine;
    if (t == QStringLiteral("punkt") || t == QStringLiteral("text"))
        return TopologyPoint;
    // Reached for an empty topology and for an unknown word alike. Level 1 gives TopologyNone,
    // level 2 gives TopologyArea, as does a level that was read as 0.
    return symbol.level == 1 ? TopologyNone : TopologyArea;
}

int COLOURFORHINT(const QString& hint)
{
    // The annex's colour names on AutoCAD's index colours: the hue from the colour wheel
    // (10 red ... 250), "hell" the pale, "dunkel" the dark shade of that hue.
    static const QHash<QString, int> colours{
        {QStringLiteral("rot"), 1},
        {QStringLiteral("rot mittel"), 11},
        {QStringLiteral("karminrot mittel"), 240},
        {QStringLiteral("braun mittel"), 32},
        {QStringLiteral("orange mittel"), 30},
        {QStringLiteral("goldocker"), 42},
        {QStringLiteral("gelb hell"), 51},
        {QStringLiteral("gelbgrün"), 70},
        {QStringLiteral("permanentgrün hell"), 91},
        {QStringLiteral("grün mittel"), 92},
        {QStringLiteral("grün dunkel"), 96},
        {QStringLiteral("blaugrün"), 120},
        {QStringLiteral("blau"), 5},
        {QStringLiteral("blau mittel"), 150},
        {QStringLiteral("blau dunkel"), 174},
        {QStringLiteral("violett mittel"), 190},
        {QStringLiteral("violett dunkel"), 194},
        {QStringLiteral("grau mittel"), 8},
        {QStringLiteral("grau dunkel"), 250},
    };
    // The hint is brought to the form of the keys first: "  Rot   mittel " becomes "rot mittel"
    // and gives 11.
    return colours.value(hint.simplified().toLower(), 7);
}

QList<QPair<QString, QVariant>> STANDARDRECORD(const PLANSYMBOL& symbol)
{
    using namespace field;
    QList<QPair<QString, QVariant>> v = NEWRECORDVALUES();
    // Replaces the value where the field is already listed and appends it otherwise, so a field
    // set here is not listed a second time and the row's value wins over the default.
    const auto set = [&v](const QString& name, const QVariant& value) {
        for (auto& entry : v) {
            if (entry.first == name) {
                entry.second = value;
                return;
            }
        }
        v.append({name, value});
    };
    const int topology = TOPOLOGYOFSYMBOL(symbol);
    set(CODE_NR, symbol.code);
    set(ALT_CODE, symbol.code);
    set(OBJ_ID, symbol.code);
    set(TYPUS, symbol.designation.left(kDesignationWidth));
    // Without a topology the field keeps whatever NEWRECORDVALUES gave it, and the mode below
    // falls back to kModeNew.
    if (topology != TopologyNone)
        set(FLAECHE, topology);
    set(MODE, topology == TopologyNone ? kModeNew : MODEFORTOPOLOGY(topology));
    for (const LAYERGROUP& g : LAYERGROUPS())
        set(g.name, g.prefix + symbol.code);
    set(L_F_FAR, COLOURTEXT(COLOURFORHINT(symbol.colourHint)));
    // Number "1.1.3" with abbreviation "WR" gives "PlanZV 1.1.3 (WR)"; without an abbreviation the
    // brackets are left out.
    QString description = QStringLiteral("PlanZV ") + symbol.number;
    if (!symbol.abbreviation.isEmpty())
        description += QStringLiteral(" (") + symbol.abbreviation + QLatin1Char(')');
    set(BESCHR, description);
    return v;
}

// Engine errors are caught and returned as text, so callers need only check the result. A table
// begun at hostPath is not removed on failure.
bool WRITESTANDARDTABLE(const QString& hostPath, QString* error)
{
    QString why;
    const QList<PLANSYMBOL> symbols = DELIVEREDPLANSYMBOLS(&why);
    if (symbols.isEmpty())
        return fail(error, why);
    try {
        xbase::Table::create(hostPath, CATALOGUESTRUCTURE(), xbase::Driver::DBFCDX);
        xbase::OpenOptions options;
        // Opened exclusively, so no one else can use the table while it is filled and its order is
        // built.
        options.shared = false;
        std::unique_ptr<xbase::Table> t = xbase::Table::open(hostPath, options);
        for (const PLANSYMBOL& symbol : symbols) {
            t->append();
            for (const auto& [name, value] : STANDARDRECORD(symbol))
                t->fieldPut(name, value);
        }
        // The records are committed before the order is created, so the index is built once over
        // the full table instead of being updated with each append.
        t->commit();
        t->createOrder(maker::kCatalogueOrder, QString(), maker::kCatalogueOrderKey);
        t->close();
    } catch (const xbase::Error& e) {
        return fail(error, e.description());
    }
    return true;
}

void INSTALLSTANDARDTABLEWRITER()
{
    maker::standardTableWriter().install([](const QString& hostPath, QString* error) { return WRITESTANDARDTABLE(hostPath, error); });
}

bool APPENDNEWRECORD(maker::MYSERVER& server, const QString& code)
{
    if (!server.APPEND())
        return false;
    // The code goes in before the default values, which are written on top of it.
    bool ok = server.FIELDPUT(field::CODE_NR, code);
    for (const auto& [name, value] : NEWRECORDVALUES())
        ok = server.FIELDPUT(name, value) && ok;
    return ok;
}

bool WRITEDEMOCATALOGUE(const QString& dbkHostDir, QStringList* written, QString* error)
{
    const std::optional<QString> dbk = vfs::toVirtual(QFileInfo(dbkHostDir).absoluteFilePath());
    if (!dbk)
        return fail(error, QStringLiteral("%1 liegt auf keinem Laufwerk").arg(dbkHostDir));
    const QStringList files{QStringLiteral("OPNT.DBF"), maker::kProfileListTable};
    const auto present = [&](const QString& name) { return QFileInfo::exists(dbkHostDir + QLatin1Char('/') + name); };
    // Taken before anything is made: the comparison at the end tells new files from those that
    // were already there.
    QHash<QString, bool> before;
    for (const QString& name : files)
        before.insert(name, present(name));

    // The writer of the delivered table for this call, unless the program installed it already.
    auto writer = maker::standardTableWriter().preserved();
    if (!maker::HASSTANDARDTABLEWRITER())
        INSTALLSTANDARDTABLEWRITER();
    // The maker's functions find their directory through this global. There must be no return
    // between here and the restoring below, or the program would go on working in the demo folder.
    const QVariant oldDbk = maker::GetGlobal(QStringLiteral("CDBKPATH"));
    maker::SetGlobal(QStringLiteral("CDBKPATH"), *dbk);
    QString why;
    bool ok = maker::ENSURESTANDARDTABLE(&why);
    QString profileTable;
    if (ok) {
        // The list lives only in this block, so it is gone before CDBKPATH changes back.
        maker::DBOBJPROF list; // makes the list with "Standard" and the profiles' tables
        ok = list.USED() && list.LOCATEPROFILE(maker::kStandardProfile);
        if (ok)
            profileTable = list.FIELDGETTRIM(QStringLiteral("DATEI")).toString().trimmed() + QStringLiteral(".DBF");
        else
            why = QStringLiteral("Die Profilliste %1 ist nicht lesbar").arg(list.tablePath());
    }
    // An invalid value means the global was not set before; it is then removed rather than left
    // behind holding an empty value.
    if (oldDbk.isValid())
        maker::SetGlobal(QStringLiteral("CDBKPATH"), oldDbk);
    else
        maker::RemoveGlobal(QStringLiteral("CDBKPATH"));
    if (!ok)
        return fail(error, why);
    // CDBKPATH is already restored, so the path is built from dbk itself. A path that maps to no
    // host file becomes empty and counts as missing.
    if (!profileTable.isEmpty() && !QFileInfo::exists(vfs::toHost(*dbk + QLatin1Char('\\') + profileTable).value_or(QString())))
        return fail(error, QStringLiteral("Die Tabelle %1 des Profils Standard fehlt").arg(profileTable));
    // Filled only on success; a failed call leaves the caller's list as it was, even if some files
    // were made.
    if (written) {
        for (const QString& name : files)
            if (!before.value(name) && present(name))
                written->append(name);
        // a new list came with the table of its profile "Standard"
        if (!before.value(maker::kProfileListTable) && !profileTable.isEmpty())
            written->append(profileTable);
    }
    return true;
}

} // namespace orbi::catalogue
