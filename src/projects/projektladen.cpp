/*
 * Shows the projects of the project table in a modal list and hands the chosen one to the main
 * window. The base class supplies the controls from a fixed layout; the derived constructor opens
 * the table, fills the list and registers the dialog as the main window's chooser. A press on a
 * row stores its name and looks up its information text, and OK works from that stored name, not
 * from the table's position. Both buttons end in finish(), which may already run inside the
 * constructor when there is nothing to list, so SHOW() checks for that first.
 */
#include "projects/projektladen.h"

#include "shell/myshell.h"

#include "core/dbStructure.h"
#include "core/lockbox.h"
#include "core/pm_DB_VO.h"
#include "core_ui/resourceclasses.h"
#include "maker/myserver.h"
#include "platform/ui/listview.h"
#include "platform/ui/uiservice.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace orbi::shell {

using namespace orbi::ui;

// ---- layout -------------------------------------------------------------------------------------

const DialogResource& WDLGPROJEKTLADEN_VO::resource()
{
    // Built at the first call and kept for the program's life, so the returned reference stays
    // valid for each dialog that uses it.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdlgProjektLaden_VO");
        d.caption = QStringLiteral("Projekt laden");
        d.x = 5;
        d.y = 16;
        d.w = 289;
        d.h = 209;
        // The group box lies under the memo it frames.
        d.controls = {
            {104, ControlKind::GroupBox, QStringLiteral("GB_INFO"), QStringLiteral("Information"), 6, 120, 278, 63},
            {102, ControlKind::ListView, QStringLiteral("LV_PROJEKTE"), QString(), 6, 4, 278, 110,
             style::NoHeaderSort},
            {103, ControlKind::Edit, QStringLiteral("MLE_INFO"), QString(), 9, 131, 270, 48, style::MultiLine},
            {100, ControlKind::PushButton, QStringLiteral("PB_OK"), QStringLiteral("OK"), 164, 192, 53, 12,
             style::DefaultButton},
            {101, ControlKind::PushButton, QStringLiteral("PB_ABBRUCH"), QStringLiteral("Abbruch"), 230, 192, 53, 12},
        };
        return d;
    }();
    return r;
}

WDLGPROJEKTLADEN_VO::WDLGPROJEKTLADEN_VO(QWidget* owner) : MYDIALOGWINDOW(owner, resource(), true)
{
    if (QWidget* list = control(QStringLiteral("LV_PROJEKTE")))
        list->setToolTip(QStringLiteral("Liste aller vorhandenen Projekte"));
    if (QWidget* memo = control(QStringLiteral("MLE_INFO")))
        memo->setToolTip(QStringLiteral("Projektinformation"));
}

ListView* WDLGPROJEKTLADEN_VO::LV_PROJEKTE() const { return control<ListView>(QStringLiteral("LV_PROJEKTE")); }

// ---- the dialog ---------------------------------------------------------------------------------

WDLGPROJEKTLADEN::WDLGPROJEKTLADEN(QWidget* owner) : WDLGPROJEKTLADEN_VO(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("WDLGPROJEKTLADEN"));
    // 1. and 2. Centred, on the project table
    CENTER();
    m_server = std::make_unique<maker::MYSERVER>(core::DBKPATH() + QStringLiteral("PROJEKTE"), true, false,
                                                 QStringLiteral("DBFCDX"));
    // 3. Nothing to choose from (a table of deleted records only counts as empty). A table that
    // could not be opened is no table without projects: the planner hears why.
    if (!m_server->USED()) {
        // Another workstation's lock or use of the table, or a fault of it: why in the planner's
        // words with the file, and the log's line of it.
        core::REFUSEDBOX(owner, windowTitle(), QStringLiteral("Ich kann die Projektliste gerade nicht lesen."), *m_server);
        // Ends the dialog while it is still being built. No chooser has been remembered yet, so
        // finish() leaves a slot held by another window alone.
        PB_ABBRUCH();
        return;
    }
    // addRows() reads from the current record on, so this also sets where the list starts.
    m_server->GOTOP();
    if (m_server->EOF_()) {
        warningBox(owner, QStringLiteral("Projekt laden"),
                   QStringLiteral("Es wurde noch kein Projekt angelegt!") + QStringLiteral("\r\n")
                       + QStringLiteral("Bitte wählen Sie im Menü 'Projekt neu'"));
        PB_ABBRUCH();
        return;
    }
    // 4. The names from the first project in name order on.
    ListView* list = LV_PROJEKTE();
    list->setIconSize(QSize(32, 32));
    list->setHeaderHidden(true);
    list->addColumn(QStringLiteral("COLUMN1"), QString());
    list->header()->setStretchLastSection(true);
    addRows();
    // Switched on only after the rows are in. From here on a row's index says nothing about its
    // record's place in the table, which is why rows are looked up by name.
    list->setSortingEnabled(true);
    list->sortByColumn(0, Qt::AscendingOrder);
    // The index is worked out at the moment of the press, because sorting can move rows. The
    // handlers are virtual, so a derived dialog's version runs.
    connect(list, &QTreeWidget::itemPressed, this,
            [this, list](QTreeWidgetItem* item) { LISTVIEWMOUSEBUTTONDOWN(list->indexOfTopLevelItem(item)); });
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this, list](QTreeWidgetItem* item) { LISTVIEWMOUSEBUTTONDOUBLECLICK(list->indexOfTopLevelItem(item)); });
    list->viewport()->installEventFilter(this);
    // The previous holder is read before the slot is overwritten; the other way round the dialog
    // would remember itself.
    if (MYSHELLWINDOW* sh = shell()) {
        m_previousChooser = sh->projectChooser();
        sh->setNPROJEKTLADEN(WINDOWHANDLE(this));
    }
}

// Covers a dialog destroyed without finish(). After finish() the slot no longer holds this dialog
// and nothing happens here.
WDLGPROJEKTLADEN::~WDLGPROJEKTLADEN()
{
    if (MYSHELLWINDOW* sh = shell(); sh && sh->projectChooser() == this)
        sh->setNPROJEKTLADEN(WINDOWHANDLE(m_previousChooser.data()));
}

// Null when the owner is not the main window; callers test for it and skip the slot and the
// opening of a project.
MYSHELLWINDOW* WDLGPROJEKTLADEN::shell() const { return qobject_cast<MYSHELLWINDOW*>(m_owner); }

// Leaves the table at its end and appends to the rows already there, so a caller that needs the
// old position must save it.
void WDLGPROJEKTLADEN::addRows()
{
    ListView* list = LV_PROJEKTE();
    maker::MYSERVER* t = m_server.get();
    if (!list || !t || !t->USED())
        return;
    const QIcon icon = core::ICOPROJEKTCLOSED();
    QList<QTreeWidgetItem*> rows;
    for (; !t->EOF_(); t->SKIP(1)) {
        if (t->DELETED())
            continue;
        QString name = t->FIELDGET(QStringLiteral("P_NAME")).toString();
        // Only trailing blanks go: " Haus  " becomes " Haus". The result is also the name later
        // used for the look-up.
        while (!name.isEmpty() && name.back().isSpace())
            name.chop(1);
        auto* row = new QTreeWidgetItem;
        row->setText(0, name);
        row->setIcon(0, icon);
        rows << row;
    }
    list->addTopLevelItems(rows);
}

int WDLGPROJEKTLADEN::SHOW()
{
    // The dialog already ended in its constructor and its table is closed, so it must not be run.
    // The 0 matches what finish() passes to ENDDIALOG.
    if (m_ended) {
        if (testAttribute(Qt::WA_DeleteOnClose))
            deleteLater();
        return 0;
    }
    return DialogBase::SHOW();
}

void WDLGPROJEKTLADEN::LISTVIEWMOUSEBUTTONDOWN(int row)
{
    ListView* list = LV_PROJEKTE();
    // A press outside the rows only beeps; the name pressed before stays chosen.
    if (!list || row < 0 || row >= list->topLevelItemCount()) {
        beep(BeepKind::Warning);
        return;
    }
    m_clicked = list->topLevelItem(row)->text(0);
    m_pressed = true;
    // Stays empty when the look-up fails or finds no project, so the memo never keeps the text of
    // the row pressed before.
    QString info;
    // Another workstation's lock met by the look-up is said in the dialog's words; the row stays
    // pressed, so that OK acts on it once the lock is free.
    core::TABLEACTION(this, windowTitle(), QStringLiteral("Ich kann die Projektinformation gerade nicht lesen."), [&] {
        if (m_server && m_server->USED() && core::FINDPROJECT(*m_server, m_clicked) > 0)
            info = m_server->FIELDGET(QStringLiteral("INFO")).toString();
    });
    if (auto* memo = control<QPlainTextEdit>(QStringLiteral("MLE_INFO")))
        memo->setPlainText(info);
}

void WDLGPROJEKTLADEN::LISTVIEWMOUSEBUTTONDOUBLECLICK(int row)
{
    // The row is not needed: the first press of the double click has already stored the name.
    Q_UNUSED(row);
    PB_OK();
}

bool WDLGPROJEKTLADEN::eventFilter(QObject* watched, QEvent* event)
{
    ListView* list = LV_PROJEKTE();
    // itemPressed is not emitted for empty space, so such presses are caught here and reported as
    // row -1. The event is still passed on to the base class.
    if (list && watched == list->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (!list->itemAt(e->position().toPoint()))
            LISTVIEWMOUSEBUTTONDOWN(-1);
    }
    return WDLGPROJEKTLADEN_VO::eventFilter(watched, event);
}

void WDLGPROJEKTLADEN::finish()
{
    if (m_server)
        m_server->CLOSE();
    // The slot is free again, unless the explorer held it before this dialog.
    if (MYSHELLWINDOW* sh = shell(); sh && (sh->projectChooser() == this || !sh->projectChooser()))
        sh->setNPROJEKTLADEN(WINDOWHANDLE(m_previousChooser.data()));
    // Set before ENDDIALOG, so that a reject() arriving while the dialog closes does not run
    // finish() again.
    m_ended = true;
    ENDDIALOG(0);
}

void WDLGPROJEKTLADEN::PB_OK()
{
    const QString name = m_clicked;
    // The dialog's table is closed before the main window starts opening the project; the CLOSE in
    // finish() then comes as a second one.
    if (m_server)
        m_server->CLOSE();
    if (MYSHELLWINDOW* sh = shell())
        sh->DATEIPROJEKTBEARBEITEN(name);
    finish();
}

void WDLGPROJEKTLADEN::PB_ABBRUCH() { finish(); }

void WDLGPROJEKTLADEN::reject()
{
    if (!m_ended)
        PB_ABBRUCH();
}

} // namespace orbi::shell
