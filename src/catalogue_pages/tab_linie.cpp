/*
 * Shows how a linear object is drawn, previews it and writes the user's choice to the record. The
 * base class builds the controls from a table and sorts the radio buttons into three groups whose
 * buttons carry their stored values as properties. Values come in through NOTIFY, which fills
 * m_code and the controls from the record, and go out through BUTTONCLICK, EDITCHANGE and the
 * block buttons, which write at once. CHKCONTROLS and TOGGLECONTROL enable groups by the owner's
 * topology and the layout of the code. An empty m_codes marks a destroyed page and stops preview,
 * painting and checks.
 */
#include "catalogue_pages/tab_linie.h"
#include "catalogue_pages/pagevalues.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue_pages/pagechoosers.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "platform/ui/controls.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

// The pictures are compiled into the catalogue's library; registering them is a call from the
// global namespace.
static void initLinePagePictures() { Q_INIT_RESOURCE(linepage); }

namespace orbi::catalogue_pages {

using namespace orbi::ui;
namespace f = catalogue::field;

void REGISTERLINEPAGEPICTURES()
{
    // The initialiser of a function-local static runs once, on the first call, so the constructor
    // and each INIT can call this function freely.
    static const bool registered = [] {
        initLinePagePictures();
        return true;
    }();
    Q_UNUSED(registered);
}

// The class name doubles as the resource name through #Name, so renaming a bitmap class changes
// which picture is looked up. Registration comes first because the look-up needs the compiled-in
// pictures.
#define ORBI_LINEPAGE_BITMAP_INIT(Name)                                                           \
    void Name::INIT()                                                                             \
    {                                                                                             \
        REGISTERLINEPAGEPICTURES();                                                               \
        QPixmap::operator=(core::loadBitmapResource(QStringLiteral(#Name), resourceSize));        \
    }
ORBI_LINEPAGE_BITMAP_INIT(BMPOVDARSTLINIE)
ORBI_LINEPAGE_BITMAP_INIT(BMPOVDARSTDOPPPOLY)
ORBI_LINEPAGE_BITMAP_INIT(BMPOVDARSTDOPPPOLYLI)
ORBI_LINEPAGE_BITMAP_INIT(BMPOVDARSTDREIPOLYLI)
ORBI_LINEPAGE_BITMAP_INIT(BMPOVDARSTPOLYBLOCK)
ORBI_LINEPAGE_BITMAP_INIT(BMPOVDARSTLINIEBLOCK)
#undef ORBI_LINEPAGE_BITMAP_INIT

namespace {

// Each radio button carries its stored value under one of these dynamic properties; getters and
// setters go through them instead of through button positions.
const char* const kCodeProperty = "representationCode";
const char* const kSideProperty = "sideValue";
// SHOWBMP and TOGGLECONTROL act for this version alone, compared without regard to case.
const QString kSw = QStringLiteral("SW");

// The representation buttons top to bottom with their codes.
struct CODEBUTTON {
    const char* name;
    const char* code;
};
// The names must match the radio buttons in resource(), as the constructor looks each one up.
// BUTTONCLICK uses the same rows to get from the clicked button to its code.
const CODEBUTTON kCodeButtons[] = {{"RDBSWLINIE", "MARKI"},
                                   {"RDBSWDOPPELPOLY", "MARKI2"},
                                   {"RDBSWDREIPOLY", "MARKI9"},
                                   {"RDBSWPOLYBLOCK", "MARKI3"},
                                   {"RDBSWPOLYRS", "MARKI6"}};

// The pictures in the order of the preview table.
const char* const kPictures[] = {"BMPOVDARSTLINIE",      "BMPOVDARSTDOPPPOLY",  "BMPOVDARSTDOPPPOLYLI",
                                 "BMPOVDARSTDREIPOLYLI", "BMPOVDARSTPOLYBLOCK", "BMPOVDARSTLINIEBLOCK"};

// The picture of a code: its index in kPictures, -1 for a code outside the list.
int pictureOf(const QString& code, int side)
{
    if (code == QLatin1String("MARKI"))
        return 0;
    // Only side 1 selects the right-hand picture. Every other side, including the 0 of an empty
    // field, gives index 2, the left-hand one.
    if (code == QLatin1String("MARKI2"))
        return side == 1 ? 1 : 2;
    if (code == QLatin1String("MARKI9"))
        return 3;
    if (code == QLatin1String("MARKI3"))
        return 4;
    if (code == QLatin1String("MARKI6"))
        return 5;
    return -1;
}

void clearGroup(QButtonGroup* group)
{
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the group is emptied and restored afterwards.
    group->setExclusive(false);
    // setChecked does not emit clicked, so emptying a group never runs BUTTONCLICK and writes
    // nothing to the record.
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

} // namespace

// ---- WDTAOBJVERWDARSTELLUNGLIN_VO ---------------------------------------------------------------

const DialogResource& WDTAOBJVERWDARSTELLUNGLIN_VO::resource()
{
    // Built on the first call and shared by all instances afterwards. Controls are looked up by
    // the name in their row, so a renamed row must also be renamed in the name lists and handlers
    // below.
    static const DialogResource d = [] {
        DialogResource r;
        r.name = QStringLiteral("wdtaObjVerwDarstellungLin_VO");
        r.caption = QStringLiteral("MyDataWindow Caption");
        r.w = 399;
        r.h = 173;
        r.fontFamily = QStringLiteral("MS Shell Dlg");
        // The captions contain umlauts and ß, so the literals are decoded as UTF-8.
        const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
        // The rows with this style are the same controls that hiddenControls() lists. Keep both in
        // step, because the derived page hides and disables by that list.
        const unsigned hidden = style::Hidden;
        r.controls = {
            {100, ControlKind::GroupBox, s("RBGSW"), s("Schwarz-/Weiß- und Farb-Fassung"), 6, 6, 190, 91},
            {103, ControlKind::RadioButton, s("RDBSWLINIE"), s("Polylinie"), 14, 16, 80, 11},
            {104, ControlKind::RadioButton, s("RDBSWDOPPELPOLY"), s("Doppelte Polylinie"), 14, 33, 80, 11},
            {105, ControlKind::RadioButton, s("RDBSWDREIPOLY"), s("Dreifache Polyline"), 14, 49, 80, 11},
            {106, ControlKind::RadioButton, s("RDBSWPOLYBLOCK"), s("Polylinie mit Anfangs- und Endblock"), 14, 65, 129, 11},
            {107, ControlKind::RadioButton, s("RDBSWPOLYRS"), s("Polylinie mit Randsignatur"), 14, 81, 129, 11},
            {102, ControlKind::StaticText, s("BMPSW"), QString(), 148, 19, 42, 40},
            {136, ControlKind::GroupBox, s("RBGVERSATZ"), s("Doppelte Polyline (Farbdarstellung)"), 202, 6, 191, 45},
            {108, ControlKind::StaticText, s("FTSWVERSATZ"), s("Versatz:"), 209, 19, 31, 13},
            {109, ControlKind::Edit, s("RSFP1ABR"), QString(), 260, 18, 26, 12},
            {110, ControlKind::StaticText, s("FTSWBREITE"), s("Breite:"), 209, 33, 31, 13},
            {111, ControlKind::Edit, s("RSFP1BREIT"), QString(), 260, 32, 26, 12},
            {137, ControlKind::RadioButton, s("RDBVERSRECHTS"), s("rechts"), 302, 19, 37, 11},
            {138, ControlKind::RadioButton, s("RDBVERSLINKS"), s("links"), 348, 19, 39, 11},
            {141, ControlKind::GroupBox, s("RBGVERSATZDREI"), s("Dreifache Polyline (neutrale Darstellung)"), 202, 52, 191, 45},
            {142, ControlKind::StaticText, s("FTSWVERSATZ3"), s("Versatz:"), 209, 64, 31, 12},
            {143, ControlKind::Edit, s("RSFP3ABR"), QString(), 260, 63, 26, 12},
            {144, ControlKind::StaticText, s("FTSWBREITE3"), s("Breite:"), 209, 78, 31, 13},
            {145, ControlKind::Edit, s("RSFP3BREIT"), QString(), 260, 76, 26, 13},
            {146, ControlKind::RadioButton, s("RDBVERSRECHTS3"), s("rechts"), 302, 64, 37, 11},
            {147, ControlKind::RadioButton, s("RDBVERSLINKS3"), s("links"), 348, 64, 39, 11},
            {139, ControlKind::GroupBox, s("GRBAEBLOCK"), s("Anfangs- und Endblock"), 6, 111, 190, 53},
            {112, ControlKind::StaticText, s("FTSWABLOCK"), s("Anfangsblock:"), 14, 128, 48, 12},
            {113, ControlKind::Edit, s("SLESWABLOCK"), QString(), 64, 126, 110, 12},
            {114, ControlKind::PushButton, s("PBSWABLOCK"), s("..."), 177, 126, 13, 12},
            {115, ControlKind::StaticText, s("FTSWEBLOCK"), s("Endblock:"), 14, 146, 48, 12},
            {116, ControlKind::Edit, s("SYMB2"), QString(), 64, 144, 93, 12},
            {140, ControlKind::PushButton, s("PBNEHMEABLOCK"), QString(), 161, 144, 13, 12},
            {117, ControlKind::PushButton, s("PBSWEBLOCK"), s("..."), 177, 144, 13, 12},
            // The labels of the values read and chosen, and the colour half: never shown.
            {101, ControlKind::StaticText, s("FTSWDB"), s("Datenbankwert"), 14, 100, 80, 8, hidden},
            {119, ControlKind::StaticText, s("FTFDB"), s("Radiobuttonwert"), 209, 100, 80, 8, hidden},
            {118, ControlKind::GroupBox, s("RBGFARBE"), s("Farbfassung"), 202, 100, 191, 68, hidden},
            {120, ControlKind::RadioButton, s("RDBFLINIE"), s("Polylinie"), 209, 110, 80, 11, hidden},
            {121, ControlKind::RadioButton, s("RDBFDOPPELPOLY"), s("Doppelte Polylinie"), 209, 122, 80, 11, hidden},
            {122, ControlKind::RadioButton, s("RDBFDREIPOLY"), s("Dreifache Polyline"), 209, 134, 80, 11, hidden},
            {123, ControlKind::RadioButton, s("RDBFPOLYBLOCK"), s("Polylinie mit Anfangs- und Endblock"), 209, 146, 129, 11, hidden},
            {124, ControlKind::RadioButton, s("RDBFPOLYRS"), s("Polylinie mit Randsignatur"), 209, 158, 129, 11, hidden},
            {125, ControlKind::StaticText, s("BMPF"), QString(), 348, 110, 42, 40, hidden},
            {126, ControlKind::StaticText, s("FTFVERSATZ"), s("Versatz:"), 290, 110, 31, 12, hidden},
            {127, ControlKind::Edit, s("SLEFVERSATZ"), QString(), 320, 110, 26, 12, hidden},
            {128, ControlKind::StaticText, s("FTFBREITE"), s("Breite:"), 290, 124, 31, 12, hidden},
            {129, ControlKind::Edit, s("SLEFBREITE"), QString(), 320, 124, 26, 12, hidden},
            {130, ControlKind::StaticText, s("FTFABLOCK"), s("Anfangsblock:"), 290, 138, 48, 12, hidden},
            {131, ControlKind::Edit, s("SLEFABLOCK"), QString(), 320, 138, 50, 12, hidden},
            {132, ControlKind::PushButton, s("PBFABLOCK"), s("..."), 373, 138, 13, 12, hidden},
            {133, ControlKind::StaticText, s("FTFEBLOCK"), s("Endblock:"), 290, 152, 48, 12, hidden},
            {134, ControlKind::Edit, s("SLEFEBLOCK"), QString(), 320, 152, 50, 12, hidden},
            {135, ControlKind::PushButton, s("PBFEBLOCK"), s("..."), 373, 152, 13, 12, hidden},
        };
        return r;
    }();
    return d;
}

WDTAOBJVERWDARSTELLUNGLIN_VO::WDTAOBJVERWDARSTELLUNGLIN_VO(QWidget* owner, int controlId)
    : OBJVERWPAGE(owner, controlId, &resource())
{
    setWindowTitle(QStringLiteral("MyDataWindow Caption"));
    // Builds one exclusive group owned by the page and tags each button with its stored value. The
    // group pointer is passed by reference, so the member itself is set.
    const auto regroup = [this](QButtonGroup*& group, const QList<QPair<QString, QVariant>>& buttons,
                                const char* property) {
        group = new QButtonGroup(this);
        group->setExclusive(true);
        for (const auto& [name, value] : buttons) {
            auto* b = control<QRadioButton>(name);
            b->setProperty(property, value);
            // A button belongs to one group at a time, so it leaves any group the layout gave it
            // before it joins the new one.
            if (QButtonGroup* old = b->group())
                old->removeButton(b);
            group->addButton(b);
        }
    };
    QList<QPair<QString, QVariant>> codes;
    for (const CODEBUTTON& c : kCodeButtons)
        codes.append({QString::fromLatin1(c.name), QString::fromLatin1(c.code)});
    regroup(m_representation, codes, kCodeProperty);
    // The numbers are those stored in the side fields: 1 for right, -1 for left. BUTTONCLICK
    // writes them back unchanged.
    regroup(m_side2, {{QStringLiteral("RDBVERSRECHTS"), 1}, {QStringLiteral("RDBVERSLINKS"), -1}}, kSideProperty);
    regroup(m_side3, {{QStringLiteral("RDBVERSRECHTS3"), 1}, {QStringLiteral("RDBVERSLINKS3"), -1}}, kSideProperty);

    // The offsets take up to three places before and two after the decimal point.
    const QRegularExpression offset(QStringLiteral("\\d{0,3}(\\.\\d{0,2})?"));
    // The pattern has to match the whole text: "12.5", ".5" and an empty field pass, "1234" and
    // "-2" do not. The direction is therefore given by the side buttons and not by a sign. Each
    // validator is owned by its edit.
    for (const char* name : {"RSFP1ABR", "RSFP3ABR"}) {
        auto* e = control<QLineEdit>(QString::fromLatin1(name));
        e->setValidator(new QRegularExpressionValidator(offset, e));
    }
    // This button has no caption in the table, so the arrow is all that marks it.
    auto* copy = control<QPushButton>(QStringLiteral("PBNEHMEABLOCK"));
    copy->setIcon(QIcon(core::BMPARROWDOWN()));
}

QVariant WDTAOBJVERWDARSTELLUNGLIN_VO::RBGSW() const
{
    // Without a choice the result is a valid variant holding an empty string, so callers test the
    // text for emptiness. The side groups differ: they return an invalid variant.
    const QAbstractButton* b = m_representation->checkedButton();
    return b ? b->property(kCodeProperty).toString() : QString();
}

QVariant WDTAOBJVERWDARSTELLUNGLIN_VO::setRBGSW(const QVariant& value)
{
    // The code is compared exactly, so trailing blanks must be gone before the call, as NOTIFY
    // sees to.
    const QString code = textOf(value);
    for (QAbstractButton* b : m_representation->buttons())
        if (!code.isEmpty() && b->property(kCodeProperty).toString() == code) {
            b->setChecked(true);
            return value;
        }
    // Reached for an empty or unknown code. If the old choice stayed checked, the next click on a
    // side button would write it to MODE, since BUTTONCLICK stores whatever RBGSW returns.
    clearGroup(m_representation);
    return value;
}

namespace {

QVariant sideOf(const QButtonGroup* group)
{
    // The invalid variant for "no choice" matters: BUTTONCLICK then leaves the side field alone
    // instead of writing 0.
    const QAbstractButton* b = group->checkedButton();
    return b ? b->property(kSideProperty) : QVariant();
}

void showSide(QButtonGroup* group, const QVariant& value)
{
    bool ok = false;
    // Goes through text so that numbers and strings are both accepted. "1.00" becomes 1 and checks
    // the right button; "1.5" equals no button's value and an empty text is no number, so both
    // clear the group.
    const double side = value.toString().trimmed().toDouble(&ok);
    for (QAbstractButton* b : group->buttons())
        if (ok && b->property(kSideProperty).toInt() == side) {
            b->setChecked(true);
            return;
        }
    clearGroup(group);
}

} // namespace

QVariant WDTAOBJVERWDARSTELLUNGLIN_VO::RBGVERSATZ() const { return sideOf(m_side2); }

// Returns the value passed in, not the one shown: 0 clears the group and still comes back as 0.
QVariant WDTAOBJVERWDARSTELLUNGLIN_VO::setRBGVERSATZ(const QVariant& value)
{
    showSide(m_side2, value);
    return value;
}

QVariant WDTAOBJVERWDARSTELLUNGLIN_VO::RBGVERSATZDREI() const { return sideOf(m_side3); }

QVariant WDTAOBJVERWDARSTELLUNGLIN_VO::setRBGVERSATZDREI(const QVariant& value)
{
    showSide(m_side3, value);
    return value;
}

// ---- WDTAOBJVERWDARSTELLUNGLIN ------------------------------------------------------------------

const QStringList& WDTAOBJVERWDARSTELLUNGLIN::secondLine()
{
    // TOGGLECONTROL looks up every name of these lists and uses the control directly, so each must
    // exist in resource().
    static const QStringList n = names(
        {"RBGVERSATZ", "RDBVERSRECHTS", "RDBVERSLINKS", "FTSWVERSATZ", "RSFP1ABR", "FTSWBREITE", "RSFP1BREIT"});
    return n;
}

const QStringList& WDTAOBJVERWDARSTELLUNGLIN::thirdLine()
{
    static const QStringList n = names({"RBGVERSATZDREI", "RDBVERSRECHTS3", "RDBVERSLINKS3", "FTSWVERSATZ3",
                                        "RSFP3ABR", "FTSWBREITE3", "RSFP3BREIT"});
    return n;
}

const QStringList& WDTAOBJVERWDARSTELLUNGLIN::blocks()
{
    static const QStringList n = names({"GRBAEBLOCK", "FTSWABLOCK", "SLESWABLOCK", "PBSWABLOCK", "FTSWEBLOCK",
                                        "SYMB2", "PBNEHMEABLOCK", "PBSWEBLOCK"});
    return n;
}

const QStringList& WDTAOBJVERWDARSTELLUNGLIN::visibleControls()
{
    static const QStringList n = [] {
        QStringList all = names({"RBGSW", "RDBSWLINIE", "RDBSWDOPPELPOLY", "RDBSWDREIPOLY", "RDBSWPOLYBLOCK",
                                 "RDBSWPOLYRS", "BMPSW"});
        // RBGSW has to stay in this list: CHKCONTROLS reads its enabled state to tell whether the
        // whole set is switched on.
        return all + secondLine() + thirdLine() + blocks();
    }();
    return n;
}

const QStringList& WDTAOBJVERWDARSTELLUNGLIN::hiddenControls()
{
    static const QStringList n = names({"FTSWDB", "FTFDB", "RBGFARBE", "RDBFLINIE", "RDBFDOPPELPOLY", "RDBFDREIPOLY",
                                        "RDBFPOLYBLOCK", "RDBFPOLYRS", "BMPF", "FTFVERSATZ", "SLEFVERSATZ", "FTFBREITE",
                                        "SLEFBREITE", "FTFABLOCK", "SLEFABLOCK", "PBFABLOCK", "FTFEBLOCK",
                                        "SLEFEBLOCK", "PBFEBLOCK"});
    return n;
}

// "MARKI" and "MARKI6" fall through to LayoutNone just like an unknown code, as neither uses an
// optional group.
int WDTAOBJVERWDARSTELLUNGLIN::layoutOf(const QString& code)
{
    if (code == QLatin1String("MARKI2"))
        return LayoutDouble;
    if (code == QLatin1String("MARKI9"))
        return LayoutTriple;
    if (code == QLatin1String("MARKI3"))
        return LayoutBlocks;
    return LayoutNone;
}

WDTAOBJVERWDARSTELLUNGLIN::WDTAOBJVERWDARSTELLUNGLIN(QWidget* owner, int controlId)
    : WDTAOBJVERWDARSTELLUNGLIN_VO(owner, controlId)
{
    setObjectName(QStringLiteral("WDTAOBJVERWDARSTELLUNGLIN"));
    // Disabled as well as hidden, so the colour half is inert whatever style the table gave it.
    for (const QString& name : hiddenControls()) {
        QWidget* w = control(name);
        w->hide();
        w->setEnabled(false);
    }
    core::DataServer* server = SERVER();
    // Without a server the code stays empty, no picture is chosen and m_shown keeps its -1 until a
    // record arrives.
    m_code = server ? rightTrimmed(textOf(server->fieldGet(f::MODE))) : QString();
    QWidget* place = control(QStringLiteral("BMPSW"));
    // The label only marks the spot; paintEvent draws the picture there itself. The rectangle is
    // taken once, so moving the label later would not move the picture.
    m_place = place->geometry();
    REGISTERLINEPAGEPICTURES();
    // The shorter side sets a square size so that the picture fits both ways: a place of 63 by 65
    // pixels asks for 63 by 63.
    const int edge = qMin(m_place.width(), m_place.height());
    for (const char* name : kPictures)
        m_pictures << core::loadBitmapResource(QString::fromLatin1(name), QSize(edge, edge));
    // Must be filled before SHOWBMP, which returns at once while the list is empty.
    m_codes = catalogue::LINEMODES();
    SHOWBMP(kSw, m_code, recordSide());

    // clicked comes from the user and not from setChecked, so filling the groups from the record
    // does not write back to it.
    for (QButtonGroup* g : {m_representation, m_side2, m_side3})
        for (QAbstractButton* b : g->buttons())
            connect(b, &QAbstractButton::clicked, this, [this, b] { BUTTONCLICK(b->objectName()); });
    // textEdited is likewise silent on setText, which is why the block buttons write their field
    // themselves.
    connect(control<QLineEdit>(QStringLiteral("SLESWABLOCK")), &QLineEdit::textEdited, this, [this] { EDITCHANGE(); });
}

WDTAOBJVERWDARSTELLUNGLIN::~WDTAOBJVERWDARSTELLUNGLIN() { DESTROY(); }

// Clearing m_codes is what switches the page off for later calls. A second run finds empty lists
// and changes nothing.
void WDTAOBJVERWDARSTELLUNGLIN::DESTROY()
{
    m_pictures.clear();
    m_codes.clear();
    m_shown = -1;
}

int WDTAOBJVERWDARSTELLUNGLIN::positionOf(const QString& code) const
{
    // Positions count from 1, and 0 means no position: an empty code returns it directly, and for
    // an unknown one indexOf gives -1, plus 1.
    return code.isEmpty() ? 0 : int(m_codes.indexOf(code)) + 1;
}

int WDTAOBJVERWDARSTELLUNGLIN::recordSide() const
{
    core::DataServer* server = SERVER();
    // Text that is no number counts as 0 and a fraction is cut off: "-1.00" gives -1, an empty
    // field 0. Without a server the side is 0 too.
    return server ? int(textOf(server->fieldGet(f::RSFP1VSZ)).trimmed().toDouble()) : 0;
}

QString WDTAOBJVERWDARSTELLUNGLIN::shownPicture() const
{
    // m_shown indexes kPictures and m_pictures alike, so both must keep the same order.
    return m_shown >= 0 ? QString::fromLatin1(kPictures[m_shown]) : QString();
}

void WDTAOBJVERWDARSTELLUNGLIN::SHOWBMP(const QString& version, const QString& code, int side)
{
    if (m_codes.isEmpty() || version.compare(kSw, Qt::CaseInsensitive) != 0)
        return;
    const int picture = pictureOf(code, side);
    // A code outside the list draws nothing: the picture before stays.
    if (picture < 0)
        return;
    m_shown = picture;
    // Only schedules a repaint. paintEvent then works the picture out again from m_code and the
    // record, so a caller that previews a new code must also store it in m_code before control
    // returns to the event loop.
    update(m_place);
}

void WDTAOBJVERWDARSTELLUNGLIN::paintEvent(QPaintEvent* event)
{
    // The base paints first so that the picture ends up on top of the page background.
    WDTAOBJVERWDARSTELLUNGLIN_VO::paintEvent(event);
    if (m_codes.isEmpty())
        return;
    // The picture follows the record's side of the second line as it stands now. Read while
    // painting: a record that cannot be read keeps the picture shown (the failure is the
    // record's, told where the form reads it), and nothing of it leaves the paint.
    if (core::DataServer* server = SERVER()) {
        int side = 0;
        if (server->readQuietly([&] { side = recordSide(); }).isEmpty())
            if (const int picture = pictureOf(m_code, side); picture >= 0)
                m_shown = picture;
    }
    if (m_shown < 0 || m_shown >= m_pictures.size())
        return;
    const QPixmap& pm = m_pictures.at(m_shown);
    // The size in device-independent units keeps the picture centred on scaled displays: 64 pixels
    // at ratio 2 count as 32, which in a place 63 wide leaves 15.5 on either side.
    const QSizeF size = pm.deviceIndependentSize();
    const QPointF at(m_place.x() + (m_place.width() - size.width()) / 2,
                     m_place.y() + (m_place.height() - size.height()) / 2);
    QPainter p(this);
    p.drawPixmap(at, pm);
}

void WDTAOBJVERWDARSTELLUNGLIN::TOGGLECONTROL(const QString& version, int layout)
{
    if (version.compare(kSw, Qt::CaseInsensitive) != 0)
        return;
    bool second = false, third = false, block = false;
    // 0 and 3 switch all three groups off, while an unknown number returns before anything is
    // touched.
    switch (layout) {
    case 0:
    case 3:
        break;
    case LayoutDouble:
        second = true;
        break;
    case LayoutTriple:
        // The triple line keeps the second-line group usable too, as it has both additional lines.
        second = third = true;
        break;
    case LayoutBlocks:
        block = true;
        break;
    default:
        return;
    }
    // Every group is set on each call, on or off, so nothing remains enabled from the layout
    // before.
    const auto apply = [this](const QStringList& list, bool on) {
        for (const QString& name : list)
            control(name)->setEnabled(on);
    };
    apply(secondLine(), second);
    apply(thirdLine(), third);
    apply(blocks(), block);
}

void WDTAOBJVERWDARSTELLUNGLIN::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    switch (code) {
    case kNotifyRecordChange: {
        core::DataServer* server = SERVER();
        if (!server || m_codes.isEmpty())
            return;
        // m_code is set first because the buttons, the preview, the layout and the later repaint
        // all depend on it.
        m_code = rightTrimmed(textOf(server->fieldGet(f::MODE)));
        if (!m_code.contains(QLatin1String("MARK")))
            m_code = QStringLiteral("MARKI"); // shown only; the record keeps its code
        // SYMB is shown as start block only when the record itself is linear; for any other
        // topology the field appears empty.
        const bool linear = textOf(server->fieldGet(f::FLAECHE)).trimmed().toInt() == catalogue::TopologyLine;
        control<QLineEdit>(QStringLiteral("SLESWABLOCK"))
            ->setText(linear ? rightTrimmed(textOf(server->fieldGet(f::SYMB))) : QString());
        setRBGSW(m_code);
        SHOWBMP(kSw, m_code, m_code == QLatin1String("MARKI2") ? recordSide() : 0);
        // The type is published only while the window shows a linear object. A code missing from
        // the list leaves the groups as they are but still publishes position 0.
        if (WDTAOBJVERW* owner = OBJVERW(); owner && owner->NTOPO() == catalogue::TopologyLine) {
            if (positionOf(m_code) > 0)
                TOGGLECONTROL(kSw, layoutOf(m_code));
            owner->setLINIENTYP(positionOf(m_code));
        }
        setRBGVERSATZ(server->fieldGet(f::RSFP1VSZ));
        setRBGVERSATZDREI(server->fieldGet(f::RSFP3VSZ));
        // Comes last so that the topology has the final word over what TOGGLECONTROL enabled
        // above.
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

void WDTAOBJVERWDARSTELLUNGLIN::CHKCONTROLS()
{
    if (m_codes.isEmpty())
        return;
    const WDTAOBJVERW* owner = OBJVERW();
    const int topo = owner ? owner->NTOPO() : kNoTopology;
    // The group box stands for the whole page: its state tells whether the full set still has to
    // be switched.
    const bool groupOn = isControlEnabled(control(QStringLiteral("RBGSW")));
    if (topo == kNoTopology) {
        DISABLECONTROLS();
    } else if (topo != catalogue::TopologyLine) {
        if (groupOn)
            for (const QString& name : visibleControls())
                control(name)->setEnabled(false);
    } else {
        // Everything is enabled first and then narrowed by the layout. Going from an area to a
        // line with "MARKI2" turns all controls on, after which the third line and the blocks go
        // off again. With an empty code all of them stay on.
        if (!groupOn)
            for (const QString& name : visibleControls())
                control(name)->setEnabled(true);
        if (!m_code.isEmpty())
            TOGGLECONTROL(kSw, layoutOf(m_code));
    }
}

void WDTAOBJVERWDARSTELLUNGLIN::writeField(const QString& field, const QVariant& value)
{
    if (core::DataServer* server = SERVER())
        server->fieldPut(field, value);
}

void WDTAOBJVERWDARSTELLUNGLIN::BUTTONCLICK(const QString& control)
{
    // The parameter hides the member function control() inside this body, so a control cannot be
    // looked up here by the plain call.
    WDTAOBJVERW* owner = OBJVERW();
    const QString name = control.toUpper();
    // A side button matches no row, skips the loop and goes straight to the writes below.
    for (const CODEBUTTON& c : kCodeButtons) {
        if (name != QLatin1String(c.name))
            continue;
        const QString code = QString::fromLatin1(c.code);
        TOGGLECONTROL(kSw, layoutOf(code));
        // The side comes from the buttons because the record does not hold the new one yet. No
        // choice converts to 0 and previews as right.
        SHOWBMP(kSw, code, RBGVERSATZ().toInt() == -1 ? -1 : 1);
        if (owner) {
            // Set before the notification, since the other page reads this flag to decide what to
            // enable. Any code but "MARKI6" resets it.
            owner->setLSWRS(code == QLatin1String("MARKI6"));
            // The edge-signature page follows the new flag at once.
            const auto& tabs = owner->ATABS();
            if (tabs.size() >= 6 && tabs.at(5))
                tabs.at(5)->NOTIFY(kNotifySibling);
        }
        break;
    }
    // A representation group without a choice (a stored code of none of the five buttons) keeps
    // the record's code: nothing the user chose replaces it.
    const QString chosen = RBGSW().toString();
    if (!chosen.isEmpty()) {
        // The pending repaint reads m_code, so it has to change together with the field.
        m_code = chosen;
        writeField(f::MODE, chosen);
        if (owner)
            owner->setLINIENTYP(positionOf(chosen));
    }
    // A side group without a choice leaves its field as it is.
    if (const QVariant side = RBGVERSATZ(); side.isValid())
        writeField(f::RSFP1VSZ, side.toInt());
    // Both sides are stored on every click, even when only the representation changed, so the
    // fields match the buttons shown.
    if (const QVariant side = RBGVERSATZDREI(); side.isValid())
        writeField(f::RSFP3VSZ, side.toInt());
}

void WDTAOBJVERWDARSTELLUNGLIN::EDITCHANGE()
{
    auto* edit = control<QLineEdit>(QStringLiteral("SLESWABLOCK"));
    // A disabled field does not belong to the current topology, so its text must not reach SYMB.
    if (edit && isControlEnabled(edit))
        writeField(f::SYMB, edit->text());
}

void WDTAOBJVERWDARSTELLUNGLIN::chooseBlock(bool start)
{
    const QString name = BLOCKCHOICE(this, OBJVERW() ? OBJVERW()->SUPPORTPATH() : QStringList());
    // A blank answer leaves both the edit and the record as they were.
    if (name.trimmed().isEmpty())
        return;
    // The start block's edit and field have different names, while f::SYMB2 names both the edit
    // and the field of the end block.
    const QString edit = start ? QStringLiteral("SLESWABLOCK") : f::SYMB2;
    control<QLineEdit>(edit)->setText(name);
    writeField(start ? f::SYMB : f::SYMB2, name);
}

void WDTAOBJVERWDARSTELLUNGLIN::PBSWABLOCK() { chooseBlock(true); }

void WDTAOBJVERWDARSTELLUNGLIN::PBSWEBLOCK() { chooseBlock(false); }

void WDTAOBJVERWDARSTELLUNGLIN::PBFABLOCK()
{
    // The colour half's fields are never stored.
    const QString name = BLOCKCHOICE(this, OBJVERW() ? OBJVERW()->SUPPORTPATH() : QStringList());
    if (!name.trimmed().isEmpty())
        control<QLineEdit>(QStringLiteral("SLEFABLOCK"))->setText(name);
}

void WDTAOBJVERWDARSTELLUNGLIN::PBFEBLOCK()
{
    const QString name = BLOCKCHOICE(this, OBJVERW() ? OBJVERW()->SUPPORTPATH() : QStringList());
    if (!name.trimmed().isEmpty())
        control<QLineEdit>(QStringLiteral("SLEFEBLOCK"))->setText(name);
}

void WDTAOBJVERWDARSTELLUNGLIN::PBNEHMEABLOCK()
{
    // Copies whatever the start block shows, so an empty start block also empties the end block in
    // the record.
    const QString text = control<QLineEdit>(QStringLiteral("SLESWABLOCK"))->text();
    control<QLineEdit>(f::SYMB2)->setText(text);
    writeField(f::SYMB2, text);
}

} // namespace orbi::catalogue_pages
