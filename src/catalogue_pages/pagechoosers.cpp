/*
 * Runs the two modal choosers and reduces each result to a plain value, so that callers never hold
 * a dialog.
 */
#include "catalogue_pages/pagechoosers.h"

#include "maker_ui/wdlgauswahl.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/uiservice.h"

#include <QDialog>
#include <QVariant>

#include <memory>

namespace orbi::catalogue_pages {

QString BLOCKCHOICE(QWidget* owner, const QStringList& directories)
{
    QObject* made = ui::createWindowClass(QStringLiteral("WDLGDWGCHOICE"), owner, {QVariant(directories)});
    // Deletes the chooser on every return, also when it is no QDialog; a deleted child leaves its
    // QObject parent, so the owner does not delete it again.
    std::unique_ptr<QObject> chooser(made);
    auto* dialog = qobject_cast<QDialog*>(made);
    if (!dialog)
        return {};
    ui::execModal(dialog);
    return dialog->property("DWG").toString();
}

std::optional<QString> LINETYPECHOICE(QWidget* owner, const QStringList& lineTypes)
{
    maker::WDLGAUSWAHL dialog(owner, QStringLiteral("Linientyp wählen..."), lineTypes);
    dialog.SHOW();
    const QString chosen = dialog.AUSWAHL();
    if (chosen.trimmed().size() <= 1)
        return std::nullopt;
    return chosen;
}

} // namespace orbi::catalogue_pages
