/*
 * Answers message boxes and dialogs out of a list of expectations. The expect functions append
 * entries to m_script; an incoming request, beeps apart, has take() find and use up the first
 * entry that fits, and derives its answer from that entry or from a cautious default. The outcome
 * goes through record() into m_journal, mismatches through fail() into m_failures and on to the
 * hook. An entry must be scripted before its interaction happens, as matching runs at the moment
 * of the request. Actions run inside modalDialog() and can raise further interactions, which
 * re-enter the same script and journal.
 */
#include "platform/ui/scriptedresponder.h"

#include "platform/ui/controls.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/listview.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTreeWidget>

namespace orbi::ui {

namespace {

QString quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

QString answerName(int a)
{
    switch (a) {
    case id::OK: return QStringLiteral("OK");
    case id::CANCEL: return QStringLiteral("Cancel");
    case id::ABORT: return QStringLiteral("Abort");
    case id::RETRY: return QStringLiteral("Retry");
    case id::IGNORE: return QStringLiteral("Ignore");
    case id::YES: return QStringLiteral("Yes");
    case id::NO: return QStringLiteral("No");
    case id::TRYAGAIN: return QStringLiteral("Try again");
    case id::CONTINUE: return QStringLiteral("Continue");
    // A code without a name here shows as its number, so 42 reads "42" in the failure message.
    default: return QString::number(a);
    }
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

// Both sides are normalised, so a script written with "\n" fits a text that carries "\r\n". Exact
// and Contains both respect case.
bool TextMatch::matches(const QString& value) const
{
    const QString v = normalizeLineBreaks(value);
    const QString t = normalizeLineBreaks(text);
    switch (mode) {
    case Any: return true;
    case Exact: return v == t;
    case Contains: return v.contains(t);
    }
    return false;
}

QString TextMatch::describe() const
{
    switch (mode) {
    case Any: return QStringLiteral("any");
    case Exact: return quoted(normalizeLineBreaks(text));
    case Contains: return QStringLiteral("containing ") + quoted(normalizeLineBreaks(text));
    }
    return {};
}

QString Expectation::describe() const
{
    QString s = interactionKindName(kind) + QStringLiteral(" title ") + title.describe();
    // The text condition is named only when there is one, which keeps the list of pending entries
    // short.
    if (text.mode != TextMatch::Any)
        s += QStringLiteral(", text ") + text.describe();
    return s;
}

QString Interaction::describe() const
{
    QString s = interactionKindName(kind);
    switch (kind) {
    case InteractionKind::MessageBox:
        s += QStringLiteral(" title %1, text %2 (type %3)").arg(quoted(title), quoted(text)).arg(boxType);
        break;
    case InteractionKind::Dialog:
        // The two-string arg() fills both places in one pass, so a "%2" inside the title is not
        // taken for a placeholder.
        s += QStringLiteral(" %1 (%2)").arg(quoted(title), dialogClass);
        break;
    case InteractionKind::Beep:
        break;
    default:
        s += QStringLiteral(" title %1").arg(quoted(title));
        if (!text.isEmpty())
            s += QStringLiteral(", text %1").arg(quoted(text));
        break;
    }
    return s;
}

ScriptedResponder::ScriptedResponder() = default;

// Without this the global responder could go on pointing at a destroyed object.
ScriptedResponder::~ScriptedResponder() { uninstall(); }

void ScriptedResponder::install()
{
    // A second install would get this object back as the previous responder, and uninstall would
    // then restore it instead of the real predecessor.
    if (m_installed)
        return;
    m_previous = setResponder(this);
    m_installed = true;
}

void ScriptedResponder::uninstall()
{
    if (!m_installed)
        return;
    // Restores the predecessor only while this object is still the active one; a responder set
    // later by someone else stays in place.
    if (responder() == this)
        setResponder(m_previous);
    m_previous = nullptr;
    m_installed = false;
}

bool ScriptedResponder::installed() const { return m_installed; }

// The reference points into m_script, so adjust the entry (repeat, readOnly and so on) before
// scripting the next one: a further append may move the list's elements, and clear() removes them.
Expectation& ScriptedResponder::expect(const Expectation& e)
{
    m_script.append(e);
    return m_script.last();
}

// An empty string stands for "any" in the expect helpers. To demand a really empty title or text,
// pass expect() an Expectation with TextMatch::exact of an empty string.
static TextMatch exactOrAny(const QString& s) { return s.isEmpty() ? TextMatch::any() : TextMatch::exact(s); }

Expectation& ScriptedResponder::expectMessage(const QString& title, const QString& text, int answer)
{
    Expectation e;
    e.kind = InteractionKind::MessageBox;
    e.title = exactOrAny(title);
    e.text = exactOrAny(text);
    e.answer = answer;
    return expect(e);
}

Expectation& ScriptedResponder::expectMessageContaining(const QString& title, const QString& textPart, int answer)
{
    Expectation e;
    e.kind = InteractionKind::MessageBox;
    e.title = exactOrAny(title);
    // Contains with an empty part would fit any text as well; using any() keeps the condition out
    // of describe().
    e.text = textPart.isEmpty() ? TextMatch::any() : TextMatch::contains(textPart);
    e.answer = answer;
    return expect(e);
}

Expectation& ScriptedResponder::expectOpenFile(const QString& title, const std::optional<QString>& path, int filterIndex)
{
    Expectation e;
    e.kind = InteractionKind::OpenFile;
    e.title = exactOrAny(title);
    e.path = path;
    e.filterIndex = filterIndex;
    return expect(e);
}

Expectation& ScriptedResponder::expectOpenFiles(const QString& title, const QStringList& paths, int filterIndex)
{
    // An empty list becomes nullopt, which means cancel. Otherwise the first file goes into path
    // and the rest into morePaths: {a, b, c} gives path a and morePaths {b, c}.
    Expectation& e = expectOpenFile(title, paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.constFirst()),
                                    filterIndex);
    e.morePaths = paths.mid(1);
    return e;
}

Expectation& ScriptedResponder::expectSaveFile(const QString& title, const std::optional<QString>& path, int filterIndex)
{
    // The entry is already in the script when its kind is changed through the reference; this
    // works because nothing is appended in between.
    Expectation& e = expectOpenFile(title, path, filterIndex);
    e.kind = InteractionKind::SaveFile;
    return e;
}

Expectation& ScriptedResponder::expectTypedFile(InteractionKind kind, const QString& title, const QString& typed,
                                                int filterIndex)
{
    Expectation& e = expectOpenFile(title, typed, filterIndex);
    e.kind = kind;
    // Makes fileDialog() run a real FileDialog with this text instead of handing the path straight
    // back.
    e.typed = true;
    return e;
}

Expectation& ScriptedResponder::expectFolder(const QString& title, const std::optional<QString>& path)
{
    Expectation e;
    e.kind = InteractionKind::Folder;
    e.title = exactOrAny(title);
    e.path = path;
    return expect(e);
}

Expectation& ScriptedResponder::expectPrinterSetup(bool confirm)
{
    Expectation e;
    e.kind = InteractionKind::PrinterSetup;
    // printerSetup() treats any answer other than 0 as confirmed.
    e.answer = confirm ? 1 : 0;
    return expect(e);
}

Expectation& ScriptedResponder::expectInput(const QString& prompt, const std::optional<QString>& text)
{
    Expectation e;
    e.kind = InteractionKind::Input;
    // Only the prompt is matched; the title stays "any". A nullopt text cancels the prompt, while
    // an empty string confirms it with empty input.
    e.text = exactOrAny(prompt);
    e.path = text;
    return expect(e);
}

Expectation& ScriptedResponder::expectDialog(const QString& titleOrClass, DialogAction action, int resultIfOpen)
{
    Expectation e;
    e.kind = InteractionKind::Dialog;
    e.title = exactOrAny(titleOrClass);
    e.action = std::move(action);
    e.answer = resultIfOpen;
    return expect(e);
}

Expectation& ScriptedResponder::expectDialog(const QString& titleOrClass,
                                             const QList<QPair<QString, QVariant>>& values,
                                             const QString& pressButton, int resultIfOpen)
{
    return expectDialog(
        titleOrClass,
        [this, values, pressButton](QDialog* dlg) {
            for (const auto& [name, value] : values)
                setControl(dlg, name, value);
            if (!pressButton.isEmpty())
                clickButton(dlg, pressButton);
        },
        resultIfOpen);
}

QList<Interaction> ScriptedResponder::journal(InteractionKind kind) const
{
    QList<Interaction> r;
    for (const Interaction& i : m_journal)
        if (i.kind == kind)
            r << i;
    return r;
}

QList<Expectation> ScriptedResponder::pending() const
{
    QList<Expectation> r;
    // Being matched is what counts: an entry whose answer was then refused, such as a button the
    // box lacks, is no longer pending.
    for (const Expectation& e : m_script)
        if (!e.repeat && e.used == 0)
            r << e;
    return r;
}

QString ScriptedResponder::pendingDescription() const
{
    QStringList parts;
    for (const Expectation& e : pending())
        parts << e.describe();
    return parts.join(QStringLiteral("; "));
}

void ScriptedResponder::clear()
{
    // The installation and the failure hook stay as they are.
    m_script.clear();
    m_journal.clear();
    m_failures.clear();
}

Expectation* ScriptedResponder::take(InteractionKind kind, const std::function<bool(const Expectation&)>& matches)
{
    // Searches in script order, and the first fit wins. Entries of different kinds do not block
    // each other, and an entry that does not fit is passed over, not reported. A repeating entry
    // is never used up, so it hides later entries of its kind that fit the same interaction: put
    // the specific ones before it.
    for (Expectation& e : m_script) {
        if (e.kind != kind || (!e.repeat && e.used > 0))
            continue;
        if (matches(e)) {
            ++e.used;
            return &e;
        }
    }
    return nullptr;
}

void ScriptedResponder::fail(const QString& message)
{
    // Stored before the hook runs, so failures() already holds the message when the hook looks.
    m_failures << message;
    if (m_failureHook)
        m_failureHook(message);
}

// Hands out an index, not a reference, because nested interactions can append to the journal and
// move its elements while a dialog is still running.
int ScriptedResponder::record(const Interaction& i)
{
    m_journal.append(i);
    return int(m_journal.size()) - 1;
}

int ScriptedResponder::messageBox(QWidget*, const QString& title, const QString& text, unsigned type,
                                  const MessageBoxSpec& spec)
{
    Interaction rec;
    rec.kind = InteractionKind::MessageBox;
    rec.title = title;
    rec.text = normalizeLineBreaks(text);
    rec.boxType = type;
    const Expectation* e = take(rec.kind, [&](const Expectation& x) {
        return x.title.matches(title) && x.text.matches(text);
    });
    // The cautious answer is the starting value and stays for both failures below: no fitting
    // entry, or a scripted answer that this box has no button for. In both cases the journal entry
    // also keeps expected at false.
    rec.answer = spec.cautiousAnswer;
    if (!e) {
        fail(QStringLiteral("unexpected ") + rec.describe());
    } else if (!spec.buttons.contains(e->answer)) {
        fail(QStringLiteral("scripted answer %1 is no button of %2").arg(answerName(e->answer), rec.describe()));
    } else {
        rec.expected = true;
        rec.answer = e->answer;
    }
    record(rec);
    return rec.answer;
}

FileDialogResult ScriptedResponder::fileDialog(InteractionKind kind, QWidget* owner, const FileDialogRequest& request)
{
    Interaction rec;
    rec.kind = kind;
    rec.title = request.title;
    rec.text = request.fileName;
    const Expectation* e = take(kind, [&](const Expectation& x) {
        return x.title.matches(request.title) && x.text.matches(request.fileName);
    });
    FileDialogResult r;
    r.readOnly = request.readOnly;
    // Typed entries drive the toolkit's dialog without showing it to a person. The filter is
    // chosen before the name is typed and accepted. Boxes raised by accept() come back to this
    // responder, so they need entries of their own and stand in the journal before the file
    // dialog, which is recorded at the end.
    if (e && e->typed && e->path) {
        rec.expected = true;
        FileDialog dialog(kind == InteractionKind::SaveFile, owner, request);
        dialog.chooseFilter(e->filterIndex);
        dialog.typeName(*e->path);
        dialog.accept();
        // accept() may leave the dialog open, for instance after a question answered with No; it
        // is then cancelled before the choice is read.
        if (dialog.result() != QDialog::Accepted)
            dialog.reject();
        r = dialog.chosen();
    } else if (!e) {
        fail(QStringLiteral("unexpected ") + rec.describe());
    } else {
        rec.expected = true;
        // An entry without a path is an expected cancel: r stays unaccepted and no failure is
        // reported.
        if (e->path) {
            r.accepted = true;
            r.path = *e->path;
            r.paths = QStringList{r.path} + e->morePaths;
            if (r.paths.size() > 1 && !request.multiSelect)
                fail(QStringLiteral("several files scripted for %1, which offers only one").arg(rec.describe()));
            r.filterIndex = e->filterIndex;
            r.readOnly = e->readOnly;
            // Filter numbers start at 1: with three filters 1 to 3 pass, 0 and 4 are reported. A
            // request without filters is not checked. As with several files above, the report does
            // not withdraw the scripted choice.
            if (!request.filters.isEmpty() && (r.filterIndex < 1 || r.filterIndex > request.filters.size()))
                fail(QStringLiteral("scripted filter %1 does not exist in %2").arg(r.filterIndex).arg(rec.describe()));
        }
    }
    rec.answer = r.accepted ? 1 : 0;
    rec.path = r.paths.join(QLatin1Char('\n'));
    record(rec);
    return r;
}

QString ScriptedResponder::folderDialog(QWidget*, const QString& title, const QString&)
{
    Interaction rec;
    rec.kind = InteractionKind::Folder;
    rec.title = title;
    const Expectation* e = take(rec.kind, [&](const Expectation& x) { return x.title.matches(title); });
    QString path;
    if (!e)
        fail(QStringLiteral("unexpected ") + rec.describe());
    else {
        rec.expected = true;
        // Cancel is returned as an empty path, so a scripted nullopt and a scripted empty string
        // both count as cancelled, with answer 0.
        path = e->path.value_or(QString());
    }
    rec.answer = path.isEmpty() ? 0 : 1;
    rec.path = path;
    record(rec);
    return path;
}

bool ScriptedResponder::printerSetup(QWidget*)
{
    Interaction rec;
    rec.kind = InteractionKind::PrinterSetup;
    const Expectation* e = take(rec.kind, [](const Expectation&) { return true; });
    if (!e)
        fail(QStringLiteral("unexpected ") + rec.describe());
    else
        rec.expected = true;
    rec.answer = e ? e->answer : 0;
    record(rec);
    return rec.answer != 0;
}

std::optional<QString> ScriptedResponder::input(QWidget*, const QString& title, const QString& prompt, bool,
                                                const QString&)
{
    Interaction rec;
    rec.kind = InteractionKind::Input;
    rec.title = title;
    rec.text = prompt;
    const Expectation* e = take(rec.kind, [&](const Expectation& x) {
        return x.title.matches(title) && x.text.matches(prompt);
    });
    std::optional<QString> r;
    if (!e)
        fail(QStringLiteral("unexpected ") + rec.describe());
    else {
        rec.expected = true;
        r = e->path;
    }
    // The journal's path is empty for a cancelled prompt and for confirmed empty input alike; the
    // answer, 0 or 1, tells them apart.
    rec.answer = r ? 1 : 0;
    rec.path = r.value_or(QString());
    record(rec);
    return r;
}

int ScriptedResponder::modalDialog(QDialog* dialog)
{
    Interaction rec;
    rec.kind = InteractionKind::Dialog;
    rec.title = dialog->windowTitle();
    rec.dialogClass = QString::fromLatin1(dialog->metaObject()->className());
    const QString objectName = dialog->objectName();
    // An exact text may be the title, respecting case, or, without regard to case, the full class
    // name, the part after its last "::" or the object name. "filedialog" thus fits a class
    // "orbi::ui::FileDialog". The empty check keeps an empty text from fitting dialogs that merely
    // have no object name.
    auto known = [&](const TextMatch& m) {
        if (m.mode == TextMatch::Exact)
            return m.matches(rec.title) || sameName(m.text, rec.dialogClass)
                   || sameName(m.text, rec.dialogClass.section(QStringLiteral("::"), -1))
                   || (!objectName.isEmpty() && sameName(m.text, objectName));
        return m.matches(rec.title) || m.matches(rec.dialogClass) || m.matches(objectName);
    };
    Expectation* e = take(rec.kind, [&](const Expectation& x) { return known(x.title); });
    if (!e) {
        fail(QStringLiteral("unexpected ") + rec.describe());
        // Recorded before reject(), so boxes raised while closing follow the dialog in the
        // journal; the answer is filled in afterwards through the index.
        const int index = record(rec);
        dialog->reject();
        m_journal[index].answer = dialog->result();
        return dialog->result();
    }
    rec.expected = true;
    const int index = record(rec); // before the action, so nested boxes follow it in the journal
    // Copied out of the entry because the action may script more expectations, which can move the
    // list's elements and leave e dangling.
    const DialogAction action = e->action;
    const int resultIfOpen = e->answer;

    // The action may delete the dialog; the guard then turns null and done() is skipped, leaving
    // resultIfOpen as the result unless finished came first.
    QPointer<QDialog> guard(dialog);
    bool finished = false;
    int result = resultIfOpen;
    // Connected before the action runs, so a dialog closed by the action reports its own result.
    // The lambda refers to local variables, hence the disconnect before returning.
    const auto conn = QObject::connect(dialog, &QDialog::finished, [&finished, &result](int r) {
        finished = true;
        result = r;
    });
    // Non-modal show() returns at once instead of waiting in an event loop, so the action runs
    // directly afterwards in this same call.
    dialog->setModal(false);
    dialog->show();
    if (action)
        action(dialog);
    if (guard && !finished)
        dialog->done(resultIfOpen);
    QObject::disconnect(conn);
    m_journal[index].answer = result;
    return result;
}

void ScriptedResponder::beep(BeepKind kind)
{
    Interaction rec;
    rec.kind = InteractionKind::Beep;
    rec.beep = kind;
    // Beeps need no script entry: they are only journalled and never reported as failures.
    rec.expected = true;
    record(rec);
}

bool ScriptedResponder::setControl(QWidget* root, const QString& name, const QVariant& value)
{
    QWidget* w = findControl(root, name);
    if (!w) {
        fail(QStringLiteral("no control %1 in %2").arg(name, root ? root->windowTitle() : QString()));
        return false;
    }
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
        le->setText(value.toString());
        return true;
    }
    if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        pe->setPlainText(value.toString());
        return true;
    }
    if (auto* te = qobject_cast<QTextEdit*>(w)) {
        te->setPlainText(value.toString());
        return true;
    }
    // Push buttons that are not checkable fall through to the final failure. setChecked() emits
    // toggled but not clicked; use clickButton() where the click itself matters.
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) {
        b->setChecked(value.toBool());
        return true;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // An int is a row number counted from 0, anything else is looked up as text without regard
        // to case: 2 picks the third item, "2" the item reading 2.
        const int i = value.metaType().id() == QMetaType::Int ? value.toInt()
                                                              : c->findText(value.toString(), Qt::MatchFixedString);
        if (i >= 0 && i < c->count()) {
            c->setCurrentIndex(i);
            // setCurrentIndex() does not emit activated, which Qt keeps for a choice by the user,
            // so it is emitted here to reach the handlers of such a choice.
            Q_EMIT c->activated(i);
            return true;
        }
        // Reached when no item fits. A row number out of range also lands here, so 7 in an
        // editable box of three items is entered as the text "7".
        if (c->isEditable()) {
            c->setEditText(value.toString());
            return true;
        }
        fail(QStringLiteral("combo box %1 has no item %2").arg(name, value.toString()));
        return false;
    }
    // Here the text must match including case, unlike in a combo box; of several equal items the
    // first is taken, as the loop ends once row is set.
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        int row = -1;
        if (value.metaType().id() == QMetaType::Int)
            row = value.toInt();
        else
            for (int i = 0; i < l->count() && row < 0; ++i)
                if (l->item(i)->text() == value.toString())
                    row = i;
        if (row >= 0 && row < l->count()) {
            l->setCurrentRow(row);
            return true;
        }
        fail(QStringLiteral("list box %1 has no item %2").arg(name, value.toString()));
        return false;
    }
    // Only top-level rows are searched, by the text of their first column.
    if (auto* t = qobject_cast<QTreeWidget*>(w)) {
        int row = -1;
        if (value.metaType().id() == QMetaType::Int)
            row = value.toInt();
        else
            for (int i = 0; i < t->topLevelItemCount() && row < 0; ++i)
                if (t->topLevelItem(i)->text(0) == value.toString())
                    row = i;
        if (row >= 0 && row < t->topLevelItemCount()) {
            t->setCurrentItem(t->topLevelItem(row));
            return true;
        }
        fail(QStringLiteral("list %1 has no row %2").arg(name, value.toString()));
        return false;
    }
    fail(QStringLiteral("control %1 (%2) takes no value").arg(name, QLatin1String(w->metaObject()->className())));
    return false;
}

bool ScriptedResponder::clickButton(QWidget* root, const QString& name)
{
    // The cast yields null both for a missing control and for one that is not a button, so a
    // single message covers the two.
    auto* b = qobject_cast<QAbstractButton*>(findControl(root, name));
    if (!b) {
        fail(QStringLiteral("no button %1 in %2").arg(name, root ? root->windowTitle() : QString()));
        return false;
    }
    // click() does nothing on a disabled button, so without this check the script would carry on
    // as if the button had been pressed.
    if (!b->isEnabled()) {
        fail(QStringLiteral("button %1 is switched off").arg(name));
        return false;
    }
    b->click();
    return true;
}

} // namespace orbi::ui
