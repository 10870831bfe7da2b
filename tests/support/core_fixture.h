#pragma once
// A private installation for the core tests (see installation.h) with the log's clock fixed.
#include "installation.h"

#include "core/funApp.h"
#include "maker/globals_store.h"
#include "maker/ts_logfile.h"
#include "platform/registry/registry.h"
#include "platform/vfs/vfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>

namespace orbi::test {

class CoreTest : public InstallationTest {
protected:
    CoreTest() : InstallationTest({QStringLiteral("SYS"), QStringLiteral("DGM")}) {}
    void SetUp() override
    {
        InstallationTest::SetUp();
        overrides().set(maker::TS_LOGFILE::clock(), [] { return QDateTime(QDate(2026, 12, 14), QTime(8, 30, 5)); });
    }
};

} // namespace orbi::test
