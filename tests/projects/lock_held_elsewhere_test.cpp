// The planner's actions while another workstation holds the project table's index lock (a
// workstation that stopped while it wrote): each ends within the lock wait's bound with the lock
// box that names the file and says what did not happen, writes nothing, and once the lock is free
// the same action done again writes once. The explorer clicked meanwhile keeps showing what it
// knows.
#include "projects_fixture.h"

#include "projects/pm_wdta_vo.h"
#include "projects/projectnames.h"
#include "projects/projektexplorer.h"
#include "projects/projektneu.h"

#include "core/lockbox.h"
#include "core/oleerror.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/fileio.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

namespace orbi::test {
namespace {

using shell::PROJEKTEXPLORER;
using shell::WDTAPROJEKTNEU;

constexpr int kBoundMs = 600;
// What a loaded machine may add to the bound (the lock box itself is answered at once).
constexpr int kSlackMs = 4000;
const QString kIndex = QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.CDX");

enum class Action { Fertig, Rename, Import };

struct LockedCase {
    const char* name;
    Action action;
    const char* title;   // of the lock box
    const char* outcome; // what it says did not happen
    const char* written; // the project the action writes once the lock is free
};

void PrintTo(const LockedCase& c, std::ostream* out) { *out << c.name; }

class LockHeldElsewhereTest : public ProjectsTest, public ::testing::WithParamInterface<LockedCase> {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        // The table classes report to the program's error handler, as in the program.
        overrides().set(maker::MYSERVER::errorHandler(), [](const xbase::Error& e, const QString& operation) {
            core::raiseError(core::tableErrorObject(e, QStringLiteral("DBFCDX"), operation));
        });
        core::setErrorHandler(&core::STANDARDERRORHANDLER);
        xbase::setLockWaitLimit(std::chrono::milliseconds(kBoundMs));
        overrides().onEnd([] { xbase::setLockWaitLimit(xbase::kDefaultLockWait); });
        addProject(QStringLiteral("Nord"));
        addProject(QStringLiteral("Süd"));
    }

    // Another workstation takes the write lock of the project index and keeps it, as one does that
    // stopped in the middle of writing it.
    void holdIndex()
    {
        m_holder.open(host("PLANUNG/DBK/PROJEKTE.CDX"), xbase::File::Mode::ReadWrite);
        ASSERT_TRUE(m_holder.lockRange(xbase::CdxFile::kLockOffset, 1, true));
    }
    void releaseIndex() { m_holder.close(); }

    PROJEKTEXPLORER* openExplorer()
    {
        main->DATEIPROJEKTEXPLORER();
        return qobject_cast<PROJEKTEXPLORER*>(main->projectChooser());
    }

    // The action up to the step that writes (the wizard on its last page, the new name typed, the
    // export file there), then the step itself.
    void prepare(Action action, ui::TestResponder& ui)
    {
        switch (action) {
        case Action::Fertig:
            main->DATEIPROJEKTNEU();
            m_wizard = main->findChild<WDTAPROJEKTNEU*>();
            ASSERT_TRUE(m_wizard);
            m_wizard->setSLE_NEU(QStringLiteral("Sperrprobe"));
            for (int page = 1; page <= 7; ++page)
                m_wizard->PB_WEITER();
            ASSERT_EQ(m_wizard->step(), 8);
            break;
        case Action::Rename:
            main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"));
            m_info = windowOf(QStringLiteral("Nord"))->infoPage();
            ASSERT_TRUE(m_info);
            ui.setControl(m_info, QStringLiteral("P_NAME"), QStringLiteral("Nord Neu"));
            break;
        case Action::Import:
            writePed(QStringLiteral("C:\\EXPORT\\Sperre.PED"), {project(QStringLiteral("Importiert"), QStringLiteral("C:\\EXPORT\\"))});
            m_explorer = openExplorer();
            ASSERT_TRUE(m_explorer);
            break;
        }
    }
    void act(Action action, ui::TestResponder& ui)
    {
        switch (action) {
        case Action::Fertig:
            m_wizard->PB_FERTIG();
            break;
        case Action::Rename:
            m_info->PB_CHANGEINFO();
            break;
        case Action::Import:
            ui.expectOpenFile(QStringLiteral("Projektinformationen importieren"), QStringLiteral("C:\\EXPORT\\Sperre.PED"));
            m_explorer->IMPORTPROJECTS();
            break;
        }
    }

    xbase::File m_holder;
    QPointer<WDTAPROJEKTNEU> m_wizard;
    QPointer<shell::TAB_INFO> m_info;
    QPointer<PROJEKTEXPLORER> m_explorer;
};

TEST_P(LockHeldElsewhereTest, TheActionEndsWithinTheBoundInTheLockBoxWritesNothingAndOnceTheLockIsFreeWritesOnce)
{
    const LockedCase c = GetParam();
    ui::TestResponder ui;
    prepare(c.action, ui);
    if (HasFatalFailure())
        return;
    const QStringList before = storedProjects();
    holdIndex();
    ui.expectMessage(QString::fromUtf8(c.title), core::LOCKEDTEXT(QString::fromUtf8(c.outcome), kIndex));
    QElapsedTimer clock;
    clock.start();
    act(c.action, ui);
    EXPECT_LT(clock.elapsed(), kBoundMs + kSlackMs);
    EXPECT_EQ(ui.pendingDescription(), QString());
    releaseIndex();
    EXPECT_EQ(storedProjects(), before);

    // The same step again, the lock free: the project is written once.
    act(c.action, ui);
    flush();
    EXPECT_EQ(storedProjects().filter(QString::fromUtf8(c.written)), QStringList{QString::fromUtf8(c.written)});
    EXPECT_EQ(ui.failures(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, LockHeldElsewhereTest,
    ::testing::Values(
        LockedCase{"Fertig", Action::Fertig, "Neues Projekt", "Ich konnte das Projekt Sperrprobe nicht anlegen!", "Sperrprobe"},
        LockedCase{"Rename", Action::Rename, "Projektinformationen", "Ich habe die Änderungen nicht gespeichert.", "Nord Neu"},
        LockedCase{"Import", Action::Import, "Projektinformationen importieren",
                   "Ich kann die Daten nicht importieren!\r\nDas Projekt Importiert konnte nicht gespeichert werden.",
                   "Importiert"}),
    [](const auto& info) { return std::string(info.param.name); });

using ExplorerLockTest = LockHeldElsewhereTest;

// A click in the explorer's tree while the table cannot be read: one box within the bound, the
// tree keeps its projects, and the list shows them, never "Noch keine Projekte".
TEST_F(ExplorerLockTest, AClickDuringTheHoldEndsInOneBoxAndTheExplorerShowsWhatItKnows)
{
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    QTreeWidgetItem* root = e->treeItem(QStringLiteral("PROJEKT"));
    ASSERT_EQ(root->childCount(), 2);
    // Another workstation adds a project and stops in its next change: the pages the explorer
    // has read are older than the index, which can be read again only under its lock.
    addProject(QStringLiteral("West"));
    holdIndex();
    ui.expectMessage(QStringLiteral("Projekt-Explorer"),
                     core::LOCKEDTEXT(QStringLiteral("Ich kann die Projektliste gerade nicht lesen."), kIndex));
    QElapsedTimer clock;
    clock.start();
    QTreeWidgetItem* sued = root->child(1);
    const QRect place = e->tree()->visualItemRect(sued);
    QTest::mouseClick(e->tree()->viewport(), Qt::LeftButton, {}, place.center());
    EXPECT_LT(clock.elapsed(), kBoundMs + kSlackMs);
    EXPECT_EQ(e->selectedProject(), QStringLiteral("Süd"));
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);

    // The root while the table is still held: its list is the tree's projects; a rebuild of the
    // tree keeps them.
    ui.expectMessage(QStringLiteral("Projekt-Explorer"),
                     core::LOCKEDTEXT(QStringLiteral("Ich kann die Projektliste gerade nicht lesen."), kIndex));
    e->tree()->setCurrentItem(e->treeItem(QStringLiteral("PROJEKT")));
    QStringList listed;
    for (int i = 0; i < e->list()->topLevelItemCount(); ++i)
        listed << e->list()->topLevelItem(i)->text(0);
    EXPECT_EQ(listed, (QStringList{"Nord", "Süd"}));
    ui.expectMessage(QStringLiteral("Projekt-Explorer"),
                     core::LOCKEDTEXT(QStringLiteral("Ich kann die Projektliste gerade nicht lesen."), kIndex));
    e->BUILDTREEVIEWITEMS();
    EXPECT_EQ(e->treeItem(QStringLiteral("PROJEKT"))->childCount(), 2);

    // Free again: the list reads the table, the other workstation's project too.
    releaseIndex();
    e->BUILDLISTVIEWITEMS(QStringLiteral("ROOT"));
    EXPECT_EQ(e->list()->topLevelItemCount(), 3);
    EXPECT_EQ(ui.failures(), QStringList());
}

// A refresh at the explorer's tick that meets the lock: one box, the tree as it was; the change
// is taken in at a later tick once the lock is free, without another box and without a wait at
// the ticks in between. The same for this program's own new project, whose quick insertion met
// the lock.
TEST_F(ExplorerLockTest, ARefreshTheLockStoppedIsTakenInQuietlyOnceTheLockIsFree)
{
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    const auto projects = [e] { return e->treeItem(QStringLiteral("PROJEKT"))->childCount(); };
    ASSERT_EQ(projects(), 2);
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "a project of this program" : "a project of another workstation");
        const QString name = own ? QStringLiteral("Ost") : QStringLiteral("West");
        addProject(name);
        holdIndex();
        if (own)
            main->PROJEKTADDED(name);
        else
            main->setPROJEKTCHANGED(true);
        ui.expectMessage(QStringLiteral("Projekt-Explorer"),
                         core::LOCKEDTEXT(QStringLiteral("Ich kann die Projektliste gerade nicht lesen."), kIndex));
        e->TIMERTICK();
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), own ? 2 : 1);
        EXPECT_EQ(projects(), own ? 3 : 2);
        // the ticks while the lock is held: no box, no wait, the tree as it was
        QElapsedTimer clock;
        clock.start();
        e->TIMERTICK();
        e->TIMERTICK();
        EXPECT_LT(clock.elapsed(), kBoundMs);
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), own ? 2 : 1);
        EXPECT_EQ(projects(), own ? 3 : 2);
        // free again: the next tick takes the project in, once
        releaseIndex();
        e->TIMERTICK();
        EXPECT_EQ(projects(), own ? 4 : 3);
        EXPECT_TRUE(e->treeItem(QStringLiteral("PROJEKT")));
        e->TIMERTICK();
        EXPECT_EQ(projects(), own ? 4 : 3);
    }
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 2);
    EXPECT_EQ(ui.failures(), QStringList());
}

} // namespace
} // namespace orbi::test
