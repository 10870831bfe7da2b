// The road a planner walks with the real program, start after start, in one demo installation
// made by the demo tool: the program (its own wiring, with a walker and a box script in place of
// a person) on a private session bus with the simulated AutoCAD, offscreen.
//
//   1st start: the support-path question answered, "Datei > Beenden".
//   2nd start (the index files of the work directory are gone: the profile update of the first
//   start asked for a reorganisation): a project opened from the explorer, the balance of a
//   drawing with its four pages, its workbook and its printout; the catalogue window through
//   every tab of three records of different kinds and "Zeichnen"; "Extras >
//   Datenreorganisation", which ends the program.
//   3rd start: the catalogue again, the memory information, "Datei > Beenden".
//
// Each start must end by itself with the last step, show no box nobody asked for, write no error
// into the log and leave no process behind (the simulated AutoCAD, the bus).
#include "demo_home.h"

#include "test_support.h"
#include "xlsxreader.h"

#include "platform/text/cp1252.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <csignal>

#include <unistd.h>

namespace orbi::test {
namespace {

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_home.prepare());
        ASSERT_TRUE(m_home.installScriptedProgram());
        // The desktop's opener: notes what it was asked to open.
        ASSERT_TRUE(writeHostFile(m_home.path(QStringLiteral("bin/xdg-open")),
                                  "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/opened.txt\"\nexit 0\n"));
        QFile::setPermissions(m_home.path(QStringLiteral("bin/xdg-open")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString dbk(const QString& rel) const { return m_home.path(QStringLiteral("demo/DBK/") + rel); }

    struct Start {
        int exitCode = -1;
        QStringList walk;    // the walker's log
        QStringList boxes;   // "kind|title|text|answer"
        QStringList errors;  // what went wrong besides
    };

    // One start of the program: the steps of the walk and the answers of the boxes ("title\tanswer").
    Start start(int number, const QStringList& steps, const QStringList& answers)
    {
        Start s;
        const QString tag = QStringLiteral("%1").arg(number);
        const QString walk = m_home.path(QStringLiteral("walk") + tag + QStringLiteral(".txt"));
        const QString walkLog = m_home.path(QStringLiteral("walklog") + tag + QStringLiteral(".txt"));
        const QString script = m_home.path(QStringLiteral("answers") + tag + QStringLiteral(".txt"));
        const QString journal = m_home.path(QStringLiteral("boxes") + tag + QStringLiteral(".txt"));
        writeHostFile(walk, steps.join(QLatin1Char('\n')).toUtf8() + '\n');
        writeHostFile(script, answers.join(QLatin1Char('\n')).toUtf8() + '\n');
        const qsizetype logBefore = logLines().size();

        // Every process of this start carries the mark, so none can hide afterwards.
        const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QProcessEnvironment env = m_home.environment();
        env.insert(QStringLiteral("PATH"), m_home.path(QStringLiteral("bin:")) + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("ORBI_UI_WALK"), walk);
        env.insert(QStringLiteral("ORBI_UI_WALK_LOG"), walkLog);
        env.insert(QStringLiteral("ORBI_UI_SCRIPT"), script);
        env.insert(QStringLiteral("ORBI_UI_JOURNAL"), journal);
        env.insert(QStringLiteral("ORBI_ROAD_MARK"), mark);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dbk(QString()));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), dbk(QStringLiteral("opnt14"))});
        if (!p.waitForStarted(30000)) {
            s.errors << QStringLiteral("the program did not start");
            return s;
        }
        if (!p.waitForFinished(240000)) {
            s.errors << QStringLiteral("the program did not end");
            p.kill();
            p.waitForFinished(10000);
        } else if (p.exitStatus() == QProcess::NormalExit) {
            s.exitCode = p.exitCode();
        }
        const QString output = QString::fromLocal8Bit(p.readAll());
        if (s.exitCode != 0)
            s.errors << QStringLiteral("exit code %1, output:\n%2").arg(s.exitCode).arg(output);

        s.walk = QString::fromUtf8(readHostFile(walkLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : QString::fromUtf8(readHostFile(journal)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            s.boxes << line.split(QLatin1Char('\t')).join(QLatin1Char('|'));
        for (const QString& line : logLines().mid(logBefore))
            if (line.contains(QStringLiteral("Fehler"), Qt::CaseInsensitive) || line.contains(QStringLiteral("Ausnahme")))
                s.errors << QStringLiteral("log: ") + line;
        const QStringList left = processesMarked(mark);
        if (!left.isEmpty())
            s.errors << QStringLiteral("left behind: ") + left.join(QStringLiteral(", "));
        return s;
    }

    // The processes that carry the mark in their environment, after a grace time for their end;
    // they are ended here so that none outlives the test.
    static QStringList processesMarked(const QString& mark)
    {
        const QByteArray needle = "ORBI_ROAD_MARK=" + mark.toLatin1();
        QStringList found;
        QElapsedTimer clock;
        clock.start();
        do {
            found.clear();
            QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
            while (it.hasNext()) {
                const QString dir = it.next();
                bool isPid = false;
                const int pid = QFileInfo(dir).fileName().toInt(&isPid);
                if (!isPid || pid == QCoreApplication::applicationPid())
                    continue;
                const QByteArray environ = readHostFile(dir + QStringLiteral("/environ"));
                if (!environ.split('\0').contains(needle))
                    continue;
                const QByteArray cmd = readHostFile(dir + QStringLiteral("/cmdline")).replace('\0', ' ').trimmed();
                if (cmd.isEmpty())
                    continue; // a zombie on its way out
                found << QStringLiteral("%1 %2").arg(pid).arg(QString::fromLocal8Bit(cmd));
            }
            if (found.isEmpty())
                break;
            QThread::msleep(200);
        } while (clock.elapsed() < 15000);
        for (const QString& f : found)
            ::kill(f.section(QLatin1Char(' '), 0, 0).toInt(), SIGKILL);
        return found;
    }

    // The log lines of the installation (all starts), without their stamps.
    QStringList logLines() const
    {
        QStringList out;
        const QDir dir(dbk(QString()));
        for (const QString& name : dir.entryList({QStringLiteral("*.LOG")}, QDir::Files)) {
            const QString text = text::decodeTextFile(readHostFile(dir.filePath(name))).text;
            for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                out << line.trimmed();
        }
        return out;
    }

    // Fails the test with everything known of a start that went wrong.
    static void expectClean(const Start& s, const QStringList& expectedBoxes)
    {
        EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(s.walk.value(s.walk.size() - 1), QStringLiteral("DONE")) << s.walk.join(QLatin1Char('\n')).toStdString();
        QStringList shown;
        for (const QString& b : s.boxes)
            if (b.startsWith(QStringLiteral("message box|")))
                shown << b.section(QLatin1Char('|'), 1, 1);
        EXPECT_EQ(shown.join(QLatin1Char('|')), expectedBoxes.join(QLatin1Char('|')))
            << s.boxes.join(QLatin1Char('\n')).toStdString();
    }

    DemoHome m_home;
};

TEST_F(RoadTest, ThreeStartsOfTheDemo)
{
    // 1. The first start asks to extend AutoCAD's support path; then the planner quits.
    const Start first = start(1,
                              {QStringLiteral("wait\tMYSHELLWINDOW"), QStringLiteral("wait\tPROJEKTEXPLORER"),
                               QStringLiteral("menu\tDatei\tBeenden")},
                              {QStringLiteral("AutoCAD Support-Pfad\t1")});
    expectClean(first, {QStringLiteral("AutoCAD Support-Pfad")});
    ASSERT_TRUE(QFile::exists(dbk(QStringLiteral("REORG.TXT"))));

    // 2. The second start erases the index files; the project, its balance and the catalogue.
    const QString pdf = m_home.path(QStringLiteral("Flächenbilanz.pdf"));
    const QStringList catalogueRecord = {QStringLiteral("each-tab\tWDTAOBJVERW"), QStringLiteral("click\tWDTAOBJVERW\tZeichnen")};
    QStringList walk = {
        QStringLiteral("wait\tPROJEKTEXPLORER"),
        QStringLiteral("dclick-item\tPROJEKTEXPLORER/PROJLISTVIEW\tBebauungsplan Am Mühlbach"),
        QStringLiteral("wait\tWDTAPM"),
        QStringLiteral("tab\tWDTAPM\tZeichnungen"),
        QStringLiteral("select-item\tWDTAPM\tVORENTWURF.DWG"),
        QStringLiteral("click\tWDTAPM\tBilanz"),
        QStringLiteral("wait\tWDTAFLBIL"),
        QStringLiteral("tabs\tWDTAFLBIL\tSchematische Darstellung Flächen|Tabelle Flächen|Tabelle Linien|Tabelle Mengen"),
        QStringLiteral("click\tWDTAFLBIL\tExcel2000"),
        QStringLiteral("print-pdf\t") + pdf,
        QStringLiteral("click\tWDTAFLBIL\tDrucken..."),
        QStringLiteral("close\tWDTAFLBIL"),
        QStringLiteral("gone\tWDTAFLBIL"),
        QStringLiteral("menu\tObjektverwaltung\tAktuelles Profil bearbeiten"),
        QStringLiteral("wait\tWDTAOBJVERW"),
    };
    for (const char* record : {"01103", "03400", "04152"}) // an area, a line, a point
        walk << QStringLiteral("select-item\tWDTAOBJVERW\t") + QLatin1String(record) << catalogueRecord;
    walk << QStringLiteral("close\tWDTAOBJVERW") << QStringLiteral("gone\tWDTAOBJVERW")
         << QStringLiteral("menu\tExtras\tDatenreorganisation");
    const Start second = start(2, walk, {QStringLiteral("Datenreorganisation\t6"), QStringLiteral("Datenreorganisation\t1")});
    expectClean(second, {QStringLiteral("Datenreorganisation"), QStringLiteral("Datenreorganisation")});
    // The workbook the desktop was asked to open, with a sheet per page.
    const QStringList opened = QString::fromUtf8(readHostFile(m_home.path(QStringLiteral("opened.txt"))))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(opened.size(), 1);
    const XlsxBook book = readXlsx(QUrl(opened.first()).isLocalFile() ? QUrl(opened.first()).toLocalFile() : opened.first());
    EXPECT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    EXPECT_EQ(book.sheets.size(), 4) << book.sheetNames().join(QLatin1Char(',')).toStdString();
    // The printout of the schema page.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("PLANGEBIET GESAMT"))) << printed.toStdString();

    // 3. The third start after the reorganisation: the catalogue builds its index again.
    const Start third = start(3,
                              {QStringLiteral("wait\tPROJEKTEXPLORER"),
                               QStringLiteral("menu\tObjektverwaltung\tAktuelles Profil bearbeiten"),
                               QStringLiteral("wait\tWDTAOBJVERW"), QStringLiteral("select-item\tWDTAOBJVERW\t01103"),
                               QStringLiteral("each-tab\tWDTAOBJVERW"), QStringLiteral("close\tWDTAOBJVERW"),
                               QStringLiteral("gone\tWDTAOBJVERW"),
                               QStringLiteral("menu\tHilfe\tTechnische Informationen\tSpeicherinformationen"),
                               QStringLiteral("menu\tDatei\tBeenden")},
                              {QStringLiteral("Speicherinformationen\t1")});
    expectClean(third, {QStringLiteral("Speicherinformationen")});
    EXPECT_FALSE(QFile::exists(dbk(QStringLiteral("REORG.TXT"))));
    // The build number carries the date of the running program's file (the drawing side's ARX
    // module is not part of the demo).
    const QString build = QStringLiteral("(interner Build: 15.000.")
        + QFileInfo(dbk(QStringLiteral("opnt14"))).lastModified().date().toString(QStringLiteral("ddMMyyyy"))
        + QLatin1Char(')');
    EXPECT_TRUE(third.boxes.join(QLatin1Char('\n')).contains(build)) << third.boxes.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace orbi::test
