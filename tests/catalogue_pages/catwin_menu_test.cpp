// The catalogue window from the main window's menu command, inside the main window's MDI area.
// The main window's header comes before GoogleTest's, whose TEST macro would hide its method.
#include "shell/myshell.h"

#include "catwin_fixture.h"

#include "catalogue/standardTable.h"
#include "core/errorsystem.h"
#include "core/oleerror.h"
#include "platform/ui/classregistry.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>

using namespace catwin_test;

TEST_F(CatalogueWindowTest, TheMenuCommandOpensTheWindowAndItsCloseBoxEndsIt)
{
    catalogue::INSTALLSTANDARDTABLEWRITER();
    QString error;
    ASSERT_TRUE(catalogue::WRITEDEMOCATALOGUE(dir.path() + QStringLiteral("/DBK"), nullptr, &error))
        << error.toStdString();
    REGISTERCATALOGUEWINDOW();
    ui::TestResponder ui;
    shell::MYSHELLWINDOW main;
    main.show();
    main.EXTRASOBJEKTVERWALTUNG();
    window = main.findChild<WDTAOBJVERW*>();
    ASSERT_TRUE(window);
    auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(window->OWNER(), &main);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Objektverwaltung [Standard]"));
    EXPECT_FALSE(main.SHELLPROGBAR()->isVisible());
    EXPECT_TRUE(main.statusBar()->currentMessage().startsWith(QStringLiteral("Ich habe ")));
    EXPECT_NE(main.cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(window->tickRunning());

    // The close box of the sub-window ends the window: table closed, window gone.
    sub->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

// The profile's table open alone at another workstation: the lock box is the one box, naming the
// file (no start box that sends the planner to AutoCAD), no window stays, and once the table is
// free the same command opens the window.
TEST_F(CatalogueWindowTest, ATableOpenAloneElsewhereIsOneBoxAndTheNextTryOpensTheWindow)
{
    catalogue::INSTALLSTANDARDTABLEWRITER();
    QString error;
    ASSERT_TRUE(catalogue::WRITEDEMOCATALOGUE(dir.path() + QStringLiteral("/DBK"), nullptr, &error))
        << error.toStdString();
    REGISTERCATALOGUEWINDOW();
    // The table classes report to the program's error handler, as in the program.
    m_overrides.set(maker::MYSERVER::errorHandler(), &core::RAISETABLEERROR);
    const core::ErrorHandler previous = core::setErrorHandler(&core::STANDARDERRORHANDLER);
    const std::optional<QString> table = vfs::toHost(maker::GetCurrentProfile(true));
    ASSERT_TRUE(table);
    shell::MYSHELLWINDOW main;
    main.show();
    {
        auto alone = xbase::Table::open(*table, {false, false, xbase::Driver::DBFCDX, true});
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Datei gesperrt"),
                         QStringLiteral("Der Vorgang wurde abgebrochen.\r\nDie Tabelle ist an einem anderen Arbeitsplatz "
                                        "exklusiv geöffnet.\r\nDatei: ")
                             + core::SHOWNFILENAME(*table));
        main.EXTRASOBJEKTVERWALTUNG();
        EXPECT_FALSE(main.findChild<WDTAOBJVERW*>());
    }
    {
        ui::TestResponder ui;
        main.EXTRASOBJEKTVERWALTUNG();
        window = main.findChild<WDTAOBJVERW*>();
        EXPECT_TRUE(window);
    }
    core::setErrorHandler(previous);
}
