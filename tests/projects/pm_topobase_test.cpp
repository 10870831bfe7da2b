// The Topobase requests of the project window: the export asks the password each time and hands
// it on only, the template drawing gets every block drawing of the work directory.
#include "projects_fixture.h"

#include "projects/pm_bilanz.h"

#include "autocad/fundde_ole.h"
#include "core/funApp.h"
#include "platform/acadsim/acadsim.h"

namespace orbi::test {
namespace {

using Kind = acadsim::JournalEntry::Kind;

// Opens the project "Nord" without naming a page and calls the Topobase commands directly on its
// window. One test swaps the service functions for recorders and compares the argument strings
// they collect; the other runs the drawing command against the simulated AutoCAD and reads the
// journal of its calls. Dialog answers are scripted before each command, because the command asks
// while it runs.
class TopobaseRequestsTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        addProject(QStringLiteral("Nord"));
        main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"), QString(), QString());
        w = windowOf(QStringLiteral("Nord"));
        ASSERT_TRUE(w);
    }
    void TearDown() override
    {
        // OACAD lives outside the fixture, so what one test leaves in it would still be there for
        // the next.
        autocad::OACAD.reset();
        ProjectsTest::TearDown();
    }
    shell::WDTAPM* w = nullptr;
};

TEST_F(TopobaseRequestsTest, TheExportGetsThePasswordOnlyWhenOneWasTyped)
{
    // Declared before link, so the list outlives the replacement functions that hold a reference
    // to it.
    QStringList calls;
    auto link = shell::projectServices().patched([&](shell::ProjectServices& s) {
        s.topobaseExport = [&](QWidget* owner, const QString& password, const QString& dir) {
            calls << password + QLatin1Char('|') + dir + (owner ? "|owner" : "");
        };
        s.createTBDWT = [&](const QString& gfk) { calls << QStringLiteral("DWT ") + gfk; };
    });
    ui::TestResponder ui;
    const auto typePassword = [&ui](const QString& text) {
        ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), text}}, QStringLiteral("PB_OK"));
    };
    // Three blanks count as no password: no export is recorded for them, yet WRITE2TB still
    // returns the window. The second entry " geheim " arrives trimmed.
    typePassword(QStringLiteral("   "));
    EXPECT_EQ(w->WRITE2TB(), w);
    typePassword(QStringLiteral(" geheim "));
    w->WRITE2TB();
    w->TBDWT();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("geheim|") + core::gcDBKPath + QStringLiteral("|owner"),
                                  QStringLiteral("DWT ") + core::gcGFKPath}));
}

TEST_F(TopobaseRequestsTest, TheTemplateGetsEveryBlockDrawingOfTheWorkDirectoryAfterTheQuestion)
{
    touch("PLANUNG/DBK/BAUM.DWG", "b");
    touch("PLANUNG/DBK/ZAUN.dwg", "z");
    touch("PLANUNG/DBK/LIESMICH.TXT", "t");
    auto sim = attach();
    ui::TestResponder ui;
    const QString question = QStringLiteral("Diese Funktion öffnet\r\nsämtliche Blöcke aus dem Verzeichnis ") + core::gcDBKPath
                             + QStringLiteral("\r\nund fügt diese in die aktuelle Zeichnungsdatenbank ein!");
    ui.expectMessage(QStringLiteral("TB-Orbiplan Prototyp-Zeichnung erstellen"), question, ui::id::CANCEL);
    EXPECT_FALSE(w->CREATETBPROTOTYP());
    // Drops what was recorded up to here. Both answers return false, so only the journal shows
    // what the confirmed run did.
    sim->clearJournal();
    ui.expectMessage(QStringLiteral("TB-Orbiplan Prototyp-Zeichnung erstellen"), question, ui::id::OK);
    EXPECT_FALSE(w->CREATETBPROTOTYP());
    QStringList calls;
    // For InsertBlock the second argument is the drawing's path; a call with fewer arguments, such
    // as Save, is listed by its name alone.
    for (const auto& e : sim->journal(Kind::Call))
        calls << e.member + (e.args.size() > 1 ? QLatin1Char(' ') + e.args.at(1).toString() : QString());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("InsertBlock ") + core::gcDBKPath + QStringLiteral("BAUM.DWG"),
                                  QStringLiteral("InsertBlock ") + core::gcDBKPath + QStringLiteral("ZAUN.dwg"),
                                  QStringLiteral("Save")}));
}

} // namespace
} // namespace orbi::test
