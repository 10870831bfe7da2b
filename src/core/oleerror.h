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

// The standard handler: a table another workstation uses, met opening or appending to it by an
// operation that can go on (canDefault), only sets the network-error flag (NETERR) and lets the
// operation fail, its caller telling it; every other refusal by another workstation (a lock, a
// table in use, a record gone) ends the operation with the lock box (lockbox.h); every other
// error is shown in a stop box with the buttons its choices allow.
ErrorAnswer STANDARDERRORHANDLER(const ErrorObject& error);
// The text of the standard handler's box.
QString ERRORTEXT(const ErrorObject& error);

// The files a user sends to support after an error (the support hint names both): the program's
// log in the start directory ("<computer name>.LOG"), into which every reported error writes one
// line (with the failing component's own words) even while logging is off, and "FEHLER.TXT" in
// the installation's "USR" folder, which collects the full report of every error, stamped.
QString ERRORLOGFILE();
QString ERRORREPORTFILE();
// Writes the error into both files. The standard handler does so before its box, OLEERROR before
// its box about a file that cannot be opened. Nothing is written while the installation's
// folders are not known (before INITGLOBALS, after DESTROYGLOBALS).
// A refusal by another workstation (its lock, its use of a table, a record it deleted) is no
// fault: it writes one refusal line into the log and nothing into the report. The report and its
// log line are headed by ERRORHEADING.
void REPORTERROR(const ErrorObject& error);
// Whether the system refused a file operation for a cause outside the program: no permission (a
// file made immutable or read-only), a full disk or a file size limit, an I/O error, a read-only
// or vanished medium. Support still wants to hear of it, but it is no fault of the program.
bool ISSYSTEMREFUSAL(const ErrorObject& error);
// The word an error's report, its log line and the standard handler's box are headed with: the
// error's class for a refusal of the system ("Schreibfehler"), "Programmfehler" for a fault of
// the program.
QString ERRORHEADING(const ErrorObject& error);
// The log's refusal line of a refusal the program found itself (no error of the engine): what
// happened at the other workstation, the file (as the program names files; none: left out), the
// planner's command and the step (the box's title) that met it:
//     Projekt Nord nicht mehr in der Projektliste: C:\...\PROJEKTE.DBF (Vorgang: Projekt löschen:
//     OK, Schritt: Projekt löschen)
void REPORTREFUSAL(const QString& what, const QString& fileName, const QString& step);
// Writes one line into the log of ERRORLOGFILE, also while logging is off: what a box told the
// planner of a failure.
void ERRORLOG(const QString& line);

// Start sequence: keep the handler now in force under BSTDERROR (program global and named-value
// store); later put OLEERROR in force for the whole process.
void SAVESTANDARDERRORHANDLER();
void INSTALLOLEERROR();
// The handler kept under BSTDERROR (read from the named-value store; the standard handler when
// nothing is kept there).
ErrorHandler BSTDERROR();

} // namespace orbi::core
