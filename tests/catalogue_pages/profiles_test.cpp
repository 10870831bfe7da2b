// The profile manager on a fresh installation's catalogue in a temporary work directory.
// The main window's header comes before GoogleTest's, whose TEST macro would hide its method.
#include "core/services.h"
#include "shell/myshell.h"

#include "held_lock.h"
#include "immutable_file.h"

#include "catalogue/standardTable.h"
#include "catalogue_pages/wdtaobjprof.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "core/dbStructure.h"
#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "maker/catalogueservers.h"
#include "maker/globals_store.h"
#include "maker/inifilespec.h"
#include "maker/registry_functions.h"
#include "maker_ui/wdlgextras.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace {

using namespace orbi;
using namespace orbi::catalogue_pages;

// PBNEU and PBEINSTELL are both answered under this one dialog name, so an expectation tells them
// apart only by the fields it fills, the button it presses and the order in which it was queued.
const QString kDialog = QStringLiteral("WDLGNEUESPROFIL");

// Each test gets its own temporary folder, seen by the code under test as drive C: and by the
// checks as a host path. Commands are called directly on the window while a TestResponder answers
// the dialogs; what should appear must be queued before the command, because the dialog runs
// inside the call. Results are then read twice: from the window's controls and, through separate
// objects, from the tables, registry and INI.
class ProfileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and GoogleTest skips the test body, but TearDown still
        // runs. It must therefore cope with a window and an owner that were never created.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("DBK")));
        vfs::setDrive(QLatin1Char('C'), dir.path());
        vfs::setCurrentDirectory(QStringLiteral("C:\\DBK\\"));
        maker::SetGlobal(QStringLiteral("CDBKPATH"), QStringLiteral("C:\\DBK\\"));
        QString error;
        ASSERT_TRUE(catalogue::WRITEDEMOCATALOGUE(dir.path() + QStringLiteral("/DBK"), nullptr, &error))
            << error.toStdString();
        // The registry lives as long as the test program; every test starts with nothing stored.
        maker::RegistryWrite(QStringLiteral("CU"), maker::kProductKey, QStringLiteral("CurrentProfile"), QString());
        // Only the last status text is kept, so a check on status has to follow the command
        // directly. The hook captures this fixture and must be withdrawn before status is
        // destroyed, which is why TearDown clears m_overrides.
        m_overrides.patch(core::services(), [this](core::Services& s) { s.statusText = [this](const QString& text) { status = text; }; });
        // Notifications are appended, not overwritten: a comparison with a one-element list also
        // proves that the server was told once, and an empty list that it was not told at all.
        m_overrides.set(WDTAOBJEKTPROFIL::catalogueServerNotifier(), [this](const QString& file) { told << file; });
        owner = std::make_unique<QMainWindow>();
    }
    void TearDown() override
    {
        // The order is the reverse of SetUp: windows, hooks, globals, drive mapping, so a closing
        // window still finds what it was opened with. Deleting through the QPointer is harmless
        // when the window is already gone, because the pointer is then null.
        delete window.data();
        owner.reset();
        m_overrides.clear();
        maker::AxitGlobal(0);
        vfs::resetToDefaults();
    }

    // An empty file name gives the folder itself, which is how the directory listings below use
    // it.
    QString host(const QString& file) const { return dir.path() + QStringLiteral("/DBK/") + file; }
    WDTAOBJEKTPROFIL* open()
    {
        // The pointer is simply replaced, so a test that opens a second time deletes the first
        // window beforehand. Otherwise the old one would live on as a child of owner and keep
        // running beside the new one.
        window = new WDTAOBJEKTPROFIL(owner.get());
        return window;
    }
    QStringList entries() const
    {
        // The names come in the order the list shows them, and comparing two QStringLists respects
        // order. The expectations therefore check the sorting too, for example Andere, Neuer Name,
        // Standard.
        QStringList names;
        for (int i = 0; i < window->list()->count(); ++i)
            names << window->list()->item(i)->text();
        return names;
    }
    // The entry's UserRole data is the table's base name without extension, so callers add .DBF
    // themselves. The comparison is exact and minds case: Standard and STANDARD are two entries.
    // An unknown name gives a null string, not a failure.
    QString fileOf(const QString& name) const
    {
        for (int i = 0; i < window->list()->count(); ++i)
            if (window->list()->item(i)->text() == name)
                return window->list()->item(i)->data(Qt::UserRole).toString();
        return {};
    }
    bool deleteEnabled() const { return window->control(QStringLiteral("PBLOESCHEN"))->isEnabled(); }
    QString label(const char* name) const { return window->control<QLabel>(QString::fromLatin1(name))->text(); }

    // A copy of the marked profile under that name, confirmed in the name dialog.
    void copyMarked(ui::TestResponder& ui, const QString& name, const QString& info = {})
    {
        // The source is whatever entry is marked at this moment. A successful copy leaves the new
        // profile marked, so a test that wants a second copy of Standard has to mark Standard
        // again first.
        ui.expectDialog(kDialog, {{QStringLiteral("SLENAME"), name}, {QStringLiteral("MLEINFO"), info}},
                        QStringLiteral("PBOK"));
        window->PBNEU();
    }
    // This is one of two places that hold the current profile's name. The other is the INI entry
    // read by iniProfile(); making a profile current and renaming the current one are expected to
    // write both.
    static QString registryProfile()
    {
        return maker::RegistryReadString(QStringLiteral("CU"), maker::kProductKey, QStringLiteral("CurrentProfile"));
    }
    static QString iniProfile()
    {
        maker::INIFILESPEC ini(maker::WorkDirectoryFile(QStringLiteral("Orbiplan.INI")));
        return ini.GETSTRING(QStringLiteral("System"), QStringLiteral("Profil"));
    }
    // Deleted records stay in the table and count in recCount(), so each record has to be visited
    // and its mark looked at. Record numbers start at 1, hence the loop up to and including
    // recCount(). With five records, one of them marked deleted, the result is 4.
    static int liveRecords(const QString& hostPath)
    {
        xbase::OpenOptions o;
        // The count runs while the manager window is open on the same folder; it needs no more
        // than reading.
        o.readOnly = true;
        auto t = xbase::Table::open(hostPath, o);
        int n = 0;
        for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
            t->goTo(r);
            if (!t->deleted())
                ++n;
        }
        return n;
    }

    // Declared first, this member is destroyed last, after status and told, which its hooks write
    // to. The explicit clear() in TearDown is what takes the hooks out in time.
    Overrides m_overrides;
    QTemporaryDir dir;
    std::unique_ptr<QMainWindow> owner;
    // A QPointer becomes null when the window is destroyed by anyone: the test, its owner or a
    // local main window. A plain pointer would be deleted a second time in TearDown.
    QPointer<WDTAOBJEKTPROFIL> window;
    QString status;
    QStringList told;
};

TEST_F(ProfileManagerTest, OpensOnStandardWhenNothingIsStoredAndWarnsOfAnUnknownStoredName)
{
    {
        // The first responder lives only in this block, so its empty journal speaks for the first
        // opening alone, and the second opening starts with a responder of its own.
        ui::TestResponder ui;
        open();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Objektprofile verwalten"));
        EXPECT_EQ(entries(), QStringList{QStringLiteral("Standard")});
        EXPECT_EQ(window->LSTPROFILE(), QStringLiteral("Standard"));
        EXPECT_EQ(window->currentProfileName(), QStringLiteral("Standard"));
        EXPECT_EQ(label("FTAKTPROFIL"), QStringLiteral("Aktuelles Profil:\nStandard"));
        // Standard is barred from deletion here on two counts, by its name and as the current
        // profile. Later tests separate the two reasons.
        EXPECT_FALSE(deleteEnabled());
        EXPECT_TRUE(ui.journal().isEmpty());
    }
    delete window.data();
    maker::RegistryWrite(QStringLiteral("CU"), maker::kProductKey, QStringLiteral("CurrentProfile"),
                         QStringLiteral("Weg"));
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Objektprofil"),
                     QStringLiteral("Ich habe das Profil Weg nicht gefunden! Ich setze das Standardprofil"));
    open();
    EXPECT_EQ(window->LSTPROFILE(), QStringLiteral("Standard"));
    EXPECT_EQ(window->currentProfileName(), QStringLiteral("Standard"));
    // Opening does not rewrite what is stored.
    EXPECT_EQ(registryProfile(), QStringLiteral("Weg"));
}

TEST_F(ProfileManagerTest, CopyMakesAFreeProfileWithEveryRecordOfItsSource)
{
    ui::TestResponder ui;
    open();
    const QString standardFile = fileOf(QStringLiteral("Standard"));
    copyMarked(ui, QStringLiteral("Test"), QStringLiteral("Zeile 1\r\nZeile 2"));
    ASSERT_TRUE(entries().contains(QStringLiteral("Test")));
    const QString file = fileOf(QStringLiteral("Test"));
    // A table name is OPNT and four more characters, eight in all, as in OPNT0042.
    EXPECT_TRUE(file.startsWith(QStringLiteral("OPNT")) && file.size() == 8) << file.toStdString();
    EXPECT_NE(file, standardFile);
    EXPECT_EQ(status, file + QStringLiteral(" wurde aus ") + standardFile + QStringLiteral(" erzeugt!"));
    ASSERT_TRUE(QFileInfo::exists(host(file + QStringLiteral(".DBF"))));
    EXPECT_EQ(liveRecords(host(file + QStringLiteral(".DBF"))), liveRecords(host(standardFile + QStringLiteral(".DBF"))));
    // Without this check two empty tables would pass the comparison above.
    EXPECT_GT(liveRecords(host(file + QStringLiteral(".DBF"))), 0);
    // The copy opens as a catalogue table in its order.
    maker::DBOBJVERW copy(maker::WORKTABLEPATH(file));
    EXPECT_TRUE(copy.USED());
    EXPECT_EQ(copy.ORDERNAME(), maker::kCatalogueOrder);
    copy.CLOSE();
    // The new profile is marked, saved with its description.
    EXPECT_EQ(window->LSTPROFILE(), QStringLiteral("Test"));
    EXPECT_TRUE(deleteEnabled());
    // The description was entered with a CR LF break and is expected with a bare LF, in the label
    // and in the stored INFO field alike.
    EXPECT_EQ(label("FTINFO"), QStringLiteral("Zeile 1\nZeile 2"));
    // A second object reads the profile list afresh, which shows that name, description and file
    // reached the table and not just the window.
    maker::DBOBJPROF list;
    ASSERT_TRUE(list.LOCATEPROFILE(QStringLiteral("Test")));
    EXPECT_EQ(list.FIELDGET(QStringLiteral("INFO")).toString(), QStringLiteral("Zeile 1\nZeile 2"));
    EXPECT_EQ(list.FIELDGETTRIM(QStringLiteral("DATEI")).toString(), file);
}

TEST_F(ProfileManagerTest, ACopyUnderATakenNameIsExtendedWithDigitsStepByStep)
{
    ui::TestResponder ui;
    open();
    copyMarked(ui, QStringLiteral("Test"));
    window->markEntry(QStringLiteral("Standard"));
    copyMarked(ui, QStringLiteral("Test1"));
    window->markEntry(QStringLiteral("Standard"));
    const QString box = QStringLiteral("Der von Ihnen eingegebene Name ist bereits vorhanden!\nIch ändere den Namen zu ");
    // Each step appends its digit to the name tried last, not to the name typed. Test is taken, so
    // it becomes Test1; that is taken too, so 2 is appended to Test1 and gives Test12, not Test2.
    // There is one box for each step, so two are queued.
    ui.expectMessage(QStringLiteral("Neues Objektprofil"), box + QStringLiteral("Test1"));
    ui.expectMessage(QStringLiteral("Neues Objektprofil"), box + QStringLiteral("Test12"));
    copyMarked(ui, QStringLiteral("Test"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Standard"), QStringLiteral("Test"), QStringLiteral("Test1"),
                                      QStringLiteral("Test12")}));
    // Three copies, three tables of their own.
    QStringList files{fileOf(QStringLiteral("Test")), fileOf(QStringLiteral("Test1")), fileOf(QStringLiteral("Test12"))};
    // Were two profiles to share a table, their names would collapse into one here and the size
    // would fall below 3.
    files.removeDuplicates();
    EXPECT_EQ(files.size(), 3);
}

TEST_F(ProfileManagerTest, ALongNameKeepsItsDigitsWithinTheFieldWidth)
{
    ui::TestResponder ui;
    open();
    // The typed name is exactly as wide as the field allows, or eight characters wider in the
    // first copy, which is expected to be cut to the width.
    const QString longName(maker::DBOBJPROF::kNameWidth, QLatin1Char('L'));
    copyMarked(ui, longName + QStringLiteral("überlang"));
    window->markEntry(QStringLiteral("Standard"));
    ui.expectMessageContaining(QStringLiteral("Neues Objektprofil"), QStringLiteral("zu "));
    copyMarked(ui, longName);
    // There is no room to append a digit, so the last character gives way to it: width minus one
    // times L, then 1. In the list this name stands before the one made of L alone, since 1 sorts
    // before L.
    const QString extended = longName.left(maker::DBOBJPROF::kNameWidth - 1) + QStringLiteral("1");
    EXPECT_EQ(entries(), (QStringList{extended, longName, QStringLiteral("Standard")}));
}

// A copy that cannot be made says why in a box naming the file, whatever stopped it: the marked
// profile's table or the standard table gone, a disk without room, a folder that takes no new
// file. Nothing of it stays, and once the cause is gone the same command makes the profile.
TEST_F(ProfileManagerTest, ACopyThatCannotBeMadeSaysWhyAndLeavesNothing)
{
    ui::TestResponder ui;
    open();
    copyMarked(ui, QStringLiteral("Quelle"));
    const QString source = fileOf(QStringLiteral("Quelle"));
    const QString standard = fileOf(QStringLiteral("Standard"));
    const QString notMade = QStringLiteral("Ich konnte das Profil Kopie nicht anlegen!\r\n");
    const auto shown = [this](const QString& file) { return core::SHOWNFILENAME(host(file + QStringLiteral(".DBF"))); };
    // What the copy is to write is far larger than the files it appends to (the profile list's).
    qint64 others = 0;
    for (const QFileInfo& f : QDir(host(QString())).entryInfoList(QDir::Files | QDir::Hidden))
        if (!f.fileName().startsWith(QStringLiteral("OPNT"), Qt::CaseInsensitive))
            others = std::max(others, f.size());
    const qint64 limit = others + 8192;
    // If the standard table fitted within the limit, the copy would succeed and the case would
    // prove nothing.
    ASSERT_GT(QFileInfo(host(standard + QStringLiteral(".DBF"))).size(), limit);

    // Each row pairs a way to make the copy fail with the way to undo it, so the loop can run the
    // same checks for each cause and then repeat the command without it.
    struct Case {
        const char* what;
        const char* marked;
        QString told; // the box's text, or its part that follows the outcome
        bool exact;
        std::function<bool()> cause;  // false: the machine cannot make it (the case is left out)
        std::function<void()> remove; // the cause gone again
    };
    // Both guards are empty until their case sets them up and are released by reset(). Declared in
    // the test's scope, they are also released when an ASSERT leaves the test early, before the
    // temporary folder has to be removed.
    std::optional<orbi::test::ImmutableFile> folder;
    std::optional<orbi::test::FileSizeLimit> full;
    // The folder is made before the loop takes its listings. These include folders, so creating it
    // later would look like something the failed copy had left.
    const QString aside = host(QStringLiteral("aside"));
    ASSERT_TRUE(QDir().mkpath(aside));
    const auto putAside = [&](const QString& file) {
        return QFile::rename(host(file + QStringLiteral(".DBF")), aside + QStringLiteral("/") + file + QStringLiteral(".DBF"));
    };
    // An ASSERT in a lambda leaves just the lambda. A failed rename is recorded as a failure, but
    // the test itself goes on.
    const auto putBack = [&](const QString& file) {
        ASSERT_TRUE(
            QFile::rename(aside + QStringLiteral("/") + file + QStringLiteral(".DBF"), host(file + QStringLiteral(".DBF"))));
    };
    const QList<Case> cases = {
        {"the marked profile's table is gone", "Quelle",
         notMade + QStringLiteral("Die Datei kann nicht geöffnet werden (Datei oder Ordner nicht vorhanden).\r\nDatei: ")
             + shown(source),
         true, [&] { return putAside(source); }, [&] { putBack(source); }},
        {"the standard table is gone", "Standard",
         notMade + QStringLiteral("Die Datei kann nicht geöffnet werden (Datei oder Ordner nicht vorhanden).\r\nDatei: ")
             + shown(standard),
         true, [&] { return putAside(standard); }, [&] { putBack(standard); }},
        {"the disk has no room", "Standard",
         QStringLiteral("(die Datei wird zu groß).\r\nDatei: ") + core::SHOWNFILENAME(host(QStringLiteral("OPNT"))), false,
         [&] {
             // The limit acts on the size a file may reach, not on free space, hence the expected
             // reason that the file would become too large.
             full.emplace(rlim_t(limit));
             return full->set();
         },
         [&] { full.reset(); }},
        {"the folder takes no new file", "Standard",
         QStringLiteral("Die Datei kann nicht angelegt werden (keine Berechtigung).\r\nDatei: ")
             + core::SHOWNFILENAME(host(QStringLiteral("OPNT"))),
         false,
         [&] {
             folder.emplace(dir.path() + QStringLiteral("/DBK"));
             return folder->held();
         },
         [&] { folder.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mark is set anew for each case, because the deletion at the end of the previous one
        // moved it.
        ASSERT_TRUE(window->markEntry(QString::fromLatin1(c.marked)));
        const QStringList before = entries();
        const QStringList files = QDir(host(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Live records are compared, not recCount(): a record that was appended for the copy and
        // then deleted again does not count as a leftover.
        const int liveBefore = liveRecords(host(QStringLiteral("OBJPROF.DBF")));
        if (!c.cause()) {
            // The guard object may exist although it did not take hold, so it is cleared here as
            // well before the case is skipped.
            c.remove();
            std::cout << "left out: " << c.what << " (the machine cannot make it)\n";
            continue;
        }
        // The whole text is known only where the box names the table that is gone. In the other
        // two cases it names the new table, whose number is not known beforehand, so only the part
        // up to OPNT is compared.
        if (c.exact)
            ui.expectMessage(QStringLiteral("Neues Objektprofil"), c.told);
        else
            ui.expectMessageContaining(QStringLiteral("Neues Objektprofil"), c.told);
        copyMarked(ui, QStringLiteral("Kopie"));
        // The cause is undone before the checks because the listing was taken before it was set. A
        // table still lying in the side folder would be missing from the comparison.
        c.remove();
        EXPECT_TRUE(status.endsWith(QStringLiteral(" nicht erzeugt!"))) << status.toStdString();
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(QDir(host(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
        EXPECT_EQ(liveRecords(host(QStringLiteral("OBJPROF.DBF"))), liveBefore);
        maker::DBOBJPROF list;
        EXPECT_FALSE(list.LOCATEPROFILE(QStringLiteral("Kopie")));
        const QList<ui::Interaction> boxes = ui.journal(ui::InteractionKind::MessageBox);
        ASSERT_FALSE(boxes.isEmpty());
        // Two of the cases matched just a part of the text, so its beginning is checked here for
        // them. The journal holds texts with normalised line breaks; the expected one has to be
        // converted the same way.
        EXPECT_TRUE(boxes.last().text.startsWith(ui::normalizeLineBreaks(notMade))) << boxes.last().text.toStdString();

        // The same command once the cause is gone.
        ASSERT_TRUE(window->markEntry(QString::fromLatin1(c.marked)));
        copyMarked(ui, QStringLiteral("Kopie"));
        ASSERT_TRUE(entries().contains(QStringLiteral("Kopie")));
        // The failure text also ends in " erzeugt!", so the first condition alone would accept it.
        EXPECT_TRUE(status.endsWith(QStringLiteral(" erzeugt!")) && !status.endsWith(QStringLiteral("nicht erzeugt!")));
        EXPECT_GT(liveRecords(host(fileOf(QStringLiteral("Kopie")) + QStringLiteral(".DBF"))), 0);
        // The copy is removed so that the name Kopie is free for the next case. Left in place, it
        // would cause the box about a taken name and a profile called Kopie1.
        ASSERT_TRUE(window->markEntry(QStringLiteral("Kopie")));
        ui.expectMessage(QStringLiteral("Profil löschen"), QString(), ui::id::YES);
        window->PBLOESCHEN();
        ASSERT_FALSE(entries().contains(QStringLiteral("Kopie")));
    }
}

TEST_F(ProfileManagerTest, CancellingTheNameDialogCopiesNothing)
{
    ui::TestResponder ui;
    open();
    // The name is filled in although the dialog is cancelled, which shows that the button decides
    // and not an empty field.
    ui.expectDialog(kDialog, {{QStringLiteral("SLENAME"), QStringLiteral("Nie")}}, QStringLiteral("PBABBRUCH"));
    window->PBNEU();
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Standard")});
    // A name of blanks is no name.
    for (const char* name : {"", "   "}) {
        // OK with no usable name gives the box and ends the command. No second dialog is queued,
        // so the user is not asked again within the same call.
        ui.expectDialog(kDialog, {{QStringLiteral("SLENAME"), QString::fromLatin1(name)}}, QStringLiteral("PBOK"));
        ui.expectMessage(QStringLiteral("Neues Objektprofil"),
                         QStringLiteral("Bitte geben Sie einen Namen für das neue Objektprofil ein!"));
        window->PBNEU();
        EXPECT_EQ(entries(), QStringList{QStringLiteral("Standard")}) << name;
    }
}

TEST_F(ProfileManagerTest, DeleteAsksThenRemovesRecordAndFiles)
{
    ui::TestResponder ui;
    open();
    copyMarked(ui, QStringLiteral("Weg"));
    const QString file = fileOf(QStringLiteral("Weg"));
    ASSERT_TRUE(window->markEntry(QStringLiteral("Weg")));
    EXPECT_TRUE(deleteEnabled());
    // The break is written here as LF, while later tests expect the same question with CR LF.
    // Either form matches because line breaks are normalised for the comparison.
    const QString question = QStringLiteral("Wollen Sie das Profil Weg\nwirklich löschen?");
    ui.expectMessage(QStringLiteral("Profil löschen"), question, ui::id::NO);
    window->PBLOESCHEN();
    EXPECT_TRUE(entries().contains(QStringLiteral("Weg")));
    EXPECT_TRUE(QFileInfo::exists(host(file + QStringLiteral(".DBF"))));
    // A warning box with "Nein" preselected.
    EXPECT_EQ(ui.journal().last().boxType, ui::mb::YESNO | ui::mb::ICONWARNING | ui::mb::DEFBUTTON2);

    // The first round answered No and had to leave entry and table alone; the same command is now
    // repeated with Yes.
    ASSERT_TRUE(window->markEntry(QStringLiteral("Weg")));
    ui.expectMessage(QStringLiteral("Profil löschen"), question, ui::id::YES);
    window->PBLOESCHEN();
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Standard")});
    EXPECT_EQ(window->LSTPROFILE(), QStringLiteral("Standard"));
    for (const char* ext : {".DBF", ".FPT", ".CDX"})
        EXPECT_FALSE(QFileInfo::exists(host(file + QString::fromLatin1(ext)))) << ext;
    maker::DBOBJPROF list;
    EXPECT_FALSE(list.LOCATEPROFILE(QStringLiteral("Weg")));
    EXPECT_TRUE(QFileInfo::exists(host(fileOf(QStringLiteral("Standard")) + QStringLiteral(".DBF"))));
}

// A record without its table (a blank one another workstation is entering, or one a stopped
// process left) is no profile and no entry; a profile whose name is "" is a profile like any
// other: it is listed, and it can be deleted.
TEST_F(ProfileManagerTest, ARecordWithoutItsTableIsNoEntryAndAProfileNamedEmptyCanBeDeleted)
{
    ui::TestResponder ui;
    open();
    const QString standardFile = fileOf(QStringLiteral("Standard"));
    // The second of the two records needs a table on disk to count as a profile, so the standard
    // table is copied under its file name.
    ASSERT_TRUE(QFile::copy(host(standardFile + QStringLiteral(".DBF")), host(QStringLiteral("OPNT0042.DBF"))));
    maker::DBOBJPROF* list = window->profiles();
    for (const char* file : {"", "OPNT0042"}) {
        // The first pass leaves the record blank. The second sets NR and DATEI but not PNAME, so
        // it is the only one with a table and accounts for the nameless entry expected below.
        ASSERT_TRUE(list->APPEND());
        if (*file) {
            list->FIELDPUT(QStringLiteral("NR"), 42.0);
            list->FIELDPUT(QStringLiteral("DATEI"), QString::fromLatin1(file));
        }
        ASSERT_TRUE(list->SAVERECORD());
    }
    // The records were appended directly to the table, past the window's commands, so the list has
    // to be filled again before it is checked.
    window->REFRESHVIEW();
    ASSERT_EQ(entries(), (QStringList{QString(), QStringLiteral("Standard")}));
    ASSERT_TRUE(window->markEntry(QString()));
    EXPECT_TRUE(deleteEnabled());
    ui.expectMessage(QStringLiteral("Profil löschen"), QStringLiteral("Wollen Sie das Profil \r\nwirklich löschen?"), ui::id::YES);
    window->PBLOESCHEN();
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Standard")});
    EXPECT_FALSE(QFileInfo::exists(host(QStringLiteral("OPNT0042.DBF"))));
}

TEST_F(ProfileManagerTest, StandardAndTheCurrentProfileCannotBeDeleted)
{
    ui::TestResponder ui;
    open();
    // No box is queued: a name that differs from Standard only in case is not taken, yet the
    // checks below expect it to be as protected from deletion as Standard itself.
    copyMarked(ui, QStringLiteral("STANDARD"));
    window->markEntry(QStringLiteral("Standard"));
    copyMarked(ui, QStringLiteral("Aktiv"));
    struct Case {
        const char* name;
        bool current;
    };
    // Aktiv comes last because it is made current. Until then Standard is the current profile, so
    // STANDARD is refused for its name alone and Aktiv, in turn, only for being current.
    for (const Case& c : {Case{"Standard", false}, Case{"STANDARD", false}, Case{"Aktiv", true}}) {
        ASSERT_TRUE(window->markEntry(QString::fromUtf8(c.name)));
        if (c.current)
            window->PBAKTUELL();
        EXPECT_FALSE(deleteEnabled()) << c.name;
        // Called by name all the same: no question, nothing gone.
        window->PBLOESCHEN();
        EXPECT_TRUE(entries().contains(QString::fromUtf8(c.name))) << c.name;
    }
    EXPECT_EQ(ui.journal().size(), 2); // the two name dialogs only
}

TEST_F(ProfileManagerTest, MakeCurrentStoresTheNameTellsTheServerAndGetCurrentProfileFollows)
{
    ui::TestResponder ui;
    open();
    copyMarked(ui, QStringLiteral("Neu"));
    const QString file = fileOf(QStringLiteral("Neu"));
    ASSERT_TRUE(window->markEntry(QStringLiteral("Neu")));
    window->PBAKTUELL();
    EXPECT_EQ(registryProfile(), QStringLiteral("Neu"));
    EXPECT_EQ(iniProfile(), QStringLiteral("Neu"));
    EXPECT_EQ(window->currentProfileName(), QStringLiteral("Neu"));
    EXPECT_EQ(label("FTAKTPROFIL"), QStringLiteral("Aktuelles Profil:\nNeu"));
    EXPECT_FALSE(deleteEnabled());
    EXPECT_TRUE(window->control(QStringLiteral("PBOK"))->isEnabled());
    // The stores hold the profile's name, but this function gives the base name of its table, so
    // the name has to be looked up in the profile list.
    EXPECT_EQ(maker::GetCurrentProfile(false), file);
    EXPECT_EQ(told, QStringList{maker::WORKTABLEPATH(file)});

    // A double click makes the entry current as well; the next opening marks it without warning.
    ASSERT_TRUE(window->markEntry(QStringLiteral("Standard")));
    EXPECT_TRUE(deleteEnabled() == false);
    // With Neu current, neither entry can be deleted, for different reasons: Standard because of
    // its name, Neu because it is in use.
    window->markEntry(QStringLiteral("Neu"));
    EXPECT_FALSE(deleteEnabled());
    window->markEntry(QStringLiteral("Standard"));
    // The list's signal is emitted directly, so the test needs neither a shown window nor mouse
    // positions.
    Q_EMIT window->list()->itemDoubleClicked(window->list()->currentItem());
    EXPECT_EQ(registryProfile(), QStringLiteral("Standard"));
    EXPECT_EQ(maker::GetCurrentProfile(false), fileOf(QStringLiteral("Standard")));
    delete window.data();
    open();
    EXPECT_EQ(window->LSTPROFILE(), QStringLiteral("Standard"));
}

TEST_F(ProfileManagerTest, AnOpenCatalogueWindowFollowsTheCurrentProfile)
{
    REGISTERCATALOGUEPAGES();
    m_overrides.set(WDTAOBJVERW::supportPathReader(), [] { return std::optional<QString>(QString()); });
    ui::TestResponder ui;
    const auto catalogueWindows = [this] {
        // A window with WA_DeleteOnClose is deleted later, by an event. The test runs no event
        // loop, so that event is delivered here by hand; otherwise a closed window would still be
        // found among the owner's children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList captions;
        for (WDTAOBJVERW* w : owner->findChildren<WDTAOBJVERW*>())
            if (w->isVisible())
                captions << w->windowTitle();
        return captions;
    };
    owner->show();
    auto* standard = new WDTAOBJVERW(owner.get());
    standard->setAttribute(Qt::WA_DeleteOnClose);
    standard->SHOW();
    EXPECT_EQ(catalogueWindows(), QStringList{QStringLiteral("Objektverwaltung [Standard]")});

    open();
    copyMarked(ui, QStringLiteral("Ortskern"));
    ASSERT_TRUE(window->markEntry(QStringLiteral("Ortskern")));
    window->PBAKTUELL();
    EXPECT_EQ(catalogueWindows(), QStringList{QStringLiteral("Objektverwaltung [Ortskern]")});

    // Renamed, the current profile keeps its window, under the new name.
    ui.expectDialog(kDialog, {{QStringLiteral("SLENAME"), QStringLiteral("Ortskern 2")}}, QStringLiteral("PBOK"));
    window->PBEINSTELL();
    EXPECT_EQ(catalogueWindows(), QStringList{QStringLiteral("Objektverwaltung [Ortskern 2]")});

    // An edit nobody saved is asked about first; "Abbrechen" keeps the window on its profile.
    WDTAOBJVERW* edited = owner->findChild<WDTAOBJVERW*>();
    ASSERT_TRUE(edited);
    ASSERT_TRUE(edited->SELECTITEM(QStringLiteral("01000")));
    edited->control<QLineEdit>(QStringLiteral("TYPUS"))->setText(QStringLiteral("geändert"));
    ASSERT_TRUE(window->markEntry(QStringLiteral("Standard")));
    ui.expectMessage(QStringLiteral("Objektverwaltung"), QStringLiteral("Soll ich die geänderten Daten speichern?"),
                     ui::id::CANCEL);
    // The command meets the unsaved edit before it switches. Cancel is answered, so the window
    // must keep Ortskern 2 in its title although Standard was asked for.
    window->PBAKTUELL();
    EXPECT_EQ(catalogueWindows(), QStringList{QStringLiteral("Objektverwaltung [Ortskern 2]")});
}

TEST_F(ProfileManagerTest, TheIniDecidesOnlyWhenACADVersionIsExactly15)
{
    ui::TestResponder ui;
    open();
    copyMarked(ui, QStringLiteral("Ini"));
    window->markEntry(QStringLiteral("Standard"));
    copyMarked(ui, QStringLiteral("Reg"));
    delete window.data();
    maker::INIFILESPEC ini(maker::WorkDirectoryFile(QStringLiteral("Orbiplan.INI")));
    // The two stores are made to disagree on purpose, Ini in the file and Reg in the registry, so
    // the profile that opens reveals which store was read.
    ini.WRITESTRING(QStringLiteral("System"), QStringLiteral("Profil"), QStringLiteral("Ini"));
    maker::RegistryWrite(QStringLiteral("CU"), maker::kProductKey, QStringLiteral("CurrentProfile"),
                         QStringLiteral("Reg"));
    struct Case {
        const char* version;
        const char* current;
    };
    // The version is compared as text, not as a number: 15 selects the INI, while 15.0 and an
    // empty entry leave the decision to the registry.
    for (const Case& c : {Case{"15", "Ini"}, Case{"15.0", "Reg"}, Case{"", "Reg"}}) {
        ini.WRITESTRING(QStringLiteral("System"), QStringLiteral("ACADVersion"), QString::fromLatin1(c.version));
        // The stores are read when the window opens, so each version needs a new window.
        open();
        EXPECT_EQ(window->currentProfileName(), QString::fromLatin1(c.current)) << c.version;
        EXPECT_EQ(window->LSTPROFILE(), QString::fromLatin1(c.current)) << c.version;
        delete window.data();
    }
}

TEST_F(ProfileManagerTest, SettingsRenameRefuseATakenNameAndFollowTheCurrentProfile)
{
    ui::TestResponder ui;
    open();
    copyMarked(ui, QStringLiteral("Alt"));
    window->markEntry(QStringLiteral("Standard"));
    copyMarked(ui, QStringLiteral("Andere"));
    ASSERT_TRUE(window->markEntry(QStringLiteral("Alt")));
    window->PBAKTUELL();

    // Its own name again: accepted.
    ui.expectDialog(kDialog, {{QStringLiteral("MLEINFO"), QStringLiteral("neu beschrieben")}}, QStringLiteral("PBOK"));
    window->PBEINSTELL();
    EXPECT_EQ(label("FTINFO"), QStringLiteral("neu beschrieben"));

    // Another profile's name: refused, nothing changes.
    ui.expectDialog(kDialog, {{QStringLiteral("SLENAME"), QStringLiteral("Andere")}}, QStringLiteral("PBOK"));
    // A taken name is refused here, whereas the copy command extends it with a digit.
    ui.expectMessage(QStringLiteral("Objektprofil-Eigenschaften"), QStringLiteral("Der Name 'Andere' ist bereits vergeben!"));
    window->PBEINSTELL();
    EXPECT_TRUE(entries().contains(QStringLiteral("Alt")));

    // The current profile renamed: it stays current under its new name, in both stores.
    ASSERT_TRUE(window->markEntry(QStringLiteral("Alt")));
    ui.expectDialog(kDialog, {{QStringLiteral("SLENAME"), QStringLiteral("Neuer Name")}}, QStringLiteral("PBOK"));
    window->PBEINSTELL();
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Andere"), QStringLiteral("Neuer Name"), QStringLiteral("Standard")}));
    EXPECT_EQ(window->currentProfileName(), QStringLiteral("Neuer Name"));
    EXPECT_EQ(window->LSTPROFILE(), QStringLiteral("Neuer Name"));
    EXPECT_FALSE(deleteEnabled());
    // Had the stores kept the old name, the next opening would not find it, would warn and would
    // fall back to Standard.
    EXPECT_EQ(registryProfile(), QStringLiteral("Neuer Name"));
    EXPECT_EQ(iniProfile(), QStringLiteral("Neuer Name"));
    delete window.data();
    open(); // no warning expected
    EXPECT_EQ(window->LSTPROFILE(), QStringLiteral("Neuer Name"));
}

TEST_F(ProfileManagerTest, StandardKeepsItsNameButItsDescriptionCanChange)
{
    ui::TestResponder ui;
    open();
    bool nameEnabled = true;
    // The callback form is used because the state of a control has to be read while the dialog is
    // open.
    ui.expectDialog(kDialog, [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Profil ändern"));
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("SLENAME"));
        ASSERT_TRUE(name);
        nameEnabled = name->isEnabled();
        // setText works on a disabled field too, so the new name does reach the dialog. The list
        // must still show Standard afterwards, which means the command does not rely on the field
        // being locked.
        name->setText(QStringLiteral("Umbenannt"));
        ui.setControl(d, QStringLiteral("MLEINFO"), QStringLiteral("Auslieferung"));
        ui.clickButton(d, QStringLiteral("PBOK"));
    });
    window->PBEINSTELL();
    EXPECT_FALSE(nameEnabled);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Standard")});
    EXPECT_EQ(label("FTINFO"), QStringLiteral("Auslieferung"));
}

TEST_F(ProfileManagerTest, TheMainWindowsMenuCommandOpensTheManager)
{
    REGISTERPROFILEMANAGER();
    ui::TestResponder ui;
    shell::MYSHELLWINDOW main;
    main.OBJEKTPROFILE();
    // The window belongs to the local main window and is destroyed with it at the end of the test.
    // The fixture's QPointer is null by then, so TearDown has nothing left to delete.
    window = main.findChild<WDTAOBJEKTPROFIL*>();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->OWNER(), &main);
    EXPECT_EQ(window->LSTPROFILE(), QStringLiteral("Standard"));
    window->PBOK();
}

} // namespace

// Another workstation renamed or deleted the marked profile after this window filled its list:
// every command on it says what happened instead of doing nothing, shows no dialog of its own,
// and the list shows the table again (a renamed profile marked under its new name).
TEST_F(ProfileManagerTest, ACommandOnAProfileRenamedOrDeletedElsewhereSaysWhatHappenedAndShowsTheList)
{
    ui::TestResponder ui;
    open();
    // The commands are held by name because they are invoked through Qt's meta-object. A name that
    // could not be invoked would show up below as a box that never came.
    const struct {
        const char* command;
        const char* title;
    } commands[] = {
        {"PBAKTUELL", "Objektprofil"},         {"PBEINSTELL", "Objektprofil-Eigenschaften"},
        {"PBEXPORT", "Objektprofil exportieren"}, {"PBNEU", "Neues Objektprofil"},
        {"PBLOESCHEN", "Profil löschen"},
    };
    int n = 0;
    for (const bool renamed : {true, false}) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(c.command) + (renamed ? ", renamed" : ", deleted"));
            // The counter runs on through both rounds, giving Profil1 to Profil10. Renamed
            // profiles stay in the list, so a name used twice would be extended and bring a box of
            // its own.
            const QString name = QStringLiteral("Profil%1").arg(++n);
            ASSERT_TRUE(window->markEntry(QStringLiteral("Standard")));
            copyMarked(ui, name);
            const QString file = fileOf(name);
            ASSERT_TRUE(window->markEntry(name));
            {
                // A second object on the same table plays the other workstation. The block closes
                // it before the command runs, so the window meets a changed record and not a held
                // one.
                maker::DBOBJPROF elsewhere;
                ASSERT_TRUE(elsewhere.LOCATEPROFILE(name));
                if (renamed) {
                    elsewhere.FIELDPUT(QStringLiteral("PNAME"), name + QStringLiteral("neu"));
                    ASSERT_TRUE(elsewhere.SAVERECORD());
                } else {
                    ASSERT_TRUE(elsewhere.DELETE());
                }
            }
            ui.expectMessage(QString::fromUtf8(c.title),
                             QStringLiteral("Das Profil ") + name
                                 + (renamed ? QStringLiteral(" wurde an einem anderen Arbeitsplatz in ") + name
                                          + QStringLiteral("neu umbenannt.")
                                            : QStringLiteral(" wurde an einem anderen Arbeitsplatz gelöscht.")));
            // The journal counts dialogs as well as boxes, so growth by exactly one rules out that
            // the command opened its own dialog or question.
            const int boxes = ui.journal().size();
            QMetaObject::invokeMethod(window, c.command);
            EXPECT_EQ(ui.journal().size(), boxes + 1) << "the box alone, no dialog";
            EXPECT_FALSE(entries().contains(name));
            EXPECT_EQ(entries().contains(name + QStringLiteral("neu")), renamed);
            // The mark follows the record, not the name: a renamed profile is found again under
            // its new name, and for a deleted one the mark falls back to Standard.
            EXPECT_EQ(window->LSTPROFILE(), renamed ? name + QStringLiteral("neu") : QStringLiteral("Standard"));
            EXPECT_EQ(window->currentProfileName(), QStringLiteral("Standard"));
            EXPECT_TRUE(told.isEmpty());
            // A renamed profile keeps its table.
            if (renamed) {
                EXPECT_TRUE(QFileInfo::exists(host(file + QStringLiteral(".DBF"))));
            }
        }
    }
}

// A delete whose record another workstation holds waits one bound, says so naming the list's
// file, erases nothing; after the release the same command deletes it.
TEST_F(ProfileManagerTest, ADeleteOfAProfileHeldElsewhereIsSaidAndWorksAfterTheRelease)
{
    // The wait limit applies beyond this test, so its default is put back through m_overrides,
    // which TearDown clears even when the test fails. The short limit keeps the refused delete
    // from waiting the usual time.
    xbase::setLockWaitLimit(std::chrono::milliseconds(1500));
    m_overrides.onEnd([] { xbase::setLockWaitLimit(xbase::kDefaultLockWait); });
    ui::TestResponder ui;
    open();
    copyMarked(ui, QStringLiteral("Weg"));
    const QString file = fileOf(QStringLiteral("Weg"));
    auto other = xbase::Table::open(host(QStringLiteral("OBJPROF.DBF")));
    // Zero means not found, since record numbers start at 1; the loop also ends on it as soon as
    // the record is known. The name is trimmed before comparing because a table field is padded to
    // its width.
    std::uint32_t recno = 0;
    for (std::uint32_t r = 1; r <= other->recCount() && !recno; ++r) {
        other->goTo(r);
        if (!other->deleted() && other->fieldString(other->fieldIndex(QStringLiteral("PNAME"))).trimmed() == QStringLiteral("Weg"))
            recno = r;
    }
    ASSERT_TRUE(recno && other->lockRecord(recno, false));

    const QString question = QStringLiteral("Wollen Sie das Profil Weg\r\nwirklich löschen?");
    ASSERT_TRUE(window->markEntry(QStringLiteral("Weg")));
    // The question comes first and the lock is tried after Yes, so two boxes are queued in this
    // order.
    ui.expectMessage(QStringLiteral("Profil löschen"), question, ui::id::YES);
    ui.expectMessage(QStringLiteral("Profil löschen"),
                     core::RECORDLOCKEDTEXT(QStringLiteral("Ich konnte das Profil Weg nicht löschen!"),
                                            core::SHOWNFILENAME(host(QStringLiteral("OBJPROF.DBF")))));
    window->PBLOESCHEN();
    EXPECT_TRUE(entries().contains(QStringLiteral("Weg")));
    for (const char* ext : {".DBF", ".FPT", ".CDX"})
        EXPECT_TRUE(QFileInfo::exists(host(file + QString::fromLatin1(ext)))) << ext;

    other->unlock();
    // Another workstation works with the profile (its table open): the profile stays whole, its
    // record and its files, and the box says why.
    {
        // The lock on the list is released by now; what stands in the way is the open profile
        // table. The delete has to notice this before it touches the record, since both the record
        // and the file are checked to be unchanged.
        auto inUse = xbase::Table::open(host(file + QStringLiteral(".DBF")));
        const test::FileOnDisk before = test::fileOnDisk(host(file + QStringLiteral(".DBF")));
        ASSERT_TRUE(window->markEntry(QStringLiteral("Weg")));
        ui.expectMessage(QStringLiteral("Profil löschen"), question, ui::id::YES);
        ui.expectMessageContaining(QStringLiteral("Profil löschen"),
                                   QStringLiteral("Die Tabelle wird an einem anderen Arbeitsplatz benutzt."));
        window->PBLOESCHEN();
        EXPECT_TRUE(entries().contains(QStringLiteral("Weg")));
        EXPECT_EQ(test::fileOnDisk(host(file + QStringLiteral(".DBF"))), before);
        maker::DBOBJPROF list;
        EXPECT_TRUE(list.LOCATEPROFILE(QStringLiteral("Weg")));
    }
    // The block above has closed the table, so the same command now succeeds. The handle in other
    // is still open on the profile list, but without a lock it does not stand in the way.
    ASSERT_TRUE(window->markEntry(QStringLiteral("Weg")));
    ui.expectMessage(QStringLiteral("Profil löschen"), question, ui::id::YES);
    window->PBLOESCHEN();
    EXPECT_FALSE(entries().contains(QStringLiteral("Weg")));
    EXPECT_FALSE(QFileInfo::exists(host(file + QStringLiteral(".DBF"))));
}

// A deleted profile whose table files cannot all be removed: the profile goes, and the box names
// what stayed, so that nobody takes it for space freed.
TEST_F(ProfileManagerTest, AProfileFileThatCannotBeRemovedIsSaid)
{
    ui::TestResponder ui;
    open();
    copyMarked(ui, QStringLiteral("Weg"));
    const QString file = fileOf(QStringLiteral("Weg"));
    // Not a file that unlink can take (as the owner, and as root alike).
    const QString stays = host(file + QStringLiteral(".NTX"));
    // The obstacle is a folder with something in it, named like one of the profile's files. It
    // cannot be unlinked like a file, nor removed as an empty folder.
    ASSERT_TRUE(QDir().mkpath(stays + QStringLiteral("/inhalt")));
    ASSERT_TRUE(window->markEntry(QStringLiteral("Weg")));
    ui.expectMessage(QStringLiteral("Profil löschen"), QStringLiteral("Wollen Sie das Profil Weg\r\nwirklich löschen?"), ui::id::YES);
    ui.expectMessage(QStringLiteral("Profil löschen"),
                     QStringLiteral("Ich habe das Profil Weg gelöscht, konnte aber diese Dateien nicht entfernen:\r\n")
                         + core::SHOWNFILENAME(stays));
    window->PBLOESCHEN();
    EXPECT_FALSE(entries().contains(QStringLiteral("Weg")));
    EXPECT_FALSE(QFileInfo::exists(host(file + QStringLiteral(".DBF"))));
    // An empty list of failures shows that the responder met nothing unexpected, so the question
    // and the box about the remaining file were the only ones.
    EXPECT_EQ(ui.failures(), QStringList());
}
