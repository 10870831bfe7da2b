#pragma once
// The program's error handler and the standard handler it hands the rest to.
//
// OLEERROR answers four kinds of error itself and ends the operation (ErrorBreak to the innermost
// recovery section): automation-client errors silently, AutoCAD errors and errors of the drawing
// thumbnail control with a "Systemmeldung" box, a file that cannot be opened ("BASE", code 21)
// with a "Fehler" box. Every other error beeps and goes to the handler saved under BSTDERROR
// when the program started: the standard handler, a dialog listing the error's fields that
// offers retry, ignore and abort as far as the error allows them.
#include "core/errorsystem.h"

namespace orbi::core {

ErrorAnswer OLEERROR(const ErrorObject& error);

// The standard handler: sharing and lock errors on opening or appending to a table only set the
// network-error flag (NETERR) and let the operation fail; every other error is shown in a stop
// box with the buttons its choices allow.
ErrorAnswer STANDARDERRORHANDLER(const ErrorObject& error);
// The text of the standard handler's box.
QString ERRORTEXT(const ErrorObject& error);

// Start sequence: keep the handler now in force under BSTDERROR (program global and named-value
// store); later put OLEERROR in force for the whole process.
void SAVESTANDARDERRORHANDLER();
void INSTALLOLEERROR();
// The handler kept under BSTDERROR (read from the named-value store; the standard handler when
// nothing is kept there).
ErrorHandler BSTDERROR();

} // namespace orbi::core
