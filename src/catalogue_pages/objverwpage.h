#pragma once
// The contract between the catalogue window and its eleven tab pages.
//
// Every page is a data window built with two arguments, the catalogue window as owner and the
// control id 0; without a server of its own it attaches itself to its owner's table while it is
// built. The window keeps only the page of the selected tab attached; the others are detached
// and keep what they last showed. Pages hear three notification codes:
//   3     the record changed (from the table while attached, or from the window when its tab
//         was selected): load the controls from the record and re-check them;
//   9999  re-check the controls only (the window's tick, once a second, for every page);
//   -1    a sibling changed the shared page state: re-check the controls;
// every other code goes only to the base data window. A page reads the shared page state through
// its owner (OBJVERW()).
#include "core_ui/mydatawindow.h"

#include <QPointer>
#include <QString>

namespace orbi::catalogue_pages {

class WDTAOBJVERW;

inline constexpr int kNotifyRecordChange = 3;
inline constexpr int kNotifyCheckControls = 9999;
inline constexpr int kNotifySibling = -1;

class OBJVERWPAGE : public core::MYDATAWINDOW {
    Q_OBJECT
public:
    OBJVERWPAGE(QWidget* owner, int controlId, const orbi::ui::DialogResource* resource = nullptr);

    // The catalogue window this page belongs to (nullptr when built elsewhere).
    WDTAOBJVERW* OBJVERW() const { return m_owner; }

    // A notification of the table (3, 1, 2, 10 ...) or of the window and a sibling (3, 9999, -1).
    Q_INVOKABLE virtual void NOTIFY(int code, const QString& description = QString());
    // Enables and disables the page's controls from the owner's shared page state.
    Q_INVOKABLE virtual void CHKCONTROLS() {}
    // Loads what the bound controls do not show by themselves from the current record.
    virtual void LOADRECORD() {}

    // The data window's own detach and attach.
    Q_INVOKABLE void __UNLINK();
    void USE(core::DataServer* server);
    bool attached() const { return SERVER() != nullptr; }

private:
    QPointer<WDTAOBJVERW> m_owner;
};

} // namespace orbi::catalogue_pages
