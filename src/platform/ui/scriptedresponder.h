#pragma once
// A responder that answers from a script instead of a person, and keeps a journal of every
// interaction. Tests install it (the GoogleTest adapter is testing/ScriptedResponder.h): each box,
// file/folder/printer dialog, input prompt or modal dialog is matched against the script; an
// interaction nobody expected is reported through the failure hook and answered cautiously
// (Cancel, No, Abort; a file dialog cancelled; a modal dialog rejected).
#include "platform/ui/uiservice.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace orbi::ui {

struct TextMatch {
    enum Mode { Any, Exact, Contains };
    Mode mode = Any;
    QString text;

    static TextMatch any() { return {}; }
    static TextMatch exact(const QString& t) { return {Exact, t}; }
    static TextMatch contains(const QString& t) { return {Contains, t}; }
    // Line breaks are compared in their normalised form ("\r\n" == "\n").
    bool matches(const QString& value) const;
    QString describe() const;
};

using DialogAction = std::function<void(QDialog* dialog)>;

struct Expectation {
    InteractionKind kind = InteractionKind::MessageBox;
    TextMatch title; // box / dialog title; for a modal dialog also its class or object name
    TextMatch text;  // box text; input prompt; file dialog: its file name
    int answer = id::OK;             // box answer; printer set-up 1/0; dialog result when left open
    std::optional<QString> path;     // file / folder path or input text; nullopt = cancel
    QStringList morePaths;           // file-open dialogs: further files chosen after `path`
    int filterIndex = 1;             // file dialogs
    bool typed = false;              // file dialogs: `path` is typed into the toolkit's own dialog
    bool readOnly = false;           // file-open dialogs
    DialogAction action;             // modal dialogs: fill controls, press buttons
    bool repeat = false;             // answers any number of times
    int used = 0;

    QString describe() const;
};

struct Interaction {
    InteractionKind kind = InteractionKind::MessageBox;
    QString title;
    QString text;         // box text (normalised line breaks), prompt, file name
    unsigned boxType = 0; // message boxes
    int answer = 0;       // answer code / dialog result / 1 confirmed, 0 cancelled
    QString path;         // chosen path or typed text
    QString dialogClass;  // modal dialogs: class name
    BeepKind beep = BeepKind::Default;
    bool expected = false;

    QString describe() const;
};

class ScriptedResponder : public Responder {
public:
    using FailureHook = std::function<void(const QString& message)>;

    ScriptedResponder();
    ~ScriptedResponder() override; // uninstalls itself

    void install();
    void uninstall();
    bool installed() const;

    Expectation& expect(const Expectation& e);
    // Message boxes; an empty title or text matches any.
    Expectation& expectMessage(const QString& title, const QString& text, int answer = id::OK);
    Expectation& expectMessageContaining(const QString& title, const QString& textPart, int answer = id::OK);
    Expectation& expectOpenFile(const QString& title, const std::optional<QString>& path, int filterIndex = 1);
    // Several files chosen at once; the dialog must have offered that.
    Expectation& expectOpenFiles(const QString& title, const QStringList& paths, int filterIndex = 1);
    Expectation& expectSaveFile(const QString& title, const std::optional<QString>& path, int filterIndex = 1);
    // The toolkit's own file dialog (kind OpenFile or SaveFile) with the filter chosen and the
    // text typed into its name field, then Enter: the dialog finds the file and asks what it asks
    // (boxes answered by this script); when it stays open, it is cancelled.
    Expectation& expectTypedFile(InteractionKind kind, const QString& title, const QString& typed, int filterIndex = 1);
    Expectation& expectFolder(const QString& title, const std::optional<QString>& path);
    Expectation& expectPrinterSetup(bool confirm);
    Expectation& expectInput(const QString& prompt, const std::optional<QString>& text);
    // A modal dialog, known by its title, class name or object name (exact, without regard to
    // case). The action acts on it; when the dialog is still open afterwards it ends with
    // `resultIfOpen`.
    Expectation& expectDialog(const QString& titleOrClass, DialogAction action, int resultIfOpen = 0);
    // Sets controls by name (see setControl), then presses a button by name (empty: none).
    Expectation& expectDialog(const QString& titleOrClass, const QList<QPair<QString, QVariant>>& values,
                              const QString& pressButton, int resultIfOpen = 0);

    void setFailureHook(FailureHook hook) { m_failureHook = std::move(hook); }
    // What was reported, also when a hook is installed.
    const QStringList& failures() const { return m_failures; }
    const QList<Interaction>& journal() const { return m_journal; }
    QList<Interaction> journal(InteractionKind kind) const;
    // Scripted interactions that did not happen (repeating ones never count).
    QList<Expectation> pending() const;
    QString pendingDescription() const;
    void clear();

    // Helpers for dialog actions: they report through the failure hook when the control is
    // missing, of a kind that takes no such value, or (buttons) switched off.
    // Edits take text, check boxes and radio buttons a logical, combo and list boxes the text of
    // an item (an editable combo any text) or a row number, list views a row number or the text of
    // a first column.
    bool setControl(QWidget* root, const QString& name, const QVariant& value);
    bool clickButton(QWidget* root, const QString& name);

    // Responder
    int messageBox(QWidget* owner, const QString& title, const QString& text, unsigned type,
                   const MessageBoxSpec& spec) override;
    FileDialogResult fileDialog(InteractionKind kind, QWidget* owner, const FileDialogRequest& request) override;
    QString folderDialog(QWidget* owner, const QString& title, const QString& start) override;
    bool printerSetup(QWidget* owner) override;
    std::optional<QString> input(QWidget* owner, const QString& title, const QString& prompt, bool masked,
                                 const QString& initial) override;
    int modalDialog(QDialog* dialog) override;
    void beep(BeepKind kind) override;

private:
    Expectation* take(InteractionKind kind, const std::function<bool(const Expectation&)>& matches);
    void fail(const QString& message);
    int record(const Interaction& i);

    QList<Expectation> m_script;
    QList<Interaction> m_journal;
    QStringList m_failures;
    FailureHook m_failureHook;
    Responder* m_previous = nullptr;
    bool m_installed = false;
};

} // namespace orbi::ui
