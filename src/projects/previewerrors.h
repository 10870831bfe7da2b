#pragma once
// Errors of the drawing-preview control reach the program's error handler as errors of the
// subsystem "DWGTHUMBNAIL", which the handler answers with its "Ungültiges Dateiformat" box.
namespace orbi::shell {

// Sets the control's error sink (once, at start-up). The error ends inside the sink: no
// exception leaves the control, whose picture stays as it was; the caller sees the failure in
// the control's result().
void INSTALLPREVIEWERRORSINK();

} // namespace orbi::shell
