// The catalogue window's record commands: new, copy, delete, search.
#include "catwin_fixture.h"

#include "platform/xbase/fileio.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimerEvent>

using namespace catwin_test;
namespace f = orbi::catalogue::field;

namespace {

// PBCOPY's refusal of a taken key is expected under this title too, so both commands share it.
const QString kNewTitle = QStringLiteral("Neues Orbiplan Tessaron Zelvi - Objekt");

QList<Row> sample()
{
    // HPNAME and USERMOD are filled on this row alone, so the copy test can tell copied values
    // from the defaults of a new record.
    Row area = row("01101", "Wohngebiet", 1, "HA_FL");
    area << Row{{QStringLiteral("HPNAME"), QStringLiteral("ANSI31,_N")}, {QStringLiteral("USERMOD"), true}};
    return {row("01000", "Gruppe"), row("01100", "Untergruppe"), area, row("01200", "Untergruppe 2")};
}

} // namespace

TEST_F(CatalogueWindowTest, NewRecordGetsTheTypedKeyAndTheDefaults)
{
    ui::TestResponder ui;
    open(sample());
    // Starting on another tab means the topology tab found selected below was brought up by PBNEU
    // itself.
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("LAYER"));
    // Answers are registered before the command, because the dialog opens and closes inside the
    // PBNEU call. The typed key has a leading blank, six characters for a five-digit key.
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), QStringLiteral(" 05301")}},
                    QStringLiteral("PB_OK"));
    window->PBNEU();
    // Stored trimmed, with the values of a new record; the topology tab is selected.
    EXPECT_EQ(server->FIELDGET(f::CODE_NR).toString().trimmed(), QStringLiteral("05301"));
    // The check above trims both ends and would accept a stored " 05301", so the raw field is
    // looked at as well.
    EXPECT_FALSE(server->FIELDGET(f::CODE_NR).toString().startsWith(QLatin1Char(' ')));
    EXPECT_EQ(server->FIELDGETTRIM(f::MODE).toString(), catalogue::kModeNew);
    // currentTab counts from 1 while ATABS is indexed from 0, so tab 1 is the page at(0).
    EXPECT_EQ(window->currentTab(), 1);
    EXPECT_TRUE(window->ATABS().at(0)->attached());
    EXPECT_FALSE(window->ATABS().at(9)->attached());
    // The tree shows the new record at once and marks it.
    EXPECT_TRUE(window->itemOf(QStringLiteral("05301")));
    EXPECT_EQ(WDTAOBJVERW::nameSymbolOf(tree()->currentItem()), QStringLiteral("05301"));
    EXPECT_TRUE(window->treeRebuildMarked());
    // The save comes while the tree is still marked for a rebuild, so the item is looked up afresh
    // afterwards and must again be the current one.
    window->PBSAVE();
    EXPECT_TRUE(window->itemOf(QStringLiteral("05301")));
    EXPECT_EQ(WDTAOBJVERW::nameSymbolOf(tree()->currentItem()), QStringLiteral("05301"));
}

// The cases share one window and build on each other. The four invalid keys leave it on 01100,
// "01101 " moves it to the existing record, " 01101" finds it already there, and " 01102 " adds a
// record and moves on to it. The order of the rows therefore matters for standsOn.
TEST_F(CatalogueWindowTest, NewRecordTakesOnlyANewFiveDigitKey)
{
    ui::TestResponder ui;
    open(sample());
    window->SELECTITEM(QStringLiteral("01100"));
    const int before = server->RECCOUNT();
    const QString invalid = QStringLiteral("Sie müssen eine gültige Schlüsselnummer eingeben");
    const QString exists = QStringLiteral("Ein Objekt mit dieser Schlüsselnummer ist bereits vorhanden!");
    const struct {
        const char* typed;
        const QString* warning; // nullptr: the record is added
        const char* standsOn;   // the code the window stands on afterwards
    } cases[] = {
        {"  ", &invalid, "01100"},
        {"012", &invalid, "01100"},       // only five digits make a key
        {"012345", &invalid, "01100"},
        {"0110A", &invalid, "01100"},
        {"01101 ", &exists, "01101"},     // blanks and case of the typed key do not matter
        {" 01101", &exists, "01101"},
        {" 01102 ", nullptr, "01102"},
    };
    // Counts accepted keys only: it stays 0 through the six refusals, and the last case raises the
    // expected record count to before + 1.
    int added = 0;
    for (const auto& c : cases) {
        ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), QString::fromLatin1(c.typed)}},
                        QStringLiteral("PB_OK"));
        if (c.warning)
            ui.expectMessage(kNewTitle, *c.warning);
        else
            ++added;
        window->PBNEU();
        EXPECT_EQ(currentCode(), QString::fromLatin1(c.standsOn)) << c.typed;
        EXPECT_EQ(server->RECCOUNT(), before + added) << c.typed;
    }
    EXPECT_EQ(server->FIELDGET(f::CODE_NR).toString().trimmed(), QStringLiteral("01102"));
    EXPECT_FALSE(server->FIELDGET(f::CODE_NR).toString().startsWith(QLatin1Char(' ')));
}

// An unsaved new record exists only provisionally: NO removes the whole record, YES keeps it. Once
// it has been saved, NO drops just the later edit and the record stays.
TEST_F(CatalogueWindowTest, NoAtTheSaveQuestionTakesANewRecordOutAgain)
{
    ui::TestResponder ui;
    open(sample());
    const int before = liveCodes().size();
    const struct {
        const char* code;
        bool savedFirst; // "Speichern" before the edit: the record is the user's
        int answer;
        bool kept;
    } cases[] = {{"05301", false, ui::id::NO, false}, {"05302", false, ui::id::YES, true}, {"05303", true, ui::id::NO, true}};
    int kept = 0;
    for (const auto& c : cases) {
        const QString code = QString::fromLatin1(c.code);
        ASSERT_TRUE(window->SELECTITEM(QStringLiteral("01100")));
        ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), code}}, QStringLiteral("PB_OK"));
        window->PBNEU();
        ASSERT_EQ(currentCode(), code);
        if (c.savedFirst)
            window->PBSAVE();
        // The third case has just been saved, so it needs this edit for there to be a change to
        // ask about.
        server->FIELDPUT(f::TYPUS, QStringLiteral("Neues Objekt"));
        ui.expectMessage(QStringLiteral("Objektverwaltung"), QStringLiteral("Soll ich die geänderten Daten speichern?"),
                         c.answer);
        // Moving to another record is what raises the save question. The move succeeds with either
        // answer.
        ASSERT_TRUE(window->SELECTITEM(QStringLiteral("01101")));
        // Runs 0, 1, 2 over the three cases, so the live records number before, before + 1 and
        // before + 2.
        kept += c.kept ? 1 : 0;
        EXPECT_EQ(liveCodes().contains(code), c.kept) << c.code;
        EXPECT_EQ(liveCodes().size(), before + kept) << c.code;
    }
}

// Values held for a copy must not outlive a refused PBCOPY, or the next PBNEU would fill its
// record with them. The source 01101 has a TYPUS and the MODE "HA_FL", so a leftover would show in
// both final checks.
TEST_F(CatalogueWindowTest, CopyValuesServeOneNewRecordCommandEvenWhenItFails)
{
    ui::TestResponder ui;
    open(sample());
    window->SELECTITEM(QStringLiteral("01101"));
    // The copy's key exists: no record, and the values are gone with the command.
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), QStringLiteral("01100")}},
                    QStringLiteral("PB_OK"));
    ui.expectMessage(kNewTitle, QStringLiteral("Ein Objekt mit dieser Schlüsselnummer ist bereits vorhanden!"));
    window->PBCOPY();
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), QStringLiteral("01105")}},
                    QStringLiteral("PB_OK"));
    window->PBNEU();
    EXPECT_EQ(currentCode(), QStringLiteral("01105"));
    EXPECT_EQ(server->FIELDGETTRIM(f::MODE).toString(), catalogue::kModeNew);
    EXPECT_TRUE(server->FIELDGETTRIM(f::TYPUS).toString().isEmpty());
}

TEST_F(CatalogueWindowTest, CopyTakesEveryFieldButTheKey)
{
    ui::TestResponder ui;
    open(sample());
    window->SELECTITEM(QStringLiteral("01101"));
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), QStringLiteral("01102")}},
                    QStringLiteral("PB_OK"));
    window->PBCOPY();
    EXPECT_EQ(currentCode(), QStringLiteral("01102"));
    EXPECT_EQ(server->FIELDGETTRIM(f::TYPUS).toString(), QStringLiteral("Wohngebiet"));
    EXPECT_EQ(server->FIELDGETTRIM(f::MODE).toString(), QStringLiteral("HA_FL"));
    EXPECT_EQ(server->FIELDGETTRIM(f::HPNAME).toString(), QStringLiteral("ANSI31,_N"));
    EXPECT_TRUE(server->FIELDGET(f::USERMOD).toBool());
    // The copy values are used once: the next new record gets the defaults. The copy was not
    // saved yet, so leaving it asks first.
    ui.expectMessage(QStringLiteral("Objektverwaltung"), QStringLiteral("Soll ich die geänderten Daten speichern?"),
                     ui::id::YES);
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), QStringLiteral("01103")}},
                    QStringLiteral("PB_OK"));
    window->PBNEU();
    EXPECT_EQ(server->FIELDGETTRIM(f::MODE).toString(), catalogue::kModeNew);
    // The copied record had "ANSI31,_N" here, so an empty field shows that nothing was carried
    // over.
    EXPECT_TRUE(server->FIELDGETTRIM(f::HPNAME).toString().isEmpty());
}

TEST_F(CatalogueWindowTest, DeleteAsksAndRebuildsTheTree)
{
    ui::TestResponder ui;
    open(sample());
    window->SELECTITEM(QStringLiteral("01101"));
    const QString title = QStringLiteral("Orbiplan Tessaron Zelvi Objekt löschen");
    // The expectation is filled in by hand to choose how each part is matched: the title exactly,
    // the text as a fragment that must name both the code and the designation.
    ui::Expectation no;
    no.kind = ui::InteractionKind::MessageBox;
    no.title = ui::TextMatch::exact(title);
    no.text = ui::TextMatch::contains(QStringLiteral("Wollen Sie das Objekt \r\n01101\r\nWohngebiet\r\nwirklich löschen?"));
    no.answer = ui::id::NO;
    ui.expect(no);
    window->PBLOESCHEN();
    EXPECT_EQ(currentCode(), QStringLiteral("01101"));
    EXPECT_TRUE(window->itemOf(QStringLiteral("01101")));

    // The question's wording was checked in the first round, so here the text is left open and
    // only the answer matters.
    ui.expectMessage(title, QString(), ui::id::YES);
    window->PBLOESCHEN();
    EXPECT_FALSE(window->itemOf(QStringLiteral("01101")));
    // With its record gone the window stands on 01000, the first row of the sample.
    EXPECT_EQ(currentCode(), QStringLiteral("01000"));
    // A seek can move the table's record pointer, so this comes after the check of the current
    // record.
    EXPECT_FALSE(server->SEEKCODE(QStringLiteral("01101")));
    EXPECT_TRUE(window->ATABS().at(0)->attached());
}

TEST_F(CatalogueWindowTest, SearchByCodeSelectsTheChosenRecord)
{
    ui::TestResponder ui;
    open(sample());
    window->SELECTITEM(QStringLiteral("01100"));
    // A row is picked before cancelling, so the test shows that a choice alone does not move the
    // window off 01100.
    ui.expectDialog(QStringLiteral("Suche Orbiplan Tessaron Zelvi Objekt"),
                    {{QStringLiteral("LVAUSWAHL"), 2}}, QStringLiteral("PB_ABBRUCH"));
    window->PBSUCHEN();
    EXPECT_EQ(currentCode(), QStringLiteral("01100"));

    // This form hands over the open dialog and leaves its handling to the callback, which must
    // choose the row before it presses OK.
    ui.expectDialog(QStringLiteral("Suche Orbiplan Tessaron Zelvi Objekt"), [&ui](QDialog* d) {
        ui.setControl(d, QStringLiteral("LVAUSWAHL"), 3);
        ui.clickButton(d, QStringLiteral("PB_OK"));
    });
    window->PBSUCHENAME();
    // Which code row 3 of the name search holds is not fixed here. What must hold is that a record
    // is current and that tree and form agree on it.
    EXPECT_FALSE(currentCode().isEmpty());
    EXPECT_EQ(WDTAOBJVERW::nameSymbolOf(tree()->currentItem()), currentCode());
}

TEST_F(CatalogueWindowTest, ASaveRefusedByAnotherUsersLockKeepsTheEdits)
{
    // One short bound for each refused save.
    xbase::setLockWaitLimit(std::chrono::milliseconds(1500));
    // Registered before anything can fail, so later tests get the default wait back even if an
    // ASSERT ends this one early.
    m_overrides.onEnd([] { xbase::setLockWaitLimit(xbase::kDefaultLockWait); });
    ui::TestResponder ui;
    open(sample());
    window->SELECTITEM(QStringLiteral("01101"));
    // A second server object on the same table plays the other user. It has to seek 01101 first,
    // because RLOCK locks the record it stands on.
    maker::DBOBJVERW other(QStringLiteral("C:\\DBK\\OPNT0009.DBF"));
    ASSERT_TRUE(other.SEEKCODE(QStringLiteral("01101")));
    ASSERT_TRUE(other.RLOCK());
    window->control<QLineEdit>(QStringLiteral("TYPUS"))->setText(QStringLiteral("Kleinsiedlungsgebiet"));

    // "Übernehmen" and the save question both keep the edits and the record.
    ui.expectMessage(QStringLiteral("Änderungen speichern"), QString());
    window->PBSAVE();
    // The buttons are updated by the window's timer event. Sending one directly avoids waiting,
    // and PBSAVE must still be enabled because the edit is pending.
    QTimerEvent tick(1);
    QApplication::sendEvent(window, &tick);
    EXPECT_TRUE(enabled("PBSAVE"));
    // PBVOR leads to two boxes in turn: the save question, answered with YES, then the notice that
    // this save was refused too. The move is given up, so the window stays on 01101.
    ui.expectMessage(QStringLiteral("Objektverwaltung"), QString(), ui::id::YES);
    ui.expectMessage(QStringLiteral("Änderungen speichern"), QString());
    window->PBVOR();
    EXPECT_EQ(currentCode(), QStringLiteral("01101"));
    EXPECT_EQ(server->FIELDGETTRIM(f::TYPUS).toString(), QStringLiteral("Kleinsiedlungsgebiet"));

    // With the lock released the same edit goes through without being typed again.
    other.UNLOCK();
    window->PBSAVE();
    // The other object still stands on 01101 and has to read the record anew before it is compared
    // with the saved text.
    other.REFRESH();
    EXPECT_EQ(other.FIELDGETTRIM(f::TYPUS).toString(), QStringLiteral("Kleinsiedlungsgebiet"));
}
