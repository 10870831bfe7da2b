#pragma once
// The installation of the project-manager tests: the shell's private installation with the
// start-up globals (INI file, log, counter table), the project table created by its check, the
// project manager's window classes registered, a main window and a scripted user.
#include "shell_app_fixture.h"

#include "shell/myshell.h"
#include "projects/pm.h"
#include "projects/pm_bilanz.h"

#include "core/dbzaehler.h"
#include "core/fun_ChkDB.h"
#include "core_ui/mytabcontrol.h"
#include "core/pm_DB_VO.h"
#include "maker/myserver.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/xbase/table.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include <memory>

namespace orbi::test {

class ProjectsTest : public ShellAppTest {
protected:
    void SetUp() override
    {
        ShellAppTest::SetUp();
        xbase::Table::setHideDeleted(true);
        core::INITGLOBALS();
        ASSERT_TRUE(core::CHKPROJEKTDB());
        shell::REGISTERPROJECTCLASSES();
        overrides().preserve(shell::projectServices());
        main = std::make_unique<shell::MYSHELLWINDOW>();
        main->resize(1000, 700);
        main->show();
    }

    void TearDown() override
    {
        if (main)
            main->closeChildWindows();
        main.reset();
        flush();
        ShellAppTest::TearDown();
    }

    // A file below the temporary drive C:.
    void touch(const char* rel, const QByteArray& bytes = "x") { ASSERT_TRUE(writeHostFile(host(rel), bytes)); }

    // The drawings directory of a test project.
    static QString drawingsOf(const QString& name) { return QStringLiteral("C:\\PROJEKTE\\") + name + QStringLiteral("\\CAD\\"); }

    // Appends a project record as the wizard writes it; its six directories exist unless told
    // otherwise. Returns the record number.
    int addProject(const QString& name, bool withDirectories = true, const QString& creator = core::WORKSTATION(),
                   const QString& info = QString(), const QDate& lastWrite = QDate(2020, 5, 4))
    {
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false);
        EXPECT_TRUE(t.USED());
        EXPECT_TRUE(t.APPEND());
        const QString base = QStringLiteral("C:\\PROJEKTE\\") + name + QLatin1Char('\\');
        t.FIELDPUT(QStringLiteral("P_NAME"), name);
        // Numbers from the counter table, as the wizard draws them.
        const qint64 number = core::NEWID(QStringLiteral("P_NR"));
        t.FIELDPUT(QStringLiteral("P_NR"), number > 0 ? number : ++m_number);
        const QList<QPair<const char*, const char*>> dirs = {{"Z_PFAD", "CAD"},      {"R_PFAD", "CAD"},
                                                             {"S_PFAD", "SACHDAT"},  {"T_PFAD", "TEXTE"},
                                                             {"K_PFAD", "TABELLEN"}, {"M_PFAD", "MULTIMEDIA"}};
        for (const auto& [field, sub] : dirs) {
            const QString dir = base + QString::fromLatin1(sub) + QLatin1Char('\\');
            t.FIELDPUT(QString::fromLatin1(field), dir);
            if (withDirectories)
                vfs::makePath(dir);
        }
        t.FIELDPUT(QStringLiteral("ERZEUGER"), creator);
        t.FIELDPUT(QStringLiteral("INFO"), info);
        t.FIELDPUT(QStringLiteral("LASTWRITE"), lastWrite);
        t.FIELDPUT(QStringLiteral("LASTTIME"), QStringLiteral("10:11:12"));
        EXPECT_TRUE(t.SAVERECORD());
        const int recno = t.RECNO();
        t.CLOSE();
        return recno;
    }

    // The names of the table's projects that are not deleted, in record order.
    QStringList storedProjects() const
    {
        QStringList names;
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, true);
        t.SETORDER(0);
        for (t.GOTOP(); !t.EOF_(); t.SKIP(1))
            if (!t.DELETED())
                names << t.FIELDGET(QStringLiteral("P_NAME")).toString().trimmed();
        return names;
    }

    // An export file in the table form, written as another installation writes it: a record per
    // map of field values.
    void writePed(const QString& virtualFile, const QList<QMap<QString, QVariant>>& records)
    {
        const QString h = vfs::toHost(virtualFile).value_or(QString());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(h).absolutePath()));
        xbase::Table::create(h, core::PROJEKTESTRUCTURE(), xbase::Driver::DBFCDX);
        xbase::OpenOptions o;
        o.shared = false;
        auto t = xbase::Table::open(h, o);
        int number = 500;
        for (const QMap<QString, QVariant>& r : records) {
            t->append();
            t->fieldPut(u"P_NR", ++number);
            for (auto it = r.begin(); it != r.end(); ++it)
                t->fieldPut(it.key(), it.value());
            t->commit();
        }
        t->close();
    }
    // The record of an exported project of another workstation.
    static QMap<QString, QVariant> project(const QString& name, const QString& drawings, const QString& info = QString())
    {
        return {{QStringLiteral("P_NAME"), name},
                {QStringLiteral("Z_PFAD"), drawings},
                {QStringLiteral("INFO"), info},
                {QStringLiteral("ERZEUGER"), QStringLiteral("PC-ANDERS")}};
    }

    static void setRecent(const QStringList& names) { shell::MYSHELLWINDOW::WRITERECENTPROJECTS(names); }
    static QStringList recent() { return shell::MYSHELLWINDOW::RECENTPROJECTS(); }

    // The project window registered for a project name (its caption).
    shell::WDTAPM* windowOf(const QString& caption) const
    {
        for (const auto& p : main->openProjectList())
            if (p.window && p.window->windowTitle() == caption)
                return qobject_cast<shell::WDTAPM*>(p.window.data());
        return nullptr;
    }
    // Closes a project window as the user does (its MDI frame).
    static void closeProjectWindow(QWidget* window)
    {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
            frame->close();
        else
            window->close();
        flush();
    }
    // Windows closed by the user go at the next turn of the event loop.
    static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    QString statusText() const { return main->statusBar()->currentMessage(); }

    std::unique_ptr<shell::MYSHELLWINDOW> main;
    int m_number = 1000;
};

} // namespace orbi::test
