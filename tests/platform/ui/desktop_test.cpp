// The desktop's opener and programs started beside the program: nothing waits for them, and a
// start that fails is told afterwards.
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/uicore/desktop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace orbi;
using namespace std::chrono_literals;

namespace {

// Runs the event loop until the condition holds or the time has passed.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class DesktopTest : public ::testing::Test {
protected:
    // A stand-in for xdg-open: writes its arguments, one a line, beside itself and exits with
    // the code given.
    QString opener(int exitCode)
    {
        const QString path = m_dir.filePath(QStringLiteral("opener-%1").arg(exitCode));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n")
                    .arg(m_dir.filePath(QStringLiteral("arguments")))
                    .arg(exitCode)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString arguments() const
    {
        QFile f(m_dir.filePath(QStringLiteral("arguments")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir m_dir;
};

TEST_F(DesktopTest, AStartThatFailsIsToldAndOneThatWorksIsNot)
{
    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
        QString reason; // empty: no failure
    };
    const QList<Case> cases = {
        {"a program that is not there", m_dir.filePath(QStringLiteral("fehlt")), {},
         QStringLiteral("Das Programm fehlt lässt sich nicht starten.")},
        {"a program that gives up", QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")},
         QStringLiteral("Das Programm sh wurde mit dem Fehlercode 3 beendet.")},
        {"a program that crashes", QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")},
         QStringLiteral("Das Programm sh ist abgestürzt.")},
        {"a program that works", QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QString> told;
        ui::startWatched(c.program, c.arguments, {}, [&](const QString& reason) { told = reason; });
        // the outcome arrives through the event loop; a program that works tells nothing
        waitFor([&] { return told.has_value(); }, c.reason.isEmpty() ? 1s : 10s);
        EXPECT_EQ(told.value_or(QString()), c.reason);
    }
}

TEST_F(DesktopTest, NothingWaitsForTheProgramAndALateFailureIsTheUsersAffair)
{
    std::optional<QString> told;
    QElapsedTimer t;
    t.start();
    ui::startWatched(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1; exit 2")}, {},
                     [&](const QString& reason) { told = reason; });
    EXPECT_LT(t.elapsed(), 500);
    ASSERT_TRUE(waitFor([&] { return told.has_value(); }));

    // watched for 100 ms only: its failure after a second is not told
    told.reset();
    bool ended = false;
    ui::startWatched(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1; exit 2")}, {},
                     [&](const QString& reason) { told = reason; }, 100ms);
    ui::startWatched(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1.5; exit 1")}, {},
                     [&](const QString&) { ended = true; });
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_FALSE(told.has_value());
}

// The address reaches the opener as one argument, as it is; a file the opener fails on is named
// in a warning box.
TEST_F(DesktopTest, TheOpenerGetsTheAddressAsItIsAndAFailureNamesTheFile)
{
    auto program = ui::desktopOpenerProgram().scoped(opener(0));
    const QString file = m_dir.filePath(QStringLiteral("Bilanz; \"A\" $(x).xlsx"));
    bool failed = false;
    ui::openOnDesktop(QUrl::fromLocalFile(file), [&] { failed = true; });
    ASSERT_TRUE(waitFor([&] { return !arguments().isEmpty(); }));
    EXPECT_EQ(arguments(), file + QLatin1Char('\n'));

    QFile::remove(m_dir.filePath(QStringLiteral("arguments")));
    const QUrl page(QStringLiteral("https://www.example.org/a b?x=1&y=2"));
    ui::openOnDesktop(page, [&] { failed = true; });
    ASSERT_TRUE(waitFor([&] { return !arguments().isEmpty(); }));
    EXPECT_EQ(arguments(), page.toString(QUrl::FullyEncoded) + QLatin1Char('\n'));
    QCoreApplication::processEvents();
    EXPECT_FALSE(failed);

    // no program for the file: the box names it as the user knows it
    auto refusing = ui::desktopOpenerProgram().scoped(opener(3));
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Datei öffnen"),
                     QStringLiteral("Ich konnte die Datei\r\nC:\\PLAN\\TEXTE\\A.DOC\r\nnicht öffnen.\r\n"
                                    "Auf diesem Rechner ist kein Programm eingerichtet, das sie öffnet."));
    ui::openFileOnDesktop(file, QStringLiteral("C:\\PLAN\\TEXTE\\A.DOC"), QStringLiteral("Datei öffnen"));
    EXPECT_TRUE(waitFor([&] { return ui.journal(ui::InteractionKind::MessageBox).size() == 1; }));
}

TEST_F(DesktopTest, AReplacedOpenerDecidesAndAnEmptyAddressFailsAtOnce)
{
    QList<QUrl> asked;
    auto replaced = ui::desktopOpener().scoped([&](const QUrl& url, std::function<void(bool)> opened) {
        asked << url;
        opened(url.scheme() == QLatin1String("https"));
    });
    int failures = 0;
    ui::openOnDesktop(QUrl(QStringLiteral("https://example.org")), [&] { ++failures; });
    ui::openOnDesktop(QUrl(QStringLiteral("mailto:hilfe@example.org")), [&] { ++failures; });
    ui::openOnDesktop(QUrl(), [&] { ++failures; });
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(failures, 2);
}

} // namespace
