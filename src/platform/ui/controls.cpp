#include "platform/ui/controls.h"

#include <QSizeGrip>
#include <QWidget>

namespace orbi::ui {

QWidget* findControl(const QWidget* root, QStringView name)
{
    if (!root || name.isEmpty())
        return nullptr;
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

QValidator::State UppercaseValidator::validate(QString& input, int&) const
{
    input = input.toUpper();
    return Acceptable;
}

QString stripMnemonic(const QString& caption)
{
    QString r;
    r.reserve(caption.size());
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
