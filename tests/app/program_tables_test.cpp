// The tables of the work directory and of a project after their index files were erased (the
// reorganisation does it at every second start): whatever opens a table builds its orders again,
// the same orders the installation had, and no error reaches the user.
#include "demo_home.h"
#include "installation.h"

#include "balances/flServer.h"
#include "balances/wdtaflbil.h"
#include "catalogue/dbcodeupdate.h"
#include "catalogue/standardTable.h"
#include "core/dbStructure.h"
#include "core/dbzaehler.h"
#include "core/errorsystem.h"
#include "core_ui/mytabcontrol.h"
#include "core/fun_ChkDB.h"
#include "core/pm_DB_VO.h"
#include "maker/catalogueservers.h"
#include "maker/codetables.h"
#include "maker/dbflbil.h"
#include "maker/dbzeichn.h"
#include "maker/myserver.h"
#include "platform/registry/registry.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QFile>

#include <functional>

namespace orbi::test {
namespace {

// The name and key expression of an index order, compared by value when the test looks up an
// expected order among the built ones. Both sides must have the same spelling, so keys are
// compared in upper case and without blanks.
struct Order {
    QString name;
    QString key;
    bool operator==(const Order&) const = default;
};

// Reads the orders through a read-only handle of its own, which is closed on return. Nothing from
// here still holds the table when the test erases its index.
QList<Order> ordersOf(const QString& hostTable)
{
    xbase::OpenOptions o;
    o.readOnly = true;
    auto t = xbase::Table::open(hostTable, o);
    QList<Order> out;
    // Order numbers start at 1, so the last one is orderCount() itself. A key written "a + b" is
    // listed as "A+B".
    for (int i = 1; i <= t->orderCount(); ++i)
        out.append({t->orderInfo(i).name.toUpper(), t->orderInfo(i).keyExpr.toUpper().remove(QLatin1Char(' '))});
    return out;
}

// Every order runs through all records in the order of its keys.
void expectOrdersWalkAllRecords(const QString& hostTable)
{
    // recCount() includes records marked as deleted. If they were hidden, the walk would skip them
    // and end with fewer records than the table reports. The setting belongs to the class, not to
    // one table, and is not set back here.
    xbase::Table::setHideDeleted(false);
    xbase::OpenOptions o;
    o.readOnly = true;
    auto t = xbase::Table::open(hostTable, o);
    const std::uint32_t records = t->recCount();
    for (int n = 1; n <= t->orderCount(); ++n) {
        // A filtered order leaves out records that fail its condition, and a unique one keeps a
        // single entry per key. Neither has to reach recCount().
        if (!t->orderInfo(n).forExpr.isEmpty() || t->orderInfo(n).unique)
            continue;
        t->setOrder(n);
        std::uint32_t seen = 0;
        QByteArray last;
        bool sorted = true;
        for (t->goTop(); !t->eof(); t->skip(1)) {
            const QByteArray key = t->currentKey(n);
            const bool descending = t->orderInfo(n).descending;
            // The first record has no predecessor, hence the test for seen == 0. Equal neighbours
            // are in order both ways: A, A, B passes ascending and B, A, A passes descending.
            sorted = sorted && (seen == 0 || (descending ? key <= last : last <= key));
            last = key;
            ++seen;
        }
        EXPECT_TRUE(sorted) << t->orderInfo(n).name.toStdString();
        // With 3 records, an order holding only 2 entries gives seen == 2 and fails here. The loop
        // still goes on to the remaining orders.
        EXPECT_EQ(seen, records) << t->orderInfo(n).name.toStdString();
    }
}

class ProgramTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.isValid());
        // The demo lies where the installation's work directory is (C:\PLANUNG\DBK).
        bool demo = false;
        DemoHome::runDemoTool(m_installation.root(), m_installation.host("PLANUNG"), &demo);
        ASSERT_TRUE(demo);
        registry::setHiveFile(registry::Hive::LocalMachine, m_installation.host("PLANUNG/HKLM.reg"));
        catalogue::INSTALLSTANDARDTABLEWRITER();
        // Errors of the table servers arrive here and those of the core through the handler set
        // below. Both end in m_errors, so one check per case covers the two channels.
        m_installation.overrides().set(maker::MYSERVER::errorHandler(),
                                       [this](const xbase::Error& e, const QString& operation) {
                                           m_errors << operation + QStringLiteral(": ") + e.message();
                                       });
        xbase::setLogSink([this](const QString& line) { m_log << line; });
        m_previous = core::setErrorHandler([this](const core::ErrorObject& e) {
            m_errors << e.operation + QStringLiteral(": ") + e.description;
            return core::ErrorAnswer::Abort;
        });
    }
    // The sink and the core handler capture this fixture. Left installed, they would write into
    // destroyed lists at the next log line or error.
    void TearDown() override
    {
        xbase::setLogSink({});
        core::setErrorHandler(m_previous);
    }

    Installation m_installation;
    QStringList m_errors;
    QStringList m_log;
    // The handler that was in force before SetUp, kept so that TearDown can put it back.
    core::ErrorHandler m_previous;
};

// Per case: note the orders, erase the CDX, let the program's own code open the table, then
// compare orders, records and log. Rebuilt indexes stay in place for later cases, which is why
// three cases can share DBSTRUCTURE: each erases a different one of its index files.
TEST_F(ProgramTablesTest, EveryTableBuildsItsErasedIndexWhenItOpens)
{
    const QString balance = QStringLiteral("PLANUNG/PROJEKTE/Am Muehlbach/SACHDAT/FL_VORENTWURF.DBF");
    struct Case {
        QString table; // below the installation's root
        std::function<void()> open;
        QList<Order> expected; // empty: the orders the installation's index had
    };
    const QList<Case> cases = {
        {QStringLiteral("PLANUNG/DBK/OPNT.DBF"), [] { maker::DBFESTSETZ t; EXPECT_TRUE(t.USED()); }, {}},
        {QStringLiteral("PLANUNG/DBK/OPNT0000.DBF"), [] { maker::DBOBJVERW t; EXPECT_TRUE(t.USED()); }, {}},
        {QStringLiteral("PLANUNG/DBK/OPNT0001.DBF"),
         [] { maker::DBOBJVERW t(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT0001.DBF")); EXPECT_TRUE(t.USED()); }, {}},
        {QStringLiteral("PLANUNG/DBK/OP_CODE.DBF"), [] { catalogue::DBCODEUPDATE t; EXPECT_TRUE(t.USED()); }, {}},
        {QStringLiteral("PLANUNG/DBK/NUTZZUORD.DBF"), [] { maker::DBNUTZZUORD t; EXPECT_TRUE(t.USED()); }, {}},
        {QStringLiteral("PLANUNG/DBK/STADTBAU.DBF"), [] { maker::DBSTADTBAU t; EXPECT_TRUE(t.USED()); }, {}},
        {QStringLiteral("PLANUNG/DBK/WSLC.DBF"), [] { maker::DBWSLC t; EXPECT_TRUE(t.USED()); }, {}},
        {QStringLiteral("PLANUNG/DBK/FLBIL.DBF"), [] { maker::DBFLBIL t; EXPECT_TRUE(t.USED()); }, {}},
        {QStringLiteral("PLANUNG/DBK/FLBILDEF.DBF"), [] { maker::DBFLBILDEF t; EXPECT_TRUE(t.USED()); }, {}},
        {QStringLiteral("PLANUNG/DBK/AUTOINC.DBF"),
         [] {
             core::DBAUTOINC t(QStringLiteral("AUTOINC"), true, false);
             EXPECT_GT(t.NEWID(QStringLiteral("P_NR")), 0);
         },
         {}},
        // The demo tool leaves the project table's index to the program's start.
        {QStringLiteral("PLANUNG/DBK/PROJEKTE.DBF"), [] { EXPECT_TRUE(core::CHKPROJEKTDB()); },
         {{core::kProjectOrderName, core::kProjectOrderKey}, {core::kProjectNumberOrderName, core::kProjectNumberOrderKey}}},
        {QStringLiteral("PLANUNG/DBK/DATABASE.DBF"), [] { core::DBSTRUCTURE d; EXPECT_FALSE(d.GETSTRUCTURE(QStringLiteral("PROJEKTE")).isEmpty()); }, {}},
        {QStringLiteral("PLANUNG/DBK/STRUCTURE.DBF"), [] { core::DBSTRUCTURE d; EXPECT_FALSE(d.GETSTRUCTURE(QStringLiteral("PROJEKTE")).isEmpty()); }, {}},
        {QStringLiteral("PLANUNG/DBK/INDEX.DBF"), [] { core::DBSTRUCTURE d; EXPECT_FALSE(d.GETINDEX(QStringLiteral("PROJEKTE")).isEmpty()); }, {}},
        {QStringLiteral("PLANUNG/DBK/DBZEICHN.DBF"), [] { maker::DBZEICHN t; EXPECT_TRUE(t.USED()); },
         {{QStringLiteral("DBZEICHN"), maker::kDrawingNotesKey.toUpper().remove(QLatin1Char(' '))}}},
        // The drawing side writes its balance tables without an index; the balance window builds
        // the orders the balance table server builds.
        {balance,
         [&] {
             ui::TestResponder ui;
             // The drive form of the path: PLANUNG/PROJEKTE/... becomes C:\PLANUNG\PROJEKTE\...
             // The copy is needed because replace() changes the string in place.
             balances::WDTAFLBIL* w = balances::OPENBALANCEWINDOW(nullptr, QStringLiteral("C:\\") + QString(balance).replace(QLatin1Char('/'), QLatin1Char('\\')), false);
             // A failure here leaves only the lambda; the loop still runs its checks on the table.
             ASSERT_TRUE(w);
             EXPECT_EQ(w->TABFLBIL()->count(), 4);
             w->PBABBRUCH();
         },
         {{balances::kCodeOrder, balances::kCodeKey}, {balances::kObjectOrder, balances::kObjectKey}}},
    };
    // The drawing-notes table is made by its server when first used.
    { maker::DBZEICHN notes; }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        const QString dbf = m_installation.host(c.table);
        // Cuts the four characters of ".DBF", so OPNT.DBF gives OPNT.CDX beside it.
        const QString cdx = dbf.left(dbf.size() - 4) + QStringLiteral(".CDX");
        QList<Order> expected = c.expected;
        if (expected.isEmpty()) {
            // The orders have to be read before the index is erased. Without an index, or with an
            // empty one, there would be nothing to compare and the case would pass without proving
            // anything.
            ASSERT_TRUE(QFile::exists(cdx));
            expected = ordersOf(dbf);
            ASSERT_FALSE(expected.isEmpty());
        } else {
            // Only the keys are normalised; the listed names must already be in upper case to
            // match what ordersOf() returns.
            for (Order& o : expected)
                o.key = o.key.toUpper().remove(QLatin1Char(' '));
        }
        // The result is not checked, because a table with listed orders may have no index yet.
        QFile::remove(cdx);
        // Reading the expected orders may have logged something, so the lists start empty right
        // before the opening.
        m_errors.clear();
        m_log.clear();
        c.open();
        EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(QFile::exists(cdx));
        const QList<Order> built = ordersOf(dbf);
        // Additional orders and a different sequence are accepted; only a missing or changed order
        // fails.
        for (const Order& o : expected)
            EXPECT_TRUE(built.contains(o)) << o.name.toStdString() << " " << o.key.toStdString();
        expectOrdersWalkAllRecords(dbf);
        // Exactly one rebuild must be logged for this table. The log also covers the two read-only
        // passes after the opening, so a second rebuild during the checks would make it 2 and
        // fail.
        EXPECT_EQ(m_log.filter(QStringLiteral("Sortierfolgen von ") + QFileInfo(dbf).fileName() + QStringLiteral(" neu aufgebaut")).size(), 1)
            << m_log.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
} // namespace orbi::test
