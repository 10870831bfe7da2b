// The preview panel and the background sub-windows.
#include "shell/gesetze.h"
#include "shell/subwindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

using namespace orbi::shell;

namespace {

// The command is Q_INVOKABLE so that it can be run by name through the meta-object, which is all
// the panel can know of its owner. Q_OBJECT inside a .cpp needs the moc include at the end.
class DrawingsPage : public QWidget {
    Q_OBJECT
public:
    int edits = 0;
    Q_INVOKABLE void PB_BEARBEITEN() { ++edits; }
};

// The event goes straight to w and is handled before the call returns, so counters can be checked
// at once. No hit test takes place here, which is why the test asks childAt() separately.
void doubleClick(QWidget* w, const QPoint& pos)
{
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(PreviewPanel, ADoubleClickAnywhereRunsTheOwnersEditCommandOnce)
{
    DrawingsPage page;
    auto* panel = new WSDTA_VORSCHAU(&page);
    EXPECT_EQ(panel->FT_NOBITMAPTEXT(), QStringLiteral("Bitte Zeichnung auswählen!"));
    doubleClick(panel, QPoint(2, 2));
    // The counter adds up over the test, so a command that ran twice per double click would
    // already show 2 here.
    EXPECT_EQ(page.edits, 1);
    // The text takes no clicks of its own: a click on it lands on the panel.
    const QPoint onText = panel->FT_NOBITMAP()->geometry().center();
    EXPECT_EQ(panel->childAt(onText), nullptr);
    doubleClick(panel, onText);
    EXPECT_EQ(page.edits, 2);
}

TEST(PreviewPanel, AnEmptyTextLeavesThePanelBlankAndAnOwnerWithoutCommandGetsNothing)
{
    QWidget plain;
    auto* panel = new WSDTA_VORSCHAU(&plain);
    panel->setProperty("FT_NOBITMAPTEXT", QString());
    EXPECT_TRUE(panel->FT_NOBITMAP()->text().isEmpty());
    panel->MOUSEBUTTONDOUBLECLICK(); // only a warning on the console
}

TEST(BackgroundWindows, TheFrameHostsOneSubWindowWithItsHelpDisplay)
{
    WDTA_BMPSHELL_VO frame(nullptr);
    WSDTA_1* sub = frame.subWindow();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->parentWidget(), &frame);
    // The frame is never shown, so isVisible() would be false for its child in any case;
    // isHidden() still tells the two states apart.
    EXPECT_FALSE(sub->isHidden());
    EXPECT_EQ(sub->pos(), frame.control(QStringLiteral("FT_PLATZ"))->pos());
    ASSERT_NE(sub->helpDisplay(), nullptr);
    EXPECT_EQ(sub->helpDisplay()->helpFile(), QStringLiteral("aaa"));
}

} // namespace

#include "subwindows_test.moc"
