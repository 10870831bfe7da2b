#pragma once
// "Excel.Application": an automation object of our own that the balance pages drive as they
// drove Excel, and that writes a real .xlsx workbook.
//
// Members (names without regard to case; the ones the balance outputs use, no more):
//   Application  Visible (read/write), Workbooks, Worksheets (of the active workbook),
//                Columns (of the active worksheet)
//   Workbooks    Count, Add -> Workbook (three sheets "Tabelle1".."Tabelle3", the first active)
//   Workbook     Worksheets
//   Worksheets   Count, Add -> Worksheet (placed before the active sheet and activated, as
//                Excel does), Item(position from 1)
//   Worksheet    Name (read/write, Excel's rules for names), Activate, Cells
//   Cells        Item(row, column) -> cell (both from 1)
//   cell         Value (read/write): a number stays a number, unrounded; a text stays a text
//                (a leading apostrophe is dropped and the cell kept as text); a logical stays
//                a logical; nothing empties the cell
//   Columns      Item(column) -> column
//   column       AutoFit: the width that fits the column's contents as they are now
// Failures throw automation::Error with the source "Microsoft Excel" (a position or cell
// outside the book, a name Excel refuses, a value that is no text, number or logical).
//
// Excel stays open for the user: when the last reference to a run's objects goes and the
// application was made visible, each workbook is saved as a new file "Bilanz <date time>.xlsx"
// in the user's documents folder (an existing file is never replaced) and handed to the
// desktop's program for it. A run that was never made visible ends without a trace, as an
// invisible Excel that nobody holds any more. A workbook that cannot be written, or a saved one
// that no program opens, is reported through the error sink.
#include "platform/automation/dispatch.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace orbi::excel {

inline const QString kProgId = QStringLiteral("Excel.Application");
// The ProgID of the release the balance window's probe looks for first ("Excel2000").
inline const QString kVersionedProgId = QStringLiteral("Excel.Application.9");
inline const QString kClassId = QStringLiteral("{00024500-0000-0000-C000-000000000046}");
// The source of the errors the stand-in raises.
inline const QString kErrorSource = QStringLiteral("Microsoft Excel");

// A new application object (one run).
automation::DispatchPtr createApplication();

// Registers the ProgID "Excel.Application" with the automation object table, so that
// automation::createObject finds the stand-in. The program calls this at start.
void registerExcelStandIn();

// Writes the classes-root keys by which the balance window recognises an installed Excel:
// "Excel.Application.9\CLSID", "Excel.Application\CLSID" and "\CurVer", and under
// "CLSID\<class id>" the ProgIDs and "LocalServer32" = the server command line. An empty command
// names the running program (its virtual path, quoted when it holds blanks) with " /automation".
// Values that are already right are not written again. False when a write failed.
bool registerExcelClass(const QString& serverCommand = {});

// Hands a saved workbook (host path) to a program at once; false when that failed. nullptr
// restores the default: the desktop's program for the file through the UI service's desktop
// opener (ui::openOnDesktop), which tells a failure a moment later.
using Opener = std::function<bool(const QString& hostPath)>;
void setOpener(Opener opener);

// Receives the German text of a failure to save or open a workbook. nullptr restores the
// default: a warning in the log and an error box through the UI service.
using ErrorSink = std::function<void(const QString& message)>;
void setErrorSink(ErrorSink sink);

// The folder (host path) that receives the workbooks; empty restores the user's documents
// folder. Missing folders are created.
void setOutputFolder(const QString& hostDir);
QString outputFolder();

// The path a workbook saved at `when` gets in `folder`: "Bilanz yyyy-MM-dd HH.mm.ss.xlsx", or
// with " (2)", " (3)" ... when that exists. The file is created empty, so that nobody else takes
// the name; empty (reason in *error) when it cannot be.
QString reserveWorkbookPath(const QString& folder, const QDateTime& when, QString* error = nullptr);

} // namespace orbi::excel
