/*
 * Shows the record's topology as three picture buttons with two extra check boxes for areas, and
 * turns clicks on them into field writes. Data runs both ways. On a record change NOTIFY reads the
 * fields and sets the controls without writing, then CHKCONTROLS settles what can be clicked. On a
 * click BUTTONCLICK writes the field, passes the topology to the window's NTOPO and resets MODE.
 * Both paths meet in the button group, whose ids are the numbers stored in the topology field.
 */
#include "catalogue_pages/tab_topologie.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "core_ui/resourceclasses.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>

#include <stdexcept>

namespace orbi::catalogue_pages {

using namespace orbi::ui;
namespace f = catalogue::field;

namespace {

const QString kRdbFlaeche = QStringLiteral("RDBFLAECHE");
const QString kRdbLinie = QStringLiteral("RDBLINIE");
const QString kRdbPunkt = QStringLiteral("RDBPUNKT");
const QString kChkSymb = QStringLiteral("CHKSYMB");
const QString kChkInsel = QStringLiteral("CHKINSEL");

// An invalid value counts as unchecked, and so does a text of "0", "false" or nothing, by the
// rules of QVariant::toBool.
bool isChecked(const QVariant& v) { return v.isValid() && v.toBool(); }

// Writes a field of the current record; a write the table refuses goes to the error handler.
void protectedWrite(core::DataServer* server, const QString& field, const QVariant& value)
{
    if (!server)
        return;
    try {
        server->fieldPut(field, value);
    } catch (const std::exception& e) {
        OVERROR(e);
    } catch (...) {
        // Something thrown that is no std::exception is wrapped in one, because OVERROR takes no
        // other type.
        OVERROR(std::runtime_error("field write failed"));
    }
}

void setEnabledIfNeeded(QWidget* w, bool on)
{
    if (w && w->isEnabled() != on)
        w->setEnabled(on);
}

} // namespace

void OVERROR(const std::exception& error) { Q_UNUSED(error); }

// ---- WDTAOBJVERWART_VO --------------------------------------------------------------------------

const DialogResource& WDTAOBJVERWART_VO::resource()
{
    // Built on the first call and kept for the life of the program, so the pointer the constructor
    // hands to the base class stays valid.
    static const DialogResource d = [] {
        DialogResource r;
        r.name = QStringLiteral("wdtaObjVerwArt_VO");
        r.caption = QStringLiteral("MyDataWindow Caption");
        r.w = 398;
        r.h = 173;
        r.fontFamily = QStringLiteral("MS Shell Dlg");
        // The captions contain umlauts, so their bytes have to be read as UTF-8.
        const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
        // The frame comes first so that it lies beneath the buttons it holds.
        r.controls = {
            {103, ControlKind::GroupBox, s("FLAECHE"), s("Festsetzungstyp"), 5, 3, 388, 166},
            {100, ControlKind::RadioButton, kRdbFlaeche, s("flächenhaft"), 75, 14, 55, 40},
            {101, ControlKind::RadioButton, kRdbLinie, s("linear"), 75, 62, 55, 40},
            {102, ControlKind::RadioButton, kRdbPunkt, s("punktförmig"), 75, 110, 55, 40},
            {104, ControlKind::StaticText, s("FTFLAECHE"), s("flächenhaft"), 12, 28, 60, 10},
            {105, ControlKind::StaticText, s("FTLINEAR"), s("linear"), 12, 76, 60, 10},
            {106, ControlKind::StaticText, s("FTPUNKT"), s("punktförmig"), 12, 124, 60, 10},
            {107, ControlKind::StaticText, s("FTFLINFO"),
             s("alle Festsetzungen, die durch eine geschlossene Kontur definiert werden, z.B. Wohngebiete, "
               "Grünflächen etc."),
             138, 16, 250, 20},
            {108, ControlKind::StaticText, s("FTLIINFO"),
             s("alle Festsetzungen, die keine geschlossenen Konturen erfordern, z.B. Baulinien, Baugrenzen etc."),
             138, 64, 250, 20},
            {109, ControlKind::StaticText, s("FTPUINFO"),
             s("Festsetzungen, die an einem bestimmten Punkt getroffen werden, z.B. Bäume"), 138, 112, 250, 20},
            {110, ControlKind::CheckBox, kChkSymb, s("Symbol zusätzlich einfügen"), 138, 40, 120, 10},
            {111, ControlKind::CheckBox, kChkInsel, s("Inseln erkennen"), 262, 40, 120, 10},
        };
        return r;
    }();
    return d;
}

WDTAOBJVERWART_VO::WDTAOBJVERWART_VO(QWidget* owner, int controlId)
    : OBJVERWPAGE(owner, controlId, &resource())
{
    setWindowTitle(QStringLiteral("MyDataWindow Caption"));
    // The look-up goes by resource name: an entry renamed in the table above has to be renamed in
    // the constants too, as the code from here on uses both pointers untested.
    m_chkSymb = control<QCheckBox>(kChkSymb);
    m_chkInsel = control<QCheckBox>(kChkInsel);
    m_chkInsel->setToolTip(
        QStringLiteral("Ermöglicht die automatische Erkennung von innenliegenden Orbiplan-Flächen als Insel"));

    // The three topologies look like push buttons showing their picture; the caption stays the
    // button's accessible label.
    const struct {
        const QString& name;
        QIcon picture;
    } pictures[] = {
        {kRdbFlaeche, QIcon(core::loadBitmapResource(QStringLiteral("BMPOVFLAECHE1"), QSize(48, 48)))},
        {kRdbLinie, QIcon(core::loadBitmapResource(QStringLiteral("BMPOBJVERWLINIE"), QSize(48, 48)))},
        {kRdbPunkt, core::loadIconResource(QStringLiteral("ICOOBJVERWPUNKT"))},
    };
    m_group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* b = control<QRadioButton>(pictures[i].name);
        // Name and tool tip are copied while the caption is still there; the icon branch below
        // empties it. Without a picture the caption stays visible.
        b->setAccessibleName(b->text());
        b->setToolTip(b->text());
        if (!pictures[i].picture.isNull()) {
            b->setIcon(pictures[i].picture);
            b->setIconSize(QSize(32, 32));
            b->setText(QString());
        }
        // The builder's own group goes; this one carries the topology numbers.
        if (QButtonGroup* old = b->group())
            old->removeButton(b);
        // The array order fixes the stored numbers: RDBFLAECHE gets 1, RDBLINIE 2 and RDBPUNKT 3.
        // Reordering the pictures would change the meaning of the field FLAECHE.
        m_group->addButton(b, i + 1);
    }
    m_group->setExclusive(true);
}

// Gives null for a number without a button, such as 0 or 7; showTopology and setFLAECHE use that
// as their test for a valid topology.
QAbstractButton* WDTAOBJVERWART_VO::topologyButton(int topology) const { return m_group->button(topology); }

void WDTAOBJVERWART_VO::showTopology(int topology)
{
    QAbstractButton* b = topologyButton(topology);
    if (b) {
        // setChecked emits toggled but not clicked, so showing a record does not run BUTTONCLICK
        // and writes nothing back.
        b->setChecked(true);
        return;
    }
    // No topology: an exclusive group cannot clear its choice by itself.
    m_group->setExclusive(false);
    for (QAbstractButton* button : m_group->buttons())
        button->setChecked(false);
    // Exclusive again once the buttons are cleared, or a later click could leave two topologies
    // checked.
    m_group->setExclusive(true);
}

QVariant WDTAOBJVERWART_VO::FLAECHE() const
{
    const int id = m_group->checkedId();
    // checkedId is -1 when no button is checked; callers get 0 for that.
    return id > 0 ? id : 0;
}

// A value of 2 checks the linear button and writes 2. A value of 0, 5 or a text that is no number
// clears the group and leaves the field as it was. The value is remembered and returned as it came
// in, not as the number read from it.
QVariant WDTAOBJVERWART_VO::setFLAECHE(const QVariant& value)
{
    const int topology = value.toInt();
    showTopology(topology);
    if (SERVER() && topologyButton(topology))
        SERVER()->fieldPut(f::FLAECHE, topology);
    m_flaeche = value;
    return value;
}

QVariant WDTAOBJVERWART_VO::CHKSYMB() const { return m_chkSymb->isChecked(); }

// Sets the box only; the field MITSYMB is written by BUTTONCLICK, so NOTIFY can call this while
// loading a record.
QVariant WDTAOBJVERWART_VO::setCHKSYMB(const QVariant& value)
{
    m_chkSymb->setChecked(isChecked(value));
    m_chksymb = value;
    return value;
}

QVariant WDTAOBJVERWART_VO::CHKINSEL() const { return m_chkInsel->isChecked(); }

// Like setCHKSYMB, this leaves its field INSEL_KENN untouched.
QVariant WDTAOBJVERWART_VO::setCHKINSEL(const QVariant& value)
{
    m_chkInsel->setChecked(isChecked(value));
    m_chkinsel = value;
    return value;
}

// ---- WDTAOBJVERWART -----------------------------------------------------------------------------

WDTAOBJVERWART::WDTAOBJVERWART(QWidget* owner, int controlId) : WDTAOBJVERWART_VO(owner, controlId)
{
    setObjectName(QStringLiteral("WDTAOBJVERWART"));
    // The connections use clicked rather than toggled, so only the user's clicks write fields, not
    // the setChecked calls made while a record is shown. BUTTONCLICK tells the controls apart by
    // their object names.
    for (QAbstractButton* b : m_group->buttons())
        connect(b, &QAbstractButton::clicked, this, [this, b] { BUTTONCLICK(b->objectName()); });
    for (QCheckBox* c : {m_chkSymb, m_chkInsel})
        connect(c, &QAbstractButton::clicked, this, [this, c] { BUTTONCLICK(c->objectName()); });
}

void WDTAOBJVERWART::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    switch (code) {
    case kNotifyRecordChange: {
        core::DataServer* server = SERVER();
        if (!server)
            return;
        // Null reads as empty and blanks are cut, so a padded "1 " still counts as 1, while an
        // empty FLAECHE becomes 0 and clears the group.
        const auto text = [server](const QString& field) {
            const QVariant v = server->fieldGet(field);
            return v.isNull() ? QString() : v.toString().trimmed();
        };
        // The group shows the record's topology first, so that the boxes follow the record.
        const int topology = text(f::FLAECHE).toInt();
        showTopology(topology);
        m_flaeche = topology;
        setCHKSYMB(text(f::MITSYMB) == QLatin1String("1"));
        setCHKINSEL(text(f::INSEL_KENN) == QLatin1String("1"));
        const bool area = topology == catalogue::TopologyArea && FLAECHE().toInt() == catalogue::TopologyArea;
        setEnabledIfNeeded(m_chkSymb, area);
        setEnabledIfNeeded(m_chkInsel, area);
        // Has the last word over the two lines above, because it also asks the window whether a
        // topology is set at all.
        CHKCONTROLS();
        break;
    }
    case kNotifyCheckControls:
    case kNotifySibling:
        CHKCONTROLS();
        break;
    default:
        break;
    }
}

// Two sources decide: the window's NTOPO whether the page is usable, the group whether the two
// boxes are. A page without an owner window is treated as usable.
void WDTAOBJVERWART::CHKCONTROLS()
{
    const WDTAOBJVERW* owner = OBJVERW();
    if (owner && owner->NTOPO() == kNoTopology) {
        DISABLECONTROLS();
        return;
    }
    ENABLECONTROLS();
    // The box rule follows ENABLECONTROLS so that a line or point object ends with both boxes
    // disabled.
    const bool area = FLAECHE().toInt() == catalogue::TopologyArea;
    setEnabledIfNeeded(m_chkSymb, area);
    setEnabledIfNeeded(m_chkInsel, area);
}

void WDTAOBJVERWART::BUTTONCLICK(const QString& control)
{
    WDTAOBJVERW* owner = OBJVERW();
    core::DataServer* server = SERVER();
    const QString name = control.toUpper();
    // Stays 0 for the check boxes and for unknown names; an unknown name then matches no branch
    // below and changes nothing.
    int topology = 0;
    if (name == kRdbFlaeche)
        topology = catalogue::TopologyArea;
    else if (name == kRdbLinie)
        topology = catalogue::TopologyLine;
    else if (name == kRdbPunkt)
        topology = catalogue::TopologyPoint;
    // The group writes the chosen number first, as a bound group would.
    if (topology && server)
        server->fieldPut(f::FLAECHE, topology);

    if (name == kChkSymb) {
        // The box has already switched when clicked arrives, so this is the new state. Checking it
        // stores "1" and sets LNOSYMBOL to false.
        const bool on = m_chkSymb->isChecked();
        if (server)
            server->fieldPut(f::MITSYMB, on ? QStringLiteral("1") : QStringLiteral("0"));
        if (owner) {
            owner->setLNOSYMBOL(!on);
            // The symbol page follows at once, not only at the next tick.
            const auto& tabs = owner->ATABS();
            // Index 3 is the fourth tab, the symbol page. The size and null tests cover a window
            // whose pages are not all there.
            if (tabs.size() >= 4 && tabs.at(3))
                tabs.at(3)->NOTIFY(kNotifySibling);
        }
    } else if (name == kChkInsel) {
        if (server)
            server->fieldPut(f::INSEL_KENN, m_chkInsel->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    } else if (topology == catalogue::TopologyArea) {
        // One box stands for both here, as the rules of this page switch the two together.
        if (!m_chkSymb->isEnabled()) {
            m_chkSymb->setEnabled(true);
            m_chkInsel->setEnabled(true);
        }
        if (owner)
            owner->setNTOPO(topology);
        // Clicking the button that is already chosen comes through here as well and puts MODE back
        // to the area default.
        protectedWrite(server, f::MODE, catalogue::kModeArea);
    } else if (topology) {
        if (owner)
            owner->setNTOPO(topology);
        // The boxes keep their checks and their fields: switching back to an area brings them back.
        setEnabledIfNeeded(m_chkSymb, false);
        setEnabledIfNeeded(m_chkInsel, false);
        // Only line and point reach this branch, so whatever is not a line takes the point
        // default.
        protectedWrite(server, f::MODE, topology == catalogue::TopologyLine ? catalogue::kModeLine : catalogue::kModePoint);
    }
}

} // namespace orbi::catalogue_pages
