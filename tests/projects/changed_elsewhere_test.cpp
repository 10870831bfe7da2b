// The project commands while another workstation holds a project's record, or has deleted or
// renamed the project meanwhile, and when the system refuses a write: every refusal ends in a box
// that says what did not happen and why, naming the file; nothing is written in part, the window
// shows what the table holds, and once the lock is free the same command works. The windows are
// opened as the program opens them, with the program's error handler in force.
#include "projects_fixture.h"

#include "held_lock.h"
#include "refused_write.h"

#include "projects/pm_wdta_vo.h"
#include "projects/projektexplorer.h"
#include "projects/projektladen.h"
#include "projects/projektloeschen.h"
#include "projects/projektneu.h"
#include "projects/tab_zeichn.h"

#include "core/lockbox.h"
#include "core/oleerror.h"
#include "maker/dbzeichn.h"
#include "platform/ui/listview.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/intent.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cerrno>
#include <cstring>

namespace orbi::test {
namespace {

using shell::PROJEKTEXPLORER;
using shell::WDLGPROJEKTLOESCHEN;
using shell::WDTAPROJEKTNEU;

constexpr int kBoundMs = 2000;
const QString kTable = QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.DBF");
const QString kIndex = QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.CDX");
const QString kDelete = QStringLiteral("Projekt löschen");
const QString kExport = QStringLiteral("Projektinformationen exportieren");
const QString kImport = QStringLiteral("Projektinformationen importieren");
const QString kInfo = QStringLiteral("Projektinformationen");

class ChangedElsewhereTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        // The table classes report to the program's error handler, as in the program.
        overrides().set(maker::MYSERVER::errorHandler(), &core::RAISETABLEERROR);
        core::setErrorHandler(&core::STANDARDERRORHANDLER);
        xbase::setLockWaitLimit(std::chrono::milliseconds(kBoundMs));
        overrides().onEnd([] {
            xbase::setLockWaitLimit(xbase::kDefaultLockWait);
        });
        shell::REGISTERDRAWINGSPAGE();
        addProject(QStringLiteral("Nord"));
        addProject(QStringLiteral("Süd"));
    }

    PROJEKTEXPLORER* openExplorer()
    {
        main->DATEIPROJEKTEXPLORER();
        return qobject_cast<PROJEKTEXPLORER*>(main->projectChooser());
    }
    static QStringList treeProjects(PROJEKTEXPLORER* e)
    {
        QStringList names;
        QTreeWidgetItem* root = e->treeItem(QStringLiteral("PROJEKT"));
        for (int i = 0; root && i < root->childCount(); ++i)
            names << root->child(i)->text(0);
        return names;
    }
    static void press(PROJEKTEXPLORER* e, const QString& project)
    {
        QTreeWidgetItem* root = e->treeItem(QStringLiteral("PROJEKT"));
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == project)
                e->TREEVIEWMOUSEBUTTONDOWN(root->child(i));
        ASSERT_EQ(e->selectedProject(), project);
    }

    // Another workstation: its own handle of the project table.
    std::unique_ptr<maker::MYSERVER> elsewhere()
    {
        return std::make_unique<maker::MYSERVER>(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false);
    }
    void renameElsewhere(const QString& from, const QString& to)
    {
        const auto other = elsewhere();
        ASSERT_GT(core::FINDPROJECT(*other, from), 0);
        other->FIELDPUT(QStringLiteral("P_NAME"), to);
        ASSERT_TRUE(other->SAVERECORD());
    }
    void deleteElsewhere(const QString& name)
    {
        const auto other = elsewhere();
        ASSERT_GT(core::FINDPROJECT(*other, name), 0);
        ASSERT_TRUE(other->DELETERECORD());
    }
    // Another workstation keeps the project's record locked (it edits the project right now).
    std::unique_ptr<maker::MYSERVER> holdRecord(const QString& name)
    {
        auto other = elsewhere();
        const int recno = core::FINDPROJECT(*other, name);
        EXPECT_GT(recno, 0);
        EXPECT_TRUE(other->RLOCK(recno));
        return other;
    }
    QString stored(const QString& project, const char* field) const
    {
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, true);
        return core::FINDPROJECT(t, project) ? t.FIELDGET(QString::fromLatin1(field)).toString().trimmed() : QString();
    }
    static void pressRow(WDLGPROJEKTLOESCHEN* d, const QString& project)
    {
        for (int row = 0; row < d->LV_PROJEKTE()->topLevelItemCount(); ++row)
            if (d->LV_PROJEKTE()->topLevelItem(row)->text(0) == project)
                d->LISTVIEWMOUSEBUTTONDOWN(row);
    }
    // "Nord" as the fixture made it, for the next case.
    void nordAgain()
    {
        if (storedProjects().contains(QStringLiteral("Nordneu")))
            deleteElsewhere(QStringLiteral("Nordneu"));
        if (!storedProjects().contains(QStringLiteral("Nord")))
            addProject(QStringLiteral("Nord"));
    }
    // The rows of the explorer's list (its list of all projects while the root is chosen).
    static QStringList listed(PROJEKTEXPLORER* e)
    {
        QStringList names;
        for (int i = 0; i < e->list()->topLevelItemCount(); ++i)
            names << e->list()->topLevelItem(i)->text(0).trimmed();
        names.sort();
        return names;
    }
    qsizetype loggedTimes(const QString& part) const { return logLines().filter(part).size(); }
    bool logged(const QString& part) const
    {
        for (const QString& line : logLines())
            if (line.contains(part))
                return true;
        return false;
    }
};

// ---- the explorer's question about a project whose drawings directory went ------------------------

// "Ja" to the question while another workstation holds the project's record: the box says so and
// names the file, the record stays and so do its item and its row in the list of all projects
// (also when the list is read from the table anew); after the release the same answer deletes it
// and both go.
TEST_F(ChangedElsewhereTest, TheExplorersDeletionOfAProjectWithoutItsDirectorySaysAHeldRecordAndKeepsItsItem)
{
    addProject(QStringLiteral("Alt"), false, core::WORKSTATION());
    const auto other = holdRecord(QStringLiteral("Alt"));
    const QString question = QStringLiteral("Die Verzeichnisstruktur für das Projekt Alt ist nicht mehr gültig!");
    ui::TestResponder ui;
    ui.expectMessageContaining(QStringLiteral("Projektinformation"), question, ui::id::YES);
    ui.expectMessage(kDelete, core::RECORDLOCKEDTEXT(QStringLiteral("Ich habe das Projekt Alt nicht gelöscht."), kTable));
    const WaitsTold waits;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    EXPECT_EQ(waits.count(), 1);
    EXPECT_EQ(treeProjects(e), (QStringList{"Alt", "Nord", "Süd"}));
    EXPECT_EQ(storedProjects(), (QStringList{"Nord", "Süd", "Alt"}));
    EXPECT_EQ(listed(e), (QStringList{"Alt", "Nord", "Süd"}));
    EXPECT_TRUE(logged(QStringLiteral("an einem anderen Arbeitsplatz gesperrt: ") + kTable));
    EXPECT_TRUE(logged(QStringLiteral("Schritt: Projekt löschen")));
    // a project another workstation adds: the list is read from the table, without a question
    addProject(QStringLiteral("West"));
    e->BUILDLISTVIEWITEMS(QStringLiteral("ROOT"));
    EXPECT_EQ(listed(e), (QStringList{"Alt", "Nord", "Süd", "West"}));

    other->UNLOCK();
    ui.expectMessageContaining(QStringLiteral("Projektinformation"), question, ui::id::YES);
    e->BUILDTREEVIEWITEMS();
    EXPECT_EQ(treeProjects(e), (QStringList{"Nord", "Süd", "West"}));
    EXPECT_EQ(storedProjects(), (QStringList{"Nord", "Süd", "West"}));
    EXPECT_EQ(listed(e), (QStringList{"Nord", "Süd", "West"}));
    EXPECT_EQ(ui.failures(), QStringList());
}

// ---- the delete dialog ----------------------------------------------------------------------------

// A row pressed while another workstation held the table's index: the press says the hold; OK
// then says it again during the hold, and deletes the pressed project once it is free.
TEST_F(ChangedElsewhereTest, TheDeleteDialogsOkAfterAPressTheHoldStoppedSaysTheHoldAndWorksAfterIt)
{
    std::unique_ptr<HeldLock> hold;
    for (const bool releaseFirst : {false, true}) {
        SCOPED_TRACE(releaseFirst ? "OK after the release" : "OK during the hold");
        ui::TestResponder ui;
        ui.expectDialog(kDelete, [&](QDialog* dialog) {
            auto* d = qobject_cast<WDLGPROJEKTLOESCHEN*>(dialog);
            ASSERT_TRUE(d);
            // another workstation adds a project and stops while it holds the index: what the
            // dialog's table read of the index is old
            addProject(releaseFirst ? QStringLiteral("Ost") : QStringLiteral("West"));
            hold = std::make_unique<HeldLock>(host("PLANUNG/DBK/PROJEKTE.CDX"), xbase::CdxFile::kLockOffset);
            ASSERT_TRUE(hold->held());
            ui.expectMessage(kDelete, core::LOCKEDTEXT(QStringLiteral("Ich kann die Projektinformation gerade nicht lesen."), kIndex));
            pressRow(d, QStringLiteral("Nord"));
            if (releaseFirst)
                hold.reset();
            ui.expectMessage(kDelete, QStringLiteral("Wollen Sie das Projekt Nord wirklich löschen?"), ui::id::YES);
            if (!releaseFirst)
                ui.expectMessage(kDelete, core::LOCKEDTEXT(QStringLiteral("Ich habe das Projekt Nord nicht gelöscht."), kIndex));
            d->PB_OK();
            EXPECT_TRUE(d->ended());
        });
        main->MENUCOMMAND(QStringLiteral("WDLGPROJEKTLOESCHEN"));
        hold.reset();
        EXPECT_EQ(storedProjects(), releaseFirst ? (QStringList{"Süd", "West", "Ost"}) : (QStringList{"Nord", "Süd", "West"}));
        EXPECT_EQ(ui.failures(), QStringList());
    }
}

// The pressed project renamed or deleted at another workstation before OK: the dialog asks about
// the project it showed, says that it is not in the list any more, and deletes nothing else; an
// explorer shows what the table holds.
TEST_F(ChangedElsewhereTest, TheDeleteDialogActsOnlyOnTheProjectItNamed)
{
    const struct {
        const char* what;
        std::function<void()> meanwhile;
        QStringList after;
    } cases[] = {
        {"renamed elsewhere", [&] { renameElsewhere(QStringLiteral("Nord"), QStringLiteral("Nordneu")); }, {"Nordneu", "Süd"}},
        {"deleted elsewhere", [&] { deleteElsewhere(QStringLiteral("Nord")); }, {"Süd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PROJEKTEXPLORER* e = openExplorer();
        ASSERT_TRUE(e);
        ui::TestResponder ui;
        ui.expectDialog(kDelete, [&](QDialog* dialog) {
            auto* d = qobject_cast<WDLGPROJEKTLOESCHEN*>(dialog);
            ASSERT_TRUE(d);
            pressRow(d, QStringLiteral("Nord"));
            c.meanwhile();
            ui.expectMessage(kDelete, QStringLiteral("Wollen Sie das Projekt Nord wirklich löschen?"), ui::id::YES);
            ui.expectMessage(kDelete, QStringLiteral("Ich habe das Projekt Nord nicht gelöscht.\r\n"
                                                     "Das Projekt Nord ist nicht mehr in der Projektliste."));
            d->PB_OK();
        });
        const QString line = QStringLiteral("Projekt Nord nicht mehr in der Projektliste: ") + kTable;
        const qsizetype before = loggedTimes(line);
        main->MENUCOMMAND(QStringLiteral("WDLGPROJEKTLOESCHEN"));
        EXPECT_EQ(loggedTimes(line + QStringLiteral(" (Vorgang: ")), before + 1) << logLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(storedProjects(), c.after);
        e->TIMERTICK();
        EXPECT_EQ(treeProjects(e), c.after);
        EXPECT_EQ(ui.failures(), QStringList());
        e->ENDWINDOW();
        flush();
        nordAgain();
    }
}

// ---- the export of the marked project -----------------------------------------------------------

// The marked project deleted, renamed or held at another workstation before its export: a file is
// chosen, then the box says why nothing is exported, and no file is written; the held one is
// exported once it is free.
TEST_F(ChangedElsewhereTest, TheExportOfAMarkedProjectChangedElsewhereSaysWhyAndWritesNoFile)
{
    ASSERT_TRUE(vfs::makePath(QStringLiteral("C:\\EXPORT\\")));
    const QString notExported = QStringLiteral("Ich kann die Projektinformationen nicht exportieren!");
    std::unique_ptr<maker::MYSERVER> held;
    const struct {
        const char* what;
        std::function<void()> meanwhile;
        QString told;
        QStringList tree; // after the box
    } cases[] = {
        {"deleted elsewhere", [&] { deleteElsewhere(QStringLiteral("Nord")); },
         notExported + QStringLiteral("\r\nDas Projekt Nord ist nicht mehr in der Projektliste."), {"Süd"}},
        {"renamed elsewhere", [&] { renameElsewhere(QStringLiteral("Nord"), QStringLiteral("Nordneu")); },
         notExported + QStringLiteral("\r\nDas Projekt Nord ist nicht mehr in der Projektliste."), {"Nordneu", "Süd"}},
        {"held elsewhere", [&] { held = holdRecord(QStringLiteral("Nord")); }, core::RECORDLOCKEDTEXT(notExported, kTable),
         {"Nord", "Süd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PROJEKTEXPLORER* e = openExplorer();
        ASSERT_TRUE(e);
        press(e, QStringLiteral("Nord"));
        c.meanwhile();
        ui::TestResponder ui;
        ui.expectSaveFile(kExport, QStringLiteral("C:\\EXPORT\\Nord.PED"));
        ui.expectMessage(kExport, c.told);
        const WaitsTold waits;
        const QString line = held ? QStringLiteral("an einem anderen Arbeitsplatz gesperrt: ") + kTable
                                  : QStringLiteral("Projekt Nord nicht mehr in der Projektliste: ") + kTable;
        const qsizetype before = loggedTimes(line);
        e->EXPORTCURRENTPROJECT();
        EXPECT_EQ(loggedTimes(line), before + 1) << logLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(waits.count(), held ? 1 : 0);
        EXPECT_FALSE(QFileInfo::exists(host("EXPORT/Nord.PED")));
        EXPECT_EQ(treeProjects(e), c.tree);
        if (held) {
            held.reset();
            ui.expectSaveFile(kExport, QStringLiteral("C:\\EXPORT\\Nord.PED"));
            ui.expectMessageContaining(kExport, QStringLiteral("Ich habe die Datei C:\\EXPORT\\Nord.PED erstellt."));
            e->EXPORTCURRENTPROJECT();
            EXPECT_TRUE(QFileInfo::exists(host("EXPORT/Nord.PED")));
        }
        EXPECT_EQ(ui.failures(), QStringList());
        e->ENDWINDOW();
        flush();
        nordAgain();
    }
}

// ---- the explorer's import in a hold it met itself -------------------------------------------------

// An import that met another workstation's hold of the index while it wrote: the explorer knows
// the hold, so a second import during it says so at once instead of waiting the bound again; once
// it is free the import writes the project once.
TEST_F(ChangedElsewhereTest, ASecondImportInTheHoldTheFirstMetSaysItAtOnce)
{
    writePed(QStringLiteral("C:\\EXPORT\\Sperre.PED"), {project(QStringLiteral("Importiert"), QStringLiteral("C:\\EXPORT\\"))});
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    auto hold = std::make_unique<HeldLock>(host("PLANUNG/DBK/PROJEKTE.CDX"), xbase::CdxFile::kLockOffset);
    ASSERT_TRUE(hold->held());
    const QString cannot = QStringLiteral("Ich kann die Daten nicht importieren!");
    ui::TestResponder ui;
    ui.expectOpenFile(kImport, QStringLiteral("C:\\EXPORT\\Sperre.PED"));
    ui.expectMessage(kImport, core::LOCKEDTEXT(cannot + QStringLiteral("\r\nDas Projekt Importiert konnte nicht gespeichert werden."), kIndex));
    WaitsTold waits;
    e->IMPORTPROJECTS();
    EXPECT_EQ(waits.count(), 1);

    waits.reset();
    ui.expectOpenFile(kImport, QStringLiteral("C:\\EXPORT\\Sperre.PED"));
    ui.expectMessage(kImport, core::LOCKEDTEXT(cannot, kIndex));
    QElapsedTimer clock;
    clock.start();
    e->IMPORTPROJECTS();
    EXPECT_EQ(waits.count(), 0);
    EXPECT_LT(clock.elapsed(), kBoundMs);

    hold.reset();
    ui.expectOpenFile(kImport, QStringLiteral("C:\\EXPORT\\Sperre.PED"));
    e->IMPORTPROJECTS();
    EXPECT_EQ(storedProjects(), (QStringList{"Nord", "Süd", "Importiert"}));
    EXPECT_TRUE(treeProjects(e).contains(QStringLiteral("Importiert")));
    EXPECT_EQ(ui.failures(), QStringList());
}

// ---- a write the system refuses --------------------------------------------------------------------

// "Fertig" and the import whose record the system refuses to write (no permission): the box says
// what was not done, why, and which file; nothing stays behind, and the same command works once
// the file can be written.
TEST_F(ChangedElsewhereTest, AWriteTheSystemRefusesIsSaidWithItsReasonAndTheFile)
{
    const QString why = QStringLiteral("Die Datei kann nicht geschrieben werden (keine Berechtigung).\r\nDatei: ") + kTable;
    const QString table = host("PLANUNG/DBK/PROJEKTE.DBF");
    writePed(QStringLiteral("C:\\EXPORT\\Neu.PED"), {project(QStringLiteral("Importiert"), QStringLiteral("C:\\EXPORT\\"))});
    QPointer<WDTAPROJEKTNEU> wizard;
    const struct {
        const char* what;
        QString title;
        QString outcome;
        QString made;
        std::function<void(ui::TestResponder&)> prepare;
        std::function<void(ui::TestResponder&)> act;
    } cases[] = {
        {"Fertig", QStringLiteral("Neues Projekt"), QStringLiteral("Ich konnte das Projekt Immerda nicht anlegen!"),
         QStringLiteral("Immerda"),
         [&](ui::TestResponder&) {
             main->DATEIPROJEKTNEU();
             wizard = main->findChild<WDTAPROJEKTNEU*>();
             ASSERT_TRUE(wizard);
             wizard->setSLE_NEU(QStringLiteral("Immerda"));
             for (int page = 1; page <= 7; ++page)
                 wizard->PB_WEITER();
         },
         [&](ui::TestResponder&) { wizard->PB_FERTIG(); }},
        {"import", kImport,
         QStringLiteral("Ich kann die Daten nicht importieren!\r\nDas Projekt Importiert konnte nicht gespeichert werden."),
         QStringLiteral("Importiert"), [&](ui::TestResponder&) {},
         [&](ui::TestResponder& ui) {
             PROJEKTEXPLORER* e = openExplorer();
             ASSERT_TRUE(e);
             ui.expectOpenFile(kImport, QStringLiteral("C:\\EXPORT\\Neu.PED"));
             e->IMPORTPROJECTS();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::TestResponder ui;
        c.prepare(ui);
        const QStringList before = storedProjects();
        ui.expectMessage(c.title, c.outcome + QStringLiteral("\r\n") + why);
        {
            // the counter's new number first, then the project's record
            const test::RefusedWrites refused("flush:record", 1, table, EPERM);
            c.act(ui);
            EXPECT_TRUE(refused.came());
        }
        EXPECT_EQ(storedProjects(), before);
        EXPECT_TRUE(logged(QStringLiteral("Write error")));
        if (QString(c.what) == QLatin1String("Fertig")) {
            EXPECT_FALSE(vfs::isDirectory(drawingsOf(c.made))) << "no folder left of a project not made";
        }
        // the same command again, the file writable
        c.act(ui);
        EXPECT_EQ(storedProjects().count(c.made), 1);
        EXPECT_EQ(ui.failures(), QStringList());
    }
}

// An import stopped by a write error after it added projects: those stay, and the box says how
// many, besides the one not saved and why.
TEST_F(ChangedElsewhereTest, AnImportStoppedPartWaySaysWhatItImportedBefore)
{
    const QString why = QStringLiteral("Die Datei kann nicht geschrieben werden (keine Berechtigung).\r\nDatei: ") + kTable;
    writePed(QStringLiteral("C:\\EXPORT\\Drei.PED"),
             {project(QStringLiteral("Eins"), QStringLiteral("C:\\EXPORT\\")), project(QStringLiteral("Zwei"), QStringLiteral("C:\\EXPORT\\")),
              project(QStringLiteral("Drei"), QStringLiteral("C:\\EXPORT\\"))});
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    ui.expectOpenFile(kImport, QStringLiteral("C:\\EXPORT\\Drei.PED"));
    ui.expectMessage(kImport, QStringLiteral("Ich kann die Daten nicht importieren!\r\nDas Projekt Drei konnte nicht gespeichert "
                                             "werden.\r\nDie 2 Projekte davor habe ich importiert.\r\n")
                                  + why);
    {
        // a counter's number and a project's record for each of the two before, the third's number
        const test::RefusedWrites refused("flush:record", 5, host("PLANUNG/DBK/PROJEKTE.DBF"), EPERM);
        e->IMPORTPROJECTS();
        EXPECT_TRUE(refused.came());
    }
    EXPECT_EQ(storedProjects(), (QStringList{"Nord", "Süd", "Eins", "Zwei"}));
    EXPECT_EQ(ui.failures(), QStringList());
}

// ---- the information page -----------------------------------------------------------------------

// A description saved after another workstation renamed the project is no rename: with the record
// held there it waits one bound and says whose lock stopped it (and logs it); once free it saves
// the description, keeps the other's name, says the rename, and the window shows the stored name
// in its title and its field. A name the planner did not change stays as stored, also when the
// field was written with the name shown before.
TEST_F(ChangedElsewhereTest, ADescriptionSavedAfterARenameElsewhereKeepsTheStoredNameAndShowsIt)
{
    ui::TestResponder ui;
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"));
    QPointer<shell::WDTAPM> window = windowOf(QStringLiteral("Nord"));
    ASSERT_TRUE(window);
    shell::TAB_INFO* page = window->infoPage();
    const auto field = [page](const char* name) {
        QWidget* w = page->control(QString::fromLatin1(name));
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        if (auto* e = qobject_cast<QPlainTextEdit*>(w))
            return e->toPlainText();
        return QString();
    };
    renameElsewhere(QStringLiteral("Nord"), QStringLiteral("Nordneu"));
    auto held = holdRecord(QStringLiteral("Nordneu"));
    ui.setControl(page, QStringLiteral("INFO"), QStringLiteral("Beschreibung"));
    ui.expectMessage(kInfo, core::RECORDLOCKEDTEXT(QStringLiteral("Ich habe die Änderungen nicht gespeichert."), kTable));
    const WaitsTold waits;
    QElapsedTimer clock;
    clock.start();
    page->PB_CHANGEINFO();
    EXPECT_EQ(waits.count(), 1);
    EXPECT_LT(clock.elapsed(), 2 * kBoundMs);
    EXPECT_TRUE(logged(QStringLiteral("Projektinformationen")));
    EXPECT_EQ(stored(QStringLiteral("Nordneu"), "INFO"), QString());
    EXPECT_TRUE(page->control(QStringLiteral("PB_CHANGEINFO"))->isEnabled());

    held.reset();
    ui.expectMessage(kInfo, QStringLiteral("Das Projekt >Nord< wurde inzwischen an einem anderen Arbeitsplatz in >Nordneu< "
                                           "umbenannt.\r\nIch habe die Änderungen gespeichert."));
    page->PB_CHANGEINFO();
    EXPECT_EQ(storedProjects(), (QStringList{"Nordneu", "Süd"}));
    EXPECT_EQ(stored(QStringLiteral("Nordneu"), "INFO"), QStringLiteral("Beschreibung"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nordneu"));
    EXPECT_EQ(field("P_NAME"), QStringLiteral("Nordneu"));
    EXPECT_EQ(windowOf(QStringLiteral("Nordneu")), window);

    // renamed once more there; here the name field is written with the name it shows
    renameElsewhere(QStringLiteral("Nordneu"), QStringLiteral("Nord Mitte"));
    ui.setControl(page, QStringLiteral("P_NAME"), QStringLiteral("Nordneu"));
    ui.setControl(page, QStringLiteral("INFO"), QStringLiteral("Zwei"));
    ui.expectMessageContaining(kInfo, QStringLiteral("in >Nord Mitte< umbenannt."));
    page->PB_CHANGEINFO();
    EXPECT_EQ(storedProjects(), (QStringList{"Nord Mitte", "Süd"}));
    EXPECT_EQ(stored(QStringLiteral("Nord Mitte"), "INFO"), QStringLiteral("Zwei"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nord Mitte"));
    EXPECT_EQ(field("P_NAME"), QStringLiteral("Nord Mitte"));

    // the planner's own rename still is one, under the lock that settles the name
    ui.setControl(page, QStringLiteral("P_NAME"), QStringLiteral("Nord Ost"));
    page->PB_CHANGEINFO();
    EXPECT_EQ(storedProjects(), (QStringList{"Nord Ost", "Süd"}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nord Ost"));
    EXPECT_EQ(ui.failures(), QStringList());
}

// ---- the drawing notes --------------------------------------------------------------------------

// A note whose record another workstation deleted (blanked or only marked) is not written into
// it: the box says so, and the field shows what the table holds. A note whose record is held
// there is said with the file and kept in the field; it is saved once the lock is free.
TEST_F(ChangedElsewhereTest, ADrawingNoteWhoseRecordWentOrIsHeldElsewhereIsSaid)
{
    touch("PROJEKTE/Nord/CAD/A.DWG");
    maker::RegistryWrite(QStringLiteral("CU"), core::kRegistryKey + QStringLiteral("\\Projektmanager\\TabZeichnung"),
                         QStringLiteral("Detailinfo"), 2);
    ui::TestResponder ui;
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"), QStringLiteral("Zeichnungen"));
    shell::WDTAPM* w = windowOf(QStringLiteral("Nord"));
    ASSERT_TRUE(w);
    w->TAB_PROJEKTE()->SELECTTAB(QStringLiteral("ZEICHNUNGEN"));
    auto* page = qobject_cast<shell::TAB_ZEICHN*>(w->page(QStringLiteral("ZEICHNUNGEN")));
    ASSERT_TRUE(page);
    auto* note = page->control<QPlainTextEdit>(QStringLiteral("ZINFO"));
    const QString notSaved = QStringLiteral("Ich habe die Notiz zur Zeichnung A.DWG nicht gespeichert.");
    const auto noteTexts = [] {
        QStringList out;
        maker::DBZEICHN t;
        t.SETORDER(0);
        for (t.GOTOP(); !t.EOF_(); t.SKIP(1))
            out << t.FIELDGET(QStringLiteral("ZINFO")).toString();
        return out;
    };
    for (const bool blanked : {true, false}) {
        SCOPED_TRACE(blanked ? "deleted and blanked" : "marked deleted");
        page->SELECTFILE(QStringLiteral("A.DWG"));
        ASSERT_FALSE(note->isReadOnly());
        note->setPlainText(QStringLiteral("Nicht mehr da"));
        {
            maker::DBZEICHN other;
            ASSERT_TRUE(other.GOTO(page->notesTable()->RECNO()));
            ASSERT_TRUE(blanked ? other.DELETE() : other.DELETERECORD());
        }
        ui.expectMessage(QStringLiteral("Zeichnungsinformation"),
                         core::RECORDGONETEXT(notSaved, page->notesTable()->FULLPATH()));
        const QString line = QStringLiteral("Datensatz %1 an einem anderen Arbeitsplatz gelöscht: ").arg(page->notesTable()->RECNO())
                             + page->notesTable()->FULLPATH() + QStringLiteral(" (");
        const qsizetype before = loggedTimes(line);
        page->SAVENOTE();
        EXPECT_FALSE(noteTexts().contains(QStringLiteral("Nicht mehr da")));
        EXPECT_EQ(note->toPlainText(), QString()) << "the field shows the note as stored";
        EXPECT_EQ(loggedTimes(line), before + 1) << logLines().join(QLatin1Char('\n')).toStdString();
    }

    page->SELECTFILE(QStringLiteral("A.DWG"));
    note->setPlainText(QStringLiteral("Gehalten"));
    std::unique_ptr<maker::DBZEICHN> holder = std::make_unique<maker::DBZEICHN>();
    ASSERT_TRUE(holder->RLOCK(page->notesTable()->RECNO()));
    ui.expectMessageContaining(QStringLiteral("Zeichnungsinformation"), notSaved + QStringLiteral("\r\nDer Datensatz in der Datei "));
    page->SAVENOTE();
    EXPECT_EQ(note->toPlainText(), QStringLiteral("Gehalten"));
    EXPECT_FALSE(noteTexts().contains(QStringLiteral("Gehalten")));
    holder.reset();
    page->SAVENOTE();
    EXPECT_TRUE(noteTexts().contains(QStringLiteral("Gehalten")));
    EXPECT_EQ(ui.failures(), QStringList());
}

} // namespace
} // namespace orbi::test
