// The AutoCAD colour chooser and our colour-index control.
#include "autocad/acicolorctrl.h"
#include "autocad/wdlgacadclrwahl.h"
#include "platform/ui/testing/ScriptedResponder.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include <functional>

using namespace orbi;
using namespace orbi::autocad;

namespace {

const QString kTitle = QStringLiteral("AutoCAD-Farbauswahl");

// The refused entry is named as aciName() spells it, so "VonLayer" gives "VonLayer ist keine
// gültige Auswahl!", a \r\n and the notice that 7 is taken instead.
QString refusedText(const QString& name)
{
    return name + QStringLiteral(" ist keine gültige Auswahl!\r\nIch setze den Farbwert statt dessen auf 7");
}

AUTOCADCOLOROLE* controlOf(QDialog* d) { return d->findChild<AUTOCADCOLOROLE*>(); }
// The label is looked up by its object name and its text is the bare number, so by block reads "0"
// and by layer "256", not their German names.
QString shownIndex(QDialog* d) { return d->findChild<QLabel*>(QStringLiteral("FTFARBNR"))->text(); }

// Runs the chooser with a user who does what `act` says and then presses `button`.
int choose(ui::TestResponder& ui, int start, bool byLayer, bool byBlock, const std::function<void(QDialog*)>& act,
           const QString& button = QStringLiteral("PBOK"))
{
    // The script has to be in place before GETACADCOLOR is called, because the dialog opens and
    // closes inside that call. The lambda holds act and button by reference, which is fine since
    // both outlive the call.
    ui.expectDialog(kTitle, [&](QDialog* d) {
        act(d);
        ui.clickButton(d, button);
    });
    return GETACADCOLOR(start, nullptr, byLayer, byBlock);
}

class ColourTest : public ::testing::Test {
protected:
    // Lasts as long as the fixture object, which gtest builds anew for each test. The test that
    // installs the fault has no undo of its own and relies on this member.
    Service<bool>::Scoped m_fault = acadColorControlFault().preserved();
};

} // namespace

TEST_F(ColourTest, TheStandardPalette)
{
    // From 10 on, the tens choose the hue and the last digit the shade, up to the greys that start
    // at 250. An odd index is the paler form of the even one before it: 12 is (165,0,0), and 13
    // lifts the zero channels to half of 165, giving (165,82,82). Different indexes can share a
    // colour, as 1 and 10 do with pure red, so a colour does not lead back to one index.
    const QList<QPair<int, QColor>> cases = {
        {1, QColor(255, 0, 0)},      {2, QColor(255, 255, 0)},   {3, QColor(0, 255, 0)},     {4, QColor(0, 255, 255)},
        {5, QColor(0, 0, 255)},      {6, QColor(255, 0, 255)},   {7, QColor(255, 255, 255)}, {8, QColor(128, 128, 128)},
        {9, QColor(192, 192, 192)},  {10, QColor(255, 0, 0)},    {11, QColor(255, 127, 127)}, {12, QColor(165, 0, 0)},
        {13, QColor(165, 82, 82)},   {18, QColor(38, 0, 0)},     {19, QColor(38, 19, 19)},   {20, QColor(255, 63, 0)},
        {30, QColor(255, 127, 0)},   {50, QColor(255, 255, 0)},  {60, QColor(191, 255, 0)},  {90, QColor(0, 255, 0)},
        {130, QColor(0, 255, 255)},  {170, QColor(0, 0, 255)},   {210, QColor(255, 0, 255)}, {240, QColor(255, 0, 63)},
        {249, QColor(38, 19, 23)},   {250, QColor(51, 51, 51)},  {251, QColor(91, 91, 91)},  {254, QColor(214, 214, 214)},
        {255, QColor(255, 255, 255)},
    };
    for (const auto& [index, colour] : cases)
        EXPECT_EQ(aciColor(index), colour) << index;
    for (int index = 1; index <= 255; ++index)
        EXPECT_TRUE(aciColor(index).isValid()) << index;
    // By block is 0 and by layer is 256, directly outside the range 1 to 255. They stand for no
    // fixed colour, so they give an invalid QColor just like -1 and 257.
    for (int index : {-1, kAciByBlock, kAciByLayer, 257})
        EXPECT_FALSE(aciColor(index).isValid()) << index;
    EXPECT_EQ(aciName(kAciByLayer), QStringLiteral("VonLayer"));
    EXPECT_EQ(aciName(kAciByBlock), QStringLiteral("VonBlock"));
}

TEST_F(ColourTest, TheDialogShowsTheStartingIndexAndOkReturnsIt)
{
    ui::TestResponder ui;
    // a refused meta colour passed in stays until the user picks
    EXPECT_EQ(choose(ui, 256, false, false, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), kTitle);
        EXPECT_EQ(shownIndex(d), QStringLiteral("256"));
        // Both permissions are off, yet the control still holds 256: the refusal acts on a pick,
        // not on the index the dialog starts with.
        EXPECT_FALSE(controlOf(d)->AllowMetaColor());
        EXPECT_EQ(controlOf(d)->GetSelColorIndex(), 256);
    }), 256);
    EXPECT_EQ(choose(ui, 42, false, false, [](QDialog* d) { EXPECT_EQ(shownIndex(d), QStringLiteral("42")); }), 42);
}

TEST_F(ColourTest, CancelGivesMinusOneAndKeepsThePickedIndex)
{
    ui::TestResponder ui;
    // The picked 3 is dropped on cancel. The answer is -1 rather than 0, because 0 is a genuine
    // result, namely by block.
    EXPECT_EQ(choose(ui, 1, false, false, [](QDialog* d) { controlOf(d)->pick(3); }, QStringLiteral("PBCANCEL")), -1);

    // GETACADCOLOR hands out only -1 after a cancel, so the index the dialog keeps can be seen
    // only by using the dialog object directly.
    WDLGACADCLRWAHL dialog(nullptr, 1);
    ui.expectDialog(kTitle, [&](QDialog* d) {
        controlOf(d)->pick(5);
        ui.clickButton(d, QStringLiteral("PBCANCEL"));
    });
    // Cancel is reported as 2, both by SHOW itself and by RESULT afterwards, while FARBE still has
    // the last pick.
    EXPECT_EQ(dialog.SHOW(), 2);
    EXPECT_EQ(dialog.RESULT(), 2);
    EXPECT_EQ(dialog.FARBE(), 5);
}

TEST_F(ColourTest, ARefusedMetaColourBecomesSevenWithAWarning)
{
    ui::TestResponder ui;
    // neither allowed: by layer is refused
    ui.expectMessage(QStringLiteral("Farbauswahl"), refusedText(QStringLiteral("VonLayer")));
    EXPECT_EQ(choose(ui, 1, false, false, [](QDialog* d) {
        controlOf(d)->pick(kAciByLayer);
        // The warning is raised and answered inside pick(), so control and label must both have
        // gone back to 7 while the dialog is still open.
        EXPECT_EQ(controlOf(d)->GetSelColorIndex(), 7);
        EXPECT_EQ(shownIndex(d), QStringLiteral("7"));
    }), 7);

    // only by block allowed: the control offers meta colours; by block passes, by layer does not
    ui.expectMessage(QStringLiteral("Farbauswahl"), refusedText(QStringLiteral("VonLayer")));
    EXPECT_EQ(choose(ui, 1, false, true, [](QDialog* d) {
        // One permission is enough for the control to offer both meta colours. Which of the two is
        // acceptable is decided only after the pick, hence the warning for by layer below.
        EXPECT_TRUE(controlOf(d)->AllowMetaColor());
        controlOf(d)->pick(kAciByBlock);
        EXPECT_EQ(shownIndex(d), QStringLiteral("0"));
        controlOf(d)->pick(kAciByLayer);
    }), 7);

    // only by layer allowed: by block is refused
    ui.expectMessage(QStringLiteral("Farbauswahl"), refusedText(QStringLiteral("VonBlock")));
    EXPECT_EQ(choose(ui, 1, true, false, [](QDialog* d) { controlOf(d)->pick(kAciByBlock); }), 7);

    // both allowed: both pass
    EXPECT_EQ(choose(ui, 1, true, true, [](QDialog* d) {
        controlOf(d)->pick(kAciByBlock);
        controlOf(d)->pick(kAciByLayer);
    }), 256);
}

TEST_F(ColourTest, WithoutTheColourControlTheChooserReportsAndCancels)
{
    acadColorControlFault().install(true);
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Fehler"), QStringLiteral("Ich konnte das Modul für die Farbauswahl nicht initialisieren!"));
    EXPECT_EQ(GETACADCOLOR(3, nullptr, false, false), -1);
    EXPECT_TRUE(ui.journal(ui::InteractionKind::Dialog).isEmpty()); // the dialog never showed
}

TEST_F(ColourTest, TheControlsListAndPalette)
{
    AUTOCADCOLOROLE control;
    int changes = 0;
    QObject::connect(&control, &AUTOCADCOLOROLE::OnSelChange, [&changes] { ++changes; });
    // The index is added to the list first, so that the selection below has an entry "Farbe 42" to
    // show.
    control.AddColorIndex(42);
    control.SetSelColorIndex(42);
    EXPECT_EQ(changes, 0); // set by the program: no event
    auto* combo = control.findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Farbe 42"));
    // The nine standard colours are listed from the start and an added index follows them. Once
    // meta colours are allowed, by layer and by block come in front.
    EXPECT_EQ(control.listedIndexes(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 42}));
    control.setAllowMetaColor(true);
    EXPECT_EQ(control.listedIndexes().mid(0, 2), (QList<int>{kAciByLayer, kAciByBlock}));
    control.SetSelColorIndex(300); // no colour index: ignored
    EXPECT_EQ(control.GetSelColorIndex(), 42);

    // choosing from the list
    combo->setCurrentIndex(combo->findData(3));
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the test emits it to play that user.
    Q_EMIT combo->activated(combo->currentIndex());
    EXPECT_EQ(control.GetSelColorIndex(), 3);
    EXPECT_EQ(changes, 1);

    // choosing in the palette: all 255 colours, the meta colours only when allowed
    QFrame* palette = control.palette();
    // 255 colours plus the two meta colours. The buttons for the meta colours stay in the palette
    // when they are not allowed and are only hidden.
    EXPECT_EQ(palette->findChildren<QToolButton*>().size(), 257);
    control.setAllowMetaColor(false);
    // isHidden() is asked because the palette itself is not on screen here: isVisible() would be
    // false for each button, allowed or not.
    EXPECT_TRUE(palette->findChild<QToolButton*>(QStringLiteral("ACI256"))->isHidden());
    palette->findChild<QToolButton*>(QStringLiteral("ACI130"))->click();
    EXPECT_EQ(control.GetSelColorIndex(), 130);
    EXPECT_EQ(changes, 2);
    // 130 was not in the list before, so picking it in the palette must also have added its entry.
    EXPECT_TRUE(control.listedIndexes().contains(130));
}
