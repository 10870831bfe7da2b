// The catalogue window's selection, page protocol, tab colours, save question and close.
#include "catwin_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimerEvent>

using namespace catwin_test;
namespace f = orbi::catalogue::field;

namespace {

// Codes ascend, so 01000 and 05101 are the two ends of the table's order, which the wrap-around
// steps rely on. The two group rows have no FLAECHE, the next two have 1 and the last has 2.
QList<Row> sample()
{
    Row area = row("01101", "Wohngebiet", 1, "HA_FL");
    // A Row is a list, so this appends the pair to the fields row() has already set.
    area << Row{{QStringLiteral("HPNAME"), QStringLiteral("ANSI31,_N")}};
    Row offset = row("01102", "Mischgebiet", 1, "PO_PO");
    offset << Row{{QStringLiteral("HPNAME"), QStringLiteral("NET,_I")}};
    return {row("01000", "Gruppe"), row("01100", "Untergruppe"), area, offset, row("05101", "Straße", 2, "MARKI")};
}

} // namespace

// Goes from an area to a group, a subgroup, the root and a marking, and checks after each move
// that the state shared by the pages is derived anew and not left over from the record before.
TEST_F(CatalogueWindowTest, SelectionPositionsTheTableAndDerivesThePageState)
{
    ui::TestResponder ui;
    open(sample());
    ASSERT_TRUE(window->SELECTITEM(QStringLiteral("01101")));
    EXPECT_EQ(currentCode(), QStringLiteral("01101"));
    EXPECT_EQ(window->control<QLineEdit>(QStringLiteral("CODE_NR"))->text().trimmed(), QStringLiteral("01101"));
    // Taken from FLAECHE, which sample() sets to 1 for this record; the hatch state below comes
    // out set for black and white only.
    EXPECT_EQ(window->NTOPO(), 1);
    EXPECT_TRUE(window->LSWSCHRAFF());
    EXPECT_FALSE(window->LFARBSCHRAFF());
    EXPECT_EQ(window->LINIENTYP(), 0);
    EXPECT_TRUE(enabled("PBDRAW"));

    window->SELECTITEM(QStringLiteral("01000"));
    // Both group rows were written without FLAECHE, yet they differ: 01000 gives kNoTopology,
    // 01100 gives 0. Drawing is off for both.
    EXPECT_EQ(window->NTOPO(), kNoTopology);
    EXPECT_FALSE(enabled("PBDRAW"));
    window->SELECTITEM(QStringLiteral("01100"));
    EXPECT_EQ(window->NTOPO(), 0);
    // A record without topology has nothing AutoCAD could draw.
    EXPECT_FALSE(enabled("PBDRAW"));

    // The root: the table stands at its end; nothing to edit, draw or delete.
    window->SELECTITEM(QStringLiteral("OPNTROOT"));
    EXPECT_TRUE(server->EOF_());
    EXPECT_EQ(window->NTOPO(), kNoTopology);
    EXPECT_EQ(window->LINIENTYP(), 1);
    EXPECT_TRUE(window->LNOSYMBOL());
    EXPECT_FALSE(enabled("PBDRAW"));
    EXPECT_FALSE(enabled("PBLOESCHEN"));

    // The steps through the table follow the table's order and wrap at both ends.
    window->SELECTITEM(QStringLiteral("05101"));
    // 05101 is the last record, so the step forward lands on the first, and the step back from
    // there returns to the last. The tree's current item has to move along with the table.
    window->PBVOR();
    EXPECT_EQ(currentCode(), QStringLiteral("01000"));
    EXPECT_EQ(WDTAOBJVERW::nameSymbolOf(tree()->currentItem()), QStringLiteral("01000"));
    window->PBZURUECK();
    EXPECT_EQ(currentCode(), QStringLiteral("05101"));
    // A step derives the page state just as a selection in the tree does.
    EXPECT_EQ(window->NTOPO(), 2);
    EXPECT_EQ(window->LINIENTYP(), 1);
}

TEST_F(CatalogueWindowTest, DoubleClickDrawsObjectsWithATopologyOnly)
{
    ui::TestResponder ui;
    QList<Row> rows = sample();
    // A code of the subgroup kind that does have a topology: that, and not the place in the tree,
    // decides whether a double click draws. It is appended after 05101, out of code order, which
    // the table's index evens out.
    rows << row("01200", "Untergruppe mit Topologie", 2, "MARKI");
    open(rows);
    auto sim = attachAcad();
    // Drops whatever attaching has recorded, so the list below holds only what the double clicks
    // sent.
    sim->clearJournal();
    for (const char* code : {"OPNTROOT", "01000", "01100", "01101", "01200"}) {
        window->SELECTITEM(QString::fromLatin1(code));
        window->TREEVIEWMOUSEBUTTONDOUBLECLICK(window->itemOf(QString::fromLatin1(code)));
    }
    // Five double clicks, two commands: the root, 01000 and 01100 send nothing. The command
    // follows the topology, "op-fläche" for FLAECHE 1 and "op-markierung" for 2.
    EXPECT_EQ(sim->sentTexts(), (QStringList{QStringLiteral("op-fläche 01101 "), QStringLiteral("op-markierung 01200 ")}));
}

TEST_F(CatalogueWindowTest, OnlyTheSelectedPageIsAttached)
{
    ui::TestResponder ui;
    open(sample());
    const auto& pages = window->ATABS();
    // Has to stop the test on failure, since the pages are reached by fixed indices up to 10 from
    // here on.
    ASSERT_EQ(pages.size(), 11);
    EXPECT_EQ(window->currentTab(), 1);
    EXPECT_TRUE(pages.at(0)->attached());
    for (int i = 1; i < 11; ++i)
        EXPECT_FALSE(pages.at(i)->attached()) << i;

    window->SELECTITEM(QStringLiteral("01101"));
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("SCHRAFFUR"));
    // currentTab() counts from 1, so this is the page at index 4 below.
    EXPECT_EQ(window->currentTab(), 5);
    EXPECT_FALSE(pages.at(0)->attached());
    EXPECT_TRUE(pages.at(4)->attached());
    auto* hatch = pages.at(4)->control<QLineEdit>(QStringLiteral("HPNAME"));
    ASSERT_TRUE(hatch);
    EXPECT_EQ(hatch->text().trimmed(), QStringLiteral("ANSI31,_N"));

    // A record change reaches the attached page; the detached topology page keeps what it showed.
    auto* topology = qobject_cast<WDTAOBJVERWART*>(pages.at(0));
    ASSERT_TRUE(topology);
    // The value shown for 01101, kept as the mark to compare with after the page has been detached
    // and the record changed.
    EXPECT_EQ(topology->FLAECHE().toInt(), 1);
    window->SELECTITEM(QStringLiteral("01102"));
    EXPECT_EQ(hatch->text().trimmed(), QStringLiteral("NET,_I"));
    EXPECT_TRUE(window->LFARBPO());
    window->SELECTITEM(QStringLiteral("05101"));
    EXPECT_EQ(window->NTOPO(), 2);
    // The window is at topology 2 by now, but the detached page still shows the 1 of 01101, as
    // record changes do not reach it.
    EXPECT_EQ(topology->FLAECHE().toInt(), 1);
}

TEST_F(CatalogueWindowTest, TabsTurnRedOrGreenWithTheTick)
{
    ui::TestResponder ui;
    open(sample());
    window->SELECTITEM(QStringLiteral("01101")); // an area with hatch in black and white
    // The timer event is sent by hand, so the tick runs exactly where the test needs it and no
    // waiting is involved.
    QTimerEvent tick(1);
    QApplication::sendEvent(window, &tick);
    // Image 2 stands for a page the record can use, image 1 for one that offers it nothing.
    EXPECT_EQ(tabImage("ART"), 2);
    EXPECT_EQ(tabImage("DARSTELLUNG"), 2);
    EXPECT_EQ(tabImage("SCHRAFFUR"), 2);
    EXPECT_EQ(tabImage("DARSTELL_LIN"), 1);
    EXPECT_EQ(tabImage("VP"), 1);
    EXPECT_TRUE(window->ATABS().at(6)->ALLCONTROLSDISABLED());

    // A page writes the shared state while the user edits: the next tick follows it.
    window->setLSWPO(true);
    QApplication::sendEvent(window, &tick);
    EXPECT_EQ(tabImage("VP"), 2);

    // On the root every page offers nothing.
    window->SELECTITEM(QStringLiteral("OPNTROOT"));
    QApplication::sendEvent(window, &tick);
    for (const QString& symbol : window->TABOBJVERW()->ANAMESYM())
        EXPECT_EQ(window->TABOBJVERW()->tabImage(symbol), 1) << symbol.toStdString();
}

TEST_F(CatalogueWindowTest, AnEditEnablesTheSaveButtonUntilSaved)
{
    ui::TestResponder ui;
    open(sample());
    window->SELECTITEM(QStringLiteral("01101"));
    QTimerEvent tick(1);
    QApplication::sendEvent(window, &tick);
    // The starting point: selecting a record fills the controls, and that must not count as an
    // edit.
    EXPECT_FALSE(enabled("PBSAVE"));
    auto* typus = window->control<QLineEdit>(QStringLiteral("TYPUS"));
    const QString old = typus->text();
    typus->setText(QStringLiteral("Reines Wohngebiet"));
    QApplication::sendEvent(window, &tick);
    EXPECT_TRUE(enabled("PBSAVE"));
    // The designation is part of the item's text in the tree, so a change to it calls for a
    // rebuild after saving.
    EXPECT_TRUE(window->treeRebuildMarked());
    // Typing the old text back does not make the record unchanged.
    typus->setText(old);
    typus->setText(QStringLiteral("Reines Wohngebiet"));
    QApplication::sendEvent(window, &tick);
    EXPECT_TRUE(enabled("PBSAVE"));

    window->PBSAVE();
    QApplication::sendEvent(window, &tick);
    EXPECT_FALSE(enabled("PBSAVE"));
    EXPECT_FALSE(window->treeRebuildMarked());
    // The rebuilt tree shows the new designation and stands on the saved record.
    EXPECT_EQ(window->itemOf(QStringLiteral("01101"))->text(0), QStringLiteral("01101 Reines Wohngebiet"));
    EXPECT_EQ(WDTAOBJVERW::nameSymbolOf(tree()->currentItem()), QStringLiteral("01101"));
    EXPECT_EQ(currentCode(), QStringLiteral("01101"));
    // Saving marks the record as the user's own; no control was touched for this.
    EXPECT_TRUE(server->FIELDGET(f::USERMOD).toBool());
    EXPECT_TRUE(window->ATABS().at(0)->attached());
}

// Takes the save question through its three answers on one record. Each answer is queued before
// the move, as the box opens inside that call.
TEST_F(CatalogueWindowTest, LeavingAChangedRecordAsks)
{
    ui::TestResponder ui;
    open(sample());
    window->SELECTITEM(QStringLiteral("01101"));
    auto* typus = window->control<QLineEdit>(QStringLiteral("TYPUS"));
    const QString question = QStringLiteral("Soll ich die geänderten Daten speichern?");

    // Cancel: the previous item comes back, the table and the edit stay as they were.
    typus->setText(QStringLiteral("geändert"));
    ui.expectMessage(QStringLiteral("Objektverwaltung"), question, ui::id::CANCEL);
    window->SELECTITEM(QStringLiteral("05101"));
    EXPECT_EQ(WDTAOBJVERW::nameSymbolOf(tree()->currentItem()), QStringLiteral("01101"));
    EXPECT_EQ(currentCode(), QStringLiteral("01101"));
    EXPECT_EQ(server->FIELDGETTRIM(f::TYPUS).toString(), QStringLiteral("geändert"));

    // No: the change is dropped and the selection moves on.
    ui.expectMessage(QStringLiteral("Objektverwaltung"), question, ui::id::NO);
    window->SELECTITEM(QStringLiteral("05101"));
    EXPECT_EQ(currentCode(), QStringLiteral("05101"));
    // Goes back without a box, since the change was dropped, and finds the designation from
    // sample().
    window->SELECTITEM(QStringLiteral("01101"));
    EXPECT_EQ(server->FIELDGETTRIM(f::TYPUS).toString(), QStringLiteral("Wohngebiet"));

    // Yes: the change is saved, marked as the user's, and the selection moves on.
    typus->setText(QStringLiteral("Allgemeines Wohngebiet"));
    ui.expectMessage(QStringLiteral("Objektverwaltung"), question, ui::id::YES);
    // Leaving by a step asks just like leaving by a selection in the tree.
    window->PBVOR();
    EXPECT_EQ(currentCode(), QStringLiteral("01102"));
    // The window stands on 01102 after the step, so the table is moved back directly to read what
    // was saved.
    ASSERT_TRUE(server->SEEKCODE(QStringLiteral("01101")));
    EXPECT_EQ(server->FIELDGETTRIM(f::TYPUS).toString(), QStringLiteral("Allgemeines Wohngebiet"));
    EXPECT_TRUE(server->FIELDGET(f::USERMOD).toBool());
}

TEST_F(CatalogueWindowTest, ClosingAsksAboutChangesAndEndsInOrder)
{
    ui::TestResponder ui;
    open(sample());
    // Lets closing delete the window, so that the pointer can show at the end that it is gone.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->SELECTITEM(QStringLiteral("01101"));
    window->control<QLineEdit>(QStringLiteral("TYPUS"))->setText(QStringLiteral("geändert"));
    ui.expectMessage(QStringLiteral("Objektverwaltung"), QString(), ui::id::CANCEL);
    window->PBABBRUCH();
    // Gives anything posted by the cancelled close the chance to run before the window is checked
    // to be still there, visible and ticking.
    QApplication::processEvents();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isHidden());
    EXPECT_TRUE(window->tickRunning());

    ui.expectMessage(QStringLiteral("Objektverwaltung"), QString(), ui::id::NO);
    window->PBABBRUCH();
    // Closing ends the use of the table; the server object itself still belongs to the fixture.
    EXPECT_FALSE(server->USED());
    // Deletion on close is deferred, and no event loop runs here that would carry it out, so these
    // events are delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(CatalogueWindowTest, ASelectionOnAClosedTableEndsTheWindow)
{
    ui::TestResponder ui;
    open(sample());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // Closes the table behind the window's back; the window finds out only with the next
    // selection.
    server->CLOSE();
    ui.expectMessage(QStringLiteral("Objektverwaltung"),
                     QStringLiteral("Ich kann die Daten des Objektprofils nicht bearbeiten!\r\nBitte laden Sie die "
                                    "Objektverwaltung neu!"));
    // The selection shows the box and then closes the window by itself, with no save question, for
    // which the test has queued no answer.
    window->SELECTITEM(QStringLiteral("01101"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}
