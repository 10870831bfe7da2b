// MYSERVER: the buffered table server over the engine, opened by virtual path.
#include "maker/myserver.h"

#include "held_lock.h"
#include "immutable_file.h"

#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

using orbi::maker::MYSERVER;
namespace xbase = orbi::xbase;

namespace {

// The notifications a server sent, in order.
struct Spy {
    QList<QPair<int, QString>> calls;
    explicit Spy(MYSERVER& s)
    {
        QObject::connect(&s, &MYSERVER::notification, [this](int kind, const QString& d) { calls.append({kind, d}); });
    }
    int count() const { return int(calls.size()); }
    void clear() { calls.clear(); }
};

class MyServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("daten")));
        orbi::vfs::setDrive(QLatin1Char('C'), dir.path());
        // the files carry another spelling than the callers use
        const QString host = dir.path() + QStringLiteral("/daten/projekte.dbf");
        xbase::Table::create(host,
                             {{QStringLiteral("P_NAME"), 'C', 40, 0},
                              {QStringLiteral("P_NR"), 'N', 8, 0},
                              {QStringLiteral("DATUM"), 'D', 8, 0},
                              {QStringLiteral("INFO"), 'M', 10, 0}},
                             xbase::Driver::DBFCDX);
        auto t = xbase::Table::open(host, {false, false, xbase::Driver::DBFCDX, true});
        const char* names[] = {"Nordstadt", "Altstadt", "Hafen", "Mitte", "Bahnhof"};
        for (int i = 0; i < 5; ++i) {
            t->append();
            t->fieldPut(0, QString::fromLatin1(names[i]));
            t->fieldPut(1, 100 + i);
            t->fieldPut(2, QDate(2001, 1, 1).addDays(i));
        }
        t->commit();
        t->createOrder(QStringLiteral("PROJEKTE"), QString(), QStringLiteral("UPPER(P_NAME)"));
        t->createOrder(QStringLiteral("PROJ_NR"), QString(), QStringLiteral("STR(P_NR,8,0)"));
        MYSERVER::SETDELETED(true);
        // a lock held elsewhere is refused after a short while
        xbase::setLockWaitLimit(std::chrono::milliseconds(500));
    }
    orbi::Service<MYSERVER::ErrorHandler>::Scoped m_handler = MYSERVER::errorHandler().preserved();
    void TearDown() override
    {
        MYSERVER::SETDELETED(false);
        orbi::vfs::resetToDefaults();
        xbase::setLockWaitLimit(xbase::kDefaultLockWait);
    }

    QTemporaryDir dir;
    const QString table = QStringLiteral("C:\\DATEN\\PROJEKTE");
};

TEST_F(MyServerTest, OpensByVirtualPathWithOrder1InControl)
{
    MYSERVER s(table, true, false, QStringLiteral("DBFCDX"));
    ASSERT_TRUE(s.USED());
    EXPECT_EQ(s.FULLPATH(), QStringLiteral("C:\\DATEN\\PROJEKTE.DBF"));
    EXPECT_EQ(s.FILENAME(), QStringLiteral("PROJEKTE"));
    EXPECT_EQ(s.INDEXORD(), 1);
    EXPECT_EQ(s.ORDERNAME(), QStringLiteral("PROJEKTE"));
    EXPECT_EQ(s.RECNO(), 2); // "Altstadt" first by name
    EXPECT_EQ(s.FIELDGETTRIM(QStringLiteral("p_name")).toString(), QStringLiteral("Altstadt"));
    EXPECT_EQ(s.FIELDGET(QStringLiteral("P_NAME")).toString().size(), 40);
    EXPECT_EQ(s.FIELDGET(2).toDouble(), 101);
    // a text read from the record's bytes is the trimmed one; other fields as their values read
    EXPECT_EQ(s.FIELDTEXT(1), QStringLiteral("Altstadt"));
    EXPECT_EQ(s.FIELDTEXT(2), QStringLiteral("101"));
    EXPECT_EQ(s.FIELDTEXT(3), QDate(2001, 1, 2).toString(Qt::ISODate));
    EXPECT_EQ(s.FIELDTEXT(9), QString());
    EXPECT_EQ(s.FCOUNT(), 4);
    EXPECT_EQ(s.FIELDNAME(3), QStringLiteral("DATUM"));
    EXPECT_EQ(s.FIELDPOS(QStringLiteral("info")), 4);
    EXPECT_EQ(s.DBSTRUCT().size(), 4);
    EXPECT_TRUE(s.SEEK(QStringLiteral("HAF")));
    EXPECT_EQ(s.RECNO(), 3);
    EXPECT_FALSE(s.SEEK(QStringLiteral("ZENTRUM")));
    EXPECT_TRUE(s.EOF_());
    ASSERT_TRUE(s.SETORDER(QStringLiteral("PROJ_NR")));
    EXPECT_EQ(s.INDEXORD(), 2);
    EXPECT_TRUE(s.SEEK(QStringLiteral("     104")));
    EXPECT_EQ(s.FIELDGETTRIM(QStringLiteral("P_NAME")).toString(), QStringLiteral("Bahnhof"));
    s.GOBOTTOM();
    EXPECT_EQ(s.RECNO(), 5);
    s.SKIP(1);
    EXPECT_TRUE(s.EOF_());
    EXPECT_TRUE(s.EOFORBOF());
    s.GOTOP();
    s.SKIP(-1);
    EXPECT_TRUE(s.BOF());
    EXPECT_TRUE(s.CLOSE());
    EXPECT_FALSE(s.USED());
    EXPECT_TRUE(s.CLOSE()); // closing a closed server does nothing
}

TEST_F(MyServerTest, FieldPutStaysInTheBufferUntilSaveRecord)
{
    MYSERVER a(table, true, false);
    MYSERVER b(table, true, false);
    a.SETORDER(0);
    b.SETORDER(0);
    a.GOTO(1);
    b.GOTO(1);
    ASSERT_TRUE(a.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Neustadt")));
    EXPECT_TRUE(a.CHANGED());
    EXPECT_EQ(a.FIELDGETTRIM(QStringLiteral("P_NAME")).toString(), QStringLiteral("Neustadt"));
    EXPECT_EQ(a.FIELDTEXT(1), QStringLiteral("Neustadt"));
    EXPECT_EQ(a.TURBOGET(QStringLiteral("P_NAME")).toString().trimmed(), QStringLiteral("Nordstadt"));
    b.REFRESH();
    EXPECT_EQ(b.FIELDGETTRIM(QStringLiteral("P_NAME")).toString(), QStringLiteral("Nordstadt"));
    // another handle holds the lock: the save fails and keeps the buffer
    ASSERT_TRUE(b.RLOCK());
    EXPECT_FALSE(a.SAVERECORD());
    EXPECT_TRUE(a.CHANGED());
    b.UNLOCK();
    EXPECT_TRUE(a.SAVERECORD());
    EXPECT_FALSE(a.CHANGED());
    b.REFRESH();
    EXPECT_EQ(b.FIELDGETTRIM(QStringLiteral("P_NAME")).toString(), QStringLiteral("Neustadt"));
    // blanks in front stay, umlauts are read as stored
    ASSERT_TRUE(a.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("  Mühlbach Süd")));
    ASSERT_TRUE(a.SAVERECORD());
    b.REFRESH();
    EXPECT_EQ(b.FIELDTEXT(1), QStringLiteral("  Mühlbach Süd"));
    ASSERT_TRUE(a.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Neustadt")));
    ASSERT_TRUE(a.SAVERECORD());
    b.REFRESH();
    // the index follows the saved key
    b.SETORDER(1);
    EXPECT_TRUE(b.SEEK(QStringLiteral("NEUSTADT")));
    EXPECT_EQ(b.RECNO(), 1);
    // REFRESH drops what was not saved
    a.FIELDPUT(QStringLiteral("P_NR"), 999);
    a.REFRESH();
    EXPECT_FALSE(a.CHANGED());
    EXPECT_EQ(a.FIELDGET(QStringLiteral("P_NR")).toInt(), 100);
    // leaving a record saves the buffer
    a.FIELDPUT(QStringLiteral("P_NR"), 555);
    a.SKIP(1);
    b.SETORDER(0);
    b.GOTO(1);
    EXPECT_EQ(b.FIELDGET(QStringLiteral("P_NR")).toInt(), 555);
    EXPECT_EQ(a.table()->check(), QString());
}

TEST_F(MyServerTest, AnAppendedRecordLeftUnsavedIsNotLockedForOthers)
{
    MYSERVER a(table, true, false);
    MYSERVER b(table, true, false);
    ASSERT_TRUE(a.APPEND());
    const int fresh = a.RECNO();
    b.SETORDER(0);
    b.GOTO(fresh);
    EXPECT_FALSE(b.RLOCK()); // a is still on its new record
    a.GOTOP();
    EXPECT_TRUE(b.RLOCK());
    b.UNLOCK();
    // saved records are unlocked as well; a record left with changes is saved on leaving
    ASSERT_TRUE(a.APPEND());
    a.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Ring"));
    a.GOTOP();
    b.GOTO(a.RECCOUNT());
    EXPECT_TRUE(b.RLOCK());
    EXPECT_EQ(b.FIELDGETTRIM(QStringLiteral("P_NAME")).toString(), QStringLiteral("Ring"));
}

TEST_F(MyServerTest, AppendDeleteAndRecCount)
{
    MYSERVER s(table, true, false);
    ASSERT_TRUE(s.APPEND());
    EXPECT_EQ(s.RECNO(), 6);
    s.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Zentrum"));
    s.FIELDPUT(QStringLiteral("P_NR"), 200);
    s.FIELDPUT(QStringLiteral("INFO"), QStringLiteral("Neues Projekt"));
    ASSERT_TRUE(s.SAVERECORD());
    EXPECT_TRUE(s.SEEK(QStringLiteral("ZENTRUM")));
    EXPECT_EQ(s.FIELDGET(QStringLiteral("INFO")).toString(), QStringLiteral("Neues Projekt"));
    s.GOTO(3);
    EXPECT_EQ(s.RECCOUNT(), 6);
    EXPECT_EQ(s.RECNO(), 3); // unmoved
    ASSERT_TRUE(s.DELETE());
    EXPECT_TRUE(s.DELETED());
    EXPECT_EQ(s.FIELDGET(QStringLiteral("P_NAME")).toString().trimmed(), QString()); // blanked
    EXPECT_EQ(s.RECCOUNT(), 6); // deleted records still count
    s.GOTOP();
    int visible = 0;
    for (; !s.EOF_(); s.SKIP())
        ++visible;
    EXPECT_EQ(visible, 5);
    MYSERVER::SETDELETED(false);
    s.GOTO(3);
    EXPECT_TRUE(s.RECALLRECORD());
    EXPECT_FALSE(s.DELETED());
    EXPECT_EQ(s.table()->check(), QString());
}

TEST_F(MyServerTest, NotificationsTellMovesFieldChangesAndClose)
{
    MYSERVER s(table, true, false);
    Spy spy(s);
    s.SKIP(1);
    s.GOTO(2);
    s.GOTOP();
    s.GOBOTTOM();
    s.SEEK(QStringLiteral("MITTE"));
    ASSERT_EQ(spy.count(), 5);
    for (const auto& call : spy.calls)
        EXPECT_EQ(call.first, MYSERVER::NOTIFYRECORDCHANGE);
    spy.clear();
    s.FIELDPUT(QStringLiteral("P_NR"), 7);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.calls.at(0).first, MYSERVER::NOTIFYFIELDCHANGE);
    EXPECT_EQ(spy.calls.at(0).second, QStringLiteral("P_NR"));
    s.REFRESH();
    spy.clear();
    // suspended: nothing, nested suspensions count
    s.SUSPENDNOTIFICATION();
    s.SUSPENDNOTIFICATION();
    s.SKIP(1);
    s.RESETNOTIFICATION();
    s.SKIP(1);
    EXPECT_EQ(spy.count(), 0);
    s.RESETNOTIFICATION();
    EXPECT_EQ(s.RECCOUNT(), 5);
    EXPECT_EQ(spy.count(), 0); // the count disturbs nobody
    s.TURBOEIN();
    s.TURBOSKIP(-1);
    EXPECT_EQ(spy.count(), 0);
    s.TURBOAUS();
    s.NOTIFY(MYSERVER::NOTIFYRECORDCHANGE);
    EXPECT_EQ(spy.count(), 1);
    ASSERT_TRUE(s.APPEND());
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.calls.at(1).first, MYSERVER::NOTIFYFILECHANGE);
    EXPECT_EQ(spy.calls.at(2).first, MYSERVER::NOTIFYRECORDCHANGE);
    s.CLOSE();
    EXPECT_EQ(spy.calls.last().first, MYSERVER::NOTIFYCLOSE);
}

TEST_F(MyServerTest, ScanWalksFromTheCurrentRecordInOrderSavesTheBufferAndNotifiesOnce)
{
    MYSERVER s(table, true, false);
    s.SEEK(QStringLiteral("HAFEN"));
    // A change in the buffer is saved before the walk reads past it.
    s.FIELDPUT(QStringLiteral("P_NR"), 900);
    Spy spy(s);
    QStringList names;
    QList<int> numbers;
    ASSERT_TRUE(s.SCAN([&](xbase::Table& t) {
        names << t.fieldString(0).trimmed();
        numbers << t.fieldGet(1).toInt();
    }));
    EXPECT_EQ(names, (QStringList{"Hafen", "Mitte", "Nordstadt"}));
    EXPECT_EQ(numbers, (QList<int>{900, 103, 100}));
    EXPECT_TRUE(s.EOF_());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.calls.at(0).first, MYSERVER::NOTIFYRECORDCHANGE);
    // Deleted records are left out as SKIP leaves them out.
    s.GOTO(4);
    ASSERT_TRUE(s.DELETERECORD());
    s.GOTOP();
    int seen = 0;
    ASSERT_TRUE(s.SCAN([&](xbase::Table&) { ++seen; }));
    EXPECT_EQ(seen, 4);
    // An engine error ends the walk and is reported, never thrown.
    QStringList errors;
    MYSERVER::errorHandler().install([&](const xbase::Error&, const QString& op) { errors << op; });
    s.GOTOP();
    EXPECT_FALSE(s.SCAN([&](xbase::Table& t) { t.fieldGet(QStringView(u"FEHLT")); }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("SCAN")});
}

TEST_F(MyServerTest, ErrorsGoToTheHandlerAndNeverEscape)
{
    QStringList seen;
    MYSERVER::errorHandler().install([&](const xbase::Error& e, const QString& op) { seen << QStringLiteral("%1 %2").arg(op).arg(e.genCode()); });
    MYSERVER missing(QStringLiteral("C:\\DATEN\\FEHLT.DBF"), true, false);
    EXPECT_FALSE(missing.USED());
    ASSERT_TRUE(missing.STATUS().has_value());
    EXPECT_EQ(missing.STATUS()->genCode(), xbase::EG_OPEN);
    EXPECT_TRUE(missing.STATUS()->fileName().endsWith(QLatin1String("FEHLT.DBF"), Qt::CaseInsensitive));
    EXPECT_FALSE(missing.SKIP());
    EXPECT_EQ(missing.RECCOUNT(), 0);
    MYSERVER wrongDriver(table, true, false, QStringLiteral("DBFXYZ"));
    EXPECT_FALSE(wrongDriver.USED());
    MYSERVER s(table, true, false);
    EXPECT_FALSE(s.SETORDER(QStringLiteral("NICHTDA")));
    EXPECT_FALSE(s.CREATEORDER(QStringLiteral("X"), QString(), QStringLiteral("UPPER(GIBTESNICHT)")));
    EXPECT_FALSE(s.FIELDPUT(QStringLiteral("GIBTESNICHT"), 1));
    s.FIELDPUT(QStringLiteral("P_NR"), 123456789); // does not fit N(8): reported when saved
    EXPECT_FALSE(s.SAVERECORD());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("INIT 21"), QStringLiteral("INIT 1"), QStringLiteral("SETORDER 36"),
                                 QStringLiteral("CREATEORDER 14"), QStringLiteral("FIELDPUT 14"), QStringLiteral("FIELDPUT 34")}));
}

// As in the program, the handler ends the operation (it throws): a save that fails on a value its
// field cannot take leaves the record as the file holds it, neither part of the changes nor the
// field's stars reach the file then or with a later move, and the record is not left locked. The
// changes stay in the buffer for the caller: leaving the record tries them once more, and then
// they are gone.
TEST_F(MyServerTest, ASaveEndedByTheHandlerLeavesNoPartOfTheRecordBehind)
{
    struct Ended {};
    int raised = 0;
    MYSERVER::errorHandler().install([&](const xbase::Error&, const QString&) {
        ++raised;
        throw Ended{};
    });
    for (const bool appended : {false, true}) {
        SCOPED_TRACE(appended ? "appended record" : "stored record");
        raised = 0;
        MYSERVER s(table, true, false);
        s.SETORDER(0);
        s.GOTOP();
        if (appended) {
            ASSERT_TRUE(s.APPEND());
        }
        const int recno = s.RECNO();
        ASSERT_TRUE(s.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Geändert")));
        ASSERT_TRUE(s.FIELDPUT(QStringLiteral("P_NR"), 123456789)); // N(8) cannot take it
        EXPECT_THROW((void)s.SAVERECORD(), Ended);
        EXPECT_TRUE(s.CHANGED());
        const auto stored = [&] {
            xbase::OpenOptions o;
            o.readOnly = true;
            auto t = xbase::Table::open(dir.path() + QStringLiteral("/daten/projekte.dbf"), o);
            t->goTo(static_cast<std::uint32_t>(recno));
            return t->fieldString(0).trimmed() + QLatin1Char('|') + QString::fromLatin1(t->fieldRaw(1).toByteArray()).trimmed();
        };
        const QString before = appended ? QStringLiteral("|") : QStringLiteral("Nordstadt|100");
        EXPECT_EQ(stored(), before);
        MYSERVER other(table, true, false);
        other.SETORDER(0);
        other.GOTO(recno);
        EXPECT_TRUE(other.RLOCK());
        other.UNLOCK();
        // leaving tries once more; then nothing is left to try
        EXPECT_THROW(s.SKIP(1), Ended);
        EXPECT_FALSE(s.CHANGED());
        EXPECT_NO_THROW(s.GOTOP());
        EXPECT_NO_THROW(s.CLOSE());
        EXPECT_EQ(raised, 2);
        EXPECT_EQ(stored(), before);
    }
}

// The reads of a view that paints (READQUIETLY) on a table cut under it: a read that fails gives
// its neutral result and its failure is returned, the handler hears nothing; once they are done,
// failures reach the handler again. Leaving a record with changes is no read: it is saved, and a
// save that fails is told by the handler as always.
TEST_F(MyServerTest, QuietReadsHoldTheirFailuresBackButASaveOnLeavingIsToldAsAlways)
{
    struct Ended {};
    QStringList raised;
    MYSERVER::errorHandler().install([&](const xbase::Error&, const QString& operation) {
        raised << operation;
        throw Ended{};
    });
    MYSERVER s(table, true, false);
    s.SETORDER(0);
    ASSERT_TRUE(s.GOTOP());
    const QString host = dir.path() + QStringLiteral("/daten/projekte.dbf");

    // A change left in quiet reads is saved; one that cannot be saved is told, not held back.
    ASSERT_TRUE(s.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Neu")));
    EXPECT_FALSE(s.READQUIETLY([&] { s.GOTO(2); }).has_value());
    {
        xbase::OpenOptions o;
        o.readOnly = true;
        auto t = xbase::Table::open(host, o);
        t->goTo(1);
        EXPECT_EQ(t->fieldString(0).trimmed(), QStringLiteral("Neu"));
    }
    ASSERT_TRUE(s.FIELDPUT(QStringLiteral("P_NR"), 123456789)); // N(8) cannot take it
    EXPECT_THROW(s.READQUIETLY([&] { s.GOTO(3); }), Ended);
    EXPECT_EQ(raised, QStringList{QStringLiteral("FIELDPUT")});

    // Cut behind record 3: what the reads of records 4 and 5 meet is held back.
    {
        QFile f(host);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(12);
        const int header = quint8(head[8]) | quint8(head[9]) << 8, record = quint8(head[10]) | quint8(head[11]) << 8;
        ASSERT_TRUE(f.resize(header + 3 * record));
    }
    const auto read = [&](int recno) {
        s.GOTO(recno);
        return s.FIELDGET(QStringLiteral("P_NAME")).toString().trimmed();
    };
    QString name = QStringLiteral("-");
    const std::optional<xbase::Error> failed = s.READQUIETLY([&] { name = read(4); });
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->genCode(), xbase::EG_CORRUPTION);
    EXPECT_EQ(name, QString());
    EXPECT_EQ(raised.size(), 1);
    // An inner run's failure is the outer run's too; a run without one returns none.
    const std::optional<xbase::Error> outer = s.READQUIETLY([&] {
        EXPECT_FALSE(s.READQUIETLY([&] { EXPECT_EQ(read(3), QStringLiteral("Hafen")); }).has_value());
        EXPECT_TRUE(s.READQUIETLY([&] { read(5); }).has_value());
    });
    EXPECT_TRUE(outer.has_value());
    EXPECT_EQ(raised.size(), 1);
    // The quiet runs are over: a failure reaches the handler again.
    EXPECT_THROW(read(4), Ended);
    EXPECT_EQ(raised.size(), 2);
}

TEST_F(MyServerTest, OrdersLocateRelationsAndWholeTableOperations)
{
    MYSERVER s(table, false, false);
    ASSERT_TRUE(s.CREATEORDER(QStringLiteral("DATUM"), QStringLiteral("PROJEKTE"), QStringLiteral("DTOS(DATUM)")));
    EXPECT_EQ(s.INDEXORD(), 3);
    EXPECT_EQ(s.RECNO(), 1);
    ASSERT_TRUE(s.CREATEORDER(QStringLiteral("PROJEKTE"), QString(), QStringLiteral("UPPER(P_NAME)"))); // rebuilt
    EXPECT_EQ(s.INDEXORD(), 1);
    EXPECT_EQ(s.ORDERCOUNT(), 3);
    s.SETORDER(0);
    EXPECT_TRUE(s.LOCATE(QStringLiteral("P_NR > 102")));
    EXPECT_EQ(s.RECNO(), 4);
    EXPECT_FALSE(s.LOCATE(QStringLiteral("P_NR > 1000")));
    EXPECT_TRUE(s.COPYTO(QStringLiteral("C:\\DATEN\\KOPIE.DBF")));
    s.CLOSE(); // an exclusive table cannot be read by another handle
    {
        MYSERVER k(QStringLiteral("C:\\DATEN\\KOPIE"), false, false);
        ASSERT_TRUE(k.USED());
        EXPECT_EQ(k.RECCOUNT(), 5);
        ASSERT_TRUE(k.APPENDFROM(QStringLiteral("C:\\DATEN\\PROJEKTE.DBF")));
        EXPECT_EQ(k.RECCOUNT(), 10);
        ASSERT_TRUE(k.ZAP());
        EXPECT_EQ(k.RECCOUNT(), 0);
    }
    // a relation positions the child on every move of the parent
    xbase::Table::create(dir.path() + QStringLiteral("/daten/NOTIZ.DBF"), {{QStringLiteral("NR"), 'C', 8, 0}, {QStringLiteral("TEXT"), 'C', 20, 0}},
                         xbase::Driver::DBFCDX);
    MYSERVER child(QStringLiteral("C:\\DATEN\\NOTIZ"), false, false);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(child.APPEND());
        child.FIELDPUT(QStringLiteral("NR"), QStringLiteral("%1").arg(100 + i, 8));
        child.FIELDPUT(QStringLiteral("TEXT"), QStringLiteral("Notiz %1").arg(100 + i));
        ASSERT_TRUE(child.SAVERECORD());
    }
    ASSERT_TRUE(child.CREATEORDER(QStringLiteral("NR"), QString(), QStringLiteral("NR")));
    ASSERT_TRUE(s.INIT(table, false, false));
    ASSERT_TRUE(s.SETRELATION(&child, QStringLiteral("STR(P_NR,8,0)")));
    s.GOTO(4);
    EXPECT_EQ(child.FIELDGETTRIM(QStringLiteral("TEXT")).toString(), QStringLiteral("Notiz 103"));
    EXPECT_TRUE(s.PACK());
}

// Another workstation that locks the whole table for a moment (an import adding a project) does
// not make a save, a deletion or a lock of this one fail; one that keeps its lock does, after a
// short wait.
TEST_F(MyServerTest, ALockHeldElsewhereForAMomentIsWaitedForAndOneKeptIsRefused)
{
    const QString host = dir.path() + QStringLiteral("/daten/projekte.dbf");
    struct Case {
        const char* what;
        std::function<bool(MYSERVER&)> step;
    };
    const std::vector<Case> cases = {
        {"save", [](MYSERVER& s) { s.FIELDPUT(QStringLiteral("P_NR"), 777); return s.SAVERECORD(); }},
        {"leave",
         [this](MYSERVER& s) {
             s.FIELDPUT(QStringLiteral("P_NR"), 778);
             s.SKIP(1);
             MYSERVER other(table, true, true);
             other.GOTO(2);
             return other.FIELDGET(QStringLiteral("P_NR")).toInt() == 778;
         }},
        {"lock", [](MYSERVER& s) { const bool ok = s.RLOCK(); s.UNLOCK(); return ok; }},
        {"delete", [](MYSERVER& s) { return s.DELETERECORD(); }},
    };
    for (const Case& c : cases) {
        for (const bool kept : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (kept ? ", lock kept" : ", lock for a moment"));
            xbase::setLockWaitLimit(std::chrono::milliseconds(kept ? 300 : 5000));
            MYSERVER a(table, true, false);
            a.SETORDER(0);
            a.GOTO(2);
            std::atomic<bool> locked{false};
            std::atomic<bool> release{false};
            std::thread other([&] {
                auto t = xbase::Table::open(host, {true, false, xbase::Driver::DBFCDX, true});
                locked = t->lockFile();
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kept ? 5 : 150));
                t->unlock();
            });
            while (!locked)
                std::this_thread::yield();
            if (!kept)
                release = true; // the other handle lets go a moment later, while this one waits
            const bool ok = c.step(a);
            release = true;
            other.join();
            EXPECT_EQ(ok, !kept);
        }
    }
}

TEST(MyServerFixture, ReadsTheSharedProjectTable)
{
    orbi::vfs::setDrive(QLatin1Char('F'), QStringLiteral(ORBI_FIXTURES_DIR "/dbf/projekte_cdx"));
    MYSERVER::SETDELETED(true);
    MYSERVER s(QStringLiteral("F:\\PROJEKTE"), true, true, QStringLiteral("DBFCDX"));
    ASSERT_TRUE(s.USED());
    EXPECT_EQ(s.INDEXORD(), 1);
    EXPECT_EQ(s.RECNO(), 15); // the empty name comes first
    EXPECT_EQ(s.RECCOUNT(), 50);
    EXPECT_TRUE(s.SEEK(QStringLiteral("BEBAUUNGSPLAN NR. 12")));
    EXPECT_EQ(s.FIELDGETTRIM(QStringLiteral("P_NAME")).toString(), QStringLiteral("Bebauungsplan Nr. 12 Südstadt"));
    EXPECT_FALSE(s.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("x")) && s.SAVERECORD()); // read-only
    MYSERVER::SETDELETED(false);
    orbi::vfs::resetToDefaults();
}

} // namespace

namespace {

// Another workstation: a handle of its own on the same table.
std::unique_ptr<xbase::Table> otherWorkstation(const QString& host)
{
    return xbase::Table::open(host, {true, false, xbase::Driver::DBFCDX, true});
}

// What the file holds of a record, read by a handle of its own.
QString storedName(const QString& host, int recno, bool* deleted = nullptr)
{
    auto t = otherWorkstation(host);
    t->goTo(static_cast<std::uint32_t>(recno));
    if (deleted)
        *deleted = t->deleted();
    return t->fieldGet(0).toString().trimmed();
}

// Whether another workstation could take the record's lock now.
bool lockableElsewhere(const QString& host, int recno)
{
    auto t = otherWorkstation(host);
    const bool ok = t->lockRecord(static_cast<std::uint32_t>(recno));
    t->unlock();
    return ok;
}

} // namespace

// A record another workstation keeps locked refuses every call that needs it within the engine's
// one bound: the call says so (REFUSED, STATUS naming the file and the record), tells no handler,
// changes no record and keeps no lock it took; once the lock is free the same call goes through.
TEST_F(MyServerTest, ARecordLockHeldElsewhereRefusesTheCallWholeAndTheNextTryGoesThrough)
{
    const QString host = dir.path() + QStringLiteral("/daten/projekte.dbf");
    int handled = 0;
    MYSERVER::errorHandler().install([&](const xbase::Error&, const QString&) { ++handled; });
    xbase::setLockWaitLimit(std::chrono::milliseconds(200));
    struct Case {
        const char* what;
        std::function<bool(MYSERVER&)> step;
        std::function<void()> unchanged; // what the file must still hold after the refusal
    };
    const std::vector<Case> cases = {
        {"save", [](MYSERVER& s) { s.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Neu")); return s.SAVERECORD(); },
         [&] { EXPECT_EQ(storedName(host, 3), QStringLiteral("Hafen")); }},
        {"delete", [](MYSERVER& s) { return s.DELETE(); },
         [&] {
             bool deleted = true;
             EXPECT_EQ(storedName(host, 3, &deleted), QStringLiteral("Hafen"));
             EXPECT_FALSE(deleted);
         }},
        {"delete record", [](MYSERVER& s) { return s.DELETERECORD(); },
         [&] {
             bool deleted = true;
             storedName(host, 3, &deleted);
             EXPECT_FALSE(deleted);
         }},
        {"lock", [](MYSERVER& s) { return s.RLOCK(); }, [] {}},
        {"lock of several", [](MYSERVER& s) { return s.RLOCKALL({1, 2, 3, 4}); },
         [&] {
             // the locks it took before it met the held one are not kept
             EXPECT_TRUE(lockableElsewhere(host, 1));
             EXPECT_TRUE(lockableElsewhere(host, 2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handled = 0;
        MYSERVER s(table, true, false);
        ASSERT_TRUE(s.SETORDER(0));
        ASSERT_TRUE(s.GOTO(3));
        {
            auto other = otherWorkstation(host);
            ASSERT_TRUE(other->lockRecord(3));
            EXPECT_FALSE(c.step(s));
            EXPECT_TRUE(s.REFUSED());
            ASSERT_TRUE(s.STATUS().has_value());
            EXPECT_EQ(s.STATUS()->genCode(), xbase::EG_LOCK);
            EXPECT_EQ(s.STATUS()->record(), 3u);
            EXPECT_EQ(s.STATUS()->fileName(), s.HOSTPATH());
            EXPECT_EQ(handled, 0);
            c.unchanged();
        }
        EXPECT_TRUE(c.step(s)) << "after the release";
        EXPECT_FALSE(s.REFUSED());
        s.UNLOCK();
        auto restore = otherWorkstation(host);
        restore->goTo(3);
        ASSERT_TRUE(restore->lockRecord());
        restore->recall();
        restore->fieldPut(0, QStringLiteral("Hafen"));
        restore->unlock();
    }
    // the whole table's lock, with one record held elsewhere
    {
        MYSERVER s(table, true, false);
        auto other = otherWorkstation(host);
        ASSERT_TRUE(other->lockRecord(2));
        EXPECT_FALSE(s.FLOCK());
        EXPECT_TRUE(s.REFUSED());
        EXPECT_EQ(s.STATUS()->genCode(), xbase::EG_LOCK);
        EXPECT_EQ(s.STATUS()->record(), 0u);
        other->unlock();
        EXPECT_TRUE(s.FLOCK());
        s.UNLOCK();
    }
}

// A record another workstation deleted since this one read it takes no save and no deletion of
// this one: the call is refused as gone, and nothing is written into the deleted record; a change
// left behind by a move goes to the handler as gone.
TEST_F(MyServerTest, ARecordDeletedElsewhereMeanwhileIsNeitherWrittenNorDeletedAgain)
{
    const QString host = dir.path() + QStringLiteral("/daten/projekte.dbf");
    QList<int> handled;
    MYSERVER::errorHandler().install([&](const xbase::Error& e, const QString&) { handled << e.genCode(); });
    const auto deleteElsewhere = [&](int recno) {
        auto other = otherWorkstation(host);
        other->goTo(static_cast<std::uint32_t>(recno));
        ASSERT_TRUE(other->lockRecord());
        other->blankRecord();
        other->deleteRecord();
        other->unlock();
    };
    struct Case {
        const char* what;
        bool edit;
        std::function<bool(MYSERVER&)> step;
    };
    const std::vector<Case> cases = {
        {"save", true, [](MYSERVER& s) { return s.SAVERECORD(); }},
        {"delete", false, [](MYSERVER& s) { return s.DELETE(); }},
        {"delete record", false, [](MYSERVER& s) { return s.DELETERECORD(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handled.clear();
        MYSERVER s(table, true, false);
        ASSERT_TRUE(s.SETORDER(0));
        ASSERT_TRUE(s.GOTO(4));
        EXPECT_EQ(s.FIELDGETTRIM(QStringLiteral("P_NAME")).toString(), QStringLiteral("Mitte"));
        if (c.edit)
            s.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Geändert"));
        deleteElsewhere(4);
        EXPECT_FALSE(c.step(s));
        EXPECT_TRUE(s.REFUSED());
        ASSERT_TRUE(s.STATUS().has_value());
        EXPECT_EQ(s.STATUS()->genCode(), orbi::maker::EG_RECORDGONE);
        EXPECT_EQ(s.STATUS()->record(), 4u);
        EXPECT_TRUE(handled.isEmpty());
        bool deleted = false;
        EXPECT_EQ(storedName(host, 4, &deleted), QString());
        EXPECT_TRUE(deleted);
        EXPECT_TRUE(lockableElsewhere(host, 4)) << "no lock kept";
        s.REFRESH();
        // the record back for the next case
        auto other = otherWorkstation(host);
        other->goTo(4);
        ASSERT_TRUE(other->lockRecord());
        other->recall();
        other->fieldPut(0, QStringLiteral("Mitte"));
        other->unlock();
    }
    // a change that a move leaves behind
    {
        handled.clear();
        MYSERVER s(table, true, false);
        ASSERT_TRUE(s.SETORDER(0));
        ASSERT_TRUE(s.GOTO(4));
        s.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Geändert"));
        deleteElsewhere(4);
        s.GOTO(1);
        EXPECT_EQ(handled, QList<int>{orbi::maker::EG_RECORDGONE});
        EXPECT_EQ(storedName(host, 4), QString());
    }
    // a record deleted here already and edited as it is (the switch of deleted records off) is
    // still saved
    {
        MYSERVER::SETDELETED(false);
        deleteElsewhere(5);
        MYSERVER s(table, true, false);
        ASSERT_TRUE(s.SETORDER(0));
        ASSERT_TRUE(s.GOTO(5));
        s.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Wieder"));
        EXPECT_TRUE(s.SAVERECORD());
        EXPECT_EQ(storedName(host, 5), QStringLiteral("Wieder"));
    }
}

// A change of several records takes their locks first and keeps them through its saves, deletes
// and appends, until it lets go of them all at once.
TEST_F(MyServerTest, TheLocksOfAChangeOfSeveralRecordsStayUntilItsUnlock)
{
    const QString host = dir.path() + QStringLiteral("/daten/projekte.dbf");
    MYSERVER s(table, true, false);
    ASSERT_TRUE(s.SETORDER(0));
    ASSERT_TRUE(s.RLOCKALL({1, 2}));
    ASSERT_TRUE(s.GOTO(1));
    s.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Eins"));
    ASSERT_TRUE(s.SAVERECORD());
    ASSERT_TRUE(s.GOTO(2));
    ASSERT_TRUE(s.DELETE());
    ASSERT_TRUE(s.APPEND());
    s.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Sechs"));
    ASSERT_TRUE(s.SAVERECORD());
    EXPECT_FALSE(lockableElsewhere(host, 1));
    EXPECT_FALSE(lockableElsewhere(host, 2));
    EXPECT_TRUE(lockableElsewhere(host, 6)) << "the appended record's lock went with its save";
    EXPECT_EQ(storedName(host, 1), QStringLiteral("Eins"));
    s.UNLOCK();
    EXPECT_TRUE(lockableElsewhere(host, 1));
    EXPECT_TRUE(lockableElsewhere(host, 2));
    // a record the planner's own command appended and gave up goes with its own lock, while
    // another workstation holds another record
    auto other = otherWorkstation(host);
    ASSERT_TRUE(other->lockRecord(3));
    ASSERT_TRUE(s.APPEND());
    const int appended = s.RECNO();
    ASSERT_TRUE(s.DELETE());
    bool deleted = false;
    storedName(host, appended, &deleted);
    EXPECT_TRUE(deleted);
}

// A server that goes with changes its close cannot save (another workstation holds the record)
// while the handler ends the operation, as the program's does, ends nothing but its own close.
TEST_F(MyServerTest, AServerDestroyedWithChangesItCannotSaveEndsNothingButItsClose)
{
    struct Ended {};
    MYSERVER::errorHandler().install([](const xbase::Error&, const QString&) { throw Ended{}; });
    const QString host = dir.path() + QStringLiteral("/daten/projekte.dbf");
    auto other = otherWorkstation(host);
    ASSERT_TRUE(other->lockRecord(2));
    {
        auto s = std::make_unique<MYSERVER>(table, true, false);
        ASSERT_TRUE(s->SETORDER(0));
        ASSERT_TRUE(s->GOTO(2));
        s->FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Verloren"));
        s.reset();
    }
    other->unlock();
    EXPECT_EQ(storedName(host, 2), QStringLiteral("Altstadt"));
}

// A table the system refuses to write (made immutable while the server has it open): a save and a
// delete are write errors with the system's reason, which the handler hears (no refusal, no
// damage); the files keep every byte, no lock stays, and once the table can be written the same
// call goes through without reopening.
TEST_F(MyServerTest, AWriteTheSystemRefusesIsAWriteErrorAndTheSameCallWorksAfterwards)
{
    const QString host = dir.path() + QStringLiteral("/daten/projekte.dbf");
    QList<xbase::Error> handled;
    MYSERVER::errorHandler().install([&](const xbase::Error& e, const QString&) { handled << e; });
    const QStringList files = {host, dir.path() + QStringLiteral("/daten/projekte.cdx"), dir.path() + QStringLiteral("/daten/projekte.fpt")};
    struct Case {
        const char* what;
        std::function<bool(MYSERVER&)> step;
        std::function<void()> done; // what the file holds once the call went through
    };
    const std::vector<Case> cases = {
        {"save", [](MYSERVER& s) { s.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Neu")); return s.SAVERECORD(); },
         [&] { EXPECT_EQ(storedName(host, 3), QStringLiteral("Neu")); }},
        {"delete", [](MYSERVER& s) { return s.DELETE(); },
         [&] {
             bool deleted = false;
             storedName(host, 3, &deleted);
             EXPECT_TRUE(deleted);
         }},
        // (last: the record appended stays)
        {"append", [](MYSERVER& s) { return s.APPEND() && s.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Dazu")) && s.SAVERECORD(); },
         [&] { EXPECT_EQ(storedName(host, 6), QStringLiteral("Dazu")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handled.clear();
        MYSERVER s(table, true, false);
        ASSERT_TRUE(s.SETORDER(0));
        ASSERT_TRUE(s.GOTO(3));
        (void)s.FIELDGET(QStringLiteral("P_NAME"));
        QList<orbi::test::FileOnDisk> before;
        for (const QString& f : files)
            before << orbi::test::fileOnDisk(f);
        {
            orbi::test::ImmutableFile immutable(host);
            if (!immutable.held())
                GTEST_SKIP() << "the table cannot be made immutable here (no CAP_LINUX_IMMUTABLE, or no such flag)";
            EXPECT_FALSE(c.step(s));
            EXPECT_FALSE(s.REFUSED());
            ASSERT_TRUE(s.STATUS().has_value());
            EXPECT_EQ(s.STATUS()->genCode(), xbase::EG_WRITE);
            EXPECT_EQ(s.STATUS()->osCode(), EPERM);
            EXPECT_EQ(s.STATUS()->fileName(), s.HOSTPATH());
            ASSERT_EQ(handled.size(), 1);
            EXPECT_EQ(handled.front().genCode(), xbase::EG_WRITE);
            for (qsizetype i = 0; i < files.size(); ++i)
                EXPECT_TRUE(orbi::test::fileOnDisk(files[i]) == before[i]) << files[i].toStdString();
            // no lock stays (asked by a reader: no writer opens an immutable file)
            auto reader = xbase::Table::open(host, {true, true, xbase::Driver::DBFCDX, true});
            EXPECT_TRUE(reader->lockRecord(3));
        }
        EXPECT_TRUE(c.step(s)) << "once the table can be written";
        c.done();
        EXPECT_EQ(s.table()->check(), QString());
        auto restore = otherWorkstation(host);
        restore->goTo(3);
        ASSERT_TRUE(restore->lockRecord());
        restore->recall();
        restore->fieldPut(0, QStringLiteral("Hafen"));
        restore->unlock();
    }
}

// A lock of a record the table does not have is no refusal and no lock error: it is an error that
// names the file and the record, for the handler, and a change of several records that meets one
// keeps none of the locks it took.
TEST_F(MyServerTest, ALockOfARecordPastTheEndIsAnErrorNamingFileAndRecord)
{
    const QString host = dir.path() + QStringLiteral("/daten/projekte.dbf");
    QList<xbase::Error> handled;
    MYSERVER::errorHandler().install([&](const xbase::Error& e, const QString&) { handled << e; });
    MYSERVER s(table, true, false);
    EXPECT_FALSE(s.RLOCK(9));
    EXPECT_FALSE(s.REFUSED());
    ASSERT_TRUE(s.STATUS().has_value());
    EXPECT_EQ(s.STATUS()->genCode(), xbase::EG_ARG);
    EXPECT_EQ(s.STATUS()->record(), 9u);
    EXPECT_EQ(s.STATUS()->fileName(), s.HOSTPATH());
    EXPECT_EQ(handled.size(), 1);
    EXPECT_FALSE(s.RLOCKALL({1, 9}));
    EXPECT_EQ(s.STATUS()->record(), 9u);
    EXPECT_EQ(handled.size(), 2);
    EXPECT_TRUE(lockableElsewhere(host, 1));
}

// The wait a refusal names is the whole wait of the call: a change of several records whose second
// record comes free part way and whose third stays held says the time since it began, not what
// was left for the third.
TEST_F(MyServerTest, ARefusalOfSeveralLocksNamesTheWholeWait)
{
    const QString host = dir.path() + QStringLiteral("/daten/projekte.dbf");
    constexpr int kBoundMs = 1200;
    xbase::setLockWaitLimit(std::chrono::milliseconds(kBoundMs));
    // record n of a CDX table at 0x7FFFFFFE - n
    orbi::test::HeldLock second(host, 0x7FFFFFFEull - 4), third(host, 0x7FFFFFFEull - 5);
    ASSERT_TRUE(second.held() && third.held());
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kBoundMs / 2));
        second.release();
    });
    MYSERVER s(table, true, false);
    QElapsedTimer clock;
    clock.start();
    const bool locked = s.RLOCKALL({1, 4, 5});
    const qint64 took = clock.elapsed();
    releaser.join();
    EXPECT_FALSE(locked);
    EXPECT_TRUE(s.REFUSED());
    ASSERT_TRUE(s.STATUS().has_value());
    EXPECT_EQ(s.STATUS()->record(), 5u);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\(waited (\\d+\\.\\d) s\\)")).match(s.STATUS()->description());
    ASSERT_TRUE(m.hasMatch()) << s.STATUS()->description().toStdString();
    const double waited = m.captured(1).toDouble() * 1000.0;
    EXPECT_GE(waited, kBoundMs - 100);
    EXPECT_LE(waited, took + 100);
    EXPECT_TRUE(lockableElsewhere(host, 1));
    EXPECT_TRUE(lockableElsewhere(host, 4));
}
