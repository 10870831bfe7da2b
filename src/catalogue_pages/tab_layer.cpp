/*
 * Drives four like-built groups of layer settings from one table, so that layout, loading,
 * enabling and storing are written once and picked by a group letter. The table here holds
 * positions, ids and texts; LAYERGROUPS supplies the record's field names, and both are joined by
 * that letter. On a record change loadLists fills the line-weight lists and plot boxes, then
 * CHKCONTROLS turns the owner window's topology and representation codes into groups switched on
 * or off. User input goes the other way, through the signal handlers and choosers into write. The
 * lists must be filled with their entries before loadLists can select one.
 */
#include "catalogue_pages/tab_layer.h"

#include "autocad/fundde_ole.h"
#include "autocad/wdlgacadclrwahl.h"
#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "maker_ui/wdlgauswahl.h"
#include "platform/ui/uiservice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

namespace orbi::catalogue_pages {

using namespace orbi::ui;
namespace f = catalogue::field;

namespace {

// One layer group: its letter, the suffix of its methods, its place and its texts.
struct GROUPDEF {
    // The key that joins this entry to its counterpart in LAYERGROUPS; a letter used here needs an
    // entry there, because the page uses the result of fieldsOf without a null check.
    char letter;
    // Completes control names: "GRB" and "SW" give GRBSW. The button names formed this way equal
    // methods of the page class, such as PBLAYERCLRSW, so a suffix cannot be changed on its own.
    const char* suffix;
    const char* caption;
    // Upper left corner of the group's frame; the other controls of the group are placed relative
    // to it.
    int x, y;
    // resource ids: box, name, colour, colour button, line type, line-type button, factor,
    // line-weight list, plot; then the five labels
    int ids[9];
    // In the order name, colour, line type, factor, line weight, as resource() uses them.
    int labelIds[5];
    const char* nameTip;
    const char* colourTip;
};

// Two columns of two frames, each 192 by 82: the left column ends at 3 + 192 = 195, before the
// right one starts at 204, and the lower row ends at 88 + 82 = 170 of 173. The ids follow no
// pattern, so they are listed one by one.
const GROUPDEF kGroups[] = {
    {'G', "GRENZEN", "Flächenbegrenzungen", 3, 2, {102, 101, 105, 156, 107, 108, 110, 143, 149},
     {160, 161, 162, 163, 164}, "Layername für die Flächengrenzen", "Layerfarbe für die Flächengrenzen auswählen"},
    {'S', "SW", "Schwarz-/Weiß-Darstellung", 3, 88, {111, 113, 115, 155, 117, 118, 120, 145, 150},
     {165, 166, 167, 168, 169}, "Layername für die Elemente der Schwarz-/Weißfassung",
     "Layerfarbe für die Schwarz-/Weiß-Fassung auswählen"},
    {'F', "FARBE", "Farb-Darstellung", 204, 2, {121, 123, 125, 154, 127, 128, 130, 147, 151},
     {170, 171, 172, 173, 174}, "Layername für die Elemente der Farbdarstellung",
     "Layerfarbe für die Farbfassung auswählen"},
    {'N', "NEUTRAL", "Neutrale Darstellung", 204, 88, {131, 133, 135, 153, 137, 138, 140, 142, 152},
     {175, 176, 177, 178, 179},
     "Layername für Elemente, die sowohl in der Schwarz-/Weiß als auch in der Farbfassung angezeigt werden",
     "Layerfarbe für die neutrale Darstellung auswählen"},
};

// Null for a letter that is not in the table.
const GROUPDEF* groupOf(char letter)
{
    for (const GROUPDEF& g : kGroups)
        if (g.letter == letter)
            return &g;
    return nullptr;
}

// The pointer refers into the list of LAYERGROUPS and is not owned by the caller. It is null for
// an unknown letter.
const catalogue::LAYERGROUP* fieldsOf(char letter)
{
    for (const catalogue::LAYERGROUP& g : catalogue::LAYERGROUPS())
        if (g.letter == QLatin1Char(letter))
            return &g;
    return nullptr;
}

QString s(const char* utf8) { return QString::fromUtf8(utf8); }
// For example "FTNAME_" and 'G' give FTNAME_G.
QString withLetter(const char* stem, char letter) { return QString::fromLatin1(stem) + QLatin1Char(letter); }
QString withSuffix(const char* stem, const GROUPDEF& g) { return QString::fromLatin1(stem) + QString::fromLatin1(g.suffix); }

// The fourteen controls of a group, by name.
QStringList groupControls(char letter)
{
    const GROUPDEF* g = groupOf(letter);
    const catalogue::LAYERGROUP* fields = fieldsOf(letter);
    // An unknown letter gives an empty list, so a loop over the names does nothing.
    if (!g || !fields)
        return {};
    // The four record-named edits appear under their field names. The line-weight list and the
    // plot box have names of their own, which is why loadLists and the handlers have to map them
    // to their fields.
    return {withSuffix("GRB", *g),          withLetter("FTNAME_", letter),   withLetter("FTFARBE_", letter),
            withLetter("FTLTP_", letter),   withLetter("FTLTSCALE_", letter), withLetter("FTLSTARK_", letter),
            fields->name,                   fields->colour,                   fields->lineType,
            fields->lineTypeScale,          withSuffix("PBLAYERCLR", *g),     withSuffix("PBSUCHELTP", *g),
            withLetter("CMBL_", letter) + QStringLiteral("_LSTARK"),           withLetter("CHKPLOT_", letter)};
}

} // namespace

const QList<QPair<QString, int>>& LINEWEIGHTS()
{
    static const QList<QPair<QString, int>> weights = [] {
        QList<QPair<QString, int>> w{{QStringLiteral("Vorgabe"), -1}};
        // The numbers are hundredths of a millimetre. The remainder is padded to two digits: 5
        // becomes "0.05 mm", where it would otherwise read "0.5 mm", and 106 becomes "1.06 mm".
        for (int hundredths : {0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, 140,
                               158, 200, 211})
            w.append({QStringLiteral("%1.%2 mm").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0')),
                      hundredths});
        return w;
    }();
    return weights;
}

// The order of the characters is also the order in which a warning lists them. The blank is the
// one white-space character in it; a tab inside a name is not removed.
const QString& FORBIDDENLAYERCHARS()
{
    // blank, umlauts and sharp s, < > | , ; . : # ' + * ~ ` ´ ^ ° ! § $ % & / ( ) = ² ³ { [ ] } \ @ € "
    static const QString chars = QString::fromUtf8(" äöüÄÖÜß<>|,;.:#'+*~`´^°!§$%&/()=²³{[]}\\@€\"");
    return chars;
}

// Works in two passes: the first splits the name into kept and refused characters, the second
// sorts the refused ones. "a;b ä;" gives the name "ab" and, in list order, a blank, "ä" and ";",
// with the repeated ";" named once.
QString CLEANLAYERNAME(const QString& name, QString* found)
{
    // A blank at an end is as forbidden as one inside; other white space at the ends is trimmed.
    QString clean;
    clean.reserve(name.size());
    QString seen;
    for (const QChar c : name) {
        if (FORBIDDENLAYERCHARS().contains(c)) {
            if (!seen.contains(c))
                seen.append(c);
        } else {
            clean.append(c);
        }
    }
    // The caller may pass null when only the cleaned name matters. Otherwise old content is
    // cleared first, so an empty result means that nothing forbidden occurred.
    if (found) {
        // In the order of the list, as the check names them.
        found->clear();
        for (const QChar c : FORBIDDENLAYERCHARS())
            if (seen.contains(c))
                found->append(c);
    }
    // Trimming can change a name although `found` is empty, for instance when it starts with a
    // tab.
    return clean.trimmed();
}

// ---- WDTAOBJVERWLAYER_VO ----------------------------------------------------------------------

const DialogResource& WDTAOBJVERWLAYER_VO::resource()
{
    // Kept for the life of the program, because the constructor passes its address on to the base
    // class.
    static const DialogResource d = [] {
        DialogResource r;
        r.name = QStringLiteral("wdtaObjVerwLayer_VO");
        r.caption = QStringLiteral("MyDataWindow Caption");
        r.w = 399;
        r.h = 173;
        r.fontFamily = QStringLiteral("MS Shell Dlg");
        // One pass per group adds its frame, five labels, four edits, two buttons, the list and
        // the plot box. groupControls names the same fourteen, so a control added here must be
        // added there too, or it would not be switched with its group.
        for (const GROUPDEF& g : kGroups) {
            const catalogue::LAYERGROUP* fields = fieldsOf(g.letter);
            const int x = g.x, y = g.y;
            // The frame first, so that it lies beneath its controls.
            r.controls.push_back({g.ids[0], ControlKind::GroupBox, withSuffix("GRB", g), s(g.caption), x, y, 192, 82});
            r.controls.push_back({g.labelIds[0], ControlKind::StaticText, withLetter("FTNAME_", g.letter), s("Name:"),
                                  x + 6, y + 14, 52, 10});
            // Edits are named after their record field; EDITCHANGE relies on this to recognise a
            // layer name and to know where to store it.
            r.controls.push_back({g.ids[1], ControlKind::Edit, fields->name, QString(), x + 60, y + 12, 126, 12});
            r.controls.push_back({g.labelIds[1], ControlKind::StaticText, withLetter("FTFARBE_", g.letter),
                                  s("Farbe:"), x + 6, y + 29, 52, 10});
            r.controls.push_back({g.ids[2], ControlKind::Edit, fields->colour, QString(), x + 60, y + 27, 30, 12});
            r.controls.push_back({g.ids[3], ControlKind::PushButton, withSuffix("PBLAYERCLR", g), s("..."), x + 92,
                                  y + 27, 14, 12});
            r.controls.push_back({g.labelIds[2], ControlKind::StaticText, withLetter("FTLTP_", g.letter),
                                  s("Linientyp:"), x + 6, y + 44, 52, 10});
            r.controls.push_back({g.ids[4], ControlKind::Edit, fields->lineType, QString(), x + 60, y + 42, 110, 12});
            r.controls.push_back({g.ids[5], ControlKind::PushButton, withSuffix("PBSUCHELTP", g), s("..."), x + 172,
                                  y + 42, 14, 12});
            r.controls.push_back({g.labelIds[3], ControlKind::StaticText, withLetter("FTLTSCALE_", g.letter),
                                  s("Linientypfaktor:"), x + 6, y + 60, 54, 10});
            r.controls.push_back(
                {g.ids[6], ControlKind::Edit, fields->lineTypeScale, QString(), x + 60, y + 58, 24, 12, style::AlignRight});
            r.controls.push_back({g.labelIds[4], ControlKind::StaticText, withLetter("FTLSTARK_", g.letter),
                                  s("Linienstärke:"), x + 88, y + 60, 44, 10});
            r.controls.push_back({g.ids[7], ControlKind::ComboBox, withLetter("CMBL_", g.letter) + QStringLiteral("_LSTARK"),
                                  QString(), x + 133, y + 58, 53, 120});
            r.controls.push_back(
                {g.ids[8], ControlKind::CheckBox, withLetter("CHKPLOT_", g.letter), s("Plotten"), x + 140, y, 46, 10});
        }
        return r;
    }();
    return d;
}

WDTAOBJVERWLAYER_VO::WDTAOBJVERWLAYER_VO(QWidget* owner, int controlId) : OBJVERWPAGE(owner, controlId, &resource())
{
    setWindowTitle(QStringLiteral("MyDataWindow Caption"));
    for (const GROUPDEF& g : kGroups) {
        const catalogue::LAYERGROUP* fields = fieldsOf(g.letter);
        if (QWidget* name = control(fields->name))
            name->setToolTip(s(g.nameTip));
        if (QWidget* button = control(withSuffix("PBLAYERCLR", g)))
            button->setToolTip(s(g.colourTip));
        // "Plotten" stands left of its box, on the frame's upper edge.
        if (auto* plot = control<QCheckBox>(withLetter("CHKPLOT_", g.letter)))
            plot->setLayoutDirection(Qt::RightToLeft);
        // The factor's picture "9.99": one digit, a point, two digits.
        if (auto* factor = control<QLineEdit>(fields->lineTypeScale)) {
            // Accepts "1", "1.25", ".5" and an empty text; refuses "10" because of its second
            // digit and "1,5" because of the comma.
            factor->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d?(\\.\\d{0,2})?")), factor));
            // The binder is given the same picture that the validator enforces, so the two have to
            // be changed together.
            binder().setFieldInfoOverride(fields->lineTypeScale,
                                          FieldInfo{fields->lineTypeScale, QString(), QLatin1Char('C'), 4, 0,
                                                        QStringLiteral("9.99")});
        }
    }
    if (QWidget* neutral = control(QStringLiteral("CMBL_N_LSTARK")))
        neutral->setToolTip(QStringLiteral("Linienstärke auf neutralem Layer"));
}

// 256 and 0 stand for a colour taken from the layer or the block, which a layer itself cannot use.
// Both are answered with a warning and 7; any other index comes back unchanged, even one outside
// the palette, such as 300. chooseColour does not call this method but makes its own range check.
int WDTAOBJVERWLAYER_VO::CHKCOLORINDEX(int index)
{
    if (index != 256 && index != 0)
        return index;
    warningBox(this, QStringLiteral("Farbauswahl"),
               (index == 256 ? QStringLiteral("VonLayer") : QStringLiteral("VonBlock"))
                   + QStringLiteral(" ist keine gültige Auswahl!") + QStringLiteral("\r\n")
                   + QStringLiteral("Ich setze den Farbwert statt dessen auf ") + QStringLiteral("7"));
    return 7;
}

// ---- WDTAOBJVERWLAYER -------------------------------------------------------------------------

WDTAOBJVERWLAYER::WDTAOBJVERWLAYER(QWidget* owner, int controlId) : WDTAOBJVERWLAYER_VO(owner, controlId)
{
    setObjectName(QStringLiteral("WDTAOBJVERWLAYER"));
    // AutoCAD release 14 knows no line weights: their lists and the plot boxes go for good.
    const bool release14 = autocad::CACADVERSION.contains(QLatin1String("14"));
    for (const GROUPDEF& g : kGroups) {
        // The list and the plot box are used without a null check, so the template must contain
        // both for each group.
        QComboBox* list = lineWeightList(g.letter);
        // The stored number goes in as item data; loadLists finds an entry by it and LISTBOXSELECT
        // writes it.
        for (const auto& [caption, hundredths] : LINEWEIGHTS())
            list->addItem(caption, hundredths);
        // A combo box selects its first entry as soon as one is added. This undoes it, so that no
        // weight is shown before a record has been read.
        list->setCurrentIndex(-1);
        // The signal activated comes from the user's choice and not from setCurrentIndex, so
        // loading a record writes nothing back.
        connect(list, &QComboBox::activated, this, [this, list] { LISTBOXSELECT(list->objectName()); });
        QCheckBox* plot = plotBox(g.letter);
        connect(plot, &QAbstractButton::clicked, this, [this, plot] { BUTTONCLICK(plot->objectName()); });
        // Hidden controls are still filled and loaded, so the other methods need no case for this
        // release.
        if (release14) {
            list->hide();
            plot->hide();
        }
        // The signal textEdited is not raised by setText; EDITCHANGE can therefore correct the
        // text without calling itself again.
        auto* name = control<QLineEdit>(fieldsOf(g.letter)->name);
        connect(name, &QLineEdit::textEdited, this, [this, name] { EDITCHANGE(name->objectName()); });
    }
    // Both calls are also needed here, since a record may already be current when the page is
    // created. Without a server loadLists does nothing.
    loadLists();
    CHKCONTROLS();
}

QGroupBox* WDTAOBJVERWLAYER::groupBox(char letter) const
{
    const GROUPDEF* g = groupOf(letter);
    return g ? control<QGroupBox>(withSuffix("GRB", *g)) : nullptr;
}

QComboBox* WDTAOBJVERWLAYER::lineWeightList(char letter) const
{
    return control<QComboBox>(withLetter("CMBL_", letter) + QStringLiteral("_LSTARK"));
}

QCheckBox* WDTAOBJVERWLAYER::plotBox(char letter) const { return control<QCheckBox>(withLetter("CHKPLOT_", letter)); }

// False as well for a letter without a group box.
bool WDTAOBJVERWLAYER::groupEnabled(char letter) const
{
    const QGroupBox* box = groupBox(letter);
    return box && box->isEnabled();
}

// An unknown letter is ignored. Because the frame's state decides whether anything is done, code
// that switches a group's controls singly must keep the frame in step, or a later call would skip
// them.
void WDTAOBJVERWLAYER::setGroup(char letter, bool on)
{
    QGroupBox* box = groupBox(letter);
    // The group box stands for its group: controls are touched only when the group changes.
    if (!box || box->isEnabled() == on)
        return;
    // The frame is itself among these names, so its state changes along with its controls.
    for (const QString& name : groupControls(letter))
        if (QWidget* w = control(name))
            w->setEnabled(on);
}

// When this field is disabled, as it is for points, Qt ignores the request and the focus stays
// where it was.
void WDTAOBJVERWLAYER::showEvent(QShowEvent* event)
{
    WDTAOBJVERWLAYER_VO::showEvent(event);
    if (QWidget* name = control(f::L_G_NAM))
        name->setFocus();
}

void WDTAOBJVERWLAYER::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    switch (code) {
    // Without a server there is no record to show, and the enabling is left alone too.
    case kNotifyRecordChange:
        if (!SERVER())
            return;
        loadLists();
        CHKCONTROLS();
        break;
    case kNotifyCheckControls:
        CHKCONTROLS();
        break;
    default:
        break;
    }
}

// Selects by stored number, not by position: 25 shows "0.25 mm" and -1 shows "Vorgabe". Edits are
// not touched here.
void WDTAOBJVERWLAYER::loadLists()
{
    core::DataServer* server = SERVER();
    if (!server)
        return;
    for (char letter : {'S', 'F', 'N', 'G'}) {
        QComboBox* list = lineWeightList(letter);
        // A null field and a stored 0 look the same, "0.00 mm"; the null is not replaced in the
        // record by showing it.
        const QVariant stored = server->fieldGet(fieldsOf(letter)->lineWeight);
        // A number no entry carries shows no entry; the field stays until the user picks one.
        list->setCurrentIndex(stored.isNull() ? list->findData(0) : list->findData(stored.toInt()));
    }
    // Ticked for exactly 1; null, 0 and other numbers leave the box empty.
    for (char letter : {'S', 'F', 'N', 'G'})
        plotBox(letter)->setChecked(server->fieldGet(fieldsOf(letter)->plot).toInt() == 1);
}

// Decides for each kind of topology which groups can be edited, working through setGroup so that
// groups already in the right state are skipped. The values in switched-off groups remain in the
// record; nothing is written here.
void WDTAOBJVERWLAYER::CHKCONTROLS()
{
    const WDTAOBJVERW* owner = OBJVERW();
    // A page without an owner window gets the same treatment as a record that cannot be edited.
    const int topology = owner ? owner->NTOPO() : kNoTopology;
    if (topology == kNoTopology || topology == catalogue::TopologyNone) {
        DISABLECONTROLS();
        return;
    }
    if (topology == catalogue::TopologyArea) {
        // One of the three flags is enough to switch the black-and-white group off; the colour
        // group follows the same pattern with its own three.
        setGroup('S', !(owner->LSWKO() || owner->LSWUM() || owner->LSWNEUTRAL()));
        setGroup('F', !(owner->LFARBKO() || owner->LFARBUM() || owner->LFARBNEUTRAL()));
        // The neutral group goes off only with LNOSYMBOL set, and then in two cases: LSWUM and
        // LFARBUM are both set, or neither LSWNEUTRAL nor LFARBNEUTRAL is. With LNOSYMBOL and
        // LSWNEUTRAL set but LFARBUM clear, it stays on.
        const bool noNeutral = owner->LNOSYMBOL()
                               && ((owner->LSWUM() && owner->LFARBUM())
                                   || (!owner->LSWNEUTRAL() && !owner->LFARBNEUTRAL()));
        setGroup('N', !noNeutral);
        // Boundaries apply to an area whatever its representation flags say.
        setGroup('G', true);
    } else if (topology == catalogue::TopologyLine) {
        // Codes 1 to 5 set the boundary, black-and-white and colour groups explicitly, so nothing
        // is carried over from the previous record: 1 and 3 switch all three off, 2 leaves colour,
        // 4 leaves boundaries, 5 leaves both of these.
        switch (owner->LINIENTYP()) {
        case 1: // "MARKI"
        case 3: // "MARKI3"
            setGroup('G', false);
            setGroup('S', false);
            setGroup('F', false);
            break;
        case 2: // "MARKI2"
            setGroup('G', false);
            setGroup('S', false);
            setGroup('F', true);
            break;
        case 4: // "MARKI6"
            setGroup('G', true);
            setGroup('S', false);
            setGroup('F', false);
            break;
        case 5: // "MARKI9"
            setGroup('G', true);
            setGroup('S', false);
            setGroup('F', true);
            break;
        default:
            setGroup('G', false);
            break;
        }
        // Stands after the switch because lines use the neutral group with each line type.
        setGroup('N', true);
    } else if (topology == catalogue::TopologyPoint) {
        // Points use the neutral group alone.
        setGroup('S', false);
        setGroup('F', false);
        setGroup('N', true);
        setGroup('G', false);
    }
}

// Takes a variant because names, line types and colours are stored as text, but line weights and
// plot flags as numbers. Without a server the value is dropped.
void WDTAOBJVERWLAYER::write(const QString& field, const QVariant& value)
{
    if (core::DataServer* server = SERVER())
        server->fieldPut(field, value);
}

// Checks the whole text after each edit, so pasted text is covered too. From "Weg-1, Süd" the
// blank, "ü" and "," are reported in one message and "Weg-1Sd" remains. A name that needs no
// correction is not written here.
void WDTAOBJVERWLAYER::EDITCHANGE(const QString& controlName)
{
    auto* edit = control<QLineEdit>(controlName);
    if (!edit)
        return;
    bool isName = false;
    for (const catalogue::LAYERGROUP& g : catalogue::LAYERGROUPS())
        isName = isName || g.name.compare(controlName, Qt::CaseInsensitive) == 0;
    // Other edits can be passed in safely by name: without this test a line-type factor such as
    // "1.25" would lose its point.
    if (!isName)
        return;
    QString found;
    const QString clean = CLEANLAYERNAME(edit->text(), &found);
    if (clean == edit->text())
        return;
    // Nothing was forbidden if only white space at the ends was trimmed; the text is then
    // corrected without a message.
    if (!found.isEmpty()) {
        QString text;
        if (found.size() == 1) {
            text = QStringLiteral("Das Zeichen '") + found + QStringLiteral("' ist nicht zulässig!");
        } else {
            QStringList quoted;
            for (const QChar c : std::as_const(found))
                quoted << QLatin1Char('\'') + c + QLatin1Char('\'');
            text = QStringLiteral("Die Zeichen ") + quoted.join(QStringLiteral(", "))
                   + QStringLiteral(" sind nicht zulässig!");
        }
        warningBox(this, QStringLiteral("Layername"), text);
    }
    // The corrected name, shown and stored.
    edit->setText(clean);
    edit->setCursorPosition(int(clean.size()));
    // The message box may have taken the focus; the user goes on typing at the end of the
    // corrected name.
    edit->setFocus();
    // Needed because setText does not count as an edit by the user; the object name is the record
    // field.
    write(edit->objectName(), clean);
}

void WDTAOBJVERWLAYER::BUTTONCLICK(const QString& controlName)
{
    for (const catalogue::LAYERGROUP& g : catalogue::LAYERGROUPS()) {
        QCheckBox* plot = plotBox(char(g.letter.toLatin1()));
        // Stored as the number 1 or 0, which loadLists compares with 1 when it reads the field
        // back.
        if (plot && plot->objectName().compare(controlName, Qt::CaseInsensitive) == 0)
            write(g.plot, plot->isChecked() ? 1 : 0);
    }
}

void WDTAOBJVERWLAYER::LISTBOXSELECT(const QString& controlName)
{
    for (const catalogue::LAYERGROUP& g : catalogue::LAYERGROUPS()) {
        QComboBox* list = lineWeightList(char(g.letter.toLatin1()));
        // Without the index test an empty selection would be stored as 0, the same number as "0.00
        // mm".
        if (list && list->objectName().compare(controlName, Qt::CaseInsensitive) == 0 && list->currentIndex() >= 0)
            write(g.lineWeight, list->currentData().toInt());
    }
}

// The chooser offers the owner's line types, or an empty list without an owner. The answer is read
// after SHOW, and edit and record are then changed together.
void WDTAOBJVERWLAYER::chooseLineType(char letter)
{
    const WDTAOBJVERW* owner = OBJVERW();
    maker::WDLGAUSWAHL dialog(this, QStringLiteral("Linientyp wählen..."), owner ? owner->LINETYPES() : QStringList());
    dialog.SHOW();
    const QString chosen = dialog.AUSWAHL();
    // Nothing chosen, or a name of one character: nothing changes.
    if (chosen.trimmed().size() <= 1)
        return;
    const QString field = fieldsOf(letter)->lineType;
    if (auto* edit = control<QLineEdit>(field))
        edit->setText(chosen);
    write(field, chosen);
}

// Leaves edit and record unchanged unless a valid colour comes back: -1 ends silently, 256 ends
// with a warning, and 7 is stored and shown.
void WDTAOBJVERWLAYER::chooseColour(char letter)
{
    const QString field = fieldsOf(letter)->colour;
    auto* edit = control<QLineEdit>(field);
    if (!edit)
        return;
    const int current = edit->text().trimmed().toInt(); // 0 when it holds no number
    const int chosen = autocad::GETACADCOLOR(current, this, false, false);
    // A negative answer is no colour and ends the choice without a message.
    if (chosen < 0)
        return;
    // The chooser hands back the index it was opened with unchecked when nothing was picked; a
    // layer takes only the colours 1 to 255.
    if (chosen < 1 || chosen > 255) {
        warningBox(this, QStringLiteral("Farbauswahl"),
                   QStringLiteral("Die Farbe ") + QString::number(chosen)
                       + QStringLiteral(" ist für einen Layer nicht zulässig!\r\nBitte wählen Sie eine Farbe von 1 bis 255."));
        return;
    }
    // The record keeps it right-aligned in three characters, the edit shows the plain number.
    write(field, catalogue::COLOURTEXT(chosen));
    // Blocks the edit's change signals until the method ends, so that no listener takes the plain
    // "7" for new input and replaces the padded "  7" just written.
    const QSignalBlocker shownOnly(edit);
    edit->setText(QString::number(chosen));
}

} // namespace orbi::catalogue_pages
