// A table whose index lost its orders gets them back from whoever opens it: a missing, an
// incomplete and an unreadable index file, a shared and an exclusive opener, and two processes
// that open the table at the same moment and build the index once between them.
#include "maker/myserver.h"
#include "maker/tableorders.h"

#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using orbi::maker::MYSERVER;
using orbi::maker::TABLEORDER;
namespace maker = orbi::maker;
namespace xbase = orbi::xbase;

namespace {

// NAME stands first, and the tests expect it to be the active order after opening. STR(NR,8,0)
// pads numbers on the left to eight characters, so that comparing keys as text gives the numeric
// order.
const QList<TABLEORDER> kOrders = {{QStringLiteral("NAME"), QStringLiteral("UPPER(NAME)")},
                                   {QStringLiteral("NR"), QStringLiteral("STR(NR,8,0)")}};

class TableOrdersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Maps drive C to the temporary folder, so that C:\T.DBF, as given to the server, and
        // host("T.DBF"), as given to the table layer, are the same file.
        orbi::vfs::setDrive(QLatin1Char('C'), m_dir.path());
        xbase::setLogSink([this](const QString& line) { m_log << line; });
        // Server errors are collected instead of shown, so a test can demand that there were none
        // and print them if there were.
        MYSERVER::errorHandler().install([this](const xbase::Error& e, const QString& op) {
            m_errors << op + QStringLiteral(": ") + e.message();
        });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture and must be taken out before the fixture is
        // destroyed.
        xbase::setLogSink({});
        orbi::vfs::resetToDefaults();
    }

    QString host(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // A table of `count` records whose names run backwards against their numbers, with both
    // orders in its production index.
    void makeTable(int count)
    {
        xbase::Table::create(host(QStringLiteral("T.DBF")),
                             {{QStringLiteral("NAME"), 'C', 20, 0}, {QStringLiteral("NR"), 'N', 8, 0}}, xbase::Driver::DBFCDX);
        xbase::OpenOptions o;
        // The table is opened unshared for filling and indexing, and closed at the end so that the
        // openers under test meet no lock of ours.
        o.shared = false;
        auto t = xbase::Table::open(host(QStringLiteral("T.DBF")), o);
        for (int i = 0; i < count; ++i) {
            t->append();
            // With 300 records, record 1 gets "name 000300" and NR 1, record 300 gets "name
            // 000001" and NR 300. The zero padding makes text order equal number order, and the
            // reversal makes the NAME order differ from the record order.
            t->fieldPut(0, QStringLiteral("name %1").arg(count - i, 6, 10, QLatin1Char('0')));
            t->fieldPut(1, double(i + 1));
        }
        t->commit();
        for (const TABLEORDER& order : kOrders)
            t->createOrder(order.name, QString(), order.key);
        t->close();
    }

    // Every order is there with its key and runs through all records in key order.
    void expectOrdersRight(int count)
    {
        xbase::OpenOptions o;
        o.readOnly = true;
        auto t = xbase::Table::open(host(QStringLiteral("T.DBF")), o);
        for (const TABLEORDER& order : kOrders) {
            const int n = t->orderNumber(order.name);
            ASSERT_GT(n, 0) << order.name.toStdString();
            EXPECT_EQ(t->orderInfo(n).keyExpr.toUpper(), order.key.toUpper());
            t->setOrder(n);
            int seen = 0;
            // Starts empty, which compares as less than or equal to any key, so the first record
            // needs no special case.
            QByteArray last;
            for (t->goTop(); !t->eof(); t->skip(1)) {
                const QByteArray key = t->currentKey(n);
                EXPECT_LE(last, key) << order.name.toStdString();
                last = key;
                ++seen;
            }
            // Sorted keys alone would also pass for an index that lacks records; the count rules
            // that out.
            EXPECT_EQ(seen, count) << order.name.toStdString();
        }
        t->setOrder(QStringLiteral("NR"));
        // The search key is built as STR(NR,8,0) would give it: seven spaces and a 3. It must lead
        // to the third record, whose name is count - 2, so "name 000298" for 300 records.
        ASSERT_TRUE(t->seek(QStringLiteral("%1").arg(3, 8)));
        EXPECT_EQ(t->fieldGet(0).toString().trimmed(), QStringLiteral("name %1").arg(count - 2, 6, 10, QLatin1Char('0')));
    }

    QTemporaryDir m_dir;
    QStringList m_log;
    QStringList m_errors;
    // Initialised with the fixture, before SetUp installs its own handler. As the last member it
    // is destroyed first, while m_errors, which that handler writes to, still exists.
    orbi::Service<MYSERVER::ErrorHandler>::Scoped m_handler = MYSERVER::errorHandler().preserved();
};

TEST_F(TableOrdersTest, AnOpenerBuildsWhatTheIndexLacks)
{
    struct Case {
        const char* what;
        std::function<void(const QString& cdx)> damage;
        bool shared;
        QString logged; // what the log line says of the index file
    };
    const auto erase = [](const QString& cdx) { QFile::remove(cdx); };
    // The file stays in place but its whole content is replaced by 700 letters, so the opener
    // finds an index it cannot read rather than none.
    const auto scramble = [](const QString& cdx) {
        QFile f(cdx);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(700, 'x'));
    };
    const QList<Case> cases = {
        {"missing, shared", erase, true, QStringLiteral("fehlte")},
        {"missing, exclusive", erase, false, QStringLiteral("fehlte")},
        {"unreadable, shared", scramble, true, QStringLiteral("war nicht lesbar")},
        {"unreadable, exclusive", scramble, false, QStringLiteral("war nicht lesbar")},
        {"one order short",
         [this](const QString&) {
             xbase::OpenOptions o;
             o.shared = false;
             // The table is a temporary that goes at the end of the statement, so this unshared
             // opening is over before the server opens the file.
             xbase::Table::open(host(QStringLiteral("T.DBF")), o)->deleteOrder(QStringLiteral("NR"));
         },
         true, QStringLiteral("enthielt sie nicht")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeTable(300);
        c.damage(host(QStringLiteral("T.CDX")));
        // Cleared after the damage is done, so that only lines and errors from the opening itself
        // are counted.
        m_log.clear();
        m_errors.clear();
        MYSERVER server;
        ASSERT_TRUE(server.OPENWITHORDERS(QStringLiteral("C:\\T.DBF"), c.shared, false, kOrders));
        EXPECT_EQ(server.ORDERNAME(), QStringLiteral("NAME"));
        // In record order the first name would be "name 000300"; reading "name 000001" shows that
        // the server stands at the top of the rebuilt NAME order.
        EXPECT_EQ(server.FIELDGETTRIM(QStringLiteral("NAME")).toString(), QStringLiteral("name 000001"));
        server.CLOSE();
        EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
        // One line is expected per opening, even where both orders had to be built.
        ASSERT_EQ(m_log.size(), 1) << m_log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(m_log.first().startsWith(QStringLiteral("Sortierfolgen von T.DBF neu aufgebaut: ")));
        EXPECT_TRUE(m_log.first().contains(c.logged)) << m_log.first().toStdString();
        expectOrdersRight(300);
    }
}

TEST_F(TableOrdersTest, AnIndexThatHoldsItsOrdersIsLeftAlone)
{
    makeTable(20);
    // The bytes are read inside a lambda so that the file is closed again before the server opens
    // it. Comparing whole contents also catches a rebuild that would yield equal orders.
    const QByteArray before = [&] {
        QFile f(host(QStringLiteral("T.CDX")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    MYSERVER server;
    ASSERT_TRUE(server.OPENWITHORDERS(QStringLiteral("C:\\T.DBF"), true, true, kOrders));
    ASSERT_TRUE(server.OPENWITHORDERS(QStringLiteral("C:\\T.DBF"), true, false, kOrders));
    server.CLOSE();
    QFile f(host(QStringLiteral("T.CDX")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_TRUE(m_log.isEmpty());
}

TEST_F(TableOrdersTest, TwoProcessesOpeningAtOnceBuildTheIndexOnce)
{
    // Large enough that one build is still running when the other process asks for the lock.
    const int count = 60000;
    makeTable(count);
    // The table is kept between rounds and only its index is removed; several rounds give the two
    // processes more chances to collide.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QFile::remove(host(QStringLiteral("T.CDX"))));
        int start[2];
        int report[2];
        // Both children block on the start pipe until the parent has forked the second one, then
        // report one character each through the other pipe.
        ASSERT_EQ(::pipe(start), 0);
        ASSERT_EQ(::pipe(report), 0);
        QList<pid_t> children;
        for (int i = 0; i < 2; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            // The child must leave through _exit and not return into the test runner: its copy of
            // the fixture would otherwise be destroyed too, and remove the temporary folder that
            // the parent still uses.
            if (pid == 0) {
                char go = 0;
                [[maybe_unused]] auto r = ::read(start[0], &go, 1);
                // Stays 'e' if the build throws, which makes the comparison with "02" fail.
                // Otherwise the digit is the number of orders built: '2' for both, '0' for none.
                char built = 'e';
                try {
                    const QStringList names = maker::BUILDMISSINGORDERS(host(QStringLiteral("T.DBF")), kOrders);
                    built = names.isEmpty() ? '0' : char('0' + names.size());
                } catch (...) {
                }
                [[maybe_unused]] auto w = ::write(report[1], &built, 1);
                ::_exit(0);
            }
            children << pid;
        }
        // Two bytes, one for each child, as each reads exactly one.
        [[maybe_unused]] auto w = ::write(start[1], "gg", 2);
        QByteArray answers;
        for (int i = 0; i < 2; ++i) {
            char c = 0;
            ASSERT_EQ(::read(report[0], &c, 1), 1);
            answers += c;
        }
        // Both children have ended before the index is checked and the next round removes it.
        for (pid_t pid : children)
            ::waitpid(pid, nullptr, 0);
        for (int fd : {start[0], start[1], report[0], report[1]})
            ::close(fd);
        // Either child may win and either may report first, so "20" and "02" mean the same.
        std::sort(answers.begin(), answers.end());
        EXPECT_EQ(answers, QByteArray("02")) << "one builds both orders, the other finds them built";
        expectOrdersRight(count);
    }
}

} // namespace
