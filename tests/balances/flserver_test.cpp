// The balance tables of a drawing: their creator, their table class as the project window's
// requests use it, and the start-up check of the schema tables.
#include "balances/balancerecords.h"
#include "balances/chkflbilindex.h"
#include "balances/flServer.h"

#include "core/dbStructure.h"
#include "core/errorsystem.h"
#include "maker/dbflbil.h"
#include "maker/globals_store.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"
#include "core/services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace orbi::balances {
namespace {

using maker::MYSERVER;

// The case here differs on purpose from the PROJEKTE/Nord/sach folder that SetUp makes on disk, so
// every access through this path depends on the virtual file system matching names without regard
// to case.
const QString kDir = QStringLiteral("C:\\PROJEKTE\\NORD\\SACH\\");

// Fixture that maps drive C to a fresh temporary directory and collects status texts and table
// errors in lists. Tests work through kDir with drive paths and through host() with the real files
// behind them.
class BalanceTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("PROJEKTE/Nord/sach")));
        // From here on C:\PROJEKTE\... leads into the temporary directory. The folders were made
        // just before with plain Qt calls, which need no drive mapping.
        vfs::setDrive(QLatin1Char('C'), dir.path());
        m_overrides.patch(core::services(), [this](core::Services& s) { s.statusText = [this](const QString& t) { status << t; }; });
        // Table errors land in a list instead of the usual handler, so a test can assert that
        // there were none, or that a failed open did report one.
        m_overrides.set(MYSERVER::errorHandler(), [this](const xbase::Error& e, const QString&) { errors << e.message(); });
        // One test calls REGISTERBALANCECHECKS, which changes this process-wide object; its state
        // is kept here so that the registration does not reach other tests.
        m_overrides.preserve(core::startupChecks());
        // Deleted records are hidden from navigation. The sweep test relies on this when it
        // appends six records, deletes one and expects five.
        MYSERVER::SETDELETED(true);
    }
    void TearDown() override
    {
        // The deleted setting and the drive mapping are global and are not held by m_overrides, so
        // they have to be put back by hand.
        MYSERVER::SETDELETED(false);
        vfs::resetToDefaults();
    }
    Overrides m_overrides;
    // Real path of a file in the folder that kDir names. It is used to look at files without going
    // through the virtual file system.
    QString host(const QString& name) const { return dir.path() + QStringLiteral("/PROJEKTE/Nord/sach/") + name; }

    // What the project window's WriteDB does with one object (valuations given).
    static void write(FLSERVER& t, const QString& code, const QString& text, double measure, const QString& id, int w = 0)
    {
        ASSERT_TRUE(t.SETORDER(kObjectOrder));
        // The object order must be in control for this search. The identifier is looked up in
        // upper case, so "H1" finds the record stored as "h1". After a hit the record pointer
        // stands on that record and the puts below overwrite it; without one they fill the
        // appended record.
        if (!t.SEEK(id.toUpper())) {
            ASSERT_TRUE(t.APPEND());
        }
        t.FIELDPUT(QStringLiteral("CODE_NR"), code);
        t.FIELDPUT(QStringLiteral("BEZEICHN"), text);
        t.FIELDPUT(QStringLiteral("FLAECHE"), measure);
        t.FIELDPUT(QStringLiteral("OBJ_ID"), id);
        for (const char* f : {"WERT1", "WERT2", "WERT3"})
            t.FIELDPUT(QString::fromLatin1(f), w);
        ASSERT_TRUE(t.SAVERECORD());
        // Goes back to code order, because number() and the walks in the tests go through the
        // table in whichever order is in control.
        ASSERT_TRUE(t.SETORDER(kCodeOrder));
    }
    // What NumDB does; returns the count.
    static int number(FLSERVER& t)
    {
        // The numbers start at 1 and follow the order in control, not the order of entry. Each
        // record is saved before the skip, so the change is written while the pointer is still on
        // it.
        int n = 0;
        t.GOTOP();
        while (!t.EOF_()) {
            t.FIELDPUT(QStringLiteral("LFD_NUM"), ++n);
            EXPECT_TRUE(t.SAVERECORD());
            t.SKIP(1);
        }
        return n;
    }

    QTemporaryDir dir;
    // Status line texts in the order in which they were issued.
    QStringList status;
    // Messages of table errors; stays empty as long as every table operation succeeds.
    QStringList errors;
};

TEST_F(BalanceTablesTest, TheTableHasItsLayoutWithTheDecimalsAsked)
{
    struct Case {
        const char* decimals;
        int width;
        int places;
    };
    // The width is 10 plus the decimals, so "2" gives 12 and "10" gives 20. Text is read up to the
    // first character that is not part of a whole number: "1.5" counts as 1, while "zwei" and
    // empty text count as 0.
    const Case cases[] = {{"2", 12, 2}, {"0", 10, 0}, {"", 10, 0}, {"zwei", 10, 0}, {" 3 ", 13, 3}, {"1.5", 11, 1}, {"10", 20, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decimals);
        ui::TestResponder ui;
        // Every turn replaces the table of the turn before under the same name. That works because
        // the handle opened further down is closed when the loop body ends.
        CREATEOBJEKTDB(QStringLiteral("B1"), QString::fromLatin1(c.decimals), QStringLiteral("FL"), kDir);
        const xbase::Structure s = xbase::Table::readStructure(host(QStringLiteral("FL_B1.DBF")));
        EXPECT_EQ(s, (xbase::Structure{{"CODE_NR", 'C', 20, 0},
                                       {"BEZEICHN", 'C', 220, 0},
                                       {"FLAECHE", 'N', c.width, c.places},
                                       {"WERT1", 'N', 3, 0},
                                       {"WERT2", 'N', 3, 0},
                                       {"WERT3", 'N', 3, 0},
                                       {"OBJ_ID", 'C', 10, 0},
                                       {"LFD_NUM", 'N', 4, 0},
                                       {"LFD_NUM2", 'N', 4, 0}}));
        auto t = xbase::Table::open(host(QStringLiteral("FL_B1.DBF")));
        // One byte for the deletion mark, then 20 + 220 + (10 + places) + 3 * 3 + 10 + 4 + 4,
        // which makes 278 + places.
        EXPECT_EQ(int(t->header().recordLen), 278 + c.places);
        EXPECT_EQ(t->recCount(), 0u);
        // The layout has no memo field, so no memo file may appear beside the table.
        EXPECT_FALSE(QFile::exists(host(QStringLiteral("FL_B1.FPT"))));
    }
    // The status text names the table by its base name, without the extension.
    EXPECT_EQ(status.last(), QStringLiteral("Ich erzeuge die Datenbank C:\\PROJEKTE\\NORD\\SACH\\FL_B1"));
}

TEST_F(BalanceTablesTest, TheFileNameHasTheTrimmedUpperCaseKindAndTheTrimmedName)
{
    ui::TestResponder ui;
    // The outer blanks of the name go and the one inside stays; the kind " fl " becomes "FL".
    CREATEOBJEKTDB(QStringLiteral(" Plan 2 "), QStringLiteral("2"), QStringLiteral(" fl "), kDir);
    CREATEOBJEKTDB(QStringLiteral("Plan 2"), QStringLiteral("2"), QStringLiteral("li"), kDir);
    CREATEOBJEKTDB(QStringLiteral("Plan 2"), QStringLiteral("0"), QStringLiteral("ME"), kDir);
    // The listing comes sorted by name and includes hidden files, so a leftover temporary file
    // would show up here too.
    EXPECT_EQ(QDir(host(QString())).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"FL_Plan 2.DBF", "LI_Plan 2.DBF", "ME_Plan 2.DBF"}));
    EXPECT_EQ(status.first(), QStringLiteral("Ich erzeuge die Datenbank C:\\PROJEKTE\\NORD\\SACH\\FL_Plan 2"));
    // The name keeps its case while the kind is raised to upper case, and the directory is put in
    // front unchanged.
    EXPECT_EQ(BALANCEBASENAME(QStringLiteral(" b1"), QStringLiteral("me "), QStringLiteral("X:\\A\\")),
              QStringLiteral("X:\\A\\ME_b1"));
    // the drawings page finds the area table of plan.dwg as FL_PLAN.DBF
    CREATEOBJEKTDB(QStringLiteral("PLAN"), QStringLiteral("2"), QStringLiteral("FL"), kDir);
    EXPECT_TRUE(vfs::isFile(kDir + QStringLiteral("FL_PLAN.DBF")));
}

TEST_F(BalanceTablesTest, ImpossibleRequestsWarnAndKeepTheOldTable)
{
    {
        // The inner scope closes the table again before the refused calls below. Otherwise they
        // could fail because of the open handle and not because of their arguments.
        ui::TestResponder ui;
        CREATEOBJEKTDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL"), kDir);
        FLSERVER t(kDir + QStringLiteral("FL_B1"));
        write(t, QStringLiteral("01103"), QStringLiteral("Wohngebiet"), 12.5, QStringLiteral("A1"));
    }
    // The whole file is kept as bytes, so that even a changed header date would be noticed in the
    // comparison at the end.
    const QByteArray old = [this] {
        QFile f(host(QStringLiteral("FL_B1.DBF")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    struct Case {
        const char* what;
        QString name;
        QString decimals;
        QString kind;
        QString directory;
        QString baseName;
    };
    // Eleven decimals would need a width of 10 + 11 = 21, one more than the 20 that the layout
    // test still accepts. The base names show that the warning quotes the requested path as
    // composed: the kind in upper case, the name trimmed, the rest as given.
    const Case cases[] = {
        {"negative decimals", "B1", "-1", "FL", kDir, kDir + "FL_B1"},
        {"measure wider than the format", "B1", "11", "FL", kDir, kDir + "FL_B1"},
        {"name leading out of the directory", "..\\..\\B1", "2", "FL", kDir, kDir + "FL_..\\..\\B1"},
        {"kind leading out of the directory", "B1", "2", "x/", kDir, kDir + "X/_B1"},
        {"a drive in the name", "C:B1", "2", "FL", kDir, kDir + "FL_C:B1"},
        {"the name \"..\"", "..", "2", "FL", kDir, kDir + "FL_.."},
        {"a control character in the name", "B\x01", "2", "FL", kDir, kDir + "FL_B\x01"},
        {"no name", " ", "2", "FL", kDir, kDir + "FL_"},
        {"directory missing", "B1", "2", "FL", "C:\\FEHLT\\", "C:\\FEHLT\\FL_B1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::TestResponder ui;
        ui.expectMessage(kCreateFailedTitle, CREATEFAILEDTEXT(c.baseName));
        EXPECT_FALSE(CREATEOBJEKTDB(c.name, c.decimals, c.kind, c.directory));
    }
    QFile f(host(QStringLiteral("FL_B1.DBF")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    // A missing target directory is a refusal; the creator does not make it.
    EXPECT_FALSE(QDir(dir.path()).exists(QStringLiteral("FEHLT")));
    // The index file comes from opening the table through FLSERVER above. Anything beyond these
    // two would be a remnant of a refused call.
    EXPECT_EQ(QDir(host(QString())).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"FL_B1.CDX", "FL_B1.DBF"}));
}

TEST_F(BalanceTablesTest, TheWarningTextIsTheSystemsOwn)
{
    // The base name is the one variable part and stands in the fourth line; the lines are joined
    // by CR and LF, and the last one has no line end.
    EXPECT_EQ(CREATEFAILEDTEXT(QStringLiteral("C:\\P\\FL_B1")),
              QStringLiteral("Ich kann die Sachdatenbank nicht erzeugen.\r\n"
                             "Bitte überprüfen Sie, ob Sie gerade die Flächenbilanz\r\n"
                             "zur aktuellen Zeichnung geöffnet haben,\r\n"
                             "die Datei C:\\P\\FL_B1 mit einem\r\n"
                             "anderen Datenbankprogramm bearbeiten oder\r\n"
                             "keine Schreibrechte auf der Festplatte besitzen\r\n"
                             "und exportieren Sie dann die Daten erneut.\r\n"
                             "Die Daten sind inkonsistent!"));
}

TEST_F(BalanceTablesTest, ATableHeldOpenIsNotReplaced)
{
    ui::TestResponder ui;
    CREATEOBJEKTDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL"), kDir);
    FLSERVER writer(kDir + QStringLiteral("FL_B1"));
    write(writer, QStringLiteral("01103"), QStringLiteral("Wohngebiet"), 12.5, QStringLiteral("A1"));
    // a balance window reads the table through its own handle
    MYSERVER window(kDir + QStringLiteral("FL_B1.DBF"), true, false);
    ASSERT_TRUE(window.USED());
    // With the writer closed, the window's handle is the one left on the table, so the refusal
    // that follows is due to a mere reader.
    writer.CLOSE();
    ui.expectMessage(kCreateFailedTitle, CREATEFAILEDTEXT(kDir + QStringLiteral("FL_B1")));
    CREATEOBJEKTDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL"), kDir);
    // The record written before is still there, so the refused call has not emptied the table
    // under the open window.
    EXPECT_EQ(window.RECCOUNT(), 1);
    window.CLOSE();
    // once the window is closed, the table is made anew
    CREATEOBJEKTDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL"), kDir);
    // Zero records show that the last call really made a new table and did not keep the old one.
    EXPECT_EQ(xbase::Table::open(host(QStringLiteral("FL_B1.DBF")))->recCount(), 0u);
}

TEST_F(BalanceTablesTest, AnUnwritableDirectoryWarns)
{
    // Permission bits do not hold back the superuser, so the directory would stay writable and no
    // warning would come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes everywhere";
    // Takes away the right to write in the folder. The mode is set back right after the call, so
    // that the temporary directory can be removed at the end.
    ASSERT_EQ(::chmod(QFile::encodeName(host(QString())).constData(), 0555), 0);
    ui::TestResponder ui;
    ui.expectMessage(kCreateFailedTitle, CREATEFAILEDTEXT(kDir + QStringLiteral("FL_B1")));
    CREATEOBJEKTDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL"), kDir);
    ::chmod(QFile::encodeName(host(QString())).constData(), 0755);
    // A failed creation must not leave a partial or temporary file behind.
    EXPECT_TRUE(QDir(host(QString())).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(BalanceTablesTest, TheServerBuildsBothTagsAtEveryOpenWithCodeInControl)
{
    ui::TestResponder ui;
    CREATEOBJEKTDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL"), kDir);
    {
        FLSERVER t(kDir + QStringLiteral("FL_B1"));
        ASSERT_TRUE(t.USED());
        EXPECT_TRUE(t.SHARED());
        EXPECT_FALSE(t.READONLY());
        EXPECT_EQ(t.DRIVER(), QStringLiteral("DBFCDX"));
        // The creator makes no index, so both tags found here were built by the open itself. Code
        // is the first and is in control; the object tag is the second.
        ASSERT_EQ(t.ORDERCOUNT(), 2);
        EXPECT_EQ(t.ORDERNAME(), kCodeOrder);
        EXPECT_EQ(t.table()->orderInfo(1).keyExpr, kCodeKey);
        EXPECT_EQ(t.table()->orderInfo(2).name, kObjectOrder);
        EXPECT_EQ(t.table()->orderInfo(2).keyExpr, kObjectKey);
        EXPECT_EQ(QFileInfo(t.table()->orderInfo(2).bagPath).fileName(), QStringLiteral("FL_B1.CDX"));
        write(t, QStringLiteral("02100"), QStringLiteral("Gemeinbedarf"), 10, QStringLiteral("h1"));
        write(t, QStringLiteral("01100"), QStringLiteral("Wohnbaufläche"), 20.256, QStringLiteral("h2"));
        write(t, QStringLiteral("02100"), QStringLiteral("Schule"), 30, QStringLiteral("h3"));
        // an identifier written again, in another case, overwrites its record
        write(t, QStringLiteral("02100"), QStringLiteral("Kirche"), 31, QStringLiteral("H1"), 5);
        // Four writes give three records, because "H1" lands on the record of "h1".
        EXPECT_EQ(t.RECCOUNT(), 3);
        EXPECT_EQ(number(t), 3);
    }
    // a second open, while another handle holds the table, keeps both tags consistent
    FLSERVER first(kDir + QStringLiteral("FL_B1"));
    FLSERVER second(kDir + QStringLiteral("FL_B1"));
    ASSERT_TRUE(second.USED());
    EXPECT_EQ(second.ORDERNAME(), kCodeOrder);
    EXPECT_EQ(second.table()->check(), QString());
    QStringList rows;
    for (second.GOTOP(); !second.EOF_(); second.SKIP(1))
        rows << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(second.FIELDGET(QStringLiteral("LFD_NUM")).toInt())
                    .arg(second.FIELDGETTRIM(QStringLiteral("CODE_NR")).toString(),
                         second.FIELDGETTRIM(QStringLiteral("OBJ_ID")).toString(),
                         second.FIELDGETTRIM(QStringLiteral("BEZEICHN")).toString())
                    .arg(second.FIELDGET(QStringLiteral("WERT1")).toInt());
    // Entry order was h1, h2, h3, but numbering went by code: 01100 gets 1 and the two records of
    // 02100 get 2 and 3. The second write of h1 replaced its identifier, its text and its values.
    EXPECT_EQ(rows, (QStringList{"1 01100 h2 Wohnbaufläche 0", "2 02100 H1 Kirche 5", "3 02100 h3 Schule 0"}));
    // the measure keeps the decimals of the field
    ASSERT_TRUE(second.SEEK(QStringLiteral("01100")));
    // 20.256 was written into a field with two decimals, so it is stored and read back as 20.26.
    EXPECT_DOUBLE_EQ(second.FIELDGET(QStringLiteral("FLAECHE")).toDouble(), 20.26);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(BalanceTablesTest, AnIndexLeftFromTheOldTableIsRebuiltAtTheNextOpen)
{
    ui::TestResponder ui;
    CREATEOBJEKTDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL"), kDir);
    {
        FLSERVER t(kDir + QStringLiteral("FL_B1"));
        write(t, QStringLiteral("01103"), QStringLiteral("Wohngebiet"), 1, QStringLiteral("A1"));
        write(t, QStringLiteral("01301"), QStringLiteral("Gewerbe"), 2, QStringLiteral("A2"));
    }
    // The new table is empty, but the index file beside it still has the keys of the two old
    // records.
    CREATEOBJEKTDB(QStringLiteral("B1"), QStringLiteral("0"), QStringLiteral("FL"), kDir);
    // the creator leaves the index file; the new table is empty
    EXPECT_TRUE(QFile::exists(host(QStringLiteral("FL_B1.CDX"))));
    // Opening must rebuild the tags. With the old keys the two searches below could hit records
    // that no longer exist.
    FLSERVER t(kDir + QStringLiteral("FL_B1"));
    ASSERT_TRUE(t.USED());
    EXPECT_EQ(t.RECCOUNT(), 0);
    EXPECT_FALSE(t.SEEK(QStringLiteral("01103")));
    t.SETORDER(kObjectOrder);
    EXPECT_FALSE(t.SEEK(QStringLiteral("A2")));
    // After the rebuild the index has to take new keys as well; the consistency check and the
    // search that follow confirm that.
    write(t, QStringLiteral("01301"), QStringLiteral("Gewerbe"), 7, QStringLiteral("A9"));
    EXPECT_EQ(t.table()->check(), QString());
    EXPECT_TRUE(t.SEEK(QStringLiteral("01301")));
    EXPECT_EQ(t.FIELDGET(QStringLiteral("FLAECHE")).toDouble(), 7);
    // an index file that cannot be read is replaced as well
    t.CLOSE();
    // The table is made anew after the close, since a table held open is not replaced.
    CREATEOBJEKTDB(QStringLiteral("B1"), QStringLiteral("0"), QStringLiteral("FL"), kDir);
    {
        QFile cdx(host(QStringLiteral("FL_B1.CDX")));
        // Overwrites the index with 700 bytes that have no index structure. The next open must not
        // fail on them but build both tags again.
        ASSERT_TRUE(cdx.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cdx.write(QByteArray(700, 'x'));
    }
    FLSERVER again(kDir + QStringLiteral("FL_B1"));
    ASSERT_TRUE(again.USED()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(again.ORDERCOUNT(), 2);
}

TEST_F(BalanceTablesTest, AMissingTableLeavesTheServerClosedAndReported)
{
    // The constructor does not throw for a missing file. Callers learn of the failure from USED()
    // and from the error handler.
    FLSERVER t(kDir + QStringLiteral("FL_FEHLT"));
    EXPECT_FALSE(t.USED());
    EXPECT_FALSE(errors.isEmpty());
}

TEST_F(BalanceTablesTest, DecimalsAreReadLikeVal)
{
    EXPECT_EQ(DECIMALSFROMTEXT(QStringLiteral("2")), 2);
    EXPECT_EQ(DECIMALSFROMTEXT(QStringLiteral("  4abc")), 4);
    // The sign is read as well. Refusing negative decimals is left to the creator, as the
    // impossible requests above show.
    EXPECT_EQ(DECIMALSFROMTEXT(QStringLiteral("-1")), -1);
    EXPECT_EQ(DECIMALSFROMTEXT(QStringLiteral("abc")), 0);
    EXPECT_EQ(DECIMALSFROMTEXT(QString()), 0);
    // Large numbers stop at 999999999, which fits an int, instead of overflowing. The creator then
    // refuses such a value as too wide.
    EXPECT_EQ(DECIMALSFROMTEXT(QStringLiteral("99999999999999")), 999999999);
}

// ---- the start-up check -----------------------------------------------------------------------------

TEST_F(BalanceTablesTest, TheStartupCheckCreatesAndRepairsTheSchemaTablesQuietly)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("PLANUNG/DBK")));
    // The check finds the schema tables through this global; it is removed again below so that
    // other tests do not see the path.
    maker::SetGlobal(QStringLiteral("CDBKPATH"), QStringLiteral("C:\\PLANUNG\\DBK\\"));
    const QString dbk = dir.path() + QStringLiteral("/PLANUNG/DBK/");
    {
        ui::TestResponder ui; // nothing is shown
        // The first run starts from an empty directory, so it has to create both tables together
        // with their index files.
        CHKFLBILINDEX();
    }
    for (const char* f : {"FLBIL.DBF", "FLBIL.CDX", "FLBILDEF.DBF", "FLBILDEF.CDX"})
        EXPECT_TRUE(QFile::exists(dbk + QLatin1String(f))) << f;
    // a lost index comes back; the records stay
    {
        // The scope closes the schema table before its index file is deleted and the check runs
        // again.
        maker::DBFLBIL schemas;
        ASSERT_TRUE(schemas.APPEND());
        schemas.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Bestand"));
        schemas.FIELDPUT(QStringLiteral("BIL_NR"), 1);
        ASSERT_TRUE(schemas.SAVERECORD());
    }
    // The table file stays in place, so the second run has to repair the index without creating
    // the table again.
    ASSERT_TRUE(QFile::remove(dbk + QStringLiteral("FLBIL.CDX")));
    {
        ui::TestResponder ui;
        CHKFLBILINDEX();
    }
    auto t = xbase::Table::open(dbk + QStringLiteral("FLBIL.DBF"));
    // The order is there again and is the first one; the record count below shows that the table
    // itself was not made anew.
    EXPECT_EQ(t->orderNumber(QStringLiteral("FLBILN")), 1);
    EXPECT_EQ(t->recCount(), 1u);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    maker::RemoveGlobal(QStringLiteral("CDBKPATH"));

    // the program installs it under its name
    REGISTERBALANCECHECKS();
    EXPECT_TRUE(core::startupChecks()->CHKFLBILINDEX);
}

TEST_F(BalanceTablesTest, ABrokenSchemaTableIsReportedKeptAndDoesNotStopTheNodeTableCheck)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("PLANUNG/DBK")));
    maker::SetGlobal(QStringLiteral("CDBKPATH"), QStringLiteral("C:\\PLANUNG\\DBK\\"));
    const QString dbk = dir.path() + QStringLiteral("/PLANUNG/DBK/");
    {
        // Six bytes are too short for a table header, so the schema table exists but cannot be
        // opened.
        QFile f(dbk + QStringLiteral("FLBIL.DBF"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kaputt");
    }
    // as in the program: the error reaches the error system, whose handler ends the operation
    QStringList reported;
    // The handler refers to the local list, so the previous one must be back before this function
    // ends. The Abort answer ends the operation that raised the error.
    const core::ErrorHandler before = core::setErrorHandler([&reported](const core::ErrorObject& e) {
        reported << e.description;
        return core::ErrorAnswer::Abort;
    });
    // Replaces the collecting handler of the fixture, so a table error now travels through the
    // error system and its abort.
    MYSERVER::errorHandler().install(&core::RAISETABLEERROR);
    bool completed = false;
    // The flag is set after the check returns. If the abort left the check as a whole, the section
    // would end with the flag still false.
    core::recoverySection([&completed] {
        CHKFLBILINDEX();
        completed = true;
    });
    core::setErrorHandler(before);
    maker::RemoveGlobal(QStringLiteral("CDBKPATH"));
    EXPECT_TRUE(completed);
    // A single report means that the broken table was reported once and that the node table,
    // checked after it, raised no error.
    EXPECT_EQ(reported.size(), 1);
    QFile f(dbk + QStringLiteral("FLBIL.DBF"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The check must not replace a table it cannot read, since the file may still hold data that
    // can be rescued.
    EXPECT_EQ(f.readAll(), QByteArray("kaputt"));
    EXPECT_TRUE(QFile::exists(dbk + QStringLiteral("FLBILDEF.DBF")));
    EXPECT_TRUE(QFile::exists(dbk + QStringLiteral("FLBILDEF.CDX")));
}

// The window reads a balance table in one sweep of stored bytes; what it reads must be exactly
// what the table server gives field by field.
TEST_F(BalanceTablesTest, RecordsReadInOneSweepAreWhatTheServerGivesFieldByField)
{
    // The fixture's folder gets a table with a date field and with field widths that differ from
    // the balance layout, so the reader has to go by the table's own structure.
    const QString path = host(QStringLiteral("MIX.DBF"));
    xbase::Table::create(path,
                         {{QStringLiteral("CODE_NR"), 'C', 20, 0},
                          {QStringLiteral("BEZEICHN"), 'C', 30, 0},
                          {QStringLiteral("FLAECHE"), 'N', 12, 2},
                          {QStringLiteral("WERT1"), 'N', 3, 0},
                          {QStringLiteral("DATUM"), 'D', 8, 0}},
                         xbase::Driver::DBFCDX);
    {
        auto t = xbase::Table::open(path, {false, false, xbase::Driver::DBFCDX, true});
        // The values cover the edges of the stored form: leading and trailing blanks, blank
        // fields, umlauts, negative numbers, a value of 999 that fills its three places, and an
        // area with all eight digits before the point in use.
        const struct {
            const char* code;
            const char* name;
            double area;
            int value;
        } rows[] = {{"01100", "Wohnbaufläche", 1234.5, 3},  {"  011", "  eingerückt  ", -0.25, -7},
                    {"", "", 0, 0},                          {"01100", "Wohnbaufläche", 0.01, 999},
                    {"0210", "Straße ÄÖÜß", 99999999.99, 12}, {"0210", "gelöscht", 5, 5}};
        for (const auto& r : rows) {
            t->append();
            t->fieldPut(0, QString::fromUtf8(r.code));
            t->fieldPut(1, QString::fromUtf8(r.name));
            t->fieldPut(2, r.area);
            t->fieldPut(3, r.value);
            t->fieldPut(4, QDate(2026, 12, 15));
        }
        // The pointer still stands on the record appended last, so "gelöscht" is the one that gets
        // the deletion mark.
        t->deleteRecord(); // the last one
        t->commit();
        t->createOrder(QStringLiteral("CODE"), QString(), QStringLiteral("UPPER(CODE_NR)"));
    }
    MYSERVER server(kDir + QStringLiteral("MIX"), true, false);
    ASSERT_TRUE(server.USED());
    // The last name is missing from the table on purpose. It keeps its place in the list, so
    // positions 0 to 4 are real fields and 5 is the missing one.
    const QStringList fields{QStringLiteral("CODE_NR"), QStringLiteral("BEZEICHN"), QStringLiteral("FLAECHE"),
                             QStringLiteral("WERT1"), QStringLiteral("DATUM"), QStringLiteral("FEHLT")};
    // The table is put on its first record before the sweep; afterwards it stands at the end, as
    // after a loop of skips.
    server.GOTOP();
    BalanceRecords records;
    ASSERT_TRUE(records.read(server, fields));
    EXPECT_TRUE(server.EOF_());
    // Six records were appended; the deleted one is left out, as it is for the server.
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records.decimals(2), 2);
    int row = 0;
    // The second pass goes through the server in the same order, so row n of the sweep must be the
    // nth record met here.
    for (server.GOTOP(); !server.EOF_(); server.SKIP(1), ++row) {
        for (int f = 0; f < 5; ++f) {
            const QVariant value = server.FIELDGET(fields.at(f));
            EXPECT_EQ(records.text(row, f), value.toString()) << row << " " << f;
            // Trimming takes blanks at the end only: "  eingerückt  " keeps its two leading ones.
            EXPECT_EQ(records.trimmedText(row, f), RTRIM(value.toString())) << row << " " << f;
            if (f == 2 || f == 3) {
                EXPECT_EQ(records.number(row, f), value.toDouble()) << row << " " << f;
                const int places = f == 2 ? 2 : 0;
                // The sweep counts fields from 0 and FIELDAMOUNT from 1, so FLAECHE is 2 for the
                // one and 3 for the other.
                EXPECT_EQ(records.amount(row, f, places), FIELDAMOUNT(server, f + 1, places)) << row << " " << f;
            }
        }
        EXPECT_EQ(records.text(row, 5), QString()); // a field the table lacks is blank
        // The amount of a missing field is zero but still carries the number of places asked for.
        EXPECT_EQ(records.amount(row, 5, 2), (Amount{0, 2}));
    }
    // In code order (blank, "  011", "01100" twice, "0210"): the two rows of "01100" follow each
    // other and store the same code and designation, but not the same area.
    EXPECT_EQ(records.trimmedText(2, 0), QStringLiteral("01100"));
    EXPECT_TRUE(records.sameStored(2, 3, 0));
    EXPECT_TRUE(records.sameStored(2, 3, 1));
    // The areas of these two rows are 1234.50 and 0.01.
    EXPECT_FALSE(records.sameStored(2, 3, 2));
    // "  011" and "01100" differ in their stored form.
    EXPECT_FALSE(records.sameStored(1, 2, 0));
    // Out of range asks get nothing, never a crash.
    EXPECT_EQ(records.text(5, 0), QString());
    // Six fields were asked for, so 5 is the last valid position and 6 is the first beyond it;
    // likewise row 5 lies just past the five rows read.
    EXPECT_EQ(records.text(0, 6), QString());
    EXPECT_EQ(records.number(-1, 2), 0);
    // One row out of range is enough for the answer false, even though row 0 exists.
    EXPECT_FALSE(records.sameStored(0, 5, 0));
}

} // namespace
} // namespace orbi::balances
