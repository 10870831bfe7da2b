#pragma once
// The one road every message box, question, file/folder dialog and input prompt of the program
// takes. Callers speak the Windows vocabulary (box types such as 36 or 292,
// answer codes 1 OK ... 7 No) so the system's code reads as it always did; the service turns it
// into Qt dialogs. When a responder is installed (tests), it answers instead of a person and
// nothing ever blocks.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QDialog;
class QWidget;

namespace orbi::ui {

// Windows message-box types: buttons in bits 0-3, icon in bits 4-7, default button in bits 8-11.
namespace mb {
inline constexpr unsigned OK = 0x0;
inline constexpr unsigned OKCANCEL = 0x1;
inline constexpr unsigned ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned YESNOCANCEL = 0x3;
inline constexpr unsigned YESNO = 0x4;
inline constexpr unsigned RETRYCANCEL = 0x5;
inline constexpr unsigned CANCELTRYCONTINUE = 0x6;
inline constexpr unsigned ICONSTOP = 0x10; // also "hand" / "error"
inline constexpr unsigned ICONQUESTION = 0x20;
inline constexpr unsigned ICONWARNING = 0x30; // also "exclamation"
inline constexpr unsigned ICONINFORMATION = 0x40;
inline constexpr unsigned DEFBUTTON1 = 0x000;
inline constexpr unsigned DEFBUTTON2 = 0x100;
inline constexpr unsigned DEFBUTTON3 = 0x200;
inline constexpr unsigned DEFBUTTON4 = 0x300;
} // namespace mb

// Windows answer codes.
namespace id {
inline constexpr int OK = 1;
inline constexpr int CANCEL = 2;
inline constexpr int ABORT = 3;
inline constexpr int RETRY = 4;
inline constexpr int IGNORE = 5;
inline constexpr int YES = 6;
inline constexpr int NO = 7;
inline constexpr int TRYAGAIN = 10;
inline constexpr int CONTINUE = 11;
} // namespace id

enum class BoxIcon { None, Stop, Question, Warning, Information };

// What a box type means: the answer code of each button in screen order, the icon, the default
// answer and the answer that Escape / the close button gives (0 when the box cannot be escaped,
// as a Windows Yes/No or Abort/Retry/Ignore box).
struct MessageBoxSpec {
    QList<int> buttons;
    BoxIcon icon = BoxIcon::None;
    int defaultAnswer = id::OK;
    int escapeAnswer = id::OK;
    // The answer to give when nobody can answer: escape when possible, else the most cautious
    // button (No, Abort, Cancel; never Retry, which could loop forever).
    int cautiousAnswer = id::OK;
};
MessageBoxSpec describeBoxType(unsigned type);

// "\r\n" (and a lone "\r") in the system's texts is a line break.
QString normalizeLineBreaks(const QString& text);

// Message boxes. Returns the Windows answer code.
int messageBox(QWidget* owner, const QString& title, const QString& text, unsigned type);
// The program's box styles: a warning/info/error box has one OK button; a question box has Yes
// and No with the question icon (type 36) and returns id::YES or id::NO.
int warningBox(QWidget* owner, const QString& title, const QString& text);
int infoBox(QWidget* owner, const QString& title, const QString& text);
int errorBox(QWidget* owner, const QString& title, const QString& text);
int questionBox(QWidget* owner, const QString& title, const QString& text, bool noIsDefault = false);

// Sounds of the box kinds (and the plain default beep).
enum class BeepKind { Default, Info, Warning, Error };
void beep(BeepKind kind = BeepKind::Default);

// File dialogs. Paths are host paths; the caller turns them into virtual paths (platform/vfs).
// The toolkit's dialog finds names without regard to case and gives a name typed without
// extension that of the chosen filter (platform/ui/filedialog.h).
struct FileFilter {
    QString pattern;     // "*.DWG" or "*.PED;*.OED"
    QString description; // "AutoCAD-Zeichnungen"
};
struct FileDialogRequest {
    QString title;
    QString directory;          // start folder, empty: the current one
    QString fileName;           // initial file name ("*.DWG" is taken as a filter hint)
    QList<FileFilter> filters;  // in order; numbered from 1
    int filterIndex = 1;        // preselected filter, from 1
    bool showReadOnly = false;  // offer the read-only check box (open only)
    bool readOnly = false;      // its initial state
    bool multiSelect = false;   // several files may be chosen (open only)
    // Save only: the dialog asks before it hands out an existing file; false where the caller
    // asks its own question about the name it makes of the chosen one.
    bool confirmOverwrite = true;
};
struct FileDialogResult {
    bool accepted = false;
    QString path;        // empty when cancelled; the first one when several were chosen
    QStringList paths;   // every file chosen, in the dialog's order
    int filterIndex = 0; // the filter the user chose, from 1; 0 when cancelled
    bool readOnly = false;
};
FileDialogResult openFileDialog(QWidget* owner, const FileDialogRequest& request);
FileDialogResult saveFileDialog(QWidget* owner, const FileDialogRequest& request);

// Folder chooser; empty text when cancelled.
QString folderDialog(QWidget* owner, const QString& title, const QString& startDirectory = {});

// A one-line input prompt; nullopt when cancelled.
std::optional<QString> inputText(QWidget* owner, const QString& title, const QString& prompt,
                                 bool masked = false, const QString& initial = {});

// ---- responders -------------------------------------------------------------------------------

enum class InteractionKind { MessageBox, OpenFile, SaveFile, Folder, PrinterSetup, Input, Dialog, Beep };
QString interactionKindName(InteractionKind kind);

// Answers in place of a person. Installed by tests (see ScriptedResponder); when none is installed
// the real Qt dialogs run, except on a display-less platform, where nobody could answer: there
// the service logs a warning and takes the cautious answer instead of blocking. The Qt dialogs
// are themselves a responder (see setDialogs).
class Responder {
public:
    virtual ~Responder();
    virtual int messageBox(QWidget* owner, const QString& title, const QString& text, unsigned type,
                           const MessageBoxSpec& spec) = 0;
    virtual FileDialogResult fileDialog(InteractionKind kind, QWidget* owner,
                                        const FileDialogRequest& request) = 0;
    virtual QString folderDialog(QWidget* owner, const QString& title, const QString& start) = 0;
    virtual bool printerSetup(QWidget* owner) = 0;
    virtual std::optional<QString> input(QWidget* owner, const QString& title, const QString& prompt,
                                         bool masked, const QString& initial) = 0;
    // The dialog is shown (not modally); the responder acts on it and returns its result. The
    // dialog is finished (done()) afterwards in any case.
    virtual int modalDialog(QDialog* dialog) = 0;
    virtual void beep(BeepKind kind) = 0;
    // Whether a person can answer (false for the toolkit's dialogs on a display-less platform).
    virtual bool personPresent() const { return true; }
};

// Installs a responder (not owned); nullptr removes it. Returns the one installed before.
Responder* setResponder(Responder* responder);
Responder* responder();

// The toolkit's own dialogs, which ask a person: installed by the widget layer (not owned). This
// part of the service needs no widgets, so that table and start-up code can ask questions too;
// without dialogs (a program or test that has no widgets) every question gets the cautious
// answer, as on a display-less platform.
Responder* setDialogs(Responder* dialogs);
Responder* dialogs();

// True when no person can answer: no dialogs installed, or the dialogs run on a display-less
// platform (offscreen or minimal).
bool isHeadless();

} // namespace orbi::ui
