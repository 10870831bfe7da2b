#pragma once
// Planners on one installation, for the tests of the whole program: the real program once per
// planner, each with a home of its own (its drive C:) and a session bus of its own, on one demo
// installation made by the demo tool (in A's home), a walker and a box script in place of each
// person, offscreen.
#include "demo_home.h"

#include "test_support.h"

#include "platform/xbase/table.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <memory>

namespace orbi::test {

class WorkstationsTest : public ::testing::Test {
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
        QString walkLog, journal, statusLog;
        QStringList walk() const { return lines(walkLog); }
        // The texts the status line showed, in order.
        QStringList statusTexts() const { return lines(statusLog); }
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

    // extra: variables of the start's environment besides the home's.
    Start launch(const DemoHome& home, const QString& tag, const QStringList& steps, const QStringList& answers,
                 const QProcessEnvironment& extra = {})
    {
        Start s;
        const QString walk = home.path(QStringLiteral("walk") + tag + QStringLiteral(".txt"));
        const QString script = home.path(QStringLiteral("answers") + tag + QStringLiteral(".txt"));
        s.walkLog = home.path(QStringLiteral("walklog") + tag + QStringLiteral(".txt"));
        s.journal = home.path(QStringLiteral("boxes") + tag + QStringLiteral(".txt"));
        s.statusLog = home.path(QStringLiteral("status") + tag + QStringLiteral(".txt"));
        writeHostFile(walk, steps.join(QLatin1Char('\n')).toUtf8() + '\n');
        writeHostFile(script, answers.join(QLatin1Char('\n')).toUtf8() + '\n');
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("ORBI_UI_WALK"), walk);
        env.insert(QStringLiteral("ORBI_UI_WALK_LOG"), s.walkLog);
        env.insert(QStringLiteral("ORBI_UI_SCRIPT"), script);
        env.insert(QStringLiteral("ORBI_UI_JOURNAL"), s.journal);
        env.insert(QStringLiteral("ORBI_UI_STATUS"), s.statusLog);
        env.insert(extra);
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

    // Waits until the walk of a start has carried out that step (the first one from `from` on).
    static void waitForStep(Start& s, const QStringList& walk, const QString& step, qsizetype from = 0)
    {
        const QString done = QStringLiteral("ok %1 ").arg(walk.indexOf(step, from) + 1) + step;
        for (QDeadlineTimer until(120000); !s.walk().contains(done);) {
            ASSERT_FALSE(until.hasExpired()) << s.walk().join(QLatin1Char('\n')).toStdString();
            ASSERT_NE(s.process->state(), QProcess::NotRunning) << s.process->readAll().toStdString();
            QThread::msleep(100);
        }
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

} // namespace orbi::test
