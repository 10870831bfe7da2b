// The report writer: the delivered layouts printed to PDF over small tables (the text read back
// with pdftotext), the preview and its print through the UI service, and layouts or tables that
// are broken.
#include "platform/report/report.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace orbi::test {
namespace {

// Rows are written as brace lists in this member order: code, designation, measure, object id,
// number, then w1 to w3. The numbers default to 0, so a list may stop after the object id.
struct BalanceRow {
    QString code;
    QString designation;
    double measure;
    QString objectId;
    int number = 0;
    int w1 = 0, w2 = 0, w3 = 0;
};

// A balance table as the drawing side leaves it: the nine fields, the measure with d decimals.
void writeBalanceTable(const QString& hostPath, const QList<BalanceRow>& rows, int decimals = 2)
{
    // create() only lays down the empty file; the rows go in through the open below. The N width
    // counts the decimal point too, so two decimals give a field 12 characters wide with 9 places
    // before the point. The measure is created as "Flaeche" but filled and used in the layouts as
    // FLAECHE, so the tests also depend on field names being found whatever their case.
    xbase::Table::create(hostPath,
                         {{QStringLiteral("CODE_NR"), 'C', 20, 0},
                          {QStringLiteral("BEZEICHN"), 'C', 220, 0},
                          {QStringLiteral("Flaeche"), 'N', 10 + decimals, decimals},
                          {QStringLiteral("WERT1"), 'N', 3, 0},
                          {QStringLiteral("WERT2"), 'N', 3, 0},
                          {QStringLiteral("WERT3"), 'N', 3, 0},
                          {QStringLiteral("OBJ_ID"), 'C', 10, 0},
                          {QStringLiteral("LFD_NUM"), 'N', 4, 0},
                          {QStringLiteral("LFD_NUM2"), 'N', 4, 0}},
                         xbase::Driver::DBFCDX);
    xbase::OpenOptions o;
    // The table is opened exclusively while it is filled. It is committed and closed before the
    // function returns, because the report under test opens the file itself.
    o.shared = false;
    auto t = xbase::Table::open(hostPath, o);
    for (const BalanceRow& r : rows) {
        t->append();
        t->fieldPut(u"CODE_NR", r.code);
        t->fieldPut(u"BEZEICHN", r.designation);
        t->fieldPut(u"FLAECHE", r.measure);
        t->fieldPut(u"OBJ_ID", r.objectId);
        t->fieldPut(u"LFD_NUM", r.number);
        t->fieldPut(u"WERT1", r.w1);
        t->fieldPut(u"WERT2", r.w2);
        t->fieldPut(u"WERT3", r.w3);
    }
    t->commit();
    t->close();
}

// Writes the print table of the schema report: a single text field F with one record per tree
// line. The tabs at the start of a line carry its level in the tree, so they have to reach the
// field unchanged.
void writePrintTable(const QString& hostPath, const QStringList& lines)
{
    xbase::Table::create(hostPath, {{QStringLiteral("F"), 'C', 250, 0}}, xbase::Driver::DBFCDX);
    xbase::OpenOptions o;
    o.shared = false;
    auto t = xbase::Table::open(hostPath, o);
    for (const QString& l : lines) {
        t->append();
        t->fieldPut(u"F", l);
    }
    t->commit();
    t->close();
}

// Runs the external pdftotext and returns what it writes to standard output ("-"). The -layout
// switch keeps the horizontal placing, which hasLine and the column comparisons need, and a form
// feed ends each page. On failure the test is marked as failed but goes on with an empty text.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                           QStringLiteral("-")});
    // waitForFinished is also false when the program could not be started, so a missing tool and a
    // run of more than 60 seconds both end up here.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << pdf.toStdString() << ": " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Unlike pdfText this reports no failure of its own: if pdfinfo cannot run, the text is empty and
// the caller's expectations on it fail.
QString pdfInfo(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The one line of the text that holds all the parts, in this order (blanks between them free).
bool hasLine(const QString& text, const QStringList& parts)
{
    // Each part is searched from the end of the one before, which enforces the order: for {"100",
    // "500.00"} the search for "500.00" starts behind the "100". Parts are plain substrings, so
    // they also match inside a longer word or number. A line that lacks one part is given up and
    // the next line starts again with the first part.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        qsizetype pos = 0;
        bool all = true;
        for (const QString& part : parts) {
            pos = line.indexOf(part, pos);
            if (pos < 0) {
                all = false;
                break;
            }
            pos += part.size();
        }
        if (all)
            return true;
    }
    return false;
}

// A hash of the file's bytes, taken before and after a report runs, shows whether the report wrote
// to its table.
QByteArray digest(const QString& path)
{
    return QCryptographicHash::hash(readHostFile(path), QCryptographicHash::Sha256);
}

class ReportTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes the test framework skip the test body, while TearDown still runs.
    // The order matters: the drive has to be mapped and the DBK folder made before it can become
    // the current directory.
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            << "pdftotext (poppler-utils) is needed; scripts/setup installs it";
        // The work directory is C:\DBK\ with the delivered layouts, as in an installation.
        vfs::resetToDefaults();
        vfs::setDrive(QLatin1Char('C'), m_dir.path());
        QDir(m_dir.path()).mkpath(QStringLiteral("DBK"));
        QDir(m_dir.path()).mkpath(QStringLiteral("PROJEKT/SACHDATEN"));
        for (const char* name : {"flbil.rpt", "Linbil.rpt", "Mengbil.rpt", "FlBilSch.rpt"})
            QFile::copy(QStringLiteral(ORBI_SOURCE_DIR "/resources/reports/") + QLatin1String(name),
                        host(QStringLiteral("DBK/")) + QLatin1String(name));
        // Bare names such as "flbil.rpt" or the print table FLPR.DBF are looked up in this
        // directory, which is why many tests give no path.
        ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\DBK")));
        // The sink holds a pointer to this fixture, so TearDown has to take it out again before
        // the fixture is destroyed.
        report::setLogSink([this](const QString& line) { m_log << line; });
    }
    void TearDown() override
    {
        report::setLogSink(nullptr);
        vfs::resetToDefaults();
    }

    QString host(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }

    // Renders a report and returns the PDF's text; empty (with a failure) when it is not valid.
    QString render(report::Report& r)
    {
        // The checks are EXPECTs because a fatal ASSERT cannot be used in a function that returns
        // a value. An invalid report therefore still goes through renderPdf and pdfText, which may
        // add failures of their own. Each call writes to the same out.pdf, so a test that looks at
        // the file afterwards sees its latest rendering.
        EXPECT_TRUE(r.IsValid()) << r.errorText().toStdString();
        const QString pdf = host(QStringLiteral("out.pdf"));
        EXPECT_TRUE(r.renderPdf(pdf));
        return pdfText(pdf);
    }

    // The folder is deleted with the fixture, and the framework makes a new fixture for each test,
    // so no test sees another's tables or printouts.
    QTemporaryDir m_dir;
    QStringList m_log;
};

TEST_F(ReportTest, TheAreaBalancePrintsRowsInCodeOrderWithGroupSumsAndTotal)
{
    // Record order is not code order: the report sorts by code and sums each code.
    writeBalanceTable(host(QStringLiteral("PROJEKT/SACHDATEN/FL_PLAN.DBF")),
                      {{"200", "Gewerbegebiet", 12345.67, "4711", 3, 1, 2, 3},
                       {"100", "Allgemeines Wohngebiet", 500.00, "0815", 1},
                       {"100", "Allgemeines Wohngebiet Süd", 250.50, "0816", 2},
                       {"300", "Grünfläche (Park) \\ Spielplatz → Ω", 1.00, "0817", 4}});
    const QString table = QStringLiteral("C:\\PROJEKT\\SACHDATEN\\FL_PLAN.DBF");
    const QByteArray before = digest(host(QStringLiteral("PROJEKT/SACHDATEN/FL_PLAN.DBF")));

    // A redirection starts with the alias used in the layout, followed by the table that takes its
    // place. The slot after that would name an index, which the report refuses, so it stays empty.
    // The table is named twice here, as the argument and as the redirection.
    report::Report r(nullptr, QStringLiteral("flbil.rpt"), table, {{"fl_bi", table, "", "", "", ""}});
    const QString text = render(r);

    EXPECT_TRUE(text.contains(QStringLiteral("Flächenbilanz")));
    EXPECT_TRUE(text.contains(QStringLiteral("Einzelnachweis der Flächen (aufgelistet nach Schlüsselnummer)")));
    EXPECT_TRUE(hasLine(text, {"Schlüssel", "Bezeichnung", "Fläche (m²)", "Fläche (ha)", "Objekt-ID", "Lfd. Nr.", "Wert 1"}));
    EXPECT_TRUE(hasLine(text, {"100", "Allgemeines Wohngebiet", "500.00", "0.05", "0815", "1"}));
    EXPECT_TRUE(hasLine(text, {"100", "Allgemeines Wohngebiet Süd", "250.50", "0.03", "0816", "2"}));
    EXPECT_TRUE(hasLine(text, {"200", "Gewerbegebiet", "12345.67", "1.23", "4711", "3", "1", "2", "3"}));
    // The group's caption is its first row's; 750.5 m² are 0.07505 ha, shown as 0.08.
    EXPECT_TRUE(hasLine(text, {"Summe 100", "Allgemeines Wohngebiet", "750.50", "0.08"}));
    EXPECT_TRUE(hasLine(text, {"Summe 200", "Gewerbegebiet", "12345.67", "1.23"}));
    EXPECT_TRUE(hasLine(text, {"Gesamtsumme aller Flächen", "13097.17", "1.31"}));
    // Brackets and backslashes print as they are; what the page's code page lacks as "?".
    EXPECT_TRUE(hasLine(text, {"300", "Grünfläche (Park) \\ Spielplatz ? ?", "1.00"}));
    EXPECT_TRUE(text.contains(QStringLiteral("FL_PLAN.DBF")));
    EXPECT_TRUE(text.contains(QStringLiteral("Seite 1 von 1")));
    // 4711 belongs to the first record but has code 200, so it must come after 0815 of code 100.
    // The next check adds that the sum of code 100 is printed before the rows of code 200 begin.
    EXPECT_LT(text.indexOf(QStringLiteral("0815")), text.indexOf(QStringLiteral("4711")));
    EXPECT_LT(text.indexOf(QStringLiteral("Summe 100")), text.indexOf(QStringLiteral("4711")));
    // A report that works writes nothing to the log.
    EXPECT_TRUE(m_log.isEmpty()) << m_log.join('\n').toStdString();
    const QString info = pdfInfo(host(QStringLiteral("out.pdf")));
    // The run of blanks is part of what pdfinfo prints, so this comparison depends on its column
    // layout.
    EXPECT_TRUE(info.contains(QStringLiteral("Title:           Flächenbilanz"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("842 x 595 pts (A4)"))) << info.toStdString(); // landscape
    // The table is only read.
    EXPECT_EQ(digest(host(QStringLiteral("PROJEKT/SACHDATEN/FL_PLAN.DBF"))), before);
}

// Both layouts read the same rows, with code 100 split by a row of code 300: 1500 + 500 = 2000 for
// code 100 and 2500 in all. The length layout also shows thousandths of that, 2.00 and 2.50 km.
TEST_F(ReportTest, TheLengthAndQuantityLayoutsPrintTheirUnits)
{
    // Each list holds the parts of one printed line, in the order hasLine looks for them.
    struct Case {
        const char* layout;
        const char* file;
        int decimals;
        QStringList title;
        QStringList heading;
        QStringList firstRow;
        QStringList groupSum;
        QStringList total;
    };
    const QList<Case> cases{
        {"Linbil.rpt", "LI_PLAN.DBF", 0, {"Längenbilanz"}, {"Länge (m)", "Länge (km)"},
         {"100", "Straßenbegrenzungslinie", "1500", "1.50"}, {"Summe 100", "2000", "2.00"},
         {"Gesamtsumme aller Längen", "2500", "2.50"}},
        {"Mengbil.rpt", "ME_PLAN.DBF", 0, {"Mengenbilanz"}, {"Bezeichnung", "Anzahl", "Objekt-ID"},
         {"100", "Straßenbegrenzungslinie", "1500", "0815"}, {"Summe 100", "2000"},
         {"Gesamtzahl aller Objekte", "2500"}},
    };
    writeBalanceTable(host(QStringLiteral("PROJEKT/SACHDATEN/LI_PLAN.DBF")),
                      {{"100", "Straßenbegrenzungslinie", 1500, "0815", 1},
                       {"300", "Baugrenze", 500, "0817", 3},
                       {"100", "Straßenbegrenzungslinie", 500, "0816", 2}},
                      0);
    QFile::copy(host(QStringLiteral("PROJEKT/SACHDATEN/LI_PLAN.DBF")), host(QStringLiteral("PROJEKT/SACHDATEN/ME_PLAN.DBF")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const QString table = QStringLiteral("C:\\PROJEKT\\SACHDATEN\\") + QLatin1String(c.file);
        // The length and quantity layouts also call their table fl_bi, so the same redirection
        // fits them.
        report::Report r(nullptr, QLatin1String(c.layout), table, {{"fl_bi", table, "", "", "", ""}});
        const QString text = render(r);
        EXPECT_TRUE(hasLine(text, c.title));
        EXPECT_TRUE(hasLine(text, c.heading));
        EXPECT_TRUE(hasLine(text, c.firstRow));
        EXPECT_TRUE(hasLine(text, c.groupSum));
        EXPECT_TRUE(hasLine(text, c.total));
        // None of the rows contains this word, so if it appears it comes from the layout, as a
        // heading left over from the area balance.
        EXPECT_FALSE(text.contains(QStringLiteral("Fläche")));
    }
}

TEST_F(ReportTest, TheSchemaTreeIndentsEachLevelAndReadsThePrintTableOfTheWorkDirectory)
{
    // The number of leading tabs is the depth: none for the root, one for its two children, two
    // and three for the levels below.
    writePrintTable(host(QStringLiteral("DBK/FLPR.DBF")),
                    {"GESAMTGEBIET    (1250.50 m²)", "\tBAUFLÄCHEN    (1000.00 m²)",
                     "\t\tAllgemeines Wohngebiet    (750.50 m²)", "\t\t\tWA 1    (500.00 m²)",
                     "\tVerkehrsfläche    (250.50 m²)"});
    report::Report r(nullptr, QStringLiteral("FlBilSch.rpt"));
    const QString text = render(r);
    EXPECT_TRUE(text.contains(QStringLiteral("Flächenbilanzschema")));
    EXPECT_TRUE(hasLine(text, {"GESAMTGEBIET", "(1250.50 m²)"}));
    // Deeper levels start further right, siblings at the same place.
    auto column = [&text](const QString& part) {
        // Gives the character position of the first line that contains the part. The positions can
        // be compared only because pdftotext keeps the layout. The cast on -1 is needed because
        // both returns of the lambda must have the same type.
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.contains(part))
                return line.indexOf(part);
        ADD_FAILURE() << "missing: " << part.toStdString();
        return qsizetype(-1);
    };
    const qsizetype root = column(QStringLiteral("GESAMTGEBIET"));
    const qsizetype l2 = column(QStringLiteral("BAUFLÄCHEN"));
    const qsizetype l3 = column(QStringLiteral("Allgemeines Wohngebiet"));
    const qsizetype l4 = column(QStringLiteral("WA 1"));
    EXPECT_LT(root, l2);
    EXPECT_LT(l2, l3);
    EXPECT_LT(l3, l4);
    EXPECT_EQ(column(QStringLiteral("Verkehrsfläche")), l2);
    // The rows are also counted in the report's own data, so a line lost while reading is noticed
    // even if the lines checked above are there.
    EXPECT_EQ(r.data().rowCount, 5);
}

TEST_F(ReportTest, AnEmptyPrintTableStillGivesAPage)
{
    writePrintTable(host(QStringLiteral("DBK/FLPR.DBF")), {});
    // No records is a valid state, unlike a missing table, which makes the report invalid. The
    // layout is named by its full drive path here instead of by its bare name.
    report::Report r(nullptr, QStringLiteral("C:\\DBK\\FlBilSch.rpt"));
    const QString text = render(r);
    EXPECT_TRUE(text.contains(QStringLiteral("Flächenbilanzschema")));
    EXPECT_TRUE(text.contains(QStringLiteral("Seite 1 von 1")));
}

TEST_F(ReportTest, ALongBalanceRunsOverPagesWithCaptionsAndPageNumbersOnEach)
{
    // Ten rows share each code, since i / 10 runs from 0 to 29. Each row has 10 m², so a code sums
    // to 100 m² and the whole table to 3000 m², which is 0.30 ha.
    QList<BalanceRow> rows;
    for (int i = 0; i < 300; ++i)
        rows.append({QString::number(100 + i / 10), QStringLiteral("Fläche %1").arg(i), 10.0, QString::number(i), i + 1});
    writeBalanceTable(host(QStringLiteral("PROJEKT/SACHDATEN/FL_LANG.DBF")), rows);
    report::Report r(nullptr, QStringLiteral("flbil.rpt"), QStringLiteral("C:\\PROJEKT\\SACHDATEN\\FL_LANG.DBF"));
    const QString text = render(r);
    // Every page ends with a form feed, so the split leaves an empty piece behind the last page;
    // skipping empty parts keeps the count right.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // At least three pages are needed so that a page in the middle is checked too, not just the
    // first and the last.
    ASSERT_GT(pages.size(), 2);
    const int n = static_cast<int>(pages.size());
    for (int p = 0; p < n; ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_TRUE(pages.at(p).contains(QStringLiteral("Seite %1 von %2").arg(p + 1).arg(n)));
        EXPECT_TRUE(hasLine(pages.at(p), {"Schlüssel", "Bezeichnung", "Fläche (m²)"}));
    }
    EXPECT_FALSE(pages.first().contains(QStringLiteral("Gesamtsumme")));
    EXPECT_TRUE(hasLine(pages.last(), {"Gesamtsumme aller Flächen", "3000.00", "0.30"}));
    // The capital S keeps "Gesamtsumme" out of the count. Exactly 30 also means that a code whose
    // rows cross a page break gets its sum only once.
    EXPECT_EQ(text.count(QStringLiteral("Summe 1")), 30); // one sum line per code, 100 to 129
}

TEST_F(ReportTest, ThePreviewShowsTheBalanceAndItsPrintButtonPrintsThroughTheUiService)
{
    const QString table = QStringLiteral("C:\\PROJEKT\\SACHDATEN\\FL_PLAN.DBF");
    writeBalanceTable(host(QStringLiteral("PROJEKT/SACHDATEN/FL_PLAN.DBF")), {{"100", "Wohngebiet", 500.25, "0815", 1}});
    report::Report r(nullptr, QStringLiteral("flbil.rpt"), table, {{"fl_bi", table, "", "", "", ""}});
    ASSERT_TRUE(r.IsValid());
    const QString pdf = host(QStringLiteral("gedruckt.pdf"));

    ui::TestResponder ui;
    QString docName;
    // The answers have to be set up before PrintPreview, which does not return until the preview
    // is closed. This dialog opens second, from inside the preview's handler below, when that
    // triggers the print action.
    ui.expectDialog(QStringLiteral("Drucken"), [&](QDialog* d) {
        auto* printDialog = qobject_cast<QPrintDialog*>(d);
        ASSERT_TRUE(printDialog);
        docName = printDialog->printer()->docName();
        // The printer is switched to a PDF file, so the test needs no real printer and can read
        // back what was printed.
        printDialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        printDialog->printer()->setOutputFileName(pdf);
    }, QDialog::Accepted);
    // No result is given for the preview: it is expected to close by itself once the printing is
    // done.
    ui.expectDialog(QStringLiteral("Flächenbilanz"), [&](QDialog* d) {
        auto* preview = d->findChild<QPrintPreviewWidget*>();
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->pageCount(), 1);
        QAction* print = nullptr;
        for (QAction* a : d->findChildren<QAction*>())
            if (a->text() == QLatin1String("Drucken"))
                print = a;
        ASSERT_TRUE(print) << "no action reads \"Drucken\"";
        print->trigger();
    });
    const int result = r.PrintPreview(QStringLiteral("Flächenbilanz"), QStringLiteral("Flächenbilanz.prn"),
                                      QStringLiteral("Drucken"), QStringLiteral("Drucke Flächenbilanz..."));
    EXPECT_EQ(result, QDialog::Accepted); // printing closes the preview
    EXPECT_EQ(docName, QStringLiteral("Flächenbilanz"));
    EXPECT_TRUE(hasLine(pdfText(pdf), {"100", "Wohngebiet", "500.25", "0.05", "0815"}));
}

// The print dialog's file as the planner sees it: offered, typed, chosen with "..." and named in
// the question before a file is replaced, always in the drive form (C:\...), as every box of the
// program names files; the printer gets the host path. The dialog is the toolkit's own, in German
// as in the program, and used as a planner uses it: the "Print to File" entry, the name, "OK".
class PrintToFileTest : public ReportTest {
protected:
    void SetUp() override
    {
        // The base class comes first because the table written below needs its folders and its
        // drive mapping.
        ReportTest::SetUp();
        // The home folder is drive C:, as in an installation.
        m_home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        ASSERT_TRUE(ui::installToolkitLanguage(QStringLiteral("de")));
        writeBalanceTable(host(QStringLiteral("PROJEKT/SACHDATEN/FL_PLAN.DBF")), {{"100", "Wohngebiet", 500.25, "0815", 1}});
    }
    void TearDown() override
    {
        // Language and environment belong to the whole process, so they are put back for the tests
        // that follow.
        ui::installToolkitLanguage(QStringLiteral("en"));
        qputenv("HOME", m_home);
        ReportTest::TearDown();
    }

    // What one pass through the print dialog showed. A field stays empty when the pass did not get
    // that far, and an empty toolkitBox means that no such box came up.
    struct Walk {
        QString offered;  // what the file field showed when the print to file was chosen
        QString proposed; // the document's name
        QString shown;    // what the field showed when "OK" was pressed
        QString toolkitBox; // a box of the toolkit's own, past the UI service (none is wanted)
    };
    // Prints the balance's preview; `fill` acts in the print dialog before its "OK" (the dialog is
    // cancelled when it stays open).
    Walk print(ui::TestResponder& ui, const std::function<void(QDialog*, QLineEdit*)>& fill)
    {
        const QString table = QStringLiteral("C:\\PROJEKT\\SACHDATEN\\FL_PLAN.DBF");
        report::Report r(nullptr, QStringLiteral("flbil.rpt"), table, {{"fl_bi", table, "", "", "", ""}});
        EXPECT_TRUE(r.IsValid());
        Walk w;
        ui.expectDialog(QStringLiteral("Drucken"), [&](QDialog* d) {
            // The dialog has to be really visible, because after "OK" its visibility tells whether
            // the name was accepted.
            d->show();
            auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* file = d->findChild<QLineEdit*>(QStringLiteral("filename"));
            auto* buttons = d->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(printers && file && buttons);
            printers->setCurrentIndex(printers->count() - 1); // "In PDF-Datei drucken"
            ASSERT_TRUE(file->isEnabled());
            w.offered = file->text();
            w.proposed = qobject_cast<QPrintDialog*>(d)->printer()->docName();
            fill(d, file);
            w.shown = file->text();
            // A message box opened by the click would block inside click(). The timer is therefore
            // set beforehand and fires in that box's own event loop, where it notes the text and
            // closes the box. If no message box is up when it fires, it does nothing.
            QTimer::singleShot(0, d, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    w.toolkitBox = box->text();
                    box->reject();
                }
            });
            buttons->button(QDialogButtonBox::Ok)->click();
            // Still visible after "OK" means the file name was refused or the question was
            // answered with "Nein", so the dialog is cancelled to let the preview go on.
            if (d->isVisible())
                d->reject();
        }, QDialog::Rejected);
        // The area layout is previewed under the name Längenbilanz, so the document name offered
        // for the file contains an umlaut.
        ui.expectDialog(QStringLiteral("Längenbilanz"), [](QDialog* d) {
            for (QAction* a : d->findChildren<QAction*>())
                if (a->text() == QLatin1String("Drucken"))
                    a->trigger();
        }, QDialog::Rejected);
        r.PrintPreview(QStringLiteral("Längenbilanz"), QStringLiteral("Längenbilanz.prn"), QStringLiteral("Drucken"),
                       QStringLiteral("Drucke Längenbilanz..."));
        return w;
    }

    QByteArray m_home;
};

// A file of the chosen name is replaced only after the question, which names it in the drive
// form, and "Nein" leaves it as it was; a file typed as a host path is still found.
TEST_F(PrintToFileTest, APrintToAnExistingFileAsksBeforeItIsReplaced)
{
    const QString pdf = host(QStringLiteral("Längenbilanz.pdf"));
    const QByteArray before = "the planner's earlier printout";
    const struct {
        const char* typed; // empty: the host path
        int answer;
        bool replaced;
    } cases[] = {
        {"C:\\Längenbilanz.pdf", ui::id::NO, false},
        {"", ui::id::NO, false},
        {"c:\\längenbilanz.PDF", ui::id::YES, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The old content is written again for each case, since a case answered with "Ja" replaces
        // it.
        writeHostFile(pdf, before);
        const QString typed = *c.typed ? QString::fromUtf8(c.typed) : pdf;
        ui::TestResponder ui;
        // The same text is expected for all three spellings: a host path and a name typed in other
        // letter case both lead to the existing file, and the question shows the name as it stands
        // on the disk.
        ui.expectMessage(QStringLiteral("Drucken"),
                         QStringLiteral("Die Datei C:\\Längenbilanz.pdf existiert bereits.\nSoll sie überschrieben werden?"),
                         c.answer);
        const Walk w = print(ui, [&](QDialog*, QLineEdit* file) { file->setText(typed); });
        EXPECT_EQ(w.proposed, QStringLiteral("Längenbilanz"));
        EXPECT_TRUE(w.offered.startsWith(QStringLiteral("C:\\"))) << w.offered.toStdString();
        EXPECT_EQ(w.toolkitBox, QString());
        // value(0) yields an empty entry when no question was asked, so the comparison fails
        // instead of reading past the end of the list.
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).value(0).boxType, 292u); // "Nein" is the default
        // A PDF file begins with "%PDF" and the earlier content does not, so the first bytes tell
        // the two apart.
        if (c.replaced)
            EXPECT_TRUE(readHostFile(pdf).startsWith("%PDF"));
        else
            EXPECT_EQ(readHostFile(pdf), before);
    }
}

// "..." chooses the file through the UI service and the field shows it in the drive form; a new
// file is printed without a question; a folder and a drive nobody mapped are refused by name and
// the dialog stays open.
TEST_F(PrintToFileTest, TheFileFieldShowsAndTakesTheDriveForm)
{
    // The folder serves twice: as the place of the file chosen first and as the directory that is
    // refused later.
    QDir(m_dir.path()).mkpath(QStringLiteral("PROJEKT/PLOTS"));
    {
        ui::TestResponder ui;
        // The choice is answered with a host path, while the field must show
        // C:\PROJEKT\PLOTS\Bilanz.pdf, so the conversion to the drive form is tested too.
        ui.expectSaveFile(QStringLiteral("In Datei drucken ..."), host(QStringLiteral("PROJEKT/PLOTS/Bilanz.pdf")));
        const Walk w = print(ui, [&](QDialog* d, QLineEdit*) {
            auto* browse = d->findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
            ASSERT_TRUE(browse);
            browse->click();
        });
        EXPECT_EQ(w.shown, QStringLiteral("C:\\PROJEKT\\PLOTS\\Bilanz.pdf"));
        const QList<ui::Interaction> chosen = ui.journal(ui::InteractionKind::SaveFile);
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_TRUE(ui.journal(ui::InteractionKind::MessageBox).isEmpty());
        EXPECT_EQ(w.toolkitBox, QString());
        EXPECT_TRUE(readHostFile(host(QStringLiteral("PROJEKT/PLOTS/Bilanz.pdf"))).startsWith("%PDF"));
    }
    const struct {
        const char* typed;
        const char* box;
    } refused[] = {
        {"C:\\PROJEKT\\PLOTS", "C:\\PROJEKT\\PLOTS ist ein Verzeichnis.\nBitte wählen Sie einen anderen Dateinamen."},
        {"Q:\\Bilanz.pdf", "Q:\\Bilanz.pdf"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.typed);
        ui::TestResponder ui;
        // Only part of the message is compared: for the unmapped drive it is enough that the box
        // names the file as it was typed.
        ui.expectMessageContaining(QStringLiteral("Drucken"), QString::fromUtf8(c.box));
        const Walk w = print(ui, [&](QDialog*, QLineEdit* file) { file->setText(QString::fromUtf8(c.typed)); });
        EXPECT_EQ(w.toolkitBox, QString());
        EXPECT_FALSE(ui.journal(ui::InteractionKind::MessageBox).value(0).text.contains(m_dir.path()));
    }
    // Where the host allows colons and backslashes in file names, an unconverted path would create
    // a file literally called "Q:\Bilanz.pdf" in the home folder.
    EXPECT_FALSE(QFileInfo::exists(host(QStringLiteral("Q:\\Bilanz.pdf"))));
}

TEST_F(ReportTest, ClosingThePreviewPrintsNothing)
{
    writeBalanceTable(host(QStringLiteral("DBK/FL_BI.DBF")), {{"100", "Wohngebiet", 1, "1", 1}});
    report::Report r(nullptr, QStringLiteral("flbil.rpt")); // the layout's own table
    ASSERT_TRUE(r.IsValid()) << r.errorText().toStdString();
    ui::TestResponder ui;
    // The preview is awaited by its class name here instead of its title, and it is closed without
    // any action. The single journal entry below then shows that no print dialog followed.
    ui.expectDialog(QStringLiteral("QPrintPreviewDialog"), nullptr, QDialog::Rejected);
    EXPECT_EQ(r.PrintPreview(QStringLiteral("Flächenbilanz"), QStringLiteral("Flächenbilanz.prn"), QStringLiteral("Drucken"),
                             QStringLiteral("Drucke Flächenbilanz...")),
              QDialog::Rejected);
    EXPECT_EQ(ui.journal().size(), 1);
    // Close() ends the report's use: it was valid before and is not afterwards.
    r.Close();
    EXPECT_FALSE(r.IsValid());
}

// Writes a copy of flbil.rpt with one line replaced (or the whole text when `line` is empty).
QByteArray alteredLayout(const QByteArray& find, const QByteArray& replace)
{
    QByteArray text = readHostFile(QStringLiteral(ORBI_SOURCE_DIR "/resources/reports/flbil.rpt"));
    if (find.isEmpty())
        return replace;
    // Without this check, a change to the delivered layout could leave the searched text missing,
    // and the case would then test an unbroken layout.
    EXPECT_TRUE(text.contains(find)) << find.constData();
    text.replace(find, replace);
    return text;
}

TEST_F(ReportTest, ABrokenLayoutIsNotValidShowsNothingAndSaysWhyInTheLog)
{
    // The layout's own table is in place, so what makes the report invalid is the layout and not
    // missing data.
    writeBalanceTable(host(QStringLiteral("DBK/FL_BI.DBF")), {{"100", "Wohngebiet", 1, "1", 1}});
    const QByteArray full = readHostFile(QStringLiteral(ORBI_SOURCE_DIR "/resources/reports/flbil.rpt"));
    struct Case {
        const char* name;
        std::optional<QByteArray> content; // nullopt: no file at all
        const char* reason;
    };
    // The cuts are measured from the first "[Column]", which has 8 characters: +8 keeps the head
    // and loses its entries, +4 leaves just "[Col". An empty QByteArray gives an empty file,
    // unlike nullopt, and the binary content needs its explicit length because it contains zero
    // bytes.
    const QList<Case> cases{
        {"missing", std::nullopt, "nicht gefunden"},
        {"empty", QByteArray(), "keinen Abschnitt [Report]"},
        {"binary", QByteArray("\x03\x7c\x0c\x0e\x00\x00\x00\x00\xa1\x01", 10), "Steuerzeichen"},
        {"truncated", full.left(full.indexOf("[Column]") + 8), "[Column] ohne \"Value\""},
        {"cut in a section head", full.left(full.indexOf("[Column]") + 4), "unvollständig"},
        {"typo in a key", alteredLayout("Width=44", "Widht=44"), "unbekannter Eintrag \"Widht\""},
        {"key twice", alteredLayout("Width=44", "Width=44\nWidth=45"), "zweimal"},
        {"unknown section", alteredLayout("[Total]", "[Summen]"), "unbekannter Abschnitt [Summen]"},
        {"no format", alteredLayout("Format=1\n", ""), "ohne \"Format\""},
        {"newer format", alteredLayout("Format=1", "Format=2"), "Format \"2\""},
        {"no columns", QByteArray("[Report]\nFormat=1\nTitle=T\nAlias=fl_bi\nTable=FL_BI.DBF\n"), "keine Spalte"},
        {"width out of range", alteredLayout("Width=44", "Width=-3"), "Width"},
        {"unknown page placeholder", alteredLayout("Seite {Page} von {Pages}", "Seite {Seite}"), "{Seite}"},
        {"unknown field", alteredLayout("Value=FLAECHE / 10000", "Value=FLAECH / 10000"), "FLAECH"},
        {"bad expression", alteredLayout("Value=FLAECHE / 10000", "Value=FLAECHE / "), "Spalte 4"},
        {"sum of a text", alteredLayout("Width=44", "Width=44\nSum=Yes"), "nur Zahlen"},
        {"bad group caption", alteredLayout("{ALLTRIM(BEZEICHN)}", "{ALLTRIM(BEZEICH)}"), "[Group] Caption"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        const QString file = host(QStringLiteral("DBK/kaputt.rpt"));
        // Removing the file of the previous case first means the "missing" case holds wherever it
        // stands in the list.
        QFile::remove(file);
        if (c.content) {
            ASSERT_TRUE(writeHostFile(file, *c.content));
        }
        ui::TestResponder ui; // any dialog would fail the test
        report::Report r(nullptr, QStringLiteral("kaputt.rpt"));
        EXPECT_FALSE(r.IsValid());
        // 0 is also the value of QDialog::Rejected, so the result alone does not tell a refused
        // preview from a closed one; the empty journal below does.
        EXPECT_EQ(r.PrintPreview(QStringLiteral("Flächenbilanz"), QStringLiteral("Flächenbilanz.prn"), QStringLiteral("Drucken"),
                                 QStringLiteral("Drucke Flächenbilanz...")),
                  0);
        EXPECT_FALSE(r.renderPdf(host(QStringLiteral("kaputt.pdf"))));
        EXPECT_FALSE(QFile::exists(host(QStringLiteral("kaputt.pdf"))));
        // This has to be fatal because first() on an empty list is not allowed. The first entry
        // must name both the layout file and the reason.
        ASSERT_FALSE(m_log.isEmpty());
        EXPECT_TRUE(m_log.first().contains(QStringLiteral("kaputt.rpt"))) << m_log.first().toStdString();
        EXPECT_TRUE(m_log.first().contains(QString::fromUtf8(c.reason))) << m_log.first().toStdString();
        EXPECT_TRUE(ui.journal().isEmpty());
    }
}

TEST_F(ReportTest, AMissingOrUnreadableTableOrAWrongRedirectionMakesTheReportInvalid)
{
    const QString table = QStringLiteral("C:\\PROJEKT\\SACHDATEN\\FL_PLAN.DBF");
    writeBalanceTable(host(QStringLiteral("PROJEKT/SACHDATEN/FL_PLAN.DBF")), {{"100", "Wohngebiet", 1, "1", 1}});
    // Forty letters are no table header, so the file exists but cannot be opened as a table.
    writeHostFile(host(QStringLiteral("PROJEKT/SACHDATEN/FL_KAPUTT.DBF")), QByteArray(40, 'x'));
    struct Case {
        const char* name;
        QString layout;
        QString table;
        QList<QStringList> redirections;
        const char* reason;
    };
    // FL_BI.DBF is not written in this test. The case with the alias li_bi still expects a single
    // log line about the alias, so a wrong redirection has to be reported before, and instead of,
    // the missing table.
    const QList<Case> cases{
        {"redirected to a missing table", "flbil.rpt", {}, {{"fl_bi", "C:\\PROJEKT\\SACHDATEN\\FL_WEG.DBF", "", "", "", ""}}, "FL_WEG.DBF"},
        {"the layout's own table missing", "flbil.rpt", {}, {}, "FL_BI.DBF"},
        {"no print table", "FlBilSch.rpt", {}, {}, "FLPR.DBF"},
        {"a damaged table", "flbil.rpt", "C:\\PROJEKT\\SACHDATEN\\FL_KAPUTT.DBF", {}, "nicht geöffnet"},
        {"an alias the layout lacks", "flbil.rpt", {}, {{"li_bi", table, "", "", "", ""}}, "li_bi"},
        {"an index in the redirection", "flbil.rpt", {}, {{"fl_bi", table, "FL_PLAN.CDX", "", "", ""}}, "FL_PLAN.CDX"},
        {"a drive nobody mapped", "flbil.rpt", "Q:\\FL_PLAN.DBF", {}, "Q:\\FL_PLAN.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        report::Report r(nullptr, c.layout, c.table, c.redirections);
        EXPECT_FALSE(r.IsValid());
        // Exactly one line: the first problem found ends the loading, with no further messages
        // after it.
        ASSERT_EQ(m_log.size(), 1);
        EXPECT_TRUE(m_log.first().contains(QString::fromUtf8(c.reason))) << m_log.first().toStdString();
    }
    // The table given with the layout is a redirection of the alias too; a host path works as well.
    report::Report direct(nullptr, QStringLiteral(ORBI_SOURCE_DIR "/resources/reports/flbil.rpt"),
                          host(QStringLiteral("PROJEKT/SACHDATEN/FL_PLAN.DBF")));
    EXPECT_TRUE(direct.IsValid()) << direct.errorText().toStdString();
}

TEST(ReportNumbers, DecimalsRoundHalfAwayFromZeroAsTheNumberReads)
{
    // 1.005 is stored as a binary number slightly below 1.005, so rounding the stored value would
    // give 1.00; going by the digits as written gives 1.01. 0.125 is an exact half and goes up to
    // 0.13, not to the even 0.12. -0.001 must lose its sign along with its digits, 999.995 carries
    // into a new place, and 1e-7 must not print as an exponent.
    const QList<std::tuple<double, int, const char*>> cases{
        {1.005, 2, "1.01"},     {-1.005, 2, "-1.01"}, {0.125, 2, "0.13"},     {2.5, 0, "3"},
        {-0.001, 2, "0.00"},    {12345.67, 2, "12345.67"}, {999.995, 2, "1000.00"}, {1.234567, 2, "1.23"},
        {1e-7, 3, "0.000"},     {1500, 0, "1500"},     {0.07505, 2, "0.08"},    {3, 2, "3.00"},
    };
    // The value and the decimals are added to the message because the loop goes on after a
    // failure, and the expected text alone would not name the case.
    for (const auto& [value, decimals, expected] : cases)
        EXPECT_EQ(report::formatDecimal(value, decimals), QLatin1String(expected)) << value << " " << decimals;
}

} // namespace
} // namespace orbi::test
