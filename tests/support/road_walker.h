#pragma once
// A user's walk through the running program, for the tests of the whole program: the program
// built with it (opnt14-scripted) reads the steps from the file that ORBI_UI_WALK names and
// carries them out as a person would, through the menus, buttons, tabs, tree and list items of
// the windows on screen (found by their names and texts), never by calling a window's methods.
// Each step waits until what it needs is there (a window, an item), up to a minute. What was done
// goes into the file that ORBI_UI_WALK_LOG names, a line per step ("ok N step" or "FAIL N step:
// why"), and "DONE" when the last step was carried out; a failed step ends the program.
//
// Steps, one a line, their fields separated by tabs:
//   wait        WINDOW                 a visible window of that object or class name
//   gone        WINDOW                 until no such window is visible
//   menu        ITEM [ITEM...]         the main window's menu item reached by its texts
//                                      ("Datei", "Beenden"; "&" and accelerators do not count)
//   dclick-item WINDOW TEXT            double-clicks the tree or list item of that text
//   select-item WINDOW TEXT            clicks the tree or list item of that text (a prefix
//                                      followed by a blank counts: "01103" finds "01103 WA")
//   wait-item   WINDOW TEXT            until the window's tree or list shows an item of that text
//   context     WINDOW TEXT ITEM...    clicks the tree or list item of that text, opens its
//                                      context menu as a right click does and chooses the item
//                                      reached by its texts ("Projekte importieren...")
//   tab         WINDOW TEXT            clicks the tab of that text
//   each-tab    WINDOW                 clicks every tab of the window's (first visible) tab bar
//   tabs        WINDOW TEXT|TEXT...    the tabs the window's tab bar shows, in this order
//   click       WINDOW BUTTON          clicks the enabled button of that object name or text
//   type        WINDOW/CONTROL TEXT    types the text into the edit control, replacing its text
//                                      as a person does (select all, then the keys)
//   text        WINDOW/CONTROL TEXT    the control (an edit or a label) shows exactly that text,
//                                      now: a step that checks, it does not wait
//   wait-file   HOSTPATH               until that file exists (another program's walk is there)
//   dialog                             the next modal dialog runs as it does for a person, so
//                                      that the steps after it act in it until it closes
//   close       WINDOW                 closes the window as its close box does
//   print-pdf   HOSTPATH               the next print preview prints into that PDF file
//   sleep       MILLISECONDS
// WINDOW may name one control of the window as "WINDOW/CONTROL" (the list beside a tree).
#include <QString>

class QDialog;

namespace orbi::test {

// Starts the walk of ORBI_UI_WALK (nothing when it is not set); called before the program's
// entry procedure.
void startWalkFromEnvironment();

// A modal dialog the program shows while walking: the walk answers the ones a step armed it for
// (the print preview of "print-pdf" and the print dialog it opens, the dialog of "dialog", which
// it runs). Returns true and the result when it answered.
bool answerDialogOfWalk(QDialog* dialog, int* result);

} // namespace orbi::test
