/*
 * Finds, lists and switches the controls of a window, and adjusts the text of edits and captions.
 * The functions that enable, disable or test the controls all go through childControls and
 * isControlEnabled, so they agree on what counts as a control and as switched on. For read-only
 * edits a helper object attached to the edit keeps the start of the text in view and answers tool
 * tip events.
 */
#include "platform/ui/controls.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <QWidget>

namespace orbi::ui {

namespace {

// Whether the edit's text is wider than the room its frame leaves it.
bool textCut(const QLineEdit* edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                           .marginsRemoved(edit->textMargins());
    // The edit keeps a little air at each end of the text.
    return edit->fontMetrics().horizontalAdvance(edit->text()) + 4 > room.width();
}

class StartOfText final : public QObject {
public:
    // Marks an edit that already has its helper. The class has no Q_OBJECT, so showStartOfText has
    // to look for it by name rather than by type.
    static inline const QString kName = QStringLiteral("qt_orbi_startoftext");

    explicit StartOfText(QLineEdit* edit) : QObject(edit), m_edit(edit)
    {
        setObjectName(kName);
        // Read-only is tested at each change, not once: while the edit is writable the cursor
        // stays where the user types.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (m_edit->isReadOnly())
                m_edit->setCursorPosition(0);
        });
        edit->installEventFilter(this);
        if (edit->isReadOnly())
            edit->setCursorPosition(0);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false leaves the event to the edit, which then shows a tool tip of its own if
        // it has one.
        if (watched != m_edit || event->type() != QEvent::ToolTip || !m_edit->isReadOnly() || !m_edit->toolTip().isEmpty())
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = cutTextToolTip(m_edit);
        if (!tip.isEmpty())
            QToolTip::showText(help->globalPos(), tip, m_edit);
        else
            QToolTip::hideText();
        return true;
    }

private:
    QLineEdit* m_edit;
};

} // namespace

QString cutTextToolTip(const QLineEdit* edit)
{
    return edit && textCut(edit) ? edit->text() : QString();
}

void showStartOfText(QLineEdit* edit)
{
    // Calling this twice for an edit adds no second helper; the edit owns the helper and deletes
    // it.
    if (edit && !edit->findChild<QObject*>(StartOfText::kName, Qt::FindDirectChildrenOnly))
        new StartOfText(edit);
}

QWidget* findControl(const QWidget* root, QStringView name)
{
    if (!root || name.isEmpty())
        return nullptr;
    // Two passes over the same list let an exact match win even when a name differing only in case
    // comes earlier.
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (w->objectName() == name)
            return w;
    for (QWidget* w : all)
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

QList<QWidget*> childControls(const QWidget* window)
{
    QList<QWidget*> r;
    if (!window)
        return r;
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || qobject_cast<QSizeGrip*>(w) || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        r << w;
    }
    return r;
}

// Qt sets WA_ForceDisabled when the control itself is disabled, not when only its parent is. Null
// counts as switched off.
bool isControlEnabled(const QWidget* control)
{
    return control && !control->testAttribute(Qt::WA_ForceDisabled);
}

void enableChildControls(QWidget* window)
{
    for (QWidget* w : childControls(window))
        if (!isControlEnabled(w))
            w->setEnabled(true);
}

// Nothing records which controls were already off, so a later enableChildControls switches those
// on as well.
void disableChildControls(QWidget* window)
{
    for (QWidget* w : childControls(window))
        if (isControlEnabled(w))
            w->setEnabled(false);
}

bool allChildControlsDisabled(const QWidget* window)
{
    for (QWidget* w : childControls(window))
        if (isControlEnabled(w))
            return false;
    return true;
}

// Changes the input in place and accepts everything, so no keystroke is refused.
QValidator::State UppercaseValidator::validate(QString& input, int&) const
{
    input = input.toUpper();
    return Acceptable;
}

QString stripMnemonic(const QString& caption)
{
    QString r;
    r.reserve(caption.size());
    // "&&" yields one '&' and skips its partner; a single '&' is dropped, also at the end of the
    // caption.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
                r += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        r += caption.at(i);
    }
    return r;
}

} // namespace orbi::ui
