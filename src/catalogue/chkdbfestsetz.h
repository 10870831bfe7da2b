#pragma once
// The start-up checks of the catalogue: the zoning-designation table and the profile update.

namespace orbi::catalogue {

// Opens the designation table once and closes it: its server creates a missing standard table
// and rebuilds a missing order on opening. Reads and reports nothing itself.
void CHKDBFESTSETZ();

// Installs the catalogue's start-up checks: CHKDBFESTSETZ and the profile update
// CHKUPDATEOBJEKTDBS.
void REGISTERCATALOGUECHECKS();

} // namespace orbi::catalogue
