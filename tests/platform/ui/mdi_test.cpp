// Windows in the main window's MDI area and dialogs over their owners behave as a planner expects:
// a window opened while another is maximised is a framed window of its own size, restoring or
// cascading never shrinks a window to a sliver, a dialog opens centred on its owner, and a list's
// columns are never narrower than their captions.
#include "platform/ui/dialogbase.h"
#include "platform/ui/dialogresource.h"
#include "platform/ui/formwindow.h"
#include "platform/ui/listview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

using namespace orbi::ui;

namespace {

QMdiSubWindow* openForm(QMdiArea* area, const QString& title, QSize size)
{
    auto* form = new FormWindow(nullptr);
    form->setWindowTitle(title);
    form->resize(size);
    return form->showIn(area);
}

TEST(MdiTest, WindowsKeepTheirFrameAndSizeWhateverTheOthersDo)
{
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(1000, 700);
    main.show();
    QMdiSubWindow* first = openForm(area, QStringLiteral("Projekt"), {400, 300});
    first->showMaximized();
    QApplication::processEvents();

    // opened while the other is maximised: framed, normal, of its form's size
    QMdiSubWindow* second = openForm(area, QStringLiteral("Objektprofile"), {300, 200});
    QApplication::processEvents();
    EXPECT_FALSE(second->isMaximized());
    EXPECT_GE(second->widget()->size().width(), 300);
    EXPECT_GE(second->widget()->size().height(), 200);

    // maximised and restored: back to its size, not a sliver
    second->showMaximized();
    QApplication::processEvents();
    second->showNormal();
    QApplication::processEvents();
    EXPECT_GE(second->widget()->width(), 300);
    EXPECT_GE(second->widget()->height(), 200);

    // cascaded: every window keeps a usable size and stays visible
    area->cascadeSubWindows();
    QApplication::processEvents();
    for (QMdiSubWindow* sub : area->subWindowList()) {
        EXPECT_TRUE(sub->isVisible()) << sub->windowTitle().toStdString();
        EXPECT_GE(sub->widget()->width(), 300) << sub->windowTitle().toStdString();
        EXPECT_GE(sub->widget()->height(), 200) << sub->windowTitle().toStdString();
    }
}

TEST(MdiTest, ADialogOpensCentredOnItsOwner)
{
    QMainWindow owner;
    owner.setGeometry(100, 100, 900, 600);
    owner.show();
    DialogResource r;
    r.name = QStringLiteral("WDLGTEST");
    r.caption = QStringLiteral("Test");
    r.x = 0;
    r.y = 0;
    r.w = 100;
    r.h = 60;
    DialogBase dialog(&owner, r, false);
    dialog.SHOW();
    QApplication::processEvents();
    const QPoint centre = dialog.frameGeometry().center();
    EXPECT_LE((centre - owner.frameGeometry().center()).manhattanLength(), 4);
}

TEST(MdiTest, AListColumnIsNeverNarrowerThanItsCaption)
{
    ListView list;
    const int code = list.addColumn(QStringLiteral("CODE"), QStringLiteral("Schlüssel"), 3);
    list.addColumn(QStringLiteral("NAME"), QStringLiteral("Bezeichnung"), 30);
    EXPECT_GE(list.columnWidth(code), list.header()->sectionSizeHint(code));
    EXPECT_GE(list.columnWidth(code), list.fontMetrics().horizontalAdvance(QStringLiteral("Schlüssel")));
}

} // namespace
