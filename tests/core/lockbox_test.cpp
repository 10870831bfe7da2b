// Another workstation's lock as the planner hears of it: which errors are such a lock, the box
// that names the file and says what did not happen, and the standard handler's box with the
// words of the action in progress.
#include "core_fixture.h"

#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/xbase/error.h"

#include <cerrno>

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

} // namespace
} // namespace orbi::test
