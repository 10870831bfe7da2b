// Record commands and control operations of the data-window base, on an in-memory table.
#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core_ui/mydatawindow.h"
#include "core/serversource.h"

#include "platform/ui/recordmodel.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/uicore/command.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace orbi;
using namespace orbi::core;
using orbi::ui::ControlKind;
using orbi::ui::DialogResource;
using orbi::ui::FieldInfo;

namespace {

QList<FieldInfo> projectFields()
{
    return {
        {QStringLiteral("P_NAME"), QStringLiteral("Name"), QLatin1Char('C'), 20, 0, {}},
        {QStringLiteral("P_NR"), QStringLiteral("Nummer"), QLatin1Char('N'), 8, 0, {}},
        {QStringLiteral("INFO"), QStringLiteral("Info"), QLatin1Char('M'), 10, 0, {}},
    };
}

const DialogResource& projectForm()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("TESTFORM");
        d.caption = QStringLiteral("Projekt");
        d.w = 200;
        d.h = 100;
        d.controls = {
            {100, ControlKind::Edit, QStringLiteral("P_NAME"), QString(), 4, 4, 100, 12},
            {101, ControlKind::Edit, QStringLiteral("P_NR"), QString(), 4, 20, 40, 12},
            {102, ControlKind::CheckBox, QStringLiteral("CHK_X"), QStringLiteral("x"), 4, 36, 40, 10},
            {103, ControlKind::PushButton, QStringLiteral("PB_HIDDEN"), QStringLiteral("h"), 4, 50, 40, 12,
             orbi::ui::style::Hidden},
        };
        return d;
    }();
    return r;
}

class DataWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<MemoryServer>(projectFields());
        server->addRecord({QStringLiteral("NORD"), 1000.0, QStringLiteral("Notiz Nord")});
        server->addRecord({QStringLiteral("SUED"), 1001.0, QStringLiteral("Notiz Süd")});
        server->goTop();
        window = std::make_unique<MYDATAWINDOW>(nullptr, &projectForm(), server.get());
        server->clearJournal();
    }
    void TearDown() override
    {
        window.reset();
        server.reset();
    }
    QLineEdit* nameEdit() const { return window->control<QLineEdit>(QStringLiteral("P_NAME")); }

    std::unique_ptr<MemoryServer> server;
    std::unique_ptr<MYDATAWINDOW> window;
};

TEST_F(DataWindowTest, NewRecordAppendsABlankCurrentRecordAndNothingElse)
{
    window->DS_NEU();
    EXPECT_EQ(server->journal(), QStringList{QStringLiteral("APPEND")});
    EXPECT_EQ(server->recNo(), 3);
    EXPECT_EQ(server->recCount(), 3);
    EXPECT_EQ(nameEdit()->text(), QString());
}

TEST_F(DataWindowTest, DeleteAsksAndOnlyYesDeletes)
{
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Datensatz löschen"),
                     QStringLiteral("Sind Sie sicher, daß Sie den markierten Datensatz löschen wollen?"), ui::id::NO);
    window->DS_DELETE();
    EXPECT_FALSE(server->isDeleted(1));
    EXPECT_TRUE(server->journal().isEmpty()) << "No takes no lock and touches nothing";
    ASSERT_EQ(ui.journal().size(), 1);
    EXPECT_EQ(ui.journal().first().boxType, 36u);

    ui.expectMessage(QStringLiteral("Datensatz löschen"), QString(), ui::id::YES);
    window->DS_DELETE();
    EXPECT_TRUE(server->isDeleted(1));
    EXPECT_EQ(server->recNo(), 1) << "no move after the delete";
    EXPECT_EQ(server->journal(), QStringList{QStringLiteral("DELETE")});
}

TEST_F(DataWindowTest, CopyDuplicatesEveryFieldAndShowsTheCopy)
{
    server->goTo(2);
    window->VIEWTABLE(); // the browse view must learn of the new row
    server->clearJournal();
    window->DS_COPY();
    EXPECT_EQ(server->recCount(), 3);
    EXPECT_EQ(server->recNo(), 3);
    EXPECT_EQ(server->record(3), server->record(2)) << "key and memo fields are copied too";
    EXPECT_EQ(nameEdit()->text(), QStringLiteral("SUED"));
    EXPECT_EQ(window->browserModel()->rowCount(), 3);
    EXPECT_EQ(window->browser()->currentIndex().row(), 2);
    EXPECT_FALSE(server->notificationSuspended());
}

TEST(DataWindowCopyLimit, CopiesUpTo255FieldsAndStopsBeforeAppendingAt256)
{
    for (int fields : {255, 256}) {
        QList<FieldInfo> infos;
        QVariantList values;
        for (int i = 1; i <= fields; ++i) {
            infos << FieldInfo{QStringLiteral("F%1").arg(i), {}, QLatin1Char('C'), 5, 0, {}};
            values << QStringLiteral("v%1").arg(i);
        }
        MemoryServer server(infos);
        server.addRecord(values);
        server.goTop();
        MYDATAWINDOW window(nullptr, nullptr, &server);
        // The program's handler ends the operation; the innermost recovery section learns why.
        QList<ErrorObject> errors;
        ErrorHandlerScope scope([&](const ErrorObject& e) {
            errors << e;
            return ErrorAnswer::Abort;
        });
        bool recovered = false;
        recoverySection([&] { window.DS_COPY(); }, [&](const ErrorObject&) { recovered = true; });
        EXPECT_EQ(recovered, fields == 256);
        if (fields == 255) {
            EXPECT_TRUE(errors.isEmpty());
            ASSERT_EQ(server.recCount(), 2);
            EXPECT_EQ(server.record(2), values);
            EXPECT_EQ(server.recNo(), 2);
        } else {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(errors.first().genCode, eg::NUMOVERFLOW);
            EXPECT_EQ(server.recCount(), 1) << "nothing appended";
        }
    }
}

TEST_F(DataWindowTest, ViewSwitchCommitsFirstAndWarnsWhenTheLockIsHeldElsewhere)
{
    nameEdit()->setText(QStringLiteral("NORDOST"));
    window->VIEWTABLE();
    EXPECT_EQ(server->journal(), (QStringList{"RLOCK", "COMMIT", "UNLOCK"}));
    EXPECT_EQ(server->committedRecord(1).first().toString(), QStringLiteral("NORDOST"));
    EXPECT_EQ(window->view(), ui::FormWindow::View::Browse);

    window->VIEWFORM();
    nameEdit()->setText(QStringLiteral("WEST"));
    server->setLockRefused(true);
    server->clearJournal();
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Änderungen speichern"),
                     QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!"));
    window->VIEWTABLE();
    EXPECT_EQ(server->journal(), (QStringList{"RLOCK", "UNLOCK", "REFRESH"}));
    EXPECT_EQ(window->view(), ui::FormWindow::View::Browse) << "the view switches all the same";
    EXPECT_EQ(server->committedRecord(1).first().toString(), QStringLiteral("NORDOST")) << "edits not written";
    // The edits the box said were not saved go: the browse view's reads would otherwise write
    // them (or try to, waiting for the lock once more) when they leave the record.
    EXPECT_FALSE(server->hasPendingChanges());
}

// The save commits, then has the server save. After a refused lock the box has said that nothing
// was saved: the server's save does not follow (it would meet the same lock once more, a second
// wait, and save nothing); the edits stay for a save once the lock is free.
TEST_F(DataWindowTest, SaveCommitsThenSavesAndAfterARefusedLockTriesNothingMore)
{
    nameEdit()->setText(QStringLiteral("OST"));
    window->SAVERECORD();
    EXPECT_EQ(server->journal(), (QStringList{"RLOCK", "COMMIT", "UNLOCK", "SAVE"}));
    EXPECT_EQ(server->committedRecord(1).first().toString(), QStringLiteral("OST"));

    nameEdit()->setText(QStringLiteral("WEST"));
    server->setLockRefused(true);
    server->clearJournal();
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Änderungen speichern"),
                     QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!"));
    window->SAVERECORD();
    EXPECT_EQ(server->journal(), (QStringList{"RLOCK", "UNLOCK"}));
    EXPECT_TRUE(server->hasPendingChanges());

    server->setLockRefused(false);
    window->SAVERECORD();
    EXPECT_EQ(server->committedRecord(1).first().toString(), QStringLiteral("WEST"));
    EXPECT_EQ(ui.failures(), QStringList());
}

// What another workstation did is said in the window's box, naming the file on a line of its
// own: a lock it holds (the lock box's words first), a record it deleted since the window read it.
// Nothing is written; edits of a record deleted elsewhere go, and the window shows the record as
// the file holds it.
TEST_F(DataWindowTest, ARefusalIsSaidNamingTheFileAndARecordDeletedElsewhereIsShownAsStored)
{
    const QString file = QStringLiteral("C:\\DATEN\\PROJEKTE.DBF");
    struct Case {
        const char* name;
        bool lockHeld;
        bool deletedElsewhere;
        std::function<void()> command;
        QStringList journal;
        QString title;
        QString text;
        bool editsKept;
    };
    const QList<Case> cases = {
        {"the save, the record locked", true, false, [&] { window->SAVERECORD(); }, {"RLOCK", "UNLOCK"},
         QStringLiteral("Änderungen speichern"),
         core::RECORDLOCKEDTEXT(QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!"), file), true},
        {"the view switch, the record locked", true, false, [&] { window->VIEWTABLE(); }, {"RLOCK", "UNLOCK", "REFRESH"},
         QStringLiteral("Änderungen speichern"),
         core::RECORDLOCKEDTEXT(QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!"), file), false},
        {"the save, the record deleted", false, true, [&] { window->SAVERECORD(); }, {"RLOCK", "COMMIT", "REFRESH", "UNLOCK"},
         QStringLiteral("Änderungen speichern"), core::RECORDGONETEXT(QStringLiteral("Daten nicht gespeichert!"), file), false},
        {"the delete, the record deleted", false, true, [&] { window->DS_DELETE(); }, {"DELETE", "REFRESH"},
         QStringLiteral("Datensatz löschen"), core::RECORDGONETEXT(QStringLiteral("Der Datensatz wurde nicht gelöscht."), file),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        server->setFileName(file);
        nameEdit()->setText(QStringLiteral("NORDOST"));
        server->setLockRefused(c.lockHeld);
        if (c.deletedElsewhere)
            server->deleteElsewhere(1);
        server->clearJournal();
        ui::TestResponder ui;
        if (c.title == QStringLiteral("Datensatz löschen"))
            ui.expectMessage(c.title, QStringLiteral("Sind Sie sicher, daß Sie den markierten Datensatz löschen wollen?"), ui::id::YES);
        ui.expectMessage(c.title, c.text);
        c.command();
        EXPECT_EQ(server->journal(), c.journal);
        EXPECT_EQ(server->committedRecord(1).first().toString(), QStringLiteral("NORD")) << "nothing written";
        EXPECT_EQ(server->hasPendingChanges(), c.editsKept);
        EXPECT_EQ(nameEdit()->text(), c.editsKept ? QStringLiteral("NORDOST") : QStringLiteral("NORD"));
        EXPECT_EQ(ui.failures(), QStringList());
    }
}

TEST_F(DataWindowTest, ControlsSwitchOnAndOffTogetherAndHiddenOnesStayHidden)
{
    QWidget* hidden = window->control(QStringLiteral("PB_HIDDEN"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_FALSE(window->ALLCONTROLSDISABLED());

    window->DISABLECONTROLS();
    EXPECT_TRUE(window->ALLCONTROLSDISABLED());
    EXPECT_FALSE(hidden->isEnabled());
    EXPECT_TRUE(hidden->isHidden());
    window->DISABLECONTROLS(); // all off already: nothing changes
    EXPECT_TRUE(window->ALLCONTROLSDISABLED());

    window->ENABLECONTROLS();
    EXPECT_FALSE(window->ALLCONTROLSDISABLED());
    for (QWidget* c : window->controls())
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(hidden->isHidden());

    // One control on is enough to answer false.
    window->DISABLECONTROLS();
    window->control(QStringLiteral("CHK_X"))->setEnabled(true);
    EXPECT_FALSE(window->ALLCONTROLSDISABLED());

    // The browse view is no control of the window.
    window->VIEWTABLE();
    window->DISABLECONTROLS();
    EXPECT_TRUE(window->ALLCONTROLSDISABLED());
}

// A window whose push button notes the command in force when its method runs.
class CommandNotingWindow : public MYDATAWINDOW {
    Q_OBJECT
public:
    using MYDATAWINDOW::MYDATAWINDOW;
    QStringList commands;
    Q_INVOKABLE void PB_PRUEFEN() { commands << ui::currentCommand(); }
};

// A push button the builder connected to the window's method runs it as a command named by the
// button's caption behind the window's title: what a lock or an error meets in it is told so.
TEST(DataWindowButtons, APushButtonRunsItsMethodAsACommandOfItsCaption)
{
    DialogResource form;
    form.name = QStringLiteral("TESTFORM");
    form.caption = QStringLiteral("Projekt");
    form.w = 100;
    form.h = 40;
    form.controls = {{100, ControlKind::PushButton, QStringLiteral("PB_PRUEFEN"), QStringLiteral("&Prüfen..."), 4, 4, 60, 14}};
    CommandNotingWindow window(nullptr, &form);
    auto* button = window.control<QPushButton>(QStringLiteral("PB_PRUEFEN"));
    ASSERT_TRUE(button);
    button->click();
    EXPECT_EQ(window.commands, QStringList{QStringLiteral("Projekt: Prüfen")});
    EXPECT_EQ(ui::currentCommand(), QString());
}

TEST(DataWindowEmpty, AWindowWithoutControlsHasAllControlsDisabled)
{
    MYDATAWINDOW window;
    EXPECT_TRUE(window.ALLCONTROLSDISABLED());
    window.ENABLECONTROLS();
    EXPECT_TRUE(window.ALLCONTROLSDISABLED());
    // Record commands without a server do nothing.
    window.DS_NEU();
    window.DS_COPY();
    window.SAVERECORD();
}

TEST_F(DataWindowTest, APageWithoutTableWorksOnItsWindowsTable)
{
    QWidget tabs(window.get()); // pages sit in a tab control of the window
    MYDATAWINDOW page(&tabs, &projectForm());
    EXPECT_EQ(page.SERVER(), server.get());
    EXPECT_EQ(page.control<QLineEdit>(QStringLiteral("P_NAME"))->text(), QStringLiteral("NORD"));
    window->SKIPNEXT();
    EXPECT_EQ(page.control<QLineEdit>(QStringLiteral("P_NAME"))->text(), QStringLiteral("SUED"));
}

TEST_F(DataWindowTest, MovesStayWithinTheTable)
{
    window->GOBOTTOM();
    EXPECT_EQ(server->recNo(), 2);
    window->SKIPNEXT();
    EXPECT_EQ(server->recNo(), 2) << "past the last record the window stays on it";
    EXPECT_FALSE(server->eof());
    EXPECT_EQ(nameEdit()->text(), QStringLiteral("SUED"));
    window->SKIPPREVIOUS();
    window->SKIPPREVIOUS();
    EXPECT_EQ(server->recNo(), 1);
    EXPECT_EQ(nameEdit()->text(), QStringLiteral("NORD"));
}

TEST_F(DataWindowTest, RecordCommandsAreReachableByName)
{
    for (const char* name : {"DS_NEU", "DS_DELETE", "DS_COPY", "SAVERECORD", "VIEWTABLE", "VIEWFORM", "ENABLECONTROLS",
                             "DISABLECONTROLS", "ALLCONTROLSDISABLED", "GOTOP", "SKIPNEXT", "ENDWINDOW"})
        EXPECT_GE(window->metaObject()->indexOfMethod((QByteArray(name) + "()").constData()), 0) << name;
}

} // namespace

#include "mydatawindow_test.moc"
