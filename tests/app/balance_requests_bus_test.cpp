// The drawing side's balance requests to the real program: the program of a demo installation on
// a session bus of its own (dbus-run-session), a project opened from the explorer as a planner
// opens it, and the requests made with plain `gdbus call` on "/Projects/<key>", as the drawing
// side makes them. A write the balance table cannot take is refused at once and without a box,
// and every later request answers as if it had not been made.
#include "demo_home.h"

#include "held_lock.h"
#include "test_support.h"

#include "platform/xbase/table.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <unistd.h>

namespace orbi::test {
namespace {

// The name as the explorer's list shows it, since the walk double-clicks that row. Its umlaut is
// why the walk file is written as UTF-8.
const QString kProject = QStringLiteral("Bebauungsplan Am Mühlbach");

// What one gdbus run gave. A call that fails or never ends keeps ok false and has its reason in
// error. Once the quotes are gone, the string '1' and the number 1 read the same in value.
struct Reply {
    bool ok = false;
    QString value; // the result as gdbus prints it, a string without its quotes
    QString error;
};

// Each test has its own home and program process. The order matters: startWithProject fills
// m_address, the test stores the returned path in m_window, and only then can request reach the
// project.
class BalanceRequestsBusTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test starts a program in a
    // half-prepared home. TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_home.prepare());
        ASSERT_TRUE(m_home.installScriptedProgram());
    }

    void TearDown() override
    {
        // Tests that reach their QUIT have waited for the end already, so this is for those an
        // ASSERT left early.
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
    }

    // An empty rel gives the folder itself, which serves as the working directory and as the place
    // to look for logs.
    QString dbk(const QString& rel) const { return m_home.path(QStringLiteral("demo/DBK/") + rel); }

    // Starts the program on a bus of its own, opens the project as the planner does and waits
    // until the bus serves its window; the window's object path.
    QString startWithProject()
    {
        // One step a line, its parts separated by tabs. The long sleep at the end keeps the walk
        // in progress while the test makes its requests.
        const QStringList walk = {QStringLiteral("wait\tPROJEKTEXPLORER"),
                                  QStringLiteral("dclick-item\tPROJEKTEXPLORER/PROJLISTVIEW\t") + kProject,
                                  QStringLiteral("wait\tWDTAPM"), QStringLiteral("sleep\t600000")};
        writeHostFile(m_home.path(QStringLiteral("walk.txt")), walk.join(QLatin1Char('\n')).toUtf8() + '\n');
        // Box title, tab, answer: the first start's question is answered here, so it does not hold
        // up the walk. It still appears in the journal, where the first test expects it.
        writeHostFile(m_home.path(QStringLiteral("answers.txt")), "AutoCAD Support-Pfad\t1\n");
        QProcessEnvironment env = m_home.environment();
        env.insert(QStringLiteral("ORBI_UI_WALK"), m_home.path(QStringLiteral("walk.txt")));
        env.insert(QStringLiteral("ORBI_UI_WALK_LOG"), m_home.path(QStringLiteral("walklog.txt")));
        env.insert(QStringLiteral("ORBI_UI_SCRIPT"), m_home.path(QStringLiteral("answers.txt")));
        env.insert(QStringLiteral("ORBI_UI_JOURNAL"), m_home.path(QStringLiteral("boxes.txt")));
        m_program.setProcessEnvironment(env);
        m_program.setWorkingDirectory(dbk(QString()));
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        // The bus's address, for the clients of this test.
        const QString address = m_home.path(QStringLiteral("bus.txt"));
        // In the shell line $0 is the address file and $1 the program. The address is written to a
        // .new file and then renamed, so the polling loop below cannot read half of it. With exec
        // the program takes the shell's place, and its exit code is the one the test sees.
        m_program.start(QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("printf '%s' \"$DBUS_SESSION_BUS_ADDRESS\" > \"$0.new\" && mv \"$0.new\" \"$0\" && exec \"$1\""),
                         address, dbk(QStringLiteral("opnt14"))});
        // An empty path means failure here and after the timeout below; the tests assert on it.
        if (!m_program.waitForStarted(30000))
            return {};
        QElapsedTimer clock;
        clock.start();
        // Two stages share this loop: first the address file has to appear, then the window has to
        // be served. The limit is checked between rounds, so a slow last call can run past it.
        while (clock.elapsed() < 120000 && m_program.state() != QProcess::NotRunning) {
            if (m_address.isEmpty())
                m_address = QString::fromUtf8(readHostFile(address));
            if (!m_address.isEmpty()) {
                const Reply document = call(QStringLiteral("/Application/Window"), QStringLiteral("GetProperty"),
                                            {QStringLiteral("ACTIVEDOCUMENT")});
                // The value is kept as gdbus prints it, because call strips quotes only when they
                // enclose the whole text. For "objectpath '/Projects/3'", mid(12) leaves
                // "/Projects/3'" and chop(1) removes the last quote. Until a document is active,
                // the round is simply repeated.
                if (document.ok && document.value.startsWith(QStringLiteral("objectpath '"))) {
                    QString path = document.value.mid(12);
                    path.chop(1);
                    return path;
                }
            }
            QThread::msleep(200);
        }
        return {};
    }

    // One `gdbus call`.
    Reply call(const QString& path, const QString& method, const QStringList& arguments) const
    {
        QProcess p;
        // gdbus finds its session bus through this variable. Without it the call would go to the
        // bus of whoever runs the tests, not to the program's.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        p.setProcessEnvironment(env);
        // gdbus gives up after 20 seconds, before the 30 seconds allowed below, so an unanswered
        // request normally comes back with gdbus's own error text.
        p.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                                     QStringLiteral("TessaronZelvi.Application"), QStringLiteral("--object-path"),
                                                     path, QStringLiteral("--timeout"), QStringLiteral("20"),
                                                     QStringLiteral("--method"), QStringLiteral("TessaronZelvi.Dispatch.") + method}
                                             + arguments);
        Reply r;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            r.error = QStringLiteral("gdbus did not end");
            return r;
        }
        // gdbus exits with a nonzero code when the call returns an error and prints the message to
        // stderr. That is where the refusal texts come from.
        r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        r.error = QString::fromUtf8(p.readAllStandardError()).trimmed();
        QString v = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        // A variant result is printed as a one-element tuple. "(<'A'>,)" loses two characters in
        // front and three behind and becomes "'A'"; the next step makes it "A". "(<1>,)" becomes
        // "1" at once.
        if (v.startsWith(QStringLiteral("(<")) && v.endsWith(QStringLiteral(">,)")))
            v = v.mid(2, v.size() - 5);
        // The size check keeps a lone quote from counting as both ends. An empty string, printed
        // as two quotes, becomes an empty value.
        if (v.size() >= 2 && v.front() == QLatin1Char('\'') && v.back() == QLatin1Char('\''))
            v = v.mid(1, v.size() - 2);
        r.value = v;
        return r;
    }

    // A request of the project window; its arguments in GVariant's text form ("'01104'", "1e300").
    Reply request(const QString& member, const QStringList& arguments = {}) const
    {
        // Each argument is wrapped as a variant: 'BUS' and '2' become [<'BUS'>, <'2'>]. An empty
        // list has no element to take its type from, so it has to be spelled "@av []".
        QStringList items;
        for (const QString& a : arguments)
            items << QLatin1Char('<') + a + QLatin1Char('>');
        return call(m_window, QStringLiteral("Invoke"),
                    {member, items.isEmpty() ? QStringLiteral("@av []") : QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']')});
    }

    // The host path of a path the program names (drive C: is the home folder).
    QString hostOf(QString virtualPath) const
    {
        // "C:\X\FL_BUS.DBF" becomes the home folder plus "/X/FL_BUS.DBF". Backslashes that gdbus
        // doubled turn into double slashes, which the file system reads as one, so a directory can
        // be passed as it was printed.
        virtualPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return m_home.home() + virtualPath.mid(2);
    }

    // Declared before m_program and so destroyed after it: the home outlives the process object
    // that works in it.
    DemoHome m_home;
    QProcess m_program;
    QString m_address;
    QString m_window;
};

TEST_F(BalanceRequestsBusTest, AWriteTheTableCannotTakeIsRefusedAndLeavesNothingBehind)
{
    m_window = startWithProject();
    ASSERT_FALSE(m_window.isEmpty()) << "the project window never reached the bus";
    // Asked now because the table is read from this directory after the program has ended.
    const Reply directory = call(m_window, QStringLiteral("GetProperty"), {QStringLiteral("S_PFAD")});
    ASSERT_TRUE(directory.ok) << directory.error.toStdString();

    // The measure is in GVariant text form; the error is a part of the message expected for it.
    struct Bad {
        const char* measure;
        const char* error;
    };
    // A field (12,2) holds 12 characters, two of them decimals. -1e10 would need
    // "-10000000000.00", which is 15. The last two cases fail on type instead: a string, and a
    // double that is no number.
    const QList<Bad> bad = {{"1e300", "InvalidArguments: WriteDB: Argument 3 does not fit field FLAECHE (12,2)"},
                            {"-1e10", "InvalidArguments: WriteDB: Argument 3 does not fit field FLAECHE (12,2)"},
                            {"'abc'", "InvalidArguments: WriteDB: Type mismatch in argument 3"},
                            {"nan", "InvalidArguments: WriteDB: Type mismatch in argument 3"}};
    // Spans all four rounds of eleven requests. One request stuck behind a box would use up its 20
    // seconds and fail.
    QElapsedTimer clock;
    clock.start();
    // Every round creates the table BUS again, so the counts 1 and 2 hold each time and the file
    // ends up with the last round's records.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.measure);
        ASSERT_EQ(request(QStringLiteral("CreateDB"), {QStringLiteral("'BUS'"), QStringLiteral("'2'"), QStringLiteral("'FL'")}).value,
                  QStringLiteral("1"));
        EXPECT_EQ(request(QStringLiteral("WriteDB"), {QStringLiteral("'01100'"), QStringLiteral("'Wohnen'"), QStringLiteral("12.5"),
                                                      QStringLiteral("'A'")})
                      .value,
                  QStringLiteral("1"));
        // A distinct handle, 4F2D, so that a row left behind could be told from the good ones.
        const Reply refused = request(QStringLiteral("WriteDB"), {QStringLiteral("'01104'"), QStringLiteral("'Y'"),
                                                                  QString::fromLatin1(b.measure), QStringLiteral("'4F2D'")});
        EXPECT_FALSE(refused.ok);
        EXPECT_TRUE(refused.error.contains(QString::fromLatin1(b.error))) << refused.error.toStdString();
        EXPECT_EQ(request(QStringLiteral("NumDB")).value, QStringLiteral("1"));
        // Walks the table from the top: A is the first record, and the step after it finds no
        // handle. A refused row kept in the table would show its 4F2D there.
        EXPECT_EQ(request(QStringLiteral("GoTopDB")).value, QStringLiteral("1"));
        EXPECT_EQ(request(QStringLiteral("GetHandle")).value, QStringLiteral("A"));
        EXPECT_EQ(request(QStringLiteral("SkipDB")).value, QStringLiteral("1"));
        EXPECT_EQ(request(QStringLiteral("GetHandle")).value, QString());
        // The table must still take a good record after the refusal, and the numbering must go on
        // to 2 without a gap.
        EXPECT_EQ(request(QStringLiteral("WriteDB"), {QStringLiteral("'02100'"), QStringLiteral("'Verkehr'"), QStringLiteral("7"),
                                                      QStringLiteral("'D'")})
                      .value,
                  QStringLiteral("1"));
        EXPECT_EQ(request(QStringLiteral("NumDB")).value, QStringLiteral("2"));
        EXPECT_EQ(request(QStringLiteral("CloseDB")).value, QStringLiteral("1"));
    }
    // Each request answered at once: nobody waited for a box.
    EXPECT_LT(clock.elapsed(), 60000);
    // QUIT goes to the application object, not the project window. The journal and table are read
    // after the process has ended, when nothing more is written to them.
    EXPECT_TRUE(call(QStringLiteral("/Application"), QStringLiteral("Invoke"), {QStringLiteral("QUIT"), QStringLiteral("@av []")}).ok);
    ASSERT_TRUE(m_program.waitForFinished(60000));
    EXPECT_EQ(m_program.exitCode(), 0);

    // The only box was the first start's question.
    QStringList boxes;
    // Keeps the kind and title of each box and drops the rest of the line.
    for (const QString& line : QString::fromUtf8(readHostFile(m_home.path(QStringLiteral("boxes.txt")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        boxes << line.section(QLatin1Char('\t'), 0, 1);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("message box\tAutoCAD Support-Pfad")});

    // The table holds the good records only, whole.
    xbase::OpenOptions o;
    o.readOnly = true;
    auto table = xbase::Table::open(hostOf(directory.value + QStringLiteral("FL_BUS.DBF")), o);
    QStringList records;
    for (std::uint32_t r = 1; r <= table->recCount(); ++r) {
        table->goTo(r);
        // A deleted record gets a star, so a row written and then deleted would fail the
        // comparison too. The last part is the number the record was given; 12.5 reads back as
        // 12.50 because the field has two decimals.
        records << (table->deleted() ? QStringLiteral("*") : QString()) + table->fieldString(0).trimmed() + QLatin1Char('|')
                       + table->fieldString(6).trimmed() + QLatin1Char('|') + table->fieldString(2).trimmed() + QLatin1Char('|')
                       + table->fieldString(7).trimmed();
    }
    EXPECT_EQ(records, (QStringList{QStringLiteral("01100|A|12.50|1"), QStringLiteral("02100|D|7.00|2")}));
}


// Another workstation holds a record of the balance table when the drawing side asks for the
// numbering: the client hears 0 after the one bound, the box comes once the answer has gone, and
// the log's line names the request that met the lock, not the box's title.
TEST_F(BalanceRequestsBusTest, ALockTheNumberingMetIsLoggedInTheRequestsName)
{
    // Set before the start, because a running program does not see later changes to this process's
    // environment. The guard removes it on every way out, failed ASSERTs included, so later tests
    // do not inherit the short wait.
    qputenv("ORBI_XBASE_LOCK_WAIT_MS", "1000");
    const auto unbound = qScopeGuard([] { qunsetenv("ORBI_XBASE_LOCK_WAIT_MS"); });
    m_window = startWithProject();
    ASSERT_FALSE(m_window.isEmpty()) << "the project window never reached the bus";
    const Reply directory = call(m_window, QStringLiteral("GetProperty"), {QStringLiteral("S_PFAD")});
    ASSERT_TRUE(directory.ok) << directory.error.toStdString();
    ASSERT_EQ(request(QStringLiteral("CreateDB"), {QStringLiteral("'HALT'"), QStringLiteral("'2'"), QStringLiteral("'FL'")}).value,
              QStringLiteral("1"));
    // Two records, so that the lock can lie on the second while the first stays free.
    for (const char* id : {"'A'", "'B'"})
        ASSERT_EQ(request(QStringLiteral("WriteDB"), {QStringLiteral("'01100'"), QStringLiteral("'Wohnen'"), QStringLiteral("1"),
                                                      QString::fromLatin1(id)})
                      .value,
                  QStringLiteral("1"));
    // (gdbus prints a backslash doubled)
    const QString table = QString(directory.value).replace(QStringLiteral("\\\\"), QStringLiteral("\\")) + QStringLiteral("FL_HALT.DBF");
    const QString boxes = m_home.path(QStringLiteral("boxes.txt"));
    {
        // The record's number is subtracted from the base offset, so this is the lock of record 2,
        // the one the log line must name. It is held to the end of the block, through both the
        // answer and the box.
        HeldLock other(hostOf(table), 0x7FFFFFFEull - 2);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(request(QStringLiteral("NumDB")).value, QStringLiteral("0"));
        // the box after the answer
        QElapsedTimer clock;
        // The box may come after the reply, so the journal is polled. If it never comes, the check
        // below fails and prints the journal.
        clock.start();
        while (!QString::fromUtf8(readHostFile(boxes)).contains(QStringLiteral("Datei gesperrt")) && clock.elapsed() < 60000)
            QThread::msleep(100);
    }
    EXPECT_TRUE(QString::fromUtf8(readHostFile(boxes)).contains(QStringLiteral("Ich habe die Sätze der Bilanz FL_HALT nicht numeriert.")))
        << readHostFile(boxes).toStdString();
    EXPECT_TRUE(call(QStringLiteral("/Application"), QStringLiteral("Invoke"), {QStringLiteral("QUIT"), QStringLiteral("@av []")}).ok);
    ASSERT_TRUE(m_program.waitForFinished(60000));

    QStringList lines;
    // Gathers the lock lines of every log in the folder, so the counts below do not depend on a
    // log's name.
    for (const QString& log : QDir(dbk(QString())).entryList({QStringLiteral("*.LOG")}, QDir::Files))
        lines << QString::fromLatin1(readHostFile(dbk(log))).split(QLatin1Char('\n')).filter(QStringLiteral("gesperrt: "));
    // Record, table path and request must stand together in exactly one line. The path needs
    // single backslashes here, as the log writes them.
    const QStringList said = lines.filter(QStringLiteral("Datensatz 2 an einem anderen Arbeitsplatz gesperrt: ") + table
                                          + QStringLiteral(" (Vorgang: ActiveX-Anfrage NumDB"));
    EXPECT_EQ(said.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Vorgang: Datei gesperrt")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace orbi::test
