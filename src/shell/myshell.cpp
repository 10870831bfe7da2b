#include "shell/myshell.h"

#include "shell/activexsystem.h"
#include "shell/desktop.h"
#include "shell/gesetze.h"
#include "shell/installtexts.h"
#include "shell/standardmenus.h"
#include "shell/wdtainfo.h"

#include "autocad/acadenhanced.h"
#include "autocad/fundde_ole.h"
#include "core/Reorganisation.h"
#include "core/fun_Allgemein.h"
#include "core/funApp.h"
#include "maker/inifilespec.h"
#include "maker/registry_functions.h"
#include "maker/startextern.h"
#include "maker/wdlgextras.h"
#include "platform/automation/dispatch.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/latebinding.h"
#include "platform/ui/uiservice.h"

#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

Q_LOGGING_CATEGORY(lcMenuCommand, "orbi.shell.menucommand", QtInfoMsg)

namespace orbi::shell {

using namespace orbi::ui;

namespace {

const QString kCU = QStringLiteral("CU");
const QString kFensterKey = core::kRegistryKey + QStringLiteral("\\Fenster");
const QString kObjektverwaltungKey = core::kRegistryKey + QStringLiteral("\\Objektverwaltung");

MYSHELLWINDOW::AccessCheck& accessCheck()
{
    static MYSHELLWINDOW::AccessCheck check;
    return check;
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

QLabel* MYSHELLWINDOW::addStatusItem(const QString& name, int width, const QString& text)
{
    QLabel* item = statusItem(name);
    if (!item) {
        item = new QLabel(statusBar());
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
    item->setFixedWidth(width);
    item->setText(text);
    item->setToolTip(text);
    return item;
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

void MYSHELLWINDOW::REGISTERPROJECT(QWidget* window)
{
    if (window)
        m_registered.insert(PROJECTKEY(window->windowTitle()), window);
}

void MYSHELLWINDOW::UNREGISTERPROJECT(QWidget* window)
{
    if (!window)
        return;
    const QString key = PROJECTKEY(window->windowTitle());
    const auto it = m_registered.constFind(key);
    // Another window under the same key stays registered.
    if (it != m_registered.constEnd() && (it->data() == window || it->isNull()))
        m_registered.remove(key);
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
    return m_registered.value(PROJECTKEY(m_activeDocumentName)).data();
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
    for (const OpenProject& p : std::as_const(m_openProjects)) {
        if (PROJECTKEY(p.name) == active) {
            closeWindow(p.window);
            return;
        }
    }
}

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
    if (parts.isEmpty())
        return;
    const QString program = parts.takeFirst();
    maker::StartExtern(program, QString(), parts);
}

void MYSHELLWINDOW::ANWENDUNGEN_EDBS()
{
    infoBox(this, QStringLiteral("EDBS-Daten einlesen"),
            QStringLiteral("Dieses Programm ist nicht auf Ihrer Festplatte installiert!"));
}

void MYSHELLWINDOW::AUTOCADANZEIGEN() { autocad::ACADSHOW(); }

void MYSHELLWINDOW::GOWWW() { OPENDESKTOPURL(QUrl(HOMEPAGEADDRESS())); }

QString MYSHELLWINDOW::SUPPORTHINTTEXT()
{
    QString logDirectory = core::WORKDIRECTORY();
    if (core::gcStartDrive.size() >= 2 && !core::gcStartDirectory.isEmpty())
        logDirectory = core::gcStartDrive.left(2) + core::gcStartDirectory;
    const QString errorLog = logDirectory + core::COMPUTERNAME() + QStringLiteral(".LOG");
    const QString usr = core::SIBLINGPATH(core::WORKDIRECTORY(), QStringLiteral("USR"), false);
    return QStringLiteral("Bitte beachten Sie folgende Hinweise: \r\n")
           + QStringLiteral("Machen Sie möglichst genaue Angaben, welche Arbeitsschritte Sie ausgeführt haben, \r\n")
           + QStringLiteral("bevor das Problem aufgetreten ist und welches Ziel Sie erreichen wollen.\r\n\r\n")
           + QStringLiteral(
               "Senden Sie folgende Dateien als Anhang mit, falls Sie Fehlermeldungen im Programm erhalten:\r\n")
           + errorLog + QStringLiteral(" und ") + usr + QStringLiteral("FEHLER.TXT");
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
    OPENDESKTOPURL(SUPPORTMAILURL());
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

void MYSHELLWINDOW::setObjectManagementAccessCheck(AccessCheck check) { accessCheck() = std::move(check); }

void MYSHELLWINDOW::EXTRASOBJEKTVERWALTUNG()
{
    if (accessCheck()) {
        if (!accessCheck()(this))
            return;
    } else {
        // Without the catalogue subsystem's check a stored password can only be compared as it
        // stands.
        const QString stored = maker::RegistryReadString(QStringLiteral("LM"), kObjektverwaltungKey,
                                                         QStringLiteral("Passwort"));
        if (!stored.isEmpty()) {
            const std::optional<QString> typed =
                inputText(this, QStringLiteral("Objektverwaltung"), QStringLiteral("Bitte geben Sie das Passwort ein!"),
                          true);
            if (!typed)
                return;
            if (*typed != stored) {
                errorBox(this, QStringLiteral("Objektverwaltung - Sicherheit"),
                         QStringLiteral("Ich kann die Objektverwaltung nicht starten!\r\nDas von Ihnen eingegebene "
                                        "Passwort ist falsch!\r\n(Achtung, das System unterscheidet Groß- und "
                                        "Kleinschreibung)"));
                return;
            }
        }
    }
    core::RESTOREWORKPATH();
    core::recoverySection([this] { showWindow(openWindowClass(QStringLiteral("WDTAOBJVERW"))); },
                          [this](const core::ErrorObject& e) {
                              warningBox(this, QStringLiteral("Objektverwaltung"),
                                         QStringLiteral("Ich kann die Objektverwaltung nicht starten!\r\n")
                                             + e.description);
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
        warningBox(this, QStringLiteral("Flächenbilanzen verwalten"),
                   QStringLiteral("Ich kann die Flächenbilanzverwaltung nicht laden,\r\nwenn eine Flächenbilanz "
                                  "angezeigt wird!\r\nBitte schließen Sie das Flächenbilanzfenster!"));
        return;
    }
    showWindow(openWindowClass(QStringLiteral("WDTAFLBILDEF")));
    core::RESTOREWORKPATH();
}

// ---- the end of the program ---------------------------------------------------------------------

void MYSHELLWINDOW::closeChildWindows()
{
    // Project windows and every other child window still read the globals (log, INI, counter
    // table) while they close, so they go first. A window closes as the user would close it;
    // one that stays is taken down all the same, as the end of the program would.
    if (QMdiArea* area = mdiArea()) {
        const QList<QMdiSubWindow*> subs = area->subWindowList();
        for (QMdiSubWindow* sub : subs) {
            QPointer<QMdiSubWindow> frame = sub;
            frame->close();
            delete frame.data();
        }
    }
    CLOSEALL();
    const QList<QWidget*> owned = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : owned) {
        if (!w->isWindow())
            continue;
        QPointer<QWidget> window = w;
        window->close();
        delete window.data();
    }
}

bool MYSHELLWINDOW::QUERYCLOSE()
{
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

    // 7. The windows that read the globals go before the globals.
    closeChildWindows();
    core::DESTROYGLOBALS();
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
