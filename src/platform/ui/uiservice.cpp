#include "platform/ui/uiservice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

namespace orbi::ui {

namespace {

Responder* g_responder = nullptr;
QPrinter* g_printer = nullptr;

void deletePrinter()
{
    delete g_printer;
    g_printer = nullptr;
}

QString describeForLog(const QString& title, const QString& text)
{
    return QStringLiteral("\"%1\" / \"%2\"").arg(title, text);
}

QMessageBox::StandardButton standardButton(int answer)
{
    switch (answer) {
    case id::OK: return QMessageBox::Ok;
    case id::CANCEL: return QMessageBox::Cancel;
    case id::ABORT: return QMessageBox::Abort;
    case id::RETRY: return QMessageBox::Retry;
    case id::IGNORE: return QMessageBox::Ignore;
    case id::YES: return QMessageBox::Yes;
    case id::NO: return QMessageBox::No;
    case id::TRYAGAIN: return QMessageBox::Retry;
    case id::CONTINUE: return QMessageBox::Ignore;
    default: return QMessageBox::NoButton;
    }
}

QString filterText(const FileFilter& f)
{
    QString pattern = f.pattern;
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString description = f.description.isEmpty() ? f.pattern : f.description;
    return QStringLiteral("%1 (%2)").arg(description, pattern);
}

FileDialogResult runFileDialog(bool save, QWidget* owner, const FileDialogRequest& request)
{
    QFileDialog dlg(owner, request.title, request.directory);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile
                         : request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QList<FileFilter> filters = request.filters;
    const bool wildcardName = request.fileName.contains(QLatin1Char('*'))
                              || request.fileName.contains(QLatin1Char('?'));
    if (filters.isEmpty() && wildcardName)
        filters.append({request.fileName, {}});
    QStringList names;
    for (const FileFilter& f : filters)
        names << filterText(f);
    if (!names.isEmpty()) {
        dlg.setNameFilters(names);
        const int idx = qBound(1, request.filterIndex, int(names.size())) - 1;
        dlg.selectNameFilter(names.at(idx));
    }
    if (!request.fileName.isEmpty() && !wildcardName)
        dlg.selectFile(request.fileName);
    // A save dialog appends the chosen filter's extension when the user types none, as Windows
    // does when a default extension is given.
    auto applySuffix = [&dlg, &filters, &names](const QString& chosen) {
        const int i = int(names.indexOf(chosen));
        if (i < 0)
            return;
        static const QRegularExpression ext(QStringLiteral("^\\*\\.([A-Za-z0-9_]+)$"));
        const auto m = ext.match(filters.at(i).pattern.section(QLatin1Char(';'), 0, 0).trimmed());
        dlg.setDefaultSuffix(m.hasMatch() ? m.captured(1) : QString());
    };
    if (save) {
        applySuffix(dlg.selectedNameFilter());
        QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, applySuffix);
    }
    FileDialogResult r;
    r.readOnly = request.readOnly;
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return r;
    r.accepted = true;
    r.paths = dlg.selectedFiles();
    r.path = r.paths.constFirst();
    r.filterIndex = names.isEmpty() ? 1 : int(names.indexOf(dlg.selectedNameFilter())) + 1;
    if (r.filterIndex < 1)
        r.filterIndex = 1;
    return r;
}

} // namespace

Responder::~Responder() = default;

MessageBoxSpec describeBoxType(unsigned type)
{
    MessageBoxSpec s;
    switch (type & 0xFu) {
    case mb::OKCANCEL:
        s.buttons = {id::OK, id::CANCEL};
        s.escapeAnswer = id::CANCEL;
        break;
    case mb::ABORTRETRYIGNORE:
        s.buttons = {id::ABORT, id::RETRY, id::IGNORE};
        s.escapeAnswer = 0;
        break;
    case mb::YESNOCANCEL:
        s.buttons = {id::YES, id::NO, id::CANCEL};
        s.escapeAnswer = id::CANCEL;
        break;
    case mb::YESNO:
        s.buttons = {id::YES, id::NO};
        s.escapeAnswer = 0;
        break;
    case mb::RETRYCANCEL:
        s.buttons = {id::RETRY, id::CANCEL};
        s.escapeAnswer = id::CANCEL;
        break;
    case mb::CANCELTRYCONTINUE:
        s.buttons = {id::CANCEL, id::TRYAGAIN, id::CONTINUE};
        s.escapeAnswer = id::CANCEL;
        break;
    default: // MB_OK and the undefined values, which Windows also shows as OK
        s.buttons = {id::OK};
        s.escapeAnswer = id::OK;
        break;
    }
    switch (type & 0xF0u) {
    case mb::ICONSTOP: s.icon = BoxIcon::Stop; break;
    case mb::ICONQUESTION: s.icon = BoxIcon::Question; break;
    case mb::ICONWARNING: s.icon = BoxIcon::Warning; break;
    case mb::ICONINFORMATION: s.icon = BoxIcon::Information; break;
    default: s.icon = BoxIcon::None; break;
    }
    // A default button beyond the last one falls back to the first, as on Windows.
    const int def = int((type >> 8) & 0xFu);
    s.defaultAnswer = s.buttons.value(def < s.buttons.size() ? def : 0);
    if (s.escapeAnswer)
        s.cautiousAnswer = s.escapeAnswer;
    else if (s.buttons.contains(id::NO))
        s.cautiousAnswer = id::NO;
    else
        s.cautiousAnswer = id::ABORT;
    return s;
}

QString normalizeLineBreaks(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

Responder* setResponder(Responder* r)
{
    Responder* before = g_responder;
    g_responder = r;
    return before;
}

Responder* responder() { return g_responder; }

bool isHeadless()
{
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

int messageBox(QWidget* owner, const QString& title, const QString& text, unsigned type)
{
    const MessageBoxSpec spec = describeBoxType(type);
    const QString body = normalizeLineBreaks(text);
    if (g_responder)
        return g_responder->messageBox(owner, title, body, type, spec);
    if (isHeadless()) {
        qWarning("orbi::ui: message box %s (type %u) with nobody to answer; answering %d",
                 qPrintable(describeForLog(title, body)), type, spec.cautiousAnswer);
        return spec.cautiousAnswer;
    }
    QMessageBox box(owner);
    box.setWindowTitle(title);
    box.setText(body);
    switch (spec.icon) {
    case BoxIcon::Stop: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
    case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    QHash<QAbstractButton*, int> answers;
    for (int a : spec.buttons) {
        QAbstractButton* b = box.addButton(standardButton(a));
        if (a == id::TRYAGAIN)
            b->setText(QMessageBox::tr("Try Again"));
        else if (a == id::CONTINUE)
            b->setText(QMessageBox::tr("Continue"));
        answers.insert(b, a);
        if (a == spec.defaultAnswer)
            box.setDefaultButton(qobject_cast<QPushButton*>(b));
        if (a == spec.escapeAnswer)
            box.setEscapeButton(b);
    }
    box.exec();
    return answers.value(box.clickedButton(), spec.escapeAnswer ? spec.escapeAnswer : spec.cautiousAnswer);
}

int warningBox(QWidget* owner, const QString& title, const QString& text)
{
    return messageBox(owner, title, text, mb::OK | mb::ICONWARNING);
}

int infoBox(QWidget* owner, const QString& title, const QString& text)
{
    return messageBox(owner, title, text, mb::OK | mb::ICONINFORMATION);
}

int errorBox(QWidget* owner, const QString& title, const QString& text)
{
    return messageBox(owner, title, text, mb::OK | mb::ICONSTOP);
}

int questionBox(QWidget* owner, const QString& title, const QString& text, bool noIsDefault)
{
    return messageBox(owner, title, text,
                      mb::YESNO | mb::ICONQUESTION | (noIsDefault ? mb::DEFBUTTON2 : mb::DEFBUTTON1));
}

void beep(BeepKind kind)
{
    if (g_responder) {
        g_responder->beep(kind);
        return;
    }
    QApplication::beep();
}

FileDialogResult openFileDialog(QWidget* owner, const FileDialogRequest& request)
{
    if (g_responder)
        return g_responder->fileDialog(InteractionKind::OpenFile, owner, request);
    if (isHeadless()) {
        qWarning("orbi::ui: file-open dialog \"%s\" with nobody to answer; cancelled",
                 qPrintable(request.title));
        return {};
    }
    return runFileDialog(false, owner, request);
}

FileDialogResult saveFileDialog(QWidget* owner, const FileDialogRequest& request)
{
    if (g_responder)
        return g_responder->fileDialog(InteractionKind::SaveFile, owner, request);
    if (isHeadless()) {
        qWarning("orbi::ui: file-save dialog \"%s\" with nobody to answer; cancelled",
                 qPrintable(request.title));
        return {};
    }
    return runFileDialog(true, owner, request);
}

QString folderDialog(QWidget* owner, const QString& title, const QString& startDirectory)
{
    if (g_responder)
        return g_responder->folderDialog(owner, title, startDirectory);
    if (isHeadless()) {
        qWarning("orbi::ui: folder dialog \"%s\" with nobody to answer; cancelled", qPrintable(title));
        return {};
    }
    return QFileDialog::getExistingDirectory(owner, title, startDirectory);
}

QPrinter* printer()
{
    if (!g_printer) {
        g_printer = new QPrinter(QPrinter::HighResolution);
        // The printing device lives as long as the application object.
        qAddPostRoutine(deletePrinter);
    }
    return g_printer;
}

bool printerSetupDialog(QWidget* owner, QPrinter* device)
{
    if (g_responder)
        return g_responder->printerSetup(owner);
    if (isHeadless()) {
        qWarning("orbi::ui: printer set-up dialog with nobody to answer; cancelled");
        return false;
    }
    QPrintDialog dlg(device ? device : printer(), owner);
    dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dlg.exec() == QDialog::Accepted;
}

std::optional<QString> inputText(QWidget* owner, const QString& title, const QString& prompt,
                                 bool masked, const QString& initial)
{
    const QString body = normalizeLineBreaks(prompt);
    if (g_responder)
        return g_responder->input(owner, title, body, masked, initial);
    if (isHeadless()) {
        qWarning("orbi::ui: input prompt %s with nobody to answer; cancelled",
                 qPrintable(describeForLog(title, body)));
        return std::nullopt;
    }
    bool ok = false;
    const QString t = QInputDialog::getText(owner, title, body,
                                            masked ? QLineEdit::Password : QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return t;
}

int execModal(QDialog* dialog)
{
    if (!dialog)
        return 0;
    if (g_responder)
        return g_responder->modalDialog(dialog);
    if (isHeadless()) {
        qWarning("orbi::ui: modal dialog \"%s\" (%s) with nobody to answer; cancelled",
                 qPrintable(dialog->windowTitle()), dialog->metaObject()->className());
        dialog->reject();
        return dialog->result();
    }
    return dialog->exec();
}

QString interactionKindName(InteractionKind kind)
{
    switch (kind) {
    case InteractionKind::MessageBox: return QStringLiteral("message box");
    case InteractionKind::OpenFile: return QStringLiteral("file-open dialog");
    case InteractionKind::SaveFile: return QStringLiteral("file-save dialog");
    case InteractionKind::Folder: return QStringLiteral("folder dialog");
    case InteractionKind::PrinterSetup: return QStringLiteral("printer set-up dialog");
    case InteractionKind::Input: return QStringLiteral("input prompt");
    case InteractionKind::Dialog: return QStringLiteral("modal dialog");
    case InteractionKind::Beep: return QStringLiteral("beep");
    }
    return QStringLiteral("interaction");
}

} // namespace orbi::ui
