// Two planners on one installation, one of them stopped while it holds the project table's locks
// (the program halted in the middle of writing its new project): the other's "Projekt neu"
// ends with a box within the lock wait's bound, its window stays usable, and once the locks are
// free the same "Fertig" writes its project.
#include "workstations.h"

#include <QElapsedTimer>

namespace orbi::test {
namespace {

using LockWaitWorkstationsTest = WorkstationsTest;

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
    // A's first start: the installation's own first-start work is done before the two overlap.
    Start first = launch(m_a, QStringLiteral("1"), {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tBeenden")},
                         {QStringLiteral("AutoCAD Support-Pfad\t1")});
    expectDone(first);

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

    // B's lock waits end after 3 s. Its "Fertig" comes once A stopped; once A went on, "Fertig"
    // again.
    constexpr int kBoundMs = 3000;
    QProcessEnvironment boundB;
    boundB.insert(QStringLiteral("ORBI_XBASE_LOCK_WAIT_MS"), QString::number(kBoundMs));
    QStringList walkB = newProjectWalk(QStringLiteral("Wartend"));
    const qsizetype lastPageB = walkB.size() - 1;
    walkB << QStringLiteral("wait-file\t") + paused << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_FERTIG")
          << QStringLiteral("wait-file\t") + goOn << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_FERTIG")
          << QStringLiteral("wait\tWartend") << QStringLiteral("menu\tDatei\tBeenden");
    Start b = launch(m_b, QStringLiteral("1"), walkB, {QStringLiteral("AutoCAD Support-Pfad\t1")}, boundB);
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
    // The wizard checks the name and writes under the project table's file lock, which A holds
    // while it stops: "Fertig" says so in its box, writes nothing and the wizard stays open.
    ASSERT_EQ(boxes.size(), 2) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(boxes.at(1), QStringLiteral("Neues Projekt|Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!|1"));

    // A goes on and ends; B's second "Fertig" writes its project.
    ASSERT_TRUE(writeHostFile(goOn, "weiter\n"));
    expectDone(a);
    expectDone(b);
    EXPECT_TRUE(projectRecord(QStringLiteral("Angehalten")).startsWith(QStringLiteral("da|")));
    EXPECT_TRUE(projectRecord(QStringLiteral("Wartend")).startsWith(QStringLiteral("da|")));
    EXPECT_EQ(a.boxes(), QStringList());
    EXPECT_EQ(b.boxes().size(), 2) << b.boxes().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace orbi::test
