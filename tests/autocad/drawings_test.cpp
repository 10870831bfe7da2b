// Opening and creating drawings.
#include "autocad_fixture.h"

using namespace orbi;
using namespace std::chrono_literals;
using namespace orbi::autocad;
using Kind = acadsim::JournalEntry::Kind;

namespace {

class DrawingsTest : public test::AutocadTest {};

} // namespace

TEST_F(DrawingsTest, AnExistingDrawingIsOpenedAndAnOpenOneActivated)
{
    auto sim = attach();
    writeHost("PROJEKTE/NORD/ZEICHNUNGEN/B-PLAN.DWG", "bplan");
    const QString file = QStringLiteral("C:\\PROJEKTE\\NORD\\ZEICHNUNGEN\\B-PLAN.DWG");
    // ACADOPEN answers true only when it has created a drawing. False covers an existing drawing
    // that was opened or activated, and also a failure, as the test of the failed creation shows.
    EXPECT_FALSE(ACADOPEN(file, QString()));
    EXPECT_TRUE(sim->isVisible());
    EXPECT_EQ(sim->documentFullNames().size(), 2);
    EXPECT_EQ(sim->activeDocumentName(), QStringLiteral("B-PLAN.DWG"));

    // A further drawing takes the focus, so B-PLAN.DWG has to be activated again. The path is now
    // given in lower case: it must be recognised as the open drawing, and the count stays at 3
    // instead of rising to 4.
    sim->application()->object(QStringLiteral("Documents"))->call(QStringLiteral("Add"));
    EXPECT_FALSE(ACADOPEN(QStringLiteral("c:\\projekte\\nord\\zeichnungen\\b-plan.dwg"), QString()));
    EXPECT_EQ(sim->documentFullNames().size(), 3);
    EXPECT_EQ(sim->activeDocumentName(), QStringLiteral("B-PLAN.DWG"));
    EXPECT_FALSE(sim->sentTexts().contains(QStringLiteral("(F:STANDARD) ")));
}

TEST_F(DrawingsTest, AMissingDrawingIsCreatedFromThePrototypeAndSaved)
{
    auto sim = attach();
    writeHost("PLANUNG/USR/PROTOTYP.DWT", "AC1015 prototype");
    // The target folder is made beforehand, since saving needs a place for the file.
    QDir().mkpath(host("PROJEKTE/NORD/ZEICHNUNGEN"));
    EXPECT_TRUE(ACADOPEN(QStringLiteral("C:\\PROJEKTE\\NORD\\ZEICHNUNGEN\\NEU.DWG"), QStringLiteral("C:\\PLANUNG\\USR\\PROTOTYP.DWT")));
    EXPECT_EQ(readHost("PROJEKTE/NORD/ZEICHNUNGEN/NEU.DWG"), QByteArray("AC1015 prototype"));
    EXPECT_EQ(sim->documentFullNames().size(), 2); // a new window beside the first drawing
    EXPECT_EQ(sim->activeDocumentName(), QStringLiteral("NEU.DWG"));
    // Comparing the whole list also proves that the text went out exactly once and that nothing
    // else was sent.
    EXPECT_EQ(sim->sentTexts(), QStringList{QStringLiteral("(F:STANDARD) ")});
    EXPECT_EQ(sim->bringToFrontCount(), 1);
    EXPECT_EQ(sim->windowState(), 3);
    EXPECT_TRUE(sim->isVisible());

    // an empty prototype: AutoCAD's default drawing
    EXPECT_TRUE(ACADOPEN(QStringLiteral("C:\\PROJEKTE\\NORD\\ZEICHNUNGEN\\LEER.DWG"), QString()));
    EXPECT_FALSE(readHost("PROJEKTE/NORD/ZEICHNUNGEN/LEER.DWG").isEmpty());
}

TEST_F(DrawingsTest, SingleDocumentModeReplacesTheCurrentDrawing)
{
    acadsim::Options o;
    o.sdi = true;
    auto sim = attach(o);
    writeHost("PROTO.DWG", "proto");
    QDir().mkpath(host("P"));
    EXPECT_TRUE(ACADOPEN(QStringLiteral("C:\\P\\A.DWG"), QStringLiteral("C:\\PROTO.DWG")));
    // The full list holds the new drawing alone, so the one AutoCAD had at the start is gone. With
    // several documents allowed there would be two.
    EXPECT_EQ(sim->documentFullNames(), QStringList{QStringLiteral("C:\\P\\A.DWG")});
    EXPECT_EQ(readHost("P/A.DWG"), QByteArray("proto"));
}

TEST_F(DrawingsTest, AFailedCreationSavesNothingUnderTheNewName)
{
    auto sim = attach();
    // another project's drawing is the active one
    writeHost("PROJEKTE/SUED/ANDERES.DWG", "another project");
    ACADOPEN(QStringLiteral("C:\\PROJEKTE\\SUED\\ANDERES.DWG"), QString());
    QDir().mkpath(host("PROJEKTE/NORD"));
    // Refused calls are repeated up to this limit, so a short one keeps the failing creations
    // below from holding up the test.
    bridgeSettings().retryLimit = 300ms;
    // Opening ANDERES.DWG has left its own calls behind. They are cleared so that the checks for
    // SaveAs and sent texts see only the failed creation.
    sim->clearJournal();

    // the prototype is missing: AutoCAD refuses every creation
    EXPECT_FALSE(ACADOPEN(QStringLiteral("C:\\PROJEKTE\\NORD\\NEU.DWG"), QStringLiteral("C:\\FEHLT\\PROTO.DWT")));
    EXPECT_FALSE(QFile::exists(host("PROJEKTE/NORD/NEU.DWG")));
    EXPECT_EQ(sim->activeDocumentName(), QStringLiteral("ANDERES.DWG"));
    EXPECT_EQ(readHost("PROJEKTE/SUED/ANDERES.DWG"), QByteArray("another project"));
    // After a failed creation the other project's drawing is still the active one. A SaveAs now
    // would store that drawing as NEU.DWG, so the call must not be made at all.
    EXPECT_FALSE(sim->calls().contains(QStringLiteral("Document.SaveAs")));
    EXPECT_TRUE(sim->sentTexts().isEmpty()); // "(F:STANDARD) " belongs to a created drawing only

    // an AutoCAD that answers nothing at all
    sim->setBusyFor(10s);
    EXPECT_FALSE(ACADOPEN(QStringLiteral("C:\\PROJEKTE\\NORD\\NEU.DWG"), QString()));
    EXPECT_FALSE(QFile::exists(host("PROJEKTE/NORD/NEU.DWG")));
}

TEST_F(DrawingsTest, Release14CreatesInTheActiveDocumentAndPreparesOverDde)
{
    acadsim::Options o;
    o.release = 14;
    auto sim = attach(o);
    ACADNEW();
    // Still a single document: release 14 has no second window, so the new drawing takes the place
    // of the old one through Document.New. The preparing text travels over DDE instead of being
    // sent to the document.
    EXPECT_EQ(sim->documentNames().size(), 1);
    EXPECT_EQ(kinds(sim, {Kind::DdeExecute}), QStringList{QStringLiteral("DdeExecute (F:STANDARD) ")});
    EXPECT_TRUE(sim->calls().contains(QStringLiteral("Document.New")));
}

TEST_F(DrawingsTest, SetCaptionChangesNothing)
{
    auto sim = attach();
    const QString caption = sim->caption();
    sim->clearJournal();
    // An empty caption is treated like a filled one: the answer is false and not one call reaches
    // AutoCAD.
    EXPECT_FALSE(SETACADCAPTION(QStringLiteral("[NEU.DWG]")));
    EXPECT_FALSE(SETACADCAPTION(QString()));
    EXPECT_EQ(sim->caption(), caption);
    EXPECT_TRUE(sim->calls().isEmpty());
}
