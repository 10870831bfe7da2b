#pragma once
// What the balances give the project window's balance-table requests: the table creator, the
// table class and the designation table of the catalogue; and their windows by class name: the
// balance window, the object explorer and the schema editor of the main window's
// "&Flächenbilanzen verwalten".

namespace orbi::balances {

// Installs the balance services of the project window (once, at start).
void INSTALLBALANCESERVICES();

} // namespace orbi::balances
