#include "balances/balanceservices.h"

#include "balances/flServer.h"
#include "balances/wdtaflbil.h"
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
    // ShowFlBil: owned by nobody (the application), on top of AutoCAD.
    s.balanceWindow = [](const QString& areaTable, bool topmost) -> QWidget* {
        return OPENBALANCEWINDOW(nullptr, areaTable, topmost);
    };
    shell::SETBALANCESERVICES(std::move(s));
    REGISTERBALANCEWINDOW();
}

} // namespace orbi::balances
