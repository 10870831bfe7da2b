// A planner works in the real program while another workstation renames the projects on the
// screen (this test, through a handle of its own on the installation's project table):
//
//   The delete dialog has "Ortsmitte Umgestaltung" pressed; it is renamed elsewhere; "OK" asks
//   about the project it showed and, answered "Ja", says that it is not in the list any more and
//   deletes nothing: the renamed project stays, and the explorer shows it under its new name.
//   The project window of "Flächennutzungsplan Nord" is open; the project is renamed elsewhere;
//   the planner saves a new description: saved, the rename is said, the window takes the stored
//   name, and the record keeps the other workstation's name with the planner's description.
#include "workstations.h"

#include "core/pm_DB_VO.h"

namespace orbi::test {
namespace {

using RenamedElsewhereTest = WorkstationsTest;

TEST_F(RenamedElsewhereTest, TheDeleteDialogAndTheInformationPageActOnlyOnWhatTheyNamed)
{
    Start first = launch(m_a, QStringLiteral("1"), {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tBeenden")},
                         {QStringLiteral("AutoCAD Support-Pfad\t1")});
    expectDone(first);

    const QString town = QStringLiteral("Ortsmitte Umgestaltung");
    const QString plan = QStringLiteral("Flächennutzungsplan Nord");
    const QString townRenamed = m_a.path(QStringLiteral("ortsmitte-umbenannt"));
    const QString planRenamed = m_a.path(QStringLiteral("fnp-umbenannt"));
    const QString pressed = QStringLiteral("select-item\tWDLGPROJEKTLOESCHEN\t") + town;
    const QStringList walk = {QStringLiteral("wait\tPROJEKTEXPLORER"),
                              QStringLiteral("dialog"),
                              QStringLiteral("menu\tDatei\tProjekt löschen"),
                              QStringLiteral("wait\tWDLGPROJEKTLOESCHEN"),
                              pressed,
                              QStringLiteral("wait-file\t") + townRenamed,
                              QStringLiteral("click\tWDLGPROJEKTLOESCHEN\tPB_OK"),
                              QStringLiteral("gone\tWDLGPROJEKTLOESCHEN"),
                              // the explorer shows the project as the table holds it now
                              QStringLiteral("wait-item\tPROJEKTEXPLORER/PROJTREEVIEW\tOrtsmitte Neu"),
                              QStringLiteral("context\tPROJEKTEXPLORER/PROJTREEVIEW\t") + plan + QStringLiteral("\tProjekt öffnen"),
                              QStringLiteral("wait\t") + plan,
                              QStringLiteral("wait-file\t") + planRenamed,
                              QStringLiteral("type\t") + plan + QStringLiteral("/INFO\tNeue Beschreibung"),
                              QStringLiteral("click\t") + plan + QStringLiteral("\tPB_CHANGEINFO"),
                              QStringLiteral("wait\tFNP Nord"),
                              QStringLiteral("text\tFNP Nord/P_NAME\tFNP Nord"),
                              QStringLiteral("menu\tDatei\tBeenden")};
    Start a = launch(m_a, QStringLiteral("2"), walk,
                     {QStringLiteral("Projekt löschen\t6"), QStringLiteral("Projekt löschen\t1"),
                      QStringLiteral("Projektinformationen\t1")});

    // The other workstation renames a project, as its information page writes the name.
    const auto renameElsewhere = [this](const QString& from, const QString& to) {
        xbase::OpenOptions o;
        o.shared = true;
        const std::unique_ptr<xbase::Table> t = xbase::Table::open(dbk(QStringLiteral("PROJEKTE.DBF")), o);
        const std::uint32_t recno = core::FINDPROJECT(*t, from);
        ASSERT_GT(recno, 0u);
        t->goTo(recno);
        ASSERT_TRUE(t->lockRecord(recno));
        t->fieldPut(u"P_NAME", to);
        t->commit();
        t->unlock();
        t->close();
    };
    waitForStep(a, walk, pressed);
    if (HasFatalFailure())
        return;
    renameElsewhere(town, QStringLiteral("Ortsmitte Neu"));
    ASSERT_TRUE(writeHostFile(townRenamed, "umbenannt\n"));
    waitForStep(a, walk, QStringLiteral("wait\t") + plan);
    if (HasFatalFailure())
        return;
    renameElsewhere(plan, QStringLiteral("FNP Nord"));
    ASSERT_TRUE(writeHostFile(planRenamed, "umbenannt\n"));
    expectDone(a);

    const QString boxes = a.boxes().join(QLatin1Char('\n'));
    EXPECT_EQ(a.titles(), (QStringList{"Projekt löschen", "Projekt löschen", "Projektinformationen"})) << boxes.toStdString();
    EXPECT_TRUE(a.boxes().value(0).contains(QStringLiteral("Wollen Sie das Projekt Ortsmitte Umgestaltung wirklich löschen?")))
        << boxes.toStdString();
    EXPECT_TRUE(a.boxes().value(1).contains(QStringLiteral("Das Projekt Ortsmitte Umgestaltung ist nicht mehr in der Projektliste.")))
        << boxes.toStdString();
    EXPECT_TRUE(a.boxes().value(2).contains(QStringLiteral("in >FNP Nord< umbenannt."))) << boxes.toStdString();
    EXPECT_TRUE(projectRecord(QStringLiteral("Ortsmitte Neu")).startsWith(QStringLiteral("da|")));
    EXPECT_TRUE(projectRecord(QStringLiteral("FNP Nord")).startsWith(QStringLiteral("da|Neue Beschreibung|")));
    EXPECT_EQ(projectRecord(plan), QString());
}

} // namespace
} // namespace orbi::test
