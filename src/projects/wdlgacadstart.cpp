/*
 * Builds the new-drawing dialog from a fixed control list, fills in the configured template and
 * hands the planner's answers to the window that opened it. Code reaches the controls by their
 * text names and tests each lookup, so a control that is not found is passed over. Once the
 * constructor has connected the signals, edits and ticks run EDITCHANGE and CHKB_PROTOTYP, which
 * keep the enabled states in step with the contents. PB_OK and PB_ABBRUCH write to the owner first
 * and then end the dialog with 1 or 0.
 */
#include "projects/wdlgacadstart.h"

#include "core/funApp.h"
#include "maker/inifilespec.h"
#include "maker/registry_functions.h"
#include "platform/ui/latebinding.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QCheckBox>
#include <QLineEdit>

namespace orbi::shell {

using namespace orbi::ui;

QString GETACADPROTOTYP(QWidget* owner)
{
    FileDialogRequest request;
    request.title = QStringLiteral("Zeichnungsvorlagendatei suchen...");
    const QString sys = core::gcSYSPath;
    // Without a SYS path, or when it has no host form, the request names no start directory.
    if (!sys.isEmpty())
        request.directory = vfs::toHost(sys).value_or(QString());
    request.fileName = QStringLiteral("*.DWT");
    request.filters = {{QStringLiteral("*.DWT"), QStringLiteral("Zeichnungsvorlagendatei")}};
    const FileDialogResult result = openFileDialog(owner, request);
    if (!result.accepted || result.path.isEmpty())
        return {};
    // A path that is already absolute in the virtual file system goes back unchanged. Any other is
    // taken as a host path and translated; if no virtual form exists, the host path itself is
    // returned, so callers may receive either form.
    if (vfs::isAbsolute(result.path))
        return result.path;
    return vfs::toVirtual(result.path).value_or(result.path);
}

// ---- layout -------------------------------------------------------------------------------------

const DialogResource& WDLGACADSTART_VO::resource()
{
    // The layout is built once, on the first call, and the returned reference stays valid until
    // the program ends.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdlgACADStart_VO");
        d.caption = QStringLiteral("Orbiplan Tessaron - Neue Zeichnung");
        d.w = 244;
        d.h = 116;
        // The quoted names are the keys for every control() lookup below and, for the box, also
        // for the handler that a click runs, so a renamed control must be renamed there too.
        d.controls = {
            {108, ControlKind::GroupBox, QStringLiteral("GRB1"), QStringLiteral("&Zeichnung"), 4, 7, 232, 33},
            {100, ControlKind::StaticText, QStringLiteral("FT_NAME"), QStringLiteral("&Name:"), 10, 22, 26, 12},
            {101, ControlKind::Edit, QStringLiteral("SLE_ZEICHNUNGSNAME"), QStringLiteral("NAMENLOS"), 38, 20, 177, 12},
            {109, ControlKind::GroupBox, QStringLiteral("GRB2"), QStringLiteral("&Zeichnungsvorlage"), 4, 45, 232, 45},
            {102, ControlKind::StaticText, QStringLiteral("FT_PROTOTYP"), QStringLiteral("Na&me:"), 10, 59, 25, 12},
            {103, ControlKind::Edit, QStringLiteral("SLE_PROTOTYP"), QString(), 38, 57, 177, 12},
            {104, ControlKind::PushButton, QStringLiteral("PB_PROTOTYP"), QStringLiteral("..."), 218, 57, 13, 12},
            {105, ControlKind::CheckBox, QStringLiteral("CHKB_PROTOTYP"), QStringLiteral("&ignorieren"), 10, 73, 220,
             11},
            {106, ControlKind::PushButton, QStringLiteral("PB_OK"), QStringLiteral("OK"), 117, 97, 53, 12,
             style::DefaultButton},
            {107, ControlKind::PushButton, QStringLiteral("PB_ABBRUCH"), QStringLiteral("Abbrechen"), 184, 97, 53, 12},
        };
        return d;
    }();
    return r;
}

WDLGACADSTART_VO::WDLGACADSTART_VO(QWidget* owner) : MYDIALOGWINDOW(owner, resource(), true)
{
    const QList<QPair<const char*, const char*>> tips = {
        {"SLE_ZEICHNUNGSNAME", "Name der neuen Zeichnung"},
        {"SLE_PROTOTYP", "Zu verwendende Zeichnungsvorlage"},
        {"PB_PROTOTYP", "Zeichnungsvorlagendatei suchen"},
        {"CHKB_PROTOTYP", "Eingestellte Zeichnungsvorlagendatei ignorieren"},
    };
    // The names are plain ASCII, but the tips are decoded as UTF-8 so that any umlaut put into
    // them later comes out right.
    for (const auto& [name, tip] : tips)
        if (QWidget* c = control(QString::fromLatin1(name)))
            c->setToolTip(QString::fromUtf8(tip));
}

// ---- the dialog ---------------------------------------------------------------------------------

WDLGACADSTART::WDLGACADSTART(QWidget* owner) : WDLGACADSTART_VO(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("WDLGACADSTART"));
    // 2. The template: the registry's, else the INI file's.
    QString prototype = maker::RegistryReadString(QStringLiteral("CU"), core::kRegistryExtrasKey,
                                                  QStringLiteral("ACAD-Prototyp"));
    // An empty registry value counts as none. Without an INI file as well, the template stays
    // empty.
    if (prototype.isEmpty())
        if (const maker::INIFILESPEC* ini = core::OINI())
            prototype = ini->GETSTRING(QStringLiteral("ACAD"), QStringLiteral("Prototyp"));
    // The edit signals are not connected yet, so this does not reach EDITCHANGE. That is why the
    // next step sets the box's state itself.
    setPROTOTYP(prototype);
    // 3. Without a template there is none to ignore.
    if (QWidget* box = control(QStringLiteral("CHKB_PROTOTYP")))
        box->setEnabled(!prototype.isEmpty());
    // 4. Centred over the window that asked for it, else over the screen
    CENTER();
    // The box follows its state however it was changed (a click also runs CHKB_PROTOTYP by name).
    if (auto* box = control<QCheckBox>(QStringLiteral("CHKB_PROTOTYP")))
        connect(box, &QCheckBox::toggled, this, [this] { CHKB_PROTOTYP(); });
    // Each connection keeps its own copy of the control name, because the loop variable is gone by
    // the time the text changes.
    for (const char* name : {"SLE_ZEICHNUNGSNAME", "SLE_PROTOTYP"})
        if (auto* e = control<QLineEdit>(QString::fromLatin1(name)))
            connect(e, &QLineEdit::textChanged, this, [this, n = QString::fromLatin1(name)] { EDITCHANGE(n); });
}

QString WDLGACADSTART::ZEICHNUNGSNAME() const
{
    auto* e = control<QLineEdit>(QStringLiteral("SLE_ZEICHNUNGSNAME"));
    return e ? e->text() : QString();
}

// Setting the text fires textChanged when it differs, so a name set by code updates the OK button
// just as typing does.
void WDLGACADSTART::setZEICHNUNGSNAME(const QString& name)
{
    if (auto* e = control<QLineEdit>(QStringLiteral("SLE_ZEICHNUNGSNAME")))
        e->setText(name);
}

QString WDLGACADSTART::PROTOTYP() const
{
    auto* e = control<QLineEdit>(QStringLiteral("SLE_PROTOTYP"));
    return e ? e->text() : QString();
}

// Returns what the field holds afterwards, not the argument; without the field that is an empty
// text.
QString WDLGACADSTART::setPROTOTYP(const QString& file)
{
    if (auto* e = control<QLineEdit>(QStringLiteral("SLE_PROTOTYP")))
        e->setText(file);
    return PROTOTYP();
}

// An empty drawing name disables OK, and an empty template disables the box, since there is
// nothing to ignore.
void WDLGACADSTART::EDITCHANGE(const QString& name)
{
    if (name == QLatin1String("SLE_ZEICHNUNGSNAME")) {
        if (QWidget* ok = control(QStringLiteral("PB_OK")))
            ok->setEnabled(!ZEICHNUNGSNAME().isEmpty());
    } else if (name == QLatin1String("SLE_PROTOTYP")) {
        if (QWidget* box = control(QStringLiteral("CHKB_PROTOTYP")))
            box->setEnabled(!PROTOTYP().isEmpty());
    }
}

// The states are derived from the box rather than flipped, so running this twice for one click, by
// name and by the toggled signal, gives the same result. A missing box counts as not ticked.
void WDLGACADSTART::CHKB_PROTOTYP()
{
    auto* box = control<QCheckBox>(QStringLiteral("CHKB_PROTOTYP"));
    const bool ticked = box && box->isChecked();
    for (const char* name : {"SLE_PROTOTYP", "PB_PROTOTYP"})
        if (QWidget* c = control(QString::fromLatin1(name)))
            c->setEnabled(!ticked);
}

void WDLGACADSTART::PB_PROTOTYP() { setPROTOTYP(GETACADPROTOTYP(this)); }

void WDLGACADSTART::PB_OK()
{
    auto* box = control<QCheckBox>(QStringLiteral("CHKB_PROTOTYP"));
    const bool ignore = box && box->isChecked();
    // LPROTOTYP is the reverse of the tick: true means that the template is to be used. The owner
    // is held by a guarded pointer and is skipped if it has been destroyed.
    if (m_owner) {
        ui::setProperty(m_owner, u"CZEICHNUNG", ZEICHNUNGSNAME());
        ui::setProperty(m_owner, u"LPROTOTYP", !ignore);
    }
    QString prototype = PROTOTYP();
    // Only the copy to be checked loses its trailing blanks: "X.DWT  " is looked up as "X.DWT"
    // while the field keeps its text.
    while (!prototype.isEmpty() && prototype.back().isSpace())
        prototype.chop(1);
    // A missing template does not hold the dialog open. After the warning the field is emptied, so
    // PROTOTYP() gives no file, and the dialog still ends with 1. With the box ticked the file is
    // not checked at all.
    if (!ignore && !prototype.isEmpty() && !vfs::isFile(prototype)) {
        warningBox(this, QStringLiteral("Zeichnungsvorlagendatei"),
                   QStringLiteral("Die eingestellte Zeichnungsvorlagendatei") + QStringLiteral("\r\n") + prototype
                       + QStringLiteral("\r\n") + QStringLiteral("existiert nicht!") + QStringLiteral("\r\n")
                       + QStringLiteral("Ich starte die neue Zeichnung ohne Zeichnungsvorlagendatei!"));
        setPROTOTYP(QString());
    }
    ENDDIALOG(1);
}

// The empty drawing name tells the owner that nothing is to be made; LPROTOTYP keeps whatever
// value it had.
void WDLGACADSTART::PB_ABBRUCH()
{
    if (m_owner)
        ui::setProperty(m_owner, u"CZEICHNUNG", QString());
    ENDDIALOG(0);
}

// Qt's own ways of dismissing a dialog, such as Escape, go through reject, so they clear the
// owner's drawing name just as the cancel button does.
void WDLGACADSTART::reject() { PB_ABBRUCH(); }

} // namespace orbi::shell
