// The planner's actions while another workstation holds the project table's index lock (a
// workstation that stopped while it wrote): each ends within the lock wait's bound with the lock
// box that names the file and says what did not happen, writes nothing and leaves the index file
// as it was (never built anew for the lock), and once the lock is free the same action done
// again writes once, into the index every handle uses. The explorer clicked meanwhile keeps
// showing what it knows.
#include "projects_fixture.h"

#include "held_lock.h"

#include "projects/pm_wdta_vo.h"
#include "projects/projectnames.h"
#include "projects/projektexplorer.h"
#include "projects/projektneu.h"

#include "core/Reorganisation.h"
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

constexpr int kBoundMs = 3000;
const QString kIndex = QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.CDX");
const QString kReorganisation = QStringLiteral("Datenreorganisation");

enum class Action { Fertig, Rename, RenameAfterAChange, RenameAndDirectories, Import, Check, Counter, Explorer, OpenProject, Reorganisation, ReorganisationAlone };

struct LockedCase {
    const char* name;
    Action action;
    const char* index;   // the index file another workstation holds, in the work directory
    const char* title;   // of the lock box
    const char* outcome; // what it says did not happen
    const char* written; // the project the action writes once the lock is free (none: a later one)
};

void PrintTo(const LockedCase& c, std::ostream* out) { *out << c.name; }

// The names of the live projects, read from the table file alone (its index is the one held).
QStringList liveProjects(const QString& table)
{
    xbase::OpenOptions o;
    o.readOnly = true;
    o.openProductionIndex = false;
    const std::unique_ptr<xbase::Table> t = xbase::Table::open(table, o);
    QStringList names;
    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        if (!t->deleted())
            names << t->fieldGet(u"P_NAME").toString().trimmed();
    }
    return names;
}

class LockHeldTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        // The table classes report to the program's error handler, as in the program.
        overrides().set(maker::MYSERVER::errorHandler(), &core::RAISETABLEERROR);
        core::setErrorHandler(&core::STANDARDERRORHANDLER);
        xbase::setLockWaitLimit(std::chrono::milliseconds(kBoundMs));
        overrides().onEnd([] { xbase::setLockWaitLimit(xbase::kDefaultLockWait); });
        addProject(QStringLiteral("Nord"));
        addProject(QStringLiteral("Süd"));
    }

    QString indexHost(const char* index) const { return host(QStringLiteral("PLANUNG/DBK/") + QString::fromLatin1(index)); }

    // Another workstation takes the write lock of an index file and keeps it, as one does that
    // stopped in the middle of writing it.
    void holdIndex(const char* index = "PROJEKTE.CDX")
    {
        m_holder = std::make_unique<HeldLock>(indexHost(index), xbase::CdxFile::kLockOffset);
        ASSERT_TRUE(m_holder->held());
    }
    void releaseIndex() { m_holder.reset(); }

    PROJEKTEXPLORER* openExplorer()
    {
        main->DATEIPROJEKTEXPLORER();
        return qobject_cast<PROJEKTEXPLORER*>(main->projectChooser());
    }

    // The action up to the step that meets the lock (the wizard on its last page, the new name
    // typed, the export file there), then the step itself.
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
        case Action::RenameAfterAChange:
        case Action::RenameAndDirectories:
            main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"));
            m_info = windowOf(QStringLiteral("Nord"))->infoPage();
            ASSERT_TRUE(m_info);
            ui.setControl(m_info, QStringLiteral("P_NAME"), QStringLiteral("Nord Neu"));
            // another workstation adds a project: what the page's table read of the index is old
            if (action == Action::RenameAfterAChange)
                addProject(QStringLiteral("West"));
            break;
        case Action::Import:
            writePed(QStringLiteral("C:\\EXPORT\\Sperre.PED"), {project(QStringLiteral("Importiert"), QStringLiteral("C:\\EXPORT\\"))});
            m_explorer = openExplorer();
            ASSERT_TRUE(m_explorer);
            break;
        case Action::Reorganisation:
            // the explorer holds the project table open, as in the program; the index of a table
            // nobody holds is erased
            m_explorer = openExplorer();
            ASSERT_TRUE(m_explorer);
            touch("PLANUNG/DBK/ALT.NTX");
            break;
        case Action::ReorganisationAlone:
            // nobody of this program holds the project table: its index goes only under its lock
            touch("PLANUNG/DBK/ALT.NTX");
            break;
        case Action::Check:
        case Action::Counter:
        case Action::Explorer:
        case Action::OpenProject:
            break;
        }
    }
    void act(Action action, ui::TestResponder& ui, bool held)
    {
        switch (action) {
        case Action::Fertig:
            m_wizard->PB_FERTIG();
            break;
        case Action::Rename:
        case Action::RenameAfterAChange:
            m_info->PB_CHANGEINFO();
            break;
        case Action::RenameAndDirectories: {
            // the page's other button, which the name's edit enables: it asks first
            ui.expectMessageContaining(QStringLiteral("Projektänderungen"), QStringLiteral("Wollen Sie die Änderungen trotzdem speichern?"),
                                       ui::id::YES);
            if (!held)
                ui.expectMessageContaining(QStringLiteral("Projektänderungen"), QStringLiteral("Soll ich das Projekt jetzt schliessen?"),
                                           ui::id::NO);
            m_info->PB_CHANGE();
            // refused, the edits stay and so does the button that saves them
            QWidget* button = m_info->control(QStringLiteral("PB_CHANGE"));
            EXPECT_TRUE(button && button->isEnabled() == held);
            break;
        }
        case Action::Import:
            ui.expectOpenFile(QStringLiteral("Projektinformationen importieren"), QStringLiteral("C:\\EXPORT\\Sperre.PED"));
            m_explorer->IMPORTPROJECTS();
            break;
        case Action::Check:
            // as the start and the reorganisation check the table
            core::CHKPROJEKTDB();
            break;
        case Action::Counter: {
            // the counter table with its orders, opened as the next start opens it
            const std::unique_ptr<core::DBAUTOINC> counter(core::OPENDBZAEHLER(core::DBKPATH() + QStringLiteral("AUTOINC.DBF")));
            EXPECT_EQ(counter != nullptr, !held);
            break;
        }
        case Action::Explorer:
            if (QWidget* explorer = main->projectChooser())
                explorer->close();
            flush();
            openExplorer();
            break;
        case Action::OpenProject:
            if (QWidget* window = windowOf(QStringLiteral("Nord")))
                closeProjectWindow(window);
            // as a command of the menu runs: in the event's recovery section
            core::recoverySection([this] { main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord")); });
            EXPECT_EQ(windowOf(QStringLiteral("Nord")) != nullptr, !held);
            break;
        case Action::Reorganisation:
        case Action::ReorganisationAlone:
            ui.expectMessageContaining(kReorganisation, QStringLiteral("Wollen Sie die Reorganisation jetzt durchführen?"),
                                       ui::id::YES);
            if (!held)
                ui.expectMessage(kReorganisation, QStringLiteral("Reorganisation abgeschlossen, das Programm wird beendet!"));
            core::EXTRASREORGANISATION(main.get(), [this] { ++m_ended; });
            break;
        }
    }
    // The step while the lock is held: one wait of one bound (and what a loaded machine adds,
    // short of a second bound), and every box it was to show shown.
    void actInTheHold(Action action, ui::TestResponder& ui)
    {
        QElapsedTimer clock;
        clock.start();
        const WaitsTold waits;
        act(action, ui, true);
        EXPECT_EQ(waits.count(), 1);
        EXPECT_LT(clock.elapsed(), 2 * kBoundMs);
        EXPECT_EQ(ui.pendingDescription(), QString());
    }
    // A change written through a handle of the project table (or of the counter table) opened
    // before the hold, as another window of the program has one: its key goes into the index
    // file every handle uses.
    void writeThroughOlderHandle(Action action)
    {
        if (action == Action::Counter) {
            EXPECT_EQ(core::NEWID(QStringLiteral("NACHHER")), 1);
            return;
        }
        ASSERT_TRUE(m_older && m_older->USED());
        ASSERT_TRUE(m_older->APPEND());
        m_older->FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Nachher"));
        m_older->FIELDPUT(QStringLiteral("P_NR"), 4711);
        EXPECT_TRUE(m_older->SAVERECORD());
    }
    // The table's index is whole and finds every project (and counter) by its key.
    void expectIndexWhole(const char* index, const QStringList& names)
    {
        xbase::OpenOptions o;
        o.readOnly = true;
        const QString table = indexHost(index).chopped(4) + QStringLiteral(".DBF");
        const std::unique_ptr<xbase::Table> t = xbase::Table::open(table, o);
        EXPECT_EQ(t->check(), QString()) << index;
        for (const QString& name : names) {
            if (QLatin1String(index) == QLatin1String("AUTOINC.CDX")) {
                t->setOrder(core::DBAUTOINC_VO::kOrder);
                EXPECT_TRUE(t->seek(name, false, false, true)) << name.toStdString();
            } else {
                EXPECT_GT(core::FINDPROJECT(*t, name), 0u) << name.toStdString();
                EXPECT_EQ(storedProjects().count(name), 1) << name.toStdString();
            }
        }
    }

    std::unique_ptr<HeldLock> m_holder;
    std::unique_ptr<maker::MYSERVER> m_older;
    QPointer<WDTAPROJEKTNEU> m_wizard;
    QPointer<shell::TAB_INFO> m_info;
    QPointer<PROJEKTEXPLORER> m_explorer;
    int m_ended = 0;
};

class LockHeldElsewhereTest : public LockHeldTest, public ::testing::WithParamInterface<LockedCase> {};

TEST_P(LockHeldElsewhereTest, TheActionEndsWithinOneBoundInTheLockBoxLeavesTheIndexAndOnceTheLockIsFreeWritesOnce)
{
    const LockedCase c = GetParam();
    ui::TestResponder ui;
    prepare(c.action, ui);
    if (HasFatalFailure())
        return;
    const auto older = [this] { m_older = std::make_unique<maker::MYSERVER>(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false); };
    const bool reorganisation = c.action == Action::Reorganisation || c.action == Action::ReorganisationAlone;
    if (c.action != Action::ReorganisationAlone)
        older();
    const QString projects = host("PLANUNG/DBK/PROJEKTE.DBF");
    const QStringList before = liveProjects(projects);
    const QString held = indexHost(c.index);
    const FileOnDisk index = fileOnDisk(held);
    ASSERT_FALSE(index.bytes.isEmpty());
    holdIndex(c.index);
    if (HasFatalFailure())
        return;
    const QString file = QStringLiteral("C:\\PLANUNG\\DBK\\") + QString::fromLatin1(c.index);
    if (reorganisation) // what it did, then what it did not
        ui.expectMessageContaining(kReorganisation, QStringLiteral("Ich konnte die Reorganisation nicht abschließen!"));
    else
        ui.expectMessage(QString::fromUtf8(c.title), core::LOCKEDTEXT(QString::fromUtf8(c.outcome), file));
    actInTheHold(c.action, ui);
    // The box has its line in the log, written with logging off: a refusal's, no fault's.
    const QStringList lines = logLines();
    EXPECT_FALSE(lines.filter(QStringLiteral("an einem anderen Arbeitsplatz gesperrt: ") + file).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Programmfehler")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    // Nothing written, the index as it was: no order was built anew for the lock.
    EXPECT_TRUE(fileOnDisk(held) == index) << "the index file was replaced or written while another workstation held it";
    EXPECT_EQ(liveProjects(projects), before);
    if (reorganisation) {
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).last().text,
                  QStringLiteral("Ich konnte die Reorganisation nicht abschließen!\nReorganisiert: ALT.DBF\n"
                                 "Nicht reorganisiert: AUTOINC.DBF, PROJEKTE.DBF\n")
                      + core::LOCKEDTEXT(QString(), file));
        EXPECT_FALSE(QFileInfo::exists(host("PLANUNG/DBK/ALT.NTX")));
        EXPECT_FALSE(QFileInfo::exists(host("PLANUNG/DBK/REORG.TXT")));
        EXPECT_EQ(m_ended, 0);
    }
    releaseIndex();

    // The same step again, the lock free: what it writes is written once, and a change through a
    // handle opened before the hold finds its index.
    act(c.action, ui, false);
    flush();
    if (!m_older)
        older();
    writeThroughOlderHandle(c.action);
    m_older.reset();
    QStringList written = {QStringLiteral("Nachher")};
    if (c.written)
        written << QString::fromUtf8(c.written);
    expectIndexWhole(c.index, c.action == Action::Counter ? QStringList{QStringLiteral("NACHHER"), QStringLiteral("P_NR")} : written);
    if (c.action != Action::Counter)
        expectIndexWhole("PROJEKTE.CDX", written);
    EXPECT_EQ(ui.failures(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, LockHeldElsewhereTest,
    ::testing::Values(
        LockedCase{"Fertig", Action::Fertig, "PROJEKTE.CDX", "Neues Projekt", "Ich konnte das Projekt Sperrprobe nicht anlegen!",
                   "Sperrprobe"},
        LockedCase{"Rename", Action::Rename, "PROJEKTE.CDX", "Projektinformationen", "Ich habe die Änderungen nicht gespeichert.",
                   "Nord Neu"},
        LockedCase{"RenameAndDirectories", Action::RenameAndDirectories, "PROJEKTE.CDX", "Projektinformationen",
                   "Ich habe die Änderungen nicht gespeichert.", "Nord Neu"},
        LockedCase{"RenameAfterAChange", Action::RenameAfterAChange, "PROJEKTE.CDX", "Projektinformationen",
                   "Ich habe die Änderungen nicht gespeichert.", "Nord Neu"},
        LockedCase{"Import", Action::Import, "PROJEKTE.CDX", "Projektinformationen importieren",
                   "Ich kann die Daten nicht importieren!\r\nDas Projekt Importiert konnte nicht gespeichert werden.",
                   "Importiert"},
        LockedCase{"TableCheck", Action::Check, "PROJEKTE.CDX", "Datei gesperrt", "Der Vorgang wurde abgebrochen.", nullptr},
        LockedCase{"CounterTable", Action::Counter, "AUTOINC.CDX", "Datei gesperrt", "Der Vorgang wurde abgebrochen.", nullptr},
        LockedCase{"Explorer", Action::Explorer, "PROJEKTE.CDX", "Projekt-Explorer", "Ich kann die Projektliste gerade nicht lesen.",
                   nullptr},
        LockedCase{"OpenProject", Action::OpenProject, "PROJEKTE.CDX", "Datei gesperrt", "Der Vorgang wurde abgebrochen.", nullptr},
        LockedCase{"Reorganisation", Action::Reorganisation, "PROJEKTE.CDX", "", "", nullptr},
        LockedCase{"ReorganisationTableClosed", Action::ReorganisationAlone, "PROJEKTE.CDX", "", "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

using ExplorerLockTest = LockHeldTest;

// Clicks in the explorer while the table cannot be read (another workstation added a project the
// explorer has not shown yet and stopped while it holds the index's lock): one wait and one box
// for the hold; then the clicks answer at once from what the explorer has (the tree keeps its
// projects, the list shows them, never "Noch keine Projekte"), and the tick takes the other
// workstation's project in without a word once the lock is free. The next hold is said again.
TEST_F(ExplorerLockTest, OneWaitAndOneBoxPerHoldThenClicksAnswerAtOnceAndTheTickCatchesUp)
{
    ui::TestResponder ui;
    PROJEKTEXPLORER* e = openExplorer();
    ASSERT_TRUE(e);
    const auto projects = [e] { return e->treeItem(QStringLiteral("PROJEKT"))->childCount(); };
    const auto click = [e](const QString& project) {
        QTreeWidgetItem* root = e->treeItem(QStringLiteral("PROJEKT"));
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == project)
                QTest::mouseClick(e->tree()->viewport(), Qt::LeftButton, {}, e->tree()->visualItemRect(root->child(i)).center());
    };
    const auto boxes = [&ui] { return ui.journal(ui::InteractionKind::MessageBox).size(); };
    ASSERT_EQ(projects(), 2);
    for (const QString& added : {QStringLiteral("West"), QStringLiteral("Ost")}) {
        SCOPED_TRACE(added.toStdString());
        const qsizetype before = boxes();
        const int shown = projects();
        addProject(added);
        holdIndex();
        ui.expectMessage(QStringLiteral("Projekt-Explorer"),
                         core::LOCKEDTEXT(QStringLiteral("Ich kann die Projektliste gerade nicht lesen."), kIndex));
        QElapsedTimer clock;
        clock.start();
        click(QStringLiteral("Süd"));
        EXPECT_LT(clock.elapsed(), 2 * kBoundMs);
        EXPECT_EQ(e->selectedProject(), QStringLiteral("Süd"));
        EXPECT_EQ(boxes(), before + 1);

        // The rest of the hold: no wait and no box; the root's list is the tree's projects, a
        // rebuild of the tree and the tick keep them.
        clock.restart();
        click(QStringLiteral("Nord"));
        EXPECT_EQ(e->selectedProject(), QStringLiteral("Nord"));
        e->tree()->setCurrentItem(e->treeItem(QStringLiteral("PROJEKT")));
        QStringList listed;
        for (int i = 0; i < e->list()->topLevelItemCount(); ++i)
            listed << e->list()->topLevelItem(i)->text(0);
        EXPECT_EQ(listed.size(), shown);
        EXPECT_TRUE(listed.contains(QStringLiteral("Nord")) && listed.contains(QStringLiteral("Süd")));
        e->BUILDTREEVIEWITEMS();
        e->TIMERTICK();
        e->TIMERTICK();
        EXPECT_LT(clock.elapsed(), kBoundMs);
        EXPECT_EQ(projects(), shown);
        EXPECT_EQ(boxes(), before + 1);

        // Free again: the tick takes the project in, once.
        releaseIndex();
        e->TIMERTICK();
        EXPECT_EQ(projects(), shown + 1);
        e->TIMERTICK();
        EXPECT_EQ(projects(), shown + 1);
        e->BUILDLISTVIEWITEMS(QStringLiteral("ROOT"));
        EXPECT_EQ(e->list()->topLevelItemCount(), shown + 1);
    }
    EXPECT_EQ(boxes(), 2);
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

namespace orbi::test {
namespace {

const QString kCounterIndex = QStringLiteral("C:\\PLANUNG\\DBK\\AUTOINC.CDX");

// The number the table gave a project.
qint64 projectNumber(const QString& name)
{
    maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, true);
    return core::FINDPROJECT(t, name) > 0 ? t.FIELDGET(QStringLiteral("P_NR")).toLongLong() : 0;
}

struct CounterCase {
    const char* name;
    Action action;
    const char* title;
    const char* outcome;
    const char* written;
};

void PrintTo(const CounterCase& c, std::ostream* out) { *out << c.name; }

class CounterHeldAtTheStartTest : public LockHeldTest, public ::testing::WithParamInterface<CounterCase> {};

// Another workstation held the counter table's index while the program started (the start said
// so in its box) and let it go later: the action that wants a number opens the table then, seeds
// it, and makes the project, without a restart. While the lock is still held the action ends in
// its lock box naming the counter's index, having made nothing (no folder, no record).
TEST_P(CounterHeldAtTheStartTest, TheActionOpensTheCounterOnceTheLockIsFreeWithoutARestart)
{
    const CounterCase c = GetParam();
    ui::TestResponder ui;
    // a counter table without its seed, as a fresh installation's
    core::DESTROYGLOBALS();
    {
        xbase::OpenOptions o;
        o.shared = false;
        auto t = xbase::Table::open(indexHost("AUTOINC.DBF"), o);
        t->zap();
        t->close();
    }
    const FileOnDisk counter = fileOnDisk(indexHost("AUTOINC.CDX"));
    holdIndex("AUTOINC.CDX");
    ui.expectMessage(core::LOCKEDTITLE(), core::LOCKEDTEXT(core::LOCKEDOUTCOME(), kCounterIndex));
    core::INITGLOBALS();
    ASSERT_TRUE(core::DBZAEHLEROBJECT());
    EXPECT_FALSE(core::DBZAEHLEROBJECT()->prepared());

    prepare(c.action, ui);
    if (HasFatalFailure())
        return;
    const QString projects = host("PLANUNG/DBK/PROJEKTE.DBF");
    const QStringList before = liveProjects(projects);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt == 0 ? "the first try in the hold" : "the same step again, still held");
        ui.expectMessage(QString::fromUtf8(c.title), core::LOCKEDTEXT(QString::fromUtf8(c.outcome), kCounterIndex));
        actInTheHold(c.action, ui);
        EXPECT_EQ(liveProjects(projects), before);
        EXPECT_TRUE(fileOnDisk(indexHost("AUTOINC.CDX")) == counter);
        EXPECT_FALSE(vfs::exists(QStringLiteral("C:\\Projekte\\Sperrprobe"))) << "a project not made left its folders";
    }
    releaseIndex();

    act(c.action, ui, false);
    flush();
    EXPECT_EQ(liveProjects(projects).count(QString::fromUtf8(c.written)), 1);
    // the seed came first: the first number after it
    EXPECT_EQ(projectNumber(QString::fromUtf8(c.written)), 1001);
    EXPECT_TRUE(core::DBZAEHLEROBJECT()->prepared());
    EXPECT_EQ(ui.failures(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, CounterHeldAtTheStartTest,
    ::testing::Values(CounterCase{"Fertig", Action::Fertig, "Neues Projekt", "Ich konnte das Projekt Sperrprobe nicht anlegen!",
                                  "Sperrprobe"},
                      CounterCase{"Import", Action::Import, "Projektinformationen importieren",
                                  "Ich kann die Daten nicht importieren!", "Importiert"}),
    [](const auto& info) { return std::string(info.param.name); });


enum class ExplorerCommand { Import, Delete, Export, Open };
enum class HoldMet { AtTheTick, AtTheOpening, AtTheStart };

struct CommandCase {
    const char* name;
    ExplorerCommand command;
    HoldMet met;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class ExplorerCommandTest : public LockHeldTest, public ::testing::WithParamInterface<CommandCase> {
protected:
    // The planner marks "Nord" in the tree (a press: the selection needs no table).
    static void selectNord(PROJEKTEXPLORER& e)
    {
        QTreeWidgetItem* root = e.treeItem(QStringLiteral("PROJEKT"));
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == QStringLiteral("Nord"))
                e.TREEVIEWMOUSEBUTTONDOWN(root->child(i));
        ASSERT_EQ(e.selectedProject(), QStringLiteral("Nord"));
    }

    // The command up to its box of the hold (held) or its work (free).
    void command(ExplorerCommand command, PROJEKTEXPLORER& e, ui::TestResponder& ui, bool held)
    {
        switch (command) {
        case ExplorerCommand::Import:
            ui.expectOpenFile(QStringLiteral("Projektinformationen importieren"), QStringLiteral("C:\\EXPORT\\Sperre.PED"));
            if (held)
                ui.expectMessage(QStringLiteral("Projektinformationen importieren"),
                                 core::LOCKEDTEXT(QStringLiteral("Ich kann die Daten nicht importieren!"), kIndex));
            e.IMPORTPROJECTS();
            break;
        case ExplorerCommand::Delete:
            selectNord(e);
            ui.expectMessageContaining(QStringLiteral("Projekt löschen"), QStringLiteral("Wollen Sie das Projekt Nord wirklich löschen?"),
                                       ui::id::YES);
            if (held)
                ui.expectMessage(QStringLiteral("Projekt löschen"),
                                 core::LOCKEDTEXT(QStringLiteral("Ich habe das Projekt Nord nicht gelöscht."), kIndex));
            e.PROJEKTLOESCHEN();
            break;
        case ExplorerCommand::Open:
            selectNord(e);
            if (held)
                ui.expectMessage(QStringLiteral("Projekt-Explorer"),
                                 core::LOCKEDTEXT(QStringLiteral("Ich konnte das Projekt Nord nicht öffnen."), kIndex));
            // as a command of the menu runs: in the event's recovery section
            core::recoverySection([&e] { e.PROJEKTOEFFNEN(); });
            EXPECT_EQ(windowOf(QStringLiteral("Nord")) != nullptr, !held);
            break;
        case ExplorerCommand::Export:
            if (held)
                ui.expectMessage(QStringLiteral("Projektinformationen exportieren"),
                                 core::LOCKEDTEXT(QStringLiteral("Ich kann die Projektinformationen nicht exportieren!"), kIndex));
            else {
                ui.expectSaveFile(QStringLiteral("Projektinformationen exportieren"), QStringLiteral("C:\\EXPORT\\Alle.PED"));
                ui.expectMessageContaining(QStringLiteral("Projektinformationen exportieren"),
                                           QStringLiteral("Ich habe die Datei C:\\EXPORT\\Alle.PED erstellt."));
            }
            e.EXPORTALLPROJECTS();
            break;
        }
    }
};

// After a hold closed the explorer's table (its tick met the lock) or kept it from opening (the
// explorer opened during the hold, by itself or after the start's box), every command of the
// explorer says the hold in its own box at once, without a second wait, and changes nothing;
// once the lock is free the same command works, without a restart. (An explorer opened during
// the hold shows no project yet, so there is none to delete.)
TEST_P(ExplorerCommandTest, ACommandOnATableAHoldClosedSaysTheHoldAndWorksOnceItIsFree)
{
    const CommandCase c = GetParam();
    ui::TestResponder ui;
    writePed(QStringLiteral("C:\\EXPORT\\Sperre.PED"), {project(QStringLiteral("Importiert"), QStringLiteral("C:\\EXPORT\\"))});
    PROJEKTEXPLORER* e = nullptr;
    if (c.met == HoldMet::AtTheTick) {
        e = openExplorer();
        ASSERT_TRUE(e);
        holdIndex();
        ui.expectMessage(QStringLiteral("Projekt-Explorer"),
                         core::LOCKEDTEXT(QStringLiteral("Ich kann die Projektliste gerade nicht lesen."), kIndex));
        main->setPROJEKTCHANGED(true);
        e->TIMERTICK();
    } else {
        holdIndex();
        if (c.met == HoldMet::AtTheOpening)
            ui.expectMessage(QStringLiteral("Projekt-Explorer"),
                             core::LOCKEDTEXT(QStringLiteral("Ich kann die Projektliste gerade nicht lesen."), kIndex));
        // the start said the hold in its own box already: the explorer opens quietly
        const core::LockSaidAlready said(c.met == HoldMet::AtTheStart);
        e = openExplorer();
    }
    ASSERT_TRUE(e);
    ASSERT_FALSE(e->server() && e->server()->USED());
    EXPECT_EQ(ui.pendingDescription(), QString());

    const QString projects = host("PLANUNG/DBK/PROJEKTE.DBF");
    const QStringList before = liveProjects(projects);
    const FileOnDisk index = fileOnDisk(indexHost("PROJEKTE.CDX"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt == 0 ? "the command" : "the same command again");
        QElapsedTimer clock;
        clock.start();
        const WaitsTold waits;
        command(c.command, *e, ui, true);
        EXPECT_EQ(waits.count(), 0);
        EXPECT_LT(clock.elapsed(), kBoundMs);
        EXPECT_EQ(ui.pendingDescription(), QString());
        EXPECT_EQ(liveProjects(projects), before);
        EXPECT_TRUE(fileOnDisk(indexHost("PROJEKTE.CDX")) == index);
    }
    EXPECT_FALSE(QFileInfo::exists(host("EXPORT/Alle.PED")));
    releaseIndex();

    command(c.command, *e, ui, false);
    flush();
    QStringList after = before;
    if (c.command == ExplorerCommand::Import)
        after << QStringLiteral("Importiert");
    if (c.command == ExplorerCommand::Delete)
        after.removeAll(QStringLiteral("Nord"));
    EXPECT_EQ(liveProjects(projects), after);
    if (c.command == ExplorerCommand::Export) {
        EXPECT_TRUE(QFileInfo::exists(host("EXPORT/Alle.PED")));
    }
    expectIndexWhole("PROJEKTE.CDX", c.command == ExplorerCommand::Import ? QStringList{QStringLiteral("Importiert")} : QStringList{});
    EXPECT_EQ(ui.failures(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ExplorerCommandTest,
    ::testing::Values(CommandCase{"ImportAfterTheTick", ExplorerCommand::Import, HoldMet::AtTheTick},
                      CommandCase{"ImportAfterTheOpening", ExplorerCommand::Import, HoldMet::AtTheOpening},
                      CommandCase{"ImportAfterTheStart", ExplorerCommand::Import, HoldMet::AtTheStart},
                      CommandCase{"DeleteAfterTheTick", ExplorerCommand::Delete, HoldMet::AtTheTick},
                      CommandCase{"OpenAfterTheTick", ExplorerCommand::Open, HoldMet::AtTheTick},
                      CommandCase{"ExportAfterTheTick", ExplorerCommand::Export, HoldMet::AtTheTick},
                      CommandCase{"ExportAfterTheStart", ExplorerCommand::Export, HoldMet::AtTheStart}),
    [](const auto& info) { return std::string(info.param.name); });

// The explorer opened while the project table cannot be read shows its root, and its list says
// that the project list is held elsewhere; once the lock is free its tick fills tree and list,
// the root current, without a click.
TEST_F(ExplorerLockTest, OpenedDuringAHoldItShowsItsRootAndSaysWhyThenTheTickFillsTreeAndList)
{
    for (const bool atTheStart : {false, true}) {
        SCOPED_TRACE(atTheStart ? "after the start's box" : "opened by the menu");
        ui::TestResponder ui;
        if (QWidget* open = main->projectChooser())
            open->close();
        flush();
        holdIndex();
        if (!atTheStart)
            ui.expectMessage(QStringLiteral("Projekt-Explorer"),
                             core::LOCKEDTEXT(QStringLiteral("Ich kann die Projektliste gerade nicht lesen."), kIndex));
        PROJEKTEXPLORER* e = nullptr;
        {
            const core::LockSaidAlready said(atTheStart);
            e = openExplorer();
        }
        ASSERT_TRUE(e);
        QTreeWidgetItem* root = e->treeItem(QStringLiteral("PROJEKT"));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->text(0), PROJEKTEXPLORER::kRootText);
        EXPECT_EQ(e->tree()->currentItem(), root);
        EXPECT_EQ(e->list()->topLevelItemCount(), 0);
        EXPECT_EQ(e->list()->emptyText(), QStringLiteral("Die Projektliste ist an einem anderen Arbeitsplatz gesperrt."));
        // the ticks of the hold: quiet, and the same
        e->TIMERTICK();
        e->TIMERTICK();
        EXPECT_EQ(e->list()->emptyText(), QStringLiteral("Die Projektliste ist an einem anderen Arbeitsplatz gesperrt."));
        EXPECT_EQ(ui.pendingDescription(), QString());

        releaseIndex();
        e->TIMERTICK();
        root = e->treeItem(QStringLiteral("PROJEKT"));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->childCount(), 2);
        EXPECT_EQ(e->tree()->currentItem(), root);
        QStringList listed;
        for (int i = 0; i < e->list()->topLevelItemCount(); ++i)
            listed << e->list()->topLevelItem(i)->text(0);
        listed.sort();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("Nord"), QStringLiteral("Süd")}));
        EXPECT_EQ(e->listLabel()->text(), PROJEKTEXPLORER::kRootText);
        EXPECT_EQ(ui.failures(), QStringList());
    }
}

} // namespace
} // namespace orbi::test
