// The balance window of a drawing: which pages it shows for which tables, the lists with their
// number formats, the clipboard texts, the pick road to AutoCAD, "Auto&Zoom" and its registry
// value, the Excel probe and output, and the application's balance-window flag however the
// window ends.
#include "projects_fixture.h"
#include "refused_write.h"

#include "balances/balanceservices.h"
#include "balances/flServer.h"
#include "balances/flbilpages.h"
#include "balances/flbilschemapage.h"
#include "maker/dbflbil.h"
#include "balances/wdtaflbil.h"

#include "platform/automation/dispatchobject.h"
#include "platform/excel/excel.h"
#include "platform/report/report.h"
#include "platform/ui/listview.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/intent.h"
#include "platform/xbase/table.h"
#include "core/errorsystem.h"
#include "core/oleerror.h"
#include "shell/activexsystem.h"
#include "projects/pm_bilanz.h"
#include "projects/tab_zeichn.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QTreeWidget>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>

#include "xlsxreader.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>

namespace orbi::test {
namespace {

using balances::WDTAFLBIL;
using balances::WDTAFLBILTABLE;

const QString kDir = QStringLiteral("C:\\PROJEKTE\\Nord\\SACHDAT\\");

struct Row {
    const char* code;
    const char* text;
    double measure;
    const char* id;
    int number = 0;
    int w1 = 0, w2 = 0, w3 = 0;
};

// An automation object whose members the test adds.
struct Obj : automation::DispatchObject {
    using automation::DispatchObject::addMethod;
    using automation::DispatchObject::addProperty;
};

// A recording stand-in for Excel's automation interface: workbooks, worksheets by position,
// cells and column auto-fit, with the cell values kept per sheet.
class FakeExcel {
public:
    struct Sheet {
        QString name;
        std::map<std::pair<int, int>, QVariant> cells;
        QList<int> autoFitted;
    };

    FakeExcel()
    {
        app = std::make_shared<Obj>();
        app->addProperty(QStringLiteral("Visible"), [this] { return visible; }, [this](const QVariant& v) { visible = v.toBool(); });
        auto books = std::make_shared<Obj>();
        books->addProperty(QStringLiteral("Count"), [this] { return workbooks; });
        books->addMethod(QStringLiteral("Add"), [this](const QVariantList&) {
            ++workbooks;
            sheets = {Sheet{QStringLiteral("Tabelle1")}, Sheet{QStringLiteral("Tabelle2")}, Sheet{QStringLiteral("Tabelle3")}};
            return QVariant();
        });
        app->addProperty(QStringLiteral("Workbooks"), [books] { return automation::toVariant(books); });
        auto worksheets = std::make_shared<Obj>();
        worksheets->addMethod(QStringLiteral("Item"), [this](const QVariantList& a) { return automation::toVariant(sheet(a.value(0).toInt())); }, 1, 1);
        worksheets->addProperty(QStringLiteral("Count"), [this] { return int(sheets.size()); });
        worksheets->addMethod(QStringLiteral("Add"), [this](const QVariantList&) {
            sheets.prepend(Sheet{QStringLiteral("Neu")});
            return QVariant();
        });
        app->addProperty(QStringLiteral("Worksheets"), [worksheets] { return automation::toVariant(worksheets); });
        auto columns = std::make_shared<Obj>();
        columns->addMethod(QStringLiteral("Item"), [this](const QVariantList& a) {
            const int c = a.value(0).toInt();
            auto column = std::make_shared<Obj>();
            column->addMethod(QStringLiteral("AutoFit"), [this, c](const QVariantList&) {
                sheets[active - 1].autoFitted << c;
                return QVariant();
            });
            return automation::toVariant(column);
        }, 1, 1);
        app->addProperty(QStringLiteral("Columns"), [columns] { return automation::toVariant(columns); });
    }

    automation::DispatchPtr sheet(int position)
    {
        if (position < 1 || position > sheets.size())
            throw automation::Error::server(QStringLiteral("Excel"), QStringLiteral("Index außerhalb des gültigen Bereichs"));
        auto s = std::make_shared<Obj>();
        s->addProperty(QStringLiteral("Name"), [this, position] { return sheets[position - 1].name; },
                       [this, position](const QVariant& v) { sheets[position - 1].name = v.toString(); });
        s->addMethod(QStringLiteral("Activate"), [this, position](const QVariantList&) {
            active = position;
            return QVariant();
        });
        auto cells = std::make_shared<Obj>();
        cells->addMethod(QStringLiteral("Item"), [this, position](const QVariantList& a) {
            const std::pair<int, int> at{a.value(0).toInt(), a.value(1).toInt()};
            auto cell = std::make_shared<Obj>();
            cell->addProperty(QStringLiteral("Value"), [this, position, at] { return sheets[position - 1].cells[at]; },
                              [this, position, at](const QVariant& v) { sheets[position - 1].cells[at] = v; });
            return automation::toVariant(cell);
        }, 2, 2);
        s->addProperty(QStringLiteral("Cells"), [cells] { return automation::toVariant(cells); });
        return s;
    }

    std::shared_ptr<Obj> app;
    bool visible = false;
    int workbooks = 0;
    int active = 1;
    QList<Sheet> sheets;
};

class BalanceWindowTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        app = std::make_unique<shell::TSRZELVI>();
        balances::INSTALLBALANCESERVICES();
        addProject(QStringLiteral("Nord"));
    }
    void TearDown() override
    {
        for (WDTAFLBIL* w : windows())
            delete w;
        automation::unregisterFactory(QStringLiteral("Excel.Application"));
        app.reset();
        ProjectsTest::TearDown();
    }

    // A balance table made as the drawing side makes it.
    void makeTable(const char* kind, const QString& drawing, const char* decimals, const QList<Row>& rows)
    {
        balances::CREATEOBJEKTDB(drawing, QString::fromLatin1(decimals), QString::fromLatin1(kind), kDir);
        balances::FLSERVER t(kDir + QString::fromLatin1(kind) + QLatin1Char('_') + drawing);
        ASSERT_TRUE(t.USED());
        for (const Row& r : rows) {
            ASSERT_TRUE(t.APPEND());
            t.FIELDPUT(QStringLiteral("CODE_NR"), QString::fromUtf8(r.code));
            t.FIELDPUT(QStringLiteral("BEZEICHN"), QString::fromUtf8(r.text));
            t.FIELDPUT(QStringLiteral("FLAECHE"), r.measure);
            t.FIELDPUT(QStringLiteral("OBJ_ID"), QString::fromUtf8(r.id));
            t.FIELDPUT(QStringLiteral("LFD_NUM"), r.number);
            t.FIELDPUT(QStringLiteral("WERT1"), r.w1);
            t.FIELDPUT(QStringLiteral("WERT2"), r.w2);
            t.FIELDPUT(QStringLiteral("WERT3"), r.w3);
            ASSERT_TRUE(t.SAVERECORD());
        }
        t.CLOSE();
    }
    static QString area(const QString& drawing) { return kDir + QStringLiteral("FL_") + drawing + QStringLiteral(".DBF"); }

    static QList<WDTAFLBIL*> windows()
    {
        QList<WDTAFLBIL*> out;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<WDTAFLBIL*>(w))
                out << b;
        return out;
    }
    bool flagOpen() const { return app->LFLBILOPEN().toBool(); }

    static QStringList tabCaptions(WDTAFLBIL* w)
    {
        QStringList out;
        for (int i = 0; i < w->TABFLBIL()->count(); ++i)
            out << w->TABFLBIL()->tabText(i);
        return out;
    }
    static WDTAFLBILTABLE* page(WDTAFLBIL* w, const char* symbol)
    {
        const int i = w->TABFLBIL()->tabIndexOf(QString::fromLatin1(symbol));
        return i < 0 ? nullptr : qobject_cast<WDTAFLBILTABLE*>(w->TABFLBIL()->widget(i));
    }
    static QStringList lines(WDTAFLBILTABLE* p)
    {
        QStringList out;
        for (int i = 0; i < p->LVBILANZ()->rowCount(); ++i)
            out << p->LVBILANZ()->rowTexts(i).join(QLatin1Char('|'));
        return out;
    }
    static bool zeigenEnabled(WDTAFLBILTABLE* p) { return p->control(QStringLiteral("PBZEIGEN"))->isEnabled(); }
    static QString quickZoom()
    {
        return registry::readValue(registry::Hive::CurrentUser, balances::kQuickZoomKey, balances::kQuickZoomValue)
                       .has_value()
                   ? registry::readString(registry::Hive::CurrentUser, balances::kQuickZoomKey, balances::kQuickZoomValue)
                   : QStringLiteral("<fehlt>");
    }
    void registerExcel(const char* release, const QString& program, bool createProgram)
    {
        const QString clsid = QStringLiteral("{0002000%1-0000-0000-C000-000000000046}").arg(QLatin1String(release));
        registry::writeString(registry::Hive::ClassesRoot, QStringLiteral("Excel.Application.%1\\CLSID").arg(QLatin1String(release)),
                              QString(), clsid);
        registry::writeString(registry::Hive::ClassesRoot, QStringLiteral("CLSID\\") + clsid + QStringLiteral("\\LocalServer32"),
                              QString(), program);
        if (createProgram)
            touch("OFFICE/EXCEL.EXE");
    }

    // The delivered report layouts in the work directory, where the pages read them.
    void installLayouts()
    {
        for (const char* name : {"flbil.rpt", "Linbil.rpt", "Mengbil.rpt", "FlBilSch.rpt"}) {
            const QString target = host(QStringLiteral("PLANUNG/DBK/") + QLatin1String(name));
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(QStringLiteral(ORBI_SOURCE_DIR "/resources/reports/") + QLatin1String(name), target));
        }
    }

    // What a print from a page's preview puts on paper: the preview (titled `caption`) is
    // answered by its print button, the printer by a PDF file; the file's text.
    QString printed(const QString& caption, const std::function<void()>& press)
    {
        const QString pdf = host("gedruckt.pdf");
        QFile::remove(pdf);
        {
            ui::TestResponder ui;
            ui.expectDialog(QStringLiteral("Drucken"), [&](QDialog* d) {
                auto* dialog = qobject_cast<QPrintDialog*>(d);
                ASSERT_TRUE(dialog);
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(pdf);
            }, QDialog::Accepted);
            ui.expectDialog(caption, [](QDialog* d) {
                QAction* print = nullptr;
                for (QAction* a : d->findChildren<QAction*>())
                    if (a->text() == QLatin1String("Drucken"))
                        print = a;
                ASSERT_TRUE(print) << "no action reads \"Drucken\"";
                print->trigger();
            });
            press();
        }
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                               QStringLiteral("-")});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << "pdftotext failed on " << pdf.toStdString();
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Whether a line of the text holds all the parts in this order.
    static bool hasLine(const QString& text, const QStringList& parts)
    {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            qsizetype at = 0;
            bool all = true;
            for (const QString& part : parts) {
                at = line.indexOf(part, at);
                if (at < 0) {
                    all = false;
                    break;
                }
                at += part.size();
            }
            if (all)
                return true;
        }
        return false;
    }

    std::unique_ptr<shell::TSRZELVI> app;
};

// The Excel stand-in of the program, writing into a folder of the test and opening nothing: the
// saved workbooks are collected. Settings go back when the object goes.
struct ExcelStandIn {
    explicit ExcelStandIn(const QString& folder)
    {
        excel::registerExcelStandIn();
        excel::setOutputFolder(folder);
        excel::setOpener([this](const QString& path) {
            saved << path;
            return true;
        });
        excel::setErrorSink([this](const QString& message) { errors << message; });
    }
    ~ExcelStandIn()
    {
        excel::setOpener(nullptr);
        excel::setErrorSink(nullptr);
        excel::setOutputFolder(QString());
    }
    QStringList saved;
    QStringList errors;
};

const QList<Row> kAreaRows = {
    {"100", "Wohnen", 12345.67, "A1", 1, 1, 2, 3},
    {"100", "Wohnen 2", 0.5, "A2", 2, -1, -1, -1},
    {"200", "Verkehr", 100, "B1", 3, 0, 0, 0},
};

TEST_F(BalanceWindowTest, AllThreeTablesGiveFourPagesWithListsInTheirNumberFormats)
{
    makeTable("FL", QStringLiteral("PLAN"), "2", kAreaRows);
    makeTable("LI", QStringLiteral("PLAN"), "0", {{"100", "Zaun", 1500, "L1", 1}, {"100", "Zaun", 500, "L2", 2}});
    makeTable("ME", QStringLiteral("PLAN"), "0", {{"100", "Baum", 1, "M1", 1}, {"100", "Baum", 1, "M2", 2}, {"200", "Mast", 1, "M3", 3}});

    ui::TestResponder ui;
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);
    EXPECT_TRUE(flagOpen());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Bilanz"));
    EXPECT_EQ(tabCaptions(w), (QStringList{"Schematische Darstellung Flächen", "Tabelle Flächen", "Tabelle Linien", "Tabelle Mengen"}));
    EXPECT_EQ(w->TABFLBIL()->currentSymbol(), QStringLiteral("TREE"));
    EXPECT_EQ(w->DATEINAME(), area(QStringLiteral("PLAN")));

    WDTAFLBILTABLE* a = page(w, "FORM");
    ASSERT_TRUE(a);
    // Codes and designations as stored (blanks up to the field width), the measure with the
    // field's decimals, hectares rounded to two decimals.
    const QString code100 = QStringLiteral("100").leftJustified(20);
    EXPECT_EQ(a->LVBILANZ()->columnCaptions(),
              (QStringList{"Schlüssel", "Bezeichnung", "Fläche (m²)", "Fläche (ha)", "Objekt-ID", "Lfd. Nummer", "Wert 1",
                           "Wert 2", "Wert 3", ""}));
    const QStringList areaLines = lines(a);
    ASSERT_EQ(areaLines.size(), 3);
    EXPECT_EQ(areaLines[0], code100 + QLatin1Char('|') + QStringLiteral("Wohnen").leftJustified(220)
                                + QStringLiteral("|12345.67|1.23|A1        |1|1|2|3|"));
    EXPECT_TRUE(areaLines[1].endsWith(QStringLiteral("|0.50|0.00|A2        |2|-1|-1|-1|")));

    WDTAFLBILTABLE* l = page(w, "LINIE");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->LVBILANZ()->columnCaptions().mid(2, 2), (QStringList{"Länge (m)", "Länge (km)"}));
    EXPECT_TRUE(lines(l).value(0).endsWith(QStringLiteral("|1500|1.50|L1        |1|0|0|0|")));
    EXPECT_TRUE(lines(l).value(1).endsWith(QStringLiteral("|500|0.50|L2        |2|0|0|0|")));

    WDTAFLBILTABLE* m = page(w, "MENGE");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->LVBILANZ()->columnCaptions().mid(2, 2), (QStringList{"Anzahl", "Objekt-ID"}));
    EXPECT_TRUE(lines(m).value(2).endsWith(QStringLiteral("|1|M3        |3|0|0|0|")));

    // The Excel output is offered only where Excel is installed.
    EXPECT_TRUE(w->control(QStringLiteral("PBEXCEL"))->isHidden());
    EXPECT_TRUE(a->control(QStringLiteral("PBEXCEL"))->isHidden());

    w->PBABBRUCH();
    flush();
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_FALSE(flagOpen());
}

TEST_F(BalanceWindowTest, ClipboardTextsListDetailsAndRunsOfEqualCodes)
{
    makeTable("FL", QStringLiteral("PLAN"), "2", {kAreaRows[0], kAreaRows[1], kAreaRows[2], {"", "Rest", 1, "R1", 4}});
    makeTable("LI", QStringLiteral("PLAN"), "0", {{"100", "Zaun", 1500, "L1", 1}, {"100", "Zaun", 500, "L2", 2}});
    // Record order: the two rows of 100 are not neighbours, so they are two runs.
    makeTable("ME", QStringLiteral("PLAN"), "0", {{"100", "Baum", 1, "M1", 1}, {"200", "Mast", 1, "M3", 3}, {"100", "Baum", 1, "M2", 2}});
    ui::TestResponder ui;
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);

    ui.expectMessage(QStringLiteral("Flächenbilanz"),
                     QStringLiteral("Das Ergebnis für die Flächenbilanz wurde\nin die Windows-Zwischenablage kopiert!"));
    page(w, "FORM")->PBKOPIEREN();
    // The empty code sorts first in the code order.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Orbiplan Tessaron Zelvi-Flächenbilanz\r\n\r\n"
                             "Einzelnachweis der Flächen (aufgelistet nach Schlüsselnummer)\r\n"
                             "SCHLÜSSEL\tBEZEICHNUNG\tGROESSE m²\tGROESSE ha\tNUMMER\tWERT1\tWERT2\tWERT3\t\r\n"
                             "\tRest\t1.00\t0.00\t4\t0\t0\t0\t\r\n"
                             "100\tWohnen\t12345.67\t1.23\t1\t1\t2\t3\t\r\n"
                             "100\tWohnen 2\t0.50\t0.00\t2\t-1\t-1\t-1\t\r\n"
                             "200\tVerkehr\t100.00\t0.01\t3\t0\t0\t0\t\r\n"
                             "\r\n\r\n\r\n"
                             "Kumulierter Nachweis der Flächen (aufgelistet nach Schlüsselnummer)\r\n"
                             "SCHLÜSSEL\tBEZEICHNUNG\tGROESSE m²\tGROESSE ha\t\r\n"
                             "\tRest\t1.00\t0.00\r\n"
                             "100\tWohnen\t12346.17\t1.23\r\n"
                             "200\tVerkehr\t100.00\t0.01\r\n"));
    EXPECT_EQ(page(w, "FORM")->table()->RECNO(), 4); // back on the first row of the code order

    page(w, "LINIE")->PBKOPIEREN(false);
    const QString lengths = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(lengths.startsWith(QStringLiteral("Orbiplan Tessaron Zelvi-Längenbilanz\r\n\r\nEinzelnachweis der Längen")));
    EXPECT_TRUE(lengths.contains(QStringLiteral("SCHLÜSSEL\tBEZEICHNUNG\tLÄNGE m\tLÄNGE km\tNUMMER\tWERT1\tWERT2\tWERT3\t\r\n"
                                                "100\tZaun\t1500\t1.50\t1\t0\t0\t0\t\r\n100\tZaun\t500\t0.50\t2\t0\t0\t0\t\r\n")));
    EXPECT_TRUE(lengths.endsWith(QStringLiteral("SCHLÜSSEL\tBEZEICHNUNG\tLÄNGE m\tLÄNGE km\t\r\n100\tZaun\t2000\t2.00\r\n")));

    ui.expectMessage(QStringLiteral("Mengenbilanz"),
                     QStringLiteral("Das Ergebnis für die Mengenbilanz wurde\nin die Windows-Zwischenablage kopiert!"));
    page(w, "MENGE")->PBKOPIEREN();
    const QString quantities = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(quantities.contains(QStringLiteral("SCHLÜSSEL\tBEZEICHNUNG\tANZAHL\tNUMMER\tWERT1\tWERT2\tWERT3\t\r\n"
                                                   "100\tBaum\t1\t1\t0\t0\t0\t\r\n")));
    EXPECT_TRUE(quantities.endsWith(QStringLiteral("Kumulierter Nachweis der Mengen (aufgelistet nach Schlüsselnummer)\r\n"
                                                   "SCHLÜSSEL\tBEZEICHNUNG\t\r\n100\tBaum\t\r\n200\tMast\t\r\n100\tBaum\t\r\n")));

    // The button reaches the copy too (with its confirmation).
    ui.expectMessageContaining(QStringLiteral("Längenbilanz"), QStringLiteral("Zwischenablage"));
    qobject_cast<QPushButton*>(page(w, "LINIE")->control(QStringLiteral("PBKOPIEREN")))->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Orbiplan Tessaron Zelvi-Längenbilanz")));
}

TEST_F(BalanceWindowTest, MissingOrEmptyTablesDecideThePages)
{
    ui::TestResponder ui;
    // Only the length table.
    makeTable("LI", QStringLiteral("NURLI"), "0", {{"1", "a", 5, "X"}});
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("NURLI")), false);
    ASSERT_TRUE(w);
    EXPECT_EQ(tabCaptions(w), QStringList{"Tabelle Linien"});
    EXPECT_EQ(w->TABFLBIL()->currentSymbol(), QStringLiteral("LINIE"));
    EXPECT_FALSE(w->areaTable());
    delete w;
    EXPECT_FALSE(flagOpen());

    // An empty area table stays open; an empty length table is closed at once.
    makeTable("FL", QStringLiteral("LEER"), "2", {});
    makeTable("LI", QStringLiteral("LEER"), "0", {});
    makeTable("ME", QStringLiteral("LEER"), "0", {{"1", "a", 1, "X"}});
    w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("LEER")), false);
    ASSERT_TRUE(w);
    EXPECT_EQ(tabCaptions(w), QStringList{"Tabelle Mengen"});
    ASSERT_TRUE(w->areaTable());
    EXPECT_TRUE(w->areaTable()->USED());
    EXPECT_FALSE(w->lengthTable());
    delete w;

    // A drawing whose own name holds "FL_": its companions are still found.
    makeTable("ME", QStringLiteral("XFL_1"), "0", {{"1", "a", 1, "X"}});
    w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("XFL_1")), false);
    ASSERT_TRUE(w);
    EXPECT_EQ(tabCaptions(w), QStringList{"Tabelle Mengen"});
    delete w;

    // Nothing to show: a warning, no window, and the flag ends false.
    ui.expectMessage(QStringLiteral("Orbiplan - Bilanzierung"),
                     QStringLiteral("Keine Bilanzdaten vorhanden!\nIch kann keine Bilanz anzeigen."));
    EXPECT_FALSE(balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("FEHLT")), false));
    EXPECT_FALSE(flagOpen());
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_EQ(balances::COMPANIONTABLE(QStringLiteral("C:\\A\\PLAN.DBF"), QStringLiteral("LI")), QString());
}

TEST_F(BalanceWindowTest, TheFlagIsClearedHoweverTheWindowEnds)
{
    makeTable("FL", QStringLiteral("PLAN"), "2", kAreaRows);
    ui::TestResponder ui;
    // "&Abbrechen", the close box, deletion by the project window.
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w && flagOpen());
    qobject_cast<QPushButton*>(w->control(QStringLiteral("PBABBRUCH")))->click();
    EXPECT_FALSE(flagOpen());
    flush();
    EXPECT_TRUE(windows().isEmpty());

    w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w && flagOpen());
    w->close();
    EXPECT_FALSE(flagOpen());
    flush();
    EXPECT_TRUE(windows().isEmpty());

    w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w && flagOpen());
    delete w;
    EXPECT_FALSE(flagOpen());

    // Its tables are let go: the drawing side can make the table anew afterwards.
    w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);
    w->close();
    flush();
    makeTable("FL", QStringLiteral("PLAN"), "2", {kAreaRows[2]});
    w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);
    EXPECT_EQ(page(w, "FORM")->LVBILANZ()->rowCount(), 1);
    delete w;
}

TEST_F(BalanceWindowTest, AutoZoomStartsFromTheRegistryAndStoresEachClick)
{
    makeTable("FL", QStringLiteral("PLAN"), "2", kAreaRows);
    // Missing: checked, and it stays missing until the first click.
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(nullptr, area(QStringLiteral("PLAN")), true);
    ASSERT_TRUE(w);
    auto* box = w->control<QCheckBox>(QStringLiteral("CHKZOOM"));
    EXPECT_FALSE(box->isHidden());
    EXPECT_TRUE(w->QUICKZOOM());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(quickZoom(), QStringLiteral("<fehlt>"));
    box->click();
    EXPECT_EQ(quickZoom(), QStringLiteral("0"));
    EXPECT_FALSE(w->QUICKZOOM());
    box->click();
    EXPECT_EQ(quickZoom(), QStringLiteral("1"));
    box->click();
    delete w;

    // "0": unchecked; from the drawings page the box is hidden but keeps that state.
    w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->control(QStringLiteral("CHKZOOM"))->isHidden());
    EXPECT_FALSE(w->QUICKZOOM());
    EXPECT_FALSE(w->ONTOP());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    delete w;
    registry::writeString(registry::Hive::CurrentUser, balances::kQuickZoomKey, balances::kQuickZoomValue, QString());
    w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    EXPECT_TRUE(w->QUICKZOOM());
    delete w;
}

TEST_F(BalanceWindowTest, APickIsSentToAutoCadOnlyOnTopWithAutoZoom)
{
    makeTable("FL", QStringLiteral("PLAN"), "2",
              {{"100", "Wohnen", 1, "A1"}, {"200", "Verkehr", 2, "B\"2\\x"}, {"300", "Grün", 3, "C3"}});
    makeTable("LI", QStringLiteral("PLAN"), "0", {{"900", "Zaun", 7, "Z9"}, {"100", "Zaun", 1, "L1"}});
    auto sim = attach();
    ui::TestResponder ui;

    // On top with "Auto&Zoom": a pick goes out at once; "&Zeigen..." stays off.
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(nullptr, area(QStringLiteral("PLAN")), true);
    ASSERT_TRUE(w);
    WDTAFLBILTABLE* a = page(w, "FORM");
    sim->clearJournal();
    a->LISTVIEWMOUSEBUTTONDOWN(0);
    EXPECT_EQ(a->pickedObjectId(), QStringLiteral("A1"));
    EXPECT_EQ(a->table()->RECNO(), 1);
    // A quote or backslash in an id cannot end the AutoLISP string.
    a->LISTVIEWMOUSEBUTTONDOWN(1);
    EXPECT_EQ(sim->sentTexts(), (QStringList{QStringLiteral("(C:OBJZEIG \"A1\") "), QStringLiteral("(C:OBJZEIG \"B\\\"2\\\\x\") ")}));
    EXPECT_FALSE(zeigenEnabled(a));

    // A real mouse press on a line and on the empty part of the list.
    sim->clearJournal();
    ui::ListView* list = a->LVBILANZ();
    w->resize(800, 600);
    QApplication::processEvents();
    const QRect third = list->visualItemRect(list->topLevelItem(2));
    QMouseEvent press(QEvent::MouseButtonPress, third.center(), list->viewport()->mapToGlobal(third.center()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    EXPECT_EQ(a->pickedObjectId(), QStringLiteral("C3"));
    const QPoint empty(5, list->viewport()->height() - 3);
    QMouseEvent pressEmpty(QEvent::MouseButtonPress, empty, list->viewport()->mapToGlobal(empty), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &pressEmpty);
    EXPECT_EQ(a->pickedObjectId(), QStringLiteral("C3"));
    EXPECT_EQ(sim->sentTexts(), QStringList{QStringLiteral("(C:OBJZEIG \"C3\") ")});

    // Unchecked: nothing is sent, "&Zeigen..." comes on at the next press and sends.
    w->control<QCheckBox>(QStringLiteral("CHKZOOM"))->click();
    EXPECT_FALSE(zeigenEnabled(a));
    sim->clearJournal();
    a->LISTVIEWMOUSEBUTTONDOWN(0);
    EXPECT_TRUE(sim->sentTexts().isEmpty());
    EXPECT_TRUE(zeigenEnabled(a));
    qobject_cast<QPushButton*>(a->control(QStringLiteral("PBZEIGEN")))->click();
    EXPECT_EQ(sim->sentTexts(), QStringList{QStringLiteral("(C:OBJZEIG \"A1\") ")});

    // The length table has no order: a pick still finds its code.
    WDTAFLBILTABLE* l = page(w, "LINIE");
    l->LISTVIEWMOUSEBUTTONDOWN(1);
    EXPECT_EQ(l->pickedObjectId(), QStringLiteral("L1"));
    EXPECT_EQ(l->table()->RECNO(), 2);
    delete w;

    // Not on top ("&Bilanz" of the drawings page) with "Auto&Zoom" stored as checked: no pick
    // sends anything and "&Zeigen..." stays off.
    registry::writeString(registry::Hive::CurrentUser, balances::kQuickZoomKey, balances::kQuickZoomValue, QStringLiteral("1"));
    w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    a = page(w, "FORM");
    sim->clearJournal();
    a->LISTVIEWMOUSEBUTTONDOWN(2);
    EXPECT_EQ(a->pickedObjectId(), QStringLiteral("C3"));
    EXPECT_TRUE(sim->sentTexts().isEmpty());
    EXPECT_FALSE(zeigenEnabled(a));
    delete w;
}

TEST_F(BalanceWindowTest, ExcelCountsAsInstalledOnlyWithItsProgramFile)
{
    EXPECT_FALSE(balances::ISEXCELINSTALLED());
    EXPECT_EQ(balances::GETEXCELVERSION(), QString());
    registerExcel("8", QStringLiteral("C:\\OFFICE\\EXCEL.EXE /automation"), true);
    EXPECT_TRUE(balances::ISEXCELINSTALLED());
    EXPECT_EQ(balances::GETEXCELVERSION(), QStringLiteral("Excel97"));
    // Release 9 registered without its program: not installed, even with release 8 complete.
    registerExcel("9", QStringLiteral("C:\\OFFICE9\\EXCEL.EXE /automation"), false);
    EXPECT_FALSE(balances::ISEXCELINSTALLED());
    EXPECT_EQ(balances::GETEXCELVERSION(), QStringLiteral("Excel2000"));
    // A quoted path, and one without a switch.
    registerExcel("9", QStringLiteral("\"C:\\OFFICE\\EXCEL.EXE\" /automation"), false);
    EXPECT_TRUE(balances::ISEXCELINSTALLED());
    registerExcel("9", QStringLiteral("C:\\OFFICE\\EXCEL.EXE"), false);
    EXPECT_TRUE(balances::ISEXCELINSTALLED());

    makeTable("FL", QStringLiteral("PLAN"), "2", kAreaRows);
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->control(QStringLiteral("PBEXCEL"))->isHidden());
    EXPECT_EQ(qobject_cast<QPushButton*>(w->control(QStringLiteral("PBEXCEL")))->text(), QStringLiteral("&Excel2000"));
    delete w;
}

TEST_F(BalanceWindowTest, ExcelOutputFillsOneWorkbookPerClickSheetByPage)
{
    registerExcel("9", QStringLiteral("C:\\OFFICE\\EXCEL.EXE /automation"), true);
    makeTable("FL", QStringLiteral("PLAN"), "2",
              {{"100", "Wohnen", 12345.67, "0815", 1}, {"100", "Wohnen", 5, "0816", 2}, {"200", "Verkehr", 1, "B", 3},
               {"300", "Grün", 2, "C", 4}, {"300", "Grün", 3, "D", 5}});
    makeTable("LI", QStringLiteral("PLAN"), "0", {{"100", "Zaun", 1500, "L1", 1}, {"100", "Zaun", 500, "L2", 2}});
    makeTable("ME", QStringLiteral("PLAN"), "0", {{"100", "Baum", 1, "M1", 1}, {"100", "Baum", 1, "M2", 2}, {"200", "Mast", 1, "M3", 3}});
    QList<std::shared_ptr<FakeExcel>> instances;
    automation::registerFactory(QStringLiteral("Excel.Application"), [&instances]() -> automation::DispatchPtr {
        instances << std::make_shared<FakeExcel>();
        return instances.last()->app;
    });
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);
    qobject_cast<QPushButton*>(w->control(QStringLiteral("PBEXCEL")))->click();
    ASSERT_EQ(instances.size(), 1);
    EXPECT_FALSE(w->EXCEL());
    const FakeExcel& x = *instances[0];
    EXPECT_TRUE(x.visible);
    EXPECT_EQ(x.workbooks, 1);
    ASSERT_EQ(x.sheets.size(), 3);
    EXPECT_EQ(x.sheets[0].name, QStringLiteral("Flächenbilanz"));
    EXPECT_EQ(x.sheets[1].name, QStringLiteral("Längenbilanz"));
    EXPECT_EQ(x.sheets[2].name, QStringLiteral("Mengenbilanz"));

    auto cell = [&x](int sheet, int row, int column) {
        auto it = x.sheets[sheet - 1].cells.find({row, column});
        return it == x.sheets[sheet - 1].cells.end() ? QVariant() : it->second;
    };
    EXPECT_EQ(cell(1, 1, 1), QVariant(QStringLiteral("Flächenbilanz für ") + kDir + QStringLiteral("PLAN")));
    EXPECT_EQ(cell(1, 4, 1), QVariant(QStringLiteral("Einzelnachweis der Flächen (aufgelistet nach Schlüsselnummer)")));
    EXPECT_EQ(cell(1, 6, 4), QVariant(QStringLiteral("Größe ha")));
    EXPECT_EQ(cell(1, 7, 1), QVariant(QStringLiteral("100")));
    EXPECT_DOUBLE_EQ(cell(1, 7, 3).toDouble(), 12345.67);
    EXPECT_DOUBLE_EQ(cell(1, 7, 4).toDouble(), 1.234567);
    EXPECT_EQ(cell(1, 7, 5), QVariant(QStringLiteral("'0815      ")));
    // Five rows in three runs: heading in 15, column heading in 17, runs in 18 to 20.
    EXPECT_EQ(cell(1, 15, 1), QVariant(QStringLiteral("Kumulierter Nachweis der Flächen (aufgelistet nach Schlüsselnummer)")));
    EXPECT_EQ(cell(1, 17, 3), QVariant(QStringLiteral("Größe m²")));
    EXPECT_DOUBLE_EQ(cell(1, 18, 3).toDouble(), 12350.67);
    EXPECT_EQ(cell(1, 20, 1), QVariant(QStringLiteral("300")));
    EXPECT_FALSE(cell(1, 21, 1).isValid());
    EXPECT_EQ(x.sheets[0].autoFitted, (QList<int>{2, 3, 4, 5}));

    EXPECT_DOUBLE_EQ(cell(2, 15, 3).toDouble(), 2000);
    EXPECT_DOUBLE_EQ(cell(2, 15, 4).toDouble(), 2);
    EXPECT_EQ(x.sheets[1].autoFitted, (QList<int>{2, 3, 4, 5}));
    // Quantities: no count among the details, one in the runs.
    EXPECT_EQ(cell(3, 6, 3), QVariant(QStringLiteral("ID")));
    EXPECT_EQ(cell(3, 7, 3), QVariant(QStringLiteral("'M1        ")));
    EXPECT_DOUBLE_EQ(cell(3, 16, 3).toDouble(), 2);
    EXPECT_DOUBLE_EQ(cell(3, 17, 3).toDouble(), 1);
    EXPECT_EQ(x.sheets[2].autoFitted, (QList<int>{2, 3}));

    // A second click: a second Excel with the full set.
    w->PBEXCEL();
    ASSERT_EQ(instances.size(), 2);
    EXPECT_EQ(instances[1]->sheets[2].name, QStringLiteral("Mengenbilanz"));
    delete w;
}

TEST_F(BalanceWindowTest, EachTablePagePrintsItsBalanceThroughItsLayout)
{
    installLayouts();
    makeTable("FL", QStringLiteral("PLAN"), "2", {kAreaRows[0], kAreaRows[1], kAreaRows[2]});
    makeTable("LI", QStringLiteral("PLAN"), "0", {{"100", "Zaun", 1005, "L1", 1}, {"100", "Zaun", 500, "L2", 2}});
    makeTable("ME", QStringLiteral("PLAN"), "0", {{"100", "Baum", 1, "M1", 1}, {"100", "Baum", 1, "M2", 2}, {"200", "Mast", 1, "M3", 3}});
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);

    const QString areas = printed(QStringLiteral("Flächenbilanz"), [&] {
        qobject_cast<QPushButton*>(page(w, "FORM")->control(QStringLiteral("PBDRUCKEN")))->click();
    });
    EXPECT_TRUE(areas.contains(QStringLiteral("Flächenbilanz"))) << areas.toStdString();
    EXPECT_TRUE(hasLine(areas, {"100", "Wohnen", "12345.67", "1.23", "A1"})) << areas.toStdString();
    EXPECT_TRUE(hasLine(areas, {"200", "Verkehr", "100.00", "0.01", "B1"}));
    EXPECT_TRUE(hasLine(areas, {"Summe 100", "12346.17"}));
    EXPECT_TRUE(hasLine(areas, {"Gesamtsumme aller Flächen", "12446.17"}));

    // The length page's layout over the length table: 1005 m are 1.01 km.
    const QString lengths = printed(QStringLiteral("Längenbilanz"), [&] { page(w, "LINIE")->PBDRUCKEN(); });
    EXPECT_TRUE(lengths.contains(QStringLiteral("Längenbilanz")));
    EXPECT_TRUE(hasLine(lengths, {"100", "Zaun", "1005", "1.01", "L1"})) << lengths.toStdString();
    EXPECT_TRUE(hasLine(lengths, {"Gesamtsumme aller Längen", "1505"}));
    EXPECT_FALSE(lengths.contains(QStringLiteral("Wohnen")));

    const QString quantities = printed(QStringLiteral("Mengenbilanz"), [&] { page(w, "MENGE")->PBDRUCKEN(); });
    EXPECT_TRUE(hasLine(quantities, {"200", "Mast", "1", "M3"})) << quantities.toStdString();
    EXPECT_TRUE(hasLine(quantities, {"Summe 100", "2"}));
    EXPECT_TRUE(hasLine(quantities, {"Gesamtzahl aller Objekte", "3"}));
    delete w;
}

// Both open where the user looks, not in a corner over the main window's menus; the preview
// large enough to read its lines.
TEST_F(BalanceWindowTest, TheWindowAndItsPreviewOpenCentredOverTheMainWindowAtAReadableZoom)
{
    installLayouts();
    makeTable("FL", QStringLiteral("PLAN"), "2", kAreaRows);
    // (within the frame the window manager adds once the window shows)
    const auto centredOver = [](const QWidget* w, const QRect& area) {
        const QPoint offset = w->frameGeometry().center() - area.center();
        return offset.manhattanLength() <= 8;
    };
    main->setGeometry(40, 30, 720, 540);
    ui::TestResponder ui;
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    EXPECT_TRUE(centredOver(w, main->frameGeometry())) << text(w->frameGeometry()) << " over " << text(main->frameGeometry());

    QRect preview;
    QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
    ui.expectDialog(QStringLiteral("Flächenbilanz"), [&](QDialog* d) {
        preview = d->frameGeometry();
        // taller than the balance window: centred across it, kept on the screen
        EXPECT_LE(std::abs(preview.center().x() - w->frameGeometry().center().x()), 8)
            << text(preview) << " over " << text(w->frameGeometry());
        EXPECT_TRUE(d->screen()->availableGeometry().adjusted(-8, -8, 8, 8).contains(preview)) << text(preview);
        if (auto* p = d->findChild<QPrintPreviewWidget*>())
            zoom = p->zoomMode();
    }, QDialog::Rejected);
    page(w, "FORM")->PBDRUCKEN();
    EXPECT_EQ(zoom, QPrintPreviewWidget::FitToWidth);
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_GE(preview.width(), screen.width() * 2 / 3);
    EXPECT_GE(preview.height(), screen.height() * 3 / 4);
    delete w;

    // the drawing side's window has no owner: the middle of the screen
    w = balances::OPENBALANCEWINDOW(nullptr, area(QStringLiteral("PLAN")), true);
    ASSERT_TRUE(w);
    EXPECT_TRUE(centredOver(w, w->screen()->availableGeometry()));
    delete w;
}

TEST_F(BalanceWindowTest, ALayoutOfTheWorkDirectoryWinsOnlyInOurFormatElseTheBuiltInOnePrints)
{
    makeTable("FL", QStringLiteral("PLAN"), "2", kAreaRows);
    makeTable("LI", QStringLiteral("PLAN"), "0", {{"100", "Zaun", 1005, "L1", 1}});
    makeTable("ME", QStringLiteral("PLAN"), "0", {{"200", "Mast", 1, "M3", 1}});
    QStringList log;
    report::setLogSink([&log](const QString& line) { log << line; });
    const auto restore = qScopeGuard([] { report::setLogSink(nullptr); });
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);
    const QString file = host("PLANUNG/DBK/flbil.rpt");
    QByteArray adapted = readHostFile(QStringLiteral(ORBI_SOURCE_DIR "/resources/reports/flbil.rpt"));
    adapted.replace("Title=Flächenbilanz", "Title=Flächenbilanz der Gemeinde Mühlbach");

    const struct {
        const char* what;
        std::optional<QByteArray> content; // nothing: no file
        const char* title;                 // what the printout is headed
        const char* why;                   // the log line's reason; nullptr: no line
    } cases[] = {
        {"missing", std::nullopt, "Flächenbilanz", "das Layout wurde nicht gefunden"},
        // The Windows report writer's own layout: a compound file.
        {"Windows report writer", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'),
         "Flächenbilanz", "Zeile 1"},
        {"damaged", QByteArray("[Report]\nFormat=1\nTitle=Kaputt\n"), "Flächenbilanz", "Zeile"},
        {"adapted", adapted, "Flächenbilanz der Gemeinde Mühlbach", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        if (c.content) {
            ASSERT_TRUE(writeHostFile(file, *c.content));
        }
        log.clear();
        const QString text = printed(QStringLiteral("Flächenbilanz"), [&] { page(w, "FORM")->PBDRUCKEN(); });
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.title))) << text.toStdString();
        EXPECT_TRUE(hasLine(text, {"100", "Wohnen", "12345.67", "1.23", "A1"})) << text.toStdString();
        if (!c.why) {
            EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].startsWith(QStringLiteral("Bericht \"flbil.rpt\": ") + QLatin1String(c.why))) << log[0].toStdString();
        EXPECT_TRUE(log[0].endsWith(QStringLiteral("; das eingebaute Layout wird verwendet"))) << log[0].toStdString();
        // The layout file is left as it is.
        EXPECT_EQ(QFileInfo::exists(file) ? std::optional(readHostFile(file)) : std::nullopt, c.content);
    }

    // The length and quantity pages print with their own built-in layouts as well.
    log.clear();
    const QString lengths = printed(QStringLiteral("Längenbilanz"), [&] { page(w, "LINIE")->PBDRUCKEN(); });
    EXPECT_TRUE(hasLine(lengths, {"100", "Zaun", "1005", "1.01", "L1"})) << lengths.toStdString();
    const QString quantities = printed(QStringLiteral("Mengenbilanz"), [&] { page(w, "MENGE")->PBDRUCKEN(); });
    EXPECT_TRUE(hasLine(quantities, {"Gesamtzahl aller Objekte", "1"})) << quantities.toStdString();
    EXPECT_EQ(log.size(), 2);
    delete w;
}

TEST_F(BalanceWindowTest, WithoutAStartableExcelTheOutputEndsWithoutAWord)
{
    makeTable("FL", QStringLiteral("PLAN"), "2", kAreaRows);
    ui::TestResponder ui;
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);
    // Not installed: the button is hidden, and its command finds no Excel to start.
    EXPECT_TRUE(w->control(QStringLiteral("PBEXCEL"))->isHidden());
    w->PBEXCEL();
    // Registered but not startable.
    registerExcel("9", QStringLiteral("C:\\OFFICE\\EXCEL.EXE /automation"), true);
    automation::registerFactory(QStringLiteral("Excel.Application"), []() -> automation::DispatchPtr { return nullptr; });
    w->PBEXCEL();
    EXPECT_FALSE(w->EXCEL());
    delete w;
}

TEST_F(BalanceWindowTest, TheProgramsExcelIsFoundByTheProbe)
{
    // The classes-root keys the program writes for its Excel make the probe find it, with the
    // server's program file as the command names it.
    touch("PLANUNG/DBK/OPNT14");
    ASSERT_TRUE(excel::registerExcelClass(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14 /automation")));
    EXPECT_TRUE(balances::ISEXCELINSTALLED());
    EXPECT_EQ(balances::GETEXCELVERSION(), QStringLiteral("Excel2000"));
}

TEST_F(BalanceWindowTest, TheFlagCountsEveryOpenWindow)
{
    makeTable("FL", QStringLiteral("PLAN"), "2", kAreaRows);
    ui::TestResponder ui;
    WDTAFLBIL* first = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    WDTAFLBIL* second = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(app->balanceWindows(), 2);
    first->close();
    flush();
    // One window is still open: the schema editor stays shut.
    EXPECT_TRUE(flagOpen());
    int editors = 0;
    registerClass(QStringLiteral("WDTAFLBILDEF"), [&](QWidget* owner, const QVariantList&) -> QObject* {
        ++editors;
        return new QWidget(owner, Qt::Window);
    });
    shell::MYSHELLWINDOW shellWindow(app.get());
    ui.expectMessageContaining(QStringLiteral("Flächenbilanz"), QStringLiteral("Ich kann die Flächenbilanzverwaltung nicht laden"));
    shellWindow.EXTRASFLBIL();
    EXPECT_EQ(editors, 0);
    delete second;
    EXPECT_FALSE(flagOpen());
    shellWindow.EXTRASFLBIL();
    EXPECT_EQ(editors, 1);
}

TEST_F(BalanceWindowTest, ShowFlBilAndTheDrawingsPageOpenTheWindow)
{
    makeTable("FL", QStringLiteral("PLAN"), "2", kAreaRows);
    touch("PROJEKTE/Nord/CAD/PLAN.DWG");
    shell::REGISTERDRAWINGSPAGE();
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"), QString(), QString());
    shell::WDTAPM* pm = windowOf(QStringLiteral("Nord"));
    ASSERT_TRUE(pm);

    // The drawing side: on top, owned by nobody, and replaced by its next request.
    pm->ShowFlBil(QStringLiteral("PLAN"));
    ASSERT_EQ(windows().size(), 1);
    // Known by a guard, not by its address: a new window may well take the old one's memory.
    QPointer<WDTAFLBIL> first = windows().first();
    EXPECT_TRUE(first->ONTOP());
    EXPECT_FALSE(first->parentWidget());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(flagOpen());
    pm->ShowFlBil(QStringLiteral("PLAN"));
    flush();
    EXPECT_FALSE(first);
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(pm->balanceWindow(), windows().first());
    EXPECT_TRUE(flagOpen());
    // Making the area table anew ends it first.
    pm->CreateDB(QStringLiteral("PLAN"), QStringLiteral("2"), QStringLiteral("FL"));
    flush();
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_FALSE(flagOpen());
    pm->CloseDB();

    // "&Bilanz" of the drawings page: owned by the main window, not on top, not remembered.
    makeTable("FL", QStringLiteral("PLAN"), "2", kAreaRows);
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"), QStringLiteral("Zeichnungen"), QString());
    pm->TAB_PROJEKTE()->SELECTTAB(QStringLiteral("ZEICHNUNGEN"));
    auto* drawings = qobject_cast<shell::TAB_ZEICHN*>(pm->page(QStringLiteral("ZEICHNUNGEN")));
    ASSERT_TRUE(drawings);
    drawings->SELECTFILE(QStringLiteral("PLAN.DWG"));
    drawings->PBFLAECHE();
    drawings->PBFLAECHE();
    ASSERT_EQ(windows().size(), 2);
    for (WDTAFLBIL* w : windows()) {
        EXPECT_FALSE(w->ONTOP());
        EXPECT_EQ(w->parentWidget(), main.get());
        EXPECT_EQ(w->DATEINAME(), area(QStringLiteral("PLAN")));
    }
}

} // namespace
} // namespace orbi::test

namespace orbi::test {
namespace {

class SchemaPageTest : public BalanceWindowTest {
protected:
    void SetUp() override
    {
        BalanceWindowTest::SetUp();
        maker::DBFLBIL schemas;
        ASSERT_TRUE(schemas.USED());
        for (const auto& [name, number] : {std::pair{"Flächennutzung", 1}, std::pair{"Anderes", 2}}) {
            ASSERT_TRUE(schemas.APPEND());
            schemas.FIELDPUT(QStringLiteral("NAME"), QString::fromUtf8(name));
            schemas.FIELDPUT(QStringLiteral("BIL_NR"), number);
            ASSERT_TRUE(schemas.SAVERECORD());
        }
        schemas.CLOSE();
        maker::DBFLBILDEF nodes;
        ASSERT_TRUE(nodes.USED());
        struct Node {
            int art;
            const char* name;
            const char* code;
            const char* parent;
        };
        // A group with areas of its own and a subgroup; an area directly under the root.
        for (const Node& n : {Node{0, "Gesamt", "", "ROOT"}, Node{0, "Wohnen", "", "GESAMT"}, Node{0, "Kern", "", "WOHNEN"},
                              Node{1, "100 Wohnbaufläche", "100", "WOHNEN"}, Node{1, "110 Kerngebiet", "110", "KERN"},
                              Node{1, "200 Verkehr", "200", "GESAMT"}}) {
            ASSERT_TRUE(nodes.APPEND());
            nodes.FIELDPUT(QStringLiteral("BIL_NR"), 1);
            nodes.FIELDPUT(QStringLiteral("ART"), n.art);
            nodes.FIELDPUT(QStringLiteral("NAME"), QString::fromUtf8(n.name));
            nodes.FIELDPUT(QStringLiteral("EBENE"), n.art == 0 && QLatin1String(n.parent) == QLatin1String("ROOT") ? 1 : 2);
            nodes.FIELDPUT(QStringLiteral("CODE_NR"), QString::fromUtf8(n.code));
            nodes.FIELDPUT(QStringLiteral("PARENTNAME"), QString::fromUtf8(n.parent));
            ASSERT_TRUE(nodes.SAVERECORD());
        }
        nodes.CLOSE();
        makeTable("FL", QStringLiteral("PLAN"), "2",
                  {{"100", "Wohnen A", 10, "A"}, {"999", "Fremd", 7, "E"}, {"110", "Kern C", 2, "C"},
                   {"100", "Wohnen B", 5, "B"}, {"200", "Straße", 1, "D"}});
    }

    static balances::WDTAFLBILSCHEMA* schemaPage(WDTAFLBIL* w)
    {
        return qobject_cast<balances::WDTAFLBILSCHEMA*>(w->TABFLBIL()->widget(w->TABFLBIL()->tabIndexOf(QStringLiteral("TREE"))));
    }
    static void choose(balances::WDTAFLBILSCHEMA* p, const QString& schema)
    {
        p->CMBSCHEMA()->setCurrentIndex(p->CMBSCHEMA()->findText(schema));
        p->LISTBOXSELECT();
    }
    // The tree as indented lines, children in shown order.
    static QStringList treeLines(QTreeWidget* tree)
    {
        QStringList out;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            out << QString(depth * 2, QLatin1Char(' ')) + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        return out;
    }
};

TEST_F(SchemaPageTest, TheTreeSumsTheRowsOfTheSchemaUnderItsGroups)
{
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(nullptr, area(QStringLiteral("PLAN")), true);
    ASSERT_TRUE(w);
    balances::WDTAFLBILSCHEMA* p = schemaPage(w);
    ASSERT_TRUE(p);
    // The schema list in name order, the first one chosen; it holds none of the rows.
    EXPECT_EQ(p->CMBSCHEMA()->count(), 2);
    EXPECT_EQ(p->CMBSCHEMA()->currentText(), QStringLiteral("Anderes"));
    EXPECT_EQ(p->TRVSCHEMA()->topLevelItemCount(), 0);
    EXPECT_EQ(p->info(), QStringLiteral("5 Flächen vorhanden, 5 Flächen nicht im Schema enthalten!"));
    // The area page behind it still lists every row from the first.
    EXPECT_EQ(page(w, "FORM")->LVBILANZ()->rowCount(), 5);

    for (int twice = 0; twice < 2; ++twice) {
        choose(p, QStringLiteral("Flächennutzung"));
        EXPECT_EQ(p->info(), QStringLiteral("5 Flächen vorhanden, 1 Flächen nicht im Schema enthalten!"));
        EXPECT_EQ(treeLines(p->TRVSCHEMA()),
                  (QStringList{"GESAMT    (18.00 m²)", "  WOHNEN    (17.00 m²)", "    KERN    (2.00 m²)",
                               "      Kern C    (2.00 m²)", "    Wohnen B    (5.00 m²)", "    Wohnen A    (10.00 m²)",
                               "  Straße    (1.00 m²)"}));
        EXPECT_FALSE(p->TRVSCHEMA()->topLevelItem(0)->isExpanded());
        EXPECT_TRUE(p->TRVSCHEMA()->topLevelItem(0)->font(0).bold());
    }
    EXPECT_EQ(p->elements().size(), 7u);

    // The print list: each row followed by its subtree, four levels deep.
    QStringList print;
    for (const auto& row : p->GETPRINTARRAY())
        print << QString::number(row.level) + QLatin1Char(' ') + row.text;
    EXPECT_EQ(print, (QStringList{"1 GESAMT    (18.00 m²)", "2 WOHNEN    (17.00 m²)", "3 KERN    (2.00 m²)",
                                  "4 Kern C    (2.00 m²)", "3 Wohnen B    (5.00 m²)", "3 Wohnen A    (10.00 m²)",
                                  "2 Straße    (1.00 m²)"}));

    // Printing writes the print table, which the preview shows (without a layout in the work
    // directory, through the built-in one); the preview is closed without printing.
    ui::TestResponder ui;
    ui.expectDialog(QStringLiteral("Flächenbilanz"), [](QDialog*) {}, QDialog::Rejected);
    p->PBDRUCKEN();
    {
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\FLPR"), true, true);
        ASSERT_TRUE(t.USED());
        QStringList rows;
        for (t.GOTOP(); !t.EOF_(); t.SKIP(1))
            rows << t.FIELDGETTRIM(QStringLiteral("F")).toString();
        ASSERT_EQ(rows.size(), 7);
        EXPECT_EQ(rows[3], QStringLiteral("\t\t\tKern C    (2.00 m²)"));
    }

    // A picked leaf goes to AutoCAD (on top, "Auto&Zoom" checked); a group sends nothing.
    auto sim = attach();
    sim->clearJournal();
    QTreeWidgetItem* root = p->TRVSCHEMA()->topLevelItem(0);
    p->TRVSCHEMA()->setCurrentItem(root->child(0));
    p->TRVSCHEMA()->setCurrentItem(root->child(1));
    EXPECT_EQ(sim->sentTexts(), QStringList{QStringLiteral("(C:OBJZEIG \"D\") ")});

    // Excel: worksheet 4, the rows from row 5 in the column of their level.
    registerExcel("9", QStringLiteral("C:\\OFFICE\\EXCEL.EXE /automation"), true);
    std::shared_ptr<FakeExcel> excel;
    automation::registerFactory(QStringLiteral("Excel.Application"), [&excel]() -> automation::DispatchPtr {
        excel = std::make_shared<FakeExcel>();
        return excel->app;
    });
    w->PBEXCEL();
    ASSERT_TRUE(excel);
    ASSERT_EQ(excel->sheets.size(), 4);
    const FakeExcel::Sheet& s4 = excel->sheets[3];
    EXPECT_EQ(s4.name, QStringLiteral("Flächenbilanzschema"));
    EXPECT_EQ(s4.cells.at({1, 1}), QVariant(QStringLiteral("Flächenbilanzschema für ") + kDir + QStringLiteral("PLAN")));
    EXPECT_EQ(s4.cells.at({5, 1}), QVariant(QStringLiteral("GESAMT    (18.00 m²)")));
    EXPECT_EQ(s4.cells.at({8, 4}), QVariant(QStringLiteral("Kern C    (2.00 m²)")));
    EXPECT_EQ(s4.cells.at({11, 2}), QVariant(QStringLiteral("Straße    (1.00 m²)")));
    // The area page wrote sheet 1 of the same workbook.
    EXPECT_EQ(excel->sheets[0].name, QStringLiteral("Flächenbilanz"));
    delete w;
}

TEST_F(SchemaPageTest, TheExcelButtonWritesEveryPageIntoOneWorkbook)
{
    makeTable("LI", QStringLiteral("PLAN"), "0", {{"100", "Zaun", 1005, "L1", 1}, {"100", "Zaun", 500, "L2", 2}});
    makeTable("ME", QStringLiteral("PLAN"), "0", {{"100", "Baum", 1, "0042", 1}, {"200", "Mast", 1, "M3", 2}});
    registerExcel("9", QStringLiteral("C:\\OFFICE\\EXCEL.EXE /automation"), true);
    ExcelStandIn excel(host("Dokumente"));
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(nullptr, area(QStringLiteral("PLAN")), true);
    ASSERT_TRUE(w);
    choose(schemaPage(w), QStringLiteral("Flächennutzung"));
    auto* button = qobject_cast<QPushButton*>(w->control(QStringLiteral("PBEXCEL")));
    ASSERT_FALSE(button->isHidden());
    EXPECT_EQ(button->text(), QStringLiteral("&Excel2000"));
    button->click();
    EXPECT_FALSE(w->EXCEL());
    EXPECT_TRUE(excel.errors.isEmpty()) << excel.errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(excel.saved.size(), 1);
    EXPECT_TRUE(excel.saved[0].startsWith(host("Dokumente/Bilanz ")));

    const XlsxBook book = readXlsx(excel.saved[0]);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    // The sheets by their positions, whatever the schema page's added sheet was called.
    EXPECT_EQ(book.sheetNames(), (QStringList{"Flächenbilanz", "Längenbilanz", "Mengenbilanz", "Flächenbilanzschema"}));

    // Areas in code order: numbers unrounded, the object id kept as text.
    EXPECT_EQ(book.text(0, "A1"), QStringLiteral("Flächenbilanz für ") + kDir + QStringLiteral("PLAN"));
    EXPECT_EQ(book.text(0, "A4"), QStringLiteral("Einzelnachweis der Flächen (aufgelistet nach Schlüsselnummer)"));
    EXPECT_EQ(book.text(0, "C6"), QStringLiteral("Größe m²"));
    EXPECT_EQ(book.text(0, "A7"), QStringLiteral("100"));
    EXPECT_EQ(book.text(0, "B7"), QStringLiteral("Wohnen A"));
    EXPECT_DOUBLE_EQ(book.number(0, "C7"), 10);
    EXPECT_DOUBLE_EQ(book.number(0, "D7"), 0.001);
    EXPECT_EQ(book.text(0, "E7"), QStringLiteral("A         "));
    EXPECT_TRUE(book.hasTextFormat(0, "E7"));
    EXPECT_EQ(book.text(0, "A11"), QStringLiteral("999"));
    // Five rows in four runs: cumulated heading in 15, its columns in 17, the runs from 18.
    EXPECT_EQ(book.text(0, "A15"), QStringLiteral("Kumulierter Nachweis der Flächen (aufgelistet nach Schlüsselnummer)"));
    EXPECT_EQ(book.text(0, "B18"), QStringLiteral("Wohnen A"));
    EXPECT_DOUBLE_EQ(book.number(0, "C18"), 15);
    EXPECT_DOUBLE_EQ(book.number(0, "D18"), 0.0015);
    EXPECT_EQ(book.text(0, "A21"), QStringLiteral("999"));
    EXPECT_EQ(book.cell(0, QStringLiteral("A22")), nullptr);
    for (int column : {2, 3, 4, 5})
        EXPECT_TRUE(book.sheets[0].widths.contains(column)) << column;

    // Lengths: 1005 m go to Excel as 1.005 km, not rounded.
    EXPECT_DOUBLE_EQ(book.number(1, "C7"), 1005);
    EXPECT_DOUBLE_EQ(book.number(1, "D7"), 1.005);
    EXPECT_DOUBLE_EQ(book.number(1, "C15"), 1505);
    EXPECT_DOUBLE_EQ(book.number(1, "D15"), 1.505);
    // Quantities: the id of digits only stays text; the count only in the runs.
    EXPECT_EQ(book.text(2, "C7"), QStringLiteral("0042      "));
    EXPECT_TRUE(book.hasTextFormat(2, "C7"));
    EXPECT_DOUBLE_EQ(book.number(2, "C15"), 1);
    EXPECT_EQ(book.text(2, "B16"), QStringLiteral("Mast"));
    // The schema: each row in the column of its level, from row 5.
    EXPECT_EQ(book.text(3, "A1"), QStringLiteral("Flächenbilanzschema für ") + kDir + QStringLiteral("PLAN"));
    EXPECT_EQ(book.text(3, "A5"), QStringLiteral("GESAMT    (18.00 m²)"));
    EXPECT_EQ(book.text(3, "D8"), QStringLiteral("Kern C    (2.00 m²)"));
    EXPECT_EQ(book.text(3, "B11"), QStringLiteral("Straße    (1.00 m²)"));

    // The next click is a run of its own: a second workbook.
    w->PBEXCEL();
    EXPECT_EQ(excel.saved.size(), 2);
    delete w;
}

TEST_F(SchemaPageTest, ThePrintedSchemaIsTheTreeIndentedByLevel)
{
    installLayouts();
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);
    balances::WDTAFLBILSCHEMA* p = schemaPage(w);
    choose(p, QStringLiteral("Flächennutzung"));
    const QString text = printed(QStringLiteral("Flächenbilanz"), [&] {
        qobject_cast<QPushButton*>(p->control(QStringLiteral("PBDRUCKEN")))->click();
    });
    EXPECT_TRUE(text.contains(QStringLiteral("Flächenbilanzschema"))) << text.toStdString();
    EXPECT_TRUE(hasLine(text, {"GESAMT", "(18.00 m²)"}));
    EXPECT_TRUE(hasLine(text, {"WOHNEN", "(17.00 m²)"}));
    EXPECT_TRUE(hasLine(text, {"Kern C", "(2.00 m²)"}));
    EXPECT_TRUE(hasLine(text, {"Straße", "(1.00 m²)"}));
    // Deeper rows stand further right.
    const auto column = [&text](const QString& part) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.contains(part))
                return line.indexOf(part);
        return qsizetype(-1);
    };
    EXPECT_LT(column(QStringLiteral("GESAMT")), column(QStringLiteral("WOHNEN")));
    EXPECT_LT(column(QStringLiteral("WOHNEN")), column(QStringLiteral("KERN")));
    EXPECT_LT(column(QStringLiteral("KERN")), column(QStringLiteral("Kern C")));
    delete w;
}

// A print table that cannot be written whole (here the disk fails under its second row) is not
// shown: the program's error handler says why, and no preview shows a tree with rows left out.
// The next print writes it whole.
TEST_F(SchemaPageTest, APrintTableThatCannotBeWrittenWholeIsNotShown)
{
    overrides().set(maker::MYSERVER::errorHandler(), &core::RAISETABLEERROR);
    const core::ErrorHandler previous = core::errorHandler();
    overrides().onEnd([previous] { core::setErrorHandler(previous); });
    core::INSTALLOLEERROR();
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(nullptr, area(QStringLiteral("PLAN")), true);
    ASSERT_TRUE(w);
    balances::WDTAFLBILSCHEMA* p = schemaPage(w);
    choose(p, QStringLiteral("Flächennutzung"));
    const auto printRows = [] {
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\FLPR"), true, true);
        return t.USED() ? t.RECCOUNT() : -1;
    };
    {
        ui::TestResponder ui; // no preview
        // the first row's append and save, the second row's append
        const RefusedWrites refused("flush:record", 3);
        ui.expectMessageContaining(QStringLiteral("Flächenbilanz"), QStringLiteral("Ein-/Ausgabefehler"));
        p->PBDRUCKEN();
        EXPECT_TRUE(refused.came()) << "the write never came there";
    }
    ui::TestResponder ui;
    ui.expectDialog(QStringLiteral("Flächenbilanz"), [](QDialog*) {}, QDialog::Rejected);
    p->PBDRUCKEN();
    EXPECT_EQ(printRows(), 7);
    delete w;
}

TEST_F(SchemaPageTest, ADamagedSchemaEndsBuildingAndCountsNothingTwice)
{
    // Schema 3: two groups that name each other as parents, and an area whose group is missing.
    {
        maker::DBFLBIL schemas;
        ASSERT_TRUE(schemas.APPEND());
        schemas.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Kaputt"));
        schemas.FIELDPUT(QStringLiteral("BIL_NR"), 3);
        ASSERT_TRUE(schemas.SAVERECORD());
        maker::DBFLBILDEF nodes;
        const QList<QStringList> rows = {{"0", "X", "", "Y"}, {"0", "Y", "", "X"}, {"1", "100 A", "100", "X"},
                                         {"1", "200 B", "200", "FEHLT"}};
        for (const QStringList& n : rows) {
            ASSERT_TRUE(nodes.APPEND());
            nodes.FIELDPUT(QStringLiteral("BIL_NR"), 3);
            nodes.FIELDPUT(QStringLiteral("ART"), n[0].toInt());
            nodes.FIELDPUT(QStringLiteral("NAME"), n[1]);
            nodes.FIELDPUT(QStringLiteral("EBENE"), 2);
            nodes.FIELDPUT(QStringLiteral("CODE_NR"), n[2]);
            nodes.FIELDPUT(QStringLiteral("PARENTNAME"), n[3]);
            ASSERT_TRUE(nodes.SAVERECORD());
        }
    }
    WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(QStringLiteral("PLAN")), false);
    ASSERT_TRUE(w);
    balances::WDTAFLBILSCHEMA* p = schemaPage(w);
    choose(p, QStringLiteral("Kaputt"));
    EXPECT_EQ(p->info(), QStringLiteral("5 Flächen vorhanden, 2 Flächen nicht im Schema enthalten!"));
    // Every leaf once in the tree; each group counts each area once.
    const QStringList lines = treeLines(p->TRVSCHEMA());
    EXPECT_EQ(lines.filter(QStringLiteral("Wohnen A")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("Straße")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("X    (15.00 m²)")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("Y    (15.00 m²)")).size(), 1);
    // Without a root the print list starts from the last element (the group "Y"), places each
    // element once below the row it names as its parent, although "X" and "Y" name each other,
    // and leaves out what hangs nowhere ("Straße" under the missing "FEHLT").
    QStringList print;
    for (const auto& row : p->GETPRINTARRAY())
        print << QString::number(row.level) + QLatin1Char(' ') + row.text;
    EXPECT_EQ(print, (QStringList{"1 Y    (15.00 m²)", "2 X    (15.00 m²)", "3 Wohnen B    (5.00 m²)",
                                  "3 Wohnen A    (10.00 m²)"}));
    delete w;
}

TEST(BalanceNumberTest, PlainDecimalsWithPointAndNoGroupingRoundedHalfAwayFromZero)
{
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {{12345.67, 2, "12345.67"}, {1.234567, 2, "1.23"}, {1234567.5, 0, "1234568"}, {2000, 0, "2000"},
                 {0.00005, 2, "0.00"}, {-0.001, 2, "0.00"}, {-1, 0, "-1"}, {2.0, 2, "2.00"},
                 {1.005, 2, "1.01"}, {-1.005, 2, "-1.01"}, {2.675, 2, "2.68"}, {-2.5, 0, "-3"}, {1e-5, 4, "0.0000"},
                 {1.5e6, 1, "1500000.0"}, {0.125, 2, "0.13"}};
    for (const auto& c : cases)
        EXPECT_EQ(balances::BALANCENUMBER(c.value, c.decimals), QLatin1String(c.text)) << c.value;
}

TEST(BalanceNumberTest, SumsAndQuotientsAreDecimal)
{
    using balances::Amount;
    // Stored texts of a field of two decimals.
    Amount sum{0, 2};
    for (int i = 0; i < 10; ++i)
        sum += balances::AMOUNTFROMTEXT("      0.10", 2);
    EXPECT_EQ(balances::AMOUNTTEXT(sum), QStringLiteral("1.00"));
    EXPECT_EQ(balances::AMOUNTFROMTEXT(" -12.345", 2).units, -1235);
    EXPECT_EQ(balances::AMOUNTFROMTEXT("**********", 2).units, 0);
    EXPECT_EQ(balances::AMOUNTTEXT(balances::AMOUNTFROMTEXT("  99999999.99", 2)), QStringLiteral("99999999.99"));
    // A hundred thousand rows of 0.01 are 1000 exactly.
    Amount many{0, 2};
    for (int i = 0; i < 100000; ++i)
        many += Amount{1, 2};
    EXPECT_EQ(balances::AMOUNTTEXT(many), QStringLiteral("1000.00"));
    const struct {
        const char* stored;
        int scale;
        int divisor;
        const char* text;
    } quotients[] = {{"1005", 0, 1000, "1.01"}, {"1004", 0, 1000, "1.00"}, {"-1005", 0, 1000, "-1.01"},
                     {"12345.67", 2, 10000, "1.23"}, {"50", 0, 10000, "0.01"}, {"49", 0, 10000, "0.00"},
                     {"0.50", 2, 10000, "0.00"}, {"2000", 0, 1000, "2.00"}};
    for (const auto& q : quotients)
        EXPECT_EQ(balances::QUOTIENTTEXT(balances::AMOUNTFROMTEXT(q.stored, q.scale), q.divisor), QLatin1String(q.text))
            << q.stored << " / " << q.divisor;
}

// A stored text read as it stands: at its own decimals (trailing zeros aside), at least the
// field's, at most 18 and as far as 38 digits hold them; a text that is no number is told apart
// from one too large, and neither is 0.
TEST(BalanceNumberTest, AStoredTextIsReadAtItsOwnDecimals)
{
    const QByteArray n36(36, '9'), n38(38, '9');
    const struct {
        QByteArray stored;
        int field;          // the field's decimals
        QByteArray exact;   // AMOUNTTEXT of what was read
        QByteArray shown;   // at the field's decimals
        bool outOfRange, noNumber;
    } cases[] = {
        {"       0.4", 0, "0.4", "0", false, false},
        {"  12.50000", 0, "12.5", "13", false, false},
        {"     -12.5", 0, "-12.5", "-13", false, false},
        {"      1.005", 2, "1.005", "1.01", false, false},
        {"        7", 2, "7.00", "7.00", false, false},
        {"", 2, "0.00", "0.00", false, false},
        {QByteArray("\0\0 \0", 4), 0, "0", "0", false, false},
        {"+5", 0, "5", "5", false, false},
        {".5", 0, "0.5", "1", false, false},
        {"5.", 0, "5", "5", false, false},
        // a number field holds no exponent
        {"1.25e1", 0, "***", "***", true, true},
        {"1E3", 0, "***", "***", true, true},
        {"     1e-3", 3, "***", "***", true, true},
        {"0.1234567890123456789", 2, "0.123456789012345679", "0.12", false, false},
        {n36 + ".125", 0, n36 + ".13", n36, false, false},
        {n38 + ".5", 0, "***", "***", true, false},
        {QByteArray(39, '9'), 0, "***", "***", true, false},
        {"nan", 0, "***", "***", true, true},
        {"inf", 0, "***", "***", true, true},
        {"Fläche", 2, "***", "***", true, true},
        {"1,5", 0, "***", "***", true, true},
        {"1.2.3", 0, "***", "***", true, true},
        {"12abc", 0, "***", "***", true, true},
        {"-", 0, "***", "***", true, true},
        {"1e", 0, "***", "***", true, true},
        {"**********", 0, "***", "***", true, true},
    };
    for (const auto& c : cases) {
        const balances::Amount a = balances::STOREDAMOUNT(c.stored, c.field);
        EXPECT_EQ(balances::AMOUNTTEXT(a), QString::fromLatin1(c.exact)) << c.stored.constData();
        EXPECT_EQ(balances::AMOUNTTEXT(a, c.field), QString::fromLatin1(c.shown)) << c.stored.constData();
        EXPECT_EQ(a.outOfRange, c.outOfRange) << c.stored.constData();
        EXPECT_EQ(a.noNumber, c.noNumber) << c.stored.constData();
    }
    // A sum of values as they stand is exact, or out of range where 38 digits cannot hold its
    // whole part beside its finest decimals: never a sum with decimals dropped on the way.
    const QByteArray n30(30, '9');
    balances::Amount sum = balances::STOREDAMOUNT(n30, 0);
    sum += balances::STOREDAMOUNT("0.4", 0);
    sum += balances::STOREDAMOUNT("0.4", 0);
    EXPECT_EQ(balances::AMOUNTTEXT(sum), QString::fromLatin1(n30 + ".8"));
    EXPECT_EQ(balances::AMOUNTTEXT(sum, 0), QStringLiteral("1") + QString(30, QLatin1Char('0')));
    sum += balances::STOREDAMOUNT("0.000000001", 0);
    EXPECT_TRUE(sum.outOfRange);
    EXPECT_FALSE(sum.noNumber);
}

TEST(BalanceNumberTest, LargeAmountsAreWrittenAndConvertedExactly)
{
    using balances::Amount;
    using balances::AmountUnits;
    const AmountUnits twoTo53 = AmountUnits(1) << 53;
    const AmountUnits twoTo70 = AmountUnits(1) << 70;
    const struct {
        Amount amount;
        const char* text;
    } cases[] = {{{0, 2}, "0.00"},
                 {{-5, 3}, "-0.005"},
                 {{twoTo53 - 1, 4}, "900719925474.0991"},
                 {{twoTo53 + 1, 2}, "90071992547409.93"},
                 {{-(twoTo53 + 1), 0}, "-9007199254740993"},
                 {{twoTo70, 0}, "1180591620717411303424"},
                 {{twoTo70 + 7, 18}, "1180.591620717411303431"},
                 {{123456789, 22}, "0.0000000000000123456789"}};
    for (const auto& c : cases) {
        const QString text = balances::AMOUNTTEXT(c.amount);
        EXPECT_EQ(text, QLatin1String(c.text));
        // The nearest double to the decimal value, as reading its text gives it.
        EXPECT_EQ(c.amount.toDouble(), std::strtod(c.text, nullptr)) << c.text;
    }
}

} // namespace
} // namespace orbi::test

namespace orbi::test {
namespace {

// Balance tables from elsewhere: a FLAECHE whose decimal byte says what the field cannot hold, or
// a character FLAECHE of more digits than a number field has. Every output of the window - the
// list, "Kopieren", the schema tree and the Excel output - gives the right numbers at the decimals
// the field can hold, or names the record whose value the sums cannot hold; the table keeps its
// bytes.
class BalanceDecimalsTest : public SchemaPageTest {
protected:
    // The decimal byte of FLAECHE in the table's header, patched after the engine wrote it (its
    // writer makes no such field).
    static void patchDecimals(const QString& table, int byte)
    {
        const QString path = vfs::toHost(table).value_or(QString());
        QByteArray b = readHostFile(path);
        int at = 32;
        while (at + 32 <= b.size() && b[at] != '\x0D' && qstrncmp(b.constData() + at, "FLAECHE", 8) != 0)
            at += 32;
        ASSERT_EQ(qstrncmp(b.constData() + at, "FLAECHE", 8), 0);
        b[at + 17] = char(byte);
        ASSERT_TRUE(writeHostFile(path, b));
    }
    // An area table whose FLAECHE is a character field of 40, holding the texts given.
    void makeCharTable(const QString& drawing, const QList<std::array<const char*, 4>>& rows)
    {
        xbase::Structure s = balances::BALANCESTRUCTURE(2);
        s[2] = {QStringLiteral("FLAECHE"), 'C', 40, 0};
        xbase::Table::create(vfs::toHost(area(drawing)).value_or(QString()), s, xbase::Driver::DBFCDX);
        balances::FLSERVER t(area(drawing));
        ASSERT_TRUE(t.USED());
        int n = 0;
        for (const auto& [code, text, measure, id] : rows) {
            ASSERT_TRUE(t.APPEND());
            t.FIELDPUT(QStringLiteral("CODE_NR"), QString::fromUtf8(code));
            t.FIELDPUT(QStringLiteral("BEZEICHN"), QString::fromUtf8(text));
            t.FIELDPUT(QStringLiteral("FLAECHE"), QString::fromLatin1(measure));
            t.FIELDPUT(QStringLiteral("OBJ_ID"), QString::fromUtf8(id));
            t.FIELDPUT(QStringLiteral("LFD_NUM"), ++n);
            ASSERT_TRUE(t.SAVERECORD());
        }
        t.CLOSE();
    }
    // The FLAECHE texts of the records in turn, as another writer put them (right-aligned,
    // blank-padded to the field's width), whatever the field declares.
    static void patchMeasures(const QString& table, const QList<QByteArray>& texts)
    {
        const QString path = vfs::toHost(table).value_or(QString());
        QByteArray b = readHostFile(path);
        const auto word = [&b](int at) { return int(quint8(b[at])) | int(quint8(b[at + 1])) << 8; };
        const int headerLength = word(8), recordLength = word(10);
        int offset = 1, width = 0;
        for (int at = 32; at + 32 <= headerLength && b[at] != '\x0D'; at += 32) {
            width = quint8(b[at + 16]);
            if (qstrncmp(b.constData() + at, "FLAECHE", 8) == 0)
                break;
            offset += width;
        }
        for (int r = 0; r < texts.size(); ++r) {
            ASSERT_LE(texts[r].size(), width);
            const QByteArray field = QByteArray(width - texts[r].size(), ' ') + texts[r];
            const int at = headerLength + r * recordLength + offset;
            ASSERT_LE(at + width, b.size());
            b.replace(at, width, field);
        }
        ASSERT_TRUE(writeHostFile(path, b));
    }
    // "Kopieren" of the area page: its confirmation is expected, or the warning containing
    // `named` when one is given. The text it put on the clipboard.
    static QString copy(WDTAFLBIL* w, ui::TestResponder& ui, const QString& named)
    {
        if (!named.isEmpty())
            ui.expectMessageContaining(QStringLiteral("Flächenbilanz"), named);
        else
            ui.expectMessage(QStringLiteral("Flächenbilanz"),
                             QStringLiteral("Das Ergebnis für die Flächenbilanz wurde\nin die Windows-Zwischenablage kopiert!"));
        page(w, "FORM")->PBKOPIEREN();
        return QGuiApplication::clipboard()->text();
    }
    // A decimal number at `places` decimals (the digits given need no rounding).
    static QString fixed(const QString& exact, int places)
    {
        const qsizetype point = exact.indexOf(QLatin1Char('.'));
        const QString whole = point < 0 ? exact : exact.left(point);
        const QString fraction = point < 0 ? QString() : exact.mid(point + 1);
        return places == 0 ? whole : whole + QLatin1Char('.') + fraction.leftJustified(places, QLatin1Char('0'));
    }
};

TEST_F(BalanceDecimalsTest, AWildDecimalCountOrAnAreaOfManyDigitsGivesRightTotalsOrNamesTheRecord)
{
    const QString n36(36, QLatin1Char('9'));                                 // fits: the totals are exact
    const QString n38(38, QLatin1Char('9'));                                 // fits alone, not twice
    const QString n39(39, QLatin1Char('9'));                                 // beyond the range of the sums
    const QString sum36 = QStringLiteral("1") + QString(35, QLatin1Char('9')) + QStringLiteral("8"); // two of n36
    const QString ha36 = QStringLiteral("1") + QString(32, QLatin1Char('0')) + QStringLiteral(".00");
    const QString haSum36 = QStringLiteral("2") + QString(32, QLatin1Char('0')) + QStringLiteral(".00");
    const QString ha38 = QStringLiteral("1") + QString(34, QLatin1Char('0')) + QStringLiteral(".00");
    const QString stars = QStringLiteral("***");
    const QString beyond = QStringLiteral("Datensatz 2 (Schlüssel 110, Objekt-ID C1): Fläche");
    const QString beyondSum = QStringLiteral("Datensatz 4 (Schlüssel 300, Objekt-ID E2): Summe des Schlüssels ab diesem Datensatz");

    struct Case {
        const char* what;
        const char* created;  // decimals the table was made with ("" for the character area)
        int byte;             // the decimal byte then written into the header (-1: left)
        int places;           // the decimals it is read with
        bool checkFault;      // the engine's check names the field
        QStringList measures; // the rows' FLAECHE in the list and on the clipboard (without the zeros)
        QStringList hectares;
        QStringList runs;     // per run of codes: sum and hectares
        QStringList tree;     // the schema tree, as shown
        QStringList named;    // what the warning of "Kopieren" and of the Excel output names
        // What Excel gets per row, then per run: the values as the table holds them (empty: the
        // numbers listed).
        QStringList sheet;
    };
    const QStringList numbers{"12345.5", "0.25", "100"};
    const QStringList rounded{"12346", "0", "100"};
    const QStringList hectares{"1.23", "0.00", "0.01"};
    const QStringList treeOf15{"GESAMT    (12445.750000000000000 m²)", "  WOHNEN    (12345.750000000000000 m²)",
                               "    Wohnen B    (0.250000000000000 m²)", "    Wohnen A    (12345.500000000000000 m²)",
                               "  Straße    (100.000000000000000 m²)"};
    const QList<Case> cases = {
        // The stored texts keep their ten decimals: shown at none, summed and sent to Excel as
        // they are.
        {"decimal byte 0", "10", 0, 0, false, rounded, hectares, {"12346", "1.23", "100", "0.01"},
         {"GESAMT    (12446 m²)", "  WOHNEN    (12346 m²)", "    Wohnen B    (0 m²)", "    Wohnen A    (12346 m²)",
          "  Straße    (100 m²)"},
         {}, {"12345.5", "0.25", "100", "12345.75", "100"}},
        {"decimal byte 15", "10", 15, 15, false, numbers, hectares, {"12345.75", "1.23", "100", "0.01"}, treeOf15, {}},
        {"decimal byte 16", "10", 16, 15, true, numbers, hectares, {"12345.75", "1.23", "100", "0.01"}, treeOf15, {}},
        {"decimal byte 38", "10", 38, 15, true, numbers, hectares, {"12345.75", "1.23", "100", "0.01"}, treeOf15, {}},
        {"decimal byte 64", "10", 64, 15, true, numbers, hectares, {"12345.75", "1.23", "100", "0.01"}, treeOf15, {}},
        {"decimal byte 127", "10", 127, 15, true, numbers, hectares, {"12345.75", "1.23", "100", "0.01"}, treeOf15, {}},
        {"decimal byte 200", "10", 200, 15, true, numbers, hectares, {"12345.75", "1.23", "100", "0.01"}, treeOf15, {}},
        // N(10): at most nine decimals
        {"decimal byte 200 in a field of 10", "0", 200, 9, true, rounded, hectares, {"12346", "1.23", "100", "0.01"},
         {"GESAMT    (12446.000000000 m²)", "  WOHNEN    (12346.000000000 m²)", "    Wohnen B    (0.000000000 m²)",
          "    Wohnen A    (12346.000000000 m²)", "  Straße    (100.000000000 m²)"},
         {}},
        // A character area of 36 digits: exact in the list, the sums and the tree's totals.
        {"character area of 36 digits", "", -1, 0, false, {n36, n36, "100"}, {ha36, ha36, "0.01"},
         {sum36, haSum36, "100", "0.01"},
         {"GESAMT    (2" + QString(34, QLatin1Char('0')) + "98 m²)", "  WOHNEN    (" + sum36 + " m²)", "    Wohnen B    (" + n36 + " m²)",
          "    Wohnen A    (" + n36 + " m²)", "  Straße    (100 m²)"},
         {}},
        // Beyond the range: the value and every sum it goes into read "***", the record is named.
        {"character area beyond the range of the sums", "", -1, 0, false, {"5", stars, n38, n38},
         {"0.00", stars, ha38, ha38}, {"5", "0.00", stars, stars, stars, stars},
         {"GESAMT    (*** m²)", "  WOHNEN    (*** m²)", "    KERN    (*** m²)", "      Kern C    (*** m²)",
          "    Wohnen A    (5 m²)"},
         {beyond, beyondSum}},
    };
    registerExcel("9", QStringLiteral("C:\\OFFICE\\EXCEL.EXE /automation"), true);
    std::shared_ptr<FakeExcel> excel;
    automation::registerFactory(QStringLiteral("Excel.Application"), [&excel]() -> automation::DispatchPtr {
        excel = std::make_shared<FakeExcel>();
        return excel->app;
    });
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString drawing = QStringLiteral("DEZ%1").arg(++number);
        const bool beyondRange = !c.named.isEmpty();
        if (QLatin1String(c.created).isEmpty() && !beyondRange)
            makeCharTable(drawing, {{"100", "Wohnen A", "999999999999999999999999999999999999", "A1"},
                                    {"100", "Wohnen B", "999999999999999999999999999999999999", "A2"},
                                    {"200", "Straße", "100", "D1"}});
        else if (beyondRange)
            makeCharTable(drawing, {{"100", "Wohnen A", "5", "A1"}, {"110", "Kern C", "999999999999999999999999999999999999999", "C1"},
                                    {"300", "Groß", "99999999999999999999999999999999999999", "E1"},
                                    {"300", "Groß", "99999999999999999999999999999999999999", "E2"}});
        else
            makeTable("FL", drawing, c.created, {{"100", "Wohnen A", 12345.5, "A1", 1}, {"100", "Wohnen B", 0.25, "A2", 2},
                                                 {"200", "Straße", 100, "D1", 3}});
        if (c.byte >= 0)
            patchDecimals(area(drawing), c.byte);
        const QString hostTable = vfs::toHost(area(drawing)).value_or(QString());
        const QByteArray stored = readHostFile(hostTable);

        // The engine reads the field with the decimals it can hold and its check names the byte.
        {
            xbase::OpenOptions readOnly;
            readOnly.readOnly = true;
            auto t = xbase::Table::open(hostTable, readOnly);
            const xbase::FieldDef f = t->structure().at(2);
            EXPECT_EQ(f.dec, c.places);
            const QString fault = t->check();
            if (c.checkFault) {
                EXPECT_TRUE(fault.contains(QStringLiteral("field 3 (FLAECHE): %1 decimals").arg(c.byte))) << fault.toStdString();
            } else {
                EXPECT_EQ(fault, QString());
            }
        }

        ui::TestResponder ui;
        WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(drawing), false);
        ASSERT_TRUE(w);
        // The list.
        const QStringList listed = lines(page(w, "FORM"));
        ASSERT_EQ(listed.size(), c.measures.size());
        for (int i = 0; i < listed.size(); ++i) {
            const QString measure = c.measures[i] == stars ? stars : fixed(c.measures[i], c.places);
            EXPECT_TRUE(listed[i].contains(QLatin1Char('|') + measure + QLatin1Char('|') + c.hectares[i] + QLatin1Char('|')))
                << listed[i].simplified().toStdString();
        }
        // "Kopieren": the same numbers, the runs' sums; a warning names what the sums cannot hold.
        const QString copied = copy(w, ui, beyondRange ? beyond : QString());
        const QStringList cumulated = copied.section(QStringLiteral("GROESSE m²\tGROESSE ha\t\r\n"), 1).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(cumulated.size() * 2, c.runs.size()) << copied.toStdString();
        for (int r = 0; r < cumulated.size(); ++r) {
            const QString sum = c.runs[2 * r] == stars ? stars : fixed(c.runs[2 * r], c.places);
            EXPECT_TRUE(cumulated[r].endsWith(QLatin1Char('\t') + sum + QLatin1Char('\t') + c.runs[2 * r + 1])) << cumulated[r].toStdString();
        }
        for (int i = 0; i < c.measures.size(); ++i) {
            const QString measure = c.measures[i] == stars ? stars : fixed(c.measures[i], c.places);
            EXPECT_TRUE(copied.contains(QLatin1Char('\t') + measure + QLatin1Char('\t') + c.hectares[i] + QLatin1Char('\t'))) << i;
        }
        if (beyondRange) {
            const QList<ui::Interaction> boxes = ui.journal(ui::InteractionKind::MessageBox);
            ASSERT_FALSE(boxes.isEmpty());
            for (const QString& record : c.named)
                EXPECT_TRUE(boxes.last().text.contains(record)) << boxes.last().text.toStdString();
            EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("Das Ergebnis für die Flächenbilanz wurde")));
        }

        // The schema tree: totals right, or "***" with the record named below it.
        balances::WDTAFLBILSCHEMA* p = schemaPage(w);
        ASSERT_TRUE(p);
        choose(p, QStringLiteral("Flächennutzung"));
        EXPECT_EQ(treeLines(p->TRVSCHEMA()), c.tree);
        EXPECT_EQ(p->info(), beyondRange ? QStringLiteral("4 Flächen vorhanden, 2 Flächen nicht im Schema enthalten! Fläche von "
                                                          "Datensatz 2 (Objekt-ID C1) zu groß für die Summen!")
                                         : QStringLiteral("3 Flächen vorhanden"));

        // Excel: numbers where the sums hold them, "***" as text where they do not.
        if (beyondRange)
            ui.expectMessageContaining(QStringLiteral("Flächenbilanz"), beyondSum);
        w->PBEXCEL();
        ASSERT_TRUE(excel);
        const auto& cells = excel->sheets[0].cells;
        auto cell = [&cells](int row, int column) {
            const auto it = cells.find({row, column});
            return it == cells.end() ? QVariant() : it->second;
        };
        const int rows = int(c.measures.size());
        for (int i = 0; i < rows; ++i) {
            if (c.measures[i] == stars) {
                EXPECT_EQ(cell(7 + i, 3), QVariant(stars));
                EXPECT_EQ(cell(7 + i, 4), QVariant(stars));
            } else {
                const double value = (c.sheet.isEmpty() ? c.measures[i] : c.sheet[i]).toDouble();
                EXPECT_DOUBLE_EQ(cell(7 + i, 3).toDouble(), value) << i;
                EXPECT_DOUBLE_EQ(cell(7 + i, 4).toDouble(), value / 10000) << i;
            }
        }
        for (int r = 0; r < c.runs.size() / 2; ++r) {
            const QVariant sum = cell(rows + 13 + r, 3);
            if (c.runs[2 * r] == stars) {
                EXPECT_EQ(sum, QVariant(stars)) << r;
            } else {
                EXPECT_DOUBLE_EQ(sum.toDouble(), (c.sheet.isEmpty() ? c.runs[2 * r] : c.sheet[rows + r]).toDouble()) << r;
            }
        }
        delete w;
        // Nothing of it was written back into the table.
        EXPECT_EQ(readHostFile(hostTable), stored);
    }
}


// An area table written by other software, whose FLAECHE texts hold more decimals than the field
// declares, or no number at all. Every output reads a value as it stands in the table: the list
// and "Kopieren" show it at the field's decimals, a sum sums the values and is shown so, Excel
// gets them unrounded, and a text that is no number reads "***" with its record named, never 0.
TEST_F(BalanceDecimalsTest, AValueIsReadAsItStandsInTheTableAndATextThatIsNoNumberIsNamed)
{
    const double none = std::numeric_limits<double>::quiet_NaN(); // "***" in Excel
    const QString stars = QStringLiteral("***");
    struct Case {
        const char* what;
        const char* decimals;         // of FLAECHE
        QList<QByteArray> stored;     // the FLAECHE texts, all of code 100
        QStringList listed;           // per row in the list and on the clipboard
        QString sum, sumHectares;     // of the run on the clipboard
        QString root;                 // the schema tree's total
        QList<double> sheet;          // per row in Excel, then the run's sum
        QStringList named;            // what the warnings name
        QStringList hectares;         // per row in the list (empty: not looked at)
    };
    const QList<Case> cases = {
        {"ten rows of 0.4 and a blank one in a field of no decimals", "0",
         {"0.4", "0.4", "0.4", "0.4", "0.4", "0.4", "0.4", "0.4", "0.4", "0.4", ""},
         {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "4", "0.00", "GESAMT    (4 m²)",
         {0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0, 4}, {}},
        {"three rows of 12.5 in a field of no decimals", "0", {"12.5", "12.5", "12.5"}, {"13", "13", "13"}, "38", "0.00",
         "GESAMT    (38 m²)", {12.5, 12.5, 12.5, 37.5}, {}},
        {"thousandths in a field of two decimals", "2", {"1.005", "1.005", "0.004"}, {"1.01", "1.01", "0.00"}, "2.01", "0.00",
         "GESAMT    (2.01 m²)", {1.005, 1.005, 0.004, 2.014}, {}},
        {"a value and its opposite", "0", {"-0.4", "0.4"}, {"0", "0"}, "0", "0.00", "GESAMT    (0 m²)", {-0.4, 0.4, 0}, {}},
        // 49.6 m² are 0.00496 ha, not the 0.005 of the 50 shown.
        {"hectares of the unrounded values", "0", {"49.6", "0.4"}, {"50", "0"}, "50", "0.01", "GESAMT    (50 m²)",
         {49.6, 0.4, 50}, {}, {"0.00", "0.00"}},
        {"texts that are no number", "0", {"0.4", "nan", "abc", "1,5", "**********", "-", "1e3", "1e-3"},
         {"0", stars, stars, stars, stars, stars, stars, stars}, stars, stars, "GESAMT    (*** m²)",
         {0.4, none, none, none, none, none, none, none, none},
         {"Datensatz 2 (Schlüssel 100, Objekt-ID A2): Fläche \"nan\" ist keine Zahl",
          "Datensatz 3 (Schlüssel 100, Objekt-ID A3): Fläche \"abc\" ist keine Zahl",
          "Datensatz 4 (Schlüssel 100, Objekt-ID A4): Fläche \"1,5\" ist keine Zahl",
          "Datensatz 5 (Schlüssel 100, Objekt-ID A5): Fläche \"**********\" ist keine Zahl",
          "Datensatz 6 (Schlüssel 100, Objekt-ID A6): Fläche \"-\" ist keine Zahl",
          "Datensatz 7 (Schlüssel 100, Objekt-ID A7): Fläche \"1e3\" ist keine Zahl",
          "Datensatz 8 (Schlüssel 100, Objekt-ID A8): Fläche \"1e-3\" ist keine Zahl"}},
    };
    registerExcel("9", QStringLiteral("C:\\OFFICE\\EXCEL.EXE /automation"), true);
    ExcelStandIn excel(host("Dokumente"));
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString drawing = QStringLiteral("FREMD%1").arg(++number);
        QList<Row> rows;
        QList<QByteArray> ids;
        for (int i = 0; i < c.stored.size(); ++i)
            ids << "A" + QByteArray::number(i + 1);
        for (const QByteArray& id : std::as_const(ids))
            rows << Row{"100", "Wohnen", 0, id.constData(), int(rows.size()) + 1};
        makeTable("FL", drawing, c.decimals, rows);
        patchMeasures(area(drawing), c.stored);
        const QString hostTable = vfs::toHost(area(drawing)).value_or(QString());
        const QByteArray stored = readHostFile(hostTable);
        const bool faulty = !c.named.isEmpty();

        ui::TestResponder ui;
        WDTAFLBIL* w = balances::OPENBALANCEWINDOW(main.get(), area(drawing), false);
        ASSERT_TRUE(w);
        // The list: each value at the field's decimals, its hectares from the value itself.
        const QStringList listed = lines(page(w, "FORM"));
        ASSERT_EQ(listed.size(), c.listed.size());
        for (int i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].section(QLatin1Char('|'), 2, 2), c.listed[i]) << i;
            if (!c.hectares.isEmpty()) {
                EXPECT_EQ(listed[i].section(QLatin1Char('|'), 3, 3), c.hectares[i]) << i;
            }
        }

        // "Kopieren": the rows as listed, the run's sum of the values; what is no number named.
        const QString copied = copy(w, ui, c.named.value(0));
        const QStringList detail =
            copied.section(QStringLiteral("WERT3\t\r\n"), 1, 1).section(QStringLiteral("\r\n\r\n"), 0, 0).split(QStringLiteral("\r\n"));
        ASSERT_EQ(detail.size(), c.listed.size()) << copied.toStdString();
        for (int i = 0; i < detail.size(); ++i)
            EXPECT_EQ(detail[i].section(QLatin1Char('\t'), 2, 2), c.listed[i]) << i;
        EXPECT_TRUE(copied.endsWith(QStringLiteral("100\tWohnen\t") + c.sum + QLatin1Char('\t') + c.sumHectares + QStringLiteral("\r\n")))
            << copied.toStdString();
        if (faulty) {
            const QString box = ui.journal(ui::InteractionKind::MessageBox).last().text;
            EXPECT_TRUE(box.contains(QStringLiteral("Einige Werte sind keine Zahlen."))) << box.toStdString();
            for (const QString& record : c.named)
                EXPECT_TRUE(box.contains(record)) << record.toStdString();
        }

        // The schema tree: the total of the values, at the field's decimals.
        balances::WDTAFLBILSCHEMA* p = schemaPage(w);
        ASSERT_TRUE(p);
        choose(p, QStringLiteral("Flächennutzung"));
        EXPECT_EQ(treeLines(p->TRVSCHEMA()).value(0), c.root);
        EXPECT_EQ(p->info(), QStringLiteral("%1 Flächen vorhanden").arg(c.stored.size())
                                 + (faulty ? QStringLiteral(", Fläche von Datensatz 2 (Objekt-ID A2) ist keine Zahl!") : QString()));

        // Excel: the values as the table holds them, "***" as text for what is no number.
        if (faulty)
            ui.expectMessageContaining(QStringLiteral("Flächenbilanz"), c.named.last());
        excel.saved.clear();
        w->PBEXCEL();
        EXPECT_TRUE(excel.errors.isEmpty()) << excel.errors.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(excel.saved.size(), 1);
        const XlsxBook book = readXlsx(excel.saved[0]);
        ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
        const int n = int(c.stored.size());
        for (int i = 0; i <= n; ++i) {
            const QString cell = QStringLiteral("C%1").arg(i < n ? 7 + i : n + 13);
            if (std::isnan(c.sheet[i])) {
                EXPECT_EQ(book.text(0, cell), stars) << cell.toStdString();
            } else {
                EXPECT_DOUBLE_EQ(book.number(0, cell), c.sheet[i]) << cell.toStdString();
            }
        }
        delete w;
        EXPECT_EQ(readHostFile(hostTable), stored);
    }
}

} // namespace
} // namespace orbi::test

namespace orbi::test {
namespace {

// The amount arithmetic on its own, whatever scale or size an amount was given: no power of ten
// wraps, no division by zero, no buffer overrun; what lies beyond 38 digits is out of range and
// stays so through every sum, never a wrong number.
TEST(BalanceNumberTest, WildScalesAndSizesGiveTheValueOrOutOfRangeNeverAWrongNumber)
{
    using balances::Amount;
    using balances::AmountUnits;
    const QString n38(38, QLatin1Char('9'));
    const AmountUnits max38 = balances::AMOUNTFROMTEXT(n38.toLatin1(), 0).units;
    const AmountUnits int128Max = (AmountUnits(INT64_MAX) << 64) | AmountUnits(UINT64_MAX);
    const AmountUnits int128Min = -int128Max - 1;
    auto sum = [](Amount a, const Amount& b) { return a += b; };
    const struct {
        const char* what;
        Amount amount;
        const char* text;     // AMOUNTTEXT
        const char* hectares; // QUOTIENTTEXT by 10000
    } cases[] = {
        {"a start of 200 decimals and 37.5", sum(Amount{0, 200}, balances::AMOUNTFROMTEXT("37.5", 18)), "37.500000000000000000",
         "0.00"},
        {"scale 200 alone", Amount{375, 200}, "0.00000000000000000000000000000000000000", "0.00"},
        {"scale 64 of a large number", Amount{AmountUnits(1) << 100, 64}, "0.00000000000000000000000000000000012677", "0.00"},
        {"negative scale", Amount{5, -3}, "5000", "0.50"},
        {"scale -60", Amount{5, -60}, "***", "***"},
        {"38 nines", Amount{max38, 0}, "99999999999999999999999999999999999999", "10000000000000000000000000000000000.00"},
        {"38 nines at two decimals", Amount{max38, 2}, "999999999999999999999999999999999999.99", "100000000000000000000000000000000.00"},
        {"38 nines and 1", sum(Amount{max38, 0}, Amount{1, 0}), "***", "***"},
        {"38 nines less their own negative", sum(Amount{max38, 0}, Amount{-max38, 0}), "0", "0.00"},
        {"38 nines at two decimals plus one at none", sum(Amount{max38, 2}, Amount{1, 0}), "***", "***"},
        {"the most negative 128-bit units", Amount{int128Min, 0}, "***", "***"},
        {"out of range and 1", sum(balances::AMOUNTFROMTEXT(QByteArray(39, '9'), 0), Amount{1, 0}), "***", "***"},
        {"39 digits", balances::AMOUNTFROMTEXT(QByteArray(39, '9'), 0), "***", "***"},
        {"38 digits at 2 decimals", balances::AMOUNTFROMTEXT(n38.toLatin1(), 2), "***", "***"},
        {"36 digits at 2 decimals", balances::AMOUNTFROMTEXT(QByteArray(36, '9'), 2),
         "999999999999999999999999999999999999.00", "100000000000000000000000000000000.00"},
        {"exponent form", balances::AMOUNTOF(1e36, 0), "1000000000000000000000000000000000000", "100000000000000000000000000000000.00"},
        {"exponent beyond", balances::AMOUNTOF(1e300, 2), "***", "***"},
        {"exponent below", balances::AMOUNTOF(1e-300, 2), "0.00", "0.00"},
        {"NaN", balances::AMOUNTOF(std::nan(""), 2), "***", "***"},
        {"infinity", balances::AMOUNTOF(-HUGE_VAL, 2), "***", "***"},
        {"exponent too long for an int", balances::AMOUNTFROMTEXT("1e99999999999", 2), "***", "***"},
        {"rounding up into 39 digits", balances::AMOUNTFROMTEXT(n38.toLatin1() + ".5", 0), "***", "***"},
        {"the 36th digit counts", balances::AMOUNTFROMTEXT(QByteArray(35, '1') + "9", 0), "111111111111111111111111111111111119",
         "11111111111111111111111111111111.11"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(balances::AMOUNTTEXT(c.amount), QLatin1String(c.text)) << c.what;
        EXPECT_EQ(balances::QUOTIENTTEXT(c.amount, 10000), QLatin1String(c.hectares)) << c.what;
        EXPECT_EQ(std::isnan(c.amount.toDouble()), QLatin1String(c.text) == QLatin1String("***")) << c.what;
        // Every quotient of every divisor is safe, the smallest and largest included.
        for (int divisor : {1, -1, 7, 1000, INT_MAX, INT_MIN})
            balances::QUOTIENTTEXT(c.amount, divisor, 18);
        balances::ROUNDAMOUNT(c.amount, 18);
    }
    // Quotients at the edges of rounding, at a scale above and below the decimals asked for.
    EXPECT_EQ(balances::QUOTIENTTEXT(Amount{5, 0}, 10000, 3), QStringLiteral("0.001"));
    EXPECT_EQ(balances::QUOTIENTTEXT(Amount{-4999, 7}, 1, 3), QStringLiteral("0.000"));
    EXPECT_EQ(balances::QUOTIENTTEXT(Amount{-5000, 7}, 1, 3), QStringLiteral("-0.001"));
    EXPECT_EQ(balances::QUOTIENTTEXT(Amount{1, 0}, 3, 18), QStringLiteral("0.333333333333333333"));
    EXPECT_EQ(balances::QUOTIENTTEXT(Amount{2, 0}, -3, 2), QStringLiteral("-0.67"));
    EXPECT_EQ(balances::QUOTIENTTEXT(Amount{max38, 0}, 1, 18), QStringLiteral("***"));
}

} // namespace
} // namespace orbi::test
