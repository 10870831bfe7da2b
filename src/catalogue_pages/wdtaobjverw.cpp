#include "catalogue_pages/wdtaobjverw.h"

#include "autocad/fundde_ole.h"
#include "catalogue/catalogueRecord.h"
#include "catalogue/numberfields.h"
#include "catalogue_pages/linetypes.h"
#include "catalogue_pages/objverwpage.h"
#include "catalogue_pages/pagevalues.h"
#include "catalogue_pages/tab_info.h"
#include "catalogue_pages/tab_layer.h"
#include "catalogue_pages/tab_symbol.h"
#include "catalogue_pages/wdlgdwgchoice.h"
#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/funApp.h"
#include "core_ui/funAppUi.h"
#include "core_ui/mytabcontrol.h"
#include "core_ui/resourceclasses.h"
#include "core/serversource.h"
#include "maker/catalogueservers.h"
#include "maker/myserver.h"
#include "maker/strarr.h"
#include "maker_ui/op_tb.h"
#include "maker_ui/wdlgauswahl.h"
#include "maker_ui/wdlgeingabe.h"
#include "catalogue_pages/tab_bs.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/objecttable.h"
#include "catalogue_pages/tab_flaeche.h"
#include "catalogue_pages/tab_linie.h"
#include "catalogue_pages/tab_rs.h"
#include "catalogue_pages/tab_rspoly.h"
#include "catalogue_pages/tab_schraff.h"
#include "catalogue_pages/tab_topologie.h"
#include "catalogue_pages/tab_vp.h"
#include "catalogue_pages/winkelcombo.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/uiservice.h"
#include "shell/activexsystem.h"
#include "shell/gesetze.h"
#include "shell/myshell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeWidget>

namespace orbi::catalogue_pages {

using namespace orbi::ui;
namespace f = catalogue::field;

namespace {

constexpr int kNameRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
const QString kRootSymbol = QStringLiteral("OPNTROOT");
const QString kTitle = QStringLiteral("Objektverwaltung");
const QString kServerLost =
    QStringLiteral("Ich kann die Daten des Objektprofils nicht bearbeiten!\r\nBitte laden Sie die Objektverwaltung neu!");

const QString kCatalogueServer = QStringLiteral("OPFSServ.Application");

QString trimmedText(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

// Whether what a control shows is the value the table holds (a number field shows 3 for 3.0).
bool sameValue(const QString& entered, const QVariant& held)
{
    const QString t = entered.trimmed();
    if (t == trimmedText(held))
        return true;
    const int type = held.typeId();
    if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong) {
        bool ok = false;
        const double d = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return (ok && d == held.toDouble()) || (t.isEmpty() && held.toDouble() == 0.0);
    }
    return false;
}

// A new record's key: five digits, as the drawing side and the tree's levels read it.
bool fiveDigitKey(const QString& key)
{
    if (key.size() != 5)
        return false;
    for (const QChar c : key)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

const QList<OBJVERWTAB>& OBJVERWTABS()
{
    static const QList<OBJVERWTAB> tabs = {
        {"ART", "Topologie", "WDTAOBJVERWART", "Festsetzungsart"},
        {"DARSTELLUNG", "flächenhaft", "WDTAOBJVERWDARSTELLUNG", "flächenhafte Festsetzungen parametrisieren"},
        {"DARSTELL_LIN", "linear", "WDTAOBJVERWDARSTELLUNGLIN", "lineare Festsetzungen parametrisieren"},
        {"SBL", "Symbol", "WDTAOBJVERWSYMBOLE",
         "Symbol für flächenhafte Festsetzungen mit Symbol und punktförmige Festsetzungen auswählen"},
        {"SCHRAFFUR", "Schraffur", "WDTAOBJVERWSCHRAFF", "Schraffuren für flächenhafte Festsetzungen einstellen"},
        {"RS", "Randsignaturen", "WDTAOBJVERWRS", "Randsignaturen parametrisieren"},
        {"VP", "versetzte Polylinien", "WDTAOBJVERWVP", "versetzte Polyliniene parametrisieren"},
        {"BS", "breite/schmale Darst.", "WDTAOBJVERWDARSTELLUNGBS",
         "Parameter für breite und schmale Darstellung einstellen"},
        {"RSPOLY", "Randsign. mit Polylinie", "WDTAOBJVERWDARSTRSPOLY",
         "Randsignaturen mit Polylinienabschnitten parametrisieren"},
        {"LAYER", "Layer", "WDTAOBJVERWLAYER", "Layereinstellungen (Farben, Linientypen,...)"},
        {"INFO", "Legende/Bilanz", "WDTAOBJVERWINFO", "Rechtsgrundlagen und Informationen zur Festsetzung eingeben"},
    };
    return tabs;
}

// ---- WDTAOBJVERW_VO -----------------------------------------------------------------------------

const DialogResource& WDTAOBJVERW_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WDTAOBJVERW_VO");
        d.caption = kTitle;
        d.w = 580;
        d.h = 288;
        d.fontFamily = QStringLiteral("MS Shell Dlg");
        d.fontPointSize = 8;
        d.controls = {
            {100, ControlKind::TreeView, QStringLiteral("TVFESTSETZ"), QString(), 6, 10, 154, 250},
            {101, ControlKind::PushButton, QStringLiteral("PBNEU"), QStringLiteral("Neu..."), 168, 269, 43, 12},
            {102, ControlKind::PushButton, QStringLiteral("PBLOESCHEN"), QStringLiteral("Löschen"), 226, 269, 44, 12},
            {103, ControlKind::PushButton, QStringLiteral("PBDRAW"), QStringLiteral("&Zeichnen"), 285, 269, 43, 12},
            {104, ControlKind::StaticText, QStringLiteral("TXTCODENR"), QStringLiteral("Schlüsselnummer:"), 168, 12, 59,
             10},
            {105, ControlKind::Edit, QStringLiteral("CODE_NR"), QString(), 231, 10, 37, 12},
            {106, ControlKind::PushButton, QStringLiteral("PBSUCHEN"), QStringLiteral("..."), 270, 10, 14, 12},
            {107, ControlKind::PushButton, QStringLiteral("PBZURUECK"), QStringLiteral("< &Vorherige"), 344, 269, 43,
             12},
            {108, ControlKind::PushButton, QStringLiteral("PBVOR"), QStringLiteral("&Nächste >"), 402, 269, 44, 12},
            {109, ControlKind::StaticText, QStringLiteral("TXTTYPUS"), QStringLiteral("Festsetzung:"), 168, 26, 66, 12},
            {110, ControlKind::Edit, QStringLiteral("TYPUS"), QString(), 231, 25, 323, 12},
            {111, ControlKind::PushButton, QStringLiteral("PBSUCHENAME"), QStringLiteral("..."), 558, 25, 15, 12},
            {113, ControlKind::PushButton, QStringLiteral("PBSAVE"), QStringLiteral("Übernehmen"), 461, 269, 53, 12},
            {114, ControlKind::PushButton, QStringLiteral("PBABBRUCH"), QStringLiteral("&Beenden"), 520, 269, 53, 12},
            {115, ControlKind::PushButton, QStringLiteral("PBCOPY"), QStringLiteral("Kopieren..."), 107, 269, 53, 12},
            {116, ControlKind::PushButton, QStringLiteral("PBTOPOBASE"), QStringLiteral("Topobase"), 6, 269, 53, 12},
        };
        return d;
    }();
    return r;
}

WDTAOBJVERW_VO::WDTAOBJVERW_VO(QWidget* owner, int controlId, maker::MYSERVER* server)
    : MYDATAWINDOW(owner, &resource(), nullptr)
{
    Q_UNUSED(controlId);
    setObjectName(QStringLiteral("WDTAOBJVERW_VO"));
    setWindowTitle(kTitle);
    m_tree = control<QTreeWidget>(QStringLiteral("TVFESTSETZ"));
    if (m_tree) {
        m_tree->setToolTip(QStringLiteral("Liste aller Festsetzungsmöglichkeiten"));
        m_tree->setWhatsThis(QStringLiteral("treeview_objektverwaltung"));
        m_tree->setHeaderHidden(true);
        m_tree->setRootIsDecorated(true);
    }
    const QList<QPair<const char*, const char*>> tips = {
        {"PBSUCHEN", "Schlüsselnummer suchen..."},
        {"PBSUCHENAME", "Beschreibung suchen..."},
        {"PBSAVE", "Änderungen speichern"},
        {"PBTOPOBASE", "Erzeugt Darstellungsmodelle für die Topobase"},
    };
    for (const auto& [name, tip] : tips)
        if (QWidget* c = control(QString::fromLatin1(name)))
            c->setToolTip(QString::fromUtf8(tip));

    // Control 112, the tab control with the pages.
    m_tabs = new core::MYTABCONTROL(this);
    m_tabs->setObjectName(QStringLiteral("TABOBJVERW"));
    m_tabs->setProperty("controlId", 112);
    m_tabs->setGeometry(built().units.toPixels(168, 72, 405, 190));

    if (!server) {
        m_ownServer = std::make_unique<maker::DBOBJVERW>();
        server = m_ownServer.get();
    }
    m_server = server;
    setServer(std::make_unique<core::ServerSource>(*server));

    m_scrolling = std::make_unique<ui::ScrollingForm>(this, built().units.toPixels(0, 0, resource().w, resource().h).size());
    for (QWidget* w : m_scrolling->canvas()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        m_places.append({w, w->geometry()});
    m_rightPart = m_tabs->geometry().left();
    m_buttonRow = m_tree ? m_tree->geometry().bottom() : 0;
    if (QWidget* save = control(QStringLiteral("PBSAVE")))
        m_rightButtons = save->geometry().left();
}

void WDTAOBJVERW_VO::resizeEvent(QResizeEvent* event)
{
    MYDATAWINDOW::resizeEvent(event);
    if (!m_scrolling)
        return;
    const QSize extra = m_scrolling->fit();
    const int dw = extra.width();
    const int dh = extra.height();
    // The tree grows with the window: it takes a quarter of the room beyond the design, and more
    // (up to half) when its longest designation lacks it and the tab row has what it needs to
    // show every tab without scroll arrows; the pages take the remainder.
    int treeNeed = 0;
    int tabNeed = 0;
    for (const auto& [widget, r] : std::as_const(m_places)) {
        if (widget && widget == m_tree)
            treeNeed = qMax(0, static_cast<const QAbstractItemView*>(m_tree)->sizeHintForColumn(0) + 2 * m_tree->frameWidth()
                                   + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8 - r.width());
        else if (widget && widget == m_tabs)
            tabNeed = qMax(0, m_tabs->tabBar()->sizeHint().width() + 8 - r.width());
    }
    const int rest = qMax(0, dw - tabNeed);
    const int treeExtra = qMin(qMax(dw / 4, qMin(treeNeed, rest / 2)), dw / 2);
    for (const auto& [widget, r] : std::as_const(m_places)) {
        QWidget* w = widget;
        if (!w)
            continue;
        if (w == m_tree) {
            w->setGeometry(r.adjusted(0, 0, treeExtra, dh));
        } else if (w == m_tabs) {
            w->setGeometry(r.translated(treeExtra, 0).adjusted(0, 0, dw - treeExtra, dh));
        } else if (r.top() >= m_buttonRow) {
            const int shift = r.left() >= m_rightButtons ? dw : r.left() >= m_rightPart ? treeExtra : 0;
            w->move(r.topLeft() + QPoint(shift, dh));
        } else if (r.left() >= m_rightPart) {
            if (w->objectName() == QLatin1String("TYPUS"))
                w->setGeometry(r.translated(treeExtra, 0).adjusted(0, 0, dw - treeExtra, 0));
            else if (w->objectName() == QLatin1String("PBSUCHENAME"))
                w->move(r.topLeft() + QPoint(dw, 0));
            else
                w->move(r.topLeft() + QPoint(treeExtra, 0));
        }
    }
}

WDTAOBJVERW_VO::~WDTAOBJVERW_VO() { releaseServer(); }

void WDTAOBJVERW_VO::releaseServer()
{
    // The pages and the window's controls let go of the table before it goes.
    delete m_tabs;
    m_tabs = nullptr;
    setServer(nullptr);
    m_server = nullptr;
    m_ownServer.reset();
}

QVariant WDTAOBJVERW_VO::TYPUS() const { return m_server ? m_server->FIELDGET(f::TYPUS) : QVariant(); }

void WDTAOBJVERW_VO::setTYPUS(const QVariant& value)
{
    if (m_server)
        m_server->FIELDPUT(f::TYPUS, value);
    m_typus = value;
}

QVariant WDTAOBJVERW_VO::CODE_NR() const { return m_server ? m_server->FIELDGET(f::CODE_NR) : QVariant(); }

void WDTAOBJVERW_VO::setCODE_NR(const QVariant& value)
{
    if (m_server)
        m_server->FIELDPUT(f::CODE_NR, value);
    m_codeNr = value;
}

// ---- WDTAOBJVERW: construction ----------------------------------------------------------------------

Service<WDTAOBJVERW::SupportPathReader>& WDTAOBJVERW::supportPathReader()
{
    static Service<SupportPathReader> slot;
    return slot;
}

Service<WDTAOBJVERW::LineTypeReader>& WDTAOBJVERW::lineTypeReader()
{
    static Service<LineTypeReader> slot;
    return slot;
}

WDTAOBJVERW::WDTAOBJVERW(QWidget* owner, maker::MYSERVER* server) : WDTAOBJVERW_VO(owner, 0, server)
{
    setObjectName(QStringLiteral("WDTAOBJVERW"));
    // The owner shows the wait pointer while the window is built.
    const bool ownerHadCursor = owner && owner->testAttribute(Qt::WA_SetCursor);
    const QCursor ownerCursor = owner ? owner->cursor() : QCursor();
    if (owner)
        owner->setCursor(Qt::WaitCursor);
    m_busy = true;

    // The help of the catalogue window lies in the "SYS" directory.
    m_help = new shell::MYHELP(core::gcSYSPath + QStringLiteral("tessaZelvi.chm"), this);
    setWindowIcon(core::ICOFS2());
    // One reading of the support path serves the block choosers and the line types.
    m_supportPathText = readSupportPathText();
    m_supportPath = m_supportPathText ? maker::STRARR(*m_supportPathText, QStringLiteral(";")) : QStringList();
    m_supportPath.removeAll(QString());
    m_lineTypes.clear();
    appendLineTypes(m_supportPathText);
    m_treeRebuild = false;
    setCaptionFromProfile();
    core::LOGGING(QStringLiteral("Objektverwaltung öffnen (") + m_caption + QLatin1Char(')'));

    if (m_tree) {
        connect(m_tree, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* now, QTreeWidgetItem* before) { TREEVIEWSELECTIONCHANGED(now, before); });
        connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem* item, int) { TREEVIEWMOUSEBUTTONDOUBLECLICK(item); });
    }
    INITTREEVIEW();
    INITDATA();
    core::LOGGING(QStringLiteral("Objektverwaltung öffnen (") + m_caption + QStringLiteral(") Daten gelesen"));
    if (QTreeWidgetItem* root = itemOf(kRootSymbol))
        root->setExpanded(true);
    if (m_server)
        m_server->GOTOP();
    if (QWidget* code = control(QStringLiteral("CODE_NR")))
        code->setEnabled(false);

    buildPages();

    // The window hears of edits of its own bound controls.
    connect(&binder(), &FieldBinder::fieldWritten, this, [this](const QString& field) { EDITCHANGE(field); });
    connect(this, &FormWindow::sourceNotified, this, [this](int code, const QString& field) { NOTIFY(code, field); });
    // The record the table stands on now has not been told to the window yet.
    NOTIFY(kNotifyRecordChange);
    // The tree marks it: a tree without a current item makes its first item (the root) current
    // when it gets the focus, which would leave the record for the table's end.
    syncTreeToRecord();

    // The objects the tree shows: deleted records and records without a code are not loaded.
    if (m_server)
        statusText(QStringLiteral("Ich habe ") + QString::number(m_loadedCount) + QStringLiteral(" Objekte geladen!"));
    CHKPBSAVE();
    if (owner) {
        if (ownerHadCursor)
            owner->setCursor(ownerCursor);
        else
            owner->unsetCursor();
    }
    m_busy = false;
    m_constructing = false;
    m_timerId = startTimer(1000);
}

WDTAOBJVERW::~WDTAOBJVERW()
{
    DESTROY();
    releaseServer();
}

std::optional<QString> WDTAOBJVERW::readSupportPathText() const
{
    // Whatever goes wrong while AutoCAD is asked leaves the window without a support path. The
    // bridge gives up at once when no AutoCAD is attached.
    std::optional<QString> path;
    core::ErrorHandlerScope scope([](const core::ErrorObject&) { return core::ErrorAnswer::Abort; });
    core::recoverySection([&] {
        if (supportPathReader().get()) {
            path = supportPathReader().get()();
        } else {
            const QVariant read = autocad::ACADGETPROPERTY(QStringLiteral("SUPPORTPATH"));
            if (read.typeId() == QMetaType::QString)
                path = read.toString();
        }
    });
    return path;
}

void WDTAOBJVERW::setCaptionFromProfile()
{
    QString name;
    if (m_server && m_server->USED()) {
        const QString file = m_server->FILENAME();
        maker::DBOBJPROF profiles;
        if (profiles.USED()) {
            // Profiles whose table name begins with the window's table name; the first one counts.
            const QString key = catalogue::CODEKEY(file);
            for (bool more = profiles.GOTOP(); more && !profiles.EOF_(); profiles.SKIP(1)) {
                if (catalogue::CODEKEY(trimmedText(profiles.FIELDGET(QStringLiteral("DATEI")))).startsWith(key)
                    && !key.isEmpty()) {
                    name = trimmedText(profiles.FIELDGET(QStringLiteral("PNAME")));
                    break;
                }
            }
            profiles.CLOSE();
        }
    }
    m_caption = kTitle + QStringLiteral(" [") + name + QLatin1Char(']');
    setWindowTitle(m_caption);
}

void WDTAOBJVERW::FOLLOWCURRENTPROFILE()
{
    const auto tableKey = [](const QString& path) {
        QString key = path.trimmed().toUpper();
        if (key.endsWith(QLatin1String(".DBF")))
            key.chop(4);
        return key;
    };
    const QString current = tableKey(maker::GetCurrentProfile(true));
    QList<QPointer<WDTAOBJVERW>> windows;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* window = qobject_cast<WDTAOBJVERW*>(w); window && !window->m_destroyed)
            windows << window;
    QPointer<QWidget> owner;
    bool maximised = false;
    for (const QPointer<WDTAOBJVERW>& window : std::as_const(windows)) {
        if (!window || !window->m_server || !window->m_server->USED())
            continue;
        if (tableKey(window->m_server->FULLPATH()) == current) {
            window->setCaptionFromProfile();
            if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
                frame->setWindowTitle(window->m_caption);
            continue;
        }
        // A window on another profile's table would edit a profile that is no longer current
        // under the name the planner just left.
        if (!window->SAVERECORD())
            continue;
        owner = window->OWNER();
        if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
            maximised = maximised || frame->isMaximized();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->ENDWINDOW();
    }
    if (!owner)
        return;
    auto* fresh = new WDTAOBJVERW(owner);
    fresh->setAttribute(Qt::WA_DeleteOnClose);
    fresh->SHOW();
    if (auto* frame = qobject_cast<QMdiSubWindow*>(fresh->parentWidget()); frame && maximised)
        frame->showMaximized();
}

void WDTAOBJVERW::buildPages()
{
    m_atabs.clear();
    showProgress(true);
    letEventsRun();
    const int steps = 33;
    int step = 0;
    auto advance = [&] { setProgress(++step * 100 / steps); };

    const QList<OBJVERWTAB>& tabs = OBJVERWTABS();
    for (int i = 0; i < tabs.size(); ++i) {
        const QString className = QString::fromLatin1(tabs.at(i).pageClass);
        OBJVERWPAGE* page = nullptr;
        if (ClassRegistry::instance().contains(className)) {
            QObject* made = createWindowClass(className, this, {0});
            page = qobject_cast<OBJVERWPAGE*>(made);
            if (!page)
                delete made;
        }
        // Every tab has its page once REGISTERCATALOGUEPAGES ran; an empty page keeps the tab
        // order intact should a build ever lack one.
        if (!page) {
            qWarning("catalogue window: no page class %s", qPrintable(className));
            page = new OBJVERWPAGE(this, 0);
        }
        m_atabs.append(page);
        advance();
    }
    m_tabs->SETIMAGELIST({core::ICOOVRED(), core::ICOOVGREEN()});
    for (int i = 0; i < tabs.size(); ++i) {
        m_tabs->APPENDTAB(QString::fromLatin1(tabs.at(i).nameSymbol), QString::fromUtf8(tabs.at(i).caption),
                          m_atabs.at(i), 2);
        advance();
    }
    for (int i = 0; i < tabs.size(); ++i) {
        m_tabs->SETTIPTEXT(QString::fromLatin1(tabs.at(i).nameSymbol), QString::fromUtf8(tabs.at(i).toolTip));
        advance();
    }
    showProgress(false);

    m_tabs->SELECTTAB(QStringLiteral("ART"));
    m_currentTab = 1;
    for (int i = 1; i < m_atabs.size(); ++i)
        if (m_atabs.at(i))
            m_atabs.at(i)->__UNLINK();
    LINKCURRENTTAB();
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int) { TABSELECT(); });
}

// ---- the main window's status bar ---------------------------------------------------------------

void WDTAOBJVERW::statusText(const QString& text) const
{
    if (QStatusBar* bar = shell::OSTATUSBAR())
        bar->showMessage(text);
    else if (auto* main = qobject_cast<QMainWindow*>(OWNER()))
        main->statusBar()->showMessage(text);
}

void WDTAOBJVERW::showProgress(bool on) const
{
    if (auto* sh = qobject_cast<shell::MYSHELLWINDOW*>(OWNER()))
        if (QProgressBar* bar = sh->SHELLPROGBAR())
            bar->setVisible(on);
}

void WDTAOBJVERW::setProgress(int percent) const
{
    if (auto* sh = qobject_cast<shell::MYSHELLWINDOW*>(OWNER()))
        if (QProgressBar* bar = sh->SHELLPROGBAR())
            bar->setValue(percent);
}

void WDTAOBJVERW::letEventsRun() const { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// ---- the tree -------------------------------------------------------------------------------------

int WDTAOBJVERW::SECTIONIMAGE(int section)
{
    if (section >= 1 && section <= 15)
        return section + 1;
    if (section == 20)
        return 17;
    if (section == 30)
        return 18;
    // From 40 on the images follow the sections; sections past the list (48 and up) get the
    // image of the sections without one of their own instead of none.
    if (section >= 40 && section - 21 <= 26)
        return section - 21;
    return 25;
}

QString WDTAOBJVERW::nameSymbolOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kNameRole).toString() : QString();
}

int WDTAOBJVERW::imageOf(const QTreeWidgetItem* item) { return item ? item->data(0, kImageRole).toInt() : 0; }

QTreeWidgetItem* WDTAOBJVERW::itemOf(const QString& nameSymbol) const
{
    return m_items.value(nameSymbol.trimmed().toUpper(), nullptr);
}

bool WDTAOBJVERW::SELECTITEM(const QString& nameSymbol)
{
    QTreeWidgetItem* item = itemOf(nameSymbol);
    if (!item || !m_tree)
        return false;
    m_tree->setCurrentItem(item);
    return true;
}

void WDTAOBJVERW::INITTREEVIEW()
{
    if (!m_tree)
        return;
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setIconSize(QSize(16, 16));
    m_treeImages = {core::ICOFS2(),      core::ICOPLANZV01(), core::ICOPLANZV02(),    core::ICOPLANZV03(),
                    core::ICOPLANZV04(), core::ICOPLANZV05(), core::ICOPLANZV06(),    core::ICOPLANZV07(),
                    core::ICOPLANZV08(), core::ICOPLANZV09(), core::ICOPLANZV10(),    core::ICOPLANZV11(),
                    core::ICOPLANZV12(), core::ICOPLANZV13(), core::ICOPLANZV14(),    core::ICOPLANZV15(),
                    core::ICOTESSA(),    core::ICOHAUS(),     core::ICOBAUM(),        core::ICOAUTO(),
                    core::ICOLEUCHTE(),  core::ICOMOEBEL(),   core::ICOMENSCH(),      core::ICOSCHLEPPKURVE(),
                    core::ICOWENDEANLAGE(), core::ICOPLANZVUDEF()};
}

void WDTAOBJVERW::INITDATA()
{
    if (!m_tree)
        return;
    m_building = true;
    auto addItem = [this](QTreeWidgetItem* parent, const QString& symbol, const QString& text, int image, bool bold) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, text);
        item->setData(0, kNameRole, symbol);
        item->setData(0, kImageRole, image);
        if (image >= 1 && image <= m_treeImages.size())
            item->setIcon(0, m_treeImages.at(image - 1));
        QFont font = item->font(0);
        font.setBold(bold);
        item->setFont(0, font);
        m_items.insert(symbol.toUpper(), item);
        return item;
    };

    // Slot 1: the last subgroup, 2: the last group, 3: the root.
    QString parentSlots[4];
    m_tree->clear();
    m_items.clear();
    m_loadedCount = 0;
    addItem(nullptr, kRootSymbol, QStringLiteral("Festsetzungen"), 1, true);
    parentSlots[3] = kRootSymbol;

    maker::MYSERVER* server = m_server;
    if (server && server->USED()) {
        server->SUSPENDNOTIFICATION();
        server->GOTOP();
        statusText(QStringLiteral("Ich lade die Objekte"));
        showProgress(true);
        const int n = server->RECCOUNT();
        int i = 0;
        server->TURBOEIN();
        server->GOTOP();
        UNLINKALLTABS();
        while (!server->EOF_()) {
            letEventsRun();
            // The events may have ended the window's table.
            if (!m_server || !server->USED())
                break;
            ++i;
            setProgress(n > 0 ? i * 100 / n : 100);
            const QString code = trimmedText(server->FIELDGET(f::CODE_NR));
            if (!code.isEmpty() && !server->DELETED()) {
                ++m_loadedCount;
                const catalogue::CODELEVEL level = catalogue::LEVELOF(code);
                const int levelNumber = level == catalogue::CODELEVEL::Group      ? 2
                                        : level == catalogue::CODELEVEL::Subgroup ? 1
                                                                                  : 0;
                const int image = SECTIONIMAGE(code.left(2).toInt());
                QTreeWidgetItem* parent = nullptr;
                for (int slot = levelNumber + 1; slot <= 3 && !parent; ++slot)
                    if (!parentSlots[slot].isEmpty())
                        parent = itemOf(parentSlots[slot]);
                const QString text = code + QLatin1Char(' ') + trimmedText(server->FIELDGET(f::TYPUS));
                // A code that is in the table twice keeps its first item for the look-up.
                const bool known = m_items.contains(code.toUpper());
                QTreeWidgetItem* previous = known ? m_items.value(code.toUpper()) : nullptr;
                addItem(parent, code, text, image, false);
                if (previous)
                    m_items.insert(code.toUpper(), previous);
                if (levelNumber == 2) {
                    parentSlots[2] = code;
                    parentSlots[1].clear();
                } else if (levelNumber == 1) {
                    parentSlots[1] = code;
                }
            }
            server->SKIP(1);
        }
        showProgress(false);
        if (m_server && server->USED()) {
            server->GOTOP();
            server->TURBOAUS();
            server->RESETNOTIFICATION();
        }
    }
    if (QTreeWidgetItem* root = itemOf(kRootSymbol))
        root->setExpanded(true);
    m_building = false;
    m_treeStale = false;
}

void WDTAOBJVERW::syncTreeToRecord()
{
    if (!m_tree || m_destroyed)
        return;
    QTreeWidgetItem* item = nullptr;
    if (m_server && m_server->USED() && !m_server->EOFORBOF())
        item = itemOf(trimmedText(m_server->FIELDGET(f::CODE_NR)));
    if (!item)
        item = itemOf(kRootSymbol);
    if (item) {
        // Marks the item without seeking: the table already stands on its record.
        const bool before = m_reselecting;
        m_reselecting = true;
        m_tree->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
        m_tree->scrollToItem(item);
        m_reselecting = before;
    }
    checkRecordButtons();
}

void WDTAOBJVERW::rebuildTree()
{
    if (!m_server || !m_server->USED()) {
        INITDATA();
        return;
    }
    const int recno = m_server->RECNO();
    INITDATA();
    // The page is attached before the move, so that it hears of the record it is to show.
    LINKCURRENTTAB();
    m_server->GOTO(recno);
    // A record that is gone (a new record the user did not keep) leaves the first one current.
    if (m_server->EOFORBOF() || m_server->DELETED()) {
        m_server->GOTOP();
        while (!m_server->EOF_() && m_server->DELETED())
            m_server->SKIP(1);
    }
    syncTreeToRecord();
}

void WDTAOBJVERW::showRecordInTree()
{
    if (m_treeStale)
        rebuildTree();
    else
        syncTreeToRecord();
}

void WDTAOBJVERW::TREEVIEWSELECTIONCHANGED(QTreeWidgetItem* newItem, QTreeWidgetItem* oldItem)
{
    if (m_building || m_reselecting || !newItem)
        return;
    Q_UNUSED(oldItem);
    if (!SAVERECORD()) {
        // Back to the item of the record the table still stands on. A mouse click goes on
        // selecting the clicked item after this signal, so the tree is set right once more when
        // the click is done.
        syncTreeToRecord();
        QTimer::singleShot(0, this, [this] { syncTreeToRecord(); });
        return;
    }
    const QString symbol = nameSymbolOf(newItem);
    if (m_server && m_server->USED()) {
        // The record of exactly this code; the root's symbol finds none and leaves the table at
        // its end.
        if (auto* dbo = qobject_cast<maker::DBOBJVERW*>(m_server.data()))
            dbo->SEEKCODE(symbol);
        else
            m_server->SEEK(maker::CATALOGUECODEKEY(symbol));
        checkRecordButtons();
        // A new record the user did not keep is gone from the table: the tree follows once the
        // selection is done.
        if (m_treeStale)
            QTimer::singleShot(0, this, [this] {
                if (m_treeStale)
                    rebuildTree();
            });
    } else {
        serverLost();
    }
}

void WDTAOBJVERW::serverLost()
{
    messageBox(nullptr, kTitle, kServerLost, mb::OK | mb::ICONINFORMATION);
    ENDWINDOW();
}

void WDTAOBJVERW::TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem* item)
{
    if (!item || nameSymbolOf(item) == kRootSymbol || !m_server || !m_server->USED())
        return;
    // The selection of the same item has just positioned the table.
    if (GROUPCODE(trimmedText(m_server->FIELDGET(f::CODE_NR))))
        return;
    if (auto* dbo = qobject_cast<maker::DBOBJVERW*>(m_server.data()))
        dbo->SEEKCODE(nameSymbolOf(item));
    else
        m_server->SEEK(maker::CATALOGUECODEKEY(nameSymbolOf(item)));
    PBDRAW();
}

void WDTAOBJVERW::PBTOPOBASE() { WRITETOTB(); }

void WDTAOBJVERW::WRITETOTB()
{
    // Asked every time and never kept: the dialog gets it and forgets it with itself.
    const QString password = core::GETTBPASSWORT();
    if (password.trimmed().isEmpty() || !m_server)
        return;
    maker::WDLGTBDA dialog(this, m_server->FULLPATH(), password);
    dialog.SHOW();
}

QString WDTAOBJVERW::drawCommand() const
{
    if (!m_server || !m_server->USED() || m_server->EOF_() || m_server->BOF())
        return {};
    return DRAWCOMMAND(trimmedText(m_server->FIELDGET(f::CODE_NR)), m_server->FIELDGET(f::FLAECHE));
}

void WDTAOBJVERW::PBDRAW()
{
    const QString command = drawCommand();
    if (command.isEmpty())
        return;
    // The bridge reports nothing itself (an AutoCAD that does not answer is given up silently);
    // an error raised around it ends the command with this warning.
    core::ErrorHandlerScope scope([](const core::ErrorObject&) { return core::ErrorAnswer::Abort; });
    core::recoverySection(
        [&] {
            autocad::ACADSETPROPERTY(QStringLiteral("VISIBLE"), true);
            autocad::ACADCMD(command);
            autocad::ACADSHOW();
        },
        [this](const core::ErrorObject& error) {
            warningBox(this, QStringLiteral("Festsetzung zeichnen"),
                       QStringLiteral("Beim Zeichnen der Festsetzung ist ein Fehler aufgetreten.\r\n(")
                           + error.description + QStringLiteral(")") + QStringLiteral("\r\n")
                           + QStringLiteral("Bitte überprüfen Sie, ob AutoCAD Map") + QStringLiteral("\r\n")
                           + QStringLiteral("noch eine Eingabe erwartet und ") + QStringLiteral("\r\n")
                           + QStringLiteral("starten Sie dann den Befehl erneut!"));
        });
}

void WDTAOBJVERW::READLINETYPES() { appendLineTypes(readSupportPathText()); }

void WDTAOBJVERW::appendLineTypes(const std::optional<QString>& supportPath)
{
    QStringList directories;
    bool metric = false;
    // Without a support path AutoCAD is not there to ask for its measurement either.
    if (supportPath) {
        directories = maker::STRARR(*supportPath, QStringLiteral(";"));
        directories.removeAll(QString());
        if (!directories.isEmpty()) {
            core::ErrorHandlerScope scope([](const core::ErrorObject&) { return core::ErrorAnswer::Abort; });
            core::recoverySection([&] {
                metric = autocad::ACADVAR(QStringLiteral("MEASUREMENT")).toString().trimmed() == QLatin1String("1");
            });
        }
    }
    m_lineTypes += lineTypeReader().get() ? lineTypeReader().get()(directories) : READLINETYPEFILES(directories, metric);
}

void WDTAOBJVERW::CHKOPFSSERV(const QString& symbol)
{
    const QString what = symbol.toUpper();
    if (what != QLatin1String("REFRESHLIST") && what != QLatin1String("RECORDCHANGE"))
        return;
    automation::DispatchPtr server;
    try {
        server = automation::getActiveObject(kCatalogueServer);
    } catch (const std::exception&) {
    }
    try {
        if (!server)
            server = automation::createObject(kCatalogueServer);
        if (!server)
            return;
        if (what == QLatin1String("REFRESHLIST"))
            server->invoke(QStringLiteral("REFRESHOBJLIST"));
        else
            server->invoke(QStringLiteral("NOTIFY"), {10});
    } catch (const std::exception& e) {
        // A catalogue server that is not there or fails does not concern the user's save.
        core::LOGGING(QStringLiteral("Katalogserver nicht erreichbar: ") + QString::fromLocal8Bit(e.what()));
    }
}

void WDTAOBJVERW::PBHELP()
{
    if (m_help && !m_help->SHOW(QStringLiteral("HELPINDEX")))
        m_help->HELPERROR();
}

// ---- the page protocol -------------------------------------------------------------------------------

void WDTAOBJVERW::NOTIFY(int code, const QString& description)
{
    Q_UNUSED(description);
    if (code == kNotifySibling)
        CHKPBSAVE();
    if (code == kNotifyRecordChange && m_server && m_server->USED()) {
        maker::MYSERVER* server = m_server;
        m_state = DERIVEPAGESTATE([server](const QString& field) { return server->FIELDGET(field); },
                                  server->EOF_() || server->BOF());
        // The object as it was read, for the boxes that name it once the record changed under
        // the window (the tree's mark may be on its way to another item then).
        m_shownObject = server->EOFORBOF() || server->DELETED()
                            ? QString()
                            : (trimmedText(server->FIELDGET(f::CODE_NR)) + QLatin1Char(' ')
                               + trimmedText(server->FIELDGET(f::TYPUS)))
                                  .trimmed();
    } else if (code == kNotifyRecordChange) {
        m_state = DERIVEPAGESTATE([](const QString&) { return QVariant(); }, true);
        m_shownObject.clear();
    }
    if (code == kNotifyRecordChange || code == kNotifySibling)
        checkRecordButtons();
}

void WDTAOBJVERW::checkRecordButtons()
{
    if (QWidget* draw = control(QStringLiteral("PBDRAW")))
        draw->setEnabled(!drawCommand().isEmpty());
    // Deleting needs a record the user picked in the tree: not the root, not nothing.
    if (QWidget* erase = control(QStringLiteral("PBLOESCHEN"))) {
        const QTreeWidgetItem* item = m_tree ? m_tree->currentItem() : nullptr;
        erase->setEnabled(item && nameSymbolOf(item) != kRootSymbol && m_server && m_server->USED()
                          && !m_server->EOF_() && !m_server->BOF());
    }
}

void WDTAOBJVERW::TABSELECT()
{
    if (m_constructing || !m_tabs || m_keepingTab)
        return;
    const int newTab = m_tabs->currentIndex() + 1;
    if (newTab < 1 || newTab > m_atabs.size() || newTab == m_currentTab)
        return;
    // A page keeps what was typed into it only while it is attached: an entry its field cannot
    // take is refused before the page is left.
    if (!CHECKNUMBERS(true)) {
        m_keepingTab = true;
        m_tabs->setCurrentIndex(m_currentTab - 1);
        m_keepingTab = false;
        return;
    }
    if (m_currentTab >= 1 && m_currentTab <= m_atabs.size() && m_atabs.at(m_currentTab - 1))
        m_atabs.at(m_currentTab - 1)->__UNLINK();
    if (OBJVERWPAGE* page = m_atabs.at(newTab - 1)) {
        page->USE(SERVER());
        page->NOTIFY(kNotifyRecordChange);
    }
    m_currentTab = newTab;
}

void WDTAOBJVERW::UNLINKALLTABS()
{
    for (const QPointer<OBJVERWPAGE>& page : m_atabs)
        if (page)
            page->__UNLINK();
}

void WDTAOBJVERW::LINKCURRENTTAB()
{
    if (m_currentTab >= 1 && m_currentTab <= m_atabs.size())
        if (OBJVERWPAGE* page = m_atabs.at(m_currentTab - 1))
            page->USE(SERVER());
}

void WDTAOBJVERW::SETIMAGE(const QString& nameSymbol, int image)
{
    if (m_tabs)
        m_tabs->SETTABIMAGE(nameSymbol, image);
}

void WDTAOBJVERW::CHKPBSAVE()
{
    if (m_server) {
        // An entry a number field did not take is a change the planner made all the same.
        m_changed = m_changed || m_server->CHANGED() || numberEntryPending();
        if (QWidget* save = control(QStringLiteral("PBSAVE")))
            save->setEnabled(m_changed);
    }
    CHKIMAGES();
}

void WDTAOBJVERW::CHKIMAGES()
{
    const QStringList symbols = m_tabs ? m_tabs->ANAMESYM() : QStringList();
    for (int i = 0; i < m_atabs.size(); ++i) {
        OBJVERWPAGE* page = m_atabs.at(i);
        if (!page)
            continue;
        page->NOTIFY(kNotifyCheckControls);
        if (i < symbols.size())
            SETIMAGE(symbols.at(i), page->ALLCONTROLSDISABLED() ? 1 : 2);
    }
}

void WDTAOBJVERW::timerEvent(QTimerEvent* event)
{
    // Every timer message re-checks the save button and the pages first.
    CHKPBSAVE();
    WDTAOBJVERW_VO::timerEvent(event);
}

// ---- record commands --------------------------------------------------------------------------------

bool WDTAOBJVERW::SAVERECORD() { return saveQuestion(NewRecord::Ask); }

bool WDTAOBJVERW::saveQuestion(NewRecord newRecord)
{
    // A record "Neu..." made and nobody saved since is left only with an answer: "Nein" takes it
    // out again, so that no empty record stays behind that the user never kept.
    const bool unsavedNew = m_newRecno && m_server && m_server->USED() && m_server->RECNO() == m_newRecno;
    if (!unsavedNew)
        m_newRecno = 0;
    const bool askForNew = unsavedNew && newRecord == NewRecord::Ask;
    if (!m_changed && !(m_server && m_server->CHANGED()) && !askForNew && !numberEntryPending())
        return true;
    const int answer = messageBox(this, kTitle, QStringLiteral("Soll ich die geänderten Daten speichern?"),
                                  mb::YESNOCANCEL | mb::ICONQUESTION);
    if (answer == id::CANCEL) {
        // The user stays on the record with the edits as they stand.
        return false;
    }
    bool result = true;
    if (answer == id::YES && m_server && m_server->USED()) {
        // A number its field cannot hold keeps the user on the record, the entry as typed.
        if (!CHECKNUMBERS())
            return false;
        m_server->FIELDPUT(f::USERMOD, true);
        // Edits the table did not take keep the user on the record with them; a record that
        // went elsewhere has nothing left to save, and the user goes on.
        const Saved saved = saveToTable();
        if (saved == Saved::Kept)
            return false;
        if (saved == Saved::Yes)
            treeShowsSaved();
        m_changed = false;
        m_newRecno = 0;
    } else {
        m_changed = false;
        // A new record whose removal was refused stays, and so does the user: the next "Nein"
        // tries again. Kept for a delete, it stays new: the delete's own question decides.
        if (askForNew && !dropNewRecord())
            return false;
        if (newRecord == NewRecord::Ask)
            m_newRecno = 0;
    }
    if (m_server && m_server->USED()) {
        // Drops what was not saved, so the table's buffer does not write it on leaving.
        m_server->REFRESH();
        // A record another workstation deleted leaves the tree once the command is done.
        if (!m_server->EOFORBOF() && m_server->DELETED())
            m_treeStale = true;
    } else {
        serverLost();
        result = false;
    }
    return result;
}

void WDTAOBJVERW::treeShowsSaved()
{
    const QString code = trimmedText(m_server->FIELDGET(f::CODE_NR));
    QTreeWidgetItem* item = code.isEmpty() ? nullptr : itemOf(code);
    if (!item) {
        // A code the tree does not know yet: it is built anew once the command is done.
        m_treeStale = true;
        return;
    }
    item->setText(0, code + QLatin1Char(' ') + trimmedText(m_server->FIELDGET(f::TYPUS)));
}

bool WDTAOBJVERW::dropNewRecord()
{
    const QString object = shownObject();
    // The edits go first, so that the table's buffer does not write them back on leaving.
    m_server->REFRESH();
    m_treeRebuild = false;
    m_treeStale = true;
    // Its own record lock: other workstations may be saving other records meanwhile. A record
    // another workstation took out already is what "Nein" asked for.
    return deleteRecord(kTitle, QStringLiteral("Ich konnte das neue Objekt ") + object + QStringLiteral(" nicht wieder entfernen!"),
                        true);
}

QString WDTAOBJVERW::shownObject() const
{
    if (!m_shownObject.isEmpty())
        return m_shownObject;
    return m_server ? trimmedText(m_server->FIELDGET(f::CODE_NR)) : QString();
}

bool WDTAOBJVERW::recordGone() const
{
    return m_server && m_server->REFUSED() && m_server->STATUS()->genCode() == maker::EG_RECORDGONE;
}

WDTAOBJVERW::Saved WDTAOBJVERW::saveToTable()
{
    const QString title = QStringLiteral("Änderungen speichern");
    const QString object = shownObject();
    const QString notSaved = QStringLiteral("Die Änderungen am Objekt ") + object + QStringLiteral(" wurden nicht gespeichert.");
    bool saved = false;
    const bool ran = core::TABLEACTION(this, title, notSaved, [&] { saved = m_server->SAVERECORD(); });
    if (saved)
        return Saved::Yes;
    if (ran && recordGone()) {
        // Nothing is written into the deleted record; the window shows what is stored.
        core::REFUSEDBOX(this, title, notSaved, *m_server);
        m_changed = false;
        m_newRecno = 0;
        m_server->REFRESH();
        m_treeStale = true;
        return Saved::Gone;
    }
    // Another workstation holds the record: the edits stay, and so does the user. An error the
    // handler let pass has been said by its box.
    if (ran && m_server->REFUSED())
        core::REFUSEDBOX(this, title, QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!"),
                         *m_server);
    m_changed = true;
    return Saved::Kept;
}

bool WDTAOBJVERW::deleteRecord(const QString& title, const QString& outcome, bool goneIsDone)
{
    bool deleted = false;
    const bool ran = core::TABLEACTION(this, title, outcome, [&] { deleted = m_server->DELETE(); });
    if (!deleted && ran && goneIsDone && recordGone())
        return true;
    if (!deleted && ran)
        core::REFUSEDBOX(this, title, outcome, *m_server);
    return deleted;
}

bool WDTAOBJVERW::QUERYCLOSE()
{
    if (!m_server || !m_server->USED())
        return true;
    if (!SAVERECORD())
        return false;
    UNLINKALLTABS();
    m_server->CLOSE();
    return true;
}

void WDTAOBJVERW::closeEvent(QCloseEvent* event)
{
    if (!QUERYCLOSE()) {
        event->ignore();
        return;
    }
    DESTROY();
    WDTAOBJVERW_VO::closeEvent(event);
}

void WDTAOBJVERW::PBABBRUCH() { ENDWINDOW(); }

void WDTAOBJVERW::DESTROY()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    m_copyValues.reset();
    m_supportPath.clear();
    m_lineTypes.clear();
    core::LOGGING(QStringLiteral("Objektverwaltung schliessen (") + m_caption + QLatin1Char(')'));
}

void WDTAOBJVERW::EDITCHANGE(const QString& field)
{
    if (field.compare(f::TYPUS, Qt::CaseInsensitive) == 0)
        m_treeRebuild = true;
}

void WDTAOBJVERW::PBSAVE()
{
    if (!m_server || !m_server->USED())
        return;
    if (!CHECKNUMBERS())
        return;
    m_busy = true;
    const int topo = m_state.NTOPO;
    UNLINKALLTABS();
    if (m_server->CHANGED())
        m_server->FIELDPUT(f::USERMOD, true);
    switch (saveToTable()) {
    case Saved::Kept:
        LINKCURRENTTAB();
        m_busy = false;
        return;
    case Saved::Gone:
        // The tree without the object, on the first record still in the catalogue.
        m_treeRebuild = false;
        rebuildTree();
        m_busy = false;
        return;
    case Saved::Yes:
        break;
    }
    m_changed = false;
    m_newRecno = 0;
    const QString code = trimmedText(m_server->FIELDGET(f::CODE_NR));
    if (m_treeRebuild) {
        m_state.NTOPO = kNoTopology;
        INITDATA();
        SELECTITEM(code);
        m_treeRebuild = false;
        CHKOPFSSERV(QStringLiteral("REFRESHLIST"));
    } else {
        CHKOPFSSERV(QStringLiteral("RECORDCHANGE"));
    }
    LINKCURRENTTAB();
    m_busy = false;
    m_state.NTOPO = topo;
}

OBJVERWPAGE* WDTAOBJVERW::attachedPage() const
{
    if (m_currentTab < 1 || m_currentTab > m_atabs.size())
        return nullptr;
    OBJVERWPAGE* page = m_atabs.at(m_currentTab - 1);
    return page && page->attached() ? page : nullptr;
}

QString WDTAOBJVERW::enteredNumber(const QString& field, QWidget** control) const
{
    // A number field of the table takes only numbers: a page's edit may show what its field did
    // not take. Text fields hold what was typed.
    QWidget* shown = nullptr;
    if (OBJVERWPAGE* page = attachedPage())
        shown = page->binder().controlOf(field);
    if (control)
        *control = shown;
    if (auto* edit = qobject_cast<QLineEdit*>(shown))
        return edit->text();
    return textOf(m_server->FIELDGET(field));
}

bool WDTAOBJVERW::numberEntryPending() const
{
    if (!m_server || !m_server->USED() || m_server->EOFORBOF())
        return false;
    for (const catalogue::NUMBERFIELD& nf : catalogue::NUMBERFIELDS())
        if (m_server->FIELDPOS(nf.field) > 0 && !sameValue(enteredNumber(nf.field), m_server->FIELDGET(nf.field)))
            return true;
    return false;
}

bool WDTAOBJVERW::CHECKNUMBERS(bool attachedPageOnly)
{
    if (!m_server || !m_server->USED() || m_server->EOFORBOF())
        return true;
    // The page in front first: its fields are what the planner looks at.
    return checkNumbers(true) && (attachedPageOnly || checkNumbers(false));
}

bool WDTAOBJVERW::checkNumbers(bool onAttachedPage)
{
    const xbase::Structure structure = m_server->DBSTRUCT();
    for (const catalogue::NUMBERFIELD& nf : catalogue::NUMBERFIELDS()) {
        const int pos = m_server->FIELDPOS(nf.field);
        if (pos <= 0 || pos > structure.size())
            continue;
        QWidget* control = nullptr;
        const QString entered = enteredNumber(nf.field, &control);
        if (onAttachedPage != (control != nullptr))
            continue;
        // What the table holds already is not the planner's entry; an older record's oddity
        // does not stop a save of something else.
        if (sameValue(entered, m_server->TURBOGET(nf.field)))
            continue;
        const xbase::FieldDef& def = structure.at(pos - 1);
        const std::optional<QString> kept = catalogue::READNUMBER(entered, nf.kind, def.len);
        if (!kept) {
            refuseNumber(nf, entered, control);
            return false;
        }
        const QVariant buffer = m_server->FIELDGET(nf.field);
        if (def.type == 'N' || def.type == 'F') {
            if (!sameValue(*kept, buffer))
                m_server->FIELDPUT(nf.field, kept->toDouble());
        } else if (rightTrimmed(textOf(buffer)) != *kept) {
            m_server->FIELDPUT(nf.field, *kept);
        }
    }
    return true;
}

void WDTAOBJVERW::refuseNumber(const catalogue::NUMBERFIELD& nf, const QString& entered, QWidget* control)
{
    // The field is named as the page the planner typed on shows it, else as its first page does.
    const QString attachedTab = m_tabs ? m_tabs->ANAMESYM().value(m_currentTab - 1) : QString();
    catalogue::NUMBERPLACE place = nf.places.value(0);
    for (const catalogue::NUMBERPLACE& p : nf.places)
        if (control && p.tab == attachedTab)
            place = p;
    QString page;
    for (const OBJVERWTAB& tab : OBJVERWTABS())
        if (place.tab == QLatin1String(tab.nameSymbol))
            page = QString::fromUtf8(tab.caption);
    const int width = m_server->DBSTRUCT().value(m_server->FIELDPOS(nf.field) - 1).len;
    QString where = QStringLiteral("Das Feld \"") + (place.label.isEmpty() ? nf.field : place.label) + QLatin1Char('"');
    if (!nf.version.isEmpty())
        where += QStringLiteral(" (") + nf.version + QLatin1Char(')');
    if (!page.isEmpty())
        where += QStringLiteral(" auf der Seite \"") + page + QLatin1Char('"');
    warningBox(this, kTitle,
               where + QStringLiteral(" kann \"") + entered.trimmed() + QStringLiteral("\" nicht aufnehmen.\r\n")
                   + QStringLiteral("Bitte geben Sie ") + catalogue::NUMBERHINT(nf.kind, width) + QLatin1Char('.'));
    // The planner is taken to the field, on its page.
    if (!control && !place.tab.isEmpty() && m_tabs && !m_keepingTab) {
        const int index = m_tabs->ANAMESYM().indexOf(place.tab);
        if (index >= 0 && index + 1 != m_currentTab)
            m_tabs->setCurrentIndex(index);
        if (OBJVERWPAGE* p = attachedPage()) {
            control = p->binder().controlOf(nf.field);
            if (!control)
                control = p->control(nf.field == f::S_WIN ? QStringLiteral("CMBWINKEL") : nf.field);
        }
    }
    if (control) {
        control->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->selectAll();
    }
}

void WDTAOBJVERW::stepTo(bool forward)
{
    if (!SAVERECORD() || !m_server || !m_server->USED())
        return;
    if (forward) {
        m_server->SKIP(1);
        if (m_server->EOF_())
            m_server->GOTOP();
    } else {
        m_server->SKIP(-1);
        if (m_server->BOF())
            m_server->GOBOTTOM();
    }
    showRecordInTree();
}

void WDTAOBJVERW::PBVOR() { stepTo(true); }

void WDTAOBJVERW::PBZURUECK() { stepTo(false); }

void WDTAOBJVERW::selectFirstTab()
{
    if (!m_tabs)
        return;
    // Selecting the tab runs TABSELECT, which attaches the page and notifies it.
    if (m_tabs->currentIndex() != 0)
        m_tabs->SELECTTAB(QStringLiteral("ART"));
    else if (!m_atabs.isEmpty() && m_atabs.first())
        m_atabs.first()->NOTIFY(kNotifyRecordChange);
    m_currentTab = 1;
}

void WDTAOBJVERW::PBNEU()
{
    // The values a copy took serve this one command, whatever becomes of it.
    std::optional<QVariantList> copyValues = std::exchange(m_copyValues, std::nullopt);
    if (!SAVERECORD() || !m_server || !m_server->USED())
        return;
    const int before = m_server->RECNO();
    const QString title = QStringLiteral("Neues Orbiplan Tessaron Zelvi - Objekt");
    maker::WDLGEINGABE input(this, QStringLiteral("Bitte neue Schlüsselnummer eingeben"), false);
    // "Abbrechen" ends the command; there is no key to find fault with.
    if (input.SHOW() != 1) {
        showRecordInTree();
        return;
    }
    // The key is stored trimmed: " 01234" beside "01234" would be two records of one object.
    const QString key = input.EINGABE().trimmed();
    if (!fiveDigitKey(key)) {
        warningBox(this, title, QStringLiteral("Sie müssen eine gültige Schlüsselnummer eingeben"));
    } else {
        // The object comes whole or not at all: a record appended but not filled and saved goes
        // again. Whatever ends the command, the window stays on a record it shows.
        const QString outcome = QStringLiteral("Ich konnte das Objekt ") + key + QStringLiteral(" nicht anlegen!");
        bool duplicate = false;
        int appended = 0;
        bool saved = false;
        const bool ran = core::TABLEACTION(this, title, outcome, [&] {
            m_server->SEEK(maker::CATALOGUECODEKEY(key));
            duplicate = !m_server->EOF_()
                        && maker::CATALOGUECODEKEY(trimmedText(m_server->FIELDGET(f::CODE_NR)))
                               == maker::CATALOGUECODEKEY(key);
            if (duplicate || !m_server->APPEND())
                return;
            appended = m_server->RECNO();
            m_server->FIELDPUT(f::CODE_NR, key);
            if (copyValues && copyValues->size() == m_server->FCOUNT()) {
                for (int i = 1; i <= copyValues->size(); ++i)
                    if (m_server->FIELDNAME(i).compare(f::CODE_NR, Qt::CaseInsensitive) != 0)
                        m_server->FIELDPUT(i, copyValues->at(i - 1));
            } else {
                for (const auto& [name, value] : catalogue::NEWRECORDVALUES())
                    if (m_server->FIELDPOS(name) > 0)
                        m_server->FIELDPUT(name, value);
            }
            saved = m_server->SAVERECORD();
        });
        if (duplicate) {
            // The window now stands on the record of that key, and the tree marks it.
            warningBox(this, title, QStringLiteral("Ein Objekt mit dieser Schlüsselnummer ist bereits vorhanden!"));
        } else if (saved) {
            m_treeRebuild = true;
            m_server->GOTO(m_server->RECNO());
            m_newRecno = m_server->RECNO();
            // The tree shows the new record at once, so that it marks what the form shows.
            m_treeStale = true;
        } else {
            // An append the table let fail (another workstation appending) has been said by
            // nobody yet; an error that ended the work has been said by the handler.
            if (ran)
                core::REFUSEDBOX(this, title, outcome, *m_server);
            if (appended && m_server->RECNO() == appended) {
                // Its unsaved values go before the record does, so that no move writes them.
                m_server->REFRESH();
                deleteRecord(title, QStringLiteral("Ich konnte den angefangenen Datensatz des Objekts ") + key
                                        + QStringLiteral(" nicht wieder entfernen!"));
            }
            m_server->GOTO(before);
        }
    }
    showRecordInTree();
    selectFirstTab();
    if (m_newRecno)
        if (QWidget* typus = control(QStringLiteral("TYPUS")))
            typus->setFocus();
}

void WDTAOBJVERW::PBCOPY()
{
    if (!m_server || !m_server->USED())
        return;
    // At the end of the table there is no record to copy: a plain new record.
    if (m_server->EOF_() || m_server->BOF()) {
        PBNEU();
        return;
    }
    QVariantList values;
    for (int i = 1; i <= m_server->FCOUNT(); ++i)
        values << m_server->FIELDGET(i);
    m_copyValues = values;
    PBNEU();
}

void WDTAOBJVERW::PBLOESCHEN()
{
    // Not offered on the root or without a selected record (the button is disabled then).
    if (QWidget* erase = control(QStringLiteral("PBLOESCHEN")); erase && !erase->isEnabled())
        return;
    // A new object nobody saved yet is asked about by the delete's question: "Nein" to the save
    // question drops only its edits, and the planner then decides whether it goes.
    if (!saveQuestion(NewRecord::Keep) || !m_server || !m_server->USED() || m_server->EOF_() || m_server->BOF())
        return;
    // A record whose save just said that another workstation deleted it is not asked about.
    if (m_server->DELETED()) {
        rebuildTree();
        return;
    }
    const QString title = QStringLiteral("Orbiplan Tessaron Zelvi Objekt löschen");
    const QString code = trimmedText(m_server->FIELDGET(f::CODE_NR));
    const QString designation = trimmedText(m_server->FIELDGET(f::TYPUS));
    const int answer = messageBox(
        this, title,
        QStringLiteral("Wollen Sie das Objekt \r\n") + code + QStringLiteral("\r\n") + designation
            + QStringLiteral("\r\nwirklich löschen?\r\nDas Löschen kann nicht rückgängig gemacht werden und hat "
                             "\r\nunter Umständen Auswirkungen auf bestehende Zeichnungen!"),
        mb::YESNO | mb::ICONSTOP | mb::DEFBUTTON2);
    if (answer != id::YES) {
        // A new object kept here is the planner's choice: it is no longer one that nobody kept,
        // which a later move would ask about and take out again at "Nein".
        m_newRecno = 0;
        return;
    }
    // Under the record's own lock, so that other workstations may go on saving other objects:
    // the record is blanked and marked deleted, so that it leaves the tree and the order whether
    // or not deleted records are hidden. Refused, the object and its item stay.
    if (!deleteRecord(title, QStringLiteral("Ich konnte das Objekt ") + (code + QLatin1Char(' ') + designation).trimmed()
                                 + QStringLiteral(" nicht löschen!"))) {
        if (!recordGone()) {
            syncTreeToRecord();
            return;
        }
        // Deleted at another workstation meanwhile (the box said so): the tree follows.
        m_server->REFRESH();
    } else {
        CHKOPFSSERV(QStringLiteral("REFRESHLIST"));
    }
    m_newRecno = 0;
    // The first record still in the catalogue: the blanked one sorts first when deleted records
    // are shown, and must not become the record the user edits.
    m_server->GOTOP();
    while (!m_server->EOF_() && m_server->DELETED())
        m_server->SKIP(1);
    rebuildTree();
}

void WDTAOBJVERW::search(const QStringList& fields)
{
    if (!m_server || !m_server->USED())
        return;
    const int before = m_server->RECNO();
    if (!SAVERECORD())
        return;
    m_server->SUSPENDNOTIFICATION();
    maker::WDLGAUSWAHL dialog(this, QStringLiteral("Suche Orbiplan Tessaron Zelvi Objekt"), SERVER(), fields);
    dialog.SHOW();
    m_server->RESETNOTIFICATION();
    if (!m_server->USED())
        return;
    m_server->GOTO(dialog.NRECNO() == 0 ? before : dialog.NRECNO());
    showRecordInTree();
}

void WDTAOBJVERW::PBSUCHEN() { search({f::CODE_NR, f::TYPUS}); }

void WDTAOBJVERW::PBSUCHENAME() { search({f::TYPUS, f::CODE_NR}); }

// ---- registration ----------------------------------------------------------------------------------

namespace {

// A page class built as the window builds its pages: owner and control id.
template <class Page>
void registerPage(ClassRegistry& registry, const char* name)
{
    registry.registerClass(QString::fromLatin1(name), [](QWidget* owner, const QVariantList& args) -> QObject* {
        return new Page(owner, args.value(0).toInt());
    });
}

} // namespace

void REGISTERCATALOGUEPAGES()
{
    ClassRegistry& registry = ClassRegistry::instance();
    // One registration per line, in tab order.
    registry.registerClass(QStringLiteral("WDTAOBJVERWART"), [](QWidget* owner, const QVariantList& args) -> QObject* {
        return new WDTAOBJVERWART(owner, args.value(0).toInt());
    });
    registry.registerClass(QStringLiteral("WDTAOBJVERWDARSTELLUNG"),
                           [](QWidget* owner, const QVariantList& args) -> QObject* {
                               return new WDTAOBJVERWDARSTELLUNG(owner, args.value(0).toInt());
                           });
    // The representation pages, their angle combo box and the line page's pictures.
    REGISTERWINKELCOMBO();
    REGISTERLINEPAGEPICTURES();
    registerPage<WDTAOBJVERWDARSTELLUNGLIN>(registry, "WDTAOBJVERWDARSTELLUNGLIN");
    registerPage<WDTAOBJVERWSCHRAFF>(registry, "WDTAOBJVERWSCHRAFF");
    registerPage<WDTAOBJVERWRS>(registry, "WDTAOBJVERWRS");
    registerPage<WDTAOBJVERWVP>(registry, "WDTAOBJVERWVP");
    registerPage<WDTAOBJVERWDARSTELLUNGBS>(registry, "WDTAOBJVERWDARSTELLUNGBS");
    registerPage<WDTAOBJVERWDARSTRSPOLY>(registry, "WDTAOBJVERWDARSTRSPOLY");
    registerPage<WDTAOBJVERWSYMBOLE>(registry, "WDTAOBJVERWSYMBOLE");
    registerPage<WDTAOBJVERWLAYER>(registry, "WDTAOBJVERWLAYER");
    registerPage<WDTAOBJVERWINFO>(registry, "WDTAOBJVERWINFO");
    // The block chooser the pages open by its class name.
    REGISTERBLOCKCHOOSER();
}

void REGISTERCATALOGUEWINDOW()
{
    REGISTERCATALOGUEPAGES();
    ClassRegistry::instance().registerClass(QStringLiteral("WDTAOBJVERW"), [](QWidget* owner, const QVariantList&) -> QObject* {
        return new WDTAOBJVERW(owner);
    });
}

} // namespace orbi::catalogue_pages
