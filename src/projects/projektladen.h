#pragma once
// The open-project dialog (module ProjektLaden): a modal dialog captioned "Projekt laden" that
// lists all projects by name, shows the information text of the project the user presses, and
// opens the pressed project on OK or on a double click. While it is open, the main window's
// project-chooser slot NPROJEKTLADEN holds it, so the explorer and open commands bring it to the
// front instead of opening another chooser.
#include "core_ui/mydatawindow.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace orbi::maker {
class MYSERVER;
}
namespace orbi::ui {
class ListView;
}

namespace orbi::shell {

class MYSHELLWINDOW;

class WDLGPROJEKTLADEN_VO : public core::MYDIALOGWINDOW {
    Q_OBJECT
public:
    explicit WDLGPROJEKTLADEN_VO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
    orbi::ui::ListView* LV_PROJEKTE() const;
};

class WDLGPROJEKTLADEN : public WDLGPROJEKTLADEN_VO {
    Q_OBJECT
public:
    explicit WDLGPROJEKTLADEN(QWidget* owner);
    ~WDLGPROJEKTLADEN() override;

    // Runs the dialog modally; a dialog that ended while it was built (no project yet) does not
    // run. Returns the dialog's result.
    Q_INVOKABLE int SHOW();
    Q_INVOKABLE virtual void PB_OK();
    Q_INVOKABLE void PB_ABBRUCH();
    // Rows of the list, -1 for a press on empty space.
    virtual void LISTVIEWMOUSEBUTTONDOWN(int row);
    virtual void LISTVIEWMOUSEBUTTONDOUBLECLICK(int row);

    // The name of the row pressed last (empty until a row is pressed).
    QString clickedProject() const { return m_clicked; }
    bool ended() const { return m_ended; }
    maker::MYSERVER* server() const { return m_server.get(); }

public Q_SLOTS:
    // Escape and the close box end the dialog as "Abbruch" does.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    MYSHELLWINDOW* shell() const;
    // Adds one row per project from the table's current record to its end.
    void addRows();
    // Closes the table, frees the chooser slot and ends the dialog with 0.
    void finish();

    std::unique_ptr<maker::MYSERVER> m_server;
    QString m_clicked;
    bool m_pressed = false;
    bool m_ended = false;

private:
    QWidget* m_owner = nullptr;
    // The chooser that held the slot before (the explorer), which holds it again afterwards.
    QPointer<QWidget> m_previousChooser;
};

} // namespace orbi::shell
