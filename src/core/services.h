#pragma once
// What the core takes from the parts of the program above it. The core has no windows and knows
// neither the shell nor the project manager; the program fills this table at start (src/app) from
// the subsystems that provide each entry. An entry nobody filled does nothing.
#include "platform/base/service.h"

#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace orbi::core {

// The progress window of long table work (WDLGUPDATEOBJEKTDBS of the window layer): a line of text
// and a bar for the files (or fields), another pair for the records. It does not block.
class UpdateProgress {
public:
    virtual ~UpdateProgress();
    virtual void setANZAHLDATEIEN(std::uint32_t total) = 0;
    virtual void setANZAHLSAETZE(std::uint32_t total) = 0;
    virtual void setDATEI(const QString& text) = 0;
    virtual void setSATZ(const QString& text) = 0;
    virtual void UPDATEBARDATEI(std::uint32_t n) = 0;
    virtual void UPDATEBARSATZ(std::uint32_t n) = 0;
};

struct Services {
    // The main window's status bar (the shell's): table checks and migrations report there.
    std::function<void(const QString& text)> statusText;
    // While the program waits for a lock another workstation holds, told every fraction of a
    // second (the file as the program names it, how long so far), and once when it ended: the
    // main window's status line says so (LOCKWAITTEXT) in the room the window's width gives it.
    // Unset: statusText shows the text.
    std::function<void(const QString& fileName, std::chrono::milliseconds waited, bool ended)> lockWaitText;
    // The drawing-notes table check of CHKZEICHNUNGSDB (the project manager's drawings page).
    std::function<void()> drawingTableCheck;
    // The progress window of the structure migration, shown; null: no window.
    std::function<std::unique_ptr<UpdateProgress>()> updateProgress;
    // The edit-field brushes and font that INITGLOBALS hands to the maker's libraries (they are
    // the window layer's values).
    std::function<void()> publishEditFieldGlobals;
};
Service<Services>& services();

// The start-up checks of the later subsystems, run by the start-up in this order after the
// pending reorganisation; each subsystem installs its own.
struct StartupChecks {
    std::function<void()> CHKDBFESTSETZ;      // zoning designations
    std::function<void()> CHKUPDATEOBJEKTDBS; // object-profile update
    std::function<void()> CHKFLBILINDEX;      // balance schemas
};
Service<StartupChecks>& startupChecks();
// The installed checks by name, in their order (an empty function for one nobody installed).
QList<QPair<QString, std::function<void()>>> STARTUPCHECKLIST();

} // namespace orbi::core
