#pragma once
// The zoning-designation window WDTAFESTSETZ: a developer's browse-and-edit window on the
// delivered standard table "OPNT" of the work directory, the generic table window laying out the
// table's fields itself. The main window offers it as "Festsetzungen überarbeiten" only when the
// developer switch is set. "&Elemente anzeigen" has AutoCAD show the current designation's
// elements.
#include "shell/stddatawindow.h"

#include <memory>

class QCloseEvent;

namespace orbi::core {
class ServerSource;
}
namespace orbi::maker {
class MYSERVER;
}

namespace orbi::catalogue_pages {

class WDTAFESTSETZ : public shell::OPDATAWINDOW {
    Q_OBJECT
public:
    // Opens "OPNT" shared with its index "OPNT" (the window's own table).
    explicit WDTAFESTSETZ(QWidget* owner);
    ~WDTAFESTSETZ() override;

    Q_INVOKABLE void PB_ABBRUCH();
    // A new blank record becomes current; one the table could not append is said.
    Q_INVOKABLE void PB_NEU();
    // Commits the current record under its lock, then switches the view; the browse view shows
    // the current data. Edits a refusal or an error kept from the file (told, naming the file)
    // are dropped: the window shows what is stored.
    Q_INVOKABLE void VIEWAS(const QString& viewName) override;
    // The window may close: edits of the current record are committed under its lock. When the
    // lock is refused while edits are pending, the user is told and the window stays open with
    // them; without edits it closes.
    Q_INVOKABLE bool QUERYCLOSE();
    // "&Elemente anzeigen": "(C:OBJZEIG "<OBJ_ID>") " through the AutoCAD command channel, the
    // identifier trimmed and written as an AutoLISP string.
    Q_INVOKABLE void DDEOBJZEIG();

    maker::MYSERVER* table() const { return m_table; }

    // The command text of "&Elemente anzeigen" for an object identifier.
    static QString SHOWCOMMAND(const QString& objectId);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WDTAFESTSETZ(QWidget* owner, std::unique_ptr<core::ServerSource> source);
    // Writes the current record's edits under its lock. False, with the box said, while another
    // workstation holds the record (the edits stay) or when an error ended it; a record deleted
    // elsewhere is said, its edits dropped, and true.
    bool commitCurrent();

    maker::MYSERVER* m_table = nullptr; // kept by the window's server
};

// Registers the window class "WDTAFESTSETZ", which the main window's command 22848 opens.
void REGISTERDESIGNATIONWINDOW();

} // namespace orbi::catalogue_pages
