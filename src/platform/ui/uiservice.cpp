#include "platform/ui/uiservice.h"

#include "platform/ui/filedialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTranslator>

namespace orbi::ui {

namespace {

bool runPrinterSetup(QWidget* owner, QPrinter* device);

QPrinter* g_printer = nullptr;

void deletePrinter()
{
    delete g_printer;
    g_printer = nullptr;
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

FileDialogResult runFileDialog(bool save, QWidget* owner, const FileDialogRequest& request)
{
    FileDialog dlg(save, owner, request);
    dlg.exec();
    return dlg.chosen();
}

// The toolkit's dialogs as the answerer of the service: a person answers, unless the platform has
// no display, where nobody could and the service takes the cautious answer instead of blocking.
class QtDialogs final : public Responder {
public:
    int messageBox(QWidget* owner, const QString& title, const QString& body, unsigned type,
                   const MessageBoxSpec& spec) override
    {
        QHash<QAbstractButton*, int> answers;
        std::unique_ptr<QMessageBox> box = makeMessageBox(owner, title, body, type, &answers);
        box->exec();
        return answers.value(box->clickedButton(), spec.escapeAnswer ? spec.escapeAnswer : spec.cautiousAnswer);
    }
    FileDialogResult fileDialog(InteractionKind kind, QWidget* owner, const FileDialogRequest& request) override
    {
        return runFileDialog(kind == InteractionKind::SaveFile, owner, request);
    }
    QString folderDialog(QWidget* owner, const QString& title, const QString& start) override
    {
        return QFileDialog::getExistingDirectory(owner, title, start);
    }
    bool printerSetup(QWidget* owner) override { return runPrinterSetup(owner, printer()); }
    std::optional<QString> input(QWidget* owner, const QString& title, const QString& body, bool masked,
                                 const QString& initial) override
    {
        bool ok = false;
        const QString t = QInputDialog::getText(owner, title, body, masked ? QLineEdit::Password : QLineEdit::Normal,
                                                initial, &ok);
        if (!ok)
            return std::nullopt;
        return t;
    }
    int modalDialog(QDialog* dialog) override { return dialog->exec(); }
    void beep(BeepKind) override { QApplication::beep(); }
    bool personPresent() const override
    {
        const QString p = QGuiApplication::platformName();
        return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
    }
};

bool runPrinterSetup(QWidget* owner, QPrinter* device)
{
    QPrintDialog dlg(device, owner);
    dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dlg.exec() == QDialog::Accepted;
}

// The toolkit makes a box at most about 500 pixels wide and wraps every longer line wherever
// its line breaking allows, inside a sentence or behind the colon of a drive ("Z:" | "\\..."). A
// Windows box grows with its lines and breaks a line only at a blank. So the box may take up to
// three quarters of the screen's width (never more than the toolkit's own limit, past which it
// would break lines anywhere); a line still too long is broken here at its last blank that fits,
// so a path stays whole on its line.
void fitLinesToScreen(QMessageBox* box, QWidget* owner)
{
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    // A text the toolkit takes for markup lays out its own lines.
    if (!label || !screen || Qt::mightBeRichText(label->text()))
        return;
    const int screenWidth = screen->availableGeometry().width();
    const int toolkitLimit = screenWidth <= 1024 ? screenWidth : qMin(screenWidth - 480, 1000);
    // The icon, the margins and the spacing take their share of the box's width.
    const int budget = qMin(toolkitLimit, screenWidth * 3 / 4) - kMessageBoxFrame;
    if (budget <= 0)
        return;
    const QFontMetrics fm(label->font());
    QStringList lines;
    int widest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n'))) {
        QString current;
        for (const QString& word : line.split(QLatin1Char(' '))) {
            const QString longer = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (!current.isEmpty() && fm.horizontalAdvance(longer) > budget) {
                lines << current;
                widest = qMax(widest, fm.horizontalAdvance(current));
                current = word;
            } else {
                current = longer;
            }
        }
        lines << current;
        widest = qMax(widest, fm.horizontalAdvance(current));
    }
    label->setText(lines.join(QLatin1Char('\n')));
    // As wide as its widest line: the toolkit's own wrapping finds nothing left to break.
    label->setMinimumWidth(qMin(widest + 2 * label->margin() + 2, budget));
}

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* owner, const QString& title, const QString& text, unsigned type,
                                            QHash<QAbstractButton*, int>* answers)
{
    const MessageBoxSpec spec = describeBoxType(type);
    auto box = std::make_unique<QMessageBox>(owner);
    box->setWindowTitle(title);
    box->setText(normalizeLineBreaks(text));
    switch (spec.icon) {
    case BoxIcon::Stop: box->setIcon(QMessageBox::Critical); break;
    case BoxIcon::Question: box->setIcon(QMessageBox::Question); break;
    case BoxIcon::Warning: box->setIcon(QMessageBox::Warning); break;
    case BoxIcon::Information: box->setIcon(QMessageBox::Information); break;
    case BoxIcon::None: box->setIcon(QMessageBox::NoIcon); break;
    }
    // A short text makes a narrow box, and the window's title bar cuts a longer title in the
    // middle: the box is at least as wide as its title with the title bar's buttons beside it.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
        const int width = title.horizontalAdvance(box->windowTitle()) + kTitleBarExtra;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    fitLinesToScreen(box.get(), owner);
    for (int a : spec.buttons) {
        QAbstractButton* b = box->addButton(standardButton(a));
        if (a == id::TRYAGAIN)
            b->setText(QMessageBox::tr("Try Again"));
        else if (a == id::CONTINUE)
            b->setText(QMessageBox::tr("Continue"));
        if (answers)
            answers->insert(b, a);
        if (a == spec.defaultAnswer)
            box->setDefaultButton(qobject_cast<QPushButton*>(b));
        if (a == spec.escapeAnswer)
            box->setEscapeButton(b);
    }
    return box;
}

bool installToolkitLanguage(const QString& language)
{
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QString code = language.trimmed().toLower();
    if (code.isEmpty() || code == QLatin1String("en"))
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("orbi::ui: no toolkit translation for \"%s\"", qPrintable(code));
        return false;
    }
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

void installDialogs()
{
    static QtDialogs dialogs;
    setDialogs(&dialogs);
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
    if (Responder* r = responder())
        return r->printerSetup(owner);
    if (isHeadless()) {
        qWarning("orbi::ui: printer set-up dialog with nobody to answer; cancelled");
        return false;
    }
    return runPrinterSetup(owner, device ? device : printer());
}

int execModal(QDialog* dialog)
{
    if (!dialog)
        return 0;
    if (Responder* r = responder())
        return r->modalDialog(dialog);
    if (isHeadless()) {
        qWarning("orbi::ui: modal dialog \"%s\" (%s) with nobody to answer; cancelled",
                 qPrintable(dialog->windowTitle()), dialog->metaObject()->className());
        dialog->reject();
        return dialog->result();
    }
    return dialog->exec();
}

} // namespace orbi::ui
