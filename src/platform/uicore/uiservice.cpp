/*
 * Routes each question of the program to whoever can answer it: the installed responder, else the
 * toolkit's dialogs if a person is present. With neither, a warning is logged and a cautious
 * answer returned, so the caller goes on without waiting. Box types are decoded once into a
 * specification that serves both the answerer and the fallback. The two pointers are plain
 * process-wide state without locking, and whoever installs an object must keep it alive until it
 * is replaced.
 */
#include "platform/uicore/uiservice.h"

#include <QtGlobal>

namespace orbi::ui {

namespace {

// Neither pointer is owned. The first takes precedence and is not asked whether a person is
// present.
Responder* g_responder = nullptr;
Responder* g_dialogs = nullptr;

QString describeForLog(const QString& title, const QString& text)
{
    return QStringLiteral("\"%1\" / \"%2\"").arg(title, text);
}

// Who answers: the installed responder, else a person through the toolkit's dialogs, else nobody.
Responder* answerer()
{
    if (g_responder)
        return g_responder;
    if (g_dialogs && g_dialogs->personPresent())
        return g_dialogs;
    return nullptr;
}

} // namespace

Responder::~Responder() = default;

MessageBoxSpec describeBoxType(unsigned type)
{
    MessageBoxSpec s;
    // Example: 292 is 0x124. The low digit 4 gives Yes and No, 0x20 the question icon, and bits
    // 8-11 hold 1, the second button, so the default answer is No (7). Type 36 (0x24) differs only
    // in its default, Yes (6).
    switch (type & 0xFu) {
    case mb::OKCANCEL:
        s.buttons = {id::OK, id::CANCEL};
        s.escapeAnswer = id::CANCEL;
        break;
    case mb::ABORTRETRYIGNORE:
        s.buttons = {id::ABORT, id::RETRY, id::IGNORE};
        // 0 stands for a box that Escape cannot close; the choice of the cautious answer below
        // relies on it.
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
    // The index counts from 0: type 0x301 asks for the fourth of two buttons, so OK, the first, is
    // taken.
    s.defaultAnswer = s.buttons.value(def < s.buttons.size() ? def : 0);
    // The cautious answer does not depend on the default button: type 36 has Yes as its default,
    // yet gives No when nobody can answer. Abort remains for the box that has neither an escape
    // answer nor a No button.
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
    // The pair must go first; replacing the lone "\r" before it would turn each "\r\n" into two
    // line breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// Returning the former responder lets a caller put it back when its own use ends, so installations
// can nest.
Responder* setResponder(Responder* r)
{
    Responder* before = g_responder;
    g_responder = r;
    return before;
}

Responder* responder() { return g_responder; }

Responder* setDialogs(Responder* d)
{
    Responder* before = g_dialogs;
    g_dialogs = d;
    return before;
}

Responder* dialogs() { return g_dialogs; }

// Looks at the dialogs alone: with a responder installed but no dialogs this is still true,
// although questions do get answered.
bool isHeadless() { return !g_dialogs || !g_dialogs->personPresent(); }

int messageBox(QWidget* owner, const QString& title, const QString& text, unsigned type)
{
    const MessageBoxSpec spec = describeBoxType(type);
    const QString body = normalizeLineBreaks(text);
    // The answerer receives the text with its line breaks normalized, and the raw type next to its
    // decoded form.
    if (Responder* r = answerer())
        return r->messageBox(owner, title, body, type, spec);
    qWarning("orbi::ui: message box %s (type %u) with nobody to answer; answering %d",
             qPrintable(describeForLog(title, body)), type, spec.cautiousAnswer);
    // Reached at once, without a box: a plain OK box gives 1, Yes/No gives 7, OK/Cancel gives 2.
    return spec.cautiousAnswer;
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
    // The default button matters to a person's Enter key; with nobody to answer the result is No
    // either way.
    return messageBox(owner, title, text,
                      mb::YESNO | mb::ICONQUESTION | (noIsDefault ? mb::DEFBUTTON2 : mb::DEFBUTTON1));
}

void beep(BeepKind kind)
{
    // Needs no answer, so the dialogs get the beep even when no person is present; without either
    // object it is dropped.
    if (g_responder)
        g_responder->beep(kind);
    else if (g_dialogs)
        g_dialogs->beep(kind);
}

FileDialogResult openFileDialog(QWidget* owner, const FileDialogRequest& request)
{
    if (Responder* r = answerer())
        return r->fileDialog(InteractionKind::OpenFile, owner, request);
    qWarning("orbi::ui: file-open dialog \"%s\" with nobody to answer; cancelled", qPrintable(request.title));
    // A default result has accepted false, no path and filter index 0, which callers see as a
    // cancelled dialog.
    return {};
}

FileDialogResult saveFileDialog(QWidget* owner, const FileDialogRequest& request)
{
    if (Responder* r = answerer())
        return r->fileDialog(InteractionKind::SaveFile, owner, request);
    qWarning("orbi::ui: file-save dialog \"%s\" with nobody to answer; cancelled", qPrintable(request.title));
    return {};
}

QString folderDialog(QWidget* owner, const QString& title, const QString& startDirectory)
{
    if (Responder* r = answerer())
        return r->folderDialog(owner, title, startDirectory);
    qWarning("orbi::ui: folder dialog \"%s\" with nobody to answer; cancelled", qPrintable(title));
    // The empty text equals a cancelled chooser, so a caller needs no case of its own for it.
    return {};
}

std::optional<QString> inputText(QWidget* owner, const QString& title, const QString& prompt,
                                 bool masked, const QString& initial)
{
    const QString body = normalizeLineBreaks(prompt);
    if (Responder* r = answerer())
        return r->input(owner, title, body, masked, initial);
    qWarning("orbi::ui: input prompt %s with nobody to answer; cancelled", qPrintable(describeForLog(title, body)));
    // nullopt keeps a cancelled prompt apart from an empty text that was confirmed. The log gets
    // title and prompt, not the initial text, which may be a masked one.
    return std::nullopt;
}

QString interactionKindName(InteractionKind kind)
{
    // Has no default branch, so a compiler can warn when a new kind is left out; a value outside
    // the enumeration gets the general word below.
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
