#pragma once
// What the drawings page (tab_zeichn.h) does with files and with the drawing-notes table, without
// the page: the names it derives from a drawing, the drawings directory made current, and the
// notes kept per drawing and modification date. The page calls these and shows the outcome.
//
// Paths are virtual ("C:\PROJEKTE\NORD\CAD\").
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace orbi::maker {
class DBZEICHN;
class MYSERVER;
} // namespace orbi::maker

namespace orbi::shell {

// ---- names --------------------------------------------------------------------------------------

// The area-balance table of a drawing in the project's data directory (S_PFAD):
// "<directory>FL_<NAME>" with ".DWG" turned into ".DBF" ("Plan.dwg" gives "FL_PLAN.DBF").
QString DRAWINGBALANCETABLE(const QString& dataDirectory, const QString& drawing);

// The file name of a new drawing as typed: trimmed, ".DWG" added unless it ends so (any case).
QString NEWDRAWINGNAME(const QString& typed);
// Whether a new drawing of that name (as NEWDRAWINGNAME gives it) may be made in the drawings
// directory: a name beyond its extension, a file of the directory and never a way out of it
// (no "\", "/" or ":"), and a directory to make it in.
bool VALIDNEWDRAWINGNAME(const QString& name, const QString& drawingsDirectory);

// The drawings directory made current, as the current drive and directory then read; a
// directory that cannot be made current is given as stored (with a trailing "\"), so a name
// never lands in whatever directory happened to be current. "" for no directory.
QString DRAWINGDIRECTORY(const QString& drawingsDirectory);

// ---- the notes of the drawings --------------------------------------------------------------------

// Makes sure the notes table holds, for every DWG file of the drawings directory, the general
// note and the note of the file's modification date of project `projectNumber` (a longer name is
// cut to the field width). Records that are there stay as they are. The notes table's scope is
// kept; the notes table and the project table (when given) send no notifications meanwhile.
// Returns the number of records added. A record the table refuses ends the synchronisation (the
// rest comes at the next one); its blank place is given up again.
int SYNCDRAWINGNOTES(maker::DBZEICHN& notes, qint64 projectNumber, const QString& drawingsDirectory,
                     maker::MYSERVER* projectTable = nullptr);

// The notes of the drawing the scope limits the table to.
struct DrawingNoteDates {
    struct Date {
        QDate date;
        int recno = 0;
        bool hasNote = false; // a note that is more than blanks
    };
    QList<Date> dates; // the notes per date, in key order
    int overview = 0;  // the record of the general note; 0 when there is none
};
DrawingNoteDates DRAWINGNOTEDATES(maker::DBZEICHN& notes);

// The note of a record; nullopt when there is no such record (0, past the end, table closed).
std::optional<QString> DRAWINGNOTE(maker::DBZEICHN& notes, int recno);

enum class NoteSaved {
    Saved,
    Gone,   // the record is not there any more (deleted elsewhere), or no note of that drawing:
            // nothing was written
    Locked, // the record could not be locked or written: the buffer was read again, nothing was
            // written; the table's STATUS says why (another workstation's lock, a write error)
};
// Writes the note into its record, when that record is a note of the drawing whose key
// (DBZEICHN::DRAWINGKEY: project and drawing) is given.
NoteSaved SAVEDRAWINGNOTE(maker::DBZEICHN& notes, int recno, const QString& drawingKey, const QString& text);

} // namespace orbi::shell
