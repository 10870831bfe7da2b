#pragma once
// The table work of project export and import (see projekttransfer.h for the commands): choosing
// and checking the export file, writing the export in its two forms, and reading an export file
// or another installation's project table into the project table with new numbers. Nothing here
// shows a window: every question goes to the caller's ExportQuestions or ImportQuestions, which
// the commands answer with boxes and dialogs and tests answer from a script.
//
// Paths are virtual ("C:\EXPORT\X.PED"); a path from a file dialog may come in its host form.
#include "platform/xbase/error.h"

#include <QDate>
#include <QString>

#include <optional>

namespace orbi::maker {
class MYSERVER;
}

namespace orbi::shell {

// The most an archive-form project export may unpack to: a project table with its memo file is
// far smaller (a few megabytes for thousands of projects); anything larger is no export of ours.
inline constexpr qint64 kMaxProjectExportBytes = qint64(256) << 20;

// The base name of an import file: everything before the last extension of its file name
// ("D:\DATEN.2002\X.PED" gives "D:\DATEN.2002\X"; a name without extension stays as it is).
QString IMPORTBASENAME(const QString& file);

// A path from a file dialog (host or virtual form) in its virtual form; empty when no drive
// covers it.
QString TRANSFERPATH(const QString& chosen);

// ---- export -------------------------------------------------------------------------------------

// The questions on the way to the export file.
class ExportQuestions {
public:
    struct Choice {
        QString path;   // as the dialog gave it (virtual or host form)
        int filter = 0; // the filter chosen, from 1
    };
    enum class Existing { Replace, ChooseAgain, End };
    virtual ~ExportQuestions() = default;
    // The save dialog, started on fileName in folder (virtual) with filter preselected;
    // nullopt when cancelled.
    virtual std::optional<Choice> chooseFile(const QString& fileName, const QString& folder, int filter) = 0;
    // The file exists: replace it, choose another or end the export.
    virtual Existing replaceFile(const QString& file) = 0;
    // The file's medium has too little space: true chooses another, false ends the export.
    virtual bool otherMedium() = 0;
};

// The bytes the export needs: the project table's own files (the table in use and its memo
// file); nullopt when the table is not open or its file is not found, so there is nothing to
// export.
std::optional<qint64> EXPORTSPACENEEDED(const maker::MYSERVER* projects);

struct ExportTarget {
    QString file;   // virtual, with ".PED" when it was chosen without
    int filter = 0; // the filter chosen, from 1
};

// Asks for the export file, starting on "OP_PROJEKTE.PED" in startFolder, until the planner
// settles on a file that may be written on a medium with room for `needed` bytes; nullopt when
// the export ends (cancelled, no drive covers the file, or nothing to export: the dialog is
// shown all the same).
std::optional<ExportTarget> CHOOSEEXPORTFILE(ExportQuestions& ask, const QString& startFolder,
                                             const std::optional<qint64>& needed);

enum class ExportForm {
    Table,   // a DBF with the project table's fields and its ".FPT" memo file beside it
    Archive, // a ZIP archive of the work directory's project table and memo file
};

struct ExportResult {
    enum Status {
        Written,
        NotWritten,  // no drive covers the file
        ProjectGone, // the project to export is not in the table any more (deleted or renamed
                     // elsewhere): no file was written
        Failed,      // the file could not be made: error says why
        Refused,     // the table refused what the export needed first (the project's record
                     // held elsewhere, a save of what it buffered): refusal says why
    };
    Status status = NotWritten;
    QString error;
    // Failed: why, as the table engine's error (its class and the system's reason) naming the
    // file that could not be written or read; a file written beside its place is named there.
    std::optional<xbase::Error> failure;
    std::optional<xbase::Error> refusal;
    QString memo; // table form: the memo file written beside the file (virtual)
};

// Writes the export of the project table to `file`. onlyProject: the table form of that one
// project, found again by its name under its record's lock (the table may have moved since it
// was marked, and another workstation may have deleted or renamed it: then no file is written);
// nullopt: every project. What the table still buffers is saved first; a save that fails writes
// no file.
ExportResult WRITEPROJECTEXPORT(maker::MYSERVER& projects, const QString& file, ExportForm form,
                                const std::optional<QString>& onlyProject = std::nullopt);

// ---- import -------------------------------------------------------------------------------------

struct ImportProblem {
    enum Kind {
        Damaged,        // not readable as a project table or an archive
        UnsafeEntry,    // an archive entry with a folder in its name (entry)
        NoProjectTable, // an archive without exactly one project table and its memo file
        MemoMissing,    // the table's memo file is not beside it (file names the memo file)
        NoNumber,       // the counter gave no project number: the import stops there
        Locked,         // the project table stayed locked elsewhere: the import stops there
        NotSaved,       // a record could not be written (entry: the project, detail: why); it stops there
    };
    Kind kind = Damaged;
    QString file;  // the import file as chosen, with ".PED" when it had no extension
    QString entry; // UnsafeEntry: the offending name; NotSaved: the project
    QString detail; // NotSaved without an error of the engine: why
    // Locked, NotSaved: the engine's error that stopped the import (another workstation's lock,
    // a write the system refused), naming the file.
    std::optional<xbase::Error> error;
    // NoNumber, Locked, NotSaved: the projects the import added before it stopped (they stay).
    int added = 0;
};

// What an import did, for its closing message: the records it left out, by the reason the name
// gave (the wizard would not take such a name, and no search would find the project again).
struct ImportReport {
    QString file; // the import file, with ".PED" when it was chosen without extension
    int added = 0;
    int emptyNames = 0;   // empty or blank, or a name field that holds no text
    int controlNames = 0; // line breaks, tabs or other control characters in the name
    int longNames = 0;    // longer than the name field
    int leftOut() const { return emptyNames + controlNames + longNames; }
};

// The questions and notices of an import.
class ImportQuestions {
public:
    virtual ~ImportQuestions() = default;
    // The project `name` is in the table already: true adds the source's record as well, under
    // the name with the date.
    virtual bool addAgain(const QString& name, const QString& foundDrawings, const QString& newDrawings) = 0;
    // The import ends here; for NoNumber, Locked and NotSaved the records written so far stay.
    virtual void refused(const ImportProblem& problem) = 0;
    // The source is open and is read now (before its first record is read).
    virtual void reading() {}
    // The source is read whole; the records go in now.
    virtual void writing() {}
    // While the source is read, now and then.
    virtual void busy() {}
    // Before each source record.
    virtual void nextRecord() {}
    // While the import waits for the project table's lock.
    virtual void waiting() {}
    // The import went through the whole source (not after a refusal).
    virtual void finished(const ImportReport& /*report*/) {}
};

// Adds the projects of `file` (an export file of either form, or another installation's
// project table of the current or the older layout) to the open project table with new numbers
// from the counter key "P_NR". The source is read whole before the table is touched; an archive
// is taken apart only into a fresh temporary folder and only when every entry is a bare file
// name. Only names the wizard would take go in (see PROJECTNAMEPROBLEM); the others are counted
// in the report. A name that is the same project as one in the table (projectnames.h) goes in
// only when the planner says so, as "<name> (<today dd.MM.yyyy>)", or "... 2", "... 3" when that
// is taken too: each name is settled and its record written under the table's file lock, so that
// two workstations importing at once never write one name twice. Fields the project table
// lacks, or whose type or width does not fit, are left out; directory fields are data and nothing
// they name is made or opened. Once the source is read the table is left on its number order.
// Returns the number of projects added. The project table's lock held elsewhere is waited for
// within the engine's one bound.
int IMPORTPROJECTFILE(maker::MYSERVER& projects, const QString& file, ImportQuestions& ask,
                      const QDate& today = QDate::currentDate());

} // namespace orbi::shell
