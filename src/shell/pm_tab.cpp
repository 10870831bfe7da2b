/*
 * Lists the files of one directory that match one mask, and lets the user open, create, copy in
 * and delete them. The base class builds the controls from a dialog resource and looks them up by
 * name, while PM_TAB adds the listing, the views and the mouse and drop handling. The detail table
 * owns the rows and an icon view lies over it with the same model and selection, so a row number
 * means the same file in both. Refilling goes through CREATELISTVIEWITEMS, which stores what it
 * listed in m_shownRows, and later paints compare the directory with that. View and mask are
 * stored in the registry under m_name and read back when the page is shown.
 */
#include "shell/pm_tab.h"

#include "shell/desktop.h"
#include "shell/pmfiles.h"
#include "shell/projektexplorer.h"

#include "core/funApp.h"
#include "core/fun_Allgemein.h"
#include "maker/mydir.h"
#include "maker/registry_functions.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/listview.h"
#include "platform/vfs/vfs.h"

#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QUrl>

namespace orbi::shell {

using namespace orbi::ui;

namespace {

const QString kHive = QStringLiteral("CU");
// The position gives the value of RBG_ANSICHT: index 0 is view 1, index 3 is view 4. MODIFYVIEW
// and the VIEW methods rely on these numbers, so the order must not change.
const char* const kViewButtons[] = {"RB_GROSS", "RB_KLEIN", "RB_LISTE", "RB_DETAIL"};

// An invalid date becomes an empty cell; 5 March 2024 becomes "05.03.2024".
QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

} // namespace

// ---- TAB_PROJEKTE_DATEIEN -------------------------------------------------------------------------

const DialogResource& TAB_PROJEKTE_DATEIEN::resource()
{
    // Built on the first call and kept for the life of the program, so the pointer the constructor
    // hands to the base window stays valid and resizeEvent can read the same measures again.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("TAB_PROJEKTE_DATEIEN");
        d.caption = QStringLiteral("DataWindow Caption");
        d.w = 456;
        d.h = 202;
        d.fontFamily = QStringLiteral("MS Shell Dlg");
        d.fontPointSize = 8;
        // Positions and sizes are dialog units, not pixels. The names are the keys for control(),
        // and resizeEvent recognises the list by the id 100, so neither can be changed here alone.
        d.controls = {
            {100, ControlKind::ListView, QStringLiteral("LV_DATEIEN"), QString(), 5, 5, 360, 192},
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

// Passes the shared resource to the base window, which has the controls ready when the body runs;
// the body then replaces their captions and adds tool tips.
TAB_PROJEKTE_DATEIEN::TAB_PROJEKTE_DATEIEN(QWidget* owner, int id, core::DataServer* table)
    : MYDATAWINDOW(owner, &resource(), table)
{
    Q_UNUSED(id);
    setObjectName(QStringLiteral("TAB_PROJEKTE_DATEIEN"));
    // Captions from the language library, the German texts as defaults; tool tips.
    const struct {
        const char* control;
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
        // A control that is not there is passed over, so its texts are simply not set.
        if (!c)
            continue;
        if (t.caption) {
            // Push and radio buttons take the caption as text. The group boxes are no
            // QAbstractButton, so theirs goes through the "title" property.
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

ListView* TAB_PROJEKTE_DATEIEN::LV_DATEIEN() const { return control<ListView>(QStringLiteral("LV_DATEIEN")); }

QComboBox* TAB_PROJEKTE_DATEIEN::comboTyp() const { return control<QComboBox>(QStringLiteral("CB_TYP")); }

QString TAB_PROJEKTE_DATEIEN::CB_TYP() const
{
    QComboBox* c = comboTyp();
    return c ? c->currentText() : QString();
}

// Selects the mask in the box and adds it first when it is missing, so a stored mask can be shown
// even if the system does not list its type.
void TAB_PROJEKTE_DATEIEN::setCB_TYP(const QString& text)
{
    QComboBox* c = comboTyp();
    if (!c)
        return;
    // MatchFixedString compares without regard to case here, so "*.DWG" finds an entry "*.dwg" and
    // no second one is added.
    int at = c->findText(text, Qt::MatchFixedString);
    if (at < 0 && !text.isEmpty()) {
        // The box is sorted: the new mask goes to its place.
        at = 0;
        // With "*.*", "*.dwg" and "*.txt" in the box, "*.pdf" passes the first two and is inserted
        // at index 2.
        while (at < c->count() && c->itemText(at).compare(text, Qt::CaseInsensitive) < 0)
            ++at;
        c->insertItem(at, text);
    }
    // An empty text that is not in the box leaves the index at -1, which clears the choice.
    // Setting the index from code does not emit activated, so LISTBOXSELECT does not run and
    // nothing is written to the registry.
    c->setCurrentIndex(at);
}

// Returns 1 to 4 for the checked button and 0 when none is checked; MODIFYVIEW leaves the views
// alone on 0.
int TAB_PROJEKTE_DATEIEN::RBG_ANSICHT() const
{
    for (int i = 0; i < 4; ++i)
        if (auto* b = control<QAbstractButton>(QString::fromLatin1(kViewButtons[i])); b && b->isChecked())
            return i + 1;
    return 0;
}

void TAB_PROJEKTE_DATEIEN::setRBG_ANSICHT(int value)
{
    // A value outside 1 to 4 would index past kViewButtons, so it is ignored and the present
    // choice stays.
    if (value < 1 || value > 4)
        return;
    if (auto* b = control<QAbstractButton>(QString::fromLatin1(kViewButtons[value - 1])))
        b->setChecked(true);
}

// ---- PM_TAB ---------------------------------------------------------------------------------------

QString PM_TAB::viewKey() { return core::kRegistryKey + QStringLiteral("\\Projektmanager\\Ansicht"); }
// Both keys hold one value per page, named by m_name, so pages with different names keep their own
// view and file type.
QString PM_TAB::typeKey() { return core::kRegistryKey + QStringLiteral("\\Projektmanager\\Dateityp"); }

// Prepares both views and the type box and starts with large icons. No directory is read here; the
// first listing comes with a later paint or refill.
PM_TAB::PM_TAB(QWidget* owner, int id, core::DataServer* table, const QString& languageLib)
    : TAB_PROJEKTE_DATEIEN(owner, id, table)
{
    Q_UNUSED(languageLib); // the texts come from the library the program loaded (GETRESSTRING)
    setObjectName(QStringLiteral("PM_TAB"));

    ListView* list = LV_DATEIEN();
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setRootIsDecorated(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The icon views show the same items (and the same selection) as the detail table.
    m_icons = new QListView(this);
    m_icons->setObjectName(QStringLiteral("LV_DATEIEN_SYMBOLE"));
    m_icons->setModel(list->model());
    // setModel gives a view a selection model of its own, so the shared one has to be set after
    // it. Without it a click in the icons would not mark the row in the table.
    m_icons->setSelectionModel(list->selectionModel());
    m_icons->setSelectionMode(QAbstractItemView::SingleSelection);
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setGeometry(list->geometry());
    watchView(list);
    watchView(m_icons);
    setAcceptDrops(true);
    // The page filters its own events too, so files dropped beside the views are handled by the
    // same code in eventFilter.
    installEventFilter(this);

    // 1. The file types of the system, and "*.*" for all files.
    if (QComboBox* c = comboTyp()) {
        QStringList types = core::GETFILETYPES();
        types << QStringLiteral("*.*");
        std::sort(types.begin(), types.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        // Removes exact repeats, such as a "*.*" that the system list already held. Masks that
        // differ in case are different strings and both stay.
        types.removeDuplicates();
        c->addItems(types);
        // The signal activated comes from a choice of the user, not from setCB_TYP, so restoring a
        // mask is not taken for a new choice.
        connect(c, &QComboBox::activated, this, [this] { LISTBOXSELECT(); });
    }
    // 2. - 4.
    setRBG_ANSICHT(1);
    // setRBG_ANSICHT just checks the button; the views change with this call.
    MODIFYVIEW();
    if (QWidget* open = control(QStringLiteral("PB_BEARBEITEN")))
        open->setEnabled(false);
    m_startFile.clear();
}

// An item view receives mouse, context-menu and drag events at its viewport, so the filter sits
// there and not on the view itself.
void PM_TAB::watchView(QAbstractItemView* view)
{
    view->viewport()->installEventFilter(this);
    view->viewport()->setAcceptDrops(true);
    view->setAcceptDrops(true);
    view->setDragDropMode(QAbstractItemView::DropOnly);
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
}

// Sets the mask used for reading the directory and shows it in the box, but does not list anew;
// the callers refill or schedule a refresh afterwards.
void PM_TAB::setTYP(const QString& mask)
{
    m_typ = mask;
    setCB_TYP(mask);
}

// The icons are used at the next refill; rows already listed keep the icon they have.
void PM_TAB::setIMAGELIST(const QList<QIcon>& images)
{
    m_images = images;
}

// Adds the columns once; a second call finds them and returns. Their order must match the cells
// written by CREATELISTVIEWITEMS, and the name has to stay in column 0, where the selection looks
// for it.
void PM_TAB::CREATELISTVIEWCOLUMNS()
{
    ListView* list = LV_DATEIEN();
    if (!list->columnNames().isEmpty())
        return;
    list->addColumn(QStringLiteral("NAME"), core::GETRESSTRING(QStringLiteral("Name"), 61005), 25);
    list->addColumn(QStringLiteral("GROESSE"), core::GETRESSTRING(QStringLiteral("Größe"), 61006), 10, Qt::AlignRight);
    list->addColumn(QStringLiteral("DATUM"), core::GETRESSTRING(QStringLiteral("Geändert am"), 61007), 10, Qt::AlignRight);
    list->addColumn(QStringLiteral("UHRZEIT"), core::GETRESSTRING(QStringLiteral("Geändert um"), 61008), 10,
                    Qt::AlignRight);
    list->addColumn(QStringLiteral("DUMMY"), QString(), 1);
    list->saveCaptions();
}

// Path and mask are joined without a separator, so m_pfad has to end with one: "C:\P\" and "*.dwg"
// read "C:\P\*.dwg". The flat text list also serves to detect changes, since a new size, date or
// time makes it differ from m_shownRows.
QStringList PM_TAB::rowsOfDirectory() const
{
    // Each row flattened: name, size, date, time.
    QStringList rows;
    for (const maker::MYDIRROW& row : maker::MyDir(m_pfad.trimmed() + m_typ.trimmed()))
        rows << row.name << QString::number(row.size) << dateText(row.date) << row.time;
    return rows;
}

// Replaces the rows with the present content of the directory and puts the mark back by name,
// because the row numbers may have shifted.
void PM_TAB::CREATELISTVIEWITEMS()
{
    ListView* list = LV_DATEIEN();
    const QStringList rows = rowsOfDirectory();
    list->clear();
    // m_iconIndex counts from 1, the list of images from 0. An index outside the list gives an
    // empty icon.
    const QIcon icon = m_images.value(m_iconIndex - 1);
    // Every file is listed, however many there are.
    for (qsizetype i = 0; i + 3 < rows.size(); i += 4) {
        QTreeWidgetItem* item = list->addRow({rows.at(i), rows.at(i + 1), rows.at(i + 2), rows.at(i + 3), QString()});
        item->setIcon(0, icon);
    }
    // Keeps exactly the rows that filled the table. A second reading could already differ, and the
    // change would then go unnoticed.
    m_shownRows = rows;
    list->autoSize();
    // The file clicked last stays marked while it is listed.
    const int row = rowOfName(m_selected);
    if (row >= 0)
        list->setCurrentItem(list->topLevelItem(row));
}

// Compares the name exactly, including case, and returns -1 for an empty or unlisted name. The
// delete and menu code use this to tell whether the selected file is still there.
int PM_TAB::rowOfName(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    ListView* list = LV_DATEIEN();
    for (int i = 0; i < list->rowCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name)
            return i;
    return -1;
}

QStringList PM_TAB::listedNames() const
{
    QStringList names;
    ListView* list = LV_DATEIEN();
    for (int i = 0; i < list->rowCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    return names;
}

void PM_TAB::paintEvent(QPaintEvent* event)
{
    // The page shows the directory as it is now: a paint looks again, after the paint, and
    // rebuilds the list only when the directory changed (a rebuild on every paint would paint
    // again for ever).
    scheduleRefresh();
    TAB_PROJEKTE_DATEIEN::paintEvent(event);
}

// Puts the look at the directory off until the event loop runs again. Several paints before that
// lead to one reading.
void PM_TAB::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // The page is the context of the timer, so the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refill, so paints caused by the new rows can schedule another look;
        // that one finds equal rows and the chain ends.
        m_refreshPending = false;
        if (rowsOfDirectory() != m_shownRows)
            CREATELISTVIEWITEMS();
    });
}

void PM_TAB::resizeEvent(QResizeEvent* event)
{
    TAB_PROJEKTE_DATEIEN::resizeEvent(event);
    // The list grows and shrinks with the page; the buttons keep to the right edge.
    const DialogUnits& u = built().units;
    // The offsets are the page size less the resource size, in pixels. A page 100 units wider than
    // 456 widens the list from 360 to 460 and moves the buttons from 372 to 472. The lower limits
    // of -260 and -140 keep the list at least 100 by 52 units.
    const int dx = qMax(-u.toPixelsX(260), width() - u.toPixelsX(resource().w));
    const int dy = qMax(-u.toPixelsY(140), height() - u.toPixelsY(resource().h));
    for (const ControlDef& def : resource().controls) {
        QWidget* c = built().byId.value(def.id);
        if (!c)
            continue;
        // Computed from the resource and not from the present position, so repeated resizing adds
        // up no error.
        const QRect r = u.toPixels(def.x, def.y, def.w, def.h);
        if (def.id == 100)
            c->setGeometry(r.adjusted(0, 0, dx, dy));
        else
            c->move(r.x() + dx, c->y());
    }
    // The icon view is not part of the resource, so the loop does not reach it and it takes the
    // place of the list here.
    if (m_icons)
        m_icons->setGeometry(LV_DATEIEN()->geometry());
}

void PM_TAB::showEvent(QShowEvent* event)
{
    TAB_PROJEKTE_DATEIEN::showEvent(event);
    applyStoredSettings();
}

// Reads the stored view and mask of this page. A page without a name has no entry and keeps what
// it shows.
void PM_TAB::applyStoredSettings()
{
    if (m_name.isEmpty())
        return;
    // The VIEW methods are called directly and not through BUTTONCLICK, which would write the
    // value straight back. An empty or unknown entry leaves the view unchanged.
    const QString view = maker::RegistryReadString(kHive, viewKey(), m_name).trimmed().toUpper();
    if (view == QLatin1String("RB_GROSS"))
        VIEWICONS();
    else if (view == QLatin1String("RB_KLEIN"))
        VIEWSMALLICONS();
    else if (view == QLatin1String("RB_LISTE"))
        VIEWLIST();
    else if (view == QLatin1String("RB_DETAIL"))
        VIEWDETAIL();
    // Without a stored type the page lists all files.
    const QString type = maker::RegistryReadString(kHive, typeKey(), m_name).trimmed();
    setTYP(type.isEmpty() ? QStringLiteral("*.*") : type);
    scheduleRefresh();
}

void PM_TAB::VIEWICONS()
{
    setRBG_ANSICHT(1);
    MODIFYVIEW();
}

void PM_TAB::VIEWSMALLICONS()
{
    setRBG_ANSICHT(2);
    MODIFYVIEW();
}

void PM_TAB::VIEWLIST()
{
    setRBG_ANSICHT(3);
    MODIFYVIEW();
}

void PM_TAB::VIEWDETAIL()
{
    setRBG_ANSICHT(4);
    MODIFYVIEW();
}

// Brings the views in line with the checked radio button, so that button has to be set first. View
// 4 is the table; 1 to 3 are settings of the one icon view.
void PM_TAB::MODIFYVIEW()
{
    ListView* list = LV_DATEIEN();
    const int view = RBG_ANSICHT();
    if (view < 1 || view > 4)
        return;
    if (view == 4) {
        m_icons->hide();
        list->show();
        return;
    }
    // The icon view covers the same area as the table, whose geometry may have changed since.
    m_icons->setGeometry(list->geometry());
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
    const int large = style()->pixelMetric(QStyle::PM_LargeIconSize);
    if (view == 1) {
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(large, large));
        m_icons->setFlow(QListView::LeftToRight);
    } else {
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setIconSize(QSize(small, small));
        // Small icons run in rows, the list in columns.
        m_icons->setFlow(view == 2 ? QListView::LeftToRight : QListView::TopToBottom);
    }
    m_icons->setWrapping(true);
    m_icons->setMovement(QListView::Static);
    list->hide();
    m_icons->show();
}

// isVisibleTo asks whether the icon view would show if the page did, so the answer also holds
// while the page itself is hidden.
QAbstractItemView* PM_TAB::currentView() const
{
    if (m_icons->isVisibleTo(const_cast<PM_TAB*>(this)))
        return m_icons;
    return LV_DATEIEN();
}

// Switches the view and remembers it. Names other than the four view buttons return before the
// registry is written.
void PM_TAB::BUTTONCLICK(const QString& button)
{
    const QString name = button.toUpper();
    if (name == QLatin1String("RB_GROSS"))
        VIEWICONS();
    else if (name == QLatin1String("RB_KLEIN"))
        VIEWSMALLICONS();
    else if (name == QLatin1String("RB_LISTE"))
        VIEWLIST();
    else if (name == QLatin1String("RB_DETAIL"))
        VIEWDETAIL();
    else
        return;
    // Stored in upper case, the form applyStoredSettings compares with.
    if (!m_name.isEmpty())
        maker::RegistryWrite(kHive, viewKey(), m_name, name);
}

// Makes the mask chosen in the box the current one, stores it for a named page and lists at once
// instead of waiting for a paint.
void PM_TAB::LISTBOXSELECT()
{
    setTYP(CB_TYP());
    if (!m_name.isEmpty())
        maker::RegistryWrite(kHive, typeKey(), m_name, m_typ);
    CREATELISTVIEWITEMS();
}

// Takes a row of either view, or -1 for empty space. The name is remembered and not the row, so
// the choice survives a refill.
void PM_TAB::selectRow(int row)
{
    QWidget* open = control(QStringLiteral("PB_BEARBEITEN"));
    ListView* list = LV_DATEIEN();
    if (row >= 0 && row < list->rowCount()) {
        m_selected = list->topLevelItem(row)->text(0);
        list->setCurrentItem(list->topLevelItem(row));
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

// Opens m_startFile if one is set, otherwise the selected file. The start file counts for one
// call: it is cleared before opening, so the next call goes by the selection again.
void PM_TAB::PB_BEARBEITEN()
{
    QString file;
    if (!m_startFile.isEmpty()) {
        file = m_startFile;
        m_startFile.clear();
    } else {
        file = m_selected.trimmed();
    }
    if (file.isEmpty())
        return;
    // A listed file has a bare name and gets the directory in front; an absolute path is used as
    // it is.
    const QString full = vfs::isAbsolute(file) ? file : core::MAKEFULLPATHNAME(m_pfad.trimmed()) + file;
    // A file without a program, or gone meanwhile, leaves the page as it is.
    OPENDESKTOPFILE(full);
}

// Finds the program by a file name of the wanted type: the first listed file, or a made-up name
// when the list is empty.
void PM_TAB::PB_NEU()
{
    QString typeName;
    ListView* list = LV_DATEIEN();
    if (list->rowCount() > 0) {
        typeName = list->topLevelItem(0)->text(0).trimmed();
    } else {
        const QString mask = CB_TYP().trimmed();
        const qsizetype dot = mask.lastIndexOf(QLatin1Char('.'));
        // The mask "*.dwg" gives "DUMMY.dwg"; a mask without a dot gives "DUMMY." with no
        // extension.
        typeName = QStringLiteral("DUMMY.") + (dot >= 0 ? mask.mid(dot + 1) : QString());
    }
    // Nothing started would otherwise look like a button that does nothing.
    if (!PMSTARTPROGRAMFOR(typeName, core::MAKEFULLPATHNAME(m_pfad.trimmed()))) {
        // The message names the extension with its dot, so "DUMMY.dwg" is reported as ".dwg".
        const qsizetype dot = typeName.lastIndexOf(QLatin1Char('.'));
        warningBox(this, QStringLiteral("Neu erstellen"),
                   QStringLiteral("Für Dateien vom Typ \"") + (dot >= 0 ? typeName.mid(dot) : typeName)
                       + QStringLiteral("\" ist kein Programm eingetragen,\r\nmit dem ich eine neue Datei erstellen kann."));
    }
}

// Deletes the selected file if it is still listed. When PMDELETEFILE returns false, selection and
// list stay as they were.
void PM_TAB::PB_LOESCHEN()
{
    if (m_selected.isEmpty() || rowOfName(m_selected) < 0)
        return;
    const QString full = m_pfad.trimmed() + m_selected;
    const QString question = QStringLiteral("Wollen Sie die Datei\r\n") + full + QStringLiteral("\r\nwirklich löschen?");
    if (!PMDELETEFILE(this, full, QStringLiteral("Datei löschen"), question))
        return;
    // Forgotten after deletion, so a later file of the same name is not marked by the next refill.
    m_selected.clear();
    if (QWidget* open = control(QStringLiteral("PB_BEARBEITEN")))
        open->setEnabled(false);
    CREATELISTVIEWITEMS();
}

// Copies the files one after the other and lists once at the end. A file that does not match the
// current mask does not appear in the list.
void PM_TAB::DROP(const QStringList& files)
{
    for (const QString& file : files)
        PMCOPYFILEIN(this, file, m_pfad);
    CREATELISTVIEWITEMS();
}

// The menu is made on first use and kept. Its items are set anew on each call, because the
// selected file may have left the list since.
PM_MENU* PM_TAB::contextMenu()
{
    if (!m_menu)
        m_menu = new PM_MENU(this);
    const bool selected = rowOfName(m_selected) >= 0;
    const bool canOpen = selected;
    m_menu->item(PM_MENU::IDM_OEFFNEN)->setEnabled(canOpen);
    m_menu->item(PM_MENU::IDM_LOESCHEN)->setEnabled(selected);
    // Importing drawings belongs to the drawings page.
    m_menu->item(PM_MENU::IDM_LOADDWG)->setEnabled(false);
    return m_menu;
}

bool PM_TAB::eventFilter(QObject* watched, QEvent* event)
{
    // Stays null when the event came to the page itself; mouse and context-menu events are then
    // left to the base class, while drags are handled for all three.
    QAbstractItemView* view = nullptr;
    if (watched == LV_DATEIEN()->viewport())
        view = LV_DATEIEN();
    else if (watched == m_icons->viewport())
        view = m_icons;
    else if (watched != this)
        return TAB_PROJEKTE_DATEIEN::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The button is not checked, so a right press selects the file too before the context menu is
    // built for it. Mouse events go on to the view afterwards.
    case QEvent::MouseButtonDblClick:
        if (view) {
            const QModelIndex index = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // Empty space gives an invalid index and is passed on as row -1.
            const int row = index.isValid() ? index.row() : -1;
            if (event->type() == QEvent::MouseButtonPress)
                LISTVIEWMOUSEBUTTONDOWN(row);
            else
                LISTVIEWMOUSEBUTTONDOUBLECLICK(row);
        }
        break;
    case QEvent::ContextMenu:
        if (view) {
            contextMenu()->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. Each has to be
        // accepted, or no drop is delivered.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData() && drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData() && drop->mimeData()->hasUrls()) {
            // URLs that are not local files are left out; a drop of nothing else gives an empty
            // list and just lists the directory again.
            QStringList files;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    files << url.toLocalFile();
            drop->acceptProposedAction();
            DROP(files);
            // Ends the event here, so the item view does not try to put the dropped data into the
            // shared model.
            return true;
        }
        break;
    }
    default: break;
    }
    return TAB_PROJEKTE_DATEIEN::eventFilter(watched, event);
}

// Lets the page be created by its class name. The arguments are the id and the language library; a
// missing one becomes 0 or an empty string, and the page gets no table.
void REGISTERFILEPAGES()
{
    ClassRegistry::instance().registerClass(QStringLiteral("PM_TAB"), [](QWidget* owner, const QVariantList& args) -> QObject* {
        return new PM_TAB(owner, args.value(0).toInt(), nullptr, args.value(1).toString());
    });
}

} // namespace orbi::shell
