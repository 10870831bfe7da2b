// Two planners on one installation, one of them stopped while it holds the project table's locks
// (the program halted in the middle of writing its new project): the other's "Projekt neu"
// ends with a box within the lock wait's bound, its window stays usable, and once the locks are
// free the same "Fertig" writes its project.
#include "held_lock.h"
#include "workstations.h"

#include "platform/xbase/cdx.h"
#include "platform/xbase/fileio.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <array>


namespace orbi::test {
namespace {

class LockWaitWorkstationsTest : public WorkstationsTest {
protected:
    // A's first start: the installation's own first-start work is done before the two overlap.
    void firstStart()
    {
        Start first = launch(m_a, QStringLiteral("1"), {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tBeenden")},
                             {QStringLiteral("AutoCAD Support-Pfad\t1")});
        expectDone(first);
    }
    // B's lock waits end after kBoundMs.
    static constexpr int kBoundMs = 3000;
    static QProcessEnvironment bounded()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("ORBI_XBASE_LOCK_WAIT_MS"), QString::number(kBoundMs));
        return env;
    }
};

// Whether a journal line is the lock box of that title and outcome: the project table's file or
// its index, held at another workstation, answered with OK.
bool lockBox(const QString& line, const QString& title, const QString& outcome)
{
    static const QRegularExpression file(QStringLiteral("^Die Datei .*\\\\PROJEKTE\\.(DBF|CDX) ist an einem anderen Arbeitsplatz "
                                                        "gesperrt\\. Bitte versuchen Sie es später noch einmal\\.$"));
    const QStringList parts = line.split(QLatin1Char('|'));
    const QStringList text = parts.value(1).split(QStringLiteral("\\n"));
    return parts.size() == 3 && parts.at(0) == title && text.size() == 2 && text.at(0) == outcome
           && file.match(text.at(1)).hasMatch() && parts.at(2) == QLatin1String("1");
}

QStringList newProjectWalk(const QString& name)
{
    QStringList walk = {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tProjekt neu"),
                        QStringLiteral("wait\tWDTAPROJEKTNEU"), QStringLiteral("type\tWDTAPROJEKTNEU/SLE_NEU\t") + name};
    for (int page = 1; page < 8; ++page)
        walk << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_WEITER");
    return walk;
}

TEST_F(LockWaitWorkstationsTest, ANewProjectEndsWithABoxWhileAnotherHoldsTheIndexLockAndIsWrittenOnceItIsFree)
{
    firstStart();

    // Both open the wizard and go to its last page. A's "Fertig" comes when the test says so, and
    // A stops in it while it holds the write lock of the project index.
    const QString armed = m_a.path(QStringLiteral("los"));
    const QString paused = m_a.path(QStringLiteral("angehalten"));
    const QString goOn = m_a.path(QStringLiteral("weiter"));
    QProcessEnvironment pauseA;
    pauseA.insert(QStringLiteral("ORBI_XBASE_PAUSE"),
                  QStringList{QStringLiteral("index:pages"), dbk(QStringLiteral("PROJEKTE.CDX")), armed, paused, goOn}.join(QLatin1Char('\t')));
    QStringList walkA = newProjectWalk(QStringLiteral("Angehalten"));
    const qsizetype lastPageA = walkA.size() - 1;
    walkA << QStringLiteral("wait-file\t") + armed << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_FERTIG")
          << QStringLiteral("wait\tAngehalten") << QStringLiteral("menu\tDatei\tBeenden");
    Start a = launch(m_a, QStringLiteral("2"), walkA, {}, pauseA);
    waitForStep(a, walkA, walkA.at(lastPageA), lastPageA);
    if (HasFatalFailure())
        return;

    // B's "Fertig" comes once A stopped; once A went on, "Fertig" again.
    QStringList walkB = newProjectWalk(QStringLiteral("Wartend"));
    const qsizetype lastPageB = walkB.size() - 1;
    walkB << QStringLiteral("wait-file\t") + paused << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_FERTIG")
          << QStringLiteral("wait-file\t") + goOn << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_FERTIG")
          << QStringLiteral("wait\tWartend") << QStringLiteral("menu\tDatei\tBeenden");
    Start b = launch(m_b, QStringLiteral("1"), walkB, {QStringLiteral("AutoCAD Support-Pfad\t1")}, bounded());
    waitForStep(b, walkB, walkB.at(lastPageB), lastPageB);
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(writeHostFile(armed, "los\n"));
    for (QDeadlineTimer until(120000); !QFile::exists(paused);) {
        ASSERT_FALSE(until.hasExpired()) << a.walk().join(QLatin1Char('\n')).toStdString();
        ASSERT_NE(a.process->state(), QProcess::NotRunning) << a.process->readAll().toStdString();
        QThread::msleep(50);
    }
    QElapsedTimer clock;
    clock.start();
    waitForStep(b, walkB, QStringLiteral("click\tWDTAPROJEKTNEU\tPB_FERTIG"));
    if (HasFatalFailure()) {
        ADD_FAILURE() << "B's boxes: " << b.boxes().join(QLatin1Char('\n')).toStdString();
        return;
    }
    const qint64 ms = clock.elapsed();
    // within the bound (and the time a loaded machine takes for the rest of the step)
    EXPECT_LT(ms, kBoundMs + 20000) << "B's Fertig took " << ms << " ms";
    const QStringList boxes = b.boxes();
    // The wizard checks the name and writes under the project table's locks, which A holds while
    // it stops: "Fertig" says so in the lock box, writes nothing and the wizard stays open.
    ASSERT_EQ(boxes.size(), 2) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lockBox(boxes.at(1), QStringLiteral("Neues Projekt"), QStringLiteral("Ich konnte das Projekt Wartend nicht anlegen!")))
        << boxes.at(1).toStdString();

    // A goes on and ends; B's second "Fertig" writes its project.
    ASSERT_TRUE(writeHostFile(goOn, "weiter\n"));
    expectDone(a);
    expectDone(b);
    EXPECT_TRUE(projectRecord(QStringLiteral("Angehalten")).startsWith(QStringLiteral("da|")));
    EXPECT_TRUE(projectRecord(QStringLiteral("Wartend")).startsWith(QStringLiteral("da|")));
    EXPECT_EQ(a.boxes(), QStringList());
    EXPECT_EQ(b.boxes().size(), 2) << b.boxes().join(QLatin1Char('\n')).toStdString();
}

// The project table's index is whole: xbase-tool's check finds nothing.
QString checked(const QString& table)
{
    QProcess tool;
    tool.start(QStringLiteral(ORBI_BINARY_DIR "/bin/xbase-tool"), {QStringLiteral("check"), table});
    if (!tool.waitForFinished(60000))
        return QStringLiteral("xbase-tool did not end");
    return tool.exitCode() == 0 ? QString() : QString::fromUtf8(tool.readAll());
}

// The live records of the project table with that name and their INFO texts, read from the
// table file alone (its index is the one held).
QStringList liveProjects(const QString& table, const QString& name)
{
    xbase::OpenOptions o;
    o.readOnly = true;
    o.openProductionIndex = false;
    const std::unique_ptr<xbase::Table> t = xbase::Table::open(table, o);
    QStringList infos;
    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        if (!t->deleted() && t->fieldGet(u"P_NAME").toString().trimmed() == name)
            infos << t->fieldGet(u"INFO").toString();
    }
    return infos;
}

// What one of B's steps during the hold does.
enum class Held { Box, NoBox, NotTaken };

// How the other workstation stopped, and what B's steps during its hold do (Fertig, a save of the
// information, a click on a project in the tree, on the tree's root, on a project in the list, a
// rename).
struct HeldCase {
    const char* name;
    // it added a project before it stopped: what B has read of the index is older than the file
    bool changedFirst;
    std::array<Held, 6> steps;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

class HeldIndexTest : public LockWaitWorkstationsTest, public ::testing::WithParamInterface<HeldCase> {};

// Another workstation stopped while it wrote the project index and keeps its lock (here the
// test's own process). B's "Fertig" and its rename on the information page end within the bound
// in the lock box, while the status line says that the program waits for another workstation,
// and write nothing. Its clicks in the explorer end in the box where the explorer has to read
// the index again (it changed since B read it), and the explorer's list shows the projects of its
// tree; where the index did not change they show what B read. A save that moves no key of the
// index needs none of its locks and is written. Once the lock is free, one "Fertig" and one save
// write the project and the new name once.
TEST_P(HeldIndexTest, FertigRenameAndExplorerClicksEndWithinTheBoundInTheLockBoxAndOneTryAfterwardsWritesOnce)
{
    const HeldCase c = GetParam();
    firstStart();

    // B makes a project of its own (the demo's lie in A's home), opens it, and goes to the last
    // page of the wizard for another.
    const QString held = m_b.path(QStringLiteral("gehalten"));
    const QString freed = m_b.path(QStringLiteral("frei"));
    const QString project = QStringLiteral("Eigenes");
    const QString info = QStringLiteral("Gespeichert während der Sperre");
    QStringList walkB = newProjectWalk(project);
    // the explorer takes the new project in at its tick: before the hold, as a planner would see it
    walkB << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_FERTIG") << QStringLiteral("wait\t") + project
          << QStringLiteral("wait-item\tPROJEKTEXPLORER/PROJTREEVIEW\t") + project;
    walkB << newProjectWalk(QStringLiteral("Sperrprobe")).mid(1) << QStringLiteral("wait-file\t") + held;
    const qsizetype firstHeld = walkB.size();
    const QString fertig = QStringLiteral("click\tWDTAPROJEKTNEU\tPB_FERTIG");
    const QString save = QStringLiteral("click\t") + project + QStringLiteral("\tPB_CHANGEINFO");
    // B's steps during the hold, and the box a step ends in where it meets the lock
    const QList<std::pair<QStringList, std::pair<QString, QString>>> heldSteps = {
        {{fertig}, {QStringLiteral("Neues Projekt"), QStringLiteral("Ich konnte das Projekt Sperrprobe nicht anlegen!")}},
        {{QStringLiteral("type\t") + project + QStringLiteral("/INFO\t") + info, save}, {}},
        {{QStringLiteral("select-item\tPROJEKTEXPLORER/PROJTREEVIEW\t") + project},
         {QStringLiteral("Projekt-Explorer"), QStringLiteral("Ich kann die Projektliste gerade nicht lesen.")}},
        {{QStringLiteral("select-item\tPROJEKTEXPLORER/PROJTREEVIEW\tOrbiplan Tessaron Zelvi-Projekte")},
         {QStringLiteral("Projekt-Explorer"), QStringLiteral("Ich kann die Projektliste gerade nicht lesen.")}},
        // the list the root's click left is the tree's projects: B's own among them
        {{QStringLiteral("select-item\tPROJEKTEXPLORER/PROJLISTVIEW\t") + project},
         {QStringLiteral("Projekt-Explorer"), QStringLiteral("Ich kann die Projektliste gerade nicht lesen.")}},
        // the name is saved with the information's button
        {{QStringLiteral("type\t") + project + QStringLiteral("/P_NAME\tEigenes Neu"),
          QStringLiteral("type\t") + project + QStringLiteral("/INFO\tUmbenannt"), save},
         {QStringLiteral("Projektinformationen"), QStringLiteral("Ich habe die Änderungen nicht gespeichert.")}},
    };
    for (qsizetype step = 0; step < heldSteps.size(); ++step)
        if (c.steps.at(std::size_t(step)) != Held::NotTaken)
            walkB << heldSteps.at(step).first;
    walkB << QStringLiteral("wait-file\t") + freed << fertig << QStringLiteral("wait\tSperrprobe") << save
          << QStringLiteral("wait\tEigenes Neu") << QStringLiteral("menu\tDatei\tBeenden");
    Start b = launch(m_b, QStringLiteral("1"), walkB, {QStringLiteral("AutoCAD Support-Pfad\t1")}, bounded());
    waitForStep(b, walkB, walkB.at(firstHeld - 2), firstHeld - 2);
    if (HasFatalFailure())
        return;

    // Another workstation (adds a project, then) stops in its next change of the index and keeps
    // its lock.
    if (c.changedFirst) {
        xbase::OpenOptions o;
        o.shared = true;
        const std::unique_ptr<xbase::Table> other = xbase::Table::open(dbk(QStringLiteral("PROJEKTE.DBF")), o);
        other->append();
        other->fieldPut(u"P_NAME", QStringLiteral("Fremd"));
        other->fieldPut(u"P_NR", 9001);
        other->commit();
        other->close();
    }
    xbase::File index;
    index.open(dbk(QStringLiteral("PROJEKTE.CDX")), xbase::File::Mode::ReadWrite);
    ASSERT_TRUE(index.lockRange(xbase::CdxFile::kLockOffset, 1, true));
    ASSERT_TRUE(writeHostFile(held, "gehalten\n"));
    QStringList expected = b.boxes();
    qsizetype from = firstHeld;
    for (qsizetype step = 0; step < heldSteps.size(); ++step) {
        const auto& [steps, box] = heldSteps.at(step);
        const Held outcome = c.steps.at(std::size_t(step));
        if (outcome == Held::NotTaken)
            continue;
        QElapsedTimer clock;
        clock.start();
        waitForStep(b, walkB, steps.last(), from);
        if (HasFatalFailure()) {
            ADD_FAILURE() << "B's boxes: " << b.boxes().join(QLatin1Char('\n')).toStdString() << "\nB's status line: "
                          << b.statusTexts().join(QLatin1Char('\n')).toStdString();
            return;
        }
        from = walkB.indexOf(steps.last(), from) + 1;
        // within the bound (and the time a loaded machine takes for the rest of the step)
        EXPECT_LT(clock.elapsed(), kBoundMs + 20000) << steps.last().toStdString();
        const QStringList boxes = b.boxes();
        if (outcome == Held::NoBox) {
            EXPECT_EQ(boxes, expected) << steps.last().toStdString();
            continue;
        }
        ASSERT_EQ(boxes.size(), expected.size() + 1) << steps.last().toStdString() << '\n' << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lockBox(boxes.last(), box.first, box.second)) << boxes.last().toStdString();
        expected = boxes;
    }
    // While it waited, the status line said so.
    const QStringList waited = b.statusTexts().filter(QStringLiteral("Ich warte auf einen anderen Arbeitsplatz: Die Datei "));
    ASSERT_FALSE(waited.isEmpty()) << b.statusTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waited.first().contains(QStringLiteral("PROJEKTE.CDX ist dort gesperrt (seit "))) << waited.first().toStdString();
    // Nothing written but the save that needed no lock of the index.
    const QString table = dbk(QStringLiteral("PROJEKTE.DBF"));
    EXPECT_EQ(liveProjects(table, QStringLiteral("Sperrprobe")), QStringList());
    EXPECT_EQ(liveProjects(table, QStringLiteral("Eigenes Neu")), QStringList());
    EXPECT_EQ(liveProjects(table, project), QStringList{info});

    // Free again: one try writes once.
    index.close();
    ASSERT_TRUE(writeHostFile(freed, "frei\n"));
    expectDone(b);
    EXPECT_EQ(b.boxes(), expected);
    EXPECT_EQ(liveProjects(table, QStringLiteral("Sperrprobe")).size(), 1);
    EXPECT_EQ(liveProjects(table, QStringLiteral("Eigenes Neu")), QStringList{QStringLiteral("Umbenannt")});
    EXPECT_EQ(liveProjects(table, project), QStringList());
}

// A's "Fertig" meets another workstation's lock on the project index; meanwhile B starts. B's
// start says in its own words that the table is held, within the bound, opens its explorer
// without a second wait or box and builds no index anew: the file is the one the holder holds.
// Once the lock is free A's second "Fertig" writes the project into that index, and A's next
// wizard finds the name taken.
TEST_F(LockWaitWorkstationsTest, AStartDuringTheHoldSaysSoAndLeavesTheIndexSoTheProjectIsWrittenOnce)
{
    firstStart();
    const QString held = m_a.path(QStringLiteral("gehalten"));
    const QString freed = m_a.path(QStringLiteral("frei"));
    const QString fertig = QStringLiteral("click\tWDTAPROJEKTNEU\tPB_FERTIG");
    QStringList walkA = newProjectWalk(QStringLiteral("Sperrprobe"));
    const qsizetype lastPage = walkA.size() - 1;
    walkA << QStringLiteral("wait-file\t") + held << fertig << QStringLiteral("wait-file\t") + freed << fertig
          << QStringLiteral("wait\tSperrprobe") << QStringLiteral("menu\tDatei\tProjekt neu") << QStringLiteral("wait\tWDTAPROJEKTNEU")
          << QStringLiteral("type\tWDTAPROJEKTNEU/SLE_NEU\tSperrprobe") << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_WEITER")
          << QStringLiteral("close\tWDTAPROJEKTNEU") << QStringLiteral("menu\tDatei\tBeenden");
    Start a = launch(m_a, QStringLiteral("2"), walkA, {}, bounded());
    waitForStep(a, walkA, walkA.at(lastPage), lastPage);
    if (HasFatalFailure())
        return;

    const QString cdx = dbk(QStringLiteral("PROJEKTE.CDX"));
    xbase::File index;
    index.open(cdx, xbase::File::Mode::ReadWrite);
    ASSERT_TRUE(index.lockRange(xbase::CdxFile::kLockOffset, 1, true));
    const FileOnDisk before = fileOnDisk(cdx);
    ASSERT_TRUE(writeHostFile(held, "gehalten\n"));
    waitForStep(a, walkA, fertig, lastPage);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(a.boxes().size(), 1) << a.boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lockBox(a.boxes().at(0), QStringLiteral("Neues Projekt"), QStringLiteral("Ich konnte das Projekt Sperrprobe nicht anlegen!")))
        << a.boxes().at(0).toStdString();

    // B starts during the hold.
    const QStringList walkB = {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tBeenden")};
    QElapsedTimer clock;
    clock.start();
    Start b = launch(m_b, QStringLiteral("1"), walkB, {QStringLiteral("AutoCAD Support-Pfad\t1")}, bounded());
    expectDone(b);
    EXPECT_LT(clock.elapsed(), kBoundMs + 30000);
    QStringList locked;
    for (const QString& box : b.boxes())
        if (box.contains(QStringLiteral(" ist an einem anderen Arbeitsplatz gesperrt")))
            locked << box;
    EXPECT_EQ(locked.size(), 1) << b.boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lockBox(locked.value(0), QStringLiteral("Orbiplan Tessaron Zelvi Manager"),
                        QStringLiteral("Ich konnte die Projekttabelle beim Programmstart nicht prüfen.")))
        << locked.value(0).toStdString();
    EXPECT_TRUE(fileOnDisk(cdx) == before) << "the index was built anew while another workstation held it";

    // Free again: A's second "Fertig" writes the project once, and its next wizard finds the name.
    index.close();
    ASSERT_TRUE(writeHostFile(freed, "frei\n"));
    expectDone(a);
    const QStringList boxes = a.boxes();
    EXPECT_EQ(boxes.size(), 2) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.value(1).startsWith(QStringLiteral("Neues Projekt|Das Projekt >Sperrprobe< existiert bereits!"))) << boxes.value(1).toStdString();
    const QString table = dbk(QStringLiteral("PROJEKTE.DBF"));
    EXPECT_EQ(liveProjects(table, QStringLiteral("Sperrprobe")).size(), 1);
    const QString fault = checked(table);
    EXPECT_EQ(fault, QString()) << fault.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HeldIndexTest,
    // one wait and one box for the explorer's clicks in a hold: the later clicks answer at once
    ::testing::Values(HeldCase{"AfterAChange", true, {Held::Box, Held::NoBox, Held::Box, Held::NoBox, Held::NoBox, Held::Box}},
                      // the list's click reads the index as B has it, and shows the project in the tree
                      HeldCase{"BeforeAnyChange", false,
                               {Held::Box, Held::NoBox, Held::NoBox, Held::NoBox, Held::NotTaken, Held::Box}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orbi::test
