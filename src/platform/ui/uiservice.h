#pragma once
// The widget half of the UI service: the toolkit's own dialogs answer the questions of the
// service's front (platform/uicore/uiservice.h) once installDialogs() ran, and the parts that only
// exist with widgets live here: running a dialog modally and the printing device.
#include "platform/uicore/uiservice.h"

#include <QHash>

#include <memory>

class QAbstractButton;
class QDialog;
class QMessageBox;
class QPrinter;
class QWidget;

namespace orbi::ui {

// Makes the toolkit's dialogs answer the service's questions (the program and the tests call it
// once after creating the application object). Idempotent.
void installDialogs();

// The printer set-up dialog on the program's one printing device (printer() when null).
// True when the user confirmed.
bool printerSetupDialog(QWidget* owner, QPrinter* printer = nullptr);
QPrinter* printer();

// Runs a dialog modally and returns its result (QDialog::result(), or what done() was given).
// Every modal dialog of the program is shown through here.
int execModal(QDialog* dialog);

// The message box the toolkit shows for a box type, not yet shown: its buttons in the order of
// the type, the default and escape buttons set. answers receives the answer code of each button.
// The box is never narrower than its title needs beside the title bar's buttons
// (kTitleBarExtra pixels).
inline constexpr int kTitleBarExtra = 140;
// A line of the text shows whole when the box may be wide enough for it (three quarters of the
// screen at most, less kMessageBoxFrame pixels for the icon and the margins); a longer line is
// broken at a blank, never inside a word or a path.
inline constexpr int kMessageBoxFrame = 120;
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* owner, const QString& title, const QString& text, unsigned type,
                                            QHash<QAbstractButton*, int>* answers = nullptr);

// The toolkit's own texts (standard buttons, file and print dialogs) in a language: "de", "en",
// "fr", "it". English is the toolkit's own; any other is loaded from Qt's translations of the
// system. True when the language is in place.
bool installToolkitLanguage(const QString& language);

} // namespace orbi::ui
