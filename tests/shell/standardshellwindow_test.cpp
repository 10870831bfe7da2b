// The MDI shell window: dropped tables, the generic table windows and their child list, closing.
#include "shell_fixture.h"

#include "bigtables.h"
#include "procstatus.h"

#include "shell/shellmenu.h"
#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"
#include "shell/stddatawindow.h"

#include "core/errorsystem.h"
#include "maker/myserver.h"
#include "platform/ui/recordmodel.h"
#include "platform/xbase/error.h"
#include "platform/ui/testing/ScriptedResponder.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScrollBar>

using namespace orbi;
using namespace orbi::shell;

namespace {

class FakeApplication : public QObject {
    Q_OBJECT
public:
    int quits = 0;
    Q_INVOKABLE void QUIT() { ++quits; }
};

class RefusingShell : public STANDARDSHELLWINDOW {
    Q_OBJECT
public:
    using STANDARDSHELLWINDOW::STANDARDSHELLWINDOW;
    bool agree = false;
    bool QUERYCLOSE() override { return agree; }
};

class ShellWindowTest : public test::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Tables open as in-memory servers named after the file; an unknown table fails.
        core::tableOpener().install([this](const QString& file, bool readOnly) -> std::unique_ptr<core::DataServer> {
            openedTables << file + (readOnly ? QStringLiteral(" (r)") : QString());
            if (file.contains(QLatin1String("KAPUTT")))
                return nullptr;
            auto s = std::make_unique<core::MemoryServer>(QList<ui::FieldInfo>{
                {"CODE", "Code", QLatin1Char('C'), 5, 0, {}},
                {"AKTIV", "Aktiv", QLatin1Char('L'), 1, 0, {}},
                {"MENGE", "Menge", QLatin1Char('N'), 10, 2, {}}});
            s->addRecord({"01000", true, 12.5});
            s->addRecord({"01100", false, 3.0});
            s->goTop();
            return s;
        });
    }
    QStringList openedTables;
};

TEST_F(ShellWindowTest, DroppingATableATextAndAVanishedFileOpensOneWindowAndOneErrorBox)
{
    touch("PLANUNG/DBK/OPNT.DBF");
    touch("PLANUNG/DBK/LIESMICH.TXT");
    STANDARDSHELLWINDOW shell;
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("File Open Error"),
                     QStringLiteral("Cannot open C:\\PLANUNG\\DBK\\LIESMICH.TXT - Not a DBF file"));
    shell.DROP({host("PLANUNG/DBK/OPNT.DBF"), host("PLANUNG/DBK/LIESMICH.TXT"), host("PLANUNG/DBK/WEG.DBF")});
    EXPECT_EQ(ui.journal().first().boxType, 0u) << "an OK button and no icon";
    ASSERT_EQ(shell.childList().size(), 1);
    EXPECT_EQ(openedTables, QStringList{QStringLiteral("C:\\PLANUNG\\DBK\\OPNT.DBF")});
    STDDATAWINDOW* w = shell.childList().first();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Datenbank anzeigen: C:\\PLANUNG\\DBK\\OPNT.DBF"));
    EXPECT_EQ(w->view(), ui::FormWindow::View::Form);
    EXPECT_EQ(shell.mdiArea()->subWindowList().size(), 1);
    // The form shows the record's fields.
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("CODE"))->text(), QStringLiteral("01000"));
}

TEST_F(ShellWindowTest, ADbfNameNeedsMoreThanThreeCharacters)
{
    STANDARDSHELLWINDOW shell;
    ui::TestResponder ui;
    shell.DOOPENFILE(QStringLiteral("a.dbf"));
    EXPECT_EQ(shell.childList().size(), 1);
    ui.expectMessage(QStringLiteral("File Open Error"), QStringLiteral("Cannot open dbf - Not a DBF file"));
    shell.DOOPENFILE(QStringLiteral("dbf"));
    shell.DOOPENFILE(QStringLiteral(".DBF"));
    EXPECT_EQ(shell.childList().size(), 2) << "\".DBF\" is four characters long";
    EXPECT_EQ(openedTables, (QStringList{"a.dbf", ".DBF"}));
}

TEST_F(ShellWindowTest, ATableThatCannotBeOpenedLeavesNoWindow)
{
    STANDARDSHELLWINDOW shell;
    EXPECT_EQ(shell.NEWDATAWINDOW(QStringLiteral("C:\\KAPUTT.DBF")), nullptr);
    EXPECT_TRUE(shell.childList().isEmpty());
    EXPECT_TRUE(shell.mdiArea()->subWindowList().isEmpty());
}

TEST_F(ShellWindowTest, ClosingATableWindowTakesItOutOfTheChildList)
{
    STANDARDSHELLWINDOW shell;
    shell.CLOSEALL(); // empty: nothing happens
    STDDATAWINDOW* a = shell.NEWDATAWINDOW(QStringLiteral("C:\\A.DBF"));
    STDDATAWINDOW* b = shell.NEWDATAWINDOW(QStringLiteral("C:\\B.DBF"), true);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(openedTables.last(), QStringLiteral("C:\\B.DBF (r)"));
    EXPECT_EQ(shell.childList(), (QList<STDDATAWINDOW*>{a, b}));
    QPointer<QWidget> frameA = a->frame();
    a->menu()->COMMAND(STANDARDSHELLMENU::IDM_SCHLIESSEN);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frameA.isNull());
    EXPECT_EQ(shell.childList(), QList<STDDATAWINDOW*>{b});
    shell.REMOVECHILD(&shell); // not in the list: nothing changes
    EXPECT_EQ(shell.childList().size(), 1);

    shell.NEWDATAWINDOW(QStringLiteral("C:\\C.DBF"));
    shell.CLOSEALL();
    EXPECT_TRUE(shell.childList().isEmpty());
    EXPECT_TRUE(shell.mdiArea()->subWindowList().isEmpty());
}

TEST_F(ShellWindowTest, AZoningWindowOnItsOwnServerIsAGenericTableWindow)
{
    core::MemoryServer server({{"CODE_NR", "Code", QLatin1Char('C'), 5, 0, {}}});
    server.addRecord({"01000"});
    server.goTop();
    {
        STANDARDSHELLWINDOW shell;
        auto* w = new OPDATAWINDOW(&shell, QStringLiteral("C:\\FESTSETZ.DBF"), false, &server);
        EXPECT_TRUE(openedTables.isEmpty()) << "a given server is used, no table is opened";
        EXPECT_NE(w->menu(), nullptr);
        w->VIEWTABLE();
        w->SHOW();
        EXPECT_EQ(shell.mdiArea()->subWindowList().size(), 1);
        // Not in the child list: only tables opened by the shell are.
        EXPECT_TRUE(shell.childList().isEmpty());
    } // the shell goes first; the window must not report to it
    EXPECT_EQ(server.recCount(), 1);
}

TEST_F(ShellWindowTest, ClosingAsksQueryCloseAndThenQuitsTheApplicationObject)
{
    FakeApplication app;
    RefusingShell shell(&app);
    shell.show();
    shell.FILEEXIT();
    EXPECT_TRUE(shell.isVisible());
    EXPECT_EQ(app.quits, 0);
    shell.agree = true;
    shell.ENDWINDOW();
    EXPECT_FALSE(shell.isVisible());
    EXPECT_EQ(app.quits, 1);
}

// The table engine behind a dropped file, on a copy of the shared project-table fixture.
class RealTableTest : public test::ShellTest {};

TEST_F(RealTableTest, ADroppedTableOpensThroughTheTableServer)
{
    const QDir from(test::fixturesDir() + QStringLiteral("/dbf/projekte_cdx"));
    for (const QString& f : from.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(from.filePath(f), host("PLANUNG/DBK/") + f));
    STANDARDSHELLWINDOW shell;
    ui::TestResponder ui;
    shell.DROP({host("PLANUNG/DBK/PROJEKTE.DBF")});
    ASSERT_EQ(shell.childList().size(), 1);
    STDDATAWINDOW* w = shell.childList().first();
    ASSERT_NE(w->SERVER(), nullptr);
    EXPECT_EQ(w->SERVER()->recCount(), 50);
    w->SERVER()->goTo(1);
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("P_NAME"))->text(), QStringLiteral("Bebauungsplan Nr. 12 Südstadt"));
    w->menu()->COMMAND(STANDARDSHELLMENU::IDM_TABELLE);
    EXPECT_EQ(w->browserModel()->rowCount(), 45) << "deleted records stay hidden";
    shell.CLOSEALL();
}

// A large table dropped on the main window shows its table view at once: the first rows are found,
// the others as the view scrolls on or a record far down is asked for, and a cell reads its record
// only when it is shown. The window's record stays where it was; deleted records stay hidden.
TEST_F(RealTableTest, ALargeDroppedTableShowsItsTableViewAtOnceAndReadsRowsAsTheyAreShown)
{
    const int records = 100000;
    // every 1000th record deleted
    ASSERT_TRUE(test::writeBigTable(host("PLANUNG/LANG.DBF"), test::longTableFields(), records, 1000));
    ASSERT_TRUE(test::writeBigTable(host("PLANUNG/BREIT.DBF"), test::wideTableFields(2000), 100));
    STANDARDSHELLWINDOW shell;
    ui::TestResponder ui;

    ASSERT_TRUE(test::resetPeak());
    const qint64 before = test::statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    shell.DROP({host("PLANUNG/LANG.DBF")});
    ASSERT_EQ(shell.childList().size(), 1);
    STDDATAWINDOW* w = shell.childList().first();
    w->VIEWTABLE();
    QCoreApplication::processEvents();
    w->browser()->repaint();
    const qint64 ms = clock.elapsed();
    const qint64 peakKb = test::statusKb("VmHWM:") - before;
    std::printf("[ figures  ] %d records: table view shown in %lld ms, peak %lld kB above before\n", records,
                static_cast<long long>(ms), static_cast<long long>(peakKb));
    ui::RecordTableModel* model = w->browserModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("BEMERKUNG"));
    EXPECT_EQ(model->rowCount(), ui::RecordTableModel::kFirstRows);
    EXPECT_FALSE(model->allRowsFound());
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("R1F0"));
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(w->browser()->currentIndex().row(), 0);
    // Held whole, the strings of this table took some 80 MB and seconds: only the first rows were
    // read (the time it took is a figure of the bench, not a check).
    EXPECT_LT(peakKb, 40 * 1024);

    // Scrolling to the end of the rows found finds more.
    w->browser()->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_GT(model->rowCount(), ui::RecordTableModel::kFirstRows);

    // A record far down: its row counts the deleted records before it out; reading its cells
    // leaves the window's record where it was.
    const int row = model->rowOfRecord(75001);
    EXPECT_EQ(row, 75001 - 75 - 1);
    EXPECT_EQ(model->recordOfRow(row), 75001);
    EXPECT_EQ(model->index(row, 0).data().toString(), QStringLiteral("R75001F0"));
    EXPECT_EQ(model->headerData(row, Qt::Vertical).toInt(), 75001);
    EXPECT_EQ(model->rowOfRecord(75000), -1) << "deleted";
    EXPECT_EQ(w->SERVER()->recNo(), 1);
    model->fetchUntil(records);
    EXPECT_TRUE(model->allRowsFound());
    EXPECT_EQ(model->rowCount(), records - records / 1000);

    // A cell edit far down writes its record, and the cell shows it.
    ASSERT_TRUE(model->setData(model->index(row, 0), QStringLiteral("NEU")));
    EXPECT_EQ(w->SERVER()->recNo(), 75001);
    EXPECT_EQ(model->index(row, 0).data().toString(), QStringLiteral("NEU"));
    // The record menu's moves select the record's row.
    w->GOTOP();
    EXPECT_EQ(w->browser()->currentIndex().row(), 0);
    w->GOBOTTOM();
    EXPECT_EQ(w->browser()->currentIndex().row(), records - records / 1000 - 1);
    shell.CLOSEALL();

    // 2,000 fields: every column, the last cell of the last row.
    shell.DROP({host("PLANUNG/BREIT.DBF")});
    ASSERT_EQ(shell.childList().size(), 1);
    w = shell.childList().first();
    w->VIEWTABLE();
    QCoreApplication::processEvents();
    model = w->browserModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->columnCount(), 2000);
    EXPECT_EQ(model->rowCount(), 100);
    EXPECT_EQ(model->headerData(1999, Qt::Horizontal).toString(), QStringLiteral("F2000"));
    EXPECT_EQ(model->index(99, 1999).data().toString(), QStringLiteral("R"));
    shell.CLOSEALL();
}

// A table cut under its open table window (a copy over the file, a backup restored over it),
// anywhere inside the rows the view has listed, the window's own record too: the view paints every
// step of its scrolling without an error leaving the paint. The rows before the cut show their
// records, the others "<nicht lesbar>", and one box says so once, not a "Programmfehler" box per
// step, nor one of the window's fields when a row is chosen or the window moves its record.
TEST_F(RealTableTest, ATableCutUnderItsWindowShowsTheRowsItCanReadAndSaysOnceThatTheRestCannotBe)
{
    const int records = 3000;
    const std::vector<test::BigTableField> fields = test::longTableFields();
    int recordSize = 1;
    for (const test::BigTableField& f : fields)
        recordSize += f.width;
    const qint64 header = 32 + 32 * qint64(fields.size()) + 1;
    const struct {
        const char* what;
        qint64 size; // of the file after the cut
        int kept;    // whole records left
    } cases[] = {
        {"one byte of the first record", header + 1, 0},
        {"behind record 100", header + 100 * qint64(recordSize), 100},
        {"behind record 994", header + 994 * qint64(recordSize), 994},
    };
    // The program's road of a table error: the handler in force, whose box is "Programmfehler",
    // ends the operation.
    maker::MYSERVER::errorHandler().install(&core::RAISETABLEERROR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(test::writeBigTable(host("PLANUNG/LANG.DBF"), fields, records));
        STANDARDSHELLWINDOW shell;
        ui::TestResponder ui;
        shell.DROP({host("PLANUNG/LANG.DBF")});
        ASSERT_EQ(shell.childList().size(), 1);
        STDDATAWINDOW* w = shell.childList().first();
        w->resize(600, 400);
        w->VIEWTABLE();
        QTableView* view = w->browser();
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        ui::RecordTableModel* model = w->browserModel();
        ASSERT_TRUE(model);
        ASSERT_EQ(model->rowCount(), ui::RecordTableModel::kFirstRows);
        EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("R1F0"));

        {
            QFile f(host("PLANUNG/LANG.DBF"));
            ASSERT_TRUE(f.resize(c.size));
        }
        ui.expectMessageContaining(QStringLiteral("Datenbank anzeigen: ") + w->fileName(),
                                   QStringLiteral("Ich kann nicht alle Datensätze dieser Tabelle lesen:"));
        // Down to the end of the rows and further, then up again, a page at a time, each step
        // painted.
        QScrollBar* bar = view->verticalScrollBar();
        for (int step = 0; step < 60; ++step) {
            bar->setValue(step < 40 ? bar->value() + 3 * bar->pageStep() : bar->value() - 5 * bar->pageStep());
            view->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        view->scrollToBottom();
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        ASSERT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
        EXPECT_TRUE(ui.journal(ui::InteractionKind::MessageBox).first().text.contains(QStringLiteral("\"<nicht lesbar>\"")));

        // The rows before the cut are read, also those first shown after it; the others are
        // marked. The walk found no rows past the ones it had.
        EXPECT_EQ(model->rowCount(), ui::RecordTableModel::kFirstRows);
        EXPECT_TRUE(model->allRowsFound());
        if (c.kept > 0) {
            EXPECT_EQ(model->index(c.kept / 2, 0).data().toString(), QStringLiteral("R%1F0").arg(c.kept / 2 + 1));
            EXPECT_EQ(model->index(c.kept - 1, 2).data().toString(), QStringLiteral("R%1F2").arg(c.kept));
            EXPECT_FALSE(model->isUnreadable(c.kept - 1));
        }
        for (int row : {c.kept, c.kept + 1, c.kept + 2, (c.kept + ui::RecordTableModel::kFirstRows) / 2,
                        ui::RecordTableModel::kFirstRows - 1}) {
            if (row == 0)
                continue; // the window's own record, read before the cut
            EXPECT_EQ(model->index(row, 0).data().toString(), QStringLiteral("<nicht lesbar>")) << row;
            EXPECT_EQ(model->index(row, 1).data().toString(), QStringLiteral("<nicht lesbar>")) << row;
            EXPECT_TRUE(model->isUnreadable(row)) << row;
        }
        EXPECT_EQ(w->SERVER()->recNo(), 1);
        // Once said, the view says it no more, also after rows it had forgotten are read again.
        for (int row = c.kept; row < ui::RecordTableModel::kFirstRows; row += 3)
            model->index(row, 0).data();
        QCoreApplication::processEvents();
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);

        // A row after the cut chosen, the next one by the keyboard, one before the cut (where
        // there is one): the window's record follows, its fields read on the view's quiet road.
        view->setCurrentIndex(model->index(c.kept + 1, 0));
        QCoreApplication::processEvents();
        EXPECT_EQ(w->SERVER()->recNo(), c.kept + 2);
        EXPECT_TRUE(model->isUnreadable(c.kept + 1));
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &down);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->SERVER()->recNo(), c.kept + 3);
        if (c.kept > 1) {
            view->setCurrentIndex(model->index(c.kept / 2, 0));
            QCoreApplication::processEvents();
            EXPECT_EQ(w->SERVER()->recNo(), c.kept / 2 + 1);
            EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("NAME"))->text(), QStringLiteral("R%1F0").arg(c.kept / 2 + 1));
        }
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
        shell.CLOSEALL();
    }
}

TEST_F(ShellWindowTest, StartsAsTheTemplateWindowWithClockAndTakesAMenu)
{
    STANDARDSHELLWINDOW shell;
    EXPECT_EQ(shell.windowTitle(), QStringLiteral("Standard MDI Application"));
    EXPECT_TRUE(shell.acceptDrops());
    EXPECT_FALSE(shell.windowIcon().isNull());
    EXPECT_FALSE(shell.clock()->text().isEmpty());
    auto* menu = new ShellMenu(&shell);
    QMenu* datei = menu->addPopup(5050, QStringLiteral("&Datei"), QStringLiteral("_DATEI"));
    menu->addItem(datei, 5054, QStringLiteral("&Beenden"), QStringLiteral("AUSIS"));
    menu->insertItem(5054, 2, QStringLiteral("&1 NORD"), QStringLiteral("OPENPROJECT1"));
    shell.SETMENU(menu);
    EXPECT_EQ(shell.menuBar(), menu->menuBar());
    EXPECT_EQ(menu->itemIds(), (QList<int>{5050, 2, 5054}));
}

TEST_F(ShellWindowTest, FileOpenOpensTheChosenTableReadOnlyWhenAsked)
{
    touch("PLANUNG/DBK/PROJEKTE.DBF");
    STANDARDSHELLWINDOW shell;
    ui::TestResponder ui;
    ui.expectOpenFile(QString(), host("PLANUNG/DBK/PROJEKTE.DBF")).readOnly = true;
    shell.FILEOPEN();
    EXPECT_EQ(openedTables, QStringList{QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.DBF (r)")});
    ui.expectOpenFile(QString(), std::nullopt);
    shell.FILEOPEN();
    EXPECT_EQ(shell.childList().size(), 1);
}

TEST_F(ShellWindowTest, TheTemplateAboutDialogEndsWithOk)
{
    STANDARDSHELLWINDOW shell;
    ui::TestResponder ui;
    ui.expectDialog(QStringLiteral("About"), {}, QStringLiteral("PB_OK"));
    shell.HELPABOUTDIALOG();
    ASSERT_EQ(ui.journal().size(), 1);
    EXPECT_EQ(ui.journal().first().answer, 1);
}

} // namespace

#include "standardshellwindow_test.moc"
