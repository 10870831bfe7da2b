// The catalogue window uses the room its frame gives it: a larger window widens the tree and the
// pages and keeps the buttons at its edges; a smaller one scrolls instead of cutting controls off.
#include "catwin_fixture.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTreeWidgetItemIterator>

using namespace catwin_test;

TEST_F(CatalogueWindowTest, TheTreeAndThePagesGrowWithTheWindowAndASmallWindowScrolls)
{
    auto* area = new QMdiArea;
    owner->setCentralWidget(area);
    owner->resize(1920, 1080); // a maximised main window on a common screen
    owner->show();
    open({row("04000", "Einrichtungen und Anlagen zur Versorgung mit Gütern und Dienstleistungen des öffentlichen Bereichs"),
          row("04100", "Gemeinbedarf", 1)});
    QMdiSubWindow* frame = window->showIn(area);
    ASSERT_TRUE(frame);
    QApplication::processEvents();
    const QSize design = window->size();
    const int treeWidth = tree()->width();
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("SCROLLINGFORM"));
    ASSERT_TRUE(scroll);
    QWidget* quit = window->control(QStringLiteral("PBABBRUCH"));
    QTabBar* tabs = window->TABOBJVERW()->tabBar();
    const auto inside = [&](QWidget* w) {
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        return window->rect().contains(r);
    };

    const struct {
        const char* how;
        std::function<void()> size;
        bool grown;
        bool scrolls;
    } cases[] = {
        {"maximised", [&] { frame->showMaximized(); }, true, false},
        {"restored", [&] { frame->showNormal(); }, false, false},
        {"tiled small", [&] { frame->resize(design.width() / 2 + 40, design.height() / 2 + 40); }, false, true},
        {"maximised again", [&] { frame->showMaximized(); }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.size();
        QApplication::processEvents();
        EXPECT_EQ(tree()->width() > treeWidth + 50, c.grown);
        EXPECT_EQ(scroll->horizontalScrollBar()->isVisible() || scroll->verticalScrollBar()->isVisible(), c.scrolls);
        EXPECT_GT(window->TABOBJVERW()->geometry().left(), tree()->geometry().right());
        if (!c.scrolls) {
            // Nothing is cut off, and the buttons stand at the window's right and bottom edges.
            EXPECT_TRUE(inside(quit));
            EXPECT_TRUE(inside(window->TABOBJVERW()));
            EXPECT_LT(window->width() - (quit->mapTo(window, QPoint(0, 0)).x() + quit->width()), 40);
            EXPECT_LT(window->height() - (quit->mapTo(window, QPoint(0, 0)).y() + quit->height()), 40);
        }
        if (c.grown) {
            // Every tab shows: no scroll arrows.
            EXPECT_LE(tabs->tabRect(tabs->count() - 1).right(), tabs->width());
        }
    }
}

// On a common laptop screen the tab row cannot show every tab even in a maximised window; the
// tree still takes its share of the room, so a group's designation shows whole, and gives it
// back when the window is restored.
TEST_F(CatalogueWindowTest, TheTreeGrowsWithTheWindowAlsoWhereTheTabRowStaysShort)
{
    auto* area = new QMdiArea;
    owner->setCentralWidget(area);
    owner->resize(1280, 800);
    owner->show();
    open({row("03000", "Bauweise, Baulinien, Baugrenzen"), row("03100", "Bauweise", 1), row("03200", "Baulinien", 2)});
    QMdiSubWindow* frame = window->showIn(area);
    ASSERT_TRUE(frame);
    QApplication::processEvents();
    const int designTree = tree()->width();
    const int designWindow = window->width();
    QTreeWidgetItem* group = nullptr;
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        if ((*it)->text(0).startsWith(QLatin1String("03000")))
            group = *it;
    ASSERT_TRUE(group);
    const auto shownWhole = [&] {
        const QRect item = tree()->visualItemRect(group);
        const int text = tree()->fontMetrics().horizontalAdvance(group->text(0));
        return item.left() + text + 24 <= tree()->viewport()->width(); // the icon stands before the text
    };
    ASSERT_FALSE(shownWhole()) << "the designation fits the design's tree: the case shows nothing";

    frame->showMaximized();
    QApplication::processEvents();
    QTabBar* tabs = window->TABOBJVERW()->tabBar();
    ASSERT_GT(tabs->tabRect(tabs->count() - 1).right(), tabs->width()) << "the tab row shows whole: a wider case";
    EXPECT_GE(tree()->width() - designTree, (window->width() - designWindow) / 4 - 2);
    EXPECT_TRUE(shownWhole());

    frame->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(tree()->width(), designTree);
    EXPECT_FALSE(shownWhole());
}
