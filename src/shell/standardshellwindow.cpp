#include "shell/standardshellwindow.h"

#include "shell/desktop.h"
#include "shell/shellmenu.h"
#include "shell/stddatawindow.h"

#include "core/errorsystem.h"
#include "core_ui/resourceclasses.h"

#include "platform/ui/dialogbase.h"
#include "platform/ui/latebinding.h"
#include "platform/ui/menumnemonics.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace orbi::shell {

using namespace orbi::ui;

STANDARDSHELLWINDOW::STANDARDSHELLWINDOW(QObject* owner) : QMainWindow(nullptr), m_owner(owner)
{
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIAREA"));
    setCentralWidget(m_mdi);
    // Deleted records stay hidden for every table the process opens.
    xbase::Table::setHideDeleted(true);
    setAcceptDrops(true);
    // The menu's letters work from every window inside the shell, whatever its controls use.
    ui::giveMenusTheirMnemonics(this);

    m_clock = new QLabel(this);
    m_clock->setObjectName(QStringLiteral("CLOCK"));
    statusBar()->addPermanentWidget(m_clock);
    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &STANDARDSHELLWINDOW::updateClock);
    m_clockTimer->start();
    // The clock follows the status line's texts as well: while the program waits for a lock
    // another workstation holds no timer runs, but the wait's text changes every second.
    connect(statusBar(), &QStatusBar::messageChanged, this, &STANDARDSHELLWINDOW::updateClock);
    updateClock();

    setWindowIcon(core::MYICON());
    setWindowTitle(QStringLiteral("Standard MDI Application"));
}

STANDARDSHELLWINDOW::~STANDARDSHELLWINDOW()
{
    CLOSEALL();
    // Windows of other owners' making that still stand in the MDI area must not report back to
    // a shell that is going.
    for (STDDATAWINDOW* w : findChildren<STDDATAWINDOW*>())
        w->detachShell();
}

void STANDARDSHELLWINDOW::updateClock() { m_clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); }

void STANDARDSHELLWINDOW::SETMENU(ShellMenu* menu)
{
    if (menu == m_menu)
        return;
    if (m_menu) {
        removeToolBar(m_menu->toolBar());
        delete m_menu->toolBar();
        delete m_menu;
    }
    m_menu = menu;
    if (!menu)
        return;
    menu->setParent(this);
    setMenuBar(menu->menuBar());
    QToolBar* bar = menu->toolBar();
    bar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, bar);
}

void STANDARDSHELLWINDOW::closeEvent(QCloseEvent* event)
{
    if (!QUERYCLOSE()) {
        event->ignore();
        return;
    }
    // The application object quits once its main window closes.
    if (QObject* owner = m_owner; owner && hasMethod(owner, u"QUIT"))
        invokeMethod(owner, u"QUIT");
    QMainWindow::closeEvent(event);
}

void STANDARDSHELLWINDOW::ENDWINDOW() { close(); }

void STANDARDSHELLWINDOW::FILEEXIT() { ENDWINDOW(); }

namespace {

// A name from a drop is a host path; the system works with virtual ones where a drive covers it.
QString virtualName(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')))
        return vfs::toVirtual(name).value_or(name);
    return name;
}

bool fileExists(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')))
        return QFileInfo(name).isFile();
    return vfs::isFile(name);
}

} // namespace

void STANDARDSHELLWINDOW::DROP(const QStringList& files)
{
    for (const QString& f : files)
        if (fileExists(f))
            DOOPENFILE(virtualName(f), false);
}

void STANDARDSHELLWINDOW::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void STANDARDSHELLWINDOW::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    DROP(files);
}

void STANDARDSHELLWINDOW::DOOPENFILE(const QString& fileName, bool readOnly)
{
    if (fileName.size() > 3 && fileName.right(4).toUpper() == QLatin1String(".DBF"))
        NEWDATAWINDOW(fileName, readOnly);
    else
        messageBox(this, QStringLiteral("File Open Error"),
                   QStringLiteral("Cannot open ") + fileName + QStringLiteral(" - Not a DBF file"), mb::OK);
}

void STANDARDSHELLWINDOW::FILEOPEN()
{
    FileDialogRequest request;
    request.fileName = QStringLiteral("*.dbf");
    request.filters = {{QStringLiteral("*.dbf"), QStringLiteral("dBASE-Tabellen")}};
    request.showReadOnly = true;
    const FileDialogResult r = openFileDialog(this, request);
    if (r.accepted && !r.path.isEmpty())
        DOOPENFILE(virtualName(r.path), r.readOnly);
}

STDDATAWINDOW* STANDARDSHELLWINDOW::NEWDATAWINDOW(const QString& fileName, bool readOnly)
{
    // A table the engine cannot open ends the construction through the error handler.
    STDDATAWINDOW* w = nullptr;
    core::recoverySection([&] { w = new STDDATAWINDOW(this, fileName, readOnly); });
    if (!w)
        return nullptr;
    if (!w->SERVER()) {
        // The table could not be opened (the error handler has spoken): no empty window.
        delete w;
        return nullptr;
    }
    w->VIEWFORM();
    w->SHOW();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->frame()))
        sub->setAttribute(Qt::WA_DeleteOnClose);
    m_children.append(w);
    return w;
}

void STANDARDSHELLWINDOW::REMOVECHILD(QObject* window)
{
    for (int i = 0; i < m_children.size(); ++i) {
        if (m_children.at(i).data() == window) {
            m_children.removeAt(i);
            return;
        }
    }
}

void STANDARDSHELLWINDOW::CLOSEALL()
{
    while (!m_children.isEmpty()) {
        QPointer<STDDATAWINDOW> first = m_children.first();
        if (first) {
            QWidget* frame = first->frame();
            delete frame; // the window's destroy handler removes it from the list
        }
        if (!m_children.isEmpty() && m_children.first() == first)
            m_children.removeFirst();
    }
}

QList<STDDATAWINDOW*> STANDARDSHELLWINDOW::childList() const
{
    QList<STDDATAWINDOW*> r;
    for (const QPointer<STDDATAWINDOW>& w : m_children)
        if (w)
            r << w.data();
    return r;
}

void STANDARDSHELLWINDOW::WINDOWCASCADE() { m_mdi->cascadeSubWindows(); }

void STANDARDSHELLWINDOW::WINDOWTILE() { m_mdi->tileSubWindows(); }

void STANDARDSHELLWINDOW::WINDOWICON()
{
    // Minimised windows line up along the bottom edge of the area, left to right.
    int x = 0;
    for (QMdiSubWindow* sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized())
            continue;
        const QSize s = sub->size();
        sub->move(x, m_mdi->viewport()->height() - s.height());
        x += s.width();
    }
}

void STANDARDSHELLWINDOW::FILEPRINTERSETUP() { printerSetupDialog(this); }

const DialogResource& STANDARDSHELLWINDOW::aboutResource()
{
    static const DialogResource resource = [] {
        DialogResource d;
        d.name = QStringLiteral("HELPABOUT");
        d.caption = QStringLiteral("About");
        d.w = 180;
        d.h = 78;
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("ICON"), QString(), 8, 8, 20, 20},
            {101, ControlKind::StaticText, QStringLiteral("FT_LINE1"), QStringLiteral("Standard MDI Application"), 36,
             8, 136, 10},
            {102, ControlKind::StaticText, QStringLiteral("FT_LINE2"), QStringLiteral("Version 1.0"), 36, 20, 136, 10},
            {103, ControlKind::StaticText, QStringLiteral("FT_LINE3"), QString(), 36, 32, 136, 10},
            {1, ControlKind::PushButton, QStringLiteral("PB_OK"), QStringLiteral("OK"), 65, 56, 50, 14,
             style::DefaultButton},
        };
        return d;
    }();
    return resource;
}

void STANDARDSHELLWINDOW::HELPABOUTDIALOG()
{
    const DialogResource& resource = aboutResource();
    DialogBase dialog(this, resource, true);
    dialog.setWindowTitle(resource.caption);
    if (auto* icon = dialog.control<QLabel>(QStringLiteral("ICON")))
        icon->setPixmap(windowIcon().pixmap(32, 32));
    dialog.SHOW();
}

void STANDARDSHELLWINDOW::DATEIMANAGER() { EXPLORER(); }

void STANDARDSHELLWINDOW::EXPLORER()
{
    const QString dir = QString(vfs::currentDrive()) + QLatin1Char(':') + vfs::currentDirectory();
    if (const std::optional<QString> host = vfs::toHost(dir))
        OPENDESKTOPURL(QUrl::fromLocalFile(*host));
}

} // namespace orbi::shell
