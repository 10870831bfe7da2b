// The new-project wizard, walked page by page.
#include "projects_fixture.h"

#include "projects/projektneu.h"

#include "platform/ui/textfit.h"

#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>

namespace orbi::test {
namespace {

using shell::WDTAPROJEKTNEU;

class ProjectWizardTest : public ProjectsTest {
protected:
    WDTAPROJEKTNEU* openWizard()
    {
        main->DATEIPROJEKTNEU();
        auto* w = main->findChild<WDTAPROJEKTNEU*>();
        EXPECT_TRUE(w);
        return w;
    }
    static QWidget* c(WDTAPROJEKTNEU* w, const char* name) { return w->control(QString::fromLatin1(name)); }
    static bool on(WDTAPROJEKTNEU* w, const char* name) { return c(w, name)->isEnabled(); }
    static bool shown(WDTAPROJEKTNEU* w, const char* name) { return !c(w, name)->isHidden(); }
    static QString title(WDTAPROJEKTNEU* w) { return w->control<QGroupBox>(QStringLiteral("GB_PROJEKTNEU"))->title(); }
    static QString label(WDTAPROJEKTNEU* w, const char* name)
    {
        return w->control<QLabel>(QString::fromLatin1(name))->text();
    }
    // Types a value into the input field and goes on.
    static void next(WDTAPROJEKTNEU* w, const QString& value)
    {
        w->setSLE_NEU(value);
        w->PB_WEITER();
    }
    static void next(WDTAPROJEKTNEU* w) { w->PB_WEITER(); }
    // Record fields of a project.
    QVariant field(const QString& project, const char* name) const
    {
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, true);
        if (core::FINDPROJECT(t, project) == 0)
            return {};
        return t.FIELDGET(QString::fromLatin1(name));
    }
    static QString exists(const QString& name)
    {
        return QStringLiteral("Das Projekt >") + name
               + QStringLiteral("< existiert bereits! Wählen Sie im Menü 'Projekt öffnen' oder geben Sie einen "
                                "anderen Projektnamen ein!");
    }
};

TEST_F(ProjectWizardTest, WalkingThePagesProposesEachDirectoryFromTheOneBefore)
{
    addProject(QStringLiteral("Musterstadt"));
    setExtras(QStringLiteral("PROJEKT_PFAD"), QStringLiteral("C:\\PROJEKTE\\"));
    ui::TestResponder ui;
    WDTAPROJEKTNEU* w = openWizard();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Orbiplan Tessaron Zelvi Projekt-Assistent"));
    EXPECT_EQ(w->step(), 1);
    EXPECT_EQ(title(w), QStringLiteral("Projektname"));
    EXPECT_EQ(label(w, "FT_PROJEKTNAME"), QStringLiteral("Namenlos"));
    EXPECT_FALSE(on(w, "PB_WEITER"));
    EXPECT_FALSE(on(w, "PB_BACK"));
    EXPECT_FALSE(shown(w, "PB_SUCHEN"));
    EXPECT_FALSE(shown(w, "PB_FERTIG"));
    EXPECT_FALSE(shown(w, "MLE_INFO"));

    // A field of blanks switches "Weiter" on, but a blank name is refused.
    w->setSLE_NEU(QStringLiteral("   "));
    EXPECT_TRUE(on(w, "PB_WEITER"));
    ui.expectMessage(QStringLiteral("Neues Projekt"), QStringLiteral("Bitte geben Sie einen Namen für das neue Projekt ein!"));
    w->PB_WEITER();
    EXPECT_EQ(w->step(), 1);
    w->setSLE_NEU(QString());
    EXPECT_FALSE(on(w, "PB_WEITER"));
    // The name of an existing project, in other letters and with blanks, is refused.
    ui.expectMessage(QStringLiteral("Neues Projekt"), exists(QStringLiteral("MUSTERSTADT")));
    next(w, QStringLiteral("MUSTERSTADT  "));
    EXPECT_EQ(w->step(), 1);

    next(w, QStringLiteral("Neustadt"));
    EXPECT_EQ(w->step(), 2);
    EXPECT_EQ(title(w), QStringLiteral("Verzeichnis für Zeichnungen"));
    EXPECT_EQ(label(w, "FT_PROJEKTNAME"), QStringLiteral("Neustadt"));
    EXPECT_TRUE(on(w, "PB_BACK"));
    EXPECT_TRUE(shown(w, "PB_SUCHEN"));
    const QString base = QStringLiteral("C:\\PROJEKTE\\Neustadt\\");
    QStringList proposals{w->SLE_NEU()};
    for (int page = 2; page <= 6; ++page) {
        next(w);
        proposals << w->SLE_NEU();
    }
    EXPECT_EQ(proposals, (QStringList{base + "CAD", base + "CAD", base + "SACHDAT", base + "TEXTE", base + "TABELLEN",
                                      base + "MULTIMEDIA"}));
    EXPECT_EQ(w->step(), 7);
    EXPECT_EQ(title(w), QStringLiteral("Verzeichnis für Multimedia-Daten"));

    // Page 8: the description takes the input's place.
    next(w);
    EXPECT_EQ(w->step(), 8);
    EXPECT_EQ(title(w), QStringLiteral("Projektinformationen"));
    EXPECT_TRUE(shown(w, "MLE_INFO"));
    EXPECT_FALSE(shown(w, "SLE_NEU"));
    EXPECT_FALSE(shown(w, "FT_INFO"));
    EXPECT_FALSE(shown(w, "PB_WEITER"));
    EXPECT_TRUE(shown(w, "PB_FERTIG"));
    w->setMLE_INFO(QStringLiteral("Ein neues Baugebiet"));

    // Back keeps every value; what was typed without "Weiter" is dropped.
    w->PB_BACK();
    EXPECT_EQ(w->step(), 7);
    EXPECT_EQ(w->SLE_NEU(), base + "MULTIMEDIA");
    EXPECT_FALSE(shown(w, "MLE_INFO"));
    EXPECT_TRUE(shown(w, "PB_SUCHEN"));
    w->setSLE_NEU(QStringLiteral("C:\\VERWORFEN"));
    for (int page = 7; page > 1; --page)
        w->PB_BACK();
    EXPECT_EQ(w->step(), 1);
    EXPECT_EQ(w->SLE_NEU(), QStringLiteral("Neustadt"));
    next(w, QStringLiteral("Neustadt Ost"));
    EXPECT_EQ(w->SLE_NEU(), base + "CAD");
    for (int page = 2; page <= 7; ++page)
        next(w);
    EXPECT_EQ(w->step(), 8);
    EXPECT_EQ(w->MLE_INFO(), QStringLiteral("Ein neues Baugebiet"));

    // "Fertig": the directories, the record, the project opens.
    w->PB_FERTIG();
    flush();
    EXPECT_FALSE(main->findChild<WDTAPROJEKTNEU*>());
    EXPECT_EQ(storedProjects(), (QStringList{"Musterstadt", "Neustadt Ost"}));
    for (const char* sub : {"CAD", "SACHDAT", "TEXTE", "TABELLEN", "MULTIMEDIA"})
        EXPECT_TRUE(vfs::isDirectory(base + QString::fromLatin1(sub))) << sub;
    const QString project = QStringLiteral("Neustadt Ost");
    EXPECT_EQ(field(project, "P_NR").toInt(), 1002);
    EXPECT_EQ(field(project, "Z_PFAD").toString().trimmed(), base + "CAD\\");
    EXPECT_EQ(field(project, "R_PFAD").toString().trimmed(), base + "CAD\\");
    EXPECT_EQ(field(project, "S_PFAD").toString().trimmed(), base + "SACHDAT\\");
    EXPECT_EQ(field(project, "M_PFAD").toString().trimmed(), base + "MULTIMEDIA\\");
    EXPECT_EQ(field(project, "ERZEUGER").toString().trimmed(), core::COMPUTERNAME());
    EXPECT_EQ(field(project, "INFO").toString(), QStringLiteral("Ein neues Baugebiet"));
    EXPECT_EQ(field(project, "FIRSTWRITE").toDate(), QDate::currentDate());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(field(project, "FIRSTTIME").toString())
                    .hasMatch());
    EXPECT_TRUE(main->PROJEKTCHANGED());
    EXPECT_TRUE(windowOf(project));
    EXPECT_EQ(recent().first(), project);
}

TEST_F(ProjectWizardTest, ANameBecomesOneSafeFolderUnderTheHomesProjects)
{
    // No setting: new projects go below the home (drive C:), never to a drive's root.
    const QStringList before = QDir(host("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {
        {"Test/../x", "Test_.._x"},
        {"..", "_"},
        {"A\\B", "A_B"},
        {"C:Plan", "C_Plan"},
        {"Zeile\nzwei", "Zeile_zwei"},
        {"Nord 2.", "Nord 2"},
    };
    for (const auto& c : cases) {
        ui::TestResponder ui;
        WDTAPROJEKTNEU* w = openWizard();
        ASSERT_TRUE(w);
        const QString name = QString::fromUtf8(c.name);
        next(w, name);
        const QString base = QStringLiteral("C:\\Projekte\\") + QString::fromUtf8(c.folder) + QLatin1Char('\\');
        EXPECT_EQ(w->SLE_NEU(), base + QStringLiteral("CAD")) << c.name;
        for (int page = 2; page <= 7; ++page)
            next(w);
        w->PB_FERTIG();
        flush();
        EXPECT_EQ(field(name.trimmed(), "Z_PFAD").toString().trimmed(), base + QStringLiteral("CAD\\")) << c.name;
        EXPECT_TRUE(vfs::isDirectory(base + QStringLiteral("SACHDAT"))) << c.name;
    }
    QStringList after = QDir(host("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    after.removeAll(QStringLiteral("Projekte"));
    EXPECT_EQ(after, before);
    EXPECT_EQ(QDir(host("Projekte")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), int(std::size(cases)));
}

TEST_F(ProjectWizardTest, TheProposalRule)
{
    struct Case {
        const char* previous;
        const char* expected;
        const char* part;
        const char* proposal;
    };
    const Case cases[] = {
        {"D:\\PROJEKTE\\Musterstadt\\CAD", "CAD", "\\SACHDAT", "D:\\PROJEKTE\\Musterstadt\\SACHDAT"},
        {"D:\\PROJEKTE\\Musterstadt\\SACHDAT", "SACHDAT", "\\TEXTE", "D:\\PROJEKTE\\Musterstadt\\TEXTE"},
        {"E:\\RASTER", "CAD", "\\SACHDAT", "E:\\RASTER"},
        {"D:\\A\\CAD\\", "CAD", "\\SACHDAT", "D:\\A\\CAD\\"},
        {"D:\\A\\cad", "CAD", "\\SACHDAT", "D:\\A\\cad"},
        {"D:\\A\\CADALT", "CAD", "\\SACHDAT", "D:\\A\\CADALT"},
        {"CAD", "CAD", "\\SACHDAT", "CAD"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(WDTAPROJEKTNEU::PROPOSAL(QString::fromLatin1(k.previous), QString::fromLatin1(k.expected),
                                           QString::fromLatin1(k.part)),
                  QString::fromLatin1(k.proposal))
            << k.previous;

    // Without "PROJEKT_PFAD" the drawings go to the projects' folder of the home.
    ui::TestResponder ui;
    WDTAPROJEKTNEU* w = openWizard();
    ASSERT_TRUE(w);
    next(w, QStringLiteral("Musterstadt"));
    EXPECT_EQ(w->SLE_NEU(), QStringLiteral("C:\\Projekte\\Musterstadt\\CAD"));
    // A chosen folder replaces the input; a cancelled choice leaves it.
    ui.expectFolder(QStringLiteral("Bitte Verzeichnis wählen"), host("PLAENE"));
    w->PB_SUCHEN();
    EXPECT_EQ(w->SLE_NEU(), QStringLiteral("C:\\PLAENE"));
    ui.expectFolder(QStringLiteral("Bitte Verzeichnis wählen"), std::nullopt);
    w->PB_SUCHEN();
    EXPECT_EQ(w->SLE_NEU(), QStringLiteral("C:\\PLAENE"));
    // A raster directory of its own is proposed unchanged for the attribute data.
    next(w);
    next(w, QStringLiteral("C:\\RASTER"));
    EXPECT_EQ(w->SLE_NEU(), QStringLiteral("C:\\RASTER"));
}

TEST_F(ProjectWizardTest, FertigTestsTheNameAgainAndReportsDirectoriesItCannotMake)
{
    setExtras(QStringLiteral("PROJEKT_PFAD"), QStringLiteral("C:\\PROJEKTE\\"));
    ui::TestResponder ui;
    WDTAPROJEKTNEU* w = openWizard();
    ASSERT_TRUE(w);
    next(w, QStringLiteral("Doppelt"));
    for (int page = 2; page <= 7; ++page)
        next(w);
    // Meanwhile another workstation created a project of that name.
    addProject(QStringLiteral("DOPPELT"));
    ui.expectMessage(QStringLiteral("Neues Projekt"), exists(QStringLiteral("Doppelt")));
    w->PB_FERTIG();
    EXPECT_EQ(w->step(), 8);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(storedProjects(), QStringList{QStringLiteral("DOPPELT")});

    // Back to page 1 for another name, and a drawings directory on a drive that is not there.
    for (int page = 8; page > 1; --page)
        w->PB_BACK();
    next(w, QStringLiteral("Kaputt"));
    next(w, QStringLiteral("Q:\\KAPUTT\\CAD"));
    for (int page = 3; page <= 7; ++page)
        next(w);
    ui.expectMessage(QStringLiteral("Neues Projekt"),
                     QStringLiteral("Ich konnte folgende Verzeichnisse nicht anlegen:\r\nQ:\\KAPUTT\\CAD\\\r\nBitte "
                                    "überprüfen Sie die Angaben für das Projekt Kaputt!"));
    w->PB_FERTIG();
    EXPECT_EQ(storedProjects(), QStringList{QStringLiteral("DOPPELT")});
    EXPECT_TRUE(main->openProjectList().isEmpty());
    EXPECT_FALSE(main->PROJEKTCHANGED());

    // "Abbrechen" writes nothing and makes no directory.
    w->PB_ABBRUCH();
    flush();
    EXPECT_FALSE(main->findChild<WDTAPROJEKTNEU*>());
    EXPECT_EQ(storedProjects(), QStringList{QStringLiteral("DOPPELT")});
    EXPECT_FALSE(vfs::exists(QStringLiteral("C:\\PROJEKTE\\Kaputt")));
}

TEST_F(ProjectWizardTest, MakeProjektPathsCreatesEveryLevel)
{
    ui::TestResponder ui;
    WDTAPROJEKTNEU* w = openWizard();
    ASSERT_TRUE(w);
    next(w, QStringLiteral("Tief"));
    next(w, QStringLiteral("C:\\A\\B\\CAD"));
    next(w, QStringLiteral("\\R"));
    for (int page = 4; page <= 7; ++page)
        next(w);
    EXPECT_EQ(w->MAKEPROJEKTPATHS(), QStringList());
    EXPECT_TRUE(vfs::isDirectory(QStringLiteral("C:\\A\\B\\CAD")));
    // A directory without a drive lies on the current drive.
    EXPECT_TRUE(vfs::isDirectory(QStringLiteral("C:\\R")));
    EXPECT_TRUE(w->WRITEPROJEKTINI(1234));
    const QString ini = QString::fromUtf8(readHostFile(host("A/B/CAD/PROJEKT.INI")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Nummer=1234")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Zeichnungen=C:\\A\\B\\CAD\\")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Raster=C:\\R\\")));
}

TEST_F(ProjectWizardTest, ThePageTakesThePlaceOfAMissingPictureAndALongNameStaysWhole)
{
    ui::TestResponder ui;
    // Without the installation's picture the page reaches to the left edge of the picture's place.
    {
        WDTAPROJEKTNEU* w = openWizard();
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->picture()->isHidden());
        for (const char* name : {"GB_PROJEKTNEU", "SLE_NEU"})
            EXPECT_EQ(c(w, name)->x(), c(w, "FT_BILD")->x()) << name;
        EXPECT_GT(c(w, "FT_INFO")->x(), c(w, "GB_PROJEKTNEU")->x());
        EXPECT_LT(c(w, "FT_INFO")->x(), c(w, "FT_BILD")->geometry().right());
        w->PB_ABBRUCH();
        flush();
    }
    // With it, the picture has its place and the page stays beside it.
    QImage picture(20, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(host("PLANUNG/DBK/ProjNeu.BMP"), "BMP"));
    WDTAPROJEKTNEU* w = openWizard();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->picture()->isHidden());
    EXPECT_GT(c(w, "GB_PROJEKTNEU")->x(), w->picture()->geometry().right());

    // A name too long for the header at its size shows whole in smaller letters.
    const QString name = QStringLiteral("Bebauungsplan Nr. 117 Gewerbegebiet An der Autobahnauffahrt Nord-Ost mit "
                                        "Anbindung an die Kreisstraße und Ausgleichsflächen am Mühlbach, 2. Änderung");
    next(w, name);
    ASSERT_EQ(label(w, "FT_PROJEKTNAME"), name);
    auto* header = w->control<QLabel>(QStringLiteral("FT_PROJEKTNAME"));
    ASSERT_TRUE(header->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(ui::textCut(header), QString());
    EXPECT_LT(header->font().pointSize(), 14);
    w->PB_ABBRUCH();
    flush();
}

} // namespace
} // namespace orbi::test
