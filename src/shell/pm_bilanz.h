#pragma once
// What the project window's balance-table requests take from the balances and the catalogue.
// The balances install these at start; until they do, no balance table is made or opened and no
// balance window or object explorer opens, and the requests answer as without a table.

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace orbi::maker {
class MYSERVER;
}

namespace orbi::shell {

struct BalanceServices {
    // CREATEOBJEKTDB(drawing name, decimals as text, kind, directory): erases and creates the
    // table; a failure is reported by the creator itself.
    std::function<void(const QString& name, const QString& decimals, const QString& kind, const QString& directory)>
        createTable;
    // FLSERVER on a balance table (path without ".DBF"); null when it cannot be opened.
    std::function<std::unique_ptr<maker::MYSERVER>(const QString& path)> openTable;
    // DBFESTSETZ, the zoning-designation table; null when it cannot be opened.
    std::function<std::unique_ptr<maker::MYSERVER>()> openDesignations;
    // WEXPLOBJTOP for a drawing of an attribute-data directory, shown and owned by nobody (the
    // application): it stays in front of AutoCAD.
    std::function<QWidget*(const QString& directory, const QString& name)> objectExplorer;
    // WDTAFLBIL on the area table "FL_" + name + ".DBF", shown; topmost when asked.
    std::function<QWidget*(const QString& areaTable, bool topmost)> balanceWindow;
};

void SETBALANCESERVICES(BalanceServices services);
const BalanceServices& BALANCESERVICES();

// The Topobase link: its export dialog (owner, password, work directory; shown without blocking)
// and the making of its drawing template from the "GFK" directory. Nothing happens without it.
struct TopobaseLink {
    std::function<void(QWidget* owner, const QString& password, const QString& workDirectory)> exportDialog;
    std::function<void(const QString& gfkDirectory)> createTBDWT;
};
void SETTOPOBASELINK(TopobaseLink link);

} // namespace orbi::shell
