/*
 * Creates the sample projects on disk and enters them in the project table. The functions at the
 * top supply fixed data, and writeDemoProjects takes each project through the same steps: folders,
 * drawings, raster files, balance tables, number, PROJEKT.INI, table record, drawing notes. The
 * record is saved only after the steps before it succeeded, so a run that breaks off earlier finds
 * the project unlisted next time and takes it up again, keeping files already there. The first
 * failure ends the run, with its text passed back through fail.
 */
#include "demoprojects.h"

#include "demoraster.h"

#include "balances/flServer.h"
#include "core/dbStructure.h"
#include "maker/myserver.h"
#include "platform/acadsim/dwgfile.h"
#include "core/funApp.h"
#include "maker/dbzeichn.h"
#include "maker/globals_store.h"
#include "maker/inifilespec.h"
#include "maker/mydir.h"
#include "platform/xbase/error.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

namespace orbi::demo {

namespace {

using Sketch = acadsim::PreviewSketch;

struct DemoDrawing {
    // Read as Latin-1, so it must stay plain ASCII. It must also end in a dot and three letters,
    // because writeDemoProjects cuts four characters to get the name for the balance tables.
    const char* file;
    const char* title;
    Sketch sketch;
    // The planner's notes on the drawings page: on the drawing as a whole, and on its last change.
    const char* note;
    // Stored under the date the written file carries on disk, while note is stored under an empty
    // date.
    const char* changeNote;
};

// One balance row as the drawing side writes it: code, designation, measure, object id.
struct BalanceRow {
    const char* code;
    const char* designation;
    // An area, a length or a number of objects, depending on the list the row stands in;
    // writeBalance puts all three into the same field.
    double value;
    const char* objectId;
};

struct DemoProject {
    // Key by which projectListed recognises the project, so a renamed sample counts as new and
    // gets a second record.
    const char* name;
    const char* folder;
    const char* info;
    // Order matters: the first drawing is the ground for the raster files and gives the balance
    // tables their name.
    QList<DemoDrawing> drawings;
    // the balance of the first drawing (areas, lengths, quantities); empty: none
    QList<BalanceRow> areas, lengths, quantities;
};

// A plan sheet: the frame, some plots and a road through them.
Sketch planSheet(int variant)
{
    Sketch s;
    s.lines = {{4, 4, 91, 4, 7}, {91, 4, 91, 59, 7}, {91, 59, 4, 59, 7}, {4, 59, 4, 4, 7}};
    // Each variant moves the road by 8 units: 24, 32, 40. The lower plots run from road + 10 to
    // 55, so at variant 2 they are only 5 units high, and at variant 3 they would start at 58 and
    // turn over.
    const int road = 24 + variant * 8;
    s.lines += {{4, road, 91, road, 8}, {4, road + 6, 91, road + 6, 8}};
    // The plots are 12 wide and their step grows with the variant: variant 0 starts them at 10,
    // 26, 42, 58 and 74, variant 2 at 10, 30, 50 and 70.
    for (int x = 10; x < 88; x += 16 + variant * 2) {
        // One row ends four units before the road, the other begins four units past its far edge
        // at road + 6. Their colours 1 and 6 become roofs and yards in aerialView.
        s.lines += {{x, 8, x + 12, 8, 1}, {x + 12, 8, x + 12, road - 4, 1}, {x + 12, road - 4, x, road - 4, 1},
                    {x, road - 4, x, 8, 1}};
        s.lines += {{x, road + 10, x + 12, road + 10, 6}, {x + 12, road + 10, x + 12, 55, 6},
                    {x + 12, 55, x, 55, 6}, {x, 55, x, road + 10, 6}};
    }
    s.circles = {{80 - variant * 30, 50, 3, 3, true}, {70 - variant * 20, 14, 2, 3, true}};
    return s;
}

// The land-use plan of a whole district: coloured areas instead of plots.
Sketch landUse()
{
    Sketch s;
    s.lines = {{4, 4, 91, 4, 7}, {91, 4, 91, 59, 7}, {91, 59, 4, 59, 7}, {4, 59, 4, 4, 7},
               {4, 30, 50, 22, 8}, {50, 22, 91, 36, 8}, {40, 4, 46, 59, 5}};
    // Strokes three units apart stand in for a coloured area: five from 8 to 20 here, then seven
    // from 36 to 54 in the other colour.
    for (int y = 8; y < 22; y += 3)
        s.lines.append({8, y, 36, y, 1});
    for (int y = 36; y < 56; y += 3)
        s.lines.append({50, y, 86, y, 3});
    s.circles = {{20, 46, 6, 3, false}, {70, 12, 4, 2, false}};
    return s;
}

// Only the first project has balance rows, and so only it gets balance tables and an aerial view.
// Rows may repeat a code but carry their own object id: 01103 appears with 2A1 and with 2A2.
QList<DemoProject> demoProjects()
{
    return {
        {"Bebauungsplan Am Mühlbach", "Am Muehlbach",
         "Beispielprojekt der Demo-Installation: Bebauungsplan mit zwei Planfassungen.\r\n"
         "Für den Vorentwurf liegen Flächen-, Längen- und Mengenbilanz vor.",
         {{"VORENTWURF.DWG", "Bebauungsplan Am Mühlbach, Vorentwurf", planSheet(0),
           "Vorentwurf für die frühzeitige Beteiligung der Öffentlichkeit (§ 3 Abs. 1 BauGB).\r\n"
           "Grundlage: Flurkarte im Ordner Rasterdaten.",
           "Flächen-, Längen- und Mengenbilanz gerechnet. Baugrenzen im WA 2 nach Abstimmung mit dem Bauamt "
           "um 3 m zurückgenommen."},
          {"ENTWURF.DWG", "Bebauungsplan Am Mühlbach, Entwurf", planSheet(1),
           "Entwurf für die öffentliche Auslegung (§ 3 Abs. 2 BauGB); die Stellungnahmen aus der frühzeitigen "
           "Beteiligung sind eingearbeitet.",
           "Grünfläche am Mühlbach erweitert, Querschnitt der Planstraße A auf 6,50 m festgelegt."}},
         {{"01103", "Allgemeine Wohngebiete", 18420.55, "2A1"},
          {"01103", "Allgemeine Wohngebiete", 9310.2, "2A2"},
          {"01203", "Mischgebiete", 6120.75, "2B1"},
          {"06100", "Straßenverkehrsflächen", 5874.3, "2C1"},
          {"06100", "Straßenverkehrsflächen", 1005.0, "2C2"},
          {"09000", "Grünflächen", 7432.15, "2D1"},
          {"09000", "Grünflächen", 1288.4, "2D2"}},
         {{"03500", "Baugrenze", 1248.6, "3A1"},
          {"03500", "Baugrenze", 612.35, "3A2"},
          {"03400", "Baulinie", 184.2, "3B1"}},
         {{"04152", "Schule", 1, "4A1"}, {"04154", "Sozialen Zwecken dienende Gebäude und Einrichtungen", 2, "4B1"}}},
        {"Flächennutzungsplan Nord", "Flaechennutzungsplan Nord",
         "Beispielprojekt der Demo-Installation: Flächennutzungsplan für den Ortsteil Nord.",
         {{"FNP_NORD.DWG", "Flächennutzungsplan Nord", landUse(),
           "Flächennutzungsplan, 12. Änderung für den Ortsteil Nord.",
           "Wohnbauflächen nördlich der Bahnlinie ergänzt."}},
         {},
         {},
         {}},
        {"Ortsmitte Umgestaltung", "Ortsmitte Umgestaltung",
         "Beispielprojekt der Demo-Installation: Neugestaltung des Marktplatzes.",
         {{"MARKTPLATZ.DWG", "Ortsmitte, Marktplatz", planSheet(2),
           "Bestandsplan und Gestaltungsvorschlag für den Marktplatz.",
           "Baumstandorte nach dem Ortstermin mit dem Grünflächenamt ergänzt."}},
         {},
         {},
         {}},
    };
}

// Returns false so that a caller can set the text and leave in one statement; a null error drops
// the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// An existing file is left untouched and not entered in written, so a repeated run keeps what the
// user changed. QSaveFile puts the file in place only on commit, so a broken write leaves no half
// file that the next run would take for finished.
bool writeFile(const QString& path, const QByteArray& bytes, QStringList* written, QString* error)
{
    if (QFileInfo::exists(path))
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(error, QStringLiteral("kann %1 nicht schreiben: %2").arg(path, file.errorString()));
    if (written)
        written->append(path);
    return true;
}

// A balance table of the drawing side: created empty, then its rows appended.
bool writeBalance(const QString& sachdat, const QString& kind, const QString& drawing, const QList<BalanceRow>& rows,
                  QStringList* written, QString* error)
{
    // No rows means no balance of this kind, so no empty table is created.
    if (rows.isEmpty())
        return true;
    // A virtual path without extension, which FLSERVER opens as it is; creating the table and
    // testing for it need the host path with .DBF.
    const QString table = balances::BALANCEBASENAME(drawing, kind, sachdat);
    const std::optional<QString> host = vfs::toHost(table + QStringLiteral(".DBF"));
    if (!host)
        return fail(error, QStringLiteral("kein Laufwerk für %1").arg(table));
    // An existing table keeps its rows; appending to it again would double them.
    if (QFileInfo::exists(*host))
        return true;
    // xbase reports a failed create by exception, while the callers here expect false with a text.
    try {
        xbase::Table::create(*host, balances::BALANCESTRUCTURE(2), xbase::Driver::DBFCDX);
    } catch (const xbase::Error& e) {
        return fail(error, QStringLiteral("kann %1 nicht anlegen: %2").arg(*host, QString::fromUtf8(e.what())));
    }
    // Opened as the drawing side opens it: with its orders by code and by object, which the
    // balance window reads it in.
    balances::FLSERVER t(table);
    if (!t.USED())
        return fail(error, QStringLiteral("kann %1 nicht öffnen").arg(*host));
    int number = 0;
    for (const BalanceRow& row : rows) {
        if (!t.APPEND())
            return fail(error, QStringLiteral("kann an %1 nicht anhängen").arg(*host));
        t.FIELDPUT(QStringLiteral("CODE_NR"), QString::fromLatin1(row.code));
        t.FIELDPUT(QStringLiteral("BEZEICHN"), QString::fromUtf8(row.designation));
        t.FIELDPUT(QStringLiteral("Flaeche"), row.value);
        t.FIELDPUT(QStringLiteral("OBJ_ID"), QString::fromLatin1(row.objectId));
        // Counts from 1 within one table, in the order of the rows: the first project's areas get
        // 1 to 7, its lengths start again at 1.
        t.FIELDPUT(QStringLiteral("LFD_NUM"), ++number);
        t.FIELDPUT(QStringLiteral("LFD_NUM2"), 0);
        if (!t.SAVERECORD())
            return fail(error, QStringLiteral("kann %1 nicht schreiben").arg(*host));
    }
    t.CLOSE();
    if (written)
        written->append(*host);
    return true;
}

// The raster data of a project: the scanned cadastral map of its first drawing's ground, and for
// the project with a balance also an aerial view.
bool writeRasterFiles(const QString& rasterDir, const DemoProject& p, QStringList* written, QString* error)
{
    // first() below needs at least one drawing.
    if (p.drawings.isEmpty())
        return true;
    const Sketch& ground = p.drawings.first().sketch;
    QList<QPair<QString, QByteArray>> files = {{QStringLiteral("FLURKARTE.TIF"), bilevelTiff(scannedMap(ground))}};
    if (!p.areas.isEmpty())
        files.append({QStringLiteral("LUFTBILD.JPG"), encoded(aerialView(ground), "JPG")});
    for (const auto& [name, bytes] : files) {
        // encoded returns nothing when Qt cannot write the JPEG; the project then goes without the
        // aerial view instead of failing.
        if (bytes.isEmpty())
            continue;
        const QString file = vfs::toHost(rasterDir + name).value_or(QString());
        if (!writeFile(file, bytes, written, error))
            return false;
    }
    return true;
}

// The notes a planner keeps on the drawings page: one on each drawing as a whole and one on the
// day its file was last changed, keyed as the page keys them.
bool writeDrawingNotes(const QString& dbk, qint64 projectNumber, const QString& drawingsDir, const DemoProject& p,
                       QString* error)
{
    // The notes table lies in the work folder, which the table class finds through this value.
    const QVariant oldDbk = maker::GetGlobal(QStringLiteral("CDBKPATH"));
    maker::SetGlobal(QStringLiteral("CDBKPATH"), dbk);
    // Puts the value back on each return below. notes is declared later and is therefore destroyed
    // first, while the work folder is still set.
    const auto restore = qScopeGuard([&] { maker::SetGlobal(QStringLiteral("CDBKPATH"), oldDbk); });
    maker::DBZEICHN notes;
    if (!notes.USED())
        return fail(error, QStringLiteral("kann die Zeichnungsnotizen nicht öffnen"));
    for (const DemoDrawing& d : p.drawings) {
        // The drawings must be on disk by now: name, date and time come from the directory
        // listing, not from the sample data. A drawing missing there gets no notes.
        const QList<maker::MYDIRROW> rows = maker::MyDir(drawingsDir + QLatin1String(d.file));
        if (rows.isEmpty())
            continue;
        const maker::MYDIRROW& file = rows.first();
        for (const auto& [date, note] : {std::pair(QDate(), d.note), std::pair(file.date, d.changeNote)}) {
            // A note already stored under this key is kept, so a second call neither doubles nor
            // overwrites it.
            if (notes.SEEKEXACT(maker::DBZEICHN::RECORDKEY(projectNumber, file.name, date)))
                continue;
            if (!notes.APPEND())
                return fail(error, QStringLiteral("kann an die Zeichnungsnotizen nicht anhängen"));
            notes.FIELDPUT(QStringLiteral("P_NR"), projectNumber);
            notes.FIELDPUT(QStringLiteral("Z_NAME"), file.name);
            notes.FIELDPUT(QStringLiteral("D_BEARB"), date);
            notes.FIELDPUT(QStringLiteral("T_BEARB"), file.time);
            notes.FIELDPUT(QStringLiteral("ZINFO"), QString::fromUtf8(note));
            if (!notes.SAVERECORD())
                return fail(error, QStringLiteral("kann die Notiz zu %1 nicht speichern").arg(file.name));
        }
    }
    notes.CLOSE();
    return true;
}

// Walks the table from the top and moves its position, stopping on a match. Deleted records do not
// count, so a sample whose record was deleted is entered again. Trimming removes the blanks that
// pad a character field, and case is ignored.
bool projectListed(maker::MYSERVER& projects, const QString& name)
{
    for (projects.GOTOP(); !projects.EOF_(); projects.SKIP(1))
        if (!projects.DELETED()
            && projects.FIELDGET(QStringLiteral("P_NAME")).toString().trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// newNumber is called once for each sample not yet listed, after its drawings, raster files and
// balances are in place, so a failure in those uses up no number. Nothing made before a failure is
// removed, and written still names it.
bool writeDemoProjects(const QString& dbkHostDir, const QString& projectsHostDir,
                       const std::function<qint64()>& newNumber, QStringList* written, QString* error)
{
    // The table classes work with virtual drive paths. The added slash makes the result a folder
    // path to which a name can be appended directly.
    const std::optional<QString> dbk = vfs::toVirtual(QFileInfo(dbkHostDir).absoluteFilePath() + QLatin1Char('/'));
    const std::optional<QString> base = vfs::toVirtual(QFileInfo(projectsHostDir).absoluteFilePath() + QLatin1Char('/'));
    if (!dbk || !base)
        return fail(error, QStringLiteral("%1 liegt auf keinem Laufwerk").arg(projectsHostDir));
    const QString projectTable = *dbk + QStringLiteral("PROJEKTE");
    // The dictionary that describes the project table lies in this work folder.
    const QString oldDbk = core::gcDBKPath;
    core::gcDBKPath = *dbk;
    // Restores the former work folder on each way out, early failures included.
    const auto restore = qScopeGuard([&] { core::gcDBKPath = oldDbk; });
    // An existing table keeps its records, with any projects of the user's own among them.
    if (!QFileInfo::exists(dbkHostDir + QStringLiteral("/PROJEKTE.DBF"))) {
        if (!core::CREATEFROMDIC(projectTable))
            return fail(error, QStringLiteral("kann die Projekttabelle nicht anlegen"));
        if (written)
            written->append(dbkHostDir + QStringLiteral("/PROJEKTE.DBF"));
    }
    maker::MYSERVER projects(projectTable, true, false, QStringLiteral("DBFCDX"));
    if (!projects.USED())
        return fail(error, QStringLiteral("kann die Projekttabelle nicht öffnen"));
    // Order 0 is the plain record sequence, so projectListed passes through the records without an
    // index deciding which come up.
    projects.SETORDER(0);

    for (const DemoProject& p : demoProjects()) {
        const QString name = QString::fromUtf8(p.name);
        if (projectListed(projects, name))
            continue;
        const QString root = *base + QString::fromUtf8(p.folder) + QLatin1Char('\\');
        // The closing backslash is needed because file names are appended directly: for CAD the
        // first sample's path ends in Am Muehlbach\CAD\.
        const auto dir = [&](const char* sub) { return root + QLatin1String(sub) + QLatin1Char('\\'); };
        // These six names must match those in dirs and iniKeys below, which store the paths of the
        // same folders.
        for (const char* sub : {"CAD", "RASTER", "SACHDAT", "TEXTE", "TABELLEN", "MULTIMEDIA"})
            if (!vfs::makePath(dir(sub)))
                return fail(error, QStringLiteral("kann den Ordner %1 nicht anlegen").arg(dir(sub)));
        for (const DemoDrawing& d : p.drawings) {
            const QString file = vfs::toHost(dir("CAD") + QLatin1String(d.file)).value_or(QString());
            if (!writeFile(file, acadsim::makeDrawing(QString::fromUtf8(d.title), d.sketch), written, error))
                return false;
        }
        if (!writeRasterFiles(dir("RASTER"), p, written, error))
            return false;
        if (!p.drawings.isEmpty()) {
            // Cuts the extension: VORENTWURF.DWG becomes VORENTWURF.
            const QString drawing = QString::fromLatin1(p.drawings.first().file).chopped(4);
            if (!writeBalance(dir("SACHDAT"), balances::kAreaKind, drawing, p.areas, written, error)
                || !writeBalance(dir("SACHDAT"), balances::kLengthKind, drawing, p.lengths, written, error)
                || !writeBalance(dir("SACHDAT"), balances::kQuantityKind, drawing, p.quantities, written, error))
                return false;
        }

        const qint64 number = newNumber();
        // Zero or less means that no number could be drawn.
        if (number <= 0)
            return fail(error, QStringLiteral("keine Projektnummer aus dem Zähler"));
        // The project's own description file, as the new-project wizard writes it.
        maker::INIFILESPEC projectIni(dir("CAD") + QStringLiteral("PROJEKT.INI"));
        bool iniWritten = projectIni.WRITESTRING(QStringLiteral("ALLGEMEIN"), QStringLiteral("Name"), name);
        // The call stands left of iniWritten so that it runs even after an earlier write failed;
        // the other way round && would skip it.
        iniWritten = projectIni.WRITEINT(QStringLiteral("ALLGEMEIN"), QStringLiteral("Nummer"), number) && iniWritten;
        const QList<QPair<const char*, const char*>> dirs = {{"Z_PFAD", "CAD"},      {"R_PFAD", "RASTER"},
                                                             {"S_PFAD", "SACHDAT"},  {"T_PFAD", "TEXTE"},
                                                             {"K_PFAD", "TABELLEN"}, {"M_PFAD", "MULTIMEDIA"}};
        const QList<QPair<const char*, const char*>> iniKeys = {{"Zeichnungen", "CAD"}, {"Raster", "RASTER"},
                                                                {"Sachdaten", "SACHDAT"}, {"Texte", "TEXTE"},
                                                                {"Tabellen", "TABELLEN"}, {"Multimedia", "MULTIMEDIA"}};
        for (const auto& [key, sub] : iniKeys)
            iniWritten = projectIni.WRITESTRING(QStringLiteral("VERZEICHNISSE"), QString::fromLatin1(key), dir(sub)) && iniWritten;
        if (!iniWritten)
            return fail(error, QStringLiteral("kann %1PROJEKT.INI nicht schreiben").arg(dir("CAD")));

        if (!projects.APPEND())
            return fail(error, QStringLiteral("kann an die Projekttabelle nicht anhängen"));
        // Read once, so that the first and last time of the new record are equal.
        const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        projects.FIELDPUT(QStringLiteral("P_NAME"), name);
        projects.FIELDPUT(QStringLiteral("P_NR"), number);
        for (const auto& [field, sub] : dirs)
            projects.FIELDPUT(QString::fromLatin1(field), dir(sub));
        projects.FIELDPUT(QStringLiteral("ERZEUGER"), QStringLiteral("Demo"));
        projects.FIELDPUT(QStringLiteral("INFO"), QString::fromUtf8(p.info));
        projects.FIELDPUT(QStringLiteral("FIRSTTIME"), now);
        projects.FIELDPUT(QStringLiteral("LASTTIME"), now);
        projects.FIELDPUT(QStringLiteral("FIRSTWRITE"), QDate::currentDate());
        projects.FIELDPUT(QStringLiteral("LASTWRITE"), QDate::currentDate());
        // Once this succeeds the project counts as listed, and later runs leave it alone.
        if (!projects.SAVERECORD())
            return fail(error, QStringLiteral("kann das Projekt %1 nicht speichern").arg(name));
        if (written)
            written->append(QStringLiteral("Projekt ") + name);
        // Comes last because the notes are keyed by the new number and by the dates of the
        // drawings on disk.
        if (!writeDrawingNotes(*dbk, number, dir("CAD"), p, error))
            return false;
    }
    projects.CLOSE();
    return true;
}

} // namespace orbi::demo
