// Project export and import: both export forms and their round trip into an empty installation,
// the duplicate questions one by one, sources of the current and the older layout, and damaged
// or hostile files that must change nothing.
#include "projects_fixture.h"
#include "small_filesystem.h"

#include "projects/pm_wdta_vo.h"
#include "projects/projektexplorer.h"
#include "projects/projekttransfer.h"
#include "projects/transfertables.h"

#include "platform/text/cp1252.h"
#include "platform/zip/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace orbi::test {
namespace {

using shell::PROJEKTEXPLORER;
using ui::id::CANCEL;
using ui::id::NO;
using ui::id::YES;

// Drives the explorer's export and import commands through scripted file dialogs and message
// boxes, then compares the files and records they leave. The answers must be scripted before the
// command runs, because it asks while it works. Paths come in two forms: the Windows path the
// program uses and the host path the checks read, with host() and hostOf() leading from one to the
// other. Records are read back from the table files and not from the explorer's own view. The
// explorer keeps a server on the project table, so a test closes it before replacing those files.
const QString kExport = QStringLiteral("Projektinformationen exportieren");
const QString kImport = QStringLiteral("Projektinformationen importieren");

// A record as the tests compare it: every field by name, the number left out.
using Record = QMap<QString, QVariant>;

// Adds to the projects fixture an export folder, a switch for the edition and readers that look at
// the table files themselves.
class ProjectTransferTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        // The export does not create a missing target folder but reports a failure, so the folder
        // has to exist beforehand.
        ASSERT_TRUE(vfs::makePath(QStringLiteral("C:\\EXPORT\\")));
    }

    // Gives null if the chooser that opened is not a PROJEKTEXPLORER, so callers assert the result
    // before using it.
    PROJEKTEXPLORER* openExplorer()
    {
        main->DATEIPROJEKTEXPLORER();
        return qobject_cast<PROJEKTEXPLORER*>(main->projectChooser());
    }
    // The flush after closing lets queued work finish before the caller goes on, for instance to
    // delete the table files.
    void closeExplorer(PROJEKTEXPLORER* e)
    {
        e->ENDWINDOW();
        flush();
    }
    // The edition decides what the filter numbers of the save dialog mean, so each test that
    // exports sets it before it opens the explorer.
    static void setEdition(const QString& edition)
    {
        maker::RegistryWrite(QStringLiteral("LM"), core::kRegistryKey, QStringLiteral("Version"), edition);
    }
    // A path that cannot be translated gives an empty string, not an error.
    QString hostOf(const QString& virtualPath) const { return vfs::toHost(virtualPath).value_or(QString()); }

    // The records of a table that are not deleted, in record order.
    static QList<Record> recordsOf(const QString& host, xbase::Driver driver = xbase::Driver::DBFCDX,
                                   QList<qint64>* numbers = nullptr)
    {
        // Shared and read-only, because the explorer may have the same table open. The index is
        // not asked for, since an exported table has no CDX beside it.
        xbase::OpenOptions o;
        o.shared = true;
        o.readOnly = true;
        o.driver = driver;
        o.openProductionIndex = false;
        auto t = xbase::Table::open(host, o);
        QList<Record> out;
        // Record numbers start at 1, and the count includes deleted records, which is why each one
        // is tested before it is read.
        for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
            t->goTo(r);
            if (t->deleted())
                continue;
            Record rec;
            // P_NR stays out of the record because an import gives new numbers; with it no round
            // trip could compare equal. If the caller passes a list, the numbers go there in the
            // same order as the records.
            for (int i = 0; i < t->fieldCount(); ++i)
                if (t->fieldName(i) != QLatin1String("P_NR"))
                    rec.insert(t->fieldName(i), t->fieldGet(i));
                else if (numbers)
                    *numbers << qint64(t->fieldGet(i).toDouble());
            out << rec;
        }
        return out;
    }
    // Reads the table afresh at each call, so a list taken before a command keeps the state from
    // before it.
    QList<Record> projects(QList<qint64>* numbers = nullptr) const
    {
        return recordsOf(host("PLANUNG/DBK/PROJEKTE.DBF"), xbase::Driver::DBFCDX, numbers);
    }
    // Table and memo file as raw bytes. Comparing these also catches changes that projects() would
    // hide, such as a record added and then marked as deleted.
    QByteArray projectFiles() const
    {
        return readHostFile(host("PLANUNG/DBK/PROJEKTE.DBF")) + readHostFile(host("PLANUNG/DBK/PROJEKTE.FPT"));
    }

    // Removes the project table and lets the start-up check create an empty one.
    void emptyInstallation()
    {
        // The three files go together, because a memo or index file left behind would not belong
        // to the new table. An explorer that is open has to be closed first.
        for (const char* f : {"PLANUNG/DBK/PROJEKTE.DBF", "PLANUNG/DBK/PROJEKTE.FPT", "PLANUNG/DBK/PROJEKTE.CDX"})
            QFile::remove(host(f));
        ASSERT_TRUE(core::CHKPROJEKTDB());
        ASSERT_TRUE(projects().isEmpty());
    }

    // The field of one record by its name (trimmed text).
    static QString text(const Record& r, const char* field) { return r.value(QLatin1String(field)).toString().trimmed(); }
    // Keeps the record order, so a comparison with an expected list checks the order of the
    // records as well as their names.
    static QStringList names(const QList<Record>& records)
    {
        QStringList out;
        for (const Record& r : records)
            out << text(r, "P_NAME");
        return out;
    }
    // The same form that the import puts in parentheses behind the name of a duplicate.
    QString today() const { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }
};

// The records are chosen for what a conversion could lose: line breaks, umlauts, the euro sign, a
// memo of 1500 characters, a date from another century and an empty date. Both exports are written
// first; then each is imported into a freshly emptied table and compared field by field.
TEST_F(ProjectTransferTest, BothExportFormsComeBackWholeIntoAnEmptyInstallation)
{
    setEdition(QStringLiteral("Dravel"));
    addProject(QStringLiteral("Musterstadt"), true, core::COMPUTERNAME(),
               QStringLiteral("Bebauungsplan Süd\r\nZeile 2: Größe, Maße, €"));
    addProject(QStringLiteral("Nord"), true, core::COMPUTERNAME(), QString(1500, QLatin1Char('x')),
               QDate(1999, 12, 31));
    // This record is marked as deleted below and lies before the last visible one. An export that
    // copied it would bring four records back instead of three.
    const int gone = addProject(QStringLiteral("Gelöscht"));
    addProject(QStringLiteral("Äußere Ringstraße"), true, core::COMPUTERNAME(), QString(), QDate());
    {
        // The block ends the life of this server before the table is read and the explorer opens
        // it.
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false);
        ASSERT_TRUE(t.GOTO(gone));
        ASSERT_TRUE(t.DELETERECORD());
    }
    // Kept from the exporting installation to show later that the import does not take over its
    // numbers.
    QList<qint64> oldNumbers;
    const QList<Record> before = projects(&oldNumbers);
    ASSERT_EQ(before.size(), 3);

    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    {
        ui::TestResponder ui;
        // Archive form: filter 1 in edition Dravel; a name without extension gets ".PED".
        ui.expectSaveFile(kExport, hostOf(QStringLiteral("C:\\EXPORT\\Archiv")), 1);
        // The dialog was answered with a host path without extension; the message has to name the
        // same file as a Windows path with ".PED" added.
        ui.expectMessage(kExport, QStringLiteral("Ich habe die Projektinformationen in die Datei C:\\EXPORT\\Archiv.PED exportiert."));
        e->EXPORTALLPROJECTS();
        // Table form: filter 2.
        ui.expectSaveFile(kExport, QStringLiteral("C:\\EXPORT\\Tabelle.PED"), 2);
        ui.expectMessage(kExport, QStringLiteral("Ich habe die Datei C:\\EXPORT\\Tabelle.PED erstellt.\r\n"
                                                 "Bitte beachten Sie, dass Sie bei der Weitergabe Ihrer \r\n"
                                                 "Projektinformationen folgende Dateien berücksichtigen müssen:\r\n\r\n"
                                                 "C:\\EXPORT\\Tabelle.PED und \r\nC:\\EXPORT\\Tabelle.FPT"));
        e->EXPORTALLPROJECTS();
        const auto requests = ui.journal(ui::InteractionKind::SaveFile);
        ASSERT_EQ(requests.size(), 2);
        // For a file dialog the journal's text is the name the program suggested, not the one
        // chosen.
        EXPECT_EQ(requests.at(0).text, QStringLiteral("OP_PROJEKTE.PED"));
    }
    const QString archive = host("EXPORT/Archiv.PED");
    EXPECT_TRUE(zip::looksLikeArchive(archive));
    QStringList stored;
    const auto entries = zip::entries(archive);
    ASSERT_TRUE(entries);
    for (const zip::Entry& entry : *entries)
        stored << entry.name;
    // Inside the archive the files bear the project table's names, although the archive itself is
    // called Archiv.PED.
    EXPECT_EQ(stored, QStringList({QStringLiteral("PROJEKTE.DBF"), QStringLiteral("PROJEKTE.FPT")}));
    EXPECT_EQ(recordsOf(host("EXPORT/Tabelle.PED")), before) << "the table form holds the visible records";
    EXPECT_TRUE(QFileInfo::exists(host("EXPORT/Tabelle.FPT")));
    EXPECT_FALSE(QFileInfo::exists(host("EXPORT/Tabelle.CDX")));
    // The dialogs pointed to C:\EXPORT\, yet the program must still stand in its data directory,
    // or relative names would lead elsewhere afterwards.
    EXPECT_EQ(vfs::currentDirectory(), QStringLiteral("\\PLANUNG\\DBK\\"));

    for (const char* form : {"C:\\EXPORT\\Archiv.PED", "C:\\EXPORT\\Tabelle.PED"}) {
        SCOPED_TRACE(form);
        // The explorer goes first because the table files are deleted next. Without an empty table
        // the second form would find the names of the first and ask about duplicates, which is not
        // scripted here.
        closeExplorer(e);
        emptyInstallation();
        e = openExplorer();
        ASSERT_TRUE(e);
        {
            ui::TestResponder ui;
            ui.expectOpenFile(kImport, QString::fromLatin1(form), 1);
            e->IMPORTPROJECTS();
        }
        QList<qint64> newNumbers;
        EXPECT_EQ(projects(&newNumbers), before) << "every field and memo as exported";
        ASSERT_EQ(newNumbers.size(), 3);
        for (qint64 n : newNumbers) {
            // The numbers must be new although the table was empty, and no two may be equal; a
            // count of 1 means that the number occurs only as itself.
            EXPECT_FALSE(oldNumbers.contains(n)) << n;
            EXPECT_EQ(newNumbers.count(n), 1) << n;
        }
        // The explorer shows them at once and stands on the number order.
        EXPECT_EQ(e->treeItem(QStringLiteral("PROJEKT"))->childCount(), 3);
        EXPECT_EQ(e->server()->ORDERNAME(), QStringLiteral("PROJ_NR"));
    }
    // The unpacked archive left nothing in the export folder.
    EXPECT_EQ(QDir(host("EXPORT")).entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("Archiv.PED"), QStringLiteral("Tabelle.FPT"), QStringLiteral("Tabelle.PED")}));
}

// Walks through the three answers to the overwrite question with one marked project, then exports
// all projects to a good folder and to one that does not exist.
TEST_F(ProjectTransferTest, TheMarkedProjectAloneAndTheQuestionsOfAnExistingFile)
{
    // Another edition: the one filter of the table form, also for all projects.
    setEdition(QStringLiteral("Zelvi"));
    addProject(QStringLiteral("Alpha"));
    addProject(QStringLiteral("Beta"), true, core::COMPUTERNAME(), QStringLiteral("Notiz zu Beta"));
    addProject(QStringLiteral("Gamma"));
    // The folder's name contains the letters of the extension on purpose. Replacing the first
    // "PED" in C:\PEDANT\Beta.PED would give C:\FPTANT\Beta.PED instead of the memo file's name.
    ASSERT_TRUE(vfs::makePath(QStringLiteral("C:\\PEDANT\\")));
    ASSERT_TRUE(writeHostFile(host("PEDANT/Beta.PED"), "older file"));
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    // Index 1 is the second project, Beta. The assertion below stops the test if the tree is
    // ordered differently.
    e->TREEVIEWMOUSEBUTTONDOWN(e->tree()->topLevelItem(0)->child(1));
    ASSERT_EQ(e->selectedProject(), QStringLiteral("Beta"));
    // The table moved on since the project was marked.
    e->server()->GOTOP();

    const QString exists = QStringLiteral("Dieser Ordner enthält bereits eine Datei namens C:\\PEDANT\\Beta.PED.\r\n"
                                          "Soll die vorhandene Datei ersetzt werden?");
    {
        ui::TestResponder ui;
        // No: the dialog again; Cancel: the end, nothing written.
        ui.expectSaveFile(kExport, QStringLiteral("C:\\PEDANT\\Beta.PED"));
        ui.expectMessage(kExport, exists, NO);
        ui.expectSaveFile(kExport, QStringLiteral("C:\\PEDANT\\Beta.PED"));
        ui.expectMessage(kExport, exists, CANCEL);
        e->EXPORTCURRENTPROJECT();
        const auto boxes = ui.journal(ui::InteractionKind::MessageBox);
        ASSERT_EQ(boxes.size(), 2);
        // The second button is No, so confirming the box without reading it does not replace the
        // file.
        EXPECT_EQ(boxes.at(0).boxType, ui::mb::YESNOCANCEL | ui::mb::ICONWARNING | ui::mb::DEFBUTTON2);
    }
    EXPECT_EQ(readHostFile(host("PEDANT/Beta.PED")), QByteArray("older file"));
    {
        ui::TestResponder ui;
        ui.expectSaveFile(kExport, QStringLiteral("C:\\PEDANT\\Beta.PED"));
        ui.expectMessage(kExport, exists, YES);
        // Only the extension names the memo file, not a "PED" elsewhere in the path.
        ui.expectMessageContaining(kExport, QStringLiteral("C:\\PEDANT\\Beta.PED und \r\nC:\\PEDANT\\Beta.FPT"));
        e->EXPORTCURRENTPROJECT();
        EXPECT_EQ(ui.journal(ui::InteractionKind::SaveFile).at(0).text, QStringLiteral("OP_PROJEKTE.PED"));
    }
    const QList<Record> one = recordsOf(host("PEDANT/Beta.PED"));
    ASSERT_EQ(one.size(), 1);
    // GOTOP had moved the table to another record after the marking. Finding Beta here shows that
    // the export goes by the marked project and not by the record the table stands on.
    EXPECT_EQ(text(one.at(0), "P_NAME"), QStringLiteral("Beta"));
    EXPECT_EQ(text(one.at(0), "INFO"), QStringLiteral("Notiz zu Beta"));

    {
        ui::TestResponder ui;
        ui.expectSaveFile(kExport, QStringLiteral("C:\\EXPORT\\Alle.PED"), 1);
        ui.expectMessageContaining(kExport, QStringLiteral("Ich habe die Datei C:\\EXPORT\\Alle.PED erstellt."));
        e->EXPORTALLPROJECTS();
    }
    // Filter 1 gave an archive in edition Dravel; here the same number gives the plain table.
    EXPECT_FALSE(zip::looksLikeArchive(host("EXPORT/Alle.PED")));
    {
        // A copy that fails (no such folder) is reported and leaves nothing.
        ui::TestResponder ui;
        ui.expectSaveFile(kExport, QStringLiteral("C:\\NICHTDA\\Alle.PED"));
        ui.expectMessageContaining(kExport, QStringLiteral("Ich kann die Datei C:\\NICHTDA\\Alle.PED nicht erstellen!"));
        e->EXPORTALLPROJECTS();
    }
    // The missing folder was not created on the way, and the export made just before is still
    // complete, as the next check shows.
    EXPECT_FALSE(QFileInfo::exists(host("NICHTDA")));
    EXPECT_EQ(names(recordsOf(host("EXPORT/Alle.PED"))),
              QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
}

// The explorer's "Projekte exportieren" onto a full disk (a file system of its own), the marked
// project in the table form and every project as an archive: one box in German with the reason
// and the file the planner chose, never a temporary folder; logged as "Schreibfehler" with its
// report; nothing left; the same command works once there is room.
TEST_F(ProjectTransferTest, AnExportOntoAFullDiskIsSaidInGermanNamingTheChosenFile)
{
    setEdition(QStringLiteral("Dravel"));
    addProject(QStringLiteral("Alpha"));
    addProject(QStringLiteral("Beta"));
    ASSERT_TRUE(vfs::makePath(QStringLiteral("C:\\VOLL\\")));
    const QString at = host("VOLL");
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    e->TREEVIEWMOUSEBUTTONDOWN(e->tree()->topLevelItem(0)->child(1));
    ASSERT_EQ(e->selectedProject(), QStringLiteral("Beta"));
    // Each case holds the file to choose, the command to run and a piece of its success message.
    // That piece tells the forms apart: "erstellt." belongs to the table and "exportiert." to the
    // archive. The marked project goes out as a table even with filter 1 in edition Dravel.
    const struct {
        const char* what;
        QString file;
        int filter;
        std::function<void()> run;
        const char* done;
    } exports[] = {
        {"the marked project", QStringLiteral("C:\\VOLL\\PEX.PED"), 1, [&] { e->EXPORTCURRENTPROJECT(); }, "erstellt."},
        {"every project as an archive", QStringLiteral("C:\\VOLL\\ALLE.PED"), 1, [&] { e->EXPORTALLPROJECTS(); }, "exportiert."},
    };
    // The export runs in a process of its own (the file system is its own): a copy of this one
    // with its one thread, which must not paint (the toolkit paints with threads of its own).
    main->hide();
    // Hiding the window leaves events behind; they are worked off before the process is copied.
    flush();
    for (const auto& x : exports) {
        SCOPED_TRACE(x.what);
        // The function runs the export twice, on the full disk and then with room, and hands its
        // findings back as one string. The separator "===" divides it into the box of the failed
        // run, the names left in the folder and the box of the second run.
        const std::optional<QString> said = onSmallFileSystem(at, 4096, [&] {
            const auto boxes = [](ui::TestResponder& ui) {
                QStringList texts;
                for (const ui::Interaction& i : ui.journal(ui::InteractionKind::MessageBox))
                    texts << i.text;
                return texts.join(QStringLiteral("\n---\n"));
            };
            QString out;
            {
                // This responder ends with the block, so the journal of the second run holds only
                // that run's boxes.
                ui::TestResponder ui;
                ui.expectSaveFile(kExport, x.file, x.filter);
                ui.expectMessageContaining(kExport, QStringLiteral("Ich kann die Datei ") + x.file + QStringLiteral(" nicht erstellen!"));
                fillDisk(at + QStringLiteral("/fuellung"));
                x.run();
                // The filler goes before the folder is listed, so any name in the list was left by
                // the export. Its removal also makes the room that the second run needs.
                QFile::remove(at + QStringLiteral("/fuellung"));
                out += boxes(ui) + QStringLiteral("\n===\n")
                    + QDir(at).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ');
            }
            ui::TestResponder ui;
            ui.expectSaveFile(kExport, x.file, x.filter);
            ui.expectMessageContaining(kExport, QString::fromLatin1(x.done));
            x.run();
            return out + QStringLiteral("\n===\n") + boxes(ui);
        });
        if (!said)
            GTEST_SKIP() << "this machine gives no file system of its own";
        const QStringList parts = said->split(QStringLiteral("\n===\n"));
        // An empty listing still counts as a part, because split keeps empty pieces: "box",
        // separator, nothing, separator, "box" gives three.
        ASSERT_EQ(parts.size(), 3) << said->toStdString();
        const QString& box = parts.at(0);
        // The last line is compared only up to the folder, so the rest of the file name is left to
        // the checks that follow.
        EXPECT_TRUE(box.startsWith(QStringLiteral("Ich kann die Datei ") + x.file + QStringLiteral(" nicht erstellen!\n"
                                                                                              "Die Datei kann nicht geschrieben "
                                                                                              "werden (der Datenträger ist voll).\n"
                                                                                              "Datei: C:\\VOLL\\")))
            << box.toStdString();
        // Each piece would betray text not meant for the user: the first two a temporary name, the
        // slash a host path and "error" an untranslated message.
        for (const char* foreign : {".xbase-", ".tmp-", "/", "error"})
            EXPECT_FALSE(box.contains(QString::fromLatin1(foreign))) << foreign << ": " << box.toStdString();
        EXPECT_EQ(parts.at(1), QString()) << "nothing is left";
        EXPECT_TRUE(parts.at(2).contains(QString::fromLatin1(x.done))) << parts.at(2).toStdString();
    }
    const QString logText = text::fromCp1252(readHostFile(host("PLANUNG/DBK/") + core::COMPUTERNAME() + QStringLiteral(".LOG")));
    // Two entries for two cases: each failure is logged once and the successful second runs add
    // none. Files outside the small file system keep what the other process wrote, so they can be
    // read here.
    EXPECT_EQ(logText.count(QStringLiteral("Schreibfehler: Subsystem: DBFCDX, Fehlerklasse: 24 (Schreibfehler), Betriebssystem-Fehler: 28")), 2)
        << logText.toStdString();
    EXPECT_EQ(text::fromCp1252(readHostFile(host("PLANUNG/USR/FEHLER.TXT"))).count(QStringLiteral("---- Schreibfehler auf ")), 2);
    closeExplorer(e);
}

// The source holds one duplicate that is answered with Yes, one answered with No and one new name.
// Yes adds a record under a dated name and leaves the old one as it was; No leaves the source
// record out.
TEST_F(ProjectTransferTest, DuplicatesAreAskedOneByOneAndDirectoriesStayData)
{
    addProject(QStringLiteral("Musterstadt"));
    addProject(QStringLiteral("Nord"));
    // Only a whole name is a duplicate: "Süd" is not asked for because of "Südstadt".
    addProject(QStringLiteral("Südstadt"));
    // A folder with a dot in its name: the base name loses only the file's extension.
    const QString hostile = QStringLiteral("C:\\X\\\"; rm -rf ~; $(touch pwned) `id` & del *.*\\");
    writePed(QStringLiteral("C:\\Daten.2002\\Export.PED"),
             {project(QStringLiteral("Musterstadt"), QStringLiteral("D:\\ANDERS\\MUSTER\\CAD\\"), QStringLiteral("neu")),
              project(QStringLiteral("  nord  "), QStringLiteral("D:\\ANDERS\\NORD\\CAD\\")),
              project(QStringLiteral("Süd"), hostile, QStringLiteral("Süd-Notiz"))});
    // Listed before the import so that any file or folder it makes at the top of the drive would
    // show up in the comparison.
    const QStringList driveBefore = QDir(m_installation.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    {
        ui::TestResponder ui;
        // Chosen without extension: ".PED" is added.
        ui.expectOpenFile(kImport, QStringLiteral("C:\\Daten.2002\\Export"));
        ui.expectMessage(kImport,
                         QStringLiteral("Das Projekt Musterstadt ist bereits in Ihrer Projektliste enthalten. \r\n"
                                        "(Zeichnungsverzeichnis: C:\\PROJEKTE\\Musterstadt\\CAD\\)\r\n"
                                        "Soll ich die neuen Einstellungen zusätzlich importieren?\r\n"
                                        "(Zeichnungsverzeichnis: D:\\ANDERS\\MUSTER\\CAD\\) "),
                         YES);
        // The source has "  nord  " and the list has "Nord". Blanks at the ends and upper or lower
        // case make no difference to the comparison, but the box shows the source's own spelling
        // without the blanks.
        ui.expectMessageContaining(kImport, QStringLiteral("Das Projekt nord ist bereits"), NO);
        e->IMPORTPROJECTS();
        const auto boxes = ui.journal(ui::InteractionKind::MessageBox);
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_TRUE(boxes.at(0).text.startsWith(QStringLiteral("Das Projekt Musterstadt")));
        EXPECT_EQ(boxes.at(0).boxType, ui::mb::YESNO | ui::mb::ICONQUESTION);
        EXPECT_TRUE(boxes.at(1).text.startsWith(QStringLiteral("Das Projekt nord")));
        const auto opens = ui.journal(ui::InteractionKind::OpenFile);
        ASSERT_EQ(opens.size(), 1);
        EXPECT_EQ(opens.at(0).text, QStringLiteral("*.PED"));
    }
    const QList<Record> now = projects();
    EXPECT_EQ(names(now), QStringList({QStringLiteral("Musterstadt"), QStringLiteral("Nord"), QStringLiteral("Südstadt"),
                                       QStringLiteral("Musterstadt (") + today() + QStringLiteral(")"),
                                       QStringLiteral("Süd")}));
    // Index 3 is the dated record. It carries the directory and the note of the source, so the
    // answer Yes did not write them into the existing Musterstadt.
    EXPECT_EQ(text(now.at(3), "Z_PFAD"), QStringLiteral("D:\\ANDERS\\MUSTER\\CAD\\"));
    EXPECT_EQ(text(now.at(3), "INFO"), QStringLiteral("neu"));
    // The hostile directory is stored as it came, and nothing it names was made or run.
    EXPECT_EQ(text(now.at(4), "Z_PFAD"), hostile);
    // The imported records name directories that do not exist, and the import creates none of
    // them.
    EXPECT_EQ(QDir(m_installation.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), driveBefore);
    EXPECT_FALSE(QFileInfo::exists(host("PLANUNG/DBK/pwned")));
    EXPECT_EQ(vfs::currentDirectory(), QStringLiteral("\\PLANUNG\\DBK\\"));
}

// Here the name is typed into the dialog, so the dialog's own search for the file is tested too.
// The file on disk ends in a small ".ped" and must still be found when only "muehl" is typed.
TEST_F(ProjectTransferTest, AnExportFileTypedWithoutExtensionInTheDialogIsFound)
{
    writePed(QStringLiteral("C:\\EXPORT\\muehl.ped"),
             {project(QStringLiteral("Am Mühlbach"), QStringLiteral("D:\\ANDERS\\MUEHL\\CAD\\"))});
    const QStringList before = names(projects());
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    {
        ui::TestResponder ui;
        // A name that exists in no form: the dialog says so and the import ends.
        ui.expectTypedFile(ui::InteractionKind::OpenFile, kImport, hostOf(QStringLiteral("C:\\EXPORT\\nix")));
        ui.expectMessageContaining(kImport, QStringLiteral("nix"));
        e->IMPORTPROJECTS();
        // Checked between the two attempts, because the final comparison alone would not tell
        // which of them added the record.
        EXPECT_EQ(names(projects()), before);
        ui.expectTypedFile(ui::InteractionKind::OpenFile, kImport, hostOf(QStringLiteral("C:\\EXPORT\\muehl")));
        e->IMPORTPROJECTS();
    }
    EXPECT_EQ(names(projects()), before + QStringList{QStringLiteral("Am Mühlbach")});
}

// Imports two records of the older layout and then 45 of the current one into the same table, so
// that every source record can be accounted for at the end.
TEST_F(ProjectTransferTest, TablesOfTheCurrentAndTheOlderLayoutAreImported)
{
    // The import works on copies inside the installation, and the stored fixtures stay untouched.
    for (const char* f : {"projekte_cdx/PROJEKTE.DBF", "projekte_cdx/PROJEKTE.FPT", "projekte_cdx/PROJEKTE.CDX"}) {
        const QString target = host("NEU/") + QFileInfo(QString::fromLatin1(f)).fileName();
        ASSERT_TRUE(writeHostFile(target, readHostFile(fixturesDir() + QStringLiteral("/dbf/") + QLatin1String(f))));
    }
    for (const char* f : {"projekte_old_layout/PROJEKTE.DBF", "projekte_old_layout/PROJEKTE.DBT"}) {
        const QString target = host("ALT/") + QFileInfo(QString::fromLatin1(f)).fileName();
        ASSERT_TRUE(writeHostFile(target, readHostFile(fixturesDir() + QStringLiteral("/dbf/") + QLatin1String(f))));
    }
    // The older table keeps its memo texts in a DBT file, so it is read with the DBFNTX driver,
    // while the current one uses the default.
    const QList<Record> older = recordsOf(host("ALT/PROJEKTE.DBF"), xbase::Driver::DBFNTX);
    const QList<Record> current = recordsOf(host("NEU/PROJEKTE.DBF"));
    ASSERT_EQ(older.size(), 2);
    ASSERT_EQ(current.size(), 45);
    const QByteArray sourceBytes = readHostFile(host("NEU/PROJEKTE.DBF"));

    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    {
        ui::TestResponder ui;
        ui.expectOpenFile(kImport, QStringLiteral("C:\\ALT\\PROJEKTE.DBF"), 2);
        e->IMPORTPROJECTS();
    }
    QList<Record> now = projects();
    ASSERT_EQ(now.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // The older layout calls the field NAME, and the import has to bring it into P_NAME.
        // Comparing by index also requires that the source's record order is kept.
        EXPECT_EQ(text(now.at(i), "P_NAME"), text(older.at(i), "NAME"));
        EXPECT_EQ(now.at(i).value(QStringLiteral("INFO")), older.at(i).value(QStringLiteral("INFO")));
        EXPECT_EQ(now.at(i).value(QStringLiteral("Z_PFAD")), older.at(i).value(QStringLiteral("Z_PFAD")));
    }

    // The current layout, with fields the project table lacks and names that repeat inside the
    // source: each repeat is asked for when it comes.
    {
        ui::TestResponder ui;
        ui.expectOpenFile(kImport, QStringLiteral("C:\\NEU\\PROJEKTE.DBF"), 2);
        ui.expectMessageContaining(kImport, QStringLiteral("Das Projekt Flächennutzungsplan Köln-Mülheim ist bereits"), NO);
        ui.expectMessageContaining(kImport, QStringLiteral("Das Projekt Äußere Ringstraße ist bereits"), NO);
        // The two spellings are the same name to the import, yet each is asked for on its own. Yes
        // to the first does not answer the second.
        ui.expectMessageContaining(kImport, QStringLiteral("Das Projekt RATHAUSPLATZ ist bereits"), YES);
        ui.expectMessageContaining(kImport, QStringLiteral("Das Projekt rathausplatz ist bereits"), NO);
        ui.expectMessageContaining(kImport, QStringLiteral("Das Projekt Wohngebiet am hang ist bereits"), YES);
        ui.expectMessageContaining(kImport, QStringLiteral("1 Datensatz der Datei C:\\NEU\\PROJEKTE.DBF habe ich nicht "
                                                           "importiert:\r\n- 1 Datensatz ohne Projektnamen\r\n"));
        e->IMPORTPROJECTS();
        QStringList order;
        // Split at blanks, "Das Projekt RATHAUSPLATZ ist bereits" has the first word of the
        // project's name at index 2. The filter leaves out the closing message, which begins
        // differently.
        for (const auto& box : ui.journal(ui::InteractionKind::MessageBox))
            if (box.text.startsWith(QLatin1String("Das Projekt ")))
                order << box.text.section(QLatin1Char(' '), 2, 2);
        // This is the order in which the boxes appeared, not the one in which they were scripted:
        // "Äußere Ringstraße" is scripted second but comes last.
        EXPECT_EQ(order, QStringList({QStringLiteral("Flächennutzungsplan"), QStringLiteral("RATHAUSPLATZ"),
                                      QStringLiteral("rathausplatz"), QStringLiteral("Wohngebiet"),
                                      QStringLiteral("Äußere")}));
    }
    // The expected count is 43: 2 records from the older table and 45 from this source, less the
    // three answered with No and the one without a name.
    now = projects();
    // The record without a name stays out (see the closing message above).
    ASSERT_EQ(now.size(), 2 + 45 - 3 - 1);
    // Index 2 is the first record from the current layout. A source field unknown to the project
    // table is dropped; the table is not widened for it.
    EXPECT_FALSE(now.at(2).contains(QStringLiteral("X_AKTIV")));
    QStringList imported = names(now.mid(2));
    EXPECT_TRUE(imported.contains(QStringLiteral("RATHAUSPLATZ (") + today() + QStringLiteral(")")));
    EXPECT_TRUE(imported.contains(QStringLiteral("Einrückung mit Leerzeichen")));
    EXPECT_EQ(readHostFile(host("NEU/PROJEKTE.DBF")), sourceBytes) << "the source is only read";
}

// Every file is broken in a different way and has its own message. After each attempt the project
// table must be the same byte for byte and the source folder must hold the same names. A good
// archive at the end shows that the import still works after the refusals.
TEST_F(ProjectTransferTest, DamagedOrHostileFilesGiveAClearMessageAndChangeNothing)
{
    addProject(QStringLiteral("Musterstadt"));
    // Without its memo file.
    writePed(QStringLiteral("C:\\IN\\Ohne.PED"), {project(QStringLiteral("Eins"), QStringLiteral("C:\\A\\"))});
    QFile::remove(host("IN/Ohne.FPT"));
    // Garbage under both names; a header whose record count runs past the end.
    ASSERT_TRUE(writeHostFile(host("IN/Kaputt.PED"), QByteArray("\x03\x7b\x01\x01garbage", 11)));
    // A memo file is present, so the complaint has to be about the table and not about a missing
    // companion.
    ASSERT_TRUE(writeHostFile(host("IN/Kaputt.FPT"), QByteArray(512, '\0')));
    writePed(QStringLiteral("C:\\IN\\Kurz.PED"), {project(QStringLiteral("Eins"), QStringLiteral("C:\\A\\")),
                                                   project(QStringLiteral("Zwei"), QStringLiteral("C:\\B\\"))});
    const QByteArray whole = readHostFile(host("IN/Kurz.PED"));
    ASSERT_TRUE(writeHostFile(host("IN/Kurz.PED"), whole.left(whole.size() - 300)));
    // Memo texts that point past the end of their file.
    writePed(QStringLiteral("C:\\IN\\Memo.PED"),
             {project(QStringLiteral("Eins"), QStringLiteral("C:\\A\\"), QString(300, QLatin1Char('m')))});
    const QByteArray memo = readHostFile(host("IN/Memo.FPT"));
    // Guards the cut that follows: with 512 bytes or fewer, left(512) would change nothing and the
    // case would test an intact file.
    ASSERT_GT(memo.size(), 512);
    ASSERT_TRUE(writeHostFile(host("IN/Memo.FPT"), memo.left(512)));
    // An archive with a name that climbs out of its folder.
    writePed(QStringLiteral("C:\\IN\\Gut.PED"), {project(QStringLiteral("Eins"), QStringLiteral("C:\\A\\"))});
    {
        // libzip gets these buffers without copying them and reads them only in zip_close, so both
        // arrays must live until then. The last argument 0 leaves their memory to the arrays.
        const QByteArray dbf = readHostFile(host("IN/Gut.PED"));
        const QByteArray fpt = readHostFile(host("IN/Gut.FPT"));
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(host("IN/Boese.PED")).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_TRUE(z);
        zip_file_add(z, "PROJEKTE.DBF", zip_source_buffer(z, dbf.constData(), zip_uint64_t(dbf.size()), 0), 0);
        zip_file_add(z, "PROJEKTE.FPT", zip_source_buffer(z, fpt.constData(), zip_uint64_t(fpt.size()), 0), 0);
        // The two entries before it are good, so the archive is refused because of this one alone,
        // and as a whole instead of being read without it.
        zip_file_add(z, "../Boese.DBF", zip_source_buffer(z, dbf.constData(), zip_uint64_t(dbf.size()), 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    // An archive cut short.
    ASSERT_TRUE(zip::createArchive(host("IN/Halb.PED"), {host("IN/Gut.PED"), host("IN/Gut.FPT")}));
    const QByteArray zipped = readHostFile(host("IN/Halb.PED"));
    // A zip archive keeps its directory at the end, so the first half still begins like an archive
    // but has lost its list of entries.
    ASSERT_TRUE(writeHostFile(host("IN/Halb.PED"), zipped.left(zipped.size() / 2)));

    const QString cannot = QStringLiteral("Ich kann die Daten nicht importieren!\r\n");
    const QString damaged = QStringLiteral(" ist beschädigt oder keine Projekt-Export-Datei.\r\nEs wurde nichts importiert.");
    const struct {
        const char* file;
        QString message;
    } cases[] = {
        {"C:\\IN\\Ohne.PED", cannot + QStringLiteral("Die Datei C:\\IN\\Ohne.FPT\r\nist nicht vorhanden. Bitte beachten "
                                                     "Sie, dass beim Export der Daten auch diese Datei mitgeliefert wird!")},
        {"C:\\IN\\Kaputt.PED", cannot + QStringLiteral("Die Datei C:\\IN\\Kaputt.PED") + damaged},
        {"C:\\IN\\Kurz.PED", cannot + QStringLiteral("Die Datei C:\\IN\\Kurz.PED") + damaged},
        {"C:\\IN\\Memo.PED", cannot + QStringLiteral("Die Datei C:\\IN\\Memo.PED") + damaged},
        {"C:\\IN\\Boese.PED",
         cannot + QStringLiteral("Die Datei C:\\IN\\Boese.PED enthält den unzulässigen Eintrag \"../Boese.DBF\".\r\n"
                                 "Es werden nur Einträge ohne Verzeichnisangaben gelesen. Es wurde nichts importiert.")},
        {"C:\\IN\\Halb.PED", cannot + QStringLiteral("Die Datei C:\\IN\\Halb.PED") + damaged},
    };
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    // Taken after the explorer has opened, so that only the imports can account for a difference.
    const QByteArray before = projectFiles();
    const QStringList inBefore = QDir(host("IN")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ui::TestResponder ui;
        ui.expectOpenFile(kImport, QString::fromLatin1(c.file));
        ui.expectMessage(kImport, c.message);
        e->IMPORTPROJECTS();
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).value(0).boxType, ui::mb::ICONWARNING);
        EXPECT_EQ(projectFiles(), before);
        // Also shows that neither an unpacked table nor a temporary folder stays beside the
        // source.
        EXPECT_EQ(QDir(host("IN")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), inBefore);
        // Seen from C:\IN\, the entry "../Boese.DBF" would land here, in the root of the drive.
        EXPECT_FALSE(QFileInfo::exists(host("Boese.DBF")));
    }
    // The archive form that the export writes is read, by the same import.
    ASSERT_TRUE(QFile::copy(host("IN/Gut.PED"), host("QUELLE/PROJEKTE.DBF")) || (QDir().mkpath(host("QUELLE"))
                && QFile::copy(host("IN/Gut.PED"), host("QUELLE/PROJEKTE.DBF"))));
    // The copies are renamed to PROJEKTE so that the archive holds the same names as one written
    // by the export.
    ASSERT_TRUE(QFile::copy(host("IN/Gut.FPT"), host("QUELLE/PROJEKTE.FPT")));
    ASSERT_TRUE(zip::createArchive(host("IN/Ganz.PED"), {host("QUELLE/PROJEKTE.DBF"), host("QUELLE/PROJEKTE.FPT")}));
    {
        ui::TestResponder ui;
        ui.expectOpenFile(kImport, QStringLiteral("C:\\IN\\Ganz.PED"));
        e->IMPORTPROJECTS();
    }
    // "Eins" is also the project in most of the damaged files. It appears once and under its plain
    // name, so none of them had left a record behind.
    EXPECT_EQ(names(projects()), QStringList({QStringLiteral("Musterstadt"), QStringLiteral("Eins")}));
}

// The import has to find a free name each time: first the plain name, then the name with the day,
// then that with a counter. A name counts as taken when its folded key is taken, not only when the
// spelling is the same.
TEST_F(ProjectTransferTest, OneExportImportedThreeTimesOnOneDayGivesThreeProjectsEachWithItsOwnRecord)
{
    const QString name = QStringLiteral("Bebauungsplan Am Mühlbach");
    writePed(QStringLiteral("C:\\EXPORT\\Muehlbach.PED"), {project(name, QStringLiteral("C:\\EXPORT\\"))});
    // A project that folds to another name's key is the same project for the windows.
    addProject(QStringLiteral("BEBAUUNGSPLAN_AM_MUEHLBACH (") + today() + QStringLiteral(") 2"));
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    const QString question = QStringLiteral("Das Projekt ") + name + QStringLiteral(" ist bereits in Ihrer Projektliste enthalten. ");
    for (int i = 0; i < 3; ++i) {
        ui::TestResponder ui;
        ui.expectOpenFile(kImport, QStringLiteral("C:\\EXPORT\\Muehlbach.PED"));
        // The first run asks nothing, because the project added by hand carries a date and a
        // number and so does not match the plain name.
        if (i > 0)
            ui.expectMessageContaining(kImport, question, YES);
        e->IMPORTPROJECTS();
    }
    const QString dated = name + QStringLiteral(" (") + today() + QStringLiteral(")");
    // The counter jumps to 3. The number 2 would be next, but "BEBAUUNGSPLAN_AM_MUEHLBACH (...) 2"
    // folds to the same key, with Ü as UE and blanks as underscores.
    const QStringList imported = {name, dated, dated + QStringLiteral(" 3")};
    // The first record is the project added by hand, so the imported ones start at index 1.
    EXPECT_EQ(names(projects()).mid(1), imported);
    // The three imports and the project added by hand.
    EXPECT_EQ(e->treeItem(QStringLiteral("PROJEKT"))->childCount(), 4);
    closeExplorer(e);

    // Each opens in its own window and keeps its own description.
    for (const QString& project : imported) {
        SCOPED_TRACE(project.toStdString());
        ui::TestResponder ui;
        // Each project is opened by its full name. If two of the names led to one record, a later
        // description would overwrite an earlier one.
        main->DATEIPROJEKTBEARBEITEN(project);
        shell::WDTAPM* window = windowOf(project);
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->infoPage());
        ui.setControl(window->infoPage(), QStringLiteral("INFO"), QStringLiteral("Beschreibung von ") + project);
        window->infoPage()->PB_CHANGEINFO();
    }
    // Read only after all three descriptions are written, so that an overwritten one would be
    // noticed.
    const QList<Record> now = projects();
    ASSERT_EQ(now.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text(now.at(i + 1), "INFO"), QStringLiteral("Beschreibung von ") + imported.at(i));
}

// Unusable names do not stop the import. The empty name and the one of two blanks count as
// missing; the line break and the tab count as control characters. That makes 2 and 2, the 4
// records of the message.
TEST_F(ProjectTransferTest, TheClosingMessageCountsTheRecordsLeftOutForTheirNames)
{
    writePed(QStringLiteral("C:\\EXPORT\\Namen.PED"),
             {project(QStringLiteral("Gut"), QStringLiteral("C:\\A\\")), project(QString(), QStringLiteral("C:\\B\\")),
              project(QStringLiteral("  "), QStringLiteral("C:\\C\\")),
              project(QStringLiteral("Zeile\r\n[ALLGEMEIN]"), QStringLiteral("C:\\D\\")),
              project(QStringLiteral("Tab\tName"), QStringLiteral("C:\\E\\"))});
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    {
        ui::TestResponder ui;
        ui.expectOpenFile(kImport, QStringLiteral("C:\\EXPORT\\Namen.PED"));
        // Only reasons that occurred get a line. No name in the source is too long, so the length
        // appears only in the closing advice.
        ui.expectMessage(kImport,
                         QStringLiteral("Ich habe 1 Projekt importiert.\r\n"
                                        "4 Datensätze der Datei C:\\EXPORT\\Namen.PED habe ich nicht importiert:\r\n"
                                        "- 2 Datensätze ohne Projektnamen\r\n"
                                        "- 2 Datensätze mit Steuerzeichen (z.B. Zeilenumbrüchen) im Projektnamen\r\n"
                                        "Bitte beachten Sie, dass ein Projektname nicht leer sein darf, in einer Zeile "
                                        "stehen muss und höchstens 200 Zeichen lang sein darf."));
        e->IMPORTPROJECTS();
        // The box is a warning although one project was imported, because records were left out.
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).value(0).boxType, ui::mb::ICONWARNING);
    }
    EXPECT_EQ(names(projects()), QStringList{QStringLiteral("Gut")});
    // An import that leaves nothing out ends without a message.
    writePed(QStringLiteral("C:\\EXPORT\\Gut.PED"), {project(QStringLiteral("Besser"), QStringLiteral("C:\\F\\"))});
    {
        ui::TestResponder ui;
        ui.expectOpenFile(kImport, QStringLiteral("C:\\EXPORT\\Gut.PED"));
        e->IMPORTPROJECTS();
    }
    EXPECT_EQ(names(projects()), QStringList({QStringLiteral("Gut"), QStringLiteral("Besser")}));
}

// Only a dot in the file's own name counts. Cutting "D:\Daten.2002\x" at the last dot of the whole
// path would leave "D:\Daten"; here it stays whole, and "x.alt.DBF" loses just ".DBF".
TEST(ProjectTransferNames, TheBaseNameLosesOnlyTheLastExtension)
{
    EXPECT_EQ(shell::IMPORTBASENAME(QStringLiteral("D:\\Daten.2002\\x.PED")), QStringLiteral("D:\\Daten.2002\\x"));
    EXPECT_EQ(shell::IMPORTBASENAME(QStringLiteral("D:\\Daten.2002\\x.alt.DBF")), QStringLiteral("D:\\Daten.2002\\x.alt"));
    EXPECT_EQ(shell::IMPORTBASENAME(QStringLiteral("D:\\Daten.2002\\x")), QStringLiteral("D:\\Daten.2002\\x"));
}

} // namespace
} // namespace orbi::test
