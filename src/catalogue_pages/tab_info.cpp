/*
 * Builds the page from a fixed dialog template and keeps its two tick boxes, the block edit and
 * the block preview in step with the current record. The base class creates the controls and adds
 * the preview; the derived class fills them and handles the user's actions. Data comes in through
 * NOTIFY and goes back through write when a box is clicked or a block is chosen. Order matters on
 * a record change: the ticks are set before CHKCONTROLS reads them, and the block edit is filled
 * before SHOWVORANSICHT looks up its text.
 */
#include "catalogue_pages/tab_info.h"
#include "catalogue_pages/pagevalues.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/wdlgdwgchoice.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "platform/preview/drawingpreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace orbi::catalogue_pages {

using namespace orbi::ui;
namespace f = catalogue::field;

namespace {

// Accepts null, so the result of a control lookup can be passed straight in.
void setEnabledIfNeeded(QWidget* w, bool on)
{
    if (w && w->isEnabled() != on)
        w->setEnabled(on);
}

} // namespace

// ---- WDTAOBJVERWINFO_VO -------------------------------------------------------------------------

const DialogResource& WDTAOBJVERWINFO_VO::resource()
{
    // Built on the first call and kept for the life of the program, because the constructor hands
    // its address to the base class.
    static const DialogResource d = [] {
        DialogResource r;
        r.name = QStringLiteral("wdtaObjVerwInfo_VO");
        r.caption = QStringLiteral("Infofenster");
        r.w = 399;
        r.h = 173;
        r.fontFamily = QStringLiteral("MS Shell Dlg");
        const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
        // The four numbers are x, y, width and height in dialog units: RECHT starts at 75 and is
        // 318 wide, so it ends at 393 of the 399 available. The hidden FTINFO, BESCHR, TXT5 and
        // TXT6 lie in the area that CHKSATZUNG and LEGSATZUNG use, so they have to stay hidden.
        r.controls = {
            {100, ControlKind::CheckBox, s("CHKDUMMY"), s("CheckBox"), 330, 150, 60, 10, style::Hidden | style::Disabled},
            {101, ControlKind::Edit, s("RECHT"), QString(), 75, 6, 318, 12},
            {102, ControlKind::StaticText, s("TXTRECHT"), s("Rechtsgrundlage 1:"), 7, 8, 66, 10},
            {103, ControlKind::StaticText, s("TXTRECHT2"), s("Rechtsgrundlage 2:"), 7, 24, 66, 10},
            {104, ControlKind::Edit, s("RECHT2"), QString(), 75, 22, 318, 12},
            {105, ControlKind::StaticText, s("FTINFO"), s("&Beschreibung:"), 7, 40, 66, 10, style::Hidden},
            {106, ControlKind::Edit, s("BESCHR"), QString(), 75, 38, 318, 12, style::Hidden},
            {107, ControlKind::StaticText, s("TXT5"), s("zusätzliche Informationen"), 7, 54, 120, 10, style::Hidden},
            {108, ControlKind::StaticText, s("TXT6"), QString(), 7, 64, 386, 1, style::Hidden | style::Sunken},
            {109, ControlKind::StaticText, s("FTWERTE"), s("&Wertigkeiten"), 7, 122, 80, 10},
            {110, ControlKind::StaticText, s("FTWERT1"), s("Wertigkeit 1:"), 7, 138, 46, 10},
            {111, ControlKind::StaticText, s("FTWERT2"), s("Wertigkeit 2:"), 94, 138, 46, 10},
            {112, ControlKind::StaticText, s("FTWERT3"), s("Wertigkeit 3:"), 181, 138, 46, 10},
            {113, ControlKind::Edit, s("WERT1"), QString(), 55, 136, 30, 12, style::AlignRight},
            {114, ControlKind::Edit, s("WERT2"), QString(), 142, 136, 30, 12, style::AlignRight},
            {115, ControlKind::Edit, s("WERT3"), QString(), 229, 136, 30, 12, style::AlignRight},
            {116, ControlKind::CheckBox, s("CHKSATZUNG"), s("Satzungstext einfügen"), 7, 40, 66, 20},
            {117, ControlKind::CheckBox, s("CHKBLOCK"), s("Block einfügen"), 7, 106, 66, 10},
            // Shown only: the block is chosen with "...", so that only a block of the support path
            // gets into the record.
            {118, ControlKind::Edit, s("SLEBLOCK"), QString(), 75, 104, 150, 12, style::ReadOnly},
            {119, ControlKind::PushButton, s("PBBLOCK"), s("..."), 228, 104, 14, 12},
            {120, ControlKind::Edit, s("LEGSATZUNG"), QString(), 75, 40, 318, 58, style::MultiLine},
        };
        return r;
    }();
    return d;
}

WDTAOBJVERWINFO_VO::WDTAOBJVERWINFO_VO(QWidget* owner, int controlId) : OBJVERWPAGE(owner, controlId, &resource())
{
    setWindowTitle(QStringLiteral("Infofenster"));
    m_chkSatzung = control<QCheckBox>(QStringLiteral("CHKSATZUNG"));
    m_chkBlock = control<QCheckBox>(QStringLiteral("CHKBLOCK"));
    m_sleBlock = control<QLineEdit>(QStringLiteral("SLEBLOCK"));
    // A check box does not wrap its caption by itself.
    m_chkSatzung->setText(QStringLiteral("Satzungstext\neinfügen"));
    // Control 121, the preview of the legend block.
    m_preview = new preview::AUTOCADDWGTHUMBNAIL(this);
    // The preview is not part of the template, so its name, number and place are set by hand here.
    m_preview->setObjectName(QStringLiteral("OCXPREVIEW"));
    m_preview->setProperty("controlId", 121);
    // The right edge is 300 + 93 = 393, in line with the edits above, and the bottom is 104 + 64 =
    // 168, inside the height of 173.
    m_preview->setGeometry(built().units.toPixels(300, 104, 93, 64));
    m_preview->show();
    if (auto* statute = control<QPlainTextEdit>(QStringLiteral("LEGSATZUNG"))) {
        // Enter starts a new line, and the text scrolls up as lines are added.
        statute->setTabChangesFocus(true);
        // Wrapping is for display; it puts no line breaks into the statute text.
        statute->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    }
}

// ---- WDTAOBJVERWINFO ----------------------------------------------------------------------------

WDTAOBJVERWINFO::WDTAOBJVERWINFO(QWidget* owner, int controlId) : WDTAOBJVERWINFO_VO(owner, controlId)
{
    setObjectName(QStringLiteral("WDTAOBJVERWINFO"));
    // The signal is clicked, not toggled: it is not raised by setChecked, so loading the ticks
    // from a record does not write them back.
    for (QCheckBox* c : {m_chkSatzung, m_chkBlock})
        connect(c, &QAbstractButton::clicked, this, [this, c] { BUTTONCLICK(c->objectName()); });
    if (QWidget* dummy = control(QStringLiteral("CHKDUMMY"))) {
        dummy->setEnabled(false);
        dummy->hide();
    }
    for (const char* name : {"TXT5", "TXT6", "FTINFO", "BESCHR"})
        if (QWidget* w = control(QString::fromLatin1(name)))
            w->hide();
    // The edit must hold the block name before SHOWVORANSICHT below, which reads the edit and not
    // the record.
    if (core::DataServer* server = SERVER())
        m_sleBlock->setText(textOf(server->fieldGet(f::LEGBLOCK)).trimmed());
    TOGGLECONTROLS();
    SHOWVORANSICHT();
}

void WDTAOBJVERWINFO::showEvent(QShowEvent* event)
{
    WDTAOBJVERWINFO_VO::showEvent(event);
    if (QWidget* recht = control(QStringLiteral("RECHT")))
        recht->setFocus();
}

void WDTAOBJVERWINFO::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    switch (code) {
    // TOGGLECONTROLS can enable the statute and block controls even when the topology forbids
    // editing; CHKCONTROLS comes after it and switches them off again in that case.
    case kNotifyRecordChange: {
        core::DataServer* server = SERVER();
        if (!server)
            return;
        TOGGLECONTROLS();
        CHKCONTROLS();
        // What was typed into the block edit is not the record's: the field's block comes back.
        m_sleBlock->setText(textOf(server->fieldGet(f::LEGBLOCK)).trimmed());
        SHOWVORANSICHT();
        break;
    }
    // Applies the enabling rules to the ticks as they stand, without reading the record again.
    case kNotifyCheckControls:
        CHKCONTROLS();
        break;
    default:
        break;
    }
}

// A box is ticked when its field's text is exactly "1"; an empty text or "0" unticks it. The
// controls behind a box are switched both ways here, whereas CHKCONTROLS can only switch them on
// one by one. Without a server the page stays as it is.
void WDTAOBJVERWINFO::TOGGLECONTROLS()
{
    core::DataServer* server = SERVER();
    if (!server)
        return;
    const bool statute = textOf(server->fieldGet(f::LEGPUTSATZ)) == QLatin1String("1");
    m_chkSatzung->setChecked(statute);
    setEnabledIfNeeded(control(QStringLiteral("LEGSATZUNG")), statute);
    const bool block = textOf(server->fieldGet(f::LEGPUTBLK)) == QLatin1String("1");
    m_chkBlock->setChecked(block);
    setEnabledIfNeeded(m_sleBlock, block);
    setEnabledIfNeeded(control(QStringLiteral("PBBLOCK")), block);
}

// Apart from the full switch-off, this method only enables. Controls behind an unticked box are
// left alone and rely on TOGGLECONTROLS or BUTTONCLICK having disabled them.
void WDTAOBJVERWINFO::CHKCONTROLS()
{
    const WDTAOBJVERW* owner = OBJVERW();
    // A page without an owner window is treated like a record without topology.
    if (!owner || owner->NTOPO() == kNoTopology) {
        DISABLECONTROLS();
        return;
    }
    const auto enable = [this](const char* name) { setEnabledIfNeeded(control(QString::fromLatin1(name)), true); };
    for (const char* name : {"TXTRECHT", "TXTRECHT2", "RECHT", "RECHT2", "CHKSATZUNG"})
        enable(name);
    if (m_chkSatzung->isChecked())
        enable("LEGSATZUNG");
    enable("CHKBLOCK");
    if (m_chkBlock->isChecked()) {
        enable("SLEBLOCK");
        enable("PBBLOCK");
        setEnabledIfNeeded(m_preview, true);
    }
    for (const char* name : {"FTWERTE", "FTWERT1", "FTWERT2", "FTWERT3", "WERT1", "WERT2", "WERT3"})
        enable(name);
}

// Without a server the value is dropped silently, so callers need no check of their own.
void WDTAOBJVERWINFO::write(const QString& field, const QString& value)
{
    if (core::DataServer* server = SERVER())
        server->fieldPut(field, value);
}

// Runs after the box has changed, so isChecked gives the new state. Unticking writes the flag
// alone; the statute text and the block name are not cleared here. Names are compared in upper
// case, and an unknown one does nothing.
void WDTAOBJVERWINFO::BUTTONCLICK(const QString& control)
{
    const QString name = control.toUpper();
    if (name == QLatin1String("CHKBLOCK")) {
        const bool on = m_chkBlock->isChecked();
        write(f::LEGPUTBLK, catalogue::FLAGTEXT(on));
        setEnabledIfNeeded(m_sleBlock, on);
        // The parameter hides the method of the same name, hence the explicit this.
        setEnabledIfNeeded(this->control(QStringLiteral("PBBLOCK")), on);
    } else if (name == QLatin1String("CHKSATZUNG")) {
        const bool on = m_chkSatzung->isChecked();
        write(f::LEGPUTSATZ, catalogue::FLAGTEXT(on));
        setEnabledIfNeeded(this->control(QStringLiteral("LEGSATZUNG")), on);
    }
}

// A blank answer from the chooser leaves the edit, the record and the preview unchanged.
void WDTAOBJVERWINFO::PBBLOCK()
{
    const WDTAOBJVERW* owner = OBJVERW();
    const QString block = DWGSEARCH(this, owner ? owner->SUPPORTPATH() : QStringList());
    if (block.trimmed().isEmpty())
        return;
    // Set before the preview is refreshed, since SHOWVORANSICHT takes the name from this edit.
    m_sleBlock->setText(block);
    write(f::LEGBLOCK, block);
    SHOWVORANSICHT();
}

void WDTAOBJVERWINFO::SHOWVORANSICHT()
{
    const WDTAOBJVERW* owner = OBJVERW();
    const QString file = BLOCKFILE(owner ? owner->SUPPORTPATH() : QStringList(), m_sleBlock->text());
    // Passed on even when empty, so the preview is told about each change of the block edit.
    m_preview->setDwgFileName(file);
    // Focus moves only if it is already on a control of this page; a record change made from
    // elsewhere in the window must not pull it here.
    if (!file.isEmpty() && isAncestorOf(QApplication::focusWidget()))
        m_sleBlock->setFocus();
}

} // namespace orbi::catalogue_pages
