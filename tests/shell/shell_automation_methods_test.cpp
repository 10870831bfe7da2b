// The application object as automation clients see it, in this process: its properties, the
// automation methods with their log lines, the code tables of the outside systems, the point
// import, and which members are reachable at all.
#include "shell_automation_fixture.h"

#include "shell/wdtainfo.h"

#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/xbase/table.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace orbi;
using automation::DispatchPtr;
using orbi::shell::TSRZELVI;
namespace hresult = automation::hresult;

namespace {

// Each test builds its own TSRZELVI and drives it through its dispatch object, so no bus or client
// process takes part. A refused call arrives as a thrown automation::Error, and a carried-out
// request can be read back from the log. SetUp of the base class must have run first, because it
// installs the server's hooks.
class AutomationMethodsTest : public test::AutomationAppTest {
protected:
    // The log lines of the requests ("ActiveX-Anfrage: ...").
    QStringList requests() const
    {
        QStringList out;
        // The prefix is 17 characters long, so "ActiveX-Anfrage: GetSystemInfo LAUFWERK" becomes
        // "GetSystemInfo LAUFWERK". If the prefix changes, the 17 has to change with it. Blanks
        // after the prefix stay, since the tests compare them too.
        for (const QString& line : logLines())
            if (line.startsWith(QStringLiteral("ActiveX-Anfrage: ")))
                out << line.mid(17);
        return out;
    }
    // The error a call raises (nullopt when it raises none).
    static std::optional<automation::Error> errorOf(const std::function<void()>& call)
    {
        // Only automation::Error is turned into a value. Any other exception passes through and
        // fails the test, so it can't be mistaken for an orderly refusal. The error is copied out,
        // so it can still be examined after the handler has ended.
        try {
            call();
        } catch (const automation::Error& e) {
            return e;
        }
        return std::nullopt;
    }
    // ASSERT_TRUE needs a function returning void. When it fails it leaves only this helper: the
    // test is marked as failed, but its remaining lines still run.
    void writeDemoTables() { ASSERT_TRUE(maker::WRITEDEMOCODETABLES(host("PLANUNG/DBK"))); }
};

} // namespace

TEST_F(AutomationMethodsTest, GetSystemInfoAnswersEveryKeyAndLogsItNormalised)
{
    TSRZELVI app({QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14")});
    const DispatchPtr d = applicationOf(app);
    // applicationOf() returns a null pointer when the component isn't of the expected class;
    // stopping here avoids a call through it.
    ASSERT_TRUE(d);
    // no main window yet: no active project
    EXPECT_EQ(d->call("GetSystemInfo", QStringLiteral("AKTIVES-PROJEKT")), QVariant(QString()));
    // The lambda runs inside START, at its MESSAGELOOP step, while the main window exists. QUIT is
    // queued once it returns, so everything that needs the window belongs inside, and the log is
    // read after runStart() has come back.
    runStart(app, [&](TSRZELVI& a) {
        // Pairs of key and expected answer. Keys are matched trimmed and without regard to case,
        // as "  sys-pfad " and "Usr-Pfad" show. A key without an answer, such as MNU-PFAD or the
        // empty one, gives an empty string and raises no error.
        const QList<QPair<QString, QString>> keys{
            {"LAUFWERK", "C:"},
            {"DBK-PFAD", "C:\\PLANUNG\\DBK\\"},
            {"  sys-pfad ", "C:\\PLANUNG\\SYS\\"},
            {"GFK-PFAD", "C:\\PLANUNG\\GFK\\"},
            {"Usr-Pfad", "C:\\PLANUNG\\USR\\"},
            {"PRG-PFAD", "C:\\PLANUNG\\PRG\\"},
            {"DGM-PFAD", "C:\\PLANUNG\\DGM\\"},
            {"AKTIVES-PROJEKT", ""},
            {"MNU-PFAD", ""},
            {"", ""},
        };
        for (const auto& [key, expected] : keys)
            EXPECT_EQ(d->call("GetSystemInfo", key), QVariant(expected)) << key.toStdString();
        a.mainWindow()->setAKTIVESPROJEKT(QStringLiteral("Neue Strasse 2"));
        EXPECT_EQ(d->call("getsysteminfo", QStringLiteral("aktives-projekt")), QVariant(QStringLiteral("NEUE_STRASSE_2")));
        // The answer is fit for a file name: upper case, blanks as underscores and the umlaut
        // spelled out, so "Süd Ost" becomes "SUED_OST". The window's own AKTIVESPROJEKT property
        // keeps the case instead, as "Nord_West" shows in a later test.
        a.mainWindow()->setAKTIVESPROJEKT(QStringLiteral("Süd Ost"));
        EXPECT_EQ(d->call("GetSystemInfo", QStringLiteral("AKTIVES-PROJEKT")), QVariant(QStringLiteral("SUED_OST")));
    });
    // Thirteen calls were made, but twelve lines are expected: the one before START leaves none.
    // The log shows the key as it was looked up, so "  sys-pfad " appears as SYS-PFAD, and the
    // empty key leaves a line ending in a blank.
    EXPECT_EQ(requests(), (QStringList{"GetSystemInfo LAUFWERK", "GetSystemInfo DBK-PFAD", "GetSystemInfo SYS-PFAD",
                                       "GetSystemInfo GFK-PFAD", "GetSystemInfo USR-PFAD", "GetSystemInfo PRG-PFAD",
                                       "GetSystemInfo DGM-PFAD", "GetSystemInfo AKTIVES-PROJEKT",
                                       "GetSystemInfo MNU-PFAD", "GetSystemInfo ", "GetSystemInfo AKTIVES-PROJEKT",
                                       "GetSystemInfo AKTIVES-PROJEKT"}));
}

TEST_F(AutomationMethodsTest, TheSiblingFoldersReplaceOnlyTheInstallationsOwnFolder)
{
    core::SETPROGRAMFILE(QStringLiteral("C:\\DBKDATA\\dbk\\OPNT14"));
    TSRZELVI app({QStringLiteral("C:\\DBKDATA\\dbk\\OPNT14")});
    const DispatchPtr d = applicationOf(app);
    EXPECT_EQ(d->call("GetSystemInfo", QStringLiteral("DBK-PFAD")), QVariant(QStringLiteral("C:\\DBKDATA\\dbk\\")));
    EXPECT_EQ(d->call("GetSystemInfo", QStringLiteral("SYS-PFAD")), QVariant(QStringLiteral("C:\\DBKDATA\\SYS\\")));
    EXPECT_EQ(d->call("GetSystemInfo", QStringLiteral("DGM-PFAD")), QVariant(QStringLiteral("C:\\DBKDATA\\DGM\\")));
}

TEST_F(AutomationMethodsTest, PropertiesBeforeAndAfterTheMainWindowExists)
{
    TSRZELVI app({QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14")});
    const DispatchPtr d = applicationOf(app);
    // before START: nothing to show, so VISIBLE stays false; the window object has no window
    d->set("VISIBLE", true);
    EXPECT_EQ(d->get("VISIBLE"), QVariant(false));
    EXPECT_TRUE(automation::isNothing(d->get("APPLICATIONWINDOW")));
    // The window object is taken from the component because APPLICATIONWINDOW gives nothing yet.
    // It can be obtained before START, but reading a property through it raises Disconnected
    // instead of returning an empty value.
    auto* component = qobject_cast<shell::TSRZELVICOMPONENT*>(app.COMCOMPONENT());
    ASSERT_TRUE(component);
    const auto error = errorOf([&] { component->windowDispatch()->get("AKTIVESPROJEKT"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), hresult::Disconnected);

    // the object itself, and its default value's name
    EXPECT_EQ(automation::toDispatch(d->get("Application")), d);
    EXPECT_EQ(automation::toDispatch(d->get("PARENT")), d);
    EXPECT_EQ(d->get("NAME"), QVariant(QStringLiteral("TessaronZelvi-ActiveXServer")));
    EXPECT_EQ(d->get("DefaultValueDefinition"), QVariant(QStringLiteral("NAME")));
    EXPECT_EQ(d->get("FULLNAME"), QVariant(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14")));
    EXPECT_EQ(d->get("FULLNAMEDIRECTORY"), QVariant(QStringLiteral("C:\\PLANUNG\\DBK\\")));
    EXPECT_EQ(d->get("WORKINGDIRECTORY"), QVariant(QStringLiteral("C:\\PLANUNG\\DBK\\")));

    // DEFAULTFILEPATH: the program's folder until written; trailing blanks go, a backslash comes
    EXPECT_EQ(d->get("DEFAULTFILEPATH"), QVariant(QStringLiteral("C:\\PLANUNG\\DBK\\")));
    // Only trailing blanks are cut and the backslash is added after that, so " D:\PLAN  " becomes
    // " D:\PLAN\" with its leading blank kept.
    d->set("defaultfilepath", QStringLiteral(" D:\\PLAN  "));
    EXPECT_EQ(d->get("DEFAULTFILEPATH"), QVariant(QStringLiteral(" D:\\PLAN\\")));
    // A value that is no text is ignored without an error and the old path stays. Methods are
    // stricter: GetSystemInfo with 42 raises TypeMismatch.
    d->set("DEFAULTFILEPATH", 42);
    EXPECT_EQ(d->get("DEFAULTFILEPATH"), QVariant(QStringLiteral(" D:\\PLAN\\")));

    // The value written through the dispatch object is read back both there and from the
    // application object, which shows that the two share one state.
    d->set("LFLBILOPEN", true);
    EXPECT_EQ(d->get("LFLBILOPEN"), QVariant(true));
    EXPECT_EQ(app.LFLBILOPEN(), QVariant(true));

    runStart(app, [&](TSRZELVI& a) {
        // The property that gave nothing before START now hands out the component's window object.
        EXPECT_EQ(automation::toDispatch(d->get("APPLICATIONWINDOW")), component->windowDispatch());
        d->set("VISIBLE", false);
        EXPECT_FALSE(a.mainWindow()->isVisible());
        EXPECT_EQ(d->get("INTERACTIVE"), QVariant(false));
        // The window is hidden at this point, so treating the text as true would show it and fail
        // the next check.
        d->set("VISIBLE", QStringLiteral("ja")); // no logical value: nothing changes
        EXPECT_FALSE(a.mainWindow()->isVisible());
        d->set("Visible", true);
        EXPECT_EQ(d->get("VISIBLE"), QVariant(true));
        EXPECT_TRUE(a.mainWindow()->isVisible());
        EXPECT_EQ(d->get("INTERACTIVE"), QVariant(true));
        // the main window as clients see it
        a.mainWindow()->setAKTIVESPROJEKT(QStringLiteral("Nord West"));
        // The two names are shaped differently from the same input: AKTIVESPROJEKT gets
        // underscores and keeps its case, while ACTIVEDOCUMENTNAME keeps the blank and goes to
        // upper case. Setting the name creates no document, so ACTIVEDOCUMENT stays nothing.
        a.mainWindow()->setACTIVEDOCUMENTNAME(QStringLiteral("Nord West"));
        EXPECT_EQ(component->windowDispatch()->get("AKTIVESPROJEKT"), QVariant(QStringLiteral("Nord_West")));
        EXPECT_EQ(component->windowDispatch()->get("ACTIVEDOCUMENTNAME"), QVariant(QStringLiteral("NORD WEST")));
        EXPECT_TRUE(automation::isNothing(component->windowDispatch()->get("ACTIVEDOCUMENT")));
    });
}

TEST_F(AutomationMethodsTest, MessagesAboutBoxAndClipboard)
{
    TSRZELVI app({QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14")});
    const DispatchPtr d = applicationOf(app);
    runStart(app, [&](TSRZELVI&) {
        // The expected boxes are laid down before the calls that show them, in the same order. A
        // bar in the text becomes a line break in the box, and an unknown kind leads to a box
        // titled "Programmfehler" that names the kind in upper case.
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Orbiplan Tessaron Zelvi"), QStringLiteral("Zeile 1\nZeile 2"));
        ui.expectMessage(QStringLiteral("Orbiplan Tessaron Zelvi"), QStringLiteral("Hinweis"));
        ui.expectMessage(QStringLiteral("Orbiplan Tessaron Zelvi"), QStringLiteral("Fehler"));
        ui.expectMessage(QStringLiteral("Programmfehler"), QStringLiteral("Messagebox vom Typ FRAGE nicht verfügbar!"));
        ui.expectMessage(QStringLiteral("Programmfehler"), QStringLiteral("Messagebox vom Typ  nicht verfügbar!"));
        ui.expectDialog(QStringLiteral("WDTAINFO"), [](QDialog* dialog) { dialog->reject(); });
        EXPECT_TRUE(automation::isNothing(d->call("ShowMessage", QStringLiteral("warning"), QStringLiteral("Zeile 1|Zeile 2"))));
        d->call("ShowMessage", QStringLiteral(" Info "), QStringLiteral("Hinweis"));
        d->call("SHOWMESSAGE", QStringLiteral("ERROR"), QStringLiteral("Fehler"));
        d->call("ShowMessage", QStringLiteral("frage"), QStringLiteral("Was?"));
        // Both arguments may be left out and then count as empty. That explains the two blanks
        // after "Typ" in the expected box and the two blanks ending the log line.
        d->invoke(QStringLiteral("ShowMessage"));
        d->call("ShowMessage", QStringLiteral("opnt_info"), QStringLiteral("egal"));
        // Six calls make only five message boxes, because opnt_info opens the WDTAINFO dialog
        // instead. The size is asserted first, as the loop below reads by index.
        const QList<ui::Interaction> boxes = ui.journal(ui::InteractionKind::MessageBox);
        ASSERT_EQ(boxes.size(), 5);
        const unsigned icons[] = {ui::mb::ICONWARNING, ui::mb::ICONINFORMATION, ui::mb::ICONSTOP,
                                  ui::mb::ICONINFORMATION, ui::mb::ICONINFORMATION};
        for (int i = 0; i < 5; ++i) {
            // The low byte holds the buttons and the icon. OK alone adds nothing to it, so
            // equality with the bare icon value also rules out further buttons.
            EXPECT_EQ(boxes.at(i).boxType & 0xFFu, icons[i]) << i; // OK only, the icon of its kind
            EXPECT_EQ(boxes.at(i).boxType & 0x00050000u, 0x00050000u) << "on top, in front";
        }

        // the clipboard gets the text with its line breaks
        QGuiApplication::clipboard()->setText(QStringLiteral("alt"));
        // Each bar becomes a line break, including the last one, so the clipboard text ends with
        // an empty line. The reply is the number 1, unlike the code table methods, which answer
        // with the text "1".
        EXPECT_EQ(d->call("Copy", QStringLiteral("Fläche|123,5 m²|")), QVariant(1));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Fläche\n123,5 m²\n"));
    });
    // ShowMessage and Copy log their arguments as the client sent them: the blanks around "Info"
    // and the bars are kept, whereas GetSystemInfo and ShowGesetz log the trimmed upper-case form.
    EXPECT_EQ(requests(), (QStringList{"ShowMessage warning Zeile 1|Zeile 2", "ShowMessage  Info  Hinweis",
                                       "ShowMessage ERROR Fehler", "ShowMessage frage Was?", "ShowMessage  ",
                                       "ShowMessage opnt_info egal", "Copy (Clipboard)Fläche|123,5 m²|"}));
}

TEST_F(AutomationMethodsTest, ShowGesetzOpensOnlyTheLawTexts)
{
    ASSERT_TRUE(test::writeHostFile(host("PLANUNG/SYS/BauNVO.CHM"), "x"));
    ASSERT_TRUE(test::writeHostFile(host("PLANUNG/SYS/BAUGB.HLP"), "x"));
    ASSERT_TRUE(test::writeHostFile(host("PLANUNG/SYS/GEHEIM.CHM"), "x"));
    TSRZELVI app({QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14")});
    const DispatchPtr d = applicationOf(app);
    runStart(app, [&](TSRZELVI&) {
        // Emptied here so that the count below covers only what these four calls open.
        opened.clear();
        d->call("ShowGesetz", QStringLiteral(" baunvo "));
        d->call("ShowGesetz", QStringLiteral("BAUGB"));
        // GEHEIM.CHM exists in the same folder, so it stays closed because of its name and not for
        // want of a file. The next call is refused too, although its path leads to the existing
        // BauNVO.CHM: a name with a folder in it is not accepted.
        d->call("ShowGesetz", QStringLiteral("GEHEIM"));
        d->call("ShowGesetz", QStringLiteral("..\\SYS\\BAUNVO"));
        ASSERT_EQ(opened.size(), 2);
        EXPECT_TRUE(opened.at(0).toLocalFile().endsWith(QStringLiteral("/SYS/BauNVO.CHM")));
        EXPECT_TRUE(opened.at(1).toLocalFile().endsWith(QStringLiteral("/SYS/BAUGB.HLP")));
    });
    // The refused names are logged like the opened ones.
    EXPECT_EQ(requests(), (QStringList{"ShowGesetz BAUNVO", "ShowGesetz BAUGB", "ShowGesetz GEHEIM",
                                       "ShowGesetz ..\\SYS\\BAUNVO"}));
}

TEST_F(AutomationMethodsTest, CodeTablesOpenCloseAndConvert)
{
    writeDemoTables();
    // This test never runs START, so it sets the folder of the tables itself before the first
    // table is opened.
    maker::SetGlobal(QStringLiteral("CDBKPATH"), QStringLiteral("C:\\PLANUNG\\DBK\\"));
    TSRZELVI app({QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14")});
    const DispatchPtr d = applicationOf(app);
    // Gives the object behind the dispatch, so that the test can see whether a table is open
    // without another client call that might change it.
    shell::ACTIVEXENHANCEMENTS* m = shell::enhancementsOf(d);
    ASSERT_TRUE(m);

    // The replies are texts: "1" when the call changed the state, "0" when it did not. A second
    // open or a second close therefore answers "0".
    EXPECT_EQ(d->call("OpenWSLCDB"), QVariant(QStringLiteral("1")));
    EXPECT_EQ(d->call("OpenWSLCDB"), QVariant(QStringLiteral("0")));
    EXPECT_EQ(d->call("CloseWSLCDB"), QVariant(QStringLiteral("1")));
    EXPECT_EQ(d->call("CloseWSLCDB"), QVariant(QStringLiteral("0")));

    // a conversion opens the table itself and leaves it open
    EXPECT_FALSE(m->stadtbauTable());
    EXPECT_EQ(d->call("CodeStadtbauToTsr", QStringLiteral("1.2.2")), QVariant(QStringLiteral("02200")));
    EXPECT_TRUE(m->stadtbauTable());
    EXPECT_EQ(d->call("OpenStadtbauDB"), QVariant(QStringLiteral("0")));
    EXPECT_EQ(d->call("CloseStadtbauDB"), QVariant(QStringLiteral("1")));

    // the code trimmed and in upper case, and only as a whole
    const QList<QPair<QString, QString>> arcInfo{{" wa ", "01300"}, {"GE", "03100"}, {"W", ""}, {"XX", ""}, {"", ""}};
    // "W" is merely the beginning of "WA", so a search that settles for the nearest key would
    // wrongly find 01300. A code that isn't found gives an empty text, not an error.
    for (const auto& [code, expected] : arcInfo)
        EXPECT_EQ(d->call("CodeArcInfoToTsr", code), QVariant(expected)) << code.toStdString();
    EXPECT_EQ(d->call("OpenArcInfoDB"), QVariant(QStringLiteral("0")));
    EXPECT_EQ(d->call("CloseArcInfoDB"), QVariant(QStringLiteral("1")));

    EXPECT_EQ(d->call("CodeWSLCToTsr", QStringLiteral("gr-01")), QVariant(QStringLiteral("09100")));
    EXPECT_EQ(d->call("GetWSLCDescription", QStringLiteral("GR-01")), QVariant(QStringLiteral("Öffentliche Grünfläche")));
    EXPECT_EQ(d->call("GetWSLCSpecify", QStringLiteral("MI-01")), QVariant(QStringLiteral("Wohnen und Gewerbe")));
    EXPECT_EQ(d->call("GetWSLCDescription", QStringLiteral("MI")), QVariant(QString()));
    // any field by its name; a name that is no field gives nothing, also when the code exists, and
    // a name is never evaluated
    EXPECT_EQ(d->call("GetWSLCField", QStringLiteral("specify"), QStringLiteral("WA-01")),
              QVariant(QStringLiteral("Wohnen, nicht störendes Gewerbe")));
    EXPECT_EQ(d->call("GetWSLCField", QStringLiteral("EXT_CODE"), QStringLiteral("wa-01")), QVariant(QStringLiteral("WA-01")));
    for (const char* field : {"FARBE", "UPPER(DESCRIPT)", "DESCRIPT+SPECIFY", "CODE_NR)+(1", ""})
        EXPECT_EQ(d->call("GetWSLCField", QString::fromLatin1(field), QStringLiteral("WA-01")), QVariant(QString())) << field;
}

TEST_F(AutomationMethodsTest, AMissingCodeTableAnswersNothingAndStaysClosed)
{
    maker::SetGlobal(QStringLiteral("CDBKPATH"), QStringLiteral("C:\\PLANUNG\\DBK\\"));
    TSRZELVI app({QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14")});
    const DispatchPtr d = applicationOf(app);
    ui::TestResponder ui; // no box
    // "0" means here that the table could not be opened, the same reply as for one that is already
    // open. The failed conversion leaves nothing open either, so the close answers "0" as well.
    EXPECT_EQ(d->call("OpenArcInfoDB"), QVariant(QStringLiteral("0")));
    EXPECT_EQ(d->call("CodeArcInfoToTsr", QStringLiteral("WA")), QVariant(QString()));
    EXPECT_EQ(d->call("CloseArcInfoDB"), QVariant(QStringLiteral("0")));
    // once it is there it opens
    writeDemoTables();
    // A failed opening isn't remembered: the same application object tries again with the next
    // conversion and finds the new file.
    EXPECT_EQ(d->call("CodeArcInfoToTsr", QStringLiteral("WA")), QVariant(QStringLiteral("01300")));
}

TEST_F(AutomationMethodsTest, ACodeTableWithoutItsOrderGetsItWhenItOpens)
{
    // a table written by another tool, without any index
    const QString file = host("PLANUNG/DBK/STADTBAU.DBF");
    xbase::Table::create(file, maker::CODETABLESTRUCTURE(), xbase::Driver::DBFCDX);
    {
        // The block ends this table's life before the application opens the same file, after the
        // records have been committed.
        std::unique_ptr<xbase::Table> t = xbase::Table::open(file, {false, false, xbase::Driver::DBFCDX, true});
        // The records are deliberately unsorted, with "9.1" ahead of "9". A search for "9" that
        // accepts a mere beginning in record order would stop at "9.1" and answer 091 instead of
        // 09. CODE_NR is a zero followed by the code without its dots, so "1.1.3" gives 0113.
        for (const char* code : {"9.1", "1.1.3", "9"}) {
            t->append();
            t->fieldPut(u"EXT_CODE", QString::fromLatin1(code));
            t->fieldPut(u"CODE_NR", QStringLiteral("0") + QString::fromLatin1(code).remove(QLatin1Char('.')));
        }
        t->commit();
    }
    maker::SetGlobal(QStringLiteral("CDBKPATH"), QStringLiteral("C:\\PLANUNG\\DBK\\"));
    TSRZELVI app({QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14")});
    const DispatchPtr d = applicationOf(app);
    EXPECT_EQ(d->call("CodeStadtbauToTsr", QStringLiteral("1.1.3")), QVariant(QStringLiteral("0113")));
    EXPECT_EQ(d->call("CodeStadtbauToTsr", QStringLiteral("9")), QVariant(QStringLiteral("09")));
    EXPECT_EQ(d->call("CodeStadtbauToTsr", QStringLiteral("9.")), QVariant(QString()));
    // The file was written without any order, so the active order EXT_CODE can only have come from
    // opening it through the application.
    EXPECT_EQ(shell::enhancementsOf(d)->stadtbauTable()->ORDERNAME(), QStringLiteral("EXT_CODE"));
}

TEST_F(AutomationMethodsTest, ThePointImportStartsOnlyWithItsProgram)
{
    TSRZELVI app({QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14")});
    const DispatchPtr d = applicationOf(app);
    {
        // The responder lives only for this block, so the box about the missing program is
        // expected for the first call and not for the later ones.
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Orbiplan Tessaron Zelvi Punktimport"),
                         QStringLiteral("Ich habe das Programm zum Importieren der Punkte nicht gefunden!\r\n(IMPPOINT.EXE fehlt!)"));
        EXPECT_EQ(d->call("IMPORTPOINTSFROMDB"), QVariant(0));
        EXPECT_EQ(ui.journal().at(0).boxType & 0xF0u, ui::mb::ICONSTOP);
    }
    EXPECT_TRUE(shell::POINTIMPORTJOURNAL().isEmpty());
    ASSERT_TRUE(test::writeHostFile(host("PLANUNG/DBK/imppoint.exe"), "x"));
    // The existence of the file is enough for the reply 1, whatever its content. Its lower-case
    // name is found although the message spells it IMPPOINT.EXE.
    EXPECT_EQ(d->call("importpointsfromdb"), QVariant(1));
    EXPECT_EQ(d->call("IMPORTPOINTSFROMDB"), QVariant(1));
    // started once, attached to afterwards
    EXPECT_EQ(shell::POINTIMPORTJOURNAL(), QStringList{"created"});
}

TEST_F(AutomationMethodsTest, OnlyTheListedMembersAreReachable)
{
    TSRZELVI app({QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14")});
    const DispatchPtr d = applicationOf(app);
    EXPECT_EQ(d->memberNames(), shell::APPLICATIONMEMBERS());
    auto* component = qobject_cast<shell::TSRZELVICOMPONENT*>(app.COMCOMPONENT());
    EXPECT_EQ(component->windowDispatch()->memberNames(), shell::WINDOWMEMBERS());

    // the program's internals: no such name
    for (const char* internal : {"START", "INIT", "REGISTERCOMPONENT", "UNREGISTERCOMPONENT", "PROCESSCOMMANDLINE",
                                 "COMCOMPONENT", "REGISTRATIONEXIT", "deleteLater", "objectName", "Bogus"}) {
        // The list mixes the program's own methods with deleteLater and objectName, which every
        // QObject carries; passing names straight to Qt's meta-object would expose those. The
        // error repeats the name in the client's spelling.
        const auto e = errorOf([&] { d->invoke(QString::fromLatin1(internal)); });
        ASSERT_TRUE(e) << internal;
        EXPECT_EQ(e->code(), hresult::UnknownName) << internal;
        EXPECT_EQ(e->member(), QString::fromLatin1(internal));
        EXPECT_TRUE(errorOf([&] { d->get(QString::fromLatin1(internal)); })) << internal;
    }
    // wrong types and counts name the member
    struct Bad {
        const char* member;
        QVariantList args;
        quint32 code;
    };
    // Values are not converted to fit: 42 is no key and true is no message text. Counts are
    // checked in both directions, with one argument too few for GetWSLCField and one too many for
    // OpenWSLCDB.
    const QList<Bad> bad{
        {"GetSystemInfo", {42}, hresult::TypeMismatch},
        {"CodeWSLCToTsr", {QVariant::fromValue(QStringList{"A"})}, hresult::TypeMismatch},
        {"ShowMessage", {QStringLiteral("INFO"), true}, hresult::TypeMismatch},
        {"Copy", {automation::toVariant(d)}, hresult::TypeMismatch},
        {"GetWSLCField", {QStringLiteral("DESCRIPT")}, hresult::BadParamCount},
        {"GetSystemInfo", {}, hresult::BadParamCount},
        {"OpenWSLCDB", {QStringLiteral("x")}, hresult::BadParamCount},
    };
    for (const Bad& b : bad) {
        const auto e = errorOf([&] { d->invoke(QString::fromLatin1(b.member), b.args); });
        ASSERT_TRUE(e) << b.member;
        EXPECT_EQ(e->code(), b.code) << b.member;
        EXPECT_EQ(e->member(), QString::fromLatin1(b.member));
    }
    // read-only properties refuse a write; a method is not read
    EXPECT_TRUE(errorOf([&] { d->set("NAME", QStringLiteral("x")); }));
    // Reading a method must fail without running it, which the check of quitRequested() confirms.
    EXPECT_TRUE(errorOf([&] { d->get("QUIT"); }));
    EXPECT_FALSE(app.quitRequested());
    // the object keeps answering
    EXPECT_EQ(d->get("NAME"), QVariant(QStringLiteral("TessaronZelvi-ActiveXServer")));
}

// A client's argument with line breaks makes exactly one log line, escaped: it can never forge a
// line of the log.
TEST_F(AutomationMethodsTest, AnArgumentWithLineBreaksIsLoggedAsOneEscapedLine)
{
    TSRZELVI app({QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14")});
    const DispatchPtr d = applicationOf(app);
    ASSERT_TRUE(d);
    runStart(app, [&](TSRZELVI&) {
        // The argument holds a line break followed by text shaped like a log line of its own.
        // Written raw, it would split the entry in two and requests() would return only
        // "GetSystemInfo LAUFWERK".
        d->call("GetSystemInfo", QStringLiteral("LAUFWERK\r\n14.12.2026 08:00:00 HOST\tStart..."));
    });
    // The key goes to upper case before the escaping: "Start" is logged as START, while the
    // inserted \r and \n stay in lower case. The tab is kept as it is, since only line breaks
    // would start a new entry.
    EXPECT_EQ(requests(), QStringList{QStringLiteral("GetSystemInfo LAUFWERK\\r\\n14.12.2026 08:00:00 HOST\tSTART...")});
}
