#pragma once
// What the list pages of the project window do with files: copy a file into the page's
// directory (asking before an existing file is overwritten), delete a file after a question, and
// start the desktop's program for a type of file without a document.
//
// Paths are virtual ("C:\PROJEKTE\NORD\TEXTE\"); a dropped file may come as a host path.
#include "platform/ui/uiservice.h"

#include "platform/base/service.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace orbi::shell {

// ---- copying in -----------------------------------------------------------------------------------

enum class PMCopyResult {
    Copied,   // the file is in the directory now
    Declined, // the target existed and the user kept it
    Same,     // source and target are one file: nothing to do
    Failed,   // reported to the user
};

// Copies `source` (virtual or host path) into `directory` under its own name. An existing target
// is replaced only after the question "Datei überschreiben?" with both files' size, date and time;
// a file is never copied onto itself; a failed copy leaves the target as it was and is reported.
PMCopyResult PMCOPYFILEIN(QWidget* owner, const QString& source, const QString& directory);

// Copies the files in one after the other as PMCOPYFILEIN does, each with its own question or
// report; the number copied.
int PMCOPYFILESIN(QWidget* owner, const QStringList& sources, const QString& directory);


// The question's text: text 61003 with "%text1%" (the existing target: name, size, date, time)
// and "%text2%" (the source: full name, size, date, time) put in.
QString PMOVERWRITETEXT(const QString& targetName, const QString& target, const QString& source);

// ---- deleting -------------------------------------------------------------------------------------

// Asks in a box titled `title` with `question` (Yes / No, No the default); on Yes erases the file
// `fullName` (the real name of the file, as the listing gave it). A file that cannot be erased is
// reported. True when the file is gone.
bool PMDELETEFILE(QWidget* owner, const QString& fullName, const QString& title, const QString& question);

// ---- the program for a type of file ----------------------------------------------------------------

// Starts the desktop's program for files like `typeName` (a file name; only its type counts, no
// file is read or made) with the working directory `directory`, without a document. True when a
// program was started.
bool PMSTARTPROGRAMFOR(const QString& typeName, const QString& directory);

// Replaces the starter (tests record the requests); an empty function restores the desktop's.
using PMProgramStarter = std::function<bool(const QString& typeName, const QString& directory)>;
Service<PMProgramStarter>& programStarter();

// The desktop's starter: the MIME type by the name alone, its default application from the
// desktop's associations (xdg-mime), started from its desktop entry with an argument list and
// without its file arguments.
bool PMSTARTDESKTOPPROGRAM(const QString& typeName, const QString& directory);

} // namespace orbi::shell
