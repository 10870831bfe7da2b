// The catalogue window on the delivered standard table with the demo's pattern file: every tab of
// every record can be shown, and looking writes nothing.
#include "catpages_fixture.h"

#include "catalogue/standardTable.h"
#include "catalogue_pages/tab_linie.h"
#include "catalogue_pages/tab_rs.h"
#include "catalogue_pages/tab_schraff.h"
#include "platform/hatch/hatchpreview.h"

#include <QListWidget>

using namespace catwin_test;

TEST_F(CataloguePagesTest, EveryTabOfEveryRecordOfTheStandardTableCanBeShown)
{
    // The pattern file is read from the source tree and copied onto the test's drive, where the
    // support path set below finds it.
    QFile demoPatterns(QStringLiteral(ORBI_SOURCE_DIR "/resources/acad/support/ORBIPLAN.PAT"));
    ASSERT_TRUE(demoPatterns.open(QIODevice::ReadOnly));
    writeFile(QStringLiteral("SUPPORT/ORBIPLAN.PAT"), demoPatterns.readAll());
    supportPath = QStringLiteral("C:\\SUPPORT");
    QString error;
    // The table must be on disk before the server opens it below under its path on the simulated
    // drive.
    ASSERT_TRUE(catalogue::WRITESTANDARDTABLE(hostPath(QStringLiteral("OPNT0009.DBF")), &error)) << error.toStdString();
    const QList<catalogue::PLANSYMBOL> symbols = catalogue::DELIVEREDPLANSYMBOLS();
    ASSERT_FALSE(symbols.isEmpty());

    ui::TestResponder ui;
    server = std::make_unique<maker::DBOBJVERW>(QStringLiteral("C:\\DBK\\OPNT0009.DBF"));
    window = new WDTAOBJVERW(owner.get(), server.get());
    // The representation tabs have their own pages.
    for (int tab : {3, 5, 6, 7, 8, 9}) {
        // The tab numbers in the list count from 1, ATABS() and OBJVERWTABS() from 0.
        OBJVERWPAGE* page = window->ATABS().at(tab - 1);
        const QString pageClass = QString::fromLatin1(OBJVERWTABS().at(tab - 1).pageClass);
        // className() includes the namespace, so the part after the last "::" is compared.
        EXPECT_EQ(QString::fromLatin1(page->metaObject()->className()).section(QStringLiteral("::"), -1), pageClass);
        EXPECT_EQ(page->objectName(), pageClass);
    }
    const QStringList tabs = window->TABOBJVERW()->ANAMESYM();
    ASSERT_EQ(tabs.size(), 11);

    QMap<int, int> topologies;
    // The changed flags are asserted inside the loop, so the trace names the first record that was
    // altered by being looked at.
    for (const catalogue::PLANSYMBOL& s : symbols) {
        SCOPED_TRACE(s.code.toStdString());
        ASSERT_TRUE(window->SELECTITEM(s.code));
        ++topologies[window->NTOPO()];
        for (const QString& tab : tabs)
            window->TABOBJVERW()->SELECTTAB(tab);
        tick();
        // Looking at a record changes nothing of it.
        ASSERT_FALSE(server->CHANGED());
        ASSERT_FALSE(window->changed());
    }
    // Guards the loop above against proving too little: the table must have held areas, lines and
    // points.
    EXPECT_GT(topologies.value(1), 0);
    EXPECT_GT(topologies.value(2), 0);
    EXPECT_GT(topologies.value(3), 0);

    // An area: a pattern of the demo's file into the black-and-white hatch, with its preview.
    const catalogue::PLANSYMBOL* area = nullptr;
    const catalogue::PLANSYMBOL* line = nullptr;
    // Takes the first area below the top level and the first line. The pointers refer into
    // symbols, which is const and outlives them.
    for (const catalogue::PLANSYMBOL& s : symbols) {
        if (!area && catalogue::TOPOLOGYOFSYMBOL(s) == catalogue::TopologyArea && s.level > 1)
            area = &s;
        if (!line && catalogue::TOPOLOGYOFSYMBOL(s) == catalogue::TopologyLine)
            line = &s;
    }
    ASSERT_TRUE(area && line);
    ASSERT_TRUE(window->SELECTITEM(area->code));
    ASSERT_TRUE(window->LSWSCHRAFF());
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("SCHRAFFUR"));
    auto* hatch = qobject_cast<WDTAOBJVERWSCHRAFF*>(window->ATABS().at(4));
    ASSERT_TRUE(hatch);
    ASSERT_EQ(hatch->LSTFILES()->count(), 1);
    // Choosing the file is what fills the pattern list counted next.
    hatch->LSTFILES()->setCurrentRow(0);
    EXPECT_EQ(hatch->LSTMUSTER()->count(), 10);
    // The pattern is found by the name in the item's user data, not by the text shown.
    for (int i = 0; i < hatch->LSTMUSTER()->count(); ++i)
        if (hatch->LSTMUSTER()->item(i)->data(Qt::UserRole).toString() == QLatin1String("KREUZ")) {
            hatch->LSTMUSTER()->setCurrentRow(i);
            // setCurrentRow() doesn't emit itemClicked, so the click is sent by hand.
            Q_EMIT hatch->LSTMUSTER()->itemClicked(hatch->LSTMUSTER()->item(i));
        }
    EXPECT_EQ(server->FIELDGETTRIM(f::HPNAME).toString(), QStringLiteral("KREUZ"));
    // Must be an ASSERT, because the next line dereferences the pattern.
    ASSERT_TRUE(hatch->previewOf(QStringLiteral("SW"))->shownPattern());
    EXPECT_EQ(hatch->previewOf(QStringLiteral("SW"))->shownPattern()->lines.size(), 2u);

    // A line: the edge signature chosen on the line page makes the edge-signature tab green.
    ui.expectMessage(QStringLiteral("Objektverwaltung"), QStringLiteral("Soll ich die geänderten Daten speichern?"),
                     ui::id::NO);
    // The chosen hatch is still unsaved, so leaving the area raises the question expected above.
    // It is answered with no.
    ASSERT_TRUE(window->SELECTITEM(line->code));
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("DARSTELL_LIN"));
    auto* linePage = qobject_cast<WDTAOBJVERWDARSTELLUNGLIN*>(window->ATABS().at(2));
    ASSERT_TRUE(linePage);
    tick();
    // Image 1 is checked first, so that the 2 below can be put down to the click.
    EXPECT_EQ(tabImage("RS"), 1);
    // The click writes the field at once, while the tab image is looked at after another tick. No
    // record is selected afterwards, so no second question about saving is expected.
    linePage->control<QAbstractButton>(QStringLiteral("RDBSWPOLYRS"))->click();
    tick();
    EXPECT_EQ(tabImage("RS"), 2);
    EXPECT_EQ(server->FIELDGETTRIM(f::MODE).toString(), QStringLiteral("MARKI6"));
}
