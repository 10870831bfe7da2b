// The balance-table requests of the project window, as the drawing side makes them: tables
// created per drawing and kind, one record per object, numbered and read back, and the balance
// window and object explorer opened on them.
#include "projects_fixture.h"

#include "balances/balanceservices.h"
#include "balances/flServer.h"
#include "projects/pm_bilanz.h"

#include "platform/automation/qobjectdispatch.h"

#include <QFile>
#include <QWidget>

namespace orbi::test {
namespace {

using shell::WDTAPM;

class BalanceRequestsTest : public ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        balances::INSTALLBALANCESERVICES();
        // A designation table of the test's own: code 01103 with its three valuations.
        shell::projectServices().update([this](shell::ProjectServices& s) {
            s.openDesignations = [this]() -> std::unique_ptr<maker::MYSERVER> {
                auto t = std::make_unique<maker::MYSERVER>(m_designations, true, true);
                t->SETORDER(1);
                return t;
            };
        });
        registerClass(QStringLiteral("WDTAFLBIL"), [this](QWidget* owner, const QVariantList& args) -> QObject* {
            EXPECT_EQ(owner, nullptr);
            m_opened << QStringLiteral("Bilanz ") + args.value(0).toString()
                            + (args.value(1).toBool() ? QStringLiteral(" oben") : QString());
            auto* w = new QWidget;
            w->show();
            return w;
        });
        registerClass(QStringLiteral("WEXPLOBJTOP"), [this](QWidget* owner, const QVariantList& args) -> QObject* {
            EXPECT_EQ(owner, nullptr);
            m_opened << QStringLiteral("Objekte ") + args.value(0).toString() + QLatin1Char('|') + args.value(1).toString();
            auto* w = new QWidget;
            w->show();
            return w;
        });
        makeDesignations();
        addProject(QStringLiteral("Nord"));
        main->DATEIPROJEKTBEARBEITEN(QStringLiteral("Nord"), QString(), QString());
        w = windowOf(QStringLiteral("Nord"));
        ASSERT_TRUE(w);
    }

    void makeDesignations()
    {
        m_designations = QStringLiteral("C:\\PLANUNG\\DBK\\FESTTEST");
        xbase::Structure st = {{QStringLiteral("CODE_NR"), 'C', 10, 0}, {QStringLiteral("TYPUS"), 'C', 60, 0},
                               {QStringLiteral("WERT1"), 'C', 3, 0},    {QStringLiteral("WERT2"), 'C', 3, 0},
                               {QStringLiteral("WERT3"), 'C', 3, 0}};
        xbase::Table::create(host("PLANUNG/DBK/FESTTEST.DBF"), st, xbase::Driver::DBFCDX);
        maker::MYSERVER t;
        ASSERT_TRUE(t.INIT(m_designations, false, false));
        ASSERT_TRUE(t.APPEND());
        t.FIELDPUT(QStringLiteral("CODE_NR"), QStringLiteral("01103"));
        t.FIELDPUT(QStringLiteral("WERT1"), QStringLiteral("  5"));
        t.FIELDPUT(QStringLiteral("WERT2"), QStringLiteral(" 12"));
        t.FIELDPUT(QStringLiteral("WERT3"), QStringLiteral("100"));
        ASSERT_TRUE(t.SAVERECORD());
        ASSERT_TRUE(t.CREATEORDER(QStringLiteral("CODE"), QString(), QStringLiteral("UPPER(CODE_NR)")));
        t.CLOSE();
    }

    // The records of a balance table in record order: "code|object|measure|w1,w2,w3|number".
    QStringList records(const char* file) const
    {
        maker::MYSERVER t(QStringLiteral("C:\\PROJEKTE\\Nord\\SACHDAT\\") + QLatin1String(file), true, true);
        QStringList out;
        t.SETORDER(0);
        for (t.GOTOP(); !t.EOF_(); t.SKIP(1))
            out << t.FIELDGETTRIM(QStringLiteral("CODE_NR")).toString() + QLatin1Char('|')
                       + t.FIELDGETTRIM(QStringLiteral("OBJ_ID")).toString() + QLatin1Char('|')
                       + QString::number(t.FIELDGET(QStringLiteral("FLAECHE")).toDouble()) + QLatin1Char('|')
                       + QStringLiteral("%1,%2,%3")
                             .arg(t.FIELDGET(QStringLiteral("WERT1")).toInt())
                             .arg(t.FIELDGET(QStringLiteral("WERT2")).toInt())
                             .arg(t.FIELDGET(QStringLiteral("WERT3")).toInt())
                       + QLatin1Char('|') + QString::number(t.FIELDGET(QStringLiteral("LFD_NUM")).toInt());
        return out;
    }

    WDTAPM* w = nullptr;
    QString m_designations;
    QStringList m_opened;
};

TEST_F(BalanceRequestsTest, ObjectsAreWrittenOncePerIdNumberedByCodeAndReadBackByGroup)
{
    EXPECT_EQ(w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL")), QStringLiteral("1"));
    ASSERT_TRUE(QFile::exists(host("PROJEKTE/Nord/SACHDAT/FL_B1.DBF")));
    for (const auto& f : w->balanceTable()->DBSTRUCT()) {
        if (f.name == QLatin1String("FLAECHE")) {
            EXPECT_EQ(f.dec, 2);
        }
    }

    // ids differing in case are one object; an id that merely begins another is another object
    w->WriteDB(QStringLiteral("02100"), QStringLiteral("Verkehr"), 10.5, QStringLiteral("1a"), 1, 2, 3);
    w->WriteDB(QStringLiteral("01100"), QStringLiteral("Wohnen"), 20.25, QStringLiteral("1A3"), 4, 5, 6);
    w->WriteDB(QStringLiteral("02100"), QStringLiteral("Verkehr"), 30, QStringLiteral("1A"), 7, 8, 9);
    w->WriteDB(QStringLiteral("02100"), QStringLiteral("Verkehr"), 40, QStringLiteral("2B"), 1, 1, 1);
    EXPECT_EQ(w->NumDB(), 3);
    EXPECT_EQ(records("FL_B1"), (QStringList{"02100|1A|30|7,8,9|2", "01100|1A3|20.25|4,5,6|1", "02100|2B|40|1,1,1|3"}));

    // reading back group by group
    EXPECT_EQ(w->GoTopDB(), QStringLiteral("1"));
    EXPECT_EQ(w->GetHandle(), QStringLiteral("1A3"));
    EXPECT_EQ(w->GetLfdNum(), 1);
    EXPECT_EQ(w->FIELDGETDB(QStringLiteral("BEZEICHN")), QVariant(QStringLiteral("Wohnen")));
    EXPECT_FALSE(w->FIELDGETDB(QStringLiteral("KEINFELD")).isValid());
    EXPECT_EQ(w->NextCodeDB(), QStringLiteral("02100"));
    EXPECT_EQ(w->GetHandle(), QStringLiteral("1A"));
    EXPECT_EQ(w->NextCodeDB(), QString());
    EXPECT_EQ(w->NextCodeDB(), QString());
    EXPECT_EQ(w->GetHandle(), QString());
    EXPECT_EQ(w->GetLfdNum(), 0);

    EXPECT_EQ(w->CloseDB(), QStringLiteral("1"));
    EXPECT_EQ(w->CloseDB(), QStringLiteral("0"));
    EXPECT_EQ(w->NumDB(), 0);
    EXPECT_EQ(w->GoTopDB(), QStringLiteral("0"));
    EXPECT_FALSE(w->FIELDGETDB(QStringLiteral("BEZEICHN")).isValid());

    // an empty table numbers nothing
    w->CreateDB(QStringLiteral("B2"), QStringLiteral("0"), QStringLiteral("ME"));
    EXPECT_EQ(w->NumDB(), 0);
}

TEST_F(BalanceRequestsTest, ANameWithBlanksAndAnIdLongerThanItsFieldStillMeanOneTableAndOneRecord)
{
    w->CreateDB(QStringLiteral(" B3 "), QStringLiteral("1"), QStringLiteral(" me "));
    ASSERT_TRUE(w->balanceTable());
    EXPECT_TRUE(QFile::exists(host("PROJEKTE/Nord/SACHDAT/ME_B3.DBF")));
    w->WriteDB(QStringLiteral("01100"), QStringLiteral("x"), 1, QStringLiteral("ABCDEFGHIJKL"), 0, 0, 0);
    w->WriteDB(QStringLiteral("01100"), QStringLiteral("x"), 2, QStringLiteral("abcdefghijXY"), 0, 0, 0);
    EXPECT_EQ(records("ME_B3"), QStringList{QStringLiteral("01100|abcdefghij|2|0,0,0|0")});
}

TEST_F(BalanceRequestsTest, ValuationsLeftOutComeFromTheDesignationTableWhileItIsHeld)
{
    w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL"));
    ASSERT_TRUE(w->designationTable());
    w->WriteDB(QStringLiteral("01103"), QStringLiteral("WA"), 1, QStringLiteral("A"));
    w->WriteDB(QStringLiteral("0110"), QStringLiteral("?"), 1, QStringLiteral("B"));  // begins a known code only
    w->WriteDB(QStringLiteral("01103"), QStringLiteral("WA"), 1, QStringLiteral("C"), 9); // the first given
    EXPECT_EQ(w->CloseDB(), QStringLiteral("1"));
    EXPECT_FALSE(w->designationTable());
    EXPECT_EQ(w->OpenDB(QStringLiteral("B1"), QStringLiteral("FL")), QStringLiteral("1"));
    w->WriteDB(QStringLiteral("01103"), QStringLiteral("WA"), 1, QStringLiteral("D"));
    EXPECT_EQ(records("FL_B1"), (QStringList{"01103|A|1|5,12,100|0", "0110|B|1|-1,-1,-1|0", "01103|C|1|9,12,100|0",
                                             "01103|D|1|0,0,0|0"}));
}

TEST_F(BalanceRequestsTest, RequestsWithoutTableWarnOrAnswerEmpty)
{
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Write"), QStringLiteral("Datenbank nicht geöffnet!"));
    EXPECT_EQ(w->WriteDB(QStringLiteral("1"), QStringLiteral("x"), 1, QStringLiteral("A")), QStringLiteral("1"));
    ui.expectMessage(QStringLiteral("Achtung"), QStringLiteral("Datei LI_B9 nicht gefunden!"));
    EXPECT_EQ(w->OpenDB(QStringLiteral("B9"), QStringLiteral("LI")), QStringLiteral("0"));
    EXPECT_EQ(w->SkipDB(), QStringLiteral("0"));
    EXPECT_EQ(w->NextCodeDB(), QString());
    EXPECT_EQ(w->GetHandle(), QString());
    EXPECT_EQ(w->NumDB(), 0);
}

TEST_F(BalanceRequestsTest, TheBalanceWindowAndTheObjectExplorerOpenOnAnyTableOfTheDrawing)
{
    ui::TestResponder ui;
    ui.expectMessage(QStringLiteral("Objektliste"), QStringLiteral("Kein Dateiname für Objektliste angegeben!"));
    EXPECT_EQ(w->ShowObjList(), w);
    ui.expectMessage(QStringLiteral("Bilanz"), QStringLiteral("Kein Dateiname für Bilanz angegeben!"));
    EXPECT_EQ(w->ShowFlBil(QString()), 0);
    w->ShowFlBil(QStringLiteral("B1")); // no table of it: nothing
    EXPECT_TRUE(m_opened.isEmpty());

    // only the length table exists: the window still opens, on the area table's name
    w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("LI"));
    w->CloseDB();
    w->ShowFlBil(QStringLiteral("B1"));
    w->ShowObjList(QStringLiteral("B1"));
    EXPECT_EQ(m_opened, (QStringList{"Bilanz C:\\PROJEKTE\\Nord\\SACHDAT\\FL_B1.DBF oben",
                                     "Objekte C:\\PROJEKTE\\Nord\\SACHDAT\\|B1"}));
    QPointer<QWidget> balance = w->balanceWindow();
    QPointer<QWidget> explorer = w->objectExplorer();
    ASSERT_TRUE(balance && explorer);

    // lengths and a lower-case "fl" leave the balance window open; "FL" ends it
    w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("LI"));
    w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("fl"));
    EXPECT_TRUE(balance);
    w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL"));
    EXPECT_FALSE(balance);
    w->ShowFlBil(QStringLiteral("B1"));
    balance = w->balanceWindow();

    // closing the project window ends the explorer and keeps the balance window
    closeProjectWindow(w);
    flush();
    EXPECT_FALSE(explorer);
    EXPECT_TRUE(balance);
    delete balance.data();
}

TEST_F(BalanceRequestsTest, ClientsCallTheRequestsByAnyCaseAndLeaveValuationsOut)
{
    const automation::DispatchPtr d = automation::QObjectDispatch::wrap(w);
    EXPECT_EQ(d->invoke(QStringLiteral("createdb"), {QStringLiteral("B1"), QStringLiteral("3"), QStringLiteral("FL")}),
              QVariant(QStringLiteral("1")));
    d->invoke(QStringLiteral("WRITEDB"), {QStringLiteral("01103"), QStringLiteral("WA"), 1.125, QStringLiteral("X")});
    d->invoke(QStringLiteral("WriteDb"), {QStringLiteral("01103"), QStringLiteral("WA"), 2, QStringLiteral("Y"), 1, 2, 3});
    EXPECT_EQ(d->invoke(QStringLiteral("numdb")).toInt(), 2);
    EXPECT_EQ(records("FL_B1"), (QStringList{"01103|X|1.125|5,12,100|1", "01103|Y|2|1,2,3|2"}));
    EXPECT_FALSE(d->invoke(QStringLiteral("FieldGetDB"), {QStringLiteral("NIX")}).isValid());
}

} // namespace
} // namespace orbi::test
