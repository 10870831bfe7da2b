#pragma once
// The generic window on one table, with the record menu STANDARDSHELLMENU. Its form shows every
// field of the table with its name; the table view shows all records. New, delete and copy of
// the record menu have no handler here (the window library's data window answers closing, the
// moves and the view switch); subclasses such as the zoning-designation window add theirs.
#include "core_ui/mydatawindow.h"

class QScrollArea;

namespace orbi::shell {

class STANDARDSHELLMENU;

class STDDATAWINDOW : public core::DATAWINDOW {
    Q_OBJECT
public:
    // Opens `fileName` (a virtual path) as a table with the table defaults and the read-only flag
    // unless a server is given (then the window uses that one and does not own it). When the
    // table cannot be opened the engine's error goes to the error handler and SERVER() is null.
    STDDATAWINDOW(QWidget* owner, const QString& fileName, bool readOnly = false,
                  core::DataServer* server = nullptr);
    ~STDDATAWINDOW() override;

    QString fileName() const { return m_fileName; }
    STANDARDSHELLMENU* menu() const { return m_menu; }

    Q_INVOKABLE void FILECLOSE();

    // The shell goes: the window no longer reports to it.
    void detachShell() { m_shell = nullptr; }

protected:
    QRect browseRect() const override;

private:
    void buildForm(bool readOnly);

    QPointer<QWidget> m_shell;
    QString m_fileName;
    STANDARDSHELLMENU* m_menu = nullptr;
    QScrollArea* m_scroll = nullptr;
};

// Base of the zoning-designation window; a generic table window without additions.
class OPDATAWINDOW : public STDDATAWINDOW {
    Q_OBJECT
public:
    using STDDATAWINDOW::STDDATAWINDOW;
};

} // namespace orbi::shell
