#include "platform/ui/filedialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

namespace orbi::ui {

namespace {

QString filterText(const FileFilter& f)
{
    QString pattern = f.pattern;
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString description = f.description.isEmpty() ? f.pattern : f.description;
    return QStringLiteral("%1 (%2)").arg(description, pattern);
}

// A file of the folder whose name is the given one without regard to case; the name as written
// first.
std::optional<QString> fileInAnyCase(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return path;
    const QDir dir = info.dir();
    const QString name = info.fileName();
    if (name.isEmpty())
        return std::nullopt;
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return std::nullopt;
}

} // namespace

std::optional<QString> findFileNamed(const QString& path, const QString& defaultExtension)
{
    if (path.isEmpty())
        return std::nullopt;
    if (!defaultExtension.isEmpty() && !QFileInfo(path).fileName().contains(QLatin1Char('.')))
        if (const std::optional<QString> withExtension = fileInAnyCase(path + QLatin1Char('.') + defaultExtension))
            return withExtension;
    return fileInAnyCase(path);
}

FileDialog::FileDialog(bool save, QWidget* owner, const FileDialogRequest& request)
    : QFileDialog(owner, request.title, request.directory),
      m_save(save),
      m_confirmOverwrite(request.confirmOverwrite),
      m_readOnly(request.readOnly),
      m_filters(request.filters)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An open dialog of one file takes any name: accept() finds the file it stands for or says
    // that there is none (the toolkit's own check knows neither other cases nor extensions).
    setFileMode(!save && request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    // accept() asks itself, also for a name that exists in another case.
    if (save)
        setOption(QFileDialog::DontConfirmOverwrite);
    const bool wildcardName =
        request.fileName.contains(QLatin1Char('*')) || request.fileName.contains(QLatin1Char('?'));
    if (m_filters.isEmpty() && wildcardName)
        m_filters.append({request.fileName, {}});
    for (const FileFilter& f : std::as_const(m_filters))
        m_names << filterText(f);
    if (!m_names.isEmpty()) {
        setNameFilters(m_names);
        chooseFilter(request.filterIndex);
    }
    if (!request.fileName.isEmpty() && !wildcardName)
        selectFile(request.fileName);
    if (save) {
        // The name a save dialog hands out carries the chosen filter's extension.
        setDefaultSuffix(defaultExtension());
        connect(this, &QFileDialog::filterSelected, this, [this] { setDefaultSuffix(defaultExtension()); });
    }
}

void FileDialog::chooseFilter(int index)
{
    if (m_names.isEmpty())
        return;
    selectNameFilter(m_names.at(qBound(1, index, int(m_names.size())) - 1));
    if (m_save)
        setDefaultSuffix(defaultExtension());
}

QString FileDialog::defaultExtension() const
{
    const qsizetype i = m_names.indexOf(selectedNameFilter());
    if (i < 0)
        return {};
    static const QRegularExpression extension(QStringLiteral("^\\*\\.([A-Za-z0-9_]+)$"));
    const QRegularExpressionMatch m = extension.match(m_filters.at(i).pattern.section(QLatin1Char(';'), 0, 0).trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

void FileDialog::typeName(const QString& text)
{
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(text);
    else
        selectFile(text);
}

QString FileDialog::nameText() const
{
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return edit ? edit->text().trimmed() : QString();
}

void FileDialog::accept()
{
    // ".." goes up a folder, as the toolkit has it.
    if (nameText() == QLatin1String("..")) {
        QFileDialog::accept();
        return;
    }
    if (m_save)
        acceptSave();
    else
        acceptOpen();
}

void FileDialog::acceptOpen()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    if (files.size() == 1 && QFileInfo(files.constFirst()).isDir()) {
        enterFolder();
        return;
    }
    const QString extension = defaultExtension();
    QStringList found;
    for (const QString& file : files) {
        const std::optional<QString> f = findFileNamed(file, extension);
        if (!f) {
            notFound(QFileInfo(file).fileName());
            return;
        }
        found << *f;
    }
    m_resolved = found;
    QDialog::accept();
}

void FileDialog::acceptSave()
{
    setDefaultSuffix(defaultExtension());
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    const QString file = files.constFirst();
    if (QFileInfo(file).isDir()) {
        enterFolder();
        return;
    }
    // The question concerns the file as it will be written: with its extension, in any case.
    if (m_confirmOverwrite) {
        if (const std::optional<QString> existing = findFileNamed(file)) {
            const QString text = QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                     .arg(QFileInfo(*existing).fileName());
            if (messageBox(this, windowTitle(), text, mb::YESNO | mb::ICONWARNING | mb::DEFBUTTON2) != id::YES)
                return;
        }
    }
    // The toolkit checks what is left (a name too long for the folder) and asks nothing more.
    QFileDialog::accept();
}

void FileDialog::enterFolder()
{
    // The toolkit goes into the folder but, for a dialog that takes any name, leaves the folder's
    // path in the name field, where the next name typed would be appended to it, and the folder
    // chosen in the list, where it would stand for the next name.
    QFileDialog::accept();
    typeName(QString());
    if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")))
        list->clearSelection();
}

void FileDialog::notFound(const QString& name)
{
    messageBox(this, windowTitle(),
               QFileDialog::tr("%1\nFile not found.\nPlease verify the correct file name was given.").arg(name),
               mb::OK | mb::ICONWARNING);
}

FileDialogResult FileDialog::chosen() const
{
    FileDialogResult r;
    r.readOnly = m_readOnly;
    if (result() != QDialog::Accepted)
        return r;
    const QStringList files = m_save ? selectedFiles() : m_resolved;
    if (files.isEmpty())
        return r;
    r.accepted = true;
    r.paths = files;
    r.path = files.constFirst();
    r.filterIndex = m_names.isEmpty() ? 1 : qMax(1, int(m_names.indexOf(selectedNameFilter())) + 1);
    return r;
}

} // namespace orbi::ui
