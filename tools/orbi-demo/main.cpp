// orbi-demo DEMO_DIR
//
// Prepares a demo installation of the program: the folders DBK, SYS, PRG, GFK, MNU, DGM, USR and
// HLP, the freshly built program "opnt14" in DBK (copied every time, so a new build is what
// runs, with the date of its build), and, only when they are missing, the version file, the
// drawing side's application "TESSARON.VLX" in PRG (a placeholder with a fixed date), the
// language tables, the code tables of the outside systems, the standard catalogue table with the
// profile list and the profile "Standard", a profile of the older numbering with the code table
// "OP_CODE" and the marker "UPDATE.INI" of the profile update, an example balance schema, three
// sample projects with drawings and one drawing's balance, a page on each law of the menu
// "Gesetzestexte" that says where its official text is published, the program INI file with
// logging on, and the AutoCAD support folder SUPPORT with our hatch patterns, line types and
// block drawings, put on the simulated AutoCAD's support path. The report layouts of the balances
// are delivered content, replaced when a build brings new ones. Whatever the user changed or
// added stays as it is.
#include "app/identity.h"
#include "balances/reportlayouts.h"
#include "catalogue/demoupdate.h"
#include "catalogue/standardTable.h"
#include "core/dbStructure.h"
#include "core/dbzaehler.h"
#include "maker/codetables.h"
#include "maker/dbflbil.h"
#include "demoprojects.h"
#include "demoraster.h"
#include "demosupport.h"
#include "lawtexts.h"
#include "platform/acadsim/dwgfile.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"
#include "platform/text/cp1252.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

int g_created = 0;

void say(const QString& text)
{
    std::fprintf(stdout, "orbi-demo: %s\n", qPrintable(text));
}

[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "orbi-demo: %s\n", qPrintable(text));
    std::exit(1);
}

// Writes a file atomically, only when it does not exist yet.
void writeIfMissing(const QString& path, const QByteArray& bytes)
{
    if (QFileInfo::exists(path))
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("kann %1 nicht schreiben: %2").arg(path, file.errorString()));
    ++g_created;
    say(QStringLiteral("angelegt: %1").arg(path));
}

QByteArray crlf(const QStringList& lines)
{
    return orbi::text::toCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Writes a delivered file anew when its content differs (a newer build's layouts replace the
// old ones; an unchanged file is left alone).
void writeDelivered(const QString& path, const QByteArray& bytes)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return;
    current.close();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("kann %1 nicht schreiben: %2").arg(path, file.errorString()));
    say(QStringLiteral("geliefert: %1").arg(path));
}

// Gives a file the modification time it has in an installation: the date is what the program
// shows of it (the build number of the memory information, the date of the About box).
void setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(when, QFileDevice::FileModificationTime))
        fail(QStringLiteral("kann das Datum von %1 nicht setzen: %2").arg(path, file.errorString()));
}

// Replaces a program in the installation by the freshly built one, with the date of its build as
// an installer keeps it. The copy is made beside the target and renamed over it, so a running
// program keeps its old file and no half-written program is ever left behind.
void installProgram(const QString& from, const QString& dbk, const QString& name = QStringLiteral("opnt14"))
{
    if (!QFileInfo(from).isFile())
        fail(QStringLiteral("das Programm %1 fehlt; bitte zuerst bauen").arg(from));
    const QString target = dbk + QLatin1Char('/') + name;
    const QString temp = dbk + QStringLiteral("/.") + name + QStringLiteral(".new");
    QFile::remove(temp);
    if (!QFile::copy(from, temp))
        fail(QStringLiteral("kann %1 nicht nach %2 kopieren").arg(from, temp));
    QFile::setPermissions(temp, QFile::permissions(from) | QFile::ExeOwner | QFile::ReadOwner);
    setModified(temp, QFileInfo(from).lastModified());
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        fail(QStringLiteral("kann %1 nicht ersetzen").arg(target));
    }
    say(QStringLiteral("Programm: %1").arg(target));
}

} // namespace

int main(int argc, char** argv)
{
    // The program's names: the demo shares the user's registry and drive map with the program.
    orbi::identity().install(orbi::app::programIdentity());
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: orbi-demo DEMO_DIR\n");
        return 2;
    }
    const QString root = QDir(args.at(1)).absolutePath();
    QDir dir;
    for (const char* name : {"DBK", "SYS", "PRG", "GFK", "MNU", "DGM", "USR", "HLP", "SUPPORT"}) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        if (!QFileInfo(path).isDir()) {
            if (!dir.mkpath(path))
                fail(QStringLiteral("kann den Ordner %1 nicht anlegen").arg(path));
            ++g_created;
        }
    }
    const QString dbk = root + QStringLiteral("/DBK");
    const QString sys = root + QStringLiteral("/SYS");
    const QString support = root + QStringLiteral("/SUPPORT");
    // The drives and the machine's registry as the program started in DBK sees them.
    orbi::vfs::loadDriveMapFromSettings();
    orbi::registry::setInstallationDir(dbk);

    installProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/opnt14"), dbk);
    // The simulated AutoCAD, which the program starts from its own folder.
    installProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/acadsim"), dbk,
                   QStringLiteral("acadsim"));

    // The data dictionary is delivered content: written anew every time, like the program.
    QString dictionaryError;
    if (!orbi::core::WRITEDICTIONARY(dbk, &dictionaryError))
        fail(QStringLiteral("kann das Datenverzeichnis nicht schreiben: %1").arg(dictionaryError));
    say(QStringLiteral("Datenverzeichnis: %1/DATABASE.DBF, STRUCTURE.DBF, INDEX.DBF").arg(dbk));

    // The code tables of the outside systems (ArcInfo, Stadtbau, WSLC), small examples of each; a
    // table the user changed stays.
    QStringList codeTables;
    QString codeTableError;
    if (!orbi::maker::WRITEDEMOCODETABLES(dbk, &codeTables, &codeTableError))
        fail(QStringLiteral("kann die Codetabellen nicht schreiben: %1").arg(codeTableError));
    for (const QString& name : std::as_const(codeTables)) {
        ++g_created;
        say(QStringLiteral("angelegt: %1/%2").arg(dbk, name));
    }

    // The delivered standard catalogue table and the profile list with the profile "Standard" and
    // its catalogue table, so that the catalogue window finds the current profile; tables the
    // user changed stay.
    QStringList catalogueTables;
    QString catalogueError;
    if (!orbi::catalogue::WRITEDEMOCATALOGUE(dbk, &catalogueTables, &catalogueError))
        fail(QStringLiteral("kann den Objektkatalog nicht schreiben: %1").arg(catalogueError));
    for (const QString& name : std::as_const(catalogueTables)) {
        ++g_created;
        say(QStringLiteral("angelegt: %1/%2").arg(dbk, name));
    }

    // The road of the profile update: a small code table, a profile of the older numbering and
    // the marker "UPDATE.INI", so that the first start brings every profile to the standard.
    QStringList updateFiles;
    QString updateError;
    const auto drawProfileNumber = [&dbk]() -> qint64 {
        const std::optional<QString> counterFile = orbi::vfs::toVirtual(dbk + QStringLiteral("/AUTOINC.DBF"));
        if (!counterFile)
            return 0;
        std::unique_ptr<orbi::core::DBAUTOINC> counter(orbi::core::OPENDBZAEHLER(*counterFile));
        return counter ? counter->NEWID(QStringLiteral("OBJPROF")) : 0;
    };
    if (!orbi::catalogue::WRITEDEMOPROFILEUPDATE(dbk, drawProfileNumber, &updateFiles, &updateError))
        fail(QStringLiteral("kann die Profilaktualisierung der Demo nicht vorbereiten: %1").arg(updateError));
    for (const QString& name : std::as_const(updateFiles)) {
        ++g_created;
        say(QStringLiteral("angelegt: %1/%2").arg(dbk, name));
    }

    // An example balance schema, numbered by the installation's counter so that the schema
    // editor's next number follows it; schemas the user has stay.
    QStringList schemaTables;
    QString schemaError;
    const auto drawNumber = [&dbk](const QString& key) -> qint64 {
        const std::optional<QString> counterFile = orbi::vfs::toVirtual(dbk + QStringLiteral("/AUTOINC.DBF"));
        if (!counterFile)
            return 0;
        std::unique_ptr<orbi::core::DBAUTOINC> counter(orbi::core::OPENDBZAEHLER(*counterFile));
        return counter ? counter->NEWID(key) : 0;
    };
    const auto drawSchemaNumber = [&] { return drawNumber(QStringLiteral("BIL_NR")); };
    if (!orbi::maker::WRITEDEMOSCHEMA(dbk, drawSchemaNumber, &schemaTables, &schemaError))
        fail(QStringLiteral("kann das Beispiel-Bilanzschema nicht schreiben: %1").arg(schemaError));
    for (const QString& name : std::as_const(schemaTables)) {
        ++g_created;
        say(QStringLiteral("angelegt: %1/%2").arg(dbk, name));
    }

    // Sample projects with drawings and, for one drawing, its balance tables, numbered by the
    // installation's counter; projects the user has stay.
    QStringList projectFiles;
    QString projectError;
    if (!orbi::demo::writeDemoProjects(dbk, root + QStringLiteral("/PROJEKTE"), [&] { return drawNumber(QStringLiteral("P_NR")); },
                                       &projectFiles, &projectError))
        fail(QStringLiteral("kann die Beispielprojekte nicht anlegen: %1").arg(projectError));
    for (const QString& name : std::as_const(projectFiles)) {
        ++g_created;
        say(QStringLiteral("angelegt: %1").arg(name));
    }

    // Edition and release date (ddmmyy) of the installation.
    writeIfMissing(sys + QStringLiteral("/VERSION.DAT"),
                   orbi::text::toCp1252(QStringLiteral("DEMO ")
                                        + QDate::currentDate().toString(QStringLiteral("ddMMyy"))));

    // The drawing side's application in PRG, as an installation has it: the simulated AutoCAD
    // loads it by its name, the About box shows its date. A placeholder of ours, with the date of
    // the drawing side's release, so the demo shows the same date on every machine.
    const QString drawingSide = root + QStringLiteral("/PRG/TESSARON.VLX");
    if (!QFileInfo::exists(drawingSide)) {
        writeIfMissing(drawingSide,
                       crlf({QStringLiteral(";; TESSARON.VLX - Orbiplan Tessaron, Anwendung der Zeichnungsseite"),
                             QStringLiteral(";; Platzhalter der Demo-Installation: die simulierte AutoCAD-Sitzung "
                                            "lädt die Anwendung unter ihrem Namen."),
                             QStringLiteral("(princ \"\\nOrbiplan Tessaron (Demo) geladen.\")"),
                             QStringLiteral("(princ)")}));
        setModified(drawingSide, QDateTime(QDate(2002, 1, 15), QTime(12, 0)));
    }

    // The law texts of the menu "Gesetzestexte": for each law a page of our own that names it and
    // says where its official text is published. Delivered content: a newer build's files replace
    // an older demo's.
    for (const orbi::demo::LawText& law : orbi::demo::demoLawTexts())
        writeDelivered(sys + QLatin1Char('/') + law.file, orbi::demo::lawTextHelpFile(law));

    // The drawing template new drawings start from (the simulated AutoCAD's drawings carry a
    // preview, so a drawing made from it shows one on the drawings page).
    const QString templateFile = sys + QStringLiteral("/VORLAGE.DWT");
    writeIfMissing(templateFile, orbi::acadsim::makeDrawing(QStringLiteral("Zeichnungsvorlage der Demo")));
    const QString templateName = orbi::vfs::toVirtual(templateFile).value_or(QString());

    // The picture of the new-project wizard, which it shows from the work folder.
    writeIfMissing(dbk + QStringLiteral("/ProjNeu.BMP"), orbi::demo::encoded(orbi::demo::wizardPicture(), "BMP"));

    // The AutoCAD support folder: our hatch patterns and line types (metric and imperial), and
    // block drawings with their previews; on the simulated AutoCAD's support path, so that the
    // catalogue's block choosers, hatch and line-type lists find them.
    for (const char* name : {"ORBIPLAN.PAT", "ORBIPLAN.LIN", "ORBIACADISO.LIN", "ORBIACAD.LIN"}) {
        QFile file(QStringLiteral(":/support/") + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Supportdatei %1 fehlt im Werkzeug").arg(QLatin1String(name)));
        writeIfMissing(support + QLatin1Char('/') + QLatin1String(name), file.readAll());
    }
    for (const orbi::demo::DemoBlock& block : orbi::demo::demoBlocks())
        writeIfMissing(support + QLatin1Char('/') + block.file, block.bytes);
    const std::optional<QString> supportFolder = orbi::vfs::toVirtual(support + QLatin1Char('/'));
    if (!supportFolder)
        fail(QStringLiteral("kein Laufwerk erreicht %1; bitte in den Einstellungen (Gruppe Drives) eines zuordnen")
                 .arg(support));
    QString supportFolderText = *supportFolder;
    if (supportFolderText.endsWith(QLatin1Char('\\')))
        supportFolderText.chop(1);
    QStringList profiles;
    QString supportError;
    if (!orbi::demo::putOnSupportPath(supportFolderText, &profiles, &supportError))
        fail(QStringLiteral("kann den AutoCAD-Supportpfad nicht setzen: %1").arg(supportError));
    for (const QString& profile : std::as_const(profiles)) {
        ++g_created;
        say(QStringLiteral("Supportpfad ergänzt um %1: %2").arg(supportFolderText, profile));
    }

    // The language tables lie where the program looks for its language libraries.
    for (const char* name : {"OP_DEUTSCH.txt", "OP_ENGLISH.txt", "OP_FRANCAIS.txt", "OP_ITALIANO.txt"}) {
        QFile table(QStringLiteral(":/texts/") + QLatin1String(name));
        if (!table.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Texttabelle %1 fehlt im Werkzeug").arg(QLatin1String(name)));
        writeIfMissing(dbk + QLatin1Char('/') + QLatin1String(name), table.readAll());
    }

    // The report layouts of the balances' printouts, the program's own ones, in the work
    // directory, where a user can adapt them.
    for (const QString& name : orbi::balances::REPORTLAYOUTNAMES()) {
        QFile layout(orbi::balances::BUILTINREPORTLAYOUT(name));
        if (!layout.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Berichtslayout %1 fehlt im Programm").arg(name));
        writeDelivered(dbk + QLatin1Char('/') + name, layout.readAll());
    }

    // The program's INI file, as the Windows installer wrote it: Windows-1252, CR LF.
    writeIfMissing(dbk + QStringLiteral("/Orbiplan.INI"),
                   crlf({QStringLiteral("; Orbiplan Tessaron Zelvi - Demo-Installation"),
                         QStringLiteral("[System]"),
                         QStringLiteral("Logging=1"),
                         QStringLiteral("LoadMap=1"),
                         QString(),
                         QStringLiteral("[ACAD]"),
                         QStringLiteral("Profil="),
                         QStringLiteral("Prototyp=") + templateName,
                         QString(),
                         QStringLiteral("[Fonts]"),
                         QStringLiteral("EditFont="),
                         QString(),
                         QStringLiteral("[Verzeichnisse]"),
                         QStringLiteral("AutoCAD="),
                         QStringLiteral("SICAD=")}));

    say(g_created ? QStringLiteral("Demo-Installation in %1 vorbereitet").arg(root)
                  : QStringLiteral("Demo-Installation in %1 ist vollständig").arg(root));
    return 0;
}
