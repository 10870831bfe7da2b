// The demo installation as a newcomer meets it: its sample projects are in the project table with
// their folders, drawings with their notes and raster files, one drawing's balance opens with all
// its pages, and preparing the demo a second time changes nothing.
#include "projects_fixture.h"

#include "balances/flbilpages.h"
#include "balances/wdtaflbil.h"
#include "maker/globals_store.h"
#include "projects/pm_tab.h"
#include "projects/tab_zeichn.h"
#include "core/dbStructure.h"
#include "maker/myserver.h"
#include "platform/preview/drawingpreview.h"
#include "platform/ui/listview.h"

#include "core/funApp.h"
#include "demo_home.h"
#include "shell/desktop.h"
#include "shell/standardmenus.h"
#include "shell/wdtainfo.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

namespace orbi::test {
namespace {

class DemoProjectsTest : public ProjectsTest {
protected:
    // Runs the demo tool for a home of its own; returns its output.
    QString prepareDemo(const QString& home) { return DemoHome::runDemoTool(home, home + QStringLiteral("/demo")); }
};

TEST_F(DemoProjectsTest, SampleProjectsWithDrawingsAndABalanceOnceOnly)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString first = prepareDemo(home.path());
    EXPECT_TRUE(first.contains(QStringLiteral("angelegt: Projekt Bebauungsplan Am Mühlbach"))) << first.toStdString();
    EXPECT_TRUE(prepareDemo(home.path()).contains(QStringLiteral("ist vollständig")));

    // The demo's home (its drive C:) as a drive of this test.
    vfs::setDrive(QLatin1Char('H'), home.path());
    const auto onH = [](QString path) {
        EXPECT_TRUE(path.startsWith(QStringLiteral("C:\\demo\\"))) << path.toStdString();
        return path.replace(0, 1, QLatin1Char('H'));
    };
    // The program carries its build's date, the drawing side's application in PRG its fixed one,
    // which the About box shows.
    EXPECT_EQ(QFileInfo(home.path() + QStringLiteral("/demo/DBK/opnt14")).lastModified(),
              QFileInfo(QStringLiteral(ORBI_BINARY_DIR "/bin/opnt14")).lastModified());
    {
        const QString prg = core::gcPRGPath;
        core::gcPRGPath = QStringLiteral("H:\\demo\\PRG\\");
        EXPECT_EQ(shell::WDTAINFO::detailText(), QStringLiteral("DB: 15.18.05 CAD: 15.01.2002"));
        core::gcPRGPath = prg;
    }
    maker::MYSERVER projects(QStringLiteral("H:\\demo\\DBK\\PROJEKTE"), true, true, QStringLiteral("DBFCDX"));
    ASSERT_TRUE(projects.USED());
    QStringList names;
    QString balanceDirectory;
    for (projects.GOTOP(); !projects.EOF_(); projects.SKIP(1)) {
        const QString name = projects.FIELDGETTRIM(QStringLiteral("P_NAME")).toString();
        names << name;
        const QString drawings = onH(projects.FIELDGETTRIM(QStringLiteral("Z_PFAD")).toString());
        EXPECT_TRUE(vfs::isFile(drawings + QStringLiteral("PROJEKT.INI"))) << name.toStdString();
        const QList<vfs::DirEntry> dwgs = vfs::list(drawings + QStringLiteral("*.DWG"));
        ASSERT_FALSE(dwgs.isEmpty()) << name.toStdString();
        for (const vfs::DirEntry& d : dwgs)
            EXPECT_EQ(preview::readDrawingPreview(*vfs::toHost(drawings + d.name)).status, preview::PreviewResult::Status::Image) << d.name.toStdString();
        if (name == QStringLiteral("Bebauungsplan Am Mühlbach"))
            balanceDirectory = onH(projects.FIELDGETTRIM(QStringLiteral("S_PFAD")).toString());
    }
    projects.CLOSE();
    EXPECT_EQ(names, (QStringList{"Bebauungsplan Am Mühlbach", "Flächennutzungsplan Nord", "Ortsmitte Umgestaltung"}));

    // The balance tables come with their index, as the drawing side writes them.
    for (const char* kind : {"FL_", "LI_", "ME_"}) {
        maker::MYSERVER t(balanceDirectory + QLatin1String(kind) + QStringLiteral("VORENTWURF"), true, true,
                          QStringLiteral("DBFCDX"));
        ASSERT_TRUE(t.USED()) << kind;
        EXPECT_TRUE(t.SETORDER(QStringLiteral("CODE_NR"))) << kind;
        EXPECT_GT(t.INDEXORD(), 0) << kind;
    }

    ui::TestResponder ui;
    balances::WDTAFLBIL* w =
        balances::OPENBALANCEWINDOW(main.get(), balanceDirectory + QStringLiteral("FL_VORENTWURF.DBF"), false);
    ASSERT_TRUE(w);
    QStringList tabs;
    for (int i = 0; i < w->TABFLBIL()->count(); ++i)
        tabs << w->TABFLBIL()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Schematische Darstellung Flächen", "Tabelle Flächen", "Tabelle Linien", "Tabelle Mengen"}));
    auto* areas = qobject_cast<balances::WDTAFLBILTABLE*>(w->TABFLBIL()->widget(w->TABFLBIL()->tabIndexOf(QStringLiteral("FORM"))));
    ASSERT_TRUE(areas);
    EXPECT_EQ(areas->LVBILANZ()->rowCount(), 7);
    w->PBABBRUCH();
    flush();
}

TEST_F(DemoProjectsTest, EachLawOfTheMenuOpensAPageThatSaysWhereItsOfficialTextIsPublished)
{
    const QString extractor = QStandardPaths::findExecutable(QStringLiteral("extract_chmLib"));
    ASSERT_FALSE(extractor.isEmpty()) << "extract_chmLib (Debian's libchm-bin, the library the help viewers read with) is missing";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    prepareDemo(home.path());
    vfs::setDrive(QLatin1Char('H'), home.path());
    core::gcSYSPath = QStringLiteral("H:\\demo\\SYS\\");
    QList<QUrl> opened;
    overrides().set(shell::desktopOpener(), [&opened](const QUrl& url) {
        opened << url;
        return true;
    });

    const struct {
        int command;
        const char* file;
        const char* name;
        const char* title;
        const char* address;
    } laws[] = {
        {shell::EMPTYSHELLMENU::IDM_BAUGB, "BAUGB.CHM", "BauGB", "Baugesetzbuch", "https://www.gesetze-im-internet.de/bbaug/"},
        {shell::EMPTYSHELLMENU::IDM_BAUNVO, "BAUNVO.CHM", "BauNVO",
         "Verordnung über die bauliche Nutzung der Grundstücke (Baunutzungsverordnung – BauNVO)",
         "https://www.gesetze-im-internet.de/baunvo/"},
        {shell::EMPTYSHELLMENU::IDM_BNATSCHG, "BNATSCHG.CHM", "BNatSchG",
         "Gesetz über Naturschutz und Landschaftspflege (Bundesnaturschutzgesetz – BNatSchG)",
         "https://www.gesetze-im-internet.de/bnatschg_2009/"},
    };
    for (const auto& law : laws) {
        SCOPED_TRACE(law.file);
        // The menu item opens the law's help file in the desktop's viewer, without a word.
        opened.clear();
        {
            ui::TestResponder ui;
            ASSERT_TRUE(main->shellMenu()->COMMAND(law.command));
        }
        const QString file = home.path() + QStringLiteral("/demo/SYS/") + QLatin1String(law.file);
        ASSERT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(file)});

        // What the viewer shows: the help file read by the library the desktop's help viewers use.
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        QProcess p;
        p.start(extractor, {file, out.path()});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QStringList pages = QDir(out.path()).entryList({QStringLiteral("*.htm")}, QDir::Files);
        ASSERT_EQ(pages.size(), 1);
        const QString text =
            QTextDocumentFragment::fromHtml(QString::fromLatin1(readHostFile(out.path() + QLatin1Char('/') + pages.first())))
                .toPlainText();
        for (const char* part : {law.name, law.title, law.address, "Bundesgesetzblatt"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
        // The start page as the help compiler records it, relative to the file's root: a viewer
        // that puts its root before a page written with its slash finds nothing.
        const QByteArray system = readHostFile(out.path() + QStringLiteral("/#SYSTEM"));
        QByteArray start;
        for (int at = 4; at + 4 <= system.size();) {
            const int code = quint8(system[at]) | quint8(system[at + 1]) << 8;
            const int length = quint8(system[at + 2]) | quint8(system[at + 3]) << 8;
            if (code == 2)
                start = system.mid(at + 4, length);
            at += 4 + length;
        }
        EXPECT_EQ(start, pages.first().toLatin1() + '\0');
    }
}

TEST_F(DemoProjectsTest, ThePagesOfADemoProjectShowRasterFilesAndTheDrawingsNotes)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    prepareDemo(home.path());
    // The program as it runs on the demo: its home is drive C:, its work folder the demo's DBK.
    vfs::setDrive(QLatin1Char('C'), home.path());
    core::gcDBKPath = QStringLiteral("C:\\demo\\DBK\\");
    maker::SetGlobal(QStringLiteral("CDBKPATH"), core::gcDBKPath);
    shell::REGISTERFILEPAGES();
    shell::REGISTERDRAWINGSPAGE();
    ui::TestResponder ui;
    const QString project = QStringLiteral("Bebauungsplan Am Mühlbach");
    main->DATEIPROJEKTBEARBEITEN(project, QStringLiteral("Raster"), QString());
    shell::WDTAPM* w = windowOf(project);
    ASSERT_TRUE(w);

    // The raster page lists raster files, not the drawings and the project's own file.
    auto* raster = qobject_cast<shell::PM_TAB*>(w->page(QStringLiteral("Raster")));
    ASSERT_TRUE(raster);
    QCoreApplication::processEvents();
    EXPECT_EQ(raster->listedNames(), (QStringList{"FLURKARTE.TIF", "LUFTBILD.JPG"}));

    // Each drawing has its notes: one on the drawing, one on its last change.
    w->TAB_PROJEKTE()->SELECTTAB(QStringLiteral("ZEICHNUNGEN"));
    auto* drawings = qobject_cast<shell::TAB_ZEICHN*>(w->page(QStringLiteral("ZEICHNUNGEN")));
    ASSERT_TRUE(drawings);
    drawings->SELECTFILE(QStringLiteral("VORENTWURF.DWG"));
    drawings->BUTTONCLICK(QStringLiteral("RDBGESAMT"));
    EXPECT_TRUE(drawings->zinfoText().startsWith(QStringLiteral("Vorentwurf für die frühzeitige Beteiligung")))
        << drawings->zinfoText().toStdString();
    drawings->BUTTONCLICK(QStringLiteral("RDBDETAIL"));
    ASSERT_EQ(drawings->dateList()->topLevelItemCount(), 1);
    drawings->SELECTDATE(0);
    EXPECT_TRUE(drawings->zinfoText().startsWith(QStringLiteral("Flächen-, Längen- und Mengenbilanz gerechnet.")))
        << drawings->zinfoText().toStdString();
    closeProjectWindow(w);
}

} // namespace
} // namespace orbi::test
