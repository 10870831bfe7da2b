// The Topobase requests of the project window: the export asks the password each time and hands
// it on only, the template drawing gets every block drawing of the work directory.
#include "projects_fixture.h"

#include "projects/pm_bilanz.h"

#include "autocad/fundde_ole.h"
#include "core/funApp.h"
#include "maker/catalogueservers.h"
#include "maker_ui/op_tb.h"
#include "platform/acadsim/acadsim.h"

#include <QXmlStreamReader>

namespace orbi::test {
namespace {

using Kind = acadsim::JournalEntry::Kind;

const QString kSachdat = QStringLiteral("C:\\PROJEKTE\\Nord\\SACHDAT\\");

// The exchange file as lines "element attribute=value ...", attributes in the file's order.
QStringList exchangeLines(const QString& hostPath)
{
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<fehlt>")};
    QXmlStreamReader xml(&f);
    QStringList out;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        QString line = xml.name().toString();
        for (const QXmlStreamAttribute& a : xml.attributes())
            if (a.name() != QLatin1String("erstellt"))
                line += QLatin1Char(' ') + a.name().toString() + QLatin1Char('=') + a.value().toString();
        out << line;
    }
    if (xml.hasError())
        out << QStringLiteral("<Fehler> ") + xml.errorString();
    return out;
}

class TopobaseRequestsTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        overrides().preserve(maker::topobaseFolder());
        addProject(QStringLiteral("Nord"));
        main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"), QString(), QString());
        w = windowOf(QStringLiteral("Nord"));
        ASSERT_TRUE(w);
    }
    void TearDown() override
    {
        autocad::OACAD.reset();
        ProjectsTest::TearDown();
    }
    shell::WDTAPM* w = nullptr;
};

TEST_F(TopobaseRequestsTest, TheExportGetsThePasswordOnlyWhenOneWasTyped)
{
    QStringList calls;
    auto link = shell::projectServices().patched([&](shell::ProjectServices& s) {
        s.topobaseExport = [&](QWidget* owner, const QString& password, const QString& dir, const QString& project) {
            calls << password + QLatin1Char('|') + dir + QLatin1Char('|') + project + (owner == w ? "|owner" : "");
        };
        s.createTBDWT = [&](QWidget* owner, const QString& gfk, const QString& project) {
            calls << QStringLiteral("DWT ") + gfk + QLatin1Char('|') + project + (owner == w ? "|owner" : "");
        };
    });
    ui::TestResponder ui;
    const auto typePassword = [&ui](const QString& text) {
        ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), text}}, QStringLiteral("PB_OK"));
    };
    typePassword(QStringLiteral("   "));
    EXPECT_EQ(w->WRITE2TB(), w);
    typePassword(QStringLiteral(" geheim "));
    w->WRITE2TB();
    w->TBDWT();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("geheim|") + core::gcDBKPath + QStringLiteral("|") + kSachdat
                                      + QStringLiteral("|owner"),
                                  QStringLiteral("DWT ") + core::gcGFKPath + QStringLiteral("|") + kSachdat
                                      + QStringLiteral("|owner")}));
}

TEST_F(TopobaseRequestsTest, TheExportWritesTheCurrentProfilesObjectsIntoTheProject)
{
    shell::INSTALLTOPOBASELINK();
    // The profile list names "Standard"; its table holds a group, an area and a point object.
    QString table;
    {
        maker::DBOBJPROF list;
        ASSERT_TRUE(list.USED());
        ASSERT_TRUE(list.LOCATEPROFILE(maker::kStandardProfile));
        table = maker::WORKTABLEPATH(list.FIELDGETTRIM(QStringLiteral("DATEI")).toString());
    }
    xbase::Table::create(*vfs::toHost(table),
                         {{QStringLiteral("CODE_NR"), 'C', 10, 0}, {QStringLiteral("TYPUS"), 'C', 60, 0},
                          {QStringLiteral("FLAECHE"), 'N', 1, 0}, {QStringLiteral("MODE"), 'C', 20, 0},
                          {QStringLiteral("L_G_NAM"), 'C', 30, 0}, {QStringLiteral("L_G_LSTARK"), 'N', 4, 0}},
                         xbase::Driver::DBFCDX);
    {
        maker::MYSERVER t(table, false, false);
        ASSERT_TRUE(t.USED());
        const QList<QStringList> rows = {{"01000", "Wohnen", "", ""}, {"01100", "Wohnbaufläche", "1", "HA HF"},
                                         {"09100", "Baum", "3", ""}};
        for (const QStringList& r : rows) {
            ASSERT_TRUE(t.APPEND());
            t.FIELDPUT(QStringLiteral("CODE_NR"), r[0]);
            t.FIELDPUT(QStringLiteral("TYPUS"), r[1]);
            if (!r[2].isEmpty())
                t.FIELDPUT(QStringLiteral("FLAECHE"), r[2].toInt());
            t.FIELDPUT(QStringLiteral("MODE"), r[3]);
            if (r[0] == QLatin1String("01100"))
                t.FIELDPUT(QStringLiteral("L_G_NAM"), QStringLiteral("BG-WOHN"));
            ASSERT_TRUE(t.SAVERECORD());
        }
    }

    ui::TestResponder ui;
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), QStringLiteral("geheim")}},
                    QStringLiteral("PB_OK"));
    w->WRITE2TB();
    // Not modal: the request has returned and the dialog is open.
    QPointer<maker::WDLGTBEXPORT> dialog;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<maker::WDLGTBEXPORT*>(top); d && d->isVisible())
            dialog = d;
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->INFO(), (QStringList{QStringLiteral("Arbeitsverzeichnis: ") + core::gcDBKPath,
                                           QStringLiteral("Objektprofil: Standard"),
                                           QStringLiteral("Katalogtabelle: ") + table,
                                           QStringLiteral("Topobase-Passwort: eingegeben (wird nicht angezeigt)")}));
    EXPECT_EQ(dialog->ZIELDATEI(), kSachdat + QStringLiteral("TBEXPORT.XML"));

    // A folder that is not there: said so, and the dialog stays.
    dialog->setZIELDATEI(QStringLiteral("C:\\FEHLT\\TBEXPORT.XML"));
    ui.expectMessageContaining(QStringLiteral("Export in die Topobase"),
                               QStringLiteral("Ich kann die Austauschdatei für die Topobase nicht schreiben."));
    dialog->PBSCHREIBEN();
    EXPECT_TRUE(dialog && dialog->isVisible());

    dialog->setZIELDATEI(kSachdat + QStringLiteral("TBEXPORT.XML"));
    ui.expectMessageContaining(QStringLiteral("Export in die Topobase"), QStringLiteral("2 Objekte des Profils Standard"));
    dialog->PBSCHREIBEN();
    flush();
    EXPECT_FALSE(dialog);
    EXPECT_FALSE(readHostFile(host("PROJEKTE/Nord/SACHDAT/TBEXPORT.XML")).contains("geheim"));
    EXPECT_EQ(exchangeLines(host("PROJEKTE/Nord/SACHDAT/TBEXPORT.XML")),
              (QStringList{"TopobaseAustausch version=1 art=Export",
                           "Quelle arbeitsverzeichnis=" + core::gcDBKPath + " profil=Standard tabelle=" + table,
                           "Objekt schluessel=01100 bezeichnung=Wohnbaufläche topologie=Fläche",
                           "Darstellung version=sw code=HA", "Darstellung version=farbig code=HF",
                           "Layer gruppe=G name=BG-WOHN",
                           "Objekt schluessel=09100 bezeichnung=Baum topologie=Punkt",
                           "Darstellung version=sw", "Darstellung version=farbig"}));
}

TEST_F(TopobaseRequestsTest, TheDrawingTemplatesListHoldsTheBlockDrawingsOfTheGfkFolder)
{
    shell::INSTALLTOPOBASELINK();
    touch("PLANUNG/GFK/BAUM.DWG", "bbbb");
    touch("PLANUNG/GFK/zaun.dwg", "z");
    touch("PLANUNG/GFK/LIESMICH.TXT", "t");
    ui::TestResponder ui;
    QStringList info;
    ui.expectDialog(QStringLiteral("WDLGTBDWT"), [&](QDialog* d) {
        auto* dialog = qobject_cast<maker::WDLGTBDWT*>(d);
        ASSERT_TRUE(dialog);
        info = dialog->INFO();
        EXPECT_EQ(dialog->ZIELDATEI(), kSachdat + QStringLiteral("TBDWT.XML"));
        dialog->PBSCHREIBEN();
    });
    ui.expectMessageContaining(QStringLiteral("Zeichnungsvorlage für die Topobase"), QStringLiteral("der 2 Zeichnungen"));
    EXPECT_EQ(w->TBDWT(), w);
    EXPECT_EQ(info, (QStringList{QStringLiteral("Verzeichnis der Blöcke: ") + core::gcGFKPath, QStringLiteral("Zeichnungen: 2")}));
    QStringList lines = exchangeLines(host("PROJEKTE/Nord/SACHDAT/TBDWT.XML"));
    ASSERT_EQ(lines.size(), 4);
    std::sort(lines.begin() + 2, lines.end());
    EXPECT_EQ(lines, (QStringList{"TopobaseAustausch version=1 art=Zeichnungsvorlage", "Quelle verzeichnis=" + core::gcGFKPath,
                                  "Zeichnung datei=BAUM.DWG block=BAUM groesse=4",
                                  "Zeichnung datei=zaun.dwg block=zaun groesse=1"}));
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
    sim->clearJournal();
    ui.expectMessage(QStringLiteral("TB-Orbiplan Prototyp-Zeichnung erstellen"), question, ui::id::OK);
    EXPECT_FALSE(w->CREATETBPROTOTYP());
    QStringList calls;
    for (const auto& e : sim->journal(Kind::Call))
        calls << e.member + (e.args.size() > 1 ? QLatin1Char(' ') + e.args.at(1).toString() : QString());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("InsertBlock ") + core::gcDBKPath + QStringLiteral("BAUM.DWG"),
                                  QStringLiteral("InsertBlock ") + core::gcDBKPath + QStringLiteral("ZAUN.dwg"),
                                  QStringLiteral("Save")}));
}

} // namespace
} // namespace orbi::test
