// The "Excel.Application" stand-in: driven as the balance outputs drive it, the workbook it
// leaves read back from the file; its errors; the hand-over to the desktop and its failures;
// the registrations the program makes at start.
#include "platform/automation/objecttable.h"
#include "platform/excel/excel.h"
#include "platform/uicore/desktop.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"
#include "test_support.h"
#include "xlsxreader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace orbi::test {
namespace {

using automation::DispatchPtr;
using automation::toDispatch;

// The steps of one page's Excel output, as the balance pages make them.
struct Driver {
    // Reference that keeps the run alive. The workbook goes to disk when the run lets go of the
    // application, so tests end the Driver's scope or reset this before they look for the file.
    DispatchPtr app;

    // Each page starts here. A workbook is added only while the count is 0, so four pages driven
    // through one Driver share a single book: the first call adds it, the later ones find a count
    // of 1 and go straight to Worksheets.
    DispatchPtr sheets()
    {
        // Visible decides whether anything is left behind: the run that never sets it ends with no
        // file, no opening and no error.
        app->set(QStringLiteral("Visible"), true);
        DispatchPtr books = app->object(QStringLiteral("Workbooks"));
        if (books->get(QStringLiteral("Count")).toInt() == 0)
            books->call(QStringLiteral("Add"));
        return app->object(QStringLiteral("Worksheets"));
    }
    // Rows and columns count from 1. It needs only a Cells object and no Driver, so tests that
    // fetch their own sheet use it too.
    static void put(const DispatchPtr& cells, int row, int column, const QVariant& value)
    {
        DispatchPtr cell = toDispatch(cells->call(QStringLiteral("Item"), row, column));
        cell->set(QStringLiteral("Value"), value);
    }
    // Columns is asked of the application and not of a sheet, so the widths land on whichever
    // sheet is active at that moment. A caller must have activated its sheet first.
    void autoFit(int from, int to)
    {
        DispatchPtr columns = app->object(QStringLiteral("Columns"));
        for (int c = from; c <= to; ++c)
            toDispatch(columns->call(QStringLiteral("Item"), c))->call(QStringLiteral("AutoFit"));
    }
    // The schema page: at least four sheets, the fourth named, one row per tree line.
    void schemaPage(const QList<QPair<int, QString>>& lines)
    {
        DispatchPtr ws = sheets();
        // A new book has three sheets, so this adds one. Add puts the new sheet before the active
        // one, which makes the order Tabelle4, Tabelle1, Tabelle2, Tabelle3.
        while (ws->get(QStringLiteral("Count")).toInt() < 4)
            ws->call(QStringLiteral("Add"));
        // Position 4 is therefore Tabelle3, not the sheet just added; positions 1 to 3 stay free
        // for the balance pages.
        DispatchPtr sheet = toDispatch(ws->call(QStringLiteral("Item"), 4));
        sheet->set(QStringLiteral("Name"), QStringLiteral("Flächenbilanzschema"));
        DispatchPtr cells = sheet->object(QStringLiteral("Cells"));
        put(cells, 1, 1, QStringLiteral("Flächenbilanzschema für C:\\PROJEKT\\SACHDATEN\\PLAN"));
        int row = 5;
        // The level of a tree line is its column and the rows run on without gaps: the second
        // line, at level 2, lands in B6.
        for (const auto& [level, text] : lines)
            put(cells, row++, level, text);
    }
    // A balance page: its sheet named (and activated unless it is the area page), the detail
    // rows from row 7, auto-fit of columns 2 to 5 on the active sheet.
    void balancePage(int position, const QString& name, const QList<QVariantList>& rows)
    {
        DispatchPtr sheet = toDispatch(sheets()->call(QStringLiteral("Item"), position));
        sheet->set(QStringLiteral("Name"), name);
        // The area page can do without this because the sheet that schemaPage added stands at
        // position 1 and is still active. Any other page would fit the columns of the wrong sheet
        // if it were not activated.
        if (position != 1)
            sheet->call(QStringLiteral("Activate"));
        DispatchPtr cells = sheet->object(QStringLiteral("Cells"));
        put(cells, 1, 1, name + QStringLiteral(" für C:\\PROJEKT\\SACHDATEN\\PLAN"));
        int row = 7;
        for (const QVariantList& values : rows) {
            // The list counts from 0 and the sheet from 1, so values.at(2) goes to column C.
            for (int c = 0; c < values.size(); ++c)
                put(cells, row, c + 1, values.at(c));
            ++row;
        }
        // Comes after the rows are filled, as the width is taken from what the columns hold when
        // AutoFit is called.
        autoFit(2, 5);
    }
};

// Gives each test its own output folder and replaces the opener and the error box by recorders, so
// that no desktop program starts and no box waits for a click. The hooks are global and hold a
// pointer to the fixture, so TearDown has to take them out before the fixture is destroyed.
class ExcelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is only named here, not made; saving the first workbook has to create it.
        excel::setOutputFolder(m_dir.path() + QStringLiteral("/Dokumente"));
        excel::setOpener([this](const QString& path) {
            m_opened << path;
            // Read at each call and not when the hook is set, so a test can turn the opener into a
            // failing one halfway through.
            return m_openerWorks;
        });
        excel::setErrorSink([this](const QString& message) { m_errors << message; });
    }
    void TearDown() override
    {
        excel::setOutputFolder({});
        excel::setOpener(nullptr);
        excel::setErrorSink(nullptr);
        // The object table outlives a test, so a class registered by one test must not be there
        // for the next.
        automation::resetObjectTable();
    }
    // Also works before the first save, because a folder that does not exist gives an empty list.
    QStringList saved() const
    {
        return QDir(m_dir.path() + QStringLiteral("/Dokumente")).entryList({QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir m_dir;
    QStringList m_opened;
    QStringList m_errors;
    // What the recording opener answers; false stands for a desktop where nothing takes the file.
    // The path is recorded either way.
    bool m_openerWorks = true;
};

TEST_F(ExcelTest, AWholeBalanceRunLeavesOneWorkbookWithTheSheetsInTheirPlacesAndOpensIt)
{
    // Creating the object by its name needs this registration; the other tests call
    // createApplication and do without it.
    excel::registerExcelStandIn();
    {
        Driver run{automation::createObject(QStringLiteral("Excel.Application"))};
        // The window's order: schema page first, then areas, lengths, quantities.
        run.schemaPage({{1, "GESAMTGEBIET    (12846.17 m²)"}, {2, "BAUFLÄCHEN    (12846.17 m²)"}, {3, "Gewerbe    (12345.67 m²)"}});
        run.balancePage(1, QStringLiteral("Flächenbilanz"),
                        {{"100", "Allgemeines Wohngebiet", 500.25, 500.25 / 10000, "'0815      ", 1.0, 0.0, 0.0, -1.0},
                         {"200", "Gewerbegebiet", 12345.67, 12345.67 / 10000, "'0000004711", 2.0, 3.0, 4.0, 5.0}});
        run.balancePage(2, QStringLiteral("Längenbilanz"), {{"300", "Baugrenze", 1500.0, 1.5, "'17", 1.0, 0.0, 0.0, 0.0}});
        run.balancePage(3, QStringLiteral("Mengenbilanz"), {{"400", "Baum", "'18", 1.0, 0.0, 0.0, 0.0}});
        EXPECT_TRUE(saved().isEmpty()) << "saved while the run still holds Excel";
    }
    // Four pages wrote, yet there is one file: they shared the book, and it was saved once, when
    // the block above ended.
    ASSERT_EQ(saved().size(), 1);
    EXPECT_TRUE(saved().first().startsWith(QStringLiteral("Bilanz "))) << saved().first().toStdString();
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join('\n').toStdString();

    const XlsxBook book = readXlsx(m_opened.first());
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    // The added sheet became the areas, Tabelle1 the lengths, Tabelle2 the quantities and Tabelle3
    // the schema, so the order in the file follows the positions and not the order in which the
    // pages ran.
    EXPECT_EQ(book.sheetNames(), (QStringList{"Flächenbilanz", "Längenbilanz", "Mengenbilanz", "Flächenbilanzschema"}));
    EXPECT_EQ(book.activeTab, 2); // the quantity page activated its sheet last

    // areas: texts, numbers unrounded, ids as text without their apostrophe, blanks kept
    EXPECT_EQ(book.text(0, "A7"), QStringLiteral("100"));
    EXPECT_EQ(book.text(0, "B8"), QStringLiteral("Gewerbegebiet"));
    // Compared exactly, not nearly: the file has to carry enough digits for the same double to
    // come back.
    EXPECT_EQ(book.number(0, "C8"), 12345.67);
    EXPECT_EQ(book.number(0, "D8"), 12345.67 / 10000);
    EXPECT_EQ(book.text(0, "E7"), QStringLiteral("0815      "));
    EXPECT_EQ(book.text(0, "E8"), QStringLiteral("0000004711"));
    EXPECT_TRUE(book.hasTextFormat(0, "E8"));
    EXPECT_FALSE(book.hasTextFormat(0, "B8"));
    EXPECT_EQ(book.number(0, "I7"), -1);
    EXPECT_EQ(book.text(0, "A1"), QStringLiteral("Flächenbilanz für C:\\PROJEKT\\SACHDATEN\\PLAN"));
    // each page's auto-fit acted on its own sheet; the title column is left alone
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        // balancePage fits columns 2 to 5, so a width for column 1, where the long title stands,
        // would mean that the fit reached too far.
        EXPECT_FALSE(book.sheets.at(s).widths.contains(1));
        EXPECT_TRUE(book.sheets.at(s).widths.contains(2));
    }
    EXPECT_GT(book.sheets.at(0).widths.value(2), book.sheets.at(0).widths.value(5)); // designation wider than id
    // The text has 22 characters, so the width must exceed 17.6. The bound is loose because the
    // exact width depends on how the text is measured.
    EXPECT_GT(book.sheets.at(0).widths.value(2), QStringLiteral("Allgemeines Wohngebiet").size() * 0.8);
    // The schema page never calls autoFit, so a width here would have leaked over from another
    // page's sheet.
    EXPECT_TRUE(book.sheets.at(3).widths.isEmpty());
    // lengths and quantities
    EXPECT_EQ(book.number(1, "C7"), 1500);
    // A quantity row has no size columns, so its id is the third value and stands in C, where the
    // other pages have a number.
    EXPECT_EQ(book.text(2, "C7"), QStringLiteral("18"));
    // the schema, one column per level
    EXPECT_EQ(book.text(3, "A5"), QStringLiteral("GESAMTGEBIET    (12846.17 m²)"));
    EXPECT_EQ(book.text(3, "B6"), QStringLiteral("BAUFLÄCHEN    (12846.17 m²)"));
    EXPECT_EQ(book.text(3, "C7"), QStringLiteral("Gewerbe    (12345.67 m²)"));
}

TEST_F(ExcelTest, AddedSheetsComeBeforeTheActiveOneAndPositionsDecide)
{
    Driver run{excel::createApplication()};
    DispatchPtr ws = run.sheets();
    EXPECT_EQ(ws->get(QStringLiteral("Count")).toInt(), 3);
    DispatchPtr added = toDispatch(ws->call(QStringLiteral("Add")));
    // The new sheet's name counts on from the three that exist, although it is placed in front of
    // them.
    EXPECT_EQ(added->get(QStringLiteral("Name")).toString(), QStringLiteral("Tabelle4"));
    EXPECT_EQ(toDispatch(ws->call(QStringLiteral("Item"), 1))->get(QStringLiteral("Name")).toString(), QStringLiteral("Tabelle4"));
    // Each older sheet moved up by one: Tabelle3 was at position 3 and is now at 4.
    EXPECT_EQ(toDispatch(ws->call(QStringLiteral("Item"), 4))->get(QStringLiteral("Name")).toString(), QStringLiteral("Tabelle3"));
    // Columns act on the active sheet: the one just added.
    Driver::put(added->object(QStringLiteral("Cells")), 1, 2, QStringLiteral("eine recht lange Spaltenüberschrift"));
    // Fits column B of Tabelle4, which is checked below as sheet 0 of the file.
    run.autoFit(2, 2);
    // A name is a name once per book, whatever the case; the sheet may keep its own.
    DispatchPtr first = toDispatch(ws->call(QStringLiteral("Item"), 2));
    // Position 2 holds Tabelle1. The wanted name differs from that of Tabelle4 in case only, which
    // is enough for a clash.
    EXPECT_THROW(first->set(QStringLiteral("Name"), QStringLiteral("TABELLE4")), automation::Error);
    first->set(QStringLiteral("Name"), QStringLiteral("Tabelle1"));
    // A change of case alone passes, because the check for duplicates must leave out the sheet
    // that is being renamed. The file shows the new spelling.
    first->set(QStringLiteral("Name"), QStringLiteral("tabelle1"));
    // All handles are dropped, not just the application's, so the check does not depend on whether
    // a sheet object keeps the application alive.
    run.app.reset();
    ws.reset();
    added.reset();
    first.reset();
    ASSERT_EQ(m_opened.size(), 1);
    const XlsxBook book = readXlsx(m_opened.first());
    EXPECT_EQ(book.sheetNames(), (QStringList{"Tabelle4", "tabelle1", "Tabelle2", "Tabelle3"}));
    EXPECT_EQ(book.activeTab, 0);
    // The heading has 35 characters; 20 is a loose lower bound that a column left unfitted would
    // miss.
    EXPECT_GT(book.sheets.at(0).widths.value(2), 20);
}

TEST_F(ExcelTest, CellsKeepWhatWasSetAndRefuseWhatExcelRefuses)
{
    Driver run{excel::createApplication()};
    DispatchPtr sheet = toDispatch(run.sheets()->call(QStringLiteral("item"), 1));
    DispatchPtr cells = sheet->object(QStringLiteral("CELLS")); // names without regard to case
    // Fetches the cell anew at each use, so a value read back comes from the sheet and not from a
    // cell object the test held on to. It refers to the handle above without owning it, so
    // resetting that one is enough to let go.
    auto cell = [&](int r, int c) { return toDispatch(cells->call(QStringLiteral("Item"), r, c)); };

    // Pairs of the value set and the value expected back. Whole numbers return as doubles, 42 as
    // 42.0. One leading apostrophe is taken off and no more: a lone one leaves the cell empty, and
    // two before an x leave one.
    const QList<std::pair<QVariant, QVariant>> kept{
        {QVariant(1.234567), QVariant(1.234567)},
        {QVariant(42), QVariant(42.0)},
        {QVariant(QStringLiteral("'")), QVariant()},
        {QVariant(QStringLiteral("''x")), QVariant(QStringLiteral("'x"))},
        {QVariant(QStringLiteral("12")), QVariant(QStringLiteral("12"))}, // a text stays a text
        {QVariant(true), QVariant(true)},
        {QVariant(), QVariant()},
    };
    for (int i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        // Filled first, so that the cases expecting an empty value prove that the set cleared the
        // cell and did not merely find it empty.
        cell(1, 1)->set(QStringLiteral("Value"), QStringLiteral("vorher"));
        cell(1, 1)->set(QStringLiteral("value"), kept.at(i).first);
        EXPECT_EQ(cell(1, 1)->get(QStringLiteral("Value")), kept.at(i).second);
    }

    struct Refused {
        const char* what;
        std::function<void()> call;
        quint32 code;
    };
    // The sizes lie one past their limits: column 16385 after 16384, row 1048577 after 1048576, a
    // text of 32768 characters after 32767, a name of 32 after 31. The lambdas hold references to
    // the locals above and are called while those still live.
    const QList<Refused> refused{
        {"row 0", [&] { cell(0, 1); }, 0x8002000B},
        {"column beyond XFD", [&] { cell(1, 16385); }, 0x8002000B},
        {"row beyond the sheet", [&] { cell(1048577, 1); }, 0x8002000B},
        {"sheet 5 of 3", [&] { run.sheets()->call(QStringLiteral("Item"), 5); }, 0x8002000B},
        {"not a number", [&] { cell(1, 1)->set(QStringLiteral("Value"), std::nan("")); }, automation::hresult::TypeMismatch},
        {"infinite", [&] { cell(1, 1)->set(QStringLiteral("Value"), HUGE_VAL); }, automation::hresult::TypeMismatch},
        {"a date", [&] { cell(1, 1)->set(QStringLiteral("Value"), QDate(2024, 1, 1)); }, automation::hresult::TypeMismatch},
        {"too long a text", [&] { cell(1, 1)->set(QStringLiteral("Value"), QString(32768, QLatin1Char('x'))); }, automation::hresult::Exception},
        {"a name with a colon", [&] { sheet->set(QStringLiteral("Name"), QStringLiteral("Bilanz: Plan")); }, automation::hresult::Exception},
        {"a name of 32 characters", [&] { sheet->set(QStringLiteral("Name"), QString(32, QLatin1Char('n'))); }, automation::hresult::Exception},
        {"an empty name", [&] { sheet->set(QStringLiteral("Name"), QString()); }, automation::hresult::Exception},
        {"a member Excel has but we do not need", [&] { run.app->call(QStringLiteral("Quit")); }, automation::hresult::UnknownName},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        try {
            r.call();
            // Reached only if the call did not throw. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.code(), r.code) << e.toString().toStdString();
        }
    }
    // The last kept case left the cell empty. It is still empty and the sheet still has its first
    // name, so a refused call changes nothing.
    EXPECT_EQ(cell(1, 1)->get(QStringLiteral("Value")), QVariant());
    EXPECT_EQ(sheet->get(QStringLiteral("Name")).toString(), QStringLiteral("Tabelle1"));

    // Cells set out of order and over again reach the file once each, with their last value.
    cell(3, 2)->set(QStringLiteral("Value"), 1.5);
    cell(2, 3)->set(QStringLiteral("Value"), QStringLiteral("später überschrieben"));
    cell(3, 1)->set(QStringLiteral("Value"), QStringLiteral("Ä"));
    cell(2, 3)->set(QStringLiteral("Value"), 7);
    // Setting an empty value takes B3 out again, so it must not reach the file even as an empty
    // cell.
    cell(3, 2)->set(QStringLiteral("Value"), QVariant());
    run.app.reset();
    sheet.reset();
    cells.reset();
    ASSERT_EQ(m_opened.size(), 1);
    const XlsxBook book = readXlsx(m_opened.first());
    // The map sorts its keys, so this order says nothing about the order of the cells in the file.
    EXPECT_EQ(book.sheets.at(0).cells.keys(), (QStringList{"A3", "C2"}));
    EXPECT_EQ(book.text(0, "A3"), QStringLiteral("Ä"));
    EXPECT_EQ(book.number(0, "C2"), 7);
}

TEST_F(ExcelTest, WithoutAWorkbookThereAreNoSheetsAndAnInvisibleRunLeavesNothing)
{
    {
        DispatchPtr app = excel::createApplication();
        try {
            // The application and its Workbooks exist without a book, but Worksheets and Columns
            // need one. The error must name its source and the member asked for.
            app->get(QStringLiteral("Worksheets"));
            ADD_FAILURE() << "no error";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.source(), QStringLiteral("Microsoft Excel"));
            EXPECT_EQ(e.member(), QStringLiteral("Worksheets"));
        }
        EXPECT_THROW(app->get(QStringLiteral("Columns")), automation::Error);
        app->object(QStringLiteral("Workbooks"))->call(QStringLiteral("Add"));
        DispatchPtr cells = toDispatch(app->object(QStringLiteral("Worksheets"))->call(QStringLiteral("Item"), 1))->object(QStringLiteral("Cells"));
        // The book gets content, so that a missing file can only come from Visible never having
        // been set, and not from an empty book.
        Driver::put(cells, 1, 1, 1.0);
    }
    EXPECT_TRUE(saved().isEmpty());
    EXPECT_TRUE(m_opened.isEmpty());
    // Leaving nothing is the proper end of an invisible run, so it is not reported as a failed
    // save either.
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(ExcelTest, TwoRunsGiveTwoWorkbooksAndNoneIsOverwritten)
{
    const QString folder = m_dir.path() + QStringLiteral("/Dokumente");
    QDir().mkpath(folder);
    // A fixed time makes the names predictable. They are exact to the second, so two books of the
    // same second need the number in brackets.
    const QDateTime when(QDate(2024, 5, 17), QTime(14, 3, 9));
    writeHostFile(folder + QStringLiteral("/Bilanz 2024-05-17 14.03.09.xlsx"), "von Hand");
    const QString next = excel::reserveWorkbookPath(folder, when);
    EXPECT_EQ(QFileInfo(next).fileName(), QStringLiteral("Bilanz 2024-05-17 14.03.09 (2).xlsx"));
    // The test wrote nothing under the name with (2), yet that name is taken now: asking for a
    // path reserves it, so a second caller with the same time gets (3).
    EXPECT_EQ(QFileInfo(excel::reserveWorkbookPath(folder, when)).fileName(), QStringLiteral("Bilanz 2024-05-17 14.03.09 (3).xlsx"));
    EXPECT_EQ(readHostFile(folder + QStringLiteral("/Bilanz 2024-05-17 14.03.09.xlsx")), QByteArray("von Hand"));

    // Each Driver ends with its pass through the loop, so the first book is saved before the
    // second run begins. Both may fall within one second, where only the numbering keeps them
    // apart. The cell value tells which file came from which run.
    for (int i = 0; i < 2; ++i) {
        Driver run{excel::createApplication()};
        Driver::put(toDispatch(run.sheets()->call(QStringLiteral("Item"), 1))->object(QStringLiteral("Cells")), 1, 1, double(i));
    }
    ASSERT_EQ(m_opened.size(), 2);
    EXPECT_NE(m_opened.at(0), m_opened.at(1));
    EXPECT_EQ(readXlsx(m_opened.at(0)).number(0, "A1"), 0);
    EXPECT_EQ(readXlsx(m_opened.at(1)).number(0, "A1"), 1);
}

TEST_F(ExcelTest, AWorkbookThatCannotBeSavedOrOpenedIsReportedByItsDrivePath)
{
    // The boxes name files as every box of the program does: in their drive form.
    vfs::setDrive(QLatin1Char('C'), m_dir.path());
    // A failing ASSERT leaves the test early; the destructor puts the drives back on that way out
    // as well.
    struct DrivesBack {
        ~DrivesBack() { vfs::resetToDefaults(); }
    } drivesBack;
    // Turns a host path below the temporary directory into its drive form: what follows the
    // directory, say /Dokumente/a.xlsx, becomes C:\Dokumente\a.xlsx.
    const auto drivePath = [this](const QString& host) {
        return QStringLiteral("C:") + QString(host).mid(m_dir.path().size()).replace(QLatin1Char('/'), QLatin1Char('\\'));
    };
    // the documents folder cannot be made: a file stands where it would be
    writeHostFile(m_dir.path() + QStringLiteral("/Datei"), "x");
    excel::setOutputFolder(m_dir.path() + QStringLiteral("/Datei/Dokumente"));
    {
        Driver run{excel::createApplication()};
        // No cell is set; opening a visible workbook is enough to have it saved at the end.
        run.sheets();
    }
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors.first().contains(QStringLiteral("nicht gespeichert"))) << m_errors.first().toStdString();
    EXPECT_TRUE(m_errors.first().contains(QStringLiteral("C:\\Datei\\Dokumente"))) << m_errors.first().toStdString();
    // Without a file there is nothing to hand over, so the opener must not have been asked, and
    // the user gets one message and not two.
    EXPECT_TRUE(m_opened.isEmpty());

    // saved, but no program takes it
    m_errors.clear();
    excel::setOutputFolder(m_dir.path() + QStringLiteral("/Dokumente"));
    m_openerWorks = false;
    {
        Driver run{excel::createApplication()};
        run.sheets();
    }
    ASSERT_EQ(m_errors.size(), 1);
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_TRUE(m_errors.first().contains(drivePath(m_opened.first()))) << m_errors.first().toStdString();
    EXPECT_FALSE(m_errors.first().contains(m_dir.path())) << m_errors.first().toStdString();
    EXPECT_TRUE(m_errors.first().contains(QStringLiteral("kein Programm")));
    // The book stays on disk, whole and readable, although no program took it.
    EXPECT_TRUE(readXlsx(m_opened.first()).error.isEmpty());

    // the desktop's own opener learns only a moment later that nothing took the workbook: the
    // user is told then, with the file's name
    m_errors.clear();
    excel::setOpener(nullptr);
    QList<QUrl> asked;
    std::function<void(bool)> answer;
    auto desktop = ui::desktopOpener().scoped([&](const QUrl& url, std::function<void(bool)> opened) {
        asked << url;
        // Kept and not called, which leaves the question open until the test answers it.
        answer = std::move(opened);
    });
    {
        Driver run{excel::createApplication()};
        run.sheets();
    }
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(m_errors.isEmpty());
    // By now the application is gone, so the report must carry the file's name itself and not rely
    // on any of the run's objects.
    answer(false);
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors.first().contains(drivePath(asked.first().toLocalFile()))) << m_errors.first().toStdString();
    EXPECT_TRUE(m_errors.first().contains(QStringLiteral("kein Programm")));
}

TEST_F(ExcelTest, TheClassKeysLetTheProbeFindAnInstalledExcel)
{
    // The keys go to a file in the temporary directory, which also lets the test compare the hive
    // byte for byte.
    registry::setHiveFile(registry::Hive::ClassesRoot, m_dir.path() + QStringLiteral("/HKCR.reg"));
    ASSERT_TRUE(excel::registerExcelClass());
    // The lookup takes two steps: the versioned name gives the class id, and the id leads to the
    // server's command line.
    const QString id = registry::readString(registry::Hive::ClassesRoot, QStringLiteral("Excel.Application.9\\CLSID"), {});
    EXPECT_EQ(id, excel::kClassId);
    // The server's command line, cut before its last "/", names an existing program file.
    const QString command = registry::readString(registry::Hive::ClassesRoot, QStringLiteral("CLSID\\") + id + QStringLiteral("\\LocalServer32"), {});
    ASSERT_TRUE(command.contains(QLatin1Char('/'))) << command.toStdString();
    // A command of "C:\a.exe" /x is cut to "C:\a.exe" with its quotes, 10 characters long; the 8
    // between them are the path.
    QString program = command.left(command.lastIndexOf(QLatin1Char('/'))).trimmed();
    if (program.startsWith(QLatin1Char('"')))
        program = program.mid(1, program.size() - 2);
    EXPECT_TRUE(vfs::isFile(program)) << program.toStdString();
    EXPECT_EQ(registry::readString(registry::Hive::ClassesRoot, QStringLiteral("Excel.Application\\CurVer"), {}),
              QStringLiteral("Excel.Application.9"));
    // A second start finds everything in place and changes nothing.
    const QByteArray before = readHostFile(m_dir.path() + QStringLiteral("/HKCR.reg"));
    ASSERT_TRUE(excel::registerExcelClass());
    EXPECT_EQ(readHostFile(m_dir.path() + QStringLiteral("/HKCR.reg")), before);
    // Takes the hive off the file, which disappears with the temporary directory.
    registry::setHiveFile(registry::Hive::ClassesRoot, {});
}

} // namespace
} // namespace orbi::test
