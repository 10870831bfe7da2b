#pragma once
// The private installation of the core tests (core_fixture.h) with what the project-store tests
// share: copies of the shared table fixtures in the work directory, table access on host paths
// and the release of the store's hooks after each test.
#include "child_test.h"
#include "core_fixture.h"

#include "core/dbStructure.h"
#include "core/dbzaehler.h"
#include "core/fun_ChkDB.h"
#include "core/services.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace orbi::test {

class StoreTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        xbase::Table::setHideDeleted(true); // the program's table default
        overrides().patch(core::services(), [this](core::Services& s) { s.statusText = [this](const QString& t) { m_status << t; }; });
        overrides().onEnd([] { xbase::setLockWaitLimit(xbase::kDefaultLockWait); });
    }

    // Host path of a file of the work directory C:\PLANUNG\DBK\.
    QString dbk(const QString& name) const { return host("PLANUNG/DBK/") + name; }
    QString dbk(const char* name) const { return dbk(QString::fromUtf8(name)); }

    // Copies the files of a shared fixture folder into the work directory (writable copies).
    void copyFixture(const char* folder, const QStringList& files, const QString& prefix = QString())
    {
        for (const QString& f : files) {
            const QString from = fixturesDir() + QStringLiteral("/dbf/") + QLatin1String(folder) + QLatin1Char('/') + f;
            const QString to = dbk(prefix + f);
            QFile::remove(to);
            ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }

    static std::unique_ptr<xbase::Table> open(const QString& hostPath, bool shared = true,
                                              xbase::Driver driver = xbase::Driver::DBFCDX)
    {
        xbase::OpenOptions o;
        o.shared = shared;
        o.driver = driver;
        return xbase::Table::open(hostPath, o);
    }

    // The dictionary delivered with the installation, in the work directory.
    void writeDictionary(const QList<core::DICTIONARYTABLE>& content = core::DICTIONARYCONTENT())
    {
        QString error;
        ASSERT_TRUE(core::WRITEDICTIONARY(host("PLANUNG/DBK"), &error, content)) << error.toStdString();
    }

    // Start-up globals with the counter table of the work directory.
    void startGlobals()
    {
        core::INSTALLDBZAEHLER();
        core::INITGLOBALS();
        ASSERT_NE(core::DBZAEHLEROBJECT(), nullptr);
    }

    // Runs a child test on this installation and waits for it.
    int runChildTest(const char* testName, const std::vector<std::string>& extraEnv = {})
    {
        std::vector<std::string> env = extraEnv;
        env.push_back("ORBI_STORE_CHILD_DIR=" + m_installation.root().toStdString());
        return waitChildTest(startChildTest(testName, env));
    }

    QStringList m_status;
};

} // namespace orbi::test
