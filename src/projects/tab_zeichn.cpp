/*
 * Shows the drawings in a project's directory and lets the planner preview, annotate, create,
 * open, attach, delete and copy them in. TAB_ZEICHNUNGEN builds the controls and the accessors to
 * them; TAB_ZEICHN adds the behaviour. A choice in the file list runs through SELECTFILE, which
 * narrows the notes table to that drawing and then refreshes preview, dates and note text, in that
 * order. Shared state is the chosen drawing, the project's paths and the note being edited.
 * SAVENOTE has to run before that state changes, so that typed text reaches the record it was
 * written for.
 */
#include "projects/tab_zeichn.h"

#include "projects/drawingfiles.h"
#include "projects/pmfiles.h"

#include "projects/pm.h"
#include "projects/pm_wdta_vo.h"
#include "projects/projektexplorer.h"
#include "projects/wdlgacadstart.h"
#include "shell/wdtainfo.h"

#include "autocad/acadenhanced.h"
#include "autocad/fundde_ole.h"
#include "core/services.h"
#include "core/errorsystem.h"
#include "core/fun_Allgemein.h"
#include "core/fun_ChkDB.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/pm_DB_VO.h"
#include "core_ui/resourceclasses.h"
#include "core/serversource.h"
#include "maker/dbzeichn.h"
#include "maker/mydir.h"
#include "maker/registry_functions.h"
#include "platform/preview/drawingpreview.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/listview.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orbi::shell {

using namespace orbi::ui;

namespace {

const QString kTabKey = core::kRegistryKey + QStringLiteral("\\Projektmanager\\TabZeichnung");
const QString kViewKey = core::kRegistryKey + QStringLiteral("\\Projektmanager\\Ansicht");
const QString kTypeKey = core::kRegistryKey + QStringLiteral("\\Projektmanager\\Dateityp");
// The value name under kViewKey and kTypeKey; those keys hold one value for this page, while
// kTabKey holds "Voransicht" and "Detailinfo" as numbers.
const QString kPages = QStringLiteral("Zeichnungen");
const QString kCU = QStringLiteral("CU");
// A scope no record has: no note shows before a drawing is chosen.
const QString kNoDrawing = QStringLiteral("XXXXXXXXXXXXXXXXXX");
const QString kOpenTitle = QStringLiteral("Zeichnung bearbeiten!");
// The order counts: a button's position plus 1 is the value of m_detailInfo, so RDBDETAIL is 1 and
// RDBGESAMT is 2. Swapping them would change what a stored setting means.
const QStringList kNoteButtons = {QStringLiteral("RDBDETAIL"), QStringLiteral("RDBGESAMT")};

// The text of the box that PB_BEARBEITEN and PB_NEU show from the error branch of their recovery
// sections; only the description in parentheses varies.
QString startErrorText(const core::ErrorObject& error)
{
    return QStringLiteral("Beim Start der Zeichnung ist ein Fehler aufgetreten.\r\n(") + error.description
        + QStringLiteral(")") + QStringLiteral("\r\n") + QStringLiteral("Bitte überprüfen Sie, ob AutoCAD Map")
        + QStringLiteral("\r\n") + QStringLiteral("noch eine Eingabe erwartet und ") + QStringLiteral("\r\n")
        + QStringLiteral("versuchen Sie den Start der Zeichnung erneut!");
}

} // namespace

// ---- TAB_ZEICHNUNGEN ----------------------------------------------------------------------------

const DialogResource& TAB_ZEICHNUNGEN::resource()
{
    // Built on the first call and kept for the life of the program, because the base class is
    // given a pointer to it and the constructor reads it again for the layout.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("tab_Zeichnungen");
        d.caption = QStringLiteral("DataWindow Caption");
        d.w = 460;
        d.h = 205;
        using K = ControlKind;
        // Positions are in dialog units, not pixels. Ids 100 and 119 are left out on purpose of
        // the table: the file list and the preview take them when they are created in code. The
        // constructor of the layout picks out 101 and 108 by number, so these two cannot be
        // renumbered alone.
        d.controls = {
            {101, K::GroupBox, QStringLiteral("GRB1"), QStringLiteral("Zeichnungsinformation"), 228, 3, 152, 199},
            {102, K::StaticText, QStringLiteral("FTNAME"), QStringLiteral("<Zeichnung wählen>"), 234, 14, 140, 10,
             style::NoWordWrap},
            {103, K::CheckBox, QStringLiteral("CHKVORANSICHT"), QStringLiteral("Voransicht"), 234, 26, 80, 10},
            {104, K::ListView, QStringLiteral("LVDATUM"), QString(), 318, 38, 56, 54, style::NoHeaderSort},
            {105, K::GroupBox, QStringLiteral("RBGDETAIL"), QString(), 234, 94, 140, 14, style::Hidden},
            {106, K::RadioButton, QStringLiteral("RDBDETAIL"), QStringLiteral("Detailinfo"), 234, 96, 64, 10},
            {107, K::RadioButton, QStringLiteral("RDBGESAMT"), QStringLiteral("Übersicht"), 302, 96, 64, 10},
            {108, K::Edit, QStringLiteral("ZINFO"), QString(), 234, 110, 140, 88, style::MultiLine},
            {109, K::PushButton, QStringLiteral("PB_NEU"), QStringLiteral("&Neu erstellen"), 385, 5, 70, 14},
            {110, K::PushButton, QStringLiteral("PB_BEARBEITEN"), QStringLiteral("Ö&ffnen"), 385, 22, 70, 14},
            {120, K::PushButton, QStringLiteral("PBZUORDNEN"), QStringLiteral("&Zuordnen"), 385, 39, 70, 14},
            {111, K::PushButton, QStringLiteral("PBFLAECHE"), QStringLiteral("&Bilanz"), 385, 56, 70, 14},
            {112, K::GroupBox, QStringLiteral("GB_TYP"), QStringLiteral("Dateityp"), 385, 74, 70, 30},
            {113, K::ComboBox, QStringLiteral("CB_TYP"), QString(), 390, 86, 60, 60, style::Sorted},
            {114, K::GroupBox, QStringLiteral("RBG_ANSICHT"), QStringLiteral("&Ansicht"), 385, 108, 70, 66},
            {115, K::RadioButton, QStringLiteral("RB_GROSS"), QStringLiteral("&Große Symbole"), 390, 120, 62, 10},
            {116, K::RadioButton, QStringLiteral("RB_KLEIN"), QStringLiteral("&Kleine Symbole"), 390, 133, 62, 10},
            {117, K::RadioButton, QStringLiteral("RB_LISTE"), QStringLiteral("&Liste"), 390, 146, 62, 10},
            {118, K::RadioButton, QStringLiteral("RB_DETAIL"), QStringLiteral("&Details"), 390, 159, 62, 10},
        };
        return d;
    }();
    return r;
}

// Takes over the given notes table, or opens one of its own when none is passed. Either way the
// server source ends up owning it, and m_notes is only a second pointer to the same object.
TAB_ZEICHNUNGEN::TAB_ZEICHNUNGEN(QWidget* owner, int id, maker::DBZEICHN* server)
    : MYDATAWINDOW(owner, &resource(), nullptr)
{
    Q_UNUSED(id);
    setObjectName(QStringLiteral("TAB_ZEICHN"));
    setWindowTitle(QStringLiteral("DataWindow Caption"));
    setWindowIcon(core::ICOPM_TEXTE());
    std::unique_ptr<maker::DBZEICHN> notes(server ? server : new maker::DBZEICHN());
    // Taken before the move below, which leaves the local pointer empty. m_notes is valid as long
    // as the source set here stays the page's server.
    m_notes = notes.get();
    // The page works on its notes table (through its source, which keeps it); the note field is
    // kept by the page itself (see the header), so no control is bound to the table: bound, the
    // field would show whatever record the table stands on when it opens (the first note of the
    // table, of any project) before a drawing of this project is chosen.
    binder().setCandidates({});
    setServer(std::make_unique<core::ServerSource>(std::move(notes)));

    // The list is no entry of the resource, so its place is converted by hand with the same units
    // the built controls use: 5, 5, 218, 197 in dialog units. That keeps it in line with them at
    // other font sizes.
    const DialogUnits& u = built().units;
    m_files = new PMFILELIST(this);
    m_files->setObjectName(QStringLiteral("LV_DATEIEN"));
    m_files->setProperty("controlId", 100);
    m_files->setGeometry(u.toPixels(5, 5, 218, 197));
    // The drawings sort by a click on a header.
    m_files->setSortable(true);
    m_files->show();
    m_dates = control<ListView>(QStringLiteral("LVDATUM"));

    struct Tip {
        const char* name;
        const char* tip;
    };
    // The table holds plain UTF-8 literals, hence fromUtf8 for the tips with umlauts; the control
    // names are ASCII. A name without a control is passed over.
    for (const Tip& t : {Tip{"CHKVORANSICHT", "Zeichnungsvoransicht anzeigen/verbergen"},
                         Tip{"LVDATUM", "Liste der Änderungen"},
                         Tip{"RDBDETAIL", "Notiz für jedes Bearbeitungsdatum"},
                         Tip{"RDBGESAMT", "Notiz für Zeichnung allgemein"},
                         Tip{"PB_NEU", "Neue Zeichnung erstellen"},
                         Tip{"PB_BEARBEITEN", "markierte Zeichnung öffnen"},
                         Tip{"PBFLAECHE", "Flächen- und Längenbilanz für markierte Zeichnung"},
                         Tip{"CB_TYP", "Typ der aufzulistenden Dateien"},
                         Tip{"RB_GROSS", "Große Symbole anzeigen"},
                         Tip{"RB_KLEIN", "Kleine Symbole anzeigen"},
                         Tip{"RB_LISTE", "Listenform anzeigen"},
                         Tip{"RB_DETAIL", "Detaillierte Informationen anzeigen"},
                         Tip{"PBZUORDNEN", "markierte Zeichnung dem aktuellen Projekt für eine Abfrage zuordnen"}})
        if (QWidget* w = control(QString::fromLatin1(t.name)))
            w->setToolTip(QString::fromUtf8(t.tip));

    // The design size is the resource's 460 by 205 units in pixels. It is the size at which the
    // positions above are right, and resizeEvent applies the registered stretches for the current
    // size.
    m_stretch.setDesign(u.toPixels(0, 0, resource().w, resource().h).size());
    m_stretch.add(m_files, kGrow);
    for (const ControlDef& def : resource().controls) {
        // Only the group frame and the note field inside it get stretch factors of their own, and
        // both the same ones, so the field stays within its frame. The other resource controls are
        // registered with kRight.
        const bool notes = def.id == 101 || def.id == 108; // the information group and the note field
        m_stretch.add(built().byId.value(def.id), notes ? Stretch{1, 0, 1, 1} : kRight);
    }
}

TAB_ZEICHNUNGEN::~TAB_ZEICHNUNGEN() = default;

void TAB_ZEICHNUNGEN::resizeEvent(QResizeEvent* event)
{
    MYDATAWINDOW::resizeEvent(event);
    m_stretch.apply(size());
}

// Empty when the box is missing; otherwise the text shown in it, which LISTBOXSELECT takes over as
// the file mask.
QString TAB_ZEICHNUNGEN::cbTyp() const
{
    auto* c = control<QComboBox>(QStringLiteral("CB_TYP"));
    return c ? c->currentText() : QString();
}

void TAB_ZEICHNUNGEN::setCbTyp(const QString& text)
{
    if (auto* c = control<QComboBox>(QStringLiteral("CB_TYP"))) {
        // MatchFixedString compares the whole text without regard to case, so a stored "*.dwg"
        // finds "*.DWG". A mask that is not in the list leaves a box that cannot be edited on its
        // present entry.
        const int i = c->findText(text, Qt::MatchFixedString);
        if (i >= 0)
            c->setCurrentIndex(i);
        else if (c->isEditable())
            c->setEditText(text);
    }
}

// Checks the button whose position, counted from 1, equals the number in the text. With two
// buttons, "2" checks the second and clears the first; "0", an empty text or a number past the end
// clears them all. setChecked sends no clicked signal, so BUTTONCLICK does not run and nothing is
// written to the registry.
void TAB_ZEICHNUNGEN::setGroupValue(const QStringList& buttons, const QString& value)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    for (int i = 0; i < buttons.size(); ++i)
        if (auto* b = control<QRadioButton>(buttons.at(i))) {
            // Unchecking needs the group's exclusivity off for a moment.
            QButtonGroup* group = b->group();
            if (group)
                group->setExclusive(false);
            // Both outcomes are set, not only the checked one, so that a value without a button
            // really leaves the group empty.
            b->setChecked(ok && n == i + 1);
            if (group)
                group->setExclusive(true);
        }
}

// The reverse of setGroupValue: the first checked button's position counted from 1, or an empty
// text when none is checked. Callers that turn it into a number then get 0.
QString TAB_ZEICHNUNGEN::groupValue(const QStringList& buttons) const
{
    for (int i = 0; i < buttons.size(); ++i)
        if (auto* b = control<QRadioButton>(buttons.at(i)); b && b->isChecked())
            return QString::number(i + 1);
    return {};
}

// The order of PMFILELIST::viewButtons() has to agree with the view numbers: showView writes a
// view number here and MODIFYVIEW hands the number read back to the list.
QString TAB_ZEICHNUNGEN::rbgAnsicht() const { return groupValue(PMFILELIST::viewButtons()); }
void TAB_ZEICHNUNGEN::setRbgAnsicht(const QString& value) { setGroupValue(PMFILELIST::viewButtons(), value); }
QString TAB_ZEICHNUNGEN::rbgDetail() const { return groupValue(kNoteButtons); }
void TAB_ZEICHNUNGEN::setRbgDetail(const QString& value) { setGroupValue(kNoteButtons, value); }

QString TAB_ZEICHNUNGEN::zinfoText() const
{
    auto* e = control<QPlainTextEdit>(QStringLiteral("ZINFO"));
    return e ? e->toPlainText() : QString();
}

// setPlainText sends textChanged. While a note is loaded and m_loadingNote is not set, TAB_ZEICHN
// therefore treats text set here like typed text and saves it later.
void TAB_ZEICHNUNGEN::setZinfoText(const QString& text)
{
    if (auto* e = control<QPlainTextEdit>(QStringLiteral("ZINFO")))
        e->setPlainText(text);
}

bool TAB_ZEICHNUNGEN::chkVoransicht() const
{
    auto* c = control<QCheckBox>(QStringLiteral("CHKVORANSICHT"));
    return c && c->isChecked();
}

// Does not act as a click: the registry value and m_vorAnsicht stay as they are until BUTTONCLICK
// runs, and a caller that wants the preview changed has to see to it.
void TAB_ZEICHNUNGEN::setChkVoransicht(bool on)
{
    if (auto* c = control<QCheckBox>(QStringLiteral("CHKVORANSICHT")))
        c->setChecked(on);
}

// The preview exists only after the TAB_ZEICHN constructor found the component, so without it
// reading gives an empty name and setting does nothing.
QString TAB_ZEICHNUNGEN::ocxPreview() const { return m_preview ? m_preview->DwgFileName() : QString(); }

void TAB_ZEICHNUNGEN::setOcxPreview(const QString& file)
{
    if (m_preview)
        m_preview->setDwgFileName(file);
}

// ---- TAB_ZEICHN: creation -----------------------------------------------------------------------

TAB_ZEICHN::TAB_ZEICHN(QWidget* owner, int id, const QString& languageLib) : TAB_ZEICHNUNGEN(owner, id)
{
    Q_UNUSED(languageLib);
    // Comes first so that the project's directories are known to whatever the page does later;
    // REFRESHPAGE reads them again each time the page is shown.
    SETPATHS();

    // The preview: registered once more and tried again when it is not available; the page
    // works on without it.
    bool available = core::PREVIEWCOMPONENTAVAILABLE();
    // The && makes the second test depend on the registration: a failed registration goes straight
    // to the warning.
    if (!available)
        available = core::REGISTEROCX(core::gcDBKPath + QStringLiteral("dwgthumbnail.ocx"))
            && core::PREVIEWCOMPONENTAVAILABLE();
    if (available) {
        m_preview = new preview::AUTOCADDWGTHUMBNAIL(this);
        m_preview->setObjectName(QStringLiteral("OCXPREVIEW"));
        m_preview->setProperty("controlId", 119);
        m_preview->setGeometry(built().units.toPixels(234, 38, 80, 54));
        // Joins the layout the base constructor set up, with the same kRight as the controls
        // around it. The place 234, 38 is the gap the resource leaves to the left of the date
        // list.
        m_stretch.add(m_preview, kRight);
        m_preview->show();
    } else {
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

    if (auto* c = control<QComboBox>(QStringLiteral("CB_TYP"))) {
        c->addItems({QStringLiteral("*.DWG"), QStringLiteral("*.DXF"), QStringLiteral("*.TCD"), QStringLiteral("*.*")});
        // Sorted by hand because the entries are added here, after the control was built. Entries
        // are found by text later, never by position, so the order is free to change.
        c->model()->sort(0);
        // activated comes only from a choice by the user. With currentIndexChanged, setTYP would
        // run LISTBOXSELECT while showEvent is still restoring the stored type.
        connect(c, &QComboBox::activated, this, [this] { LISTBOXSELECT(); });
    }
    setRbgAnsicht(QStringLiteral("1"));
    for (const char* name : {"PB_BEARBEITEN", "PBZUORDNEN", "PBFLAECHE"})
        setButtonEnabled(QString::fromLatin1(name), false);
    restrictNotes(kNoDrawing);

    // Only a stored 1 turns the preview on; any other number leaves it off.
    m_vorAnsicht = maker::RegistryReadInt(kCU, kTabKey, QStringLiteral("Voransicht")) == 1;
    setChkVoransicht(m_vorAnsicht);
    // 1 is one note per date, 2 the general note. Any other stored number checks neither button,
    // shows no note and makes noteHint ask for one of the two modes.
    m_detailInfo = int(maker::RegistryReadInt(kCU, kTabKey, QStringLiteral("Detailinfo")));
    setRbgDetail(QString::number(m_detailInfo));
    m_startDatei.clear();
    m_uebersichtSatz = 0;

    // The buttons that change how things are shown share one handler. The lambda keeps its own
    // copy of the name, since the loop's reference is gone by the time of a click.
    for (const QString& name : PMFILELIST::viewButtons() + kNoteButtons + QStringList{QStringLiteral("CHKVORANSICHT")})
        if (auto* b = control<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, [this, name] { BUTTONCLICK(name); });

    connect(m_files, &PMFILELIST::chosen, this, [this](const QString& name) { SELECTFILE(name); });
    connect(m_files, &PMFILELIST::activated, this, [this](const QString& name) {
        if (!name.isEmpty())
            PB_BEARBEITEN();
    });
    connect(m_files, &PMFILELIST::contextMenuWanted, this, [this](const QPoint& pos) {
        // contextMenu() has to come before updateDeleteItem(), which does nothing while there is
        // no menu yet. The delete item is set anew for each popup because the choice may have
        // changed since the last one.
        PM_MENU* menu = contextMenu();
        updateDeleteItem();
        menu->popup(pos);
    });
    if (m_dates) {
        m_dates->setRootIsDecorated(false);
        connect(m_dates, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem* item) { SELECTDATE(m_dates->indexOfTopLevelItem(item)); });
    }
    if (auto* note = control<QPlainTextEdit>(QStringLiteral("ZINFO"))) {
        // No note is chosen yet, so typing is barred; showNote lifts this once it has loaded a
        // record.
        note->setReadOnly(true);
        note->setPlaceholderText(noteHint(0));
        note->installEventFilter(this);
        connect(note, &QPlainTextEdit::textChanged, this, [this] {
            // Two conditions keep loaded text apart from typed text: showNote sets m_loadingNote
            // while it fills the field, and without a record number there is nothing to save to.
            if (!m_loadingNote && m_noteRecno > 0)
                m_noteDirty = true;
        });
    }
    // Files dropped on the list or the page are copied in.
    m_files->setDropsAccepted(true, this);
    connect(m_files, &PMFILELIST::dropped, this, [this](const QList<QUrl>& urls) { DROP(urls); });
}

TAB_ZEICHN::~TAB_ZEICHN()
{
    // A note typed last is kept, then the preview goes before the page.
    m_closing = true;
    // Runs in this destructor's body, before the base class is taken down, so the note field and
    // the notes table still exist. m_closing, set just before, keeps a failed save from refreshing
    // the lists of a page that is going away.
    SAVENOTE();
    delete m_preview.data();
}

PM_MENU* TAB_ZEICHN::contextMenu()
{
    // Made at the first request and then kept; the page is its parent, which deletes it.
    if (!m_menu)
        m_menu = new PM_MENU(this);
    return m_menu;
}

void TAB_ZEICHN::updateDeleteItem()
{
    if (!m_menu)
        return;
    // Asks the list for its current name, as PB_LOESCHEN does, and not m_aktName, which can still
    // hold a drawing that is no longer marked.
    if (m_files->currentName().isEmpty())
        m_menu->DISABLEITEM(PM_MENU::IDM_LOESCHEN);
    else
        m_menu->ENABLEITEM(PM_MENU::IDM_LOESCHEN);
}

// ---- paths, columns, lists ------------------------------------------------------------------------

void TAB_ZEICHN::SETPATHS()
{
    // Cleared first, so that without a usable project record both paths are empty and not those of
    // the project before. An empty m_zPfad stops PB_LOESCHEN, an empty m_sPfad keeps the balance
    // button off.
    m_zPfad.clear();
    m_sPfad.clear();
    if (auto* window = qobject_cast<WDTAPM_VO*>(OWNER()))
        if (maker::MYSERVER* t = window->projectTable(); t && t->USED() && !t->EOF_()) {
            m_zPfad = t->FIELDGET(QStringLiteral("Z_PFAD")).toString().trimmed();
            m_sPfad = t->FIELDGET(QStringLiteral("S_PFAD")).toString().trimmed();
        }
}

QString TAB_ZEICHN::zPfad() const { return m_zPfad; }

// The number that goes into the notes' keys, read from the project table at each call, so it
// follows the record the table stands on. 0 means there is no project record to read.
qint64 TAB_ZEICHN::projectNumber() const
{
    if (auto* window = qobject_cast<WDTAPM_VO*>(OWNER()))
        if (maker::MYSERVER* t = window->projectTable(); t && t->USED() && !t->EOF_())
            return t->FIELDGET(QStringLiteral("P_NR")).toLongLong();
    return 0;
}

// Sets the mask and the box only; the file list stays as it is until CREATELISTVIEWITEMS reads
// m_typ.
void TAB_ZEICHN::setTYP(const QString& mask)
{
    m_typ = mask;
    setCbTyp(mask);
}

void TAB_ZEICHN::CREATELISTVIEWCOLUMNS()
{
    m_files->setColumnCaptions(PMFILELIST::fileCaptions());
    // The dates' columns are added once, even when this is called again.
    if (m_dates && m_dates->columnCount() < 2 && m_dates->columnNames().isEmpty()) {
        m_dates->addColumn(QStringLiteral("Z_DATUM"), core::GETRESSTRING(QStringLiteral("Änderung vom"), 61009), 9);
        m_dates->addColumn(QStringLiteral("Z_SATZ"), QString(), 0);
        // The second column carries the note's record number as text. SELECTDATE and SAVENOTE read
        // it from there, so it must stay at index 1 although nobody sees it.
        m_dates->setColumnHidden(1, true);
        m_dates->saveCaptions();
    }
}

void TAB_ZEICHN::CREATELISTVIEWITEMS()
{
    // m_iconIndex counts from 1, so 1 takes entry 0 of m_images; value() gives a default for an
    // entry that is not there.
    m_files->setRows(PMFILELIST::rowsOf(m_pfad, m_typ), m_images.value(m_iconIndex - 1));
    // The drawing chosen before has gone: nothing is chosen any more.
    if (m_hasItem && !m_files->names().contains(m_aktName)) {
        // Reset here because SELECTFILE with an empty name leaves both members alone, and the
        // preview and the date list it refreshes go by m_hasItem. A note still unsaved is not
        // lost: SAVENOTE identifies it by m_noteRecno and m_noteKey.
        m_hasItem = false;
        m_aktName.clear();
        SELECTFILE(QString());
    }
    if (!m_hasItem) {
        if (auto* name = control<QLabel>(QStringLiteral("FTNAME")))
            name->setText(QStringLiteral("<Zeichnung wählen>"));
        setButtonEnabled(QStringLiteral("PBFLAECHE"), false);
    }
}

// Reads the page anew from the project record. The order matters: the paths serve the two later
// steps, and the list decides whether the chosen drawing still exists before its dates are shown.
void TAB_ZEICHN::REFRESHPAGE()
{
    SETPATHS();
    CREATELISTVIEWITEMS();
    REFRESHDWGINFO();
}

// Limits the notes table to the records under the given prefix. REFRESHLVDATUM depends on it, so
// the scope has to be set before the dates are read.
void TAB_ZEICHN::restrictNotes(const QString& prefix)
{
    if (m_notes)
        m_notes->SETSCOPE(prefix);
}

void TAB_ZEICHN::REFRESHDWGINFO()
{
    maker::MYSERVER* project = nullptr;
    if (auto* window = qobject_cast<WDTAPM_VO*>(OWNER()))
        project = window->projectTable();
    // The notes are brought in step with the drawings before the date list is filled from them.
    // The project table is passed as null when the owner is not a project window.
    if (m_notes)
        SYNCDRAWINGNOTES(*m_notes, projectNumber(), m_zPfad, project);
    REFRESHLVDATUM();
    // The file list takes the focus unless a note is being typed.
    auto* note = control<QPlainTextEdit>(QStringLiteral("ZINFO"));
    if (!(note && note->hasFocus()))
        m_files->activeView()->setFocus();
}

// Fills the date list from the notes in scope and sets m_uebersichtSatz on the way. Callers that
// want the general note therefore call this first and showNote afterwards.
void TAB_ZEICHN::REFRESHLVDATUM()
{
    if (!m_dates)
        return;
    m_dates->clear();
    // Set to 0 before the early return, so that without a drawing the number of the previous
    // drawing's general note is not used again.
    m_uebersichtSatz = 0;
    if (!m_hasItem || !m_notes || !m_notes->USED())
        return;
    const QIcon withNote = core::ICOINFO();
    const QIcon withoutNote = core::ICOQUESTION();
    const DrawingNoteDates notes = DRAWINGNOTEDATES(*m_notes);
    m_uebersichtSatz = notes.overview;
    for (const DrawingNoteDates::Date& d : notes.dates) {
        // The record number goes into the hidden column; a click on the row leads back to the note
        // through it.
        QTreeWidgetItem* item = m_dates->addRow({DATETEXT(d.date), QString::number(d.recno)});
        item->setIcon(0, d.hasNote ? withNote : withoutNote);
    }
    m_dates->autoSize();
    m_dates->setColumnHidden(1, true);
}

// ---- notes ----------------------------------------------------------------------------------------

QString TAB_ZEICHN::noteHint(int recno) const
{
    // An empty field says why it is empty: no note yet, or no note chosen.
    if (recno > 0)
        return recno == m_uebersichtSatz ? QStringLiteral("Keine Notiz zu dieser Zeichnung - hier können Sie eine schreiben.")
                                         : QStringLiteral("Keine Notiz zu diesem Änderungsdatum - hier können Sie eine "
                                                          "schreiben.");
    // Asked in this order because a missing drawing explains the empty field before the mode does.
    // With a drawing, mode 1 lacks only a date, and otherwise no usable mode or general note is at
    // hand.
    if (!m_hasItem || m_files->currentName().isEmpty())
        return QStringLiteral("Bitte wählen Sie eine Zeichnung.");
    if (m_detailInfo == 1)
        return QStringLiteral("Bitte wählen Sie ein Änderungsdatum.");
    return QStringLiteral("Bitte wählen Sie \"Detailinfo\" oder \"Übersicht\".");
}

// Loads a note into the field, or empties and locks it for 0. This is where m_noteRecno, m_noteKey
// and the field's text change together, so SAVENOTE can rely on them belonging to each other.
void TAB_ZEICHN::showNote(int recno)
{
    // The old text has to be saved before the field is overwritten, while m_noteRecno still names
    // its record.
    SAVENOTE();
    auto* note = control<QPlainTextEdit>(QStringLiteral("ZINFO"));
    const std::optional<QString> stored = m_notes ? DRAWINGNOTE(*m_notes, recno) : std::nullopt;
    const QString text = stored.value_or(QString());
    // A record that gives no note is treated like no choice at all: the field becomes read-only,
    // and nothing typed can be aimed at it. A note that exists but is empty stays open for
    // writing.
    if (!stored)
        recno = 0;
    m_noteRecno = recno;
    // What is typed goes to this drawing of this project, or nowhere.
    m_noteKey = recno > 0 ? maker::DBZEICHN::DRAWINGKEY(projectNumber(), m_aktName) : QString();
    // m_noteRecno is already the new one here, so without this flag the textChanged from
    // setPlainText would mark the loaded text as typed.
    m_loadingNote = true;
    if (note) {
        note->setPlainText(text);
        note->setReadOnly(recno == 0);
        note->setPlaceholderText(noteHint(recno));
    }
    m_loadingNote = false;
    m_noteDirty = false;
}

// Writes the note only when it was changed and belongs to a record. It is called when the field
// loses the focus, before another note or drawing is shown, before AutoCAD work and on closing;
// repeated calls cost nothing, as the first successful one clears m_noteDirty.
void TAB_ZEICHN::SAVENOTE()
{
    if (!m_noteDirty || m_noteRecno <= 0 || !m_notes || !m_notes->USED())
        return;
    const QString text = zinfoText();
    // Cleared before the save because the branch for a deleted record calls showNote, which comes
    // back here and must find nothing left to write.
    m_noteDirty = false;
    const QString title = QStringLiteral("Zeichnungsinformation");
    const QString notSaved = QStringLiteral("Ich habe die Notiz zur Zeichnung ") + m_aktName + QStringLiteral(" nicht gespeichert.");
    // The key goes along with the record number, so the save is tied to the drawing and project
    // the note was loaded for and not to what is chosen now.
    const NoteSaved saved = SAVEDRAWINGNOTE(*m_notes, m_noteRecno, m_noteKey, text);
    if (saved == NoteSaved::Gone) {
        // Another workstation deleted the note's record: the text has nowhere to go. The planner
        // hears so, and the page shows what the table holds now (a window that closes shows
        // nothing any more).
        core::REFUSEDBOX(this, title, core::RECORDGONETEXT(notSaved, m_notes->FULLPATH()),
                         QStringLiteral("Datensatz %1 an einem anderen Arbeitsplatz gelöscht").arg(m_noteRecno),
                         m_notes->FULLPATH());
        // REFRESHDWGINFO comes first because it determines m_uebersichtSatz anew, and showNote
        // then loads that record in overview mode. In the other modes the field is emptied until a
        // date is picked.
        if (!m_closing) {
            REFRESHDWGINFO();
            showNote(m_detailInfo == 2 && m_hasItem ? m_uebersichtSatz : 0);
        }
        return;
    }
    if (saved == NoteSaved::Locked) {
        // Another workstation's lock (or a write the system refused): the box says which file;
        // the text stays in the field for the next save.
        m_noteDirty = true;
        core::REFUSEDBOX(this, title, notSaved, *m_notes);
        return;
    }
    // The date's icon follows its note.
    if (m_dates)
        for (int i = 0; i < m_dates->topLevelItemCount(); ++i)
            if (QTreeWidgetItem* item = m_dates->topLevelItem(i); item->text(1).toInt() == m_noteRecno)
                item->setIcon(0, text.trimmed().isEmpty() ? QIcon(core::ICOQUESTION()) : QIcon(core::ICOINFO()));
}

bool TAB_ZEICHN::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the field saves the note. The event is still passed on below, since the field needs
    // it for its own focus handling.
    if (event->type() == QEvent::FocusOut && watched == control(QStringLiteral("ZINFO")))
        SAVENOTE();
    return TAB_ZEICHNUNGEN::eventFilter(watched, event);
}

// ---- selection ------------------------------------------------------------------------------------

void TAB_ZEICHN::setButtonEnabled(const QString& name, bool on)
{
    if (QWidget* b = control(name))
        b->setEnabled(on);
}

// Used both to decide whether the balance button is enabled and to open the balance, so both refer
// to the same table.
QString TAB_ZEICHN::balanceTableOf(const QString& name) const
{
    return DRAWINGBALANCETABLE(m_sPfad, name);
}

void TAB_ZEICHN::SELECTFILE(const QString& name)
{
    // Before anything else changes: the message of a failed save names m_aktName, which must still
    // be the drawing the note belongs to.
    SAVENOTE();
    // A name the list does not hold counts as no choice. This branch blocks the buttons and the
    // notes but keeps m_hasItem and m_aktName; CREATELISTVIEWITEMS resets those when the drawing
    // has left the list.
    if (name.isEmpty() || !m_files->names().contains(name)) {
        setButtonEnabled(QStringLiteral("PB_BEARBEITEN"), false);
        setButtonEnabled(QStringLiteral("PBZUORDNEN"), false);
        restrictNotes(kNoDrawing);
        m_files->select(QString());
    } else {
        m_files->select(name);
        m_hasItem = true;
        m_aktName = name;
        setButtonEnabled(QStringLiteral("PB_BEARBEITEN"), true);
        // Goes by the mask and not by the file's extension: with "*.*" the button stays off here
        // even for PLAN.DWG.
        setButtonEnabled(QStringLiteral("PBZUORDNEN"), m_typ.contains(QLatin1String("DWG"), Qt::CaseInsensitive));
        // The date list filled below shows the notes in this scope, so it has to be set to the new
        // drawing first.
        restrictNotes(maker::DBZEICHN::DRAWINGKEY(projectNumber(), name));
        if (auto* label = control<QLabel>(QStringLiteral("FTNAME")))
            label->setText(name);
        // The balance can be opened only when its table exists on disk, which is looked up anew
        // for each choice.
        setButtonEnabled(QStringLiteral("PBFLAECHE"), !m_sPfad.isEmpty() && vfs::isFile(balanceTableOf(name)));
    }
    SHOWVORANSICHT();
    REFRESHLVDATUM();
    // The general note at once in the overview mode; otherwise no note until a date is picked.
    showNote(m_detailInfo == 2 && m_hasItem && !name.isEmpty() ? m_uebersichtSatz : 0);
}

void TAB_ZEICHN::SELECTDATE(int row)
{
    if (!m_dates || row < 0 || row >= m_dates->topLevelItemCount())
        return;
    // In mode 1 the row's own note is shown; in the other modes a click on a date brings the
    // drawing's general note, whichever row it was.
    if (m_detailInfo == 1)
        showNote(m_dates->topLevelItem(row)->text(1).toInt());
    else
        showNote(m_uebersichtSatz);
}

// Hands the chosen drawing's path to the preview, or an empty name when there is no drawing, the
// file is missing, the mask is not DWG or the preview is switched off. Callers need only change
// the state and call this.
void TAB_ZEICHN::SHOWVORANSICHT()
{
    if (!m_preview)
        return;
    // The name is appended as it stands, so m_zPfad has to end with its separator: "C:\P\" and
    // "plan.dwg" give "C:\P\PLAN.DWG".
    const QString file = m_hasItem ? (m_zPfad + m_aktName.trimmed()).toUpper() : QString();
    QString shown;
    if (!file.isEmpty() && vfs::isFile(file) && m_typ.contains(QLatin1String("DWG"), Qt::CaseInsensitive)
        && m_vorAnsicht)
        shown = file;
    // A file the control cannot show ends here; the error handler has told the user.
    core::recoverySection([&] { m_preview->setDwgFileName(shown); });
    // The focus returns to the file list after a drawing was loaded into the preview, but not
    // while a note is being typed.
    auto* note = control<QPlainTextEdit>(QStringLiteral("ZINFO"));
    if (!shown.isEmpty() && !(note && note->hasFocus()))
        m_files->activeView()->setFocus();
}

// ---- views and buttons ----------------------------------------------------------------------------

void TAB_ZEICHN::showView(int view)
{
    // The buttons have to be set first, because MODIFYVIEW takes the view from them. The choice is
    // not stored here: BUTTONCLICK does that, so a view set through VIEWICONS and its companions
    // does not outlast the page.
    setRbgAnsicht(QString::number(view));
    MODIFYVIEW();
}

void TAB_ZEICHN::VIEWICONS() { showView(PMFILELIST::LargeIcons); }
void TAB_ZEICHN::VIEWSMALLICONS() { showView(PMFILELIST::SmallIcons); }
void TAB_ZEICHN::VIEWLIST() { showView(PMFILELIST::List); }
void TAB_ZEICHN::VIEWDETAIL() { showView(PMFILELIST::Details); }

void TAB_ZEICHN::MODIFYVIEW() { m_files->setView(rbgAnsicht().toInt()); }

void TAB_ZEICHN::BUTTONCLICK(const QString& nameIn)
{
    const QString name = nameIn.toUpper();
    // viewOfButton gives 0 for a name that is no view button, and the name then falls through to
    // the tests below.
    if (const int view = PMFILELIST::viewOfButton(name)) {
        showView(view);
        // The button's name is stored, not its number; showEvent turns it back into a view with
        // viewOfButton.
        maker::RegistryWrite(kCU, kViewKey, kPages, name);
        return;
    }
    if (name == QLatin1String("CHKVORANSICHT")) {
        m_vorAnsicht = chkVoransicht();
        maker::RegistryWrite(kCU, kTabKey, QStringLiteral("Voransicht"), m_vorAnsicht ? 1 : 0);
        SHOWVORANSICHT();
    } else if (name == QLatin1String("RDBDETAIL")) {
        m_detailInfo = 1;
        maker::RegistryWrite(kCU, kTabKey, QStringLiteral("Detailinfo"), 1);
        // Changing to the notes per date starts without one, since no date counts as picked until
        // the next click. The field's hint then asks for it.
        showNote(0);
    } else if (name == QLatin1String("RDBGESAMT")) {
        m_detailInfo = 2;
        maker::RegistryWrite(kCU, kTabKey, QStringLiteral("Detailinfo"), 2);
        // The general note needs no further choice, so it appears at once; 0 empties the field
        // when there is no drawing.
        showNote(m_hasItem ? m_uebersichtSatz : 0);
    }
}

// Sets the buttons that depend on the mask. The two ways differ for "*.*": when the page is shown,
// PBZUORDNEN is enabled because the mask is neither DXF nor TCD; after a choice in the box it is
// disabled because the mask is not DWG.
void TAB_ZEICHN::applyTypeButtons(bool fromShow)
{
    const bool dxf = m_typ.contains(QLatin1String("DXF"), Qt::CaseInsensitive);
    const bool tcd = m_typ.contains(QLatin1String("TCD"), Qt::CaseInsensitive);
    const bool dwg = m_typ.contains(QLatin1String("DWG"), Qt::CaseInsensitive);
    if (fromShow) {
        setButtonEnabled(QStringLiteral("PB_NEU"), !dxf);
        setButtonEnabled(QStringLiteral("PBZUORDNEN"), !dxf && !tcd);
    } else {
        setButtonEnabled(QStringLiteral("PB_NEU"), !dxf);
        setButtonEnabled(QStringLiteral("PBZUORDNEN"), dwg);
    }
}

void TAB_ZEICHN::showEvent(QShowEvent* event)
{
    TAB_ZEICHNUNGEN::showEvent(event);
    // Nothing stored (or nothing known): the details.
    const int view = PMFILELIST::viewOfButton(maker::RegistryReadString(kCU, kViewKey, kPages));
    // Restores the stored view without writing it again.
    showView(view ? view : int(PMFILELIST::Details));
    const QString type = maker::RegistryReadString(kCU, kTypeKey, kPages).trimmed();
    // With nothing stored the mask becomes "*.DWG", and the buttons are left in the state they
    // have.
    if (type.isEmpty()) {
        setTYP(QStringLiteral("*.DWG"));
    } else {
        setTYP(type);
        applyTypeButtons(true);
    }
    setCbTyp(m_typ);
    if (QWidget* box = control(QStringLiteral("CHKVORANSICHT")))
        box->setEnabled(m_typ.contains(QLatin1String("DWG"), Qt::CaseInsensitive));
    // The lists follow the directory each time the page comes to the front.
    REFRESHPAGE();
}

void TAB_ZEICHN::LISTBOXSELECT()
{
    // The mask has to be taken over first: the buttons, the stored value and the list below are
    // all derived from m_typ.
    setTYP(cbTyp());
    applyTypeButtons(false);
    if (QWidget* box = control(QStringLiteral("CHKVORANSICHT")))
        box->setEnabled(m_typ.contains(QLatin1String("DWG"), Qt::CaseInsensitive));
    maker::RegistryWrite(kCU, kTypeKey, kPages, m_typ);
    // Only the list is read again, as the project has not changed. If PLAN.DWG is chosen and the
    // mask becomes "*.DXF", the drawing is no longer listed and the choice is dropped there.
    CREATELISTVIEWITEMS();
}

// ---- deleting and copying in ------------------------------------------------------------------------

void TAB_ZEICHN::PB_LOESCHEN()
{
    // The file as the list shows it: its real name, nothing put together.
    const QString name = m_files->currentName();
    // Without a directory the bare name would be taken relative to the current one, so nothing is
    // deleted then.
    if (name.isEmpty() || m_zPfad.isEmpty())
        return;
    const QString file = m_zPfad + name;
    PMDELETEFILE(this, file, QStringLiteral("Zeichnung löschen"),
                 QStringLiteral("Wollen Sie die Zeichnung\r\n") + file + QStringLiteral("\r\nwirklich löschen?"));
    // Runs whatever the answer was; the list shows what the directory holds now. If the chosen
    // drawing was deleted, its preview and notes go with it.
    REFRESHPAGE();
}

void TAB_ZEICHN::LOADDWG()
{
    const QList<FileFilter> filters = {{QStringLiteral("*.DWG"), QStringLiteral("AutoCAD-Zeichnungen")},
                                       {QStringLiteral("*.DXF"), QStringLiteral("AutoCAD-DXF-Datei")}};
    FileDialogRequest request;
    request.title = core::GETRESSTRING(QStringLiteral("Zeichnungen importieren"), 61018);
    request.filters = filters;
    request.multiSelect = true;
    const FileDialogResult chosen = openFileDialog(this, request);
    QStringList files;
    // Blank paths are dropped, so a dialog that was accepted without a real file ends like a
    // cancelled one.
    for (const QString& p : chosen.paths)
        if (!p.trimmed().isEmpty())
            files << p;
    if (!chosen.accepted || files.isEmpty())
        return;
    IMPORTDWG(files);
}

// The common end of LOADDWG and DROP: copies into the project's drawing directory and returns the
// number PMCOPYFILESIN reports.
int TAB_ZEICHN::IMPORTDWG(const QStringList& files)
{
    const int copied = PMCOPYFILESIN(this, files, m_zPfad);
    // The list shows what came in at once.
    REFRESHPAGE();
    return copied;
}

int TAB_ZEICHN::DROP(const QList<QUrl>& urls)
{
    QStringList files;
    // An address that is not a local file gets its own message and is left out; the local files
    // dropped along with it are still copied.
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files << url.toLocalFile();
        else
            warningBox(this, QStringLiteral("Zeichnung importieren"),
                       QStringLiteral("Die Datei\r\n") + url.toDisplayString()
                           + QStringLiteral("\r\nkann nicht kopiert werden: sie liegt nicht im Dateisystem."));
    }
    return IMPORTDWG(files);
}

// ---- AutoCAD ------------------------------------------------------------------------------------------

void TAB_ZEICHN::LOADRASTER()
{
    const QString extras = core::kRegistryExtrasKey;
    // Only a stored 1 asks for the add-on. LOADRASTER is called inside the recovery sections of
    // its callers, so an error while loading ends up in their message.
    if (maker::RegistryReadInt(kCU, extras, QStringLiteral("Zusatz-Rasterladen")) != 1)
        return;
    const QString program = maker::RegistryReadString(kCU, extras, QStringLiteral("Zusatz-Rasterprogramm"));
    QString arx;
    // The program's name decides which of the two stored paths is read, and the first match wins.
    // A name that matches neither leaves arx empty, and nothing is loaded.
    if (program.contains(QLatin1String("Autodesk")))
        arx = maker::RegistryReadString(kCU, extras, QStringLiteral("Zusatz-CADOverlay"));
    else if (program.contains(QLatin1String("Tessel")))
        arx = maker::RegistryReadString(kCU, extras, QStringLiteral("Zusatz-CADRaster"));
    // No add-on named: nothing to load, and no wait for AutoCAD on an empty name.
    if (arx.trimmed().isEmpty())
        return;
    autocad::ACADMETHOD(QStringLiteral("LOADARX"), {arx.trimmed()});
}

QString TAB_ZEICHN::drawingDirectory() { return DRAWINGDIRECTORY(m_zPfad); }

void TAB_ZEICHN::PB_BEARBEITEN()
{
    // Saved now, since the planner goes on in AutoCAD and may not return to the page soon.
    SAVENOTE();
    const QString dir = drawingDirectory();
    QString path;
    if (!m_startDatei.isEmpty()) {
        // A start file is used once, whether or not it is there.
        const QString start = m_startDatei;
        m_startDatei.clear();
        if (!dir.isEmpty() && vfs::isFile(dir + start))
            path = dir + start;
    }
    // The chosen drawing is used when there was no start file or it was not found in the
    // directory.
    if (path.isEmpty() && m_hasItem && !dir.isEmpty())
        path = dir + m_aktName;
    if (!autocad::CHKOLEOPEN())
        autocad::ACADSTART();
    if (path.isEmpty()) {
        warningBox(this, kOpenTitle, QStringLiteral("Bitte wählen Sie erste eine Zeichnung aus."));
    } else {
        core::LOGGING(QStringLiteral("Öffnen von ") + path);
        // An error in here leads to the message in the second function instead of leaving the
        // method, so the working path and the caption below are still set.
        core::recoverySection(
            [&] {
                LOADRASTER();
                autocad::ACADSETPROPERTY(QStringLiteral("VISIBLE"), true);
                const QString upper = path.toUpper();
                // Inside a Lisp string a backslash begins an escape, so the path has to be escaped
                // before it goes into a command. ACADOPEN is no Lisp expression and gets the plain
                // path; upper serves only the tests for the extension.
                const QString p = autocad::LISPESCAPE(path);
                if (upper.contains(QLatin1String(".TCD"))) {
                    // Nothing of this step may break into the block.
                    core::ErrorHandlerScope passOver([](const core::ErrorObject&) { return core::ErrorAnswer::Default; });
                    core::recoverySection([&] {
                        autocad::ACADCMD(QStringLiteral("(command \"ropenex&") + p + QStringLiteral("\") "));
                    });
                } else if (upper.contains(QLatin1String(".DXF"))) {
                    // _dxfin reads into the open drawing, so a new one is made first and the
                    // planner's current drawing is not mixed with the file. The underscores let
                    // the English command names work in a localized AutoCAD.
                    autocad::ACADNEW();
                    autocad::ACADCMD(QStringLiteral("(command \"_dxfin\" \"") + p + QStringLiteral("\") "));
                    autocad::ACADCMD(QStringLiteral("(command \"_zoom\" \"_e\") "));
                    autocad::ACADCMD(QStringLiteral("global "));
                } else {
                    autocad::ACADOPEN(path, QString());
                }
                autocad::ACADSHOW();
                autocad::ACADCMD(QStringLiteral("op "));
            },
            [this](const core::ErrorObject& error) { warningBox(this, kOpenTitle, startErrorText(error)); });
    }
    core::RESTOREWORKPATH();
    QString caption = path;
    // The caption shows a drawing name for all three kinds: "C:\P\PLAN.DXF" becomes
    // "[C:\P\PLAN.DWG]". Only the text is changed, not the file.
    caption.replace(QStringLiteral(".TCD"), QStringLiteral(".DWG"), Qt::CaseInsensitive);
    caption.replace(QStringLiteral(".DXF"), QStringLiteral(".DWG"), Qt::CaseInsensitive);
    autocad::SETACADCAPTION(QStringLiteral("[") + caption + QStringLiteral("]"));
}

void TAB_ZEICHN::PB_NEU()
{
    SAVENOTE();
    QWidget* window = OWNER() ? OWNER() : this;
    WDLGACADSTART dialog(window);
    dialog.setZEICHNUNGSNAME(QStringLiteral("ZEICHNG"));
    dialog.SHOW();
    const QString name = NEWDRAWINGNAME(dialog.ZEICHNUNGSNAME());
    const QString path = m_zPfad + name;
    // Only the result 1 goes on; the name and path worked out before are then simply dropped.
    if (dialog.RESULT() != 1)
        return;
    // Checked before AutoCAD is started, so a bad name costs the planner no wait.
    if (!VALIDNEWDRAWINGNAME(name, m_zPfad)) {
        warningBox(this, QStringLiteral("Neue Zeichnung"),
                   QStringLiteral("Der Zeichnungsname ") + name + QStringLiteral(" ist kein gültiger Dateiname!"));
        return;
    }
    if (!autocad::CHKOLEOPEN())
        autocad::ACADSTART();
    // Makes the drawing directory the current one for the new drawing; RESTOREWORKPATH below takes
    // this back.
    core::CHANGEPATH(m_zPfad);
    // The owner window says through its property whether a template is used. A window without that
    // property gives false, and an empty template name is passed.
    const bool prototype = window->property("LPROTOTYP").toBool();
    const bool created = autocad::ACADOPEN(path, prototype ? dialog.PROTOTYP() : QString());
    core::recoverySection(
        [&] {
            LOADRASTER();
            // The window is looked up by its exact title with the full path; when no such window
            // is found, this step is left out and the commands still follow.
            if (const quintptr handle = autocad::FINDACADWINDOW(QStringLiteral("AutoCAD Map - [") + path + QStringLiteral("]")))
                autocad::SHOWACADWINDOW(handle);
            autocad::ACADCMD(QStringLiteral("op "));
            // Sent only when ACADOPEN reported success, unlike the command before it.
            if (created)
                autocad::ACADCMD(QStringLiteral("global "));
        },
        [this](const core::ErrorObject& error) { warningBox(this, kOpenTitle, startErrorText(error)); });
    core::RESTOREWORKPATH();
    // The new file can be in the directory by now, and the list should show it without leaving the
    // page.
    REFRESHPAGE();
}

void TAB_ZEICHN::PBZUORDNEN()
{
    const QString dir = drawingDirectory();
    if (m_hasItem && !dir.isEmpty()) {
        // The path becomes part of a Lisp string below, so its backslashes have to be escaped.
        const QString p = autocad::LISPESCAPE(dir + m_aktName);
        autocad::ACADSETPROPERTY(QStringLiteral("VISIBLE"), true);
        // The drawing is attached before the workspace is switched on.
        autocad::ACADCMD(QStringLiteral("(OP_MapAttach \"") + p + QStringLiteral("\") "));
        autocad::ACADCMD(QStringLiteral("(command \"_mapwspace\" \"_on\") "));
        autocad::ACADSHOW();
    }
    core::RESTOREWORKPATH();
}

void TAB_ZEICHN::PBFLAECHE()
{
    if (!m_hasItem)
        return;
    QWidget* window = OWNER();
    // The balance window gets the owner of the project window, not the project window itself; for
    // a window that is no DATAWINDOW its parent widget stands in. Without a project window it has
    // no owner.
    QWidget* owner = window ? qobject_cast<core::DATAWINDOW*>(window) ? qobject_cast<core::DATAWINDOW*>(window)->OWNER()
                                                                        : window->parentWidget()
                            : nullptr;
    // The balance window belongs to the balances; it is opened by its class name.
    createWindowClass(QStringLiteral("WDTAFLBIL"), owner, {balanceTableOf(m_aktName), false});
}

// ---- registration -----------------------------------------------------------------------------------

void REGISTERDRAWINGSPAGE()
{
    // Makes the page available by its class name. The arguments are the id and the language
    // library, in this order; value() turns a missing one into 0 or an empty text.
    ClassRegistry::instance().registerClass(QStringLiteral("TAB_ZEICHN"), [](QWidget* owner, const QVariantList& args) -> QObject* {
        return new TAB_ZEICHN(owner, args.value(0).toInt(), args.value(1).toString());
    });
    // Opening a project makes sure the notes table is there before the page opens it.
    core::services().update([](core::Services& s) {
        // Only stored here and run when the service is called. The table is closed again at once,
        // since the page opens its own.
        s.drawingTableCheck = [] {
            maker::DBZEICHN table;
            table.CLOSE();
        };
    });
}

} // namespace orbi::shell
