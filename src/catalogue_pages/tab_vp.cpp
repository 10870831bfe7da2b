/*
 * Lays out two groups of edits, one for the black-and-white and one for the colour version, and
 * switches each group as a whole. No values are read or written here; the code only decides what
 * can be edited. NOTIFY passes the notices it knows to CHKCONTROLS, which takes the topology and
 * the representation flags from the owner window and applies them to the two name lists. Those
 * lists have to agree with the names in the resource.
 */
#include "catalogue_pages/tab_vp.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/wdtaobjverw.h"

#include <QShowEvent>

namespace orbi::catalogue_pages {

using namespace orbi::ui;

// ---- WDTAOBJVERWVP_VO ---------------------------------------------------------------------------

const DialogResource& WDTAOBJVERWVP_VO::resource()
{
    // Built once and then shared by every page of this class; the base class receives its address.
    static const DialogResource d = [] {
        DialogResource r;
        r.name = QStringLiteral("wdtaObjVerwVP_VO");
        r.caption = QStringLiteral("MyDataWindow Caption");
        r.w = 398;
        r.h = 172;
        r.fontFamily = QStringLiteral("MS Sans Serif");
        const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
        r.controls = {
            {100, ControlKind::CheckBox, s("CHKDUMMY"), s("CheckBox"), 70, 1, 80, 11},
            {101, ControlKind::GroupBox, s("GRB5"), s("Schwarz-/Weiß - Fassung"), 5, 4, 192, 60},
            {102, ControlKind::StaticText, s("TXTVERSATZ1"), s("Abstand vom Rand:"), 12, 20, 80, 12},
            {103, ControlKind::Edit, s("RS_VSZP2"), QString(), 120, 18, 60, 12},
            {104, ControlKind::StaticText, s("TXTBREITE1"), s("Polylinienbreite:"), 12, 38, 80, 12},
            {105, ControlKind::Edit, s("RS_PW_2"), QString(), 120, 36, 60, 12},
            {106, ControlKind::GroupBox, s("GRB4"), s("Farbfassung"), 202, 4, 192, 60},
            {107, ControlKind::StaticText, s("TXTVERSATZF"), s("Abstand vom Rand:"), 209, 20, 80, 12},
            {108, ControlKind::Edit, s("RS_VSZP1"), QString(), 317, 18, 60, 12},
            {109, ControlKind::StaticText, s("TXTBREITEF"), s("Polylinienbreite:"), 209, 38, 80, 12},
            {110, ControlKind::Edit, s("RS_PW_1"), QString(), 317, 36, 60, 12},
        };
        return r;
    }();
    return d;
}

WDTAOBJVERWVP_VO::WDTAOBJVERWVP_VO(QWidget* owner, int controlId) : OBJVERWPAGE(owner, controlId, &resource())
{
    setWindowTitle(QStringLiteral("MyDataWindow Caption"));
}

// ---- WDTAOBJVERWVP ------------------------------------------------------------------------------

const QStringList& WDTAOBJVERWVP::blackWhiteGroup()
{
    // Frame and labels are listed with the edits so that the whole group greys out together.
    // CHKCONTROLS uses the result of each look-up untested, so a name here must exist in the
    // resource.
    static const QStringList names{QStringLiteral("GRB5"), QStringLiteral("TXTVERSATZ1"), QStringLiteral("RS_VSZP2"),
                                   QStringLiteral("TXTBREITE1"), QStringLiteral("RS_PW_2")};
    return names;
}

const QStringList& WDTAOBJVERWVP::colourGroup()
{
    static const QStringList names{QStringLiteral("GRB4"), QStringLiteral("TXTVERSATZF"), QStringLiteral("RS_VSZP1"),
                                   QStringLiteral("TXTBREITEF"), QStringLiteral("RS_PW_1")};
    return names;
}

WDTAOBJVERWVP::WDTAOBJVERWVP(QWidget* owner, int controlId) : WDTAOBJVERWVP_VO(owner, controlId)
{
    setObjectName(QStringLiteral("WDTAOBJVERWVP"));
    // The placeholder box is put out of use once. It belongs to neither group, so the loops in
    // CHKCONTROLS do not bring it back.
    QWidget* dummy = control(QStringLiteral("CHKDUMMY"));
    dummy->setEnabled(false);
    dummy->hide();
}

void WDTAOBJVERWVP::showEvent(QShowEvent* event)
{
    WDTAOBJVERWVP_VO::showEvent(event);
    // Runs each time the page is shown, after the base class has handled the event. If the
    // black-and-white group is disabled, Qt ignores the request and the focus stays where it was.
    if (QWidget* first = control(QStringLiteral("RS_VSZP2")))
        first->setFocus();
}

void WDTAOBJVERWVP::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    // The bound edits show the record by themselves; every notice of the protocol re-checks.
    if (code == kNotifyRecordChange || code == kNotifySibling || code == kNotifyCheckControls)
        CHKCONTROLS();
}

void WDTAOBJVERWVP::CHKCONTROLS()
{
    const WDTAOBJVERW* owner = OBJVERW();
    // A page without an owner window counts as having no topology, which disables it.
    const int topo = owner ? owner->NTOPO() : kNoTopology;
    if (topo == kNoTopology)
        DISABLECONTROLS();
    // There is no return after DISABLECONTROLS: without a topology this is false, and the loops
    // below switch both groups off as well.
    const bool area = topo == catalogue::TopologyArea;
    // Either flag is enough, and each version is judged by its own pair. For an area with LSWPO
    // set and the other three flags clear, the five black-and-white controls are enabled and the
    // five colour ones disabled. For a line or point object the flags do not matter and both
    // groups are off.
    const bool blackWhite = area && owner && (owner->LSWPO() || owner->LSWUS());
    const bool colour = area && owner && (owner->LFARBPO() || owner->LFARBUS());
    for (const QString& name : blackWhiteGroup())
        control(name)->setEnabled(blackWhite);
    for (const QString& name : colourGroup())
        control(name)->setEnabled(colour);
}

} // namespace orbi::catalogue_pages
