// Profile export and import of the profile manager: both forms there and back, the questions of
// the export, and export files that must be refused with nothing written. Also the copy and the
// deletion of a profile where they touch files.
#include "core/services.h"

#include "catalogue/catalogueRecord.h"
#include "core/dbzaehler.h"
#include "core/errorsystem.h"
#include "core/funApp.h"
#include "catalogue/demoupdate.h"
#include "catalogue/standardTable.h"
#include "catalogue/updateobjektdbs.h"
#include "catalogue_pages/wdtaobjprof.h"

#include "child_test.h"
#include "held_lock.h"
#include "immutable_file.h"
#include "installation.h"
#include "small_filesystem.h"
#include "test_support.h"

#include "maker/catalogueservers.h"
#include "maker/registry_functions.h"
#include "maker/tablebeside.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/text/cp1252.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"
#include "platform/zip/ziparchive.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <zip.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace {

using namespace orbi;
using namespace orbi::catalogue_pages;
using ui::id::CANCEL;
using ui::id::NO;
using ui::id::YES;

const QString kExportCaption = QStringLiteral("Objekprofil exportieren");
const QString kExportTitle = QStringLiteral("Objektprofil exportieren");
const QString kImportTitle = QStringLiteral("Objektdaten importieren");

// A record as compared here: every field's trimmed text.
using Record = QMap<QString, QString>;

QList<Record> recordsOf(const QString& host)
{
    xbase::OpenOptions o;
    o.readOnly = true;
    o.openProductionIndex = false;
    auto t = xbase::Table::open(host, o);
    QList<Record> out;
    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        if (t->deleted())
            continue;
        Record rec;
        for (int i = 0; i < t->fieldCount(); ++i)
            rec.insert(t->fieldName(i), t->fieldGet(i).toString().trimmed());
        out << rec;
    }
    return out;
}

class ProfileTransferTest : public test::InstallationTest {
protected:
    void SetUp() override
    {
        InstallationTest::SetUp();
        xbase::Table::setHideDeleted(true);
        QString error;
        ASSERT_TRUE(catalogue::WRITEDEMOCATALOGUE(host("PLANUNG/DBK"), nullptr, &error)) << error.toStdString();
        ASSERT_TRUE(vfs::makePath(QStringLiteral("C:\\EXPORT\\")));
        overrides().patch(core::services(), [this](core::Services& s) { s.statusText = [this](const QString& t) { status = t; }; });
        overrides().set(WDTAOBJEKTPROFIL::catalogueServerNotifier(), [](const QString&) {});
        // The unpacked archives go into a temporary folder of this installation.
        const QByteArray tmp = qgetenv("TMPDIR");
        overrides().onEnd([tmp] {
            if (tmp.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", tmp);
        });
        ASSERT_TRUE(QDir().mkpath(host("TMP")));
        qputenv("TMPDIR", QFile::encodeName(host("TMP")));
        owner = std::make_unique<QMainWindow>();
        window = new WDTAOBJEKTPROFIL(owner.get());
        // A profile with a memo text to carry.
        const QString standard = fileOf(QStringLiteral("Standard"));
        maker::DBOBJVERW table(maker::WORKTABLEPATH(standard));
        ASSERT_TRUE(table.SEEKCODE(QStringLiteral("01100")));
        table.FIELDPUT(catalogue::field::LEGSATZUNG, QStringLiteral("Satzungstext\r\nzweite Zeile"));
        ASSERT_TRUE(table.SAVERECORD());
        table.CLOSE();
    }
    void TearDown() override
    {
        delete window.data();
        owner.reset();
    }

    QString dbk(const QString& name) const { return host("PLANUNG/DBK/") + name; }
    QString fileOf(const QString& name) const
    {
        for (int i = 0; i < window->list()->count(); ++i)
            if (window->list()->item(i)->text() == name)
                return window->list()->item(i)->data(Qt::UserRole).toString();
        return {};
    }
    QStringList entries() const
    {
        QStringList names;
        for (int i = 0; i < window->list()->count(); ++i)
            names << window->list()->item(i)->text();
        return names;
    }
    QString hostOf(const QString& virtualPath) const { return vfs::toHost(virtualPath).value_or(QString()); }
    static void setEdition(const QString& edition)
    {
        maker::RegistryWrite(QStringLiteral("LM"), maker::kProductKey, QStringLiteral("version"), edition);
    }
    QList<Record> profileRecords(const QString& name) const { return recordsOf(dbk(fileOf(name) + ".DBF")); }
    // Everything the work directory and the temporary folder hold, and the profile list's records.
    QStringList installationState() const
    {
        QStringList state = QDir(dbk("")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        state << QDir(host("TMP")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        xbase::OpenOptions o;
        o.readOnly = true;
        state << QString::number(xbase::Table::open(dbk("OBJPROF.DBF"), o)->recCount());
        return state;
    }

    // The marked profile's export, confirmed as it goes.
    void exportMarked(ui::TestResponder& ui, const QString& file, int filter = 1)
    {
        ui.expectSaveFile(kExportCaption, file, filter);
        window->PBEXPORT();
    }
    void importFile(ui::TestResponder& ui, const QString& file)
    {
        ui.expectOpenFile(kImportTitle, file);
        window->PBIMPORT();
    }

    // An archive written with libzip directly: members (name, bytes), optionally one stored as a
    // symbolic link.
    QString craft(const QString& virtualPath, const QList<QPair<QByteArray, QByteArray>>& members, int linkAt = -1)
    {
        const QString archive = hostOf(virtualPath);
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        EXPECT_TRUE(z) << code;
        for (const auto& [name, data] : members) {
            zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
            const zip_int64_t index = zip_file_add(z, name.constData(), s, ZIP_FL_ENC_GUESS);
            EXPECT_GE(index, 0);
            if (index == linkAt)
                zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        }
        EXPECT_EQ(zip_close(z), 0);
        return virtualPath;
    }
    static QByteArray bytesOf(const QString& host)
    {
        QFile f(host);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<QMainWindow> owner;
    QPointer<WDTAOBJEKTPROFIL> window;
    QString status;
};

TEST_F(ProfileTransferTest, TheTableFormGoesThereAndBack)
{
    const QList<Record> standard = profileRecords(QStringLiteral("Standard"));
    ASSERT_GT(standard.size(), 100);
    ui::TestResponder ui;
    ui.expectMessage(kExportTitle,
                     QStringLiteral("Die Datei C:\\EXPORT\\Standard.OED wurde erstellt.\r\nBitte beachten Sie, dass Sie bei "
                                    "der Weitergabe Ihres \r\nObjektprofils folgende Dateien berücksichtigen "
                                    "müssen:\r\n\r\nC:\\EXPORT\\Standard.OED und \r\nC:\\EXPORT\\Standard.FPT"));
    exportMarked(ui, QStringLiteral("C:\\EXPORT\\Standard.OED"));
    EXPECT_EQ(recordsOf(hostOf(QStringLiteral("C:\\EXPORT\\Standard.OED"))), standard);
    EXPECT_TRUE(QFileInfo::exists(hostOf(QStringLiteral("C:\\EXPORT\\Standard.FPT"))));
    EXPECT_EQ(vfs::currentDirectory(), QStringLiteral("\\PLANUNG\\DBK\\"));

    // The name is taken: extended with digits, announced; the description names the day.
    ui.expectMessage(QStringLiteral("Neues Objektprofil"),
                     QStringLiteral("Der von Ihnen eingegebene Name ist bereits vorhanden!\r\nIch ändere den Namen zu Standard1"));
    importFile(ui, QStringLiteral("C:\\EXPORT\\Standard.OED"));
    ASSERT_TRUE(entries().contains(QStringLiteral("Standard1")));
    const QString file = fileOf(QStringLiteral("Standard1"));
    EXPECT_EQ(status, file + QStringLiteral(" wurde erzeugt!"));
    EXPECT_EQ(profileRecords(QStringLiteral("Standard1")), standard);
    maker::DBOBJPROF list;
    ASSERT_TRUE(list.LOCATEPROFILE(QStringLiteral("Standard1")));
    EXPECT_EQ(list.FIELDGET(QStringLiteral("INFO")).toString(),
              QStringLiteral("Standard (importiert am ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))
                  + QStringLiteral(")"));
    // The new profile's table opens as a catalogue table in its order.
    maker::DBOBJVERW table(maker::WORKTABLEPATH(file));
    EXPECT_TRUE(table.USED());
    EXPECT_EQ(table.ORDERNAME(), maker::kCatalogueOrder);
}

TEST_F(ProfileTransferTest, TheEditionDravelOffersTheArchiveFormFirst)
{
    setEdition(QStringLiteral("dravel"));
    const QList<Record> standard = profileRecords(QStringLiteral("Standard"));
    const QString file = fileOf(QStringLiteral("Standard"));
    ui::TestResponder ui;
    ui.expectMessage(kExportTitle, QStringLiteral("Ich habe das Objektprofil in die Datei C:\\EXPORT\\Archiv.OED exportiert."));
    exportMarked(ui, QStringLiteral("C:\\EXPORT\\Archiv"), 1);
    const auto listed = zip::entries(hostOf(QStringLiteral("C:\\EXPORT\\Archiv.OED")));
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 2);
    EXPECT_EQ(listed->at(0).name, file + QStringLiteral(".DBF"));
    EXPECT_EQ(listed->at(1).name, file + QStringLiteral(".FPT"));
    // the request offered both forms
    const QList<ui::Interaction> dialogs = ui.journal(ui::InteractionKind::SaveFile);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first().text, QStringLiteral("Standard.OED"));

    importFile(ui, QStringLiteral("C:\\EXPORT\\Archiv.OED"));
    EXPECT_EQ(profileRecords(QStringLiteral("Archiv")), standard);
    EXPECT_TRUE(QDir(host("TMP")).isEmpty()) << "the unpacked files go";

    // The second filter writes the table form.
    ui.expectMessageContaining(kExportTitle, QStringLiteral("wurde erstellt."));
    exportMarked(ui, QStringLiteral("C:\\EXPORT\\Zelvi.OED"), 2);
    EXPECT_FALSE(zip::looksLikeArchive(hostOf(QStringLiteral("C:\\EXPORT\\Zelvi.OED"))));
    EXPECT_EQ(recordsOf(hostOf(QStringLiteral("C:\\EXPORT\\Zelvi.OED"))), standard);
}

// An export the system refuses to write, in both forms (the archive and the table with its memo
// file): a file size limit, and a full disk of a file system of its own. One box says it in the
// planner's words with the reason and the file the planner chose, never a temporary folder; it is
// logged as "Schreibfehler" with its report; nothing is left; the same command works once the
// cause is gone.
TEST_F(ProfileTransferTest, AnExportTheSystemRefusesIsSaidInGermanNamingTheChosenFile)
{
    writeIni("[System]\r\nLogging=1\r\n");
    core::INITGLOBALS();
    setEdition(QStringLiteral("Dravel"));
    const QString log = dbk(core::COMPUTERNAME() + QStringLiteral(".LOG"));
    const QString report = host("PLANUNG/USR/FEHLER.TXT");
    const struct {
        const char* form;
        int filter;
        const char* done;
    } forms[] = {{"archive", 1, "exportiert."}, {"table", 2, "wurde erstellt."}};
    ASSERT_TRUE(QFileInfo(report).size() < 4096);
    // The export to `target` with its cause of refusal; the boxes it showed, then the same
    // export's boxes once the cause is gone, then what the folder holds, apart by "\n===\n".
    const auto refusedThenDone = [&](const QString& target, int filter, const std::function<void()>& cause,
                                     const std::function<void()>& gone) {
        const auto boxes = [](ui::TestResponder& ui) {
            QStringList texts;
            for (const ui::Interaction& i : ui.journal(ui::InteractionKind::MessageBox))
                texts << i.text;
            return texts.join(QStringLiteral("\n---\n"));
        };
        QString out;
        {
            ui::TestResponder ui;
            ui.expectMessageContaining(kExportTitle, QStringLiteral("Ich konnte die Datei ") + target + QStringLiteral(" nicht schreiben!"));
            cause();
            exportMarked(ui, target, filter);
            gone();
            out += boxes(ui) + QStringLiteral("\n===\n");
            out += QDir(hostOf(vfs::directoryOf(target))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ');
        }
        ui::TestResponder ui;
        ui.expectMessageContaining(kExportTitle, QString());
        exportMarked(ui, target, filter);
        out += QStringLiteral("\n===\n") + boxes(ui);
        return out;
    };
    const auto expectSaid = [&](const QString& said, const QString& target, const QString& reason, const QString& done) {
        const QStringList parts = said.split(QStringLiteral("\n===\n"));
        ASSERT_EQ(parts.size(), 3) << said.toStdString();
        const QString& box = parts.at(0);
        EXPECT_TRUE(box.startsWith(QStringLiteral("Ich konnte die Datei ") + target + QStringLiteral(" nicht schreiben!\n")))
            << box.toStdString();
        EXPECT_TRUE(box.contains(reason)) << box.toStdString();
        // the file the planner chose, or its memo file beside it
        EXPECT_TRUE(box.contains(QStringLiteral("\nDatei: ") + target.left(target.size() - 3))) << box.toStdString();
        for (const char* foreign : {".xbase-", ".table-", ".tmp-", "/", "error", "Write"})
            EXPECT_FALSE(box.contains(QString::fromLatin1(foreign))) << foreign << ": " << box.toStdString();
        EXPECT_EQ(parts.at(1), QString()) << "nothing is left";
        EXPECT_TRUE(parts.at(2).contains(done)) << parts.at(2).toStdString();
    };

    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        // A file size limit: the file may not grow past 16 KiB (the archive of a profile is
        // smaller than that; the log and the report stay below it).
        if (form.filter == 2) {
            SCOPED_TRACE("file size limit");
            ASSERT_LT(QFileInfo(log).size(), 8192);
            ASSERT_TRUE(vfs::makePath(QStringLiteral("C:\\GRENZE\\")));
            std::optional<test::FileSizeLimit> limit;
            const QString said = refusedThenDone(
                QStringLiteral("C:\\GRENZE\\L5.OED"), form.filter, [&] { limit.emplace(rlim_t(16384)); }, [&] { limit.reset(); });
            expectSaid(said, QStringLiteral("C:\\GRENZE\\L5.OED"), QStringLiteral("(die Datei wird zu groß)"),
                       QString::fromLatin1(form.done));
            QDir(hostOf(QStringLiteral("C:\\GRENZE\\"))).removeRecursively();
        }
        // A full disk: a file system of its own, filled up.
        {
            SCOPED_TRACE("full disk");
            ASSERT_TRUE(vfs::makePath(QStringLiteral("C:\\VOLL\\")));
            const QString at = hostOf(QStringLiteral("C:\\VOLL"));
            const std::optional<QString> said = test::onSmallFileSystem(at, 4096, [&] {
                return refusedThenDone(
                    QStringLiteral("C:\\VOLL\\EXF.OED"), form.filter, [&] { test::fillDisk(at + QStringLiteral("/fuellung")); },
                    [&] { QFile::remove(at + QStringLiteral("/fuellung")); });
            });
            if (said)
                expectSaid(*said, QStringLiteral("C:\\VOLL\\EXF.OED"), QStringLiteral("(der Datenträger ist voll)"),
                           QString::fromLatin1(form.done));
            else
                std::cout << "left out: a full disk (this machine gives no file system of its own)\n";
        }
    }
    // Said as every write error is: the log's line and the report for support.
    const QString logText = text::fromCp1252(test::readHostFile(log));
    EXPECT_TRUE(logText.contains(QStringLiteral("Schreibfehler: Subsystem: DBFCDX, Fehlerklasse: 24 (Schreibfehler)")))
        << logText.toStdString();
    EXPECT_TRUE(logText.contains(QStringLiteral("Betriebssystem-Fehler: 27"))) << "EFBIG";
    const QString reportText = text::fromCp1252(test::readHostFile(report));
    EXPECT_TRUE(reportText.contains(QStringLiteral("---- Schreibfehler auf "))) << reportText.toStdString();
    EXPECT_TRUE(reportText.contains(QStringLiteral("Datei: C:\\GRENZE\\L5."))) << reportText.toStdString();
    EXPECT_TRUE(reportText.contains(QStringLiteral("Schritt: Objektprofil exportieren"))
                || reportText.contains(QStringLiteral("Vorgang: Objektprofil exportieren")))
        << reportText.toStdString();
}

TEST_F(ProfileTransferTest, AnExistingTargetIsReplacedOnlyWhenTheUserSaysSo)
{
    const QString target = hostOf(QStringLiteral("C:\\EXPORT\\Da.OED"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alt");
    }
    const QString question = QStringLiteral("Dieser Ordner enthält bereits eine Datei namens C:\\EXPORT\\Da.OED.\r\nSoll die "
                                            "vorhandene Datei ersetzt werden?");
    ui::TestResponder ui;
    // "Nein": the dialog comes back; there the user cancels.
    ui.expectSaveFile(kExportCaption, QStringLiteral("C:\\EXPORT\\Da.OED"));
    ui.expectMessage(kExportTitle, question, NO);
    ui.expectSaveFile(kExportCaption, std::nullopt);
    window->PBEXPORT();
    // "Abbrechen": nothing is written.
    ui.expectSaveFile(kExportCaption, QStringLiteral("C:\\EXPORT\\Da.OED"));
    ui.expectMessage(kExportTitle, question, CANCEL);
    window->PBEXPORT();
    EXPECT_EQ(bytesOf(target), QByteArray("alt"));
    // "Ja": replaced.
    ui.expectSaveFile(kExportCaption, QStringLiteral("C:\\EXPORT\\Da.OED"));
    ui.expectMessage(kExportTitle, question, YES);
    ui.expectMessageContaining(kExportTitle, QStringLiteral("wurde erstellt."));
    window->PBEXPORT();
    EXPECT_EQ(recordsOf(target).size(), profileRecords(QStringLiteral("Standard")).size());
}

TEST_F(ProfileTransferTest, AnExportOntoTheProfilesOwnFilesIsRefused)
{
    setEdition(QStringLiteral("Dravel"));
    const QString file = fileOf(QStringLiteral("Standard"));
    const QByteArray table = bytesOf(dbk(file + ".DBF"));
    const QByteArray memo = bytesOf(dbk(file + ".FPT"));
    struct Case {
        QString target;
        int filter;
    };
    const QList<Case> cases = {
        {QStringLiteral("C:\\PLANUNG\\DBK\\") + file + QStringLiteral(".DBF"), 1},
        {QStringLiteral("C:\\PLANUNG\\DBK\\") + file + QStringLiteral(".FPT"), 1},
        {QStringLiteral("C:\\PLANUNG\\DBK\\") + file.toLower() + QStringLiteral(".dbf"), 2},
        // its memo file would be the profile's
        {QStringLiteral("C:\\PLANUNG\\DBK\\") + file + QStringLiteral(".OED"), 2},
        // the memo file of the standard table
        {QStringLiteral("C:\\PLANUNG\\DBK\\OPNT.OED"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        ui::TestResponder ui;
        ui.expectSaveFile(kExportCaption, c.target, c.filter);
        ui.expectMessageContaining(kExportTitle, QStringLiteral("Bitte wählen Sie einen anderen Namen oder Ordner."));
        ui.expectSaveFile(kExportCaption, std::nullopt);
        window->PBEXPORT();
    }
    EXPECT_EQ(bytesOf(dbk(file + ".DBF")), table);
    EXPECT_EQ(bytesOf(dbk(file + ".FPT")), memo);
    EXPECT_FALSE(QFile::exists(dbk(file + ".OED")));
}

TEST_F(ProfileTransferTest, AFailedArchiveWriteIsToldAndLeavesNothing)
{
    setEdition(QStringLiteral("Dravel"));
    ui::TestResponder ui;
    ui.expectMessageContaining(kExportTitle, QStringLiteral("Ich konnte die Datei C:\\EXPORT\\NICHTDA\\X.OED nicht schreiben!"));
    exportMarked(ui, QStringLiteral("C:\\EXPORT\\NICHTDA\\X.OED"), 1);
    EXPECT_TRUE(QDir(hostOf(QStringLiteral("C:\\EXPORT\\"))).isEmpty());
}

TEST_F(ProfileTransferTest, ATableWithoutItsMemoFileOrWithAnUpperCaseOneAndALowerCaseNameAreImported)
{
    ui::TestResponder ui;
    ui.expectMessageContaining(kExportTitle, QStringLiteral("wurde erstellt."));
    exportMarked(ui, QStringLiteral("C:\\EXPORT\\profil.oed"));
    ASSERT_TRUE(QFile::remove(hostOf(QStringLiteral("C:\\EXPORT\\profil.FPT"))));
    importFile(ui, QStringLiteral("C:\\EXPORT\\profil.oed"));
    // nothing is written beside it; the extension in lower case stays in the name
    EXPECT_FALSE(QFileInfo::exists(hostOf(QStringLiteral("C:\\EXPORT\\PROFIL.FPT"))));
    EXPECT_TRUE(QDir(host("TMP")).isEmpty());
    ASSERT_TRUE(entries().contains(QStringLiteral("profil.oed"))) << status.toStdString();
    const QList<Record> imported = profileRecords(QStringLiteral("profil.oed"));
    EXPECT_EQ(imported.size(), profileRecords(QStringLiteral("Standard")).size());
    for (const Record& r : imported)
        EXPECT_TRUE(r.value(catalogue::field::LEGSATZUNG).isEmpty());

    // A memo file spelt in capitals, as Windows may have written it, is found and read.
    ASSERT_TRUE(window->markEntry(QStringLiteral("Standard")));
    ui.expectMessageContaining(kExportTitle, QStringLiteral("wurde erstellt."));
    exportMarked(ui, QStringLiteral("C:\\EXPORT\\zweites.OED"));
    ASSERT_TRUE(QFile::rename(hostOf(QStringLiteral("C:\\EXPORT\\zweites.FPT")), host("EXPORT/ZWEITES.FPT")));
    importFile(ui, QStringLiteral("C:\\EXPORT\\zweites.OED"));
    ASSERT_TRUE(entries().contains(QStringLiteral("zweites"))) << status.toStdString();
    EXPECT_TRUE(profileRecords(QStringLiteral("zweites")) == profileRecords(QStringLiteral("Standard")));
    EXPECT_TRUE(QDir(host("TMP")).isEmpty());
}

TEST_F(ProfileTransferTest, NamesTypedWithoutExtensionInTheDialogsGetOED)
{
    const QString typed = hostOf(QStringLiteral("C:\\EXPORT\\Meins"));
    ui::TestResponder ui;
    ui.expectTypedFile(ui::InteractionKind::SaveFile, kExportCaption, typed);
    ui.expectMessageContaining(kExportTitle, QStringLiteral("Die Datei C:\\EXPORT\\Meins.OED wurde erstellt."));
    window->PBEXPORT();
    EXPECT_TRUE(QFileInfo::exists(hostOf(QStringLiteral("C:\\EXPORT\\Meins.FPT"))));
    // The same name again: the export's own question, once, about the file with its extension.
    ui.expectTypedFile(ui::InteractionKind::SaveFile, kExportCaption, typed);
    ui.expectMessageContaining(kExportTitle, QStringLiteral("Datei namens C:\\EXPORT\\Meins.OED."), ui::id::CANCEL);
    window->PBEXPORT();
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 2);

    // Typed in lower case, the export is found; a name that exists in no form is said so.
    ui.expectTypedFile(ui::InteractionKind::OpenFile, kImportTitle, hostOf(QStringLiteral("C:\\EXPORT\\nix")));
    ui.expectMessageContaining(kImportTitle, QStringLiteral("nix"));
    window->PBIMPORT();
    ui.expectTypedFile(ui::InteractionKind::OpenFile, kImportTitle, hostOf(QStringLiteral("C:\\EXPORT\\meins")));
    window->PBIMPORT();
    ASSERT_TRUE(entries().contains(QStringLiteral("Meins"))) << entries().join(", ").toStdString();
    EXPECT_TRUE(profileRecords(QStringLiteral("Meins")) == profileRecords(QStringLiteral("Standard")));
}

TEST_F(ProfileTransferTest, HostileOrForeignExportFilesAreRefusedWithNothingWritten)
{
    const QString file = fileOf(QStringLiteral("Standard"));
    const QByteArray dbf = bytesOf(dbk(file + ".DBF"));
    const QByteArray fpt = bytesOf(dbk(file + ".FPT"));
    // A table of another kind: no catalogue key fields.
    const QString foreignHost = host("foreign.DBF");
    xbase::Table::create(foreignHost, {{QStringLiteral("CODE_NR"), 'C', 5, 0}, {QStringLiteral("NAME"), 'C', 20, 0}},
                         xbase::Driver::DBFCDX);
    const QByteArray foreign = bytesOf(foreignHost);
    const QByteArray huge(qsizetype(65) << 20, ' ');
    QFile::copy(foreignHost, hostOf(QStringLiteral("C:\\EXPORT\\Fremd.OED")));

    struct Case {
        const char* name;
        QString file;
        const char* reason;
    };
    const QList<Case> cases = {
        {"parent folder",
         craft(QStringLiteral("C:\\EXPORT\\a.OED"), {{"../OPNT0099.DBF", dbf}, {"OPNT0099.FPT", fpt}}),
         "den unzulässigen Eintrag \"../OPNT0099.DBF\""},
        {"absolute name",
         craft(QStringLiteral("C:\\EXPORT\\b.OED"), {{"OPNT0099.DBF", dbf}, {"/tmp/OPNT0099.FPT", fpt}}),
         "den unzulässigen Eintrag \"/tmp/OPNT0099.FPT\""},
        {"drive", craft(QStringLiteral("C:\\EXPORT\\c.OED"), {{"C:OPNT0099.DBF", dbf}, {"OPNT0099.FPT", fpt}}),
         "den unzulässigen Eintrag \"C:OPNT0099.DBF\""},
        {"link", craft(QStringLiteral("C:\\EXPORT\\d.OED"), {{"OPNT0099.DBF", dbf}, {"OPNT0099.FPT", "/etc/passwd"}}, 1),
         "den unzulässigen Eintrag \"OPNT0099.FPT\""},
        {"three entries",
         craft(QStringLiteral("C:\\EXPORT\\e.OED"),
               {{"OPNT0099.DBF", dbf}, {"OPNT0099.FPT", fpt}, {"LIESMICH.TXT", "hallo"}}),
         "nicht genau eine Profiltabelle"},
        {"no table", craft(QStringLiteral("C:\\EXPORT\\f.OED"), {{"A.TXT", "x"}, {"OPNT0099.FPT", fpt}}),
         "nicht genau eine Profiltabelle"},
        {"no key fields", craft(QStringLiteral("C:\\EXPORT\\g.OED"), {{"FREMD.DBF", foreign}, {"FREMD.FPT", fpt}}),
         "es fehlen die Felder TYPUS, USERMOD, OBJ_ID, FLAECHE, MODE und "},
        {"table form without key fields", QStringLiteral("C:\\EXPORT\\Fremd.OED"),
         "es fehlen die Felder TYPUS, USERMOD, OBJ_ID, FLAECHE, MODE und "},
        {"damaged archive", craft(QStringLiteral("C:\\EXPORT\\h.OED"), {{"OPNT0099.DBF", dbf}, {"OPNT0099.FPT", fpt}}),
         "beschädigt"},
        // a few hundred KB that unpack to more than any profile: refused before anything is written
        {"larger than a profile", craft(QStringLiteral("C:\\EXPORT\\i.OED"), {{"OPNT0099.DBF", dbf}, {"OPNT0099.FPT", huge}}),
         "größer, als ein Objektprofil sein kann"},
    };
    // The damaged archive loses its central directory.
    {
        const QString damaged = hostOf(QStringLiteral("C:\\EXPORT\\h.OED"));
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() - 30);
    }
    const QStringList profilesBefore = entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = installationState();
        ui::TestResponder ui;
        ui.expectMessageContaining(kImportTitle, QString::fromUtf8(c.reason));
        importFile(ui, c.file);
        ASSERT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
        const QString text = ui.journal(ui::InteractionKind::MessageBox).first().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Ich kann die Datei ") + c.file + QStringLiteral(" nicht importieren!")));
        EXPECT_TRUE(text.endsWith(QStringLiteral("Es wurde nichts importiert.")));
        EXPECT_EQ(installationState(), before);
        EXPECT_EQ(entries(), profilesBefore);
        EXPECT_FALSE(QFileInfo::exists(host("OPNT0099.DBF")));
        EXPECT_FALSE(QFileInfo::exists(host("tmp/OPNT0099.FPT")));
    }
}

// A table of the given structure with three records that carry codes only (cut to the code
// field's width); returns the table file's bytes.
QByteArray tableWithCodes(const QString& host, const xbase::Structure& s)
{
    const QString base = host.left(host.size() - 4);
    for (const char* ext : {".DBF", ".FPT", ".CDX"})
        QFile::remove(base + QLatin1String(ext));
    xbase::Table::create(host, s, xbase::Driver::DBFCDX);
    xbase::OpenOptions o;
    o.shared = false;
    auto t = xbase::Table::open(host, o);
    for (const char* code : {"01100", "01200", "02100"}) {
        t->append();
        t->fieldPut(catalogue::field::CODE_NR, QString::fromLatin1(code));
    }
    t->commit();
    t->close();
    QFile f(host);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A table of the catalogue's structure with changes: fields left out, types changed, fields added;
// three records with codes only.
QByteArray catalogueLike(const QString& host, const QStringList& without, const QMap<QString, char>& types,
                         const xbase::Structure& extra = {})
{
    xbase::Structure s;
    for (xbase::FieldDef d : catalogue::CATALOGUESTRUCTURE()) {
        if (without.contains(d.name))
            continue;
        if (types.contains(d.name)) {
            d.type = types.value(d.name);
            d.len = d.type == 'D' ? 8 : d.type == 'M' ? 10 : d.type == 'N' ? std::min(d.len, 10) : d.len;
        }
        s << d;
    }
    s << extra;
    return tableWithCodes(host, s);
}

// Gives the field descriptor named from the name to, in the table file itself: no writer makes
// a table with two fields of one name, but such files are met.
void renameFieldInHeader(const QString& host, const QByteArray& from, const QByteArray& to)
{
    QFile f(host);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray header = f.read(65536);
    for (qsizetype pos = 32; pos + 32 <= header.size() && header.at(pos) != '\x0D'; pos += 32) {
        QByteArray name(header.constData() + pos, 11);
        name.truncate(name.indexOf('\0') < 0 ? 11 : name.indexOf('\0'));
        if (name == from) {
            ASSERT_TRUE(f.seek(pos));
            ASSERT_EQ(f.write(to.leftJustified(11, '\0', true)), 11);
            return;
        }
    }
    FAIL() << "no field " << from.constData();
}

TEST_F(ProfileTransferTest, ATableWithoutTheCataloguesFieldsOrTypesIsRefusedInBothForms)
{
    const QByteArray fpt = bytesOf(dbk(fileOf(QStringLiteral("Standard")) + ".FPT"));
    QStringList allButFour;
    for (const xbase::FieldDef& d : catalogue::CATALOGUESTRUCTURE())
        if (!QStringList{"CODE_NR", "TYPUS", "FLAECHE", "MODE"}.contains(d.name))
            allButFour << d.name;
    const QMap<QString, char> otherTypes{{"TYPUS", 'N'}, {"FLAECHE", 'D'}, {"MODE", 'M'}};
    const QString missingFour = QStringLiteral("es fehlen die Felder USERMOD, OBJ_ID, MITSYMB, INSEL_KENN, DARST_N_SW und %1 weitere")
                                    .arg(allButFour.size() - 3 - 5); // ALT_CODE and the stencil fields may be missing
    const QString wrongTypes = QStringLiteral("falsche Feldtypen bei TYPUS (Numerisch statt Zeichen), FLAECHE (Datum statt "
                                              "Numerisch), MODE (Memo statt Zeichen)");
    struct Case {
        const char* name;
        QStringList without;
        QMap<QString, char> types;
        QString reason;
    };
    const QList<Case> cases = {
        {"four fields", allButFour, {}, missingFour + QLatin1Char('.')},
        {"four fields of other types", allButFour, otherTypes, missingFour + QStringLiteral("; ") + wrongTypes + QLatin1Char('.')},
        {"every field, three of other types", {}, otherTypes, wrongTypes + QLatin1Char('.')},
        {"a logical as text", {}, {{"USERMOD", 'C'}}, QStringLiteral("falsche Feldtypen bei USERMOD (Zeichen statt Logisch).")},
    };
    const QStringList profilesBefore = entries();
    for (const Case& c : cases) {
        for (const bool archive : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (archive ? " (archive)" : " (table)"));
            const QString file = QStringLiteral("C:\\EXPORT\\%1.OED").arg(archive ? "Archiv" : "Tabelle");
            const QByteArray dbf = catalogueLike(host("built.DBF"), c.without, c.types);
            if (archive) {
                craft(file, {{"OPNT0099.DBF", dbf}, {"OPNT0099.FPT", fpt}});
            } else {
                QFile::remove(hostOf(file));
                ASSERT_TRUE(QFile::copy(host("built.DBF"), hostOf(file)));
            }
            const QStringList before = installationState();
            ui::TestResponder ui;
            ui.expectMessage(kImportTitle, QStringLiteral("Ich kann die Datei ") + file + QStringLiteral(" nicht importieren!\r\nSie ist "
                                                          "kein Objektprofil: ")
                                               + c.reason + QStringLiteral("\r\nEs wurde nichts importiert."));
            importFile(ui, file);
            EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
            EXPECT_EQ(installationState(), before);
            EXPECT_EQ(entries(), profilesBefore);
            EXPECT_TRUE(status.isEmpty()) << status.toStdString();
        }
    }
}

// The catalogue's fields in their sizes: a field of another length or other decimals, or one
// that stands twice, is refused with its reason before anything is written, in both forms. A
// code field cut to two characters would have merged the standard's objects onto two-character
// codes at the next update; one of 250 characters, or two code fields, failed in the copy
// without a reason.
TEST_F(ProfileTransferTest, AFieldOfAnotherSizeOrAFieldTwiceIsRefusedInBothForms)
{
    const QByteArray fpt = bytesOf(dbk(fileOf(QStringLiteral("Standard")) + ".FPT"));
    struct Case {
        const char* name;
        xbase::Structure changed; // catalogue fields in another size, by name
        QStringList twice;        // fields added a second time under the same name
        QString reason;
    };
    const QList<Case> cases = {
        {"code too short", {{"CODE_NR", 'C', 2, 0}}, {}, "falsche Feldgrößen bei CODE_NR (C(2) statt C(20))"},
        {"code too long", {{"CODE_NR", 'C', 250, 0}}, {}, "falsche Feldgrößen bei CODE_NR (C(250) statt C(20))"},
        {"description too short", {{"BESCHR", 'C', 10, 0}}, {}, "falsche Feldgrößen bei BESCHR (C(10) statt C(254))"},
        {"designation too long", {{"TYPUS", 'C', 254, 0}}, {}, "falsche Feldgrößen bei TYPUS (C(254) statt C(220))"},
        {"a later field too short", {{"ALT_CODE", 'C', 5, 0}}, {},
         "falsche Feldgrößen bei ALT_CODE (C(5) statt C(20))"},
        {"valuation too short", {{"WERT1", 'N', 1, 0}}, {}, "falsche Feldgrößen bei WERT1 (N(1,0) statt N(3,0))"},
        {"valuation too long with decimals", {{"WERT1", 'N', 20, 10}}, {},
         "falsche Feldgrößen bei WERT1 (N(20,10) statt N(3,0))"},
        {"valuation with a decimal", {{"WERT2", 'N', 3, 1}}, {}, "falsche Feldgrößen bei WERT2 (N(3,1) statt N(3,0))"},
        {"topology as a float of another size", {{"FLAECHE", 'F', 5, 2}}, {},
         "falsche Feldgrößen bei FLAECHE (F(5,2) statt N(1,0))"},
        {"several, named in the catalogue's order", {{"WERT3", 'N', 4, 0}, {"CODE_NR", 'C', 2, 0}}, {},
         "falsche Feldgrößen bei CODE_NR (C(2) statt C(20)), WERT3 (N(4,0) statt N(3,0))"},
        {"code twice", {}, {"CODE_NR"}, "mehrfach vorhandene Felder CODE_NR"},
        {"a field of its own twice", {{"EIGEN", 'C', 10, 0}}, {"EIGEN"}, "mehrfach vorhandene Felder EIGEN"},
        {"code twice and too short", {{"CODE_NR", 'C', 2, 0}}, {"CODE_NR"},
         "falsche Feldgrößen bei CODE_NR (C(2) statt C(20)); mehrfach vorhandene Felder CODE_NR"},
    };
    const QStringList profilesBefore = entries();
    for (const Case& c : cases) {
        // The table: the catalogue's, the changed fields in their size (a field the catalogue
        // lacks comes last), each field of twice once more under a stand-in name renamed after.
        xbase::Structure s = catalogue::CATALOGUESTRUCTURE();
        const auto named = [&s](const QString& name) {
            return std::find_if(s.begin(), s.end(), [&](const xbase::FieldDef& d) { return d.name == name; });
        };
        for (const xbase::FieldDef& changed : c.changed) {
            if (const auto at = named(changed.name); at == s.end())
                s << changed;
            else
                *at = changed;
        }
        for (int i = 0; i < c.twice.size(); ++i) {
            xbase::FieldDef again = *named(c.twice.at(i));
            again.name = QStringLiteral("ZWEIT%1").arg(i);
            s << again;
        }
        const QString built = host("built.DBF");
        tableWithCodes(built, s);
        for (int i = 0; i < c.twice.size(); ++i)
            renameFieldInHeader(built, QStringLiteral("ZWEIT%1").arg(i).toLatin1(), c.twice.at(i).toLatin1());
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(xbase::Table::readStructure(built).size(), s.size());

        for (const bool archive : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (archive ? " (archive)" : " (table)"));
            QString file;
            if (archive) {
                file = craft(QStringLiteral("C:\\EXPORT\\ARCHIV.OED"),
                             {{"OPNT0099.DBF", bytesOf(built)}, {"OPNT0099.FPT", fpt}});
            } else {
                // the table form as an export writes it: the memo file beside
                file = QStringLiteral("C:\\EXPORT\\TABELLE.OED");
                for (const char* ext : {"OED", "FPT"})
                    QFile::remove(hostOf(QStringLiteral("C:\\EXPORT\\TABELLE.") + QLatin1String(ext)));
                ASSERT_TRUE(QFile::copy(built, hostOf(file)));
                ASSERT_TRUE(QFile::copy(host("built.FPT"), hostOf(QStringLiteral("C:\\EXPORT\\TABELLE.FPT"))));
            }
            const QStringList before = installationState();
            status.clear();
            ui::TestResponder ui;
            ui.expectMessage(kImportTitle, QStringLiteral("Ich kann die Datei ") + file
                                               + QStringLiteral(" nicht importieren!\r\nSie ist kein Objektprofil: ")
                                               + c.reason + QStringLiteral(".\r\nEs wurde nichts importiert."));
            importFile(ui, file);
            EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
            // no profile table, no record, nothing left in the temporary folder
            EXPECT_EQ(installationState(), before);
            EXPECT_EQ(entries(), profilesBefore);
            EXPECT_TRUE(status.isEmpty()) << status.toStdString();
        }
    }
}

// A table that passes every check but cannot be copied (a field of its own of a type no profile
// table is written with; a disk without room for the copy) is said in a box beside the status
// line, with the reason and the file, and leaves nothing.
TEST_F(ProfileTransferTest, ATableThatCannotBeCopiedIsSaidInABoxWithItsReason)
{
    const QString built = host("built.DBF");
    catalogueLike(built, {}, {}, {{QStringLiteral("EIGEN"), 'N', 4, 0}});
    {
        // EIGEN becomes a binary integer, which is read but not written
        QFile f(built);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray header = f.read(65536);
        const qsizetype at = header.indexOf(QByteArray("EIGEN\0", 6));
        ASSERT_GT(at, 0);
        ASSERT_TRUE(f.seek(at + 11));
        ASSERT_EQ(f.write("I"), 1);
    }
    ASSERT_TRUE(QFile::copy(built, hostOf(QStringLiteral("C:\\EXPORT\\EIGEN.OED"))));
    ASSERT_TRUE(QFile::copy(host("built.FPT"), hostOf(QStringLiteral("C:\\EXPORT\\EIGEN.FPT"))));
    {
        ui::TestResponder ui;
        ui.expectMessageContaining(kExportTitle, QStringLiteral("wurde erstellt."));
        exportMarked(ui, QStringLiteral("C:\\EXPORT\\VOLL.OED"));
    }
    // Room for the profile list's record, none for the copy of the whole catalogue.
    qint64 others = 0;
    for (const QFileInfo& f : QDir(dbk("")).entryInfoList(QDir::Files | QDir::Hidden))
        if (!f.fileName().startsWith(QStringLiteral("OPNT"), Qt::CaseInsensitive))
            others = std::max(others, f.size());
    ASSERT_GT(QFileInfo(hostOf(QStringLiteral("C:\\EXPORT\\VOLL.OED"))).size(), others + 8192);
    std::optional<orbi::test::FileSizeLimit> full;
    // Everything the work directory and the temporary folder hold.
    const auto files = [this] {
        return QDir(dbk("")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)
            << QDir(host("TMP")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };

    const struct {
        const char* what;
        QString file;
        QString reason; // what the box says after the outcome, up to the file's name
        std::function<void()> cause;
    } cases[] = {
        {"a field no profile table is written with", QStringLiteral("C:\\EXPORT\\EIGEN.OED"),
         QStringLiteral("\r\nEin Tabellenvorgang wurde mit einem ungültigen Wert aufgerufen.\r\nDatei: "), [] {}},
        {"no room on the disk", QStringLiteral("C:\\EXPORT\\VOLL.OED"),
         QStringLiteral("\r\nDie Datei kann nicht geschrieben werden (die Datei wird zu groß).\r\nDatei: "),
         [&] { full.emplace(rlim_t(others + 8192)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList profilesBefore = entries();
        const QStringList filesBefore = files();
        ui::TestResponder ui;
        ui.expectMessageContaining(kImportTitle, QStringLiteral(" nicht anlegen."));
        c.cause();
        importFile(ui, c.file);
        full.reset();
        ASSERT_TRUE(status.endsWith(QStringLiteral(" nicht erzeugt!"))) << status.toStdString();
        const QString target = status.left(status.size() - int(sizeof(" nicht erzeugt!")) + 1);
        EXPECT_TRUE(target.startsWith(QStringLiteral("OPNT"))) << target.toStdString();
        const QList<ui::Interaction> boxes = ui.journal(ui::InteractionKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1);
        const QString opening = QStringLiteral("Ich kann die Datei ") + c.file + QStringLiteral(" nicht importieren!\r\n"
                                                                                          "Ich kann aus ihr die Profiltabelle ")
            + target + QStringLiteral(" nicht anlegen.") + c.reason;
        EXPECT_TRUE(boxes.first().text.startsWith(ui::normalizeLineBreaks(opening))) << boxes.first().text.toStdString();
        // the file the copy could not make, as the program names it
        EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("\nDatei: ") + core::SHOWNFILENAME(dbk(target))))
            << boxes.first().text.toStdString();
        EXPECT_TRUE(boxes.first().text.endsWith(QStringLiteral("\nEs wurde nichts importiert.")));
        EXPECT_EQ(entries(), profilesBefore);
        EXPECT_EQ(files(), filesBefore);
        maker::DBOBJPROF list;
        EXPECT_FALSE(list.LOCATEPROFILE(vfs::fileNameOf(c.file).remove(QStringLiteral(".OED"))));
    }
}

// A profile of an older release (without the fields added since, with a field of its own and a
// number stored as float) is taken in as it is, in both forms, and the update at start brings it
// to the standard as it does the installation's own older profile.
TEST_F(ProfileTransferTest, AnOlderReleasesProfileIsImportedAndTheUpdateBringsItUp)
{
    setEdition(QStringLiteral("Dravel"));
    const QString older = host("older.DBF");
    catalogueLike(older, catalogue::LATERFIELDS(), {{"FLAECHE", 'F'}}, {{QStringLiteral("EIGEN"), 'C', 10, 0}});
    ASSERT_TRUE(QFile::copy(older, hostOf(QStringLiteral("C:\\EXPORT\\Alt1999.OED"))));
    craft(QStringLiteral("C:\\EXPORT\\Alt2000.OED"),
          {{"OPNT0042.DBF", bytesOf(older)}, {"OPNT0042.FPT", bytesOf(dbk(fileOf(QStringLiteral("Standard")) + ".FPT"))}});
    ui::TestResponder ui;
    for (const char* name : {"Alt1999", "Alt2000"}) {
        SCOPED_TRACE(name);
        importFile(ui, QStringLiteral("C:\\EXPORT\\%1.OED").arg(name));
        ASSERT_TRUE(entries().contains(QString::fromLatin1(name))) << status.toStdString();
        EXPECT_EQ(profileRecords(QString::fromLatin1(name)).size(), 3);
        EXPECT_TRUE(ui.journal(ui::InteractionKind::MessageBox).isEmpty());
    }

    // The installation is updated: a code table, a marker, and an older profile of its own.
    overrides().patch(core::services(), [](core::Services& s) { s.updateProgress = nullptr; });
    QString error;
    ASSERT_TRUE(catalogue::WRITEDEMOPROFILEUPDATE(dbk(""), [] { return qint64(9000); }, nullptr, &error)) << error.toStdString();
    catalogue::CHKUPDATEOBJEKTDBS();
    EXPECT_TRUE(ui.journal(ui::InteractionKind::MessageBox).isEmpty());
    EXPECT_FALSE(QFile::exists(dbk("UPDATE.INI")));
    window->REFRESHVIEW();
    const qsizetype standardCount = recordsOf(dbk("OPNT.DBF")).size();
    for (const char* name : {"Alt1999", "Alt2000"}) {
        SCOPED_TRACE(name);
        const QList<Record> records = profileRecords(QString::fromLatin1(name));
        ASSERT_FALSE(records.isEmpty());
        EXPECT_TRUE(records.first().contains(catalogue::field::ALT_CODE));
        EXPECT_TRUE(records.first().contains(catalogue::field::SCHAB_SYMB));
        EXPECT_TRUE(records.first().contains(QStringLiteral("EIGEN")));
        // the three codes of the older numbering match nothing of the code table: every standard
        // object comes new
        EXPECT_EQ(records.size(), standardCount + 3);
    }
}

TEST_F(ProfileTransferTest, ACopyThatFailsLeavesNoRecordAndNoFile)
{
    // A profile whose table is damaged: its copy fails.
    maker::DBOBJPROF* list = window->profiles();
    const QString broken = QStringLiteral("OPNT0077");
    ASSERT_TRUE(list->APPEND());
    list->FIELDPUT(QStringLiteral("NR"), 77.0);
    list->FIELDPUT(QStringLiteral("PNAME"), QStringLiteral("Kaputt"));
    list->FIELDPUT(QStringLiteral("DATEI"), broken);
    ASSERT_TRUE(list->SAVERECORD());
    {
        QFile f(dbk(broken + ".DBF"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'x'));
    }
    window->REFRESHVIEW();
    ASSERT_TRUE(window->markEntry(QStringLiteral("Kaputt")));
    const QStringList before = QDir(dbk("")).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    ui::TestResponder ui;
    ui.expectDialog(QStringLiteral("WDLGNEUESPROFIL"), {{QStringLiteral("SLENAME"), QStringLiteral("Kopie")}}, QStringLiteral("PBOK"));
    // The box says why, naming the damaged table.
    ui.expectMessageContaining(QStringLiteral("Neues Objektprofil"), QStringLiteral("Ich konnte das Profil Kopie nicht anlegen!\r\n"));
    window->PBNEU();
    const QList<ui::Interaction> boxes = ui.journal(ui::InteractionKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.endsWith(QStringLiteral("\nDatei: ") + core::SHOWNFILENAME(dbk(broken + ".DBF"))))
        << boxes.first().text.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral(" nicht erzeugt!"))) << status.toStdString();
    EXPECT_FALSE(entries().contains(QStringLiteral("Kopie")));
    EXPECT_EQ(QDir(dbk("")).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot), before);
}

// A counter that cannot give the new profile its number (its table on a full disk or made
// unwritable, its record held at another workstation past the bound of the wait): "Kopieren..."
// and "Importieren..." say it in one box naming AUTOINC.DBF and stop there, with no profile, no
// file and no number drawn; once the counter can be written the same command makes the profile
// under the counter's next number.
TEST_F(ProfileTransferTest, ACounterThatGivesNoNumberMakesNoProfileUntilItCanBeWritten)
{
    writeIni("[System]\r\nLogging=1\r\n");
    core::INSTALLDBZAEHLER();
    xbase::setLockWaitLimit(std::chrono::milliseconds(1500));
    overrides().onEnd([] { xbase::setLockWaitLimit(xbase::kDefaultLockWait); });
    {
        ui::TestResponder ui;
        ui.expectMessageContaining(kExportTitle, QStringLiteral("wurde erstellt."));
        exportMarked(ui, QStringLiteral("C:\\EXPORT\\Import.OED"));
    }
    const QString counterTable = dbk("AUTOINC.DBF");
    // The counter of the profiles and its record (0, 0 before the first number).
    const auto counter = [&]() -> std::pair<qint64, std::uint32_t> {
        xbase::OpenOptions o;
        o.readOnly = true;
        o.repairLeftovers = false;
        auto t = xbase::Table::open(counterTable, o);
        for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
            t->goTo(r);
            if (t->fieldGet(u"SEARCHKEY").toString().trimmed() == QLatin1String("OBJPROF"))
                return {qint64(t->fieldGet(u"COUNTER").toDouble()), r};
        }
        return {0, 0};
    };
    const struct {
        const char* what;
        const char* title;
        QString outcome; // the box's first line
        QString name;    // the profile the command makes
        std::function<void(ui::TestResponder&)> run;
    } commands[] = {
        {"Kopieren", "Neues Objektprofil", QStringLiteral("Ich konnte das Profil Kopie nicht anlegen!"), QStringLiteral("Kopie"),
         [&](ui::TestResponder& ui) {
             ASSERT_TRUE(window->markEntry(QStringLiteral("Standard")));
             ui.expectDialog(QStringLiteral("WDLGNEUESPROFIL"), {{QStringLiteral("SLENAME"), QStringLiteral("Kopie")}},
                             QStringLiteral("PBOK"));
             window->PBNEU();
         }},
        {"Importieren", "Objektdaten importieren",
         QStringLiteral("Ich kann die Datei C:\\EXPORT\\Import.OED nicht importieren!"), QStringLiteral("Import"),
         [&](ui::TestResponder& ui) { importFile(ui, QStringLiteral("C:\\EXPORT\\Import.OED")); }},
    };
    std::optional<test::FileSizeLimit> full;
    std::optional<test::ImmutableFile> unwritable;
    std::optional<test::HeldLock> held;
    const QString log = dbk(core::COMPUTERNAME() + QStringLiteral(".LOG"));
    const struct {
        const char* what;
        const char* told; // in the box, after the outcome
        std::function<bool()> cause;
        std::function<void()> gone;
        QString logged; // in the log's last line of the refusal ("": not looked at)
    } causes[] = {
        // The first number of the key appends its record: the table may not grow.
        {"no room on the disk", "(die Datei wird zu groß)",
         [&] {
             full.emplace(rlim_t(QFileInfo(counterTable).size()));
             return counter().second == 0 && full->set();
         },
         [&] { full.reset(); }, {}},
        // A record, not the file: said as the counter of the profiles, a record of the file.
        {"its record held at another workstation",
         "Der Zähler für die Objektprofile (ein Datensatz der Datei C:\\PLANUNG\\DBK\\AUTOINC.DBF) ist an einem anderen "
         "Arbeitsplatz gesperrt. Bitte versuchen Sie es später noch einmal.",
         [&] {
             held.emplace(counterTable, 0x7FFFFFFEull - counter().second);
             return counter().second > 0 && held->held();
         },
         [&] { held.reset(); },
         QStringLiteral(" (der Zähler für die Objektprofile) an einem anderen Arbeitsplatz gesperrt: C:\\PLANUNG\\DBK\\AUTOINC.DBF")},
        {"the table made unwritable", "(keine Berechtigung)",
         [&] {
             unwritable.emplace(counterTable);
             return unwritable->held();
         },
         [&] { unwritable.reset(); }, {}},
    };
    for (const auto& command : commands) {
        // A counter table of a fresh installation, which has never given a profile a number.
        if (core::OINI())
            core::DESTROYGLOBALS();
        for (const QString& f : QDir(dbk("")).entryList({QStringLiteral("*AUTOINC*")}, QDir::Files | QDir::Hidden))
            ASSERT_TRUE(QFile::remove(dbk(f)));
        core::INITGLOBALS();
        ASSERT_TRUE(core::DBZAEHLEROBJECT());
        for (const auto& cause : causes) {
            SCOPED_TRACE(std::string(command.what) + ", " + cause.what);
            const QStringList before = installationState();
            const QStringList profiles = entries();
            const qint64 drawn = counter().first;
            {
                ui::TestResponder ui;
                if (!cause.cause()) {
                    cause.gone();
                    ui.setFailOnPending(false);
                    GTEST_SKIP() << "this machine cannot make " << cause.what;
                }
                ui.expectMessageContaining(QString::fromUtf8(command.title), QStringLiteral("AUTOINC.DBF"));
                command.run(ui);
                cause.gone();
                const QList<ui::Interaction> boxes = ui.journal(ui::InteractionKind::MessageBox);
                ASSERT_EQ(boxes.size(), 1);
                EXPECT_TRUE(boxes.first().text.startsWith(command.outcome + QLatin1Char('\n'))) << boxes.first().text.toStdString();
                EXPECT_TRUE(boxes.first().text.contains(QString::fromUtf8(cause.told))) << boxes.first().text.toStdString();
                EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("C:\\PLANUNG\\DBK\\AUTOINC.DBF")))
                    << boxes.first().text.toStdString();
                EXPECT_FALSE(boxes.first().text.contains(QStringLiteral("Die Datei C:\\PLANUNG\\DBK\\AUTOINC.DBF ist an einem")))
                    << boxes.first().text.toStdString();
                if (!cause.logged.isEmpty()) {
                    const QString logText = text::fromCp1252(test::readHostFile(log));
                    EXPECT_TRUE(logText.contains(QStringLiteral("Datensatz %1").arg(counter().second) + cause.logged))
                        << logText.toStdString();
                }
            }
            EXPECT_EQ(entries(), profiles);
            EXPECT_EQ(installationState(), before);
            EXPECT_EQ(counter().first, drawn) << "no number drawn";
            {
                maker::DBOBJPROF list;
                EXPECT_FALSE(list.LOCATEPROFILE(command.name));
            }

            // The same command once the counter can be written.
            ui::TestResponder ui;
            command.run(ui);
            EXPECT_TRUE(ui.journal(ui::InteractionKind::MessageBox).isEmpty());
            ASSERT_TRUE(entries().contains(command.name)) << status.toStdString();
            const qint64 number = counter().first;
            EXPECT_GT(number, drawn);
            EXPECT_EQ(fileOf(command.name), maker::PROFILETABLENAME(number));
            EXPECT_TRUE(QFileInfo::exists(dbk(fileOf(command.name) + ".DBF")));
            ASSERT_TRUE(window->markEntry(command.name));
            ui.expectMessage(QStringLiteral("Profil löschen"), QString(), ui::id::YES);
            window->PBLOESCHEN();
            ASSERT_FALSE(entries().contains(command.name));
            EXPECT_EQ(ui.failures(), QStringList());
        }
    }
}

// "Kopieren..." or "Importieren..." of the profile manager in a process of its own, killed at the
// step named in ORBI_PROFILE_KILL_STEP: a step of the new profile's making (profileStepHook),
// "copying" (the engine's first write after the number was drawn: in the middle of the table's
// copy) or "placing" (the table's memo file put in place, its table not yet).
TEST(ProfileCopyChild, DISABLED_KilledAtStep)
{
    if (!test::enterChildInstallation())
        GTEST_SKIP() << "runs only as a child of the kill test";
    const QString command = QString::fromLocal8Bit(qgetenv("ORBI_PROFILE_COMMAND"));
    const QString step = QString::fromLocal8Bit(qgetenv("ORBI_PROFILE_KILL_STEP"));
    WDTAOBJEKTPROFIL::profileStepHook().install([step](const QString& s, const QString&) {
        if (s == step)
            ::raise(SIGKILL);
        if (s == QLatin1String("reserved") && step == QLatin1String("copying"))
            xbase::g_faultHook = [](const char*) { ::raise(SIGKILL); };
    });
    if (step == QLatin1String("placing"))
        maker::beforeTablePlaced().install([](const QString&) { ::raise(SIGKILL); });
    ui::TestResponder ui(false);
    QMainWindow owner;
    auto* window = new WDTAOBJEKTPROFIL(&owner);
    if (command == QLatin1String("Kopieren")) {
        ASSERT_TRUE(window->markEntry(QStringLiteral("Standard")));
        ui.expectDialog(QStringLiteral("WDLGNEUESPROFIL"), {{QStringLiteral("SLENAME"), QStringLiteral("Kopie")}},
                        QStringLiteral("PBOK"));
        window->PBNEU();
    } else {
        ui.expectOpenFile(kImportTitle, QStringLiteral("C:\\EXPORT\\Import.OED"));
        window->PBIMPORT();
    }
    ::_exit(3); // the step was never reached
}

// A process ended (kill -9) at any step of "Kopieren..." or "Importieren...": by the next start
// there is either no trace of the profile or a whole one; no record without its table and no
// table without its record stays, and no list shows an empty entry in the meantime.
TEST_F(ProfileTransferTest, AKillAtAnyStepOfACopyOrImportLeavesNoTraceOrAWholeProfile)
{
    {
        ui::TestResponder ui;
        ui.expectMessageContaining(kExportTitle, QStringLiteral("wurde erstellt."));
        exportMarked(ui, QStringLiteral("C:\\EXPORT\\Import.OED"));
    }
    const int sourceRecords = int(profileRecords(QStringLiteral("Standard")).size());
    // The live records of the list (DATEI, "" for a blank one) and the work directory's files.
    const auto liveRecords = [&] {
        QStringList files;
        xbase::OpenOptions o;
        o.readOnly = true;
        auto list = xbase::Table::open(dbk("OBJPROF.DBF"), o);
        for (std::uint32_t r = 1; r <= list->recCount(); ++r) {
            list->goTo(r);
            if (!list->deleted())
                files << list->fieldGet(u"DATEI").toString().trimmed();
        }
        return files;
    };
    const auto workFiles = [&] {
        return QDir(dbk("")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    const struct {
        const char* command;
        const char* name;
    } commands[] = {{"Kopieren", "Kopie"}, {"Importieren", "Import"}};
    const QRegularExpression memoFile(QStringLiteral("^OPNT\\d{4}\\.FPT$"));
    const QRegularExpression tableFile(QStringLiteral("^OPNT\\d{4}\\.DBF$"));
    // What the kill left, before the next start: the work directory's files before and after,
    // and the list's live records after.
    using Left = std::function<bool(const QStringList& before, const QStringList& files, const QStringList& records)>;
    const struct {
        const char* step;
        Left left;
    } steps[] = {
        {"reserved", [](const QStringList& before, const QStringList& files, const QStringList&) { return files == before; }},
        {"copying",
         [](const QStringList&, const QStringList& files, const QStringList&) {
             return !files.filter(QStringLiteral(".table-")).isEmpty();
         }},
        {"placing",
         [&](const QStringList&, const QStringList& files, const QStringList&) {
             return !files.filter(QStringLiteral(".table-")).isEmpty() && files.filter(memoFile).size() > files.filter(tableFile).size();
         }},
        {"copied",
         [&](const QStringList& before, const QStringList& files, const QStringList& records) {
             return files.filter(tableFile).size() == before.filter(tableFile).size() + 1 && !records.contains(QString());
         }},
        {"appended", [](const QStringList&, const QStringList&, const QStringList& records) { return records.contains(QString()); }},
        {"entered", [](const QStringList&, const QStringList&, const QStringList& records) { return !records.contains(QString()); }},
    };
    for (const auto& command : commands) {
        for (const auto& s : steps) {
            SCOPED_TRACE(std::string(command.command) + ", killed at " + s.step);
            const QStringList filesBefore = workFiles();
            const QStringList recordsBefore = liveRecords();
            const QString name = QString::fromLatin1(command.name);
            const std::vector<std::string> env = {"ORBI_STORE_CHILD_DIR=" + m_installation.root().toStdString(),
                                                  std::string("ORBI_PROFILE_COMMAND=") + command.command,
                                                  std::string("ORBI_PROFILE_KILL_STEP=") + s.step};
            const int status = test::waitChildTest(test::startChildTest("ProfileCopyChild.DISABLED_KilledAtStep", env));
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
            ASSERT_EQ(WTERMSIG(status), SIGKILL);
            const QStringList files = workFiles();
            EXPECT_TRUE(s.left(filesBefore, files, liveRecords())) << files.join(' ').toStdString() << " | "
                                                      << liveRecords().join(',').toStdString();
            // Meanwhile a list shows profiles only.
            delete window.data();
            window = new WDTAOBJEKTPROFIL(owner.get());
            EXPECT_FALSE(entries().contains(QString())) << entries().join(',').toStdString();

            // The next start.
            {
                ui::TestResponder ui;
                catalogue::CHKUPDATEOBJEKTDBS();
                EXPECT_TRUE(ui.journal().isEmpty());
            }
            const QStringList records = liveRecords();
            EXPECT_FALSE(records.contains(QString()));
            for (const QString& f : workFiles()) {
                EXPECT_FALSE(f.startsWith(QStringLiteral(".table-"))) << f.toStdString();
                const QString table = QFileInfo(f).completeBaseName();
                if (maker::ISPROFILETABLENAME(table)) {
                    EXPECT_TRUE(records.contains(table.toUpper())) << f.toStdString();
                }
            }
            delete window.data();
            window = new WDTAOBJEKTPROFIL(owner.get());
            if (std::string(s.step) == "entered") {
                ASSERT_TRUE(entries().contains(name)) << entries().join(',').toStdString();
                EXPECT_EQ(profileRecords(name).size(), sourceRecords);
                ASSERT_TRUE(window->markEntry(name));
                ui::TestResponder ui;
                ui.expectMessage(QStringLiteral("Profil löschen"), QString(), ui::id::YES);
                window->PBLOESCHEN();
            } else {
                EXPECT_FALSE(entries().contains(name));
            }
            EXPECT_EQ(workFiles(), filesBefore);
            EXPECT_EQ(liveRecords(), recordsBefore);
        }
    }
}

TEST_F(ProfileTransferTest, DeletingAProfileErasesOnlyFilesOfTheProfileTableForm)
{
    maker::DBOBJPROF* list = window->profiles();
    struct Case {
        const char* name;
        const char* file;
        bool erased;
    };
    const QList<Case> cases = {
        {"Verweis auf Standardtabelle", "OPNT", false},
        {"Verweis nach draussen", "..\\OPNT0001", false},
        {"Echtes Profil", "OPNT0042", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QString::fromLatin1(c.file);
        const QString table = hostOf(maker::WORKTABLEPATH(file));
        if (!QFile::exists(table)) {
            ASSERT_TRUE(QFile::copy(dbk(fileOf(QStringLiteral("Standard")) + ".DBF"), table));
        }
        ASSERT_TRUE(list->APPEND());
        list->FIELDPUT(QStringLiteral("NR"), 42.0);
        list->FIELDPUT(QStringLiteral("PNAME"), QString::fromUtf8(c.name));
        list->FIELDPUT(QStringLiteral("DATEI"), file);
        ASSERT_TRUE(list->SAVERECORD());
        window->REFRESHVIEW();
        ASSERT_TRUE(window->markEntry(QString::fromUtf8(c.name)));
        ui::TestResponder ui;
        ui.expectMessageContaining(QStringLiteral("Profil löschen"), QStringLiteral("wirklich löschen?"), YES);
        window->PBLOESCHEN();
        EXPECT_FALSE(entries().contains(QString::fromUtf8(c.name)));
        EXPECT_TRUE(QFile::exists(dbk("OPNT.DBF")));
        EXPECT_TRUE(QFile::exists(dbk(fileOf(QStringLiteral("Standard")) + ".DBF")));
        EXPECT_EQ(QFile::exists(table), !c.erased);
    }
}

} // namespace
