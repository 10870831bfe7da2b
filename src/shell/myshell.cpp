#include "shell/myshell.h"

#include "shell/activexsystem.h"
#include "shell/chkforupdate.h"
#include "shell/desktop.h"
#include "shell/gesetze.h"
#include "shell/installtexts.h"
#include "shell/myftp.h"
#include "shell/standardmenus.h"
#include "shell/wdtainfo.h"

#include "autocad/acadenhanced.h"
#include "autocad/fundde_ole.h"
#include "core/Reorganisation.h"
#include "core/fun_Allgemein.h"
#include "core/fun_ChkDB.h"
#include "core/pm_DB_VO.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "core/services.h"
#include "maker/inifilespec.h"
#include "maker/myserver.h"
#include "maker/registry_functions.h"
#include "maker/startextern.h"
#include "maker_ui/wdlgextras.h"
#include "platform/automation/dispatch.h"
#include "platform/text/cp1252.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/latebinding.h"
#include "platform/ui/uiservice.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <optional>

Q_LOGGING_CATEGORY(lcMenuCommand, "orbi.shell.menucommand", QtInfoMsg)

namespace orbi::shell {

using namespace orbi::ui;

namespace {

const QString kCU = QStringLiteral("CU");
const QString kFensterKey = core::kRegistryKey + QStringLiteral("\\Fenster");
const QString kObjektverwaltungKey = core::kRegistryKey + QStringLiteral("\\Objektverwaltung");

const QString kProjekteKey = core::kRegistryKey + QStringLiteral("\\Projekte");
constexpr int kRecentCount = 5;
constexpr int kFirstRecentId = 2; // slot k has the id 1 + k

// A name as the project table compares it: trimmed, in upper case by the table's own rule (ß stays).
QString upperName(const QString& name)
{
    return text::fromCp1252(core::PROJECTNAMEKEY(name.trimmed()));
}

// Closes a window as the close message does: an MDI child through its frame.
bool closeWindow(QWidget* window)
{
    if (!window)
        return true;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        return frame->close();
    return window->close();
}

void focusWindow(QWidget* window)
{
    if (!window)
        return;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        if (QMdiArea* area = frame->mdiArea())
            area->setActiveSubWindow(frame);
    } else {
        window->raise();
        window->activateWindow();
    }
    window->setFocus(Qt::OtherFocusReason);
}

// The "Systemmeldung" texts of the AutoCAD steps of the shut-down.
QString acadFailureText(const QString& description)
{
    return QStringLiteral("AutoCAD Map reagiert nicht auf Befehle!\r\n(") + description + QStringLiteral(")")
           + QStringLiteral("\r\n") + QStringLiteral("Bitte überprüfen Sie, ob AutoCAD Map") + QStringLiteral("\r\n")
           + QStringLiteral("noch eine Eingabe erwartet") + QStringLiteral("\r\n")
           + QStringLiteral("und drücken Sie dann 'OK'");
}

// The shut-down's handler for its AutoCAD steps: leaves the steps at once.
core::ErrorAnswer ENDERROR(const core::ErrorObject& error) { core::breakOut(error); }

// One call on the attached AutoCAD under the bridge's retry rule that, unlike the bridge's own
// calls, does not give up in silence: when AutoCAD never answered, the error goes to the handler
// in force. Nothing attached means nothing to do.
void acadStep(const QString& member, const std::function<void(automation::Dispatch& acad)>& body)
{
    const automation::DispatchPtr acad = autocad::OACAD;
    if (!acad)
        return;
    QString lastError;
    std::optional<QVariant> result;
    {
        autocad::RetryWindow window;
        result = window.run([&]() -> QVariant {
            try {
                body(*acad);
            } catch (const automation::Error& e) {
                lastError = e.description();
                throw;
            }
            return true;
        });
    }
    if (result)
        return;
    core::ErrorObject e;
    e.subSystem = core::kSubsystemAutoCAD;
    e.operation = member;
    e.description = lastError.isEmpty() ? QStringLiteral("AutoCAD antwortet nicht") : lastError;
    core::raiseError(e);
    core::breakOut(e);
}

} // namespace

quintptr WINDOWHANDLE(const QWidget* window) { return reinterpret_cast<quintptr>(window); }

QWidget* WINDOWFROMHANDLE(quintptr handle)
{
    if (handle == 0)
        return nullptr;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* w : widgets)
        if (WINDOWHANDLE(w) == handle)
            return w;
    return nullptr;
}

// ---- construction -------------------------------------------------------------------------------

MYSHELLWINDOW::MYSHELLWINDOW(QObject* owner) : STANDARDSHELLWINDOW(owner)
{
    setObjectName(QStringLiteral("MYSHELLWINDOW"));
    SETMENU(new EMPTYSHELLMENU(this));

    QStatusBar* bar = statusBar();
    m_permanentText = new QLabel(bar);
    m_permanentText->setObjectName(QStringLiteral("STATUSTEXT"));
    // The text takes the room the items leave: in a narrow window it is cut before they give way.
    m_permanentText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_permanentText, 1);

    auto* progress = new QProgressBar(bar);
    progress->setObjectName(QStringLiteral("SHELLPROGBAR"));
    progress->setRange(0, 100);
    progress->setFixedSize(150, 18);
    progress->setTextVisible(false);
    bar->insertPermanentWidget(1, progress);
    progress->hide();
    m_progBar = progress;
}

MYSHELLWINDOW::~MYSHELLWINDOW() = default;

EMPTYSHELLMENU* MYSHELLWINDOW::shellMenu() const { return qobject_cast<EMPTYSHELLMENU*>(MENU()); }

// ---- status bar ---------------------------------------------------------------------------------

void MYSHELLWINDOW::setSHELLPROGBAR(QProgressBar* bar) { m_progBar = bar; }

void MYSHELLWINDOW::setPermanentStatusText(const QString& text) { m_permanentText->setText(text); }

QString MYSHELLWINDOW::permanentStatusText() const { return m_permanentText->text(); }

QLabel* MYSHELLWINDOW::statusItem(const QString& name) const
{
    return statusBar()->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
}

namespace {
// An item of the status line is as wide as it was set where the line has room; in a window too
// narrow for the items it gives way, first down to its text, then further (its text cut, the
// tooltip whole), instead of being drawn over its neighbours.
class StatusItem : public QLabel {
public:
    using QLabel::QLabel;
    void setWidth(int width)
    {
        m_width = width;
        setMaximumWidth(width);
        updateGeometry();
    }
    QSize sizeHint() const override { return {m_width, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override
    {
        const QSize text = QLabel::minimumSizeHint();
        return {std::min(m_width, text.width()), text.height()};
    }

private:
    int m_width = 0;
};
} // namespace

QLabel* MYSHELLWINDOW::addStatusItem(const QString& name, int width, const QString& text)
{
    QLabel* item = statusItem(name);
    if (!item) {
        item = new StatusItem(statusBar());
        item->setObjectName(name);
        item->setFrameShape(QFrame::StyledPanel);
        item->setFrameShadow(QFrame::Sunken);
        // After the permanent text, the progress bar and the items before it; before the clock.
        int before = 0;
        for (QObject* o : statusBar()->children())
            if (auto* l = qobject_cast<QLabel*>(o); l && l != m_permanentText && l != clock())
                ++before;
        statusBar()->insertPermanentWidget(1 + before, item);
    }
    if (auto* own = dynamic_cast<StatusItem*>(item))
        own->setWidth(width);
    else
        item->setFixedWidth(width);
    item->setText(text);
    item->setToolTip(text);
    return item;
}

void MYSHELLWINDOW::showLockWait(const QString& fileName, std::chrono::milliseconds waited, bool ended)
{
    const auto& status = core::services()->statusText;
    if (ended) {
        if (status)
            status(QString());
        for (const QPointer<QWidget>& item : std::as_const(m_gaveWayToWait))
            if (item)
                item->show();
        m_gaveWayToWait.clear();
        return;
    }
    QStatusBar* bar = statusBar();
    if (m_gaveWayToWait.isEmpty()) {
        // The items keep their places (the layout runs with the events again); the text is drawn
        // up to the first item that is still shown.
        for (QWidget* item : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const bool gives = item == m_progBar || (qobject_cast<QLabel*>(item) && item != m_permanentText && item != clock());
            if (gives && item->isVisible()) {
                item->hide();
                m_gaveWayToWait << item;
            }
        }
    }
    // The line draws a text from 6 pixels in up to the first item still shown (the clock, or the
    // size grip), in its own font.
    int right = bar->width() - 12;
    for (QWidget* item : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (item != m_permanentText && item->isVisible())
            right = std::min(right, item->x());
    const QFontMetrics metrics(bar->font());
    const int room = right - 8;
    const QString text =
        core::LOCKWAITTEXT(fileName, waited, [&](const QString& t) { return metrics.horizontalAdvance(t) <= room; });
    // The way of every status text (whoever follows the line hears of it).
    if (status)
        status(text);
}

// ---- open-project bookkeeping -------------------------------------------------------------------

QString MYSHELLWINDOW::PROJECTKEY(const QString& name)
{
    QString key = core::STRNOUMLAUT(name);
    key.replace(QLatin1Char(' '), QLatin1Char('_'));
    return key.toUpper();
}

qulonglong MYSHELLWINDOW::NPROJEKTLADEN() const { return WINDOWHANDLE(m_chooser.data()); }

void MYSHELLWINDOW::setNPROJEKTLADEN(qulonglong handle) { m_chooser = WINDOWFROMHANDLE(quintptr(handle)); }

void MYSHELLWINDOW::ADDPROJEKT(const QString& name, QWidget* window) { m_openProjects.append({name, window}); }

int MYSHELLWINDOW::REMOVEPROJEKT(const QString& name)
{
    for (int i = 0; i < m_openProjects.size(); ++i) {
        if (m_openProjects.at(i).name == name) {
            m_openProjects.removeAt(i);
            break;
        }
    }
    return int(m_openProjects.size());
}

bool MYSHELLWINDOW::ISOPENPROJEKT(const QString& name) const
{
    for (const OpenProject& p : m_openProjects)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Service<MYSHELLWINDOW::ProjectWindowHook>& MYSHELLWINDOW::projectWindowHook()
{
    static Service<ProjectWindowHook> slot;
    return slot;
}

QString MYSHELLWINDOW::projectKeyOf(const QWidget* window) const
{
    if (!window)
        return {};
    for (auto it = m_registered.constBegin(); it != m_registered.constEnd(); ++it)
        if (it->data() == window)
            return it.key();
    return {};
}

void MYSHELLWINDOW::REGISTERPROJECT(QWidget* window)
{
    if (!window)
        return;
    if (!projectKeyOf(window).isEmpty())
        UNREGISTERPROJECT(window);
    // A key held by another open window is not taken over: two projects whose names fold alike
    // stay apart, so a request for one never reaches the other.
    const QString base = PROJECTKEY(window->windowTitle());
    QString key = base;
    for (int n = 2;; ++n) {
        const auto it = m_registered.constFind(key);
        if (it == m_registered.constEnd() || it->isNull())
            break;
        key = base + QLatin1Char('_') + QString::number(n);
    }
    m_registered.insert(key, window);
    if (const ProjectWindowHook& hook = projectWindowHook().get())
        hook(window, key, true);
}

void MYSHELLWINDOW::UNREGISTERPROJECT(QWidget* window)
{
    if (!window)
        return;
    // By the window itself: its caption may have changed since it registered.
    for (auto it = m_registered.begin(); it != m_registered.end();) {
        if (it->data() == window) {
            const QString key = it.key();
            it = m_registered.erase(it);
            if (const ProjectWindowHook& hook = projectWindowHook().get())
                hook(window, key, false);
        } else if (it->isNull()) {
            it = m_registered.erase(it);
        } else {
            ++it;
        }
    }
}

void MYSHELLWINDOW::setAKTIVESPROJEKT(const QString& name)
{
    QString folded = core::STRNOUMLAUT(name);
    folded.replace(QLatin1Char(' '), QLatin1Char('_'));
    m_activeProject = folded;
}

void MYSHELLWINDOW::setACTIVEDOCUMENTNAME(const QString& name) { m_activeDocumentName = name.toUpper(); }

QObject* MYSHELLWINDOW::ACTIVEDOCUMENT() const
{
    if (m_activeDocumentName.isEmpty())
        return nullptr;
    // The window that announced this name itself, when it is still registered.
    if (m_announced && m_announcedName == m_activeDocumentName && !projectKeyOf(m_announced).isEmpty())
        return m_announced.data();
    // Else the window of exactly that name, then the one under the name's key.
    for (auto it = m_registered.constBegin(); it != m_registered.constEnd(); ++it)
        if (*it && (*it)->windowTitle().trimmed().toUpper() == m_activeDocumentName)
            return it->data();
    return m_registered.value(PROJECTKEY(m_activeDocumentName)).data();
}

void MYSHELLWINDOW::ANNOUNCEPROJECT(QWidget* window, const QString& name)
{
    setAKTIVESPROJEKT(name);
    setACTIVEDOCUMENTNAME(name);
    m_announced = window;
    m_announcedName = m_activeDocumentName;
}

void MYSHELLWINDOW::PROJECTWINDOWDESTROYED(QWidget* window)
{
    if (!window)
        return;
    const bool wasActive = ACTIVEDOCUMENT() == window;
    UNREGISTERPROJECT(window);
    if (m_announced == window)
        m_announced = nullptr;
    // Another project window that is the active document stays so.
    if (wasActive || ACTIVEDOCUMENT() == nullptr)
        setACTIVEDOCUMENTNAME(QString());
    // The project window that is shown active now announces itself.
    if (QMdiArea* area = mdiArea()) {
        QMdiSubWindow* sub = area->activeSubWindow();
        QWidget* shown = sub ? sub->widget() : nullptr;
        if (shown && shown != window && !projectKeyOf(shown).isEmpty() && hasMethod(shown, u"ANNOUNCE"))
            invokeMethod(shown, u"ANNOUNCE");
    }
}

void MYSHELLWINDOW::RENAMEPROJEKT(QWidget* window, const QString& oldName, const QString& newName)
{
    const QString name = newName.trimmed();
    const bool wasActive = window && ACTIVEDOCUMENT() == window;
    for (OpenProject& p : m_openProjects)
        if (p.window == window)
            p.name = name;
    if (window && !projectKeyOf(window).isEmpty()) {
        UNREGISTERPROJECT(window);
        REGISTERPROJECT(window);
    }
    if (wasActive)
        ANNOUNCEPROJECT(window, name);
    // The recent list names the project as it was opened; an entry of the old name (in any
    // letter case) now gets the new one.
    QStringList recent = RECENTPROJECTS();
    const QByteArray oldKey = core::PROJECTNAMEKEY(oldName.trimmed());
    bool changed = false;
    for (QString& entry : recent) {
        if (!entry.trimmed().isEmpty() && core::PROJECTNAMEKEY(entry.trimmed()) == oldKey) {
            entry = name;
            changed = true;
        }
    }
    if (changed) {
        WRITERECENTPROJECTS(recent);
        refreshRecentItems();
    }
    m_projectChanged = true;
}

// ---- dispatch -----------------------------------------------------------------------------------

void MYSHELLWINDOW::MENUCOMMAND(const QString& eventName)
{
    qCDebug(lcMenuCommand) << eventName;
    dispatchEvent(this, eventName);
}

QWidget* MYSHELLWINDOW::openWindowClass(const QString& className)
{
    QObject* instance = createWindowClass(className, this);
    auto* window = qobject_cast<QWidget*>(instance);
    if (!window) {
        delete instance;
        return nullptr;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

namespace {
void showWindow(QWidget* window)
{
    if (!window)
        return;
    if (hasMethod(window, u"SHOW"))
        invokeMethod(window, u"SHOW");
    else
        window->show();
}
} // namespace

void MYSHELLWINDOW::setAcadItemEnabled(bool on)
{
    if (EMPTYSHELLMENU* menu = shellMenu()) {
        const int id = menu->idOfEvent(QStringLiteral("AUTOCADANZEIGEN"));
        on ? menu->ENABLEITEM(id) : menu->DISABLEITEM(id);
    }
}

// ---- project commands ---------------------------------------------------------------------------

void MYSHELLWINDOW::DATEIPROJEKTEXPLORER()
{
    if (QWidget* chooser = m_chooser) {
        focusWindow(chooser);
        return;
    }
    QWidget* explorer = openWindowClass(QStringLiteral("PROJEKTEXPLORER"));
    if (!explorer)
        return;
    m_chooser = explorer;
    showWindow(explorer);
}

void MYSHELLWINDOW::DATEIPROJEKTOEFFNEN()
{
    if (QWidget* chooser = m_chooser) {
        focusWindow(chooser);
        return;
    }
    // The dialog keeps its own handle in NPROJEKTLADEN while it is open.
    showWindow(openWindowClass(QStringLiteral("WDLGPROJEKTLADEN")));
}

void MYSHELLWINDOW::DATEIPROJEKTNEU()
{
    QWidget* wizard = openWindowClass(QStringLiteral("WDTAPROJEKTNEU"));
    if (!wizard)
        return;
    wizard->setWindowTitle(QStringLiteral("Orbiplan Tessaron Zelvi Projekt-Assistent"));
    showWindow(wizard);
}

void MYSHELLWINDOW::CLOSEPROJEKT()
{
    const QString active = m_activeProject.toUpper();
    // The window that announced itself as the active project is the one meant, also when another
    // open project's name folds to the same key.
    if (m_announced && !m_activeDocumentName.isEmpty() && m_announcedName == m_activeDocumentName) {
        for (const OpenProject& p : std::as_const(m_openProjects)) {
            if (p.window == m_announced && PROJECTKEY(p.name) == active) {
                closeWindow(p.window);
                return;
            }
        }
    }
    for (const OpenProject& p : std::as_const(m_openProjects)) {
        if (PROJECTKEY(p.name) == active) {
            closeWindow(p.window);
            return;
        }
    }
}

// ---- opening a project and the recent-project list -----------------------------------------------

QStringList MYSHELLWINDOW::RECENTPROJECTS()
{
    const maker::CLASS_HKCU hkcu;
    QStringList names;
    for (int i = 1; i <= kRecentCount; ++i)
        names << hkcu.QUERYSTRING(kProjekteKey, QString::number(i));
    return names;
}

void MYSHELLWINDOW::WRITERECENTPROJECTS(const QStringList& names)
{
    maker::CLASS_HKCU hkcu;
    for (int i = 1; i <= kRecentCount; ++i)
        hkcu.SETSTRING(kProjekteKey, QString::number(i), names.value(i - 1));
}

void MYSHELLWINDOW::refreshRecentItems()
{
    EMPTYSHELLMENU* menu = shellMenu();
    if (!menu)
        return;
    const QStringList names = RECENTPROJECTS();
    for (int i = 1; i <= kRecentCount; ++i) {
        QAction* item = menu->item(kFirstRecentId + i - 1);
        const QString name = names.value(i - 1);
        if (!item || name.isEmpty())
            continue;
        item->setText(QStringLiteral("&%1 %2").arg(i).arg(name));
        item->setStatusTip(QStringLiteral("Projekt ") + name + QStringLiteral(" öffnen"));
    }
}

void MYSHELLWINDOW::DATEIPROJEKTBEARBEITEN(const QString& name, const QString& page, const QString& file)
{
    // 1. to 3. The recent list: the name moves to the top, the others keep their order. A blank
    // name (an open-project dialog confirmed without a choice) is no project to remember.
    if (!name.trimmed().isEmpty()) {
        QStringList recent = RECENTPROJECTS();
        const qsizetype k = recent.indexOf(name);
        if (k != 0) {
            recent.removeAt(k > 0 ? k : kRecentCount - 1);
            recent.prepend(name);
        }
        WRITERECENTPROJECTS(recent);
        refreshRecentItems();
    }

    // 4. and 5. An open project gets the focus.
    const QString search = upperName(name);
    QWidget* open = nullptr;
    for (const OpenProject& p : std::as_const(m_openProjects))
        if (p.window && upperName(p.name) == search) {
            open = p.window;
            break;
        }
    if (open) {
        focusWindow(open);
    } else {
        // 6. to 8.
        core::CHKZEICHNUNGSDB();
        QObject* created = createWindowClass(QStringLiteral("WDTAPM"), this, {search, page, file});
        QPointer<QWidget> window = qobject_cast<QWidget*>(created);
        if (!window) {
            delete created;
        } else {
            auto* server = qobject_cast<maker::MYSERVER*>(getProperty(window, u"SERVER").value<QObject*>());
            // The whole name, never a project whose name merely begins with it.
            if (server && server->USED() && core::FINDPROJECT(*server, search) > 0) {
                const QString stored = server->FIELDGET(QStringLiteral("P_NAME")).toString().trimmed();
                window->setWindowTitle(stored);
                ADDPROJEKT(stored, window);
                showWindow(window);
            } else {
                if (server && server->USED())
                    // Not in the table: deleted or renamed here or at another workstation, or a
                    // name that was never there (typed, or handed over by a client). The log says
                    // what the box says, which is true of all of them.
                    core::REFUSEDBOX(nullptr, QStringLiteral("Projekt laden"), search + QStringLiteral(" nicht gefunden!"),
                                     QStringLiteral("Projekt ") + search + QStringLiteral(" nicht gefunden"),
                                     server->FULLPATH());
                else
                    warningBox(nullptr, QStringLiteral("Projekt laden"), search + QStringLiteral(" nicht gefunden!"));
                if (window) {
                    if (QWidget* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
                        delete frame;
                    else
                        delete window.data();
                }
            }
        }
    }

    // 9. and 10.
    const int n = int(m_openProjects.size());
    if (n > 0)
        setAcadItemEnabled(true);
    statusBar()->showMessage(QString::number(n) + QStringLiteral(" Projekt") + (n > 1 ? QStringLiteral("e") : QString())
                             + QStringLiteral(" geöffnet"));
}

void MYSHELLWINDOW::OPENPROJECT(int slot)
{
    const QString name = RECENTPROJECTS().value(slot - 1);
    DATEIPROJEKTBEARBEITEN(name, QStringLiteral("TAB_INFO"), QString());
}

void MYSHELLWINDOW::OPENPROJECT1() { OPENPROJECT(1); }
void MYSHELLWINDOW::OPENPROJECT2() { OPENPROJECT(2); }
void MYSHELLWINDOW::OPENPROJECT3() { OPENPROJECT(3); }
void MYSHELLWINDOW::OPENPROJECT4() { OPENPROJECT(4); }
void MYSHELLWINDOW::OPENPROJECT5() { OPENPROJECT(5); }

// ---- the small commands -------------------------------------------------------------------------

void MYSHELLWINDOW::AUSIS()
{
    if (QWidget* chooser = m_chooser)
        closeWindow(chooser);
    ENDWINDOW();
}

void MYSHELLWINDOW::EXTRASVOREINSTELLUNGEN()
{
    maker::WDLGEXTRAS dialog(this);
    dialog.SHOW(3);
}

void MYSHELLWINDOW::EXTRASVERZEICHNISSE()
{
    core::CHANGEPATH(core::WORKDIRECTORY());
    maker::WDLGEXTRAS dialog(this);
    dialog.SHOW();
}

void MYSHELLWINDOW::EXTRASREORGANISATION()
{
    core::EXTRASREORGANISATION(this, [this] {
        m_quitWithoutAsking = true;
        FILEEXIT();
    });
}

void MYSHELLWINDOW::CHKSYSTEMPATHS()
{
    const maker::INIFILESPEC ini(core::WORKDIRECTORY() + QStringLiteral("ORBIPLAN.INI"));
    if (ini.GETSTRING(QStringLiteral("Verzeichnisse"), QStringLiteral("AutoCAD")).isEmpty())
        EXTRASVOREINSTELLUNGEN();
}

void MYSHELLWINDOW::ANWENDUNGEN_SICAD()
{
    const maker::INIFILESPEC* ini = core::OINI();
    const QString commandLine =
        ini ? ini->GETSTRING(QStringLiteral("Verzeichnisse"), QStringLiteral("SICAD")).trimmed() : QString();
    // The command line is split into program and arguments here; no shell ever sees it.
    QStringList parts = QProcess::splitCommand(commandLine);
    const QString title = QStringLiteral("SICAD-Konvertierung");
    // Without a converter set up the command starts nothing and says nothing (the menu offers
    // it in every installation); the log tells support why nothing happened.
    if (parts.isEmpty()) {
        core::LOGGING(title + QStringLiteral(": kein Programm eingetragen"));
        return;
    }
    const QString program = parts.takeFirst();
    // The converter runs beside the program; when it cannot start, or gives up at once, the user
    // learns it here instead of waiting for a result that never comes.
    const QPointer<MYSHELLWINDOW> self(this);
    const auto failed = [self, title, program](const QString& reason) {
        warningBox(self, title,
                   QStringLiteral("Die SICAD-Konvertierung konnte nicht ausgeführt werden.\r\n") + reason
                       + QStringLiteral("\r\nProgramm: ") + program);
    };
    if (!maker::StartExternWatched(program, QString(), parts, failed))
        failed(QStringLiteral("Das Programm ist nicht vorhanden."));
}

void MYSHELLWINDOW::ANWENDUNGEN_EDBS()
{
    infoBox(this, QStringLiteral("EDBS-Daten einlesen"),
            QStringLiteral("Dieses Programm ist nicht auf Ihrer Festplatte installiert!"));
}

void MYSHELLWINDOW::AUTOCADANZEIGEN() { autocad::ACADSHOW(); }

void MYSHELLWINDOW::GOWWW()
{
    const QPointer<MYSHELLWINDOW> self(this);
    OPENDESKTOPURL(QUrl(HOMEPAGEADDRESS()), [self] {
        warningBox(self, QStringLiteral("Orbiplan Homepage"),
                   QStringLiteral("Ich konnte die Homepage nicht öffnen:\r\n") + HOMEPAGEADDRESS()
                       + QStringLiteral("\r\nAuf diesem Rechner ist kein Web-Browser eingerichtet."));
    });
}

QString MYSHELLWINDOW::SUPPORTHINTTEXT()
{
    return QStringLiteral("Bitte beachten Sie folgende Hinweise: \r\n")
           + QStringLiteral("Machen Sie möglichst genaue Angaben, welche Arbeitsschritte Sie ausgeführt haben, \r\n")
           + QStringLiteral("bevor das Problem aufgetreten ist und welches Ziel Sie erreichen wollen.\r\n\r\n")
           + QStringLiteral(
               "Senden Sie folgende Dateien als Anhang mit, falls Sie Fehlermeldungen im Programm erhalten:\r\n")
           + core::ERRORLOGFILE() + QStringLiteral(" und ") + core::ERRORREPORTFILE();
}

QUrl MYSHELLWINDOW::SUPPORTMAILURL()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(SUPPORTADDRESS());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Support-Anfrage"));
    query.addQueryItem(QStringLiteral("body"), QStringLiteral("Ich habe eine Frage zu ") + core::kProductTitle
                                                   + QStringLiteral(" Version: ") + core::GETVERSION());
    url.setQuery(query);
    return url;
}

void MYSHELLWINDOW::MAILTOSUPPORT()
{
    messageBox(this, QStringLiteral("Support-Email"), SUPPORTHINTTEXT(), mb::OK | mb::ICONINFORMATION);
    // Without a mail program on the desktop the user learns where to write instead.
    const QPointer<MYSHELLWINDOW> self(this);
    OPENDESKTOPURL(SUPPORTMAILURL(), [self] {
        warningBox(self, QStringLiteral("Support-Email"),
                   QStringLiteral("Ich konnte kein E-Mail-Programm starten.\r\nBitte schreiben Sie an ") + SUPPORTADDRESS()
                       + QStringLiteral("."));
    });
}

void MYSHELLWINDOW::TEST() { RUNUPDATECHECK(); }

void MYSHELLWINDOW::CREATEMENUBITMAPS() {}

void MYSHELLWINDOW::BRENMO_INFO() { orbi::shell::BRENMO_INFO(this); }

void MYSHELLWINDOW::SHOWMEMORY() { orbi::shell::SHOWMEMORY(this); }

void MYSHELLWINDOW::GESETZEBAUGB() { orbi::shell::GESETZEBAUGB(this); }

void MYSHELLWINDOW::GESETZEBAUGBMASSNAHMENG() { orbi::shell::GESETZEBAUGBMASSNAHMENG(this); }

void MYSHELLWINDOW::GESETZEBAUNVO() { orbi::shell::GESETZEBAUNVO(this); }

void MYSHELLWINDOW::GESETZEBNATSCHG() { orbi::shell::GESETZEBNATSCHG(this); }

void MYSHELLWINDOW::OPNTDDEHLP() { orbi::shell::OPNTDDEHLP(this); }

// ---- object management, profiles, designations, balances ----------------------------------------

Service<MYSHELLWINDOW::AccessCheck>& MYSHELLWINDOW::objectManagementAccessCheck()
{
    static Service<AccessCheck> slot;
    return slot;
}

void MYSHELLWINDOW::EXTRASOBJEKTVERWALTUNG()
{
    if (const AccessCheck& check = objectManagementAccessCheck().get()) {
        if (!check(this))
            return;
    } else {
        // Without the catalogue subsystem's check a stored password can only be compared as it
        // stands; its one-way form cannot be checked here and keeps the window closed.
        const QString stored = maker::RegistryReadString(QStringLiteral("LM"), kObjektverwaltungKey,
                                                         QStringLiteral("Passwort"));
        if (!stored.isEmpty()) {
            const std::optional<QString> typed =
                inputText(this, QStringLiteral("Objektverwaltung"), QStringLiteral("Bitte geben Sie das Passwort ein!"),
                          true);
            if (!typed)
                return;
            if (*typed != stored || stored.trimmed().startsWith(QLatin1String("pbkdf2-sha256:"))) {
                errorBox(this, QStringLiteral("Objektverwaltung - Sicherheit"),
                         QStringLiteral("Ich kann die Objektverwaltung nicht starten!\r\nDas von Ihnen eingegebene "
                                        "Passwort ist falsch!\r\n(Achtung, das System unterscheidet Groß- und "
                                        "Kleinschreibung)"));
                return;
            }
        }
    }
    core::RESTOREWORKPATH();
    QPointer<QWidget> window;
    core::recoverySection(
        [this, &window] {
            window = openWindowClass(QStringLiteral("WDTAOBJVERW"));
            showWindow(window);
        },
        [this, &window](const core::ErrorObject& e) {
            // No half-opened catalogue window stays.
            delete window.data();
            // Another workstation holding the table has been said by the lock box, naming the
            // command and the file; advice about AutoCAD would not be what happened.
            if (core::ISREFUSAL(e))
                return;
            warningBox(this, QStringLiteral("Objektverwaltung starten"),
                       QStringLiteral("Beim Start der Objektverwaltung ist ein Fehler aufgetreten.\r\n(") + e.description
                           + QStringLiteral(")\r\nBitte überprüfen Sie, ob AutoCAD Map\r\nnoch eine Eingabe erwartet und "
                                            "\r\nversuchen Sie dann den Start der Objektverwaltung erneut!"));
        });
}

void MYSHELLWINDOW::OBJEKTPROFILE() { showWindow(openWindowClass(QStringLiteral("WDTAOBJEKTPROFIL"))); }

void MYSHELLWINDOW::OBJVERWSECURITY() { showWindow(openWindowClass(QStringLiteral("WDLGOBJVERWSECURITY"))); }

void MYSHELLWINDOW::EXTRASFESTSETZUNGEN()
{
    core::RESTOREWORKPATH();
    QWidget* window = openWindowClass(QStringLiteral("WDTAFESTSETZ"));
    if (!window)
        return;
    if (hasMethod(window, u"VIEWTABLE"))
        invokeMethod(window, u"VIEWTABLE");
    showWindow(window);
}

void MYSHELLWINDOW::EXTRASFLBIL()
{
    bool open = false;
    if (QObject* app = OWNER())
        open = getProperty(app, u"LFLBILOPEN").toBool();
    if (open) {
        warningBox(this, QStringLiteral("Flächenbilanz"),
                   QStringLiteral("Ich kann die Flächenbilanzverwaltung nicht laden,\r\nwenn eine Flächenbilanz "
                                  "angezeigt wird!\r\nBitte schließen Sie das Flächenbilanzfenster!"));
        return;
    }
    showWindow(openWindowClass(QStringLiteral("WDTAFLBILDEF")));
    core::RESTOREWORKPATH();
}

// ---- the end of the program ---------------------------------------------------------------------

namespace {

// The handler in force while the program ends: an error goes to the log (and is counted) and
// ends only the step it happened in.
core::ErrorHandler endErrorsToTheLog(int* count)
{
    return [count](const core::ErrorObject& e) {
        if (count)
            ++*count;
        core::LOGGING(QStringLiteral("Fehler beim Beenden (übergangen): ") + e.description
                      + (e.fileName.isEmpty() ? QString() : QStringLiteral(", Datei: ") + e.fileName)
                      + (e.operation.isEmpty() ? QString() : QStringLiteral(", Vorgang: ") + e.operation));
        return core::ErrorAnswer::Abort;
    };
}

} // namespace

bool MYSHELLWINDOW::mayCloseChildWindows()
{
    // A window that an error kept open is no planner's refusal: the error goes to the log and
    // the window is taken down with the others at the end.
    int errors = 0;
    core::ErrorHandlerScope scope{endErrorsToTheLog(&errors)};
    QList<QPointer<QWidget>> windows;
    if (QMdiArea* area = mdiArea())
        for (QMdiSubWindow* sub : area->subWindowList())
            windows << sub;
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isWindow() && w->isVisible())
            windows << w;
    for (const QPointer<QWidget>& window : std::as_const(windows)) {
        if (!window)
            continue;
        const int before = errors;
        core::recoverySection([&window] { window->close(); });
        if (window && window->isVisible() && errors == before)
            return false;
        // closed (or kept open by an error): gone now, as at the end of the program
        delete window.data();
    }
    return true;
}

void MYSHELLWINDOW::closeChildWindows()
{
    // Project windows and every other child window still read the globals (log, INI, counter
    // table) while they close, so they go first. A window closes as the user would close it;
    // one that stays (or whose close an error broke off) is taken down all the same, as the
    // end of the program would.
    if (QMdiArea* area = mdiArea()) {
        const QList<QMdiSubWindow*> subs = area->subWindowList();
        for (QMdiSubWindow* sub : subs) {
            QPointer<QMdiSubWindow> frame = sub;
            core::recoverySection([&frame] {
                if (frame)
                    frame->close();
            });
            delete frame.data();
        }
    }
    core::recoverySection([this] { CLOSEALL(); });
    const QList<QWidget*> owned = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : owned) {
        if (!w->isWindow())
            continue;
        QPointer<QWidget> window = w;
        core::recoverySection([&window] {
            if (window)
                window->close();
        });
        delete window.data();
    }
}

bool MYSHELLWINDOW::QUERYCLOSE()
{
    // A running service-pack check (its download above all) ends before the program does: it
    // reads the globals and writes into the work directory.
    if (UPDATECHECKRUNNING()) {
        infoBox(this, kServicePackTitle,
                MYFTP::DOWNLOADRUNNING()
                    ? QStringLiteral("Das Servicepack wird gerade heruntergeladen.\r\nBitte warten Sie, bis der "
                                     "Download beendet ist.")
                    : QStringLiteral("Ich suche gerade nach einem neuen Servicepack.\r\nBitte warten Sie einen "
                                     "Augenblick."));
        return false;
    }
    // Once agreed, the globals are gone: a second request to close only closes.
    if (m_agreedToClose)
        return true;
    const QString extras = core::kRegistryExtrasKey;

    // 1. and 2.
    if (!m_quitWithoutAsking
        && maker::RegistryReadInt(kCU, extras, QStringLiteral("Allgemein-Beenden_Bestätigen")) != 0) {
        const int answer = messageBox(this, QStringLiteral("Orbiplan Tessaron Zelvi"),
                                      QStringLiteral("Das Programm wird beendet!"), mb::YESNO | mb::ICONQUESTION);
        if (answer != id::YES)
            return false;
    }

    // The windows that hold what a planner typed ask now, before anything of the end is done:
    // "Abbrechen" in a window's save question keeps that window, and with it the program, open.
    if (!mayCloseChildWindows())
        return false;

    // 3. The window's place and size (its normal ones when it is maximised).
    if (maker::RegistryReadString(kCU, extras, QStringLiteral("Allgemein-Größe_Merken")) != QLatin1String("0")) {
        const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
        maker::RegistryWrite(kCU, kFensterKey, QStringLiteral("X"), qMax(g.x(), 0));
        maker::RegistryWrite(kCU, kFensterKey, QStringLiteral("Y"), qMax(g.y(), 0));
        maker::RegistryWrite(kCU, kFensterKey, QStringLiteral("Breite"), qMax(g.width(), 640));
        maker::RegistryWrite(kCU, kFensterKey, QStringLiteral("Hoehe"), qMax(g.height(), 480));
    }

    // 4. to 6. AutoCAD.
    const QString version = autocad::GETACADVERSION();
    const bool confirmAcad =
        maker::RegistryReadInt(kCU, extras, QStringLiteral("Allgemein-ACADEnde_Bestätigen")) != 0;
    {
        core::ErrorHandlerScope scope{core::ErrorHandler(&ENDERROR)};
        core::recoverySection(
            [&] {
                if (!autocad::CHKOLEOPEN())
                    return;
                bool quitAcad = true;
                if (confirmAcad)
                    quitAcad = messageBox(this, QStringLiteral("Programmende"),
                                          QStringLiteral("Soll ich auch ") + version + QStringLiteral(" beenden?"),
                                          mb::YESNO | mb::ICONQUESTION | mb::DEFBUTTON2)
                               == id::YES;
                if (quitAcad) {
                    autocad::ACADUNLOADARX({QStringLiteral("dunvex"), QStringLiteral("kalvor")});
                    autocad::ACADSHOW();
                    acadStep(QStringLiteral("Quit"), [](automation::Dispatch& acad) { acad.invoke(QStringLiteral("Quit")); });
                } else {
                    acadStep(QStringLiteral("Visible"),
                             [](automation::Dispatch& acad) { acad.set(QStringLiteral("Visible"), true); });
                }
            },
            [this](const core::ErrorObject& e) {
                warningBox(this, QStringLiteral("AutoCAD Map"), acadFailureText(e.description));
            });
    }

    // 7. The windows that read the globals go before the globals. Once the user agreed, an error
    // of a closing window or table never keeps the program open: it goes to the log and the
    // shut-down goes on.
    {
        core::ErrorHandlerScope scope{endErrorsToTheLog(nullptr)};
        closeChildWindows();
        core::recoverySection([] { core::DESTROYGLOBALS(); });
    }
    m_agreedToClose = true;
    return true;
}

// ---- MYWARNING, WSHELLBMP -----------------------------------------------------------------------

MYWARNING::MYWARNING(QWidget* owner, const QString& title, const QString& text)
    : m_owner(owner), m_title(title), m_text(text)
{
}

int MYWARNING::SHOW() { return messageBox(m_owner, m_title, m_text, kBoxType); }

WSHELLBMP::WSHELLBMP(QWidget* owner) : WSDTA_1(owner) {}

} // namespace orbi::shell
