// What the planner sees while the program waits for a lock another workstation holds: the status
// line names the file and the time, the pointer is the wait cursor and the windows repaint, with
// their views showing what they had read (their table is in the middle of the waiting
// operation); afterwards the status line is clear, the pointer as before and the views read
// again.
#include "core_ui/lockwait.h"

#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/serversource.h"
#include "core/services.h"
#include "platform/ui/recordmodel.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QWindow>

#include <functional>
#include <thread>
#include <utility>

using namespace orbi;

namespace {

// Records kept in memory that count the reads made while the views' reads are held.
class CountingServer : public core::MemoryServer {
public:
    using core::MemoryServer::MemoryServer;
    QVariant fieldGet(const QString& name) const override
    {
        ++(ui::HeldReads::now() ? heldReads : reads);
        return core::MemoryServer::fieldGet(name);
    }
    bool goTo(int recordNumber) override
    {
        if (ui::HeldReads::now())
            ++heldReads;
        return core::MemoryServer::goTo(recordNumber);
    }
    mutable int heldReads = 0;
    mutable int reads = 0;
};

// Counts the expose events of a window (what the platform sends when the window was uncovered).
class ExposeWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose)
            ++exposes;
        return false;
    }
    int exposes = 0;
};

// Counts the paints of a view and the pointer shown at each.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor)
                ++waitCursorPaints;
        }
        return false;
    }
    int paints = 0;
    int waitCursorPaints = 0;
};

class LockWaitFeedbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("PROJEKTE.CDX"));
        m_holder.create(m_path);
        m_holder.writeAt(0, "x", 1);
        m_holder.flush();
        m_waiter.open(m_path, xbase::File::Mode::ReadWrite);
        xbase::setLockWaitObserver(core::SHOWLOCKWAIT);
    }
    void TearDown() override
    {
        xbase::setLockWaitObserver({});
        xbase::setLockWaitLimit(xbase::kDefaultLockWait);
    }

    // The waiter waits for the lock the holder keeps, until the bound.
    void waitInVain(int boundMs)
    {
        ASSERT_TRUE(m_holder.lockRange(0x7FFFFFFE, 1, true));
        xbase::setLockWaitLimit(std::chrono::milliseconds(boundMs));
        EXPECT_THROW(m_waiter.lockRange(0x7FFFFFFE, 1, true, true), xbase::Error);
        m_holder.unlockRange(0x7FFFFFFE, 1);
    }

    QTemporaryDir m_dir;
    QString m_path;
    xbase::File m_holder;
    xbase::File m_waiter;
};

TEST_F(LockWaitFeedbackTest, TheStatusLineTheCursorAndTheWindowsShowTheWaitAndTheViewsReadNothingMeanwhile)
{
    QStringList texts;
    auto status = core::services().patched([&](core::Services& s) { s.statusText = [&](const QString& t) { texts << t; }; });
    CountingServer server({{QStringLiteral("NAME"), QStringLiteral("Name"), QLatin1Char('C'), 20, 0, {}}});
    for (int i = 1; i <= 40; ++i)
        server.addRecord({QStringLiteral("Projekt %1").arg(i)});
    ui::RecordTableModel model(&server);
    QTableView view;
    view.setModel(&model);
    view.resize(300, 400);
    view.show();
    PaintWatch watch;
    view.viewport()->installEventFilter(&watch);
    QApplication::processEvents();
    ASSERT_FALSE(model.data(model.index(0, 0)).toString().isEmpty());
    // The texts read so far are forgotten: a paint during the wait would have to read them.
    model.reload();
    const int paintsBefore = watch.paints;
    server.reads = 0;

    waitInVain(1600);

    const QString shown = core::SHOWNFILENAME(m_path);
    ASSERT_GE(texts.size(), 2) << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(texts.first().startsWith(QStringLiteral("Ich warte auf einen anderen Arbeitsplatz: Die Datei ") + shown
                                         + QStringLiteral(" ist dort gesperrt (seit 1 s)")))
        << texts.first().toStdString();
    EXPECT_EQ(texts.last(), QString());
    EXPECT_GT(watch.paints, paintsBefore);
    EXPECT_GT(watch.waitCursorPaints, 0);
    EXPECT_EQ(server.heldReads, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Once the events run again, the view paints anew and reads what it left out.
    const int paintsAtEnd = watch.paints;
    QApplication::processEvents();
    EXPECT_GT(watch.paints, paintsAtEnd);
    EXPECT_GT(server.reads, 0);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Projekt 1"));
}

// A wait for one record's lock (the program's patient record locks, the counter's record) says
// that record of the file is held, by what it is where the caller knows it, else by its number;
// a wait for the file's lock names the file. Afterwards the thread waits for no record.
TEST_F(LockWaitFeedbackTest, AWaitForARecordsLockNamesTheRecordNotTheFile)
{
    QStringList texts;
    auto status = core::services().patched([&](core::Services& s) { s.statusText = [&](const QString& t) { texts << t; }; });
    const QString shown = core::SHOWNFILENAME(m_path);
    const struct {
        xbase::WaitedRecord record;
        QString held;
    } cases[] = {
        {{}, QStringLiteral("Die Datei ") + shown},
        {{7, {}}, QStringLiteral("Der Datensatz 7 der Datei ") + shown},
        {{2, QStringLiteral("der Zähler für die Objektprofile")},
         QStringLiteral("Der Zähler für die Objektprofile (ein Datensatz der Datei ") + shown + QLatin1Char(')')},
    };
    for (const auto& c : cases) {
        texts.clear();
        EXPECT_FALSE(xbase::retryLock([] { return false; }, QDeadlineTimer(1300), m_path, {}, c.record));
        ASSERT_GE(texts.size(), 2) << c.held.toStdString();
        EXPECT_EQ(texts.first(), QStringLiteral("Ich warte auf einen anderen Arbeitsplatz: ") + c.held
                                     + QStringLiteral(" ist dort gesperrt (seit 1 s) ..."));
        EXPECT_EQ(texts.last(), QString());
        EXPECT_EQ(xbase::waitedRecord().recno, 0u);
    }
    // In a narrow line the record's number stays beside the file's name.
    EXPECT_EQ(core::LOCKWAITTEXT(QStringLiteral("C:\\PLANUNG\\DBK\\AUTOINC.DBF"), std::chrono::seconds(4),
                                 [](const QString& t) { return t.size() <= 40; }, {2, QStringLiteral("der Zähler")}),
              QStringLiteral("AUTOINC.DBF, Datensatz 2 gesperrt (seit 4 s)"));
}

// A window laid over the program and taken away while it waits: the platform's expose that says
// so waits with the events, so each time the wait is told every shown window is exposed whole
// (it puts on the screen what it painted, painting first what asked for it: here the status
// line). A window that is in the middle of its own paint (the wait began there) finishes it
// first; a hidden window is left alone.
TEST_F(LockWaitFeedbackTest, EveryShownWindowIsExposedWholeEachTimeTheWaitIsTold)
{
    QWidget window;
    window.resize(400, 300);
    auto* status = new QLabel(&window);
    status->setGeometry(0, 280, 400, 20);
    auto* list = new QTableView(&window);
    list->setGeometry(0, 0, 400, 280);
    PaintWatch statusPaints;
    status->installEventFilter(&statusPaints);
    QWidget hidden;
    hidden.resize(100, 100);
    window.show();
    hidden.show();
    QApplication::processEvents();
    hidden.hide();
    ExposeWatch shown, away;
    window.windowHandle()->installEventFilter(&shown);
    hidden.windowHandle()->installEventFilter(&away);

    int told = 0;
    auto services = core::services().patched([&](core::Services& s) {
        s.statusText = [&](const QString& t) {
            if (!t.isEmpty())
                ++told;
            status->setText(t);
        };
    });
    const int paintsBefore = statusPaints.paints;
    waitInVain(1600);

    ASSERT_GE(told, 2);
    EXPECT_EQ(shown.exposes, told);
    EXPECT_EQ(away.exposes, 0);
    // The status line painted its text meanwhile.
    EXPECT_GT(statusPaints.paints, paintsBefore);

    // The wait began in the middle of the window's paint: no expose reaches it meanwhile.
    QWidget painter;
    painter.resize(200, 100);
    class WaitingPaint : public QWidget {
    public:
        using QWidget::QWidget;
        std::function<void()> work;
    protected:
        void paintEvent(QPaintEvent*) override
        {
            if (auto w = std::exchange(work, {}))
                w();
        }
    };
    auto* waiting = new WaitingPaint(&painter);
    waiting->resize(200, 100);
    painter.show();
    QApplication::processEvents();
    ExposeWatch inPaint;
    painter.windowHandle()->installEventFilter(&inPaint);
    shown.exposes = told = 0;
    waiting->work = [&] { waitInVain(1300); };
    waiting->repaint();
    ASSERT_GE(told, 1);
    EXPECT_EQ(inPaint.exposes, 0);
    EXPECT_EQ(shown.exposes, told);
}

// A wait of another thread (a worker of the engine) shows nothing: the windows are the GUI
// thread's.
TEST_F(LockWaitFeedbackTest, AWaitOfAnotherThreadShowsNothing)
{
    QStringList texts;
    auto status = core::services().patched([&](core::Services& s) { s.statusText = [&](const QString& t) { texts << t; }; });
    std::thread worker([&] { waitInVain(1300); });
    worker.join();
    EXPECT_EQ(texts, QStringList());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
