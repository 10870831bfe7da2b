// The project table takes project after project as offices number their plans: names in
// ascending order, through the program's own server, far past where the tree of its name order
// used to grow too deep (record 3,266 of such names).
#include "store_fixture.h"

#include "maker/myserver.h"

using namespace orbi;

namespace {

class ProjectTableGrowthTest : public test::StoreTest {};

} // namespace

TEST_F(ProjectTableGrowthTest, TenThousandAscendingNamesGoIn)
{
    ASSERT_TRUE(core::CHKPROJEKTDB());
    constexpr int kProjects = 10000;
    {
        maker::MYSERVER t(QStringLiteral("C:\\PLANUNG\\DBK\\PROJEKTE"), true, false);
        ASSERT_TRUE(t.USED());
        for (int i = 1; i <= kProjects; ++i) {
            ASSERT_TRUE(t.APPEND()) << i;
            t.FIELDPUT(QStringLiteral("P_NAME"), QStringLiteral("Bebauungsplan 2024-%1 Süd").arg(i, 5, 10, QLatin1Char('0')));
            t.FIELDPUT(QStringLiteral("P_NR"), 1000 + i);
            ASSERT_TRUE(t.SAVERECORD()) << i;
        }
        t.CLOSE();
    }
    auto t = open(dbk("PROJEKTE.DBF"));
    ASSERT_EQ(t->recCount(), static_cast<std::uint32_t>(kProjects));
    EXPECT_EQ(t->check(), QString()); // the depth of each tree within what its entries need, too
    t->setOrder(QStringLiteral("PROJEKTE"));
    std::uint32_t expected = 1;
    for (t->goTop(); !t->eof(); t->skip(1))
        ASSERT_EQ(t->recNo(), expected++);
    EXPECT_EQ(expected, static_cast<std::uint32_t>(kProjects + 1));
    EXPECT_TRUE(t->seek(QStringLiteral("BEBAUUNGSPLAN 2024-05000")));
    EXPECT_EQ(t->recNo(), 5000u);
}
