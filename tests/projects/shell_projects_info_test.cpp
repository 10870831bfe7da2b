// The project window's information page: its bound fields, the two save buttons, the directory
// commands and the renaming of a project.
#include "projects_fixture.h"

#include "projects/pm_tab.h"
#include "projects/projectnames.h"
#include "projects/pm_wdta_vo.h"
#include "projects/tab_zeichn.h"

#include "core/lockbox.h"

#include "maker_ui/wdlgauswahl.h"
#include "platform/ui/controls.h"
#include "platform/ui/listview.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>

#include <functional>
#include <thread>

namespace orbi::test {
namespace {

using shell::TAB_INFO;
using shell::WDTAPM;

// Opens "Nord" in a project window before every test; "Süd" exists only in the table, as the other
// project. The helpers look at two places: text() and on() read what the page shows, stored()
// reads the project table through a handle of its own. A pending edit therefore shows up as text()
// and stored() disagreeing, and a save as both agreeing.
class ProjectInfoTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        addProject(QStringLiteral("Nord"), true, core::COMPUTERNAME(), QStringLiteral("Alt"));
        addProject(QStringLiteral("Süd"));
        // This responder covers only the opening and ends with SetUp; the tests make their own and
        // queue the answers they need on it. A failed ASSERT here keeps the test body from
        // running, so the tests may use window and page without a check.
        ui::TestResponder ui;
        main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"));
        window = windowOf(QStringLiteral("Nord"));
        ASSERT_TRUE(window);
        page = window->infoPage();
        ASSERT_TRUE(page);
    }
    // Reads a control by name whichever of the two edit kinds it is. A name that matches neither
    // kind gives an empty string instead of a failure, so an expected empty text proves little on
    // its own.
    QString text(const char* name) const
    {
        QWidget* w = page->control(QString::fromLatin1(name));
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        if (auto* e = qobject_cast<QPlainTextEdit*>(w))
            return e->toPlainText();
        return {};
    }
    // The name has to belong to a control of the page, because the pointer is used without a
    // check.
    bool on(const char* name) const { return page->control(QString::fromLatin1(name))->isEnabled(); }
    // Opens the table anew on each call, so it sees what was written and not what the window still
    // holds. The project is looked up by its name: after a rename it must be asked for under the
    // new one. A project that isn't found and an empty field both give an empty string.
    QString stored(const QString& project, const char* field) const
    {
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, true);
        return core::FINDPROJECT(t, project) ? t.FIELDGET(QString::fromLatin1(field)).toString().trimmed() : QString();
    }
    // QPointer turns null when Qt destroys the object. The tests rely on this: after a close,
    // EXPECT_FALSE(window) means the window is really gone and not merely hidden.
    QPointer<WDTAPM> window;
    QPointer<TAB_INFO> page;
};

// INFO belongs to PB_CHANGEINFO, the name and the directories to PB_CHANGE. An edit switches on
// only the button of its own group, and saving or discarding switches it off again.
TEST_F(ProjectInfoTest, TheEditsSwitchTheSaveButtonOfTheirGroup)
{
    EXPECT_EQ(text("P_NAME"), QStringLiteral("Nord"));
    EXPECT_EQ(text("Z_PFAD"), QStringLiteral("C:\\PROJEKTE\\Nord\\CAD\\"));
    EXPECT_EQ(text("K_PFAD"), QStringLiteral("C:\\PROJEKTE\\Nord\\TABELLEN\\"));
    EXPECT_EQ(text("LASTWRITE"), QStringLiteral("04.05.2020"));
    EXPECT_EQ(text("INFO"), QStringLiteral("Alt"));
    // The paths can't be typed, only set through the folder and drive commands, whereas the name
    // is open to typing. That is why the tests change a path through PBSUCHEZ_PFAD and its like,
    // and a name through setControl.
    EXPECT_TRUE(page->control<QLineEdit>(QStringLiteral("Z_PFAD"))->isReadOnly());
    EXPECT_TRUE(page->control<QLineEdit>(QStringLiteral("FIRSTWRITE"))->isReadOnly());
    EXPECT_FALSE(page->control<QLineEdit>(QStringLiteral("P_NAME"))->isReadOnly());
    EXPECT_FALSE(on("PB_CHANGE"));
    EXPECT_FALSE(on("PB_CHANGEINFO"));

    ui::TestResponder ui;
    ui.setControl(page, QStringLiteral("INFO"), QStringLiteral("Neu beschrieben"));
    EXPECT_TRUE(on("PB_CHANGEINFO"));
    EXPECT_FALSE(on("PB_CHANGE"));
    page->PB_CHANGEINFO();
    EXPECT_FALSE(on("PB_CHANGEINFO"));
    EXPECT_EQ(stored(QStringLiteral("Nord"), "INFO"), QStringLiteral("Neu beschrieben"));

    // The name belongs to the directories' group; "No" discards the edits.
    ui.setControl(page, QStringLiteral("P_NAME"), QStringLiteral("Nord 2"));
    EXPECT_TRUE(on("PB_CHANGE"));
    EXPECT_FALSE(on("PB_CHANGEINFO"));
    // Answers are queued before the call that asks for them, because PB_CHANGE shows its box and
    // waits for the reply before it returns. After "No" the field holds the saved name again, the
    // button is off and the table is unchanged.
    ui.expectMessageContaining(QStringLiteral("Projektänderungen"), QStringLiteral("Wollen Sie die Änderungen trotzdem "
                                                                                   "speichern?"),
                               ui::id::NO);
    page->PB_CHANGE();
    EXPECT_EQ(text("P_NAME"), QStringLiteral("Nord"));
    EXPECT_FALSE(on("PB_CHANGE"));
    EXPECT_EQ(storedProjects(), (QStringList{"Nord", "Süd"}));
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).last().boxType, 36u);
}

// Follows one folder through its three states: cancelled, chosen but pending, and saved. Choosing
// alone never touches the table; the old path is still stored until PB_CHANGE has been confirmed.
TEST_F(ProjectInfoTest, AChosenDirectoryIsPendingUntilSavedAndMayCloseTheProject)
{
    ui::TestResponder ui;
    // std::nullopt stands for a cancelled folder dialog. The path and the button have to stay as
    // they were, since a cancelled choice is no edit.
    ui.expectFolder(QStringLiteral("Bitte Verzeichnis wählen"), std::nullopt);
    page->PBSUCHEZ_PFAD();
    EXPECT_EQ(text("Z_PFAD"), QStringLiteral("C:\\PROJEKTE\\Nord\\CAD\\"));
    EXPECT_FALSE(on("PB_CHANGE"));

    ui.expectFolder(QStringLiteral("Bitte Verzeichnis wählen"), host("NEU/CAD"));
    page->PBSUCHEZ_PFAD();
    // Shown as chosen, kept with its backslash, saved only by "S&peichern".
    EXPECT_EQ(text("Z_PFAD"), QStringLiteral("C:\\NEU\\CAD"));
    EXPECT_EQ(page->Z_PFAD().toString().trimmed(), QStringLiteral("C:\\NEU\\CAD\\"));
    EXPECT_TRUE(on("PB_CHANGE"));
    EXPECT_EQ(stored(QStringLiteral("Nord"), "Z_PFAD"), QStringLiteral("C:\\PROJEKTE\\Nord\\CAD\\"));

    // Two questions in a fixed order: first whether to save at all, then whether to close the
    // project. The second "Yes" takes the window away. PB_CHANGE runs inside the page that is
    // about to go, so the window pointer is checked only after flush().
    ui.expectMessageContaining(QStringLiteral("Projektänderungen"), QStringLiteral("trotzdem speichern?"), ui::id::YES);
    ui.expectMessageContaining(QStringLiteral("Projektänderungen"), QStringLiteral("Soll ich das Projekt jetzt schliessen?"),
                               ui::id::YES);
    page->PB_CHANGE();
    flush();
    EXPECT_EQ(stored(QStringLiteral("Nord"), "Z_PFAD"), QStringLiteral("C:\\NEU\\CAD\\"));
    EXPECT_FALSE(window);
    EXPECT_TRUE(main->openProjectList().isEmpty());
}

// Unlike the folder button of a single field, these two commands write to the table at once,
// without PB_CHANGE. Each step starts from the paths the step before it left behind, so the order
// matters: drive C to F, then the folder ARCHIV on C, then the root of F as base.
TEST_F(ProjectInfoTest, DriveAndFolderCommandsRewriteAllSixDirectories)
{
    const QTemporaryDir other;
    vfs::setDrive('F', other.path());
    ui::TestResponder ui;
    // Only the first two entries are compared, which leaves room for further drives behind them.
    // Adding F must not change the current drive either.
    EXPECT_EQ(shell::ALLDRIVES().mid(0, 2), (QStringList{"C:", "F:"}));
    EXPECT_EQ(vfs::currentDrive(), QLatin1Char('C'));

    ui.expectDialog(QStringLiteral("Neues Laufwerk wählen"), [](QDialog* d) { d->reject(); });
    page->PBCHANGEDRIVE();
    EXPECT_EQ(stored(QStringLiteral("Nord"), "R_PFAD"), QStringLiteral("C:\\PROJEKTE\\Nord\\CAD\\"));

    // An ASSERT inside this handler leaves only the handler, not the test. If the cast failed, the
    // dialog would not be answered here and the checks after PBCHANGEDRIVE would report it too.
    ui.expectDialog(QStringLiteral("Neues Laufwerk wählen"), [&](QDialog* dialog) {
        auto* d = qobject_cast<maker::WDLGAUSWAHL*>(dialog);
        ASSERT_TRUE(d);
        EXPECT_TRUE(ui.setControl(d, QStringLiteral("LVAUSWAHL"), QStringLiteral("F:")));
        EXPECT_TRUE(ui.clickButton(d, QStringLiteral("PB_OK")));
    });
    page->PBCHANGEDRIVE();
    EXPECT_EQ(stored(QStringLiteral("Nord"), "S_PFAD"), QStringLiteral("F:\\PROJEKTE\\Nord\\SACHDAT\\"));
    EXPECT_EQ(stored(QStringLiteral("Nord"), "M_PFAD"), QStringLiteral("F:\\PROJEKTE\\Nord\\MULTIMEDIA\\"));
    EXPECT_EQ(text("K_PFAD"), QStringLiteral("F:\\PROJEKTE\\Nord\\TABELLEN\\"));

    // A directory that is a drive root only keeps its value.
    page->setM_PFAD(QStringLiteral("F:\\"));
    ui.expectFolder(QStringLiteral("Bitte Verzeichnis wählen"), host("ARCHIV"));
    page->PBCHANGEDIR();
    EXPECT_EQ(stored(QStringLiteral("Nord"), "Z_PFAD"), QStringLiteral("C:\\ARCHIV\\Nord\\CAD\\"));
    EXPECT_EQ(stored(QStringLiteral("Nord"), "T_PFAD"), QStringLiteral("C:\\ARCHIV\\Nord\\TEXTE\\"));
    EXPECT_EQ(stored(QStringLiteral("Nord"), "M_PFAD"), QStringLiteral("F:\\"));
    EXPECT_EQ(text("Z_PFAD"), QStringLiteral("C:\\ARCHIV\\Nord\\CAD\\"));
    // A drive root as the new base keeps one backslash.
    ui.expectFolder(QStringLiteral("Bitte Verzeichnis wählen"), other.path());
    page->PBCHANGEDIR();
    EXPECT_EQ(stored(QStringLiteral("Nord"), "Z_PFAD"), QStringLiteral("F:\\Nord\\CAD\\"));
    ui.expectFolder(QStringLiteral("Bitte Verzeichnis wählen"), std::nullopt);
    page->PBCHANGEDIR();
    EXPECT_EQ(stored(QStringLiteral("Nord"), "Z_PFAD"), QStringLiteral("F:\\Nord\\CAD\\"));
}

// Two names count as the same project when they differ only in upper and lower case, in ü against
// ue, in blank against underscore, or in a blank in front. A rename to such a name of another
// project is refused, while a new spelling of the project's own name goes through.
TEST_F(ProjectInfoTest, ARenameToAnotherSpellingOfAnotherProjectsNameIsRefused)
{
    // The added projects come behind "Nord" in the table. The open project is therefore the first
    // entry of storedProjects(), and mid(1) holds the others, which no rename may touch.
    addProject(QStringLiteral("Am Mühlbach"));
    addProject(QStringLiteral(" Am Weiher")); // from outside data, with a blank in front
    const QStringList before = storedProjects();
    ui::TestResponder ui;
    // The rows build on each other. The sixth makes the project "Am Mühlbach 2", so that
    // "AM_MUEHLBACH_2" in the seventh is another spelling of its own name; the last row brings
    // back "Nord". Reordering them changes what they test.
    const struct {
        const char* typed;
        const char* stored; // nullptr: refused
    } cases[] = {
        {"Am Muehlbach", nullptr}, {"AM_MUEHLBACH", nullptr}, {"am mühlbach", nullptr},
        {"am_weiher", nullptr},    {"SUED", nullptr},         {"Am Mühlbach 2", "Am Mühlbach 2"},
        // another spelling of the project's own name is no other project
        {"AM_MUEHLBACH_2", "AM_MUEHLBACH_2"}, {"Nord", "Nord"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The title is taken before typing and serves as the old name. After a refusal both the
        // title and the first record must still carry it; after a rename both must carry the typed
        // spelling unchanged.
        const QString title = window->windowTitle();
        ui.setControl(page, QStringLiteral("P_NAME"), QString::fromUtf8(c.typed));
        if (!c.stored)
            ui.expectMessage(QStringLiteral("Projekt umbenennen"),
                             QStringLiteral("Das Projekt >") + QString::fromUtf8(c.typed)
                                 + QStringLiteral("< existiert bereits! Bitte geben Sie einen anderen Projektnamen ein!"));
        // PB_CHANGEINFO saves the name as well, without the directories' question that PB_CHANGE
        // asks first. It is called directly, so it does not matter that typing a name leaves its
        // button off.
        page->PB_CHANGEINFO();
        // An empty description means that the queued refusal box really came. Without this check,
        // a rename refused in silence would pass.
        EXPECT_EQ(ui.pendingDescription(), QString());
        EXPECT_EQ(storedProjects().mid(1), before.mid(1));
        EXPECT_EQ(storedProjects().first(), c.stored ? QString::fromUtf8(c.stored) : title);
        EXPECT_EQ(window->windowTitle(), c.stored ? QString::fromUtf8(c.stored) : title);
        // The table's lock is given back either way.
        xbase::OpenOptions o;
        o.shared = true;
        // A second handle gets the file lock only if the rename has released its own. A lock left
        // behind after a refusal would block other workstations as well as the next row.
        EXPECT_TRUE(xbase::Table::open(host("PLANUNG/DBK/PROJEKTE.DBF"), o)->lockFile());
        if (!c.stored)
            ui.setControl(page, QStringLiteral("P_NAME"), title);
    }
    EXPECT_EQ(ui.failures(), QStringList());
}

// Checking the name before taking the lock is not enough, since another station can write it
// during the wait. The name is free when it is typed here and taken by the time the lock is
// granted, so only a check made under the lock finds it.
TEST_F(ProjectInfoTest, ARenameWaitsForTheTableAndLooksAgainUnderItsLock)
{
    // Another workstation holds the project table and writes the name in another spelling while
    // the rename waits for it.
    xbase::OpenOptions o;
    o.shared = true;
    auto other = xbase::Table::open(host("PLANUNG/DBK/PROJEKTE.DBF"), o);
    ASSERT_TRUE(other->lockFile());
    // The thread holds the lock for 300 ms so that the rename below runs into it and has to wait.
    // The record is committed before the unlock; the other way round, the rename could get the
    // lock and look before the new name is there.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->append(false);
        other->fieldPut(u"P_NR", 9001);
        other->fieldPut(u"P_NAME", QStringLiteral("AM_MUEHLBACH"));
        other->commit();
        other->unlock();
    });
    ui::TestResponder ui;
    ui.setControl(page, QStringLiteral("P_NAME"), QStringLiteral("Am Mühlbach"));
    ui.expectMessage(QStringLiteral("Projekt umbenennen"),
                     QStringLiteral("Das Projekt >Am Mühlbach< existiert bereits! Bitte geben Sie einen anderen Projektnamen ein!"));
    page->PB_CHANGEINFO();
    // The thread uses the handle "other" by reference. It has to be finished before the table is
    // compared and before this thread locks the same handle again below.
    writer.join();
    EXPECT_EQ(storedProjects(), (QStringList{"Nord", "Süd", "AM_MUEHLBACH"}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nord"));

    // A table that stays locked: the rename gives up, says whose lock stopped it and keeps the
    // edit.
    xbase::setLockWaitLimit(std::chrono::milliseconds(300));
    ASSERT_TRUE(other->lockFile());
    ui.setControl(page, QStringLiteral("P_NAME"), QStringLiteral("Nord Neu"));
    ui.expectMessage(QStringLiteral("Projektinformationen"),
                     core::LOCKEDTEXT(QStringLiteral("Ich habe die Änderungen nicht gespeichert."),
                                      QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.DBF")));
    page->PB_CHANGEINFO();
    EXPECT_EQ(storedProjects().first(), QStringLiteral("Nord"));
    other->unlock();
    // Nothing is typed again between the two calls. That this save writes "Nord Neu" shows that
    // the refused one kept the name pending on the page.
    page->PB_CHANGEINFO();
    EXPECT_EQ(storedProjects().first(), QStringLiteral("Nord Neu"));
    xbase::setLockWaitLimit(xbase::kDefaultLockWait);
    EXPECT_EQ(ui.failures(), QStringList());
}

// A rename has to reach every place that knows the project by name: the table, the window title,
// the list of open projects, the active document and the recent list. One of them left on the old
// name would make the project look closed or open it twice.
TEST_F(ProjectInfoTest, ARenamedProjectKeepsTheBookkeepingAndTheRecentListRight)
{
    // "NORD" is a second spelling of the open project. The rename has to replace both entries
    // where they stand, and "Süd" and the empty places keep their positions.
    setRecent({"Nord", "Süd", "NORD", "", ""});
    ui::TestResponder ui;
    // A blank name and the name of another project are refused; nothing is saved.
    ui.setControl(page, QStringLiteral("P_NAME"), QStringLiteral("  "));
    ui.expectMessage(QStringLiteral("Projekt umbenennen"), QStringLiteral("Der Projektname darf nicht leer sein!"));
    page->PB_CHANGEINFO();
    ui.setControl(page, QStringLiteral("P_NAME"), QStringLiteral("süd"));
    ui.expectMessage(QStringLiteral("Projekt umbenennen"),
                     QStringLiteral("Das Projekt >süd< existiert bereits! Bitte geben Sie einen anderen Projektnamen ein!"));
    page->PB_CHANGEINFO();
    EXPECT_EQ(storedProjects(), (QStringList{"Nord", "Süd"}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nord"));

    ui.setControl(page, QStringLiteral("P_NAME"), QStringLiteral("Nord Neu"));
    page->PB_CHANGEINFO();
    EXPECT_EQ(storedProjects(), (QStringList{"Nord Neu", "Süd"}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nord Neu"));
    EXPECT_EQ(main->openProjectList().first().name, QStringLiteral("Nord Neu"));
    // The bookkeeping uses two forms of the name. The window's key is in capitals with an
    // underscore for the blank, NORD_NEU; the active document and ISOPENPROJEKT use capitals with
    // the blank kept, NORD NEU.
    EXPECT_EQ(main->projectKeyOf(window), QStringLiteral("NORD_NEU"));
    EXPECT_EQ(main->ACTIVEDOCUMENTNAME(), QStringLiteral("NORD NEU"));
    EXPECT_EQ(main->ACTIVEDOCUMENT(), window);
    EXPECT_TRUE(main->ISOPENPROJEKT(QStringLiteral("NORD NEU")));
    EXPECT_FALSE(main->ISOPENPROJEKT(QStringLiteral("NORD")));
    EXPECT_EQ(recent(), (QStringList{"Nord Neu", "Süd", "Nord Neu", "", ""}));
    EXPECT_TRUE(main->PROJEKTCHANGED());

    // Reopening by the new name finds the open window; closing leaves no entry behind.
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord Neu"));
    EXPECT_EQ(main->openProjectList().size(), 1);
    // The close works with the new name as well. If an entry still stood under the old one, it
    // would stay in one of these lists after the window has gone.
    closeProjectWindow(window);
    EXPECT_TRUE(main->openProjectList().isEmpty());
    EXPECT_TRUE(main->OPENPROJECTS().isEmpty());
    EXPECT_EQ(main->ACTIVEDOCUMENTNAME(), QString());
}

// The close asks first and then depends on the save: Cancel and a refused save keep the window
// open with its edits, "No" closes without writing, and "Yes" closes once the record is saved.
TEST_F(ProjectInfoTest, ClosingWithUnsavedEditsAsksWhetherToSaveThem)
{
    const QString question = QStringLiteral("Soll ich die geänderten Daten des Projektes >Nord< speichern?");
    // The rows share one table, so the one that really saves comes last; before it, the stored
    // description has to remain "Alt". The first three leave the window open for the next row, the
    // fourth closes it.
    const struct {
        const char* name; // typed into the name field
        int answer;
        const char* refusal; // the box a refused save shows, or nullptr
        bool open;           // the window is still open afterwards
        const char* info;    // the description the table holds then
    } cases[] = {
        {"Nord", ui::id::CANCEL, nullptr, true, "Alt"},
        {"", ui::id::YES, "Der Projektname darf nicht leer sein!", true, "Alt"},
        {"Süd", ui::id::YES, "Das Projekt >Süd< existiert bereits!", true, "Alt"},
        {"Nord", ui::id::NO, nullptr, false, "Alt"},
        {"Nord", ui::id::YES, nullptr, false, "neu getippt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.answer));
        // Needed after the "No" row, which closed the window. The project is read afresh from the
        // table, so the discarded description is gone and the edit is typed again below.
        if (!window) {
            ui::TestResponder ui;
            main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"));
            window = windowOf(QStringLiteral("Nord"));
            ASSERT_TRUE(window);
            page = window->infoPage();
        }
        ui::TestResponder ui;
        ui.setControl(page, QStringLiteral("P_NAME"), QString::fromUtf8(c.name));
        ui.setControl(page, QStringLiteral("INFO"), QStringLiteral("neu getippt"));
        // The question names the project by its stored name, >Nord<, even when the name field is
        // empty or says "Süd" at that moment.
        ui.expectMessage(QStringLiteral("Projektinformationen"), question, c.answer);
        if (c.refusal)
            ui.expectMessageContaining(QStringLiteral("Projekt umbenennen"), QString::fromUtf8(c.refusal));
        closeProjectWindow(window);
        EXPECT_EQ(bool(window), c.open);
        EXPECT_EQ(stored(QStringLiteral("Nord"), "INFO"), QString::fromUtf8(c.info));
        EXPECT_EQ(storedProjects(), (QStringList{"Nord", "Süd"}));
        if (window) {
            EXPECT_EQ(text("INFO"), QStringLiteral("neu getippt")) << "the edits stay with the open window";
            // Puts the name back so that a refused one isn't carried into the next row. The
            // description may stay, as each row types the same one.
            ui.setControl(page, QStringLiteral("P_NAME"), QStringLiteral("Nord"));
        } else {
            EXPECT_TRUE(main->openProjectList().isEmpty());
        }
    }
    // Without an edit nothing is asked.
    ui::TestResponder ui;
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"));
    window = windowOf(QStringLiteral("Nord"));
    ASSERT_TRUE(window);
    closeProjectWindow(window);
    EXPECT_FALSE(window);
}

// Another workstation deletes a project while its window is open here: its own handle on the
// table, as another process has. The record number.
int deleteElsewhere(const QString& name)
{
    // EXPECT is used because gtest's ASSERT macros don't work in a function that returns a value.
    // The check on recno in the next condition therefore guards the delete itself: with 0, no
    // record was found and nothing is deleted. Callers keep the number, as a deleted project can
    // no longer be reached through its name.
    maker::MYSERVER other(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false);
    const int recno = core::FINDPROJECT(other, name);
    EXPECT_GT(recno, 0);
    EXPECT_TRUE(recno > 0 && other.DELETERECORD());
    return recno;
}

// The record as it lies on disk: deleted or not, name, description, drawings folder.
QStringList recordAt(int recno)
{
    // A deleted record in a DBF file is only marked and keeps its place and contents, so GOTO by
    // number still reaches it. The description is returned untrimmed, unlike the name and the
    // path, so that even a change in its blanks shows in a comparison.
    maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, true);
    t.GOTO(recno);
    return {t.DELETED() ? QStringLiteral("gelöscht") : QStringLiteral("da"), t.FIELDGET(QStringLiteral("P_NAME")).toString().trimmed(),
            t.FIELDGET(QStringLiteral("INFO")).toString(), t.FIELDGET(QStringLiteral("Z_PFAD")).toString().trimmed()};
}

// Begins with the closing "<" of the quoted name. Callers put "Das Projekt >" and the name in
// front of it.
const QString kDeletedElsewhere = QStringLiteral("< wurde inzwischen an einem anderen Arbeitsplatz gelöscht!\r\n"
                                                 "Ich habe die Änderungen nicht gespeichert.");

// Every command of the page that saves the record is refused with the box and writes nothing;
// the page then shows the record as it was (the paths "Laufwerk" and "Verzeichnis" made, a typed
// name, description or chosen folder are dropped) with both save buttons off, and a close asks
// nothing more. Closing with "Ja" shows the box and the window goes.
TEST_F(ProjectInfoTest, AProjectDeletedElsewhereTakesNoSaveAndStaysDeleted)
{
    const QTemporaryDir other;
    vfs::setDrive('Z', other.path());
    const int recno = deleteElsewhere(QStringLiteral("Nord"));
    const QStringList before = recordAt(recno);
    ASSERT_EQ(before.first(), QStringLiteral("gelöscht"));
    // Reads the eight fields in a fixed order so that the whole page can be compared at once.
    // Position 2 is Z_PFAD, which the ASSERT below uses to make sure that real texts were read and
    // not empty ones.
    const auto shown = [&] {
        QStringList texts;
        for (const char* field : {"P_NAME", "INFO", "Z_PFAD", "R_PFAD", "S_PFAD", "T_PFAD", "K_PFAD", "M_PFAD"})
            texts << text(field);
        return texts;
    };
    const QStringList shownBefore = shown();
    ASSERT_EQ(shownBefore.value(2), QStringLiteral("C:\\PROJEKTE\\Nord\\CAD\\"));

    // The dialog handler keeps a reference to the responder and runs later, during the command.
    // The responder passed in has to live until then, which the loop ensures by creating it before
    // both calls.
    const auto drive = [&](ui::TestResponder& ui, const char* letter) {
        ui.expectDialog(QStringLiteral("Neues Laufwerk wählen"), [&ui, letter](QDialog* d) {
            EXPECT_TRUE(ui.setControl(d, QStringLiteral("LVAUSWAHL"), QString::fromLatin1(letter)));
            EXPECT_TRUE(ui.clickButton(d, QStringLiteral("PB_OK")));
        });
    };
    const auto saveDirectories = [](ui::TestResponder& ui) {
        ui.expectMessageContaining(QStringLiteral("Projektänderungen"), QStringLiteral("trotzdem speichern?"), ui::id::YES);
    };
    // "before" makes the edit and queues the answers, "run" gives the command that saves. A chosen
    // folder needs PBSUCHEZ_PFAD already in "before", because it is only pending until PB_CHANGE;
    // "Verzeichnis" and "Laufwerk" save on their own and need just their dialog answered.
    const struct {
        const char* what;
        std::function<void(ui::TestResponder&)> before; // the edit and the questions before the save
        std::function<void()> run;
    } saves[] = {
        {"Sp&eichern",
         [&](ui::TestResponder& ui) { ui.setControl(page, QStringLiteral("INFO"), QStringLiteral("Neue Beschreibung")); },
         [&] { page->PB_CHANGEINFO(); }},
        {"S&peichern with a name",
         [&](ui::TestResponder& ui) {
             ui.setControl(page, QStringLiteral("P_NAME"), QStringLiteral("Nord Neu"));
             saveDirectories(ui);
         },
         [&] { page->PB_CHANGE(); }},
        {"S&peichern with a chosen folder",
         [&](ui::TestResponder& ui) {
             ui.expectFolder(QStringLiteral("Bitte Verzeichnis wählen"), host("NEU/CAD"));
             page->PBSUCHEZ_PFAD();
             saveDirectories(ui);
         },
         [&] { page->PB_CHANGE(); }},
        {"Verzeichnis",
         [&](ui::TestResponder& ui) { ui.expectFolder(QStringLiteral("Bitte Verzeichnis wählen"), host("ARCHIV")); },
         [&] { page->PBCHANGEDIR(); }},
        {"Laufwerk", [&](ui::TestResponder& ui) { drive(ui, "Z:"); }, [&] { page->PBCHANGEDRIVE(); }},
        {"Laufwerk after a typed description",
         [&](ui::TestResponder& ui) {
             ui.setControl(page, QStringLiteral("INFO"), QStringLiteral("Vorher getippt"));
             drive(ui, "Z:");
         },
         [&] { page->PBCHANGEDRIVE(); }},
    };
    // All rows work on the same window and the same deleted record. Each must leave the page as it
    // found it, otherwise the comparison with shownBefore fails in the following row too.
    for (const auto& c : saves) {
        SCOPED_TRACE(c.what);
        ui::TestResponder ui;
        c.before(ui);
        ui.expectMessage(QStringLiteral("Projektinformationen"), QStringLiteral("Das Projekt >Nord") + kDeletedElsewhere);
        // the box's refusal line in the log
        const QString line = QStringLiteral("Projekt Nord an einem anderen Arbeitsplatz gelöscht: C:\\PLANUNG\\DBK\\PROJEKTE.DBF (");
        // The log grows from row to row, so the matching lines are counted before and after the
        // command. Exactly one more is expected: a missing line and a double one both fail. The
        // text searched for stops at the bracket, so what follows there is not compared.
        const qsizetype logged = logLines().filter(line).size();
        c.run();
        EXPECT_EQ(logLines().filter(line).size(), logged + 1) << logLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(recordAt(recno), before);
        EXPECT_EQ(storedProjects(), QStringList{QStringLiteral("Süd")});
        EXPECT_EQ(shown(), shownBefore);
        EXPECT_FALSE(on("PB_CHANGE"));
        EXPECT_FALSE(on("PB_CHANGEINFO"));
        EXPECT_FALSE(window->projectServer()->CHANGED()) << "nothing is left to be saved on closing";
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Nord"));
    }

    // Closing with an edit: "Ja", the box, and the window goes without a save.
    ui::TestResponder ui;
    ui.setControl(page, QStringLiteral("INFO"), QStringLiteral("Beim Schließen"));
    ui.expectMessage(QStringLiteral("Projektinformationen"),
                     QStringLiteral("Soll ich die geänderten Daten des Projektes >Nord< speichern?"), ui::id::YES);
    ui.expectMessage(QStringLiteral("Projektinformationen"), QStringLiteral("Das Projekt >Nord") + kDeletedElsewhere);
    closeProjectWindow(window);
    EXPECT_FALSE(window);
    EXPECT_TRUE(main->openProjectList().isEmpty());
    EXPECT_EQ(recordAt(recno), before);
    // Two boxes in all, the save question and the refusal. A third would mean that the close asked
    // again after the save had been turned down.
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 2);
}

// "Laufwerk" and "Verzeichnis" save at once: a save the table refuses (the record is locked at
// another workstation) leaves the paths as the record holds them, on the page and in the window's
// record, so the command can simply be given again; a description typed before stays pending.
TEST_F(ProjectInfoTest, ADirectoryCommandWhoseSaveIsRefusedLeavesThePathsAsTheyWere)
{
    const QTemporaryDir other;
    vfs::setDrive('F', other.path());
    // the box names the file whose record another workstation holds
    const QString locked = core::RECORDLOCKEDTEXT(QStringLiteral("Ich habe die Änderungen nicht gespeichert."),
                                                  QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.DBF"));
    // This handle plays the other workstation and keeps its record lock through both rows. Reading
    // stays possible meanwhile, which is why stored() can check the table inside the loop.
    maker::MYSERVER elsewhere(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false);
    const int recno = core::FINDPROJECT(elsewhere, QStringLiteral("Nord"));
    ASSERT_GT(recno, 0);
    ASSERT_TRUE(elsewhere.RLOCK(recno));
    const struct {
        const char* what;
        const char* typed; // a description typed before, or nullptr
        std::function<void(ui::TestResponder&)> answer;
        std::function<void()> run;
    } cases[] = {
        {"Laufwerk", nullptr,
         [](ui::TestResponder& ui) {
             ui.expectDialog(QStringLiteral("Neues Laufwerk wählen"), [&ui](QDialog* d) {
                 EXPECT_TRUE(ui.setControl(d, QStringLiteral("LVAUSWAHL"), QStringLiteral("F:")));
                 EXPECT_TRUE(ui.clickButton(d, QStringLiteral("PB_OK")));
             });
         },
         [&] { page->PBCHANGEDRIVE(); }},
        {"Verzeichnis after a typed description", "Vorher getippt",
         [&](ui::TestResponder& ui) { ui.expectFolder(QStringLiteral("Bitte Verzeichnis wählen"), host("ARCHIV")); },
         [&] { page->PBCHANGEDIR(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::TestResponder ui;
        if (c.typed)
            ui.setControl(page, QStringLiteral("INFO"), QString::fromUtf8(c.typed));
        // The dialog's answer is queued ahead of the refusal box, since the command first asks for
        // the drive or folder and only then tries to save.
        c.answer(ui);
        ui.expectMessage(QStringLiteral("Projektinformationen"), locked);
        c.run();
        for (const char* field : {"Z_PFAD", "M_PFAD"}) {
            EXPECT_TRUE(text(field).startsWith(QStringLiteral("C:\\PROJEKTE\\Nord\\"))) << field;
            EXPECT_TRUE(stored(QStringLiteral("Nord"), field).startsWith(QStringLiteral("C:\\PROJEKTE\\Nord\\"))) << field;
            // Compares the value held behind the page with the text it shows. If only the text
            // were put back, the refused path would still be pending and would be written by the
            // next save, such as the one for the description.
            EXPECT_EQ(page->property(field).toString().trimmed(), text(field)) << field;
        }
        // A refused directory command alone leaves nothing to save. With a description typed
        // before it, the record must still count as changed, otherwise a close would drop the text
        // without asking.
        EXPECT_EQ(window->projectServer()->CHANGED(), c.typed != nullptr);
        if (c.typed) {
            EXPECT_EQ(text("INFO"), QString::fromUtf8(c.typed));
            EXPECT_TRUE(on("PB_CHANGEINFO"));
        }
    }
    // Once the lock is gone the typed description saves, with the paths as they were.
    elsewhere.UNLOCK();
    ui::TestResponder ui;
    page->PB_CHANGEINFO();
    EXPECT_EQ(stored(QStringLiteral("Nord"), "INFO"), QStringLiteral("Vorher getippt"));
    EXPECT_EQ(stored(QStringLiteral("Nord"), "Z_PFAD"), QStringLiteral("C:\\PROJEKTE\\Nord\\CAD\\"));
}

// The program ends after the refusal, whichever way it is ended: the planner answers "Ja" to the
// save question of a project window whose project was deleted elsewhere, hears why nothing was
// saved, and the window and then the program close (the explorer too), with nothing written.
TEST_F(ProjectInfoTest, AQuitGoesOnAfterTheRefusedSaveIntoAProjectDeletedElsewhere)
{
    ui::TestResponder none;
    // The window from SetUp is closed first, so that the save question in each round can come only
    // from the project window opened there.
    closeProjectWindow(window);
    const struct {
        const char* project;
        bool explorer; // the project explorer is open as well
        std::function<void(ui::TestResponder&)> questions; // the road's own boxes before the save question
        std::function<void()> road;
    } roads[] = {
        {"Beenden", true, [](ui::TestResponder&) {}, [&] { main->AUSIS(); }},
        {"Hauptfenster", false, [](ui::TestResponder&) {}, [&] { main->close(); }},
        {"Reorganisation", false,
         [](ui::TestResponder& ui) {
             ui.expectMessageContaining(QStringLiteral("Datenreorganisation"),
                                        QStringLiteral("Wollen Sie die Reorganisation jetzt durchführen?"), ui::id::YES);
             ui.expectMessage(QStringLiteral("Datenreorganisation"),
                              QStringLiteral("Reorganisation abgeschlossen, das Programm wird beendet!"));
         },
         [&] { main->EXTRASREORGANISATION(); }},
    };
    // Each road ends the program, so every round needs a new one. The shut-down leaves OINI()
    // empty and the globals are set up again where that has happened; they must be there before
    // the new main window is built. The project takes the road's label as its name, which keeps
    // the rounds apart in the shared table.
    for (const auto& c : roads) {
        SCOPED_TRACE(c.project);
        const QString name = QString::fromLatin1(c.project);
        if (!core::OINI())
            core::INITGLOBALS();
        main = std::make_unique<shell::MYSHELLWINDOW>();
        main->resize(1000, 700);
        main->show();
        addProject(name, true, core::COMPUTERNAME(), QStringLiteral("Alt"));
        {
            ui::TestResponder open;
            main->DATEIPROJEKTBEARBEITEN(name);
            if (c.explorer)
                main->DATEIPROJEKTEXPLORER();
        }
        QPointer<WDTAPM> projectWindow = windowOf(name);
        ASSERT_TRUE(projectWindow);
        QPointer<QWidget> explorer = main->projectChooser();
        EXPECT_EQ(bool(explorer), c.explorer);
        ui::TestResponder ui;
        // The edit is typed while the record still exists, and only then is the project deleted
        // elsewhere. This is what makes the close ask about saving and then run into the refusal.
        ui.setControl(projectWindow->infoPage(), QStringLiteral("INFO"), QStringLiteral("Nicht gespeichert"));
        const int recno = deleteElsewhere(name);
        const QStringList before = recordAt(recno);

        // The queue follows the order on screen: the road's own boxes, the save question, the
        // refusal. For "Reorganisation" even the message that the program is ending comes before
        // the save question, since the windows are closed only after it.
        c.questions(ui);
        ui.expectMessage(QStringLiteral("Projektinformationen"),
                         QStringLiteral("Soll ich die geänderten Daten des Projektes >") + name + QStringLiteral("< speichern?"),
                         ui::id::YES);
        ui.expectMessage(QStringLiteral("Projektinformationen"), QStringLiteral("Das Projekt >") + name + kDeletedElsewhere);
        c.road();
        // Lets the closing finish before the QPointers are checked. The project window, the
        // explorer and the main window all have to be gone, and OINI() has to be empty, before the
        // quit counts as complete.
        flush();
        EXPECT_TRUE(ui.pending().isEmpty()) << ui.pendingDescription().toStdString();
        EXPECT_FALSE(projectWindow);
        EXPECT_FALSE(explorer);
        EXPECT_FALSE(main->isVisible()) << "the program did not end";
        EXPECT_FALSE(core::OINI()) << "the shut-down did not run";
        EXPECT_EQ(recordAt(recno), before);
        EXPECT_EQ(before.value(2), QStringLiteral("Alt"));
    }
}

// The tabs take the room of a large window but never shrink below their design; a window that is
// too small gets scroll bars instead. The design size is measured before the first change and is
// the yardstick for all rows.
TEST_F(ProjectInfoTest, TheTabsUseTheRoomOfTheWindowAndASmallWindowScrolls)
{
    auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    ASSERT_TRUE(frame);
    main->resize(1600, 1000);
    main->show();
    QApplication::processEvents();
    const QSize design = window->size();
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("SCROLLINGFORM"));
    ASSERT_TRUE(scroll);
    QTabWidget* tabs = window->TAB_PROJEKTE();
    // Maximising comes a second time after the small size, because scroll bars and widths left
    // over from it would show only then. The frame is set to normal before it is resized, so that
    // the half size applies to an ordinary window.
    const struct {
        const char* how;
        std::function<void()> size;
        bool scrolls;
    } cases[] = {
        {"maximised", [&] { frame->showMaximized(); }, false},
        {"small", [&] { frame->showNormal(); frame->resize(design / 2); }, true},
        {"maximised again", [&] { frame->showMaximized(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.size();
        QApplication::processEvents();
        EXPECT_EQ(scroll->horizontalScrollBar()->isVisible() || scroll->verticalScrollBar()->isVisible(), c.scrolls);
        if (c.scrolls) {
            EXPECT_GE(tabs->width(), design.width() - 20) << "the pages keep their size";
        } else {
            EXPECT_GT(tabs->width(), design.width() + 100);
            // The tabs fill the window except for a margin of 1 to 19 pixels. The last tab has to
            // end within the tab bar, otherwise Qt would add arrows to scroll through the tabs.
            EXPECT_GT(window->width() - tabs->width(), 0);
            EXPECT_LT(window->width() - tabs->width(), 20);
            EXPECT_LE(tabs->tabBar()->tabRect(tabs->count() - 1).right(), tabs->tabBar()->width()) << "no scroll arrows";
        }
    }
}

// A path longer than its field shows its start, the drive and the project folder, whoever put it
// there; the whole path is the field's tool tip. A path that fits needs no tool tip.
TEST_F(ProjectInfoTest, TheDirectoryFieldsShowTheStartOfALongPathAndTheWholePathAsToolTip)
{
    const QString name = QStringLiteral("Bebauungsplan Nr. 117 Gewerbegebiet An der Autobahnauffahrt Nord-Ost");
    addProject(name);
    ui::TestResponder ui;
    main->resize(1000, 700);
    main->show();
    main->DATEIPROJEKTBEARBEITEN(name);
    WDTAPM* longOne = windowOf(name);
    ASSERT_TRUE(longOne);
    TAB_INFO* info = longOne->infoPage();
    QApplication::processEvents();
    const auto fieldOf = [](TAB_INFO* p, const char* field) { return p->control<QLineEdit>(QString::fromLatin1(field)); };
    // A line edit scrolls to keep its cursor in sight, so a cursor at 0 means that the start of
    // the path is visible. The width check makes sure that the path really is too long; for a
    // short one the cursor would prove nothing.
    const auto shownFromStart = [](QLineEdit* edit) {
        return edit->cursorPosition() == 0 && edit->fontMetrics().horizontalAdvance(edit->text()) > edit->width();
    };
    for (const char* field : {"Z_PFAD", "R_PFAD", "S_PFAD", "T_PFAD", "K_PFAD", "M_PFAD"}) {
        SCOPED_TRACE(field);
        QLineEdit* edit = fieldOf(info, field);
        ASSERT_TRUE(edit);
        EXPECT_TRUE(edit->text().startsWith(QStringLiteral("C:\\PROJEKTE\\Bebauungsplan")));
        EXPECT_TRUE(shownFromStart(edit)) << "cursor at " << edit->cursorPosition();
        EXPECT_EQ(ui::cutTextToolTip(edit), edit->text());
    }
    // The mouse resting on a field shows it.
    {
        QLineEdit* edit = fieldOf(info, "T_PFAD");
        // The help event is sent straight to the field, with the position in its own and in screen
        // coordinates, so the test needn't wait for a resting mouse. The tool tip is shared by the
        // whole application and is hidden again afterwards.
        const QPoint inside = edit->rect().center();
        QHelpEvent help(QEvent::ToolTip, inside, edit->mapToGlobal(inside));
        QApplication::sendEvent(edit, &help);
        EXPECT_EQ(QToolTip::text(), edit->text());
        QToolTip::hideText();
    }
    // A folder chosen with "..." shows its start as well.
    const QString chosen = QStringLiteral("PROJEKTE/") + name + QStringLiteral("/Filme und Fotos der Ortsbegehung");
    QDir().mkpath(host(chosen));
    ui.expectFolder(QStringLiteral("Bitte Verzeichnis wählen"), host(chosen));
    info->PBSUCHEM_PFAD();
    EXPECT_TRUE(fieldOf(info, "M_PFAD")->text().endsWith(QStringLiteral("Ortsbegehung")));
    EXPECT_TRUE(shownFromStart(fieldOf(info, "M_PFAD")));
    // The short paths of the other project fit: no tool tip.
    EXPECT_EQ(ui::cutTextToolTip(fieldOf(page, "Z_PFAD")), QString());
}

// The pages of a maximised project window use its room: the directory fields and the file lists
// widen, the buttons keep to the right edge, and everything comes back when it is restored.
TEST_F(ProjectInfoTest, ThePagesGrowWithTheWindowAndComeBackWhenItIsRestored)
{
    // The window from SetUp was opened before these pages were registered. It is closed and the
    // project opened again so that the new window has the ZEICHNUNGEN and RASTER tabs the rows
    // below select.
    shell::REGISTERDRAWINGSPAGE();
    shell::REGISTERFILEPAGES();
    ui::TestResponder ui;
    closeProjectWindow(window);
    main->resize(1600, 1000);
    main->show();
    main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"));
    window = windowOf(QStringLiteral("Nord"));
    ASSERT_TRUE(window);
    auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    ASSERT_TRUE(frame);
    QApplication::processEvents();
    const struct {
        const char* tab;
        const char* view;   // grows with the page
        const char* button; // keeps its place at the view's right end
        bool taller;        // the view also takes the extra height
        bool atEdge;        // the button keeps to the page's right edge
    } cases[] = {
        {"TAB_INFO", "Z_PFAD", "PBSUCHEZ_PFAD", false, false},
        {"TAB_INFO", "INFO", "PB_CHANGEINFO", true, true},
        {"ZEICHNUNGEN", "LV_DATEIEN", "PB_NEU", true, true},
        {"ZEICHNUNGEN", "ZINFO", "RB_DETAIL", true, true},
        {"RASTER", "LV_DATEIEN", "PB_NEU", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab + std::string(" ") + c.view);
        // Each row starts from the restored window, and the tab is selected before anything is
        // measured. The geometry taken then is the design that the maximised page is compared with
        // and that has to come back exactly.
        frame->showNormal();
        ASSERT_TRUE(window->TAB_PROJEKTE()->SELECTTAB(QString::fromLatin1(c.tab)));
        QApplication::processEvents();
        QWidget* page = window->TAB_PROJEKTE()->currentWidget();
        ASSERT_TRUE(page);
        QWidget* view = ui::findControl(page, QString::fromLatin1(c.view));
        QWidget* button = ui::findControl(page, QString::fromLatin1(c.button));
        ASSERT_TRUE(view && button);
        const QRect designView = view->geometry();
        const QRect designButton = button->geometry();

        frame->showMaximized();
        QApplication::processEvents();
        // Estimates the room gained: the page's width less the button's right end in the design
        // and a margin of 40. A button ending at 560 on a page 1000 wide gives 400, and the view
        // must then grow by more than 133. The + 1 is there because QRect::right() is the last
        // pixel inside the rectangle.
        const int wider = page->width() - (designButton.right() + 1) - 40;
        ASSERT_GT(wider, 200) << "the maximised page is not much wider than its design";
        if (QLatin1String(c.view) != QLatin1String("ZINFO")) {
            EXPECT_GT(view->width(), designView.width() + wider / 3);
        }
        // Works in both directions: a view marked as taller has to gain more than 100 pixels in
        // height, and the single-line Z_PFAD must not. ZINFO is left out of the width check above
        // but is held to this one.
        EXPECT_EQ(view->height() > designView.height() + 100, c.taller);
        // The distance between the right ends of button and view must be the same as in the
        // design, so the button moves along as the view widens. Only the rows marked atEdge also
        // have to stay within 40 pixels of the page's edge.
        EXPECT_EQ(button->geometry().right() - view->geometry().right(), designButton.right() - designView.right());
        if (c.atEdge) {
            EXPECT_LT(page->width() - (button->geometry().right() + 1), 40);
        }

        frame->showNormal();
        QApplication::processEvents();
        EXPECT_EQ(view->geometry(), designView);
        EXPECT_EQ(button->geometry(), designButton);
    }
}

} // namespace
} // namespace orbi::test
