/*
 * Holds one process-wide slot for each table of functions and lists the start-up checks by name.
 */
#include "core/services.h"

#include <QList>
#include <QPair>

namespace orbi::core {

UpdateProgress::~UpdateProgress() = default;

Service<Services>& services()
{
    static Service<Services> slot;
    return slot;
}

Service<StartupChecks>& startupChecks()
{
    static Service<StartupChecks> slot;
    return slot;
}

QList<QPair<QString, std::function<void()>>> STARTUPCHECKLIST()
{
    // The functions are copied into the list, so later installations need a new call.
    const StartupChecks& c = startupChecks().get();
    return {{QStringLiteral("CHKDBFESTSETZ"), c.CHKDBFESTSETZ},
            {QStringLiteral("CHKUPDATEOBJEKTDBS"), c.CHKUPDATEOBJEKTDBS},
            {QStringLiteral("CHKFLBILINDEX"), c.CHKFLBILINDEX}};
}

} // namespace orbi::core
