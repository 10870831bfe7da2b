/*
 * Turns notifications of the table and the window into calls of the virtual hooks LOADRECORD and
 * CHKCONTROLS, which a page overrides. The constructor connects the base window's signal to
 * NOTIFY; USE and __UNLINK set and clear the server.
 */
#include "catalogue_pages/objverwpage.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/wdtaobjverw.h"

namespace orbi::catalogue_pages {

using namespace orbi::ui;

// ---- OBJVERWPAGE --------------------------------------------------------------------------------

OBJVERWPAGE::OBJVERWPAGE(QWidget* owner, int controlId, const DialogResource* resource)
    : MYDATAWINDOW(owner, resource, nullptr), m_owner(qobject_cast<WDTAOBJVERW*>(owner))
{
    Q_UNUSED(controlId);
    connect(this, &FormWindow::sourceNotified, this, [this](int code, const QString& field) { NOTIFY(code, field); });
}

void OBJVERWPAGE::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    switch (code) {
    case kNotifyRecordChange:
        // Loading comes first, so that the check works on controls already filled from the new
        // record.
        LOADRECORD();
        CHKCONTROLS();
        break;
    case kNotifyCheckControls:
    case kNotifySibling:
        CHKCONTROLS();
        break;
    default:
        break; // the base data window has handled the table's other notices
    }
}

void OBJVERWPAGE::__UNLINK() { setServer(nullptr); }

void OBJVERWPAGE::USE(core::DataServer* server)
{
    if (SERVER() != server)
        setServer(server);
}

} // namespace orbi::catalogue_pages
