/*
 * Shows and edits how a block is inserted for a catalogue object: its name, angle, scaling and
 * insertion options, with a preview of the drawing. LOADRECORD carries the record into the
 * controls, and BUTTONCLICK, EDITCHANGE, LISTBOXSELECT and PBSUCHEDWG carry user input back
 * through write. TOGGLECONTROLS decides what is on from the owner's topology and from two boxes on
 * the page, so it has to run after LOADRECORD has set those boxes. SHOWVORANSICHT looks the block
 * name up along the owner's support path and passes the file to the preview and to a hidden label,
 * from which lookedUpFile reads it.
 */
#include "catalogue_pages/tab_symbol.h"
#include "catalogue_pages/pagevalues.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/wdlgdwgchoice.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "platform/preview/drawingpreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace orbi::catalogue_pages {

using namespace orbi::ui;
namespace f = catalogue::field;

namespace {

// "pause" in any case, with blanks around it or not: the angle is given on screen.
bool angleOnScreen(const QString& stored) { return stored.trimmed().toUpper().contains(QLatin1String("PAU")); }

// A null widget is passed over, so a name that finds no control does no harm, and a widget already
// in the wanted state is not touched, which keeps repeated checks from redrawing it.
void setEnabledIfNeeded(QWidget* w, bool on)
{
    if (w && w->isEnabled() != on)
        w->setEnabled(on);
}

} // namespace

// Lists the angles from 0 up to but not including 360, right-aligned to three characters: step 15
// gives 24 entries, "  0", " 15" and so on to "345". Callers must trim an entry before storing it.
// A step of 0 or less gives an empty list, as the loop would otherwise never reach 360.
QStringList ANGLELIST(int step)
{
    QStringList angles;
    if (step <= 0)
        return angles;
    for (int a = 0; a < 360; a += step)
        angles << QString::number(a).rightJustified(3, QLatin1Char(' '));
    return angles;
}

// ---- WDTAOBJVERWSYMBOLE_VO ----------------------------------------------------------------------

const DialogResource& WDTAOBJVERWSYMBOLE_VO::resource()
{
    // Number 117 is absent from the table because the constructor makes that control, the preview,
    // itself.
    static const DialogResource d = [] {
        DialogResource r;
        r.name = QStringLiteral("wdtaObjVerwSymbole_VO");
        r.caption = QStringLiteral("MyDataWindow Caption");
        r.w = 398;
        r.h = 173;
        r.fontFamily = QStringLiteral("MS Shell Dlg");
        const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
        // The frames first, so that they lie beneath the controls they hold.
        r.controls = {
            {116, ControlKind::GroupBox, s("GBOPTION"), s("Einfügeoptionen"), 5, 30, 257, 46},
            {115, ControlKind::GroupBox, s("GBWINKEL"), s("Einfügewinkel"), 5, 82, 126, 62},
            {105, ControlKind::GroupBox, s("GRBSKALIERUNG"), s("Skalierung"), 136, 82, 126, 62},
            {100, ControlKind::CheckBox, s("CHKSYMBOL"), s("Symbol vorhanden"), 270, 112, 100, 10,
             style::Hidden | style::Disabled},
            {101, ControlKind::CheckBox, s("CHKEINFUEGEN"), s("Symbol ohne Abfrage einfügen"), 12, 42, 240, 10},
            {102, ControlKind::CheckBox, s("CHKTEXT"), s("zusätzliche Texteingabe ermöglichen"), 12, 58, 240, 10},
            {103, ControlKind::StaticText, s("TXTSYMBOL"), s("Name:"), 7, 12, 30, 10},
            {104, ControlKind::Edit, s("SLESYMB"), QString(), 40, 10, 204, 12},
            {114, ControlKind::PushButton, s("PBSUCHEDWG"), s("..."), 248, 10, 14, 12},
            {106, ControlKind::StaticText, s("TXT1"), s("x-Faktor:"), 143, 96, 35, 10},
            {107, ControlKind::Edit, s("S_X_FACT"), QString(), 182, 94, 40, 12},
            {108, ControlKind::StaticText, s("TXTY"), s("y-Faktor"), 143, 111, 35, 10},
            {109, ControlKind::Edit, s("S_Y_FACT"), QString(), 182, 109, 40, 12},
            {110, ControlKind::CheckBox, s("CHKMASSSTAB"), s("maßstabsabhängig skalieren"), 143, 125, 115, 16},
            {111, ControlKind::StaticText, s("TXTWINKEL"), s("Grad:"), 12, 98, 25, 10},
            {112, ControlKind::ComboBox, s("CMBWINKEL"), QString(), 40, 96, 50, 120, style::ComboEditable},
            {113, ControlKind::CheckBox, s("CHKGUMMI"), s("am Bildschirm bestimmen"), 12, 120, 115, 10},
            {118, ControlKind::StaticText, s("FTBILD"), s("Datei"), 5, 158, 388, 10,
             style::Hidden | style::Disabled | style::NoWordWrap},
        };
        return r;
    }();
    return d;
}

WDTAOBJVERWSYMBOLE_VO::WDTAOBJVERWSYMBOLE_VO(QWidget* owner, int controlId)
    : OBJVERWPAGE(owner, controlId, &resource())
{
    setWindowTitle(QStringLiteral("MyDataWindow Caption"));
    m_chkSymbol = control<QCheckBox>(QStringLiteral("CHKSYMBOL"));
    m_chkEinfuegen = control<QCheckBox>(QStringLiteral("CHKEINFUEGEN"));
    m_chkText = control<QCheckBox>(QStringLiteral("CHKTEXT"));
    m_chkGummi = control<QCheckBox>(QStringLiteral("CHKGUMMI"));
    m_chkMassstab = control<QCheckBox>(QStringLiteral("CHKMASSSTAB"));
    m_sleSymb = control<QLineEdit>(QStringLiteral("SLESYMB"));
    m_cmbWinkel = control<QComboBox>(QStringLiteral("CMBWINKEL"));
    m_ftBild = control<QLabel>(QStringLiteral("FTBILD"));
    // Control 117, the preview of the block.
    m_preview = new preview::AUTOCADDWGTHUMBNAIL(this);
    // TOGGLECONTROLS looks the preview up under this name.
    m_preview->setObjectName(QStringLiteral("OCXPREVIEW"));
    m_preview->setProperty("controlId", 117);
    // The position is in layout units and must be converted like the rest of the layout. The
    // frames on the left end at 5 + 257 = 262, so 270 leaves a gap of 8, and 270 + 123 = 393 stays
    // within the page width of 398.
    m_preview->setGeometry(built().units.toPixels(270, 10, 123, 96));
    m_preview->show();
}

// ---- WDTAOBJVERWSYMBOLE -------------------------------------------------------------------------

WDTAOBJVERWSYMBOLE::WDTAOBJVERWSYMBOLE(QWidget* owner, int controlId) : WDTAOBJVERWSYMBOLE_VO(owner, controlId)
{
    setObjectName(QStringLiteral("WDTAOBJVERWSYMBOLE"));
    // The angle list in steps of 15 degrees.
    m_cmbWinkel->clear();
    // Gives 24 entries, of which the drop-down shows 12 at a time.
    m_cmbWinkel->addItems(ANGLELIST(15));
    m_cmbWinkel->setMaxVisibleItems(12);
    // A typed angle stays as typed: no completion from the list.
    m_cmbWinkel->setCompleter(nullptr);
    // Keeps a typed name within the width the catalogue has for it.
    m_sleSymb->setMaxLength(catalogue::kNameWidth);
    // Five characters are enough for an angle such as "337.5".
    m_cmbWinkel->lineEdit()->setMaxLength(5);

    // These signals, and the ones connected below, are sent for user actions only. LOADRECORD can
    // therefore fill the same controls without the values being written straight back to the
    // record.
    for (QCheckBox* c : {m_chkEinfuegen, m_chkText, m_chkGummi, m_chkMassstab})
        connect(c, &QAbstractButton::clicked, this, [this, c] { BUTTONCLICK(c->objectName()); });
    connect(m_sleSymb, &QLineEdit::textEdited, this, [this] { EDITCHANGE(m_sleSymb->objectName()); });
    connect(m_cmbWinkel->lineEdit(), &QLineEdit::textEdited, this, [this] { EDITCHANGE(m_cmbWinkel->objectName()); });
    connect(m_cmbWinkel, &QComboBox::activated, this, [this] { LISTBOXSELECT(m_cmbWinkel->objectName()); });

    // Label and box are never shown to the user: the label holds the path of the file found for
    // the block, the box the record's symbol flag.
    m_ftBild->hide();
    m_ftBild->setEnabled(false);
    m_chkSymbol->hide();
    m_chkSymbol->setEnabled(false);
    // The record the page was built on.
    LOADRECORD();
}

// The record is loaded before the controls are switched, because TOGGLECONTROLS reads the angle
// and scaling boxes LOADRECORD sets. A record change without a server leaves the page as it was.
void WDTAOBJVERWSYMBOLE::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    switch (code) {
    case kNotifyRecordChange:
        if (!SERVER())
            return;
        LOADRECORD();
        TOGGLECONTROLS();
        break;
    case kNotifyCheckControls:
    case kNotifySibling:
        TOGGLECONTROLS();
        break;
    default:
        break;
    }
}

void WDTAOBJVERWSYMBOLE::LOADRECORD()
{
    core::DataServer* server = SERVER();
    if (!server)
        return;
    const auto field = [server](const QString& name) { return textOf(server->fieldGet(name)).trimmed(); };
    m_sleSymb->setText(field(f::SYMB));
    m_chkSymbol->setChecked(field(f::MITSYMB) == QLatin1String("1"));
    // The sense is reversed here: the box stands for inserting without a prompt, so "0" in the
    // field checks it. An empty field leaves it unchecked.
    m_chkEinfuegen->setChecked(field(f::MITDLG) == QLatin1String("0"));
    m_chkText->setChecked(field(f::MITTBOX) == QLatin1String("1"));
    m_chkMassstab->setChecked(field(f::M_SCAL) == QLatin1String("1"));
    // Passed on untrimmed, as showAngle does its own trimming in both branches.
    showAngle(textOf(server->fieldGet(f::S_WIN)));
    SHOWVORANSICHT();
}

// A stored "pause" checks the box and leaves the angle empty; "45" appears as typed and clears the
// box. The empty text does not reach the record, because setEditText sends no textEdited. Whether
// the combo box finally stays on is settled by TOGGLECONTROLS.
void WDTAOBJVERWSYMBOLE::showAngle(const QString& stored)
{
    if (angleOnScreen(stored)) {
        m_cmbWinkel->setEnabled(false);
        m_cmbWinkel->setEditText(QString());
        m_chkGummi->setChecked(true);
    } else {
        m_cmbWinkel->setEnabled(true);
        m_cmbWinkel->setEditText(stored.trimmed());
        m_chkGummi->setChecked(false);
    }
}

// An area needs the owner's consent to a symbol, a point does not; for everything else, including
// a missing owner, the whole page is off. For a point with the angle set on screen and scaling by
// drawing scale, the name, the preview and both boxes stay on, while the angle, the factors and
// the insertion options are off.
void WDTAOBJVERWSYMBOLE::TOGGLECONTROLS()
{
    const WDTAOBJVERW* owner = OBJVERW();
    const int topology = owner ? owner->NTOPO() : kNoTopology;
    // The owner's flag follows the record on every move and the topology page's box at once; the
    // hidden box only shows the record as last loaded.
    const bool symbolWanted = owner && !owner->LNOSYMBOL();
    const bool area = topology == catalogue::TopologyArea && symbolWanted;
    const bool point = topology == catalogue::TopologyPoint;
    if (!area && !point) {
        DISABLECONTROLS();
        return;
    }
    for (const char* name : {"TXTSYMBOL", "SLESYMB", "PBSUCHEDWG", "OCXPREVIEW", "GBWINKEL", "CHKGUMMI",
                             "GRBSKALIERUNG", "CHKMASSSTAB"})
        setEnabledIfNeeded(control(QString::fromLatin1(name)), true);
    setEnabledIfNeeded(m_preview, true);
    // The insertion options apply to areas only and are switched off for a point.
    for (const char* name : {"GBOPTION", "CHKEINFUEGEN", "CHKTEXT"})
        setEnabledIfNeeded(control(QString::fromLatin1(name)), area);
    const bool fixedAngle = !m_chkGummi->isChecked();
    setEnabledIfNeeded(control(QStringLiteral("TXTWINKEL")), fixedAngle);
    setEnabledIfNeeded(m_cmbWinkel, fixedAngle);
    const bool fixedScale = !m_chkMassstab->isChecked();
    for (const char* name : {"TXT1", "TXTY", "S_X_FACT", "S_Y_FACT"})
        setEnabledIfNeeded(control(QString::fromLatin1(name)), fixedScale);
    // Never offered.
    setEnabledIfNeeded(m_chkSymbol, false);
    setEnabledIfNeeded(m_ftBild, false);
}

void WDTAOBJVERWSYMBOLE::write(const QString& field, const QString& value)
{
    if (core::DataServer* server = SERVER())
        server->fieldPut(field, value);
}

// Stores the clicked box and adjusts the controls that depend on it at once, without waiting for
// the next check. The parameter hides the member function control, hence the this-> in the calls
// below.
void WDTAOBJVERWSYMBOLE::BUTTONCLICK(const QString& control)
{
    const QString name = control.toUpper();
    if (name == QLatin1String("CHKEINFUEGEN")) {
        // Mirrors the reversed reading in LOADRECORD: a checked box is stored as "0".
        write(f::MITDLG, m_chkEinfuegen->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
    } else if (name == QLatin1String("CHKTEXT")) {
        write(f::MITTBOX, catalogue::FLAGTEXT(m_chkText->isChecked()));
    } else if (name == QLatin1String("CHKGUMMI")) {
        const bool onScreen = m_chkGummi->isChecked();
        // The previous angle is not remembered: checking the box at 45 and unchecking it again
        // leaves "0" in the record and in the edit.
        write(f::S_WIN, onScreen ? QStringLiteral("pause") : QStringLiteral("0"));
        m_cmbWinkel->setEditText(onScreen ? QString() : QStringLiteral("0"));
        setEnabledIfNeeded(m_cmbWinkel, !onScreen);
        setEnabledIfNeeded(this->control(QStringLiteral("TXTWINKEL")), !onScreen);
    } else if (name == QLatin1String("CHKMASSSTAB")) {
        const bool scaled = m_chkMassstab->isChecked();
        write(f::M_SCAL, catalogue::FLAGTEXT(scaled));
        for (const char* c : {"TXT1", "TXTY", "S_X_FACT", "S_Y_FACT"})
            setEnabledIfNeeded(this->control(QString::fromLatin1(c)), !scaled);
    }
}

// Writes while the user types. The preview does not follow each keystroke; it is looked up again
// when a record is loaded or a drawing is picked.
void WDTAOBJVERWSYMBOLE::EDITCHANGE(const QString& control)
{
    core::DataServer* server = SERVER();
    if (!server)
        return;
    const QString name = control.toUpper();
    if (name == QLatin1String("SLESYMB")) {
        const QString typed = m_sleSymb->text().trimmed();
        // Blanks at the ends and differences in case alone do not count as a change, so they do
        // not touch the record.
        if (typed.toUpper() != textOf(server->fieldGet(f::SYMB)).trimmed().toUpper())
            write(f::SYMB, typed);
    } else if (name == QLatin1String("CMBWINKEL")) {
        write(f::S_WIN, m_cmbWinkel->currentText().trimmed());
    }
}

// List entries are padded, so the choice " 45" is trimmed and stored as "45", the same form as a
// typed angle.
void WDTAOBJVERWSYMBOLE::LISTBOXSELECT(const QString& control)
{
    if (control.toUpper() == QLatin1String("CMBWINKEL"))
        write(f::S_WIN, m_cmbWinkel->currentText().trimmed());
}

// An empty result means no drawing was picked, and everything stays as it was. Name and preview
// are handled here explicitly because setText does not trigger EDITCHANGE.
void WDTAOBJVERWSYMBOLE::PBSUCHEDWG()
{
    const WDTAOBJVERW* owner = OBJVERW();
    const QString block = DWGSEARCH(this, owner ? owner->SUPPORTPATH() : QStringList()).trimmed();
    if (block.isEmpty())
        return;
    m_sleSymb->setText(block);
    write(f::SYMB, block);
    SHOWVORANSICHT();
}

// Empty when the last lookup found no file for the block.
QString WDTAOBJVERWSYMBOLE::lookedUpFile() const { return m_ftBild->text(); }

void WDTAOBJVERWSYMBOLE::SHOWVORANSICHT()
{
    const WDTAOBJVERW* owner = OBJVERW();
    // Only along the support path: a block no directory holds shows nothing.
    // This page takes the typed name without blanks on either side.
    const QString file = BLOCKFILE(owner ? owner->SUPPORTPATH() : QStringList(), m_sleSymb->text().trimmed());
    // Label and preview are always set together, so lookedUpFile names the file the preview was
    // given; an empty path replaces the previous one too.
    m_ftBild->setText(file);
    m_preview->setDwgFileName(file);
    // The focus follows only within the page: a move in the tree keeps it in the tree.
    if (!file.isEmpty() && isAncestorOf(QApplication::focusWidget()))
        m_sleSymb->setFocus();
}

} // namespace orbi::catalogue_pages
