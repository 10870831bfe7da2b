/*
 * Offers ten two-letter codes per version as radio buttons and keeps the record's MODE, the
 * picture beside the buttons, the owner's flags and the neutral-layer box in step with them. A
 * record change runs from the record to the page: NOTIFY splits MODE, checks the buttons, picks
 * the pictures and ends with CHKCONTROLS. A click runs the other way: BUTTONCLICK reads both
 * groups, sets the flags and writes MODE. A code's place in the code list selects its picture;
 * SHOWBMP only notes that position, and paintEvent does the drawing.
 */
#include "catalogue_pages/tab_flaeche.h"
#include "catalogue_pages/pagevalues.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "core_ui/resourceclasses.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>

namespace orbi::catalogue_pages {

using namespace orbi::ui;
namespace f = catalogue::field;

namespace {

// Dynamic property that ties a radio button to its code. The constructor sets it, and groupCode,
// showCode and BUTTONCLICK read it, so no code is derived from a button's name or group id.
const char* const kCodeProperty = "representationCode";

// The code list: the order of the pictures and of the owner's flags.
const QStringList& representationCodes()
{
    // Positions count from 1: "FL" is 1, "BS" 6, "PS" 9 and "KO" 10. SHOWBMP falls back to the
    // number 9, so a new order has to change that number as well as kPictures.
    static const QStringList codes{QStringLiteral("FL"), QStringLiteral("HA"), QStringLiteral("HF"),
                                   QStringLiteral("RS"), QStringLiteral("PO"), QStringLiteral("BS"),
                                   QStringLiteral("US"), QStringLiteral("UM"), QStringLiteral("PS"),
                                   QStringLiteral("KO")};
    return codes;
}

// The pictures of the first nine codes; the tenth is a grey rectangle.
const char* const kPictures[] = {"BMPOVDARSTFLFUELL",  "BMPOVDARSTFLSCHRAFF", "BMPOVDARSTFL_HF",
                                 "BMPOVDARSTFLBLOCK",  "BMPOVDARSTFLVPOLY",   "BMPOVDARSTFLBRSCHM",
                                 "BMPOVDARSTFLBRUMSIG", "BMPOVDARSTFLBRUMGRENZ", "BMPOVDARSTFLBRRSPOLY"};

// A version's buttons: name and code, in the group's order.
struct BUTTONDEF {
    // The control's name in the dialog resource, by which BUTTONCLICK finds the button again.
    const char* name;
    const char* code;
};
// Both tables need exactly ten rows, as the loops over them run to 10. Their orders differ, and
// with them the group ids: "UM" is 1 here but 2 in the colour group, so compare codes, not ids.
const BUTTONDEF kSwButtons[] = {{"RDBSWNURUMGRENZUNG", "UM"}, {"RDBSWKEINE", "KO"},     {"RDBSWFFUELL", "FL"},
                                {"RDBSWSCHRAFF", "HA"},       {"RDBSWSCHRAFFFUELL", "HF"}, {"RDBSWRS", "RS"},
                                {"RDBSWVPOLY", "PO"},         {"RDBSWBREITSCHMAL", "BS"}, {"RDBSWUMGRENZUNG", "US"},
                                {"RDBSWRSPOLY", "PS"}};
const BUTTONDEF kFButtons[] = {{"RDBFKEINE", "KO"},    {"RDBFNURUMGRENZUNG", "UM"}, {"RDBFFFUELL", "FL"},
                               {"RDBFSCHRAFF", "HA"},  {"RDBFSCHRAFFFUELL", "HF"},  {"RDBFRS", "RS"},
                               {"RDBFRSPOLY", "PS"},   {"RDBFBREITSCHMAL", "BS"},   {"RDBFUMGRENZUNG", "US"},
                               {"RDBFVPOLY", "PO"}};
// Top to bottom in each frame.
const char* const kVisibleOrder[] = {"UM", "FL", "HA", "HF", "RS", "PO", "BS", "US", "PS"};

const QString kChkNeutralSw = QStringLiteral("CHKNEUTRAL_SW");
const QString kChkNeutralF = QStringLiteral("CHKNEUTRAL_F");
const QString kNeutralTip = QStringLiteral(
    "Elemente, die auf dem neutralen Layer gezeichnet werden, sind in der SW- und Farbfassung sichtbar");

// A code missing from AREACODES is captioned with its own two letters, so its button still has a
// text.
QString captionOf(const char* code)
{
    for (const catalogue::AREACODE& a : catalogue::AREACODES())
        if (a.code == QLatin1String(code))
            return a.caption;
    return QString::fromLatin1(code);
}

// "KO" is not in the visible order and gets row 0, the row of "UM"; the two do not clash because
// the "KO" button is hidden.
int rowOf(const char* code)
{
    for (int i = 0; i < 9; ++i)
        if (qstrcmp(kVisibleOrder[i], code) == 0)
            return i;
    return 0;
}

// "UM" and "HF" draw nothing of their own on a neutral layer.
bool neutralApplies(const QString& code) { return code != QLatin1String("UM") && code != QLatin1String("HF"); }

// A null widget is passed over, and one already in the wanted state is left alone.
void setEnabledIfNeeded(QWidget* w, bool on)
{
    if (w && w->isEnabled() != on)
        w->setEnabled(on);
}

// An invalid value counts as unchecked. Text follows QVariant's rule: "0", "false" and the empty
// text are false, other text is true.
bool isChecked(const QVariant& v) { return v.isValid() && v.toBool(); }

} // namespace

// ---- WDTAOBJVERWDARSTELLUNG_VO ------------------------------------------------------------------

const DialogResource& WDTAOBJVERWDARSTELLUNG_VO::resource()
{
    static const DialogResource d = [] {
        DialogResource r;
        r.name = QStringLiteral("wdtaObjVerwDarstellung_VO");
        r.caption = QStringLiteral("MyDataWindow Caption");
        r.w = 399;
        r.h = 173;
        r.fontFamily = QStringLiteral("MS Shell Dlg");
        const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
        // Adds one version's half and uses 14 consecutive ids: frame +0, picture +1, buttons +2 to
        // +11, line +12, check box +13. The calls below therefore start at 100 and 114, and the
        // next free id is 128. Another control in here would shift all of these.
        const auto version = [&](int firstId, const char* group, const char* caption, const char* picture,
                                 const BUTTONDEF* buttons, const char* line, const QString& check, int x) {
            // The frame first, so that it lies beneath its buttons.
            r.controls.push_back({firstId, ControlKind::GroupBox, s(group), s(caption), x, 3, 192, 166});
            r.controls.push_back({firstId + 1, ControlKind::StaticText, s(picture), QString(), x + 145, 12, 40, 32});
            for (int i = 0; i < 10; ++i) {
                const bool hidden = qstrcmp(buttons[i].code, "KO") == 0;
                // Rows are 13 apart: "UM" in row 0 sits at 14, and "PS" in row 8 at 14 + 104 =
                // 118, ending at 128, just above the line at 134.
                r.controls.push_back({firstId + 2 + i, ControlKind::RadioButton, s(buttons[i].name),
                                      captionOf(buttons[i].code), x + 7, 14 + 13 * rowOf(buttons[i].code), 135, 10,
                                      hidden ? style::Hidden : 0u});
            }
            r.controls.push_back({firstId + 12, ControlKind::StaticText, s(line), s(line), x + 5, 134, 182, 1});
            r.controls.push_back({firstId + 13, ControlKind::CheckBox, check,
                                  s("Elemente auf neutralen Layer zeichnen"), x + 7, 140, 180, 10});
        };
        version(100, "RBGSW", "Schwarz-/Weiß-Fassung", "BMPSW", kSwButtons, "LinieSW", kChkNeutralSw, 5);
        version(114, "RBGFARBE", "Farbfassung", "BMPF", kFButtons, "LinieF", kChkNeutralF, 202);
        r.controls.push_back({128, ControlKind::StaticText, s("FTDB"), s("Datenbankwert"), 12, 155, 80, 8, style::Hidden});
        r.controls.push_back(
            {129, ControlKind::StaticText, s("FTRB"), s("Radiobuttonwert"), 209, 155, 80, 8, style::Hidden});
        return r;
    }();
    return d;
}

WDTAOBJVERWDARSTELLUNG_VO::WDTAOBJVERWDARSTELLUNG_VO(QWidget* owner, int controlId)
    : OBJVERWPAGE(owner, controlId, &resource())
{
    setWindowTitle(QStringLiteral("MyDataWindow Caption"));
    m_neutralSw = control<QCheckBox>(kChkNeutralSw);
    m_neutralF = control<QCheckBox>(kChkNeutralF);
    m_neutralSw->setToolTip(kNeutralTip);
    m_neutralF->setToolTip(kNeutralTip);
    // Gives every button its code before it joins the group. The ids start at 1, in table order.
    const auto fill = [this](QButtonGroup*& group, const BUTTONDEF* buttons) {
        group = new QButtonGroup(this);
        group->setExclusive(true);
        for (int i = 0; i < 10; ++i) {
            auto* b = control<QRadioButton>(QString::fromLatin1(buttons[i].name));
            b->setProperty(kCodeProperty, QString::fromLatin1(buttons[i].code));
            // A button belongs to one group at a time, so it leaves any group it was put into
            // while the page was built; otherwise that group would still govern its exclusive
            // check.
            if (QButtonGroup* old = b->group())
                old->removeButton(b);
            group->addButton(b, i + 1);
        }
    };
    fill(m_sw, kSwButtons);
    fill(m_farbe, kFButtons);
}

QString WDTAOBJVERWDARSTELLUNG_VO::groupCode(const QButtonGroup* group)
{
    const QAbstractButton* b = group->checkedButton();
    return b ? b->property(kCodeProperty).toString() : QString();
}

// An empty code matches no button and so clears the choice, just like an unknown one.
void WDTAOBJVERWDARSTELLUNG_VO::showCode(QButtonGroup* group, const QString& code)
{
    for (QAbstractButton* b : group->buttons())
        if (!code.isEmpty() && b->property(kCodeProperty).toString() == code) {
            // setChecked emits toggled but not clicked, so showing a record's code does not run
            // BUTTONCLICK and writes nothing back.
            b->setChecked(true);
            return;
        }
    // A code no button carries: no choice (an exclusive group cannot clear itself).
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    // Without this the user could check several buttons of the group at once.
    group->setExclusive(true);
}

// Answers from the buttons themselves, so a user's click counts at once, without a call of
// setRBGSW.
QVariant WDTAOBJVERWDARSTELLUNG_VO::RBGSW() const { return groupCode(m_sw); }

QVariant WDTAOBJVERWDARSTELLUNG_VO::setRBGSW(const QVariant& value)
{
    showCode(m_sw, textOf(value));
    m_rbgsw = value;
    return value;
}

QVariant WDTAOBJVERWDARSTELLUNG_VO::RBGFARBE() const { return groupCode(m_farbe); }

QVariant WDTAOBJVERWDARSTELLUNG_VO::setRBGFARBE(const QVariant& value)
{
    showCode(m_farbe, textOf(value));
    m_rbgfarbe = value;
    return value;
}

QVariant WDTAOBJVERWDARSTELLUNG_VO::CHKNEUTRAL_SW() const { return m_neutralSw->isChecked(); }

QVariant WDTAOBJVERWDARSTELLUNG_VO::setCHKNEUTRAL_SW(const QVariant& value)
{
    m_neutralSw->setChecked(isChecked(value));
    m_chkneutralSw = value;
    return value;
}

QVariant WDTAOBJVERWDARSTELLUNG_VO::CHKNEUTRAL_F() const { return m_neutralF->isChecked(); }

QVariant WDTAOBJVERWDARSTELLUNG_VO::setCHKNEUTRAL_F(const QVariant& value)
{
    m_neutralF->setChecked(isChecked(value));
    m_chkneutralF = value;
    return value;
}

// ---- WDTAOBJVERWDARSTELLUNG ---------------------------------------------------------------------

WDTAOBJVERWDARSTELLUNG::WDTAOBJVERWDARSTELLUNG(QWidget* owner, int controlId)
    : WDTAOBJVERWDARSTELLUNG_VO(owner, controlId)
{
    setObjectName(QStringLiteral("WDTAOBJVERWDARSTELLUNG"));
    // Has to come before the label text and the first pictures below, which use the mode and the
    // two codes it sets.
    readMode();
    m_ftdb = control<QLabel>(QStringLiteral("FTDB"));
    m_ftrb = control<QLabel>(QStringLiteral("FTRB"));
    // The two "KO" buttons are out of the user's reach but stay in their groups, so a record with
    // "KO" still checks one and RBGSW or RBGFARBE gives that code back.
    for (const char* name : {"FTDB", "FTRB", "RDBSWKEINE", "RDBFKEINE"}) {
        QWidget* w = control(QString::fromLatin1(name));
        w->hide();
        w->setEnabled(false);
    }
    m_ftdb->setText(m_mode);

    QWidget* placeSw = control(QStringLiteral("BMPSW"));
    QWidget* placeF = control(QStringLiteral("BMPF"));
    // The colour picture takes over the size of the black-and-white place, because both picture
    // lists are loaded at that one size. The places must be known before the lists are filled.
    m_placeSw = placeSw->geometry();
    m_placeF = QRect(placeF->pos(), m_placeSw.size());
    m_grey = QBrush(QColor(192, 192, 192));
    const auto pictures = [this](QList<QPixmap>& list) {
        for (const char* name : kPictures)
            list << core::loadBitmapResource(QString::fromLatin1(name), m_placeSw.size());
        // The tenth picture, for "KO", completes the list so that it matches the ten codes.
        QPixmap rectangle(m_placeSw.size());
        rectangle.fill(m_grey.color());
        list << rectangle;
    };
    pictures(m_picturesSw);
    pictures(m_picturesF);
    // Must be filled before the calls below: with an empty list codePosition finds nothing and
    // SHOWBMP returns at once.
    m_codes = representationCodes();
    SHOWBMP(QStringLiteral("SW"), codePosition(m_codeSw));
    SHOWBMP(QStringLiteral("F"), codePosition(m_codeF));

    // clicked comes from the user, not from setChecked, so only real choices reach the record. The
    // object name is passed because BUTTONCLICK looks the control up by it.
    for (QButtonGroup* g : {m_sw, m_farbe})
        for (QAbstractButton* b : g->buttons())
            connect(b, &QAbstractButton::clicked, this, [this, b] { BUTTONCLICK(b->objectName()); });
    for (QCheckBox* c : {m_neutralSw, m_neutralF})
        connect(c, &QAbstractButton::clicked, this, [this, c] { BUTTONCLICK(c->objectName()); });
}

WDTAOBJVERWDARSTELLUNG::~WDTAOBJVERWDARSTELLUNG() { DESTROY(); }

void WDTAOBJVERWDARSTELLUNG::DESTROY()
{
    // The empty code list is also the sign for SHOWBMP and paintEvent to do nothing from now on. A
    // second call finds everything empty and changes nothing.
    m_picturesSw.clear();
    m_picturesF.clear();
    m_codes.clear();
    m_grey = QBrush();
    m_shownSw = m_shownF = 0;
}

void WDTAOBJVERWDARSTELLUNG::readMode()
{
    core::DataServer* server = SERVER();
    m_mode = server ? textOf(server->fieldGet(f::MODE)) : QString();
    // Two characters, a separator that is skipped, two characters: "HA_FL" gives "HA" and "FL".
    // mid returns what is there, so a mode of just "HA" leaves the colour code empty.
    m_codeSw = m_mode.mid(0, 2);
    m_codeF = m_mode.mid(3, 2);
}

int WDTAOBJVERWDARSTELLUNG::codePosition(const QString& code) const
{
    // indexOf gives -1 for an absent code, which becomes 0; "BS" at index 5 becomes 6.
    return code.isEmpty() ? 0 : int(m_codes.indexOf(code)) + 1;
}

int WDTAOBJVERWDARSTELLUNG::shownPicture(const QString& version) const
{
    return version.toUpper() == QLatin1String("SW") ? m_shownSw : m_shownF;
}

// The hidden label is the store for the composed mode. Only BUTTONCLICK writes it, so a record
// change leaves the text of the last click standing.
QString WDTAOBJVERWDARSTELLUNG::modeComposed() const { return m_ftrb ? m_ftrb->text() : QString(); }

void WDTAOBJVERWDARSTELLUNG::SHOWBMP(const QString& version, int position)
{
    if (m_codes.isEmpty())
        return;
    // Every code outside the list shows the picture of "PS".
    if (position <= 0 || position > m_codes.size())
        position = 9;
    if (version.toUpper() == QLatin1String("SW"))
        m_shownSw = position;
    else
        m_shownF = position;
    // Only asks for a repaint; the picture changes when paintEvent next runs.
    update();
}

void WDTAOBJVERWDARSTELLUNG::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so that the pictures lie on top of what it draws.
    WDTAOBJVERWDARSTELLUNG_VO::paintEvent(event);
    if (m_codes.isEmpty())
        return;
    QPainter p(this);
    const auto draw = [&p](const QList<QPixmap>& list, int position, const QRect& place) {
        // Positions count from 1 and the list from 0; position 0, held before the first SHOWBMP
        // and after DESTROY, draws nothing.
        if (position >= 1 && position <= list.size())
            p.drawPixmap(place.topLeft(), list.at(position - 1));
    };
    draw(m_picturesSw, m_shownSw, m_placeSw);
    draw(m_picturesF, m_shownF, m_placeF);
}

void WDTAOBJVERWDARSTELLUNG::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    switch (code) {
    case kNotifyRecordChange: {
        core::DataServer* server = SERVER();
        if (!server)
            return;
        // Comes first, since the buttons, the label and the pictures below are all set from what
        // it reads.
        readMode();
        setRBGSW(m_codeSw);
        setRBGFARBE(m_codeF);
        m_ftdb->setText(m_mode);
        // Only "1", with blanks around it ignored, checks the box; a null field, "0" or any other
        // text clears it.
        setCHKNEUTRAL_SW(textOf(server->fieldGet(f::DARST_N_SW)).trimmed() == QLatin1String("1"));
        setCHKNEUTRAL_F(textOf(server->fieldGet(f::DARST_N_F)).trimmed() == QLatin1String("1"));
        SHOWBMP(QStringLiteral("SW"), codePosition(m_codeSw));
        SHOWBMP(QStringLiteral("F"), codePosition(m_codeF));
        // Comes last, because the neutral boxes are enabled according to the codes just checked in
        // the groups.
        CHKCONTROLS();
        break;
    }
    case kNotifyCheckControls:
        CHKCONTROLS();
        break;
    default:
        break;
    }
}

void WDTAOBJVERWDARSTELLUNG::CHKCONTROLS()
{
    const WDTAOBJVERW* owner = OBJVERW();
    // Without an owner, or for an object that is not an area, nothing on the page can be chosen.
    if (!owner || owner->NTOPO() != catalogue::TopologyArea) {
        DISABLECONTROLS();
        return;
    }
    // Turns everything on first; the exceptions have to follow, or this call would undo them.
    ENABLECONTROLS();
    // The hidden controls stay out of reach.
    for (const char* name : {"FTDB", "FTRB", "RDBSWKEINE", "RDBFKEINE"})
        setEnabledIfNeeded(control(QString::fromLatin1(name)), false);
    // With "UM_FL" the black-and-white box is disabled and the colour one enabled. Only the
    // enabling changes: the check mark and the record's field keep their values.
    setEnabledIfNeeded(m_neutralSw, neutralApplies(RBGSW().toString()));
    setEnabledIfNeeded(m_neutralF, neutralApplies(RBGFARBE().toString()));
}

void WDTAOBJVERWDARSTELLUNG::BUTTONCLICK(const QString& control)
{
    WDTAOBJVERW* owner = OBJVERW();
    // While the owner is busy a click is dropped before flags, pictures or record are touched.
    if (!owner || owner->BUSY())
        return;
    core::DataServer* server = SERVER();
    // The group has already moved its check when clicked is emitted, so both codes are current: a
    // click on "RS" in black and white, with "FL" in colour, composes "RS_FL".
    m_codeSw = RBGSW().toString();
    m_codeF = RBGFARBE().toString();
    const QString mode = m_codeSw + QLatin1Char('_') + m_codeF;
    m_ftrb->setText(mode);

    const QString name = control.toUpper();
    QAbstractButton* clicked = nullptr;
    bool blackWhite = false;
    for (QButtonGroup* g : {m_sw, m_farbe})
        for (QAbstractButton* b : g->buttons())
            if (b->objectName().toUpper() == name) {
                clicked = b;
                blackWhite = g == m_sw;
            }

    if (clicked) {
        const QString code = clicked->property(kCodeProperty).toString();
        SHOWBMP(blackWhite ? QStringLiteral("SW") : QStringLiteral("F"), codePosition(code));
        const auto is = [&code](const char* c) { return code == QLatin1String(c); };
        // One flag per kind; fill has none, hatch and hatch with fill share one.
        const bool hatch = is("HA") || is("HF");
        // All eight flags of the version are set on every click, so the flag of the former kind
        // goes off by itself: from "HA" to "BS", LSWSCHRAFF turns false and LSWBS true. "FL" turns
        // all eight off. LSWBS and LFARBBS are what WDTAOBJVERWDARSTELLUNGBS::CHKCONTROLS reads to
        // enable its halves.
        if (blackWhite) {
            owner->setLSWSCHRAFF(hatch);
            owner->setLSWRS(is("RS"));
            owner->setLSWPO(is("PO"));
            owner->setLSWBS(is("BS"));
            owner->setLSWPS(is("PS"));
            owner->setLSWUS(is("US"));
            owner->setLSWUM(is("UM"));
            owner->setLSWKO(is("KO"));
            // CHKCONTROLS is not called from here, so the box is adjusted directly; only the
            // clicked version's box can be affected.
            setEnabledIfNeeded(m_neutralSw, neutralApplies(code));
        } else {
            owner->setLFARBSCHRAFF(hatch);
            owner->setLFARBRS(is("RS"));
            owner->setLFARBPO(is("PO"));
            owner->setLFARBBS(is("BS"));
            owner->setLFARBPS(is("PS"));
            owner->setLFARBUS(is("US"));
            owner->setLFARBUM(is("UM"));
            owner->setLFARBKO(is("KO"));
            setEnabledIfNeeded(m_neutralF, neutralApplies(code));
        }
    } else if (name == kChkNeutralSw) {
        // Stored as "1" or "0", the form in which NOTIFY compares it on the next record change.
        const bool on = m_neutralSw->isChecked();
        if (server)
            server->fieldPut(f::DARST_N_SW, on ? QStringLiteral("1") : QStringLiteral("0"));
        owner->setLSWNEUTRAL(on);
    } else if (name == kChkNeutralF) {
        const bool on = m_neutralF->isChecked();
        if (server)
            server->fieldPut(f::DARST_N_F, on ? QStringLiteral("1") : QStringLiteral("0"));
        owner->setLFARBNEUTRAL(on);
    }
    // Written after a click on a neutral box too, where the mode is unchanged. m_mode is not
    // touched, so modeRead keeps the value last read until the next record change. Without a
    // server the flags and pictures still follow the click, but nothing is stored.
    if (server)
        server->fieldPut(f::MODE, mode);
}

} // namespace orbi::catalogue_pages
