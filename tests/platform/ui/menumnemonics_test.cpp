// Alt and a menu's letter open that menu from inside an MDI child window whose controls carry
// the same letter; the nearer menu bar wins; letters no menu has stay with the controls.
#include "platform/ui/menumnemonics.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

using orbi::test::pressKey;

namespace {

class MenuMnemonicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main.setMenuBar(new QMenuBar);
        datei = main.menuBar()->addMenu(QStringLiteral("&Datei"));
        datei->addAction(QStringLiteral("&Projektexplorer"));
        extras = main.menuBar()->addMenu(QStringLiteral("&Extras"));
        extras->addAction(QStringLiteral("&Voreinstellungen"));
        auto* area = new QMdiArea;
        main.setCentralWidget(area);
        main.resize(800, 600);

        // A child window whose controls carry the menus' letters, and one of their own.
        child = new QWidget;
        auto* layout = new QVBoxLayout(child);
        details = new QRadioButton(QStringLiteral("&Details"));
        settings = new QPushButton(QStringLiteral("&Einstellungen.."));
        other = new QPushButton(QStringLiteral("&Kopieren..."));
        auto* label = new QLabel(QStringLiteral("&Datei:"));
        edit = new QLineEdit;
        label->setBuddy(edit);
        for (QWidget* w : {static_cast<QWidget*>(details), static_cast<QWidget*>(settings), static_cast<QWidget*>(other),
                           static_cast<QWidget*>(label), static_cast<QWidget*>(edit)})
            layout->addWidget(w);
        area->addSubWindow(child)->show();
        orbi::ui::giveMenusTheirMnemonics(&main);
        main.show();
        QApplication::setActiveWindow(&main);
        QApplication::processEvents();
        details->setFocus();
    }
    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    static QWidget* openMenu() { return QApplication::activePopupWidget(); }
    // Closes the menu; the window is active again, as the desktop makes it when a menu goes.
    void closeMenu()
    {
        if (QWidget* popup = openMenu())
            popup->close();
        for (int i = 0; i < 50 && QApplication::focusWidget() != details; ++i) {
            QApplication::setActiveWindow(&main);
            details->setFocus();
            QApplication::processEvents();
        }
    }

    QMainWindow main;
    QMenu* datei = nullptr;
    QMenu* extras = nullptr;
    QWidget* child = nullptr;
    QRadioButton* details = nullptr;
    QPushButton* settings = nullptr;
    QPushButton* other = nullptr;
    QLineEdit* edit = nullptr;
};

TEST_F(MenuMnemonicsTest, TheMenuOpensAtTheFirstPressEveryTime)
{
    ASSERT_EQ(QApplication::activeWindow(), &main);
    for (int round = 0; round < 3; ++round) {
        details->setFocus();
        pressKey(&main, Qt::Key_D, Qt::AltModifier);
        EXPECT_EQ(openMenu(), datei) << round;
        // the first item is marked, as a menu opened from the keyboard has it
        EXPECT_EQ(datei->activeAction(), datei->actions().first()) << round;
        closeMenu();
        pressKey(&main, Qt::Key_E, Qt::AltModifier);
        EXPECT_EQ(openMenu(), extras) << round;
        closeMenu();
        EXPECT_FALSE(settings->isDown());
    }
}

TEST_F(MenuMnemonicsTest, LettersNoMenuHasStayWithTheControls)
{
    bool clicked = false;
    QObject::connect(other, &QPushButton::clicked, [&] { clicked = true; });
    pressKey(&main, Qt::Key_K, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(openMenu(), nullptr);
    // the button's own click (animated) comes after a moment
    for (int i = 0; i < 50 && !clicked; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    EXPECT_TRUE(clicked);
}

TEST_F(MenuMnemonicsTest, AChildWindowsOwnMenuBarComesBeforeTheFrames)
{
    auto* own = new QMenuBar(child);
    QMenu* ownDatei = own->addMenu(QStringLiteral("&Datei"));
    ownDatei->addAction(QStringLiteral("&Schliessen"));
    child->layout()->setMenuBar(own);
    own->show();
    QApplication::processEvents();
    details->setFocus();
    pressKey(&main, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(openMenu(), ownDatei);
    closeMenu();
    // the frame's other menus still open from the child window
    details->setFocus();
    pressKey(&main, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(openMenu(), extras);
}

} // namespace
