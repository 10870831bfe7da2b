// A table cut under the program while it has it open (a copy or a restore over it at another
// workstation): the planner sees the program's error box naming the damaged file, the command
// ends, and the program goes on with its tables.
#include "installation.h"

#include "app/program.h"
#include "core/errorsystem.h"
#include "core/oleerror.h"
#include "maker/myserver.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/xbase/table.h"

#include <QFile>

namespace orbi::test {
namespace {

class CutTableTest : public InstallationTest {};

TEST_F(CutTableTest, TheErrorBoxNamesTheFileAndTheProgramGoesOn)
{
    const QString dbf = host("PLANUNG/DBK/PLAENE.DBF");
    xbase::Table::create(dbf, {{QStringLiteral("P_NAME"), 'C', 40, 0}, {QStringLiteral("INFO"), 'M', 10, 0}}, xbase::Driver::DBFCDX);
    {
        auto t = xbase::Table::open(dbf, {false, false, xbase::Driver::DBFCDX, true});
        for (int i = 1; i <= 600; ++i) {
            t->append();
            t->fieldPut(0, QStringLiteral("Plan %1").arg(i));
            t->fieldPut(1, QStringLiteral("Notiz %1").arg(i));
        }
        t->createOrder(QStringLiteral("P_NAME"), QString(), QStringLiteral("UPPER(P_NAME)"));
    }
    QFile file(dbf);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();

    // the program's wiring as its start leaves it: table errors to the handler in force, that is
    // OLEERROR, which hands them to the standard handler and its box
    app::INSTALLPROGRAMSERVICES();
    core::setErrorHandler({});
    core::SAVESTANDARDERRORHANDLER();
    core::INSTALLOLEERROR();

    maker::MYSERVER plans(QStringLiteral("C:\\PLANUNG\\DBK\\PLAENE"), true, false);
    ASSERT_TRUE(plans.USED());
    ASSERT_TRUE(plans.GOTO(600));
    ASSERT_TRUE(file.resize(0));
    {
        ui::TestResponder ui;
        ui.expectMessageContaining(QStringLiteral("Programmfehler"), QStringLiteral("Die Datei ist beschädigt."));
        bool ended = false;
        core::recoverySection(
            [&] {
                plans.GOTO(599);
                (void)plans.FIELDGET(QStringLiteral("P_NAME"));
            },
            [&](const core::ErrorObject&) { ended = true; });
        EXPECT_TRUE(ended);
        const auto boxes = ui.journal(ui::InteractionKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("C:\\PLANUNG\\DBK\\PLAENE.DBF"))) << boxes[0].text.toStdString();
    }
    // the copy over the file is done: the same server reads it again, and another table opens
    ASSERT_EQ(file.write(whole), whole.size());
    file.close();
    {
        ui::TestResponder ui;
        EXPECT_TRUE(plans.GOTO(599));
        EXPECT_EQ(plans.FIELDGETTRIM(QStringLiteral("P_NAME")).toString(), QStringLiteral("Plan 599"));
        EXPECT_EQ(plans.FIELDGET(QStringLiteral("INFO")).toString(), QStringLiteral("Notiz 599"));
        EXPECT_TRUE(plans.CLOSE());
        maker::MYSERVER again(QStringLiteral("C:\\PLANUNG\\DBK\\PLAENE"), true, false);
        EXPECT_TRUE(again.USED());
        EXPECT_EQ(again.RECCOUNT(), 600);
        EXPECT_TRUE(ui.journal(ui::InteractionKind::MessageBox).isEmpty());
    }
}

} // namespace
} // namespace orbi::test
