#include "platform/report/printfile.h"

#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalBlocker>

#include <optional>

namespace orbi::report {

namespace {

// The toolkit's own texts of its print dialog, in the language the program installed for it.
QString toolkitText(const char* text) { return QCoreApplication::translate("QPrintDialog", text); }

// A host path as the program names files; a place no drive covers keeps its host form.
QString drivePath(const QString& hostPath)
{
    return vfs::toVirtual(hostPath).value_or(QDir::toNativeSeparators(hostPath));
}

// The host file the field names: a host path as it stands, anything else as a path of the
// system (a name without a drive lies in the current folder, as on Windows). nullopt for an empty
// field or a drive that is not mapped.
std::optional<QString> hostFileOf(const QString& entry)
{
    const QString path = entry.trimmed();
    if (path.isEmpty())
        return std::nullopt;
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    return vfs::toHost(path);
}

void showDriveForm(QLineEdit* field)
{
    if (field->text().startsWith(QLatin1Char('/')))
        field->setText(drivePath(field->text()));
}

// The dialog proposes its file again each time it is shown.
class DriveFormOnShow : public QObject {
public:
    DriveFormOnShow(QLineEdit* field, QObject* parent) : QObject(parent), m_field(field) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_field)
            showDriveForm(m_field);
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QLineEdit> m_field;
};

// The checks the toolkit makes before it prints into a file, asked through the UI service: a
// folder or a file that cannot be written is refused, an existing file is replaced only after
// "Ja" ("Nein" is the default). True when the print may go on.
bool mayPrintInto(QPrintDialog& dialog, const QString& entry, const std::optional<QString>& host)
{
    const QString title = dialog.windowTitle();
    const auto refuse = [&](const char* text, const QString& name) {
        ui::messageBox(&dialog, title, toolkitText(text).arg(name), ui::mb::OK | ui::mb::ICONWARNING);
        return false;
    };
    const char* notWritable = "File %1 is not writable.\nPlease choose a different file name.";
    if (!host)
        return refuse(notWritable, entry.trimmed());
    const QString shown = drivePath(*host);
    const QFileInfo info(*host);
    const bool existed = info.exists();
    if (existed && info.isDir())
        return refuse("%1 is a directory.\nPlease choose a different file name.", shown);
    QFile probe(*host);
    if ((existed && !info.isWritable()) || !probe.open(QIODevice::Append))
        return refuse(notWritable, shown);
    probe.close();
    if (!existed) {
        probe.remove();
        return true;
    }
    return ui::messageBox(&dialog, title, toolkitText("%1 already exists.\nDo you want to overwrite it?").arg(shown),
                          ui::mb::YESNO | ui::mb::ICONQUESTION | ui::mb::DEFBUTTON2)
        == ui::id::YES;
}

} // namespace

void useDriveFormForPrintFile(QPrintDialog& dialog)
{
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
    auto* browse = dialog.findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
    QDialogButtonBox* buttons = nullptr;
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>(Qt::FindDirectChildrenOnly))
        if (box->button(QDialogButtonBox::Ok))
            buttons = box;
    // A dialog built otherwise keeps its own ways whole: half of them would read a drive path as
    // a host path.
    if (!field || !printers || !browse || !buttons)
        return;

    showDriveForm(field);
    dialog.installEventFilter(new DriveFormOnShow(field, &dialog));

    QObject::disconnect(browse, &QAbstractButton::clicked, nullptr, nullptr);
    QObject::connect(browse, &QAbstractButton::clicked, &dialog, [&dialog, field, printers] {
        ui::FileDialogRequest request;
        request.title = toolkitText("Print To File ...");
        if (const std::optional<QString> host = hostFileOf(field->text())) {
            const QFileInfo info(*host);
            if (info.isDir()) {
                request.directory = *host;
            } else {
                request.directory = info.absolutePath();
                request.fileName = info.fileName();
            }
        }
        request.filters = {{QStringLiteral("*.pdf"), QStringLiteral("PDF-Dateien")}};
        // The print asks before it replaces the file, whichever way the name came.
        request.confirmOverwrite = false;
        const ui::FileDialogResult chosen = ui::saveFileDialog(&dialog, request);
        if (!chosen.accepted || chosen.path.isEmpty())
            return;
        field->setText(drivePath(chosen.path));
        printers->setCurrentIndex(printers->count() - 1); // the print to file
    });

    QObject::disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, field] {
        const bool toFile = field->isEnabled();
        const QString entry = field->text();
        std::optional<QString> host;
        if (toFile) {
            host = hostFileOf(entry);
            if (!mayPrintInto(dialog, entry, host))
                return;
            // The toolkit checks the printer's options as it always does; the file is checked
            // already, so its own check (which reads the field as a host path) is passed over.
            const QSignalBlocker quiet(field);
            field->setText(*host);
            field->setEnabled(false);
        }
        if (!QMetaObject::invokeMethod(&dialog, "_q_checkFields"))
            dialog.accept();
        if (toFile) {
            const QSignalBlocker quiet(field);
            field->setEnabled(true);
            field->setText(entry);
            if (dialog.result() == QDialog::Accepted)
                dialog.printer()->setOutputFileName(*host);
        }
    });
}

} // namespace orbi::report
