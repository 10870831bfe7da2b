// The record menu with its tool bar, and the road of its commands to the owning window.
#include "shell/activexenhancements.h"
#include "shell/standardshellmenu.h"
#include "shell/stddatawindow.h"

#include "core/fun_Allgemein.h"
#include "core_ui/fun_AllgemeinUi.h"
#include "core_ui/mydatawindow.h"
#include "core/serversource.h"

#include "platform/automation/dispatchobject.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/uicore/command.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

using namespace orbi;
using namespace orbi::shell;

namespace {

// An owner that records the commands it receives.
class RecordingWindow : public QWidget {
    Q_OBJECT
public:
    QStringList calls;
    // The methods are invokable so that the menu can find them by name at run time. Each name must
    // match an event name in kItems exactly; a renamed method would no longer be reached by its
    // item.
    Q_INVOKABLE void ENDWINDOW() { calls << "ENDWINDOW"; }
    Q_INVOKABLE void DS_NEU() { calls << "DS_NEU"; }
    Q_INVOKABLE void DS_DELETE() { calls << "DS_DELETE"; }
    Q_INVOKABLE void DS_COPY() { calls << "DS_COPY"; }
    Q_INVOKABLE void GOTOP() { calls << "GOTOP"; }
    Q_INVOKABLE void SKIPPREVIOUS() { calls << "SKIPPREVIOUS"; }
    Q_INVOKABLE void SKIPNEXT() { calls << "SKIPNEXT"; }
    Q_INVOKABLE void GOBOTTOM() { calls << "GOBOTTOM"; }
    Q_INVOKABLE void DDEOBJZEIG() { calls << "DDEOBJZEIG"; }
    Q_INVOKABLE void VIEWTABLE() { calls << "VIEWTABLE"; }
    Q_INVOKABLE void VIEWFORM() { calls << "VIEWFORM"; }
};

// An owner that wants every event name first.
class MenuCommandWindow : public QWidget {
    Q_OBJECT
public:
    QStringList events;
    // An owner with this one method gets the event name as its argument, instead of a call to a
    // method of that name.
    Q_INVOKABLE void MENUCOMMAND(const QString& eventName) { events << eventName; }
};

// The expected properties of one menu item. The texts are UTF-8 literals with umlauts and are
// therefore compared through fromUtf8.
struct ItemRow {
    int id;
    const char* caption;
    const char* event;
};

// The rows stand in menu order, which the first test relies on. The popups count as items too:
// 15203, 15205, 15214 and 15216 are the four entries of the menu bar, and RecordingWindow has no
// method for their events.
const ItemRow kItems[] = {
    {15203, "&Datei", "EVENT_NAME"},          {15204, "&Schliessen", "ENDWINDOW"},
    {15205, "Daten&satz", "_DATENSATZ"},      {15206, "&Neu", "DS_NEU"},
    {15207, "Löschen", "DS_DELETE"},          {15208, "&Kopieren", "DS_COPY"},
    {15210, "&Erster", "GOTOP"},              {15211, "&Vorheriger", "SKIPPREVIOUS"},
    {15212, "Nä&chster", "SKIPNEXT"},         {15213, "&Letzter", "GOBOTTOM"},
    {15214, "&Grafik", "_GRAFIK"},            {15215, "&Elemente anzeigen", "DDEOBJZEIG"},
    {15216, "&Anzeige", "_ANZEIGE"},          {15217, "&Tabelle", "VIEWTABLE"},
    {15218, "&Formular", "VIEWFORM"},
};

TEST(StandardShellMenu, HasTheItemsOfItsResourceInMenuOrder)
{
    RecordingWindow owner;
    STANDARDSHELLMENU menu(&owner);
    QList<int> ids;
    for (const ItemRow& r : kItems) {
        ids << r.id;
        QAction* a = menu.item(r.id);
        ASSERT_NE(a, nullptr) << r.id;
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption)) << r.id;
        EXPECT_EQ(menu.eventName(r.id), QString::fromUtf8(r.event)) << r.id;
        // The shared menu look-up finds every item by its event name.
        EXPECT_EQ(core::MENUGETID(menu.menuBar(), QString::fromUtf8(r.event)), unsigned(r.id)) << r.event;
    }
    // The ids gathered in table order must equal the menu's own list, so an extra, missing or
    // moved item fails here even if each look-up above succeeded.
    EXPECT_EQ(menu.itemIds(), ids);
    const QList<QAction*> popups = menu.menuBar()->actions();
    ASSERT_EQ(popups.size(), 4);
    // The second popup holds 15206, 15207 and 15208 at positions 0 to 2; the separator at position
    // 3 sets them apart from the moves that start with 15210.
    EXPECT_EQ(popups.at(1)->menu()->actions().at(3)->isSeparator(), true);
}

TEST(StandardShellMenu, ToolBarSendsTheItemsCommandsWithElementsLast)
{
    RecordingWindow owner;
    STANDARDSHELLMENU menu(&owner);
    // The order differs from the menu in one place: 15215 stands before 15217 there, but comes
    // last here. The popups have no buttons.
    EXPECT_EQ(menu.toolBarCommands(),
              (QList<int>{15204, 15206, 15207, 15208, 15210, 15211, 15212, 15213, 15217, 15218, 15215}));
    const QStringList tips = {"Datei beenden",
                              "Neuen Datensatz anlegen",
                              "Markierten Datensatz löschen",
                              "Copy",
                              "Zum ersten Datensatz springen",
                              "Zum vorherigen Datensatz springen",
                              "Zum nächsten Datensatz springen",
                              "Zum letzten Datensatz springen",
                              "Datei als Tabelle anzeigen",
                              "Eingabemaske anzeigen",
                              "Elemente in Zeichnung anzeigen"};
    // Counts buttons only. Separators are skipped without advancing it, so each tip is compared
    // with the button of the same rank.
    int i = 0;
    int separators = 0;
    for (QAction* a : menu.toolBar()->actions()) {
        if (a->isSeparator()) {
            ++separators;
            continue;
        }
        EXPECT_EQ(a->toolTip(), tips.at(i++));
        EXPECT_FALSE(a->icon().isNull());
    }
    EXPECT_EQ(separators, 3);

    // A button and its item run the same operation.
    for (int id : menu.toolBarCommands()) {
        owner.calls.clear();
        // The button goes first and the item second, so calls.at(0) is the button's doing and
        // calls.at(1) the item's.
        menu.toolButtons(id).first()->trigger();
        menu.item(id)->trigger();
        // ASSERT, not EXPECT: with fewer than two calls the at() below would read outside the
        // list.
        ASSERT_EQ(owner.calls.size(), 2) << id;
        EXPECT_EQ(owner.calls.at(0), owner.calls.at(1));
        EXPECT_EQ(owner.calls.at(0), menu.eventName(id));
    }
}

TEST(StandardShellMenu, ADisabledItemTakesItsButtonAlong)
{
    RecordingWindow owner;
    STANDARDSHELLMENU menu(&owner);
    // Only the item's id is given; the button must follow through its tie to the item, in both
    // directions.
    menu.DISABLEITEM(15207);
    EXPECT_FALSE(menu.toolButtons(15207).first()->isEnabled());
    menu.ENABLEITEM(15207);
    EXPECT_TRUE(menu.toolButtons(15207).first()->isEnabled());
}

TEST(StandardShellMenu, AnOwnerWithMenuCommandReceivesTheEventNames)
{
    MenuCommandWindow owner;
    STANDARDSHELLMENU menu(&owner);
    EXPECT_TRUE(menu.COMMAND(15217));
    EXPECT_TRUE(menu.COMMAND(15206));
    // An unknown id returns false and sends nothing, which the list of exactly two events below
    // confirms.
    EXPECT_FALSE(menu.COMMAND(4711));
    EXPECT_EQ(owner.events, (QStringList{"VIEWTABLE", "DS_NEU"}));
}

// An owner that notes the command in force when each event reaches it.
class CommandNotingWindow : public QWidget {
    Q_OBJECT
public:
    QStringList commands;
    // The command is read while the event is being handled, since it is in force only for that
    // time; reading it after trigger() would give an empty string.
    Q_INVOKABLE void MENUCOMMAND(const QString&) { commands << ui::currentCommand(); }
};

// What an item or its tool-bar button starts is a command named as the planner chose it (what a
// lock or an error meets in it is told in that name); after it none is in force, and an automation
// request is named after the request.
TEST(StandardShellMenu, AnItemOrItsButtonRunsAsACommandOfTheItemsName)
{
    CommandNotingWindow owner;
    STANDARDSHELLMENU menu(&owner);
    menu.item(STANDARDSHELLMENU::IDM_NEU)->trigger();
    menu.toolButtons(STANDARDSHELLMENU::IDM_NEU).first()->trigger();
    menu.item(15212)->trigger(); // "Nä&chster"
    // The name comes from the item's caption without its "&". The button also reports "Neu",
    // although its tool tip reads "Neuen Datensatz anlegen".
    EXPECT_EQ(owner.commands, (QStringList{"Neu", "Neu", "Nächster"}));
    EXPECT_EQ(ui::currentCommand(), QString());

    // How a caption becomes a name: a single "&" goes, the tab and the shortcut behind it are cut
    // off, trailing dots are dropped, and "&&" becomes one real "&".
    EXPECT_EQ(ui::commandName(QStringLiteral("Projekt &neu\tSTRG+N")), QStringLiteral("Projekt neu"));
    EXPECT_EQ(ui::commandName(QStringLiteral("&Exportieren...")), QStringLiteral("Exportieren"));
    EXPECT_EQ(ui::commandName(QStringLiteral("Daten && Pläne")), QStringLiteral("Daten & Pläne"));

    // The served method returns the command in force during its own call, so the result of
    // invoke() shows the name the request ran under.
    struct Request : automation::DispatchObject {
        Request() { addMethod(QStringLiteral("NumDB"), [](const QVariantList&) { return QVariant(ui::currentCommand()); }, 0, 0); }
    };
    // The call must go through the object REQUESTNAMED returns: it puts "ActiveX-Anfrage" before
    // the method's name for the length of the call and leaves no command in force afterwards.
    const automation::DispatchPtr served = REQUESTNAMED(std::make_shared<Request>());
    EXPECT_EQ(served->invoke(QStringLiteral("NumDB")), QVariant(QStringLiteral("ActiveX-Anfrage NumDB")));
    EXPECT_EQ(ui::currentCommand(), QString());
}

// A window class that a command without a method of that name opens.
class WDTAMENUTEST : public QWidget {
    Q_OBJECT
public:
    explicit WDTAMENUTEST(QWidget* owner) : QWidget(owner, Qt::Window) { ++created; }
    // Static, because the menu creates the window itself and the test holds no pointer to it; the
    // count tells whether a window was made.
    static inline int created = 0;
};

TEST(StandardShellMenu, AnEventWithoutMethodOpensTheWindowClassOfThatNameElseNothing)
{
    // A plain QWidget has neither MENUCOMMAND nor a method DDEOBJZEIG, so the command has to fall
    // through to the class registry.
    QWidget owner;
    STANDARDSHELLMENU menu(&owner);
    // The class is registered under the event name of item 15215, not under its C++ name; the
    // look-up goes by the registered name.
    ui::ClassRegistry::instance().registerWindowClass<WDTAMENUTEST>(QStringLiteral("DDEOBJZEIG"));
    menu.COMMAND(15215);
    EXPECT_EQ(WDTAMENUTEST::created, 1);
    // The registry is one shared instance, so the entry is taken out again. That also sets up the
    // second half of the test, where the same command must leave the count at 1.
    ui::ClassRegistry::instance().unregisterClass(QStringLiteral("DDEOBJZEIG"));
    menu.COMMAND(15215); // neither method nor class: nothing
    EXPECT_EQ(WDTAMENUTEST::created, 1);
    qDeleteAll(owner.findChildren<WDTAMENUTEST*>());
}

// Two character fields, 5 and 20 wide. Their order is the order in which addRecord() takes its
// values: the code first, then the text.
QList<ui::FieldInfo> twoFields()
{
    return {{"CODE", "Code", QLatin1Char('C'), 5, 0, {}}, {"TEXT", "Text", QLatin1Char('C'), 20, 0, {}}};
}

TEST(StandardShellMenu, RecordCommandsReachADataWindowButNotAGenericTableWindow)
{
    // Declared before both windows, which only point to it, so that it is destroyed after them.
    core::MemoryServer server(twoFields());
    server.addRecord({"01000", "Wohnbauflächen"});
    server.goTop();

    core::MYDATAWINDOW data(nullptr, nullptr, &server);
    STANDARDSHELLMENU dataMenu(&data);
    dataMenu.COMMAND(STANDARDSHELLMENU::IDM_NEU);
    // The new-record command reached the data window: one record was added to the one set up
    // above.
    EXPECT_EQ(server.recCount(), 2);
    dataMenu.COMMAND(STANDARDSHELLMENU::IDM_TABELLE);
    EXPECT_EQ(data.view(), ui::FormWindow::View::Browse);

    // The generic table window has no handler for new, delete and copy.
    STDDATAWINDOW table(nullptr, QStringLiteral("C:\\X.DBF"), false, &server);
    ui::TestResponder ui; // no box may come up
    table.menu()->COMMAND(STANDARDSHELLMENU::IDM_NEU);
    table.menu()->COMMAND(STANDARDSHELLMENU::IDM_LOESCHEN);
    table.menu()->COMMAND(STANDARDSHELLMENU::IDM_KOPIEREN);
    EXPECT_EQ(server.recCount(), 2);
    EXPECT_FALSE(server.isDeleted(1));
    // The moves do have handlers in the table window. The last record is number 2, the one added
    // through the data window above.
    table.menu()->COMMAND(STANDARDSHELLMENU::IDM_ERSTER);
    EXPECT_EQ(server.recNo(), 1);
    table.menu()->COMMAND(STANDARDSHELLMENU::IDM_LETZTER);
    EXPECT_EQ(server.recNo(), 2);
    // Both views are asked for in turn, so the second check cannot pass merely because the window
    // started in the form view.
    table.menu()->COMMAND(STANDARDSHELLMENU::IDM_TABELLE);
    EXPECT_EQ(table.view(), ui::FormWindow::View::Browse);
    table.menu()->COMMAND(STANDARDSHELLMENU::IDM_FORMULAR);
    EXPECT_EQ(table.view(), ui::FormWindow::View::Form);
}

} // namespace

#include "standardshellmenu_test.moc"
