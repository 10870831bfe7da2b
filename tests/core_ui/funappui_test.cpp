// The window half of the start-up globals and the shared functions: the edit-field globals, the
// Topobase password prompt, the menu look-up, control and dialog helpers, the shell logo.
#include "core_fixture.h"

#include "core/funApp.h"
#include "core/services.h"
#include "core_ui/fun_AllgemeinUi.h"
#include "core_ui/funAppUi.h"
#include "core_ui/myshelllogo.h"
#include "maker/globals_store.h"
#include "platform/registry/registry.h"
#include "platform/ui/testing/ScriptedResponder.h"

#include <QAction>
#include <QDialog>
#include <QFont>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

using namespace orbi;
using orbi::test::CoreTest;

namespace {

// Covers the window-side helpers one by one, mostly on bare Qt widgets; the font test alone needs
// the private installation, since it goes through the ini file and the registry. There the order
// matters: the registry value is written first, INITGLOBALS then reads it and fills the global
// store, and DESTROYGLOBALS empties the store before the next round so that no font is carried
// over. The password test answers its dialogs from a script instead of a user.
TEST_F(CoreTest, EditFontIsPublishedOnlyForTwoAndThree)
{
    const QString key = QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi\\Extras");
    // Taken before the window services are installed and held to the end of the test, so that the
    // service table returns to its earlier state.
    auto windows = core::services().preserved();
    core::INSTALLCOREWINDOWSERVICES();
    // The ini font is present in every round, so a missing EDITFONT below is due to the registry
    // value alone.
    writeIni("[Fonts]\r\nEditFont=DejaVu Sans,14\r\n");
    for (const char* value : {"1", "", "4"}) {
        registry::writeString(registry::Hive::CurrentUser, key, "Allgemein-EditFont", QString::fromUtf8(value));
        core::INITGLOBALS();
        EXPECT_FALSE(maker::HasGlobal("EDITFONT")) << value;
        EXPECT_TRUE(maker::GetGlobal("GOBRUSHFOCUS").isValid());
        EXPECT_TRUE(maker::GetGlobal("GOBRUSHNOTFOCUS").isValid());
        core::DESTROYGLOBALS();
    }
    // Value 2 gives the fixed Courier font even though the ini file names another; value 3 takes
    // family and size from "DejaVu Sans,14".
    registry::writeString(registry::Hive::CurrentUser, key, "Allgemein-EditFont", "2");
    core::INITGLOBALS();
    EXPECT_EQ(maker::GetGlobal("EDITFONT").value<QFont>().family(), QStringLiteral("Courier"));
    core::DESTROYGLOBALS();
    registry::writeString(registry::Hive::CurrentUser, key, "Allgemein-EditFont", "3");
    core::INITGLOBALS();
    const QFont fromIni = maker::GetGlobal("EDITFONT").value<QFont>();
    EXPECT_EQ(fromIni.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(fromIni.pointSize(), 14);
}

TEST(CoreTopobase, PasswordIsAskedEachTimeAndNeverKept)
{
    ui::TestResponder ui;
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), QStringLiteral("geheim")}},
                    QStringLiteral("PB_OK"));
    EXPECT_EQ(core::GETTBPASSWORT(), QStringLiteral("geheim"));
    // Cancelling must discard the typed "anders" and must not fall back to the "geheim" of the
    // first call.
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), QStringLiteral("anders")}},
                    QStringLiteral("PB_ABBRUCH"));
    EXPECT_EQ(core::GETTBPASSWORT(), QString());
    EXPECT_EQ(ui.journal(ui::InteractionKind::Dialog).size(), 2);
}

TEST(CoreAllgemein, MenuGetIdFindsTheFirstItemWithTheEventName)
{
    QMenu menu;
    const auto add = [](QMenu* m, const char* event, unsigned id) {
        QAction* a = m->addAction(QString::fromUtf8(event));
        a->setProperty("eventName", QString::fromUtf8(event));
        a->setProperty("commandId", id);
        return a;
    };
    add(&menu, "DATEIPROJEKTEXPLORER", 5001);
    menu.addSeparator();
    QMenu* sub = menu.addMenu(QStringLiteral("&Extras"));
    add(sub, "EXTRASOBJEKTVERWALTUNG", 5056);
    add(&menu, "AUSIS", 5099);
    add(&menu, "AUSIS", 6000);
    // This item has no eventName property: it is found by its object name, and its id comes from
    // the action's data.
    QAction* byName = menu.addAction(QStringLiteral("x"));
    byName->setObjectName(QStringLiteral("HILFE"));
    byName->setData(7000u);

    EXPECT_EQ(core::MENUGETID(&menu, QStringLiteral("AUSIS")), 5099u);
    EXPECT_EQ(core::MENUGETID(&menu, QStringLiteral("ausis")), 5099u);
    EXPECT_EQ(core::MENUGETID(&menu, QStringLiteral("EXTRASOBJEKTVERWALTUNG")), 5056u);
    EXPECT_EQ(core::MENUGETID(&menu, QStringLiteral("HILFE")), 7000u);
    EXPECT_EQ(core::MENUGETID(&menu, QStringLiteral("GIBTESNICHT")), 0u);
    // The separator and the submenu entry carry no event name, so an empty search must not match
    // them.
    EXPECT_EQ(core::MENUGETID(&menu, QString()), 0u);
    EXPECT_EQ(core::MENUGETID(static_cast<QWidget*>(nullptr), QStringLiteral("AUSIS")), 0u);
}

TEST(CoreAllgemein, IsEnabledIsTheControlsOwnState)
{
    QWidget page;
    auto* inner = new QPushButton(&page);
    auto* off = new QPushButton(&page);
    off->setEnabled(false);
    EXPECT_TRUE(core::ISENABLED(inner));
    EXPECT_FALSE(core::ISENABLED(off));
    // Qt's isEnabled() is now false for the inner button as well, so the helper has to look at the
    // button's own setting.
    page.setEnabled(false); // the parent's state is not the control's
    EXPECT_TRUE(core::ISENABLED(inner));
    EXPECT_FALSE(core::ISENABLED(nullptr));
}

TEST(CoreAllgemein, CenterPlacesAWideDialogAtANegativeX)
{
    QDialog dialog;
    const QRect desk = QGuiApplication::primaryScreen()->geometry();
    dialog.resize(desk.width() + 201, 100);
    core::CENTER(&dialog);
    // The shift rounds down where a division would round towards zero. With the screen at x 0 and
    // no window frame the difference is -201, which gives -101 instead of -100.
    EXPECT_EQ(dialog.frameGeometry().x(), (desk.x() + desk.width() - dialog.frameGeometry().width()) >> 1);
    EXPECT_LT(dialog.frameGeometry().x(), 0);
    EXPECT_EQ(dialog.frameGeometry().x(), -101); // halves towards minus infinity
    EXPECT_EQ(dialog.size(), QSize(desk.width() + 201, 100));
}

TEST(CoreAllgemein, ShellLogoLoadsItsResource)
{
    core::MYSHELLLOGO logo;
    EXPECT_FALSE(logo.isNull());
    EXPECT_GT(logo.width(), 0);
}

} // namespace
