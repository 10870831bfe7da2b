/*
 * Lays out two mirrored halves, black-and-white and colour, and lets the user pick a block drawing
 * and a line type for each. A pick goes into the edit and then into the record field of the same
 * name; a block pick also reloads that half's thumbnail. The thumbnails are embedded once, in the
 * constructor, and previewOf hands them out only when that worked at the first attempt, so the
 * rest of the page runs without them. On a record change NOTIFY refreshes both thumbnails before
 * CHKCONTROLS turns each half on or off by the owner's topology and flags.
 */
#include "catalogue_pages/tab_bs.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/pagechoosers.h"
#include "catalogue_pages/wdlgdwgchoice.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "core/funApp.h"
#include "platform/preview/drawingpreview.h"
#include "platform/ui/controls.h"
#include "platform/ui/uiservice.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orbi::catalogue_pages {

using namespace orbi::ui;
namespace f = catalogue::field;

namespace {

// Side names used within the page; previewOf and SHOWVORANSICHT compare them without regard to
// case, so "sw" means the black-and-white half too.
const QString kSw = QStringLiteral("SW");
const QString kF = QStringLiteral("F");

} // namespace

// ---- WDTAOBJVERWDARSTELLUNGBS_VO ----------------------------------------------------------------

const DialogResource& WDTAOBJVERWDARSTELLUNGBS_VO::resource()
{
    // Built once, on the first call; the constructor passes its address on, so it has to outlive
    // the pages.
    static const DialogResource d = [] {
        DialogResource r;
        r.name = QStringLiteral("wdtaObjVerwDarstellungBS_VO");
        r.caption = QStringLiteral("MyDataWindow Caption");
        r.w = 398;
        r.h = 173;
        r.fontFamily = QStringLiteral("MS Sans Serif");
        const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
        // The colour half repeats the black-and-white one 197 units further right: the frames at 5
        // and 202, the block edits at 12 and 209, their buttons at 174 and 371. The edits are
        // named like their record fields, which chooseBlock and chooseLineType rely on when they
        // use one name for both.
        r.controls = {
            {100, ControlKind::CheckBox, s("CHKDUMMY"), s("CheckBox"), 70, 1, 80, 11},
            {101, ControlKind::GroupBox, s("GRBSW"), s("Schwarz-/Weiß-Fassung"), 5, 4, 192, 164},
            {102, ControlKind::StaticText, s("FTBREITSW"), s("Block für breite Darstellung:"), 12, 17, 120, 10},
            {103, ControlKind::Edit, s("RS_BLK"), QString(), 12, 29, 158, 12},
            {104, ControlKind::PushButton, s("PBSUCHESW"), s("..."), 174, 29, 15, 12},
            {105, ControlKind::Custom, s("OCXSW"), QString(), 12, 45, 177, 78},
            {106, ControlKind::GroupBox, s("GRBF"), s("Farbfassung"), 202, 4, 192, 164},
            {107, ControlKind::StaticText, s("FTBREITF"), s("Block für breite Darstellung:"), 209, 17, 120, 10},
            {108, ControlKind::Edit, s("RS_BLK_F"), QString(), 209, 29, 158, 12},
            {109, ControlKind::PushButton, s("PBSUCHEF"), s("..."), 371, 29, 15, 12},
            {110, ControlKind::Custom, s("OCXF"), QString(), 209, 45, 177, 78},
            {111, ControlKind::StaticText, s("FTSCHMAL_F"), s("Linientyp für schmale Darstellung:"), 209, 130, 150, 10},
            {112, ControlKind::Edit, s("BS_LIN_F"), QString(), 209, 142, 158, 12},
            {113, ControlKind::PushButton, s("PBSUCHELTP_F"), s("..."), 371, 142, 15, 12},
            {114, ControlKind::PushButton, s("PBSUCHELTP_SW"), s("..."), 174, 142, 15, 12},
            {115, ControlKind::Edit, s("BS_LIN_SW"), QString(), 12, 142, 158, 12},
            {116, ControlKind::StaticText, s("FTSCHMAL_SW"), s("Linientyp für schmale Darstellung:"), 12, 130, 150, 10},
        };
        return r;
    }();
    return d;
}

WDTAOBJVERWDARSTELLUNGBS_VO::WDTAOBJVERWDARSTELLUNGBS_VO(QWidget* owner, int controlId)
    : OBJVERWPAGE(owner, controlId, &resource())
{
    setWindowTitle(QStringLiteral("MyDataWindow Caption"));
}

// ---- WDTAOBJVERWDARSTELLUNGBS -------------------------------------------------------------------

const QStringList& WDTAOBJVERWDARSTELLUNGBS::blackWhiteGroup()
{
    // The frame has to stay first, since CHKCONTROLS takes its state for that of the whole group.
    // Each name must exist in the resource, because CHKCONTROLS uses the controls it looks up as
    // they come.
    static const QStringList names{QStringLiteral("GRBSW"),     QStringLiteral("FTBREITSW"),   QStringLiteral("RS_BLK"),
                                   QStringLiteral("PBSUCHESW"), QStringLiteral("OCXSW"),       QStringLiteral("FTSCHMAL_SW"),
                                   QStringLiteral("BS_LIN_SW"), QStringLiteral("PBSUCHELTP_SW")};
    return names;
}

const QStringList& WDTAOBJVERWDARSTELLUNGBS::colourGroup()
{
    // The same rule holds here: GRBF first, then the seven controls inside it.
    static const QStringList names{QStringLiteral("GRBF"),     QStringLiteral("FTBREITF"),   QStringLiteral("RS_BLK_F"),
                                   QStringLiteral("PBSUCHEF"), QStringLiteral("OCXF"),       QStringLiteral("FTSCHMAL_F"),
                                   QStringLiteral("BS_LIN_F"), QStringLiteral("PBSUCHELTP_F")};
    return names;
}

WDTAOBJVERWDARSTELLUNGBS::WDTAOBJVERWDARSTELLUNGBS(QWidget* owner, int controlId)
    : WDTAOBJVERWDARSTELLUNGBS_VO(owner, controlId)
{
    setObjectName(QStringLiteral("WDTAOBJVERWDARSTELLUNGBS"));
    // The dummy box is in neither group list, so CHKCONTROLS does not turn it on again once it is
    // disabled here.
    QWidget* dummy = control(QStringLiteral("CHKDUMMY"));
    dummy->setEnabled(false);
    dummy->hide();
    embedPreviews();
}

WDTAOBJVERWDARSTELLUNGBS::~WDTAOBJVERWDARSTELLUNGBS() { DESTROY(); }

// Tries up to twice. If the component is available at once, the previews are created and
// m_previewsWork is set. Otherwise the component is registered and only the black-and-white
// preview is tried again, as a test of the registration; m_previewsWork stays false on this path,
// so previewOf answers nullptr even when the second attempt succeeds.
void WDTAOBJVERWDARSTELLUNGBS::embedPreviews()
{
    const auto embed = [this](const QString& container) -> preview::AUTOCADDWGTHUMBNAIL* {
        if (!core::PREVIEWCOMPONENTAVAILABLE())
            return nullptr;
        QWidget* place = control(container);
        // The placeholder control becomes the parent, and the layout without margins makes the
        // thumbnail fill it.
        auto* thumbnail = new preview::AUTOCADDWGTHUMBNAIL(place);
        thumbnail->setObjectName(container + QStringLiteral("CONTROL"));
        auto* layout = new QVBoxLayout(place);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(thumbnail);
        return thumbnail;
    };
    m_previewSw = embed(QStringLiteral("OCXSW"));
    if (m_previewSw) {
        m_previewF = embed(QStringLiteral("OCXF"));
        m_previewsWork = true;
        return;
    }
    core::REGISTEROCX(core::gcDBKPath + QStringLiteral("dwgthumbnail.ocx"));
    m_previewSw = embed(QStringLiteral("OCXSW"));
    // Still no preview means that the registration did not help. The user is told and the
    // constructor carries on, so blocks and line types can be chosen all the same.
    if (!m_previewSw) {
        warningBox(this, QStringLiteral("DWG-Voransicht - Systemfehler"),
                   QStringLiteral("Die Voransicht für Zeichnungen kann nicht angezeigt werden!\r\nDas erforderliche "
                                  "OCX-Control ist nicht in der Windows-Registrierungsdatenbank eingetragen\r\nHinweis "
                                  "zur Fehlerbehebung:\r\nÖffnen Sie eine MS-DOS-Eingabeaufforderung, wechseln Sie in "
                                  "das Verzeichnis ")
                       + core::gcDBKPath + QStringLiteral(" und geben Sie folgenden Befehl ein:") + QStringLiteral("\r\n")
                       + QStringLiteral("'regsvr32 dwgthumbnail.ocx' und drücken Sie dann die Eingabe-Taste")
                       + QStringLiteral("\r\n")
                       + QStringLiteral("Wenn Sie die Voransicht dennoch nicht anzeigen können, installieren Sie bitte "
                                        "Orbiplan neu"));
    }
    // A component that came only through the registration shows nothing until the window is
    // opened again.
    if (m_previewSw)
        m_previewSw->setEnabled(false);
}

void WDTAOBJVERWDARSTELLUNGBS::DESTROY()
{
    // A QPointer turns null when its object is deleted, here or by the placeholder that owns it,
    // so a second call deletes null, which does nothing.
    delete m_previewSw.data();
    delete m_previewF.data();
    m_previewsWork = false;
}

preview::AUTOCADDWGTHUMBNAIL* WDTAOBJVERWDARSTELLUNGBS::previewOf(const QString& side) const
{
    if (!m_previewsWork)
        return nullptr;
    return side.compare(kSw, Qt::CaseInsensitive) == 0 ? m_previewSw.data()
           : side.compare(kF, Qt::CaseInsensitive) == 0 ? m_previewF.data()
                                                        : nullptr;
}

void WDTAOBJVERWDARSTELLUNGBS::SHOWVORANSICHT(const QString& side)
{
    // Any other side leaves both previews alone and runs only the focus step at the end.
    const bool blackWhite = side.compare(kSw, Qt::CaseInsensitive) == 0;
    const bool colour = side.compare(kF, Qt::CaseInsensitive) == 0;
    if (blackWhite || colour) {
        auto* edit = control<QLineEdit>(blackWhite ? f::RS_BLK : f::RS_BLK_F);
        const QString file = BLOCKFILE(OBJVERW() ? OBJVERW()->SUPPORTPATH() : QStringList(),
                                       edit ? edit->text() : QString());
        if (preview::AUTOCADDWGTHUMBNAIL* p = previewOf(side))
            p->setDwgFileName(file);
    }
    // The focus goes to the first block edit, but is not taken from the tree or another part of
    // the window while the user moves through the records there.
    QWidget* focus = QApplication::focusWidget();
    if (QWidget* first = control(f::RS_BLK); first && (!focus || isAncestorOf(focus)))
        first->setFocus();
}

void WDTAOBJVERWDARSTELLUNGBS::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    switch (code) {
    case kNotifyRecordChange:
        // The previews take their names from the edits, not from the record, so the edits must
        // already hold the new record's values when this notification arrives.
        SHOWVORANSICHT(kSw);
        SHOWVORANSICHT(kF);
        CHKCONTROLS();
        break;
    case kNotifyCheckControls:
        CHKCONTROLS();
        break;
    default:
        break;
    }
}

void WDTAOBJVERWDARSTELLUNGBS::CHKCONTROLS()
{
    const WDTAOBJVERW* owner = OBJVERW();
    // A missing owner counts as no topology, so past the return below the owner is known to be
    // set.
    const int topo = owner ? owner->NTOPO() : kNoTopology;
    if (topo == kNoTopology) {
        DISABLECONTROLS();
        return;
    }
    const bool area = topo == catalogue::TopologyArea;
    // The group box stands for its group: the controls are touched only when the group changes.
    const auto follow = [this](const QStringList& group, bool on) {
        const bool now = isControlEnabled(control(group.first()));
        if (on == now)
            return;
        for (const QString& name : group)
            control(name)->setEnabled(on);
    };
    // For an area object with LSWBS true and LFARBBS false, the left half is enabled and the right
    // one disabled. Any other topology disables both, whatever the flags say.
    follow(blackWhiteGroup(), area && owner->LSWBS());
    follow(colourGroup(), area && owner->LFARBBS());
}

// An empty name means that nothing was chosen and changes nothing, so a block cannot be cleared
// through this chooser.
void WDTAOBJVERWDARSTELLUNGBS::chooseBlock(const QString& edit, const QString& side)
{
    const QString name = BLOCKCHOICE(this, OBJVERW() ? OBJVERW()->SUPPORTPATH() : QStringList());
    if (name.isEmpty())
        return;
    if (auto* e = control<QLineEdit>(edit))
        e->setText(name);
    // Text set by the program does not emit textEdited, so the field is written here explicitly.
    // Without a server only the edit changes.
    if (SERVER())
        SERVER()->fieldPut(edit, name);
    // Has to follow setText, because the file to show is looked up from the edit's text.
    SHOWVORANSICHT(side);
}

void WDTAOBJVERWDARSTELLUNGBS::PBSUCHESW() { chooseBlock(f::RS_BLK, kSw); }

void WDTAOBJVERWDARSTELLUNGBS::PBSUCHEF() { chooseBlock(f::RS_BLK_F, kF); }

// Unlike with a block, an empty text is a valid choice here: only a missing value leaves things as
// they were, while an empty one overwrites the edit and the field. Line types have no preview to
// refresh.
void WDTAOBJVERWDARSTELLUNGBS::chooseLineType(const QString& edit)
{
    const std::optional<QString> chosen = LINETYPECHOICE(this, OBJVERW() ? OBJVERW()->LINETYPES() : QStringList());
    if (!chosen)
        return;
    if (auto* e = control<QLineEdit>(edit))
        e->setText(*chosen);
    if (SERVER())
        SERVER()->fieldPut(edit, *chosen);
}

void WDTAOBJVERWDARSTELLUNGBS::PBSUCHELTP_SW() { chooseLineType(f::BS_LIN_SW); }

void WDTAOBJVERWDARSTELLUNGBS::PBSUCHELTP_F() { chooseLineType(f::BS_LIN_F); }

} // namespace orbi::catalogue_pages
