// Two planners on one installation: the real program twice, each with a home of its own (its
// drive C:) and a session bus of its own, on one demo installation made by the demo tool, a
// walker and a box script in place of each person, offscreen.
//
//   A's first start: the support-path question, "Datei > Beenden".
//   A's second start creates "Parallel" with the wizard (its folders lie in A's home) and keeps its
//   window open. Meanwhile B starts: its explorer finds the drawings folder missing but asks
//   nothing, since the project is not B's; B deletes the project deliberately with "Projekt
//   löschen". Then A saves a changed description: refused with a box, the page shows the record
//   again, which keeps what it held and stays deleted. A types another description and runs
//   "Extras > Datenreorganisation"; to the window's question whether to save it, "Ja": the same
//   refusal, and the program ends all the same.
#include "demo_home.h"

#include "test_support.h"

#include "core/funApp.h"
#include "platform/xbase/table.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <unistd.h>

namespace orbi::test {
namespace {

class TwoWorkstationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_a.isValid() && m_b.isValid());
        ASSERT_TRUE(m_a.prepare());
        ASSERT_TRUE(m_a.installScriptedProgram());
    }

    QString dbk(const QString& rel) const { return m_a.path(QStringLiteral("demo/DBK/") + rel); }

    // One start of the installation's program for a home: its walk and its box answers
    // ("title TAB answer"); the files of the start are named after the tag.
    struct Start {
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        QString walkLog, journal;
        QStringList walk() const { return lines(walkLog); }
        // "title|text|answer" of every message box
        QStringList boxes() const
        {
            QStringList out;
            for (const QString& line : lines(journal))
                if (line.startsWith(QStringLiteral("message box\t")))
                    out << line.section(QLatin1Char('\t'), 1).replace(QLatin1Char('\t'), QLatin1Char('|'));
            return out;
        }
        QStringList titles() const
        {
            QStringList out;
            for (const QString& b : boxes())
                out << b.section(QLatin1Char('|'), 0, 0);
            return out;
        }
        // Waits for the end; the exit code (-1 when it did not end by itself).
        int finish()
        {
            if (!process->waitForFinished(120000)) {
                process->kill();
                process->waitForFinished(10000);
                return -1;
            }
            return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        }
    };

    static QStringList lines(const QString& file)
    {
        return QString::fromUtf8(readHostFile(file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    Start launch(const DemoHome& home, const QString& tag, const QStringList& steps, const QStringList& answers)
    {
        Start s;
        const QString walk = home.path(QStringLiteral("walk") + tag + QStringLiteral(".txt"));
        const QString script = home.path(QStringLiteral("answers") + tag + QStringLiteral(".txt"));
        s.walkLog = home.path(QStringLiteral("walklog") + tag + QStringLiteral(".txt"));
        s.journal = home.path(QStringLiteral("boxes") + tag + QStringLiteral(".txt"));
        writeHostFile(walk, steps.join(QLatin1Char('\n')).toUtf8() + '\n');
        writeHostFile(script, answers.join(QLatin1Char('\n')).toUtf8() + '\n');
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("ORBI_UI_WALK"), walk);
        env.insert(QStringLiteral("ORBI_UI_WALK_LOG"), s.walkLog);
        env.insert(QStringLiteral("ORBI_UI_SCRIPT"), script);
        env.insert(QStringLiteral("ORBI_UI_JOURNAL"), s.journal);
        s.process->setProcessEnvironment(env);
        s.process->setWorkingDirectory(dbk(QString()));
        s.process->setProcessChannelMode(QProcess::MergedChannels);
        s.process->start(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), dbk(QStringLiteral("opnt14"))});
        EXPECT_TRUE(s.process->waitForStarted(30000));
        return s;
    }

    static void expectDone(Start& s)
    {
        const int code = s.finish();
        EXPECT_EQ(code, 0) << s.process->readAll().toStdString();
        EXPECT_EQ(s.walk().value(s.walk().size() - 1), QStringLiteral("DONE")) << s.walk().join(QLatin1Char('\n')).toStdString();
    }

    // The project record of that name, deleted or not: "deleted|INFO|ERZEUGER".
    QString projectRecord(const QString& name) const
    {
        xbase::OpenOptions o;
        o.readOnly = true;
        const std::unique_ptr<xbase::Table> t = xbase::Table::open(dbk(QStringLiteral("PROJEKTE.DBF")), o);
        t->setOrder(0);
        const bool hide = xbase::Table::hideDeleted();
        xbase::Table::setHideDeleted(false);
        QString found;
        for (t->goTop(); !t->eof() && found.isEmpty(); t->skip(1))
            if (t->fieldGet(u"P_NAME").toString().trimmed() == name)
                found = (t->deleted() ? QStringLiteral("gelöscht|") : QStringLiteral("da|"))
                    + t->fieldGet(u"INFO").toString() + QLatin1Char('|') + t->fieldGet(u"ERZEUGER").toString().trimmed();
        xbase::Table::setHideDeleted(hide);
        return found;
    }

    DemoHome m_a;
    DemoHome m_b;
};

TEST_F(TwoWorkstationsTest, NeitherDeletesTheOthersProjectAndASaveIntoADeletedProjectIsRefusedWithoutHoldingTheEnd)
{
    // A's first start: the installation's own first-start work is done before the two overlap.
    Start first = launch(m_a, QStringLiteral("1"), {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tBeenden")},
                         {QStringLiteral("AutoCAD Support-Pfad\t1")});
    expectDone(first);

    // A creates "Parallel" and keeps its window open until B is done.
    const QString bDone = m_b.path(QStringLiteral("fertig"));
    QStringList walkA = {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("menu\tDatei\tProjekt neu"),
                         QStringLiteral("wait\tWDTAPROJEKTNEU"), QStringLiteral("type\tWDTAPROJEKTNEU/SLE_NEU\tParallel")};
    for (int page = 1; page < 8; ++page)
        walkA << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_WEITER");
    walkA << QStringLiteral("click\tWDTAPROJEKTNEU\tPB_FERTIG") << QStringLiteral("wait\tParallel")
          << QStringLiteral("wait-file\t") + bDone << QStringLiteral("type\tParallel/INFO\tGeänderte Beschreibung")
          << QStringLiteral("click\tParallel\tPB_CHANGEINFO") << QStringLiteral("text\tParallel/INFO\t")
          << QStringLiteral("type\tParallel/INFO\tNoch einmal geändert")
          << QStringLiteral("menu\tExtras\tDatenreorganisation");
    Start a = launch(m_a, QStringLiteral("2"), walkA,
                     {QStringLiteral("Projektinformationen\t1"), QStringLiteral("Datenreorganisation\t6"),
                      QStringLiteral("Datenreorganisation\t1"), QStringLiteral("Projektinformationen\t6"),
                      QStringLiteral("Projektinformationen\t1")});
    const QString opened = QStringLiteral("ok %1 wait\tParallel").arg(walkA.indexOf(QStringLiteral("wait\tParallel")) + 1);
    for (QDeadlineTimer until(120000); !a.walk().contains(opened);) {
        ASSERT_FALSE(until.hasExpired()) << a.walk().join(QLatin1Char('\n')).toStdString();
        ASSERT_NE(a.process->state(), QProcess::NotRunning) << a.process->readAll().toStdString();
        QThread::msleep(100);
    }
    EXPECT_EQ(projectRecord(QStringLiteral("Parallel")),
              QStringLiteral("da||") + core::WORKSTATIONOF(core::COMPUTERNAME(), m_a.home()));

    // B: the explorer asks nothing about A's project (its folder is in A's home); B deletes it
    // deliberately.
    Start b = launch(m_b, QStringLiteral("1"),
                     {QStringLiteral("wait\tPROJEKTEXPLORER"), QStringLiteral("dialog"),
                      QStringLiteral("menu\tDatei\tProjekt löschen"), QStringLiteral("wait\tWDLGPROJEKTLOESCHEN"),
                      QStringLiteral("select-item\tWDLGPROJEKTLOESCHEN\tParallel"),
                      QStringLiteral("click\tWDLGPROJEKTLOESCHEN\tPB_OK"), QStringLiteral("gone\tWDLGPROJEKTLOESCHEN"),
                      QStringLiteral("menu\tDatei\tBeenden")},
                     {QStringLiteral("AutoCAD Support-Pfad\t1"), QStringLiteral("Projekt löschen\t6")});
    expectDone(b);
    EXPECT_EQ(b.titles(), (QStringList{"AutoCAD Support-Pfad", "Projekt löschen"})) << b.boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(projectRecord(QStringLiteral("Parallel")).startsWith(QStringLiteral("gelöscht||")));

    // A saves its description into the project B deleted: refused; then the reorganisation ends
    // the program, the window's save refused once more on the way.
    ASSERT_TRUE(writeHostFile(bDone, "B\n"));
    expectDone(a);
    const QString refused = QStringLiteral("Projektinformationen|Das Projekt >Parallel< wurde inzwischen an einem anderen "
                                           "Arbeitsplatz gelöscht!\\nIch habe die Änderungen nicht gespeichert.|1");
    EXPECT_EQ(a.titles(), (QStringList{"Projektinformationen", "Datenreorganisation", "Datenreorganisation",
                                       "Projektinformationen", "Projektinformationen"}))
        << a.boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(a.boxes().value(0), refused);
    EXPECT_EQ(a.boxes().value(3), QStringLiteral("Projektinformationen|Soll ich die geänderten Daten des Projektes "
                                                 ">Parallel< speichern?|6"));
    EXPECT_EQ(a.boxes().value(4), refused);
    EXPECT_EQ(projectRecord(QStringLiteral("Parallel")),
              QStringLiteral("gelöscht||") + core::WORKSTATIONOF(core::COMPUTERNAME(), m_a.home()));
}

} // namespace
} // namespace orbi::test
