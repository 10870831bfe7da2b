// Two planners on one installation: the real program twice, each with a home of its own (its
// drive C:) and a session bus of its own, on one demo installation made by the demo tool, a
// walker and a box script in place of each person, offscreen.
//
//   A's first start: the support-path question, "Datei > Beenden".
//   A's second start creates "Parallel" with the wizard (its folders lie in A's home) and keeps its
//   window open. Meanwhile B starts: its explorer finds the drawings folder missing but asks
//   nothing, since the project is not B's; B deletes the project deliberately with "Projekt
//   löschen". Then A saves a changed description: refused with a box, the page shows the record
//   again, which keeps what it held and stays deleted. A types another description and runs
//   "Extras > Datenreorganisation"; to the window's question whether to save it, "Ja": the same
//   refusal, and the program ends all the same.
#include "workstations.h"

#include "core/funApp.h"

namespace orbi::test {
namespace {

using TwoWorkstationsTest = WorkstationsTest;

TEST_F(TwoWorkstationsTest, NeitherDeletesTheOthersProjectAndASaveIntoADeletedProjectIsRefusedWithoutHoldingTheEnd)
{
    // A's first start: the installation's own first-start work is done before the two overlap.
    Start first = launch(m_a, QStringLiteral("1"), {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tBeenden")},
                         {QStringLiteral("AutoCAD Support-Pfad\t1")});
    expectDone(first);

    // A creates "Parallel" and keeps its window open until B is done.
    const QString bDone = m_b.path(QStringLiteral("fertig"));
    QStringList walkA = {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tProjekt neu"),
                         QStringLiteral("wait\tWDTAPROJEKTNEU"), QStringLiteral("type\tWDTAPROJEKTNEU/SLE_NEU\tParallel")};
    for (int page = 1; page < 8; ++page)
        walkA << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_WEITER");
    walkA << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_FERTIG") << QStringLiteral("wait\tParallel")
          << QStringLiteral("wait-file\t") + bDone << QStringLiteral("type\tParallel/INFO\tGeänderte Beschreibung")
          << QStringLiteral("click\tParallel\tPB_CHANGEINFO") << QStringLiteral("text\tParallel/INFO\t")
          << QStringLiteral("type\tParallel/INFO\tNoch einmal geändert")
          << QStringLiteral("menu\tExtras\tDatenreorganisation");
    Start a = launch(m_a, QStringLiteral("2"), walkA,
                     {QStringLiteral("Projektinformationen\t1"), QStringLiteral("Datenreorganisation\t6"),
                      QStringLiteral("Datenreorganisation\t1"), QStringLiteral("Projektinformationen\t6"),
                      QStringLiteral("Projektinformationen\t1")});
    waitForStep(a, walkA, QStringLiteral("wait\tParallel"));
    if (HasFatalFailure())
        return;
    EXPECT_EQ(projectRecord(QStringLiteral("Parallel")),
              QStringLiteral("da||") + core::WORKSTATIONOF(core::COMPUTERNAME(), m_a.home()));

    // B: the explorer asks nothing about A's project (its folder is in A's home); B deletes it
    // deliberately.
    Start b = launch(m_b, QStringLiteral("1"),
                     {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("dialog"),
                      QStringLiteral("menu\tDatei\tProjekt löschen"), QStringLiteral("wait\tWDLGPROJEKTLOESCHEN"),
                      QStringLiteral("select-item\tWDLGPROJEKTLOESCHEN\tParallel"),
                      QStringLiteral("click\tWDLGPROJEKTLOESCHEN\tPB_OK"), QStringLiteral("gone\tWDLGPROJEKTLOESCHEN"),
                      QStringLiteral("menu\tDatei\tBeenden")},
                     {QStringLiteral("AutoCAD Support-Pfad\t1"), QStringLiteral("Projekt löschen\t6")});
    expectDone(b);
    EXPECT_EQ(b.titles(), (QStringList{"AutoCAD Support-Pfad", "Projekt löschen"})) << b.boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(projectRecord(QStringLiteral("Parallel")).startsWith(QStringLiteral("gelöscht||")));

    // A saves its description into the project B deleted: refused; then the reorganisation ends
    // the program, the window's save refused once more on the way.
    ASSERT_TRUE(writeHostFile(bDone, "B\n"));
    expectDone(a);
    const QString refused = QStringLiteral("Projektinformationen|Das Projekt >Parallel< wurde inzwischen an einem anderen "
                                           "Arbeitsplatz gelöscht!\\nIch habe die Änderungen nicht gespeichert.|1");
    EXPECT_EQ(a.titles(), (QStringList{"Projektinformationen", "Datenreorganisation", "Datenreorganisation",
                                       "Projektinformationen", "Projektinformationen"}))
        << a.boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(a.boxes().value(0), refused);
    EXPECT_EQ(a.boxes().value(3), QStringLiteral("Projektinformationen|Soll ich die geänderten Daten des Projektes "
                                                 ">Parallel< speichern?|6"));
    EXPECT_EQ(a.boxes().value(4), refused);
    EXPECT_EQ(projectRecord(QStringLiteral("Parallel")),
              QStringLiteral("gelöscht||") + core::WORKSTATIONOF(core::COMPUTERNAME(), m_a.home()));
}

// Two planners finish the wizard at the same moment, one with "Am Mühlbach", the other with
// "AM_MUEHLBACH" (one project for the windows): one project comes of it, and the other planner
// hears that it exists.
TEST_F(TwoWorkstationsTest, TwoWizardsFinishingOneNameAtOnceMakeOneProject)
{
    Start first = launch(m_a, QStringLiteral("1"), {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tBeenden")},
                         {QStringLiteral("AutoCAD Support-Pfad\t1")});
    expectDone(first);

    const QString go = m_a.path(QStringLiteral("los"));
    const auto walk = [&](const QString& name, const QString& folder) {
        QStringList w = {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tProjekt neu"),
                         QStringLiteral("wait\tWDTAPROJEKTNEU"), QStringLiteral("type\tWDTAPROJEKTNEU/SLE_NEU\t") + name,
                         QStringLiteral("click\tWDTAPROJEKTNEU\tPB_WEITER"),
                         // folders of their own, so that only the name stands between the two
                         QStringLiteral("type\tWDTAPROJEKTNEU/SLE_NEU\tC:\\") + folder + QStringLiteral("\\CAD")};
        for (int page = 2; page < 8; ++page)
            w << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_WEITER");
        w << QStringLiteral("wait-file\t") + go << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_FERTIG")
          << QStringLiteral("sleep\t1500") << QStringLiteral("menu\tDatei\tBeenden");
        return w;
    };
    const QStringList walkA = walk(QStringLiteral("Am Mühlbach"), QStringLiteral("MuehlbachA"));
    const QStringList walkB = walk(QStringLiteral("AM_MUEHLBACH"), QStringLiteral("MuehlbachB"));
    Start a = launch(m_a, QStringLiteral("2"), walkA, {QStringLiteral("Neues Projekt\t1")});
    Start b = launch(m_b, QStringLiteral("1"), walkB, {QStringLiteral("AutoCAD Support-Pfad\t1"), QStringLiteral("Neues Projekt\t1")});
    const QString atGo = QStringLiteral("wait-file\t") + go;
    waitForStep(a, walkA, walkA.at(walkA.indexOf(atGo) - 1));
    waitForStep(b, walkB, walkB.at(walkB.indexOf(atGo) - 1));
    if (HasFatalFailure())
        return;
    // Both walkers look for the file every 50 ms: the two wizards finish together.
    ASSERT_TRUE(writeHostFile(go, "los\n"));
    expectDone(a);
    expectDone(b);

    const bool aWrote = projectRecord(QStringLiteral("Am Mühlbach")).startsWith(QStringLiteral("da|"));
    const bool bWrote = projectRecord(QStringLiteral("AM_MUEHLBACH")).startsWith(QStringLiteral("da|"));
    EXPECT_NE(aWrote, bWrote) << "exactly one project";
    const QStringList refusedA = a.boxes().filter(QStringLiteral("Neues Projekt|Das Projekt >Am Mühlbach< existiert bereits!"));
    const QStringList refusedB = b.boxes().filter(QStringLiteral("Neues Projekt|Das Projekt >AM_MUEHLBACH< existiert bereits!"));
    EXPECT_EQ(refusedA.size(), aWrote ? 0 : 1) << a.boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(refusedB.size(), bWrote ? 0 : 1) << b.boxes().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace orbi::test
