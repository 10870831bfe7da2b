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
#include <QStyledItemDelegate>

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

TEST(MdiTest, AFormWithOneListFollowsItsMaximisedWindow)
{
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(1000, 700);
    main.show();
    DialogResource r;
    r.name = QStringLiteral("PROFILE");
    r.w = 200;
    r.h = 120;
    r.controls = {
        {100, ControlKind::StaticText, QStringLiteral("FT_TITEL"), QStringLiteral("Profile:"), 5, 5, 100, 10},
        {101, ControlKind::ListBox, QStringLiteral("LST"), QString(), 5, 18, 130, 80},
        {102, ControlKind::PushButton, QStringLiteral("PBNEU"), QStringLiteral("&Neu"), 140, 18, 50, 12},
        {103, ControlKind::StaticText, QStringLiteral("FTINFO"), QStringLiteral("Info"), 5, 102, 130, 12},
    };
    auto* form = new FormWindow(nullptr, r);
    QMdiSubWindow* sub = form->showIn(area);
    QApplication::processEvents();
    const QRect list = form->control(QStringLiteral("LST"))->geometry();
    const QRect button = form->control(QStringLiteral("PBNEU"))->geometry();
    const QRect info = form->control(QStringLiteral("FTINFO"))->geometry();
    const QRect title = form->control(QStringLiteral("FT_TITEL"))->geometry();
    const QSize designed = form->size();

    sub->showMaximized();
    QApplication::processEvents();
    const int dw = form->width() - designed.width();
    const int dh = form->height() - designed.height();
    ASSERT_GT(dw, 100);
    ASSERT_GT(dh, 100);
    EXPECT_EQ(form->control(QStringLiteral("LST"))->geometry(), list.adjusted(0, 0, dw, dh));
    EXPECT_EQ(form->control(QStringLiteral("PBNEU"))->geometry(), button.translated(dw, 0));
    EXPECT_EQ(form->control(QStringLiteral("FTINFO"))->geometry(), info.translated(0, dh));
    EXPECT_EQ(form->control(QStringLiteral("FT_TITEL"))->geometry(), title);

    // restored: the layout as designed
    sub->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(form->control(QStringLiteral("LST"))->geometry(), list);
    EXPECT_EQ(form->control(QStringLiteral("PBNEU"))->geometry(), button);
}

TEST(MdiTest, AListColumnIsNeverNarrowerThanItsCaption)
{
    ListView list;
    const int code = list.addColumn(QStringLiteral("CODE"), QStringLiteral("Schlüssel"), 3);
    list.addColumn(QStringLiteral("NAME"), QStringLiteral("Bezeichnung"), 30);
    EXPECT_GE(list.columnWidth(code), list.header()->sectionSizeHint(code));
    EXPECT_GE(list.columnWidth(code), list.fontMetrics().horizontalAdvance(QStringLiteral("Schlüssel")));
}

TEST(MdiTest, AColumnForFiveCharactersShowsAFiveDigitCodeWhole)
{
    ListView list;
    const int code = list.addColumn(QStringLiteral("CODE"), QString(), 5);
    auto* item = new QTreeWidgetItem(&list);
    item->setText(code, QStringLiteral("01100"));
    list.resize(400, 200);
    list.show();
    QApplication::processEvents();
    // What the view draws in the cell: elided when the column is too narrow.
    const QRect cell = list.visualItemRect(item);
    const int textRoom = list.columnWidth(code) - 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
    EXPECT_GE(textRoom, list.fontMetrics().horizontalAdvance(QStringLiteral("01100"))) << cell.width();
}

TEST(MdiTest, TablePaddingShowsNoDotsAndEveryRowSizesItsColumn)
{
    ListView list;
    const int code = list.addColumn(QStringLiteral("CODE"), QStringLiteral("Schlüssel"), 5);
    const int name = list.addColumn(QStringLiteral("NAME"), QStringLiteral("Bezeichnung"), 10);
    list.resize(400, 120);
    list.show();
    // a code padded to its field's width, as the table stores it; the stored text stays
    list.addRow({QStringLiteral("01103     "), QStringLiteral("Allgemeine Wohngebiete") + QString(60, QLatin1Char(' '))});
    for (int i = 0; i < 200; ++i)
        list.addRow({QStringLiteral("09000"), QStringLiteral("Grün")});
    // the widest designation far below what the view shows
    list.addRow({QStringLiteral("06100"), QStringLiteral("Straßenverkehrsflächen besonderer Zweckbestimmung")});
    QApplication::processEvents();
    list.autoSize();
    EXPECT_EQ(list.rowTexts(0).first(), QStringLiteral("01103     "));
    auto* delegate = qobject_cast<QStyledItemDelegate*>(list.itemDelegate());
    ASSERT_TRUE(delegate);
    const QString shown = delegate->displayText(list.rowTexts(0).first(), QLocale());
    EXPECT_EQ(shown, QStringLiteral("01103"));
    // sized to what shows, not to the padding
    EXPECT_LT(list.columnWidth(name), list.fontMetrics().horizontalAdvance(list.rowTexts(0).at(1)));
    EXPECT_GE(list.columnWidth(name),
              list.fontMetrics().horizontalAdvance(QStringLiteral("Straßenverkehrsflächen besonderer Zweckbestimmung")));
    EXPECT_GE(list.columnWidth(code), list.header()->sectionSizeHint(code));
}

TEST(MdiTest, FileSizesCarryTheirUnit)
{
    const QList<QPair<qint64, QString>> cases = {
        {0, "0 Bytes"},          {1023, "1023 Bytes"},      {1024, "1,0 KB"},
        {7457, "7,3 KB"},        {102297, "99,9 KB"},       {102350, "100 KB"},
        {751616, "734 KB"},      {1258291, "1,2 MB"},       {5368709120LL, "5,0 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(fileSizeText(bytes), text) << bytes;
}

} // namespace
