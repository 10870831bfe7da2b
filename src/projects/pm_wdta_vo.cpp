/*
 * Builds the project manager window: a tab control over one project table, with the project
 * information page as its first tab. The window uses the table it is given or makes its own, and
 * sets a ServerSource on it as its server. The page lays out name, directories, dates and
 * description as controls named after table fields, and the field binder reports edits to
 * EDITCHANGE. Extra room goes from the window to the tabs, and the page shares it out by its
 * stretch rules. On destruction the pages have to go before the table.
 */
#include "projects/pm_wdta_vo.h"

#include "core/funApp.h"
#include "core_ui/mytabcontrol.h"
#include "core/pm_DB_VO.h"
#include "core_ui/resourceclasses.h"
#include "core/serversource.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace orbi::shell {

using namespace orbi::ui;

// ---- WDTAPM_VO ----------------------------------------------------------------------------------

const DialogResource& WDTAPM_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WDTAPM_VO");
        d.caption = QStringLiteral("Projektmanager");
        d.w = 472;
        d.h = 242;
        return d;
    }();
    return r;
}

// A table passed in is only borrowed and must live as long as the window; with null the window
// makes and owns one. The base class gets no server at first and is handed one as soon as the
// table is settled.
WDTAPM_VO::WDTAPM_VO(QWidget* owner, core::PM_DB* table) : MYDATAWINDOW(owner, &resource(), nullptr)
{
    setObjectName(QStringLiteral("WDTAPM_VO"));
    setWindowTitle(QStringLiteral("Projektmanager"));
    setWindowIcon(core::ICOPROJEKTLADEN_VO());

    // Control 100, the tab control over the window.
    m_tabs = new core::MYTABCONTROL(this);
    m_tabs->setObjectName(QStringLiteral("TAB_PROJEKTE"));
    m_tabs->setProperty("controlId", 100);
    m_tabs->setGeometry(built().units.toPixels(2, 3, 467, 234));

    // Every project window has its own project table object, in the work directory whatever the
    // current directory is at the moment.
    if (!table) {
        m_ownTable = std::make_unique<core::PM_DB>(core::DBKPATH() + QStringLiteral("PROJEKTE.DBF"));
        table = m_ownTable.get();
    }
    m_table = table;
    setServer(std::make_unique<core::ServerSource>(*table));

    m_info = new TAB_INFO(this, 0);
    m_tabs->APPENDTAB(QStringLiteral("TAB_INFO"), QStringLiteral("&Projektinformationen"), m_info, 0);
    m_tabs->SELECTTAB(QStringLiteral("TAB_INFO"));
    // The pages keep their design: a smaller window scrolls, a larger one gives the tabs its room.
    m_scrolling = std::make_unique<ui::ScrollingForm>(this, built().units.toPixels(0, 0, resource().w, resource().h).size());
}

WDTAPM_VO::~WDTAPM_VO()
{
    // The pages and the window let go of the table before it goes.
    delete m_tabs;
    // Qt would delete the child widgets only in the base destructor, after the members and so
    // after m_ownTable; deleting the tabs by hand puts them first. The null keeps resizeEvent from
    // using the deleted control.
    m_tabs = nullptr;
    // Drops the ServerSource while the window's own table still exists.
    setServer(nullptr);
}

void WDTAPM_VO::resizeEvent(QResizeEvent* event)
{
    MYDATAWINDOW::resizeEvent(event);
    // Both are made in the constructor, the scrolling form last, so a resize that arrives earlier
    // finds a null and leaves the tabs alone.
    if (m_tabs && m_scrolling) {
        // This comes first, since the tabs take their size from the canvas afterwards.
        m_scrolling->fit();
        const int margin = built().units.toPixelsX(2);
        m_tabs->setGeometry(m_scrolling->canvas()->rect().adjusted(margin, margin, -margin, -margin));
    }
}

// ---- TAB_INFO: layout -----------------------------------------------------------------------------

const DialogResource& TAB_INFO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("TAB_INFO");
        d.w = 460;
        d.h = 216;
        d.fontFamily = QStringLiteral("MS Shell Dlg");
        d.fontPointSize = 8;
        const unsigned ro = style::ReadOnly;
        // Adds one directory row: label, read-only edit and "..." button. The row for Z_PFAD at y
        // 36 puts the label at 38, the edit from x 65 to 277 and the button from 280 to 295.
        auto dirRow = [&d, ro](int labelId, int editId, int buttonId, const char* caption, const char* field,
                               const char* button, int y) {
            d.controls.push_back({labelId, ControlKind::StaticText, QString(), QString::fromUtf8(caption), 12, y + 2,
                                  50, 8});
            d.controls.push_back({editId, ControlKind::Edit, QString::fromLatin1(field), QString(), 65, y, 212, 12, ro});
            d.controls.push_back({buttonId, ControlKind::PushButton, QString::fromLatin1(button),
                                  QStringLiteral("..."), 280, y, 15, 12});
        };
        // This assignment replaces the whole list, so it has to run before the directory rows are
        // added; the remaining controls are appended after them.
        d.controls = {
            {100, ControlKind::GroupBox, QStringLiteral("GB_SYSTEM"), QStringLiteral("&System"), 5, 3, 300, 168},
            {101, ControlKind::StaticText, QString(), QStringLiteral("&Name:"), 12, 18, 50, 8},
            {102, ControlKind::Edit, QStringLiteral("P_NAME"), QString(), 65, 16, 230, 12},
        };
        // The rows follow each other in steps of 16 units, from 36 to 116; with edits 12 units
        // high, 4 units stay free between them. A new row has to keep that step and stay above the
        // buttons at 148.
        dirRow(111, 112, 128, "&Zeichnungen:", "Z_PFAD", "PBSUCHEZ_PFAD", 36);
        dirRow(113, 114, 129, "&Rasterdaten:", "R_PFAD", "PBSUCHER_PFAD", 52);
        dirRow(115, 116, 130, "&Sachdaten:", "S_PFAD", "PBSUCHES_PFAD", 68);
        dirRow(117, 118, 131, "&Texte:", "T_PFAD", "PBSUCHET_PFAD", 84);
        dirRow(119, 120, 132, "T&abellen:", "K_PFAD", "PBSUCHEK_PFAD", 100);
        dirRow(121, 122, 133, "&Multimedia:", "M_PFAD", "PBSUCHEM_PFAD", 116);
        const std::vector<ControlDef> rest = {
            {134, ControlKind::PushButton, QStringLiteral("PBCHANGEDRIVE"), QStringLiteral("Laufwerk"), 65, 148, 50, 14},
            {135, ControlKind::PushButton, QStringLiteral("PBCHANGEDIR"), QStringLiteral("Verzeichnis"), 120, 148, 50,
             14},
            {123, ControlKind::PushButton, QStringLiteral("PB_CHANGE"), QStringLiteral("S&peichern"), 245, 148, 50, 14},
            {127, ControlKind::GroupBox, QStringLiteral("GB_INFO"), QStringLiteral("Info"), 310, 3, 145, 70},
            {103, ControlKind::StaticText, QString(), QStringLiteral("Erstellt am:"), 316, 15, 80, 8},
            {106, ControlKind::Edit, QStringLiteral("FIRSTWRITE"), QString(), 316, 25, 60, 12, ro},
            {105, ControlKind::StaticText, QString(), QStringLiteral("um:"), 380, 27, 14, 8},
            {104, ControlKind::Edit, QStringLiteral("FIRSTTIME"), QString(), 395, 25, 54, 12, ro},
            {107, ControlKind::StaticText, QString(), QStringLiteral("Zuletzt bearbeitet am:"), 316, 42, 100, 8},
            {110, ControlKind::Edit, QStringLiteral("LASTWRITE"), QString(), 316, 52, 60, 12, ro},
            {109, ControlKind::StaticText, QString(), QStringLiteral("um:"), 380, 54, 14, 8},
            {108, ControlKind::Edit, QStringLiteral("LASTTIME"), QString(), 395, 52, 54, 12, ro},
            {124, ControlKind::GroupBox, QStringLiteral("GB_BESCHREIBUNG"), QStringLiteral("&Beschreibung"), 310, 76,
             145, 135},
            {125, ControlKind::Edit, QStringLiteral("INFO"), QString(), 316, 88, 133, 100, style::MultiLine},
            {126, ControlKind::PushButton, QStringLiteral("PB_CHANGEINFO"), QStringLiteral("Sp&eichern"), 399, 192, 50,
             14},
        };
        d.controls.insert(d.controls.end(), rest.begin(), rest.end());
        return d;
    }();
    return r;
}

TAB_INFO::TAB_INFO(QWidget* owner, int extra, core::DataServer* table) : MYDATAWINDOW(owner, &resource(), table)
{
    Q_UNUSED(extra);
    setObjectName(QStringLiteral("TAB_INFO"));
    const QList<QPair<const char*, const char*>> tips = {
        {"P_NAME", "Projektname"},
        {"PBSUCHEZ_PFAD", "Verzeichnis für Zeichnungen ändern"},
        {"PBSUCHER_PFAD", "Verzeichnis für Rasterdaten ändern"},
        {"PBSUCHES_PFAD", "Verzeichnis für Sachdaten ändern"},
        {"PBSUCHET_PFAD", "Verzeichnis für Texte ändern"},
        {"PBSUCHEK_PFAD", "Verzeichnis für Tabellen ändern"},
        {"PBSUCHEM_PFAD", "Verzeichnis für Multimedia-Daten ändern"},
        {"PBCHANGEDRIVE", "Ändert das Laufwerk für alle Verzeichnisse"},
        {"PBCHANGEDIR", "Basisverzeichnis für alle Einträge ändern"},
        {"PB_CHANGE", "Änderungen an der Verzeichnisstruktur speichern"},
        {"INFO", "Beliebig lange Beschreibung des Projektes"},
        {"PB_CHANGEINFO", "Änderungen der Info zum Projekt speichern"},
    };
    for (const auto& [name, tip] : tips)
        if (QWidget* c = control(QString::fromLatin1(name)))
            c->setToolTip(QString::fromUtf8(tip));
    // A multi-line edit takes the return key for a new line.
    if (auto* info = control<QPlainTextEdit>(QStringLiteral("INFO")))
        info->setTabChangesFocus(false);

    // The bound controls take their descriptions from the project table's field classes.
    for (const char* field : {"P_NAME", "FIRSTTIME", "FIRSTWRITE", "LASTTIME", "LASTWRITE", "Z_PFAD", "R_PFAD",
                              "S_PFAD", "T_PFAD", "K_PFAD", "M_PFAD", "INFO"})
        binder().setFieldInfoOverride(QString::fromLatin1(field), core::PM_DB_VO::fieldInfo(QString::fromLatin1(field)));
    // One connection serves all bound controls; the field name tells EDITCHANGE which one was
    // written.
    connect(&binder(), &FieldBinder::fieldWritten, this, [this](const QString& field) { EDITCHANGE(field); });

    // The system group on the left takes half of a larger page's width, for the directories; the
    // info and description groups on the right the other half, the description the extra height.
    const DialogUnits& u = built().units;
    // The design size is the zero point of the stretching: at exactly 460 by 216 units no control
    // moves.
    m_stretch.setDesign(u.toPixels(0, 0, resource().w, resource().h).size());
    // The four numbers are the shares of the extra width or height by which the left, top, right
    // and bottom edges move. With 100 pixels more width, the left edge stays and the right one
    // moves by 50, so the control grows.
    constexpr Stretch widenHalf{0, 0, 0.5, 0};
    // Both side edges move by the same half, so the control is shifted and keeps its width. With
    // 100 pixels more, the "..." buttons go 50 to the right and stay beside the widened edits.
    constexpr Stretch rightHalf{0.5, 0, 0.5, 0};
    // Controls without a rule, such as the directory labels and the buttons PBCHANGEDRIVE and
    // PBCHANGEDIR, keep their design place. The groups on the right move their left edge by half
    // and their right edge by all of the extra width, so of 100 pixels they gain 50.
    const struct {
        int id;
        Stretch stretch;
    } rules[] = {
        {100, widenHalf},                                        // "&System"
        {102, widenHalf},                                        // the name
        {112, widenHalf}, {114, widenHalf}, {116, widenHalf},    // the six directories
        {118, widenHalf}, {120, widenHalf}, {122, widenHalf},
        {128, rightHalf}, {129, rightHalf}, {130, rightHalf},    // their "..." buttons
        {131, rightHalf}, {132, rightHalf}, {133, rightHalf},
        {123, rightHalf},                                        // "S&peichern" of the directories
        {127, Stretch{0.5, 0, 1, 0}},                            // "Info" and its dates
        {103, rightHalf}, {106, rightHalf}, {105, rightHalf}, {104, rightHalf},
        {107, rightHalf}, {110, rightHalf}, {109, rightHalf}, {108, rightHalf},
        {124, Stretch{0.5, 0, 1, 1}},                            // "&Beschreibung"
        {125, Stretch{0.5, 0, 1, 1}},
        {126, Stretch{1, 1, 1, 1}},                              // "Sp&eichern" of the description
    };
    for (const auto& rule : rules)
        m_stretch.add(built().byId.value(rule.id), rule.stretch);
    // Runs last, when the field descriptions, the connection to EDITCHANGE and the stretch rules
    // are in place.
    POSTINIT();
}

void TAB_INFO::resizeEvent(QResizeEvent* event)
{
    MYDATAWINDOW::resizeEvent(event);
    m_stretch.apply(size());
}

QVariant TAB_INFO::fieldValue(const QString& field) const
{
    core::DataServer* server = SERVER();
    // Without a server the result is an invalid QVariant, which a caller can tell from an empty
    // text.
    return server ? server->fieldGet(field) : QVariant();
}

void TAB_INFO::setFieldValue(const QString& field, const QVariant& value)
{
    if (core::DataServer* server = SERVER()) {
        // The value goes into the table before the notice, so that whoever reads the field on
        // FieldChange finds the new one. Without a server nothing is written and no notice goes
        // out.
        server->fieldPut(field, value);
        server->notify(FieldSource::FieldChange, field);
    }
}

} // namespace orbi::shell
