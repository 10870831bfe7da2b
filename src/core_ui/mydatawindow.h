#pragma once
// The data windows of the program.
//
// `DATAWINDOW` is the window library's data window: a form built from a dialog resource on one
// table server, with a browse view of all records, the record moves and the view switch that
// menus reach by event name. `MYDATAWINDOW` is the base of every data window of the system and
// adds the record commands (view switch and save with a commit first, new, delete after a
// question, copy) and the operations on all child controls at once. `MYDIALOGWINDOW` is the
// maker's dialog base (owner, resource, modal flag).
#include "core/serversource.h"

#include "platform/ui/dialogbase.h"
#include "platform/ui/formwindow.h"

#include <QPointer>

#include <memory>

namespace orbi::core {

class DATAWINDOW : public orbi::ui::FormWindow {
    Q_OBJECT
public:
    // A window on `owner` (its Qt parent until it is put into an MDI area), built from the
    // resource when one is given, on the server when one is given (not owned).
    explicit DATAWINDOW(QWidget* owner = nullptr, const orbi::ui::DialogResource* resource = nullptr,
                        DataServer* server = nullptr);
    ~DATAWINDOW() override;

    // Attaches a table server; the controls named like its fields show the current record. A
    // server handed over as a pointer stays its caller's (nullptr detaches); one handed over as a
    // unique_ptr is the window's and goes with the window or with the next server.
    void setServer(DataServer* server);
    void setServer(std::unique_ptr<DataServer> server);
    DataServer* SERVER() const { return m_server; }
    // The window that created this one (kept when the window moves into an MDI area).
    QWidget* OWNER() const { return m_owner; }

    // View switch: "BROWSEVIEW" (all records in a table) or "FORMVIEW" (the record's controls).
    Q_INVOKABLE virtual void VIEWAS(const QString& viewName);
    Q_INVOKABLE void VIEWTABLE();
    Q_INVOKABLE void VIEWFORM();
    // Record moves of the record menu.
    Q_INVOKABLE void GOTOP();
    Q_INVOKABLE void GOBOTTOM();
    Q_INVOKABLE void SKIPNEXT();
    Q_INVOKABLE void SKIPPREVIOUS();
    // Ends the window (its MDI frame with it).
    Q_INVOKABLE void ENDWINDOW();
    // Shows the window: in the MDI area of an owner whose central widget is one, else as a child
    // of its owner, else on its own. Returns 0.
    Q_INVOKABLE int SHOW(int showState = 0);
    Q_INVOKABLE void CENTER() { center(); }

    // The widget that stands for the window on screen: its MDI frame when it has one.
    QWidget* frame() const;

protected:
    // Where the browse view stands (the whole window unless a subclass keeps room for a menu).
    virtual QRect browseRect() const { return rect(); }
    void resizeEvent(QResizeEvent* event) override;
    void placeBrowser();

private:
    QPointer<QWidget> m_owner;
    DataServer* m_server = nullptr;
    std::unique_ptr<DataServer> m_ownedServer;
};

class MYDATAWINDOW : public DATAWINDOW {
    Q_OBJECT
public:
    // Without a server the window works on the server of the nearest data window it belongs to
    // (a tab page on its window's table).
    explicit MYDATAWINDOW(QWidget* owner = nullptr, const orbi::ui::DialogResource* resource = nullptr,
                          DataServer* server = nullptr);

    // Commits the current record (a refused lock or a record deleted elsewhere is reported and
    // nothing is committed; edits not written go), then switches the view.
    Q_INVOKABLE void VIEWAS(const QString& viewName) override;
    // Commits the current record, then has the server save it; after a refusal nothing more is
    // tried (the box said that nothing was saved).
    Q_INVOKABLE void SAVERECORD();
    // A new blank record becomes current.
    Q_INVOKABLE void DS_NEU();
    // Asks, then marks the current record deleted.
    Q_INVOKABLE void DS_DELETE();
    // Appends an exact copy of the current record and makes it current.
    Q_INVOKABLE void DS_COPY();
    // All child controls at once; hidden controls stay hidden.
    Q_INVOKABLE void ENABLECONTROLS();
    Q_INVOKABLE void DISABLECONTROLS();
    Q_INVOKABLE bool ALLCONTROLSDISABLED() const;

    // The most fields DS_COPY copies: the count is held in 8 bits.
    static constexpr int kMaxCopyFields = 255;

private:
    // How the commit of the current record went: written; refused (another workstation holds
    // its lock: the box said so, nothing is written, the edits are kept); the record deleted
    // elsewhere (said; the edits went and the window shows it as stored); ended by an error (the
    // error's box said why).
    enum class Committed { Yes, Refused, Gone, Ended };
    // Locks, commits and unlocks the current record.
    [[nodiscard]] Committed commitRecord();
};

class MYDIALOGWINDOW : public orbi::ui::DialogBase {
    Q_OBJECT
public:
    MYDIALOGWINDOW(QWidget* owner, const orbi::ui::DialogResource& resource, bool modal = true);
    explicit MYDIALOGWINDOW(QWidget* owner = nullptr, bool modal = true);
};

} // namespace orbi::core
