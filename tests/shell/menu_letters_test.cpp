// Every menu of the main window opens by its Alt letter from every window inside it, whatever
// letters the window's own controls carry ("&Details", "&Einstellungen..", "E&xportieren...").
// A table window with a menu of its own opens its own menu where both have the letter.
#include "projects_fixture.h"

#include "catalogue/standardTable.h"
#include "catalogue_pages/wdtaobjprof.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "projects/pm_tab.h"
#include "projects/projektexplorer.h"
#include "projects/tab_zeichn.h"
#include "shell/stddatawindow.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMenuBar>

namespace orbi::test {
namespace {

class MenuLettersTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        shell::REGISTERDRAWINGSPAGE();
        shell::REGISTERFILEPAGES();
        catalogue_pages::REGISTERPROFILEMANAGER();
        catalogue_pages::REGISTERCATALOGUEWINDOW();
        QString error;
        ASSERT_TRUE(catalogue::WRITEDEMOCATALOGUE(host("PLANUNG/DBK"), nullptr, &error)) << error.toStdString();
        addProject(QStringLiteral("Nord"));
        QApplication::setActiveWindow(main.get());
    }

    // The main window's menus by their letters.
    QList<QPair<QChar, QMenu*>> mainMenus() const
    {
        QList<QPair<QChar, QMenu*>> menus;
        for (QAction* a : main->menuBar()->actions()) {
            const int amp = int(a->text().indexOf(QLatin1Char('&')));
            if (a->menu() && amp >= 0)
                menus.append({a->text().at(amp + 1).toUpper(), a->menu()});
        }
        return menus;
    }

    // Puts the focus on a control of the window: the first that carries a letter of the main
    // menu (the case the toolkit gets wrong), else the first that takes the focus.
    QWidget* focusInside(QWidget* window)
    {
        QWidget* chosen = nullptr;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
                continue;
            auto* b = qobject_cast<QAbstractButton*>(w);
            const QString text = b ? b->text() : QString();
            const int amp = int(text.indexOf(QLatin1Char('&')));
            const bool clashes = amp >= 0 && amp + 1 < text.size()
                                 && QStringLiteral("DOGEFH").contains(text.at(amp + 1).toUpper());
            if (clashes) {
                chosen = w;
                break;
            }
            if (!chosen)
                chosen = w;
        }
        focusOn(chosen);
        return chosen;
    }
    void focusOn(QWidget* w)
    {
        for (int i = 0; i < 50 && w && QApplication::focusWidget() != w; ++i) {
            QApplication::setActiveWindow(main.get());
            w->setFocus();
            QCoreApplication::processEvents();
        }
    }
    static void closeMenus()
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QCoreApplication::processEvents();
    }

    // Presses Alt and each menu's letter from a control of the window; the menus that did not
    // open (with the control that had the focus).
    QStringList unreachableFrom(QWidget* window, const QMap<QChar, QMenu*>& own = {})
    {
        QStringList missing;
        // Each letter twice in a row, as after a menu left with Escape: the toolkit takes turns
        // among the holders of one letter.
        for (const auto& [letter, menu] : mainMenus()) {
            for (int round = 0; round < 2; ++round) {
                QWidget* control = focusInside(window);
                if (!control)
                    return {QStringLiteral("no control takes the focus")};
                pressKey(main.get(), Qt::Key_A + (letter.unicode() - 'A'), Qt::AltModifier);
                QMenu* expected = own.value(letter, menu);
                if (QApplication::activePopupWidget() != expected)
                    missing << QStringLiteral("%1 (focus on %2)").arg(expected->title(), control->objectName());
                closeMenus();
            }
        }
        return missing;
    }

    // The window in front of the MDI area.
    QWidget* activeWindow() const
    {
        QMdiSubWindow* sub = main->mdiArea()->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }
};

TEST_F(MenuLettersTest, EveryMenuOpensFromEveryWindow)
{
    ui::TestResponder ui(false);
    ASSERT_EQ(mainMenus().size(), 6);

    main->DATEIPROJEKTEXPLORER();
    ASSERT_TRUE(main->projectChooser());
    EXPECT_EQ(unreachableFrom(main->projectChooser()), QStringList()) << "project explorer";

    // The project window on each kind of page: information, drawings (with "&Details"), a file page.
    for (const QString& page : {QStringLiteral("TAB_INFO"), QStringLiteral("Zeichnungen"), QStringLiteral("Raster")}) {
        main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"), page, QString());
        shell::WDTAPM* w = windowOf(QStringLiteral("Nord"));
        ASSERT_TRUE(w);
        w->TAB_PROJEKTE()->SELECTTAB(page.toUpper());
        QCoreApplication::processEvents();
        QWidget* shown = w->TAB_PROJEKTE()->currentWidget();
        ASSERT_TRUE(shown) << page.toStdString();
        EXPECT_EQ(unreachableFrom(shown), QStringList()) << page.toStdString();
    }

    // The profile manager ("&Einstellungen..", "E&xportieren...") and the catalogue window.
    main->OBJEKTPROFILE();
    QWidget* profiles = activeWindow();
    ASSERT_TRUE(qobject_cast<catalogue_pages::WDTAOBJEKTPROFIL*>(profiles));
    EXPECT_EQ(unreachableFrom(profiles), QStringList()) << "Objektprofile verwalten";
    main->EXTRASOBJEKTVERWALTUNG();
    QWidget* catalogue = activeWindow();
    ASSERT_TRUE(qobject_cast<catalogue_pages::WDTAOBJVERW*>(catalogue));
    EXPECT_EQ(unreachableFrom(catalogue), QStringList()) << "Objektverwaltung";

    // A table window with its own menu: its own "&Datei" and "&Grafik", the main window's others.
    shell::STDDATAWINDOW* table = main->NEWDATAWINDOW(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE.DBF"), true);
    ASSERT_TRUE(table);
    QCoreApplication::processEvents();
    QMap<QChar, QMenu*> own;
    for (QAction* a : table->findChild<QMenuBar*>()->actions())
        if (a->text() == QStringLiteral("&Datei") || a->text() == QStringLiteral("&Grafik"))
            own.insert(a->text().at(1), a->menu());
    ASSERT_EQ(own.size(), 2);
    EXPECT_EQ(unreachableFrom(table, own), QStringList()) << "table window";
}

} // namespace
} // namespace orbi::test
