#include "catalogue_pages/winkelcombo.h"

#include "platform/ui/classregistry.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace orbi::catalogue_pages {

WINKELCOMBO::WINKELCOMBO(QWidget* owner) : QComboBox(owner)
{
    setObjectName(QStringLiteral("WINKELCOMBO"));
    FILLWINKEL();
    setCurrentIndex(0);
}

QStringList WINKELCOMBO::ANGLETEXTS(int step)
{
    if (step <= 0 || step > 360)
        step = kDefaultStep;
    const int count = 360 / step;
    QStringList texts;
    texts.reserve(count);
    for (int k = 1; k <= count; ++k)
        texts << QStringLiteral("%1").arg((k - 1) * step, 3);
    return texts;
}

WINKELCOMBO* WINKELCOMBO::FILLWINKEL(int step)
{
    const QStringList texts = ANGLETEXTS(step);
    // Clearing the items would clear the shown text as well and tell a bound field so: the text
    // and the choice are put back without a signal.
    const QString shown = currentText();
    const int index = currentIndex();
    const QString chosen = index >= 0 ? itemText(index) : QString();
    {
        const QSignalBlocker blocker(this);
        const QSignalBlocker editBlocker(lineEdit());
        clear();
        for (const QString& t : texts)
            addItem(t, t);
        setCurrentIndex(chosen.isEmpty() ? -1 : findText(chosen, Qt::MatchExactly));
        if (isEditable())
            setEditText(shown);
    }
    return this;
}

void REGISTERWINKELCOMBO()
{
    ui::ClassRegistry::instance().registerClass(QStringLiteral("WINKELCOMBO"), [](QWidget* owner, const QVariantList&) -> QObject* {
        return new WINKELCOMBO(owner);
    });
}

} // namespace orbi::catalogue_pages
