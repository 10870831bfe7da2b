#pragma once
// What the balances give the project window's balance-table requests: the table creator, the
// table class, the designation table of the catalogue and the object explorer. The main window's
// "&Flächenbilanzen verwalten" finds the schema editor by its class name, registered here too.

namespace orbi::balances {

// Installs the balance services of the project window (once, at start).
void INSTALLBALANCESERVICES();

} // namespace orbi::balances
