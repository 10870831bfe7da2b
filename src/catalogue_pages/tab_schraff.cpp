/*
 * Builds the hatch page and keeps the views of a hatch name in step: record field, name edit,
 * style buttons, list mark and preview. On the way in, NOTIFY copies the record into the name
 * edits, and styles, previews and the marked pattern are then derived from those edits. On the way
 * out, a click on a pattern or a style goes through writeName, which sets edit and record
 * together. The click and typing handlers hang on signals Qt sends for user actions, so filling
 * controls from the record does not write it back. m_musterdatei ties the pattern list to its
 * file, and m_patterns caches the patterns read from each file.
 */
#include "catalogue_pages/tab_schraff.h"
#include "catalogue_pages/pagevalues.h"

#include "autocad/fundde_ole.h"
#include "autocad/wdlgacadclrwahl.h"
#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "catalogue_pages/winkelcombo.h"
#include "core/errorsystem.h"
#include "platform/hatch/hatchpreview.h"
#include "platform/hatch/patlist.h"
#include "platform/ui/controls.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSet>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orbi::catalogue_pages {

using namespace orbi::ui;
namespace f = catalogue::field;

namespace {

// The key under which regroup hangs a value on each radio button; RBGMUSTER and LISTBOXCLICK read
// it back, so a button's caption never matters.
const char* const kValueProperty = "groupValue";
// This role and kPatternRole have the same number, which does not clash because they sit on items
// of different lists: directories in LSTFILES, pattern names in LSTMUSTER.
constexpr int kDirectoryRole = Qt::UserRole;
constexpr int kPatternRole = Qt::UserRole;

// The style buttons of a version, in the order ignore, outer, normal, with their suffixes.
struct STYLEBUTTON {
    const char* name;
    const char* suffix;
};
// showStyle addresses these rows by index (0 ignore, 1 outer, 2 normal), so both tables must keep
// the same order. The suffixes must also equal the values the constructor gives the buttons, since
// one click path writes the table's suffix and the other the button's.
const STYLEBUTTON kStylesSw[] = {{"RDBIGNORE", ",_I"}, {"RDBAUSSEN", ",_O"}, {"RDBNORMAL", ",_N"}};
const STYLEBUTTON kStylesF[] = {{"RDBIGNORE_F", ",_I"}, {"RDBAUSSEN_F", ",_O"}, {"RDBNORMAL_F", ",_N"}};

// The page's layout needs the angle combo box's class before it is built.
const DialogResource& layoutWithItsControls()
{
    REGISTERWINKELCOMBO();
    return WDTAOBJVERWSCHRAFF_VO::resource();
}

// Accepts a decimal comma as well as a point: " 1,5 " becomes "1.5" and gives 1.5. Text that is no
// number, such as an empty edit or "1.234,5" (turned into "1.234.5"), gives the fallback.
double numberIn(QString text, double fallback)
{
    text = text.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : fallback;
}

} // namespace

// ---- WDTAOBJVERWSCHRAFF_VO ----------------------------------------------------------------------

const DialogResource& WDTAOBJVERWSCHRAFF_VO::resource()
{
    // Built once, on the first call, and kept for the life of the program, so the reference and
    // the address handed to the base class stay valid.
    static const DialogResource d = [] {
        DialogResource r;
        r.name = QStringLiteral("WDTAOBJVERWSCHRAFF_VO");
        r.w = 398;
        r.h = 173;
        r.fontFamily = QStringLiteral("MS Shell Dlg");
        const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
        // The aggregate ControlDef has no place here for a class name, so the angle boxes are made
        // by this helper; the class name must match the one REGISTERWINKELCOMBO registers.
        const auto angle = [&](int id, const char* name, int x, int y, int w, int h) {
            ControlDef c{id, ControlKind::Custom, s(name), QString(), x, y, w, h};
            c.className = QStringLiteral("WINKELCOMBO");
            return c;
        };
        // The names are what control() is asked for throughout the page and what the enabling
        // rules compare, so renaming an entry means changing the name lists and button tables too.
        r.controls = {
            {100, ControlKind::GroupBox, s("RBGMUSTER"), s("Schraffurmusterdatei"), 5, 3, 168, 152},
            {101, ControlKind::RadioButton, s("RDBSW"), s("s/w"), 12, 13, 29, 11},
            {102, ControlKind::RadioButton, s("RDBFARBE"), s("Farbe"), 52, 13, 44, 11},
            {103, ControlKind::PushButton, s("PBLISTE"), s("Liste a&ktualisieren"), 96, 12, 72, 13},
            {104, ControlKind::ListBox, s("LSTFILES"), QString(), 12, 28, 156, 58},
            {105, ControlKind::StaticText, s("FTSCHRAFFMUSTER"), s("enthaltene Schraffurmuster"), 12, 89, 99, 13},
            {106, ControlKind::ListBox, s("LSTMUSTER"), QString(), 12, 100, 156, 50},
            {107, ControlKind::GroupBox, s("GRBOPTIONENSW"), s("Schwarz-/Weiß-Fassung"), 180, 3, 212, 84},
            {108, ControlKind::StaticText, s("TXTMUSTER"), s("Muster:"), 186, 16, 26, 12},
            {109, ControlKind::Edit, s("HPNAME"), QString(), 213, 14, 99, 13},
            {110, ControlKind::RadioButton, s("RDBIGNORE"), s("ignorieren"), 186, 30, 46, 11},
            {111, ControlKind::RadioButton, s("RDBAUSSEN"), s("äußerer"), 186, 43, 42, 11},
            {112, ControlKind::RadioButton, s("RDBNORMAL"), s("normal"), 186, 56, 38, 11},
            {113, ControlKind::StaticText, s("TXTWINKEL"), s("Winkel:"), 245, 32, 29, 12},
            angle(114, "HPANG", 276, 30, 37, 69),
            {115, ControlKind::StaticText, s("TXTFAKTOR"), s("Faktor:"), 245, 55, 28, 12},
            {116, ControlKind::Edit, s("HPSCALE"), QString(), 276, 53, 37, 12},
            {117, ControlKind::StaticText, s("FTCOLOR"), s("Schraffurfarbe"), 186, 71, 53, 12},
            {118, ControlKind::Edit, s("HPCOLOR"), QString(), 275, 72, 37, 12},
            {119, ControlKind::PushButton, s("PBCOLOR"), s("..."), 317, 72, 18, 12},
            {120, ControlKind::GroupBox, s("GRBOPTIONEN_F"), s("Farbfassung"), 180, 89, 212, 81},
            {121, ControlKind::StaticText, s("FTMUSTER_F"), s("Muster:"), 186, 101, 26, 12},
            {122, ControlKind::Edit, s("HPNAME_F"), QString(), 213, 99, 99, 13},
            {123, ControlKind::RadioButton, s("RDBIGNORE_F"), s("ignorieren"), 186, 118, 46, 11},
            {124, ControlKind::RadioButton, s("RDBAUSSEN_F"), s("äußerer"), 186, 131, 42, 11},
            {125, ControlKind::RadioButton, s("RDBNORMAL_F"), s("normal"), 186, 143, 38, 11},
            {126, ControlKind::StaticText, s("TXTWINKEL_F"), s("Winkel:"), 248, 119, 28, 12},
            angle(127, "HPANG_F", 275, 117, 37, 55),
            {128, ControlKind::StaticText, s("TXTFAKTOR_F"), s("Faktor:"), 248, 141, 28, 12},
            {129, ControlKind::Edit, s("HPSCALE_F"), QString(), 275, 139, 37, 13},
            {130, ControlKind::StaticText, s("FTCOLOR_F"), s("Schraffurfarbe"), 186, 156, 78, 13},
            {131, ControlKind::Edit, s("HPCOLOR_F"), QString(), 275, 155, 37, 12},
            {132, ControlKind::PushButton, s("PBCOLOR_F"), s("..."), 317, 155, 18, 12},
            {133, ControlKind::PushButton, s("PBOPGEN"), s("&Schraffurgenerator"), 5, 158, 71, 12},
            {134, ControlKind::Custom, s("OLEHATCHSW"), QString(), 317, 15, 69, 49},
            {135, ControlKind::Custom, s("OLEHATCH_F"), QString(), 317, 100, 69, 50},
        };
        return r;
    }();
    return d;
}

WDTAOBJVERWSCHRAFF_VO::WDTAOBJVERWSCHRAFF_VO(QWidget* owner, int controlId)
    : OBJVERWPAGE(owner, controlId, &layoutWithItsControls())
{
    for (const char* name : {"PBCOLOR", "PBCOLOR_F"})
        control(QString::fromLatin1(name))->setToolTip(QStringLiteral("Farbe für Schraffur auswählen"));
    control(QStringLiteral("PBOPGEN"))->setToolTip(QStringLiteral("Schraffurgenerator in AutoCAD Map"));
    LSTFILES()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Puts the given buttons into an exclusive group of their own and attaches their values. Three
    // separate groups are needed because version, black-and-white style and colour style are
    // chosen independently; in a common group, checking one would clear the others.
    const auto regroup = [this](QButtonGroup*& group, const QList<QPair<const char*, const char*>>& buttons) {
        group = new QButtonGroup(this);
        group->setExclusive(true);
        for (const auto& [name, value] : buttons) {
            auto* b = control<QRadioButton>(QString::fromLatin1(name));
            b->setProperty(kValueProperty, QString::fromLatin1(value));
            // The button first leaves the group it was built into, so that the old group no longer
            // has a say in what is checked.
            if (QButtonGroup* old = b->group())
                old->removeButton(b);
            group->addButton(b);
        }
    };
    regroup(m_version, {{"RDBSW", "1"}, {"RDBFARBE", "2"}});
    regroup(m_styleSw, {{"RDBIGNORE", ",_I"}, {"RDBAUSSEN", ",_O"}, {"RDBNORMAL", ",_N"}});
    regroup(m_styleF, {{"RDBIGNORE_F", ",_I"}, {"RDBAUSSEN_F", ",_O"}, {"RDBNORMAL_F", ",_N"}});

    // The angles are a drop-down whose text the user may also type; the bindings are made anew
    // for the editable form.
    for (const char* name : {"HPANG", "HPANG_F"})
        if (auto* angle = control<WINKELCOMBO>(QString::fromLatin1(name))) {
            angle->setEditable(true);
            // Pressing Enter after typing an angle would otherwise add the typed text to the
            // drop-down list.
            angle->setInsertPolicy(QComboBox::NoInsert);
            // The height in the layout is that of the dropped-down list.
            angle->resize(angle->width(), angle->sizeHint().height());
        }
    binder().setCandidates(controls());
}

// Gives an empty string when no version is checked; LISTBOXCLICK then ignores the click, while
// markRecordPattern falls back to black and white.
QVariant WDTAOBJVERWSCHRAFF_VO::RBGMUSTER() const
{
    const QAbstractButton* b = m_version->checkedButton();
    return b ? b->property(kValueProperty).toString() : QString();
}

// Checks the button whose stored value equals the given one, and returns the value unchanged even
// if no button has it. Setting it from code sends no clicked signal, so a caller that needs the
// controls and the list mark to follow has to run CHKCONTROLS and markRecordPattern itself.
QVariant WDTAOBJVERWSCHRAFF_VO::setRBGMUSTER(const QVariant& value)
{
    const QString v = textOf(value);
    for (QAbstractButton* b : m_version->buttons())
        if (b->property(kValueProperty).toString() == v) {
            b->setChecked(true);
            return value;
        }
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while all
    // are cleared. With the value "3", for instance, both buttons end up off and RBGMUSTER returns
    // "".
    m_version->setExclusive(false);
    for (QAbstractButton* b : m_version->buttons())
        b->setChecked(false);
    m_version->setExclusive(true);
    return value;
}

QListWidget* WDTAOBJVERWSCHRAFF_VO::LSTFILES() const { return control<QListWidget>(QStringLiteral("LSTFILES")); }

QListWidget* WDTAOBJVERWSCHRAFF_VO::LSTMUSTER() const { return control<QListWidget>(QStringLiteral("LSTMUSTER")); }

// ---- WDTAOBJVERWSCHRAFF -------------------------------------------------------------------------

const QStringList& WDTAOBJVERWSCHRAFF::blackWhiteGroup()
{
    // CHKCONTROLS compares these names with upper-cased object names, so they must be in upper
    // case. The preview container is not among them: changing the version does not grey out the
    // other version's preview.
    static const QStringList n = names({"GRBOPTIONENSW", "TXTMUSTER", "RDBIGNORE", "RDBAUSSEN", "RDBNORMAL",
                                        "TXTWINKEL", "TXTFAKTOR", "HPANG", "HPNAME", "HPSCALE", "HPCOLOR", "FTCOLOR",
                                        "PBCOLOR"});
    return n;
}

const QStringList& WDTAOBJVERWSCHRAFF::colourGroup()
{
    static const QStringList n = names({"GRBOPTIONEN_F", "FTMUSTER_F", "RDBIGNORE_F", "RDBAUSSEN_F", "RDBNORMAL_F",
                                        "TXTWINKEL_F", "TXTFAKTOR_F", "HPANG_F", "HPNAME_F", "HPSCALE_F", "HPCOLOR_F",
                                        "FTCOLOR_F", "PBCOLOR_F"});
    return n;
}

// The lists, the default version and the previews are set up before the signals are connected, so
// that none of this preparation runs a handler.
WDTAOBJVERWSCHRAFF::WDTAOBJVERWSCHRAFF(QWidget* owner, int controlId) : WDTAOBJVERWSCHRAFF_VO(owner, controlId)
{
    setObjectName(QStringLiteral("WDTAOBJVERWSCHRAFF"));
    FILLFILELIST();
    setRBGMUSTER(QStringLiteral("1"));
    // Holds only until the first CHKCONTROLS, which then decides on this edit together with the
    // rest of its group.
    control(f::HPNAME)->setEnabled(false);
    // The record the window stands on: the style of its black-and-white name is shown, nothing is
    // written.
    if (core::DataServer* server = SERVER())
        showStyle(m_styleSw, textOf(server->fieldGet(f::HPNAME)), true);
    embedPreviews();

    // Row -1 means that no file is current any more, and there is nothing to read then. Qt reports
    // only a change of row, so clicking the file that is already current does not read it again.
    connect(LSTFILES(), &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            LISTBOXSELECT();
    });
    // A double click sends both signals, so LISTBOXCLICK can run more than once for one gesture;
    // it has to give the same result when repeated.
    connect(LSTMUSTER(), &QListWidget::itemClicked, this, [this] { LISTBOXCLICK(); });
    connect(LSTMUSTER(), &QListWidget::itemActivated, this, [this] { LISTBOXCLICK(); });
    // The clicked signal comes from the user alone. With toggled instead, showStyle would set off
    // BUTTONCLICK while merely showing a record, and the record would be written.
    for (QButtonGroup* g : {m_styleSw, m_styleF})
        for (QAbstractButton* b : g->buttons())
            connect(b, &QAbstractButton::clicked, this, [this, b] { BUTTONCLICK(b->objectName()); });
    // The version the lists serve: its group is offered at once, not only at the next check.
    for (QAbstractButton* b : m_version->buttons())
        connect(b, &QAbstractButton::clicked, this, [this] {
            CHKCONTROLS();
            markRecordPattern();
        });
    // The previews follow the angle and the scale the user sets.
    for (const bool blackWhite : {true, false}) {
        // Both activated and textEdited leave out changes made by code, which is why
        // showRecordPatterns calls followAngleAndScale itself after a record change.
        auto* angle = control<QComboBox>(blackWhite ? f::HPANG : f::HPANG_F);
        connect(angle, &QComboBox::activated, this, [this, blackWhite] { followAngleAndScale(blackWhite); });
        if (angle->lineEdit())
            connect(angle->lineEdit(), &QLineEdit::textEdited, this,
                    [this, blackWhite] { followAngleAndScale(blackWhite); });
        connect(control<QLineEdit>(blackWhite ? f::HPSCALE : f::HPSCALE_F), &QLineEdit::textEdited, this,
                [this, blackWhite] { followAngleAndScale(blackWhite); });
    }
}

WDTAOBJVERWSCHRAFF::~WDTAOBJVERWSCHRAFF() { DESTROY(); }

void WDTAOBJVERWSCHRAFF::embedPreviews()
{
    // Creates a preview inside the named container and lets it fill the whole of it, or returns
    // null when the control cannot be created. The container, as the parent, owns the preview.
    const auto embed = [this](const QString& container) -> hatch::HatchPreview* {
        QWidget* place = control(container);
        hatch::HatchPreview* preview = hatch::createHatchPatternControl(QString::fromLatin1(hatch::kHatchPatternProgId), place);
        if (!preview)
            return nullptr;
        // A name of its own, such as "OLEHATCHSWCONTROL", keeps a lookup of "OLEHATCHSW" pointing
        // at the container.
        preview->setObjectName(container + QStringLiteral("CONTROL"));
        auto* layout = new QVBoxLayout(place);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(preview);
        return preview;
    };
    // Only the first embedding is tested; without it the page works without previews and with
    // the angle combo boxes' own step.
    m_previewSw = embed(QStringLiteral("OLEHATCHSW"));
    if (!m_previewSw)
        return;
    m_previewF = embed(QStringLiteral("OLEHATCH_F"));
    // The colour preview can be missing although the first one exists, so each pointer is tested
    // by itself, here and wherever previewOf is used.
    for (hatch::HatchPreview* p : {m_previewSw.data(), m_previewF.data()})
        if (p)
            p->setMetric(true);
    for (const char* name : {"HPANG", "HPANG_F"})
        if (auto* angle = control<WINKELCOMBO>(QString::fromLatin1(name)))
            angle->FILLWINKEL(15);
}

// The QPointers turn null when their preview dies, whether here or with its container. A second
// call, or the one from the destructor, therefore deletes null, which does nothing.
void WDTAOBJVERWSCHRAFF::DESTROY()
{
    delete m_previewSw.data();
    delete m_previewF.data();
}

// The comparison ignores case. Null comes back for an unknown version as well as for a preview
// that was not created, so callers must test the result.
hatch::HatchPreview* WDTAOBJVERWSCHRAFF::previewOf(const QString& version) const
{
    return version.compare(QLatin1String("SW"), Qt::CaseInsensitive) == 0 ? m_previewSw.data()
           : version.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0 ? m_previewF.data()
                                                                           : nullptr;
}

// The state of the owner may have changed while the page was hidden; checking here means the
// controls are right as soon as the page appears, without waiting for the next notification.
void WDTAOBJVERWSCHRAFF::showEvent(QShowEvent* event)
{
    WDTAOBJVERWSCHRAFF_VO::showEvent(event);
    CHKCONTROLS();
}

// Checks the style button that fits the name, without writing anything. With olderForms,
// "ANSI31,a" and "ANSI31,_O" both show outer, and so does a plain "ANSI31". Without it, the plain
// name leaves all three buttons off, and the short forms such as ",A" count only for the
// black-and-white group.
void WDTAOBJVERWSCHRAFF::showStyle(QButtonGroup* group, const QString& name, bool olderForms)
{
    // Any group other than the black-and-white one is treated as the colour group.
    const STYLEBUTTON* buttons = group == m_styleSw ? kStylesSw : kStylesF;
    const auto press = [this, buttons](int i) { control<QRadioButton>(QString::fromLatin1(buttons[i].name))->setChecked(true); };
    if (olderForms) {
        // The page's creation: the older lower-case forms first, then the current ones; a name
        // without a style shows the outer style.
        const char* older[] = {",i", ",a", ",n"};
        for (int i = 0; i < 3; ++i)
            if (name.contains(QLatin1String(older[i]))) {
                press(i);
                return;
            }
        const QString upper = name.toUpper();
        for (int i = 0; i < 3; ++i)
            if (upper.contains(QLatin1String(buttons[i].suffix))) {
                press(i);
                return;
            }
        press(1);
        return;
    }
    const QString upper = name.toUpper();
    // The first hit wins. The short and the current forms cannot be mistaken for each other
    // because of the underscore: "ANSI31,_N" does not contain ",N" and is found only by ",_N".
    QList<QPair<QString, int>> tests;
    if (group == m_styleSw)
        tests << qMakePair(QStringLiteral(",I"), 0) << qMakePair(QStringLiteral(",A"), 1)
              << qMakePair(QStringLiteral(",N"), 2);
    tests << qMakePair(QStringLiteral(",_I"), 0) << qMakePair(QStringLiteral(",_O"), 1)
          << qMakePair(QStringLiteral(",_N"), 2);
    for (const auto& [suffix, i] : tests)
        if (upper.contains(suffix)) {
            press(i);
            return;
        }
    // No style was recognised, so none is shown; a click on a pattern then writes the pattern name
    // without a suffix.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

// On a record change the name edits are filled first, because the styles, the previews and the
// list mark are all read from the edits and not from the record. CHKCONTROLS follows even without
// a server, so that the page can switch itself off.
void WDTAOBJVERWSCHRAFF::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    switch (code) {
    case kNotifyRecordChange:
        if (core::DataServer* server = SERVER()) {
            for (const QString& field : {f::HPNAME, f::HPNAME_F}) {
                auto* edit = control<QLineEdit>(field);
                const QString shown = rightTrimmed(textOf(server->fieldGet(field)));
                // Showing the record is no edit of it.
                const QSignalBlocker blocker(edit);
                // Setting the same text again would still move the cursor to the end and drop the
                // undo history.
                if (edit->text() != shown)
                    edit->setText(shown);
            }
            showStyle(m_styleSw, control<QLineEdit>(f::HPNAME)->text(), false);
            showStyle(m_styleF, control<QLineEdit>(f::HPNAME_F)->text(), false);
            showRecordPatterns();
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

// Collects the names of the controls that must be off and switches everything else on. If only
// black and white is allowed but the version stands on "2", both option groups and RDBFARBE go
// off, while RDBSW stays on so that the user can change over.
void WDTAOBJVERWSCHRAFF::CHKCONTROLS()
{
    const WDTAOBJVERW* owner = OBJVERW();
    const bool sw = owner && owner->LSWSCHRAFF();
    const bool colour = owner && owner->LFARBSCHRAFF();
    // A hatch belongs to an area only. Without an owner, with another topology, or with neither
    // version allowed, the whole page is off and the finer rules are not looked at.
    if (!owner || owner->NTOPO() != catalogue::TopologyArea || (!sw && !colour)) {
        DISABLECONTROLS();
        return;
    }
    // Every control is on except what the state rules out; a control is touched only when its
    // state is to change, so the check every second does not flicker.
    const QString version = RBGMUSTER().toString();
    QSet<QString> off;
    if (!sw)
        off.insert(QStringLiteral("RDBSW"));
    if (!sw || version != QLatin1String("1"))
        for (const QString& name : blackWhiteGroup())
            off.insert(name);
    if (!colour)
        off.insert(QStringLiteral("RDBFARBE"));
    if (!colour || version != QLatin1String("2"))
        for (const QString& name : colourGroup())
            off.insert(name);
    for (QWidget* w : childControls(this)) {
        const bool on = !off.contains(w->objectName().toUpper());
        if (isControlEnabled(w) != on)
            w->setEnabled(on);
    }
}

// Sets edit and record together, since the list mark and the previews read the edit and would
// otherwise show another name than the one stored. Without a server only the edit changes.
void WDTAOBJVERWSCHRAFF::writeName(bool blackWhite, const QString& text)
{
    const QString field = blackWhite ? f::HPNAME : f::HPNAME_F;
    control<QLineEdit>(field)->setText(text);
    if (core::DataServer* server = SERVER())
        server->fieldPut(field, text);
}

// Looks the button up in both tables, so the name alone tells version and style; a name in neither
// table changes nothing.
void WDTAOBJVERWSCHRAFF::BUTTONCLICK(const QString& controlName)
{
    const QString name = controlName.toUpper();
    for (const bool blackWhite : {true, false}) {
        const STYLEBUTTON* buttons = blackWhite ? kStylesSw : kStylesF;
        for (int i = 0; i < 3; ++i) {
            if (name != QLatin1String(buttons[i].name))
                continue;
            QString text = control<QLineEdit>(blackWhite ? f::HPNAME : f::HPNAME_F)->text();
            // Everything from the first comma on is replaced, so older suffixes go too: with
            // "ANSI31,a" in the edit, a click on RDBNORMAL cuts it to "ANSI31" and writes
            // "ANSI31,_N".
            const qsizetype comma = text.indexOf(QLatin1Char(','));
            if (comma >= 0)
                text.truncate(comma);
            writeName(blackWhite, rightTrimmed(text) + QLatin1String(buttons[i].suffix));
            return;
        }
    }
}

// Refills the file list from the support path. The pattern list and m_musterdatei are left as they
// are, so the patterns on show still belong to the file named there and can still be clicked.
void WDTAOBJVERWSCHRAFF::FILLFILELIST()
{
    QList<hatch::PatternFileEntry> entries;
    {
        // Whatever goes wrong while AutoCAD is asked leaves the page without directories.
        core::ErrorHandlerScope scope(core::breakingHandler);
        core::recoverySection([&] {
            QString path;
            // A reader installed in WDTAOBJVERW takes precedence over asking AutoCAD; when it
            // yields no value the path is empty.
            if (WDTAOBJVERW::supportPathReader().get())
                path = WDTAOBJVERW::supportPathReader().get()().value_or(QString());
            else
                path = autocad::ACADGETPROPERTY(QStringLiteral("SUPPORTPATH")).toString();
            entries = hatch::listPatternFiles(path);
        });
    }
    QListWidget* list = LSTFILES();
    // Held back so that refilling the list does not pass for the user choosing a file.
    const QSignalBlocker blocker(list);
    list->clear();
    // Dropping the cache makes the next patternsOf read every file anew, including those whose
    // time of change cannot be determined.
    m_patterns.clear();
    for (const hatch::PatternFileEntry& e : entries) {
        auto* item = new QListWidgetItem(e.fileName, list);
        item->setData(kDirectoryRole, e.directory);
    }
    // With no current row, the next click on any file counts as a change, even on the one that was
    // current before.
    list->setCurrentRow(-1);
}

void WDTAOBJVERWSCHRAFF::PBLISTE() { FILLFILELIST(); }

// Shows the patterns of the current file and remembers its path, which LISTBOXCLICK needs to name
// the pattern's file. The mark comes last because it searches the list just filled.
void WDTAOBJVERWSCHRAFF::LISTBOXSELECT()
{
    const QListWidgetItem* item = LSTFILES()->currentItem();
    if (!item)
        return;
    // Directory and name are joined without a separator, so the stored directory has to end in
    // one. fileOfPattern joins them in the same way, which lets both share the cache entry under
    // that path.
    const QString path = item->data(kDirectoryRole).toString() + item->text();
    READSCHRAFFMUSTER(path);
    m_musterdatei = path;
    markRecordPattern();
}

void WDTAOBJVERWSCHRAFF::READSCHRAFFMUSTER(const QString& path)
{
    // Taken as a copy: the reference patternsOf returns points into m_patterns and does not
    // outlast a change of that table.
    const QList<hatch::PatternListEntry> entries = patternsOf(path);
    QListWidget* list = LSTMUSTER();
    const QSignalBlocker blocker(list);
    list->clear();
    for (const hatch::PatternListEntry& e : entries) {
        auto* item = new QListWidgetItem(e.text, list);
        // The item shows the entry's text, but the bare name is what gets written and compared, so
        // it is kept separately.
        item->setData(kPatternRole, e.name);
    }
}

// Takes the clicked pattern over into the version being edited. With version "1", "ANSI31" clicked
// and outer checked, the preview gets the file path followed by "(ANSI31)", and "ANSI31,_O" goes
// to the edit and the record. With no version checked the click has no effect.
void WDTAOBJVERWSCHRAFF::LISTBOXCLICK()
{
    const QListWidgetItem* item = LSTMUSTER()->currentItem();
    if (!item)
        return;
    const QString version = RBGMUSTER().toString();
    if (version != QLatin1String("1") && version != QLatin1String("2"))
        return;
    const bool blackWhite = version == QLatin1String("1");
    const QString pattern = item->data(kPatternRole).toString();
    if (hatch::HatchPreview* preview = previewOf(blackWhite ? QStringLiteral("SW") : QStringLiteral("F"))) {
        preview->setPattern(m_musterdatei + QLatin1Char('(') + pattern + QLatin1Char(')'));
        // The preview must be given angle and scale again here, as the typing handlers do not run
        // when only the pattern changes.
        followAngleAndScale(blackWhite);
    }
    const QAbstractButton* style = (blackWhite ? m_styleSw : m_styleF)->checkedButton();
    writeName(blackWhite, pattern + (style ? style->property(kValueProperty).toString() : QString()));
}

// Returns the first file that holds the pattern, ignoring case and surrounding blanks, or an empty
// string for an empty or unknown name. If several files hold the same name, the order of the
// search decides.
QString WDTAOBJVERWSCHRAFF::fileOfPattern(const QString& pattern)
{
    const QString wanted = pattern.trimmed().toUpper();
    if (wanted.isEmpty())
        return {};
    // The file the pattern list shows first, then the other listed files.
    QStringList files;
    if (!m_musterdatei.isEmpty())
        files << m_musterdatei;
    const QListWidget* list = LSTFILES();
    for (int i = 0; i < list->count(); ++i)
        files << list->item(i)->data(kDirectoryRole).toString() + list->item(i)->text();
    // The inner loop walks a list inside m_patterns, so its body must not call patternsOf again:
    // an insertion could move the entries. The chosen file can occur twice in the search, but its
    // second turn is served from the cache.
    for (const QString& file : std::as_const(files))
        for (const hatch::PatternListEntry& e : patternsOf(file))
            if (e.name.trimmed().toUpper() == wanted)
                return file;
    return {};
}

// Reads a file only when it is not cached or its time of change differs. The reference returned
// stays good only until m_patterns changes next.
const QList<hatch::PatternListEntry>& WDTAOBJVERWSCHRAFF::patternsOf(const QString& file)
{
    // Without a host path the time is invalid, and two invalid times compare equal; such a file is
    // read once and kept until FILLFILELIST empties the cache.
    const std::optional<QString> host = vfs::toHost(file);
    const QDateTime modified = host ? QFileInfo(*host).lastModified() : QDateTime();
    auto it = m_patterns.find(file);
    // The hatch generator writes into these files while the page is open.
    if (it == m_patterns.end() || it->modified != modified)
        it = m_patterns.insert(file, {modified, hatch::listPatterns(file)});
    return it->entries;
}

// Serves both versions whichever is being edited, as both previews are visible together. It reads
// the name edits, so these must hold the record's names beforehand.
void WDTAOBJVERWSCHRAFF::showRecordPatterns()
{
    for (const bool blackWhite : {true, false}) {
        const QString pattern = catalogue::READHATCH(control<QLineEdit>(blackWhite ? f::HPNAME : f::HPNAME_F)->text()).pattern;
        hatch::HatchPreview* preview = previewOf(blackWhite ? QStringLiteral("SW") : QStringLiteral("F"));
        if (!preview)
            continue;
        const QString file = fileOfPattern(pattern);
        // A pattern no listed file holds cannot be drawn: an empty preview, not the last one.
        preview->setPattern(file.isEmpty() ? QString() : file + QLatin1Char('(') + pattern.trimmed() + QLatin1Char(')'));
        followAngleAndScale(blackWhite);
    }
    markRecordPattern();
}

// Marks the edited version's pattern in the list, or nothing if the file on show does not hold it;
// no other file is opened for that.
void WDTAOBJVERWSCHRAFF::markRecordPattern()
{
    const QString version = RBGMUSTER().toString();
    // Only "2" selects colour, so an unset version is treated as black and white.
    const bool blackWhite = version != QLatin1String("2");
    const QString pattern =
        catalogue::READHATCH(control<QLineEdit>(blackWhite ? f::HPNAME : f::HPNAME_F)->text()).pattern.trimmed();
    QListWidget* list = LSTMUSTER();
    const QSignalBlocker blocker(list);
    int row = -1;
    for (int i = 0; i < list->count() && row < 0 && !pattern.isEmpty(); ++i)
        if (list->item(i)->data(kPatternRole).toString().compare(pattern, Qt::CaseInsensitive) == 0)
            row = i;
    list->setCurrentRow(row);
    if (row < 0)
        list->clearSelection();
}

// Hands the texts as they stand to the preview: "45" and "1,5" give angle 45 and scale 1.5.
// Half-typed or empty text gives angle 0 and scale 1, so the preview stays drawable while the user
// types.
void WDTAOBJVERWSCHRAFF::followAngleAndScale(bool blackWhite)
{
    hatch::HatchPreview* preview = previewOf(blackWhite ? QStringLiteral("SW") : QStringLiteral("F"));
    if (!preview)
        return;
    preview->setAngle(numberIn(control<QComboBox>(blackWhite ? f::HPANG : f::HPANG_F)->currentText(), 0));
    preview->setScale(numberIn(control<QLineEdit>(blackWhite ? f::HPSCALE : f::HPSCALE_F)->text(), 1));
}

void WDTAOBJVERWSCHRAFF::chooseColour(bool blackWhite)
{
    const QString field = blackWhite ? f::HPCOLOR : f::HPCOLOR_F;
    auto* edit = control<QLineEdit>(field);
    // An edit that is empty or holds no number starts the dialog at 0. A negative result means no
    // colour was chosen, and then neither record nor edit is touched.
    const int chosen = autocad::GETACADCOLOR(edit->text().trimmed().toInt(), this, true, false);
    if (chosen < 0)
        return;
    // The record keeps the three-character form, the edit shows the number alone.
    if (core::DataServer* server = SERVER())
        server->fieldPut(field, catalogue::COLOURTEXT(chosen));
    // Silenced so that nothing listening to the edit takes the plain number for an entry and
    // stores it over the form just written.
    const QSignalBlocker blocker(edit);
    edit->setText(QString::number(chosen));
}

void WDTAOBJVERWSCHRAFF::PBCOLOR() { chooseColour(true); }

void WDTAOBJVERWSCHRAFF::PBCOLOR_F() { chooseColour(false); }

void WDTAOBJVERWSCHRAFF::PBOPGEN()
{
    core::ErrorHandlerScope scope(core::breakingHandler);
    core::recoverySection(
        [] {
            // AutoCAD is brought to the front before the command is sent, since the generator is
            // then operated there. If any of the three steps fails, the rest is skipped and the
            // second function reports the error.
            autocad::ACADSETPROPERTY(QStringLiteral("VISIBLE"), true);
            autocad::ACADSHOW();
            // The blank at the end acts like Enter on AutoCAD's command line, so the command
            // starts at once.
            autocad::ACADCMD(QStringLiteral("opgen "));
        },
        [this](const core::ErrorObject& error) {
            warningBox(this, QStringLiteral("Schraffurgeneratorvorschau"),
                       QStringLiteral("Beim Start des Schraffurgenerators ist ein Fehler aufgetreten.\r\n(")
                           + error.description
                           + QStringLiteral(")\r\nBitte überprüfen Sie, ob AutoCAD Map\r\nnoch eine Eingabe erwartet "
                                            "und \r\nstarten Sie dann den Schraffurgenerator erneut!"));
        });
}

} // namespace orbi::catalogue_pages
