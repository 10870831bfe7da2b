// The table work of project export and import without the explorer: the choice of the export
// file answered from a script, the export of one project found again by name, the import's
// duplicates, numbers and field types, and the problems that end an import before the project
// table is touched.
#include "projects/transfertables.h"
#include "projects/projectnames.h"

#include "installation.h"
#include "test_support.h"

#include "core/dbzaehler.h"
#include "core/fun_ChkDB.h"
#include "core/funApp.h"
#include "core/pm_DB_VO.h"
#include "maker/myserver.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"
#include "platform/zip/ziparchive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <zip.h>

#include <functional>
#include <limits>
#include <memory>

namespace orbi::shell {
namespace {

using test::readHostFile;
using test::writeHostFile;

// The installation with its counter table and an empty project table, opened as the explorer
// opens it.
class TransferTablesTest : public test::InstallationTest {
protected:
    void SetUp() override
    {
        InstallationTest::SetUp();
        xbase::Table::setHideDeleted(true);
        core::INSTALLDBZAEHLER();
        core::INITGLOBALS();
        ASSERT_TRUE(core::CHKPROJEKTDB());
        ASSERT_TRUE(vfs::makePath(QStringLiteral("C:\\IN\\")));
        open();
    }

    void open()
    {
        projects = std::make_unique<maker::MYSERVER>(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false,
                                                     QStringLiteral("DBFCDX"));
        ASSERT_TRUE(projects->USED());
    }

    void addProject(const QString& name, const QString& drawings)
    {
        ASSERT_TRUE(projects->APPEND());
        projects->FIELDPUT(QStringLiteral("P_NR"), core::NEWID(QStringLiteral("P_NR")));
        projects->FIELDPUT(QStringLiteral("P_NAME"), name);
        projects->FIELDPUT(QStringLiteral("Z_PFAD"), drawings);
        ASSERT_TRUE(projects->SAVERECORD());
    }

    // A field of every record of a table (trimmed text), in record order.
    static QStringList column(const QString& host, const char* field)
    {
        xbase::OpenOptions o;
        o.shared = true;
        o.readOnly = true;
        o.openProductionIndex = false;
        auto t = xbase::Table::open(host, o);
        QStringList out;
        for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
            t->goTo(r);
            if (!t->deleted())
                out << t->fieldGet(QString::fromLatin1(field)).toString().trimmed();
        }
        return out;
    }
    // An empty project table in place of the one there.
    void freshTable()
    {
        projects->CLOSE();
        for (const char* f : {"PLANUNG/DBK/PROJEKTE.DBF", "PLANUNG/DBK/PROJEKTE.FPT", "PLANUNG/DBK/PROJEKTE.CDX"})
            QFile::remove(host(f));
        ASSERT_TRUE(core::CHKPROJEKTDB());
        open();
    }
    QStringList stored(const char* field) const { return column(host("PLANUNG/DBK/PROJEKTE.DBF"), field); }
    QByteArray projectFiles() const
    {
        return readHostFile(host("PLANUNG/DBK/PROJEKTE.DBF")) + readHostFile(host("PLANUNG/DBK/PROJEKTE.FPT"));
    }

    std::unique_ptr<maker::MYSERVER> projects;
};

// ---- the export -------------------------------------------------------------------------------

// Answers the export's questions from a script and notes what was asked.
class ScriptedExport : public ExportQuestions {
public:
    QList<std::optional<Choice>> files; // answers of the save dialog in turn
    QList<Existing> replace;
    QList<bool> medium;
    QStringList asked; // "dialog <name> <folder> <filter>", "replace <file>", "medium"

    std::optional<Choice> chooseFile(const QString& fileName, const QString& folder, int filter) override
    {
        asked << QStringLiteral("dialog %1 %2 %3").arg(fileName, folder).arg(filter);
        return files.isEmpty() ? std::nullopt : files.takeFirst();
    }
    Existing replaceFile(const QString& file) override
    {
        asked << QStringLiteral("replace ") + file;
        return replace.isEmpty() ? Existing::End : replace.takeFirst();
    }
    bool otherMedium() override
    {
        asked << QStringLiteral("medium");
        return !medium.isEmpty() && medium.takeFirst();
    }
};

TEST_F(TransferTablesTest, TheExportFileIsAskedForUntilItMayBeWritten)
{
    ASSERT_TRUE(writeHostFile(host("IN/Alt.PED"), "older file"));
    const QString start = QStringLiteral("C:\\PLANUNG\\DBK\\");
    const qint64 everything = std::numeric_limits<qint64>::max();
    using Choice = ExportQuestions::Choice;
    using Existing = ExportQuestions::Existing;
    const struct {
        const char* what;
        QList<std::optional<Choice>> files;
        QList<Existing> replace;
        QList<bool> medium;
        std::optional<qint64> needed;
        const char* file; // nullptr: no target
        int filter;
        QStringList asked;
    } cases[] = {
        {"a new file without extension, chosen in its host form",
         {Choice{QString(), 2}}, {}, {}, 100, "C:\\IN\\Neu.PED", 2,
         {"dialog OP_PROJEKTE.PED C:\\PLANUNG\\DBK\\ 1"}},
        {"cancelled", {std::nullopt}, {}, {}, 100, nullptr, 0, {"dialog OP_PROJEKTE.PED C:\\PLANUNG\\DBK\\ 1"}},
        {"nothing to export: the dialog is shown all the same",
         {Choice{QStringLiteral("C:\\IN\\Neu.PED"), 1}}, {}, {}, std::nullopt, nullptr, 0,
         {"dialog OP_PROJEKTE.PED C:\\PLANUNG\\DBK\\ 1"}},
        {"an existing file: No chooses again on the last choice, Yes replaces",
         {Choice{QStringLiteral("C:\\IN\\Alt"), 2}, Choice{QStringLiteral("C:\\IN\\Alt.PED"), 1}}, {Existing::ChooseAgain, Existing::Replace},
         {}, 100, "C:\\IN\\Alt.PED", 1,
         {"dialog OP_PROJEKTE.PED C:\\PLANUNG\\DBK\\ 1", "replace C:\\IN\\Alt.PED", "dialog Alt.PED C:\\IN\\ 2",
          "replace C:\\IN\\Alt.PED"}},
        {"an existing file: Cancel ends", {Choice{QStringLiteral("C:\\IN\\Alt.PED"), 1}}, {Existing::End}, {}, 100,
         nullptr, 0, {"dialog OP_PROJEKTE.PED C:\\PLANUNG\\DBK\\ 1", "replace C:\\IN\\Alt.PED"}},
        {"too little space: another medium is asked for, then the export ends",
         {Choice{QStringLiteral("C:\\IN\\Neu.PED"), 1}, Choice{QStringLiteral("C:\\IN\\Zwei.PED"), 1}}, {}, {true, false},
         everything, nullptr, 0,
         {"dialog OP_PROJEKTE.PED C:\\PLANUNG\\DBK\\ 1", "medium", "dialog Neu.PED C:\\IN\\ 1", "medium"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedExport ask;
        ask.files = c.files;
        // The first case answers with the host form of the folder.
        if (!ask.files.isEmpty() && ask.files.first() && ask.files.first()->path.isEmpty())
            ask.files.first()->path = host("IN") + QStringLiteral("/Neu");
        ask.replace = c.replace;
        ask.medium = c.medium;
        const std::optional<ExportTarget> target = CHOOSEEXPORTFILE(ask, start, c.needed);
        EXPECT_EQ(ask.asked, c.asked);
        ASSERT_EQ(target.has_value(), c.file != nullptr);
        if (target) {
            EXPECT_EQ(target->file, QLatin1String(c.file));
            EXPECT_EQ(target->filter, c.filter);
        }
    }
    EXPECT_EQ(readHostFile(host("IN/Alt.PED")), QByteArray("older file"));
}

TEST_F(TransferTablesTest, TheExportWritesWhatTheTableStillBuffersAndOnlyTheProjectNamed)
{
    EXPECT_FALSE(EXPORTSPACENEEDED(nullptr).has_value());
    addProject(QStringLiteral("Alpha"), QStringLiteral("C:\\A\\"));
    addProject(QStringLiteral("Beta"), QStringLiteral("C:\\B\\"));
    const std::optional<qint64> needed = EXPORTSPACENEEDED(projects.get());
    ASSERT_TRUE(needed.has_value());
    EXPECT_EQ(*needed, QFileInfo(host("PLANUNG/DBK/PROJEKTE.DBF")).size() + QFileInfo(host("PLANUNG/DBK/PROJEKTE.FPT")).size());

    // The table moved on since Beta was marked: Beta is found again by its name.
    projects->GOTOP();
    ExportResult r = WRITEPROJECTEXPORT(*projects, QStringLiteral("C:\\IN\\Beta.PED"), ExportForm::Table,
                                        QStringLiteral("  beta "));
    EXPECT_EQ(r.status, ExportResult::Written);
    EXPECT_EQ(r.memo, QStringLiteral("C:\\IN\\Beta.FPT"));
    EXPECT_EQ(column(host("IN/Beta.PED"), "P_NAME"), QStringList{QStringLiteral("Beta")});

    // A change the table still buffers goes into the file.
    projects->GOTOP();
    projects->FIELDPUT(QStringLiteral("Z_PFAD"), QStringLiteral("C:\\NEU\\"));
    r = WRITEPROJECTEXPORT(*projects, QStringLiteral("C:\\IN\\Alle.PED"), ExportForm::Table);
    EXPECT_EQ(r.status, ExportResult::Written);
    EXPECT_EQ(column(host("IN/Alle.PED"), "P_NAME"), QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    EXPECT_EQ(column(host("IN/Alle.PED"), "Z_PFAD"), QStringList({QStringLiteral("C:\\NEU\\"), QStringLiteral("C:\\B\\")}));
    EXPECT_EQ(stored("Z_PFAD"), QStringList({QStringLiteral("C:\\NEU\\"), QStringLiteral("C:\\B\\")}));

    // A project that is gone, or none marked, writes nothing at all, and the caller hears so.
    for (const QString& name : {QStringLiteral("Gamma"), QStringLiteral(" ")}) {
        r = WRITEPROJECTEXPORT(*projects, QStringLiteral("C:\\IN\\Keins.PED"), ExportForm::Table, name);
        EXPECT_EQ(r.status, ExportResult::ProjectGone) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(host("IN/Keins.PED"))) << name.toStdString();
    }
    // A file that cannot be made says why.
    r = WRITEPROJECTEXPORT(*projects, QStringLiteral("C:\\NICHTDA\\Alle.PED"), ExportForm::Table);
    EXPECT_EQ(r.status, ExportResult::Failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(host("NICHTDA")));

    // The archive form holds the work directory's table files under their bare names.
    r = WRITEPROJECTEXPORT(*projects, QStringLiteral("C:\\IN\\Archiv.PED"), ExportForm::Archive);
    EXPECT_EQ(r.status, ExportResult::Written);
    const auto entries = zip::entries(host("IN/Archiv.PED"));
    ASSERT_TRUE(entries);
    QStringList names;
    for (const zip::Entry& e : *entries)
        names << e.name;
    EXPECT_EQ(names, QStringList({QStringLiteral("PROJEKTE.DBF"), QStringLiteral("PROJEKTE.FPT")}));
}

// ---- the import -------------------------------------------------------------------------------

// Answers the duplicates from a script and notes every call in its order.
class ScriptedImport : public ImportQuestions {
public:
    QList<bool> answers;
    QStringList calls; // "again <name> <found> <new>", "refused <kind> <file> <entry>", "writing", "record"

    bool addAgain(const QString& name, const QString& found, const QString& fresh) override
    {
        calls << QStringLiteral("again ") + name + QLatin1Char(' ') + found + QLatin1Char(' ') + fresh;
        return !answers.isEmpty() && answers.takeFirst();
    }
    void refused(const ImportProblem& p) override
    {
        calls << (QStringLiteral("refused %1 %2 %3").arg(int(p.kind)).arg(p.file, p.entry).trimmed()
                  + (p.detail.isEmpty() ? QString() : QStringLiteral(": ") + p.detail));
    }
    void writing() override { calls << QStringLiteral("writing"); }
    void nextRecord() override { calls << QStringLiteral("record"); }
};

// A table of another installation: its own field types, a field the project table lacks and a
// deleted record.
void writeForeignTable(const QString& hostFile)
{
    xbase::Table::create(hostFile,
                         {{QStringLiteral("P_NR"), 'N', 8, 0},
                          {QStringLiteral("P_NAME"), 'C', 40, 0},
                          {QStringLiteral("Z_PFAD"), 'M', 10, 0},
                          {QStringLiteral("INFO"), 'C', 50, 0},
                          {QStringLiteral("LASTWRITE"), 'C', 10, 0},
                          {QStringLiteral("ERZEUGER"), 'N', 5, 0},
                          {QStringLiteral("EXTRA"), 'C', 10, 0}},
                         xbase::Driver::DBFCDX);
    xbase::OpenOptions o;
    o.shared = false;
    auto t = xbase::Table::open(hostFile, o);
    const struct {
        const char* name;
        const char* drawings;
        bool deleted;
    } rows[] = {{"Nord", "D:\\ANDERS\\NORD\\", false},
                {"Weg", "D:\\WEG\\", true},
                {"  West  ", "D:\\WEST\\", false},
                {"SÜD", "D:\\SUED\\", false}};
    for (const auto& r : rows) {
        t->append();
        t->fieldPut(u"P_NR", 7);
        t->fieldPut(u"P_NAME", QString::fromUtf8(r.name));
        t->fieldPut(u"Z_PFAD", QString::fromUtf8(r.drawings));
        t->fieldPut(u"INFO", QStringLiteral("Notiz ") + QString::fromUtf8(r.name).trimmed());
        t->fieldPut(u"LASTWRITE", QStringLiteral("01.02.2003"));
        t->fieldPut(u"ERZEUGER", 42);
        t->fieldPut(u"EXTRA", QStringLiteral("x"));
        if (r.deleted)
            t->deleteRecord();
        t->commit();
    }
    t->close();
}

TEST_F(TransferTablesTest, ImportedProjectsGetNewNumbersAndDuplicatesGoInOnlyWhenWanted)
{
    addProject(QStringLiteral("Nord"), QStringLiteral("C:\\PROJEKTE\\Nord\\CAD\\"));
    addProject(QStringLiteral("Süd"), QStringLiteral("C:\\PROJEKTE\\Sued\\CAD\\"));
    writeForeignTable(host("IN/Fremd.DBF"));
    const QByteArray source = readHostFile(host("IN/Fremd.DBF"));

    ScriptedImport ask;
    ask.answers = {true, false};
    EXPECT_EQ(IMPORTPROJECTFILE(*projects, QStringLiteral("C:\\IN\\Fremd.DBF"), ask, QDate(2024, 2, 29)), 2);
    EXPECT_EQ(ask.calls, QStringList({"writing", "record",
                                      "again Nord C:\\PROJEKTE\\Nord\\CAD\\ D:\\ANDERS\\NORD\\", "record", "record",
                                      "again SÜD C:\\PROJEKTE\\Sued\\CAD\\ D:\\SUED\\"}));
    EXPECT_EQ(stored("P_NAME"), QStringList({"Nord", "Süd", "Nord (29.02.2024)", "West"}));
    // Text fields of either kind pass; a field of another type or one the table lacks does not.
    EXPECT_EQ(stored("Z_PFAD"), QStringList({"C:\\PROJEKTE\\Nord\\CAD\\", "C:\\PROJEKTE\\Sued\\CAD\\",
                                             "D:\\ANDERS\\NORD\\", "D:\\WEST\\"}));
    EXPECT_EQ(stored("INFO"), QStringList({"", "", "Notiz Nord", "Notiz West"}));
    EXPECT_EQ(stored("LASTWRITE"), QStringList({"", "", "", ""}));
    EXPECT_EQ(stored("ERZEUGER"), QStringList({"", "", "", ""}));
    // Numbers from the counter, none of the source's.
    QList<qint64> numbers;
    for (const QString& n : stored("P_NR"))
        numbers << n.toLongLong();
    ASSERT_EQ(numbers.size(), 4);
    EXPECT_GT(numbers[2], numbers[1]);
    EXPECT_GT(numbers[3], numbers[2]);
    EXPECT_EQ(projects->ORDERNAME(), core::kProjectNumberOrderName);
    EXPECT_EQ(readHostFile(host("IN/Fremd.DBF")), source) << "the source is only read";
}

TEST_F(TransferTablesTest, WithoutANewNumberNothingIsWritten)
{
    addProject(QStringLiteral("Nord"), QStringLiteral("C:\\A\\"));
    writeForeignTable(host("IN/Fremd.DBF"));
    // The counter table goes: no number can be drawn.
    core::DESTROYGLOBALS();
    overrides().set(core::counterTableHook(), core::CounterTableHook{});
    core::INITGLOBALS();
    open();
    const QByteArray before = projectFiles();
    ScriptedImport ask;
    EXPECT_EQ(IMPORTPROJECTFILE(*projects, QStringLiteral("C:\\IN\\Fremd.DBF"), ask), 0);
    EXPECT_EQ(ask.calls, QStringList({"writing", "record", "again Nord C:\\A\\ D:\\ANDERS\\NORD\\", "record",
                                      QStringLiteral("refused %1 C:\\IN\\Fremd.DBF").arg(int(ImportProblem::NoNumber))}));
    EXPECT_EQ(projectFiles(), before);
}

// An archive of the given entries (name, bytes), written as another program may write it.
void writeArchive(const QString& hostFile, const QList<QPair<const char*, QByteArray>>& entries)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(hostFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_TRUE(z);
    for (const auto& [name, bytes] : entries)
        zip_file_add(z, name, zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0), 0);
    ASSERT_EQ(zip_close(z), 0);
}

TEST_F(TransferTablesTest, AnImportThatCannotBeginNamesItsFileAndTouchesNothing)
{
    writeForeignTable(host("IN/Gut.DBF"));
    ASSERT_TRUE(QFile::copy(host("IN/Gut.DBF"), host("IN/Ohne.PED")));
    const QByteArray dbf = readHostFile(host("IN/Gut.DBF"));
    const QByteArray fpt = readHostFile(host("IN/Gut.FPT"));
    writeArchive(host("IN/Leer.PED"), {{"LIESMICH.TXT", "nichts"}});
    writeArchive(host("IN/Zwei.PED"), {{"A.DBF", dbf}, {"A.FPT", fpt}, {"B.DBF", dbf}});
    writeArchive(host("IN/Memolos.PED"), {{"PROJEKTE.DBF", dbf}});
    writeArchive(host("IN/Ordner.PED"), {{"PROJEKTE.DBF", dbf}, {"sub/PROJEKTE.FPT", fpt}});
    // A table without a name field is no project table.
    xbase::Table::create(host("IN/Namenlos.DBF"), {{QStringLiteral("X"), 'C', 5, 0}, {QStringLiteral("M"), 'M', 10, 0}},
                         xbase::Driver::DBFCDX);

    const int damaged = ImportProblem::Damaged, unsafe = ImportProblem::UnsafeEntry,
              noTable = ImportProblem::NoProjectTable, noMemo = ImportProblem::MemoMissing;
    const struct {
        const char* chosen;
        int kind;
        const char* file;
        const char* entry;
    } cases[] = {
        {"C:\\IN\\Ohne", noMemo, "C:\\IN\\Ohne.FPT", ""},
        {"C:\\IN\\Fehlt.PED", noMemo, "C:\\IN\\Fehlt.FPT", ""},
        {"C:\\IN\\Leer.PED", noTable, "C:\\IN\\Leer.PED", ""},
        {"C:\\IN\\Zwei", noTable, "C:\\IN\\Zwei.PED", ""},
        {"C:\\IN\\Memolos.PED", noTable, "C:\\IN\\Memolos.PED", ""},
        {"C:\\IN\\Ordner.PED", unsafe, "C:\\IN\\Ordner.PED", "sub/PROJEKTE.FPT"},
        {"C:\\IN\\Namenlos.DBF", damaged, "C:\\IN\\Namenlos.DBF", ""},
    };
    const QByteArray before = projectFiles();
    const QStringList inBefore = QDir(host("IN")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        ScriptedImport ask;
        EXPECT_EQ(IMPORTPROJECTFILE(*projects, QString::fromUtf8(c.chosen), ask), 0);
        EXPECT_EQ(ask.calls, QStringList{QStringLiteral("refused %1 %2 %3")
                                             .arg(c.kind)
                                             .arg(QString::fromUtf8(c.file), QString::fromUtf8(c.entry))
                                             .trimmed()});
        EXPECT_EQ(projectFiles(), before);
        EXPECT_EQ(QDir(host("IN")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), inBefore);
    }
    EXPECT_FALSE(QFileInfo::exists(host("IN/sub")));
}

// ---- names ------------------------------------------------------------------------------------

// An export file of the given names (each with its own drawings folder), the name field of the
// given type and width.
void writeNames(const QString& hostFile, const QStringList& names, char nameType = 'C', int nameWidth = 254)
{
    xbase::Table::create(hostFile,
                         {{QStringLiteral("P_NR"), 'N', 8, 0},
                          {QStringLiteral("P_NAME"), nameType, nameType == 'C' ? nameWidth : (nameType == 'N' ? 10 : 8), 0},
                          {QStringLiteral("Z_PFAD"), 'C', 100, 0},
                          {QStringLiteral("INFO"), 'M', 10, 0}},
                         xbase::Driver::DBFCDX);
    xbase::OpenOptions o;
    o.shared = false;
    auto t = xbase::Table::open(hostFile, o);
    int n = 0;
    for (const QString& name : names) {
        t->append();
        t->fieldPut(u"P_NR", ++n);
        if (nameType == 'C')
            t->fieldPut(u"P_NAME", name);
        else if (nameType == 'N')
            t->fieldPut(u"P_NAME", n);
        t->fieldPut(u"Z_PFAD", QStringLiteral("D:\\EXPORT\\%1\\").arg(n));
        t->fieldPut(u"INFO", QStringLiteral("Notiz %1").arg(n));
        t->commit();
    }
    t->close();
}

TEST_F(TransferTablesTest, OneProjectIsFoundUnderEverySpellingTheTableOrTheWindowsTakeForIt)
{
    // Names as other programs and older imports left them: blanks and a tab around them, an
    // underscore, an empty name and a deleted project.
    for (const char* name : {"Bebauungsplan Am Mühlbach", "  Eingerückt", "Tab am Ende\t", "Unter_strich", "",
                             "Straße 1", "AE", "Gelöscht", "Bebauungsplan Am Mühlbach II", " Am Weiher", "\t Tab vorn",
                             " Am Weiher Nord", "   "})
        addProject(QString::fromUtf8(name), QStringLiteral("C:\\A\\"));
    ASSERT_TRUE(projects->GOTO(8));
    ASSERT_TRUE(projects->DELETERECORD());
    projects->CLOSE();

    const struct {
        const char* name;
        int record; // 0: none
    } cases[] = {
        {"bebauungsplan am mühlbach", 1},   {"BEBAUUNGSPLAN_AM_MUEHLBACH", 1}, {" Bebauungsplan Am Muehlbach ", 1},
        {"Bebauungsplan Am Mühlbac", 0},    {"Bebauungsplan Am Mühlbach 2", 0}, {"Bebauungsplan_Am Mühlbach_II", 9},
        {"Eingerückt", 2},                  {"eingerueckt", 2},                 {"TAB AM ENDE", 3},
        {"Unter strich", 4},                {"Strasse 1", 6},                   {"ä", 7},
        {"Gelöscht", 0},                    {"", 0},                            {"   ", 0},
        {"AM_WEIHER", 10},                  {"am weiher nord", 12},             {"Tab Vorn", 11},
        {"Am Weiher Süd", 0},               {"Eingerückt 2", 0},
    };
    // Through the order, and by the walk when the index is gone.
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "order" : "walk");
        xbase::OpenOptions o;
        o.shared = true;
        o.openProductionIndex = indexed;
        auto t = xbase::Table::open(host("PLANUNG/DBK/PROJEKTE.DBF"), o);
        ASSERT_EQ(t->orderNumber(core::kProjectOrderName) > 0, indexed);
        // One look-up as the wizard and a rename make it, and the import's series beside the names
        // with blanks in front taken in once.
        ProjectNameIndex names;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(FINDSAMEPROJECT(*t, QString::fromUtf8(c.name)), std::uint32_t(c.record));
            EXPECT_EQ(FINDSAMEPROJECT(*t, QString::fromUtf8(c.name), 0, &names), std::uint32_t(c.record));
        }
        EXPECT_EQ(t->order(), indexed ? 1 : 0) << "the controlling order stays";
    }
}

TEST_F(TransferTablesTest, AFreeNameCountsOnAndKeepsItsNumberInsideTheNameField)
{
    const QString d = QStringLiteral(" (15.12.2026)");
    const QString l200(200, QLatin1Char('L'));
    const QString cutAtBlank = QString(186, QLatin1Char('L')) + QLatin1Char(' ') + QString(13, QLatin1Char('M'));
    const struct {
        const char* what;
        QStringList existing;
        QString name;
        QString expected;
    } cases[] = {
        {"the name with the date", {QStringLiteral("X")}, QStringLiteral("X"), QStringLiteral("X") + d},
        {"taken with the date too", {QStringLiteral("X"), QStringLiteral("X") + d}, QStringLiteral("X"),
         QStringLiteral("X") + d + QStringLiteral(" 2")},
        {"taken in other spellings", {QStringLiteral("Mühle"), QStringLiteral("MUEHLE") + d, QStringLiteral("mühle_(15.12.2026)_2")},
         QStringLiteral("Mühle"), QStringLiteral("Mühle") + d + QStringLiteral(" 3")},
        {"taken behind blanks and tabs in front",
         {QStringLiteral(" Mühle"), QStringLiteral("\t MUEHLE") + d, QStringLiteral("  \tmühle_(15.12.2026)_2")},
         QStringLiteral("Mühle"), QStringLiteral("Mühle") + d + QStringLiteral(" 3")},
        {"a full name makes room for the date", {l200}, l200, QString(187, QLatin1Char('L')) + d},
        {"and for the number", {l200, QString(187, QLatin1Char('L')) + d}, l200,
         QString(185, QLatin1Char('L')) + d + QStringLiteral(" 2")},
        {"no blank is left before the date", {cutAtBlank}, cutAtBlank, QString(186, QLatin1Char('L')) + d},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshTable();
        for (const QString& name : c.existing)
            addProject(name, QStringLiteral("C:\\A\\"));
        // As the wizard asks, and as the import does with the names with blanks in front taken in.
        ProjectNameIndex index;
        for (ProjectNameIndex* names : {static_cast<ProjectNameIndex*>(nullptr), &index}) {
            const QString free = FREEPROJECTNAME(*projects->table(), c.name, d, names);
            EXPECT_EQ(free, c.expected) << (names ? "import" : "wizard");
            EXPECT_LE(free.size(), kProjectNameLength);
        }
    }
}

// Answers every duplicate with Yes; before answering, `meanwhile` may run what another
// workstation does in that moment.
class YesImport : public ScriptedImport {
public:
    std::function<void()> meanwhile;
    std::function<void()> onWait;
    ImportReport report;
    bool addAgain(const QString& name, const QString& found, const QString& fresh) override
    {
        ScriptedImport::addAgain(name, found, fresh);
        if (meanwhile)
            std::exchange(meanwhile, nullptr)();
        return true;
    }
    void waiting() override
    {
        if (onWait)
            std::exchange(onWait, nullptr)();
    }
    void finished(const ImportReport& r) override { report = r; }
};

TEST_F(TransferTablesTest, TwoWorkstationsImportingOneExportAtOnceNeverWriteOneNameTwice)
{
    const QString name = QStringLiteral("Bebauungsplan Am Mühlbach");
    const QString dated = name + QStringLiteral(" (15.12.2026)");
    writeNames(host("IN/Muehlbach.PED"), {name});
    const QString file = QStringLiteral("C:\\IN\\Muehlbach.PED");
    const QDate day(2026, 12, 15);
    YesImport first;
    ASSERT_EQ(IMPORTPROJECTFILE(*projects, file, first, day), 1);

    // The other workstation's import runs to its end while this one asks its question: this one
    // takes the next free name when it writes.
    maker::MYSERVER other(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false, QStringLiteral("DBFCDX"));
    ASSERT_TRUE(other.USED());
    YesImport mine;
    YesImport theirs;
    mine.meanwhile = [&] { EXPECT_EQ(IMPORTPROJECTFILE(other, file, theirs, day), 1); };
    ASSERT_EQ(IMPORTPROJECTFILE(*projects, file, mine, day), 1);
    EXPECT_EQ(stored("P_NAME"), QStringList({name, dated, dated + QStringLiteral(" 2")}));

    // A table the other workstation holds locked: the import waits for it ...
    xbase::setLockWaitLimit(std::chrono::milliseconds(5000));
    ASSERT_TRUE(other.FLOCK());
    YesImport patient;
    patient.onWait = [&] { other.UNLOCK(); };
    EXPECT_EQ(IMPORTPROJECTFILE(*projects, file, patient, day), 1);
    EXPECT_EQ(stored("P_NAME").last(), dated + QStringLiteral(" 3"));
    // A name the other workstation writes while this import waits for the lock is asked for after
    // all, and the project goes in under the date.
    writeNames(host("IN/Neu.PED"), {QStringLiteral("Neubaugebiet Kirchäcker")});
    ASSERT_TRUE(other.FLOCK());
    YesImport late;
    late.onWait = [&] {
        ASSERT_TRUE(other.APPEND());
        other.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("NEUBAUGEBIET KIRCHAECKER"));
        ASSERT_TRUE(other.SAVERECORD());
        other.UNLOCK();
    };
    EXPECT_EQ(IMPORTPROJECTFILE(*projects, QStringLiteral("C:\\IN\\Neu.PED"), late, day), 1);
    EXPECT_TRUE(late.calls.join(QLatin1Char('\n')).contains(QStringLiteral("again Neubaugebiet Kirchäcker")));
    EXPECT_EQ(stored("P_NAME").mid(4), QStringList({QStringLiteral("NEUBAUGEBIET KIRCHAECKER"),
                                                    QStringLiteral("Neubaugebiet Kirchäcker (15.12.2026)")}));
    // ... and gives up when it stays locked, leaving the table as it was.
    xbase::setLockWaitLimit(std::chrono::milliseconds(200));
    ASSERT_TRUE(other.FLOCK());
    const QByteArray before = projectFiles();
    YesImport refused;
    EXPECT_EQ(IMPORTPROJECTFILE(*projects, file, refused, day), 0);
    EXPECT_EQ(refused.calls.last(), QStringLiteral("refused %1 C:\\IN\\Muehlbach.PED").arg(int(ImportProblem::Locked)));
    EXPECT_EQ(projectFiles(), before);
    other.UNLOCK();
    xbase::setLockWaitLimit(xbase::kDefaultLockWait);

    // Every name finds its own record.
    QSet<int> records;
    for (const QString& n : stored("P_NAME"))
        records << core::FINDPROJECT(*projects, n);
    EXPECT_EQ(records.size(), 6);
    EXPECT_FALSE(records.contains(0));
}

TEST_F(TransferTablesTest, NamesTheWizardWouldNotTakeAreLeftOutAndCounted)
{
    const struct {
        const char* what;
        QStringList names;
        char nameType;
        QStringList imported;
        int empty, control, tooLong;
    } cases[] = {
        {"empty, blank, control characters and too long",
         {QStringLiteral("Gut"), QString(), QStringLiteral("   "), QStringLiteral("Zeile\r\n[ALLGEMEIN]\r\nName=X"),
          QStringLiteral("Mit\tTab"), QStringLiteral("Ende\x7f"), QString(201, QLatin1Char('x')),
          QString(200, QLatin1Char('y')), QStringLiteral("  Auch gut  ")},
         'C', {QStringLiteral("Gut"), QString(200, QLatin1Char('y')), QStringLiteral("Auch gut")}, 2, 3, 1},
        {"a name field of numbers holds no names", {QStringLiteral("1"), QStringLiteral("2")}, 'N', {}, 2, 0, 0},
        {"nor one of dates", {QStringLiteral("1")}, 'D', {}, 1, 0, 0},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("IN/Namen%1.PED").arg(++file);
        writeNames(host(name), c.names, c.nameType);
        const QStringList before = stored("P_NAME");
        YesImport ask;
        EXPECT_EQ(IMPORTPROJECTFILE(*projects, QStringLiteral("C:\\") + QString(name).replace(QLatin1Char('/'), QLatin1Char('\\')), ask),
                  c.imported.size());
        EXPECT_EQ(stored("P_NAME"), before + c.imported);
        EXPECT_EQ(ask.report.added, c.imported.size());
        EXPECT_EQ(ask.report.emptyNames, c.empty);
        EXPECT_EQ(ask.report.controlNames, c.control);
        EXPECT_EQ(ask.report.longNames, c.tooLong);
    }
}

TEST_F(TransferTablesTest, AnImportReadsTheRecordsOfItsOwnNamesOnlyWhateverBlanksTheTableHoldsInFront)
{
    {
        // Names from outside data: most with one blank in front, some with other runs of blanks
        // and tabs, and empty ones.
        xbase::Table& t = *projects->table();
        for (int i = 0; i < 2000; ++i) {
            const char* lead = i % 100 == 1 ? "  " : (i % 100 == 2 ? "\t" : (i % 100 == 3 ? " \t " : " "));
            t.append();
            t.fieldPut(u"P_NR", 1000 + i);
            t.fieldPut(u"P_NAME", i % 250 == 4 ? QString() : QString::fromLatin1(lead) + QStringLiteral("Alt %1").arg(i));
            t.commit();
            t.unlock();
        }
    }
    QStringList names;
    for (int i = 0; i < 300; ++i)
        names << QStringLiteral("Neu %1").arg(i);
    // Two of them are projects there already, behind a blank and behind two.
    names << QStringLiteral("ALT_1000") << QStringLiteral("alt 101");
    writeNames(host("IN/Neben.PED"), names);
    ScriptedImport ask; // answers every question with No
    const std::uint64_t before = PROJECTNAMESREAD();
    ASSERT_EQ(IMPORTPROJECTFILE(*projects, QStringLiteral("C:\\IN\\Neben.PED"), ask), 300);
    // Each look-up reads the records its own name could be: two for the two names there already,
    // none for a new one (a walk would read the 2,000 twice for each).
    EXPECT_LE(PROJECTNAMESREAD() - before, 4u);
    EXPECT_EQ(ask.calls.filter(QStringLiteral("again")).size(), 2) << ask.calls.join(QLatin1Char('\n')).toStdString();
}

// A run of blanks and tabs of its own for each number: the bits of the number below its top bit,
// a blank for 0 and a tab for 1, so that no two numbers give the same run and none is empty.
QString ownRun(int n)
{
    QString run;
    for (unsigned v = unsigned(n) + 2; v > 1; v >>= 1)
        run.prepend(v & 1 ? QLatin1Char('\t') : QLatin1Char(' '));
    return run;
}

TEST_F(TransferTablesTest, AnImportMovesThroughTheOrderAboutOnceForEachNameWhateverRunsOfBlanksTheTableHolds)
{
    constexpr int held = 1500; // names the table holds
    constexpr int deletedOne = 30;
    const struct {
        const char* what;
        QString (*lead)(int i); // what stored name i holds in front
    } cases[] = {
        {"plain names", [](int) { return QString(); }},
        {"one blank in front of all", [](int) { return QStringLiteral(" "); }},
        {"a hundred runs of blanks and tabs", [](int i) { return ownRun(i % 100); }},
        {"each name its own run of blanks and tabs", [](int i) { return ownRun(i); }},
        {"plain, a blank, its own run, line breaks and tabs mixed in one table",
         [](int i) {
             return i % 4 == 0 ? QString()
                 : i % 4 == 1  ? QStringLiteral(" ")
                 : i % 4 == 2  ? ownRun(i)
                               : QStringLiteral("\r\n") + ownRun(i) + QStringLiteral("\t");
         }},
    };
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("Neu %1").arg(i);
    // There already, behind the run of their number, in the spellings the windows fold alike
    // (the last with blanks around it in the export): asked for, and left out on No.
    const QStringList there = {QStringLiteral("ALT_7_MUEHLE"), QStringLiteral("alt 1499 mühle"),
                               QStringLiteral("  Alt 22 Muehle  ")};
    // Names beside them that are none of them: a shorter and a longer one, one past the table's,
    // and a deleted project's.
    const QStringList beside = {QStringLiteral("Alt 7 Mühl"), QStringLiteral("Alt 7 Mühlen"),
                                QStringLiteral("Alt %1 Mühle").arg(held), QStringLiteral("Alt %1 Mühle").arg(deletedOne)};
    names << there << beside;
    writeNames(host("IN/Laeufe.PED"), names);
    QStringList asked;
    for (const QString& name : there)
        asked << QStringLiteral("again %1  D:\\EXPORT\\%2\\").arg(name.trimmed()).arg(names.indexOf(name) + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshTable();
        {
            xbase::Table& t = *projects->table();
            for (int i = 0; i < held; ++i) {
                t.append();
                t.fieldPut(u"P_NR", 1000 + i);
                t.fieldPut(u"P_NAME", c.lead(i) + QStringLiteral("Alt %1 Mühle").arg(i));
                if (i == deletedOne)
                    t.deleteRecord();
                t.commit();
                t.unlock();
            }
        }
        ScriptedImport ask; // answers every question with No
        const std::uint64_t steps = PROJECTORDERSTEPS();
        const std::uint64_t read = PROJECTNAMESREAD();
        ASSERT_EQ(IMPORTPROJECTFILE(*projects, QStringLiteral("C:\\IN\\Laeufe.PED"), ask), 40 + beside.size());
        EXPECT_EQ(ask.calls.filter(QStringLiteral("again")), asked);
        const QStringList after = stored("P_NAME");
        for (const QString& name : beside)
            EXPECT_EQ(after.count(name), 1) << name.toStdString();
        // One pass over the stored names and a few moves for each imported one, however many runs
        // of blanks the stored names hold: a look-up behind each run would cost a hundred runs x a
        // few for each name, and each name its own run 1,500 x a few.
        EXPECT_LE(PROJECTORDERSTEPS() - steps, std::uint64_t(held + 20 * names.size()));
        EXPECT_LE(PROJECTNAMESREAD() - read, std::uint64_t(2 * there.size()));
        // One look-up as the wizard and a rename make it: the seeks behind a few dozen runs, then
        // one pass, for a name there behind its run and for one that is not.
        for (const auto& [name, record] : {std::pair{QStringLiteral("alt_1234_muehle"), 1235u}, {QStringLiteral("Nirgends"), 0u}}) {
            SCOPED_TRACE(name.toStdString());
            const std::uint64_t before = PROJECTORDERSTEPS();
            EXPECT_EQ(FINDSAMEPROJECT(*projects->table(), name), record);
            EXPECT_LE(PROJECTORDERSTEPS() - before, std::uint64_t(held + 600));
        }
    }
}

TEST_F(TransferTablesTest, ANameAnotherWorkstationStoresBehindBlanksDuringAnImportIsAskedFor)
{
    const struct {
        const char* what;
        bool rename; // the other workstation renames a project; else it adds one
    } cases[] = {{"a project added", false}, {"a project renamed", true}};
    writeNames(host("IN/Zwei.PED"), {QStringLiteral("Erster Plan"), QStringLiteral("Zweiter Plan")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshTable();
        for (int i = 0; i < 20; ++i)
            addProject(ownRun(i) + QStringLiteral("Alt %1").arg(i), QStringLiteral("C:\\A\\"));
        maker::MYSERVER other(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false, QStringLiteral("DBFCDX"));
        ASSERT_TRUE(other.USED());
        // Between the two records of the import, once the first has gone in beside the names with
        // blanks in front.
        struct Meanwhile : ScriptedImport {
            std::function<void()> second;
            int records = 0;
            void nextRecord() override
            {
                ScriptedImport::nextRecord();
                if (++records == 2)
                    second();
            }
        } ask;
        ask.second = [&] {
            if (c.rename)
                ASSERT_TRUE(other.GOTO(5));
            else
                ASSERT_TRUE(other.APPEND());
            other.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral(" \t zweiter plan"));
            ASSERT_TRUE(other.SAVERECORD());
            other.UNLOCK();
        };
        ASSERT_EQ(IMPORTPROJECTFILE(*projects, QStringLiteral("C:\\IN\\Zwei.PED"), ask), 1);
        EXPECT_EQ(ask.calls.filter(QStringLiteral("again")).size(), 1) << ask.calls.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(ask.calls.join(QLatin1Char('\n')).contains(QStringLiteral("again Zweiter Plan")));
        const QStringList plans = stored("P_NAME").filter(QStringLiteral("plan"), Qt::CaseInsensitive);
        EXPECT_EQ(plans.size(), 2) << plans.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(plans.contains(QStringLiteral("Erster Plan")));
        EXPECT_TRUE(plans.contains(QStringLiteral("zweiter plan")));
    }
}

TEST_F(TransferTablesTest, TenThousandProjectsWithAscendingNamesGoInBesideAThousand)
{
    {
        // The installation's thousand projects, written as the wizard writes them.
        xbase::Table& t = *projects->table();
        for (int i = 0; i < 1000; ++i) {
            t.append();
            t.fieldPut(u"P_NR", 1000 + i);
            t.fieldPut(u"P_NAME", QStringLiteral("Bestand %1 Mühlenweg").arg(i, 4, 10, QLatin1Char('0')));
            t.commit();
            t.unlock();
        }
    }
    QStringList names;
    for (int i = 0; i < 10000; ++i)
        names << QStringLiteral("Bebauungsplan %1 Am Mühlbach").arg(i, 5, 10, QLatin1Char('0'));
    writeNames(host("IN/Gross.PED"), names);
    YesImport ask;
    ASSERT_EQ(IMPORTPROJECTFILE(*projects, QStringLiteral("C:\\IN\\Gross.PED"), ask), 10000) << ask.calls.last().toStdString();
    EXPECT_FALSE(ask.calls.join(QLatin1Char('\n')).contains(QStringLiteral("again"))) << "no name was there";
    const QStringList now = stored("P_NAME");
    ASSERT_EQ(now.size(), 11000);
    EXPECT_EQ(now.mid(1000), names);
    // Each one is found again by its name, in its own record.
    xbase::OpenOptions o;
    o.shared = true;
    auto t = xbase::Table::open(host("PLANUNG/DBK/PROJEKTE.DBF"), o);
    for (int i = 0; i < 10000; i += 997) {
        SCOPED_TRACE(names.at(i).toStdString());
        EXPECT_EQ(core::FINDPROJECT(*t, names.at(i).toUpper()), std::uint32_t(1001 + i));
    }
    EXPECT_EQ(t->check(), QString());
}

TEST_F(TransferTablesTest, TheSourceWaitsInATemporaryFileAndEveryValueComesBackAsItWas)
{
    // An import holds the source's records while it writes them; a hundred thousand of them
    // wait in a temporary file of their own, not in memory. Without a folder for it they wait
    // in memory. Either way every value goes in exactly as the source holds it: a text with the
    // blanks its field's width adds (into the memo, where they stay), a memo with its line breaks
    // and blanks, letters of the code page, a date and a blank one.
    const QString folder = host("TEMP");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeHostFile(host("KEINORDNER"), "a file where the folder is looked for"));
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", savedTemp); });
    const struct {
        const char* what;
        QString temporaryFolder;
        bool inFile;
    } cases[] = {
        {"a temporary folder", folder, true},
        {"no folder for a temporary file", host("KEINORDNER"), false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        const QString file = host(QStringLiteral("IN/Werte%1.DBF").arg(round));
        xbase::Table::create(file,
                             {{QStringLiteral("P_NAME"), 'C', 40, 0},
                              {QStringLiteral("INFO"), 'C', 30, 0},
                              {QStringLiteral("T_PFAD"), 'M', 10, 0},
                              {QStringLiteral("FIRSTWRITE"), 'D', 8, 0},
                              {QStringLiteral("LASTWRITE"), 'D', 8, 0}},
                             xbase::Driver::DBFCDX);
        {
            xbase::OpenOptions o;
            o.shared = false;
            auto t = xbase::Table::open(file, o);
            for (int i = 0; i < 300; ++i) {
                t->append();
                t->fieldPut(u"P_NAME", QStringLiteral("Runde %1 Straße %2 €").arg(round).arg(i, 3, 10, QLatin1Char('0')));
                t->fieldPut(u"INFO", QStringLiteral("Zeile %1").arg(i));
                t->fieldPut(u"T_PFAD", QStringLiteral("C:\\TEXTE\\%1\\  \r\nnoch eine Zeile  ").arg(i));
                t->fieldPut(u"FIRSTWRITE", QDate(2003, 2, 1).addDays(i));
                t->commit();
            }
            t->close();
        }
        qputenv("TMPDIR", c.temporaryFolder.toLocal8Bit());
        // The files of the folder the process holds open, by their sizes (the system may make a
        // temporary file without a name in the folder).
        const auto temporaryFiles = [&] {
            QList<qint64> sizes;
            for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
                if (fd.symLinkTarget().startsWith(folder + QLatin1Char('/')))
                    sizes << QFileInfo(fd.filePath()).size();
            return sizes;
        };
        struct Watching : ScriptedImport {
            std::function<void()> atWriting;
            void writing() override { atWriting(); }
        } ask;
        QList<qint64> whileWriting;
        ask.atWriting = [&] { whileWriting = temporaryFiles(); };
        ASSERT_EQ(IMPORTPROJECTFILE(*projects, QStringLiteral("C:\\IN\\Werte%1.DBF").arg(round), ask), 300)
            << ask.calls.join(QLatin1Char('\n')).toStdString();
        if (c.inFile) {
            ASSERT_EQ(whileWriting.size(), 1);
            EXPECT_GT(whileWriting.first(), 300 * 20) << "every record is in the file";
        } else {
            EXPECT_TRUE(whileWriting.isEmpty());
        }
        EXPECT_TRUE(temporaryFiles().isEmpty()) << "the temporary file goes with the import";
        EXPECT_TRUE(QDir(folder).isEmpty()) << "and leaves nothing behind";

        xbase::OpenOptions o;
        o.readOnly = true;
        auto t = xbase::Table::open(host("PLANUNG/DBK/PROJEKTE.DBF"), o);
        t->setOrder(0);
        int seen = 0;
        for (t->goTop(); !t->eof(); t->skip(1)) {
            const QString name = t->fieldGet(u"P_NAME").toString().trimmed();
            if (!name.startsWith(QStringLiteral("Runde %1 ").arg(round)))
                continue;
            const int i = seen++;
            SCOPED_TRACE(i);
            ASSERT_EQ(name, QStringLiteral("Runde %1 Straße %2 €").arg(round).arg(i, 3, 10, QLatin1Char('0')));
            EXPECT_EQ(t->fieldGet(u"INFO").toString(), QStringLiteral("Zeile %1").arg(i).leftJustified(30, QLatin1Char(' ')));
            EXPECT_EQ(t->fieldGet(u"T_PFAD").toString().trimmed(),
                      QStringLiteral("C:\\TEXTE\\%1\\  \r\nnoch eine Zeile").arg(i));
            EXPECT_EQ(t->fieldGet(u"FIRSTWRITE").toDate(), QDate(2003, 2, 1).addDays(i));
            EXPECT_FALSE(t->fieldGet(u"LASTWRITE").toDate().isValid());
        }
        EXPECT_EQ(seen, 300);
    }
}

} // namespace
} // namespace orbi::shell
