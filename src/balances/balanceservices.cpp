#include "balances/balanceservices.h"

#include "balances/flServer.h"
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
    shell::SETBALANCESERVICES(std::move(s));
}

} // namespace orbi::balances
