// The program's error handler, the standard handler, the handler slot and recovery sections.
#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "maker/globals_store.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/xbase/error.h"

#include <cerrno>

#include <gtest/gtest.h>

using namespace orbi;
using core::ErrorAnswer;
using core::ErrorObject;

namespace {

// Exercises the way of a program error from raiseError through the installed handler to its
// answer, and the recovery sections that catch an operation broken off. OLEERROR deals with some
// kinds itself and breaks the operation; the rest it passes to the standard handler saved
// beforehand. The current handler, the saved standard handler, the network flag and the section
// depth are state shared by the whole process, so each test sets what it needs and puts handlers
// back. Message boxes and beeps go to a TestResponder, whose journal the tests read afterwards.
ErrorObject makeError(const QString& subsystem, int genCode, const QString& description = {},
                      const QString& file = {})
{
    ErrorObject e;
    e.subSystem = subsystem;
    e.genCode = genCode;
    e.description = description;
    e.fileName = file;
    e.canDefault = true;
    return e;
}

// Puts OLEERROR in force over a recording standard handler, so a test can tell whether an error
// was answered by OLEERROR itself or passed on.
class OleErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        maker::AxitGlobal(0);
        // The standard handler as the start method keeps it: here one that records and goes on.
        m_previous = core::setErrorHandler([this](const ErrorObject& e) {
            m_standardCalls << e.subSystem;
            return ErrorAnswer::Default;
        });
        // Saves the handler in force at this moment, so it has to come after the recorder is set
        // and before OLEERROR is installed. The other way round OLEERROR would be saved as its own
        // standard handler, the case tested at the end of this file.
        core::SAVESTANDARDERRORHANDLER();
        core::INSTALLOLEERROR();
    }
    void TearDown() override
    {
        // Keep no handler that refers to this fixture once it is gone.
        core::setErrorHandler({});
        // Saving the empty handler replaces the saved recorder, which holds a pointer to this
        // fixture. Setting the current handler alone would leave that copy behind.
        core::SAVESTANDARDERRORHANDLER();
        core::setErrorHandler(m_previous);
        maker::AxitGlobal(0);
    }

    // Runs raiseError in a recovery section; returns whether the section was broken out of.
    bool brokeOut(const ErrorObject& e, ErrorObject* caught = nullptr)
    {
        // Set only if raiseError returns. Comparing it with the section's result makes sure that a
        // break really skips the rest of the body, and that a section without a break runs to its
        // end.
        bool afterRaise = false;
        const bool completed = core::recoverySection(
            [&] {
                core::raiseError(e);
                afterRaise = true;
            },
            [&](const ErrorObject& err) {
                if (caught)
                    *caught = err;
            });
        EXPECT_EQ(afterRaise, completed);
        return !completed;
    }

    QStringList m_standardCalls;
    core::ErrorHandler m_previous;
};

TEST_F(OleErrorTest, RoutingOfTheFourAnsweredKindsAndTheRest)
{
    // One expected route per error: whether the section is broken, which box appears and whether
    // the error goes on to the standard handler with a beep.
    struct Case {
        ErrorObject error;
        bool breaks;
        QString boxTitle; // empty: no box
        QString boxText;
        unsigned icon;
        bool beepsAndGoesToStandard;
    };
    const QString thumbText = QStringLiteral("Ungültiges Dateiformat\r\nIch kann die Voransicht nicht anzeigen!");
    // The rows come in pairs that differ in one point. "AutoCAD" gets a box but "autocad" goes on
    // to the standard handler, so letter case counts there. BASE with code 21 is answered with the
    // file name, while BASE with code 5 and DBFCDX with code 21 are passed on: subsystem and code
    // must both fit. An AutoCAD error with an empty description still gets its box, with an empty
    // text.
    const QList<Case> cases = {
        {makeError("OLE Automation Client", 13, "Unbekanntes Mitglied"), true, {}, {}, 0, false},
        {makeError("AutoCAD", 0, ""), true, "Systemmeldung", "", ui::mb::ICONWARNING, false},
        {makeError("AutoCAD", 0, "Befehl abgelehnt"), true, "Systemmeldung", "Befehl abgelehnt", ui::mb::ICONWARNING, false},
        {makeError("DwgThumbnail", 1, "x"), true, "Systemmeldung", thumbText, ui::mb::ICONWARNING, false},
        {makeError("dwgthu~", 1, "x"), true, "Systemmeldung", thumbText, ui::mb::ICONWARNING, false},
        {makeError("BASE", 21, "Open error", "C:\\PLAN\\A.DBF"), true, "Fehler",
         "Ich konnte die Datei C:\\PLAN\\A.DBF nicht öffnen!", ui::mb::ICONSTOP, false},
        {makeError("BASE", 5, "Division durch Null"), false, {}, {}, 0, true},
        {makeError("autocad", 0, "klein geschrieben"), false, {}, {}, 0, true},
        {makeError("OLE automation client", 0, "andere Schreibung"), false, {}, {}, 0, true},
        {makeError("DBFCDX", 21, "Open error", "C:\\PLAN\\A.DBF"), false, {}, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.subSystem.toStdString() + " " + std::to_string(c.error.genCode));
        // The list belongs to the fixture and would otherwise carry the calls of earlier rows into
        // the counts below.
        m_standardCalls.clear();
        ui::TestResponder ui;
        if (!c.boxTitle.isEmpty())
            ui.expectMessage(c.boxTitle, c.boxText);
        ErrorObject caught;
        EXPECT_EQ(brokeOut(c.error, &caught), c.breaks);
        if (c.breaks) {
            // The recovery part must receive the error that was raised, with its description
            // unchanged, also where the box showed another text.
            EXPECT_EQ(caught.description, c.error.description);
        }
        const auto boxes = ui.journal(ui::InteractionKind::MessageBox);
        EXPECT_EQ(boxes.size(), c.boxTitle.isEmpty() ? 0 : 1);
        if (!boxes.isEmpty()) {
            EXPECT_EQ(boxes[0].boxType & 0xF0u, c.icon);
        }
        // Beep and standard handler go together: one each for a passed-on error, none for an
        // answered one.
        EXPECT_EQ(ui.journal(ui::InteractionKind::Beep).size(), c.beepsAndGoesToStandard ? 1 : 0);
        EXPECT_EQ(m_standardCalls.size(), c.beepsAndGoesToStandard ? 1 : 0);
        if (c.beepsAndGoesToStandard) {
            EXPECT_EQ(ui.journal(ui::InteractionKind::Beep)[0].beep, ui::BeepKind::Error);
        }
    }
}

TEST_F(OleErrorTest, AnsweredKindOutsideAnySectionStillEndsTheOperation)
{
    ui::TestResponder ui;
    // Makes sure that no section left open by an earlier test would catch the break instead.
    EXPECT_EQ(core::recoveryDepth(), 0);
    // The break is a C++ exception. Without a section around it, it travels up to the caller, so
    // the operation ends in this case too and raiseError does not return.
    EXPECT_THROW(core::raiseError(makeError("OLE Automation Client", 0)), core::ErrorBreak);
}

TEST_F(OleErrorTest, StandardHandlerIsReadAfreshFromTheStore)
{
    ui::TestResponder ui;
    int replaced = 0;
    // Exchanges the stored handler after OLEERROR has been installed. The new one must be called
    // and the recorder must not, so OLEERROR may not hold a copy from the time of its
    // installation. The stored function refers to a local of this test and is replaced in TearDown
    // before anything else raises an error.
    maker::SetGlobal("BSTDERROR", QVariant::fromValue(core::ErrorHandler([&](const ErrorObject&) {
                         ++replaced;
                         return ErrorAnswer::Default;
                     })));
    EXPECT_FALSE(brokeOut(makeError("BASE", 5)));
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(m_standardCalls.isEmpty());
}

TEST(StandardErrorHandler, OffersTheChoicesTheErrorAllows)
{
    // One error object serves all the rows; the loop changes only the two permissions, so
    // description, file and operation stay the same.
    ErrorObject e;
    e.subSystem = QStringLiteral("DBFCDX");
    e.genCode = 24;
    e.description = QStringLiteral("Schreibfehler");
    e.fileName = QStringLiteral("C:\\PLAN\\PROJEKTE.DBF");
    e.operation = QStringLiteral("COMMIT");

    struct Case {
        bool retry, def;
        unsigned buttons;
        int answer;
        ErrorAnswer result;
    };
    // The buttons follow from the two permissions, and the same button can mean different things.
    // OK gives Default where the error can be defaulted, but Abort where neither retry nor default
    // is allowed and the box merely informs. Cancel gives Abort.
    const QList<Case> cases = {
        {true, true, ui::mb::ABORTRETRYIGNORE, ui::id::RETRY, ErrorAnswer::Retry},
        {true, true, ui::mb::ABORTRETRYIGNORE, ui::id::IGNORE, ErrorAnswer::Default},
        {true, true, ui::mb::ABORTRETRYIGNORE, ui::id::ABORT, ErrorAnswer::Abort},
        {true, false, ui::mb::RETRYCANCEL, ui::id::RETRY, ErrorAnswer::Retry},
        {true, false, ui::mb::RETRYCANCEL, ui::id::CANCEL, ErrorAnswer::Abort},
        {false, true, ui::mb::OKCANCEL, ui::id::OK, ErrorAnswer::Default},
        {false, false, ui::mb::OK, ui::id::OK, ErrorAnswer::Abort},
    };
    for (const Case& c : cases) {
        ui::TestResponder ui;
        e.canRetry = c.retry;
        e.canDefault = c.def;
        ui.expectMessage(QStringLiteral("Programmfehler"), QString(), c.answer);
        // Calls the handler directly, without raiseError, so an Abort comes back as a value and no
        // section is needed.
        EXPECT_EQ(core::STANDARDERRORHANDLER(e), c.result);
        const auto boxes = ui.journal(ui::InteractionKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1);
        // The low four bits hold the set of buttons, the next four the icon; each is compared on
        // its own.
        EXPECT_EQ(boxes[0].boxType & 0x0Fu, c.buttons);
        EXPECT_EQ(boxes[0].boxType & 0xF0u, ui::mb::ICONSTOP);
        for (const char* part : {"DBFCDX", "24", "Schreibfehler", "C:\\PLAN\\PROJEKTE.DBF", "COMMIT"})
            EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(part))) << part;
    }
}

// A table another workstation uses, met by an operation that can go on: only the network flag,
// its caller tells it. One that cannot go on would end without a word that way: the lock box.
TEST(StandardErrorHandler, SharingConflictSetsTheNetworkFlagWhereTheOperationGoesOnElseItIsBoxed)
{
    ui::TestResponder ui; // no box expected
    // The network flag is global and may still be set from elsewhere. It is cleared before each
    // part so that a later true can come only from the call under test.
    core::setNetErr(false);
    ErrorObject e;
    e.subSystem = QStringLiteral("DBFCDX");
    e.genCode = core::eg::APPENDLOCK;
    e.canDefault = true;
    EXPECT_EQ(core::STANDARDERRORHANDLER(e), ErrorAnswer::Default);
    EXPECT_TRUE(core::NETERR());
    core::setNetErr(false);

    // A table another process holds exclusively, as the engine reports it.
    ErrorObject open = core::tableErrorObject(
        xbase::Error(xbase::EG_OPEN, QStringLiteral("Open error: the table is open exclusively elsewhere"),
                     QStringLiteral("C:\\PLAN\\PROJEKTE.DBF"), EWOULDBLOCK),
        QStringLiteral("DBFCDX"), QStringLiteral("USE"));
    // The conversion from the table engine's error must keep the kind and the file name, since the
    // box further down shows that file.
    EXPECT_EQ(open.genCode, core::eg::OPEN);
    EXPECT_EQ(open.fileName, QStringLiteral("C:\\PLAN\\PROJEKTE.DBF"));
    // The permission is set by hand here, as it depends on the calling operation and not on the
    // table error.
    open.canDefault = true;
    EXPECT_EQ(core::STANDARDERRORHANDLER(open), ErrorAnswer::Default);
    EXPECT_TRUE(core::NETERR());
    core::setNetErr(false);
    // Both conflicts so far were reported by the flag alone, without box or beep.
    EXPECT_TRUE(ui.journal().isEmpty());

    // The same error without permission to go on. Now nobody is left to look at the flag, so the
    // user is told by a box, the answer is Abort and the flag stays false.
    open.canDefault = false;
    ui.expectMessage(core::LOCKEDTITLE(), QStringLiteral("Der Vorgang wurde abgebrochen.\r\nDie Tabelle ist an einem anderen "
                                                         "Arbeitsplatz exklusiv geöffnet.\r\nDatei: C:\\PLAN\\PROJEKTE.DBF"));
    EXPECT_EQ(core::STANDARDERRORHANDLER(open), ErrorAnswer::Abort);
    EXPECT_FALSE(core::NETERR());
    EXPECT_EQ(ui.failures(), QStringList());
}

TEST(ErrorSystem, ScopesRestoreThePreviousHandlerAndSectionsNest)
{
    int outerCalls = 0;
    const auto previous = core::setErrorHandler([&](const ErrorObject&) {
        ++outerCalls;
        return ErrorAnswer::Default;
    });
    ErrorObject e;
    e.subSystem = QStringLiteral("AutoCAD");
    e.canDefault = true;
    // Records the steps in the order they happen. "nach innen" and "außen erholt" must be missing
    // at the end: the first stands behind a raise that breaks, the second belongs to a section
    // that completes.
    QStringList order;
    const bool outerDone = core::recoverySection(
        [&] {
            {
                // A bridge call: its own handler for the call's duration.
                core::ErrorHandlerScope scope(&core::breakingHandler);
                const bool innerDone = core::recoverySection([&] { core::raiseError(e); order << "nach innen"; },
                                                             [&](const ErrorObject&) { order << "innen erholt"; });
                EXPECT_FALSE(innerDone);
                // The inner section has been closed by the break while the outer one is still
                // open, so the depth is back to 1 and not to 0.
                EXPECT_EQ(core::recoveryDepth(), 1);
            }
            // The previous handler is in force again.
            EXPECT_EQ(core::raiseError(e), ErrorAnswer::Default);
            order << "weiter";
        },
        [&](const ErrorObject&) { order << "außen erholt"; });
    EXPECT_TRUE(outerDone);
    EXPECT_EQ(order, (QStringList{"innen erholt", "weiter"}));
    // Two errors were raised but the outer handler saw just the second; the first went to the
    // handler of the inner scope.
    EXPECT_EQ(outerCalls, 1);
    EXPECT_EQ(core::recoveryDepth(), 0);
    // The handler set above refers to locals of this test, so it must not stay in force after the
    // end.
    core::setErrorHandler(previous);
}

TEST(ErrorSystem, RetryRepeatsAndAnAnswerTheErrorForbidsEndsTheOperation)
{
    int calls = 0;
    core::ErrorHandlerScope scope([&](const ErrorObject& err) {
        ++calls;
        return err.tries < 2 ? ErrorAnswer::Retry : ErrorAnswer::Default;
    });
    ErrorObject e;
    e.subSystem = QStringLiteral("DBFCDX");
    e.canRetry = true;
    e.canDefault = true;
    // The caller does the counting. With tries at 0 and 1 the handler answers Retry, at 2 it
    // answers Default, which makes three calls. Without the increment the loop would not end.
    while (core::raiseError(e) == ErrorAnswer::Retry)
        ++e.tries;
    EXPECT_EQ(calls, 3);

    // Retry offered by a handler for an error that cannot be retried: the operation ends.
    e.canRetry = false;
    // Back to 0 so that the handler answers Retry again, this time for an error that does not
    // allow it. The section then reports a break instead of handing the answer to the caller.
    e.tries = 0;
    EXPECT_FALSE(core::recoverySection([&] { core::raiseError(e); }));
}

TEST(ErrorSystem, OleErrorKeptAsStandardFallsBackToTheBuiltInHandler)
{
    maker::AxitGlobal(0);
    core::ErrorHandlerScope scope(&core::OLEERROR);
    core::SAVESTANDARDERRORHANDLER(); // a wrong order of the start steps must not loop
    ui::TestResponder ui;
    // The title shows which handler answered: it is that of the standard handler's box, although
    // the saved handler is OLEERROR itself.
    ui.expectMessage(QStringLiteral("Programmfehler"), QString(), ui::id::OK);
    ErrorObject e;
    e.subSystem = QStringLiteral("BASE");
    e.genCode = core::eg::ZERODIV;
    EXPECT_FALSE(core::recoverySection([&] { core::raiseError(e); }));
    maker::AxitGlobal(0);
}

} // namespace
