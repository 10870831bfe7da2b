/*
 * Shows the files of one directory in a list, with a file-type box and four view buttons beside
 * it. PFAD and TYP go through PMFILELIST::rowsOf into m_shownRows and from there into the list, so
 * a change of either shows only after a rebuild. Painting and showing the page queue a later look
 * at the directory, which rebuilds the list if the rows differ. The clicked file is remembered by
 * name in m_selected, and opening and deleting start from that name. NAME has to be set before the
 * page is shown, because the stored view and file type are looked up under it.
 */
#include "projects/pm_tab.h"

#include "shell/desktop.h"
#include "projects/pmfiles.h"
#include "projects/projektexplorer.h"

#include "core/funApp.h"
#include "core/fun_Allgemein.h"
#include "maker/registry_functions.h"
#include "platform/ui/classregistry.h"
#include "platform/vfs/vfs.h"

#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QTimer>
#include <QUrl>

namespace orbi::shell {

using namespace orbi::ui;

namespace {

const QString kHive = QStringLiteral("CU");
// Where the file list stands (dialog units); it grows and shrinks with the page.
const int kList[] = {5, 5, 360, 192};

} // namespace

// ---- TAB_PROJEKTE_DATEIEN -------------------------------------------------------------------------

const DialogResource& TAB_PROJEKTE_DATEIEN::resource()
{
    // Built once, on the first call, and kept for the rest of the program. The constructor passes
    // its address to the base class and resizeEvent reads the design positions again, so it must
    // not become a temporary.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("TAB_PROJEKTE_DATEIEN");
        d.caption = QStringLiteral("DataWindow Caption");
        d.w = 456;
        d.h = 202;
        d.fontFamily = QStringLiteral("MS Shell Dlg");
        d.fontPointSize = 8;
        d.controls = {
            {101, ControlKind::PushButton, QStringLiteral("PB_NEU"), QStringLiteral("&Neu erstellen"), 372, 5, 78, 14},
            {102, ControlKind::PushButton, QStringLiteral("PB_BEARBEITEN"), QStringLiteral("Ö&ffnen"), 372, 22, 78, 14},
            {103, ControlKind::GroupBox, QStringLiteral("GB_TYP"), QStringLiteral("Dateityp"), 372, 42, 78, 32},
            {104, ControlKind::ComboBox, QStringLiteral("CB_TYP"), QString(), 378, 55, 66, 80, style::Sorted},
            {105, ControlKind::GroupBox, QStringLiteral("RBG_ANSICHT"), QStringLiteral("&Ansicht"), 372, 80, 78, 66},
            {106, ControlKind::RadioButton, QStringLiteral("RB_GROSS"), QStringLiteral("&Große Symbole"), 378, 92, 68, 10},
            {107, ControlKind::RadioButton, QStringLiteral("RB_KLEIN"), QStringLiteral("&Kleine Symbole"), 378, 104, 68, 10},
            {108, ControlKind::RadioButton, QStringLiteral("RB_LISTE"), QStringLiteral("&Liste"), 378, 116, 68, 10},
            {109, ControlKind::RadioButton, QStringLiteral("RB_DETAIL"), QStringLiteral("&Details"), 378, 128, 68, 10},
        };
        return d;
    }();
    return r;
}

TAB_PROJEKTE_DATEIEN::TAB_PROJEKTE_DATEIEN(QWidget* owner, int id, core::DataServer* table)
    : MYDATAWINDOW(owner, &resource(), table)
{
    Q_UNUSED(id);
    setObjectName(QStringLiteral("TAB_PROJEKTE_DATEIEN"));
    m_files = new PMFILELIST(this);
    m_files->setObjectName(QStringLiteral("LV_DATEIEN"));
    m_files->setProperty("controlId", 100);
    m_files->setGeometry(built().units.toPixels(kList[0], kList[1], kList[2], kList[3]));
    m_files->show();
    // Captions from the language library, the German texts as defaults; tool tips.
    const struct {
        const char* control;
        // Null here leaves the control's text alone, and null in tip gives no tool tip. CB_TYP has
        // no caption, so its number 0 is not looked up.
        const char* caption;
        int number;
        const char* tip;
    } texts[] = {
        {"PB_NEU", "&Neu erstellen", 61010, "neue Datei erstellen"},
        {"PB_BEARBEITEN", "Ö&ffnen", 61011, "markierte Datei öffnen"},
        {"GB_TYP", "Dateityp", 61012, nullptr},
        {"CB_TYP", nullptr, 0, "angezeigten Dateityp auswählen"},
        {"RBG_ANSICHT", "&Ansicht", 61013, nullptr},
        {"RB_GROSS", "&Große Symbole", 61014, "Große Symbole anzeigen"},
        {"RB_KLEIN", "&Kleine Symbole", 61015, "Kleine Symbole anzeigen"},
        {"RB_LISTE", "&Liste", 61017, "Listenform anzeigen"},
        {"RB_DETAIL", "&Details", 61016, "Detaillierte Informationen anzeigen"},
    };
    for (const auto& t : texts) {
        QWidget* c = control(QString::fromLatin1(t.control));
        if (!c)
            continue;
        if (t.caption) {
            const QString caption = core::GETRESSTRING(QString::fromUtf8(t.caption), t.number);
            if (auto* b = qobject_cast<QAbstractButton*>(c))
                b->setText(caption);
            else
                c->setProperty("title", caption);
        }
        if (t.tip)
            c->setToolTip(QString::fromUtf8(t.tip));
    }
}

QComboBox* TAB_PROJEKTE_DATEIEN::comboTyp() const { return control<QComboBox>(QStringLiteral("CB_TYP")); }

QString TAB_PROJEKTE_DATEIEN::CB_TYP() const
{
    QComboBox* c = comboTyp();
    return c ? c->currentText() : QString();
}

void TAB_PROJEKTE_DATEIEN::setCB_TYP(const QString& text)
{
    QComboBox* c = comboTyp();
    if (!c)
        return;
    // MatchFixedString ignores case, so "*.TXT" finds an existing "*.txt" and no second entry is
    // made. An empty text that is not offered leaves the index at -1, and the box then shows no
    // choice.
    int at = c->findText(text, Qt::MatchFixedString);
    if (at < 0 && !text.isEmpty()) {
        // The box is sorted: the new mask goes to its place.
        at = 0;
        // With "*.bmp" and "*.txt" in the box, "*.dwg" passes the first, stops at the second and
        // is inserted at 1. A text that belongs last ends the loop at count().
        while (at < c->count() && c->itemText(at).compare(text, Qt::CaseInsensitive) < 0)
            ++at;
        c->insertItem(at, text);
    }
    c->setCurrentIndex(at);
}

int TAB_PROJEKTE_DATEIEN::RBG_ANSICHT() const
{
    // The position in viewButtons() plus one is the view number, so the order of that list and the
    // numbers of the view group must stay in step.
    for (int i = 0; i < 4; ++i)
        if (auto* b = control<QAbstractButton>(PMFILELIST::viewButtons().at(i)); b && b->isChecked())
            return i + 1;
    return 0;
}

void TAB_PROJEKTE_DATEIEN::setRBG_ANSICHT(int value)
{
    // Keeps at(value - 1) within the four buttons; any other number, 0 included, leaves the
    // pressed button as it is.
    if (value < 1 || value > 4)
        return;
    if (auto* b = control<QAbstractButton>(PMFILELIST::viewButtons().at(value - 1)))
        b->setChecked(true);
}

// ---- PM_TAB ---------------------------------------------------------------------------------------

QString PM_TAB::viewKey() { return core::kRegistryKey + QStringLiteral("\\Projektmanager\\Ansicht"); }
QString PM_TAB::typeKey() { return core::kRegistryKey + QStringLiteral("\\Projektmanager\\Dateityp"); }

PM_TAB::PM_TAB(QWidget* owner, int id, core::DataServer* table, const QString& languageLib)
    : TAB_PROJEKTE_DATEIEN(owner, id, table)
{
    Q_UNUSED(languageLib); // the texts come from the library the program loaded (GETRESSTRING)
    setObjectName(QStringLiteral("PM_TAB"));

    // The mouse on the list as the page's own handlers; files dropped on the list or the page are
    // copied in.
    m_files->setDropsAccepted(true, this);
    connect(m_files, &PMFILELIST::pressed, this, &PM_TAB::LISTVIEWMOUSEBUTTONDOWN);
    connect(m_files, &PMFILELIST::doubleClicked, this, &PM_TAB::LISTVIEWMOUSEBUTTONDOUBLECLICK);
    connect(m_files, &PMFILELIST::contextMenuWanted, this, [this](const QPoint& pos) { contextMenu()->popup(pos); });
    connect(m_files, &PMFILELIST::dropped, this, [this](const QList<QUrl>& urls) {
        QStringList files;
        for (const QUrl& url : urls)
            if (url.isLocalFile())
                files << url.toLocalFile();
        // Only local files get this far; other URLs are left out. If none remains, DROP copies
        // nothing and just rebuilds the list.
        DROP(files);
    });

    // 1. The file types of the system, and "*.*" for all files.
    if (QComboBox* c = comboTyp()) {
        QStringList types = core::GETFILETYPES();
        types << QStringLiteral("*.*");
        std::sort(types.begin(), types.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        types.removeDuplicates();
        c->addItems(types);
        // The signal activated comes from a choice by the user, not from setCurrentIndex, so a
        // setTYP from code does not store the type.
        connect(c, &QComboBox::activated, this, [this] { LISTBOXSELECT(); });
    }
    // 2. - 4.
    setRBG_ANSICHT(1);
    MODIFYVIEW();
    if (QWidget* open = control(QStringLiteral("PB_BEARBEITEN")))
        open->setEnabled(false);
    m_startFile.clear();
}

void PM_TAB::setTYP(const QString& mask)
{
    // The list is built from m_typ and the box only shows it. The list itself is not rebuilt here.
    m_typ = mask;
    setCB_TYP(mask);
}

void PM_TAB::setIMAGELIST(const QList<QIcon>& images)
{
    m_images = images;
}

void PM_TAB::CREATELISTVIEWCOLUMNS()
{
    // The empty last column takes the width the others leave.
    m_files->setColumnCaptions(PMFILELIST::fileCaptions() << QString());
}

void PM_TAB::CREATELISTVIEWITEMS()
{
    // Every file is listed, however many there are.
    m_shownRows = PMFILELIST::rowsOf(m_pfad, m_typ);
    // ICONINDEX counts from 1: with 3 the image at position 2 is taken. For 0 or an index beyond
    // the images QList::value gives an empty icon instead of failing. The rows passed on here are
    // the ones scheduleRefresh later compares with the directory.
    m_files->setRows(m_shownRows, m_images.value(m_iconIndex - 1));
    // The file clicked last stays marked while it is listed.
    m_files->select(m_selected);
}

QStringList PM_TAB::listedNames() const { return m_files->names(); }

void PM_TAB::paintEvent(QPaintEvent* event)
{
    // The page shows the directory as it is now: a paint looks again, after the paint, and
    // rebuilds the list only when the directory changed (a rebuild on every paint would paint
    // again for ever).
    scheduleRefresh();
    TAB_PROJEKTE_DATEIEN::paintEvent(event);
}

void PM_TAB::scheduleRefresh()
{
    // Several paints before the event loop comes round again share one look at the directory.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a paint caused by it can queue another look; if the
        // directory has not changed, that one finds equal rows and ends the chain. With the page
        // as context, the call is dropped if the page is gone by then.
        m_refreshPending = false;
        if (PMFILELIST::rowsOf(m_pfad, m_typ) != m_shownRows)
            CREATELISTVIEWITEMS();
    });
}

void PM_TAB::resizeEvent(QResizeEvent* event)
{
    TAB_PROJEKTE_DATEIEN::resizeEvent(event);
    // The list grows and shrinks with the page; the buttons keep to the right edge.
    const DialogUnits& u = built().units;
    // The difference is taken from the design size on each call, so repeated resizing adds up no
    // error. At most 260 of the list's 360 units in width and 140 of its 192 in height are taken
    // away, which leaves about 100 by 52 however small the page gets.
    const int dx = qMax(-u.toPixelsX(260), width() - u.toPixelsX(resource().w));
    const int dy = qMax(-u.toPixelsY(140), height() - u.toPixelsY(resource().h));
    for (const ControlDef& def : resource().controls) {
        QWidget* c = built().byId.value(def.id);
        if (!c)
            continue;
        const QRect r = u.toPixels(def.x, def.y, def.w, def.h);
        c->move(r.x() + dx, c->y());
    }
    m_files->setGeometry(u.toPixels(kList[0], kList[1], kList[2], kList[3]).adjusted(0, 0, dx, dy));
}

void PM_TAB::showEvent(QShowEvent* event)
{
    TAB_PROJEKTE_DATEIEN::showEvent(event);
    // Read on each show, so a view picked from the context menu, which is not stored, gives way to
    // a stored one when the page is shown again.
    applyStoredSettings();
}

void PM_TAB::applyStoredSettings()
{
    if (m_name.isEmpty())
        return;
    // A result of 0 means that the stored text names no view button, and the current view stays.
    if (const int view = PMFILELIST::viewOfButton(maker::RegistryReadString(kHive, viewKey(), m_name)))
        showView(view);
    const QString type = maker::RegistryReadString(kHive, typeKey(), m_name).trimmed();
    setTYP(type.isEmpty() ? QStringLiteral("*.*") : type);
    scheduleRefresh();
}

void PM_TAB::showView(int view)
{
    setRBG_ANSICHT(view);
    MODIFYVIEW();
}

void PM_TAB::VIEWICONS() { showView(PMFILELIST::LargeIcons); }
void PM_TAB::VIEWSMALLICONS() { showView(PMFILELIST::SmallIcons); }
void PM_TAB::VIEWLIST() { showView(PMFILELIST::List); }
void PM_TAB::VIEWDETAIL() { showView(PMFILELIST::Details); }

void PM_TAB::MODIFYVIEW()
{
    m_files->setView(RBG_ANSICHT()); // no button pressed: the view stays
}

QAbstractItemView* PM_TAB::currentView() const { return m_files->activeView(); }

void PM_TAB::BUTTONCLICK(const QString& button)
{
    const int view = PMFILELIST::viewOfButton(button);
    if (!view)
        return;
    showView(view);
    // The button's name is stored, not the view number, since applyStoredSettings turns a name
    // back into a view. View 3 stores the entry at position 2.
    if (!m_name.isEmpty())
        maker::RegistryWrite(kHive, viewKey(), m_name, PMFILELIST::viewButtons().at(view - 1));
}

void PM_TAB::LISTBOXSELECT()
{
    setTYP(CB_TYP());
    if (!m_name.isEmpty())
        maker::RegistryWrite(kHive, typeKey(), m_name, m_typ);
    CREATELISTVIEWITEMS();
}

void PM_TAB::selectRow(int row)
{
    QWidget* open = control(QStringLiteral("PB_BEARBEITEN"));
    if (row >= 0 && row < m_files->rowCount()) {
        // Kept by name and not by row, since a rebuild may move the file to another row.
        m_selected = m_files->nameAt(row);
        m_files->select(m_selected);
        if (open)
            open->setEnabled(true);
    } else if (open) {
        // Empty space: the button goes off, the file clicked before stays the selected one.
        open->setEnabled(false);
    }
}

void PM_TAB::LISTVIEWMOUSEBUTTONDOWN(int row) { selectRow(row); }

void PM_TAB::LISTVIEWMOUSEBUTTONDOUBLECLICK(int row)
{
    selectRow(row);
    PB_BEARBEITEN();
}

void PM_TAB::PB_BEARBEITEN()
{
    QString file;
    // The start file goes ahead of the selection and is cleared before opening, so the next call
    // falls back to the selected file.
    if (!m_startFile.isEmpty()) {
        file = m_startFile;
        m_startFile.clear();
    } else {
        file = m_selected.trimmed();
    }
    if (file.isEmpty())
        return;
    // A start file may bring its own full path; a bare name from the list gets the page's
    // directory in front.
    const QString full = vfs::isAbsolute(file) ? file : core::MAKEFULLPATHNAME(m_pfad.trimmed()) + file;
    // A file gone meanwhile leaves the page as it is; one the desktop has no program for is
    // named in a box.
    OPENDESKTOPFILE(full);
}

void PM_TAB::PB_NEU()
{
    QString typeName;
    // The first listed file stands for the type. With an empty list a made-up name does: the mask
    // "*.txt" has its last dot at position 1 and gives "DUMMY.txt", a mask without a dot gives
    // "DUMMY.".
    if (m_files->rowCount() > 0) {
        typeName = m_files->nameAt(0).trimmed();
    } else {
        const QString mask = CB_TYP().trimmed();
        const qsizetype dot = mask.lastIndexOf(QLatin1Char('.'));
        typeName = QStringLiteral("DUMMY.") + (dot >= 0 ? mask.mid(dot + 1) : QString());
    }
    // Nothing started would otherwise look like a button that does nothing.
    if (!PMSTARTPROGRAMFOR(typeName, core::MAKEFULLPATHNAME(m_pfad.trimmed()))) {
        const qsizetype dot = typeName.lastIndexOf(QLatin1Char('.'));
        warningBox(this, QStringLiteral("Neu erstellen"),
                   QStringLiteral("Für Dateien vom Typ \"") + (dot >= 0 ? typeName.mid(dot) : typeName)
                       + QStringLiteral("\" ist kein Programm eingetragen,\r\nmit dem ich eine neue Datei erstellen kann."));
    }
}

void PM_TAB::PB_LOESCHEN()
{
    // The remembered name outlives rebuilds, so it can belong to a file that is no longer listed;
    // nothing is deleted then.
    if (m_files->rowOf(m_selected) < 0)
        return;
    const QString full = m_pfad.trimmed() + m_selected;
    const QString question = QStringLiteral("Wollen Sie die Datei\r\n") + full + QStringLiteral("\r\nwirklich löschen?");
    if (!PMDELETEFILE(this, full, QStringLiteral("Datei löschen"), question))
        return;
    m_selected.clear();
    if (QWidget* open = control(QStringLiteral("PB_BEARBEITEN")))
        open->setEnabled(false);
    CREATELISTVIEWITEMS();
}

void PM_TAB::DROP(const QStringList& files)
{
    for (const QString& file : files)
        PMCOPYFILEIN(this, file, m_pfad);
    CREATELISTVIEWITEMS();
}

PM_MENU* PM_TAB::contextMenu()
{
    // Made on first use and then kept. The QPointer turns null if the menu is deleted, and the
    // next call makes a new one.
    if (!m_menu)
        m_menu = new PM_MENU(this);
    const bool selected = m_files->rowOf(m_selected) >= 0;
    const bool canOpen = selected;
    m_menu->item(PM_MENU::IDM_OEFFNEN)->setEnabled(canOpen);
    m_menu->item(PM_MENU::IDM_LOESCHEN)->setEnabled(selected);
    // Importing drawings belongs to the drawings page.
    m_menu->item(PM_MENU::IDM_LOADDWG)->setEnabled(false);
    return m_menu;
}

void REGISTERFILEPAGES()
{
    // The arguments are the control id and the language library; the table is passed as null.
    // Missing arguments become 0 and an empty string through QVariantList::value.
    ClassRegistry::instance().registerClass(QStringLiteral("PM_TAB"), [](QWidget* owner, const QVariantList& args) -> QObject* {
        return new PM_TAB(owner, args.value(0).toInt(), nullptr, args.value(1).toString());
    });
}

} // namespace orbi::shell
