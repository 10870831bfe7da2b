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

// ---- OBJVERWPLACEHOLDER -------------------------------------------------------------------------

namespace {

// The field each topic page shows first.
const char* leadingField(int tab)
{
    static const char* const fields[] = {"FLAECHE", "MODE",     "MODE",     "SYMB",    "HPNAME", "RS_BLK",
                                         "RS_VSZP2", "BS_LIN_SW", "RSPOLYLT", "L_S_NAM", "RECHT"};
    return tab >= 1 && tab <= 11 ? fields[tab - 1] : "CODE_NR";
}

const DialogResource& placeholderResource(int tab)
{
    static QHash<int, DialogResource> resources;
    auto it = resources.find(tab);
    if (it == resources.end()) {
        DialogResource d;
        d.name = QStringLiteral("OBJVERWPLACEHOLDER");
        d.w = 400;
        d.h = 175;
        d.fontFamily = QStringLiteral("MS Shell Dlg");
        const QString tip = tab >= 1 && tab <= OBJVERWTABS().size()
                                ? QString::fromUtf8(OBJVERWTABS().at(tab - 1).toolTip)
                                : QString();
        const QString field = QString::fromLatin1(leadingField(tab));
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FT_THEMA"), tip, 10, 10, 380, 10},
            {101, ControlKind::StaticText, QStringLiteral("FT_FELD"), field + QLatin1Char(':'), 10, 28, 60, 10},
            {102, ControlKind::Edit, field, QString(), 75, 26, 200, 12, style::ReadOnly},
        };
        it = resources.insert(tab, d);
    }
    return it.value();
}

} // namespace

OBJVERWPLACEHOLDER::OBJVERWPLACEHOLDER(QWidget* owner, int controlId, int tab)
    : OBJVERWPAGE(owner, controlId, &placeholderResource(tab)), m_tab(tab)
{
    setObjectName(tab >= 1 && tab <= OBJVERWTABS().size() ? QString::fromLatin1(OBJVERWTABS().at(tab - 1).pageClass)
                                                          : QStringLiteral("OBJVERWPLACEHOLDER"));
}

bool OBJVERWPLACEHOLDER::applies() const
{
    const WDTAOBJVERW* w = OBJVERW();
    if (!w)
        return false;
    const int topo = w->NTOPO();
    if (topo == kNoTopology)
        return false;
    const bool area = topo == catalogue::TopologyArea;
    switch (m_tab) {
    case 1: // topology
    case 10: // layers
    case 11: // legend and balance values
        return true;
    case 2: // area representation
        return area;
    case 3: // line representation
        return topo == catalogue::TopologyLine;
    case 4: // symbol
        return topo == catalogue::TopologyPoint || (area && !w->LNOSYMBOL());
    case 5: // hatch
        return area && (w->LSWSCHRAFF() || w->LFARBSCHRAFF());
    case 6: // edge signature
        return (area && (w->LSWRS() || w->LFARBRS() || w->LSWUS() || w->LFARBUS() || w->LSWBS() || w->LFARBBS()))
               || (topo == catalogue::TopologyLine && w->LSWRS());
    case 7: // offset polylines
        return area && (w->LSWPO() || w->LFARBPO() || w->LSWUS() || w->LFARBUS());
    case 8: // wide and narrow representation
        return area && (w->LSWBS() || w->LFARBBS());
    case 9: // edge signature with polyline sections
        return area && (w->LSWPS() || w->LFARBPS());
    default:
        return false;
    }
}

void OBJVERWPLACEHOLDER::CHKCONTROLS()
{
    if (applies())
        ENABLECONTROLS();
    else
        DISABLECONTROLS();
}

} // namespace orbi::catalogue_pages
