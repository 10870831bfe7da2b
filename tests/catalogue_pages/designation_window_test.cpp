// The zoning-designation window on the standard table: opened by the main window's developer
// command, its commits under the record lock, closing with edits a lock refuses, and the request
// that has AutoCAD show a designation's elements.
// The main window's header comes before GoogleTest's, whose TEST macro would hide its method.
#include "shell/myshell.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue/standardTable.h"
#include "catalogue_pages/wdtafestsetz.h"

#include "autocad_fixture.h"
#include "immutable_file.h"
#include "refused_write.h"

#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "core/serversource.h"
#include "maker/catalogueservers.h"
#include "maker/myserver.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QPointer>

#include <functional>
#include <iostream>
#include <optional>

#include <gtest/gtest.h>

namespace {

using namespace orbi;
using namespace orbi::catalogue_pages;

// Title of the boxes that say edits were not saved, whether the lock was refused, the record was
// deleted or the write failed.
const QString kLockTitle = QStringLiteral("Änderungen speichern");
const QString kNotLocked = QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!");

// Gives each test a newly written standard table, the registered window class and a short lock
// wait. The tests play the other workstation through a second handle on the same file.
class DesignationWindowTest : public test::AutocadTest {
protected:
    void SetUp() override
    {
        AutocadTest::SetUp();
        xbase::Table::setHideDeleted(true);
        QString error;
        // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
        // table.
        ASSERT_TRUE(catalogue::WRITESTANDARDTABLE(dbk("OPNT.DBF"), &error)) << error.toStdString();
        REGISTERDESIGNATIONWINDOW();
        // Another workstation's lock is waited for one short bound.
        xbase::setLockWaitLimit(std::chrono::milliseconds(1500));
    }
    void TearDown() override
    {
        // The limit holds for the whole process and not for one table, so it must go back to the
        // default or later tests would run with the short wait.
        xbase::setLockWaitLimit(xbase::kDefaultLockWait);
        AutocadTest::TearDown();
    }

    QString dbk(const char* name) const { return host("PLANUNG/DBK/") + QString::fromLatin1(name); }
    // The program's words for a refused lock, and the file whose record another workstation holds.
    QString lockText() const { return core::RECORDLOCKEDTEXT(kNotLocked, core::SHOWNFILENAME(dbk("OPNT.DBF"))); }

    // The window as the main window's command opens it.
    WDTAFESTSETZ* openFromMainWindow(shell::MYSHELLWINDOW& main)
    {
        // The command returns no window, so it is looked up among the main window's children and
        // the last one found is taken as the newest. Null means that none was opened; callers
        // assert on it before use.
        main.EXTRASFESTSETZUNGEN();
        const QList<WDTAFESTSETZ*> windows = main.findChildren<WDTAFESTSETZ*>();
        return windows.isEmpty() ? nullptr : windows.last();
    }

    // Another user holding the record of a code.
    std::unique_ptr<xbase::Table> holdRecord(const QString& code)
    {
        // The lock lives as long as the returned handle: the caller must keep it, and resetting it
        // lets the record go. The order is set before the seek because the seek looks the code up
        // in the active order. The checks are not fatal ones, which GoogleTest allows only in
        // functions returning void.
        auto other = xbase::Table::open(dbk("OPNT.DBF"));
        other->setOrder(maker::kCatalogueOrder);
        EXPECT_TRUE(other->seek(code));
        EXPECT_TRUE(other->lockRecord());
        return other;
    }

    // Built with the fixture, hence before SetUp registers the window class, and destroyed after
    // TearDown.
    ui::ClassRegistry::Preserved m_classes{ui::ClassRegistry::instance()};
};

TEST_F(DesignationWindowTest, TheCommandOpensTheStandardTableInTheBrowseView)
{
    ui::TestResponder ui;
    shell::MYSHELLWINDOW main;
    QPointer<WDTAFESTSETZ> w = openFromMainWindow(main);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Orbiplan Tessaron Zelvi - Objekte vewalten"));
    EXPECT_EQ(w->view(), ui::FormWindow::View::Browse);
    ASSERT_TRUE(w->table());
    EXPECT_EQ(vfs::fileNameOf(w->table()->FULLPATH()).toUpper(), QStringLiteral("OPNT.DBF"));
    EXPECT_TRUE(w->table()->SHARED());
    EXPECT_EQ(w->table()->ORDERNAME(), maker::kCatalogueOrder);
    // The first record follows from the order by code, not from where the record lies in the file.
    EXPECT_EQ(w->table()->FIELDGETTRIM(catalogue::field::CODE_NR).toString(), QStringLiteral("01000"));
    // the form lays out every field of the table
    EXPECT_TRUE(w->findChild<QWidget*>(catalogue::field::TYPUS));
    EXPECT_TRUE(w->findChild<QWidget*>(catalogue::field::OBJ_ID));
    // each command opens a further window
    openFromMainWindow(main);
    EXPECT_EQ(main.findChildren<WDTAFESTSETZ*>().size(), 2);
    EXPECT_TRUE(ui.journal().isEmpty());
}

TEST_F(DesignationWindowTest, ARecordHeldElsewhereIsToldAndTheWindowStillOpens)
{
    // The record is held before the window exists, so the opening itself meets the refused lock.
    // 01000 is the record on which the window starts.
    auto other = holdRecord(QStringLiteral("01000"));
    ui::TestResponder ui;
    ui.expectMessage(kLockTitle, lockText());
    shell::MYSHELLWINDOW main;
    WDTAFESTSETZ* w = openFromMainWindow(main);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->view(), ui::FormWindow::View::Browse);
}

TEST_F(DesignationWindowTest, EditsARefusedLockWouldDropKeepTheWindowOpen)
{
    shell::MYSHELLWINDOW main;
    ui::TestResponder ui;
    QPointer<WDTAFESTSETZ> w = openFromMainWindow(main);
    ASSERT_TRUE(w);
    w->VIEWFORM();
    // The edit stays in the window's own record for now and takes no lock, which is why the other
    // handle can still lock the same record right after it.
    ASSERT_TRUE(w->SERVER()->fieldPut(catalogue::field::TYPUS, QStringLiteral("Geänderte Bezeichnung")));
    auto other = holdRecord(QStringLiteral("01000"));
    // One box for each attempt: QUERYCLOSE() asked directly, then close(), each trying to commit
    // and being refused.
    ui.expectMessage(kLockTitle, lockText());
    ui.expectMessage(kLockTitle, lockText());
    EXPECT_FALSE(w->QUERYCLOSE());
    w->close();
    ASSERT_TRUE(w) << "closed although its edits could not be written";
    // A refused close must also keep the edit itself, so that it can still be saved later.
    EXPECT_EQ(w->table()->FIELDGETTRIM(catalogue::field::TYPUS).toString(), QStringLiteral("Geänderte Bezeichnung"));
    ASSERT_EQ(ui.journal().size(), 2);

    // Once the other user lets go, the edits are written and the window goes.
    other.reset();
    w->close();
    // The closed window is deleted through a posted event, and no event loop runs here, so the
    // event is delivered by hand. Only then does the QPointer turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    // A fresh handle reads what is in the file, not what the window holds in memory.
    auto check = xbase::Table::open(dbk("OPNT.DBF"));
    check->setOrder(maker::kCatalogueOrder);
    ASSERT_TRUE(check->seek(QStringLiteral("01000")));
    EXPECT_EQ(check->fieldString(check->fieldIndex(catalogue::field::TYPUS)).trimmed(), QStringLiteral("Geänderte Bezeichnung"));
}

TEST_F(DesignationWindowTest, EditsOfARecordDeletedElsewhereAreNeverWrittenAndTheWindowSaysSo)
{
    shell::MYSHELLWINDOW main;
    ui::TestResponder ui;
    QPointer<WDTAFESTSETZ> w = openFromMainWindow(main);
    ASSERT_TRUE(w);
    w->VIEWFORM();
    ASSERT_TRUE(w->SERVER()->fieldPut(catalogue::field::TYPUS, QStringLiteral("Geänderte Bezeichnung")));
    {
        // The second server ends with this block, so the deletion is complete and no handle of the
        // other user remains when the window tries to commit.
        maker::DBFESTSETZ elsewhere;
        ASSERT_TRUE(elsewhere.SEEKCODE(QStringLiteral("01000")));
        ASSERT_TRUE(elsewhere.DELETE());
    }
    ui.expectMessage(kLockTitle,
                     core::RECORDGONETEXT(QStringLiteral("Daten nicht gespeichert!"), core::SHOWNFILENAME(dbk("OPNT.DBF"))));
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w) << "nothing left to keep it open for";
    auto check = xbase::Table::open(dbk("OPNT.DBF"));
    // Going by record number, which starts at 1, looks at every record of the file, including the
    // deleted one, and also shows that the edit did not land in a neighbour.
    for (std::uint32_t r = 1; r <= check->recCount(); ++r) {
        check->goTo(r);
        EXPECT_NE(check->fieldString(check->fieldIndex(catalogue::field::TYPUS)).trimmed(),
                  QStringLiteral("Geänderte Bezeichnung"));
    }
}

// A switch of the view whose commit was refused (the record held elsewhere) or ended in a write
// error of the system drops the edits its box said were not saved: the window shows what is
// stored, and no later move, switch or close writes them.
TEST_F(DesignationWindowTest, EditsASwitchCouldNotSaveAreDroppedAndNoLaterMoveWritesThem)
{
    // The program's error handler, as in the program: a write error ends in its box.
    overrides().set(maker::MYSERVER::errorHandler(), &core::RAISETABLEERROR);
    // The former handler is captured by value, so putting it back does not depend on this local
    // still being alive.
    const core::ErrorHandler previous = core::setErrorHandler(&core::STANDARDERRORHANDLER);
    overrides().onEnd([previous] { core::setErrorHandler(previous); });
    // These holders stand outside the table of cases because refuse fills them and end empties
    // them, and the lambdas reach them by reference. Each obstacle lasts from its creation until
    // the reset.
    std::unique_ptr<xbase::Table> other;
    std::optional<test::RefusedWrites> refused;
    std::optional<orbi::test::ImmutableFile> immutable;
    // In each case refuse runs after the edit and before the switch, and end right after the
    // switch. When refuse returns false, the obstacle could not be set up and the case is left
    // out.
    const struct {
        const char* what;
        QString told; // the box's text, or its start
        std::function<bool()> refuse;
        std::function<void()> end;
    } cases[] = {
        {"another workstation holds the record", lockText(),
         [&] {
             other = holdRecord(QStringLiteral("01000"));
             return true;
         },
         [&] { other.reset(); }},
        {"the system refuses the record's write", QStringLiteral("Daten nicht gespeichert!\r\n"),
         [&] {
             refused.emplace("flush:record");
             return true;
         },
         [&] {
             // Without this check the case could pass although no write ever reached the refusal.
             EXPECT_TRUE(refused->came());
             refused.reset();
         }},
        {"the table file is immutable", QStringLiteral("Daten nicht gespeichert!\r\n"),
         [&] {
             immutable.emplace(dbk("OPNT.DBF"));
             return immutable->held();
         },
         [&] { immutable.reset(); }},
    };
    const QString edited = QStringLiteral("Geänderte Bezeichnung");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new main window and a new responder for each case, so the journal counts below belong
        // to this case alone. The table file is shared by all cases, so each one also relies on
        // the earlier ones having written nothing.
        shell::MYSHELLWINDOW main;
        ui::TestResponder ui;
        QPointer<WDTAFESTSETZ> w = openFromMainWindow(main);
        ASSERT_TRUE(w);
        w->VIEWFORM();
        // Read before the edit, as the value the window must return to.
        const QString stored = w->table()->FIELDGETTRIM(catalogue::field::TYPUS).toString();
        ASSERT_TRUE(w->SERVER()->fieldPut(catalogue::field::TYPUS, edited));
        if (!c.refuse()) {
            // Also needed here, since refuse may have left its holder filled, and the next case
            // must start without it.
            c.end();
            std::cout << "left out: " << c.what << " (the machine cannot make it)\n";
            continue;
        }
        // Only a part of the text is compared, because the write errors go on after the fixed
        // first line.
        ui.expectMessageContaining(kLockTitle, c.told);
        w->VIEWTABLE();
        // The obstacle goes before the checks on purpose: from here on a write would succeed, so
        // an edit still pending would reach the file and be found below.
        c.end();
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
        EXPECT_EQ(w->view(), ui::FormWindow::View::Browse);
        EXPECT_EQ(w->table()->FIELDGETTRIM(catalogue::field::TYPUS).toString(), stored) << "the window shows what is stored";
        // An unchanged record has nothing to commit, which is what keeps the moves below from
        // writing.
        EXPECT_FALSE(w->table()->CHANGED());

        // Moves, a switch and the close afterwards: nothing to write, nothing said.
        w->SKIPNEXT();
        w->SKIPPREVIOUS();
        w->VIEWFORM();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(w);
        // Still the one box from the switch: a second attempt to save would have added another.
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
        auto check = xbase::Table::open(dbk("OPNT.DBF"));
        for (std::uint32_t r = 1; r <= check->recCount(); ++r) {
            check->goTo(r);
            EXPECT_NE(check->fieldString(check->fieldIndex(catalogue::field::TYPUS)).trimmed(), edited) << r;
        }
    }
}

TEST_F(DesignationWindowTest, WithoutEditsTheWindowClosesAlsoWhenTheLockIsRefused)
{
    shell::MYSHELLWINDOW main;
    ui::TestResponder ui;
    QPointer<WDTAFESTSETZ> w = openFromMainWindow(main);
    ASSERT_TRUE(w);
    // Locked only after the window is open, as opening on a held record brings a box of its own.
    // With no edit there is nothing to commit, so the close needs no lock and says nothing.
    auto other = holdRecord(QStringLiteral("01000"));
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_TRUE(ui.journal().isEmpty());
}

TEST_F(DesignationWindowTest, ShowingTheElementsSendsTheTrimmedIdentifierAsALispString)
{
    {
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT"), true, false);
        ASSERT_TRUE(t.SETORDER(maker::kCatalogueOrder));
        ASSERT_TRUE(t.SEEK(QStringLiteral("01000")));
        // The identifier has blanks on both sides and a quote inside: trimming leaves A"1, and as
        // a Lisp string it becomes "A\"1". It is saved and the server closed before the window
        // opens, so the window reads the stored value.
        t.FIELDPUT(catalogue::field::OBJ_ID, QStringLiteral("  A\"1 "));
        ASSERT_TRUE(t.SAVERECORD());
        t.CLOSE();
    }
    auto sim = attach();
    shell::MYSHELLWINDOW main;
    ui::TestResponder ui;
    WDTAFESTSETZ* w = openFromMainWindow(main);
    ASSERT_TRUE(w);
    // The window stands on 01000, the record changed above. After the move to the next record the
    // second request sends that one's identifier, 01100, so the request follows the current
    // record.
    w->DDEOBJZEIG();
    w->SKIPNEXT();
    w->DDEOBJZEIG();
    EXPECT_EQ(sim->sentTexts(), (QStringList{QStringLiteral("(C:OBJZEIG \"A\\\"1\") "), QStringLiteral("(C:OBJZEIG \"01100\") ")}));
    // Showing the elements must leave the AutoCAD window where it is.
    EXPECT_EQ(sim->bringToFrontCount(), 0);
    // The quote in the identifier is escaped, so it does not end the string: the parenthesis after
    // it stays text, and the whole remains one call with one argument.
    EXPECT_EQ(WDTAFESTSETZ::SHOWCOMMAND(QStringLiteral("x\") (C:EVIL")), QStringLiteral("(C:OBJZEIG \"x\\\") (C:EVIL\") "));
}

} // namespace
