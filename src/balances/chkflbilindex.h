#pragma once
// The start-up check of the balance-schema tables.

namespace orbi::balances {

// Opens and closes the schema table and the node table: opening creates a missing table and
// builds missing or unreadable orders. Shows nothing itself; a table that cannot be opened is
// reported by the table servers' error handler.
void CHKFLBILINDEX();

// Installs CHKFLBILINDEX as the start-up check of that name; the program calls it once before
// the start.
void REGISTERBALANCECHECKS();

} // namespace orbi::balances
