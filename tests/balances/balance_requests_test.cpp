// The balance-table requests of the project window, as the drawing side makes them: tables
// created per drawing and kind, one record per object, numbered and read back, and the balance
// window and object explorer opened on them.
#include "held_lock.h"
#include "immutable_file.h"
#include "refused_write.h"
#include "projects_fixture.h"

#include "balances/balanceservices.h"
#include "balances/flServer.h"
#include "projects/pm_bilanz.h"
#include "shell/activexenhancements.h"

#include "core/errorsystem.h"
#include "core/oleerror.h"
#include "platform/automation/qobjectdispatch.h"
#include "platform/xbase/error.h"
#include "platform/xbase/intent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace orbi::test {
namespace {

using shell::WDTAPM;
namespace hresult = automation::hresult;

std::optional<automation::Error> errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const automation::Error& e) {
        return e;
    }
    return std::nullopt;
}

// What the program puts in force: a table error reaches the error system, whose handler shows it
// in a box and ends the operation.
void programErrorHandling()
{
    maker::MYSERVER::errorHandler().install(&core::RAISETABLEERROR);
    core::INSTALLOLEERROR();
}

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

    // FL_B1 anew with the objects A, B and C numbered, then D, which comes first by its code and
    // has no number yet: the next numbering gives every record another number.
    void writeARecordInFrontOfTheNumbered(const automation::DispatchPtr& d)
    {
        ASSERT_EQ(d->invoke(QStringLiteral("CreateDB"), {QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL")}),
                  QVariant(QStringLiteral("1")));
        for (const auto& [code, id] : QList<QPair<const char*, const char*>>{{"02100", "A"}, {"01100", "B"}, {"02100", "C"}})
            ASSERT_EQ(d->invoke(QStringLiteral("WriteDB"), {QString::fromLatin1(code), QStringLiteral("X"), 1, QString::fromLatin1(id), 1, 1, 1}),
                      QVariant(QStringLiteral("1")));
        ASSERT_EQ(d->invoke(QStringLiteral("NumDB")).toInt(), 3);
        ASSERT_EQ(d->invoke(QStringLiteral("WriteDB"), {QStringLiteral("00100"), QStringLiteral("X"), 1, QStringLiteral("D"), 1, 1, 1}),
                  QVariant(QStringLiteral("1")));
    }

    // The requests that follow a failed write, as a client makes them after writing the objects A
    // (first) and D (last): they answer as if the failed write had not been made.
    void expectTheTableWorksOn(const automation::DispatchPtr& d)
    {
        EXPECT_EQ(d->invoke(QStringLiteral("NumDB")).toInt(), 1);
        EXPECT_EQ(d->invoke(QStringLiteral("GoTopDB")), QVariant(QStringLiteral("1")));
        EXPECT_EQ(d->invoke(QStringLiteral("GetHandle")), QVariant(QStringLiteral("A")));
        EXPECT_EQ(d->invoke(QStringLiteral("SkipDB")), QVariant(QStringLiteral("1")));
        EXPECT_EQ(d->invoke(QStringLiteral("GetHandle")), QVariant(QString()));
        EXPECT_EQ(d->invoke(QStringLiteral("WriteDB"), {QStringLiteral("02100"), QStringLiteral("Verkehr"), 7, QStringLiteral("D"), 2, 2, 2}),
                  QVariant(QStringLiteral("1")));
        EXPECT_EQ(d->invoke(QStringLiteral("NumDB")).toInt(), 2);
        EXPECT_EQ(d->invoke(QStringLiteral("CloseDB")), QVariant(QStringLiteral("1")));
        EXPECT_EQ(records("FL_B1"), (QStringList{"01100|A|12.5|1,1,1|1", "02100|D|7|2,2,2|2"}));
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
    EXPECT_EQ(w->WriteDB(QStringLiteral("1"), QStringLiteral("x"), 1, QStringLiteral("A")), QStringLiteral("0"));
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
    EXPECT_EQ(w->ShowObjList().value<QObject*>(), w);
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

    // lengths leave the balance window open; the area table in any case ends it
    w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("LI"));
    EXPECT_TRUE(balance);
    w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral(" fl"));
    EXPECT_FALSE(balance);
    w->ShowFlBil(QStringLiteral("B1"));
    balance = w->balanceWindow();
    ASSERT_TRUE(balance);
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

TEST_F(BalanceRequestsTest, NamesAndKindsThatAreNoSingleFileNameAreRefusedByEveryRequest)
{
    // A table outside the attribute-data directory that a request must not reach.
    xbase::Table::create(host("PLANUNG/DBK/FL_VICTIM.DBF"), balances::BALANCESTRUCTURE(2), xbase::Driver::DBFCDX);
    const QByteArray victim = readHostFile(host("PLANUNG/DBK/FL_VICTIM.DBF"));
    const QStringList names = {QStringLiteral("..\\..\\..\\PLANUNG\\DBK\\VICTIM"), QStringLiteral("../../../PLANUNG/DBK/VICTIM"),
                               QStringLiteral("C:VICTIM"), QStringLiteral(".."), QStringLiteral("B\tX"),
                               QStringLiteral("B\nX"), QStringLiteral("B*")};
    ui::TestResponder ui; // no box: a refusal is no missing file
    int logged = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(w->CreateDB(name, QStringLiteral("2"), QStringLiteral("FL")), QStringLiteral("0"));
        EXPECT_FALSE(w->balanceTable());
        EXPECT_EQ(w->OpenDB(name, QStringLiteral("FL")), QStringLiteral("0"));
        EXPECT_FALSE(w->balanceTable());
        EXPECT_EQ(w->ShowFlBil(name), 0);
        EXPECT_EQ(w->ShowObjList(name), QVariant(QStringLiteral("0")));
        logged += 4;
    }
    // Kinds other than the three, in any case.
    for (const QString& kind : {QStringLiteral("XX"), QStringLiteral("..\\FL"), QStringLiteral("F"), QString()}) {
        SCOPED_TRACE(kind.toStdString());
        EXPECT_EQ(w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), kind), QStringLiteral("0"));
        EXPECT_EQ(w->OpenDB(QStringLiteral("VICTIM"), kind), QStringLiteral("0"));
        logged += 2;
    }
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(readHostFile(host("PLANUNG/DBK/FL_VICTIM.DBF")), victim);
    EXPECT_EQ(QDir(host("PROJEKTE/Nord/SACHDAT")).entryList(QDir::Files), QStringList());
    EXPECT_EQ(logLines().filter(QStringLiteral(" abgelehnt (")).size(), logged);
    EXPECT_TRUE(logLines().contains(QStringLiteral("ActiveX-Anfrage OpenDB abgelehnt (Verzeichnis- oder Laufwerksangabe im "
                                                   "Namen): ..\\..\\..\\PLANUNG\\DBK\\VICTIM FL")));

    // The kinds in any case and a name with blanks around it are fine.
    EXPECT_EQ(w->CreateDB(QStringLiteral(" B1 "), QStringLiteral("2"), QStringLiteral("me")), QStringLiteral("1"));
    EXPECT_EQ(w->OpenDB(QStringLiteral("B1"), QStringLiteral("Me")), QStringLiteral("1"));
}

// A table that cannot be made anew (another program holds it open, the system does not let the
// program write it or its folder): the box of the request says so, the old table is neither
// replaced nor taken for the new one, and the log has why: the refusal's line for a table in
// use elsewhere, else the report of the engine's error. Once the cause is gone it is made.
TEST_F(BalanceRequestsTest, ATableThatCannotBeMadeIsNoSuccess)
{
    const QString shown = QStringLiteral("C:\\PROJEKTE\\Nord\\SACHDAT\\LI_B1.DBF");
    std::optional<maker::MYSERVER> holder;
    std::optional<ImmutableFile> frozen;
    const struct {
        const char* what;
        std::function<bool()> cause;
        QString logged; // the log's line begins so
        bool reported;  // in the report for support
    } cases[] = {
        {"another program holds it open",
         [&] {
             holder.emplace(QStringLiteral("C:\\PROJEKTE\\Nord\\SACHDAT\\LI_B1"), false, false);
             return holder->USED();
         },
         QStringLiteral("Tabelle an einem anderen Arbeitsplatz benutzt: ") + shown, false},
        {"the table is immutable",
         [&] {
             frozen.emplace(host("PROJEKTE/Nord/SACHDAT/LI_B1.DBF"));
             return frozen->held();
         },
         QStringLiteral("Datei öffnen: Subsystem: DBFCDX, Fehlerklasse: 21 (Datei öffnen), Betriebssystem-Fehler: %1, ")
             .arg(EPERM),
         true},
        {"the folder takes no new file",
         [&] {
             frozen.emplace(host("PROJEKTE/Nord/SACHDAT"));
             return frozen->held();
         },
         QStringLiteral("Datei anlegen: Subsystem: DBFCDX, Fehlerklasse: 20 (Datei anlegen), Betriebssystem-Fehler: %1, ")
             .arg(EACCES),
         true},
    };
    const auto reports = [this] { return text::fromCp1252(readHostFile(host("PLANUNG/USR/FEHLER.TXT"))).count(QStringLiteral(" ---- ")); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("LI")), QStringLiteral("1"));
        w->WriteDB(QStringLiteral("01100"), QStringLiteral("Zaun"), 5, QStringLiteral("A"), 0, 0, 0);
        w->CloseDB();
        const QByteArray old = readHostFile(host("PROJEKTE/Nord/SACHDAT/LI_B1.DBF"));
        const qsizetype reported = reports();
        {
            ui::TestResponder ui;
            if (!c.cause()) {
                ui.setFailOnPending(false);
                GTEST_SKIP() << "this machine cannot make it: " << c.what;
            }
            ui.expectMessage(balances::kCreateFailedTitle,
                             balances::CREATEFAILEDTEXT(QStringLiteral("C:\\PROJEKTE\\Nord\\SACHDAT\\LI_B1")));
            EXPECT_EQ(w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("LI")), QStringLiteral("0"));
            EXPECT_FALSE(w->balanceTable());
            ui.expectMessage(QStringLiteral("Write"), QStringLiteral("Datenbank nicht geöffnet!"));
            EXPECT_EQ(w->WriteDB(QStringLiteral("01100"), QStringLiteral("Zaun"), 7, QStringLiteral("B")), QStringLiteral("0"));
            EXPECT_EQ(ui.failures(), QStringList());
        }
        holder.reset();
        frozen.reset();
        const QStringList lines = logLines().filter(c.logged);
        ASSERT_EQ(lines.size(), 1) << logLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.first().contains(shown)) << lines.first().toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("CREATEOBJEKTDB"))) << lines.first().toStdString();
        EXPECT_EQ(reports(), reported + (c.reported ? 1 : 0));
        EXPECT_EQ(readHostFile(host("PROJEKTE/Nord/SACHDAT/LI_B1.DBF")), old);
        EXPECT_EQ(records("LI_B1"), QStringList{QStringLiteral("01100|A|5|0,0,0|0")});
        EXPECT_EQ(QDir(host("PROJEKTE/Nord/SACHDAT")).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("LI_B1")),
                  (QStringList{QStringLiteral("LI_B1.CDX"), QStringLiteral("LI_B1.DBF")}));
    }
    // once the cause is gone, the table is made anew
    EXPECT_EQ(w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("LI")), QStringLiteral("1"));
    w->CloseDB();
    EXPECT_EQ(records("LI_B1"), QStringList());
    EXPECT_FALSE(logLines().join(QLatin1Char('\n')).contains(QStringLiteral("Programmfehler")));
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

// The drawing side's measure or valuation that its field cannot take, or a value of the wrong
// kind, is refused as a wrong argument is refused everywhere on the bus, without a box: nothing
// of the object is written, nothing stays pending, and every later request answers as without
// the refused one.
TEST_F(BalanceRequestsTest, AWriteWithAnArgumentItsFieldCannotTakeLeavesNothingBehind)
{
    programErrorHandling();
    ui::TestResponder ui;
    const automation::DispatchPtr d = automation::QObjectDispatch::wrap(w);
    const QVariant list = QVariantList{1, 2};
    const QString code = QStringLiteral("01104");
    const QString id = QStringLiteral("4F2D");
    struct Bad {
        const char* what;
        QVariantList args;
        quint32 error;
    };
    const QList<Bad> bad = {
        {"too large", {code, "Y", 1e300, id}, hresult::InvalidArgument},
        {"one place too many", {code, "Y", 1e9, id}, hresult::InvalidArgument}, // 1000000000.00
        {"rounded up to one place too many", {code, "Y", 999999999.996, id}, hresult::InvalidArgument},
        {"negative overflow", {code, "Y", -1e10, id}, hresult::InvalidArgument},
        {"text", {code, "Y", "abc", id}, hresult::TypeMismatch},
        {"empty text", {code, "Y", "", id}, hresult::TypeMismatch},
        {"not a number", {code, "Y", std::nan(""), id}, hresult::TypeMismatch},
        {"infinite", {code, "Y", -std::numeric_limits<double>::infinity(), id}, hresult::TypeMismatch},
        {"logical", {code, "Y", true, id}, hresult::TypeMismatch},
        {"list", {code, "Y", list, id}, hresult::TypeMismatch},
        {"valuation too large", {code, "Y", 5, id, 1000}, hresult::InvalidArgument},
        {"negative valuation too large", {code, "Y", 5, id, 1, 2, -100}, hresult::InvalidArgument},
        {"valuation as text", {code, "Y", 5, id, 1, "x"}, hresult::TypeMismatch},
        {"code as list", {list, "Y", 5, id}, hresult::TypeMismatch},
        {"object id as logical", {code, "Y", 5, true}, hresult::TypeMismatch},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        ASSERT_EQ(d->invoke(QStringLiteral("CreateDB"), {QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL")}),
                  QVariant(QStringLiteral("1")));
        ASSERT_EQ(d->invoke(QStringLiteral("WriteDB"), {QStringLiteral("01100"), QStringLiteral("Wohnen"), 12.5, QStringLiteral("A"), 1, 1, 1}),
                  QVariant(QStringLiteral("1")));
        const auto e = errorOf([&] { d->invoke(QStringLiteral("WriteDB"), b.args); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), b.error);
        EXPECT_EQ(e->member(), QStringLiteral("WriteDB"));
        expectTheTableWorksOn(d);
    }
    EXPECT_EQ(logLines().filter(QStringLiteral("ActiveX-Anfrage WriteDB abgelehnt (Argument ")).size(), bad.size());
    EXPECT_TRUE(logLines().contains(
        QStringLiteral("ActiveX-Anfrage WriteDB abgelehnt (Argument 3 passt nicht in das Feld FLAECHE (12,2)): 01104 Y 4F2D")));
    EXPECT_TRUE(logLines().contains(QStringLiteral("ActiveX-Anfrage WriteDB abgelehnt (Argument 3 ist keine Zahl): 01104 Y 4F2D")));

    // What fits is written as before: the largest measure, a number given as text, a code given
    // as a number, an object id longer than its field (cut to it).
    w->CreateDB(QStringLiteral("B2"), QStringLiteral("2"), QStringLiteral("FL"));
    EXPECT_EQ(w->WriteDB(QStringLiteral("01100"), QStringLiteral("x"), 999999999.99, QStringLiteral("A"), 999, -99, 0),
              QStringLiteral("1"));
    EXPECT_EQ(w->WriteDB(10100, QStringLiteral("x"), QStringLiteral(" 12.5 "), QStringLiteral("ABCDEFGHIJKL"), QStringLiteral("7")),
              QStringLiteral("1"));
    w->GoTopDB();
    EXPECT_EQ(w->FIELDGETDB(QStringLiteral("FLAECHE")).toDouble(), 999999999.99);
    EXPECT_EQ(w->FIELDGETDB(QStringLiteral("WERT2")).toInt(), -99);
    w->SkipDB();
    EXPECT_EQ(w->FIELDGETDB(QStringLiteral("CODE_NR")), QVariant(QStringLiteral("10100")));
    EXPECT_EQ(w->FIELDGETDB(QStringLiteral("FLAECHE")).toDouble(), 12.5);
    EXPECT_EQ(w->FIELDGETDB(QStringLiteral("WERT1")).toInt(), 7);
    EXPECT_EQ(w->GetHandle(), QStringLiteral("ABCDEFGHIJ"));
}

// A table that fails under a write (another program holds the object's record, the disk is
// full, writing the record fails) ends that write alone: the client hears "0" at once, no box
// holds it, the failure is told once the answer has gone, and nothing of the object stays in the
// table or pending for a later request.
TEST_F(BalanceRequestsTest, AWriteTheTableFailsUnderEndsAloneAndIsToldAfterTheAnswer)
{
    programErrorHandling();
    const automation::DispatchPtr d = automation::QObjectDispatch::wrap(w);
    const QString file = host("PROJEKTE/Nord/SACHDAT/FL_B1.DBF");
    std::unique_ptr<maker::MYSERVER> holder;
    std::optional<test::FileSizeLimit> full;
    // A write error of the disk, at the engine's record write.
    std::optional<test::RefusedWrites> refused;
    const auto recoverFromFault = [&] {
        EXPECT_TRUE(refused->came()) << "the write never came there";
        refused.reset();
    };
    struct Case {
        const char* what;
        const char* id;    // the object written while the table fails
        const char* title; // of the box afterwards
        const char* told;  // in it
        std::function<void()> fail;
        std::function<void()> recover;
    };
    const QList<Case> cases = {
        // the lock box, naming the table
        {"another program holds the object's record", "A", "Datei gesperrt",
         "Der Datensatz in der Datei C:\\PROJEKTE\\Nord\\SACHDAT\\FL_B1.DBF ist an einem anderen Arbeitsplatz gesperrt.",
         [&] {
             xbase::setLockWaitLimit(std::chrono::milliseconds(1000));
             holder = std::make_unique<maker::MYSERVER>(QStringLiteral("C:\\PROJEKTE\\Nord\\SACHDAT\\FL_B1"), true, false);
             holder->SETORDER(0);
             holder->GOTOP();
             ASSERT_TRUE(holder->RLOCK());
         },
         [&] {
             holder.reset();
             xbase::setLockWaitLimit(xbase::kDefaultLockWait);
         }},
        {"the disk is full", "C", "Bilanz", "zu groß",
         [&] {
             full.emplace(static_cast<rlim_t>(QFileInfo(file).size()));
             ASSERT_TRUE(full->set());
         },
         [&] { full.reset(); }},
        {"writing the new record fails", "C", "Bilanz", "Ein-/Ausgabefehler",
         [&] { refused.emplace("flush:record", 0); }, // the blank record of the append
         recoverFromFault},
        {"saving the record fails", "C", "Bilanz", "Ein-/Ausgabefehler",
         [&] { refused.emplace("flush:record", 1); }, // the record with its fields
         recoverFromFault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(d->invoke(QStringLiteral("CreateDB"), {QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL")}),
                  QVariant(QStringLiteral("1")));
        ASSERT_EQ(d->invoke(QStringLiteral("WriteDB"), {QStringLiteral("01100"), QStringLiteral("Wohnen"), 12.5, QStringLiteral("A"), 1, 1, 1}),
                  QVariant(QStringLiteral("1")));
        {
            ui::TestResponder ui;
            c.fail();
            const QVariant answer = d->invoke(QStringLiteral("WriteDB"), {QStringLiteral("02100"), QStringLiteral("Verkehr"), 7,
                                                                          QString::fromLatin1(c.id), 3, 3, 3});
            c.recover();
            EXPECT_EQ(answer, QVariant(QStringLiteral("0")));
            EXPECT_TRUE(ui.journal().isEmpty()) << "a box while the client waits";
            ui.expectMessageContaining(QString::fromUtf8(c.title), QString::fromUtf8(c.told));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
        }
        expectTheTableWorksOn(d);
    }
}

// The running number has four places: a table of more records is numbered as far as it goes,
// without a box, and the rest keeps no number.
TEST_F(BalanceRequestsTest, NumberingGoesAsFarAsTheRunningNumberGoes)
{
    w->CreateDB(QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL"));
    w->CloseDB();
    const QString file = host("PROJEKTE/Nord/SACHDAT/FL_B1.DBF");
    {
        auto t = xbase::Table::open(file, {false, false, xbase::Driver::DBFCDX, true});
        for (int i = 1; i <= 10001; ++i) {
            t->append();
            t->fieldPut(0, QStringLiteral("01100"));
            t->fieldPut(6, QString::number(i));
        }
        t->commit();
    }
    programErrorHandling();
    ui::TestResponder ui;
    ASSERT_EQ(w->OpenDB(QStringLiteral("B1"), QStringLiteral("FL")), QStringLiteral("1"));
    EXPECT_EQ(w->NumDB(), 9999);
    EXPECT_EQ(w->CloseDB(), QStringLiteral("1"));
    auto t = xbase::Table::open(file, {true, true, xbase::Driver::DBFCDX, true});
    QList<int> tail;
    for (t->goTo(9998); !t->eof(); t->skip(1))
        tail << t->fieldGet(7).toInt();
    EXPECT_EQ(tail, (QList<int>{9998, 9999, 0, 0}));
    EXPECT_TRUE(logLines().contains(
        QStringLiteral("ActiveX-Anfrage NumDB: 9999 Sätze numeriert, mehr Nummern faßt das Feld LFD_NUM (4) nicht")));
}

// The numbering is one change of every record: it takes all their locks before it writes a
// number. With one record held at another workstation, or a write that fails part way, no record
// gets a new number (none shares one with another), the client hears 0 at once, and the user
// hears why once the answer has gone; the same request numbers them all afterwards.
TEST_F(BalanceRequestsTest, NumberingChangesEveryRecordOrNone)
{
    programErrorHandling();
    xbase::setLockWaitLimit(std::chrono::milliseconds(2000));
    const automation::DispatchPtr d = automation::QObjectDispatch::wrap(w);
    ASSERT_NO_FATAL_FAILURE(writeARecordInFrontOfTheNumbered(d));
    const QStringList before = records("FL_B1");
    ASSERT_EQ(before, (QStringList{"02100|A|1|1,1,1|2", "01100|B|1|1,1,1|1", "02100|C|1|1,1,1|3", "00100|D|1|1,1,1|0"}));

    struct Case {
        const char* what;
        const char* title;
        QString told;
        std::function<std::shared_ptr<void>()> fail;
        int waits;
    };
    const Case cases[] = {
        {"another workstation holds C's record", "Datei gesperrt",
         QStringLiteral("Ich habe die Sätze der Bilanz FL_B1 nicht numeriert.\r\nDer Datensatz in der Datei "
                        "C:\\PROJEKTE\\Nord\\SACHDAT\\FL_B1.DBF ist an einem anderen Arbeitsplatz gesperrt."),
         [this] {
             auto held = std::make_shared<HeldLock>(host("PROJEKTE/Nord/SACHDAT/FL_B1.DBF"), 0x7FFFFFFEull - 3);
             EXPECT_TRUE(held->held());
             return held;
         },
         1},
        {"writing the second number fails", "Bilanz", QStringLiteral("Ein-/Ausgabefehler"),
         [] {
             return std::shared_ptr<void>(new test::RefusedWrites("flush:record", 1), [](void* p) {
                 const auto* refused = static_cast<test::RefusedWrites*>(p);
                 EXPECT_TRUE(refused->came()) << "the write never came there";
                 delete refused;
             });
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::TestResponder ui;
        WaitsTold waits;
        QVariant answer;
        {
            const std::shared_ptr<void> failing = c.fail();
            answer = d->invoke(QStringLiteral("NumDB"));
        }
        EXPECT_EQ(answer.toInt(), 0);
        EXPECT_EQ(waits.count(), c.waits);
        EXPECT_TRUE(ui.journal().isEmpty()) << "a box while the client waits";
        EXPECT_EQ(records("FL_B1"), before);
        ui.expectMessageContaining(QString::fromUtf8(c.title), c.told);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
    }
    EXPECT_EQ(d->invoke(QStringLiteral("NumDB")).toInt(), 4);
    EXPECT_EQ(records("FL_B1"), (QStringList{"02100|A|1|1,1,1|3", "01100|B|1|1,1,1|2", "02100|C|1|1,1,1|4", "00100|D|1|1,1,1|1"}));
    EXPECT_EQ(d->invoke(QStringLiteral("GetHandle")), QVariant(QString())); // past the end, where the numbering ended
    // an empty table: nothing to number, nothing to say
    {
        ui::TestResponder ui;
        ASSERT_EQ(d->invoke(QStringLiteral("CreateDB"), {QStringLiteral("B2"), QStringLiteral("0"), QStringLiteral("ME")}),
                  QVariant(QStringLiteral("1")));
        EXPECT_EQ(d->invoke(QStringLiteral("NumDB")).toInt(), 0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    xbase::setLockWaitLimit(xbase::kDefaultLockWait);
}

// The table made unwritable by the system part way through a numbering, and still for its put
// back: the records keep what was written (two may share a number), and the box says so with the
// file and that the next numbering mends it, in the request's name; the client hears 0. Once the
// file can be written again, the next numbering numbers every record right. A numbering the
// system stops at its first write changed nothing and says that.
TEST_F(BalanceRequestsTest, ANumberingLeftPartWayIsSaidAndTheNextOneMendsIt)
{
    programErrorHandling();
    // As the automation server serves the window: each request is a command in its name.
    const automation::DispatchPtr d = shell::REQUESTNAMED(automation::QObjectDispatch::wrap(w));
    const QString file = host("PROJEKTE/Nord/SACHDAT/FL_B1.DBF");
    const QString shown = QStringLiteral("C:\\PROJEKTE\\Nord\\SACHDAT\\FL_B1.DBF");
    const QString partly =
        QStringLiteral("Ich habe die Sätze der Bilanz FL_B1 nur zum Teil numeriert: Ihre alten Nummern konnte ich nicht wieder "
                       "herstellen. Sobald die Datei ")
        + shown + QStringLiteral(" wieder geschrieben werden kann, numeriert eine neue Numerierung (NumDB) alle Sätze richtig.\r\n");
    // In code order D, B, A, C get 1 to 4; the write that fails and everything after it is not made.
    const struct {
        int failingWrite;
        QStringList left;
        QString told;
    } cases[] = {
        {1, {"A|2", "B|1", "C|3", "D|0"}, QStringLiteral("Ich habe die Sätze der Bilanz FL_B1 nicht numeriert.\r\n")},
        {2, {"A|2", "B|1", "C|3", "D|1"}, partly},
        {3, {"A|2", "B|2", "C|3", "D|1"}, partly},
        {4, {"A|3", "B|2", "C|3", "D|1"}, partly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingWrite);
        ASSERT_NO_FATAL_FAILURE(writeARecordInFrontOfTheNumbered(d));
        if (!ImmutableFrom::possible(host("PROJEKTE/Nord/SACHDAT")))
            GTEST_SKIP() << "this machine does not let the test make a file immutable";
        const auto numbers = [this] {
            QStringList out;
            for (const QString& r : records("FL_B1")) {
                const QStringList f = r.split(QLatin1Char('|'));
                out << f.at(1) + QLatin1Char('|') + f.at(4);
            }
            return out;
        };
        ASSERT_EQ(numbers(), (QStringList{"A|2", "B|1", "C|3", "D|0"}));
        {
            ui::TestResponder ui;
            ImmutableFrom unwritable(file, "flush:record", c.failingWrite - 1);
            EXPECT_EQ(d->invoke(QStringLiteral("NumDB")).toInt(), 0);
            ASSERT_TRUE(unwritable.came());
            EXPECT_TRUE(ui.journal().isEmpty()) << "a box while the client waits";
            ui.expectMessageContaining(QStringLiteral("Bilanz"), c.told);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
            EXPECT_EQ(numbers(), c.left);
        }
        // The log's line of it names the request, not the box; a write the system refused is
        // reported as what it is, no fault of the program.
        const QStringList logged = logLines().filter(QStringLiteral("Schreibfehler: "));
        ASSERT_FALSE(logged.isEmpty());
        EXPECT_TRUE(logged.last().contains(QStringLiteral("Vorgang: ActiveX-Anfrage NumDB"))) << logged.last().toStdString();
        EXPECT_TRUE(logLines().filter(QStringLiteral("Programmfehler")).isEmpty());
        // The file is writable again: the next numbering numbers them all.
        EXPECT_EQ(d->invoke(QStringLiteral("NumDB")).toInt(), 4);
        EXPECT_EQ(numbers(), (QStringList{"A|3", "B|2", "C|4", "D|1"}));
    }
}

// A write the system stops once the object's record was appended, and that refuses the record's
// removal as well: the box says the blank record left, not a write that changed nothing; the
// drawing's next balance makes the table anew without it.
TEST_F(BalanceRequestsTest, AWriteWhoseRecordCannotBeTakenBackSaysTheBlankRecordLeft)
{
    programErrorHandling();
    const automation::DispatchPtr d = shell::REQUESTNAMED(automation::QObjectDispatch::wrap(w));
    ASSERT_EQ(d->invoke(QStringLiteral("CreateDB"), {QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL")}),
              QVariant(QStringLiteral("1")));
    if (!ImmutableFrom::possible(host("PROJEKTE/Nord/SACHDAT")))
        GTEST_SKIP() << "this machine does not let the test make a file immutable";
    ASSERT_EQ(d->invoke(QStringLiteral("WriteDB"), {QStringLiteral("01100"), QStringLiteral("Wohnen"), 12.5, QStringLiteral("A"), 1, 1, 1}),
              QVariant(QStringLiteral("1")));
    {
        ui::TestResponder ui;
        ImmutableFrom unwritable(host("PROJEKTE/Nord/SACHDAT/FL_B1.DBF"), "flush:record", 1); // the appended blank
        EXPECT_EQ(d->invoke(QStringLiteral("WriteDB"), {QStringLiteral("02100"), QStringLiteral("Verkehr"), 7, QStringLiteral("C"), 3, 3, 3}),
                  QVariant(QStringLiteral("0")));
        ASSERT_TRUE(unwritable.came());
        ui.expectMessageContaining(QStringLiteral("Bilanz"),
                                   QStringLiteral("Ich habe das Objekt C nicht in die Bilanz FL_B1 geschrieben, aber in der Datei "
                                                  "C:\\PROJEKTE\\Nord\\SACHDAT\\FL_B1.DBF ist ein leerer Satz geblieben: Ich konnte "
                                                  "ihn nicht wieder löschen. Die nächste Bilanz der Zeichnung legt die Tabelle neu an.\r\n"));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(ui.journal(ui::InteractionKind::MessageBox).size(), 1);
        EXPECT_EQ(records("FL_B1"), (QStringList{"01100|A|12.5|1,1,1|0", "||0|0,0,0|0"}));
    }
    ASSERT_EQ(d->invoke(QStringLiteral("CreateDB"), {QStringLiteral("B1"), QStringLiteral("2"), QStringLiteral("FL")}),
              QVariant(QStringLiteral("1")));
    EXPECT_TRUE(records("FL_B1").isEmpty());
}

} // namespace
} // namespace orbi::test
