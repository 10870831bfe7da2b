// The open-project and delete-project dialogs and the new-drawing dialog.
#include "projects_fixture.h"

#include "projects/projektexplorer.h"
#include "projects/projektladen.h"
#include "projects/projektloeschen.h"
#include "projects/wdlgacadstart.h"

#include "maker/inifilespec.h"
#include "platform/ui/listview.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace orbi::test {
namespace {

using shell::WDLGACADSTART;
using shell::WDLGPROJEKTLADEN;
using shell::WDLGPROJEKTLOESCHEN;

// The helpers take the open dialog's type, yet the delete test passes them a WDLGPROJEKTLOESCHEN.
// That compiles only while the delete dialog derives from WDLGPROJEKTLADEN and shares its
// LV_PROJEKTE list.
class ProjectDialogTest : public ProjectsTest {
protected:
    static QStringList rows(const WDLGPROJEKTLADEN* d)
    {
        // Names come from the first column in display order, so comparing the result with a list
        // also checks the sorting.
        QStringList r;
        for (int i = 0; i < d->LV_PROJEKTE()->topLevelItemCount(); ++i)
            r << d->LV_PROJEKTE()->topLevelItem(i)->text(0);
        return r;
    }
    // Gives the position by whole name, or -1 when the name is not listed. A misspelt name
    // therefore acts like a press beside all rows and leaves the earlier selection standing.
    static int rowOf(const WDLGPROJEKTLADEN* d, const QString& name) { return int(rows(d).indexOf(name)); }
    static QString memo(const WDLGPROJEKTLADEN* d)
    {
        // The memo is found by its object name, so renaming the widget in the dialog breaks this
        // helper at run time and not at compile time.
        return d->findChild<QPlainTextEdit*>(QStringLiteral("MLE_INFO"))->toPlainText();
    }
};

TEST_F(ProjectDialogTest, BothDialogsEndAtOnceWithoutAProject)
{
    ui::TestResponder ui;
    const QString text = QStringLiteral("Es wurde noch kein Projekt angelegt!\r\nBitte wählen Sie im Menü 'Projekt neu'");
    // Expected messages are queued before the command, because the command shows its message
    // before it returns.
    ui.expectMessage(QStringLiteral("Projekt laden"), text);
    main->DATEIPROJEKTOEFFNEN();
    // The delete command reports the missing project under the open dialog's title, not under
    // "Projekt löschen".
    ui.expectMessage(QStringLiteral("Projekt laden"), text);
    main->MENUCOMMAND(QStringLiteral("WDLGPROJEKTLOESCHEN"));
    // No dialog ran, and the chooser slot is free.
    EXPECT_TRUE(ui.journal(ui::InteractionKind::Dialog).isEmpty());
    EXPECT_EQ(main->NPROJEKTLADEN(), 0u);
}

TEST_F(ProjectDialogTest, TheOpenDialogListsShowsAndOpens)
{
    // Added out of alphabetical order, so that the sorted list cannot come from the order of
    // insertion. "Altstadt" is also a prefix of "Altstadt Nord", which a search by beginning would
    // confuse.
    addProject(QStringLiteral("Zentrum"), true, core::COMPUTERNAME(), QStringLiteral("Innenstadt"));
    addProject(QStringLiteral("Altstadt"), true, core::COMPUTERNAME(), QStringLiteral("Historischer Kern"));
    addProject(QStringLiteral("Altstadt Nord"), true, core::COMPUTERNAME(), QStringLiteral("Nordteil"));
    ui::TestResponder ui;
    // The lambda runs inside the DATEIPROJEKTOEFFNEN call further down, while the dialog is open.
    // A failing ASSERT in it leaves only the lambda, not the test.
    ui.expectDialog(QStringLiteral("Projekt laden"), [&](QDialog* dialog) {
        auto* d = qobject_cast<WDLGPROJEKTLADEN*>(dialog);
        ASSERT_TRUE(d);
        EXPECT_EQ(rows(d), (QStringList{"Altstadt", "Altstadt Nord", "Zentrum"}));
        // The slot holds the handle of the running dialog and goes back to 0 once it has ended.
        EXPECT_EQ(main->NPROJEKTLADEN(), shell::WINDOWHANDLE(d));
        // While it is open the explorer command only brings it to the front.
        main->DATEIPROJEKTEXPLORER();
        main->DATEIPROJEKTOEFFNEN();
        EXPECT_EQ(main->projectChooser(), d);

        // The sorted rows are Altstadt 0, Altstadt Nord 1 and Zentrum 2. Pressing row 1 before row
        // 0 makes the memo change both times, so a stale text would show.
        d->LISTVIEWMOUSEBUTTONDOWN(rowOf(d, QStringLiteral("Altstadt Nord")));
        EXPECT_EQ(memo(d), QStringLiteral("Nordteil"));
        // The whole name: "Altstadt" is not the first project that begins with it.
        d->LISTVIEWMOUSEBUTTONDOWN(rowOf(d, QStringLiteral("Altstadt")));
        EXPECT_EQ(memo(d), QStringLiteral("Historischer Kern"));
        // Row -1 is a press that hits no entry. The selection stays on row 0, which is why OK then
        // opens "Altstadt".
        d->LISTVIEWMOUSEBUTTONDOWN(-1);
        EXPECT_EQ(memo(d), QStringLiteral("Historischer Kern"));
        EXPECT_TRUE(ui.clickButton(d, QStringLiteral("PB_OK")));
    });
    main->DATEIPROJEKTOEFFNEN();
    EXPECT_TRUE(windowOf(QStringLiteral("Altstadt")));
    EXPECT_EQ(main->NPROJEKTLADEN(), 0u);
    EXPECT_EQ(recent().first(), QStringLiteral("Altstadt"));
    // The whole first session gives exactly one beep, although two commands arrived while the
    // dialog was open.
    EXPECT_EQ(ui.journal(ui::InteractionKind::Beep).size(), 1);

    // A double click opens the project and ends the dialog; Escape ends it as "Abbruch" does.
    ui.expectDialog(QStringLiteral("Projekt laden"), [&](QDialog* dialog) {
        auto* d = qobject_cast<WDLGPROJEKTLADEN*>(dialog);
        const int row = rowOf(d, QStringLiteral("Zentrum"));
        d->LISTVIEWMOUSEBUTTONDOWN(row);
        // The press comes first, as with a real mouse, and selects the row. The dialog is already
        // hidden when the double-click handler returns.
        d->LISTVIEWMOUSEBUTTONDOUBLECLICK(row);
        EXPECT_FALSE(d->isVisible());
    });
    main->DATEIPROJEKTOEFFNEN();
    EXPECT_TRUE(windowOf(QStringLiteral("Zentrum")));
    // QDialog turns Escape into reject(), so calling it directly takes the same path.
    ui.expectDialog(QStringLiteral("Projekt laden"), [&](QDialog* dialog) { dialog->reject(); });
    main->DATEIPROJEKTOEFFNEN();
    EXPECT_EQ(main->NPROJEKTLADEN(), 0u);
    // Altstadt and Zentrum are open; the rejected dialog added nothing.
    EXPECT_EQ(main->openProjectList().size(), 2);
}

TEST_F(ProjectDialogTest, TheDeleteDialogRefusesAnOpenProjectAndTellsTheExplorer)
{
    // Stored order is Offen, Weg, Bleibt, while the dialog lists Bleibt, Offen, Weg. The later
    // checks tell the two orders apart.
    addProject(QStringLiteral("Offen"));
    addProject(QStringLiteral("Weg"));
    addProject(QStringLiteral("Bleibt"));
    ui::TestResponder ui;
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Offen"));
    main->DATEIPROJEKTEXPLORER();
    // The explorer takes the same chooser slot as the open dialog, so it is fetched from there.
    auto* explorer = qobject_cast<shell::PROJEKTEXPLORER*>(main->projectChooser());
    ASSERT_TRUE(explorer);

    // The dialog is expected by class name here and by window title further down; the responder
    // accepts either for the same command.
    ui.expectDialog(QStringLiteral("WDLGPROJEKTLOESCHEN"), [&](QDialog* dialog) {
        auto* d = qobject_cast<WDLGPROJEKTLOESCHEN*>(dialog);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Projekt löschen"));
        EXPECT_EQ(rows(d), (QStringList{"Bleibt", "Offen", "Weg"}));
        // Nothing pressed: nothing to delete.
        d->PB_OK();
        EXPECT_FALSE(d->ended());
        // An open project keeps its record, and the dialog stays for another choice.
        ui.expectMessage(QStringLiteral("Projekt löschen"),
                         QStringLiteral("Ein geöffnetes Projekt kann nicht gelöscht werden!"));
        d->LISTVIEWMOUSEBUTTONDOWN(rowOf(d, QStringLiteral("Offen")));
        d->PB_OK();
        EXPECT_FALSE(d->ended());
        // The answer Yes is queued before the double click, since the question appears inside that
        // handler.
        ui.expectMessage(QStringLiteral("Projekt löschen"), QStringLiteral("Wollen Sie das Projekt Weg wirklich löschen?"),
                         ui::id::YES);
        d->LISTVIEWMOUSEBUTTONDOWN(rowOf(d, QStringLiteral("Weg")));
        d->LISTVIEWMOUSEBUTTONDOUBLECLICK(rowOf(d, QStringLiteral("Weg")));
        EXPECT_TRUE(d->ended());
    });
    // The delete command opens its dialog by its class name, also while the explorer is open;
    // afterwards the explorer holds the chooser slot again.
    main->MENUCOMMAND(QStringLiteral("WDLGPROJEKTLOESCHEN"));
    EXPECT_EQ(main->projectChooser(), explorer);
    EXPECT_EQ(storedProjects(), (QStringList{"Offen", "Bleibt"}));
    // Deleting removes the project's record only; its drawings directory stays on disk.
    EXPECT_TRUE(vfs::isDirectory(drawingsOf(QStringLiteral("Weg"))));
    // The deletion raises this flag, and it stays up until the explorer's tick has rebuilt the
    // tree and cleared it.
    EXPECT_TRUE(main->PROJEKTCHANGED());

    // The explorer drops it at its next tick.
    explorer->TIMERTICK();
    EXPECT_FALSE(main->PROJEKTCHANGED());
    QStringList names;
    QTreeWidgetItem* root = explorer->treeItem(QStringLiteral("PROJEKT"));
    for (int i = 0; i < root->childCount(); ++i)
        names << root->child(i)->text(0);
    EXPECT_EQ(names, (QStringList{"Bleibt", "Offen"}));

    // Answered No, nothing is deleted and nothing changes.
    ui.expectDialog(QStringLiteral("Projekt löschen"), [&](QDialog* dialog) {
        auto* d = qobject_cast<WDLGPROJEKTLOESCHEN*>(dialog);
        ui.expectMessage(QStringLiteral("Projekt löschen"),
                         QStringLiteral("Wollen Sie das Projekt Bleibt wirklich löschen?"), ui::id::NO);
        d->LISTVIEWMOUSEBUTTONDOWN(rowOf(d, QStringLiteral("Bleibt")));
        d->PB_OK();
    });
    main->MENUCOMMAND(QStringLiteral("WDLGPROJEKTLOESCHEN"));
    EXPECT_EQ(storedProjects(), (QStringList{"Offen", "Bleibt"}));
    // The tick above had cleared the flag, so a true value here could only come from the refused
    // deletion.
    EXPECT_FALSE(main->PROJEKTCHANGED());
}

// ---- the new-drawing dialog ---------------------------------------------------------------------

class AcadStartTest : public ProjectsTest {
protected:
    // The base SetUp has to run first, as addProject and main rely on the fixture. The responder
    // is local, so it is gone before a test body creates its own.
    void SetUp() override
    {
        ProjectsTest::SetUp();
        addProject(QStringLiteral("Nord"));
        ui::TestResponder ui;
        main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"));
        owner = windowOf(QStringLiteral("Nord"));
        ASSERT_TRUE(owner);
    }
    static QWidget* c(WDLGACADSTART& d, const char* name) { return d.control(QString::fromLatin1(name)); }
    // A QPointer turns null when the window is destroyed, so it never dangles if the project
    // window closes.
    QPointer<shell::WDTAPM> owner;
};

TEST_F(AcadStartTest, WithoutATemplateOkGivesAnEmptyTemplateToUse)
{
    ui::TestResponder ui;
    WDLGACADSTART d(owner);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Orbiplan Tessaron - Neue Zeichnung"));
    EXPECT_EQ(d.ZEICHNUNGSNAME(), QStringLiteral("NAMENLOS"));
    EXPECT_EQ(d.PROTOTYP(), QString());
    // With no template there is nothing to ignore, so the check box is off.
    EXPECT_FALSE(c(d, "CHKB_PROTOTYP")->isEnabled());
    d.setZEICHNUNGSNAME(QStringLiteral("ZEICHNG"));
    // An empty name switches OK off; one character on again.
    ui.setControl(&d, QStringLiteral("SLE_ZEICHNUNGSNAME"), QString());
    EXPECT_FALSE(c(d, "PB_OK")->isEnabled());
    ui.setControl(&d, QStringLiteral("SLE_ZEICHNUNGSNAME"), QStringLiteral("B"));
    EXPECT_TRUE(c(d, "PB_OK")->isEnabled());
    d.PB_OK();
    EXPECT_EQ(d.RESULT(), 1);
    EXPECT_EQ(owner->CZEICHNUNG(), QStringLiteral("B"));
    // The flag is the reverse of CHKB_PROTOTYP: unchecked gives true, checked gives false.
    EXPECT_TRUE(owner->LPROTOTYP());
    EXPECT_EQ(d.PROTOTYP(), QString());
}

TEST_F(AcadStartTest, TheRegistryTemplateWinsAndAMissingOneIsDropped)
{
    // Both sources are filled before the dialog is constructed, because the constructor already
    // picks the template. The INI entry must lose to the one from setExtras.
    core::OINI()->WRITESTRING(QStringLiteral("ACAD"), QStringLiteral("Prototyp"), QStringLiteral("C:\\PLANUNG\\SYS\\INI.DWT"));
    setExtras(QStringLiteral("ACAD-Prototyp"), QStringLiteral("C:\\PLANUNG\\SYS\\FEHLT.DWT"));
    ui::TestResponder ui;
    WDLGACADSTART d(owner);
    EXPECT_EQ(d.PROTOTYP(), QStringLiteral("C:\\PLANUNG\\SYS\\FEHLT.DWT"));
    // The check box depends on the field having text, not on the file existing; that is examined
    // only at OK.
    EXPECT_TRUE(c(d, "CHKB_PROTOTYP")->isEnabled());
    ui.expectMessage(QStringLiteral("Zeichnungsvorlagendatei"),
                     QStringLiteral("Die eingestellte Zeichnungsvorlagendatei\r\nC:\\PLANUNG\\SYS\\FEHLT.DWT\r\nexistiert "
                                    "nicht!\r\nIch starte die neue Zeichnung ohne Zeichnungsvorlagendatei!"));
    d.PB_OK();
    EXPECT_EQ(d.PROTOTYP(), QString());
    EXPECT_TRUE(owner->LPROTOTYP());
}

TEST_F(AcadStartTest, IgnoringTheTemplateKeepsItWithoutAWarning)
{
    // PLAN.DWT exists for the file chooser below, while FEHLT.DWT stays missing on purpose.
    touch("PLANUNG/SYS/PLAN.DWT");
    setExtras(QStringLiteral("ACAD-Prototyp"), QStringLiteral("C:\\PLANUNG\\SYS\\FEHLT.DWT"));
    ui::TestResponder ui;
    WDLGACADSTART d(owner);
    ui.setControl(&d, QStringLiteral("CHKB_PROTOTYP"), true);
    EXPECT_FALSE(c(d, "SLE_PROTOTYP")->isEnabled());
    EXPECT_FALSE(c(d, "PB_PROTOTYP")->isEnabled());
    ui.setControl(&d, QStringLiteral("CHKB_PROTOTYP"), false);
    EXPECT_TRUE(c(d, "SLE_PROTOTYP")->isEnabled());
    ui.setControl(&d, QStringLiteral("CHKB_PROTOTYP"), true);
    // No message is queued here: with the box checked, OK skips the test for the file and leaves
    // the path in the field.
    d.PB_OK();
    EXPECT_FALSE(owner->LPROTOTYP());
    EXPECT_EQ(d.PROTOTYP(), QStringLiteral("C:\\PLANUNG\\SYS\\FEHLT.DWT"));

    // "..." chooses a template in the SYS directory; cancelling empties the field.
    WDLGACADSTART e(owner);
    // The chooser returns a host path, and the dialog turns it back into the C: form before
    // showing it.
    ui.expectOpenFile(QStringLiteral("Zeichnungsvorlagendatei suchen..."), host("PLANUNG/SYS/PLAN.DWT"));
    e.PB_PROTOTYP();
    EXPECT_EQ(e.PROTOTYP(), QStringLiteral("C:\\PLANUNG\\SYS\\PLAN.DWT"));
    // An empty optional stands for a cancelled chooser.
    ui.expectOpenFile(QStringLiteral("Zeichnungsvorlagendatei suchen..."), std::nullopt);
    e.PB_PROTOTYP();
    EXPECT_EQ(e.PROTOTYP(), QString());
    EXPECT_FALSE(c(e, "CHKB_PROTOTYP")->isEnabled());

    // "Abbrechen" empties the owner's drawing name and keeps its template choice.
    owner->setLPROTOTYP(true);
    e.PB_ABBRUCH();
    EXPECT_EQ(e.RESULT(), 0);
    EXPECT_EQ(owner->CZEICHNUNG(), QString());
    EXPECT_TRUE(owner->LPROTOTYP());
}

} // namespace
} // namespace orbi::test
