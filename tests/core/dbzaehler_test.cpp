// The counter table: creation and seeding at start-up, numbers per key, the index rebuild, the
// delivered fixture and unique numbers across processes.
#include "store_fixture.h"

#include "immutable_file.h"

#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/xbase/error.h"

#include <QSet>

#include <sys/wait.h>

using namespace orbi;

namespace {

class CounterTest : public test::StoreTest {
protected:
    struct Row {
        QString key;
        double counter;
    };
    QList<Row> rows()
    {
        QList<Row> out;
        auto t = open(dbk("AUTOINC.DBF"));
        t->setOrder(0);
        for (t->goTop(); !t->eof(); t->skip(1))
            out.append({t->fieldGet(u"SEARCHKEY").toString().trimmed(), t->fieldGet(u"COUNTER").toDouble()});
        return out;
    }
};

const QString kAutoinc = QStringLiteral("C:\\PLANUNG\\DBK\\AUTOINC.DBF");

} // namespace

TEST_F(CounterTest, FreshInstallationCreatesTheTableWithItsLayoutAndSeedsProjectNumbers)
{
    startGlobals();
    EXPECT_TRUE(QFileInfo::exists(dbk("AUTOINC.DBF")));
    EXPECT_TRUE(QFileInfo::exists(dbk("AUTOINC.CDX")));
    EXPECT_EQ(xbase::Table::readStructure(dbk("AUTOINC.DBF")),
              xbase::Structure({{QStringLiteral("COUNTER"), 'N', 10, 0}, {QStringLiteral("SEARCHKEY"), 'C', 10, 0}}));
    EXPECT_EQ(test::readHostFile(dbk("AUTOINC.DBF")).at(0), '\x03'); // no memo
    {
        auto t = open(dbk("AUTOINC.DBF"));
        ASSERT_EQ(t->orderCount(), 1);
        EXPECT_EQ(t->orderInfo(1).name, QStringLiteral("AUTOINC"));
        EXPECT_EQ(t->orderInfo(1).keyExpr, QStringLiteral("UPPER(SEARCHKEY)"));
    }
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].key, QStringLiteral("P_NR"));
    EXPECT_EQ(rows()[0].counter, 1000.0);
    EXPECT_EQ(maker::GetGlobalObject<QObject>("DBZAEHLER"), core::DBZAEHLEROBJECT());

    // A second start leaves the record as it is.
    core::DESTROYGLOBALS();
    EXPECT_EQ(core::DBZAEHLEROBJECT(), nullptr);
    core::INITGLOBALS();
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].counter, 1000.0);
}

TEST_F(CounterTest, EveryKeyCountsOnItsOwnAcrossRuns)
{
    startGlobals();
    // The counter holds the last number handed out: the first project after the seed is 1001.
    EXPECT_EQ(core::NEWID(QStringLiteral("P_NR")), 1001);
    EXPECT_EQ(core::NEWID(QStringLiteral("P_NR")), 1002);
    // "BIL_NR" and "OBJPROF" appear when they are first drawn; names meet trimmed, in upper case.
    EXPECT_EQ(rows().size(), 1);
    EXPECT_EQ(core::NEWID(QStringLiteral("BIL_NR")), 1);
    EXPECT_EQ(core::NEWID(QStringLiteral(" bil_nr ")), 2);
    EXPECT_EQ(core::NEWID(QStringLiteral("OBJPROF")), 1);
    core::DESTROYGLOBALS();
    core::INITGLOBALS();
    EXPECT_EQ(core::NEWID(QStringLiteral("P_NR")), 1003);
    EXPECT_EQ(core::NEWID(QStringLiteral("BIL_NR")), 3);
    EXPECT_EQ(rows().size(), 3);
}

TEST_F(CounterTest, DeliveredCounterTableIsUsedAsItIs)
{
    copyFixture("autoinc", {QStringLiteral("AUTOINC.DBF"), QStringLiteral("AUTOINC.CDX")});
    startGlobals();
    EXPECT_EQ(rows().size(), 3); // "P_NR" is there: nothing seeded
    EXPECT_EQ(core::NEWID(QStringLiteral("P_NR")), 1050);
    EXPECT_EQ(core::NEWID(QStringLiteral("BIL_NR")), 13);
    EXPECT_EQ(core::NEWID(QStringLiteral("objprof")), 4);
}

TEST_F(CounterTest, CheckSystemRebuildsTheIndexAndKeepsTheCounters)
{
    copyFixture("autoinc", {QStringLiteral("AUTOINC.DBF"), QStringLiteral("AUTOINC.CDX")});
    ASSERT_TRUE(QFile::remove(dbk("AUTOINC.CDX")));
    ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\")));
    EXPECT_TRUE(core::CHKSYSTEM());
    EXPECT_EQ(vfs::currentDirectory(), QStringLiteral("\\PLANUNG\\DBK\\"));
    EXPECT_TRUE(QFileInfo::exists(dbk("AUTOINC.CDX")));
    const QList<Row> r = rows();
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].counter, 1049.0);
    EXPECT_EQ(r[1].counter, 12.0);
    EXPECT_EQ(r[2].counter, 3.0);
    auto t = open(dbk("AUTOINC.DBF"));
    EXPECT_EQ(t->check(), QString());
    t->setOrder(QStringLiteral("AUTOINC"));
    EXPECT_TRUE(t->seek(QStringLiteral("OBJPROF")));
    t.reset();

    // Without a table: an empty one with its index.
    for (const char* f : {"AUTOINC.DBF", "AUTOINC.CDX"})
        QFile::remove(dbk(f));
    EXPECT_TRUE(core::CHKSYSTEM());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dbk("AUTOINC.CDX")));
    EXPECT_TRUE(core::CREATEAUTOINC()); // an existing table is replaced by an empty one
}

TEST_F(CounterTest, MissingIndexIsBuiltBeforeTheCounterTableOpens)
{
    copyFixture("autoinc", {QStringLiteral("AUTOINC.DBF"), QStringLiteral("AUTOINC.CDX")});
    ASSERT_TRUE(QFile::remove(dbk("AUTOINC.CDX")));
    startGlobals();
    EXPECT_EQ(core::NEWID(QStringLiteral("P_NR")), 1050);
    EXPECT_EQ(rows().size(), 3);
}

TEST_F(CounterTest, LockedCounterGivesNoNumberInsteadOfADuplicate)
{
    startGlobals();
    auto other = open(dbk("AUTOINC.DBF")); // another user holds the record
    ASSERT_TRUE(other->lockRecord(1));
    xbase::setLockWaitLimit(std::chrono::milliseconds(150));
    EXPECT_EQ(core::NEWID(QStringLiteral("P_NR")), 0);
    other->unlock();
    EXPECT_EQ(core::NEWID(QStringLiteral("P_NR")), 1001);
    // A new key waits for the file lock in the same way.
    ASSERT_TRUE(other->lockFile());
    EXPECT_EQ(core::NEWID(QStringLiteral("BIL_NR")), 0);
    other->unlock();
    EXPECT_EQ(core::NEWID(QStringLiteral("BIL_NR")), 1);
}

// A number the system does not let the counter write (its table made immutable) is no number: 0,
// said in the box of a write error naming the table, and every lock the draw took is let go at
// once, so that another workstation draws its numbers meanwhile. The next draw, once the table
// can be written, gives the number the failed one did not hand out.
TEST_F(CounterTest, ANumberThatCannotBeWrittenIsNoneAndKeepsNoLock)
{
    startGlobals();
    ASSERT_EQ(core::NEWID(QStringLiteral("P_NR")), 1001);
    xbase::setLockWaitLimit(std::chrono::milliseconds(150));
    const struct {
        const char* key;
        qint64 next;
    } cases[] = {
        {"P_NR", 1002}, // its record is written anew under the record's lock
        {"BIL_NR", 1},  // its record is appended under the file lock
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        {
            test::ImmutableFile frozen(dbk("AUTOINC.DBF"));
            if (!frozen.held())
                GTEST_SKIP() << "the immutable flag cannot be set here";
            ui::TestResponder ui;
            ui.expectMessageContaining(QStringLiteral("Schreibfehler"), QStringLiteral("Datei: ") + kAutoinc);
            EXPECT_EQ(core::NEWID(QString::fromLatin1(c.key)), 0);
            EXPECT_EQ(ui.failures(), QStringList());
        }
        {
            // another workstation takes the locks at once, and finds no number drawn
            auto other = open(dbk("AUTOINC.DBF"));
            EXPECT_TRUE(other->lockRecord(1));
            other->unlock();
            EXPECT_TRUE(other->lockFile());
            other->unlock();
        }
        EXPECT_EQ(core::NEWID(QString::fromLatin1(c.key)), c.next);
    }
    EXPECT_EQ(rows().size(), 2);
}

// Draws numbers in a process of its own and writes them, one per line, to ORBI_STORE_CHILD_OUT.
TEST(StoreChild, DISABLED_DrawNumbers)
{
    if (!test::enterChildInstallation())
        GTEST_SKIP() << "runs only as a child of the counter test";
    std::unique_ptr<core::DBAUTOINC> counter(core::OPENDBZAEHLER(kAutoinc));
    ASSERT_NE(counter, nullptr);
    QFile out(QString::fromLocal8Bit(qgetenv("ORBI_STORE_CHILD_OUT")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    for (int i = 0; i < 150; ++i) {
        out.write("P " + QByteArray::number(counter->NEWID(QStringLiteral("P_NR"))) + "\n");
        out.write("B " + QByteArray::number(counter->NEWID(QStringLiteral("BIL_NR"))) + "\n");
    }
}

TEST_F(CounterTest, NumbersAreUniqueAcrossProcesses)
{
    startGlobals();
    std::vector<pid_t> children;
    for (int c = 0; c < 4; ++c)
        children.push_back(test::startChildTest(
            "StoreChild.DISABLED_DrawNumbers",
            {"ORBI_STORE_CHILD_DIR=" + m_installation.root().toStdString(),
             "ORBI_STORE_CHILD_OUT=" + host(QStringLiteral("numbers-%1.txt").arg(c)).toStdString()}));
    QList<qint64> p;
    QList<qint64> b;
    for (int i = 0; i < 150; ++i) {
        p << core::NEWID(QStringLiteral("P_NR"));
        b << core::NEWID(QStringLiteral("BIL_NR"));
    }
    for (pid_t pid : children) {
        const int status = test::waitChildTest(pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (int c = 0; c < 4; ++c) {
        const QByteArray text = test::readHostFile(host(QStringLiteral("numbers-%1.txt").arg(c)));
        for (const QByteArray& line : text.split('\n')) {
            if (line.startsWith("P "))
                p << line.mid(2).toLongLong();
            else if (line.startsWith("B "))
                b << line.mid(2).toLongLong();
        }
    }
    // 750 numbers of each key, every one handed out once, without gaps.
    ASSERT_EQ(p.size(), 750);
    ASSERT_EQ(b.size(), 750);
    const QSet<qint64> ps(p.begin(), p.end());
    const QSet<qint64> bs(b.begin(), b.end());
    EXPECT_EQ(ps.size(), 750);
    EXPECT_EQ(bs.size(), 750);
    EXPECT_EQ(*std::min_element(p.begin(), p.end()), 1001);
    EXPECT_EQ(*std::max_element(p.begin(), p.end()), 1750);
    EXPECT_EQ(*std::min_element(b.begin(), b.end()), 1);
    EXPECT_EQ(*std::max_element(b.begin(), b.end()), 750);
    EXPECT_EQ(rows().size(), 2); // one record per key, also when several began it at once
}
