#include "projects/projektexplorer.h"

#include "shell/myshell.h"

#include "core/dbStructure.h"
#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/pm_DB_VO.h"
#include "core_ui/resourceclasses.h"
#include "maker/mydir.h"
#include "maker/myserver.h"
#include "maker/registry_functions.h"
#include "platform/ui/latebinding.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QCloseEvent>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace orbi::shell {

using namespace orbi::ui;

namespace {

const QString kRoot = QStringLiteral("ROOT");
// Room around the label and the view of each pane.
constexpr int kPaneMargin = 2;
const QString kProjekt = QStringLiteral("PROJEKT");
const QString kSubitem = QStringLiteral("SUBITEM");
const QString kDateitypKey = core::kRegistryKey + QStringLiteral("\\Projektmanager\\Dateityp");
const QString kTitle = QStringLiteral("Projekt-Explorer");
const QString kNoProjects = QStringLiteral("Noch keine Projekte. Ein neues legen Sie mit \"Datei > Projekt neu\" an.");

// The six directory items under a project: name prefix, text, directory field, images.
struct DirectoryItem {
    const char* prefix;
    const char* text;
    int image;
    int selectedImage;
};
constexpr DirectoryItem kDirectories[] = {
    {"Zeichnungen", "Zeichnungen", 4, 3}, {"Raster", "Rasterdaten", 6, 5}, {"Sachdaten", "Sachdaten", 12, 11},
    {"Texte", "Texte", 8, 7},             {"Tabellen", "Tabellen", 10, 9}, {"Multimedia", "Multimedia", 14, 13},
};

// The file mask and list image of a directory item's text.
struct DirectoryMask {
    const char* text;
    const char* field;
    const char* registryValue; // nullptr: "*.DWG"
    int image;
};
constexpr DirectoryMask kMasks[] = {
    {"Zeichnungen", "Z_PFAD", nullptr, 1}, {"Rasterdaten", "R_PFAD", "Rasterdaten", 2},
    {"Texte", "T_PFAD", "Texte", 3},       {"Tabellen", "K_PFAD", "Tabellen", 4},
    {"Sachdaten", "S_PFAD", "Sachdaten", 5}, {"Multimedia", "M_PFAD", "Multimedia", 6},
};

QString dateText(const QVariant& value)
{
    const QDate d = value.toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString rightTrimmed(const QString& s)
{
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1).isSpace())
        --end;
    return end == s.size() ? s : s.left(end);
}

// The project window's page of a directory item ("Rasterdaten" is the page "Raster"); empty for
// any other item. Only a directory item under a project counts, and only by its whole text: a
// project named "Texte" or "Raster" is no page.
QString pageOf(const QTreeWidgetItem* item)
{
    if (!item || !item->parent() || !item->parent()->data(0, PROJEKTEXPLORER::NameRole).toString().startsWith(QLatin1String("P_")))
        return {};
    const QString text = item->text(0);
    for (const DirectoryItem& d : kDirectories)
        if (text == QLatin1String(d.text))
            return QString::fromLatin1(d.prefix);
    return {};
}

// Two icons in one: the image, and the selected image for a selected item.
QIcon pairedIcon(const QIcon& normal, const QIcon& selected)
{
    QIcon icon;
    for (const QSize& size : {QSize(16, 16), QSize(32, 32)}) {
        icon.addPixmap(normal.pixmap(size), QIcon::Normal);
        icon.addPixmap(selected.pixmap(size), QIcon::Selected);
    }
    return icon;
}

// A text as it stays in the tree or the list: without the room its field's width left behind
// (a text read from a 200-character field keeps room for 200 characters when it is trimmed).
QString compact(QString text)
{
    text.squeeze();
    return text;
}

// The list of all projects: a row per project, its texts made when the list shows them.
class ProjectRows final : public orbi::ui::ListRows {
public:
    struct Row {
        QString name;
        QDate lastWrite;
        QString lastTime;
    };
    explicit ProjectRows(const QIcon& icon) : m_icon(icon) {}

    void add(Row row) { m_rows.push_back(std::move(row)); }
    void reserve(std::size_t n) { m_rows.reserve(n); }
    int rowCount() const override { return int(m_rows.size()); }
    QString text(int row, int column) const override
    {
        const Row& r = m_rows.at(std::size_t(row));
        switch (column) {
        case 0:
            return r.name;
        case 2:
            return r.lastWrite.isValid() ? r.lastWrite.toString(QStringLiteral("dd.MM.yyyy")) : QString();
        case 3:
            return r.lastTime;
        default:
            return {};
        }
    }
    QVariant data(int /*row*/, int column, int role) const override
    {
        if (column == 0 && role == Qt::DecorationRole)
            return m_icon;
        if (column == 0 && role == PROJEKTEXPLORER::ImageRole)
            return 7;
        return {};
    }

private:
    std::vector<Row> m_rows;
    QIcon m_icon;
};

constexpr int kProjectItemType = QTreeWidgetItem::UserType + 1;
// Beyond this many records appended since the tree was read, reading the table whole is as quick.
constexpr int kMostAppended = 256;

// A project of the tree. What its roles say is made when the view asks for it, from its name,
// number and record, so that a table of many thousand projects costs a small item per project;
// what is set on the item later (its images when it opens) comes first. Its six directory items
// are made when it is opened (or one of them is asked for): until then it only shows that it
// has some.
class ProjectItem final : public QTreeWidgetItem {
public:
    // row: the project's row in the list of all projects, none when it is not listed there (its
    // drawings directory was missing when the table was read).
    ProjectItem(QString name, qint64 number, std::uint32_t recno, const QIcon& icon, const ProjectRows::Row* row)
        : QTreeWidgetItem(kProjectItemType), m_name(compact(std::move(name))), m_icon(icon), m_number(number), m_recno(recno)
    {
        setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        if (!row)
            return;
        m_listed = true;
        m_lastWrite = row->lastWrite;
        // A time as the wizard and the project window write it is kept as a number; a name with
        // blanks in front (the tree shows it without) or a time in another form as its text.
        if (row->lastTime.isEmpty())
            m_lastTime = kNoTime;
        else
            m_lastTime = secondsOfTime(row->lastTime);
        if (row->name != m_name || m_lastTime == kTextTime)
            m_texts = std::make_unique<ProjectRows::Row>(ProjectRows::Row{row->name, {}, row->lastTime});
    }

    QVariant data(int column, int role) const override
    {
        if (QVariant set = QTreeWidgetItem::data(column, role); set.isValid() || column != 0)
            return set;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case PROJEKTEXPLORER::ValueRole:
            return m_name;
        case PROJEKTEXPLORER::NameRole:
            return symbol();
        case PROJEKTEXPLORER::ImageRole:
            return 2;
        case PROJEKTEXPLORER::SelectedImageRole:
            return 1;
        case Qt::DecorationRole:
            return m_icon;
        default:
            return {};
        }
    }

    QString symbol() const { return QStringLiteral("P_") + QString::number(m_number); }
    const QString& name() const { return m_name; }
    std::uint32_t recno() const { return m_recno; }
    bool listed() const { return m_listed; }
    // Listed without its drawings directory: the planner's deletion of it was refused.
    bool kept() const { return m_kept; }
    void keep() { m_kept = true; }
    // The row of the list of all projects, as the table said when the item was made.
    ProjectRows::Row row() const
    {
        ProjectRows::Row r{m_texts ? m_texts->name : m_name, m_lastWrite, {}};
        if (m_lastTime == kTextTime)
            r.lastTime = m_texts->lastTime;
        else if (m_lastTime != kNoTime)
            r.lastTime = timeText(m_lastTime);
        return r;
    }

private:
    static constexpr int kNoTime = -1;
    static constexpr int kTextTime = -2;

    // "HH:mm:ss" read and written by hand: the toolkit's time parser costs more than all the rest
    // of a project's item, and a table of a hundred thousand projects is read whole.
    // kTextTime for any other text, so that it is kept as it stands.
    static int secondsOfTime(const QString& text)
    {
        if (text.size() != 8 || text.at(2) != QLatin1Char(':') || text.at(5) != QLatin1Char(':'))
            return kTextTime;
        int part[3];
        for (int i = 0; i < 3; ++i) {
            const QChar high = text.at(i * 3), low = text.at(i * 3 + 1);
            if (high < QLatin1Char('0') || high > QLatin1Char('9') || low < QLatin1Char('0') || low > QLatin1Char('9'))
                return kTextTime;
            part[i] = (high.unicode() - '0') * 10 + (low.unicode() - '0');
        }
        if (part[0] > 23 || part[1] > 59 || part[2] > 59)
            return kTextTime;
        return part[0] * 3600 + part[1] * 60 + part[2];
    }
    static QString timeText(int seconds)
    {
        const int part[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
        QString text(8, QLatin1Char(':'));
        for (int i = 0; i < 3; ++i) {
            text[i * 3] = QLatin1Char(char('0' + part[i] / 10));
            text[i * 3 + 1] = QLatin1Char(char('0' + part[i] % 10));
        }
        return text;
    }

    QString m_name;
    QIcon m_icon;
    qint64 m_number;
    std::uint32_t m_recno;
    QDate m_lastWrite;
    int m_lastTime = kTextTime; // seconds after midnight, or kNoTime, or kTextTime (in m_texts)
    bool m_listed = false;
    bool m_kept = false;
    std::unique_ptr<ProjectRows::Row> m_texts; // the list's name and time where they differ
};

ProjectItem* projectItem(QTreeWidgetItem* item)
{
    return item && item->type() == kProjectItemType ? static_cast<ProjectItem*>(item) : nullptr;
}

// The fields the explorer reads of every project, by their positions: a look-up by name costs
// more than the read itself.
class ProjectFields {
public:
    enum Field { Name, Number, Drawings, Creator, LastWrite, LastTime };
    explicit ProjectFields(maker::MYSERVER& t) : m_table(t)
    {
        for (int f = 0; f < int(std::size(kNames)); ++f)
            m_positions[f] = t.FIELDPOS(QString::fromLatin1(kNames[f]));
    }
    // The value in the current record (a field the table lacks is reported as a look-up by its
    // name is).
    QVariant get(Field f) const
    {
        return m_positions[f] > 0 ? m_table.FIELDGET(m_positions[f]) : m_table.FIELDGET(QString::fromLatin1(kNames[f]));
    }
    // A text without its trailing blanks.
    QString text(Field f) const
    {
        return m_positions[f] > 0 ? m_table.FIELDTEXT(m_positions[f]) : rightTrimmed(get(f).toString());
    }

    // The row of the list of all projects.
    ProjectRows::Row rootRow(const QString& name) const
    {
        return {name, get(LastWrite).toDate(), compact(text(LastTime).trimmed())};
    }

private:
    static constexpr const char* kNames[] = {"P_NAME", "P_NR", "Z_PFAD", "ERZEUGER", "LASTWRITE", "LASTTIME"};
    maker::MYSERVER& m_table;
    int m_positions[std::size(kNames)] = {};
};

// The project item of the table's current record: none for a deleted record, or a project without
// its drawings directory that is another workstation's or that the user deletes now.
ProjectItem* readProjectItem(QWidget* parent, maker::MYSERVER& table, const ProjectFields& fields,
                             const QString& workstation, const QIcon& icon)
{
    if (table.DELETED())
        return nullptr;
    // The list shows a name as stored, the tree without blanks in front too: one text serves
    // both where it has none.
    const QString listed = compact(rightTrimmed(fields.text(ProjectFields::Name)));
    const QString name = listed.isEmpty() || !listed.front().isSpace() ? listed : compact(listed.trimmed());
    const QString drawings = fields.text(ProjectFields::Drawings).trimmed();
    const bool there = ISDIR(drawings);
    bool kept = false; // a deletion the planner asked for was refused: the project stays stored
    if (!there) {
        // A project of another workstation is left out; on its own the user decides. Another
        // account of this computer is another workstation (its drive C: is its own home), and so
        // is a bare computer name, of a Windows installation or of a record made before accounts
        // were told apart: which account made it cannot be told, and asking every account would
        // offer one planner's project for deletion to all the others.
        if (workstation != fields.text(ProjectFields::Creator).trimmed())
            return nullptr;
        MYWARNING question(parent, QStringLiteral("Projektinformation"),
                           QStringLiteral("Die Verzeichnisstruktur für das Projekt ") + name
                               + QStringLiteral(" ist nicht mehr gültig!") + QStringLiteral("\r\n")
                               + QStringLiteral("Das Verzeichnis für Zeichnungen (") + drawings
                               + QStringLiteral(") existiert nicht mehr!") + QStringLiteral("\r\n")
                               + QStringLiteral("Wenn Sie das Projekt löschen wollen, wählen Sie bitte die "
                                                "Schaltfläche 'Ja', wenn Sie das ")
                               + QStringLiteral("Projekt trotzdem in der Liste sehen wollen, wählen Sie bitte "
                                                "die Schaltflächen 'Nein'"));
        if (question.SHOW() == id::YES) {
            if (table.DELETERECORD())
                return nullptr;
            // Another workstation holds the record (it edits the project right now): it stays,
            // and so does its item; the box says why. A record deleted there meanwhile has gone
            // all the same.
            core::REFUSEDBOX(parent, QStringLiteral("Projekt löschen"),
                             QStringLiteral("Ich habe das Projekt ") + name + QStringLiteral(" nicht gelöscht."), table);
            if (table.REFUSED() && table.STATUS() && table.STATUS()->genCode() == maker::EG_RECORDGONE)
                return nullptr;
            kept = true;
        }
    }
    // The list of all projects shows the projects with their drawings directory, and one whose
    // deletion was just refused: the box said it stays, so both tree and list show it.
    const ProjectRows::Row row = fields.rootRow(listed);
    auto* item = new ProjectItem(name, fields.get(ProjectFields::Number).toLongLong(), std::uint32_t(table.RECNO()),
                                 icon, there || kept ? &row : nullptr);
    if (kept)
        item->keep();
    return item;
}

} // namespace

bool ISDIR(const QString& path)
{
    const QString p = path.trimmed();
    return !p.isEmpty() && vfs::isDirectory(p);
}

// ---- context menus ------------------------------------------------------------------------------

CONTEXTMENU::CONTEXTMENU(QWidget* parent) : QMenu(parent) {}

QAction* CONTEXTMENU::addItem(int id, const QString& caption, const QString& eventName, const QString& description,
                              QMenu* popup)
{
    QAction* a = (popup ? popup : this)->addAction(caption);
    a->setObjectName(eventName);
    a->setProperty("eventName", eventName);
    a->setProperty("commandId", id);
    a->setStatusTip(description);
    m_items.insert(id, a);
    connect(a, &QAction::triggered, this, [this, eventName] {
        if (m_handler)
            m_handler(eventName);
    });
    return a;
}

QMenu* CONTEXTMENU::addPopup(int id, const QString& caption, const QString& eventName)
{
    QMenu* popup = addMenu(caption);
    QAction* a = popup->menuAction();
    a->setObjectName(eventName);
    a->setProperty("eventName", eventName);
    a->setProperty("commandId", id);
    m_items.insert(id, a);
    return popup;
}

void CONTEXTMENU::ENABLEITEM(int id)
{
    if (QAction* a = item(id))
        a->setEnabled(true);
}

void CONTEXTMENU::DISABLEITEM(int id)
{
    if (QAction* a = item(id))
        a->setEnabled(false);
}

void CONTEXTMENU::enableAllItems()
{
    for (const QPointer<QAction>& a : std::as_const(m_items))
        if (a)
            a->setEnabled(true);
}

bool CONTEXTMENU::isItemEnabled(int id) const
{
    QAction* a = item(id);
    return a && a->isEnabled();
}

bool CONTEXTMENU::COMMAND(int id)
{
    QAction* a = item(id);
    if (!a)
        return false;
    if (a->isEnabled())
        a->trigger();
    return true;
}

MNUPROJEKTEXPLORER::MNUPROJEKTEXPLORER(QWidget* parent) : CONTEXTMENU(parent)
{
    setObjectName(QStringLiteral("mnuProjektExplorer"));
    setTitle(QStringLiteral("X"));
    menuAction()->setProperty("eventName", QStringLiteral("_X"));
    menuAction()->setProperty("commandId", int(IDM_X));
    addItem(IDM_OEFFNEN, QStringLiteral("Projekt &öffnen"), QStringLiteral("PROJEKTOEFFNEN"),
            QStringLiteral("Markiertes Projekt öffnen"));
    addItem(IDM_NEU, QStringLiteral("Projekt &neu"), QStringLiteral("DATEIPROJEKTNEU"),
            QStringLiteral("Neues Projekt erstellen"));
    addSeparator();
    QMenu* exports = addPopup(IDM_EXPORT, QStringLiteral("Projekte e&xportieren"), QStringLiteral("X_PROJEKTE_EXPORTIEREN"));
    addItem(IDM_EXPORTALL, QStringLiteral("&Alle Projekte..."), QStringLiteral("EXPORTALLPROJECTS"), {}, exports);
    addItem(IDM_EXPORTCURRENT, QStringLiteral("&Markiertes Projekt..."), QStringLiteral("EXPORTCURRENTPROJECT"), {},
            exports);
    addItem(IDM_IMPORT, QStringLiteral("Projekte &importieren..."), QStringLiteral("IMPORTPROJECTS"));
    addSeparator();
    addItem(IDM_LOESCHEN, QStringLiteral("Projekt &löschen"), QStringLiteral("PROJEKTLOESCHEN"),
            QStringLiteral("Markiertes Projekt löschen"));
}

PM_MENU::PM_MENU(QWidget* parent) : CONTEXTMENU(parent)
{
    setObjectName(QStringLiteral("PM_Menu"));
    setTitle(QStringLiteral("X"));
    menuAction()->setProperty("eventName", QStringLiteral("_X"));
    menuAction()->setProperty("commandId", int(IDM_X));
    addItem(IDM_OEFFNEN, QStringLiteral("Ö&ffnen"), QStringLiteral("PB_BEARBEITEN"));
    addSeparator();
    addItem(IDM_NEU, QStringLiteral("&Neu..."), QStringLiteral("PB_NEU"));
    addSeparator();
    addItem(IDM_LOESCHEN, QStringLiteral("&Löschen..."), QStringLiteral("PB_LOESCHEN"));
    addSeparator();
    QMenu* view = addPopup(IDM_ANSICHT, QStringLiteral("&Ansicht"), QStringLiteral("X_ANSICHT"));
    addItem(IDM_ICONS, QStringLiteral("&Große Symbole"), QStringLiteral("VIEWICONS"), {}, view);
    addItem(IDM_SMALLICONS, QStringLiteral("&Kleine Symbole"), QStringLiteral("VIEWSMALLICONS"), {}, view);
    addItem(IDM_LIST, QStringLiteral("&Liste"), QStringLiteral("VIEWLIST"), {}, view);
    addItem(IDM_DETAIL, QStringLiteral("&Details"), QStringLiteral("VIEWDETAIL"), {}, view);
    addSeparator();
    addItem(IDM_LOADDWG, QStringLiteral("Zeichnung &importieren..."), QStringLiteral("LOADDWG"));
    // The commands are operations of the page that shows the menu.
    setHandler([this](const QString& eventName) {
        if (QObject* page = parentWidget(); page && hasMethod(page, eventName))
            invokeMethod(page, eventName);
    });
}

// ---- PROJEKTEXPLORER: opening -------------------------------------------------------------------

PROJEKTEXPLORER::PROJEKTEXPLORER(QWidget* owner) : DATAWINDOW(owner, nullptr, nullptr)
{
    setObjectName(QStringLiteral("PROJEKTEXPLORER"));
    // 1. The two panes with their labels.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(m_splitter);
    auto pane = [this](QLabel*& label, QWidget* view) {
        auto* box = new QWidget(m_splitter);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(kPaneMargin, kPaneMargin, kPaneMargin, kPaneMargin);
        label = new QLabel(box);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        v->addWidget(label);
        view->setParent(box);
        v->addWidget(view, 1);
        m_splitter->addWidget(box);
    };
    m_tree = new PROJTREEVIEW;
    m_tree->setObjectName(QStringLiteral("PROJTREEVIEW"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setIconSize(QSize(32, 32));
    // Every row is as high as its picture: a row's place is then found without measuring every
    // row above it (a click on the hundred-thousandth project measured all of them).
    m_tree->setUniformRowHeights(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list = new PROJLISTVIEW;
    m_list->setObjectName(QStringLiteral("PROJLISTVIEW"));
    m_list->setIconSize(QSize(16, 16));
    pane(m_treeLabel, m_tree);
    pane(m_listLabel, m_list);
    m_treeLabel->setText(QStringLiteral("Projekte"));
    resize(720, 440);

    // 2. Timer 1, once a second.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &PROJEKTEXPLORER::TIMERTICK);
    m_timer->start();

    // 3. to 5. Place, icon, pane widths and caption
    CENTER();
    setWindowIcon(core::ICOPM_EXPLORER());
    setPaneWidth(int(std::lround(width() / 3.0)));
    setWindowTitle(QStringLiteral("Projekt-Explorer"));

    // 6. The list takes no drops.
    m_list->setAcceptDrops(false);
    m_list->viewport()->setAcceptDrops(false);

    // 7. The image lists.
    m_treeImages = {core::ICOPROJEKTOPEN(),        core::ICOPROJEKTCLOSED(),       core::ICOZEICHNUNGENOFFEN(),
                    core::ICOZEICHNUNGENGESCHLOSSEN(), core::ICORASTEROFFEN(),      core::ICORASTERGESCHLOSSEN(),
                    core::ICOTEXTEOFFEN(),          core::ICOTEXTEGESCHLOSSEN(),    core::ICOTABELLENOFFEN(),
                    core::ICOTABELLENGESCHLOSSEN(), core::ICOSACHDATOFFEN(),        core::ICOSACHDATGESCHLOSSEN(),
                    core::ICOMMOFFEN(),             core::ICOMMGESCHLOSSEN()};
    m_listImages = {core::ICOZEICHNUNG(), core::ICORASTER(), core::ICOTEXTE(),          core::ICOTABELLEN(),
                    core::ICOSACHDAT(),   core::ICOMM(),     core::ICOPROJEKTCLOSED()};
    // Every project item and every directory item of a kind shows the same picture.
    m_closedProjectIcon = pairedIcon(m_treeImages.value(1), m_treeImages.value(0));
    for (const DirectoryItem& d : kDirectories)
        m_directoryIcons << pairedIcon(m_treeImages.value(d.image - 1), m_treeImages.value(d.selectedImage - 1));

    // The controls' events.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { TREEVIEWSELECTIONCHANGED(current); });
    connect(m_tree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item) { TREEVIEWMOUSEBUTTONDOWN(item); });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { addDirectoryItems(item); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { TREEVIEWMOUSEBUTTONDOUBLECLICK(item); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (m_menu && m_tree->itemAt(pos))
            m_menu->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    // A press on a row selects its project in the tree, which refills the list: the row is read
    // first, the list rebuilt after the press is over.
    connect(m_list, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item) {
        const int row = m_list->indexOfTopLevelItem(item);
        QTimer::singleShot(0, this, [this, row] { LISTVIEWMOUSEBUTTONDOWN(row); });
    });
    connect(m_list, &orbi::ui::ListView::columnClicked, this, &PROJEKTEXPLORER::LISTVIEWCOLUMNCLICK);
    m_list->viewport()->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);

    // 8. The project table, the tree on it and the list's columns
    OPENSERVER();
    BUILDTREEVIEWITEMS();
    BUILDLISTVIEWCOLUMNS();
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (QTreeWidgetItem* root = treeItem(kProjekt))
        followItem(root);
    AUTOSIZE();

    // Wide enough for the tree beside every column of the list, as far as the main window allows.
    int columns = 0;
    for (int c = 0; c < m_list->columnCount(); ++c)
        columns += m_list->columnWidth(c);
    const int wanted = m_treeWidth + m_splitter->handleWidth() + 2 * kPaneMargin + 2 * m_list->frameWidth() + columns
                       + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list) + 4;
    // The main window's width, or the screen's where it is maximised (at the start it may not
    // have taken its full size yet).
    QWidget* main = mainWindow();
    const QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    const int most = (main && main->isVisible() && !main->isMaximized() ? main->width()
                      : screen                                              ? screen->availableGeometry().width()
                                                                            : wanted)
                     - 40;
    if (wanted > width()) {
        const int tree = m_treeWidth;
        resize(qMin(wanted, qMax(most, width())), height());
        setPaneWidth(tree);
        CENTER();
    }
}

PROJEKTEXPLORER::~PROJEKTEXPLORER()
{
    // DESTROY: the timer stops first.
    m_timer->stop();
    disconnect(m_tree, nullptr, this, nullptr);
    disconnect(m_list, nullptr, this, nullptr);
}

Service<PROJEKTEXPLORER::ProjectTransfer>& PROJEKTEXPLORER::projectTransfer()
{
    static Service<ProjectTransfer> slot;
    return slot;
}

namespace {
// The project table as the explorer keeps it: shared, read-write.
std::unique_ptr<maker::MYSERVER> openProjectTable()
{
    return std::make_unique<maker::MYSERVER>(core::DBKPATH() + QStringLiteral("PROJEKTE"), true, false,
                                             QStringLiteral("DBFCDX"));
}
} // namespace

void PROJEKTEXPLORER::OPENSERVER()
{
    readTable([&] {
        m_server = openProjectTable();
    });
}

bool PROJEKTEXPLORER::readTable(const std::function<void()>& work)
{
    // Once another workstation's lock was said in the box, the explorer answers from what it has
    // until the table can be read again: its reads try once, without a wait and without a word,
    // and the tick takes in what it missed.
    const core::LockSaidAlready said(m_held);
    const core::LockedOutcome words(this, kTitle, QStringLiteral("Ich kann die Projektliste gerade nicht lesen."));
    const bool read = core::recoverySection(work, [&](const core::ErrorObject& e) {
        const bool held = core::ISLOCKERROR(e);
        m_unreadable = held ? QStringLiteral("Die Projektliste ist an einem anderen Arbeitsplatz gesperrt.")
                            : QStringLiteral("Die Projektliste kann gerade nicht gelesen werden.");
        if (held)
            m_held = m_behind = true;
    });
    if (read) {
        m_unreadable.clear();
        m_held = false;
    }
    return read;
}

bool PROJEKTEXPLORER::tableForRead()
{
    if (!m_server || !m_server->USED())
        OPENSERVER();
    return m_server && m_server->USED();
}

void PROJEKTEXPLORER::HOLDSAID() { m_held = m_behind = true; }

bool PROJEKTEXPLORER::TABLEFORCOMMAND(const QString& title, const QString& outcome)
{
    const bool open = m_server && m_server->USED();
    if (open && !m_held)
        return true;
    // The hold the explorer said is tried once: while it lasts the command's box says so at once.
    std::optional<xbase::LockWaitScope> once;
    if (m_held)
        once.emplace(xbase::LockWaitScope::NoWait);
    const core::LockedOutcome words(this, title, outcome);
    bool ready = false;
    const bool said = !core::recoverySection(
        [&] {
            if (!open)
                m_server = openProjectTable();
            // a look into the index: a hold of its lock is met here, not halfway through the command
            const int saved = m_server->USED() ? m_server->RECNO() : 0;
            ready = m_server->USED() && m_server->GOTOP();
            if (ready && open)
                m_server->GOTO(saved);
        },
        [&](const core::ErrorObject& e) {
            // said in the command's box: the next command does not wait for the same hold again
            if (core::ISLOCKERROR(e))
                HOLDSAID();
        });
    if (ready) {
        // the table can be read again; the tick takes in what the explorer missed
        m_held = false;
        m_unreadable.clear();
        return true;
    }
    if (!said && !words.told())
        warningBox(this, title, outcome + QStringLiteral("\r\n") + QStringLiteral("Die Projektliste kann gerade nicht gelesen werden."));
    return false;
}

bool PROJEKTEXPLORER::seekProject(const QString& name)
{
    if (!tableForRead())
        return false;
    const bool found = readTable([&] { core::FINDPROJECT(*m_server, name); });
    if (!found)
        m_seekFailed = name;
    return found;
}

std::shared_ptr<orbi::ui::ListRows> PROJEKTEXPLORER::rootRowsOfTree() const
{
    auto rows = std::make_shared<ProjectRows>(m_listImages.value(6));
    const QTreeWidgetItem* root = m_tree->topLevelItem(0);
    rows->reserve(std::size_t(root ? root->childCount() : 0));
    for (int i = 0; root && i < root->childCount(); ++i)
        if (const ProjectItem* p = projectItem(root->child(i)); p && p->listed())
            rows->add(p->row());
    return rows;
}

int PROJEKTEXPLORER::paneWidth() const { return m_splitter->sizes().value(0); }

void PROJEKTEXPLORER::setPaneWidth(int width)
{
    m_treeWidth = width;
    const int total = qMax(m_splitter->width(), this->width());
    m_splitter->setSizes({width, qMax(total - width, 0)});
}

QTreeWidgetItem* PROJEKTEXPLORER::treeItem(const QString& name) const
{
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    const QString key = name.toUpper();
    if (!root || key == kProjekt)
        return root;
    // A project by its number ("P_1001"), a directory item by its kind and its project's record
    // ("Texte12"). Of two that answer to one name the later counts.
    qsizetype digits = key.size();
    while (digits > 0 && key.at(digits - 1).isDigit())
        --digits;
    const QString kind = key.left(digits);
    const QString number = key.mid(digits);
    if (number.isEmpty())
        return nullptr;
    const auto find = [&](auto matches) -> ProjectItem* {
        for (int i = root->childCount() - 1; i >= 0; --i)
            if (ProjectItem* p = projectItem(root->child(i)); p && matches(*p))
                return p;
        return nullptr;
    };
    if (kind == QLatin1String("P_"))
        return find([&](const ProjectItem& p) { return p.symbol().mid(2) == number; });
    for (int d = 0; d < int(std::size(kDirectories)); ++d) {
        if (kind != QString::fromLatin1(kDirectories[d].prefix).toUpper())
            continue;
        ProjectItem* project = find([&](const ProjectItem& p) { return QString::number(p.recno()) == number; });
        if (!project)
            return nullptr;
        addDirectoryItems(project);
        return project->child(d);
    }
    return nullptr;
}

void PROJEKTEXPLORER::addDirectoryItems(QTreeWidgetItem* item) const
{
    ProjectItem* project = projectItem(item);
    if (!project || project->childCount() > 0)
        return;
    const QString recno = QString::number(project->recno());
    QList<QTreeWidgetItem*> directories;
    for (int i = 0; i < int(std::size(kDirectories)); ++i) {
        const DirectoryItem& d = kDirectories[i];
        auto* dir = new QTreeWidgetItem;
        dir->setText(0, QString::fromLatin1(d.text));
        dir->setData(0, NameRole, QString::fromLatin1(d.prefix) + recno);
        dir->setData(0, ValueRole, project->name());
        dir->setData(0, ImageRole, d.image);
        dir->setData(0, SelectedImageRole, d.selectedImage);
        dir->setIcon(0, m_directoryIcons.value(i));
        directories << dir;
    }
    project->addChildren(directories);
}

// ---- the tree -----------------------------------------------------------------------------------

QTreeWidgetItem* PROJEKTEXPLORER::addTreeItem(QTreeWidgetItem* parent, const QString& name, const QString& text,
                                              const QString& value, int image, int selectedImage)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, text);
    item->setData(0, NameRole, name);
    item->setData(0, ValueRole, value);
    item->setData(0, ImageRole, image);
    item->setData(0, SelectedImageRole, selectedImage);
    if (image > 0)
        item->setIcon(0, pairedIcon(m_treeImages.value(image - 1), m_treeImages.value(selectedImage - 1)));
    return item;
}

void PROJEKTEXPLORER::BUILDTREEVIEWITEMS()
{
    // The node the list shows now is chosen again in the new tree (the root when it is gone), so
    // that the list and its label follow the tree rather than name a node nobody sees.
    const QString shown = m_tree->currentItem() ? m_tree->currentItem()->data(0, NameRole).toString() : QString();
    // The list is made anew for that node at the end: its rows go now, before the table is read,
    // so that a table of many thousand projects is not held twice.
    const bool listFollows = !shown.isEmpty() && m_list->columnCount() > 0;
    if (listFollows)
        DELETELISTVIEWITEMS();

    // 1. A fresh tree, and the context menu as a fresh one is: every item enabled. The menu itself
    // stays: the commands that rebuild the tree (the import, the deletion) run from the menu's
    // click, and a menu deleted under its own click leaves the toolkit, once the command returns,
    // writing to the freed menu (a heap corrupted, the program aborting later somewhere else).
    // The tree before stays aside until the table has been read: a table that cannot be read
    // now (another workstation's lock) leaves the tree as it was.
    QList<QTreeWidgetItem*> before;
    QList<QTreeWidgetItem*> openBefore;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->isExpanded())
            openBefore << *it;
    while (m_tree->topLevelItemCount() > 0)
        before << m_tree->takeTopLevelItem(0);
    if (m_menu) {
        m_menu->enableAllItems();
    } else {
        m_menu = new MNUPROJEKTEXPLORER(this);
        m_menu->setHandler([this](const QString& eventName) { runMenuCommand(eventName); });
    }

    // 2. The root in bold
    QTreeWidgetItem* root = addTreeItem(nullptr, kProjekt, kRootText, kRootText, 0, 0);
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);

    // 3. A project item for each project that still has its drawings directory; its six
    // directory items come when it is opened
    int count = 0;
    m_treeRecords = -1;
    maker::MYSERVER* t = m_server.get();
    // A table that could not be opened now is no table without projects.
    bool read = m_unreadable.isEmpty();
    if (t && t->USED()) {
        const QString workstation = core::WORKSTATION();
        // Adding thousands of items to a shown tree one by one repaints for nothing.
        m_tree->setUpdatesEnabled(false);
        QList<QTreeWidgetItem*> projects;
        read = readTable([&] {
            m_treeRecords = t->RECCOUNT();
            ++m_tableReads;
            const ProjectFields fields(*t);
            for (t->GOTOP(); !t->EOF_(); t->SKIP(1)) {
                if (ProjectItem* item = readProjectItem(this, *t, fields, workstation, m_closedProjectIcon)) {
                    projects << item;
                    ++count;
                }
            }
        });
        if (read) {
            root->addChildren(projects);
        } else {
            qDeleteAll(projects);
            m_treeRecords = -1;
        }
        m_tree->setUpdatesEnabled(true);
    }
    if (!read && before.isEmpty()) {
        // Opened while the table cannot be read: the root stands for the projects to come, and
        // the list of all projects says why it is empty. The tick fills both once the table can
        // be read.
        root->setExpanded(true);
        widenTreePane();
        resetTreeMenu(false);
        if (listFollows)
            followItem(root);
        return;
    }
    if (!read) {
        // The tree as it was, its node current again without a new look-up (the table would be
        // waited for once more); the menu as it was for it.
        const QSignalBlocker quiet(m_tree);
        delete m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(root));
        m_tree->addTopLevelItems(before);
        for (QTreeWidgetItem* item : std::as_const(openBefore))
            item->setExpanded(true);
        QTreeWidgetItem* again = treeItem(shown);
        if (again)
            m_tree->setCurrentItem(again);
        if (listFollows) {
            // Its rows went before the read: what the tree knows stands in for them.
            m_listLabel->setText(again ? again->text(0) : QString());
            if (again && again == treeItem(kProjekt))
                m_list->addRows(rootRowsOfTree());
            m_list->setEmptyText(m_unreadable);
        }
        const QTreeWidgetItem* kept = treeItem(kProjekt);
        resetTreeMenu(kept && kept->childCount() > 0);
        return;
    }
    qDeleteAll(before);

    // 4. and 5. The root opened; without projects the project commands are off.
    root->setExpanded(true);
    widenTreePane();
    resetTreeMenu(count > 0);

    if (listFollows) {
        QTreeWidgetItem* again = treeItem(shown);
        followItem(again ? again : root);
    }
}

void PROJEKTEXPLORER::followItem(QTreeWidgetItem* item)
{
    // The toolkit may have made the item current already while the tree was taken down and
    // built again: then no change is signalled, and the list would stay empty.
    if (m_tree->currentItem() == item)
        TREEVIEWSELECTIONCHANGED(item);
    else
        m_tree->setCurrentItem(item);
}

// The width the tree's column needs for its widest item shown. Laying out each of a hundred
// thousand names to measure it would cost more than reading the table (and the toolkit's own
// measure looks at a thousand rows only, wherever the widest is): the projects with the longest
// names by their characters are measured, with the root and every item of an opened project.
int PROJEKTEXPLORER::treeContentsWidth() const
{
    constexpr std::size_t kLongestNames = 64;
    const QAbstractItemModel* model = m_tree->model();
    const int decorated = m_tree->rootIsDecorated() ? 1 : 0;
    int width = 0;
    const auto measure = [&](const QModelIndex& index, int level) {
        width = qMax(width, m_tree->sizeHintForIndex(index).width() + m_tree->indentation() * (level + decorated));
    };
    for (int top = 0; top < m_tree->topLevelItemCount(); ++top) {
        QTreeWidgetItem* item = m_tree->topLevelItem(top);
        const QModelIndex topIndex = model->index(top, 0);
        measure(topIndex, 0);
        if (!item->isExpanded())
            continue;
        std::vector<std::pair<qsizetype, int>> lengths; // (characters, child)
        lengths.reserve(std::size_t(item->childCount()));
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            // (asked only of one with items: the toolkit finds an item's place by a search)
            if (child->childCount() > 0 && child->isExpanded()) {
                const QModelIndex childIndex = model->index(i, 0, topIndex);
                measure(childIndex, 1);
                for (int j = 0; j < child->childCount(); ++j)
                    measure(model->index(j, 0, childIndex), 2);
                continue;
            }
            const ProjectItem* project = projectItem(child);
            lengths.emplace_back(project ? project->name().size() : child->text(0).size(), i);
        }
        const std::size_t n = std::min(kLongestNames, lengths.size());
        std::partial_sort(lengths.begin(), lengths.begin() + std::ptrdiff_t(n), lengths.end(), std::greater<>());
        for (std::size_t k = 0; k < n; ++k)
            measure(model->index(lengths[k].second, 0, topIndex), 1);
    }
    return width;
}

void PROJEKTEXPLORER::widenTreePane()
{
    // A project's whole name shows: the tree pane widens as far as a third of the window more,
    // and beyond that the tree scrolls rather than cut names.
    const int header = m_tree->header()->isHidden() ? 0 : m_tree->header()->sectionSizeHint(0);
    m_tree->setColumnWidth(0, qMax(treeContentsWidth(), header));
    const int wanted = m_tree->columnWidth(0) + m_tree->frameWidth() * 2
                       + m_tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_tree) + 8;
    if (m_splitter && wanted > m_treeWidth && width() > 0)
        setPaneWidth(qMin(wanted, int(std::lround(width() * 2 / 3.0))));
}

void PROJEKTEXPLORER::resetTreeMenu(bool anyProject)
{
    if (!m_menu)
        return;
    m_menu->enableAllItems();
    if (!anyProject)
        for (int id : {MNUPROJEKTEXPLORER::IDM_OEFFNEN, MNUPROJEKTEXPLORER::IDM_LOESCHEN,
                       MNUPROJEKTEXPLORER::IDM_EXPORTCURRENT, MNUPROJEKTEXPLORER::IDM_EXPORTALL})
            m_menu->DISABLEITEM(id);
}

void PROJEKTEXPLORER::enableProjectCommands(bool on)
{
    if (!m_menu)
        return;
    for (int id : {MNUPROJEKTEXPLORER::IDM_OEFFNEN, MNUPROJEKTEXPLORER::IDM_LOESCHEN,
                   MNUPROJEKTEXPLORER::IDM_EXPORTCURRENT})
        on ? m_menu->ENABLEITEM(id) : m_menu->DISABLEITEM(id);
}

void PROJEKTEXPLORER::runMenuCommand(const QString& eventName)
{
    // The explorer's own operations; the new project is the main window's.
    if (eventName.compare(QLatin1String("PROJEKTOEFFNEN"), Qt::CaseInsensitive) == 0) {
        PROJEKTOEFFNEN();
        return;
    }
    if (hasMethod(this, eventName)) {
        invokeMethod(this, eventName);
        return;
    }
    if (QWidget* main = mainWindow(); main && hasMethod(main, eventName))
        invokeMethod(main, eventName);
}

// ---- the list -----------------------------------------------------------------------------------

void PROJEKTEXPLORER::BUILDLISTVIEWCOLUMNS()
{
    m_list->addColumn(QStringLiteral("P_NAME"), QStringLiteral("Name"), 25, Qt::AlignLeft);
    m_list->addColumn(QStringLiteral("Groesse"), QStringLiteral("Größe"), 10, Qt::AlignRight);
    m_list->addColumn(QStringLiteral("Datum"), QStringLiteral("Geändert am"), 10, Qt::AlignRight);
    m_list->addColumn(QStringLiteral("Uhrzeit"), QStringLiteral("Geändert um"), 10, Qt::AlignRight);
    m_list->addColumn(QStringLiteral("Dummy"), QString(), 1, Qt::AlignLeft);
    m_list->saveCaptions();
}

void PROJEKTEXPLORER::DELETELISTVIEWITEMS() { m_list->clearRows(); }

void PROJEKTEXPLORER::AUTOSIZE() { m_list->autoSize(); }

void PROJEKTEXPLORER::BUILDLISTVIEWITEMS(const QString& kind, const QString& directory)
{
    // 1. An empty list with its plain captions, labelled with the chosen item
    DELETELISTVIEWITEMS();
    m_list->restoreCaptions();
    const int sizeColumn = m_list->columnIndex(QStringLiteral("Groesse"));
    const int charWidth = m_list->fontMetrics().averageCharWidth();
    maker::MYSERVER* t = m_server.get();
    const QString k = kind.toUpper();
    m_listLabel->setText(m_tree->currentItem() ? m_tree->currentItem()->text(0) : QString());

    if (k == kRoot) {
        // 2. Every project whose drawings directory exists; when the table cannot be read now,
        // the projects the tree shows, and the list says why it knows no more of them.
        if (m_tree->topLevelItem(0) && t && t->USED() && m_treeRecords == t->RECCOUNT()) {
            // The tree's items were read from the table with the rows of this list; as long as
            // no record came since, the list is taken from them.
            m_list->addRows(rootRowsOfTree());
        } else if (t && t->USED()) {
            ++m_tableReads;
            const int saved = t->RECNO();
            auto rows = std::make_shared<ProjectRows>(m_listImages.value(6));
            // The projects without their directory whose deletion was refused are listed as the
            // tree lists them.
            QSet<std::uint32_t> kept;
            for (int i = 0, n = m_tree->topLevelItem(0) ? m_tree->topLevelItem(0)->childCount() : 0; i < n; ++i)
                if (const ProjectItem* p = projectItem(m_tree->topLevelItem(0)->child(i)); p && p->kept())
                    kept.insert(p->recno());
            const bool read = readTable([&] {
                const ProjectFields fields(*t);
                for (t->GOTOP(); !t->EOF_(); t->SKIP(1))
                    if (!t->DELETED()
                        && (ISDIR(fields.text(ProjectFields::Drawings)) || kept.contains(std::uint32_t(t->RECNO()))))
                        rows->add(fields.rootRow(compact(rightTrimmed(fields.text(ProjectFields::Name)))));
                t->GOTO(saved);
            });
            if (read)
                m_list->addRows(std::move(rows));
        }
        if (!m_unreadable.isEmpty())
            m_list->addRows(rootRowsOfTree());
        m_list->setColumnWidth(sizeColumn, 0);
        m_list->setEmptyText(m_unreadable.isEmpty() ? kNoProjects : m_unreadable);
    } else if (k == kProjekt) {
        // 3. A project itself lists nothing; the size column, hidden in the list of all
        // projects, comes back.
        m_list->setColumnWidth(sizeColumn, 20 * charWidth);
        m_list->setEmptyText(QStringLiteral("Die Dateien des Projekts liegen in seinen Ordnern: bitte wählen Sie links "
                                            "einen Ordner."));
    } else if (k == kSubitem) {
        // 4. The files of the directory, every one of them.
        for (const DirectoryMask& m : kMasks) {
            if (directory != QLatin1String(m.text))
                continue;
            QString mask = t && t->USED() ? t->FIELDGET(QString::fromLatin1(m.field)).toString().trimmed() : QString();
            mask += m.registryValue ? maker::RegistryReadString(QStringLiteral("CU"), kDateitypKey,
                                                                QString::fromLatin1(m.registryValue))
                                    : QStringLiteral("*.DWG");
            QList<QTreeWidgetItem*> rows;
            for (const maker::MYDIRROW& f : maker::MyDir(mask)) {
                auto* row = new QTreeWidgetItem;
                const QStringList texts = {f.name, fileSizeText(f.size), dateText(f.date), f.time};
                for (int c = 0; c < texts.size(); ++c) {
                    row->setText(c, texts.at(c));
                    row->setTextAlignment(c, (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
                }
                row->setData(sizeColumn, BytesRole, f.size);
                row->setIcon(0, m_listImages.value(m.image - 1));
                row->setData(0, ImageRole, m.image);
                rows << row;
            }
            m_list->addTopLevelItems(rows);
            m_list->setEmptyText(QStringLiteral("Keine Dateien (") + mask + QLatin1Char(')'));
            break;
        }
        m_list->setColumnWidth(sizeColumn, 20 * charWidth);
    } else {
        m_list->setEmptyText(QString());
    }
}

void PROJEKTEXPLORER::LISTVIEWCOLUMNCLICK(int column)
{
    if (column < 0 || column >= m_list->columnCount())
        return;
    // 2. The column the list is sorted by
    m_clickedColumn = m_list->columnNames().value(column);
    // 3. and 4. Every click flips the direction; " >" marks ascending, " <" descending.
    QString marker;
    if (m_listStyle & 0x10) {
        m_listStyle = (m_listStyle & ~0x10u) | 0x20u;
        marker = QStringLiteral(" <");
    } else {
        m_listStyle = (m_listStyle & ~0x20u) | 0x10u;
        marker = QStringLiteral(" >");
    }
    sortList(column, m_listStyle & 0x10);
    // 5. Only the sorted column carries the marker.
    m_list->restoreCaptions();
    m_list->setColumnCaption(column, m_list->savedCaptions().value(column) + marker);
}

void PROJEKTEXPLORER::sortList(int column, bool ascending)
{
    // Sizes compare as numbers, dates as dates, everything else as text without regard to case.
    const QString name = m_list->columnNames().value(column);
    QList<QTreeWidgetItem*> rows = m_list->invisibleRootItem()->takeChildren();
    auto less = [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        const QString x = a->text(column), y = b->text(column);
        if (name == QLatin1String("Groesse"))
            return a->data(column, BytesRole).toLongLong() < b->data(column, BytesRole).toLongLong();
        if (name == QLatin1String("Datum"))
            return QDate::fromString(x, QStringLiteral("dd.MM.yyyy")) < QDate::fromString(y, QStringLiteral("dd.MM.yyyy"));
        return x.compare(y, Qt::CaseInsensitive) < 0;
    };
    if (ascending)
        std::stable_sort(rows.begin(), rows.end(), less);
    else
        std::stable_sort(rows.begin(), rows.end(), [&](auto* a, auto* b) { return less(b, a); });
    m_list->addTopLevelItems(rows);
}

// ---- following the tree -------------------------------------------------------------------------

void PROJEKTEXPLORER::TREEVIEWSELECTIONCHANGED(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString name = item->data(0, NameRole).toString().toUpper();
    if (name.contains(QLatin1String("P_"))) {
        m_selected = item->text(0);
        seekProject(m_selected);
        DELETELISTVIEWITEMS();
        BUILDLISTVIEWITEMS(kProjekt);
    } else if (item->data(0, ValueRole).toString() == kRootText) {
        BUILDLISTVIEWITEMS(kRoot);
    } else if (QTreeWidgetItem* parent = item->parent()) {
        m_selected = parent->text(0);
        // The directory's files need the project's record; without it the list says why it is
        // empty rather than show another project's files.
        if (seekProject(m_selected)) {
            BUILDLISTVIEWITEMS(kSubitem, item->text(0));
        } else {
            DELETELISTVIEWITEMS();
            m_listLabel->setText(item->text(0));
            m_list->setEmptyText(m_unreadable);
        }
    }
    AUTOSIZE();
}

void PROJEKTEXPLORER::TREEVIEWMOUSEBUTTONDOWN(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString name = item->data(0, NameRole).toString().toUpper();
    // A look-up that failed in this press already (the selection changed with it) is not waited
    // for again.
    const auto seek = [this](const QString& project) {
        if (m_seekFailed == project)
            m_seekFailed.clear();
        else
            seekProject(project);
    };
    if (name.contains(QLatin1String("P_"))) {
        m_selected = item->text(0);
        seek(m_selected);
        enableProjectCommands(true);
    } else if (item->data(0, ValueRole).toString() == kRootText) {
        m_selected.clear();
        enableProjectCommands(false);
    } else if (QTreeWidgetItem* parent = item->parent()) {
        m_selected = parent->text(0);
        seek(m_selected);
        enableProjectCommands(true);
    }
}

void PROJEKTEXPLORER::TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem* item)
{
    const QString page = pageOf(item);
    if (!page.isEmpty())
        PROJEKTOEFFNEN(page);
}

void PROJEKTEXPLORER::TREEVIEWITEMEXPDANDED(QTreeWidgetItem* item, bool expanded)
{
    if (!item)
        return;
    const int image = expanded ? 1 : 2;
    item->setData(0, ImageRole, image);
    item->setData(0, SelectedImageRole, image);
    item->setIcon(0, m_treeImages.value(image - 1));
}

void PROJEKTEXPLORER::LISTVIEWMOUSEBUTTONDOWN(int row)
{
    if (row < 0 || row >= m_list->topLevelItemCount())
        return;
    const QString text = m_list->topLevelItem(row)->text(0);
    if (!tableForRead()) {
        // The rows of a table that cannot be read now are the tree's projects: the row's project
        // is found among them.
        QTreeWidgetItem* root = treeItem(kProjekt);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == text) {
                m_tree->setCurrentItem(root->child(i));
                root->child(i)->setExpanded(true);
                break;
            }
        return;
    }
    maker::MYSERVER* t = m_server.get();
    const int saved = t->RECNO();
    QString name;
    if (!readTable([&] {
            if (core::FINDPROJECT(*t, text) > 0)
                name = QStringLiteral("P_") + QString::number(t->FIELDGET(QStringLiteral("P_NR")).toLongLong());
            else
                t->GOTO(saved);
        }))
        return;
    if (QTreeWidgetItem* item = treeItem(name)) {
        m_tree->setCurrentItem(item);
        item->setExpanded(true);
    }
}

void PROJEKTEXPLORER::LISTVIEWMOUSEBUTTONDOUBLECLICK(int row)
{
    const QString page = pageOf(m_tree->currentItem());
    const QString file =
        row >= 0 && row < m_list->topLevelItemCount() ? m_list->topLevelItem(row)->text(0) : QString();
    if (!page.isEmpty())
        PROJEKTOEFFNEN(page, file);
    else
        PROJEKTOEFFNEN();
}

bool PROJEKTEXPLORER::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress)
        m_seekFailed.clear(); // a new press looks up afresh
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* e = static_cast<QMouseEvent*>(event);
        QTreeWidgetItem* item = m_list->itemAt(e->position().toPoint());
        LISTVIEWMOUSEBUTTONDOUBLECLICK(item ? m_list->indexOfTopLevelItem(item) : -1);
        return true;
    }
    return DATAWINDOW::eventFilter(watched, event);
}

// ---- commands -----------------------------------------------------------------------------------

void PROJEKTEXPLORER::PROJEKTOEFFNEN(const QString& page, const QString& file)
{
    if (m_selected.isEmpty())
        return;
    // A hold the explorer said is tried once before the project's window waits for it again.
    if (!TABLEFORCOMMAND(kTitle, QStringLiteral("Ich konnte das Projekt ") + m_selected + QStringLiteral(" nicht öffnen.")))
        return;
    if (QWidget* main = mainWindow(); main && hasMethod(main, u"DATEIPROJEKTBEARBEITEN"))
        invokeMethod(main, u"DATEIPROJEKTBEARBEITEN", {m_selected, page.isEmpty() ? QStringLiteral("TAB_INFO") : page, file});
}

void PROJEKTEXPLORER::PROJEKTLOESCHEN()
{
    // 1. and 2. A marked project that is not open
    const QString name = m_selected.trimmed();
    if (name.isEmpty())
        return;
    const QString title = QStringLiteral("Projekt löschen");
    if (auto* main = qobject_cast<MYSHELLWINDOW*>(mainWindow()); main && main->ISOPENPROJEKT(name.toUpper())) {
        warningBox(this, title, QStringLiteral("Ein geöffnetes Projekt kann nicht gelöscht werden!"));
        return;
    }
    // 3. The planner confirms.
    MYWARNING question(this, title, QStringLiteral("Wollen Sie das Projekt ") + name + QStringLiteral(" ")
                                        + QStringLiteral("wirklich löschen?"));
    if (question.SHOW() != id::YES)
        return;
    // 4. Only the record goes; a refused lock deletes nothing, and another workstation's lock
    // ends it in the lock box.
    const QString notDeleted = QStringLiteral("Ich habe das Projekt ") + name + QStringLiteral(" nicht gelöscht.");
    if (!TABLEFORCOMMAND(title, notDeleted))
        return;
    maker::MYSERVER* t = m_server.get();
    core::ProjectLock lock = core::ProjectLock::Refused;
    bool deleted = false;
    if (!core::TABLEACTION(this, title, notDeleted, [&] {
            // the project of that name, locked and read anew: never one renamed into its place
            lock = core::LOCKPROJECTRECORD(*t, name);
            if (lock != core::ProjectLock::Locked)
                return;
            const auto unlock = qScopeGuard([&] { t->UNLOCK(); });
            deleted = t->DELETERECORD();
        }))
        return;
    if (lock == core::ProjectLock::Gone) {
        // deleted or renamed at another workstation meanwhile
        core::PROJECTGONEBOX(this, title, notDeleted, name, *t);
        BUILDTREEVIEWITEMS();
        return;
    }
    if (!deleted) {
        // its record is being edited at another workstation: the lock was refused after a while
        core::REFUSEDBOX(this, title, notDeleted, *t);
        return;
    }
    BUILDTREEVIEWITEMS();
}

void PROJEKTEXPLORER::EXPORTALLPROJECTS()
{
    if (projectTransfer().get())
        projectTransfer().get()(*this, QStringLiteral("EXPORTALLPROJECTS"));
}

void PROJEKTEXPLORER::EXPORTCURRENTPROJECT()
{
    if (projectTransfer().get())
        projectTransfer().get()(*this, QStringLiteral("EXPORTCURRENTPROJECT"));
}

void PROJEKTEXPLORER::IMPORTPROJECTS()
{
    if (projectTransfer().get())
        projectTransfer().get()(*this, QStringLiteral("IMPORTPROJECTS"));
}

// ---- timer, closing -----------------------------------------------------------------------------

void PROJEKTEXPLORER::TIMERTICK()
{
    QWidget* main = mainWindow();
    // (a box of the tick's own read lets the timer in again)
    if (!main || m_inTick)
        return;
    const QScopedValueRollback inTick(m_inTick, true);
    if (!getProperty(main, u"PROJEKTCHANGED").toBool()) {
        // A change another workstation's lock kept out of the tree is taken in as soon as the
        // table can be read: tried at each tick, once and without a word (the box said it), and
        // the tree is torn down only when a first look found the table readable.
        if (m_behind) {
            const core::LockSaidAlready said(true);
            if (readTable([&] {
                    maker::MYSERVER probe(core::DBKPATH() + QStringLiteral("PROJEKTE"), true, false, QStringLiteral("DBFCDX"));
                    probe.GOTOP();
                }))
                refreshTree({});
        }
        return;
    }
    // New projects of this program, and nothing else, are added where they belong; any other
    // change has the whole table read again. Taken as done first: a table another workstation
    // holds is said once, not on every tick.
    const auto* shell = qobject_cast<MYSHELLWINDOW*>(main);
    const QStringList added = shell ? shell->addedProjects() : QStringList();
    ui::setProperty(main, u"PROJEKTCHANGED", false);
    refreshTree(added);
}

void PROJEKTEXPLORER::refreshTree(const QStringList& added)
{
    if (m_server)
        m_server->CLOSE();
    OPENSERVER();
    bool done = false;
    if (!added.isEmpty() && m_unreadable.isEmpty() && !readTable([&] { done = addProjectItems(added); })) {
        m_behind = true; // said in the lock box; the tree shows what it knew
        return;
    }
    if (!done)
        BUILDTREEVIEWITEMS();
    m_behind = !m_unreadable.isEmpty();
}

bool PROJEKTEXPLORER::addProjectItems(const QStringList& names)
{
    maker::MYSERVER* t = m_server.get();
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    if (!t || !t->USED() || !root || m_treeRecords < 0)
        return false;
    // Records appended since the tree was read, by this program or another (two planners each
    // making a project), are taken in too; many of them (another program's import) have the
    // table read whole.
    const int records = t->RECCOUNT();
    if (records < m_treeRecords || records - m_treeRecords > kMostAppended)
        return false;
    const int saved = t->RECNO();
    std::vector<std::uint32_t> candidates;
    for (const QString& name : names) {
        const int recno = core::FINDPROJECT(*t, name);
        if (recno <= 0) {
            t->GOTO(saved);
            return false;
        }
        candidates.push_back(std::uint32_t(recno));
    }
    for (int recno = m_treeRecords + 1; recno <= records; ++recno)
        candidates.push_back(std::uint32_t(recno));
    const QString workstation = core::WORKSTATION();
    const ProjectFields fields(*t);
    int added = 0;
    // The tree's projects by record, to find the place of a new one: before the first project
    // that follows it in the table's order.
    QHash<std::uint32_t, QTreeWidgetItem*> items;
    items.reserve(root->childCount() + int(candidates.size()));
    for (int i = 0; i < root->childCount(); ++i)
        if (ProjectItem* p = projectItem(root->child(i)))
            items.insert(p->recno(), p);
    for (const std::uint32_t recno : candidates) {
        if (items.contains(recno))
            continue;
        t->GOTO(int(recno));
        ProjectItem* item = readProjectItem(this, *t, fields, workstation, m_closedProjectIcon);
        if (!item)
            continue;
        int place = root->childCount();
        for (t->SKIP(1); !t->EOF_(); t->SKIP(1))
            if (const auto at = items.constFind(std::uint32_t(t->RECNO())); at != items.constEnd()) {
                place = root->indexOfChild(*at);
                break;
            }
        items.insert(recno, item);
        root->insertChild(place, item);
        ++added;
    }
    t->GOTO(saved);
    m_treeRecords = records;
    resetTreeMenu(root->childCount() > 0);
    if (added > 0) {
        widenTreePane();
        // The list of all projects, when it is shown, takes the new rows too.
        if (QTreeWidgetItem* current = m_tree->currentItem(); current == root) {
            BUILDLISTVIEWITEMS(kRoot);
            AUTOSIZE();
        }
    }
    return true;
}

void PROJEKTEXPLORER::closeEvent(QCloseEvent* event)
{
    if (m_server)
        m_server->CLOSE();
    m_server.reset();
    if (QWidget* main = mainWindow())
        ui::setProperty(main, u"NPROJEKTLADEN", 0);
    DATAWINDOW::closeEvent(event);
}

} // namespace orbi::shell
