/*
 * Drives a text entry dialog and a selection dialog with a scripted responder in the user's place.
 * Each test registers what is to happen in the dialog first, then calls SHOW and reads the result:
 * 1 for OK, 2 for cancelling. The selection dialog is fed either from a list of texts or from a
 * small table in memory, which counts its own change notifications so that a test can tell whether
 * filling the list disturbed others.
 */
#include "maker_ui/wdlgauswahl.h"
#include "maker_ui/wdlgeingabe.h"

#include "platform/uicore/fieldsource.h"
#include "platform/ui/listview.h"
#include "platform/ui/testing/ScriptedResponder.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMap>

using namespace orbi::maker;
using namespace orbi::ui;

namespace {

// A catalogue-like table in memory, in its index order.
class CatalogueTable : public RecordSource {
public:
    QList<QMap<QString, QVariant>> rows;
    // Record numbers start at 1; rows.size() + 1, here 5, is the position past the end.
    int current = 1;
    int notifications = 0;
    CatalogueTable()
    {
        rows = {
            {{"CODE_NR", "01000"}, {"TYPUS", "Art der baulichen Nutzung"}},
            {{"CODE_NR", "01100"}, {"TYPUS", "Wohnbauflächen"}},
            {{"CODE_NR", "01200"}, {"TYPUS", "Mischgebiete"}},
            {{"CODE_NR", "01300"}, {"TYPUS", "Gewerbliche Bauflächen"}},
        };
        // The table listens to itself, so each goTo that succeeds and each skip raises the counter
        // unless notifications are held back.
        m_sub = subscribe([this](int, const QString&) { ++notifications; });
    }
    // FLAECHE has no value in any row and reads as an invalid QVariant; it is there to be counted
    // as a third column.
    QStringList fieldNames() const override { return {"CODE_NR", "TYPUS", "FLAECHE"}; }
    QVariant fieldGet(const QString& name) const override
    {
        // The name goes through fieldName first, which lets a caller ask for "code_nr" and get
        // CODE_NR.
        return eof() ? QVariant() : rows[current - 1].value(fieldName(name));
    }
    bool fieldPut(const QString&, const QVariant&) override { return false; }
    FieldInfo fieldInfo(const QString& name) const override
    {
        // Only TYPUS has a caption of its own; the list is expected to head CODE_NR with its field
        // name.
        if (fieldName(name) == "TYPUS")
            return {"TYPUS", "Bezeichnung", 'C', 60, 0, {}};
        return RecordSource::fieldInfo(name);
    }
    int recNo() const override { return current; }
    bool goTo(int n) override
    {
        // A number out of range leaves the position as it was and notifies nobody.
        if (n < 1 || n > rows.size())
            return false;
        current = n;
        notify(RecordChange);
        return true;
    }
    bool goTop() override { return goTo(1); }
    bool skip(int count) override
    {
        // Clamped to 1 through 5: skipping on from record 4 gives 5 and returns false, skipping
        // back from 1 stays at 1 and returns true.
        current = qBound(1, current + count, int(rows.size()) + 1);
        notify(RecordChange);
        return !eof();
    }
    bool eof() const override { return current > rows.size(); }

private:
    Subscription m_sub;
};

} // namespace

TEST(WDLGEINGABETest, ReturnsWhatWasTypedOnOk)
{
    TestResponder ui;
    ui.expectDialog("WDLGEINGABE", {{"SLEEINGABE", "Geheim 1"}}, "PB_OK");
    WDLGEINGABE dlg(nullptr, "Bitte geben Sie das Passwort für die Topobase ein", true);
    EXPECT_EQ(dlg.control<QLineEdit>("SLEEINGABE")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.SHOW(), 1);
    EXPECT_EQ(dlg.EINGABE(), "Geheim 1");
    EXPECT_EQ(dlg.RESULT(), 1);
}

TEST(WDLGEINGABETest, CancelGivesResultTwoAndNoText)
{
    TestResponder ui;
    // The two expectations serve the two SHOW calls in turn. Cancelling by button and by Escape
    // must look alike to the caller, and the half-typed text must not come back.
    ui.expectDialog("Eingabe", {{"SLEEINGABE", "halb getippt"}}, "PB_ABBRUCH");
    ui.expectDialog("WDLGEINGABE", [](QDialog* d) { d->reject(); }); // Escape
    WDLGEINGABE dlg(nullptr, "Bitte geben Sie die Bezeichnung für die neue Gruppe ein");
    EXPECT_EQ(dlg.control<QLineEdit>("SLEEINGABE")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dlg.SHOW(), 2);
    EXPECT_EQ(dlg.EINGABE(), "");
    EXPECT_EQ(dlg.SHOW(), 2);
    EXPECT_EQ(dlg.EINGABE(), "");
}

TEST(WDLGAUSWAHLTest, ChoosesFromAListOfTexts)
{
    TestResponder ui;
    ui.expectDialog("Linientyp wählen...", [&ui](QDialog* d) {
        // The list control counts rows from 0 while NRECNO counts from 1, so row 2 is the third
        // text and gives 3.
        ui.setControl(d, "LVAUSWAHL", 2);
        ui.clickButton(d, "PB_OK");
    });
    WDLGAUSWAHL dlg(nullptr, "Linientyp wählen...", QStringList{"CONTINUOUS", "DASHED", "ZAUN  "});
    EXPECT_EQ(dlg.SHOW(), 1);
    EXPECT_EQ(dlg.AUSWAHL(), "ZAUN  "); // as listed, untrimmed
    EXPECT_EQ(dlg.NRECNO(), 3);
}

TEST(WDLGAUSWAHLTest, CancelledChoiceIsEmpty)
{
    TestResponder ui;
    // A row is selected before cancelling, to show that the selection is dropped: empty text and
    // number 0.
    ui.expectDialog("WDLGAUSWAHL", {{"LVAUSWAHL", 1}}, "PB_ABBRUCH");
    WDLGAUSWAHL dlg(nullptr, "Neues Laufwerk wählen", QStringList{"C:", "D:"});
    EXPECT_EQ(dlg.SHOW(), 2);
    EXPECT_EQ(dlg.AUSWAHL(), "");
    EXPECT_EQ(dlg.NRECNO(), 0);
}

TEST(WDLGAUSWAHLTest, AnEmptyListOffersNoOk)
{
    TestResponder ui;
    // The button is checked while the dialog is up, and the dialog then ends with result 2, as
    // there is nothing to confirm.
    ui.expectDialog("WDLGAUSWAHL", [](QDialog* d) { EXPECT_FALSE(d->findChild<QWidget*>("PB_OK")->isEnabled()); }, 2);
    WDLGAUSWAHL dlg(nullptr, "Leer", QStringList{});
    EXPECT_EQ(dlg.SHOW(), 2);
    EXPECT_EQ(dlg.NRECNO(), 0);
}

TEST(WDLGAUSWAHLTest, ShowsTheRecordsOfATableAndSearchesAsTheUserTypes)
{
    CatalogueTable table;
    table.current = 2;
    // Moves made from here on are counted, including those the dialog's constructor makes to read
    // the rows.
    table.notifications = 0;
    TestResponder ui;
    // "012" is the start of "01200", the third record, so the search moves the selection from
    // record 2 to 3 before OK is pressed. AUSWAHL then gives that row's first column.
    ui.expectDialog("WDLGAUSWAHL", {{"SLESUCHE", "012"}}, "PB_OK");
    WDLGAUSWAHL dlg(nullptr, "Objekt suchen", &table, {"code_nr", "TYPUS"});
    ListView* lv = dlg.list();
    ASSERT_EQ(lv->rowCount(), 4);
    EXPECT_EQ(lv->columnCaptions(), QStringList({"CODE_NR", "Bezeichnung"}));
    EXPECT_EQ(lv->rowTexts(1), QStringList({"01100", "Wohnbauflächen"}));
    EXPECT_EQ(lv->currentRow(), 1); // starts on the current record
    EXPECT_EQ(table.current, 2);    // the walk returned to it
    EXPECT_EQ(table.notifications, 0); // without disturbing the windows on the table
    EXPECT_EQ(dlg.SHOW(), 1);
    EXPECT_EQ(dlg.NRECNO(), 3);
    EXPECT_EQ(dlg.AUSWAHL(), "01200");
}

TEST(WDLGAUSWAHLTest, SearchFallsBackToAnyColumnAndAllFieldsShowWithoutNames)
{
    CatalogueTable table;
    TestResponder ui;
    // No CODE_NR contains "gewerb", so the hit comes from TYPUS, "Gewerbliche Bauflächen" in
    // record 4, regardless of case.
    ui.expectDialog("WDLGAUSWAHL", {{"SLESUCHE", "gewerb"}}, "PB_OK");
    WDLGAUSWAHL dlg(nullptr, "Objekt suchen", &table);
    EXPECT_EQ(dlg.list()->columnCount(), 3);
    EXPECT_EQ(dlg.SHOW(), 1);
    EXPECT_EQ(dlg.NRECNO(), 4);
}
