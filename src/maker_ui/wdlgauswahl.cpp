/*
 * Lets the user pick one row from a list of texts or from a table's records, and keeps the row's
 * text and number for the caller. Both constructors run setUp first, which builds the controls and
 * connects the signals, and then add the rows. Typing moves the current row through search(), and
 * each change of the current row runs updateButtons(). PB_OK copies the current row into the
 * members before the dialog ends, and the getters hand them out only when the result is 1.
 */
#include "maker_ui/wdlgauswahl.h"

#include "platform/ui/fieldbinder.h"
#include "platform/uicore/fieldsource.h"
#include "platform/ui/listview.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

namespace orbi::maker {

using namespace orbi::ui;

namespace {
// PB_OK reads the number given to addRow back under this role, so it must be the role ListView
// stores it in.
constexpr int kRecNoRole = Qt::UserRole;
}

const DialogResource& WDLGAUSWAHL::resource()
{
    // Built once on first use. The names are the keys control() looks up, and the button ids 1 and
    // 2 equal the results of PB_OK and PB_ABBRUCH.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WDLGAUSWAHL");
        d.caption = QStringLiteral("Auswahl");
        d.w = 250;
        d.h = 182;
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FTSUCHE"), QStringLiteral("&Suchen:"), 7, 8, 40, 10},
            {101, ControlKind::Edit, QStringLiteral("SLESUCHE"), QString(), 50, 6, 193, 12},
            {102, ControlKind::ListView, QStringLiteral("LVAUSWAHL"), QString(), 7, 23, 236, 131},
            {1, ControlKind::PushButton, QStringLiteral("PB_OK"), QStringLiteral("OK"), 138, 161, 50, 14,
             style::DefaultButton},
            {2, ControlKind::PushButton, QStringLiteral("PB_ABBRUCH"), QStringLiteral("Abbrechen"), 193, 161, 50, 14},
        };
        return d;
    }();
    return r;
}

WDLGAUSWAHL::WDLGAUSWAHL(QWidget* owner, const QString& title, const QStringList& list, int language)
    : DialogBase(owner, true)
{
    Q_UNUSED(language);
    setUp(title);
    // The parameter named list hides the method, so this-> is needed to reach the control.
    ListView* lv = this->list();
    lv->addColumn(QStringLiteral("AUSWAHL"), QString());
    lv->header()->hide();
    // Numbers start at 1, which leaves 0 free to mean "nothing chosen" in NRECNO.
    for (int i = 0; i < list.size(); ++i)
        lv->addRow({list.at(i)}, i + 1);
    lv->autoSize();
    if (lv->rowCount() > 0)
        lv->setCurrentItem(lv->topLevelItem(0));
    // An empty list never signals a change of the current row, so OK has to be disabled by this
    // direct call.
    updateButtons();
}

WDLGAUSWAHL::WDLGAUSWAHL(QWidget* owner, const QString& title, RecordSource* table, const QStringList& fieldNames,
                         int language)
    : DialogBase(owner, true)
{
    Q_UNUSED(language);
    setUp(title);
    ListView* lv = this->list();
    // Without a table the dialog still opens, with an empty list and OK disabled.
    if (table) {
        QStringList fields;
        for (const QString& f : (fieldNames.isEmpty() ? table->fieldNames() : fieldNames)) {
            // Replaces each requested name by the table's own form of it. Names the table does not
            // know are dropped without a message.
            const QString name = table->fieldName(f.trimmed());
            if (!name.isEmpty())
                fields << name;
        }
        // Runs parallel to fields: entry i describes column i, and the walk below relies on that.
        QList<FieldInfo> infos;
        for (const QString& f : fields) {
            const FieldInfo info = table->fieldInfo(f);
            infos << info;
            lv->addColumn(f, info.caption.isEmpty() ? f : info.caption);
        }
        // Walk the table in its order without disturbing the windows on it, then return to the
        // record that was current.
        const int saved = table->recNo();
        QTreeWidgetItem* currentRow = nullptr;
        table->suspendNotification();
        table->goTop();
        while (!table->eof()) {
            QStringList texts;
            for (int i = 0; i < fields.size(); ++i)
                texts << FieldBinder::displayText(table->fieldGet(fields.at(i)), infos.at(i));
            QTreeWidgetItem* item = lv->addRow(texts, table->recNo());
            if (table->recNo() == saved)
                currentRow = item;
            // Stops when the table cannot move on, so a failing skip cannot loop forever on one
            // record.
            if (!table->skip(1))
                break;
        }
        table->goTo(saved); // fails only when the end of the table was current, where the walk ended
        // Notification resumes only after the old record is current again, so the windows on the
        // table do not follow the walk.
        table->resetNotification();
        lv->autoSize();
        // The saved record may not have turned up in the walk, for instance when the table stood
        // at its end. The first row is then selected.
        if (!currentRow && lv->rowCount() > 0)
            currentRow = lv->topLevelItem(0);
        if (currentRow)
            lv->setCurrentItem(currentRow);
    }
    updateButtons();
}

void WDLGAUSWAHL::setUp(const QString& title)
{
    buildFrom(resource());
    setEscapeResult(2);
    // With an empty title the resource's caption "Auswahl" remains.
    if (!title.isEmpty())
        setWindowTitle(title);
    ListView* lv = list();
    connect(lv, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(lv, &QTreeWidget::itemDoubleClicked, this, [this] { PB_OK(); });
    connect(control<QLineEdit>(QStringLiteral("SLESUCHE")), &QLineEdit::textChanged, this,
            [this](const QString& t) { search(t); });
    control<QLineEdit>(QStringLiteral("SLESUCHE"))->setFocus();
    CENTER();
}

ListView* WDLGAUSWAHL::list() const { return control<ListView>(QStringLiteral("LVAUSWAHL")); }

void WDLGAUSWAHL::search(const QString& text)
{
    const QString wanted = text.trimmed();
    ListView* lv = list();
    // Clearing the search text leaves the selection where it is, as does a text that matches
    // nothing.
    if (wanted.isEmpty() || lv->rowCount() == 0)
        return;
    // The first row whose first column begins with the text; failing that, the first row that
    // contains it in any column.
    QTreeWidgetItem* found = nullptr;
    // With the rows "Bergahorn" and "Ahorn", typing "ahorn" selects "Ahorn", although the earlier
    // row contains the text too. Typing "gah" finds nothing here, and the second pass selects
    // "Bergahorn".
    for (int i = 0; i < lv->rowCount() && !found; ++i)
        if (lv->topLevelItem(i)->text(0).trimmed().startsWith(wanted, Qt::CaseInsensitive))
            found = lv->topLevelItem(i);
    for (int i = 0; i < lv->rowCount() && !found; ++i)
        for (int c = 0; c < lv->columnCount() && !found; ++c)
            if (lv->topLevelItem(i)->text(c).contains(wanted, Qt::CaseInsensitive))
                found = lv->topLevelItem(i);
    if (found) {
        lv->setCurrentItem(found);
        lv->scrollToItem(found);
    }
}

void WDLGAUSWAHL::updateButtons()
{
    control(QStringLiteral("PB_OK"))->setEnabled(list()->currentItem() != nullptr);
}

// Empty until the dialog has ended with OK, whatever row is current.
QString WDLGAUSWAHL::AUSWAHL() const { return RESULT() == 1 ? m_auswahl : QString(); }

int WDLGAUSWAHL::NRECNO() const { return RESULT() == 1 ? m_nrecno : 0; }

void WDLGAUSWAHL::PB_OK()
{
    // A double click calls this directly, without passing through the button's enabled state, so
    // the row is checked again.
    QTreeWidgetItem* item = list()->currentItem();
    if (!item)
        return;
    // Column 0 is the first shown field of a table, or the text itself for a list.
    m_auswahl = item->text(0);
    m_nrecno = item->data(0, kRecNoRole).toInt();
    ENDDIALOG(1);
}

void WDLGAUSWAHL::PB_ABBRUCH()
{
    m_auswahl.clear();
    m_nrecno = 0;
    ENDDIALOG(2);
}

} // namespace orbi::maker
