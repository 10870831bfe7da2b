// The new-project wizard, walked page by page.
#include "projects_fixture.h"

#include "projects/projektneu.h"
#include "projects/projectnames.h"

#include "platform/ui/textfit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>

#include <latch>
#include <thread>

namespace orbi::test {
namespace {

using shell::WDTAPROJEKTNEU;

// Base of the wizard tests. A test opens the wizard through the main window's command, fills the
// input and calls the button methods directly, then compares the page number, the controls, the
// project table and the disk with what it expects. The static helpers take the wizard as an
// argument because a test may open several in turn.
class ProjectWizardTest : public ProjectsTest {
protected:
    // Finds the wizard as a child of the main window after the menu command has run. A test that
    // opens a second one first closes the first and calls flush(), so that this search cannot
    // return the old window.
    WDTAPROJEKTNEU* openWizard()
    {
        main->DATEIPROJEKTNEU();
        auto* w = main->findChild<WDTAPROJEKTNEU*>();
        EXPECT_TRUE(w);
        return w;
    }
    static QWidget* c(WDTAPROJEKTNEU* w, const char* name) { return w->control(QString::fromLatin1(name)); }
    static bool on(WDTAPROJEKTNEU* w, const char* name) { return c(w, name)->isEnabled(); }
    // Asks for isHidden() and not isVisible(): isVisible() is also false when a parent window is
    // not on the screen, while this tells whether the control itself is hidden.
    static bool shown(WDTAPROJEKTNEU* w, const char* name) { return !c(w, name)->isHidden(); }
    static QString title(WDTAPROJEKTNEU* w) { return w->control<QGroupBox>(QStringLiteral("GB_PROJEKTNEU"))->title(); }
    static QString label(WDTAPROJEKTNEU* w, const char* name)
    {
        return w->control<QLabel>(QString::fromLatin1(name))->text();
    }
    // Types a value into the input field and goes on.
    static void next(WDTAPROJEKTNEU* w, const QString& value)
    {
        // The value goes in before the button method runs, because "Weiter" tests what stands in
        // the input at that moment. If it refuses, the step stays the same and the text has to be
        // replaced.
        w->setSLE_NEU(value);
        w->PB_WEITER();
    }
    // Accepts what the page already shows, either the proposal or the value kept from an earlier
    // visit.
    static void next(WDTAPROJEKTNEU* w) { w->PB_WEITER(); }
    // Record fields of a project.
    QVariant field(const QString& project, const char* name) const
    {
        // Opens the table anew for each call, so the value comes from the stored record and not
        // from something the wizard holds in memory.
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, true);
        // FINDPROJECT also moves to the record that FIELDGET reads below. For a name that is not
        // found the result is an invalid QVariant, which turns into 0 or an empty string and so
        // fails a comparison with a real value.
        if (core::FINDPROJECT(t, project) == 0)
            return {};
        return t.FIELDGET(QString::fromLatin1(name));
    }
    static QString exists(const QString& name)
    {
        // The name in the message is the one typed, without its outer blanks, and not the stored
        // spelling: typing "MUSTERSTADT  " against the project "Musterstadt" reports
        // >MUSTERSTADT<.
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
    // The expected box is announced before the call that opens it, since the responder has to
    // answer while PB_WEITER is still running.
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
    // Starts with the proposal of page 2. The loop then accepts five pages and notes what pages 3
    // to 7 propose, which makes six entries.
    QStringList proposals{w->SLE_NEU()};
    for (int page = 2; page <= 6; ++page) {
        next(w);
        proposals << w->SLE_NEU();
    }
    // "CAD" stands twice because the raster page proposes the drawings folder itself. From there
    // the last part is exchanged page by page: ...\CAD gives ...\SACHDAT, that gives ...\TEXTE,
    // and so on.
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
    // This value is never confirmed with "Weiter", so it must not show up in the record: M_PFAD is
    // tested further down for the MULTIMEDIA folder.
    w->setSLE_NEU(QStringLiteral("C:\\VERWORFEN"));
    for (int page = 7; page > 1; --page)
        w->PB_BACK();
    EXPECT_EQ(w->step(), 1);
    EXPECT_EQ(w->SLE_NEU(), QStringLiteral("Neustadt"));
    // A new name does not move directories that were already accepted. The project is stored as
    // "Neustadt Ost", yet its folders stay below C:\PROJEKTE\Neustadt\.
    next(w, QStringLiteral("Neustadt Ost"));
    EXPECT_EQ(w->SLE_NEU(), base + "CAD");
    for (int page = 2; page <= 7; ++page)
        next(w);
    EXPECT_EQ(w->step(), 8);
    EXPECT_EQ(w->MLE_INFO(), QStringLiteral("Ein neues Baugebiet"));

    // "Fertig": the directories, the record, the project opens.
    w->PB_FERTIG();
    // The wizard is looked for after flush(), when the closed window is gone from the children of
    // the main window.
    flush();
    EXPECT_FALSE(main->findChild<WDTAPROJEKTNEU*>());
    EXPECT_EQ(storedProjects(), (QStringList{"Musterstadt", "Neustadt Ost"}));
    // Five folders for six directory pages, because raster and drawings share "CAD".
    for (const char* sub : {"CAD", "SACHDAT", "TEXTE", "TABELLEN", "MULTIMEDIA"})
        EXPECT_TRUE(vfs::isDirectory(base + QString::fromLatin1(sub))) << sub;
    const QString project = QStringLiteral("Neustadt Ost");
    EXPECT_EQ(field(project, "P_NR").toInt(), 1002);
    // The record keeps each directory with a '\' at its end, although the input showed none.
    // trimmed() takes off the blanks that pad a character field to its fixed width.
    EXPECT_EQ(field(project, "Z_PFAD").toString().trimmed(), base + "CAD\\");
    EXPECT_EQ(field(project, "R_PFAD").toString().trimmed(), base + "CAD\\");
    EXPECT_EQ(field(project, "S_PFAD").toString().trimmed(), base + "SACHDAT\\");
    EXPECT_EQ(field(project, "M_PFAD").toString().trimmed(), base + "MULTIMEDIA\\");
    EXPECT_EQ(field(project, "ERZEUGER").toString().trimmed(), core::WORKSTATION());
    EXPECT_EQ(field(project, "INFO").toString(), QStringLiteral("Ein neues Baugebiet"));
    EXPECT_EQ(field(project, "FIRSTWRITE").toDate(), QDate::currentDate());
    // The time depends on the clock, so its form hh:mm:ss is tested and not its value.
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
    // Characters that would split or redirect a path become "_": "Test/../x" gives the single
    // folder "Test_.._x" and not a climb to the folder above. ".." as a whole gives "_", and the
    // dot at the end of "Nord 2." is dropped.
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
        // The record is found under the name as typed, so the replacement of characters concerns
        // the folder and leaves the project's name alone.
        EXPECT_EQ(field(name.trimmed(), "Z_PFAD").toString().trimmed(), base + QStringLiteral("CAD\\")) << c.name;
        EXPECT_TRUE(vfs::isDirectory(base + QStringLiteral("SACHDAT"))) << c.name;
    }
    QStringList after = QDir(host("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // "Projekte" is the one new entry allowed in the root. It is taken out of the second list
    // only, so the comparison would also fail if the folder had been there before the test.
    after.removeAll(QStringLiteral("Projekte"));
    EXPECT_EQ(after, before);
    // One folder for each case: a name split into two levels, or two names falling into one
    // folder, would change the number.
    EXPECT_EQ(QDir(host("Projekte")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), int(std::size(cases)));
}

TEST_F(ProjectWizardTest, TheProposalRule)
{
    // The rule takes the directory of the page before, the last part it should have, and the part
    // to put in its place. If the directory ends in '\' and the expected part, that end is
    // exchanged; otherwise the directory is proposed unchanged.
    struct Case {
        const char* previous;
        const char* expected;
        const char* part;
        const char* proposal;
    };
    // In the first row "\CAD" is cut from the end and "\SACHDAT" appended. The last five rows stay
    // as they are: another folder name, a '\' at the end, small letters, a longer name that only
    // begins with "CAD", and "CAD" with no folder above it. The match is exact, so a directory the
    // user chose is not rebuilt by accident.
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
    // An empty optional stands for a cancelled dialog, so the input has to keep C:\PLAENE from the
    // choice before.
    ui.expectFolder(QStringLiteral("Bitte Verzeichnis wählen"), std::nullopt);
    w->PB_SUCHEN();
    EXPECT_EQ(w->SLE_NEU(), QStringLiteral("C:\\PLAENE"));
    // A raster directory of its own is proposed unchanged for the attribute data.
    next(w);
    // Typed on page 3. On page 4 the rule looks for "CAD" at the end, finds "RASTER" and passes
    // the directory on.
    next(w, QStringLiteral("C:\\RASTER"));
    EXPECT_EQ(w->SLE_NEU(), QStringLiteral("C:\\RASTER"));
}

TEST_F(ProjectWizardTest, FertigTestsTheNameAgainAndReportsDirectoriesItCannotMake)
{
    // With this setting the proposals of the first name lie below C:\PROJEKTE\Doppelt\, the place
    // where the project DOPPELT is added later.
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
    // A refused "Fertig" keeps the wizard open on its last page, so the user can go back and
    // change the name without losing the other entries.
    EXPECT_EQ(w->step(), 8);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(storedProjects(), QStringList{QStringLiteral("DOPPELT")});

    // Back to page 1 for another name, and a drawings directory that cannot be made (a file
    // stands in its way).
    for (int page = 8; page > 1; --page)
        w->PB_BACK();
    next(w, QStringLiteral("Kaputt"));
    // The parent folder has to exist before a file can be written into it.
    ASSERT_TRUE(vfs::makePath(QStringLiteral("C:\\PROJEKTE\\")));
    // A plain file named DATEI makes C:\PROJEKTE\DATEI\CAD impossible to create, since a file
    // cannot hold a folder.
    writeHostFile(host("PROJEKTE/DATEI"), "kein Verzeichnis");
    next(w, QStringLiteral("C:\\PROJEKTE\\DATEI\\CAD"));
    // (the directories kept from the first name now belong to the project DOPPELT)
    for (const char* sub : {"RASTER", "SACHDAT", "TEXTE", "TABELLEN", "MULTIMEDIA"})
        next(w, QStringLiteral("C:\\PROJEKTE\\Kaputt\\") + QString::fromLatin1(sub));
    // The message lists the directory that failed, with its closing '\', and names the project.
    // The five directories below Kaputt can be made and so do not appear in it.
    ui.expectMessage(QStringLiteral("Neues Projekt"),
                     QStringLiteral("Ich konnte folgende Verzeichnisse nicht anlegen:\r\nC:\\PROJEKTE\\DATEI\\CAD\\\r\nBitte "
                                    "überprüfen Sie die Angaben für das Projekt Kaputt!"));
    w->PB_FERTIG();
    // The failure leaves no trace in the program either: no record, no open project, and no mark
    // that a project has changed.
    EXPECT_EQ(storedProjects(), QStringList{QStringLiteral("DOPPELT")});
    EXPECT_TRUE(main->openProjectList().isEmpty());
    EXPECT_FALSE(main->PROJEKTCHANGED());

    // "Abbrechen" writes nothing and makes no directory.
    const QStringList folders = QDir(host("PROJEKTE")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // QDir gives an empty list for a folder that does not exist, so this comparison also notices
    // if "Abbrechen" were to create the folder.
    const QStringList kaputt = QDir(host("PROJEKTE/Kaputt")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    w->PB_ABBRUCH();
    flush();
    EXPECT_FALSE(main->findChild<WDTAPROJEKTNEU*>());
    EXPECT_EQ(storedProjects(), QStringList{QStringLiteral("DOPPELT")});
    EXPECT_EQ(QDir(host("PROJEKTE")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), folders);
    EXPECT_EQ(QDir(host("PROJEKTE/Kaputt")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), kaputt);
}

// The project table as another workstation opens it.
std::unique_ptr<xbase::Table> otherWorkstation()
{
    xbase::OpenOptions o;
    o.shared = true;
    return xbase::Table::open(vfs::toHost(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.DBF")).value_or(QString()), o);
}

// The names of the projects that `name` is for the table or the windows.
int projectsNamed(const QStringList& stored, const QString& name)
{
    // Names are compared by their key, under which spellings such as "Am Mühlbach" and
    // "AM_MUEHLBACH" are the same. A count of 1 therefore means that one spelling, no matter
    // which, was stored.
    const QString key = shell::MYSHELLWINDOW::PROJECTKEY(name);
    return int(std::count_if(stored.begin(), stored.end(),
                             [&](const QString& s) { return shell::MYSHELLWINDOW::PROJECTKEY(s) == key; }));
}

TEST_F(ProjectWizardTest, AnotherSpellingOfAProjectsNameIsRefusedOnPageOneAndAtFertig)
{
    setExtras(QStringLiteral("PROJEKT_PFAD"), QStringLiteral("C:\\NEU\\"));
    addProject(QStringLiteral("Am Mühlbach"));
    // from outside data, with a blank in front
    addProject(QStringLiteral(" Am Weiher"));
    ui::TestResponder ui;
    WDTAPROJEKTNEU* w = openWizard();
    ASSERT_TRUE(w);
    // The spellings differ from the stored names in capitals, "ue" for "ü", "_" for a blank, and
    // blanks at the ends. The last two must meet the record that begins with a blank.
    for (const char* typed : {"Am Muehlbach", "AM_MUEHLBACH", "am mühlbach", "  AM MÜHLBACH ", "am_weiher", "AM WEIHER"}) {
        SCOPED_TRACE(typed);
        ui.expectMessage(QStringLiteral("Neues Projekt"), exists(QString::fromUtf8(typed).trimmed()));
        next(w, QString::fromUtf8(typed));
        EXPECT_EQ(w->step(), 1);
        // An empty description means that the announced message really came. Without this line a
        // missing box would go unnoticed until the next round.
        EXPECT_EQ(ui.pendingDescription(), QString());
    }

    // A name free on page 1 that another workstation takes in another spelling before "Fertig".
    const struct {
        const char* typed;
        const char* meanwhile;
    } cases[] = {{"Am Teich", "AM_TEICH"}, {"Am Bach Süd", "am bach sued"}, {"Weg 1", " WEG 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromUtf8(c.typed);
        // Does nothing in the first round, where the wizard still stands on page 1. The later
        // rounds start from page 8, where the refused "Fertig" left it.
        for (int page = w->step(); page > 1; --page)
            w->PB_BACK();
        next(w, typed);
        ASSERT_EQ(w->step(), 2);
        for (int page = 2; page <= 7; ++page)
            next(w);
        addProject(QString::fromUtf8(c.meanwhile), false);
        // Read after the other workstation's project went in, so the list already holds it and the
        // refused "Fertig" must add nothing more.
        const QStringList before = storedProjects();
        ui.expectMessage(QStringLiteral("Neues Projekt"), exists(typed));
        w->PB_FERTIG();
        EXPECT_EQ(w->step(), 8);
        EXPECT_EQ(storedProjects(), before);
    }
    // A name of its own goes in, and the table is left unlocked.
    for (int page = w->step(); page > 1; --page)
        w->PB_BACK();
    // The "2" makes the key differ from that of "Am Mühlbach", so a name that merely begins like
    // an existing one is accepted.
    next(w, QStringLiteral("Am Mühlbach 2"));
    for (int page = 2; page <= 7; ++page)
        next(w);
    w->PB_FERTIG();
    flush();
    EXPECT_EQ(storedProjects().last(), QStringLiteral("Am Mühlbach 2"));
    // The lock can be had only if the refused and the successful "Fertig" alike have given theirs
    // up. The temporary table closes at the end of the statement and takes this lock with it.
    EXPECT_TRUE(otherWorkstation()->lockFile());
    EXPECT_EQ(ui.failures(), QStringList());
}

TEST_F(ProjectWizardTest, AWizardAndAnotherWorkstationFinishingOneNameAtOnceWriteItOnce)
{
    setExtras(QStringLiteral("PROJEKT_PFAD"), QStringLiteral("C:\\NEU\\"));
    ui::TestResponder ui;
    // Whoever comes second hears that the project exists.
    ui::Expectation& refused = ui.expectMessageContaining(QStringLiteral("Neues Projekt"), QStringLiteral("< existiert bereits!"));
    // The message may come once in the first part and in any of the eight rounds, so the
    // expectation has to stay in force after its first use.
    refused.repeat = true;
    // Brings a new wizard to page 8 with a name that is still free, so that whatever happens
    // afterwards is decided in PB_FERTIG alone.
    const auto walk = [&](const QString& name) {
        WDTAPROJEKTNEU* w = openWizard();
        next(w, name);
        for (int page = 2; page <= 7; ++page)
            next(w);
        EXPECT_EQ(w->step(), 8);
        return w;
    };

    // The other workstation holds the table's lock and writes the name in another spelling while
    // the wizard waits for it: the wizard looks again under the lock.
    {
        WDTAPROJEKTNEU* w = walk(QStringLiteral("Am Mühlbach"));
        auto other = otherWorkstation();
        // Locked on this thread before the writer starts, so PB_FERTIG is sure to find the table
        // locked.
        ASSERT_TRUE(other->lockFile());
        std::thread writer([&] {
            // Holds the lock long enough for PB_FERTIG to reach its own attempt and wait there.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other->append(false);
            other->fieldPut(u"P_NR", 9001);
            other->fieldPut(u"P_NAME", QStringLiteral("AM_MUEHLBACH"));
            // The record is committed before the lock is given up. In the other order the wizard
            // could get the lock and look through the table before the new name is in it.
            other->commit();
            other->unlock();
        });
        w->PB_FERTIG();
        // The thread uses `other` by reference, so it must have ended before the table is closed
        // at the end of the block and before the results are read.
        writer.join();
        EXPECT_EQ(w->step(), 8);
        EXPECT_EQ(storedProjects(), QStringList{QStringLiteral("AM_MUEHLBACH")});
        // Exactly one box has been shown up to here, the refusal after the wait: page 1 accepted
        // the name without a message.
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
        w->PB_ABBRUCH();
        flush();
    }

    // Both finish at the same moment, round after round: one project of each name.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // The number gives each round a name of its own. In round 3 the wizard writes
        // "Neubaugebiet 3 Kirchäcker" and the other side "NEUBAUGEBIET_3_KIRCHÄCKER", two
        // spellings of one key.
        const QString name = QStringLiteral("Neubaugebiet %1 Kirchäcker").arg(round);
        WDTAPROJEKTNEU* w = walk(name);
        // The journal keeps growing over the rounds, so a refusal in this round shows as a count
        // above this one.
        const qsizetype boxes = ui.journal(ui::InteractionKind::MessageBox).size();
        auto other = otherWorkstation();
        // Both threads wait at the latch until the other has arrived, which lets the two attempts
        // begin as close together as possible. Either side may win.
        std::latch go(2);
        shell::ProjectAdded theirs{};
        std::thread writer([&] {
            go.arrive_and_wait();
            // The other side adds its record through the function that takes the name and a
            // callback for the remaining fields. Its result tells whether the name went in. It is
            // read only after join(), so the two threads do not touch it at once.
            theirs = shell::ADDPROJECTRECORD(*other, name.toUpper().replace(QLatin1Char(' '), QLatin1Char('_')),
                                             [&](xbase::Table& t) { t.fieldPut(u"P_NR", 9100 + round); });
        });
        go.arrive_and_wait();
        // Becomes null when the wizard is deleted, which allows asking afterwards whether it is
        // still there. The raw pointer could not tell.
        QPointer<WDTAPROJEKTNEU> mine = w;
        w->PB_FERTIG();
        writer.join();
        flush();
        const bool mineRefused = ui.journal(ui::InteractionKind::MessageBox).size() > boxes;
        EXPECT_EQ(projectsNamed(storedProjects(), name), 1);
        // The two outcomes exclude each other: if the other side's record was added the wizard was
        // refused, and if it was not the wizard wrote its own.
        EXPECT_EQ(mineRefused, theirs == shell::ProjectAdded::Added);
        EXPECT_EQ(bool(mine), mineRefused) << "a wizard that wrote its project is gone";
        if (mine) {
            mine->PB_ABBRUCH();
            flush();
        }
        // A wizard that won has opened its project in a window. Closing the windows lets the next
        // round start from the same state.
        for (QWidget* window : main->mdiArea()->subWindowList())
            window->close();
        flush();
    }
    EXPECT_TRUE(otherWorkstation()->lockFile());
}

TEST_F(ProjectWizardTest, TwoProjectsWhoseNamesMapToOneFolderGetTwoFolders)
{
    ui::TestResponder ui;
    // Creates a project from the proposals alone and returns the drawings directory as page 2
    // first showed it, for comparison with the stored one.
    const auto create = [&](const QString& name) {
        WDTAPROJEKTNEU* w = openWizard();
        next(w, name);
        const QString drawings = w->SLE_NEU();
        for (int page = 2; page <= 7; ++page)
            next(w);
        w->PB_FERTIG();
        flush();
        return drawings;
    };
    const QString first = create(QStringLiteral("B-Plan 12/3: Ortskern"));
    // Both names turn into "B-Plan 12_3_ Ortskern", because "/" and ":" each become "_". As names
    // they differ, so page 1 lets the second one pass and the folder gets " (2)".
    const QString second = create(QStringLiteral("B-Plan 12:3/ Ortskern"));
    EXPECT_EQ(first, QStringLiteral("C:\\Projekte\\B-Plan 12_3_ Ortskern\\CAD"));
    EXPECT_EQ(second, QStringLiteral("C:\\Projekte\\B-Plan 12_3_ Ortskern (2)\\CAD"));
    EXPECT_EQ(field(QStringLiteral("B-Plan 12:3/ Ortskern"), "Z_PFAD").toString().trimmed(), second + QLatin1Char('\\'));
    // The number belongs to the project's folder and not to the drawings alone: the directories of
    // the later pages lie below the same " (2)" folder.
    EXPECT_EQ(field(QStringLiteral("B-Plan 12:3/ Ortskern"), "S_PFAD").toString().trimmed(),
              QStringLiteral("C:\\Projekte\\B-Plan 12_3_ Ortskern (2)\\SACHDAT\\"));
    // A folder that only another project's record names (its folders were never made) is
    // taken as well.
    addProject(QStringLiteral("Altbestand"), false);
    // Makes sure that the folder is missing on the disk; otherwise the " (2)" below could come
    // from the disk instead of from the record.
    ASSERT_FALSE(vfs::exists(QStringLiteral("C:\\Projekte\\Altbestand")));
    // Without its dot the name gives the folder "Altbestand", which the record of the other
    // project already names.
    EXPECT_EQ(create(QStringLiteral("Altbestand.")), QStringLiteral("C:\\Projekte\\Altbestand (2)\\CAD"));
}

TEST_F(ProjectWizardTest, ADirectoryAnotherProjectUsesOrThatExistsIsRefusedNamingIt)
{
    addProject(QStringLiteral("Musterstadt"));
    // With false the project exists as a record but has no folders, so a refusal of its directory
    // has to come from the table.
    addProject(QStringLiteral("Nur im Verzeichnis"), false);
    ASSERT_TRUE(vfs::makePath(QStringLiteral("C:\\VORHANDEN\\CAD\\")));
    ui::TestResponder ui;
    WDTAPROJEKTNEU* w = openWizard();
    next(w, QStringLiteral("Neu"));
    const QString taken = QStringLiteral("< gehört bereits zum Projekt >");
    // A script in order, not a set of independent cases: a refused row leaves the wizard on its
    // page for the next row, and an accepted one moves it on. Page 2 is tried five times, and the
    // fifth directory leads to page 3.
    const struct {
        int page;
        const char* typed;
        QString refusal; // empty: taken
    } cases[] = {
        {2, "C:\\PROJEKTE\\Musterstadt\\CAD", QStringLiteral("Das Verzeichnis >C:\\PROJEKTE\\Musterstadt\\CAD\\") + taken + QStringLiteral("Musterstadt<")},
        {2, "c:\\projekte\\nur im verzeichnis\\cad\\", taken + QStringLiteral("Nur im Verzeichnis<")},
        {2, "C:\\VORHANDEN\\CAD", QStringLiteral("Das Verzeichnis >C:\\VORHANDEN\\CAD\\< gibt es bereits!")},
        {2, "Q:\\NEU\\CAD", QStringLiteral("Das Laufwerk Q: gibt es auf diesem Rechner nicht!")},
        {2, "C:\\NEU\\CAD", QString()},
        {3, "C:\\NEU\\CAD", QString()}, // the project's own drawings folder
        {4, "C:\\PROJEKTE\\Musterstadt\\SACHDAT", taken + QStringLiteral("Musterstadt<")},
        {4, "C:\\VORHANDEN\\CAD", QString()}, // only the drawings must be new
        {5, "C:\\NEU\\TEXTE", QString()},
        {6, "C:\\PROJEKTE\\Musterstadt\\TABELLEN\\", taken + QStringLiteral("Musterstadt<")},
        {6, "C:\\NEU\\TABELLEN", QString()},
        {7, "C:\\NEU\\MULTIMEDIA", QString()},
    };
    for (const auto& c : cases) {
        // Stops the test at the first wrong page, since each following row would otherwise be
        // typed into the wrong one.
        ASSERT_EQ(w->step(), c.page) << c.typed;
        // Compares only a part of the message, so a row may give just the piece that matters, such
        // as the project that owns the directory.
        if (!c.refusal.isEmpty())
            ui.expectMessageContaining(QStringLiteral("Neues Projekt"), c.refusal);
        next(w, QString::fromLatin1(c.typed));
        EXPECT_EQ(w->step(), c.refusal.isEmpty() ? c.page + 1 : c.page) << c.typed;
    }
    w->PB_FERTIG();
    flush();
    // The existing folder refused for the drawings on page 2 was accepted on page 4 and is what
    // the record now holds for the attribute data.
    EXPECT_EQ(field(QStringLiteral("Neu"), "S_PFAD").toString().trimmed(), QStringLiteral("C:\\VORHANDEN\\CAD\\"));
}

TEST_F(ProjectWizardTest, EverySpellingOfAnotherProjectsDirectoryIsFoundAndNothingThatOnlyLooksLikeIt)
{
    // The wizard looks through the table by the stored bytes first and makes a directory of a
    // field only where they may name it: whatever a table holds, the answer is the one the
    // directory's compared form gives (its drive, its '\' at the end, its capitals).
    const int alt = addProject(QStringLiteral("Alt"), false);
    ui::TestResponder ui;
    WDTAPROJEKTNEU* w = openWizard();
    next(w, QStringLiteral("Neu"));
    // "stored" is what the other project's R_PFAD holds, "typed" what the user enters, and "taken"
    // whether both mean the same directory. A folder above or below the stored one, another drive,
    // or a doubled '\' at the end does not count as the same.
    const struct {
        const char* stored;
        const char* typed;
        bool taken;
    } cases[] = {
        {"C:\\PROJEKTE\\Alt\\RASTER\\", "c:\\projekte\\alt\\raster", true},
        {"  C:\\PROJEKTE\\Alt\\RASTER  ", "C:\\PROJEKTE\\ALT\\RASTER\\", true},
        {"C:\\PROJEKTE\\Alt\\RASTER", "C:\\PROJEKTE\\Alt\\RASTER\\", true},
        {"\\PROJEKTE\\Alt\\RASTER\\", "C:\\PROJEKTE\\Alt\\RASTER", true}, // no drive: the current one
        {"PROJEKTE\\Alt\\RASTER", "C:\\PROJEKTE\\Alt\\RASTER", true},
        {"C:\\PROJEKTE\\Straße\\RASTER\\", "C:\\PROJEKTE\\STRASSE\\RASTER", true}, // "ß" in capitals is "SS"
        {"C:\\PROJEKTE\\Älter\\Raster\\", "c:\\projekte\\älter\\RASTER\\", true},
        {"c:\\projekte\\œuvre\\raster\\", "C:\\PROJEKTE\\ŒUVRE\\RASTER", true},
        {"C:\\PROJEKTE\\Alt\\RASTER\\", "C:\\PROJEKTE\\Alt\\RASTE", false},
        {"C:\\PROJEKTE\\Alt\\RASTER\\", "C:\\PROJEKTE\\Alt\\RASTER\\X", false},
        {"C:\\PROJEKTE\\Alt\\RASTER\\", "C:\\PROJEKTE\\Alt", false}, // a folder above it is no directory of it
        {"C:\\PROJEKTE\\Alt\\RASTER\\\\", "C:\\PROJEKTE\\Alt\\RASTER", false},
        {"D:\\PROJEKTE\\Alt\\RASTER\\", "C:\\PROJEKTE\\Alt\\RASTER", false},
        {"C:\\PROJEKTE\\Alt\\RASTER\\", "C:\\PROJEKTE\\Alt\\RÄSTER", false},
        {"", "C:\\FREI", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.typed);
        {
            // The block closes this table again before the wizard looks, so the changed record has
            // been saved and the opening here is out of the way.
            maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false);
            ASSERT_TRUE(t.GOTO(alt));
            t.FIELDPUT(QStringLiteral("R_PFAD"), QString::fromUtf8(c.stored));
            ASSERT_TRUE(t.SAVERECORD());
        }
        // Asks for page 3 because an existing folder is refused for the drawings on page 2 only.
        // An empty answer here thus means that no other project has the directory. The call leaves
        // the wizard on its page, so one wizard serves all the rows.
        const QString problem = w->DIRECTORYPROBLEM(3, QString::fromUtf8(c.typed));
        if (c.taken)
            EXPECT_TRUE(problem.contains(QStringLiteral("< gehört bereits zum Projekt >Alt<"))) << problem.toStdString();
        else
            EXPECT_EQ(problem, QString());
    }
    // The proposal of a folder counts on past one that holds another project's directory, in
    // any spelling, and not past one whose name only begins the same.
    const struct {
        const char* stored;
        const char* proposal;
    } folders[] = {
        {"c:\\projekte\\neu\\raster\\", "C:\\PROJEKTE\\Neu (2)"},
        {"C:\\PROJEKTE\\NEU", "C:\\PROJEKTE\\Neu (2)"},
        {"C:\\PROJEKTE\\Neubau\\RASTER\\", "C:\\PROJEKTE\\Neu"},
        {"C:\\PROJEKTE\\Ne\\RASTER\\", "C:\\PROJEKTE\\Neu"},
    };
    for (const auto& f : folders) {
        SCOPED_TRACE(f.stored);
        {
            maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false);
            ASSERT_TRUE(t.GOTO(alt));
            t.FIELDPUT(QStringLiteral("R_PFAD"), QString::fromUtf8(f.stored));
            ASSERT_TRUE(t.SAVERECORD());
        }
        EXPECT_EQ(w->FREEPROJECTFOLDER(QStringLiteral("C:\\PROJEKTE\\"), QStringLiteral("Neu")), QString::fromUtf8(f.proposal));
    }
}

TEST_F(ProjectWizardTest, ANameOrADirectoryTooLongForAFolderIsRefusedOnItsPage)
{
    ui::TestResponder ui;
    WDTAPROJEKTNEU* w = openWizard();
    // Below "C:\Projekte\" (12 characters) and above "\MULTIMEDIA\" (12) a name has 176.
    const struct {
        int length;
        bool taken;
    } names[] = {{360, false}, {201, false}, {177, false}, {176, true}};
    for (const auto& n : names) {
        const QString name = QString(n.length, QLatin1Char('n'));
        if (!n.taken)
            ui.expectMessage(QStringLiteral("Neues Projekt"),
                             QStringLiteral("Der Projektname ist mit %1 Zeichen zu lang für ein Projektverzeichnis unter "
                                            "C:\\Projekte\\!\r\nBitte geben Sie einen Namen mit höchstens 176 Zeichen ein.")
                                 .arg(n.length));
        next(w, name);
        EXPECT_EQ(w->step(), n.taken ? 2 : 1) << n.length;
    }
    // The proposal is the 12 characters of "C:\Projekte\", the name's 176 and the 4 of "\CAD", 192
    // in all.
    EXPECT_EQ(w->SLE_NEU().size(), 12 + 176 + 4);
    // A directory the project table cannot keep, typed on a later page.
    for (int page = 2; page <= 3; ++page)
        next(w);
    ui.expectMessageContaining(QStringLiteral("Neues Projekt"), QStringLiteral("Das Verzeichnis ist zu lang"));
    // 3 + 200 characters are already over the 200 found above, even without the closing '\'.
    next(w, QStringLiteral("C:\\") + QString(200, QLatin1Char('s')));
    EXPECT_EQ(w->step(), 4);
    ui.expectMessageContaining(QStringLiteral("Neues Projekt"), QStringLiteral("ist zu lang!"));
    // With 133 characters this directory is short enough for the table. What is too long is the
    // single folder name, since "ä" takes two bytes in UTF-8 and common file systems allow 255
    // bytes for a name.
    next(w, QStringLiteral("C:\\") + QString(130, QChar(0xE4))); // 130 characters, 260 bytes of a file name
    EXPECT_EQ(w->step(), 4);
}

TEST_F(ProjectWizardTest, AFertigThatFailedHalfWayCanBeRepeatedWithTheFoldersItMade)
{
    ui::TestResponder ui;
    ASSERT_TRUE(vfs::makePath(QStringLiteral("C:\\PROJEKTE\\")));
    writeHostFile(host("PROJEKTE/DATEI"), "kein Verzeichnis");
    WDTAPROJEKTNEU* w = openWizard();
    next(w, QStringLiteral("Halb"));
    next(w, QStringLiteral("C:\\PROJEKTE\\Halb\\CAD"));
    next(w);
    // The attribute data are to go below a plain file, which cannot work, while the drawings
    // folder before it can be made. By the proposal rule the following pages offer folders beside
    // this one, so the message may list more than the one compared here.
    next(w, QStringLiteral("C:\\PROJEKTE\\DATEI\\SACHDAT"));
    for (int page = 5; page <= 7; ++page)
        next(w);
    ui.expectMessageContaining(QStringLiteral("Neues Projekt"), QStringLiteral("C:\\PROJEKTE\\DATEI\\SACHDAT\\"));
    w->PB_FERTIG();
    // A project not made leaves no folders behind: the failed "Fertig" took away what it made,
    // and kept what was there before.
    EXPECT_FALSE(vfs::exists(QStringLiteral("C:\\PROJEKTE\\Halb")));
    EXPECT_TRUE(vfs::isDirectory(QStringLiteral("C:\\PROJEKTE\\")));
    // The attribute data elsewhere; the drawings folder is made again.
    for (int page = 8; page > 4; --page)
        w->PB_BACK();
    for (const char* sub : {"SACHDAT", "TEXTE", "TABELLEN", "MULTIMEDIA"})
        next(w, QStringLiteral("C:\\PROJEKTE\\Halb\\") + QString::fromLatin1(sub));
    w->PB_FERTIG();
    flush();
    EXPECT_EQ(field(QStringLiteral("Halb"), "Z_PFAD").toString().trimmed(), QStringLiteral("C:\\PROJEKTE\\Halb\\CAD\\"));
    // Another wizard now finds the folder taken.
    WDTAPROJEKTNEU* other = openWizard();
    next(other, QStringLiteral("Halb 2"));
    ui.expectMessageContaining(QStringLiteral("Neues Projekt"), QStringLiteral("< gehört bereits zum Projekt >Halb<"));
    next(other, QStringLiteral("C:\\PROJEKTE\\Halb\\CAD"));
    EXPECT_EQ(other->step(), 2);
}

TEST_F(ProjectWizardTest, MakeProjektPathsCreatesEveryLevel)
{
    ui::TestResponder ui;
    WDTAPROJEKTNEU* w = openWizard();
    ASSERT_TRUE(w);
    next(w, QStringLiteral("Tief"));
    next(w, QStringLiteral("C:\\A\\B\\CAD"));
    // A path that begins with '\' but has no drive. It does not end in "CAD", so the later pages
    // propose it unchanged and the loop accepts it for all of them.
    next(w, QStringLiteral("\\R"));
    for (int page = 4; page <= 7; ++page)
        next(w);
    // Called directly, without "Fertig", so no record is written. The result lists the directories
    // that could not be made; empty means that all of them are there, including A and B above CAD.
    EXPECT_EQ(w->MAKEPROJEKTPATHS(), QStringList());
    EXPECT_TRUE(vfs::isDirectory(QStringLiteral("C:\\A\\B\\CAD")));
    // A directory without a drive lies on the current drive.
    EXPECT_TRUE(vfs::isDirectory(QStringLiteral("C:\\R")));
    // Comes after the directories are made, because the file is written into the drawings folder.
    // The number is passed in and appears in the file as "Nummer=1234".
    EXPECT_TRUE(w->WRITEPROJEKTINI(1234));
    const QString ini = QString::fromUtf8(readHostFile(host("A/B/CAD/PROJEKT.INI")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Nummer=1234")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Zeichnungen=C:\\A\\B\\CAD\\")));
    // The file holds the completed directory: "\R" got its drive and its closing '\'.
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
        // FT_INFO begins to the right of the page's left edge and still within the width of the
        // picture's place, so it has moved over together with the other controls.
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
    // Lets pending layout and resize events run, so that the header is measured at its final size.
    QCoreApplication::processEvents();
    // An empty result means that no text is cut off. The smaller font tested below shows that the
    // header got there by shrinking its letters.
    EXPECT_EQ(ui::textCut(header), QString());
    EXPECT_LT(header->font().pointSize(), 14);
    w->PB_ABBRUCH();
    flush();
}

TEST_F(ProjectWizardTest, AnAltLetterThatNoButtonOfThePageCarriesTypesNothing)
{
    ui::TestResponder ui;
    WDTAPROJEKTNEU* w = openWizard();
    ASSERT_TRUE(w);
    next(w, QStringLiteral("Neustadt"));
    for (int page = 2; page <= 7; ++page)
        next(w);
    ASSERT_EQ(w->step(), 8);
    ASSERT_TRUE(shown(w, "MLE_INFO"));
    ASSERT_FALSE(shown(w, "PB_WEITER"));
    auto* info = w->control<QPlainTextEdit>(QStringLiteral("MLE_INFO"));
    QApplication::setActiveWindow(w);
    // Focus arrives through the window system's events and may take several turns, so it is asked
    // for again up to 50 times. The assertion after the loop ends the test if it never comes,
    // because the keys would go elsewhere.
    for (int i = 0; i < 50 && QApplication::focusWidget() != info; ++i) {
        info->setFocus();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(QApplication::focusWidget(), info);
    // A key as the keyboard sends it, with its text, to the control with the focus.
    const auto press = [](int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, key, modifiers, text);
            QApplication::sendEvent(QApplication::focusWidget(), &e);
        }
    };
    // A cross-check: the field does take keys sent in this way, so unchanged text after the Alt
    // letters means that they were held back and not merely lost.
    press(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    ASSERT_EQ(info->toPlainText(), QStringLiteral("a")) << "plain letters are typed";

    // "&Weiter >" is not on the last page: its letter, with or without Shift, does nothing; nor
    // does a letter that no control has.
    press(Qt::Key_W, Qt::AltModifier, QStringLiteral("w"));
    press(Qt::Key_W, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("W"));
    press(Qt::Key_Q, Qt::AltModifier, QStringLiteral("q"));
    press(Qt::Key_7, Qt::AltModifier, QStringLiteral("7"));
    EXPECT_EQ(info->toPlainText(), QStringLiteral("a"));
    EXPECT_EQ(w->step(), 8);
    // A letter the page has still works: "< &Zurück" (clicked a moment later, as a click shows).
    press(Qt::Key_Z, Qt::AltModifier, QStringLiteral("z"));
    QElapsedTimer clock;
    clock.start();
    // The click comes through the event loop some time after the key, so events are handled until
    // the page changes. After 5 seconds the loop gives up and the comparison below fails instead
    // of the test hanging.
    while (w->step() == 8 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(w->step(), 7);
    // The letter that pressed the button must not end up in the description as well.
    EXPECT_EQ(info->toPlainText(), QStringLiteral("a"));
    w->PB_ABBRUCH();
    flush();
}

} // namespace
} // namespace orbi::test
