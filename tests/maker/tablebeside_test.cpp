// A table made beside its place and moved in: only into a place that is still empty when the
// table file is moved, never over a table another workstation made meanwhile.
#include "maker/tablebeside.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace orbi;
using namespace orbi::maker;

namespace {

// Each case runs BUILDTABLEBESIDE against a fresh folder and changes one thing: nothing, a rival
// table turning up before ours is placed, or a build that throws or writes no file. A rival table
// still counts as success, because a table is there afterwards; a build that yields none must
// return false and fill the error text.
TEST(TableBesideTest, PlacesTheTableOnlyWhereNoneIsAndLeavesNoWorkFolder)
{
    enum class Then { Nothing, TargetAppears, BuildThrows, BuildMakesNothing };
    struct Case {
        const char* name;
        Then then;
        bool ok;
        QByteArray table; // the table file afterwards ("" when none)
        QByteArray memo;  // its memo file afterwards
    };
    const QByteArray ours = "our table";
    const QByteArray theirs = "the other workstation's table";
    // In the second row the table ends up as theirs while the memo is ours: only TAB.DBF is
    // written by the hook, so TAB.FPT finds its place empty and is moved in.
    for (const Case& c : std::initializer_list<Case>{
             {"missing: built and moved in with its memo", Then::Nothing, true, ours, "our memo"},
             {"appearing meanwhile: theirs stays", Then::TargetAppears, true, theirs, "our memo"},
             {"build failing: nothing placed", Then::BuildThrows, false, "", ""},
             {"build making no table: nothing placed", Then::BuildMakesNothing, false, "", ""},
         }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("DATEN/TAB.DBF"));
        // Filled only for the case that needs the hook. It is declared inside the loop, so the
        // hook is gone again before the next case runs.
        std::optional<Service<std::function<void(const QString&)>>::Scoped> seam;
        if (c.then == Then::TargetAppears)
            seam.emplace(beforeTablePlaced().scoped([&](const QString& path) { ASSERT_TRUE(test::writeHostFile(path, theirs)); }));
        QString error;
        const bool ok = BUILDTABLEBESIDE(
            target,
            [&](const QString& temp) {
                if (c.then == Then::BuildThrows)
                    throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Platte voll"), temp);
                if (c.then == Then::BuildMakesNothing)
                    return;
                ASSERT_TRUE(test::writeHostFile(temp, ours));
                // The memo goes into the folder of the temporary table under the name it will bear
                // at the target, which is where the check on DATEN/TAB.FPT looks for it.
                ASSERT_TRUE(test::writeHostFile(QFileInfo(temp).path() + QStringLiteral("/TAB.FPT"), "our memo"));
            },
            &error);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
        EXPECT_EQ(test::readHostFile(target), c.table);
        EXPECT_EQ(test::readHostFile(dir.filePath(QStringLiteral("DATEN/TAB.FPT"))), c.memo);
        // the work folder goes in every case
        const QStringList left =
            QDir(dir.filePath(QStringLiteral("DATEN"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The test never creates DATEN itself. For the failing cases an empty list fits both a
        // folder without entries and one that does not exist; hidden entries are listed too, so a
        // leftover work folder would show up.
        const QStringList expected = c.table.isEmpty() ? QStringList{} : QStringList{"TAB.DBF", "TAB.FPT"};
        EXPECT_EQ(left, expected);
    }
}

// Here the table exists before the call, not just before the move. The check holds whether or not
// the build is run, since only the files at the target count: the index must stay with the table
// it belongs to, as ours would not match their records.
TEST(TableBesideTest, ATableThatIsThereAlreadyIsKeptWithItsCompanions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(test::writeHostFile(dir.filePath("TAB.DBF"), "theirs"));
    ASSERT_TRUE(test::writeHostFile(dir.filePath("TAB.CDX"), "their index"));
    EXPECT_TRUE(BUILDTABLEBESIDE(dir.filePath("TAB.DBF"), [](const QString& temp) {
        ASSERT_TRUE(test::writeHostFile(temp, "ours"));
        ASSERT_TRUE(test::writeHostFile(QFileInfo(temp).path() + "/TAB.CDX", "our index"));
    }));
    EXPECT_EQ(test::readHostFile(dir.filePath("TAB.DBF")), QByteArray("theirs"));
    EXPECT_EQ(test::readHostFile(dir.filePath("TAB.CDX")), QByteArray("their index"));
}

} // namespace
