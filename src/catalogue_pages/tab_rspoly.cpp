/*
 * Builds and runs a catalogue page with a black-and-white half and a colour half that mirror each
 * other control for control. The base class turns the static layout into controls and binds the
 * side buttons to letters; the derived class adds the behaviour. A record change arrives through
 * NOTIFY, which copies the two side fields into the button groups and then lets CHKCONTROLS enable
 * each half from the owner's state. In the other direction, button clicks and a chosen line type
 * are put straight into the server's record. The constructors rely on the layout names, so
 * resource() and the name lists have to change together.
 */
#include "catalogue_pages/tab_rspoly.h"
#include "catalogue_pages/pagevalues.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/pagechoosers.h"
#include "catalogue_pages/wdtaobjverw.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>

namespace orbi::catalogue_pages {

using namespace orbi::ui;
namespace f = catalogue::field;

namespace {

// Key of the dynamic property in which each side button carries its letter; the constructor writes
// it, and the two helpers below hand it on to read or set the choice.
const char* const kSideProperty = "sideValue";

QString groupValue(const QButtonGroup* group) { return checkedValue(group, kSideProperty); }
void showValue(QButtonGroup* group, const QString& value) { showChecked(group, kSideProperty, value); }

} // namespace

// ---- WDTAOBJVERWDARSTRSPOLY_VO ------------------------------------------------------------------

const DialogResource& WDTAOBJVERWDARSTRSPOLY_VO::resource()
{
    // Built on the first call and kept for the life of the program, so the address the constructor
    // hands to the base class stays valid.
    static const DialogResource d = [] {
        DialogResource r;
        r.name = QStringLiteral("wdtaObjVerwDarstRSPoly_VO");
        r.caption = QStringLiteral("MyDataWindow Caption");
        r.w = 398;
        r.h = 172;
        r.fontFamily = QStringLiteral("MS Sans Serif");
        // The literals hold characters such as ß and ß's neighbours outside ASCII, hence the UTF-8
        // conversion. In the table the colour half is the black-and-white half moved right by 197
        // units: the frames start at 5 and 202, the labels at 12 and 209, the offset edits at 120
        // and 317. A control moved in one half needs the same move in the other to keep them
        // aligned. The width fields run against the expected order: RS_PW_2 stands on the left,
        // RS_PW_1 on the right.
        const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
        // The frames come first so that they lie beneath the controls they hold.
        r.controls = {
            {101, ControlKind::GroupBox, s("RBGSW"), s("Schwarz-/Weiß-Fassung"), 5, 4, 192, 164},
            {115, ControlKind::GroupBox, s("RBG_F"), s("Farb-Fassung"), 202, 4, 192, 164},
            {100, ControlKind::CheckBox, s("CHKDUMMY"), s("CheckBox"), 70, 1, 80, 11},
            {102, ControlKind::StaticText, s("FTRSSW"), s("Randsignatur"), 12, 17, 60, 10},
            {103, ControlKind::RadioButton, s("RDBINNENSW"), s("innen"), 76, 16, 40, 10},
            {104, ControlKind::RadioButton, s("RDBAUSSENSW"), s("außen"), 120, 16, 40, 10},
            {105, ControlKind::StaticText, s("FTABSTANDSW"), s("Abstand vom Rand::"), 12, 34, 80, 12},
            {106, ControlKind::Edit, s("RS_VSZ"), QString(), 120, 32, 60, 12},
            {107, ControlKind::StaticText, s("FTLINIESW"), s("LinieSW"), 12, 50, 178, 1, style::Sunken},
            {108, ControlKind::StaticText, s("FTIDEALSW"), s("Ideallänge:"), 12, 58, 80, 12},
            {109, ControlKind::Edit, s("RS_EINH"), QString(), 120, 56, 60, 12},
            {110, ControlKind::StaticText, s("FTLTYPSW"), s("Linientyp:"), 12, 76, 80, 12},
            {111, ControlKind::Edit, s("RSPOLYLT"), QString(), 120, 74, 44, 12},
            {112, ControlKind::PushButton, s("PBLTYPSW"), s("..."), 167, 74, 15, 12},
            {113, ControlKind::StaticText, s("FTLBREITESW"), s("Linienbreite:"), 12, 94, 80, 12},
            {114, ControlKind::Edit, s("RS_PW_2"), QString(), 120, 92, 60, 12},
            {116, ControlKind::StaticText, s("FTRS_F"), s("Randsignatur"), 209, 17, 60, 10},
            {117, ControlKind::RadioButton, s("RDBINNEN_F"), s("innen"), 273, 16, 40, 10},
            {118, ControlKind::RadioButton, s("RDBAUSSEN_F"), s("außen"), 317, 16, 40, 10},
            {119, ControlKind::StaticText, s("FTABSTAND_F"), s("Abstand vom Rand:"), 209, 34, 80, 12},
            {120, ControlKind::Edit, s("RS_VSZ_F"), QString(), 317, 32, 60, 12},
            {121, ControlKind::StaticText, s("FTLINIE_F"), s("Linie_F"), 209, 50, 178, 1, style::Sunken},
            {122, ControlKind::StaticText, s("FTIDEAL_F"), s("Ideallänge:"), 209, 58, 80, 12},
            {123, ControlKind::Edit, s("RS_EINH_F"), QString(), 317, 56, 60, 12},
            {124, ControlKind::StaticText, s("FTLTYP_F"), s("Linientyp:"), 209, 76, 80, 12},
            {125, ControlKind::Edit, s("RSPOLYLT_F"), QString(), 317, 74, 44, 12},
            {126, ControlKind::PushButton, s("PBLTYP_F"), s("..."), 364, 74, 15, 12},
            {127, ControlKind::StaticText, s("FTLBREITE_F"), s("Linienbreite:"), 209, 94, 80, 12},
            {128, ControlKind::Edit, s("RS_PW_1"), QString(), 317, 92, 60, 12},
        };
        return r;
    }();
    return d;
}

// The base class has to be constructed from the layout first, because the body looks the radio
// buttons up by name and uses them directly.
WDTAOBJVERWDARSTRSPOLY_VO::WDTAOBJVERWDARSTRSPOLY_VO(QWidget* owner, int controlId)
    : OBJVERWPAGE(owner, controlId, &resource())
{
    setWindowTitle(QStringLiteral("MyDataWindow Caption"));
    // Takes the group pointer by reference, so one lambda creates and fills both members. The page
    // is the parent of each group and deletes it.
    const auto fill = [this](QButtonGroup*& group, const char* inside, const char* outside) {
        group = new QButtonGroup(this);
        group->setExclusive(true);
        const QList<QPair<const char*, const char*>> buttons{{inside, "I"}, {outside, "A"}};
        for (const auto& [name, value] : buttons) {
            auto* b = control<QRadioButton>(QString::fromLatin1(name));
            b->setProperty(kSideProperty, QString::fromLatin1(value));
            // A button belongs to one group at a time, so it leaves any earlier one before joining
            // this one.
            if (QButtonGroup* old = b->group())
                old->removeButton(b);
            group->addButton(b);
        }
    };
    fill(m_sideSw, "RDBINNENSW", "RDBAUSSENSW");
    fill(m_sideF, "RDBINNEN_F", "RDBAUSSEN_F");
}

QVariant WDTAOBJVERWDARSTRSPOLY_VO::RBGSW() const { return groupValue(m_sideSw); }

QVariant WDTAOBJVERWDARSTRSPOLY_VO::setRBGSW(const QVariant& value)
{
    // Trimming and upper-casing let a stored " i " match the button marked "I". The return value
    // is the argument as passed, not the normalised text.
    showValue(m_sideSw, textOf(value).trimmed().toUpper());
    return value;
}

QVariant WDTAOBJVERWDARSTRSPOLY_VO::RBG_F() const { return groupValue(m_sideF); }

QVariant WDTAOBJVERWDARSTRSPOLY_VO::setRBG_F(const QVariant& value)
{
    showValue(m_sideF, textOf(value).trimmed().toUpper());
    return value;
}

// ---- WDTAOBJVERWDARSTRSPOLY ---------------------------------------------------------------------

QString WDTAOBJVERWDARSTRSPOLY::offsetTip()
{
    return QStringLiteral("positive Werte = Versatz nach außen, negative Werte = Versatz nach innen");
}

// These names switch together in CHKCONTROLS, frame and labels included. Each must exist in
// resource(), since the lookup result is used directly. The list also contains the permanently
// hidden side and line type controls.
const QStringList& WDTAOBJVERWDARSTRSPOLY::blackWhiteGroup()
{
    static const QStringList names{
        QStringLiteral("RBGSW"),     QStringLiteral("FTRSSW"),    QStringLiteral("RDBINNENSW"),
        QStringLiteral("RDBAUSSENSW"), QStringLiteral("FTABSTANDSW"), QStringLiteral("RS_VSZ"),
        QStringLiteral("FTLINIESW"), QStringLiteral("FTIDEALSW"), QStringLiteral("RS_EINH"),
        QStringLiteral("FTLTYPSW"),  QStringLiteral("RSPOLYLT"),  QStringLiteral("PBLTYPSW"),
        QStringLiteral("FTLBREITESW"), QStringLiteral("RS_PW_2")};
    return names;
}

const QStringList& WDTAOBJVERWDARSTRSPOLY::colourGroup()
{
    static const QStringList names{
        QStringLiteral("RBG_F"),     QStringLiteral("FTRS_F"),    QStringLiteral("RDBINNEN_F"),
        QStringLiteral("RDBAUSSEN_F"), QStringLiteral("FTABSTAND_F"), QStringLiteral("RS_VSZ_F"),
        QStringLiteral("FTLINIE_F"), QStringLiteral("FTIDEAL_F"), QStringLiteral("RS_EINH_F"),
        QStringLiteral("FTLTYP_F"),  QStringLiteral("RSPOLYLT_F"), QStringLiteral("PBLTYP_F"),
        QStringLiteral("FTLBREITE_F"), QStringLiteral("RS_PW_1")};
    return names;
}

const QStringList& WDTAOBJVERWDARSTRSPOLY::hiddenControls()
{
    static const QStringList names{QStringLiteral("FTRSSW"),     QStringLiteral("FTRS_F"),
                                   QStringLiteral("RDBINNENSW"), QStringLiteral("RDBINNEN_F"),
                                   QStringLiteral("RDBAUSSENSW"), QStringLiteral("RDBAUSSEN_F"),
                                   QStringLiteral("FTLTYPSW"),   QStringLiteral("FTLTYP_F"),
                                   QStringLiteral("RSPOLYLT"),   QStringLiteral("RSPOLYLT_F"),
                                   QStringLiteral("PBLTYPSW"),   QStringLiteral("PBLTYP_F")};
    return names;
}

// Sets up what the layout cannot express: hidden controls, tool tips and click handling. No record
// is read here; values come with the first record notification.
WDTAOBJVERWDARSTRSPOLY::WDTAOBJVERWDARSTRSPOLY(QWidget* owner, int controlId)
    : WDTAOBJVERWDARSTRSPOLY_VO(owner, controlId)
{
    setObjectName(QStringLiteral("WDTAOBJVERWDARSTRSPOLY"));
    QWidget* dummy = control(QStringLiteral("CHKDUMMY"));
    dummy->setEnabled(false);
    dummy->hide();
    // An explicit hide outlasts the showing of the page, so these controls do not reappear with
    // it.
    for (const QString& name : hiddenControls())
        control(name)->hide();
    // This only sets the starting state: CHKCONTROLS may enable the same controls later, as they
    // are also in the two group lists. What keeps them out of use is being hidden.
    for (const QString& name : hiddenControls())
        control(name)->setEnabled(false);
    for (const char* name : {"RS_VSZ", "RS_VSZ_F"})
        control(QString::fromLatin1(name))->setToolTip(offsetTip());
    // The signal is clicked rather than toggled because setChecked does not emit clicked; a
    // programmatic change of the buttons therefore does not come back as a write to the record.
    for (QButtonGroup* g : {m_sideSw, m_sideF})
        for (QAbstractButton* b : g->buttons())
            connect(b, &QAbstractButton::clicked, this, [this, b] { BUTTONCLICK(b->objectName()); });
}

void WDTAOBJVERWDARSTRSPOLY::showEvent(QShowEvent* event)
{
    WDTAOBJVERWDARSTRSPOLY_VO::showEvent(event);
    // A disabled widget does not accept the focus, so with the black-and-white half off this call
    // leaves the focus where it was.
    if (QWidget* first = control(f::RS_VSZ))
        first->setFocus();
}

void WDTAOBJVERWDARSTRSPOLY::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    switch (code) {
    case kNotifyRecordChange:
        // Without a server the buttons keep their last state, but the enabling below still runs.
        if (core::DataServer* server = SERVER()) {
            setRBGSW(server->fieldGet(f::RSPOLYRI));
            setRBG_F(server->fieldGet(f::RSPOLYRI_F));
        }
        CHKCONTROLS();
        break;
    case kNotifyCheckControls:
        CHKCONTROLS();
        break;
    default:
        break;
    }
}

void WDTAOBJVERWDARSTRSPOLY::CHKCONTROLS()
{
    const WDTAOBJVERW* owner = OBJVERW();
    // A missing owner counts as no topology, so the early return also guarantees that owner is not
    // null in the loops below.
    const int topo = owner ? owner->NTOPO() : kNoTopology;
    if (topo == kNoTopology) {
        DISABLECONTROLS();
        return;
    }
    // Both halves need an area, and each then follows its own flag. For an area with LSWPS() true
    // and LFARBPS() false, the 14 black-and-white controls are enabled and the 14 colour ones
    // disabled; for any other topology both sets go off.
    const bool area = topo == catalogue::TopologyArea;
    for (const QString& name : blackWhiteGroup())
        control(name)->setEnabled(area && owner->LSWPS());
    for (const QString& name : colourGroup())
        control(name)->setEnabled(area && owner->LFARBPS());
}

// The parameter hides the inherited control() lookup inside this method.
void WDTAOBJVERWDARSTRSPOLY::BUTTONCLICK(const QString& control)
{
    core::DataServer* server = SERVER();
    if (!server)
        return;
    // Upper-casing makes the comparison independent of case: "rdbinnensw" puts "I" into RSPOLYRI.
    // A name that matches none of the four buttons changes nothing.
    const QString name = control.toUpper();
    if (name == QLatin1String("RDBINNENSW"))
        server->fieldPut(f::RSPOLYRI, QStringLiteral("I"));
    else if (name == QLatin1String("RDBAUSSENSW"))
        server->fieldPut(f::RSPOLYRI, QStringLiteral("A"));
    else if (name == QLatin1String("RDBINNEN_F"))
        server->fieldPut(f::RSPOLYRI_F, QStringLiteral("I"));
    else if (name == QLatin1String("RDBAUSSEN_F"))
        server->fieldPut(f::RSPOLYRI_F, QStringLiteral("A"));
}

// Shared by both line type buttons; field serves as the name of the edit control and of the record
// field, so the two must stay identical.
void WDTAOBJVERWDARSTRSPOLY::chooseLineType(const QString& field)
{
    const std::optional<QString> chosen = LINETYPECHOICE(this, OBJVERW() ? OBJVERW()->LINETYPES() : QStringList());
    // An empty optional means no choice was made and leaves edit and record untouched, whereas a
    // chosen empty string would be written.
    if (!chosen)
        return;
    if (auto* e = control<QLineEdit>(field))
        e->setText(*chosen);
    // QLineEdit::setText emits neither textEdited nor editingFinished, so the record gets the
    // value by an explicit put, even if no edit was found.
    if (SERVER())
        SERVER()->fieldPut(field, *chosen);
}

void WDTAOBJVERWDARSTRSPOLY::PBLTYPSW() { chooseLineType(f::RSPOLYLT); }

void WDTAOBJVERWDARSTRSPOLY::PBLTYP_F() { chooseLineType(f::RSPOLYLT_F); }

} // namespace orbi::catalogue_pages
