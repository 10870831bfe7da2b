#include "catalogue/chkdbfestsetz.h"

#include "core/errorsystem.h"
#include "maker/catalogueservers.h"
#include "shell/activexsystem.h"

namespace orbi::catalogue {

void CHKDBFESTSETZ()
{
    // A table the error handler gives up on ends this check only, not the start.
    core::recoverySection([] {
        maker::DBFESTSETZ designations;
        designations.CLOSE();
    });
}

void REGISTERCATALOGUECHECKS() { shell::SETSTARTUPCHECK(QStringLiteral("CHKDBFESTSETZ"), [] { CHKDBFESTSETZ(); }); }

} // namespace orbi::catalogue
