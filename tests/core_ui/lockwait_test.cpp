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
#include <QTableView>
#include <QTemporaryDir>

#include <thread>

using namespace orbi;

namespace {

// Records kept in memory that count the reads made while the views' reads are held.
class CountingServer : public core::MemoryServer {
public:
    using core::MemoryServer::MemoryServer;
    QVariant fieldGet(const QString& name) const override
    {
        if (ui::HeldReads::now())
            ++heldReads;
        return core::MemoryServer::fieldGet(name);
    }
    bool goTo(int recordNumber) override
    {
        if (ui::HeldReads::now())
            ++heldReads;
        return core::MemoryServer::goTo(recordNumber);
    }
    mutable int heldReads = 0;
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
    // Once the events run again, the view reads what it left out.
    QApplication::processEvents();
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Projekt 1"));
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
