// The data windows on real tables: the table server behind OPENTABLESERVER, on copies of the
// shared project-table fixtures.
#include "core_ui/mydatawindow.h"
#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "core/serversource.h"
#include "held_lock.h"

#include "maker/myserver.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace orbi;
using namespace orbi::core;

namespace {

// Gives each test a temporary folder of its own as drive C:, so that tests can write, lock and
// delete in the tables without touching the shared fixtures or each other.
class ServerSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Drops any mapping left from before, then puts C: on this test's folder. The order
        // matters, as a reset after setDrive would undo the mapping.
        vfs::resetToDefaults();
        vfs::setDrive('C', m_dir.path());
        maker::MYSERVER::SETDELETED(true);
    }
    void TearDown() override { vfs::resetToDefaults(); }

    // Copies a fixture folder to C:\DATEN\ (the tests write into it).
    void copyFixture(const char* folder)
    {
        const QDir from(test::fixturesDir() + QStringLiteral("/dbf/") + QString::fromLatin1(folder));
        QDir(m_dir.path()).mkpath(QStringLiteral("DATEN"));
        // QFile::copy does not overwrite, so a second fixture with the same file names would fail
        // here. A failing ASSERT leaves just this helper and not the test, which is why the tests
        // check the opened server themselves.
        for (const QString& f : from.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(from.filePath(f), m_dir.path() + QStringLiteral("/DATEN/") + f)) << f.toStdString();
    }
    // The same file that the servers open as C:\DATEN\PROJEKTE.DBF, by its path on the host. The
    // tests open it a second time through this path to act as another user or to read what was
    // really written.
    QString hostTable() const { return m_dir.path() + QStringLiteral("/DATEN/PROJEKTE.DBF"); }

    QTemporaryDir m_dir;
};

const ui::DialogResource& projectForm()
{
    // Static, so the windows can be given its address without regard to how long the caller lives.
    static const ui::DialogResource r = [] {
        ui::DialogResource d;
        d.name = QStringLiteral("TESTFORM");
        d.w = 200;
        d.h = 40;
        d.controls = {{100, ui::ControlKind::Edit, QStringLiteral("P_NAME"), QString(), 4, 4, 150, 12}};
        return d;
    }();
    return r;
}

TEST_F(ServerSourceTest, ReadsTheFieldsAndRecordsOfAFixtureTable)
{
    copyFixture("projekte_cdx");
    std::unique_ptr<DataServer> server = OPENTABLESERVER(QStringLiteral("C:\\DATEN\\PROJEKTE.DBF"), true);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->fieldCount(), 31);
    EXPECT_EQ(server->fieldNames().first(), QStringLiteral("P_NR"));
    // Asked for in lower case: field names are found without regard to case.
    const ui::FieldInfo name = server->fieldInfo(QStringLiteral("p_name"));
    EXPECT_EQ(name.type, QLatin1Char('C'));
    EXPECT_EQ(name.width, 200);
    EXPECT_EQ(server->recCount(), 50);
    ASSERT_TRUE(server->goTo(1));
    // Trimmed because a character field may come back filled with blanks up to its width, here
    // 200.
    EXPECT_EQ(server->fieldGet(QStringLiteral("P_NAME")).toString().trimmed(), QStringLiteral("Bebauungsplan Nr. 12 Südstadt"));
    EXPECT_EQ(server->fieldGetAt(3).toString(), QStringLiteral("Erster Entwurf.\r\nAbstimmung mit dem Bauamt erfolgt."));
    EXPECT_EQ(server->fileName().toUpper(), QStringLiteral("C:\\DATEN\\PROJEKTE.DBF"));
}

TEST_F(ServerSourceTest, TheRecordCommandsOfAWindowReachTheFile)
{
    copyFixture("projekte_cdx");
    // Opened without an extension; the checks at the end read PROJEKTE.DBF, so this name must have
    // led to that file.
    std::unique_ptr<DataServer> server = OPENTABLESERVER(QStringLiteral("C:\\DATEN\\PROJEKTE"), false);
    ASSERT_NE(server, nullptr);
    MYDATAWINDOW window(nullptr, &projectForm(), server.get());
    ASSERT_TRUE(server->goTo(1));

    window.DS_COPY();
    // The fixture has 50 records, so the copy is appended as 51 and becomes the current one.
    EXPECT_EQ(server->recNo(), 51);
    EXPECT_EQ(window.control<QLineEdit>(QStringLiteral("P_NAME"))->text(), QStringLiteral("Bebauungsplan Nr. 12 Südstadt"));
    window.SAVERECORD();

    ASSERT_TRUE(server->goTo(2));
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Datensatz löschen"), QString(), ui::id::YES);
    window.DS_DELETE();
    ASSERT_TRUE(server->goTo(3));

    window.DS_NEU();
    // Deleting record 2 only marked it. The count is still 51, so the blank record becomes 52.
    EXPECT_EQ(server->recNo(), 52);
    window.control<QLineEdit>(QStringLiteral("P_NAME"))->setText(QStringLiteral("Neu"));
    window.SAVERECORD();
    // The server ends before the window does, so that the checks below read the file after its
    // writer has gone and see nothing that was merely held in memory.
    server.reset();

    // What another reader of the file sees.
    auto table = xbase::Table::open(hostTable(), {false, true});
    // 50 records of the fixture, the copy and the new one; the deleted record still counts.
    EXPECT_EQ(table->recCount(), 52u);
    table->goTo(51);
    EXPECT_EQ(table->fieldGet(u"P_NAME").toString().trimmed(), QStringLiteral("Bebauungsplan Nr. 12 Südstadt"));
    EXPECT_EQ(table->fieldGet(u"INFO").toString(), QStringLiteral("Erster Entwurf.\r\nAbstimmung mit dem Bauamt erfolgt."));
    // The copy keeps the key of record 1 as well: no new number is given.
    EXPECT_EQ(table->fieldGet(u"P_NR").toDouble(), 1000.0);
    table->goTo(2);
    EXPECT_TRUE(table->deleted());
    EXPECT_FALSE(table->fieldGet(u"P_NAME").toString().trimmed().isEmpty()) << "a deleted record keeps its fields";
    table->goTo(52);
    EXPECT_EQ(table->fieldGet(u"P_NAME").toString().trimmed(), QStringLiteral("Neu"));
    EXPECT_EQ(table->check(), QString());
}

TEST_F(ServerSourceTest, ALockHeldByAnotherUserKeepsTheEditsOutOfTheFile)
{
    copyFixture("projekte_cdx");
    std::unique_ptr<DataServer> server = OPENTABLESERVER(QStringLiteral("C:\\DATEN\\PROJEKTE.DBF"), false);
    ASSERT_NE(server, nullptr);
    // A second opening of the same file plays the other user. Its lock on record 1 is what the
    // window meets.
    auto other = xbase::Table::open(hostTable(), {true, false});
    ASSERT_TRUE(other->lockRecord(1));
    // The limit is global. It is shortened so that the refused lock does not hold up the test, and
    // the restore is registered before any later ASSERT could leave the function.
    xbase::setLockWaitLimit(std::chrono::milliseconds(1500));
    Overrides restore;
    restore.onEnd([] { xbase::setLockWaitLimit(xbase::kDefaultLockWait); });

    MYDATAWINDOW window(nullptr, &projectForm(), server.get());
    ASSERT_TRUE(server->goTo(1));
    window.control<QLineEdit>(QStringLiteral("P_NAME"))->setText(QStringLiteral("Geändert"));
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Änderungen speichern"),
                     RECORDLOCKEDTEXT(QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!"),
                                      QStringLiteral("C:\\DATEN\\PROJEKTE.DBF")));
    {
        // the browse view's reads do not wait for the lock a second time
        test::WaitsTold waits;
        window.VIEWTABLE();
        EXPECT_EQ(waits.count(), 1);
    }
    EXPECT_EQ(window.view(), ui::FormWindow::View::Browse);
    other->unlock();

    // Read through a fresh opening, so that the answer comes from the file and not from the
    // server's record, where the edit was made.
    auto reader = xbase::Table::open(hostTable(), {true, true});
    reader->goTo(1);
    EXPECT_EQ(reader->fieldGet(u"P_NAME").toString().trimmed(), QStringLiteral("Bebauungsplan Nr. 12 Südstadt"));
}

// The window's save on the project table with the program's error handler in force, while
// another workstation holds the record's lock or has deleted the record: one wait of the
// engine's bound, the lock box naming the file on its second line, nothing written; the edits
// of a locked record stay and are saved once the lock is free; those of a deleted record go and
// the window shows the record as the file holds it. A refused delete is said as well.
TEST_F(ServerSourceTest, ASaveRefusedByAnotherWorkstationIsSaidAndWritesNothing)
{
    copyFixture("projekte_cdx");
    Overrides program;
    // Puts the program's path for table errors in place: an engine error is turned into an error
    // object and raised, and so reaches the standard handler set just below. The test then shows
    // that a refused save still ends in the window's own box.
    program.set(maker::MYSERVER::errorHandler(), [](const xbase::Error& e, const QString& operation) {
        raiseError(tableErrorObject(e, QStringLiteral("DBFCDX"), operation));
    });
    const ErrorHandlerScope standard(&STANDARDERRORHANDLER);
    xbase::setLockWaitLimit(std::chrono::milliseconds(1500));
    program.onEnd([] { xbase::setLockWaitLimit(xbase::kDefaultLockWait); });
    const QString file = QStringLiteral("C:\\DATEN\\PROJEKTE.DBF");
    const QString stored = QStringLiteral("Bebauungsplan Nr. 12 Südstadt");
    // Opens the table anew for each call and so reports what the file holds at that moment,
    // whatever the window or its server still keeps unsaved.
    const auto storedName = [this](int record) {
        auto reader = xbase::Table::open(hostTable(), {true, true});
        reader->goTo(static_cast<std::uint32_t>(record));
        return reader->fieldGet(u"P_NAME").toString().trimmed();
    };

    std::unique_ptr<DataServer> server = OPENTABLESERVER(file, false);
    ASSERT_NE(server, nullptr);
    MYDATAWINDOW window(nullptr, &projectForm(), server.get());
    // Bound to the field by its name, so the same control shows each record the server moves to,
    // and the pointer serves all three parts of the test.
    auto* name = window.control<QLineEdit>(QStringLiteral("P_NAME"));
    ASSERT_TRUE(server->goTo(1));
    auto other = xbase::Table::open(hostTable(), {true, false});
    ui::TestResponder ui;

    // the record's lock held elsewhere: one bound, the box, the edits kept
    ASSERT_TRUE(other->lockRecord(1));
    name->setText(QStringLiteral("Gesperrt"));
    {
        // Lives for this one save alone, so that waits of the later steps are not counted.
        test::WaitsTold waits;
        ui.expectMessage(QStringLiteral("Änderungen speichern"),
                         RECORDLOCKEDTEXT(QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!"), file));
        window.SAVERECORD();
        EXPECT_EQ(waits.count(), 1);
    }
    EXPECT_EQ(storedName(1), stored);
    EXPECT_EQ(name->text(), QStringLiteral("Gesperrt"));
    other->unlock();
    // Nothing is typed again: the text kept from the refused save is what gets written. No box is
    // expected here either.
    window.SAVERECORD();
    EXPECT_EQ(storedName(1), QStringLiteral("Gesperrt")) << "saved once the lock is free";

    // the record deleted elsewhere since the window read it
    ASSERT_TRUE(server->goTo(2));
    // Taken before the other user deletes the record, to compare both the file and the window with
    // it afterwards.
    const QString second = storedName(2);
    // The edit comes first, so the window holds a change to a record it read while that record
    // still existed.
    name->setText(QStringLiteral("Gelöscht"));
    other->goTo(2);
    ASSERT_TRUE(other->lockRecord(2));
    other->deleteRecord();
    other->commit();
    // The lock is given back before the save, so the save gets its own lock and is refused because
    // the record is gone. That is why the box has another text than in the first part.
    other->unlock();
    ui.expectMessage(QStringLiteral("Änderungen speichern"), RECORDGONETEXT(QStringLiteral("Daten nicht gespeichert!"), file));
    window.SAVERECORD();
    EXPECT_EQ(storedName(2), second) << "nothing written into the deleted record";
    EXPECT_EQ(name->text(), second) << "the window shows the record as stored";
    // The server's own record must have lost the edit too, or a later move or save could still
    // write it. Only the start is compared, as the field may be filled up with blanks.
    EXPECT_FALSE(server->fieldGet(QStringLiteral("P_NAME")).toString().startsWith(QStringLiteral("Gelöscht")));

    // a delete refused for the lock
    ASSERT_TRUE(server->goTo(3));
    ASSERT_TRUE(other->lockRecord(3));
    ui.expectMessage(QStringLiteral("Datensatz löschen"), QString(), ui::id::YES);
    // Two boxes with the same title follow each other: the question, answered with Yes, and then
    // the refusal.
    ui.expectMessage(QStringLiteral("Datensatz löschen"), RECORDLOCKEDTEXT(QStringLiteral("Der Datensatz wurde nicht gelöscht."), file));
    window.DS_DELETE();
    other->unlock();
    {
        auto reader = xbase::Table::open(hostTable(), {true, true});
        reader->goTo(3);
        EXPECT_FALSE(reader->deleted());
        EXPECT_EQ(reader->check(), QString());
    }
    EXPECT_EQ(ui.failures(), QStringList());
    // The locked save, the save into the deleted record, the delete question and its refusal make
    // four; the save that went through showed none.
    EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 4);
}

// A window that owns its table goes while its record holds edits another workstation's lock
// keeps from the file: the box of a save says so, the file stays as it was, and the window goes
// (nothing of the error leaves the window's end).
TEST_F(ServerSourceTest, AWindowGoingWithEditsALockKeepsFromTheFileSaysSo)
{
    copyFixture("projekte_cdx");
    Overrides program;
    program.set(maker::MYSERVER::errorHandler(), [](const xbase::Error& e, const QString& operation) {
        raiseError(tableErrorObject(e, QStringLiteral("DBFCDX"), operation));
    });
    const ErrorHandlerScope standard(&STANDARDERRORHANDLER);
    xbase::setLockWaitLimit(std::chrono::milliseconds(1500));
    program.onEnd([] { xbase::setLockWaitLimit(xbase::kDefaultLockWait); });
    const QString file = QStringLiteral("C:\\DATEN\\PROJEKTE.DBF");
    auto other = xbase::Table::open(hostTable(), {true, false});
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Änderungen speichern"), RECORDLOCKEDTEXT(QStringLiteral("Daten nicht gespeichert!"), file));
    // Held by pointer so that the test can end the window at a chosen moment, while the other user
    // still has the lock.
    auto window = std::make_unique<MYDATAWINDOW>(nullptr, &projectForm());
    // The server is handed over to the window, so ending the window ends the server too, with the
    // edit still pending in it.
    window->setServer(OPENTABLESERVER(file, false));
    ASSERT_TRUE(window->SERVER()->goTo(1));
    window->control<QLineEdit>(QStringLiteral("P_NAME"))->setText(QStringLiteral("Ungespeichert"));
    // Locked only after the window has read and edited the record, so the lock is first met when
    // the window goes.
    ASSERT_TRUE(other->lockRecord(1));
    // The section must report that it ran to its end: an error raised by the refused write may not
    // get past the window's destruction.
    EXPECT_TRUE(recoverySection([&] { window.reset(); }));
    other->unlock();
    other->goTo(1);
    EXPECT_EQ(other->fieldGet(u"P_NAME").toString().trimmed(), QStringLiteral("Bebauungsplan Nr. 12 Südstadt"));
    EXPECT_EQ(ui.failures(), QStringList());
}

TEST_F(ServerSourceTest, AClipperTableWithItsMemoOpensAndAMissingTableDoesNot)
{
    copyFixture("projekte_ntx");
    std::unique_ptr<DataServer> server = OPENTABLESERVER(QStringLiteral("C:\\DATEN\\PROJEKTE.DBF"), true);
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->goTo(1));
    // A memo text that is not empty shows that the memo file was opened along with the table.
    EXPECT_FALSE(server->fieldGet(QStringLiteral("INFO")).toString().isEmpty());
    // A missing table is answered with a null server, so callers must test the result before using
    // it.
    EXPECT_EQ(OPENTABLESERVER(QStringLiteral("C:\\DATEN\\FEHLT.DBF"), true), nullptr);
}

} // namespace

