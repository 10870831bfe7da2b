// One export imported three times on one day on one installation, through the real program: the
// demo installation holds the export's project already; A imports it, then A and B import it
// again at the same time, each answering the explorer's question with "Ja". Three projects with
// three names come of it, and each opens in its own window and keeps the description saved there
// in its own record.
#include "workstations.h"

#include "core/pm_DB_VO.h"

#include <QDate>
#include <QDir>

namespace orbi::test {
namespace {

using ImportWorkstationsTest = WorkstationsTest;

const QString kRoot = QStringLiteral("Orbiplan Tessaron Zelvi-Projekte");
const QString kImportTitle = QStringLiteral("Projektinformationen importieren");

TEST_F(ImportWorkstationsTest, OneExportImportedAtOnceOnTwoWorkstationsGivesEveryProjectItsOwnName)
{
    // A's first start: the installation's own first-start work is done before the two overlap.
    Start first = launch(m_a, QStringLiteral("1"), {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tBeenden")},
                         {QStringLiteral("AutoCAD Support-Pfad\t1")});
    expectDone(first);

    // The export of another office, in a folder both workstations reach (drive Z: is "/"); the
    // project's drawings folder is there too, so that both explorers list it.
    const QString name = QStringLiteral("Bebauungsplan Am Mühlbach");
    const QString exchange = m_a.path(QStringLiteral("austausch"));
    ASSERT_TRUE(QDir().mkpath(exchange + QStringLiteral("/Muehlbach/CAD")));
    const QString exportFile = exchange + QStringLiteral("/Muehlbach.PED");
    {
        xbase::Table::create(exportFile, core::PROJEKTESTRUCTURE(), xbase::Driver::DBFCDX);
        xbase::OpenOptions o;
        o.shared = false;
        auto t = xbase::Table::open(exportFile, o);
        t->append();
        t->fieldPut(u"P_NR", 4711);
        t->fieldPut(u"P_NAME", name);
        t->fieldPut(u"Z_PFAD", QStringLiteral("Z:") + QString(exchange).replace(QLatin1Char('/'), QLatin1Char('\\'))
                                   + QStringLiteral("\\Muehlbach\\CAD\\"));
        t->fieldPut(u"ERZEUGER", QStringLiteral("PC-ANDERS"));
        t->commit();
        t->close();
    }
    const QString dated = name + QStringLiteral(" (") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))
                          + QStringLiteral(")");
    const QStringList names = {dated, dated + QStringLiteral(" 2"), dated + QStringLiteral(" 3")};
    const QString importStep = QStringLiteral("context\tPROJEKTEXPLORER\t") + kRoot + QStringLiteral("\tProjekte importieren...");
    const QString go = m_a.path(QStringLiteral("los"));
    const QString imported = m_a.path(QStringLiteral("importiert"));

    // A imports once alone, then again at B's time; afterwards it opens the three projects from
    // its explorer's list and saves a description into each.
    QStringList walkA = {QStringLiteral("wait\tPROJEKTEXPLORER"), importStep, QStringLiteral("wait-file\t") + go,
                         importStep, QStringLiteral("wait-file\t") + imported,
                         // a new explorer shows B's project too (an open one learns of it only
                         // from this workstation's own changes)
                         QStringLiteral("close\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tProjektexplorer"),
                         QStringLiteral("wait\tPROJEKTEXPLORER")};
    // A pressed row of the root's list selects its project in the tree, and the list follows it.
    for (const QString& project : names)
        walkA << QStringLiteral("select-item\tPROJEKTEXPLORER\t") + kRoot
              << QStringLiteral("dclick-item\tPROJEKTEXPLORER/PROJLISTVIEW\t") + project << QStringLiteral("wait\t") + project
              << QStringLiteral("type\t") + project + QStringLiteral("/INFO\tBeschreibung von ") + project
              << QStringLiteral("click\t") + project + QStringLiteral("\tPB_CHANGEINFO");
    walkA << QStringLiteral("menu\tDatei\tBeenden");
    Start a = launch(m_a, QStringLiteral("2"), walkA,
                     {kImportTitle + QLatin1Char('\t') + exportFile, kImportTitle + QLatin1Char('\t') + exportFile,
                      kImportTitle + QStringLiteral("\t6"), kImportTitle + QStringLiteral("\t6")});
    waitForStep(a, walkA, importStep);
    if (HasFatalFailure())
        return;

    const QStringList walkB = {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("wait-file\t") + go, importStep,
                               QStringLiteral("menu\tDatei\tBeenden")};
    Start b = launch(m_b, QStringLiteral("1"), walkB,
                     {QStringLiteral("AutoCAD Support-Pfad\t1"), kImportTitle + QLatin1Char('\t') + exportFile,
                      kImportTitle + QStringLiteral("\t6")});
    waitForStep(b, walkB, walkB.at(0));
    if (HasFatalFailure())
        return;
    // Both walkers look for the file every 50 ms: the two imports start together.
    ASSERT_TRUE(writeHostFile(go, "los\n"));
    waitForStep(a, walkA, importStep, 2);
    waitForStep(b, walkB, importStep);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(writeHostFile(imported, "A und B\n"));
    expectDone(b);
    expectDone(a);

    const QString question = kImportTitle + QStringLiteral("|Das Projekt ") + name
                             + QStringLiteral(" ist bereits in Ihrer Projektliste enthalten. ");
    EXPECT_EQ(a.boxes().size(), 2) << a.boxes().join(QLatin1Char('\n')).toStdString();
    for (const QString& box : a.boxes())
        EXPECT_TRUE(box.startsWith(question)) << box.toStdString();
    EXPECT_EQ(b.titles(), (QStringList{QStringLiteral("AutoCAD Support-Pfad"), kImportTitle}))
        << b.boxes().join(QLatin1Char('\n')).toStdString();
    // Three names, each in one record, each with the description its own window saved; the demo's
    // project keeps its own.
    for (const QString& project : names)
        EXPECT_EQ(projectRecord(project).toStdString(),
                  (QStringLiteral("da|Beschreibung von ") + project + QStringLiteral("|PC-ANDERS")).toStdString());
    EXPECT_FALSE(projectRecord(name).contains(QStringLiteral("Beschreibung von")));
    QStringList stored;
    xbase::OpenOptions o;
    o.readOnly = true;
    const std::unique_ptr<xbase::Table> t = xbase::Table::open(dbk(QStringLiteral("PROJEKTE.DBF")), o);
    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        stored << t->fieldGet(u"P_NAME").toString().trimmed();
    }
    for (const QString& project : names + QStringList{name})
        EXPECT_EQ(stored.count(project), 1) << project.toStdString();
}

} // namespace
} // namespace orbi::test
