/*
 * Maps virtual drive D: to a temporary host directory, fills it with files and checks what MyDir
 * lists there for DOS-style patterns. The patterns differ in case from the names on disk, yet rows
 * come back with the spelling of the disk.
 */
#include "maker/mydir.h"
#include "platform/vfs/vfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace orbi::maker;
namespace vfs = orbi::vfs;

namespace {

TEST(MakerMyDir, RowsOverTheVirtualFileSystem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    vfs::resetToDefaults();
    vfs::setDrive(QLatin1Char('D'), dir.path());
    for (int i = 0; i < 260; ++i)
        ASSERT_TRUE(orbi::test::writeHostFile(dir.path() + QStringLiteral("/Plan/Z%1.dwg").arg(i, 3, 10, QLatin1Char('0')), "x"));
    ASSERT_TRUE(orbi::test::writeHostFile(dir.path() + "/Plan/PROJEKTE.DBF", QByteArray(1234, 'a')));
    // A directory whose name also fits *.DWG, so the listings below show whether directories are
    // filtered out.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Plan/Unter.dwg"));

    const auto rows = MyDir(QStringLiteral("D:\\PLAN\\*.DWG"));
    ASSERT_EQ(rows.size(), 260);
    EXPECT_EQ(rows.first().name, QStringLiteral("Z000.dwg"));
    EXPECT_EQ(rows.last().name, QStringLiteral("Z259.dwg"));

    const auto dbf = MyDir(QStringLiteral("d:\\plan\\projekte.dbf"));
    ASSERT_EQ(dbf.size(), 1);
    EXPECT_EQ(dbf[0].name, QStringLiteral("PROJEKTE.DBF"));
    EXPECT_EQ(dbf[0].size, 1234);
    EXPECT_EQ(dbf[0].date, QDate::currentDate());
    EXPECT_EQ(dbf[0].time.size(), 8);
    EXPECT_EQ(dbf[0].time.at(2), QLatin1Char(':'));
    EXPECT_EQ(dbf[0].attributes, QStringLiteral("A"));
    // The F_ constants count columns from 1 and the list counts from 0, hence the - 1 in each
    // lookup.
    const QVariantList cols = dbf[0].toList();
    ASSERT_EQ(cols.size(), 5);
    EXPECT_EQ(cols[MYDIRROW::F_NAME - 1].toString(), QStringLiteral("PROJEKTE.DBF"));
    EXPECT_EQ(cols[MYDIRROW::F_SIZE - 1].toLongLong(), 1234);
    EXPECT_EQ(cols[MYDIRROW::F_DATE - 1].toDate(), QDate::currentDate());

    // With true the matching directory joins the files: 260 + 1 = 261.
    EXPECT_EQ(MyDir(QStringLiteral("D:\\PLAN\\*.DWG"), true).size(), 261);
    EXPECT_TRUE(MyDir(QStringLiteral("D:\\PLAN\\*.TXT")).isEmpty());
    EXPECT_TRUE(MyDir(QStringLiteral("D:\\FEHLT\\*.*")).isEmpty());
    vfs::resetToDefaults();
}

} // namespace
