/*
 * Shows one table in a window whose form is laid out at run time from the table's field list. The
 * constructor sets up menu, tool bar and scroll area, attaches the server and only then calls
 * buildForm, which reads the fields through SERVER() and puts the controls into m_scroll. On
 * destruction the window reports to its shell if that still exists.
 */
#include "shell/stddatawindow.h"

#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"

#include "core_ui/resourceclasses.h"

#include "platform/ui/resourcebuilder.h"

#include <QMenuBar>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace orbi::shell {

using namespace orbi::ui;

STDDATAWINDOW::STDDATAWINDOW(QWidget* owner, const QString& fileName, bool readOnly, core::DataServer* server)
    : DATAWINDOW(owner), m_shell(owner), m_fileName(fileName)
{
    // Closing destroys the object, so a pointer kept elsewhere is stale afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    m_menu = new STANDARDSHELLMENU(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menu->menuBar());
    layout->addWidget(m_menu->toolBar());
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("qt_orbi_form"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_scroll, 1);

    if (server)
        setServer(server);
    else
        setServer(core::OPENTABLESERVER(fileName, readOnly));
    buildForm(readOnly);

    setWindowTitle(QStringLiteral("Datenbank anzeigen: ") + fileName);
    setWindowIcon(core::MYICON());
    resize(560, 380);
}

STDDATAWINDOW::~STDDATAWINDOW()
{
    // m_shell is null once the shell is deleted or detachShell has run, and the cast gives null
    // for an owner of another class; in these cases nothing is reported.
    if (auto* shell = qobject_cast<STANDARDSHELLWINDOW*>(m_shell.data()))
        shell->REMOVECHILD(this);
}

void STDDATAWINDOW::FILECLOSE() { ENDWINDOW(); }

QRect STDDATAWINDOW::browseRect() const { return m_scroll ? m_scroll->geometry() : rect(); }

void STDDATAWINDOW::buildForm(bool readOnly)
{
    core::DataServer* server = SERVER();
    DialogResource form;
    form.name = QStringLiteral("STDDATAWINDOW");
    int y = 4;
    int right = 120;
    if (server) {
        for (const QString& field : server->fieldNames()) {
            const FieldInfo info = server->fieldInfo(field);
            const QChar type = info.type.toUpper();
            ControlDef label{0, ControlKind::StaticText, QString(),
                             info.caption.isEmpty() ? field : info.caption, 4, y + 2, 70, 10};
            ControlDef edit{0, ControlKind::Edit, field, QString(), 78, y, 0, 12};
            if (type == QLatin1Char('L')) {
                edit.kind = ControlKind::CheckBox;
                edit.w = 12;
                edit.h = 10;
                edit.y = y + 1;
                // A Qt check box has no read-only state, so it is disabled instead.
                if (readOnly)
                    edit.style |= style::Disabled;
            } else {
                if (type == QLatin1Char('M')) {
                    edit.style |= style::MultiLine;
                    edit.w = 240;
                    edit.h = 36;
                } else if (type == QLatin1Char('D')) {
                    edit.w = 50;
                } else if (type == QLatin1Char('N') || type == QLatin1Char('F')) {
                    // Four units per character plus 8, within limits: width 10 gives 48, width 2
                    // gives 16 and is raised to 30, width 30 gives 128 and is cut to 100.
                    edit.w = std::clamp(info.width * 4 + 8, 30, 100);
                    edit.style |= style::AlignRight;
                } else {
                    edit.w = std::clamp(info.width * 4 + 8, 30, 240);
                }
                if (readOnly)
                    edit.style |= style::ReadOnly;
            }
            right = std::max(right, edit.x + edit.w + 4);
            // A one-line field at y 4 with height 12 puts the next one at 20.
            y += edit.h + 4;
            form.controls.push_back(label);
            form.controls.push_back(edit);
        }
    }
    form.w = right;
    form.h = y + 4;
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto* inner = new QWidget;
    const BuiltControls built = buildControls(inner, form, this);
    binder().setCandidates(built.controls);
    m_scroll->setWidget(inner);
}

} // namespace orbi::shell
