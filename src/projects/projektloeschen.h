#pragma once
// The delete-project dialog (module ProjektLoeschen): the open-project dialog captioned
// "Projekt löschen", whose OK deletes the pressed project's record after a question. Only the
// record goes; the project's directories and files stay. An open project is refused, as the
// explorer refuses it.
#include "projects/projektladen.h"

namespace orbi::shell {

class WDLGPROJEKTLOESCHEN : public WDLGPROJEKTLADEN {
    Q_OBJECT
public:
    explicit WDLGPROJEKTLOESCHEN(QWidget* owner);

    Q_INVOKABLE void PB_OK() override;
    void LISTVIEWMOUSEBUTTONDOUBLECLICK(int row) override;
    // Adds a row for every project (the list is not emptied first); the table keeps its position.
    Q_INVOKABLE void BUILDLISTVIEWITEMS();
};

} // namespace orbi::shell
