#include "balances/chkflbilindex.h"

#include "core/errorsystem.h"
#include "core/fun_Allgemein.h"
#include "maker/dbflbil.h"
#include "core/services.h"

#include <QString>

namespace orbi::balances {

void CHKFLBILINDEX()
{
    // Each table in its own section: an unreadable schema table that the error handler ends the
    // work on must not keep the node table from being checked.
    core::recoverySection([] {
        maker::DBFLBIL schemas;
        schemas.CLOSE();
    });
    core::recoverySection([] {
        maker::DBFLBILDEF nodes;
        nodes.CLOSE();
    });
    core::MEMCHECK("CHKFLBILINDEX", __LINE__);
}

void REGISTERBALANCECHECKS()
{
    core::startupChecks().update([](core::StartupChecks& c) { c.CHKFLBILINDEX = CHKFLBILINDEX; });
}

} // namespace orbi::balances
