#include "balances/balanceservices.h"

#include "balances/flServer.h"
#include "balances/wdtaflbil.h"
#include "balances/wdtaflbildef.h"
#include "balances/wexplobjtop.h"
#include "maker/catalogueservers.h"
#include "shell/pm_bilanz.h"

namespace orbi::balances {

void INSTALLBALANCESERVICES()
{
    shell::BalanceServices s = shell::BALANCESERVICES();
    s.createTable = [](const QString& name, const QString& decimals, const QString& kind, const QString& directory) {
        CREATEOBJEKTDB(name, decimals, kind, directory);
    };
    s.openTable = [](const QString& path) -> std::unique_ptr<maker::MYSERVER> {
        return std::make_unique<FLSERVER>(path);
    };
    s.openDesignations = []() -> std::unique_ptr<maker::MYSERVER> { return std::make_unique<maker::DBFESTSETZ>(); };
    // The explorer belongs to the application, not to a window: it floats in front of AutoCAD.
    s.objectExplorer = [](const QString& directory, const QString& name) -> QWidget* {
        auto* explorer = new WEXPLOBJTOP(nullptr, directory, name);
        explorer->setAttribute(Qt::WA_DeleteOnClose);
        explorer->SHOW();
        return explorer;
    };
    // ShowFlBil: owned by nobody (the application), on top of AutoCAD.
    s.balanceWindow = [](const QString& areaTable, bool topmost) -> QWidget* {
        return OPENBALANCEWINDOW(nullptr, areaTable, topmost);
    };
    shell::SETBALANCESERVICES(std::move(s));
    // The main window's "&Flächenbilanzen verwalten" opens the editor by its class name; the
    // drawings page's "&Bilanz" opens the balance window.
    REGISTERFLBILDEF();
    REGISTERBALANCEWINDOW();
}

} // namespace orbi::balances
