#include "catalogue/chkdbfestsetz.h"

#include "core/errorsystem.h"
#include "maker/catalogueservers.h"
#include "core/services.h"

namespace orbi::catalogue {

void CHKDBFESTSETZ()
{
    // A table the error handler gives up on ends this check only, not the start.
    core::recoverySection([] {
        maker::DBFESTSETZ designations;
        designations.CLOSE();
    });
}

void REGISTERCATALOGUECHECKS()
{
    core::startupChecks().update([](core::StartupChecks& c) { c.CHKDBFESTSETZ = CHKDBFESTSETZ; });
}

} // namespace orbi::catalogue
