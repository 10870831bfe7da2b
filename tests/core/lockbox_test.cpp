// Another workstation's lock as the planner hears of it: which errors are such a lock, the box
// that names the file and says what did not happen, and the standard handler's box with the
// words of the action in progress.
#include "core_fixture.h"
#include "held_lock.h"
#include "immutable_file.h"
#include "refused_write.h"

#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "maker/myserver.h"
#include "platform/text/cp1252.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/uicore/command.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/intent.h"
#include "platform/xbase/table.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

#include <gtest/gtest.h>

namespace orbi::test {
namespace {

using core::ErrorAnswer;
using core::ErrorObject;

TEST(LockError, OnlyALockHeldElsewhereCounts)
{
    struct Case {
        int genCode;
        int osCode;
        bool lock;
    };
    const Case cases[] = {
        {xbase::EG_LOCK, EWOULDBLOCK, true},    // the engine's wait ran out
        {xbase::EG_LOCK, 0, true},              // a record lock the program tried for a while
        {xbase::EG_LOCK, EACCES, true},         // refused as the system says it
        {xbase::EG_APPENDLOCK, 0, true},        // the append lock, a record locked
        {xbase::EG_LOCK, ENOLCK, false},        // the system has no locks left: no workstation
        {xbase::EG_LOCK, EIO, false},           // a disk fault
        {xbase::EG_OPEN, EWOULDBLOCK, false},   // a table open exclusively: its own words
        {xbase::EG_WRITE, EWOULDBLOCK, false},
        {xbase::EG_CORRUPTION, 0, false},
    };
    for (const Case& c : cases) {
        const xbase::Error e(c.genCode, QStringLiteral("x"), QStringLiteral("/tmp/X.CDX"), c.osCode);
        EXPECT_EQ(core::ISLOCKERROR(e), c.lock) << c.genCode << " " << c.osCode;
        EXPECT_EQ(core::ISLOCKERROR(core::tableErrorObject(e)), c.lock) << c.genCode << " " << c.osCode;
    }
}

// A table another workstation has open refuses an open or a new table in its place: the engine
// says so with the share lock's own code, a file the system does not let it open with EACCES or
// EPERM. Only the first is a refusal; the second is a fault.
TEST(LockError, ATableInUseElsewhereIsARefusalAndAFileTheSystemRefusesIsNone)
{
    struct Case {
        int genCode;
        const char* engine;
        int osCode;
        bool inUse;
    };
    const Case cases[] = {
        {xbase::EG_OPEN, "Open error: the table is in use elsewhere", EWOULDBLOCK, true},
        {xbase::EG_OPEN, "Open error: the table is open exclusively elsewhere", EWOULDBLOCK, true},
        {xbase::EG_CREATE, "Create error: the table is in use", EWOULDBLOCK, true},
        {xbase::EG_OPEN, "Share mode error", EWOULDBLOCK, true}, // the share lock's own code
        {xbase::EG_OPEN, "Open error", EACCES, false},           // no permission
        {xbase::EG_OPEN, "Open error", EPERM, false},
        {xbase::EG_OPEN, "Share mode error", ENOLCK, false},
        {xbase::EG_CREATE, "Create error", EACCES, false},
        {xbase::EG_WRITE, "Open error: the table is in use elsewhere", EACCES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.engine) + " " + std::to_string(c.osCode));
        const xbase::Error e(c.genCode, QString::fromUtf8(c.engine), QStringLiteral("/tmp/X.DBF"), c.osCode);
        const ErrorObject o = core::tableErrorObject(e);
        EXPECT_EQ(core::ISINUSEELSEWHERE(e), c.inUse);
        EXPECT_EQ(core::ISINUSEELSEWHERE(o), c.inUse);
        EXPECT_EQ(core::ISREFUSAL(e), c.inUse);
        EXPECT_EQ(core::ISREFUSAL(o), c.inUse);
        EXPECT_FALSE(core::ISLOCKERROR(o)) << "no lock: its words are the table's";
        if (c.inUse) {
            EXPECT_EQ(core::REFUSEDTITLE(o), core::LOCKEDTITLE());
        }
    }
}

TEST(LockError, TheBoxSaysWhatDidNotHappenAndWhoseLockStoppedIt)
{
    EXPECT_EQ(core::LOCKEDTEXT(QStringLiteral("Ich konnte das Projekt Sperrprobe nicht anlegen!"),
                               QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.CDX")),
              QStringLiteral("Ich konnte das Projekt Sperrprobe nicht anlegen!\r\nDie Datei C:\\PLANUNG\\DBK\\PROJEKTE.CDX ist "
                             "an einem anderen Arbeitsplatz gesperrt. Bitte versuchen Sie es später noch einmal."));
    EXPECT_EQ(core::LOCKEDTEXT(QString(), QStringLiteral("C:\\X.DBF")),
              QStringLiteral("Die Datei C:\\X.DBF ist an einem anderen Arbeitsplatz gesperrt. Bitte versuchen Sie es "
                             "später noch einmal."));
    EXPECT_EQ(core::LOCKWAITTEXT(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.CDX"), std::chrono::milliseconds(3400)),
              QStringLiteral("Ich warte auf einen anderen Arbeitsplatz: Die Datei C:\\PLANUNG\\DBK\\PROJEKTE.CDX ist dort "
                             "gesperrt (seit 3 s) ..."));
}

// The wait's text in a line of limited room (here: so many characters): the whole text, else the
// folders cut short in the middle, else the file's name and the seconds first and as many of the
// words as fit; the file's name and the seconds always, and as much as the room holds.
TEST(LockError, TheWaitTextInANarrowLineKeepsTheFileAndTheSeconds)
{
    const QString file = QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.CDX");
    const std::chrono::milliseconds waited(12300);
    const QString whole = core::LOCKWAITTEXT(file, waited);
    const struct {
        qsizetype room; // characters
        QString shown;
    } cases[] = {
        {whole.size() + 5, whole},
        {whole.size(), whole},
        {whole.size() - 1, QStringLiteral("Ich warte auf einen anderen Arbeitsplatz: Die Datei C:\\...\\PROJEKTE.CDX ist dort "
                                          "gesperrt (seit 12 s) ...")},
        {104, QStringLiteral("Ich warte auf einen anderen Arbeitsplatz: Die Datei ...\\PROJEKTE.CDX ist dort gesperrt (seit "
                             "12 s) ...")},
        {101, QStringLiteral("PROJEKTE.CDX gesperrt (seit 12 s): Ich warte auf einen anderen Arbeitsplatz ...")},
        {65, QStringLiteral("PROJEKTE.CDX gesperrt (seit 12 s): Ich warte auf einen ...")},
        {42, QStringLiteral("PROJEKTE.CDX gesperrt (seit 12 s): Ich ...")},
        {41, QStringLiteral("PROJEKTE.CDX gesperrt (seit 12 s)")},
        {5, QStringLiteral("PROJEKTE.CDX gesperrt (seit 12 s)")},
    };
    for (const auto& c : cases) {
        const QString shown = core::LOCKWAITTEXT(file, waited, [&](const QString& t) { return t.size() <= c.room; });
        EXPECT_EQ(shown, c.shown) << c.room;
    }
    // A file outside the drives is named by its host path; a name without folders stays whole.
    EXPECT_EQ(core::LOCKWAITTEXT(QStringLiteral("/srv/planung/dbk/PROJEKTE.CDX"), waited,
                                 [](const QString& t) { return t.size() <= 110; }),
              QStringLiteral("Ich warte auf einen anderen Arbeitsplatz: Die Datei /srv/.../PROJEKTE.CDX ist dort "
                             "gesperrt (seit 12 s) ..."));
    EXPECT_EQ(core::LOCKWAITTEXT(QStringLiteral("PROJEKTE.CDX"), waited, [](const QString& t) { return t.size() <= 50; }),
              QStringLiteral("PROJEKTE.CDX gesperrt (seit 12 s): Ich warte ..."));
}

// The engine's lock error reaching the standard handler: the lock box with the words of the
// innermost action (the generic ones outside every action), the file as the program names it,
// the operation ended; the log keeps the engine's own words.
TEST_F(CoreTest, TheStandardHandlerShowsTheLockBoxWithTheWordsOfTheActionInProgress)
{
    core::INITGLOBALS();
    const ErrorObject e = core::tableErrorObject(
        xbase::Error(xbase::EG_LOCK, QStringLiteral("Lock error: another workstation holds the lock of the file (waited 30 s)"),
                     host("PLANUNG/DBK/PROJEKTE.CDX"), EWOULDBLOCK),
        QStringLiteral("DBFCDX"), QStringLiteral("COMMIT"));
    const QString file = QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.CDX");
    ui::TestResponder ui;
    ui.expectMessage(core::LOCKEDTITLE(), core::LOCKEDTEXT(core::LOCKEDOUTCOME(), file));
    EXPECT_EQ(core::STANDARDERRORHANDLER(e), ErrorAnswer::Abort);
    {
        core::LockedOutcome outer(nullptr, QStringLiteral("Neues Projekt"), QStringLiteral("Außen"));
        core::LockedOutcome inner(nullptr, QStringLiteral("Neues Projekt"), QStringLiteral("Innen"));
        inner.setOutcome(QStringLiteral("Ich konnte das Projekt Sperrprobe nicht anlegen!"));
        ui.expectMessage(QStringLiteral("Neues Projekt"),
                         core::LOCKEDTEXT(QStringLiteral("Ich konnte das Projekt Sperrprobe nicht anlegen!"), file));
        EXPECT_EQ(core::STANDARDERRORHANDLER(e), ErrorAnswer::Abort);
        EXPECT_TRUE(inner.told());
        EXPECT_FALSE(outer.told());
    }
    // Through the handler slot, as a table class raises it: the operation ends.
    bool recovered = false;
    {
        const core::ErrorHandlerScope standard(&core::STANDARDERRORHANDLER);
        ui.expectMessage(QStringLiteral("Projekt löschen"),
                         core::LOCKEDTEXT(QStringLiteral("Ich habe das Projekt Nord nicht gelöscht."), file));
        EXPECT_FALSE(core::TABLEACTION(nullptr, QStringLiteral("Projekt löschen"),
                                       QStringLiteral("Ich habe das Projekt Nord nicht gelöscht."), [&] {
                                           core::raiseError(e);
                                           recovered = true;
                                       }));
    }
    EXPECT_FALSE(recovered);
    EXPECT_TRUE(core::TABLEACTION(nullptr, QString(), QString(), [] {}));
    EXPECT_EQ(ui.failures(), QStringList());
    // No "Programmfehler" box, but the log names the lock and the engine's words.
    for (const ui::Interaction& box : ui.journal(ui::InteractionKind::MessageBox))
        EXPECT_NE(box.title, QStringLiteral("Programmfehler"));
    const QString log = QString::fromLatin1(readHostFile(host("PLANUNG/DBK/") + core::COMPUTERNAME() + QStringLiteral(".LOG")));
    EXPECT_TRUE(log.contains(QStringLiteral("another workstation holds the lock"))) << log.toStdString();
}

// A table of the installation with one record and an order in its production index, opened by
// a table class that reports to the program's handlers (the standard handler behind OLEERROR),
// as in the program.
class TableWordsTest : public CoreTest {
protected:
    static constexpr int kBoundMs = 1500;

    void SetUp() override
    {
        CoreTest::SetUp();
        core::INITGLOBALS();
        overrides().set(maker::MYSERVER::errorHandler(), &core::RAISETABLEERROR);
        core::setErrorHandler(&core::STANDARDERRORHANDLER);
        core::SAVESTANDARDERRORHANDLER();
        core::INSTALLOLEERROR();
        xbase::setLockWaitLimit(std::chrono::milliseconds(kBoundMs));
        overrides().onEnd([] {
            xbase::setLockWaitLimit(xbase::kDefaultLockWait);
            xbase::g_faultHook = nullptr;
        });
        xbase::Table::create(host("PLANUNG/DBK/SPERRE.DBF"), {xbase::FieldDef{QStringLiteral("NAME"), 'C', 20, 0}},
                             xbase::Driver::DBFCDX);
        {
            auto t = xbase::Table::open(host("PLANUNG/DBK/SPERRE.DBF"), {false, false});
            t->createOrder(QStringLiteral("NAME"), QString(), QStringLiteral("NAME"));
            t->append();
            t->fieldPut(0, QStringLiteral("Nord"));
            t->commit();
            t->close();
        }
        table = std::make_unique<maker::MYSERVER>(QStringLiteral("C:\\PLANUNG\\DBK\\SPERRE"), true, false);
        ASSERT_TRUE(table->USED());
        ASSERT_TRUE(table->GOTOP());
    }
    void TearDown() override
    {
        table.reset();
        core::DESTROYGLOBALS();
        CoreTest::TearDown();
    }

    QString log() const { return text::fromCp1252(readHostFile(host("PLANUNG/DBK/") + core::COMPUTERNAME() + QStringLiteral(".LOG"))); }
    QString report() const { return text::fromCp1252(readHostFile(host("PLANUNG/USR/FEHLER.TXT"))); }
    // The names of the records that are not deleted, as another reader of the file sees them.
    QStringList liveNames() const
    {
        QStringList names;
        auto reader = xbase::Table::open(host("PLANUNG/DBK/SPERRE.DBF"), {true, true});
        for (std::uint32_t r = 1; r <= reader->recCount(); ++r) {
            reader->goTo(r);
            if (!reader->deleted())
                names << reader->fieldGet(u"NAME").toString().trimmed();
        }
        return names;
    }
    QString lastLogLine() const { return log().trimmed().section(QLatin1Char('\n'), -1).trimmed(); }

    std::unique_ptr<maker::MYSERVER> table;
};

// Another workstation holds the index while a command appends: the generic box and the log's
// line name the planner's command (menu item, button, request, the start) and the time really
// waited, the one bound or none at all for a lock tried once; without a command the box keeps
// its words and the log names the table's step. Nothing is appended, and once the lock is free
// the same step works.
TEST_F(TableWordsTest, TheLockLineAndTheGenericBoxNameTheCommandAndTheTimeReallyWaited)
{
    struct Case {
        const char* name;
        const char* command; // none: nullptr
        bool goesOn;
        bool once; // the lock is tried once (it was said already)
        bool nested; // the step runs in an event loop nested inside the command (a timer's tick)
        const char* box;  // the box's first line, "%w" the time waited
        const char* line; // what the log's line says in brackets
    };
    const Case cases[] = {
        {"no command, one bound", nullptr, false, false, false, "Der Vorgang wurde abgebrochen.", "Vorgang: APPEND, gewartet %w"},
        {"no command, tried once", nullptr, false, true, false, "Der Vorgang wurde abgebrochen.", "Vorgang: APPEND, gewartet 0,0 s"},
        {"a menu item, one bound", "Projekt neu", false, false, false, "Der Vorgang \u201EProjekt neu\u201C wurde nach %w Warten abgebrochen.",
         "Vorgang: Projekt neu, Schritt: APPEND, gewartet %w"},
        {"a menu item, tried once", "Projekt neu", false, true, false, "Der Vorgang \u201EProjekt neu\u201C wurde sofort abgebrochen.",
         "Vorgang: Projekt neu, Schritt: APPEND, gewartet 0,0 s"},
        {"the start, which goes on", "Programmstart", true, false, false,
         "Ein Schritt des Vorgangs \u201EProgrammstart\u201C wurde nach %w Warten abgebrochen; der Vorgang geht weiter.",
         "Vorgang: Programmstart, Schritt: APPEND, gewartet %w"},
        {"a tick while the command's dialog is open", "Projekt neu", false, true, true, "Der Vorgang wurde abgebrochen.",
         "Vorgang: APPEND, gewartet 0,0 s"},
    };
    const QString file = QStringLiteral("C:\\PLANUNG\\DBK\\SPERRE.CDX");
    const auto pattern = [](const QString& text) {
        QStringList parts = text.split(QStringLiteral("%w"));
        for (QString& part : parts)
            part = QRegularExpression::escape(part);
        return QRegularExpression(parts.join(QStringLiteral("(\\d+,\\d) s")));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::TestResponder ui;
        ui.expectMessage(core::LOCKEDTITLE(), QString());
        {
            HeldLock other(host("PLANUNG/DBK/SPERRE.CDX"), xbase::CdxFile::kLockOffset);
            ASSERT_TRUE(other.held());
            WaitsTold waits;
            const auto step = [&] {
                std::optional<xbase::LockWaitScope> once;
                if (c.once)
                    once.emplace(xbase::LockWaitScope::NoWait);
                EXPECT_FALSE(core::recoverySection([&] { (void)table->APPEND(); }));
            };
            {
                std::optional<ui::CommandScope> command;
                if (c.command)
                    command.emplace(QString::fromUtf8(c.command), c.goesOn);
                if (c.nested) {
                    QEventLoop dialog;
                    QTimer::singleShot(0, &dialog, [&] {
                        step();
                        dialog.quit();
                    });
                    dialog.exec();
                } else {
                    step();
                }
            }
            EXPECT_EQ(waits.count(), c.once ? 0 : 1);
        }
        ASSERT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
        const QString box = ui.journal(ui::InteractionKind::MessageBox).first().text;
        const QStringList lines = box.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << box.toStdString();
        const QRegularExpressionMatch said = pattern(QString::fromUtf8(c.box)).match(lines.at(0));
        EXPECT_TRUE(said.hasMatch() && said.capturedLength() == lines.at(0).size()) << lines.at(0).toStdString();
        EXPECT_EQ(lines.at(1), core::LOCKEDTEXT(QString(), file));
        const QString line = lastLogLine();
        EXPECT_TRUE(line.contains(QStringLiteral("Datei an einem anderen Arbeitsplatz gesperrt: ") + file + QStringLiteral(" (")))
            << line.toStdString();
        const QRegularExpressionMatch logged = pattern(QLatin1Char('(') + QString::fromUtf8(c.line) + QStringLiteral(") [")).match(line);
        ASSERT_TRUE(logged.hasMatch()) << line.toStdString();
        // the time in the box and the log is the engine's: the one bound, or none at all
        for (const QRegularExpressionMatch& m : {said, logged}) {
            if (m.lastCapturedIndex() < 1)
                continue;
            const double waited = m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
            EXPECT_GE(waited, kBoundMs / 1000.0 - 0.05);
            EXPECT_LT(waited, 2 * kBoundMs / 1000.0);
        }
        EXPECT_EQ(liveNames(), QStringList{QStringLiteral("Nord")}) << "nothing appended";
        EXPECT_EQ(ui.failures(), QStringList());
    }
    EXPECT_FALSE(report().contains(QStringLiteral("Programmfehler"))) << "a lock is no fault of the program";
    // free again: the same step works
    ui::TestResponder ui;
    EXPECT_TRUE(core::recoverySection([&] {
        ASSERT_TRUE(table->APPEND());
        ASSERT_TRUE(table->FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Süd")));
        ASSERT_TRUE(table->SAVERECORD());
    }));
    EXPECT_EQ(liveNames(), (QStringList{QStringLiteral("Nord"), QStringLiteral("Süd")}));
    EXPECT_TRUE(ui.journal().isEmpty());
}

// A write error that ends an action with its words in place is said in the action's box: what
// was not done, why in German and the file; it is reported for support with the command it met,
// headed by its class, since the system refused it: it is no fault of the program. Outside every
// action it is the handler's box under the same word. A record another workstation deleted is no
// fault either: the action's box says so, and the report for support gets nothing.
TEST_F(TableWordsTest, AnErrorThatEndsAnActionIsSaidInTheActionsBoxAndARefusalIsNoFault)
{
    const QString failing = host("PLANUNG/DBK/SPERRE.DBF");
    const QString title = QStringLiteral("Änderungen speichern");
    const QString notSaved = QStringLiteral("Daten nicht gespeichert!");
    const QString file = QStringLiteral("C:\\PLANUNG\\DBK\\SPERRE.DBF");
    const auto save = [&](const QString& name) {
        ASSERT_TRUE(table->GOTOP());
        ASSERT_TRUE(table->FIELDPUT(QStringLiteral("NAME"), name));
        const test::RefusedWrites refused("flush:record", 0, failing);
        bool saved = true;
        const ui::CommandScope command(QStringLiteral("Projekt: Speichern"));
        EXPECT_FALSE(core::TABLEACTION(nullptr, title, notSaved, [&] { saved = table->SAVERECORD(); }));
        EXPECT_TRUE(saved) << "the error ended the action, not a refusal";
        EXPECT_TRUE(refused.came());
    };
    {
        ui::TestResponder ui;
        ui.expectMessage(title, notSaved + QStringLiteral("\r\nDie Datei kann nicht geschrieben werden (Ein-/Ausgabefehler des "
                                                         "Datenträgers).\r\nDatei: ") + file);
        save(QStringLiteral("Süd"));
        EXPECT_EQ(ui.failures(), QStringList());
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
    }
    EXPECT_EQ(report().count(QStringLiteral("---- Schreibfehler")), 1);
    EXPECT_TRUE(report().contains(QStringLiteral("Vorgang: Projekt: Speichern\r\n"))) << report().toStdString();
    EXPECT_TRUE(report().contains(QStringLiteral("Schritt: COMMIT\r\n"))) << report().toStdString();
    EXPECT_TRUE(lastLogLine().contains(QStringLiteral("Schreibfehler: Subsystem: DBFCDX, Fehlerklasse: 24 (Schreibfehler)")))
        << lastLogLine().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("Programmfehler"))) << log().toStdString();
    {
        auto reader = xbase::Table::open(host("PLANUNG/DBK/SPERRE.DBF"), {true, true});
        reader->goTo(1);
        EXPECT_EQ(reader->fieldGet(u"NAME").toString().trimmed(), QStringLiteral("Nord")) << "nothing written";
    }

    // outside every action: the program's error box, with the choices the error leaves
    {
        ui::TestResponder ui;
        ui.expectMessageContaining(QStringLiteral("Schreibfehler"), QStringLiteral("Datei: ") + file);
        ASSERT_TRUE(table->FIELDPUT(QStringLiteral("NAME"), QStringLiteral("West")));
        const test::RefusedWrites refused("flush:record", 0, failing);
        EXPECT_FALSE(core::recoverySection([&] { (void)table->SAVERECORD(); }));
        EXPECT_EQ(ui.failures(), QStringList());
    }
    EXPECT_EQ(report().count(QStringLiteral("---- Schreibfehler")), 2);

    // a record another workstation deleted: the action's box says so, its title names the
    // command in the log, and the report gets nothing
    ASSERT_TRUE(table->GOTOP());
    ASSERT_TRUE(table->FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Ost")));
    {
        auto other = xbase::Table::open(host("PLANUNG/DBK/SPERRE.DBF"), {true, false});
        other->goTo(1);
        ASSERT_TRUE(other->lockRecord(1));
        other->deleteRecord();
        other->commit();
        other->unlock();
    }
    {
        // the edits are left behind by a move, whose save the handler tells
        ui::TestResponder ui;
        ui.expectMessage(title, core::RECORDGONETEXT(notSaved, file));
        EXPECT_FALSE(core::TABLEACTION(nullptr, title, notSaved, [&] { (void)table->SKIP(1); }));
        EXPECT_EQ(ui.failures(), QStringList());
    }
    EXPECT_TRUE(lastLogLine().contains(QStringLiteral("Datensatz 1 an einem anderen Arbeitsplatz gelöscht: ") + file
                                       + QStringLiteral(" (Vorgang: Änderungen speichern, Schritt: SAVERECORD)")))
        << lastLogLine().toStdString();
    EXPECT_EQ(report().count(QStringLiteral("---- Schreibfehler")), 2);

    // the same outside every action, in a command: the generic box says what was deleted
    {
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Datensatz gelöscht"),
                         core::RECORDGONETEXT(QStringLiteral("Der Vorgang \u201EProjekt: Speichern\u201C wurde abgebrochen."), file));
        const ui::CommandScope command(QStringLiteral("Projekt: Speichern"));
        EXPECT_EQ(core::STANDARDERRORHANDLER(core::tableErrorObject(
                      xbase::Error(maker::EG_RECORDGONE, QStringLiteral("Record 1 was deleted by another workstation"), failing)
                          .atRecord(1),
                      QStringLiteral("DBFCDX"), QStringLiteral("SAVERECORD"))),
                  core::ErrorAnswer::Abort);
        EXPECT_EQ(ui.failures(), QStringList());
    }
    EXPECT_EQ(report().count(QStringLiteral("---- Schreibfehler")), 2);
}


// Another workstation has the table open (or open alone) when a command needs it: the box says
// so with the file, the log has a refusal's line naming the command, and the report for support
// gets nothing; also where the command builds the engine's refusal itself and hands it to
// REFUSEDBOX. A file the system does not let the program open is no refusal of another
// workstation: the box gives the system's reason, and the report has it under its class.
TEST_F(TableWordsTest, ATableAnotherWorkstationHasOpenIsARefusalAndNoFault)
{
    const QString file = QStringLiteral("C:\\PLANUNG\\DBK\\SPERRE.DBF");
    const QString title = QStringLiteral("Profil löschen");
    const QString outcome = QStringLiteral("Ich konnte das Profil Weg nicht löschen!");
    const auto openHere = [&](bool shared) {
        std::unique_ptr<maker::MYSERVER> mine;
        const ui::CommandScope command(title);
        EXPECT_FALSE(core::TABLEACTION(nullptr, title, outcome, [&] {
            mine = std::make_unique<maker::MYSERVER>(QStringLiteral("C:\\PLANUNG\\DBK\\SPERRE"), shared, false);
        }));
        EXPECT_FALSE(mine);
    };
    table.reset();
    const struct {
        const char* what;
        bool otherShared; // the other workstation's opening
        const char* said;
    } cases[] = {
        {"open alone here while another has it open", true, "Die Tabelle wird an einem anderen Arbeitsplatz benutzt."},
        {"open here while another has it alone", false, "Die Tabelle ist an einem anderen Arbeitsplatz exklusiv geöffnet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto other = xbase::Table::open(host("PLANUNG/DBK/SPERRE.DBF"), {c.otherShared, false});
        ui::TestResponder ui;
        ui.expectMessage(title, outcome + QStringLiteral("\r\n") + QString::fromUtf8(c.said) + QStringLiteral("\r\nDatei: ") + file);
        openHere(!c.otherShared);
        EXPECT_EQ(ui.failures(), QStringList());
        EXPECT_TRUE(lastLogLine().contains(QStringLiteral("Tabelle an einem anderen Arbeitsplatz benutzt: ") + file
                                           + QStringLiteral(" (Vorgang: Profil löschen, Schritt: INIT) [")))
            << lastLogLine().toStdString();
    }
    {
        // the profile manager's own test of the table's share lock, said through REFUSEDBOX
        ui::TestResponder ui;
        ui.expectMessage(title, outcome + QStringLiteral("\r\nDie Tabelle wird an einem anderen Arbeitsplatz benutzt.\r\nDatei: ") + file);
        const ui::CommandScope command(title);
        core::REFUSEDBOX(nullptr, title, outcome,
                         xbase::Error(xbase::EG_OPEN, QStringLiteral("Open error: the table is in use elsewhere"),
                                      host("PLANUNG/DBK/SPERRE.DBF"), EWOULDBLOCK));
        EXPECT_EQ(ui.failures(), QStringList());
        EXPECT_TRUE(lastLogLine().contains(QStringLiteral("Tabelle an einem anderen Arbeitsplatz benutzt: ") + file
                                           + QStringLiteral(" (Vorgang: Profil löschen, Schritt: Profil löschen)")))
            << lastLogLine().toStdString();
    }
    EXPECT_FALSE(log().contains(QStringLiteral("Programmfehler"))) << log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(host("PLANUNG/USR/FEHLER.TXT")));

    // the system's refusal of the file
    const test::ImmutableFile frozen(host("PLANUNG/DBK/SPERRE.DBF"));
    if (!frozen.held())
        GTEST_SKIP() << "the immutable flag cannot be set here";
    ui::TestResponder ui;
    ui.expectMessage(title, outcome + QStringLiteral("\r\nDie Datei kann nicht geöffnet werden (keine Berechtigung).\r\nDatei: ") + file);
    openHere(true);
    EXPECT_EQ(ui.failures(), QStringList());
    EXPECT_TRUE(lastLogLine().contains(QStringLiteral("Datei öffnen: Subsystem: DBFCDX, Fehlerklasse: 21 (Datei öffnen), "
                                                      "Betriebssystem-Fehler: %1").arg(EPERM)))
        << lastLogLine().toStdString();
    EXPECT_EQ(report().count(QStringLiteral("---- Datei öffnen auf ")), 1);
    EXPECT_FALSE(report().contains(QStringLiteral("Programmfehler"))) << report().toStdString();
}

// A request's failure is told once its client has the answer, after the request has ended: the
// log's line and the generic box still name the request, never the box's title.
TEST_F(TableWordsTest, ARefusalToldAfterItsRequestEndedNamesTheRequest)
{
    const QString file = QStringLiteral("C:\\PLANUNG\\DBK\\SPERRE.DBF");
    const QString request = QStringLiteral("ActiveX-Anfrage NumDB");
    HeldLock other(host("PLANUNG/DBK/SPERRE.DBF"), 0x7FFFFFFEull - 1);
    ASSERT_TRUE(other.held());
    // as a request runs its table work: the handler only notes the failure
    std::optional<ErrorObject> failure;
    {
        const ui::CommandScope command(request);
        const core::ErrorHandlerScope quiet([&](const ErrorObject& e) -> ErrorAnswer {
            if (!failure)
                failure = e;
            core::breakOut(e);
        });
        core::recoverySection([&] {
            if (!table->RLOCK(1) && !failure)
                failure = core::tableErrorObject(*table->STATUS());
        });
    }
    ASSERT_TRUE(failure);
    ASSERT_TRUE(core::ISLOCKERROR(*failure));
    ASSERT_TRUE(ui::currentCommand().isEmpty());

    ui::TestResponder ui;
    const QString outcome = QStringLiteral("Ich habe die Sätze der Bilanz SPERRE nicht numeriert.");
    ui.expectMessage(core::LOCKEDTITLE(), core::RECORDLOCKEDTEXT(outcome, file));
    {
        const core::LockedOutcome words(nullptr, core::LOCKEDTITLE(), outcome);
        EXPECT_EQ(core::STANDARDERRORHANDLER(*failure), ErrorAnswer::Abort);
    }
    const QString line = lastLogLine();
    EXPECT_TRUE(line.contains(QStringLiteral("Datensatz 1 an einem anderen Arbeitsplatz gesperrt: ") + file
                              + QStringLiteral(" (Vorgang: ActiveX-Anfrage NumDB, gewartet ")))
        << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("Vorgang: Datei gesperrt"))) << line.toStdString();

    // without the request's words: the generic box names the request and its wait
    ui.expectMessageContaining(core::LOCKEDTITLE(), QStringLiteral("Der Vorgang \u201EActiveX-Anfrage NumDB\u201C wurde nach "));
    EXPECT_EQ(core::STANDARDERRORHANDLER(*failure), ErrorAnswer::Abort);
    EXPECT_EQ(ui.failures(), QStringList());
    EXPECT_FALSE(report().contains(QStringLiteral("Programmfehler")));
}

} // namespace
} // namespace orbi::test
