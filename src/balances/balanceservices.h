#pragma once
// What the balances give the project window's balance-table requests: the table creator, the
// table class and the designation table of the catalogue.

namespace orbi::balances {

// Installs the balance services of the project window (once, at start).
void INSTALLBALANCESERVICES();

} // namespace orbi::balances
