/*
 * Edits how blocks are set along an object's edge, in a black-and-white and a colour half built
 * alike. Each half stores its contour choice in two record fields: BUTTONCLICK writes them, and
 * CHKRADIO reads them back to set the buttons and the minimum spacing. CHKCONTROLS asks the window
 * which halves apply and keeps the answer in m_activeSw and m_activeF; CHKECKCONTROLS combines
 * these with the contour to enable the corner block. The contour must therefore be read before the
 * corner controls are checked. The block buttons write to the edit and the record together.
 */
#include "catalogue_pages/tab_rs.h"
#include "catalogue_pages/pagevalues.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/pagechoosers.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "core_ui/resourceclasses.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace orbi::catalogue_pages {

using namespace orbi::ui;
namespace f = catalogue::field;

namespace {

// Both halves tag their buttons with the same property, so one pair of helpers serves both groups.
const char* const kContourProperty = "contourValue";
// These must equal the value column of the two tables below. They exist only on the page; the
// record holds a closed flag and a corner number instead.
const QString kClosed = QStringLiteral("1");
const QString kWithCorner = QStringLiteral("2");
const QString kWithoutCorner = QStringLiteral("3");

// The contour buttons of a half with their value and the pair of fields they write.
struct CONTOURBUTTON {
    const char* name;
    const char* value;
};
// The row order is tied to the picture list in the constructor, which is read with the same index:
// closed, with corner, without corner. BUTTONCLICK also counts on exactly three rows.
const CONTOURBUTTON kContourSw[] = {
    {"RDBKONTURGESCHLOSSENSW", "1"}, {"RDBKONTUROFFENSW", "2"}, {"RDBOHNEECKELEMENTSW", "3"}};
const CONTOURBUTTON kContourF[] = {
    {"RDBKONTURGESCHLOSSENF", "1"}, {"RDBKONTUROFFENF", "2"}, {"RDBOHNEECKELEMENTF", "3"}};

QString groupValue(const QButtonGroup* group) { return checkedValue(group, kContourProperty); }
void showValue(QButtonGroup* group, const QString& value) { showChecked(group, kContourProperty, value); }

} // namespace

// ---- WDTAOBJVERWRS_VO ---------------------------------------------------------------------------

const DialogResource& WDTAOBJVERWRS_VO::resource()
{
    static const DialogResource d = [] {
        DialogResource r;
        r.name = QStringLiteral("wdtaObjVerwRS_VO");
        r.caption = QStringLiteral("MyDataWindow Caption");
        r.w = 398;
        r.h = 172;
        r.fontFamily = QStringLiteral("MS Sans Serif");
        const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
        // The left half starts at x 5 and the right half at x 202, with matching rows at the same
        // height. The edits for blocks are looked up by the record's field constants, so their
        // names here must equal those. The sunken texts of height 1 serve as separator lines.
        r.controls = {
            {100, ControlKind::CheckBox, s("CHKDUMMY"), s("CheckBox"), 70, 1, 80, 11},
            {101, ControlKind::GroupBox, s("RDBSW"), s("Scharz-/Weiß-Fassung"), 5, 4, 192, 163},
            {102, ControlKind::StaticText, s("FTNAMESW"), s("Block:"), 12, 17, 26, 12},
            {103, ControlKind::Edit, s("RS_BLK"), QString(), 38, 16, 133, 12},
            {104, ControlKind::PushButton, s("PBSUCHEDWGSW"), s("..."), 176, 16, 15, 12},
            {105, ControlKind::StaticText, s("FTIDEALSW"), s("Idealabstand zwischen zwei Blöcken:"), 12, 33, 131, 12},
            {106, ControlKind::Edit, s("RS_EINH"), QString(), 144, 31, 27, 12},
            {107, ControlKind::StaticText, s("FTABSTZWISW"), s("Mindestabstand zwischen zwei Blöcken:"), 12, 48, 130, 11},
            {108, ControlKind::Edit, s("RS_MIN"), QString(), 144, 46, 27, 12},
            {109, ControlKind::StaticText, s("FTABSTRANDSW"), s("Abstand vom Rand:"), 12, 63, 73, 12},
            {110, ControlKind::Edit, s("RS_VSZ"), QString(), 144, 61, 27, 12},
            {111, ControlKind::CheckBox, s("CHKDREHSW"), s("in Winkelmitte drehen:"), 12, 155, 158, 11},
            {112, ControlKind::StaticText, s("FTDARSTELLUNGSW"), s("Darstellung"), 12, 76, 53, 12},
            {113, ControlKind::StaticText, s("FTLINIEDARSTELLUNGSW"), s("Darstellung"), 52, 80, 140, 1, style::Sunken},
            {114, ControlKind::StaticText, s("FTGESCHLOSSENSW"), s("geschlossen"), 14, 86, 44, 12},
            {115, ControlKind::StaticText, s("FTMITECKSW"), s("mit Eckelement"), 78, 86, 53, 12},
            {116, ControlKind::StaticText, s("FTOHNEECKSW"), s("ohne Eckelement"), 140, 87, 56, 12},
            {117, ControlKind::RadioButton, s("RDBKONTURGESCHLOSSENSW"), s("geschlossen"), 17, 98, 32, 29, style::Picture},
            {118, ControlKind::RadioButton, s("RDBKONTUROFFENSW"), s("mit Eckelement"), 85, 98, 32, 29, style::Picture},
            {119, ControlKind::RadioButton, s("RDBOHNEECKELEMENTSW"), s("ohne Eckelement"), 149, 98, 32, 29, style::Picture},
            {120, ControlKind::GroupBox, s("RDBF"), s("Farbfassung"), 202, 4, 192, 163},
            {121, ControlKind::StaticText, s("TXTBLOCK"), s("Block:"), 208, 17, 26, 12},
            {122, ControlKind::Edit, s("RS_BLK_F"), QString(), 234, 16, 133, 12},
            {123, ControlKind::PushButton, s("PBSUCHEDWGF"), s("..."), 372, 16, 15, 12},
            {124, ControlKind::StaticText, s("TXTABSTAND"), s("Idealabstand zwischen Blöcken:"), 208, 33, 131, 14},
            {125, ControlKind::Edit, s("RS_EINH_F"), QString(), 340, 31, 27, 12},
            {126, ControlKind::StaticText, s("TXTABSTZWI"), s("Mindestabstand zwischen Blöcken:"), 208, 48, 132, 17},
            {127, ControlKind::Edit, s("RS_MIN_F"), QString(), 340, 46, 27, 12},
            {128, ControlKind::StaticText, s("TXTABSTRAND"), s("Abstand vom Rand:"), 208, 63, 73, 12},
            {129, ControlKind::Edit, s("RS_VSZ_F"), QString(), 340, 61, 27, 12},
            {130, ControlKind::CheckBox, s("CHKDREHF"), s("in Winkelmitte drehen:"), 208, 155, 158, 11},
            {131, ControlKind::StaticText, s("FTDARSTELLUNG"), s("Darstellung"), 208, 76, 53, 12},
            {132, ControlKind::StaticText, s("FTLINIEDARSTELLUNG"), s("Darstellung"), 248, 80, 140, 1, style::Sunken},
            {133, ControlKind::StaticText, s("FTGESCHLOSSEN"), s("geschlossen"), 208, 86, 44, 12},
            {134, ControlKind::StaticText, s("FTMITECK"), s("mit Eckelement"), 272, 86, 53, 12},
            {135, ControlKind::StaticText, s("FTOHNEECK"), s("ohne Eckelement"), 337, 86, 56, 12},
            {136, ControlKind::RadioButton, s("RDBKONTURGESCHLOSSENF"), s("geschlossen"), 212, 98, 32, 29, style::Picture},
            {137, ControlKind::RadioButton, s("RDBKONTUROFFENF"), s("mit Eckelement"), 281, 98, 32, 29, style::Picture},
            {138, ControlKind::RadioButton, s("RDBOHNEECKELEMENTF"), s("ohne Eckelement"), 346, 98, 32, 29, style::Picture},
            {139, ControlKind::StaticText, s("FTECKBLOCKSW"), s("Block:"), 12, 143, 26, 12},
            {140, ControlKind::Edit, s("RS_EBLK_SW"), QString(), 38, 141, 116, 12},
            {141, ControlKind::PushButton, s("PBSUCHEEBLKSW"), s("..."), 176, 141, 15, 12},
            {142, ControlKind::StaticText, s("FTDARSTELLUNGECKELEMENTSW"), s("Eckelement"), 12, 131, 53, 9},
            {143, ControlKind::StaticText, s("FTDARSTELLUNGECKELEMENTF"), s("Eckelement"), 208, 131, 53, 9},
            {144, ControlKind::PushButton, s("PBSUCHEEBLKF"), s("..."), 372, 141, 15, 12},
            {145, ControlKind::Edit, s("RS_EBLK_F"), QString(), 234, 141, 116, 12},
            {146, ControlKind::StaticText, s("FTECKBLOCKF"), s("Block:"), 208, 143, 26, 12},
            {147, ControlKind::PushButton, s("PBNEHMEEBLKSW"), QString(), 158, 141, 15, 12},
            {148, ControlKind::PushButton, s("PBNEHMEEBLKF"), QString(), 354, 141, 15, 12},
        };
        return r;
    }();
    return d;
}

WDTAOBJVERWRS_VO::WDTAOBJVERWRS_VO(QWidget* owner, int controlId) : OBJVERWPAGE(owner, controlId, &resource())
{
    setWindowTitle(QStringLiteral("MyDataWindow Caption"));
    const char* const pictures[] = {"BMPOVSYMGESCHL", "BMPOVSYMOFFECK", "BMPOVSYMOFFOHNEECK"};
    // Fills one half's group. The table row, the picture and the button id all follow from i, so
    // the id equals the stored value: i = 1 is "with corner", id 2, value "2".
    const auto fill = [&](QButtonGroup*& group, const CONTOURBUTTON* buttons) {
        group = new QButtonGroup(this);
        group->setExclusive(true);
        for (int i = 0; i < 3; ++i) {
            auto* b = control<QRadioButton>(QString::fromLatin1(buttons[i].name));
            b->setProperty(kContourProperty, QString::fromLatin1(buttons[i].value));
            // A push-like button showing its picture; the caption stays its accessible label.
            b->setAccessibleName(b->text());
            // Taken before the caption is cleared below; afterwards text() would be empty.
            b->setToolTip(b->text());
            const QPixmap picture = core::loadBitmapResource(QString::fromLatin1(pictures[i]), QSize(32, 32));
            // If the picture cannot be loaded the caption stays, so the button can still be told
            // from its neighbours.
            if (!picture.isNull()) {
                b->setIcon(QIcon(picture));
                b->setIconSize(QSize(28, 28));
                b->setText(QString());
            }
            // Leaves any group the layout assigned, so that the three buttons exclude one another
            // within this group alone.
            if (QButtonGroup* old = b->group())
                old->removeButton(b);
            group->addButton(b, i + 1);
        }
    };
    fill(m_contourSw, kContourSw);
    fill(m_contourF, kContourF);
    m_turnSw = control<QCheckBox>(QStringLiteral("CHKDREHSW"));
    m_turnF = control<QCheckBox>(QStringLiteral("CHKDREHF"));
    // The boxes carry their text on the left.
    m_turnSw->setLayoutDirection(Qt::RightToLeft);
    m_turnF->setLayoutDirection(Qt::RightToLeft);
    for (const char* name : {"PBNEHMEEBLKSW", "PBNEHMEEBLKF"}) {
        auto* b = control<QPushButton>(QString::fromLatin1(name));
        b->setIcon(QIcon(core::BMPARROWDOWN()));
        b->setToolTip(QStringLiteral("Block von Randsignatur übernehmen"));
    }
    // The sign of the offset carries meaning that the caption does not mention, hence the tip.
    // offsetTip is static, so it can be called before the derived part of the page exists.
    for (const char* name : {"RS_VSZ", "RS_VSZ_F"})
        control(QString::fromLatin1(name))->setToolTip(WDTAOBJVERWRS::offsetTip());
}

QVariant WDTAOBJVERWRS_VO::RDBSW() const { return groupValue(m_contourSw); }

// An empty value stands for "no contour"; CHKRADIO passes it when the record's fields fit none of
// the three cases. The record itself is not touched here.
QVariant WDTAOBJVERWRS_VO::setRDBSW(const QVariant& value)
{
    showValue(m_contourSw, textOf(value));
    return value;
}

QVariant WDTAOBJVERWRS_VO::RDBF() const { return groupValue(m_contourF); }

QVariant WDTAOBJVERWRS_VO::setRDBF(const QVariant& value)
{
    showValue(m_contourF, textOf(value));
    return value;
}

QVariant WDTAOBJVERWRS_VO::CHKDREHSW() const { return m_turnSw->isChecked(); }

QVariant WDTAOBJVERWRS_VO::setCHKDREHSW(const QVariant& value)
{
    // A text variant converts to true unless it is empty, "0" or "false", so even "F" would tick
    // the box. Callers compare the record's text first and pass a real bool.
    m_turnSw->setChecked(value.toBool());
    return value;
}

QVariant WDTAOBJVERWRS_VO::CHKDREHF() const { return m_turnF->isChecked(); }

QVariant WDTAOBJVERWRS_VO::setCHKDREHF(const QVariant& value)
{
    m_turnF->setChecked(value.toBool());
    return value;
}

// ---- WDTAOBJVERWRS ------------------------------------------------------------------------------

QString WDTAOBJVERWRS::offsetTip()
{
    return QStringLiteral("positive Werte = Versatz nach innen, negative Werte = Versatz nach außen");
}

// The controls that follow the half as a whole. Minimum spacing and corner controls are left out
// because they also depend on the contour.
const QStringList& WDTAOBJVERWRS::mainSet(bool blackWhite)
{
    static const QStringList sw = names({"RDBSW", "FTNAMESW", "RS_BLK", "PBSUCHEDWGSW", "FTIDEALSW", "RS_EINH",
                                         "FTABSTRANDSW", "RS_VSZ", "FTDARSTELLUNGSW", "FTLINIEDARSTELLUNGSW",
                                         "FTGESCHLOSSENSW", "FTMITECKSW", "FTOHNEECKSW", "RDBKONTURGESCHLOSSENSW",
                                         "RDBKONTUROFFENSW", "RDBOHNEECKELEMENTSW"});
    static const QStringList colour = names({"RDBF", "TXTBLOCK", "RS_BLK_F", "PBSUCHEDWGF", "TXTABSTAND", "RS_EINH_F",
                                             "TXTABSTRAND", "RS_VSZ_F", "FTDARSTELLUNG", "FTLINIEDARSTELLUNG",
                                             "FTGESCHLOSSEN", "FTMITECK", "FTOHNEECK", "RDBKONTURGESCHLOSSENF",
                                             "RDBKONTUROFFENF", "RDBOHNEECKELEMENTF"});
    return blackWhite ? sw : colour;
}

const QStringList& WDTAOBJVERWRS::minimumSet(bool blackWhite)
{
    // Usable only with a closed contour: CHKRADIO switches this set on, and CHKCONTROLS can only
    // switch it off.
    static const QStringList sw = names({"FTABSTZWISW", "RS_MIN"});
    static const QStringList colour = names({"TXTABSTZWI", "RS_MIN_F"});
    return blackWhite ? sw : colour;
}

const QStringList& WDTAOBJVERWRS::cornerSet(bool blackWhite)
{
    // Usable only with the contour "with corner". The turn box belongs here because it concerns
    // the corner element.
    static const QStringList sw =
        names({"FTDARSTELLUNGECKELEMENTSW", "FTECKBLOCKSW", "RS_EBLK_SW", "PBNEHMEEBLKSW", "PBSUCHEEBLKSW", "CHKDREHSW"});
    static const QStringList colour =
        names({"FTDARSTELLUNGECKELEMENTF", "FTECKBLOCKF", "RS_EBLK_F", "PBNEHMEEBLKF", "PBSUCHEEBLKF", "CHKDREHF"});
    return blackWhite ? sw : colour;
}

WDTAOBJVERWRS::WDTAOBJVERWRS(QWidget* owner, int controlId) : WDTAOBJVERWRS_VO(owner, controlId)
{
    setObjectName(QStringLiteral("WDTAOBJVERWRS"));
    QWidget* dummy = control(QStringLiteral("CHKDUMMY"));
    dummy->setEnabled(false);
    dummy->hide();
    // clicked is not emitted by setChecked, so CHKRADIO and NOTIFY can set the buttons without
    // writing to the record.
    for (QButtonGroup* g : {m_contourSw, m_contourF})
        for (QAbstractButton* b : g->buttons())
            connect(b, &QAbstractButton::clicked, this, [this, b] { BUTTONCLICK(b->objectName()); });
    for (QCheckBox* c : {m_turnSw, m_turnF})
        connect(c, &QAbstractButton::clicked, this, [this, c] { BUTTONCLICK(c->objectName()); });
    // Reads the contour first, as CHKECKCONTROLS looks at the checked buttons. Without a server
    // CHKRADIO returns and leaves them as they are.
    CHKRADIO();
    CHKECKCONTROLS();
}

void WDTAOBJVERWRS::showEvent(QShowEvent* event)
{
    WDTAOBJVERWRS_VO::showEvent(event);
    // Puts the cursor in the black-and-white block field each time the page appears, after the
    // base has handled the event.
    if (QWidget* first = control(f::RS_BLK))
        first->setFocus();
}

void WDTAOBJVERWRS::switchControls(const QStringList& list, bool on)
{
    for (const QString& name : list)
        if (QWidget* w = control(name))
            w->setEnabled(on);
}

void WDTAOBJVERWRS::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    switch (code) {
    case kNotifyRecordChange:
        // Comes before CHKCONTROLS because the corner controls enabled there depend on the contour
        // shown for the new record.
        CHKRADIO();
        if (core::DataServer* server = SERVER()) {
            // Only "T" ticks the box; blank or any other text clears it, so nothing stays from the
            // record before.
            setCHKDREHSW(textOf(server->fieldGet(f::RSECKDREH)).trimmed() == QLatin1String("T"));
            setCHKDREHF(textOf(server->fieldGet(f::RSECKDREHF)).trimmed() == QLatin1String("T"));
        }
        CHKCONTROLS();
        break;
    case kNotifyCheckControls:
    // The line page sends this after changing LSWRS. The record's contour is not read again, only
    // the enabling is worked out anew.
    case kNotifySibling:
        CHKCONTROLS();
        break;
    default:
        break;
    }
}

bool WDTAOBJVERWRS::halfApplies(bool blackWhite) const
{
    const WDTAOBJVERW* owner = OBJVERW();
    if (!owner)
        return false;
    // An area needs one of three flags of the half, a line needs LSWRS. An area with only LSWUS
    // set activates the black-and-white half; a line with only LFARBRS set activates neither.
    const bool area = owner->NTOPO() == catalogue::TopologyArea;
    if (blackWhite)
        return (area && (owner->LSWRS() || owner->LSWUS() || owner->LSWBS()))
               || (owner->NTOPO() == catalogue::TopologyLine && owner->LSWRS());
    // A linear object never activates the colour half.
    return area && (owner->LFARBRS() || owner->LFARBUS() || owner->LFARBBS());
}

void WDTAOBJVERWRS::CHKCONTROLS()
{
    // Stored before anything is switched, since CHKECKCONTROLS reads the member and not the result
    // of this call.
    m_activeSw = halfApplies(true);
    switchControls(mainSet(true), m_activeSw);
    // An inactive half also loses the controls outside its main set. An active one gets no minimum
    // spacing here, because that depends on the contour and is left to CHKRADIO.
    if (!m_activeSw) {
        switchControls(minimumSet(true), false);
        switchControls({QStringLiteral("CHKDREHSW")}, false);
    }
    CHKECKCONTROLS();

    // The check above still used the previous state of the colour half, so the corner controls are
    // checked again after this update.
    m_activeF = halfApplies(false);
    switchControls(mainSet(false), m_activeF);
    if (!m_activeF) {
        switchControls(minimumSet(false), false);
        switchControls({QStringLiteral("CHKDREHF")}, false);
    }
    CHKECKCONTROLS();
}

void WDTAOBJVERWRS::CHKECKCONTROLS()
{
    // Both conditions are needed: a stored contour "2" must not open the corner block while its
    // half is off.
    switchControls(cornerSet(true), m_activeSw && RDBSW().toString() == kWithCorner);
    switchControls(cornerSet(false), m_activeF && RDBF().toString() == kWithCorner);
}

void WDTAOBJVERWRS::CHKRADIO()
{
    core::DataServer* server = SERVER();
    if (!server)
        return;
    // Works out one half by itself; the two halves can show different contours.
    const auto half = [&](bool blackWhite) {
        const QString closed = textOf(server->fieldGet(blackWhite ? f::RS_ABST0 : f::RS_ABST0_F)).trimmed().toUpper();
        const QVariant cornerValue = server->fieldGet(blackWhite ? f::RSNB1ECKE : f::RSNB1ECKEF);
        // The corner value is compared as a number, so "1" and "1.00" mean the same, while an
        // empty field sets numeric to false and cannot pass for 0.
        bool numeric = false;
        const double corner = cornerValue.toString().trimmed().toDouble(&numeric);
        QString value;
        bool minimum = false;
        if (closed == QLatin1String("T")) {
            // A closed contour wins whatever the corner field holds, and it alone allows a minimum
            // spacing.
            value = kClosed;
            minimum = true;
        } else if (closed == QLatin1String("F") && numeric && corner == 1) {
            // "F" with corner 1 gives "2" and "F" with corner 0 gives "3". "F" with an empty or
            // different corner matches neither, and the value stays empty.
            value = kWithCorner;
        } else if (closed == QLatin1String("F") && numeric && corner == 0) {
            value = kWithoutCorner;
        }
        // Anything else (a new record's empty fields) shows no contour at all: what the record
        // before had chosen is not this record's.
        if (blackWhite)
            setRDBSW(value);
        else
            setRDBF(value);
        // The minimum spacing belongs to a closed contour of a half in use.
        switchControls(minimumSet(blackWhite), minimum && halfApplies(blackWhite));
    };
    half(true);
    half(false);
}

void WDTAOBJVERWRS::BUTTONCLICK(const QString& control)
{
    core::DataServer* server = SERVER();
    const QString name = control.toUpper();
    // Returns true as soon as the name is one of the half's contour buttons, even without a
    // server, so a contour click never reaches the turn boxes.
    const auto contour = [&](const CONTOURBUTTON* buttons, const QString& closedField, const QString& cornerField) {
        for (int i = 0; i < 3; ++i) {
            if (name != QLatin1String(buttons[i].name))
                continue;
            const QString value = QString::fromLatin1(buttons[i].value);
            if (server) {
                // The two fields together encode the choice: "1" stores closed and 0, "2" not
                // closed and 1, "3" not closed and 0. CHKRADIO decodes the same pairs, so change
                // both together.
                server->fieldPut(closedField, catalogue::TFTEXT(value == kClosed));
                server->fieldPut(cornerField, value == kWithCorner ? 1 : 0);
            }
            return true;
        }
        return false;
    };
    // The colour table is tried only if the black-and-white one did not match; the turn boxes come
    // last.
    if (!contour(kContourSw, f::RS_ABST0, f::RSNB1ECKE) && !contour(kContourF, f::RS_ABST0_F, f::RSNB1ECKEF)) {
        // The box has already toggled when clicked arrives, so isChecked is the new state.
        if (name == QLatin1String("CHKDREHSW") && server)
            server->fieldPut(f::RSECKDREH, catalogue::TBLANKTEXT(m_turnSw->isChecked()));
        else if (name == QLatin1String("CHKDREHF") && server)
            server->fieldPut(f::RSECKDREHF, catalogue::TBLANKTEXT(m_turnF->isChecked()));
    }
    // Reads the choice back from the record, so the buttons show what is stored and the minimum
    // spacing follows. It must run before the corner check, which looks at the buttons.
    CHKRADIO();
    CHKECKCONTROLS();
}

// The field name also serves as the name of the edit, so one argument addresses both.
void WDTAOBJVERWRS::chooseBlock(const QString& field)
{
    const QString name = BLOCKCHOICE(this, OBJVERW() ? OBJVERW()->SUPPORTPATH() : QStringList());
    // A blank answer changes neither the edit nor the record.
    if (name.trimmed().isEmpty())
        return;
    if (auto* e = control<QLineEdit>(field))
        e->setText(name);
    // Written explicitly, so storing the name does not depend on a signal from the edit.
    if (SERVER())
        SERVER()->fieldPut(field, name);
}

void WDTAOBJVERWRS::PBSUCHEDWGSW() { chooseBlock(f::RS_BLK); }

void WDTAOBJVERWRS::PBSUCHEDWGF() { chooseBlock(f::RS_BLK_F); }

void WDTAOBJVERWRS::PBSUCHEEBLKSW() { chooseBlock(f::RS_EBLK_SW); }

void WDTAOBJVERWRS::PBSUCHEEBLKF() { chooseBlock(f::RS_EBLK_F); }

// Copies the text as it stands in the edit, not as stored in the record. An empty source clears
// the target in both places.
void WDTAOBJVERWRS::copyBlock(const QString& from, const QString& to)
{
    auto* source = control<QLineEdit>(from);
    const QString text = source ? source->text() : QString();
    if (auto* e = control<QLineEdit>(to))
        e->setText(text);
    if (SERVER())
        SERVER()->fieldPut(to, text);
}

// Takes the edge's own block over as corner block, each half within its own fields.
void WDTAOBJVERWRS::PBNEHMEEBLKSW() { copyBlock(f::RS_BLK, f::RS_EBLK_SW); }

void WDTAOBJVERWRS::PBNEHMEEBLKF() { copyBlock(f::RS_BLK_F, f::RS_EBLK_F); }

} // namespace orbi::catalogue_pages
