#pragma once
// The file of a print to file, in the drive form (C:\...) in which every box and field of the
// program names a file. The toolkit's print dialog speaks host paths: its file field proposes
// one, its "..." button browses with the toolkit's own file dialog, and its check before an
// existing file is replaced asks with the host path in a box of its own. Here the field shows
// and takes the drive form (a host path typed into it is taken as well), "..." browses through
// the UI service, and the checks of the chosen file ask through the UI service, naming it in the
// drive form; the printer still gets the host path.
class QPrintDialog;

namespace orbi::report {

void useDriveFormForPrintFile(QPrintDialog& dialog);

} // namespace orbi::report
