#pragma once
// What the project window's balance-table requests take from the balances and the catalogue.
// The balances install these at start; until they do, no balance table is made or opened and no
// balance window or object explorer opens, and the requests answer as without a table.
#include "platform/base/service.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace orbi::maker {
class MYSERVER;
}

namespace orbi::shell {

// What the project manager takes from the later subsystems: the balances' table creator and
// table servers, and the Topobase link. The balance window and the object explorer are windows of
// the balances, opened by their class names ("WDTAFLBIL" with the area table and the topmost
// flag, "WEXPLOBJTOP" with the attribute-data directory and the drawing name).
struct ProjectServices {
    // CREATEOBJEKTDB(drawing name, decimals as text, kind, directory): erases and creates the
    // table; a failure is reported by the creator itself.
    std::function<void(const QString& name, const QString& decimals, const QString& kind, const QString& directory)>
        createTable;
    // FLSERVER on a balance table (path without ".DBF"); null when it cannot be opened.
    std::function<std::unique_ptr<maker::MYSERVER>(const QString& path)> openTable;
    // DBFESTSETZ, the zoning-designation table; null when it cannot be opened.
    std::function<std::unique_ptr<maker::MYSERVER>()> openDesignations;
    // The Topobase link: its export dialog (owner, password, work directory; shown without
    // blocking) and the making of its drawing template from the "GFK" directory.
    std::function<void(QWidget* owner, const QString& password, const QString& workDirectory)> topobaseExport;
    std::function<void(const QString& gfkDirectory)> createTBDWT;
};
Service<ProjectServices>& projectServices();

} // namespace orbi::shell
