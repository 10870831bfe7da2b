// What a user reads of a table error, and the files a user sends to support after one.
#include "core_fixture.h"

#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "platform/text/cp1252.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QFileInfo>

#include <cerrno>
#include <functional>

using namespace orbi;
using core::ErrorObject;
using orbi::test::CoreTest;
using orbi::test::readHostFile;

namespace {

// The engine's error of a call, turned into the program's error object.
ErrorObject errorOf(const std::function<void()>& call)
{
    // Only the engine's own error class is caught here. An exception of another type passes
    // through and fails the test that made the call.
    try {
        call();
    } catch (const xbase::Error& e) {
        // The driver and operation names are fixed, whatever the call did. SETORDER therefore
        // turns up even for a failed open or write, which shows that the operation comes from the
        // caller and not from the engine's error.
        return core::tableErrorObject(e, QStringLiteral("DBFCDX"), QStringLiteral("SETORDER"));
    }
    // ADD_FAILURE records the failure and goes on. The fatal gtest macros return without a value
    // and would not compile in a function that returns an ErrorObject. The empty object handed
    // back then misses the caller's expectations as well.
    ADD_FAILURE() << "the call did not fail";
    return {};
}

// The first three cases provoke the error in a real table. The others throw a ready-made
// xbase::Error, because a full disk or a leftover build folder is hard to bring about in a test.
// Both kinds go through errorOf and meet the same four checks.
TEST_F(CoreTest, TableErrorsReachTheUserInGermanNamingTheFileAsTheProgramDoes)
{
    const QString table = host("PLANUNG/DBK/OPNT.DBF");
    // The table gets a field CODE_NR but no order of that name, so setOrder fails although the
    // name exists as a field. P_NAME is left out for the second case.
    xbase::Table::create(table, {xbase::FieldDef{QStringLiteral("CODE_NR"), 'C', 10, 0}}, xbase::Driver::DBFCDX);
    const QString shown = QStringLiteral("C:\\PLANUNG\\DBK\\OPNT.DBF");

    // One failing call with what the error object must hold afterwards. The calls run only in the
    // loop below, not while the list is built.
    struct Case {
        const char* name;
        std::function<void()> call;
        // Compared as a whole, so the full stop and the reason in parentheses count too.
        QString description;
        // Must be written in capitals, since the check folds only the name it gets: the host path
        // USR/.xbase/EXF.OED is expected as C:\USR\.XBASE\EXF.OED.
        QString file;
        QString engineSays; // part of the engine's own text, kept as the detail
    };
    // The lambdas hold the table's path by reference, which works because it is declared before
    // the list and outlives it.
    const QList<Case> cases = {
        {"an order the index lacks",
         [&] { xbase::Table::open(table)->setOrder(QStringLiteral("CODE_NR")); },
         QStringLiteral("Die Sortierfolge CODE_NR ist nicht vorhanden."), shown, QStringLiteral("Order CODE_NR does not exist")},
        {"a field the table lacks", [&] { xbase::Table::open(table)->fieldGet(u"P_NAME"); },
         QStringLiteral("Das Feld P_NAME ist in der Tabelle nicht vorhanden."), shown, QStringLiteral("P_NAME")},
        {"a table that is not there", [&] { xbase::Table::open(host("PLANUNG/DBK/FEHLT.DBF")); },
         QStringLiteral("Die Datei kann nicht geöffnet werden (Datei oder Ordner nicht vorhanden)."),
         QStringLiteral("C:\\PLANUNG\\DBK\\FEHLT.DBF"), QStringLiteral("Open error")},
        // a full disk met where the engine notes the table's change: the planner knows the table
        {"the table's change log on a full disk",
         [&] { throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Write error"), host("PLANUNG/DBK/.OPNT.DBF.intents"), ENOSPC); },
         QStringLiteral("Die Datei kann nicht geschrieben werden (der Datenträger ist voll)."), shown,
         QStringLiteral(".OPNT.DBF.intents")},
        // files written beside their place: named at their place, never in a folder or under a
        // name the planner did not choose
        {"an export's memo file in the engine's build folder",
         [&] { throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Write error"), host("USR/.xbase-21772-3/EXF.FPT"), EFBIG); },
         QStringLiteral("Die Datei kann nicht geschrieben werden (die Datei wird zu groß)."), QStringLiteral("C:\\USR\\EXF.FPT"),
         QStringLiteral(".xbase-21772-3")},
        {"a profile's copy in the servers' build folder, staged by the engine there",
         [&] {
             // Two build folders lie inside each other here and both must go:
             // PLANUNG/DBK/.table-aB3xYz/.xbase-9-0/OPNT0004.DBF becomes
             // C:\PLANUNG\DBK\OPNT0004.DBF. Dropping only the innermost would still show the
             // planner a folder he never made.
             throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Write error"),
                                host("PLANUNG/DBK/.table-aB3xYz/.xbase-9-0/OPNT0004.DBF"), ENOSPC);
         },
         QStringLiteral("Die Datei kann nicht geschrieben werden (der Datenträger ist voll)."),
         QStringLiteral("C:\\PLANUNG\\DBK\\OPNT0004.DBF"), QStringLiteral(".table-aB3xYz")},
        {"a backup under its temporary name",
         [&] { throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Write error"), host("PLANUNG/DBK/OPNT0001.BA1.tmp-4711-2"), ENOSPC); },
         QStringLiteral("Die Datei kann nicht geschrieben werden (der Datenträger ist voll)."),
         QStringLiteral("C:\\PLANUNG\\DBK\\OPNT0001.BA1"), QStringLiteral("tmp-4711-2")},
        // a folder the planner named so, and a name that only looks like a temporary one, stay
        {"a folder of the planner's",
         [&] { throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Write error"), host("USR/.xbase/EXF.OED"), ENOSPC); },
         QStringLiteral("Die Datei kann nicht geschrieben werden (der Datenträger ist voll)."),
         QStringLiteral("C:\\USR\\.XBASE\\EXF.OED"), QStringLiteral("EXF.OED")},
        {"a name with a dot and tmp in it",
         [&] { throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Write error"), host("USR/PLAN.tmp-alt"), ENOSPC); },
         QStringLiteral("Die Datei kann nicht geschrieben werden (der Datenträger ist voll)."),
         QStringLiteral("C:\\USR\\PLAN.TMP-ALT"), QStringLiteral("PLAN.tmp-alt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ErrorObject e = errorOf(c.call);
        EXPECT_EQ(e.description, c.description);
        // Folded to capitals so that the letter case of the host path does not matter, only the
        // drive, the folders and the name.
        EXPECT_EQ(e.fileName.toUpper(), c.file);
        // For the build folders and temporary names the expected part stands only in the path
        // given to the error, not in its text "Write error". The detail must therefore keep the
        // raw host path that fileName hides.
        EXPECT_TRUE(e.detail.contains(c.engineSays)) << e.detail.toStdString();
        EXPECT_EQ(e.operation, QStringLiteral("SETORDER"));
    }
}

// Needs no fixture, as TABLEERRORTEXT is called with hand-made errors and no file is touched. The
// sentence comes from the class, the parentheses from the system's code, and names or numbers from
// the engine's English text.
TEST(TableErrorText, ClassAndSystemReasonWhereTheEngineTellsNoMore)
{
    struct Case {
        int genCode;
        // The German text takes its particulars from here: "record 17 is locked" yields "Der Satz
        // 17", and "at position 11" yields "an Stelle 11". A change of the engine's wording can
        // therefore break the translation.
        const char* engine;
        // The errno of the failed call, or 0 where the system gave no reason. A code without
        // German words, such as EBADMSG in the read case, leaves the parentheses out altogether.
        int osCode;
        QString german;
    };
    // The order name %2X guards the way the sentence is put together: %2 is a place marker to
    // QString::arg, so a further arg call on the finished text would replace part of the name.
    // Class 99 stands for a class the function does not know, which gets the general sentence.
    const Case cases[] = {
        {xbase::EG_WRITE, "Write error (fsync)", ENOSPC,
         QStringLiteral("Die Datei kann nicht geschrieben werden (der Datenträger ist voll).")},
        {xbase::EG_CREATE, "Create error", EACCES, QStringLiteral("Die Datei kann nicht angelegt werden (keine Berechtigung).")},
        {xbase::EG_OPEN, "Share mode error", EWOULDBLOCK,
         QStringLiteral("Die Datei kann nicht geöffnet werden (von einem anderen Arbeitsplatz belegt).")},
        // a lock wait that ran out: another workstation holds the lock
        {xbase::EG_LOCK, "Lock error: another workstation holds the lock of the file (waited 30 s)", EWOULDBLOCK,
         QStringLiteral("Die Sperre kann nicht gesetzt werden (von einem anderen Arbeitsplatz belegt).")},
        {xbase::EG_READ, "Read error", EBADMSG, QStringLiteral("Die Datei kann nicht gelesen werden.")},
        // the system's causes of a write or read it refused
        {xbase::EG_WRITE, "Write error", EPERM, QStringLiteral("Die Datei kann nicht geschrieben werden (keine Berechtigung).")},
        {xbase::EG_WRITE, "Write error", EACCES, QStringLiteral("Die Datei kann nicht geschrieben werden (keine Berechtigung).")},
        {xbase::EG_WRITE, "Write error", EDQUOT, QStringLiteral("Die Datei kann nicht geschrieben werden (der Datenträger ist voll).")},
        {xbase::EG_WRITE, "Write error", EFBIG, QStringLiteral("Die Datei kann nicht geschrieben werden (die Datei wird zu groß).")},
        {xbase::EG_WRITE, "Write error", EIO,
         QStringLiteral("Die Datei kann nicht geschrieben werden (Ein-/Ausgabefehler des Datenträgers).")},
        {xbase::EG_WRITE, "Write error", EROFS,
         QStringLiteral("Die Datei kann nicht geschrieben werden (der Datenträger ist schreibgeschützt).")},
        {xbase::EG_WRITE, "Write error", ESTALE,
         QStringLiteral("Die Datei kann nicht geschrieben werden (der Datenträger ist nicht mehr erreichbar).")},
        {xbase::EG_READ, "Read error", EIO, QStringLiteral("Die Datei kann nicht gelesen werden (Ein-/Ausgabefehler des Datenträgers).")},
        {xbase::EG_READ, "Read error", ENOTCONN,
         QStringLiteral("Die Datei kann nicht gelesen werden (der Datenträger ist nicht mehr erreichbar).")},
        {xbase::EG_CORRUPTION, "Corruption detected: loop in the index tree", 0, QStringLiteral("Die Datei ist beschädigt.")},
        {xbase::EG_LIMIT, "Key of 300 bytes is too long for an index", 0,
         QStringLiteral("Eine Grenze der Tabelle ist überschritten.")},
        {xbase::EG_APPENDLOCK, "Append lock failed: record 17 is locked", 0,
         QStringLiteral("An die Tabelle kann nicht angefügt werden: Der Satz 17 ist gesperrt.")},
        {xbase::EG_SYNTAX, "Syntax error in expression \"UPPER(NAME\" at position 11: ) expected", 0,
         QStringLiteral("Der Ausdruck \"UPPER(NAME\" enthält an Stelle 11 einen Syntaxfehler.")},
        // a name that looks like a place holder stays the name
        {xbase::EG_NOORDER, "Order %2X does not exist", 0, QStringLiteral("Die Sortierfolge %2X ist nicht vorhanden.")},
        {99, "Something new", 0, QStringLiteral("Bei der Arbeit mit der Tabelle ist ein Fehler aufgetreten.")},
    };
    // The error is built without a file name, so the expected sentences name none. The engine's
    // text is streamed to tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(core::TABLEERRORTEXT(xbase::Error(c.genCode, QString::fromUtf8(c.engine), {}, c.osCode)), c.german)
            << c.engine;
}

// The support hint names the log and "FEHLER.TXT" of the "USR" folder: after an error both are
// there, the log with the engine's own words, the report with the box's fields.
TEST_F(CoreTest, AnErrorTheUserIsShownIsWrittenToTheFilesTheSupportHintNames)
{
    // Both passes expect the same entries: the Logging setting must not decide whether an error
    // reaches the log and the report.
    for (const bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "logging on" : "logging off");
        // The setting has to be in the ini before INITGLOBALS runs, and DESTROYGLOBALS at the end
        // of the pass clears the way for the other value.
        writeIni(logging ? "[System]\r\nLogging=1\r\n" : "[System]\r\nLogging=0\r\n");
        const QString log = host("PLANUNG/DBK/") + core::COMPUTERNAME() + QStringLiteral(".LOG");
        const QString report = host("PLANUNG/USR/FEHLER.TXT");
        // Both files are only ever added to, so what an earlier pass left would spoil the counts
        // below: the second pass would find four report blocks instead of two.
        QFile::remove(log);
        QFile::remove(report);
        core::INITGLOBALS();
        EXPECT_EQ(core::ERRORLOGFILE().toUpper(), QStringLiteral("C:\\PLANUNG\\DBK\\") + core::COMPUTERNAME() + QStringLiteral(".LOG"));
        EXPECT_EQ(core::ERRORREPORTFILE().toUpper(), QStringLiteral("C:\\PLANUNG\\USR\\FEHLER.TXT"));

        // Built with the host path, while the box must show the drive path. The log is expected to
        // keep the host path.
        ErrorObject e = core::tableErrorObject(
            xbase::Error(xbase::EG_NOORDER, QStringLiteral("Order CODE_NR does not exist"), host("PLANUNG/DBK/OPNT.DBF")),
            QStringLiteral("DBFCDX"), QStringLiteral("SETORDER"));
        {
            // Each step has a responder of its own, so its journal and expectations cover the
            // boxes of that step alone.
            ui::TestResponder ui;
            ui.expectMessageContaining(QStringLiteral("Programmfehler"), QStringLiteral("Die Sortierfolge CODE_NR ist nicht vorhanden."));
            EXPECT_EQ(core::STANDARDERRORHANDLER(e), core::ErrorAnswer::Abort);
            const QString box = ui.journal(ui::InteractionKind::MessageBox).last().text;
            EXPECT_TRUE(box.contains(QStringLiteral("Datei: C:\\PLANUNG\\DBK\\OPNT.DBF"))) << box.toStdString();
            // The engine's English stays out of the box. It belongs in the log and the report,
            // where the checks below look for it.
            EXPECT_FALSE(box.contains(QStringLiteral("does not exist"))) << box.toStdString();
        }
        // The file is written in code page 1252 and must be decoded before it is compared with
        // texts that may hold umlauts.
        const QString logText = text::fromCp1252(readHostFile(log));
        EXPECT_TRUE(logText.contains(QStringLiteral("Programmfehler: Subsystem: DBFCDX, Fehlerklasse: 36 (Keine Sortierfolge)")))
            << logText.toStdString();
        // The bracket joins the engine's own words and the host path, so support sees the real
        // place of the file.
        EXPECT_TRUE(logText.contains(QStringLiteral("[Order CODE_NR does not exist (") + host("PLANUNG/DBK/OPNT.DBF")))
            << logText.toStdString();
        const QString reportText = text::fromCp1252(readHostFile(report));
        // The time stamp is compared literally, so the test relies on the program's clock standing
        // still at that moment. Lines given with their line end must stop there, while the heading
        // and the original message are matched only by their beginning.
        for (const QString& line : {QStringLiteral("14.12.2026 08:30:05 ---- Programmfehler auf ") + core::COMPUTERNAME(),
                                    QStringLiteral("14.12.2026 08:30:05 Beschreibung: Die Sortierfolge CODE_NR ist nicht vorhanden.\r\n"),
                                    QStringLiteral("14.12.2026 08:30:05 Datei: C:\\PLANUNG\\DBK\\OPNT.DBF\r\n"),
                                    QStringLiteral("14.12.2026 08:30:05 Vorgang: SETORDER\r\n"),
                                    QStringLiteral("14.12.2026 08:30:05 Originalmeldung: Order CODE_NR does not exist")})
            EXPECT_TRUE(reportText.contains(line)) << line.toStdString() << "\n" << reportText.toStdString();

        // a second error is added behind the first
        {
            ui::TestResponder ui;
            ui.expectMessage(QStringLiteral("Fehler"), QStringLiteral("Ich konnte die Datei C:\\X.DBF nicht öffnen!"));
            // An error filled in by hand, without an engine error behind it. With the base
            // subsystem and the open class, OLEERROR picks its own box, titled "Fehler" and naming
            // the file.
            ErrorObject base;
            base.subSystem = core::kSubsystemBase;
            base.genCode = core::eg::OPEN;
            base.fileName = QStringLiteral("C:\\X.DBF");
            // OLEERROR does not come back to its caller but ends the operation with an ErrorBreak,
            // which would otherwise leave the test here.
            EXPECT_THROW(core::OLEERROR(base), core::ErrorBreak);
        }
        // One block for each error: the second is headed "Programmfehler" in the report although
        // its box was titled "Fehler". A count of 1 would mean the file had been overwritten.
        EXPECT_EQ(text::fromCp1252(readHostFile(report)).count(QStringLiteral("---- Programmfehler")), 2);

        // another workstation's lock is logged as what it is, and no report for support is made
        {
            ui::TestResponder ui;
            ui.expectMessageContaining(core::LOCKEDTITLE(), QStringLiteral("C:\\PLANUNG\\DBK\\AUTOINC.CDX ist an einem anderen Arbeitsplatz gesperrt"));
            // The wait is known only from the engine's text: "(waited 2 s)" must come out in the
            // log as "gewartet 2,0 s".
            const ErrorObject locked = core::tableErrorObject(
                xbase::Error(xbase::EG_LOCK, QStringLiteral("Lock error: another workstation holds the lock of the file (waited 2 s)"),
                             host("PLANUNG/DBK/AUTOINC.CDX"), EWOULDBLOCK),
                QStringLiteral("DBFCDX"), QStringLiteral("INIT"));
            EXPECT_EQ(core::STANDARDERRORHANDLER(locked), core::ErrorAnswer::Abort);
            EXPECT_EQ(ui.failures(), QStringList());
        }
        // Read afresh, since logText was taken before the second error and the lock.
        const QString lockLog = text::fromCp1252(readHostFile(log));
        EXPECT_TRUE(lockLog.contains(
            QStringLiteral("Datei an einem anderen Arbeitsplatz gesperrt: C:\\PLANUNG\\DBK\\AUTOINC.CDX (Vorgang: INIT, gewartet 2,0 s)")))
            << lockLog.toStdString();
        // The two entries are the missing order and the failed open. The lock adds a line to the
        // log but must not raise this count, nor that of the report below.
        EXPECT_EQ(lockLog.count(QStringLiteral("Programmfehler: ")), 2) << lockLog.toStdString();
        EXPECT_EQ(text::fromCp1252(readHostFile(report)).count(QStringLiteral("---- Programmfehler")), 2);
        // Also sets the scene for the check after the loop, which needs the globals gone.
        core::DESTROYGLOBALS();
    }

    // without an installation's globals nothing is written anywhere
    QFile::remove(host("PLANUNG/USR/FEHLER.TXT"));
    // REPORTERROR is called directly, without a handler or box. The last pass left a report
    // behind, so it is removed first and its absence afterwards proves that nothing was written.
    ErrorObject e;
    e.subSystem = QStringLiteral("DBFCDX");
    core::REPORTERROR(e);
    EXPECT_FALSE(QFileInfo::exists(host("PLANUNG/USR/FEHLER.TXT")));
}

// A file operation the system refuses (a file made immutable, a full disk or file size limit, an
// I/O error, a read-only or vanished medium) is reported for support under its class, in the log,
// in "FEHLER.TXT" and as the handler's box title: "Programmfehler" is the word for a fault of the
// program, which any other error still is.
TEST_F(CoreTest, AFileOperationTheSystemRefusesIsReportedUnderItsClassNotAsAFaultOfTheProgram)
{
    // Logging is off for the whole test, so the log entries expected below also show that errors
    // are written regardless of it.
    writeIni("[System]\r\nLogging=0\r\n");
    core::INITGLOBALS();
    const QString log = host("PLANUNG/DBK/") + core::COMPUTERNAME() + QStringLiteral(".LOG");
    const QString report = host("PLANUNG/USR/FEHLER.TXT");
    // The heading depends on two things together: the class must be a file operation and the errno
    // a cause outside the program. EG_WRITE with EBADF fails the second condition, EG_ARG with
    // EPERM the first, and both stay a "Programmfehler".
    const struct {
        int genCode;
        int osCode;
        // The one word expected in three places: the box title, the start of the log entry and the
        // heading of the report block.
        const char* heading;
        // Names the error's class even where the heading is "Programmfehler", so a write with
        // EINVAL still shows class 24.
        const char* classField;
    } cases[] = {
        {xbase::EG_WRITE, EPERM, "Schreibfehler", "Fehlerklasse: 24 (Schreibfehler)"},
        {xbase::EG_WRITE, EACCES, "Schreibfehler", "Fehlerklasse: 24 (Schreibfehler)"},
        {xbase::EG_WRITE, ENOSPC, "Schreibfehler", "Fehlerklasse: 24 (Schreibfehler)"},
        {xbase::EG_WRITE, EDQUOT, "Schreibfehler", "Fehlerklasse: 24 (Schreibfehler)"},
        {xbase::EG_WRITE, EFBIG, "Schreibfehler", "Fehlerklasse: 24 (Schreibfehler)"},
        {xbase::EG_WRITE, EIO, "Schreibfehler", "Fehlerklasse: 24 (Schreibfehler)"},
        {xbase::EG_WRITE, EROFS, "Schreibfehler", "Fehlerklasse: 24 (Schreibfehler)"},
        {xbase::EG_WRITE, ENODEV, "Schreibfehler", "Fehlerklasse: 24 (Schreibfehler)"},
        {xbase::EG_READ, EIO, "Lesefehler", "Fehlerklasse: 23 (Lesefehler)"},
        {xbase::EG_CREATE, ENOSPC, "Datei anlegen", "Fehlerklasse: 20 (Datei anlegen)"},
        {xbase::EG_OPEN, EACCES, "Datei öffnen", "Fehlerklasse: 21 (Datei öffnen)"},
        // faults of the program: no cause the system gave, or one the program made
        {xbase::EG_WRITE, 0, "Programmfehler", "Fehlerklasse: 24 (Schreibfehler)"},
        {xbase::EG_WRITE, EBADF, "Programmfehler", "Fehlerklasse: 24 (Schreibfehler)"},
        {xbase::EG_WRITE, EINVAL, "Programmfehler", "Fehlerklasse: 24 (Schreibfehler)"},
        {xbase::EG_CORRUPTION, 0, "Programmfehler", "Fehlerklasse: 32 (Beschädigte Datei)"},
        {xbase::EG_ARG, EPERM, "Programmfehler", "Fehlerklasse: 1 (Falsches Argument)"},
    };
    for (const auto& c : cases) {
        const QString heading = QString::fromUtf8(c.heading);
        // Many rows share the heading "Schreibfehler", so the errno is needed to tell them apart.
        SCOPED_TRACE(heading.toStdString() + ", errno " + std::to_string(c.osCode));
        // Several rows expect the very same words, so an entry left by the row before would let a
        // missing one pass unnoticed.
        QFile::remove(log);
        QFile::remove(report);
        // The engine's text is "Write error" in every row, even for reading, creating and opening.
        // The heading can therefore come only from the two codes, not from the words.
        const ErrorObject e = core::tableErrorObject(
            xbase::Error(c.genCode, QStringLiteral("Write error"), host("PLANUNG/DBK/OPNT.DBF"), c.osCode), QStringLiteral("DBFCDX"),
            QStringLiteral("COMMIT"));
        // Asked directly first, so a wrong heading can be told from a fault in the box, the log or
        // the report.
        EXPECT_EQ(core::ERRORHEADING(e), heading);
        {
            ui::TestResponder ui;
            ui.expectMessageContaining(heading, QStringLiteral("Datei: C:\\PLANUNG\\DBK\\OPNT.DBF"));
            EXPECT_EQ(core::STANDARDERRORHANDLER(e), core::ErrorAnswer::Abort);
            EXPECT_EQ(ui.failures(), QStringList());
        }
        const QString logText = text::fromCp1252(readHostFile(log));
        EXPECT_TRUE(logText.contains(heading + QStringLiteral(": Subsystem: DBFCDX, ") + QString::fromUtf8(c.classField)))
            << logText.toStdString();
        const QString reportText = text::fromCp1252(readHostFile(report));
        EXPECT_TRUE(reportText.contains(QStringLiteral("---- ") + heading + QStringLiteral(" auf ") + core::COMPUTERNAME()))
            << reportText.toStdString();
        // Only the refused operations are held to this: the word must appear nowhere in either
        // file, not just be missing from the heading. For the other rows it is the heading itself.
        if (heading != QLatin1String("Programmfehler")) {
            EXPECT_FALSE(logText.contains(QStringLiteral("Programmfehler"))) << logText.toStdString();
            EXPECT_FALSE(reportText.contains(QStringLiteral("Programmfehler"))) << reportText.toStdString();
        }
    }
}

} // namespace
