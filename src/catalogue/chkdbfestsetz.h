#pragma once
// The start-up check of the zoning-designation table.

namespace orbi::catalogue {

// Opens the designation table once and closes it: its server creates a missing standard table
// and rebuilds a missing order on opening. Reads and reports nothing itself.
void CHKDBFESTSETZ();

// Installs CHKDBFESTSETZ as the start-up check of that name.
void REGISTERCATALOGUECHECKS();

} // namespace orbi::catalogue
