#pragma once
// Shared small functions (module fun_Allgemein): paths, the folder and drawing choosers, umlaut
// folding, the list difference, beeps, a file list
// for list boxes and the debug trace. They work on the calling thread and keep no state; the
// current drive and directory are the virtual ones of platform/vfs.
#include "platform/base/service.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

class QWidget;

namespace orbi::core {

// Back to the drive and directory current at start-up (recorded by INITGLOBALS); true when the
// directory change succeeded. The drive change's own result is not looked at.
bool RESTOREWORKPATH();
// Makes a path with drive current (drive and directory) or a path without drive the current
// directory; leading and trailing blanks are ignored. True when the directory change succeeded.
bool CHANGEPATH(const QString& path);
// Completes a directory with the current drive and a trailing backslash: "PLAN\DATEN" -> 
// "D:\PLAN\DATEN\", "\PLAN" -> "D:\PLAN\", "E:\X\" unchanged, "" -> "D:\".
QString MAKEFULLPATHNAME(const QString& directory);
// The folder chooser: the chosen folder as a virtual path, empty when cancelled.
QString GETPFAD(const QString& title);
// ä -> ae, ö -> oe, ü -> ue, Ä -> Ae, Ö -> Oe, Ü -> Ue, ß -> ss; everything else unchanged.
QString STRNOUMLAUT(const QString& text);

// The elements of a that have no match in b, in the order of a. A list element matches a list
// element of b with an equal first item (structure rows match by field name); anything else
// matches an equal element.
QVariantList ADIFF(const QVariantList& a, const QVariantList& b);

// A check point of the dynamic memory: runs the memory check; when it reports an error, a box
// without owner titled "MemCheckPoint #1" shows the error code, " Proc: " and the procedure, and
// " Line: " and the line, each on a line of its own; after the collection of memory nothing
// refers to any more, the check runs again and an error shows the same box titled
// "MemCheckPoint #2".
void MEMCHECK(const char* procedure = nullptr, int line = 0);
// The check behind MEMCHECK: 0 when the memory is consistent, else an error code. C++ frees what
// nothing refers to at once and keeps no heap of its own to verify (AddressSanitizer watches the
// heap of the test builds), so none is installed and MEMCHECK shows nothing; a diagnostic build
// or a test installs one.
Service<std::function<int()>>& memoryCheck();
void INFOBEEP();
void WARNINGBEEP();
void ERRORBEEP();

// True when the LAST character is one of "-_", digits or ASCII letters; only that character is
// tested.
bool VALIDFILENAME(const QString& text);
// Stores the value in the variable when it is given (a valid QVariant); else leaves it alone.
void NOTNULL(QVariant& variable, const QVariant& value);

// One row of LB_DATEIENFILL: file name, attribute text, size, date text "dd.MM.yy", time text
// "hh:mm:ss".
struct FileRow {
    QString name;
    QString attributes;
    qint64 size = 0;
    QString date;
    QString time;
    QVariantList toList() const;
};
// The files of a directory matching a mask (upper-cased), in listing order, without a count
// limit. None found: one placeholder row "[NAMENLOS]" when the mask contains "DWG", else
// "[keine]", each with " ", 0, "00.00.00", "00:00:00".
QList<FileRow> LB_DATEIENFILL(const QString& directory, const QString& mask);

// The drawing chooser: file-open dialog with "*.DWG" ("AutoCAD-Zeichnungen"); the chosen file as
// a virtual path, empty when cancelled.
QString SUCHEDWG(QWidget* owner);

// Passes a text (at most 507 characters) to the debug trace (qDebug, i.e. standard error).
void DEBOUT(const QString& text);

} // namespace orbi::core
