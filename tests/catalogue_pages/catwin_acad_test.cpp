// What the catalogue window tells the outside: the drawing command to the simulated AutoCAD, the
// line types of the support path's ".LIN" files, and the notices to the catalogue server.
#include "catwin_fixture.h"

#include "catalogue_pages/linetypes.h"

#include <QLineEdit>
#include <QPushButton>

using namespace catwin_test;
namespace f = orbi::catalogue::field;

namespace {

QList<Row> drawable()
{
    return {row("01000", "Gruppe"),          row("01100", "Untergruppe"),   row("01101", "Wohngebiet", 1, "HA_FL"),
            row("03104", "Baugrenze", 2, "MARKI"), row("05301", "Baum", 3, "PUNKT"), row("05302", "Neu ohne Topologie"),
            row("012", "Alter Schlüssel", 1, "HA_FL")};
}

bool writeText(const QString& hostPath, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(hostPath).absolutePath());
    QFile f(hostPath);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

TEST_F(CatalogueWindowTest, DrawSendsOneCommandForAnObjectWithTopology)
{
    ui::TestResponder ui;
    auto sim = attachAcad();
    open(drawable());
    const struct {
        const char* code;
        const char* sent; // "" = the button is off and nothing reaches AutoCAD
    } cases[] = {
        {"01101", "op-fläche 01101 "},
        {"03104", "op-markierung 03104 "},
        {"05301", "op-punkt 05301 "},
        {"01000", ""},    // a group
        {"01100", ""},    // a subgroup without topology
        {"05302", ""},    // a new record before its topology is chosen
        {"012", ""},      // an older key that is no five digits
        {"OPNTROOT", ""}, // the end of the table
    };
    auto* draw = window->control<QPushButton>(QStringLiteral("PBDRAW"));
    for (const auto& c : cases) {
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(c.code))) << c.code;
        sim->clearJournal();
        const int fronts = sim->bringToFrontCount();
        const bool sends = *c.sent != '\0';
        EXPECT_EQ(draw->isEnabled(), sends) << c.code;
        draw->click();
        window->PBDRAW(); // called directly it checks the record too
        const QStringList expected = sends ? QStringList{QString::fromUtf8(c.sent), QString::fromUtf8(c.sent)} : QStringList();
        EXPECT_EQ(sim->sentTexts(), expected) << c.code;
        if (sends) {
            // AutoCAD is made visible and brought to the front with each drawing.
            EXPECT_TRUE(sim->isVisible()) << c.code;
            EXPECT_EQ(sim->bringToFrontCount(), fronts + 2) << c.code;
        }
    }
    // The command reaches the command line as typed input: the command word and the code.
    sim->clearJournal();
    window->SELECTITEM(QStringLiteral("01101"));
    window->PBDRAW();
    QStringList input;
    for (const acadsim::JournalEntry& e : sim->journal(acadsim::JournalEntry::Kind::Input))
        input << e.text;
    EXPECT_EQ(input, (QStringList{QStringLiteral("op-fläche"), QStringLiteral("01101")}));
}

TEST_F(CatalogueWindowTest, DrawWithoutAutoCadEndsQuietly)
{
    ui::TestResponder ui; // no box may come up
    open(drawable());
    window->SELECTITEM(QStringLiteral("01101"));
    EXPECT_TRUE(enabled("PBDRAW"));
    window->PBDRAW();
    EXPECT_TRUE(ui.journal().isEmpty());
}

TEST_F(CatalogueWindowTest, DeleteIsOfferedOnlyForASelectedRecord)
{
    ui::TestResponder ui;
    open(drawable());
    // After the start the tree marks the first record, which the form shows: that one is offered.
    EXPECT_EQ(WDTAOBJVERW::nameSymbolOf(tree()->currentItem()), currentCode());
    EXPECT_TRUE(enabled("PBLOESCHEN"));
    ui.expectMessage(QStringLiteral("Orbiplan Tessaron Zelvi Objekt löschen"), QString(), ui::id::NO);
    window->PBLOESCHEN();
    ui.clear();
    window->SELECTITEM(QStringLiteral("01101"));
    EXPECT_TRUE(enabled("PBLOESCHEN"));
    window->SELECTITEM(QStringLiteral("OPNTROOT"));
    EXPECT_FALSE(enabled("PBLOESCHEN"));
    window->PBLOESCHEN();
    EXPECT_TRUE(ui.journal().isEmpty());
    EXPECT_EQ(server->RECCOUNT(), drawable().size());
}

TEST_F(CatalogueWindowTest, LineTypesFollowTheMeasurementOfTheDrawing)
{
    // One folder with AutoCAD's two standard files and one of ours, in the listing's order, and
    // a second folder with a name the first has too.
    ASSERT_TRUE(writeText(dir.path() + QStringLiteral("/SUP1/ACAD.LIN"),
                          "*DASHED,Strichlinie __ __ __\r\nA,.5,-.25\r\n*HIDDEN,Verdeckt\r\nA,.25,-.125\r\n"));
    ASSERT_TRUE(writeText(dir.path() + QStringLiteral("/SUP1/ACADISO.LIN"),
                          "; metrisch\r\n*ACAD_ISO02W100,ISO dash\r\nA,12,-3\r\n*BORDER\r\n"));
    ASSERT_TRUE(writeText(dir.path() + QStringLiteral("/SUP1/ORBIPLAN.LIN"),
                          "*Baugrenze,Baugrenze -- . --\r\nA,1,-.5,0,-.5\r\n"));
    ASSERT_TRUE(writeText(dir.path() + QStringLiteral("/SUP2/zweite.lin"), "*Baugrenze,noch einmal\r\n*X\r\n"));
    const QString supportPath = QStringLiteral("C:\\SUP1;C:\\FEHLT;C:\\SUP2\\");
    const QString continuous = QStringLiteral("continuous");

    const struct {
        int measurement;
        QStringList expected;
    } cases[] = {
        {1, {continuous, QStringLiteral("ACAD_ISO02W100"), QStringLiteral("Baugrenze"), QStringLiteral("Baugrenze")}},
        {0, {continuous, QStringLiteral("DASHED"), QStringLiteral("HIDDEN"), QStringLiteral("Baugrenze"),
             QStringLiteral("Baugrenze")}},
    };
    for (const auto& c : cases) {
        ui::TestResponder ui;
        auto sim = attachAcad(supportPath);
        sim->setVariable(QStringLiteral("MEASUREMENT"), c.measurement);
        open(drawable());
        EXPECT_EQ(window->LINETYPES(), c.expected) << c.measurement;
        EXPECT_EQ(window->SUPPORTPATH(),
                  (QStringList{QStringLiteral("C:\\SUP1"), QStringLiteral("C:\\FEHLT"), QStringLiteral("C:\\SUP2\\")}));
        delete window.data();
        server.reset();
        autocad::resetConnectionState();
    }
    // The file reader alone: the same names without AutoCAD.
    EXPECT_EQ(READLINETYPEFILES({QStringLiteral("C:\\SUP2")}, true),
              (QStringList{continuous, QStringLiteral("Baugrenze")}));
    EXPECT_EQ(LINETYPENAMES(QStringLiteral("*DASHED,__ __\n* leer ,x\n*ohneKomma\nDASHED,x")),
              (QStringList{QStringLiteral("DASHED"), QStringLiteral(" leer ")}));
}

TEST_F(CatalogueWindowTest, WithoutAutoCadTheLineTypesAreContinuousAlone)
{
    ui::TestResponder ui;
    // The window asks AutoCAD itself: none is attached.
    m_overrides.set(WDTAOBJVERW::supportPathReader(), WDTAOBJVERW::SupportPathReader());
    // A wait for AutoCAD would hold the test far past its time limit.
    m_overrides.onEnd([] { autocad::resetBridgeSettings(); });
    autocad::bridgeSettings().retryLimit = std::chrono::minutes(10);
    open(drawable());
    EXPECT_EQ(window->LINETYPES(), QStringList{QStringLiteral("continuous")});
    EXPECT_TRUE(window->SUPPORTPATH().isEmpty());
}

TEST_F(CatalogueWindowTest, TheCatalogueServerHearsOfSavesAndDeletes)
{
    ui::TestResponder ui;
    auto sim = attachAcad();
    open(drawable());
    window->SELECTITEM(QStringLiteral("01101"));

    // A changed designation rebuilds the drawing side's object list.
    window->control<QLineEdit>(QStringLiteral("TYPUS"))->setText(QStringLiteral("Reines Wohngebiet"));
    window->PBSAVE();
    EXPECT_EQ(sim->catalogueServerCalls(), QStringList{QStringLiteral("REFRESHOBJLIST()")});
    // Any other change is a changed record.
    server->FIELDPUT(f::RECHT, QStringLiteral("§ 9 Abs. 1 Nr. 1 BauGB"));
    window->PBSAVE();
    // A delete rebuilds the list again.
    ui.expectMessage(QStringLiteral("Orbiplan Tessaron Zelvi Objekt löschen"), QString(), ui::id::YES);
    window->PBLOESCHEN();
    EXPECT_EQ(sim->catalogueServerCalls(), (QStringList{QStringLiteral("REFRESHOBJLIST()"), QStringLiteral("NOTIFY(10)"),
                                                        QStringLiteral("REFRESHOBJLIST()")}));
    // Each notice stands in AutoCAD's journal.
    QStringList calls;
    for (const acadsim::JournalEntry& e : sim->journal(acadsim::JournalEntry::Kind::Call))
        if (e.object == QLatin1String(acadsim::kCatalogueServerProgId))
            calls << e.member;
    EXPECT_EQ(calls, (QStringList{QStringLiteral("REFRESHOBJLIST"), QStringLiteral("NOTIFY"),
                                  QStringLiteral("REFRESHOBJLIST")}));

    // A catalogue server that has gone with its AutoCAD costs the save nothing.
    sim->setGone(true);
    server->FIELDPUT(f::RECHT, QStringLiteral("§ 9 Abs. 1 Nr. 2 BauGB"));
    window->PBSAVE();
    EXPECT_FALSE(server->CHANGED());
    EXPECT_EQ(sim->catalogueServerCalls().size(), 3);
}
