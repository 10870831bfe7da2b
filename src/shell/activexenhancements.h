#pragma once
// The automation methods of the application object (module _ActiveXEnhancements) and the member
// tables through which clients reach the application object and the main window.
//
// The methods serve the drawing side inside AutoCAD and other programs: system paths and the
// active project, law texts, message boxes, clipboard text, the conversion of object codes of
// three outside systems into the catalogue's object codes, and the start of the point import.
// Nothing inside the program calls them. Each request except IMPORTPOINTSFROMDB writes one log
// line "ActiveX-Anfrage: ..." (never a password: no request carries one).
#include "platform/automation/dispatch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace orbi::maker {
class CODETABLE;
}

namespace orbi::shell {

class TSRZELVI;
class TSRZELVICOMPONENT;

class ACTIVEXENHANCEMENTS : public QObject {
    Q_OBJECT
public:
    explicit ACTIVEXENHANCEMENTS(TSRZELVI& application, QObject* parent = nullptr);
    ~ACTIVEXENHANCEMENTS() override;

    // "LAUFWERK", "DBK-PFAD", "SYS-PFAD", "GFK-PFAD", "USR-PFAD", "PRG-PFAD", "DGM-PFAD",
    // "AKTIVES-PROJEKT" (trimmed, any case); "" for anything else. The sibling folders replace
    // the last folder of the work directory only.
    QString GetSystemInfo(const QString& key);
    // Opens a law text of the "SYS" directory by its name (only the known law texts).
    void ShowGesetz(const QString& name);
    // A message box "INFO", "WARNING", "ERROR" ("|" breaks the line), "OPNT_INFO" (the about
    // box), else the box "Programmfehler". Returns when the box is closed.
    void ShowMessage(const QString& type, const QString& message);
    // Puts the text on the clipboard, every "|" a line break; 1.
    int Copy(const QString& text);

    // The code tables: "1" when the request opened (closed) the table, "0" when it was open
    // (closed) already or cannot be opened.
    QString OpenArcInfoDB();
    QString OpenStadtbauDB();
    QString OpenWSLCDB();
    QString CloseArcInfoDB();
    QString CloseStadtbauDB();
    QString CloseWSLCDB();
    // The catalogue's object code of an outside code; "" when there is none.
    QString CodeArcInfoToTsr(const QString& code);
    QString CodeStadtbauToTsr(const QString& code);
    QString CodeWSLCToTsr(const QString& code);
    QString GetWSLCDescription(const QString& code);
    QString GetWSLCSpecify(const QString& code);
    // A field of the WSLC record of a code, looked up by its name; "" when either is unknown.
    QString GetWSLCField(const QString& fieldName, const QString& code);

    // Attaches to or starts the point import "mxpoints.application" when "IMPPOINT.EXE" lies in
    // the work directory: 1 when that succeeded, else 0; without the file an error box and 0.
    int IMPORTPOINTSFROMDB();

    // The open code table of each system (nullptr when closed).
    maker::CODETABLE* arcInfoTable() const { return m_tables[0].get(); }
    maker::CODETABLE* stadtbauTable() const { return m_tables[1].get(); }
    maker::CODETABLE* wslcTable() const { return m_tables[2].get(); }

private:
    enum System { ArcInfo = 0, Stadtbau = 1, Wslc = 2 };
    QString openTable(System system);
    QString closeTable(System system);
    maker::CODETABLE* table(System system);
    QString codeField(System system, const QString& code, const QString& field);

    TSRZELVI& m_app;
    std::unique_ptr<maker::CODETABLE> m_tables[3];
};

// The application object as clients see it: its properties (APPLICATION, PARENT,
// APPLICATIONWINDOW, DEFAULTFILEPATH, DEFAULTVALUEDEFINITION, FULLNAME, FULLNAMEDIRECTORY,
// INTERACTIVE, NAME, VISIBLE, WORKINGDIRECTORY, LFLBILOPEN), QUIT and the methods above.
// Construction, START, the registration members and the component stay internal. Text
// arguments must be texts; anything else is a type mismatch naming the member.
automation::DispatchPtr makeApplicationDispatch(TSRZELVI& application, TSRZELVICOMPONENT& component);
// The main window as clients see it: ACTIVEDOCUMENT (the active project window),
// ACTIVEDOCUMENTNAME and AKTIVESPROJEKT, all read-only. Fails as a disconnected object while the
// program has no main window.
automation::DispatchPtr makeWindowDispatch(TSRZELVI& application, TSRZELVICOMPONENT& component);
// An object served to automation clients whose calls are commands of their own, each named
// after its request ("ActiveX-Anfrage NumDB"): what a call meets is told in that name.
automation::DispatchPtr REQUESTNAMED(automation::DispatchPtr object);
// The methods behind an application dispatch (tests).
ACTIVEXENHANCEMENTS* enhancementsOf(const automation::DispatchPtr& applicationDispatch);

// The member names of the two objects, as they are declared.
QStringList APPLICATIONMEMBERS();
QStringList WINDOWMEMBERS();

// The stand-in of the point import "mxpoints.application": an in-process server that records
// each start; once started it counts as running, so later requests attach to it.
void registerPointImportStandIn();
void unregisterPointImportStandIn();
// One "created" per start of the stand-in.
QStringList POINTIMPORTJOURNAL();
void clearPointImportJournal();

} // namespace orbi::shell
